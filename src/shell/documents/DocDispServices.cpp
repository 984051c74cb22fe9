// The dispatcher's services over several documents: the side-by-side view, fast navigation,
// dropped files, sending documents by mail or in a ZIP file, and the picture memory budget.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "commands/Command.h"
#include "commands/FormatCommands.h"
#include "docwindow/DocForm.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/Hyperlinks.h"
#include "editing/Paste.h"
#include "editing/UndoHistory.h"
#include "editing/shapes/ShapeFormatting.h"
#include "files/DocSave.h"
#include "files/Zip.h"
#include "layout/ViewArrange.h"
#include "framework/App.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/Colors.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "platform/DragDrop.h"
#include "platform/Shell.h"
#include "shell/documents/DocDisp.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/sound/SoundManager.h"
#include "shell/folders/TempFiles.h"
#include "shell/WebLinks.h"

namespace {

// Carries out the dispatcher's work that spans several documents or reaches outside them. The
// side-by-side view saves two windows' bounds, state and zoom, tiles them, links their scrolling
// and later puts everything back. Fast navigation checks its slots before it jumps, and dropped
// paths are either opened or inserted into one document as undoable operations. Zipping and
// mailing share a step that makes temporary copies where the file on disk will not do, and those
// copies are deleted afterwards. Pointers remembered between calls are compared with documents_
// before they are used for restoring or jumping.
constexpr int kZoomCommand = 206100;
constexpr int kDocDispServicesNewDocumentCommand = 100;
constexpr std::uint8_t kLocationMark = 8;
constexpr std::uint8_t kGroupedWithPrevious = 4;

bool IsOpen(const std::vector<model::TDoc*>& documents, const model::TDoc* document) {
    // Compares pointers without following them, so a remembered pointer can be tested even after
    // its document has been closed.
    return document && std::find(documents.begin(), documents.end(), document) != documents.end();
}

void Zoom(model::TDoc& document, int percent, int kind) {
    commands::TCommandManager& manager = commands::CommandManager();
    commands::ZoomValue value{static_cast<std::uint16_t>(percent), static_cast<std::uint8_t>(kind)};
    // The command acts on the pushed target rather than on the active document. The push is undone
    // on both the normal and the throwing path, or later commands would go to this document.
    manager.PushCommandTargetDoc(&document);
    try {
        manager.ExecuteCommandWithParam(kZoomCommand, &value);
    } catch (...) {
        manager.PopCommandTargetDoc();
        throw;
    }
    manager.PopCommandTargetDoc();
}

}  // namespace

// --- side by side --------------------------------------------------------------------------------

