// The toolbar pictures (list, strip, look-up, rescaling, the picture set itself) and the chrome
// colours derived from the toolbar background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "commands/CommandBar.h"
#include "commands/Toolbars.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/graphics/Png.h"
#include "framework/Menus.h"
#include "framework/graphics/Resample.h"
#include "framework/Streams.h"
#include "platform/testing/Testing.h"

using namespace commands;

namespace {

// The dialog pictures take 36 consecutive ids from here, so the k-th is this value plus k. They
// are larger than the command ids, which is why they close the sorted picture list.
constexpr CommandId kFirstDialogPicture = 1000000000;

// Takes one id from each line that is neither empty nor starts with "#", in file order. A file
// that cannot be opened gives an empty list, so the comparisons with it fail; a line that starts
// with no number makes std::stoi throw.
std::vector<CommandId> FrozenIds() {
    std::vector<CommandId> ids;
    std::ifstream in(std::string(QUILLORA_SOURCE_DIR) + "/resources/toolbar/ImageCommands.txt");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            ids.push_back(std::stoi(line));
    return ids;
}

// The commands that must have a picture of their own: every default list, the classic list
// and the alias targets, less the boxes.
std::set<CommandId> CommandsShownOnToolbars() {
    std::set<CommandId> ids;
    for (int i = 0; i < kToolbarCount; ++i)
        ids.insert(DefaultToolbarCommands(i).begin(), DefaultToolbarCommands(i).end());
    ids.insert(ClassicToolbarCommands().begin(), ClassicToolbarCommands().end());
    // An aliased command is drawn with another command's picture. Its own id therefore goes and
    // the target comes in, even when no toolbar lists the target.
    for (const ImageAlias& alias : ImageAliases()) {
        ids.erase(alias.id);
        ids.insert(alias.picture);
    }
    // The boxes are erased last, so that they also go when a toolbar list or an alias target
    // brought them in.
    for (CommandId box : ToolbarBoxCommands())
        ids.erase(box);
    return ids;
}

// Gives each test an initialised command bar and puts the toolbar settings and the strip back
// afterwards. The derived colours are not set back here, so a test that reads them calls
// UseBackground first.
class CommandBarTest : public ::testing::Test {
protected:
    // The unit is initialised before the copy is taken, so the settings saved are those that a
    // test really starts from.
    void SetUp() override {
        InitCommandBarUnit();
        saved_.Assign(GetToolbarManager().ActiveSettings());
    }
    // Restores the settings first and then loads the strip at size 1 again, because tests leave it
    // at other button sizes.
    void TearDown() override {
        GetToolbarManager().ActiveSettings().Assign(saved_);
        LoadToolbarImages(true, 1);
    }
    // Stores the colour in the active settings before the two updates, which take no argument and
    // so have to find it there. The first works out the bar's background, and the colours derived
    // from it are ready to compare after the second.
    void UseBackground(COLORREF color) {
        GetToolbarManager().ActiveSettings().BackgroundColor = color;
        UpdateBarBackground();
        ApplyToolbarColor();
    }
    TToolbarSettings saved_;
};

// An id's position in this list is also the number of its tile in the strip, so one id too many or
// too few would shift the pictures behind it. The list is therefore checked twice, against the
// frozen file and against a fresh derivation.
TEST_F(CommandBarTest, PictureListIsTheFrozenDerivedList) {
    const std::vector<CommandId>& ids = ImageCommandIds();
    EXPECT_EQ(ids, FrozenIds());
    // Ends the test on a short list. The index ids.size() - 36 below is unsigned and would wrap
    // round to a huge number.
    ASSERT_GT(ids.size(), 36u);
    EXPECT_EQ(ids[0], 0);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Equal ids stand next to each other in a sorted list, so looking at neighbours is enough to
    // find any duplicate.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    for (int k = 0; k < 36; ++k)
        EXPECT_EQ(ids[ids.size() - 36 + static_cast<std::size_t>(k)], kFirstDialogPicture + k);

    // Derived from the categories and the toolbar lists, less the boxes and the alias sources,
    // plus the alias targets and the own pictures of the toolbar and the Formatting page.
    std::set<CommandId> derived;
    for (int i = 0; i < kCategoryCount; ++i)
        derived.insert(Category(i).ids.begin(), Category(i).ids.end());
    for (CommandId id : CommandsShownOnToolbars())
        derived.insert(id);
    // CommandsShownOnToolbars dropped the aliases and boxes only from its own set. The categories
    // may list them too, so they are erased again after both sources have been joined.
    for (const ImageAlias& alias : ImageAliases())
        derived.erase(alias.id);
    for (CommandId box : ToolbarBoxCommands())
        derived.erase(box);
    // These go in after the erasing, so that nothing above can take them out again.
    for (CommandId own : {150100, 150101, 151120, 151121, 151122, 151123, 151130, 17000, 17001, 17002, 17005})
        derived.insert(own);
    // The picture-position and cell-alignment menus draw only their items' pictures.
    for (CommandId own = 15097; own <= 15105; ++own)
        derived.insert(own);
    for (CommandId own = 16120; own <= 16128; ++own)
        derived.insert(own);
    // The set hands out its ids in ascending order and without duplicates. With 0 in front and the
    // 36 dialog pictures behind, the result can be compared with the list element by element.
    std::vector<CommandId> expected{0};
    expected.insert(expected.end(), derived.begin(), derived.end());
    for (int k = 0; k < 36; ++k)
        expected.push_back(kFirstDialogPicture + k);
    EXPECT_EQ(ids, expected);
}

// A command's index is that of its alias target if it has one, and otherwise its own place in the
// list. Commands without a picture give -1, which keeps them apart from index 0, the picture no
// command owns.
TEST_F(CommandBarTest, ImageIndexThroughAliases) {
    const std::vector<CommandId>& ids = ImageCommandIds();
    EXPECT_EQ(GetCommandImageIndex(291), GetCommandImageIndex(7410));
    EXPECT_GT(GetCommandImageIndex(7410), 0);
    for (const ImageAlias& alias : ImageAliases())
        EXPECT_EQ(GetCommandImageIndex(alias.id), GetCommandImageIndex(alias.picture)) << alias.id;
    EXPECT_EQ(GetCommandImageIndex(12345), -1);
    EXPECT_EQ(GetCommandImageIndex(0), -1);  // picture 0 belongs to no command
    EXPECT_EQ(GetCommandImageIndex(ids.back()), static_cast<int>(ids.size()) - 1);
    EXPECT_EQ(GetCommandImageIndex(ids[1]), 1);
}

// Loads the strip at button sizes 0, 1 and 2, which give tiles of 20, 24 and 28 pixels. The tiles
// of the first and last are compared with the 24-pixel ones resampled here by ResamplePixels.
TEST_F(CommandBarTest, StripIsRescaledToTheButtonSize) {
    const int count = static_cast<int>(ImageCommandIds().size());
    TBitmap stored;
    LoadToolbarImages(true, 1);
    ASSERT_EQ(IconSize, 24);
    // A copy is needed because the later LoadToolbarImages calls change the unit's strip.
    stored.Assign(ToolbarImageStrip());
    ASSERT_EQ(stored.GetWidth(), 24 * count);
    ASSERT_EQ(stored.GetHeight(), 24);

    // One tile of the stored strip resampled to side, as the unit must place it.
    std::vector<std::uint8_t*> storedRows;
    // The row pointers lead into the pixels of stored, so that bitmap must stay alive and
    // unchanged while resampled is in use.
    stored.GetScanLines(storedRows);
    // Describes one tile by row pointers moved index * 24 * 3 bytes to the right, at three bytes a
    // pixel, so nothing is cut out beforehand. The result is packed without padding: side 20 gives
    // 20 × 20 × 3 = 1200 bytes.
    auto resampled = [&](int index, int side) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side) * 3);
        PixelRows from{24, 24, {}}, to{side, side, {}};
        for (int y = 0; y < 24; ++y)
            from.Rows.push_back(storedRows[static_cast<std::size_t>(y)] + index * 24 * 3);
        for (int y = 0; y < side; ++y)
            to.Rows.push_back(pixels.data() + static_cast<std::size_t>(y * side) * 3);
        ResamplePixels(from, to, false);
        return pixels;
    };
    // Columns [0, columns) of a tile at x in the strip.
    auto matches = [](TBitmap* strip, int x, const std::vector<std::uint8_t>& tile, int side, int columns) {
        for (int y = 0; y < side; ++y)
            if (std::memcmp(static_cast<std::uint8_t*>(strip->GetScanLine(y)) + x * 3, tile.data() + static_cast<std::size_t>(y * side) * 3,
                            static_cast<std::size_t>(columns) * 3) != 0)
                return false;
        return true;
    };

    for (int size : {0, 2}) {
        SCOPED_TRACE(size);
        LoadToolbarImages(true, size);
        const int icon = size == 0 ? 20 : 28;
        ASSERT_EQ(IconSize, icon);
        TBitmap* strip = ToolbarImageStrip();
        EXPECT_EQ(strip->GetWidth(), icon * count);
        // The dialog pictures remain 24 pixels high, so 20-pixel buttons still need a strip of 24
        // rows, while 28-pixel buttons need 28.
        EXPECT_EQ(strip->GetHeight(), std::max(24, icon));
        const int plain = GetCommandImageIndex(3840);
        EXPECT_TRUE(matches(strip, plain * icon, resampled(plain, icon), icon, icon));
        // The dialog pictures keep S(24) and overlap the start of the next one; the last is cut
        // at the end of the strip.
        const int dialog = count - 36;
        // At 20 pixels the next picture begins 20 columns on, so only the first 20 of the 24
        // columns can be seen. At 28 pixels all 24 are there, and the 4 columns after them are not
        // compared.
        const int kept = std::min(24, icon);
        EXPECT_TRUE(matches(strip, dialog * icon, resampled(dialog, 24), 24, kept));
        EXPECT_TRUE(matches(strip, (count - 1) * icon, resampled(count - 1, 24), 24, kept));

        // The glyph is a bitmap of its own holding a single tile, so it is compared from x = 0 and
        // not from the tile's place in the strip.
        TBitmap glyph;
        GetCommandGlyph(3840, &glyph);
        EXPECT_EQ(glyph.GetWidth(), icon);
        EXPECT_TRUE(matches(&glyph, 0, resampled(plain, icon), icon, icon));
    }
}

