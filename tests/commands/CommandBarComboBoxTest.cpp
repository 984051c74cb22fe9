// The toolbar boxes: typed zoom and size values checked and turned into command values, the
// zoom list per view, and boxes on a bar following the document and changing it.
#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "commands/CommandBar.h"
#include "commands/CommandBarComboBox.h"
#include "commands/FormatCommands.h"
#include "commands/HotKeys.h"
#include "commands/Toolbars.h"
#include "editing/Formatting.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/graphics/ChromeColors.h"
#include "model/Fonts.h"
#include "model/FormatRecords.h"
#include "platform/Controls.h"
#include "platform/Nls.h"
#include "platform/testing/GuiHarness.h"

namespace commands_test {
namespace {

using namespace commands;

const std::string kInvalid = "The specified number is invalid.";

TEST(ToolbarBoxTextTest, ZoomTextsBecomePercentsOrTheRightWarning) {
    struct Case {
        const char16_t* text;
        BoxCommit::Kind kind;
        std::int32_t percent;
        std::string message;
    };
    const std::string range = "The number must be between 10 and 500.";
    const Case cases[] = {
        {u"150 %", BoxCommit::Execute, 150, ""},  {u" 75%% ", BoxCommit::Execute, 75, ""},
        {u"10", BoxCommit::Execute, 10, ""},      {u"500", BoxCommit::Execute, 500, ""},
        {u"5", BoxCommit::Warning, 0, range},     {u"501", BoxCommit::Warning, 0, range},
        {u"-150", BoxCommit::Warning, 0, range},  {u"99999999999999", BoxCommit::Warning, 0, range},
        {u"abc", BoxCommit::Warning, 0, kInvalid}, {u"15 0", BoxCommit::Warning, 0, kInvalid},
        {u"%", BoxCommit::Warning, 0, kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        const BoxCommit commit = ZoomBoxCommitText(c.text);
        EXPECT_EQ(commit.kind, c.kind);
        EXPECT_EQ(commit.message, c.message);
        if (c.kind == BoxCommit::Execute) {
            EXPECT_EQ(commit.number, c.percent);
        }
    }
}

TEST(ToolbarBoxTextTest, SizeTextsBecomeHalfPointsUnderEitherSeparator) {
    struct Case {
        char16_t separator;
        const char16_t* text;
        bool brush, mixed;
        BoxCommit::Kind kind;
        std::int32_t halfPoints;
        std::string message;
    };
    const std::string range = "The number must be between 1 and 1000.";
    const Case cases[] = {
        {u'.', u"10.57", false, false, BoxCommit::Execute, 21, ""},  // further digits are cut off
        {u',', u"10.57", false, false, BoxCommit::Execute, 21, ""},
        {u',', u"10,25", false, false, BoxCommit::Execute, 20, ""},  // 102 tenths round to 20
        {u'.', u"10,25", false, false, BoxCommit::Execute, 20, ""},
        {u'.', u" 12 ", false, false, BoxCommit::Execute, 24, ""},
        {u'.', u"1000", false, false, BoxCommit::Execute, 2000, ""},
        {u'.', u"0.4", false, false, BoxCommit::Warning, 0, range},  // 4 tenths give 1 half point
        {u'.', u"1000.5", false, false, BoxCommit::Warning, 0, range},
        {u'.', u"12pt", false, false, BoxCommit::Warning, 0, kInvalid},
        {u'.', u"1.2.3", false, false, BoxCommit::Warning, 0, kInvalid},
        {u'.', u"", false, false, BoxCommit::Warning, 0, kInvalid},
        {u'.', u"", false, true, BoxCommit::Nothing, 0, ""},         // a mixed size left alone
        {u'.', u"", true, false, BoxCommit::Execute, model::kMixed, ""},  // out of the brush
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        const BoxCommit commit = FontSizeBoxCommitText(c.text, c.separator, c.brush, c.mixed);
        EXPECT_EQ(commit.kind, c.kind);
        EXPECT_EQ(commit.message, c.message);
        if (c.kind == BoxCommit::Execute) {
            EXPECT_EQ(commit.number, c.halfPoints);
        }
    }
    EXPECT_EQ(FontSizeText(21), u"10.5");
    EXPECT_EQ(FontSizeText(20), u"10");
}

TEST(ToolbarBoxTextTest, TheZoomListFollowsTheView) {
    const std::vector<BoxItem> print = ZoomBoxItems(0), draft = ZoomBoxItems(1), wrapped = ZoomBoxItems(2);
    ASSERT_EQ(print.size(), 13u);
    ASSERT_EQ(draft.size(), 10u);
    ASSERT_EQ(wrapped.size(), 9u);
    EXPECT_EQ(print[3].text, u"150%");
    EXPECT_EQ(print[3].object, 150);
    EXPECT_EQ(print[12].text, u"Two Pages");
    EXPECT_EQ(print[12].object, 4 << 16);
    EXPECT_EQ(draft[9].text, u"Text Width");
    EXPECT_EQ(draft[9].object, 2 << 16);
    EXPECT_EQ(wrapped.back().text, u"10%");
    const std::vector<BoxItem> levels = OutlineLevelBoxItems();
    ASSERT_EQ(levels.size(), 10u);
    EXPECT_EQ(levels[0].text, u"Body text");
    EXPECT_EQ(levels[0].object, 9);
    EXPECT_EQ(levels[9].text, u"Level 9");
    EXPECT_EQ(levels[9].object, 8);
}

class WarningRecorder : public TMessageDlgServices {
public:
    int ShowWarningMessage(const std::string& text) override {
        warnings.push_back(text);
        return 1;
    }
    std::vector<std::string> warnings;
};

class ToolbarBoxTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        SetMessageDlgServices(&messages);
        editing::InstallFormatting();
    }
    void TearDown() override {
        SetMessageDlgServices(nullptr);
        CommandTest::TearDown();
    }
    // A shown document: its formatting changes are carried out and recorded.
    std::unique_ptr<model::TDoc> Open(const std::string& rtf) {
        auto doc = std::make_unique<model::TDoc>(false);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        EXPECT_TRUE(files::ReadRtf(open));
        Activate(*doc);
        return doc;
    }
    TCommandBarComboBox* Box(TCommandBar& bar, CommandId id) {
        return dynamic_cast<TCommandBarComboBox*>(bar.FindCommandControl(id));
    }
    void Commit(TCommandBarComboBox& box, const std::u16string& text) {
        box.SetTextW(text);
        char16_t key = u'\r';
        ToolComboKeyPress(box, key);
        EXPECT_EQ(key, 0);  // swallowed
    }
    // Shows the box's preview tip for an item, as the dropped list does under the pointer, and
    // hands the tip to measure before hiding it again.
    template <class Measure>
    static auto LookAtTip(TCommandBarComboBox& box, int item, testing_support::GuiHarness& gui, Measure measure) {
        box.SetItemIndex(item);
        box.PreviewTip->ShowBeside();
        box.PreviewTip->IdlePass();
        gui.RunUntilIdle();
        const auto seen = measure(box.PreviewTip->Handle());
        box.PreviewTip->HideBeside();
        return seen;
    }
    WarningRecorder messages;
};

TEST_F(ToolbarBoxTest, FontAndSizeBoxesShowTheSelectionAndChangeIt) {
    auto doc = Open("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\\f0\\fs24 one {\\f1\\fs30 two}\\par}");
    Select(*doc, 0, 0, 0, 3);
    TCommandBar bar(nullptr);
    bar.Populate({212100, 212200, 12120}, 0, 0, 2, 1, 1000);
    TCommandBarComboBox* font = Box(bar, 212100);
    TCommandBarComboBox* size = Box(bar, 212200);
    ASSERT_TRUE(font && size);
    EXPECT_GE(font->Items.IndexOfWide(u"Times New Roman"), 0);
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    EXPECT_EQ(font->GetTextW(), u"Arial");
    EXPECT_EQ(size->GetTextW(), u"12");
    EXPECT_FALSE(size->ChangedByUser);

    Commit(*size, u"10.57");
    Commit(*font, u"Times New Roman");
    model::CharFormat format;
    doc->GetCharAttrsAt(model::DocPosition{0, 1}, format);
    EXPECT_EQ(format[model::CharSlot::Size], 21);
    EXPECT_EQ(model::FontManager->GetFontName(format[model::CharSlot::Font]), u"Times New Roman");
    RefreshSelectionFormats(*doc);  // the main window's refresh after a change
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    EXPECT_EQ(size->GetTextW(), u"10.5");
    EXPECT_EQ(font->GetTextW(), u"Times New Roman");
    EXPECT_TRUE(messages.warnings.empty());

    // A bad size changes nothing and says why; a mixed selection shows empty boxes.
    Commit(*size, u"0.4");
    ASSERT_EQ(messages.warnings, std::vector<std::string>{"The number must be between 1 and 1000."});
    Select(*doc, 0, 0, 0, 7);
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    EXPECT_EQ(size->GetTextW(), u"");
    Select(*doc, 0, 0, 0, 3);
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    EXPECT_EQ(size->GetTextW(), u"10.5");
}

// The style, font and size lists show the item under the pointer beside them as it looks; the
// zoom box has no tip.
TEST_F(ToolbarBoxTest, TheStyleFontAndSizeListsPreviewTheirItems) {
    auto doc = Open("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs40 heading 1;}}"
                    "\\f0\\fs24 one two\\par}");
    Select(*doc, 0, 0, 0, 3);
    TCommandBar bar(nullptr);
    bar.Populate({206100, 209050, 212100, 212200}, 0, 0, 2, 1, 1000);
    bar.EnsureWindow();
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    EXPECT_EQ(Box(bar, 206100)->PreviewTip, nullptr);
    auto previewInk = [&](CommandId id) {
        TCommandBarComboBox* box = Box(bar, id);
        EXPECT_TRUE(box && box->PreviewTip && box->Items.Count() > 1) << id;
        if (!box || !box->PreviewTip || box->Items.Count() < 2)
            return 0;
        box->SetItemIndex(1);
        box->PreviewTip->ShowBeside();
        box->PreviewTip->IdlePass();
        EXPECT_EQ(box->PreviewTip->ShownIndex(), 1) << id;
        RECT client{};
        GetClientRect(box->PreviewTip->Handle(), &client);
        HDC dc = GetDC(box->PreviewTip->Handle());
        int ink = 0;
        for (int y = 0; y < client.bottom; y += 2)
            for (int x = 0; x < client.right; x += 2)
                ink += GetPixel(dc, x, y) != GetPixel(dc, 0, 0);
        ReleaseDC(box->PreviewTip->Handle(), dc);
        box->PreviewTip->HideBeside();
        return ink;
    };
    // Something besides the background was drawn.
    for (CommandId id : {209050, 212100, 212200})
        EXPECT_GT(previewInk(id), 10) << id;
    // The size tip runs down beside the list, as tall as up to 30 of its rows.
    TCommandBarComboBox* size = Box(bar, 212200);
    size->PreviewTip->ShowBeside();
    RECT tip{};
    GetWindowRect(size->PreviewTip->Handle(), &tip);
    size->PreviewTip->HideBeside();
    EXPECT_EQ(tip.bottom - tip.top,
              std::min(30, size->Items.Count()) * size->ItemHeight() + 2 * GetSystemMetrics(SM_CYBORDER));
    // Styles marked as changed before the list caught up (as when the list is dropped at once
    // after another document became the target) still preview while their items name them:
    // the tip beside the list stood empty.
    Manager().flags |= CommandFlag::StylesChanged;
    EXPECT_GT(previewInk(209050), 10);
}

// A press on a box's arrow drops its list, which keeps the mouse: before, the box took the
// mouse back after the press and the list closed at once.
TEST_F(ToolbarBoxTest, APressOnTheArrowDropsTheList) {
    testing_support::GuiHarness gui;
    auto doc = Open("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 one\\par}");
    TForm form(nullptr);
    form.SetBounds(0, 0, 600, 100);
    TCommandBar bar(&form);
    bar.SetParent(&form);
    bar.Populate({209050, 212100}, 0, 0, 2, 1, 1000);
    form.Show();
    gui.RunUntilIdle();
    TCommandBarComboBox* box = Box(bar, 212100);
    ASSERT_TRUE(box && box->HasWindow());
    RECT r{};
    GetClientRect(box->Handle(), &r);
    gui.MouseDown(box->Handle(), POINT{r.right - 6, r.bottom / 2});
    EXPECT_TRUE(box->GetDroppedDown());
    gui.RunUntilIdle();
    EXPECT_TRUE(box->GetDroppedDown());
    box->SetDroppedDown(false);
    gui.MouseUp(box->Handle(), POINT{r.right - 6, r.bottom / 2});
    // A whole click, however quick, leaves the list open as well.
    gui.Click(box->Handle(), POINT{r.right - 6, r.bottom / 2});
    EXPECT_TRUE(box->GetDroppedDown());
    box->SetDroppedDown(false);
}

// A name typed to the end of the narrow font box scrolls it; committed with Enter while the box
// keeps the focus (no document window to go back to), the box shows the name from its start.
TEST_F(ToolbarBoxTest, ACommittedNameShowsItsStartWhileTheBoxKeepsTheFocus) {
    testing_support::GuiHarness gui;
    auto doc = Open("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 one\\par}");
    TForm form(nullptr);
    form.SetBounds(0, 0, 600, 100);
    TCommandBar bar(&form);
    bar.SetParent(&form);
    bar.Populate({212100}, 0, 0, 2, 1, 1000);
    form.Show();
    gui.RunUntilIdle();
    TCommandBarComboBox* box = Box(bar, 212100);
    ASSERT_TRUE(box && box->HasWindow() && box->EditHandle());
    SetFocus(box->Handle());
    gui.Type(u"Times New Roman Bold Condensed");
    HWND edit = box->EditHandle();
    auto firstX = [&] {
        return static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(SendMessageW(edit, EM_POSFROMCHAR, 0, 0))));
    };
    ASSERT_LT(firstX(), 0) << "the typed name is wider than the box";
    char16_t key = u'\r';
    ToolComboKeyPress(*box, key);
    gui.RunUntilIdle();
    ASSERT_EQ(GetFocus(), edit);
    EXPECT_GE(firstX(), 0);
}

