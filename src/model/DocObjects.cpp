/*
 * Turns the object handles held in paragraph tags into fields, builds the text those fields show,
 * and keeps note numbers in step. Numbering runs in two stages: NumberNoteReferences stores a
 * number and its text on the reference marks of a paragraph, then UpdateNoteNumberText copies that
 * text into the note body, so the first must run before the second. Lookups by position or
 * bookmark go through one shared index, which has to be set beforehand; until then they find
 * nothing, while lookups by handle still work.
 */
#include "model/DocObjects.h"

#include <vector>

#include "framework/DateTime.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/NumberStyles.h"
#include "model/ObjectHandles.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

// Not owned: nothing here deletes it, so whoever sets it must keep it alive or set null again.
// Null is a normal state that the functions below test for.
DocObjectIndex* objectIndex = nullptr;

struct DisplayName {
    int code;
    std::string_view name;
};
// Field codes absent from this table have no fixed name; GetFieldDisplayName then falls back on
// the instruction text.
constexpr DisplayName kDisplayNames[] = {
    {10, "Style Reference"}, {13, "TOC"}, {15, "Document Title"}, {16, "Document Subject"},
    {17, "Document Author"}, {18, "Document Keywords"}, {19, "Document Comments"},
    {20, "Last Saved By"}, {21, "Creation Date"}, {22, "Last Save Date"}, {23, "Print Date"},
    {26, "Page Count"}, {27, "Word Count"}, {28, "Character Count"}, {29, "Document Filename"},
    {31, "Current Date"}, {32, "Current Time"}, {33, "Current Page Number"}, {37, "Page Reference"},
    {57, "Symbol"}, {65, "Number of Current Section"}, {66, "Section Page Count"},
    {69, "Document File Size"}, {72, "Note Reference"}, {88, "Hyperlink"}, {90, "List Element"},
};

}  // namespace

// The handle stands for this object's address until the destructor unregisters it, so tags can
// store a number instead of a pointer.
TField::TField() : handle_(RegisterModelObject(ModelObjectKind::Field, this)) {}

TField::~TField() {
    UnregisterModelObject(handle_);
}

TField* FieldFromHandle(std::uint32_t handle) {
    return LookupModelObjectAs<TField>(handle, ModelObjectKind::Field);
}

// The code is filled in only for a plain field and the shape only for a shape anchor. A handle
// that finds no field returns the facts with their defaults.
DocObjectFacts FieldObjectFacts(std::uint32_t handle) {
    DocObjectFacts facts;
    if (const TField* field = FieldFromHandle(handle)) {
        facts.kind = field->kind;
        if (field->kind == FieldKind::Field) facts.wordFieldCode = field->fieldCode;
        if (field->kind == FieldKind::ShapeAnchor) facts.shape = field->shape;
    }
    return facts;
}

std::string_view FieldTypeDisplayName(int code) {
    for (const DisplayName& entry : kDisplayNames) {
        if (entry.code == code) return entry.name;
    }
    return {};
}

// Code 88 gives "Hyperlink". With a code outside the table, the instruction "SEQ Figure" gives its
// first word, "SEQ"; without a space the whole instruction is taken.
void GetFieldDisplayName(const TField& field, std::string& text) {
    const std::string_view name = field.kind == FieldKind::Field ? FieldTypeDisplayName(field.fieldCode) : std::string_view();
    if (!name.empty()) {
        text = name;
        return;
    }
    text = WideToUtf8(std::u16string_view(field.instruction).substr(0, field.instruction.find(u' ')));
    // An instruction that starts with a space has an empty first word, so it is shown whole.
    if (text.empty()) text = WideToUtf8(field.instruction);
}

void FormatFieldNumber(const TField& field, int number, int defaultStyle, std::u16string& text) {
    ApplyCaseSwitch(field, FormatListNumber(number, NumberStyleFromSwitch(field.instruction, defaultStyle)), text);
}

void FormatFieldDate(const TField& field, LANGID language, std::u16string& text, double value) {
    text.clear();
    // Zero stands for no date and leaves the text empty instead of formatting day zero.
    if (value == 0) return;
    std::u16string picture = GetDateTimePicture(field.instruction);
    if (picture.empty()) picture = field.fieldCode == FieldCode::Time ? u"ttttt" : u"ddddd";
    ApplyCaseSwitch(field, FormatDateTimeW(picture, MAKELCID(language, 0), value), text);
}

