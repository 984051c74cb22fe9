// The main window: construction, menus and bars, the program-wide messages and timers, the
// idle work, the interface refresh and the close query. Its answers to the services the lower
// subsystems declare are in MainFormPorts.cpp.
#include "shell/documents/ProgramFileFlow.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/mainwindow/MainFormPorts.h"

#include <algorithm>
#include <map>
#include <climits>
#include <random>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/ContextToolbars.h"
#include "commands/FormatCommands.h"
#include "commands/HotKeys.h"
#include "commands/MenuResources.h"
#include "commands/Toolbars.h"
#include "commands/ToolbarMenus.h"
#include "commands/ToolbarGalleries.h"
#include "commands/CustomizeToolbars.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "editing/Paste.h"
#include "framework/App.h"
#include "platform/Files.h"
#include "model/Fonts.h"
#include "shell/folders/TempFiles.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "files/Backup.h"
#include "framework/Exceptions.h"
#include "framework/FileUtils.h"
#include "files/FileFlow.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/Menus.h"
#include "framework/graphics/ServiceBitmap.h"
#include "framework/Utf8.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/XML.h"
#include "framework/Classes.h"
#include "model/CompoundFragment.h"
#include "layout/PaintBoxes.h"
#include "layout/PaintLines.h"
#include "layout/TemporaryHighlight.h"
#include "layout/print/PrintDocument.h"
#include "layout/Pagination.h"
#include "model/CaretBitmap.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/DragDrop.h"
#include "platform/GdiText.h"
#include "platform/Shell.h"
#include "shell/DateFormats.h"
#include "shell/mainwindow/DocBar.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/startup/CheckForUpdate.h"
#include "shell/HelpManager.h"
#include "shell/WebLinks.h"
#include "shell/startup/ExitProgram.h"
#include "shell/ExtDialogs.h"
#include "shell/documents/DocProject.h"
#include "shell/BackgroundWork.h"
#include "shell/backup/BackupDialogs.h"
#include "shell/backup/BackupOptions.h"
#include "shell/clipboard/ClipboardCollector.h"
#include "shell/sound/SoundSettingsForm.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/DrawUtils.h"
#include "layout/DocPreview.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/folders/FileHelpers.h"
#include "shell/folders/FileList.h"
#include "shell/mainwindow/FloatingWindows.h"
#include "shell/mainwindow/FullScreen.h"
#include "shell/startup/HandOver.h"
#include "shell/startup/CommandLine.h"
#include "shell/Languages.h"
#include "shell/mainwindow/AboutForm.h"
#include "shell/folders/Favorites.h"
#include "shell/startup/InstallTo.h"
#include "shell/folders/FolderTree.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/documents/BatchConversion.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/StoredPaths.h"
#include "framework/Format.h"
#include "platform/Keyboard.h"
#include "platform/Pointer.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/sound/SoundManager.h"
#include "shell/startup/StartUp.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/writing/WritingStatistics.h"
#include "shell/writing/WritingTarget.h"
#include "platform/ServicePorts.h"

const TClass TMainFormClass{"TMainForm", &TCommandFormClass, nullptr};

TMainForm* MainForm = nullptr;
bool OfferFirstRunPersonalisation = true;

namespace {
// "General" flags: offer the quick personalisation at the next start.
constexpr std::uint32_t kGeneralOfferPersonalisation = 0x4;
// A document's background spelling state while its pass is still running.
constexpr std::uint8_t kBackgroundCheckRunning = 5;
// The optional message that lists the files the program was refused writing.
constexpr int kDeniedAccessMessage = 54;
// The document project's toolbar.
constexpr int kProjectToolbar = 14;
// The inactive pane of a split window is rendered again after this much quiet.
constexpr ULONGLONG kSplitRenderQuietMs = 500;
// The quiet span after which the pointer loses the busy shape long work gave it.
constexpr ULONGLONG kMouseResyncQuietMs = 50;
// How often automatically hidden toolbars look where the pointer is.
constexpr ULONGLONG kAutoHidePollMs = 100;
}  // namespace

namespace {

void (*controlBoardsUpdater)(TWinControl& mainWindow) = nullptr;
int (*undockedBoardsWidth)() = nullptr;

bool Listed(const std::vector<model::TDoc*>& documents, model::TDoc* document) {
    return std::find(documents.begin(), documents.end(), document) != documents.end();
}

}  // namespace

TMainForm::TMainForm() : TCommandForm(nullptr) {
    MainForm = this;
    Caption = App && !App->Title.empty() ? App->Title : kProgramTitle;
    SetFormStyle(fsMDIForm);
    SetBorderStyle(bsSizeable);
    SetBounds(40, 40, 1000, 720);
    Band = new commands::TCommandBarBand(this);
    Band->SetParent(this);
    Band->SetAlign(alTop);
    StatusBar = new TStatusBar(this);
    StatusBar->SetParent(this);
    docBarHost_ = MakeMainDocBarHost(*this);
    DocumentBar = new TDocBar(this);
    DocumentBar->SetHost(docBarHost_.get());
    DocumentBar->OnResized = [this](int rows, int listWidth) {
        Options().DocBar[2] = static_cast<std::uint8_t>(rows);
        Options().DocBarWidth = listWidth;
        docBarPlacedPosition_ = -1;
        UpdateDocumentBar();
    };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    shellPort_ = MakeMainShellPort(*this);
    barPort_ = MakeMainBarPort(*this);
    hotKeyHost_ = MakeMainHotKeyHost(*this);
    menuHost_ = MakeMainMenuHost(*this);
    optionsHost_ = MakeMainOptionsHost(*this);
    docWindowServices_ = MakeMainDocWindowServices(*this);
    docwindow::SetDocWindowServices(docWindowServices_.get());
    GetOptionsHolder().SetHost(optionsHost_.get());
    commands::InstallMenuHost(menuHost_.get());
    commands::InstallShellPort(shellPort_.get());
    commands::InstallHotKeyHost(hotKeyHost_.get());
    commands::SetCommandBarEnvironment(barPort_.get());
    commands::InstallToolbarMenuHost(&MainFormToolbarMenuHost());
    InstallFavoritesHooks();
    commands::InstallCustomizeToolbarsHost(&MainFormCustomizeToolbarsHost());
    if (App) {
        App->IdleHandler = [this] { IdleWork(); };
        App->ExceptionHandler = [this](TObject*, std::exception_ptr error) { HandleException(error); };
    }
    EnsureWindow();
    lastSafeCopyPass_ = GetTickCount64();
    // Middle-button scrolling's timer 11 runs only while a press of that button lasts: at the
    // platform's shortest interval it would otherwise wake an idle program constantly. Timers
    // 1, 9, 10, 12 and housekeeping's 100 likewise run only while they have work (PaceTimers).
    StartTimer(2, 15000);
    // Clipboard changes reach the window as change notices.
    joiningChain_ = true;
    nextViewer_ = SetClipboardViewer(Handle());
    if (nextViewer_ == Handle())
        nextViewer_ = nullptr;
    joiningChain_ = false;
    if (App)
        App->MessageHandler = [this](MSG& msg, bool&) {
            if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST))
                lastInput_ = GetTickCount64();
            if (msg.message == WM_MBUTTONDOWN)
                StartTimer(11, 1);
            // After the user switches the keyboard layout, text typed next in any document is
            // in the new layout's language, even among text of another Western language.
            if (msg.message == WM_INPUTLANGCHANGE && DocDispatcherExists())
                for (model::TDoc* document : DocDispatcher().Documents())
                    document->SetSwitch(model::DocSwitch::KeyboardLanguage, true);
            FloatingWindowsMessage(msg);
        };
    // Dropped files open as documents when the editing options allow it.
    if (Options().EditFlags & 0x1)
        DragAcceptFiles(Handle(), TRUE);
}

// What the Format Brush carries.
struct TMainForm::BrushStore {
    model::CharFormat chars = model::AllMixedCharFormat();
    model::ParFormat paragraph = model::AllMixedParFormat();
    bool loaded = false;
};

bool TMainForm::BrushFormats(model::CharFormat& chars, model::ParFormat& paragraph) const {
    if (!brush_ || !brush_->loaded)
        return false;
    chars = brush_->chars;
    paragraph = brush_->paragraph;
    return true;
}

void TMainForm::SetBrushFormats(const model::CharFormat& chars, const model::ParFormat& paragraph) {
    if (!brush_)
        brush_ = std::make_unique<BrushStore>();
    brush_->chars = chars;
    brush_->paragraph = paragraph;
    brush_->loaded = true;
    commands::Panels().RepaintFormatPalette();
    InvalidateUI();
}

void TMainForm::SetMouseTool(int tool) {
    if (tool < 0 || tool > 6)
        tool = 0;
    // The palette frames the brush's item only while the brush is on.
    if ((mouseTool_ == 2) != (tool == 2))
        commands::Panels().RepaintFormatPalette();
    mouseTool_ = tool;
    model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    TOptionsHolder& holder = GetOptionsHolder();
    holder.ViewControlsFor(active && active->printPreview)[4] = static_cast<std::uint8_t>(tool);
    // The pointer over the active document, unless the mouse is captured, takes the new shape.
    docwindow::TDocForm* window = active ? docwindow::DocFormOf(*active) : nullptr;
    POINT cursor{};
    if (window && window->HasWindow() && !GetCapture() && GetCursorPos(&cursor) &&
        WindowFromPoint(cursor) == window->Handle()) {
        ScreenToClient(window->Handle(), &cursor);
        SendMessageW(window->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(cursor.x, cursor.y));
    }
    InvalidateUI();
}