// A finer screen takes the pictures drawn for it: at 1.5 and 2 times the resolution the toolbar
// shows the 36- and 48-pixel drawings exactly, not the 24-pixel ones blown up; smaller buttons
// reduce the finer drawing, and the strip stays tall enough for the dialog pictures.
TEST_F(CommandBarTest, FinerScreensShowThePicturesDrawnForThem) {
    const int count = static_cast<int>(ImageCommandIds().size());
    const int plain = GetCommandImageIndex(3840);
    // Back at the screen's own resolution before the fixture reloads the strip, even after a
    // failed assertion.
    struct Resolution {
        int saved = ScreenPixelsPerInch;
        ~Resolution() { ScreenPixelsPerInch = saved; }
    } resolution;
    // The stored sets are palette pictures. Converting to 24 bits gives three bytes per pixel,
    // which the offsets in tile and in the stretching below rely on.
    auto stored = [](const char* name, TBitmap& strip) {
        TPNGImage png;
        TResourceStream stream(name, "PNG");
        png.LoadFromStream(stream);
        strip.Assign(&png);
        strip.SetPixelFormat(pf24bit);
    };
    // Copies one tile into a packed vector, so that tiles from bitmaps of different widths can be
    // compared with ==. Tile 2 at side 36 starts at byte 216 of each row and takes 108 bytes from
    // it.
    auto tile = [](TBitmap& strip, int index, int side) {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < side; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(strip.GetScanLine(y)) + index * side * 3;
            pixels.insert(pixels.end(), row, row + side * 3);
        }
        return pixels;
    };
    // The side is 24 × dpi / 96: 144 gives 36 and 192 gives 48, the sizes for which a drawn set
    // exists.
    struct Row {
        int dpi;
        const char* set;
        int side;
    };
    for (const Row& row : {Row{144, "TOOLBARIMAGES36", 36}, Row{192, "TOOLBARIMAGES48", 48}}) {
        SCOPED_TRACE(row.dpi);
        // Has to come before LoadToolbarImages, which chooses the set and the tile size by the
        // resolution.
        ScreenPixelsPerInch = row.dpi;
        TBitmap drawn, coarse;
        stored(row.set, drawn);
        stored("TOOLBARIMAGES", coarse);
        LoadToolbarImages(true, 1);
        ASSERT_EQ(IconSize, row.side);
        EXPECT_EQ(ToolbarImageStrip()->GetWidth(), row.side * count);
        TBitmap glyph;
        GetCommandGlyph(3840, &glyph);
        const std::vector<std::uint8_t> shown = tile(glyph, 0, row.side);
        EXPECT_EQ(shown, tile(drawn, plain, row.side));

        // The same picture stretched from 24 pixels is another, blurred picture.
        std::vector<std::uint8_t> stretched(static_cast<std::size_t>(row.side * row.side) * 3);
        PixelRows from{24, 24, {}}, to{row.side, row.side, {}};
        for (int y = 0; y < 24; ++y)
            from.Rows.push_back(static_cast<std::uint8_t*>(coarse.GetScanLine(y)) + plain * 24 * 3);
        for (int y = 0; y < row.side; ++y)
            to.Rows.push_back(stretched.data() + static_cast<std::size_t>(y * row.side) * 3);
        ResamplePixels(from, to, false);
        // Shows that the finer set holds drawings of its own. If it were merely the 24-pixel set
        // enlarged, the comparison with drawn above would pass just the same.
        EXPECT_NE(shown, stretched);

        LoadToolbarImages(true, 0);
        // The 20-pixel button becomes 30 pixels at 144 dpi and 40 at 192. The strip is higher than
        // that, 36 and 48 rows, for the sake of the dialog pictures.
        EXPECT_EQ(IconSize, ScaleToScreenDpi(20));
        EXPECT_EQ(ToolbarImageStrip()->GetHeight(), row.side) << "the dialog pictures keep S(24)";
    }
}

