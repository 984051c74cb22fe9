/*
 * Builds the parts of a Word binary document that describe styles, lists, fonts and document-wide
 * settings, each as a byte buffer handed to the context with the FIB field that locates it.
 * Numbering comes before writing: AssignFontNumbers, AddWriterStyles and CollectPictureBullets
 * fill vectors in the shared context, and the style sheet, list and font writers read them.
 * AddWriterStyles also adds character styles to the document's own style list, and
 * RemoveWriterStyles takes them out again. WriteStyleSheet leaves the resolved format of the
 * paragraph styles in the context. The document's title, author and counts also go into OLE
 * property sets in the storage.
 */
#include "formats/winword/WordWriteTables.h"

#include <algorithm>
#include <memory>

#include "files/WriterBuffer.h"
#include "formats/winword/WordDates.h"
#include "model/Section.h"
#include "formats/winword/WordWriteProps.h"
#include "model/Document.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/ParagraphTags.h"
#include "model/Styles.h"
#include "framework/Utf8.h"
#include "platform/Storage.h"
#include "framework/base/Consts.h"

namespace formats {

namespace {

namespace C = model::CharSlot;
namespace PA = model::ParAttr;

// Twelve set bits, the width of the style fields that AppendStd shifts left by four; it also fills
// the nine style slots of a list record.
constexpr std::uint16_t kNoStyle = 0x0FFF;
constexpr std::uint16_t kUserSti = 0x0FFE;
// Istds 0 to 14 are kept for fixed uses: 0 to 9 for paragraph styles with those built-in ids, 10
// for the default paragraph font, 11 and 12 for the note references. The remaining styles are
// numbered from 15.
constexpr std::int32_t kFirstFreeIstd = 15;
constexpr std::int32_t kDefaultParagraphFontIstd = 10;
constexpr std::int32_t kDefaultParagraphFontSti = 65, kFootnoteReferenceSti = 38, kEndnoteReferenceSti = 42;
constexpr std::uint16_t kHasUpe = 0x4000;  // sti flag: the style's UPXs are in the entry
constexpr std::uint16_t kLastUpeSti = 90;

// Negative font numbers (no font set) and numbers past the end are ignored, so callers can pass a
// format slot or tag value unchecked.
void MarkFont(std::vector<bool>& used, std::int32_t font) {
    if (font >= 0 && static_cast<std::size_t>(font) < used.size())
        used[static_cast<std::size_t>(font)] = true;
}

// An STD with its length word: the base, the name and the UPXs.
void AppendStd(WordBuffer& sheet, std::uint16_t sti, std::uint16_t sgc, std::uint16_t base, std::uint16_t next,
               const std::u16string& name, const WordBuffer* papx, const WordBuffer& chpx) {
    WordBuffer std;
    Put16(std, sti);
    // The style kind sits in the low four bits and the base istd in the twelve above. A paragraph
    // style (1) without a base gives 1 | 0x0FFF << 4 = 0xFFF1.
    Put16(std, static_cast<std::uint32_t>(sgc | base << 4));
    // The low bits count the UPXs that follow, so this must agree with the calls to upx below: two
    // with a paragraph part, one without.
    Put16(std, static_cast<std::uint32_t>((papx ? 2 : 1) | next << 4));  // cupx
    // Placeholder at offset 6 for the entry's size, which is filled in at the end.
    Put16(std, 0);
    Put16(std, 0);
    const std::size_t length = std::min<std::size_t>(name.size(), 255);
    // The stored length leaves out the terminating zero that follows the characters.
    Put16(std, static_cast<std::uint32_t>(length));
    for (std::size_t i = 0; i < length; ++i)
        Put16(std, name[i]);
    Put16(std, 0);
    // A UPX starts at an even offset within the entry. The padding byte goes before the size word
    // and is not counted in it: after a 3-byte paragraph part, one zero byte precedes the
    // character part's size, while the paragraph part's own size stays 3.
    const auto upx = [&](const WordBuffer& bytes) {
        if (std.size() % 2)
            Put8(std, 0);
        Put16(std, static_cast<std::uint32_t>(bytes.size()));
        std.insert(std.end(), bytes.begin(), bytes.end());
    };
    // The paragraph part must precede the character part; a reader tells them apart by their
    // order.
    if (papx)
        upx(*papx);
    upx(chpx);
    if (std.size() % 2)
        Put8(std, 0);
    // The final size is known only after the last padding byte, so it is patched in here. The same
    // value is then put in front of the entry as its length word.
    std[6] = static_cast<std::uint8_t>(std.size());  // bchUpe
    std[7] = static_cast<std::uint8_t>(std.size() >> 8);
    Put16(sheet, static_cast<std::uint32_t>(std.size()));
    sheet.insert(sheet.end(), std.begin(), std.end());
}

}  // namespace

// Works in two passes: it marks the document fonts in use, then gives them consecutive file
// numbers. fontNumbers maps a document font to its file number, or -1 if it is not written;
// fontsWritten is the reverse map, in file order. Without a font manager both stay empty and
// WriteFontTable writes nothing.
void AssignFontNumbers(WordWriteContext& context) {
    model::TDoc& document = context.document;
    context.fontNumbers.clear();
    context.fontsWritten.clear();
    if (!model::FontManager)
        return;
    // Times New Roman and Symbol come first, whether used or not.
    std::vector<std::int32_t> first;
    // When Times New Roman is found it gets number 0, which the style sheet header relies on for
    // its standard fonts.
    for (const char16_t* name : {u"Times New Roman", u"Symbol"}) {
        const std::int32_t font = model::FontManager->FindOrAddDocFont(name, model::kUnspecifiedCharset, false);
        if (font >= 0)
            first.push_back(font);
    }
    // The fonts SYMBOL fields name are looked up, or added, before counting.
    std::vector<std::int32_t> symbolFonts;
    // SYMBOL fields name their font in the instruction text and not in a font tag, so the tag walk
    // further down would miss it. The lookup may add a font, so it has to finish before the font
    // count is taken.
    for (int p = 0; p < document.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const model::TField* field = type == model::TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
            if (field && field->kind == model::FieldKind::Field && field->fieldCode == model::FieldCode::Symbol) {
                std::u16string name;
                model::ParseSymbolField(field->instruction, name);
                if (!name.empty())
                    symbolFonts.push_back(model::FontManager->FindOrAddDocFont(name, model::kUnspecifiedCharset, false));
            }
            return true;
        });
    // Taken after the last possible addition, so that the vectors sized from it cover the fonts
    // just added.
    const std::size_t fontCount = model::FontManager->DocFonts().size();
    std::vector<bool> used(fontCount, false);
    for (const std::int32_t font : symbolFonts)
        MarkFont(used, font);
    // The frame's list may be shorter or longer than the font list, hence both bounds.
    for (std::size_t f = 0; f < context.frame.usedFonts.size() && f < fontCount; ++f)
        if (context.frame.usedFonts[f])
            used[f] = true;
    MarkFont(used, document.defaultCharFormat[C::Font]);
    for (std::int32_t s = 0; s < document.styleList->Count(); ++s)
        MarkFont(used, (*document.styleList)[s].format[C::Font]);
    for (int p = 0; p < document.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == C::Font)
                MarkFont(used, static_cast<std::int32_t>(value));
            return true;
        });
    context.fontNumbers.assign(fontCount, -1);
    // Skips a font that already has a number, so one listed in first is not written again when it
    // is also marked as used. With first = {3, 5} and fonts 0, 3 and 7 marked, fontsWritten
    // becomes {3, 5, 0, 7} and fontNumbers[0] is 2.
    const auto number = [&](std::int32_t font) {
        if (font < 0 || static_cast<std::size_t>(font) >= fontCount || context.fontNumbers[font] >= 0)
            return;
        context.fontNumbers[font] = static_cast<std::int32_t>(context.fontsWritten.size());
        context.fontsWritten.push_back(font);
    };
    for (const std::int32_t font : first)
        number(font);
    for (std::size_t f = 0; f < fontCount; ++f)
        if (used[f])
            number(static_cast<std::int32_t>(f));
}

