// The EPUB writer: page division and merging, the format statistics and the style sheet, the
// package, navigation and container files and the zip; the page files are in EpubPages.cpp.
#include "formats/epub/EpubWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include <unistd.h>

#include "editing/Bookmarks.h"
#include "editing/lists/ListNumbering.h"
#include "files/Zip.h"
#include "formats/epub/EpubWriteContext.h"
#include "formats/html/HtmlWriter.h"
#include "framework/CodePages.h"
#include "framework/FileUtils.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/PrivateFiles.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/TextHelpers.h"

namespace formats {

using model::CharFormat;
using model::kMixed;
using model::ParFormat;
namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;

namespace {

// Folds only ASCII letters; accented and other characters come back unchanged. That is enough for
// AuthorFileAs, which compares the result with plain ASCII particles and suffixes.
std::u16string Upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& ch : out)
        if (ch >= u'a' && ch <= u'z')
            ch = static_cast<char16_t>(ch - 32);
    return out;
}

// Pairs a two-letter language code with the primary language id, the low ten bits of a full
// language id, which is what AnalyseParagraphs counts.
struct LanguageRow {
    const char* code;
    int id;
};
// EpubLanguageCode scans from the top and takes the first row with the id, so row order matters
// where an id occurs twice: 26 gives "hr", because that row stands before "sh".
constexpr LanguageRow kLanguages[] = {
    {"af", 54}, {"ar", 1},  {"as", 77}, {"az", 44}, {"be", 35}, {"bg", 2},  {"bn", 69}, {"ca", 3},  {"cs", 5},
    {"da", 6},  {"de", 7},  {"el", 8},  {"en", 9},  {"es", 10}, {"et", 37}, {"eu", 45}, {"fa", 41}, {"fi", 11},
    {"fo", 56}, {"fr", 12}, {"gl", 86}, {"gu", 71}, {"he", 13}, {"hi", 57}, {"hr", 26}, {"hu", 14}, {"hy", 43},
    {"id", 33}, {"is", 15}, {"it", 16}, {"ja", 17}, {"ka", 55}, {"kk", 63}, {"kn", 75}, {"ko", 18}, {"ks", 96},
    {"ky", 64}, {"la", 118}, {"lt", 39}, {"lv", 38}, {"mk", 47}, {"ml", 76}, {"mn", 80}, {"mr", 78}, {"ms", 62},
    {"ne", 97}, {"nl", 19}, {"no", 20}, {"or", 72}, {"pl", 21}, {"pt", 22}, {"ro", 24}, {"ru", 25}, {"sa", 79},
    {"sd", 89}, {"sh", 26}, {"sk", 27}, {"sl", 36}, {"sq", 28}, {"sv", 29}, {"sw", 65}, {"ta", 73}, {"te", 74},
    {"th", 30}, {"tr", 31}, {"tt", 68}, {"uk", 34}, {"ur", 32}, {"uz", 67}, {"vi", 42}, {"zh", 4},
};

// Splits the stored font list at "||" and drops empty pieces, so "A||||B" gives the two names "A"
// and "B", and an empty text gives an empty list.
std::vector<std::u16string> SplitExceptions(const std::u16string& text) {
    std::vector<std::u16string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        // A missing separator counts as one at the end of the text. The last piece then ends at
        // text.size(), the next start lies two past it, and the loop stops.
        const std::size_t at = std::min(text.find(u"||", from), text.size());
        if (at > from)
            out.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    return out;
}

}  // namespace

// Takes a snapshot of the program options, so one export works with fixed values. The two clamped
// numbers select cases further on: marginUnit indexes the six unit names in StyleSheetHead, and
// fontSave 0 drops fonts from the run records while 2 makes EmbedFonts copy font files.
EbookSettings CurrentEbookSettings() {
    const TOptions& o = Options();
    EbookSettings s;
    s.saveMargins = (o.LoadSaveFlags & 0x0400) != 0;
    s.continuousNotes = (o.LoadSaveFlags & 0x0800) != 0;
    s.encloseNoteRefs = (o.LoadSaveFlags & 0x1000) != 0;
    s.marginUnit = std::clamp(o.EbookMargUnit, 0, 5);
    s.margins = o.EbookMarg;
    s.fontSave = std::clamp(o.EbookFntSave, 0, 2);
    s.embedExceptions = SplitExceptions(o.EbookFntEmbedEx);
    s.forceManualLists = o.EbookForceManualLists;
    s.sizeControl = o.Ebook300KB;
    return s;
}

// Gives the name in the sorting form "surname, other words", with spaces and commas both
// separating words. "First Last" becomes "Last, First". A single word is returned without a comma,
// and a text with no words gives an empty string.
std::u16string AuthorFileAs(std::u16string_view author) {
    std::vector<std::u16string> words;
    std::u16string word;
    for (const char16_t ch : author) {
        if (ch == u' ' || ch == u',') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    if (!word.empty())
        words.push_back(word);
    if (words.empty())
        return {};
    if (words.size() == 1)
        return words[0];
    // A particle before the last word is joined to it, so "First Le Last" becomes the two words
    // "First" and "Le Last" and comes out as "Le Last, First". Three words are needed, because in
    // "Le Last" the particle would otherwise swallow the whole name.
    if (words.size() > 2) {
        const std::u16string particle = Upper(words[words.size() - 2]);
        if (particle == u"LA" || particle == u"LE") {
            words[words.size() - 2] += u" " + words.back();
            words.pop_back();
        }
    }
    std::size_t surname = words.size() - 1;
    // A generation suffix is not the surname, so the word before it is chosen. The suffix stays
    // among the remaining words: "First Last Jr" becomes "Last, First Jr".
    const std::u16string last = Upper(words.back());
    if (words.size() > 1 && (last == u"JR" || last == u"JR." || last == u"II" || last == u"III"))
        surname = words.size() - 2;
    std::u16string out = words[surname] + u",";
    for (std::size_t i = 0; i < words.size(); ++i)
        if (i != surname)
            out += u" " + words[i];
    return out;
}

// Converts a length to em for a font size given in half points. One em is baseHalfPoints * 10
// twips, so 360 twips at 22 half points (11 pt) is 360 / 220 = 1.636em after rounding to three
// decimals. A base of zero or less is replaced by 22.
std::string TwipsToEm(std::int32_t twips, std::int32_t baseHalfPoints) {
    if (baseHalfPoints <= 0)
        baseHalfPoints = 22;
    const double value = std::round(static_cast<double>(twips) / baseHalfPoints / 10.0 * 1000.0) / 1000.0;
    // Catches values that round to zero, negative zero included, and writes them without a unit,
    // so "-0em" never appears.
    if (value == 0)
        return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    std::string out = text;
    // snprintf uses the decimal sign of the current C locale, and a comma would break the CSS
    // value. The leading zero is then dropped: 0.5 becomes ".5em" and -0.5 becomes "-.5em".
    std::replace(out.begin(), out.end(), ',', '.');
    if (out.rfind("0.", 0) == 0)
        out.erase(0, 1);
    else if (out.rfind("-0.", 0) == 0)
        out.erase(1, 1);
    return out + "em";
}

// Expects a primary language id without sublanguage bits. An id that is not in the table gives
// "en".
std::string EpubLanguageCode(int primaryLanguage) {
    for (const LanguageRow& row : kLanguages)
        if (row.id == primaryLanguage)
            return row.code;
    return "en";
}

// Escapes text for an attribute in double quotes; an apostrophe passes through unescaped, so the
// result must not be put between single quotes. The conversion to UTF-8 is done once on the whole
// text, which keeps surrogate pairs together.
std::string EpubEscapeAttr(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t ch : text) {
        switch (ch) {
        case u'"': out += u"&quot;"; break;
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out += ch; break;
        }
    }
    return WideToUtf8(out);
}

// The navigation title of an opening page that has no heading of its own. The cases are the ids of
// kLanguages, for example 7 for "de" and 12 for "fr"; other languages get the English words.
std::u16string EpubTitlePageName(int primaryLanguage) {
    switch (primaryLanguage) {
    case 7: return u"Titelblatt";
    case 10: return u"T\u00edtulo p\u00e1gina";
    case 12: return u"Page titre";
    case 16: return u"Titolo pagina";
    case 19: return u"Titelblad";
    case 20: return u"Tittelblad";
    case 22: return u"P\u00e1gina de t\u00edtulo";
    case 29: return u"Titel siden";
    default: return u"Title page";
    }
}

// Decides whether a picture is large enough to be taken as a cover without being bookmarked. One
// already zoomed to the page passes at any size; otherwise both displayed sides must reach 200
// pixels. Horizontal rules and shapes without a picture are refused.
bool IsCoverCandidate(model::TShape& shape) {
    if (shape.IsHorizontalRule() || shape.Picture().Kind() == model::GraphicKind::None)
        return false;
    const model::TShapeProps& props = shape.Props();
    if (props.fitToPage)
        return true;
    const auto [scaleX, scaleY] = shape.GetScalePercent();
    // The natural size stored with the shape goes first; zero or less there means the picture's
    // own size is used.
    const int naturalWidth = props.naturalWidth > 0 ? props.naturalWidth : shape.Picture().NaturalWidth();
    const int naturalHeight = props.naturalHeight > 0 ? props.naturalHeight : shape.Picture().NaturalHeight();
    // Twips times the scale percentage, at 15 twips per pixel. A natural width of 6000 twips shown
    // at 50 percent is 3000 twips, or exactly 200 pixels, and still passes.
    const double width = static_cast<double>(naturalWidth) * scaleX / 100.0 / 15.0;
    const double height = static_cast<double>(naturalHeight) * scaleY / 100.0 / 15.0;
    return width >= 200 && height >= 200;
}

