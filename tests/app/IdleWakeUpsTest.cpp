// An idle program sleeps: the main window's background steps (layout, spellcheck and target
// blink), housekeeping and the command bars' hover timers run only while they have work, and ten
// seconds of virtual idle wake the thread only for the caret blink.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "editing/fields/FieldResults.h"
#include "model/CompoundFragment.h"
#include "platform/Time.h"
#include "platform/core/MessageQueue.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "shell/clipboard/ClipboardCollector.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"

#include "ProgramWorld.h"

namespace {

class IdleWakeUps : public app_tests::ProgramWorld {
protected:
    struct Wakes {
        int total = 0;                      // distinct moments a timer woke the thread
        std::map<UINT_PTR, int> mainTimers;  // the main window's timer messages by id
        std::map<HWND, int> windowTimers;    // every window's timer messages
    };
    // Moves virtual time on by the span, one due timer at a time, letting the program handle
    // each wake-up as its loop would (messages, then the idle pass).
    static Wakes IdleFor(ULONGLONG milliseconds) {
        Wakes wakes;
        auto previous = App->MessageHandler;
        App->MessageHandler = [&](MSG& msg, bool& handled) {
            if (msg.message == WM_TIMER && msg.hwnd == MainForm->Handle())
                ++wakes.mainTimers[msg.wParam];
            if (msg.message == WM_TIMER && msg.hwnd)
                ++wakes.windowTimers[msg.hwnd];
            if (previous)
                previous(msg, handled);
        };
        auto& queue = platform::user::CurrentQueue();
        const ULONGLONG end = GetTickCount64() + milliseconds;
        for (;;) {
            const ULONGLONG due = platform::user::NextTimerDue(queue);
            const ULONGLONG now = GetTickCount64();
            if (!due || due > end)
                break;
            if (due > now)
                platform::VirtualClock::Advance(due - now);
            ++wakes.total;
            Settle();
        }
        if (end > GetTickCount64())
            platform::VirtualClock::Advance(end - GetTickCount64());
        App->MessageHandler = previous;
        return wakes;
    }
};

TEST_F(IdleWakeUps, TheBackgroundStepRunsOnlyWhileTheSpellcheckHasWork) {
    Run([&](model::TDoc& document) {
        ASSERT_TRUE(Options().SCFlags & option_bits::kSpellAsYouTypeOn);
        // The empty document's first pass ends within a second; from then on the step sleeps.
        IdleFor(1000);
        EXPECT_NE(document.backgroundSpellState, proofing::kSpellRunning);
        EXPECT_EQ(MainForm->PacedInterval(9), 0u);
        const Wakes idle = IdleFor(10000);
        EXPECT_EQ(idle.mainTimers.count(9), 0u) << "the step woke an idle program";
        std::printf("wake-ups in 10 s of idle: %d\n", idle.total);
        // The caret blink alone, and the shared fonts' sorting every 15 s.
        EXPECT_LE(idle.total, static_cast<int>(10000 / GetCaretBlinkTime()) + 1);
        EXPECT_TRUE(idle.windowTimers.empty() || (idle.windowTimers.size() == 1 && idle.windowTimers.count(MainForm->Handle())))
            << "a window other than the main one woke an idle program";

        // While a modal window keeps the main window disabled the check waits.
        EnableWindow(MainForm->Handle(), FALSE);
        proofing::RestartBackgroundSpellcheck(document);
        EXPECT_EQ(MainForm->PacedInterval(9), 0u);
        EnableWindow(MainForm->Handle(), TRUE);

        // A restarted pass starts the step at once, without waiting for an idle pass; the pass
        // finds the misspellings and the step stops again.
        app_tests::Type(document, "Thiss line has a tesst in it.");
        proofing::RestartBackgroundSpellcheck(document);
        EXPECT_EQ(MainForm->PacedInterval(9), TMainForm::kSpellStepInterval);
        Wakes busy = IdleFor(6000);
        EXPECT_GT(busy.mainTimers[9], 0);
        EXPECT_EQ(document.backgroundSpellState, proofing::kSpellMisspellings)
            << "no English spellchecker in the program's spellcheck folder";
        EXPECT_FALSE(document.pendingWord);
        EXPECT_EQ(MainForm->PacedInterval(9), 0u);
        EXPECT_EQ(IdleFor(2000).mainTimers.count(9), 0u);
    });
}

// A command bar's timer runs while the pointer rests on the bar's free space (which brings its
// overflow out) and while the overflow is out; once the pointer has left it stops.
TEST_F(IdleWakeUps, ACommandBarTicksOnlyWhileThePointerIsOnIt) {
    Run([&](model::TDoc&) {
        IdleFor(6000);
        commands::TCommandBar* bar = nullptr;
        POINT free{};
        for (commands::TCommandBar* candidate : MainForm->Band->Bars) {
            if (!candidate->HasOverflow || !candidate->HasWindow() || !IsWindowVisible(candidate->Handle()))
                continue;
            const RECT area = candidate->ScreenRect();
            for (int x = area.right - commands::ButtonGap - 2; x > area.left && !bar; --x)
                if (!candidate->CursorOnItem({x, area.top + commands::ButtonGap + 2})) {
                    bar = candidate;
                    free = {x, area.top + commands::ButtonGap + 2};
                }
            if (bar)
                break;
        }
        ASSERT_NE(bar, nullptr) << "no shown bar with an overflow and free space";
        HWND handle = bar->Handle();
        EXPECT_EQ(IdleFor(2000).windowTimers.count(handle), 0u);

        SetCursorPos(free.x, free.y);
        const POINT client = bar->ScreenToClientPoint(free);
        SendMessageW(handle, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
        EXPECT_GT(IdleFor(1000).windowTimers[handle], 0);
        EXPECT_TRUE(bar->Expanded) << "resting on the free space brings the overflow out";

        SetCursorPos(free.x, free.y + 400);
        IdleFor(1000);
        EXPECT_FALSE(bar->Expanded);
        EXPECT_EQ(IdleFor(2000).windowTimers.count(handle), 0u) << "the bar's timer went on after the pointer left";
    });
}

// Background layout waits for 300 ms of quiet and the field refresh for 5 s; past those the
// layout timer stops until an edit or a view change leaves work again.
TEST_F(IdleWakeUps, TheLayoutTimerRunsOnlyWhileLayoutOrFieldsHaveWork) {
    Run([&](model::TDoc& document) {
        IdleFor(6000);
        ASSERT_TRUE(document.PaginatedToEnd());
        EXPECT_EQ(MainForm->PacedInterval(1), 0u);
        EXPECT_EQ(IdleFor(10000).mainTimers.count(1), 0u) << "the layout timer woke an idle program";

        // Typing starts it at once (the typed paragraphs leave the empty document's page
        // fields to refresh); it stops once they are.
        for (int i = 0; i < 3; ++i) {
            app_tests::Key(VK_RETURN, false);
            app_tests::Key(VK_RETURN, true);
        }
        EXPECT_EQ(MainForm->PacedInterval(1), 100u);
        Wakes busy = IdleFor(6000);
        EXPECT_GT(busy.mainTimers[1], 0);
        EXPECT_TRUE(document.PaginatedToEnd());
        EXPECT_EQ(MainForm->PacedInterval(1), 0u);

        // In draft view pending page-dependent fields wait for the page view, without a timer.
        document.SetSwitch(editing::FieldFlag::ResultsPending, true);
        commands::CommandManager().ExecuteCommand(8100);
        Settle();
        ASSERT_EQ(document.viewMode, 1);
        IdleFor(6000);
        EXPECT_TRUE(document.PaginatedToEnd());
        EXPECT_TRUE(document.Switch(editing::FieldFlag::ResultsPending));
        EXPECT_EQ(MainForm->PacedInterval(1), 0u);
        EXPECT_EQ(IdleFor(2000).mainTimers.count(1), 0u);
        commands::CommandManager().ExecuteCommand(8101);
        Settle();
        EXPECT_EQ(MainForm->PacedInterval(1), 100u);
        IdleFor(6000);
        EXPECT_FALSE(document.Switch(editing::FieldFlag::ResultsPending)) << "the fields were not refreshed";
        EXPECT_EQ(MainForm->PacedInterval(1), 0u);
    });
}

// Idle work that waits for a quiet span, a slice gap or a due time is done without further input
// even when no caret blinks (the program is inactive, the user copying in another program): the
// clipboard check, the status bar's counts, a timed repaint and the temporary highlight. Once
// done, the wake-up timer stops again.
TEST_F(IdleWakeUps, WorkFallingDueLaterRunsWithoutInputAndThenSleeps) {
    Run([&](model::TDoc& document) {
        IdleFor(6000);
        Options().EditFlags |= option_bits::kEditClipboardHistory;
        Options().SBarPanels3 |= 0x380;  // the character and word counts
        // The focus leaves the document window: its caret, and the blink's wake-ups, go.
        SetFocus(MainForm->Handle());
        Settle();
        IdleFor(1000);
        ASSERT_EQ(MainForm->PacedInterval(14), 0u);

        // Another program copies: the change message arrives, the check waits for 50 ms of quiet.
        const std::size_t kept = ClipboardManager().History().size();
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 8);
        std::memcpy(GlobalLock(text), u"abc", 8);
        GlobalUnlock(text);
        SetClipboardData(CF_UNICODETEXT, text);
        CloseClipboard();
        Settle();
        ASSERT_TRUE(MainForm->Collector()->CheckRequested());
        IdleFor(300);
        EXPECT_FALSE(MainForm->Collector()->CheckRequested()) << "the clipboard check waited for input";
        EXPECT_EQ(ClipboardManager().History().size(), kept + 1);

        // Text changed by a command: its counts follow once the slice gap has passed.
        app_tests::Type(document, "one two three");
        Settle();
        IdleFor(300);
        EXPECT_TRUE(MainForm->StatusBar->CountsValid) << "the counting waited for input";
        EXPECT_EQ(MainForm->StatusBar->Counts.words, 3);

        document.ScheduleRepaint(100);
        Settle();
        IdleFor(300);
        EXPECT_FALSE(document.caret.repaintPending) << "the timed repaint waited for input";

        model::TCompoundFragment* fragment = model::AcquireFragment();
        fragment->SetSingleRange(0, 4, 0, 7);
        document.BeginTemporaryHighlight(*fragment, false);
        model::ReleaseFragment(fragment);
        Settle();
        IdleFor(1200);
        EXPECT_GE(document.highlight.state, 2) << "the temporary highlight did not step";
        document.EndTemporaryHighlight();
        Settle();

        IdleFor(6000);
        EXPECT_EQ(MainForm->PacedInterval(14), 0u);
        EXPECT_EQ(IdleFor(5000).mainTimers.count(14), 0u) << "the wake-up timer went on with nothing to do";
    });
}

}  // namespace
