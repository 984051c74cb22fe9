#include "formats/winword/WordWriteText.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>

#include "files/ReaderFields.h"
#include "files/WriterBuffer.h"
#include "formats/winword/WordWriteDrawing.h"
#include "formats/winword/WordWriteProps.h"
#include "formats/winword/WordWriteTables.h"
#include "model/DocObjects.h"
#include "model/Lists.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "model/Tables.h"
#include "platform/Nls.h"

namespace formats {

namespace {

namespace CC = model::CharCode;
namespace P = model::ParAttr;

constexpr std::size_t kTextBufferSize = 64 * 1024;
constexpr std::uint16_t kSprmCFSpec = 0x0855;
constexpr std::uint16_t kSprmCFFldVanish = 0x0802;

std::int32_t CurrentCp(const WordWriteContext& context) {
    return static_cast<std::int32_t>((context.fcMac - context.fcMin) / (context.unicode ? 2 : 1));
}
std::int32_t StoryCp(const WordWriteContext& context) { return CurrentCp(context) - context.storyStartCp; }

void FlushText(WordWriteContext& context) {
    if (context.textBuffer.empty())
        return;
    context.Write(context.word, context.textBuffer.data(), context.textBuffer.size());
    context.textBuffer.clear();
}

void PutUnit(WordWriteContext& context, char16_t c) {
    context.textBuffer.push_back(static_cast<std::uint8_t>(c));
    ++context.fcMac;
    if (context.unicode) {
        context.textBuffer.push_back(static_cast<std::uint8_t>(c >> 8));
        ++context.fcMac;
    }
    if (context.textBuffer.size() >= kTextBufferSize)
        FlushText(context);
}

// One character of the text in the given format; a change of format closes the run.
void EmitChar(WordWriteContext& context, char16_t c, const model::CharFormat& format) {
    if (std::memcmp(&format, &context.runFormat, sizeof format) != 0) {
        EndCharacterRun(context);
        context.runFormat = format;
    }
    PutUnit(context, c);
}

constexpr std::int64_t kNoDataLocation = -1;

// A character that is a run of its own, with flag sprms (operand 1) after its format's and,
// when given, the place of its data in "Data".
void EmitSpecialRun(WordWriteContext& context, char16_t c, const model::CharFormat& format,
                    std::initializer_list<std::uint16_t> flags, std::int64_t dataLocation = kNoDataLocation) {
    EndCharacterRun(context);
    context.runFormat = format;
    PutUnit(context, c);
    WordBuffer chpx;
    EncodeChpx(format, context.runStyleFormat, context, chpx);
    if (dataLocation != kNoDataLocation) {
        Put16(chpx, 0x6A03);
        Put32(chpx, static_cast<std::uint32_t>(dataLocation));
    }
    for (const std::uint16_t code : flags) {
        Put16(chpx, code);
        Put8(chpx, 1);
    }
    AddChpxToFkp(context.runStart, context.fcMac, chpx, context);
    context.runStart = context.fcMac;
}

// An inline picture: the character 1, a run of its own that points at the picture's block in
// "Data". A picture bullet's picture is hidden text.
void WriteInlinePicture(WordWriteContext& context, model::TShape& shape, const model::CharFormat& format,
                        bool hidden = false) {
    const WordBuffer block = BuildInlinePictureBlock(shape);
    WordOutStream& data = context.EnsureDataStream();
    const std::uint32_t location = data.position;
    context.Write(data, block.data(), block.size());
    if (hidden)
        EmitSpecialRun(context, 0x01, format, {kSprmCFSpec, 0x083C}, location);
    else
        EmitSpecialRun(context, 0x01, format, {kSprmCFSpec}, location);
    const std::uint16_t flags = static_cast<std::uint16_t>(context.fib[Fib::flags.word97] | context.fib[Fib::flags.word97 + 1] << 8);
    context.SetFib16(Fib::flags.word97, flags | FibFlag::HasPicture);
}

// A text of the program's own (instructions): in 8-bit text each character stands for itself,
// which holds as such text has none beyond ASCII.
void EmitWide(WordWriteContext& context, std::u16string_view text, const model::CharFormat& format) {
    for (const char16_t c : text)
        EmitChar(context, context.unicode ? c : static_cast<char16_t>(c & 0xFF), format);
}

// The text of a special character of the model in Word's text (0: none).
char16_t SpecialText(std::uint32_t code, bool unicode) {
    switch (code) {
    case CC::Tab: return u'\t';
    case CC::LineBreak: return 0x0B;
    case CC::PageBreak: return 0x0C;
    case CC::ColumnBreak: return 0x0E;
    case CC::NonBreakingSpace: return 0xA0;
    case CC::NonBreakingHyphen: return 0x1E;
    case CC::OptionalHyphen: return 0x1F;
    case CC::EmDash: return unicode ? 0x2014 : 0x97;
    case CC::EnDash: return unicode ? 0x2013 : 0x96;
    case CC::EnSpace: return unicode ? 0x2002 : 0x20;
    case CC::EmSpace: return unicode ? 0x2003 : 0x20;
    case CC::QuarterEmSpace: return unicode ? 0x2005 : 0x20;
    default: return 0;
    }
}

const model::TSection* SectionOfHandle(const model::TDoc& document, std::uint32_t handle) {
    for (int s = 0; s < document.SectionCount(); ++s)
        if (document.Section(s)->Handle() == handle)
            return document.Section(s);
    return nullptr;
}

// The style of a paragraph as the group of paragraphs of one style sees it: a new style closes
// the character run, whose differences are taken against the style's characters.
struct WordWriteTextParagraphStyle {
    std::int32_t style;
    std::uint16_t istd;
};

WordWriteTextParagraphStyle EnterParagraphStyle(WordWriteContext& context, const model::TPar& par) {
    model::TDoc& document = context.document;
    const std::int32_t styleCount = document.styleList->Count();
    std::int32_t style = model::GetParFormatAttr(par.format, P::Style);
    if (style < 0 || style >= styleCount)
        style = 0;
    const std::uint16_t istd = static_cast<std::uint16_t>(
        static_cast<std::size_t>(style) < context.styleNumbers.size() ? context.styleNumbers[style] : 0);
    if (style != context.paragraphStyle) {
        EndCharacterRun(context);
        context.paragraphStyle = style;
    }
    context.runStyleFormat = static_cast<std::size_t>(style) < context.styleChars.size() ? context.styleChars[style]
                                                                                          : document.defaultCharFormat;
    return {style, istd};
}

void EncodeParagraph(WordWriteContext& context, const model::ParFormat& format, const WordWriteTextParagraphStyle& style,
                     WordBuffer& papx) {
    model::TDoc& document = context.document;
    const bool heading = style.style < document.styleList->Count() && (*document.styleList)[style.style].IsHeading();
    model::ParFormat base = static_cast<std::size_t>(style.style) < context.stylePars.size()
                                ? context.stylePars[style.style]
                                : model::AllMixedParFormat();
    // What the paragraph's list level sets is written even where the style agrees: a reader
    // takes the level's values otherwise.
    if (!model::IsParFormatAttrMixed(format, P::List))
        if (const model::TAutoList* list =
                model::ListFromHandle(static_cast<std::uint32_t>(model::GetParFormatAttr(format, P::List)))) {
            const std::int32_t level = model::IsParFormatAttrMixed(format, P::ListLevel)
                                           ? 0
                                           : std::clamp(model::GetParFormatAttr(format, P::ListLevel), 0,
                                                        model::kListLevelCount - 1);
            const model::ParFormat& own = list->Level(level).parFormat;
            for (int n = 0; n < P::Count; ++n)
                if (n != P::List && n != P::ListLevel && !model::IsParFormatAttrMixed(own, n))
                    model::ClearParFormatAttr(base, n);
        }
    EncodePapx(WithListTabStop(format), base, style.istd, heading, context, papx);
}

// A paragraph mark ends the paragraph run from where the last one ended.
void WriteMark(WordWriteContext& context, char16_t mark, const model::CharFormat& format, WordBuffer papx) {
    EmitChar(context, mark, format);
    EndCharacterRun(context);
    StoreHugePapx(papx, context);
    AddPapxToFkp(context.paragraphRunEnd, context.fcMac, papx, context);
    context.paragraphRunEnd = context.fcMac;
}

// The character format in force at the end of a paragraph.
model::CharFormat FormatAtEnd(const model::TDoc&, const model::TPar& par) {
    model::CharFormat format = model::DefaultCharFormat();
    model::ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t value) {
        if (type <= model::TagType::LastAttribute)
            format[type] = static_cast<std::int32_t>(value);
        return true;
    });
    return format;
}