TEST_F(CommandBarTest, DarkColoursAndChrome) {
    // A colour counts as dark while no component exceeds 80. The three cases after this one raise
    // one component each to 81, and that alone makes the colour light.
    EXPECT_TRUE(IsDarkColor(0x505050));   // 80/80/80
    EXPECT_FALSE(IsDarkColor(0x505051));  // blue 81
    EXPECT_FALSE(IsDarkColor(0x505150));
    EXPECT_FALSE(IsDarkColor(0x515050));

    UseBackground(0xFFFFFF);
    EXPECT_FALSE(DarkChrome);
    EXPECT_EQ(BarBackground, 0xFFFFFFu);
    // On a light bar the pressed colour is nine tenths of the background, fraction dropped: 255 ×
    // 9 / 10 = 229, or 0xE5.
    EXPECT_EQ(PressedColor, 0xE5E5E5u);
    EXPECT_EQ(ChromeTextColor, 0x000000u);
    EXPECT_EQ(ChromeAccentColor, 0xFF902Au);

    UseBackground(0x505050);
    EXPECT_TRUE(DarkChrome);
    EXPECT_EQ(ChromeTextColor, 0xF0F0F0u);
    EXPECT_EQ(ChromeWindowColor, 0x000000u);
    EXPECT_EQ(HotFrameColor, 0xFFD0D0u);
    // d = 1 − 240/765; each component 80 × d + (1 − d) × 255, fraction dropped.
    const double d = 1 - 240.0 / 765;
    const int c = static_cast<int>(80 * d + (1 - d) * 255);
    EXPECT_EQ(BarBackground, static_cast<COLORREF>(c | c << 8 | c << 16));
    // On a dark bar the pressed colour is lighter than the background, by at most 48. For c = 134
    // the product is 160, so the limit applies and p = 182.
    const int p = c + std::min(48, c * 12 / 10);
    EXPECT_EQ(PressedColor, static_cast<COLORREF>(p | p << 8 | p << 16));
}

