// DOCX pictures: DrawingML ("w:drawing"), VML ("w:pict", "w:object") and VML horizontal rules,
// and external images, which become INCLUDEPICTURE fields for the linked-picture rules.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "files/LinkedPictures.h"
#include "files/ReaderFields.h"
#include "files/UnpackedZip.h"
#include "formats/docx/DocxReadContext.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "platform/core/Ascii.h"

namespace formats {

namespace {

constexpr std::int64_t kEmuPerInchTwip = 9144;  // 914400 EMU per inch / 100 percent

std::int32_t ScalePercent(std::int64_t emu, std::int32_t natural) {
    if (natural <= 0)
        return 100;
    const std::int64_t divisor = static_cast<std::int64_t>(natural) * kEmuPerInchTwip;
    const std::int64_t percent = (emu * 1440 + divisor / 2) / divisor;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(percent, 1, 1000));
}

// 1 to 8 letters or digits, else none.
std::u16string SafeExtension(const std::u16string& path) {
    const std::size_t dot = path.rfind(u'.');
    const std::size_t slash = path.rfind(u'/');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return {};
    const std::u16string ext = path.substr(dot + 1);
    if (ext.empty() || ext.size() > 8)
        return {};
    for (const char16_t c : ext)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return {};
    return ext;
}

void AddIncludePicture(DocxReadContext& rc, std::u16string target) {
    for (std::size_t at = target.find(u"%20"); at != std::u16string::npos; at = target.find(u"%20", at + 1))
        target.replace(at, 3, u" ");
    FlushRun(rc);
    model::TField* field = files::CreateFieldFromCode(67, u"INCLUDEPICTURE \"" + target + u"\"", rc.open);
    AppendDocxText(rc, u" ");
    model::AppendParagraphTag(rc.open.paragraph->Stream(), model::TagType::ObjectEnd, field->Handle());
    auto& open = rc.open.openObjects;
    const auto it = std::find(open.rbegin(), open.rend(), field);
    if (it != open.rend())
        open.erase(std::next(it).base());
}

bool ParseEmu(const std::u16string& text, std::int64_t& value) {
    std::int32_t v;
    if (!ParseDocxInt(text, v))
        return false;
    value = v;
    return true;
}

}  // namespace

model::TShape* LoadRelatedPicture(DocxReadContext& rc, const TXML* element) {
    std::u16string id;
    if (element->Name == "a:blip") {
        id = DocxAttrW(element, "r:embed");
        if (id.empty())
            id = DocxAttrW(element, "r:link");
    } else if (element->Name == "v:imagedata") {
        id = DocxAttrW(element, "r:id");
    }
    if (id.empty())
        return nullptr;
    const TXML* relationship = DocxPackage::FindRelationship(rc.current, id);
    const std::u16string target = DocxAttrW(relationship, "Target");
    if (target.empty())
        return nullptr;
    if (DocxAttr(relationship, "TargetMode") == "External") {
        AddIncludePicture(rc, target);
        return nullptr;
    }
    const std::u16string path = DocxPackage::ResolveTarget(rc.current, target);
    if (path.empty() || rc.open.temporaryFolder.empty())
        return nullptr;
    std::u16string file = rc.open.temporaryFolder + u"/picture" + Utf8ToWide(std::to_string(++rc.pictureCount));
    const std::u16string extension = SafeExtension(path);
    if (!extension.empty())
        file += u"." + extension;
    TUnpackedZip& zip = rc.package.Zip();
    if (!ExtractZipEntry(zip, zip.Prefix + path, file))
        return nullptr;
    std::unique_ptr<model::TShape> shape = files::LoadPictureShape(rc.doc, WideToUtf8(file));
    if (!shape)
        return nullptr;
    return rc.doc.AddShape(std::move(shape));
}

void StoreInlineShape(DocxReadContext& rc, model::TShape& shape) {
    shape.Props().wrapMode = model::wmInline;
    model::AppendParagraphTag(rc.open.paragraph->Stream(), model::TagType::Shape, shape.Handle());
    rc.open.paragraph->PlainText().AppendByte(model::CharCode::Picture);
}

