// The file preview panel, the fitted bitmap drawing and the picture preview window.
#include "shell/folders/FilePreview.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/CommandBar.h"
#include "framework/base/Utils.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/DateTime.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/Pictures.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "editing/fields/FieldUpdate.h"
#include "layout/DocPreview.h"
#include "model/DocView.h"
#include "framework/controls/ScrollingControls.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "platform/Dialogs.h"
#include "platform/GdiText.h"
#include "platform/Keyboard.h"
#include "shell/folders/FileHelpers.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/MessageBoxes.h"
#include "shell/mainwindow/StatusBar.h"

// Shows a chosen file inside a panel and, on request, in a larger modal window. ShowFile decides
// whether a read is needed, calls ReadPicture or ReadDocument, and ends in Refresh, which sets the
// visible controls and asks for a repaint. PaintArea then draws what the read left behind:
// property rows, a laid-out document or a shrunk bitmap. OpenLarge hands over to one of two modal
// forms. The fields valid_, lastPath_ and lastStamp_ tie these calls together. Setup comes before
// ShowFile, because pictures and pages are sized to the area it lays out.
const TClass TFilePreviewPanelClass{"TFilePreviewPanel", &TPanelClass, nullptr};

namespace {

constexpr int kPreviewImage = 1000000024;
// A COLORREF is stored as 0x00BBGGRR, so 0x800000 is a dark blue, not a dark red.
constexpr COLORREF kLabelColor = 0x800000, kEmptyColor = 0xC0C0C0;
// The combo's item index is used directly as the mode number, so this order has to match the mode
// constants that SetMode and ReadDocument compare against.
constexpr const char16_t* kModeNames[] = {u"No preview", u"Readable preview", u"Page layout preview",
                                          u"Document properties"};
constexpr int kPlainTextFormat = 6;

// The file's change time and size as one stamp; 0 when it does not exist.
long long FileStamp(const std::u16string& path) {
    // Anything but a regular file, a folder for instance, also gives 0. The final + 1 keeps an
    // empty file dated 0 apart from that "no file" value. Example: time 10 and size 5 give 10 *
    // 1000003 + 5 + 1 = 10000036.
    struct stat st {};
    if (path.empty() || stat(WideToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<long long>(st.st_mtime) * 1000003LL + static_cast<long long>(st.st_size) + 1;
}

// A copy of the bitmap shrunk by the factor (24-bit, at least 2×2, halftone).
std::unique_ptr<TBitmap> Shrunk(TBitmap& source, double factor) {
    // The factor divides both sides and the result is cut to whole pixels: 1000x500 with factor
    // 2.5 becomes 400x200. The floor of 2 keeps a very long, thin picture from losing a side
    // altogether.
    auto out = std::make_unique<TBitmap>();
    out->SetPixelFormat(pf24bit);
    const int w = std::max(2, static_cast<int>(source.GetWidth() / factor));
    const int h = std::max(2, static_cast<int>(source.GetHeight() / factor));
    out->SetSize(w, h);
    HDC dc = out->GetCanvas()->GetHandle();
    // The stretch mode belongs to the destination context, so it has to be set there before
    // StretchBlt; the default mode drops pixel rows and columns instead of averaging them.
    SetHalftoneStretchMode(dc);
    StretchBlt(dc, 0, 0, w, h, source.GetCanvas()->GetHandle(), 0, 0, source.GetWidth(), source.GetHeight(), SRCCOPY);
    return out;
}

// Around a preview's read: no message box shows (each answers Cancel at once) and the status
// bar's text comes back as it was.
class QuietRead {
public:
    // The earlier silent state is remembered rather than taken to be off, so a guard created
    // inside another one does not switch messages back on too early.
    QuietRead() : silent_(SilentMode()) {
        SetSilentMode(true);
        if (MainForm && MainForm->StatusBar) {
            kind_ = MainForm->StatusBar->MessageKind();
            text_ = MainForm->StatusBar->MessageText();
        }
    }
    // Runs on early returns and on exceptions as well, which is why the readers need no restore
    // code of their own.
    ~QuietRead() {
        SetSilentMode(silent_);
        if (MainForm && MainForm->StatusBar)
            MainForm->StatusBar->SetMessage(kind_, text_);
    }
    // A copy would put the old state back a second time, at the wrong moment.
    QuietRead(const QuietRead&) = delete;
    QuietRead& operator=(const QuietRead&) = delete;

private:
    bool silent_;
    int kind_ = 0;
    std::u16string text_;
};

// A date of zero or below counts as not set and gives an empty text, which PaintArea draws as the
// grey placeholder.
std::u16string DateText(double value) { return value > 0 ? DateTimeToTextW(value) : std::u16string(); }

}  // namespace

// ---- Arithmetic

TImagePreviewFit FitImagePreview(int pw, int ph, int aw, int ah, int minWidth) {
    // The factor is the larger of the two overshoots and at least 1, so a small picture is not
    // enlarged to fill the space. Example: 2000x1000 in 1000x800 with a small minWidth gives
    // max(1.25, 2.0, 1.0) = 2, so 1000x500, zoom 50, maximised.
    TImagePreviewFit fit;
    // An empty picture gets the default fit; this also keeps the divisions by pw below from
    // hitting zero.
    if (pw <= 0 || ph <= 0)
        return fit;
    double factor = std::max({static_cast<double>(ph) / std::max(1, ah), static_cast<double>(pw) / std::max(1, aw), 1.0});
    // The minimum width wins over the available space and can enlarge: a picture 60 wide with
    // minWidth 120 gets factor 0.5, is shown 120 wide at zoom 200, and its height doubles too,
    // even past ah.
    if (pw / factor < minWidth)
        factor = static_cast<double>(pw) / minWidth;
    fit.width = std::max(minWidth, static_cast<int>(std::lround(pw / factor)));
    fit.height = std::max(1, static_cast<int>(std::lround(ph / factor)));
    // Taken from the rounded width actually used, and cut down to a whole percent. The 100LL makes
    // the product 64-bit, so a wide picture cannot overflow it.
    fit.zoom = static_cast<int>(fit.width * 100LL / pw);
    fit.maximised = factor > 1.0;
    return fit;
}

// Gives the size with the picture's proportions that follows the side or sides that changed. For a
// 400x200 picture and a 600x250 area the zooms are 1.5 and 1.25: by width the result is 600x300,
// by height 500x250. With both flags the larger zoom wins, so the result covers the area and may
// stick out on one side. With neither flag the width decides.
SIZE KeepImageAspect(int pw, int ph, int cw, int ch, bool byWidth, bool byHeight, int minWidth) {
    if (pw <= 0 || ph <= 0)
        return SIZE{cw, ch};
    const double fromWidth = static_cast<double>(cw) / pw, fromHeight = static_cast<double>(ch) / ph;
    double zoom = byWidth && byHeight ? std::max(fromWidth, fromHeight) : byHeight ? fromHeight : fromWidth;
    // The minimum width overrides the chosen zoom, and the height grows in step because both sides
    // use the same zoom.
    if (pw * zoom < minWidth)
        zoom = static_cast<double>(minWidth) / pw;
    return SIZE{static_cast<LONG>(std::lround(pw * zoom)), static_cast<LONG>(std::lround(ph * zoom))};
}

std::u16string ImagePreviewCaption(int zoom) {
    return u"Preview (zoom: " + Utf8ToWide(std::to_string(zoom)) + u"%)";
}

// Fills the box, then draws one of three things centred in it: the placeholder text when there is
// no bitmap or it has no width, the bitmap at its own size when it fits, or a shrunk copy. It does
// not enlarge.
void DrawBitmapFitted(HDC dc, const RECT& box, COLORREF color, TBitmap* bitmap, HFONT font) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &box, brush);
    DeleteObject(brush);
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    if (!bitmap || bitmap->GetWidth() == 0) {
        RECT text = box;
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, kNoPreviewText, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The earlier font goes back into the context, so the caller can delete its own font later
        // without it still being selected here.
        SelectObject(dc, old);
        return;
    }
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (w <= bw && h <= bh) {
        BitBlt(dc, box.left + (bw - w) / 2, box.top + (bh - h) / 2, w, h, bitmap->GetCanvas()->GetHandle(), 0, 0,
               SRCCOPY);
        return;
    }
    // The tighter side decides. An 800x600 bitmap in a 400x200 box gives max(3, 2) = 3 and is
    // drawn at 266x200.
    const double factor = std::max(static_cast<double>(h) / std::max(1, bh), static_cast<double>(w) / std::max(1, bw));
    std::unique_ptr<TBitmap> small = Shrunk(*bitmap, factor);
    const int sw = small->GetWidth(), sh = small->GetHeight();
    BitBlt(dc, box.left + (bw - sw) / 2, box.top + (bh - sh) / 2, sw, sh, small->GetCanvas()->GetHandle(), 0, 0,
           SRCCOPY);
}

