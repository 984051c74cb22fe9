/*
 * Loads font faces and hands them out shared, with their metrics ready and their drawing objects
 * made on demand. FaceData::Get looks for a live face of the same source, else takes the bytes
 * through LoadSource and runs Parse before anyone else can see the face, so the parsed tables are
 * read without a lock. What is made later is guarded: kerning and the HarfBuzz font by once flags,
 * the FreeType and Cairo faces by drawMutex_. Opening and closing FreeType faces also takes a
 * process-wide mutex, always as the innermost lock.
 */
#include "platform/fonts/FaceData.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cairo-ft.h>
#include <hb.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

namespace platform::fonts {

std::shared_ptr<FontBytes> FontBytes::Map(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // The lower bound also turns away empty files, which mmap refuses to map.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 12) {
        ::close(fd);
        return nullptr;
    }
    // The mapping outlives the descriptor, which can therefore be closed at once, whether mmap
    // worked or not.
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return nullptr;
    auto bytes = std::shared_ptr<FontBytes>(new FontBytes);
    bytes->data_ = static_cast<const std::uint8_t*>(p);
    bytes->size_ = static_cast<std::size_t>(st.st_size);
    bytes->mapped_ = true;
    return bytes;
}

// mapped_ stays false, so the destructor leaves the memory alone; it must outlive every holder of
// the result.
std::shared_ptr<FontBytes> FontBytes::Borrow(Bytes memory) {
    auto bytes = std::shared_ptr<FontBytes>(new FontBytes);
    bytes->data_ = memory.data();
    bytes->size_ = memory.size();
    return bytes;
}

FontBytes::~FontBytes() {
    if (mapped_)
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::shared_ptr<FontBytes> LoadSource(const FaceSource& source) {
    return source.path.empty() ? FontBytes::Borrow(source.memory) : FontBytes::Map(source.path);
}

namespace {

std::mutex& FreeTypeMutex() {
    static std::mutex m;
    return m;
}

// One FreeType library for the process; FT_New_Face and FT_Done_Face run under its mutex.
FT_Library FreeType() {
    // Initialised once, even with several threads arriving together. A failure is kept as null and
    // not tried again.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
            lib = nullptr;
        return lib;
    }();
    return library;
}

// FreeType reads from the given memory without copying it, so the caller must hold bytes until the
// face is closed.
FT_Face OpenFtFace(const std::shared_ptr<FontBytes>& bytes, int index) {
    std::lock_guard lock(FreeTypeMutex());
    if (!FreeType())
        return nullptr;
    FT_Face face = nullptr;
    Bytes data = bytes->Data();
    if (FT_New_Memory_Face(FreeType(), data.data(), static_cast<FT_Long>(data.size()), index, &face) != 0)
        return nullptr;
    return face;
}

void CloseFtFace(FT_Face face) {
    std::lock_guard lock(FreeTypeMutex());
    FT_Done_Face(face);
}

// What a Cairo face keeps alive: its FreeType face and the bytes under it.
struct CairoFaceOwner {
    FT_Face face;
    std::shared_ptr<FontBytes> bytes;
};
// Cairo identifies user data by the address of its key; the contents do not matter.
const cairo_user_data_key_t kOwnerKey{};

// Recently used faces stay loaded after their last font goes, so a font that is made, deleted
// and made again (the usual pattern of painting code) does not map and parse the file again.
constexpr std::size_t kKeptFaces = 16;

// live finds a face for as long as somebody holds it, without keeping it alive itself; kept holds
// the strong references that bridge the gap between two uses.
struct FaceCache {
    std::mutex mutex;
    std::vector<std::pair<FaceSource, std::weak_ptr<FaceData>>> live;
    std::deque<std::shared_ptr<FaceData>> kept;
};

FaceCache& Cache() {
    static FaceCache* cache = new FaceCache;  // never destroyed: faces may outlive static teardown
    return *cache;
}

}  // namespace

// The lock is held through loading, so two threads asking for the same source get one face instead
// of parsing it twice. Expired entries met on the way are erased. A failed load is not remembered,
// and the next request tries again.
std::shared_ptr<FaceData> FaceData::Get(const FaceSource& source) {
    FaceCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    for (auto it = cache.live.begin(); it != cache.live.end();) {
        if (auto face = it->second.lock()) {
            if (it->first == source)
                return face;
            ++it;
        } else {
            it = cache.live.erase(it);
        }
    }
    auto face = std::shared_ptr<FaceData>(new FaceData);
    face->source_ = source;
    face->bytes_ = LoadSource(source);
    if (!face->bytes_ || !face->Parse())
        return nullptr;
    cache.live.emplace_back(source, face);
    cache.kept.push_back(face);
    // The queue is in order of loading and a later hit does not move a face: loading a 17th drops
    // the first. That may run ~FaceData with cache.mutex held, so the destructor must not call
    // Get.
    if (cache.kept.size() > kKeptFaces)
        cache.kept.pop_front();
    return face;
}

