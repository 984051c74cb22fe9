// Document objects: TField, the one record behind fields, bookmarks, notes, header and footer
// stories, locked ranges, shape anchors and drop caps, placed in the text by an object-start and
// an object-end tag that carry its handle. Also the helpers that read it: display names, the
// number, date and case formatting of field results, the reference-field switches, note
// numbers and the drop cap of a paragraph. Evaluating and updating fields is the field engine's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/DocPosition.h"
#include "model/Paragraph.h"
#include "platform/Types.h"

namespace model {

class TDoc;
class TSection;

namespace FieldKind {
enum : std::uint8_t { Field = 0, Bookmark = 1, NoteBody = 2, NoteReference = 3, NoteNumber = 4,
                      HeaderFooter = 5, LockedRange = 6, ShapeAnchor = 7, DropCap = 8 };
}
namespace FieldCode {
enum : std::uint8_t { IndexEntry = 4, StyleRef = 10, Toc = 13, Date = 31, Time = 32, Page = 33,
                      PageRef = 37, Symbol = 57, Section = 65, SectionPages = 66, NoteRef = 72,
                      Hyperlink = 88 };
}
namespace FieldFlag {
enum : std::uint8_t { AutoNumber = 1, HiddenBookmark = 2 };
}

// The settings of a drop cap (kind 8), owned by its object.
struct DropCapSettings {
    std::int32_t position = 1;  // 1 dropped, 2 in the margin
    std::int32_t lines = 3;
    std::int32_t distance = 0;  // twips between the letter and the text
};

// The state a check-box (FORMCHECKBOX) or drop-down (FORMDROPDOWN) form field keeps, owned by
// its object: Word files show these fields from it and write it back with the field.
struct FormFieldData {
    bool checked = false;
    std::int32_t chosen = 0;  // index into entries
    std::vector<std::u16string> entries;
};

class TField {
public:
    TField();
    ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // The reference the object's start and end tags carry; valid while the object lives.
    std::uint32_t Handle() const { return handle_; }

    std::uint8_t kind = FieldKind::Field;
    std::uint8_t fieldCode = 0;  // Word field type, for fields
    std::uint8_t endnote = 0;    // notes: 1 endnote, 0 footnote
    std::uint8_t flags = 0;
    DocRange range{};            // kept by the field index
    std::u16string instruction;  // or the bookmark's name
    std::uint32_t shape = 0;     // kind 7: the anchored shape's handle
    std::unique_ptr<DropCapSettings> dropCap;  // kind 8
    std::unique_ptr<FormFieldData> form;       // check boxes and drop-down lists read from a file
    TField* linked = nullptr;    // notes: the matching body or reference mark; not owned
    std::int32_t number = 0;     // reference marks: the number last assigned
    std::u16string numberText;   // reference marks and note numbers: the number as shown

private:
    std::uint32_t handle_;
};

// Null for 0, a stale handle or another kind of object.
TField* FieldFromHandle(std::uint32_t handle);
// What paragraph normalisation needs to know of the object behind a tag.
DocObjectFacts FieldObjectFacts(std::uint32_t handle);

// The program's display name of a field code, empty for codes without one.
std::string_view FieldTypeDisplayName(int code);
// UTF-8: the display name, else the instruction's first word, else the whole instruction.
void GetFieldDisplayName(const TField& field, std::string& text);
void FormatFieldNumber(const TField& field, int number, int defaultStyle, std::u16string& text);
// Empty for a value of 0; otherwise the instruction's \@ picture or the language's first date
// (TIME fields: time) format, then the case switch.
void FormatFieldDate(const TField& field, LANGID language, std::u16string& text, double value);
// The first of "Upper", "Lower", "FirstCap" and "Caps" found in the instruction decides.
void ApplyCaseSwitch(const TField& field, std::u16string_view text, std::u16string& result);
// PAGEREF and NOTEREF fields with \h.
bool FieldHasHyperlinkSwitch(const TField& field);
// Stores the number and its text in the section's note number format; true when the text changed.
bool SetNoteNumber(TField& referenceMark, const TSection& section, int number);

// Numbers the automatically numbered note reference marks of the paragraph from character
// offset `from` on, footnotes from footnoteNumber and endnotes from endnoteNumber up, in the
// note number formats of the paragraph's section; a note whose number text changed has the
// lines of its body discarded. True when a number text changed.
bool NumberNoteReferences(TDoc& document, int paragraph, int from, int footnoteNumber, int endnoteNumber);
// The note-number objects of a note paragraph take the number text of the note around it;
// true when one changed.
bool UpdateNoteNumberText(TDoc& document, int paragraph);

// The document's index of its objects, kept by the field engine, which installs it.
class DocObjectIndex {
public:
    virtual ~DocObjectIndex() = default;
    virtual void Update(TDoc& document) = 0;
    virtual TField* FindBookmark(TDoc& document, std::u16string_view name) = 0;
    // The object of that kind whose range holds the character at position, or null.
    virtual TField* ObjectAt(TDoc& document, const DocPosition& position, int kind) = 0;
    // Every object of that kind whose range holds the character at position, innermost first.
    virtual void ObjectsAt(TDoc& document, const DocPosition& position, int kind, std::vector<TField*>& out) = 0;
};
// Not owned; null removes it.
void SetDocObjectIndex(DocObjectIndex* index);
// The note reference mark at the start (or else at the last character) of the bookmark a
// NOTEREF field names; null when there is none or no index is installed.
TField* FindNoteRefTarget(const TField& field, TDoc& document);

// The paragraph of the reference mark of the note body around a note paragraph's start; -1
// when no body or index is known.
int NoteReferenceParagraph(TDoc& document, int paragraph);
// The range a document object's tags enclose, as the field index keeps it.
bool DocObjectRange(TDoc& document, std::uint32_t object, DocRange& out);
// The innermost object of that kind whose range holds the character at position; null when
// there is none or no index is installed.
TField* DocObjectAt(TDoc& document, const DocPosition& position, int kind);
// Every object of that kind whose range holds the character at position, innermost first;
// empty when there is none or no index is installed.
void DocObjectsAt(TDoc& document, const DocPosition& position, int kind, std::vector<TField*>& out);

// The drop-cap object at the start of a paragraph flagged as starting with a drop cap.
TField* GetDropCapObject(TPar& paragraph);

}  // namespace model
