// HTML as other programs put it on the clipboard: LibreOffice's paragraphs with classes, lists
// whose items are not closed, and tables with column groups, read with the program's styles and
// pasted into a document by the Paste command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../editing/EditingFakes.h"
#include "../../files/RtfTestSupport.h"
#include "HtmlTestSupport.h"
#include "editing/Paste.h"
#include "files/PasteTransfer.h"
#include "files/RtfWriter.h"
#include "model/Lists.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "platform/testing/OutsideTools.h"
#include "platform/testing/Testing.h"

namespace {

// The program's default styles, as the running program has them, for as long as it lives.
class DefaultStyles {
public:
    DefaultStyles() : manager_(0) {
        saved_ = model::StyleManager;
        model::StyleManager = &manager_;
    }
    ~DefaultStyles() { model::StyleManager = saved_; }
    DefaultStyles(const DefaultStyles&) = delete;
    DefaultStyles& operator=(const DefaultStyles&) = delete;

private:
    model::TStyleManager manager_;
    model::TStyleManager* saved_ = nullptr;
};

std::u16string StyleNameOf(const model::TDoc& doc, int paragraph) {
    const std::int32_t style = model::GetParFormatAttr(doc.Paragraph(paragraph)->format, model::ParAttr::Style);
    return style >= 0 && style < doc.styleList->Count() ? (*doc.styleList)[style].baseName : u"?";
}

class HtmlFromOtherPrograms : public ::testing::Test {
protected:
    rtf_testing::FixedFonts fonts;
    DefaultStyles styles;
};

TEST_F(HtmlFromOtherPrograms, ParagraphsKeepNormalBesideHeadings) {
    const auto pasted = html_testing::Paste(
        "<body><h2 class=\"western\">Title</h2><p class=\"western\" style=\"margin-bottom: 0.14in\">Body text</p>"
        "<p>More</p></body>");
    ASSERT_TRUE(pasted.ok);
    ASSERT_EQ(html_testing::Body(*pasted.doc), "Title\nBody text\nMore");
    EXPECT_EQ(StyleNameOf(*pasted.doc, 0), u"Heading 2");
    EXPECT_EQ(StyleNameOf(*pasted.doc, 1), u"Normal");
    EXPECT_EQ(StyleNameOf(*pasted.doc, 2), u"Normal");
}

}  // namespace

namespace {

// LibreOffice's HTML of a table: column groups, cells holding paragraphs, white space between.
constexpr const char* kLibreOfficeTable =
    "<body><p class=\"western\">Before</p>\n"
    "<table width=\"590\" cellpadding=\"7\" cellspacing=\"0\">\n\t<col width=\"182\"/>\n\n\t<col width=\"183\"/>\n\n"
    "\t<tr valign=\"top\">\n"
    "\t\t<td width=\"182\" style=\"border: 1px solid #000000; padding: 0in 0.08in\"><p class=\"western\">\n\t\t\tA1</p>\n\t\t</td>\n"
    "\t\t<td width=\"183\" style=\"border: 1px solid #000000; padding: 0in 0.08in\"><p class=\"western\">\n\t\t\tB1</p>\n\t\t</td>\n"
    "\t</tr>\n\t<tr valign=\"top\">\n"
    "\t\t<td width=\"182\" style=\"border: 1px solid #000000; padding: 0in 0.08in\"><p class=\"western\">\n\t\t\tA2</p>\n\t\t</td>\n"
    "\t\t<td width=\"183\" style=\"border: 1px solid #000000; padding: 0in 0.08in\"><p class=\"western\">\n\t\t\tB2</p>\n\t\t</td>\n"
    "\t</tr>\n</table>\n<p class=\"western\">After</p></body>";

// Every item of a list whose items LibreOffice leaves unclosed, and every row of its table with
// the row's definition in front of the row's first cell when saved as RTF.
TEST_F(HtmlFromOtherPrograms, ListItemsAndTableRowsAllArrive) {
    const auto list = html_testing::Paste(
        "<body><ul>\n\t<li><p class=\"western\" style=\"margin-top: 0in\">\n\tone</p>\n"
        "\t<li><p class=\"western\">\n\ttwo</p>\n</ul>\n<p>after</p></body>");
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(html_testing::Body(*list.doc), "one\ntwo\nafter");
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(model::GetParFormatAttr(list.doc->Paragraph(p)->format, model::ParAttr::List) != 0, p < 2) << p;

    const auto table = html_testing::Paste(kLibreOfficeTable);
    ASSERT_TRUE(table.ok);
    ASSERT_EQ(html_testing::Body(*table.doc), "Before\nA1|B1|/A2|B2|/After");
    const std::string rtf = files::WriteRtfToString(*table.doc);
    for (const char* first : {"A1\\cell", "A2\\cell"}) {
        const std::size_t cell = rtf.find(first);
        ASSERT_NE(cell, std::string::npos) << first;
        const std::size_t row = rtf.rfind("\\trowd", cell);
        ASSERT_NE(row, std::string::npos) << first;
        EXPECT_EQ(rtf.find("\\row ", row), rtf.find("\\row ", cell)) << "the definition belongs to another row";
    }
}

}  // namespace

