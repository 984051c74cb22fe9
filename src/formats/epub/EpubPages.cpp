// The EPUB writer's page files: the XHTML frame, paragraphs with the classes of the book's style
// sheet, HTML lists, borders and shading, horizontal lines, runs, links, notes, bookmarks,
// pictures stored once and tables; and the CSS texts in relative sizes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <fstream>
#include <stdexcept>

#include "formats/epub/EpubWriteContext.h"
#include "formats/html/HtmlWriter.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/CodePages.h"
#include "framework/FileUtils.h"
#include "framework/graphics/Jpeg.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/Borders.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/ObjectHandles.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Tables.h"

namespace formats::epub {

using model::CharFormat;
using model::kMixed;
using model::ParFormat;
namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;
namespace TagType = model::TagType;
namespace CharCode = model::CharCode;

// Declarations come out just for the attributes that are not mixed, so a caller can suppress one
// by setting it to mixed first, as the horizontal line branch of WriteParagraph does. The base is
// a font size in half-points, and twips are converted into em of that size.
std::string EpubParFormatToCss(const ParFormat& format, std::int32_t base) {
    std::string css;
    const auto set = [&](int a) { return !model::IsParFormatAttrMixed(format, a); };
    const auto get = [&](int a) { return model::GetParFormatAttr(format, a); };
    if (set(ParAttr::FirstIndent))
        css += "text-indent:" + TwipsToEm(get(ParAttr::FirstIndent), base) + ";";
    if (set(ParAttr::LeftIndent))
        css += "margin-left:" + TwipsToEm(get(ParAttr::LeftIndent), base) + ";";
    if (set(ParAttr::LineSpacing)) {
        // With a multiple of 1 the spacing counts 240ths of a line: 360 gives 360 * 100 / 240 =
        // 150%. Otherwise a negative value is a line height in twips with its sign turned, and any
        // other value falls back to a line height of 1.
        const std::int32_t spacing = get(ParAttr::LineSpacing);
        const std::int32_t multiple = set(ParAttr::LineSpacingMultiple) ? get(ParAttr::LineSpacingMultiple) : 0;
        if (multiple == 1)
            css += "line-height:" + std::to_string(spacing * 100 / 240) + "%;";
        else if (spacing < 0)
            css += "line-height:" + TwipsToEm(-spacing, base) + ";";
        else
            css += "line-height:1;";
    }
    if (set(ParAttr::RightIndent))
        css += "margin-right:" + TwipsToEm(get(ParAttr::RightIndent), base) + ";";
    if (set(ParAttr::Alignment)) {
        // The attribute's value is the index into this array, so the order of the names matters. A
        // value outside 0 to 3 writes no alignment.
        static const char* const kAlign[] = {"left", "center", "right", "justify"};
        const std::int32_t alignment = get(ParAttr::Alignment);
        if (alignment >= 0 && alignment <= 3)
            css += std::string("text-align:") + kAlign[alignment] + ";";
    }
    if (set(ParAttr::KeepWithNext))
        css += get(ParAttr::KeepWithNext) ? "page-break-after:avoid;" : "page-break-after:auto;";
    if (set(ParAttr::KeepTogether))
        css += get(ParAttr::KeepTogether) ? "page-break-inside:avoid;" : "page-break-inside:auto;";
    if (set(ParAttr::WidowControl)) {
        // CSS counts the lines that must stay together, so a switched-off control (0) gives 1
        // line, which restricts nothing, and a switched-on one (1) gives 2.
        const std::string n = std::to_string(get(ParAttr::WidowControl) + 1);
        css += "widows:" + n + ";orphans:" + n + ";";
    }
    if (set(ParAttr::SpaceBefore))
        css += "margin-top:" + TwipsToEm(get(ParAttr::SpaceBefore), base) + ";";
    if (set(ParAttr::SpaceAfter))
        css += "margin-bottom:" + TwipsToEm(get(ParAttr::SpaceAfter), base) + ";";
    return css;
}

namespace {

// Builds the font-family declaration from an index into the document's fonts. Without a font
// manager, or with an index out of range, the name stays Times New Roman and no generic family
// follows. The generic family comes from the installed font's family bits, so a font that is not
// installed has none either.
std::string FontFamilyCss(std::int32_t index) {
    std::u16string name = u"Times New Roman";
    BYTE family = 0;
    bool symbol = false;
    if (model::FontManager && index >= 0 && static_cast<std::size_t>(index) < model::FontManager->DocFonts().size()) {
        name = model::FontManager->GetFontName(index);
        // Character set 2 is the Windows symbol set. Such a font gets no generic family, since
        // another font would show different signs for the same codes.
        symbol = model::FontCharsetOf(index) == 2;
        const std::int32_t installed = model::FontManager->FindInstalledFamily(name);
        if (installed >= 0 && static_cast<std::size_t>(installed) < model::FontManager->Families().size())
            family = model::FontManager->Families()[static_cast<std::size_t>(installed)].pitchAndFamily;
        else
            family = 0;
    }
    // A quote would end the quoted name, a semicolon the declaration and a brace the rule, so
    // these characters are dropped from the name before it goes into the CSS.
    std::erase_if(name, [](char16_t ch) { return ch == u'<' || ch == u'>' || ch == u'{' || ch == u'}' || ch == u';' || ch == u'"'; });
    std::string css = "font-family:";
    css += name.find(u' ') != std::u16string::npos ? "\"" + WideToUtf8(name) + "\"" : WideToUtf8(name);
    if (!symbol) {
        // The high four bits of the Windows pitch-and-family byte hold the family and the low bits
        // the pitch, hence the mask. A family that is not listed adds no fallback.
        switch (family & 0xF0) {
        case 0x10: css += ",serif"; break;
        case 0x20: css += ",sans-serif"; break;
        case 0x30: css += ",monospace"; break;
        case 0x40: css += ",cursive"; break;
        case 0x50: css += ",fantasy"; break;
        default: break;
        }
    }
    return css + ";";
}

}  // namespace

// Turns a run record into declarations, skipping the slots that are mixed. With relative set the
// font size is a percentage of 22 half-points, otherwise an em measure of the base. The same size,
// after the reduction for raised and lowered text, also serves as the em for letter spacing and
// vertical position.
std::string EpubCharFormatToCss(const RunRecord& record, bool relative, std::int32_t base) {
    const CharFormat& f = record.f;
    const auto has = [&](int slot) { return f[slot] != kMixed; };
    std::int32_t size = has(CharSlot::Size) ? f[CharSlot::Size] : base;
    // Raised and lowered text is shown at 65% of its size: 24 half-points become 24 * 65 / 100 =
    // 15, which the relative form then writes as 15 * 100 / 22 = 68%.
    if (has(CharSlot::VertAlign) && f[CharSlot::VertAlign] != 0)
        size = size * 65 / 100;
    std::string css;
    if (has(CharSlot::Font))
        css += FontFamilyCss(f[CharSlot::Font]);
    if (has(CharSlot::Size)) {
        // Sizes are half-points and a half-point is 10 twips, so the em form multiplies by 10
        // before converting. The percentage is cut to a whole number: 28 half-points give 127%.
        if (relative)
            css += "font-size:" + std::to_string(size * 100 / 22) + "%;";
        else
            css += "font-size:" + TwipsToEm(size * 10, base) + ";";
    }
    if (record.lineSpacing != kMixed)
        css += "line-height:" + std::to_string(record.lineSpacing * 100 / 240) + "%;";
    if (has(CharSlot::Bold))
        css += f[CharSlot::Bold] ? "font-weight:bold;" : "font-weight:normal;";
    if (has(CharSlot::Italic))
        css += f[CharSlot::Italic] ? "font-style:italic;" : "font-style:normal;";
    if (has(CharSlot::TextColor)) {
        // The automatic text colour is written as black, while the automatic background below
        // becomes transparent, so that whatever lies behind the run shows through.
        const COLORREF color = f[CharSlot::TextColor] == static_cast<std::int32_t>(model::kAutoColor)
                                   ? 0
                                   : static_cast<COLORREF>(f[CharSlot::TextColor]);
        css += "color:" + HtmlColorName(color) + ";";
    }
    if (has(CharSlot::BackColor))
        css += "background:" +
               (f[CharSlot::BackColor] == static_cast<std::int32_t>(model::kAutoColor)
                    ? std::string("transparent")
                    : HtmlColorName(static_cast<COLORREF>(f[CharSlot::BackColor]))) +
               ";";
    if (has(CharSlot::VertAlign))
        css += f[CharSlot::VertAlign] == 0 ? "vertical-align:baseline;"
               : f[CharSlot::VertAlign] == 1 ? "vertical-align:super;"
                                             : "vertical-align:sub;";
    // An em in letter-spacing refers to the element's own font size, not its parent's, so the
    // run's size is the divisor here and not the base.
    if (has(CharSlot::Spacing))
        css += "letter-spacing:" + TwipsToEm(f[CharSlot::Spacing], size) + ";";
    if (has(CharSlot::VertPos))
        css += f[CharSlot::VertPos] == 0 ? std::string("vertical-align:baseline;")
                                          : "vertical-align:" + TwipsToEm(f[CharSlot::VertPos] * 20, size) + ";";
    // Underline and strike share one CSS property, and a second text-decoration would replace the
    // first. Both are therefore read before a single declaration is written; when either slot is
    // set and neither line is on, it says none, which cancels an inherited line.
    if (has(CharSlot::Underline) || has(CharSlot::Strike)) {
        const bool underline = has(CharSlot::Underline) && f[CharSlot::Underline] != 0;
        const bool strike = has(CharSlot::Strike) && f[CharSlot::Strike] != 0;
        css += !underline && !strike ? "text-decoration:none;"
               : strike && underline ? "text-decoration:underline line-through;"
               : strike              ? "text-decoration:line-through;"
                                     : "text-decoration:underline;";
    }
    return css;
}

// The name is the CSS property to set, so the same code serves the whole "border" and a single
// side such as "border-top". The spacing of the border is not part of the result; callers write it
// as padding through EpubInnerSpaceToCss.
std::string EpubBorderSideToCss(const model::Border& border, std::string_view name) {
    std::string css(name);
    if (border.style == model::kBorderNone)
        return css + ":none;";
    std::string style = "solid";
    // Several document styles fall together on one CSS style, because CSS knows far fewer of them.
    // A style that is not listed stays solid.
    switch (border.style) {
    case 3: case 10: case 21: style = "double"; break;
    case 6: case 9: style = "dotted"; break;
    case 7: case 8: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 22: case 23:
        style = "dashed";
        break;
    case 24: style = "ridge"; break;
    case 25: style = "groove"; break;
    case 26: style = "outset"; break;
    case 27: style = "inset"; break;
    default: break;
    }
    css += ":" + style;
    // An automatic colour is left out, and CSS then draws the border in the element's text colour.
    if (border.color != model::kAutoColor)
        css += " " + HtmlColorName(border.color);
    return css + ";";
}

namespace {

// Compares the whole structure byte by byte, so borders that differ just in their spacing count as
// different. For EpubBorderBoxToCss a mismatch costs no more than four declarations in place of
// one.
bool SameBorder(const model::Border& a, const model::Border& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string EpubBorderBoxToCss(const model::Border& left, const model::Border& right, const model::Border& top,
                               const model::Border& bottom) {
    if (SameBorder(left, right) && SameBorder(left, top) && SameBorder(left, bottom))
        return EpubBorderSideToCss(left, "border");
    return EpubBorderSideToCss(left, "border-left") + EpubBorderSideToCss(right, "border-right") +
           EpubBorderSideToCss(top, "border-top") + EpubBorderSideToCss(bottom, "border-bottom");
}

}  // namespace

// The parameters come as left, right, top, bottom, but CSS reads four padding values as top,
// right, bottom, left, so the order changes here. The em base is a fixed 22 half-points, whatever
// the level of the text inside.
std::string EpubInnerSpaceToCss(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom) {
    if (left == right && right == top && top == bottom)
        return "padding:" + TwipsToEm(top, 22) + ";";
    return "padding:" + TwipsToEm(top, 22) + " " + TwipsToEm(right, 22) + " " + TwipsToEm(bottom, 22) + " " +
           TwipsToEm(left, 22) + ";";
}

// Returns the file name of a picture of one symbol character, drawing it at the first request and
// reusing it later. A new picture is written to the images folder, listed in the manifest and
// remembered in the book, so it is shared by all pages.
std::string EpubSymbolPicture(Book& b, const CharFormat& format, char16_t code) {
    // The key starts with all slots mixed and takes over just the five listed here. Runs that
    // differ in anything else, such as underline, compare equal and share one picture. A further
    // slot that should change the drawing has to be added to this list.
    CharFormat key = model::AllMixedCharFormat();
    for (const int slot : {CharSlot::Font, CharSlot::Size, CharSlot::Bold, CharSlot::Italic, CharSlot::TextColor})
        key[slot] = format[slot];
    for (const Book::SymbolGlyph& glyph : b.symbols)
        if (glyph.code == code && std::memcmp(&glyph.key, &key, sizeof key) == 0)
            return glyph.name;
    // The counter is shared with StoreImage, which keeps the names and manifest ids of symbol
    // pictures and document pictures apart.
    const std::string id = "img" + std::to_string(++b.imageCounter);
    const std::string name = id + ".png";
    WriteFileBytes(b.ops + u"images/" + Utf8ToWide(name), RenderSymbolPng(key, code));
    b.manifest.push_back("<item id=\"" + id + "\" href=\"images/" + name + "\" media-type=\"image/png\"/>");
    b.symbols.push_back({key, code, name});
    return name;
}

std::string WriteEpubBulletPicture(const std::string& name) {
    return "<img src=\"images/" + name + "\" alt=\"" + name + "\"/>";
}

namespace {

// Capitals and lower-case letters of every script, by the user's locale.
std::u16string UpperText(const std::u16string& text) { return UpperCaseW(text); }

// Sharp s is named on its own, so it counts as lower case whatever the system call says about it.
bool IsLower(char16_t ch) { return ch == u'\u00DF' || IsLowerCharW(ch); }

// Writes one page file. Text travels in stages: Walk gathers characters of one format in pending_,
// Flush turns them into spans in line_, WriteParagraph closes the element and passes it to Line,
// and Write saves out_ at the end. Whatever appends markup to line_ must call Flush first, usually
// through Markup, or the markup lands before text that precedes it in the document.
class PageWriter {
public:
    // The writer keeps references to the book and to one entry of its page list, so that list must
    // not grow or shrink while the writer is in use.
    PageWriter(Book& b, std::size_t page) : b_(b), page_(b.pages[page]), index_(page) {}

