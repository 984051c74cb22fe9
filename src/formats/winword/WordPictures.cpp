#include "formats/winword/WordPictures.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "files/ReaderFields.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordStories.h"
#include "model/DocObjects.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Streams.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Quantize.h"
#include "framework/Zlib.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "platform/Metafile.h"

namespace formats {

namespace {

constexpr std::size_t kWordPicturesPicfSize = 68;
// No picture of a document comes near this; larger lengths are a damaged file's.
constexpr std::uint32_t kMaxPictureBytes = 64u << 20;
constexpr std::size_t kMaxInflated = std::size_t(256) << 20;
constexpr std::size_t kRecordHeader = 8;

namespace Record {
enum : std::uint16_t { DggContainer = 0xF000, SpContainer = 0xF004, Bse = 0xF007, Fsp = 0xF00A, Properties = 0xF00B,
                       Emf = 0xF01A, Wmf = 0xF01B, Jpeg = 0xF01D, Png = 0xF01E, Dib = 0xF01F, Properties2 = 0xF121,
                       Properties3 = 0xF122 };
}
constexpr std::uint16_t kPictureFrame = 75;
constexpr std::uint32_t kFspaSize = 26;
constexpr int kMaxRecordDepth = 16;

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

// Indexes the records from..to of the drawing data: the BSEs in order and every shape
// container with the id and type of its FSP.
void IndexRecords(WordDrawing& drawing, std::size_t from, std::size_t to, int depth) {
    const WordBuffer& dgg = drawing.dggInfo;
    for (std::size_t at = from; at + kRecordHeader <= to;) {
        const std::uint16_t head = ReadU16(dgg.data() + at);
        const std::uint16_t type = ReadU16(dgg.data() + at + 2);
        if (depth == 0 && type < Record::DggContainer) {
            ++at;  // not a record: the walk goes on a byte further
            continue;
        }
        const std::size_t end = at + kRecordHeader + std::min<std::size_t>(ReadU32(dgg.data() + at + 4), to - at - kRecordHeader);
        if (type == Record::Bse) {
            drawing.bses.emplace_back(at, end - at);
        } else if (type == Record::Fsp) {
            if (!drawing.shapes.empty() && end - at >= kRecordHeader + 4 && drawing.shapes.back().spid == 0) {
                drawing.shapes.back().spid = ReadU32(dgg.data() + at + kRecordHeader);
                drawing.shapes.back().type = static_cast<std::uint16_t>(head >> 4);
            }
        } else if ((head & 0x0F) == 0x0F && depth < kMaxRecordDepth) {
            if (type == Record::SpContainer)
                drawing.shapes.push_back({0, 0, at, end - at});
            IndexRecords(drawing, at + kRecordHeader, end, depth + 1);
        }
        at = end;
    }
}

void ReadDrawing(WordReadContext& context) {
    WordDrawing& drawing = context.drawing;
    drawing.read = true;
    ReadFibTable(drawing.dggInfo, Fib::fcDggInfo, context);
    ReadFibTable(drawing.anchors, Fib::fcPlcspaMom, context);
    ReadFibTable(drawing.headerAnchors, Fib::fcPlcspaHdr, context);
    IndexRecords(drawing, 0, drawing.dggInfo.size(), 0);
    for (std::size_t i = 0; i < drawing.shapes.size(); ++i)
        drawing.shapeOfId.emplace(drawing.shapes[i].spid, i);  // the first shape of an id holds
}

// What the property tables of a shape container say: the BSE of its picture (1-based, 0 for
// none) and the properties the shape keeps.
struct ShapeProperties {
    std::uint32_t bse = 0;
    std::int32_t textBox = -1;
    std::vector<std::pair<int, std::int32_t>> kept;
    std::vector<POINT> wrapPolygon;
};

// The vertices of a pWrapPolygonVertices array: element count, allocated count and element size
// (8: two 32-bit values; 4 or 0xFFF0: two 16-bit values), then the elements; at most what fits.
std::vector<POINT> ReadWrapPolygonArray(const std::uint8_t* data, std::size_t size) {
    std::vector<POINT> polygon;
    if (size < 6)
        return polygon;
    const std::size_t count = ReadU16(data);
    const std::uint16_t elementSize = ReadU16(data + 4);
    const std::size_t step = elementSize == 8 ? 8 : elementSize == 4 || elementSize == 0xFFF0 ? 4 : 0;
    if (step == 0)
        return polygon;
    for (std::size_t i = 0; i < count && 6 + step * (i + 1) <= size && polygon.size() < 4096; ++i) {
        const std::uint8_t* element = data + 6 + step * i;
        if (step == 8)
            polygon.push_back(POINT{static_cast<std::int32_t>(ReadU32(element)), static_cast<std::int32_t>(ReadU32(element + 4))});
        else
            polygon.push_back(POINT{static_cast<std::int16_t>(ReadU16(element)), static_cast<std::int16_t>(ReadU16(element + 2))});
    }
    return polygon;
}

ShapeProperties ReadShapeProperties(const WordDrawing& drawing, const WordDrawnShape& shape) {
    ShapeProperties out;
    const WordBuffer& dgg = drawing.dggInfo;
    const std::size_t end = shape.at + shape.size;
    for (std::size_t at = shape.at + kRecordHeader; at + kRecordHeader <= end;) {
        const std::uint16_t head = ReadU16(dgg.data() + at);
        const std::uint16_t type = ReadU16(dgg.data() + at + 2);
        const std::size_t next = at + kRecordHeader + std::min<std::size_t>(ReadU32(dgg.data() + at + 4), end - at - kRecordHeader);
        if (type == Record::Properties || type == Record::Properties2 || type == Record::Properties3) {
            const std::size_t count = head >> 4;
            // Complex data follows the table, each property's in the table's order.
            std::size_t complexAt = at + kRecordHeader + 6 * count;
            for (std::size_t k = 0; k < count && at + kRecordHeader + 6 * (k + 1) <= next; ++k) {
                const std::uint8_t* entry = dgg.data() + at + kRecordHeader + 6 * k;
                const std::uint16_t id = ReadU16(entry);
                const std::int32_t value = static_cast<std::int32_t>(ReadU32(entry + 2));
                const int property = id & 0x3FFF;
                if (id & 0x8000) {
                    const std::size_t length = static_cast<std::uint32_t>(value);
                    if (property == model::spWrapPolygonVertices && complexAt <= next && length <= next - complexAt)
                        out.wrapPolygon = ReadWrapPolygonArray(dgg.data() + complexAt, length);
                    complexAt = length <= next - std::min(complexAt, next) ? complexAt + length : next;
                    continue;
                }
                if ((id & 0x4000) && property == 260)
                    out.bse = static_cast<std::uint32_t>(value);
                else if (property == 128)
                    out.textBox = value / 65536 - 1;
                else if (property == 127 && (value & 0x80))
                    out.kept.emplace_back(120, 1);
                else if (property == 120 || property == 385 || property == 443 || property == 508 ||
                         (property >= 900 && property <= 903) || (property >= 911 && property <= 918) ||
                         property == 944 || (property >= 946 && property <= 948))
                    out.kept.emplace_back(property, value);
            }
        }
        at = next;
    }
    return out;
}

// The properties an inline picture's shape container gives it; complex data is skipped.
void ReadInlineShapeProperties(const std::uint8_t* container, std::size_t size, model::TShapeProps& props) {
    for (std::size_t at = kRecordHeader; at + kRecordHeader <= size;) {
        const std::uint16_t head = ReadU16(container + at);
        const std::uint16_t type = ReadU16(container + at + 2);
        const std::size_t next = at + kRecordHeader + std::min<std::size_t>(ReadU32(container + at + 4), size - at - kRecordHeader);
        if (type == Record::Properties || type == Record::Properties2 || type == Record::Properties3) {
            const std::size_t count = head >> 4;
            for (std::size_t k = 0; k < count && at + kRecordHeader + 6 * (k + 1) <= next; ++k) {
                const std::uint8_t* entry = container + at + kRecordHeader + 6 * k;
                const std::uint16_t id = ReadU16(entry);
                const std::int32_t value = static_cast<std::int32_t>(ReadU32(entry + 2));
                const int property = id & 0x3FFF;
                if (id & 0x8000)
                    continue;
                if (property == 127 && (value & 0x80))
                    props.SetProp(120, 1);
                else if (property == 120 || property == 385 || property == 443 || property == 508 ||
                         (property >= 915 && property <= 918) || (property >= 946 && property <= 948))
                    props.SetProp(property, value);
            }
        }
        at = next;
    }
}

// The picture of a BSE: its BLIP after the record, or where the record says it was put aside
// in the "WordDocument" stream.
std::string PictureOfBse(WordReadContext& context, std::size_t at, std::size_t size, int width, int height) {
    const WordBuffer& dgg = context.drawing.dggInfo;
    constexpr std::size_t kFbseSize = 36;
    if (size < kRecordHeader + kFbseSize)
        return {};
    const std::uint8_t* fbse = dgg.data() + at + kRecordHeader;
    const std::uint32_t blipSize = ReadU32(fbse + 20);
    const std::uint32_t delay = ReadU32(fbse + 28);
    if (delay == 0 || delay == 0xFFFFFFFFu)
        return BlipOfBse(dgg.data() + at, size, width, height);
    if (blipSize < kRecordHeader || blipSize > kMaxPictureBytes || std::uint64_t{delay} + blipSize > context.wordStream.size)
        return {};
    WordBuffer blip(blipSize);
    ReadStreamAt(context.wordStream, delay, blip.data(), blipSize);
    return WordBlipData(blip.data(), blip.size(), width, height);
}

// The shape with its picture in the document, inline or floating in an anchor object.
void PlaceShape(WordReadContext& context, std::unique_ptr<model::TShape> shape) {
    model::TDoc& doc = context.document;
    const bool floating = shape->Props().wrapMode != model::wmInline;
    if (context.run.story == WordStory::Headers)
        shape->anchorStory = model::Story::HeadersFooters;
    model::TShape* added = doc.AddShape(std::move(shape));
    model::TPar& paragraph = *context.open.paragraph;
    if (!floating) {
        model::AppendParagraphTag(paragraph.Stream(), model::TagType::Shape, added->Handle());
        paragraph.PlainText().AppendByte(model::CharCode::Picture);
        return;
    }
    model::TField* anchor = files::AddReaderObject(model::FieldKind::ShapeAnchor, context.open);
    anchor->shape = added->Handle();
    model::AppendParagraphTag(paragraph.Stream(), model::TagType::ObjectStart, anchor->Handle());
    model::AppendParagraphTag(paragraph.Stream(), model::TagType::ObjectEnd, anchor->Handle());
}

// Gives the shape its picture; false when the data is no picture the program can show.
bool TakePicture(model::TShape& shape, const std::string& bytes) {
    if (bytes.empty())
        return false;
    model::TDocGraphic& graphic = shape.Picture();
    if (!graphic.SetDataFile(std::string(), bytes.data(), bytes.size()))
        return false;
    graphic.SetUnloaded(false);
    if (graphic.IsUnloaded())
        return false;
    if (model::IsPictureMemoryOverLimit())
        graphic.SetUnloaded(true);
    return true;
}

// The keys of WordReadContext::pictureShapes: an inline PICF by its place in the data stream,
// a drawn picture by its BSE number above those.
constexpr std::uint64_t kBseKey = std::uint64_t{1} << 32;

// Gives the shape the picture kept under key, sharing its data (decoded when first painted), or
// else the picture make() gives, kept under key from then on; false when there is none.
template <typename Make>
bool TakeKeptPicture(WordReadContext& context, std::uint64_t key, model::TShape& shape, Make&& make) {
    const auto [entry, added] = context.pictureShapes.try_emplace(key, 0);
    if (!added) {
        if (entry->second == 0)
            return false;
        if (model::TShape* first = model::LookupModelObjectAs<model::TShape>(entry->second, model::ModelObjectKind::Shape)) {
            shape.Picture().ShareDataWith(first->Picture());
            return true;
        }
    }
    if (!TakePicture(shape, make()))
        return false;
    entry->second = shape.Handle();
    return true;
}

// The text box of that number comes into the text at the anchor: its first paragraph joins the
// current one, the others follow, and the text after the anchor starts a paragraph of its own.
// A text box is put in once.
void PutTextBox(WordReadContext& context, std::int32_t number) {
    WordRunState& run = context.run;
    if (run.story != WordStory::Main && run.story != WordStory::Headers)
        return;
    std::vector<WordTextBox>& boxes = run.textBoxes[run.story == WordStory::Headers ? 1 : 0];
    if (number < 0 || static_cast<std::size_t>(number) >= boxes.size() || boxes[static_cast<std::size_t>(number)].empty())
        return;
    WordTextBox box = std::move(boxes[static_cast<std::size_t>(number)]);
    boxes[static_cast<std::size_t>(number)].clear();
    model::TDoc& doc = context.document;
    model::TPar* current = context.open.paragraph;
    const std::int32_t inTable = model::GetParFormatAttr(current->format, model::ParAttr::InTable);
    model::AppendCharAttrTags(current->Stream(), doc.defaultCharFormat);
    for (std::size_t k = 0; k < box.size(); ++k) {
        WordSavedParagraph& saved = box[k];
        model::SetParFormatAttr(saved.format, model::ParAttr::InTable, inTable);
        if (k == 0) {
            current->Stream().Append(saved.stream.data(), static_cast<int>(saved.stream.size()));
            current->RebuildPlainText();
            current->StreamChanged();
        } else {
            current = doc.AppendParagraph(run.documentStory);
            current->SetStream(saved.stream.data(), static_cast<int>(saved.stream.size()));
        }
        current->format = saved.format;
    }
    context.open.paragraph = current;
    EndWordParagraph(context, false);
    NextWordParagraph(context, -1);
}

}  // namespace

void ReadWordDrawnObject(WordReadContext& context, std::int64_t cp) {
    if (!context.word97)
        return;
    WordDrawing& drawing = context.drawing;
    if (!drawing.read)
        ReadDrawing(context);
    const WordBuffer& anchors = context.run.story == WordStory::Headers ? drawing.headerAnchors : drawing.anchors;
    // The anchor entries ascend by CP in any sound file: found by halves.
    const std::int32_t count = PlcCount(static_cast<std::uint32_t>(anchors.size()), kFspaSize);
    std::int32_t low = 0, high = count;
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (PlcCp(anchors, middle) < cp)
            low = middle + 1;
        else
            high = middle;
    }
    const std::uint8_t* fspa = low < count && PlcCp(anchors, low) == cp ? PlcEntry(anchors, count, kFspaSize, low) : nullptr;
    if (!fspa)
        return;
    std::uint32_t spid = ReadU32(fspa);
    const std::int32_t left = static_cast<std::int32_t>(ReadU32(fspa + 4)), top = static_cast<std::int32_t>(ReadU32(fspa + 8));
    const std::int32_t right = static_cast<std::int32_t>(ReadU32(fspa + 12)), bottom = static_cast<std::int32_t>(ReadU32(fspa + 16));
    const std::uint16_t flags = ReadU16(fspa + 20);
    const int width = std::max(1, static_cast<int>(std::clamp<std::int64_t>(std::int64_t{right} - left, 1, 0x7FFFFFF)));
    const int height = std::max(1, static_cast<int>(std::clamp<std::int64_t>(std::int64_t{bottom} - top, 1, 0x7FFFFFF)));
    // A shape of a group is looked for again by the id its group gives it.
    for (int round = 0; round < 16; ++round, spid -= 1024) {
        const auto found = drawing.shapeOfId.find(spid);
        const WordDrawnShape* match = found == drawing.shapeOfId.end() ? nullptr : &drawing.shapes[found->second];
        const ShapeProperties properties = match ? ReadShapeProperties(drawing, *match) : ShapeProperties{};
        if (match && match->type == kPictureFrame && properties.bse >= 1 && properties.bse <= drawing.bses.size()) {
            const auto& bse = drawing.bses[properties.bse - 1];
            auto shape = std::make_unique<model::TShape>(&context.document);
            if (!TakeKeptPicture(context, kBseKey + properties.bse, *shape,
                                 [&] { return PictureOfBse(context, bse.first, bse.second, width, height); }))
                return;
            model::TShapeProps& props = shape->Props();
            props.naturalWidth = width;
            props.naturalHeight = height;
            for (const auto& [id, value] : properties.kept)
                props.SetProp(id, value);
            props.wrapPolygon = properties.wrapPolygon;
            // The drawing lists its shapes from the lowest to the highest.
            props.zOrder = static_cast<std::int32_t>(found->second);
            if (shape->IsHorizontalRule()) {
                // A horizontal line: the standard line's properties and a picture of its fill colour.
                model::SetDefaultHorizontalLineProps(props);
                if (!shape->MakeSolidColorGraphic())
                    return;
            }
            // It floats unless the target takes shapes inline, it stands outside the main text and
            // the headers, or a SHAPE field holds it.
            const WordRunState& run = context.run;
            constexpr int kShapeField = 95;
            const bool inShapeField = !run.fieldType.empty() &&
                                      (run.fieldType.back() == kShapeField ||
                                       (run.fieldObject.back() && run.fieldObject.back()->fieldCode == kShapeField));
            const int wrap = (flags >> 5) & 0x0F;
            if (wrap != 0 && wrap <= model::wmThrough && !context.document.Switch(model::DocSwitch::ShapesInlineOnly) &&
                (run.story == WordStory::Main || run.story == WordStory::Headers) && !inShapeField) {
                props.wrapMode = wrap;
                props.rect = RECT{left, top, right, bottom};
                props.wrapSide = std::clamp((flags >> 9) & 0x0F, 0, 3);
                props.SetProp(912, (flags >> 1) & 3);
                props.SetProp(914, (flags >> 3) & 3);
                if (flags & 0x4000)
                    props.SetProp(954, 1);
            }
            PlaceShape(context, std::move(shape));
            return;
        }
        if (properties.textBox >= 0)
            PutTextBox(context, properties.textBox);
        if (spid < 1025)
            return;
    }
}

