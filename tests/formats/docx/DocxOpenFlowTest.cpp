// DOCX files through the open flow: detection, the registered reader and the fix-ups; a package
// without a main part is refused with the flow's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "../../files/CorpusText.h"
#include "../../files/FileFlowTestSupport.h"
#include "DocxTestSupport.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/UnpackedZip.h"
#include "files/Zip.h"
#include "formats/docx/DocxWriter.h"
#include "formats/odt/OdtReader.h"

namespace {

// The open flow with a temporary folder, fixed fonts and the DOCX reader registered.
struct FlowSetup {
    FlowSetup() { formats::RegisterDocxReader(); }
    ~FlowSetup() { files::RegisterDocumentReader(model::DocFormat::Docx, nullptr); }
    testing_support::TempFolder temp;
    bool folders = std::filesystem::create_directories(temp.Path() / "tmp");
    flow_testing::ScriptedFlow flow{temp.Path().string()};
    rtf_testing::FixedFonts fonts;
};

bool OpenFile(model::TDoc& doc, const std::string& path) {
    files::DocOpeningOptions options;
    options.fileName = Utf8ToWide(path);
    return files::OpenDocument(doc, options);
}

}  // namespace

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
        options.fileName = Utf8ToWide(testing_support::OpenableCopy(temp, path));
        ASSERT_TRUE(files::OpenDocument(doc, options));
        EXPECT_EQ(options.format, model::DocFormat::Docx);
        EXPECT_EQ(corpus_text::Normalize(corpus_text::DocumentText(doc)),
                  corpus_text::Normalize(testing_support::ReadFile(path + ".ref.txt")));
    }
    {
        const std::string bad = testing_support::CorpusPath("bad/made/docx-no-document-part.docx");
        model::TDoc doc(true);
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(testing_support::OpenableCopy(temp, bad));
        options.format = model::DocFormat::Docx;
        EXPECT_FALSE(files::OpenDocument(doc, options));
        ASSERT_FALSE(flow.messages.empty());
        EXPECT_NE(flow.messages.back().find("Error opening document"), std::string::npos) << flow.messages.back();
    }
    files::RegisterDocumentReader(model::DocFormat::Docx, nullptr);
}