// The program's own controls and the menus follow the dark flag: a dark toolbar colour gives
// them a dark set on the bars' background (scroll track lifted from the face), a light one the
// light set with the system's menu colours.
TEST_F(CommandBarTest, TheWindowChromeAndMenusFollowTheDarkFlag) {
    UseBackground(0x202020);
    EXPECT_TRUE(ChromeColors.Dark);
    EXPECT_EQ(static_cast<COLORREF>(ChromeColors.Face), BarBackground);
    EXPECT_EQ(static_cast<COLORREF>(ChromeColors.Text), ChromeTextColor);
    // The chosen colour is a grey, so its lowest byte stands for all three components. From a face
    // of 40 upwards the lift is the full 48, since 40 × 12 / 10 = 48.
    const int face = static_cast<int>(BarBackground & 0xFF);
    const int track = face + std::min(48, face * 12 / 10);
    EXPECT_EQ(static_cast<COLORREF>(ChromeColors.ScrollTrack), static_cast<COLORREF>(track | track << 8 | track << 16));
    EXPECT_EQ(static_cast<COLORREF>(MenuColors().Background), BarBackground);
    EXPECT_EQ(static_cast<COLORREF>(MenuColors().Text), ChromeTextColor);
    EXPECT_EQ(static_cast<COLORREF>(MenuColors().Selection), PressedColor);
    EXPECT_EQ(static_cast<COLORREF>(MenuColors().SelectionText), PressedTextColor);

    // Going from dark to light in the same test shows that the dark set is really replaced. The
    // light values are compared with default-constructed colour sets, so they must not take on the
    // toolbar's colour.
    UseBackground(0xFFFFFF);
    EXPECT_FALSE(ChromeColors.Dark);
    EXPECT_EQ(ChromeColors.Face, TChromeColors{}.Face);
    EXPECT_EQ(ChromeColors.Text, TChromeColors{}.Text);
    EXPECT_EQ(ChromeColors.ScrollTrack, static_cast<TColor>(RGB(219, 219, 219))) << "244 x 9 / 10";
    EXPECT_EQ(MenuColors().Background, TMenuColors{}.Background);
    EXPECT_EQ(MenuColors().Text, TMenuColors{}.Text);
}

