/*
 * Keeps the list of open documents and carries out what happens to it: opening, creating,
 * activating, ordering and closing, plus the start-up sequence. OpenPath sorts a path into
 * project, picture or document; OpenDocument and NewDocument fill a hidden document, append it to
 * documents_ and let ShowNewWindow show it. From then on the list owns the raw pointer until
 * CloseDocument removes and deletes it. Questions, captions and the document bar go through
 * Host(), and the bits in flags tell nested calls which phase is running. FindSafeCopies has to
 * run before StartUp, which offers what it found.
 */
#include "shell/documents/DocDisp.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "commands/Command.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/Paste.h"
#include "editing/UndoHistory.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/Encrypt.h"
#include "files/FileFlow.h"
#include "files/PlainText.h"
#include "framework/App.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/documents/DocProject.h"
#include "shell/folders/FileHelpers.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/sound/SoundManager.h"
#include "shell/writing/WritingStatistics.h"
#include "shell/writing/WritingTarget.h"
#include "shell/settings/StoredPaths.h"
#include "platform/ServicePorts.h"

namespace {

// Destroying the dispatcher closes its documents, so this pointer decides how long they live.
std::unique_ptr<TDocDispatcher> docDispInstance;

constexpr int kInformation = 2, kQuestion = 3;
constexpr int kOk = 4, kYesNo = 1 | 2;
constexpr int kYes = 6;
constexpr std::uint32_t kAlwaysShowTemplates = 0x02000000;

constexpr int kDocDispNewDocumentCommand = 100;
constexpr int kDocDispPrintCommand = 280;
constexpr int kCentreParagraphCommand = 9081;
constexpr int kCentreWindowCommand = 4220;
constexpr int kFoundSafeCopiesEvent = 2070;
constexpr int kRestoredSafeCopiesEvent = 2075;

// A document about to be read or set up. Its window stays hidden until ShowNewWindow shows it
// placed: a question of the load (a password, an encoding) would otherwise stand over an empty
// window at its first placement that is not painted where menus closed over it.
std::unique_ptr<model::TDoc> MakeDocumentToShow() {
    auto made = std::make_unique<model::TDoc>(false);
    if (docwindow::TDocForm* form = docwindow::DocFormOf(*made))
        form->Hide();
    return made;
}

bool IsUntitled(const model::TDoc& document) { return document.Switch(model::DocSwitch::NeverSaved); }
bool IsSpecial(const model::TDoc& document) { return document.Switch(model::DocSwitch::VodediDaru); }
bool IsRestored(model::TDoc& document) { return files::FileStateOf(document).restoredFromSafeCopy; }

// Sets a bit for the length of a block, also when an exception leaves it. The end clears the bit
// instead of restoring its old value, so scopes for the same bit must not be nested.
class FlagScope {
public:
    FlagScope(std::uint16_t& flags, std::uint16_t bit) : flags_(flags), bit_(bit) { flags_ |= bit_; }
    ~FlagScope() { flags_ &= static_cast<std::uint16_t>(~bit_); }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    std::uint16_t& flags_;
    std::uint16_t bit_;
};

}  // namespace

const std::u16string& VodediDaruMarker() {
    // The length is given because the text starts with a zero character, at which a plain pointer
    // constructor would stop. It counts that character and the ten letters. No file path can hold
    // a zero character, so the marker can't clash with one.
    static const std::u16string marker(u"\0clippybank", 11);
    return marker;
}