    // Builds the whole page in memory, saves it in one go and returns its size in bytes.
    std::int64_t Write() {
        const int first = page_.first;
        const int last = LastParagraph();
        // The page counts as the cover page when the zoomed cover picture is in its first
        // paragraph, or in the second one after a mere page break, and not in a table. It then
        // links the cover's style sheet, and runs get no classes.
        cover_ = b_.cover && b_.coverZoomed && !b_.doc.IsInTable(b_.coverParagraph) &&
                 (first == b_.coverParagraph ||
                  (first + 1 == b_.coverParagraph && IsPageBreakParagraph(b_.doc, first)));
        if (cover_ && page_.picture)
            b_.coverPage = page_.file;
        out_ = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
        out_ += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\r\n";
        out_ += "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"" + b_.language + "\">\r\n";
        out_ += "<head>\r\n<meta http-equiv=\"Content-Type\" content=\"application/xhtml+xml; charset=utf-8\"/>\r\n";
        out_ += "<meta name=\"Generator\" content=\"Quillora Word Processor 4.2.2.2\"/>\r\n";
        out_ += std::string("<link rel=\"stylesheet\" type=\"text/css\" href=\"") + (cover_ ? "cover.css" : "style.css") +
                "\"/>\r\n";
        out_ += "<title>" + EpubEscapeAttr(page_.title) + "</title>\r\n</head>\r\n<body>\r\n";
        // The range is cut into stretches of plain paragraphs and tables. WriteTable returns the
        // last paragraph it has used up, so the loop goes on one after it; each pass moves forward
        // by at least one paragraph.
        for (int p = first; p <= last;) {
            if (b_.doc.IsInTable(p)) {
                p = WriteTable(p, last) + 1;
                continue;
            }
            int q = p;
            while (q < last && !b_.doc.IsInTable(q + 1))
                ++q;
            WriteParagraphs(p, q);
            p = q + 1;
        }
        // Anchors queued by skipped paragraphs at the end of the page have no later paragraph to
        // go into and get one of their own, since links may point to them. A page that wrote
        // nothing at all gets an empty paragraph, because an XHTML body needs some block in it.
        if (!queued_.empty())
            Line("<p>" + TakeQueued() + "</p>");
        else if (written_ == 0)
            Line("<p></p>");
        out_ += "</body>\r\n</html>\r\n";
        const std::u16string path = b_.ops + Utf8ToWide(page_.file);
        WriteFileBytes(path, out_);
        return static_cast<std::int64_t>(out_.size());
    }

private:
    // The page ends before the first paragraph of the next page that stands on its own; merged
    // pages are passed over, as their paragraphs belong to this file. If no such page follows, the
    // end is that of the notes when this page holds them or the last page does, and that of the
    // main text otherwise.
    int LastParagraph() const {
        for (std::size_t i = index_ + 1; i < b_.pages.size(); ++i)
            if (!b_.pages[i].merged)
                return b_.pages[i].first - 1;
        return page_.notes || b_.pages.back().notes ? b_.notesLast : b_.lastMain;
    }