namespace epub {

model::TShape* ShapeOf(std::uint32_t handle) {
    return model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
}

// The outline attribute counts from 0 and the result from 1, so 0 gives heading level 1 and 8
// gives level 9. Any other value, and any paragraph outside the main text, is body text with level
// 0.
int HeadingLevelOf(const model::TDoc& doc, int p) {
    if (doc.GetStoryOfParagraph(p) != model::Story::Main)
        return 0;
    const std::int32_t outline = model::GetParFormatAttr(doc.Paragraph(p)->format, ParAttr::OutlineLevel);
    return outline >= 0 && outline <= 8 ? outline + 1 : 0;
}

// Builds the plain text of a paragraph for navigation titles by walking its stream, which mixes
// runs of text bytes with tags that start with a zero byte. The font in force has to be tracked on
// the way, because it decides the code page in which the following bytes are read.
std::u16string ParagraphText(const model::TDoc& doc, int p, bool withNumber) {
    const model::TPar& par = *doc.Paragraph(p);
    std::u16string out;
    if (withNumber && par.HasNumberText())
        out = model::GetListNumberText(par);
    std::int32_t font = doc.defaultCharFormat[CharSlot::Font];
    const std::uint8_t* data = par.Stream().Data();
    const int size = par.Stream().Size();
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            const std::string_view raw(reinterpret_cast<const char*>(data + pos), static_cast<std::size_t>(length));
            // Character set 2 is the symbol set, whose bytes are glyph numbers and not letters.
            // Each becomes a space, so a title does not show unrelated characters.
            if (model::FontCharsetOf(font) == 2)
                out += std::u16string(raw.size(), u' ');
            else
                out += AnsiToWideCP(raw, model::ParagraphCodePage(font));
        } else if (length == model::kTagSize) {
            const int type = data[pos + 1];
            const std::uint32_t value = model::TagValueAt(data, pos);
            if (type == CharSlot::Font)
                font = static_cast<std::int32_t>(value);
            else if (type == model::TagType::Wide)
                out += model::FontCharsetOf(font) == 2 ? u' ' : static_cast<char16_t>(value);
            else if (type == model::TagType::Special) {
                // Only the low byte holds the character code. Tabs, line breaks and non-breaking
                // spaces become plain spaces and the two dashes their Unicode characters; other
                // special characters, page breaks among them, add nothing.
                const int code = static_cast<int>(value & 0xFF);
                if (code == model::CharCode::Tab || code == model::CharCode::LineBreak ||
                    code == model::CharCode::NonBreakingSpace)
                    out += u' ';
                else if (code == model::CharCode::EnDash)
                    out += u'\u2013';
                else if (code == model::CharCode::EmDash)
                    out += u'\u2014';
            }
        }
        pos += length;
    }
    // A paragraph of blanks only ends up empty, and BuildNcx makes no navigation entry for a page
    // with an empty title.
    while (!out.empty() && out.back() == u' ')
        out.pop_back();
    return out;
}

// Returns 0 for an offset outside the paragraph, so callers can ask for the first character of any
// paragraph without checking its length first.
std::uint8_t CodeAt(const model::TDoc& doc, int p, int offset) {
    const model::TPar& par = *doc.Paragraph(p);
    return offset >= 0 && offset < par.Length() ? par.PlainText().Data()[offset] : 0;
}

// The shape the paragraph's character at offset is, or null.
std::uint32_t ShapeAt(const model::TDoc& doc, int p, int offset) {
    const model::TPar& par = *doc.Paragraph(p);
    if (CodeAt(doc, p, offset) != model::CharCode::Picture)
        return 0;
    // The plain text says only that a picture stands here; its handle is in a tag of the stream.
    // The walk counts characters until it reaches the offset: after a text run of three bytes the
    // count is 3, so a shape tag that follows is the character at offset 3.
    int chars = 0;
    const std::uint8_t* data = par.Stream().Data();
    const int size = par.Stream().Size();
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            chars += length;
        } else if (length == model::kTagSize) {
            const int type = data[pos + 1];
            // Tags in this range stand for one character of the plain text each. Formatting tags
            // take no place there and must not be counted, or the offsets would drift apart.
            if (type >= model::TagType::Special && type <= model::TagType::Shape) {
                if (chars == offset)
                    return type == model::TagType::Shape ? model::TagValueAt(data, pos) : 0;
                ++chars;
            }
        }
        // Once the count has passed the offset, the position lies inside a text run and cannot be
        // a shape.
        if (chars > offset)
            return 0;
        pos += length;
    }
    return 0;
}

// The length includes the paragraph's end, so 2 means one character, here the page break, and
// nothing else.
bool IsPageBreakParagraph(const model::TDoc& doc, int p) {
    const model::TPar& par = *doc.Paragraph(p);
    return par.Length() == 2 && CodeAt(doc, p, 0) == model::CharCode::PageBreak;
}

// Page division measures in characters, while the finished file also holds markup and multi-byte
// text. That difference is why WriteSizeControlled has to check the real file sizes and may write
// the book again.
std::int64_t TextSize(const model::TDoc& doc, int p) { return doc.Paragraph(p)->Length(); }

std::string Num(int value) { return std::to_string(value); }

void WriteFileBytes(const std::u16string& path, std::string_view bytes) {
    std::ofstream out(WideToUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so an error that shows only when the last bytes
    // reach the disk also raises the exception.
    out.close();
    if (!out)
        throw std::runtime_error("Cannot write \"" + WideToUtf8(path) + "\".");
}

}  // namespace epub

namespace {

using epub::Book;
using epub::Page;

// Full-page picture: outside tables, the paragraph's first character a zoom-to-fit picture.
bool StartsWithFullPagePicture(Book& b, int p) {
    if (b.doc.IsInTable(p))
        return false;
    const std::uint32_t handle = epub::ShapeAt(b.doc, p, 0);
    model::TShape* shape = handle ? epub::ShapeOf(handle) : nullptr;
    return shape && !shape->IsHorizontalRule() && shape->Props().fitToPage;
}

// A relative level of 9 marks body text. The answer is valid only after AnalyseParagraphs has
// filled relLevel.
bool IsHeading(Book& b, int p) { return b.relLevel[static_cast<std::size_t>(p)] != 9; }

// Whether the paragraph ends a section whose break starts a new page (next, even or odd page);
// a continuous section goes on on the same page.
bool EndsPageSection(const model::TDoc& doc, int p) {
    bool page = false;
    model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
        if (type != model::TagType::SectionBreak)
            return true;
        // Assumes a new page until the section is found, so a break whose handle matches no
        // section counts as one. Returning false below ends the walk at the paragraph's first
        // section break.
        page = true;
        for (int s = 0; s < doc.SectionCount(); ++s)
            if (doc.Section(s)->Handle() == value) {
                page = doc.Section(s)->format.breakKind != model::SectionBreakKind::Continuous;
                break;
            }
        return false;
    });
    return page;
}

// Tells whether the paragraph has to open a page whatever the size limit says. DividePages starts
// a page at it, and MergePages uses the flag to keep that page out of the group before it.
bool MustStartPage(Book& b, int p) {
    model::TDoc& doc = b.doc;
    const model::TPar& par = *doc.Paragraph(p);
    // Breaks on a paragraph that continues a table are ignored, since a page starting there would
    // cut the table in two. The section and notes tests below still apply to such a paragraph.
    const bool tableFollower = doc.IsInTable(p) && p > 0 && doc.IsInTable(p - 1);
    if (!tableFollower) {
        if (model::GetParFormatAttr(par.format, ParAttr::PageBreakBefore) == 1)
            return true;
        const std::uint8_t first = epub::CodeAt(doc, p, 0);
        if (first == model::CharCode::ColumnBreak)
            return true;
        // A break followed by text moves this paragraph to a new page. A break standing alone does
        // so only as the last main paragraph; elsewhere the paragraph after it starts the page,
        // through the next test.
        if (first == model::CharCode::PageBreak && (par.Length() > 2 || p == b.lastMain))
            return true;
        if (p > b.firstMain && epub::IsPageBreakParagraph(doc, p - 1))
            return true;
    }
    if (p > b.firstMain && EndsPageSection(doc, p - 1))
        return true;
    // A heading that closes the main text before notes gets a page of its own, which DivideNotes
    // can then take over as the title of the notes.
    if (b.hasNotes && p == b.lastMain && IsHeading(b, p))
        return true;
    return false;
}

// The first paragraph after the page i (the next unmerged or merged page's first).
int PageEnd(Book& b, std::size_t i) {
    // The result is inclusive: when the next page starts at paragraph 12 this gives 11. The last
    // entry of the list ends at lastMain.
    return i + 1 < b.pages.size() ? b.pages[i + 1].first - 1 : b.lastMain;
}

// Cuts the main text into pages, each starting at a heading, a full-page picture, a paragraph that
// must start a page, or where the limit is reached. The first paragraph of a page is taken
// whatever its size, so the loop advances even when one paragraph exceeds the limit. With a limit
// of 100 and body paragraphs of 60, 30 and 20, the first page holds two (90) and the third starts
// another. The paragraph flags must be complete before the call.
void DividePages(Book& b, std::int64_t limit) {
    model::TDoc& doc = b.doc;
    b.pages.clear();
    for (int k = b.firstMain; k <= b.lastMain;) {
        Page page;
        page.first = k;
        page.size = epub::TextSize(doc, k);
        int next = k + 1;
        if (b.fullPage[static_cast<std::size_t>(k)]) {
            page.picture = true;
        } else {
            while (next <= b.lastMain && !IsHeading(b, next) && !b.fullPage[static_cast<std::size_t>(next)] &&
                   !b.mustStart[static_cast<std::size_t>(next)]) {
                const std::int64_t size = epub::TextSize(doc, next);
                // A table in progress is carried on past the limit, because its rows cannot be
                // divided between two page files.
                const bool tableGoesOn = doc.IsInTable(next) && doc.IsInTable(next - 1);
                if (page.size + size > limit && !tableGoesOn)
                    break;
                page.size += size;
                ++next;
            }
            // A lone page break or a contents-only heading directly before a full-page picture
            // shares the picture's page; on its own it would leave a page file with nothing shown
            // in it.
            if (next == k + 1 && (epub::IsPageBreakParagraph(doc, k) || b.tocOnly[static_cast<std::size_t>(k)]) &&
                next <= b.lastMain && b.fullPage[static_cast<std::size_t>(next)]) {
                page.size += epub::TextSize(doc, next);
                page.picture = true;
                ++next;
            }
        }
        page.must = b.mustStart[static_cast<std::size_t>(k)];
        // Only a page that opens with a heading gets a title, and untitled pages do not appear in
        // the navigation. Picture pages stay untitled, even when a contents-only heading was
        // joined to them.
        if (!page.picture && IsHeading(b, k))
            page.title = epub::ParagraphText(doc, k, true);
        b.pages.push_back(std::move(page));
        k = next;
    }
}

// Marks the pages as continuing the file of the page before them. Both ends are inclusive, and a
// range whose start lies after its end, as for a group of one page, does nothing.
void MergeInto(Book& b, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i <= to && i < b.pages.size(); ++i)
        b.pages[i].merged = true;
}

