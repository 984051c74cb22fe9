// String lists: the abstract TStrings with its paired 8-bit and wide operations, and TStringList,
// which keeps its items in one of three forms: UTF-8 (the default), 8-bit text in the code page
// of its language (CodePageMode), or UTF-16 (WideItems). Every 8-bit operation converts between
// the caller's form and the storage as the list's form requires.
//
// Comparisons run in the list's Language through the comparison-locale stack, so lists are for
// the main thread only. Indexes are not checked. Objects attached to items are not owned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Persistent.h"
#include "platform/Types.h"

// A number kept in a list's object slot, and the number back.
inline void* AsObject(std::intptr_t value) { return reinterpret_cast<void*>(value); }
inline std::intptr_t OfObject(const void* object) { return reinterpret_cast<std::intptr_t>(object); }

class TStream;

class TStrings : public TPersistent {
public:
    int UpdateCount = 0;
    bool CaseSensitive = false;
    // Comparisons by code unit instead of by locale.
    bool Ordinal = false;
    // 8-bit items are text in the code page of Language (otherwise UTF-8).
    bool CodePageMode = false;
    bool WideItems = false;
    // Windows language id used for comparisons and the code page; 0 means none.
    DWORD Language = 0;

    void Assign(TPersistent* source) override;
    // Reads the form-resource property "Strings".
    void DefineProperties(TReader& reader) override;

    virtual int GetCount() const = 0;
    virtual std::string Get(int index) const;
    virtual std::u16string GetWide(int index) const = 0;
    virtual void* GetObject(int index) const { return nullptr; }
    virtual void Put(int index, std::string_view s);
    virtual void PutWide(int index, std::u16string_view s);
    virtual void PutObject(int index, void* object) = 0;
    // List controls stop redrawing while updating.
    virtual void SetUpdateState(bool updating) {}
    // Both return the index of the new item.
    virtual int Add(std::string_view s);
    virtual int AddWide(std::u16string_view s);
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Exchange(int i, int j);
    virtual int IndexOf(std::string_view s) const;
    virtual int IndexOfWide(std::u16string_view s) const;
    virtual int IndexOfObject(void* object) const;
    virtual void Insert(int index, std::string_view s);
    virtual void InsertWide(int index, std::u16string_view s) = 0;

    int Count() const { return GetCount(); }
    UINT GetCodePage() const;

    void BeginUpdate();
    void EndUpdate();

    // The items joined by CR LF, without a line break after the last. GetText of a WideItems
    // list is UTF-8; of a CodePageMode list, text in its code page.
    std::string GetText() const;
    std::u16string GetWideText() const;
    // Replace the items by the lines of text: CR, LF, CR LF and LF CR each end a line; a final
    // line break adds no empty item.
    void SetText(std::string_view text);
    void SetWideText(std::u16string_view text);

    int AddObject(std::string_view s, void* object);
    int AddObjectWide(std::u16string_view s, void* object);
    void InsertObject(int index, std::string_view s, void* object);
    void InsertObjectWide(int index, std::u16string_view s, void* object);
    // Appends every item of other with its object.
    void AddStrings(const TStrings& other);
    void AssignIfDifferent(TStrings& other);
    // to names the place in the list before the move: Move(1, 4) puts the item just before the
    // item that was at index 4.
    void Move(int from, int to);
    // The first item starting with prefix (compared as IndexOfWide compares), −1 for an empty
    // prefix or none.
    int IndexOfPrefix(std::u16string_view prefix) const;

