#include "editing/sections/SectionNoteEditing.h"

#include <algorithm>
#include <string>
#include <utility>

#include "editing/DeleteText.h"
#include "editing/DocSettingsOperations.h"
#include "editing/FormattedText.h"
#include "editing/Formatting.h"
#include "editing/Paste.h"
#include "editing/SubOperations.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "editing/sections/NoteOperations.h"
#include "editing/sections/SectionOperations.h"
#include "editing/styles/StyleApplication.h"
#include "editing/styles/StyleOperations.h"
#include "framework/CodePages.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Fonts.h"
#include "model/ParagraphTags.h"
#include "model/Styles.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;

namespace {

constexpr std::int32_t kFootnoteTextStyle = 29;
constexpr std::int32_t kEndnoteTextStyle = 43;
constexpr int kSymbolCharset = 2;

void CaretAtCursorKeepingSelection(TDoc& document) {
    model::TPostActions& post = document.GetPostActions();
    post.cursor = document.cursor;
    post.selection->Assign(*document.selection);
}

// Explicit widths equal to a section's current equal columns.
void FillExplicitWidths(TDoc& document, const model::TSection& section, model::SectionFormat& out) {
    model::SectionFormat equal = section.format;
    equal.equalWidths = 1;
    const model::TSection* pageSection = document.GetPageSetupSection(section.firstParagraph);
    const model::PageSetup& setup = pageSection ? pageSection->pageSetup : section.pageSetup;
    const int count = std::clamp(equal.columnCount, 1, model::kMaxColumns);
    for (int c = 0; c < count; ++c) {
        model::ColumnGeometry geometry;
        model::GetColumnGeometry(equal, setup, c, geometry);
        out.columns[c].width = geometry.width;
        out.columns[c].spaceAfter = c + 1 < count ? geometry.gap : 0;
    }
}

model::SectionFormat NewSectionFormat(TDoc& document, const model::TSection& section, const model::SectionFormat& given) {
    const bool columnsGiven = given.columnCount != kKeepSectionValue;
    model::SectionFormat out = columnsGiven ? given : section.format;
    const bool wasEqual = section.format.equalWidths != 0;
    if (given.equalWidths == kKeepSectionValue) {
        out.equalWidths = columnsGiven ? section.format.equalWidths : out.equalWidths;
    } else if (given.equalWidths == kEqualWhereEqual) {
        const bool keepEqual = section.format.columnCount > 1 && wasEqual;
        out.equalWidths = keepEqual ? 1 : 0;
        if (!keepEqual && wasEqual && !columnsGiven)
            FillExplicitWidths(document, section, out);
    } else {
        out.equalWidths = given.equalWidths ? 1 : 0;
        if (!columnsGiven && wasEqual && out.equalWidths == 0)
            FillExplicitWidths(document, section, out);
    }
    out.lineBetween = given.lineBetween == kKeepSectionValue ? section.format.lineBetween : given.lineBetween;
    out.breakKind = given.breakKind == kKeepBreakKind ? section.format.breakKind : given.breakKind;
    if (out.columnCount == kKeepSectionValue)
        out.columnCount = section.format.columnCount;
    if (out.spacing == kKeepSectionValue)
        out.spacing = section.format.spacing;
    out.columnCount = std::clamp(out.columnCount, 1, model::kMaxColumns);
    return out;
}

// The objects of a kind whose start tags stand in paragraphs first..last.
std::vector<model::TField*> ObjectsIn(TDoc& document, int first, int last, int kind) {
    std::vector<model::TField*> out;
    for (int p = std::max(first, 0); p <= last && p < document.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::ObjectStart)
                if (model::TField* object = model::FieldFromHandle(value); object && object->kind == kind)
                    out.push_back(object);
            return true;
        });
    return out;
}

bool HasSetSlot(const model::CharFormat& format) {
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        if (format[slot] != model::kMixed)
            return true;
    return false;
}