// Appends three character styles to the document's list, then fills styleNumbers with an istd for
// each style, indexed by its place in the list. Adding or deleting a style afterwards puts
// styleNumbers out of step with the list, which WriteStyleSheet checks by size.
void AddWriterStyles(WordWriteContext& context) {
    model::TDoc& document = context.document;
    model::TStyleList& styles = *document.styleList;
    const auto add = [&](std::int32_t id, std::int32_t basedOn, const model::CharFormat& format) {
        auto style = std::make_unique<model::TStyle>(&styles);
        style->builtInId = id;
        style->baseName = style->displayName = Utf8ToWide(BuiltInStyleName(id));
        style->basedOn = basedOn;
        style->characterStyle = true;
        style->format = format;
        const std::int32_t index = styles.Add(std::move(style));
        // A character style is its own successor, and its index is known only after Add.
        styles[index].next = index;
        return index;
    };
    // Added first because the two reference styles need its index as their base.
    const std::int32_t paragraphFont = add(kDefaultParagraphFontSti, -1, model::AllMixedCharFormat());
    add(kFootnoteReferenceSti, paragraphFont, document.footnoteReferenceFormat);
    add(kEndnoteReferenceSti, paragraphFont, document.endnoteReferenceFormat);

    const std::int32_t count = styles.Count();
    context.styleNumbers.assign(static_cast<std::size_t>(count), -1);
    std::vector<std::int32_t> taken(kFirstFreeIstd, -1);  // document style by fixed istd
    // The first style to ask for a fixed istd keeps it. A later one with the same built-in id
    // stays at -1 and gets a free number from 15 up.
    const auto claim = [&](std::int32_t s, std::int32_t istd) {
        if (taken[static_cast<std::size_t>(istd)] >= 0)
            return;
        context.styleNumbers[static_cast<std::size_t>(s)] = istd;
        taken[static_cast<std::size_t>(istd)] = s;
    };
    for (std::int32_t s = 0; s < count; ++s) {
        const model::TStyle& style = styles[s];
        const std::int32_t id = style.builtInId;
        if (style.characterStyle) {
            if (id == kDefaultParagraphFontSti)
                claim(s, kDefaultParagraphFontIstd);
            else if (id == kFootnoteReferenceSti)
                claim(s, NoteReferenceIstd(false));
            else if (id == kEndnoteReferenceSti)
                claim(s, NoteReferenceIstd(true));
        } else if (id >= 0 && id <= 9)
            claim(s, id);
    }
    // The character style test matters for a document without styles: index 0 is then the default
    // paragraph font added above, which must keep istd 10. Istd 0 stays unclaimed, and
    // WriteStyleSheet makes up a Normal for it.
    if (count > 0 && taken[0] < 0 && !styles[0].characterStyle) {
        // Without a Normal style the first style takes its place.
        if (context.styleNumbers[0] >= 0)
            taken[static_cast<std::size_t>(context.styleNumbers[0])] = -1;
        context.styleNumbers[0] = 0;
        taken[0] = 0;
    }
    // Whatever claimed no fixed istd is numbered in list order: the first such style gets 15, the
    // next 16.
    std::int32_t nextFree = kFirstFreeIstd;
    for (std::int32_t s = 0; s < count; ++s)
        if (context.styleNumbers[static_cast<std::size_t>(s)] < 0)
            context.styleNumbers[static_cast<std::size_t>(s)] = nextFree++;
}