// Replaces "%s" and "%0:s" with the same text. The inserted text is not scanned again, so a path
// that itself contains "%s" comes through unchanged.
std::u16string FormatPathMessage(const std::u16string& format, const std::u16string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, 2, u"%s") == 0) {
            out += text;
            ++i;
        } else if (format.compare(i, 4, u"%0:s") == 0) {
            out += text;
            // Together with the loop's own step this passes the four characters of "%0:s".
            i += 3;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Works without a dispatcher too: a temporary default host then shows the message.
int DispatcherMessage(const std::u16string& text, int kind, int buttons, int optional) {
    if (docDispInstance)
        return docDispInstance->Host().Message(text, kind, buttons, optional);
    TDocDispatcherHost host;
    return host.Message(text, kind, buttons, optional);
}

// --- the default host --------------------------------------------------------------------------

int TDocDispatcherHost::Message(const std::u16string& text, int kind, int buttons, int optional) {
    // A number of 0 or more selects the optional form of the message, which takes no button set;
    // -1 gives the plain box with the buttons asked for.
    if (optional >= 0)
        return ShowOptionalMessage(WideToUtf8(text), static_cast<std::uint8_t>(kind), optional);
    return ShowMessageBox(WideToUtf8(text), static_cast<std::uint8_t>(kind), static_cast<std::uint16_t>(buttons));
}

// Returns the path unchanged whenever there is nothing to follow or following fails, so the caller
// gets a usable name in any case.
std::u16string TDocDispatcherHost::ResolveShortcut(const std::u16string& path) {
    std::error_code error;
    const std::filesystem::path file(WideToUtf8(path));
    if (std::filesystem::is_symlink(file, error)) {
        // Resolves a whole chain of links at once. A broken link sets the error, and the link's
        // own path is returned.
        const std::filesystem::path target = std::filesystem::canonical(file, error);
        return error ? path : Utf8ToWide(target.string());
    }
    // A link file of the desktop names its target by a file address; other entries (programs
    // above all) are never followed, let alone run.
    if (PathExtension(path) != std::u16string_view(u".desktop"))
        return path;
    std::ifstream in(file, std::ios::binary);
    std::string line, url;
    bool link = false;
    while (std::getline(in, line)) {
        // Lines may end in CR LF; without this "Type=Link" would not compare equal.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "Type=Link")
            link = true;
        else if (line.rfind("URL=", 0) == 0)
            url = line.substr(4);
    }
    // Both parts are needed: the entry must be of the link type and its address must be a file
    // address.
    if (!link || url.rfind("file://", 0) != 0)
        return path;
    std::string decoded;
    for (std::size_t i = 7; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            decoded += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += url[i];
        }
    }
    return decoded.empty() || decoded[0] != '/' ? path : Utf8ToWide(decoded);
}

void TDocDispatcherHost::AddToDesktopRecent(const std::u16string& path) { SHAddToRecentDocs(SHARD_PATHW, path.c_str()); }

// A document without a window has nobody to ask and may close. Otherwise the form's own close
// query decides.
bool TDocDispatcherHost::QueryClose(model::TDoc& document) {
    docwindow::TDocForm* form = docwindow::DocFormOf(document);
    if (!form)
        return true;
    bool canClose = true;
    form->FormCloseQuery(form, canClose);
    return canClose;
}

// --- the docDispInstance --------------------------------------------------------------------------------

TDocDispatcher& DocDispatcher() {
    // Made on first use, so callers need no set-up call.
    if (!docDispInstance)
        CreateDocDispatcher();
    return *docDispInstance;
}
// Replacing an existing dispatcher destroys the old one, and with it the documents it still holds.
void CreateDocDispatcher() { docDispInstance = std::make_unique<TDocDispatcher>(); }
// reset() clears the pointer before the destructor runs, so DocDispatcherExists is already false
// while the remaining documents are being closed.
void DestroyDocDispatcher() { docDispInstance.reset(); }

namespace {
// CloseDocument calls this after the document has left the list but before it is deleted, so the
// hook can still read it.
void (*documentClosedHook)(model::TDoc&) = nullptr;
}  // namespace

void SetDocumentClosedHook(void (*hook)(model::TDoc& document)) { documentClosedHook = hook; }
QUILLORA_SERVICE_PORT(SetDocumentClosedHook, documentClosedHook != nullptr);

bool DocDispatcherExists() { return docDispInstance != nullptr; }

model::TDoc* ActiveDocument() { return docwindow::ActiveDocument(); }

TDocDispatcher::TDocDispatcher() = default;

TDocDispatcher::~TDocDispatcher() { CloseAll(); }

// --- finding -------------------------------------------------------------------------------------

model::TDoc* TDocDispatcher::FindDocument(const std::u16string& path, bool normalise) const {
    // The marker is left as it is, since it is no path to normalise. The search runs from the end
    // of the list, so the later entry wins if two have the same name.
    std::u16string wanted = path;
    if (normalise && !wanted.empty() && wanted != VodediDaruMarker()) {
        wanted = NormalizePath(wanted);
        FixPortableDrive(wanted);
    }
    for (auto it = documents_.rbegin(); it != documents_.rend(); ++it)
        if (SameFilePath((*it)->fileName, wanted))
            return *it;
    return nullptr;
}

model::TDoc* TDocDispatcher::FindDocumentById(std::uint32_t id) const {
    for (auto it = documents_.rbegin(); it != documents_.rend(); ++it)
        if ((*it)->serialNumber == id)
            return *it;
    return nullptr;
}

// Shows the message itself when the limit is reached, so callers just return.
bool TDocDispatcher::CanOpenMoreDocuments() {
    if (documents_.size() < static_cast<std::size_t>(kMaxOpenDocuments))
        return true;
    std::u16string text = u"No more than %d documents can be opened at a time. Please close some of the presently "
                          u"opened documents before opening or creating any new document.";
    text.replace(text.find(u"%d"), 2, Utf8ToWide(std::to_string(kMaxOpenDocuments)));
    Host().Message(text, kInformation, kOk, -1);
    return false;
}

