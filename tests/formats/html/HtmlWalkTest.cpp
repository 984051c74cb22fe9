// Elements and CSS into the document: character formats, paragraphs, lists, tables, links,
// rules and pictures of pasted clipboard HTML.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "../../files/PictureFixtures.h"
#include "editing/fields/FieldIndex.h"
#include "formats/html/HtmlCss.h"
#include "formats/html/HtmlPictures.h"
#include "formats/html/HtmlWalk.h"
#include "HtmlTestSupport.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/FormatRecords.h"
#include "model/NumberStyles.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "platform/testing/LoopbackHttp.h"
#include "platform/testing/Testing.h"

using html_testing::Body;
using html_testing::Paste;
using namespace model;

namespace {

// Reads the character format in force at an offset of a paragraph. The format starts zeroed, so a
// slot the document does not set reads as 0.
CharFormat CharsAt(TDoc& doc, int paragraph, int offset) {
    CharFormat chars{};
    doc.GetCharAttrsInParagraph(paragraph, offset, chars);
    return chars;
}

// The shapes of the document in their order.
std::vector<TShape*> ShapesOfDocument(TDoc& doc) {
    // The document keeps its shapes as integer handles, and each is looked up as a Shape object.
    // Tests assert the size before they take element 0, since a document without shapes gives an
    // empty vector.
    std::vector<TShape*> out;
    for (int i = 0; i < doc.shapes.Count(); ++i)
        out.push_back(LookupModelObjectAs<TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(i)),
                                                  ModelObjectKind::Shape));
    return out;
}

// The row records of the document's row ends, in order.
std::vector<TTableRow*> Rows(TDoc& doc) {
    std::vector<TTableRow*> rows;
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        const TPar& par = *doc.Paragraph(p);
        const std::uint8_t* s = par.Stream().Data();
        // The stream mixes text with tags, so the walk steps by whole items: a byte inside a tag's
        // value must not be taken for the start of another tag. A zero byte at an item's start
        // marks a tag, and a row end's value is the handle of its row record.
        for (int at = 0; at < par.Stream().Size(); at += StreamItemLength(s, at, par.Stream().Size()))
            if (s[at] == 0 && TagTypeAt(s, at) == TagType::RowEnd)
                rows.push_back(TableRowFromHandle(TagValueAt(s, at)));
    }
    return rows;
}

// Builds a data address for a PNG of the given pixel size by encoding the fixture's bytes as
// base64, so that the picture tests need neither a file nor a server.
std::string DataPng(int width, int height) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string bytes = picture_fixtures::PngBytes(width, height);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits and cut into four 6-bit digits. The cast to an
        // unsigned byte matters: a plain char of 0x89 could be negative and would set the higher
        // bits as well. Bytes missing from the last group stay zero.
        std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        // A last group of one byte ends in "==" and one of two bytes in "=", so the length is
        // always a multiple of four.
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return "data:image/png;base64," + out;
}

