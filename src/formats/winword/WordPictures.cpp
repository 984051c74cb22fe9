#include "formats/winword/WordPictures.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "formats/winword/WordRead.h"
#include "framework/Zlib.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "platform/Metafile.h"

namespace formats {

namespace {

constexpr std::size_t kPicfSize = 68;
// No picture of a document comes near this; larger lengths are a damaged file's.
constexpr std::uint32_t kMaxPictureBytes = 64u << 20;
constexpr std::size_t kMaxInflated = std::size_t(256) << 20;
constexpr std::size_t kRecordHeader = 8;

namespace Record {
enum : std::uint16_t { SpContainer = 0xF004, Bse = 0xF007, Emf = 0xF01A, Wmf = 0xF01B, Jpeg = 0xF01D, Png = 0xF01E };
}

std::string EnhancedFromWindowsMetafile(const std::uint8_t* data, std::size_t size, int mapMode, int width, int height) {
    if (size == 0 || size > kMaxPictureBytes)
        return {};
    METAFILEPICT frame;
    frame.mm = mapMode;
    frame.xExt = width;
    frame.yExt = height;
    HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(size), data, nullptr, width > 0 && height > 0 ? &frame : nullptr);
    if (!emf)
        return {};
    std::string bytes(GetEnhMetaFileBits(emf, 0, nullptr), '\0');
    if (bytes.empty() || GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())) != bytes.size())
        bytes.clear();
    DeleteEnhMetaFile(emf);
    return bytes;
}

// The BLIP inside a BSE record: the FBSE and its name come first.
std::string BlipOfBse(const std::uint8_t* record, std::size_t size, int width, int height) {
    constexpr std::size_t kFbseSize = 36;
    if (size < kRecordHeader + kFbseSize)
        return {};
    const std::size_t at = kRecordHeader + kFbseSize + std::size_t{record[kRecordHeader + 33]} * 2;
    return at < size ? WordBlipData(record + at, size - at, width, height) : std::string();
}

}  // namespace

std::string WordBlipData(const std::uint8_t* record, std::size_t size, int width, int height) {
    if (size < kRecordHeader)
        return {};
    const std::uint16_t instance = ReadU16(record) >> 4;
    const std::uint16_t type = ReadU16(record + 2);
    const std::size_t length = std::min<std::size_t>(ReadU32(record + 4), size - kRecordHeader);
    const std::uint8_t* body = record + kRecordHeader;
    switch (type) {
    case Record::Png:
    case Record::Jpeg: {
        const bool oneUid = instance == (type == Record::Png ? 0x6E0 : 0x46A) || instance == 0x6E2;
        const std::size_t start = oneUid ? 17 : 33;
        return start < length ? std::string(reinterpret_cast<const char*>(body + start), length - start) : std::string();
    }
    case Record::Emf:
    case Record::Wmf: {
        const bool oneUid = instance == (type == Record::Emf ? 0x3D4 : 0x216);
        const std::size_t header = (oneUid ? 16 : 32);
        constexpr std::size_t kMetafileHeader = 34;
        if (header + kMetafileHeader > length)
            return {};
        const std::uint8_t* meta = body + header;
        const std::size_t stored = length - header - kMetafileHeader;
        const std::uint32_t cbSize = ReadU32(meta);
        std::string data(reinterpret_cast<const char*>(meta + kMetafileHeader), stored);
        if (meta[32] == 0) {
            // Deflated: never more than the size the header gives, and never past the cap.
            std::optional<std::string> inflated = ZlibInflate(data.data(), data.size(), std::min<std::size_t>(cbSize, kMaxInflated));
            if (!inflated)
                return {};
            data = std::move(*inflated);
        }
        if (type == Record::Emf)
            return data;
        return EnhancedFromWindowsMetafile(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), 8, width, height);
    }
    default: return {};
    }
}

