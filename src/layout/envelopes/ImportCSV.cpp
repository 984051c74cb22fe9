/*
 * Turns the bytes of a CSV contact list into envelope addresses, with a dialog in between where
 * fields are ticked and dragged onto address lines. Bytes are decoded, then parsed into a header
 * and rows; the choice of fields is made from the settings or well-known headers, edited, and
 * applied to each row. A choice is two parallel sequences: column indexes, and a layout string
 * with one digit '0' to '5' per column giving its line. Both must stay equally long and the digits
 * must not decrease, since composing and drawing walk them in step.
 */
#include "layout/envelopes/ImportCSV.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "framework/SysUtils.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/CheckLists.h"
#include "framework/CodePages.h"
#include "framework/Format.h"
#include "framework/controls/Panels.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "platform/SysColors.h"

namespace layout {

namespace {

// Strict check on which DecodeCsvText bases its choice of decoder. Plain ASCII and empty input
// pass; text in a one-byte code page with accented letters usually fails: E9 2C (an accented
// letter and a comma) has a lead byte without its continuation bytes.
bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int more = 0;
        std::uint32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // i + more is the index of the sequence's last byte, so a character cut off at the end of
        // the input fails here before the loop reads past it.
        if (i + static_cast<std::size_t>(more) >= bytes.size())
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        // Rejects values written in more bytes than they need, values above U+10FFFF and surrogate
        // halves. E0 80 80, for instance, has well-formed continuation bytes but gives 0, below
        // the 0x800 a three-byte form must reach.
        if ((more == 2 && value < 0x800) || (more == 3 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// Comma and semicolon both separate fields whatever the locale; the list separator adds a third
// character when it is neither of them. Zero means there is no extra one.
bool IsBreak(char16_t c, char16_t listSeparator) { return c == u',' || c == u';' || (listSeparator && c == listSeparator); }

// The names of the two contact exports whose fields are chosen without a remembered choice.
const char16_t* const kEnglishNames[] = {u"Name", u"Home Street", u"Home City", u"Home Postal Code", u"Home State",
                                         u"Home Country/Region"};
const char16_t* const kFrenchNames[] = {u"Nom", u"Rue (domicile)", u"Ville (domicile)", u"Code postal (domicile)",
                                        u"D\u00E9partement (domicile)", u"Pays/r\u00E9gion (domicile)"};
// The five columns actually used, in address order: the postal code comes before the town here,
// unlike in kFrenchNames. The department must be present for the export to be recognised but is
// not put in the address.
const char16_t* const kFrenchChosen[] = {u"Nom", u"Rue (domicile)", u"Code postal (domicile)", u"Ville (domicile)",
                                         u"Pays/r\u00E9gion (domicile)"};

// Whether a header matches a name: as it stands, or in the form its UTF-8 bytes take when each
// byte is read as one character (a UTF-8 header read in a one-byte code page).
bool SameFieldName(const std::u16string& header, const std::u16string& name) {
    if (header == name)
        return true;
    // An e with acute accent is C3 A9 in UTF-8, which reads as two characters when each byte is
    // taken alone. The plain byte values and the two code pages are tried separately because they
    // can differ for bytes from 80 up.
    const std::string bytes = WideToUtf8(name);
    std::u16string latin;
    for (unsigned char c : bytes)
        latin += static_cast<char16_t>(c);
    return header == latin || header == AnsiToWideCP(bytes, 1252) || header == AnsiToWideCP(bytes, DefaultCodePage);
}

// Index of the first header that matches, or -1; with duplicate headers the later columns are not
// found.
int FindName(const std::vector<std::u16string>& names, const std::u16string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameFieldName(names[i], name))
            return static_cast<int>(i);
    return -1;
}

}  // namespace

// The order matters: a byte order mark settles the encoding and is dropped, then valid UTF-8 is
// taken as such, and the default code page is left for bytes that cannot be UTF-8.
std::u16string DecodeCsvText(std::string_view bytes) {
    if (bytes.substr(0, 3) == kUtf8Bom)
        return Utf8ToWide(bytes.substr(3));
    if (IsValidUtf8(bytes))
        return Utf8ToWide(bytes);
    return AnsiToWideCP(bytes, DefaultCodePage);
}

// Splits the text in one pass, the first non-blank line becoming the names. Needs a separator in
// that line and at least one further line; otherwise returns false and leaves table untouched.
// Rows are not padded, so they may be shorter than the names and readers must check the column
// index.
bool ParseCsv(std::u16string_view text, char16_t listSeparator, CsvTable& table) {
    std::vector<std::vector<std::u16string>> lines;
    std::vector<std::u16string> fields;
    std::u16string field;
    bool lineHasText = false;
    bool firstHasBreak = false;
    // Closes the pending field and line. A line without any character is dropped, which also makes
    // CR LF count as one line end: the LF finds nothing pending. A line of separators alone still
    // counts and gives empty fields.
    auto endLine = [&]() {
        if (lineHasText) {
            fields.push_back(std::move(field));
            if (lines.empty())
                firstHasBreak = fields.size() > 1;
            lines.push_back(std::move(fields));
        }
        fields.clear();
        field.clear();
        lineHasText = false;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        // A quote opens a quoted field only while the field is empty; later it is an ordinary
        // character. Inside, separators and line breaks are text and a doubled quote gives one
        // quote. Without a closing quote the field runs to the end of the input.
        if (c == u'"' && field.empty()) {
            // A quoted field runs to its closing quote; what follows it up to the next break
            // is kept as it stands.
            lineHasText = true;
            ++i;
            while (i < text.size()) {
                if (text[i] == u'"') {
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            endLine();
            ++i;
            continue;
        }
        lineHasText = true;
        if (IsBreak(c, listSeparator)) {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
        ++i;
    }
    // The last line may lack a line break, so it is closed here.
    endLine();
    if (lines.size() < 2 || !firstHasBreak)
        return false;
    table.names = std::move(lines.front());
    table.rows.assign(std::make_move_iterator(lines.begin() + 1), std::make_move_iterator(lines.end()));
    return true;
}

// Guards a layout read from the settings: one digit per field, '0' to '5', never decreasing.
// "01223" passes for five fields; "0213" fails because 1 follows 2.
bool ValidCsvLayout(const std::string& layout, std::size_t count) {
    if (layout.size() != count)
        return false;
    char previous = '0';
    for (char c : layout) {
        if (c < '0' || c > '5' || c < previous)
            return false;
        previous = c;
    }
    return true;
}

std::string DefaultCsvLayout(std::size_t count) {
    std::string layout;
    for (std::size_t i = 0; i < count; ++i)
        layout += static_cast<char>('0' + std::min<std::size_t>(5, i / 2));
    return layout;
}

std::string CheckedCsvLayout(std::size_t count) {
    std::string layout;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 0)
            layout += '0';
        else if (i + 1 == count)
            layout += static_cast<char>(std::min(layout.back() + 1, static_cast<int>('5')));
        else
            layout += static_cast<char>('0' + std::min<std::size_t>(5, (i + 1) / 2));
    }
    return layout;
}

// The remembered choice wins, but only if each remembered name is among the headers exactly; one
// missing name discards it all. Next come the English and French exports, and otherwise the choice
// stays empty. An unusable remembered layout is replaced without losing the remembered fields.
CsvChoice InitialCsvChoice(const std::vector<std::u16string>& names, const std::u16string& rememberedNames,
                           const std::string& rememberedLayout) {
    CsvChoice choice;
    TStringList remembered;
    remembered.SetWideText(rememberedNames);
    if (remembered.Count() > 0) {
        for (int i = 0; i < remembered.Count(); ++i) {
            const auto found = std::find(names.begin(), names.end(), remembered.GetWide(i));
            if (found == names.end()) {
                choice.fields.clear();
                break;
            }
            choice.fields.push_back(static_cast<int>(found - names.begin()));
        }
        if (!choice.fields.empty()) {
            choice.layout = ValidCsvLayout(rememberedLayout, choice.fields.size()) ? rememberedLayout
                                                                                  : DefaultCsvLayout(choice.fields.size());
            return choice;
        }
    }
    // The whole set is checked before any field is added, so the FindName calls below cannot put
    // -1 into the choice.
    auto all = [&](auto& set) {
        return std::all_of(std::begin(set), std::end(set), [&](const char16_t* n) { return FindName(names, n) >= 0; });
    };
    if (all(kEnglishNames)) {
        for (const char16_t* n : kEnglishNames)
            choice.fields.push_back(FindName(names, n));
        choice.layout = "011223";
    } else if (all(kFrenchNames)) {
        for (const char16_t* n : kFrenchChosen)
            choice.fields.push_back(FindName(names, n));
        choice.layout = "01223";
    }
    return choice;
}

void MoveCsvField(CsvChoice& choice, std::size_t chosen, int line, int place) {
    if (chosen >= choice.fields.size())
        return;
    line = std::clamp(line, 0, 5);
    const int field = choice.fields[chosen];
    choice.fields.erase(choice.fields.begin() + static_cast<std::ptrdiff_t>(chosen));
    choice.layout.erase(chosen, 1);
    std::size_t at = 0;
    while (at < choice.layout.size() && choice.layout[at] - '0' < line)
        ++at;
    for (int k = 0; k < place && at < choice.layout.size() && choice.layout[at] - '0' == line; ++k)
        ++at;
    choice.fields.insert(choice.fields.begin() + static_cast<std::ptrdiff_t>(at), field);
    choice.layout.insert(at, 1, static_cast<char>('0' + line));
    const char lowest = choice.layout.front();
    for (char& c : choice.layout)
        c = static_cast<char>(c - (lowest - '0'));
}

// Joins the row's values by line, separated by one blank. With layout "01223", the values Ann,
// nothing, 75001, Paris, nothing give "Ann", a line holding one blank, and "75001 Paris": empty
// lines at the end go, those before text stay. A row without values gives an empty string.
std::u16string ComposeCsvAddress(const CsvChoice& choice, const std::vector<std::u16string>& row) {
    std::vector<std::u16string> lines;
    if (!choice.layout.empty())
        lines.resize(static_cast<std::size_t>(choice.layout.front() - '0'));
    int currentLine = -1;
    for (std::size_t i = 0; i < choice.fields.size() && i < choice.layout.size(); ++i) {
        const int line = choice.layout[i] - '0';
        if (currentLine < 0) {
            lines.emplace_back();
            currentLine = line;
        }
        while (currentLine < line) {
            lines.emplace_back();
            ++currentLine;
        }
        const std::size_t column = static_cast<std::size_t>(choice.fields[i]);
        // A short row simply lacks its last columns; they count as empty.
        const std::u16string value = column < row.size() ? TrimBlanksW(row[column]) : std::u16string();
        if (value.empty())
            continue;
        if (!lines.back().empty())
            lines.back() += u' ';
        lines.back() += value;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::u16string address;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            address += u"\r\n";
        address += lines[i].empty() ? u" " : lines[i];
    }
    return address;
}

// One entry per usable row, in table order; no chosen fields gives an empty list.
TEnvAddressList CsvAddresses(const CsvTable& table, const CsvChoice& choice) {
    TEnvAddressList result;
    if (choice.fields.empty())
        return result;
    auto has = [](const std::vector<std::u16string>& row, int column) {
        return static_cast<std::size_t>(column) < row.size() && !TrimBlanksW(row[static_cast<std::size_t>(column)]).empty();
    };
    auto hasAddressData = [&](const std::vector<std::u16string>& row) {
        for (std::size_t i = 1; i < choice.fields.size(); ++i)
            if (has(row, choice.fields[i]))
                return true;
        return false;
    };
    // With four or more fields chosen, a row filling only the first one is taken as a name without
    // an address, and rows with nothing beyond that field are left out. With three or fewer such
    // rows are kept.
    bool onlyWithAddress = false;
    if (choice.fields.size() > 3)
        for (const auto& row : table.rows)
            if (has(row, choice.fields[0]) && !hasAddressData(row))
                onlyWithAddress = true;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        if (onlyWithAddress && !hasAddressData(row))
            continue;
        TEnvAddress entry;
        entry.address = ComposeCsvAddress(choice, row);
        if (entry.address.find_first_not_of(u" \r\n") == std::u16string::npos)
            continue;  // nothing to address an envelope to
        TStringList lines;
        lines.SetWideText(entry.address);
        // The entry is named after the first non-blank line of its address, taken before the
        // address is cut to its maximum length.
        for (int i = 0; i < lines.Count() && entry.name.empty(); ++i)
            entry.name = TrimBlanksW(lines.GetWide(i));
        if (entry.name.empty())
            entry.name = u"Address " + Utf8ToWide(std::to_string(r + 1));
        entry.name.resize(std::min(entry.name.size(), kMaxAddrNameLength));
        entry.address.resize(std::min(entry.address.size(), kMaxAddressLength));
        result.push_back(std::move(entry));
    }
    return result;
}

// ---- The dialog

const TClass TImportCSVFormClass{"TImportCSVForm", &TStdDlgFormClass, &CreateComponent<TImportCSVForm>, {}, {}, {}};

namespace {

constexpr int kBoxHeight = 20;
constexpr int kLineStep = 26;
constexpr int kBoxGap = 6;
constexpr int kMargin = 6;

}  // namespace

TImportCSVForm::TImportCSVForm(TComponent* owner) : TStdDlgForm(owner) {}

void TImportCSVForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    FieldsLst = FindComponentAs<TCheckListBox>(this, "FieldsLst");
    PreviewBox = FindComponentAs<TPaintBox>(this, "PreviewBox");
    PreviewScrl = FindComponentAs<TScrollBar>(this, "PreviewScrl");
    if (!FieldsLst || !PreviewBox || !PreviewScrl)
        return;
    FieldsLst->OnClickCheck = [this](TObject*) { FieldsChecked(); };
    PreviewBox->OnPaint = [this](TObject*) { PaintPreview(); };
    // FieldBox already subtracts the scroll offset, so mouse positions compare with it directly.
    // The press only notes the field; the move happens on release, and a press outside the boxes
    // leaves -1, which the release ignores.
    PreviewBox->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
        dragged_ = -1;
        for (std::size_t i = 0; i < choice_.fields.size(); ++i) {
            const RECT box = FieldBox(i);
            if (x >= box.left && x < box.right && y >= box.top && y < box.bottom)
                dragged_ = static_cast<int>(i);
        }
    };
    PreviewBox->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
        if (dragged_ >= 0)
            DropAt(static_cast<std::size_t>(dragged_), POINT{x, y});
        dragged_ = -1;
    };
    PreviewScrl->OnChange = [this](TObject*) {
        scroll_ = PreviewScrl->Position();
        PreviewBox->Invalidate();
    };
}