// A size with a hot key of its own shows the key beside it in the preview, which makes the tip
// wider than the bare size needs.
TEST_F(ToolbarBoxTest, TheSizePreviewNamesTheSizesHotKey) {
    testing_support::GuiHarness gui;
    commands::CreateHotKeyManager();
    auto doc = Open("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 one\\par}");
    TCommandBar bar(nullptr);
    bar.Populate({212200}, 0, 0, 2, 1, 1000);
    bar.EnsureWindow();
    TCommandBarComboBox* box = Box(bar, 212200);
    ASSERT_TRUE(box && box->PreviewTip);
    auto tipWidth = [&](int item) {
        return LookAtTip(*box, item, gui, [](HWND tip) {
            RECT client{};
            GetClientRect(tip, &client);
            return client.right;
        });
    };
    const int item = box->Items.Count() - 1;  // the largest size: its text decides the width
    const int bare = tipWidth(item);
    commands::TVarCommand_Param size;
    size.number = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(box->Items.GetObject(item)));
    commands::HotKeyManager().AddValueKey(commands::kFontSizes, size, 0x594B04);
    const int withKey = tipWidth(item);
    commands::DestroyHotKeyManager();
    EXPECT_GT(withKey, bare);
}

// The font list's tip names a typed font that is not installed; the tip grows to the message,
// and the grown tip is painted whole rather than left blank. It is painted as it shows, before
// any message is handled: with no item under the pointer nothing else would paint it until the
// highlight moves.
TEST_F(ToolbarBoxTest, TheFontTipGrowsToNameAMissingFontAndIsPaintedWhole) {
    testing_support::GuiHarness gui;
    auto doc = Open("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 one\\par}");
    TCommandBar bar(nullptr);
    bar.Populate({212100}, 0, 0, 2, 1, 1000);
    bar.EnsureWindow();
    TCommandBarComboBox* box = Box(bar, 212100);
    ASSERT_TRUE(box && box->PreviewTip);
    box->SetItemIndex(-1);
    box->SetTextW(u"No Such Font Face Anywhere");
    box->PreviewTip->ShowBeside();
    HWND tip = box->PreviewTip->Handle();
    const auto inkOnPage = [tip] {
        RECT client{};
        GetClientRect(tip, &client);
        HDC dc = GetDC(tip);
        int ink = 0;
        for (int y = 0; y < client.bottom; y += 2)
            for (int x = 0; x < client.right; x += 2)
                ink += (GetPixel(dc, x, y) & 0xFFFFFF) != (PageBackgroundColor() & 0xFFFFFF);
        ReleaseDC(tip, dc);
        return ink;
    };
    RECT shown{};
    GetClientRect(tip, &shown);
    EXPECT_GT(shown.right, 230);  // the tip's own width, grown to the message
    EXPECT_GT(inkOnPage(), 10);
    EXPECT_LT(inkOnPage(), shown.right * shown.bottom / 8);  // text on the page, not a black box
    gui.RunUntilIdle();
    RECT after{};
    GetClientRect(tip, &after);
    EXPECT_GE(after.right, shown.right);
    HDC dc = GetDC(tip);
    const COLORREF page = GetPixel(dc, 2, 2);
    int ink = 0;
    for (int y = 0; y < after.bottom; y += 2)
        for (int x = 0; x < after.right; x += 2)
            ink += GetPixel(dc, x, y) != page;
    ReleaseDC(tip, dc);
    EXPECT_EQ(page & 0xFFFFFF, PageBackgroundColor() & 0xFFFFFF);
    EXPECT_GT(ink, 10);
    box->PreviewTip->HideBeside();
}