namespace {

// A clipboard that holds one HTML page as another program puts it there.
class HtmlOnClipboard : public editing::PasteClipboard {
public:
    static constexpr std::uint32_t kHtmlFormat = 0xC100;
    std::string page;

    bool Open(int) override { return true; }
    void Close() override {}
    int ContentKind() override { return editing::ClipContent::Html; }
    std::vector<std::uint32_t> Formats() override { return {kHtmlFormat}; }
    std::uint32_t NamedFormat(std::string_view name) override {
        return name == editing::kHtmlFormatName ? kHtmlFormat : 0;
    }
    bool GetData(std::uint32_t format, std::string& data) override {
        data = page;
        return format == kHtmlFormat;
    }
    std::vector<std::u16string> Files() override { return {}; }
    bool HistoryItem(std::uint32_t&, std::string&) override { return false; }
};

// The program's Paste command with HTML on the clipboard: what the reader made must keep its
// lists and tables once the block joins the paragraphs at the caret.
class HtmlPastedIntoADocument : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        files::InstallPasteTransfer();
        formats::RegisterHtmlClipboardReader();
        editing::SetPasteClipboard(&clipboard);
        editing::InstallPaste();
    }
    void TearDown() override {
        editing::SetPasteClipboard(nullptr);
        editing::SetPasteTransfer(nullptr);
        EditingTest::TearDown();
    }
    void PasteHtml(model::TDoc& doc, const std::string& html) {
        clipboard.page = html_testing::Framed(html);
        editing::PasteArguments args;
        doc.PerformOperation(editing::EditAction::Paste, &args);
    }
    // One paragraph of the document to paste into per text.
    static std::unique_ptr<model::TDoc> Target(const std::vector<const char*>& texts) {
        auto doc = MakeDoc(static_cast<int>(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i)
            model_test::Load(*doc->Paragraph(static_cast<int>(i)), model_test::Stream().Text(texts[i]).End());
        return doc;
    }
    static bool InList(model::TDoc& doc, int p) {
        return model::GetParFormatAttr(doc.Paragraph(p)->format, model::ParAttr::List) != 0;
    }
    static bool InTable(model::TDoc& doc, int p) {
        return model::GetParFormatAttr(doc.Paragraph(p)->format, model::ParAttr::InTable) != 0;
    }

    rtf_testing::FixedFonts fonts;
    DefaultStyles styles;
    HtmlOnClipboard clipboard;
};

// Items of one list have one paragraph format, which a block of paragraphs gives once.
TEST_F(HtmlPastedIntoADocument, EveryListItemStaysInTheList) {
    const char* const kLists[] = {
        "<body><ul>\n\t<li><p class=\"western\" style=\"margin-top: 0in\">\n\tone</p>\n"
        "\t<li><p class=\"western\">\n\ttwo</p>\n</ul>\n<p>after</p></body>",
        "<body><ol><li>one</li><li>two</li></ol><p>after</p></body>",
    };
    const struct {
        const char* name;
        std::vector<const char*> target;
        model::DocPosition caret;
        std::string expected;
        int firstItem;
    } cases[] = {
        {"an empty document", {""}, {0, 0, 0, 0}, "one\ntwo\nafter\n\n", 0},
        {"the start of a paragraph", {"text"}, {0, 0, 0, 0}, "one\ntwo\nafter\ntext\n", 0},
        {"after a paragraph", {"first", ""}, {1, 0, 0, 0}, "first\none\ntwo\nafter\n\n", 1},
    };
    for (const char* list : kLists)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + list);
            auto doc = Target(c.target);
            doc->cursor = c.caret;
            PasteHtml(*doc, list);
            ASSERT_EQ(html_testing::Render(*doc), c.expected);
            for (int p = 0; p < doc->ParagraphCount(); ++p)
                EXPECT_EQ(InList(*doc, p), p == c.firstItem || p == c.firstItem + 1) << p;
        }
}

