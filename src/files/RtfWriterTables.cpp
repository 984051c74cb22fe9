/*
 * Writes the parts of an RTF document around its running text: the font, colour, style and list
 * tables, information, settings and sections, and the groups for headers, notes, fields,
 * bookmarks, pictures and shapes. Output goes through one shared context, whose chars and par
 * record what a reader has at that point; code that opens a group changing them puts them back
 * after it. Object tags drive the inline parts: a field's start pushes the state and its end pops
 * it, a note reference's start only parks the note, and a shape anchor writes the shape with its
 * picture inside. The tables expect the used fonts, colours and lists to be gathered in the frame
 * already.
 */
#include "files/RtfWriterTables.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <utility>

#include "files/ReaderFields.h"
#include "framework/CodePages.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "platform/Gdi.h"
#include "platform/Metafile.h"
#include "platform/User.h"

namespace files {

using model::CharFormat;
namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;
using model::ParFormat;
using model::TDoc;
using model::TField;
using namespace RtfKw;

namespace {

// A style's hot key: the virtual key in bits 8-15, the modifiers in bits 0-2.
constexpr std::int32_t kHotKeyShift = 1;
constexpr std::int32_t kHotKeyAlt = 2;
constexpr std::int32_t kHotKeyCtrl = 4;

// An index outside the document's fonts, or a missing font manager, gives a common face name, so a
// font table entry can still be written for it.
std::u16string FontName(std::int32_t index) {
    if (model::FontManager && index >= 0 && static_cast<std::size_t>(index) < model::FontManager->DocFonts().size())
        return model::FontManager->GetFontName(index);
    return u"Times New Roman";
}

// The charset stored with the font, except that an installed font marked 1 ("default") takes the
// charset of its installed family, which says more. The family index is checked against the list
// because a font need not have one.
int GivenFontCharset(std::int32_t index) {
    if (model::FontManager && index >= 0 && static_cast<std::size_t>(index) < model::FontManager->DocFonts().size()) {
        const model::TRegFont& font = model::FontManager->DocFont(index);
        const auto& families = model::FontManager->Families();
        if (font.installed && font.charset == 1 && font.familyIndex >= 0 &&
            static_cast<std::size_t>(font.familyIndex) < families.size())
            return families[static_cast<std::size_t>(font.familyIndex)].charset;
    }
    return model::FontCharsetOf(index);
}

// The Windows pages for Japanese, simplified Chinese, Korean and traditional Chinese, in which a
// character can take two bytes.
bool IsDoubleBytePage(unsigned page) { return page == 932 || page == 936 || page == 949 || page == 950; }

// The slots of format that are set and differ from the document's defaults.
void WriteSetCharSlots(RtfWriteContext& wc, const CharFormat& format) {
    // kMixed marks a slot the format leaves open. Writing it as a value would turn "not set" into
    // formatting.
    for (int slot = 0; slot < CharSlot::Count; ++slot)
        if (format[slot] != model::kMixed && format[slot] != wc.doc.defaultCharFormat[slot])
            WriteRtfCharAttr(wc, slot, format[slot]);
}

// A standard built-in style goes out under its base name in lower case, so a base name "Heading 1"
// is written "heading 1"; the rest keep their display name. Either choice falls back to the other
// name when its own is empty.
std::u16string StyleName(const model::TStyle& style) {
    if (style.IsStandardBuiltIn()) {
        std::u16string name = style.baseName.empty() ? style.displayName : style.baseName;
        // Folds A to Z by hand, so the result does not depend on the locale and other letters stay
        // as they are.
        for (char16_t& c : name)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return name;
    }
    return style.displayName.empty() ? style.baseName : style.displayName;
}

// Takes the format by value, so the clearing below never reaches the style itself. The style
// attribute goes because WriteStyle has already numbered the entry, and the outline level goes for
// headings and for level 9. Comparing with an all-mixed format makes each attribute still set
// count as a change.
void WriteStyleParFormat(RtfWriteContext& wc, ParFormat format, bool heading) {
    model::ClearParFormatAttr(format, ParAttr::Style);
    if (heading || model::GetParFormatAttr(format, ParAttr::OutlineLevel) == 9)
        model::ClearParFormatAttr(format, ParAttr::OutlineLevel);
    WriteRtfParFormat(wc, format, model::AllMixedParFormat());
}

// Writes the style's shortcut, or nothing when the key byte is 0. For example 0x7005 holds key
// 0x70 (112) and modifiers 5, which is Shift and Ctrl, and gives \shift\ctrl and \fn1.
void WriteHotKey(RtfWriteContext& wc, std::int32_t hotKey) {
    const std::int32_t key = (hotKey >> 8) & 0xFF;
    if (key == 0)
        return;
    WriteRtfIgnorableStart(wc, kKeycode);
    if (hotKey & kHotKeyShift)
        WriteRtfControlWord(wc, kShift);
    if (hotKey & kHotKeyCtrl)
        WriteRtfControlWord(wc, kCtrl);
    if (hotKey & kHotKeyAlt)
        WriteRtfControlWord(wc, kAlt);
    WriteRtfString(wc, " ");
    // Virtual keys 112 to 135 are F1 to F24, so subtracting 111 gives the number of the function
    // key.
    if (key >= 112 && key <= 135) {
        WriteRtfNumber(wc, kFn, key - 111);
    } else {
        // For letters and digits the virtual key code equals the ASCII code, so the key can go out
        // as that character.
        const char c = static_cast<char>(key);
        WriteRtfText(wc, std::string_view(&c, 1));
    }
    WriteRtfGroupEnd(wc);
}

// One stylesheet entry: number, hot key, links to other styles, formatting, name. The formatting
// is written twice, first resolved for readers in general and then, in an ignorable group, as the
// style's own settings alone.
void WriteStyle(RtfWriteContext& wc, std::int32_t index) {
    const model::TStyle& style = (*wc.doc.styleList)[index];
    WriteOutputChar('{', wc.frame);
    // RTF takes an entry without a style number as style 0.
    if (index != 0)
        WriteRtfNumber(wc, kS, index);
    WriteHotKey(wc, style.hotKey);
    // -1 stands for a style based on no other.
    if (style.basedOn != -1)
        WriteRtfNumber(wc, kSbasedon, style.basedOn);
    WriteRtfNumber(wc, kSnext, style.next);
    CharFormat chars{};
    ParFormat par{};
    // A reader need not build a style from the one it is based on, so the entry states the
    // complete result. Values equal to the document's or the program's defaults are then taken out
    // again to keep the entry short.
    model::ResolveStyleFormatting(style, &chars, &par, 0);
    model::RemoveUnchangedCharAttrs(chars, wc.doc.defaultCharFormat);
    model::RemoveUnchangedParFormat(par, model::DefaultParFormat());
    for (int slot = 0; slot < CharSlot::Count; ++slot)
        if (chars[slot] != model::kMixed)
            WriteRtfCharAttr(wc, slot, chars[slot]);
    WriteStyleParFormat(wc, par, style.IsHeading());
    // The resolved values above cannot tell an inherited setting from one made in this style. This
    // group lists just the latter, and a reader that does not know the word skips it because of
    // its \* mark.
    WriteRtfIgnorableStart(wc, kStloverrides);
    for (int slot = 0; slot < CharSlot::Count; ++slot)
        if (style.format[slot] != model::kMixed)
            WriteRtfCharAttr(wc, slot, style.format[slot]);
    WriteStyleParFormat(wc, style.parFormat, style.IsHeading());
    WriteRtfGroupEnd(wc);
    WriteRtfString(wc, " ");
    WriteRtfText(wc, StyleName(style));
    // The semicolon ends the style's name and has to come last, after the formatting and the
    // nested groups.
    WriteRtfString(wc, ";}");
}

// Writes one level of a list definition. The picture argument is the level's place in the
// \listpicture group, or negative for a level without a picture bullet.
void WriteListLevel(RtfWriteContext& wc, const model::TListLevel& level, int picture) {
    WriteRtfGroupStart(wc, kListlevel);
    WriteRtfNumber(wc, kLevelstartat, level.start);
    WriteRtfNumber(wc, kLevelnfc, level.numberStyle);
    if (picture >= 0)
        WriteRtfNumber(wc, kLevelpicture, picture);
    WriteRtfNumber(wc, kLeveljc, level.alignment);
    // Both groups spell every byte below 32 as \'hh, also in raw mode.
    const bool raw = wc.raw;
    wc.raw = false;
    WriteRtfGroupStart(wc, kLeveltext);
    const std::u16string& text = level.numberText;
    // \leveltext begins with its length in a single byte, so longer number texts are cut at 255
    // characters.
    const auto length = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 255));
    WriteRtfString(wc, " ");
    WriteRtfBytes(wc, &length, 1);
    std::string positions;
    // In the number text a character below kListLevelCount stands for the number of that level.
    // The text {0, '.', 1, ')'} gives length 4, and positions collects 1 and 3, counted from 1
    // because the length byte holds place 0. \levelnumbers then tells the reader which bytes are
    // placeholders.
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c < 32) {
            const auto byte = static_cast<std::uint8_t>(c);
            WriteRtfBytes(wc, &byte, 1);
            // Other control characters are written as bytes too, but they are not level numbers
            // and get no position.
            if (c < model::kListLevelCount)
                positions += static_cast<char>(i + 1);
        } else {
            WriteRtfText(wc, std::u16string_view(&c, 1));
        }
    }
    WriteRtfString(wc, ";}");
    WriteRtfGroupStart(wc, kLevelnumbers);
    WriteRtfString(wc, " ");
    WriteRtfText(wc, positions);
    WriteRtfString(wc, ";}");
    // Put back before the formatting, which follows the mode of the whole save again.
    wc.raw = raw;
    WriteRtfNumber(wc, kLevelfollow, level.follower);
    if (level.noRestart)
        WriteRtfControlWord(wc, kLevelnorestart);
    if (level.legal)
        WriteRtfControlWord(wc, kLevellegal);
    WriteSetCharSlots(wc, level.charFormat);
    ParFormat format = level.parFormat;
    // Open attributes take the default first, so they compare equal below and only what the level
    // really changes is written.
    model::FillMixedParFormat(format, model::DefaultParFormat());
    WriteRtfParFormat(wc, format, model::DefaultParFormat());
    WriteRtfGroupEnd(wc);
}