// Where a tip's text lies: its background (the top-left pixel) and the first and last columns
// holding anything else.
struct TipInk {
    COLORREF background = 0;
    int first = -1, last = -1, width = 0;
};

TipInk InkOf(HWND tip) {
    RECT client{};
    GetClientRect(tip, &client);
    HDC dc = GetDC(tip);
    TipInk ink;
    ink.width = client.right;
    ink.background = GetPixel(dc, 0, 0) & 0xFFFFFF;
    for (int x = 0; x < client.right; ++x)
        for (int y = 0; y < client.bottom; ++y)
            if ((GetPixel(dc, x, y) & 0xFFFFFF) != ink.background) {
                if (ink.first < 0)
                    ink.first = x;
                ink.last = x;
                break;
            }
    ReleaseDC(tip, dc);
    return ink;
}

// A style's sample reads like a line of the document: from 10 pixels in on the bar's colour; a
// font is shown centred on the page colour.
TEST_F(ToolbarBoxTest, TheStyleSampleStartsTenPixelsInOnTheBarColour) {
    testing_support::GuiHarness gui;
    auto doc = Open("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\fs20 Short;}}"
                    "\\f0\\fs24 one\\par}");
    TCommandBar bar(nullptr);
    bar.Populate({209050, 212100}, 0, 0, 2, 1, 1000);
    bar.EnsureWindow();
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    const auto inkOf = [&](CommandId id, const std::u16string& item) {
        TCommandBarComboBox* box = Box(bar, id);
        EXPECT_TRUE(box && box->PreviewTip);
        return LookAtTip(*box, item.empty() ? 0 : box->Items.IndexOfWide(item), gui, InkOf);
    };
    const TipInk style = inkOf(209050, u"Short");
    EXPECT_EQ(style.background, BarBackground & 0xFFFFFF);
    EXPECT_GE(style.first, 10);
    EXPECT_LE(style.first, 13);
    EXPECT_GT(style.width - style.last, 20);  // the 200-pixel tip is wider than "Short"
    const TipInk font = inkOf(212100, u"");  // the first font
    EXPECT_EQ(font.background, PageBackgroundColor() & 0xFFFFFF);
    EXPECT_NEAR(font.first, font.width - 1 - font.last, 3);
}

