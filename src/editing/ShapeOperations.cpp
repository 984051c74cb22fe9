#include "editing/ShapeOperations.h"

#include <utility>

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

}  // namespace editing
