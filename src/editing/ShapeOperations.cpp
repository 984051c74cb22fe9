/*
 * Undoes and redoes shape changes by exchanging the held state with the shape's or the document's,
 * so each run leaves the opposite state behind for the next. Changes to a picture or to properties
 * also drop the cached wrap outline and ask for layout from the stored paragraph.
 */
#include "editing/ShapeOperations.h"

#include <utility>

#include "model/ObjectHandles.h"

namespace editing {

namespace {

void ShapeParagraphChanged(model::TDoc& document, int paragraph) {
    if (paragraph >= 0 && paragraph < document.ParagraphCount())
        document.MarkChangedFromParagraph(paragraph);
}

}  // namespace

void TChangeShapeGraphicOperation::Undo(model::TDoc& document) {
    if (!shape_)
        return;
    // The current picture is taken out first, so that ownership passes to graphic_ and the next
    // run can put it back.
    std::unique_ptr<model::TDocGraphic> current = shape_->TakePicture();
    shape_->SetPicture(std::move(graphic_));
    graphic_ = std::move(current);
    shape_->InvalidateWrap();
    ShapeParagraphChanged(document, paragraph_);
}

void TFormatShapeOperation::Undo(model::TDoc& document) {
    if (!shape_)
        return;
    std::swap(shape_->Props(), props_);
    // The cached wrap outline was computed for the old properties.
    shape_->InvalidateWrap();
    ShapeParagraphChanged(document, paragraph_);
}

void TSelShapesOperation::Undo(model::TDoc& document) {
    std::swap(document.selectedShapes, shapes_);
    document.SetSwitch(model::DocSwitch::KeepSelectedShapes, true);
}

void TRemoveShapeFromZOrderOperation::Shift(model::TDoc& document, int step) {
    const auto* shape = model::LookupModelObjectAs<model::TShape>(shape_, model::ModelObjectKind::Shape);
    if (!shape)
        return;
    const std::int32_t place = shape->Props().zOrder;
    for (int i = 0; i < document.shapes.Count(); ++i) {
        auto* other = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(document.shapes.GetInt(i)),
                                                                model::ModelObjectKind::Shape);
        // Inline shapes have no part in this numbering, and the shape itself keeps its place.
        if (!other || other == shape || other->Props().wrapMode == model::wmInline)
            continue;
        std::int32_t& z = other->Props().zOrder;
        // With place 3, step 1 turns the others' 2, 3, 4 into 2, 4, 5, and step -1 turns them
        // back.
        if (step > 0 ? z >= place : z > place)
            z += step;
    }
}

}  // namespace editing