// A font with a hot key of its own shows the key beside its name; a symbol font shows its name
// alone, as the key text would come out in its symbols too.
TEST_F(ToolbarBoxTest, TheFontPreviewNamesTheFontsHotKeyExceptForASymbolFont) {
    testing_support::GuiHarness gui;
    commands::CreateHotKeyManager();
    auto doc = Open("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 one\\par}");
    TCommandBar bar(nullptr);
    bar.Populate({212100}, 0, 0, 2, 1, 1000);
    bar.EnsureWindow();
    TCommandBarComboBox* box = Box(bar, 212100);
    ASSERT_TRUE(box && box->PreviewTip);
    int symbol = -1, plain = -1;
    for (int i = 0; i < box->Items.Count(); ++i) {
        const std::int32_t family = model::FontManager->FindInstalledFamily(box->Items.GetWide(i));
        if (family < 0)
            continue;
        int& slot = model::FontManager->Families()[family].charset == SYMBOL_CHARSET ? symbol : plain;
        if (slot < 0)
            slot = i;
    }
    if (symbol < 0 || plain < 0)
        GTEST_SKIP() << "needs an installed symbol font";
    // How wide the drawn text is.
    auto textWidth = [&](int item) {
        const TipInk ink = LookAtTip(*box, item, gui, InkOf);
        return ink.last - ink.first;
    };
    const int plainBare = textWidth(plain), symbolBare = textWidth(symbol);
    for (auto [item, key] : {std::pair{plain, 0x594B04u}, std::pair{symbol, 0x5A4B04u}}) {
        commands::TVarCommand_Param font;
        font.text = box->Items.GetWide(item);
        commands::HotKeyManager().AddValueKey(commands::kFontNames, font, key);
    }
    const int plainKeyed = textWidth(plain), symbolKeyed = textWidth(symbol);
    commands::DestroyHotKeyManager();
    EXPECT_GT(plainKeyed, plainBare);
    EXPECT_EQ(symbolKeyed, symbolBare);
}

