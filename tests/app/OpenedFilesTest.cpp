// Files from other programs opened as a user opens them: the running program with its own text
// services and readers, the file given on its command line.
#include <gtest/gtest.h>

#include <string>

#include "../files/CorpusText.h"
#include "../files/RtfCorpus.h"
#include "../formats/docx/DocxCorpus.h"
#include "../formats/odt/OdtCorpus.h"
#include "../formats/winword/WordCorpus.h"
#include "commands/CommandPorts.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

#include "shell/documents/DocDisp.h"

#include "ProgramWorld.h"

namespace {

class OpenedFiles : public app_tests::ProgramWorld {
protected:
    // Opens a corpus file through the program's Open path, as a user's open does; the document
    // opened before it is closed, so that one run can go through a whole folder.
    model::TDoc* OpenInTurn(const std::string& relative) {
        const std::string path = CopyOfCorpus(relative);
        if (!commands::Shell().OpenDocument(Utf8ToWide(path), 7, 0))
            return nullptr;
        Settle();
        model::TDoc* opened = DocDispatcher().FindDocument(Utf8ToWide(path), true);
        if (previous_ && previous_ != opened) {
            previous_->SetModified(false);
            DocDispatcher().CloseDocument(previous_, true);
        }
        previous_ = opened;
        return opened;
    }

private:
    model::TDoc* previous_ = nullptr;
};

// A Mac RTF file whose text is given by Unicode values reads as its reference: those characters
// are no Mac Roman bytes for the program's Mac conversion.
TEST_F(OpenedFiles, MacRtfUnicodeCharactersReadAsWritten) {
    const std::string relative = "rtf/rtfparserkit/test10007Encoding.rtf";
    const std::string file = CopyOfCorpus(relative);
    Run(
        [&](model::TDoc& document) {
            EXPECT_EQ(corpus_text::Normalize(corpus_text::DocumentText(document)),
                      corpus_text::Normalize(testing_support::ReadFile(std::string(QUILLORA_CORPUS_DIR) + "/" +
                                                                       relative + ".ref.txt")));
        },
        {Utf8ToWide(file)});
}

// Every RTF file of the corpus opened through the program's Open path, with the text services
// the program installs, reads as its reference, as the reader's own corpus test finds it bare.
TEST_F(OpenedFiles, RtfCorpusFilesReadAsTheirReference) {
    Run([&](model::TDoc&) {
        for (const rtf_corpus::CorpusFile& file : rtf_corpus::kCorpus) {
            if (!file.compared)
                continue;
            SCOPED_TRACE(file.name);
            const std::string path = CopyOfCorpus(std::string("rtf/") + file.name);
            ASSERT_TRUE(commands::Shell().OpenDocument(Utf8ToWide(path), 7, 0));
            Settle();
            model::TDoc* opened = DocDispatcher().FindDocument(Utf8ToWide(path), true);
            ASSERT_NE(opened, nullptr);
            rtf_corpus::ExpectMatchesReference(file, std::string(QUILLORA_CORPUS_DIR) + "/rtf/" + file.name, *opened);
            opened->SetModified(false);
        }
    });
}

// Every Word binary file of the corpus opened through the program's Open path reads as its
// reference and paginates to its page count, as the reader's own corpus tests find it bare.
TEST_F(OpenedFiles, WordCorpusFilesReadAsTheirReference) {
    Run([&](model::TDoc&) {
        for (const word_corpus::WordManifestRow& row : word_corpus::WordRows()) {
            if (row.outcome != "loads" || row.path == word_corpus::kRefusedOnOpen)
                continue;
            SCOPED_TRACE(row.path);
            model::TDoc* opened = OpenInTurn(row.path);
            ASSERT_NE(opened, nullptr);
            word_corpus::ExpectTextMatchesReference(row.path, *opened);
            if (row.pages != "-")
                word_corpus::ExpectPagesOfReference(row, *opened);
        }
    });
}

TEST_F(OpenedFiles, DocxCorpusFilesReadAsTheirReference) {
    Run([&](model::TDoc&) {
        for (const docx_corpus::ManifestRow& row : docx_corpus::DocxRows("docx/")) {
            if (row.outcome != "loads")
                continue;
            SCOPED_TRACE(row.path);
            model::TDoc* opened = OpenInTurn(row.path);
            ASSERT_NE(opened, nullptr);
            docx_corpus::ExpectTextMatchesReference(row.path, *opened);
            if (row.pages > 0)
                docx_corpus::ExpectPagesOfReference(row.path, row.pages, *opened);
        }
    });
}

TEST_F(OpenedFiles, OdtCorpusFilesReadAsTheirReference) {
    Run([&](model::TDoc&) {
        std::vector<std::string> differing;
        for (const odt_corpus::OdtManifestRow& row : odt_corpus::OdtRows()) {
            if (row.outcome != "loads" || row.path.starts_with("bad/"))
                continue;
            SCOPED_TRACE(row.path);
            model::TDoc* opened = OpenInTurn(row.path);
            ASSERT_NE(opened, nullptr);
            odt_corpus::CompareWithReference(row, *opened, differing);
            if (odt_corpus::PageCountCompared(row))
                odt_corpus::ComparePages(row, *opened, differing);
        }
        for (const std::string& difference : differing)
            ADD_FAILURE() << difference;
    });
}

}  // namespace
