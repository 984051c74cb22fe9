// Files from other programs opened as a user opens them: the running program with its own text
// services and readers, the file given on its command line.
#include <gtest/gtest.h>

#include <string>

#include "../files/CorpusText.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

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

}  // namespace