// ---- The picture window

namespace {

// Modal picture window in two forms: sizeable, with the picture stretched to the client area and
// the zoom in the caption, or borderless on black. It closes on Escape or when the left button is
// released over it. The bitmap is borrowed and has to outlive the form.
class TImagePreviewForm : public TForm {
public:
    TImagePreviewForm(TBitmap& bitmap, bool sizeable) : TForm(nullptr), bitmap_(bitmap), sizeable_(sizeable) {
        KeyPreview = true;
        SetBorderStyle(sizeable ? bsSizeable : bsNone);
        OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
            if (key == VK_ESCAPE)
                ModalResult = mrCancel;
        };
    }
    int Zoom() const { return zoom_; }

protected:
    void ControlProc(TMessage& message) override {
        switch (message.Msg) {
            case WM_LBUTTONUP:
                // Closing on the release, not the press, leaves no stray button-up message for the
                // window underneath.
                ModalResult = mrCancel;
                return;
            case WM_ERASEBKGND:
                // Reports the background as erased, because WM_PAINT fills the whole client area
                // itself; a separate erase would flicker while the window is being sized.
                message.Result = 1;
                return;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(Handle(), &ps);
                RECT client{0, 0, ClientWidth(), ClientHeight()};
                if (sizeable_) {
                    // The picture stretched to the window, its aspect kept.
                    HBRUSH brush = GetSysColorBrush(COLOR_BTNFACE);
                    // A system colour brush belongs to Windows, so it is not deleted here.
                    FillRect(dc, &client, brush);
                    // Both flags ask for the covering size, and the scale below brings it back
                    // inside the area. Example: a 400x200 picture in an 800x300 area first becomes
                    // 800x400, then scale 0.75 gives 600x300. The 6 pixels taken off leave a
                    // margin of 3 on each side.
                    const SIZE size = KeepImageAspect(bitmap_.GetWidth(), bitmap_.GetHeight(), client.right - 6,
                                                      client.bottom - 6, true, true, 1);
                    const double scale = std::min(static_cast<double>(client.right - 6) / std::max<LONG>(1, size.cx),
                                                  static_cast<double>(client.bottom - 6) / std::max<LONG>(1, size.cy));
                    const int w = static_cast<int>(size.cx * std::min(1.0, scale));
                    const int h = static_cast<int>(size.cy * std::min(1.0, scale));
                    SetHalftoneStretchMode(dc);
                    StretchBlt(dc, (client.right - w) / 2, (client.bottom - h) / 2, w, h,
                               bitmap_.GetCanvas()->GetHandle(), 0, 0, bitmap_.GetWidth(), bitmap_.GetHeight(), SRCCOPY);
                    const int zoom = bitmap_.GetWidth() > 0 ? static_cast<int>(w * 100LL / bitmap_.GetWidth()) : 100;
                    // The title is rewritten when the percentage changes, not on each paint.
                    if (zoom != zoom_) {
                        zoom_ = zoom;
                        const std::u16string caption = ImagePreviewCaption(zoom);
                        SetWindowTextW(Handle(), caption.c_str());
                    }
                } else {
                    DrawBitmapFitted(dc, client, 0x000000, &bitmap_);
                }
                EndPaint(Handle(), &ps);
                return;
            }
            case WM_SIZE:
                TForm::ControlProc(message);
                // Runs after the base class has handled the message, since it reads the client
                // size and may change it again.
                KeepAspect();
                // The picture's scale depends on the whole client area, so all of it is repainted,
                // not just a newly uncovered strip.
                InvalidateRect(Handle(), nullptr, FALSE);
                return;
            default:
                break;
        }
        TForm::ControlProc(message);
    }

