// The clip commands. A deleted clip goes to the Trash; a clip is renamed only onto a free name;
// editing opens document clips in the program and picture clips with the desktop's opener,
// handed over by argument vector, and refuses every other kind of file.
#include "commands/ClipCommands.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "commands/EditCommandsInternal.h"
#include "editing/EditingHost.h"
#include "editing/Paste.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/core/Ascii.h"

namespace commands {

namespace {

namespace fs = std::filesystem;

constexpr int kDeleteClipQuestion = 22;
// The dispatcher's flags while a clip goes in.
constexpr int kInsertingClip = 0x80, kKeepClipFont = 0x100, kKeepClipFormatting = 0x200;
// The "Edit" flags' bit of Smart Cut & Paste.
constexpr std::uint32_t kSmartCutAndPasteFlag = 0x20;

std::u16string Format(const std::u16string& pattern, const std::u16string& value) {
    std::u16string out = pattern;
    const std::size_t at = out.find(u"%s");
    if (at != std::u16string::npos)
        out.replace(at, 2, value);
    return out;
}

int ClipCommandsMessage(int kind, const std::u16string& text, int buttons, bool optional) {
    return files::GetFileFlow().Message(kind, text, buttons, optional);
}

void Inform(const std::u16string& text) {
    ClipCommandsMessage(files::FlowMessage::Information, text, files::FlowButtons::Ok, false);
}

fs::path PathOf(const std::u16string& text) { return fs::path(WideToUtf8(text)); }

std::u16string TextOf(const fs::path& path) { return Utf8ToWide(path.string()); }

bool Exists(const std::u16string& path) {
    std::error_code error;
    return fs::exists(PathOf(path), error);
}

model::TDoc* OpenDocumentOf(const std::u16string& path) {
    for (model::TDoc* document : Shell().OpenDocuments())
        if (document->fileName == path)
            return document;
    return nullptr;
}

// Closes the clip's document when it is open; false when it stayed open.
bool CloseClipDocument(const std::u16string& path) {
    model::TDoc* open = OpenDocumentOf(path);
    if (!open)
        return true;
    files::GetFileFlow().ActivateDocumentWindow(*open);
    CommandManager().ExecuteCommand(140);
    return OpenDocumentOf(path) == nullptr;
}

// The clip's first folder below the clip library folder.
std::u16string TopLevelFolder(const std::u16string& clip) {
    const fs::path library = PathOf(files::GetFileFlow().ClipLibraryFolder()).lexically_normal();
    const fs::path relative = PathOf(clip).lexically_normal().lexically_relative(library);
    if (relative.empty() || *relative.begin() == "..")
        return {};
    return TextOf(*relative.begin());
}

void InsertClip(model::TDoc& document, const std::u16string& clip) {
    int flags = kInsertingClip;
    if (Shell().CtrlDown())
        flags |= kKeepClipFormatting;
    const bool symbols = platform::LowerAscii(TopLevelFolder(clip)) == u"symbols";
    // A symbol goes in without spaces added around it; the user's Smart Cut & Paste comes back
    // as it was, also when the insertion fails.
    const bool smart = (editing::Host().EditFlags() & kSmartCutAndPasteFlag) != 0;
    struct SmartCutOff {
        bool restore;
        ~SmartCutOff() {
            if (restore)
                Shell().SetSmartCutAndPaste(true);
        }
    } smartOff{symbols && smart && Shell().SetSmartCutAndPaste(false)};
    if (symbols)
        flags |= kKeepClipFont;
    Shell().InsertDocumentFile(document, clip, files::DocFormat::Detect, flags);
}

void DeleteClip(const std::u16string& clip) {
    const std::u16string name = TextOf(PathOf(clip).stem());
    if (ClipCommandsMessage(files::FlowMessage::Question, Format(u"Are you sure that you want to delete the \"%s\" clip?", name),
                files::FlowButtons::YesNo, true) != files::FlowAnswer::Yes)
        return;
    if (!CloseClipDocument(clip))
        return;
    const std::vector<std::u16string> list = Panels().ClipList();
    std::u16string next;
    const auto at = std::find(list.begin(), list.end(), clip);
    if (at != list.end()) {
        if (at + 1 != list.end())
            next = *(at + 1);
        else if (at != list.begin())
            next = *(at - 1);
    }
    platform::MoveToTrash(WideToUtf8(clip));
    if (Exists(clip))
        Inform(Format(u"Unable to delete clip \"%s\".", clip));
    else
        Panels().SetCurrentClip(next);
    Panels().RefreshClipLibrary();
}

void EditClip(const std::u16string& clip) {
    if (model::TDoc* open = OpenDocumentOf(clip)) {
        files::GetFileFlow().ActivateDocumentWindow(*open);
        return;
    }
    bool started = false;
    std::error_code error;
    const fs::perms permissions = fs::status(PathOf(clip), error).permissions();
    const bool executable = error || (permissions & (fs::perms::owner_exec | fs::perms::group_exec |
                                                     fs::perms::others_exec)) != fs::perms::none;
    if (executable)
        started = false;  // a program is never started as a clip
    else if (IsPictureClip(clip))
        started = platform::OpenWithDesktop(WideToUtf8(clip));
    else if (files::FormatOfExtension(clip) >= 0)
        started = Shell().OpenPath(clip);
    if (!started)
        Inform(Format(u"Unable to launch editor for clip \"%s\".", clip));
}

void RenameClip(const std::u16string& clip) {
    std::u16string name = TextOf(PathOf(clip).stem());
    for (;;) {
        if (!Dialogs().OneLineText(u"Rename Clip", name, kMaxClipName))
            return;
        if (CommandManager().ValidateClipName(name))
            break;
    }
    const bool wasOpen = OpenDocumentOf(clip) != nullptr;
    if (!CloseClipDocument(clip))
        return;
    const std::u16string renamed = TextOf(PathOf(clip).parent_path() / PathOf(name + TextOf(PathOf(clip).extension())));
    if (!RenameWithoutReplacing(clip, renamed)) {
        if (Exists(clip))
            Inform(Format(u"Unable to rename clip \"%s\".", TextOf(PathOf(clip).stem())));
        return;
    }
    Panels().SetCurrentClip(renamed);
    Panels().RefreshClipLibrary();
    if (wasOpen)
        Shell().OpenPath(renamed);
}

// Copies the clip to the clipboard without opening it in a window: the clip is read into a
// hidden document, all of it is selected and copied from there. A plain-text clip goes as text
// alone. A clip that does not open copies nothing and says nothing.
void CopyClip(const std::u16string& clip) {
    std::unique_ptr<model::TDoc> hidden;
    bool plainText = false;
    // A clip gone meanwhile is no error worth a message either.
    if (!Exists(clip))
        return;
    if (IsPictureClip(clip)) {
        static constexpr char kEmpty[] = "{\\rtf1\\ansi\\par}";
        hidden = files::OpenHiddenDocumentFromMemory(kEmpty, sizeof kEmpty - 1, files::DocFormat::Rtf);
        if (hidden)
            editing::InsertFileAsPaste(*hidden, clip, 0);
    } else {
        hidden = files::OpenHiddenDocumentFromFile(clip, files::DocFormat::Detect);
        plainText = hidden && hidden->documentFormat == files::DocFormat::PlainText;
    }
    if (!hidden)
        return;
    hidden->SelectAll();
    TCommandManager& manager = CommandManager();
    manager.PushCommandTargetDoc(hidden.get());
    if (plainText)
        manager.flags |= CommandFlag::CopyingClip;
    struct Restore {
        TCommandManager& manager;
        ~Restore() {
            manager.flags &= ~CommandFlag::CopyingClip;
            manager.PopCommandTargetDoc();
        }
    } restore{manager};
    manager.ExecuteCommand(3340);
}

}  // namespace

namespace {
std::u16string quickTableClip;
}  // namespace

const std::u16string& QuickTableClip() { return quickTableClip; }

void SetQuickTableClip(const std::u16string& path) { quickTableClip = path; }

bool IsPictureClip(const std::u16string& path) {
    const std::u16string extension = platform::LowerAscii(TextOf(PathOf(path).extension()));
    for (const char16_t* picture : {u".bmp", u".emf", u".wmf", u".jpg", u".jpeg", u".gif", u".png"})
        if (extension == picture)
            return true;
    return false;
}

bool RenameWithoutReplacing(const std::u16string& from, const std::u16string& to) {
    return MoveFileExW(from.c_str(), to.c_str(), 0) != 0;
}

void InsertClipFile(model::TDoc& document, const std::u16string& clip) {
    if (IsPictureClip(clip))
        editing::InsertFileAsPaste(document, clip, 0);
    else
        InsertClip(document, clip);
}

bool RunClipCommand(model::TDoc* document, int id) {
    if (id == 5215) {
        Shell().ClipLibraryOptionsDialog();
        return true;
    }
    if (id != 5200 && id != 5205 && id != 5210 && id != 5212 && id != 5213)
        return false;
    const std::u16string clip = id == 5200 && !QuickTableClip().empty() ? QuickTableClip() : Panels().CurrentClip();
    if (clip.empty())
        return true;
    switch (id) {
    case 5200:
        // A clip inserted from the clip library's list leaves the keys with the document.
        if (document) {
            InsertClipFile(*document, clip);
            FocusDocumentWindow(*document);
        }
        break;
    case 5205: DeleteClip(clip); break;
    case 5210: EditClip(clip); break;
    case 5212: RenameClip(clip); break;
    case 5213: CopyClip(clip); break;
    }
    return true;
}

}  // namespace commands