void TDocDispatcher::SideBySide(model::TDoc* first, model::TDoc* second) {
    // A missing document on either side means the view is to end.
    if (!first || !second) {
        EndSideBySide();
        return;
    }
    second->viewMode = first->viewMode;
    sideBySide_[0].document = first;
    sideBySide_[1].document = second;
    flags |= DispatcherFlag::SideBySide;
    const bool wasSaved = sideBySideSaved_;
    // The state to restore is taken only when none is held. Arranging the same pair again would
    // otherwise record the tiled bounds and zoom as the ones to go back to.
    if (!sideBySideSaved_) {
        for (int i = 0; i < 2; ++i) {
            SideBySideState& state = sideBySide_[i];
            docwindow::TDocForm* form = docwindow::DocFormOf(*state.document);
            state.windowState = form ? static_cast<int>(form->WindowState()) : 0;
            if (form)
                state.normal = form->BoundsRect();
            state.zoom = state.document->Zoom();
            state.zoomKind = state.document->pageLayoutMode;
            state.document->syncScrollY = 0;
        }
        // If the first window was maximised, the second is also maximised when the view ends,
        // whatever its own state was.
        if (sideBySide_[0].windowState == wsMaximized)
            sideBySide_[1].windowState = wsMaximized;
    }
    // Both windows return to the normal state before they are given bounds below.
    for (model::TDoc* document : {first, second})
        if (docwindow::TDocForm* form = docwindow::DocFormOf(*document))
            form->SetWindowState(wsNormal);

    // This size serves when there is no main window to measure.
    RECT area{0, 0, 800, 600};
    if (App && App->MainWindowForm) {
        HWND client = App->MainWindowForm->ClientHandle;
        if (client)
            GetClientRect(client, &area);
        else
            GetClientRect(App->MainWindowForm->Handle(), &area);
    }
    // A client area of 1004 by 604 leaves 1000 by 600. Stacked, the windows are 1000 by 300 at
    // tops 0 and 300; otherwise they are 500 by 600 at lefts 0 and 500. The clamp keeps a tiny
    // area from giving negative sizes.
    const int width = std::max(0, static_cast<int>(area.right - area.left) - 4);
    const int height = std::max(0, static_cast<int>(area.bottom - area.top) - 4);
    const bool stacked = (Options().GeneralFlags & option_bits::kGeneralSideBySideStacked) != 0;
    docwindow::TDocForm* a = docwindow::DocFormOf(*first);
    docwindow::TDocForm* b = docwindow::DocFormOf(*second);
    if (stacked) {
        if (a)
            a->SetBounds(0, 0, width, height / 2);
        if (b)
            b->SetBounds(0, height / 2, width, height / 2);
    } else {
        if (a)
            a->SetBounds(0, 0, width / 2, height);
        if (b)
            b->SetBounds(width / 2, 0, width / 2, height);
    }
    // Zooming follows the new bounds, because a page-width or whole-page zoom is fitted to the
    // window.
    Zoom(*first, Options().SideBySideZoom, Options().SideBySideZoomKind);
    Zoom(*second, Options().SideBySideZoom, Options().SideBySideZoomKind);
    // The second window is shown before the first is activated, so the first ends up as the active
    // one.
    if (b)
        b->Show();
    Activate(*first, true);
    // Scroll positions are aligned only on entering the view; arranging it again leaves the second
    // document where it was.
    if (!wasSaved && (Options().GeneralFlags & option_bits::kGeneralSyncSideBySide))
        second->scroll.y = first->scroll.y;
    sideBySideSaved_ = true;
    Host().InvalidateUI();
}

void TDocDispatcher::SetSideBySideSynchronised(bool on) {
    if (on)
        Options().GeneralFlags |= option_bits::kGeneralSyncSideBySide;
    else
        Options().GeneralFlags &= ~option_bits::kGeneralSyncSideBySide;
    model::TDoc* first = sideBySide_[0].document;
    model::TDoc* second = sideBySide_[1].document;
    // Keeps the present distance between the two as the offset to hold. With the first at 100 and
    // the second at 340, the offsets become 0 and 240, and nothing scrolls at this moment.
    if (on && first && second) {
        first->syncScrollY = 0;
        second->syncScrollY = second->scroll.y - first->scroll.y;
    }
    Host().InvalidateUI();
}

bool TDocDispatcher::SideBySideSynchronised() const {
    return (Options().GeneralFlags & option_bits::kGeneralSyncSideBySide) != 0;
}

void TDocDispatcher::FollowSideBySideScroll(model::TDoc& scrolled) {
    // The followingScroll_ test stops the loop in which moving the other document would report a
    // scroll and move this one again.
    if (followingScroll_ || !(flags & DispatcherFlag::SideBySide) || !SideBySideSynchronised())
        return;
    model::TDoc* first = sideBySide_[0].document;
    model::TDoc* second = sideBySide_[1].document;
    // A document outside the pair has no partner and is ignored.
    model::TDoc* other = &scrolled == first ? second : &scrolled == second ? first : nullptr;
    if (!other)
        return;
    // Takes off the scrolled document's offset and adds the other's. With offsets 0 and 240,
    // scrolling the first to 150 sends the second to 390, and scrolling the second to 500 sends
    // the first to 260.
    const int y = scrolled.scroll.y - scrolled.syncScrollY + other->syncScrollY;
    if (y == other->scroll.y)
        return;
    followingScroll_ = true;
    other->ScrollTo(other->scroll.x, y);
    followingScroll_ = false;
}

