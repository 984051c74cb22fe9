// The fixed contents and sizes of the toolbars, the button metrics and the sizing queries.
#include <algorithm>
#include <cstring>

#include "commands/CommandInternal.h"
#include "commands/Toolbars.h"
#include "framework/graphics/Resample.h"
#include "framework/SysUtils.h"
#include "platform/User.h"

namespace commands {

// These starting values are what ComputeButtonMetrics(false, 1) gives at 96 dpi, so widths asked
// for before it has run match the middle size with normal spacing. The width functions below read
// these globals directly.
int IconSize = 24;
int ButtonExtent = 32;
int ButtonGap = 4;
int ArrowPartWidth = 13;
int ArrowGlyphWidth = 9;
int MarkBorderWidth = 6;

// Sizes 0, 1 and 2 stand for 20, 24 and 28 pixel icons, and a size outside that range is clamped
// to the nearest. This sets the button metrics alone; the width tables follow the resolution
// through ScaleToolbarTables, so a change of dpi needs both calls.
void ComputeButtonMetrics(bool compactSpacing, int buttonSize) {
    static const int kIcons[3] = {20, 24, 28};
    IconSize = ScaleToScreenDpi(kIcons[std::clamp(buttonSize, 0, 2)]);
    ButtonExtent = IconSize + ScaleToScreenDpi(compactSpacing ? 6 : 8);
    ButtonGap = ScaleToScreenDpi(compactSpacing ? 2 : 4);
    // The arrow widths are given for a 24 pixel icon and scaled by IconSize, which already
    // includes the dpi, so they must not be scaled again and IconSize must be set first. With 20
    // pixel icons and normal spacing, 13 * 20 / 24 gives 10.
    ArrowPartWidth = (compactSpacing ? 11 : 13) * IconSize / 24;
    ArrowGlyphWidth = 9 * IconSize / 24;
    MarkBorderWidth = ScaleToScreenDpi(6);
}

namespace {

// The position in this array is the toolbar index, and kToolbarWidths96 and kDefaultRows use the
// same positions. A toolbar inserted in the middle needs its entry at the same place in all three,
// or the later toolbars take each other's widths and rows.
const std::vector<CommandId> kDefaultCommands[kToolbarCount] = {
    {100, 120, 180, 1260, 200, 300, 240, 260, 290, 280, 125, 265, 12310, 123, 231, 230, 202, 220, 1311, 1312, 233, 160},
    {3840, 3860, 3640, 3420, 3340, 3360, 3200, 3740, 8050, 3920, 3500, 3680, 3925, 3745,
     5250, 4040, 3930, 3931, 3880, 3900, 4500, 6400, 3440, 3445, 3460, 3480, 3485},
    {212100, 212200, 12120, 12140, 12160, 12170, 704, 705, 702, 12180, 12200, 12380, 12400,
     12215, 12210, 12150, 12171, 12360, 12340, 12240, 12220, 12020, 12040, 12320, 12000},
    {209050, 9080, 9081, 9082, 9083, 9320, 9321, 9322, 9120, 9100, 9170, 9235, 9180, 9200,
     9220, 9300, 9270, 9271, 9272, 9310, 9020, 9040, 9260, 9285, 9000},
    {3580, 3540, 3560, 3620, 3600, 15600, 5050, 4540, 4531, 15900, 3520, 4600, 5300, 5295, 5051, 5052, 3630,
     5000, 3590, 15750, 5100, 3595},
    {6000, 7000, 6500, 7200, 6060, 6065, 6020, 8120, 90400, 90000, 90020, 90040, 8125, 8110},
    {800, 12440, 870, 850, 863, 600, 880, 890, 1200, 4120},
    {},
    {},
    {},
    {4546, 4547, 4548},
    {4541, 4545, 4550, 4555, 4560, 4565, 4561},
    {4601, 4650, 4640, 4645, 4620, 4655, 4630},
    {5330, 5334, 5332, 5333, 5331, 5335},
    {1313, 1314, 1316, 1315},
    {7400, 7401, 7350, 3570, 3571, 15700, 7340, 7300, 7410},
    {9560, 9562, 9564, 9370, 9371, 9380, 9340, 9341, 9535, 9530, 9531, 9532},
    {9561, 9563, 9565, 9372, 9373, 9381, 9342, 9343, 9536, 9350, 9351},
    {90405, 90401, 90402, 90403, 90406, 90407},
    {16000, 15950, 16100, 16170, 16110, 15940, 16180, 16111, 16150, 16156, 16155, 16190, 16112, 16160},
    {15001, 3700, 15045, 15046, 15049, 15047, 15092, 15093},
    {15110, 15115, 15120},
    {5074, 5075, 5080, 5085, 5058, 5063},
    {5074, 5076, 5081, 5086, 5057, 5064},
    {5074, 5059, 5080, 5085, 5081, 5086, 5062},
    {15640, 15641, 15642, 15643},
    {8121, 8122},
    {8126, 8127, 8128},
    {15130, 15131, 15132},
    {703, 291},
    {100000, 101120, 640},
    {},
};

// Stands in for the default list of kClassicToolbar when the layout's Kind is 1.
// GetDefaultToolbarWidth also measures its first row as the yardstick for a list the user changed.
const std::vector<CommandId> kClassicCommands = {
    100,    120,    180,    300,    1260,   150100, 280,    290,   800,   150100, 3420,  3340,
    3360,   702,    150100, 3840,   3860,   150100, 3580,   4540,  15900, 15600, 150100, 6000,
    100000, 150101, 209050, 212100, 212200, 150100, 12120,  12140, 12160, 150100, 9080,  9081,
    9082,   9083,   150100, 9321,   9320,   9120,   9100,   150100, 704,  705};

// A command listed here makes its button wider by ArrowPartWidth in FirstRowWidth and
// GetMinToolbarWidth. The commands of kMenuButtons are counted there as plain buttons.
const std::vector<CommandId> kSplitButtons = {100,   120,   200,   300,   640,   850,   1260,  3360,  3485,  3960,
                                              3540,  3560,  3580,  3600,  3620,  3740,  702,   704,   705,   12440,
                                              15600, 15900, 9320,  9321,  9322,  12160, 100000, 101120};
const CommandId kMenuButtons[] = {4040, 8127, 9235, 12150, 15001, 15049, 15640, 15670, 15810, 15940, 15950, 16170, 16180};

// Widths at 96 dpi: [size][spacing], spacing 0 normal, 1 compact.
using SizeWidths = std::array<std::array<int, 2>, 3>;

constexpr SizeWidths kFileWidths{{{138, 118}, {153, 134}, {171, 151}}};
constexpr SizeWidths kEditWidths{{{114, 98}, {127, 111}, {141, 125}}};
constexpr SizeWidths kFontWidths{{{146, 126}, {163, 143}, {181, 161}}};
constexpr SizeWidths kSmallWidths{{{70, 60}, {78, 68}, {86, 76}}};
constexpr SizeWidths kToolsWidths{{{82, 70}, {91, 79}, {101, 89}}};
constexpr SizeWidths kCustomWidths{{{125, 125}, {150, 150}, {180, 180}}};
constexpr SizeWidths kTinyWidths{{{38, 32}, {42, 36}, {46, 40}}};
constexpr SizeWidths kListWidths{{{102, 88}, {114, 100}, {126, 112}}};
constexpr SizeWidths kHelpWidths{{{50, 42}, {55, 47}, {61, 53}}};
constexpr SizeWidths kDocBarWidths{{{270, 270}, {270, 270}, {270, 270}}};

// One entry per toolbar index, in the order of kDefaultCommands. These stay at 96 dpi for good;
// the scaled copies live in ScaledTables.
constexpr std::array<SizeWidths, kToolbarCount> kToolbarWidths96 = {
    kFileWidths,  kEditWidths,   kFontWidths,   kFileWidths,  kFontWidths,  kSmallWidths, kToolsWidths, kCustomWidths,
    kCustomWidths, kCustomWidths, kTinyWidths,  kSmallWidths, kSmallWidths, kSmallWidths, kTinyWidths,  kListWidths,
    kListWidths,  kListWidths,   kSmallWidths,  kListWidths,  kSmallWidths, kTinyWidths,  kSmallWidths, kSmallWidths,
    kSmallWidths, kTinyWidths,   kTinyWidths,   kTinyWidths,  kTinyWidths,  kTinyWidths,  kHelpWidths,  kDocBarWidths};

constexpr SizeWidths kBandWidths96 = kFontWidths;

// A command that shows as a box instead of a button. Its position in kBoxes96 is the slot that
// BoxSlot returns, and ScaledTables::boxes is indexed by that same slot.
struct BoxRecord {
    CommandId id;
    int style;
    SizeWidths widths;
};
constexpr BoxRecord kBoxes96[] = {
    {206100, 0, {{{60, 54}, {68, 62}, {76, 70}}}},
    {209050, 0, {{{128, 112}, {143, 128}, {161, 145}}}},
    {209150, 2, {{{80, 80}, {80, 80}, {80, 80}}}},
    {212100, 0, {{{88, 75}, {103, 93}, {116, 108}}}},
    {212200, 0, {{{44, 42}, {46, 42}, {51, 45}}}},
};

const std::vector<std::uint8_t> kDefaultRows = {3, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 2, 1, 1, 1, 2,
                                                2, 2, 1, 2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 2};

// The tables as the screen uses them.
struct ScaledTables {
    // Every member starts out with its 96 dpi value, so the sizing queries give usable widths even
    // before ScaleToolbarTables has been called.
    std::array<SizeWidths, kToolbarCount> toolbars = kToolbarWidths96;
    SizeWidths band = kBandWidths96;
    std::array<SizeWidths, std::size(kBoxes96)> boxes{};
    int documentBarMin = 100;
    ScaledTables() {
        for (std::size_t i = 0; i < std::size(kBoxes96); ++i)
            boxes[i] = kBoxes96[i].widths;
    }
};
// The tables are built on the first call, so code that runs during static initialisation can ask
// for them whatever the order of the source files.
ScaledTables& Tables() {
    static ScaledTables tables;
    return tables;
}

// The division drops the fraction: 138 at 120 dpi is 172.5 and becomes 172.
SizeWidths Scaled(const SizeWidths& w, int ppi) {
    SizeWidths out{};
    for (std::size_t s = 0; s < 3; ++s)
        for (std::size_t c = 0; c < 2; ++c)
            out[s][c] = w[s][c] * ppi / 96;
    return out;
}

// Sizes above 2 use the row of the largest buttons, so an odd stored setting can't read past the
// table.
int Pick(const SizeWidths& w, const TToolbarSettings& layout) {
    return w[std::min<std::size_t>(layout.ButtonSize, 2)][layout.CompactSpacing ? 1 : 0];
}

int BoxSlot(CommandId id) {
    for (std::size_t i = 0; i < std::size(kBoxes96); ++i)
        if (kBoxes96[i].id == id)
            return static_cast<int>(i);
    return -1;
}

bool ValidIndex(int index) { return index >= 0 && index < kToolbarCount; }

// Has to be an object that lives as long as the program, because the list getters return it by
// reference for an index out of range.
const std::vector<CommandId> kNoCommands;

}  // namespace

// Each width is worked out from the 96 dpi constants and not from the previous scaled value, so
// repeated calls don't add up rounding losses, and going back to an earlier resolution gives the
// earlier widths again.
void ScaleToolbarTables(int pixelsPerInch) {
    ScaledTables& t = Tables();
    for (std::size_t i = 0; i < kToolbarWidths96.size(); ++i)
        t.toolbars[i] = Scaled(kToolbarWidths96[i], pixelsPerInch);
    t.band = Scaled(kBandWidths96, pixelsPerInch);
    for (std::size_t i = 0; i < std::size(kBoxes96); ++i)
        t.boxes[i] = Scaled(kBoxes96[i].widths, pixelsPerInch);
    t.documentBarMin = 100 * pixelsPerInch / 96;
}

const std::vector<CommandId>& DefaultToolbarCommands(int index) {
    return ValidIndex(index) ? kDefaultCommands[index] : kNoCommands;
}
const std::vector<CommandId>& ClassicToolbarCommands() { return kClassicCommands; }
const std::vector<CommandId>& SplitButtonCommands() { return kSplitButtons; }

bool IsSplitButtonCommand(CommandId id) {
    return std::find(kSplitButtons.begin(), kSplitButtons.end(), id) != kSplitButtons.end();
}
bool IsMenuButtonCommand(CommandId id) { return std::find(std::begin(kMenuButtons), std::end(kMenuButtons), id) != std::end(kMenuButtons); }
bool IsBoxCommand(CommandId id) { return BoxSlot(id) >= 0; }
// Returns -1 for a command that is not a box; 0 is a real style, so callers must not test the
// result as a truth value.
int ToolbarBoxStyle(CommandId id) {
    const int slot = BoxSlot(id);
    return slot < 0 ? -1 : kBoxes96[slot].style;
}
// Built once from kBoxes96, so a box added to that table appears here without a second list to
// maintain.
const std::vector<CommandId>& ToolbarBoxCommands() {
    static const std::vector<CommandId> ids = [] {
        std::vector<CommandId> out;
        for (const BoxRecord& box : kBoxes96)
            out.push_back(box.id);
        return out;
    }();
    return ids;
}
const std::vector<std::uint8_t>& DefaultToolbarRowCounts() { return kDefaultRows; }

// The user's own list comes first, even when it is empty, then the classic list, then the default.
// The result is a reference to the list itself, so one taken from the layout lasts no longer than
// that layout's entry.
const std::vector<CommandId>& GetToolbarCommands(const TToolbarSettings& layout, int index) {
    if (!ValidIndex(index))
        return kNoCommands;
    if (const auto& custom = layout.CustomCommands[static_cast<std::size_t>(index)])
        return *custom;
    if (index == kClassicToolbar && layout.Kind == 1)
        return kClassicCommands;
    return kDefaultCommands[index];
}
const std::vector<CommandId>& GetToolbarCommands(int index) {
    return GetToolbarCommands(GetToolbarManager().ActiveSettings(), index);
}

namespace {

// The width of a list's first row, each button or box with a gap after it, each separator a gap.
int FirstRowWidth(const TToolbarSettings& layout, int index, const std::vector<CommandId>& list) {
    // The sum includes the gap after the last item. That does no harm in GetDefaultToolbarWidth,
    // which subtracts two sums made the same way.
    int width = 0;
    for (CommandId id : list) {
        // A 0 ends the list early, just as it does in GetMinToolbarWidth, and anything behind it
        // takes no room.
        if (id == kRowBreakCommand || id == 0)
            break;
        if (id != kSeparatorCommand)
            width += IsBoxCommand(id) ? GetComboWidth(layout, index, id)
                                      : ButtonExtent + (IsSplitButtonCommand(id) ? ArrowPartWidth : 0);
        width += ButtonGap;
    }
    return width;
}

}  // namespace

int GetDefaultToolbarWidth(const TToolbarSettings& layout, int index) {
    if (!ValidIndex(index))
        return 0;
    if (index == kClassicToolbar && layout.Kind == 1) {
        // The first row of the default list exactly; a list the user changed keeps its first
        // row on one line as well, wider or narrower by what was added or taken away there.
        const int standard = ButtonExtent * 20 + ArrowPartWidth * 15 + ButtonGap * 26 + 2;
        const std::vector<CommandId>& own = GetToolbarCommands(layout, index);
        if (own == ClassicToolbarCommands())
            return standard;
        // Adding one plain button to the first row widens the toolbar by ButtonExtent + ButtonGap,
        // 36 with the starting metrics. The lower bound matters when the user has taken nearly
        // everything out of that row.
        return std::max(GetMinToolbarWidth(layout, index),
                        standard + FirstRowWidth(layout, index, own) - FirstRowWidth(layout, index, ClassicToolbarCommands()));
    }
    return Pick(Tables().toolbars[static_cast<std::size_t>(index)], layout);
}

int DocumentBarMinWidth() { return Tables().documentBarMin; }

// The widest single item decides, since a toolbar can wrap between items but not inside one. Row
// breaks don't stop the scan, so items of later rows count too. With the starting metrics a plain
// button needs 32 + 8 + 2 = 42 and a split button 55.
int GetMinToolbarWidth(const TToolbarSettings& layout, int index) {
    if (index == kDocumentBarToolbar)
        return DocumentBarMinWidth();
    int widest = ButtonExtent;
    for (CommandId id : GetToolbarCommands(layout, index)) {
        if (id == 0)
            break;
        int width = ButtonExtent;
        if (IsBoxCommand(id))
            width = GetComboWidth(layout, index, id);  // a width the user gave the box counts
        else if (IsSplitButtonCommand(id))
            width = ButtonExtent + ArrowPartWidth;
        widest = std::max(widest, width);
    }
    return widest + 2 * ButtonGap + 2;
}
int GetMinToolbarWidth(int index) { return GetMinToolbarWidth(GetToolbarManager().ActiveSettings(), index); }

int GetToolbarWidth(const TToolbarSettings& layout, int index) {
    if (!ValidIndex(index))
        return 0;
    // Zero means that no width is stored. A stored one is raised to the present minimum on each
    // query, because it may date from smaller buttons or another list; the layout itself is left
    // unchanged.
    if (const int stored = layout.ToolbarWidths[static_cast<std::size_t>(index)]; stored != 0)
        return std::max(stored, GetMinToolbarWidth(layout, index));
    return GetDefaultToolbarWidth(layout, index);
}
int GetToolbarWidth(int index) { return GetToolbarWidth(GetToolbarManager().ActiveSettings(), index); }

int GetVerticalBandWidth(const TToolbarSettings& layout) {
    return layout.VerticalBandWidth != 0 ? layout.VerticalBandWidth : Pick(Tables().band, layout);
}
int GetVerticalBandWidth() { return GetVerticalBandWidth(GetToolbarManager().ActiveSettings()); }

int GetToolbarRows(const TToolbarSettings& layout, int index) {
    if (!ValidIndex(index))
        return 1;
    // A stored count wins even for the classic toolbar, whose CommandRows setting is used when the
    // stored value is 0.
    if (const int stored = layout.ToolbarRows[static_cast<std::size_t>(index)]; stored != 0)
        return stored;
    // The classic toolbar, always across the top, has the layout's rows.
    if (layout.Kind == 1 && index == kClassicToolbar)
        return std::clamp<int>(layout.CommandRows, 1, 5);
    return kDefaultRows[static_cast<std::size_t>(index)];
}
int GetToolbarRows(int index) { return GetToolbarRows(GetToolbarManager().ActiveSettings(), index); }

// The screen limit is applied last and so beats the lower one. With a scroll arrow of 17 and a
// screen of 1920, a stored 20 becomes 34 and a stored 900 becomes 480.
int LimitComboWidth(int stored, int scrollArrowWidth, int screenWidth) {
    return std::min(std::max(stored, 2 * scrollArrowWidth), screenWidth / 4);
}

// Looks for a width the user gave this box on this toolbar, then falls back to the scaled table. A
// command that is not a box gets 0. The limits apply to stored widths alone.
int GetComboWidth(const TToolbarSettings& layout, int index, CommandId id) {
    const int slot = BoxSlot(id);
    if (slot < 0)
        return 0;
    const std::vector<std::uint8_t>& records = layout.ComboWidths;
    // A record is 12 bytes: toolbar number, command and width, four bytes each. The search runs
    // backwards, so the last of several matching records wins, and the division ignores an
    // incomplete one at the end: 30 bytes count as 2 records.
    for (std::size_t at = records.size() / 12; at-- > 0;) {
        const std::uint8_t* r = records.data() + at * 12;
        if (TCommandManager::ToolbarIndexOfNumber(static_cast<int>(ReadU32(r))) == index &&
            static_cast<CommandId>(ReadU32(r + 4)) == id)
            return LimitComboWidth(static_cast<std::int32_t>(ReadU32(r + 8)), GetSystemMetrics(SM_CXVSCROLL), ScreenWidth);
    }
    return Pick(Tables().boxes[static_cast<std::size_t>(slot)], layout);
}

// Replaces the box's record instead of changing it in place: matching records are left out of the
// copy and the new one goes to the end. A width of 0 or less adds nothing, which returns the box
// to its table width.
void SetComboWidth(TToolbarSettings& layout, int index, CommandId id, int width) {
    if (!ValidIndex(index))
        return;
    // Records hold the toolbar's stored number, not its index, and GetComboWidth maps it back
    // through ToolbarIndexOfNumber. Writing the index here would attach the width to the wrong
    // toolbar.
    const auto number = static_cast<std::uint32_t>(Category(index).storedNumber);
    std::vector<std::uint8_t> kept;
    for (std::size_t at = 0; at + 12 <= layout.ComboWidths.size(); at += 12) {
        const std::uint8_t* r = layout.ComboWidths.data() + at;
        if (TCommandManager::ToolbarIndexOfNumber(static_cast<int>(ReadU32(r))) == index &&
            static_cast<CommandId>(ReadU32(r + 4)) == id)
            continue;
        kept.insert(kept.end(), r, r + 12);
    }
    if (width > 0)
        for (std::uint32_t v : {number, static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(width)})
            for (int b = 0; b < 4; ++b)
                kept.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    // The list is replaced once the loop is done, since r points into the old one while records
    // are being copied.
    layout.ComboWidths = std::move(kept);
}

}  // namespace commands
