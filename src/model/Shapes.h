// Pictures, horizontal rules and floating pictures in the text. A shape lives behind the value
// of a tag 28 (through its object handle), owns its picture data (TDocGraphic) and its Office
// drawing properties (TShapeProps), and knows how it is placed on a page and how text wraps
// around it. Coordinates are twips unless said otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Types.h"

namespace model {

class TDoc;
class TPar;
class TDocGraphic;
class TShape;
class TShapeProps;

// Office drawing property ids that the program handles by name.
enum ShapeProp : int {
    spShapeType = 1,
    spLockAspectRatio = 120,
    spPib = 260,
    spFillColor = 385,
    spFilled = 443,
    spLine = 508,
    spWrapPolygonVertices = 899,
    spWrapDistLeft = 900,
    spWrapDistTop = 901,
    spWrapDistRight = 902,
    spWrapDistBottom = 903,
    spPosH = 911,
    spPosRelH = 912,
    spPosV = 913,
    spPosRelV = 914,
    spPctHR = 915,
    spAlignHR = 916,
    spHeightHR = 917,
    spWidthHR = 918,
    spLayoutInCell = 944,
    spStandardHR = 946,
    spNoShadeHR = 947,
    spHorizRule = 948,
    spBehindDocument = 954,
};

inline constexpr std::int32_t kNoShapeProp = static_cast<std::int32_t>(0x80000000u);
inline constexpr int kPictureFrameShape = 75;
// TShape::flags: the shape takes no part in positioned-shape layout.
inline constexpr std::uint8_t kShapeExcluded = 0x04;
// Wrap polygons live in the shape's unit square.
inline constexpr int kWrapUnit = 21600;
inline constexpr int kEmuPerTwip = 635;

enum WrapMode : std::int32_t { wmInline = 0, wmTopBottom = 1, wmSquare = 2, wmNone = 3, wmTight = 4, wmThrough = 5 };
enum WrapSide : std::int32_t { wsBoth = 0, wsLeft = 1, wsRight = 2, wsLargest = 3 };

// The name of a named property ("" for others) and its default (kNoShapeProp when none).
std::string_view ShapePropName(int id);
std::int32_t ShapePropDefault(int id);
int ShapePropByName(std::string_view name);  // -1 when unknown

const std::vector<POINT>& DefaultWrapPolygon();

// Between inline and floating a picture keeps its size: made floating without a rectangle, its
// scaled natural size becomes the rectangle; made inline, the rectangle becomes its scales.
void CarrySizeAcrossFloating(TShapeProps& props, bool wasFloating);

// Makes the properties those of a standard horizontal line: a rectangle, filled without an
// outline, 30 twips high unless a positive height is given.
void SetDefaultHorizontalLineProps(TShapeProps& props);
// The thickness of a horizontal line's bar in twips: its height property, 30 when that is
// outside 2..31680. The line's box is kHorizontalRuleMargin taller, the bar centred in it.
std::int32_t HorizontalRuleHeight(const TShapeProps& props);
inline constexpr std::int32_t kHorizontalRuleMargin = 100;

// Reads an RTF document into a hidden document and copies its first shape's properties;
// the file formats wire it in at start-up.
using ShapeRtfReader = bool (*)(const std::string& rtf, TShapeProps& out);
void SetShapeRtfReader(ShapeRtfReader reader);

// Where an inline picture sits in its laid-out line (twips), and its paragraph's alignment
// (0 left, 1 centre, 2 right, 3 justified).
struct TInlineAnchor {
    int x = 0;
    int lineTop = 0;
    int spaceAbove = 0;
    int ascent = 0;
    int paragraphAlignment = 0;
};

class TShapeProps {
public:
    TShapeProps();

    std::int32_t GetProp(int id) const;
    bool HasProp(int id) const;
    // A default value (except for 120 and 944) or kNoShapeProp removes the pair.
    void SetProp(int id, std::int32_t value);
    void RemoveProp(int id);
    const std::vector<std::pair<std::int32_t, std::int32_t>>& Pairs() const { return pairs_; }

    void Assign(const TShapeProps& other) { *this = other; }
    bool Equals(const TShapeProps& other) const;
    bool HasWrapPolygon() const;

    // One "{\sp{\sn name}{\sv value}}" group per named pair, in id order.
    std::string ToRtf() const;

    // Reads shape-property groups like those ToRtf writes through the RTF reader (wired by the
    // file formats); false, leaving the properties alone, when unwired or unreadable.
    bool FromRtf(std::string_view groups);

    // Switches the shape owning these properties between inline and floating. To floating the
    // picture keeps its place on the line given by anchor; to inline its rectangle becomes scales.
    void ConvertFloating(TShape& shape, bool toFloating, const TInlineAnchor& anchor = {});

