// The sound manager on the null device: muting, the limit of six sounds, the repeat guard of
// held keys, custom sounds and their look-up, disabled events, the system sounds of message
// boxes, the exit sound, the event names, the settings and the sound schemes with their errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../ProgramWorld.h"
#include "SoundFixtures.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/testing/DialogDriver.h"
#include "platform/Registry.h"
#include "platform/sound/NullDevice.h"
#include "platform/testing/GuiHarness.h"
#include "shell/settings/IniFile.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/sound/SoundManager.h"
#include "shell/sound/SoundPlayer.h"
#include "shell/sound/SoundSchemes.h"

namespace {

using namespace sound_fixtures;
using testing_support::DialogDriver;

class SoundManagerTest : public ProgramWorld {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        platform::SetRegistryFile(Root() + "/registry.txt");
        platform::SetSoundOutput(platform::SoundOutput::Null);
        platform::sound::ClearNullPlaybacks();
        manager = std::make_unique<TSoundManager>();
        SoundManager = manager.get();
    }
    void TearDown() override {
        SoundManager = nullptr;
        manager.reset();
        SoundManagerHooks() = {};
        SetDirectSoundCreate(&DirectSoundCreate);
        platform::SetSoundOutput(platform::SoundOutput::Automatic);
        platform::SetRegistryFile("");
        ProgramWorld::TearDown();
    }
    // A WAV file whose sample rate tells it apart; `ms` long, 8-bit mono.
    std::u16string WavFile(const std::string& name, int rate, int ms = 100) {
        return W(Write("/sounds/" + name, Wave(1, rate, 8, rate * ms / 1000)).substr(Root().size()));
    }
    void Override(int id, const std::u16string& path) { manager->Settings.Overrides.emplace_back(path, id); }
    // The sample rates of the sounds the system function played, oldest first.
    static std::vector<DWORD> SystemRates() {
        std::vector<DWORD> rates;
        for (const auto& p : platform::sound::NullPlaybacks())
            if (p.fromPlaySound && !p.bytes.empty())
                rates.push_back(p.format.nSamplesPerSec);
        return rates;
    }
    void UseSystemFunction() { SetDirectSoundCreate(nullptr); }

    testing_support::GuiHarness gui;
    std::unique_ptr<TSoundManager> manager;
};

TEST_F(SoundManagerTest, MutingCountsAndDisabledEventsStaySilent) {
    UseSystemFunction();
    Override(2000, WavFile("new.wav", 8000));
    Override(12000, WavFile("key.wav", 11025));
    manager->Mute();
    manager->Mute();
    manager->Unmute();
    PlayEventSound(2000);
    EXPECT_TRUE(SystemRates().empty());
    manager->Unmute();
    PlayEventSound(2000);
    EXPECT_EQ(SystemRates(), (std::vector<DWORD>{8000}));

    manager->Settings.DisabledEvents = {12000};
    EXPECT_FALSE(manager->KeystrokeSoundsEnabled());
    PlayEventSound(12000);
    PlayEventSound(12100);  // typing "A" takes the keystroke's sound but is not disabled
    EXPECT_EQ(SystemRates(), (std::vector<DWORD>{8000, 11025}));
    EXPECT_FALSE(manager->HasSound(12000));
    EXPECT_TRUE(manager->HasSound(12100));

    SoundManagerHooks().ShutDownSwitch = [] { return true; };
    PlayEventSound(2000);
    EXPECT_EQ(SystemRates().size(), 2u);
}

TEST_F(SoundManagerTest, CustomSoundsAreLookedUpForDoubleClicksAndKeystrokes) {
    UseSystemFunction();
    Override(13000, WavFile("click.wav", 16000));
    Override(12000, WavFile("key.wav", 11025));
    for (int id : {13000, 13100, 12000, 12450})
        PlayEventSound(id);
    PlayEventSound(12460);  // outside the keystroke range: no sound of its own
    EXPECT_EQ(SystemRates(), (std::vector<DWORD>{16000, 16000, 11025, 11025}));
    EXPECT_EQ(manager->Settings.OverrideFor(12451), u"");

    // A custom file that went away is silence, and the scheme is not tried.
    manager->Settings.Overrides = {{W("/sounds/gone.wav"), 2000}};
    EXPECT_FALSE(manager->PlaySample(W("/sounds/gone.wav"), nullptr, 2000, 0));
    PlayEventSound(2000);
    EXPECT_EQ(SystemRates().size(), 4u);
}