// Gives 11 for footnotes and 12 for endnotes. AddWriterStyles claims the same numbers for the
// reference styles, so text that refers to them by istd finds the right entry.
std::int32_t NoteReferenceIstd(bool endnote) { return kDefaultParagraphFontIstd + (endnote ? 2 : 1); }

// Removes styles by their characterStyle flag and not by a remembered index, so any character
// style in the list goes, whoever added it. A document without a style list is left alone.
void RemoveWriterStyles(model::TDoc& document) {
    if (!document.styleList)
        return;
    model::TStyleList& styles = *document.styleList;
    // Runs from the end so that a deletion cannot move the styles still to be visited.
    for (std::int32_t s = styles.Count() - 1; s >= 0; --s)
        if (styles[s].characterStyle)
            styles.DeleteStyle(s);
}

// Inverse of styleNumbers: returns an index into the document's style list, or -1 for an istd no
// style holds, such as an unclaimed fixed one.
std::int32_t FindStyleByIstd(const WordWriteContext& context, std::int32_t istd) {
    for (std::size_t s = context.styleNumbers.size(); s-- > 0;)
        if (context.styleNumbers[s] == istd)
            return static_cast<std::int32_t>(s);
    return -1;
}

// Turns styleNumbers round into a list by istd, resolves the paragraph styles, then writes the
// entries in istd order. An entry's position in the body is its istd, so no slot may be left out.
void WriteStyleSheet(WordWriteContext& context) {
    model::TDoc& document = context.document;
    model::TStyleList& styles = *document.styleList;
    const std::int32_t total = styles.Count();
    // The loops below index styleNumbers by style, so AddWriterStyles must have run on the list as
    // it is now.
    if (context.styleNumbers.size() != static_cast<std::size_t>(total))
        throw WordWriteError("the styles have no numbers");
    // Character styles are not resolved below and keep these starting values: the document's
    // default characters and no paragraph attributes.
    context.styleChars.assign(static_cast<std::size_t>(total), document.defaultCharFormat);
    context.stylePars.assign(static_cast<std::size_t>(total), model::AllMixedParFormat());
    // Starting from 14 gives the table at least 15 slots, so the fixed istds have entries even
    // when few styles exist.
    std::int32_t highest = kFirstFreeIstd - 1;
    for (const std::int32_t istd : context.styleNumbers)
        highest = std::max(highest, istd);
    std::vector<std::int32_t> styleAt(static_cast<std::size_t>(highest + 1), -1);  // document style by istd
    for (std::int32_t s = 0; s < total; ++s) {
        if (styleAt[static_cast<std::size_t>(context.styleNumbers[s])] < 0)
            styleAt[static_cast<std::size_t>(context.styleNumbers[s])] = s;
        if (!styles[s].characterStyle)
            model::ResolveStyleFormatting(styles[s], &context.styleChars[s], &context.stylePars[s], 0);
    }

    WordBuffer body;
    for (std::int32_t istd = 0; istd < static_cast<std::int32_t>(styleAt.size()); ++istd) {
        const std::int32_t s = styleAt[static_cast<std::size_t>(istd)];
        // An unused istd is a length word of zero, which keeps the later entries at their places.
        // Istd 0 is the exception, because a Normal style must exist.
        if (s < 0) {
            if (istd == 0) {
                // A document without styles: Normal carries the document's default format.
                WordBuffer chpx, papx;
                EncodeChpx(document.defaultCharFormat, model::AllMixedCharFormat(), context, chpx);
                Put16(papx, 0);
                AppendStd(body, 0 | kHasUpe, 1, kNoStyle, 0, u"Normal", &papx, chpx);
            } else
                Put16(body, 0);
            continue;
        }
        const model::TStyle& style = styles[s];
        // A base that is missing, out of range or the style itself counts as no base, and the
        // style is then written with its full resolved format.
        const bool based = style.basedOn >= 0 && style.basedOn < total && style.basedOn != s;
        const std::uint16_t base = based ? static_cast<std::uint16_t>(context.styleNumbers[style.basedOn]) : kNoStyle;
        // Links between styles are stored as istds and not as list indexes. An invalid next style
        // falls back to the style itself.
        const std::uint16_t next = style.next >= 0 && style.next < total
                                       ? static_cast<std::uint16_t>(context.styleNumbers[style.next])
                                       : static_cast<std::uint16_t>(istd);
        // Built-in ids beyond those whose properties Word keeps in the entry are written as
        // user styles, under their names.
        const std::uint16_t sti = style.builtInId >= 0 && style.builtInId <= kLastUpeSti
                                      ? static_cast<std::uint16_t>(style.builtInId | kHasUpe)
                                      : kUserSti;
        const std::u16string& name =
            style.IsStandardBuiltIn() && !style.baseName.empty() ? style.baseName : style.displayName;
        WordBuffer chpx;
        if (style.characterStyle) {
            // A writer style holds its whole character format and no paragraph part.
            EncodeChpx(style.format, model::AllMixedCharFormat(), context, chpx);
            AppendStd(body, sti, 2, base, next, name, nullptr, chpx);
            continue;
        }
        // A style without a base carries its whole resolved format; the others their own values.
        model::CharFormat chars = based ? style.format : context.styleChars[s];
        model::ParFormat pars = based ? style.parFormat : context.stylePars[s];
        // Tab changes start from the stops the based-on style ends with.
        model::ParFormat parBase = model::AllMixedParFormat();
        // Tab stops are the one attribute encoded as deletions and additions against the base, so
        // they need the base's real stops. The other attributes stay mixed in parBase, so that
        // whatever the style sets is written.
        if (based && !model::IsParFormatAttrMixed(context.stylePars[style.basedOn], PA::Tabs))
            model::SetParFormatAttr(parBase, PA::Tabs, model::GetParFormatAttr(context.stylePars[style.basedOn], PA::Tabs));
        WordBuffer papx;
        EncodeChpx(chars, model::AllMixedCharFormat(), context, chpx);
        EncodePapx(pars, parBase, static_cast<std::uint16_t>(istd), style.IsHeading(), context, papx);
        AppendStd(body, sti, 1, base, next, name, &papx, chpx);
    }
    WordBuffer sheet;
    // The size of the header words that follow: six here and four font numbers, ten words or 20
    // bytes.
    Put16(sheet, 20);
    Put16(sheet, static_cast<std::uint32_t>(styleAt.size()));
    // The fixed part of an entry before its name: the five words AppendStd writes first.
    Put16(sheet, 10);
    Put16(sheet, 1);    // style names written
    Put16(sheet, 105);  // stiMaxWhenSaved
    Put16(sheet, kFirstFreeIstd);
    Put16(sheet, 3);
    for (int i = 0; i < 4; ++i)  // the standard fonts and ftcBi: Times New Roman
        Put16(sheet, 0);
    sheet.insert(sheet.end(), body.begin(), body.end());
    context.WriteTable(sheet, Fib::fcStshf.word97);
}