    void Line(const std::string& text) { out_ += text + "\r\n"; }

    // Empties the queue as it writes, so that no id appears twice in the page.
    std::string TakeQueued() {
        std::string text;
        for (const std::string& name : queued_)
            text += "<a id=\"" + name + "\"></a>";
        queued_.clear();
        return text;
    }

    // The letter in front is needed because an XML id may not begin with a digit. A handle without
    // an entry in the book's table gives "a0".
    std::string Id(std::uint32_t handle) {
        const auto found = b_.ids.find(handle);
        return "a" + std::to_string(found == b_.ids.end() ? 0 : found->second);
    }

    // A target in the page being written is addressed by its id alone, as in "#a5"; one in another
    // page has that page's file name in front.
    std::string Href(std::uint32_t handle) {
        const auto at = b_.objectParagraph.find(handle);
        const std::string file = at == b_.objectParagraph.end() ? std::string() : b_.PageFileOf(at->second);
        return (file == page_.file ? std::string() : file) + "#" + Id(handle);
    }

    bool IsTocOnly(int p) const { return p < static_cast<int>(b_.tocOnly.size()) && b_.tocOnly[static_cast<std::size_t>(p)]; }

    // Closes from the innermost list outwards. A nested list sits in a wrapper item of its parent,
    // so each level but the outermost is followed by a closing item tag: from depth 1 the lines
    // are list, item, list. Afterwards depth -1 says that no list is open.
    void CloseLists() {
        if (listDepth_ < 0)
            return;
        for (int d = listDepth_; d >= 0; --d) {
            Line(listTags_[static_cast<std::size_t>(d)]);
            if (d > 0)
                Line("</li>");
        }
        listTags_.clear();
        listDepth_ = -1;
        listHandle_ = 0;
    }

    // Writes paragraphs that share one container: a stretch outside tables or the content of one
    // cell. Lists and the border frame are closed at the end, so neither can reach across the edge
    // of a cell or a table.
    void WriteParagraphs(int first, int last) {
        for (int p = first; p <= last; ++p)
            WriteParagraph(p);
        CloseLists();
        if (borderOpen_) {
            Line("</div>");
            borderOpen_ = false;
        }
    }

    // Tells whether two neighbouring paragraphs share one frame: same story, both or neither in a
    // table, and the same border set. A paragraph before the page's first never matches, so a
    // frame that began on the previous page is opened anew in this file.
    bool SameBorderGroup(int a, int c) const {
        model::TDoc& doc = b_.doc;
        if (a < page_.first || c < 0 || a >= doc.ParagraphCount() || c >= doc.ParagraphCount())
            return false;
        if (doc.GetStoryOfParagraph(a) != doc.GetStoryOfParagraph(c) || doc.IsInTable(a) != doc.IsInTable(c))
            return false;
        return model::GetParFormatAttr(doc.Paragraph(a)->format, ParAttr::Borders) ==
               model::GetParFormatAttr(doc.Paragraph(c)->format, ParAttr::Borders);
    }

    // The start of a bookmark that is not hidden.
    static bool IsListedBookmark(int type, std::uint32_t value) {
        // The value of a tag is looked up as an object handle just for a start tag; in other tags
        // it means something else, such as a format value.
        const model::TField* field = type == TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
        return field && field->kind == model::FieldKind::Bookmark && !(field->flags & model::FieldFlag::HiddenBookmark);
    }

    // Used for paragraphs that are not written but may still be link targets. Their ids wait in
    // queued_ for the next paragraph written, for the paragraph put before a table, or for the end
    // of the page.
    void QueueAnchors(int p) {
        if (b_.navAnchors.count(p))
            queued_.push_back("ncx" + std::to_string(p));
        model::ForEachParagraphTag(*b_.doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const model::TField* field = type == TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
            if (IsListedBookmark(type, value) || (field && field->kind == model::FieldKind::NoteReference))
                queued_.push_back(Id(value));
            return true;
        });
    }