// --- activating and showing ------------------------------------------------------------------------

void TDocDispatcher::Activate(model::TDoc& document, bool muted) {
    // Holds the sounds off until the function returns, which covers the showing of the window as
    // well as the activation.
    std::optional<MutedSounds> mute;
    if (muted)
        mute.emplace();
    // Showing a hidden or minimised window may make it the active one already.
    model::TDoc* from = docwindow::ActiveDocument();
    if (docwindow::TDocForm* form = docwindow::DocFormOf(document)) {
        if (form->WindowState() == wsMinimized)
            form->SetWindowState(wsNormal);
        form->Show();
    }
    docwindow::ActivateDocumentWindow(document, from);
    SelectPalette(&document);
}

// The index counts in the list without the document: moving A to 1 in A, B, C gives B, A, C. A
// larger index than the list allows puts it at the end, and a document not in the list changes
// nothing.
void TDocDispatcher::MoveDocument(model::TDoc* document, int index) {
    const auto at = std::find(documents_.begin(), documents_.end(), document);
    if (at == documents_.end())
        return;
    documents_.erase(at);
    index = std::clamp(index, 0, static_cast<int>(documents_.size()));
    documents_.insert(documents_.begin() + index, document);
}

void TDocDispatcher::SortDocumentsByName() {
    // Compares names without their folders and ignores case for ASCII letters only; other letters
    // compare by their code units. The stable sort keeps the present order of documents with equal
    // names.
    auto key = [](const model::TDoc* document) {
        std::u16string name = document->fileName;
        if (const std::size_t slash = name.find_last_of(u"/\\"); slash != std::u16string::npos)
            name.erase(0, slash + 1);
        for (char16_t& c : name)
            if (c < 0x80)
                c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
        return name;
    };
    std::stable_sort(documents_.begin(), documents_.end(),
                     [&](const model::TDoc* a, const model::TDoc* b) { return key(a) < key(b); });
}

void TDocDispatcher::ShowNewWindow(model::TDoc& document, bool hadActive) {
    // A document in its window has a live caret: bold or italic chosen there with nothing
    // selected goes to the text typed next (switch 11, which scrolling and painting clear for
    // their while). A new document has it from its set-up; one read from a file gets it here,
    // or every toggle at its caret would be lost. The other switches a new document gets stay
    // off: an opened document types in the language of its own text, not the keyboard
    // layout's (37), its rulers are drawn from it when the window first paints (6), and nothing
    // reads 8.
    document.SetSwitch(model::DocSwitch::UpdateCaretOnScroll, true);
    // The bar is laid out before the window is fitted below, because the bar changes the area the
    // window has to fit.
    Host().RefreshCaptions();
    Host().MarkDocumentBar(true, true);
    Host().LayOutDocumentBar();
    docwindow::TDocForm* form = docwindow::DocFormOf(document);
    if (form) {
        // The window was placed when it was made, in the area as it was before the bar came.
        form->FitNormalPlacementToArea();
        form->UpdateIcon();
        // A window made only now (the Vodedi Daru's, filled before it was first shown) had no
        // view to scroll: what the edits scrolled for a view of no size starts again.
        const bool madeNow = !form->HasWindow();
        form->Show();
        if (form->WindowState() == wsMinimized)
            form->SetWindowState(wsNormal);
        // Only the first window takes the remembered maximised state; with another document
        // already active, the new window is left as it was placed.
        if (Options().NewDocMaximize && !hadActive)
            form->SetWindowState(wsMaximized);
        if (madeNow && form->HasWindow()) {
            document.ScrollTo(0, 0);
            document.ScrollToCaret(0);
        }
    }
    docwindow::SetActiveDocument(&document);
}

// Adds the file to the recent documents and its folder to the recent folders. Locked lists stay as
// they are, while the desktop's list is told regardless.
void TDocDispatcher::RecordOpened(const std::u16string& path) {
    TOptionsHolder& holder = GetOptionsHolder();
    const int history = Options().Histories;
    TFileList& recent = holder.Recent(kRecentDocs);
    if (!recent.Locked)
        recent.AddToFront(path, history);
    Host().AddToDesktopRecent(path);
    TFileList& folders = holder.Recent(kDocPaths);
    if (!folders.Locked)
        folders.AddToFront(ExtractFilePathW(path), history);
}

// --- OpenPath --------------------------------------------------------------------------------------