// A paragraph mark of its own with the paragraph's properties, closing a story.
void WriteClosingParagraph(WordWriteContext& context, const model::TPar& par) {
    const WordWriteTextParagraphStyle style = EnterParagraphStyle(context, par);
    EndCharacterRun(context);
    WordBuffer papx;
    EncodeParagraph(context, par.format, style, papx);
    WriteMark(context, 0x0D, FormatAtEnd(context.document, par), std::move(papx));
}

// A check box's or drop-down list's form data (FFDATA) behind an empty 68-byte picture header,
// written to "Data"; kNoDataLocation for other fields.
std::int64_t WriteWordFormFieldData(WordWriteContext& context, const model::TField& field) {
    if (!field.form || !files::IsFormFieldWithState(field.fieldCode))
        return kNoDataLocation;
    constexpr std::uint16_t kHeaderSize = 68;
    constexpr std::uint32_t kDefaultHolds = 25;
    const bool list = field.fieldCode == files::kFormDropDownField;
    const std::uint32_t value = list ? static_cast<std::uint32_t>(std::clamp(field.form->chosen, 0, 0xFFFF))
                                     : (field.form->checked ? 1u : 0u);
    WordBuffer ffData;
    Put32(ffData, 0xFFFFFFFFu);
    // type (1 check box, 2 drop-down list), result, and "has a list box" for lists
    Put16(ffData, (list ? 2u : 1u) | std::min(value, kDefaultHolds) << 2 | (list ? 0x8000u : 0u));
    Put16(ffData, 0);   // maximum text length
    Put16(ffData, 20);  // check box size in half points
    const auto emptyText = [&ffData]() {
        Put16(ffData, 0);
        Put16(ffData, 0);
    };
    emptyText();  // name
    Put16(ffData, value);  // default
    for (int k = 0; k < 5; ++k)
        emptyText();  // format, help, status, entry and exit macros
    if (list) {
        Put16(ffData, 0xFFFF);
        const std::size_t count = std::min<std::size_t>(field.form->entries.size(), 0xFFFF);
        Put16(ffData, static_cast<std::uint32_t>(count));
        Put16(ffData, 0);  // no extra data per entry
        for (std::size_t i = 0; i < count; ++i) {
            const std::u16string& entry = field.form->entries[i];
            const std::size_t length = std::min<std::size_t>(entry.size(), 255);
            Put16(ffData, static_cast<std::uint32_t>(length));
            for (std::size_t k = 0; k < length; ++k)
                Put16(ffData, entry[k]);
        }
    }
    WordBuffer block;
    Put32(block, static_cast<std::uint32_t>(kHeaderSize + ffData.size()));
    Put16(block, kHeaderSize);
    block.resize(kHeaderSize, 0);
    block.insert(block.end(), ffData.begin(), ffData.end());
    WordOutStream& data = context.EnsureDataStream();
    const std::uint32_t location = data.position;
    context.Write(data, block.data(), block.size());
    return location;
}

void WordWriteTextStartField(WordWriteContext& context, const model::TField& field, const model::CharFormat& format) {
    const bool indexEntry = field.fieldCode == model::FieldCode::IndexEntry;
    auto& marks = context.fieldMarks[context.story];
    if (!indexEntry)
        marks.push_back({StoryCp(context), 0x13, field.fieldCode});
    const std::int64_t formData = indexEntry ? kNoDataLocation : WriteWordFormFieldData(context, field);
    if (indexEntry)
        EmitSpecialRun(context, 0x13, format, {kSprmCFFldVanish, kSprmCFSpec});
    else
        EmitSpecialRun(context, 0x13, format, {kSprmCFSpec}, formData);
    EmitWide(context, u" ", format);
    EmitWide(context, field.instruction, format);
    EmitWide(context, u" ", format);
    // Other readers find the form data through a picture character at the instruction's end.
    if (formData != kNoDataLocation)
        EmitSpecialRun(context, 0x01, format, {kSprmCFSpec}, formData);
    if (!indexEntry) {
        EndCharacterRun(context);
        marks.push_back({StoryCp(context), 0x94, 0xFF});
        EmitSpecialRun(context, 0x14, format, {kSprmCFSpec});
    }
    context.openFields.push_back(field.Handle());
}

