// A fake shell and documents read from RTF for the command manager's tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../files/RtfTestSupport.h"
#include "commands/Command.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/EditCommands.h"
#include "docwindow/ActiveDocument.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

namespace commands_test {

// Keeps the messages of the name checks while it is installed.
class MessageMenuHost : public commands::MenuHost {
public:
    // The destructor passes nullptr and does not put back an earlier host, so keep only one of
    // these alive at a time.
    MessageMenuHost() { commands::InstallMenuHost(this); }
    ~MessageMenuHost() override { commands::InstallMenuHost(nullptr); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void RefreshInterface() override { ++refreshes; }
    std::vector<std::string> messages;
    int refreshes = 0;
};

// Answers come from the public fields below, which a test may change between calls; requests made
// of the shell only raise counters.
class FakeShell : public commands::ShellPort {
public:
    bool Installed() const override { return true; }
    int MouseMode() const override { return mouseMode; }
    bool FullScreen() const override { return fullScreen; }
    int DocumentWindowState(model::TDoc&) const override { return windowState; }
    void PrepareForCommand() override { ++prepared; }
    void RequestRefresh() override { ++refreshRequests; }
    std::vector<model::TDoc*> OpenDocuments() const override { return open; }
    // Numbers count from 1: with two documents open, 1 gives open[0], 2 gives open[1], and 0 or 3
    // gives nullptr.
    model::TDoc* DocumentByNumber(int number) const override {
        return number >= 1 && number <= static_cast<int>(open.size()) ? open[number - 1] : nullptr;
    }
    // A test sets only the options it cares about; an option never stored reads as its default,
    // and looking it up adds no entry.
    std::int32_t Option(commands::CommandOption option) const override {
        auto it = options.find(option);
        return it != options.end() ? it->second : commands::DefaultOption(option);
    }
    char16_t DecimalSeparator() const override { return decimal; }
    bool SetOption(commands::CommandOption option, std::int32_t value) override {
        options[option] = value;
        return true;
    }
    // The count rises before the comparison, so failOpens = 2 makes the first two calls fail and
    // the third succeed. It runs over the fake's whole life, so earlier opens count too.
    bool OpenClipboard() override {
        ++clipboardOpens;
        return clipboardOpens > failOpens;
    }
    bool ClipboardHasPastableData() override { return clipboardHasData; }
    int ClipboardTableKind() override { return tableKind; }
    std::u16string HotKeyText(int id) const override { return id == hotKeyFor ? u"Ctrl+B" : u""; }
    bool FormatBrushFormats(model::CharFormat& chars, model::ParFormat& paragraph) const override {
        chars = brushChars;
        paragraph = brushPar;
        return true;
    }

    int mouseMode = 0;
    bool fullScreen = false;
    int windowState = -1;
    int prepared = 0;
    int refreshRequests = 0;
    // Not owned: the test keeps these documents alive while they are listed.
    std::vector<model::TDoc*> open;
    std::map<commands::CommandOption, std::int32_t> options;
    char16_t decimal = u'.';
    int clipboardOpens = 0;
    int failOpens = 0;
    bool clipboardHasData = true;
    int tableKind = 255;
    int hotKeyFor = 0;
    model::CharFormat brushChars = model::AllMixedCharFormat();
    model::ParFormat brushPar = model::AllMixedParFormat();
};

// Installs the fake shell and a fresh manager, with nothing active, for one test.
class CommandTest : public ::testing::Test {
protected:
    // The shell goes in before the manager is created and comes out after it is destroyed, so the
    // manager has a port for its whole life.
    void SetUp() override {
        commands::InstallShellPort(&shell);
        commands::CreateCommandManager();
        docwindow::SetActiveDocument(nullptr);
    }
    void TearDown() override {
        docwindow::SetActiveDocument(nullptr);
        commands::DestroyCommandManager();
        commands::InstallShellPort(nullptr);
        // This is a global that tests switch on; left set, it would carry over into the next test.
        commands::CustomizeMode = false;
    }
    commands::TCommandManager& Manager() { return commands::CommandManager(); }