TEST_F(SoundManagerTest, SixSoundsLeaveRoomOnlyForUrgentEventsAndHeldKeysDoNotRestartTheirSound) {
    Override(2000, WavFile("new.wav", 8000, 2000));
    Override(2190, WavFile("power.wav", 8000, 2000));
    Override(2300, WavFile("delete.wav", 8000, 2000));
    for (int i = 0; i < 6; ++i)
        PlayEventSound(2000);
    EXPECT_EQ(manager->PlayingCount(), 6);
    PlayEventSound(2000);
    EXPECT_EQ(manager->PlayingCount(), 6);
    PlayEventSound(2190);
    EXPECT_EQ(manager->PlayingCount(), 7);

    manager->Sounds.clear();
    int repeat = 1;
    SoundManagerHooks().KeyRepeatCount = [&] { return repeat; };
    PlayEventSound(2300);
    PlayEventSound(2300);  // single presses: each starts its sound
    EXPECT_EQ(manager->PlayingCount(), 2);
    repeat = 2;
    PlayEventSound(2300);
    PlayEventSound(2300);  // held down: the sound still playing goes on
    EXPECT_EQ(manager->PlayingCount(), 2);
    EXPECT_EQ(manager->RepeatGuardEvent, 0);
}

TEST_F(SoundManagerTest, AWaveTheDeviceCannotBufferFallsBackOnTheSystemFunctionForGood) {
    // 8-bit mono at 4000 a second is refused by the device but accepted by nothing else either;
    // an unreadable file gives no buffer: the system function takes over.
    const std::u16string bad = W(Write("/sounds/bad.wav", Riff(FormatChunk(1, 8000, 8))).substr(Root().size()));
    Override(2020, bad);
    Override(2000, WavFile("new.wav", 8000));
    PlayEventSound(2020);
    EXPECT_EQ(GetDirectSoundCreate(), nullptr);
    PlayEventSound(2000);
    EXPECT_EQ(manager->PlayingCount(), 0);
    EXPECT_EQ(SystemRates(), (std::vector<DWORD>{8000}));
}

TEST_F(SoundManagerTest, MessageBoxesSoundTheirKindAndTheSystemSoundStandsInWithoutOne) {
    UseSystemFunction();
    auto app = std::make_unique<TApp>();
    for (int kind = 0; kind < 4; ++kind)
        Override(1000 + kind, WavFile("kind" + std::to_string(kind) + ".wav", 8000 + 1000 * kind));
    {
        DialogDriver driver;
        driver.AnswerMessageDialogs({1, 1, 1, 6});
        ShowWarningMessage("w");
        ShowErrorMessage("e");
        ShowInfoMessage("i");
        ShowMessageBox("q?", mkConfirmation, 3);
        TSilentMessages silent;
        ShowErrorMessage("not heard");
    }
    EXPECT_EQ(SystemRates(), (std::vector<DWORD>{8000, 9000, 10000, 11000}));

    // Without a custom sound or a scheme sample, kind 1 sounds the system's hand sound.
    manager->Settings.Overrides.clear();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "AppEvents\\Schemes\\Apps\\.Default\\System\\Hand\\.Current", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char file[] = "/usr/share/sounds/hand.wav";
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file), sizeof file);
    RegCloseKey(key);
    PlayEventSound(1001);
    PlayEventSound(2000);
    EXPECT_EQ(gui.Screen().Beeps(), (std::vector<UINT>{0x10}));
}