// Keeps its own copy of the table. List items follow column order, so a column index in the choice
// is also the index of the item to tick.
void TImportCSVForm::Setup(const CsvTable& table) {
    table_ = table;
    const EnvelopeOptions& options = GetAddressBookServices().Options();
    choice_ = InitialCsvChoice(table_.names, options.CSVNames, options.CSVTemplate);
    if (!FieldsLst)
        return;
    FieldsLst->Items.BeginUpdate();
    FieldsLst->Items.Clear();
    for (const std::u16string& name : table_.names)
        FieldsLst->Items.AddWide(name);
    FieldsLst->Items.EndUpdate();
    for (int field : choice_.fields)
        FieldsLst->SetChecked(field, 1);
    ShowChoice();
}

// Rebuilds the choice from the ticks alone: fields return to column order with a fresh layout, so
// an arrangement made by dragging is lost when a tick changes.
void TImportCSVForm::FieldsChecked() {
    CsvChoice choice;
    for (int i = 0; i < FieldsLst->Items.Count(); ++i)
        if (FieldsLst->GetChecked(i) == 1)
            choice.fields.push_back(i);
    choice.layout = CheckedCsvLayout(choice.fields.size());
    choice_ = std::move(choice);
    ShowChoice();
}

// An estimate of 7 pixels a character, up to 40 characters, plus both margins; a four-letter name
// gives 40.
int TImportCSVForm::BoxWidth(std::size_t chosen) const {
    const std::u16string& name = table_.names[static_cast<std::size_t>(choice_.fields[chosen])];
    return static_cast<int>(std::min<std::size_t>(name.size(), 40)) * 7 + 2 * kMargin;
}