// Days since 30 December 1899 to a civil date.
void CivilFromSerial(double date, int parts[6]) {
    // Splits the date into whole days and a fraction of a day; floor leaves that fraction at 0 or
    // above.
    const double whole = std::floor(date);
    long long seconds = std::llround((date - whole) * 86400.0);
    // Rounding can reach a full day: a fraction of 0.999999 gives 86400 seconds. The carry moves
    // this to 0:00:00 of the next day instead of producing an hour 24.
    long long days = static_cast<long long>(whole) + seconds / 86400;
    seconds %= 86400;
    // Days from 1970-01-01, then the proleptic Gregorian calendar.
    long long z = days - 25569 + 719468;
    // C++ division rounds towards zero; the shift by 146096 makes it round down for days before
    // year 0.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    parts[0] = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    parts[1] = static_cast<int>(m);
    parts[2] = static_cast<int>(d);
    parts[3] = static_cast<int>(seconds / 3600);
    parts[4] = static_cast<int>(seconds / 60 % 60);
    parts[5] = static_cast<int>(seconds % 60);
}

// Picks the control word for a note number format from four tables: document or section, footnote
// or endnote. Formats 0 to 4 index them directly and 9 takes the sixth entry; other formats give
// -1, upon which the callers write nothing.
int NoteNumberingWord(int format, bool endnote, bool section) {
    static const int foot[] = {kFtnnar, kFtnnruc, kFtnnrlc, kFtnnauc, kFtnnalc, kFtnnchi};
    static const int end[] = {kAftnnar, kAftnnruc, kAftnnrlc, kAftnnauc, kAftnnalc, kAftnnchi};
    static const int sfoot[] = {kSftnnar, kSftnnruc, kSftnnrlc, kSftnnauc, kSftnnalc, kSftnnchi};
    static const int send[] = {kSaftnnar, kSaftnnruc, kSaftnnrlc, kSaftnnauc, kSaftnnalc, kSaftnnchi};
    const int i = format == 9 ? 5 : format >= 0 && format <= 4 ? format : -1;
    if (i < 0)
        return -1;
    return section ? (endnote ? send[i] : sfoot[i]) : (endnote ? end[i] : foot[i]);
}

// The range between an object's tags in the note and header stories.
void CollectStoryObjects(RtfWriteContext& wc) {
    // Set before the walk, so that a document without such objects is not searched again at each
    // lookup.
    wc.storyObjectsKnown = true;
    TDoc& doc = wc.doc;
    const int first = doc.GetStoryStart(model::Story::Footnotes);
    const int last = doc.GetStoryEnd(model::Story::HeadersFooters);
    // Covers the stories from footnotes to headers and footers in one pass. The second test keeps
    // a story end beyond the last paragraph from being used as an index.
    for (int p = first; p <= last && p < doc.ParagraphCount(); ++p) {
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int chars, int type, std::uint32_t value) {
            if (type == model::TagType::ObjectStart) {
                model::DocRange& range = wc.storyObjects[value];
                // The range starts out empty at the start tag, and the end tag later moves its
                // end. An object whose end tag is not found keeps the empty range.
                model::MakeDocRange(p, chars, p, chars, range);
            } else if (type == model::TagType::ObjectEnd) {
                auto it = wc.storyObjects.find(value);
                if (it != wc.storyObjects.end())
                    model::MakeDocPosition(p, chars, it->second.end);
            }
            return true;
        });
    }
}

// The tags decide; the stored range is only as fresh as the field index that keeps it.
bool ObjectRange(RtfWriteContext& wc, const TField& field, model::DocRange& out) {
    // Finds where an object's content lies, first from the tags collected once for the whole save
    // and then from the stored range.
    if (!wc.storyObjectsKnown)
        CollectStoryObjects(wc);
    const auto it = wc.storyObjects.find(field.Handle());
    if (it != wc.storyObjects.end()) {
        out = it->second;
        return true;
    }
    if (!model::DocObjectRange(wc.doc, field.Handle(), out))
        return false;
    // A stored range may be out of date, so it is checked against the present paragraph count
    // before a caller reads paragraphs through it.
    return out.start.paragraph >= 0 && out.end.paragraph < wc.doc.ParagraphCount() &&
           out.start.paragraph <= out.end.paragraph;
}

// Writes paragraphs of a story (a header, footer or note) inside a group of its own; the
// range fields of the context name the story while it is written.
void WriteStoryParagraphs(RtfWriteContext& wc, int first, int last, int lastEnd) {
    // Headers and notes are written in the middle of the body text, so the body's range, paragraph
    // and table flag are kept here and put back at the end. lastEnd is the end offset in the last
    // paragraph, and a negative value takes that paragraph whole.
    const int saved[4] = {wc.firstParagraph, wc.firstOffset, wc.lastParagraph, wc.lastOffset};
    const int savedParagraph = wc.paragraph;
    const bool savedTables = wc.tableOutput;
    wc.firstParagraph = first;
    wc.firstOffset = 0;
    wc.lastParagraph = last;
    wc.lastOffset = lastEnd < 0 ? wc.doc.ParLength(last) : lastEnd;
    // The story's own tables decide whether rows are written, not those of the text around it.
    wc.tableOutput = !(wc.frame.options.flags & SaveFlag::ShapesOnly) && RangeHasRows(wc.doc, first, last);
    // Only the last paragraph can be cut short; the ones before it go out to their end.
    for (int p = first; p <= last; ++p)
        WriteRtfParagraph(wc, p, 0, p == last ? lastEnd : -1);
    // SectionEndsInRange and WriteRtfSectionFormat read these fields. With the story's values left
    // in them, the next section of the body would be measured against the story.
    wc.firstParagraph = saved[0];
    wc.firstOffset = saved[1];
    wc.lastParagraph = saved[2];
    wc.lastOffset = saved[3];
    wc.paragraph = savedParagraph;
    wc.tableOutput = savedTables;
}

