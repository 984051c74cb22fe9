/*
 * Keeps tab stops as packed 32-bit values in integer lists, stores equal lists once, and works out
 * which stop a tab reaches. A list is filled and sorted, then interned to a small index that a
 * paragraph format can carry. ExpandTabStops follows that index back to the list and adds default
 * stops for layout. The expansion is written into entry 0 of the shared manager, so a reference it
 * returned shows other stops once a paragraph with different tabs, default width or limit is
 * expanded.
 */
#include "model/TabStops.h"

#include <algorithm>

#include "model/FormatRecords.h"

namespace model {

namespace {

constexpr std::uint32_t kPositionMask = 0xFFFFFF;
// The largest index a 16-bit ParFormat attribute holds without reading as negative or mixed.
constexpr int kMaxTableIndex = 0x7FFF;

TTabManager* g_tabManager = nullptr;

std::int32_t PositionOf(std::uint32_t value) {
    return static_cast<std::int32_t>(value & kPositionMask);
}

std::int32_t AlignmentOf(std::uint32_t value) {
    return static_cast<std::int32_t>((value >> 24) & 0xF);
}

// AddTabStop without the count limit: the working table may hold any number of stops.
void AppendStop(TTabTable& list, std::uint32_t value) {
    // The position is raised before the duplicate search, so stops at 3 and 9 with the same
    // alignment and leader both become 15 and are stored once.
    if (PositionOf(value) < kMinTabPosition)
        value = (value & ~kPositionMask) | static_cast<std::uint32_t>(kMinTabPosition);
    for (int i = 0; i < list.Count(); ++i)
        if (list.Stop(i) == value) return;
    list.AddInt(static_cast<std::int32_t>(value));
}

bool SameStops(const TTabTable& a, const TTabTable& b) {
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a.Stop(i) != b.Stop(i)) return false;
    return true;
}

}  // namespace

// Only the low four bits of alignment and leader are kept. Position 720 (0x2D0) with taRight and
// tlDots packs to 0x120002D0.
std::uint32_t PackTabStop(std::int32_t position, std::int32_t alignment, std::int32_t leader) {
    position = std::clamp(position, kMinTabPosition, static_cast<std::int32_t>(kMaxTabPosition));
    return static_cast<std::uint32_t>(position) |
           ((static_cast<std::uint32_t>(alignment) & 0xF) << 24) |
           ((static_cast<std::uint32_t>(leader) & 0xF) << 28);
}

UnpackedTabStop UnpackTabStop(std::uint32_t value) {
    return {PositionOf(value), AlignmentOf(value), static_cast<std::int32_t>(value >> 28)};
}

int FindTabStop(const TTabTable& list, std::int32_t position) {
    for (int i = list.Count() - 1; i >= 0; --i)
        if (PositionOf(list.Stop(i)) == position) return i;
    return -1;
}

bool HasTabStop(const TTabTable& list, std::int32_t position) {
    return FindTabStop(list, position) >= 0;
}

void AddTabStop(TTabTable& list, std::uint32_t value) {
    if (list.Count() >= kMaxTabStops) return;
    AppendStop(list, value);
}

void RemoveTabStop(TTabTable& list, std::int32_t position) {
    const int i = FindTabStop(list, position);
    if (i >= 0) list.Delete(i);
}

void SortTabStops(TTabTable& list) {
    // Ties in position are ordered by the whole value so equal lists sort alike.
    list.Sort([](TList::Item a, TList::Item b) {
        const auto va = static_cast<std::uint32_t>(reinterpret_cast<std::intptr_t>(a));
        const auto vb = static_cast<std::uint32_t>(reinterpret_cast<std::intptr_t>(b));
        if (PositionOf(va) != PositionOf(vb)) return PositionOf(va) < PositionOf(vb) ? -1 : 1;
        return va < vb ? -1 : (va > vb ? 1 : 0);
    });
}

std::uint32_t NextTabStop(const TTabTable& table, std::int32_t x, bool inclusive) {
    for (int i = 0; i < table.Count(); ++i) {
        const std::uint32_t stop = table.Stop(i);
        if (AlignmentOf(stop) == taBar) continue;
        const std::int32_t position = PositionOf(stop);
        if (position > x || (inclusive && position == x)) return stop;
    }
    return PackTabStop(kMaxTabPosition, taLeft, tlNone);
}