// Adds up the boxes before it on the same line, going back to the margin at each field of another
// line. This works because fields of one line are adjacent. With layout "011" and a second box 40
// wide, the third starts at 6 + 40 + 6 = 52 before scrolling.
RECT TImportCSVForm::FieldBox(std::size_t chosen) const {
    int x = kMargin;
    for (std::size_t i = 0; i < chosen; ++i)
        x = choice_.layout[i] == choice_.layout[chosen] ? x + BoxWidth(i) + kBoxGap : kMargin;
    const int top = kMargin + (choice_.layout[chosen] - '0') * kLineStep;
    return RECT{x - scroll_, top, x - scroll_ + BoxWidth(chosen), top + kBoxHeight};
}

// The height picks the line: y = 60 gives (60 - 6) / 26 = 2. The place is the number of other
// boxes on that line whose middle lies left of the pointer, which is how MoveCsvField counts once
// the field is taken out.
void TImportCSVForm::DropAt(std::size_t chosen, POINT point) {
    const int line = std::clamp((point.y - kMargin) / kLineStep, 0, 5);
    int place = 0;
    for (std::size_t i = 0; i < choice_.fields.size(); ++i) {
        if (i == chosen || choice_.layout[i] - '0' != line)
            continue;
        const RECT box = FieldBox(i);
        if (point.x > (box.left + box.right) / 2)
            ++place;
    }
    MoveCsvField(choice_, chosen, line, place);
    ShowChoice();
}