TMainForm::~TMainForm() {
    // Every timer the window may have started goes with it (11 and 14 run only at times, but
    // a window closed meanwhile must not leave them behind), and so does the drop target.
    if (HasWindow()) {
        for (UINT_PTR id : {1, 2, 9, 10, 11, 12, 13, 14, 100})
            StopTimer(id);
        DragAcceptFiles(Handle(), FALSE);
    }
    pacedTimers_.clear();
    // The idle and message hooks are this window's: they go with it.
    if (App) {
        App->IdleHandler = nullptr;
        App->MessageHandler = nullptr;
        App->ExceptionHandler = nullptr;
    }
    if (HasWindow())
        ChangeClipboardChain(Handle(), nextViewer_);
    // The bar goes with the form's components, after this window's members.
    if (DocumentBar)
        DocumentBar->SetHost(nullptr);
    commands::SetCommandBarEnvironment(nullptr);
    commands::InstallToolbarMenuHost(nullptr);
    commands::FreeToolbarDropDownMenu();
    commands::FreeToolbarGalleries();
    commands::FreeCustomizeToolbars();
    commands::InstallCustomizeToolbarsHost(nullptr);
    commands::InstallHotKeyHost(nullptr);
    commands::InstallMenuHost(nullptr);
    GetOptionsHolder().SetHost(nullptr);
    docwindow::SetDocWindowServices(nullptr);
    commands::InstallShellPort(nullptr);
    FavoritesHooks() = {};
    if (DocDispatcherExists() && &DocDispatcher().Host() == this)
        DocDispatcher().SetHost(nullptr);
    // The bars belong to the band; the band and the status bar to the form.
    Bars.clear();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::InstallClipboardCollector() {
    collector_ = std::make_unique<TClipboardCollector>(ClipboardManager());
    collector_->hooks.mainWindowEnabled = [this] { return IsWindowEnabled(Handle()) != FALSE; };
    collector_->hooks.invalidateUI = [this] { InvalidateUI(); };
    collector_->hooks.rejoinViewerChain = [this] {
        ChangeClipboardChain(Handle(), nextViewer_);
        joiningChain_ = true;
        nextViewer_ = SetClipboardViewer(Handle());
        if (nextViewer_ == Handle())
            nextViewer_ = nullptr;
        joiningChain_ = false;
    };
}

void TMainForm::ReleaseClipboardCollector() { collector_.reset(); }

ULONGLONG TMainForm::QuietTime() const { return GetTickCount64() - lastInput_; }

void TMainForm::SetBusyCursor() {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    mouseResync_ = true;
}

bool TMainForm::ActiveDocumentDragging() {
    model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    docwindow::TDocForm* window = active ? docwindow::DocFormOf(*active) : nullptr;
    return window && window->HasFlag(docwindow::DocFlag::MouseSelecting | docwindow::DocFlag::DraggingText |
                                     docwindow::DocFlag::DraggingTable | docwindow::DocFlag::ResizingPicture);
}

bool TMainForm::ResyncMouse() {
    if (QuietTime() < kMouseResyncQuietMs || GetCapture() || ActiveDocumentDragging())
        return false;
    POINT pointer{};
    if (!GetCursorPos(&pointer))
        return true;
    HWND under = WindowFromPoint(pointer);
    if (!under)
        return true;
    const std::vector<model::TDoc*> documents =
        DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
    for (model::TDoc* document : documents) {
        docwindow::TDocForm* window = docwindow::DocFormOf(*document);
        if (!window || !window->HasWindow() || window->Handle() != under)
            continue;
        POINT client = pointer;
        ScreenToClient(under, &client);
        WPARAM keys = 0;
        if (GetKeyState(VK_CONTROL) < 0)
            keys |= MK_CONTROL;
        if (GetKeyState(VK_SHIFT) < 0)
            keys |= MK_SHIFT;
        if (GetKeyState(VK_LBUTTON) < 0)
            keys |= MK_LBUTTON;
        if (GetKeyState(VK_RBUTTON) < 0)
            keys |= MK_RBUTTON;
        SendMessageW(under, WM_MOUSEMOVE, keys, MAKELPARAM(client.x, client.y));
        return true;
    }
    // Over a bar, a panel or a dialog the window chooses its pointer as a move over it would
    // have it choose, so that no busy pointer stays where no work runs any more.
    const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(pointer.x, pointer.y));
    SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(LOWORD(hit), WM_MOUSEMOVE));
    return true;
}

bool TMainForm::RunningHotKeyCommand() const {
    return systemHotKeyCommand_ || (commands::HotKeyManagerExists() && (commands::HotKeyManager().flags & 0x2));
}

TPopupMenu* TMainForm::GetPopupMenu(const std::string& name) {
    auto found = popupMenus_.find(name);
    if (found != popupMenus_.end())
        return found->second;
    auto* menu = new TPopupMenu(this);
    commands::LoadMenuFromResource(menu, name);
    if (menu->Items()->GetCount() == 0) {
        delete menu;
        menu = nullptr;
    } else {
        commands::CommandManager().PrepareMenu(menu);
        menu->OnPopup = [menu](TObject*) { commands::CommandManager().UpdateMenu(menu); };
    }
    popupMenus_[name] = menu;
    return menu;
}

void TMainForm::BuildMenus() {
    MainMenu = new TMainMenu(this);
    commands::LoadMenuFromResource(MainMenu, "MAIN");
    commands::CommandManager().PrepareMenu(MainMenu);
    // Each menu of the bar brings its items' states up to date just before it opens, and the
    // favourites, recent documents and window lists when they went stale.
    for (int i = 0; i < MainMenu->Items()->GetCount(); ++i) {
        TMenuItem* item = MainMenu->Items()->GetItem(i);
        item->OnClick = [this](TObject*) {
            commands::TCommandManager& manager = commands::CommandManager();
            manager.UpdateMenu(MainMenu);
            manager.UpdateFavouritesMenu(MainMenu);
            manager.UpdateRecentMenu(MainMenu);
            manager.UpdateWindowMenu(MainMenu);
        };
    }
    SetMenu(MainMenu);
    // A right click on the toolbar band, its bars or their buttons offers the toolbar settings.
    if (Band && !Band->GetContextMenu())
        Band->SetContextMenu(GetPopupMenu("TBAR"));
}

void TMainForm::PrepareAllMenus() {
    // The popup menus are built once and kept: without this they would go on showing the keys
    // and texts they had when they were built.
    commands::TCommandManager& manager = commands::CommandManager();
    if (MainMenu)
        manager.PrepareMenu(MainMenu);
    for (const auto& [name, menu] : popupMenus_)
        if (menu)
            manager.PrepareMenu(menu);
    uiStale_ = true;
}

namespace {

// The classic style never shows the general toolbars but its own: they do not size the band.
bool BarSizesToolbarBand(int toolbar) {
    using namespace commands;
    return GetToolbarManager().ActiveSettings().Kind != 1 || toolbar == kClassicToolbar ||
           (toolbar >= kFirstContextToolbar && toolbar <= kLastContextToolbar);
}

// Fills a toolbar's bar: across the top with the layout's command rows at the toolbar's own
// width, down a side with the toolbar's own rows at the band's width; what does not fit goes
// to its overflow.
void FillToolbarBar(commands::TCommandBar& bar, bool vertical) {
    using namespace commands;
    const int t = bar.Tag;
    const int rows = vertical ? GetToolbarRows(t) : std::clamp<int>(GetToolbarManager().ActiveSettings().CommandRows, 1, 5);
    bar.Populate(GetToolbarCommands(t), 0, 0, t, rows, vertical ? GetVerticalBandWidth() : GetToolbarWidth(t));
}

}  // namespace

void TMainForm::BuildCommandBars() {
    using namespace commands;
    // The toolbar view of the settings: display state, style, position.
    ToolbarView& view = ToolbarSettings();
    view.displayState = std::min<int>(Options().Toolbars[0], 2);
    view.style = std::min<int>(Options().Toolbars[1], 1);
    view.position = std::min<int>(Options().Toolbars[2], 2);
    int height = 0;
    for (int j = 0; j < kToolbarCount; ++j) {
        auto* bar = new TCommandBar(Band);
        bar->Tag = j;
        bar->HasOverflow = j != kHelpToolbar;
        bar->IsContextToolbar = j >= 10 && j < kHelpToolbar;
        bar->Customizable = j != kDocumentBarToolbar;
        bar->SetParent(Band);
        bar->SetVisible(false);
        Band->Bars.push_back(bar);
        Bars.push_back(bar);
        FillToolbarBar(*bar, false);
        if (BarSizesToolbarBand(j))
            height = std::max(height, bar->Height());
    }
    Band->SetBounds(0, 0, ClientWidth(), height + 2);
    ApplyToolbarView(false);
}

void TMainForm::ApplyToolbarView(bool refill, bool loadImages) {
    using namespace commands;
    const ToolbarView& view = ToolbarSettings();
    Options().Toolbars = {static_cast<std::uint8_t>(view.displayState), static_cast<std::uint8_t>(view.style),
                          static_cast<std::uint8_t>(view.position)};
    if (!Band || Bars.empty())
        return;
    const bool vertical = view.Position() != 0;
    if (refill && loadImages) {
        const TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
        LoadToolbarImages(layout.CompactSpacing, layout.ButtonSize);
    }
    const bool turned = vertical != bandVertical_;
    bandVertical_ = vertical;
    if (refill || turned) {
        const int sideWidth = GetVerticalBandWidth();
        int height = 0;
        for (TCommandBar* bar : Bars) {
            const int t = bar->ToolbarIndex();
            FillToolbarBar(*bar, vertical);
            if (BarSizesToolbarBand(t))
                height = std::max(height, bar->Height());
        }
        Band->SetAlign(alNone);
        if (vertical)
            Band->SetBounds(0, 0, sideWidth, ClientHeight());
        else
            Band->SetBounds(0, 0, ClientWidth(), height + 2);
    }
    if (IsToolbarAutoHide()) {
        // Hidden automatically, the band takes no room: it floats along its edge when shown.
        Band->SetAlign(alNone);
        ShowAutoHiddenBand(false);
    } else {
        Band->SetAlign(!vertical ? alTop : view.Position() == 1 ? alLeft : alRight);
        Band->SetVisible(view.displayState == 1);
    }
    bandLength_ = -1;
    LayOutBand();
    for (TCommandBar* bar : Bars)
        if (bar->HasWindow())
            InvalidateRect(bar->Handle(), nullptr, TRUE);
    if (Band->HasWindow())
        InvalidateRect(Band->Handle(), nullptr, TRUE);
    InvalidateUI();
}