void StoreFloatingShape(DocxReadContext& rc, model::TShape& shape) {
    if (rc.inHeaderFooter)
        shape.anchorStory = model::Story::HeadersFooters;
    model::TField* anchor = NewDocxObject(rc, model::FieldKind::ShapeAnchor);
    anchor->shape = shape.Handle();
    model::AppendParagraphTag(rc.open.paragraph->Stream(), model::TagType::ObjectStart, anchor->Handle());
    model::AppendParagraphTag(rc.open.paragraph->Stream(), model::TagType::ObjectEnd, anchor->Handle());
}

void ReadDrawing(DocxReadContext& rc, const TXML* drawing) {
    const TXML* frame = XmlFindChild(drawing, "wp:inline");
    bool isInline = !IsEmptyXmlNode(frame);
    if (!isInline)
        frame = XmlFindChild(drawing, "wp:anchor");
    if (IsEmptyXmlNode(frame))
        return;
    isInline = isInline || rc.doc.Switch(57) || rc.inNote;
    const TXML* extent = XmlFindChild(frame, "wp:extent");
    std::int64_t cx = 0, cy = 0;
    const bool hasCx = ParseEmu(DocxAttrW(extent, "cx"), cx);
    const bool hasCy = ParseEmu(DocxAttrW(extent, "cy"), cy);
    rc.pictureWidth = hasCx ? cx : 0;
    rc.pictureHeight = hasCy ? cy : 0;
    const TXML* blip = XmlFindChild(XmlFindChild(XmlFindChild(XmlFindChild(XmlFindChild(frame, "a:graphic"), "a:graphicData"),
                                                  "pic:pic"), "pic:blipFill"), "a:blip");
    model::TShape* shape = LoadRelatedPicture(rc, blip);
    const std::int64_t width = rc.pictureWidth, height = rc.pictureHeight;
    rc.pictureWidth = 0;
    if (!shape)
        return;
    model::TShapeProps& props = shape->Props();
    const TXML* locks = XmlFindChild(XmlFindChild(frame, "wp:cNvGraphicFramePr"), "a:graphicFrameLocks");
    if (!DocxAttrW(locks, "noChangeAspect").empty())
        props.SetProp(model::spLockAspectRatio, DocxAttrSwitchOn(locks, "noChangeAspect") ? 1 : 0);
    if (width)
        props.scaleX = ScalePercent(width, props.naturalWidth);
    if (height)
        props.scaleY = ScalePercent(height, props.naturalHeight);
    if (isInline) {
        if (XmlGetTextInt(XmlFindChild(frame, "qlr:zoomToFitPage"), 0) == 1)
            props.fitToPage = 1;
        StoreInlineShape(rc, *shape);
        return;
    }
    if (DocxAttrSwitchOn(frame, "behindDoc"))
        props.SetProp(model::spBehindDocument, 1);
    if (!DocxAttrW(frame, "layoutInCell").empty())
        props.SetProp(model::spLayoutInCell, DocxAttrSwitchOn(frame, "layoutInCell") ? 1 : 0);
    std::int32_t z;
    if (ParseDocxInt(DocxAttrW(frame, "relativeHeight"), z))
        props.zOrder = z;
    props.wrapMode = model::wmSquare;
    static const std::pair<const char*, int> kWraps[] = {{"wp:wrapThrough", model::wmThrough}, {"wp:wrapTight", model::wmTight},
                                                         {"wp:wrapNone", model::wmNone}, {"wp:wrapSquare", model::wmSquare},
                                                         {"wp:wrapTopAndBottom", model::wmTopBottom}};
    for (const auto& [name, mode] : kWraps) {
        const TXML* wrap = XmlFindChild(frame, name);
        if (IsEmptyXmlNode(wrap))
            continue;
        props.wrapMode = mode;
        const std::string side = DocxAttr(wrap, "wrapText");
        props.wrapSide = side == "left" ? model::wsLeft : side == "right" ? model::wsRight : side == "largest" ? model::wsLargest : model::wsBoth;
        const TXML* polygon = XmlFindChild(wrap, "wp:wrapPolygon");
        props.wrapPolygon.clear();
        for (int i = 0; i < polygon->Count() && props.wrapPolygon.size() < 4096; ++i) {
            const TXML* point = polygon->Child(i);
            std::int32_t x, y;
            if (point->Name == "wp:lineTo" && ParseDocxInt(DocxAttrW(point, "x"), x) && ParseDocxInt(DocxAttrW(point, "y"), y))
                props.wrapPolygon.push_back(POINT{x, y});
        }
        break;
    }
    bool hasLeft = false, hasTop = false;
    const auto position = [&](const char* element, const char* const* aligns, const char* const* relatives, int posId,
                              int relId, LONG& edge, bool& defined) {
        const TXML* pos = XmlFindChild(frame, element);
        if (IsEmptyXmlNode(pos))
            return;
        const TXML* align = XmlFindChild(pos, "wp:align");
        int alignIndex = -1;
        for (int k = 0; k < 5; ++k)
            if (align->Text == Utf8ToWide(aligns[k]))
                alignIndex = k;
        if (!IsEmptyXmlNode(align) && alignIndex >= 0) {
            props.SetProp(posId, alignIndex + 1);
            edge = 0;
            defined = true;
        } else {
            std::int32_t offset;
            if (ParseDocxInt(XmlFindChild(pos, "wp:posOffset")->Text, offset)) {
                edge = offset / model::kEmuPerTwip;
                defined = true;
            }
        }
        const std::string from = DocxAttr(pos, "relativeFrom");
        for (int k = 0; k < 8; ++k)
            if (from == relatives[k])
                props.SetProp(relId, k);
    };
    static const char* const kAlignH[] = {"left", "center", "right", "inside", "outside"};
    static const char* const kAlignV[] = {"top", "center", "bottom", "inside", "outside"};
    static const char* const kRelH[] = {"margin", "page", "column", "character", "leftMargin", "rightMargin", "insideMargin", "outsideMargin"};
    static const char* const kRelV[] = {"margin", "page", "paragraph", "line", "topMargin", "bottomMargin", "insideMargin", "outsideMargin"};
    position("wp:positionH", kAlignH, kRelH, model::spPosH, model::spPosRelH, props.rect.left, hasLeft);
    position("wp:positionV", kAlignV, kRelV, model::spPosV, model::spPosRelV, props.rect.top, hasTop);
    if (hasLeft && hasCx)
        props.rect.right = props.rect.left + static_cast<LONG>(cx / model::kEmuPerTwip);
    if (hasTop && hasCy)
        props.rect.bottom = props.rect.top + static_cast<LONG>(cy / model::kEmuPerTwip);
    static const std::pair<const char*, int> kDistances[] = {{"distL", model::spWrapDistLeft}, {"distT", model::spWrapDistTop},
                                                             {"distR", model::spWrapDistRight}, {"distB", model::spWrapDistBottom}};
    for (const auto& [name, id] : kDistances) {
        std::int32_t value;
        if (ParseDocxInt(DocxAttrW(frame, name), value))
            props.SetProp(id, value);
    }
    StoreFloatingShape(rc, *shape);
}