bool TDocDispatcher::SwapSideBySide() {
    if (!(flags & DispatcherFlag::SideBySide) || !sideBySide_[0].document || !sideBySide_[1].document)
        return false;
    // Whole entries change places, so each document keeps its own saved bounds, state and zoom for
    // EndSideBySide; only the sides differ.
    std::swap(sideBySide_[0], sideBySide_[1]);
    docwindow::TDocForm* first = docwindow::DocFormOf(*sideBySide_[0].document);
    docwindow::TDocForm* second = docwindow::DocFormOf(*sideBySide_[1].document);
    if (first && second) {
        // Both rectangles are read before either window moves, as the first SetBounds would
        // otherwise lose the place meant for the second.
        const RECT a = first->BoundsRect();
        const RECT b = second->BoundsRect();
        first->SetBounds(b.left, b.top, b.right - b.left, b.bottom - b.top);
        second->SetBounds(a.left, a.top, a.right - a.left, a.bottom - a.top);
    }
    Activate(*sideBySide_[0].document, true);
    Host().InvalidateUI();
    return true;
}

void TDocDispatcher::EndSideBySide() {
    // Cleared before anything is restored, so that FollowSideBySideScroll ignores scrolling caused
    // by the new bounds and zoom.
    flags &= static_cast<std::uint16_t>(~DispatcherFlag::SideBySide);
    for (int i = 1; i >= 0; --i) {
        SideBySideState& state = sideBySide_[i];
        // A document closed while the view was on is skipped; the other one is still restored.
        if (!IsOpen(documents_, state.document))
            continue;
        if (docwindow::TDocForm* form = docwindow::DocFormOf(*state.document)) {
            // The saved bounds belong to the normal state, so the window goes there first, and
            // only then back to its former state.
            form->SetWindowState(wsNormal);
            if (sideBySideSaved_)
                form->SetBounds(state.normal.left, state.normal.top, state.normal.right - state.normal.left,
                                state.normal.bottom - state.normal.top);
            form->SetWindowState(static_cast<TWindowState>(state.windowState));
        }
        if (sideBySideSaved_)
            Zoom(*state.document, state.zoom, state.zoomKind);
    }
    if (model::TDoc* active = ActiveDocument())
        Activate(*active, true);
    sideBySideSaved_ = false;
    sideBySide_[0] = {};
    sideBySide_[1] = {};
    Host().InvalidateUI();
}

// --- fast navigation -----------------------------------------------------------------------------

void TDocDispatcher::ValidateFastNavSlots() {
    // With fast navigation switched off, no slot passes the check and all of them are emptied.
    const bool off = (Options().EditFlags & option_bits::kEditNoFastNavigation) != 0;
    for (int i = 9; i >= 0; --i) {
        FastNavSlot& slot = fastNavSlots[i];
        if (!slot.document)
            continue;
        bool valid = !off && IsOpen(documents_, slot.document);
        if (valid) {
            // The index is rebuilt first so that the marks are looked up in the document as it now
            // stands.
            editing::RebuildFieldIndex(*slot.document);
            const auto& objects = editing::FieldIndexOf(*slot.document).objects;
            for (std::uint32_t handle : slot.marks) {
                model::TField* mark = model::FieldFromHandle(handle);
                // A handle that still resolves is not enough: the field must also be in this
                // document's index and carry the location flag. One failing mark empties the whole
                // slot.
                const bool listed = mark && std::any_of(objects.begin(), objects.end(),
                                                        [&](const editing::IndexedObject& entry) { return entry.field == mark; });
                if (!listed || !(mark->flags & kLocationMark)) {
                    valid = false;
                    break;
                }
            }
        }
        if (!valid)
            slot = {};
    }
    if (fastNavReturn && !IsOpen(documents_, fastNavReturn))
        fastNavReturn = nullptr;
}