void TImportCSVForm::ShowChoice() {
    if (!PreviewBox || !PreviewScrl)
        return;
    int widest = 0;
    // Adding scroll_ back gives the width independent of the current scrolling. The offset is then
    // limited to the new overflow before the scroll bar gets it, as a rearranged choice may be
    // narrower than the last.
    for (std::size_t i = 0; i < choice_.fields.size(); ++i)
        widest = std::max(widest, static_cast<int>(FieldBox(i).right + scroll_));
    const int overflow = std::max(0, widest + kMargin - PreviewBox->Width());
    scroll_ = std::min(scroll_, overflow);
    PreviewScrl->SetParams(scroll_, 0, overflow);
    PreviewScrl->SetEnabled(overflow > 0);
    PreviewBox->Invalidate();
}

void TImportCSVForm::PaintPreview() {
    TCanvas& canvas = PreviewBox->Canvas;
    canvas.Brush()->SetColor(clWindow);
    canvas.FillRect(RECT{0, 0, PreviewBox->Width(), PreviewBox->Height()});
    for (std::size_t i = 0; i < choice_.fields.size(); ++i) {
        const RECT box = FieldBox(i);
        canvas.Brush()->SetColor(clBtnFace);
        canvas.FillRect(box);
        canvas.Brush()->SetColor(clBtnShadow);
        canvas.FrameRect(box);
        // The clear brush keeps the text from painting its own background over the box; solid is
        // set again for the next fill.
        canvas.Brush()->SetStyle(bsClear);
        canvas.TextOutW(box.left + kMargin, box.top + 3, table_.names[static_cast<std::size_t>(choice_.fields[i])]);
        canvas.Brush()->SetStyle(bsSolid);
    }
}

