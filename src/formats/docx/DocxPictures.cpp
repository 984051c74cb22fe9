// DOCX pictures: DrawingML ("w:drawing"), VML ("w:pict", "w:object") and VML horizontal rules,
// and external images, which become INCLUDEPICTURE fields for the linked-picture rules.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

#include "files/LinkedPictures.h"
#include "files/ReaderFields.h"
#include "files/UnpackedZip.h"
#include "formats/docx/DocxReadContext.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"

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

namespace {

// The package path of the picture an a:blip or v:imagedata names; empty for none. A linked
// picture is told through linked.
std::u16string RelatedPicturePath(DocxReadContext& rc, const TXML* element, std::u16string& linked) {
    std::u16string id;
    if (element->Name == "a:blip") {
        id = DocxAttrW(element, "r:embed");
        if (id.empty())
            id = DocxAttrW(element, "r:link");
    } else if (element->Name == "v:imagedata") {
        id = DocxAttrW(element, "r:id");
    }
    if (id.empty())
        return {};
    const TXML* relationship = DocxPackage::FindRelationship(rc.current, id);
    const std::u16string target = DocxAttrW(relationship, "Target");
    if (target.empty())
        return {};
    if (DocxAttr(relationship, "TargetMode") == "External") {
        linked = target;
        return {};
    }
    return DocxPackage::ResolveTarget(rc.current, target);
}

}  // namespace

std::unique_ptr<model::TShape> LoadRelatedPictureShape(DocxReadContext& rc, const TXML* element) {
    std::u16string linked;
    const std::u16string path = RelatedPicturePath(rc, element, linked);
    if (path.empty() || rc.open.temporaryFolder.empty())
        return nullptr;
    std::u16string file = rc.open.temporaryFolder + u"/picture" + Utf8ToWide(std::to_string(++rc.pictureCount));
    const std::u16string extension = SafeExtension(path);
    if (!extension.empty())
        file += u"." + extension;
    TUnpackedZip& zip = rc.package.Zip();
    if (!ExtractZipEntry(zip, zip.Prefix + path, file))
        return nullptr;
    return files::LoadPictureShape(rc.doc, WideToUtf8(file));
}