TEST_F(SoundManagerTest, TheExitSoundPlaysToItsEndBeforeTheManagerGoes) {
    SoundManager = nullptr;
    manager.reset();
    TOptionsHolder& holder = GetOptionsHolder();
    const bool noLoad = holder.Switches.dontLoadSettings;
    holder.Switches.dontLoadSettings = true;
    CreateSoundManager();
    holder.Switches.dontLoadSettings = noLoad;
    ASSERT_NE(SoundManager, nullptr);
    SoundManager->Settings.Overrides.emplace_back(WavFile("exit.wav", 22050), 220);
    SoundManager->Settings.DisabledEvents = {4000};
    // The full settings save writes the manager's sections.
    TOptions options;
    ASSERT_TRUE(holder.SaveToIni(options, W("/full.ini")));
    const std::string saved = testing_support::ReadFile(Root() + "/full.ini");
    EXPECT_NE(saved.find("[Sounds\\Disabled Events]\r\n0=4000"), std::string::npos) << saved;
    FreeSoundManager();
    EXPECT_EQ(SoundManager, nullptr);
    auto playbacks = platform::sound::NullPlaybacks();
    ASSERT_EQ(playbacks.size(), 1u);
    EXPECT_TRUE(playbacks[0].fromPlaySound);
    EXPECT_EQ(playbacks[0].flags & SND_ASYNC, 0u) << "played synchronously";
    EXPECT_EQ(playbacks[0].format.nSamplesPerSec, 22050u);
}

TEST_F(SoundManagerTest, EventNamesAreSortedAndFoundCaseSensitively) {
    const TSoundEventName* names = SoundEventNames();
    for (int i = 1; i < kSoundEventCount; ++i)
        EXPECT_LT(std::string(names[i - 1].name), std::string(names[i].name));
    for (int i = 0; i < kSoundEventCount; ++i)
        EXPECT_EQ(EventIdByName(names[i].name), names[i].id);
    EXPECT_EQ(EventIdByName("NEWDOC"), 2000);
    EXPECT_EQ(EventIdByName("newdoc"), -1);
    EXPECT_EQ(EventIdByName("TYPE_KEY_Z"), 12125);
    EXPECT_EQ(EventIdByName("TYPE_KEY_0"), 12200);
    EXPECT_EQ(EventIdByName(""), -1);
}

TEST_F(SoundManagerTest, SettingsRoundTripBelowTheirPrefixWithStoredPaths) {
    TSoundSettings saved;
    saved.SchemePath = GetProgramFolder(kUserFilesFolder) + u"Chimes.qsn";
    saved.DisabledEvents = {12000, 2300, 0};
    saved.Overrides = {{W("/sounds/a.wav"), 13000}, {GetProgramFolder(kUserFilesFolder) + u"b.wav", 1001}};
    const std::u16string file = W("/settings.ini");
    {
        TIniFile writer(file, true, true);
        saved.SaveToIni(writer);
    }
    const std::string text = testing_support::ReadFile(WideToUtf8(file));
    EXPECT_NE(text.find("[Sounds\\General Settings]"), std::string::npos) << text;
    EXPECT_NE(text.find("SoundScheme=%Chimes.qsn"), std::string::npos) << text;
    TIniFile reader(file, true, false);
    TSoundSettings loaded;
    loaded.DisabledEvents = {5};
    loaded.Load(reader);
    EXPECT_EQ(loaded.SchemePath, saved.SchemePath);
    EXPECT_EQ(loaded.DisabledEvents, saved.DisabledEvents);
    EXPECT_EQ(loaded.Overrides, saved.Overrides);
}

// ---- Sound schemes

class SoundSchemeTest : public SoundManagerTest {
protected:
    std::u16string SchemeFile(const std::string& name, const std::string& bytes) {
        return W(Write("/schemes/" + name, bytes).substr(Root().size()));
    }
};