// The search is case-sensitive, and the order of the array decides, not the order in the
// instruction: with both "Caps" and "Upper" present, Upper wins. Without a switch the text is
// copied unchanged.
void ApplyCaseSwitch(const TField& field, std::u16string_view text, std::u16string& result) {
    static constexpr std::u16string_view kSwitches[4] = {u"Upper", u"Lower", u"FirstCap", u"Caps"};
    int which = -1;
    for (int i = 0; i < 4 && which < 0; ++i) {
        if (field.instruction.find(kSwitches[i]) != std::u16string::npos) which = i;
    }
    switch (which) {
        case 0:
            result = UpperCaseW(text);
            break;
        case 1:
            result = LowerCaseW(text);
            break;
        case 2:
            result = LowerCaseW(text);
            // "ANNA LEE" becomes "Anna lee".
            if (!result.empty()) result[0] = UpperCaseCharW(result[0]);
            break;
        case 3: {
            result = LowerCaseW(text);
            bool inRun = false;
            for (char16_t& c : result) {
                const bool alnum = IsCharAlphaNumericW(c);
                if (alnum && !inRun) c = UpperCaseCharW(c);
                // A character that is neither letter nor digit ends the run, so the next letter is
                // raised: "x-ray 2nd" becomes "X-Ray 2nd", where the n stays small because the
                // digit opened the run.
                inRun = alnum;
            }
            break;
        }
        default:
            result = std::u16string(text);
    }
}

bool FieldHasHyperlinkSwitch(const TField& field) {
    bool hyperlink = false;
    std::u16string bookmark;
    if (field.fieldCode == FieldCode::PageRef) ParsePageRefArgs(field.instruction, &hyperlink, nullptr, bookmark);
    else if (field.fieldCode == FieldCode::NoteRef) ParseNoteRefArgs(field.instruction, &hyperlink, nullptr, bookmark);
    return hyperlink;
}

// The number is stored in any case; the result tells only whether the visible text changed, which
// is what decides about reformatting. A linked note body, not the mark, settles whether this is an
// endnote.
bool SetNoteNumber(TField& referenceMark, const TSection& section, int number) {
    referenceMark.number = number;
    const bool endnote = referenceMark.linked ? referenceMark.linked->endnote : referenceMark.endnote;
    const NoteSettings& settings = endnote ? section.endnotes : section.footnotes;
    std::u16string text = FormatNoteNumber(number, settings.numberFormat);
    if (text == referenceMark.numberText) return false;
    referenceMark.numberText = std::move(text);
    return true;
}

// The two numbers are those for the first footnote and endnote mark at or after the character
// from. Starting at 3 and 1, the marks footnote, endnote, footnote get 3, 1 and 4. Both are passed
// by value, so the caller doesn't learn where the counting ended.
bool NumberNoteReferences(TDoc& document, int paragraph, int from, int footnoteNumber, int endnoteNumber) {
    if (paragraph < 0 || paragraph >= document.ParagraphCount()) return false;
    const TSection* section = document.GetSectionOfParagraph(paragraph);
    if (!section) return false;
    // Marks are gathered first, so that renumbering and reformatting start only after the tag walk
    // has finished.
    std::vector<TField*> marks;
    ForEachParagraphTag(*document.Paragraph(paragraph), [&](int, int chars, int type, std::uint32_t value) {
        if (chars >= from && type == TagType::ObjectStart)
            if (TField* mark = FieldFromHandle(value);
                mark && mark->kind == FieldKind::NoteReference && (mark->flags & FieldFlag::AutoNumber))
                marks.push_back(mark);
        return true;
    });
    bool changed = false;
    for (TField* mark : marks) {
        const bool endnote = mark->linked ? mark->linked->endnote : mark->endnote;
        // A reference, so that the increment below advances the counter of the right kind.
        int& number = endnote ? endnoteNumber : footnoteNumber;
        if (SetNoteNumber(*mark, *section, number)) {
            changed = true;
            DocRange body;
            // The note body repeats the number, so its paragraphs need a new layout when the text
            // changes.
            if (mark->linked && DocObjectRange(document, mark->linked->Handle(), body))
                for (int p = body.start.paragraph; p <= body.end.paragraph && p < document.ParagraphCount(); ++p)
                    document.Paragraph(p)->Reformat(false, 0);
        }
        ++number;
    }
    return changed;
}