    std::int32_t naturalWidth = 0;
    std::int32_t naturalHeight = 0;
    std::int32_t scaleX = 100;
    std::int32_t scaleY = 100;
    std::uint8_t fitToPage = 0;
    std::int32_t fitScale = 100;
    std::int32_t wrapMode = wmInline;
    std::int32_t wrapSide = wsBoth;
    std::vector<POINT> wrapPolygon;
    std::int32_t zOrder = 0;
    RECT rect{};

private:
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs_;  // ascending id
};


// What layout knows about the page and the anchor when a floating shape is placed. Margins are
// those of the page as laid out (left and right already swapped for mirrored pages).
struct TShapePlacement {
    int pageWidth = 12240, pageHeight = 15840;
    int marginLeft = 1800, marginRight = 1800;
    int marginTop = 1440, marginBottom = 1440;                // as laid out
    int sectionTopMargin = 1440, sectionBottomMargin = 1440;  // the section's values
    int pageIndex = 0;
    int columnLeft = 0, columnWidth = 0;
    int indentLeft = 0, indentRight = 0;
    int anchorLineY = 0, anchorBoxTop = 0;
    bool viewWithoutPages = false;
    bool anchorInTable = false;
    bool inHeaderFooter = false;
};

// The placed rectangle of a floating shape from its stored offsets. In the views without pages
// the chosen alignment is kept in the shape.
RECT ResolveShapeRect(TShape& shape, const RECT& stored, const TShapePlacement& place);
// The inverse, after the user moved the shape to placed; updates the references it changes.
RECT RelativizeShapeRect(TShape& shape, const RECT& placed, const TShapePlacement& place);

class TShape {
public:
    explicit TShape(TDoc* document);
    ~TShape();
    TShape(const TShape&) = delete;
    TShape& operator=(const TShape&) = delete;

    std::uint32_t Handle() const { return handle_; }
    TDoc* Document() const { return document_; }
    TShapeProps& Props() { return *props_; }
    const TShapeProps& Props() const { return *props_; }
    TDocGraphic& Picture() { return *picture_; }
    // Hands the picture to another owner and gives this shape an empty one.
    std::unique_ptr<TDocGraphic> TakePicture();
    void SetPicture(std::unique_ptr<TDocGraphic> picture);

    bool IsHorizontalRule() const;
    std::pair<int, int> GetScalePercent() const;
    // The wrap mode; views without pages wrap every floating mode but 1 as a square.
    int GetWrapMode(bool viewWithoutPages) const;
    bool IsBehindOrTight() const;
    void ShiftWithParagraph(int dy);

    // The side text may take beside rect in a column [0, columnRight]: the largest side resolves
    // by where the shape's centre stands.
    int GetWrapSide(const RECT& rect, int columnRight) const;
    // The excluded area for text around rect within a column [0, columnRight].
    RECT GetWrapExclusion(const RECT& rect, int columnRight) const;
    // The shape's rectangle grown to its own wrap polygon.
    RECT GetWrapBounds() const;
    // Tight and through wrap: rectangles in eighths of a twip relative to the shape's rectangle,
    // cached until InvalidateWrap.
    const std::vector<RECT>& GetWrapRectangles();
    void InvalidateWrap();
    // Natural size in screen pixels, each at most 4000.
    std::pair<int, int> GetPixelSize() const;
    // The 8-pixel sizing handles around a screen rectangle, clockwise from the top left; the
    // edge-centre handles only on sides at least three handles long.
    static std::vector<RECT> GetHandleRects(const RECT& screen);
    // The wrap polygon scaled into a screen rectangle.
    std::vector<POINT> GetScreenWrapPolygon(const RECT& screen) const;
    // Handles 1-8 clockwise from the top left; factors scale the old size.
    void ResizeByHandle(int handle, double factorX, double factorY);
    // Replaces the picture by a 1 x 1 PNG of the fill colour.
    bool MakeSolidColorGraphic();

    std::uint8_t anchorStory = 0;
    std::uint8_t flags = 0;
    TPar* anchorParagraph = nullptr;  // not owned
    int anchorIndex = 0;
    void* pageBox = nullptr;          // layout's, not owned
    void* layoutRef = nullptr;
    RECT rect{};                      // placed, in document coordinates
    void* anchorBox = nullptr;        // layout's, not owned
    RECT rect2{};
    std::uint8_t layoutBytes[16] = {};
    std::uint8_t effectiveAlignment = 0;

    static constexpr std::uint8_t kWrapCached = 0x08;

private:
    TDoc* document_;  // not owned
    std::uint32_t handle_ = 0;
    std::unique_ptr<TDocGraphic> picture_;
    std::unique_ptr<TShapeProps> props_;
    std::vector<RECT> wrapRects_;
};

}  // namespace model
