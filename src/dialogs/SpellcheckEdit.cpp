/*
 * Manages the installed spellcheckers and their user dictionaries in a dialog whose changes take
 * effect at once, in the shared manager and on disk. Cancel therefore works by backup:
 * ShowSpellcheckersDialog first unloads the spellcheckers and copies their files to a temporary
 * folder, and any result but OK copies them back and reloads the manager. The form's handlers
 * share two indexes, the selected spellchecker and the selected user dictionary, which Refresh and
 * RefreshUserList keep in step with the lists. The backup is a single file-wide record, set aside
 * when the dialog opens while one is already held.
 */
#include "dialogs/SpellcheckEdit.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "dialogs/format/FormatDialog.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/folders/TempFiles.h"
#include "shell/folders/FolderTree.h"

namespace dialogs {

const TClass TSpellcheckEditFormClass{"TSpellcheckEditForm", &TStdDlgFormClass,
                                      &CreateComponent<TSpellcheckEditForm>, {}, {}, {}};

namespace {

constexpr int kSpellcheckEditHelpContext = 30000;
constexpr char kLexiconFilter[] = "Dictionaries (*.tlx;*.dic;*.txt)|*.tlx;*.dic;*.txt|All Files (*.*)|*.*";

// The files copied aside and where each came from. The exists flag alone decides whether a backup
// is held, even when no file qualified for copying.
struct Backup {
    bool exists = false;
    std::u16string folder;
    std::vector<std::pair<std::u16string, std::u16string>> files;  // path, copy
};
Backup backup;

// When set, this supplies the folder and the reload step instead of the program's own folder and
// LoadSpellcheckers. The pointer is only borrowed, so the object must live as long as it is set
// here.
const SpellcheckFileServices* spellcheckEditCurrentServices = nullptr;

// A non-empty result ends in a slash, so callers can append a file name directly.
std::u16string SpellcheckFolder() {
    std::u16string folder = spellcheckEditCurrentServices ? spellcheckEditCurrentServices->folder() : GetProgramFolder(kSpellcheckFolder);
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    return folder;
}

void Reload(proofing::TSpellcheckManager& manager) {
    if (spellcheckEditCurrentServices)
        spellcheckEditCurrentServices->reload(manager);
    else
        manager.LoadSpellcheckers();
}

std::filesystem::path PathOf(const std::u16string& path) { return std::filesystem::path(WideToUtf8(path)); }

// The error_code form turns a failed lookup into false instead of an exception; a folder of that
// name also counts as not existing.
bool Exists(const std::u16string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(PathOf(path), error);
}

// Whether the file lies inside the spellcheck folder (in a sub-folder too); files elsewhere,
// such as the system's shared dictionaries, are never copied over or deleted.
bool InSpellcheckFolder(const std::u16string& path) {
    const std::filesystem::path folder = PathOf(SpellcheckFolder()).lexically_normal();
    const std::filesystem::path file = PathOf(path).lexically_normal();
    // The test works on path text alone, so the file need not exist. With the folder /sp/,
    // /sp/en/a.tlx gives en/a.tlx and is inside, while /sys/b.dic gives ../sys/b.dic and is
    // outside.
    const auto relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
}

std::u16string WithExtension(const std::u16string& path, const char* extension) {
    std::filesystem::path p = PathOf(path);
    p.replace_extension(extension);
    return Utf8ToWide(p.string());
}

std::u16string FileNameOf(const std::u16string& path) { return Utf8ToWide(PathOf(path).filename().string()); }

std::u16string SpellcheckEditFolderOf(const std::u16string& path) {
    return Utf8ToWide(PathOf(path).parent_path().lexically_normal().string());
}

// Ignores letter case and trailing slashes but keeps a lone "/" for the root. The sizes are
// compared first because std::equal reads as many characters from y as x has.
bool SameFolderName(const std::u16string& a, const std::u16string& b) {
    std::u16string x = a, y = b;
    while (x.size() > 1 && x.back() == u'/')
        x.pop_back();
    while (y.size() > 1 && y.back() == u'/')
        y.pop_back();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char16_t p, char16_t q) {
               return std::towlower(static_cast<wint_t>(p)) == std::towlower(static_cast<wint_t>(q));
           });
}

