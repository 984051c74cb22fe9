#include "files/ReaderFields.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "model/Paragraph.h"
#include "model/ParagraphTags.h"

namespace files {

namespace {

struct FieldName {
    int code;
    std::u16string_view name;
};

constexpr FieldName kFieldNames[] = {
    {2, u"BOOKMARK"}, {3, u"REF"}, {4, u"XE"}, {5, u"FTNREF"}, {6, u"SET"}, {7, u"IF"}, {8, u"INDEX"},
    {9, u"TC"}, {10, u"STYLEREF"}, {11, u"RD"}, {12, u"SEQ"}, {13, u"TOC"}, {14, u"INFO"}, {15, u"TITLE"},
    {16, u"SUBJECT"}, {17, u"AUTHOR"}, {18, u"KEYWORDS"}, {19, u"COMMENTS"}, {20, u"LASTSAVEDBY"},
    {21, u"CREATEDATE"}, {22, u"SAVEDATE"}, {23, u"PRINTDATE"}, {24, u"REVNUM"}, {25, u"EDITTIME"},
    {26, u"NUMPAGES"}, {27, u"NUMWORDS"}, {28, u"NUMCHARS"}, {29, u"FILENAME"}, {30, u"TEMPLATE"},
    {31, u"DATE"}, {32, u"TIME"}, {33, u"PAGE"}, {34, u"="}, {35, u"QUOTE"}, {37, u"PAGEREF"}, {38, u"ASK"},
    {39, u"FILLIN"}, {41, u"NEXT"}, {42, u"NEXTIF"}, {43, u"SKIPIF"}, {44, u"MERGEREC"}, {45, u"DDE"},
    {46, u"DDEAUTO"}, {48, u"PRINT"}, {49, u"EQ"}, {51, u"MACROBUTTON"}, {52, u"AUTONUMOUT"},
    {53, u"AUTONUMLGL"}, {54, u"AUTONUM"}, {56, u"LINK"}, {57, u"SYMBOL"}, {58, u"EMBED"},
    {59, u"MERGEFIELD"}, {60, u"USERNAME"}, {61, u"USERINITIALS"}, {62, u"USERADDRESS"}, {63, u"BARCODE"},
    {64, u"DOCVARIABLE"}, {65, u"SECTION"}, {66, u"SECTIONPAGES"}, {67, u"INCLUDEPICTURE"},
    {68, u"INCLUDETEXT"}, {69, u"FILESIZE"}, {70, u"FORMTEXT"}, {71, u"FORMCHECKBOX"}, {72, u"NOTEREF"},
    {73, u"TOA"}, {74, u"TA"}, {75, u"MERGESEQ"}, {77, u"PRIVATE"}, {78, u"DATABASE"}, {79, u"AUTOTEXT"},
    {80, u"COMPARE"}, {81, u"ADDIN"}, {83, u"FORMDROPDOWN"}, {84, u"ADVANCE"}, {85, u"DOCPROPERTY"},
    {88, u"HYPERLINK"}, {89, u"AUTOTEXTLIST"}, {90, u"LISTNUM"}, {95, u"SHAPE"},
    {4, u"EX"}, {4, u"E"},
};

// English spelling first, then French, German and Spanish.
constexpr std::array<std::array<std::u16string_view, 4>, 6> kSwitchWords = {{
    {u"alphabetic", u"alphabetique", u"alphabetisch", u"alfab\u00E9tico"},
    {u"ALPHABETIC", u"ALPHABETIQUE", u"ALPHABETISCH", u"ALFAB\u00C9TICO"},
    {u"Arabic", u"Arabe", u"Arabisch", u"Ar\u00E1bigo"},
    {u"Caps", u"Initialesmaj", u"Initial", u"May\u00FAsculas"},
    {u"FirstCap", u"PremiereMaj", u"SatzanfangGross", u"PrimeraMay\u00FAs"},
    {u"MERGEFORMAT", u"FUSIONFORMAT", u"FORMATVERBINDEN", u"COMFORMATO"},
}};

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// Switch words are cut at letters including the Latin-1 ones, so the Spanish spellings match.
bool IsWordLetter(char16_t c) { return IsAsciiLetter(c) || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7); }

}  // namespace

int FieldCodeOfName(std::u16string_view name) {
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    for (const FieldName& entry : kFieldNames)
        if (entry.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), entry.name.begin(), [&](char16_t a, char16_t b) { return upper(a) == b; }))
            return entry.code;
    return -1;
}

std::u16string_view FieldNameOfCode(int code) {
    for (const FieldName& entry : kFieldNames)
        if (entry.code == code)
            return entry.name;
    return {};
}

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
            const std::u16string_view word(text.data() + start, i - start);
            for (const auto& row : kSwitchWords) {
                if (std::find(row.begin() + 1, row.end(), word) != row.end()) {
                    text.replace(start, i - start, row[0]);
                    break;
                }
            }
        }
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
    const std::size_t first = cleaned.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return nullptr;
    cleaned = cleaned.substr(first, cleaned.find_last_not_of(u' ') - first + 1);
    if (code == kFindFieldCodeByName) {
        code = FieldCodeOfName(std::u16string_view(cleaned).substr(0, cleaned.find(u' ')));
        if (code < 0)
            return nullptr;
    }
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
    field->range.start.offset = context.paragraph->Length();
    model::TField* made = field.get();
    context.objects.push_back(std::move(field));
    context.openObjects.push_back(made);
    if (code == 95)
        context.fieldsToRemove.push_back(made);
    model::AppendParagraphTag(context.paragraph->Stream(), model::TagType::ObjectStart, made->Handle());
    return made;
}

void CloseOpenFields(OpenContext& context) {
    for (auto it = context.openObjects.rbegin(); it != context.openObjects.rend(); ++it)
        model::AppendParagraphTag(context.paragraph->Stream(), model::TagType::ObjectEnd, (*it)->Handle());
    context.openObjects.clear();
    // Paragraphs added to earlier stories move the later ones, so the objects take their
    // positions from their tags now that every paragraph is in place.
    std::unordered_map<std::uint32_t, model::TField*> byHandle;
    for (const auto& object : context.objects)
        byHandle.emplace(object->Handle(), object.get());
    for (int p = 0; p < context.document.ParagraphCount() && !byHandle.empty(); ++p) {
        model::ForEachParagraphTag(*context.document.Paragraph(p), [&](int, int chars, int type, std::uint32_t value) {
            if (type != model::TagType::ObjectStart && type != model::TagType::ObjectEnd)
                return true;
            const auto it = byHandle.find(value);
            if (it != byHandle.end())
                model::MakeDocPosition(p, chars, type == model::TagType::ObjectStart ? it->second->range.start
                                                                                     : it->second->range.end);
            return true;
        });
    }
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
    if (fieldCode == kFormDropDownField && state.chosen >= 0 &&
        static_cast<std::size_t>(state.chosen) < state.entries.size())
        return state.entries[static_cast<std::size_t>(state.chosen)];
    return {};
}

void KeepFormFieldState(model::TField& field, const FormFieldState& state) {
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