bool TDocDispatcher::OpenPath(const std::u16string& requested) {
    // A project file is not itself a document in the list, so it passes even when the limit is
    // reached.
    const bool project = IsProjectFile(requested);
    if (!project && !CanOpenMoreDocuments())
        return false;
    std::u16string path = requested;
    FixPortableDrive(path);
    if (PictureTypeOfFile(path) != kNotAPicture)
        return PictureDocument(path) != nullptr;
    if (project)
        return OpenProject(path);
    // Documents reopened from the last session were not chosen by the user just now, so they don't
    // move up in the recent lists.
    const int openFlags = (flags & DispatcherFlag::ReopeningSession) ? OpenFlag::FromPath | OpenFlag::NotRecorded
                                                                       : OpenFlag::FromPath;
    const bool opened = OpenDocument(path, 7, openFlags);
    // Forgotten once the open is over, whether it succeeded or not, so the answer doesn't reach a
    // later, unrelated file.
    files::ForgetLastTextAnswer();
    return opened;
}

void TDocDispatcher::SetOpenReadOnly(bool on) {
    flags = static_cast<std::uint16_t>(on ? flags | DispatcherFlag::OpenReadOnly : flags & ~DispatcherFlag::OpenReadOnly);
}

void TDocDispatcher::ForgetOpeningPath() { files::ForgetLastTextAnswer(); }

// Keeps the paths in the order they came and each one once. They are compared as exact text, so
// two spellings of one path are two entries.
void TDocDispatcher::AddDeniedFile(const std::u16string& path) {
    if (!path.empty() && std::find(deniedFiles_.begin(), deniedFiles_.end(), path) == deniedFiles_.end())
        deniedFiles_.push_back(path);
}

void TDocDispatcher::EndOpenFlow() {
    SetOpenReadOnly(false);
    ForgetOpeningPath();
    Host().RefreshCaptions();
}

// Makes a new blank document and puts the picture in it, so the picture file itself is not what
// gets edited or saved.
model::TDoc* TDocDispatcher::PictureDocument(const std::u16string& path) {
    model::TDoc* document = CreateBlankDocument();
    if (!document)
        return nullptr;
    commands::TCommandManager& manager = commands::CommandManager();
    // The commands work on the pushed target, so they reach the new document whichever one is
    // active. The pop below has to match this push.
    manager.PushCommandTargetDoc(document);
    manager.ExecuteCommand(kCentreParagraphCommand);
    manager.ExecuteCommand(kCentreWindowCommand);
    manager.PopCommandTargetDoc();
    editing::InsertFileAsPaste(*document, NormalizePath(path), 0);
    // The inserted picture counts as the starting state: it can't be undone, and the document
    // doesn't look changed.
    document->ClearUndo();
    document->SetModified(false);
    // Named after the picture, in the new document's folder with its extension, unless an
    // open document has that name; it stays untitled either way.
    const std::u16string own = document->fileName;
    std::u16string stem = ExtractFileNameW(path);
    const std::u16string_view pictureExtension = PathExtension(stem);
    stem.resize(stem.size() - pictureExtension.size());
    // A new document "/docs/New1.rtf" and a picture "/pics/cat.png" give "/docs/cat.rtf".
    const std::u16string name = ExtractFilePathW(own) + stem + std::u16string(PathExtension(own));
    if (!FindDocument(name, false)) {
        document->fileName = name;
        Host().RefreshCaptions();
        Host().MarkDocumentBar(true, false);
    }
    return document;
}

// --- OpenDocument ------------------------------------------------------------------------------------

