// The floating Find/Replace window: the Find and Replace pages, the More/Less switch with the
// options and the format buttons, the special-symbol menus, the search histories and the scope
// line. One window serves the program; it answers the find operations' questions (TFindUi) and
// keeps the program-wide find state (the option byte, the More state, the histories) in the
// options record, which the settings read and write as "FindReplace".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "proofing/find/FindOperations.h"

class TButton;
class TCanvas;
class TCheckBox;
class TComboBox;
class TLabel;
class TMenuItem;
class TPageControl;
class TPanel;
class TPopupMenu;
class TRadioButton;
class TSpeedButton;

namespace model {
class TDoc;
}

namespace proofing {

extern const TClass TFindReplaceFormClass;

// The commands of the format buttons (font, paragraph, style, language) of the find format (0)
// and the replace format (1), and the buttons' captions; the side panel's page has them too.
inline constexpr int kFindFormatCommands[2][4] = {{12001, 9001, 9301, 12441}, {12002, 9002, 9302, 12442}};
inline constexpr const char* kFindFormatCaptions[4] = {"Font", "Paragraph", "Style", "Language"};

class TFindReplaceForm : public TFloatingNonModalForm, public TFindUi {
public:
    explicit TFindReplaceForm(TComponent* owner);
    ~TFindReplaceForm() override;
    const TClass* ClassType() const override { return &TFindReplaceFormClass; }

    // 0 the Find page, 1 the Replace page.
    std::uint8_t ActivePage = 0;
    bool More = false;
    // Counts the saved searches applied, so that the side panel's boxes take their texts too.
    int SavedSearchesApplied = 0;
    bool LayoutReady = false;

    // Shows the window on a page (−1: the page shown last), with the word at the cursor as the
    // find text when the option asks for it.
    void ShowFindReplace(int page);
    // Shows the side panel's find page instead of the window when the option asks for it and
    // the side panel can show; true when it did.
    bool ShowFindOnSidePanel();
    void UpdateLayout(bool resize);
    // The text of a format button's hint: bar 0 the find format, 1 the replace format; button
    // 0 font, 1 paragraph, 2 style, 3 language.
    std::string FormatHint(int bar, int button) const;
    // Puts a text at the top of a history (0 find, 1 replace), once, cut to the "Histories"
    // setting except while the program starts.
    void AddToHistory(int box, const std::u16string& text);
    // Cuts both histories to the "Histories" setting (after the settings changed).
    void TrimHistories();
    // The entries of the special-symbol menu of a box (0 find, 1 replace): "^" + letter and the
    // caption.
    static std::vector<std::pair<std::u16string, std::string>> SymbolEntries(int box);
    // Inserts a caret code into the box at its selection.
    void InsertSymbol(int box, const std::u16string& code);
    // The More/Less switch: More shows the replace line's options and the format conditions;
    // Less hides them and drops the conditions. The settings keep the state.
    void SetMore(bool more);

    // The window's side of the find operations.
    void ShowAndFocus(int page) override;
    bool MoreShown() override { return More; }
    bool FindPageSearch(std::u16string& find, std::u16string& replace) override;
    bool FormatBoxChecked() override;
    int ScopeChoice() override;
    void UpdateScopeLabel() override;
    void AddToFindHistory(const std::u16string& text) override { AddToHistory(0, text); }
    void AddToReplaceHistory(const std::u16string& text) override { AddToHistory(1, text); }
    void Information(const std::string& text) override;
    bool Question(const std::string& text, int optionalMessage) override;
    // The progress of long Replace All passes in the main window's status bar.
    void BeginProgress(const std::string& text, int maximum) override;
    void EndProgress() override;
    void PlayFoundSound() override;
    bool HideForOperation() override;
    void ShowAfterOperation() override;

    // Saves the current search under a name the user gives (nothing when an equal one exists,
    // which is named); true when one was added.
    bool SaveCurrentSearch();
    // Takes the options, texts and formats of a saved search (the direction stays).
    void ApplySavedSearch(int index);

    // The four action buttons: 0 Find Next, 1 Find & Select All, 2 Replace, 3 Replace All.
    void RunAction(int action);