// The reference format reaches the note numbers of its story and the marks of its kind.
void ApplyReferenceFormat(TDoc& document, bool endnotes, const model::CharFormat& format) {
    if (!HasSetSlot(format))
        return;
    const int story = endnotes ? model::Story::Endnotes : model::Story::Footnotes;
    std::vector<model::TField*> objects =
        ObjectsIn(document, document.GetStoryStart(story), document.GetStoryEnd(story), model::FieldKind::NoteNumber);
    for (model::TField* mark : ObjectsIn(document, 0, document.GetStoryEnd(model::Story::Main),
                                         model::FieldKind::NoteReference))
        if ((mark->endnote != 0) == endnotes)
            objects.push_back(mark);
    for (model::TField* object : objects) {
        DocRange range;
        if (GetFieldRange(document, *object, range) && model::ComparePositions(range.start, range.end) < 0)
            FormatCharacters(document, nullptr, &range, format, kFormatNoSelectionRestore);
    }
}

// The font index and the bytes of a note's mark; characters below 32 are dropped (in the
// stream a 0 byte would start a tag).
struct MarkText {
    std::int32_t font = -1;
    std::u16string text;
};

MarkText PrepareMark(const NoteRequest& request) {
    MarkText mark;
    for (char16_t c : request.customMark)
        if (c >= 32)
            mark.text += c;
    if (mark.text.empty() || request.markFont.empty() || !model::FontManager)
        return mark;
    std::int32_t charset = static_cast<std::int32_t>(CharsetOfLocale(request.locale, true));
    const std::int32_t existing = model::FontManager->FindDocFontByName(request.markFont);
    if (existing >= 0 && model::FontManager->DocFont(existing).charset == kSymbolCharset)
        charset = kSymbolCharset;
    mark.font = model::FontManager->FindOrAddDocFont(request.markFont, charset, false);
    return mark;
}

// The mark's characters: ASCII as bytes, everything else as wide units; a private-use
// character sits in a SYMBOL field naming the mark font.
void AppendMark(TDoc& document, TMemory& block, const MarkText& mark, std::u16string_view fontName) {
    if (mark.text.empty()) {
        model::AppendParagraphTag(block, model::TagType::Special, model::CharCode::NoteNumber);
        return;
    }
    if (mark.font >= 0)
        model::AppendParagraphTag(block, model::CharSlot::Font, static_cast<std::uint32_t>(mark.font));
    for (char16_t c : mark.text) {
        model::TField* symbol = nullptr;
        if (model::IsPrivateUseChar(c) && !fontName.empty())
            symbol = NewDocumentObject(document, model::FieldKind::Field, model::FieldCode::Symbol,
                                       SymbolFieldInstruction(c, fontName));
        if (symbol)
            model::AppendParagraphTag(block, model::TagType::ObjectStart, symbol->Handle());
        if (c < 128)
            block.AppendByte(static_cast<std::uint8_t>(c));
        else
            model::AppendParagraphTag(block, model::TagType::Wide, c);
        if (symbol)
            model::AppendParagraphTag(block, model::TagType::ObjectEnd, symbol->Handle());
    }
}

void AppendSetSlots(TMemory& block, const model::CharFormat& format) {
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        if (format[slot] != model::kMixed)
            model::AppendParagraphTag(block, slot, static_cast<std::uint32_t>(format[slot]));
}

// A whole paragraph put at the start of a note story (which may be empty), taken away by undo.
class TInsertNoteBodyOperation : public TSubOperation {
public:
    TInsertNoteBodyOperation(int story, std::string stream, const model::ParFormat& format)
        : story_(story), stream_(std::move(stream)), format_(format) {}
    void Redo(TDoc& document) override {
        const int start = document.GetStoryStart(story_);
        auto* paragraph = new model::TPar(&document);
        paragraph->format = format_;
        paragraph->SetStream(stream_.data(), static_cast<int>(stream_.size()));
        document.InsertParagraph(start, story_, paragraph);
        Changed(document, start);
    }
    void Undo(TDoc& document) override {
        const int start = document.GetStoryStart(story_);
        if (document.StoryCount(story_) <= 0)
            return;
        stream_.assign(document.Paragraph(start)->Stream().View());
        format_ = document.Paragraph(start)->format;
        document.DeleteParagraphs(start, 1);
        Changed(document, start);
    }

private:
    static void Changed(TDoc& document, int start) {
        document.SetSwitch(SubOpFlag::FieldIndexStale, true);
        document.SetSwitch(SubOpFlag::SectionRangesStale, true);
        document.MarkChangedFromParagraph(std::clamp(start - 1, 0, std::max(0, document.ParagraphCount() - 1)));
    }
    int story_;
    std::string stream_;
    model::ParFormat format_;
};

