// The Picture dialog: wrapping tiles on the copies, sizes with a locked aspect ratio, the info
// text, and the dialog over an inline and a floating picture.
#include <gtest/gtest.h>

#include <memory>

#include "../DialogWorld.h"
#include "commands/Command.h"
#include "dialogs/DialogServices.h"
#include "dialogs/format/ShpFormat.h"
#include "editing/UndoHistory.h"
#include "editing/shapes/ShapeFormatting.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/controls/ComCtrls.h"
#include "framework/graphics/Jpeg.h"
#include "framework/Streams.h"
#include "framework/testing/DialogDriver.h"
#include "model/DocGraphic.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

std::string MakeJpeg(int width, int height) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    TJPEGImage jpeg;
    jpeg.Compress(&bitmap);
    TMemoryStream stream;
    jpeg.SaveToStream(stream);
    return stream.Bytes();
}

model::TShapeProps Inline(std::int32_t width, std::int32_t height) {
    model::TShapeProps p;
    p.naturalWidth = width;
    p.naturalHeight = height;
    return p;
}

TEST(PictureSizes, ALockedAspectFollowsAndScalesStayAboveFivePercent) {
    model::TShapeProps locked = Inline(2000, 1000);
    locked.SetProp(model::spLockAspectRatio, 1);
    dialogs::ApplyPictureSize(locked, dialogs::SizeField::Width, 1000, dialogs::PictureAspect(locked));
    EXPECT_EQ(locked.scaleX, 50);
    EXPECT_EQ(locked.scaleY, 50);
    dialogs::ApplyPictureSize(locked, dialogs::SizeField::ScaleX, 1, 2.0);
    EXPECT_EQ(locked.scaleX, 5);
    EXPECT_EQ(locked.scaleY, 5);

    model::TShapeProps free = Inline(2000, 1000);
    dialogs::ApplyPictureSize(free, dialogs::SizeField::Height, 3000, 2.0);
    EXPECT_EQ(free.scaleX, 100);
    EXPECT_EQ(free.scaleY, 300);

    model::TShapeProps floating = Inline(2000, 1000);
    floating.wrapMode = model::wmSquare;
    floating.rect = {100, 200, 2100, 1200};
    floating.SetProp(model::spLockAspectRatio, 1);
    dialogs::ApplyPictureSize(floating, dialogs::SizeField::Height, 500, dialogs::PictureAspect(floating));
    EXPECT_EQ(floating.rect.bottom, 700);
    EXPECT_EQ(floating.rect.right, 1100);
}

TEST(PictureWrapping, TilesSetTheKindAndTightTracesAPolygonThatSquareKeeps) {
    model::TShape shape(nullptr);
    model::TShapeProps copy = Inline(1440, 1440);
    for (int tile = 0; tile < dialogs::kWrapTiles; ++tile) {
        dialogs::ApplyWrapTile(shape, copy, tile);
        EXPECT_EQ(dialogs::WrapTileOf(copy), tile);
    }
    copy = Inline(1440, 1440);
    dialogs::ApplyWrapTile(shape, copy, 2);  // tight
    EXPECT_EQ(copy.wrapMode, model::wmTight);
    EXPECT_GE(copy.wrapPolygon.size(), 3u);  // traced (a blank picture gives the square)
    EXPECT_EQ(copy.GetProp(model::spBehindDocument), 1);
    EXPECT_EQ(copy.rect.right - copy.rect.left, 1440);  // the inline size carries over
    const std::vector<POINT> traced = copy.wrapPolygon;
    dialogs::ApplyWrapTile(shape, copy, 1);  // square
    EXPECT_EQ(copy.wrapPolygon.size(), traced.size());
    EXPECT_FALSE(copy.HasProp(model::spBehindDocument));
}

class ShpFormatTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        model::SetPictureTempFolder(folder.Path().string());
        dialogs::PictureDialogLastPage = 0;
    }
    void TearDown() override {
        model::SetPictureTempFolder(std::string());
        DialogWorld::TearDown();
    }
};

