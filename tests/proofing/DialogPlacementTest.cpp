#include "proofing/DialogPlacement.h"

#include <gtest/gtest.h>

#include "../framework/ShownMainForm.h"
#include "ShownDocument.h"
#include "framework/forms/Forms.h"
#include "layout/CaretScrolling.h"
#include "model/Document.h"
#include "proofing/autocorrect/TypingPopupForm.h"

namespace {

using namespace proofing;

class DialogPlacementTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ShowMainForm();
        model::SetDocumentServices(&shown_);
    }
    void TearDown() override {
        model::SetDocumentServices(nullptr);
        CloseMainForm();
    }
    // The document's text area over the main form's place on the screen.
    proofing_tests::ShownDocument shown_{RECT{50, 50, 650, 550}};
};

// A dialog placed low over the main window must not hide the caret's line: when it would, the
// view scrolls the caret up to its middle; a caret above the dialog stays where it is.
TEST_F(DialogPlacementTest, TheCaretLineIsKeptClearOfALowDialog) {
    TForm dialog(nullptr);
    dialog.SetBounds(0, 0, 300, 150);
    PlaceAtMainWindowBottom(dialog);
    EXPECT_EQ(dialog.Top() + dialog.Height(), main->Top() + main->Height());

    model::TDoc doc(true);
    doc.arrangement.canvas = SIZE{600, 5000};
    doc.caret.metrics = model::CaretMetrics{2, 20, 0, 0};
    const struct {
        int caretY;
        bool scrolls;
    } rows[] = {{1100, false}, {1300, true}, {1370, true}};
    for (const auto& row : rows) {
        doc.caret.position = POINT{100, row.caretY};
        doc.scroll = POINT{0, 900};
        KeepCaretClearOfForm(doc, dialog);
        EXPECT_EQ(doc.scroll.y != 900, row.scrolls) << row.caretY;
        RECT line{};
        ASSERT_TRUE(CaretLineOnScreen(doc, line));
        EXPECT_LT(line.bottom, dialog.Top()) << row.caretY;
        EXPECT_GT(line.top, 50) << row.caretY;
    }
}

}  // namespace