bool TDocDispatcher::OpenDocument(const std::u16string& requested, int hint, int openFlags) {
    // True only when a document was added to the list. If the file is already open, its window is
    // brought forward and the result is false, as it is on failure.
    const bool vodedi = requested == VodediDaruMarker();
    std::u16string path = requested;
    if (!vodedi && !path.empty())
        path = NormalizePath(path);

    model::TDoc* open = vodedi ? nullptr : FindDocument(path, true);
    if (vodedi) {
        // The Vodedi Daru's document is never read again: a shown one is only brought forward.
        model::TDoc* special = Host().VodediDaruDocument();
        if (special && std::find(documents_.begin(), documents_.end(), special) != documents_.end()) {
            Activate(*special, false);
            return false;
        }
    }
    if (open) {
        Activate(*open, false);
        bool answered = true;
        // There is something to lose or to revert only when the open document is changed, untitled
        // or restored. At start-up the question is left out and the open document is kept.
        if (!(flags & DispatcherFlag::StartingUp) && (open->Modified() || IsUntitled(*open) || IsRestored(*open))) {
            const std::u16string text = FormatPathMessage(
                u"You are trying to open \"%s\". This document is already being edited in Quillora.\rDo you want to "
                u"ignore all possible changes made to the currently open document and revert to the version of "
                u"\"%0:s\" that was last saved on your hard drive?",
                path);
            if (Host().Message(text, kQuestion, kYesNo, 1) == kYes) {
                // Yes closes the open document without a further question and falls through to
                // read the file again.
                try {
                    CloseDocument(open, true);
                } catch (...) {
                }
                answered = false;
            }
        }
        if (answered) {
            if (!(openFlags & OpenFlag::NotRecorded) && !vodedi)
                RecordOpened(path);
            Host().RefreshCaptions();
            return false;
        }
    }

    // Safe copies are let in above the limit, so a restore can't leave some of them behind.
    if (!(openFlags & OpenFlag::SafeCopy) && !vodedi && !CanOpenMoreDocuments())
        return false;

    // Read before the new window exists, since showing it makes it the active one.
    const bool hadActive = ActiveDocument() != nullptr;
    model::TDoc* document = nullptr;
    std::unique_ptr<model::TDoc> made;
    if (vodedi) {
        document = Host().VodediDaruDocument();
        if (!document)
            return false;
        if (Options().NewDocMaximize)
            if (docwindow::TDocForm* form = docwindow::DocFormOf(*document))
                form->SetWindowState(wsNormal);
    } else {
        // The pointer owns the document until it is in the list, so a failed or cancelled read
        // below just drops it.
        made = MakeDocumentToShow();
        const int kind = DocFormatOfExtension(path);
        // A safe copy is written as RTF whatever its document was: it opens in the view of RTF
        // documents, not in the plain-text view its unknown extension would give.
        const bool textView = !(openFlags & OpenFlag::SafeCopy) && (kind < 0 || kind == model::DocFormat::PlainText);
        made->viewMode = static_cast<std::uint8_t>(textView ? Options().ViewModeTXT : Options().ViewMode);
        if (openFlags & OpenFlag::SafeCopy)
            files::FileStateOf(*made).restoredFromSafeCopy = true;
        bool read = false;
        {
            // Marks the time of the read for code called from it; the bit is gone again before the
            // window is shown.
            FlagScope reading(flags, DispatcherFlag::ReadingDocument);
            // A file on disk takes precedence. Only when it is missing and the path is that of a
            // built-in template is the template loaded instead.
            if (FileExistsW(path) || !IsBuiltInTemplatePath(path)) {
                files::DocOpeningOptions options;
                options.source = files::OpenSource::File;
                options.format = hint;
                options.fileName = path;
                options.complete = true;
                read = files::OpenDocument(*made, options);
            } else {
                read = LoadBuiltInTemplate(path, *made);
            }
        }
        if (!read)
            return false;
        // The bars and dialogs start from the formats at the caret the file gave.
        made->SelectionChanged();
        if (openFlags & OpenFlag::SafeCopy) {
            files::FileStateOf(*made).restoredFromSafeCopy = true;
            // The copy names its document's own format: a plain-text document comes back in the
            // view of plain text.
            if (made->documentFormat == model::DocFormat::PlainText)
                made->viewMode = static_cast<std::uint8_t>(Options().ViewModeTXT);
        }
        document = made.get();
    }

    // The writing time and typed characters of earlier sessions go on growing.
    ApplyWritingStatistics(*document);
    // A safe copy's path means nothing to the user as a recent file, so it is left out of the
    // lists.
    if (!(openFlags & (OpenFlag::SafeCopy | OpenFlag::NotRecorded)) && !vodedi)
        RecordOpened(path);

    documents_.push_back(document);
    // Released only after push_back has succeeded; if that threw, the pointer would still free the
    // document. For the Vodedi Daru's document it is empty, and this does nothing.
    made.release();
    ShowNewWindow(*document, hadActive);

    // The blank document made at start goes when the first real one comes, unless it was used.
    if (openedCount_ == 1 && (Options().GeneralFlags & option_bits::kGeneralNewDocumentAtStart) && !vodedi &&
        documents_.size() > 1) {
        // openedCount_ has not yet counted the present document, so 1 means that exactly one came
        // before it. That one is closed only if it is still untitled and has no recorded
        // operations.
        model::TDoc* first = documents_.front();
        if (IsUntitled(*first) && editing::OperationCount(*first) == 0) {
            try {
                CloseDocument(first, true);
            } catch (...) {
            }
        }
    }
    ++openedCount_;
    if (!(flags & DispatcherFlag::ReopeningSession))
        Host().ClearStatusMessage();
    Host().MarkDocumentBar(false, true);
    return true;
}

// --- NewDocument ---------------------------------------------------------------------------------------