// Stores names rather than column numbers, one per line as InitialCsvChoice reads them, so the
// choice also fits a later file with its columns in another order.
bool TImportCSVForm::OkAccepted() {
    EnvelopeOptions& options = GetAddressBookServices().Options();
    std::u16string names;
    for (std::size_t i = 0; i < choice_.fields.size(); ++i) {
        if (i > 0)
            names += u"\r\n";
        names += table_.names[static_cast<std::size_t>(choice_.fields[i])];
    }
    options.CSVNames = names;
    options.CSVTemplate = choice_.layout;
    GetAddressBookServices().SaveOptions();
    return true;
}

// Nothing is returned both for a file that cannot be read or parsed, after a warning, and when the
// dialog is cancelled. A list returned after OK can still be empty.
std::optional<TEnvAddressList> ImportAddressesFromCSV(const std::u16string& fileName) {
    std::ifstream file(WideToUtf8(fileName), std::ios::binary);
    std::ostringstream bytes;
    if (file)
        bytes << file.rdbuf();
    CsvTable table;
    // Going through unsigned char keeps a separator above 7F from being sign-extended into a
    // different character.
    if (!file || !ParseCsv(DecodeCsvText(bytes.str()), static_cast<char16_t>(static_cast<unsigned char>(ListSeparator)),
                           table)) {
        AddressBookMessage(Utf8ToWide(FormatWideText(kInvalidCsvFile, fileName)), mkWarning, ButtonBit(mbOK));
        return std::nullopt;
    }
    // The classes are registered before the form is created, so that they can be found by name
    // when its controls are read from the resource.
    RegisterStdControls();
    RegisterCheckLists();
    RegisterPanelClasses();
    RegisterClass(TImportCSVFormClass);
    std::unique_ptr<TImportCSVForm> dialog(CreateForm<TImportCSVForm>(nullptr));
    dialog->Setup(table);
    if (dialog->RunModal() != mrOk)
        return std::nullopt;
    return CsvAddresses(table, dialog->Choice());
}

}  // namespace layout
