// Drag and drop inside the program: scripted drags through the real input path reach the
// targets under the pointer with the key states, Esc cancels, refused drops show the no-drop
// cursor; files dropped from outside reach windows that accept them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowSpy.h"
#include "platform/DragDrop.h"
#include "platform/clipboard/ClipboardFormats.h"
#include "platform/core/Input.h"

namespace window_tests {
namespace {

using platform::user::InjectKey;
using platform::user::InjectMouseButton;
using platform::user::InjectMouseMove;

// Objects on the test's stack: counting is checked, never deleting.
template <typename Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++refs; }
    // Goes down without deleting, even at zero, since the object lives in a test fixture and not
    // on the heap.
    ULONG Release() override { return --refs; }
    // The first reference stands for the test itself, so a count of 2 means one outside holder and
    // 1 means none.
    ULONG refs = 1;
};

// One call received by Target, in order of arrival. For "leave", which brings neither keys nor a
// position, both are zero.
struct Call {
    std::string what;
    DWORD keys;
    POINT at;
};

// Copies with Ctrl, moves otherwise; refuses everything when told to.
class Target final : public Counted<IDropTarget> {
public:
    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override {
        FORMATETC text{CF_UNICODETEXT};
        // Asks whether text is on offer without fetching it; the data itself is read in Drop.
        offersText = data && data->QueryGetData(&text) == S_OK;
        calls.push_back({"enter", keys, at});
        *effect = Choose(keys, *effect);
        return S_OK;
    }
    HRESULT DragOver(DWORD keys, POINTL at, DWORD* effect) override {
        calls.push_back({"over", keys, at});
        *effect = Choose(keys, *effect);
        return S_OK;
    }
    HRESULT DragLeave() override {
        calls.push_back({"leave", 0, {}});
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override {
        calls.push_back({"drop", keys, at});
        FORMATETC text{CF_UNICODETEXT};
        STGMEDIUM medium;
        // On success the medium belongs to the receiver. Its bytes are copied into dropped first,
        // because ReleaseStgMedium gives up the block.
        if (data->GetData(&text, &medium) == S_OK) {
            dropped = platform::clipboard::BlockBytes(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        *effect = Choose(keys, *effect);
        return S_OK;
    }
    // On entry to the callbacks *effect holds what the source allows, and it is replaced by the
    // choice made here. The mask keeps the answer within that set: with copy alone allowed and no
    // Ctrl, move & copy is DROPEFFECT_NONE.
    DWORD Choose(DWORD keys, DWORD allowed) const {
        if (refuse)
            return DROPEFFECT_NONE;
        return allowed & ((keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE);
    }
    // Joins repeats that follow one another, so "enter, over, over, drop" reads "enter, over,
    // drop". The tests then do not depend on how many times DragOver is called.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Call& c : calls)
            if (names.empty() || names.back() != c.what)
                names.push_back(c.what);
        return names;
    }

    std::vector<Call> calls;
    bool refuse = false;
    bool offersText = false;
    std::string dropped;
};

// The usual source: Esc cancels, letting go of the left button drops.
class Source final : public Counted<IDropSource> {
public:
    // Esc is looked at first, so it cancels even if the button is released at the same moment.
    // While the left button stays down, S_OK keeps the drag going.
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape)
            return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD effect) override {
        effects.push_back(effect);
        // Leaves the cursor to the drag itself, which is what lets the tests check for the
        // standard no-drop and move shapes.
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
    std::vector<DWORD> effects;
};

// Sets up two windows side by side, A without a drop target and B with one, and starts each test
// with the left button held down on A. The test scripts its input and then calls DoDragDrop.
// TearDown checks that B's registration gave its reference back.
class DragDropTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The windows are 100 pixels apart and do not overlap, so each point used in the tests
        // belongs to just one of them.
        a = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
        b = TopLevel(WS_POPUP | WS_VISIBLE, {300, 0, 500, 200});
        ASSERT_EQ(RegisterDragDrop(b, &target), S_OK);
        // Registration takes one reference and keeps it until RevokeDragDrop.
        EXPECT_EQ(target.refs, 2u);
        // Text on the clipboard: the clipboard's data object is what the drags carry.
        ASSERT_TRUE(OpenClipboard(a));
        EmptyClipboard();
        std::u16string text = u"dragged";
        // Seven characters and the NUL at two bytes each make 16. Once set, the block belongs to
        // the clipboard and is not freed here.
        SetClipboardData(CF_UNICODETEXT,
                         platform::clipboard::NewBlock({reinterpret_cast<const char*>(text.c_str()), 16}));
        CloseClipboard();
        // Hands over a reference that TearDown releases.
        ASSERT_EQ(OleGetClipboard(&data), S_OK);
        // The left button goes down on A, where drags start.
        POINT start = gui.OnScreen(a, {50, 50});
        gui.MoveTo(nullptr, start);
        // False presses and true releases. The button must be down before the drag begins, or
        // Source would see no MK_LBUTTON and answer with a drop at once.
        InjectMouseButton(1, false, start);
        gui.RunUntilIdle();
    }
    void TearDown() override {
        data->Release();
        EXPECT_EQ(RevokeDragDrop(b), S_OK);
        EXPECT_EQ(target.refs, 1u);
        // The second call finds nothing to remove, which shows that the first one took the
        // registration away.
        EXPECT_EQ(RevokeDragDrop(b), DRAGDROP_E_NOTREGISTERED);
        WindowTest::TearDown();
    }

