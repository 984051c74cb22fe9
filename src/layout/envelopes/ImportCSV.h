// Importing addresses from a CSV file: decoding and splitting the file, the fields chosen and
// their line layout (one digit per chosen field, the line it goes on), composing an address
// from a row, and the dialog that chooses the fields and shows the layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "layout/envelopes/ManageAddrBooks.h"

class TCheckListBox;
class TPaintBox;
class TScrollBar;

namespace layout {

struct CsvTable {
    std::vector<std::u16string> names;              // the first line
    std::vector<std::vector<std::u16string>> rows;  // the following lines
};

// The file's text: UTF-8 when it has the byte-order mark or is valid UTF-8, else text in the
// ANSI code page.
std::u16string DecodeCsvText(std::string_view bytes);
// Splits the text into lines of fields. ",", ";" and the list separator break fields; a field
// that starts with a double quote runs to the closing quote, keeping separators and line
// breaks and losing the quotes ("" inside stands for one quote). Lines without any character
// are dropped. False when fewer than two lines remain or the first has no field break.
bool ParseCsv(std::u16string_view text, char16_t listSeparator, CsvTable& table);

// The chosen fields (indexes into the names) in order, and their lines.
struct CsvChoice {
    std::vector<int> fields;
    std::string layout;  // one digit "0"-"5" per field, never decreasing
    bool operator==(const CsvChoice&) const = default;
};
// One digit per field, each "0"-"5", never decreasing.
bool ValidCsvLayout(const std::string& layout, std::size_t count);
// Field i on line min(5, i / 2).
std::string DefaultCsvLayout(std::size_t count);
// The layout after checking fields: the first on line 0, field i on line min(5, (i + 1) / 2),
// the last one line below the one before it.
std::string CheckedCsvLayout(std::size_t count);
// The fields chosen when the dialog opens: the remembered ones (names one a line) when all
// occur, else the English or the French contact export's fields, else none.
CsvChoice InitialCsvChoice(const std::vector<std::u16string>& names, const std::u16string& rememberedNames,
                           const std::string& rememberedLayout);
// Moves the chosen field to a line, before the place-th field already there; then the lines
// are lowered together until the first field is on line 0.
void MoveCsvField(CsvChoice& choice, std::size_t chosen, int line, int place);
// The address of one row laid out by the choice.
std::u16string ComposeCsvAddress(const CsvChoice& choice, const std::vector<std::u16string>& row);
// The entries of the rows: names from the address's first line, "Address %d" without one.
TEnvAddressList CsvAddresses(const CsvTable& table, const CsvChoice& choice);

inline constexpr char kInvalidCsvFile[] =
    "Quillora cannot import addresses from \"%s\" because it is not a valid CSV file, or it contains no "
    "information to import.";

extern const TClass TImportCSVFormClass;

class TImportCSVForm : public TStdDlgForm {
public:
    explicit TImportCSVForm(TComponent* owner);
    const TClass* ClassType() const override { return &TImportCSVFormClass; }

    void Setup(const CsvTable& table);
    const CsvChoice& Choice() const { return choice_; }
    // Where a field box is painted in the preview (client coordinates), and the line and place
    // a drop at a point goes to.
    RECT FieldBox(std::size_t chosen) const;
    void DropAt(std::size_t chosen, POINT point);

    TCheckListBox* FieldsLst = nullptr;
    TPaintBox* PreviewBox = nullptr;
    TScrollBar* PreviewScrl = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    void FieldsChecked();
    void ShowChoice();
    void PaintPreview();
    int BoxWidth(std::size_t chosen) const;

    CsvTable table_;
    CsvChoice choice_;
    int dragged_ = -1;
    int scroll_ = 0;
};

// The dialog over a file; nothing when the file is refused or the dialog cancelled.
std::optional<TEnvAddressList> ImportAddressesFromCSV(const std::u16string& fileName);

}  // namespace layout
