// The Window and Help executors: arranging and activating the document windows, View Side by
// Side, help topics, the program's web pages, the update check and the About box. The work is
// the shell's (document dispatcher, help manager); the main window refreshes after each.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/FileToolsInternal.h"
#include "commands/FormatCommands.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace commands {

namespace {

using model::TDoc;

// Acts as a toggle: called while two documents are already shown side by side, it only ends that
// state and pairs nothing new.
void ViewSideBySide(TCommandManager& manager) {
    ShellPort& shell = Shell();
    if (shell.SideBySide()) {
        shell.EndSideBySide();
        return;
    }
    TDoc* target = manager.GetCommandTargetDoc();
    if (!target)
        return;
    // The target is taken out of the list so that it can't be paired with itself. With two
    // documents open, the other one is used without asking; with three, the chooser offers the
    // remaining two; with one, partner stays null and nothing starts. Cancelling the chooser also
    // leaves everything as it was.
    std::vector<TDoc*> others = shell.OpenDocuments();
    others.erase(std::remove(others.begin(), others.end(), target), others.end());
    TDoc* partner = nullptr;
    if (others.size() == 1)
        partner = others.front();
    else if (others.size() > 1 && !shell.ChooseDocument(u"View Side by Side With ...", 0, others, partner))
        return;
    if (partner && partner != target)
        shell.StartSideBySide(*target, *partner);
}

// Starts the comparison again with the pair the shell still holds, so that both windows are laid
// out afresh. Without exactly two non-null documents it does nothing.
void RestoreSideBySide() {
    const std::vector<TDoc*> pair = Shell().SideBySidePair();
    if (pair.size() == 2 && pair[0] && pair[1])
        Shell().StartSideBySide(*pair[0], *pair[1]);
}

void RunWindow(TCommandManager& manager, CommandId id) {
    ShellPort& shell = Shell();
    switch (id) {
    case 90000: shell.ArrangeDocumentWindows(0); return;
    case 90020: shell.ArrangeDocumentWindows(1); return;
    case 90040: shell.ArrangeDocumentWindows(2); return;
    case 90060: shell.MinimizeAllWindows(); return;
    case 90080: shell.UndoMinimizeAll(); return;
    case 90100: {
        TDoc* chosen = nullptr;
        if (shell.ChooseDocument(u"Activate Window", 35000, shell.OpenDocuments(), chosen) && chosen)
            shell.ActivateDocumentWindow(*chosen);
        return;
    }
    // The three ids map to window states 0, 1 and 2.
    case 90160: case 90161: case 90162:
        shell.SetActiveWindowState(id - 90160);
        return;
    case 90400: ViewSideBySide(manager); return;
    case 90401: shell.SetSideBySideSynchronised(!shell.SideBySideSynchronised()); return;
    // The tiling is stored before the pair is started again; in the other order the windows would
    // be laid out with the old setting.
    case 90402: case 90403:
        shell.SetSideBySideTiling(id == 90402 ? 0 : 1);
        RestoreSideBySide();
        return;
    case 90405: RestoreSideBySide(); return;
    case 90406: shell.SwapSideBySide(); return;
    case 90407: shell.EndSideBySide(); return;
    default:
        // Ids 90105 to 90113 stand for documents 1 to 9, so 90107 activates document 3. A number
        // without a document is ignored.
        if (id >= 90105 && id <= 90113)
            if (TDoc* document = shell.DocumentByNumber(id - 90104))
                shell.ActivateDocumentWindow(*document);
        return;
    }
}

void RunHelp(CommandId id) {
    // This id lies inside the topic range tested next, so it has to be checked first or it would
    // open a help topic. The later ids 101120 to 101125 give pages 0 to 5, which leaves page 6 to
    // this one.
    if (id == 100090)
        Shell().OpenProgramWebPage(6);
    else if (id == 100000 || (id >= 100060 && id <= 101000))
        Shell().ShowHelpTopic(id);
    else if (id >= 101120 && id <= 101125)
        Shell().OpenProgramWebPage(id - 101120);
    else if (id == 101210)
        Shell().CheckForUpdates();
    else if (id == 101220) {
        PlayEvent(9000);
        Shell().ShowAboutBox();
    }
}

// 200600: the favourites folder's link to the file, in the given subfolder (made when
// missing); adding the same file again replaces its link.
void AddToFavourites(TCommandManager& manager, const FavouriteValue& value) {
    const std::u16string root = MenuServices().FavouritesFolder();
    if (root.empty() || value.path.empty())
        return;
    std::u16string folder = root;
    // Slashes are added only where missing, so a root with or without a final slash gives the same
    // folder.
    if (!value.subfolder.empty()) {
        if (folder.back() != u'/')
            folder += u'/';
        folder += value.subfolder;
    }
    if (folder.back() != u'/')
        folder += u'/';
    std::error_code error;
    // The error_code form reports failure without throwing, and a folder that already exists is
    // not an error.
    std::filesystem::create_directories(std::filesystem::path(WideToUtf8(folder)), error);
    if (error)
        return;
    // "/docs/a.rtf" splits into the name "a.rtf" and the working folder "/docs". A path without a
    // slash is all name, with an empty working folder.
    const std::size_t slash = value.path.find_last_of(u'/');
    const std::u16string name = slash == std::u16string::npos ? value.path : value.path.substr(slash + 1);
    const std::u16string workingFolder = slash == std::u16string::npos ? std::u16string() : value.path.substr(0, slash);
    if (!Shell().CreateShortcut(folder + name + u".desktop", value.path, Shell().StoredPathForm(value.path),
                                workingFolder))
        return;
    // Set only once the link has been written, so a failed attempt causes no rebuild.
    manager.flags |= CommandFlag::RebuildFavourites;
}

}  // namespace

// The id alone decides which type the untyped value is cast to, so the sender must pair them
// correctly: FavouriteValue with 200600, TVarCommand_Param with 202500. A null value returns
// before the refresh.
void ExecuteLinkValueCommand(const ExecutionFrame& frame) {
    if (!frame.value)
        return;
    if (frame.id == 200600)
        AddToFavourites(*frame.manager, *static_cast<const FavouriteValue*>(frame.value));
    else if (frame.id == 202500) {
        // Only through the shell's safe opening: documents open in the program, addresses in
        // the desktop's handler, and nothing is ever run.
        const std::u16string& target = static_cast<const TVarCommand_Param*>(frame.value)->text;
        if (!target.empty())
            Shell().OpenLinkTarget(target);
    }
    Shell().RequestRefresh();
}

// The refresh is requested whatever RunWindow did, also after a cancelled chooser or an id it
// doesn't know.
void ExecuteWindowCommand(const ExecutionFrame& frame) {
    RunWindow(*frame.manager, frame.id);
    Shell().RequestRefresh();
}

void ExecuteHelpCommand(const ExecutionFrame& frame) {
    RunHelp(frame.id);
    Shell().RequestRefresh();
}

}  // namespace commands