TEST(HtmlCss, LengthsAndColours) {
    // Lengths come back in twips, 1440 to the inch and 20 to the point. A pixel is 15 twips, so
    // 16px gives 240, and a bare number counts as pixels: 10 gives 150. With 24 half-points as the
    // font size, 2em is 2 * 240 = 480. A percentage or an unknown unit is still valid but leaves
    // the twips unset; text without a number is not valid.
    const struct { const char16_t* text; bool valid; std::int32_t twips; } lengths[] = {
        {u"12pt", true, 240},  {u"16px", true, 240}, {u"1in", true, 1440}, {u"2.54cm", true, 1440},
        {u".5in", true, 720},  {u"-.5in", true, -720}, {u"2em", true, 480}, {u"10", true, 150},
        {u"50%", true, formats::kCssUnset}, {u"3furlongs", true, formats::kCssUnset}, {u"pt", false, formats::kCssUnset},
    };
    for (const auto& c : lengths) {
        const formats::CssLength length = formats::ParseCssLength(c.text, 24, 24);
        EXPECT_EQ(length.valid, c.valid) << WideToUtf8(c.text);
        EXPECT_EQ(length.twips, c.twips) << WideToUtf8(c.text);
    }
    // Names match in any case, but only some are known: "gray" is, "grey" and "darkgoldenrod" are
    // not. Percentages scale to 255. A missing component, five hex digits or a component above 255
    // rejects the whole colour.
    const struct { const char16_t* text; bool valid; COLORREF color; } colours[] = {
        {u"#FF8000", true, RGB(255, 128, 0)}, {u"rgb(100%,0%,0%)", true, RGB(255, 0, 0)},
        {u"RGB(0, 128, 255)", true, RGB(0, 128, 255)}, {u"gray", true, RGB(128, 128, 128)},
        {u"Navy", true, RGB(0, 0, 128)}, {u"grey", false, 0}, {u"darkgoldenrod", false, 0},
        {u"rgb(1,2)", false, 0}, {u"#12345", false, 0}, {u"rgb(300,0,0)", false, 0},
    };
    for (const auto& c : colours) {
        // Starts at 0 because the rejected rows expect 0: a refused colour must not leave a
        // half-read value behind.
        COLORREF color = 0;
        EXPECT_EQ(formats::ParseCssColor(c.text, color), c.valid) << WideToUtf8(c.text);
        EXPECT_EQ(color, c.color) << WideToUtf8(c.text);
    }
}

TEST(HtmlCss, DeclarationsBecomeCharacterFormats) {
    const COLORREF automatic = kAutoColor;
    // Sizes are in half-points: 12pt is 24, and 150% of an inherited 12pt is 18pt or 36. 2000pt
    // would be 4000 but stops at 2000, which is 1000 points. White text turns automatic unless a
    // background comes with it, as in the black case. Class names match in any case and within a
    // list of classes, while the selectors "span#k" and "p span" have no effect, so that text
    // keeps the default 24.
    const struct { const char* html; int slot; std::int32_t value; } cases[] = {
        {"<span style='font-size:12pt'>x</span>", CharSlot::Size, 24},
        {"<span style=\"font-size:16px\">x</span>", CharSlot::Size, 24},
        {"<p style=\"font-size:12pt\"><span style=\"font-size:150%\">x</span></p>", CharSlot::Size, 36},
        {"<span style=\"font-size:2000pt\">x</span>", CharSlot::Size, 2000},
        {"<span style=\"font:italic bold 10pt/2 serif\">x</span>", CharSlot::Size, 20},
        {"<span style=\"font:italic bold 10pt/2 serif\">x</span>", CharSlot::Bold, 1},
        {"<b><span style=\"font-weight:400\">x</span></b>", CharSlot::Bold, 0},
        {"<big>x</big>", CharSlot::Size, 27},
        {"<span style=\"color:rgb(100%,0%,0%)\">x</span>", CharSlot::TextColor, static_cast<std::int32_t>(RGB(255, 0, 0))},
        {"<span style=\"color:grey\">x</span>", CharSlot::TextColor, static_cast<std::int32_t>(automatic)},
        {"<span style=\"color:white\">x</span>", CharSlot::TextColor, static_cast<std::int32_t>(automatic)},
        {"<span style=\"color:white;background:black\">x</span>", CharSlot::TextColor, static_cast<std::int32_t>(RGB(255, 255, 255))},
        {"<span style=\"color:white;background:black\">x</span>", CharSlot::BackColor, 0},
        {"<u style=\"text-decoration-style:wavy\">x</u>", CharSlot::Underline, 11},
        {"<s style=\"text-decoration:line-through\">x</s>", CharSlot::Strike, 1},
        {"<sub><b>x</b></sub>", CharSlot::VertAlign, 2},
        {"<span style=\"text-transform:uppercase\">x</span>", CharSlot::AllCaps, 1},
        {"<head><style>.big, #k {font-size:20pt}</style></head><body><span class=\"a BIG\">x</span></body>",
         CharSlot::Size, 40},
        {"<head><style>span#k {font-size:20pt} p span {font-size:30pt}</style></head><body><span id=k>x</span></body>",
         CharSlot::Size, 24},
    };
    for (const auto& c : cases) {
        auto pasted = Paste(std::string("<html>") + c.html + "</html>");
        // Looks at the first character of the first paragraph, so each case must put its text
        // there with nothing before it.
        EXPECT_EQ(CharsAt(*pasted.doc, 0, 0)[c.slot], c.value) << c.html;
    }
}