private:
    // The edge rule on each size the window manager reports: the side that changed decides the
    // zoom, the other follows, never under 120 pixels wide.
    void KeepAspect() {
        // Leaves the borderless form and maximised or minimised windows alone, and ignores the
        // size messages raised by its own corrections below.
        if (!sizeable_ || adjusting_ || WindowState() != wsNormal)
            return;
        const int cw = ClientWidth() - 6, ch = ClientHeight() - 6;
        // The first call has no earlier size to compare with and just records one. Later, with a
        // 400x200 picture, dragging the area from 400x200 to 500x200 changes the width alone, so
        // zoom 1.25 applies and the height follows to 250.
        if (last_.cx > 0 && (cw != last_.cx || ch != last_.cy)) {
            const SIZE want = KeepImageAspect(bitmap_.GetWidth(), bitmap_.GetHeight(), cw, ch, cw != last_.cx,
                                              ch != last_.cy);
            if (want.cx != cw || want.cy != ch) {
                // Setting the width and the height can each bring another WM_SIZE; without this
                // flag the half-finished size would be corrected in turn.
                adjusting_ = true;
                SetClientWidth(want.cx + 6);
                SetClientHeight(want.cy + 6);
                adjusting_ = false;
            }
        }
        // Read back from the window instead of copied from the wanted size, because the system may
        // have limited what was asked for. The next comparison has to start from the real size.
        last_ = SIZE{ClientWidth() - 6, ClientHeight() - 6};
    }

    TBitmap& bitmap_;
    bool sizeable_;
    bool adjusting_ = false;
    // The client size less the 6-pixel margin at the last check; a width of 0 means none has been
    // recorded yet.
    SIZE last_{};
    // No computed zoom is negative, so the first paint of the sizeable form sees a change and sets
    // the caption.
    int zoom_ = -1;
};

}  // namespace

void ShowImagePreview(TBitmap& bitmap, const std::u16string& path, bool sizeable) {
    TImagePreviewForm form(bitmap, sizeable);
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    if (sizeable) {
        // The screen is reduced by the caption height and a fixed allowance before fitting, so the
        // picture and its window frame have room together.
        const TImagePreviewFit fit = FitImagePreview(bitmap.GetWidth(), bitmap.GetHeight(), screenW - 16,
                                                     screenH - GetSystemMetrics(SM_CYSMCAPTION) - 16 - 50);
        // These 6 pixels are the same margin that painting and KeepAspect subtract; change them in
        // all three places together.
        form.SetClientWidth(fit.width + 6);
        form.SetClientHeight(fit.height + 6);
        form.Caption = ImagePreviewCaption(fit.zoom);
        // A picture that had to be shrunk opens maximised, to give it as much room as possible.
        if (fit.maximised)
            form.SetWindowState(wsMaximized);
    } else {
        form.SetBounds(0, 0, screenW, screenH);
    }
    form.RunModal();
}

// ---- The document window

int DocumentPreviewScroll(int key, int position, int viewHeight, int documentHeight) {
    const int page = std::max(1, viewHeight * 9 / 10), line = std::max(1, viewHeight / 20);
    // A document shorter than the view has 0 as its last position, so no key moves it.
    const int last = std::max(0, documentHeight - viewHeight);
    switch (key) {
        case VK_PRIOR: position -= page; break;
        case VK_NEXT: position += page; break;
        case VK_HOME: position = 0; break;
        case VK_END: position = last; break;
        case VK_UP: position -= line; break;
        case VK_DOWN: position += line; break;
        // An unknown key leaves the position as it is but still gets the clamp; Arrange passes key
        // 0 for just that.
        default: break;
    }
    return std::clamp(position, 0, last);
}