// Decides which pages share a file by setting their merged flags; the pages stay separate entries,
// so their titles survive for the navigation. Page 0 is never merged, which NamePages relies on.
// The result counts the pages that are neither pictures nor forced starts, and WriteSizeControlled
// uses it to judge whether an unlimited write could join more.
int MergePages(Book& b, std::int64_t limit) {
    auto& pages = b.pages;
    // Sub-headings join the heading page before them.
    for (std::size_t i = pages.size(); i-- > 1;) {
        Page& page = pages[i];
        const Page& before = pages[i - 1];
        const int first = page.first;
        if (page.picture || before.picture || first <= b.firstMain)
            continue;
        // Applies when the paragraph just before this page is itself a heading of a higher rank,
        // such as a chapter title directly followed by its first section heading. Without the
        // merge the chapter title could be left alone in a file.
        if (IsHeading(b, first - 1) && IsHeading(b, first) &&
            b.relLevel[static_cast<std::size_t>(first - 1)] < b.relLevel[static_cast<std::size_t>(first)] &&
            !b.mustStart[static_cast<std::size_t>(first)])
            page.merged = true;
    }
    // Groups run between picture pages and pages that must start.
    struct Group {
        // Both indexes are inclusive and refer to the page list.
        std::size_t first, last;
    };
    std::vector<Group> groups;
    int mergeable = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const bool breaks = pages[i].picture || pages[i].must || i == 0;
        if (!pages[i].picture && !pages[i].must)
            ++mergeable;
        // A picture page is closed off on both sides: it starts a group, and the page after it
        // starts another. Merging works within groups only, so a picture never shares a file with
        // text pages.
        if (breaks || groups.empty() || pages[groups.back().last].picture)
            groups.push_back({i, i});
        else
            groups.back().last = i;
    }
    const auto total = [&](std::size_t from, std::size_t to) {
        std::int64_t sum = 0;
        for (std::size_t i = from; i <= to; ++i)
            sum += pages[i].size;
        return sum;
    };
    // Whole groups are joined only when every group fits the limit. One group that is too large
    // sends all of them to the division by top-level headings.
    bool allFit = true;
    for (const Group& g : groups)
        allFit = allFit && total(g.first, g.last) <= limit;
    if (allFit) {
        for (const Group& g : groups)
            MergeInto(b, g.first + 1, g.last);
    } else {
        // Runs below each top-level heading inside the groups.
        std::vector<Group> runs;
        for (const Group& g : groups) {
            for (std::size_t i = g.first; i <= g.last; ++i) {
                // Relative level 0 is the highest heading level the book uses, so each run is one
                // chapter, or the text before the first chapter of a group.
                if (i == g.first || b.relLevel[static_cast<std::size_t>(pages[i].first)] == 0)
                    runs.push_back({i, i});
                else
                    runs.back().last = i;
            }
        }
        // The same all-or-nothing test for the runs: if each fits, each becomes one file; if not,
        // every run is filled page by page.
        bool runsFit = true;
        for (const Group& r : runs)
            runsFit = runsFit && total(r.first, r.last) <= limit;
        for (const Group& r : runs) {
            if (runsFit) {
                MergeInto(b, r.first + 1, r.last);
                continue;
            }
            // Fills files in order, with running as the size of the file being built. For a limit
            // of 100 and pages of 60, 30 and 20, the second joins (90) and the third opens a new
            // file with running at 20.
            std::int64_t running = pages[r.first].size;
            for (std::size_t i = r.first + 1; i <= r.last; ++i) {
                if (running + pages[i].size <= limit && !pages[i].merged) {
                    pages[i].merged = true;
                    running += pages[i].size;
                } else if (!pages[i].merged) {
                    running = pages[i].size;
                } else {
                    // A page already merged as a sub-heading stays with the file before it even
                    // past the limit, so its size must still be counted for the pages that follow.
                    running += pages[i].size;
                }
            }
        }
    }
    return mergeable;
}

// Numbers the files after merging, so the numbers have no gaps. A merged page takes the file of
// the last unmerged page before it and is addressed by an anchor made from its first paragraph's
// index; navAnchors records that paragraph as needing the anchor.
void NamePages(Book& b) {
    int number = 0;
    std::string file;
    for (Page& page : b.pages) {
        if (!page.merged) {
            char name[32];
            std::snprintf(name, sizeof name, "%.3d.html", ++number);
            file = name;
            page.name = file;
            page.file = file;
        } else {
            page.file = file;
            page.name = file + "#ncx" + std::to_string(page.first);
            b.navAnchors.insert(page.first);
        }
    }
}

// Appends the pages for footnotes and endnotes. It runs after NamePages because these files have
// names of their own; a heading page removed here was the last numbered file, so the other names
// stay valid.
void DivideNotes(Book& b, std::int64_t limit) {
    if (!b.hasNotes)
        return;
    int first = b.notesFirst;
    std::u16string title;
    // A last page of headings only ("Notes") leads into the notes.
    if (b.pages.size() > 1) {
        const Page& last = b.pages.back();
        // A merged page is not taken over, because its text is in the same file as the pages
        // before it. The size test above also makes sure that at least one main page remains.
        bool headingsOnly = !last.merged;
        for (int p = last.first; p <= b.lastMain && headingsOnly; ++p)
            headingsOnly = IsHeading(b, p);
        if (headingsOnly) {
            // The notes now begin at the heading's paragraph, so the heading is written at the top
            // of the first notes file, and its text becomes that file's title.
            first = last.first;
            title = last.title;
            b.pages.pop_back();
        }
    }
    int counter = 1;
    // As in DividePages, the first paragraph is accepted without a size test, so a note longer
    // than the limit still gets a page and the loop moves on.
    for (int k = first; k <= b.notesLast;) {
        Page page;
        page.first = k;
        page.notes = true;
        page.size = epub::TextSize(b.doc, k);
        int next = k + 1;
        while (next <= b.notesLast && page.size + epub::TextSize(b.doc, next) <= limit)
            page.size += epub::TextSize(b.doc, next++);
        page.name = page.file = counter == 1 ? std::string("notes.html") : "notes" + std::to_string(counter) + ".html";
        // Only the first notes page can have a title, so notes spread over several files appear
        // once in the navigation, and not at all when no heading page led into them.
        if (counter == 1)
            page.title = title;
        ++counter;
        b.pages.push_back(std::move(page));
        k = next;
    }
}

// The statistics of one level's records.
// The entry of the font's family with the smallest character set: the entries of one font for
// other scripts are one font to the book.
std::int32_t FamilyFont(std::int32_t font) {
    // An index outside the font list, or a missing font manager, gives the font back unchanged.
    if (!model::FontManager || font < 0 || static_cast<std::size_t>(font) >= model::FontManager->DocFonts().size())
        return font;
    const auto& fonts = model::FontManager->DocFonts();
    // Entries with the same key are compared by character set. The comparison is strict, so the
    // font itself stays when no entry of its family has a smaller one.
    const std::int32_t key = fonts[static_cast<std::size_t>(font)]->fontKey;
    std::int32_t chosen = font;
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i]->fontKey == key && fonts[i]->charset < fonts[static_cast<std::size_t>(chosen)]->charset)
            chosen = static_cast<std::int32_t>(i);
    return chosen;
}

// Reduces a character format to what the style sheet distinguishes, so that runs which would look
// the same in the book produce equal records and share one class. The records are compared byte by
// byte through FormatList::Key, hence the value-initialised start.
epub::RunRecord NormalizedRun(Book& b, const CharFormat& format, int p) {
    epub::RunRecord r{};
    r.f = format;
    CharFormat& f = r.f;
    if (b.settings.fontSave == 0)
        f[CharSlot::Font] = kMixed;
    else if (f[CharSlot::Font] != kMixed)
        f[CharSlot::Font] = FamilyFont(f[CharSlot::Font]);
    // Effects without a counterpart in the output are turned into the nearest one that has: double
    // strike becomes strike, shadow becomes bold, and embossed, engraved or automatic colour
    // becomes 0, black.
    if (f[CharSlot::DoubleStrike] == 1)
        f[CharSlot::Strike] = 1;
    if (f[CharSlot::Shadow] == 1)
        f[CharSlot::Bold] = 1;
    if (f[CharSlot::TextColor] == static_cast<std::int32_t>(model::kAutoColor) || f[CharSlot::Emboss] == 1 ||
        f[CharSlot::Engrave] == 1)
        f[CharSlot::TextColor] = 0;
    // These slots are cleared after the conversions above, which read several of them; clearing
    // first would lose double strike, shadow, emboss and engrave.
    for (const int slot : {CharSlot::DoubleStrike, CharSlot::UnderlineColor, CharSlot::CharStyle, CharSlot::SmallCaps,
                           CharSlot::AllCaps, CharSlot::Shadow, CharSlot::Outline, CharSlot::Emboss,
                           CharSlot::Engrave, CharSlot::HorzScale, CharSlot::Kerning, CharSlot::Language})
        f[slot] = kMixed;
    // Every underline style becomes the single value 1, so single and wavy underlines do not make
    // separate classes.
    if (f[CharSlot::Underline] != kMixed && f[CharSlot::Underline] != 0)
        f[CharSlot::Underline] = 1;
    const ParFormat& pf = b.doc.Paragraph(p)->format;
    r.lineSpacing = kMixed;
    // Line spacing enters the run record only when it is a multiple and the paragraph is outside
    // tables. Otherwise it stays kMixed and makes no difference between records.
    if (!b.doc.IsInTable(p) && model::GetParFormatAttr(pf, ParAttr::LineSpacingMultiple) == 1)
        r.lineSpacing = model::GetParFormatAttr(pf, ParAttr::LineSpacing);
    return r;
}

}  // namespace

