/*
 * Checks the pointer list: how its storage grows and shrinks, what editing, searching, sorting and
 * freeing leave behind, and how lists are recycled through a pool. P turns small integers into
 * item pointers that nothing here dereferences, and Values reads them back, so expected contents
 * can be written as plain numbers. Objects and blocks from the heap are used where freeing is
 * tested. The pool is shared by the whole process, so its tests purge it at the start and again at
 * the end.
 */
#include "framework/Classes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

void* P(std::intptr_t v) { return reinterpret_cast<void*>(v); }

std::vector<std::intptr_t> Values(const TList& list) {
    std::vector<std::intptr_t> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(reinterpret_cast<std::intptr_t>(list.Get(i)));
    return out;
}

TEST(TList, CapacityGrowsInlineThenWithSlack) {
    TList list;
    std::vector<int> capacities;
    for (int i = 1; i <= 10; ++i) {
        list.Add(P(i));
        capacities.push_back(list.Capacity());
    }
    // Up to 5 items the capacity equals the count. The sixth item adds 4 slots (9) and the tenth
    // adds 16 (25).
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 3, 4, 5, 9, 9, 9, 9, 25}));
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Further growth follows the steps of 16 and then a quarter, without shrinking in between.
    std::vector<int> steps;
    for (int i = 11; i <= 120; ++i) {
        int before = list.Capacity();
        list.Add(P(i));
        if (list.Capacity() != before)
            steps.push_back(list.Capacity());
    }
    // From 73 on the step is a quarter, rounded down: 73 + 18 = 91, 91 + 22 = 113, 113 + 28 = 141.
    EXPECT_EQ(steps, (std::vector<int>{41, 57, 73, 91, 113, 141}));
    EXPECT_EQ(list.Get(119), P(120));
}

TEST(TList, ShrinksOnlyAboveThirtyTwoSlotsAndBelowThreeQuarters) {
    TList list;
    list.SetCount(100);
    ASSERT_EQ(list.Capacity(), 100);
    list.SetCount(76);
    EXPECT_EQ(list.Capacity(), 100);
    // 75 is exactly three quarters of 100 and already shrinks the storage, to the new count
    // without slack.
    list.SetCount(75);
    EXPECT_EQ(list.Capacity(), 75);

    TList small;
    small.SetCount(32);
    // With 32 slots the storage is kept, however few items remain.
    small.SetCount(1);
    EXPECT_EQ(small.Capacity(), 32);
}

TEST(TList, CapacityBackToInlineKeepsFirstItems) {
    TList list;
    for (int i = 1; i <= 10; ++i)
        list.Add(P(i));
    // A capacity below the count cuts the list, so items 4 to 10 are dropped and the first three
    // must survive the move to inline storage.
    list.SetCapacity(3);
    EXPECT_EQ(list.Capacity(), 3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{1, 2, 3}));
    list.Add(P(4));
    list.Add(P(5));
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{1, 2, 3, 4, 5}));
}

TEST(TList, EditingOperations) {
    TList list;
    for (int i = 0; i < 6; ++i)
        list.Add(P(i));
    list.Insert(0, P(10));
    // The insertion at the front shifted everything by one, so index 3 holds the value 2.
    list.Delete(3);
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{10, 0, 1, 3, 4, 5}));
    // The target index is the item's place in the finished list, so 5 means last of six.
    list.Move(0, 5);
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{0, 1, 3, 4, 5, 10}));
    list.Move(4, 1);
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{0, 5, 1, 3, 4, 10}));
    // Opens two slots at index 2; both are filled before the list is read again.
    list.InsertGap(2, 2);
    list.Put(2, P(7));
    list.Put(3, P(8));
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{0, 5, 7, 8, 1, 3, 4, 10}));
    // Takes a start and a count, not an end: 5, 7 and 8 go.
    list.DeleteRange(1, 3);
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{0, 1, 3, 4, 10}));
    list.Exchange(0, 4);
    list.DeleteLast();
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{10, 1, 3, 4}));
    list.Put(1, nullptr);
    list.Put(3, nullptr);
    list.Pack();
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{10, 3}));

    TList copy;
    copy.Assign(list);
    copy.AddList(list);
    EXPECT_EQ(Values(copy), (std::vector<std::intptr_t>{10, 3, 10, 3}));
    // Returns the index of the removed item. The value 3 stands at 1 and 3, and the later one is
    // removed; a missing item gives -1.
    EXPECT_EQ(copy.Remove(P(3)), 3);
    EXPECT_EQ(copy.Remove(P(99)), -1);
    EXPECT_EQ(Values(copy), (std::vector<std::intptr_t>{10, 3, 10}));
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.Capacity(), 0);
}

