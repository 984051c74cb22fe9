/*
 * Keeps a shape's picture as a file and decodes it when needed. New data is recognised by its
 * opening bytes and written to a private file, or a linked file is held open; several graphics can
 * share one backing file, while each has its own decoded image. Load adds the decoded size to a
 * program-wide total and Unload takes it out, and after a picture is painted a policy decides
 * whether it stays loaded. Painting picks between a horizontal rule, a placeholder and the
 * picture, with a resized copy for repeated or dimmed drawing. Tight-wrap outlines are traced from
 * decoded pixels.
 */
#include "model/DocGraphic.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <stdexcept>
#include <tuple>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/ImageHelpers.h"
#include "platform/Metafile.h"
#include "framework/graphics/Jpeg.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Quantize.h"
#include "framework/Streams.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "model/Shapes.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Time.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

// A metafile owned by the caller, or null for bytes the player refuses.
HENHMETAFILE MetafileFromBytes(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > kMaxMetafileBytes) return nullptr;
    return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
}

// Estimated bytes of the pictures now decoded: Load adds an amount and Unload subtracts the same
// one.
std::int64_t g_pictureMemory = 0;
// Null means the default rule: Paint keeps a picture loaded while the total is within the limit.
PictureKeepPolicy g_keepPolicy = nullptr;
// A counter, not a time: it grows by one at each load and each picture paint, so a larger lastUse_
// means used later.
std::uint64_t g_useClock = 0;
std::string g_tempFolder;

// An inch is 1440 twips, and at 96 pixels to the inch that makes 1440 / 96 = 15.
constexpr int kTwipsPerPixel = 15;
constexpr int kNoPictureTwips = 1440;

// Only the signature is tested, each time after checking that enough bytes are there. A damaged
// picture with a good start is accepted here and fails later, in Load.
GraphicKind DetectKind(const std::uint8_t* p, std::size_t size) {
    static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(p, kPngSignature, 8) == 0) return GraphicKind::Png;
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return GraphicKind::Jpeg;
    // An enhanced metafile starts with its header record (type 1) signed " EMF" at offset 40.
    if (size >= 44 && p[0] == 1 && p[1] == 0 && p[2] == 0 && p[3] == 0 && std::memcmp(p + 40, " EMF", 4) == 0)
        return GraphicKind::Metafile;
    return GraphicKind::None;
}

HANDLE OpenShared(const std::string& path) {
    // Sharing is for reading only, so while the handle is open no other program can write to the
    // file or delete it, and a picture decoded again has the same bytes.
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// A new, empty file of our own; its name is returned once the file exists.
std::string CreateOwnFile(HANDLE& handle) {
    std::string folder = g_tempFolder;
    if (folder.empty()) {
        char buffer[1024];
        // GetTempPathA answers with the size needed when the buffer is too small, so a length
        // beyond the buffer is a failure too.
        const DWORD length = GetTempPathA(sizeof buffer, buffer);
        if (length == 0 || length >= sizeof buffer) return {};
        folder.assign(buffer, length);
    }
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // Shared by all calls in the process, so two files made within one tick of the clock get
    // different numbers.
    static std::atomic<unsigned> counter{0};
    const unsigned base = GetTickCount() ^ static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&counter) >> 4);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "qpic%08X%04X.tmp", base, counter++ & 0xFFFFu);
        const std::string path = folder + name;
        // CREATE_NEW fails when the name exists, so a file already there is not overwritten; the
        // loop then tries the next number, at most 100 times.
        handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return path;
    }
    return {};
}

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GB. A
        // write of zero bytes counts as failure, or the loop would not end.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

// Writes bytes to a new file of our own and opens it as a backing file.
std::shared_ptr<TGraphicFile> MakeOwnFile(const void* data, std::size_t size) {
    HANDLE writer = INVALID_HANDLE_VALUE;
    const std::string path = CreateOwnFile(writer);
    if (path.empty()) return nullptr;
    const bool written = WriteAll(writer, data, size);
    // The writer was opened without sharing, so it must be closed before the file can be opened
    // again for reading.
    CloseHandle(writer);
    HANDLE reader = written ? OpenShared(path) : INVALID_HANDLE_VALUE;
    if (reader == INVALID_HANDLE_VALUE) {
        // No TGraphicFile exists yet that would delete the file, so it is removed here.
        DeleteFileA(path.c_str());
        return nullptr;
    }
    return std::make_shared<TGraphicFile>(path, reader, true);
}

}  // namespace

std::int64_t PictureMemoryTotal() {
    return g_pictureMemory;
}

bool IsPictureMemoryOverLimit() {
    return g_pictureMemory > kPictureMemoryLimit;
}