namespace {

// A VML length: the last two characters are the unit ("in", anything else counts as points).
bool ParseVmlLength(const std::string& value, std::int64_t& emu) {
    if (value.size() <= 2)
        return false;
    const std::string number = value.substr(0, value.size() - 2);
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || *end != 0 || !std::isfinite(v) || std::fabs(v) > 1e6)
        return false;
    const double factor = value.ends_with("in") ? 12700.0 * 72 : 12700.0;
    emu = static_cast<std::int64_t>(std::llround(v * factor));
    return true;
}

void ReadRuleColor(model::TShapeProps& props, const std::string& color) {
    if (color.empty())
        return;
    if (color[0] != '#') {
        static const std::pair<const char*, std::int32_t> kNames[] = {
            {"black", 0x000000}, {"silver", 0xC0C0C0}, {"gray", 0x808080}, {"white", 0xFFFFFF}, {"maroon", 0x000080},
            {"red", 0x0000FF}, {"purple", 0x800080}, {"fuchsia", 0xFF00FF}, {"green", 0x008000}, {"lime", 0x00FF00},
            {"olive", 0x008080}, {"yellow", 0x00FFFF}, {"navy", 0x800000}, {"blue", 0xFF0000}, {"teal", 0x808000},
            {"aqua", 0xFFFF00}};
        const std::string name = platform::LowerAscii(color);
        for (const auto& [n, value] : kNames)
            if (name == n)
                props.SetProp(model::spFillColor, value);
        return;
    }
    if (color.size() <= 6)
        return;
    const std::u16string hex(color.begin() + 1, color.begin() + 7);
    const std::uint32_t value = DocxColor(hex);
    if (value != model::kAutoColor)
        props.SetProp(model::spFillColor, static_cast<std::int32_t>(value));
}

}  // namespace