std::uint32_t TMainForm::WantedToolbars() const {
    using namespace commands;
    const TToolbarSettings& settings = GetToolbarManager().ActiveSettings();
    std::uint32_t wanted = 0;
    // The classic style shows its one toolbar (and the object toolbars below); the tool bands
    // every general toolbar the layout enables and the Help toolbar.
    if (settings.Kind == 1) {
        wanted |= 1u << kClassicToolbar;
    } else {
        for (int j = 0; j < 10; ++j)
            if (settings.IsToolbarEnabled(j))
                wanted |= 1u << j;
        if (settings.IsToolbarEnabled(kHelpToolbar))
            wanted |= 1u << kHelpToolbar;
    }
    // The context toolbars follow the active document; while the toolbars are customised they
    // are all shown when the layout asks for that, to be edited, and else none.
    const bool customizing = CustomizeToolbarsOpen();
    const std::uint32_t context =
        customizing ? (settings.ShowContextToolbarsWhileCustomizing ? kContextToolbarMask : 0u) : contextToolbars_;
    for (int j = kFirstContextToolbar; j <= kLastContextToolbar; ++j)
        if ((context & (1u << j)) && settings.IsToolbarEnabled(j))
            wanted |= 1u << j;
    // The document bar embedded in the band has its own slot there.
    if (Options().DocBar[1] == kDocBarEmbedded && DocumentBarWanted())
        wanted |= 1u << kDocumentBarToolbar;
    return wanted;
}

bool TMainForm::IsToolbarAutoHide() const {
    // Shown toolbars hide automatically in full-screen mode unless the settings keep them.
    const int shown = commands::ToolbarSettings().displayState;
    return !commands::CustomizeMode && (shown == 2 || (shown == 1 && !ElementShown(full_screen::kToolbars)));
}

bool TMainForm::ShouldHideToolbarBand() const {
    if (!Band || commands::CustomizeMode)
        return false;
    if (Band->Visible && !Band->IsIdle())
        return false;
    if (StartingUp || !App || !App->Active || !HasWindow() || !IsWindowEnabled(Handle()))
        return true;
    if (ActiveDocumentDragging())
        return true;
    // Over the window manager's frame of a maximised window, where the screen's top edge is, the
    // program hears nothing of the pointer: the display is asked.
    POINT pointer{};
    if (!GetPhysicalCursorPos(&pointer))
        return true;
    ScreenToClient(Handle(), &pointer);
    if (Band->Visible) {
        // A shown band stays while the pointer is near it.
        const RECT near{Band->Left() - 10, Band->Top() - 10, Band->Left() + Band->Width() + 10,
                        Band->Top() + Band->Height() + 10};
        if (PtInRect(&near, pointer))
            return false;
    }
    const int position = commands::ToolbarSettings().Position();
    const int frame = GetSystemMetrics(SM_CXFRAME);
    const int width = ClientWidth(), height = ClientHeight();
    // The edge where the toolbars stand, a few pixels into the window: from beyond the screen's
    // edge, as the pointer stops there.
    if (position == 0)
        return !(pointer.y <= 3 && pointer.x >= -10 && pointer.x <= width + 10);
    const bool alongSide = pointer.y >= 0 && pointer.y <= height;
    if (position == 1)
        return !(alongSide && pointer.x <= frame + 3);
    return !(alongSide && pointer.x >= width - frame - 3);
}

