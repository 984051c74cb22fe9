// The file preview beside the extended file dialogs: the selected document in one of four modes
// (none, readable, page layout, document properties) or, in picture dialogs, the picture scaled
// to fit with its size; its Preview button opens the file in a larger window. Drawing a bitmap
// fitted into a box and the picture preview window serve other parts of the program too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/controls/Panels.h"

class TBitmap;
class TGraphic;
class TLabel;
class TComboBox;
class TPicture;
class TScrollBar;

namespace commands {
class TCommandBarButton;
}

namespace layout {
class TDocPreviewer;
}

namespace model {
class TDoc;
}

// Preview modes of document dialogs.
enum TPreviewMode : std::uint8_t { kNoPreview = 0, kReadablePreview = 1, kPageLayoutPreview = 2, kPropertiesPreview = 3 };

// The text shown where there is nothing to preview.
inline constexpr char16_t kNoPreviewText[] = u"(None)";

// The size and zoom a picture's preview window opens with: the picture fitted into the space
// available (factor 1 when it fits), its width at least `minWidth`; maximised when it had to
// shrink.
struct TImagePreviewFit {
    int width = 0, height = 0;
    int zoom = 100;  // percent of the picture's own size
    bool maximised = false;
};
TImagePreviewFit FitImagePreview(int pictureWidth, int pictureHeight, int availableWidth, int availableHeight,
                                 int minWidth = 120);
// A window edge being dragged: the client size that keeps the picture's aspect, taken from the
// width (left or right edge), the height (top or bottom) or whichever gives the larger picture
// (a corner); never under `minWidth` wide.
SIZE KeepImageAspect(int pictureWidth, int pictureHeight, int clientWidth, int clientHeight, bool byWidth,
                     bool byHeight, int minWidth = 120);
// The caption of the picture preview window at a zoom.
std::u16string ImagePreviewCaption(int zoom);

// Draws a bitmap centred in the rectangle (filled with the colour first), shrunk to fit when it
// is larger; "(None)" without a bitmap, in the given font (the 96-dpi interface font when none).
void DrawBitmapFitted(HDC dc, const RECT& box, COLORREF color, TBitmap* bitmap, HFONT font = nullptr);

// The modal picture window: sizeable (zoom in the caption, the aspect kept) or a borderless
// maximised view of the picture at its own size. Esc or a click closes.
void ShowImagePreview(TBitmap& bitmap, const std::u16string& path, bool sizeable);

// The full-screen page view of a document: modal, borderless and maximised, the pages one under
// the other. PageUp and PageDown scroll by a page of the view, Home and End go to the top and the
// bottom, the arrow keys by a line; Esc closes.
void ShowDocumentPreview(model::TDoc& document);
// Reads a document file into the previewer (the format detected) with its main text's fields
// brought up to date, as opening it would show them. False, holding nothing, when it cannot be read.
bool LoadDocumentForPreview(layout::TDocPreviewer& previewer, const std::u16string& path);
// A file in the preview windows, read quietly: a picture fitted to the screen, or the first page
// of a document (its main text's fields updated) in the same sizeable window. A file that cannot
// be read shows nothing.
void ShowFileInPreviewWindow(const std::u16string& path, bool picture);
// The view's scroll position after a key (VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_UP, VK_DOWN):
// a page is 90 % of the view's height, a line 5 %; kept within the document's height.
int DocumentPreviewScroll(int key, int position, int viewHeight, int documentHeight);

extern const TClass TFilePreviewPanelClass;

// The preview's drawing area.
class TFilePreviewArea : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::function<void(HDC)> PaintWith;

protected:
    void Paint(HDC dc) override {
        if (PaintWith)
            PaintWith(dc);
    }
};

class TFilePreviewPanel : public TPanel {
public:
    explicit TFilePreviewPanel(TComponent* owner);
    ~TFilePreviewPanel() override;
    const TClass* ClassType() const override { return &TFilePreviewPanelClass; }

    // The owning dialog previews pictures (no modes).
    bool PictureMode = false;
    // The DocumentFormat the dialog's chosen filter stands for (7 detects).
    int FormatHint = 7;
    // The remembered mode in use (one of the options' two bytes); the panel's own without one.
    std::uint8_t* ModeSetting = nullptr;
    // The font the panel's own texts draw in: its own, the interface font at the screen's
    // resolution, unless the owner gives another; the 96-dpi interface font when null.
    HFONT TextFont = nullptr;

    // Lays the panel out in the dialog.
    void Setup(const RECT& bounds);
    bool IsSetUp() const { return setUp_; }
    void ShowFile(const std::u16string& path);
    // Forgets the file previewed, so the next ShowFile reads it again.
    void Forget();
    void OpenLarge();
    void SetMode(std::uint8_t mode);
    std::uint8_t Mode() const { return ModeSetting ? *ModeSetting : ownMode_; }

    bool Valid() const { return valid_; }
    const std::u16string& LastPath() const { return lastPath_; }
    // How many times a file was read (a preview built); for tests of the cache.
    int ReadCount() const { return reads_; }
    std::u16string InfoText() const;
    bool PreviewButtonShown() const;
    // The property lines of the properties mode: label and value ("" when empty).
    const std::vector<std::pair<std::u16string, std::u16string>>& PropertyLines() const { return properties_; }
    // The picture or page the preview shows; null when none.
    TBitmap* Shown() const { return shown_.get(); }
    TComboBox* ModeCombo() const { return combo_; }
    TScrollBar* ScrollBar() const { return scroll_; }
    // The document the readable and page-layout modes show; null otherwise.
    model::TDoc* PreviewDocument() const;
    TFilePreviewArea* Area() const { return area_; }

protected:
    void ControlProc(TMessage& message) override;

private:
    void PaintArea(HDC dc);
    void Refresh();
    bool ReadPicture(const std::u16string& path);
    bool ReadDocument(const std::u16string& path);

    bool setUp_ = false, busy_ = false, valid_ = false;
    std::uint8_t ownMode_ = kReadablePreview;
    std::u16string lastPath_;
    long long lastStamp_ = 0;
    RECT areaRect_{};
    int reads_ = 0;
    TLabel* info_ = nullptr;
    TComboBox* combo_ = nullptr;
    commands::TCommandBarButton* previewButton_ = nullptr;
    TFilePreviewArea* area_ = nullptr;
    TScrollBar* scroll_ = nullptr;
    std::unique_ptr<layout::TDocPreviewer> document_;
    std::unique_ptr<TBitmap> shown_;
    std::unique_ptr<TBitmap> full_;  // the picture at its own size
    std::u16string infoText_;
    std::vector<std::pair<std::u16string, std::u16string>> properties_;
};