    HWND a = nullptr, b = nullptr;
    Target target;
    Source source;
    IDataObject* data = nullptr;
};

TEST_F(DragDropTest, DropWithCtrlCopies) {
    POINT over = gui.OnScreen(b, {20, 30}), further = gui.OnScreen(b, {40, 60});
    // The steps are handed over beforehand because DoDragDrop does not return until the drag has
    // ended; they run while it is waiting for input.
    gui.ScriptModal({
        [&] { InjectMouseMove(over); },
        [&] { InjectKey(VK_CONTROL, false); },
        [&] { InjectMouseMove(further); },
        [&] { InjectMouseButton(1, true, further); },
    });
    // A value that is no result of these drags, so the check below proves that the call wrote the
    // effect.
    DWORD effect = 99;
    EXPECT_EQ(DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(target.Names(), (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_TRUE(target.offersText);
    // Ctrl goes down after the pointer has entered B, so the first call shows the left button
    // alone.
    EXPECT_EQ(target.calls.front().keys, static_cast<DWORD>(MK_LBUTTON));
    EXPECT_EQ(target.calls.front().at.x, over.x);
    // The last entry is the drop, so the one before it is the final DragOver, made after the move
    // to the second point with Ctrl held.
    const Call& last = target.calls[target.calls.size() - 2];
    EXPECT_EQ(last.keys, static_cast<DWORD>(MK_LBUTTON | MK_CONTROL));
    EXPECT_EQ(last.at.y, further.y);
    EXPECT_EQ(target.calls.back().keys, static_cast<DWORD>(MK_CONTROL));  // the button is up at the drop
    EXPECT_EQ(target.dropped, std::string(reinterpret_cast<const char*>(u"dragged"), 16));
    // Over A, which has no target, nothing may be dropped; over B a move, then a copy.
    EXPECT_EQ(source.effects.front(), DROPEFFECT_NONE);
    EXPECT_EQ(source.effects[1], DROPEFFECT_MOVE);
    EXPECT_EQ(source.effects.back(), DROPEFFECT_COPY);
    EXPECT_EQ(target.refs, 2u);  // the drag held the target only while over it
    // The mouse capture must be gone once the drag is over.
    EXPECT_FALSE(GetCapture());
    // The script pressed Ctrl and did not release it; letting go here leaves no key held at the
    // end.
    InjectKey(VK_CONTROL, true);
    gui.RunUntilIdle();
}

TEST_F(DragDropTest, EscCancelsAndRefusalsShowTheNoDropCursor) {
    target.refuse = true;
    POINT over = gui.OnScreen(b, {20, 30});
    HCURSOR shown = nullptr;
    gui.ScriptModal({
        [&] { InjectMouseMove(over); },
        [&] {
            // Read inside the script, while the drag is still on over B; by the time DoDragDrop
            // has returned, the cursor may have changed.
            shown = gui.Screen().CursorShape();
            InjectKey(VK_ESCAPE, false);
        },
    });
    DWORD effect = 99;
    EXPECT_EQ(DoDragDrop(data, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    // A cancelled drag leaves the target with DragLeave and not with Drop. The refusing target is
    // still entered, as refusal is just its answer about the effect.
    EXPECT_EQ(target.Names(), (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(shown, LoadCursorW(nullptr, IDC_NO));
    InjectKey(VK_ESCAPE, true);
    // Esc ended the drag with the button still down, so both the key and the button are released
    // here.
    InjectMouseButton(1, true, over);
    gui.RunUntilIdle();
}

TEST_F(DragDropTest, LeavingATargetAndDroppingNowhere) {
    target.refuse = false;
    // The second point is on A, which has no target, so B sees the pointer go and nothing takes
    // its place.
    POINT over = gui.OnScreen(b, {20, 30}), away = gui.OnScreen(a, {10, 10});
    HCURSOR moving = nullptr;
    gui.ScriptModal({
        [&] { InjectMouseMove(over); },
        [&] {
            moving = gui.Screen().CursorShape();
            InjectMouseMove(away);
        },
        [&] { InjectMouseButton(1, true, away); },
    });
    DWORD effect = 99;
    // The result is a drop because Source answered the release of the button with one. That
    // nothing received the data shows in the effect, which is DROPEFFECT_NONE.
    EXPECT_EQ(DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(target.Names(), (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(moving, LoadCursorW(nullptr, IDC_DRAGMOVE));
}

TEST_F(WindowTest, FilesDroppedFromOutsideReachTheWindowThatAcceptsThem) {
    HWND top = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 300, 200});
    // The drop point is 5 pixels inside the child, which itself starts at 10, so in the parent's
    // coordinates it is 10 + 5 = 15.
    HWND child = Child(top, 1, {10, 10, 110, 110});
    POINT at = gui.OnScreen(child, {5, 5});
    EXPECT_FALSE(platform::dragdrop::DropFilesAt(at, {u"/tmp/a.txt"}));  // no one accepts files

    // The parent accepts files and the child under the pointer does not, so the drop must find its
    // way up to the parent.
    DragAcceptFiles(top, TRUE);
    EXPECT_TRUE(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    std::vector<std::u16string> paths;
    POINT point{};
    // The handler writes to paths and point by reference, so both must outlive the message loop
    // run below. It answers WM_DROPFILES itself and returns no value for other messages.
    spy().react = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_DROPFILES)
            return std::nullopt;
        auto drop = reinterpret_cast<HDROP>(wParam);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            char16_t path[260];
            DragQueryFileW(drop, i, path, 260);
            paths.push_back(path);
        }
        DragQueryPoint(drop, &point);
        // Frees the drop handle, so the names and the point have to be read before it.
        DragFinish(drop);
        EXPECT_EQ(hwnd, top);
        return 0;
    };
    // The second path has a space and a non-ASCII letter, which must arrive unchanged and as part
    // of one name.
    ASSERT_TRUE(platform::dragdrop::DropFilesAt(at, {u"/tmp/a.txt", u"/tmp/b ü.doc"}));
    gui.RunUntilIdle();
    EXPECT_EQ(paths, (std::vector<std::u16string>{u"/tmp/a.txt", u"/tmp/b ü.doc"}));
    EXPECT_EQ(point.x, 15);  // in the top-level's client coordinates
    EXPECT_EQ(point.y, 15);
}

TEST(DragDropCallsTest, RegistrationErrors) {
    // Used directly instead of through the WindowTest fixture, since these calls need no windows
    // of their own.
    testing_support::GuiHarness gui;
    Counted<IDropTarget>* none = nullptr;
    EXPECT_EQ(RegisterDragDrop(nullptr, none), E_INVALIDARG);
    // A made-up value that belongs to no window. It gets an error of its own, different from the
    // one for a real window without a target.
    EXPECT_EQ(RevokeDragDrop(reinterpret_cast<HWND>(0x1234)), DRAGDROP_E_INVALIDHWND);
    DWORD effect = 0;
    // Without data and a source there is nothing to drag, so the call returns at once and needs no
    // scripted input.
    EXPECT_EQ(DoDragDrop(nullptr, nullptr, DROPEFFECT_COPY, &effect), E_INVALIDARG);
}

}  // namespace
}  // namespace window_tests