void TMainForm::ShowAutoHiddenBand(bool show) {
    if (!Band || Band->Visible == show)
        return;
    if (show) {
        const int position = commands::ToolbarSettings().Position();
        const int sideWidth = commands::GetVerticalBandWidth();
        if (position == 0)
            Band->SetBounds(0, 0, ClientWidth(), Band->Height());
        else
            Band->SetBounds(position == 2 ? ClientWidth() - sideWidth : 0, 0, sideWidth, ClientHeight());
        LayOutBand();
        Band->UpdateStates();
        Band->SetVisible(true);
        if (Band->HasWindow())
            SetWindowPos(Band->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        Band->SetVisible(false);
    }
}

void TMainForm::RevealHiddenBand() {
    if (IsToolbarAutoHide())
        ShowAutoHiddenBand(true);
}

void TMainForm::LayOutBand() {
    if (!Band || Bars.empty())
        return;
    const std::uint32_t wanted = WantedToolbars();
    // Down a side the band's length is the height its alignment gives it.
    const int length = bandVertical_ ? Band->Height() : ClientWidth();
    if (wanted != Band->VisibleSet || length != bandLength_ || (!bandVertical_ && Band->Width() != ClientWidth())) {
        // The last context toolbar that comes up is scrolled into view to be noticed.
        const std::uint32_t arriving = wanted & ~Band->VisibleSet & commands::kContextToolbarMask;
        if (arriving && !commands::CustomizeToolbarsOpen())
            Band->BringIntoView = 31 - std::countl_zero(arriving);
        Band->VisibleSet = wanted;
        bandLength_ = length;
        if (!bandVertical_)
            Band->SetBounds(0, 0, ClientWidth(), Band->Height());
        Band->Arrange(false);
    }
}

void TMainForm::CountForStatusBar(model::TDoc* active, ULONGLONG now) {
    if (!active) {
        counting_.clear();
        return;
    }
    // Rounds of documents no longer open are dropped.
    const std::vector<model::TDoc*> open = DocDispatcher().Documents();
    std::erase_if(counting_, [&](const auto& entry) {
        return std::none_of(open.begin(), open.end(),
                            [&](model::TDoc* document) { return document->serialNumber == entry.first; });
    });
    if (now - lastCountingSlice_ < kCountingGapMs)
        return;
    model::TDoc* document = DocumentToCount(active);
    if (!document)
        return;
    lastCountingSlice_ = now;
    if (CountingSlice(*document, counting_[document->serialNumber],
                      [] { return static_cast<std::uint64_t>(GetTickCount64()); }, kCountingSliceMs))
        uiStale_ = true;
}

model::TDoc* TMainForm::DocumentToCount(model::TDoc* active) {
    constexpr std::uint32_t kCountPanels = (1u << 7) | (1u << 8) | (1u << 9);
    if (!active || !StatusBar || !StatusBar->Visible || !(StatusBar->EnabledPanels & kCountPanels))
        return nullptr;
    // The active document first, then the others selected on the document bar; the first
    // whose round is not done gets the slice.
    std::vector<model::TDoc*> counted{active};
    for (model::TDoc* document : CountedSelection())
        if (document != active)
            counted.push_back(document);
    for (model::TDoc* document : counted) {
        const TCountingState& state = counting_[document->serialNumber];
        if (state.cursor >= 0 || state.stateKey != CountingStateKey(*document))
            return document;
    }
    return nullptr;
}

ULONGLONG TMainForm::IdleWorkDueIn(ULONGLONG now) {
    // The milliseconds until the soonest of them, 0 while none waits.
    ULONGLONG due = 0;
    const auto within = [&](ULONGLONG span, ULONGLONG since) {
        const ULONGLONG left = since >= span ? 1 : span - since;
        due = due == 0 ? left : std::min(due, left);
    };
    if (collector_ && collector_->CheckRequested())
        within(50, QuietTime());
    // A capture or drag keeps the re-sync waiting: the timer is not woken for it meanwhile.
    if (mouseResync_ && !GetCapture() && !ActiveDocumentDragging())
        within(kMouseResyncQuietMs, QuietTime());
    // Automatically hidden toolbars follow the pointer, which may be over another window or the
    // window manager's frame, where the program hears nothing of it.
    if (Band && IsToolbarAutoHide() && App && (App->Active || Band->Visible))
        within(kAutoHidePollMs, 0);
    if (collector_)
        if (const ULONGLONG left = collector_->WatchdogDueIn(now))
            within(left, 0);
    const std::vector<model::TDoc*> documents =
        DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
    model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    const std::uint32_t tick = GetTickCount() & 0x7FFFFFFFu;
    for (model::TDoc* document : documents) {
        if (document->highlight.state != 0)
            within(layout::kHighlightStepMs, now - lastHighlightStep_);
        if (document->split.on && document->split.renderPending)
            within(kSplitRenderQuietMs, QuietTime());
        if (document->caret.repaintPending)
            within(document->caret.repaintDue > tick ? document->caret.repaintDue - tick : 0, 0);
    }
    if (active && Listed(documents, active)) {
        if (active->occurrences.state >= 0)
            within(layout::kOccurrenceBatchMs, 0);
        // Asked last, and only when counting could be the soonest: finding the document to
        // count checks every counted document's state.
        const ULONGLONG since = now - lastCountingSlice_;
        const ULONGLONG countingLeft = since >= kCountingGapMs ? 1 : kCountingGapMs - since;
        if ((due == 0 || countingLeft < due) && DocumentToCount(active))
            within(kCountingGapMs, since);
    }
    return due;
}

std::vector<model::TDoc*> TMainForm::CountedSelection() const {
    if (!DocDispatcherExists() || DocDispatcher().selectedDocuments.size() < 2)
        return {};
    const std::vector<model::TDoc*> open = DocDispatcher().Documents();
    std::vector<model::TDoc*> selected;
    for (model::TDoc* document : DocDispatcher().selectedDocuments)
        if (Listed(open, document))
            selected.push_back(document);
    return selected.size() >= 2 ? selected : std::vector<model::TDoc*>{};
}
void SetControlBoardsUpdater(void (*update)(TWinControl& mainWindow)) { controlBoardsUpdater = update; }
QUILLORA_SERVICE_PORT(SetControlBoardsUpdater, controlBoardsUpdater != nullptr);
void SetUndockedBoardsWidth(int (*width)()) { undockedBoardsWidth = width; }
QUILLORA_SERVICE_PORT(SetUndockedBoardsWidth, undockedBoardsWidth != nullptr);

SIZE DocumentAreaSize(const TMainForm& form) {
    RECT client{};
    if (!form.ClientHandle || !GetClientRect(form.ClientHandle, &client))
        return SIZE{0, 0};
    // A document opened at start-up is placed before the boards first dock: it is sized for the
    // area they will leave.
    const int width = client.right - client.left - (undockedBoardsWidth ? undockedBoardsWidth() : 0);
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return SIZE{0, 0};
    return SIZE{width, height};
}
void SetFormatPaletteKeyHooks(const FormatPaletteKeyHooks& hooks) { PaletteKeyHooks() = hooks; }
QUILLORA_SERVICE_PORT(SetFormatPaletteKeyHooks, PaletteKeyHooks().keys != nullptr);

namespace {
void (*toolWindowsUpdater)() = nullptr;
std::vector<void (*)()>& ToolWindowHiders() {
    static std::vector<void (*)()> hiders;
    return hiders;
}
}  // namespace

void SetToolWindowsUpdater(void (*update)()) { toolWindowsUpdater = update; }
QUILLORA_SERVICE_PORT(SetToolWindowsUpdater, toolWindowsUpdater != nullptr);

namespace {
ShellDialogRoutines& DialogRoutines() {
    static ShellDialogRoutines routines;
    return routines;
}
}  // namespace

void SetShellDialogRoutines(const ShellDialogRoutines& routines) { DialogRoutines() = routines; }
QUILLORA_SERVICE_PORT(SetShellDialogRoutines, DialogRoutines().firstRunPersonalisation != nullptr);
const ShellDialogRoutines& GetShellDialogRoutines() { return DialogRoutines(); }

void AddToolWindowHider(void (*hide)()) {
    if (hide && std::find(ToolWindowHiders().begin(), ToolWindowHiders().end(), hide) == ToolWindowHiders().end())
        ToolWindowHiders().push_back(hide);
}

void RemoveToolWindowHider(void (*hide)()) { std::erase(ToolWindowHiders(), hide); }

void TMainForm::HideToolWindows() {
    // A copy: a hider may add or remove hiders.
    const std::vector<void (*)()> hiders = ToolWindowHiders();
    for (void (*hide)() : hiders)
        hide();
}

void TMainForm::UpdateUI() {
    if (updating_ || handlingException_ || Terminating())
        return;
    updating_ = true;
    uiStale_ = false;
    ++updateCount_;
    // The whole refresh addresses the active document, even when a command has another one as
    // its target while it refreshes (a pushed null stands for the active document).
    model::TDoc* target = DocDispatcherExists() ? ActiveDocument() : nullptr;
    if (target && !Listed(DocDispatcher().Documents(), target))
        target = nullptr;
    commands::CommandManager().PushCommandTargetDoc(target);
    try {
        RefreshTitle();
        commands::CommandManager().InvalidateStateCache();
        contextToolbars_ = 0;
        if (target) {
            try {
                contextToolbars_ = commands::ContextToolbarsOf(*target);
            } catch (...) {
            }
        }
        // An open document project shows its toolbar with or without a document.
        if (DocDispatcherExists() && DocDispatcher().Project())
            contextToolbars_ |= 1u << kProjectToolbar;
        LayOutBand();
        if (Band)
            Band->UpdateStates();
        UpdateDocumentBar();
        if (controlBoardsUpdater)
            controlBoardsUpdater(*this);
        if (toolWindowsUpdater)
            toolWindowsUpdater();
        if (StatusBar) {
            model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
            // The active document's counts, or the sums over the documents selected on the
            // document bar while the active one has no selection.
            std::vector<model::TDoc*> counted;
            if (active)
                counted.push_back(active);
            StatusBar->SelectedDocuments.clear();
            if (active && !active->HasSelection()) {
                const std::vector<model::TDoc*> selected = CountedSelection();
                if (!selected.empty()) {
                    counted = selected;
                    StatusBar->SelectedDocuments = selected;
                }
            }
            TStatusCounts sums;
            bool valid = !counted.empty();
            for (model::TDoc* document : counted) {
                const auto round = counting_.find(document->serialNumber);
                valid = valid && round != counting_.end() && round->second.valid;
                if (valid) {
                    sums.charactersWithoutSpaces += round->second.totals.charactersWithoutSpaces;
                    sums.characters += round->second.totals.characters;
                    sums.words += round->second.totals.words;
                }
            }
            StatusBar->CountsValid = valid;
            if (valid)
                StatusBar->Counts = sums;
            // Shown as the active view's setting says, and in full-screen mode only when kept.
            const TOptionsHolder& holder = GetOptionsHolder();
            const bool statusBarWanted =
                holder.ViewControlsFor(active && active->printPreview)[3] != 0 &&
                ElementShown(full_screen::kStatusBar);
            if (StatusBar->Visible != statusBarWanted)
                StatusBar->SetVisible(statusBarWanted);
            // The panes the user chose in the Status Bar dialog.
            const auto panes = static_cast<std::uint32_t>(Options().SBarPanels3);
            if (StatusBar->EnabledPanels != panes) {
                StatusBar->EnabledPanels = panes;
                StatusBar->Invalidate();
            }
            StatusBar->Refresh(active);
        }
    } catch (...) {
        // One faulty part of the interface must not stop the refresh.
    }
    commands::CommandManager().PopCommandTargetDoc();
    updating_ = false;
}

void TMainForm::IdleWork() {
    if (StartingUp || Terminating() || handlingException_ || !App || App->MainWindowForm != this)
        return;
    commands::CustomizeToolbarsIdle();
    const std::vector<model::TDoc*> documents =
        DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
    model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    const ULONGLONG now = GetTickCount64();
    for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
        model::TDoc* document = *it;
        if (now - lastHighlightStep_ >= 500)
            document->StepTemporaryHighlight();
        // The inactive pane is rendered again once the user has been quiet for half a second,
        // never while a header or footer is edited; a document no longer split drops the
        // request.
        if (!document->split.on)
            document->split.renderPending = false;
        else if (document->split.renderPending && QuietTime() >= kSplitRenderQuietMs &&
                 !document->IsEditingHeaderFooter())
            document->RenderInactivePane();
    }
    if (now - lastHighlightStep_ >= 500)
        lastHighlightStep_ = now;
    // The clipboard check once the user has been quiet for 50 ms, and the viewer-chain watchdog.
    if (collector_ && ClipboardManagerExists()) {
        if (collector_->CheckRequested() && QuietTime() >= 50)
            collector_->RunCheck();
        collector_->Watch(now);
    }
    // The Vodedi Daru window the last session showed, then the document it had active.
    if (vodediDaruWindowRequested_) {
        vodediDaruWindowRequested_ = false;
        commands::CommandManager().ExecuteCommand(6400);
        if (DocDispatcherExists() && !DocDispatcher().documentToActivate.empty()) {
            if (model::TDoc* document = DocDispatcher().FindDocument(DocDispatcher().documentToActivate, true))
                DocDispatcher().Activate(*document, true);
        }
        active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    }
    if (active && WritingTargetIdle(*active, now))
        uiStale_ = true;
    // The full-preview button of lists and galleries, unless the mouse is held by a drag.
    POINT cursor{};
    if (!GetCapture() && GetCursorPos(&cursor))
        HoverPreviewIdle(cursor);
    // "Show next misspelling" once the user has been quiet for 10 ms: the caret goes to the
    // next problem and its spelling menu opens. While the background check still runs without
    // a find the request stays and is tried again 10 ms later.
    if (nextMisspelling_ && active && App->Active && QuietTime() >= 10 && now - nextMisspellingTry_ >= 10) {
        nextMisspellingTry_ = now;
        if (JumpToNextSpellingProblem(*active) || active->backgroundSpellState != kBackgroundCheckRunning)
            nextMisspelling_ = false;
        uiStale_ = true;
    }
    // Rows picked on the bookmarks or index page enable or disable that page's buttons: a
    // change of their number refreshes the interface in this same pass.
    if (commands::Panels().TakeObjectPageSelectionChange())
        uiStale_ = true;
    // A print job's own message loop leaves the interface as it was until the job ends.
    if (uiStale_ && !layout::PrintingInProgress())
        UpdateUI();
    if (IsToolbarAutoHide()) {
        const bool hide = ShouldHideToolbarBand();
        if (hide == Band->Visible)
            ShowAutoHiddenBand(!hide);
    }
    if (mouseResync_ && ResyncMouse())
        mouseResync_ = false;
    if (DocumentBar && DocumentBar->Visible)
        DocumentBar->CheckHover();
    TDeferredMessage message;
    // A queued message waits while another box is open (one raised while it shows).
    if (!messageShown_ && OpenMessageDlgCount() == 0 && TakeDeferredMessage(message)) {
        messageShown_ = true;
        ShowDeferredMessage(message);
        messageShown_ = false;
    }
    PreloadOverusedWordsStep(QuietTime());
    // Timed repaints: of the active document, or of any while the active window is not
    // maximised; at most one per pass.
    docwindow::TDocForm* activeWindow = active ? docwindow::DocFormOf(*active) : nullptr;
    const bool maximised = activeWindow && activeWindow->WindowState() == wsMaximized;
    const std::vector<model::TDoc*> open = DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if ((*it == active || !maximised) && (*it)->RunScheduledRepaint())
            break;
    if (active && Listed(DocDispatcher().Documents(), active))
        active->SearchWordOccurrences();
    // The status bar's counts, a slice at a time.
    CountForStatusBar(active && Listed(DocDispatcher().Documents(), active) ? active : nullptr, now);
    // Print preview paints with the fixed default colours, the rest with the user's.
    TDocDispatcher::SelectPalette(active);
    // Whatever this pass or the messages before it changed (an edit, an open, a zoom, a view
    // change) may have given the timers work.
    PaceTimers();
}

