/*
 * Drives libjpeg in both directions and wraps the result in a graphic that holds compressed bytes
 * next to an optional decoded bitmap. Reading goes through Decode, which parses the bytes twice:
 * once for the header, so that the size limits are checked before a bitmap is allocated, and once
 * to fill the rows. Loading, assigning and compressing replace the picture through Adopt, which
 * swaps the shared data and the bitmap together and then reports the change. LoadFromStream
 * decodes at once, while Compress leaves no bitmap, so GetBitmap decodes the new bytes when first
 * asked.
 */
#include "framework/graphics/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "framework/Exceptions.h"

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. It longjmps back to
// the setjmp in the function that drives libjpeg; those functions keep only plain C locals, so
// the jump skips no destructor.
struct ErrorManager {
    // Must stay the first member: libjpeg hands back a pointer to pub, and ErrorExit casts it to
    // the whole ErrorManager to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void SilentMessage(j_common_ptr) {}

// A progressive file can ask for any number of scans, each a full pass over the coefficients.
constexpr int kMaxScans = 500;
constexpr long kMaxLibjpegMemory = 512L * 1024 * 1024;

// libjpeg calls this as its progress monitor. input_scan_number exists in the decompressor's
// structure alone, so is_decompressor is tested before the cast. Passing the limit takes the same
// error_exit jump as damaged data, which makes ReadJpeg return false.
void LimitScans(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        info->err->error_exit(info);
}

struct HeaderInfo {
    int width = 0, height = 0, ppiX = 0, ppiY = 0;
};

void Prepare(jpeg_decompress_struct& info, ErrorManager& errors, jpeg_progress_mgr& progress) {
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ErrorExit;
    errors.pub.output_message = SilentMessage;
    progress.progress_monitor = LimitScans;
}

// Unit 2 is dots per centimetre, converted with rounding: 118 gives (118 * 254 + 50) / 100 = 300
// per inch. With other units the density is just an aspect ratio, so the result is 0, meaning no
// resolution.
int ToPixelsPerInch(int unit, int density) {
    if (unit == 1)
        return density;
    if (unit == 2)
        return (density * 254 + 50) / 100;  // dots per centimetre
    return 0;
}

// Reads the header and, given rows, decodes into 24-bit DIB rows (blue, green, red) of the
// header's size, top row first. False for a damaged file.
bool ReadJpeg(const std::string& bytes, HeaderInfo* header, std::uint8_t* const* rows) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    Prepare(info, errors, progress);
    // setjmp gives 0 on the first pass and 1 when ErrorExit jumps back. It has to come before
    // jpeg_create_decompress, since that call can already report an error.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxLibjpegMemory;
    // Attached after jpeg_create_decompress because that call clears the structure apart from a
    // few fields such as err; set earlier, the scan limit would be lost.
    info.progress = &progress;
    // The source reads straight from the string, so bytes must stay alive and unchanged until the
    // decompressor is destroyed.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    header->width = static_cast<int>(info.image_width);
    header->height = static_cast<int>(info.image_height);
    header->ppiX = ToPixelsPerInch(info.density_unit, info.X_density);
    header->ppiY = ToPixelsPerInch(info.density_unit, info.Y_density);
    if (!rows) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    // libjpeg turns YCCK into CMYK but does not convert either to RGB, so four-channel files are
    // read as CMYK and mixed down in the loop below.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Adobe's CMYK files store the channels inverted.
    const bool inverted = info.saw_Adobe_marker;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const JDIMENSION width = info.output_width;
    const int components = info.output_components;
    // A one-row buffer from libjpeg's image pool: it goes away with the decompressor, even when an
    // error jumps out of the loop.
    JSAMPARRAY buffer = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, width * components, 1);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const JDIMENSION y = info.output_scanline;
        if (jpeg_read_scanlines(&info, buffer, 1) != 1)
            break;
        const JSAMPLE* in = buffer[0];
        std::uint8_t* out = rows[y];
        for (JDIMENSION x = 0; x < width; ++x, in += components, out += 3) {
            if (cmyk) {
                int c = in[0], m = in[1], ye = in[2], k = in[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    ye = 255 - ye;
                    k = 255 - k;
                }
                // Here 255 stands for no ink, so each colour is its channel dimmed by black: c =
                // 200 and k = 128 give red 200 * 128 / 255 = 100.
                out[0] = static_cast<std::uint8_t>(ye * k / 255);
                out[1] = static_cast<std::uint8_t>(m * k / 255);
                out[2] = static_cast<std::uint8_t>(c * k / 255);
            } else {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Compresses 24-bit DIB rows; the result is malloc'ed by libjpeg and freed by the caller.
bool CompressRows(const std::uint8_t* const* rows, int width, int height, int quality, unsigned char** out,
                  unsigned long* size) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ErrorExit;
    errors.pub.output_message = SilentMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // Expects *out null and *size 0, so that libjpeg allocates the buffer itself. Both hold their
    // final values once jpeg_finish_compress has run.
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The order matters: the defaults depend on in_color_space, and they would overwrite a quality
    // set earlier.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    JSAMPARRAY buffer = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(width) * 3, 1);
    // The rows are blue first and libjpeg expects red first, so each row is reordered in the
    // buffer and the source stays unchanged.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rows[y];
        JSAMPLE* o = buffer[0];
        for (int x = 0; x < width; ++x, in += 3, o += 3) {
            o[0] = in[2];
            o[1] = in[1];
            o[2] = in[0];
        }
        jpeg_write_scanlines(&info, buffer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// A new 24-bit bitmap of the file's picture; null for a damaged or oversized file.
std::unique_ptr<TBitmap> Decode(const std::string& bytes, HeaderInfo& header) {
    if (bytes.empty() || !ReadJpeg(bytes, &header, nullptr))
        return nullptr;
    const std::int64_t w = header.width, h = header.height;
    // The product is taken in 64 bits. A picture of 32767 × 32767 passes both side limits but has
    // 1,073,676,289 pixels, above the 268,435,456 allowed, and is refused.
    if (w <= 0 || h <= 0 || w > kMaxJpegDimension || h > kMaxJpegDimension || w * h > kMaxJpegPixels)
        return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(header.width, header.height);
    std::vector<std::uint8_t*> rows;
    bitmap->GetScanLines(rows);
    // ReadJpeg indexes rows by scanline, so their number must equal the header's height before it
    // writes through them.
    if (rows.size() != static_cast<std::size_t>(h) || !rows[0] || !ReadJpeg(bytes, &header, rows.data()))
        return nullptr;
    bitmap->Changed(bitmap.get());
    return bitmap;
}

}  // namespace

// On false, width and height keep the values they had.
bool ReadJpegSize(const std::string& bytes, int& width, int& height) {
    HeaderInfo header;
    if (bytes.empty() || !ReadJpeg(bytes, &header, nullptr))
        return false;
    width = header.width;
    height = header.height;
    return true;
}

// data_ holds one counted reference from here on, so the accessors can use it without a null test.
TJPEGImage::TJPEGImage() {
    data_ = new TJPEGData;
    data_->Reference();
}

TJPEGImage::~TJPEGImage() {
    delete bitmap_;
    data_->ReleaseImage();
}

// Takes ownership of decoded and adds a reference to data. Referencing before releasing keeps the
// data alive when it is the one already held.
void TJPEGImage::Adopt(TJPEGData* data, TBitmap* decoded) {
    data->Reference();
    data_->ReleaseImage();
    data_ = data;
    delete bitmap_;
    bitmap_ = decoded;
    Changed(this);
}

void TJPEGImage::Assign(TPersistent* source) {
    if (!source) {
        Adopt(new TJPEGData, nullptr);
    } else if (auto other = dynamic_cast<TJPEGImage*>(source)) {
        if (other == this)
            return;
        TBitmap* copy = nullptr;
        // The compressed data is shared, but each image owns its bitmap. Copying an existing one
        // spares the new image a second decode.
        if (other->bitmap_) {
            copy = new TBitmap;
            copy->Assign(other->bitmap_);
        }
        CompressionQuality = other->CompressionQuality;
        Adopt(other->data_, copy);
    } else if (auto bitmap = dynamic_cast<TBitmap*>(source)) {
        Compress(bitmap);
    } else {
        TGraphic::Assign(source);
    }
}

void TJPEGImage::AssignTo(TPersistent* destination) {
    if (auto graphic = dynamic_cast<TGraphic*>(destination))
        graphic->Assign(GetEmpty() ? nullptr : GetBitmap());
    else
        TGraphic::AssignTo(destination);
}

void TJPEGImage::Draw(TCanvas* canvas, const RECT& rect) {
    if (!GetEmpty())
        canvas->StretchDraw(rect, GetBitmap());
}

TBitmap* TJPEGImage::GetBitmap() {
    if (bitmap_)
        return bitmap_;
    // An empty image gets an empty bitmap of its own, so callers receive an object here too; bytes
    // that fail to decode raise instead of returning null.
    if (GetEmpty()) {
        bitmap_ = new TBitmap;
        return bitmap_;
    }
    HeaderInfo header;
    std::unique_ptr<TBitmap> decoded = Decode(data_->Bytes, header);
    if (!decoded)
        RaiseAbort();
    bitmap_ = decoded.release();
    return bitmap_;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    const std::int64_t count = stream.GetSize() - stream.GetPosition();
    // The upper bound keeps the count within the int that ReadBuffer takes.
    if (count <= 0 || count > 0x7FFF0000)
        RaiseAbort();
    std::string bytes(static_cast<std::size_t>(count), '\0');
    stream.ReadBuffer(bytes.data(), static_cast<int>(count));
    HeaderInfo header;
    std::unique_ptr<TBitmap> decoded = Decode(bytes, header);
    if (!decoded)
        RaiseAbort();
    auto data = new TJPEGData;
    data->Bytes = std::move(bytes);
    data->Width = header.width;
    data->Height = header.height;
    data->PixelsPerInchX = header.ppiX;
    data->PixelsPerInchY = header.ppiY;
    Adopt(data, decoded.release());
}

void TJPEGImage::SaveToStream(TStream& stream) {
    if (!data_->Bytes.empty())
        stream.WriteBuffer(data_->Bytes.data(), static_cast<int>(data_->Bytes.size()));
}

// The decoded bitmap is dropped rather than replaced by the source, so a later GetBitmap shows the
// picture with its compression losses. The new data keeps a resolution of 0.
void TJPEGImage::Compress(TBitmap* bitmap) {
    if (bitmap->GetEmpty() || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) {
        Adopt(new TJPEGData, nullptr);
        return;
    }
    TBitmap copy;
    copy.Assign(bitmap);
    copy.SetPixelFormat(pf24bit);
    std::vector<std::uint8_t*> rows;
    copy.GetScanLines(rows);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = CompressRows(rows.data(), copy.GetWidth(), copy.GetHeight(), std::clamp(CompressionQuality, 1, 100),
                                 &out, &size);
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(out, &std::free);
    if (!ok)
        RaiseAbort();
    auto data = new TJPEGData;
    data->Bytes.assign(reinterpret_cast<const char*>(out), size);
    data->Width = copy.GetWidth();
    data->Height = copy.GetHeight();
    Adopt(data, nullptr);
}

// Calling this again just adds entries that map to the same class, so lookups give the same
// answer.
void RegisterJpegFormat() {
    FileFormats().Register("jpeg", GraphicClassOf<TJPEGImage>());
    FileFormats().Register("jpg", GraphicClassOf<TJPEGImage>());
}

namespace {
// Registers during static initialisation. FileFormats builds its table on the first call, so the
// order in which source files are initialised does not matter.
const bool kJpegRegistered = (RegisterJpegFormat(), true);
}
