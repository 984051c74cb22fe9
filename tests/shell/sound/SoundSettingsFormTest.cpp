// The Sounds dialog driven by script: Cancel undoes the scheme, custom sounds and disabled
// events; Enable All after Disable All; a custom sound whose file went away; removing the scheme.
#include <gtest/gtest.h>

#include <memory>

#include "../../framework/ShownMainForm.h"
#include "../ProgramWorld.h"
#include "SoundFixtures.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "platform/sound/NullDevice.h"
#include "platform/testing/DialogAnswers.h"
#include "platform/testing/GuiHarness.h"
#include "shell/sound/SoundManager.h"
#include "shell/sound/SoundSchemes.h"
#include "shell/sound/SoundSettingsForm.h"

namespace {

using namespace sound_fixtures;
using testing_support::DialogDriver;
using testing_support::FormDriver;

class SoundSettingsFormTest : public ProgramWorld, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        platform::SetSoundOutput(platform::SoundOutput::Null);
        SetDirectSoundCreate(nullptr);
        ShowMainForm();
        manager = std::make_unique<TSoundManager>();
        SoundManager = manager.get();
        schemeA = W(Write("/schemes/Chimes.qsn", Scheme(SoundElement("NEWDOC", Wave(1, 8000, 8, 80)))).substr(Root().size()));
        schemeB = W(Write("/schemes/Bells.qsn", Scheme(SoundElement("OPENDOC", Wave(1, 8000, 8, 80)))).substr(Root().size()));
        wav = W(Write("/sounds/mine.wav", Wave(1, 11025, 8, 100)).substr(Root().size()));
    }
    void TearDown() override {
        SoundManager = nullptr;
        manager.reset();
        SetDirectSoundCreate(&DirectSoundCreate);
        platform::SetSoundOutput(platform::SoundOutput::Automatic);
        CloseMainForm();
        ProgramWorld::TearDown();
    }
    static TSoundSettingsForm& Dialog(FormDriver& f) { return *static_cast<TSoundSettingsForm*>(f.Form()); }
    // The list position of an event (the list runs in ascending ids).
    static int ItemOf(TSoundSettingsForm& dialog, int id) {
        for (int i = 0; i < dialog.EventLstBx->Items.Count(); ++i)
            if (reinterpret_cast<std::intptr_t>(dialog.EventLstBx->Items.GetObject(i)) == id)
                return i;
        return -1;
    }

    std::unique_ptr<TSoundManager> manager;
    std::u16string schemeA, schemeB, wav;
};

TEST_F(SoundSettingsFormTest, CancelPutsTheSchemeCustomSoundsAndDisabledEventsBack) {
    manager->Settings.SchemePath = schemeA;
    manager->Settings.DisabledEvents = {2040};
    DialogDriver driver;
    testing_support::FileDialogAnswers files({schemeB, wav});
    driver.OnModal("Sounds", [&](FormDriver& f) {
        TSoundSettingsForm& dialog = Dialog(f);
        EXPECT_EQ(dialog.EventLstBx->Items.Count(), 68);
        EXPECT_EQ(dialog.EventLstBx->Items.Get(0), "Program start");
        EXPECT_EQ(f.ReadText("SchemeEdt"), u"Chimes.qsn");
        f.Click("BrowseBtn");
        EXPECT_EQ(f.ReadText("SchemeEdt"), u"Bells.qsn");
        EXPECT_EQ(dialog.GlyphFor(2020), 6);
        f.Choose("EventLstBx", ItemOf(dialog, 2000));
        EXPECT_FALSE(f.IsEnabled("PlayBtn")) << "the new scheme has no sound for it";
        f.Click("CustSndBrowseBtn");
        EXPECT_EQ(f.ReadText("CustSndEdt"), wav);
        EXPECT_TRUE(f.IsEnabled("PlayBtn"));
        f.SetChecked("EnableChkBx", false);
        EXPECT_EQ(dialog.GlyphFor(2000), 9);
        f.Choose("EventLstBx", ItemOf(dialog, 2040));
        f.SetChecked("EnableChkBx", true);
        f.PressCancel();
    });
    EXPECT_EQ(ShowSoundSettings(), mrCancel);
    EXPECT_EQ(manager->Settings.SchemePath, schemeA);
    EXPECT_TRUE(manager->Settings.Overrides.empty());
    EXPECT_EQ(manager->Settings.DisabledEvents, (std::vector<int>{2040}));
    EXPECT_TRUE(manager->HasSound(2000)) << "the old scheme is loaded again";
    EXPECT_FALSE(manager->Scheme->HasSample(2020));
}

TEST_F(SoundSettingsFormTest, DisableAllThenEnableAllLeavesNothingDisabled) {
    manager->Settings.DisabledEvents = {99999};  // not in the list
    DialogDriver driver;
    driver.OnModal("Sounds", [&](FormDriver& f) {
        f.Click("DisableAllBtn");
        EXPECT_EQ(manager->Settings.DisabledEvents.size(), 68u);
        EXPECT_FALSE(f.IsChecked("EnableChkBx"));
        EXPECT_EQ(Dialog(f).GlyphFor(200), 5);
        f.Click("EnableAllBtn");
        EXPECT_TRUE(f.IsChecked("EnableChkBx"));
        f.PressOk();
    });
    EXPECT_EQ(ShowSoundSettings(), mrOk);
    EXPECT_TRUE(manager->Settings.DisabledEvents.empty());
}

TEST_F(SoundSettingsFormTest, ACustomSoundWhoseFileWentAwayKeepsItsGlyphAndCannotPlay) {
    manager->Settings.Overrides = {{W("/sounds/gone.wav"), 200}};
    DialogDriver driver;
    driver.OnModal("Sounds", [&](FormDriver& f) {
        EXPECT_EQ(Dialog(f).GlyphFor(200), 8);
        EXPECT_EQ(f.ReadText("CustSndEdt"), W("/sounds/gone.wav"));
        driver.AnswerMessageDialogs({1});
        f.Click("PlayBtn");
        f.Click("CustSndClearBtn");
        EXPECT_FALSE(f.IsEnabled("CustSndClearBtn"));
        EXPECT_EQ(Dialog(f).GlyphFor(200), -1);
        f.PressOk();
    });
    ShowSoundSettings();
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Unable to play sound.");
    EXPECT_TRUE(manager->Settings.Overrides.empty());
}

TEST_F(SoundSettingsFormTest, RemovingTheSchemeShowsNoneAndPlaysItsSoundNoMore) {
    manager->Settings.SchemePath = schemeA;
    DialogDriver driver;
    driver.OnModal("Sounds", [&](FormDriver& f) {
        TSoundSettingsForm& dialog = Dialog(f);
        EXPECT_EQ(dialog.GlyphFor(2000), 6);
        EXPECT_TRUE(f.IsEnabled("RmvBtn"));
        f.Click("RmvBtn");
        EXPECT_EQ(f.ReadText("SchemeEdt"), u"(None)");
        EXPECT_FALSE(f.IsEnabled("RmvBtn"));
        EXPECT_EQ(dialog.GlyphFor(2000), -1);
        f.PressOk();
    });
    EXPECT_EQ(ShowSoundSettings(), mrOk);
    EXPECT_EQ(manager->Settings.SchemePath, u"");
    EXPECT_FALSE(manager->HasSound(2000));
}

}  // namespace
