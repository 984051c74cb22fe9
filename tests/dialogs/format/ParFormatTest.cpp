// The Paragraph Format dialog driven by script: the hanging-indent compensation, the line-spacing
// modes, "Auto" spacing, the locked outline level and Paste's kept attributes.
#include "dialogs/format/ParFormat.h"

#include <gtest/gtest.h>

#include <functional>

#include "../DialogWorld.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "model/TabStops.h"
#include "framework/testing/DialogDriver.h"
#include "model/CursorFormat.h"
#include "framework/base/Units.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;
namespace Attr = model::ParAttr;

class ParFormatTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        unit = MeasurementUnit();
        SetMeasurementUnit(UNIT_POINT);  // twips / 20, shown in hundredths
        dialogs::ParDialogLastPage = 0;
    }
    void TearDown() override {
        SetMeasurementUnit(unit);
        DialogWorld::TearDown();
    }
    static model::ParFormat With(std::initializer_list<std::pair<int, std::int32_t>> values) {
        model::ParFormat f = model::DefaultParFormat();
        for (const auto& [n, v] : values)
            model::SetParFormatAttr(f, n, v);
        return f;
    }
    static std::int32_t Get(const model::ParFormat& f, int n) { return model::GetParFormatAttr(f, n); }
    bool Run(model::ParFormat& format, int flags, const std::function<void(FormDriver&, dialogs::TParFormatForm&)>& script) {
        DialogDriver driver;
        driver.OnModal("Paragraph Format", [&](FormDriver& f) { script(f, *static_cast<dialogs::TParFormatForm*>(f.Form())); });
        return dialogs::ShowParagraphFormatDialog(format, flags, 10000);
    }
    int unit = 0;
};

