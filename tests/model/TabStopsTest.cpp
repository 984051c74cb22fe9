/*
 * Checks tab stops, which travel as packed 32-bit values holding position, alignment and leader,
 * from packing up to the stop list worked out for a paragraph. Values go into a TTabTable through
 * AddTabStop; a TTabManager then interns such tables and hands back the small index that a
 * paragraph format carries. ExpandTabStops follows that index, adds default stops up to the usable
 * width and leaves the result in the manager's working table. The next expansion writes to that
 * same table, so a result has to be read before another call.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "model/FormatRecords.h"
#include "model/TabStops.h"

namespace {

using namespace model;

// Clears first, so one table can serve several steps of a test. Stops go in through AddTabStop, so
// its duplicate rule applies and the table can end up shorter than the list given.
void Fill(TTabTable& list, std::initializer_list<std::uint32_t> stops) {
    list.Clear();
    for (auto s : stops) AddTabStop(list, s);
}

// Keeps the table's own order instead of sorting, so comparing the result also checks the order of
// the stops.
std::vector<std::int32_t> Positions(const TTabTable& table) {
    std::vector<std::int32_t> out;
    for (int i = 0; i < table.Count(); ++i) out.push_back(UnpackTabStop(table.Stop(i)).position);
    return out;
}

// tabIndex is an index returned by InternTabTable, with 0 for a paragraph that has no stops of its
// own.
ParFormat Paragraph(int tabIndex, int rightIndent) {
    ParFormat f = DefaultParFormat();
    SetParFormatAttr(f, ParAttr::Tabs, tabIndex);
    SetParFormatAttr(f, ParAttr::RightIndent, rightIndent);
    return f;
}

TEST(TabStops, PackAndUnpack) {
    struct Row {
        std::int32_t position, alignment, leader;
        // Positions are held to the range 15 to 0xFFFFFF: 10 and -40 both come back as 15, 16
        // passes unchanged and 0x2000000 is cut to 0xFFFFFF. An alignment that is too large loses
        // its high bits, so 0x13 reads back as 3 and does not spill into the other fields.
        UnpackedTabStop expected;
    } rows[] = {
        {10, taRight, tlDots, {15, taRight, tlDots}},
        {-40, taLeft, tlNone, {15, taLeft, tlNone}},
        {16, taBar, tlUnderline, {16, taBar, tlUnderline}},
        {0x2000000, 0x13, tlHyphens, {0xFFFFFF, 3, tlHyphens}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        const UnpackedTabStop u = UnpackTabStop(PackTabStop(row.position, row.alignment, row.leader));
        EXPECT_EQ(u.position, row.expected.position);
        EXPECT_EQ(u.alignment, row.expected.alignment);
        EXPECT_EQ(u.leader, row.expected.leader);
    }
}

TEST(TabStops, ListEditing) {
    TTabTable list;
    // The raw 5 never went through PackTabStop, yet its position reads back as 15, so the lower
    // limit holds for such values too. The centred stop at 1440 stays because a duplicate must
    // match in alignment as well as position.
    Fill(list, {PackTabStop(1440, taLeft, 0), PackTabStop(1440, taLeft, 0),
                PackTabStop(1440, taCenter, 0), 5u /* position 5, left */});
    EXPECT_EQ(list.Count(), 3);  // the exact duplicate is dropped
    EXPECT_EQ(UnpackTabStop(list.Stop(2)).position, 15);
    EXPECT_EQ(FindTabStop(list, 1440), 1);  // from the last
    // One call removes one stop, the one FindTabStop would report, so the left stop at 1440
    // survives. Position 999 matches nothing and leaves the list alone.
    RemoveTabStop(list, 1440);
    RemoveTabStop(list, 999);
    EXPECT_EQ(list.Count(), 2);
    ASSERT_EQ(FindTabStop(list, 1440), 0);  // the later, centred stop went
    EXPECT_EQ(UnpackTabStop(list.Stop(0)).alignment, taLeft);

    TTabTable full;
    // These adds run past the capacity; the stop at 5100 is left out and the stored ones stay.
    for (int i = 1; i <= 51; ++i) AddTabStop(full, PackTabStop(100 * i, taLeft, 0));
    EXPECT_EQ(full.Count(), kMaxTabStops);
    EXPECT_FALSE(HasTabStop(full, 5100));

    Fill(list, {PackTabStop(3000, taLeft, 0), PackTabStop(500, taRight, 0), PackTabStop(500, taLeft, 0)});
    SortTabStops(list);
    EXPECT_EQ(Positions(list), (std::vector<std::int32_t>{500, 500, 3000}));
    // At equal positions the left stop sorts before the right one, although the right one was
    // added first.
    EXPECT_EQ(UnpackTabStop(list.Stop(0)).alignment, taLeft);
}