std::int32_t NoteTextStyle(TDoc& document, bool endnote) {
    const std::int32_t id = endnote ? kEndnoteTextStyle : kFootnoteTextStyle;
    EnsureBuiltInStyle(document, id);
    return document.styleList->FindBuiltIn(id);
}

// The paragraphs a note body spans.
bool NoteParagraphs(TDoc& document, const model::TField& body, int& first, int& count) {
    DocRange range;
    if (!GetFieldRange(document, body, range))
        return false;
    int last = range.end.paragraph;
    if (range.end.offset == 0 && last > range.start.paragraph)
        --last;
    first = range.start.paragraph;
    count = last - first + 1;
    return count > 0;
}

}  // namespace

model::SectionFormat KeepingSectionFormat() {
    model::SectionFormat format;
    format.breakKind = kKeepBreakKind;
    format.columnCount = kKeepSectionValue;
    format.equalWidths = kKeepSectionValue;
    format.spacing = kKeepSectionValue;
    format.lineBetween = kKeepSectionValue;
    return format;
}

void FormatSections(TDoc& document, const DocRange& range, const model::SectionFormat& format) {
    if (document.ParagraphCount() == 0)
        return;
    const int mainEnd = document.GetStoryEnd(model::Story::Main);
    DocRange span = range;
    span.start.paragraph = std::clamp(span.start.paragraph, 0, mainEnd);
    span.end.paragraph = std::clamp(span.end.paragraph, span.start.paragraph, mainEnd);
    std::vector<TFormatSectOperation::Record> records;
    for (model::TSection* section : document.GetSectionsOfRange(span)) {
        if (!section)
            continue;
        const model::SectionFormat changed = NewSectionFormat(document, *section, format);
        if (!(changed == section->format))
            records.push_back({section, changed, section->pageNumberStart});
    }
    if (records.empty())
        return;
    (new TFormatSectOperation(std::move(records), TFormatSectOperation::Format))->Execute(document);
    CaretAtCursorKeepingSelection(document);
}

void ChangeSectionHeaderLinks(TDoc& document, model::TSection* section,
                              const std::uint32_t (&links)[model::HeaderSlot::Count]) {
    if (!section || std::equal(std::begin(links), std::end(links), std::begin(section->headerFooter)))
        return;
    (new TChangeSectHeadersOperation(section, links))->Execute(document);
}

void FormatNotes(TDoc& document, const DocRange& range, const model::NoteSettings& footnotes,
                 const model::CharFormat& footnoteReference, const model::CharFormat& endnoteReference,
                 const model::NoteSettings& endnotes) {
    if (document.ParagraphCount() == 0)
        return;
    TOperation* open = HistoryOf(document).open;
    const int before = open ? open->Count() : 0;
    if (!model::CharAttrsEqual(footnoteReference, document.footnoteReferenceFormat))
        ApplyReferenceFormat(document, false, footnoteReference);
    if (!model::CharAttrsEqual(endnoteReference, document.endnoteReferenceFormat))
        ApplyReferenceFormat(document, true, endnoteReference);

    const int mainEnd = document.GetStoryEnd(model::Story::Main);
    const int first = std::clamp(range.start.paragraph, 0, mainEnd);
    const int last = std::clamp(range.end.paragraph, first, mainEnd);
    DocRange span{{first, 0, 0, 0}, {last, 0, 0, 0}};
    std::vector<TFormatNotesOperation::Settings> settings;
    bool changed = !model::CharAttrsEqual(footnoteReference, document.footnoteReferenceFormat) ||
                   !model::CharAttrsEqual(endnoteReference, document.endnoteReferenceFormat);
    std::vector<model::TSection*> sections = document.GetSectionsOfRange(span);
    for (const model::TSection* section : sections) {
        settings.push_back({footnotes, endnotes});
        changed = changed || !(section->footnotes == footnotes) || !(section->endnotes == endnotes);
    }
    if (!changed && !(open && open->Count() > before))
        return;
    const int firstParagraph = sections.empty() ? first : sections.front()->firstParagraph;
    const int lastParagraph = sections.empty() ? last : sections.back()->lastParagraph;
    (new TFormatNotesOperation(firstParagraph, lastParagraph, std::move(settings), footnoteReference, endnoteReference))
        ->Execute(document);
    CaretAtCursorKeepingSelection(document);
}

