// The Page Settings dialog driven by script: paper and orientation, the mirror-margin labels,
// Copy and Paste, Cancel, the apply-to list from the Sections page and the printable-area
// question on OK.
#include "dialogs/format/PageFrmt.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "../DialogWorld.h"
#include "framework/controls/NumEdits.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Graphics.h"
#include "framework/base/Units.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "platform/Dialogs.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;
using Script = std::function<void(FormDriver&, dialogs::TPageFormatForm&)>;

class PageFrmtTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        unit = MeasurementUnit();
        SetMeasurementUnit(UNIT_POINT);  // twips / 20, shown in hundredths
        dialogs::PageSettingsLastPage = 0;
        dialogs::PageSetupClipboard = {};
        dialogs::SetMinMarginsQuery([](int, int, bool, RECT&) { return false; });  // no printer
        OpenCorpusDocument();
    }
    void TearDown() override {
        dialogs::SetMinMarginsQuery({});
        SetMeasurementUnit(unit);
        DialogWorld::TearDown();
    }
    static model::PageSetup Letter() {
        model::PageSetup setup;
        setup.pageWidth = 12240;
        setup.pageHeight = 15840;
        setup.leftMargin = setup.rightMargin = 1800;
        setup.topMargin = setup.bottomMargin = 1440;
        setup.headerDistance = setup.footerDistance = 720;
        return setup;
    }
    bool Run(model::PageSetup& setup, int& applyTo, const Script& script, bool panelOnly = false) {
        driver.OnModal("Page Settings", [&](FormDriver& f) { script(f, *static_cast<dialogs::TPageFormatForm*>(f.Form())); });
        return dialogs::ShowPageSettingsDialog(*document, setup, applyTo, panelOnly);
    }
    DialogDriver driver;
    int unit = 0;
};

TEST_F(PageFrmtTest, PaperAndOrientation) {
    constexpr std::int32_t kMixed = static_cast<std::int32_t>(0x80000000u);
    struct Case {
        const char* what;
        std::int32_t width, height;
        std::uint8_t orientation;
        std::function<void(FormDriver&)> act;
        std::int32_t wantWidth, wantHeight;
        std::uint8_t wantOrientation;
    };
    const std::vector<Case> cases = {
        {"A4 while landscape", 15840, 12240, 1, [](FormDriver& f) { f.Choose("SizeBx", 9); }, 16838, 11905, 1},
        {"portrait to landscape swaps", 12240, 15840, 0, [](FormDriver& f) { f.Click("LandBtn"); }, 15840, 12240, 1},
        {"and back", 15840, 12240, 1, [](FormDriver& f) { f.Click("PortBtn"); }, 12240, 15840, 0},
        {"a mixed orientation keeps the size", 12240, 15840, 0x80, [](FormDriver& f) { f.Click("LandBtn"); }, 12240,
         15840, 1},
        {"a paper taller than wide leaves a mixed orientation mixed", kMixed, kMixed, 0x80,
         [](FormDriver& f) { f.Choose("SizeBx", 0); }, 12240, 15840, 0x80},
    };
    bool portraitShown = false, landscapeShown = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::PageSetup setup = Letter();
        setup.pageWidth = c.width;
        setup.pageHeight = c.height;
        setup.orientation = c.orientation;
        int applyTo = 0;
        ASSERT_TRUE(Run(setup, applyTo, [&](FormDriver& f, dialogs::TPageFormatForm& form) {
            form.ShowPage(1);
            c.act(f);
            portraitShown = f.Find("PImg")->Visible;
            landscapeShown = f.Find("LImg")->Visible;
            f.PressOk();
        }));
        EXPECT_EQ(setup.pageWidth, c.wantWidth);
        EXPECT_EQ(setup.pageHeight, c.wantHeight);
        EXPECT_EQ(setup.orientation, c.wantOrientation);
        // The page picture of the orientation shows beside the buttons, neither when mixed.
        EXPECT_EQ(portraitShown, c.wantOrientation == 0);
        EXPECT_EQ(landscapeShown, c.wantOrientation == 1);
    }
}

TEST_F(PageFrmtTest, PaperListFindsTheSizeWithin20Twips) {
    const struct {
        std::int32_t width, height;
        std::string shown;
    } cases[] = {{11900, 16850, PaperSizeName(9, false)}, {11800, 16838, "custom"}};
    for (const auto& c : cases) {
        model::PageSetup setup = Letter();
        setup.pageWidth = c.width;
        setup.pageHeight = c.height;
        int applyTo = 0;
        std::string shown;
        int count = 0;
        Run(setup, applyTo, [&](FormDriver& f, dialogs::TPageFormatForm& form) {
            shown = form.SizeBx->Items.Get(form.SizeBx->GetItemIndex());
            count = form.SizeBx->Items.Count();
            f.PressCancel();
        });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(count, c.shown == "custom" ? 36 : 35);
    }
}

