// Drawn shapes of DOCX drawings (lines, ellipses, arrows, freeforms and the other outlines of
// DrawingML and VML): their outlines, fills and lines with theme colours resolved, and the one
// picture an arrangement of them and of pictures is drawn into where the model has no object
// of its own for them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/XML.h"

namespace model {
class TShape;
}

namespace formats {

class DocxReadContext;

// Where a drawn object of a group stands: EMU from the drawing frame's top left corner.
struct EmuRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// The theme's colour scheme ("dk1", "lt1", "accent1" ... as Windows colours) and the widths of
// its line styles in EMU, first style first.
struct DrawingTheme {
    std::unordered_map<std::string, std::uint32_t> colors;
    std::vector<double> lineWidths;
};
void ReadDrawingTheme(const TXML* themeElements, DrawingTheme& theme);

// The colour of a DrawingML colour element (a:srgbClr, a:schemeClr, a:sysClr, a:prstClr,
// a:scrgbClr) among holder's children, its shade, tint and luminance changes applied;
// kAutoColor when holder has none. phClr stands for placeholder.
std::uint32_t DrawingColor(const DrawingTheme& theme, const TXML* holder, std::uint32_t placeholder);

// One outline of a drawn shape: points in EMU from the shape's corner, before its rotation and
// flips.
struct DrawnPath {
    std::vector<std::pair<double, double>> points;
    bool closed = true;
    bool filled = true;
    bool stroked = true;
};

struct DrawnShape {
    std::vector<DrawnPath> paths;
    double rotation = 0;  // degrees clockwise about the centre
    bool flipH = false, flipV = false;
    std::uint32_t fill;   // kAutoColor: none
    std::uint32_t line;   // kAutoColor: none
    double lineWidth = 9525;
    bool headArrow = false, tailArrow = false;  // on the first and last point of an open outline
    DrawnShape();
    bool Draws() const;
    // A rectangle of one colour without an outline, unturned: the model holds it as a shape.
    bool IsPlainFilledRectangle() const;
};

// A DrawingML shape (wps:wsp) of width × height EMU: its geometry, fill and line, from its
// properties or else its style's references; the transform's rotation and flips. False when
// it draws nothing.
bool ReadDrawingMLShape(const DrawingTheme& theme, const TXML* shape, double width, double height, DrawnShape& out);

// A VML shape (v:rect, v:roundrect, v:oval, v:line, v:polyline, v:shape) of width × height EMU:
// a line runs from corner to corner (the caller flips it as its ends run), a polyline's points
// are given in EMU by the caller. False when it draws nothing.
bool ReadVmlShape(const TXML* element, double width, double height, DrawnShape& out,
                  const std::vector<std::pair<double, double>>& polyline = {});

// A number of a VML group's coordinates ("1440"), or a length with its unit ("36pt", "1in",
// "2cm", "10mm", "96px"; points without one) in EMU when withUnit; false when it is neither.
bool ParseVmlNumber(const std::string& value, bool withUnit, double& out);

// A VML colour ("#RRGGBB", "#RGB", a colour name, "red [10]"); kAutoColor for none.
std::uint32_t VmlColor(const std::string& text);

// One member of an arrangement: a picture (its a:blip or v:imagedata) or a drawn shape, at its
// place in the arrangement.
struct ArrangementMember {
    const TXML* image = nullptr;
    DrawnShape shape;
    EmuRect place;
};

// The members drawn in order into one metafile picture of width × height EMU and a margin
// around it for the lines and arrowheads that reach past their boxes: a shape of that natural
// size at 100 %, the margin in EMU told; null when nothing could be drawn.
model::TShape* DrawArrangement(DocxReadContext& rc, const std::vector<ArrangementMember>& members, double width,
                               double height, double& margin);

}  // namespace formats