// Loads the description on first need. The dictionary lists are read from it, so callers ask this
// before relying on them; false means it could not be loaded.
bool Describe(proofing::TSpellchecker& spellchecker) {
    return spellchecker.DescriptionLoaded || spellchecker.LoadDescription();
}

// The files of a spellchecker in backup order: description, main dictionaries (the affix file
// first for hunspell), user dictionaries, cache.
std::vector<std::u16string> FilesOf(const proofing::TSpellchecker& spellchecker) {
    std::vector<std::u16string> files{spellchecker.FileName};
    for (auto it = spellchecker.FixedLexicons.rbegin(); it != spellchecker.FixedLexicons.rend(); ++it) {
        if (spellchecker.UsesHunspell)
            files.push_back(WithExtension(it->Path, ".aff"));
        files.push_back(it->Path);
    }
    for (auto it = spellchecker.EditableLexicons.rbegin(); it != spellchecker.EditableLexicons.rend(); ++it)
        files.push_back(it->Path);
    files.push_back(WithExtension(spellchecker.FileName, ".cache"));
    return files;
}

bool ListsPath(const std::vector<proofing::TLexiconSlot>& slots, const std::u16string& path) {
    return std::any_of(slots.begin(), slots.end(), [&](const proofing::TLexiconSlot& s) { return s.Path == path; });
}

// A failed removal is ignored, so one stubborn file does not stop an uninstall.
void DeleteIfInside(const std::u16string& path) {
    if (!InSpellcheckFolder(path))
        return;
    std::error_code error;
    std::filesystem::remove(PathOf(path), error);
}

}  // namespace

void SetSpellcheckFileServices(const SpellcheckFileServices* services) { spellcheckEditCurrentServices = services; }

bool SpellcheckBackupExists() { return backup.exists; }

// Works in two passes: every spellchecker is unloaded and its modified description saved before
// the first file is copied, so the copies hold the final state. Those whose description cannot be
// loaded are left out. A call while a backup is held keeps the earlier one, so the oldest state is
// what gets restored.
void BackUpSpellcheckFiles() {
    if (backup.exists)
        return;
    backup.folder = CreateTempFolder();
    backup.files.clear();
    proofing::TSpellcheckManager& manager = proofing::SpellcheckManager();
    for (auto it = manager.Spellcheckers.rbegin(); it != manager.Spellcheckers.rend(); ++it) {
        proofing::TSpellchecker& spellchecker = **it;
        if (!Describe(spellchecker))
            continue;
        // The typed words are read before anything is unloaded, saved or copied.
        spellchecker.WaitForCompletionLoader();
        spellchecker.Uninitialize();
        if (spellchecker.DescriptionModified)
            spellchecker.SaveDescription();
    }
    for (auto it = manager.Spellcheckers.rbegin(); it != manager.Spellcheckers.rend(); ++it) {
        if (!(*it)->DescriptionLoaded)
            continue;
        for (const std::u16string& file : FilesOf(**it)) {
            // A dictionary may belong to several spellcheckers, so a path already in the list is
            // not copied again.
            if (!Exists(file) || !InSpellcheckFolder(file) ||
                std::any_of(backup.files.begin(), backup.files.end(), [&](const auto& p) { return p.first == file; }))
                continue;
            // Copies are named by number, so equal file names from different sub-folders cannot
            // collide: the first is 0, the second 2, the third 4.
            const std::u16string copy =
                backup.folder + Utf8ToWide(std::to_string(backup.files.size() * 2));
            std::error_code error;
            std::filesystem::copy_file(PathOf(file), PathOf(copy), std::filesystem::copy_options::overwrite_existing,
                                       error);
            backup.files.emplace_back(file, copy);
        }
    }
    backup.exists = true;
}

