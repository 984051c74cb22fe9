// The toolbar galleries: where the colour palette opens, what a colour chosen in it does for
// each button, and the column layouts of the columns button.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "CommandTestSupport.h"
#include "commands/ClipCommands.h"
#include "commands/ToolbarGalleries.h"
#include "editing/sections/ModelSectionEditing.h"
#include "commands/ToolbarMenus.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/Menus.h"
#include "framework/controls/StdCtrls.h"
#include "platform/User.h"
#include "model/Colors.h"
#include "model/FormatRecords.h"
#include "model/Section.h"

namespace commands_test {
namespace {

using namespace commands;
namespace fs = std::filesystem;

// Each entry pairs a command id with its 32-bit value, in the order the commands ran. It lives at
// namespace scope so that the plain function Record can reach it, and SetUp empties it before each
// test.
std::vector<std::pair<CommandId, std::int32_t>> ran;

// Reads the value through a cast to a 32-bit integer, so a command routed here must carry that
// type or a null pointer. Null is recorded as -1, which a real value of -1 would look like too.
void Record(const ExecutionFrame& frame) {
    ran.emplace_back(frame.id, frame.value ? *static_cast<const std::int32_t*>(frame.value) : -1);
}

// Takes the formats meant for the Format Brush into the inherited brushChars and brushPar, and
// reports success, so a test can read back what a picked colour did to the brush.
class GalleryBrushShell : public FakeShell {
public:
    bool SetFormatBrushFormats(const model::CharFormat& chars, const model::ParFormat& paragraph) override {
        brushChars = chars;
        brushPar = paragraph;
        return true;
    }
};

class ToolbarGalleriesTest : public CommandTest {
protected:
    // The base set-up runs first, so that the brush shell installed afterwards is the one in
    // force. Everything global that a pick can change is saved here for TearDown.
    void SetUp() override {
        CommandTest::SetUp();
        InstallShellPort(&brushShell);
        ran.clear();
        // SetRangeExecutor hands back the executor it replaces. The braces evaluate from left to
        // right, so saved[0] to saved[2] belong to 100, 12000 and 212000, the order TearDown
        // relies on. Between them they catch the expected commands: 705 in the first range, 12500
        // in the second, 212400 and 212500 in the third.
        saved = {SetRangeExecutor(100, Record), SetRangeExecutor(12000, Record), SetRangeExecutor(212000, Record)};
        // Picking a colour writes to these two globals, so without the saved pair a colour chosen
        // in one test would still be set in the next.
        savedColours = {CurrentHighlightColor, CurrentFontColor};
    }
    void TearDown() override {
        SetRangeExecutor(100, saved[0]);
        SetRangeExecutor(12000, saved[1]);
        SetRangeExecutor(212000, saved[2]);
        CurrentHighlightColor = savedColours.first;
        CurrentFontColor = savedColours.second;
        CommandTest::TearDown();
    }
    GalleryBrushShell brushShell;
    std::vector<CommandExecutor> saved;
    std::pair<std::uint32_t, std::uint32_t> savedColours;
};

// The recorded list is compared as a whole, so both the order and the absence of further commands
// count: the colour goes out first, and the single underline (212400 with value 1) follows it in
// the first case alone.
TEST_F(ToolbarGalleriesTest, AnUnderlineColourSwitchesOnASingleUnderlineOnlyWithoutSelectionOrUnderline) {
    struct Case {
        bool select;
        std::int32_t underline;
        std::vector<std::pair<CommandId, std::int32_t>> expected;
    };
    const std::vector<Case> cases = {
        {false, 0, {{212500, 0xFF}, {212400, 1}}},
        {true, 0, {{212500, 0xFF}}},
        {false, 3, {{212500, 0xFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.select << " " << c.underline);
        ran.clear();
        auto doc = ReadDoc("{\\rtf1\\ansi plain\\par}");
        Activate(*doc);
        if (c.select)
            Select(*doc, 0, 0, 0, 3);
        else
            Select(*doc, 0, 2, 0, 2);
        // The first and third cases have the same text and caret and differ in this field alone,
        // so it decides whether 212400 follows. The value 3 stands for a text that already has an
        // underline.
        doc->selectionCharFormat[model::CharSlot::Underline] = c.underline;
        ColorPaletteSelect(12150, 0xFF);
        EXPECT_EQ(ran, c.expected);
        // The document is destroyed at the end of this pass, so it is withdrawn as the active one
        // while it still exists.
        docwindow::SetActiveDocument(nullptr);
    }
}

// Three picks build on each other: the highlight colour set in the second step is the one the
// third step must leave alone, so the order of the blocks matters.
TEST_F(ToolbarGalleriesTest, APickedTextColourBecomesTheButtonsColourOrGoesIntoTheBrush) {
    auto doc = ReadDoc("{\\rtf1\\ansi some text\\par}");
    Activate(*doc);
    Select(*doc, 0, 0, 0, 4);
    // Outside the sticky mode the button's own command applies the new colour.
    ColorPaletteSelect(705, 0x00FF00);
    EXPECT_EQ(CurrentFontColor, 0x00FF00u);
    // The -1 says the command came without a value: the colour reaches it through
    // CurrentFontColor, which therefore has to be set before the command runs.
    EXPECT_EQ(ran, (std::vector<std::pair<CommandId, std::int32_t>>{{705, -1}}));
    // In the sticky highlight mode with a selection the highlight applies at once.
    ran.clear();
    brushShell.mouseMode = MouseMode::Highlight;
    ColorPaletteSelect(704, 0x00FFFF00);
    EXPECT_EQ(CurrentHighlightColor, 0x00FFFF00u);
    // The pick was made for button 704, yet the command that runs is 12500, again without a value.
    EXPECT_EQ(ran, (std::vector<std::pair<CommandId, std::int32_t>>{{12500, -1}}));
    // In Format Brush mode the brush takes the colour and the button keeps its own; an
    // underline colour also gives a brush without underline a single one.
    ran.clear();
    brushShell.mouseMode = MouseMode::FormatBrush;
    ColorPaletteSelect(704, 0x0000FF);
    ColorPaletteSelect(12150, 0x123456);
    EXPECT_TRUE(ran.empty());
    // Still the colour from the sticky highlight step, although 704 has just been given 0x0000FF:
    // that pick ended up in the brush.
    EXPECT_EQ(CurrentHighlightColor, 0x00FFFF00u);
    EXPECT_EQ(brushShell.brushChars[model::CharSlot::BackColor], 0x0000FF);
    EXPECT_EQ(brushShell.brushChars[model::CharSlot::UnderlineColor], 0x123456);
    EXPECT_EQ(brushShell.brushChars[model::CharSlot::Underline], 1);
    // While the brush mode is on, the palette marks the brush's colour as current, 0x0000FF, and
    // not the button's own 0x00FFFF00.
    EXPECT_EQ(PrepareColorPalette(704).current, 0x0000FFu);
    EXPECT_EQ(PrepareColorPalette(704).specialCaption, u"(None)");
    EXPECT_EQ(PrepareColorPalette(705).specialCaption, u"Auto");
    docwindow::SetActiveDocument(nullptr);
}

TEST(ToolbarColorPaletteTest, ThePaletteOpensBelowTheButtonUnlessItWouldLeaveTheWorkArea) {
    // With this area and size, a button ending at 722 would put the palette's bottom at 872, past
    // 800, so it opens at 700 - 150 = 550. A button at 950 would put the right edge at 1152, past
    // 1000, so the left edge moves to 1000 - 200 = 800.
    const RECT work{0, 0, 1000, 800};
    const SIZE size{200, 150};
    struct Case {
        RECT button;
        bool visualStyles;
        POINT expected;
    };
    const Case cases[] = {
        {{100, 40, 120, 62}, false, {102, 62}},   // below, two pixels in without visual styles
        {{100, 40, 120, 62}, true, {100, 62}},
        {{100, 700, 120, 722}, false, {102, 550}},  // above near the bottom
        {{950, 40, 970, 62}, false, {800, 62}},     // pulled in from the right edge
    };
    for (const Case& c : cases) {
        const POINT at = ColorPalettePosition(c.button, work, size, c.visualStyles);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

// The gap of 720 comes off the text width before the split: 9360 - 720 = 8640, a third of which is
// 2880 and two thirds 5760.
TEST(ToolbarColumnsTest, LeftAndRightShareTheTextWidthByThirds) {
    const std::vector<ColumnPreset> presets = ColumnPresets(9360);
    ASSERT_EQ(presets.size(), 8u);
    // Preset 3 has the narrow column on the left and preset 7 is its mirror image.
    const std::vector<std::pair<int, std::vector<int>>> unequal = {{3, {2880, 5760}}, {7, {5760, 2880}}};
    for (const auto& [index, widths] : unequal) {
        const model::SectionFormat& format = presets[static_cast<std::size_t>(index)].format;
        EXPECT_EQ(format.columnCount, 2);
        EXPECT_EQ(format.equalWidths, 0);
        EXPECT_EQ(format.columns[0].width, widths[0]);
        EXPECT_EQ(format.columns[0].spaceAfter, 720);
        EXPECT_EQ(format.columns[1].width, widths[1]);
    }
    // Integer division of an odd remainder.
    EXPECT_EQ(ColumnPresets(1721)[3].format.columns[0].width, 333);
    // 1721 - 720 leaves 1001. The wide column is 1001 * 2 / 3 = 667 and not the 668 left over
    // beside 333, so the two columns and the gap come to one unit less than the text width.
    EXPECT_EQ(ColumnPresets(1721)[3].format.columns[1].width, 667);
    // The presets run down the menu's two columns of four: 1, 3, 5 and the narrow-left pair, then
    // 2, 4, 6 and the narrow-right pair.
    const int counts[] = {1, 3, 5, 2, 2, 4, 6, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(presets[static_cast<std::size_t>(i)].format.columnCount, counts[i]) << i;
}

// The section starts with a line between its columns, set by \linebetcol, and the layout must
// change the column count without dropping it. Section editing has to be installed before the
// click, as the change goes through it.
TEST_F(ToolbarGalleriesTest, AColumnLayoutAppliesInPrintLayoutKeepingTheSeparatorLine) {
    editing::InstallModelSectionEditing();
    auto doc = ReadDoc("{\\rtf1\\ansi\\sectd\\linebetcol one\\par two\\par}");
    Activate(*doc);
    auto menu = std::make_unique<TPopupMenu>(nullptr);
    BuildColumnsMenu(menu.get());
    ASSERT_EQ(menu->Items()->GetCount(), 8);
    EXPECT_EQ(menu->Items()->GetItem(1)->Caption(), "3 columns");
    // A break value of 2 starts a new menu column, here with the fifth of the eight items.
    EXPECT_EQ(menu->Items()->GetItem(4)->Break(), 2);
    // Starts from view mode 1, so that the 0 expected after the click shows that applying the
    // layout changed the view.
    doc->SetViewMode(1);
    menu->Items()->GetItem(1)->Click();
    model::SectionFormat format;
    doc->GetSelectedSectionFormat(format);
    EXPECT_EQ(format.columnCount, 3);
    EXPECT_NE(format.equalWidths, 0);
    EXPECT_NE(format.lineBetween, 0);
    EXPECT_EQ(doc->viewMode, 0);
    // "Left": two columns of unequal width.
    ColumnsItemClick(3);
    doc->GetSelectedSectionFormat(format);
    EXPECT_EQ(format.columnCount, 2);
    EXPECT_EQ(format.equalWidths, 0);
    EXPECT_LT(format.columns[0].width, format.columns[1].width);
    // The menu goes before the galleries are freed, the same order as in
    // QuickTablesTest::TearDown.
    menu.reset();
    FreeToolbarGalleries();
    editing::RemoveModelSectionEditing();
    docwindow::SetActiveDocument(nullptr);
}

// Works on a real folder on disk: the shell names the library folder, the menu lists its Tables
// subfolder, and the host counts how many previews were asked for.
class QuickTablesTest : public CommandTest {
protected:
    class FolderShell : public FakeShell {
    public:
        std::u16string ClipLibraryFolder() const override { return folder; }
        std::u16string folder;
    };
    // Stands in for the preview drawing. Failed calls count as well, and any path containing
    // "broken" fails, so the temporary folder's own path must not contain that word.
    class CountingHost : public ToolbarMenuHost {
    public:
        bool RenderQuickTablePreview(const std::u16string& path, TBitmap&) override {
            ++rendered;
            return path.find(u"broken") == std::u16string::npos;
        }
        int rendered = 0;
    };
    void SetUp() override {
        CommandTest::SetUp();
        // The process id keeps test programs running side by side out of each other's folder.
        // Tests in one process share the path, so TearDown has to remove it.
        root = fs::temp_directory_path() / ("quillora-quicktables-" + std::to_string(getpid()));
        fs::create_directories(root / "Tables" / "more");
        folderShell.folder = root.u16string();
        InstallShellPort(&folderShell);
        InstallToolbarMenuHost(&host);
        menu = std::make_unique<TPopupMenu>(nullptr);
    }
    void TearDown() override {
        menu.reset();
        FreeToolbarGalleries();
        InstallToolbarMenuHost(nullptr);
        fs::remove_all(root);
        CommandTest::TearDown();
    }
    // The parent folder must exist, since a stream creates none; SetUp makes Tables and
    // Tables/more. The temporary stream closes at the end of the statement, so the file is
    // complete on return.
    void Write(const fs::path& relative) { std::ofstream(root / "Tables" / relative) << "{\\rtf1 x\\par}"; }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (int i = 0; i < menu->Items()->GetCount(); ++i)
            out.push_back(menu->Items()->GetItem(i)->Caption());
        return out;
    }
    fs::path root;
    FolderShell folderShell;
    CountingHost host;
    std::unique_ptr<TPopupMenu> menu;
};

TEST_F(QuickTablesTest, TheDocumentsOfTheTablesFolderAreListedAndUnchangedOnesKeepTheirPreviews) {
    BuildQuickTablesMenu(menu.get());
    // An empty folder gives the disabled placeholder alone, without the edit entry that follows a
    // real list.
    EXPECT_EQ(Captions(), std::vector<std::string>{"(Empty)"});
    EXPECT_FALSE(menu->Items()->GetItem(0)->Enabled());

    Write("Beta.docx");
    Write("alpha.RTF");
    Write("more/gamma.doc");
    Write("notes.txt");
    Write("broken.rtf");
    BuildQuickTablesMenu(menu.get());
    // Capitals sort before small letters, so Beta precedes alpha. The .RTF extension counts in
    // either case, the subfolder is searched, notes.txt is left out, and broken stays listed
    // although its preview fails.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Beta", "alpha", "broken", "gamma", "Edit Quick Tables..."}));
    EXPECT_EQ(host.rendered, 4);
    // Opening again with nothing changed draws no document again.
    BuildQuickTablesMenu(menu.get());
    // The failed preview of broken.rtf is not tried again either, or the count would be 5.
    EXPECT_EQ(host.rendered, 4);
    // A changed file draws them again.
    const fs::path changed = root / "Tables" / "Beta.docx";
    // The time moves backwards, so any difference must count as a change, not just a newer file.
    // One changed file redraws all four: 4 + 4 = 8.
    fs::last_write_time(changed, fs::last_write_time(changed) - std::chrono::hours(1));
    BuildQuickTablesMenu(menu.get());
    EXPECT_EQ(host.rendered, 8);
}

TEST_F(QuickTablesTest, MoreTablesThanFitAcrossTheScreenEndInMore) {
    for (int i = 0; i < 150; ++i)
        Write("t" + std::to_string(1000 + i) + ".rtf");
    BuildQuickTablesMenu(menu.get());
    // Repeats the menu's own arithmetic. On a 1920 by 1080 screen with UiScaled(4) equal to 4,
    // that gives 1064 / 134 = 7 rows and 1920 / 250 = 7 columns, 49 places for 151 entries: the
    // tables and the edit item.
    const int rows = std::clamp((GetSystemMetrics(SM_CYSCREEN) - 16) / (UiScaled(4) + 130), 1, 12);
    const int across = std::max(1, GetSystemMetrics(SM_CXSCREEN) / 250);
    if ((151 + rows - 1) / rows <= across)
        GTEST_SKIP() << "the screen holds every table";
    const std::vector<std::string> captions = Captions();
    EXPECT_EQ(captions.back(), "More...");
    // Leaves the "More..." item out of the count, so the tables listed plus that item still fit
    // into the grid.
    EXPECT_LT(static_cast<int>(captions.size()) - 1, across * rows);
}

// The line between two Quick Tables of a column takes the grid colour of the colour scheme (a
// grey adjusted to the page background), not a fixed grey; a selected item has no line.
TEST_F(QuickTablesTest, TheLineBetweenTablesTakesTheSchemesGridColour) {
    Write("One.rtf");
    Write("Two.rtf");
    BuildQuickTablesMenu(menu.get());
    ASSERT_EQ(Captions().front(), "One");
    // Only the grid grey is mapped to another colour and the rest pass through unchanged, so a
    // line drawn in the fixed grey would not match GridColor below.
    model::ColorManager().SetColorAdjuster([](COLORREF color, COLORREF) -> COLORREF {
        return color == model::TColorManager::kGridlineGrey ? RGB(10, 120, 200) : color;
    });
    const COLORREF grid = model::ColorManager().GridColor();
    ASSERT_NE(grid, model::TColorManager::kGridlineGrey);
    TMenuItem* first = menu->Items()->GetItem(0);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(254, 134);
    const RECT rect{0, 0, 254, 134};
    for (const bool selected : {false, true}) {
        first->OnDrawItem(first, bitmap.GetCanvas(), selected, rect);
        // The middle of the item's bottom row, where the line is drawn. The mask keeps the three
        // colour bytes for the comparison.
        const COLORREF line = bitmap.GetCanvas()->GetPixel(127, 133) & 0xFFFFFF;
        EXPECT_EQ(line == grid, !selected) << selected;
    }
    // The colour manager is shared by the whole program, so the adjuster must not outlast this
    // test.
    model::ColorManager().SetColorAdjuster(nullptr);
}

// The clip Insert Clip was asked to insert.
std::u16string insertedClip;

// A Quick Table chosen in the gallery goes in through Insert Clip (5200), standing in for the
// Clip Library's current clip only while that runs.
TEST_F(QuickTablesTest, AChosenTableGoesInThroughInsertClip) {
    Write("Prices.rtf");
    BuildQuickTablesMenu(menu.get());
    ASSERT_EQ(Captions().front(), "Prices");
    struct NoCurrentClip : PanelsPort {
        bool Installed() const override { return true; }
    } panels;
    InstallPanelsPort(&panels);
    auto doc = ReadDoc("{\\rtf1\\ansi\\pard text\\par}");
    Activate(*doc);
    insertedClip.clear();
    // The clip is read while 5200 runs, because it is empty again once the click returns. The
    // lambda captures nothing, so it passes the path on through a namespace variable.
    const CommandExecutor saved = SetRangeExecutor(3000, [](const ExecutionFrame& frame) {
        if (frame.id == 5200)
            insertedClip = QuickTableClip();
    });
    menu->Items()->GetItem(0)->Click();
    SetRangeExecutor(3000, saved);
    InstallPanelsPort(nullptr);
    EXPECT_EQ(insertedClip, (root / "Tables" / "Prices.rtf").u16string());
    EXPECT_TRUE(QuickTableClip().empty());
}

TEST(QuickTablePreviewTest, TheBottomFortyRowsFadeTowardsThePage) {
    TBitmap preview;
    preview.SetPixelFormat(pf24bit);
    preview.SetSize(250, 100);
    preview.GetCanvas()->Brush()->SetColor(static_cast<TColor>(0x000000));
    preview.GetCanvas()->FillRect({0, 0, 250, 100});
    // Black fading to white makes the steps easy to follow: the weight of the picture falls from
    // 39 at row 60 to 0 at row 99, and the division truncates towards zero, so row 60 gives -248 +
    // 255 = 7.
    FadeQuickTablePreview(preview, 0xFFFFFF);
    TCanvas* canvas = preview.GetCanvas();
    EXPECT_EQ(canvas->GetPixel(10, 59), 0x000000u);  // above the fade
    EXPECT_EQ(canvas->GetPixel(10, 60), 0x070707u);  // 39 * (0 - 255) / 40 + 255
    EXPECT_EQ(canvas->GetPixel(10, 80), 0x868686u);  // 19 * (0 - 255) / 40 + 255
    EXPECT_EQ(canvas->GetPixel(249, 99), 0xFFFFFFu);  // the last row is the page
}

}  // namespace
}  // namespace commands_test