namespace {

// Borderless modal reader for a whole document. The form holds the scroll position in x_ and y_;
// keys and scroll bars change it, and each paint copies it into the document. The document is
// borrowed, and its arrangement and scroll are overwritten here, so it should not be one that
// another view is showing.
class TDocPreviewForm : public TForm {
public:
    explicit TDocPreviewForm(model::TDoc& document) : TForm(nullptr), doc_(document) {
        KeyPreview = true;
        Caption = u"Document Preview";
        SetBorderStyle(bsNone);
        OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
            if (key == VK_ESCAPE) {
                ModalResult = mrCancel;
                return;
            }
            // Keys move the view vertically; the horizontal position changes through its scroll
            // bar. Comparing with the old position avoids a repaint for other keys and at either
            // end.
            const int moved = DocumentPreviewScroll(key, y_, ViewHeight(), doc_.arrangement.canvas.cy);
            if (moved != y_) {
                // Stored before the bar is moved, so if the bar reports the move through OnChange,
                // the handler reads back the same value.
                y_ = moved;
                vertical_->SetPosition(y_);
                if (HasWindow())
                    InvalidateRect(Handle(), nullptr, FALSE);
            }
        };
        // The scroll bars along the right and bottom edges, with a corner panel between them.
        vertical_ = new TScrollBar(this);
        vertical_->SetName("PreviewVertical");
        vertical_->SetKind(sbVertical);
        vertical_->SetParent(this);
        horizontal_ = new TScrollBar(this);
        horizontal_->SetName("PreviewHorizontal");
        horizontal_->SetKind(sbHorizontal);
        horizontal_->SetParent(this);
        corner_ = new TPanel(this);
        corner_->SetBevelOuter(bvNone);
        corner_->SetParent(this);
        // One handler serves both bars and reads both positions, so it does not need to know which
        // one moved.
        auto scrolled = [this](TObject*) {
            y_ = vertical_->Position();
            x_ = horizontal_->Position();
            if (HasWindow())
                InvalidateRect(Handle(), nullptr, FALSE);
        };
        vertical_->OnChange = scrolled;
        horizontal_->OnChange = scrolled;
    }
    int ScrollY() const { return y_; }
    int ScrollX() const { return x_; }
    TScrollBar* VerticalBar() const { return vertical_; }
    TScrollBar* HorizontalBar() const { return horizontal_; }

protected:
    void ControlProc(TMessage& message) override {
        switch (message.Msg) {
            case WM_ERASEBKGND:
                message.Result = 1;
                return;
            case WM_SIZE:
                TForm::ControlProc(message);
                // Bars, page positions and scroll ranges all depend on the client size, so each
                // size change works them out again.
                Arrange();
                return;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(Handle(), &ps);
                const int w = ViewWidth(), h = ViewHeight();
                // The page is drawn into an off-screen bitmap and copied over in one step, so the
                // half-drawn state is not seen.
                TBitmap bitmap;
                bitmap.SetPixelFormat(pf24bit);
                bitmap.SetSize(w, h);
                HDC into = bitmap.GetCanvas()->GetHandle();
                // The view size and scroll position travel in the document itself, not as
                // arguments, so they have to be set before PaintView.
                doc_.arrangement.paintViewSize = SIZE{w, h};
                doc_.arrangement.paintDirectly = true;
                doc_.scroll = POINT{x_, y_};
                SetBkMode(into, TRANSPARENT);
                doc_.PaintView(into, nullptr);
                BitBlt(dc, 0, 0, w, h, into, 0, 0, SRCCOPY);
                EndPaint(Handle(), &ps);
                return;
            }
            default:
                break;
        }
        TForm::ControlProc(message);
    }

private:
    int BarWidth() const { return GetSystemMetrics(SM_CXVSCROLL); }
    int BarHeight() const { return GetSystemMetrics(SM_CYHSCROLL); }
    // At least 1, so the off-screen bitmap has a real size even when the window is smaller than
    // its scroll bars.
    int ViewWidth() const { return std::max(1, ClientWidth() - BarWidth()); }
    int ViewHeight() const { return std::max(1, ClientHeight() - BarHeight()); }
    // The view takes what the scroll bars leave; their ranges are the pages' extent beyond it,
    // a line 5 % and a page 90 % of the view.
    void Arrange() {
        const int w = ViewWidth(), h = ViewHeight();
        vertical_->SetBounds(w, 0, BarWidth(), h);
        horizontal_->SetBounds(0, h, w, BarHeight());
        corner_->SetBounds(w, h, BarWidth(), BarHeight());
        // The view size goes in first and the canvas size is read after ArrangePages, because the
        // clamps and ranges below must come from the new arrangement.
        doc_.arrangement.paintViewSize = SIZE{w, h};
        doc_.ArrangePages();
        y_ = DocumentPreviewScroll(0, y_, h, doc_.arrangement.canvas.cy);
        x_ = std::clamp(x_, 0, std::max(0, static_cast<int>(doc_.arrangement.canvas.cx) - w));
        // The range is what the canvas has beyond the view: a canvas of 3000 and a view of 1000
        // give 0 to 2000, the same limit DocumentPreviewScroll uses. It is 0 when everything fits.
        vertical_->SetParams(y_, 0, std::max(0, static_cast<int>(doc_.arrangement.canvas.cy) - h));
        // The steps match those of the keys, so bar and keyboard move alike. They are held to
        // 32767 because the cast to 16 bits would otherwise turn a large value negative.
        vertical_->SmallChange = static_cast<std::int16_t>(std::clamp(h / 20, 1, 32767));
        vertical_->LargeChange = static_cast<std::int16_t>(std::clamp(h * 9 / 10, 1, 32767));
        horizontal_->SetParams(x_, 0, std::max(0, static_cast<int>(doc_.arrangement.canvas.cx) - w));
        horizontal_->SmallChange = static_cast<std::int16_t>(std::clamp(w / 20, 1, 32767));
        horizontal_->LargeChange = static_cast<std::int16_t>(std::clamp(w * 9 / 10, 1, 32767));
    }

    model::TDoc& doc_;
    int x_ = 0, y_ = 0;
    TScrollBar* vertical_ = nullptr;
    TScrollBar* horizontal_ = nullptr;
    TPanel* corner_ = nullptr;
};

}  // namespace

// Loads the file and then updates the fields in the main story. The document stays with the
// previewer, so the caller keeps that alive while using it. Neither call is guarded here; a caller
// that wants a quiet failure catches exceptions itself.
bool LoadDocumentForPreview(layout::TDocPreviewer& previewer, const std::u16string& path) {
    if (!previewer.Load(path) || !previewer.Document())
        return false;
    model::DocRange main{};
    previewer.Document()->GetMainStoryRange(main);
    editing::UpdateAllFields(*previewer.Document(), nullptr, main);
    return true;
}