model::TShape* LoadRelatedPicture(DocxReadContext& rc, const TXML* element) {
    std::u16string linked;
    RelatedPicturePath(rc, element, linked);
    if (!linked.empty()) {
        AddIncludePicture(rc, linked);
        return nullptr;
    }
    std::unique_ptr<model::TShape> shape = LoadRelatedPictureShape(rc, element);
    return shape ? rc.doc.AddShape(std::move(shape)) : nullptr;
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

namespace {

// Maps a group's child coordinates to EMU of the drawing frame: X = x0 + sx × x.
struct GroupMap {
    double x0 = 0, y0 = 0, sx = 1, sy = 1;
    double X(double x) const { return x0 + sx * x; }
    double Y(double y) const { return y0 + sy * y; }
};

// The a:xfrm of a shape's properties: its offset and extent, and for a group the offset and
// extent of its children's coordinates; false without an offset and extent.
struct Transform {
    double x = 0, y = 0, cx = 0, cy = 0, chX = 0, chY = 0, chCx = 0, chCy = 0;
};
bool ReadTransform(const TXML* properties, Transform& t) {
    const TXML* xfrm = XmlFindChild(properties, "a:xfrm");
    std::int64_t v[8] = {};
    static const char* const kParts[4][3] = {
        {"a:off", "x", "y"}, {"a:ext", "cx", "cy"}, {"a:chOff", "x", "y"}, {"a:chExt", "cx", "cy"}};
    bool present[4] = {};
    for (int k = 0; k < 4; ++k) {
        const TXML* part = XmlFindChild(xfrm, kParts[k][0]);
        present[k] = !IsEmptyXmlNode(part) && ParseEmu(DocxAttrW(part, kParts[k][1]), v[2 * k]) &&
                     ParseEmu(DocxAttrW(part, kParts[k][2]), v[2 * k + 1]);
    }
    if (!present[0] || !present[1])
        return false;
    t = Transform{double(v[0]), double(v[1]), double(v[2]), double(v[3]), double(v[4]), double(v[5]), double(v[6]), double(v[7])};
    // A group without a child extent keeps its children's coordinates as its own.
    if (!present[2] || !present[3] || v[6] <= 0 || v[7] <= 0)
        t.chX = t.x, t.chY = t.y, t.chCx = t.cx, t.chCy = t.cy;
    return true;
}

// The map of a group's children, from the map of the group's own coordinates.
GroupMap ChildMap(const GroupMap& outer, const Transform& t) {
    GroupMap inner;
    inner.sx = outer.sx * (t.chCx > 0 ? t.cx / t.chCx : 1);
    inner.sy = outer.sy * (t.chCy > 0 ? t.cy / t.chCy : 1);
    inner.x0 = outer.X(t.x) - inner.sx * t.chX;
    inner.y0 = outer.Y(t.y) - inner.sy * t.chY;
    return inner;
}

// The pictures and drawn shapes of a group, its nested groups' included, in drawing order with
// their places. Text boxes are left out: their text comes in at the anchor.
void CollectGroupMembers(const DrawingTheme& theme, const TXML* group, const GroupMap& map,
                         std::vector<ArrangementMember>& out, int depth) {
    constexpr int kDeepestGroup = 16;
    if (depth > kDeepestGroup)
        return;
    for (int i = 0; i < group->Count(); ++i) {
        const TXML* child = group->Child(i);
        Transform t;
        ArrangementMember member;
        if (child->Name == "wpg:grpSp" || child->Name == "wpg:wgp") {
            if (ReadTransform(XmlFindChild(child, "wpg:grpSpPr"), t))
                CollectGroupMembers(theme, child, ChildMap(map, t), out, depth + 1);
        } else if (child->Name == "pic:pic") {
            member.image = XmlFindChild(XmlFindChild(child, "pic:blipFill"), "a:blip");
            if (!IsEmptyXmlNode(member.image) && ReadTransform(XmlFindChild(child, "pic:spPr"), t)) {
                member.place = EmuRect{map.X(t.x), map.Y(t.y), map.sx * t.cx, map.sy * t.cy};
                out.push_back(std::move(member));
            }
        } else if (child->Name == "wps:wsp" && IsEmptyXmlNode(XmlFindChild(child, "wps:txbx")) &&
                   ReadTransform(XmlFindChild(child, "wps:spPr"), t)) {
            member.place = EmuRect{map.X(t.x), map.Y(t.y), map.sx * t.cx, map.sy * t.cy};
            if (ReadDrawingMLShape(theme, child, member.place.width, member.place.height, member.shape))
                out.push_back(std::move(member));
        }
    }
}

// The drawing frame's own floating properties: wrapping, position, distances, stacking.
void ReadFloatingFrame(const TXML* frame, model::TShapeProps& props, bool& hasLeft, bool& hasTop) {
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
    static const std::pair<const char*, int> kDistances[] = {{"distL", model::spWrapDistLeft}, {"distT", model::spWrapDistTop},
                                                             {"distR", model::spWrapDistRight}, {"distB", model::spWrapDistBottom}};
    for (const auto& [name, id] : kDistances) {
        std::int32_t value;
        if (ParseDocxInt(DocxAttrW(frame, name), value))
            props.SetProp(id, value);
    }
}

void ReadAspectLock(const TXML* frame, model::TShapeProps& props) {
    const TXML* locks = XmlFindChild(XmlFindChild(frame, "wp:cNvGraphicFramePr"), "a:graphicFrameLocks");
    if (!DocxAttrW(locks, "noChangeAspect").empty())
        props.SetProp(model::spLockAspectRatio, DocxAttrSwitchOn(locks, "noChangeAspect") ? 1 : 0);
}

std::int64_t RoundEmu(double emu) {
    return std::isfinite(emu) ? static_cast<std::int64_t>(std::llround(std::clamp(emu, -2e12, 2e12))) : 0;
}

// A grouped picture's rectangle in twips: its place from the group's corner at (left, top),
// kept far within the range of a rectangle's numbers.
RECT PlacedRect(LONG left, LONG top, const EmuRect& place) {
    static constexpr std::int64_t kFarthest = 100000000;
    const auto twips = [](double emu) { return std::clamp<std::int64_t>(RoundEmu(emu) / model::kEmuPerTwip, -kFarthest, kFarthest); };
    const std::int64_t x = std::clamp<std::int64_t>(left + twips(place.x), -kFarthest, kFarthest);
    const std::int64_t y = std::clamp<std::int64_t>(top + twips(place.y), -kFarthest, kFarthest);
    return RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + twips(place.width)),
                static_cast<LONG>(y + twips(place.height))};
}

