// The List dialog: one list format edited level by level (kind tabs for simple bulleted, simple
// numbered and outline lists; bullet or number, style, start, text, font, alignment, indents and
// what follows the number) with a live preview, and below it the List Gallery to load presets
// from and to manage. The List command runs it on the selection's list and applies the result
// as one undoable step.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "framework/controls/StdCtrls.h"
#include "model/Lists.h"
#include "panels/ListPreview.h"

class TButton;
class TCheckBox;
class TComboBox;
class TLabel;
class TPaintBox;
class TPanel;
class TRadioButton;
class TTabControl;
class TUpDownEdit;
class THoverPreviewProvider;

namespace model {
class TDoc;
}
namespace editing {
struct StyleListChoice;
}

namespace panels {

class TLevelTextEdit;

namespace ListDialogFlag {
enum : unsigned {
    Gallery = 1,        // the lower half with the List Gallery
    NoListItem = 2,     // the gallery's first item stands for "no list"
    EditFormat = 4,     // only the tab of the list's own kind; OK always enabled
    ApplyTo = 8,        // "Apply changes to:" (ignored without a list)
};
}

// The gallery commands of the lower half.
namespace GalleryCommand {
enum : int {
    Add = 9500, Load = 9501, New = 9502, Edit = 9503, Delete = 9504, MoveLeft = 9505, MoveRight = 9506,
    SetDefault = 9507, Restore = 9508, Associate = 9520, Dissociate = 9521
};
}

// A list box without the scroll bars it does not need (the level list shows its nine rows, the
// galleries scroll one way only).
class TBarsListBox : public TListBox {
public:
    TBarsListBox(TComponent* owner, DWORD removed) : TListBox(owner), removed_(removed) {}
    // The pointer left the list.
    TNotifyEvent OnMouseLeave;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;

private:
    DWORD removed_;
};

extern const TClass TListFormClass;

class TListForm : public TStdDlgForm {
public:
    explicit TListForm(TComponent* owner);
    ~TListForm() override;
    const TClass* ClassType() const override { return &TListFormClass; }

    // The dialog on a list (null none, MixedListValue() mixed) at a level.
    void Start(model::TAutoList* list, int level, model::TDoc& document, unsigned flags,
               const TGenerateListPreviewOptions& options);
    void UpdateControls();
    void ControlChange(TObject* sender);
    void TabChange();
    bool ValidateLevelFields();
    // The text and colour a placeholder of the level-text editor shows.
    std::u16string GetPlaceholderDisplay(int placeholder, COLORREF& colour);

    // The lower half.
    void RefillGallery();
    bool IsGalleryCommandEnabled(int command);
    void UpdateGalleryButtons();
    void ExecuteGalleryCommand(int command);
    void DrawGalleryItem(TCanvas& canvas, int item, TListPreviewMetrics* metrics, const RECT& rect);
    model::TAutoList* GalleryItemList(int item) const;

    // The working list handed to the caller on OK (the dialog no longer owns it).
    std::unique_ptr<model::TAutoList> TakeResult();
    bool ValidList() const { return current_ && current_ != MixedListValue(); }
    model::TAutoList* CurrentList() const { return current_; }
    int CurrentLevel() const { return currentLevel_; }
    // The level shown: the current level of an outline list, else 0.
    int ShownLevel() const;
    int ApplyChoice() const;
    unsigned Flags() const { return flags_; }
    // The style-controlled list the edited style is tied to, or null.
    model::TAutoList* AssociatedList() const { return associated_; }
    // 0 the List Gallery, 1 the style-controlled list formats.
    int LowerTab() const;
    void LowerTabChange();
    const std::vector<model::TAutoList*>& StyleLists() const { return styleLists_; }