// The FreeType face and the HarfBuzz font read from bytes_, so they go here, before the members
// are destroyed. A Cairo face still referenced elsewhere survives with its own FreeType face and
// its share of the bytes.
FaceData::~FaceData() {
    for (auto* face : cairoFaces_)
        if (face)
            cairo_font_face_destroy(face);
    if (ftFace_)
        CloseFtFace(ftFace_);
    if (shapingFont_)
        hb_font_destroy(shapingFont_);
}

hb_font_t* FaceData::ShapingFont() const {
    std::call_once(shapingOnce_, [this] {
        // The blob borrows the mapped bytes, which this face keeps for as long as it lives.
        Bytes data = bytes_->Data();
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(source_.index));
        hb_blob_destroy(blob);
        // HarfBuzz returns an empty face instead of null for data it cannot read, so the glyph
        // count tells. The once flag makes this final: later calls return null too.
        if (hb_face_get_glyph_count(face) == 0) {
            hb_face_destroy(face);
            return;
        }
        shapingFont_ = hb_font_create(face);
        // The font holds its own reference to the face, and the face to the blob; these calls give
        // up just the local ones.
        hb_face_destroy(face);
        hb_font_set_scale(shapingFont_, head_.unitsPerEm, head_.unitsPerEm);
        // An immutable font can be used for shaping from several threads at once.
        hb_font_make_immutable(shapingFont_);
    });
    return shapingFont_;
}

bool FaceData::Parse() {
    auto sfnt = SfntFace::Open(bytes_->Data(), source_.index);
    if (!sfnt)
        return false;
    sfnt_ = *sfnt;
    head_ = ReadHead(sfnt_.Table(Tag("head")));
    hhea_ = ReadHhea(sfnt_.Table(Tag("hhea")));
    // Also keeps out zero, so later code can divide by the em size.
    if (head_.unitsPerEm < 16 || head_.unitsPerEm > 16384)
        return false;
    os2_ = ReadOs2(sfnt_.Table(Tag("OS/2")));
    if (!os2_.present) {
        // Old Apple faces: take the hhea values the Windows rules would otherwise read.
        os2_.usWinAscent = static_cast<std::uint16_t>(std::max<int>(hhea_.ascender, 0));
        // hhea counts depth below the baseline as negative, OS/2 as positive: -431 becomes 431. A
        // positive descender gives 0 instead of wrapping round in the unsigned field.
        os2_.usWinDescent = static_cast<std::uint16_t>(std::max<int>(-hhea_.descender, 0));
    }
    post_ = ReadPost(sfnt_.Table(Tag("post")));
    cmap_ = Cmap::Read(sfnt_.Table(Tag("cmap")));
    numGlyphs_ = ReadNumGlyphs(sfnt_.Table(Tag("maxp")));
    if (numGlyphs_ <= 0)
        return false;
    // Needs the values of hhea and maxp, so both are read first.
    advances_ = ReadAdvances(sfnt_.Table(Tag("hmtx")), hhea_.numberOfHMetrics, numGlyphs_);
    hdmx_ = sfnt_.Table(Tag("hdmx"));
    glyf_ = sfnt_.Table(Tag("glyf"));
    loca_ = sfnt_.Table(Tag("loca"));
    indexToLocFormat_ = ReadIndexToLocFormat(sfnt_.Table(Tag("head")));
    return true;
}

std::uint16_t FaceData::GlyphOf(char32_t c) const {
    if (c < kRememberedCodes) {
        // Relaxed order is enough: a slot is a complete answer by itself, and threads racing on it
        // work out the same value.
        const std::uint16_t known = lowGlyphs_[c].load(std::memory_order_relaxed);
        if (known != 0)
            return static_cast<std::uint16_t>(known - 1);
    }
    std::uint16_t g = cmap_.Glyph(c);
    if (g == 0 && cmap_.HasSymbol()) {
        g = cmap_.SymbolGlyph(c);
        if (g == 0 && (c < 0x100 || (c >= 0xF000 && c <= 0xF0FF)))
            g = cmap_.SymbolGlyph(0xF000 | (c & 0xFF));
    }
    g = g < numGlyphs_ ? g : 0;  // below 0xFFFF: a glyph count is at most 0xFFFF
    // Stored plus one, so that a missing character is remembered as well: glyph 36 is kept as 37,
    // and no glyph as 1.
    if (c < kRememberedCodes)
        lowGlyphs_[c].store(static_cast<std::uint16_t>(g + 1), std::memory_order_relaxed);
    return g;
}