// Starts a story from known formatting instead of that of the text around it. The words go out
// first and the tracked state is set to match, since later output is written as differences from
// that state.
void ResetStoryState(RtfWriteContext& wc) {
    WriteRtfControlWord(wc, kPard);
    WriteRtfControlWord(wc, kPlain);
    wc.par = RtfWriteContext::PardFormat();
    wc.chars = wc.PlainChars();
    // \plain leaves the reader with a font and size of its own choosing, so the document's are
    // stated outright. They are written as bare numbers, which is why chars is brought up to date
    // by hand below.
    WriteRtfNumber(wc, kF, wc.doc.defaultCharFormat[CharSlot::Font]);
    WriteRtfNumber(wc, kFs, wc.doc.defaultCharFormat[CharSlot::Size]);
    wc.chars[CharSlot::Font] = wc.doc.defaultCharFormat[CharSlot::Font];
    wc.chars[CharSlot::Size] = wc.doc.defaultCharFormat[CharSlot::Size];
}

// A section ends in the range when its last paragraph comes before the range's last, or is that
// paragraph and is covered to its full length. With a last paragraph of 20 characters, an end
// offset of 20 counts and 12 does not.
bool SectionEndsInRange(const RtfWriteContext& wc, const model::TSection& section) {
    return section.lastParagraph < wc.lastParagraph ||
           (section.lastParagraph == wc.lastParagraph && wc.lastOffset >= wc.doc.ParLength(wc.lastParagraph));
}

// A handle that leads to no field counts as empty, so callers need no separate test for a missing
// header or footer.
bool IsStoryEmpty(RtfWriteContext& wc, std::uint32_t object) {
    const TField* field = model::FieldFromHandle(object);
    return !field || IsLoneFieldParagraph(*field, wc.frame);
}

// Writes a section's headers, or its footers with the other set of slots and words. A section cut
// off by the end of the range gets none.
void WriteHeaderPair(RtfWriteContext& wc, const model::TSection& section, int evenSlot, int defaultSlot, int firstSlot,
                     int single, int right, int left, int first) {
    if (!SectionEndsInRange(wc, section))
        return;
    const std::uint32_t even = section.headerFooter[evenSlot];
    // Without an even-page story the default one goes out under the word that serves all pages.
    // With one, the default becomes the right-hand story and the even one the left-hand story.
    if (even == 0 || IsStoryEmpty(wc, even)) {
        WriteRtfHeaderFooter(wc, section.headerFooter[defaultSlot], single);
    } else {
        WriteRtfHeaderFooter(wc, section.headerFooter[defaultSlot], right);
        WriteRtfHeaderFooter(wc, even, left);
    }
    // The first-page story is independent of the choice above; an empty slot is dropped inside the
    // call.
    WriteRtfHeaderFooter(wc, section.headerFooter[firstSlot], first);
}

