// Tab stops packed into 32-bit values, the interned tab tables that ParFormat's tab attribute
// indexes, and the working table of one paragraph's stops plus its default stops for layout.
#pragma once

#include <cstdint>

#include "framework/Classes.h"
#include "model/Forward.h"

namespace model {

// Bits 0-23 position in twips (at least 15), 24-27 alignment, 28-31 leader.
enum TabAlignment : std::int32_t { taLeft = 0, taCenter = 1, taRight = 2, taDecimal = 3, taBar = 4 };
enum TabLeader : std::int32_t { tlNone = 0, tlDots = 1, tlHyphens = 2, tlUnderline = 3 };

inline constexpr std::int32_t kMinTabPosition = 15;
inline constexpr std::int32_t kMaxTabPosition = 0xFFFFFF;
// The most stops a list takes through AddTabStop; the tab dialog and the ruler use it too.
inline constexpr int kMaxTabStops = 50;
inline constexpr std::int32_t kDefaultTabWidth = 720;
// The right edge default stops run up to, before the paragraph's right indent is taken off.
inline constexpr std::int32_t kDefaultTabLimit = 31680;

struct UnpackedTabStop {
    std::int32_t position;
    std::int32_t alignment;
    std::int32_t leader;
};

// Positions below 16 become 15; positions beyond 24 bits are held at the largest one.
std::uint32_t PackTabStop(std::int32_t position, std::int32_t alignment, std::int32_t leader);
UnpackedTabStop UnpackTabStop(std::uint32_t value);

// A list of packed stops, ascending by position once sorted.
class TTabTable : public TList {
public:
    std::uint32_t Stop(int i) const { return static_cast<std::uint32_t>(GetInt(i)); }
};

// Searches from the last stop; -1 when no stop has that position.
int FindTabStop(const TTabTable& list, std::int32_t position);
bool HasTabStop(const TTabTable& list, std::int32_t position);
// Nothing once the list holds kMaxTabStops; an exact duplicate of a stop is not added again.
void AddTabStop(TTabTable& list, std::uint32_t value);
void RemoveTabStop(TTabTable& list, std::int32_t position);
void SortTabStops(TTabTable& list);
// The first stop in table order that is not a bar tab and lies right of x (or at x when
// inclusive); a left stop at kMaxTabPosition when there is none.
std::uint32_t NextTabStop(const TTabTable& table, std::int32_t x, bool inclusive);

// A default tab width that cannot divide (0 or less, as a damaged file may carry) counts as 720.
std::int32_t EffectiveDefaultTabWidth(std::int32_t width);

// Entry 0 is the working table; entries from 1 up are the interned tables, owned by the
// manager and never removed while the program runs, so indexes are valid in every document.
class TTabManager : public TList {
public:
    TTabManager();
    ~TTabManager() override;

    // 0 for an empty list, else the index of a table with the same stops in the same order,
    // appending a copy of the list when there is none. When the 16-bit index space is full
    // the list is not interned and 0 is returned.
    std::uint16_t InternTabTable(const TTabTable& list);
    // The interned table at index, or nullptr for 0 and indexes outside the table.
    const TTabTable* GetTabTable(std::int32_t index) const;

    // Builds the working table for a paragraph of that format in a document with that default
    // tab width: its own stops (no bar tabs), then default stops at every multiple of the
    // width up to 31680 twips less the right indent; at least one stop.
    const TTabTable& ExpandTabStops(const ParFormat& paragraphFormat, std::int32_t defaultTabWidth);
    const TTabTable& WorkingTable() const { return *GetAs<TTabTable>(0); }

private:
    // What the working table was built for; kMixed until the first expansion.
    std::int32_t cachedTabIndex_;
    std::int32_t cachedDefaultWidth_;
    std::int32_t cachedLimit_;
};

// The program-wide manager, created on first use; FreeTabManager at exit.
TTabManager& TabManager();
void FreeTabManager();
std::uint16_t InternTabTable(const TTabTable& list);

}  // namespace model