bool TDocDispatcher::FillFromTemplate(model::TDoc& document, const std::u16string& templatePath, int format,
                                      int templateFlag) {
    const std::u16string path = templateFlag == 0 ? GetFormatTemplatePath(format) : templatePath;
    std::unique_ptr<model::TDoc> owned;
    // The template may be loaded just for this call; owned then keeps it alive until the function
    // returns.
    model::TDoc* source = LoadTemplate(path, owned);
    // The content travels as RTF text in memory, so the new document is a copy and the template
    // stays unchanged. The text must outlive the read below, which gets only a pointer to it.
    const std::string rtf = files::SaveRangeToMemory(*source);
    if (rtf.empty())
        return false;
    files::DocOpeningOptions options;
    options.source = files::OpenSource::Memory;
    options.format = model::DocFormat::Rtf;
    options.buffer = rtf.data();
    options.bufferSize = rtf.size();
    options.complete = true;
    if (!files::OpenDocument(document, options))
        return false;
    int chosen = format;
    // A chosen template passes on its own format if that can be written and lies in the format
    // table; otherwise the default format is taken.
    if (templateFlag != 0)
        chosen = IsWritableFormat(source->documentFormat) && source->documentFormat >= 0 &&
                         source->documentFormat < kDocFormatRows
                     ? source->documentFormat
                     : Options().DefDocFmt;
    // Last resort for a format that is out of range or can't be written: the default format, and
    // RTF if even that one can't be written.
    if (chosen < 0 || chosen >= kDocFormatRows || !IsWritableFormat(chosen))
        chosen = IsWritableFormat(Options().DefDocFmt) ? Options().DefDocFmt : model::DocFormat::Rtf;
    document.documentFormat = chosen;
    document.fileName = document.MakeNewDocName();
    // The new name takes the template's extension: "New1.rtf" made from "letter.docx" becomes
    // "New1.docx".
    if (templateFlag == 1 && SameFilePath(source->fileName, templatePath)) {
        const std::u16string_view own = PathExtension(document.fileName);
        document.fileName.resize(document.fileName.size() - own.size());
        document.fileName += std::u16string(PathExtension(templatePath));
    }
    return true;
}

bool TDocDispatcher::NewDocument(const std::u16string& templatePath, int format, int templateFlag) {
    if (!CanOpenMoreDocuments())
        return false;
    const bool hadActive = ActiveDocument() != nullptr;
    std::unique_ptr<model::TDoc> made;
    model::TDoc* document = nullptr;
    // Whatever fails, the caller just gets false. Up to the release the smart pointer frees the
    // document; after it the handler below does.
    try {
        made = MakeDocumentToShow();
        if (templateFlag == 0 && (format < 0 || format >= kDocFormatRows))
            format = Options().DefDocFmt;
        made->viewMode = static_cast<std::uint8_t>(format == model::DocFormat::PlainText ? Options().ViewModeTXT
                                                                                        : Options().ViewMode);
        if (!FillFromTemplate(*made, templatePath, format, templateFlag))
            return false;
        // An encrypted document gets its password now; cancelling drops the new document.
        if (made->documentFormat == model::DocFormat::Encrypted && !files::AskDocumentSavePassword(*made))
            return false;
        made->InitNewDocument();
        document = made.release();
        documents_.push_back(document);
        ShowNewWindow(*document, hadActive);
        model::DocRange main{};
        main.start.paragraph = document->GetStoryStart(model::Story::Main);
        main.end.paragraph = document->GetStoryEnd(model::Story::Main);
        main.end.offset = document->ParLength(main.end.paragraph);
        // Updating the fields edits the document. The undo list, the saved mark and the modified
        // flag are therefore reset only afterwards, or an untouched new document would look
        // changed.
        editing::UpdateAllFields(*document, nullptr, main);
        document->ClearUndo();
        editing::HistoryOf(*document).savedMark = -1;
        document->SetModified(false);
    } catch (...) {
        if (document) {
            // Taken off the list before the delete, so that no dead pointer stays behind in it.
            std::erase(documents_, document);
            delete document;
        }
        return false;
    }
    ++openedCount_;
    Host().ClearStatusMessage();
    return true;
}

model::TDoc* TDocDispatcher::CreateBlankDocument() {
    MutedSounds mute;
    std::uint32_t& general = Options().GeneralFlags;
    const bool templatesWindow = (general & kAlwaysShowTemplates) != 0;
    // Switched off while the command runs, because a blank document is wanted here without a
    // choice of template. The user's setting is put back on both ways out.
    general &= ~kAlwaysShowTemplates;
    try {
        commands::CommandManager().ExecuteCommand(kDocDispNewDocumentCommand);
    } catch (...) {
        if (templatesWindow)
            general |= kAlwaysShowTemplates;
        throw;
    }
    if (templatesWindow)
        general |= kAlwaysShowTemplates;
    // New documents are appended, so the one just made stands last.
    return documents_.empty() ? nullptr : documents_.back();
}