TEST(HtmlCss, HeadingsAndQuotes) {
    auto heading = Paste("<h1>Title</h1><p>text</p>");
    EXPECT_EQ(Body(*heading.doc), "Title\ntext");
    const CharFormat chars = CharsAt(*heading.doc, 0, 0);
    // 48 half-points are 24 points, twice the default 12.
    EXPECT_EQ(chars[CharSlot::Size], 48);
    EXPECT_EQ(chars[CharSlot::Bold], 1);
    const ParFormat& format = heading.doc->Paragraph(0)->format;
    EXPECT_EQ(GetParFormatAttr(format, ParAttr::SpaceBefore), 322);  // 0.67em of 24 points
    // 240 twips are 12 points, one line of the default text size, against the heading's space,
    // which is measured in its own larger size.
    EXPECT_EQ(GetParFormatAttr(heading.doc->Paragraph(1)->format, ParAttr::SpaceBefore), 240);

    // Without a "quotes" declaration the inner quotation gets the same straight marks as the outer
    // one. The two marks at the end are the inner and the outer closing.
    EXPECT_EQ(Body(*Paste("<q>a<q>b</q></q>").doc), "\"a\"b\"\"");
    // The declaration stands on the paragraph and reaches the quotations inside it. Its pairs go
    // by depth: the outer one takes "<<" and ">>", the inner one "<" and ">", so the text ends in
    // ">" followed by ">>".
    auto quotes = Paste("<html><head><style>p{quotes:\"<<\" \">>\" \"<\" \">\"}</style></head>"
                        "<body><p><q>c<q>d</q></q></p></body></html>");
    EXPECT_EQ(Body(*quotes.doc), "<<c<d>>>");
}

TEST(HtmlWalk, HeadingsTakeTheBuiltInHeadingStyles) {
    TStyleManager manager(0);
    // The reader finds the program's styles through this global, so it has to point at a manager
    // before the paste. It is cleared again right after, because the manager is a local and the
    // tests that follow run without one. The checks below need only the document's own style list.
    StyleManager = &manager;
    auto pasted = Paste("<h2>Part</h2><p>text</p>");
    StyleManager = nullptr;
    TDoc& doc = *pasted.doc;
    // The heading level serves as the built-in style's number, so 2 must be the style the h2
    // paragraph carries. A negative result means the style is not in the document.
    const std::int32_t heading = doc.styleList->FindBuiltIn(2);
    ASSERT_GE(heading, 0);
    EXPECT_GE(doc.styleList->FindBuiltIn(9), 0);  // all nine come along
    EXPECT_EQ(GetParFormatAttr(doc.Paragraph(0)->format, ParAttr::Style), heading);
    EXPECT_NE(GetParFormatAttr(doc.Paragraph(1)->format, ParAttr::Style), heading);
}

