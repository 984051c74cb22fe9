/*
 * Holds the toolbar layouts and turns them into a tagged binary value and back. The value is a run
 * of little-endian items, each a 16-bit tag, a 16-bit byte length and the payload; toolbars appear
 * in it by stored number, which loading translates to an index and saving translates back. Loading
 * lays items over the contents already there, so Reset comes first, and Kind has to be set before
 * Reset because several defaults depend on it. A non-empty load or a real change of a toolbar's
 * state sets Modified, without which saving to storage writes nothing.
 */
#include "commands/Toolbars.h"

#include <algorithm>
#include <cstring>

#include "commands/CommandInternal.h"
#include "commands/CommandPorts.h"
#include "framework/base/Bytes.h"
#include "framework/graphics/Graphics.h"
#include "framework/SysUtils.h"

namespace commands {

ToolbarView& ToolbarSettings() {
    static ToolbarView view;
    return view;
}

namespace {

int StoredNumberOf(int index) { return Category(index).storedNumber; }

// The length field counts bytes, not values: two values give 8, and an empty list gives a bare
// four-byte header of length 0.
void PutItem(std::vector<std::uint8_t>& out, int tag, const std::vector<std::uint32_t>& values) {
    AppendLE16(out, static_cast<std::uint32_t>(tag));
    AppendLE16(out, static_cast<std::uint32_t>(values.size() * 4));
    for (std::uint32_t v : values)
        AppendLE32(out, v);
}

// Pairs {stored number, value} of the non-zero entries in index order.
std::vector<std::uint32_t> StoredPairs(const std::array<std::int32_t, kToolbarCount>& entries) {
    std::vector<std::uint32_t> pairs;
    for (int i = 0; i < kToolbarCount; ++i)
        if (entries[static_cast<std::size_t>(i)] != 0) {
            pairs.push_back(static_cast<std::uint32_t>(StoredNumberOf(i)));
            pairs.push_back(static_cast<std::uint32_t>(entries[static_cast<std::size_t>(i)]));
        }
    return pairs;
}

// The pairs of a tag-70 or tag-75 item; Help has no width or rows of its own.
void ReadPairs(const std::uint8_t* p, std::size_t length, std::int32_t least,
               std::array<std::int32_t, kToolbarCount>& entries) {
    // A trailing part of a pair is dropped: a length of 20 reads the pairs at 0 and 8 and leaves
    // the last four bytes.
    for (std::size_t k = 0; k + 8 <= length; k += 8) {
        const int index = TCommandManager::ToolbarIndexOfNumber(static_cast<int>(ReadU32(p + k)));
        const auto value = static_cast<std::int32_t>(ReadU32(p + k + 4));
        // 255 lies beyond the 32 entries, so it has to be turned away before indexing. A skipped
        // pair leaves the entry as it was.
        if (index == 255 || index == kHelpToolbar || value < least)
            continue;
        entries[static_cast<std::size_t>(index)] = value;
    }
}

}  // namespace

void TToolbarSettings::Reset() {
    Modified = false;
    ShowContextToolbarsWhileCustomizing = false;
    IconBrightness = DefaultIconBrightness();
    CommandRows = DefaultCommandRows();
    CompactSpacing = true;
    const int ppi = ScreenPpi();
    // The screen width is compared in 96-dpi pixels: 1920 pixels at 96 ppi stay 1920 and give size
    // 1, while at 144 ppi they count as 1280 and give size 0.
    ButtonSize = Kind == 0 && static_cast<long long>(ScreenWidth) * 96 / ppi > 1300 ? 1 : 0;
    DisabledToolbars.clear();
    if (Kind == 0)
        DisabledToolbars = {7, 8, 9};
    ToolbarBanners = true;
    AdvancedTooltips = true;
    // Zero stands for no stored size; SaveToBytes leaves such entries out.
    ToolbarWidths.fill(0);
    ToolbarRows.fill(0);
    for (auto& list : CustomCommands)
        list.reset();
    BackgroundColor = Kind == 0 ? 0xFFFFFF : 0xC0C0C0;
    VerticalBandWidth = 0;
    ComboWidths.clear();
}

// Copies the whole object, Kind and Modified included, so the target takes on the source's kind
// and its defaults.
void TToolbarSettings::Assign(const TToolbarSettings& source) {
    if (&source != this)
        *this = source;
}

void TToolbarSettings::LoadFromBytes(const std::vector<std::uint8_t>& value) {
    if (value.empty())
        return;
    Modified = true;
    const std::uint8_t* data = value.data();
    std::size_t at = 0;
    // The length check below keeps the position within the value, so this unsigned subtraction
    // cannot wrap. One to three leftover bytes end the loop.
    while (value.size() - at >= 4) {
        const std::uint32_t tag = data[at] | data[at + 1] << 8;
        const std::size_t length = data[at + 2] | data[at + 3] << 8;
        const std::uint8_t* p = data + at + 4;
        if (length > value.size() - at - 4)
            break;  // a truncated item ends the value
        at += 4 + length;
        // An item shorter than what its tag reads first is skipped.
        const bool word = length >= 4;
        // The position has already moved past the item, so leaving the switch early, or meeting an
        // unknown tag, simply goes on to the next item.
        switch (tag) {
        case 5:
        case 30:
        case 50:
        case 60:
            if (word)
                *(tag == 5 ? &ShowContextToolbarsWhileCustomizing : tag == 30 ? &CompactSpacing
                                                                  : tag == 50 ? &ToolbarBanners
                                                                              : &AdvancedTooltips) = ReadU32(p) != 0;
            break;
        case 10:
            // A value out of range falls back to the kind's default: 5 becomes 1 for the bands and
            // 4 for the classic toolbars.
            if (length >= 1)
                IconBrightness = p[0] > 4 ? DefaultIconBrightness() : p[0];
            break;
        case 20:
            if (length >= 1)
                CommandRows = p[0] == 0 || p[0] > 5 ? DefaultCommandRows() : p[0];
            break;
        case 35:
            // Unlike the brightness, a size too large is clamped: 7 becomes 2.
            if (length >= 1)
                ButtonSize = std::min<std::uint8_t>(p[0], 2);
            break;
        case 40:
            // The item replaces the list, so one of length 0 turns on even the toolbars that Reset
            // disabled. The document bar is kept out because IsToolbarEnabled decides it from the
            // options.
            DisabledToolbars.clear();
            for (std::size_t k = 0; k + 4 <= length; k += 4) {
                const int index = TCommandManager::ToolbarIndexOfNumber(static_cast<int>(ReadU32(p + k)));
                if (index != 255 && index != kDocumentBarToolbar)
                    DisabledToolbars.push_back(index);
            }
            break;
        case 70:
            ReadPairs(p, length, kMinStoredToolbarWidth, ToolbarWidths);
            break;
        case 75:
            ReadPairs(p, length, 1, ToolbarRows);
            break;
        case 80:
            if (word) {
                const int index = TCommandManager::ToolbarIndexOfNumber(static_cast<int>(ReadU32(p)));
                // The first list for a toolbar stands; a further item for the same one is ignored.
                if (index == 255 || CustomCommands[static_cast<std::size_t>(index)])
                    break;
                std::vector<CommandId> ids;
                // Reading starts after the toolbar number. An item holding just that number stores
                // an empty list, which still replaces the defaults.
                for (std::size_t k = 4; k + 4 <= length; k += 4)
                    ids.push_back(static_cast<CommandId>(ReadU32(p + k)));
                CustomCommands[static_cast<std::size_t>(index)] = std::move(ids);
            }
            break;
        case 90:
            if (word)
                BackgroundColor = ReadU32(p);
            break;
        case 100:
            if (word)
                VerticalBandWidth = std::max<std::int32_t>(kMinStoredToolbarWidth, static_cast<std::int32_t>(ReadU32(p)));
            break;
        case 110:
            // A length that is not a whole number of 12-byte records drops the entire item.
            // Accepted items add to the records already held.
            if (length % 12 == 0)
                ComboWidths.insert(ComboWidths.end(), p, p + length);
            break;
        default:
            break;
        }
    }
}

std::vector<std::uint8_t> TToolbarSettings::SaveToBytes() const {
    std::vector<std::uint8_t> out;
    PutItem(out, 5, {ShowContextToolbarsWhileCustomizing ? 1u : 0u});
    PutItem(out, 10, {IconBrightness});
    PutItem(out, 20, {CommandRows});
    PutItem(out, 30, {CompactSpacing ? 1u : 0u});
    PutItem(out, 35, {ButtonSize});
    // Sorting a copy writes the numbers in index order and leaves the layout itself unchanged.
    std::vector<int> disabled = DisabledToolbars;
    std::sort(disabled.begin(), disabled.end());
    std::vector<std::uint32_t> numbers;
    for (int index : disabled)
        if (index >= 0 && index < kToolbarCount)
            numbers.push_back(static_cast<std::uint32_t>(StoredNumberOf(index)));
    // Written even when empty: without the item, a later load would keep the toolbars that Reset
    // disables switched off.
    PutItem(out, 40, numbers);
    PutItem(out, 50, {ToolbarBanners ? 1u : 0u});
    PutItem(out, 60, {AdvancedTooltips ? 1u : 0u});
    if (auto pairs = StoredPairs(ToolbarWidths); !pairs.empty())
        PutItem(out, 70, pairs);
    if (auto pairs = StoredPairs(ToolbarRows); !pairs.empty())
        PutItem(out, 75, pairs);
    for (int i = 0; i < kToolbarCount; ++i)
        if (const auto& list = CustomCommands[static_cast<std::size_t>(i)]) {
            // The toolbar number goes first, and an empty list is written too, so that it does not
            // come back as the defaults.
            std::vector<std::uint32_t> values{static_cast<std::uint32_t>(StoredNumberOf(i))};
            values.insert(values.end(), list->begin(), list->end());
            PutItem(out, 80, values);
        }
    PutItem(out, 90, {BackgroundColor});
    if (VerticalBandWidth > 0)
        PutItem(out, 100, {static_cast<std::uint32_t>(VerticalBandWidth)});
    if (!ComboWidths.empty()) {
        // The records are raw bytes already; PutItem would widen each byte to four.
        AppendLE16(out, 110);
        AppendLE16(out, static_cast<std::uint32_t>(ComboWidths.size()));
        out.insert(out.end(), ComboWidths.begin(), ComboWidths.end());
    }
    return out;
}

void TToolbarSettings::LoadFromStorage(ToolbarSettingsStore& storage, const std::string& name) {
    LoadFromBytes(storage.ReadBinary(name));
}

void TToolbarSettings::SaveToStorage(ToolbarSettingsStore& storage, const std::string& name) const {
    if (Modified)
        storage.WriteBinary(name, SaveToBytes());
}

bool TToolbarSettings::IsToolbarEnabled(int index) const {
    // These two cases are settled before the list is looked at: the classic toolbar cannot be
    // turned off in the classic layout, and the document bar follows the options alone.
    if (index == kClassicToolbar && Kind == 1)
        return true;
    if (index == kDocumentBarToolbar)
        return Shell().Option(CommandOption::DocumentBarShown) != 0 &&
               Shell().Option(CommandOption::DocumentBarPosition) == 0;
    return std::find(DisabledToolbars.begin(), DisabledToolbars.end(), index) == DisabledToolbars.end();
}

void TToolbarSettings::SetToolbarEnabled(int index, bool enabled) {
    if (index < 0 || index >= kToolbarCount || index == kDocumentBarToolbar)
        return;
    auto it = std::find(DisabledToolbars.begin(), DisabledToolbars.end(), index);
    const bool listed = it != DisabledToolbars.end();
    // Already in the wanted state: leaving here keeps an index from being listed twice and
    // Modified from being set without a change.
    if (enabled == !listed)
        return;
    if (enabled)
        DisabledToolbars.erase(it);
    else
        DisabledToolbars.push_back(index);
    Modified = true;
}

TToolbarManager::TToolbarManager() {
    BandSettings.Kind = 0;
    ClassicSettings.Kind = 1;
    BandSettings.Reset();
    ClassicSettings.Reset();
}

TToolbarSettings& TToolbarManager::ActiveSettings() {
    // The style is read on each call, so a reference kept across a change of style still points to
    // the former layout.
    return ToolbarSettings().style == 1 ? ClassicSettings : BandSettings;
}

void TToolbarManager::LoadSettings(ToolbarSettingsStore& storage) {
    BandSettings.LoadFromStorage(storage, "Toolbars");
    ClassicSettings.LoadFromStorage(storage, "ToolbarsClassic");
}

void TToolbarManager::SaveSettings(ToolbarSettingsStore& storage) const {
    BandSettings.SaveToStorage(storage, "Toolbars");
    ClassicSettings.SaveToStorage(storage, "ToolbarsClassic");
}

TToolbarManager& GetToolbarManager() {
    static TToolbarManager manager;
    return manager;
}

}  // namespace commands
