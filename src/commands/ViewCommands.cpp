// The View executor: what the document windows show, the view modes, zoom steps, header and
// footer editing and the split view. Settings change through the shell's options; after every
// command the main window refreshes its bars.
#include <algorithm>

#include "commands/CommandPorts.h"
#include "commands/FormatCommands.h"
#include "docwindow/DocForm.h"
#include "model/Document.h"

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

constexpr int kMinimumZoom = 10;
constexpr int kMaximumZoom = 500;
constexpr int kZoomStep = 10;

// On/off settings and whether the document windows are laid out again after them.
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
    {8110, CommandOption::HideWhiteSpace, true},  {8131, CommandOption::DimInactivePane, true},
    {8132, CommandOption::FollowLinksIntoPane, false},
};

void ToggleOption(CommandOption option, TDoc* document, bool relayout) {
    const CommandOption copy = ViewCopyOption(option, document);
    Shell().SetOption(copy, Shell().Option(copy) ? 0 : 1);
    if (relayout)
        Shell().RelayoutAllWindows();
}

void StepZoom(TDoc& document, int direction) {
    const int zoom = std::clamp(document.Zoom() + direction * kZoomStep, kMinimumZoom, kMaximumZoom);
    if (zoom == document.Zoom())
        return;
    document.SetZoom(zoom, nullptr);
    if (docwindow::TDocForm* form = docwindow::DocFormOf(document))
        docwindow::RefreshDocFormLayout(form);
}

void RunView(TCommandManager& manager, CommandId id) {
    TDoc* document = manager.GetCommandTargetDoc();
    for (const ViewToggle& toggle : kToggles) {
        if (toggle.id == id) {
            ToggleOption(toggle.option, document, toggle.relayout);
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
    case 6120: case 6121: case 6122: case 6123: case 6124:
        Shell().SetOption(CommandOption::DocumentBarPosition, id - 6120);
        return;
    case 6500: {
        const bool on = Shell().Option(CommandOption::ControlBoardShown) == 0;
        Shell().SetOption(CommandOption::ControlBoardShown, on ? 1 : 0);
        if (!on && Shell().MouseMode() == MouseMode::PickFormat)
            manager.ExecuteCommand(700);
        return;
    }
    case 6520: case 6521: case 6522: case 6523: case 6524: case 6525: case 6526: case 6527: case 6528:
        Shell().SetOption(CommandOption::HeadingsLevel, id - 6520);
        return;
    case 6170: case 6171: case 6172: case 6173: case 6174: {
        // Page width, text width, whole page, two pages, 100 %.
        ZoomValue value{100, static_cast<std::uint8_t>(id == 6174 ? 0 : id - 6169)};
        manager.ExecuteCommandWithParam(206100, &value);
        return;
    }
    case 6160:
        // The zoom box of the toolbars is not reachable from here: the dialog stands in for it.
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
    case 7200: case 7410:
        if (!document)
            return;
        if (Shell().Option(CommandOption::HideWhiteSpace))
            manager.ExecuteCommand(8110);
        document->ToggleHeaderFooterMode(0, document->cursor.page, nullptr);
        return;
    case 8100: case 8101: case 8102:
        if (!document)
            return;
        if (id != 8101)
            document->SetSwitch(model::DocSwitch::TemporaryViewMode, false);
        document->SetViewMode(id == 8100 ? 1 : id == 8101 ? 0 : 2);
        if (docwindow::TDocForm* form = docwindow::DocFormOf(*document))
            docwindow::RefreshDocFormLayout(form);
        return;
    case 8125: case 8128:
        if (document)
            document->ToggleSplitView();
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

}  // namespace commands