TEST(TabStops, NextTabStopSkipsBarTabs) {
    TTabTable table;
    Fill(table, {PackTabStop(720, taBar, 0), PackTabStop(1440, taRight, 0)});
    EXPECT_EQ(UnpackTabStop(NextTabStop(table, 0, false)).position, 1440);
    // The last argument decides whether a stop exactly at the given position counts: with true
    // 1440 finds itself, with false the search goes strictly beyond it.
    EXPECT_EQ(UnpackTabStop(NextTabStop(table, 1440, true)).position, 1440);
    const UnpackedTabStop none = UnpackTabStop(NextTabStop(table, 1440, false));
    // When no stop follows, the answer is a left stop at the largest position, so callers need no
    // separate failure value.
    EXPECT_EQ(none.position, 0xFFFFFF);
    EXPECT_EQ(none.alignment, taLeft);
}

TEST(TabStops, InterningSharesEqualLists) {
    TTabManager manager;
    TTabTable a, b, reversed, empty;
    Fill(a, {PackTabStop(720, taLeft, 0), PackTabStop(2000, taRight, 1)});
    Fill(b, {PackTabStop(720, taLeft, 0), PackTabStop(2000, taRight, 1)});
    Fill(reversed, {PackTabStop(2000, taRight, 1), PackTabStop(720, taLeft, 0)});
    // An empty table is not stored and gets index 0, the same index that means "no own stops";
    // stored tables therefore start at 1.
    EXPECT_EQ(manager.InternTabTable(empty), 0);
    const auto ia = manager.InternTabTable(a);
    EXPECT_EQ(ia, 1);
    EXPECT_EQ(manager.InternTabTable(b), ia);
    // Order is part of a table's identity: the same two stops the other way round get a new index.
    EXPECT_EQ(manager.InternTabTable(reversed), 2);
    // The manager keeps its own copy.
    a.Clear();
    ASSERT_NE(manager.GetTabTable(ia), nullptr);
    EXPECT_EQ(manager.GetTabTable(ia)->Count(), 2);
    EXPECT_EQ(manager.GetTabTable(0), nullptr);
    EXPECT_EQ(manager.GetTabTable(kMixed), nullptr);
}

// The upper bound is included. The step must be positive, or the loop would not move towards it.
std::vector<std::int32_t> Multiples(std::int32_t from, std::int32_t step, std::int32_t to) {
    std::vector<std::int32_t> out;
    for (std::int32_t p = from; p <= to; p += step) out.push_back(p);
    return out;
}

TEST(TabStops, ExpansionAddsDefaultStops) {
    TTabManager manager;
    TTabTable own, bars;
    Fill(own, {PackTabStop(1000, taCenter, 0), PackTabStop(1200, taBar, 0)});
    Fill(bars, {PackTabStop(300, taBar, 0)});
    const int ownIndex = manager.InternTabTable(own);
    const int barIndex = manager.InternTabTable(bars);

    std::vector<std::int32_t> withOwn = {1000};
    // Default stops begin after the explicit ones: 720 lies before 1000 and is left out, so 1440
    // is the first to follow. The bar tab at 1200 does not appear either.
    for (auto p : Multiples(1440, 720, 31680)) withOwn.push_back(p);

    // The right indent is taken off 31680 before defaults are added: 31680 - 28800 = 2880 leaves
    // room for 1440 and 2880. With 31000 only 680 remains, less than one step, and the stop at 720
    // is still given.
    struct Row {
        const char* name;
        int tabIndex, rightIndent, defaultWidth;
        std::vector<std::int32_t> positions;
    } rows[] = {
        {"defaults only", 0, 0, 720, Multiples(720, 720, 31680)},
        {"explicit then defaults", ownIndex, 0, 720, withOwn},
        {"bar tab left out", barIndex, 0, 720, Multiples(720, 720, 31680)},
        {"right indent shortens", 0, 28800, 1440, {1440, 2880}},
        {"huge right indent keeps one stop", 0, 31000, 720, {720}},
        {"zero default width counts as 720", 0, 0, 0, Multiples(720, 720, 31680)},
        {"negative default width counts as 720", 0, 0, -5, Multiples(720, 720, 31680)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TTabTable& table =
            manager.ExpandTabStops(Paragraph(row.tabIndex, row.rightIndent), row.defaultWidth);
        EXPECT_EQ(Positions(table), row.positions);
        for (int i = 0; i < table.Count(); ++i) EXPECT_NE(UnpackTabStop(table.Stop(i)).alignment, taBar);
    }
    // 31680 / 720 = 44 default stops.
    EXPECT_EQ(manager.ExpandTabStops(Paragraph(0, 0), 720).Count(), 44);
    EXPECT_EQ(UnpackTabStop(manager.WorkingTable().Stop(0)).alignment, taLeft);
    // Same tabs, other right indent: the working table is rebuilt, not reused.
    EXPECT_EQ(manager.ExpandTabStops(Paragraph(0, 31000), 720).Count(), 1);
}

}  // namespace