// Puts the files back and builds the manager's list anew from them. The backup itself is kept, so
// it can be restored again until DropSpellcheckBackup removes it.
void RestoreSpellcheckFiles() {
    if (!backup.exists)
        return;
    proofing::TSpellcheckManager& manager = proofing::SpellcheckManager();
    // Loaders must finish before their spellcheckers are destroyed, and the session pointer is
    // cleared first so that it never points to a destroyed object.
    for (auto& spellchecker : manager.Spellcheckers)
        spellchecker->WaitForCompletionLoader();
    manager.SessionSpellchecker = nullptr;
    manager.Spellcheckers.clear();
    for (const auto& [file, copy] : backup.files) {
        std::error_code error;
        // The sub-folder may have gone since the backup, and copy_file does not create folders.
        std::filesystem::create_directories(PathOf(file).parent_path(), error);
        std::filesystem::copy_file(PathOf(copy), PathOf(file), std::filesystem::copy_options::overwrite_existing,
                                   error);
    }
    Reload(manager);
}

// Accepts the present files as final by deleting the copies. The manager is told only if it
// already exists. The exists flag falls last, so SpellcheckBackupExists still answers true during
// DictionariesChanged.
void DropSpellcheckBackup() {
    if (!backup.exists)
        return;
    backup.files.clear();
    if (!backup.folder.empty())
        DeleteFolderTree(backup.folder);
    backup.folder.clear();
    if (proofing::SpellcheckManagerExists())
        proofing::SpellcheckManager().DictionariesChanged();
    backup.exists = false;
}

void TSpellcheckEditForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    SystemLstBx = FindComponentAs<TListBox>(this, "SystemLstBx");
    UsrLexLstBx = FindComponentAs<TListBox>(this, "UsrLexLstBx");
    MainLexLstBx = FindComponentAs<TListBox>(this, "MainLexLstBx");
    UninstallBtn = FindComponentAs<TButton>(this, "UninstallBtn");
    AddUsrLexBtn = FindComponentAs<TButton>(this, "AddUsrLexBtn");
    RmvUsrLexBtn = FindComponentAs<TButton>(this, "RmvUsrLexBtn");
    NewUsrLexBtn = FindComponentAs<TButton>(this, "NewUsrLexBtn");
    EdtLexBtn = FindComponentAs<TButton>(this, "EdtLexBtn");
    if (SystemLstBx)
        SystemLstBx->OnClick = [this](TObject*) { SystemLstBxClick(); };
    if (UsrLexLstBx)
        UsrLexLstBx->OnClick = [this](TObject*) { UsrLexLstBxClick(); };
    // One handler serves all five buttons and tells them apart by sender. Controls missing from
    // the form are skipped here; ShowSpellcheckersDialog then does not run the form, which is why
    // the other methods use them unchecked.
    for (TButton* button : {UninstallBtn, AddUsrLexBtn, RmvUsrLexBtn, NewUsrLexBtn, EdtLexBtn})
        if (button)
            button->OnClick = [this](TObject* sender) { BtnClick(sender); };
}

// Looked up anew on each call, because uninstalling or restoring destroys spellcheckers; null when
// the list is empty or the index is out of range.
proofing::TSpellchecker* TSpellcheckEditForm::Selected() const {
    proofing::TSpellcheckManager& manager = proofing::SpellcheckManager();
    return SelectedSystem >= 0 && SelectedSystem < static_cast<int>(manager.Spellcheckers.size())
               ? manager.Spellcheckers[static_cast<std::size_t>(SelectedSystem)].get()
               : nullptr;
}