void TMainForm::PaceTimers() {
    model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    const BackgroundSpelling& spelling = BackgroundSpellingHooks();
    const bool spellWork = active && spelling.hasWork && HasWindow() && IsWindowEnabled(Handle()) && spelling.hasWork(*active);
    const bool blinking = active && StatusBar && StatusBar->Target().reached;
    // The spellcheck steps (and a requested jump to the next misspelling is retried) every
    // 20 ms, each step a slice of a few milliseconds, so that a long document's first pass takes
    // a small share of the processor; a blink alone needs only a coarse beat, since each phase
    // lasts half a second.
    Pace(9, spellWork || nextMisspelling_ ? kSpellStepInterval : blinking ? 50 : 0);
    // Background layout waits for the user to be quiet for a while; a tenth of a second is
    // fine enough for that wait.
    const std::vector<model::TDoc*> laidOut = LaidOutInBackground(active);
    const bool layoutWork =
        std::any_of(laidOut.begin(), laidOut.end(), [](model::TDoc* document) { return BackgroundLayoutHasWork(*document); });
    Pace(1, layoutWork ? 100 : 0);
    Pace(10, active && StatusBar && StatusBar->SpellAnimating() ? 300 : 0);
    Pace(12, PeriodicCallback ? 150 : 0);
    // Housekeeping's checks count in seconds and minutes, so once a second is soon enough; it
    // has work only on a portable copy (whose drive may go away) or while a document has changes
    // to back up or keep a safe copy of.
    const bool changes = DocDispatcherExists() && std::ranges::any_of(DocDispatcher().Documents(), [](model::TDoc* document) {
                             return document->Modified() || document->Switch(model::DocSwitch::HasSafeCopy);
                         });
    // Files refused writing are reported, and missing spellcheckers offered, at a quiet moment;
    // a Vodedi Daru collecting in the background is saved with the safe copies.
    const bool reports = (DocDispatcherExists() && DocDispatcher().HasDeniedFiles()) ||
                         (spelling.spellcheckerOfferWaits && spelling.spellcheckerOfferWaits());
    const bool vodediDaru = ClipboardManagerExists() && ClipboardManager().HasClippyBank() &&
                            ClipboardManager().GetClippyBank().Document().Modified();
    // A document's backup interval runs from when it was opened, whether or not the timer did.
    TrackBackupTimes(GetTickCount64());
    Pace(100, changes || reports || vodediDaru || IsPortableCopy() ? 1000 : 0);
    // Idle work that falls due later (a quiet span, the gap between two slices, a timed repaint)
    // would otherwise wait for the next input or caret blink, which an inactive program does not
    // have: a timer of that span wakes the idle pass, and only while such work waits. Never
    // faster than every 10 ms (a clipboard another program holds open keeps the check waiting),
    // never slower than once a second (the watchdog's 5 s).
    const ULONGLONG due = IdleWorkDueIn(GetTickCount64());
    Pace(14, due == 0 ? 0 : static_cast<UINT>(std::clamp<ULONGLONG>(due, 10, 1000)));
}

std::vector<model::TDoc*> TMainForm::LaidOutInBackground(model::TDoc* active) {
    std::vector<model::TDoc*> documents;
    if (!active)
        return documents;
    documents.push_back(active);
    // Side by side, the other document of the pair is laid out as well.
    if (DocDispatcher().flags & DispatcherFlag::SideBySide)
        for (model::TDoc* side : {DocDispatcher().SideBySideFirst(), DocDispatcher().SideBySideSecond()})
            if (side && side != active)
                documents.push_back(side);
    return documents;
}

void TMainForm::Pace(UINT_PTR id, UINT interval) {
    UINT& running = pacedTimers_[id];
    if (running == interval || !HasWindow())
        return;
    running = interval;
    if (interval)
        StartTimer(id, interval);
    else
        StopTimer(id);
}

void TMainForm::TimerTick(UINT_PTR id) {
    if (StartingUp || Terminating() || handlingException_)
        return;
    if (commands::CommandManager().flags & commands::CommandFlag::LongSearch)
        return;
    model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    switch (id) {
        case 1:
            // Only the active document waits for its window's mouse drag to end.
            for (model::TDoc* document : LaidOutInBackground(active))
                if (BackgroundLayoutStep(*document, QuietTime(), document == active && ActiveDocumentInMouseDrag()))
                    uiStale_ = true;
            PaceTimers();
            break;
        case 9:
            // The background check waits while a settings dialog or any modal window is open.
            if (active && BackgroundSpellingHooks().timerTick && !ShowingSettingsDialog && IsWindowEnabled(Handle()))
                BackgroundSpellingHooks().timerTick(*active);
            // A reached writing target blinks.
            if (active && StatusBar)
                StatusBar->StepTargetBlink(GetTickCount64());
            PaceTimers();
            break;
        case 2:
            // The shared screen fonts most used come first; the rest are found last.
            if (model::FontManager)
                model::FontManager->SortSharedFonts();
            break;
        case 10:
            // The spellcheck icon's animation steps while the background pass runs.
            if (active && StatusBar && StatusBar->StepSpellAnimation())
                uiStale_ = true;
            PaceTimers();
            break;
        case 11: {
            // Middle-button scrolling of the active document (the platform's shortest interval);
            // once the mode has ended the timer stops until the next press.
            docwindow::TDocForm* form = active ? docwindow::DocFormOf(*active) : nullptr;
            if (form && form->HasFlag(docwindow::DocFlag::WheelScrolling))
                form->WheelScrollStep();
            else
                StopTimer(11);
            break;
        }
        case 12:
            if (PeriodicCallback)
                PeriodicCallback();
            break;
        case 100:
            Housekeeping();
            break;
        case 14:
            // Only wakes the idle pass that follows the message, where the due work runs.
            break;
        case 13: {
            // Something has been held over a document's button for a second: its document.
            model::TDoc* document = dragHoverDocument_;
            StartDragHoverTimer(nullptr);
            if (document && DocDispatcherExists() && Listed(DocDispatcher().Documents(), document)) {
                // The user is dragging, not switching documents: no activation sound.
                MutedSounds muted;
                DocDispatcher().Activate(*document, false);
            }
            UpdateUI();
            break;
        }
        default:
            break;
    }
}

void SetBackgroundSpelling(BackgroundSpelling hooks) { BackgroundSpellingHooks() = std::move(hooks); }
QUILLORA_SERVICE_PORT(SetBackgroundSpelling, BackgroundSpellingHooks().timerTick != nullptr);
bool JumpToNextSpellingProblem(model::TDoc& active) {
    return BackgroundSpellingHooks().jumpToNextProblem && BackgroundSpellingHooks().jumpToNextProblem(active);
}
namespace {
TypingPopups*& InstalledTypingPopups() {
    static TypingPopups* popups = nullptr;
    return popups;
}
}  // namespace
void SetTypingPopups(TypingPopups* popups) { InstalledTypingPopups() = popups; }
QUILLORA_SERVICE_PORT(SetTypingPopups, InstalledTypingPopups() != nullptr);
TypingPopups& GetTypingPopups() {
    static TypingPopups none;
    return InstalledTypingPopups() ? *InstalledTypingPopups() : none;
}
void PrepareForCommand() { GetTypingPopups().Hide(); }
bool TMainForm::TrackBackupTimes(ULONGLONG now) {
    if (!(Options().LoadSaveFlags & files::BackupOption::MakeBackups) || !DocDispatcherExists())
        return false;
    const std::vector<model::TDoc*> documents = DocDispatcher().Documents();
    // Documents no longer open are forgotten.
    std::erase_if(backupTimes_, [&](const auto& entry) {
        return std::none_of(documents.begin(), documents.end(),
                            [&](model::TDoc* document) { return document->serialNumber == entry.first; });
    });
    for (model::TDoc* document : documents)
        backupTimes_.try_emplace(document->serialNumber, now);
    return true;
}

void TMainForm::TimedBackups(ULONGLONG now) {
    if (!TrackBackupTimes(now))
        return;
    const ULONGLONG interval = static_cast<ULONGLONG>(files::MinutesBetweenBackups(Options().BackupMinDiff)) * 60000;
    for (model::TDoc* document : DocDispatcher().Documents()) {
        const auto slot = backupTimes_.find(document->serialNumber);
        // Backups are named after the document's file: a document never saved has none.
        if (!document->Modified() || document->Switch(model::DocSwitch::VodediDaru) ||
            document->Switch(model::DocSwitch::NeverSaved) || document->fileName.empty())
            continue;
        editing::DocHistory& history = editing::HistoryOf(*document);
        if (history.backupMark == history.lastDone)
            continue;
        if (document->ParagraphCount() >= 16384 && QuietTime() < 10000)
            continue;
        if (now - slot->second < interval)
            continue;
        try {
            if (GetFileAttributesW(document->fileName.c_str()) != INVALID_FILE_ATTRIBUTES)
                files::MakeBackupCopy(document, u"", 0);
            bool made = false;
            const int result = BackUpDocumentAsItIsNow(*document, files::BackupFlag::Always, made);
            slot->second = now;
            if (result != files::SaveResult::Ok)
                break;  // tried again at the next interval
            editing::MarkBackup(*document);
        } catch (...) {
            slot->second = now;
            break;
        }
    }
}

