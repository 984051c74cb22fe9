// Reads arbitrary bytes as a Word binary document. Input that starts as a compound file is read
// as one; otherwise the first byte chooses the road: the rest split into a "WordDocument" stream (FIB and text) and table
// and data streams of a compound file built around them, so that the FIB, the PLCs and the
// piece table see varied values; or the rest as a grpprl of paragraph, character, section and
// picture sprms of either generation. A false result is fine; a crash, a hang or a sanitizer
// report is a fault.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/OpenContext.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordSprms.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Storage.h"

namespace {

// One scratch file per process, removed after each input.
const std::string& ScratchPathUtf8() {
    static const std::string path = [] {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(folder) + "/quillora-wordfuzz-" + std::to_string(getpid()) + ".doc";
    }();
    return path;
}

std::u16string ScratchPath() {
    static const std::u16string path = Utf8ToWide(ScratchPathUtf8());
    return path;
}

bool WriteBytes(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(ScratchPathUtf8().c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

bool WriteStream(IStorage* storage, const char16_t* name, const std::uint8_t* data, std::size_t size) {
    IStream* stream = nullptr;
    if (storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream) != S_OK)
        return false;
    ULONG written = 0;
    stream->Write(data, static_cast<ULONG>(size), &written);
    stream->Release();
    return true;
}

// "WordDocument" takes the first part (a FIB with the generation and flags the input's first
// bytes choose), the table stream the second, "Data" the rest.
bool BuildCompoundFile(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return false;
    const std::size_t wordSize = std::min<std::size_t>(size, 1536 + ((data[0] | data[1] << 8) & 0x3FFF));
    const std::size_t tableSize = std::min<std::size_t>(size - wordSize, (data[2] | data[3] << 8) * 4);
    std::string word(reinterpret_cast<const char*>(data), wordSize);
    if (word.size() >= 4) {
        const bool word97 = (data[0] & 1) != 0;
        word[0] = static_cast<char>(word97 ? 0xEC : 0xDC);
        word[1] = static_cast<char>(0xA5);
        word[2] = static_cast<char>(0xC1);
        word[3] = 0;
    }
    if (word.size() >= 12)
        word[0x0B] = static_cast<char>(word[0x0B] & ~0x01);  // not encrypted: read on
    IStorage* storage = nullptr;
    if (StgCreateDocfile(ScratchPath().c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage) != S_OK)
        return false;
    const bool table1 = word.size() >= 12 && (word[0x0B] & 0x02);
    bool ok = WriteStream(storage, u"WordDocument", reinterpret_cast<const std::uint8_t*>(word.data()), word.size()) &&
              WriteStream(storage, table1 ? u"1Table" : u"0Table", data + wordSize, tableSize) &&
              WriteStream(storage, u"Data", data + wordSize + tableSize, size - wordSize - tableSize);
    ok = storage->Commit(STGC_DEFAULT) == S_OK && ok;
    storage->Release();
    return ok;
}

void ReadFile() {
    IStorage* storage = nullptr;
    if (StgOpenStorage(ScratchPath().c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage) != S_OK)
        return;
    {
        model::TDoc document(true);
        files::OpenContext open(document, "", 0);
        open.wordStorage = storage;
        formats::ReadWordDoc(open);
    }
    storage->Release();
}

void ReadScratchFile() {
    ReadFile();
    std::remove(ScratchPathUtf8().c_str());
}

void ApplySprms(const std::uint8_t* data, std::size_t size, bool word97) {
    model::TDoc document(true);
    files::OpenContext open(document, "", 0);
    formats::WordReadContext context(open);
    context.word97 = word97;
    context.fontMap = {0, 0, 0};
    try {
        formats::ApplyPapSprms(data, size, context.sprms.pap, formats::PapMode::Paragraph, context);
        formats::ApplyPapSprms(data, size, context.sprms.pap, formats::PapMode::Style, context);
        formats::ApplyPapSprms(data, size, context.sprms.pap, formats::PapMode::Piece, context);
    } catch (const files::ReadError&) {
        // a huge PAPX without a data stream
    }
    formats::ApplyChpSprms(data, size, context.sprms.chp, context);
    formats::ApplySepSprms(data, size, context.sprms.sep, context);
    formats::WalkSprms(data, size, context, word97, [&](const std::uint8_t* sprm, std::size_t n) {
        formats::ApplyPicSprm(sprm, n, context.sprms.pic, context);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    static const std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0};
    if (size >= 4 && std::memcmp(data, kSignature, 4) == 0) {
        if (WriteBytes(data, size))
            ReadScratchFile();
        return 0;
    }
    const bool build = (data[0] & 1) != 0;
    ++data;
    --size;
    if (build) {
        if (BuildCompoundFile(data, size))
            ReadScratchFile();
    } else {
        ApplySprms(data + (size > 0), size - (size > 0), size > 0 && (data[0] & 1));
    }
    return 0;
}