namespace epub {

// Gives the paragraph format that the class rules are counted by. Attributes outside the kept set
// become kMixed, so two paragraphs that differ only in their borders or list, for example, share a
// class. Anyone looking up a paragraph's class must go through the same reduction, or the record
// will not be found.
ParFormat StatisticsParFormat(Book& b, int p) {
    ParFormat format = b.doc.Paragraph(p)->format;
    for (int a = 0; a < ParAttr::Count; ++a) {
        const bool kept = a == ParAttr::FirstIndent || a == ParAttr::LeftIndent || a == ParAttr::LineSpacing ||
                          a == ParAttr::LineSpacingMultiple || a == ParAttr::RightIndent || a == ParAttr::Alignment ||
                          a == ParAttr::KeepWithNext || a == ParAttr::KeepTogether || a == ParAttr::WidowControl ||
                          a == ParAttr::SpaceBefore || a == ParAttr::SpaceAfter;
        if (!kept)
            model::SetParFormatAttr(format, a, kMixed);
    }
    // A stored spacing of -20 is replaced by a fixed 280 before the record is counted, so it
    // shares a class with an explicit 280. Before the first paragraph of a story it becomes 0, so
    // no gap opens at the top.
    const bool first = p == b.doc.GetStoryStart(b.doc.GetStoryOfParagraph(p));
    if (model::GetParFormatAttr(format, ParAttr::SpaceBefore) == -20)
        model::SetParFormatAttr(format, ParAttr::SpaceBefore, first ? 0 : 280);
    if (model::GetParFormatAttr(format, ParAttr::SpaceAfter) == -20)
        model::SetParFormatAttr(format, ParAttr::SpaceAfter, 280);
    // Paragraphs on full-page picture pages lose their outer spacing, which could push the picture
    // over the page. pictureParagraph must therefore be filled before the statistics are counted.
    if (b.pictureParagraph.count(p)) {
        model::SetParFormatAttr(format, ParAttr::SpaceBefore, 0);
        model::SetParFormatAttr(format, ParAttr::SpaceAfter, 0);
    }
    if (b.doc.IsInTable(p))
        model::SetParFormatAttr(format, ParAttr::LineSpacingMultiple, kMixed);
    return format;
}

RunRecord NormalizeRun(Book& b, const CharFormat& format, int p) { return NormalizedRun(b, format, p); }

int LevelOf(Book& b, int p) { return b.level[static_cast<std::size_t>(p)]; }

std::string LevelName(std::size_t level) { return level == 0 ? "p" : "h" + std::to_string(level); }

std::string LevelTag(std::size_t level) { return level <= 6 ? LevelName(level) : "div"; }

std::string LevelSelector(std::size_t level) { return level <= 6 ? LevelName(level) : "." + LevelName(level); }

namespace {

// The list item a paragraph would be by its own format and its list's definition.
ListItem CandidateListItem(Book& b, int p) {
    // The default item has isItem false, so each early return below means that the paragraph is
    // written as ordinary text with its number in front.
    ListItem item;
    if (b.settings.forceManualLists || (IsHeading(b, p) && b.doc.GetStoryOfParagraph(p) == model::Story::Main))
        return item;
    const model::TPar& par = *b.doc.Paragraph(p);
    if (!par.HasNumberText())
        return item;
    // Paragraphs with borders, with shading or inside tables are never list items here.
    const std::int32_t borders = model::GetParFormatAttr(par.format, ParAttr::Borders);
    const std::int32_t shading = model::GetParFormatAttr(par.format, ParAttr::Shading);
    if ((borders > 0 && borders != kMixed) || shading >= 0 || b.doc.IsInTable(p))
        return item;
    const std::int32_t handle = model::GetParFormatAttr(par.format, ParAttr::List);
    const model::TAutoList* list = handle && handle != kMixed ? model::ListFromHandle(static_cast<std::uint32_t>(handle)) : nullptr;
    if (!list)
        return item;
    // The stored level is forced into the valid range before it is used to index the list's
    // levels.
    const int level = std::clamp(model::GetParFormatAttr(par.format, ParAttr::ListLevel), 0, model::kListLevelCount - 1);
    const model::TListLevel& def = list->Level(level);
    if (list->IsLevelBulleted(level)) {
        item.bulleted = true;
    } else {
        // A numbered paragraph qualifies only if an HTML list can show its number: first level,
        // one of the styles that StyleSheetHead has a list-style-type for, a number text of the
        // level's placeholder followed by a full stop, and a start at 1. Bullets carry no number
        // and qualify at any level.
        static constexpr int kStyles[] = {0, 1, 2, 3, 4, 22};
        const model::TListLevel& top = list->Level(0);
        const bool styled = std::find(std::begin(kStyles), std::end(kStyles), def.numberStyle) != std::end(kStyles);
        const bool dotted = top.numberText.size() == 2 && top.numberText[0] == 0 && top.numberText[1] == u'.';
        if (level != 0 || !styled || !dotted || top.start != 1 || def.follower != 0)
            return item;
        // An HTML list hangs its numbers to the left of the text, so a number without a negative
        // first-line indent would change its place.
        if (model::GetParFormatAttr(par.format, ParAttr::FirstIndent) >= 0)
            return item;
    }
    item.isItem = true;
    item.list = static_cast<std::uint32_t>(handle);
    item.level = level;
    item.style = item.bulleted ? -1 : def.numberStyle;
    ListRecord record{};
    record.format = StatisticsParFormat(b, p);
    // The class of a list item keeps just the indents at the sides and the alignment. Clearing the
    // rest lets items that differ in spacing or page control share one class.
    for (const int a : {ParAttr::FirstIndent, ParAttr::SpaceBefore, ParAttr::SpaceAfter, ParAttr::KeepWithNext,
                        ParAttr::KeepTogether, ParAttr::WidowControl, ParAttr::LineSpacing, ParAttr::LineSpacingMultiple})
        model::SetParFormatAttr(record.format, a, kMixed);
    record.level = level;
    record.style = item.style;
    item.record = record;
    return item;
}

// The number a numbered paragraph shows, without what follows it.
std::u16string ShownNumber(const model::TPar& par) {
    // The text after the number is a separator, and it must go before QualifyLists can compare the
    // number with "3." or the like.
    std::u16string text = model::GetListNumberText(par);
    while (!text.empty() && (text.back() == u'\t' || text.back() == u' '))
        text.pop_back();
    return text;
}

}  // namespace

// An HTML list numbers its items from 1 wherever it opens, so a numbered list whose shown
// numbers would differ is written with its numbers as text: one with a paragraph at another
// level or without a hanging indent, or one that goes on above 1 where its HTML list would
// open again (after a paragraph of another list, any other paragraph, a table or a page file's
// start). Within an open list, a number 1 starts the list again.
void QualifyLists(Book& b) {
    b.brokenLists.clear();
    b.listRestarts.clear();
    model::TDoc& doc = b.doc;
    // A new file closes any open HTML list, so the starts of unmerged pages matter here. The page
    // list, notes included, must be final before this runs.
    std::set<int> fileStarts;
    for (const Page& page : b.pages)
        if (!page.merged)
            fileStarts.insert(page.first);
    std::map<std::uint32_t, int> last;  // the last number of each list
    std::uint32_t open = 0;             // the numbered list an HTML list would hold open
    const int end = b.hasNotes ? b.notesLast : b.lastMain;
    for (int p = b.firstMain; p <= end; ++p) {
        model::TPar& par = *doc.Paragraph(p);
        // Leaving one story for the next, as from the main text to the notes, closes the list just
        // as a new file does.
        if (fileStarts.count(p) || doc.GetStoryOfParagraph(p) != doc.GetStoryOfParagraph(std::max(p - 1, 0)))
            open = 0;
        if (IsPageBreakParagraph(doc, p) || (p < static_cast<int>(b.tocOnly.size()) && b.tocOnly[static_cast<std::size_t>(p)]))
            continue;  // not written: an open list goes on
        const std::int32_t handle = par.HasNumberText() && par.IsNumbered() && !model::IsParFormatAttrMixed(par.format, ParAttr::List)
                                        ? model::GetParFormatAttr(par.format, ParAttr::List)
                                        : 0;
        const model::TAutoList* list = handle ? model::ListFromHandle(static_cast<std::uint32_t>(handle)) : nullptr;
        if (!list) {
            // Bullets nested in the open numbered list keep it open; anything else closes it.
            const ListItem item = CandidateListItem(b, p);
            if (!item.isItem || item.list != open)
                open = 0;
            continue;
        }
        const auto key = static_cast<std::uint32_t>(handle);
        const int level = model::GetParFormatAttr(par.format, ParAttr::ListLevel);
        // One such paragraph disqualifies the whole list and not only itself, since the numbers
        // before and after it would no longer follow each other in HTML.
        if (level != 0 || model::GetParFormatAttr(par.format, ParAttr::FirstIndent) >= 0) {
            b.brokenLists.insert(key);
            open = 0;
            continue;
        }
        const ListItem item = CandidateListItem(b, p);
        if (!item.isItem) {
            open = 0;
            continue;
        }
        const std::u16string shown = ShownNumber(par);
        // A qualifying list's numbers are "<number>." in the level's number style.
        const auto numberText = [&](int n) { return editing::FormatNumberText(doc, p, n, item.style) + u"."; };
        int number = 0;
        // A shown 1 is right in a fresh HTML list, and inside an open one it is recorded as a
        // restart. Any other number must be one more than the last of the open list. For items 1,
        // 2, a body paragraph, then 3, the paragraph has closed the list, so 3 matches neither
        // case and the list is marked broken.
        if (shown == numberText(1)) {
            number = 1;
            if (open == key && last[key] > 0)
                b.listRestarts.insert(p);
        } else if (open == key && shown == numberText(last[key] + 1)) {
            number = last[key] + 1;
        } else {
            b.brokenLists.insert(key);
        }
        // A number that did not fit is stored as 0 and closes the list, so the next paragraph is
        // not measured against it.
        last[key] = number;
        open = number ? key : 0;
    }
}

// The final answer for the writer: a numbered item of a broken list is turned back into ordinary
// text, while bullets of the same list stay items. QualifyLists must have run for this book; it
// works with CandidateListItem itself, so it does not depend on its own result.
ListItem ListItemOf(Book& b, int p) {
    ListItem item = CandidateListItem(b, p);
    if (item.isItem && !item.bulleted && b.brokenLists.count(item.list))
        return ListItem{};
    return item;
}

}  // namespace epub