TEST_F(ShpFormatTest, TheInfoEndsWithThePixelSizeOfOneJpegOnly) {
    model::TShape jpeg(nullptr);
    const std::string bytes = MakeJpeg(800, 600);
    ASSERT_TRUE(jpeg.Picture().SetDataFile(std::string(), bytes.data(), bytes.size()));
    const std::u16string one = dialogs::PictureInfoText({&jpeg});
    EXPECT_NE(one.find(u"Graphic format: JPEG"), std::u16string::npos);
    EXPECT_NE(one.find(u"Original size in pixels: 800 x 600"), std::u16string::npos);
    model::TShape other(nullptr);
    const std::u16string two = dialogs::PictureInfoText({&jpeg, &other});
    EXPECT_NE(two.find(u"Graphic formats: JPEG (1)"), std::u16string::npos);
    EXPECT_NE(two.find(u"Total graphic file size"), std::u16string::npos);
    EXPECT_EQ(two.find(u"Original size"), std::u16string::npos);
}

TEST_F(ShpFormatTest, AnInlineAndASquarePictureShowNoTileAndTheFloatingPosition) {
    model::TShape a(nullptr), b(nullptr);
    std::vector<model::TShapeProps> copies{Inline(1440, 720), Inline(1440, 720)};
    copies[1].wrapMode = model::wmSquare;
    copies[1].rect = {360, 720, 1800, 1440};
    const std::vector<model::TShapeProps> before = copies;
    DialogDriver driver;
    driver.OnModal("Pictures (2)", [&](FormDriver& f) {
        for (int t = 0; t < dialogs::kWrapTiles; ++t)
            EXPECT_FALSE(f.IsChecked("Tile" + std::to_string(t))) << t;
        EXPECT_TRUE(f.IsEnabled("ZoomPageBox"));
        auto& form = *dynamic_cast<dialogs::TShpFormatForm*>(f.Form());
        form.Pages->SetActivePage(form.Pages->Pages()[1]);
        EXPECT_TRUE(f.IsChecked("HorAbsBtn"));
        EXPECT_FALSE(f.ReadText("HorAbsEdit").empty());
        form.Pages->SetActivePage(form.Pages->Pages()[2]);
        f.SetChecked("LockAspectBox", true);
        f.SetText("ScaleXEdit", u"50%");
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowPictureFormatDialog({&a, &b}, copies));
    driver.OnModal("Pictures (2)", [&](FormDriver& f) {
        auto& form = *dynamic_cast<dialogs::TShpFormatForm*>(f.Form());
        form.Pages->SetActivePage(form.Pages->Pages()[2]);
        f.SetChecked("LockAspectBox", true);
        f.SetText("ScaleXEdit", u"50%");
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowPictureFormatDialog({&a, &b}, copies));
    EXPECT_EQ(copies[0].scaleX, 50);
    EXPECT_EQ(copies[0].scaleY, 50);
    EXPECT_EQ(copies[1].rect.right - copies[1].rect.left, 720);
    EXPECT_EQ(copies[1].rect.bottom - copies[1].rect.top, 360);
    EXPECT_EQ(copies[1].rect.left, before[1].rect.left);
}

TEST_F(ShpFormatTest, FormatPictureRecordsOnlyChangedPicturesAsOneStep) {
    dialogs::InstallDialogs();
    editing::InstallShapeFormatting();
    document = MakeTextDoc({"picture"});
    model::TDoc& doc = *document;
    docwindow::SetActiveDocument(&doc);
    model::TShape* shape = doc.AddShape(std::make_unique<model::TShape>(&doc));
    shape->Props().naturalWidth = shape->Props().naturalHeight = 1440;
    model_test::Load(*doc.Paragraph(0),
                     model_test::Stream().Tag(model::TagType::Shape, shape->Handle()).Text("x").End());
    doc.SetSelection(0, 0, 0, 1, 0);
    ASSERT_TRUE(commands::CommandManager().IsCommandEnabled(15000));
    DialogDriver driver;
    driver.OnModal("Picture", [&](FormDriver& f) { f.PressOk(); });
    commands::CommandManager().ExecuteCommand(15000);
    EXPECT_EQ(editing::OperationCount(doc), 0);
    driver.OnModal("Picture", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("Tile0"));
        auto& form = *dynamic_cast<dialogs::TShpFormatForm*>(f.Form());
        form.Pages->SetActivePage(form.Pages->Pages()[2]);
        f.SetText("ScaleYEdit", u"40%");
        f.PressOk();
    });
    commands::CommandManager().ExecuteCommand(15000);
    EXPECT_EQ(shape->Props().scaleY, 40);
    EXPECT_EQ(shape->Props().scaleX, 100);
    EXPECT_EQ(editing::OperationCount(doc), 1);
    doc.Undo(true);
    EXPECT_EQ(shape->Props().scaleY, 100);
    dialogs::FreeDialogs();
}

}  // namespace