// Brings all lists and buttons in line with the manager after the selection or the set of
// spellcheckers changed. Rows keep the manager's order, so a row number is also an index into
// Spellcheckers.
void TSpellcheckEditForm::Refresh() {
    proofing::TSpellcheckManager& manager = proofing::SpellcheckManager();
    std::vector<std::u16string> names;
    for (auto& spellchecker : manager.Spellcheckers) {
        std::u16string name;
        if (Describe(*spellchecker)) {
            name = GetLangManager().GetLanguageName(spellchecker->Language);
            // A language name starting with "<" is not used as a label; the description file's
            // name without its extension replaces it, as it does when the description cannot be
            // loaded.
            if (!name.empty() && name.front() == u'<')
                name.clear();
        }
        if (name.empty())
            name = Utf8ToWide(PathOf(spellchecker->FileName).stem().string());
        names.push_back(name);
    }
    // The list is rebuilt only when a name differs, so a plain click does not clear the list being
    // clicked.
    bool same = SystemLstBx->Items.Count() == static_cast<int>(names.size());
    for (int i = 0; same && i < SystemLstBx->Items.Count(); ++i)
        same = SystemLstBx->Items.GetWide(i) == names[static_cast<std::size_t>(i)];
    if (!same) {
        SystemLstBx->Items.Clear();
        for (const std::u16string& name : names)
            SystemLstBx->Items.AddWide(name);
    }
    if (SelectedSystem >= static_cast<int>(names.size()))
        SelectedSystem = 0;
    if (proofing::TSpellchecker* selected = Selected()) {
        // Spellcheckers are loaded only once selected, since the backup has unloaded them and
        // loading all of them is not needed to list their names.
        if (!selected->Initialized)
            selected->Initialize();
        SystemLstBx->SetItemIndex(SelectedSystem);
    }
    UninstallBtn->SetEnabled(!names.empty());
    // The old index belonged to the previously selected spellchecker's dictionaries, so it is
    // dropped before the user list is filled.
    SelectedUserLexicon = -1;
    MainLexLstBx->Items.Clear();
    if (proofing::TSpellchecker* selected = Selected())
        for (const proofing::TLexiconSlot& slot : selected->FixedLexicons)
            MainLexLstBx->Items.AddWide(FileNameOf(slot.Path));
    MainLexLstBx->SetEnabled(false);
    RefreshUserList();
}

// Rows follow EditableLexicons, so SelectedUserLexicon serves both as row and as slot index; -1
// selects nothing. Adding needs an initialized spellchecker, while removing and editing also need
// at least one dictionary.
void TSpellcheckEditForm::RefreshUserList() {
    proofing::TSpellchecker* selected = Selected();
    UsrLexLstBx->Items.Clear();
    if (selected)
        for (const proofing::TLexiconSlot& slot : selected->EditableLexicons)
            UsrLexLstBx->Items.AddWide(FileNameOf(slot.Path));
    UsrLexLstBx->SetItemIndex(SelectedUserLexicon);
    UsrLexLstBx->SetEnabled(selected != nullptr);
    const bool canAdd = selected && selected->Initialized;
    const bool canRemove = canAdd && !selected->EditableLexicons.empty();
    AddUsrLexBtn->SetEnabled(canAdd);
    NewUsrLexBtn->SetEnabled(canAdd);
    RmvUsrLexBtn->SetEnabled(canRemove);
    EdtLexBtn->SetEnabled(canRemove);
}

void TSpellcheckEditForm::SystemLstBxClick() {
    if (proofing::SpellcheckManager().Spellcheckers.empty())
        return;
    // With no row selected the index is -1, which becomes 0, the first spellchecker.
    SelectedSystem = std::max(SystemLstBx->GetItemIndex(), 0);
    Refresh();
}

void TSpellcheckEditForm::UsrLexLstBxClick() { SelectedUserLexicon = UsrLexLstBx->GetItemIndex(); }

