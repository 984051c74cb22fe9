// The two folders the user keeps: the clip library folder ("Clip Library Options") and the
// Favorites folder, which holds links to documents, possibly sorted into sub-folders
// ("Organize Favorites", "Add to Favorites").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TButton;
class TCheckBox;
class TEdit;
class TListBox;

extern const TClass TOrganizeClipLibFormClass;
extern const TClass TOrgFavFormClass;
extern const TClass TAddToFavFrmClass;

// The favourite folders below the root: relative paths without a final "/", the first empty
// (the root itself), then every sub-folder of the tree (links to folders never followed),
// sorted.
std::vector<std::u16string> CollectFavoriteFolders(const std::u16string& root);
// The same for the settings' Favorites folder.
std::vector<std::u16string> CollectFavoriteFolders();
// What the chooser lists for the folders: the root's own name first, then each sub-folder's
// last component indented by 5 spaces per level.
std::vector<std::u16string> FavoriteFolderItems(const std::u16string& root, const std::vector<std::u16string>& folders);
// Deletes each link whose target is gone (a link that cannot be read counts as its own
// target and stays); the number deleted.
int RemoveObsoleteFavorites(const std::vector<std::u16string>& links);

class TOrganizeClipLibForm : public TFormEx {
public:
    explicit TOrganizeClipLibForm(TComponent* owner) : TFormEx(owner) {}
    const TClass* ClassType() const override { return &TOrganizeClipLibFormClass; }
    TEdit* LocatEdt = nullptr;
    TCheckBox* RplcChkBx = nullptr;

protected:
    void ResourcesRead() override;
};

class TOrgFavForm : public TFormEx {
public:
    explicit TOrgFavForm(TComponent* owner) : TFormEx(owner) {}
    const TClass* ClassType() const override { return &TOrgFavFormClass; }
    TEdit* FldrEdt = nullptr;
    TButton* RmvBtn = nullptr;

protected:
    void ResourcesRead() override;

private:
    void AddBtnClick();
    void RmvBtnClick();
};

class TAddToFavFrm : public TStdDlgForm {
public:
    explicit TAddToFavFrm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TAddToFavFrmClass; }
    TListBox* LstBx = nullptr;

protected:
    void ResourcesRead() override;
};

// "Clip Library Options" (the clip library's view is refreshed afterwards).
void ShowClipLibraryOptions();
// "Add to Favorites": true on OK, with the choice in the settings' FavSubfolder.
bool ChooseFavoritesFolder();
// "Organize Favorites".
void ShowOrganizeFavorites();

// What the dialogs need of the commands: the documents picked to add (false when cancelled),
// one favourite added (the add-to-favourites command), and the menu's rebuild after removals.
struct TFavoritesHooks {
    std::function<bool(std::vector<std::u16string>& files)> pickDocuments;
    std::function<void(const std::u16string& path, const std::u16string& subfolder)> addFavorite;
    std::function<void()> favoritesChanged;
};
TFavoritesHooks& FavoritesHooks();
