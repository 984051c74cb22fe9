/*
 * Runs the clip library page: a folder tree, a list of the clips in the selected folder and a
 * preview of the selected clip. RefreshClipLibraryPage drives it, rescanning the library when it
 * is marked as changed, rebuilding the tree and list, and then letting SyncSelection and
 * UpdatePreview catch up with the selection. The event handlers mostly change options or set marks
 * and request a refresh. EventsOn is off while code changes the controls, so that those changes
 * don't run the handlers again. Dragging a clip out offers a private format without any data.
 */
#include "panels/ClipLibPage.h"

#include <algorithm>
#include <cmath>

#include "commands/ClipCommands.h"
#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "docwindow/DocDragDrop.h"
#include "framework/FileUtils.h"
#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/ControlServices.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Pictures.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/ScrollingControls.h"
#include "framework/SysUtils.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "layout/Boxes.h"
#include "layout/DocPreview.h"
#include "layout/PaintBoxes.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "panels/ClipLibrary.h"
#include "panels/ClipPreviews.h"
#include "panels/ControlBrd.h"
#include "panels/PanelPages.h"
#include "platform/DragDrop.h"
#include "platform/Keyboard.h"
#include "platform/User.h"
#include "shell/settings/Options.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/folders/FilePreview.h"
#include "shell/sound/SoundManager.h"

const TClass panels::TClipLibPanelClass{"TClipLibPanel", &TCustomControlClass, nullptr};
const TClass panels::TClipListBoxClass{"TClipListBox", &TListBoxClass, nullptr};

