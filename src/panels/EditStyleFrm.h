// The "New Style" / "Edit Style" dialog: one style's name, based-on and next styles, hot key,
// and through further dialogs its font, paragraph, tabs, list, borders and shading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "model/FormatRecords.h"

class TButton;
class TColorCheckBox;
class TColorRadioButton;
class TComboBox;
class TEdit;
class THotKey;
class TLabel;
class TListBox;
class TNonDlgLabel;
class TTreeViewEx;

namespace model {
class TDoc;
class TStyle;
class TStyleList;
}  // namespace model

namespace panels {

struct TFormatStyleListInfo;

namespace EditStyleFlag {
enum : int {
    NewStyle = 1,    // caption "New Style"
    RenameAny = 2,   // the name may change even for a built-in style
};
}

extern const TClass TEditStyleFormClass;

class TEditStyleForm : public TStdDlgForm {
public:
    explicit TEditStyleForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEditStyleFormClass; }

    void Setup(TFormatStyleListInfo& info, model::TStyle& style, std::int32_t index, int flags);
    void UpdateControls();
    void ControlChange(TObject* sender);
    // The checks of OK; false keeps the dialog open.
    bool Accept();

    TEdit* NameEdt = nullptr;
    TComboBox* BasedOnCmbBx = nullptr;
    TComboBox* NextCmbBx = nullptr;
    THotKey* HotKey = nullptr;
    TButton* FntBtn = nullptr;
    TButton* ParBtn = nullptr;
    TButton* TabBtn = nullptr;
    TButton* ListBtn = nullptr;
    TButton* BorderBtn = nullptr;
    TLabel* Desc2Lbl = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override { return Accept(); }

private:
    void FillCombos();
    void SelectByObject(TComboBox* box, std::int32_t value);
    void RefuseHotKey();

    TFormatStyleListInfo* info_ = nullptr;
    model::TStyle* style_ = nullptr;
    std::int32_t index_ = -1;
    std::vector<std::int32_t> derived_;
    std::uint32_t oldHotKey_ = 0;
    bool updating_ = false;
};

// Edits a working copy of the style at the index of the info's working list; true on OK (the
// caller copies it back). Cancel puts the document's lists back as they were.
bool EditStyle(TFormatStyleListInfo& info, model::TStyle& style, std::int32_t index, int flags);

// ---- The Styles page of the side panel

extern const TClass TStylePanelClass;

// The styles of the active document as a tree by based-on style, where a style is re-based by
// dragging it onto another, or as a list previewing each name in its style's own look.
class TStylePanel : public TCustomControl {
public:
    explicit TStylePanel(TComponent* owner);
    ~TStylePanel() override;
    const TClass* ClassType() const override { return &TStylePanelClass; }

    void ArrangeControls();
    void UpdateColors();
    void ViewButtonClick(bool listView);
    void DescriptionsClick();
    void ListClick();
    void TreeSelectionChange();
    void TreeExpandChange();
    void DrawStyleRow(int row, const RECT& rect, UINT state);
    // The text of a preview row: the name, with the hot key's name in brackets when it has one.
    std::u16string PreviewText(std::int32_t style) const;
    // Commands 9600 (new), 9601 (modify) and 9625 (import); true when the document changed.
    bool StyleCommand(int command);
    bool DeleteSelectedStyle();
    // Re-bases style d on style t in one undoable step; false when the drop is refused.
    bool DropStyle(std::int32_t d, std::int32_t t);
    // The selected style of the page's copy, -1 none.
    std::int32_t SelectedStyle() const;
    // Selects the style without remembering it as the document's page choice.
    void SelectStyle(std::int32_t style);
    // Refills the list and the tree from the page's copy.
    void Fill();

    model::TDoc* Document = nullptr;                // not owned
    std::unique_ptr<model::TStyleList> Styles;      // the page's copy of the document's list
    bool Ready = false;
    TNonDlgLabel* Heading = nullptr;
    TColorRadioButton* TreeBtn = nullptr;
    TColorRadioButton* ListBtn = nullptr;
    TListBox* List = nullptr;
    TTreeViewEx* Tree = nullptr;
    TColorCheckBox* Descriptions = nullptr;

protected:
    void ControlProc(TMessage& message) override;

private:
    std::int32_t selected_ = -1;
};

// The character format a preview row draws its style in: the formatting along the based-on
// chain with the size kept within 4 to 14 points.
model::CharFormat StylePreviewCharFormat(const model::TStyle& style);

// The page's builder: refills the page when the active document's styles or the selection to
// show changed.
void BuildStylesPage(TStylePanel& panel, model::TDoc* document);
// The paragraphs of the page's selected style in the story being edited: counted, and unless
// countOnly selected in the document.
int SelectStyleParagraphs(TStylePanel& panel, bool countOnly);
// The page, null before the board first showed it.
TStylePanel* StylePanel();
// The page's commands (9600-9625) on the active document; false for another id.
bool StylePanelCommand(int command);
// The base name of the page's selected style; false when none is selected.
bool StylePanelSelection(std::u16string& name);
// Registers the Styles page with the boards.
void RegisterStylesPage();

}  // namespace panels