TEST_F(ParFormatTest, IndentsAndLineSpacing) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, std::int32_t>> start;
        std::function<void(FormDriver&)> act;
        std::vector<std::pair<int, std::int32_t>> expected;
    };
    const std::vector<Case> cases = {
        {"Left 0 under a hanging indent", {{Attr::LeftIndent, 720}, {Attr::FirstIndent, -360}},
         [](FormDriver& f) { f.SetText("LIEdt", u"0"); }, {{Attr::LeftIndent, 360}, {Attr::FirstIndent, -360}}},
        {"Outdent on 0/0", {{Attr::LeftIndent, 0}, {Attr::FirstIndent, 0}},
         [](FormDriver& f) { f.Choose("FIBx", 2); }, {{Attr::LeftIndent, 720}, {Attr::FirstIndent, -720}}},
        {"Exactly", {}, [](FormDriver& f) { f.Choose("LSpBx", 4); }, {{Attr::LineSpacing, -240}, {Attr::LineSpacingMultiple, 0}}},
        {"Exactly then 12 pt", {}, [](FormDriver& f) { f.Choose("LSpBx", 4); f.SetText("LSpEdt", u"12"); },
         {{Attr::LineSpacing, -240}}},
        {"At least then 12 pt", {}, [](FormDriver& f) { f.Choose("LSpBx", 3); f.SetText("LSpEdt", u"12"); },
         {{Attr::LineSpacing, 240}, {Attr::LineSpacingMultiple, 0}}},
        {"Multiple", {}, [](FormDriver& f) { f.Choose("LSpBx", 5); }, {{Attr::LineSpacing, 720}, {Attr::LineSpacingMultiple, 1}}},
        {"Auto before", {}, [](FormDriver& f) { f.SetText("SBEdt", u"auto"); }, {{Attr::SpaceBefore, -20}}},
        {"a space of -0.5 pt is automatic", {}, [](FormDriver& f) { f.SetText("SAEdt", u"-0.5"); }, {{Attr::SpaceAfter, -20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::ParFormat format = With(c.start);
        ASSERT_TRUE(Run(format, 0, [&](FormDriver& f, dialogs::TParFormatForm&) {
            c.act(f);
            f.PressOk();
        }));
        for (const auto& [n, v] : c.expected)
            EXPECT_EQ(Get(format, n), v) << "attribute " << n;
    }
}

TEST_F(ParFormatTest, WhatTheFieldsShow) {
    model::ParFormat format = With({{Attr::LeftIndent, 720}, {Attr::FirstIndent, -360}, {Attr::LineSpacing, 360},
                                    {Attr::LineSpacingMultiple, 1}, {Attr::SpaceBefore, -20}});
    Run(format, 0, [&](FormDriver& f, dialogs::TParFormatForm& form) {
        EXPECT_EQ(form.LIEdt->GetValueTwips(), 360) << "left shows the hanging line's place";
        EXPECT_EQ(f.Selection("FIBx"), 2);
        EXPECT_EQ(form.FIEdt->GetValueTwips(), 360);
        EXPECT_EQ(f.Selection("LSpBx"), 1) << "1.5 lines";
        EXPECT_EQ(f.ReadText("LSpEdt"), u"");
        EXPECT_EQ(f.ReadText("SBEdt"), u"Auto");
        f.Choose("LSpBx", 5);
        EXPECT_EQ(f.ReadText("LSpEdt"), u"3");
        f.PressCancel();
    });
    format = With({{Attr::LineSpacing, 300}, {Attr::LineSpacingMultiple, 1}});
    Run(format, 2, [&](FormDriver& f, dialogs::TParFormatForm&) {
        EXPECT_EQ(f.Selection("LSpBx"), 5);
        EXPECT_EQ(f.ReadText("LSpEdt"), u"1.25");
        EXPECT_FALSE(f.IsEnabled("OutlineBx")) << "flag 2 locks the outline level";
        f.PressCancel();
    });
}

TEST_F(ParFormatTest, PasteKeepsStyleListAndOutline) {
    model::ParFormat brush = With({{Attr::Alignment, 2}, {Attr::OutlineLevel, 3}, {Attr::Style, 5}, {Attr::ListLevel, 2}});
    model::StoreParFormatClipboard(brush, {});
    model::SetParFormatAttr(model::GetParFormatClipboard().format, Attr::Style, 5);
    model::SetParFormatAttr(model::GetParFormatClipboard().format, Attr::OutlineLevel, 3);
    model::ParFormat format = With({{Attr::Style, 1}, {Attr::OutlineLevel, 9}, {Attr::ListLevel, 0}});
    ASSERT_TRUE(Run(format, 0, [&](FormDriver& f, dialogs::TParFormatForm&) {
        f.Click("PasteBtn");
        f.PressOk();
    }));
    EXPECT_EQ(Get(format, Attr::Alignment), 2);
    EXPECT_EQ(Get(format, Attr::Style), 1);
    EXPECT_EQ(Get(format, Attr::OutlineLevel), 9);
    EXPECT_EQ(Get(format, Attr::ListLevel), 0);
    model::GetParFormatClipboard().filled = 0;
}

TEST_F(ParFormatTest, MoreTabsTakesTheTableAndLeavesTheDefaultDistance) {
    model::ParFormat format = With({});
    DialogDriver driver;
    driver.OnModal("Paragraph Format", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TParFormatForm*>(f.Form());
        driver.OnModal("Tabs", [&](FormDriver& t) {
            EXPECT_FALSE(t.IsVisible("DefTabStopUpDnEdt"));
            driver.OnModal("Tab position", [](FormDriver& p) {
                p.SetText("Edt", u"72");
                p.PressOk();
            });
            t.Click("AddTabStopBtn");
            t.PressOk();
        });
        form.MoreMenu->Items()->GetItem(0)->Click();
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowParagraphFormatDialog(format, 0, 10000));
    const model::TTabTable* tabs = model::TabManager().GetTabTable(Get(format, Attr::Tabs));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(0)).position, 1440);
}

}  // namespace