TEST_F(ToolbarBoxTest, ZoomAndOutlineBoxesRunTheirCommands) {
    auto doc = ReadDoc("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 text\\par}");
    Activate(*doc);
    TCommandBar bar(nullptr);
    bar.Populate({206100, 209150}, 0, 0, 6, 1, 1000);
    TCommandBarComboBox* zoom = Box(bar, 206100);
    ASSERT_TRUE(zoom);
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    EXPECT_EQ(zoom->Items.Count(), doc->viewMode == 0 ? 13 : 10);
    Commit(*zoom, u"150 %");
    EXPECT_EQ(doc->Zoom(), 150);
    Commit(*zoom, u"5");
    EXPECT_EQ(doc->Zoom(), 150);
    Commit(*zoom, u"abc");
    EXPECT_EQ(messages.warnings,
              (std::vector<std::string>{"The number must be between 10 and 500.", kInvalid}));
    bar.UpdateStates();
    EXPECT_EQ(zoom->GetTextW(), u"150%");

    TCommandBarComboBox* outline = Box(bar, 209150);
    ASSERT_TRUE(outline);
    outline->SetItemIndex(1);  // "Level 1"
    ToolComboClick(*outline);
    EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::OutlineLevel), 0);
}

TEST_F(ToolbarBoxTest, AnEmptySizeInFormatBrushModeTakesTheSizeOutOfTheBrush) {
    static std::vector<std::int32_t> numbers;
    numbers.clear();
    const CommandExecutor saved = SetRangeExecutor(212000, [](const ExecutionFrame& frame) {
        if (frame.id == 212200)
            numbers.push_back(static_cast<const TVarCommand_Param*>(frame.value)->number);
    });
    auto doc = Open("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 text\\par}");
    shell.mouseMode = MouseMode::FormatBrush;
    TCommandBar bar(nullptr);
    bar.Populate({212200}, 0, 0, 2, 1, 1000);
    TCommandBarComboBox* size = Box(bar, 212200);
    ASSERT_TRUE(size);
    Commit(*size, u"");
    SetRangeExecutor(212000, saved);
    EXPECT_EQ(numbers, std::vector<std::int32_t>{model::kMixed});
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(ToolbarBoxTest, WhileCustomisingABoxOnlyNamesItsCommand) {
    CustomizeMode = true;
    TCommandBar bar(nullptr);
    bar.Customizable = true;
    bar.Populate({212100}, 0, 0, 2, 1, 1000);
    TCommandBarComboBox* font = Box(bar, 212100);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->NameOnly);
    EXPECT_EQ(font->Style(), csDropDownList);
    ASSERT_EQ(font->Items.Count(), 1);
    EXPECT_EQ(font->GetItemIndex(), 0);
}

}  // namespace
}  // namespace commands_test