TEST(HtmlWalk, ListsAndLineBreaks) {
    // One list item is one paragraph: the block inside the first item and the text after it are
    // joined to it by line breaks. That leaves four paragraphs, numbered 0 for the first item, 1
    // for "c", 2 for the nested "d" and 3 for "after", which the checks below rely on.
    auto pasted = Paste("<ul><li>a<p>b</p>e</li><li><p>c</p><ol><li>d</li></ol></li></ul><p>after</p>");
    EXPECT_EQ(Body(*pasted.doc), "a<br>b<br>e\nc\nd\nafter");
    TDoc& doc = *pasted.doc;
    TAutoList* bullets = ListFromHandle(static_cast<std::uint32_t>(GetParFormatAttr(doc.Paragraph(0)->format, ParAttr::List)));
    ASSERT_NE(bullets, nullptr);
    EXPECT_TRUE(bullets->IsLevelBulleted(0));
    // The bullet is a single character from the private use area, so it is built from its code.
    EXPECT_EQ(bullets->Level(0).numberText, std::u16string(1, char16_t(0xF0B7)));
    // Half an inch for the outermost level.
    EXPECT_EQ(GetParFormatAttr(doc.Paragraph(0)->format, ParAttr::LeftIndent), 720);
    // A numbered list inside a bulleted one is a list of its own one level deeper.
    const ParFormat& nested = doc.Paragraph(2)->format;
    TAutoList* numbers = ListFromHandle(static_cast<std::uint32_t>(GetParFormatAttr(nested, ParAttr::List)));
    ASSERT_NE(numbers, nullptr);
    EXPECT_NE(numbers, bullets);
    EXPECT_EQ(GetParFormatAttr(nested, ParAttr::ListLevel), 1);
    // A number text holds the level's own index as a character where the number goes, followed by
    // literal text. Level 1 therefore has character 1 and a full stop.
    EXPECT_EQ(numbers->Level(1).numberText, std::u16string(1, char16_t(1)) + u".");
    // A list handle of 0 means that the paragraph is in no list, so the list ends with its
    // element.
    EXPECT_EQ(GetParFormatAttr(doc.Paragraph(3)->format, ParAttr::List), 0);
    // Levels no element reached get the list's own kind: a paragraph moved there later still
    // shows a bullet or a number.
    EXPECT_TRUE(bullets->IsLevelBulleted(4));
    EXPECT_FALSE(bullets->Level(4).numberText.empty());
    EXPECT_TRUE(numbers->IsLevelNumbered(5));
    EXPECT_EQ(numbers->Level(5).numberText, std::u16string(1, char16_t(5)) + u".");
}

TEST(HtmlWalk, TablesSpansAndBounds) {
    // A table inside a cell is flattened into paragraphs of that cell, so the first case has one
    // row only. A cell covered by a row span still stands in the later row as an empty cell, hence
    // "|c|/". Huge spans create no extra rows or columns. Text between a row and its first cell is
    // dropped, and two tables in succession are kept apart by an empty paragraph.
    const struct { std::string html; std::string text; std::size_t rows; } cases[] = {
        {"<table><tr><td>a<table><tr><td>b</td><td>c</td></tr></table></td><td>d</td></tr></table>", "a\nb\nc|d|/", 1},
        {"<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a|b|/|c|/", 2},
        {"<table><tr><td colspan=1000000 rowspan=100000>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>",
         "a|/|b|/|c|/", 3},
        {"<table><tr>junk<td>a</td></tr></table><table><tr><td>b</td></tr></table>", "a|/\nb|/", 2},
    };
    for (const auto& c : cases) {
        auto pasted = Paste(c.html);
        EXPECT_EQ(Body(*pasted.doc), c.text) << c.html;
        EXPECT_EQ(Rows(*pasted.doc).size(), c.rows) << c.html;
    }
    auto spanned = Paste(cases[1].html);
    const std::vector<TTableRow*> rows = Rows(*spanned.doc);
    ASSERT_EQ(rows.size(), 2u);
    // A row span is one cell marked as the start of the merge and, in the row below, one marked as
    // merged into it. Both need the same right edge, or the merged cell would not line up.
    EXPECT_EQ(rows[0]->record.cells[0].mergeStart, 1);
    EXPECT_EQ(rows[1]->record.cells[0].merged, 1);
    EXPECT_EQ(rows[1]->record.cells[0].right, rows[0]->record.cells[0].right);
    EXPECT_EQ(rows[0]->record.cells[1].right, 12240);  // the whole available width

    std::string wide = "<table><tr>";
    // A row holds at most 63 cells, so the 64th goes into a second row.
    for (int i = 0; i < 64; ++i)
        wide += "<td>" + std::to_string(i) + "</td>";
    auto split = Paste(wide + "</tr></table>");
    const std::vector<TTableRow*> splitRows = Rows(*split.doc);
    ASSERT_EQ(splitRows.size(), 2u);
    EXPECT_EQ(splitRows[0]->CellCount(), 63);
    EXPECT_EQ(splitRows[1]->CellCount(), 1);

    // The table takes 50% of the 12240 available twips, which is 6120. Cell positions are right
    // edges counted from the table's left, not widths: the first cell ends at 1440, and the
    // second, without a width of its own, takes the remaining 4680 and ends at 6120.
    auto widths = Paste("<table style=\"width:50%\"><tr><td style=\"width:1in\">a</td><td>b</td></tr></table>");
    const std::vector<TTableRow*> sized = Rows(*widths.doc);
    ASSERT_EQ(sized.size(), 1u);
    EXPECT_EQ(sized[0]->record.cells[0].right, 1440);
    EXPECT_EQ(sized[0]->record.cells[1].right, 6120);
}

