// The View executor: what the document windows show, the view modes, zoom steps, header and
// footer editing and the split view. Settings change through the shell's options; after every
// command the main window refreshes its bars.
#include <algorithm>

#include "commands/CommandPorts.h"
#include "commands/FileToolsInternal.h"
#include "commands/FormatCommands.h"
#include "commands/Toolbars.h"
#include "docwindow/DocForm.h"
#include "editing/DocumentOperations.h"
#include "commands/CommandInternal.h"
#include "editing/EditingHost.h"
#include "layout/HeaderFooterView.h"
#include "layout/ViewArrange.h"
#include "layout/PaintBoxes.h"
#include "model/Document.h"
#include "model/CompoundFragment.h"
#include "model/Shapes.h"
#include "model/ObjectHandles.h"
#include "editing/EditingEntry.h"

namespace commands {

CommandOption ViewCopyOption(CommandOption option, const model::TDoc* document) {
    if (!document || !document->printPreview)
        return option;
    switch (option) {
    case CommandOption::HorizontalRuler: return CommandOption::PreviewHorizontalRuler;
    case CommandOption::VerticalRuler: return CommandOption::PreviewVerticalRuler;
    case CommandOption::Scrollbars: return CommandOption::PreviewScrollbars;
    case CommandOption::StatusBar: return CommandOption::PreviewStatusBar;
    default: return option;
    }
}

namespace {

using model::TDoc;

constexpr int kViewCommandsMinimumZoom = 10;
constexpr int kViewCommandsMaximumZoom = 500;
constexpr int kZoomStep = 10;

// On/off settings and whether the document windows are laid out again after them (the white
// space setting lays them out itself, each keeping the page in view in its place).
struct ViewToggle {
    CommandId id;
    CommandOption option;
    bool relayout;
};
constexpr ViewToggle kToggles[] = {
    {6000, CommandOption::SpecialSymbols, true},  {6020, CommandOption::MarginBorders, true},
    {6060, CommandOption::HorizontalRuler, true}, {6065, CommandOption::VerticalRuler, true},
    {6100, CommandOption::DocumentBarShown, false}, {6131, CommandOption::DocumentBarExtensions, false},
    {6132, CommandOption::DocumentBarSorted, false}, {6133, CommandOption::DocumentBarVertical, false},
    {6140, CommandOption::StatusBar, false},      {6510, CommandOption::ControlBoardHover, false},
    {8110, CommandOption::HideWhiteSpace, false}, {8131, CommandOption::DimInactivePane, true},
    {8132, CommandOption::FollowLinksIntoPane, false},
};

void ViewCommandsToggleOption(CommandOption option, TDoc* document, bool relayout) {
    const CommandOption copy = ViewCopyOption(option, document);
    Shell().SetOption(copy, Shell().Option(copy) ? 0 : 1);
    if (relayout)
        Shell().RelayoutAllWindows();
}

void StepZoom(TDoc& document, int direction) {
    const int zoom = std::clamp(document.Zoom() + direction * kZoomStep, kViewCommandsMinimumZoom, kViewCommandsMaximumZoom);
    if (zoom == document.Zoom())
        return;
    layout::ZoomView(document, zoom);
    if (docwindow::TDocForm* form = docwindow::DocFormOf(document))
        docwindow::RefreshDocFormLayout(form);
}

// The Control Board's panel sets (bits 0-10 for the eleven panels).
constexpr int kPanelCount = 11;
constexpr std::int32_t kAllPanels = (1 << kPanelCount) - 1;

struct PanelSets {
    std::int32_t off = Shell().Option(CommandOption::ControlBoardSwitchedOff) & kAllPanels;
    std::int32_t second = Shell().Option(CommandOption::ControlBoardSecondBoard) & kAllPanels;
    void Store() const {
        Shell().SetOption(CommandOption::ControlBoardSwitchedOff, off);
        Shell().SetOption(CommandOption::ControlBoardSecondBoard, second);
    }
};

void TogglePanel(int panel) {
    PanelSets sets;
    const std::int32_t bit = 1 << panel;
    if (sets.off & bit) {
        sets.off &= ~bit;
        sets.Store();
        Panels().ShowPanel(panel, true);
    } else if (sets.second & bit) {
        sets.second &= ~bit;
        sets.Store();
        Panels().NormaliseBoardPages();
        Panels().ShowPanel(panel, true);
        Panels().RebuildBoard(2);
    } else {
        sets.off |= bit;
        sets.Store();
        Panels().NormaliseBoardPages();
        Panels().ShowPanel(panel, false);
    }
}

void ToggleSecondBoardPanel(int panel) {
    PanelSets sets;
    const std::int32_t bit = 1 << panel;
    if (sets.off & bit) {
        sets.off &= ~bit;
        sets.second |= bit;
        sets.Store();
        Panels().RebuildBoard(2);
        Panels().SelectBoardPage(2, panel);
        return;
    }
    if (sets.second & bit) {
        sets.second &= ~bit;
        sets.off |= bit;
        sets.Store();
        Panels().NormaliseBoardPages();
        Panels().RebuildBoard(2);
        return;
    }
    sets.second |= bit;
    if ((sets.off | sets.second) == kAllPanels) {
        // Nothing would stay on the first board: the second board becomes the only one.
        sets.second = 0;
        sets.Store();
        Shell().SetOption(CommandOption::ControlBoardPosition, 1);
        Panels().SelectBoardPage(1, panel);
        return;
    }
    sets.Store();
    for (int other = kPanelCount - 1; other >= 0; --other) {
        if (!((sets.off | sets.second) & (1 << other))) {
            Panels().SelectBoardPage(1, other);
            break;
        }
    }
    Panels().RebuildBoard(1);
    Panels().SelectBoardPage(2, panel);
}

// 6501 and 6502: the close buttons of the left and the right board.
void CloseBoard(TCommandManager& manager, bool left) {
    if (Shell().Option(CommandOption::ControlBoardPosition) != 2) {
        manager.ExecuteCommand(6500);
        return;
    }
    PanelSets sets;
    const int page = Panels().BoardPage(2);
    if (left)
        sets.off = kAllPanels & ~sets.second;  // only the right board's panels stay
    else
        sets.off |= sets.second;
    sets.second = 0;
    sets.Store();
    Shell().SetOption(CommandOption::ControlBoardPosition, left ? 1 : 0);
    if (left && page >= 0)
        Panels().SelectBoardPage(1, page);
    Panels().RebuildBoard(1);
}

void SetBoardPosition(int position) {
    PanelSets sets;
    sets.second = 0;
    if (position == 2) {
        if (sets.off) {
            sets.second = sets.off;
            sets.off = 0;
        } else {
            // Up to five panels from the last one down, never the page the first board shows.
            const int current = Panels().BoardPage(1);
            int moved = 0;
            for (int panel = kPanelCount - 1; panel >= 0 && moved < 5; --panel) {
                if (panel == current)
                    continue;
                sets.second |= 1 << panel;
                ++moved;
            }
        }
    }
    sets.Store();
    Shell().SetOption(CommandOption::ControlBoardPosition, position);
    // The second board's shown page must be one of its own pages now.
    Panels().NormaliseBoardPages();
    Panels().RebuildBoard(1);
    Panels().RebuildBoard(2);
}

void ToggleFullScreen(TCommandManager& manager) {
    PlayEvent(3020);
    const bool entering = !Shell().FullScreen();
    if (!Shell().ToggleFullScreen())
        return;
    // A Control Board not allowed in full screen takes the pick-format mode with it.
    if (entering && Shell().MouseMode() == MouseMode::PickFormat &&
        !(Shell().Option(CommandOption::FullScreenAllowances) & 0x10))
        manager.ExecuteCommand(700);
}

// The windows in spotlight mode show the settings' new spotlight.
void RepaintSpotlightWindows() {
    for (TDoc* document : Shell().OpenDocuments())
        if (document && document->spotlight)
            document->Repaint();
}

// The spotlight on or off in the document; its first use asks for the settings first and
// switches it on only when they are confirmed.
void SwitchSpotlight(TDoc* document, bool on) {
    if (!document)
        return;
    if (Dialogs().SpotlightNeedsSetUp() && !Dialogs().SpotlightSettings())
        return;
    if (on == (document->spotlight != 0))
        return;
    // A spotlight kept in the window's middle has room above the first page and below the last:
    // the pages are arranged again, switching on centres the band, switching off scrolls the
    // room away.
    const int roomBefore = layout::SpotlightHalfBand(*document);
    document->spotlight = on ? 1 : 0;
    const int room = on ? layout::SpotlightHalfBand(*document) : roomBefore;
    if (room > 0) {
        document->ArrangePages();
        if (on) {
            layout::RequestSpotlightRecentre(*document);
        } else {
            document->PushFlag(model::DocSwitch::NoRepaint);
            document->ScrollTo(document->scroll.x, document->scroll.y - room);
            document->PopFlag();
        }
    }
    document->Repaint();
}

// While a header or footer is edited: 7350 edits the other one of the current page; 7400 and
// 7401 walk the pages before or after it to the first whose header (or footer, as edited now)
// is another story or belongs to another section, and edit that one.
void WalkHeadersFooters(TDoc& document, CommandId id) {
    if (!document.IsEditingHeaderFooter())
        return;
    const int page = document.editedHeaderFooterPage;
    std::uint32_t header = 0, footer = 0;
    if (!document.GetPageHeaderFooter(page, header, footer))
        return;
    const bool footerEdited = footer != 0 && document.editedHeaderFooter == footer;
    if (id == 7350) {
        if (const std::uint32_t other = footerEdited ? header : footer)
            document.EnterHeaderFooter(other, page);
        return;
    }
    if (id == 7401 && !document.PaginatedToEnd())
        document.CompletePagination();
    const model::TSection* section = document.GetSectionOfPage(page);
    for (int at = page + (id == 7401 ? 1 : -1); at >= 0; at += id == 7401 ? 1 : -1) {
        if (!document.GetPageHeaderFooter(at, header, footer))
            return;
        const std::uint32_t object = footerEdited ? footer : header;
        if (object != 0 && (object != document.editedHeaderFooter || document.GetSectionOfPage(at) != section)) {
            document.EnterHeaderFooter(object, at);
            return;
        }
    }
}

void RunView(TCommandManager& manager, CommandId id) {
    if (id >= 6420 && id <= 6430) {
        TogglePanel(id - 6420);
        return;
    }
    if (id >= 6450 && id <= 6460) {
        ToggleSecondBoardPanel(id - 6450);
        return;
    }
    TDoc* document = manager.GetCommandTargetDoc();
    for (const ViewToggle& toggle : kToggles) {
        if (toggle.id == id) {
            ViewCommandsToggleOption(toggle.option, document, toggle.relayout);
            return;
        }
    }
    switch (id) {
    case 6080: case 6081: {
        const CommandOption copy = ViewCopyOption(CommandOption::Scrollbars, document);
        Shell().SetOption(copy, Shell().Option(copy) ^ (id == 6080 ? 1 : 2));
        Shell().RelayoutAllWindows();
        return;
    }
    case 6070: case 6071: case 6072:
        ToolbarSettings().displayState = id - 6070;
        Shell().ApplyToolbarView(false);
        return;
    case 6075: case 6076: case 6077:
        ToolbarSettings().position = id - 6075;
        Shell().ApplyToolbarView(false);
        return;
    case 6078: case 6079:
        if (ToolbarSettings().style == id - 6078)
            return;
        ToolbarSettings().style = id - 6078;
        Shell().ApplyToolbarView(true);
        return;
    case 6120: case 6121: case 6122: case 6123: case 6124:
        Shell().SetOption(CommandOption::DocumentBarPosition, id - 6120);
        return;
    case 6500: {
        const bool on = Shell().Option(CommandOption::ControlBoardShown) == 0;
        Shell().SetOption(CommandOption::ControlBoardShown, on ? 1 : 0);
        if (on)
            return;
        // The boards hide with the focus perhaps inside them: the document takes it back.
        if (document)
            Shell().ActivateDocumentWindow(*document);
        if (Shell().MouseMode() == MouseMode::PickFormat)
            manager.ExecuteCommand(700);
        return;
    }
    case 6501: case 6502:
        CloseBoard(manager, id == 6501);
        return;
    case 6505: case 6506: case 6507:
        SetBoardPosition(id - 6505);
        return;
    case 7000:
        ToggleFullScreen(manager);
        return;
    case 6400: {
        // The Vodedi Daru's window closes when it shows, else the Vodedi Daru opens.
        model::TDoc* daru = Shell().VodediDaru();
        if (daru && Shell().VodediDaruWindowVisible())
            Shell().CloseDocument(*daru, 1);
        else
            Shell().OpenDocument(std::u16string(), 7, 0);
        return;
    }
    case 6520: case 6521: case 6522: case 6523: case 6524: case 6525: case 6526: case 6527: case 6528:
        Shell().SetOption(CommandOption::HeadingsLevel, id - 6520);
        return;
    case 6550: case 6551: case 6570: case 6571: case 6575: case 6580: case 6581: case 6582: case 6583: case 6585:
        Panels().HeadingsPanelCommand(id);
        return;
    case 6170: case 6171: case 6172: case 6173: case 6174: {
        // Page width, text width, whole page, two pages, 100 %.
        ZoomValue value{100, static_cast<std::uint8_t>(id == 6174 ? 0 : id - 6169)};
        manager.ExecuteCommandWithParam(206100, &value);
        return;
    }
    case 6160:
        // The toolbars' zoom box drops its list down; without one in view, the Zoom dialog.
        if (!Shell().DropDownToolbarMenu(206100))
            manager.ExecuteCommand(6200);
        return;
    case 6200:
        if (document)
            Dialogs().ShowZoomDialog(*document);
        return;
    case 6195: case 6196:
        if (document)
            StepZoom(*document, id == 6195 ? -1 : 1);
        return;
    case 7340:
        // Same as Previous: a header or footer of the section's own goes only when the user agrees.
        if (!document || !document->IsEditingHeaderFooter())
            return;
        if (!editing::EditedHeaderFooterContinuesPrevious(*document) &&
            !editing::Host().AskOptional(20, "Do you want to remove this header/footer and use that of the previous "
                                             "section instead?"))
            return;
        document->PerformOperation(editing::EditAction::ToggleSameAsPrevious, nullptr);
        return;
    case 7200: case 7410:
        if (!document)
            return;
        if (Shell().Option(CommandOption::HideWhiteSpace))
            manager.ExecuteCommand(8110);
        if (document->IsEditingHeaderFooter()) {
            // Leaving: the selection goes, the caret returns to where it stood in the body and
            // the body shows active again.
            document->CollapseSelection(0);
            document->ToggleHeaderFooterMode(0, document->cursor.page, nullptr);
            document->SetCursor(document->cursor.paragraph, document->cursor.offset, 0, 0);
        } else {
            // Entering puts the caret at the start of the page's header: the toolbar's boxes
            // and the view follow it there as they do for a double click into the header.
            document->ToggleHeaderFooterMode(0, document->cursor.page, nullptr);
            if (document->IsEditingHeaderFooter()) {
                ShowCaretInOtherStory(*document);
                return;
            }
        }
        document->Repaint();
        return;
    case 8050:
        if (document)
            document->ScrollToNextSelected();
        return;
    case 6590: case 6591:
        if (TreePanelCommand tree = RegisteredTreePanelCommand())
            tree(id);
        return;
    case 7300:
        if (document) {
            layout::TBoxPaintState& paint = layout::BoxPaintState(*document);
            paint.MainTextHidden = !paint.MainTextHidden;
            document->Repaint();
        }
        return;
    case 7350: case 7400: case 7401:
        if (document) {
            WalkHeadersFooters(*document, id);
            ShowCaretInOtherStory(*document);
        }
        return;
    case 8100: case 8101: case 8102:
        if (!document)
            return;
        if (id != 8101)
            document->SetSwitch(model::DocSwitch::TemporaryViewMode, false);
        if (docwindow::TDocForm* form = docwindow::DocFormOf(*document))
            docwindow::SetDocFormViewMode(form, id == 8100 ? 1 : id == 8101 ? 0 : 2);
        else
            document->SetViewMode(id == 8100 ? 1 : id == 8101 ? 0 : 2);
        // The view chosen last is the one the next document of the same kind opens in.
        Shell().SetOption(document->documentFormat == model::DocFormat::PlainText ? CommandOption::NewPlainTextViewMode
                                                                                  : CommandOption::NewDocumentViewMode,
                          document->viewMode);
        return;
    case 8120: case 8122:
        SwitchSpotlight(document, id == 8120 ? !document || !document->spotlight : false);
        return;
    case 8121:
        if (Dialogs().SpotlightSettings())
            RepaintSpotlightWindows();
        return;
    case 8125: case 8128:
        if (document)
            document->ToggleSplitView();
        return;
    case 8129: case 8130:
        Shell().SetOption(CommandOption::SplitVertical, id == 8130 ? 1 : 0);
        if (document) {
            document->split.vertical = id == 8130;
            if (docwindow::TDocForm* form = docwindow::DocFormOf(*document))
                docwindow::RefreshDocFormLayout(form);
        }
        return;
    case 8126:
        if (document)
            document->SwapSplitPanes();
        return;
    case 8133:
        if (document)
            document->SwitchSplitPane(false);
        return;
    default:
        return;
    }
}

}  // namespace

void ExecuteViewCommand(const ExecutionFrame& frame) {
    RunView(*frame.manager, frame.id);
    Shell().RequestRefresh();
}

void ShowCaretInOtherStory(model::TDoc& document) {
    // The cursor names its new line already; the caret's place on the screen is still the old
    // story's until it is computed again, and scrolling reads that place. The formats at the
    // caret are taken again as after any caret move, or the toolbar's boxes would still show
    // the story left.
    document.SelectionChanged();
    document.ComputeCaretPosition();
    editing::Host().ScrollToCaret(document);
    // The whole area of the header or footer being edited comes into view.
    layout::ScrollToHeaderFooter(document);
    document.Repaint();
    Shell().RequestRefresh();
}

}  // namespace commands
