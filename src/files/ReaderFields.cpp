/*
 * Turns field instruction text into field objects placed in the paragraph being built, and gives
 * every object its final position once reading ends. Instructions are cleaned and their code
 * looked up, then the name and switch words are normalised before the object is stored in
 * context.objects and its start tag is appended. Fields also wait in context.openObjects until
 * CloseOpenFields writes the end tags. Positions set at creation are provisional, so
 * CloseOpenFields has to run after the last paragraph is in place. The remaining functions handle
 * form-field state and link paths.
 */
#include "files/ReaderFields.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "framework/Utf8.h"
#include "framework/base/Consts.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"

namespace files {

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// Switch words are cut at letters including the Latin-1 ones, so the Spanish spellings match.
bool IsWordLetter(char16_t c) { return IsAsciiLetter(c) || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7); }

}  // namespace

int FieldCodeOfName(std::u16string_view name) {
    std::string ascii;
    for (const char16_t c : name) {
        // Refused rather than narrowed: the cast below would turn U+0150 into 0x50, a plain "P",
        // and could match a wrong name.
        if (c >= 128)
            return -1;
        ascii += static_cast<char>(c);
    }
    return FindFieldType(ascii);
}

std::u16string_view FieldNameOfCode(int code) {
    // Built once, on the first call, and kept for the whole run, so the views returned stay valid.
    // Codes whose type name is "?" keep an empty string.
    static const std::array<std::u16string, kFieldTypeCount> names = [] {
        std::array<std::u16string, kFieldTypeCount> wide;
        for (int t = 0; t < kFieldTypeCount; ++t)
            if (FieldTypeName(t) != "?")
                wide[static_cast<std::size_t>(t)] = Utf8ToWide(FieldTypeName(t));
        return wide;
    }();
    return code >= 0 && code < kFieldTypeCount ? std::u16string_view(names[static_cast<std::size_t>(code)])
                                               : std::u16string_view();
}

// The run of ASCII letters at the front is swapped for the code's name. Text that starts with
// anything else, even a space, loses nothing and gets the name put in front, so callers should
// pass it trimmed.
std::u16string NormalizeFieldInstruction(int code, std::u16string_view instruction) {
    std::u16string text(instruction);
    const std::u16string_view name = FieldNameOfCode(code);
    if (!name.empty()) {
        std::size_t letters = 0;
        while (letters < text.size() && IsAsciiLetter(text[letters]))
            ++letters;
        text.replace(0, letters, name);
    }
    bool inQuotes = false;
    std::size_t i = text.size();
    // Walks from the end so that a replacement of another length moves only text already handled.
    // While quotes come in pairs, counting them backwards gives the same inside and outside as
    // counting forwards.
    while (i > 0) {
        const char16_t c = text[i - 1];
        if (c == u'"') {
            inQuotes = !inQuotes;
            --i;
            continue;
        }
        if (!IsWordLetter(c)) {
            --i;
            continue;
        }
        std::size_t start = i;
        while (start > 0 && IsWordLetter(text[start - 1]))
            --start;
        if (!inQuotes) {
            const int group = FindLocalizedFormatSwitch(std::u16string_view(text.data() + start, i - start));
            if (group >= 0)
                text.replace(start, i - start, Utf8ToWide(LocalizedSwitchEnglishName(group)));
        }
        // Goes on before the word, so a replacement is not looked up again.
        i = start;
    }
    return text;
}

model::TField* CreateFieldFromInstruction(std::u16string instruction, int code, bool dropTocAndIndex,
                                          OpenContext& context) {
    std::u16string cleaned;
    for (const char16_t c : instruction)
        if (c >= 32 || c == u'\t')
            cleaned += c;
    // Text of spaces alone, or nothing left after the control characters went, makes no field.
    const std::size_t first = cleaned.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return nullptr;
    cleaned = cleaned.substr(first, cleaned.find_last_not_of(u' ') - first + 1);
    if (code == kFindFieldCodeByName) {
        // Without a space, find gives npos and substr takes the whole text as the name.
        code = FieldCodeOfName(std::u16string_view(cleaned).substr(0, cleaned.find(u' ')));
        if (code < 0)
            return nullptr;
    }
    // Tested after the lookup so that codes found by name are caught as well. Null here means
    // nothing was added to the context and no tag was written.
    if ((code == model::FieldCode::Toc || code == model::FieldCode::IndexEntry) &&
        (dropTocAndIndex || context.intoHeaderFooter))
        return nullptr;
    return CreateFieldFromCode(code, cleaned, context);
}

model::TField* CreateFieldFromCode(int code, std::u16string_view instruction, OpenContext& context) {
    auto field = std::make_unique<model::TField>();
    field->kind = model::FieldKind::Field;
    field->fieldCode = static_cast<std::uint8_t>(code);
    field->instruction = NormalizeFieldInstruction(code, instruction);
    field->range.start.paragraph = context.paragraph->index;
    // Taken before the start tag is appended.
    field->range.start.offset = context.paragraph->Length();
    model::TField* made = field.get();
    // context.objects owns the field; openObjects and fieldsToRemove hold plain pointers, which
    // stay good while the owning list grows because the object itself does not move.
    context.objects.push_back(std::move(field));
    context.openObjects.push_back(made);
    if (code == 95)
        context.fieldsToRemove.push_back(made);
    model::AppendParagraphTag(context.paragraph->Stream(), model::TagType::ObjectStart, made->Handle());
    return made;
}