// A shape of one colour an inch square at 100 %, scaled as pictures are; null for no colour.
model::TShape* FilledRectangle(DocxReadContext& rc, std::uint32_t colour) {
    if (colour == model::kAutoColor)
        return nullptr;
    auto shape = std::make_unique<model::TShape>(&rc.doc);
    shape->Props().SetProp(model::spFillColor, static_cast<std::int32_t>(colour));
    if (!shape->MakeSolidColorGraphic())
        return nullptr;
    shape->Props().naturalWidth = shape->Props().naturalHeight = 1440;
    return rc.doc.AddShape(std::move(shape));
}

// Whether the model holds each member as a shape of its own: pictures and rectangles of one
// colour.
bool MembersAreShapes(const std::vector<ArrangementMember>& members) {
    return std::all_of(members.begin(), members.end(), [](const ArrangementMember& member) {
        return member.image || member.shape.IsPlainFilledRectangle();
    });
}

// PlacedFromThePageInACell: the layout places a shape anchored in a table cell from its cell.
// A drawing the file places from the page instead (form lines running across the page from a
// cell) would stand shifted into its cell, across the cell's text: it is left out, as it was
// before drawings were drawn.

// The members' extent from the frame's corner, for a frame that gives none.
void ExtentOfMembers(const std::vector<ArrangementMember>& members, double& width, double& height) {
    for (const ArrangementMember& member : members) {
        width = std::max(width, member.place.x + member.place.width);
        height = std::max(height, member.place.y + member.place.height);
    }
}

// The drawn objects of a DrawingML frame (wp:inline or wp:anchor) of cx × cy EMU, each at its
// place in the frame. Pictures and rectangles of one colour come as shapes of their own:
// floating ones where the frame puts them, the one of an inline frame inline. Anything else
// the model has no object for (lines, ellipses, arrows, freeforms, and the arrangement of an
// inline group) is drawn with the rest into one picture of the frame's place and size.
void PlaceDrawnObjects(DocxReadContext& rc, const TXML* frame, const std::vector<ArrangementMember>& members,
                       bool isInline, std::int64_t cx, std::int64_t cy) {
    if (members.empty())
        return;
    if (!MembersAreShapes(members) || (isInline && members.size() > 1)) {
        if (!isInline && rc.table.depth > 0 && !DocxAttr(frame, "layoutInCell").empty() &&
            !DocxAttrSwitchOn(frame, "layoutInCell"))
            return;  // see PlacedFromThePageInACell
        double width = double(cx), height = double(cy), margin = 0;
        if (width <= 0 && height <= 0)
            ExtentOfMembers(members, width, height);
        model::TShape* shape = DrawArrangement(rc, members, width, height, margin);
        if (!shape)
            return;
        model::TShapeProps& props = shape->Props();
        ReadAspectLock(frame, props);
        if (isInline) {
            StoreInlineShape(rc, *shape);
            return;
        }
        bool hasLeft = false, hasTop = false;
        ReadFloatingFrame(frame, props, hasLeft, hasTop);
        props.rect = PlacedRect(props.rect.left, props.rect.top, EmuRect{-margin, -margin, width + 2 * margin, height + 2 * margin});
        StoreFloatingShape(rc, *shape);
        return;
    }
    for (const ArrangementMember& member : members) {
        rc.pictureWidth = RoundEmu(member.place.width);
        rc.pictureHeight = RoundEmu(member.place.height);
        model::TShape* shape = member.image ? LoadRelatedPicture(rc, member.image) : FilledRectangle(rc, member.shape.fill);
        rc.pictureWidth = 0;
        if (!shape)
            continue;
        model::TShapeProps& props = shape->Props();
        props.scaleX = ScalePercent(RoundEmu(member.place.width), props.naturalWidth);
        props.scaleY = ScalePercent(RoundEmu(member.place.height), props.naturalHeight);
        ReadAspectLock(frame, props);
        if (isInline) {
            StoreInlineShape(rc, *shape);
            continue;
        }
        bool hasLeft = false, hasTop = false;  // without a position the offsets still count
        ReadFloatingFrame(frame, props, hasLeft, hasTop);
        // The frame's outline does not fit a group's pictures: each wraps around its own rectangle.
        if (members.size() > 1)
            props.wrapPolygon.clear();
        props.rect = PlacedRect(props.rect.left, props.rect.top, member.place);
        StoreFloatingShape(rc, *shape);
    }
}

