// Toolbar layouts: defaults, the stored format, the enabled test, and the sizing queries.
#include <gtest/gtest.h>

#include <map>

#include "commands/CommandPorts.h"
#include "commands/Toolbars.h"
#include "framework/graphics/Graphics.h"
#include "framework/SysUtils.h"

using namespace commands;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low size bytes of v, least significant byte first, and drops the rest: Put(out,
// 0x1234, 2) adds 34 12.
void Put(Bytes& out, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One stored item of u32 values.
Bytes Item(int tag, std::vector<std::uint32_t> values) {
    // An item is a two-byte tag, a two-byte payload length counted in bytes and then the values.
    // Item(35, {7}) gives 23 00 04 00 07 00 00 00.
    Bytes out;
    Put(out, static_cast<std::uint32_t>(tag), 2);
    Put(out, static_cast<std::uint32_t>(values.size() * 4), 2);
    for (std::uint32_t v : values)
        Put(out, v, 4);
    return out;
}

// Drops the four header bytes, so the argument must hold at least a complete header.
Bytes Payload(const Bytes& item) { return Bytes(item.begin() + 4, item.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The items of a value by tag, in order.
std::multimap<int, Bytes> Items(const Bytes& value) {
    // A multimap, because tag 80 occurs once per custom list. Entries with equal keys keep their
    // insertion order, and the check of the custom list order relies on that.
    std::multimap<int, Bytes> items;
    // Stops when fewer than four bytes, the size of a header, are left. The stated length is used
    // as it stands, so the value must end exactly at the end of an item.
    for (std::size_t at = 0; at + 4 <= value.size();) {
        const int tag = value[at] | value[at + 1] << 8;
        const std::size_t length = value[at + 2] | value[at + 3] << 8;
        items.emplace(tag, Bytes(value.begin() + static_cast<long>(at + 4), value.begin() + static_cast<long>(at + 4 + length)));
        at += 4 + length;
    }
    return items;
}

TToolbarSettings Layout(int kind) {
    TToolbarSettings layout;
    // Kind must be set before Reset, which picks the defaults by it: 0 for the bands layout, 1 for
    // the classic one.
    layout.Kind = static_cast<std::uint8_t>(kind);
    layout.Reset();
    return layout;
}

class MemoryStore : public ToolbarSettingsStore {
public:
    std::map<std::string, Bytes> values;
    // A name without a value reads as an empty vector. The count test keeps operator[] from
    // inserting an entry on a read, which would upset the tests that look at which names were
    // written.
    Bytes ReadBinary(const std::string& name) override { return values.count(name) ? values[name] : Bytes{}; }
    void WriteBinary(const std::string& name, const Bytes& bytes) override { values[name] = bytes; }
};

// Overrides the global screen width and resolution for one block and puts the former values back
// when it ends, also when a failed ASSERT leaves the test early. Scopes nest: an inner one
// restores the values of the outer one.
class ScreenScope {
public:
    ScreenScope(int width, int ppi) : width_(ScreenWidth), ppi_(ScreenPixelsPerInch) {
        ScreenWidth = width;
        ScreenPixelsPerInch = ppi;
    }
    ~ScreenScope() {
        ScreenWidth = width_;
        ScreenPixelsPerInch = ppi_;
    }

private:
    int width_, ppi_;
};

}  // namespace

TEST(ToolbarSettingsTest, ResetGivesEachKindItsDefaults) {
    // The default ButtonSize depends on the screen, so it is pinned here. 1280 pixels at 96 dpi is
    // not above the limit of 1300, hence the expected size 0.
    ScreenScope screen(1280, 96);
    const TToolbarSettings bands = Layout(0), classic = Layout(1);
    EXPECT_EQ(bands.IconBrightness, 1);
    EXPECT_EQ(bands.CommandRows, 3);
    EXPECT_EQ(bands.DisabledToolbars, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(bands.BackgroundColor, 0xFFFFFFu);
    EXPECT_EQ(classic.IconBrightness, 4);
    EXPECT_EQ(classic.CommandRows, 2);
    EXPECT_TRUE(classic.DisabledToolbars.empty());
    EXPECT_EQ(classic.BackgroundColor, 0xC0C0C0u);
    for (const TToolbarSettings* layout : {&bands, &classic}) {
        EXPECT_FALSE(layout->Modified);
        EXPECT_TRUE(layout->CompactSpacing && layout->ToolbarBanners && layout->AdvancedTooltips);
        EXPECT_EQ(layout->ButtonSize, 0);
    }

    // Normal buttons only on a screen wider than 1300 pixels at 96 dpi.
    const struct { int width, ppi, size; } screens[] = {{1300, 96, 0}, {1301, 96, 1}, {1950, 144, 0}, {1952, 144, 1}};
    // Widths are compared after conversion to 96 dpi: 1950 pixels at 144 dpi count as 1300 and
    // stay at size 0, while 1952 count as just over 1301 and get size 1. The classic layout keeps
    // size 0 on all four screens.
    for (const auto& s : screens) {
        ScreenScope wide(s.width, s.ppi);
        EXPECT_EQ(Layout(0).ButtonSize, s.size) << s.width << " at " << s.ppi;
        EXPECT_EQ(Layout(1).ButtonSize, 0);
    }
}

TEST(ToolbarSettingsTest, StoredFormatRoundTripAndWriteOrder) {
    TToolbarSettings layout = Layout(0);
    // Saving sorts these indexes: item 40 is expected in ascending order below, and the loaded
    // layout gets 7, 8, 9 back.
    layout.DisabledToolbars = {9, 7, 8};
    layout.ToolbarWidths[13] = 200;  // Index, stored number 28
    layout.ToolbarRows[2] = 4;
    // An optional that holds an empty list means a toolbar without commands, which differs from an
    // unset optional. The format has to keep the two apart.
    layout.CustomCommands[8] = std::vector<CommandId>{};
    layout.CustomCommands[1] = std::vector<CommandId>{3840, kSeparatorCommand, 3860};
    layout.BackgroundColor = 0x102030;
    layout.VerticalBandWidth = 90;
    SetComboWidth(layout, 2, 212100, 150);
    const Bytes value = layout.SaveToBytes();

    // Items() groups by tag and so loses the order in which the tags were written. The raw bytes
    // are walked here instead, four header bytes plus the little-endian length at a time.
    std::vector<int> tags;
    for (std::size_t at = 0; at + 4 <= value.size(); at += 4 + (value[at + 2] | value[at + 3] << 8))
        tags.push_back(value[at] | value[at + 1] << 8);
    EXPECT_EQ(tags, (std::vector<int>{5, 10, 20, 30, 35, 40, 50, 60, 70, 75, 80, 80, 90, 100, 110}));
    const auto items = Items(value);
    // Indexes 7, 8 and 9 are stored as 8, 9 and 10, but index 13 is stored as 28. A stored number
    // is therefore not simply the index plus one.
    EXPECT_EQ(items.find(40)->second, Payload(Item(40, {8, 9, 10})));
    EXPECT_EQ(items.find(70)->second, Payload(Item(70, {28, 200})));
    // Custom lists in index order: Edit (2) first, then the empty Custom 2 (9) of length 4.
    auto custom = items.equal_range(80);
    // Four u32 values: the stored toolbar number 2 followed by the three commands. The empty list
    // below consists of its number alone.
    EXPECT_EQ(custom.first->second.size(), 16u);
    EXPECT_EQ(std::next(custom.first)->second, Bytes({9, 0, 0, 0}));

    TToolbarSettings loaded = Layout(0);
    loaded.LoadFromBytes(value);
    EXPECT_TRUE(loaded.Modified);
    EXPECT_EQ(loaded.DisabledToolbars, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(loaded.ToolbarWidths, layout.ToolbarWidths);
    EXPECT_EQ(loaded.ToolbarRows, layout.ToolbarRows);
    EXPECT_EQ(loaded.CustomCommands, layout.CustomCommands);
    ASSERT_TRUE(loaded.CustomCommands[8]);
    EXPECT_TRUE(GetToolbarCommands(loaded, 8).empty());
    EXPECT_FALSE(loaded.CustomCommands[0]);  // no list: the defaults
    EXPECT_EQ(loaded.BackgroundColor, 0x102030u);
    EXPECT_EQ(loaded.VerticalBandWidth, 90);
    EXPECT_EQ(loaded.ComboWidths, layout.ComboWidths);
}

TEST(ToolbarSettingsTest, ReadingLimitsAndSkipsItems) {
    struct Case {
        const char* what;
        Bytes value;
        // A plain function pointer, so the lambdas below cannot capture anything. They tell the
        // two layouts apart through l.Kind.
        void (*check)(const TToolbarSettings&);
    };
    const Case cases[] = {
        {"rows 0 is the default", Item(20, {0}), [](const TToolbarSettings& l) { EXPECT_EQ(l.CommandRows, l.Kind == 0 ? 3 : 2); }},
        {"rows 6 is the default", Item(20, {6}), [](const TToolbarSettings& l) { EXPECT_EQ(l.CommandRows, l.Kind == 0 ? 3 : 2); }},
        {"brightness 5 is the default", Item(10, {5}), [](const TToolbarSettings& l) { EXPECT_EQ(l.IconBrightness, l.Kind == 0 ? 1 : 4); }},
        {"size 7 gives 2", Item(35, {7}), [](const TToolbarSettings& l) { EXPECT_EQ(l.ButtonSize, 2); }},
        {"widths: 35 dropped, 36 kept, Help dropped",
         Item(70, {1, 35, 2, 36, 26, 500}),
         [](const TToolbarSettings& l) {
             // The payload holds pairs of stored number and width: (1, 35), (2, 36) and (26, 500).
             // A dropped pair leaves 0; 36 is the smallest width accepted, and number 26, Help, is
             // refused whatever its width.
             EXPECT_EQ(l.ToolbarWidths[0], 0);
             EXPECT_EQ(l.ToolbarWidths[1], 36);
             EXPECT_EQ(l.ToolbarWidths[kHelpToolbar], 0);
         }},
        {"rows: Help and 0 dropped", Item(75, {26, 3, 3, 0, 4, 2}),
         [](const TToolbarSettings& l) {
             // The pairs are (26, 3), (3, 0) and (4, 2). Stored numbers 3 and 4 are indexes 2 and
             // 3, so only index 3 receives a row count.
             EXPECT_EQ(l.ToolbarRows[kHelpToolbar], 0);
             EXPECT_EQ(l.ToolbarRows[2], 0);
             EXPECT_EQ(l.ToolbarRows[3], 2);
         }},
        {"band width 10 loads as 36", Item(100, {10}), [](const TToolbarSettings& l) { EXPECT_EQ(l.VerticalBandWidth, 36); }},
        {"first custom list wins", Join({Item(80, {3, 12120}), Item(80, {3, 12140}), Item(80, {99, 100})}),
         [](const TToolbarSettings& l) {
             // Two lists name stored number 3, which is index 2, and the second is ignored. Number
             // 99 belongs to no toolbar, so its list must not turn up under any index.
             EXPECT_EQ(l.CustomCommands[2], std::vector<CommandId>{12120});
             for (int i = 0; i < kToolbarCount; ++i)
                 EXPECT_EQ(l.CustomCommands[static_cast<std::size_t>(i)].has_value(), i == 2);
         }},
        {"disabled: unknown numbers and the document bar skipped", Item(40, {10, 99, 27, 8}),
         [](const TToolbarSettings& l) { EXPECT_EQ(l.DisabledToolbars, (std::vector<int>{9, 7})); }},
        {"combo widths of 13 bytes ignored",
         [] {
             // The header is written by hand, with tag 110 and length 13. A combo record takes 12
             // bytes, so 13 is no whole number of records and the item as a whole is refused.
             Bytes b = {110, 0, 13, 0};
             b.resize(b.size() + 13, 1);
             return b;
         }(),
         [](const TToolbarSettings& l) { EXPECT_TRUE(l.ComboWidths.empty()); }},
        {"a short item is skipped, the next read", Join({Bytes{90, 0, 2, 0, 1, 2}, Item(60, {0})}),
         [](const TToolbarSettings& l) {
             // Item 90 states a length of two bytes, too short for a u32 colour, so the default
             // colour stays. The reader still advances by the stated length and finds item 60
             // behind it.
             EXPECT_EQ(l.BackgroundColor, l.Kind == 0 ? 0xFFFFFFu : 0xC0C0C0u);
             EXPECT_FALSE(l.AdvancedTooltips);
         }},
        {"a truncated last item keeps the items before it",
         [] {
             Bytes b = Join({Item(50, {0}), Item(90, {0x123456})});
             // Item 90 still states four payload bytes but now has only three. It must not be read
             // in part, and item 50 before it must keep its effect.
             b.pop_back();
             return b;
         }(),
         [](const TToolbarSettings& l) {
             EXPECT_FALSE(l.ToolbarBanners);
             EXPECT_NE(l.BackgroundColor, 0x123456u);
         }},
    };
    for (const Case& c : cases)
        for (int kind : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (kind ? " (classic)" : " (bands)"));
            TToolbarSettings layout = Layout(kind);
            layout.LoadFromBytes(c.value);
            // Loading sets Modified even when every item in the value was dropped.
            EXPECT_TRUE(layout.Modified);
            c.check(layout);
        }
}

TEST(ToolbarSettingsTest, OnlyLoadedOrChangedLayoutsAreWritten) {
    MemoryStore store;
    TToolbarManager manager;
    manager.SaveSettings(store);
    EXPECT_TRUE(store.values.empty());  // reset layouts leave the defaults to the next start

    store.values["ToolbarsClassic"] = Item(5, {1});
    // An empty value counts as none: the band layout is not loaded and stays unmodified, so the
    // later save leaves it out.
    store.values["Toolbars"] = {};
    manager.LoadSettings(store);
    EXPECT_FALSE(manager.BandSettings.Modified);
    EXPECT_TRUE(manager.ClassicSettings.Modified);
    EXPECT_TRUE(manager.ClassicSettings.ShowContextToolbarsWhileCustomizing);
    // Emptied so that whatever is found afterwards was written by the SaveSettings call that
    // follows.
    store.values.clear();
    manager.SaveSettings(store);
    EXPECT_EQ(store.values.count("Toolbars"), 0u);
    ASSERT_EQ(store.values.count("ToolbarsClassic"), 1u);  // unchanged, yet written back
    EXPECT_EQ(store.values["ToolbarsClassic"], manager.ClassicSettings.SaveToBytes());

    // Modified has to travel through both Assign calls along with the stored values. Without it
    // the restored layout would no longer be written by SaveSettings.
    TToolbarSettings backup;
    backup.Assign(manager.ClassicSettings);
    manager.ClassicSettings.Reset();
    manager.ClassicSettings.Assign(backup);
    EXPECT_EQ(manager.ClassicSettings.Kind, 1);
    EXPECT_TRUE(manager.ClassicSettings.Modified);
    EXPECT_EQ(manager.ClassicSettings.SaveToBytes(), store.values["ToolbarsClassic"]);
}

TEST(ToolbarSettingsTest, EnabledTestAndActiveLayout) {
    TToolbarSettings bands = Layout(0), classic = Layout(1);
    EXPECT_FALSE(bands.IsToolbarEnabled(kClassicToolbar));
    classic.DisabledToolbars = {kClassicToolbar};
    EXPECT_TRUE(classic.IsToolbarEnabled(kClassicToolbar));  // always on in the classic layout
    EXPECT_TRUE(bands.IsToolbarEnabled(0));
    bands.SetToolbarEnabled(0, true);
    EXPECT_FALSE(bands.Modified);  // no change in membership
    bands.SetToolbarEnabled(0, false);
    EXPECT_TRUE(bands.Modified);
    EXPECT_FALSE(bands.IsToolbarEnabled(0));
    // The document bar follows its own setting: shown and embedded (the default).
    EXPECT_EQ(bands.IsToolbarEnabled(kDocumentBarToolbar),
              DefaultOption(CommandOption::DocumentBarShown) != 0 && DefaultOption(CommandOption::DocumentBarPosition) == 0);

    TToolbarManager manager;
    ToolbarView& view = ToolbarSettings();
    // ToolbarSettings() hands out a reference to shared state, so the style is kept here and put
    // back at the end for the tests that follow. Style 1 selects the classic layout, 0 the bands.
    const int style = view.style;
    view.style = 1;
    EXPECT_EQ(&manager.ActiveSettings(), &manager.ClassicSettings);
    view.style = 0;
    EXPECT_EQ(&manager.ActiveSettings(), &manager.BandSettings);
    view.style = style;
}

class ToolbarGeometryTest : public ::testing::Test {
protected:
    // ComputeButtonMetrics sets global values that the sizing functions use. Each test of this
    // fixture starts with 24-pixel icons, an extent of 32 and a gap of 4; TearDown sets fixed
    // metrics again, whatever a test chose.
    void SetUp() override { ComputeButtonMetrics(false, 1); }
    void TearDown() override { ComputeButtonMetrics(true, 0); }
};

TEST_F(ToolbarGeometryTest, WidthsFromTablesAndContents) {
    TToolbarSettings classic = Layout(1);
    classic.CompactSpacing = false;
    classic.ButtonSize = 1;
    EXPECT_EQ(GetDefaultToolbarWidth(classic, kClassicToolbar), 941);
    // A button added to its first row widens the classic toolbar by the button; one added after
    // the row break leaves it as it was.
    std::vector<CommandId> added = ClassicToolbarCommands();
    added.insert(added.begin(), 3840);
    classic.CustomCommands[kClassicToolbar] = added;
    // With these metrics the button adds 32 + 4, which makes 977.
    EXPECT_EQ(GetDefaultToolbarWidth(classic, kClassicToolbar), 941 + ButtonExtent + ButtonGap);
    added.erase(added.begin());
    added.push_back(3840);
    classic.CustomCommands[kClassicToolbar] = added;
    EXPECT_EQ(GetDefaultToolbarWidth(classic, kClassicToolbar), 941);
    // Without a list of its own the toolbar goes back to its 46 default commands. The bands layout
    // has no default commands for this toolbar.
    classic.CustomCommands[kClassicToolbar].reset();
    EXPECT_EQ(GetToolbarCommands(classic, kClassicToolbar).size(), 46u);
    EXPECT_TRUE(GetToolbarCommands(Layout(0), kClassicToolbar).empty());

    TToolbarSettings bands = Layout(0);
    bands.ButtonSize = 1;
    bands.CompactSpacing = false;
    EXPECT_EQ(GetToolbarWidth(bands, 5), 78);
    bands.CompactSpacing = true;
    EXPECT_EQ(GetToolbarWidth(bands, 5), 68);
    // From here on the metrics are the compact ones: extent 30, arrow part 11 and gap 2. The sum
    // below is then 30 + 11 + 4 + 2 = 47.
    ComputeButtonMetrics(true, 1);
    // Tiny default widths stay narrower than their widest item; stored ones are raised to it.
    const int widestPlusFrame = ButtonExtent + ArrowPartWidth + 2 * ButtonGap + 2;  // a split button
    EXPECT_EQ(GetToolbarWidth(bands, 29), 36);
    EXPECT_EQ(GetMinToolbarWidth(bands, 30), widestPlusFrame);
    // A stored 40 lies below 47 and comes back as 47; the 400 stored next is wide enough and is
    // returned unchanged.
    bands.ToolbarWidths[30] = 40;
    EXPECT_EQ(GetToolbarWidth(bands, 30), widestPlusFrame);
    bands.ToolbarWidths[30] = 400;
    EXPECT_EQ(GetToolbarWidth(bands, 30), 400);

    bands.CustomCommands[8] = std::vector<CommandId>{212100};
    // The box is 93 wide by default, and two gaps of 2 and a frame of 2 bring the minimum to 99.
    EXPECT_EQ(GetMinToolbarWidth(bands, 8), 93 + 2 * ButtonGap + 2);
    SetComboWidth(bands, 8, 212100, 150);
    // A combo width is capped at a quarter of the screen. The screen is not pinned in this test,
    // so the expected value is computed from the actual width.
    EXPECT_EQ(GetMinToolbarWidth(bands, 8), std::min(150, ScreenWidth / 4) + 2 * ButtonGap + 2);
    bands.CustomCommands[8] = std::vector<CommandId>{3840, 0, 212100};  // 0 ends the scan
    // Only the button before the 0 counts, which gives 30 + 4 + 2 = 36 although a wider box
    // follows.
    EXPECT_EQ(GetMinToolbarWidth(bands, 8), ButtonExtent + 2 * ButtonGap + 2);
    EXPECT_EQ(GetMinToolbarWidth(bands, kDocumentBarToolbar), 100);

    EXPECT_EQ(GetVerticalBandWidth(bands), 143);
    bands.VerticalBandWidth = 200;
    EXPECT_EQ(GetVerticalBandWidth(bands), 200);
    EXPECT_EQ(GetToolbarRows(bands, 0), 3);
    EXPECT_EQ(GetToolbarRows(bands, kDocumentBarToolbar), 2);
    bands.ToolbarRows[0] = 5;
    EXPECT_EQ(GetToolbarRows(bands, 0), 5);
}

TEST_F(ToolbarGeometryTest, ButtonMetrics) {
    const struct { bool compact; int size, icon, extent, gap, arrow, glyph; } cases[] = {
        {false, 0, 20, 28, 4, 10, 7}, {false, 1, 24, 32, 4, 13, 9}, {true, 1, 24, 30, 2, 11, 9}, {true, 2, 28, 34, 2, 12, 10}};
    // In these rows the extent is the icon plus 8 with normal spacing and plus 6 with compact
    // spacing, and the gap is 4 or 2. The icon size depends on the size step alone.
    for (const auto& c : cases) {
        ComputeButtonMetrics(c.compact, c.size);
        EXPECT_EQ(IconSize, c.icon);
        EXPECT_EQ(ButtonExtent, c.extent);
        EXPECT_EQ(ButtonGap, c.gap);
        EXPECT_EQ(ArrowPartWidth, c.arrow);
        EXPECT_EQ(ArrowGlyphWidth, c.glyph);
    }
}

TEST_F(ToolbarGeometryTest, ComboWidths) {
    TToolbarSettings layout = Layout(0);
    layout.ButtonSize = 1;
    EXPECT_EQ(GetComboWidth(layout, 2, 212100), 93);
    EXPECT_EQ(GetComboWidth(layout, 2, 12120), 0);  // not a box
    SetComboWidth(layout, 2, 212100, 150);
    EXPECT_EQ(GetComboWidth(layout, 2, 212100), std::min(150, ScreenWidth / 4));
    EXPECT_EQ(GetComboWidth(layout, 3, 212100), 93);  // another toolbar keeps the table width

    // Of two records for one toolbar and box the later wins; SetComboWidth leaves one.
    Bytes records;
    // Writes two records by hand, each with the stored toolbar number 3 (index 2), the command and
    // a width. Only the width differs.
    for (std::uint32_t width : {120u, 130u}) {
        Put(records, 3, 4);
        Put(records, 212100, 4);
        Put(records, width, 4);
    }
    layout.ComboWidths = records;
    // Pins the screen so that the cap is 1280 / 4 = 320 and cannot cut the expected 130.
    ScreenScope screen(1280, 96);
    EXPECT_EQ(GetComboWidth(layout, 2, 212100), 130);
    // A width of 0 removes the setting. Both records have to go, or the older 120 would take
    // effect again.
    SetComboWidth(layout, 2, 212100, 0);
    EXPECT_TRUE(layout.ComboWidths.empty());

    // The lower limit is twice the second argument, 2 * 17 = 34, and the upper one a quarter of
    // the third, 1280 / 4 = 320. A width between them is unchanged.
    EXPECT_EQ(LimitComboWidth(5, 17, 1280), 34);
    EXPECT_EQ(LimitComboWidth(900, 17, 1280), 320);
    EXPECT_EQ(LimitComboWidth(100, 17, 1280), 100);
}

TEST_F(ToolbarGeometryTest, TablesScaleWithTheScreenButNotTheStoredMinimum) {
    // Changes tables shared by all layouts, so the scale must be set back to 96 before the test
    // ends.
    ScaleToolbarTables(144);
    TToolbarSettings layout = Layout(0);
    layout.ButtonSize = 1;
    layout.CompactSpacing = false;
    // The products are cut to whole pixels: 153 * 3 / 2 gives 229.
    EXPECT_EQ(GetDefaultToolbarWidth(layout, 0), 153 * 3 / 2);
    EXPECT_EQ(GetDefaultToolbarWidth(layout, 30), 55 * 144 / 96);
    EXPECT_EQ(GetVerticalBandWidth(layout), 163 * 3 / 2);
    EXPECT_EQ(GetComboWidth(layout, 2, 212200), 46 * 3 / 2);
    EXPECT_EQ(DocumentBarMinWidth(), 150);
    // The limit of 36 for stored widths is not scaled. At 144 dpi a stored 36 is still accepted,
    // and a band width of 10 is raised to 36, not to 54.
    layout.LoadFromBytes(Join({Item(70, {1, 36}), Item(100, {10})}));
    EXPECT_EQ(layout.ToolbarWidths[0], 36);
    EXPECT_EQ(layout.VerticalBandWidth, 36);
    ScaleToolbarTables(96);
    // Scaling must start from the unscaled widths each time. Scaling the rounded 229 back by 96 /
    // 144 would give 152 instead of 153.
    EXPECT_EQ(GetDefaultToolbarWidth(layout, 0), 153);
}
