// The Tabs dialog driven by script: the buttons of an empty list, the stop limit, adding and
// moving stops onto others, bar tabs keeping their leader, and the hidden default distance.
#include "dialogs/format/EditTabFrm.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "framework/controls/NumEdits.h"
#include "framework/base/Units.h"
#include "framework/testing/DialogDriver.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

class EditTabFrmTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        unit = MeasurementUnit();
        SetMeasurementUnit(UNIT_POINT);
    }
    void TearDown() override {
        SetMeasurementUnit(unit);
        DialogWorld::TearDown();
    }
    // Builds a tab table from packed stops and returns its index, which is the form in which the
    // dialog's record refers to it.
    static std::uint16_t Table(std::initializer_list<std::uint32_t> stops) {
        model::TTabTable table;
        for (std::uint32_t s : stops)
            table.AddInt(static_cast<std::int32_t>(s));
        return model::InternTabTable(table);
    }
    // The reverse of Table. An index without a table gives an empty list, so a test fails on its
    // size check instead of following a null pointer.
    static std::vector<model::UnpackedTabStop> Stops(std::uint16_t index) {
        std::vector<model::UnpackedTabStop> out;
        if (const model::TTabTable* t = model::TabManager().GetTabTable(index))
            for (int i = 0; i < t->Count(); ++i)
                out.push_back(model::UnpackTabStop(t->Stop(i)));
        return out;
    }
    // Answers the next "Tab position" with the text.
    void AnswerPosition(DialogDriver& driver, const std::u16string& text) {
        // Must be called before the click that opens the prompt, since that click does not return
        // until the prompt closes. The text is captured by value because the handler runs after
        // this function has returned.
        driver.OnModal("Tab position", [text](FormDriver& f) {
            f.SetText("Edt", text);
            f.PressOk();
        });
    }
    int unit = 0;
};

TEST_F(EditTabFrmTest, AnEmptyListDisablesEverythingAndAddingSelectsTheStop) {
    // The default distance is 720 twips, or 36 points, and the record starts without any stops.
    dialogs::TabsDialogRecord record{720, 0};
    DialogDriver driver;
    driver.OnModal("Tabs", [&](FormDriver& f) {
        for (const char* name : {"LeftAlignRadBtn", "BarAlignRadBtn", "NoneLeaderRadBtn", "EditTabStopBtn", "DelTabStopBtn"})
            EXPECT_FALSE(f.IsEnabled(name)) << name;
        // With no stop selected there is no alignment to show, so even the usual left alignment
        // stays unchecked.
        EXPECT_FALSE(f.IsChecked("LeftAlignRadBtn"));
        AnswerPosition(driver, u"36");
        f.Click("AddTabStopBtn");
        // 18 points sort ahead of the 36 added first, which moves that stop from index 0 to index
        // 1.
        AnswerPosition(driver, u"18");
        f.Click("AddTabStopBtn");
        AnswerPosition(driver, u"36");
        f.Click("AddTabStopBtn");
        EXPECT_EQ(f.Selection("TabStopLstBx"), 1) << "an existing position is selected, not added";
        EXPECT_TRUE(f.IsChecked("LeftAlignRadBtn"));
        // The click changes the selected stop, the one at 36 points. A bar tab has no leader to
        // choose, hence the disabled and unchecked leader buttons.
        f.Click("BarAlignRadBtn");
        EXPECT_FALSE(f.IsEnabled("DotsLeaderRadBtn"));
        EXPECT_FALSE(f.IsChecked("NoneLeaderRadBtn"));
        f.SetText("DefTabStopUpDnEdt", u"18");
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowTabsDialog(record, static_cast<std::int32_t>(0x80000000u), false));
    const auto stops = Stops(record.tabTable);
    // Three additions leave two stops because the repeated 36 was not stored again. ASSERT ends
    // the test here if the size is wrong, before the list is indexed.
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].position, 360);
    EXPECT_EQ(stops[1].position, 720);
    // The bar alignment went to the stop at 720 twips, which the repeated addition had selected.
    EXPECT_EQ(stops[1].alignment, model::taBar);
    EXPECT_EQ(record.defaultTab, 360);
}

TEST_F(EditTabFrmTest, ModifyingOntoAnotherStopKeepsTheOthersFormatAndBarKeepsTheLeader) {
    dialogs::TabsDialogRecord record{720, Table({model::PackTabStop(360, model::taRight, model::tlDots),
                                                 model::PackTabStop(720, model::taCenter, model::tlHyphens)})};
    DialogDriver driver;
    driver.OnModal("Tabs", [&](FormDriver& f) {
        EXPECT_FALSE(f.IsVisible("DefTabStopUpDnEdt")) << "hidden from the paragraph dialog";
        f.Choose("TabStopLstBx", 0);
        // Bar and then Left leaves the first stop left-aligned. Its dotted leader has to survive
        // the detour through a setting that offers no leaders.
        f.Click("BarAlignRadBtn");
        f.Click("LeftAlignRadBtn");
        EXPECT_TRUE(f.IsChecked("DotsLeaderRadBtn")) << "the leader came back";
        f.Choose("TabStopLstBx", 1);
        // Moves the centred stop from 36 to 18 points, where the first stop already stands.
        AnswerPosition(driver, u"18");
        f.Click("EditTabStopBtn");
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowTabsDialog(record, static_cast<std::int32_t>(0x80000000u), true));
    EXPECT_EQ(record.defaultTab, 720) << "the hidden default distance never changes";
    const auto stops = Stops(record.tabTable);
    // The two stops have merged into one at 360 twips. It keeps the left alignment and dots of the
    // stop that was there, and the moved stop's centring and hyphens are gone.
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].position, 360);
    EXPECT_EQ(stops[0].alignment, model::taLeft);
    EXPECT_EQ(stops[0].leader, model::tlDots);
}

TEST_F(EditTabFrmTest, TheFiftyFirstStopIsRefused) {
    model::TTabTable full;
    // Steps of 100 twips keep the positions distinct, so none merge and the table is filled
    // exactly to the limit.
    for (int i = 1; i <= model::kMaxTabStops; ++i)
        full.AddInt(static_cast<std::int32_t>(model::PackTabStop(i * 100, 0, 0)));
    dialogs::TabsDialogRecord record{720, model::InternTabTable(full)};
    DialogDriver driver;
    driver.OnModal("Tabs", [&](FormDriver& f) {
        driver.AnswerMessageDialogs({IDOK});
        // No answer is prepared for "Tab position": at the limit the click brings up the message
        // instead of the prompt.
        f.Click("AddTabStopBtn");
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_EQ(driver.MessageDialogs()[0].Text, "Too many tab stops.");
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowTabsDialog(record, static_cast<std::int32_t>(0x80000000u), false));
}

}  // namespace