// --- closing ---------------------------------------------------------------------------------------------

void TDocDispatcher::CloseDocument(model::TDoc* document, bool destroyWindow) {
    if (!document)
        return;
    const bool terminating = Host().Terminating();
    docwindow::TDocForm* form = docwindow::DocFormOf(*document);
    try {
        if ((flags & DispatcherFlag::SideBySide) && (document == SideBySideFirst() || document == SideBySideSecond())) {
            // The other document of the pair gets its own layout back.
            auto& pair = document == SideBySideFirst() ? sideBySide_[0] : sideBySide_[1];
            // Cleared first, so that ending the pair restores the layout of the other document
            // only.
            pair.document = nullptr;
            EndSideBySide();
        }
        if (!terminating && documents_.size() == 1 && documents_.front() == document && form &&
            ActiveDocument() == document) {
            // Shown in print preview, it gets the zoom it had before the preview.
            if (document->printPreview)
                document->RestoreSavedZoom();
            // Remembers how the last window stood; ShowNewWindow uses it for the next document
            // opened when none is active.
            Options().NewDocMaximize = form->WindowState() == wsMaximized;
        }
    } catch (...) {
    }

    // Leaves the list before anything else is told, so the bar and the hook already see the list
    // without it. CloseAll depends on this to come to an end.
    std::erase(documents_, document);
    try {
        Host().RemoveDocumentButton(*document);
        ForgetWritingTarget(*document);
        if (documentClosedHook)
            documentClosedHook(*document);
    } catch (...) {
    }
    const std::size_t selected = selectedDocuments.size();
    std::erase(selectedDocuments, document);
    // A selection of one is no selection: closing one of two selected documents clears both. The
    // bar is redrawn only if the selection changed.
    if (selectedDocuments.size() == 1)
        selectedDocuments.clear();
    if (selectedDocuments.size() != selected && !terminating) {
        Host().MarkDocumentBar(true, false);
        Host().InvalidateUI();
    }

    // These hold bare pointers, which must be gone before the delete below.
    if (fastNavReturn == document)
        fastNavReturn = nullptr;
    for (FastNavSlot& slot : fastNavSlots)
        if (slot.document == document)
            slot = {};
    ValidateFastNavSlots();

    try {
        Host().MarkWindowList();
        Host().MarkDocumentBar(true, false);
    } catch (...) {
    }

    if (!IsSpecial(*document)) {
        if (destroyWindow)
            document->SetSwitch(model::DocSwitch::FreeWindowAtOnce, true);
        // The active pointer is cleared before the document is deleted, so nothing reaches it as
        // the active one in between.
        if (ActiveDocument() == document)
            docwindow::SetActiveDocument(nullptr);
        delete document;
    } else if (form) {
        // The Vodedi Daru's document stays loaded; its window only hides.
        if (ActiveDocument() == document) {
            docwindow::SetActiveDocument(nullptr);
            if (App && App->MainWindowForm)
                App->MainWindowForm->NextMdiChild(false);
            form->SetWindowState(wsMinimized);
        }
        form->Hide();
    }

    // If the closed document was not the active one, the active one stays. Otherwise the last in
    // the list takes over, without sounds.
    if (documents_.empty()) {
        docwindow::SetActiveDocument(nullptr);
        Host().InvalidateUI();
        Host().LastDocumentClosed();
    } else if (!ActiveDocument()) {
        Activate(*documents_.back(), true);
    }
    Host().MarkDocumentBar(false, true);
    Host().InvalidateUI();
}

void TDocDispatcher::CloseAll() {
    // Takes the last document anew in each round, because closing one changes the list.
    while (!documents_.empty())
        CloseDocument(documents_.back(), true);
}

// --- start-up ----------------------------------------------------------------------------------------------

bool TDocDispatcher::FindSafeCopies() {
    safeCopies_.clear();
    const std::u16string folder = safeCopyFolder.empty() ? files::GetFileFlow().SafeCopyFolder() : safeCopyFolder;
    std::error_code error;
    std::vector<std::u16string> found;
    for (const auto& entry : std::filesystem::directory_iterator(WideToUtf8(folder), error)) {
        std::error_code kind;
        // The first test follows links, so the second is needed to keep links out.
        if (!entry.is_regular_file(kind) || entry.is_symlink(kind))
            continue;
        const std::u16string name = Utf8ToWide(entry.path().filename().string());
        if (name.empty() || name[0] == u'.' || PathExtension(name) != std::u16string_view(u".qsf"))
            continue;
        found.push_back(Utf8ToWide(entry.path().string()));
    }
    std::sort(found.begin(), found.end());
    for (const std::u16string& path : found) {
        // Another running docDispInstance holds its safe copies open for writing: they are its own.
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
            continue;
        // The open was only a probe, so the handle is closed at once. An empty copy holds nothing
        // to restore and is deleted; the others are kept for the question.
        const DWORD size = GetFileSize(handle, nullptr);
        CloseHandle(handle);
        if (size == 0)
            DeleteFileW(path.c_str());
        else
            safeCopies_.push_back(path);
    }
    return !safeCopies_.empty();
}

