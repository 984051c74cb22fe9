#include "shell/folders/Favorites.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "platform/Shell.h"
#include "shell/settings/Options.h"
#include "shell/documents/ProgramFileFlow.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/WebLinks.h"
#include "shell/folders/FolderTree.h"

const TClass TOrganizeClipLibFormClass{"TOrganizeClipLibForm", &TFormExClass, &CreateComponent<TOrganizeClipLibForm>,
                                       {}, {}, {}};
const TClass TOrgFavFormClass{"TOrgFavForm", &TFormExClass, &CreateComponent<TOrgFavForm>, {}, {}, {}};
const TClass TAddToFavFrmClass{"TAddToFavFrm", &TStdDlgFormClass, &CreateComponent<TAddToFavFrm>, {}, {}, {}};

namespace {

namespace fs = std::filesystem;

constexpr int kClipLibHelpTopic = 37200;
constexpr int kOrgFavHelpTopic = 2700;
constexpr std::int32_t kReplaceClipNames = 0x04;  // "ClipLib" Flags

void RegisterFavoritesClasses() {
    RegisterStdControls();
    RegisterPanelClasses();
    RegisterClass(TOrganizeClipLibFormClass);
    RegisterClass(TOrgFavFormClass);
    RegisterClass(TAddToFavFrmClass);
}

std::u16string FavoritesLastComponent(std::u16string path) {
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    const std::size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

void AddFolders(const std::u16string& folder, const std::u16string& relative, std::vector<std::u16string>& list) {
    list.push_back(relative);
    std::error_code error;
    std::vector<std::u16string> names;
    for (fs::directory_iterator it(fs::path(WideToUtf8(folder)), error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        if (fs::is_directory(it->symlink_status(statusError)))
            names.push_back(Utf8ToWide(it->path().filename().string()));
    }
    for (const std::u16string& name : names)
        AddFolders(folder + name + u"/", relative.empty() ? name : relative + u"/" + name, list);
}

void OpenFolderInShell(const std::u16string& folder) {
    CreateFolderPath(folder);
    ShellExecuteW(nullptr, u"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::u16string FavoritesRoot() { return WithFinalSlash(Options().FavoritesFolder); }

}  // namespace

TFavoritesHooks& FavoritesHooks() {
    static TFavoritesHooks hooks;
    return hooks;
}

std::vector<std::u16string> CollectFavoriteFolders(const std::u16string& root) {
    std::vector<std::u16string> list;
    AddFolders(WithFinalSlash(root), u"", list);
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<std::u16string> CollectFavoriteFolders() { return CollectFavoriteFolders(FavoritesRoot()); }

std::vector<std::u16string> FavoriteFolderItems(const std::u16string& root, const std::vector<std::u16string>& folders) {
    std::vector<std::u16string> items;
    for (const std::u16string& relative : folders) {
        if (relative.empty()) {
            items.push_back(FavoritesLastComponent(root));
            continue;
        }
        const std::size_t depth = static_cast<std::size_t>(std::count(relative.begin(), relative.end(), u'/')) + 1;
        items.push_back(std::u16string(5 * depth, u' ') + FavoritesLastComponent(relative));
    }
    return items;
}

int RemoveObsoleteFavorites(const std::vector<std::u16string>& links) {
    int removed = 0;
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        if (it->empty() || it->back() == u'/')
            continue;  // an empty folder of the list
        const std::u16string target = ResolveShortcut(*it);
        std::error_code error;
        if (!fs::exists(fs::path(WideToUtf8(target)), error) && !error && fs::remove(fs::path(WideToUtf8(*it)), error))
            ++removed;
    }
    return removed;
}

// --- Clip Library Options --------------------------------------------------------------------------

void TOrganizeClipLibForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    LocatEdt = FindComponentAs<TEdit>(this, "LocatEdt");
    RplcChkBx = FindComponentAs<TCheckBox>(this, "RplcChkBx");
    if (LocatEdt)
        LocatEdt->SetTextW(Options().ClipLibraryFolder);
    if (RplcChkBx) {
        RplcChkBx->SetChecked((Options().ClipLibFlags & kReplaceClipNames) != 0);
        RplcChkBx->OnClick = [this](TObject*) {
            std::int32_t& flags = Options().ClipLibFlags;
            flags = RplcChkBx->Checked() ? (flags | kReplaceClipNames) : (flags & ~kReplaceClipNames);
        };
    }
    if (auto* button = FindComponentAs<TButton>(this, "ViewBtn"))
        button->OnClick = [](TObject*) { OpenFolderInShell(WithFinalSlash(Options().ClipLibraryFolder)); };
}

void ShowClipLibraryOptions() {
    RegisterFavoritesClasses();
    std::unique_ptr<TOrganizeClipLibForm> dialog(CreateForm<TOrganizeClipLibForm>(nullptr));
    dialog->SetHelpTopic(kClipLibHelpTopic);
    dialog->RunModal();
    ProgramFileFlow().ClipLibraryChanged();
}

// --- Add to Favorites ------------------------------------------------------------------------------

void TAddToFavFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    LstBx = FindComponentAs<TListBox>(this, "LstBx");
    if (LstBx)
        LstBx->OnDblClick = [this](TObject*) {
            if (LstBx->GetItemIndex() >= 0)
                ModalResult = mrOk;
        };
}

bool ChooseFavoritesFolder() {
    RegisterFavoritesClasses();
    const std::u16string root = FavoritesRoot();
    const std::vector<std::u16string> folders = CollectFavoriteFolders(root);
    std::unique_ptr<TAddToFavFrm> dialog(CreateForm<TAddToFavFrm>(nullptr));
    if (!dialog->LstBx)
        return false;
    for (const std::u16string& item : FavoriteFolderItems(root, folders))
        dialog->LstBx->Items.AddWide(item);
    const auto chosen = std::find(folders.begin(), folders.end(), Options().FavSubfolder);
    dialog->LstBx->SetItemIndex(chosen == folders.end() ? 0 : static_cast<int>(chosen - folders.begin()));
    if (dialog->RunModal() != mrOk)
        return false;
    const int index = dialog->LstBx->GetItemIndex();
    Options().FavSubfolder = index >= 0 && index < static_cast<int>(folders.size()) ? folders[static_cast<std::size_t>(index)]
                                                                                   : std::u16string();
    return true;
}

// --- Organize Favorites ----------------------------------------------------------------------------

void TOrgFavForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    FldrEdt = FindComponentAs<TEdit>(this, "FldrEdt");
    RmvBtn = FindComponentAs<TButton>(this, "RmvBtn");
    if (FldrEdt)
        FldrEdt->SetTextW(Options().FavoritesFolder);
    if (auto* button = FindComponentAs<TButton>(this, "ViewFldrBtn"))
        button->OnClick = [](TObject*) { OpenFolderInShell(FavoritesRoot()); };
    if (auto* button = FindComponentAs<TButton>(this, "AddBtn"))
        button->OnClick = [this](TObject*) { AddBtnClick(); };
    if (RmvBtn)
        RmvBtn->OnClick = [this](TObject*) { RmvBtnClick(); };
}

void TOrgFavForm::AddBtnClick() {
    TFavoritesHooks& hooks = FavoritesHooks();
    std::vector<std::u16string> files;
    if (!hooks.pickDocuments || !hooks.pickDocuments(files) || files.empty())
        return;
    std::u16string subfolder;
    if (CollectFavoriteFolders().size() > 1) {
        if (!ChooseFavoritesFolder())
            return;
        subfolder = Options().FavSubfolder;
    }
    if (hooks.addFavorite)
        for (const std::u16string& file : files)
            hooks.addFavorite(file, subfolder);
}

void TOrgFavForm::RmvBtnClick() {
    std::vector<std::u16string> links;
    if (FolderExists(FavoritesRoot()))
        CollectFilesRecursive(FavoritesRoot(), u"*.desktop", links, false);
    RemoveObsoleteFavorites(links);
    if (FavoritesHooks().favoritesChanged)
        FavoritesHooks().favoritesChanged();
    if (RmvBtn)
        RmvBtn->SetEnabled(false);
}

void ShowOrganizeFavorites() {
    RegisterFavoritesClasses();
    std::unique_ptr<TOrgFavForm> dialog(CreateForm<TOrgFavForm>(nullptr));
    dialog->SetHelpTopic(kOrgFavHelpTopic);
    dialog->RunModal();
}