void EndField(WordWriteContext& context, const model::TField& field, const model::CharFormat& format) {
    const bool indexEntry = field.fieldCode == model::FieldCode::IndexEntry;
    if (indexEntry) {
        EmitSpecialRun(context, 0x15, format, {kSprmCFSpec, kSprmCFFldVanish});
    } else {
        context.fieldMarks[context.story].push_back({StoryCp(context), 0x95, 0x80});
        EmitSpecialRun(context, 0x15, format, {kSprmCFSpec});
    }
    auto& open = context.openFields;
    open.erase(std::find(open.begin(), open.end(), field.Handle()));
}

void WordWriteTextStartBookmark(WordWriteContext& context, std::u16string name, std::uint32_t handle) {
    context.bookmarks.push_back({std::move(name), CurrentCp(context), -1, handle});
}

void WordWriteTextEndBookmark(WordWriteContext& context, std::uint32_t handle) {
    for (auto it = context.bookmarks.rbegin(); it != context.bookmarks.rend(); ++it) {
        if (it->handle == handle && it->end < 0) {
            it->end = static_cast<std::int32_t>(context.bookmarkEnds.size());
            context.bookmarkEnds.push_back(CurrentCp(context));
            return;
        }
    }
}

// Whether a note's number in its text stands for an automatic number: its reference says so, or,
// without one, it shows no text of its own.
bool IsAutomaticNoteNumber(const model::TField& number) {
    const model::TField* reference = number.linked;
    if (reference && reference->kind == model::FieldKind::NoteBody)
        reference = reference->linked;
    if (reference && reference->kind == model::FieldKind::NoteReference)
        return (reference->flags & model::FieldFlag::AutoNumber) != 0;
    return number.numberText.empty();
}

void WriteObjectTag(WordWriteContext& context, bool start, std::uint32_t handle, const model::CharFormat& format) {
    const model::TField* field = model::FieldFromHandle(handle);
    if (!field)
        return;
    switch (field->kind) {
    case model::FieldKind::Field: {
        const bool open =
            std::find(context.openFields.begin(), context.openFields.end(), handle) != context.openFields.end();
        if (start && !open)
            WordWriteTextStartField(context, *field, format);
        else if (!start && open)
            EndField(context, *field, format);
        break;
    }
    case model::FieldKind::Bookmark:
        if (field->flags & model::FieldFlag::HiddenBookmark)
            break;
        if (start)
            WordWriteTextStartBookmark(context, field->instruction, handle);
        else
            WordWriteTextEndBookmark(context, handle);
        break;
    case model::FieldKind::ShapeAnchor:
        if (start && (context.story == model::Story::Main || context.story == model::Story::HeadersFooters)) {
            if (auto* shape = model::LookupModelObjectAs<model::TShape>(field->shape, model::ModelObjectKind::Shape)) {
                AddShapeAnchor(context, *shape, context.story == model::Story::Main ? 0 : 1, StoryCp(context));
                EmitSpecialRun(context, 0x08, format, {kSprmCFSpec});
            }
        }
        break;
    case model::FieldKind::NoteReference: {
        // An automatic number carries the reference style of the note's kind, which other
        // programs show it in. A custom mark keeps its own formatting: a run in the reference
        // style reads back as an automatic number.
        EndCharacterRun(context);
        const int kind = field->linked ? field->linked->endnote : field->endnote;
        context.noteReferenceIstd =
            start && (field->flags & model::FieldFlag::AutoNumber) ? NoteReferenceIstd(kind != 0) : -1;
        if (start && context.story == model::Story::Main) {
            context.notes[kind ? 1 : 0].push_back(
                {CurrentCp(context), static_cast<std::uint16_t>(field->flags & model::FieldFlag::AutoNumber ? 1 : 0),
                 field->linked ? field->linked->Handle() : 0});
        } else if (!start && context.story == model::Story::Main && !(field->flags & model::FieldFlag::AutoNumber)) {
            // A custom mark's reference stands at its last character; the mark runs up to it.
            auto& notes = context.notes[kind ? 1 : 0];
            if (!notes.empty() && CurrentCp(context) > notes.back().cp + 1)
                notes.back().cp = CurrentCp(context) - 1;
        }
        break;
    }
    case model::FieldKind::NoteNumber:
        // The number at the start of a note's text carries the reference style too, when the
        // note is numbered automatically.
        EndCharacterRun(context);
        context.noteReferenceIstd =
            start && IsAutomaticNoteNumber(*field) ? NoteReferenceIstd(context.story == model::Story::Endnotes) : -1;
        break;
    default: break;
    }
}

// The bookmark that marks a collapsed heading: empty, at the paragraph's start, named with the
// next number that no bookmark of the document has.
void MarkCollapsedHeading(WordWriteContext& context) {
    model::TDoc& document = context.document;
    std::u16string name;
    for (;;) {
        const std::string text = "_collapsedh_" + std::to_string(++context.collapsedCount);
        name.assign(text.begin(), text.end());
        if (!DocumentHasBookmark(document, name))
            break;
    }
    WordWriteTextStartBookmark(context, name, 0);
    context.bookmarks.back().end = static_cast<std::int32_t>(context.bookmarkEnds.size());
    context.bookmarkEnds.push_back(CurrentCp(context));
}