namespace {

// A device-independent bitmap (header, colours and pixels, without a file header) as PNG
// bytes; empty when it does not load.
std::string DibAsPng(const std::uint8_t* dib, std::size_t size) {
    if (size < 40 || size > kMaxPictureBytes)
        return {};
    try {
        TMemoryStream input;
        const std::uint8_t fileHeader[14] = {'B', 'M'};
        input.Write(fileHeader, sizeof fileHeader);
        input.Write(dib, static_cast<int>(size));
        input.Seek(0, soFromBeginning);
        TBitmap bitmap;
        bitmap.LoadFromStream(input);
        if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0)
            return {};
        ReduceBitmapToPalette(&bitmap);
        TPNGImage image;
        image.Assign(&bitmap);
        TMemoryStream output;
        image.SaveToStream(output);
        return output.Bytes();
    } catch (...) {
        return {};
    }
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
    case Record::Dib: {
        const std::size_t start = instance == 0x7A8 ? 17 : 33;
        return start < length ? DibAsPng(body + start, length - start) : std::string();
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
    if (lcb < kWordPicturesPicfSize || lcb > kMaxPictureBytes || static_cast<std::uint64_t>(location) + lcb > data.size)
        return;
    WordBuffer picf(lcb);
    ReadStreamAt(data, location, picf.data(), lcb);
    const std::uint16_t cbHeader = ReadU16(picf.data() + 4);
    if (cbHeader < kWordPicturesPicfSize || cbHeader > lcb)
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

    model::TDoc& doc = context.document;
    auto shape = std::make_unique<model::TShape>(&doc);
    const std::uint8_t* after = picf.data() + cbHeader;
    const std::size_t afterSize = lcb - cbHeader;
    std::size_t bseAt = afterSize, bseSize = 0;
    if (mm < 1 || mm > 8) {
        if (mm != 98 && mm != 99 && context.word97) {
            // Drawing records: shape containers, then the picture's BSE.
            for (std::size_t at = 0; at + kRecordHeader <= afterSize;) {
                const std::uint16_t type = ReadU16(after + at + 2);
                const std::size_t size = std::min<std::size_t>(kRecordHeader + std::size_t{ReadU32(after + at + 4)}, afterSize - at);
                if (type == Record::Bse)
                    bseAt = at, bseSize = size;
                if (type != Record::SpContainer)
                    break;
                ReadInlineShapeProperties(after + at, size, shape->Props());
                at += size;
            }
        }
    }
    const auto picture = [&] {
        if (mm >= 1 && mm <= 8)
            return EnhancedFromWindowsMetafile(after, afterSize, mm, xExt, yExt);
        return bseAt < afterSize ? BlipOfBse(after + bseAt, bseSize, width, height) : std::string();
    };
    model::TShapeProps& props = shape->Props();
    if (shape->IsHorizontalRule()) {
        // A horizontal line: the standard line's properties and a picture of its fill colour.
        model::SetDefaultHorizontalLineProps(props);
        if (!shape->MakeSolidColorGraphic())
            return;
    } else if (!TakeKeptPicture(context, static_cast<std::uint64_t>(location), *shape, picture)) {
        return;
    }
    props.naturalWidth = width;
    props.naturalHeight = height;
    props.scaleX = std::clamp(mx / 10, 1, 1000);
    props.scaleY = std::clamp(my / 10, 1, 1000);
    props.fitToPage = brcl == 1 ? 1 : 0;
    model::TShape* added = doc.AddShape(std::move(shape));
    if (context.run.pictureBulletsEnd >= 0) {
        // A picture bullet: the list levels name it by its number.
        context.open.listPictures.push_back(added);
        return;
    }
    model::TPar& paragraph = *context.open.paragraph;
    model::AppendParagraphTag(paragraph.Stream(), model::TagType::Shape, added->Handle());
    paragraph.PlainText().AppendByte(model::CharCode::Picture);
}

}  // namespace formats
