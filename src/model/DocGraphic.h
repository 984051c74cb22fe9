// The picture data of a shape: a backing file holding the original bytes (PNG, JPEG or an
// enhanced metafile) and the decoded forms, made only while needed. Picture data comes from
// documents and is untrusted; it is decoded only through the framework's picture codecs and the
// platform's metafile player. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

class TBitmap;
class TPNGImage;
class TJPEGImage;

namespace model {

class TShape;
class TDocGraphic;

enum class GraphicKind : std::uint8_t { Metafile = 0, Png = 1, Jpeg = 2, None = 255 };

// The program-wide sum of the decoded sizes of loaded pictures, and its limit beyond which
// pictures are unloaded again after use.
inline constexpr std::int64_t kPictureMemoryLimit = 0x10000000;
std::int64_t PictureMemoryTotal();
bool IsPictureMemoryOverLimit();
// Moves the count by delta without a picture behind it, so that tests can stand at the limit
// without holding a quarter of a gigabyte of pictures.
void AdjustPictureMemoryForTesting(std::int64_t delta);

// The folder for backing files of pictures the program makes; empty means the system's
// temporary folder. Start-up points it at the program's own temporary folder.
void SetPictureTempFolder(const std::string& folder);

// A backing file shared by every picture that uses the same data (a shape copied into another
// document shares it). Closed when the last user goes; deleted then only when we created it.
class TGraphicFile {
public:
    TGraphicFile(std::string path, HANDLE handle, bool ownedByUs);
    ~TGraphicFile();
    TGraphicFile(const TGraphicFile&) = delete;
    TGraphicFile& operator=(const TGraphicFile&) = delete;

    const std::string& Path() const { return path_; }
    bool OwnedByUs() const { return owned_; }
    // The whole file; false when it cannot be read.
    bool ReadAll(std::string& bytes) const;

private:
    std::string path_;
    HANDLE handle_;  // read access, shared for reading only: the file stays locked
    bool owned_;
};

// What one paint of a picture needs: the target in device pixels, the zoom and resolution that
// turn twips into those pixels, and the background (kAutoColor: the page background).
struct TGraphicPaint {
    HDC dc = nullptr;
    RECT target{};
    int flags = 0;  // gpSelected, gpDimmed
    COLORREF background = 0xFF000000u;
    int zoom = 100;
    int pixelsPerInch = 96;
    // A paint outside the document's views (a picture a writer draws into a file, a dialog's
    // sample): from the picture's own pixels, never from the copy kept for the screen, not
    // counted as a screen paint, and never a placeholder frame.
    bool original = false;
};
inline constexpr int gpSelected = 1;
inline constexpr int gpDimmed = 2;

// Whether a picture stays decoded after a paint. The document dispatcher wires its own policy;
// unwired, pictures stay loaded while picture memory is under the limit.
using PictureKeepPolicy = bool (*)(const TDocGraphic& picture);
void SetPictureKeepPolicy(PictureKeepPolicy policy);

class TDocGraphic {
public:
    explicit TDocGraphic(TShape* shape);
    ~TDocGraphic();
    TDocGraphic(const TDocGraphic&) = delete;
    TDocGraphic& operator=(const TDocGraphic&) = delete;

    // Takes picture data from an existing file (path non-empty) or from bytes. Linked, the
    // user's file itself is the backing file and is never deleted; otherwise the data is copied
    // into a new file of our own. False (and the picture unchanged) for data that is not PNG,
    // JPEG or an enhanced metafile, or a file that cannot be read or written.
    bool SetDataFile(const std::string& existingFile, const void* data, std::size_t size, bool link = false);
    // Uses the backing file of another picture; the file lives while either picture does.
    void ShareDataWith(const TDocGraphic& other);
    // A 1 x 1 PNG of the colour in a new file.
    bool SetSolidColor(COLORREF color);

    // Loads (false) or unloads (true). A picture that cannot be decoded stays unloaded.
    void SetUnloaded(bool unloaded);
    bool IsUnloaded() const { return unloaded_ != 0; }

    GraphicKind Kind() const { return kind_; }
    const std::string& FileName() const;
    bool OwnsFile() const { return file_ && file_->OwnedByUs(); }
    std::int64_t DecodedSize() const { return decodedSize_; }
    // Twips; 1440 each without a picture. Loads the picture when needed.
    int NaturalWidth();
    int NaturalHeight();

    // A new 24-bit bitmap of the picture, owned by the caller; null when it cannot be decoded.
    std::unique_ptr<TBitmap> GetBitmap();
    // The same with a metafile drawn at width x height pixels (each clamped to 1-4000), as
    // it shows; a PNG or JPEG picture comes at its own size.
    std::unique_ptr<TBitmap> GetBitmap(int width, int height);
    // The picture as PNG bytes (made once, for writers).
    const std::string& BuildPngCopy();
    // A tight wrap polygon traced around the picture's non-white pixels, in the unit square.
    std::vector<POINT> BuildWrapPolygon();
    int CountColors();
    void Paint(const TGraphicPaint& paint);
    // Whether the last paint came from the cached scaled copy.
    bool PaintedFromCopy() const { return paintedFromCopy_; }

    TShape* Shape() const { return shape_; }
    void SetShape(TShape* shape) { shape_ = shape; }
    HENHMETAFILE Metafile() const { return metafile_; }
    int paintCount = 0;
    // When the picture was last loaded or painted: a program-wide count that only grows, so the
    // memory housekeeping can unload the pictures used least recently first.
    std::uint64_t LastUse() const { return lastUse_; }

private:
    bool Load();
    void Unload();
    void NaturalSize(int& width, int& height);
    void PaintHorizontalRule(const TGraphicPaint& paint);
    void PaintPlaceholder(const TGraphicPaint& paint);
    void PaintPicture(const TGraphicPaint& paint);
    void PaintSelection(const TGraphicPaint& paint);

    int colorCount_ = 0;
    std::uint64_t lastUse_ = 0;
    TShape* shape_;  // the owner
    std::shared_ptr<TGraphicFile> file_;
    std::int64_t decodedSize_ = 0;
    HENHMETAFILE metafile_ = nullptr;
    std::string pngData_;
    std::unique_ptr<TPNGImage> png_;
    std::unique_ptr<TJPEGImage> jpeg_;
    int lastWidth_ = 0, lastHeight_ = 0, repeatCount_ = 0;
    std::unique_ptr<TBitmap> scaledCopy_;
    bool paintedFromCopy_ = false;
    std::uint8_t dimmed_ = 0;
    std::uint8_t unloaded_ = 1;
    GraphicKind kind_ = GraphicKind::None;
};

// Traces the outline of the opaque part of a 24-bit picture (rows of B, G, R bytes from the
// top) and returns it in the unit square, or the default square polygon when nothing is left.
std::vector<POINT> TraceWrapPolygon(int width, int height, const std::vector<const std::uint8_t*>& rows);

// Decodes PNG bytes; a damaged picture raises after freeing what was made.
std::unique_ptr<TPNGImage> LoadPngFromMemory(const void* data, std::size_t size);

}  // namespace model