// The document's writing target, for its own file and the copies kept for it: an empty
// bookmark before the main text's last paragraph mark named after the target's kind, amount and
// the count it relates to. A reached target is not kept.
void MarkWritingTarget(WordWriteContext& context) {
    const model::TWritingTarget& target = context.document.writingTarget;
    const files::SaveOptions& options = context.frame.options;
    const bool ownFile = !(options.flags & files::SaveFlag::Copy) && !options.toMemory && options.wholeDocument;
    if (!target.Set() || target.Reached() || target.baseline < 0 ||
        !(ownFile || options.safeCopy || options.backup || options.vodediDaru) || context.ccpText < 1)
        return;
    const std::string text = "_WritingTarget_" + std::to_string(target.kind) + "_" + std::to_string(target.amount) +
                             "_" + std::to_string(target.baseline);
    const std::int32_t cp = context.ccpText - 1;
    // Both tables stay in the order of their positions.
    auto& ends = context.bookmarkEnds;
    const std::int32_t end =
        static_cast<std::int32_t>(std::upper_bound(ends.begin(), ends.end(), cp) - ends.begin());
    for (auto& bookmark : context.bookmarks)
        if (bookmark.end >= end)
            ++bookmark.end;
    ends.insert(ends.begin() + end, cp);
    const auto at = std::find_if(context.bookmarks.begin(), context.bookmarks.end(),
                                 [&](const WordWriteContext::BookmarkOut& b) { return b.start > cp; });
    context.bookmarks.insert(at, {std::u16string(text.begin(), text.end()), cp, end, 0});
}

// The private items at the end of the main text, before its last mark: the range of the
// picture bullets' hidden pictures, then the caret's empty bookmark.
void WritePrivateItems(WordWriteContext& context, const model::CharFormat& format) {
    if (context.privateItemsWritten || context.story != model::Story::Main)
        return;
    context.privateItemsWritten = true;
    if (!context.pictureBullets.empty()) {
        WordWriteTextStartBookmark(context, u"_PictureBullets", 0);
        const std::size_t at = context.bookmarks.size() - 1;
        for (model::TShape* picture : context.pictureBullets)
            WriteInlinePicture(context, *picture, format, true);
        context.bookmarks[at].end = static_cast<std::int32_t>(context.bookmarkEnds.size());
        context.bookmarkEnds.push_back(CurrentCp(context));
    }
    if (!context.caretBookmark.empty()) {
        WordWriteTextStartBookmark(context, context.caretBookmark, 0);
        context.bookmarks.back().end = static_cast<std::int32_t>(context.bookmarkEnds.size());
        context.bookmarkEnds.push_back(CurrentCp(context));
    }
}

bool IsDropCap(std::uint32_t handle) {
    const model::TField* field = model::FieldFromHandle(handle);
    return field && field->kind == model::FieldKind::DropCap && field->dropCap;
}

// The paragraph of a drop-cap letter: Normal, kept with the text it starts, framed as a drop
// cap of its kind, lines and distance, at the paragraph's indent.
WordBuffer DropCapPapx(const model::TPar& par, const model::DropCapSettings& dropCap, bool pageBreakBefore) {
    WordBuffer papx;
    Put16(papx, 0);
    const auto sprm = [&](std::uint16_t code) { Put16(papx, code); };
    if (!model::IsParFormatAttrMixed(par.format, P::LeftIndent) && model::GetParFormatAttr(par.format, P::LeftIndent) != 0) {
        sprm(0x840F);
        Put16(papx, static_cast<std::uint32_t>(model::GetParFormatAttr(par.format, P::LeftIndent)));
    }
    if (pageBreakBefore) {
        sprm(0x2407);
        Put8(papx, 1);
    }
    sprm(0x2406);
    Put8(papx, 1);
    sprm(0x261B);
    Put8(papx, dropCap.position == 2 ? 0xA0 : 0x20);
    sprm(0x442C);
    Put16(papx, static_cast<std::uint32_t>((dropCap.position & 7) | std::clamp(dropCap.lines, 1, 10) << 3));
    if (dropCap.distance > 0) {
        sprm(0x842F);
        Put16(papx, static_cast<std::uint32_t>(dropCap.distance));
    }
    return papx;
}

// The indent of the table that the paragraph belongs to, over the rows from the paragraph to
// the table's end; found once per table.
std::int32_t TableIndentAt(WordWriteContext& context, const model::TPar& par) {
    if (par.index >= context.tableFirstParagraph && par.index <= context.tableLastParagraph)
        return context.tableIndent;
    model::TDoc& document = context.document;
    const int story = document.GetStoryOfParagraph(par.index);
    std::int32_t indent = 0;
    bool any = false;
    int p = par.index;
    for (; p < document.ParagraphCount() && document.GetStoryOfParagraph(p) == story; ++p) {
        const model::TPar& each = *document.Paragraph(p);
        if (p > par.index && model::GetParFormatAttr(each.format, P::InTable) != 1)
            break;
        model::ForEachParagraphTag(each, [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::RowEnd)
                if (const model::TTableRow* row = model::TableRowFromHandle(value)) {
                    const std::int32_t own = TableIndentOfRow(row->record);
                    indent = any ? std::min(indent, own) : own;
                    any = true;
                }
            return true;
        });
    }
    context.tableIndent = indent;
    context.tableFirstParagraph = par.index;
    context.tableLastParagraph = p - 1;
    return indent;
}