void CloseOpenFields(OpenContext& context) {
    // Last opened closes first, which keeps nesting intact: A opened before B ends as B, then A.
    // All the end tags go into the current paragraph.
    for (auto it = context.openObjects.rbegin(); it != context.openObjects.rend(); ++it)
        model::AppendParagraphTag(context.paragraph->Stream(), model::TagType::ObjectEnd, (*it)->Handle());
    context.openObjects.clear();
    // Paragraphs added to earlier stories move the later ones, so the objects take their
    // positions from their tags now that every paragraph is in place.
    std::unordered_map<std::uint32_t, model::TField*> byHandle;
    // Tags carry only the object's handle, so this map leads from a tag back to its object.
    for (const auto& object : context.objects)
        byHandle.emplace(object->Handle(), object.get());
    for (int p = 0; p < context.document.ParagraphCount() && !byHandle.empty(); ++p) {
        model::ForEachParagraphTag(*context.document.Paragraph(p), [&](int, int chars, int type, std::uint32_t value) {
            if (type != model::TagType::ObjectStart && type != model::TagType::ObjectEnd)
                return true;
            const auto it = byHandle.find(value);
            // Tags with an unknown handle are passed over, and an object without tags keeps the
            // start it was created with.
            if (it != byHandle.end())
                model::MakeDocPosition(p, chars, type == model::TagType::ObjectStart ? it->second->range.start
                                                                                     : it->second->range.end);
            return true;
        });
    }
    // Stable, so objects that start at the same position stay in the order they were created.
    std::stable_sort(context.objects.begin(), context.objects.end(), [](const auto& a, const auto& b) {
        const model::DocPosition& x = a->range.start;
        const model::DocPosition& y = b->range.start;
        return x.paragraph != y.paragraph ? x.paragraph < y.paragraph : x.offset < y.offset;
    });
}

bool IsObjectOpenAtParagraphStart(const model::TField& object, const OpenContext& context) {
    const TMemory& stream = context.paragraph->Stream();
    const std::uint8_t* s = stream.Data();
    const int size = stream.Size();
    // A zero byte begins a tag of kTagSize bytes; the first other byte is text and ends the
    // search. Attribute and object tags are stepped over, while any other tag type ends it too.
    for (int at = 0; at + model::kTagSize <= size && s[at] == 0; at += model::kTagSize) {
        const int type = model::TagTypeAt(s, at);
        if (type == model::TagType::ObjectStart && model::TagValueAt(s, at) == object.Handle())
            return true;
        if (type > model::TagType::LastAttribute && type != model::TagType::ObjectStart &&
            type != model::TagType::ObjectEnd)
            return false;
    }
    return false;
}

std::u16string FormFieldShownText(int fieldCode, const FormFieldState& state) {
    if (fieldCode == kFormCheckBoxField)
        return state.checked ? u"\u2612" : u"\u2610";
    // The choice counts from zero: with two entries, 1 shows the second and 2 shows nothing.
    if (fieldCode == kFormDropDownField && state.chosen >= 0 &&
        static_cast<std::size_t>(state.chosen) < state.entries.size())
        return state.entries[static_cast<std::size_t>(state.chosen)];
    return {};
}

void KeepFormFieldState(model::TField& field, const FormFieldState& state) {
    // Other fields leave before the allocation, so their form member stays as it was.
    if (!IsFormFieldWithState(field.fieldCode))
        return;
    // A check box keeps only whether it is checked, a list only its entries and choice.
    field.form = std::make_unique<model::FormFieldData>();
    if (field.fieldCode == kFormCheckBoxField) {
        field.form->checked = state.checked;
    } else {
        field.form->chosen = state.chosen;
        field.form->entries = state.entries;
    }
}

// One pass that takes backslashes in pairs, so a run is halved, rounding up, rather than reduced
// to one: four become two, three become two. A server path written with doubled backslashes
// therefore keeps the two it starts with.
std::u16string NormalizeLinkPath(std::u16string_view path) {
    std::u16string text(path);
    std::replace(text.begin(), text.end(), u'/', u'\\');
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\')
            ++i;
    }
    return out;
}

// Unlike a field from CreateFieldFromCode, the object is not put on openObjects, so
// CloseOpenFields writes no end tag for it. A caller that wants its range read from tags must
// append both, using its handle.
model::TField* AddReaderObject(std::uint8_t kind, OpenContext& context) {
    auto object = std::make_unique<model::TField>();
    object->kind = kind;
    object->range.start.paragraph = context.paragraph->index;
    object->range.start.offset = context.paragraph->Length();
    model::TField* made = object.get();
    context.objects.push_back(std::move(object));
    return made;
}

}  // namespace files