// A file that cannot be opened gives an empty string rather than an error, so callers test the
// result for being empty.
std::string ReadPictureFile(const model::TDocGraphic& picture) {
    std::ifstream in(picture.FileName(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The picture as Windows metafile bits for readers that take nothing else: the enhanced
// metafile itself, or one the picture is drawn into, converted against the screen. Empty when
// the picture cannot be drawn.
std::string WindowsMetafileBits(model::TDocGraphic& picture, int widthTwips, int heightTwips) {
    if (picture.Kind() == model::GraphicKind::None)
        return {};
    picture.NaturalWidth();  // loads the picture
    HENHMETAFILE drawn = nullptr;
    // This handle stays with the picture. Only a metafile made below is deleted at the end.
    HENHMETAFILE source = picture.Kind() == model::GraphicKind::Metafile ? picture.Metafile() : nullptr;
    if (!source) {
        // The drawing area is in pixels at 96 to the inch and the metafile frame in hundredths of
        // a millimetre. A width of 1440 twips, one inch, gives 96 pixels and a frame of 2540. The
        // lower bound of 1 keeps a very small picture from having no area at all.
        const int width = std::max(1, widthTwips * 96 / 1440);
        const int height = std::max(1, heightTwips * 96 / 1440);
        const RECT frame{0, 0, widthTwips * 2540 / 1440, heightTwips * 2540 / 1440};
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
        if (!dc)
            return {};
        // A reader plays the picture at the size it shows it, rarely the size it was drawn at:
        // the metafile asks for averaged pixels, not the default that ANDs the pixels a shrink
        // drops (dark lines and bands across colour pictures).
        SetStretchBltMode(dc, HALFTONE);
        model::TGraphicPaint paint;
        paint.dc = dc;
        paint.target = RECT{0, 0, width, height};
        paint.original = true;
        picture.Paint(paint);
        drawn = CloseEnhMetaFile(dc);
        source = drawn;
    }
    std::string bits;
    if (source) {
        HDC screen = GetDC(nullptr);
        // The first call, without a buffer, returns the size needed and the second fills the
        // buffer. If the second delivers a different size the bits are dropped, and the caller
        // writes the picture in another form.
        const UINT size = GetWinMetaFileBits(source, 0, nullptr, MM_ANISOTROPIC, screen);
        if (size > 0) {
            bits.resize(size);
            if (GetWinMetaFileBits(source, size, reinterpret_cast<BYTE*>(bits.data()), MM_ANISOTROPIC, screen) != size)
                bits.clear();
        }
        ReleaseDC(nullptr, screen);
    }
    if (drawn)
        DeleteEnhMetaFile(drawn);
    return bits;
}

// The character style number of a note's mark, in step with the stylesheet: with 20 styles, 20 is
// the default character style, 21 the footnote reference and 22 the endnote reference.
int FieldNoteStyle(RtfWriteContext& wc, const TField& field) { return wc.styleCount + (field.endnote ? 2 : 1); }

}  // namespace

// The charset to state for a font in the font table. A symbol font keeps its own; for the others
// it is derived from the code page of the font's text, so that the declared charset and the bytes
// agree.
int RtfFontCharset(std::int32_t font) {
    const int given = GivenFontCharset(font);
    if (given == SYMBOL_CHARSET)
        return given;
    // "Default" (1) and sets without a code page of their own tell other readers nothing about
    // the bytes: they decode them in a page of their own choosing.
    return static_cast<int>(CharsetOfCodePage(model::ParagraphCodePage(font)));
}

// The code page for writing a font's text as single bytes, or 0 where there is none, as with
// symbol fonts and the double-byte pages. Callers have to handle the 0.
unsigned RtfFontTextPage(std::int32_t font) {
    if (GivenFontCharset(font) == SYMBOL_CHARSET)
        return 0;
    const unsigned page = model::ParagraphCodePage(font);
    return IsDoubleBytePage(page) ? 0 : page;
}

namespace {

// The family kind and pitch a document gave the font, written back so that where the face is
// missing the reader still finds one of its kind.
void WriteFontKind(RtfWriteContext& wc, std::int32_t index) {
    if (!model::FontManager || index < 0 || static_cast<std::size_t>(index) >= model::FontManager->DocFonts().size())
        return;
    // The high four bits hold the family and the low two the pitch. A value of 0x22 is FF_SWISS
    // with variable pitch and gives \fswiss\fprq2; a family of "don't care" matches no word and is
    // left out.
    const BYTE kind = model::FontManager->DocFont(index).pitchAndFamily;
    static const std::pair<BYTE, int> kWords[] = {
        {FF_ROMAN, kFroman}, {FF_SWISS, kFswiss}, {FF_MODERN, kFmodern}, {FF_SCRIPT, kFscript}, {FF_DECORATIVE, kFdecor}};
    for (const auto& [family, word] : kWords)
        if ((kind & 0xF0) == family)
            WriteRtfControlWord(wc, word);
    if ((kind & 0x03) != 0)
        WriteRtfNumber(wc, kFprq, kind & 0x03);
}

}  // namespace

// Entries keep the font's index in the document as their number, since the text refers to fonts by
// it. Skipping unused fonts leaves gaps in the numbering, which RTF allows.
void WriteRtfFontTable(RtfWriteContext& wc) {
    WriteRtfGroupStart(wc, kFonttbl);
    for (std::size_t i = 0; i < wc.frame.usedFonts.size(); ++i) {
        if (!wc.frame.usedFonts[i])
            continue;
        const auto index = static_cast<std::int32_t>(i);
        WriteOutputChar('{', wc.frame);
        WriteRtfNumber(wc, kF, index);
        WriteFontKind(wc, index);
        WriteRtfNumber(wc, kFcharset, RtfFontCharset(index));
        WriteRtfString(wc, " ");
        WriteRtfText(wc, FontName(index));
        WriteRtfString(wc, ";}");
    }
    WriteRtfGroupEnd(wc);
}

void WriteRtfColorTable(RtfWriteContext& wc) {
    WriteRtfGroupStart(wc, kColortbl);
    // The empty first entry is RTF's automatic colour, number 0. The loop therefore starts at 1,
    // and a colour's index in the frame is also its number in the text.
    WriteRtfString(wc, ";");
    for (std::size_t i = 1; i < wc.frame.colors.size(); ++i) {
        // Red lies in the lowest byte, as in a Windows COLORREF: 0x00336699 is written as red 153,
        // green 102 and blue 51.
        const std::uint32_t color = wc.frame.colors[i];
        WriteRtfNumber(wc, kRed, static_cast<std::int32_t>(color & 0xFF));
        WriteRtfNumber(wc, kGreen, static_cast<std::int32_t>((color >> 8) & 0xFF));
        WriteRtfNumber(wc, kBlue, static_cast<std::int32_t>((color >> 16) & 0xFF));
        WriteRtfString(wc, ";");
    }
    WriteRtfGroupEnd(wc);
}

// Writes the document's styles as 0 to n-1, then three character styles as n, n+1 and n+2.
// FieldNoteStyle counts on this order.
void WriteRtfStylesheet(RtfWriteContext& wc) {
    wc.inStylesheet = true;
    WriteRtfGroupStart(wc, kStylesheet);
    const std::int32_t n = wc.doc.styleList->Count();
    for (std::int32_t i = 0; i < n; ++i)
        WriteStyle(wc, i);
    WriteRtfIgnorableStart(wc, kCs);
    // The group start writes the word without a number, so the number follows as bare command
    // text: for 20 styles the entry begins {\*\cs20\additive.
    WriteRtfCommandString(wc, std::to_string(n) + "\\additive");
    WriteRtfString(wc, " Default Paragraph Font;}");
    const char16_t* names[2] = {u"Footnote Reference", u"Endnote Reference"};
    const CharFormat* formats[2] = {&wc.doc.footnoteReferenceFormat, &wc.doc.endnoteReferenceFormat};
    for (int k = 0; k < 2; ++k) {
        WriteRtfIgnorableStart(wc, kCs);
        WriteRtfCommandString(wc, std::to_string(n + 1 + k) + "\\additive");
        WriteRtfNumber(wc, kSbasedon, n);
        // Every attribute the format sets, the document's defaults too: an attribute switched
        // off must not read back as unset (the mark would take the text's).
        for (int slot = 0; slot < CharSlot::Count; ++slot)
            WriteRtfCharAttr(wc, slot, (*formats[k])[slot]);
        WriteRtfString(wc, " ");
        WriteRtfText(wc, std::u16string_view(names[k]));
        WriteRtfString(wc, ";}");
    }
    WriteRtfGroupEnd(wc);
    wc.inStylesheet = false;
    // The attributes written in the entries ended with their groups, so tracking starts again from
    // the document's defaults.
    wc.chars = wc.doc.defaultCharFormat;
}

// Writes the picture bullets, the list definitions and then one override per list. The three parts
// refer to each other by position and number, so they have to run through usedLists in the same
// order.
void WriteRtfListTable(RtfWriteContext& wc) {
    wc.inListTable = true;
    WriteRtfIgnorableStart(wc, kListtable);
    const bool native = wc.nativePictures;
    std::vector<std::vector<int>> pictureIndex;
    int pictures = 0;
    for (model::TAutoList* list : wc.frame.usedLists) {
        std::vector<int> indexes(model::kListLevelCount, -1);
        // The bullets are numbered ahead of the output, because each level names its picture by
        // its place in the group. If the first list has pictures on levels 0 and 2 and the second
        // on level 0, they become 0, 1 and 2.
        for (int level = 0; level < list->UsedLevels(); ++level)
            if (list->levels[level].pictureBullet)
                indexes[static_cast<std::size_t>(level)] = pictures++;
        pictureIndex.push_back(indexes);
    }
    if (pictures > 0) {
        // \shppict holds pictures in their newer form, so metafiles are switched off for this
        // group and the caller's choice is restored after it.
        wc.nativePictures = true;
        WriteRtfIgnorableStart(wc, kListpicture);
        // The same nesting and the same test as in the numbering loop above. A change to one alone
        // would give levels the wrong bullet.
        for (model::TAutoList* list : wc.frame.usedLists)
            for (int level = 0; level < list->UsedLevels(); ++level)
                if (list->levels[level].pictureBullet) {
                    WriteRtfIgnorableStart(wc, kShppict);
                    WriteRtfPicture(wc, list->levels[level].pictureBullet);
                    WriteRtfGroupEnd(wc);
                }
        WriteRtfGroupEnd(wc);
        wc.nativePictures = native;
    }
    for (std::size_t i = 0; i < wc.frame.usedLists.size(); ++i) {
        const model::TAutoList& list = *wc.frame.usedLists[i];
        WriteRtfGroupStart(wc, kList);
        if (list.singleLevel)
            WriteRtfControlWord(wc, kListsimple);
        for (int level = 0; level < list.UsedLevels(); ++level)
            WriteListLevel(wc, list.levels[level], pictureIndex[i][static_cast<std::size_t>(level)]);
        // List ids start at 65536 and have to equal those in the override table below. The first
        // list has id 65536 here and, as number 1, 1 + 65535 there.
        WriteRtfNumber(wc, kListid, static_cast<std::int32_t>(i) + 1 + 65535);
        WriteRtfGroupEnd(wc);
    }
    WriteRtfGroupEnd(wc);
    WriteRtfIgnorableStart(wc, kListoverridetable);
    // Paragraphs refer to a list through the \ls number of an override and not through its id.
    // Each list therefore gets one, with a count of 0 because it changes nothing in the list.
    for (std::size_t i = 0; i < wc.frame.usedLists.size(); ++i) {
        const auto number = static_cast<std::int32_t>(i) + 1;
        WriteRtfGroupStart(wc, kListoverride);
        WriteRtfNumber(wc, kListid, number + 65535);
        WriteRtfNumber(wc, kListoverridecount, 0);
        WriteRtfNumber(wc, kLs, number);
        WriteRtfGroupEnd(wc);
    }
    WriteRtfGroupEnd(wc);
    wc.inListTable = false;
    wc.chars = wc.doc.defaultCharFormat;
}

// Writes a text of the information group. Plain ASCII needs a single group; other text goes out in
// two spellings, for readers with and without Unicode.
void WriteRtfInfoText(RtfWriteContext& wc, int word, std::u16string_view text) {
    if (text.empty())
        return;
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 127; });
    if (!wide) {
        WriteRtfDestText(wc, word, text, false);
        return;
    }
    WriteRtfGroupStart(wc, kUpr);
    WriteRtfGroupStart(wc, word);
    WriteRtfString(wc, " ");
    // The 8-bit copy in the page the writer reads 8-bit text in, so its \u spellings agree.
    const unsigned page = RtfFontTextPage(wc.chars[CharSlot::Font]);
    WriteRtfText(wc, std::string_view(WideToAnsiCP(text, page ? page : 1252)));
    WriteRtfGroupEnd(wc);
    WriteRtfIgnorableStart(wc, kUd);
    WriteRtfDestText(wc, word, text, false);
    WriteRtfGroupEnd(wc);
    WriteRtfGroupEnd(wc);
}

// Writes a group made of one destination word and its text. Empty text leaves no group behind, so
// callers can pass optional properties without a test.
void WriteRtfDestText(RtfWriteContext& wc, int word, std::u16string_view text, bool ignorable) {
    if (text.empty())
        return;
    if (ignorable)
        WriteRtfIgnorableStart(wc, word);
    else
        WriteRtfGroupStart(wc, word);
    WriteRtfString(wc, " ");
    WriteRtfText(wc, text);
    WriteRtfGroupEnd(wc);
}

// A date of 0 means not set and is left out, rather than written as a day in 1899.
void WriteRtfDate(RtfWriteContext& wc, int word, double date) {
    if (date == 0)
        return;
    int parts[6];
    CivilFromSerial(date, parts);
    WriteRtfGroupStart(wc, word);
    const int words[6] = {kYr, kMo, kDy, kHr, kMin, kSec};
    for (int i = 0; i < 6; ++i)
        WriteRtfNumber(wc, words[i], parts[i]);
    WriteRtfGroupEnd(wc);
}