// One paragraph of a story; last: the story's last paragraph written (a section break there
// ends the paragraph instead of the section). Of a range, only the characters from..to-1 (to
// -1: to the end) are written, with the object ends that follow them directly, and a range that
// ends before the mark gets one.
void WriteParagraph(WordWriteContext& context, const model::TPar& par, bool last, WordBuffer* lastPapx, int from = 0,
                    int to = -1) {
    model::TDoc& document = context.document;
    const WordWriteTextParagraphStyle style = EnterParagraphStyle(context, par);
    // A drop cap's letter is a paragraph of its own that takes the page break before; the text
    // after it stays on the letter's page (a reader that honours both would break twice).
    const bool dropCap = (par.flags & model::ParFlag::DropCap) && context.story == model::Story::Main;
    bool breakBefore = false;
    WordBuffer papx;
    if (dropCap) {
        const model::ParFormat& styleFormat = static_cast<std::size_t>(style.style) < context.stylePars.size()
                                                  ? context.stylePars[style.style]
                                                  : model::AllMixedParFormat();
        const model::ParFormat& source =
            model::IsParFormatAttrMixed(par.format, P::PageBreakBefore) ? styleFormat : par.format;
        breakBefore = !model::IsParFormatAttrMixed(source, P::PageBreakBefore) &&
                      model::GetParFormatAttr(source, P::PageBreakBefore) == 1;
        model::ParFormat rest = par.format;
        if (breakBefore)
            model::SetParFormatAttr(rest, P::PageBreakBefore, 0);
        EncodeParagraph(context, rest, style, papx);
    } else {
        EncodeParagraph(context, par.format, style, papx);
    }
    if (context.story == model::Story::Main && model::GetParFormatAttr(par.format, P::Collapsed) == 1 &&
        model::GetParFormatAttr(par.format, P::OutlineLevel) < 9 && model::GetParFormatAttr(par.format, P::InTable) != 1)
        MarkCollapsedHeading(context);
    // The paragraph's tags are what differs from the program's default format, where the model
    // starts every paragraph (the document's own default language may be another).
    model::CharFormat state = model::DefaultCharFormat();
    const std::uint8_t* data = par.Stream().Data();
    const int size = par.Stream().Size();
    bool marked = false;
    const std::uint32_t start = context.fcMac;
    // Paragraphs in a table say so; a row's end mark carries the row.
    const bool inTable = model::GetParFormatAttr(par.format, P::InTable) == 1;
    const bool lastOfMain = par.index == context.privateParagraph && context.story == model::Story::Main;
    const bool beforeTable = !inTable && par.index + 1 < document.ParagraphCount() &&
                             document.GetStoryOfParagraph(par.index + 1) == document.GetStoryOfParagraph(par.index) &&
                             model::GetParFormatAttr(document.Paragraph(par.index + 1)->format, P::InTable) == 1;
    const auto mark = [&](char16_t code, const model::TTableRow* row = nullptr) {
        if (lastOfMain)
            WritePrivateItems(context, state);
        WordBuffer own = papx;
        if (row)
            WriteTableRowProps(row->record, TableIndentAt(context, par), own);
        else if (inTable || code == 7) {
            Put16(own, 0x2416);
            Put8(own, 1);
        }
        // Other readers show the text of a paragraph before a table in the wrong format when its
        // mark has a format of its own: such a mark after text is written in the paragraph
        // style's format. The mark of an empty paragraph keeps its own, which they show.
        const bool plainMark = beforeTable && code != 7 && context.fcMac > start;
        WriteMark(context, code, plainMark ? context.runStyleFormat : state, std::move(own));
        marked = true;
    };
    int charIndex = 0;
    bool pastRange = false;
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            // The part of the text run inside the range.
            const int head = std::clamp(from - charIndex, 0, length);
            const int count = to < 0 ? length - head : std::clamp(to - charIndex - head, 0, length - head);
            charIndex += length;
            pastRange |= to >= 0 && charIndex > to;
            const unsigned page = files::CharsetToCodePage(state[model::CharSlot::Font]);
            const char* bytes = reinterpret_cast<const char*>(data + pos + head);
            if (!context.unicode) {
                for (int i = 0; i < count; ++i)
                    EmitChar(context, static_cast<std::uint8_t>(bytes[i]), state);
            } else if (count > 0) {
                const int wide = MultiByteToWideChar(page, 0, bytes, count, nullptr, 0);
                std::u16string text(static_cast<std::size_t>(std::max(wide, 0)), u'\0');
                if (wide > 0)
                    MultiByteToWideChar(page, 0, bytes, count, text.data(), wide);
                for (const char16_t c : text)
                    EmitChar(context, c, state);
            }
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
        if (model::TagInSet(model::kCharacterTags, type)) {
            const bool inside = charIndex >= from && (to < 0 || charIndex < to);
            ++charIndex;
            if (!inside) {
                pastRange |= to >= 0 && charIndex > to;
                continue;
            }
        } else if (type > model::TagType::LastAttribute && charIndex < from) {
            continue;  // objects before the range are not written
        } else if (to >= 0 && charIndex >= to && (pastRange || type != model::TagType::ObjectEnd)) {
            // After the range only the object ends that follow it directly.
            pastRange = true;
            continue;
        }
        if (type <= model::TagType::LastAttribute) {
            state[type] = static_cast<std::int32_t>(value);
        } else if (type == model::TagType::Special) {
            // Once laid out, a tab keeps its stop's kind in the value's second byte; the code is
            // the first.
            const std::uint32_t code = value & 0xFF;
            if (code == CC::ParagraphEnd || code == CC::CellEnd || code == CC::RowEnd || code == CC::SectionBreak)
                mark(0x0D);
            else if (code == CC::NoteNumber)
                EmitSpecialRun(context, 0x02, state, {kSprmCFSpec});
            else if (const char16_t c = SpecialText(code, context.unicode))
                EmitChar(context, c, state);
        } else if (type == model::TagType::Wide) {
            EmitChar(context, static_cast<char16_t>(value), state);
        } else if (type == model::TagType::SectionBreak) {
            const model::TSection* section = SectionOfHandle(document, value);
            if (last || !section || context.story != model::Story::Main) {
                mark(0x0D);
            } else {
                mark(0x0C);
                context.sections.emplace_back(CurrentCp(context), section);
            }
        } else if (type == model::TagType::Shape) {
            if (auto* shape = model::LookupModelObjectAs<model::TShape>(value, model::ModelObjectKind::Shape))
                WriteInlinePicture(context, *shape, state);
        } else if (type == model::TagType::CellEnd) {
            mark(7);
        } else if (type == model::TagType::RowEnd) {
            if (const model::TTableRow* row = model::TableRowFromHandle(value))
                mark(7, row);
            else
                mark(0x0D);
        } else if (type == model::TagType::ObjectEnd && dropCap && IsDropCap(value)) {
            // The drop-cap letter is a paragraph of its own.
            WriteMark(context, 0x0D, state, DropCapPapx(par, *model::FieldFromHandle(value)->dropCap, breakBefore));
        } else if (type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd) {
            WriteObjectTag(context, type == model::TagType::ObjectStart, value, state);
        }
    }
    // A paragraph without a mark of its own (a story's closing one) gets one when it has text.
    if (!marked && lastOfMain)
        WritePrivateItems(context, state);
    if (!marked && (context.fcMac > start || to >= 0))
        mark(0x0D);
    if (lastPapx)
        *lastPapx = std::move(papx);
}

// Paragraphs first..last of the document, then whatever follows the last mark (field ends)
// closed by a mark of its own.
void WriteParagraphs(WordWriteContext& context, int first, int last, int from = 0, int to = -1) {
    WordBuffer papx;
    for (int p = first; p <= last; ++p)
        WriteParagraph(context, *context.document.Paragraph(p), p == last, &papx, p == first ? from : 0,
                       p == last ? to : -1);
    if (context.fcMac > context.paragraphRunEnd && last >= first) {
        if (papx.empty())
            Put16(papx, 0);
        WriteMark(context, 0x0D, context.runFormat, std::move(papx));
    }
}

