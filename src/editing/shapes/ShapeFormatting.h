// The shape list's stacking order and the picture-format operations: copying a shape into
// another document, z-order values per layer, changing shape properties (z-order, inline and
// floating, moving anchors) and reducing the colours of pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/Document.h"
#include "model/Shapes.h"

namespace editing {

// A new shape in target with copies of the source's properties, sharing its picture's data
// file (the source picture is unloaded first); its picture memory is not counted again.
model::TShape* CopyShapeInto(model::TDoc& target, model::TShape& source);

// The layer a shape stacks in: the header/footer layer or the main layer.
inline int ShapeLayer(const model::TShape& shape) {
    return shape.anchorStory == model::Story::HeadersFooters ? model::Story::HeadersFooters : model::Story::Main;
}
// Where a shape stands in the text: an inline shape's character, or a floating shape's anchor
// mark. False when neither is found.
bool ShapeAnchorPosition(model::TDoc& document, const model::TShape& shape, model::DocPosition& out);
// Header/footer shapes first, then by z-order value.
void SortShapeList(model::TDoc& document);
// One more than the highest z-order value of the layer's floating shapes in the z-order (0 when
// there are none); except (when given) does not count.
std::int32_t NextZOrder(model::TDoc& document, int layer, const model::TShape* except = nullptr);
// A floating shape joins the header/footer layer while a header or footer is edited, and goes
// on top of its layer; an inline shape is left alone.
void AssignNewShapeZOrder(model::TDoc& document, model::TShape& shape);
// A floating shape in the z-order leaves it as an undoable step.
void RemoveShapeFromZOrder(model::TDoc& document, model::TShape& shape);

// Of the document's shapes other than except whose pictures hold decoded memory, the one whose
// picture was painted the fewest times, and of those the one loaded or painted least recently;
// null when there is none. The dispatcher's picture memory budget unloads it first.
model::TShape* LeastRecentlyUsedPicture(model::TDoc& document, const model::TShape* except);

// The palette of reduced pictures has 2^(bits + 1) colours; pictures with no more colours than
// that are left alone.
void ReducePictureColours(model::TDoc& document, int bits);

namespace FormatShapesMode {
enum : std::uint8_t { Properties = 0, Align = 1, Drag = 2, MoveAnchor = 3, ZOrder = 4 };
}
namespace ZOrderStep {
enum : std::uint8_t { Forward = 0, Backward = 1, ToFront = 2, ToBack = 3 };
}

struct FormatShapesData {
    std::uint8_t zOrderStep = 0;                 // mode 4
    std::vector<model::TShapeProps> properties;  // mode 0 (and mode 1 when given), one per shape in list order
    model::DocPosition anchor{};                 // modes 1 and 3: the new anchor
    std::int32_t alignment = 0;                  // mode 1 in the draft views: property 911
    RECT dragged{};                              // mode 2: the dragged rectangle
};

void FormatShapes(model::TDoc& document, const std::vector<model::TShape*>& shapes, int mode,
                  const FormatShapesData& data);

struct ReducePictureColoursArguments : ActionArguments {
    std::uint8_t bits = 3;
};

struct FormatShapesArguments : ActionArguments {
    std::vector<model::TShape*> shapes;
    std::uint8_t mode = 0;
    FormatShapesData data;
};

// Actions 56 and 85.
void InstallShapeFormatting();

}  // namespace editing
