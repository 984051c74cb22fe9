// The Columns dialog driven by script: the count field against the patterns and rows, the
// spacing that an equal first width leaves, and the widths fitted to the text on OK.
#include "dialogs/format/Columns.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "framework/controls/NumEdits.h"
#include "framework/base/Units.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "model/SectionEditing.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// Records the column layouts applied.
class FormatRecorder : public model::SectionEditing {
public:
    // These overrides do nothing and report success, so pressing OK leaves the document itself
    // alone. FormatSections is the one call that leaves a trace, and the tests read the dialog's
    // result from it.
    void BeginOperation(model::TDoc&, const char*) override {}
    bool EndOperation(model::TDoc&) override { return true; }
    model::DocPosition InsertPlainText(model::TDoc&, std::string_view, const model::DocPosition& at) override {
        return at;
    }
    void ChangePageSettings(model::TDoc&, const model::PageSetup&, const model::DocRange&) override {}
    void FormatSections(model::TDoc&, const model::DocRange&, const model::SectionFormat& format) override {
        applied.push_back(format);
    }
    void ChangeNoteSettings(model::TDoc&, const model::DocRange&, const model::NoteSettings&,
                            const model::NoteSettings&) override {}
    void ChangeSectionBreak(model::TDoc&, int, int) override {}
    std::vector<model::SectionFormat> applied;
};

class ColumnsTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        // The measurement unit is shared by the whole program, so the old one is kept here and put
        // back in TearDown for the tests that follow.
        unit = MeasurementUnit();
        SetMeasurementUnit(UNIT_POINT);  // twips / 20, shown in hundredths
        OpenCorpusDocument();
        // Letter with one-inch margins: a text width of 6.5 in (9360 twips).
        model::PageSetup& setup = document->Section(0)->pageSetup;
        // The text width that the expected values rest on is 12240 − 2 × 1440 = 9360 twips.
        setup.pageWidth = 12240;
        setup.pageHeight = 15840;
        setup.leftMargin = setup.rightMargin = 1440;
        document->RecomputePageMetrics();
        // The program now holds a pointer to a member of this fixture, so TearDown must clear it
        // before the fixture is destroyed.
        model::SetSectionEditing(&editing);
    }
    void TearDown() override {
        model::SetSectionEditing(nullptr);
        SetMeasurementUnit(unit);
        DialogWorld::TearDown();
    }
    // Opens the dialog on the document and runs the script inside its modal loop. The script has
    // to end with OK or Cancel; the result is true after OK and false after Cancel. The cast
    // relies on the form captioned "Columns" being a TColumnEditForm.
    bool Run(const std::function<void(FormDriver&, dialogs::TColumnEditForm&)>& script) {
        DialogDriver driver;
        driver.OnModal("Columns", [&](FormDriver& f) { script(f, *static_cast<dialogs::TColumnEditForm*>(f.Form())); });
        return dialogs::ShowColumnsDialog(*document);
    }
    // The one layout OK applied.
    const model::SectionFormat& Applied() {
        // EXPECT does not leave the function, so with nothing recorded a default layout is
        // appended to keep back() valid. The test then fails on the count instead of crashing.
        EXPECT_EQ(editing.applied.size(), 1u);
        if (editing.applied.empty())
            editing.applied.emplace_back();
        return editing.applied.back();
    }
    FormatRecorder editing;
    int unit = 0;
};

TEST_F(ColumnsTest, OneColumnHidesTheColumnOptions) {
    // Starting from two columns makes the options visible at first, so the later checks see them
    // really disappear.
    document->Section(0)->format.columnCount = 2;
    ASSERT_TRUE(Run([](FormDriver& f, dialogs::TColumnEditForm& form) {
        EXPECT_TRUE(form.LineBetweenChkBx->Visible);
        f.SetText("ColCountEdt", u"1");
        EXPECT_TRUE(form.PatternMatches(0));
        EXPECT_FALSE(form.LineBetweenChkBx->Visible);
        EXPECT_FALSE(form.EqualWidthChkBx->Visible);
        // A pattern's label key moves the focus into it, which picks it.
        form.PresetBx[2]->TakeFocus();
        // Patterns count from zero: index 0 matched one column above, and index 2 gives three.
        EXPECT_EQ(form.Format.columnCount, 3);
        EXPECT_TRUE(form.LineBetweenChkBx->Visible);
        f.SetText("ColCountEdt", u"1");
        f.PressOk();
    }));
    EXPECT_EQ(Applied().columnCount, 1);
    EXPECT_EQ(Applied().breakKind, 255) << "the break stays as it is";
}