// A saved range whose last paragraph ends a table cell gets the rest of that cell's row: the
// row's end mark with the row's properties, then a paragraph of its own outside the table with
// the format of the main text's last paragraph. Saves that leave the range's last row open
// (save flags 0x04 and 0x08) write neither.
void CompleteLastRow(WordWriteContext& context, int last, int to) {
    model::TDoc& document = context.document;
    const files::SaveOptions& options = context.frame.options;
    if (options.wholeDocument || to >= 0 ||
        (options.flags & (files::SaveFlag::NoParAfterRow | files::SaveFlag::LastRowOpen)))
        return;
    const model::TPar& par = *document.Paragraph(last);
    if (par.Length() == 0 || par.PlainText().Data()[par.Length() - 1] != CC::CellEnd)
        return;
    const int storyEnd = document.GetStoryEnd(model::Story::Main);
    for (int p = last + 1; p <= storyEnd; ++p) {
        const model::TPar& next = *document.Paragraph(p);
        if (next.Length() > 0 && next.PlainText().Data()[0] == CC::RowEnd) {
            WriteParagraph(context, next, false, nullptr, 0, 1);
            WriteClosingParagraph(context, *document.Paragraph(storyEnd));
            return;
        }
        if (model::GetParFormatAttr(next.format, P::InTable) != 1)
            return;
    }
}

// The fields still open at the end of a story end there.
void CloseOpenFields(WordWriteContext& context) {
    while (!context.openFields.empty()) {
        const model::TField* field = model::FieldFromHandle(context.openFields.back());
        if (!field) {
            context.openFields.pop_back();
            continue;
        }
        EndField(context, *field, context.runFormat);
    }
}

// The paragraphs each object of a story spans, by the object's handle.
std::map<std::uint32_t, std::pair<int, int>> ObjectParagraphs(const model::TDoc& document, int story) {
    std::map<std::uint32_t, std::pair<int, int>> spans;
    const int first = document.GetStoryStart(story);
    const int last = document.GetStoryEnd(story);
    for (int p = first; p <= last; ++p)
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::ObjectStart)
                spans.emplace(value, std::make_pair(p, p));
            else if (type == model::TagType::ObjectEnd)
                if (auto it = spans.find(value); it != spans.end())
                    it->second.second = p;
            return true;
        });
    return spans;
}

void BeginStory(WordWriteContext& context, int story) {
    EndCharacterRun(context);
    context.story = story;
    context.storyStartCp = CurrentCp(context);
}

bool WriteNotesStory(WordWriteContext& context, int kind) {
    if (context.notes[kind].empty())
        return false;
    model::TDoc& document = context.document;
    const int story = kind ? model::Story::Endnotes : model::Story::Footnotes;
    BeginStory(context, story);
    const auto bodies = ObjectParagraphs(document, story);
    for (const auto& note : context.notes[kind]) {
        context.noteTextCps[kind].push_back(StoryCp(context));
        if (const auto it = bodies.find(note.body); it != bodies.end())
            WriteParagraphs(context, it->second.first, it->second.second);
    }
    CloseOpenFields(context);
    const std::int32_t sum = StoryCp(context);
    context.noteTextCps[kind].push_back(sum);
    const int lastParagraph = document.StoryCount(story) > 0 ? document.GetStoryEnd(story) : document.ParagraphCount() - 1;
    WriteClosingParagraph(context, *document.Paragraph(lastParagraph));
    // The table ends with the story's CP count, closing mark included.
    context.noteTextCps[kind].push_back(sum + 1);
    (kind ? context.ccpEdn : context.ccpFtn) = sum + 1;
    return true;
}

// The index of the section a paragraph of the main text belongs to: the count of the section
// breaks before it (the model's own lookup fits column widths, which a save must not change).
int SectionIndexOfParagraph(const model::TDoc& document, int paragraph) {
    int index = 0;
    const int first = document.GetStoryStart(model::Story::Main);
    const int last = std::min(paragraph, document.GetStoryEnd(model::Story::Main) + 1);
    for (int p = first; p < last; ++p)
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int, int type, std::uint32_t) {
            index += type == model::TagType::SectionBreak;
            return true;
        });
    return std::clamp(index, 0, std::max(document.SectionCount() - 1, 0));
}

// Whether paragraphs first..last are one paragraph without text or objects (with the story's
// closing paragraph after it when that has no mark).
bool IsOneEmptyParagraph(const model::TDoc& document, int first, int last, std::uint32_t story) {
    if (last > first + 1 || (last > first && document.Paragraph(last)->Length() > 0))
        return false;
    bool empty = true;
    const model::TPar& par = *document.Paragraph(first);
    const std::uint8_t* data = par.Stream().Data();
    const int size = par.Stream().Size();
    for (int pos = 0; pos < size && empty;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0)
            empty = false;
        else if (length == model::kTagSize) {
            const int type = data[pos + 1];
            const std::uint32_t value = model::TagValueAt(data, pos);
            empty = type <= model::TagType::LastAttribute ||
                    (type == model::TagType::Special && value == CC::ParagraphEnd) ||
                    ((type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd) && value == story);
        }
        pos += length;
    }
    return empty;
}

