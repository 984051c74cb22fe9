// The Horizontal Line dialog driven by script: the width's two measures and the conversion
// between them, heights out of range, the alignment and colour, the choice to create lines
// without the dialog (kept through Cancel), the default formatting, and Insert > Horizontal Line
// through the installed dialogs.
#include "dialogs/format/HR.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "commands/Command.h"
#include "dialogs/DialogServices.h"
#include "dialogs/options/EditColPal.h"
#include "editing/shapes/ShapeFormatting.h"
#include "framework/controls/StdCtrls.h"
#include "framework/base/Units.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "platform/Dialogs.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

constexpr std::int32_t kGrey = 8421504;

class HRTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        unit = MeasurementUnit();
        SetMeasurementUnit(UNIT_INCH);
        flags = Options().GeneralFlags;
        props = Options().HRProps;
    }
    void TearDown() override {
        Options().GeneralFlags = flags;
        Options().HRProps = props;
        SetMeasurementUnit(unit);
        DialogWorld::TearDown();
    }
    dialogs::THRForm& Form(FormDriver& f) { return *static_cast<dialogs::THRForm*>(f.Form()); }
    int unit = 0;
    std::uint32_t flags = 0;
    std::string props;
};

TEST(HorizontalLineProps, NewLinesStartFromTheDefaultFormattingAsStandardLines) {
    model::TShapeProps line = dialogs::NewHorizontalLineProps("{\\sp{\\sn fHorizRule}{\\sv 1}}");
    EXPECT_EQ(line.GetProp(model::spFillColor), kGrey);
    EXPECT_EQ(line.GetProp(model::spAlignHR), 1);
    EXPECT_EQ(line.GetProp(model::spHeightHR), 30);
    for (int id : {model::spFilled, model::spStandardHR, model::spNoShadeHR, model::spHorizRule})
        EXPECT_EQ(line.GetProp(id), 1) << id;
    EXPECT_EQ(line.GetProp(model::spShapeType), 1);
    EXPECT_EQ(line.GetProp(model::spLine), 0);

    // Later groups win; a positive height stays; unknown names and bad numbers are skipped.
    model::TShapeProps read;
    EXPECT_TRUE(dialogs::ReadShapePropGroups("{\\sp{\\sn alignHR}{\\sv 1}}{\\sp{\\sn dxHeightHR}{\\sv 40}}"
                                             "{\\sp{\\sn noSuchThing}{\\sv 5}}{\\sp{\\sn pctHR}{\\sv 5x}}"
                                             "{\\sp{\\sn alignHR}{\\sv 2}}{\\sp{\\sn fillColor}{\\sv 4294967295}}",
                                             read));
    model::SetDefaultHorizontalLineProps(read);
    EXPECT_EQ(read.GetProp(model::spAlignHR), 2);
    EXPECT_EQ(read.GetProp(model::spHeightHR), 40);
    EXPECT_FALSE(read.HasProp(model::spPctHR));
    EXPECT_EQ(read.GetProp(model::spFillColor), -1);
    EXPECT_FALSE(dialogs::ReadShapePropGroups("{\\sp{\\sn", read));
}

TEST_F(HRTest, TheWidthSwitchesBetweenPercentAndLengthOfTheTextWidth) {
    DialogDriver driver;
    driver.OnModal("THRForm", [&](FormDriver& f) {
        EXPECT_EQ(f.Selection("WCmbBx"), 1) << "a width in twips opens in the unit";
        EXPECT_EQ(f.ReadText("WCmbBx"), u"Inches");
        f.Choose("WCmbBx", 0);
        EXPECT_EQ(Form(f).Props->GetProp(model::spPctHR), 500);
        EXPECT_EQ(f.ReadText("WEdt"), u"50%");
        f.Choose("WCmbBx", 1);
        EXPECT_EQ(Form(f).Props->GetProp(model::spWidthHR), 4320);
        EXPECT_EQ(Form(f).Props->GetProp(model::spPctHR), 0);
        f.Choose("WCmbBx", 0);
        f.SetText("WEdt", u"25%");
        f.Click("RBtn");
        f.PressOk();
    });
    model::TShapeProps line;
    line.SetProp(model::spWidthHR, 4320);
    ASSERT_TRUE(dialogs::ShowHorizontalLineDialog(line, 8640));
    EXPECT_EQ(line.GetProp(model::spPctHR), 250);
    EXPECT_EQ(line.GetProp(model::spAlignHR), 2);

    // Without either width the line is the whole text width; a stored width above the text
    // width shows as the text width.
    driver.OnModal("THRForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("WEdt"), u"100%");
        EXPECT_EQ(Form(f).Props->GetProp(model::spPctHR), 1000);
        f.PressCancel();
    });
    model::TShapeProps bare;
    EXPECT_FALSE(dialogs::ShowHorizontalLineDialog(bare, 8640));
    driver.OnModal("THRForm", [&](FormDriver& f) {
        EXPECT_EQ(Form(f).Props->GetProp(model::spWidthHR), 8640);
        f.SetText("WEdt", u"9\"");
        f.PressOk();
        EXPECT_TRUE(f.Form()->Visible) << "wider than the text: refused";
        f.SetText("WEdt", u"2\"");
        f.PressOk();
    });
    model::TShapeProps wide;
    wide.SetProp(model::spWidthHR, 20000);
    driver.AnswerMessageDialogs({IDOK});
    ASSERT_TRUE(dialogs::ShowHorizontalLineDialog(wide, 8640));
    EXPECT_EQ(wide.GetProp(model::spWidthHR), 2880);
}