bool TDocDispatcher::GoToFastNavSlot(int index) {
    if (index < 0 || index > 9)
        return false;
    // Slots can go stale through edits and closed documents, so they are checked before one is
    // used.
    ValidateFastNavSlots();
    FastNavSlot& slot = fastNavSlots[index];
    if (!slot.document)
        return false;
    // The place to return to is taken only when none is held. Jumping from document A to B and
    // then to C therefore still leads back to A.
    const bool storeReturn = fastNavReturn == nullptr;
    model::TDoc* left = ActiveDocument();
    if (storeReturn && left) {
        // Cursor and selection are read before Activate and the changes below, which for a slot in
        // the same document would overwrite them.
        fastNavReturnCursor = left->cursor;
        fastNavReturnSelection.clear();
        if (left->HasSelection())
            for (int i = 0; i < left->selection->Count(); ++i)
                fastNavReturnSelection.push_back(left->selection->GetRange(i));
    }
    model::TDoc& document = *slot.document;
    Activate(document, false);
    // Header and footer editing is left before the cursor and selection are set from the marks.
    if (document.IsEditingHeaderFooter())
        document.ToggleHeaderFooterMode(0, 0, nullptr);
    std::vector<model::DocRange> ranges;
    for (std::uint32_t handle : slot.marks)
        if (model::TField* mark = model::FieldFromHandle(handle))
            ranges.push_back(mark->range);
    // A slot without marks leads just to its document with the selection reset. Otherwise the
    // cursor goes to the start of the first mark and the selection gets one range for each mark,
    // in slot order.
    if (ranges.empty()) {
        model::ResetFragment(*document.selection);
    } else {
        document.cursor = ranges.front().start;
        document.selection->SetCount(static_cast<int>(ranges.size()));
        for (std::size_t i = 0; i < ranges.size(); ++i)
            document.selection->GetRange(static_cast<int>(i)) = ranges[i];
    }
    document.SelectionChanged();
    Host().InvalidateUI();
    // The document to return to is recorded only when the jump went to a different one.
    if (storeReturn && left != &document)
        fastNavReturn = left;
    return true;
}

// --- dropped files ---------------------------------------------------------------------------------

std::vector<std::u16string> ListDroppedFiles(void* drop, int mode) {
    std::vector<std::u16string> paths;
    // This index asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(static_cast<HDROP>(drop), 0xFFFFFFFF, nullptr, 0);
    TDocDispatcherHost& host = DocDispatcher().Host();
    for (UINT i = 0; i < count; ++i) {
        // The first call gives the length without the terminator, hence the one added to the
        // buffer size in the second call.
        std::u16string path(DragQueryFileW(static_cast<HDROP>(drop), i, nullptr, 0), u'\0');
        DragQueryFileW(static_cast<HDROP>(drop), i, path.data(), static_cast<UINT>(path.size() + 1));
        std::u16string extension(PathExtension(path));
        // Lowers ASCII letters only, which is enough for ".URL" to match ".url".
        for (char16_t& c : extension)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
        // For pasting, an internet shortcut is replaced by a temporary file holding its address as
        // UTF-8 with a byte order mark. The path is cleared first, so a shortcut with no address,
        // or a copy that could not be written, drops out of the list.
        if (mode == 1 && extension == u".url") {
            const std::u16string url = ReadInternetShortcutUrl(path);
            path.clear();
            if (!url.empty()) {
                const std::u16string copy = MakeTempFileName(u".url");
                std::ofstream out(WideToUtf8(copy), std::ios::binary | std::ios::trunc);
                out << "\xEF\xBB\xBF" << WideToUtf8(url);
                if (out)
                    path = copy;
            }
        } else {
            path = host.ResolveShortcut(path);
        }
        if (!path.empty())
            paths.push_back(path);
    }
    return paths;
}

