// HTML as other programs put it on the clipboard: LibreOffice's paragraphs with classes, lists
// whose items are not closed, and tables with column groups, pasted with the program's styles.
#include <gtest/gtest.h>

#include <string>

#include "../../files/RtfTestSupport.h"
#include "HtmlTestSupport.h"
#include "files/RtfWriter.h"
#include "model/Lists.h"
#include "model/Styles.h"
#include "model/Tables.h"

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