TEST_F(SoundSchemeTest, SchemesNameTheirSoundsByEventAndTheLastOneWins) {
    const std::string first = Wave(1, 8000, 8, 80), second = Wave(1, 11025, 8, 80);
    struct Case {
        const char* what;
        std::string elements;
        bool hasNewDoc;
    } cases[] = {
        {"no elements", "", false},
        {"names compared exactly", SoundElement("NEWDOC", first, "sound") + SoundElement("NEWDOC", first, "Sound"), false},
        {"unknown event", SoundElement("NEWDOCUMENT", first) + Element("OTHER", "x"), false},
        {"two sounds", SoundElement("NEWDOC", first) + SoundElement("NEWDOC", second), true},
        {"no wave", Element("SOUND", Element("EVENT", "NEWDOC")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSoundScheme scheme(SchemeFile("s.qsn", Scheme(c.elements)));
        EXPECT_TRUE(scheme.Valid());
        EXPECT_EQ(scheme.HasSample(2000), c.hasNewDoc);
        const std::string* wave = scheme.SampleFor(2000);
        EXPECT_EQ(wave != nullptr, c.hasNewDoc);
        if (wave)
            EXPECT_EQ(*wave, second);
    }
    EXPECT_TRUE(TSoundScheme(u"").Valid());
}

TEST_F(SoundSchemeTest, AWaveThatInflatesBeyondTheCapOrIsDamagedStaysSilent) {
    UseSystemFunction();
    std::string huge = Wave(1, 8000, 8, 0);
    huge += std::string(static_cast<std::size_t>(kMaxWaveImage) + 1, '\x80');
    std::string broken = SoundElement("OPENDOC", Wave(1, 8000, 8, 80));
    broken[broken.size() - 3] ^= 0x55;  // inside the compressed stream
    manager->Settings.SchemePath = SchemeFile("big.qsn", Scheme(SoundElement("NEWDOC", huge) + broken));
    ASSERT_TRUE(manager->HasSound(2000));
    EXPECT_THROW(manager->Scheme->SampleFor(2000), std::exception);
    EXPECT_THROW(manager->Scheme->SampleFor(2020), std::exception);
    PlayEventSound(2000);
    PlayEventSound(2020);
    EXPECT_TRUE(SystemRates().empty());
    // A short image in memory is no sound either.
    EXPECT_FALSE(manager->PlaySample(u"", "RIFF", 2000, 4));
}

TEST_F(SoundSchemeTest, ADamagedSchemeIsReportedAndNoDropsItFromTheSettings) {
    UseSystemFunction();
    auto app = std::make_unique<TApp>();
    std::string bytes = Scheme(SoundElement("NEWDOC", Wave(1, 8000, 8, 80)));
    bytes.pop_back();  // the element now ends one byte past the file
    const std::u16string path = SchemeFile("cut.qsn", bytes);
    for (int answer : {6, 7}) {
        SCOPED_TRACE(answer);
        manager->Settings.SchemePath = path;
        DialogDriver driver;
        driver.AnswerMessageDialogs({1, answer});
        manager->LoadScheme();
        ASSERT_EQ(driver.MessageDialogs().size(), 2u);
        EXPECT_EQ(driver.MessageDialogs()[0].Text, "File \"" + WideToUtf8(path) + "\" is not a valid data plugin");
        EXPECT_EQ(driver.MessageDialogs()[0].Kind, mkError);
        EXPECT_EQ(driver.MessageDialogs()[1].Buttons, 3);
        EXPECT_EQ(manager->Settings.SchemePath, answer == 6 ? path : u"");
        EXPECT_TRUE(manager->SchemeLoaded);
        EXPECT_FALSE(manager->HasSound(2000));
        EXPECT_EQ(manager->MuteCount, 0);
    }
    // A scheme that is missing altogether cannot be opened.
    manager->Settings.SchemePath = W("/schemes/none.qsn");
    DialogDriver driver;
    driver.AnswerMessageDialogs({1, 6});
    manager->LoadScheme();
    ASSERT_FALSE(driver.MessageDialogs().empty());
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Cannot open file \"" + WideToUtf8(W("/schemes/none.qsn")) + "\".");
}

TEST_F(SoundSchemeTest, ASchemeMovedIntoTheUserFilesFolderIsFoundByItsNameAndPlays) {
    UseSystemFunction();
    const std::string wave = Wave(1, 12000, 8, 120);
    const std::u16string folder = GetProgramFolder(kUserFilesFolder);
    std::filesystem::create_directories(WideToUtf8(folder));
    testing_support::WriteFile(WideToUtf8(folder) + "Bells.qsn", Scheme(SoundElement("NEWDOC", wave)));
    manager->Settings.SchemePath = W("/elsewhere/Bells.qsn");
    EXPECT_EQ(ResolveDataPluginPath(manager->Settings.SchemePath), folder + u"Bells.qsn");
    EXPECT_TRUE(manager->HasSound(2000));
    PlayEventSound(2000);
    EXPECT_EQ(SystemRates(), (std::vector<DWORD>{12000}));
}

}  // namespace