void TDocDispatcher::HandleDroppedFiles(void* drop, int mode) { HandleDroppedPaths(ListDroppedFiles(drop, mode), mode); }

void TDocDispatcher::HandleDroppedPaths(const std::vector<std::u16string>& paths, int mode) {
    if (mode == 0) {
        // Only the document limit stops the rest (its message shown once); a file that fails
        // to open has been reported by its reader and the others still open.
        for (const std::u16string& path : paths) {
            if (!CanOpenMoreDocuments())
                break;
            OpenPath(path);
        }
        return;
    }
    commands::TCommandManager& manager = commands::CommandManager();
    // With no document open, a new one is created first to receive the insertions.
    if (documents_.empty())
        manager.ExecuteCommand(kDocDispServicesNewDocumentCommand);
    model::TDoc* document = manager.GetCommandTargetDoc();
    if (!document)
        document = ActiveDocument();
    if (!document)
        return;
    // Counts the paths that produced an operation, not the paths tried. It decides whether a link
    // needs a space before it and whether a step is flagged as grouped with the one before.
    int inserted = 0;
    for (const std::u16string& path : paths) {
        document->PushFlag(editing::TempFlag::VodediDaruInserting);
        // The serial is compared after the insertion: if it has not changed, no operation was made
        // and the path is not counted.
        const std::int32_t serial = editing::LatestOperationSerial();
        try {
            if (mode == 1) {
                editing::PasteArguments arguments;
                arguments.data.source = editing::PasteSource::File;
                arguments.data.options = editing::PasteOption::AtCaret;
                arguments.data.command = editing::PasteCommand::Paste;
                arguments.data.filePath = path;
                arguments.data.documentFormat = 7;
                document->PerformOperation(editing::EditAction::Paste, &arguments);
            } else {
                // Links after the first are separated by a typed space, which is an operation of
                // its own and is flagged like the link that follows it.
                if (inserted > 0) {
                    document->PushFlag(model::DocSwitch::KeepInsertFormat);
                    editing::TypeTextArguments space;
                    space.text = " ";
                    const std::int32_t before = editing::LatestOperationSerial();
                    document->PerformOperation(editing::EditAction::TypeText, &space);
                    document->PopFlag();
                    // Without this test, typing that made no operation would put the flag on an
                    // older, unrelated step.
                    if (editing::LatestOperationSerial() != before)
                        if (editing::TOperation* step = editing::LastOperation(*document))
                            step->flags |= kGroupedWithPrevious;
                } else {
                    document->SetCursor(document->cursor.paragraph, document->cursor.offset, 0, 0);
                }
                editing::InsertHyperlinkArguments link;
                // A quote or backslash in the file's name stays part of the address.
                link.instruction = u"HYPERLINK \"" + model::EscapeFieldArgument(path) + u"\"";
                link.display = path;
                document->PerformOperation(editing::EditAction::InsertHyperlink, &link);
            }
        } catch (...) {
            document->PopFlag();
            throw;
        }
        if (editing::LatestOperationSerial() != serial) {
            // With three files that all insert, the operations of the second and third get the
            // flag, while the first begins the group.
            if (inserted > 0)
                if (editing::TOperation* step = editing::LastOperation(*document))
                    step->flags |= kGroupedWithPrevious;
            ++inserted;
        }
        document->PopFlag();
    }
}

// --- sending and packing ----------------------------------------------------------------------------