void TMainForm::Housekeeping() {
    // A portable copy whose drive went away (its folder is gone or no longer on the mount it
    // started from) closes at once, without questions: nothing can be saved there any more.
    if (IsPortableCopy() && !DriveBeingRemoved && !ProgramFolder().empty() ) {
        const std::string folder = WideToUtf8(ProgramFolder());
        if (programMount_.empty())
            programMount_ = platform::MountPointOf(folder);
        if (GetFileAttributesW(ProgramFolder().c_str()) == INVALID_FILE_ATTRIBUTES ||
            platform::MountPointOf(folder) != programMount_) {
            DriveBeingRemoved = DriveRemoved = true;
            PostMessageW(Handle(), WM_CLOSE, 0, 0);
            return;
        }
    }
    // With more than 1 GiB in use, the pools of lists, fragments, layout boxes, lines and XML
    // nodes give what they hold back to the allocator.
    if (PoolsOverMemoryLimit()) {
        PurgeListPool();
        model::TrimPools();
        TrimXmlPool();
        DropLayoutCaches(1024);
    }
    TimedBackups(GetTickCount64());
    // Safe copies every AutoSave minutes: of small documents at once, of large ones once the
    // user has been quiet for 10 s.
    const ULONGLONG now = GetTickCount64();
    const int minutes = Options().AutoSave;
    if (minutes > 0 && DocDispatcherExists() && now - lastSafeCopyPass_ >= static_cast<ULONGLONG>(minutes) * 60000) {
        lastSafeCopyPass_ = now;
        const std::vector<model::TDoc*> documents = DocDispatcher().Documents();
        for (model::TDoc* document : documents)
            if (document->ParagraphCount() < 16384 || QuietTime() >= 10000) {
                try {
                    files::SaveSafeCopy(*document);
                } catch (...) {
                    // A failed safe copy is tried again at the next pass.
                }
            }
        // The Vodedi Daru has no safe copy: its own file is brought up to date instead.
        SaveModifiedVodediDaru();
    }
    ReportAtQuietTime();
}

bool TMainForm::SaveModifiedVodediDaru() {
    if (!ClipboardManagerExists() || !ClipboardManager().HasClippyBank())
        return false;
    TClippyBank& bank = ClipboardManager().GetClippyBank();
    if (!bank.Document().Modified())
        return false;
    try {
        return bank.Save();
    } catch (...) {
        return false;  // tried again at the next pass
    }
}

void TMainForm::DropLayoutCaches(int count) {
    if (!DocDispatcherExists() || DocDispatcher().Documents().empty())
        return;
    // Each paragraph's screen widths are measured again when it is next painted; only memory is
    // given back.
    static std::minstd_rand random(static_cast<unsigned>(GetTickCount64()));
    const auto& documents = DocDispatcher().Documents();
    for (int i = 0; i < count; ++i) {
        model::TDoc* document = documents[random() % documents.size()];
        if (const int paragraphs = document->ParagraphCount(); paragraphs > 0)
            document->Paragraph(static_cast<int>(random() % static_cast<unsigned>(paragraphs)))->SetScreenWidths(nullptr);
    }
}

bool TMainForm::ReportAtQuietTime() {
    const bool denied = DocDispatcherExists() && DocDispatcher().HasDeniedFiles();
    if (!denied && QuietTime() < 5000)
        return false;
    // Never over something the user is doing: a dialog, a drag or an open menu.
    if (!HasWindow() || !IsWindowEnabled(Handle()) || GetCapture() || menuBarLoop || PopupMenuLoopActive())
        return false;
    if (denied) {
        std::string files;
        for (const std::u16string& path : DocDispatcher().TakeDeniedFiles())
            files += (files.empty() ? "" : "\r") + WideToUtf8(path);
        std::string text = OptionalMessage(kDeniedAccessMessage).text;
        std::size_t at = 0;
        for (const std::string& part : {files, WideToUtf8(ProgramFolder()), WideToUtf8(ProgramFilePath())})
            if (at = text.find("%s", at); at != std::string::npos) {
                text.replace(at, 2, part);
                at += part.size();
            }
        ShowOptionalMessage(text, 2, kDeniedAccessMessage);
        return true;
    }
    if (BackgroundSpellingHooks().offerMissingSpellcheckers)
        BackgroundSpellingHooks().offerMissingSpellcheckers();
    return false;
}

void TMainForm::StartDragHoverTimer(model::TDoc* document) {
    dragHoverDocument_ = document;
    if (!HasWindow())
        return;
    StopTimer(13);
    if (document)
        StartTimer(13, 1000);
}

void TMainForm::MarkWindowList() {
    commands::CommandManager().flags |= commands::CommandFlag::RebuildWindowList;
    uiStale_ = true;
}

void TMainForm::MarkDocumentBar(bool rebuild, bool showActive) {
    // A document opened, closed or activated: the window list of the menu bar follows.
    MarkWindowList();
    docBarRebuild_ = docBarRebuild_ || rebuild;
    docBarShowActive_ = docBarShowActive_ || showActive;
    uiStale_ = true;
}

void TMainForm::LayOutDocumentBar() {
    // Left to the next screen update, the bar's slot in the band (or its docked place) would
    // shrink the documents' area after a window just shown had taken its size from it. Only
    // the bar's place counts here: its buttons are made, and the active one brought into view,
    // at that update, once for all the windows shown meanwhile.
    LayOutBand();
    PlaceDocumentBar();
}

void TMainForm::RemoveDocumentButton(model::TDoc& document) {
    if (dragHoverDocument_ == &document)
        StartDragHoverTimer(nullptr);
    if (DocumentBar)
        DocumentBar->RemoveDocument(&document);
}

bool TMainForm::DocumentBarWanted() const {
    const TOptions& o = Options();
    const int count = DocDispatcherExists() ? static_cast<int>(DocDispatcher().Documents().size()) : 0;
    const bool evenForOne = !(o.ViewFlags & (1u << 8));
    // Docked on its own it goes in full-screen mode unless the settings keep it; in the band it
    // comes and goes with the toolbars.
    const bool embedded = o.DocBar[1] == kDocBarEmbedded;
    // While the toolbars are customised the band holds only toolbars.
    if (embedded && commands::CustomizeMode)
        return false;
    return o.DocBar[0] && (evenForOne || count > 1 || commands::CustomizeMode) && count > 0 &&
           (embedded || ElementShown(full_screen::kDocumentBar));
}

bool TMainForm::PlaceDocumentBar() {
    if (!DocumentBar)
        return false;
    if (!DocumentBarWanted()) {
        if (DocumentBar->Visible)
            DocumentBar->SetVisible(false);
        return false;
    }
    const TOptions& o = Options();
    TDocBar& bar = *DocumentBar;
    const int position = std::clamp<int>(o.DocBar[1], kDocBarEmbedded, kDocBarRight);
    const bool extensions = (o.ViewFlags >> 7) & 1, sorted = (o.ViewFlags >> 10) & 1, vertical = (o.ViewFlags >> 11) & 1;
    if (position != bar.Position || extensions != bar.ShowExtensions || sorted != bar.SortButtons ||
        vertical != bar.VerticalButtons || o.DocBar[2] != bar.Rows || o.DocBarWidth != bar.ListWidth) {
        docBarRebuild_ = true;
        docBarPlacedPosition_ = -1;
    }
    bar.Position = position;
    bar.ShowExtensions = extensions;
    bar.SortButtons = sorted;
    bar.VerticalButtons = vertical;
    bar.Rows = std::clamp<int>(o.DocBar[2], 1, 5);
    bar.ListWidth = o.DocBarWidth;
    if (!bar.GetContextMenu())
        bar.SetContextMenu(GetPopupMenu("DOCBAR"));
    commands::TCommandBar* slot =
        Bars.size() > static_cast<std::size_t>(commands::kDocumentBarToolbar) ? Bars[commands::kDocumentBarToolbar] : nullptr;
    if (position == kDocBarEmbedded && slot) {
        // In the band's slot, 3 pixels inside it.
        if (docBarPlacedPosition_ != position) {
            docBarPlacedPosition_ = position;
            const bool wasDocked = bar.Parent() == this;
            bar.SetAlign(alNone);
            bar.SetParent(slot);
            // The documents' area takes back the room the docked bar had.
            if (wasDocked) {
                Rearrange();
                if (HasWindow())
                    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            }
        }
        bar.SetBounds(3, 3, std::max(1, slot->Width() - 6), std::max(1, slot->Height() - 6));
        if (!bar.Visible)
            bar.SetVisible(true);
    } else if (docBarPlacedPosition_ != position || !bar.Visible) {
        docBarPlacedPosition_ = position;
        static constexpr TAlign kAligns[] = {alTop, alTop, alBottom, alLeft, alRight};
        // Unaligned while it takes its new size: still aligned to its old edge, the bar kept the
        // length it had there as its thickness at the new one.
        bar.SetAlign(alNone);
        if (bar.Parent() != this)
            bar.SetParent(this);
        const int extent = bar.WantedExtent();
        if (bar.Horizontal())
            bar.SetBounds(0, bar.Top(), ClientWidth(), extent);
        else
            bar.SetBounds(bar.Left(), 0, extent, ClientHeight());
        bar.SetAlign(kAligns[position]);
        bar.SetVisible(true);
        // A bar placed last goes to the very edge: the band stays above a bar at the top and
        // the status bar below a bar at the bottom.
        auto first = [](TControl* control, TAlign align) {
            if (control && control->Visible) {
                control->SetAlign(alNone);
                control->SetAlign(align);
            }
        };
        if (position == kDocBarTop && !bandVertical_)
            first(Band, alTop);
        if (position == kDocBarBottom)
            first(StatusBar, alBottom);
    }
    return true;
}

void TMainForm::UpdateDocumentBar() {
    if (!PlaceDocumentBar())
        return;
    TDocBar& bar = *DocumentBar;
    if (docBarRebuild_) {
        docBarRebuild_ = false;
        docBarShowActive_ = false;
        if (DocDispatcherExists()) {
            // The selection keeps only documents still open.
            std::vector<model::TDoc*>& selection = DocDispatcher().selectedDocuments;
            std::erase_if(selection, [](model::TDoc* d) { return !Listed(DocDispatcher().Documents(), d); });
            if (selection.size() == 1)
                selection.clear();
        }
        bar.Rebuild();
    } else if (docBarShowActive_) {
        docBarShowActive_ = false;
        bar.SetActiveDocument(DocDispatcherExists() ? ActiveDocument() : nullptr, true);
    } else {
        bar.SetActiveDocument(DocDispatcherExists() ? ActiveDocument() : nullptr, false);
    }
}

