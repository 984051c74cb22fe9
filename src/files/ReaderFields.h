// Field objects that readers create from field instructions, shared by every format's reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/OpenContext.h"
#include "model/DocObjects.h"

namespace files {

inline constexpr int kFindFieldCodeByName = 255;
inline constexpr int kFormCheckBoxField = 71, kFormDropDownField = 83;

// The Word field code of a field name ("PAGEREF", also "EX" and "E" for index entries), -1
// when there is none; ASCII letters compare without regard to case.
int FieldCodeOfName(std::u16string_view name);
// The field name of a code, empty for codes without one.
std::u16string_view FieldNameOfCode(int code);
// The instruction as fields keep it: the leading name in the code's spelling and the French,
// German and Spanish switch words outside quotes in English.
std::u16string NormalizeFieldInstruction(int code, std::u16string_view instruction);

// Trims the instruction and drops control characters but tabs; code kFindFieldCodeByName looks
// the code up by the first word. Null when there is no field to make.
model::TField* CreateFieldFromInstruction(std::u16string instruction, int code, bool dropTocAndIndex,
                                          OpenContext& context);
// A new object of that kind starting at the end of the paragraph being built, kept by the
// context until the document takes it; no tag is written.
model::TField* AddReaderObject(std::uint8_t kind, OpenContext& context);
// Adds the field at the end of the paragraph being built and opens it (start tag appended).
model::TField* CreateFieldFromCode(int code, std::u16string_view instruction, OpenContext& context);
// Every object still open gets its end tag, last first; then every object takes its range from
// its tags and the objects are sorted by position.
void CloseOpenFields(OpenContext& context);
// True when the object starts among the attribute and object tags at the paragraph's start.
bool IsObjectOpenAtParagraphStart(const model::TField& object, const OpenContext& context);

// The state a file keeps for a check-box or drop-down form field: Word files show these fields
// from it, so their text holds no result of its own.
using FormFieldState = model::FormFieldData;
inline bool IsFormFieldWithState(int fieldCode) {
    return fieldCode == kFormCheckBoxField || fieldCode == kFormDropDownField;
}
// The field keeps the state when it is a check box or a drop-down list.
void KeepFormFieldState(model::TField& field, const FormFieldState& state);
// What a check box (FORMCHECKBOX) or drop-down list (FORMDROPDOWN) shows: the box, crossed when
// checked, or the chosen entry. Empty for other fields and for a choice outside the entries.
std::u16string FormFieldShownText(int fieldCode, const FormFieldState& state);

// "/" becomes "\", then "\\" becomes "\".
std::u16string NormalizeLinkPath(std::u16string_view path);

}  // namespace files
