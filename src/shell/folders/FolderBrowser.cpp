/*
 * Lets the user pick a folder in a modal tree that reads the disk only as far as it is opened.
 * BrowseForFolder creates the form, OpenAt builds the tree from the root down to the start folder,
 * and SelectedFolder turns the selected node back into a path. A node's id is its index in both
 * paths_ and listed_, so the two vectors grow and are cleared together with the nodes.
 * ResourcesRead has to create the tree first; OpenAt does nothing without it.
 */
#include "shell/folders/FolderBrowser.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/Utf8.h"
#include "shell/folders/FileHelpers.h"
#include "shell/folders/ProgramFolders.h"

const TClass TFolderBrowserFormClass{"TFolderBrowserForm", &TStdDlgFormClass,
                                     &CreateComponent<TFolderBrowserForm>, {}, {}, {}};

namespace {

namespace fs = std::filesystem;

std::u16string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? WithoutFinalSlash(Utf8ToWide(home)) : u"/";
}

// The visible sub-folders of a folder, sorted; links to folders count, hidden ones do not.
std::vector<std::u16string> SubFolders(const std::u16string& folder) {
    std::vector<std::u16string> names;
    std::error_code error;
    // With an error code the iterator does not throw: a folder that cannot be opened gives no
    // names, and an error on the way ends the loop with the names found so far.
    fs::directory_iterator it(fs::path(WideToUtf8(folder)), fs::directory_options::skip_permission_denied, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // A separate error code, so an entry that cannot be examined, such as a dangling link, is
        // passed over without ending the loop.
        std::error_code ignored;
        if (it->is_directory(ignored))
            names.push_back(Utf8ToWide(name));
    }
    // Ordered by code unit, so "Zoo" comes before "apple".
    std::sort(names.begin(), names.end());
    return names;
}

// The root already ends in its delimiter: "/" and "usr" give "/usr", not "//usr", which NodeOf's
// exact comparison would miss.
std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    return folder == u"/" ? u"/" + name : folder + u"/" + name;
}

}  // namespace

std::u16string BrowseStartFolder(const std::u16string& path) {
    const std::u16string folder = WithoutFinalSlash(path);
    std::error_code error;
    // A relative path goes home even if it exists, because OpenAt walks down from "/".
    if (!folder.empty() && folder[0] == u'/' && fs::is_directory(fs::path(WideToUtf8(folder)), error))
        return folder;
    return HomeFolder();
}

void TFolderBrowserForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    Tree = new TTreeViewEx(this);
    Tree->SetName("FolderTree");
    Tree->SetParent(this);
    Tree->SetBounds(8, 8, ClientWidth() - 16, ClientHeight() - 52);
    Tree->MaxHeight = ClientHeight() - 52;
    Tree->OnSelect = [this](TObject*, POINT) {
        if (Tree->SelectedId >= 0) {
            Expand(Tree->SelectedId);
            Tree->Rebuild();
        }
    };
}

int TFolderBrowserForm::AddNode(int parent, const std::u16string& path, const std::u16string& name) {
    // The index the path is about to take, so the first node added after a clear, the root, gets
    // id 0.
    const int id = static_cast<int>(paths_.size());
    paths_.push_back(path);
    listed_.push_back(false);
    TTreeNodeEx* node = parent < 0 ? &Tree->Root : Tree->Root.FindNode(parent);
    if (!node)
        return -1;
    TTreeNodeEx* child = node->Add(WideToUtf8(name), id);
    child->Collapsed = true;
    return id;
}

void TFolderBrowserForm::Expand(int id) {
    if (id < 0 || id >= static_cast<int>(paths_.size()))
        return;
    TTreeNodeEx* node = Tree->Root.FindNode(id);
    if (!node)
        return;
    // Done before the listed_ check, so a folder read earlier is opened again without another look
    // at the disk.
    node->Collapsed = false;
    if (listed_[static_cast<std::size_t>(id)])
        return;
    listed_[static_cast<std::size_t>(id)] = true;
    // A copy, not a reference: AddNode appends to paths_, which may move its elements.
    const std::u16string folder = paths_[static_cast<std::size_t>(id)];
    for (const std::u16string& name : SubFolders(folder))
        AddNode(id, Join(folder, name), name);
}

int TFolderBrowserForm::NodeOf(const std::u16string& folder) const {
    const auto it = std::find(paths_.begin(), paths_.end(), WithoutFinalSlash(folder));
    return it == paths_.end() ? -1 : static_cast<int>(it - paths_.begin());
}

void TFolderBrowserForm::OpenAt(const std::u16string& folder) {
    if (!Tree)
        return;
    Tree->Root.Clear();
    paths_.clear();
    listed_.clear();
    int id = AddNode(-1, u"/", u"/");
    Expand(id);
    // Down the path, listing each folder on the way.
    std::u16string at = u"/";
    // Starts past the leading "/". For "/usr/share" the first turn takes "usr" (1 to 4) and opens
    // "/usr"; the second starts at 5, takes "share" up to the end and opens "/usr/share".
    std::size_t start = 1;
    while (start < folder.size()) {
        std::size_t end = folder.find(u'/', start);
        if (end == std::u16string::npos)
            end = folder.size();
        const std::u16string name = folder.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        at = Join(at, name);
        const int next = NodeOf(at);
        // A name SubFolders left out, such as a hidden folder, has no node. The walk stops at the
        // last folder shown: "/srv/.cache/x" selects "/srv".
        if (next < 0)
            break;
        id = next;
        Expand(id);
    }
    Tree->SelectedId = id;
    Tree->Rebuild();
    Tree->ScrollToNode(id);
}

std::u16string TFolderBrowserForm::SelectedFolder() const {
    const int id = Tree ? Tree->SelectedId : -1;
    if (id < 0 || id >= static_cast<int>(paths_.size()))
        return {};
    return paths_[static_cast<std::size_t>(id)];
}

bool BrowseForFolder(const std::string& prompt, std::u16string& path) {
    RegisterStdControls();
    RegisterTreeViewEx();
    RegisterClass(TFolderBrowserFormClass);
    std::unique_ptr<TFolderBrowserForm> dialog(CreateForm<TFolderBrowserForm>(nullptr));
    dialog->Caption = Utf8ToWide(prompt);
    dialog->OpenAt(BrowseStartFolder(path));
    if (dialog->RunModal() != mrOk)
        return false;
    const std::u16string chosen = dialog->SelectedFolder();
    // OK with nothing selected counts as a cancel, and the caller's path stays as it was.
    if (chosen.empty())
        return false;
    path = chosen;
    return true;
}