void WriteRtfInfo(RtfWriteContext& wc) {
    TDoc& doc = wc.doc;
    const SaveOptions& options = wc.frame.options;
    const model::DocumentProperties& p = doc.properties;
    // The generator is a group of its own and stands before the information group, not in it.
    WriteRtfIgnorableStart(wc, kGenerator);
    WriteRtfString(wc, " ");
    WriteRtfString(wc, kRtfGenerator);
    WriteRtfGroupEnd(wc);
    WriteRtfGroupStart(wc, kInfo);
    // A safe copy lies under another name, so it also records the name and the format of the
    // document it was made from.
    if (options.safeCopy) {
        WriteRtfDestText(wc, kAutosavedorigname, doc.fileName, true);
        static const char16_t* formats[] = {u"RTF", u"DOC", u"DOCX", u"ODT", u"COD", u"WRI", u"TXT"};
        // The table is indexed by the document's format number, so the order of the names is
        // fixed. Numbers outside it are held to its first or last entry.
        const int format = std::clamp(doc.documentFormat, 0, 6);
        WriteRtfDestText(wc, kAutosavedorigfmt, formats[format], true);
    }
    // Without a last editor the author is named as the one who saved.
    WriteRtfInfoText(wc, kOperator, p.lastSavedBy.empty() ? p.author : p.lastSavedBy);
    WriteRtfDate(wc, kCreatim, p.created);
    const double saved = wc.frame.SavingTime();
    if (saved != p.created)
        WriteRtfDate(wc, kRevtim, saved);
    WriteRtfDate(wc, kPrintim, p.printed);
    WriteRtfInfoText(wc, kTitle, p.title);
    WriteRtfInfoText(wc, kSubject, p.subject);
    WriteRtfInfoText(wc, kAuthor, p.author);
    WriteRtfDestText(wc, kManager, p.manager, true);
    WriteRtfDestText(wc, kCompany, p.company, true);
    WriteRtfDestText(wc, kCategory, p.category, true);
    WriteRtfInfoText(wc, kKeywords, p.keywords);
    WriteRtfInfoText(wc, kDoccomm, p.comments);
    const std::pair<int, std::int32_t> counts[] = {{kNofcharsws, p.charactersWithSpaces}, {kNofchars, p.characters},
                                                   {kNofwords, p.words}, {kNofpages, p.pages}};
    // Counts of zero or less are left out, so a count that was never made is not stated as 0.
    for (const auto& [word, value] : counts)
        if (value > 0)
            WriteRtfNumberGroup(wc, word, value);
    if (options.wholeDocument)
        WriteRtfNumberGroup(wc, kVersion, p.revision);
    if (options.KeepsCaret()) {
        const model::DocPosition& at = SavedCaret(doc);
        if (at.paragraph > 0)
            WriteRtfNumberGroup(wc, kDskparnr, at.paragraph);
        // Paragraph and offset are tested separately, so a caret at the start of a later paragraph
        // writes the paragraph alone.
        if (at.offset > 0)
            WriteRtfNumberGroup(wc, kDskcharnr, at.offset);
    }
    // A writing target not reached yet stays with the document's own file and its copies kept
    // for it (safe copies, backups, the Vodedi Daru).
    const model::TWritingTarget& target = doc.writingTarget;
    // True for a plain save of the whole document to a file. Copies, memory saves, clipboard
    // contents and table transfers lose the target unless one of the kinds named in the test below
    // applies.
    const bool ownFile = !(options.flags & SaveFlag::Copy) && !options.toMemory && !options.clipboard &&
                         !options.tableTransfer && options.wholeDocument;
    if (target.Set() && !target.Reached() && (ownFile || options.safeCopy || options.backup || options.vodediDaru)) {
        WriteRtfNumberGroup(wc, kWrttargtype, target.kind);
        WriteRtfNumberGroup(wc, kWrttarg, target.amount);
        // A negative baseline means that the target is not relative to a starting amount.
        if (target.baseline >= 0)
            WriteRtfNumberGroup(wc, kWrttargrelto, target.baseline);
    }
    if (options.clipboard || options.tableTransfer)
        WriteRtfNumberGroup(wc, kTblseltype, options.tableSelectionKind);
    WriteRtfGroupEnd(wc);
}

// Writes settings that hold for the whole document, most of them only where they differ from the
// value assumed without them, such as a zoom of 100 or a tab width of 720.
void WriteRtfDocSettings(RtfWriteContext& wc) {
    TDoc& doc = wc.doc;
    if (doc.Zoom() != 100)
        WriteRtfNumber(wc, kViewscale, doc.Zoom());
    if (doc.pageLayoutMode >= 1 && doc.pageLayoutMode <= 4)
        WriteRtfNumber(wc, kViewzk, doc.pageLayoutMode == 1 ? 2 : doc.pageLayoutMode == 2 ? 3 : 1);
    if (doc.defaultTabWidth != 720)
        WriteRtfNumber(wc, kDeftab, doc.defaultTabWidth);
    WriteRtfControlWord(wc, kHtmautsp);
    WriteRtfControlWord(wc, kUseltbaln);
    WriteRtfControlWord(wc, kAlntblind);
    if (doc.SectionCount() == 0)
        return;
    // The model keeps note settings per section, while RTF also has words for the whole document.
    // The first section's settings are used for those, and WriteRtfSectionFormat states each
    // section's own.
    const model::TSection& first = *doc.Section(0);
    const model::NoteSettings& foot = first.footnotes;
    if (foot.position == 1 || foot.position == 2)
        WriteRtfControlWord(wc, foot.position == 1 ? kFtnbj : kFtntj);
    // A format without a control word gives a negative number, and the reader's default then
    // applies.
    if (const int word = NoteNumberingWord(foot.numberFormat, false, false); word >= 0)
        WriteRtfControlWord(wc, word);
    if (foot.startNumber != 1)
        WriteRtfNumber(wc, kFtnstart, foot.startNumber);
    if (foot.restart == 1 || foot.restart == 2)
        WriteRtfControlWord(wc, foot.restart == 1 ? kFtnrestart : kFtnrstpg);
    if (doc.autoHyphenation)
        WriteRtfNumber(wc, kHyphauto, 1);
    if (!doc.hyphenateCapitals)
        WriteRtfNumber(wc, kHyphcaps, 0);
    if (doc.hyphenationZone != 360)
        WriteRtfNumber(wc, kHyphhotz, doc.hyphenationZone);
    if (doc.hyphenationLimit != 0)
        WriteRtfNumber(wc, kHyphconsec, doc.hyphenationLimit);
    const model::NoteSettings& end = first.endnotes;
    if (end.position == 0 || end.position == 3)
        WriteRtfControlWord(wc, end.position == 0 ? kAendnotes : kAenddoc);
    if (const int word = NoteNumberingWord(end.numberFormat, true, false); word >= 0)
        WriteRtfControlWord(wc, word);
    if (end.startNumber != 1)
        WriteRtfNumber(wc, kAftnstart, end.startNumber);
    if (end.restart != 0)
        WriteRtfControlWord(wc, kAftnrestart);
}

