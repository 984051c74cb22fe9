// Choosing a folder: the program's own modal browser, a tree of folders from the file system's
// root on the framework's owner-drawn tree, the prompt as its title.
#pragma once

#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TTreeViewEx;

extern const TClass TFolderBrowserFormClass;

class TFolderBrowserForm : public TStdDlgForm {
public:
    explicit TFolderBrowserForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TFolderBrowserFormClass; }

    // Shows the tree down to the folder (its sub-folders listed) and selects it.
    void OpenAt(const std::u16string& folder);
    // The selected folder without a final "/" (the root is "/").
    std::u16string SelectedFolder() const;
    // The node of a folder shown in the tree; -1 when it is not shown.
    int NodeOf(const std::u16string& folder) const;

    TTreeViewEx* Tree = nullptr;

protected:
    void ResourcesRead() override;

private:
    // Lists the sub-folders of the node's folder once.
    void Expand(int id);
    int AddNode(int parent, const std::u16string& path, const std::u16string& name);

    std::vector<std::u16string> paths_;  // by node id
    std::vector<bool> listed_;
};

// The start folder of a browse: the folder when it exists, else the home folder.
std::u16string BrowseStartFolder(const std::u16string& path);
// Asks for a folder, opened at the path (else at home). OK replaces the path with the chosen
// folder, without a final "/"; Cancel leaves it and gives false.
bool BrowseForFolder(const std::string& prompt, std::u16string& path);