namespace panels {

namespace {

constexpr int kInsertClip = 5200;
constexpr int kDeleteClip = 5205;
constexpr int kStartOfDrag = 10000;
constexpr std::int32_t kPreviewImage = 1000000024;  // the shared preview picture
// Bits of Options().ClipLibFlags: HasFlag tests them, and the handlers of the two check boxes
// write them.
constexpr std::int32_t kThumbnailsBit = 1, kShowPreviewBit = 2;
constexpr std::uint32_t kDragAndDropBit = 1;  // "Edit" flags: drag and drop editing

// The page that free functions such as ClipPageOnView and TakeSymbolClip work on; null while no
// page exists.
TClipLibPanel* clipLibPageThePanel = nullptr;

// S scales the sizes of the page's layout, while D scales the preview button, the icon and gaps of
// a row, and the pixels of a previewed picture.
int S(int n) { return ScaleForUi(n); }
int D(int n) { return ScaleToScreenDpi(n); }

bool HasFlag(std::int32_t bit) { return (Options().ClipLibFlags & bit) != 0; }

// Cuts at the last dot: "a.b.rtf" gives "a.b". A name that starts with its only dot is kept whole,
// so the result is not empty for it.
std::u16string StemOf(const std::u16string& name) {
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The final slash stays, because folder paths here are joined to file names without adding one:
// "Images/Bullets/a.png" gives "Images/Bullets/".
std::u16string FolderOfPath(const std::u16string& path) {
    const std::size_t at = path.rfind(u'/');
    return at == std::u16string::npos ? std::u16string() : path.substr(0, at + 1);
}

// Zero means that there is no format to offer, and DragClipOut then starts no drag.
std::uint32_t ClipDragFormat() {
    return ClipboardManagerExists() ? ClipboardManager().ClipLibraryFormat() : 0;
}

// ---- The drag out: no data, only the private format.

using ClipObject = docwindow::TDragDropObject;

// Enumerates the single format of ClipDragData; counter_ is zero until that format has been handed
// out or skipped.
class ClipFormats : public IEnumFORMATETC, private ClipObject {
public:
    explicit ClipFormats(CLIPFORMAT format) : format_(format) {}
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT Next(ULONG, FORMATETC* formats, ULONG* fetched) override {
        // Hands out one format however many are asked for. The second call finds counter_ at 1 and
        // reports the end with S_FALSE and a count of zero.
        if (counter_ > 0 || !formats) {
            if (fetched)
                *fetched = 0;
            return S_FALSE;
        }
        *formats = FORMATETC{format_, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (fetched)
            *fetched = 1;
        ++counter_;
        return S_OK;
    }
    HRESULT Skip(ULONG) override {
        ++counter_;
        return S_OK;
    }
    HRESULT Reset() override {
        counter_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFORMATETC** copy) override {
        if (copy)
            *copy = new ClipFormats(format_);
        return S_OK;
    }

private:
    CLIPFORMAT format_;
    int counter_ = 0;
};

// The data object of a clip drag. It answers for one private format, by which a drop target can
// recognise the drag, and the clip itself is not carried along.
class ClipDragData : public ::IDataObject, private ClipObject {
public:
    explicit ClipDragData(CLIPFORMAT format) : format_(format) {}
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
        // A format of zero is refused even if the caller asks for zero, since it stands for no
        // registered format.
        if (!format || format->cfFormat != format_ || format_ == 0)
            return DV_E_FORMATETC;
        if (medium) {
            medium->tymed = TYMED_HGLOBAL;
            // Success comes with a null handle, so a target must not expect memory behind it.
            medium->hGlobal = nullptr;
            medium->pUnkForRelease = nullptr;
        }
        return S_OK;
    }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(const FORMATETC* format) override {
        return format && format_ != 0 && format->cfFormat == format_ ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        if (!formats)
            return E_NOTIMPL;
        // Formats are listed for reading only; the other direction gets a null enumerator, in
        // keeping with SetData being unsupported.
        if (direction != DATADIR_GET) {
            *formats = nullptr;
            return E_NOTIMPL;
        }
        *formats = new ClipFormats(format_);
        return S_OK;
    }
    HRESULT DAdvise(const FORMATETC*, DWORD, IUnknown*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IUnknown** advisers) override {
        if (advisers)
            *advisers = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    CLIPFORMAT format_;
};

class ClipDropSource : public IDropSource, private ClipObject {
public:
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
        // Escape is tested first, so it cancels even if the button is released at the same moment.
        // Otherwise the drag lasts as long as the left button is held, and letting go drops.
        if (escapePressed)
            return DRAGDROP_S_CANCEL;
        return (keyState & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Fills the bitmap and writes the text in its centre.
void DrawCentredText(TBitmap& bitmap, COLORREF back, const std::u16string& text) {
    // With empty text this is a plain fill, which is how the preview code clears its bitmaps. Text
    // wider than the bitmap gets a negative x and loses as much on the left as on the right.
    TCanvas* canvas = bitmap.GetCanvas();
    canvas->Brush()->SetColor(static_cast<TColor>(back));
    canvas->FillRect(RECT{0, 0, bitmap.GetWidth(), bitmap.GetHeight()});
    canvas->Font()->SetColor(static_cast<TColor>(GetSysColor(COLOR_BTNTEXT)));
    const int x = (bitmap.GetWidth() - canvas->TextWidthW(text)) / 2;
    const int y = (bitmap.GetHeight() - canvas->TextHeight()) / 2;
    SetBkMode(canvas->GetHandle(), TRANSPARENT);
    canvas->TextOutW(x, y, text);
}

int ClientWidthOf(const TWinControl& control) {
    const RECT r = control.ClientArea();
    return r.right - r.left;
}

int ClientHeightOf(const TWinControl& control) {
    const RECT r = control.ClientArea();
    return r.bottom - r.top;
}

// Whether the row or column, within the rectangle, holds only the colour.
bool LineIsPlain(TBitmap& bitmap, const RECT& within, bool row, int at, COLORREF colour) {
    // For a row, at is the y and the loop runs over x; for a column it is the other way round. The
    // top byte is masked off because it is not part of the colour, and the first differing pixel
    // ends the scan.
    TCanvas* canvas = bitmap.GetCanvas();
    const int from = row ? within.left : within.top, to = row ? within.right : within.bottom;
    for (int i = from; i < to; ++i)
        if ((canvas->GetPixel(row ? i : at, row ? at : i) & 0xFFFFFF) != (colour & 0xFFFFFF))
            return false;
    return true;
}

}  // namespace

RECT ContentBounds(TBitmap& bitmap, COLORREF background, const RECT& within) {
    // Each side moves inwards while the line five pixels inside it is plain, which leaves a margin
    // of five pixels around the content. With rows 30 to 49 inked on a sheet of 100 rows, top
    // stops at 25 and bottom at 55.
    RECT r = within;
    while (r.top + 5 < r.bottom - 5 && LineIsPlain(bitmap, within, true, r.top + 5, background))
        ++r.top;
    // The limits keep at least ten pixels between opposite sides. On a blank sheet of 100 rows the
    // top loop stops at 90 and this one doesn't move, so the result is a strip of ten rows and not
    // an empty rectangle.
    while (r.bottom - 5 > r.top + 10 && LineIsPlain(bitmap, within, true, r.bottom - 1 - 5, background))
        --r.bottom;
    while (r.left + 5 < r.right - 5 && LineIsPlain(bitmap, within, false, r.left + 5, background))
        ++r.left;
    while (r.right - 5 > r.left + 10 && LineIsPlain(bitmap, within, false, r.right - 1 - 5, background))
        --r.right;
    return r;
}

namespace {

bool IsImagesOrSymbols(const TClipLibFolder* folder) { return IsImagesFolder(folder) || IsSymbolsFolder(folder); }

}  // namespace

// ---- The clip list

void TClipListBox::KeyDown(WORD& key, TShiftState shift) {
    if (key == VK_DELETE) {
        commands::CommandManager().ExecuteCommand(kDeleteClip);
        // Clearing the key marks it as handled, and returning here keeps the list box from acting
        // on Delete as well.
        key = 0;
        return;
    }
    TListBox::KeyDown(key, shift);
}

// ---- The page

TClipLibPanel::TClipLibPanel(TComponent* owner) : TCustomControl(owner) {
    clipLibPageThePanel = this;
    // Others get the address of a member, so the destructor has to take it back before the member
    // goes.
    SetPagePreviewPath(&PreviewPath);
    IconCache = std::make_unique<TClipIconCache>();
    FolderLabel = new TNonDlgLabel(this);
    FolderLabel->SetParent(this);
    FolderLabel->Font.SetStyle(fsBold);
    FolderLabel->SetText("Clip folders:");
    Tree = new TTreeViewEx(this);
    Tree->SetParent(this);
    // Opening or closing a node can move the selection, so both events lead to FolderChange, which
    // does nothing if the folder is still the same.
    Tree->OnSelect = [this](TObject*, POINT) { FolderChange(); };
    Tree->OnToggle = [this](TObject*) { FolderChange(); };
    Tree->OnDblClick = [this](TObject*) { FolderDblClick(); };
    ClipsLabel = new TNonDlgLabel(this);
    ClipsLabel->SetParent(this);
    ClipsLabel->Font.SetStyle(fsBold);
    ClipsLabel->SetText("Clips:");
    Thumbnails = new TColorCheckBox(this);
    Thumbnails->SetParent(this);
    Thumbnails->SetText("Thumbnails");
    // Set before OnClick is attached, so that showing the stored option doesn't count as a click.
    Thumbnails->SetChecked(HasFlag(kThumbnailsBit));
    Thumbnails->OnClick = [this](TObject*) { ThumbnailsClick(); };
    List = new TClipListBox(this);
    List->SetParent(this);
    // The rows are painted by DrawClipItem, either as an icon with a name or as a thumbnail;
    // FillClipList changes the fixed row height between the two.
    List->SetStyle(lbOwnerDrawFixed);
    List->SetItemHeight(ScaledListItemHeight());
    List->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) { DrawClipItem(index, rect, state); };
    List->OnMouseMove = [this](TObject*, TShiftState shift, int x, int y) { ClipListMouseMove(shift, x, y); };
    List->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
        ClipListMouseDown(button, shift, x, y);
    };
    List->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { DownArmed = false; };
    // The click itself stores nothing. SyncSelection reads the list's selection when the page is
    // refreshed.
    List->OnClick = [](TObject*) { RequestCommandRefresh(); };
    List->OnDblClick = [](TObject*) { commands::CommandManager().ExecuteCommand(kInsertClip); };
    // The check box, the button and the scroll box are children of this panel, so Relayout can
    // show or hide them together.
    PreviewArea = new TPanel(this);
    PreviewArea->SetParent(this);
    PreviewArea->SetBevelOuter(bvNone);
    ShowPreview = new TColorCheckBox(PreviewArea);
    ShowPreview->SetParent(PreviewArea);
    ShowPreview->SetText("Show preview");
    ShowPreview->SetChecked(HasFlag(kShowPreviewBit));
    ShowPreview->OnClick = [this](TObject*) { ShowPreviewClick(); };
    PreviewButton = new commands::TCommandBarButton(PreviewArea);
    PreviewButton->SetParent(PreviewArea);
    PreviewButton->Hint = "Preview";
    PreviewButton->Tag = kPreviewImage;
    // A negative result, for a command without an image, becomes index 0.
    PreviewButton->ImageIndex = std::max(0, commands::GetCommandImageIndex(kPreviewImage));
    PreviewButton->OnClick = [this](TObject*) { PreviewBtnClick(); };
    PreviewBox = new TScrollBox(PreviewArea);
    PreviewBox->SetParent(PreviewArea);
    PreviewImage = new TImage(PreviewBox);
    PreviewImage->SetParent(PreviewBox);
    PreviewImage->OnDblClick = [this](TObject*) { PreviewBtnClick(); };
    // The drag goes through this member, so it can be replaced or emptied without touching the
    // mouse handling that decides when a drag starts.
    StartDrag = [] { return DragClipOut(); };
    ApplyColours();
    // Comes last, because the folder and check box handlers return at once while it is off.
    EventsOn = true;
}

TClipLibPanel::~TClipLibPanel() {
    // A later page may have taken the pointer over, and it must not be cleared by the end of an
    // older one.
    if (clipLibPageThePanel == this)
        clipLibPageThePanel = nullptr;
    SetPagePreviewPath(nullptr);
    SetShownClipFolder({});
}

// A node's Id is its index in nodeFolders_, so the two must be built together. The result is null
// without a selection or with an Id outside the table.
TClipLibFolder* TClipLibPanel::CurrentFolder() const {
    TTreeNodeEx* node = Tree->Selected();
    if (!node || node->Id < 0 || node->Id >= static_cast<int>(nodeFolders_.size()))
        return nullptr;
    return nodeFolders_[static_cast<std::size_t>(node->Id)];
}

void TClipLibPanel::BuildFolderTree() {
    Tree->Root.Clear();
    // The table holds plain pointers into the library. It is emptied with the tree, so that no
    // node leads to a folder of an earlier scan.
    nodeFolders_.clear();
    TClipLibFolder* root = ClipLibraryExists() ? ClipLibrary().Root() : nullptr;
    if (!root) {
        Tree->SelectedId = -1;
        Tree->Rebuild();
        return;
    }
    // The lambda gets itself as an argument so that it can recurse. A folder takes the next free
    // id before its subfolders do: the root is 0, its first subfolder 1, and the first folder
    // inside that one 2. Only the root starts open.
    auto add = [this](auto& self, TTreeNodeEx& parent, TClipLibFolder* folder, bool collapsed) -> void {
        const int id = static_cast<int>(nodeFolders_.size());
        nodeFolders_.push_back(folder);
        TTreeNodeEx* node = parent.Add(WideToUtf8(folder->Name), id);
        node->Collapsed = collapsed;
        for (const auto& sub : folder->Folders)
            self(self, *node, sub.get(), true);
    };
    add(add, Tree->Root, root, false);
    Tree->SelectedId = 0;
    Tree->Rebuild();
}

// Moves just the selection in the tree. The caller has to fill the list and set CurrentFolderPath,
// as RefreshClipLibraryPage does. The result is false for null and for a folder that is not in the
// tree.
bool TClipLibPanel::SelectFolder(const TClipLibFolder* folder) {
    const auto at = std::find(nodeFolders_.begin(), nodeFolders_.end(), folder);
    if (!folder || at == nodeFolders_.end())
        return false;
    const int id = static_cast<int>(at - nodeFolders_.begin());
    // The ancestors are opened before Rebuild, so that the node has a visible row by the time
    // ScrollToNode looks for it.
    if (TTreeNodeEx* node = Tree->Root.FindNode(id))
        node->ExpandAncestors();
    Tree->SelectedId = id;
    Tree->Rebuild();
    Tree->ScrollToNode(id);
    return true;
}

// Relies on the list rows being in the order of folder->Files. An index of -1 and the "(None)" row
// of an empty folder both give an empty path, which callers take as no clip.
std::u16string TClipLibPanel::ClipPath(int index) const {
    const TClipLibFolder* folder = CurrentFolder();
    if (!folder || !hasFiles_ || index < 0 || index >= static_cast<int>(folder->Files.size()))
        return {};
    return folder->Path + folder->Files[static_cast<std::size_t>(index)].name;
}

void TClipLibPanel::FillClipList() {
    // The old state is put back at the end instead of true, since callers such as FolderChange
    // have already turned events off and still need them off.
    const bool on = EventsOn;
    EventsOn = false;
    const TClipLibFolder* folder = CurrentFolder();
    hasFiles_ = folder && !folder->Files.empty();
    const bool pictures = IsImagesOrSymbols(folder) && hasFiles_;
    Thumbnails->SetVisible(pictures);
    // The option alone is not enough: thumbnails are used only in an images or symbols folder that
    // has files. Painting, hints and layout go by this member and not by the option bit.
    ThumbnailMode = HasFlag(kThumbnailsBit) && pictures;
    if (ThumbnailMode)
        List->SetItemHeight(IsSymbolsFolder(folder) ? S(34) : S(42));
    else
        List->SetItemHeight(ScaledListItemHeight());
    List->Items.BeginUpdate();
    List->Items.Clear();
    // An empty folder gets one placeholder row in a disabled, grey list; hasFiles_ keeps that row
    // from being taken for a clip.
    if (hasFiles_) {
        for (const ClipFile& file : folder->Files)
            List->Items.AddWide(file.name);
    } else {
        List->Items.AddWide(u"(None)");
    }
    List->Items.EndUpdate();
    List->SetEnabled(hasFiles_);
    List->Font.SetColor(static_cast<TColor>(hasFiles_ ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT)));
    EventsOn = on;
}

bool TClipLibPanel::PreviewAreaShown() const { return PreviewArea->Visible; }

void TClipLibPanel::Relayout() {
    // Places everything from the top down: folder label, tree, clips label, list, preview area. It
    // uses hasFiles_ and ThumbnailMode, so after a change of folder FillClipList must have run
    // first.
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0)
        return;
    const int cap = ScaledPanelCaptionHeight();
    const int m = GetSystemMetrics(SM_CXEDGE);
    const TClipLibFolder* folder = CurrentFolder();
    FolderLabel->SetBounds(m, 0, std::max(1, w - 2 * m), cap);
    // The tree may take up to 26 % of the page, so 130 of 500 pixels. Its height is read back
    // after Rebuild, and the list gets what is left.
    Tree->MaxHeight = static_cast<int>(std::lround(h * 0.26));
    Tree->SetBounds(m, cap, std::max(1, w - 2 * m), std::max(1, Tree->MaxHeight));
    Tree->Rebuild();
    const int treeBottom = Tree->Top() + Tree->Height();
    // For example, with a height of 500, a gap of 3, captions of 18, a margin of 2 and a tree of
    // 130, the list starts with 500 - 3 - 36 - 2 - 130 = 329 pixels. An open preview area taking
    // 122 would leave 207.
    int listHeight = h - S(3) - 2 * cap - m - Tree->Height();
    const bool previewOn = HasFlag(kShowPreviewBit);
    // The preview area gives way when the list would have less than S(190) to begin with. It is
    // also left out for a folder without files and for symbols shown as thumbnails, but it stays
    // while the tree is empty.
    const bool showArea = listHeight >= S(190) &&
                          (Tree->Root.Count() == 0 || (hasFiles_ && !(HasFlag(kThumbnailsBit) && IsSymbolsFolder(folder))));
    if (showArea)
        listHeight -= previewOn ? S(122) : S(26);
    const int listTop = treeBottom + S(3) + cap;
    List->SetBounds(m, listTop, std::max(1, w - 2 * m), std::max(1, listHeight));
    if (ThumbnailMode) {
        const int cell = IsSymbolsFolder(folder) ? S(35) : S(50);
        // The number of columns is rounded to nearest, so cells may be a little narrower or wider
        // than planned: with cells of 50, a list 230 wide gets 5 columns and one 216 wide gets 4.
        List->SetColumns(std::max(1, static_cast<int>(std::lround(static_cast<double>(List->Width()) / cell))));
        List->Color = static_cast<TColor>(IsSymbolsFolder(folder)
                                              ? model::ColorManager().ActivePalette().Color(model::cePageBackground)
                                              : RGB(255, 255, 255));
    } else {
        List->SetColumns(0);
        List->Color = static_cast<TColor>(commands::BarBackground);
    }
    ClipsLabel->SetBounds(m, listTop - cap, std::max(1, w - 2 * m), cap);
    const int boxWidth = S(96);
    Thumbnails->SetBounds(w - m - boxWidth, listTop - cap, boxWidth, cap);
    // The clips label spans the whole width and would otherwise cover the check box at its right
    // end.
    Thumbnails->MoveToFront();
    // The height follows the option: just the row of the check box, or that row with the preview
    // box below it.
    const int areaHeight = previewOn ? S(117) : S(21);
    const int oldAreaWidth = PreviewArea->Width();
    PreviewArea->SetBounds(m, listTop + std::max(1, listHeight) + S(3), std::max(1, w - 2 * m), areaHeight);
    PreviewArea->SetVisible(showArea);
    const int areaWidth = PreviewArea->Width();
    const int button = D(22);
    ShowPreview->SetBounds(0, 1, std::max(1, areaWidth - button - 2), S(19));
    PreviewButton->SetBounds(std::max(0, areaWidth - button), 0, button, button);
    PreviewButton->SetVisible(hasFiles_);
    // The box starts below the button, which is taller than the check box's row.
    PreviewBox->SetBounds(0, button + 1, std::max(1, areaWidth), std::max(1, S(117) - button - 1));
    PreviewBox->SetVisible(previewOn);
    // The preview was drawn to fit the old width. It is only marked here, and
    // RefreshClipLibraryPage redraws it on its next run.
    if (oldAreaWidth != areaWidth)
        ClipMarks().previewPending = true;
    List->Invalidate();
}

void TClipLibPanel::ApplyColours() {
    Color = static_cast<TColor>(commands::BarBackground);
    InheritColor = false;
    for (TControl* label : {static_cast<TControl*>(FolderLabel), static_cast<TControl*>(ClipsLabel)})
        static_cast<TNonDlgLabel*>(label)->Font.SetColor(static_cast<TColor>(commands::ChromeTextColor));
    Thumbnails->Font.SetColor(static_cast<TColor>(commands::ChromeTextColor));
    ShowPreview->Font.SetColor(static_cast<TColor>(commands::ChromeTextColor));
    Tree->Color = static_cast<TColor>(commands::BarBackground);
    PreviewArea->Color = static_cast<TColor>(commands::BarBackground);
    // In thumbnail mode Relayout chooses the list's background, white or the page colour, and that
    // must not be overwritten here.
    if (!ThumbnailMode)
        List->Color = static_cast<TColor>(commands::BarBackground);
}

void TClipLibPanel::DrawClipItem(int index, const RECT& rect, UINT state) {
    TCanvas& canvas = List->Canvas;
    const bool selected = (state & ODS_SELECTED) != 0;
    const std::u16string path = ClipPath(index);
    // In a thumbnail cell the selection shows as a black frame, drawn one pixel inside the cell,
    // and the background stays the same. A clip for which the cache has no preview leaves the cell
    // blank.
    if (ThumbnailMode) {
        canvas.Brush()->SetColor(static_cast<TColor>(GetSysColor(COLOR_WINDOW)));
        canvas.FillRect(rect);
        if (selected) {
            canvas.Brush()->SetColor(static_cast<TColor>(RGB(0, 0, 0)));
            canvas.FrameRect(RECT{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1});
        }
        if (path.empty())
            return;
        if (TBitmap* preview = InlinePreviewCache().GetClipPreview(path, CurrentFolder())) {
            HDC dc = canvas.GetHandle();
            // The clip region keeps a large preview off the selection frame. Saving and restoring
            // the context stops the region from affecting the cells drawn after this one.
            const int saved = SaveDC(dc);
            IntersectClipRect(dc, rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2);
            // A preview larger than the cell starts outside it, so its middle part is what remains
            // visible.
            const int x = rect.left + (rect.right - rect.left - preview->GetWidth()) / 2;
            const int y = rect.top + (rect.bottom - rect.top - preview->GetHeight()) / 2;
            canvas.Draw(x, y, preview);
            RestoreDC(dc, saved);
        }
        return;
    }
    BeginPanelRow(canvas, rect, selected, Enabled && hasFiles_, List->Font);
    HDC dc = canvas.GetHandle();
    const int rowHeight = rect.bottom - rect.top;
    const int textY = rect.top + (rowHeight - canvas.TextHeight()) / 2;
    // The placeholder row has no file, so its own text is drawn, without an icon.
    if (path.empty()) {
        canvas.TextOutW(rect.left + D(3), textY, List->Items.GetWide(index));
        return;
    }
    if (HICON icon = IconCache->GetIcon(path))
        DrawIcon(dc, rect.left + D(3), rect.top + (rowHeight - D(16)) / 2, icon);
    // The text starts after a gap, the icon and another gap; ClipListMouseMove adds up the same
    // widths to tell whether a name fits.
    const int left = rect.left + D(3) + D(16) + D(3);
    RECT textRect{left, rect.top, rect.right, rect.bottom};
    const std::u16string name = StemOf(ExtractFileNameW(path));
    // DT_NOPREFIX lets an ampersand in a file name appear as it is, and a name that is too long
    // ends in an ellipsis.
    DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void TClipLibPanel::ClipListMouseDown(TMouseButton button, TShiftState, int x, int y) {
    // A right press selects the clip under the pointer, so that commands which follow act on that
    // clip. Below the last row the selection stays as it was.
    if (button == mbRight) {
        const int index = List->ItemAtPos(POINT{x, y});
        if (index >= 0) {
            List->TakeFocus();
            List->SetItemIndex(index);
            RequestCommandRefresh();
        }
        return;
    }
    if (button == mbLeft) {
        // A left press only records where a drag could begin; ClipListMouseMove decides whether
        // one does.
        DownX = x;
        DownY = y;
        DownArmed = true;
    }
}

void TClipLibPanel::ClipListMouseMove(TShiftState shift, int x, int y) {
    // A drag starts once the pointer has gone far enough from the press, so that the jitter
    // of a click never drags.
    const bool leftAlone = (shift & (ssLeft | ssRight | ssMiddle | ssShift | ssAlt | ssCtrl)) == ssLeft;
    // Going far enough along either axis will do. Any other button or a modifier key held down
    // prevents the drag, as does switching off drag and drop editing.
    if (DownArmed && leftAlone && (Options().EditFlags & kDragAndDropBit) != 0 &&
        (std::abs(x - DownX) >= kClipDragDistance || std::abs(y - DownY) >= kClipDragDistance)) {
        // Disarmed before StartDrag runs, so that one press starts at most one drag. The mouse-up
        // handler can't be relied on for this, because the drag itself takes the release of the
        // button.
        DownArmed = false;
        if (hasFiles_ && !ClipPath(List->GetItemIndex()).empty()) {
            RequestCommandRefresh();
            PlayEventSound(kStartOfDrag);
            if (StartDrag)
                StartDrag();
        }
        return;
    }
    // The button may have been released where the list didn't hear of it; without this, a later
    // press made elsewhere could start a drag.
    if (!(shift & ssLeft))
        DownArmed = false;
    const int index = List->ItemAtPos(POINT{x, y});
    const std::u16string path = ClipPath(index);
    std::u16string hint;
    if (!path.empty()) {
        hint = StemOf(ExtractFileNameW(path));
        // A thumbnail has no visible name, so a hint is given for each clip: the cache's text for
        // a picture, otherwise the file name.
        if (ThumbnailMode) {
            if (commands::IsPictureClip(path))
                hint = InlinePreviewCache().GetClipPreviewHint(path);
        } else {
            // A row shows its name already, so the hint is kept only if the name doesn't fit. With
            // a list 200 wide, a scroll bar of 17, gaps of 3 and an icon of 16, there is room for
            // 179 pixels, and a name of up to 156 gets no hint.
            List->Canvas.Font()->Assign(&List->Font);
            int room = List->Width() - 4;
            if (List->Items.Count() * std::max(1, List->ItemHeight()) > List->Height())
                room -= GetSystemMetrics(SM_CXVSCROLL);
            if (List->Canvas.TextWidthW(hint) + 2 * D(3) + D(16) < room)
                hint.clear();
        }
    }
    const std::string text = WideToUtf8(hint);
    // Acts only on a change of text; otherwise each movement within one row would take away the
    // hint being shown.
    if (text != List->Hint) {
        if (App)
            App->DropHint();
        List->Hint = text;
    }
}

void TClipLibPanel::FolderChange() {
    if (!EventsOn)
        return;
    EventsOn = false;
    const TClipLibFolder* folder = CurrentFolder();
    // The path is compared without regard to case, so selecting the same folder again keeps the
    // list and its selected clip.
    if (folder && !SameTextW(CurrentFolderPath, folder->Path)) {
        // The list is filled before Relayout, which needs the new folder's hasFiles_ and
        // ThumbnailMode.
        FillClipList();
        if (hasFiles_)
            List->SetItemIndex(0);
        CurrentFolderPath = folder->Path;
        SetShownClipFolder(CurrentFolderPath);
        Relayout();
        RequestCommandRefresh();
    }
    EventsOn = true;
}

void TClipLibPanel::FolderDblClick() {
    if (!EventsOn)
        return;
    EventsOn = false;
    if (TTreeNodeEx* node = Tree->Root.FindNode(Tree->SelectedId)) {
        node->Collapsed = !node->Collapsed;
        Tree->Rebuild();
    }
    EventsOn = true;
}

void TClipLibPanel::ThumbnailsClick() {
    if (!EventsOn)
        return;
    EventsOn = false;
    TOptions& o = Options();
    o.ClipLibFlags = Thumbnails->Checked() ? (o.ClipLibFlags | kThumbnailsBit) : (o.ClipLibFlags & ~kThumbnailsBit);
    // Refilling the list loses the selection. The folder is the same, so the old index still means
    // the same clip.
    const int index = List->GetItemIndex();
    FillClipList();
    List->SetItemIndex(index);
    Relayout();
    EventsOn = true;
}

void TClipLibPanel::ShowPreviewClick() {
    if (!EventsOn)
        return;
    EventsOn = false;
    TOptions& o = Options();
    o.ClipLibFlags = ShowPreview->Checked() ? (o.ClipLibFlags | kShowPreviewBit) : (o.ClipLibFlags & ~kShowPreviewBit);
    // Only marks the preview as due; the refresh requested at the end gets it drawn, after events
    // are on again.
    ClipMarks().previewPending = true;
    Relayout();
    EventsOn = true;
    RequestCommandRefresh();
}

void TClipLibPanel::SyncSelection() {
    const bool on = EventsOn;
    EventsOn = false;
    // The list's selection becomes the recent clip, which UpdatePreview then shows. Without a
    // selected clip the path is empty.
    Options().RecentClip = ClipPath(List->GetItemIndex());
    // The preview is due if it belongs to another clip. The second test covers the case of no clip
    // at all: both paths are then empty and equal, and "(None)" would not be drawn the first time.
    if (!SameTextW(PreviewPath, Options().RecentClip) || (PreviewPath.empty() && !PreviewShown))
        ClipMarks().previewPending = true;
    ShowPreview->SetChecked(HasFlag(kShowPreviewBit));
    Relayout();
    EventsOn = on;
}

void TClipLibPanel::ShowPreviewBitmap(std::unique_ptr<TBitmap> bitmap, bool fill) {
    const int boxWidth = std::max(1, ClientWidthOf(*PreviewBox)), boxHeight = std::max(1, ClientHeightOf(*PreviewBox));
    // A filling image matches the scroll box, so there is nothing to scroll. Otherwise the image
    // has the bitmap's own size, and the box scrolls if that is larger.
    if (fill)
        PreviewImage->SetBounds(0, 0, boxWidth, boxHeight);
    else
        PreviewImage->SetBounds(0, 0, bitmap->GetWidth(), bitmap->GetHeight());
    PreviewImage->Picture()->SetGraphic(bitmap.get());
    PreviewImage->Invalidate();
}

void TClipLibPanel::ShowNoPreview() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(std::max(1, ClientWidthOf(*PreviewBox)), std::max(1, ClientHeightOf(*PreviewBox)));
    DrawCentredText(*bitmap, GetSysColor(COLOR_BTNFACE), u"(None)");
    ShowPreviewBitmap(std::move(bitmap), true);
    // Tells PreviewBtnClick that there is nothing to enlarge. PreviewPath is left alone, so a clip
    // that failed to load isn't tried again on each refresh.
    PreviewShown = false;
}

void TClipLibPanel::UpdatePreview() {
    if (!HasFlag(kShowPreviewBit) || PreviewBox->Height() <= 0)
        return;
    // Set before anything is loaded, so that SyncSelection regards this clip as dealt with whether
    // or not it can be shown.
    PreviewPath = Options().RecentClip;
    if (PreviewPath.empty()) {
        ShowNoPreview();
        return;
    }
    const TClipLibFolder* folder = CurrentFolder();
    const int boxWidth = std::max(1, ClientWidthOf(*PreviewBox)), boxHeight = std::max(1, ClientHeightOf(*PreviewBox));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    if (!commands::IsPictureClip(PreviewPath)) {
        // A clip in these folders that is not a picture file shows the same small preview as its
        // thumbnail, centred in the box.
        if (IsImagesOrSymbols(folder)) {
            bitmap->SetSize(boxWidth, boxHeight);
            DrawCentredText(*bitmap, GetSysColor(COLOR_WINDOW), {});
            if (TBitmap* inline_ = InlinePreviewCache().GetClipPreview(PreviewPath, folder))
                bitmap->GetCanvas()->Draw((boxWidth - inline_->GetWidth()) / 2, (boxHeight - inline_->GetHeight()) / 2,
                                          inline_);
            ShowPreviewBitmap(std::move(bitmap), true);
            PreviewShown = true;
            return;
        }
        layout::TDocPreviewer previewer;
        if (!LoadDocumentForPreview(previewer, PreviewPath)) {
            ShowNoPreview();
            return;
        }
        const bool table = IsTablesFolder(folder);
        // A quick table shows its cells even where it has no borders.
        if (table)
            layout::BoxPaintState(*previewer.Document()).ForceGridlines = true;
        const int vw = GetSystemMetrics(SM_CXVSCROLL), hh = GetSystemMetrics(SM_CYHSCROLL);
        TBitmap page;
        page.SetPixelFormat(pf24bit);
        // A table is laid out for the width of the box less a scroll bar, but not below the
        // minimum width; the height of the screen leaves room for its rows. For other clips no
        // size is set here.
        if (table)
            page.SetSize(std::max(layout::kMinPreviewWidth, boxWidth - 4 - vw), GetSystemMetrics(SM_CYSCREEN));
        bool painted = false;
        {
            // Lives only for this block, so that its effect is confined to painting the page.
            const layout::PreviewPainting noGuides;
            painted = previewer.PaintFirstPage(page, table);
        }
        if (!painted) {
            ShowNoPreview();
            return;
        }
        const COLORREF paper = model::ColorManager().ActivePalette().Color(model::cePageBackground);
        // Only the page itself counts, not the desk and the frame around it.
        RECT sheet{0, 0, page.GetWidth(), page.GetHeight()};
        if (model::TDoc* shown = previewer.Document(); shown && shown->pages.Count() > 0) {
            RECT bounds = shown->pages.GetAs<layout::TPage>(0)->ScreenBounds;
            // The page may reach beyond the bitmap, so only the shared part is searched for
            // content. If they share nothing, the whole bitmap is used.
            IntersectRect(&sheet, &sheet, &bounds);
            if (IsRectEmpty(&sheet))
                sheet = RECT{0, 0, page.GetWidth(), page.GetHeight()};
        }
        RECT content = ContentBounds(page, paper, sheet);
        // A table is trimmed at the top and bottom only and keeps the full width it was laid out
        // for.
        if (table) {
            content.left = 0;
            content.right = page.GetWidth();
        }
        const int W = content.right - content.left, H = content.bottom - content.top;
        const int BW = boxWidth - 4, BH = boxHeight - 4;
        // One scroll bar takes room that can make the other necessary. With a room of 200 by 100
        // and bars of 17, content of 190 by 150 needs the vertical bar; only 183 pixels of width
        // are then left, so it needs the horizontal one too.
        const bool horizontal = W > BW || (H > BH && W > BW - vw);
        const bool vertical = H > BH || (W > BW && H > BH - hh);
        // The bitmap is at least as large as the room left by the bars, so short content still has
        // paper all around it.
        const int width = std::max(vertical ? BW - vw : BW, W);
        const int height = std::max(horizontal ? BH - hh : BH, H);
        bitmap->SetSize(std::max(1, width), std::max(1, height));
        const int leftMargin = content.left - sheet.left, rightMargin = sheet.right - content.right;
        int x = 0;
        // Narrow content keeps the position it has on the page. Margins of 60 and 62 differ by no
        // more than 3 and centre it, 200 on the left and 40 on the right put it at the right edge,
        // and otherwise it stays at the left.
        if (width > W) {
            if (std::abs(leftMargin - rightMargin) <= 3)
                x = (width - W) / 2;
            else if (leftMargin > rightMargin)
                x = width - W;
        }
        DrawCentredText(*bitmap, paper, {});
        bitmap->GetCanvas()->CopyRect(RECT{x, 0, x + W, H}, page.GetCanvas(), content);
        ShowPreviewBitmap(std::move(bitmap), false);
        PreviewShown = true;
        return;
    }
    TPicture picture;
    // A file that can't be read as a picture must not end the refresh, so any exception turns into
    // the "(None)" preview.
    try {
        picture.LoadFromFile(PreviewPath);
    } catch (...) {
        ShowNoPreview();
        return;
    }
    if (!picture.Graphic() || picture.GetWidth() <= 0 || picture.GetHeight() <= 0) {
        ShowNoPreview();
        return;
    }
    bitmap->SetSize(boxWidth, boxHeight);
    DrawCentredText(*bitmap, GetSysColor(COLOR_WINDOW), {});
    // The picture at the screen's density (its pixels are 96-per-inch pixels), then shrunk to fit.
    const int naturalWidth = picture.GetWidth(), naturalHeight = picture.GetHeight();
    const int pw = std::max(1, D(naturalWidth)), ph = std::max(1, D(naturalHeight));
    // Starting from 1.0 means that the picture is shrunk if need be but not enlarged to fill the
    // box. A picture of 200 by 90 in a box of 102 by 92 has ratios of 2 and 1, so it is drawn at
    // 100 by 45.
    const double ratio = std::max({1.0, static_cast<double>(pw) / std::max(1, boxWidth - 2),
                                   static_cast<double>(ph) / std::max(1, boxHeight - 2)});
    // At least two pixels remain, so a very long, thin picture doesn't round down to nothing.
    const int dw = std::max(2, static_cast<int>(std::lround(pw / ratio)));
    const int dh = std::max(2, static_cast<int>(std::lround(ph / ratio)));
    const RECT target{(boxWidth - dw) / 2, (boxHeight - dh) / 2, (boxWidth - dw) / 2 + dw, (boxHeight - dh) / 2 + dh};
    // At its natural size the picture is drawn directly, which spares it the resampling.
    if (dw == naturalWidth && dh == naturalHeight) {
        bitmap->GetCanvas()->Draw(target.left, target.top, picture.Graphic());
    } else {
        TBitmap copy;
        copy.SetPixelFormat(pf24bit);
        copy.SetSize(naturalWidth, naturalHeight);
        // The copy starts out white, so that is what shows wherever the picture leaves pixels
        // unpainted. Resizing then works on a plain 24-bit bitmap.
        DrawCentredText(copy, RGB(255, 255, 255), {});
        copy.GetCanvas()->Draw(0, 0, picture.Graphic());
        std::unique_ptr<TBitmap> shrunk(TBitmap::CreateResized(&copy, dw, dh, false));
        if (shrunk)
            bitmap->GetCanvas()->Draw(target.left, target.top, shrunk.get());
    }
    ShowPreviewBitmap(std::move(bitmap), true);
    PreviewShown = true;
}

void TClipLibPanel::PreviewBtnClick() {
    TOptions& o = Options();
    // UpdatePreview returns at once while the option is off, so the bit is set just for this call
    // and then cleared. Relayout gives the preview box its size even while it is hidden, which
    // UpdatePreview needs as well.
    if (!HasFlag(kShowPreviewBit)) {
        // Drawn once so that PreviewShown tells about the selected clip.
        o.ClipLibFlags |= kShowPreviewBit;
        UpdatePreview();
        o.ClipLibFlags &= ~kShowPreviewBit;
    }
    if (!PreviewShown || PreviewPath.empty())
        return;
    // The file is loaded afresh, since the image on the page may have been shrunk or trimmed. A
    // failure here simply opens no window.
    if (commands::IsPictureClip(PreviewPath)) {
        TPicture picture;
        try {
            picture.LoadFromFile(PreviewPath);
        } catch (...) {
            return;
        }
        if (!picture.Graphic() || picture.GetWidth() <= 0 || picture.GetHeight() <= 0)
            return;
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(picture.GetWidth(), picture.GetHeight());
        DrawCentredText(bitmap, RGB(255, 255, 255), {});
        bitmap.GetCanvas()->Draw(0, 0, picture.Graphic());
        ShowImagePreview(bitmap, PreviewPath, true);
        return;
    }
    layout::TDocPreviewer previewer;
    if (!LoadDocumentForPreview(previewer, PreviewPath))
        return;
    TBitmap page;
    page.SetPixelFormat(pf24bit);
    // The whole first page is shown here, without the trimming that UpdatePreview does.
    if (previewer.PaintFirstPage(page, false))
        ShowImagePreview(page, PreviewPath, false);
}

void TClipLibPanel::ControlProc(TMessage& message) {
    TCustomControl::ControlProc(message);
    // Before the first refresh the tree and list are still empty, so there is nothing to lay out;
    // RefreshClipLibraryPage does that itself through SyncSelection.
    if (message.Msg == WM_SIZE && Built)
        Relayout();
}

// ---- The builder

void RefreshClipLibraryPage(TClipLibPanel& panel) {
    ClipLibraryMarks& marks = ClipMarks();
    // The first run sets both marks, which forces a scan and a full build of the tree and list.
    if (!panel.Built) {
        marks.changed = true;
        marks.treeStale = true;
    }
    int result = 0;
    if (marks.changed) {
        result = ClipLibrary().RescanClipLibrary();
        // A stale tree is rebuilt even if the rescan reports no change. The mark is looked at only
        // together with changed, so code that sets it has to set both.
        if (marks.treeStale) {
            marks.treeStale = false;
            result = 2;
        }
        marks.changed = false;
    }
    // Stays off to the end of the function: FillClipList and SyncSelection restore the state they
    // found, which is off.
    panel.EventsOn = false;
    const std::u16string recent = Options().RecentClip;
    // Selects the folder and clip used last, before SyncSelection replaces RecentClip with the
    // list's selection. If that folder is gone, the root takes its place.
    if (result != 0) {
        panel.BuildFolderTree();
        TClipLibFolder* root = ClipLibrary().Root();
        TClipLibFolder* folder = FindClipFolder(root, FolderOfPath(recent));
        if (!folder)
            folder = root;
        panel.SelectFolder(folder);
        // Set along with the selection, so that a later FolderChange for this folder finds nothing
        // new.
        panel.CurrentFolderPath = folder ? folder->Path : std::u16string();
        SetShownClipFolder(panel.CurrentFolderPath);
        panel.FillClipList();
        // If the recent clip is no longer there, the first one is selected; a folder without files
        // gets -1.
        int index = 0;
        if (folder)
            for (std::size_t i = 0; i < folder->Files.size(); ++i)
                if (folder->Path + folder->Files[i].name == recent)
                    index = static_cast<int>(i);
        panel.List->SetItemIndex(folder && !folder->Files.empty() ? index : -1);
    }
    panel.Built = true;
    panel.SyncSelection();
    // With an empty tree the mark stays set, so the preview is drawn by a later refresh that finds
    // folders.
    if (marks.previewPending && panel.Tree->Root.Count() > 0) {
        marks.previewPending = false;
        panel.UpdatePreview();
    }
    panel.EventsOn = true;
}

TClipLibPanel* ClipLibPanel() { return clipLibPageThePanel; }

bool ClipPageOnView() { return clipLibPageThePanel && BoardShowsPage(kClipLibraryPage); }

::IDataObject* NewClipDragData(std::uint32_t format) { return new ClipDragData(static_cast<CLIPFORMAT>(format)); }

bool DragClipOut() {
    // The result tells whether a drag was run, not whether anything was dropped; a cancelled drag
    // gives true as well.
    const std::uint32_t format = ClipDragFormat();
    if (format == 0)
        return false;
    IDataObject* data = NewClipDragData(format);
    IDropSource* source = new ClipDropSource();
    DWORD effect = DROPEFFECT_NONE;
    // Only copying is offered, so a target can't ask for the clip to be moved out of the library.
    // The call returns when the drag is over.
    DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
    // Released and not deleted, because a drop target may still hold a reference of its own.
    source->Release();
    data->Release();
    return true;
}

// Cheap to call often: the scan itself waits for the next refresh of the page.
void MarkClipLibraryChanged() { ClipMarks().changed = true; }

void TakeSymbolClip(const std::u16string&) {
    // Both marks are set so that the refresh rebuilds the tree and list whatever the rescan
    // reports.
    ClipMarks().changed = true;
    ClipMarks().treeStale = true;
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
    ControlServices().UpdateUI();
    // The list takes the focus only if the page is on view and its window exists and is visible.
    // HasWindow is tested before Handle is used.
    if (clipLibPageThePanel && clipLibPageThePanel->List && ClipPageOnView() && clipLibPageThePanel->List->HasWindow() &&
        IsWindowVisible(clipLibPageThePanel->List->Handle()))
        clipLibPageThePanel->List->TakeFocus();
}

}  // namespace panels