// Sets view mode, zoom and page arrangement on the document and does not put them back, so it is
// meant for a copy loaded for preview.
void ShowDocumentPreview(model::TDoc& document) {
    document.viewMode = 0;
    document.pageLayoutMode = 0;
    document.SetZoom(100, nullptr);
    // Layout is finished before the form opens, because the scroll range is taken from the extent
    // of the pages. A document already laid out to its end is not done again.
    if (!document.PaginatedToEnd())
        document.Paginate(0, 0x7FFFFFFF);
    // Has to be set before the form first calls ArrangePages, so that the pages are arranged
    // together and not one at a time.
    document.arrangement.singlePage = false;
    TDocPreviewForm form(document);
    // Borderless, the window covers the screen.
    form.SetBounds(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    form.RunModal();
}

// ---- The panel

TFilePreviewPanel::TFilePreviewPanel(TComponent* owner) : TPanel(owner) {
    SetBevelOuter(bvNone);
    SetBorderWidth(6);
    info_ = new TLabel(this);
    info_->SetParent(this);
    info_->SetName("InfoLbl");
    combo_ = new TComboBox(this);
    combo_->SetName("ModeCombo");
    combo_->SetParent(this);
    combo_->SetStyle(csDropDownList);
    // With nothing selected the index is -1, which the cast alone would turn into 255; the floor
    // makes it mode 0.
    combo_->OnChange = [this](TObject*) { SetMode(static_cast<std::uint8_t>(std::max(0, combo_->GetItemIndex()))); };
    previewButton_ = new commands::TCommandBarButton(this);
    previewButton_->SetParent(this);
    previewButton_->Hint = "Preview";
    previewButton_->Tag = kPreviewImage;
    previewButton_->ImageIndex = std::max(0, commands::GetCommandImageIndex(kPreviewImage));
    previewButton_->OnClick = [this](TObject*) { OpenLarge(); };
    // Stays hidden until Refresh finds something that can be opened large.
    previewButton_->SetVisible(false);
    area_ = new TFilePreviewArea(this);
    area_->SetName("PreviewArea");
    area_->SetParent(this);
    area_->PaintWith = [this](HDC dc) { PaintArea(dc); };
    area_->OnDblClick = [this](TObject*) { OpenLarge(); };
    // Gives the keyboard to the scroll bar, so that keys scroll the document. SetFocus needs an
    // existing window, hence the HasWindow test.
    area_->OnClick = [this](TObject*) {
        if (scroll_->Visible && scroll_->HasWindow())
            SetFocus(scroll_->Handle());
    };
    // Created after the handlers above that use it. They capture the panel and read scroll_ when
    // they run, by which time it is set.
    scroll_ = new TScrollBar(area_);
    scroll_->SetName("PreviewScroll");
    scroll_->SetParent(area_);
    scroll_->SetKind(sbVertical);
    scroll_->SetVisible(false);
    // A repaint is enough, because PaintArea reads the bar's position itself.
    scroll_->OnChange = [this](TObject*) { area_->Invalidate(); };
    // The panel's own texts ("(None)") are in the program's interface font, so they grow with
    // the screen as the dialog around them does.
    TextFont = platform::InterfaceFont();
}

// Defined here because deleting document_ needs the complete previewer type, which this file
// includes.
TFilePreviewPanel::~TFilePreviewPanel() = default;

// Null whenever no laid-out document is held, as with pictures or the properties list. The pointer
// is borrowed and stops being valid when the next read or Refresh drops the document.
model::TDoc* TFilePreviewPanel::PreviewDocument() const { return document_ ? document_->Document() : nullptr; }

void TFilePreviewPanel::Setup(const RECT& r) {
    SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // The measures are 96-dpi pixels grown with the interface font, as the dialog around is.
    const int w = Width(), h = Height();
    const auto ui = ScaleForUi;
    combo_->SetBounds(ui(6), ui(2), std::min(ui(130), w - ui(12)), ui(22));
    // Setup may run again after a resize; the names are added just once.
    if (combo_->Items.GetCount() == 0)
        for (const char16_t* name : kModeNames)
            combo_->Items.AddWide(name);
    combo_->SetItemIndex(Mode());
    combo_->SetVisible(!PictureMode);
    // In picture mode the combo is hidden, so the label moves up into its row.
    info_->SetBounds(ui(6), PictureMode ? ui(6) : ui(28), std::min(ui(145), w - ui(40)), ui(20));
    previewButton_->SetBounds(w - ui(6) - ui(26), ui(2), ui(26), ui(26));
    // The area begins below the combo and label rows. With unscaled measures a 300x400 panel gives
    // an area of 288x342; the floors keep a tiny panel from producing a negative size.
    area_->SetBounds(ui(6), ui(52), std::max(ui(10), w - ui(12)), std::max(ui(10), h - ui(58)));
    const int scrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    // The system's scroll bar width is already in real pixels, so it is not scaled like the other
    // measures.
    scroll_->SetBounds(area_->Width() - ui(2) - scrollWidth, ui(2), scrollWidth,
                       std::max(ui(10), area_->Height() - ui(4)));
    setUp_ = true;
}

void TFilePreviewPanel::SetMode(std::uint8_t mode) {
    // Besides rejecting unknown modes, this skips the current one, so picking the same entry again
    // does not read the file again.
    if (mode > kPropertiesPreview || mode == Mode())
        return;
    // When the owner supplies a setting, the mode is kept there and not in the panel.
    if (ModeSetting)
        *ModeSetting = mode;
    else
        ownMode_ = mode;
    valid_ = false;
    // A copy is needed: ShowFile takes its path by reference, so passing lastPath_ after clearing
    // it would pass an empty path.
    const std::u16string path = lastPath_;
    lastPath_.clear();
    ShowFile(path);
    // ShowFile has just decided whether the bar is visible, so this test must come after it.
    if ((mode == kReadablePreview || mode == kPageLayoutPreview) && scroll_->Visible && scroll_->HasWindow())
        SetFocus(scroll_->Handle());
}

// Drops what the cache test in ShowFile relies on, so the next call reads even an unchanged file
// again.
void TFilePreviewPanel::Forget() {
    lastPath_.clear();
    lastStamp_ = 0;
    valid_ = false;
}

std::u16string TFilePreviewPanel::InfoText() const { return infoText_; }

bool TFilePreviewPanel::PreviewButtonShown() const { return previewButton_->Visible; }

// Makes two bitmaps: full_ at the picture's own size for the large window, and shown_ reduced to
// the area for painting. It relies on areaRect_, which ShowFile sets just before. A false result
// makes ShowFile clear whatever is left.
bool TFilePreviewPanel::ReadPicture(const std::u16string& path) {
    // Counts attempts, so reads that fail are included.
    ++reads_;
    QuietRead quiet;
    try {
        TPicture picture;
        picture.LoadFromFile(path);
        TGraphic* graphic = picture.Graphic();
        if (!graphic || picture.GetWidth() <= 0 || picture.GetHeight() <= 0)
            return false;
        full_ = std::make_unique<TBitmap>();
        full_->SetPixelFormat(pf24bit);
        full_->SetSize(picture.GetWidth(), picture.GetHeight());
        // Drawing into a plain 24-bit bitmap means the loaded picture object can go when this
        // block ends.
        full_->GetCanvas()->StretchDraw(RECT{0, 0, picture.GetWidth(), picture.GetHeight()}, graphic);
    } catch (...) {
        // An exception may come after full_ was created, so the unfinished bitmap is dropped.
        full_.reset();
        return false;
    }
    const int aw = std::max(1, static_cast<int>(areaRect_.right - areaRect_.left));
    const int ah = std::max(1, static_cast<int>(areaRect_.bottom - areaRect_.top));
    // Shrinking once at load lets later paints copy pixels unscaled. A 1600x1200 picture in a
    // 400x400 area gives max(3, 4) = 4, so shown_ is 400x300.
    const double factor = std::max(static_cast<double>(full_->GetHeight()) / ah, static_cast<double>(full_->GetWidth()) / aw);
    if (factor > 1.0)
        shown_ = Shrunk(*full_, factor);
    else {
        shown_ = std::make_unique<TBitmap>();
        // A copy, not a move, because OpenLarge still needs full_.
        shown_->Assign(full_.get());
    }
    // For a 640x480 picture the text is " (640x480), " followed by the file size.
    infoText_ = u" (" + Utf8ToWide(std::to_string(full_->GetWidth())) + u"x" +
                Utf8ToWide(std::to_string(full_->GetHeight())) + u"), " + Utf8ToWide(FileSizeTextOfFile(path));
    return true;
}

namespace {
// The readable preview's page height: 22 inches, room for several screens of text per section.
constexpr int kReadablePageHeight = 31680;

// Pictures wider than the readable preview's page are shrunk to its width, keeping their
// proportions, so none runs past the panel's edge; smaller ones keep their size. A picture in the
// line takes the new size as scales; a floating one keeps its stored corner and gets a smaller
// rectangle. The document is the preview's own copy.
void LimitPicturesToWidth(model::TDoc& document, int widthTwips) {
    for (int i = 0; i < document.shapes.Count(); ++i) {
        // The list holds handles, and one that does not lead to a shape gives null and is skipped.
        auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(document.shapes.GetInt(i)),
                                                                model::ModelObjectKind::Shape);
        if (!shape)
            continue;
        model::TShapeProps& props = shape->Props();
        if (props.wrapMode != model::wmInline) {
            RECT& r = props.rect;
            // Computed in 64 bits, because the difference, and the products below, can exceed 32.
            const std::int64_t width = std::int64_t(r.right) - r.left;
            if (width <= widthTwips)
                continue;
            // The height shrinks in the same ratio as the width: 6000 by 3000 twips with a limit
            // of 3000 becomes 3000 by 1500.
            r.bottom = static_cast<LONG>(r.top + (std::int64_t(r.bottom) - r.top) * widthTwips / width);
            r.right = r.left + widthTwips;
            // The rectangle has changed, so wrapping worked out for the old one no longer holds.
            shape->InvalidateWrap();
            continue;
        }
        // A picture fitted to the page is fitted to the line, that is the panel, by layout.
        if (props.fitToPage || props.naturalWidth <= 0)
            continue;
        // Scales are percentages. A natural width of 10000 at 50 % is 5000 twips; with a limit of
        // 3000 the new scale is 50 * 3000 / 5000 = 30 %, which is 3000 again. Division rounds
        // down, so the result does not go over the limit.
        const std::int64_t width = static_cast<std::int64_t>(props.naturalWidth) * props.scaleX / 100;
        if (width <= widthTwips)
            continue;
        props.scaleX = static_cast<std::int32_t>(std::int64_t(props.scaleX) * widthTwips / width);
        props.scaleY = static_cast<std::int32_t>(std::int64_t(props.scaleY) * widthTwips / width);
    }
}
}  // namespace