// A group (wpg:wgp) or a drawing canvas is read as the drawn objects it holds at their places in
// the frame.
void ReadDrawingGroup(DocxReadContext& rc, const TXML* frame, const TXML* group, bool isInline, std::int64_t cx,
                      std::int64_t cy) {
    Transform own;
    GroupMap map;
    if (ReadTransform(XmlFindChild(group, "wpg:grpSpPr"), own)) {
        // The group's own place is the frame's: its offset is the frame's corner, its extent
        // the frame's extent.
        GroupMap frameMap;
        frameMap.sx = own.cx > 0 && cx > 0 ? double(cx) / own.cx : 1;
        frameMap.sy = own.cy > 0 && cy > 0 ? double(cy) / own.cy : 1;
        frameMap.x0 = -frameMap.sx * own.x;
        frameMap.y0 = -frameMap.sy * own.y;
        map = ChildMap(frameMap, own);
    }
    std::vector<ArrangementMember> members;
    CollectGroupMembers(rc.theme, group, map, members, 0);
    PlaceDrawnObjects(rc, frame, members, isInline, cx, cy);
}

}  // namespace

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
    const TXML* data = XmlFindChild(XmlFindChild(frame, "a:graphic"), "a:graphicData");
    // A drawing canvas (wpc:wpc) holds its drawn objects as a group does, placed from its corner.
    for (const char* kind : {"wpg:wgp", "wpc:wpc"})
        if (const TXML* group = XmlFindChild(data, kind); !IsEmptyXmlNode(group)) {
            ReadDrawingGroup(rc, frame, group, isInline, hasCx ? cx : 0, hasCy ? cy : 0);
            return;
        }
    // A shape of its own (a line, an arrow, a filled outline) is drawn as a group of one.
    if (const TXML* drawn = XmlFindChild(data, "wps:wsp"); !IsEmptyXmlNode(drawn)) {
        ArrangementMember member;
        member.place = EmuRect{0, 0, double(hasCx ? cx : 0), double(hasCy ? cy : 0)};
        if (IsEmptyXmlNode(XmlFindChild(drawn, "wps:txbx")) && member.place.width >= 0 && member.place.height >= 0 &&
            ReadDrawingMLShape(rc.theme, drawn, member.place.width, member.place.height, member.shape))
            PlaceDrawnObjects(rc, frame, {member}, isInline, member.place.width, member.place.height);
        return;
    }
    rc.pictureWidth = hasCx ? cx : 0;
    rc.pictureHeight = hasCy ? cy : 0;
    const TXML* blip = XmlFindChild(XmlFindChild(XmlFindChild(data, "pic:pic"), "pic:blipFill"), "a:blip");
    model::TShape* shape = LoadRelatedPicture(rc, blip);
    const std::int64_t width = rc.pictureWidth, height = rc.pictureHeight;
    rc.pictureWidth = 0;
    if (!shape)
        return;
    model::TShapeProps& props = shape->Props();
    ReadAspectLock(frame, props);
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
    bool hasLeft = false, hasTop = false;
    ReadFloatingFrame(frame, props, hasLeft, hasTop);
    if (hasLeft && hasCx)
        props.rect.right = props.rect.left + static_cast<LONG>(cx / model::kEmuPerTwip);
    if (hasTop && hasCy)
        props.rect.bottom = props.rect.top + static_cast<LONG>(cy / model::kEmuPerTwip);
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
    const std::uint32_t value = VmlColor(color);
    if (value != model::kAutoColor)
        props.SetProp(model::spFillColor, static_cast<std::int32_t>(value));
}

}  // namespace

