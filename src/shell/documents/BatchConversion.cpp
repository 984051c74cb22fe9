/*
 * Converts the chosen types of documents in a folder to one target format. CollectBatchSources
 * builds a sorted list of paths, and ConvertDocuments takes them in turn: open, update the fields,
 * work out the target path, save, count. A document that can't be opened or saved ends the run,
 * and the result names it. RunBatchConversion puts the dialog in front: its close check collects
 * the files, which then move into a job with callbacks for the status text and the password.
 */
#include "shell/documents/BatchConversion.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "editing/fields/FieldUpdate.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/Encrypt.h"
#include "files/FileFlow.h"
#include "files/Zip.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "shell/DateFormats.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/folders/FolderBrowser.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/mainwindow/StatusBar.h"
#include "platform/ServicePorts.h"

const TClass TBatConvFormClass{"TBatConvForm", &TStdDlgFormClass, &CreateComponent<TBatConvForm>, {}, {}, {}};

namespace {

namespace fs = std::filesystem;

constexpr int kBatchHelpTopic = 37620;
constexpr std::uint32_t kIncludeSubfolders = 0x2000;  // "LoadSave" Flags
constexpr int kDocumentsPathIndex = 2;

// The combo box shows this order, and its index becomes TBatchJob::target. The settings store the
// name instead, so a saved choice survives a change of order. A negative format sends
// ConvertDocuments to the eBook writer rather than to SaveAs.
const TBatchTarget kTargets[kBatchTargetCount] = {
    {u"RTF", model::DocFormat::Rtf},  {u"DOC", 1}, {u"DOCX", 2}, {u"COD", model::DocFormat::Encrypted},
    {u"TXT", model::DocFormat::PlainText}, {u"EPUB", -1},
};
// Type n has its mask and its check box at index n - 1, so both arrays must change together, along
// with the 6 written out in BatchSourceMask, CheckedTypes and ResourcesRead.
const char16_t* const kMasks[] = {u"*.rtf", u"*.doc", u"*.docx", u"*.odt", u"*.cod", u"*.txt"};
const char* const kTypeBoxes[] = {"RTFChkBx", "DOCChkBx", "DOCXChkBx", "ODTChkBx", "CODChkBx", "TXTChkBx"};

bool batchRunning = false;
// Empty until SetBatchEbookWriter fills it. ConvertDocuments tests it first, so an EPUB run
// without a writer ends as a failed save.
BatchEbookWriter ebookWriter;
TBatConvForm* keptDialog = nullptr;

std::u16string NameOf(const fs::path& path) { return Utf8ToWide(path.filename().string()); }

// "a.b.RTF" fits "*.rtf", but "x.docx" does not fit "*.doc". A name whose only dot stands first,
// such as ".rtf", has no extension here. A mask without a dot matches nothing, since the name's
// part holds at least its dot.
bool MatchesMask(const std::u16string& name, const std::u16string& mask) {
    // "*.ext": the whole extension after the last dot, ignoring case.
    const std::u16string wanted = LowerCaseW(mask.substr(mask.find(u'.') == std::u16string::npos ? mask.size() : mask.find(u'.')));
    const std::size_t dot = name.find_last_of(u'.');
    return dot != std::u16string::npos && dot > 0 && LowerCaseW(name.substr(dot)) == wanted;
}

// Restores the batch state however the run ends.
class BatchState {
public:
    // The old ZipShowProgress is saved before it is switched off, and the destructor puts it back
    // on the early returns of ConvertDocuments as well.
    BatchState() : zipProgress_(::ZipShowProgress) {
        batchRunning = true;
        ::ZipShowProgress = false;
    }
    ~BatchState() {
        batchRunning = false;
        ::ZipShowProgress = zipProgress_;
    }

private:
    bool zipProgress_;
};

// "/in/a.b.doc" gives "a.b"; a name such as ".doc" is kept whole rather than becoming empty.
std::u16string FileNameWithoutExtension(const std::u16string& file) {
    std::u16string name = file.substr(file.find_last_of(u'/') == std::u16string::npos ? 0 : file.find_last_of(u'/') + 1);
    const std::size_t dot = name.find_last_of(u'.');
    return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::u16string BatchSourceMask(int type) { return type >= 1 && type <= 6 ? kMasks[type - 1] : std::u16string(); }

// An index out of range is clamped, not refused: -1 gives RTF and 9 gives EPUB.
const TBatchTarget& BatchTarget(int index) { return kTargets[std::clamp(index, 0, kBatchTargetCount - 1)]; }

int BatchTargetIndex(const std::string& name) {
    for (int i = 0; i < kBatchTargetCount; ++i)
        if (LowerCaseAscii(name) == LowerCaseAscii(WideToUtf8(kTargets[i].name)))
            return i;
    return 0;
}

// Calls itself for the sub-folders. A folder that can't be read adds nothing and reports nothing;
// one that fails midway still adds the names read so far.
void CollectBatchFiles(const std::u16string& folder, const std::u16string& mask, bool subfolders,
                       std::vector<std::u16string>& files) {
    const std::u16string base = WithFinalSlash(folder);
    std::error_code error;
    std::vector<std::u16string> folders, own;
    for (fs::directory_iterator it(fs::path(WideToUtf8(base)), error), end; !error && it != end; it.increment(error)) {
        const std::u16string name = NameOf(it->path());
        // This looks at the entry itself and not at what it links to, so a link to a parent folder
        // can't send the recursion round in circles.
        const fs::file_status linkStatus = it->symlink_status(error);
        if (error)
            break;
        if (fs::is_directory(linkStatus)) {
            if (subfolders && !name.empty() && name[0] != u'.')
                folders.push_back(name);
        } else if (fs::is_symlink(linkStatus)) {
            // A link counts as a file only when it leads to one; links to folders are never walked.
            std::error_code targetError;
            if (fs::is_regular_file(it->status(targetError)) && MatchesMask(name, mask))
                own.push_back(name);
        } else if (MatchesMask(name, mask)) {
            own.push_back(name);
        }
    }
    // Directory order is unspecified, so sorting makes the result repeatable.
    std::sort(folders.begin(), folders.end());
    std::sort(own.begin(), own.end());
    for (const std::u16string& sub : folders)
        CollectBatchFiles(base + sub, mask, true, files);
    for (const std::u16string& name : own)
        files.push_back(base + name);
}

std::vector<std::u16string> CollectBatchSources(const std::u16string& folder, const std::vector<int>& types,
                                                bool subfolders) {
    std::vector<std::u16string> files;
    for (int type : types)
        if (!BatchSourceMask(type).empty())
            CollectBatchFiles(folder, BatchSourceMask(type), subfolders, files);
    // Merges the lists of the single types into one path order, so the run goes through the
    // folders and not through one type after another.
    std::sort(files.begin(), files.end());
    return files;
}

// With "/in/" and "/out/", "/in/sub/x.doc" becomes "/out/sub/x.docx" for target 2. A file outside
// the source folder keeps only its name.
std::u16string BatchTargetPath(const std::u16string& file, const std::u16string& sourceFolder,
                               const std::u16string& targetFolder, int target) {
    std::u16string relative = file.rfind(sourceFolder, 0) == 0 ? file.substr(sourceFolder.size())
                                                               : file.substr(file.find_last_of(u'/') + 1);
    const std::size_t slash = relative.find_last_of(u'/');
    const std::size_t dot = relative.find_last_of(u'.');
    // Only a dot inside the file name, and not at its start, begins an extension: "a.b/c" keeps
    // its folder name and becomes "a.b/c.rtf".
    if (dot != std::u16string::npos && dot > (slash == std::u16string::npos ? 0 : slash + 1))
        relative.erase(dot);
    return targetFolder + relative + u"." + LowerCaseW(BatchTarget(target).name);
}

TBatchEbookInfo BatchEbookInfo(model::TDoc& document, const std::u16string& file, const std::u16string& userName,
                               std::int64_t unixTime) {
    TBatchEbookInfo info;
    info.title = document.properties.title.empty() ? FileNameWithoutExtension(file) : document.properties.title;
    info.author = document.properties.author.empty() ? userName : document.properties.author;
    info.subject = document.properties.subject;
    info.description = document.properties.comments;
    const std::time_t time = static_cast<std::time_t>(unixTime);
    std::tm parts{};
    localtime_r(&time, &parts);
    char text[32];
    // Years count from 1900 and months from 0, so 124, 2 and 5 give "2024-03-05".
    std::snprintf(text, sizeof text, "%d-%.2d-%.2d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    info.date = Utf8ToWide(std::string(text).substr(0, 10));
    return info;
}

void SetBatchEbookWriter(BatchEbookWriter writer) { ebookWriter = std::move(writer); }
QUILLORA_SERVICE_PORT(SetBatchEbookWriter, ebookWriter != nullptr);

bool BatchConversionRunning() { return batchRunning; }

// Each document is freed at the end of its turn, so only one is held at a time. Files converted
// before a failure stay on disk and stay counted.
TBatchResult ConvertDocuments(const TBatchJob& job) {
    TBatchResult result;
    const TBatchTarget& target = BatchTarget(job.target);
    std::string scrambled;
    if (target.format == model::DocFormat::Encrypted && !job.files.empty()) {
        // Asked before the first document; every document of the run gets the same password.
        std::string password;
        // A job without a password callback counts as cancelled, just like a refused question.
        const bool given = job.askPassword && job.askPassword(password);
        if (given)
            scrambled = files::EncryptionManager().ScrambleText(password);
        std::fill(password.begin(), password.end(), '\0');
        if (!given) {
            result.cancelled = true;
            return result;
        }
    }
    // Set up only after the password question, so cancelling it leaves the global flags untouched.
    BatchState state;
    files::SuppressDocumentActivation(true);
    // Lifts the suppression on whichever path leaves the function, the returns inside the loop
    // included.
    struct Activation {
        ~Activation() { files::SuppressDocumentActivation(false); }
    } activation;
    const int total = static_cast<int>(job.files.size());
    for (int n = 0; n < total; ++n) {
        const std::u16string& file = job.files[static_cast<std::size_t>(n)];
        std::error_code error;
        // The list may be old by now. A file that is gone is counted and passed over, and the run
        // goes on.
        if (!fs::is_regular_file(fs::path(WideToUtf8(file)), error)) {
            ++result.skipped;
            continue;
        }
        if (job.status) {
            const std::size_t slash = file.find_last_of(u'/');
            job.status(Utf8ToWide("Converting document " + std::to_string(n + 1) + " of " + std::to_string(total) +
                                  " (") +
                       file.substr(slash == std::u16string::npos ? 0 : slash + 1) + u") ...");
        }
        auto document = std::make_unique<model::TDoc>(true);
        files::DocOpeningOptions options;
        options.fileName = file;
        options.format = files::DocFormat::Detect;
        // Nothing is asked, except the password of an encrypted document.
        options.withoutQuestions = LowerCaseW(file.substr(std::min(file.size(), file.find_last_of(u'.')))) != u".cod";
        options.complete = true;
        if (!files::OpenDocument(*document, options)) {
            result.failedFile = file;
            // For a ".cod" source this stays false, because its password question may have been
            // cancelled; RunBatchConversion then shows no error.
            result.openFailed = options.withoutQuestions;
            return result;
        }
        files::CloseFileHandle(*document);
        model::DocRange main{};
        main.start.paragraph = document->GetStoryStart(model::Story::Main);
        main.end.paragraph = document->GetStoryEnd(model::Story::Main);
        main.end.offset = document->ParLength(main.end.paragraph);
        editing::UpdateAllFields(*document, nullptr, main);

        const std::u16string path = BatchTargetPath(file, job.sourceFolder, job.targetFolder, job.target);
        // The relative path may name sub-folders that the target folder doesn't have yet.
        CreateFolderPath(path.substr(0, path.find_last_of(u'/')));
        bool saved = false;
        if (target.format < 0) {
            document->CompletePagination();
            TBatchEbookInfo info = BatchEbookInfo(*document, file, job.userName, std::time(nullptr));
            // Counts converted documents, not list positions: if the second of three files has
            // vanished, the third becomes book 2.
            info.bookNumber = result.converted + 1;
            saved = ebookWriter && ebookWriter(*document, path, info);
        } else {
            if (target.format == model::DocFormat::Encrypted) {
                // The document needs its password before SaveAs, or the save would have none to
                // encrypt with.
                files::DocFileState& fileState = files::FileStateOf(*document);
                fileState.scrambledPassword = scrambled;
                fileState.encrypted = true;
            }
            document->documentFormat = target.format;
            saved = files::SaveAs(*document, path, false) == files::SaveResult::Ok;
        }
        if (!saved) {
            result.failedFile = file;
            return result;
        }
        ++result.converted;
    }
    return result;
}

// --- the dialog ----------------------------------------------------------------------------------

std::vector<int> TBatConvForm::CheckedTypes() const {
    std::vector<int> types;
    for (int i = 0; i < 6; ++i)
        if (TypeChkBx[i] && TypeChkBx[i]->Checked())
            types.push_back(i + 1);
    return types;
}

// A control missing from the form leaves a null pointer, which the code reading the boxes tests
// for.
void TBatConvForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    for (int i = 0; i < 6; ++i) {
        // The box of type n stands at index n - 1.
        TypeChkBx[i] = FindComponentAs<TCheckBox>(this, kTypeBoxes[i]);
    }
    SrcPathEdt = FindComponentAs<TEdit>(this, "SrcPathEdt");
    DestPathEdt = FindComponentAs<TEdit>(this, "DestPathEdt");
    SubFoldChkBx = FindComponentAs<TCheckBox>(this, "SubFoldChkBx");
    DestFmtCmbBx = FindComponentAs<TComboBox>(this, "DestFmtCmbBx");
    if (auto* button = FindComponentAs<TButton>(this, "SrcBtn"))
        button->OnClick = [this](TObject*) { Browse(SrcPathEdt, "Choose a folder with documents to convert:"); };
    if (auto* button = FindComponentAs<TButton>(this, "DestBtn"))
        button->OnClick = [this](TObject*) { Browse(DestPathEdt, "Choose a folder to save converted documents to:"); };
    if (DestFmtCmbBx) {
        // The items are rebuilt from kTargets so that an item's index is also the target index.
        DestFmtCmbBx->Items.Clear();
        for (const TBatchTarget& target : kTargets)
            DestFmtCmbBx->Items.AddWide(target.name);
    }
}

void TBatConvForm::Browse(TEdit* edit, const char* prompt) {
    if (!edit)
        return;
    std::u16string folder = edit->GetTextW();
    if (BrowseForFolder(prompt, folder))
        edit->SetTextW(folder);
}

// Returning false refuses the OK. The files are collected here so that an empty result can be
// reported while the dialog is still open.
bool TBatConvForm::OkAccepted() {
    const std::vector<int> types = CheckedTypes();
    if (types.empty()) {
        ShowInfoMessage("Please choose at least one document type to convert.");
        return false;
    }
    Files = CollectBatchSources(SrcPathEdt ? SrcPathEdt->GetTextW() : std::u16string(), types,
                                SubFoldChkBx && SubFoldChkBx->Checked());
    if (Files.empty()) {
        ShowInfoMessage("The specified source folder doesn't contain document files of the requested type.");
        return false;
    }
    return true;
}

// The dialog outlives the call, so its boxes and folders carry over to the next use; the settings
// are read into it only when it is made. They are written back only after OK.
void RunBatchConversion() {
    TOptions& options = Options();
    if (!keptDialog) {
        RegisterStdControls();
        RegisterClass(TBatConvFormClass);
        keptDialog = CreateForm<TBatConvForm>(nullptr);
        keptDialog->SetHelpTopic(kBatchHelpTopic);
        if (keptDialog->SubFoldChkBx)
            keptDialog->SubFoldChkBx->SetChecked((options.LoadSaveFlags & kIncludeSubfolders) != 0);
        if (keptDialog->DestFmtCmbBx)
            keptDialog->DestFmtCmbBx->SetItemIndex(BatchTargetIndex(options.BatConvDestFmt));
    }
    TBatConvForm& dialog = *keptDialog;
    for (TEdit* edit : {dialog.SrcPathEdt, dialog.DestPathEdt}) {
        // Only a folder that doesn't exist is replaced, so a valid earlier choice stays.
        if (edit && !FolderExists(edit->GetTextW())) {
            std::u16string folder = options.Paths[kDocumentsPathIndex];
            if (folder.empty())
                folder = GetDefaultPathFolder(kDocumentsPathIndex);
            edit->SetTextW(RemoveTrailingBackslash(folder));
        }
    }
    dialog.Files.clear();
    if (dialog.RunModal() != mrOk) {
        dialog.Files.clear();
        return;
    }
    const bool subfolders = dialog.SubFoldChkBx && dialog.SubFoldChkBx->Checked();
    options.LoadSaveFlags = subfolders ? (options.LoadSaveFlags | kIncludeSubfolders)
                                       : (options.LoadSaveFlags & ~kIncludeSubfolders);
    TBatchJob job;
    // No selection gives -1, which becomes 0, the RTF target.
    job.target = dialog.DestFmtCmbBx ? std::max(dialog.DestFmtCmbBx->GetItemIndex(), 0) : 0;
    options.BatConvDestFmt = WideToUtf8(BatchTarget(job.target).name);
    job.files = std::move(dialog.Files);
    // A moved-from vector has no specified content, so it is emptied explicitly.
    dialog.Files.clear();
    // CollectBatchFiles adds the final slash to the same text, so the collected paths begin with
    // exactly this prefix, as BatchTargetPath needs.
    job.sourceFolder = WithFinalSlash(dialog.SrcPathEdt->GetTextW());
    job.targetFolder = WithFinalSlash(dialog.DestPathEdt->GetTextW());
    job.userName = options.UsrName;
    job.status = [](const std::u16string& text) {
        if (MainForm && MainForm->StatusBar) {
            MainForm->StatusBar->SetMessage(2, text);
            MainForm->StatusBar->Update();
        }
    };
    job.askPassword = [](std::string& password) { return files::GetFileFlow().AskNewPassword(password); };
    const TBatchResult result = ConvertDocuments(job);
    // The save flow has told why a save failed; a document that could not be read is named here.
    if (result.openFailed)
        ShowErrorMessageFmt("Error opening document \"%s\".", result.failedFile);
    if (MainForm) {
        MainForm->InvalidateUI();
        if (MainForm->StatusBar)
            MainForm->StatusBar->SetMessage(0, {});
    }
}

void FreeBatchConversionDialog() {
    delete keptDialog;
    // A later RunBatchConversion tests this pointer and would otherwise use the deleted dialog.
    keptDialog = nullptr;
}