    // Components.
    TTabControl* TabCtrl1 = nullptr;
    TTabControl* TabCtrl2 = nullptr;
    TPanel* LvlPanel = nullptr;
    TPanel* LvlTypePanel = nullptr;
    TPanel* BulPanel = nullptr;
    TPanel* NumPanel = nullptr;
    TPanel* NoListPanel = nullptr;
    TListBox* LvlLstBx = nullptr;
    TRadioButton* BulLvlRadBtn = nullptr;
    TRadioButton* NumLvlRadBtn = nullptr;
    TPaintBox* BulPntBx = nullptr;
    TPaintBox* PreviewPntBx = nullptr;
    TButton* SymbolBtn = nullptr;
    TButton* BulFntBtn = nullptr;
    TButton* PictureBtn = nullptr;
    TButton* BulPicSizeBtn = nullptr;
    TButton* NumFntBtn = nullptr;
    TComboBox* FollowBulCmbBx = nullptr;
    TComboBox* FollowNumCmbBx = nullptr;
    TComboBox* NumStyleCmbBx = nullptr;
    TComboBox* PrevLvlNumCmbBx = nullptr;
    TComboBox* NumAlignCmbBx = nullptr;
    TComboBox* ApplyCmbBx = nullptr;
    TUpDownEdit* IndentBulUpDnEdt = nullptr;
    TUpDownEdit* IndentTextUpDnEdt = nullptr;
    TUpDownEdit* StartAtUpDnEdt = nullptr;
    TUpDownEdit* NumAlignUpDnEdt = nullptr;
    TUpDownEdit* IndentParTextUpDnEdt = nullptr;
    TCheckBox* RestartChkBx = nullptr;
    TCheckBox* LegalNumChkBx = nullptr;
    std::array<TLabel*, 4> NoListLbls{};
    TLabel* ApplyLbl = nullptr;
    TLabel* StyleHintLbl = nullptr;
    TLabel* LvlTxtLbl = nullptr;
    TLabel* PrevLvlNumLbl = nullptr;
    TListBox* LstBx = nullptr;
    TButton* AddToGalleryBtn = nullptr;
    std::vector<std::pair<int, TButton*>> GalleryButtons;
    std::vector<std::pair<int, TButton*>> StyleButtons;
    TLevelTextEdit* LevelEdit = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    model::TAutoList* WorkingList(int kind) const { return working_[static_cast<std::size_t>(kind)].get(); }
    void MakeWorkingList(int kind, const model::TAutoList& source, bool copyPictures);
    void FillAlternates(const model::TAutoList& list);
    void PaintPreview();
    void PaintBullet();
    void ChooseFont();
    void ChooseSymbolBullet();
    void ChoosePictureBullet();
    void PictureSize();
    void CloseButtonReadsClose();
    void SetPositionField(TUpDownEdit* edit, std::int32_t twips);

    bool ready_ = false;
    bool keepGalleryList_ = false;
    model::TDoc* target_ = nullptr;
    model::TAutoList* current_ = nullptr;
    std::array<std::unique_ptr<model::TAutoList>, 3> working_;
    int initialLevel_ = 0;
    int currentLevel_ = 0;
    unsigned flags_ = 0;
    TGenerateListPreviewOptions options_;
    std::array<model::TListLevel, model::kListLevelCount> bulletAlternates_{};
    std::array<model::TListLevel, model::kListLevelCount> numberAlternates_{};
    std::vector<TListPreviewMetrics> metrics_;
    bool applyShown_ = false;
    model::TAutoList* associated_ = nullptr;     // a list of the document, not owned
    std::vector<model::TAutoList*> styleLists_;  // the lists other styles of the edited style's list use
    std::function<void()> outerListener_;  // the listener of a dialog this one runs inside
    bool listening_ = false;
    std::unique_ptr<THoverPreviewProvider> previews_;  // the preview box and the gallery items
    friend class ListFormPreviews;
};

// Runs the dialog. On OK: list receives the edited list (owned by the caller from then on) or
// null for "no list", level the current level of an outline list else 0, applyTo the index of
// "Apply changes to:" when it was shown. Cancel writes nothing.
// With an edited style (options.style) the dialog also offers the lists that other styles of
// its style list use; when it ends tied to one of them, associated (when given) receives that
// list with the edited levels copied into it, and list stays null.
bool ShowListDialog(std::unique_ptr<model::TAutoList>& list, model::TAutoList* given, int& level,
                    model::TDoc& document, const std::u16string& caption, int* applyTo,
                    const TGenerateListPreviewOptions& options, unsigned flags,
                    model::TAutoList** associated = nullptr);

// The List command (9315) on the document's selection: no list takes the paragraphs out of
// their lists, "whole list" changes the list's definition, otherwise an identical list of the
// document (or the new one) is applied; each one undoable step. False when cancelled.
bool RunListCommand(model::TDoc& document);
// "Choose bullet symbol" (9530) and "Choose bullet picture" (9531) on a copy of the selection's
// list at its level: with every item of the list selected the list changes in place, otherwise
// the copy joins the document and is applied to the selection; one undoable step. False when
// there is no list or the chooser was cancelled.
bool RunBulletCommand(model::TDoc& document, int command);
// "Bullets" (9320), "Numbering" (9321) and "Outline list" (9322): the default gallery preset of
// the kind goes onto the selection (an identical list of the document reused, else a copy with
// its pictures joins it) unless the selection already has such a list, which is then taken out;
// fromGallery (an item of the toolbar's gallery) always applies. One undoable step; false when
// nothing changed.
bool RunListGalleryCommand(model::TDoc& document, int command, bool fromGallery);
// The toolbar gallery of a kind: the preview of its preset index drawn into the rectangle (an
// outline preset at the caret paragraph's level), false for no such preset; and the preset the
// caret's list equals (-1 the selection is in no list, -2 none equals it).
bool DrawListGalleryPreset(model::TDoc* document, int kind, int index, TCanvas& canvas, const RECT& rect);
int ListGalleryPresetAtCaret(model::TDoc& document, int kind);

// The list format of a style ("\"%s\" Style - List Format"): the List dialog with the gallery on
// the style's list (choice.list, an index into choice.lists, -1 none) and level. On OK the
// edited list replaces the style's list in choice.lists, or joins them as a new one, or the
// choice becomes "no list".
bool ShowStyleListDialog(model::TDoc& document, const std::u16string& title, editing::StyleListChoice& choice);

}  // namespace panels