TEST_F(PageFrmtTest, MirrorLabelsCopyPasteAndCancel) {
    model::PageSetup setup = Letter();
    int applyTo = 0;
    std::string left, right;
    bool pasteBefore = true, pasteAfter = false;
    EXPECT_FALSE(Run(setup, applyTo, [&](FormDriver& f, dialogs::TPageFormatForm& form) {
        f.SetChecked("MirrorBx", true);
        left = form.LMLbl->Text();
        right = form.RMLbl->Text();
        f.SetText("TMEdt", u"36");
        pasteBefore = form.PasteBtn->Enabled;
        f.Click("CopyBtn");
        pasteAfter = form.PasteBtn->Enabled;
        f.PressCancel();
    }));
    EXPECT_EQ(left, "I&nside:");
    EXPECT_EQ(right, "&Outside:");
    EXPECT_FALSE(pasteBefore);
    EXPECT_TRUE(pasteAfter);
    EXPECT_EQ(setup, Letter()) << "Cancel changes nothing";

    // Paste brings the copied record back into another run.
    ASSERT_TRUE(Run(setup, applyTo, [&](FormDriver& f, dialogs::TPageFormatForm&) {
        f.Click("PasteBtn");
        f.PressOk();
    }));
    EXPECT_EQ(setup.topMargin, 720);
    EXPECT_EQ(setup.mirrorMargins, 1);
}

TEST_F(PageFrmtTest, FromTheSectionsPageOnlyThisSection) {
    model::PageSetup setup = Letter();
    int applyTo = model::ApplyTo::ThisSection;
    std::vector<std::string> items;
    bool enabled = true;
    ASSERT_TRUE(Run(
        setup, applyTo,
        [&](FormDriver& f, dialogs::TPageFormatForm& form) {
            for (int i = 0; i < form.ApplyBx->Items.Count(); ++i)
                items.push_back(form.ApplyBx->Items.Get(i));
            enabled = form.ApplyBx->Enabled;
            f.PressOk();
        },
        true));
    EXPECT_EQ(items, std::vector<std::string>{"This section"});
    EXPECT_FALSE(enabled);
    EXPECT_EQ(applyTo, model::ApplyTo::ThisSection);
}

TEST_F(PageFrmtTest, PrintableAreaQuestion) {
    // A stand-in printer that cannot print within a quarter inch of any edge.
    dialogs::SetMinMarginsQuery([](int, int, bool, RECT& margins) {
        margins = {360, 360, 360, 360};
        return true;
    });
    struct Case {
        const char* what;
        std::vector<int> answers;
        bool closed;
        std::int32_t left;
    };
    const std::vector<Case> cases = {
        {"Yes raises the margin and keeps the dialog open", {IDYES}, false, 360},
        {"No closes with the margin as it is", {IDNO}, true, 0},
        {"Cancel keeps the dialog open unchanged", {IDCANCEL}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::PageSetup setup = Letter();
        setup.headerDistance = 0;  // no header in the document: the distance does not count
        int applyTo = 0;
        bool open = false;
        std::int32_t left = -1;
        DialogDriver local;
        local.AnswerMessageDialogs(c.answers);
        local.OnModal("Page Settings", [&](FormDriver& f) {
            auto& form = *static_cast<dialogs::TPageFormatForm*>(f.Form());
            f.SetText("LMEdt", u"0");
            f.PressOk();
            open = form.ModalResult == 0;
            left = form.Setup.leftMargin;
            if (open)
                f.PressCancel();
        });
        dialogs::ShowPageSettingsDialog(*document, setup, applyTo);
        EXPECT_EQ(!open, c.closed);
        EXPECT_EQ(left, c.left);
        ASSERT_EQ(local.MessageDialogs().size(), 1u);
        EXPECT_EQ(local.MessageDialogs()[0].OptionalMessage, 23);
    }
}

// The letter on the orientation picture turns with the sheet: its narrow apex points up on the
// portrait sheet and to the left on the landscape one, so the two read apart at a glance.
TEST_F(PageFrmtTest, TheLandscapePictureTurnsItsLetter) {
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(64, 46);
        TCanvas& canvas = *picture.GetCanvas();
        canvas.Brush()->SetColor(clWhite);
        canvas.FillRect(RECT{0, 0, 64, 46});
        dialogs::DrawOrientationPicture(canvas, RECT{0, 0, 64, 46}, landscape);
        // Ink of the letter per row and per column, inside the sheet's grey frame.
        std::vector<int> rows(46), columns(64);
        for (int y = 0; y < 46; ++y)
            for (int x = 0; x < 64; ++x)
                if ((canvas.GetPixel(x, y) & 0xFFFFFF) == 0) {
                    ++rows[static_cast<std::size_t>(y)];
                    ++columns[static_cast<std::size_t>(x)];
                }
        const auto ends = [](const std::vector<int>& ink) {
            std::size_t first = 0, last = ink.size();
            while (first < ink.size() && ink[first] == 0)
                ++first;
            while (last > first && ink[last - 1] == 0)
                --last;
            return std::pair<int, int>{first < last ? ink[first] : 0, first < last ? ink[last - 1] : 0};
        };
        const auto [top, bottom] = ends(rows);
        const auto [left, right] = ends(columns);
        ASSERT_GT(bottom + right, 0) << "no letter drawn";
        if (landscape)
            EXPECT_LT(left, right);  // apex to the left, feet to the right
        else
            EXPECT_LT(top, bottom);  // apex up, feet down
    }
}

}  // namespace