std::int32_t EffectiveDefaultTabWidth(std::int32_t width) {
    return width > 0 ? width : kDefaultTabWidth;
}

TTabManager::TTabManager()
    : cachedTabIndex_(kMixed), cachedDefaultWidth_(kMixed), cachedLimit_(kMixed) {
    // Entry 0 has to exist before anything is interned: it is the working table, and it frees
    // index 0 to mean no tabs.
    Add(new TTabTable());
}

TTabManager::~TTabManager() {
    FreeObjects();
}

std::uint16_t TTabManager::InternTabTable(const TTabTable& list) {
    if (list.Count() == 0) return 0;
    // The search starts at 1 to skip the working table. Stops are compared in order, so a list
    // should be sorted first or the same stops in another order take a second index.
    for (int i = 1; i < Count(); ++i)
        if (SameStops(*GetAs<TTabTable>(i), list)) return static_cast<std::uint16_t>(i);
    // Count() is the index the copy would receive. At 0x8000 entries the last usable index,
    // 0x7FFF, is already taken.
    if (Count() > kMaxTableIndex) return 0;
    auto* copy = new TTabTable();
    copy->Assign(list);
    Add(copy);
    return static_cast<std::uint16_t>(Count() - 1);
}

const TTabTable* TTabManager::GetTabTable(std::int32_t index) const {
    if (index < 1 || index >= Count()) return nullptr;
    return GetAs<TTabTable>(index);
}

const TTabTable& TTabManager::ExpandTabStops(const ParFormat& paragraphFormat,
                                             std::int32_t defaultTabWidth) {
    // Held in 64 bits so that c + d below cannot overflow for a very large default width.
    const std::int64_t d = EffectiveDefaultTabWidth(defaultTabWidth);
    const std::int32_t rightIndent = GetParFormatAttr(paragraphFormat, ParAttr::RightIndent);
    const std::int32_t limit = kDefaultTabLimit - (rightIndent == kMixed ? 0 : rightIndent);
    const std::int32_t tabIndex = GetParFormatAttr(paragraphFormat, ParAttr::Tabs);
    // The limit is part of what the table was built for: paragraphs sharing tabs may differ
    // in their right indent.
    if (cachedTabIndex_ != kMixed && cachedTabIndex_ == tabIndex && cachedDefaultWidth_ == d &&
        cachedLimit_ == limit)
        return WorkingTable();

    TTabTable& working = *GetAs<TTabTable>(0);
    working.Clear();
    cachedTabIndex_ = tabIndex;
    cachedDefaultWidth_ = static_cast<std::int32_t>(d);
    cachedLimit_ = limit;

    std::int64_t c = 0;
    if (const TTabTable* own = GetTabTable(tabIndex)) {
        for (int i = 0; i < own->Count(); ++i) {
            const std::uint32_t stop = own->Stop(i);
            if (AlignmentOf(stop) == taBar) continue;
            c = PositionOf(stop);
            // Own stops at or past the limit are dropped once the table has one. A first stop out
            // there is still taken, so a paragraph whose only tab is far right keeps it.
            if (c >= limit && working.Count() > 0) break;
            AppendStop(working, stop);
        }
    }
    for (;;) {
        // The next multiple of d strictly beyond c. With d = 720, c = 1000 gives 1440, and c =
        // 1440 gives 2160 rather than the same stop again.
        const std::int64_t next = d * ((c + d) / d);
        // The count test lets one default stop through even when a large right indent makes the
        // limit zero or negative.
        if (working.Count() > 0 && next > limit) break;
        c = next;
        AppendStop(working, PackTabStop(static_cast<std::int32_t>(std::min<std::int64_t>(c, kMaxTabPosition)),
                                        taLeft, tlNone));
        if (c >= kMaxTabPosition) break;
    }
    return working;
}

TTabManager& TabManager() {
    if (!g_tabManager) g_tabManager = new TTabManager();
    return *g_tabManager;
}

void FreeTabManager() {
    // This frees the interned tables too, so indexes handed out earlier mean nothing to a manager
    // created afterwards.
    delete g_tabManager;
    g_tabManager = nullptr;
}

std::uint16_t InternTabTable(const TTabTable& list) {
    return TabManager().InternTabTable(list);
}

}  // namespace model