    TPageControl* PageControl = nullptr;
    TPanel* Panel = nullptr;
    TLabel* SearchScopeLbl = nullptr;
    TLabel* SearchScopeLbl2 = nullptr;
    TRadioButton* SelRadBtn = nullptr;
    TRadioButton* WholeDocRadBtn = nullptr;
    TComboBox* FindCmbBx = nullptr;
    TCheckBox* FindFmtChkBx = nullptr;
    TLabel* ReplaceLbl = nullptr;
    TComboBox* ReplaceCmbBx = nullptr;
    TCheckBox* RplcFmtChkBx = nullptr;
    TPanel* OptPanel = nullptr;
    TCheckBox* WholeWordsChkBx = nullptr;
    TCheckBox* MatchChkBx = nullptr;
    TCheckBox* WildcardChkBx = nullptr;
    TComboBox* DirectionCmbBx = nullptr;
    TButton* FindNextBtn = nullptr;
    TButton* FindAllBtn = nullptr;
    TButton* RplcBtn = nullptr;
    TButton* RplcAllBtn = nullptr;
    TButton* CloseBtn = nullptr;
    TSpeedButton* MoreLessBtn = nullptr;
    // Created on the first layout: the "Add special symbol" buttons and the format bars' buttons.
    TSpeedButton* SymbolButtons[2] = {nullptr, nullptr};
    TButton* FormatButtons[2][4] = {{nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};

protected:
    void ResourcesRead() override;
    // Showing or hiding the window refreshes the interface (the side panel's page steps aside).
    void ControlProc(TMessage& message) override;

private:
    void ControlChange(TObject* sender);
    void BoxChanged(TComboBox* box);
    void SearchChanged();
    void ShowSymbolMenu(int box);
    void CreateBoxButtons();
    void PlaceBoxButtons(int box, bool shown, bool barShown);
    void StoreOptions();
    void StoreHistories();
    void LoadHistories();
    void PaintMoreLessGlyph(TSpeedButton* button);
    TComboBox* Box(int box) const { return box == 0 ? FindCmbBx : ReplaceCmbBx; }

    std::unique_ptr<TPopupMenu> symbolMenu_;
    bool changingText_ = false;
};

// The special-symbol menu of a box (0 find, 1 replace) filled into an empty menu and opened
// under its button; a choice goes to insert.
void PopupSymbolMenu(TPopupMenu& menu, int box, TSpeedButton& button,
                     const std::function<void(const std::u16string&)>& insert);

// The More/Less switch's picture: two chevrons at the right of the button's rectangle, pointing
// down (More) or up (Less); the width it takes.
int DrawMoreLessArrows(TCanvas& canvas, const RECT& rect, POINT offsets, bool down);

// The program's window, created on first use (after the main window) and freed at shut-down.
TFindReplaceForm& FindReplaceForm();
bool FindReplaceFormExists();
void FreeFindReplaceForm();
// The window hidden when it is shown (one of the main window's tool windows).
void HideFindReplaceWindow();

// The document the find commands work on: the active document window's.
model::TDoc* FindTargetDocument();

// The style chooser of the format conditions: name in and out (empty: no style), true on OK.
// The dialogs install theirs at start-up; without one the conditions keep their style.
using FindStyleChooser = bool (*)(std::u16string& name);
void SetFindStyleChooser(FindStyleChooser chooser);
// The "Style" button of the find (box 0) or replace (1) conditions: the chooser on the
// condition's style name; OK stores it and, for the find condition, clears the find-result marks
// of every document; an open window then lays its conditions out again. True on OK.
bool ChooseConditionStyle(int box);

// The dialogs the font, paragraph and language conditions are edited in, in their modes for
// conditions (values left mixed stay unasked). Each works on the record in place and is true
// on OK; the dialogs install theirs at start-up.
struct FindConditionDialogs {
    // Flags: 1 mixed values allowed, 8 "(Any)" highlight.
    bool (*font)(model::CharFormat& format, int flags) = nullptr;
    bool (*paragraph)(model::ParFormat& format) = nullptr;
    bool (*language)(std::uint32_t& language, const std::u16string& caption) = nullptr;
};
void SetFindConditionDialogs(const FindConditionDialogs& dialogs);
// The "Font" (condition 0), "Paragraph" (1) and "Language" (3) buttons of the find (box 0) or
// replace (1) conditions: the dialog on the condition, stored as the Style button does. The
// font dialog leaves the language condition as it was. True on OK.
bool ChooseCondition(int box, int condition);

// Tabs typed or pasted into a find or replace box become "^t", the caret at the end; true when
// the box changed.
bool ReplaceTypedTabs(TComboBox& box);

// The saved searches in a menu: in the submenu that holds the separator of command 3677, the
// items before that separator become one item per saved search (in list order, captioned with
// its name) that applies it.
void FillSavedSearchMenu(TMenuItem* root);

// Takes up the find options the settings hold when a command changed them there (the window's
// boxes follow); true when they changed.
bool AdoptStoredFindOptions();
// After the settings changed: the stored find options taken up, the histories cut to the
// "Histories" setting.
void FindSettingsChanged();

}  // namespace proofing