// The order matters: safe copies first, then the last session, then the files of the command line,
// and a blank document only if all that left the list empty. Modes 0 and 1 reopen the session, 1
// and 2 open the command line's files, and 2 prints what is open and quits.
void TDocDispatcher::StartUp() {
    FlagScope starting(flags, DispatcherFlag::StartingUp);
    TDocDispatcherHost& host = Host();

    if (!host.DontSaveSettingsSwitch())
        InstallTemplates();

    if (!safeCopies_.empty()) {
        PlayEventSound(kFoundSafeCopiesEvent);
        int answer = 0;
        {
            MutedSounds mute;
            host.InvalidateUI();
            answer = host.Message(FormatPathMessage(u"Quillora has found Safe Copies (%s). Restore documents?",
                                                    Utf8ToWide(std::to_string(safeCopies_.size()))),
                                  kQuestion, kYesNo, 4);
        }
        if (answer == kYes) {
            bool last = false;
            // Each copy is tried even if one before it failed; the sound depends on the last one
            // alone.
            for (const std::u16string& copy : safeCopies_)
                last = OpenDocument(copy, 7, OpenFlag::SafeCopy);
            if (last)
                PlayEventSound(kRestoredSafeCopiesEvent);
        } else {
            // Declining deletes the copies, so the same question doesn't come back at the next
            // start.
            for (auto it = safeCopies_.rbegin(); it != safeCopies_.rend(); ++it)
                DeleteFileW(it->c_str());
        }
        safeCopies_.clear();
    }

    // The settings hold the documents of the last session when the reload option is on.
    if (docsToReload.empty())
        docsToReload = Options().DocsToReload;
    // Values set beforehand win over those of the settings.
    if (reloadToActivate.empty())
        reloadToActivate = Options().ReloadDocToActivate;
    const int mode = host.StartMode();
    if (mode == 0 || mode == 1)
        ReopenSessionDocuments();
    if (mode == 1 || mode == 2) {
        MutedSounds quiet;  // the start plays its own sound
        for (const std::u16string& file : host.CommandLineFiles()) {
            const std::u16string path = NormalizePath(host.ResolveShortcut(file));
            if (!OpenPath(path))
                break;
            // Overwritten in each round, so the last file opened is the one activated at the end.
            documentToActivate = path;
        }
    }
    if (mode == 2) {
        // A copy is walked, since the commands run inside the loop may change documents_.
        const std::vector<model::TDoc*> open = documents_;
        for (model::TDoc* document : open) {
            Activate(*document, true);
            commands::CommandManager().PushCommandTargetDoc(document);
            commands::CommandManager().ExecuteCommand(kDocDispPrintCommand);
            commands::CommandManager().PopCommandTargetDoc();
        }
        host.PostQuit();
    }

    // The remembered standard folders: gone or empty ones take their defaults.
    std::array<std::u16string, 6>& paths = Options().Paths;
    for (int i = static_cast<int>(paths.size()) - 1; i >= 0; --i) {
        std::u16string& folder = paths[static_cast<std::size_t>(i)];
        const std::u16string decoded = DecodeStoredPath(folder);
        if (decoded.empty() || !FolderExists(decoded)) {
            const std::u16string userFiles = GetProgramFolder(kUserFilesFolder);
            // Folder 0 falls back to the user's files, 5 to the pictures folder and 1 to 4 to
            // "Documents/" under the user's files. Either branch leaves a final separator.
            folder = i == 0 ? userFiles : i == 5 ? SpecialFolderPath(CSIDL_MYPICTURES) : userFiles + u"Documents/";
            AppendBackslash(folder);
        } else {
            folder = decoded;
            AppendBackslash(folder);
        }
    }

    host.RefreshCaptions();
    if (documents_.empty() && (mode == 0 || mode == 1) &&
        (Options().GeneralFlags & option_bits::kGeneralNewDocumentAtStart) && !host.DontCreateNewDocSwitch())
        CreateBlankDocument();

    // Showing the Vodedi Daru window takes the place of activating a document, so only one of the
    // two happens.
    if (Options().ViewFlags & option_bits::kViewVodediDaruShown)
        host.RequestVodediDaruWindow();
    else if (!documentToActivate.empty())
        if (model::TDoc* document = FindDocument(documentToActivate, true))
            Activate(*document, true);
}