// Gathers the picture shapes of the used lists into one sequence and records, per list and level,
// the position there or -1. The same shape used by two levels is entered twice. The pointers refer
// to shapes the model owns.
void CollectPictureBullets(WordWriteContext& context) {
    const std::vector<model::TAutoList*>& lists = context.frame.usedLists;
    context.pictureBullets.clear();
    context.pictureBulletIndexes.assign(lists.size(), {});
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const model::TAutoList& list = *lists[i];
        std::vector<std::int32_t>& indexes = context.pictureBulletIndexes[i];
        for (int l = 0; l < list.UsedLevels(); ++l) {
            auto* picture = list.levels[l].pictureBullet
                                ? model::LookupModelObjectAs<model::TShape>(list.levels[l].pictureBullet,
                                                                          model::ModelObjectKind::Shape)
                                : nullptr;
            // The index is read before the picture is appended, so it is the place the picture is
            // about to take. Levels with pictures at 0 and 2 get the indexes 0, -1, 1.
            indexes.push_back(picture ? static_cast<std::int32_t>(context.pictureBullets.size()) : -1);
            if (picture)
                context.pictureBullets.push_back(picture);
        }
    }
}

// Chooses the name of the bookmark that keeps the caret; an empty caretBookmark means none. The
// name is cleared first so that one from an earlier run cannot remain. A caret at the very start
// of the document needs no bookmark.
void AddPrivateBookmarks(WordWriteContext& context) {
    const model::TDoc& doc = context.document;
    const files::SaveOptions& options = context.frame.options;
    context.caretBookmark.clear();
    context.privateItemsWritten = false;
    if (!options.KeepsCaret())
        return;
    const model::DocPosition& at = files::SavedCaret(doc);
    if (at.paragraph == 0 && at.offset == 0)
        return;
    // The position is carried by the name itself: paragraph 12, offset 5 gives _CursorPos_12_5.
    const std::string text = "_CursorPos_" + std::to_string(at.paragraph) + "_" + std::to_string(at.offset);
    const std::u16string name(text.begin(), text.end());
    // A bookmark of the same name already in the document is kept, and no second one is added.
    if (!DocumentHasBookmark(doc, name))
        context.caretBookmark = name;
}

