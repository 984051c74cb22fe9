/*
 * Runs one or two side boards with eleven pages and answers what commands ask about them. The
 * options decide which board shows which page; UpdateControlBoards follows them by creating,
 * placing or hiding the boards. A page must be registered with a create function before it can
 * appear, and its single control is made at the first show and moves between the boards. ShowPage
 * stores the page in the options, swaps the hosts and refreshes the content. A size change runs
 * Relayout, which stores the width and then rebuilds from it.
 */
#include "panels/ControlBrd.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "commands/MenuResources.h"
#include "commands/Toolbars.h"
#include "docwindow/ActiveDocument.h"
#include "model/CompoundFragment.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "editing/fields/FieldIndex.h"
#include "editing/lists/ListFormatting.h"
#include "docwindow/DocForm.h"
#include "framework/App.h"
#include "framework/forms/AttentionFrame.h"
#include "framework/graphics/Bitmaps.h"
#include "platform/Keyboard.h"
#include "framework/Menus.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/StdCtrls.h"
#include "model/Document.h"
#include "panels/ClipLibPage.h"
#include "panels/ClipLibrary.h"
#include "panels/ClipPreviews.h"
#include "panels/FormatPalPage.h"
#include "panels/FormatPalette.h"
#include "panels/ListForm.h"
#include "panels/ListGallery.h"
#include "panels/ListManager.h"
#include "panels/BookmarkFrm.h"
#include "panels/DocMapEditing.h"
#include "panels/EditStyleFrm.h"
#include "panels/EditStyleListFrm.h"
#include "panels/Headings.h"
#include "panels/IndexPanel.h"
#include "panels/PanelPages.h"
#include "panels/RevealPanel.h"
#include "panels/Sections.h"
#include "panels/SelPanel.h"
#include "shell/documents/DocDisp.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "framework/base/Utils.h"

const TClass panels::TControlBoardClass{"TControlBoard", &TCustomControlClass, nullptr};

