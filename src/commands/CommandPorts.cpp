/*
 * Keeps the process-wide pointers through which commands reach the subsystems above them. Each of
 * the five port groups starts on a static default object, an installer swaps the pointer, and the
 * matching accessor dereferences it, so those accessors work before anything is installed. The
 * base ShellPort also answers from state held here: fixed option defaults, and session copies of
 * the contents, index and drop-cap choices. AutoCorrect and the tree-panel handler have no default
 * object, so their callers have to test for null.
 */
#include "commands/CommandPorts.h"
#include "platform/ServicePorts.h"

namespace commands {

namespace {

ShellPort defaultShell;
ProofingPort defaultProofing;
FormatsPort defaultFormats;
PanelsPort defaultPanels;
DialogsPort defaultDialogs;
// Never null: the installers turn a null argument back into the default's address, which lets the
// accessors dereference without a check.
ShellPort* shell = &defaultShell;
ProofingPort* proofing = &defaultProofing;
FormatsPort* formats = &defaultFormats;
PanelsPort* panels = &defaultPanels;
DialogsPort* dialogs = &defaultDialogs;

// The settings' defaults: a title, three levels, right-aligned page numbers after dots.
model::TGenerateTOC_Options DefaultTocOptions() {
    model::TGenerateTOC_Options options;
    options.rightAligned = 1;
    options.leader = 1;
    return options;
}

// One copy for the whole process, not one per port object: every ShellPort that leaves these
// methods unoverridden reads and writes the same values.
model::TGenerateTOC_Options sessionTocOptions = DefaultTocOptions();
std::u16string sessionIndexInstruction = u"INDEX";
// Position 1 (dropped), 3 lines, then a distance of 0 twips in bytes 2 and 3.
std::array<std::uint8_t, 8> sessionDropCapRecord{1, 3, 0, 0, 0, 0, 0, 0};
std::u16string sessionDropCapFont;

}  // namespace

void InstallShellPort(ShellPort* port) { shell = port ? port : &defaultShell; }
// The expression compares addresses, so it turns false again after a null install. It is
// independent of the port's own Installed(), which stays false unless the implementation overrides
// it.
QUILLORA_SERVICE_PORT(InstallShellPort, shell != &defaultShell);
void InstallProofingPort(ProofingPort* port) { proofing = port ? port : &defaultProofing; }
QUILLORA_SERVICE_PORT(InstallProofingPort, proofing != &defaultProofing);
void InstallFormatsPort(FormatsPort* port) { formats = port ? port : &defaultFormats; }
QUILLORA_SERVICE_PORT(InstallFormatsPort, formats != &defaultFormats);
void InstallPanelsPort(PanelsPort* port) { panels = port ? port : &defaultPanels; }
QUILLORA_SERVICE_PORT(InstallPanelsPort, panels != &defaultPanels);
void InstallDialogsPort(DialogsPort* port) { dialogs = port ? port : &defaultDialogs; }
QUILLORA_SERVICE_PORT(InstallDialogsPort, dialogs != &defaultDialogs);
// The reference names the port current at this moment; a later install does not redirect a
// reference already held.
ShellPort& Shell() { return *shell; }
ProofingPort& Proofing() { return *proofing; }
FormatsPort& Formats() { return *formats; }
PanelsPort& Panels() { return *panels; }
DialogsPort& Dialogs() { return *dialogs; }

// The base SetOption stores nothing, so without an overriding shell an option stays at its
// default, unlike the session values below.
std::int32_t ShellPort::Option(CommandOption option) const { return DefaultOption(option); }
model::TGenerateTOC_Options ShellPort::TocOptions() const { return sessionTocOptions; }
void ShellPort::SetTocOptions(const model::TGenerateTOC_Options& options) { sessionTocOptions = options; }
std::u16string ShellPort::IndexInstruction() const { return sessionIndexInstruction; }
void ShellPort::SetIndexInstruction(const std::u16string& instruction) { sessionIndexInstruction = instruction; }
std::array<std::uint8_t, 8> ShellPort::DropCapProps() const { return sessionDropCapRecord; }
std::u16string ShellPort::DropCapFont() const { return sessionDropCapFont; }
void ShellPort::SetDropCap(const std::array<std::uint8_t, 8>& record, const std::u16string& font) {
    sessionDropCapRecord = record;
    sessionDropCapFont = font;
}

// An enumerator without a case reads as 0, so a new option that should start on needs its own
// entry here.
std::int32_t DefaultOption(CommandOption option) {
    switch (option) {
    case CommandOption::SpellcheckAsYouType:
    case CommandOption::UnderlineMisspellings:
    case CommandOption::HorizontalRuler:
    case CommandOption::DocumentBarShown:
    // Here 1 is a position, top, rather than a switch.
    case CommandOption::DocumentBarPosition:
    case CommandOption::DocumentBarSorted:
    case CommandOption::StatusBar:
    case CommandOption::PreviewHorizontalRuler:
    case CommandOption::PreviewStatusBar:
    case CommandOption::ControlBoardShown:
    case CommandOption::ControlBoardHover:
    case CommandOption::TableGridlines:
    case CommandOption::DimInactivePane:
    case CommandOption::InstancesHighlight:
    case CommandOption::InstancesEnterSelects:
    case CommandOption::InstancesHover:
    case CommandOption::BookmarksByName:
    case CommandOption::IndexAlphabetical:
    case CommandOption::UseFindPanel:
    case CommandOption::VodediDaruCollects:
    case CommandOption::JoinTablesAfterDeletion:
        return 1;
    // 1 for horizontal plus 2 for vertical: both bars show.
    case CommandOption::Scrollbars: return 3;
    case CommandOption::PreviewScrollbars: return 3;
    case CommandOption::HeadingsLevel: return 8;
    case CommandOption::InsertTableColumns: return 5;
    case CommandOption::InsertTableRows: return 5;
    case CommandOption::SplitCellsColumns: return 2;
    case CommandOption::SplitCellsRows: return 1;
    case CommandOption::TableToTextSeparator: return 2;
    case CommandOption::DeleteCellsLeft: return 1;
    case CommandOption::VodediDaruAutosave: return 10;
    case CommandOption::BrowseObject: return 4;  // page
    // Red sits in the low byte, so yellow below is red 0xFF plus green 0xFF00.
    case CommandOption::FontColor: return 0x0000FF;       // red
    case CommandOption::HighlightColor: return 0x00FFFF;  // yellow
    default: return 0;
    }
}

namespace {
// AutoCorrectPort has pure virtual methods, so no plain default can stand in; null itself means
// not installed.
AutoCorrectPort* autoCorrect = nullptr;
}
void InstallAutoCorrectPort(AutoCorrectPort* port) { autoCorrect = port; }
QUILLORA_SERVICE_PORT(InstallAutoCorrectPort, autoCorrect != nullptr);
AutoCorrectPort* InstalledAutoCorrectPort() { return autoCorrect; }

namespace {
TreePanelCommand treePanelCommand = nullptr;
}
// The latest registration replaces the one before, and null clears it.
void SetTreePanelCommand(TreePanelCommand handler) { treePanelCommand = handler; }
TreePanelCommand RegisteredTreePanelCommand() { return treePanelCommand; }

}  // namespace commands
