// The "Field" dialog: a catalogue of 25 field choices with the formatting that fits each (text
// case, number format, date or time picture, style, bookmark, note), building the instruction
// of every field it inserts or changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "framework/controls/StdCtrls.h"

class TListBox;
class TPanel;
class TRadioButton;

namespace model {
class TDoc;
class TField;
}  // namespace model

namespace dialogs {

// Flag bits of a catalogue row.
namespace FieldRowFlag {
enum : std::uint8_t {
    NoCase = 1,
    Number = 2,
    Date = 4,
    Time = 8,
    Style = 0x10,
    SearchPage = 0x20,
    Bookmark = 0x40,
};
}

struct FieldCatalogueRow {
    std::uint8_t kind;         // Word field code
    const char16_t* keyword;
    std::uint8_t flags;
    const char16_t* fixedSwitch;  // null for none
    const char16_t* listText;
    const char16_t* description;
};
inline constexpr int kFieldCatalogueRows = 25;
const FieldCatalogueRow& FieldCatalogue(int row);

extern const TClass TFieldFormClass;

class TFieldForm : public TStdDlgForm {
public:
    explicit TFieldForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TFieldFormClass; }

    void Start(model::TDoc& document, int codeCount);
    // Selects the catalogue row that fits the given kind and instructions (what follows the
    // keyword) and sets the formatting controls from the first one.
    void LoadFieldCodes(int kind, const std::vector<std::u16string>& instructions);
    // The row handler: the controls the selected row shows and whether OK is open.
    void RowChanged();
    int Row() const;
    // The instruction for one field, given its old instruction.
    std::u16string BuildInstruction(const std::u16string& old);

    model::TDoc* Document = nullptr;
    int CodeCount = 1;
    std::uint16_t Language = 0;
    bool NumberFormatChosen = false;
    std::vector<model::TField*> Footnotes, Endnotes;  // reference marks, by list row
    std::vector<int> DateSlots, TimeSlots;

    TListBox *FieldLstBx = nullptr, *CaseLstBx = nullptr, *NumFmtLstBx = nullptr, *DateFmtLstBx = nullptr,
             *TimeFmtLstBx = nullptr, *StyleLstBx = nullptr, *BookmarkLstBx = nullptr, *FootnoteLstBx = nullptr,
             *EndnoteLstBx = nullptr;
    TLabel *Desc2Lbl = nullptr, *FmtLbl = nullptr, *NumFmtLbl = nullptr, *DateFmtLbl = nullptr, *TimeFmtLbl = nullptr,
           *StyleLbl = nullptr, *BookmarkLbl = nullptr, *WhichNoteLbl = nullptr;
    TPanel *SearchPagePanel = nullptr, *NoteRefPanel = nullptr;
    TRadioButton* SearchFromBottomRadBtn = nullptr;
    TCheckBox *HyperlinkChkBx = nullptr, *RelPosChkBx = nullptr, *NoteRefInsFormattedChkBx = nullptr,
              *NoteRefInsHLinkChkBx = nullptr;
    TComboBox* NoteRefCmbBx = nullptr;

protected:
    void ResourcesRead() override;

private:
    void FillDateLists();
    void RefreshDateSamples();
    void FillNoteLists();
    std::u16string OldArgument(const std::u16string& old, bool style) const;
};

// The row selected when the dialog last closed with OK, for the program run.
extern int LastFieldRow;

// The note's text as the note lists show it: the first paragraph, its number in brackets (a
// symbol mark dropped instead), cut to 24 characters and "...", with " (page %d)" in the print
// layout view.
std::u16string NoteListText(model::TDoc& document, model::TField& mark);

// The name of a bookmark at the note reference mark; without one, a new "_Ref%d" bookmark is
// put around the mark as an undo step of its own.
std::u16string GetNoteReferenceBookmark(model::TDoc& document, model::TField& mark);

// kind in: the kind of the fields changed, 255 for a new field; instructions: what follows the
// keyword of each field (one empty text for a new field). True on OK with the kind of the
// chosen row and each instruction rebuilt.
bool ShowFieldDialog(model::TDoc& document, int& kind, std::vector<std::u16string>& instructions);

}  // namespace dialogs