namespace panels {

namespace {

// The position is the page number, which also picks the row of kPageCommands, the slot in Pages(),
// the host panel in hosts_ and the bit in the page masks; a new order has to change all of them
// together.
constexpr const char* kPageNames[kBoardPageCount] = {
    "Headings", "Bookmarks", "Index", "Sections", "Styles", "Lists",
    "Reveal formatting", "Selection", "Find/Replace", "Format Palette", "Clip Library",
};

// One row per page, read up to its first 0. A row starting with 0 gives the page no command bar,
// and its host then reaches down to the board's bottom edge.
const std::array<std::array<std::int32_t, 7>, kBoardPageCount> kPageCommands = {{
    {6582, 6583, 6570, 6571, 6575, 6580, 6581},
    {4537, 4532, 4533, 4536, 4534, 4535, 4530},
    {5301, 5305, 5310, 5303, 5315, 5316, 5320},
    {15670, 15664, 15662, 15663, 15661, 0, 0},
    {9600, 9601, 9610, 9609, 9625, 9615, 9620},
    {9332, 9333, 9334, 9335, 9331, 9330, 0},
    {17000, 17001, 17002, 17005, 0, 0, 0},
    {5350, 5351, 5352, 5353, 5354, 5355, 0},
    {0, 0, 0, 0, 0, 0, 0},
    {15800, 706, 15810, 15820, 15835, 15830, 15825},
    {5200, 5210, 5212, 5205, 5213, 5250, 5215},
}};

constexpr std::int32_t kSettingsImage = 1000000025;
constexpr std::int32_t kHelpImage = 1000000034;
constexpr std::int32_t kCloseImage = 1000000027;
constexpr int kHelpTopic = 222100;

// The control is shared by both boards and stays null until EnsurePage makes it; it belongs to its
// owner component, not to the slot.
struct PageSlot {
    BoardPageKind kind;
    bool registered = false;
    TWinControl* control = nullptr;
};

std::array<PageSlot, kBoardPageCount>& Pages() {
    static std::array<PageSlot, kBoardPageCount> pages;
    return pages;
}

TControlBoard* boards[2] = {nullptr, nullptr};
bool attention = false;

bool ValidPage(int page) { return page >= 0 && page < kBoardPageCount; }

// The pages a board can show now: offered by the options and with a page control to show.
std::uint32_t ShowablePages(const TOptions& options, int board) {
    // Being registered is enough here: the control itself may not exist yet, as it is made when
    // the page is first shown.
    std::uint32_t pages = PagesOfBoard(options, board);
    for (int page = 0; page < kBoardPageCount; ++page)
        if (!Pages()[static_cast<std::size_t>(page)].registered)
            pages &= ~(1u << page);
    return pages;
}

// A small glyph button of the board's title row.
class TBoardButton : public TGraphicControl {
public:
    TBoardButton(TComponent* owner, std::int32_t image) : TGraphicControl(owner), image_(image) {}
    std::int32_t Tag = 0;

protected:
    void Paint(HDC dc) override {
        RECT r{0, 0, Width(), Height()};
        HBRUSH background = CreateSolidBrush(commands::BarBackground);
        FillRect(dc, &r, background);
        DeleteObject(background);
        if (!glyph_) {
            glyph_ = std::make_unique<TBitmap>();
            commands::GetCommandGlyph(image_, glyph_.get());
        }
        if (glyph_->GetWidth() > 0)
            StretchBlt(dc, 0, 0, Width(), Height(), glyph_->GetCanvas()->GetHandle(), 0, 0, glyph_->GetWidth(),
                       glyph_->GetHeight(), SRCCOPY);
    }

private:
    std::int32_t image_;
    std::unique_ptr<TBitmap> glyph_;
};

// Moves the ids 6420 to 6449 up by 30, submenus included, so that the second board's menu sends
// its own commands: 6425 becomes 6455. Shifted ids lie outside the tested range, so a second pass
// changes nothing.
void ShiftSecondBoardMenuIds(TMenuItem* item) {
    if (!item)
        return;
    if (item->Tag >= 6420 && item->Tag <= 6449)
        item->Tag += 30;
    for (int i = 0; i < item->GetCount(); ++i)
        ShiftSecondBoardMenuIds(item->GetItem(i));
}

int CommandBarHeight() { return commands::ButtonExtent + 2 * commands::ButtonGap + 2; }

}  // namespace

const char* PageName(int page) { return ValidPage(page) ? kPageNames[page] : ""; }

// Page 8 has an empty row, so an invalid page number reads as a page without commands and the
// caller needs no check of its own.
const std::array<std::int32_t, 7>& PageCommands(int page) {
    return kPageCommands[static_cast<std::size_t>(ValidPage(page) ? page : 8)];
}

int PageFromStoredId(int storedId) { return ControlBoardPagePosition(storedId); }

// Room for seven buttons, the length of a kPageCommands row, with a gap before each and one after
// the last, plus 2: buttons of 24 with gaps of 2 need 7 * 26 + 2 + 2 = 186.
int ControlBoardMinWidth(int buttonWidth, int spacing) { return 7 * (buttonWidth + spacing) + spacing + 2; }

int GetControlBoardMinWidth() { return ControlBoardMinWidth(commands::ButtonExtent, commands::ButtonGap); }

// The options hold just the part above the minimum, and negative values count as 0. With a minimum
// of 186 and a stored 100 the board is 286 wide. Half the screen is the stronger limit: on a
// screen 1000 wide a stored 600 gives 500, not 786.
int ControlBoardWidth(const TOptions& options, int board, int screenWidth, int minWidth) {
    const int extra = std::max(0, options.CBWidth[board == 1 ? 1 : 0]);
    return std::min(screenWidth / 2, minWidth + extra);
}

// Spreads the buttons evenly instead of filling the first row. Take eleven buttons of 24 with gaps
// of 2 in a board 186 wide: 182 / 26 gives 7 per row, so 2 rows are needed, and 11 buttons over 2
// rows make 6 columns, that is rows of 6 and 5 rather than 7 and 4.
PageButtonGrid PageButtonLayout(int boardWidth, int count, int buttonWidth, int spacing) {
    PageButtonGrid grid;
    if (count <= 0)
        return grid;
    grid.perRow = std::max(1, (boardWidth - 2 - spacing) / std::max(1, buttonWidth + spacing));
    grid.rows = (count + grid.perRow - 1) / grid.perRow;
    grid.columns = (count + grid.rows - 1) / grid.rows;
    return grid;
}

// An enabled page lands on exactly one board. Without a second board its mask is 0 and the first
// takes them all; with one, its pages are taken away from the first. A disabled page is on
// neither, even if SecondBoardPages still names it.
std::uint32_t PagesOfBoard(const TOptions& options, int board) {
    const std::uint32_t on = kAllBoardPages & ~options.DisabledCBPages;
    const std::uint32_t second = options.ControlBoard[1] == 2 ? options.SecondBoardPages & on : 0;
    return board == 1 ? second : on & ~second;
}

COLORREF AlternateRowColour(COLORREF panel, bool dark) {
    if (dark)
        return 0x606060;
    // Each channel is reduced to 97 percent on its own, rounded down, and put back in its place:
    // 240 becomes 232.
    auto part = [&](int shift) { return static_cast<COLORREF>(((panel >> shift) & 0xFF) * 97 / 100) << shift; };
    return part(0) | part(8) | part(16);
}

COLORREF GetAlternateRowColour() { return AlternateRowColour(commands::BarBackground, commands::DarkChrome); }

void RegisterBoardPage(int page, BoardPageKind kind) {
    if (!ValidPage(page))
        return;
    PageSlot& slot = Pages()[static_cast<std::size_t>(page)];
    slot.kind = std::move(kind);
    // Tested on the slot, as the parameter has been moved from by now. A kind without a create
    // function leaves the page unregistered, which keeps it off the boards.
    slot.registered = static_cast<bool>(slot.kind.create);
}

bool IsBoardPageRegistered(int page) { return ValidPage(page) && Pages()[static_cast<std::size_t>(page)].registered; }

TWinControl* BoardPageControl(int page) {
    return ValidPage(page) ? Pages()[static_cast<std::size_t>(page)].control : nullptr;
}

// Reaches the children that exist now; a window added later is not marked. EnsurePage therefore
// calls it once create has returned the page control.
void SetPassKeysToHotKeys(TWinControl& control) {
    control.RouteKeysToHotKeys = true;
    for (TWinControl* child : control.WindowedChildren())
        if (child)
            SetPassKeysToHotKeys(*child);
}

// ---- TControlBoard

TControlBoard::TControlBoard(TComponent* owner, int boardIndex) : TCustomControl(owner), boardIndex_(boardIndex) {
    if (!boards[boardIndex_ == 1 ? 1 : 0])
        boards[boardIndex_ == 1 ? 1 : 0] = this;
    // The board's background never covers the bars and pages it holds: a bar that painted
    // itself first (as its state update does) would otherwise stay covered until hovered.
    ControlTraits |= ctContainer;
    Color = commands::BarBackground;
    InheritColor = false;
    popup_ = new TPopupMenu(this);
    commands::LoadMenuFromResource(popup_, "CBOARD");
    if (boardIndex_ == 1)
        ShiftSecondBoardMenuIds(popup_->Items());
    {
        commands::CommandManager().PrepareMenu(popup_);
        TPopupMenu* menu = popup_;
        popup_->OnPopup = [menu](TObject*) { commands::CommandManager().UpdateMenu(menu); };
    }
    SetContextMenu(popup_);

    title_ = new TLabel(this);
    title_->SetParent(this);
    title_->SetBounds(ScaleForUi(5), ScaleForUi(4), ScaleForUi(110), ScaleForUi(17));
    title_->Font.SetSize(10);
    title_->Font.SetStyle(fsBold);
    title_->SetText("Control Board");
    title_->SetContextMenu(popup_);

    const int side = ScaleToScreenDpi(12);
    auto button = [&](std::int32_t image, const std::string& hint) {
        auto* b = new TBoardButton(this, image);
        b->SetParent(this);
        b->SetBounds(0, 0, side, side);
        b->Hint = hint;
        b->SetContextMenu(popup_);
        b->OnClick = [this](TObject* sender) { ButtonClick(sender); };
        return b;
    };
    settings_ = button(kSettingsImage, "Control Board settings");
    help_ = button(kHelpImage, "Help");
    auto* close = button(kCloseImage, "Close");
    close->Tag = 6501 + boardIndex_;
    close_ = close;

    pageButtons_ = new commands::TCommandBar(this);
    pageButtons_->SetParent(this);
    pageButtons_->SetContextMenu(popup_);
    pageButtons_->OnButtonClick = [this](TObject* sender) { ButtonClick(sender); };
    pageBar_ = new commands::TCommandBar(this);
    pageBar_->SetParent(this);

    // Each board has a hidden host for every page, even for those it does not offer, so a page
    // moved by the options finds its place without the board being made anew.
    for (int page = 0; page < kBoardPageCount; ++page) {
        auto* host = new TPanel(this);
        host->SetBevelOuter(bvNone);
        host->SetVisible(false);
        host->InheritColor = false;
        host->Color = commands::BarBackground;
        host->SetParent(this);
        hosts_[static_cast<std::size_t>(page)] = host;
    }
    BuildPageButtons();
}

TControlBoard::~TControlBoard() {
    // Ownership counts here, not the place: a control owned by this board may by now sit in the
    // other one, yet it goes with its owner, so its slot must be emptied for EnsurePage to make a
    // new one.
    for (PageSlot& slot : Pages())
        if (slot.control && slot.control->Owner() == this)
            slot.control = nullptr;
    for (TControlBoard*& board : boards)
        if (board == this)
            board = nullptr;
}

// The title row's buttons are told apart by their address. A page button carries
// kPageButtonCommand plus the page number in its tag, and the subtraction gives the page back.
void TControlBoard::ButtonClick(TObject* sender) {
    if (sender == settings_) {
        TControl* control = settings_;
        const POINT at = control->ClientToScreenPoint({0, control->Height()});
        popup_->Popup(at.x, at.y);
        return;
    }
    if (sender == help_) {
        commands::Shell().ShowHelpTopic(kHelpTopic);
        return;
    }
    if (sender == close_) {
        commands::CommandManager().ExecuteCommand(6501 + boardIndex_);
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
        return;
    }
    if (const auto* button = dynamic_cast<commands::TCommandBarButton*>(sender)) {
        ShowPage(button->Tag - kPageButtonCommand);
        docwindow::FocusActiveDocumentWindow();
    }
}

// Runs at construction, at each Relayout and after a colour change, so everything is read anew
// from the options and colours. The width comes from CBWidth, not from the board itself, which is
// why Relayout stores the new width before calling this.
void TControlBoard::BuildPageButtons() {
    const TOptions& o = Options();
    const int a = commands::ButtonExtent, b = commands::ButtonGap;
    const int minWidth = GetControlBoardMinWidth();
    const int w = ControlBoardWidth(o, boardIndex_, GetSystemMetrics(SM_CXSCREEN), minWidth);
    Color = commands::BarBackground;
    title_->Font.SetColor(commands::ChromeTextColor);
    pageButtons_->SetBounds(0, ScaleForUi(22) + b, std::max(1, w - 2), pageButtons_->Height());
    std::vector<commands::CommandId> ids;
    const std::uint32_t pages = ShowablePages(o, boardIndex_);
    for (int page = 0; page < kBoardPageCount; ++page)
        if (pages & (1u << page))
            ids.push_back(kPageButtonCommand + page);
    const PageButtonGrid grid = PageButtonLayout(w, static_cast<int>(ids.size()), a, b);
    // Asks for at least one row even with no page to offer. The last value is the width of the
    // full columns: 6 columns of 24 with gaps of 2 give 6 * 26 + 2 + 2 = 160.
    pageButtons_->Populate(ids, 0, 0, 0, std::max(1, grid.rows), grid.columns * (a + b) + b + 2);
    for (TPanel* host : hosts_)
        host->Color = commands::BarBackground;
    pageButtons_->SetBounds(0, pageButtons_->Top(), std::max(1, w - 2), pageButtons_->Height());
    // Each row of buttons centred in the bar.
    std::map<int, std::pair<int, int>> rows;  // top → smallest left, largest right
    for (TControl* child : pageButtons_->Children())
        if (dynamic_cast<commands::TCommandBarButton*>(child)) {
            // The first button of a row sets both ends and later ones widen them. All rows are
            // measured before the first button moves, as moving changes the left edges.
            auto [it, fresh] = rows.try_emplace(child->Top(), child->Left(), child->Left() + child->Width());
            if (!fresh) {
                it->second.first = std::min(it->second.first, child->Left());
                it->second.second = std::max(it->second.second, child->Left() + child->Width());
            }
        }
    for (TControl* child : pageButtons_->Children())
        if (dynamic_cast<commands::TCommandBarButton*>(child)) {
            const auto& [left, right] = rows[child->Top()];
            // With a bar 184 wide and a row from 2 to 158 the shift is (184 - 158 - 2) / 2 = 12,
            // so 14 pixels remain on either side.
            child->MoveTo(child->Left() + (pageButtons_->Width() - right - left) / 2, child->Top());
        }
    TEdgeSizer& sizer = GetEdgeSizer();
    sizer.Enabled = true;
    // The drag limits are those of ControlBoardWidth, so on a screen more than twice as wide as
    // the minimum a dragged width comes back unchanged when it is worked out again from the
    // options.
    sizer.MinWidth = minWidth;
    sizer.MaxWidth = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int closeCommand = 6501 + boardIndex_;
    sizer.OnDoubleClick = [closeCommand](TObject*) {
        commands::CommandManager().ExecuteCommand(closeCommand);
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
    };
    for (int page = 0; page < kBoardPageCount; ++page) {
        PageSlot& slot = Pages()[static_cast<std::size_t>(page)];
        if (slot.control && slot.kind.recolour)
            slot.kind.recolour(*slot.control);
    }
    Invalidate();
}

void TControlBoard::BuildPageCommandBar() {
    std::vector<commands::CommandId> ids;
    if (ValidPage(shownPage_))
        for (std::int32_t id : PageCommands(shownPage_)) {
            if (id == 0)
                break;
            ids.push_back(id);
        }
    if (ids.empty()) {
        pageBar_->SetVisible(false);
        Invalidate();
        return;
    }
    pageBar_->Populate(ids, 0, 0, 0, 1, GetControlBoardMinWidth());
    pageBar_->SetBounds(pageBar_->Left(), pageBar_->Top(), std::max(1, pageBar_->Width() - 2), pageBar_->Height());
    pageBar_->SetVisible(true);
    Invalidate();
}

// Called on a size change, so that dragging the edge ends up in the options: a board 286 wide with
// a minimum of 186 stores 100. A board without a size yet leaves early, or its width of 0 would
// replace the stored part with 0. The width is stored first, as BuildPageButtons computes from it.
void TControlBoard::Relayout() {
    // A closing program keeps the widths it will save.
    if (Width() <= 0 || Height() <= 0 || (App && App->Terminated) ||
        (DocDispatcherExists() && DocDispatcher().Host().Terminating()))
        return;
    TOptions& o = Options();
    o.CBWidth[boardIndex_ == 1 ? 1 : 0] = std::max(0, Width() - GetControlBoardMinWidth());
    BuildPageButtons();
    const int s = ScaleToScreenDpi(4);
    TControl* close = close_;
    TControl* help = help_;
    TControl* settings = settings_;
    close->MoveTo(Width() - close->Width() - s, s);
    help->MoveTo(close->Left() - s - help->Width(), s);
    settings->MoveTo(help->Left() - s - settings->Width(), s);
    // Below the page buttons come 2 pixels, the separator line of 1 and 2 more; Paint draws the
    // line at the same offset of 2.
    const int hostTop = pageButtons_->Top() + pageButtons_->Height() + 2 + 1 + 2;
    const int d = CommandBarHeight();
    for (int page = 0; page < kBoardPageCount; ++page) {
        const bool bar = PageCommands(page)[0] != 0;
        // The 4 pixels above the command bar hold its separator, which Paint draws 2 above the
        // bar. A page without commands gets the full height.
        const int bottom = bar ? Height() - (d + 4) : Height();
        hosts_[static_cast<std::size_t>(page)]->SetBounds(5, hostTop, std::max(1, Width() - 3 - 5),
                                                          std::max(1, bottom - hostTop));
    }
    pageBar_->SetBounds(pageBar_->Left(), Height() - d, pageBar_->Width(), pageBar_->Height());
    // The page shown before stays unless the options moved it.
    const int wanted = o.CBPage[boardIndex_ == 1 ? 1 : 0];
    shownPage_ = shownPage_ == wanted ? shownPage_ : -1;
    // The -1 also matters when ShowPage then refuses the wanted page: the check below sees no
    // valid page and looks for another.
    if (ValidPage(shownPage_) && !hosts_[static_cast<std::size_t>(shownPage_)]->Visible)
        shownPage_ = -1;
    ShowPage(wanted);
    // ShowPage does not ask which board a page belongs to, so a stored page that now lies on the
    // other board is caught here. ShowPage writes the page found instead to CBPage, so the options
    // agree with the board again.
    if (!ValidPage(shownPage_) || !(ShowablePages(o, boardIndex_) & (1u << shownPage_))) {
        // The stored page has no control here yet: the highest page that has one.
        for (int page = kBoardPageCount - 1; page >= 0; --page)
            if (ShowablePages(o, boardIndex_) & (1u << page)) {
                ShowPage(page);
                break;
            }
    }
    Invalidate();
}

// Does nothing for a page that is invalid, disabled or unregistered, or already on view, so
// callers may ask repeatedly. Otherwise shownPage_ is set before the rest, because the command bar
// and the refresh below work from it.
void TControlBoard::ShowPage(int page) {
    const TOptions& current = Options();
    if (!ValidPage(page) || (current.DisabledCBPages & (1u << page)) || !IsBoardPageRegistered(page))
        return;
    if (shownPage_ == page && hosts_[static_cast<std::size_t>(page)]->Visible)
        return;
    Options().CBPage[boardIndex_ == 1 ? 1 : 0] = page;
    shownPage_ = page;
    const PageSlot& slot = Pages()[static_cast<std::size_t>(page)];
    if (slot.kind.shown)
        slot.kind.shown();
    if (page != kFormatPalettePage && commands::Shell().Installed() &&
        commands::Shell().MouseMode() == commands::MouseMode::PickFormat)
        commands::CommandManager().ExecuteCommand(700);
    // The command bar comes first, as RefreshPage updates its button states only if it is visible.
    BuildPageCommandBar();
    for (int other = 0; other < kBoardPageCount; ++other)
        hosts_[static_cast<std::size_t>(other)]->SetVisible(other == page);
    RefreshPage();
    // Reached only when the page really changes, so a repeated request for the page on view leaves
    // a temporary highlight alone.
    if (model::TDoc* document = docwindow::ActiveDocument())
        if (document->highlight.state != 0)
            document->EndTemporaryHighlight();
}

// Makes the shown page's control at its first use and puts it into this board's host. If create
// gives null, the slot stays empty and the next refresh tries again.
void TControlBoard::EnsurePage() {
    if (!ValidPage(shownPage_))
        return;
    PageSlot& slot = Pages()[static_cast<std::size_t>(shownPage_)];
    if (!slot.registered)
        return;
    TPanel* host = hosts_[static_cast<std::size_t>(shownPage_)];
    if (!slot.control) {
        slot.control = slot.kind.create(*this);
        if (!slot.control)
            return;
        SetPassKeysToHotKeys(*slot.control);
    }
    // After a page has moved to the other board the control still sits in the old host; it is
    // taken over as it is, with its content, instead of being made again.
    if (slot.control->Parent() != host) {
        slot.control->SetParent(host);
        slot.control->SetAlign(alClient);
    }
}

void TControlBoard::RefreshPage() {
    if (Height() < 1)
        return;
    // Filling the page can change sizes, and ControlProc would answer WM_SIZE with Relayout, which
    // may lead back here. The flag holds that off; it is set again at the end, so no path in
    // between may return early.
    LayoutEnabled = false;
    for (TControl* child : pageButtons_->Children())
        if (auto* button = dynamic_cast<commands::TCommandBarButton*>(child))
            commands::SetButtonDown(button, button->Tag == kPageButtonCommand + shownPage_);
    EnsurePage();
    if (ValidPage(shownPage_)) {
        PageSlot& slot = Pages()[static_cast<std::size_t>(shownPage_)];
        if (slot.control && slot.kind.build) {
            ++refreshCount_;
            slot.kind.build(*this, *slot.control);
        }
    }
    if (pageBar_->Visible)
        pageBar_->UpdateStates();
    LayoutEnabled = true;
}

void TControlBoard::ControlProc(TMessage& message) {
    TCustomControl::ControlProc(message);
    if (message.Msg == WM_SIZE && LayoutEnabled)
        Relayout();
    if (message.Msg == WM_KEYUP && message.WParam == VK_DELETE && docwindow::ActiveDocument())
        docwindow::FocusActiveDocumentWindow();
}

void TControlBoard::Paint(HDC dc) {
    RECT all{0, 0, Width(), Height()};
    HBRUSH background = CreateSolidBrush(commands::BarBackground);
    FillRect(dc, &all, background);
    DeleteObject(background);
    // The separator lines: the top edge, under the page buttons, above the page command bar.
    HBRUSH line = CreateSolidBrush(commands::ChromeGrayTextColor);
    auto rule = [&](int y) {
        RECT r{0, y, Width(), y + 1};
        FillRect(dc, &r, line);
    };
    rule(0);
    rule(pageButtons_->Top() + pageButtons_->Height() + 2);
    if (pageBar_->Visible)
        rule(pageBar_->Top() - 2);
    if (attention)
        DrawAttentionFrame(this, this, dc);
    DeleteObject(line);
}

// ---- Program-wide

TControlBoard* GetControlBoard() { return boards[0]; }

// The second board may live on, hidden, after the options have gone back to one board; it is then
// treated as absent.
TControlBoard* GetSecondControlBoard() { return Options().ControlBoard[1] == 2 ? boards[1] : nullptr; }

namespace {

// Switching the first board off hides both, as does having no active document or a print preview.
// In full screen the bit 0x10 of FSGUI keeps them on view.
bool BoardsHidden(const TOptions& o) {
    model::TDoc* document = docwindow::ActiveDocument();
    if (commands::CustomizeMode || !o.ControlBoard[0] || !document || document->printPreview)
        return true;
    return commands::Shell().Installed() && commands::Shell().FullScreen() && !(o.FSGUI & 0x10);
}

void HideBoard(TControlBoard* board) {
    if (!board || !board->Visible)
        return;
    // A captured mouse would keep sending its moves to the hidden board, so the capture is given
    // back first; that needs a window.
    if (board->HasWindow())
        board->ReleaseMouseCapture();
    board->SetVisible(false);
}

// Runs at every update, so each step but the last acts only on a difference. The index must be 0
// or 1. The local reference is the table slot itself, so a new board is stored there directly.
void PlaceBoard(TWinControl& mainWindow, int index, TAlign align) {
    const TOptions& o = Options();
    TControlBoard*& board = boards[index];
    const int width = ControlBoardWidth(o, index, GetSystemMetrics(SM_CXSCREEN), GetControlBoardMinWidth());
    if (!board) {
        board = new TControlBoard(&mainWindow, index);
        board->SetBounds(0, 0, width, std::max(1, mainWindow.ClientArea().bottom));
        board->SetParent(&mainWindow);
    }
    if (board->Align() != align) {
        board->SetAlign(alNone);
        board->SetAlign(align);
    }
    if (board->Width() != width)
        board->SetBounds(board->Left(), board->Top(), width, board->Height());
    // While hidden the board missed changes of colours, pages and width, so it is laid out again
    // when it returns.
    if (!board->Visible) {
        board->SetVisible(true);
        board->Relayout();
    }
    if (board->ShownPage() != o.CBPage[index])
        board->Relayout();
    board->RefreshPage();
}

}  // namespace

// The width that boards still have to take from the main window; one already on view counts 0. If
// two boards of 286 are due and neither is shown the result is 572, and 286 once the first is
// there. An open document is not required, unlike in BoardsHidden.
int UndockedBoardsWidth() {
    const TOptions& o = Options();
    if (commands::CustomizeMode || !o.ControlBoard[0] ||
        (commands::Shell().Installed() && commands::Shell().FullScreen() && !(o.FSGUI & 0x10)))
        return 0;
    int width = 0;
    for (int index = 0; index < (o.ControlBoard[1] == 2 ? 2 : 1); ++index)
        if (!boards[index] || !boards[index]->Visible)
            width += ControlBoardWidth(o, index, GetSystemMetrics(SM_CXSCREEN), GetControlBoardMinWidth());
    return width;
}

void UpdateControlBoards(TWinControl& mainWindow) {
    const TOptions& o = Options();
    if (DocDispatcherExists())
        ForgetClosedDocuments(DocDispatcher().Documents());
    if (BoardsHidden(o)) {
        HideBoard(boards[0]);
        HideBoard(boards[1]);
        // The document map takes its list again when it shows next.
        ForgetDocMapItems();
        return;
    }
    // ControlBoard[1] chooses the arrangement: 2 means a board on each side, 1 a single board at
    // the right, and other values a single one at the left.
    PlaceBoard(mainWindow, 0, o.ControlBoard[1] == 1 ? alRight : alLeft);
    if (o.ControlBoard[1] == 2)
        PlaceBoard(mainWindow, 1, alRight);
    else
        HideBoard(boards[1]);
}

// The page is stored even if its board does not exist yet, so that the board opens with it later.
// The number goes straight into a shift and must be a valid page.
void ShowControlBoardPage(int page) {
    const TOptions& o = Options();
    const bool second = o.ControlBoard[1] == 2 && (o.SecondBoardPages & (1u << page));
    Options().CBPage[second ? 1 : 0] = page;
    if (TControlBoard* board = boards[second ? 1 : 0])
        board->ShowPage(page);
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
}

bool BoardShowsPage(int page) {
    for (TControlBoard* board : {GetControlBoard(), GetSecondControlBoard()})
        if (board && board->Visible && board->ShownPage() == page)
            return true;
    return false;
}

void RepaintBoardLists() {
    // The clip preview is drawn again in the new colours when a clip is selected.
    if (TClipLibPanel* clips = ClipLibPanel())
        if (clips->List && clips->List->GetItemIndex() >= 0)
            ClipMarks().previewPending = true;
    // Rebuilding the buttons also takes over the new colours for the board, its hosts and its
    // pages. Hidden boards are left out, as PlaceBoard lays them out again when they return.
    for (TControlBoard* board : boards)
        if (board && board->Visible)
            board->BuildPageButtons();
}

void SchemeColorsChanged() {
    // Cleared before the repaint, or a list drawn again could still pick up a preview in the old
    // colours.
    InlinePreviewCache().Clear();
    RepaintBoardLists();
}

void FreeControlBoards() {
    for (TControlBoard*& board : boards) {
        delete board;
        board = nullptr;
    }
    for (PageSlot& slot : Pages())
        slot.control = nullptr;
}

void SetBoardAttention(bool on) {
    attention = on;
    for (TControlBoard* board : boards)
        if (board)
            board->Invalidate();
}

bool BoardAttention() { return attention; }

// ---- What the commands ask of the side panel

namespace {

// Holds no data of its own: the answers come from the options and panels at each call. Boards are
// numbered 1 and 2 here, but 0 and 1 in the table and the options, hence the "board - 1" below.
class BoardPanelsPort : public commands::PanelsPort {
public:
    bool Installed() const override { return true; }
    bool RepaintBoardLists() override {
        // The namespace is needed: without it the method would call itself.
        panels::RepaintBoardLists();
        return true;
    }
    int PanelBoard(int panel) const override {
        const TOptions& o = Options();
        if (!ValidPage(panel) || (o.DisabledCBPages & (1u << panel)))
            return 0;
        return (PagesOfBoard(o, 1) & (1u << panel)) ? 2 : 1;
    }
    int BoardPage(int board) const override {
        const TOptions& o = Options();
        if (board == 1)
            return o.CBPage[0];
        return board == 2 && o.ControlBoard[1] == 2 ? o.CBPage[1] : -1;
    }
    bool SelectBoardPage(int board, int panel) override {
        if (!ValidPage(panel) || (board != 1 && board != 2))
            return false;
        TOptions& o = Options();
        const int index = board - 1;
        // The right board closing its left partner: the one board left takes its width too.
        if (index == 0 && o.ControlBoard[1] == 1 && boards[1] && boards[1]->Visible && boards[1]->ShownPage() == panel)
            o.CBWidth[0] = o.CBWidth[1];
        // The page is stored whether or not the board is on view; a hidden board picks it up in
        // PlaceBoard.
        o.CBPage[index] = panel;
        if (boards[index] && boards[index]->Visible)
            boards[index]->ShowPage(panel);
        Refresh();
        return true;
    }
    bool HighlightSection(model::TDoc& document, const model::TSection* section) override {
        ViewOf(document).section = section;
        Refresh();
        return true;
    }
    bool RebuildBoard(int board) override {
        if (board != 1 && board != 2)
            return false;
        if (TControlBoard* b = boards[board - 1])
            if (b->Visible)
                b->Relayout();
        Refresh();
        return true;
    }
    bool NormaliseBoardPages() override {
        NormalizeControlBoardPages(Options());
        Refresh();
        return true;
    }
    bool ShowPanel(int panel, bool shown) override {
        if (shown)
            return SelectBoardPage(1, panel) && RebuildBoard(1);
        NormalizeControlBoardPages(Options());
        return RebuildBoard(1);
    }
    // The Clip Library page: the recent clip and the clips of the folder it shows.
    bool ClipLibraryPageShown() const override { return ClipPageOnView(); }
    bool ClipSelected() const override { return !Options().RecentClip.empty(); }
    std::u16string CurrentClip() const override { return Options().RecentClip; }
    std::vector<std::u16string> ClipList() const override {
        std::vector<std::u16string> list;
        if (TClipLibPanel* panel = ClipLibPanel())
            if (TClipLibFolder* folder = panel->CurrentFolder())
                for (const ClipFile& file : folder->Files)
                    list.push_back(folder->Path + file.name);
        return list;
    }
    bool SetCurrentClip(const std::u16string& path) override {
        Options().RecentClip = path;
        return true;
    }
    bool RefreshClipLibrary() override {
        MarkClipLibraryChanged();
        Refresh();
        return true;
    }
    // The Format Palette page.
    bool FormatPaletteEmpty() const override { return FormatPalette().Count() == 0; }
    bool DefaultFormatPaletteLoaded() const override { return !FormatPalette().Customised; }
    bool FormatPaletteCommand(int id) override { return RunFormatPaletteCommand(id); }
    int FormatPaletteCount() const override { return FormatPalette().Count(); }
    bool DrawFormatPaletteItem(int row, TCanvas& canvas, const RECT& rect, bool selected) override {
        DrawFormatPaletteRow(canvas, row, rect, selected);
        return true;
    }
    int FormatPaletteItemWidth(int row, TCanvas& canvas) override { return FormatPaletteRowWidth(canvas, row); }
    int FormatPaletteItemHeight(int row, TCanvas& canvas) override { return FormatPaletteRowHeight(canvas, row); }
    bool UseFormatPaletteItem(int row) override {
        UseFormatPaletteRow(row);
        return true;
    }
    bool RepaintFormatPalette() override { return panels::RepaintFormatPalette(); }
    bool HeadingsPanelInUse() const override { return DocMap() && DocMap()->Items; }
    bool HeadingsListed() const override { return panels::HeadingsListed(); }
    bool SelectedHeadingsCanPromote() const override { return SelectedHeadingsCanShift(-1); }
    bool SelectedHeadingsCanDemote() const override { return SelectedHeadingsCanShift(1); }
    bool HeadingsPanelCommand(int command) override { return HeadingsCommand(command); }
    int SelectedBookmarkCount() const override {
        return BookmarkPanel() ? static_cast<int>(BookmarkPanel()->SelectedBookmarks().size()) : 0;
    }
    bool BookmarkPanelCommand(int command) override { return panels::BookmarkPanelCommand(command); }
    bool HighlightBookmark(model::TDoc& document, model::TField* bookmark) override {
        panels::HighlightBookmark(document, bookmark);
        return true;
    }
    bool ShowStyleDialog(model::TDoc& document) override { return RunStyleDialog(document); }
    bool StyleSelected(std::u16string& name) const override { return StylePanelSelection(name); }
    // The section highlighted in the Sections page's list, by its index in the document.
    bool SectionSelected(int& index) const override {
        auto* panel = dynamic_cast<TSectionPanel*>(BoardPageControl(kSectionsPage));
        model::TDoc* document = docwindow::ActiveDocument();
        if (!panel || !panel->List || !document)
            return false;
        const int row = panel->List->GetItemIndex();
        if (row < 0 || row >= panel->List->Items.Count())
            return false;
        // The pointer is compared and never followed, so a row whose section is not in the active
        // document gives false and leaves the index untouched.
        const void* section = panel->List->Items.GetObject(row);
        for (int i = 0; i < document->SectionCount(); ++i)
            if (document->Section(i) == section) {
                index = i;
                return true;
            }
        return false;
    }
    // The locked ranges highlighted in the Selection page's list (its rows list the locked
    // ranges that have a place in the document, in order).
    bool SelectionFragmentSelected() const override { return !SelectedLockedRanges().empty(); }
    std::vector<model::TField*> SelectedLockedRanges() const override {
        auto* panel = dynamic_cast<TSelPanel*>(BoardPageControl(kSelectionPage));
        model::TDoc* document = docwindow::ActiveDocument();
        if (!panel || !panel->List || !document || panel->Empty || !panel->Locked)
            return {};
        const std::vector<int> rows = panel->SelectedRows();
        std::vector<model::TField*> fields;
        int row = 0;
        // Rows are counted as the page's list counts them: a range without a place takes no
        // number. With three fields and the second without a place, row 1 is the third field.
        for (model::TField* field : editing::FieldIndexOf(*document).lockedRanges) {
            model::DocRange range{};
            if (!editing::GetFieldRange(*document, *field, range))
                continue;
            if (std::find(rows.begin(), rows.end(), row) != rows.end())
                fields.push_back(field);
            ++row;
        }
        return fields;
    }
    bool StylePanelCommand(int command) override { return panels::StylePanelCommand(command); }
    int SelectedStyleParagraphs() const override {
        TStylePanel* panel = StylePanel();
        return panel ? SelectStyleParagraphs(*panel, true) : 0;
    }
    bool CompareFormatting(model::TDoc& document) override {
        panels::CompareFormatting(document);
        return true;
    }
    // Routes by number: 9315, 9530, 9531 and 9320 to 9322 need an active document and give false
    // without one; the other numbers go to the Lists page, even with no document.
    bool ListCommand(int command) override {
        model::TDoc* document = docwindow::ActiveDocument();
        if (command == 9315)
            return document && RunListCommand(*document);
        if (command == 9530 || command == 9531)
            return document && RunBulletCommand(*document, command);
        if (command >= 9320 && command <= 9322)
            return document && RunListGalleryCommand(*document, command,
                                                     commands::CommandManager().flags & commands::CommandFlag::FromListGallery);
        return RunListsPageCommand(command);
    }
    int ListGalleryCount(int kind) const override { return static_cast<int>(GalleryKindList(kind).size()); }
    bool DrawListGalleryItem(int kind, int index, TCanvas& canvas, const RECT& rect) override {
        return DrawListGalleryPreset(docwindow::ActiveDocument(), kind, index, canvas, rect);
    }
    int ListGalleryItemAtCaret(int kind) const override {
        model::TDoc* document = docwindow::ActiveDocument();
        return document ? ListGalleryPresetAtCaret(*document, kind) : -1;
    }
    int ChooseListGalleryItem(int kind, int index) override {
        const int previous = GalleryDefaultIndex(kind);
        SetGalleryDefaultIndex(kind, index);
        return previous;
    }
    // The Lists page's highlighted list.
    bool ListSelected() const override { return ListsPageListSelected(); }
    bool AllItemsOfListSelected() const override {
        model::TDoc* document = docwindow::ActiveDocument();
        model::TAutoList* list = HighlightedPageList();
        return document && list && editing::ListWhollySelected(*document, *list, model::kMixed);
    }
    bool SelectionInSelectedList() const override {
        model::TDoc* document = docwindow::ActiveDocument();
        model::TAutoList* list = HighlightedPageList();
        if (!document || !list)
            return false;
        // Spans from the start of the first selected range to the end of the last, so paragraphs
        // between two ranges count too; without a selection it is the cursor's paragraph alone. If
        // paragraphs 3 to 5 carry the handles 7, 7 and 0 and the list has 7, the answer is false.
        const int first = document->HasSelection() ? document->selection->GetRange(0).start.paragraph : document->cursor.paragraph;
        const int last = document->HasSelection() ? document->selection->Last().end.paragraph : document->cursor.paragraph;
        const std::uint32_t handle = list->Handle();
        for (int p = std::max(0, first); p <= last && p < document->ParagraphCount(); ++p)
            if (static_cast<std::uint32_t>(model::GetParFormatAttr(document->Paragraph(p)->format, model::ParAttr::List)) != handle)
                return false;
        return true;
    }
    int SelectedIndexEntryCount() const override {
        return IndexPanel() ? static_cast<int>(IndexPanel()->SelectedEntries().size()) : 0;
    }
    bool IndexPanelCommand(int command) override { return panels::IndexPanelCommand(command); }
    bool TakeObjectPageSelectionChange() override {
        // Both are asked, so that each counts its change as seen.
        const bool bookmarks = BoardShowsPage(kBookmarksPage) && BookmarkPanel() && BookmarkPanel()->TakeSelectedCountChange();
        // A page that is not on view is not asked, so its change is not taken here.
        const bool entries = BoardShowsPage(kIndexPage) && IndexPanel() && IndexPanel()->TakeSelectedCountChange();
        return bookmarks || entries;
    }

private:
    static void Refresh() {
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
    }
};

}  // namespace

commands::PanelsPort& PanelsPortOfProgram() {
    static BoardPanelsPort port;
    return port;
}

}  // namespace panels