namespace {

// The declarations of a VML style attribute ("name:value;..."), names and values trimmed.
std::vector<std::pair<std::string, std::string>> VmlStyle(const std::string& style) {
    std::vector<std::pair<std::string, std::string>> declarations;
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
        declarations.emplace_back(std::move(name), std::move(value));
    }
    return declarations;
}

// The place a VML shape's style gives it: left/top (or margin-left/margin-top), width and
// height, in the parent group's coordinates (withUnit false) or as lengths in EMU.
EmuRect VmlPlace(const TXML* element, bool withUnit) {
    EmuRect place;
    for (const auto& [name, value] : VmlStyle(DocxAttr(element, "style"))) {
        double v = 0;
        if (!ParseVmlNumber(value, withUnit, v))
            continue;
        if (name == "left" || name == "margin-left")
            place.x = v;
        else if (name == "top" || name == "margin-top")
            place.y = v;
        else if (name == "width")
            place.width = v;
        else if (name == "height")
            place.height = v;
    }
    return place;
}

// A pair of numbers of a group's coordinates ("10,20").
bool VmlCoordinatePair(const std::string& text, double& a, double& b) {
    const std::size_t comma = text.find(',');
    return comma != std::string::npos && ParseVmlNumber(text.substr(0, comma), false, a) &&
           ParseVmlNumber(text.substr(comma + 1), false, b);
}

// The map of a VML group's children: its coordorigin and coordsize onto its place.
GroupMap VmlChildMap(const GroupMap& outer, const TXML* group, const EmuRect& place) {
    double origin[2] = {0, 0}, size[2] = {place.width, place.height};
    for (const auto& [attribute, pair] : {std::pair{"coordorigin", origin}, std::pair{"coordsize", size}}) {
        double a = 0, b = 0;
        if (VmlCoordinatePair(DocxAttr(group, attribute), a, b))
            pair[0] = a, pair[1] = b;
    }
    Transform t;
    t.x = place.x, t.y = place.y, t.cx = place.width, t.cy = place.height;
    t.chX = origin[0], t.chY = origin[1];
    t.chCx = size[0] > 0 ? size[0] : place.width;
    t.chCy = size[1] > 0 ? size[1] : place.height;
    return ChildMap(outer, t);
}

// The pictures and drawn shapes of a VML group, its nested groups' included, with their places.
// Text boxes are left out: their text comes in at the anchor.
void CollectVmlGroupMembers(const TXML* group, const GroupMap& map, std::vector<ArrangementMember>& out, int depth) {
    constexpr int kDeepestGroup = 16;
    if (depth > kDeepestGroup)
        return;
    for (int i = 0; i < group->Count(); ++i) {
        const TXML* child = group->Child(i);
        const EmuRect place = VmlPlace(child, false);
        ArrangementMember member;
        member.place = EmuRect{map.X(place.x), map.Y(place.y), map.sx * place.width, map.sy * place.height};
        if (child->Name == "v:group") {
            CollectVmlGroupMembers(child, VmlChildMap(map, child, place), out, depth + 1);
            continue;
        }
        if (const TXML* data = XmlFindChild(child, "v:imagedata"); !IsEmptyXmlNode(data)) {
            member.image = data;
            out.push_back(std::move(member));
            continue;
        }
        if (!IsEmptyXmlNode(XmlFindChild(child, "v:textbox")))
            continue;
        std::vector<std::pair<double, double>> points;
        if (child->Name == "v:line") {
            double x1, y1, x2, y2;
            if (!VmlCoordinatePair(DocxAttr(child, "from"), x1, y1) || !VmlCoordinatePair(DocxAttr(child, "to"), x2, y2))
                continue;
            points = {{map.X(x1), map.Y(y1)}, {map.X(x2), map.Y(y2)}};
            member.shape.flipH = x2 < x1;
            member.shape.flipV = y2 < y1;
        } else if (child->Name == "v:polyline") {
            std::string list = DocxAttr(child, "points");
            std::replace(list.begin(), list.end(), ' ', ',');
            std::vector<double> numbers;
            for (std::size_t at = 0; at < list.size() && numbers.size() < 8192;) {
                std::size_t end = list.find(',', at);
                end = end == std::string::npos ? list.size() : end;
                double v;
                if (end > at && ParseVmlNumber(list.substr(at, end - at), false, v))
                    numbers.push_back(v);
                at = end + 1;
            }
            for (std::size_t k = 0; k + 1 < numbers.size(); k += 2)
                points.emplace_back(map.X(numbers[k]), map.Y(numbers[k + 1]));
        }
        if (!points.empty()) {
            // The place is the points' box; the points are kept from its corner.
            double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
            for (const auto& [x, y] : points)
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
            member.place = EmuRect{left, top, right - left, bottom - top};
            for (auto& [x, y] : points)
                x -= left, y -= top;
        }
        for (const auto& [name, value] : VmlStyle(DocxAttr(child, "style"))) {
            if (name == "rotation")
                member.shape.rotation = std::strtod(value.c_str(), nullptr);
            else if (name == "flip")
                member.shape.flipH = value.find('x') != std::string::npos, member.shape.flipV = value.find('y') != std::string::npos;
        }
        if (std::isfinite(member.shape.rotation) &&
            ReadVmlShape(child, member.place.width, member.place.height, member.shape, points))
            out.push_back(std::move(member));
    }
}

