/*
 * Implements the graphic base classes, the registry of file extensions, the holder that owns one
 * graphic, and metafiles on top of GDI. A file load goes from the path's extension through the
 * registry to a graphic class, whose fresh object reads the stream; the holder gives up its old
 * graphic only after that succeeds, and passes the graphic's change notices on to its own
 * OnChange. Metafiles keep handle, palette and frame in a reference-counted image that assigned
 * copies share, so setters call Unshare before giving it a new handle or frame. Loaded metafile
 * data is walked record by record before GDI sees it.
 */
#include "framework/graphics/Pictures.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "framework/graphics/Bitmaps.h"
#include "framework/Exceptions.h"
#include "framework/Utf8.h"
#include "platform/Kernel.h"
#include "platform/core/Ascii.h"

namespace {

// Assembles little-endian values byte by byte, so p needs no alignment. The top byte is widened to
// unsigned first, because as an int a value of 128 or more would be shifted into the sign bit.
std::uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int32_t I32(const unsigned char* p) { return static_cast<std::int32_t>(U32(p)); }

constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kEmrEof = 14;

// Every record must lie inside the data with a size of at least 8 bytes in steps of 4; the walk
// ends at the end-of-file record or at the end of the data.
bool EnhancedRecordsSound(const std::string& bytes) {
    auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t pos = 0, total = bytes.size();
    while (pos + 8 <= total) {
        std::uint32_t type = U32(data + pos), size = U32(data + pos + 4);
        // The minimum of 8 makes each step move forward. Comparing with total - pos instead of
        // adding size to pos leaves nothing to overflow.
        if (size < 8 || size % 4 != 0 || size > total - pos)
            return false;
        // Type 1 is the header record, which has to come first; type 0 is not a record type.
        if (type == 0 || (pos == 0 && type != 1))
            return false;
        if (type == kEmrEof)
            return true;
        pos += size;
    }
    // Without an end record the data passes if it stops exactly on a record boundary; a tail of 1
    // to 7 bytes counts as damage.
    return pos == total;
}

// The 18-byte header, then records of (size in 16-bit words, function) until the end record.
bool WindowsRecordsSound(const std::string& bytes) {
    auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t total = bytes.size();
    if (total < 18)
        return false;
    // The header states its own length in 16-bit words: 9 words are the 18 bytes after which the
    // first record starts.
    std::uint16_t type = U16(data), headerWords = U16(data + 2);
    if ((type != 1 && type != 2) || headerWords != 9)
        return false;
    std::size_t pos = 18;
    while (pos + 6 <= total) {
        // Doubled in 64 bits, because 0x80000000 words would wrap to 0 bytes in 32. The smallest
        // record is 6 bytes: four for the size and two for the function.
        std::uint64_t size = static_cast<std::uint64_t>(U32(data + pos)) * 2;
        std::uint16_t function = U16(data + pos + 4);
        if (size < 6 || size > total - pos)
            return false;
        if (function == 0)
            return true;
        pos += static_cast<std::size_t>(size);
    }
    // Unlike the enhanced walk, running out of data before the end record is a failure, even on a
    // record boundary.
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGraphic, TSharedImage

void TGraphic::Changed(TObject* sender) {
    // Listeners receive this graphic as the sender, whatever object was passed in.
    if (OnChange)
        OnChange(this);
}

void TGraphic::SetTransparent(bool value) {
    if (transparent_ == value)
        return;
    transparent_ = value;
    Changed(this);
}

void TGraphic::LoadFromFile(const std::u16string& path) {
    TFileStream stream(path, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::u16string& path) {
    TFileStream stream(path, fmCreate);
    SaveToStream(stream);
}

// Gives up one reference. The last one frees the handle and deletes the object, so the caller must
// not touch it afterwards.
void TSharedImage::ReleaseImage() {
    if (--refCount_ > 0)
        return;
    FreeHandle();
    delete this;
}

// ---------------------------------------------------------------------------------------------
// TFileFormats

void TFileFormats::Register(const std::string& extension, const TGraphicClass* graphicClass) {
    entries_.push_back({platform::LowerAscii(extension), graphicClass});
}

const TGraphicClass* TFileFormats::Find(const std::string& extension) const {
    std::string lower = platform::LowerAscii(extension);
    // Searched from the newest entry back, so a later registration of an extension replaces an
    // earlier one, the built-in ones included. Both sides are in lower case, so "BMP" finds "bmp".
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->extension == lower)
            return it->graphicClass;
    return nullptr;
}

TFileFormats& FileFormats() {
    static TFileFormats* formats = [] {
        auto f = new TFileFormats;  // lives for the whole run
        f->Register("wmf", GraphicClassOf<TMetafile>());
        f->Register("emf", GraphicClassOf<TMetafile>());
        f->Register("bmp", GraphicClassOf<TBitmap>());
        return f;
    }();
    return *formats;
}

// ---------------------------------------------------------------------------------------------
// TPicture

TPicture::~TPicture() { delete graphic_; }

void TPicture::Changed() {
    if (OnChange)
        OnChange(this);
}

// Takes ownership of graphic and deletes the previous one, which leaves earlier pointers to it
// dangling. The graphic already held must therefore not be passed in. Null empties the picture.
void TPicture::Adopt(TGraphic* graphic) {
    delete graphic_;
    graphic_ = graphic;
    if (graphic_)
        graphic_->OnChange = [this](TObject*) { Changed(); };
    Changed();
}

// Stores a copy, so the caller keeps its own graphic. The copy is finished before Adopt deletes
// the old graphic, so the picture's own graphic may be the source, and an exception while copying
// leaves the picture as it was.
void TPicture::SetGraphic(TGraphic* graphic) {
    std::unique_ptr<TGraphic> copy;
    if (graphic) {
        copy.reset(graphic->GraphicClass()->Create());
        copy->Assign(graphic);
    }
    Adopt(copy.release());
}

void TPicture::ForceType(const TGraphicClass* graphicClass) {
    if (graphicClass->IsInstance(graphic_))
        return;
    Adopt(graphicClass->Create());
}

// A graphic of another class is replaced by a new bitmap, not converted: calling this on a picture
// that holds a metafile discards the metafile.
TBitmap* TPicture::GetBitmap() {
    ForceType(GraphicClassOf<TBitmap>());
    return static_cast<TBitmap*>(graphic_);
}

void TPicture::LoadFromFile(const std::u16string& path) {
    std::size_t start = path.find_last_of(u"\\:/");
    start = start == std::u16string::npos ? 0 : start + 1;
    std::size_t dot = path.find_last_of(u'.');
    // The dot counts only inside the file name. In "C:\a.b\pic" the last dot is at 4 and the name
    // starts at 7, so the extension is empty and no folder name is taken for one.
    std::string extension = dot != std::u16string::npos && dot >= start ? WideToUtf8(path.substr(dot + 1)) : "";
    const TGraphicClass* graphicClass = FileFormats().Find(extension);
    if (!graphicClass)
        throw Exception("Unknown picture file extension (." + extension + ")");
    std::unique_ptr<TGraphic> fresh(graphicClass->Create());
    fresh->LoadFromFile(path);
    Adopt(fresh.release());
}

void TPicture::Assign(TPersistent* source) {
    if (!source) {
        SetGraphic(nullptr);
    } else if (auto picture = dynamic_cast<TPicture*>(source)) {
        SetGraphic(picture->graphic_);
    } else if (auto graphic = dynamic_cast<TGraphic*>(source)) {
        SetGraphic(graphic);
    } else {
        TPersistent::Assign(source);
    }
}

void TPicture::AssignTo(TPersistent* destination) {
    auto graphic = dynamic_cast<TGraphic*>(destination);
    // Direct assignment needs exactly the same class on both sides; other targets, and an empty
    // picture, go to the inherited method.
    if (graphic_ && graphic && graphic->GraphicClass() == graphic_->GraphicClass())
        destination->Assign(graphic_);
    else
        TPersistent::AssignTo(destination);
}

// ---------------------------------------------------------------------------------------------
// Placeable header

std::uint16_t PlaceableChecksum(const unsigned char* header) {
    // XORs the ten 16-bit words in bytes 0 to 19. The checksum's own place at byte 20 stays out of
    // the sum.
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= U16(header + 2 * i);
    return sum;
}

std::string EncodePlaceableHeader(const PlaceableHeader& header) {
    // Filled by offset because the file layout is packed into 22 bytes, which a padded struct
    // might not match. Bytes 4, 5 and 16 to 19 stay zero.
    unsigned char bytes[22] = {};
    auto put16 = [&](int at, std::uint16_t v) {
        bytes[at] = static_cast<unsigned char>(v);
        bytes[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    put16(0, static_cast<std::uint16_t>(header.Key));
    put16(2, static_cast<std::uint16_t>(header.Key >> 16));
    put16(6, static_cast<std::uint16_t>(header.Left));
    put16(8, static_cast<std::uint16_t>(header.Top));
    put16(10, static_cast<std::uint16_t>(header.Right));
    put16(12, static_cast<std::uint16_t>(header.Bottom));
    put16(14, header.Inch);
    // Comes last, since it sums the fields written above.
    put16(20, PlaceableChecksum(bytes));
    return std::string(reinterpret_cast<const char*>(bytes), 22);
}

// ---------------------------------------------------------------------------------------------
// TMetafile

namespace {

// The reference device's size in pixels and millimetres; false when the header is unreadable or
// gives a size that nothing could scale by.
bool ReferenceDevice(HENHMETAFILE handle, SIZEL& pixels, SIZEL& millimetres) {
    ENHMETAHEADER header{};
    if (!handle || !GetEnhMetaFileHeader(handle, sizeof header, &header))
        return false;
    pixels = header.szlDevice;
    millimetres = header.szlMillimeters;
    return pixels.cx > 0 && pixels.cy > 0 && millimetres.cx > 0 && millimetres.cy > 0;
}

bool HasPalette(HENHMETAFILE handle) {
    UINT count = handle ? GetEnhMetaFilePaletteEntries(handle, 0, nullptr) : 0;
    // GDI reports a failure as GDI_ERROR, which would otherwise pass for a very large count.
    return count > 0 && count != static_cast<UINT>(GDI_ERROR);
}

}  // namespace

void TMetafileImage::FreeHandle() {
    if (Handle)
        DeleteEnhMetaFile(Handle);
    if (Palette)
        DeleteObject(Palette);
    // Cleared so that a second call finds nothing left to delete.
    Handle = nullptr;
    Palette = nullptr;
}

TMetafile::TMetafile() {
    transparent_ = true;
    NewImage();
}

TMetafile::~TMetafile() {
    if (image_)
        image_->ReleaseImage();
}

// Other users of the old image keep it; this object gives up just its own reference.
void TMetafile::NewImage() {
    auto fresh = new TMetafileImage;
    fresh->Reference();
    if (image_)
        image_->ReleaseImage();
    image_ = fresh;
}

void TMetafile::Assign(TPersistent* source) {
    HPALETTE before = GetPalette();
    if (!source) {
        NewImage();
        Enhanced = true;
    } else if (auto other = dynamic_cast<TMetafile*>(source)) {
        // Referenced before the old image is released: when both metafiles already share one
        // image, or source is this object, the image must not drop to zero in between.
        if (other->image_)
            other->image_->Reference();
        if (image_)
            image_->ReleaseImage();
        image_ = other->image_;
        Enhanced = other->Enhanced;
    } else {
        TGraphic::Assign(source);
        return;
    }
    HPALETTE after = GetPalette();
    // Copies that share an image also share its palette handle, so assigning between them leaves
    // this false.
    PaletteModified = after && after != before;
    Changed(this);
}

// Gives this object an image of its own before a change. The palette is not copied, because
// GetPalette rebuilds it from the handle on demand. If GDI cannot copy the handle, the new image
// is released and the shared one stays in place.
void TMetafile::Unshare() {
    if (!image_) {
        NewImage();
        return;
    }
    if (image_->RefCount() <= 1)
        return;
    TMetafileImage* shared = image_;
    auto copy = new TMetafileImage;
    copy->Reference();
    if (shared->Handle && !(copy->Handle = CopyEnhMetaFileW(shared->Handle, nullptr))) {
        copy->ReleaseImage();
        RaiseAbort();
    }
    copy->Width = shared->Width;
    copy->Height = shared->Height;
    copy->Inch = shared->Inch;
    copy->RequestedWidth = shared->RequestedWidth;
    copy->RequestedHeight = shared->RequestedHeight;
    image_ = copy;
    shared->ReleaseImage();
}

void TMetafile::Draw(TCanvas* canvas, const RECT& rect) {
    if (!image_ || !image_->Handle)
        return;
    HDC dc = canvas->GetHandle();
    HPALETTE palette = GetPalette();
    HPALETTE previous = nullptr;
    if (palette) {
        previous = SelectPalette(dc, palette, TRUE);
        RealizePalette(dc);
    }
    // The player maps the frame's far edges onto the rectangle's right and bottom, so the
    // rectangle is passed whole: a recording then plays back at one to one.
    PlayEnhMetaFile(dc, image_->Handle, &rect);
    // Puts the old palette back, so the device context does not keep one selected that the image
    // deletes later.
    if (palette)
        SelectPalette(dc, previous, TRUE);
}

// Built on first request and cached in the shared image, which owns it: callers must not delete
// it. Null means that the metafile has no palette or that it could not be read.
HPALETTE TMetafile::GetPalette() {
    if (!image_ || !image_->Handle)
        return nullptr;
    if (!image_->Palette) {
        UINT count = GetEnhMetaFilePaletteEntries(image_->Handle, 0, nullptr);
        if (count == 0 || count == static_cast<UINT>(GDI_ERROR))
            return nullptr;
        count = std::min<UINT>(count, 256);
        // LOGPALETTE already contains one entry, so the buffer has room for one more than count.
        std::vector<unsigned char> room(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
        auto logical = reinterpret_cast<LOGPALETTE*>(room.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = static_cast<WORD>(count);
        if (GetEnhMetaFilePaletteEntries(image_->Handle, count, logical->palPalEntry) == 0)
            return nullptr;
        image_->Palette = CreatePalette(logical);
    }
    return image_->Palette;
}

// Width is in hundredths of a millimetre. With Inch set, the screen's resolution scales it: 2646
// at 96 per inch gives 2646 * 96 / 2540 = 100 pixels. Otherwise the reference device does: 2540 on
// a device 1920 pixels and 508 mm wide gives 2540 * 1920 / 50800 = 96. Without a handle the
// requested size is returned, and an unusable device gives 0.
int TMetafile::GetWidth() {
    if (!image_)
        return 0;
    SIZEL pixels{}, mm{};
    if (image_->Inch)
        return MulDiv(image_->Width, ScreenPixelsPerInch, 2540);
    if (image_->Handle)
        return ReferenceDevice(image_->Handle, pixels, mm) ? MulDiv(image_->Width, pixels.cx, mm.cx * 100) : 0;
    return image_->RequestedWidth;
}

int TMetafile::GetHeight() {
    if (!image_)
        return 0;
    SIZEL pixels{}, mm{};
    if (image_->Inch)
        return MulDiv(image_->Height, ScreenPixelsPerInch, 2540);
    if (image_->Handle)
        return ReferenceDevice(image_->Handle, pixels, mm) ? MulDiv(image_->Height, pixels.cy, mm.cy * 100) : 0;
    return image_->RequestedHeight;
}

// The value is in hundredths of a millimetre. Setting the width already held returns before
// Unshare, so it costs no copy and sends no notice.
void TMetafile::SetFrameWidth(int value) {
    image_->RequestedWidth = image_->RequestedHeight = 0;
    if (image_->Width == value)
        return;
    Unshare();
    image_->Width = value;
    Changed(this);
}

void TMetafile::SetFrameHeight(int value) {
    image_->RequestedWidth = image_->RequestedHeight = 0;
    if (image_->Height == value)
        return;
    Unshare();
    image_->Height = value;
    Changed(this);
}

// The inverse of GetWidth and GetHeight, choosing the scale in the same order. At 96 per inch, 100
// pixels are stored as 100 * 2540 / 96 = 2646, which reads back as 100. Without a usable scale the
// pixels themselves are kept as the requested size.
void TMetafile::SetSizeInPixels(int width, int height) {
    SIZEL pixels{}, mm{};
    if (image_->Inch) {
        SetFrameWidth(MulDiv(width, 2540, ScreenPixelsPerInch));
        SetFrameHeight(MulDiv(height, 2540, ScreenPixelsPerInch));
    } else if (image_->Handle && ReferenceDevice(image_->Handle, pixels, mm)) {
        SetFrameWidth(MulDiv(width, mm.cx * 100, pixels.cx));
        SetFrameHeight(MulDiv(height, mm.cy * 100, pixels.cy));
    } else {
        Unshare();
        image_->RequestedWidth = width;
        image_->RequestedHeight = height;
    }
}

// Takes ownership of handle; null empties the metafile. The header is read before anything
// changes, so a handle that GDI cannot read raises and leaves the image as it was.
void TMetafile::SetHandle(HENHMETAFILE handle) {
    ENHMETAHEADER header{};
    if (handle && !GetEnhMetaFileHeader(handle, sizeof header, &header))
        RaiseAbort();
    Unshare();
    // A shared handle is never this image's alone, so deleting it here cannot touch another user.
    if (image_->Handle && image_->Handle != handle)
        DeleteEnhMetaFile(image_->Handle);
    if (image_->Palette)
        DeleteObject(image_->Palette);
    image_->Palette = nullptr;
    image_->Handle = handle;
    image_->RequestedWidth = image_->RequestedHeight = 0;
    image_->Width = handle ? header.rclFrame.right - header.rclFrame.left : 0;
    image_->Height = handle ? header.rclFrame.bottom - header.rclFrame.top : 0;
    PaletteModified = HasPalette(handle);
    Changed(this);
}

// Passes ownership to the caller, who must delete the handle. Unsharing first leaves other copies
// with a handle of their own.
HENHMETAFILE TMetafile::ReleaseHandle() {
    Unshare();
    HENHMETAFILE handle = image_->Handle;
    image_->Handle = nullptr;
    return handle;
}

void TMetafile::LoadFromStream(TStream& stream) {
    std::int64_t remaining = stream.GetSize() - stream.GetPosition();
    if (remaining < 0 || remaining > kMaxMetafileBytes)
        RaiseAbort();
    // Everything is loaded into this separate image, and the current one is replaced at the very
    // end, so a failed load changes nothing.
    auto fresh = new TMetafileImage;
    fresh->Reference();
    bool enhanced = false;
    try {
        std::string bytes;
        unsigned char head[100];
        // An enhanced file shows by its first record's type and the signature at byte 40. It must
        // be longer than these 100 bytes, hence 101.
        if (remaining >= 101) {
            stream.ReadBuffer(head, 100);
            enhanced = U32(head) == 1 && U32(head + 40) == kEmfSignature;
            if (!enhanced)
                stream.Seek(-100, soFromCurrent);
        }
        if (enhanced) {
            std::uint32_t total = U32(head + 48);
            // The size the header claims must be in the stream: it is never trusted for allocation.
            if (total <= 100 || total > remaining)
                RaiseAbort();
            bytes.assign(reinterpret_cast<const char*>(head), 100);
            bytes.resize(total);
            stream.ReadBuffer(bytes.data() + 100, static_cast<int>(total - 100));
            if (!EnhancedRecordsSound(bytes))
                RaiseAbort();
            // The frame's left, top, right and bottom are at bytes 24 to 39. The difference is
            // taken in 64 bits: a right of 2147483647 and a left of -1 give 2147483648, which is
            // refused instead of wrapping negative.
            std::int64_t width = std::int64_t{I32(head + 32)} - I32(head + 24);
            std::int64_t height = std::int64_t{I32(head + 36)} - I32(head + 28);
            if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX)
                RaiseAbort();
            // The reference device's size scales every pixel measure: refuse what no screen has.
            for (int at : {72, 76, 80, 84})
                if (I32(head + at) <= 0 || I32(head + at) > (1 << 20))
                    RaiseAbort();
            fresh->Handle = SetEnhMetaFileBits(total, reinterpret_cast<const BYTE*>(bytes.data()));
            if (!fresh->Handle)
                RaiseAbort();
            // Zero marks a frame that is measured against the reference device instead of a stated
            // number of units per inch.
            fresh->Inch = 0;
            fresh->Width = static_cast<int>(width);
            fresh->Height = static_cast<int>(height);
        } else {
            std::int64_t length = remaining;
            unsigned char header[22] = {};
            bool placeable = false;
            if (length >= 22) {
                stream.ReadBuffer(header, 22);
                // The placeable header is optional. Without its key the 22 bytes are handed back,
                // because they already belong to the plain metafile.
                placeable = U32(header) == 0x9AC6CDD7;
                if (placeable)
                    length -= 22;
                else
                    stream.Seek(-22, soFromCurrent);
            }
            bytes.resize(static_cast<std::size_t>(length));
            stream.ReadBuffer(bytes.data(), static_cast<int>(length));
            if (!WindowsRecordsSound(bytes))
                RaiseAbort();
            if (placeable) {
                std::uint16_t inch = U16(header + 14);
                // Zero would divide by nothing below and would also mark the image as measured by
                // its device, so 96 takes its place.
                fresh->Inch = inch ? inch : 96;
                auto side = [&](int at) { return static_cast<std::int16_t>(U16(header + at)); };
                // Box units become hundredths of a millimetre: a box 1440 wide at 1440 per inch
                // gives 2540, one inch. The corners are signed 16-bit values, so a negative left
                // edge widens the box.
                fresh->Width = MulDiv(side(10) - side(6), 2540, fresh->Inch);
                fresh->Height = MulDiv(side(12) - side(8), 2540, fresh->Inch);
            } else {
                // 100 × 100 pixels at 96 per inch.
                fresh->Inch = 96;
                fresh->Width = fresh->Height = MulDiv(2540, 100, 96);
            }
            // Tells the conversion how large the picture is meant to be. SetWinMetaFileBits
            // returns an enhanced metafile, so drawing and measuring work on one kind of handle
            // for both formats.
            METAFILEPICT picture;
            picture.mm = MM_ANISOTROPIC;
            picture.xExt = fresh->Width;
            picture.yExt = fresh->Height;
            fresh->Handle = SetWinMetaFileBits(static_cast<UINT>(bytes.size()),
                                               reinterpret_cast<const BYTE*>(bytes.data()), nullptr, &picture);
            if (!fresh->Handle)
                RaiseAbort();
        }
    } catch (...) {
        // Drops the single reference, which also frees the handle if one was made, before the
        // error goes on to the caller.
        fresh->ReleaseImage();
        throw;
    }
    if (image_)
        image_->ReleaseImage();
    image_ = fresh;
    Enhanced = enhanced;
    PaletteModified = HasPalette(fresh->Handle);
    Changed(this);
}

void TMetafile::SaveToStream(TStream& stream) {
    if (!image_ || !image_->Handle)
        return;
    if (Enhanced) {
        UINT size = GetEnhMetaFileBits(image_->Handle, 0, nullptr);
        if (size == 0)
            return;
        std::string bytes(size, '\0');
        // The first call asked for the size; a different count now means the bits were not fully
        // delivered, and nothing is written.
        if (GetEnhMetaFileBits(image_->Handle, size, reinterpret_cast<BYTE*>(bytes.data())) != size)
            RaiseAbort();
        stream.WriteBuffer(bytes.data(), static_cast<int>(size));
        return;
    }
    // The handle is always an enhanced one, so the old record format is produced by conversion,
    // with the screen as reference device. The first call just asks for the size.
    UINT size = GetWinMetaFileBits(image_->Handle, 0, nullptr, MM_ANISOTROPIC, ScreenDC());
    std::string records(size, '\0');
    if (size == 0 ||
        GetWinMetaFileBits(image_->Handle, size, reinterpret_cast<BYTE*>(records.data()), MM_ANISOTROPIC, ScreenDC()) !=
            size)
        RaiseAbort();
    PlaceableHeader header;
    header.Inch = image_->Inch ? image_->Inch : 96;
    // The box is in the header's own units, so the size reads back as it was written.
    header.Right = static_cast<std::int16_t>(std::clamp(MulDiv(image_->Width, header.Inch, 2540), 0, INT16_MAX));
    // The fields are signed 16-bit, hence the clamp. At 96 per inch a height of 2646 is written as
    // 100, and loading turns 100 back into 2646.
    header.Bottom = static_cast<std::int16_t>(std::clamp(MulDiv(image_->Height, header.Inch, 2540), 0, INT16_MAX));
    std::string bytes = EncodePlaceableHeader(header) + records;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
}