TEST_F(CommandBarTest, PressedTextColourFollowsTheFormula) {
    auto component = [](COLORREF color, int shift) { return static_cast<int>((color >> shift) & 0xFF); };
    // The backgrounds cover both signs of diff and unequal components. 0x101080 counts as light in
    // spite of two low components, because the third is 128.
    for (COLORREF background : {0xFFFFFFu, 0xC0C0C0u, 0x3399CCu, 0x202020u, 0x101080u}) {
        SCOPED_TRACE(background);
        UseBackground(background);
        const bool dark = IsDarkColor(background);
        // The normal and the grey text go through the same formula and differ only in the colour
        // they start from. That grey depends on whether the background is dark.
        for (auto [text, result] : {std::pair{ChromeTextColor, PressedTextColor},
                                    std::pair{dark ? 0xA0A0A0u : 0xB8B8B8u, PressedGrayTextColor}}) {
            int diff = 0;
            for (int shift : {0, 8, 16})
                diff += component(text, shift) - component(PressedColor, shift);
            // Moves the text away from the pressed colour, and further the closer the two are. On
            // white, grey text of 184 against 229 gives diff = -135 and f = -630 / 30 = -21, so
            // the result is 163. Black text gives f = -2, which the clamp below holds at 0.
            const int f = (diff < 0 ? -(diff + 765) : 765 - diff) / 30;
            for (int shift : {0, 8, 16})
                EXPECT_EQ(component(result, shift), std::clamp(component(text, shift) + f, 0, 255));
        }
    }
}