bool TDocDispatcher::PrepareFilesForSending(const std::vector<model::TDoc*>& documents, std::vector<PreparedFile>& files) {
    files.clear();
    for (model::TDoc* document : documents) {
        // The file on disk is used directly only when the document has an open file handle, no
        // changes, and is neither a copy nor never saved. Otherwise its current content is written
        // to a temporary file.
        const bool copy = !document->fileHandle || document->Modified() ||
                          document->Switch(model::DocSwitch::OpenedAsCopy) ||
                          document->Switch(model::DocSwitch::NeverSaved);
        if (!copy) {
            files.push_back({document->fileName, false});
            continue;
        }
        std::u16string target = GetTempFolder() + ExtractFileNameW(document->fileName);
        // The document's own name is preferred for the copy. If the temporary folder already has
        // such a file, a generated name with the same extension is used, so the existing file is
        // not overwritten.
        if (FileExistsW(target))
            target = MakeTempFileName(std::u16string(PathExtension(document->fileName)));
        if (target.empty() || files::SaveToFile(*document, target) != 0) {
            // One failed copy fails the whole request; the copies already made are deleted and the
            // list is left empty.
            DeleteTemporaryCopies(files);
            return false;
        }
        // Entries are added in the order of the documents, and the callers depend on it when they
        // pair files[i] with documents[i].
        files.push_back({target, true});
    }
    return true;
}

void TDocDispatcher::DeleteTemporaryCopies(std::vector<PreparedFile>& files) {
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        if (it->temporary)
            DeleteFileW(it->path.c_str());
    files.clear();
}

bool TDocDispatcher::PackDocumentsToZip(const std::vector<model::TDoc*>& documents, const std::u16string& zipPath) {
    auto zip = std::make_unique<TZipFile>();
    if (!zip->Open(zipPath))
        return false;
    std::vector<PreparedFile> files;
    bool all = PrepareFilesForSending(documents, files);
    for (std::size_t i = 0; all && i < files.size(); ++i)
        all = zip->AddFile(files[i].path, ExtractFileNameW(documents[i]->fileName));
    DeleteTemporaryCopies(files);
    // The archive replaces its target only when closed whole; otherwise nothing is left.
    if (all)
        all = zip->Close();
    // The archive object is destroyed before its path is deleted on failure.
    zip.reset();
    if (!all)
        DeleteFileW(zipPath.c_str());
    return all;
}

bool TDocDispatcher::SendDocumentsByMail(const std::vector<model::TDoc*>& documents) {
    std::vector<PreparedFile> files;
    if (!PrepareFilesForSending(documents, files))
        return false;
    std::vector<std::u16string> names, paths;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The document's name travels along with the path, so that an attachment is not called
        // after a temporary copy.
        names.push_back(documents[i]->fileName);
        paths.push_back(files[i].path);
    }
    bool sent = false;
    try {
        sent = SendFilesByMail(names, paths);
    } catch (...) {
        // The temporary copies are removed even when sending throws.
        DeleteTemporaryCopies(files);
        throw;
    }
    DeleteTemporaryCopies(files);
    return sent;
}

std::vector<std::u16string> MailAttachmentNames(const std::vector<std::u16string>& documentPaths) {
    std::vector<std::u16string> names;
    for (const std::u16string& path : documentPaths) {
        const std::u16string name = ExtractFileNameW(path);
        std::u16string candidate = name;
        const std::u16string extension(PathExtension(name));
        const std::u16string stem = name.substr(0, name.size() - extension.size());
        // Numbers are tried until the name is free. Three documents called "r.doc" in different
        // folders become "r.doc", "r (1).doc" and "r (2).doc". The comparison is case-sensitive.
        for (int number = 1; std::find(names.begin(), names.end(), candidate) != names.end(); ++number)
            candidate = stem + u" (" + Utf8ToWide(std::to_string(number)) + u")" + extension;
        names.push_back(candidate);
    }
    return names;
}

namespace {

const char16_t kNoMailHelper[] =
    u"Error launching mail client: the desktop's mail helper (xdg-email, from the xdg-utils package) "
    u"is not installed.\r\rSave the document and attach it to a message in your mail program.";
const char16_t kNoMailProgram[] =
    u"Error launching mail client: no mail program is set up on this desktop.\r\r"
    u"Set up a mail program, or save the document and attach it to a message in your mail program.";

}  // namespace