// With the same pointer at 2 and 7 the answer is 7. A null pointer is not found in an empty list.
TEST(TList, IndexOfFindsTheLastOccurrence) {
    TList list;
    int x = 0;
    for (int i = 0; i < 9; ++i)
        list.Add(P(100 + i));
    list.Put(2, &x);
    list.Put(7, &x);
    EXPECT_EQ(list.IndexOf(&x), 7);
    EXPECT_TRUE(list.Contains(&x));
    EXPECT_EQ(list.IndexOf(P(5)), -1);
    EXPECT_EQ(TList().IndexOf(nullptr), -1);
}

TEST(TList, IntegerItemsCompareTheirLow32BitsSigned) {
    TList list;
    for (int v : {5, -3, 0x7FFFFFFF, -2147483647 - 1, 42, 5})
        list.AddInt(v);
    // A stale high half must not change the order.
    list.Put(4, reinterpret_cast<void*>((std::uintptr_t{1} << 40) | 42u));
    list.SortByValue();
    std::vector<int> sorted;
    for (int i = 0; i < list.Count(); ++i)
        sorted.push_back(list.GetInt(i));
    EXPECT_EQ(sorted, (std::vector<int>{-2147483647 - 1, -3, 5, 5, 42, 0x7FFFFFFF}));
    // The search relies on the sort above. 5 occurs twice, so the lookups use values with a single
    // possible index.
    EXPECT_EQ(list.FindSorted(42), 4);
    EXPECT_EQ(list.FindSorted(-2147483647 - 1), 0);
    EXPECT_EQ(list.FindSorted(6), -1);
}

// SortIndexRange knows only indices and an opaque pointer; these callbacks use that pointer to
// reach the values and count the calls. Compare subtracts, which is correct as long as the
// difference fits in an int.
struct CountingSort {
    std::vector<int> values;
    int compares = 0;
    int exchanges = 0;
    static int Compare(void* o, int i, int j) {
        auto* s = static_cast<CountingSort*>(o);
        ++s->compares;
        return s->values[i] - s->values[j];
    }
    static void Exchange(void* o, int i, int j) {
        auto* s = static_cast<CountingSort*>(o);
        ++s->exchanges;
        std::swap(s->values[i], s->values[j]);
    }
};

TEST(SortIndexRange, TwoItemsCompareOnceAndSwapOnlyWhenPositive) {
    for (auto [a, b, swaps] : {std::tuple{2, 1, 1}, std::tuple{1, 2, 0}, std::tuple{1, 1, 0}}) {
        CountingSort s{{a, b}};
        SortIndexRange(&s, 0, 1, CountingSort::Exchange, CountingSort::Compare);
        EXPECT_EQ(s.compares, 1);
        EXPECT_EQ(s.exchanges, swaps);
    }
}

// Sorted, reversed and all-equal inputs are the ones on which a quicksort with badly chosen pivots
// becomes slow or recurses deeply. The fixed seed keeps the random input repeatable.
TEST(SortIndexRange, SortsLargeInputsIncludingDuplicatesAndSortedRuns) {
    std::vector<std::vector<int>> inputs;
    std::vector<int> random;
    std::srand(7);
    for (int i = 0; i < 5000; ++i)
        random.push_back(std::rand() % 100);
    inputs.push_back(random);
    std::vector<int> ascending(20000);
    for (int i = 0; i < 20000; ++i)
        ascending[i] = i;
    inputs.push_back(ascending);
    inputs.emplace_back(ascending.rbegin(), ascending.rend());
    inputs.push_back(std::vector<int>(3000, 4));
    for (auto& input : inputs) {
        CountingSort s{input};
        // The upper bound is the last index, not the size.
        SortIndexRange(&s, 0, static_cast<int>(input.size()) - 1, CountingSort::Exchange, CountingSort::Compare);
        EXPECT_TRUE(std::is_sorted(s.values.begin(), s.values.end()));
    }
}

TEST(TList, SortWithItemComparer) {
    TList list;
    for (int v : {3, 1, 2})
        list.Add(P(v));
    // Subtracting a from b reverses the order, so the result is descending.
    list.Sort([](void* a, void* b) {
        return static_cast<int>(reinterpret_cast<std::intptr_t>(b) - reinterpret_cast<std::intptr_t>(a));
    });
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{3, 2, 1}));
}

