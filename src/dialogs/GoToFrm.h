// The "Go To" window: a modeless tool window that moves the caret of the active document to a
// page, section, paragraph, line, bookmark, footnote, endnote or table, by number, by a step
// ("+n", "-n"), to the next or to the previous one. It follows the caret while it is open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "model/DocPosition.h"

class TButton;
class TComboBox;
class TLabel;
class TListBox;
class TRadioButton;
class TUpDownEdit;

namespace model {
class TDoc;
}

namespace dialogs {

namespace GoToKind {
enum : int { Page = 0, Section, Paragraph, Line, Bookmark, Footnote, Endnote, Table, Count };
}

// The caret drawn by the program in a document window that has not got the focus (while the Go
// To window is active); hiding removes only a drawn caret.
void ShowInactiveCaret(model::TDoc& document);
void HideInactiveCaret(model::TDoc& document);

// The items of a kind, in order, as positions their moves go to (pages: the first text line of
// each page; an item without a position is left out only where the count says so).
struct GoToItems {
    std::vector<model::DocPosition> starts;
    int current = -1;  // the caret's item, -1 before the first
    bool complete = true;  // false while the document's pages are still being counted
};
GoToItems CollectGoToItems(model::TDoc& document, int kind);

// The 0-based target of a typed number: empty text the next item; "+n" and "-n" steps clamped
// to the first and last; anything else absolute. False when the number is outside 1..maximum
// (the step's size too).
bool GoToTarget(const std::u16string& text, int current, int maximum, int& target);

extern const TClass TGoToFormClass;

class TGoToForm : public TFormEx {
public:
    explicit TGoToForm(TComponent* owner) : TFormEx(owner) {}
    const TClass* ClassType() const override { return &TGoToFormClass; }

    void UpdateControls();
    void SelectTarget(int kind);
    int SelectedKind() const;
    void GoToBtnClick();
    void PrevBtnClick();
    void CloseClick();
    void FillBookmarks(model::TDoc& document);

    TListBox* GoToLstBx = nullptr;
    TLabel* NumLbl = nullptr;
    TUpDownEdit* NumUpDnEdt = nullptr;
    TComboBox* NameCmbBx = nullptr;
    TLabel* SortByLbl = nullptr;
    TRadioButton* SortByNameRadBtn = nullptr;
    TRadioButton* SortByLocatRadBtn = nullptr;
    TButton* PrevBtn = nullptr;
    TButton* GoToBtn = nullptr;
    TButton* CloseBtn = nullptr;

    int Current = -1;
    int Maximum = 0;

protected:
    void ResourcesRead() override;
    void ControlProc(TMessage& message) override;

private:
    void MoveTo(model::TDoc& document, const model::DocPosition& position);
    // Before a move to a page: counts the pages up to the typed target (and one more) when they
    // are not all counted yet, and takes the page items again.
    void CountPagesFor(model::TDoc& document, const std::u16string& text);
    bool ready_ = false;
    GoToItems items_;
};

// Command 4500: leaves a header or footer being edited, makes the window on first use, shows it
// refreshed and focuses the number field.
void ShowGoToDialog();
// Commands 203600 + kind: the window shown on that target.
void ShowGoToTarget(int kind);
// The main window's interface refresh: an open window recomputes where the caret is.
void UpdateGoToWindow();
// The window, null before the first use; freed at exit.
TGoToForm* GoToWindow();
void FreeGoToWindow();
// The window hidden, as its Close button does, when it is shown (the main window hides it with
// its other tool windows).
void HideGoToWindow();

}  // namespace dialogs