// The delta stays in the total until a call with the opposite amount takes it out.
void AdjustPictureMemoryForTesting(std::int64_t delta) {
    g_pictureMemory += delta;
}

void SetPictureKeepPolicy(PictureKeepPolicy policy) {
    g_keepPolicy = policy;
}
QUILLORA_SERVICE_PORT(SetPictureKeepPolicy, g_keepPolicy != nullptr);

// Affects files made from now on; those already made keep their paths. An empty name means the
// system's temporary folder.
void SetPictureTempFolder(const std::string& folder) {
    g_tempFolder = folder;
}

// ---------------------------------------------------------------------------------------------
// TGraphicFile

TGraphicFile::TGraphicFile(std::string path, HANDLE handle, bool ownedByUs)
    : path_(std::move(path)), handle_(handle), owned_(ownedByUs) {}

TGraphicFile::~TGraphicFile() {
    // Closing comes first: the handle does not share deletion, so Windows would refuse to delete
    // the file while it is open.
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    // A linked picture's file belongs to the user.
    if (owned_) DeleteFileA(path_.c_str());
}

bool TGraphicFile::ReadAll(std::string& bytes) const {
    LARGE_INTEGER size{};
    // The upper limit keeps the byte count within both a DWORD and the int that Load passes to its
    // stream.
    if (!GetFileSizeEx(handle_, &size) || size.QuadPart < 0 || size.QuadPart > 0x7FFFFFFF) return false;
    // Graphics that share the file also share this handle and its position, so each read goes back
    // to the beginning first.
    if (SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        // ReadFile may deliver less than asked, so reading goes on until the size is reached; zero
        // bytes mean that the file ended early.
        if (!ReadFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr) ||
            read == 0)
            return false;
        done += read;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TDocGraphic

TDocGraphic::TDocGraphic(TShape* shape) : shape_(shape) {}

TDocGraphic::~TDocGraphic() {
    Unload();
}

const std::string& TDocGraphic::FileName() const {
    static const std::string none;
    return file_ ? file_->Path() : none;
}

// Everything that can be refused is tried before the old picture is given up, so a false result
// leaves the graphic as it was. The new picture is not decoded here: the graphic ends up unloaded,
// and the next Load reads the new file.
bool TDocGraphic::SetDataFile(const std::string& existingFile, const void* data, std::size_t size, bool link) {
    std::shared_ptr<TGraphicFile> file;
    std::string head;
    if (!existingFile.empty()) {
        HANDLE reader = OpenShared(existingFile);
        if (reader == INVALID_HANDLE_VALUE) return false;
        // Marked as not owned, so that closing the probe leaves the user's file in place.
        auto probe = std::make_shared<TGraphicFile>(existingFile, reader, false);
        if (!probe->ReadAll(head)) return false;
        if (DetectKind(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()) == GraphicKind::None)
            return false;
        // A link keeps the user's file open; otherwise the probe closes at the end of the block
        // and the picture lives on in a private copy.
        file = link ? std::move(probe) : MakeOwnFile(head.data(), head.size());
    } else {
        if (!data || DetectKind(static_cast<const std::uint8_t*>(data), size) == GraphicKind::None) return false;
        head.assign(static_cast<const char*>(data), size);
        file = MakeOwnFile(data, size);
    }
    if (!file) return false;
    // Load does nothing while a picture is loaded, so without this the image of the old file would
    // still be painted.
    Unload();
    file_ = std::move(file);
    kind_ = DetectKind(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
    colorCount_ = 0;
    pngData_.clear();
    return true;
}

// Only the backing file is shared, by reference count; the decoded image is not, so this graphic
// loads its own. A private file is deleted when the last graphic using it lets go.
void TDocGraphic::ShareDataWith(const TDocGraphic& other) {
    if (&other == this) return;
    Unload();
    file_ = other.file_;
    kind_ = other.kind_;
    colorCount_ = other.colorCount_;
    pngData_.clear();
}

bool TDocGraphic::SetSolidColor(COLORREF color) {
    TPNGImage image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(1, 1);
    auto* pixel = static_cast<std::uint8_t*>(image.GetScanLine(0));
    // A COLORREF holds red in its low byte, while a 24-bit row is stored blue first. Orange,
    // 0x000080FF, gives the bytes 00, 80, FF.
    pixel[0] = static_cast<std::uint8_t>(color >> 16);
    pixel[1] = static_cast<std::uint8_t>(color >> 8);
    pixel[2] = static_cast<std::uint8_t>(color);
    TMemoryStream stream;
    try {
        image.SaveToStream(stream);
    } catch (...) {
        return false;
    }
    const std::string bytes = stream.Bytes();
    return SetDataFile(std::string(), bytes.data(), bytes.size());
}

void TDocGraphic::SetUnloaded(bool unloaded) {
    if (unloaded == IsUnloaded()) return;
    if (unloaded)
        Unload();
    else
        Load();
}

// File, kind and colour count stay, so the image can be decoded again later. The scaled copy and
// the PNG copy go too and are rebuilt on demand.
void TDocGraphic::Unload() {
    if (metafile_) {
        DeleteEnhMetaFile(metafile_);
        metafile_ = nullptr;
    }
    png_.reset();
    jpeg_.reset();
    scaledCopy_.reset();
    pngData_.clear();
    // The size is zeroed together with the subtraction, so unloading twice takes nothing out the
    // second time.
    g_pictureMemory -= decodedSize_;
    decodedSize_ = 0;
    unloaded_ = 1;
}

bool TDocGraphic::Load() {
    // A loaded picture must not be added to the total a second time.
    if (!IsUnloaded()) return true;
    std::string bytes;
    if (!file_ || !file_->ReadAll(bytes)) return false;
    std::int64_t size = 0;
    // Any decoding failure leaves the picture unloaded; painting then draws nothing for it.
    try {
        switch (kind_) {
        case GraphicKind::Png:
            png_ = LoadPngFromMemory(bytes.data(), bytes.size());
            // An estimate of 3 bytes a pixel, whatever the real depth: 1000 by 800 counts as
            // 2400000. A metafile counts the size of its file instead.
            size = static_cast<std::int64_t>(png_->GetWidth()) * png_->GetHeight() * 3;
            break;
        case GraphicKind::Jpeg: {
            // Held in a local until it has loaded and has a usable size, so that a failure leaves
            // jpeg_ empty.
            auto jpeg = std::make_unique<TJPEGImage>();
            TMemoryStream stream;
            stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
            stream.MoveTo(0);
            jpeg->LoadFromStream(stream);
            if (jpeg->GetWidth() <= 0 || jpeg->GetHeight() <= 0) return false;
            size = static_cast<std::int64_t>(jpeg->GetWidth()) * jpeg->GetHeight() * 3;
            jpeg_ = std::move(jpeg);
            break;
        }
        case GraphicKind::Metafile:
            metafile_ = MetafileFromBytes(bytes);
            if (!metafile_) return false;
            size = static_cast<std::int64_t>(bytes.size());
            break;
        case GraphicKind::None:
            return false;
        }
    } catch (...) {
        png_.reset();
        jpeg_.reset();
        return false;
    }
    // Reached only on success, so the total, decodedSize_ and unloaded_ change together.
    decodedSize_ = size;
    g_pictureMemory += size;
    unloaded_ = 0;
    lastUse_ = ++g_useClock;
    return true;
}

void TDocGraphic::NaturalSize(int& width, int& height) {
    // One inch each way is the answer when the picture cannot be loaded or a metafile gives no
    // size.
    width = height = kNoPictureTwips;
    const bool wasUnloaded = IsUnloaded();
    if (!Load()) return;
    if (png_) {
        width = png_->GetWidth() * kTwipsPerPixel;
        height = png_->GetHeight() * kTwipsPerPixel;
    } else if (jpeg_) {
        width = jpeg_->GetWidth() * kTwipsPerPixel;
        height = jpeg_->GetHeight() * kTwipsPerPixel;
    } else if (metafile_) {
        int w = 0, h = 0;
        if (MetafileDevicePixelSize(metafile_, w, h)) {
            // The upper bound keeps the product with 15 within an int; the lower one turns an
            // empty size into one pixel, 15 twips.
            width = std::clamp(w, 1, 0x7FFFFFFF / kTwipsPerPixel) * kTwipsPerPixel;
            height = std::clamp(h, 1, 0x7FFFFFFF / kTwipsPerPixel) * kTwipsPerPixel;
        }
    }
    // A picture loaded only to be measured is let go when memory is short; one that was loaded
    // before the call stays.
    if (wasUnloaded && IsPictureMemoryOverLimit()) Unload();
}

int TDocGraphic::NaturalWidth() {
    int w, h;
    NaturalSize(w, h);
    return w;
}

int TDocGraphic::NaturalHeight() {
    int w, h;
    NaturalSize(w, h);
    return h;
}

std::unique_ptr<TBitmap> TDocGraphic::GetBitmap() {
    // Loading first means that NaturalSize finds the picture loaded and does not unload it after
    // measuring. A metafile that gives no size comes out as 1440 / 15 = 96 pixels each way.
    if (!Load()) return nullptr;
    return GetBitmap(NaturalWidth() / kTwipsPerPixel, NaturalHeight() / kTwipsPerPixel);
}

// Width and height matter only for a metafile, which is drawn at 1 to 4000 pixels each way; a PNG
// or JPEG comes back at its own size. The result is 24-bit, which BuildWrapPolygon relies on when
// it reads rows.
std::unique_ptr<TBitmap> TDocGraphic::GetBitmap(int width, int height) {
    if (!Load()) return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    try {
        if (png_) {
            bitmap->Assign(png_.get());
        } else if (jpeg_) {
            TBitmap* decoded = jpeg_->GetBitmap();
            if (!decoded) return nullptr;
            bitmap->Assign(decoded);
        } else if (metafile_) {
            RenderMetafileToBitmap(metafile_, bitmap.get(), std::clamp(width, 1, 4000), std::clamp(height, 1, 4000));
        } else {
            return nullptr;
        }
        bitmap->SetPixelFormat(pf24bit);
    } catch (...) {
        return nullptr;
    }
    return bitmap;
}

const std::string& TDocGraphic::BuildPngCopy() {
    // The copy is kept until Unload or new data clears it, so a caller must not rely on the
    // returned reference after that.
    if (!pngData_.empty()) return pngData_;
    // The backing file of a PNG already is the copy wanted, so its bytes are taken without
    // decoding.
    if (kind_ == GraphicKind::Png && file_ && file_->ReadAll(pngData_)) return pngData_;
    auto bitmap = GetBitmap();
    if (!bitmap) return pngData_;
    TPNGImage png;
    png.Assign(bitmap.get());
    TMemoryStream stream;
    try {
        png.SaveToStream(stream);
        pngData_ = stream.Bytes();
    } catch (...) {
        pngData_.clear();
    }
    return pngData_;
}

std::vector<POINT> TDocGraphic::BuildWrapPolygon() {
    const bool wasUnloaded = IsUnloaded();
    std::vector<POINT> polygon = DefaultWrapPolygon();
    if (auto bitmap = GetBitmap()) {
        const int w = bitmap->GetWidth();
        const int h = bitmap->GetHeight();
        std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(h));
        // The row pointers lead into the bitmap, so it has to live until the trace is done.
        for (int y = 0; y < h; ++y) rows[static_cast<std::size_t>(y)] = static_cast<const std::uint8_t*>(bitmap->GetScanLine(y));
        polygon = TraceWrapPolygon(w, h, rows);
    }
    if (wasUnloaded && IsPictureMemoryOverLimit()) Unload();
    return polygon;
}

int TDocGraphic::CountColors() {
    // Zero stands for not counted yet; a failed load is not remembered, so the next call tries
    // again.
    if (colorCount_ != 0) return colorCount_;
    auto bitmap = GetBitmap();
    if (!bitmap) return 0;
    std::vector<std::uint32_t> colors;
    CollectColors(bitmap.get(), colors);
    colorCount_ = static_cast<int>(colors.size());
    return colorCount_;
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace {

// Worked out in 64 bits and cut towards zero: 50 twips at 100 percent and 96 pixels per inch give
// 50 * 100 * 96 / 144000 = 3 pixels.
int TwipsAtZoom(int twips, const TGraphicPaint& paint) {
    return static_cast<int>(static_cast<std::int64_t>(twips) * paint.zoom * paint.pixelsPerInch / (1440LL * 100));
}

void DocGraphicFillSolid(HDC dc, const RECT& rect, COLORREF color) {
    if (HBRUSH brush = CreateSolidBrush(color)) {
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }
}

void FrameSolid(HDC dc, const RECT& rect, COLORREF color, int thickness) {
    RECT r = rect;
    // Each round draws a one-pixel frame and moves inward, so a thick frame stays within rect; it
    // stops early when the rectangle is used up.
    for (int i = 0; i < thickness && r.right > r.left && r.bottom > r.top; ++i) {
        if (HBRUSH brush = CreateSolidBrush(color)) {
            FrameRect(dc, &r, brush);
            DeleteObject(brush);
        }
        r.left += 1, r.top += 1, r.right -= 1, r.bottom -= 1;
    }
}

void DrawBitmap(HDC dc, const RECT& target, TBitmap* bitmap) {
    HBITMAP handle = bitmap->GetHandle();
    HDC memory = CreateCompatibleDC(dc);
    if (!memory || !handle) {
        if (memory) DeleteDC(memory);
        return;
    }
    HGDIOBJ old = SelectObject(memory, handle);
    const int w = target.right - target.left;
    const int h = target.bottom - target.top;
    if (w == bitmap->GetWidth() && h == bitmap->GetHeight()) {
        BitBlt(dc, target.left, target.top, w, h, memory, 0, 0, SRCCOPY);
    } else {
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, target.left, target.top, w, h, memory, 0, 0, bitmap->GetWidth(), bitmap->GetHeight(), SRCCOPY);
    }
    // The bitmap must leave the memory DC before the DC is deleted, because the TBitmap keeps its
    // handle in use.
    SelectObject(memory, old);
    DeleteDC(memory);
}

// The option that shows frames in place of pictures speeds up the document's views; paper, print
// preview and files always get the pictures.
bool ShowsPlaceholder(const TGraphicPaint& paint, const TShape* shape) {
    // A request marked original, or a graphic without a shape or document, gets the real picture.
    if (paint.original || !shape || !shape->Document())
        return false;
    const TDoc& document = *shape->Document();
    if (document.Switch(DocSwitch::PrinterDrawing) || document.printPreview)
        return false;
    return GetDocumentServices().PicturePlaceholders();
}

}  // namespace

// One of the three bodies is drawn, and the selection goes last so that it lies on top. Only the
// picture branch needs decoded data, so only that branch counts as a use and can end in an unload.
void TDocGraphic::Paint(const TGraphicPaint& paint) {
    paintedFromCopy_ = false;
    if (!paint.dc) return;
    if (shape_ && shape_->IsHorizontalRule()) {
        PaintHorizontalRule(paint);
    } else if (ShowsPlaceholder(paint, shape_)) {
        PaintPlaceholder(paint);
    } else {
        PaintPicture(paint);
        ++paintCount;
        lastUse_ = ++g_useClock;
        // Asked after lastUse_ is set, so the policy sees this picture as the one used last.
        const bool keep = g_keepPolicy ? g_keepPolicy(*this) : !IsPictureMemoryOverLimit();
        if (!keep) Unload();
    }
    if (paint.flags & gpSelected) PaintSelection(paint);
}

void TDocGraphic::PaintHorizontalRule(const TGraphicPaint& paint) {
    const TShapeProps& props = shape_->Props();
    COLORREF color = props.HasProp(spFillColor) ? static_cast<COLORREF>(props.GetProp(spFillColor)) : 0;
    if (paint.background == 0xFF000000u) color = ColorManager().AdjustToBackground(color);
    if (paint.flags & gpDimmed) color = static_cast<COLORREF>(LightenColor(static_cast<TColor>(color)));
    RECT bar = paint.target;
    bar.top = paint.target.top + TwipsAtZoom(50, paint);
    // A line with a height property (one made here or read from a file) is as thick as that
    // says; its natural size is often unset (a pasted picture group carries no size).
    const std::int32_t thickness = props.HasProp(spHeightHR) ? HorizontalRuleHeight(props)
                                                             : props.naturalHeight - kHorizontalRuleMargin;
    // The target gives only the top, left and right of the bar; its bottom follows from the
    // thickness. At least one pixel is kept so that a thin line does not vanish at a small zoom.
    bar.bottom = bar.top + std::max(1, TwipsAtZoom(thickness, paint));
    DocGraphicFillSolid(paint.dc, bar, color);
}

void TDocGraphic::PaintPlaceholder(const TGraphicPaint& paint) {
    // A selected picture gets its frame from PaintSelection, on the same rectangle.
    if (!(paint.flags & gpSelected)) FrameSolid(paint.dc, paint.target, ColorManager().ActivePalette().Color(cePageBorder), 1);
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading. 8 points at 96
    // pixels per inch and 100 percent give 8 * 96 * 100 / 7200 = 10 pixels.
    font.lfHeight = -std::max(1, 8 * paint.pixelsPerInch * paint.zoom / (72 * 100));
    const char16_t face[] = u"Arial";
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ old = handle ? SelectObject(paint.dc, handle) : nullptr;
    SetBkMode(paint.dc, TRANSPARENT);
    RECT text = paint.target;
    DrawTextA(paint.dc, "Picture", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (handle) {
        SelectObject(paint.dc, old);
        DeleteObject(handle);
    }
}

void TDocGraphic::PaintPicture(const TGraphicPaint& paint) {
    if (!Load()) return;
    const int w = paint.target.right - paint.target.left;
    const int h = paint.target.bottom - paint.target.top;
    if (w <= 0 || h <= 0) return;
    if (paint.original) {
        // Nothing of the screen's copy: its pixels were made for one zoom.
    } else if (w == lastWidth_ && h == lastHeight_) {
        // Counts paints in a row at one size: the paint that brings a new size sets 0, so the
        // count reaches 3 at the fourth.
        ++repeatCount_;
    } else {
        lastWidth_ = w, lastHeight_ = h;
        repeatCount_ = 0;
    }
    const bool dimmed = (paint.flags & gpDimmed) != 0 && !paint.original;
    TBitmap* source = png_ ? static_cast<TBitmap*>(png_.get()) : jpeg_ ? jpeg_->GetBitmap() : nullptr;
    bool useCopy = dimmed;
    // A resized copy is made only for a size that keeps coming back and is not small: 200 by 100
    // passes with 300, 100 by 100 fails with 200. A picture drawn unscaled at its own size gains
    // nothing from a copy.
    if (source && !useCopy && !paint.original && repeatCount_ >= 3 && w + h >= 256) {
        int scaleX = 100, scaleY = 100;
        if (shape_) std::tie(scaleX, scaleY) = shape_->GetScalePercent();
        useCopy = scaleX != 100 || scaleY != 100 || paint.zoom != 100 || source->GetWidth() != w ||
                  source->GetHeight() != h;
    }
    try {
        if (useCopy) {
            // The dimmed state is compared as well, since a lightened copy and a normal one have
            // the same size.
            const bool stale = !scaledCopy_ || scaledCopy_->GetWidth() != w || scaledCopy_->GetHeight() != h ||
                               (dimmed_ != 0) != dimmed;
            if (stale) {
                // A metafile has no bitmap to resize, so it is rendered at its natural size first.
                std::unique_ptr<TBitmap> bitmap = source ? nullptr : GetBitmap();
                TBitmap* from = source ? source : bitmap.get();
                if (!from) return;
                TBitmap full;
                full.Assign(from);
                full.SetPixelFormat(pf24bit);
                scaledCopy_.reset(TBitmap::CreateResized(&full, w, h, false));
                if (dimmed) {
                    // At the natural size the copy still shares the picture's own pixels:
                    // lightening works on pixels of its own.
                    scaledCopy_->Unshare();
                    LightenBitmap(scaledCopy_.get(), LightenFactor);
                }
                dimmed_ = dimmed ? 1 : 0;
            }
            // The copy has exactly the target's size, so DrawBitmap copies it without stretching.
            DrawBitmap(paint.dc, paint.target, scaledCopy_.get());
            paintedFromCopy_ = true;
        } else if (source) {
            DrawBitmap(paint.dc, paint.target, source);
        } else if (metafile_) {
            // A metafile that is not dimmed is played straight into the target, so its lines are
            // drawn at the target's own resolution.
            PlayEnhMetaFile(paint.dc, metafile_, &paint.target);
        }
    } catch (...) {
        // A picture that fails to draw leaves its area as it was.
    }
}

void TDocGraphic::PaintSelection(const TGraphicPaint& paint) {
    const COLORREF ink = 0;
    if (shape_ && (shape_->IsHorizontalRule() || shape_->Props().fitToPage)) {
        // A horizontal rule and a fit-to-page shape get no handles. fitToPage adds to the
        // thickness: 0 gives one pixel, 1 gives two.
        FrameSolid(paint.dc, paint.target, ink, shape_->Props().fitToPage + 1);
        return;
    }
    FrameSolid(paint.dc, paint.target, ink, 1);
    if (shape_) {
        for (const RECT& handle : shape_->GetHandleRects(paint.target)) DocGraphicFillSolid(paint.dc, handle, ink);
    }
}

// ---------------------------------------------------------------------------------------------
// Tight wrap

namespace {

struct GridPoint {
    int x, y;
    bool operator==(const GridPoint& o) const { return x == o.x && y == o.y; }
};

void RemoveEqualNeighbours(std::vector<GridPoint>& points) {
    // The points form a closed ring, so the last and the first are neighbours too. One point
    // remains even when all are equal.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    while (points.size() > 1 && points.front() == points.back()) points.pop_back();
}

// Measures to the endless line through a and b, in whole numbers: for p (3,4), a (0,0) and b
// (10,0) the cross product is -40 and 1600 / 100 = 16. When a and b coincide the result is the
// distance to that point, which the closed ring needs for its first split.
std::int64_t SquaredDistanceToSegment(const GridPoint& p, const GridPoint& a, const GridPoint& b) {
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    const std::int64_t px = p.x - a.x, py = p.y - a.y;
    const std::int64_t length2 = dx * dx + dy * dy;
    if (length2 == 0) return px * px + py * py;
    const std::int64_t cross = px * dy - py * dx;
    return cross * cross / length2;
}

// Marks the points that stay; an explicit stack, as outlines of large pictures are long.
void DouglasPeucker(const std::vector<GridPoint>& points, std::size_t first, std::size_t last, std::int64_t tolerance,
                    std::vector<bool>& keep) {
    std::vector<std::pair<std::size_t, std::size_t>> pending{{first, last}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (to <= from + 1) continue;
        std::int64_t worst = -1;
        std::size_t index = from;
        for (std::size_t i = from + 1; i < to; ++i) {
            const std::int64_t d = SquaredDistanceToSegment(points[i], points[from], points[to]);
            if (d > worst) {
                worst = d;
                index = i;
            }
        }
        // The tolerance is compared with squared distances. The farthest point stays and both
        // halves are tested again; if it is near enough, all points between the two ends are
        // dropped.
        if (worst > tolerance) {
            keep[index] = true;
            pending.emplace_back(from, index);
            pending.emplace_back(index, to);
        }
    }
}

}  // namespace

// Works on a grid of cells of 2 by 2 pixels. The outline starts as the grid's border, is swept
// inward over the near-white cells, thinned, and scaled to kWrapUnit. Each row must hold 3 bytes
// for each pixel. Bad sizes and outlines that collapse give the default polygon.
std::vector<POINT> TraceWrapPolygon(int width, int height, const std::vector<const std::uint8_t*>& rows) {
    if (width <= 0 || height <= 0 || rows.size() < static_cast<std::size_t>(height)) return DefaultWrapPolygon();
    const int gw = (width + 1) / 2;
    const int gh = (height + 1) / 2;
    // Sets both the averaging window and the thinning tolerance. 300 by 200 gives 500 / 200 = 2,
    // 800 by 400 gives 6, and 1000 by 800 gives 9, cut to 8.
    const int d = std::min(8, std::max(2, (width + height) / 200));
    // Prefix sums of R + G + B let every cell average its window in constant time.
    std::vector<std::int64_t> sums(static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height + 1), 0);
    // The table has one extra row and column of zeros, so a window at the top or left edge needs
    // no special case.
    auto at = [&](int x, int y) -> std::int64_t& { return sums[static_cast<std::size_t>(y) * (width + 1) + x]; };
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rows[static_cast<std::size_t>(y)];
        std::int64_t line = 0;
        for (int x = 0; x < width; ++x) {
            line += row[x * 3] + row[x * 3 + 1] + row[x * 3 + 2];
            // The row so far plus the sum above it is the total of the rectangle from the top left
            // corner to this pixel.
            at(x + 1, y + 1) = at(x + 1, y) + line;
        }
    }
    auto opaque = [&](int cx, int cy) {
        // The window is the cell's own two pixels with d / 2 more on each side, cut at the
        // picture's edges. With d = 4, cell 10 covers columns 18 to 23.
        const int x0 = std::max(0, 2 * cx - d / 2), x1 = std::min(width, 2 * cx + d / 2 + 2);
        const int y0 = std::max(0, 2 * cy - d / 2), y1 = std::min(height, 2 * cy + d / 2 + 2);
        const std::int64_t count = static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
        if (count <= 0) return false;
        const std::int64_t total = at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
        // Pure white sums to 765. A window counts as opaque when its average is below 744, that is
        // 248 for each colour, so near-white is taken as background.
        return total < 744 * count;
    };
    // Cells start unknown (0); opacity is sampled on first use. Swept cells (3) lie outside.
    enum : std::uint8_t { kUnknown = 0, kFree = 1, kOpaque = 2, kSwept = 3 };
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(gw) * gh, kUnknown);
    auto cell = [&](int cx, int cy) -> std::uint8_t& { return cells[static_cast<std::size_t>(cy) * gw + cx]; };
    auto isFree = [&](int cx, int cy) {
        // Places outside the grid and swept cells both count as not free, so no cell is swept
        // twice and the shrinking must come to an end.
        if (cx < 0 || cy < 0 || cx >= gw || cy >= gh) return false;
        std::uint8_t& c = cell(cx, cy);
        if (c == kUnknown) c = opaque(cx, cy) ? kOpaque : kFree;
        return c == kFree;
    };
    // The grid's boundary, one point per cell corner: down the left side, along the bottom, up
    // the right side and back along the top.
    std::list<GridPoint> outline;
    // Each loop leaves its last corner to the next one, so no point appears twice and the ring has
    // 2 * (gw + gh) points.
    for (int y = 0; y < gh; ++y) outline.push_back({0, y});
    for (int x = 0; x < gw; ++x) outline.push_back({x, gh});
    for (int y = gh; y > 0; --y) outline.push_back({gw, y});
    for (int x = gw; x > 0; --x) outline.push_back({x, 0});
    // Every edge is one cell long; an edge with a free cell beside it moves across that cell, so
    // the outline shrinks cell by cell until only opaque cells touch it from inside.
    for (bool changed = true; changed && outline.size() > 2;) {
        changed = false;
        for (auto it = outline.begin(); it != outline.end(); ++it) {
            auto next = std::next(it) == outline.end() ? outline.begin() : std::next(it);
            const GridPoint p = *it, q = *next;
            int cx1, cy1, cx2, cy2, nx1, ny1;
            if (p.y == q.y && std::abs(p.x - q.x) == 1) {
                cx1 = cx2 = std::min(p.x, q.x);
                cy1 = p.y - 1, cy2 = p.y;  // above, then below
                nx1 = 0, ny1 = -1;
            } else if (p.x == q.x && std::abs(p.y - q.y) == 1) {
                cy1 = cy2 = std::min(p.y, q.y);
                cx1 = p.x - 1, cx2 = p.x;  // left, then right
                nx1 = -1, ny1 = 0;
            } else {
                continue;
            }
            int cx = cx1, cy = cy1, nx = nx1, ny = ny1;
            // The cell above or to the left is tried first. The border edge (0,0)-(0,1) has
            // nothing to its left, so when cell (0,0) is free the edge moves right, to
            // (1,0)-(1,1).
            if (!isFree(cx1, cy1)) {
                if (!isFree(cx2, cy2)) continue;
                cx = cx2, cy = cy2, nx = -nx1, ny = -ny1;
            }
            cell(cx, cy) = kSwept;
            // The new points go between p and q, ahead of the iterator, so the same pass goes on
            // from the moved edge. For the closing edge, whose q is the first point, that place is
            // the end of the list.
            outline.insert(next == outline.begin() ? outline.end() : next,
                           {GridPoint{p.x + nx, p.y + ny}, GridPoint{q.x + nx, q.y + ny}});
            changed = true;
        }
        // Drop repeated points and the spikes that moving two neighbouring edges leaves behind.
        for (bool pruned = true; pruned && outline.size() > 2;) {
            pruned = false;
            for (auto it = outline.begin(); it != outline.end() && outline.size() > 2;) {
                auto next = std::next(it) == outline.end() ? outline.begin() : std::next(it);
                auto after = std::next(next) == outline.end() ? outline.begin() : std::next(next);
                // After a removal step back one point: spikes nested in spikes fold in one scan.
                if (*it == *next) {
                    it = outline.erase(it);
                    if (it != outline.begin()) --it;
                    pruned = true;
                } else if (*it == *after) {
                    // A, B, A is a spike without area: removing B leaves A, A, and a later step
                    // drops one of them.
                    outline.erase(next);
                    if (it != outline.begin()) --it;
                    pruned = true;
                } else {
                    ++it;
                }
            }
        }
    }
    // Pruning stops at two points, so the ring is not empty and taking its front is valid.
    std::vector<GridPoint> ring(outline.begin(), outline.end());
    RemoveEqualNeighbours(ring);
    // Repeating the first point closes the ring, so that the thinning covers the last edge too.
    ring.push_back(ring.front());
    std::vector<bool> keep(ring.size(), false);
    keep.front() = keep.back() = true;
    // d limits a squared distance in cells: with d = 6 a point must reach 7, about 2.6 cells, to
    // be kept.
    DouglasPeucker(ring, 0, ring.size() - 1, d, keep);
    std::vector<GridPoint> kept;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (keep[i]) kept.push_back(ring[i]);
    }
    // Takes off the repeated first point again, so the polygon is returned open.
    RemoveEqualNeighbours(kept);
    // Two points or fewer enclose nothing; a blank white picture ends here.
    if (kept.size() <= 2) return DefaultWrapPolygon();
    std::vector<POINT> polygon;
    polygon.reserve(kept.size());
    for (const GridPoint& p : kept) {
        // Grid corners become fractions of kWrapUnit, independent of the picture's size: x = 25
        // with gw = 100 is a quarter of the unit.
        polygon.push_back({std::clamp(MulDiv(p.x, kWrapUnit, gw), 0, kWrapUnit),
                           std::clamp(MulDiv(p.y, kWrapUnit, gh), 0, kWrapUnit)});
    }
    // A silhouette that fills the whole picture is no polygon of its own.
    bool full = polygon.size() == 4;
    for (const POINT& p : polygon) full = full && (p.x == 0 || p.x == kWrapUnit) && (p.y == 0 || p.y == kWrapUnit);
    return full ? DefaultWrapPolygon() : polygon;
}

std::unique_ptr<TPNGImage> LoadPngFromMemory(const void* data, std::size_t size) {
    auto image = std::make_unique<TPNGImage>();
    // Checked before the cast to int, which could turn a larger size negative. Load catches the
    // exception and reports failure.
    if (size > 0x7FFFFFFF) throw std::length_error("picture too large");
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int>(size));
    stream.MoveTo(0);
    image->LoadFromStream(stream);  // the unique pointer frees the image when this raises
    return image;
}

}  // namespace model