namespace {

// Whether a TrueType or OpenType file's OS/2 fsType allows embedding (the restricted-licence
// bit 0x0002 forbids it); collections and unreadable files are not embedded.
bool FontAllowsEmbedding(const std::u16string& path) {
    // Reads only the 12-byte header, the table directory and two bytes of the OS/2 table, so large
    // font files are not loaded.
    std::ifstream in(WideToUtf8(path), std::ios::binary);
    std::string head(12, '\0');
    if (!in.read(head.data(), 12))
        return false;
    const auto u16 = [](const std::string& s, std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
    };
    const auto u32 = [&](const std::string& s, std::size_t at) { return u16(s, at) << 16 | u16(s, at + 2); };
    if (head.compare(0, 4, "ttcf") == 0)
        return false;
    // The number of tables is a big-endian 16-bit value at offset 4. Each directory entry takes 16
    // bytes: the tag, a checksum, the table's offset at byte 8 and its length.
    const unsigned tables = u16(head, 4);
    std::string directory(static_cast<std::size_t>(tables) * 16, '\0');
    if (tables == 0 || !in.read(directory.data(), static_cast<std::streamsize>(directory.size())))
        return false;
    for (unsigned t = 0; t < tables; ++t) {
        if (directory.compare(t * 16, 4, "OS/2") != 0)
            continue;
        std::string fsType(2, '\0');
        // fsType lies 8 bytes into the OS/2 table. An entry whose offset is 1000 therefore sends
        // the read to byte 1008.
        in.seekg(static_cast<std::streamoff>(u32(directory, t * 16 + 8)) + 8);
        if (!in.read(fsType.data(), 2))
            return false;
        return (u16(fsType, 0) & 0x0002) == 0;
    }
    // A font without an OS/2 table states no restriction and is accepted.
    return true;
}

// Compares family names without regard to ASCII case; letters outside ASCII must match exactly.
bool SameFamily(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<char16_t>(a[i] + 32) : a[i];
        const char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? static_cast<char16_t>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Copies the font file of every family and style the runs use into "Ops/fonts", once each.
void EmbedFonts(Book& b) {
    // Runs only in the embedding mode, after CountStatistics, since the run records tell which
    // fonts the book uses, and before StyleSheetHead, which writes a font-face rule for each entry
    // added here.
    if (b.settings.fontSave != 2 || !model::FontManager)
        return;
    // The user's fonts first, then the system's (read only when a family is not found there).
    TStringList names[2];
    // The lists are linked: the object of a family name is an index into the file list, and the
    // object of a file is its style, 1 for bold plus 2 for italic. Index 0 of the arrays holds the
    // user's fonts and index 1 the system's.
    TStringList files[2];
    model::CollectFontFiles(names[0], files[0]);
    bool systemRead = false;
    std::set<std::u16string> copied;
    for (const epub::Level& level : b.levels) {
        for (const epub::RunRecord& record : level.runs.items) {
            const std::int32_t font = record.f[CharSlot::Font];
            if (font == kMixed || font < 0 || static_cast<std::size_t>(font) >= model::FontManager->DocFonts().size())
                continue;
            const std::u16string family = model::FontManager->GetFontName(font);
            bool excepted = false;
            for (const std::u16string& name : b.settings.embedExceptions)
                excepted = excepted || SameFamily(name, family);
            if (excepted)
                continue;
            const bool bold = record.f[CharSlot::Bold] == 1, italic = record.f[CharSlot::Italic] == 1;
            const std::intptr_t style = (bold ? 1 : 0) | (italic ? 2 : 0);
            // Looks for a file with the family and exactly the wanted style. Bold italic is 3, and
            // when no file has it the result is empty rather than the regular face.
            const auto find = [&](int list) -> std::u16string {
                for (int i = 0; i < names[list].Count(); ++i) {
                    if (!SameFamily(names[list].GetWide(i), family))
                        continue;
                    const int entry = static_cast<int>(reinterpret_cast<std::intptr_t>(names[list].GetObject(i)));
                    if (entry >= 0 && entry < files[list].Count() &&
                        reinterpret_cast<std::intptr_t>(files[list].GetObject(entry)) == style)
                        return files[list].GetWide(entry);
                }
                return {};
            };
            std::u16string found = find(0);
            if (found.empty()) {
                // The system folders are scanned at most once for the book, at the first family
                // the user's fonts lack.
                if (!systemRead)
                    model::CollectFontFilesIn({u"/usr/local/share/fonts", u"/usr/share/fonts"}, names[1], files[1]);
                systemRead = true;
                found = find(1);
            }
            if (found.empty() || copied.count(found) || !FontAllowsEmbedding(found))
                continue;
            copied.insert(found);
            std::u16string file = ExtractFileNameW(found);
            // StyleSheetHead puts the name into url() without quotes, where a space would make the
            // value invalid.
            std::erase(file, u' ');
            const std::u16string target = b.ops + u"fonts/" + file;
            if (!CopyFileW(found.c_str(), target.c_str(), FALSE))
                throw std::runtime_error("Cannot copy the font file \"" + WideToUtf8(found) + "\".");
            b.fonts.push_back({family, file, bold, italic});
        }
    }
}

// Counts the formats in use at each heading level and settles the base record that the other runs
// are written against. Paragraph formats count once per paragraph and run formats by their
// characters, so the base is the format of most of the text and few runs need a class of their
// own.
void CountStatistics(Book& b) {
    model::TDoc& doc = b.doc;
    for (auto& level : b.levels)
        level = epub::Level{};
    b.listItems = epub::FormatList<epub::ListRecord>{};
    const int last = b.hasNotes ? b.notesLast : b.lastMain;
    for (int p = b.firstMain; p <= last; ++p) {
        epub::Level& level = b.levels[static_cast<std::size_t>(epub::LevelOf(b, p))];
        level.used = true;
        level.pars.Add(epub::StatisticsParFormat(b, p), 1);
        const epub::ListItem item = epub::ListItemOf(b, p);
        if (item.isItem)
            b.listItems.Add(item.record, 1);
        model::TPar& par = *doc.Paragraph(p);
        CharFormat chars = doc.defaultCharFormat;
        std::int64_t counted = 0;
        // Closes the run read so far and books its characters under the format that was in force.
        // It must be called before an attribute changes, and once more at the paragraph's end.
        const auto add = [&]() {
            if (counted <= 0)
                return;
            const epub::RunRecord record = NormalizedRun(b, chars, p);
            level.runs.Add(record, counted);
            // Small capitals need a second record at 80 percent of the size, counted like the
            // first. In half points, 24 becomes 24 * 8 / 10 = 19, rounded down.
            if (chars[CharSlot::SmallCaps] == 1) {
                epub::RunRecord small = record;
                small.f[CharSlot::Size] = chars[CharSlot::Size] * 8 / 10;
                level.runs.Add(small, counted);
            }
            counted = 0;
        };
        const std::uint8_t* data = par.Stream().Data();
        const int size = par.Stream().Size();
        for (int pos = 0; pos < size;) {
            const int length = model::StreamItemLength(data, pos, size);
            if (data[pos] != 0) {
                counted += length;
            } else if (length == model::kTagSize) {
                const int type = data[pos + 1];
                if (type <= model::TagType::LastAttribute) {
                    add();
                    chars[type] = static_cast<std::int32_t>(model::TagValueAt(data, pos));
                } else if (type == model::TagType::Wide || type == model::TagType::Special) {
                    // A wide character counts as one. Of the special characters only those with
                    // codes above the page break count, so breaks give no weight to a format.
                    if (type == model::TagType::Wide || (model::TagValueAt(data, pos) & 0xFF) > model::CharCode::PageBreak)
                        ++counted;
                }
            }
            pos += length;
        }
        add();
    }
    for (std::size_t l = 0; l < b.levels.size(); ++l) {
        epub::Level& level = b.levels[l];
        // A level without text still gets one record, made from the document's default format, so
        // Level::base can be called for every level.
        if (!level.runs.Has()) {
            epub::RunRecord base = NormalizedRun(b, doc.defaultCharFormat, b.firstMain);
            level.runs.Add(base, 1);
        }
        // The leading format becomes the base without underline, strike or background. CSS draws a
        // block's text decoration through all its content and an inner element cannot switch it
        // off, so these belong in run classes.
        epub::RunRecord base = level.runs.Leader();
        base.f[CharSlot::Underline] = 0;
        base.f[CharSlot::Strike] = 0;
        base.f[CharSlot::BackColor] = static_cast<std::int32_t>(model::kAutoColor);
        // Moves the base to position 0 and renumbers the other records. Positions serve as class
        // numbers, so they must not be used before this point.
        level.runs.MakeLeader(base);
        // A base without a definite size gets 24 half points, 12 pt, because the em sizes of the
        // level's run classes are measured against it.
        if (level.base().f[CharSlot::Size] == kMixed)
            level.runs.items[0].f[CharSlot::Size] = 24;
    }
}

// Leaves out attributes that equal the program's defaults, to keep the rules short. The record
// itself is not changed, so it can still be looked up.
std::string ParRuleCss(Book& b, const ParFormat& record) {
    ParFormat css = record;
    const ParFormat& defaults = model::DefaultParFormat();
    for (int a = 0; a < ParAttr::Count; ++a) {
        // Indents, spacing and widow control are written even at their default, because a reading
        // system has its own margins for paragraphs and headings that would apply otherwise.
        if (a == ParAttr::FirstIndent || a == ParAttr::LeftIndent || a == ParAttr::RightIndent ||
            a == ParAttr::WidowControl || a == ParAttr::SpaceBefore || a == ParAttr::SpaceAfter)
            continue;
        // The multiple flag says how the line spacing value is to be read, so it stays even when
        // it equals the default.
        if (a == ParAttr::LineSpacingMultiple)
            continue;
        if (model::GetParFormatAttr(css, a) == model::GetParFormatAttr(defaults, a))
            model::SetParFormatAttr(css, a, kMixed);
    }
    (void)b;
    return epub::EpubParFormatToCss(css, 22);
}

// Builds the rules in a fixed order: embedded fonts, page margins, the base rule of each used
// level with its paragraph classes, list items, and last the run classes. These depend on
// CountStatistics for the records and on EmbedFonts for the font faces.
std::vector<std::string> StyleSheetHead(Book& b) {
    std::vector<std::string> lines;
    for (const epub::EmbeddedFont& font : b.fonts)
        lines.push_back("@font-face{font-family:\"" + WideToUtf8(font.family) + "\";font-style:" +
                        (font.italic ? "italic" : "normal") + ";font-weight:" + (font.bold ? "bold" : "normal") +
                        ";src:url(fonts/" + WideToUtf8(font.file) + ")}");
    if (b.settings.saveMargins) {
        static const char* const kUnits[] = {"%", "in", "cm", "em", "pt", "px"};
        const std::string unit = kUnits[std::clamp(b.settings.marginUnit, 0, 5)];
        const auto& m = b.settings.margins;  // left, right, top, bottom
        // CSS wants top, right, bottom, left. Stored margins of 1, 2, 3 and 4 cm for left, right,
        // top and bottom come out as "3cm 2cm 4cm 1cm".
        lines.push_back("@page{margin:" + m[2] + unit + " " + m[1] + unit + " " + m[3] + unit + " " + m[0] + unit + "}");
        lines.push_back("body{margin:0}");
    }
    lines.push_back("a{text-decoration:inherit;color:inherit}");
    const CharFormat& defaults = b.doc.defaultCharFormat;
    for (std::size_t l = 0; l < b.levels.size(); ++l) {
        epub::Level& level = b.levels[l];
        if (!level.used)
            continue;
        const std::string element = epub::LevelName(l);
        const epub::RunRecord& base = level.base();
        epub::RunRecord css = base;
        // Slots equal to the document's defaults are left out of the base rule. Font and size are
        // kept, since a reading system's own defaults may differ from the document's.
        for (int s = 0; s < CharSlot::Count; ++s)
            if (s != CharSlot::Font && s != CharSlot::Size && css.f[s] == defaults[s])
                css.f[s] = kMixed;
        // Reading systems show headings in bold by default, so a heading level that is not bold
        // has to say so.
        if (l > 0 && base.f[CharSlot::Bold] == 0)
            css.f[CharSlot::Bold] = 0;
        if (css.f[CharSlot::TextColor] == 0)
            css.f[CharSlot::TextColor] = kMixed;
        css.f[CharSlot::VertAlign] = kMixed;
        css.lineSpacing = kMixed;
        const std::string charCss = epub::EpubCharFormatToCss(css, true, base.f[CharSlot::Size]);
        lines.push_back(epub::LevelSelector(l) + "{" + charCss + "}");
        // List items are li elements and not paragraphs, so they repeat the character rule of body
        // text.
        if (l == 0 && b.listItems.Has()) {
            lines.push_back("ol,ul{margin:0}");
            lines.push_back("li{" + charCss + "}");
            lines.push_back(".linone{list-style-type:none}");
        }
        for (std::size_t r = 0; r < level.pars.items.size(); ++r)
            lines.push_back("." + element + std::to_string(r) + "{" + ParRuleCss(b, level.pars.items[r]) + "}");
    }
    for (std::size_t n = 0; n < b.listItems.items.size(); ++n) {
        const epub::ListRecord& record = b.listItems.items[n];
        std::string type;
        switch (record.style) {
        case 1: type = "upper-roman"; break;
        case 2: type = "lower-roman"; break;
        case 3: type = "upper-alpha"; break;
        case 4: type = "lower-alpha"; break;
        case 22: type = "decimal-leading-zero"; break;
        // Bullet shapes repeat every three levels: level 0 is a disc, 1 a circle, 2 a square, and
        // 3 a disc again.
        case -1: type = record.level % 3 == 0 ? "disc" : record.level % 3 == 1 ? "circle" : "square"; break;
        default: type = "decimal"; break;
        }
        lines.push_back(".li" + std::to_string(n) + "{list-style-type:" + type + ";" +
                        ParRuleCss(b, record.format) + "}");
    }
    for (std::size_t l = 0; l < b.levels.size(); ++l) {
        epub::Level& level = b.levels[l];
        if (!level.used)
            continue;
        level.noClass.assign(level.runs.items.size(), false);
        const epub::RunRecord& base = level.base();
        // Starts at 1 because record 0 is the base, already covered by the level's own rule. The
        // other records are reduced to their differences: a run that is the base in italics keeps
        // only the italic slot.
        for (std::size_t r = 1; r < level.runs.items.size(); ++r) {
            epub::RunRecord record = level.runs.items[r];
            for (int s = 0; s < CharSlot::Count; ++s) {
                // A raised or lowered run keeps its size even where it equals the base.
                if (s == CharSlot::Size && record.f[CharSlot::VertAlign] != kMixed && record.f[CharSlot::VertAlign] != 0)
                    continue;
                if (record.f[s] == base.f[s])
                    record.f[s] = kMixed;
            }
            if (record.lineSpacing == base.lineSpacing)
                record.lineSpacing = kMixed;
            if (model::IsCharAttrsEmpty(record.f) && record.lineSpacing == kMixed) {
                level.noClass[r] = true;
                continue;
            }
            // Body text classes are named ".t3" and those of a heading level ".th13", here record
            // 3 of level 1, so the numbers of different levels do not collide.
            lines.push_back(".t" + (l == 0 ? std::string() : epub::LevelName(l)) + std::to_string(r) + "{" +
                            epub::EpubCharFormatToCss(record, false, base.f[CharSlot::Size]) + "}");
        }
    }
    return lines;
}

std::string MetaElement(const char* element, const std::u16string& text) {
    return std::string("<") + element + ">" + HtmlEscapeText(text) + "</" + element + ">";
}

// Builds the package file: metadata, the manifest of all files, the reading order and the guide.
// It has to follow the writing of the pages, because the manifest lines for pictures are collected
// there.
std::string BuildOpf(Book& b, const TSaveDocAsEbook_Options& meta, const std::u16string& identifier) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    x += "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"BookId\">\r\n";
    x += "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:opf=\"http://www.idpf.org/2007/opf\">\r\n";
    x += MetaElement("dc:title", meta.title) + "\r\n";
    const std::u16string author = meta.author.empty() ? std::u16string(u"Anonymous") : meta.author;
    x += "<dc:creator opf:file-as=\"" + EpubEscapeAttr(AuthorFileAs(author)) + "\" opf:role=\"aut\">" +
         HtmlEscapeText(author) + "</dc:creator>\r\n";
    // Empty metadata fields are left out instead of being written as empty elements.
    const auto optional = [&](const char* element, const std::u16string& text) {
        if (!text.empty())
            x += MetaElement(element, text) + "\r\n";
    };
    optional("dc:subject", meta.subject);
    optional("dc:description", meta.description);
    optional("dc:publisher", meta.publisher);
    optional("dc:date", meta.date);
    x += "<dc:identifier id=\"BookId\">" + HtmlEscapeText(identifier) + "</dc:identifier>\r\n";
    x += "<dc:language>" + b.language + "</dc:language>\r\n";
    optional("dc:coverage", meta.coverage);
    optional("dc:rights", meta.rights);
    if (!meta.price.empty())
        x += "<meta name=\"price\" content=\"" + EpubEscapeAttr(meta.price) + "\"/>\r\n";
    if (b.cover)
        x += "<meta name=\"cover\" content=\"cover\"/>\r\n";
    x += "</metadata>\r\n<manifest>\r\n";
    x += "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\r\n";
    x += "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\r\n";
    if (b.coverZoomed)
        x += "<item id=\"coverstyle\" href=\"cover.css\" media-type=\"text/css\"/>\r\n";
    // Merged pages have no file of their own and are skipped, here and in the spine. The last five
    // characters, ".html", are cut off: "001.html" gets the id "id001", since an XML id may not
    // begin with a digit.
    for (const Page& page : b.pages)
        if (!page.merged)
            x += "<item id=\"id" + page.file.substr(0, page.file.size() - 5) + "\" href=\"" + page.file +
                 "\" media-type=\"application/xhtml+xml\"/>\r\n";
    for (std::size_t i = 0; i < b.fonts.size(); ++i)
        x += "<item id=\"idfont" + std::to_string(i + 1) + "\" href=\"fonts/" + EpubEscapeAttr(b.fonts[i].file) +
             "\" media-type=\"application/vnd.ms-opentype\"/>\r\n";
    for (const std::string& item : b.manifest)
        x += item + "\r\n";
    x += "</manifest>\r\n<spine toc=\"ncx\">\r\n";
    for (const Page& page : b.pages) {
        if (page.merged)
            continue;
        x += "<itemref idref=\"id" + page.file.substr(0, page.file.size() - 5) + "\"";
        // Takes the cover out of the linear reading order; the guide below still refers to it.
        if (!b.coverPage.empty() && page.file == b.coverPage)
            x += " linear=\"no\"";
        x += "/>\r\n";
    }
    x += "</spine>\r\n";
    // BookmarkHref gives an empty text for a bookmark that is missing or unset. The guide element
    // is written only when at least one of its three references exists.
    const std::string toc = b.BookmarkHref(meta.tocBookmark), start = b.BookmarkHref(meta.startBookmark);
    if (!b.coverPage.empty() || !toc.empty() || !start.empty()) {
        x += "<guide>\r\n";
        if (!b.coverPage.empty())
            x += "<reference type=\"cover\" title=\"Cover\" href=\"" + b.coverPage + "\"/>\r\n";
        if (!toc.empty())
            x += "<reference type=\"toc\" title=\"Table of Contents\" href=\"" + toc + "\"/>\r\n";
        if (!start.empty())
            x += "<reference type=\"text\" title=\"Beginning\" href=\"" + start + "\"/>\r\n";
        x += "</guide>\r\n";
    }
    x += "</package>";
    return x;
}

// Builds the navigation tree from the titled pages, merged ones included, which are reached
// through the anchor in their name. The stack of open entries turns the flat list into nested
// elements: levels 0, 1, 1, 0 give an entry with two children followed by a second top-level
// entry.
std::string BuildNcx(Book& b, const TSaveDocAsEbook_Options& meta, const std::u16string& identifier) {
    std::string points;
    int order = 0, depth = 1;
    // Titled pages nest below the titled page before them with a smaller relative level.
    struct Open {
        int level;
    };
    std::vector<Open> open;
    const auto levelOf = [&](const Page& page) {
        // Notes, and titled pages that do not begin with a heading, stand at the top level.
        return page.notes ? 0 : b.relLevel[static_cast<std::size_t>(page.first)] == 9 ? 0 : b.relLevel[static_cast<std::size_t>(page.first)];
    };
    for (const Page& page : b.pages) {
        if (page.title.empty())
            continue;
        const int level = levelOf(page);
        // An entry of the same or a deeper level cannot be the parent, so it is closed first. What
        // remains open is the nearest earlier entry with a smaller level.
        while (!open.empty() && open.back().level >= level) {
            points += "</navPoint>\r\n";
            open.pop_back();
        }
        ++order;
        points += "<navPoint id=\"navpoint-" + std::to_string(order) + "\" playOrder=\"" + std::to_string(order) +
                  "\"><navLabel><text>" + HtmlEscapeText(page.title) + "</text></navLabel><content src=\"" +
                  page.name + "\"/>\r\n";
        open.push_back({level});
        // The depth is the deepest nesting really written, not the heading level: a level 2 entry
        // directly under a level 0 one gives 2.
        depth = std::max(depth, static_cast<int>(open.size()));
    }
    while (!open.empty()) {
        points += "</navPoint>\r\n";
        open.pop_back();
    }
    // The navigation map may not be empty, so a book without titled pages gets one entry with the
    // book's title, pointing to its first page.
    if (order == 0 && !b.pages.empty())
        points = "<navPoint id=\"navpoint-1\" playOrder=\"1\"><navLabel><text>" + HtmlEscapeText(meta.title) +
                 "</text></navLabel><content src=\"" + b.pages[0].name + "\"/></navPoint>\r\n";
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    x += "<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" \"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\r\n";
    x += "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" xml:lang=\"" + b.language + "\" version=\"2005-1\">\r\n";
    // This uid must equal the package's identifier; both builders get the same text from
    // WriteEpubOnce.
    x += "<head>\r\n<meta name=\"dtb:uid\" content=\"" + EpubEscapeAttr(identifier) + "\"/>\r\n";
    x += "<meta name=\"dtb:depth\" content=\"" + std::to_string(depth) + "\"/>\r\n";
    x += "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\r\n<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\r\n</head>\r\n";
    x += "<docTitle><text>" + HtmlEscapeText(meta.title) + "</text></docTitle>\r\n";
    x += "<navMap>\r\n" + points + "</navMap>\r\n</ncx>";
    return x;
}

// Fills the arrays that the later steps index by paragraph: heading levels, full-page pictures,
// forced page starts and contents-only headings, and finds the main language. The arrays cover the
// whole document, so any paragraph number is a valid index, but only the main text and the notes
// are examined.
void AnalyseParagraphs(Book& b) {
    model::TDoc& doc = b.doc;
    const int count = doc.ParagraphCount();
    b.level.assign(static_cast<std::size_t>(count), 0);
    b.relLevel.assign(static_cast<std::size_t>(count), 9);
    b.fullPage.assign(static_cast<std::size_t>(count), false);
    b.mustStart.assign(static_cast<std::size_t>(count), false);
    b.tocOnly.assign(static_cast<std::size_t>(count), false);
    // Above any real heading level, so the first heading found replaces it. Without headings it is
    // never used.
    int smallest = 10;
    std::map<int, int> languages;
    const int last = b.hasNotes ? b.notesLast : b.lastMain;
    for (int p = b.firstMain; p <= last; ++p) {
        model::NormalizeParagraphStream(*doc.Paragraph(p));
        const int level = epub::HeadingLevelOf(doc, p);
        b.level[static_cast<std::size_t>(p)] = level;
        if (level > 0)
            smallest = std::min(smallest, level);
        // The language the paragraph begins with: every paragraph starts from the program's
        // default format, whatever the document's default language is.
        std::int32_t language = model::DefaultCharFormat()[CharSlot::Language];
        model::TPar& par = *doc.Paragraph(p);
        const std::uint8_t* data = par.Stream().Data();
        const int size = par.Stream().Size();
        // Looks only at the tags before the first text byte. The last language tag among them
        // wins.
        for (int pos = 0; pos + model::kTagSize <= size && data[pos] == 0; pos += model::kTagSize)
            if (data[pos + 1] == CharSlot::Language)
                language = static_cast<std::int32_t>(model::TagValueAt(data, pos));
        // The low ten bits are the primary language, so regional variants count together: 0x0409
        // gives 9 and 0x0C07 gives 7.
        ++languages[language & 0x3FF];
    }
    // Levels are taken relative to the highest one in use. A document with headings 2 and 3 only
    // gets 0 and 1, so its chapters still count as top level when pages are merged.
    for (int p = b.firstMain; p <= last; ++p) {
        const int level = b.level[static_cast<std::size_t>(p)];
        if (level > 0)
            b.relLevel[static_cast<std::size_t>(p)] = level - smallest;
    }
    // A separate pass, because MustStartPage asks IsHeading, and the relative levels are known
    // only after all paragraphs have been seen.
    for (int p = b.firstMain; p <= b.lastMain; ++p) {
        b.fullPage[static_cast<std::size_t>(p)] = StartsWithFullPagePicture(b, p);
        b.mustStart[static_cast<std::size_t>(p)] = MustStartPage(b, p);
        if (IsHeading(b, p)) {
            // A heading whose first character (after a page break) is struck through.
            model::TPar& par = *doc.Paragraph(p);
            // Applies the formatting tags in front of the first real character, stepping over one
            // page break and object tags, to see whether that character is struck through. Such a
            // heading gives a navigation entry without being shown in the text.
            CharFormat chars = doc.defaultCharFormat;
            const std::uint8_t* data = par.Stream().Data();
            const int size = par.Stream().Size();
            int pos = 0;
            bool seenBreak = false;
            while (pos < size) {
                const int length = model::StreamItemLength(data, pos, size);
                if (data[pos] == 0 && length == model::kTagSize && data[pos + 1] <= model::TagType::LastAttribute) {
                    chars[data[pos + 1]] = static_cast<std::int32_t>(model::TagValueAt(data, pos));
                } else if (data[pos] == 0 && length == model::kTagSize && data[pos + 1] == model::TagType::Special &&
                           (model::TagValueAt(data, pos) & 0xFF) == model::CharCode::PageBreak && !seenBreak) {
                    seenBreak = true;
                } else if (data[pos] == 0 && length == model::kTagSize && data[pos + 1] >= model::TagType::ObjectStart) {
                } else {
                    break;
                }
                pos += length;
            }
            // The position test makes sure that a character was reached, so formatting at the end
            // of an otherwise empty paragraph does not count.
            b.tocOnly[static_cast<std::size_t>(p)] = pos < size && chars[CharSlot::Strike] == 1 && par.Length() > 1;
        }
    }
    // The comparison is strict and the map is sorted by id, so of two equally frequent languages
    // the one with the smaller id wins.
    int best = 9, bestCount = -1;
    for (const auto& [language, n] : languages)
        if (n > bestCount) {
            best = language;
            bestCount = n;
        }
    b.primaryLanguage = best;
    b.language = EpubLanguageCode(best);
}

// The cover: the picture the "_ebook_cover" bookmark covers, else the first paragraph's only
// character when it is a large picture; an empty bookmark means no cover.
void FindCover(Book& b) {
    model::TDoc& doc = b.doc;
    b.cover = 0;
    b.coverParagraph = -1;
    // Without a bookmark the picture must be the only character of a main paragraph outside
    // tables, and large enough for IsCoverCandidate.
    const auto onlyPicture = [&](int p) -> std::uint32_t {
        if (p < b.firstMain || p > b.lastMain || doc.IsInTable(p) || doc.Paragraph(p)->Length() != 2)
            return 0;
        const std::uint32_t handle = epub::ShapeAt(doc, p, 0);
        model::TShape* shape = handle ? epub::ShapeOf(handle) : nullptr;
        return shape && IsCoverCandidate(*shape) ? handle : 0;
    };
    if (model::TField* mark = editing::FindBookmark(doc, u"_ebook_cover")) {
        model::DocRange range{};
        if (!model::DocObjectRange(doc, mark->Handle(), range))
            range = mark->range;
        const bool empty = range.start.paragraph == range.end.paragraph && range.start.offset == range.end.offset;
        if (!empty) {
            const std::uint32_t handle = epub::ShapeAt(doc, range.start.paragraph, range.start.offset);
            // A bookmarked picture is accepted at any size, but it too must stand alone in its
            // paragraph and outside a table.
            if (handle && doc.Paragraph(range.start.paragraph)->Length() == 2 && !doc.IsInTable(range.start.paragraph)) {
                b.cover = handle;
                b.coverParagraph = range.start.paragraph;
            }
        }
    } else {
        int p = b.firstMain;
        // A contents-only heading in front does not hide the cover, so the search goes on with the
        // paragraph after it.
        if (p + 1 <= b.lastMain && IsHeading(b, p) && b.tocOnly[static_cast<std::size_t>(p)])
            ++p;
        if (const std::uint32_t handle = onlyPicture(p)) {
            b.cover = handle;
            b.coverParagraph = p;
        }
    }
    if (b.cover) {
        // A cover is shown zoomed to fit whether or not the document zooms it.
        b.coverZoomed = true;
        // Makes DividePages give the cover a page of its own. The call must therefore come after
        // AnalyseParagraphs, which resets these flags, and before the division.
        b.fullPage[static_cast<std::size_t>(b.coverParagraph)] = true;
    }
}

// All bounds are inclusive. Footnotes come before endnotes, so the notes range starts with the
// footnotes if there are any and ends with the endnotes if there are any. Without notes the range
// keeps its initial, empty state.
void SetStoryBounds(Book& b) {
    model::TDoc& doc = b.doc;
    b.firstMain = doc.GetStoryStart(model::Story::Main);
    b.lastMain = std::max(b.firstMain, doc.GetStoryEnd(model::Story::Main));
    b.hasNotes = doc.StoryCount(model::Story::Footnotes) + doc.StoryCount(model::Story::Endnotes) > 0;
    if (b.hasNotes) {
        b.notesFirst = doc.StoryCount(model::Story::Footnotes) > 0 ? doc.GetStoryStart(model::Story::Footnotes)
                                                                    : doc.GetStoryStart(model::Story::Endnotes);
        b.notesLast = doc.StoryCount(model::Story::Endnotes) > 0 ? doc.GetStoryEnd(model::Story::Endnotes)
                                                                  : doc.GetStoryEnd(model::Story::Footnotes);
    }
}

// Ids for every document object in order of appearance, and where each one lives.
void NumberObjects(Book& b) {
    model::TDoc& doc = b.doc;
    b.ids.clear();
    b.objectParagraph.clear();
    b.noteNumbers.clear();
    int footnotes = 0, endnotes = 0;
    const int last = b.hasNotes ? b.notesLast : b.lastMain;
    for (int p = b.firstMain; p <= last; ++p) {
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            // An object met again keeps its first id and paragraph. Ids start at 1 and form the
            // "#a" anchors in BookmarkHref.
            if (type == model::TagType::ObjectStart && !b.ids.count(value)) {
                const int id = static_cast<int>(b.ids.size()) + 1;
                b.ids[value] = id;
                b.objectParagraph[value] = p;
                model::TField* field = model::FieldFromHandle(value);
                // Footnotes and endnotes are counted separately, each from 1 through the whole
                // book.
                if (field && field->kind == model::FieldKind::NoteReference)
                    b.noteNumbers[value] = field->endnote ? ++endnotes : ++footnotes;
            }
            return true;
        });
    }
}

}  // namespace

