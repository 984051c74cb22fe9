// A floating shape for the mouse tests: one inch square, wrapped square, anchored in
// paragraph 1 and placed on page 1 from the page's edges, with the view scrolled to the top.
#pragma once

#include <memory>

#include "docwindow/DocHitTest.h"
#include "layout/Boxes.h"
#include "model/Document.h"
#include "model/Shapes.h"
#include "platform/testing/GuiHarness.h"

namespace docwindow_tests {

struct ShapeOnPage {
    model::TShape* shape = nullptr;
    layout::TPage* page = nullptr;
    RECT canvas{};  // the shape's rectangle in canvas pixels
};

inline ShapeOnPage AddShapeOnFirstPage(model::TDoc& doc, testing_support::GuiHarness& gui) {
    auto owned = std::make_unique<model::TShape>(&doc);
    owned->Props().wrapMode = model::wmSquare;
    owned->Props().rect = RECT{4000, 5000, 5440, 6440};
    // Placed from the page's edges, as its rectangle on the page says.
    owned->Props().SetProp(model::spPosRelH, 1);
    owned->Props().SetProp(model::spPosRelV, 1);
    owned->rect = RECT{4000, 5000, 5440, 6440};
    owned->anchorParagraph = doc.Paragraph(1);
    ShapeOnPage placed;
    placed.shape = doc.AddShape(std::move(owned));
    placed.page = doc.pages.GetAs<layout::TPage>(0);
    if (!placed.page->Shapes)
        placed.page->Shapes = new TList;
    placed.page->Shapes->Add(placed.shape);
    doc.ScrollTo(0, 0);
    gui.RunUntilIdle();
    placed.canvas = docwindow::ShapeCanvasRect(doc, *placed.page, *placed.shape);
    return placed;
}

}  // namespace docwindow_tests
