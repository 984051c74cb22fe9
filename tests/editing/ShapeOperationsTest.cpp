#include "editing/ShapeOperations.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EditingFakes.h"

namespace {

class ShapeOperationsTest : public editing_test::EditingTest {};

TEST_F(ShapeOperationsTest, PictureAndPropertiesSwapBackAndForth) {
    auto doc = MakeDoc(1);
    model::TShape shape(doc.get());
    model::TDocGraphic* original = &shape.Picture();
    auto replacement = std::make_unique<model::TDocGraphic>(nullptr);
    model::TDocGraphic* fresh = replacement.get();
    editing::TChangeShapeGraphicOperation picture(&shape, std::move(replacement), 0);
    model::TShapeProps wide = shape.Props();
    wide.zOrder = 4;
    wide.wrapPolygon = {{0, 0}, {10, 0}, {10, 10}};
    editing::TFormatShapeOperation format(&shape, 0, wide);
    for (int round = 0; round < 2; ++round) {
        picture.Redo(*doc);
        format.Redo(*doc);
        EXPECT_EQ(fresh, &shape.Picture());
        EXPECT_EQ(4, shape.Props().zOrder);
        EXPECT_EQ(3u, shape.Props().wrapPolygon.size());
        EXPECT_EQ(0, shape.flags & model::TShape::kWrapCached);
        format.Undo(*doc);
        picture.Undo(*doc);
        EXPECT_EQ(original, &shape.Picture());
        EXPECT_EQ(0, shape.Props().zOrder);
        EXPECT_TRUE(shape.Props().wrapPolygon.empty());
    }
}

TEST_F(ShapeOperationsTest, SelectionSwapsAndKeepsTheShapeSelection) {
    auto doc = MakeDoc(1);
    doc->selectedShapes = {7};
    editing::TSelShapesOperation op({1, 2});
    op.Redo(*doc);
    EXPECT_EQ((std::vector<std::uint32_t>{1, 2}), doc->selectedShapes);
    EXPECT_TRUE(doc->Switch(model::DocSwitch::KeepSelectedShapes));
    op.Undo(*doc);
    EXPECT_EQ((std::vector<std::uint32_t>{7}), doc->selectedShapes);
}

}  // namespace
