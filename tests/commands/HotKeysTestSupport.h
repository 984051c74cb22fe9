// A recording hot-key host and a fixture with the command manager, the hot-key manager made
// from the program's table, and a document, for the hot-key tests.
#pragma once

#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "commands/HotKeys.h"
#include "framework/forms/BaseForms.h"
#include "platform/Keyboard.h"

namespace commands_test {

// Stands in for the program around the hot-key manager, so that tests can see what a key press
// caused and steer what the manager is told. The fakes record their calls in public lists and
// counters, and a few fields set by a test supply the answers. The fixture installs both fakes
// before it creates the manager and takes them out after destroying it.
class FakeHotKeyHost : public commands::HotKeyHost {
public:
    bool GoToFastNavSlot(int digit) override {
        slotsAsked.push_back(digit);
        return fastNavMark;
    }
    void InsertCharacterCode(model::TDoc&, const std::u16string& digits) override { inserted.push_back(digits); }
    void ConvertCharacterCode(model::TDoc&) override { ++conversions; }
    std::vector<commands::PaletteKey> FormatPaletteKeys() override { return palette; }
    void ApplyFormatPaletteItem(int index, bool toSelection) override { appliedPalette.push_back(index); }
    // Clears the key in the fake's own palette, so the next FormatPaletteKeys call no longer
    // reports it.
    void ClearFormatPaletteKey(int index) override {
        for (auto& item : palette)
            if (item.index == index)
                item.key = 0;
    }
    void PrepareAllMenus() override { ++menusPrepared; }
    // The text prefix tells font and highlight colours apart in one list, as in "font 255".
    void SetCurrentColor(bool highlight, std::int32_t color) override {
        colors.push_back((highlight ? "highlight " : "font ") + std::to_string(color));
    }
    void RefreshToolbarsAndPalette() override { ++refreshes; }
    void ShowOptionalMessage(int index, const std::string& text, int kind) override {
        optional.push_back(std::to_string(index) + ": " + text);
    }
    // Takes the prepared answers from the front, one per call. When none is left a question is
    // answered with No and other messages with OK, so a test must ask for consent explicitly.
    int ShowMessage(const std::string& text, int kind, int buttons) override {
        messages.push_back(text);
        if (answers.empty())
            return kind == commands::HotKeyMessage::Question ? commands::HotKeyMessage::ResultNo
                                                             : commands::HotKeyMessage::ResultOk;
        int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    bool CopyTextToClipboard(const std::u16string& text) override {
        clipboard = text;
        return true;
    }
    std::vector<std::u16string> InstalledFonts() override { return {u"Arial", u"Courier New"}; }

    bool fastNavMark = false;
    std::vector<int> slotsAsked;
    std::vector<std::u16string> inserted;
    int conversions = 0;
    std::vector<commands::PaletteKey> palette;
    std::vector<int> appliedPalette;
    int menusPrepared = 0;
    std::vector<std::string> colors;
    int refreshes = 0;
    std::vector<std::string> optional;
    std::vector<std::string> messages;
    std::vector<int> answers;  // answers of ShowMessage, in order
    std::u16string clipboard;
};

class FakeHelp : public TBaseFormServices {
public:
    void ShowHelpTopic(int topic) override { topics.push_back(topic); }
    // Counts the calls only; the value is dropped.
    void AddEntropy(std::uintptr_t value) override { ++entropy; }
    std::vector<int> topics;
    int entropy = 0;
};

class HotKeysTest : public CommandTest {
protected:
    // The base fixture comes first. The keyboard state is zeroed because it outlives a test, and a
    // key left down or a NumLock left on would change later results.
    void SetUp() override {
        CommandTest::SetUp();
        commands::InstallHotKeyHost(&host);
        SetBaseFormServices(&help);
        commands::CreateHotKeyManager();
        BYTE state[256] = {};
        SetKeyboardState(state);
    }
    // Undoes SetUp in reverse: the manager goes while its host and help services are still
    // installed, and the pointers to them are cleared before these members die with the fixture.
    void TearDown() override {
        BYTE state[256] = {};
        SetKeyboardState(state);
        commands::DestroyHotKeyManager();
        SetBaseFormServices(nullptr);
        commands::InstallHotKeyHost(nullptr);
        CommandTest::TearDown();
    }
    commands::THotKeyManager& Keys() { return commands::HotKeyManager(); }
    // A document with a word, made active.
    model::TDoc& OpenDocument() {
        // A second call frees the document before it, so references to the old one end here.
        doc = ReadDoc("{\\rtf1\\ansi Hello world\\par}");
        Activate(*doc);
        return *doc;
    }
    // Reads the whole state and changes one byte, so keys set earlier stay as they are.
    static void SetKey(BYTE vk, BYTE value) {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[vk] = value;
        SetKeyboardState(state);
    }

    FakeHotKeyHost host;
    FakeHelp help;
    std::unique_ptr<model::TDoc> doc;
};

}  // namespace commands_test
