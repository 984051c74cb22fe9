/*
 * Turns the document model's pictures and horizontal rules into WordprocessingML runs and collects
 * the picture bytes as media parts of the package. WriteDrawing handles shapes, passing rules on
 * to WriteHorizontalRule, while WriteVmlPicture writes the older VML form for bullets. Both
 * picture paths call WriteMediaPart, whose returned relationship belongs to the current part, so
 * currentPart_ must already point at the part that holds the run. An unreadable picture file does
 * not stop the writing: it sets mediaFailed_ and the XML is still completed.
 */
#include "formats/docx/DocxWriter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/XML.h"
#include "formats/docx/DocxPackage.h"
#include "formats/docx/DocxWriteContext.h"
#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/Shapes.h"

namespace formats {

namespace docx_write {

std::string DocxWriter::WriteMediaPart(model::TDocGraphic& picture) {
    // The number is used up even when the picture turns out to be a repeat, so names can have
    // gaps: pictures A, A, B give image1 and image3.
    const int number = ++mediaCounter_;
    const bool jpeg = picture.Kind() == model::GraphicKind::Jpeg;
    std::string bytes;
    if (jpeg) {
        // JPEG data is copied unchanged from the picture's file, which avoids compressing it a
        // second time. Other kinds are stored as PNG.
        std::ifstream in(picture.FileName(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A picture whose data cannot be read fails the save rather than losing the picture.
        if (!in.is_open() || bytes.empty())
            mediaFailed_ = true;
    } else {
        // The state is read before BuildPngCopy, because the picture is put back to unloaded only
        // if it was unloaded at the start and picture memory is now over its limit.
        const bool wasUnloaded = picture.IsUnloaded();
        bytes = picture.BuildPngCopy();
        if (wasUnloaded && model::IsPictureMemoryOverLimit())
            picture.SetUnloaded(true);
    }
    // The same picture twice is stored once.
    std::string name;
    for (const Media& earlier : media_)
        if (earlier.bytes.size() == bytes.size() && earlier.bytes == bytes &&
            earlier.name.ends_with(jpeg ? ".jpeg" : ".png"))
            name = earlier.name;
    if (name.empty()) {
        name = "image" + std::to_string(number) + (jpeg ? ".jpeg" : ".png");
        // The bytes are moved into media_, so they must not be used below this line. The flag
        // beside it records which of the two image types the package contains.
        media_.push_back({name, std::move(bytes)});
        (jpeg ? jpegUsed_ : pngUsed_) = true;
    }
    // A relationship is requested for a repeated picture too: the bytes are shared, but the
    // reference has to exist in the part being written now.
    return AddRelationship(*currentPart_, DocxRelationshipType("/image"), "media/" + name);
}

namespace {

// A twip is a twentieth of a point, so 1440 gives "72" and 30 gives "1.5". The %g format drops
// trailing zeros.
std::string Points(std::int32_t twips) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", twips * 0.05);
    return text;
}

}  // namespace

// Writes the rule as a VML rectangle. Width and height are left out when unset or not positive, so
// a rule of 1440 by 30 twips gets the style "width:72pt;height:1.5pt", and one with only a height
// gets no leading semicolon.
void DocxWriter::WriteHorizontalRule(const model::TShape& shape, TXML* run) {
    const model::TShapeProps& props = shape.Props();
    TXML* rect = XmlAddChild(XmlAddWChild(run, "pict"), "v:rect");
    std::string style;
    const std::int32_t width = props.GetProp(model::spWidthHR), height = props.GetProp(model::spHeightHR);
    if (width > 0 && width != model::kNoShapeProp)
        style = "width:" + Points(width) + "pt";
    if (height > 0 && height != model::kNoShapeProp)
        style += (style.empty() ? "" : ";") + std::string("height:") + Points(height) + "pt";
    if (!style.empty())
        XmlAddAttr(rect, "style", style);
    // Unlike width and height, a percentage of zero is written, so zero remains distinct from a
    // property that is not set.
    const std::int32_t percent = props.GetProp(model::spPctHR);
    if (percent >= 0 && percent != model::kNoShapeProp)
        XmlAddAttrInt(rect, "o:hrpct", percent);
    const std::int32_t align = props.GetProp(model::spAlignHR);
    XmlAddAttr(rect, "o:hralign", align == 1 ? "center" : align == 2 ? "right" : "left");
    XmlAddAttr(rect, "o:hrstd", "t");
    XmlAddAttr(rect, "o:hrnoshade", "t");
    XmlAddAttr(rect, "o:hr", "t");
    XmlAddAttr(rect, "fillcolor", "#" + Hex6(static_cast<std::uint32_t>(props.GetProp(model::spFillColor))));
    XmlAddAttr(rect, "stroked", "f");
}

void DocxWriter::WriteDrawing(model::TShape& shape, TXML* run) {
    if (shape.IsHorizontalRule()) {
        WriteHorizontalRule(shape, run);
        return;
    }
    const model::TShapeProps& props = shape.Props();
    const bool floating = props.wrapMode != model::wmInline;
    TXML* frame = XmlAddChild(XmlAddWChild(run, "drawing"), floating ? "wp:anchor" : "wp:inline");
    // Reads a property and puts the model's default in place of the "not set" value, so that this
    // value never reaches the XML.
    auto prop = [&](int id) {
        const std::int32_t v = props.GetProp(id);
        return v == model::kNoShapeProp ? model::ShapePropDefault(id) : v;
    };
    // Size in EMU, set by both branches below. It is written twice, in wp:extent and in a:ext, and
    // the two must agree.
    std::int64_t cx, cy;
    if (floating) {
        XmlAddAttrInt(frame, "distT", prop(model::spWrapDistTop));
        XmlAddAttrInt(frame, "distB", prop(model::spWrapDistBottom));
        XmlAddAttrInt(frame, "distL", prop(model::spWrapDistLeft));
        XmlAddAttrInt(frame, "distR", prop(model::spWrapDistRight));
        XmlAddAttr(frame, "simplePos", "0");
        XmlAddAttrInt(frame, "relativeHeight", props.zOrder);
        XmlAddAttr(frame, "behindDoc", prop(model::spBehindDocument) == 1 ? "1" : "0");
        XmlAddAttr(frame, "locked", "0");
        XmlAddAttr(frame, "layoutInCell", prop(model::spLayoutInCell) == 0 ? "0" : "1");
        XmlAddAttr(frame, "allowOverlap", "1");
        // The schema requires this element although simplePos="0" makes readers ignore its
        // coordinates. The children of wp:anchor have a fixed order, so the calls from here to
        // a:graphic cannot be rearranged freely.
        TXML* simple = XmlAddChild(frame, "wp:simplePos");
        XmlAddAttr(simple, "x", "0");
        XmlAddAttr(simple, "y", "0");
        static const char* const alignH[] = {"left", "center", "right", "inside", "outside"};
        static const char* const alignV[] = {"top", "center", "bottom", "inside", "outside"};
        static const char* const relH[] = {"margin", "page", "column", "character", "leftMargin", "rightMargin", "insideMargin", "outsideMargin"};
        static const char* const relV[] = {"margin", "page", "paragraph", "line", "topMargin", "bottomMargin", "insideMargin", "outsideMargin"};
        // Writes one axis. Position values 1 to 5 name an alignment, so 2 gives "center"; other
        // values give an offset from the shape's edge. At 635 EMU to the twip, an edge at 1440
        // becomes 914400, and the 64-bit product keeps large edges from overflowing.
        const auto position = [&](const char* name, const char* const* aligns, const char* const* relatives, int posId,
                                  int relId, LONG edge) {
            TXML* pos = XmlAddChild(frame, name);
            // The clamp keeps the index inside the eight-entry tables, whatever number the
            // property holds.
            XmlAddAttr(pos, "relativeFrom", relatives[std::clamp(prop(relId), 0, 7)]);
            const std::int32_t align = prop(posId);
            if (align >= 1 && align <= 5)
                XmlAddChild(pos, "wp:align")->Text = Utf8ToWide(aligns[align - 1]);
            else
                XmlAddChild(pos, "wp:posOffset")->Text = Utf8ToWide(std::to_string(static_cast<std::int64_t>(edge) * model::kEmuPerTwip));
        };
        position("wp:positionH", alignH, relH, model::spPosH, model::spPosRelH, props.rect.left);
        position("wp:positionV", alignV, relV, model::spPosV, model::spPosRelV, props.rect.top);
        cx = static_cast<std::int64_t>(props.rect.right - props.rect.left) * model::kEmuPerTwip;
        cy = static_cast<std::int64_t>(props.rect.bottom - props.rect.top) * model::kEmuPerTwip;
    } else {
        // Fitting to the page uses one scale for both axes, but only once fitScale is nonzero;
        // until then the picture's own scales apply.
        const bool fit = props.fitToPage && props.fitScale != 0;
        const std::int32_t scaleX = fit ? props.fitScale : props.scaleX, scaleY = fit ? props.fitScale : props.scaleY;
        // Adding 50 rounds the scaled size to a whole twip before the change to EMU: 1001 twips at
        // 50 percent give 50100 / 100 = 501 twips, then 318135 EMU.
        cx = static_cast<std::int64_t>((props.naturalWidth * static_cast<std::int64_t>(scaleX) + 50) / 100) * 12700 / 20;
        cy = static_cast<std::int64_t>((props.naturalHeight * static_cast<std::int64_t>(scaleY) + 50) / 100) * 12700 / 20;
    }
    TXML* extent = XmlAddChild(frame, "wp:extent");
    XmlAddAttr(extent, "cx", std::to_string(cx));
    XmlAddAttr(extent, "cy", std::to_string(cy));
    if (floating) {
        static const char* const wraps[] = {"", "wp:wrapTopAndBottom", "wp:wrapSquare", "wp:wrapNone", "wp:wrapTight", "wp:wrapThrough"};
        // The clamp starts at 1, so the empty name at index 0 is never used as an element name.
        const int mode = std::clamp(props.wrapMode, 1, 5);
        TXML* wrap = XmlAddChild(frame, wraps[mode]);
        if (mode == model::wmSquare || mode == model::wmTight || mode == model::wmThrough) {
            static const char* const sides[] = {"bothSides", "left", "right", "largest"};
            XmlAddAttr(wrap, "wrapText", sides[std::clamp(props.wrapSide, 0, 3)]);
        }
        if (mode == model::wmTight || mode == model::wmThrough) {
            TXML* polygon = XmlAddChild(wrap, "wp:wrapPolygon");
            const bool own = !props.wrapPolygon.empty();
            XmlAddAttr(polygon, "edited", own ? "1" : "0");
            // Wrap polygons use a square of 21600 units for the whole picture, so these corners
            // follow its outline at whatever size. The last point is the starting corner, as
            // WriteDocxWrapPolygon expects.
            static const std::vector<POINT> square = {{21600, 0}, {21600, 21600}, {0, 21600}, {0, 0}};
            WriteDocxWrapPolygon(polygon, own ? props.wrapPolygon : square);
        }
    }
    // Every drawing object of a document needs an id of its own; readers that check the package
    // take repeated ids for a damaged file.
    TXML* docPr = XmlAddChild(frame, "wp:docPr");
    XmlAddAttrInt(docPr, "id", ++drawingCounter_);
    XmlAddAttr(docPr, "name", "");
    const std::string drawingMain = DocxSchemaUri("/drawingml/2006/main");
    if (prop(model::spLockAspectRatio) == 1) {
        TXML* locks = XmlAddChild(XmlAddChild(frame, "wp:cNvGraphicFramePr"), "a:graphicFrameLocks");
        // The namespace is declared here and again on a:graphic because the two elements are
        // siblings, and a declaration on one does not reach the other.
        XmlAddAttr(locks, "xmlns:a", drawingMain);
        XmlAddAttr(locks, "noChangeAspect", "1");
    }
    TXML* graphic = XmlAddChild(frame, "a:graphic");
    XmlAddAttr(graphic, "xmlns:a", drawingMain);
    TXML* data = XmlAddChild(graphic, "a:graphicData");
    const std::string pictureUri = DocxSchemaUri("/drawingml/2006/picture");
    XmlAddAttr(data, "uri", pictureUri);
    TXML* pic = XmlAddChild(data, "pic:pic");
    XmlAddAttr(pic, "xmlns:pic", pictureUri);
    TXML* nv = XmlAddChild(pic, "pic:nvPicPr");
    TXML* cNvPr = XmlAddChild(nv, "pic:cNvPr");
    XmlAddAttr(cNvPr, "id", "0");
    XmlAddAttr(cNvPr, "name", "");
    XmlAddChild(nv, "pic:cNvPicPr");
    TXML* fill = XmlAddChild(pic, "pic:blipFill");
    XmlAddAttr(XmlAddChild(fill, "a:blip"), "r:embed", WriteMediaPart(shape.Picture()));
    XmlAddChild(fill, "a:srcRect");
    XmlAddChild(XmlAddChild(fill, "a:stretch"), "a:fillRect");
    TXML* spPr = XmlAddChild(pic, "pic:spPr");
    XmlAddAttr(spPr, "bwMode", "auto");
    TXML* xfrm = XmlAddChild(spPr, "a:xfrm");
    TXML* off = XmlAddChild(xfrm, "a:off");
    XmlAddAttr(off, "x", "0");
    XmlAddAttr(off, "y", "0");
    TXML* ext = XmlAddChild(xfrm, "a:ext");
    XmlAddAttr(ext, "cx", std::to_string(cx));
    XmlAddAttr(ext, "cy", std::to_string(cy));
    // Parent steps back from the new a:avLst to a:prstGeom, which is the element that carries the
    // prst attribute.
    XmlAddAttr(XmlAddChild(XmlAddChild(spPr, "a:prstGeom"), "a:avLst")->Parent, "prst", "rect");
    XmlAddChild(spPr, "a:noFill");
    if (props.fitToPage) {
        AddMarker(frame, "qlr:zoomToFitPage", "1");
    }
}

// Sizes are cut to whole twips here, not rounded as in WriteDrawing: 1001 twips at 50 percent give
// 500, written as 25pt. The scale used is the picture's own, even if fitToPage is set.
void DocxWriter::WriteVmlPicture(model::TShape& bullet, TXML* parent) {
    const model::TShapeProps& props = bullet.Props();
    TXML* shape = XmlAddChild(XmlAddWChild(parent, "pict"), "v:shape");
    XmlAddAttr(shape, "style", "width:" + Points(props.naturalWidth * props.scaleX / 100) + "pt;height:" +
                                   Points(props.naturalHeight * props.scaleY / 100) + "pt");
    TXML* data = XmlAddChild(shape, "v:imagedata");
    XmlAddAttr(data, "r:id", WriteMediaPart(bullet.Picture()));
    XmlAddAttr(data, "o:title", "");
}

}  // namespace docx_write

// The last point serves as the start and is also the final line, which closes the outline. The
// default square starts at 0,0 and runs through 21600,0, then 21600,21600, then 0,21600, back to
// 0,0. An empty list writes nothing.
void WriteDocxWrapPolygon(TXML* parent, const std::vector<POINT>& points) {
    if (points.empty())
        return;
    TXML* start = XmlAddChild(parent, "wp:start");
    XmlAddAttrInt(start, "x", points.back().x);
    XmlAddAttrInt(start, "y", points.back().y);
    for (const POINT& point : points) {
        TXML* line = XmlAddChild(parent, "wp:lineTo");
        XmlAddAttrInt(line, "x", point.x);
        XmlAddAttrInt(line, "y", point.y);
    }
}


}  // namespace formats