// The drawn objects of a VML group, or a VML shape of its own, at place (EMU from the anchor),
// as a DrawingML frame's are: floating where the element is placed absolutely, else inline.
void PlaceVmlDrawing(DocxReadContext& rc, const TXML* element, const EmuRect& place,
                     const std::vector<ArrangementMember>& members) {
    bool floating = false;
    std::string relativeH, relativeV;
    for (const auto& [name, value] : VmlStyle(DocxAttr(element, "style"))) {
        if (name == "position")
            floating = value == "absolute";
        else if (name == "mso-position-horizontal-relative")
            relativeH = value;
        else if (name == "mso-position-vertical-relative")
            relativeV = value;
    }
    floating = floating && !rc.doc.Switch(57) && !rc.inNote;
    // Placed from the page's column rather than the table cell it is anchored in.
    const std::string inCell = DocxAttr(element, "o:allowincell");
    const bool placedFromThePage = inCell == "f" || inCell == "false";
    static const char* const kRelH[] = {"margin", "page", "text", "char"};
    static const char* const kRelV[] = {"margin", "page", "text", "line"};
    static const std::pair<const char*, int> kWraps[] = {{"square", model::wmSquare}, {"topAndBottom", model::wmTopBottom},
                                                         {"tight", model::wmTight}, {"through", model::wmThrough}};
    const std::string wrapType = DocxAttr(XmlFindChild(element, "w10:wrap"), "type");
    // Placed from the column and the paragraph unless the element says otherwise; without a wrap
    // it stands in front of the text.
    const auto placeFloating = [&](model::TShape& shape, const EmuRect& at) {
        model::TShapeProps& props = shape.Props();
        props.SetProp(model::spPosRelH, 2);
        props.SetProp(model::spPosRelV, 2);
        for (int k = 0; k < 4; ++k) {
            if (relativeH == kRelH[k])
                props.SetProp(model::spPosRelH, k);
            if (relativeV == kRelV[k])
                props.SetProp(model::spPosRelV, k);
        }
        props.wrapMode = model::wmNone;
        for (const auto& [name, mode] : kWraps)
            if (wrapType == name)
                props.wrapMode = mode;
        if (placedFromThePage)
            props.SetProp(model::spLayoutInCell, 0);
        props.rect = PlacedRect(0, 0, EmuRect{place.x + at.x, place.y + at.y, at.width, at.height});
        StoreFloatingShape(rc, shape);
    };
    if (members.empty())
        return;
    if (!MembersAreShapes(members) || (!floating && members.size() > 1)) {
        if (floating && rc.table.depth > 0 && placedFromThePage)
            return;  // see PlacedFromThePageInACell
        double margin = 0;
        model::TShape* shape = DrawArrangement(rc, members, place.width, place.height, margin);
        if (!shape)
            return;
        if (floating)
            placeFloating(*shape, EmuRect{-margin, -margin, place.width + 2 * margin, place.height + 2 * margin});
        else
            StoreInlineShape(rc, *shape);
        return;
    }
    for (const ArrangementMember& member : members) {
        model::TShape* shape = member.image ? LoadRelatedPicture(rc, member.image) : FilledRectangle(rc, member.shape.fill);
        if (!shape)
            continue;
        model::TShapeProps& props = shape->Props();
        props.scaleX = ScalePercent(RoundEmu(member.place.width), props.naturalWidth);
        props.scaleY = ScalePercent(RoundEmu(member.place.height), props.naturalHeight);
        if (floating)
            placeFloating(*shape, member.place);
        else
            StoreInlineShape(rc, *shape);
    }
}