// Finds the note body at the paragraph's start, follows its link to the reference mark and copies
// the mark's text. True only if some text differed.
bool UpdateNoteNumberText(TDoc& document, int paragraph) {
    if (paragraph < 0 || paragraph >= document.ParagraphCount() || !objectIndex) return false;
    const TField* note = objectIndex->ObjectAt(document, DocPosition{paragraph, 0}, FieldKind::NoteBody);
    const TField* mark = note ? note->linked : nullptr;
    if (!mark || !(mark->flags & FieldFlag::AutoNumber)) return false;
    bool changed = false;
    ForEachParagraphTag(*document.Paragraph(paragraph), [&](int, int, int type, std::uint32_t value) {
        if (type == TagType::ObjectStart)
            if (TField* number = FieldFromHandle(value);
                number && number->kind == FieldKind::NoteNumber && number->numberText != mark->numberText) {
                number->numberText = mark->numberText;
                changed = true;
            }
        return true;
    });
    return changed;
}

void SetDocObjectIndex(DocObjectIndex* index) {
    objectIndex = index;
}
QUILLORA_SERVICE_PORT(SetDocObjectIndex, objectIndex != nullptr);

// The mark may stand at either end of the bookmark, so the start is tried first and then the last
// character. For a bookmark from offset 5 to 9 these are 5 and 8.
TField* FindNoteRefTarget(const TField& field, TDoc& document) {
    if (!objectIndex || field.fieldCode != FieldCode::NoteRef) return nullptr;
    objectIndex->Update(document);
    std::u16string name;
    ParseNoteRefArgs(field.instruction, nullptr, nullptr, name);
    const TField* bookmark = name.empty() ? nullptr : objectIndex->FindBookmark(document, name);
    if (!bookmark) return nullptr;
    const DocRange& range = bookmark->range;
    if (TField* mark = objectIndex->ObjectAt(document, range.start, FieldKind::NoteReference)) return mark;
    const bool empty = range.start.paragraph == range.end.paragraph && range.start.offset >= range.end.offset;
    // An empty bookmark has no last character, and an end offset of 0 would become -1 below.
    if (empty || range.end.offset <= 0) return nullptr;
    DocPosition last = range.end;
    --last.offset;
    return objectIndex->ObjectAt(document, last, FieldKind::NoteReference);
}

// Returns -1 without an index, outside a note body, or when the body isn't linked to a reference
// mark.
int NoteReferenceParagraph(TDoc& document, int paragraph) {
    if (!objectIndex) return -1;
    objectIndex->Update(document);
    const TField* body = objectIndex->ObjectAt(document, DocPosition{paragraph, 0}, FieldKind::NoteBody);
    if (!body || !body->linked || body->linked->kind != FieldKind::NoteReference) return -1;
    return body->linked->range.start.paragraph;
}

bool DocObjectRange(TDoc& document, std::uint32_t object, DocRange& out) {
    const TField* field = FieldFromHandle(object);
    if (!field) return false;
    // The update must come before the range is read. Without an index, the range is returned as
    // last stored.
    if (objectIndex) objectIndex->Update(document);
    out = field->range;
    return true;
}

TField* DocObjectAt(TDoc& document, const DocPosition& position, int kind) {
    return objectIndex ? objectIndex->ObjectAt(document, position, kind) : nullptr;
}

void DocObjectsAt(TDoc& document, const DocPosition& position, int kind, std::vector<TField*>& out) {
    // Cleared even without an index, so results of an earlier call never remain.
    out.clear();
    if (objectIndex) objectIndex->ObjectsAt(document, position, kind, out);
}

TField* GetDropCapObject(TPar& paragraph) {
    // Runs before the data pointer and size are taken, so that both describe the normalized
    // stream.
    NormalizeParagraphStream(paragraph);
    if (!(paragraph.flags & ParFlag::DropCap)) return nullptr;
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    // The object's start tag sits among the zero-width tags before the first character.
    for (int pos = 0; pos < size && data[pos] == 0;) {
        const int length = StreamItemLength(data, pos, size);
        // A shorter item can't hold the type and value read next; stopping here also keeps the
        // walk from standing still.
        if (length < kTagSize) break;
        const int type = TagTypeAt(data, pos);
        if (!TagInSet(kZeroWidthTags, type)) break;
        if (type == TagType::ObjectStart) {
            TField* field = FieldFromHandle(TagValueAt(data, pos));
            if (field && field->kind == FieldKind::DropCap) return field;
        }
        pos += length;
    }
    return nullptr;
}

}  // namespace model