void TMainForm::RefreshCaptions() {
    if (!DocDispatcherExists())
        return;
    // Opening, saving and renaming refresh the captions; the recent documents and the window
    // list of the menu bar follow.
    commands::CommandManager().flags |=
        commands::CommandFlag::RebuildRecentDocuments | commands::CommandFlag::RebuildWindowList;
    for (model::TDoc* document : DocDispatcher().Documents())
        if (docwindow::TDocForm* window = docwindow::DocFormOf(*document)) {
            const std::u16string caption = commands::MenuServices().DocumentCaption(*document);
            if (window->Caption != caption) {
                window->Caption = caption;
                if (window->HasWindow())
                    SetWindowTextW(window->Handle(), caption.c_str());
            }
        }
}

void TMainForm::RefreshTitle() {
    std::u16string title = BaseTitle.empty() ? std::u16string(kProgramTitle) : BaseTitle;
    if (DocDispatcherExists())
        if (TDocProject* project = DocDispatcher().Project()) {
            std::u16string name = project->path;
            if (const std::size_t slash = name.find_last_of(u"/\\"); slash != std::u16string::npos)
                name.erase(0, slash + 1);
            if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0)
                name.erase(dot);
            title += u" - [Project \"" + name + u"\"]";
        }
    // A maximised document window has no title bar of its own: the main window's names it.
    if (docwindow::TDocForm* window = DocDispatcherExists() ? docwindow::ActiveDocForm() : nullptr)
        if (window->HasWindow() && IsZoomed(window->Handle()) && !window->Caption.empty())
            title += u" - [" + window->Caption + u"]";
    if (title != Caption) {
        Caption = title;
        if (HasWindow())
            SetWindowTextW(Handle(), title.c_str());
    }
}

void TMainForm::ClearStatusMessage() {
    if (StatusBar)
        StatusBar->SetMessage(0, {});
}

bool TMainForm::Terminating() { return ClosingConfirmed || (App && App->Terminated); }

model::TDoc* TMainForm::VodediDaruDocument() {
    return ClipboardManagerExists() ? &ClipboardManager().GetClippyBank().Document() : nullptr;
}

bool TMainForm::VodediDaruWindowShown() const {
    if (!ClipboardManagerExists() || !ClipboardManager().HasClippyBank() || !DocDispatcherExists())
        return false;
    model::TDoc* bank = &ClipboardManager().GetClippyBank().Document();
    if (!Listed(DocDispatcher().Documents(), bank))
        return false;
    docwindow::TDocForm* window = docwindow::DocFormOf(*bank);
    return window && window->HasWindow() && IsWindowVisible(window->Handle());
}

// The command line's "n" starts without the blank document, "dss" leaves the template folder
// and the settings untouched.
bool TMainForm::DontCreateNewDocSwitch() { return IsSwitchPresent(kSwitchDontCreateNewDoc); }
bool TMainForm::DontSaveSettingsSwitch() { return IsSwitchPresent(kSwitchDontSaveSettings); }

bool TMainForm::ChooseTemplateFile(std::u16string& path) {
    // The Open dialog titled for templates, with the template chooser's own preview mode; it
    // starts at the path (a folder, or a file in it) and remembers no folder. Templates of every
    // document type show, whichever type the Open dialog last used.
    TExOpenDialog dialog(this);
    dialog.Options = OpenOptionBit(ofPathMustExist) | OpenOptionBit(ofFileMustExist);
    dialog.FolderKind = -1;
    dialog.PreviewModeSlot = 1;
    dialog.Filter = WideToUtf8(OpenDocumentFilter());
    dialog.FilterIndex = kAllDocumentTypesFilter;
    dialog.DefaultExt = "rtf";
    dialog.Title = "Choose Document Template";
    if (FileExistsW(path)) {
        dialog.InitialDir = ExtractFilePathW(path);
        dialog.FileName = path;
    } else {
        dialog.InitialDir = path;
    }
    if (!dialog.Execute())
        return false;
    std::u16string chosen = dialog.FileName;
    if (dialog.Files().Count() > 0)
        chosen = Utf8ToWide(dialog.Files().Get(0));
    if (chosen.empty())
        return false;
    path = chosen;
    return true;
}

void TMainForm::PostQuit() {
    if (HasWindow())
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
}

void TMainForm::LastDocumentClosed() {
    // The tool windows work on the active document: none is left.
    HideToolWindows();
    uiStale_ = true;
    if (StatusBar)
        StatusBar->Refresh(nullptr);
}

void TMainForm::FormCloseQuery(TObject* sender, bool& canClose) {
    // A portable copy whose drive went away, a restart to take settings loaded from a file, a
    // restart for a new user folder (whose close was asked before), or a run that only prints or
    // converts (the ShutDown switch) closes at once: nothing of the main window's own is asked.
    // The close counts as confirmed, so that the Exit command learns it.
    if (DriveBeingRemoved || RestartAfterLoadingSettings || ProgramSwitches().shutDown ||
        (commands::CommandManager().flags & commands::CommandFlag::Restarting)) {
        ClosingConfirmed = true;
        canClose = true;
        return;
    }
    ClosingConfirmed = false;
    // The document windows were asked first (each offers to save its document); documents
    // without a window are asked here.
    canClose = false;
    if (ClosingInProgress)
        return;
    ClosingInProgress = true;
    // While toolbars are being customised their buttons and bars are half moved: the user ends
    // that first.
    bool all = !commands::CustomizeToolbarsOpen();
    try {
        if (all && DocDispatcherExists()) {
            const std::vector<model::TDoc*> documents = DocDispatcher().Documents();
            for (auto it = documents.rbegin(); it != documents.rend() && all; ++it)
                if (Listed(DocDispatcher().Documents(), *it) && !docwindow::DocFormOf(**it))
                    all = DocDispatcher().Host().QueryClose(**it);
        }
        // The documents stay open until the dispatcher goes, so that the settings saved at
        // exit list them for the next session.
        // The settings keep the window's placement outside full-screen mode.
        // The Vodedi Daru is saved, and data of an encrypted document may be taken off the
        // clipboard (optional message 12, whose Cancel keeps the program running).
        if (all && ClipboardManagerExists())
            all = ClipboardManager().CanClose();
        // The open document project is saved with the documents open now; when it cannot be
        // written (the user cancels the Retry question) the program stays open.
        if (all && DocDispatcherExists())
            if (TDocProject* project = DocDispatcher().Project())
                all = project->Save(project->path, DocDispatcher().ListedDocuments(), ActiveDocument());
        // A month-old update check is made before the program ends, unless the program is
        // already to be restarted.
        if (all && ProgramToRunAtExit().empty() && IsUpdateCheckDue())
            RunUpdateCheck();
        if (all && fullScreen_)
            ToggleFullScreen();
        if (all)
            ClosingConfirmed = true;
    } catch (...) {
        ClosingInProgress = false;
        throw;
    }
    ClosingInProgress = false;
    canClose = all;
}

namespace {

std::u16string ExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return Utf8ToWide(e.Message);
    } catch (const std::exception& e) {
        return Utf8ToWide(e.what());
    } catch (...) {
        return u"Unknown error";
    }
}

// "<folder>/<name>_Emergency saving<extension>" beside the document's file (in the last
// document folder for a document never saved).
std::u16string EmergencyPath(const model::TDoc& document) {
    std::u16string folder, name = document.fileName;
    if (const std::size_t slash = name.find_last_of(u'/'); slash != std::u16string::npos) {
        folder = name.substr(0, slash + 1);
        name.erase(0, slash + 1);
    }
    if (folder.empty())
        folder = files::GetFileFlow().LastDocumentFolder();
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    std::u16string extension;
    if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0) {
        extension = name.substr(dot);
        name.erase(dot);
    }
    if (name.empty())
        name = u"Document";
    if (extension.empty())
        extension = u".rtf";
    return folder + name + u"_Emergency saving" + extension;
}

std::string FileNameText(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u'/');
    return WideToUtf8(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

std::string Substitute(std::string text, const std::string& first, const std::string& second = {}) {
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, first);
        if (const std::size_t next = text.find("%s", at + first.size()); next != std::string::npos)
            text.replace(next, 2, second);
    }
    return text;
}

}  // namespace

void TMainForm::HandleException(std::exception_ptr error) {
    const std::u16string message = ExceptionText(error);
    model::TDoc* failed = model::TDoc::TakeFailedEditDocument();
    // Only a document still open is closed (the pointer is compared, never followed before).
    if (failed && !(DocDispatcherExists() && Listed(DocDispatcher().Documents(), failed)))
        failed = nullptr;
    if (handlingException_ || !failed) {
        ShowErrorBox(message);
        return;
    }
    handlingException_ = true;
    const TWindowState state = WindowState();
    const bool minimise = HasWindow() && IsWindowVisible(Handle());
    if (minimise)
        SetWindowState(wsMinimized);
    const std::string name = FileNameText(failed->fileName);
    try {
        ShowErrorMessage(Substitute("%s. Document \"%s\" will be closed.", WideToUtf8(message), name));
        const bool vodediDaru = failed->Switch(model::DocSwitch::VodediDaru);
        if (failed->Modified() && !vodediDaru &&
            ShowMessageBox(Substitute("Document \"%s\" was modified. Quillora could try to save it under a different "
                                      "name. Would you like to save this document under a different name?",
                                      name),
                           mkWarning, ButtonBit(mbYes) | ButtonBit(mbNo)) == 6) {
            const std::u16string path = EmergencyPath(*failed);
            int result = files::SaveResult::Failed;
            try {
                result = files::SaveToFile(*failed, path);
            } catch (...) {
                result = files::SaveResult::Failed;
            }
            // The user is told when the rescue copy could not be written.
            if (result != files::SaveResult::Ok)
                ShowErrorMessage(Substitute("Document \"%s\" could not be saved as \"%s\".", name, WideToUtf8(path)));
        }
    } catch (...) {
    }
    try {
        failed->SetModified(false);
        DocDispatcher().CloseDocument(failed, true);
    } catch (...) {
    }
    if (StatusBar)
        StatusBar->SetMessage(0, {});
    if (minimise)
        SetWindowState(state);
    handlingException_ = false;
    uiStale_ = true;
}