// Compares names exactly, including case; a bookmark field holds its name in instruction. The
// callback overwrites taken at every tag, so returning false on a match is what keeps the result
// from being lost.
bool DocumentHasBookmark(const model::TDoc& document, const std::u16string& name) {
    bool taken = false;
    for (int p = 0; p < document.ParagraphCount() && !taken; ++p)
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const model::TField* field = type == model::TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
            taken = field && field->kind == model::FieldKind::Bookmark && field->instruction == name;
            return !taken;
        });
    return taken;
}

void WriteListTables(WordWriteContext& context) {
    const std::vector<model::TAutoList*>& lists = context.frame.usedLists;
    // List numbers are kept within a positive 16-bit value; lists past 32767 get no records.
    const std::size_t n = std::min<std::size_t>(lists.size(), 0x7FFF);
    if (n == 0)
        return;
    WordBuffer table;
    Put16(table, static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        // List ids start at 0x10000 for the first list. The override table below repeats the same
        // formula, and the two must stay equal for an override to find its list.
        Put32(table, static_cast<std::uint32_t>(i + 1 + 0xFFFF));  // lsid
        Put32(table, 0);                                           // tplc
        for (int k = 0; k < 9; ++k)
            Put16(table, kNoStyle);
        Put8(table, lists[i]->singleLevel ? 1 : 0);
        Put8(table, 0);
    }
    // The size of the count and the 28-byte list records, taken before the levels are appended.
    // Two lists give 2 + 2 * 28 = 58.
    const std::uint32_t listRecords = static_cast<std::uint32_t>(table.size());
    for (std::size_t i = 0; i < n; ++i) {
        const model::TAutoList& list = *lists[i];
        for (int l = 0; l < list.UsedLevels(); ++l) {
            const model::TListLevel& level = list.levels[l];
            // The paragraph part: the level's format without its tabs, then its tab stops.
            model::ParFormat pars = level.parFormat;
            // Tabs are removed here so that EncodePapx does not write them as well; they are added
            // below as a change from no stops.
            model::ClearParFormatAttr(pars, PA::Tabs);
            WordBuffer papx;
            EncodePapx(pars, model::AllMixedParFormat(), 0, false, context, papx);
            papx.erase(papx.begin(), papx.begin() + 2);  // levels carry no style
            const std::int32_t tabs = model::GetParFormatAttr(level.parFormat, PA::Tabs);
            if (!model::IsParFormatAttrMixed(level.parFormat, PA::Tabs) && tabs > 0) {
                WordBuffer operand;
                EncodeTabsOperand(tabs, 0, operand);
                Put16(papx, 0xC615);
                papx.insert(papx.end(), operand.begin(), operand.end());
            }
            WordBuffer chpx;
            EncodeChpx(level.charFormat, model::AllMixedCharFormat(), context, chpx);
            // A level that CollectPictureBullets did not cover counts as having no picture.
            const std::int32_t bullet =
                i < context.pictureBulletIndexes.size() && static_cast<std::size_t>(l) < context.pictureBulletIndexes[i].size()
                    ? context.pictureBulletIndexes[i][static_cast<std::size_t>(l)]
                    : -1;
            // Both modifiers are written for every level: the picture's index, then a flag telling
            // whether it applies. Without a picture both are 0, so the index 0 is not taken for
            // the first picture.
            Put16(chpx, 0x6887);
            Put32(chpx, static_cast<std::uint32_t>(std::max(bullet, 0)));
            Put16(chpx, 0x4888);
            Put16(chpx, bullet >= 0 ? 1 : 0);
            // The two sizes are stored in single bytes below; a larger value would be cut off and
            // the reader would lose its place in the table.
            if (papx.size() > 255 || chpx.size() > 255)
                throw WordWriteError("list level properties too long");
            const std::u16string text = level.numberText.substr(0, 255);
            std::uint8_t numbers[9] = {};
            // Characters below 9 in the number text stand for level numbers, and their 1-based
            // positions are listed here, with zeros after the last. The text 0, '.', 1 gives 1, 3
            // and seven zeros.
            for (std::size_t c = 0, k = 0; c < text.size() && k < 9; ++c)
                if (text[c] < 9)
                    numbers[k++] = static_cast<std::uint8_t>(c + 1);
            Put32(table, static_cast<std::uint32_t>(level.start));
            Put8(table, static_cast<std::uint32_t>(level.numberStyle));
            // Alignment takes the low two bits, then come the legal and no-restart flags:
            // alignment 2 with legal numbering gives 6.
            Put8(table, static_cast<std::uint32_t>((level.alignment & 3) | (level.legal ? 4 : 0) |
                                                   (level.noRestart ? 8 : 0)));
            table.insert(table.end(), numbers, numbers + 9);
            Put8(table, level.follower);
            Put32(table, 0);
            Put32(table, 0);
            // The character size comes first here, although the paragraph bytes come first in the
            // data below.
            Put8(table, static_cast<std::uint32_t>(chpx.size()));
            Put8(table, static_cast<std::uint32_t>(papx.size()));
            Put8(table, 0);
            Put8(table, 0);
            table.insert(table.end(), papx.begin(), papx.end());
            table.insert(table.end(), chpx.begin(), chpx.end());
            Put16(table, static_cast<std::uint32_t>(text.size()));
            for (const char16_t c : text)
                Put16(table, c);
        }
    }
    context.WriteTable(table, Fib::fcPlcfLst.word97);
    // The length field covers just the list records, although the level records follow them in the
    // same block. It is set after WriteTable so that this value is the one that stays.
    context.SetFib32(Fib::fcPlcfLst.word97 + 4, listRecords);

    // One override per list, in the same order, so override i + 1 refers to list i. The records of
    // 16 bytes come first, then one word of set bits per list, as no level is overridden.
    WordBuffer overrides;
    Put32(overrides, static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        Put32(overrides, static_cast<std::uint32_t>(i + 1 + 0xFFFF));
        for (int k = 0; k < 3; ++k)
            Put32(overrides, 0);
    }
    for (std::size_t i = 0; i < n; ++i)
        Put32(overrides, 0xFFFFFFFFu);
    context.WriteTable(overrides, Fib::fcPlfLfo.word97);

    // A string table of n empty names: the 0xFFFF mark for 16-bit characters, the count, no extra
    // data, then a zero length per list.
    WordBuffer names;
    Put16(names, 0xFFFF);
    Put16(names, static_cast<std::uint32_t>(n));
    Put16(names, 0);
    for (std::size_t i = 0; i < n; ++i)
        Put16(names, 0);
    context.WriteTable(names, FibOut::fcSttbListNames);
}

