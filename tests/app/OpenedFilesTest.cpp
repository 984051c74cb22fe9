// Files from other programs opened as a user opens them: the running program with its own text
// services and readers, the file given on its command line.
#include <gtest/gtest.h>

#include <string>

#include "../files/CorpusText.h"
#include "../files/RtfCorpus.h"
#include "commands/CommandPorts.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

#include "shell/documents/DocDisp.h"

#include "ProgramWorld.h"

namespace {

class OpenedFiles : public app_tests::ProgramWorld {};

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

}  // namespace
