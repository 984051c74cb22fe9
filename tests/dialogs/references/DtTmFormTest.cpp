// Date & Time driven by script on a private set of formats: the rows of the user's and of
// another language, the buttons' states, Restore answered No and Yes, Cancel keeping the
// program-wide sets, and OK handing back the language, the slot, the case and the update
// setting; the format editor's preview and its refusal of an empty picture.
#include "dialogs/references/DtTmForm.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "platform/Dialogs.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

using dialogs::TDateTimeForm;

constexpr std::uint16_t kUser = 1033, kOther = 1031;

class DateTimeDialogTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        TOptions& o = Options();
        if (o.DateTimeInfo)
            kept = std::make_unique<TDateTimeFormatInfo>(*o.DateTimeInfo);
        o.DateTimeInfo = std::make_unique<TDateTimeFormatInfo>(kUser);
        casing = o.LastUsedDateTimeCaseFormat;
        updating = o.UpdDtTm;
    }
    void TearDown() override {
        TOptions& o = Options();
        o.DateTimeInfo = std::move(kept);
        o.LastUsedDateTimeCaseFormat = casing;
        o.UpdDtTm = updating;
        DialogWorld::TearDown();
    }
    static TDateTimeForm& Form(FormDriver& f) { return *dynamic_cast<dialogs::TDateTimeForm*>(f.Form()); }
    std::unique_ptr<TDateTimeFormatInfo> kept;
    std::int32_t casing = 0;
    bool updating = false;
};


TEST_F(DateTimeDialogTest, RowsButtonsAndTheirChangesStayPrivateUntilOk) {
    Options().DateTimeInfo->GetLangInfo(kOther).SetOverride(5, "yyyy");
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDNO, IDYES});
    driver.OnModal("TDateTimeForm", [&](FormDriver& f) {
        TDateTimeForm& form = Form(f);
        // Another language: no system rows, starting at slot 2, which is its default date.
        EXPECT_EQ(form.Language(), kOther);
        EXPECT_EQ(form.SelectedSlot(), 2);
        EXPECT_EQ(form.FmtLstBx->Items.Count(), 20);
        EXPECT_TRUE(f.IsEnabled("RestoreBtn"));
        f.Click("RestoreBtn");  // No: the override stays
        EXPECT_EQ(form.Formats->GetLangInfo(kOther).FormatAt(5), "yyyy");
        f.Click("RestoreBtn");  // Yes
        EXPECT_EQ(form.Formats->GetLangInfo(kOther).FormatAt(5), "dd-MMM-yy");
        EXPECT_FALSE(f.IsEnabled("RestoreBtn"));
        // A time row: the default time can be set, not the default date.
        f.Choose("FmtLstBx", 17);
        EXPECT_EQ(form.SelectedSlot(), 19);
        EXPECT_TRUE(f.IsEnabled("DefTimeFmtBtn"));
        EXPECT_FALSE(f.IsEnabled("DefDateFmtBtn"));
        f.Click("DefTimeFmtBtn");
        f.PressCancel();
    });
    std::uint16_t language = kOther;
    EXPECT_FALSE(dialogs::ShowDateTimeDialog(language));
    EXPECT_EQ(Options().DateTimeInfo->GetLangInfo(kOther).DefaultTime(), 18);
    EXPECT_EQ(Options().DateTimeInfo->GetLangInfo(kOther).FormatAt(5), "yyyy");

    driver.OnModal("TDateTimeForm", [&](FormDriver& f) {
        TDateTimeForm& form = Form(f);
        EXPECT_EQ(form.FmtLstBx->Items.Count(), 22);  // the user's language has the system rows
        f.Choose("FmtLstBx", 1);
        EXPECT_FALSE(f.IsEnabled("EditBtn"));
        f.Choose("FmtLstBx", 3);
        EXPECT_TRUE(f.IsEnabled("EditBtn"));
        f.Choose("CaseLstBx", 4);
        f.SetChecked("AutoUpdateChkBx", true);
        f.Click("DefDateFmtBtn");
        // Row hints: the "D" column of the default date row, the picture column of the system's
        // two dates; nothing over the texts.
        const struct {
            int row, x;
            const char* hint;
        } hints[] = {{3, 2, "Default date format for the selected language"},
                     {0, 15, "\"Short Date\" format from the regional settings of the system"},
                     {1, 15, "\"Long Date\" format from the regional settings of the system"},
                     {0, 2, ""}, {3, 15, ""}, {1, 40, ""}};
        for (const auto& h : hints)
            EXPECT_EQ(form.RowHint(h.row, h.x), h.hint) << h.row << " at " << h.x;
        f.PressOk();
    });
    language = kUser;
    ASSERT_TRUE(dialogs::ShowDateTimeDialog(language));
    EXPECT_EQ(language, kUser);
    const TLangDateTimeFormatInfo& info = Options().DateTimeInfo->GetLangInfo(kUser);
    EXPECT_EQ(info.Last(), 3);
    EXPECT_EQ(info.DefaultDate(), 3);
    EXPECT_EQ(Options().LastUsedDateTimeCaseFormat, 4);
    EXPECT_TRUE(Options().UpdDtTm);
}

TEST_F(DateTimeDialogTest, TheFormatEditorPreviewsAndRefusesAnEmptyPicture) {
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TEditDateFmtForm", [&](FormDriver& f) {
        const std::u16string year = f.ReadText("PreviewEdt");
        EXPECT_TRUE(year.size() == 4 && year[0] >= u'1' && year[0] <= u'9') << "this year";
        f.SetText("FormatEdt", u"");
        EXPECT_EQ(f.ReadText("PreviewEdt"), u"");
        f.PressOk();
        EXPECT_TRUE(f.Form()->Visible) << "refused";
        f.SetText("FormatEdt", u"'year' yyyy");
        EXPECT_EQ(f.ReadText("PreviewEdt").substr(0, 5), u"year ");
        f.PressOk();
    });
    std::u16string picture = u"yyyy";
    ASSERT_TRUE(dialogs::ShowEditDateFormatDialog(picture, false, kUser));
    EXPECT_EQ(picture, u"'year' yyyy");
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "This value cannot be blank.");
    // The date legend comes before the time legend; a time picture shows only the latter.
    EXPECT_EQ(dialogs::DateTimeLegend(false).substr(0, 2), u"d\t");
    EXPECT_EQ(dialogs::DateTimeLegend(true).substr(0, 2), u"h\t");
}

}  // namespace