// Writes one section's page setup, columns, headers and footers and note settings. The first
// section of the range sets the document's page with words such as \paperw. Later ones use section
// words and write only what differs from that first section, since \sectd takes the reader back to
// the document's values.
void WriteRtfSectionFormat(RtfWriteContext& wc, const model::TSection& section, bool firstOfRange) {
    TDoc& doc = wc.doc;
    model::PageSetup base{};
    // Against a cleared setup the first section's measures count as changed, so the document's
    // page is stated rather than left to the reader.
    model::ClearPageSetup(base);
    const model::TSection* rangeSection = doc.GetSectionOfParagraph(wc.firstParagraph);
    if (!firstOfRange && rangeSection)
        base = rangeSection->pageSetup;
    const model::PageSetup& page = section.pageSetup;
    const std::int32_t values[6] = {page.pageWidth, page.pageHeight, page.leftMargin, page.rightMargin, page.topMargin, page.bottomMargin};
    const std::int32_t bases[6] = {base.pageWidth, base.pageHeight, base.leftMargin, base.rightMargin, base.topMargin, base.bottomMargin};
    const int docWords[6] = {kPaperw, kPaperh, kMargl, kMargr, kMargt, kMargb};
    const int sectionWords[6] = {kPgwsxn, kPghsxn, kMarglsxn, kMargrsxn, kMargtsxn, kMargbsxn};
    // With a first section 12240 wide and a later one 15840 wide, this writes \paperw12240 and
    // then \pgwsxn15840; a later section of 12240 writes no width.
    for (int i = 0; i < 6; ++i)
        if (values[i] != bases[i])
            WriteRtfNumber(wc, firstOfRange ? docWords[i] : sectionWords[i], values[i]);
    if (page.orientation == 1)
        WriteRtfControlWord(wc, kLndscpsxn);
    // Mirrored margins and facing pages are document-wide in RTF, so they are stated once, with
    // the first section.
    if (firstOfRange && page.mirrorMargins == 1)
        WriteRtfControlWord(wc, kMargmirror);
    if (firstOfRange && page.oddAndEven == 1)
        WriteRtfControlWord(wc, kFacingp);
    if (page.headerDistance != 720)
        WriteRtfNumber(wc, kHeadery, page.headerDistance);
    if (page.footerDistance != 720)
        WriteRtfNumber(wc, kFootery, page.footerDistance);
    if (page.firstPage == 1)
        WriteRtfControlWord(wc, kTitlepg);
    if (page.noEndnotesHere == 0)
        WriteRtfControlWord(wc, kEndnhere);
    static const int pageNumberWords[5] = {kPgndec, kPgnlcltr, kPgnucltr, kPgnlcrm, kPgnucrm};
    // Format numbers above 4 are held to the last word of the table.
    WriteRtfControlWord(wc, pageNumberWords[std::min<int>(section.pageNumberFormat, 4)]);
    // -1 means that the numbering runs on from the section before. Any other value restarts it and
    // is the first number used.
    if (section.pageNumberStart == -1) {
        WriteRtfControlWord(wc, kPgncont);
    } else {
        WriteRtfControlWord(wc, kPgnrestart);
        WriteRtfNumber(wc, kPgnstarts, section.pageNumberStart);
    }
    const model::SectionFormat& format = section.format;
    if (format.columnCount > 1) {
        WriteRtfNumber(wc, kCols, format.columnCount);
        if (format.spacing != 720)
            WriteRtfNumber(wc, kColsx, format.spacing);
        if (!format.equalWidths) {
            // The section keeps widths for at most kMaxColumns columns, hence the second bound.
            // Column numbers in RTF start at 1, and the last column has no gap after it to write.
            for (int c = 0; c < format.columnCount && c < model::kMaxColumns; ++c) {
                WriteRtfNumber(wc, kColno, c + 1);
                WriteRtfNumber(wc, kColw, format.columns[c].width);
                if (c + 1 < format.columnCount)
                    WriteRtfNumber(wc, kColsr, format.columns[c].spaceAfter);
            }
        }
        if (format.lineBetween)
            WriteRtfControlWord(wc, kLinebetcol);
    }
    WriteHeaderPair(wc, section, model::HeaderSlot::EvenHeader, model::HeaderSlot::Header, model::HeaderSlot::FirstHeader,
                    kHeader, kHeaderr, kHeaderl, kHeaderf);
    WriteHeaderPair(wc, section, model::HeaderSlot::EvenFooter, model::HeaderSlot::Footer, model::HeaderSlot::FirstFooter,
                    kFooter, kFooterr, kFooterl, kFooterf);
    const model::NoteSettings& foot = section.footnotes;
    if (foot.position == 1 || foot.position == 2)
        WriteRtfControlWord(wc, foot.position == 1 ? kSftnbj : kSftntj);
    // Written even when it is 1, unlike the document-wide word. Otherwise a section starting at 1
    // would take over a different start from the first section.
    WriteRtfNumber(wc, kSftnstart, foot.startNumber);
    static const int footRestart[3] = {kSftnrstcont, kSftnrestart, kSftnrstpg};
    // The table is indexed by the restart kind, and values above 2 are held to the restart on each
    // page.
    WriteRtfControlWord(wc, footRestart[std::min<int>(foot.restart, 2)]);
    if (const int word = NoteNumberingWord(foot.numberFormat, false, true); word >= 0)
        WriteRtfControlWord(wc, word);
    const model::NoteSettings& end = section.endnotes;
    WriteRtfNumber(wc, kSaftnstart, end.startNumber);
    WriteRtfControlWord(wc, end.restart == 0 ? kSaftnrstcont : kSaftnrestart);
    if (const int word = NoteNumberingWord(end.numberFormat, true, true); word >= 0)
        WriteRtfControlWord(wc, word);
    // An interval of 0 switches line numbers off, and their other settings then have nothing to
    // apply to.
    if (page.lineNumberInterval > 0) {
        WriteRtfNumber(wc, kLinemod, page.lineNumberInterval);
        if (page.lineNumberDistance != 0)
            WriteRtfNumber(wc, kLinex, page.lineNumberDistance);
        if (page.firstLineNumber > 1)
            WriteRtfNumber(wc, kLinestarts, page.firstLineNumber);
        if (page.lineNumberRestart == 1 || page.lineNumberRestart == 2)
            WriteRtfControlWord(wc, page.lineNumberRestart == 1 ? kLinerestart : kLinecont);
    }
    // Tells a reader that the section was saved to its end, by the same test that lets its headers
    // and footers be written.
    if (SectionEndsInRange(wc, section))
        WriteRtfControlWord(wc, kSectfullsaved);
}

// Starting on a new page is what RTF assumes without a word, so the remaining kinds write none.
void WriteRtfSectionBreakKind(RtfWriteContext& wc, const model::TSection& section) {
    switch (section.format.breakKind) {
    case model::SectionBreakKind::Continuous: WriteRtfControlWord(wc, kSbknone); break;
    case model::SectionBreakKind::EvenPage: WriteRtfControlWord(wc, kSbkeven); break;
    case model::SectionBreakKind::OddPage: WriteRtfControlWord(wc, kSbkodd); break;
    default: break;
    }
}

void WriteRtfHeaderFooter(RtfWriteContext& wc, std::uint32_t object, int word) {
    TField* field = model::FieldFromHandle(object);
    if (!field)
        return;
    // While a header or footer is being edited, a save of only a part of the document leaves out
    // the headers and footers.
    if (!wc.frame.options.wholeDocument && wc.doc.editedHeaderFooter)
        return;
    model::DocRange range{};
    if (!ObjectRange(wc, *field, range) || IsStoryEmpty(wc, object))
        return;
    // The group's end gives the reader back its earlier formatting, so the tracked state has to
    // return to the same values after the story. Otherwise the next differences would be taken
    // from the header's formatting.
    const RtfWriterState saved{wc.par, wc.chars};
    WriteRtfGroupStart(wc, word);
    ResetStoryState(wc);
    WriteStoryParagraphs(wc, range.start.paragraph, range.end.paragraph, -1);
    WriteRtfGroupEnd(wc);
    wc.par = saved.par;
    wc.chars = saved.chars;
}

// Writes the body of the waiting note as a group at the place of its reference mark. The body
// belongs to a second field linked to the reference, and without one nothing is written.
void WriteRtfNote(RtfWriteContext& wc) {
    TField* reference = wc.pendingNote;
    // Cleared before the body is written, so that the same note cannot be started again from
    // within its own text or by the reference's end tag.
    wc.pendingNote = nullptr;
    if (!reference)
        return;
    TField* body = reference->linked;
    model::DocRange range{};
    if (!body || !ObjectRange(wc, *body, range))
        return;
    const RtfWriterState saved{wc.par, wc.chars};
    WriteRtfGroupStart(wc, kFootnote);
    // RTF has one destination for both kinds of note, and \ftnalt marks an endnote.
    if (reference->endnote)
        WriteRtfControlWord(wc, kFtnalt);
    ResetStoryState(wc);
    // The last paragraph goes without its end mark: the group's end closes the note.
    const int last = range.end.paragraph;
    const int lastLength = wc.doc.ParLength(last);
    const model::TPar& lastPar = *wc.doc.Paragraph(last);
    // The mark is looked for rather than assumed, since otherwise a last paragraph without one
    // would lose its last character.
    const bool endMark = lastLength > 0 && lastPar.PlainText().Data()[lastLength - 1] == model::CharCode::ParagraphEnd;
    ++wc.noteGroups;
    WriteStoryParagraphs(wc, range.start.paragraph, last, endMark ? lastLength - 1 : -1);
    --wc.noteGroups;
    WriteRtfGroupEnd(wc);
    wc.par = saved.par;
    wc.chars = saved.chars;
}