void TMainForm::GrowServiceBitmap(int width, int height) {
    // The windows paint through the one off-screen bitmap, made the size of the screen: a main
    // window stretched over more than one screen would leave the rest unpainted.
    if (!ServiceBitmap || (width <= ServiceBitmap->Width && height <= ServiceBitmap->Height))
        return;
    const int oldWidth = ServiceBitmap->Width, oldHeight = ServiceBitmap->Height;
    const HBITMAP old = ServiceBitmap->DibHandle();
    ServiceBitmap->Width = std::max(width + 32, oldWidth);
    ServiceBitmap->Height = std::max(height + 32, oldHeight);
    ServiceBitmap->AllocateBits();
    // Without memory for the larger one the old bitmap stays, and so must its size.
    if (ServiceBitmap->DibHandle() == old) {
        ServiceBitmap->Width = oldWidth;
        ServiceBitmap->Height = oldHeight;
    }
}

void TMainForm::ApplicationActivated(bool active) {
    uiStale_ = true;
    if (active) {
        // The caret width may have been changed in the desktop's settings meanwhile.
        model::ReadDefaultCaretThickness();
        // Files may have changed in the clip library and the favourites folder meanwhile.
        ProgramFileFlow().ClipLibraryChanged();
        commands::CommandManager().flags |= commands::CommandFlag::RebuildFavourites;
        // The system-wide hot keys belong to the active program only.
        if (commands::HotKeyManagerExists())
            commands::HotKeyManager().RegisterSystemHotKeys(commands::kSystemWideCommands);
        return;
    }
    if (Terminating())
        return;
    if (commands::HotKeyManagerExists()) {
        // Ctrl taps made before the user went to another program do not count towards the
        // three that open fast navigation.
        commands::HotKeyManager().ctrlReleaseTime = 0;
        commands::HotKeyManager().UnregisterSystemHotKeys();
    }
    // A found fragment blinking in the active document stops: the user has gone elsewhere.
    if (model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr)
        active->EndTemporaryHighlight();
}

void TMainForm::EscapeHotKey() {
    // Esc registered for a long operation or a drag. The registration acts only while one of
    // our windows has the focus or the capture, so an Esc that ends no drag was meant for the
    // focused control: it is given back to it once the registration is gone.
    commands::TCommandManager& manager = commands::CommandManager();
    if (manager.flags & commands::CommandFlag::LongSearch) {
        if (App && App->Active) {
            manager.flags |= commands::CommandFlag::StopRequested;
            HotKeyManager().UnregisterEscapeHotKey();
        }
        return;
    }
    HWND captor = GetCapture();
    if (captor)
        SendMessageW(captor, WM_CANCELMODE, 0, 0);
    HotKeyManager().UnregisterEscapeHotKey();
    if (!captor) {
        keybd_event(VK_ESCAPE, 0, 0, 0);
        keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    }
}

void TMainForm::StartUpDone() {
    StartingUp = false;
    commands::StartupPainting = false;
    // The documents opened while starting may wait for background layout.
    PaceTimers();
    if (ProgramSwitches().shutDown) {
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
        return;
    }
    // A print the command line asked for ends once its documents are printed: no question
    // and no update check stand in its way.
    if (StartMode() == 2)
        return;
    if (Band && Band->HasWindow())
        InvalidateRect(Band->Handle(), nullptr, TRUE);
    uiStale_ = true;
    TOptions& o = Options();
    if (OfferFirstRunPersonalisation && (o.RunCount == 0 || (o.GeneralFlags & kGeneralOfferPersonalisation))) {
        o.GeneralFlags &= ~kGeneralOfferPersonalisation;
        OfferPersonalisation();
    }
    // The monthly update check, once the window stands.
    if (IsUpdateCheckDue())
        RunUpdateCheck();
}

void TMainForm::OfferPersonalisation() {
    // The long captions need the wide buttons.
    TMessageBoxCaptions own;
    own.captions[mbYes] = "&Yes, let's do it right now";
    own.captions[mbNo] = "&No, I will do it later";
    own.wide = true;
    const int answer = ShowMessageBox("Thanks for installing Quillora Word Processor.\r\rYou might want to set up Quillora "
                                      "right away to suit your own tastes. This will take only a couple of minutes.\r",
                                      mkConfirmation, ButtonBit(mbYes) | ButtonBit(mbNo), own);
    if (answer == IDYES) {
        if (GetShellDialogRoutines().firstRunPersonalisation)
            GetShellDialogRoutines().firstRunPersonalisation();
    } else
        ShowInfoMessage("You can always personalize Quillora to your liking through the \"View\" and \"Tools\" commands "
                        "of the main menu at the top of the Quillora window. You can also right-click various GUI "
                        "elements for additional settings.");
}

void TMainForm::ControlProc(TMessage& message) {
    switch (message.Msg) {
        case WM_ENTERMENULOOP:
        case WM_EXITMENULOOP:
            menuBarLoop = message.Msg == WM_ENTERMENULOOP && message.WParam == FALSE;
            break;
        case kStartUpDoneMessage:
            StartUpDone();
            return;
        case kSessionEndMessage:
            EndRunOnSignal(*this);
            return;
        case kHandOverMessage:
            ServeHandOverRequests();
            return;
        case WM_TIMER:
            TimerTick(static_cast<UINT_PTR>(message.WParam));
            return;
        case WM_WINDOWPOSCHANGING: {
            TCommandForm::ControlProc(message);
            auto* pos = reinterpret_cast<WINDOWPOS*>(message.LParam);
            if (pos && !(pos->flags & SWP_NOSIZE) && !Terminating() && !handlingException_) {
                pos->cx = std::max(pos->cx, kMinMainWindowSize);
                pos->cy = std::max(pos->cy, kMinMainWindowSize);
                GrowServiceBitmap(pos->cx, pos->cy);
            }
            return;
        }
        case WM_GETMINMAXINFO:
            TCommandForm::ControlProc(message);
            if (message.LParam)
                FullScreenMinMax(*reinterpret_cast<MINMAXINFO*>(message.LParam));
            return;
        case WM_WINDOWPOSCHANGED:
            TCommandForm::ControlProc(message);
            LayOutBand();
            uiStale_ = true;
            // The instances panel lies over the status bar where its width put it: it moves
            // with the bar now, not at the next idle pass.
            if (StatusBar && StatusBar->InstancesPanelShown())
                UpdateUI();
            return;
        case WM_ACTIVATEAPP:
            TCommandForm::ControlProc(message);
            ApplicationActivated(message.WParam != 0);
            return;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
            // Keys no control took: the hot keys.
            if (message.Msg == WM_KEYDOWN)
                HotKeyManager().HandleKeyDown(message);
            else if (message.Msg == WM_SYSKEYDOWN)
                HotKeyManager().HandleSysKeyDown(message);
            else
                HotKeyManager().HandleSysChar(message);
            if (message.Result)
                return;
            break;
        case WM_HOTKEY:
            if (message.WParam == 50)
                EscapeHotKey();
            else {
                struct Restore {
                    bool& flag;
                    bool outer;
                    ~Restore() { flag = outer; }
                } restore{systemHotKeyCommand_, systemHotKeyCommand_};
                systemHotKeyCommand_ = true;
                commands::CommandManager().ExecuteCommand(static_cast<commands::CommandId>(message.WParam));
            }
            return;
        case WM_FONTCHANGE:
            // The installed fonts changed: the font manager lists them afresh and tells the
            // program (documents laid out again, the symbols window's font list); the font
            // boxes follow at the next refresh.
            TCommandForm::ControlProc(message);
            if (model::FontManager && !Terminating())
                model::FontManager->Refresh();
            uiStale_ = true;
            return;
        case WM_DRAWCLIPBOARD:
            if (!Terminating()) {
                if (!joiningChain_) {
                    commands::CommandManager().flags |= commands::CommandFlag::ClipboardChanged;
                    commands::CommandManager().InvalidateStateCache();
                    if (collector_)
                        collector_->RequestCheck();
                    lastInput_ = GetTickCount64();
                    uiStale_ = true;
                }
                if (collector_)
                    collector_->ChangeMessageReceived();
            }
            if (nextViewer_)
                SendMessageW(nextViewer_, WM_DRAWCLIPBOARD, message.WParam, message.LParam);
            return;
        case WM_CHANGECBCHAIN: {
            const HWND removed = reinterpret_cast<HWND>(message.WParam);
            const HWND next = reinterpret_cast<HWND>(message.LParam);
            if (removed == nextViewer_)
                nextViewer_ = next == Handle() ? nullptr : next;
            else if (nextViewer_)
                SendMessageW(nextViewer_, WM_CHANGECBCHAIN, message.WParam, message.LParam);
            return;
        }
        case WM_DROPFILES:
            if (DocDispatcherExists())
                DocDispatcher().HandleDroppedFiles(reinterpret_cast<void*>(message.WParam), 0);
            DragFinish(reinterpret_cast<HDROP>(message.WParam));
            return;
        case WM_QUERYENDSESSION:
            message.Result = MayClose() ? 1 : 0;
            if (message.Result && DocDispatcherExists())
                DocDispatcher().CloseAll();
            return;
        default:
            break;
    }
    TCommandForm::ControlProc(message);
}