TEST(HtmlWalk, LinksBookmarksAndRules) {
    // The second link has no content and leaves one space in the text, which is why the expected
    // body reads "xlink " before the paragraph end. The id "top" occurs twice to try a duplicate
    // bookmark name.
    auto pasted = Paste("<p id=top>x<a href=\"https://e.org/p#part\" title=\"T\">link</a><a href=y></a>"
                        "<span id=top></span></p><hr width=50% align=right>");
    TDoc& doc = *pasted.doc;
    EXPECT_EQ(Body(doc), "xlink \n<pic>");
    int links = 0, bookmarks = 0;
    // The links and bookmarks are read from the field index, which has to be built from the pasted
    // document first.
    editing::RebuildFieldIndex(doc);
    for (const editing::IndexedObject& entry : editing::FieldIndexOf(doc).objects) {
        const TField* object = entry.field;
        if (object->kind == FieldKind::Field && object->fieldCode == FieldCode::Hyperlink)
            ++links;
        if (object->kind == FieldKind::Bookmark)
            ++bookmarks;
    }
    EXPECT_EQ(links, 2);
    EXPECT_EQ(bookmarks, 1);  // the second "top" is not added
    const std::vector<TShape*> shapes = ShapesOfDocument(doc);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(shapes[0]->IsHorizontalRule());
    // The rule's width is kept in tenths of a percent, so 50% is 500.
    EXPECT_EQ(shapes[0]->Props().GetProp(spPctHR), 500);
    EXPECT_EQ(shapes[0]->Props().GetProp(spAlignHR), 2);
}

// A rule's colour is its fill: its character keeps the text colour around it.
TEST(HtmlWalk, ARulesColourIsItsFillNotItsTextColour) {
    auto pasted = Paste("<p>x</p><hr style=\"color:red\">");
    TDoc& doc = *pasted.doc;
    const std::vector<TShape*> shapes = ShapesOfDocument(doc);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->Props().GetProp(spFillColor), static_cast<std::int32_t>(RGB(255, 0, 0)));
    // Paragraph 1 holds the rule and paragraph 0 the plain "x", which serves as the reference for
    // the surrounding text colour.
    EXPECT_EQ(CharsAt(doc, 1, 0)[CharSlot::TextColor], CharsAt(doc, 0, 0)[CharSlot::TextColor]);
}