// A light choice comes back unchanged, and a dark one comes back as the background the bar would
// get from it. The question is asked while another colour is in use, so both the bar and the
// setting must be the same afterwards.
TEST_F(CommandBarTest, EffectiveColourOfADarkChoiceLeavesTheBarAsItWas) {
    UseBackground(0xC0C0C0);
    const COLORREF before = BarBackground;
    EXPECT_EQ(GetEffectiveToolbarColor(0x3399CC), 0x3399CCu);
    const COLORREF effective = GetEffectiveToolbarColor(0x202020);
    UseBackground(0x202020);
    EXPECT_EQ(effective, BarBackground);
    UseBackground(0xC0C0C0);
    GetEffectiveToolbarColor(0x202020);
    EXPECT_EQ(BarBackground, before);
    EXPECT_EQ(GetToolbarManager().ActiveSettings().BackgroundColor, 0xC0C0C0u);
}

// The 24-pixel strip and the sets drawn at 1.5 and 2 times for finer screens.
TEST(ToolbarPictureSetTest, StoredStripIsAPalettePictureOfEveryCommand) {
    for (const auto& [name, side] : {std::pair<const char*, std::uint32_t>{"TOOLBARIMAGES", 24},
                                     {"TOOLBARIMAGES36", 36}, {"TOOLBARIMAGES48", 48}}) {
        SCOPED_TRACE(name);
        TResourceStream stream(name, "PNG");
        // The PNG signature takes 8 bytes and the IHDR chunk 25, together 33, so the fixed offsets
        // read below lie inside the data.
        ASSERT_GT(stream.Size(), 33);
        const auto* bytes = static_cast<const std::uint8_t*>(stream.Memory());
        // PNG stores its numbers with the highest byte first, so they are put together byte by
        // byte, whatever the machine's own order.
        auto be32 = [&](int at) { return static_cast<std::uint32_t>(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]); };
        const std::size_t count = FrozenIds().size();
        EXPECT_EQ(be32(16), side * count);  // IHDR width
        EXPECT_EQ(be32(20), side);          // height
        EXPECT_EQ(bytes[25], 3);            // colour type: palette
        const std::string png(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(stream.Size()));
        const std::size_t plte = png.find("PLTE");
        ASSERT_NE(plte, std::string::npos);
        // A chunk's length stands in the four bytes before its type. A palette has at most 256
        // entries of three bytes, which makes 768.
        EXPECT_LE(be32(static_cast<int>(plte) - 4), 768u);

        testing_support::TempFolder folder;
        const std::string path = folder.Write("ToolbarImages.png", png);
        // The outside check runs only where pngcheck is installed; elsewhere the checks above have
        // to do.
        if (std::system("command -v pngcheck > /dev/null") == 0)
            EXPECT_EQ(std::system(("pngcheck -q " + path + " > /dev/null").c_str()), 0);
    }
}

TEST(ToolbarPictureSetTest, NoStandInOnAnyToolbarOrForAKnownDialogUse) {
    std::ifstream in(std::string(QUILLORA_TOOLBAR_BUILD) + "/Standins.txt");
    // Without this, a missing file would leave the set empty and every picture would pass as
    // properly drawn.
    ASSERT_TRUE(in) << "the picture build writes its stand-ins";
    std::set<CommandId> standins;
    for (CommandId id; in >> id;)
        standins.insert(id);
    std::set<CommandId> designed = CommandsShownOnToolbars();
    for (int k = 0; k <= 35; ++k)
        designed.insert(kFirstDialogPicture + k);
    for (CommandId id : designed)
        EXPECT_EQ(standins.count(id), 0u) << id << " shows the stand-in";
}

}  // namespace