    // A missing file clears the list; a file that exists but cannot be read raises.
    void LoadFromFile(const std::u16string& fileName);
    // Text with the UTF-8 byte-order mark is UTF-8; text without it is in the list's code page.
    void LoadFromStream(TStream& stream);
    // Writes through a temporary file that replaces the target only when complete; failure
    // raises the silent abort and keeps the old file.
    void SaveToFile(const std::u16string& fileName);
    // UTF-8, with the byte-order mark only when some byte is 0x80 or above.
    void SaveToStream(TStream& stream) const;
    // The program's "TXT" resource of that name; a missing one clears the list.
    void LoadFromResource(const char* name);
    // The same for a resource holding a zlib stream; damaged data raises the silent abort.
    void LoadFromCompressedResource(const char* name);
    // A list value of a form resource: its strings replace the items.
    void ReadData(TReader& reader);

protected:
    // Whether copying between this list and other must go through UTF-16.
    bool NeedsWideCopy(const TStrings& other) const;
    // The comparisons of the linear search: ordinal when CaseSensitive, else locale ignoring
    // case; CodePageMode lists compare their 8-bit items.
    int LinearSearch(const std::string* key8, const std::u16string* keyW) const;
};

// Holds BeginUpdate … EndUpdate for one scope.
class TStringsUpdate {
public:
    explicit TStringsUpdate(TStrings& list) : list_(list) { list_.BeginUpdate(); }
    ~TStringsUpdate() { list_.EndUpdate(); }
    TStringsUpdate(const TStringsUpdate&) = delete;
    TStringsUpdate& operator=(const TStringsUpdate&) = delete;

private:
    TStrings& list_;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override;

    int Capacity() const { return capacity_; }
    bool Sorted() const { return sorted_; }

    void Assign(TPersistent* source) override;
    int GetCount() const override { return count_; }
    std::string Get(int index) const override;
    std::u16string GetWide(int index) const override;
    void* GetObject(int index) const override;
    void Put(int index, std::string_view s) override;
    void PutWide(int index, std::u16string_view s) override;
    void PutObject(int index, void* object) override;
    int Add(std::string_view s) override;
    int AddWide(std::u16string_view s) override;
    void Clear() override;
    void Delete(int index) override;
    void Exchange(int i, int j) override;
    int IndexOf(std::string_view s) const override;
    int IndexOfWide(std::u16string_view s) const override;
    int IndexOfObject(void* object) const override;
    void Insert(int index, std::string_view s) override;
    void InsertWide(int index, std::u16string_view s) override;

    // New items are empty with no object; the capacity becomes exactly n when n exceeds it.
    void SetCount(int n);
    // Switching on sorts; switching off keeps the order.
    void SetSorted(bool sorted);
    void Sort();
    // Binary search of a sorted list: whether an equal item exists, and in index the first
    // equal item or the place where s would be inserted.
    bool Find(std::string_view s, int& index) const;
    bool FindWide(std::u16string_view s, int& index) const;
    void Remove(std::string_view s);
    void RemoveWide(std::u16string_view s);

    // Front coding: a line part (before or after the line's first TAB) starting with a
    // character 14 … 31 repeats the first (character − 13) characters of the same part of the
    // previous line.
    void ExpandPrefixes();
    // Front coding of comma-separated item lists: an item starting with a byte 14 … 31 repeats
    // the start of the item before it (the last item of the line above for a line's first).
    void ExpandListPrefixes();

private:
    void Grow();
    // An empty item with no object at index.
    void InsertSlot(int index);
    void StoreAt(int index, std::string_view s);
    void StoreWideAt(int index, std::u16string_view s);
    bool FindKey(const std::string* key8, const std::u16string* keyW, int& index) const;
    int CompareItems(int i, int j) const;
    void QuickSort(int lo, int hi);

    // Only the array that WideItems selects is used.
    std::vector<std::string> items_;
    std::vector<std::u16string> wideItems_;
    int capacity_ = 0;
    int count_ = 0;
    bool sorted_ = false;
    // Pooled list of one object per item; exists only while some item has had an object.
    TList* objects_ = nullptr;
};

// UTF-8 items.
std::unique_ptr<TStringList> NewStringList();
std::unique_ptr<TStringList> NewWideStringList();
// Items in the code page of the language; 1 … 1023 gain 1024 (the default sublanguage).
std::unique_ptr<TStringList> NewLanguageStringList(DWORD language);
// Items in the default code page, compared in locale 1033.
std::unique_ptr<TStringList> NewAnsiStringList();
