#include "framework/Classes.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "framework/Exceptions.h"

namespace {

std::int32_t Low32(void* item) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(item)));
}

}  // namespace

// ---- Sorting

void SortIndexRange(void* object, int lo, int hi, SortExchangeFunc exchange, SortCompareFunc compare) {
    // The larger part is handled by the loop, the smaller by recursion, so the depth stays
    // logarithmic even for adverse input.
    for (;;) {
        if (hi == lo + 1) {
            if (compare(object, lo, hi) > 0)
                exchange(object, lo, hi);
            return;
        }
        if (lo >= hi)
            return;
        int i = lo;
        int j = hi;
        int p = lo + (hi - lo) / 2;
        do {
            while (compare(object, i, p) < 0)
                ++i;
            while (compare(object, j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j) {
                    // The pivot is an index: follow its element when it moves.
                    if (i == p)
                        p = j;
                    else if (j == p)
                        p = i;
                    exchange(object, i, j);
                }
                ++i;
                --j;
            }
        } while (j >= i);
        if (j - lo >= hi - i) {
            SortIndexRange(object, i, hi, exchange, compare);
            hi = j;
        } else {
            SortIndexRange(object, lo, j, exchange, compare);
            lo = i;
        }
    }
}

// ---- TList

TList::~TList() { FreeHeapArray(); }

void TList::FreeHeapArray() {
    if (!attached_ && items_ != inline_)
        std::free(items_);
    items_ = inline_;
    attached_ = false;
}

void TList::SetCapacity(int n) {
    int c = capacity_;
    if (n == c && !attached_)
        return;
    if (n < 0)
        n = 0;
    if (attached_) {
        // Leave the caller's array alone: copy what fits into storage of our own.
        Item* source = items_;
        int keep = count_ < n ? count_ : n;
        Item* target = inline_;
        if (n > 4) {
            target = static_cast<Item*>(std::malloc(static_cast<std::size_t>(n) * sizeof(Item)));
            if (!target)
                RaiseOutOfMemory();
        }
        std::memmove(target, source, static_cast<std::size_t>(keep) * sizeof(Item));
        items_ = target;
        attached_ = false;
        capacity_ = n;
        if (count_ > n)
            count_ = n;
        return;
    }
    if (n <= 4) {
        if (c > 4) {
            Item* heap = items_;
            std::memcpy(inline_, heap, static_cast<std::size_t>(n) * sizeof(Item));
            std::free(heap);
            items_ = inline_;
        }
        capacity_ = n;
    } else if (c <= 4) {
        auto* heap = static_cast<Item*>(std::malloc(static_cast<std::size_t>(n) * sizeof(Item)));
        if (!heap)
            RaiseOutOfMemory();
        std::memcpy(heap, inline_, static_cast<std::size_t>(c) * sizeof(Item));
        items_ = heap;
        capacity_ = n;
    } else {
        int target = n;
        if (n >= c) {
            int step = c >= 64 ? c / 4 : (c >= 8 ? 16 : 4);
            if (c + step >= n)
                target = c + step;
        }
        auto* heap = static_cast<Item*>(std::realloc(items_, static_cast<std::size_t>(target) * sizeof(Item)));
        if (!heap)
            RaiseOutOfMemory();
        items_ = heap;
        capacity_ = target;
    }
    if (count_ > capacity_)
        count_ = capacity_;
}

void TList::SetCount(int n) {
    // Shrinking is only considered when the count goes down; otherwise a list above 32 slots
    // would give back its slack on every Add and reallocate each time.
    if (n > capacity_ || attached_)
        SetCapacity(n);
    else if (n < count_ && capacity_ > 32 && n <= capacity_ - capacity_ / 4)
        SetCapacity(n);
    count_ = n;
}

void TList::Clear() {
    FreeHeapArray();
    capacity_ = 0;
    count_ = 0;
}

int TList::Add(Item item) {
    int index = count_;
    if (count_ < capacity_ && !attached_)
        count_++;
    else
        SetCount(count_ + 1);
    items_[index] = item;
    return index;
}

void TList::Insert(int index, Item item) {
    InsertGap(index, 1);
    items_[index] = item;
}

void TList::InsertGap(int index, int n) {
    if (n <= 0)
        return;
    int old = count_;
    SetCount(count_ + n);
    std::memmove(items_ + index + n, items_ + index, static_cast<std::size_t>(old - index) * sizeof(Item));
}

void TList::Delete(int index) { DeleteRange(index, 1); }

void TList::DeleteRange(int index, int n) {
    if (n <= 0)
        return;
    if (attached_)
        SetCapacity(count_);
    std::memmove(items_ + index, items_ + index + n, static_cast<std::size_t>(count_ - index - n) * sizeof(Item));
    SetCount(count_ - n);
}

void TList::DeleteLast() { SetCount(count_ - 1); }