bool SendFilesByMail(const std::vector<std::u16string>& documentPaths, const std::vector<std::u16string>& files) {
    // The attachments are copied into this folder under their final names, so the helper is given
    // the documents' names and the caller may delete its own temporary files afterwards.
    const std::u16string folder = CreateTempFolder();
    const std::vector<std::u16string> names = MailAttachmentNames(documentPaths);
    std::vector<std::string> argv;
    const std::string program = platform::FindProgramOnPath("xdg-email");
    argv.push_back(program);
    bool copied = !folder.empty();
    for (std::size_t i = 0; copied && i < files.size() && i < names.size(); ++i) {
        const std::u16string target = folder + names[i];
        std::error_code error;
        std::filesystem::copy_file(WideToUtf8(files[i]), WideToUtf8(target),
                                   std::filesystem::copy_options::overwrite_existing, error);
        // The first failed copy ends the loop, and the mail helper is then not started at all.
        copied = !error;
        argv.push_back("--attach");
        argv.push_back(WideToUtf8(target));
    }
    if (!copied) {
        DispatcherMessage(u"Error launching mail client.", 2, 4);
        return false;
    }
    // The desktop's mail helper ends at once with an error when no mail program is set up:
    // the user hears why instead of seeing nothing happen.
    constexpr int kMailHelperWaitMs = 5000;
    // A missing helper is turned into a failing code without running anything; the empty program
    // name then selects the message below.
    const int code = program.empty() ? -1 : platform::RunAndWaitForExit(argv, WideToUtf8(folder), kMailHelperWaitMs);
    if (code != 0) {
        DispatcherMessage(program.empty() ? kNoMailHelper : kNoMailProgram, 2, 4);
        return false;
    }
    return true;
}

// --- picture memory ----------------------------------------------------------------------------------

bool TDocDispatcher::MakeRoomForPicture(model::TShape& painted) {
    model::TDocGraphic& picture = painted.Picture();
    // Nothing has to give way when this picture is itself unloaded or memory is within the limit.
    if (picture.IsUnloaded() || !model::IsPictureMemoryOverLimit())
        return true;
    // Each open document offers its least used picture; the least painted of those goes.
    model::TDocGraphic* candidate = nullptr;
    for (model::TDoc* document : documents_) {
        model::TShape* shape = editing::LeastRecentlyUsedPicture(*document, &painted);
        if (shape && (!candidate || shape->Picture().paintCount < candidate->paintCount))
            candidate = &shape->Picture();
    }
    // A picture painted more rarely gives way to one painted more often. If the painted picture
    // has count 5, a candidate with 3 is unloaded, but one with 5 or 8 stays and the call returns
    // false. The count is not compared when this shape is the last painted picture.
    if (!candidate || (&painted != lastPaintedPicture && candidate->paintCount >= picture.paintCount))
        return false;
    // At most one picture is unloaded per call.
    candidate->SetUnloaded(true);
    return true;
}

// --- every document ---------------------------------------------------------------------------------

void TDocDispatcher::ReformatAll() {
    for (model::TDoc* document : documents_)
        document->ReformatAll();
}

void TDocDispatcher::ClearFindResultMarks() {
    for (auto it = documents_.rbegin(); it != documents_.rend(); ++it)
        (*it)->ClearFindResultsHighlight();
    Host().InvalidateUI();
}