// Stops when nothing is selected, so Uninstall, AddUserDictionary and NewUserDictionary can use
// Selected() without a null check.
void TSpellcheckEditForm::BtnClick(TObject* sender) {
    proofing::TSpellchecker* selected = Selected();
    if (!selected)
        return;
    if (sender == UninstallBtn) {
        Uninstall();
    } else if (sender == AddUsrLexBtn) {
        AddUserDictionary();
    } else if (sender == RmvUsrLexBtn) {
        if (SelectedUserLexicon < 0 || SelectedUserLexicon >= static_cast<int>(selected->EditableLexicons.size()))
            return;
        selected->RemoveLexicon(SelectedUserLexicon, true);
        // Saved at once, because the description file is what a later reload reads; Cancel brings
        // back the backed-up one.
        selected->SaveDescription();
        SelectedUserLexicon = -1;
        RefreshUserList();
    } else if (sender == NewUsrLexBtn) {
        NewUserDictionary();
    } else if (sender == EdtLexBtn) {
        if (SelectedUserLexicon >= 0)
            selected->EditUserDictionary(SelectedUserLexicon);
    }
}

void TSpellcheckEditForm::Uninstall() {
    proofing::TSpellcheckManager& manager = proofing::SpellcheckManager();
    proofing::TSpellchecker* selected = Selected();
    std::string question = "Are you sure that you want to remove the %s spellchecker from Quillora completely?";
    question.replace(question.find("%s"), 2, WideToUtf8(SystemLstBx->Items.GetWide(SelectedSystem)));
    if (ShowMessageBox(question, 3, 1 | 2) != 6)
        return;
    // The spellchecker finishes loading and is unloaded before its files are deleted beneath it.
    selected->WaitForCompletionLoader();
    selected->Uninitialize();
    // A dictionary that another spellchecker still lists has to stay on disk. Describe is called
    // first because a spellchecker without its description would seem to list nothing.
    auto listedElsewhere = [&](const std::u16string& path, bool editable) {
        for (auto& other : manager.Spellcheckers)
            if (other.get() != selected && Describe(*other) &&
                ListsPath(editable ? other->EditableLexicons : other->FixedLexicons, path))
                return true;
        return false;
    };
    // Only files inside the spellcheck folder are deleted; the others lose the reference only.
    DeleteIfInside(selected->FileName);
    for (auto it = selected->FixedLexicons.rbegin(); it != selected->FixedLexicons.rend(); ++it)
        if (!listedElsewhere(it->Path, false)) {
            // The affix file goes together with its dictionary, and is kept with it when the
            // dictionary is shared.
            if (selected->UsesHunspell)
                DeleteIfInside(WithExtension(it->Path, ".aff"));
            DeleteIfInside(it->Path);
        }
    for (auto it = selected->EditableLexicons.rbegin(); it != selected->EditableLexicons.rend(); ++it)
        if (!listedElsewhere(it->Path, true))
            DeleteIfInside(it->Path);
    DeleteIfInside(WithExtension(selected->FileName, ".cache"));
    // Erasing destroys the object, so the session pointer must be cleared before it, and selected
    // must not be used afterwards.
    if (manager.SessionSpellchecker == selected)
        manager.SessionSpellchecker = nullptr;
    manager.Spellcheckers.erase(manager.Spellcheckers.begin() + SelectedSystem);
    SelectedSystem = 0;
    Refresh();
}

void TSpellcheckEditForm::AddUserDictionary() {
    const std::u16string folder = SpellcheckFolder();
    TOpenDialog dialog(this);
    dialog.Title = "Add Dictionary";
    dialog.Filter = kLexiconFilter;
    dialog.InitialDir = folder;
    dialog.Options |= OpenOptionBit(ofFileMustExist) | OpenOptionBit(ofNoReadOnlyReturn);
    for (;;) {
        dialog.FileName.clear();
        if (!dialog.Execute())
            return;
        // The "x" is a dummy file name, so both sides pass through the same parent-folder step:
        // /sp/x yields /sp. A file in /sp/sub is refused, because here the folder must match
        // exactly, and the dialog is shown again until the choice fits or is cancelled.
        if (SameFolderName(SpellcheckEditFolderOf(dialog.FileName), SpellcheckEditFolderOf(folder + u"x")))
            break;
        ShowInfoMessageFmt("Spellchecker files should be stored under this folder:\r\r%s", folder);
    }
    proofing::TSpellchecker* selected = Selected();
    selected->AddLexicon(dialog.FileName, 1);
    selected->SaveDescription();
    // Selects the last slot, counted after the addition: with three dictionaries now listed, that
    // is index 2.
    SelectedUserLexicon = static_cast<int>(selected->EditableLexicons.size()) - 1;
    RefreshUserList();
}

