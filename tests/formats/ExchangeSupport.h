// Saving a document through each of the writers other programs read (RTF, Word binary, DOCX)
// and reading the file back with the program's own reader of that format.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "docx/DocxTestSupport.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "files/RtfWriter.h"
#include "files/WriterBuffer.h"
#include "formats/WriReader.h"
#include "formats/docx/DocxWriter.h"
#include "formats/winword/WordWrite.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"
#include "winword/WordTestSupport.h"

namespace exchange_testing {

// The extensions of the formats written, in the order the tests go through them.
inline const char* const kWrittenFormats[] = {"rtf", "doc", "docx"};

// Saves the document as path, its extension naming the format; true when the writer succeeded.
inline bool SaveAs(model::TDoc& doc, const std::string& path) {
    if (path.ends_with(".rtf")) {
        const std::string rtf = files::WriteRtfToString(doc);
        std::ofstream(path, std::ios::binary) << rtf;
        return !rtf.empty();
    }
    files::SaveFrame frame;
    frame.document = &doc;
    frame.targetPath = Utf8ToWide(path);
    files::CollectUsedFontsAndColors(frame);
    return (path.ends_with(".docx") ? formats::WriteDocxPackage(frame) : formats::WriteWordDoc(frame)) == 0;
}

// Reads an RTF, Word or Write file with the program's reader of its format, as the open flow
// would, fix-ups included; null when the reader fails.
inline std::unique_ptr<model::TDoc> ReadWithOwnReader(const std::string& path) {
    bool ok = false;
    std::unique_ptr<model::TDoc> doc;
    if (path.ends_with(".doc")) {
        doc = word_testing::ReadWordFile(path, ok);
    } else {
        const std::string bytes = testing_support::ReadFile(path);
        doc = std::make_unique<model::TDoc>(true);
        files::OpenContext open(*doc, bytes.data(), bytes.size());
        if (path.ends_with(".wri")) {
            open.format = model::DocFormat::Write;
            ok = formats::ReadWri(open);
        } else {
            ok = files::ReadRtf(open);
        }
        files::RunPostLoadFixUps(open);
    }
    return ok ? std::move(doc) : nullptr;
}

// Reads a file written by SaveAs with the program's reader of its format. The reading object
// keeps the DOCX reader's extraction folder and owns the document.
class ReadBack {
public:
    model::TDoc* Read(const std::string& path) {
        if (path.ends_with(".docx")) {
            docx_ = std::make_unique<docx_testing::DocxReading>(false);
            EXPECT_TRUE(docx_->ReadFile(path)) << path;
            return docx_->doc.get();
        }
        doc_ = ReadWithOwnReader(path);
        EXPECT_TRUE(doc_) << path;
        return doc_.get();
    }

private:
    std::unique_ptr<docx_testing::DocxReading> docx_;
    std::unique_ptr<model::TDoc> doc_;
};

}  // namespace exchange_testing