// A VML group (v:group) is read as the drawn objects it holds.
void ReadVmlGroup(DocxReadContext& rc, const TXML* group) {
    const EmuRect place = VmlPlace(group, true);
    // The group's own coordinates start at its corner.
    const GroupMap map = VmlChildMap(GroupMap{}, group, EmuRect{0, 0, place.width, place.height});
    std::vector<ArrangementMember> members;
    CollectVmlGroupMembers(group, map, members, 0);
    PlaceVmlDrawing(rc, group, place, members);
}

// A VML shape of its own that draws (a line, an oval, a filled or outlined outline; neither a
// picture, a text box nor a rule), read as a group of one; false when the container holds none.
bool ReadVmlDrawnShape(DocxReadContext& rc, const TXML* container) {
    for (int i = 0; i < container->Count(); ++i) {
        const TXML* element = container->Child(i);
        static const char* const kDrawn[] = {"v:line", "v:oval", "v:roundrect", "v:rect", "v:shape"};
        if (std::none_of(std::begin(kDrawn), std::end(kDrawn), [&](const char* name) { return element->Name == name; }) ||
            !IsEmptyXmlNode(XmlFindChild(element, "v:imagedata")) || !IsEmptyXmlNode(XmlFindChild(element, "v:textbox")) ||
            DocxAttr(element, "o:hr") == "t")
            continue;
        ArrangementMember member;
        EmuRect place = VmlPlace(element, true);
        if (element->Name == "v:line") {
            // Its ends are lengths from the anchor ("252pt,146.8pt").
            double ends[4];
            bool read = true;
            for (int k = 0; k < 2; ++k) {
                const std::string text = DocxAttr(element, k == 0 ? "from" : "to");
                const std::size_t comma = text.find(',');
                read = read && comma != std::string::npos && ParseVmlNumber(text.substr(0, comma), true, ends[2 * k]) &&
                       ParseVmlNumber(text.substr(comma + 1), true, ends[2 * k + 1]);
            }
            if (!read)
                continue;
            place = EmuRect{std::min(ends[0], ends[2]), std::min(ends[1], ends[3]), std::fabs(ends[2] - ends[0]),
                            std::fabs(ends[3] - ends[1])};
            member.shape.flipH = ends[2] < ends[0];
            member.shape.flipV = ends[3] < ends[1];
        }
        member.place = EmuRect{0, 0, place.width, place.height};
        if (!ReadVmlShape(element, place.width, place.height, member.shape))
            continue;
        PlaceVmlDrawing(rc, element, place, {member});
        return true;
    }
    return false;
}

}  // namespace

model::TShape* ReadVmlPicture(DocxReadContext& rc, const TXML* container) {
    const TXML* shapeElement = XmlFindChild(container, "v:shape");
    if (IsEmptyXmlNode(shapeElement))
        shapeElement = XmlFindChild(container, "v:rect");
    bool hasWidth = false, hasHeight = false;
    for (const auto& [name, value] : VmlStyle(DocxAttr(shapeElement, "style"))) {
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
        // A style without a height leaves the height as it is, as a drawing without one does.
        if (width) {
            props.scaleX = ScalePercent(width, props.naturalWidth);
            if (height)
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
    if (const TXML* group = XmlFindChild(container, "v:group"); !IsEmptyXmlNode(group)) {
        ReadVmlGroup(rc, group);
        return;
    }
    if (model::TShape* shape = ReadVmlPicture(rc, container)) {
        StoreInlineShape(rc, *shape);
        return;
    }
    ReadVmlDrawnShape(rc, container);
}

}  // namespace formats
