// The Clip Library page of the Control Board: the folder tree of the clip library above the
// clips of the chosen folder (names with icons, or thumbnails in "Images" and "Symbols") and an
// optional preview of the clip selected last, the recent clip. A double click or a drag onto a
// document window inserts the clip; Delete deletes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/Controls.h"
#include "framework/controls/StdCtrls.h"

class TNonDlgLabel;
class TPanel;
class TScrollBox;
class TImage;
class TTreeViewEx;
class TBitmap;
class IDataObject;

namespace commands {
class TCommandBarButton;
}

namespace panels {

class TClipLibFolder;
class TClipIconCache;

extern const TClass TClipLibPanelClass;
extern const TClass TClipListBoxClass;

// The clip list: Delete asks to delete the clip (command 5205) and goes no further.
class TClipListBox : public TListBox {
public:
    using TListBox::TListBox;
    const TClass* ClassType() const override { return &TClipListBoxClass; }

protected:
    void KeyDown(WORD& key, TShiftState shift) override;
};

// How far the pointer must move from the press, on either axis, before a clip is dragged out.
inline constexpr int kClipDragDistance = 5;

class TClipLibPanel : public TCustomControl {
public:
    explicit TClipLibPanel(TComponent* owner);
    ~TClipLibPanel() override;
    const TClass* ClassType() const override { return &TClipLibPanelClass; }

    bool ThumbnailMode = false;
    bool PreviewShown = false;
    std::unique_ptr<TClipIconCache> IconCache;
    std::u16string PreviewPath;
    int DownX = 0, DownY = 0;
    bool DownArmed = false;  // the left button went down on the list and no drag started yet
    bool Built = false;
    std::u16string CurrentFolderPath;

    TNonDlgLabel* FolderLabel = nullptr;
    TTreeViewEx* Tree = nullptr;
    TNonDlgLabel* ClipsLabel = nullptr;
    TColorCheckBox* Thumbnails = nullptr;
    TClipListBox* List = nullptr;
    TPanel* PreviewArea = nullptr;
    TColorCheckBox* ShowPreview = nullptr;
    commands::TCommandBarButton* PreviewButton = nullptr;
    TScrollBox* PreviewBox = nullptr;
    TImage* PreviewImage = nullptr;
    bool EventsOn = false;

    // The folder selected in the tree (null without a tree).
    TClipLibFolder* CurrentFolder() const;
    void BuildFolderTree();
    // Selects the folder's node, opening its ancestors; false when the folder has no node.
    bool SelectFolder(const TClipLibFolder* folder);
    void FillClipList();
    void SyncSelection();
    void Relayout();
    void UpdatePreview();
    void ApplyColours();
    // The full path of the list's entry (empty for "(None)" or no entry).
    std::u16string ClipPath(int index) const;
    // Whether the preview area shows, and the tree's node count.
    bool PreviewAreaShown() const;

    // The handlers, public for the page builder and the tests.
    void DrawClipItem(int index, const RECT& rect, UINT state);
    void ClipListMouseMove(TShiftState shift, int x, int y);
    void ClipListMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void FolderChange();
    // A double click on a folder opens or closes its branch.
    void FolderDblClick();
    void ThumbnailsClick();
    void ShowPreviewClick();
    // The clip in the program's large picture window.
    void PreviewBtnClick();
    // Starts the drag of the recent clip out of the list (replaceable by tests); true when it ran.
    std::function<bool()> StartDrag;

protected:
    void ControlProc(TMessage& message) override;

private:
    void ShowNoPreview();
    void ShowPreviewBitmap(std::unique_ptr<TBitmap> bitmap, bool fill);
    std::vector<TClipLibFolder*> nodeFolders_;  // a node's id indexes its folder
    bool hasFiles_ = false;
};

// The page's builder: rescans the library when it may have changed, rebuilds the tree and the
// list as far as needed, and makes the recent clip follow the list.
void RefreshClipLibraryPage(TClipLibPanel& panel);
// The program-wide page, null before the board first shows it.
TClipLibPanel* ClipLibPanel();
// Whether a board shows the page now.
bool ClipPageOnView();

// Offers the recent clip to a drag out of the list: only this running program reads it, and a
// drop on a document window inserts the clip there.
bool DragClipOut();
// The data object of that drag, offering only the program's private clip-library format.
::IDataObject* NewClipDragData(std::uint32_t format);

// The content of a painted page: the rectangle shrunk from each side while the line 5 pixels
// inside that side holds only the background.
RECT ContentBounds(TBitmap& bitmap, COLORREF background, const RECT& within);

// The marks set by whatever changed the library (the file layer, the program's activation).
void MarkClipLibraryChanged();
// A symbol was written into the library as a clip (the symbols window's export, which made it
// the recent clip): the library is read again with a new tree, the interface refreshed, and
// the page's clip list, when the page is shown, takes the focus with the clip selected.
void TakeSymbolClip(const std::u16string& path);

}  // namespace panels