    // The caller owns the result, which is not active until Activate is called. A failed read is
    // reported with EXPECT, since ASSERT cannot be used in a function that returns a value, and
    // the document is still returned.
    std::unique_ptr<model::TDoc> ReadDoc(const std::string& rtf) {
        auto doc = std::make_unique<model::TDoc>(true);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        EXPECT_TRUE(files::ReadRtf(open));
        Select(*doc, 0, 0, 0, 0);
        return doc;
    }
    std::unique_ptr<model::TDoc> ReadCorpus(const std::string& name) {
        return ReadDoc(testing_support::ReadFile(testing_support::CorpusPath(name)));
    }
    // Makes the document active and the open one.
    void Activate(model::TDoc& doc) {
        docwindow::SetActiveDocument(&doc);
        // Replaces the whole list, so this document becomes number 1 and any others are no longer
        // open.
        shell.open = {&doc};
        Manager().InvalidateStateCache();
    }
    // Selects from (sp, so) to (ep, eo) with the cursor at the end.
    static void Select(model::TDoc& doc, int sp, int so, int ep, int eo) {
        doc.cursor.paragraph = ep;
        doc.cursor.offset = eo;
        // The end goes in as offset before paragraph: Select(doc, 0, 2, 1, 4) passes 0, 2, 0, 4,
        // 1.
        doc.SetSelection(sp, so, 0, eo, ep);
    }
    // Drops cached states first, so a change made to the shell or document since the last query is
    // seen.
    bool Enabled(commands::CommandId id) {
        Manager().InvalidateStateCache();
        return Manager().IsCommandEnabled(id);
    }

    // Enabled when reason is 0 (unless refused is set), else refused with that reason.
    void ExpectState(commands::CommandId id, int reason, bool refused = false) {
        // A nonzero reason implies refusal, so refused matters only with reason 0: (id, 0) expects
        // enabled, (id, 5) refused with 5, and (id, 0, true) refused with 0.
        refused = refused || reason != 0;
        EXPECT_EQ(Enabled(id), !refused) << id;
        if (refused) {
            // Reads the reason left by the Enabled call just above, so no other query may come
            // between them.
            EXPECT_EQ(Manager().LastReason(), reason) << id;
        }
    }

    FakeShell shell;
    rtf_testing::FixedFonts fonts;
};

// Stands in for every executor range, and for the editing entry's paste, while it lives,
// recording the ids it is given.
class RecordingExecutors {
public:
    // The list is static and outlives each recorder, so it is emptied here. Previous executors are
    // saved in the order of kFirsts, which the destructor relies on to pair them again. The paste
    // replacement does nothing and records no id.
    RecordingExecutors() {
        ran().clear();
        for (commands::CommandId first : kFirsts)
            saved_.push_back(commands::SetRangeExecutor(first, &Record));
        savedPaste_ = commands::SetPasteCall([](model::TDoc&, int, int, unsigned) {});
    }
    ~RecordingExecutors() {
        for (std::size_t i = 0; i < std::size(kFirsts); ++i)
            commands::SetRangeExecutor(kFirsts[i], saved_[i]);
        commands::SetPasteCall(savedPaste_);
    }
    static std::vector<commands::CommandId>& ran() {
        static std::vector<commands::CommandId> ids;
        return ids;
    }
    static void Record(const commands::ExecutionFrame& frame) {
        // Throws before recording, so a failed 3200 does not appear in ran().
        if (frame.id == 3200 && frame.value == nullptr && throwOn3200())
            throw std::runtime_error("executor failed");
        ran().push_back(frame.id);
    }
    // Neither the constructor nor the destructor resets this, so a test that turns it on must turn
    // it off again.
    static bool& throwOn3200() {
        static bool on = false;
        return on;
    }

private:
    // One id per range; installing and restoring both walk this array, so a new range needs adding
    // only here.
    static constexpr commands::CommandId kFirsts[] = {100,    3000,   6000,   9000,   12000,  15000,  90000,
                                                       100000, 200000, 203000, 206000, 209000, 212000, 215000};
    std::vector<commands::CommandExecutor> saved_;
    commands::PasteCall savedPaste_ = nullptr;
};

}  // namespace commands_test