void TDocDispatcher::RefreshAllWindows(bool keepLastPage) {
    for (model::TDoc* document : documents_) {
        docwindow::TDocForm* form = docwindow::DocFormOf(*document);
        // Documents with no window, or with a minimised one, are passed over.
        if (!form || !form->HasWindow() || form->WindowState() == wsMinimized)
            continue;
        int page = -1, offset = 0;
        // The page position is measured before the layout and zoom are renewed, as both can move
        // it, and is put back afterwards.
        const bool anchored = keepLastPage && layout::LastVisiblePageTop(*document, page, offset);
        RECT client{};
        GetClientRect(form->Handle(), &client);
        form->UpdateLayout(client);
        document->PushFlag(model::DocSwitch::UpdateCaretOnScroll);
        document->SetZoom(document->Zoom(), nullptr);
        if (anchored)
            layout::ScrollPageTopTo(*document, page, offset);
        document->PopFlag();
        // The settings changed may be ones only painting reads (special symbols, margin
        // borders, the dimmed pane): the window is painted again whether or not its zoom moved
        // anything, and the inactive pane of a split window is rendered again at the next idle.
        document->Repaint();
        if (document->split.on)
            document->split.renderPending = true;
        form->UpdateCaret();
    }
    Host().InvalidateUI();
}

void TDocDispatcher::ApplyBarSettings(model::TDoc& document) {
    commands::TCommandManager& manager = commands::CommandManager();
    TOptionsHolder& holder = GetOptionsHolder();
    // The view controls are applied with this document as the command target, which need not be
    // the active one; the target is restored on exceptions as well.
    manager.PushCommandTargetDoc(&document);
    try {
        holder.ApplyViewControls(Options(), holder.ViewControlsFor(document.printPreview));
    } catch (...) {
        manager.PopCommandTargetDoc();
        throw;
    }
    manager.PopCommandTargetDoc();
}

void TDocDispatcher::SelectPalette(const model::TDoc* document) {
    if (!document)
        return;
    // Print preview shows the default palette, and ordinary editing shows the user's.
    if (document->printPreview)
        model::ColorManager().UseDefaultPalette();
    else
        model::ColorManager().UseUserPalette();
}

bool TDocDispatcher::SetPrintPreview(model::TDoc& document, bool on) {
    // Nothing is done, and false returned, when the document is already in the wanted state.
    if (on == (document.printPreview != 0))
        return false;
    // A split view is ended before the preview state changes.
    if (document.split.on)
        document.ToggleSplitView();
    TOptionsHolder& holder = GetOptionsHolder();
    const int viewModeBefore = document.viewMode;
    // This flag and the next are taken off together by PopFlags(2) below, so the two pushes and
    // that count must stay matched.
    document.PushFlag(model::DocSwitch::NoRepaint);
    document.PushFlag(16);
    if (!on && std::find(documents_.begin(), documents_.end(), &document) != documents_.end()) {
        // The preview's zoom is what the next preview starts with.
        holder.PreviewZoomFactor = document.Zoom();
        holder.PreviewZoomKind = document.pageLayoutMode;
    }
    // Read before SetPrintPreview runs; it is used only on leaving the preview, to scroll back to
    // that position.
    const POINT scrollBefore = document.savedScroll;
    document.SetPrintPreview(on, holder.PreviewZoomFactor, holder.PreviewZoomKind);
    // A layout made for another view mode is of no use, so it is discarded before the window's
    // layout is refreshed.
    if (document.viewMode != viewModeBefore)
        document.DiscardLayout();
    if (docwindow::TDocForm* form = docwindow::DocFormOf(document))
        docwindow::RefreshDocFormLayout(form);
    document.PopFlags(2);
    // The zoom command fits a page-width or whole-page zoom to the window and arranges the pages.
    Zoom(document, document.Zoom(), document.pageLayoutMode);
    // Fields that depend on pages are refreshed after the zoom command has arranged the pages.
    if (on)
        editing::RefreshPageDependentFields(document, false);
    else
        document.ScrollTo(scrollBefore.x, scrollBefore.y);
    ApplyBarSettings(document);
    // The palette is shared by all documents, so it changes only when this document is the active
    // one.
    if (ActiveDocument() == &document)
        SelectPalette(&document);
    document.Repaint();
    Host().InvalidateUI();
    return true;
}