model::TField* InsertNote(TDoc& document, const NoteRequest& request) {
    if (document.ParagraphCount() == 0)
        return nullptr;
    const bool endnote = request.kind == NoteKind::Endnote;
    const bool selected = document.HasSelection() && document.selection->Count() > 0;
    DocPosition point = selected ? document.selection->GetRange(0).start : document.cursor;
    // Notes go into the main text only.
    if (point.paragraph < 0 || point.paragraph >= document.ParagraphCount() ||
        document.GetStoryOfParagraph(point.paragraph) != model::Story::Main)
        return nullptr;
    if (selected) {
        const DocRange range = document.selection->GetRange(0);
        DeleteText(document, document.selection, range.start, range.end, 0);
    }
    point.offset = std::clamp(point.offset, 0, std::max(0, document.ParLength(point.paragraph) - 1));
    const model::CharFormat here = CharFormatAt(document, point);

    model::TField* reference = NewDocumentObject(document, model::FieldKind::NoteReference, 0, u"");
    model::TField* body = NewDocumentObject(document, model::FieldKind::NoteBody, 0, u"");
    model::TField* number = NewDocumentObject(document, model::FieldKind::NoteNumber, 0, u"");
    if (!reference || !body || !number)
        return nullptr;
    const MarkText mark = PrepareMark(request);
    if (mark.text.empty())
        reference->flags |= model::FieldFlag::AutoNumber;
    reference->endnote = body->endnote = number->endnote = endnote ? 1 : 0;
    reference->linked = body;
    body->linked = reference;
    number->linked = reference;
    const model::CharFormat& referenceFormat = endnote ? document.endnoteReferenceFormat : document.footnoteReferenceFormat;

    TMemory block;
    model::AppendParagraphTag(block, model::TagType::ObjectStart, reference->Handle());
    model::AppendCharAttrTags(block, here);
    AppendSetSlots(block, referenceFormat);
    AppendMark(document, block, mark, request.markFont);
    model::AppendParagraphTag(block, model::TagType::ObjectEnd, reference->Handle());
    model::AppendCharAttrTags(block, here);
    {
        FlagPush noSort(document, InsertTempFlag::NoteSortSuspended);
        InsertFormattedBlock(document, std::string(block.View()), point, 0,
                             static_cast<std::uint8_t>(model::Story::Main), InsertFlag::FormatRestored);
    }

    const std::int32_t style = NoteTextStyle(document, endnote);
    model::CharFormat styleFormat = model::DefaultCharFormat();
    if (style >= 0) {
        const model::TStyle& noteStyle = (*document.styleList)[style];
        for (int slot = 0; slot < model::CharSlot::Count; ++slot)
            if (noteStyle.format[slot] != model::kMixed)
                styleFormat[slot] = noteStyle.format[slot];
    }
    TMemory note;
    model::AppendParagraphTag(note, model::TagType::ObjectStart, body->Handle());
    model::AppendParagraphTag(note, model::TagType::ObjectStart, number->Handle());
    model::AppendCharAttrTags(note, styleFormat);
    AppendSetSlots(note, referenceFormat);
    AppendMark(document, note, mark, request.markFont);
    model::AppendParagraphTag(note, model::TagType::ObjectEnd, number->Handle());
    model::AppendCharAttrTags(note, styleFormat);
    note.AppendByte(' ');
    model::AppendParagraphTag(note, model::TagType::Special, model::CharCode::ParagraphEnd);
    model::AppendParagraphTag(note, model::TagType::ObjectEnd, body->Handle());
    const int story = endnote ? model::Story::Endnotes : model::Story::Footnotes;
    (new TInsertNoteBodyOperation(story, std::string(note.View()), model::DefaultParFormat()))->Execute(document);
    RebuildFieldIndex(document);
    if (style >= 0) {
        const int paragraph = document.GetStoryStart(story);
        const DocRange whole{{paragraph, 0, 0, 0}, {paragraph, std::max(0, document.ParLength(paragraph) - 1), 0, 0}};
        ApplyStyle(document, nullptr, &whole, style, true);
    }
    // The number in the note shows in the reference format, whatever the style gave it.
    DocRange numberRange;
    if (HasSetSlot(referenceFormat) && GetFieldRange(document, *number, numberRange) &&
        model::ComparePositions(numberRange.start, numberRange.end) < 0)
        FormatCharacters(document, nullptr, &numberRange, referenceFormat, kFormatNoSelectionRestore);
    SortNoteStories(document);

    DocRange bodyRange;
    const int markLength = std::max<int>(1, static_cast<int>(mark.text.size()));
    DocPosition caret = document.cursor;
    if (GetFieldRange(document, *body, bodyRange))
        caret = DocPosition{bodyRange.start.paragraph, std::min(markLength + 1, document.ParLength(bodyRange.start.paragraph)), 0, 0};
    document.cursor = caret;
    document.SetSelection(caret.paragraph, caret.offset, 0, caret.offset, caret.paragraph);
    model::TPostActions& post = document.GetPostActions();
    post.cursor = caret;
    post.selection->Assign(*document.selection);
    return body;
}

