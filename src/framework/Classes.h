// The general container TList (items kept inline up to four, a pool of short-lived lists), the
// sorted character set TCharSetW and the index-range quicksort shared by indexed collections.
#pragma once

#include <cstdint>
#include <functional>

// The root of the program's classes: objects held in lists are destroyed through it.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

// compare(object, i, j) returns <0, 0 or >0 for the elements at i and j; exchange swaps them.
using SortCompareFunc = int (*)(void* object, int i, int j);
using SortExchangeFunc = void (*)(void* object, int i, int j);
// A quicksort over lo … hi of any indexed collection, reached only through the two callbacks.
// Not stable.
void SortIndexRange(void* object, int lo, int hi, SortExchangeFunc exchange, SortCompareFunc compare);

// A growable array of pointer-sized items (object pointers, plain pointers or integers). The
// list never owns what its items point to unless one of the freeing operations is called.
// Indexes are not checked: callers keep them within 0 … Count − 1 (0 … Count for inserts).
class TList : public TObject {
public:
    using Item = void*;

    TList() = default;
    ~TList() override;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    Item* Items() const { return items_; }
    Item Get(int index) const { return items_[index]; }
    void Put(int index, Item item) { items_[index] = item; }
    Item& operator[](int index) { return items_[index]; }
    Item operator[](int index) const { return items_[index]; }
    template <typename T>
    T* GetAs(int index) const { return static_cast<T*>(items_[index]); }
    // Integer items: stored sign-extended, read back as their low 32 bits.
    std::int32_t GetInt(int index) const { return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(items_[index])); }
    void AddInt(std::int32_t value) { Add(reinterpret_cast<Item>(static_cast<std::intptr_t>(value))); }

    // Out of memory raises EOutOfMemory and leaves the list as it was.
    void SetCapacity(int n);
    void SetCount(int n);
    void Clear();

    int Add(Item item);
    void Insert(int index, Item item);
    // Raises Count by n and moves the items from index on n places back; the n slots at index
    // keep stale values for the caller to fill.
    void InsertGap(int index, int n);
    void Delete(int index);
    void DeleteRange(int index, int n);
    void DeleteLast();
    int Remove(Item item);
    void Pack();
    void Exchange(int i, int j);
    // Takes the item at from out and inserts it at to (an index after the removal).
    void Move(int from, int to);
    Item Last() const { return items_[count_ - 1]; }
    void Assign(const TList& other);
    void AddList(const TList& other);
    void SetItems(const Item* items, int count);
    // Makes the list read a caller's constant array (not owned). The list stays read-only by
    // convention; a later capacity change copies the items into storage of its own.
    void AttachArray(const Item* items, int count);

    // The index of the LAST occurrence (the search runs from the end), −1 when absent.
    int IndexOf(Item item) const;
    bool Contains(Item item) const { return IndexOf(item) != -1; }
    // Binary search of a list sorted ascending by the low 32 bits of its items, compared signed.
    int FindSorted(std::int32_t value) const;

    void Sort(const std::function<int(Item, Item)>& compare);
    void SortByValue();

    // Destroying the objects (TObject descendants) or raw blocks (std::malloc) the items point
    // to, last item first.
    void FreeEachObject();
    void FreeObjects();
    void FreeRange(int index, int n);
    void FreeAndDelete(int index);
    void FreeMemItems();
    void FreeMemAndDelete(int index);
    // The freeing operation, then the list itself; nothing for a null list.
    static void FreeWithObjects(TList* list);
    static void FreeWithMemItems(TList* list);

private:
    void FreeHeapArray();

    Item inline_[4] = {};
    int capacity_ = 0;
    int count_ = 0;
    Item* items_ = inline_;
    bool attached_ = false;
};

// A read-only set of UTF-16 code units, held sorted.
class TCharSetW : public TList {
public:
    // codes must already be in ascending order.
    TCharSetW(const char16_t* codes, int n);
    bool Contains(char16_t code) const { return FindSorted(static_cast<std::int32_t>(code)) != -1; }
};

// The pool of short-lived lists (main thread only).
void InitListPool();
// An empty list: the most recently pooled one (storage kept) or a new one.
TList* AcquireList();
// Gives a list back; the caller must not use it afterwards. Null is ignored.
void ReleaseList(TList* list);
// Destroys every pooled list and shrinks the pool to 32 slots.
void PurgeListPool();
int ListPoolSlots();
int PooledListCount();

// Bytes currently allocated on the heap, as the allocator reports them.
std::size_t AllocatedMemoryBytes();
inline constexpr std::size_t kPoolMemoryLimit = 1073741824;  // 1 GiB
// Whether the pools (lists, fragments, boxes, lines, XML nodes) should free what is given back
// instead of keeping it: the heap holds more than kPoolMemoryLimit. Asking the allocator walks its
// free chunks, so the figure is refreshed at most every 100 ms, not every 256 released objects.
bool PoolsOverMemoryLimit();
