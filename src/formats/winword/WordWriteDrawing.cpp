#include "formats/winword/WordWriteDrawing.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "model/DocGraphic.h"
#include "model/Shapes.h"

namespace formats {

namespace {

constexpr int kPicfSize = 68;
constexpr std::int32_t kMaxGoal = 31680;

void PutRecordHeader(WordBuffer& out, std::uint16_t versionInstance, std::uint16_t type, std::uint32_t length) {
    Put16(out, versionInstance);
    Put16(out, type);
    Put32(out, length);
}

using Properties = std::vector<std::pair<std::uint16_t, std::uint32_t>>;

void PutProperties(WordBuffer& out, std::uint16_t type, const Properties& properties) {
    if (properties.empty())
        return;
    PutRecordHeader(out, static_cast<std::uint16_t>(3 | properties.size() << 4), type,
                    static_cast<std::uint32_t>(6 * properties.size()));
    for (const auto& [id, value] : properties) {
        Put16(out, id);
        Put32(out, value);
    }
}

void Set16(WordBuffer& b, std::size_t at, std::int32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The picture's bytes as stored (PNG and JPEG) or as PNG; type 6 PNG, 5 JPEG.
std::string PictureData(model::TDocGraphic& picture, int& type) {
    const model::GraphicKind kind = picture.Kind();
    if ((kind == model::GraphicKind::Png || kind == model::GraphicKind::Jpeg) && !picture.FileName().empty()) {
        std::ifstream in(picture.FileName(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.good() || in.eof()) {
            if (!bytes.empty()) {
                type = kind == model::GraphicKind::Png ? 6 : 5;
                return bytes;
            }
        }
    }
    type = 6;
    return picture.BuildPngCopy();
}

}  // namespace

WordBuffer BuildInlinePictureBlock(model::TShape& shape) {
    model::TShapeProps& props = shape.Props();
    const bool rule = shape.IsHorizontalRule();
    WordBuffer picf(kPicfSize, 0);
    Set16(picf, 4, kPicfSize);
    Set16(picf, 6, 100);
    if (rule) {
        std::int32_t height = props.GetProp(917);
        if (height == model::kNoShapeProp || height < 2 || height > kMaxGoal)
            height = 30;
        Set16(picf, 28, std::clamp(props.naturalWidth, 0, kMaxGoal));
        Set16(picf, 30, height);
        Set16(picf, 32, props.scaleX * 10);
        Set16(picf, 34, props.scaleY * 10);
    } else {
        std::int32_t width = props.naturalWidth > 0 ? props.naturalWidth : shape.Picture().NaturalWidth();
        std::int32_t height = props.naturalHeight > 0 ? props.naturalHeight : shape.Picture().NaturalHeight();
        double factor = 1;
        if (std::max(width, height) > kMaxGoal) {
            factor = static_cast<double>(kMaxGoal) / std::max(width, height);
            width = static_cast<std::int32_t>(std::lround(width * factor));
            height = static_cast<std::int32_t>(std::lround(height * factor));
        }
        const bool fit = props.fitToPage != 0;
        const std::int32_t scaleX = fit ? props.fitScale : props.scaleX;
        const std::int32_t scaleY = fit ? props.fitScale : props.scaleY;
        Set16(picf, 28, width);
        Set16(picf, 30, height);
        Set16(picf, 32, static_cast<std::int32_t>(std::lround(scaleX * 10 / factor)));
        Set16(picf, 34, static_cast<std::int32_t>(std::lround(scaleY * 10 / factor)));
        if (fit)
            picf[44] = 1;
    }

    // The shape container: the shape, its properties, and its anchor.
    WordBuffer children;
    PutRecordHeader(children, static_cast<std::uint16_t>(2 | (rule ? 1 : 75) << 4), 0xF00A, 8);
    Put32(children, 0);
    Put32(children, 0x0A00);
    Properties primary;
    const auto has = [&](int id) { return props.GetProp(id) != model::kNoShapeProp && props.HasProp(id); };
    if (rule) {
        if (has(385))
            primary.emplace_back(0x0181, static_cast<std::uint32_t>(props.GetProp(385)));
        primary.emplace_back(0x01BF, 0x00100010u);
        primary.emplace_back(0x01FF, 0x00080000u);
    } else {
        const std::uint32_t lockAspect = props.GetProp(120) == 1 ? 1u : 0u;
        primary.emplace_back(0x007F, 0x00E10000u | lockAspect << 7);
        primary.emplace_back(0x4104, 1u);
        primary.emplace_back(0x01FF, 0x00080000u);
        if (has(385))
            primary.emplace_back(0x0181, static_cast<std::uint32_t>(props.GetProp(385)));
    }
    PutProperties(children, 0xF00B, primary);
    Properties tertiary;
    for (int id = 915; id <= 918; ++id)
        if (has(id))
            tertiary.emplace_back(static_cast<std::uint16_t>(id), static_cast<std::uint32_t>(props.GetProp(id)));
    if (rule)
        tertiary.emplace_back(0x03BF, 0x38003800u);
    PutProperties(children, 0xF122, tertiary);
    PutRecordHeader(children, 0, 0xF010, 4);
    Put32(children, rule ? 0x80000000u : 0u);

    WordBuffer block = std::move(picf);
    PutRecordHeader(block, 0x000F, 0xF004, static_cast<std::uint32_t>(children.size()));
    block.insert(block.end(), children.begin(), children.end());
    if (!rule) {
        int type = 6;
        const std::string data = PictureData(shape.Picture(), type);
        const auto size = static_cast<std::uint32_t>(data.size());
        // The FBSE, with the BLIP after it: its length counts the identifier and tag before
        // the data, so that a reader takes the data whole.
        PutRecordHeader(block, static_cast<std::uint16_t>(2 | type << 4), 0xF007, size + 61);
        Put8(block, static_cast<std::uint32_t>(type));
        Put8(block, static_cast<std::uint32_t>(type));
        block.insert(block.end(), 16, 0);
        Put16(block, 0);
        Put32(block, size + 25);
        Put32(block, 0);  // cRef
        Put32(block, 0);  // foDelay
        Put8(block, 0);
        Put8(block, 0);  // cbName
        Put8(block, 0);
        Put8(block, 0);
        PutRecordHeader(block, type == 5 ? 0x46A0 : 0x6E00, type == 5 ? 0xF01D : 0xF01E, size + 17);
        block.insert(block.end(), 17, 0);
        block.insert(block.end(), data.begin(), data.end());
    }
    const auto total = static_cast<std::uint32_t>(block.size());
    for (int i = 0; i < 4; ++i)
        block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(total >> (8 * i));
    return block;
}

}  // namespace formats