bool WriteHeaderStory(WordWriteContext& context) {
    model::TDoc& document = context.document;
    const auto stories = ObjectParagraphs(document, model::Story::HeadersFooters);
    const bool footnoteSeparators = !(document.noteSeparators & 1);
    const bool endnoteSeparators = !(document.noteSeparators & 2);
    // The sections the saved range overlaps.
    const int firstSection = SectionIndexOfParagraph(document, context.rangeFirst);
    const int lastSection = std::max(SectionIndexOfParagraph(document, context.rangeLast), firstSection);
    // A header or footer is written when it holds more than one empty paragraph, or belongs to a
    // section after the first (an empty one there stops the previous section's from going on).
    const auto storyOf = [&](int s, std::uint32_t handle) {
        const auto it = handle ? stories.find(handle) : stories.end();
        if (it != stories.end() && s == firstSection && IsOneEmptyParagraph(document, it->second.first, it->second.second, handle))
            return stories.end();
        return it;
    };
    bool needed = footnoteSeparators || endnoteSeparators;
    for (int s = firstSection; s <= lastSection && s < document.SectionCount() && !needed; ++s)
        for (const std::uint32_t handle : document.Section(s)->headerFooter)
            needed |= storyOf(s, handle) != stories.end();
    if (!needed)
        return false;
    BeginStory(context, model::Story::HeadersFooters);
    context.headerCps.push_back(0);
    // The six separators: two empty paragraphs each for a kind of note whose separator is not
    // the usual line, else nothing.
    model::TPar empty(&document);
    model::SetParFormatAttr(empty.format, P::Style, 0);
    for (int i = 0; i < 6; ++i) {
        if (i < 3 ? footnoteSeparators : endnoteSeparators) {
            WriteClosingParagraph(context, empty);
            WriteClosingParagraph(context, empty);
        }
        context.headerCps.push_back(StoryCp(context));
    }
    for (int s = firstSection; s <= lastSection && s < document.SectionCount(); ++s) {
        for (const std::uint32_t handle : document.Section(s)->headerFooter) {
            if (const auto it = storyOf(s, handle); it != stories.end()) {
                WriteParagraphs(context, it->second.first, it->second.second);
                CloseOpenFields(context);
                WriteClosingParagraph(context, *document.Paragraph(it->second.second));
            }
            context.headerCps.push_back(StoryCp(context));
        }
    }
    const int lastParagraph = document.StoryCount(model::Story::HeadersFooters) > 0
                                  ? document.GetStoryEnd(model::Story::HeadersFooters)
                                  : document.GetStoryEnd(model::Story::Main);
    WriteClosingParagraph(context, *document.Paragraph(lastParagraph));
    context.headerCps.push_back(StoryCp(context));
    context.ccpHdd = StoryCp(context);
    return true;
}

bool ByteNeedsUnicode(std::uint8_t byte, std::int32_t font) {
    return byte >= 0x80 && (byte == 0x80 || files::CharsetToCodePage(font) != 1252);
}

bool TextBeyondAscii(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 127; });
}

}  // namespace

// The number's tab of a hanging list paragraph ends where its text starts in every reader.
model::ParFormat WithListTabStop(const model::ParFormat& format) {
    if (model::IsParFormatAttrMixed(format, P::List) || model::GetParFormatAttr(format, P::List) == 0 ||
        model::IsParFormatAttrMixed(format, P::FirstIndent) || model::IsParFormatAttrMixed(format, P::LeftIndent))
        return format;
    const std::int32_t left = model::GetParFormatAttr(format, P::LeftIndent);
    if (model::GetParFormatAttr(format, P::FirstIndent) >= 0 || left <= 0 || left > model::kMaxTabPosition)
        return format;
    model::TTabTable stops;
    if (!model::IsParFormatAttrMixed(format, P::Tabs))
        if (const model::TTabTable* own = model::TabManager().GetTabTable(model::GetParFormatAttr(format, P::Tabs))) {
            if (model::HasTabStop(*own, left))
                return format;
            for (int i = 0; i < own->Count(); ++i)
                stops.AddInt(static_cast<std::int32_t>(own->Stop(i)));
        }
    model::AddTabStop(stops, model::PackTabStop(left, model::taLeft, model::tlNone));
    model::SortTabStops(stops);
    const std::uint16_t index = model::InternTabTable(stops);
    if (index == 0)
        return format;
    model::ParFormat with = format;
    model::SetParFormatAttr(with, P::Tabs, index);
    return with;
}

bool NeedsUnicodeText(WordWriteContext& context) {
    model::TDoc& document = context.document;
    for (int p = 0; p < document.ParagraphCount(); ++p) {
        const model::TPar& par = *document.Paragraph(p);
        std::int32_t font = document.defaultCharFormat[model::CharSlot::Font];
        const std::uint8_t* data = par.Stream().Data();
        const int size = par.Stream().Size();
        for (int pos = 0; pos < size;) {
            const int length = model::StreamItemLength(data, pos, size);
            if (data[pos] != 0) {
                for (int i = 0; i < length; ++i)
                    if (ByteNeedsUnicode(data[pos + i], font))
                        return true;
            } else if (length == model::kTagSize) {
                const int type = data[pos + 1];
                const std::uint32_t value = model::TagValueAt(data, pos);
                if (type == model::CharSlot::Font)
                    font = static_cast<std::int32_t>(value);
                else if (type == model::TagType::Wide)
                    return true;
                else if (type == model::TagType::Special &&
                         (value == CC::EnSpace || value == CC::EmSpace || value == CC::QuarterEmSpace))
                    return true;
                else if (type == model::TagType::ObjectStart)
                    if (const model::TField* field = model::FieldFromHandle(value); field && TextBeyondAscii(field->instruction))
                        return true;
            }
            pos += length;
        }
    }
    return false;
}