TEST_F(HtmlPastedIntoADocument, EveryCellOfEveryRowStaysInTheTable) {
    for (const std::vector<const char*>& target : {std::vector<const char*>{""}, {"text"}}) {
        SCOPED_TRACE(target.front());
        auto doc = Target(target);
        PasteHtml(*doc, kLibreOfficeTable);
        const std::string text = html_testing::Render(*doc);
        ASSERT_EQ(text.substr(0, text.find("After")), "Before\nA1|B1|/A2|B2|/");
        for (int p = 0; p < doc->ParagraphCount(); ++p) {
            const std::string paragraph = html_testing::Render(*doc->Paragraph(p));
            EXPECT_EQ(InTable(*doc, p), paragraph.find_first_of("|/") != std::string::npos) << p << " " << paragraph;
        }
        // Saved, the first row carries its definition, so other programs keep cell A1.
        const std::string rtf = files::WriteRtfToString(*doc);
        const std::size_t cell = rtf.find("A1\\cell");
        ASSERT_NE(cell, std::string::npos);
        EXPECT_NE(rtf.rfind("\\trowd", cell), std::string::npos);
    }
}

}  // namespace

namespace {

// What a paragraph carries from the clipboard: its text, style, list and table membership.
std::string PastedParagraph(const model::TDoc& doc, int p) {
    const model::ParFormat& format = doc.Paragraph(p)->format;
    return html_testing::Render(*doc.Paragraph(p)) + " [" + WideToUtf8(StyleNameOf(doc, p)) +
           (model::GetParFormatAttr(format, model::ParAttr::List) != 0 ? ", list" : "") +
           (model::GetParFormatAttr(format, model::ParAttr::InTable) != 0 ? ", table" : "") + "]";
}

// LibreOffice's HTML of corpus documents with headings, lists and tables, pasted by the Paste
// command into an empty document, arrives as the clipboard reader read it: every paragraph with
// its style, every list item in its list and every cell in its table.
TEST_F(HtmlPastedIntoADocument, LibreOfficePagesOfTheCorpusArriveAsRead) {
    const char* const kPages[] = {"pandoc/heading.rtf", "pandoc/list_simple.rtf", "pandoc/list_complex.rtf",
                                  "pandoc/table_simple.rtf", "pandoc/table_error_codes.rtf",
                                  "rtfparserkit/testStyles.rtf"};
    const std::string root = testing_support::CorpusPath("rtf");
    if (!std::filesystem::exists(root) || std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no corpus or no LibreOffice";
    testing_support::TempFolder folder;
    std::vector<std::string> files;
    for (const char* page : kPages)
        files.push_back(root + "/" + page);
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(files, "html", folder.File("out")));
    for (const char* page : kPages) {
        SCOPED_TRACE(page);
        const std::string html = testing_support::ReadFile(
            folder.File("out/" + std::filesystem::path(page).stem().string() + ".html"));
        ASSERT_FALSE(html.empty());
        const auto read = html_testing::Paste(html);
        ASSERT_TRUE(read.ok);
        auto doc = Target({""});
        PasteHtml(*doc, html);
        // The reader's last paragraph stays open; the pasted text ends in the target's paragraph.
        const int count = read.doc->GetStoryEnd(model::Story::Main);
        ASSERT_GE(doc->GetStoryEnd(model::Story::Main), count);
        for (int p = 0; p < count; ++p)
            EXPECT_EQ(PastedParagraph(*doc, p), PastedParagraph(*read.doc, p)) << p;
    }
}

}  // namespace