// Writes the fonts in the order of fontsWritten, so a font's position in the table equals the
// number AssignFontNumbers gave it.
void WriteFontTable(WordWriteContext& context) {
    if (!model::FontManager || context.fontsWritten.empty())
        return;
    WordBuffer table;
    Put16(table, static_cast<std::uint32_t>(context.fontsWritten.size()));
    Put16(table, 0);
    for (const std::int32_t f : context.fontsWritten) {
        const model::TRegFont& font = model::FontManager->DocFont(f);
        // The cap keeps the record within its one-byte size: 40 + 200 + 2 bytes, less one, is 241.
        const std::u16string name = font.name.substr(0, 100);
        WordBuffer ffn;
        Put8(ffn, 0);  // the size, set below
        Put8(ffn, 0);
        Put16(ffn, 0);
        Put8(ffn, static_cast<std::uint32_t>(font.charset));
        Put8(ffn, 0);  // no alternative name
        // The name starts at offset 40; the fields between the charset and the name stay zero.
        ffn.resize(40, 0);
        for (const char16_t c : name)
            Put16(ffn, c);
        Put16(ffn, 0);
        // The size leaves out its own byte. "Symbol" takes 40 + 12 + 2 = 54 bytes, so 53 is
        // stored.
        ffn[0] = static_cast<std::uint8_t>(ffn.size() - 1);
        table.insert(table.end(), ffn.begin(), ffn.end());
    }
    context.WriteTable(table, Fib::fcSttbfffn.word97);
}