    // Writes one paragraph as a list item, a horizontal line or a block of its level. The wrappers
    // nest in a fixed order, the border frame outside and the shading inside it, and are closed in
    // reverse. The line branch returns early and closes its wrappers itself, so a change to the
    // closing code has to be made in both places.
    void WriteParagraph(int p) {
        model::TDoc& doc = b_.doc;
        model::TPar& par = *doc.Paragraph(p);
        if (IsPageBreakParagraph(doc, p) || IsTocOnly(p)) {
            QueueAnchors(p);
            return;
        }
        ++written_;
        paragraph_ = p;
        // The level must be set before anything is written: LevelBase, LevelPrefix and RunClass
        // all read it, and with it the em measures and class names of this paragraph.
        level_ = LevelOf(b_, p);
        const std::int32_t borders = model::GetParFormatAttr(par.format, ParAttr::Borders);
        const bool bordered = borders > 0 && borders != kMixed;
        const ListItem item = ListItemOf(b_, p);
        // An open list ends at a paragraph that is no item, belongs to another list or style, or
        // restarts the numbering. The restart needs a new list element, because an open one goes
        // on counting.
        if (listDepth_ >= 0 &&
            (!item.isItem || item.list != listHandle_ || item.style != listStyle_ || b_.listRestarts.count(p)))
            CloseLists();
        if (bordered) {
            const model::BorderSet set = model::GetBorderSet(borders);
            // The first paragraph of a group opens the frame for all of them. A later one adds
            // just the line between paragraphs, drawn as the top border of an empty block whose
            // bottom padding is the border's spacing.
            if (!SameBorderGroup(p - 1, p)) {
                Line("<div style=\"" + EpubBorderBoxToCss(set.left, set.right, set.top, set.bottom) +
                     EpubInnerSpaceToCss(set.left.spacing, set.right.spacing, set.top.spacing, set.bottom.spacing) +
                     "\">");
                borderOpen_ = true;
            } else if (set.between.style != model::kBorderNone) {
                Line("<div style=\"" + EpubBorderSideToCss(set.between, "border-top") + "padding-bottom:" +
                     TwipsToEm(set.between.spacing, 22) + "\"></div>");
            }
        }
        const std::int32_t shading = model::GetParFormatAttr(par.format, ParAttr::Shading);
        // Negative values stand for no colour and are left out together with mixed ones; zero is a
        // valid colour, black.
        const bool shaded = shading >= 0 && shading != kMixed;
        if (shaded)
            Line("<div style=\"background:" + HtmlColorName(static_cast<COLORREF>(shading)) + "\">");
        // A paragraph that begins with a horizontal line shape becomes a single line element,
        // unless it is a list item, which is tested first below.
        const std::uint32_t firstShape = ShapeAt(doc, p, 0);
        model::TShape* lineShape = firstShape ? ShapeOf(firstShape) : nullptr;
        const bool lineParagraph = lineShape && lineShape->IsHorizontalRule();
        const std::string name = LevelName(static_cast<std::size_t>(level_));
        const std::string element = LevelTag(static_cast<std::size_t>(level_));
        std::string closer;
        line_.clear();
        if (item.isItem) {
            if (listDepth_ < 0) {
                listHandle_ = item.list;
                listStyle_ = item.style;
            }
            // Opens all missing levels down to the item's. From no list to level 2 this writes a
            // list, a wrapper item, a list, a wrapper item and a list, because a list may not
            // stand directly inside another. One closing tag is kept per level, so listTags_ holds
            // listDepth_ + 1 entries.
            for (int d = listDepth_ + 1; d <= item.level; ++d) {
                if (d > 0)
                    Line("<li class=\"linone\">");
                Line(item.bulleted ? "<ul>" : "<ol>");
                listTags_.push_back(item.bulleted ? "</ul>" : "</ol>");
            }
            // Going back up closes each deeper list together with the wrapper item around it: from
            // level 2 to level 0 that is two lists and two items, and the outermost list stays
            // open for this item.
            while (listDepth_ > item.level) {
                Line(listTags_.back());
                listTags_.pop_back();
                Line("</li>");
                --listDepth_;
            }
            listDepth_ = std::max(listDepth_, item.level);
            line_ = "<li class=\"li" + std::to_string(std::max(0, b_.listItems.Find(item.record))) + "\">";
            closer = "</li>";
        } else if (lineParagraph) {
            // The line element can hold no content and the paragraph's text is not walked, so the
            // ids of its bookmarks and note references are written as empty blocks before it.
            std::string anchors;
            model::ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t value) {
                model::TField* field = type == TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
                if (IsListedBookmark(type, value) || (field && field->kind == model::FieldKind::NoteReference))
                    anchors += "<div id=\"" + Id(value) + "\"></div>";
                return true;
            });
            if (!queued_.empty())
                Line("<p>" + TakeQueued() + "</p>");
            if (!anchors.empty())
                Line(anchors);
            const model::TShapeProps& props = lineShape->Props();
            // Everything except the space above and below is set to mixed, so that
            // EpubParFormatToCss writes nothing but these two margins. Lines that end up with the
            // same text share one class.
            ParFormat spacing = StatisticsParFormat(b_, p);
            for (int a = 0; a < ParAttr::Count; ++a)
                if (a != ParAttr::SpaceBefore && a != ParAttr::SpaceAfter)
                    model::SetParFormatAttr(spacing, a, kMixed);
            const std::string css = LineCss(props) + ";" + EpubParFormatToCss(spacing, LevelBase());
            const int cls = b_.RegisterClass(b_.lineClasses, css);
            Line("<hr class=\"hr" + std::to_string(cls) + "\"/>");
            if (shaded)
                Line("</div>");
            if (bordered && !SameBorderGroup(p, p + 1) && borderOpen_) {
                Line("</div>");
                borderOpen_ = false;
            }
            return;
        } else {
            const int index = std::max(0, b_.levels[static_cast<std::size_t>(level_)].pars.Find(StatisticsParFormat(b_, p)));
            // A level whose tag differs from its name carries the name as an extra class. With tag
            // "p", level name "x" and format index 3 the class is "x x3"; were the tag "x" itself,
            // it would be just "x3". A format that is not found uses index 0.
            const std::string own = element == name ? std::string() : name + " ";
            line_ = cover_ ? "<" + element + " class=\"" + own + "p0\">"
                           : "<" + element + " class=\"" + own + name + std::to_string(index) + "\">";
            closer = "</" + element + ">";
        }
        line_ += TakeQueued();
        if (b_.navAnchors.count(p))
            line_ += "<a id=\"ncx" + std::to_string(p) + "\"></a>";
        // The initial is a floating span that the text runs around, kept off by the distance
        // stored with it. The span stays open here; Object closes it at the end tag of the
        // initial, testing the same paragraph flag.
        const bool dropCap = (par.flags & model::ParFlag::DropCap) != 0;
        if (dropCap) {
            const model::TField* object = model::GetDropCapObject(par);
            const std::int32_t distance = object && object->dropCap ? object->dropCap->distance : 0;
            line_ += "<span style=\"float:left;margin-right:" + TwipsToEm(distance, LevelBase()) + "\">";
        }
        // List items get their number from the HTML list. Any other numbered paragraph has its
        // number written out as text in front of its own.
        const bool numbered = !item.isItem && par.HasNumberText() && par.ListNumberParagraph() &&
                              par.ListNumberParagraph()->Length() > 0;
        // A lone column break shows nothing: the paragraph is written as an empty one.
        const bool empty = par.Length() <= 1 || (par.Length() == 2 && CodeAt(doc, p, 0) == CharCode::ColumnBreak);
        const bool content = !empty || numbered || (par.AnchoredShapes() && par.AnchoredShapes()->Count() > 0);
        if (content) {
            if (numbered) {
                // The number and the paragraph each start from the default format, so the
                // formatting of the number does not run on into the text. While inListNumber_ is
                // set, Walk takes a shape for a picture bullet.
                cur_ = b_.doc.defaultCharFormat;
                inListNumber_ = true;
                Walk(*par.ListNumberParagraph());
                Flush();
                inListNumber_ = false;
            }
            // Anchored pictures come before the text, since a float moves aside just the content
            // that follows it.
            if (par.AnchoredShapes())
                for (int i = 0; i < par.AnchoredShapes()->Count(); ++i)
                    WritePicture(static_cast<std::uint32_t>(par.AnchoredShapes()->GetInt(i)), true);
            cur_ = b_.doc.defaultCharFormat;
            Walk(par);
            Flush();
            // A link element may not reach across paragraphs, so one still open is closed with
            // this one. Clearing link_ also keeps the field's end tag from writing a second
            // closing tag later.
            if (link_) {
                line_ += braceOpen_ ? "}</a>" : "</a>";
                link_ = nullptr;
                braceOpen_ = false;
            }
        }
        if (empty && !numbered) {
            // The text was not walked: its bookmarks' anchors, for the links to them.
            if (!content)
                model::ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t value) {
                    if (IsListedBookmark(type, value))
                        line_ += "<a id=\"" + Id(value) + "\"></a>";
                    return true;
                });
            const RunRecord end = NormalizeRun(b_, cur_, p);
            const int cls = RunClass(end);
            // A paragraph element without content collapses to no height; the no-break space keeps
            // the empty line visible.
            line_ += cls < 0 ? "&#160;" : "<span class=\"t" + LevelPrefix() + std::to_string(cls) + "\">&#160;</span>";
        }
        Line(line_ + closer);
        line_.clear();
        if (shaded)
            Line("</div>");
        if (bordered && !SameBorderGroup(p, p + 1) && borderOpen_) {
            Line("</div>");
            borderOpen_ = false;
        }
    }

    // The line's class text: its width (whole, a percentage or a measure), height, fill colour
    // and alignment.
    std::string LineCss(const model::TShapeProps& props) const {
        // The percentage is stored in tenths and applies from 10 to 1000, that is 1% to 100%. A
        // value of 755 gives 75% and margins of (100 - 75) / 2 = 12% on both sides, which centres
        // the line. Without a valid percentage a measure in twips is used, and without that the
        // full width.
        std::string width = "100%;";
        const std::int32_t pct = props.GetProp(model::spPctHR);
        const std::int32_t measure = props.GetProp(model::spWidthHR);
        if (pct != model::kNoShapeProp && pct >= 10 && pct <= 1000) {
            const int percent = pct / 10, margin = std::max(100 - percent, 0) / 2;
            width = std::to_string(percent) + "%;margin-left:" + std::to_string(margin) + "%;margin-right:" +
                    std::to_string(margin) + "%;";
        } else if (measure != model::kNoShapeProp && measure >= 1) {
            width = TwipsToEm(measure, LevelBase()) + ";";
        }
        return "width:" + width +
               HtmlRuleStyle(props, [this](std::int32_t twips) { return TwipsToEm(twips, LevelBase()); });
    }

    // The font size, in half-points, that one em stands for in text of this level. An unset or
    // mixed size counts as 22.
    std::int32_t LevelBase() const {
        const std::int32_t size = b_.levels[static_cast<std::size_t>(level_)].base().f[CharSlot::Size];
        return size > 0 && size != kMixed ? size : 22;
    }
    // Keeps the run classes of the levels apart: at level 0 they are a "t" and the index, at other
    // levels the level's name stands between the two.
    std::string LevelPrefix() const { return level_ == 0 ? std::string() : LevelName(static_cast<std::size_t>(level_)); }

    // The class index of a run, -1 when it needs none.
    int RunClass(const RunRecord& record) {
        Level& level = b_.levels[static_cast<std::size_t>(level_)];
        // The record is looked up, not added, so a run that is not among the level's records is
        // written without a class. Index 0 needs none either, nor do records the level marks as
        // such, nor any run of the cover page.
        const int index = level.runs.Find(record);
        if (index <= 0 || cover_)
            return -1;
        if (static_cast<std::size_t>(index) < level.noClass.size() && level.noClass[static_cast<std::size_t>(index)])
            return -1;
        return index;
    }

    void EmitRun(const CharFormat& format, const std::u16string& text) {
        if (text.empty())
            return;
        CharFormat f = format;
        // The mark shown by a linked note cross-reference is put on the baseline before its class
        // is looked up.
        if (link_ && link_->kind == model::FieldKind::Field && link_->fieldCode == model::FieldCode::NoteRef)
            f[CharSlot::VertAlign] = 0;
        const int cls = RunClass(NormalizeRun(b_, f, paragraph_));
        // Capitals are made in the text itself, because EpubCharFormatToCss writes no declaration
        // for them.
        std::u16string shown = f[CharSlot::AllCaps] == 1 ? UpperText(text) : text;
        const std::string escaped = HtmlEscapeText(shown);
        if (cls < 0)
            line_ += escaped;
        else
            line_ += "<span class=\"t" + LevelPrefix() + std::to_string(cls) + "\">" + escaped + "</span>";
    }

    // Writes the gathered text in the format cur_. It has to run before cur_ changes, or the text
    // would appear in the format of what follows it.
    void Flush() {
        if (pending_.empty())
            return;
        if (cur_[CharSlot::SmallCaps] == 1) {
            // Small capitals are imitated: the text is split into stretches of lower-case and
            // other characters, and the lower-case ones are written as capitals at 80% of the
            // size. At 22 half-points, "Ab1" becomes "A" at 22, "B" at 17 and "1" at 22.
            CharFormat small = cur_;
            small[CharSlot::Size] = cur_[CharSlot::Size] * 8 / 10;
            std::size_t from = 0;
            while (from < pending_.size()) {
                const bool lower = IsLower(pending_[from]);
                std::size_t to = from;
                while (to < pending_.size() && IsLower(pending_[to]) == lower)
                    ++to;
                const std::u16string part = pending_.substr(from, to - from);
                if (lower)
                    EmitRun(small, UpperText(part));
                else
                    EmitRun(cur_, part);
                from = to;
            }
        } else {
            EmitRun(cur_, pending_);
        }
        pending_.clear();
    }

    // Appends markup after the text gathered so far. An empty string does nothing more than the
    // flush.
    void Markup(const std::string& text) {
        Flush();
        line_ += text;
    }

    // The number as the reader sees it. Unless notes are numbered through the whole book, the text
    // stored with the reference is used. Otherwise the number comes from the book's table, or from
    // the reference if the table has none, and is formatted in the style of the first section for
    // footnotes or endnotes.
    std::string NoteNumber(const model::TField& reference) {
        const auto found = b_.noteNumbers.find(reference.Handle());
        if (!b_.settings.continuousNotes && !reference.numberText.empty())
            return HtmlEscapeText(reference.numberText);
        const int number = found != b_.noteNumbers.end() ? found->second : reference.number;
        int style = 0;
        if (b_.doc.SectionCount() > 0) {
            const model::TSection& section = *b_.doc.Section(0);
            style = reference.endnote ? section.endnotes.numberFormat : section.footnotes.numberFormat;
        }
        return HtmlEscapeText(model::FormatNoteNumber(number, style));
    }

    // Goes through a paragraph's byte stream. A non-zero byte begins a stretch of text, a zero
    // byte a tag with its type and value. Attribute tags change cur_, object tags open and close
    // fields and bookmarks, and the others stand for single characters or pictures. While
    // skipResult_ is set, characters are dropped, but attributes and objects are still followed so
    // that the state stays right.
    void Walk(const model::TPar& source) {
        const std::uint8_t* data = source.Stream().Data();
        const int size = source.Stream().Size();
        bool afterBreak = true;
        bool atStart = true;  // no character written yet
        for (int pos = 0; pos < size;) {
            const int length = model::StreamItemLength(data, pos, size);
            if (data[pos] != 0) {
                if (!skipResult_ && IsSymbolFont()) {
                    // Each character of a symbol font is a picture of it.
                    for (int i = 0; i < length; ++i)
                        SymbolCharacter(static_cast<char16_t>(0xF000 + data[pos + i]));
                } else if (!skipResult_) {
                    std::string_view raw(reinterpret_cast<const char*>(data + pos), static_cast<std::size_t>(length));
                    std::u16string text = AnsiToWideCP(raw, model::ParagraphCodePage(cur_[CharSlot::Font]));
                    // HTML drops ordinary spaces at the start of a line, so those that open the
                    // paragraph or follow a break become no-break spaces, up to the first other
                    // character.
                    if (afterBreak)
                        for (char16_t& ch : text) {
                            if (ch != u' ')
                                break;
                            ch = u'\u00A0';
                        }
                    pending_ += text;
                }
                afterBreak = false;
                atStart = false;
                pos += length;
                continue;
            }
            if (length != model::kTagSize) {
                pos += length;
                continue;
            }
            const int type = data[pos + 1];
            const std::uint32_t value = model::TagValueAt(data, pos);
            pos += length;
            // The types up to this limit are themselves the slots of the character format. A tag
            // that repeats the current value is ignored and does not split the run.
            if (type <= TagType::LastAttribute) {
                if (cur_[type] != static_cast<std::int32_t>(value)) {
                    // Text is taken in as it comes, in its font's code page: another script's
                    // entry of the same font goes on in the same run.
                    if (type != CharSlot::Font || !SameFamily(cur_[type], static_cast<std::int32_t>(value)))
                        Flush();
                    cur_[type] = static_cast<std::int32_t>(value);
                }
                continue;
            }
            if (type == TagType::ObjectStart || type == TagType::ObjectEnd) {
                Object(type == TagType::ObjectStart, value);
                continue;
            }
            if (type == TagType::Wide) {
                const char16_t unit = static_cast<char16_t>(value);
                if (!skipResult_ && IsSymbolFont() && unit < 0xD800)
                    SymbolCharacter(unit >= 0xF000 ? unit : static_cast<char16_t>(0xF000 + (unit & 0xFF)));
                else if (!skipResult_)
                    pending_ += unit;
                afterBreak = false;
                atStart = false;
                continue;
            }
            if (type == TagType::Shape) {
                // Shapes are handled even while a field's result is being skipped, unlike text and
                // special characters.
                if (inListNumber_)
                    BulletPicture(value);
                else
                    WritePicture(value, false);
                afterBreak = false;
                atStart = false;
                continue;
            }
            if (type != TagType::Special || skipResult_)
                continue;
            const int code = static_cast<int>(value & 0xFF);
            // Kept before atStart is cleared, because the page and column breaks below must know
            // whether anything came before them in the paragraph.
            const bool leading = atStart;
            atStart = false;
            afterBreak = false;
            switch (code) {
            case CharCode::ColumnBreak:
            case CharCode::PageBreak:
                // A break that starts its paragraph has started a page file already.
                if (leading)
                    break;
                [[fallthrough]];
            case CharCode::LineBreak: {
                // An empty line keeps its height with a space after the break.
                const int next = pos + model::kTagSize <= size && data[pos] == 0 && data[pos + 1] == TagType::Special
                                     ? static_cast<int>(model::TagValueAt(data, pos) & 0xFF)
                                     : -1;
                Markup("<br/>");
                if (next >= CharCode::ParagraphEnd && next <= CharCode::PageBreak)
                    pending_ += u'\u00A0';
                // Set again after the reset above the switch, so that spaces at the start of the
                // new line are kept too.
                afterBreak = true;
                break;
            }
            case CharCode::NonBreakingSpace: pending_ += u'\u00A0'; break;
            // HTML has no tab stops, so a tab is shown as a plain space.
            case CharCode::Tab: pending_ += u' '; break;
            case CharCode::NonBreakingHyphen: pending_ += u'\u2011'; break;
            case CharCode::EmDash: pending_ += u'\u2014'; break;
            case CharCode::EnDash: pending_ += u'\u2013'; break;
            case CharCode::EnSpace: pending_ += u'\u2002'; break;
            case CharCode::EmSpace: pending_ += u'\u2003'; break;
            case CharCode::QuarterEmSpace: pending_ += u'\u2005'; break;
            case CharCode::NoteNumber: NoteNumberCharacter(); break;
            default: break;
            }
        }
    }

    // The font the runs are in: a SYMBOL field names its own.
    std::int32_t RunFont() const {
        // A face the field does not name, or that is not among the document's fonts, leaves the
        // current run's font in force.
        if (symbol_ && model::FontManager) {
            std::u16string face;
            model::ParseSymbolField(symbol_->instruction, face);
            if (!face.empty()) {
                const std::int32_t index = model::FontManager->FindDocFontByName(face);
                if (index >= 0)
                    return index;
            }
        }
        return cur_[CharSlot::Font];
    }

    // Two entries of one font for different scripts, neither a symbol font.
    static bool SameFamily(std::int32_t a, std::int32_t b) {
        const auto known = [](std::int32_t font) {
            return font >= 0 && static_cast<std::size_t>(font) < model::FontManager->DocFonts().size() &&
                   model::FontCharsetOf(font) != 2;
        };
        // The manager is tested first, since the helper above uses it without a test of its own.
        return model::FontManager && known(a) && known(b) &&
               model::FontManager->GetFontKey(a) == model::FontManager->GetFontKey(b);
    }

    bool IsSymbolFont() const {
        const std::int32_t font = RunFont();
        return font != kMixed && font >= 0 && model::FontCharsetOf(font) == 2;
    }

    // A run without a size of its own takes the level's, because the picture has to be drawn at
    // some definite size.
    void SymbolCharacter(char16_t code) {
        CharFormat format = cur_;
        format[CharSlot::Font] = RunFont();
        if (format[CharSlot::Size] == kMixed)
            format[CharSlot::Size] = LevelBase();
        Markup(WriteEpubBulletPicture(EpubSymbolPicture(b_, format, code)));
    }

    // The list level's picture bullet stands for the shape of the number text.
    void BulletPicture(std::uint32_t handle) {
        const model::TPar& par = *b_.doc.Paragraph(paragraph_);
        const std::int32_t listHandle = model::GetParFormatAttr(par.format, ParAttr::List);
        const model::TAutoList* list = listHandle > 0 && listHandle != kMixed
                                           ? model::ListFromHandle(static_cast<std::uint32_t>(listHandle))
                                           : nullptr;
        // The clamp keeps a mixed or out-of-range level within the list's level table, so the
        // lookup below always has a valid index.
        const int level = std::clamp(model::GetParFormatAttr(par.format, ParAttr::ListLevel), 0, model::kListLevelCount - 1);
        if (list && list->Level(level).pictureBullet)
            handle = list->Level(level).pictureBullet;
        model::TShape* shape = ShapeOf(handle);
        if (!shape || shape->IsHorizontalRule() || shape->Picture().Kind() == model::GraphicKind::None)
            return;
        std::string mediaType;
        // Duplicates are looked for, so a bullet repeated in many paragraphs is stored once. The
        // media type is filled in by the call but not needed here.
        Markup(WriteEpubBulletPicture(StoreImage(*shape, false, true, mediaType)));
    }

    // The number at the head of a note links back to its reference in the text. Nothing is written
    // inside a note number field, since Object has dealt with the number there, nor when no note
    // has begun or it has no reference.
    void NoteNumberCharacter() {
        if (!note_ || !note_->linked || inNoteNumber_)
            return;
        const model::TField& reference = *note_->linked;
        Markup(link_ ? "" : "<a href=\"" + Href(reference.Handle()) + "\">");
        pending_.clear();
        line_ += Enclose(NoteNumber(reference));
        if (!link_)
            line_ += "</a>";
    }

    // A custom note mark inside its link is enclosed when the setting asks: the brace closes
    // with the link.
    void OpenBrace() {
        braceOpen_ = b_.settings.encloseNoteRefs;
        if (braceOpen_)
            line_ += "{";
    }

    std::string Enclose(const std::string& number) const {
        return b_.settings.encloseNoteRefs ? "{" + number + "}" : number;
    }

    // Follows the start and end tags of objects. A start writes an anchor or opens a link and may
    // leave state behind; the end of the same object undoes it. Handles that lead to no field are
    // ignored.
    void Object(bool start, std::uint32_t handle) {
        model::TField* field = model::FieldFromHandle(handle);
        if (!field)
            return;
        if (!start) {
            if (field == symbol_)
                symbol_ = nullptr;
            // The stored result has been replaced by a number written at the start; from this end
            // tag on, text counts again. The field is compared so that the end of another one
            // nested inside does not stop the skipping early.
            if (field == skipField_) {
                skipResult_ = false;
                skipField_ = nullptr;
            }
            if (field->kind == model::FieldKind::NoteNumber)
                inNoteNumber_ = false;
            if (field->kind == model::FieldKind::DropCap && (b_.doc.Paragraph(paragraph_)->flags & model::ParFlag::DropCap))
                Markup("</span>");
            // The gathered text is flushed first so that it falls inside the link, then comes the
            // closing brace and then the tag.
            if (link_ == field) {
                Flush();
                if (braceOpen_)
                    line_ += "}";
                line_ += "</a>";
                link_ = nullptr;
                braceOpen_ = false;
            }
            return;
        }
        // A link may not contain another anchor element, so inside an open link ids are put on
        // spans and no further link is started.
        const bool inLink = link_ != nullptr;
        switch (field->kind) {
        case model::FieldKind::Bookmark:
            if (!(field->flags & model::FieldFlag::HiddenBookmark))
                Markup(inLink ? "<span id=\"" + Id(handle) + "\"></span>" : "<a id=\"" + Id(handle) + "\"></a>");
            break;
        case model::FieldKind::NoteBody:
            // Nothing resets this at the end of the note: it holds until the next note begins, so
            // all paragraphs of a note find their reference.
            note_ = field;
            Markup(inLink ? "<span id=\"" + Id(handle) + "\"></span>" : "<a id=\"" + Id(handle) + "\"></a>");
            break;
        case model::FieldKind::NoteReference:
            if (inLink) {
                Markup("<span id=\"" + Id(handle) + "\"></span>");
                break;
            }
            // The anchor is the target of the way back from the note, the link leads to the note.
            // An automatic number is written and the link closed at once; with a custom mark the
            // link stays open, because the mark is the text that follows, and the object's end
            // closes it.
            Markup("<a id=\"" + Id(handle) + "\"></a><a href=\"" + (field->linked ? Href(field->linked->Handle()) : "#") + "\">");
            if (field->flags & model::FieldFlag::AutoNumber) {
                line_ += Enclose(NoteNumber(*field)) + "</a>";
            } else {
                OpenBrace();
                link_ = field;
            }
            break;
        case model::FieldKind::NoteNumber: {
            if (!note_ || !note_->linked)
                break;
            const model::TField& reference = *note_->linked;
            inNoteNumber_ = true;
            if (!inLink)
                Markup("<a href=\"" + Href(reference.Handle()) + "\">");
            else
                Flush();
            if (reference.flags & model::FieldFlag::AutoNumber) {
                line_ += Enclose(NoteNumber(reference));
                if (!inLink)
                    line_ += "</a>";
                // The document's own number text is skipped up to the end of this field, as the
                // number has just been written.
                skipResult_ = true;
                skipField_ = field;
            } else if (!inLink) {
                OpenBrace();
                link_ = field;
            }
            break;
        }
        case model::FieldKind::Field:
            // Page and note cross-references become links just when their field carries the
            // hyperlink switch. A field met inside an open link shows its result as plain text.
            if (field->fieldCode == model::FieldCode::Symbol) {
                symbol_ = field;
            } else if (!inLink && (field->fieldCode == model::FieldCode::Hyperlink ||
                                   ((field->fieldCode == model::FieldCode::PageRef ||
                                     field->fieldCode == model::FieldCode::NoteRef) &&
                                    model::FieldHasHyperlinkSwitch(*field)))) {
                OpenLink(*field);
            }
            break;
        default: break;
        }
    }

    // Finds the target for a link field and opens the link. Without a usable target it returns
    // with link_ still empty, and the field's result is then written as ordinary text.
    void OpenLink(model::TField& field) {
        std::u16string target;
        std::string href;
        if (field.fieldCode == model::FieldCode::Hyperlink) {
            std::u16string address, bookmark;
            model::ParseHyperlinkArgs(field.instruction, address, bookmark);
            if (!address.empty()) {
                std::u16string lower = address.substr(0, 4);
                for (char16_t& ch : lower)
                    if (ch >= u'A' && ch <= u'Z')
                        ch = static_cast<char16_t>(ch + 32);
                if (lower == u"www.")
                    address = u"http://" + address;
                // What does not begin with "http" is kept only if it contains an at sign; other
                // targets, such as file paths, give no link. A mail address that already has a
                // colon, and so a scheme, stays as it is.
                if (address.rfind(u"http", 0) != 0) {
                    if (address.find(u'@') == std::u16string::npos)
                        return;
                    // A bare mail address would be read as a file inside the book that is not there.
                    if (address.find(u':') == std::u16string::npos)
                        address = u"mailto:" + address;
                }
                href = EpubEscapeAttr(bookmark.empty() ? address : address + u"#" + bookmark);
            } else if (!bookmark.empty()) {
                href = BookmarkHref(bookmark);
            }
        } else if (field.fieldCode == model::FieldCode::PageRef) {
            const std::vector<std::u16string> tokens = model::TokenizeFieldInstruction(field.instruction);
            if (tokens.size() > 1)
                href = BookmarkHref(tokens[1]);
        } else if (field.fieldCode == model::FieldCode::NoteRef) {
            model::TField* mark = model::FindNoteRefTarget(field, b_.doc);
            if (mark) {
                // The link goes straight to the note if the mark has one, otherwise to the mark.
                // For an automatic mark the number is written here and the field's own result
                // skipped; a custom mark keeps the result as the link's text. This branch opens
                // its link itself and returns before the common ending.
                href = Href(mark->linked ? mark->linked->Handle() : mark->Handle());
                Markup("<a href=\"" + href + "\">");
                if (mark->flags & model::FieldFlag::AutoNumber) {
                    line_ += "{" + NoteNumber(*mark) + "}";
                    skipResult_ = true;
                    skipField_ = &field;
                } else {
                    OpenBrace();
                }
                link_ = &field;
                return;
            }
        }
        if (href.empty())
            return;
        Markup("<a href=\"" + href + "\">");
        link_ = &field;
    }

    // The book gives the address with its file name. For a target in this page just the part from
    // the hash sign is kept, as Href does; an unknown name stays empty, and no link is made.
    std::string BookmarkHref(const std::u16string& name) {
        const std::string href = b_.BookmarkHref(name);
        if (href.empty())
            return {};
        const std::size_t hash = href.find('#');
        return href.substr(0, hash) == page_.file ? href.substr(hash) : href;
    }

    // Puts a picture into the book's images folder and manifest and returns its file name. A JPEG
    // with a readable file is copied byte for byte, which avoids a second lossy compression;
    // others are stored as PNG, or as JPEG for the cover. A picture that yields no bytes throws.
    std::string StoreImage(model::TShape& shape, bool isCover, bool deduplicate, std::string& mediaType) {
        model::TDocGraphic& picture = shape.Picture();
        std::string bytes;
        std::string extension;
        if (picture.Kind() == model::GraphicKind::Jpeg && !picture.FileName().empty()) {
            std::ifstream in(picture.FileName(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            extension = ".jpg";
            mediaType = "image/jpeg";
        }
        // A JPEG picture without its file (or whose file is gone) is drawn again like any other.
        if (!bytes.empty()) {
        } else if (isCover) {
            // Readers show covers from JPEG files: any other cover is drawn and compressed.
            if (std::unique_ptr<TBitmap> bitmap = picture.GetBitmap()) {
                TJPEGImage jpeg;
                jpeg.Compress(bitmap.get());
                bytes = jpeg.Bytes();
            }
            extension = ".jpg";
            mediaType = "image/jpeg";
        } else {
            bytes = picture.BuildPngCopy();
            extension = ".png";
            mediaType = "image/png";
        }
        if (bytes.empty())
            throw std::runtime_error("A picture of the document cannot be read.");
        // Whole contents are compared, which is why the bytes of stored pictures are kept in the
        // book. The cover is left out because it needs its own name.
        if (deduplicate && !isCover)
            for (const Book::Image& image : b_.images)
                if (image.bytes == bytes)
                    return image.name;
        const std::string name = isCover ? "cover" + extension : "img" + std::to_string(++b_.imageCounter) + extension;
        WriteFileBytes(b_.ops + u"images/" + Utf8ToWide(name), bytes);
        // The bytes are moved into the list, so they must be written to the file before this.
        b_.images.push_back({name, std::move(bytes)});
        // The manifest id is the file name without its extension: "img4.png" has the id "img4".
        b_.manifest.push_back("<item id=\"" + name.substr(0, name.find('.')) + "\" href=\"images/" + name +
                              "\" media-type=\"" + mediaType + "\"/>");
        return name;
    }

    // Writes a picture at its place in the text, or as a float when it is anchored. Shapes without
    // a picture and horizontal lines write nothing. On a picture page it fills the page, elsewhere
    // it keeps its scaled size.
    void WritePicture(std::uint32_t handle, bool floating) {
        model::TShape* shape = ShapeOf(handle);
        if (!shape || shape->IsHorizontalRule() || shape->Picture().Kind() == model::GraphicKind::None)
            return;
        const bool isCover = handle == b_.cover;
        std::string mediaType;
        // On a picture page the duplicates are not looked for, so the picture gets a file of its
        // own.
        const std::string name = StoreImage(*shape, isCover, !page_.picture, mediaType);
        const model::TShapeProps& props = shape->Props();
        const auto [scaleX, scaleY] = shape->GetScalePercent();
        // Sizes are in twips and 15 twips make one pixel at 96 dots per inch. A width of 3000
        // twips shown at 50% is 1500 twips, or 100 pixels; the lower limit of 1 keeps tiny
        // pictures from vanishing.
        const int ownWidth = std::max(1, static_cast<int>(std::lround(shape->Picture().NaturalWidth() / 15.0)));
        const int ownHeight = std::max(1, static_cast<int>(std::lround(shape->Picture().NaturalHeight() / 15.0)));
        const int shownWidth = props.naturalWidth > 0 ? props.naturalWidth : shape->Picture().NaturalWidth();
        const int shownHeight = props.naturalHeight > 0 ? props.naturalHeight : shape->Picture().NaturalHeight();
        const int width = std::max(1, static_cast<int>(std::lround(shownWidth * scaleX / 100 / 15.0)));
        const int height = std::max(1, static_cast<int>(std::lround(shownHeight * scaleY / 100 / 15.0)));
        // The last attribute value is left without its closing quote. Each part added below begins
        // with the quote that closes the one before and leaves its own open, and the alt text at
        // the end closes the last. A new part must follow the same pattern.
        std::string img = "<img src=\"images/" + name;
        if (props.fitToPage && b_.doc.IsInTable(paragraph_)) {
            img += "\" style=\"width:100%;max-height:100%";
        } else if (page_.picture) {
            // The longer side fills the page and the other is limited to it, so the picture is
            // neither cut off nor distorted.
            img += height > width ? "\" style=\"height:100%;max-width:100%" : "\" style=\"width:100%;max-height:100%";
        } else {
            if (floating || props.wrapMode != model::wmInline) {
                // Where the layout placed it (1 left, 2 centre, 3 right); before any layout the
                // side the text may not take.
                const int alignment = shape->effectiveAlignment != 0 ? shape->effectiveAlignment
                                      : props.wrapSide == model::wsLeft ? 3
                                                                        : 1;
                const auto distance = [&](int id) {
                    const std::int32_t emu = props.GetProp(id);
                    return emu == model::kNoShapeProp ? std::string("0") : TwipsToEm(emu / model::kEmuPerTwip, LevelBase());
                };
                std::string left, right;
                // Text above and below only: the picture is a block, placed by its side margins.
                // An automatic margin takes up the free space, so left is "0" and "auto", centre
                // "auto" twice, and right "auto" and "0".
                if (props.wrapMode == model::wmTopBottom) {
                    img += "\" style=\"display:block";
                    left = alignment == 1 ? "0" : "auto";
                    right = alignment == 3 ? "0" : "auto";
                } else {
                    const bool floatRight = alignment == 3;
                    img += std::string("\" style=\"float:") + (floatRight ? "right" : "left");
                    // A float keeps its distance just on the side that faces the text; the outer
                    // side lies flush with the margin.
                    left = floatRight ? distance(model::spWrapDistLeft) : "0";
                    right = floatRight ? "0" : distance(model::spWrapDistRight);
                }
                img += ";margin:" + distance(model::spWrapDistTop) + " " + right + " " + distance(model::spWrapDistBottom) +
                       " " + left;
            }
            // The size is written only when it differs from the picture's own size in pixels,
            // which readers use by default.
            if (width != ownWidth || height != ownHeight)
                img += "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height);
        }
        img += "\" alt=\"" + name + "\"/>";
        Markup(img);
    }

    int CellClass(const std::string& css) {
        return b_.RegisterClass(b_.cellClasses, css.empty() ? std::string("border:none") : css);
    }

    // Cells merged across columns and rows span them; a row that starts right of the table's
    // left edge or ends before its right edge gets a spacer cell; a column of zero width keeps
    // the row heights of rows with merged cells; a row of empty cells gives every column its
    // place when no row has a cell per column.
    int WriteTable(int first, int last) {
        model::TDoc& doc = b_.doc;
        // The table is the unbroken stretch of table paragraphs from the first one, and never goes
        // past the page's range.
        int tableLast = first;
        while (tableLast < last && doc.IsInTable(tableLast + 1))
            ++tableLast;
        CloseLists();
        if (!queued_.empty())
            Line("<p>" + TakeQueued() + "</p>");
        std::vector<model::TTableRow*> rows;
        model::DocRange range{};
        doc.GetTableRows(first, rows, range);
        const std::vector<std::int32_t> edges = model::ComputeColumnEdges(rows, false);
        // Fewer than two edges make no column. The text is then written as plain paragraphs,
        // without the row end marks, so that nothing is lost.
        if (rows.empty() || edges.size() < 2) {
            for (int p = first; p <= tableLast; ++p)
                if (!doc.IsRowEndParagraph(p))
                    WriteParagraphs(p, p);
            return tableLast;
        }
        bool heightColumn = false;
        const std::vector<std::vector<int>> spans = model::VerticalMergeSpans(rows, heightColumn);
        bool fullRow = false;
        // N columns have N + 1 edges, so a row with a cell for each column has one cell less than
        // there are edges.
        for (const model::TTableRow* row : rows)
            fullRow = fullRow || static_cast<std::size_t>(row->CellCount()) + 1 == edges.size();
        ++written_;
        Line("<table style=\"border-spacing:0;border-collapse:collapse\">");
        const auto spacer = [&](int columns) {
            Line("<td colspan=\"" + std::to_string(std::max(columns, 1)) + "\" class=\"td" +
                 std::to_string(CellClass("border:none")) + "\"></td>");
        };
        int p = first;
        for (std::size_t r = 0; r < rows.size() && p <= tableLast; ++r) {
            const model::TableRowRecord& row = rows[r]->record;
            const std::int32_t height = std::abs(row.height);
            Line(height != 0 ? "<tr style=\"height:" + TwipsToEm(height, 22) + "\">" : std::string("<tr>"));
            bool any = false;
            if (!model::NearlyEqual(row.left, edges.front())) {
                // The index of the row's left edge is the number of columns before it: a row
                // starting at the third edge, index 2, gets a spacer across two columns.
                spacer(model::EdgeIndex(row.left, edges));
                any = true;
            }
            const int cellCount = rows[r]->CellCount();
            for (int i = 0; i < cellCount && p <= tableLast && !doc.IsRowEndParagraph(p); ++i) {
                // A cell's paragraphs run up to the one that ends in the cell mark; the row end
                // stops the search if that mark is missing.
                int q = p;
                while (q < tableLast && CodeAt(doc, q, doc.Paragraph(q)->Length() - 1) != CharCode::CellEnd &&
                       !doc.IsRowEndParagraph(q + 1))
                    ++q;
                const model::TableCell& cell = row.cells[i];
                // The cell above already spans this place through its rowspan, so a cell here
                // would push the rest of the row to the right. Its paragraphs are passed over.
                if (model::IsCovered(cell)) {
                    p = q + 1;
                    continue;
                }
                std::string td = "<td";
                td += cell.verticalAlign == 0   ? " valign=\"top\""
                      : cell.verticalAlign == 1 ? " valign=\"middle\""
                                                : " valign=\"bottom\"";
                if (cell.mergeStart && spans[r][static_cast<std::size_t>(i)] > 1)
                    td += " rowspan=\"" + std::to_string(spans[r][static_cast<std::size_t>(i)]) + "\"";
                // With edges at 0, 1000, 2000 and 3000, a cell from 1000 to 3000 covers 3 - 1 = 2
                // columns.
                const int columns = model::EdgeIndex(cell.right, edges) - model::EdgeIndex(rows[r]->CellLeft(i), edges);
                if (columns > 1)
                    td += " colspan=\"" + std::to_string(columns) + "\"";
                std::int32_t margins[4];
                for (int s = 0; s < 4; ++s)
                    margins[s] = cell.margins[s] == model::kMarginFromRow ? row.margins[s] : cell.margins[s];
                // The margins are stored as left, top, right, bottom, while the function takes
                // left, right, top, bottom, hence the indexes 0, 2, 1, 3.
                std::string css = EpubInnerSpaceToCss(margins[0], margins[2], margins[1], margins[3]);
                if (cell.shading != model::kAutoColor && static_cast<std::int32_t>(cell.shading) >= 0)
                    css += "background:" + HtmlColorName(cell.shading) + ";";
                css += EpubBorderBoxToCss(cell.borders[model::CellSide::Left], cell.borders[model::CellSide::Right],
                                          cell.borders[model::CellSide::Top], cell.borders[model::CellSide::Bottom]);
                Line(td + " class=\"td" + std::to_string(CellClass(css)) + "\">");
                WriteParagraphs(p, q);
                Line("</td>");
                any = true;
                p = q + 1;
            }
            // A row without cells ends where it starts, so the spacer for the right side then
            // covers everything from there on.
            const std::int32_t rowRight = cellCount > 0 ? row.cells[cellCount - 1].right : row.left;
            if (!model::NearlyEqual(rowRight, edges.back())) {
                spacer(static_cast<int>(edges.size()) - 1 - model::EdgeIndex(rowRight, edges));
                any = true;
            }
            if (heightColumn)
                Line("<td class=\"td" +
                     std::to_string(CellClass("width:0;height:" + TwipsToEm(height, 22) + ";border:none")) + "\"></td>");
            else if (!any)
                Line("<td class=\"td" + std::to_string(CellClass("border:none")) + "\"></td>");
            Line("</tr>");
            while (p <= tableLast && !doc.IsRowEndParagraph(p))
                ++p;  // cells the row record does not list
            if (p <= tableLast)
                ++p;  // the row end
        }
        if (!fullRow) {
            Line("<tr style=\"height:0;border:none\">");
            for (std::size_t e = 0; e + 1 < edges.size(); ++e)
                Line("<td class=\"td" + std::to_string(CellClass("border:none")) + "\"></td>");
            if (heightColumn)
                Line("<td class=\"td" + std::to_string(CellClass("width:0;border:none")) + "\"></td>");
            Line("</tr>");
        }
        Line("</table>");
        // Paragraphs the row records do not account for still reach the page.
        for (; p <= tableLast; ++p)
            if (!doc.IsRowEndParagraph(p))
                WriteParagraphs(p, p);
        return tableLast;
    }

    Book& b_;
    // The entry in the book's page list; its file name decides whether a link needs a file part.
    Page& page_;
    std::size_t index_;
    std::string out_;
    std::string line_;
    // Ids of paragraphs that were not written, waiting for a place in the page.
    std::vector<std::string> queued_;
    // Characters already in Unicode but not yet escaped, all of them in the format cur_.
    std::u16string pending_;
    CharFormat cur_{};
    int paragraph_ = 0;
    int level_ = 0;
    int written_ = 0;
    bool cover_ = false;
    bool borderOpen_ = false;
    // The level of the innermost open list, counted from 0; -1 when none is open.
    int listDepth_ = -1;
    std::uint32_t listHandle_ = 0;
    int listStyle_ = 0;
    std::vector<std::string> listTags_;
    // The field whose link element is open in line_. While it is set no other link may begin.
    model::TField* link_ = nullptr;
    model::TField* note_ = nullptr;
    model::TField* symbol_ = nullptr;
    // The field that set skipResult_; its end tag is the one that clears it.
    model::TField* skipField_ = nullptr;
    bool skipResult_ = false;
    bool inNoteNumber_ = false;
    bool inListNumber_ = false;
    bool braceOpen_ = false;
};

}  // namespace

// A writer serves a single page and is dropped afterwards; what pages share, such as stored
// pictures and cell classes, is kept in the book. The page number must be a valid index of the
// page list.
std::int64_t WriteEpubPage(Book& b, std::size_t page) { return PageWriter(b, page).Write(); }

}  // namespace formats::epub