bool TFilePreviewPanel::ReadDocument(const std::u16string& path) {
    // A path with wildcard characters is a search pattern from a file dialog's name box, not one
    // file to open.
    if (path.find(u'*') != std::u16string::npos || path.find(u'?') != std::u16string::npos)
        return false;
    ++reads_;
    // The old document goes before the new one is loaded, so the two are not in memory together.
    document_.reset();
    // Held locally until layout is done. A failed load then leaves document_ empty, and the
    // properties mode lets the document go on return.
    auto held = std::make_unique<layout::TDocPreviewer>();
    layout::TDocPreviewer& previewer = *held;
    // A damaged file is quietly not previewed: the loader asks nothing and shows no error.
    QuietRead quiet;
    bool loaded = false;
    try {
        loaded = previewer.Load(path, FormatHint);
    } catch (...) {
        loaded = false;
    }
    if (!loaded || !previewer.Document())
        return false;
    model::TDoc& document = *previewer.Document();
    properties_.clear();
    if (Mode() == kPropertiesPreview) {
        const model::DocumentProperties& p = document.properties;
        const bool plain = document.documentFormat == kPlainTextFormat;
        // Plain text files skip these rows. For other formats empty values are kept in the list,
        // so the label still appears with a placeholder beside it.
        if (!plain)
            for (const auto& [label, value] :
                 std::initializer_list<std::pair<const char16_t*, const std::u16string*>>{
                     {u"Title:", &p.title},       {u"Subject:", &p.subject},   {u"Author:", &p.author},
                     {u"Manager:", &p.manager},   {u"Company:", &p.company},   {u"Category:", &p.category},
                     {u"Keywords:", &p.keywords}, {u"Comment:", &p.comments}})
                properties_.emplace_back(label, *value);
        properties_.emplace_back(u"Created on:", DateText(p.created));
        if (!plain) {
            // A modification date equal to the creation date adds nothing, so it is left out, and
            // the name of who saved last goes with it.
            if (p.modified > 0 && p.modified != p.created) {
                properties_.emplace_back(u"Last modified on:", DateText(p.modified));
                if (!p.lastSavedBy.empty())
                    properties_.emplace_back(u"Last modified by:", p.lastSavedBy);
            }
            if (p.revision > 0)
                properties_.emplace_back(u"Revision number:", Utf8ToWide(std::to_string(p.revision)));
        }
        // The values have been copied as text, so no layout is needed and the document can be
        // released here.
        shown_.reset();
        return true;
    }
    // Readable: every section becomes one page as wide as the view and as tall as any text
    // needs, without margins, shown at 100 %, so the text wraps to the panel at its own size;
    // page layout: whole pages. Every page is laid out, one under the other, for the scroll bar.
    const int scrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    // The scroll bar's width is taken off beforehand, so text wrapped to the view does not run
    // under the bar. The floor of 20 keeps the layout width usable in a very small panel.
    const int w = std::max(20, static_cast<int>(areaRect_.right - areaRect_.left) - scrollWidth);
    const int h = std::max(20, static_cast<int>(areaRect_.bottom - areaRect_.top));
    document.arrangement.paintViewSize = SIZE{w, h};
    document.viewMode = model::ViewMode::PrintLayout;
    if (Mode() == kReadablePreview) {
        for (int i = 0; i < document.SectionCount(); ++i) {
            model::PageSetup& page = document.Section(i)->pageSetup;
            page.pageWidth = PixelsToTwips(w);
            page.pageHeight = kReadablePageHeight;
            page.orientation = 0;
            page.leftMargin = page.rightMargin = page.topMargin = page.bottomMargin = 0;
            page.headerDistance = page.footerDistance = 0;
            page.mirrorMargins = 0;
        }
        // Uses the same width as the pages set just above, so the pictures and the text end at the
        // same edge.
        LimitPicturesToWidth(document, PixelsToTwips(w));
        document.SetZoomAndLayoutMode(100, model::PageLayoutMode::None);
        // The page setup was changed directly in the sections, so the derived page measures and
        // any layout made while loading are out of date and have to be renewed before Paginate.
        document.RecomputePageMetrics();
        document.DiscardLayout();
    } else {
        document.SetPageLayoutMode(model::PageLayoutMode::WholePages);
    }
    document.Paginate(0, 0x7FFFFFFF);
    document.arrangement.singlePage = false;
    document.ArrangePages();
    // Readable once the pages are arranged: a canvas 3000 high in a view of 400 gives a range of 0
    // to 2600.
    const int range = std::max(0, static_cast<int>(document.arrangement.canvas.cy) - h);
    scroll_->SmallChange = static_cast<std::int16_t>(std::max(1, h / 20));
    scroll_->LargeChange = static_cast<std::int16_t>(std::max(1, h * 9 / 10));
    // Starts each newly read document at its top.
    scroll_->SetParams(0, 0, range);
    // The document is handed over after its layout is complete, so painting does not meet a
    // half-prepared one.
    document_ = std::move(held);
    shown_.reset();
    full_.reset();
    return true;
}

