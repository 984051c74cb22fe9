// DOCX files through the open flow: detection, the registered reader and the fix-ups; a package
// without a main part is refused with the flow's message.
#include <gtest/gtest.h>

#include <filesystem>

#include "../files/CorpusText.h"
#include "../files/FileFlowTestSupport.h"
#include "DocxTestSupport.h"
#include "files/DocOpen.h"

TEST(DocxOpenFlow, RegisteredReaderOpensDetectedPackages) {
    const std::string path = testing_support::CorpusPath("docx/poi/sample.docx");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no corpus";
    testing_support::TempFolder temp;
    std::filesystem::create_directories(temp.Path() / "tmp");
    flow_testing::ScriptedFlow flow(temp.Path().string());
    rtf_testing::FixedFonts fonts;
    formats::RegisterDocxReader();
    {
        model::TDoc doc(true);
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(path);
        ASSERT_TRUE(files::OpenDocument(doc, options));
        EXPECT_EQ(options.format, model::DocFormat::Docx);
        EXPECT_EQ(corpus_text::Normalize(corpus_text::DocumentText(doc)),
                  corpus_text::Normalize(testing_support::ReadFile(path + ".ref.txt")));
    }
    {
        const std::string bad = testing_support::CorpusPath("bad/made/docx-no-document-part.docx");
        model::TDoc doc(true);
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(bad);
        options.format = model::DocFormat::Docx;
        EXPECT_FALSE(files::OpenDocument(doc, options));
        ASSERT_FALSE(flow.messages.empty());
        EXPECT_NE(flow.messages.back().find("Error opening document"), std::string::npos) << flow.messages.back();
    }
    files::RegisterDocumentReader(model::DocFormat::Docx, nullptr);
}