// Fills a zeroed block of fixed size by byte offset. Settings that are not set here are therefore
// written as zero, and so are the note settings of a document without sections.
void WriteDop(WordWriteContext& context) {
    model::TDoc& doc = context.document;
    WordBuffer dop(kDopSize, 0);
    // Stores the low byte first and drops anything above 16 bits; put32 relies on that for its low
    // half.
    const auto put16 = [&](std::size_t at, std::uint32_t v) {
        dop[at] = static_cast<std::uint8_t>(v);
        dop[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v);
        put16(at + 2, v >> 16);
    };
    // Note settings and facing pages come from the first section.
    if (doc.SectionCount() > 0) {
        const model::TSection& first = *doc.Section(0);
        dop[0] = static_cast<std::uint8_t>((first.pageSetup.oddAndEven ? 1 : 0) | (first.footnotes.position & 3) << 5);
        // The restart rule takes the low two bits and the first number the rest: rule 1 with start
        // 3 gives 1 | 3 << 2 = 13.
        put16(2, static_cast<std::uint32_t>((first.footnotes.restart & 3) | first.footnotes.startNumber << 2));
        dop[6] = static_cast<std::uint8_t>(first.pageSetup.mirrorMargins ? 0x20 : 0);
        put16(0x34, static_cast<std::uint32_t>((first.endnotes.restart & 3) | first.endnotes.startNumber << 2));
        put16(0x36, static_cast<std::uint32_t>(first.endnotes.position & 3));
        put16(0x1EC, static_cast<std::uint32_t>(first.footnotes.numberFormat));
        put16(0x1EE, static_cast<std::uint32_t>(first.endnotes.numberFormat));
    }
    dop[5] = static_cast<std::uint8_t>((doc.autoHyphenation ? 0x10 : 0) | (doc.hyphenateCapitals ? 0x08 : 0));
    put16(0x0A, static_cast<std::uint32_t>(doc.defaultTabWidth));
    put16(0x0E, static_cast<std::uint32_t>(doc.hyphenationZone));
    put16(0x10, static_cast<std::uint32_t>(std::clamp(doc.hyphenationLimit, 0, 32767)));
    put16(0x12, static_cast<std::uint32_t>(doc.defaultLanguage));
    const model::DocumentProperties& props = doc.properties;
    put32(0x14, DateTimeToDttm(props.created));
    // The save time comes from the frame and not from the document's properties.
    put32(0x18, DateTimeToDttm(context.frame.SavingTime()));
    put32(0x1C, DateTimeToDttm(props.printed));
    put32(0x26, static_cast<std::uint32_t>(props.words));
    put32(0x2A, static_cast<std::uint32_t>(props.characters));
    put16(0x2E, static_cast<std::uint32_t>(props.pages));
    // The view's zoom and fit mode (with the split view on, the values kept for it).
    const bool split = doc.split.on;
    // The upper limit keeps the zoom within its nine bits: 500 << 3 is 4000, just below bit 12,
    // where the fit mode starts.
    const int zoom = std::clamp(split ? doc.split.inactive.zoom : doc.Zoom(), 10, 500);
    const int mode = split ? doc.split.inactive.pageLayoutMode : doc.pageLayoutMode;
    const std::uint32_t zoomKind = mode == 0 ? 0 : mode == 1 ? 2 : mode == 2 ? 3 : 1;
    // A zoom of 100 in layout mode 1 (kind 2) gives 800 | 0x2000 = 0x2320.
    put16(0x52, static_cast<std::uint32_t>(zoom) << 3 | zoomKind << 12);
    put16(0x19A, 18);
    put32(0x1AA, static_cast<std::uint32_t>(props.charactersWithSpaces));
    context.WriteTable(dop, Fib::fcDop.word97);
}