void ReadWordInlinePicture(WordReadContext& context) {
    const ChpStaging& chp = context.run.chp;
    if (chp.ole == 1 || chp.ole == 129 || chp.pictureLocation == kUnset)
        return;
    WordStream& data = context.dataStream;
    const std::int64_t location = static_cast<std::uint32_t>(chp.pictureLocation);
    std::uint8_t lcbBytes[4];
    ReadStreamAt(data, location, lcbBytes, 4);
    const std::uint32_t lcb = ReadU32(lcbBytes);
    // A PICF too short for its header or reaching past the stream gives no picture.
    if (lcb < kPicfSize || lcb > kMaxPictureBytes || static_cast<std::uint64_t>(location) + lcb > data.size)
        return;
    WordBuffer picf(lcb);
    ReadStreamAt(data, location, picf.data(), lcb);
    const std::uint16_t cbHeader = ReadU16(picf.data() + 4);
    if (cbHeader < kPicfSize || cbHeader > lcb)
        return;
    const int mm = static_cast<std::int16_t>(ReadU16(picf.data() + 6));
    const int xExt = static_cast<std::int16_t>(ReadU16(picf.data() + 8));
    const int yExt = static_cast<std::int16_t>(ReadU16(picf.data() + 10));
    const int goalWidth = static_cast<std::int16_t>(ReadU16(picf.data() + 28));
    const int goalHeight = static_cast<std::int16_t>(ReadU16(picf.data() + 30));
    int mx = ReadU16(picf.data() + 32), my = ReadU16(picf.data() + 34);
    const int brcl = ReadU16(picf.data() + 44) & 0x0F;
    const PicStaging& scale = context.sprms.pic;
    if (scale.scaleX != kUnset && scale.scaleX != 0)
        mx = scale.scaleX;
    if (scale.scaleY != kUnset && scale.scaleY != 0)
        my = scale.scaleY;
    const int width = std::max(goalWidth, 1), height = std::max(goalHeight, 1);

    std::string bytes;
    const std::uint8_t* after = picf.data() + cbHeader;
    const std::size_t afterSize = lcb - cbHeader;
    if (mm >= 1 && mm <= 8) {
        bytes = EnhancedFromWindowsMetafile(after, afterSize, mm, xExt, yExt);
    } else if (mm != 98 && mm != 99 && context.word97) {
        // Drawing records: shape containers, then the picture's BSE.
        for (std::size_t at = 0; at + kRecordHeader <= afterSize;) {
            const std::uint16_t type = ReadU16(after + at + 2);
            const std::size_t size = std::min<std::size_t>(kRecordHeader + std::size_t{ReadU32(after + at + 4)}, afterSize - at);
            if (type == Record::Bse)
                bytes = BlipOfBse(after + at, size, width, height);
            if (type != Record::SpContainer)
                break;
            at += size;
        }
    }
    if (bytes.empty())
        return;
    model::TDoc& doc = context.document;
    auto shape = std::make_unique<model::TShape>(&doc);
    model::TDocGraphic& graphic = shape->Picture();
    if (!graphic.SetDataFile(std::string(), bytes.data(), bytes.size()))
        return;
    graphic.SetUnloaded(false);
    if (graphic.IsUnloaded())
        return;  // only a picture the codecs can decode is kept
    if (model::IsPictureMemoryOverLimit())
        graphic.SetUnloaded(true);
    model::TShapeProps& props = shape->Props();
    props.naturalWidth = width;
    props.naturalHeight = height;
    props.scaleX = std::clamp(mx / 10, 1, 1000);
    props.scaleY = std::clamp(my / 10, 1, 1000);
    props.fitToPage = brcl == 1 ? 1 : 0;
    model::TShape* added = doc.AddShape(std::move(shape));
    model::TPar& paragraph = *context.open.paragraph;
    model::AppendParagraphTag(paragraph.Stream(), model::TagType::Shape, added->Handle());
    paragraph.PlainText().AppendByte(model::CharCode::Picture);
}

}  // namespace formats