void WriteDocumentText(WordWriteContext& context) {
    model::TDoc& document = context.document;
    context.fcMin = context.fcMac = context.runStart = context.paragraphRunEnd = kFibSize;
    context.Seek(context.word, kFibSize);
    context.unicode = NeedsUnicodeText(context);
    context.paragraphStyle = -1;
    context.story = model::Story::Main;
    context.storyStartCp = 0;
    int mainFirst = document.GetStoryStart(model::Story::Main);
    int mainLast = document.GetStoryEnd(model::Story::Main);
    int from = 0, to = -1;
    const files::SaveOptions& options = context.frame.options;
    if (!options.wholeDocument && document.ParagraphCount() > 0) {
        // A range: its paragraphs, the first from the range's start, the last to its end.
        const model::DocRange& range = options.range;
        mainFirst = std::clamp(range.start.paragraph, 0, document.ParagraphCount() - 1);
        mainLast = std::clamp(range.end.paragraph, mainFirst, document.ParagraphCount() - 1);
        from = std::max(range.start.offset, 0);
        to = std::max(range.end.offset, mainFirst == mainLast ? from : 0);
        if (to >= document.Paragraph(mainLast)->Length())
            to = -1;
    }
    context.rangeFirst = mainFirst;
    context.rangeLast = mainLast;
    // The private items go into the range's last paragraph, or the one before when that is the
    // text's closing paragraph without a mark and without text.
    context.privateParagraph = mainLast > mainFirst && to < 0 && document.Paragraph(mainLast)->Length() == 0
                                   ? mainLast - 1 : mainLast;
    WriteParagraphs(context, mainFirst, mainLast, from, to);
    CompleteLastRow(context, mainLast, to);
    CloseOpenFields(context);
    if (CurrentCp(context) == 0) {
        // An empty main text still ends with a paragraph mark.
        context.runFormat = document.defaultCharFormat;
        WordBuffer papx;
        Put16(papx, 0);
        WriteMark(context, 0x0D, document.defaultCharFormat, std::move(papx));
    }
    context.ccpText = CurrentCp(context);
    MarkWritingTarget(context);
    // Bookmarks still open end with the main text.
    for (auto& bookmark : context.bookmarks)
        if (bookmark.end < 0) {
            bookmark.end = static_cast<std::int32_t>(context.bookmarkEnds.size());
            context.bookmarkEnds.push_back(context.ccpText);
        }
    bool secondary = WriteNotesStory(context, 0);
    secondary |= WriteHeaderStory(context);
    secondary |= WriteNotesStory(context, 1);
    if (secondary) {
        context.story = model::Story::Main;
        WriteClosingParagraph(context, *document.Paragraph(std::max(mainLast, mainFirst)));
    }
    EndCharacterRun(context);
    FlushText(context);
    // The section of the range's last paragraph ends with the main text.
    if (document.SectionCount() > 0 && (context.sections.empty() || context.sections.back().first < context.ccpText)) {
        const int last = options.wholeDocument ? document.SectionCount() - 1 : SectionIndexOfParagraph(document, mainLast);
        context.sections.emplace_back(context.ccpText, document.Section(last));
    }
    WriteDrawingGroup(context);
    if (!context.headerCps.empty()) {
        WordBuffer plc;
        for (const std::int32_t cp : context.headerCps)
            Put32(plc, static_cast<std::uint32_t>(cp));
        context.WriteTable(plc, Fib::fcPlcfhdd.word97);
    }
    WriteFormattingPages(context);
    WriteSectionTable(context);
    WriteShapeAnchorTables(context);
}

void WriteNotePlcs(WordWriteContext& context) {
    static constexpr FibField kRefs[] = {Fib::fcPlcffndRef, Fib::fcPlcfendRef};
    static constexpr FibField kTexts[] = {Fib::fcPlcffndTxt, Fib::fcPlcfendTxt};
    for (int kind = 0; kind < 2; ++kind) {
        if (context.notes[kind].empty())
            continue;
        WordBuffer refs;
        for (const auto& note : context.notes[kind])
            Put32(refs, static_cast<std::uint32_t>(note.cp));
        Put32(refs, static_cast<std::uint32_t>(context.ccpText + context.ccpFtn + context.ccpHdd + 1));
        for (const auto& note : context.notes[kind])
            Put16(refs, note.frd);
        context.WriteTable(refs, kRefs[kind].word97);
        WordBuffer texts;
        for (const std::int32_t cp : context.noteTextCps[kind])
            Put32(texts, static_cast<std::uint32_t>(cp));
        context.WriteTable(texts, kTexts[kind].word97);
    }
}

void WriteFieldPlcs(WordWriteContext& context) {
    const struct {
        int story;
        std::int32_t count;
        FibField table;
    } stories[] = {{model::Story::Main, context.ccpText, Fib::fcPlcffldMom},
                   {model::Story::HeadersFooters, context.ccpHdd, Fib::fcPlcffldHdr},
                   {model::Story::Footnotes, context.ccpFtn, Fib::fcPlcffldFtn},
                   {model::Story::Endnotes, context.ccpEdn, Fib::fcPlcffldEdn}};
    for (const auto& s : stories) {
        const auto& marks = context.fieldMarks[s.story];
        if (marks.empty())
            continue;
        WordBuffer plc;
        for (const auto& m : marks)
            Put32(plc, static_cast<std::uint32_t>(m.cp));
        Put32(plc, static_cast<std::uint32_t>(s.count));
        for (const auto& m : marks) {
            Put8(plc, m.ch);
            Put8(plc, m.flt);
        }
        context.WriteTable(plc, s.table.word97);
    }
}

void WriteBookmarkTables(WordWriteContext& context) {
    if (context.bookmarks.empty())
        return;
    const std::uint32_t total =
        static_cast<std::uint32_t>(context.ccpText + context.ccpFtn + context.ccpHdd + context.ccpEdn);
    WordBuffer names;
    Put16(names, 0xFFFF);
    Put16(names, static_cast<std::uint32_t>(context.bookmarks.size()));
    Put16(names, 0);
    for (const auto& bookmark : context.bookmarks) {
        const std::size_t length = std::min<std::size_t>(bookmark.name.size(), 255);
        Put16(names, static_cast<std::uint32_t>(length));
        for (std::size_t i = 0; i < length; ++i)
            Put16(names, bookmark.name[i]);
    }
    WordBuffer starts, ends;
    for (const auto& bookmark : context.bookmarks)
        Put32(starts, static_cast<std::uint32_t>(bookmark.start));
    Put32(starts, total);
    for (const auto& bookmark : context.bookmarks)
        Put32(starts, static_cast<std::uint32_t>(bookmark.end) & 0xFFFF);
    for (const std::int32_t cp : context.bookmarkEnds)
        Put32(ends, static_cast<std::uint32_t>(cp));
    Put32(ends, total);
    context.WriteTable(names, Fib::fcSttbfbkmk.word97);
    context.WriteTable(starts, Fib::fcPlcfbkf.word97);
    context.WriteTable(ends, Fib::fcPlcfbkl.word97);
}

void WritePieceTable(WordWriteContext& context) {
    WordBuffer clx;
    Put8(clx, 0x02);
    Put32(clx, 12 * 2 - 8);
    Put32(clx, 0);
    Put32(clx, static_cast<std::uint32_t>(CurrentCp(context)));
    Put16(clx, 0);
    Put32(clx, context.unicode ? context.fcMin : (context.fcMin * 2) | 0x40000000u);
    Put16(clx, 0);
    context.WriteTable(clx, Fib::fcClx.word97);
}

}  // namespace formats
