// The two-sided printing dialogs: the composed illustrations, the step dialog of the manual
// passes and the printer options wizard, driven as a user would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/controls/Panels.h"
#include "framework/forms/Forms.h"
#include "framework/testing/DialogDriver.h"
#include "layout/print/PrintServices.h"
#include "layout/print/TwoSidePrint.h"
#include "layout/print/TwoSidePrnOptions.h"
#include "platform/Gdi.h"
#include "platform/testing/GuiHarness.h"
#include "framework/base/Utils.h"

namespace {

using namespace layout;
using testing_support::DialogDriver;
using testing_support::FormDriver;

class InformationRecorder : public PrintServices {
public:
    void ShowMessage(const std::u16string& text, int kind) override { shown.push_back(text); }
    std::vector<std::u16string> shown;
};

class TwoSidedDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<TApp>();
        main = new TForm(nullptr);
        main->SetBounds(100, 100, 400, 300);
        app->MainWindowForm = main;
        main->Show();
        gui.RunUntilIdle();
        SetPrintServices(&services);
    }
    void TearDown() override {
        SetPrintServices(nullptr);
        delete main;
        app.reset();
    }
    testing_support::GuiHarness gui;
    std::unique_ptr<TApp> app;
    TForm* main = nullptr;
    InformationRecorder services;
};

// The picture's pixels as 0xRRGGBB, row after row.
std::vector<unsigned> PixelsOf(TBitmap& bitmap) {
    const int width = bitmap.GetWidth(), height = bitmap.GetHeight();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned> pixels(static_cast<std::size_t>(width) * height);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap.GetHandle(), 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    for (unsigned& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

TEST_F(TwoSidedDialogsTest, PicturesAreTheBaseWithTheNamedOverlaysAndNoKeyColourLeft) {
    TBitmap plain;
    ComposeTwoSidedPicture(&plain, 0);
    EXPECT_EQ(plain.GetWidth(), ScaleForUi(160));
    EXPECT_EQ(plain.GetHeight(), ScaleForUi(120));
    const std::vector<unsigned> base = PixelsOf(plain);
    std::vector<std::vector<unsigned>> seen;
    for (int bits : {kPictureNonDuplex, kPictureReverseSide, kPictureDuplex, kPictureStep1, kPictureStep2FaceUp,
                     kPictureStep2FaceDown, kPictureOutputFaceDown, kPictureOutputFaceUp}) {
        TBitmap picture;
        ComposeTwoSidedPicture(&picture, bits);
        std::vector<unsigned> pixels = PixelsOf(picture);
        ASSERT_EQ(pixels.size(), base.size()) << bits;
        EXPECT_NE(pixels, base) << bits;
        for (const auto& other : seen) EXPECT_NE(pixels, other) << bits;
        int keyLike = 0;
        for (unsigned p : pixels) {
            const unsigned r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            keyLike += r > 200 && b > 200 && g < 100;
        }
        EXPECT_EQ(keyLike, 0) << bits;
        // Overlays other than the output ones keep the base's pixels where they are transparent.
        if (bits < 32) {
            int kept = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i) kept += pixels[i] == base[i];
            EXPECT_GT(kept, static_cast<int>(pixels.size()) * 9 / 10) << bits;
        }
        seen.push_back(std::move(pixels));
    }
}

TEST_F(TwoSidedDialogsTest, TheStepDialogAsksForSheetsThenToTurnTheStack) {
    DialogDriver driver;
    std::u16string first, second;
    bool tipOnFirst = true;
    driver.OnModal("Two-Sided Printing (Office)", [&](FormDriver& f) {
        first = f.ReadText("MessageLabel");
        tipOnFirst = static_cast<TTwoSidePrintFrm*>(f.Form())->TipButton != nullptr;
        f.PressOk();
    });
    driver.OnModal("Two-Sided Printing (Office)", [&](FormDriver& f) {
        second = f.ReadText("MessageLabel");
        f.Click("TipButton");
        f.PressCancel();
    });
    EXPECT_TRUE(ShowTwoSidedStepDialog(u"Office", 3, 0, TwoSidedCode{0, 0, 1}));
    EXPECT_FALSE(ShowTwoSidedStepDialog(u"Office", 3, 1, TwoSidedCode{0, 0, 1}));
    EXPECT_EQ(first, u"Please place 3 blank paper sheet(s) in the input tray of your printer, then click OK.");
    EXPECT_FALSE(tipOnFirst);
    EXPECT_NE(second.find(u"with the blank side facing UP"), std::u16string::npos) << std::string(second.begin(), second.end());
    EXPECT_EQ(services.shown, std::vector<std::u16string>{kTwoSidedTip});
}

TEST_F(TwoSidedDialogsTest, TheWizardWalksItsPagesAndMakesTheCode) {
    DialogDriver driver;
    const std::string caption = "Two-sided Printing Options for \"Office\"";
    std::vector<std::string> pages;
    auto page = [&](FormDriver& f) {
        auto* form = static_cast<TTwoSidePrnOptFrm*>(f.Form());
        pages.push_back(form->ActivePage()->Name() + (f.IsEnabled("BackButton") ? "+back" : ""));
    };
    // A duplex printer for tablets.
    driver.OnModal(caption, [&](FormDriver& f) {
        page(f);
        f.Click("DuplexRadBtn");
        f.PressOk();  // Next
        page(f);
        f.ClickAt("DuplexTabSheet", {ScaleForUi(100), ScaleForUi(200)});  // the picture chooses too
        EXPECT_TRUE(f.IsChecked("TabletRadBtn"));
        f.PressOk();
    });
    // A printer for manual passes: front side, face up, with a step back on the way.
    driver.OnModal(caption, [&](FormDriver& f) {
        f.Click("NonDuplexRadBtn");
        f.PressOk();
        page(f);
        f.Click("PrintsToTopRadBtn");
        f.PressOk();
        page(f);
        f.Click("BackButton");
        page(f);
        f.Click("HelpButton");
        f.PressOk();
        f.Click("OutputTopPrintedRadBtn");
        f.PressOk();
    });
    driver.OnModal(caption, [&](FormDriver& f) {
        f.Click("DuplexRadBtn");
        f.PressCancel();
    });
    TwoSidedCode code = ReadTwoSidedCode("000");
    ASSERT_TRUE(RunTwoSidedOptions(u"Office", code));
    EXPECT_EQ(code, (TwoSidedCode{1, 1, 0}));
    code = ReadTwoSidedCode("000");
    ASSERT_TRUE(RunTwoSidedOptions(u"Office", code));
    EXPECT_EQ(code, (TwoSidedCode{0, 0, 3}));
    EXPECT_FALSE(RunTwoSidedOptions(u"Office", code));
    EXPECT_EQ(code, (TwoSidedCode{0, 0, 3}));
    EXPECT_EQ(pages, (std::vector<std::string>{"MainTabSheet", "DuplexTabSheet+back", "NonDuplexTabSheet1+back",
                                               "NonDuplexTabSheet2+back", "NonDuplexTabSheet1+back"}));
    EXPECT_EQ(services.shown, std::vector<std::u16string>{kTwoSidedTestHelp});
}

}  // namespace