namespace {

// A check box's or drop-down list's state, inside the field's instruction:
// {\*\formfield{\fftypeN\ffresN\ffdefresN{\*\ffl entry}...}}. A result of 25 means that the
// default holds, so the state goes into the default as well: the 26th entry of a list stays
// chosen.
void WriteRtfFormField(RtfWriteContext& wc, const model::TField& field) {
    if (!field.form || !IsFormFieldWithState(field.fieldCode))
        return;
    const bool list = field.fieldCode == kFormDropDownField;
    // The number of the chosen entry, or 1 and 0 for a check box. A list with chosen 1 gives
    // \fftype2\ffres1\ffdefres1\ffhaslistbox, followed by its entries.
    const std::string result = std::to_string(list ? field.form->chosen : (field.form->checked ? 1 : 0));
    WriteRtfString(wc, "{\\*\\formfield{\\fftype" + std::to_string(list ? 2 : 1) + "\\ffres" + result +
                           "\\ffdefres" + result + (list ? "\\ffhaslistbox" : "") + " ");
    if (list)
        for (const std::u16string& entry : field.form->entries) {
            WriteRtfString(wc, "{\\*\\ffl ");
            WriteRtfText(wc, entry);
            WriteOutputChar('}', wc.frame);
        }
    WriteRtfString(wc, "}}");
}

}  // namespace

// Writes what an object's start or end tag stands for in RTF. Starts are kept in openObjects, and
// an end is written only if its start was.
void WriteRtfObjectTag(RtfWriteContext& wc, bool start, std::uint32_t object, int paragraph) {
    if (wc.frame.options.flags & SaveFlag::NoObjects)
        return;
    TField* field = model::FieldFromHandle(object);
    if (!field)
        return;
    auto open = std::find_if(wc.openObjects.begin(), wc.openObjects.end(),
                             [object](const RtfWriteContext::OpenObject& o) { return o.handle == object; });
    int startParagraph = paragraph;
    if (!start) {
        // A range can begin inside an object. Writing its end would then close groups that were
        // never opened.
        if (open == wc.openObjects.end())
            return;
        startParagraph = open->paragraph;
        wc.openObjects.erase(open);
    }
    const int n = wc.styleCount;
    switch (field->kind) {
    case model::FieldKind::Field:
        if (start) {
            // Saved before the field's outer group opens, so that the matching end can return to
            // exactly this state.
            PushRtfWriterState(wc);
            const std::int32_t startFont = wc.chars[CharSlot::Font];
            const std::int32_t startLanguage = wc.chars[CharSlot::Language];
            CharFormat result = wc.fieldResultChars;
            const std::int32_t resultFont = result[CharSlot::Font] == model::kMixed ? startFont : result[CharSlot::Font];
            // The instruction is written in the font of the text before the field, so the result's
            // font is held back here and set inside \fldrslt. The other attributes of the result
            // hold for the whole outer group.
            result[CharSlot::Font] = startFont;
            WriteOutputChar('{', wc.frame);
            WriteRtfCharState(wc, result);
            WriteRtfGroupStart(wc, kField);
            WriteRtfIgnorableStart(wc, kFldinst);
            WriteOutputChar('{', wc.frame);
            WriteRtfNumber(wc, kF, startFont);
            const int code = field->fieldCode;
            // The language affects how such a field is shown, so it is stated inside the
            // instruction as well when the result's language differs from that of the text before.
            if ((code >= 21 && code <= 23) || code == model::FieldCode::Date || code == model::FieldCode::Time)
                if (wc.chars[CharSlot::Language] != startLanguage)
                    WriteRtfNumber(wc, kLang, wc.chars[CharSlot::Language]);
            WriteRtfString(wc, "  ");
            WriteRtfText(wc, field->instruction);
            WriteRtfFormField(wc, *field);
            // Closes the inner group and \fldinst. With the two groups opened next for the result,
            // four stay open until the field's end.
            WriteRtfString(wc, " }}");
            WriteRtfGroupStart(wc, kFldrslt);
            WriteOutputChar('{', wc.frame);
            WriteRtfNumber(wc, kF, resultFont);
            // The font number was written directly, so the tracked state is set by hand to match
            // it.
            wc.chars[CharSlot::Font] = resultFont;
            if (field->fieldCode == model::FieldCode::Symbol)
                wc.inSymbolResult = true;
        } else {
            if (field->fieldCode == model::FieldCode::Symbol)
                wc.inSymbolResult = false;
            // Closes, from the inside out, the result's inner group, \fldrslt, \field and the
            // outer group opened at the start tag.
            WriteRtfString(wc, "}}}}");
            PopRtfWriterState(wc);
            // A field across a section break: the section in force is stated again after its groups.
            model::TSection* began = startParagraph < paragraph ? wc.doc.GetSectionOfParagraph(startParagraph) : nullptr;
            model::TSection* now = began ? wc.doc.GetSectionOfParagraph(paragraph) : nullptr;
            if (began && now && began != now) {
                WriteRtfControlWord(wc, kSectd);
                WriteRtfSectionFormat(wc, *now, false);
                WriteRtfSectionBreakKind(wc, *began);
            }
        }
        break;
    case model::FieldKind::Bookmark:
        // Returning here keeps the bookmark out of openObjects as well, so its end tag is dropped
        // by the test above.
        if (field->flags & model::FieldFlag::HiddenBookmark)
            return;
        WriteRtfDestText(wc, start ? kBkmkstart : kBkmkend, field->instruction, true);
        break;
    case model::FieldKind::NoteReference:
        if (start) {
            // The mark's character style comes first and the note only waits, because its body has
            // to follow the mark and not precede it.
            WriteRtfNumber(wc, kCs, FieldNoteStyle(wc, *field));
            wc.pendingNote = field;
        } else {
            // A note still waiting at this point is written now, so it cannot be carried on to a
            // later reference.
            if (wc.pendingNote)
                WriteRtfNote(wc);
            // Style n is the default character style, which ends the reference style for the text
            // that follows.
            WriteRtfNumber(wc, kCs, n);
        }
        break;
    case model::FieldKind::NoteNumber:
        WriteRtfNumber(wc, kCs, start ? FieldNoteStyle(wc, *field) : n);
        break;
    case model::FieldKind::ShapeAnchor:
        if (start)
            WriteRtfShape(wc, field->shape, paragraph);
        break;
    default:
        return;  // header and footer stories, note bodies and the like have no tags of their own
    }
    // Reached only by objects whose start was handled above; the early returns leave nothing for
    // an end tag to find.
    if (start)
        wc.openObjects.push_back({object, paragraph});
}

// Writes picture data as raw bytes after \bin while an internal transfer is running, and as
// hexadecimal digits otherwise, which keeps the file plain text.
void WriteRtfBinary(RtfWriteContext& wc, const std::uint8_t* bytes, std::size_t count) {
    if (InternalRtfSaveCount() > 0) {
        WriteRtfNumber(wc, kBin, static_cast<std::int32_t>(count));
        // Exactly one space ends the \bin word. The counted bytes begin right after it, so another
        // character here would shift the data.
        WriteOutputChar(' ', wc.frame);
        WriteOutputBytes(bytes, count, wc.frame);
        return;
    }
    // Converts 4096 bytes at a time, two digits for each, to keep the buffer small and fixed.
    // 10000 bytes take three rounds of 4096, 4096 and 1808.
    char hex[2 * 4096];
    for (std::size_t done = 0; done < count;) {
        const std::size_t step = std::min<std::size_t>(count - done, 4096);
        BytesToHex(bytes + done, hex, static_cast<int>(step));
        WriteOutputBytes(hex, step * 2, wc.frame);
        done += step;
    }
}