model::TShape* ReadVmlPicture(DocxReadContext& rc, const TXML* container) {
    const TXML* shapeElement = XmlFindChild(container, "v:shape");
    if (IsEmptyXmlNode(shapeElement))
        shapeElement = XmlFindChild(container, "v:rect");
    bool hasWidth = false, hasHeight = false;
    const std::string style = DocxAttr(shapeElement, "style");
    std::size_t at = 0;
    while (at < style.size()) {
        std::size_t end = style.find(';', at);
        if (end == std::string::npos)
            end = style.size();
        const std::string declaration = style.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = declaration.substr(0, colon), value = declaration.substr(colon + 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        std::int64_t emu;
        if (name == "width" && ParseVmlLength(value, emu)) {
            rc.pictureWidth = emu;
            hasWidth = true;
        } else if (name == "height" && ParseVmlLength(value, emu)) {
            rc.pictureHeight = emu;
            hasHeight = true;
        }
    }
    const std::int64_t width = hasWidth ? rc.pictureWidth : 0;
    const std::int64_t height = hasHeight ? rc.pictureHeight : 0;
    model::TShape* shape = LoadRelatedPicture(rc, XmlFindChild(shapeElement, "v:imagedata"));
    if (shape) {
        model::TShapeProps& props = shape->Props();
        if (width) {
            props.scaleX = ScalePercent(width, props.naturalWidth);
            props.scaleY = ScalePercent(height, props.naturalHeight);
        }
        if (DocxAttr(XmlFindChild(shapeElement, "o:lock"), "aspectratio") == "t")
            props.SetProp(model::spLockAspectRatio, 1);
    } else if (DocxAttr(shapeElement, "o:hr") == "t") {
        shape = rc.doc.AddShape(std::make_unique<model::TShape>(&rc.doc));
        model::TShapeProps& props = shape->Props();
        if (width)
            props.SetProp(model::spWidthHR, static_cast<std::int32_t>(std::clamp<std::int64_t>(width * 20 / 12700, 0, 31680)));
        else
            props.SetProp(model::spPctHR, 1000);
        if (height)
            props.SetProp(model::spHeightHR, static_cast<std::int32_t>(std::clamp<std::int64_t>(height * 20 / 12700, 0, 31680)));
        const std::u16string percent = DocxAttrW(shapeElement, "o:hrpct");
        std::int32_t pct;
        if (percent.empty())
            props.SetProp(model::spPctHR, 1000);
        else
            props.SetProp(model::spPctHR, ParseDocxInt(percent, pct) ? pct : model::kNoShapeProp);
        const std::string align = DocxAttr(shapeElement, "o:hralign");
        props.SetProp(model::spAlignHR, align == "center" ? 1 : align == "right" ? 2 : 0);
        ReadRuleColor(props, DocxAttr(shapeElement, "fillcolor"));
        model::SetDefaultHorizontalLineProps(props);
        shape->MakeSolidColorGraphic();
    }
    rc.pictureWidth = 0;
    return shape;
}

void ReadVmlRun(DocxReadContext& rc, const TXML* container) {
    if (model::TShape* shape = ReadVmlPicture(rc, container))
        StoreInlineShape(rc, *shape);
}

}  // namespace formats
