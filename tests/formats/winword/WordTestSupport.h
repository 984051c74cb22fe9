// Word binary files built in memory for the reader's tests: a FIB, the text that follows it, and
// the other streams of the compound file, written with the platform's structured storage.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "formats/winword/WordRead.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Storage.h"
#include "platform/testing/Testing.h"

namespace word_testing {

using formats::kFibSize;
using formats::kWord97Ident;
using formats::FibFlag::WhichTableStream;

inline std::string Le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string Le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A Word file built in memory: a FIB, its text, and a table stream with a one-piece CLX.
struct WordFile {
    std::string fib = std::string(kFibSize, '\0');
    std::string text;
    std::map<std::string, std::string> streams;  // beside "WordDocument"
    // A SummaryInformation set of that code page with these string properties (none for 0).
    std::int16_t summaryCodePage = 0;
    std::map<PROPID, std::string> summary;

    void Set16(int at, std::uint16_t v) {
        fib[at] = static_cast<char>(v);
        fib[at + 1] = static_cast<char>(v >> 8);
    }
    void Set32(int at, std::uint32_t v) {
        Set16(at, static_cast<std::uint16_t>(v));
        Set16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // Appends a table to the table stream and points the FIB's fc/lcb pair at it.
    void AddTable(int fcField, const std::string& bytes, const std::string& table = "0Table") {
        std::string& stream = streams[table];
        Set32(fcField, static_cast<std::uint32_t>(stream.size()));
        Set32(fcField + 4, static_cast<std::uint32_t>(bytes.size()));
        stream += bytes;
    }
    // The CLX of one 8-bit piece holding the text that follows the FIB.
    std::string Clx() const {
        return std::string("\x02", 1) + Le32(16) + Le32(0) + Le32(static_cast<std::uint32_t>(text.size())) +
               std::string(2, '\0') + Le32((kFibSize * 2) | 0x40000000u) + std::string(2, '\0');
    }
};

// A Word 97 file whose text is given and whose table stream holds the CLX at 0.
inline WordFile Word97(const std::string& text, const std::string& tableName = "0Table") {
    WordFile file;
    file.text = text;
    file.Set16(0x00, kWord97Ident);
    file.Set16(0x02, 0xC1);
    file.Set16(0x0A, tableName == "1Table" ? WhichTableStream : 0);
    file.Set32(0x4C, static_cast<std::uint32_t>(text.size()));
    file.streams[tableName] = file.Clx();
    file.Set32(0x1A2, 0);
    file.Set32(0x1A6, static_cast<std::uint32_t>(file.streams[tableName].size()));
    return file;
}

inline std::string Write(const testing_support::TempFolder& temp, const std::string& name, const WordFile& file) {
    const std::string path = temp.File(name);
    IStorage* storage = nullptr;
    EXPECT_EQ(StgCreateDocfile(Utf8ToWide(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                               &storage),
              S_OK);
    std::map<std::string, std::string> all = file.streams;
    all["WordDocument"] = file.fib + file.text;
    for (const auto& [stream, bytes] : all) {
        IStream* out = nullptr;
        EXPECT_EQ(storage->CreateStream(Utf8ToWide(stream).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                        0, 0, &out),
                  S_OK);
        ULONG written = 0;
        out->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        out->Release();
    }
    if (file.summaryCodePage != 0) {
        IPropertySetStorage* sets = nullptr;
        EXPECT_EQ(StgCreatePropSetStg(storage, 0, &sets), S_OK);
        IPropertyStorage* set = nullptr;
        EXPECT_EQ(sets->Create(FMTID_SummaryInformation, nullptr, PROPSETFLAG_DEFAULT,
                               STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &set),
                  S_OK);
        std::vector<PROPSPEC> specs{{PRSPEC_PROPID, PID_CODEPAGE}};
        std::vector<PROPVARIANT> values(1);
        values[0].vt = VT_I2;
        values[0].iVal = file.summaryCodePage;
        for (const auto& [id, text] : file.summary) {
            specs.push_back({PRSPEC_PROPID, id});
            values.emplace_back();
            values.back().vt = VT_LPSTR;
            values.back().pszVal = text;
        }
        EXPECT_EQ(set->WriteMultiple(static_cast<ULONG>(specs.size()), specs.data(), values.data(), 2), S_OK);
        set->Release();
        sets->Release();
    }
    EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    storage->Release();
    return path;
}

// An STD of the given sti, kind (1 paragraph, 2 character), base, name and UPXs.
inline std::string Std(std::uint16_t sti, std::uint16_t sgc, std::uint16_t base, const std::u16string& name,
                const std::string& papx, const std::string& chpx) {
    std::string std = Le16(sti) + Le16(static_cast<std::uint16_t>(sgc | base << 4)) + Le16(0) + std::string(4, '\0');
    std += Le16(static_cast<std::uint16_t>(name.size()));
    for (const char16_t c : name)
        std += Le16(c);
    std += Le16(0);
    const auto upx = [&](const std::string& bytes) {
        if (std.size() % 2)
            std += '\0';
        std += Le16(static_cast<std::uint16_t>(bytes.size())) + bytes;
    };
    if (sgc == 1)
        upx(Le16(0) + papx);
    upx(chpx);
    return Le16(static_cast<std::uint16_t>(std.size())) + std;
}

inline std::string StyleSheet(const std::vector<std::string>& stds) {
    // STSHI: cstd, cbSTDBaseInFile 10, and the standard font 0.
    std::string stshi = Le16(static_cast<std::uint16_t>(stds.size())) + Le16(10) + std::string(14, '\0');
    std::string sheet = Le16(static_cast<std::uint16_t>(stshi.size())) + stshi;
    for (const std::string& std : stds)
        sheet += std;
    return sheet;
}

// Reads a Word file straight through the reader, then the open flow's fix-ups; ok tells whether
// the reader succeeded. The file is shared with the other test programs, which open the same
// corpus files at the same time.
inline std::unique_ptr<model::TDoc> ReadWordFile(const std::string& path, bool& ok) {
    auto doc = std::make_unique<model::TDoc>(true);
    ok = false;
    IStorage* storage = nullptr;
    if (StgOpenStorage(Utf8ToWide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &storage) != S_OK ||
        !storage)
        return doc;
    {
        files::OpenContext open(*doc, "", 0);
        open.wordStorage = storage;
        open.format = model::DocFormat::Doc;
        ok = formats::ReadWordDoc(open);
        files::RunPostLoadFixUps(open);
    }
    storage->Release();
    return doc;
}

}  // namespace word_testing