// Stores the descriptive properties twice: as a string table in the table stream, and as the two
// OLE property sets of the storage.
void WriteAssocStrings(WordWriteContext& context) {
    const model::DocumentProperties& props = context.document.properties;
    // The author stands in when nobody is recorded as having saved the document last.
    const std::u16string& lastSaved = props.lastSavedBy.empty() ? props.author : props.lastSavedBy;
    WordBuffer assoc;
    Put16(assoc, 0xFFFF);
    Put16(assoc, 18);
    Put16(assoc, 0);
    // A string's meaning is its position, so the slots left null are still written, as zero
    // lengths.
    const std::u16string* strings[18] = {};
    strings[2] = &props.title;
    strings[3] = &props.subject;
    strings[4] = &props.keywords;
    strings[5] = &props.comments;
    strings[6] = &props.author;
    strings[7] = &lastSaved;
    for (const std::u16string* text : strings) {
        const std::size_t length = text ? std::min<std::size_t>(text->size(), 256) : 0;
        Put16(assoc, static_cast<std::uint32_t>(length));
        for (std::size_t i = 0; i < length; ++i)
            Put16(assoc, (*text)[i]);
    }
    context.WriteTable(assoc, Fib::fcSttbfAssoc.word97);

    IPropertySetStorage* sets = nullptr;
    // The string table is already written here; a storage that offers no property sets just goes
    // without them.
    if (StgCreatePropSetStg(context.storage, 0, &sets) != S_OK || !sets)
        return;
    // Writes one property set and commits it. After a failure the remaining writes are skipped,
    // and the set is released before the exception is thrown.
    const auto writeSet = [&](REFFMTID id, const std::vector<std::pair<PROPID, PROPVARIANT>>& values) {
        IPropertyStorage* set = nullptr;
        if (sets->Create(id, &id, PROPSETFLAG_DEFAULT, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &set) !=
                S_OK ||
            !set)
            throw WordWriteError("cannot create a property set");
        bool ok = true;
        PROPVARIANT page;
        // The code page goes in before any string, because it tells how the VT_LPSTR values are
        // encoded: 65001 is UTF-8, matching WideToUtf8. It is stored in a signed 16-bit field,
        // hence the cast.
        page.vt = VT_I2;
        page.iVal = static_cast<SHORT>(65001);
        PROPSPEC spec{PRSPEC_PROPID, PID_CODEPAGE};
        ok = set->WriteMultiple(1, &spec, &page, 2) == S_OK;
        for (const auto& [propid, value] : values) {
            spec.propid = propid;
            ok = ok && set->WriteMultiple(1, &spec, &value, 2) == S_OK;
        }
        ok = ok && set->Commit(STGC_DEFAULT) == S_OK;
        set->Release();
        if (!ok)
            throw WordWriteError("cannot write a property set");
    };
    const auto text = [](const std::u16string& value) {
        PROPVARIANT v;
        v.vt = VT_LPSTR;
        v.pszVal = WideToUtf8(value);
        return v;
    };
    const auto number = [](std::int32_t value) {
        PROPVARIANT v;
        v.vt = VT_I4;
        v.lVal = value;
        return v;
    };
    std::vector<std::pair<PROPID, PROPVARIANT>> summary = {
        {2, text(props.title)},       {3, text(props.subject)},  {4, text(props.author)},
        {5, text(props.keywords)},    {6, text(props.comments)}, {18, text(u"Quillora Word Processor 4.2.2.2")},
        {8, text(lastSaved)}};
    // A side copy (backup, safe copy, clipboard file) carries no revision number.
    const files::SaveOptions& options = context.frame.options;
    if (!options.backup && !options.safeCopy && !options.clipboard)
        summary.emplace_back(9, text(Utf8ToWide(std::to_string(props.revision))));
    summary.emplace_back(14, number(props.pages));
    summary.emplace_back(15, number(props.words));
    summary.emplace_back(16, number(props.characters));
    // Counts the paragraphs of the main text alone; those in other stories are left out.
    std::int32_t paragraphs = 0;
    for (int p = 0; p < context.document.ParagraphCount(); ++p)
        if (context.document.GetStoryOfParagraph(p) == model::Story::Main)
            ++paragraphs;
    // writeSet throws on failure, so the interface is released here before the exception goes on
    // to the caller.
    try {
        writeSet(FMTID_SummaryInformation, summary);
        std::vector<std::pair<PROPID, PROPVARIANT>> document = {
            {2, text(props.category)}, {6, number(paragraphs)}, {14, text(props.manager)}};
        if (!props.version.empty())
            document.emplace_back(29, text(props.version));
        document.emplace_back(15, text(props.company));
        writeSet(FMTID_DocSummaryInformation, document);
    } catch (...) {
        sets->Release();
        throw;
    }
    sets->Release();
}

}  // namespace formats