TEST_F(HRTest, HeightsOutOfRangeShowTheStandardHeight) {
    SetMeasurementUnit(UNIT_POINT);
    const struct {
        std::int32_t stored;
        const char16_t* shown;
    } cases[] = {{0, u"1.5 pt"}, {31681, u"1.5 pt"}, {40, u"2 pt"}, {31680, u"1584 pt"}};
    for (const auto& c : cases) {
        DialogDriver driver;
        std::u16string shown;
        driver.OnModal("THRForm", [&](FormDriver& f) {
            shown = f.ReadText("HEdt");
            f.PressCancel();
        });
        model::TShapeProps line;
        line.SetProp(model::spHeightHR, c.stored);
        dialogs::ShowHorizontalLineDialog(line, 8640);
        EXPECT_EQ(shown, c.shown) << c.stored;
    }
    DialogDriver driver;
    driver.OnModal("THRForm", [&](FormDriver& f) {
        f.SetText("HEdt", u"3 pt");
        f.PressOk();
    });
    model::TShapeProps line;
    ASSERT_TRUE(dialogs::ShowHorizontalLineDialog(line, 8640));
    EXPECT_EQ(line.GetProp(model::spHeightHR), 60);
}

TEST_F(HRTest, TheNoDialogChoiceSurvivesCancelAndTheDefaultIsStoredOnYes) {
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK, IDNO, IDYES});
    driver.OnModal("THRForm", [&](FormDriver& f) {
        EXPECT_NE(f.ReadText("OmitBox").find(u"lines.\rAutomatically"), std::u16string::npos);
        f.Click("OmitBox");
        EXPECT_TRUE(f.IsChecked("OmitBox"));
        f.Click("CBtn");
        Form(f).ColorBox->SetValue(0x0000FF);
        Form(f).ControlChange(Form(f).ColorBox);
        f.Click("DefBtn");  // No
        EXPECT_EQ(Options().HRProps, kDefaultHRProps);
        f.Click("DefBtn");  // Yes
        EXPECT_TRUE(f.Form()->Visible) << "the dialog stays open";
        f.PressCancel();
    });
    model::TShapeProps line = dialogs::NewHorizontalLineProps("");
    line.SetProp(model::spPctHR, 500);
    EXPECT_FALSE(dialogs::ShowHorizontalLineDialog(line, 8640));
    EXPECT_NE(Options().GeneralFlags & dialogs::kNoHorizontalLineDialogFlag, 0u);
    ASSERT_EQ(driver.MessageDialogs().size(), 3u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("will not display dialogs"), std::string::npos);
    // Only the colour, the width, the alignment and the height become the default.
    EXPECT_EQ(Options().HRProps, "{\\sp{\\sn fillColor}{\\sv 255}}{\\sp{\\sn pctHR}{\\sv 500}}"
                                 "{\\sp{\\sn alignHR}{\\sv 1}}{\\sp{\\sn dxHeightHR}{\\sv 30}}");
    const model::TShapeProps next = dialogs::NewHorizontalLineProps("");
    EXPECT_EQ(next.GetProp(model::spFillColor), 255);
    EXPECT_EQ(next.GetProp(model::spPctHR), 500);

    driver.OnModal("THRForm", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("OmitBox"));
        f.Click("OmitBox");
        f.PressOk();
    });
    EXPECT_TRUE(dialogs::ShowHorizontalLineDialog(line, 8640));
    EXPECT_EQ(Options().GeneralFlags & dialogs::kNoHorizontalLineDialogFlag, 0u);
}

TEST_F(HRTest, InsertHorizontalLineInsertsTheDialogsLine) {
    dialogs::InstallDialogs();
    model::TDoc& doc = OpenCorpusDocument();
    doc.cursor = {0, 0};
    EXPECT_FALSE(commands::IsPendingCommand(3590));
    DialogDriver driver;
    driver.OnModal("THRForm", [&](FormDriver& f) {
        f.Click("RBtn");
        f.PressOk();
    });
    commands::CommandManager().ExecuteCommand(3590);
    const std::uint32_t handle = doc.GetShapeAt({0, 0});
    ASSERT_NE(handle, 0u);
    auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->IsHorizontalRule());
    EXPECT_EQ(shape->Props().GetProp(model::spAlignHR), 2);
    EXPECT_EQ(shape->Props().GetProp(model::spFillColor), kGrey);
    EXPECT_EQ(shape->Props().GetProp(model::spHeightHR), 30);

    // Horizontal line format on the selected line: the dialog's changes as one step.
    model::SetShapeRtfReader(&dialogs::ReadShapePropsRtf);
    editing::InstallShapeFormatting();
    doc.SetSelection(0, 0, 0, 1, 0);
    ASSERT_TRUE(commands::CommandManager().IsCommandEnabled(15110));
    driver.OnModal("THRForm", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("RBtn"));
        f.Click("LBtn");
        f.SetText("HEdt", u"7.2 pt");
        f.PressOk();
    });
    commands::CommandManager().ExecuteCommand(15110);
    EXPECT_EQ(shape->Props().GetProp(model::spAlignHR), 0);
    EXPECT_EQ(shape->Props().GetProp(model::spHeightHR), 144);
    EXPECT_EQ(shape->Props().GetProp(model::spFillColor), kGrey);
    doc.Undo(true);
    EXPECT_EQ(shape->Props().GetProp(model::spAlignHR), 2);
    EXPECT_EQ(shape->Props().GetProp(model::spHeightHR), 30);
    model::SetShapeRtfReader(nullptr);
    dialogs::FreeDialogs();
}

}  // namespace