// Writes its id to the log when destroyed, so the log shows the order of destruction; the log must
// outlive the object.
struct Tracked : TObject {
    explicit Tracked(std::vector<int>* log, int id) : log(log), id(id) {}
    ~Tracked() override { log->push_back(id); }
    std::vector<int>* log;
    int id;
};

TEST(TList, FreeingOperationsDestroyLastFirst) {
    std::vector<int> log;
    TList list;
    for (int i = 0; i < 6; ++i)
        list.Add(new Tracked(&log, i));
    list.FreeAndDelete(0);
    list.FreeRange(1, 2);  // ids 2 and 3
    EXPECT_EQ(log, (std::vector<int>{0, 3, 2}));
    EXPECT_EQ(list.Count(), 3);
    // Ids 1, 4 and 5 remain and are destroyed from the back: 5, 4, 1.
    list.FreeObjects();
    EXPECT_EQ(log, (std::vector<int>{0, 3, 2, 5, 4, 1}));
    EXPECT_EQ(list.Count(), 0);

    auto* owned = new TList;
    owned->Add(new Tracked(&log, 9));
    // Destroys the list together with its items, so owned is not deleted separately; null is
    // accepted.
    TList::FreeWithObjects(owned);
    TList::FreeWithObjects(nullptr);
    EXPECT_EQ(log.back(), 9);

    auto* blocks = new TList;
    blocks->Add(std::malloc(16));
    blocks->Add(std::malloc(32));
    blocks->FreeMemAndDelete(0);
    TList::FreeWithMemItems(blocks);  // leak checkers see both blocks freed
}

// Until the first change the list reads the caller's array in place, as the equal Items pointer
// shows. Adding moves it to storage of its own and leaves the array untouched.
TEST(TList, AttachedArrayIsReadThenCopiedOnChange) {
    static void* const kItems[] = {P(1), P(2), P(3), P(4), P(5), P(6)};
    TList list;
    list.AttachArray(kItems, 6);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Capacity(), 6);
    EXPECT_EQ(list.Items(), kItems);
    list.Add(P(7));
    EXPECT_NE(list.Items(), kItems);
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kItems[5], P(6));
}

TEST(TCharSetW, ContainsUsesUnsignedCodeUnits) {
    // 0x8000 and 0xFFFD would be negative as signed 16-bit values and sort before the space,
    // breaking a search that relies on ascending order.
    static const char16_t kCodes[] = {u' ', u'-', u'A', 0x00E9, 0x2014, 0x8000, 0xFFFD};
    TCharSetW set(kCodes, 7);
    for (char16_t c : kCodes)
        EXPECT_TRUE(set.Contains(c)) << int(c);
    for (char16_t c : {u'B', char16_t(0x7FFF), char16_t(0xFFFF), char16_t(0)})
        EXPECT_FALSE(set.Contains(c)) << int(c);
}

TEST(ListPool, ReusesSmallListsAndClearsLargeOnes) {
    InitListPool();
    PurgeListPool();
    TList* small = AcquireList();
    small->SetCapacity(8);
    for (int i = 1; i <= 8; ++i)
        small->Add(P(i));
    ReleaseList(small);
    TList* again = AcquireList();
    EXPECT_EQ(again, small);
    EXPECT_EQ(again->Count(), 0);
    EXPECT_EQ(again->Capacity(), 8);
    EXPECT_EQ(again->Items()[7], P(8));  // storage and stale items kept

    // A capacity of 8 is kept on release, but 9 is over the limit: the same list object comes
    // back, with its storage given up.
    again->SetCapacity(9);
    ReleaseList(again);
    TList* cleared = AcquireList();
    EXPECT_EQ(cleared, small);
    EXPECT_EQ(cleared->Capacity(), 0);
    ReleaseList(cleared);
    ReleaseList(nullptr);
    PurgeListPool();
}

TEST(ListPool, DoublesWhenFull) {
    InitListPool();
    PurgeListPool();
    ASSERT_EQ(ListPoolSlots(), 32);
    // All 33 lists are held at once, because a list released in between would be handed out again.
    // The 33rd release finds the 32 slots full and doubles them to 64.
    std::vector<TList*> lists;
    for (int i = 0; i < 33; ++i)
        lists.push_back(AcquireList());
    for (TList* l : lists)
        ReleaseList(l);
    EXPECT_EQ(PooledListCount(), 33);
    EXPECT_EQ(ListPoolSlots(), 64);
    PurgeListPool();
    EXPECT_EQ(PooledListCount(), 0);
}

}  // namespace