void ConvertNotes(TDoc& document, const std::vector<std::uint32_t>& notes) {
    std::vector<std::uint32_t> flipped;
    std::vector<model::TField*> bodies;
    for (std::uint32_t handle : notes)
        if (model::TField* body = model::FieldFromHandle(handle); body && body->kind == model::FieldKind::NoteBody &&
                                                                  std::find(bodies.begin(), bodies.end(), body) == bodies.end())
            bodies.push_back(body);
    if (bodies.empty())
        return;
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) {
        model::TField& body = **it;
        int first = 0, count = 0;
        if (!NoteParagraphs(document, body, first, count))
            continue;
        const bool toEndnote = body.endnote == 0;
        const int fromStory = toEndnote ? model::Story::Footnotes : model::Story::Endnotes;
        const int toStory = toEndnote ? model::Story::Endnotes : model::Story::Footnotes;
        if (document.GetStoryOfParagraph(first) != fromStory)
            continue;
        const std::int32_t style = NoteTextStyle(document, toEndnote);
        if (style >= 0) {
            DocRange paragraphs{{first, 0, 0, 0}, {first + count - 1, document.ParLength(first + count - 1), 0, 0}};
            ApplyStyle(document, nullptr, &paragraphs, style, true);
        }
        for (model::TField* number : ObjectsIn(document, first, first + count - 1, model::FieldKind::NoteNumber))
            flipped.push_back(number->Handle());
        // The target index counts after the paragraphs have left their story.
        const int target = toEndnote ? document.GetStoryStart(model::Story::Endnotes) - count
                                     : document.GetStoryStart(model::Story::Footnotes);
        (new TMoveParsOperation(first, count, target, fromStory, toStory))->Execute(document);
        flipped.push_back(body.Handle());
        if (body.linked)
            flipped.push_back(body.linked->Handle());
        RebuildFieldIndex(document);
    }
    if (flipped.empty())
        return;
    (new TConvertNotesOperation(std::move(flipped)))->Execute(document);
    RebuildFieldIndex(document);
    SortNoteStories(document);
    DocRange range;
    if (GetFieldRange(document, *bodies.front(), range)) {
        document.cursor = DocPosition{range.start.paragraph, 0, 0, 0};
        document.SetSelection(range.start.paragraph, 0, 0, 0, range.start.paragraph);
    }
    model::TPostActions& post = document.GetPostActions();
    post.cursor = document.cursor;
    post.selection->Assign(*document.selection);
}

void SetNoteSeparators(TDoc& document, std::uint8_t flags) {
    flags &= 3;
    if (flags == document.noteSeparators)
        return;
    (new TNoteSeparatorOperation(flags))->Execute(document);
    CaretAtCursorKeepingSelection(document);
}

void InstallSectionNoteEditing() {
    SetActionRoutine(EditAction::FormatSections, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<FormatSectionsArguments*>(a))
            FormatSections(d, args->range, args->format);
    });
    SetActionRoutine(EditAction::InsertNote, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<InsertNoteArguments*>(a))
            InsertNote(d, args->request);
    });
    SetActionRoutine(EditAction::ConvertNotes, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<ConvertNotesArguments*>(a))
            ConvertNotes(d, args->notes);
    });
    SetActionRoutine(EditAction::SetNoteSeparators, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<SetNoteSeparatorsArguments*>(a))
            SetNoteSeparators(d, args->flags);
    });
}

}  // namespace editing