TEST_F(ColumnsTest, RaisingTheCountFillsEqualIndividualEntries) {
    model::SectionFormat& format = document->Section(0)->format;
    format.columnCount = 2;
    format.equalWidths = 1;
    format.spacing = 720;
    ASSERT_TRUE(Run([](FormDriver& f, dialogs::TColumnEditForm& form) {
        EXPECT_FALSE(form.ScrlBar->Visible);
        f.SetText("ColCountEdt", u"4");
        EXPECT_TRUE(form.ScrlBar->Visible);
        EXPECT_EQ(form.Format.columnCount, 4);
        // Three gaps of 720 leave 9360 − 2160 = 7200 twips, so each of the four columns gets 1800.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(form.Format.columns[i].width, (9360 - 3 * 720) / 4) << "column " << i;
        // The individual entries carry the common spacing as well, not just the widths.
        EXPECT_EQ(form.Format.columns[0].spaceAfter, 720);
        f.PressOk();
    }));
    EXPECT_EQ(Applied().columnCount, 4);
}

TEST_F(ColumnsTest, EqualFirstWidthSetsTheSpacing) {
    model::SectionFormat& format = document->Section(0)->format;
    format.columnCount = 3;
    format.equalWidths = 1;
    format.spacing = 720;
    ASSERT_TRUE(Run([](FormDriver& f, dialogs::TColumnEditForm& form) {
        // 144 points are 2880 twips. Three such columns take 8640 of the 9360, and the remaining
        // 720 is shared by two gaps, which gives 360 each.
        f.SetText("Col1WidthEdt", u"144");  // 2 in
        EXPECT_EQ(form.Format.spacing, 360);
        f.PressOk();
    }));
    EXPECT_EQ(Applied().spacing, 360);
}

TEST_F(ColumnsTest, IndividualWidthsAreFittedOnOk) {
    model::SectionFormat& format = document->Section(0)->format;
    format.columnCount = 2;
    // Zero switches to the individual entries. They start out filling the line exactly: 4320 + 720
    // + 4320 = 9360.
    format.equalWidths = 0;
    format.columns[0] = {0, 4320, 720, 0, 0};
    format.columns[1] = {0, 4320, 0, 0, 0};
    ASSERT_TRUE(Run([](FormDriver& f, dialogs::TColumnEditForm&) {
        f.SetText("Col1WidthEdt", u"108");  // 1.5 in: the widths no longer fill 6.5 in
        f.PressOk();
    }));
    // The typed 108 points are 2160 twips, so the widths add up to 6480 where 8640 is available.
    // Both are scaled by 4/3, which gives 2880 and 5760; the gap of 720 takes no part in the
    // scaling.
    const model::SectionFormat& applied = Applied();
    // 2160 : 4320 scaled to fill 9360 − 720.
    EXPECT_EQ(applied.columns[0].width, 2880);
    EXPECT_EQ(applied.columns[1].width, 5760);
}

TEST_F(ColumnsTest, CancelChangesNothing) {
    // This is a copy, not a reference, so that a change made to the section in place would show in
    // the comparison below.
    const model::SectionFormat before = document->Section(0)->format;
    EXPECT_FALSE(Run([](FormDriver& f, dialogs::TColumnEditForm&) {
        f.SetText("ColCountEdt", u"3");
        f.PressCancel();
    }));
    EXPECT_EQ(document->Section(0)->format, before);
    EXPECT_TRUE(editing.applied.empty());
}

}  // namespace