void TSpellcheckEditForm::NewUserDictionary() {
    const std::u16string folder = SpellcheckFolder();
    std::u16string proposal;
    // Proposes the first free number: if "My Dictionary 1.tlx" exists, "My Dictionary 2.tlx" is
    // offered.
    for (int n = 1;; ++n) {
        proposal = Utf8ToWide("My Dictionary " + std::to_string(n) + ".tlx");
        if (!Exists(folder + proposal))
            break;
    }
    TSaveDialog dialog(this);
    dialog.Title = "Create New User Dictionary";
    dialog.Filter = kLexiconFilter;
    dialog.DefaultExt = "tlx";
    dialog.InitialDir = folder;
    dialog.Options |= OpenOptionBit(ofOverwritePrompt) | OpenOptionBit(ofPathMustExist);
    for (;;) {
        dialog.FileName = folder + proposal;
        if (!dialog.Execute())
            return;
        if (SameFolderName(SpellcheckEditFolderOf(dialog.FileName), SpellcheckEditFolderOf(folder + u"x")))
            break;
        ShowInfoMessageFmt("Spellchecker files should be stored under this folder:\r\r%s", folder);
    }
    // The file is created empty only when there is none, since opening with "wb" would wipe the
    // words of an existing dictionary.
    if (!Exists(dialog.FileName)) {
        std::error_code error;
        std::FILE* file = std::fopen(WideToUtf8(dialog.FileName).c_str(), "wb");
        if (file)
            std::fclose(file);
    }
    proofing::TSpellchecker* selected = Selected();
    selected->AddLexicon(dialog.FileName, 2);
    selected->SaveDescription();
    SelectedUserLexicon = static_cast<int>(selected->EditableLexicons.size()) - 1;
    RefreshUserList();
}

// Takes the backup, runs the form and undoes everything unless it ends with OK. If a backup was
// already held, this run uses its own and then reinstates the outer one, so cancelling here undoes
// only changes made here. Otherwise the backup stays held after the return, until
// DropSpellcheckBackup is called.
void ShowSpellcheckersDialog() {
    proofing::SpellcheckManager();
    Backup outer;
    const bool nested = backup.exists;
    if (nested) {
        outer = std::move(backup);
        // A move leaves the exists flag set in the source, and BackUpSpellcheckFiles would then
        // return without copying anything; the fresh record clears it.
        backup = Backup{};
    }
    BackUpSpellcheckFiles();
    RegisterFormatDialogControls();
    RegisterClass(TSpellcheckEditFormClass);
    std::unique_ptr<TSpellcheckEditForm> form(CreateForm<TSpellcheckEditForm>(nullptr));
    if (form->SystemLstBx && form->UsrLexLstBx && form->MainLexLstBx && form->UninstallBtn && form->AddUsrLexBtn &&
        form->RmvUsrLexBtn && form->NewUsrLexBtn && form->EdtLexBtn) {
        form->SetHelpTopic(kSpellcheckEditHelpContext);
        form->Refresh();
        if (form->RunModal() != mrOk)
            RestoreSpellcheckFiles();
    }
    form.reset();
    if (nested) {
        // The inner copies have to be deleted before the outer record overwrites the only note of
        // their folder.
        DropSpellcheckBackup();
        backup = std::move(outer);
    }
}

}  // namespace dialogs