// The panel's entry point, cheap to call repeatedly: the file is read again when its path or stamp
// has changed or the last result is not valid. A file that failed before is therefore tried again
// on each call.
void TFilePreviewPanel::ShowFile(const std::u16string& path) {
    // A call that arrives while another is still running is dropped, not queued, so the bitmaps
    // and the document are not replaced in the middle of a read.
    if (busy_)
        return;
    busy_ = true;
    RECT client{0, 0, area_->Width(), area_->Height()};
    // The same 2-pixel inset as in PaintArea, so what is sized here fits the box painted there.
    areaRect_ = RECT{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
    const long long stamp = FileStamp(path);
    const bool documentMode = !PictureMode;
    bool read = true;
    // With previews off or no path nothing is read, but an old result must not count as belonging
    // to the new path.
    if ((documentMode && Mode() == kNoPreview) || path.empty()) {
        read = false;
        if (path != lastPath_)
            valid_ = false;
        // Forces a fresh read when a preview mode is chosen again.
        if (documentMode && Mode() == kNoPreview)
            valid_ = false;
    } else if (path == lastPath_ && valid_ && stamp != 0 && stamp == lastStamp_) {
        read = false;
    }
    if (read) {
        valid_ = false;
        properties_.clear();
        infoText_.clear();
        // A stamp of 0 means there is no regular file, so the readers are not called and the
        // result stays invalid.
        if (stamp != 0)
            valid_ = PictureMode ? ReadPicture(path) : ReadDocument(path);
        if (!valid_) {
            shown_.reset();
            full_.reset();
            document_.reset();
        }
    }
    // Stored after failures too, because SetMode shows this path again in the new mode.
    lastPath_ = path;
    lastStamp_ = stamp;
    // Runs last, since the visibility of button, label and scroll bar follows from valid_ and
    // document_.
    Refresh();
    busy_ = false;
}

void TFilePreviewPanel::Refresh() {
    const bool showing = valid_ && (PictureMode || Mode() != kNoPreview);
    // The property list has no large form, and OpenLarge refuses it, so the button is hidden
    // there.
    previewButton_->SetVisible(showing && (PictureMode || Mode() != kPropertiesPreview));
    if (!showing)
        infoText_.clear();
    info_->SetTextW(PictureMode ? infoText_ : std::u16string());
    const bool scrolling = showing && !PictureMode && document_ && Mode() != kPropertiesPreview;
    scroll_->SetVisible(scrolling);
    // A document that is not on display is released at once instead of being kept in memory.
    if (!scrolling)
        document_.reset();
    area_->Invalidate();
}

void TFilePreviewPanel::PaintArea(HDC dc) {
    RECT box{2, 2, area_->Width() - 2, area_->Height() - 2};
    const bool showing = valid_ && (PictureMode || Mode() != kNoPreview);
    HFONT font = TextFont ? TextFont : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // A null bitmap makes DrawBitmapFitted draw its placeholder text.
    if (!showing) {
        DrawBitmapFitted(dc, box, GetSysColor(COLOR_BTNFACE), nullptr, font);
        return;
    }
    if (!PictureMode && Mode() == kPropertiesPreview) {
        HBRUSH brush = CreateSolidBrush(0xFFFFFF);
        FillRect(dc, &box, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        LOGFONTW bold{};
        // The bold font is derived from the current one, so labels and values share face and
        // height.
        GetObjectW(font, sizeof bold, &bold);
        bold.lfWeight = FW_BOLD;
        HFONT boldFont = CreateFontIndirectW(&bold);
        const int line = ScaleForUi(16), tab = ScaleForUi(110), margin = ScaleForUi(7);
        // With unscaled measures the first row starts at 2 + 7 = 9 and the next at 25, while the
        // values begin 110 to the right of the labels.
        int y = box.top + margin;
        for (const auto& [label, value] : properties_) {
            HGDIOBJ old = SelectObject(dc, boldFont);
            SetTextColor(dc, kLabelColor);
            RECT r{box.left + margin, y, box.left + margin + tab, y + line};
            DrawTextW(dc, label.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, font);
            SetTextColor(dc, value.empty() ? kEmptyColor : GetSysColor(COLOR_WINDOWTEXT));
            const std::u16string shown = value.empty() ? std::u16string(kNoPreviewText) : value;
            RECT v{box.left + margin + tab, y, box.right - ScaleForUi(4), y + line};
            DrawTextW(dc, shown.c_str(), -1, &v, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            // Each row puts the original font back, so boldFont is no longer selected when it is
            // deleted after the loop.
            SelectObject(dc, old);
            y += line;
        }
        DeleteObject(boldFont);
        return;
    }
    if (!PictureMode && document_ && document_->Document()) {
        model::TDoc& document = *document_->Document();
        // The width leaves out the scroll bar when it is visible, so the copied view does not
        // paint over it.
        const int w = std::max(1, static_cast<int>(box.right - box.left) - (scroll_->Visible ? scroll_->Width() : 0));
        const int h = std::max(1, static_cast<int>(box.bottom - box.top));
        TBitmap view;
        view.SetPixelFormat(pf24bit);
        view.SetSize(w, h);
        HDC into = view.GetCanvas()->GetHandle();
        document.arrangement.paintViewSize = SIZE{w, h};
        document.arrangement.paintDirectly = true;
        // The panel has just a vertical bar, so the horizontal offset stays 0.
        document.scroll = POINT{0, scroll_->Position()};
        SetBkMode(into, TRANSPARENT);
        document.PaintView(into, nullptr);
        BitBlt(dc, box.left, box.top, w, h, into, 0, 0, SRCCOPY);
        return;
    }
    // Reached by pictures, and by the document modes when no document is held; shown_ may be null,
    // which draws the placeholder text.
    DrawBitmapFitted(dc, box, PictureMode ? GetSysColor(COLOR_BTNFACE) : 0x808080, shown_.get(), font);
}

void TFilePreviewPanel::ControlProc(TMessage& message) {
    TPanel::ControlProc(message);
}

// Opens a file straight in a window, without a panel. Pictures are copied to a bitmap, documents
// become a bitmap of their first page, and both end in ShowImagePreview. If the read fails, no
// window opens and nothing is reported.
void ShowFileInPreviewWindow(const std::u16string& path, bool picture) {
    if (picture) {
        std::unique_ptr<TBitmap> bitmap;
        {
            // The block ends the silent state before the modal window opens, so messages work
            // normally while it is on screen.
            QuietRead quiet;
            try {
                TPicture source;
                source.LoadFromFile(path);
                if (TGraphic* graphic = source.Graphic(); graphic && source.GetWidth() > 0 && source.GetHeight() > 0) {
                    bitmap = std::make_unique<TBitmap>();
                    bitmap->SetPixelFormat(pf24bit);
                    bitmap->SetSize(source.GetWidth(), source.GetHeight());
                    bitmap->GetCanvas()->StretchDraw(RECT{0, 0, source.GetWidth(), source.GetHeight()}, graphic);
                }
            } catch (...) {
                bitmap.reset();
            }
        }
        if (bitmap)
            ShowImagePreview(*bitmap, path, true);
        return;
    }
    // Declared outside the block below because PaintFirstPage still needs the loaded document
    // afterwards.
    layout::TDocPreviewer previewer;
    bool loaded = false;
    {
        QuietRead quiet;
        try {
            loaded = LoadDocumentForPreview(previewer, path);
        } catch (...) {
            loaded = false;
        }
    }
    // The first page, painted once, in the sizeable picture window: a quick look at a clip
    // rather than a reading view.
    TBitmap page;
    page.SetPixelFormat(pf24bit);
    if (loaded && previewer.PaintFirstPage(page, false))
        ShowImagePreview(page, path, true);
}

void TFilePreviewPanel::OpenLarge() {
    // Without a valid preview there is nothing to enlarge; this also covers a double click on the
    // placeholder, since the area's handler calls here unconditionally.
    if (!valid_ || (!PictureMode && Mode() == kPropertiesPreview))
        return;
    if (PictureMode && full_) {
        // Uses the full-size bitmap, not the copy shrunk for the panel.
        ShowImagePreview(*full_, lastPath_, true);
        return;
    }
    // The whole document read again, its pages one under the other.
    layout::TDocPreviewer full;
    bool loaded = false;
    {
        QuietRead quiet;
        try {
            loaded = full.Load(lastPath_, FormatHint) && full.Document();
        } catch (...) {
            loaded = false;
        }
    }
    // The silent state has ended by now. The form is modal, so the previewer outlives the window
    // that borrows its document.
    if (loaded)
        ShowDocumentPreview(*full.Document());
}