// Writes a shape's picture as a \pict group: sizes and scales first, then the data. The form is a
// Windows metafile unless native pictures are asked for or the conversion fails.
void WriteRtfPicture(RtfWriteContext& wc, std::uint32_t handle) {
    auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
    if (!shape || shape->Picture().Kind() == model::GraphicKind::None)
        return;  // a drawing without a picture
    model::TDocGraphic& picture = shape->Picture();
    // A picture loaded only to be written is let go again afterwards.
    const bool wasUnloaded = picture.IsUnloaded();
    const model::TShapeProps& props = shape->Props();
    WriteRtfGroupStart(wc, kPict);
    // An inline picture has no \shp group around it, so its shape properties travel inside the
    // picture group.
    if (props.wrapMode == model::wmInline && !props.Pairs().empty()) {
        WriteRtfIgnorableStart(wc, kPicprop);
        WriteRtfString(wc, props.ToRtf());
        WriteRtfGroupEnd(wc);
    }
    // Sizes are in twips and scales in percent: a natural width of 2880 at 50 percent gives 1440.
    // When either result is not positive, both sizes come from the picture itself.
    std::int32_t width = props.naturalWidth * props.scaleX / 100;
    std::int32_t height = props.naturalHeight * props.scaleY / 100;
    if (width <= 0 || height <= 0) {
        width = picture.NaturalWidth();
        height = picture.NaturalHeight();
    }
    if (shape->IsHorizontalRule())
        height = model::HorizontalRuleHeight(props);
    const bool jpeg = picture.Kind() == model::GraphicKind::Jpeg;
    std::string data;
    if (!wc.nativePictures)
        data = WindowsMetafileBits(picture, width, height);
    // Decided by whether the conversion gave any bits, and not by the setting, so the type word
    // stated below fits the data that follows.
    const bool metafile = !data.empty();
    if (metafile)
        WriteRtfNumber(wc, kWmetafile, 8);
    else
        WriteRtfControlWord(wc, jpeg ? kJpegblip : kPngblip);
    // Twips to hundredths of a millimetre, so 1440 becomes 2540. The 64-bit product keeps wide
    // pictures from overflowing, which 32 bits would do from about 845,000 twips.
    WriteRtfNumber(wc, kPicw, static_cast<std::int32_t>(static_cast<std::int64_t>(width) * 2540 / 1440));
    WriteRtfNumber(wc, kPich, static_cast<std::int32_t>(static_cast<std::int64_t>(height) * 2540 / 1440));
    // Readers apply the scales to the goal size: a scaled picture's goal is its own size.
    const bool scaled = !props.fitToPage && (props.scaleX != 100 || props.scaleY != 100) &&
                        !shape->IsHorizontalRule() && props.naturalWidth > 0 && props.naturalHeight > 0;
    // For a natural width of 2880 at 50 percent the goal is 2880 with \picscalex50, which a reader
    // shows at 1440. Giving 1440 as the goal would apply the scale twice.
    WriteRtfNumber(wc, kPicwgoal, scaled ? props.naturalWidth : width);
    WriteRtfNumber(wc, kPichgoal, scaled ? props.naturalHeight : height);
    if (props.fitToPage) {
        WriteRtfNumber(wc, kPicscalex, props.fitScale);
        WriteRtfNumber(wc, kPicscaley, props.fitScale);
        WriteRtfControlWord(wc, kZoomtofitpage);
    } else {
        if (props.scaleX != 100)
            WriteRtfNumber(wc, kPicscalex, props.scaleX);
        if (props.scaleY != 100)
            WriteRtfNumber(wc, kPicscaley, props.scaleY);
    }
    // The space parts the last control word from the hexadecimal digits, which might otherwise be
    // read as part of it. With binary data the \bin word follows and needs none.
    if (InternalRtfSaveCount() == 0)
        WriteRtfString(wc, " ");
    if (metafile && jpeg && wc.frame.options.toMemory) {
        // A paste back into the program gets the JPEG itself.
        const std::string jpegData = ReadPictureFile(picture);
        WriteRtfIgnorableStart(wc, kJpegdata);
        WriteRtfString(wc, " ");
        WriteRtfBinary(wc, reinterpret_cast<const std::uint8_t*>(jpegData.data()), jpegData.size());
        WriteRtfGroupEnd(wc);
    }
    // PNG and JPEG pictures go out with the bytes of their own file, without being encoded again.
    if (!metafile && (picture.Kind() == model::GraphicKind::Png || jpeg))
        data = ReadPictureFile(picture);
    if (data.empty() && picture.Kind() != model::GraphicKind::None)
        data = picture.BuildPngCopy();
    WriteRtfBinary(wc, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    WriteRtfGroupEnd(wc);
    if (wasUnloaded && !picture.IsUnloaded())
        picture.SetUnloaded(true);
}

// Writes a drawing as \shp with its instructions: position and wrapping as control words, then the
// properties as name and value pairs, one of which holds the picture.
void WriteRtfShape(RtfWriteContext& wc, std::uint32_t handle, int paragraph) {
    auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
    if (!shape)
        return;
    const model::TShapeProps& props = shape->Props();
    WriteRtfGroupStart(wc, kShp);
    WriteRtfIgnorableStart(wc, kShpinst);
    WriteRtfNumber(wc, kShpleft, props.rect.left);
    WriteRtfNumber(wc, kShptop, props.rect.top);
    WriteRtfNumber(wc, kShpright, props.rect.right);
    WriteRtfNumber(wc, kShpbottom, props.rect.bottom);
    const RECT& page = shape->rect;
    // An empty rectangle gives no place on the page, so the page coordinates are left out.
    if (page.right > page.left && page.bottom > page.top) {
        const std::int32_t posh = props.GetProp(model::spPosH);
        const std::int32_t posv = props.GetProp(model::spPosV);
        if (posh < 1 || posh > 3) {
            WriteRtfNumber(wc, kShpleftpg, page.left);
            WriteRtfNumber(wc, kShprightpg, page.right);
        }
        if (posv < 1 || posv > 3) {
            WriteRtfNumber(wc, kShptoppg, page.top);
            WriteRtfNumber(wc, kShpbottompg, page.bottom);
        }
    }
    const bool inHeader = paragraph >= 0 && wc.doc.GetStoryOfParagraph(paragraph) == model::Story::HeadersFooters;
    WriteRtfNumber(wc, kShpfhdr, inHeader ? 1 : 0);
    WriteRtfNumber(wc, kShpwr, props.wrapMode);
    WriteRtfNumber(wc, kShpwrk, props.wrapSide);
    WriteRtfNumber(wc, kShpz, props.zOrder);
    // These tell readers that know them to take what the position is measured from out of the
    // shape's properties.
    WriteRtfCommandString(wc, "\\shpbxignore\\shpbyignore");
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs = props.Pairs();
    // The picture is written when the loop below meets this property, so an entry is added where
    // the shape has none. Its value of 0 is not used.
    if (std::none_of(pairs.begin(), pairs.end(), [](const auto& p) { return p.first == model::spPib; }))
        pairs.emplace_back(model::spPib, 0);
    // The wrap polygon is kept apart from the pairs, so it too needs an entry for the loop to come
    // upon. Its 0 is a placeholder as well.
    if (props.HasWrapPolygon() &&
        std::none_of(pairs.begin(), pairs.end(), [](const auto& p) { return p.first == model::spWrapPolygonVertices; }))
        pairs.emplace_back(model::spWrapPolygonVertices, 0);
    // Brings the entries added above into their place by property number, which gives the same
    // shape the same order at each save.
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [id, value] : pairs) {
        const std::string_view name = model::ShapePropName(id);
        // A property without a name cannot be written as a pair, and a polygon entry without a
        // polygon has no points to list.
        if (name.empty() || (id == model::spWrapPolygonVertices && !props.HasWrapPolygon()))
            continue;
        WriteRtfGroupStart(wc, kSp);
        WriteRtfGroupStart(wc, kSn);
        WriteRtfString(wc, " ");
        WriteRtfText(wc, name);
        WriteRtfGroupEnd(wc);
        WriteRtfGroupStart(wc, kSv);
        if (id == model::spPib) {
            WriteRtfPicture(wc, handle);
        } else if (id == model::spWrapPolygonVertices) {
            const std::vector<POINT>& polygon = props.wrapPolygon;
            std::string text = "8;" + std::to_string(polygon.size() + 1);
            // Runs one step past the end so that the first point is repeated and the outline
            // closes, which is why the count is one higher. A triangle gives
            // "8;4;(0,0);(100,0);(0,100);(0,0)".
            for (std::size_t i = 0; i <= polygon.size(); ++i) {
                const POINT& v = polygon[i % polygon.size()];
                text += ";(" + std::to_string(v.x) + "," + std::to_string(v.y) + ")";
            }
            WriteRtfString(wc, " ");
            WriteRtfText(wc, text);
        } else {
            WriteRtfString(wc, " " + std::to_string(value));
        }
        WriteRtfGroupEnd(wc);
        WriteRtfGroupEnd(wc);
    }
    WriteRtfGroupEnd(wc);
    WriteRtfGroupEnd(wc);
}

}  // namespace files
