// The Control Board: the side panel of the main window, one board at the left or the right or
// one at each side. A board shows one page at a time; a row of page buttons switches pages and
// a command bar under the page carries the page's own commands. The page controls are
// program-wide single instances made on first use through a registry that each page fills.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "framework/controls/Controls.h"

class TLabel;
class TPanel;
class TPopupMenu;
struct TOptions;

namespace commands {
class TCommandBar;
class PanelsPort;
}  // namespace commands

namespace panels {

inline constexpr int kBoardPageCount = 11;
inline constexpr std::int32_t kPageButtonCommand = 150230;
inline constexpr std::uint32_t kAllBoardPages = (1u << kBoardPageCount) - 1;

enum BoardPage : int {
    kHeadingsPage = 0,
    kBookmarksPage = 1,
    kIndexPage = 2,
    kSectionsPage = 3,
    kStylesPage = 4,
    kListsPage = 5,
    kRevealPage = 6,
    kSelectionPage = 7,
    kFindPage = 8,
    kFormatPalettePage = 9,
    kClipLibraryPage = 10,
};

// The page's name (the hint of its page button).
const char* PageName(int page);
// The page's command bar: up to seven command ids, ending at the first 0.
const std::array<std::int32_t, 7>& PageCommands(int page);
// A stored page id back to the page; an id that matches no page gives page 0.
int PageFromStoredId(int storedId);

// ---- Measures (A the toolbar button's width, B the spacing between buttons)

int ControlBoardMinWidth(int buttonWidth, int spacing);
int GetControlBoardMinWidth();
// The width a board takes: its minimum plus its extra width, never above half the screen.
int ControlBoardWidth(const TOptions& options, int board, int screenWidth, int minWidth);
struct PageButtonGrid {
    int perRow = 0, rows = 0, columns = 0;
};
PageButtonGrid PageButtonLayout(int boardWidth, int count, int buttonWidth, int spacing);
// The pages a board offers (bit n for page n): switched-off pages are on no board; a page of the
// second page set is on the second board while two boards show, else on the first.
std::uint32_t PagesOfBoard(const TOptions& options, int board);
// The background of every other report row.
COLORREF AlternateRowColour(COLORREF panel, bool dark);
COLORREF GetAlternateRowColour();

// ---- The page registry

class TControlBoard;
struct BoardPageKind {
    // Makes the page's control with the board as owner.
    std::function<TWinControl*(TControlBoard& owner)> create;
    // Refills the page from the active document (the page builder).
    std::function<void(TControlBoard& board, TWinControl& page)> build;
    // Re-applies the chrome colours, when the page has colours of its own.
    std::function<void(TWinControl& page)> recolour;
    // Runs when a board brings the page to the front.
    std::function<void()> shown;
};
void RegisterBoardPage(int page, BoardPageKind kind);
bool IsBoardPageRegistered(int page);
// The page's control when it was made, else null.
TWinControl* BoardPageControl(int page);
// Lets the keys that a page control and its windowed children do not handle reach the hot-key
// manager, so shortcuts work from a page; a combo box keeps its typing and editing keys.
void SetPassKeysToHotKeys(TWinControl& control);

// ---- The board

extern const TClass TControlBoardClass;

class TControlBoard : public TCustomControl {
public:
    TControlBoard(TComponent* owner, int boardIndex);
    ~TControlBoard() override;
    const TClass* ClassType() const override { return &TControlBoardClass; }

    int BoardIndex() const { return boardIndex_; }
    bool LayoutEnabled = true;

    void Relayout();
    void BuildPageButtons();
    void BuildPageCommandBar();
    // Makes the page the shown page; nothing for a switched-off page or the page already shown.
    void ShowPage(int page);
    // The page this board shows now (-1 before the first layout).
    int ShownPage() const { return shownPage_; }
    void EnsurePage();
    // Runs the shown page's builder from the active document.
    void RefreshPage();
    // How many times the shown page's builder ran.
    int RefreshCount() const { return refreshCount_; }
    TPopupMenu* Popup() const { return popup_; }
    commands::TCommandBar* PageButtons() const { return pageButtons_; }
    commands::TCommandBar* PageCommandBar() const { return pageBar_; }
    TPanel* HostPanel(int page) const { return hosts_[static_cast<std::size_t>(page)]; }
    void ButtonClick(TObject* sender);

protected:
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;

private:
    int boardIndex_;
    int shownPage_ = -1;
    int refreshCount_ = 0;
    TLabel* title_ = nullptr;
    TControl* settings_ = nullptr;
    TControl* help_ = nullptr;
    TControl* close_ = nullptr;
    commands::TCommandBar* pageButtons_ = nullptr;
    commands::TCommandBar* pageBar_ = nullptr;
    std::array<TPanel*, kBoardPageCount> hosts_{};
    TPopupMenu* popup_ = nullptr;
};

// ---- Program-wide

TControlBoard* GetControlBoard();
TControlBoard* GetSecondControlBoard();
// Creates, places, shows, refreshes or hides the boards on the main window from the options.
void UpdateControlBoards(TWinControl& mainWindow);
// The width the boards will take beside the document area once a document shows and they dock,
// beyond what the boards docked now take: the width of each board to be shown that is not
// docked yet. 0 while the options keep the boards hidden.
int UndockedBoardsWidth();
void ShowControlBoardPage(int page);
// Whether a visible board shows the page.
bool BoardShowsPage(int page);
void RepaintBoardLists();
// The document window's colour scheme changed: the clip previews drawn in the former colours
// are dropped and the board lists repaint.
void SchemeColorsChanged();
// The boards and the page controls go with the main window.
void FreeControlBoards();
// The quick-personalisation wizard's mark that makes the boards blink in a red frame.
void SetBoardAttention(bool on);
bool BoardAttention();

// What the commands ask of the side panel.
commands::PanelsPort& PanelsPortOfProgram();

}  // namespace panels