// Links copied from a web page lead where they led on the page; an address with a scheme, or
// text pasted without a page address, stays as written.
TEST(HtmlWalk, RelativeLinksResolveAgainstThePageTheyWereCopiedFrom) {
    // A leading "/" replaces the page's whole path, while a bare name replaces only its last part.
    // The "#team" is not in the expected address because the link's arguments keep it separately,
    // as the bookmark.
    const struct {
        const char* href;
        const char* page;
        const char16_t* address;
    } cases[] = {
        {"/about.html#team", "https://e.org/docs/index.html", u"https://e.org/about.html"},
        {"next.html", "https://e.org/docs/index.html", u"https://e.org/docs/next.html"},
        {"mailto:a@e.org", "https://e.org/docs/index.html", u"mailto:a@e.org"},
        {"next.html", "", u"next.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        // An empty page address leaves the SourceURL line out of the clipboard header altogether,
        // so the last case has nothing to resolve against.
        auto pasted = Paste(std::string("<p><a href=\"") + c.href + "\">link</a></p>", c.page);
        editing::RebuildFieldIndex(*pasted.doc);
        // Filled only when a hyperlink field is found. Each expected address is non-empty, so a
        // paste that made no link fails the comparison too.
        std::u16string address, bookmark;
        for (const editing::IndexedObject& entry : editing::FieldIndexOf(*pasted.doc).objects)
            if (entry.field->kind == FieldKind::Field && entry.field->fieldCode == FieldCode::Hyperlink)
                model::ParseHyperlinkArgs(entry.field->instruction, address, bookmark, nullptr);
        EXPECT_EQ(address, c.address);
    }
}

TEST(HtmlWalk, PicturesFromDataAndTheirSizes) {
    const std::string src = DataPng(40, 20);
    auto natural = Paste("<img src=\"" + src + "\">");
    std::vector<TShape*> shapes = ShapesOfDocument(*natural.doc);
    ASSERT_EQ(shapes.size(), 1u);
    const TShapeProps& props = shapes[0]->Props();
    EXPECT_EQ(Body(*natural.doc), "<pic>");
    EXPECT_EQ(props.scaleX, 100);
    EXPECT_EQ(props.GetProp(spLockAspectRatio), 1);

    // 80 pixels are 80 * 15 = 1200 twips, and the scale is that width as a whole percentage of the
    // natural one. The height was not given, so it takes the same scale and the picture keeps its
    // proportions.
    auto widthOnly = Paste("<img src=\"" + src + "\" width=80>");
    shapes = ShapesOfDocument(*widthOnly.doc);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->Props().scaleY, shapes[0]->Props().scaleX);
    EXPECT_EQ(shapes[0]->Props().scaleX, 1200 * 100 / props.naturalWidth);

    // 100 inches are 144000 twips, far beyond the 12240 available, so the picture is scaled down
    // to fit. The scale is a whole percentage, so the check allows 100 twips over.
    auto wide = Paste("<img src=\"" + src + "\" style=\"width:100in\">");
    shapes = ShapesOfDocument(*wide.doc);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_LE(shapes[0]->Props().naturalWidth * shapes[0]->Props().scaleX / 100, 12240 + 100);
    EXPECT_GE(shapes[0]->Props().scaleX, 5);

    // The paste target's room decides; a picture never shrinks below 5 %.
    formats::SetHtmlPasteTargetQuery([](formats::HtmlPasteTarget& target) {
        target.availableWidth = 720;
        return true;
    });
    auto narrow = Paste("<img src=\"" + DataPng(2000, 1) + "\">");
    // The query applies to each later paste as well, so it is removed before the next one.
    formats::SetHtmlPasteTargetQuery(nullptr);
    shapes = ShapesOfDocument(*narrow.doc);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->Props().scaleX, 5);

    // A floating picture is among the document's shapes but leaves no shape tag in the text, so
    // "a" and "b" stand side by side.
    auto floating = Paste("<p>a<img src=\"" + src + "\" style=\"float:right\">b</p>");
    shapes = ShapesOfDocument(*floating.doc);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->Props().GetProp(spPosH), 3);
    EXPECT_EQ(Body(*floating.doc), "ab");

    // These are characters outside the base64 alphabet, data without the base64 mark, and three
    // digits where groups of four are needed. None may leave a shape behind, and the text after
    // the picture must still arrive.
    for (const std::string bad : {"data:image/png;base64,!!!!", "data:image/png,plain", "data:image/png;base64,abc"}) {
        auto none = Paste("<img src=\"" + bad + "\">x");
        EXPECT_TRUE(ShapesOfDocument(*none.doc).empty()) << bad;
        EXPECT_EQ(Body(*none.doc), "x");
    }
}