namespace epub {

// Runs the analysis on a temporary Book, whose results are thrown away except for the cover.
// Default settings are enough, as none of the three steps reads them; they are a named variable
// because Book keeps a reference.
std::uint32_t FindCoverPicture(model::TDoc& document, int& paragraph) {
    const EbookSettings settings;
    Book b(document, settings);
    SetStoryBounds(b);
    AnalyseParagraphs(b);
    FindCover(b);
    paragraph = b.coverParagraph;
    return b.cover;
}

// Takes the last page that starts at or before the paragraph: with pages starting at 0, 10 and 25,
// paragraph 12 is in the second. Merged pages carry their file too, so no special case is needed.
std::string Book::PageFileOf(int paragraph) const {
    std::string file;
    for (const Page& page : pages) {
        if (page.first > paragraph)
            break;
        file = page.file;
    }
    return file.empty() && !pages.empty() ? pages.front().file : file;
}

std::string Book::BookmarkHref(const std::u16string& name) {
    if (name.empty())
        return {};
    model::TField* mark = editing::FindBookmark(doc, name);
    if (!mark)
        return {};
    // A bookmark outside the main text and the notes was not given an id by NumberObjects, so
    // there is nothing to link to.
    const auto at = objectParagraph.find(mark->Handle());
    const auto id = ids.find(mark->Handle());
    if (at == objectParagraph.end() || id == ids.end())
        return {};
    return PageFileOf(at->second) + "#a" + std::to_string(id->second);
}

}  // namespace epub