// The damaged packages through detection and the open flow, as the manifest expects them.
TEST(DocxOpenFlow, BadFilesOpenAsTheManifestSays) {
    const std::string manifest = testing_support::CorpusPath("MANIFEST.tsv");
    if (!std::filesystem::exists(manifest))
        GTEST_SKIP() << "no corpus";
    testing_support::TempFolder temp;
    std::filesystem::create_directories(temp.Path() / "tmp");
    flow_testing::ScriptedFlow flow(temp.Path().string());
    rtf_testing::FixedFonts fonts;
    formats::RegisterDocxReader();
    std::istringstream lines(testing_support::ReadFile(manifest));
    int checked = 0;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');)
            fields.push_back(field);
        if (fields.size() < 5 || !fields[0].starts_with("bad/") || !fields[0].ends_with(".docx"))
            continue;
        SCOPED_TRACE(fields[0]);
        model::TDoc doc(true);
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(testing_support::OpenableCopy(temp, testing_support::CorpusPath(fields[0])));
        options.withoutQuestions = true;
        const bool ok = files::OpenDocument(doc, options);
        if (fields[4] == "loads") {
            EXPECT_TRUE(ok);
            EXPECT_EQ(options.format, model::DocFormat::Docx);
        } else if (fields[4] == "loads-as-text") {
            // Not a DOCX package: detection leaves it to the plain-text reader (not part of
            // this layer), whose question a preview does not ask.
            EXPECT_NE(options.format, model::DocFormat::Docx);
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
    files::RegisterDocumentReader(model::DocFormat::Docx, nullptr);
}

// Saving as DOCX through the save dispatcher over the document's own open file: the package
// replaces the file, which the document holds again, and reads back to the same text.
// A package whose text parts would unpack past the budget of what is read into memory is
// refused at once, and the message says which limit it reached.
TEST(DocxOpenFlow, PackagesOverTheTextBudgetAreRefusedAsTooLarge) {
    const std::string docx = testing_support::CorpusPath("docx/poi/sample.docx");
    const std::string odt = testing_support::CorpusPath("odt/pandoc/bold.odt");
    if (!std::filesystem::exists(docx) || !std::filesystem::exists(odt))
        GTEST_SKIP() << "no corpus";
    FlowSetup setup;
    formats::RegisterOdtReader();
    for (const std::string& path : {docx, odt}) {
        SCOPED_TRACE(path);
        const std::string copy = testing_support::OpenableCopy(setup.temp, path);
        ZipLimits.MaxReadTotal = 600;
        setup.flow.messages.clear();
        model::TDoc refused(true);
        EXPECT_FALSE(OpenFile(refused, copy));
        ZipLimits = TZipLimits{};
        ASSERT_EQ(setup.flow.messages.size(), 1u);
        EXPECT_NE(setup.flow.messages[0].find("\n\nThe document is too large to open: its text parts would unpack "
                                              "to more than 1 MB."),
                  std::string::npos)
            << setup.flow.messages[0];
        model::TDoc opened(true);
        EXPECT_TRUE(OpenFile(opened, copy));
    }
    files::RegisterDocumentReader(model::DocFormat::Odt, nullptr);
}

// The status bar's progress follows the body of a DOCX or ODT file while it is read: the bar
// is set up for the body and moves forward to its end, not left standing at its start.
TEST(DocxOpenFlow, ProgressFollowsTheBodyWhileItIsRead) {
    const std::string docx = testing_support::CorpusPath("docx/word-extractor/test15.docx");
    const std::string odt = testing_support::CorpusPath("odt/ucf/ucf-keepTogather.odt");
    if (!std::filesystem::exists(docx) || !std::filesystem::exists(odt))
        GTEST_SKIP() << "no corpus";
    struct ProgressFlow : flow_testing::ScriptedFlow {
        using ScriptedFlow::ScriptedFlow;
        void ShowProgress(const std::u16string& text, std::int64_t maximum) override {
            if (text.empty())  // a hidden document's load takes the bar away
                return;
            texts.push_back(WideToUtf8(text));
            maxima.push_back(maximum);
            positions.clear();
        }
        void SetProgress(std::int64_t position) override { positions.push_back(position); }
        std::vector<std::string> texts;
        std::vector<std::int64_t> maxima, positions;
    };
    testing_support::TempFolder temp;
    std::filesystem::create_directories(temp.Path() / "tmp");
    ProgressFlow flow(temp.Path().string());
    flow.silent = false;
    rtf_testing::FixedFonts fonts;
    formats::RegisterDocxReader();
    formats::RegisterOdtReader();
    for (const std::string& path : {docx, odt}) {
        SCOPED_TRACE(path);
        flow.texts.clear();
        flow.maxima.clear();
        model::TDoc doc(true);
        ASSERT_TRUE(OpenFile(doc, testing_support::OpenableCopy(temp, path)));
        // The open flow's bar over the file, then the reader's over the body.
        ASSERT_GE(flow.texts.size(), 2u);
        const std::string name = std::filesystem::path(path).filename().string();
        EXPECT_NE(flow.texts.back().find("Loading document"), std::string::npos);
        EXPECT_NE(flow.texts.back().find(name), std::string::npos);
        const std::int64_t maximum = flow.maxima.back();
        ASSERT_GT(maximum, 0);
        ASSERT_GE(flow.positions.size(), 2u);
        EXPECT_TRUE(std::is_sorted(flow.positions.begin(), flow.positions.end()));
        EXPECT_LE(flow.positions.back(), maximum);
        EXPECT_GE(flow.positions.back() * 10, maximum * 9);
    }
    files::RegisterDocumentReader(model::DocFormat::Docx, nullptr);
    files::RegisterDocumentReader(model::DocFormat::Odt, nullptr);
}

// A main part nested past the XML reader's depth is refused as such, also when the nesting
// comes after paragraphs the body's reader has already read.
TEST(DocxOpenFlow, PackagesNestedTooDeeplyAreRefusedAsSuch) {
    FlowSetup setup;
    std::string nested;
    for (int i = 0; i < 5000; ++i)
        nested += "<w:sdt>";
    const std::string paragraphs = "<w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p>";
    for (const std::string& body : {nested, paragraphs + nested}) {
        setup.flow.messages.clear();
        const std::string path = setup.temp.File("deep.docx");
        TZipFile zip;
        ASSERT_TRUE(zip.Open(Utf8ToWide(path)));
        zip.AddMemory(docx_testing::ContentTypes({{"word/document.xml", ""}}), u"[Content_Types].xml");
        zip.AddMemory(docx_testing::Body(body), u"word/document.xml");
        ASSERT_TRUE(zip.Close());
        model::TDoc doc(true);
        EXPECT_FALSE(OpenFile(doc, path));
        ASSERT_EQ(setup.flow.messages.size(), 1u);
        EXPECT_NE(setup.flow.messages[0].find("\n\nThe document is nested too deeply: its elements are nested more "
                                              "than 4096 levels deep."),
                  std::string::npos)
            << setup.flow.messages[0];
    }
}

TEST(DocxOpenFlow, SavingOverTheOpenFileReplacesIt) {
    const std::string path = testing_support::CorpusPath("docx/poi/sample.docx");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no corpus";
    FlowSetup setup;
    formats::RegisterDocxWriter();
    const std::string copy = testing_support::OpenableCopy(setup.temp, path);
    std::string text;
    {
        model::TDoc doc(true);
        ASSERT_TRUE(OpenFile(doc, copy));
        text = corpus_text::Normalize(corpus_text::DocumentText(doc));
        files::SaveOptions save;
        save.format = model::DocFormat::Docx;
        EXPECT_EQ(files::SaveDocument(doc, save, Utf8ToWide(copy)), files::SaveResult::Ok);
    }
    EXPECT_NE(testing_support::ReadFile(copy), testing_support::ReadFile(path));
    model::TDoc doc(true);
    ASSERT_TRUE(OpenFile(doc, copy));
    EXPECT_EQ(corpus_text::Normalize(corpus_text::DocumentText(doc)), text);
    files::RegisterDocumentWriter(model::DocFormat::Docx, nullptr);
}