// TrueType outlines are answered from the tables without a lock; other faces share ftFace_ and
// wait for drawMutex_.
bool FaceData::GlyphBox(int glyph, platform::fonts::GlyphBox& box) const {
    if (glyph < 0 || glyph >= numGlyphs_)
        return false;
    if (!glyf_.empty())
        return ReadGlyphBox(glyf_, loca_, indexToLocFormat_, glyph, box);
    // CFF outlines: ask FreeType for the unscaled control box.
    std::lock_guard lock(drawMutex_);
    if (!ftFace_)
        ftFace_ = OpenFtFace(bytes_, source_.index);
    // FT_LOAD_NO_SCALE gives font units whatever size ColorGlyphImage last selected on this same
    // face.
    if (!ftFace_ || FT_Load_Glyph(ftFace_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
        ftFace_->glyph->format != FT_GLYPH_FORMAT_OUTLINE || ftFace_->glyph->outline.n_points == 0)
        return false;
    FT_BBox cbox;
    // The control box takes in off-curve points too, so it can be somewhat larger than the ink.
    FT_Outline_Get_CBox(&ftFace_->glyph->outline, &cbox);
    box = {static_cast<std::int16_t>(cbox.xMin), static_cast<std::int16_t>(cbox.yMin),
           static_cast<std::int16_t>(cbox.xMax), static_cast<std::int16_t>(cbox.yMax)};
    return true;
}

cairo_surface_t* FaceData::ColorGlyphImage(int glyph, int& strikePixels, int& left, int& top) const {
    if (glyph < 0 || glyph >= numGlyphs_)
        return nullptr;
    // Held until the pixels are copied: the bitmap belongs to the face's glyph slot, and the next
    // load overwrites it.
    std::lock_guard lock(drawMutex_);
    if (!ftFace_)
        ftFace_ = OpenFtFace(bytes_, source_.index);
    // Bitmap colour faces hold their glyphs at fixed sizes: the first strike is scaled to the em.
    if (!ftFace_ || !FT_HAS_FIXED_SIZES(ftFace_) || FT_Select_Size(ftFace_, 0) != 0 ||
        FT_Load_Glyph(ftFace_, static_cast<FT_UInt>(glyph), FT_LOAD_COLOR) != 0)
        return nullptr;
    const FT_Bitmap& bitmap = ftFace_->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || bitmap.width == 0 || bitmap.rows == 0 || bitmap.width > 4096 ||
        bitmap.rows > 4096)
        return nullptr;
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* data = cairo_image_surface_get_data(image);
    // Cairo's stride and FreeType's pitch may differ, so rows are copied singly: 136 pixels take
    // 544 bytes, whatever padding follows.
    const int stride = cairo_image_surface_get_stride(image);
    // FreeType's BGRA is premultiplied, as Cairo's ARGB32 is in little-endian memory.
    for (int row = 0; row < h; ++row)
        std::memcpy(data + static_cast<std::ptrdiff_t>(row) * stride,
                    bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch, static_cast<std::size_t>(w) * 4);
    cairo_surface_mark_dirty(image);
    // At least 1, so a caller can divide by it when scaling to the em.
    strikePixels = std::max<int>(1, ftFace_->size->metrics.y_ppem);
    left = ftFace_->glyph->bitmap_left;
    top = ftFace_->glyph->bitmap_top;
    return image;
}

const std::vector<KernPair>& FaceData::Kerning() const {
    std::call_once(kernOnce_, [this] { kern_ = ReadKern(sfnt_.Table(Tag("kern"))); });
    return kern_;
}

// The result is borrowed: the slot keeps the reference, and a caller that needs the face beyond
// this object must take its own.
cairo_font_face_t* FaceData::CairoFace(bool syntheticBold, bool syntheticItalic) const {
    std::lock_guard lock(drawMutex_);
    // One slot for each mix of styles: plain 0, bold 1, italic 2, both 3.
    int slot = (syntheticBold ? 1 : 0) | (syntheticItalic ? 2 : 0);
    if (cairoFaces_[slot])
        return cairoFaces_[slot];
    // A separate FreeType face, not ftFace_, because Cairo changes its size and may use it after
    // this object is gone.
    FT_Face ft = OpenFtFace(bytes_, source_.index);
    if (!ft)
        return nullptr;
    // Outlines unhinted, so glyph shapes scale with the layout like the advances do.
    // Colour faces (bitmap emoji) load their glyphs in colour.
    cairo_font_face_t* face =
        cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING | (HasColorGlyphs() ? FT_LOAD_COLOR : 0));
    // Cairo does not own a FreeType face passed to it. The owner closes it when the Cairo face is
    // freed, and holds the bytes until then.
    auto* owner = new CairoFaceOwner{ft, bytes_};
    if (cairo_font_face_set_user_data(face, &kOwnerKey, owner, [](void* p) {
            auto* o = static_cast<CairoFaceOwner*>(p);
            CloseFtFace(o->face);
            delete o;
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        CloseFtFace(ft);
        delete owner;
        return nullptr;
    }
    unsigned synth = (syntheticBold ? CAIRO_FT_SYNTHESIZE_BOLD : 0) | (syntheticItalic ? CAIRO_FT_SYNTHESIZE_OBLIQUE : 0);
    // Set before the face goes into its slot, so nobody can draw with it unstyled.
    if (synth)
        cairo_ft_font_face_set_synthesize(face, synth);
    cairoFaces_[slot] = face;
    return face;
}

}  // namespace platform::fonts