TEST(HtmlWalk, PictureAddressesResolve) {
    // An address without a scheme gets https. A relative one replaces the last part of the page's
    // path, without the page's query, and its %20 becomes a space. Relative with no page to go by
    // gives an empty address, meaning no picture.
    const struct { const char16_t* source; const char16_t* page; const char16_t* address; } cases[] = {
        {u"//cdn.org/p.png", u"", u"https://cdn.org/p.png"},
        {u"img/p%20q.png", u"https://e.org/dir/page.html?x=1", u"https://e.org/dir/img/p q.png"},
        {u"/p.png", u"https://e.org/dir/page.html", u"https://e.org/p.png"},
        {u"img/p.png", u"", u""},
        {u"file:///tmp/p.png", u"", u"file:///tmp/p.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formats::ResolveHtmlPictureAddress(c.source, c.page), c.address) << WideToUtf8(c.source);
    // Among several candidates the highest density wins, wherever it stands in the list and ahead
    // of the plain source. Without candidates the plain source is used, its surrounding spaces
    // removed.
    EXPECT_EQ(formats::ChooseHtmlPictureSource(u"s.png", u"a.png 1x, b.png 3x, c.png 2x"), u"b.png");
    EXPECT_EQ(formats::ChooseHtmlPictureSource(u" s.png ", u""), u"s.png");
}

TEST(HtmlWalk, LocalPicturesAreRegularFilesOnly) {
    testing_support::TempFolder folder;
    const std::string png = folder.Write("p.png", picture_fixtures::PngBytes(4, 2));
    // The same file is given once as a file address and once as a bare path, and both have to
    // load.
    auto file = Paste("<img src=\"file://" + png + "\"><img src=\"" + png + "\">");
    EXPECT_EQ(ShapesOfDocument(*file.doc).size(), 2u);
    const std::string fifo = folder.File("f.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // None of these is a regular file. Opening a FIFO that has no writer would block the paste,
    // and /dev/zero would never come to an end, so the kind of file must be checked before
    // reading.
    for (const std::string& source : {fifo, std::string("/dev/zero"), folder.Path().string()}) {
        auto none = Paste("<img src=\"" + source + "\">x");
        EXPECT_TRUE(ShapesOfDocument(*none.doc).empty()) << source;
    }
}

TEST(HtmlWalk, WebPicturesOnlyWhenAllowed) {
    using testing_support::LoopbackHttpsServer;
    testing_support::TrustLoopbackAuthority trust;
    LoopbackHttpsServer server(LoopbackHttpsServer::Reply("image/png", picture_fixtures::PngBytes(4, 2)));
    const std::string page = server.Url("/dir/page.html");
    // The options are shared by every paste, so the defaults are kept here and put back once the
    // two pastes with downloads are done, ahead of the checks.
    const formats::HtmlReaderOptions defaults = formats::GetHtmlReaderOptions();
    // The request count matters as much as the missing shape: with downloads off, the server must
    // not even be contacted.
    auto off = Paste("<img src=\"" + server.Url("/p.png") + "\">", page);
    EXPECT_TRUE(ShapesOfDocument(*off.doc).empty());
    EXPECT_EQ(server.Requests(), 0);

    formats::HtmlReaderOptions on = defaults;
    on.downloadImages = true;
    formats::SetHtmlReaderOptions(on);
    // The relative name resolves against the page's folder, which the request line "/dir/p.png"
    // confirms below.
    auto loaded = Paste("<img src=\"p.png\">", page);
    std::string plain = server.Url("/p.png");
    // Replaces the five letters "https" with "http" and keeps host, port and path, so only the
    // scheme differs from an address that would load.
    plain.replace(0, 5, "http");
    auto insecure = Paste("<img src=\"" + plain + "\">");
    formats::SetHtmlReaderOptions(defaults);
    EXPECT_EQ(ShapesOfDocument(*loaded.doc).size(), 1u);
    EXPECT_NE(server.LastRequest().find("GET /dir/p.png"), std::string::npos);
    EXPECT_TRUE(ShapesOfDocument(*insecure.doc).empty());
    // The single request is the one for the https picture; the plain http address added none.
    EXPECT_EQ(server.Requests(), 1);
}

// A block's own alignment, first-line indent and line height become its paragraph's format.
TEST(HtmlCss, ParagraphDeclarations) {
    // A line height is stored as a value and a kind. As a multiple, kind 1, 240 stands for one
    // line, so 1.5 gives 360 and 200% gives 480. As a fixed height, kind 0, it is in twips, so
    // 18pt gives 360 as well. The two differ only in the kind, so both are checked. Indents are in
    // twips: 36pt is 720.
    const struct {
        const char* style;
        int attr;
        std::int32_t value;
        std::int32_t multiple;  // the line spacing's kind, -1 where it does not apply
    } cases[] = {
        {"text-align:center", ParAttr::Alignment, 1, -1},
        {"text-align:justify", ParAttr::Alignment, 3, -1},
        {"text-indent:36pt", ParAttr::FirstIndent, 720, -1},
        {"text-indent:-0.5in", ParAttr::FirstIndent, -720, -1},
        {"line-height:normal", ParAttr::LineSpacing, 240, 1},
        {"line-height:1.5", ParAttr::LineSpacing, 360, 1},
        {"line-height:200%", ParAttr::LineSpacing, 480, 1},
        {"line-height:18pt", ParAttr::LineSpacing, 360, 0},
    };
    for (const auto& c : cases) {
        auto pasted = Paste(std::string("<p style=\"") + c.style + "\">text</p>");
        const ParFormat& format = pasted.doc->Paragraph(0)->format;
        EXPECT_EQ(GetParFormatAttr(format, c.attr), c.value) << c.style;
        if (c.multiple >= 0)
            EXPECT_EQ(GetParFormatAttr(format, ParAttr::LineSpacingMultiple), c.multiple) << c.style;
    }
}

// The list-style words of a list choose its level's numbering.
TEST(HtmlWalk, ListStyleWordsChooseTheNumbering) {
    // The word decides, not the element: a "ul" becomes numbered with decimal, and an "ol" becomes
    // bulleted with square. The -1 is a filler, since the number style is compared for numbered
    // lists only.
    const struct {
        const char* list;
        std::int32_t numberStyle;
        bool numbered;
    } cases[] = {
        {"<ol style=\"list-style-type:lower-roman\">", ListNumberStyle::LowerRoman, true},
        {"<ol style=\"list-style:upper-latin inside\">", ListNumberStyle::UpperLetter, true},
        {"<ul style=\"list-style-type:decimal\">", ListNumberStyle::Decimal, true},
        {"<ol style=\"list-style-type:square\">", -1, false},
    };
    for (const auto& c : cases) {
        // The second character of the start tag, "o" or "u", picks the matching end tag.
        auto pasted = Paste(std::string(c.list) + "<li>item</li>" + (c.list[1] == 'o' ? "</ol>" : "</ul>"));
        TAutoList* list = ListFromHandle(static_cast<std::uint32_t>(
            GetParFormatAttr(pasted.doc->Paragraph(0)->format, ParAttr::List)));
        ASSERT_NE(list, nullptr) << c.list;
        EXPECT_EQ(list->IsLevelNumbered(0), c.numbered) << c.list;
        if (c.numbered) {
            EXPECT_EQ(list->Level(0).numberStyle, c.numberStyle) << c.list;
            // Level 0 is referred to by character 0, whatever the number style. It is built by
            // count because a string literal holding it would end at that character.
            EXPECT_EQ(list->Level(0).numberText, std::u16string(1, char16_t(0)) + u".") << c.list;
        } else {
            // The square has its own symbol, different from the 0xF0B7 of an ordinary bulleted
            // list.
            EXPECT_EQ(list->Level(0).numberText, std::u16string(1, char16_t(0xF0A7))) << c.list;
        }
    }
}

}  // namespace