// Writes the complete book once for a given page limit, in characters, and reports the real file
// sizes. Each call starts from a fresh Book, so nothing of an earlier attempt remains. The steps
// depend on each other's results, from paragraphs to pages, numbering, statistics, page files and
// finally the style sheet and package, so their order must be kept.
EpubWriteStats WriteEpubOnce(model::TDoc& doc, const std::u16string& path, const TSaveDocAsEbook_Options& metadata,
                             const EbookSettings& settings, std::int64_t limit) {
    Book b(doc, settings);
    char16_t temp[1024] = {};
    GetTempPathW(1023, temp);
    // Unique to this process and this book; another program writing at the same moment takes
    // another name.
    static int serial = 0;
    std::u16string folder;
    bool made = false;
    // The serial number changes with each attempt, so a name that is already taken leads to
    // another one. After 100 failures the write is given up.
    for (int attempt = 0; attempt < 100 && !made; ++attempt) {
        folder = std::u16string(temp) + u"~QilEpub" + Utf8ToWide(std::to_string(getpid())) + u"_" +
                 Utf8ToWide(std::to_string(GetTickCount() & 0x7FFFFFFF)) + u"_" + Utf8ToWide(std::to_string(++serial));
        made = platform::CreatePrivateFolderW(folder.c_str());
    }
    if (!made)
        throw std::runtime_error("Cannot create the temporary folder.");
    // Deletes the temporary folder whenever the function is left, by the return or by an exception
    // in any of the steps below.
    struct Cleanup {
        std::u16string folder;
        ~Cleanup() { platform::DeleteTreeNoFollow(WideToUtf8(folder)); }
    } cleanup{folder};
    b.folder = folder + u"/";
    b.ops = b.folder + u"Ops/";
    for (const char16_t* sub : {u"Ops", u"Ops/images", u"Ops/fonts", u"META-INF"})
        if (!ForceFolders(b.folder + sub))
            throw std::runtime_error("Cannot create the temporary folder.");

    SetStoryBounds(b);
    // The list numbers must be current before titles are taken from headings and before
    // QualifyLists compares the shown numbers.
    editing::RebuildListNumbers(doc);
    AnalyseParagraphs(b);
    FindCover(b);
    DividePages(b, limit);
    EpubWriteStats stats;
    stats.mergeable = MergePages(b, limit);
    NamePages(b);
    // An opening page without a heading would be missing from the navigation. It gets the book's
    // title when it is the only page and "Title page" in the book's language otherwise. If it
    // begins with a lone page break it stays untitled.
    if (!b.pages.empty() && b.pages[0].title.empty() && !epub::IsPageBreakParagraph(doc, b.pages[0].first)) {
        int unmerged = 0;
        for (const Page& page : b.pages)
            unmerged += page.merged ? 0 : 1;
        b.pages[0].title = unmerged == 1 && b.pages.size() == 1 ? metadata.title : EpubTitlePageName(b.primaryLanguage);
    }
    DivideNotes(b, limit);
    // Collects the paragraphs of picture pages once the pages are final. StatisticsParFormat needs
    // them, so this comes before CountStatistics.
    for (const Page& page : b.pages)
        if (page.picture)
            for (int p = page.first; p <= PageEnd(b, static_cast<std::size_t>(&page - b.pages.data())) && p <= b.lastMain; ++p)
                b.pictureParagraph.insert(p);
    NumberObjects(b);
    epub::QualifyLists(b);
    CountStatistics(b);
    EmbedFonts(b);

    std::u16string identifier = metadata.identifier;
    // Made once here, so the package and the navigation file carry the same identifier.
    if (identifier.empty())
        identifier = u"QLR-" + Utf8ToWide(NewGuidText());
    // The pages come before the style sheet and the package file, because the cell and line
    // classes and the picture manifest lines are still empty at this point and those files list
    // them.
    for (std::size_t i = 0; i < b.pages.size(); ++i) {
        if (b.pages[i].merged)
            continue;
        const std::int64_t size = epub::WriteEpubPage(b, i);
        stats.totalSize += size;
        stats.largestPage = std::max(stats.largestPage, size);
        ++stats.pages;
    }
    std::vector<std::string> css = StyleSheetHead(b);
    for (std::size_t i = 0; i < b.cellClasses.size(); ++i)
        css.push_back(".td" + std::to_string(i) + "{" + b.cellClasses[i] + "}");
    for (std::size_t i = 0; i < b.lineClasses.size(); ++i)
        css.push_back(".hr" + std::to_string(i) + "{" + b.lineClasses[i] + "}");
    std::string sheet;
    for (const std::string& line : css)
        sheet += line + "\r\n";
    epub::WriteFileBytes(b.ops + u"style.css", sheet);
    if (b.coverZoomed)
        epub::WriteFileBytes(b.ops + u"cover.css", "body{margin:0}\r\n.p0{text-indent:0;margin:0;text-align:center}\r\n");
    epub::WriteFileBytes(b.ops + u"content.opf", BuildOpf(b, metadata, identifier));
    epub::WriteFileBytes(b.ops + u"toc.ncx", BuildNcx(b, metadata, identifier));
    epub::WriteFileBytes(b.folder + u"META-INF/container.xml",
                         "<?xml version=\"1.0\"?><container version=\"1.0\" "
                         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                         "full-path=\"Ops/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
                         "</container>");
    // These are global settings of the zip code. They are changed for this one archive and put
    // back, so other zip files keep their own behaviour.
    const std::string savedMime = ZipMimeType;
    const bool savedStore = ZipStorePictures;
    ZipMimeType = "application/epub+zip";
    ZipStorePictures = true;
    const bool zipped = ZipFolder(folder, path);
    ZipMimeType = savedMime;
    ZipStorePictures = savedStore;
    if (!zipped)
        throw std::runtime_error("Cannot write \"" + WideToUtf8(path) + "\".");
    return stats;
}