int TList::Remove(Item item) {
    int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

void TList::Pack() {
    for (int i = count_ - 1; i >= 0; --i)
        if (!items_[i])
            Delete(i);
}

void TList::Exchange(int i, int j) {
    Item t = items_[i];
    items_[i] = items_[j];
    items_[j] = t;
}

void TList::Move(int from, int to) {
    if (from == to)
        return;
    Item item = items_[from];
    Delete(from);
    Insert(to, item);
}

void TList::Assign(const TList& other) {
    if (&other == this)
        return;
    SetCount(other.count_);
    std::memmove(items_, other.items_, static_cast<std::size_t>(other.count_) * sizeof(Item));
}

void TList::AddList(const TList& other) {
    int n = other.count_;
    if (n == 0)
        return;
    int old = count_;
    SetCount(count_ + n);
    std::memmove(items_ + old, other.items_, static_cast<std::size_t>(n) * sizeof(Item));
}

void TList::SetItems(const Item* items, int count) {
    SetCount(count);
    std::memmove(items_, items, static_cast<std::size_t>(count) * sizeof(Item));
}

void TList::AttachArray(const Item* items, int count) {
    FreeHeapArray();
    items_ = const_cast<Item*>(items);
    attached_ = true;
    count_ = capacity_ = count;
}

int TList::IndexOf(Item item) const {
    for (int i = count_ - 1; i >= 0; --i)
        if (items_[i] == item)
            return i;
    return -1;
}

int TList::FindSorted(std::int32_t value) const {
    int lo = 0;
    int hi = count_ - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        std::int32_t v = Low32(items_[mid]);
        if (v == value)
            return mid;
        if (v < value)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

namespace {

struct ListSort {
    TList* list;
    const std::function<int(void*, void*)>* compare;
};

int CompareListItems(void* object, int i, int j) {
    auto* sort = static_cast<ListSort*>(object);
    return (*sort->compare)(sort->list->Get(i), sort->list->Get(j));
}

void ExchangeListItems(void* object, int i, int j) { static_cast<ListSort*>(object)->list->Exchange(i, j); }

}  // namespace

void TList::Sort(const std::function<int(Item, Item)>& compare) {
    if (count_ < 2)
        return;
    if (attached_)
        SetCapacity(count_);
    ListSort sort{this, &compare};
    SortIndexRange(&sort, 0, count_ - 1, ExchangeListItems, CompareListItems);
}

void TList::SortByValue() {
    Sort([](Item a, Item b) {
        std::int32_t x = Low32(a);
        std::int32_t y = Low32(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    });
}

void TList::FreeEachObject() {
    for (int i = count_ - 1; i >= 0; --i)
        delete static_cast<TObject*>(items_[i]);
    SetCount(0);
}

void TList::FreeObjects() { FreeEachObject(); }

void TList::FreeRange(int index, int n) {
    if (n <= 0)
        return;
    for (int i = index + n - 1; i >= index; --i)
        delete static_cast<TObject*>(items_[i]);
    DeleteRange(index, n);
}

void TList::FreeAndDelete(int index) {
    delete static_cast<TObject*>(items_[index]);
    Delete(index);
}

void TList::FreeMemItems() {
    for (int i = count_ - 1; i >= 0; --i)
        std::free(items_[i]);
    SetCount(0);
}

void TList::FreeMemAndDelete(int index) {
    std::free(items_[index]);
    Delete(index);
}

void TList::FreeWithObjects(TList* list) {
    if (!list)
        return;
    list->FreeObjects();
    delete list;
}

void TList::FreeWithMemItems(TList* list) {
    if (!list)
        return;
    list->FreeMemItems();
    delete list;
}

// ---- TCharSetW

TCharSetW::TCharSetW(const char16_t* codes, int n) {
    SetCount(n);
    for (int i = 0; i < n; ++i)
        Put(i, reinterpret_cast<Item>(static_cast<std::uintptr_t>(codes[i])));
}

// ---- The list pool

namespace {

TList* g_pool = nullptr;
int g_pooled = 0;

void EnsurePool() {
    if (!g_pool) {
        g_pool = new TList;
        g_pool->SetCount(16384);
        g_pooled = 0;
    }
}

}  // namespace

void InitListPool() { EnsurePool(); }

TList* AcquireList() {
    if (g_pool && g_pooled > 0) {
        TList* list = static_cast<TList*>(g_pool->Get(--g_pooled));
        list->SetCount(0);
        return list;
    }
    return new TList;
}

void ReleaseList(TList* list) {
    if (!list)
        return;
    if (PoolsOverMemoryLimit()) {
        delete list;
        return;
    }
    EnsurePool();
    if (list->Capacity() > 8)
        list->Clear();
    if (g_pool->Count() <= g_pooled)
        g_pool->SetCount(g_pooled * 2 > 32 ? g_pooled * 2 : 32);
    g_pool->Put(g_pooled++, list);
}

void PurgeListPool() {
    if (!g_pool)
        return;
    for (int i = g_pooled - 1; i >= 0; --i)
        delete static_cast<TList*>(g_pool->Get(i));
    g_pooled = 0;
    g_pool->SetCount(32);
}

int ListPoolSlots() { return g_pool ? g_pool->Count() : 0; }

int PooledListCount() { return g_pooled; }

std::size_t AllocatedMemoryBytes() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

namespace {
// How often at most the heap figure behind PoolsOverMemoryLimit is refreshed.
constexpr std::chrono::milliseconds kPoolMemoryRefresh{100};
}  // namespace

bool PoolsOverMemoryLimit() {
    static std::atomic<std::size_t> allocated{0};
    static std::atomic<unsigned> calls{0};
    static std::atomic<std::int64_t> nextAsk{0};
    // The allocator's figure costs a walk over every free chunk, and tearing down a long layout
    // frees hundreds of thousands of them: asked every 256 calls, that walk made the teardown
    // quadratic. The calls are counted and the clock read only every 256th; the allocator is
    // asked at most every kPoolMemoryRefresh, which bounds its share of any long run.
    if (calls.fetch_add(1, std::memory_order_relaxed) % 256 == 0) {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        if (now >= nextAsk.load(std::memory_order_relaxed)) {
            nextAsk.store(now + kPoolMemoryRefresh.count(), std::memory_order_relaxed);
            allocated.store(AllocatedMemoryBytes(), std::memory_order_relaxed);
        }
    }
    return allocated.load(std::memory_order_relaxed) > kPoolMemoryLimit;
}
