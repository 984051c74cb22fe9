/*
 * Reads and writes PNG pictures by way of a list of chunks. Reading copies the chunks it knows
 * into the list, joins the image data into one chunk, then decodes the chunks in list order. A
 * gamma chunk leaves its table in the list and the image data chunk hands itself to DecodeImage,
 * which looks up header, palette and alphas in the same list. DecodeImage inflates row by row,
 * undoes the filters and writes straight into the picture's bitmap rows. Writing fills a new list
 * from the bitmap, compresses the filtered rows and sends the chunks out after the signature.
 */
#include "framework/graphics/Png.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/Exceptions.h"
#include "framework/graphics/Quantize.h"

namespace {

const unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr BYTE kPaletteNoCollapse = 4;  // PC_NOCOLLAPSE
// A chunk's data is held in one memory stream, whose size is an int.
constexpr std::int64_t kMaxChunkData = 0x7FFF0000;

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void PutBigEndian32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

const unsigned char* Bytes(TChunk& chunk) { return static_cast<const unsigned char*>(chunk.Data().Memory()); }

template <typename T>
TChunk* Make(TChunkList* list) {
    return new T(list);
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. On a tie a
// goes before b and b before c; the PNG standard fixes this order, so changing it breaks the
// decoding of files. With a = 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0,
// and c is returned.
std::uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes one row's filter in place; false for an unknown filter type.
bool Unfilter(int type, std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t unit) {
    switch (type) {
    case 0:
        return true;
    case 1:
        // Runs forward because row[i - unit] must already be restored; the first unit bytes have
        // no left neighbour and stay as they are.
        for (std::size_t i = unit; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + row[i - unit]);
        return true;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < n; ++i) {
            int left = i >= unit ? row[i - unit] : 0;
            // The sum is made as an int, so 255 + 255 gives 510 and halves to 255 instead of
            // wrapping at a byte.
            row[i] = static_cast<std::uint8_t>(row[i] + ((left + prior[i]) >> 1));
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < n; ++i) {
            int left = i >= unit ? row[i - unit] : 0;
            int upperLeft = i >= unit ? prior[i - unit] : 0;
            row[i] = static_cast<std::uint8_t>(row[i] + Paeth(left, prior[i], upperLeft));
        }
        return true;
    default:
        return false;
    }
}

// Writes to a separate buffer because the prediction needs the unfiltered bytes to the left;
// filtering in place would destroy them. Both row and prior are raw picture bytes, and the
// difference wraps modulo 256, which Unfilter's addition reverses.
void Filter(int type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t unit,
            std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        int left = i >= unit ? row[i - unit] : 0;
        int upperLeft = i >= unit ? prior[i - unit] : 0;
        int predicted = 0;
        if (type == 1)
            predicted = left;
        else if (type == 3)
            predicted = (left + prior[i]) >> 1;
        else if (type == 4)
            predicted = Paeth(left, prior[i], upperLeft);
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// Positions p from 4 on where the filtered bytes p − 4 .. p are all equal.
int CountRuns(const std::uint8_t* bytes, std::size_t n) {
    // Six equal bytes in a row count as 2, at p = 4 and p = 5. The subtractions below need p to
    // start at 4.
    int runs = 0;
    for (std::size_t p = 4; p < n; ++p)
        if (bytes[p] == bytes[p - 1] && bytes[p] == bytes[p - 2] && bytes[p] == bytes[p - 3] && bytes[p] == bytes[p - 4])
            ++runs;
    return runs;
}

// Alpha 0 gives 255 and alpha 255 gives the channel itself. Alpha 128 over channel 100 gives
// (12800 + 32385) / 255 = 177, rounded down.
std::uint8_t BlendOnWhite(int alpha, int channel) {
    return static_cast<std::uint8_t>((alpha * channel + 255 * (255 - alpha)) / 255);
}

// Inflates the image data a requested number of bytes at a time.
class Inflater {
public:
    // The compressed data is read in place, not copied, so it must outlive this object. The input
    // fields are set before inflateInit, and the zeroed stream_ selects zlib's default allocators.
    Inflater(const void* data, std::size_t size) {
        stream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        stream_.avail_in = static_cast<uInt>(size);
        ok_ = initialized_ = inflateInit(&stream_) == Z_OK;
    }
    ~Inflater() {
        if (initialized_)
            inflateEnd(&stream_);
    }
    // False when the data ends or is damaged before n bytes came out.
    bool Read(std::uint8_t* out, std::size_t n) {
        if (!ok_)
            return false;
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(n);
        // One inflate call may deliver less than asked for, so it is repeated until the request is
        // filled. Reaching the end of the stream exactly as the last byte comes out still counts
        // as success; the next Read then fails. Running out of input gives a code other than Z_OK,
        // which also ends in false.
        while (stream_.avail_out > 0) {
            int rc = inflate(&stream_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END && stream_.avail_out > 0)
                return ok_ = false;
            if (rc != Z_OK && rc != Z_STREAM_END)
                return ok_ = false;
        }
        return true;
    }

private:
    z_stream stream_{};
    bool initialized_ = false;
    bool ok_ = false;  // cleared for good when the data ends or is damaged
};

// Holds the depths that PNG allows for each colour type. It must pass before Channels is called,
// because it is what keeps the colour type within that table.
bool ValidDepth(int colorType, int depth) {
    switch (colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// Samples per pixel by colour type 0 to 6; the zeros stand at 1 and 5, which ValidDepth refuses.
int Channels(int colorType) {
    static const int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    return kChannels[colorType];
}

// One Adam7 pass, or the whole image (start 0, step 1) without interlacing.
struct Pass {
    int columnStart, columnStep, rowStart, rowStep;
};
// Each entry gives column start and step, then row start and step. The second pass, for instance,
// holds columns 4, 12, 20 and so on of rows 0, 8, 16 and so on.
const Pass kAdam7[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                        {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
const Pass kWhole = {0, 1, 0, 1};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Chunks

TChunk::TChunk(TChunkList* list) : list_(list) {}

// Writes length, type, data and CRC. A chunk whose fourth type letter is lower case is left out
// without an error; of the registered types that is tRNS alone.
void TChunk::SaveToStream(TStream& stream) {
    if (type_.size() == 4 && type_[3] >= 'a' && type_[3] <= 'z')
        return;
    unsigned char head[8];
    PutBigEndian32(head, static_cast<std::uint32_t>(data_.Size()));
    std::memcpy(head + 4, type_.data(), 4);
    // The CRC covers the type and the data but not the length. An empty chunk skips the second
    // crc32 call, since zlib answers a null buffer with its starting value and the CRC of the type
    // would be lost.
    uLong crc = crc32(0, head + 4, 4);
    if (data_.Size() > 0)
        crc = crc32(crc, static_cast<const Bytef*>(data_.Memory()), static_cast<uInt>(data_.Size()));
    stream.WriteBuffer(head, 8);
    if (data_.Size() > 0)
        stream.WriteBuffer(data_.Memory(), data_.Size());
    unsigned char tail[4];
    PutBigEndian32(tail, static_cast<std::uint32_t>(crc));
    stream.WriteBuffer(tail, 4);
}

// Gives the data its full 13 bytes at once, because the getters below read fixed offsets without
// looking at the size. LoadFromStream empties and refills the data, and so refuses a header
// shorter than 13 bytes before decoding.
TChunkIHDR::TChunkIHDR(TChunkList* list) : TChunk(list) { data_.SetStreamSize(13); }

std::uint32_t TChunkIHDR::Width() const { return BigEndian32(static_cast<const unsigned char*>(data_.Memory())); }
std::uint32_t TChunkIHDR::Height() const { return BigEndian32(static_cast<const unsigned char*>(data_.Memory()) + 4); }
int TChunkIHDR::BitDepth() const { return static_cast<const unsigned char*>(data_.Memory())[8]; }
int TChunkIHDR::ColorType() const { return static_cast<const unsigned char*>(data_.Memory())[9]; }
int TChunkIHDR::Interlace() const { return static_cast<const unsigned char*>(data_.Memory())[12]; }

// Bytes 10 to 12 (compression, filter method and interlace) stay zero, so a header made here
// describes a picture without interlacing.
void TChunkIHDR::Set(std::uint32_t width, std::uint32_t height, int depth, int colorType) {
    unsigned char d[13] = {};
    PutBigEndian32(d, width);
    PutBigEndian32(d + 4, height);
    d[8] = static_cast<unsigned char>(depth);
    d[9] = static_cast<unsigned char>(colorType);
    data_.SetStreamSize(0);
    data_.WriteBuffer(d, 13);
}

// The chunk owns its palette handle, if it has one.
TChunkPLTE::~TChunkPLTE() {
    if (Palette)
        DeleteObject(Palette);
}

// The table starts as the identity, mapping each level to itself, until Decode computes a real
// one.
TChunkGAMA::TChunkGAMA(TChunkList* list) : TChunk(list) {
    data_.SetStreamSize(4);
    PutBigEndian32(static_cast<unsigned char*>(data_.Memory()), 1);
    for (int i = 0; i < 256; ++i)
        GammaTable[i] = static_cast<std::uint8_t>(i);
}

// Builds the table for a display exponent of 2.2 from the stored value, which counts in units of
// 1/100000. A value of 45455 gives an exponent of almost 1 and leaves levels alone; 100000 gives
// about 0.4545 and lifts level 128 to 186.
void TChunkGAMA::Decode() {
    if (data_.Size() < 4)
        return;
    std::uint32_t g = BigEndian32(static_cast<const unsigned char*>(data_.Memory()));
    if (g == 0)
        return;  // the exponent would divide by zero: the file's levels are used as they are
    const double exponent = 1.0 / (g * 0.00001 * 2.2);
    for (int i = 0; i < 256; ++i) {
        double level = std::nearbyint(255.0 * std::pow(i / 255.0, exponent));
        GammaTable[i] = static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
    }
    // The list only borrows the table, which lives in this chunk. It is set last, so the early
    // returns above leave the list without this table.
    list_->Gamma = GammaTable;
}

// Runs once for the whole picture, since LoadFromStream has joined the image data chunks in this
// one.
void TChunkIDAT::Decode() {
    list_->Image()->DecodeImage(*list_, data_);
}

// These are the types the reader keeps; it skips the others. A type that the writer creates by
// name must be listed here too.
TChunkClasses::TChunkClasses() {
    auto add = [this](const char* type, TChunkFactory create) {
        Entry e{};
        std::memcpy(e.type, type, 4);
        e.create = create;
        entries_.push_back(e);
    };
    add("IEND", Make<TChunkIEND>);
    add("IHDR", Make<TChunkIHDR>);
    add("gAMA", Make<TChunkGAMA>);
    add("IDAT", Make<TChunkIDAT>);
    add("PLTE", Make<TChunkPLTE>);
    add("tRNS", Make<TChunkTRNS>);
}

// Compares exactly four bytes, so the argument may point into a raw chunk header that has no
// terminator.
const TChunkClasses::Entry* TChunkClasses::Find(const char* type) const {
    for (const Entry& e : entries_)
        if (std::memcmp(e.type, type, 4) == 0)
            return &e;
    return nullptr;
}

const TChunkClasses& ChunkClasses() {
    static const TChunkClasses classes;
    return classes;
}

// Returns the first chunk of the type, or null. The list keeps ownership.
TChunk* TChunkList::Find(const char* type) const {
    for (const auto& chunk : chunks_)
        if (chunk->Type() == std::string(type, 4))
            return chunk.get();
    return nullptr;
}

namespace {

// The type is set here because the factory passes only the list to the constructor. The caller
// must put the result into the list, which then owns it.
TChunk* NewChunk(const TChunkClasses::Entry& entry, TChunkList& list) {
    TChunk* chunk = entry.create(&list);
    chunk->SetType(entry.type);
    return chunk;
}

// The type must be registered in ChunkClasses, as the result of Find is used without a test for
// null.
TChunk* NewChunk(const char* type, TChunkList& list) { return NewChunk(*ChunkClasses().Find(type), list); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

void TPNGImage::LoadFromStream(TStream& stream) {
    unsigned char signature[8];
    if (stream.Read(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0)
        RaiseAbort();
    TChunkList list(this);
    TChunk* imageData = nullptr;
    const std::int64_t size = stream.GetSize();
    std::vector<char> buffer(65536);
    while (stream.GetPosition() < size) {
        unsigned char head[8];
        if (stream.Read(head, 8) != 8)
            break;
        // Held in 64 bits so that adding 4 to a length near the 32-bit limit cannot overflow.
        const std::int64_t length = BigEndian32(head);
        const std::int64_t available = size - stream.GetPosition();
        // A chunk that claims more than the stream holds is cut to what is there, so the start of
        // a truncated picture can still be shown.
        const std::int64_t take = std::min(length, available);
        const TChunkClasses::Entry* entry = ChunkClasses().Find(reinterpret_cast<const char*>(head + 4));
        if (!entry) {
            if (length + 4 > available)
                break;
            stream.Seek(length + 4, soFromCurrent);
            continue;
        }
        const bool isData = std::memcmp(head + 4, "IDAT", 4) == 0;
        // PNG may split the compressed data over many IDAT chunks that form one zlib stream. The
        // first creates the chunk and later ones are appended to it; other types get a new chunk
        // each time.
        TChunk* chunk = isData ? imageData : nullptr;
        if (!chunk) {
            list.Chunks().emplace_back(NewChunk(*entry, list));
            chunk = list.Chunks().back().get();
            // The constructors of some chunks fill in default data, which must go before the
            // file's bytes are appended.
            chunk->Data().SetStreamSize(0);
            if (isData)
                imageData = chunk;
        }
        TMemoryStream& data = chunk->Data();
        if (data.Size() + take > kMaxChunkData)
            break;  // more than any picture within the caps can need
        data.Seek(0, soFromEnd);
        for (std::int64_t left = take; left > 0;) {
            int n = static_cast<int>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
            stream.ReadBuffer(buffer.data(), n);
            data.WriteBuffer(buffer.data(), n);
            left -= n;
        }
        // A cut chunk means the stream is used up, and IEND closes the picture, so whatever
        // follows it is not read.
        if (take < length || std::memcmp(head + 4, "IEND", 4) == 0)
            break;
        stream.Seek(4, soFromCurrent);  // the CRC is not checked
    }
    auto& chunks = list.Chunks();
    // DecodeImage relies on this: it casts the first chunk to the header type and reads it
    // unchecked.
    if (chunks.empty() || chunks.front()->Type() != "IHDR" || chunks.front()->Data().Size() < 13 || !imageData)
        RaiseAbort();
    // The order matters: a gamma chunk acts only if it stands before the image data, while the
    // palette and alphas are looked up by type and may stand anywhere in the list.
    for (auto& chunk : chunks)
        chunk->Decode();
}

namespace {

// The depth of the bitmap a PNG of this colour type and depth is read into.
TPixelFormat PngReadFormat(int depth, int colorType) {
    // Bitmaps here have no 2-bit or 16-bit samples, so depth 2 widens to 4 bits and depth 16
    // narrows to 8. Grey with alpha needs just one byte, as it is blended onto white.
    if (colorType == 0 || colorType == 3 || colorType == 4)
        return depth == 1 ? pf1bit : depth <= 4 ? pf4bit : pf8bit;
    return pf24bit;
}

int PngReadBits(TPixelFormat format) {
    return format == pf1bit ? 1 : format == pf4bit ? 4 : format == pf8bit ? 8 : 24;
}

}  // namespace

bool PngFitsBitmap(std::int64_t width, std::int64_t height, int depth, int colorType) {
    // The sides are compared first, so the product is formed only for sides within the limit and
    // cannot overflow 64 bits.
    if (width > kMaxPngDimension || height > kMaxPngDimension || width * height > kMaxPngPixels)
        return false;
    const int bits = PngReadBits(PngReadFormat(depth, colorType));
    return static_cast<std::uint64_t>(BytesPerScanline(width, bits, 32) * height) <= kMaxBitmapBytes;
}

// The header and palette checks come before Assign(nullptr), so a picture refused by them leaves
// the old one in place.
void TPNGImage::DecodeImage(TChunkList& list, const TMemoryStream& data) {
    auto& header = static_cast<TChunkIHDR&>(*list.Chunks().front());
    const std::int64_t width = header.Width(), height = header.Height();
    const int depth = header.BitDepth(), colorType = header.ColorType(), interlace = header.Interlace();
    if (width <= 0 || height <= 0)
        RaiseAbort();
    if (!PngFitsBitmap(width, height, depth, colorType))
        RaisePictureTooLarge();
    if (!ValidDepth(colorType, depth) || (interlace != 0 && interlace != 1))
        RaiseAbort();
    const std::uint8_t* gamma = list.Gamma;
    auto corrected = [gamma](int level) { return gamma ? gamma[level] : static_cast<std::uint8_t>(level); };

    const TPixelFormat format = PngReadFormat(depth, colorType);

    std::vector<PALETTEENTRY> palette;
    if (colorType == 0 || colorType == 4) {
        const int entries = depth == 16 ? 256 : 1 << depth;
        for (int i = 0; i < entries; ++i) {
            // Spreads the entries evenly from 0 to 255: at depth 4, entry 5 becomes 5 * 255 / 15 =
            // 85. Gamma goes into the palette here, so the grey pixels themselves stay plain
            // indexes.
            auto level = corrected(MulDiv(i, 255, entries - 1));
            palette.push_back(PALETTEENTRY{level, level, level, kPaletteNoCollapse});
        }
    } else if (colorType == 3) {
        TChunk* plte = list.Find("PLTE");
        if (!plte || plte->Data().Size() % 3 != 0)
            RaiseAbort();
        // More than 256 entries exceed what a pixel can index: the rest are not used.
        const int entries = std::min(plte->Data().Size() / 3, 256);
        const unsigned char* p = Bytes(*plte);
        TChunk* trns = list.Find("tRNS");
        // The alpha list may be shorter than the palette; entries beyond it are opaque. Blending
        // comes after the gamma correction.
        const int alphas = trns ? trns->Data().Size() : 0;
        for (int i = 0; i < entries; ++i) {
            BYTE c[3] = {corrected(p[3 * i]), corrected(p[3 * i + 1]), corrected(p[3 * i + 2])};
            if (i < alphas)
                for (BYTE& v : c)
                    v = BlendOnWhite(Bytes(*trns)[i], v);
            palette.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
        }
    }
    if (depth == 2) {
        // 2-bit samples are stored as 0, 5, 10, 15: the first four entries repeat four times,
        // also when the file's palette is longer than a 2-bit pixel can index.
        palette.resize(4, PALETTEENTRY{0, 0, 0, 0});
        // Sample 2 is stored as 10, and entry 10 is a copy of entry 2. A file palette with fewer
        // than four colours has been filled up with black.
        for (int i = 4; i < 16; ++i)
            palette.push_back(palette[static_cast<std::size_t>(i % 4)]);
    }

    // The rows are decoded straight into the picture's one DIB section.
    Assign(nullptr);
    const int outBits = PngReadBits(format);
    std::vector<RGBQUAD> table;
    // The bitmap's colour table has the same colours as the palette, but in the order blue, green,
    // red.
    for (const PALETTEENTRY& e : palette)
        table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
    std::vector<std::uint8_t*> rows;
    NewPixels(static_cast<int>(width), static_cast<int>(height), outBits, table.data(), static_cast<int>(table.size()),
              palette.empty() ? nullptr : PaletteFromEntries(palette), rows);
    if (rows.empty() || !rows[0])
        RaiseAbort();

    const int bitsPerPixel = depth * Channels(colorType);
    // The filters reach back by one whole pixel, or by one byte where pixels are smaller than
    // that: 6 bytes for 16-bit RGB, 1 byte for 4-bit indexes.
    const std::size_t unit = static_cast<std::size_t>(std::max(1, bitsPerPixel / 8));
    // PNG stores the high byte first, so reading the first byte of each 16-bit sample reduces it
    // to 8 bits.
    const int sampleBytes = depth == 16 ? 2 : 1;
    Inflater inflater(data.Memory(), static_cast<std::size_t>(data.Size()));
    std::vector<std::uint8_t> current, prior;
    // Blank is white (every bit set). Rows are blanked only where no data reaches them: all
    // rows up front for the passes of an interlaced picture, else the rows after the data ends.
    const std::size_t stride = static_cast<std::size_t>(BytesPerScanline(width, outBits, 32));
    const auto blankFrom = [&](std::int64_t first) {
        for (std::int64_t y = first; y < height; ++y)
            std::memset(rows[static_cast<std::size_t>(y)], 0xFF, stride);
    };
    if (interlace)
        blankFrom(0);

    for (int p = 0; p < (interlace ? 7 : 1); ++p) {
        const Pass& pass = interlace ? kAdam7[p] : kWhole;
        // Rounds (width - start) / step up. For width 10 the second pass gets (10 + 8 - 4 - 1) / 8
        // = 1 column; for width 3 it gets 6 / 8 = 0.
        const std::int64_t passWidth = (width + pass.columnStep - pass.columnStart - 1) / pass.columnStep;
        // An empty pass has no bytes in the data, not even filter types, so trying to read it
        // would take bytes from the next pass.
        if (passWidth <= 0 || pass.rowStart >= height)
            continue;
        const std::size_t rowBytes = static_cast<std::size_t>((passWidth * bitsPerPixel + 7) / 8);
        // The extra byte at the front holds the row's filter type. Clearing prior for each pass is
        // required, as a pass's first row is predicted from zeros.
        current.assign(rowBytes + 1, 0);
        prior.assign(rowBytes + 1, 0);
        for (std::int64_t y = pass.rowStart; y < height; y += pass.rowStep) {
            if (!inflater.Read(current.data(), rowBytes + 1)) {
                if (!interlace)
                    blankFrom(y);  // the data ends early: the remaining rows stay blank
                return;
            }
            std::uint8_t* row = current.data() + 1;
            if (!Unfilter(current[0], row, prior.data() + 1, rowBytes, unit))
                RaiseAbort();
            std::uint8_t* out = rows[static_cast<std::size_t>(y)];
            // At depths 1, 4 and 8 the file packs indexes just as the bitmap does, leftmost pixel
            // in the high bits, so the row is copied whole. The other cases go pixel by pixel.
            if (!interlace && colorType != 4 && (colorType == 0 || colorType == 3) && depth != 2 && depth != 16) {
                std::memcpy(out, row, rowBytes);
            } else {
                for (std::int64_t i = 0; i < passWidth; ++i) {
                    const std::int64_t x = pass.columnStart + i * pass.columnStep;
                    if (colorType == 2 || colorType == 6) {
                        const std::uint8_t* s = row + i * Channels(colorType) * sampleBytes;
                        std::uint8_t r = corrected(s[0]), g = corrected(s[sampleBytes]), b = corrected(s[2 * sampleBytes]);
                        if (colorType == 6) {
                            const int a = s[3 * sampleBytes];
                            r = BlendOnWhite(a, r);
                            g = BlendOnWhite(a, g);
                            b = BlendOnWhite(a, b);
                        }
                        // The bitmap stores blue first, the file red first.
                        out[x * 3] = b;
                        out[x * 3 + 1] = g;
                        out[x * 3 + 2] = r;
                        continue;
                    }
                    int v;
                    if (colorType == 4) {
                        // Drawn onto white, as the colour pictures with alpha are (the high
                        // bytes of 16-bit samples).
                        const int grey = row[i * 2 * sampleBytes], alpha = row[i * 2 * sampleBytes + sampleBytes];
                        v = BlendOnWhite(alpha, grey);
                    } else if (depth >= 8) {
                        v = row[i * sampleBytes];
                    } else {
                        // For depth 2 and pixel 5 the bit offset is 10, so the sample lies in byte
                        // 1 and is shifted down by 8 - 2 - 2 = 4.
                        const std::int64_t bit = i * depth;
                        v = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
                        if (depth == 2)
                            v *= 5;
                    }
                    if (outBits == 8) {
                        out[x] = static_cast<std::uint8_t>(v);
                    } else {
                        const std::int64_t bit = x * outBits;
                        const int shift = static_cast<int>(8 - outBits - bit % 8);
                        // Only this pixel's bits are replaced, because its neighbours in the byte
                        // may come from an earlier pass. With 4 bits and x = 3 the offset is 12,
                        // so the low half of byte 1 changes.
                        const int mask = ((1 << outBits) - 1) << shift;
                        out[bit / 8] = static_cast<std::uint8_t>((out[bit / 8] & ~mask) | ((v << shift) & mask));
                    }
                }
            }
            // The restored row becomes the prediction source for the next one, and the older
            // buffer is overwritten by the next read.
            std::swap(current, prior);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

void TPNGImage::SaveToStream(TStream& stream) {
    if (GetEmpty() || GetWidth() <= 0 || GetHeight() <= 0)
        RaiseAbort();  // a PNG has at least one pixel
    TPixelFormat format = PixelFormat();
    // Formats other than 1, 4 and 8 bits are saved as 24-bit colour, and the conversion changes
    // this picture itself, not a copy.
    if (format != pf1bit && format != pf4bit && format != pf8bit) {
        SetPixelFormat(pf24bit);
        format = pf24bit;
    }
    const int depth = format == pf1bit ? 1 : format == pf4bit ? 4 : format == pf8bit ? 8 : 8;
    const int colorType = format == pf24bit ? 2 : 3;
    const int width = GetWidth(), height = GetHeight();

    TChunkList list(this);
    auto& chunks = list.Chunks();
    chunks.emplace_back(NewChunk("IHDR", list));
    static_cast<TChunkIHDR&>(*chunks.back()).Set(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                                  depth, colorType);
    if (colorType == 3) {
        chunks.emplace_back(NewChunk("PLTE", list));
        PALETTEENTRY entries[256];
        // Limits the palette to what a pixel of this depth can index, at most 256, which is also
        // the size of entries.
        const UINT limit = 1u << depth;
        UINT n = GetPalette() ? GetPaletteEntries(GetPalette(), 0, limit, entries) : 0;
        if (n == 0) {
            // A palette image needs a palette: a grey ramp stands in for a missing one.
            n = limit;
            for (UINT i = 0; i < n; ++i) {
                BYTE level = static_cast<BYTE>(i * 255 / (n - 1));
                entries[i] = PALETTEENTRY{level, level, level, 0};
            }
        }
        for (UINT i = 0; i < n; ++i) {
            unsigned char rgb[3] = {entries[i].peRed, entries[i].peGreen, entries[i].peBlue};
            chunks.back()->Data().WriteBuffer(rgb, 3);
        }
    }

    chunks.emplace_back(NewChunk("IDAT", list));
    // The reference stays valid while the list grows, because the list holds pointers to the
    // chunks.
    TMemoryStream& out = chunks.back()->Data();
    // Counts the bytes without the padding of the bitmap's rows, in 64 bits so that a wide row
    // cannot overflow.
    const std::size_t rowBytes = static_cast<std::size_t>((static_cast<std::int64_t>(width) * (colorType == 2 ? 24 : depth) + 7) / 8);
    const std::size_t unit = colorType == 2 ? 3 : 1;
    std::vector<std::uint8_t> row(rowBytes), prior(rowBytes, 0), best(rowBytes + 1), trial(rowBytes);
    std::vector<std::uint8_t*> rows;
    GetScanLines(rows);

    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        RaiseOutOfMemory();
    std::vector<unsigned char> buffer(65536);
    // Output space left over after deflate shows that it has taken all the input or, when
    // finishing, written its last byte. A completely full buffer may hide more output, so the loop
    // goes round again.
    auto pump = [&](int flush) {
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.WriteBuffer(buffer.data(), static_cast<int>(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    try {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* src = rows[static_cast<std::size_t>(y)];
            if (colorType == 2) {
                for (int x = 0; x < width; ++x) {
                    row[x * 3] = src[x * 3 + 2];
                    row[x * 3 + 1] = src[x * 3 + 1];
                    row[x * 3 + 2] = src[x * 3];
                }
            } else {
                std::memcpy(row.data(), src, rowBytes);
            }
            best[0] = 0;
            std::memcpy(best.data() + 1, row.data(), rowBytes);
            // Chooses the filter whose output has the most runs of five equal bytes, as these
            // compress well. No filter is the starting choice and a tie keeps the earlier one.
            // Rows of four bytes or fewer cannot hold a run and go out unfiltered.
            int bestRuns = rowBytes > 4 ? CountRuns(row.data(), rowBytes) : 0;
            if (rowBytes > 4) {
                for (int type : {1, 3, 4}) {
                    Filter(type, row.data(), prior.data(), rowBytes, unit, trial.data());
                    int runs = CountRuns(trial.data(), rowBytes);
                    if (runs > bestRuns) {
                        bestRuns = runs;
                        best[0] = static_cast<std::uint8_t>(type);
                        std::memcpy(best.data() + 1, trial.data(), rowBytes);
                    }
                }
            }
            z.next_in = best.data();
            z.avail_in = static_cast<uInt>(best.size());
            pump(Z_NO_FLUSH);
            // prior must receive the raw row, not the filtered one, because the reader predicts
            // from restored bytes.
            std::swap(row, prior);
        }
        z.next_in = nullptr;
        z.avail_in = 0;
        pump(Z_FINISH);
    } catch (...) {
        // zlib's state is not freed by itself, so an exception from writing the output must
        // release it here before passing on.
        deflateEnd(&z);
        throw;
    }
    deflateEnd(&z);
    chunks.emplace_back(NewChunk("IEND", list));

    // Nothing reaches the stream until compression is complete, so a failure up to here leaves it
    // untouched.
    stream.WriteBuffer(kSignature, 8);
    for (auto& chunk : chunks)
        chunk->SaveToStream(stream);
}

void RegisterPngFormat() { FileFormats().Register("png", GraphicClassOf<TPNGImage>()); }

namespace {
// Registers the extension while the program's static objects are set up; the comma expression only
// supplies a value for the constant.
const bool kPngRegistered = (RegisterPngFormat(), true);
}