namespace {

// Writes the book; with the size control, again with smaller page limits until no page file
// is larger than 250,000 bytes (or its size stops changing).
void WriteSizeControlled(model::TDoc& document, const std::u16string& path, const TSaveDocAsEbook_Options& metadata,
                         const EbookSettings& settings) {
    // In effect unlimited: with this value, only headings, pictures and forced starts divide the
    // text.
    constexpr std::int64_t kNoLimit = 2147483647;
    if (!settings.sizeControl) {
        WriteEpubOnce(document, path, metadata, settings, kNoLimit);
        return;
    }
    // A first guess in characters, somewhat below the 250,000 bytes allowed, since markup is added
    // to the text.
    std::int64_t limit = 245000;
    EpubWriteStats stats = WriteEpubOnce(document, path, metadata, settings, limit);
    // When the whole book fits into one file's allowance and there are pages left to join, it is
    // written again without a limit, which lets every group merge fully.
    if (stats.totalSize <= 250000 && stats.mergeable >= 2) {
        WriteEpubOnce(document, path, metadata, settings, kNoLimit);
        return;
    }
    std::int64_t largest = stats.largestPage;
    while (largest > 250000) {
        // Scales the limit by how far the largest file was over. If a limit of 245,000 gave
        // 500,000 bytes, the next one is 245,000 * 249,000 / 500,000 = 122,010. It never falls
        // below 1.
        limit = std::max<std::int64_t>(1, limit * 249000 / largest);
        stats = WriteEpubOnce(document, path, metadata, settings, limit);
        // The largest file did not change, as happens when it holds a single long paragraph or
        // table that no limit can divide, so more attempts would not end.
        if (stats.largestPage == largest)
            break;
        largest = stats.largestPage;
    }
}

}  // namespace

// Runs an export from start to finish: it prepares the document, finds the cover and the
// bookmarks, and writes the book, several times if the size control asks for it. The two bookmark
// names in the caller's metadata are overwritten.
void ExportEbook(model::TDoc& document, const std::u16string& path, TSaveDocAsEbook_Options& metadata,
                 const EbookSettings& settings) {
    const bool temporaryView = document.viewMode == 0;
    if (temporaryView)
        document.EnterTemporaryViewMode(1);
    // Declared before the preparation, so it is destroyed after it: the document's changes are
    // committed first, and only then is the temporary view left, also after an exception.
    struct Restore {
        model::TDoc& doc;
        bool on;
        ~Restore() {
            if (on)
                doc.LeaveTemporaryViewMode(true);
        }
    } restore{document, temporaryView};
    // The document's own changes, one undoable step (committed also when the write fails).
    epub::EbookPreparation preparation(document);
    {
        // Used only for the paragraph range. Splitting changes the paragraph numbers, so these
        // bounds are dropped at once and every later step works them out again.
        Book bounds(document, settings);
        SetStoryBounds(bounds);
        preparation.SplitForPages(bounds.firstMain, bounds.hasNotes ? bounds.notesLast : bounds.lastMain);
    }
    int coverParagraph = -1;
    // Searched after the splitting, since a picture may only then stand in a paragraph of its own,
    // and its paragraph number would otherwise be out of date.
    if (const std::uint32_t cover = epub::FindCoverPicture(document, coverParagraph))
        preparation.ZoomToFit(cover, coverParagraph);
    // Names left from an earlier export must not survive when this document has no table of
    // contents.
    metadata.tocBookmark.clear();
    metadata.startBookmark.clear();
    preparation.MarkTableOfContents(metadata);
    WriteSizeControlled(document, path, metadata, settings);
    preparation.Commit();
}

}  // namespace formats
