/*
 * Keeps lists of strings with an optional object per item, and loads, saves, searches and sorts
 * them. TStrings builds its operations on a few virtual ones such as GetWide, InsertWide, Delete
 * and PutObject, and TStringList overrides them with direct access to its vectors. Items live in
 * wideItems_ when WideItems is set and otherwise in items_, as UTF-8 or, in CodePageMode, as bytes
 * of the list's code page. Searches and sorts meet in CompareAs, which also obeys the thread's
 * prefix length. The mode flags therefore have to be settled before the first item is stored.
 */
#include "framework/StringLists.h"

#include <algorithm>
#include <climits>
#include <type_traits>
#include <utility>

#include "framework/CodePages.h"
#include "framework/Exceptions.h"
#include "framework/FileUtils.h"
#include "framework/forms/FormReader.h"
#include "framework/Streams.h"
#include "framework/SysUtils.h"
#include "framework/Zlib.h"

namespace {

// LinearSearch chooses between Ordinal and LocaleIgnoreCase, sorting between Ordinal and
// LocaleCase, and FindKey among all three.
enum class CompareKind { Ordinal, LocaleCase, LocaleIgnoreCase };

// While IndexOfPrefix runs, comparisons look at this many leading characters only.
thread_local int g_prefixLength = 0;

// Sets the prefix length for one search and clears it on every way out, exceptions included. It
// resets to 0, not to the previous value, so scopes must not be nested.
class PrefixLengthScope {
public:
    explicit PrefixLengthScope(int length) { g_prefixLength = length; }
    ~PrefixLengthScope() { g_prefixLength = 0; }
};

// The comparison functions for 8-bit and for UTF-16 text.
struct NarrowCompare {
    using Char = char;
    static constexpr auto Ordinal = CompareTextCase;
    static constexpr auto OrdinalN = CompareTextCaseN;
    static constexpr auto Locale = CompareLocale;
    static constexpr auto LocaleN = CompareLocaleN;
    static constexpr auto IgnoreCase = CompareLocaleIgnoreCase;
    static constexpr auto IgnoreCaseN = CompareLocaleIgnoreCaseN;
};

struct WideCompare {
    using Char = char16_t;
    static constexpr auto Ordinal = CompareTextCaseW;
    static constexpr auto OrdinalN = CompareTextCaseNW;
    static constexpr auto Locale = CompareLocaleW;
    static constexpr auto LocaleN = CompareLocaleNW;
    static constexpr auto IgnoreCase = CompareLocaleIgnoreCaseW;
    static constexpr auto IgnoreCaseN = CompareLocaleIgnoreCaseNW;
};

// A prefix length of 0 selects the whole-string functions; any other value selects the N variants,
// which receive it as their limit.
template <typename F>
int CompareAs(CompareKind kind, const std::basic_string<typename F::Char>& a, const std::basic_string<typename F::Char>& b) {
    int n = g_prefixLength;
    switch (kind) {
        case CompareKind::Ordinal: return n ? F::OrdinalN(a.c_str(), b.c_str(), n) : F::Ordinal(a.c_str(), b.c_str());
        case CompareKind::LocaleCase: return n ? F::LocaleN(a.c_str(), b.c_str(), n) : F::Locale(a.c_str(), b.c_str());
        case CompareKind::LocaleIgnoreCase:
            return n ? F::IgnoreCaseN(a.c_str(), b.c_str(), n) : F::IgnoreCase(a.c_str(), b.c_str());
    }
    return 0;
}

int Compare8(CompareKind kind, const std::string& a, const std::string& b) {
    return CompareAs<NarrowCompare>(kind, a, b);
}

int StringListsCompareW(CompareKind kind, const std::u16string& a, const std::u16string& b) {
    return CompareAs<WideCompare>(kind, a, b);
}

// Calls line(text) for each line; CR, LF, CR LF and LF CR end a line.
template <typename Char, typename Fn>
void ForEachLine(std::basic_string_view<Char> text, Fn line) {
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        Char c = text[i];
        if (c != Char('\r') && c != Char('\n')) {
            ++i;
            continue;
        }
        line(text.substr(start, i - start));
        ++i;
        // A second break character joins the first only when it differs from it, so "a\r\n\r\nb"
        // gives "a", an empty line and "b", and two LFs in a row end two lines.
        if (i < text.size() && (text[i] == Char('\r') || text[i] == Char('\n')) && text[i] != c)
            ++i;
        start = i;
    }
    // Only text left after the last break is a line, so "a\r\n" is one line and not two, and empty
    // text gives none.
    if (start < text.size())
        line(text.substr(start));
}

// Undoes front coding: a first character from 14 to 31 stands for the first 1 to 18 characters of
// previous. With previous "network", a part made of character 16 and "ted" takes 16 - 13 = 3
// characters and becomes "netted". The codes cannot be confused with tab, CR, LF or comma, which
// lie outside that range.
template <typename S>
void ExpandFrontCode(S& part, const S& previous) {
    using Unsigned = std::make_unsigned_t<typename S::value_type>;
    if (part.empty())
        return;
    unsigned code = static_cast<Unsigned>(part[0]);
    if (code < 14 || code > 31)
        return;
    // A code that asks for more than previous holds takes all of it.
    std::size_t n = std::min<std::size_t>(code - 13, previous.size());
    part = previous.substr(0, n) + part.substr(1);
}

template <typename S>
void ExpandLinePrefixes(std::vector<S>& lines, int count) {
    using Char = typename S::value_type;
    auto split = [](const S& line, S& first, S& second) {
        std::size_t tab = line.find(Char('\t'));
        if (tab == S::npos) {
            first = line;
            second.clear();
            return false;
        }
        first = line.substr(0, tab);
        second = line.substr(tab + 1);
        return true;
    };
    if (count < 2)
        return;
    S previousFirst, previousSecond;
    split(lines[0], previousFirst, previousSecond);
    for (int i = 1; i < count; ++i) {
        S first, second;
        bool hasTab = split(lines[i], first, second);
        ExpandFrontCode(first, previousFirst);
        ExpandFrontCode(second, previousSecond);
        lines[i] = hasTab ? first + Char('\t') + second : first;
        // The expanded fields become the reference for the next line, so lines must be handled
        // from the top down. A line without a tab leaves an empty second field behind.
        previousFirst = std::move(first);
        previousSecond = std::move(second);
    }
}

// Here each comma-separated item is coded against the item before it: "card", comma, character 16,
// "t" becomes "card,cart".
template <typename S>
void ExpandItemPrefixes(std::vector<S>& lines, int count) {
    using Char = typename S::value_type;
    // Declared outside the loop, so the first item of a line may refer to the last item of the
    // line before; empty lines in between do not disturb it.
    S previous;
    for (int i = 0; i < count; ++i) {
        std::vector<S> items;
        // Split as lines are split: an empty item after the last comma is not an item.
        std::size_t start = 0;
        const S& line = lines[i];
        while (start < line.size()) {
            std::size_t comma = line.find(Char(','), start);
            if (comma == S::npos)
                comma = line.size();
            items.push_back(line.substr(start, comma - start));
            start = comma + 1;
        }
        if (items.empty())
            continue;
        S rebuilt;
        for (std::size_t k = 0; k < items.size(); ++k) {
            ExpandFrontCode(items[k], previous);
            previous = items[k];
            if (k)
                rebuilt += Char(',');
            rebuilt += items[k];
        }
        // The items were copied out of the line above, so it can be replaced now. A comma at the
        // end of the line is not written back.
        lines[i] = std::move(rebuilt);
    }
}

// Raises the silent abort for data that is not a complete zlib stream.
std::string Inflate(const void* data, std::size_t size) {
    std::optional<std::string> text = ZlibInflate(data, size);
    if (!text)
        RaiseAbort();
    return std::move(*text);
}

}  // namespace

// ---- TStrings

UINT TStrings::GetCodePage() const {
    // Language 0 means that no language was chosen.
    return Language ? CodePageOfLocale(Language) : DefaultCodePage;
}

void TStrings::Assign(TPersistent* source) {
    // Clearing the list would empty the source as well when both are the same object.
    if (source == this)
        return;
    auto* list = dynamic_cast<TStrings*>(source);
    if (!list) {
        // A source of another class is asked to copy itself here; a null source also comes this
        // way and is ignored.
        TPersistent::Assign(source);
        return;
    }
    TStringsUpdate update(*this);
    Clear();
    AddStrings(*list);
}

void TStrings::DefineProperties(TReader& reader) {
    reader.DefineProperty("Strings", [this](TReader& r) { ReadData(r); });
}

void TStrings::ReadData(TReader& reader) {
    // The old items stay until the start of the list has been read from the form resource.
    reader.ReadListBegin();
    TStringsUpdate update(*this);
    Clear();
    while (!reader.EndOfList())
        Add(reader.ReadString());
    reader.ReadListEnd();
}

// The base has no storage of its own and goes through the UTF-16 form: Get converts what GetWide
// returns, just as Insert converts for InsertWide.
std::string TStrings::Get(int index) const {
    return WideToUtf8(GetWide(index));
}

// Replaces by deleting and inserting again, so the object is fetched first and attached to the new
// item. Equal text leaves the item untouched.
void TStrings::Put(int index, std::string_view s) {
    if (Get(index) == s)
        return;
    void* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

void TStrings::PutWide(int index, std::u16string_view s) {
    if (GetWide(index) == s)
        return;
    void* object = GetObject(index);
    Delete(index);
    InsertObjectWide(index, s, object);
}

int TStrings::Add(std::string_view s) {
    int index = GetCount();
    Insert(index, s);
    return index;
}

int TStrings::AddWide(std::u16string_view s) {
    int index = GetCount();
    InsertWide(index, s);
    return index;
}

void TStrings::Exchange(int i, int j) {
    // Both objects are fetched before any text changes, then stored crosswise at the end. The text
    // takes the wide route only for wide items, which spares narrow ones a conversion.
    void* objectI = GetObject(i);
    void* objectJ = GetObject(j);
    if (WideItems) {
        std::u16string si = GetWide(i);
        PutWide(i, GetWide(j));
        PutWide(j, si);
    } else {
        std::string si = Get(i);
        Put(i, Get(j));
        Put(j, si);
    }
    PutObject(i, objectJ);
    PutObject(j, objectI);
}

// Exactly one of the two keys is given and the other is null. The key is converted once, to code
// page bytes in CodePageMode and to UTF-16 otherwise, while items are fetched one by one. An 8-bit
// key in CodePageMode is used as it stands, so it must already be in the list's code page.
int TStrings::LinearSearch(const std::string* key8, const std::u16string* keyW) const {
    ScopedCompareLocale locale(Language);
    CompareKind kind = CaseSensitive ? CompareKind::Ordinal : CompareKind::LocaleIgnoreCase;
    int count = GetCount();
    if (CodePageMode) {
        std::string key = key8 ? *key8 : WideToAnsiCP(*keyW, GetCodePage());
        for (int i = 0; i < count; ++i)
            if (Compare8(kind, Get(i), key) == 0)
                return i;
        return -1;
    }
    std::u16string key = keyW ? *keyW : Utf8ToWide(*key8);
    for (int i = 0; i < count; ++i)
        if (StringListsCompareW(kind, GetWide(i), key) == 0)
            return i;
    return -1;
}

int TStrings::IndexOf(std::string_view s) const {
    std::string key(s);
    return LinearSearch(&key, nullptr);
}

int TStrings::IndexOfWide(std::u16string_view s) const {
    std::u16string key(s);
    return LinearSearch(nullptr, &key);
}

// A null object finds the first item that has none.
int TStrings::IndexOfObject(void* object) const {
    int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

void TStrings::Insert(int index, std::string_view s) {
    InsertWide(index, Utf8ToWide(s));
}

// Calls nest, and only the outermost pair reaches SetUpdateState. UpdateCount is 0 during both
// notifications: it is raised after the first and lowered before the second.
void TStrings::BeginUpdate() {
    if (UpdateCount == 0)
        SetUpdateState(true);
    ++UpdateCount;
}

void TStrings::EndUpdate() {
    --UpdateCount;
    if (UpdateCount == 0)
        SetUpdateState(false);
}

// Line breaks stand between items only, so "a" and "b" give "a\r\nb" with nothing after the "b".
std::string TStrings::GetText() const {
    std::string text;
    int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if (i)
            text += "\r\n";
        text += Get(i);
    }
    return text;
}

std::u16string TStrings::GetWideText() const {
    std::u16string text;
    int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if (i)
            text += u"\r\n";
        text += GetWide(i);
    }
    return text;
}

// The list is cleared before the lines are read, so text must not point into this list's own
// items.
void TStrings::SetText(std::string_view text) {
    TStringsUpdate update(*this);
    Clear();
    ForEachLine(text, [this](std::string_view line) { Add(line); });
}

void TStrings::SetWideText(std::u16string_view text) {
    TStringsUpdate update(*this);
    Clear();
    ForEachLine(text, [this](std::u16string_view line) { AddWide(line); });
}

int TStrings::AddObject(std::string_view s, void* object) {
    int index = Add(s);
    // The index comes from Add because a sorted list may place the item anywhere, not just at the
    // end.
    PutObject(index, object);
    return index;
}

int TStrings::AddObjectWide(std::u16string_view s, void* object) {
    int index = AddWide(s);
    PutObject(index, object);
    return index;
}

void TStrings::InsertObject(int index, std::string_view s, void* object) {
    Insert(index, s);
    PutObject(index, object);
}

void TStrings::InsertObjectWide(int index, std::u16string_view s, void* object) {
    InsertWide(index, s);
    PutObject(index, object);
}

// Two narrow lists with the same mode and language hold bytes of the same meaning, which can be
// copied unchanged. Any other pairing goes through UTF-16, so that each side applies its own
// encoding.
bool TStrings::NeedsWideCopy(const TStrings& other) const {
    return WideItems || other.WideItems || CodePageMode != other.CodePageMode || Language != other.Language;
}

void TStrings::AddStrings(const TStrings& other) {
    TStringsUpdate update(*this);
    bool wide = NeedsWideCopy(other);
    // The count is fixed before the loop, so adding an unsorted list to itself doubles it and then
    // stops.
    int count = other.GetCount();
    for (int i = 0; i < count; ++i) {
        if (wide)
            AddObjectWide(other.GetWide(i), other.GetObject(i));
        else
            AddObject(other.Get(i), other.GetObject(i));
    }
}

// Only the joined text is compared; a difference in the objects alone does not cause a copy.
void TStrings::AssignIfDifferent(TStrings& other) {
    if (GetWideText() != other.GetWideText())
        Assign(&other);
}

// The target index counts positions before the item is taken out, so the item lands in front of
// the one that stood at that index. In A B C D, moving 0 to 2 gives B A C D, because removing A
// shifts the target down to 1; moving 3 to 1 gives A D B C.
void TStrings::Move(int from, int to) {
    TStringsUpdate update(*this);
    void* object = GetObject(from);
    if (WideItems) {
        std::u16string s = GetWide(from);
        Delete(from);
        if (from < to)
            --to;
        InsertObjectWide(to, s, object);
    } else {
        std::string s = Get(from);
        Delete(from);
        if (from < to)
            --to;
        InsertObject(to, s, object);
    }
}

// The scope must outlive the search, since the comparisons read the length while IndexOfWide runs.
// An empty prefix is refused because length 0 would mean comparing whole strings.
int TStrings::IndexOfPrefix(std::u16string_view prefix) const {
    if (prefix.empty())
        return -1;
    PrefixLengthScope scope(static_cast<int>(prefix.size()));
    return IndexOfWide(prefix);
}

// A missing file opens as an empty stream and so empties the list, while a file that exists but
// cannot be opened raises before the list is touched.
void TStrings::LoadFromFile(const std::u16string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(stream);
}

void TStrings::LoadFromStream(TStream& stream) {
    std::int64_t left = stream.GetSize() - stream.GetPosition();
    if (left > INT_MAX)
        RaiseOutOfMemory();
    // A position beyond the end, which memory streams allow, counts as nothing left to read.
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(left, 0)), '\0');
    // Everything is read before the list changes, so a short read raises the abort with the old
    // items still in place.
    stream.ReadBuffer(bytes.data(), static_cast<int>(bytes.size()));

    TStringsUpdate update(*this);
    std::string_view text = bytes;
    // A byte-order mark marks the text as UTF-8 and is dropped. Wide and code page lists then take
    // it through UTF-16, and a UTF-8 list takes it directly.
    if (text.size() > 2 && text.substr(0, 3) == kUtf8Bom) {
        text.remove_prefix(3);
        if (WideItems || CodePageMode)
            SetWideText(Utf8ToWide(text));
        else
            SetText(text);
    } else if (CodePageMode) {
        // Without a mark the bytes are taken to be in the list's code page already, which is how
        // this mode stores them.
        SetText(text);
    } else {
        SetWideText(AnsiToWideCP(text, GetCodePage()));
    }
}

void TStrings::SaveToFile(const std::u16string& fileName) {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
    // Committing here lets a failed replacement raise; the destructor would pass over it silently.
    // If SaveToStream raises, this line is not reached and the old file stays.
    stream.Commit();
}

void TStrings::SaveToStream(TStream& stream) const {
    std::string text = WideItems || CodePageMode ? WideToUtf8(GetWideText()) : GetText();
    // Loading reads unmarked text through a code page, so the mark is what brings text beyond
    // ASCII back as UTF-8. Plain ASCII text is written without it.
    if (HasHighByte(text))
        stream.WriteBuffer(kUtf8Bom, 3);
    if (text.size() > INT_MAX)
        RaiseOutOfMemory();
    stream.WriteBuffer(text.data(), static_cast<int>(text.size()));
}

void TStrings::LoadFromResource(const char* name) {
    std::size_t size = 0;
    const void* data = LoadResourceData(name, "TXT", size);
    // A missing resource gives an empty list. No byte-order mark is looked for here, unlike in
    // LoadFromStream.
    SetText(std::string_view(static_cast<const char*>(data), data ? size : 0));
}

void TStrings::LoadFromCompressedResource(const char* name) {
    std::size_t size = 0;
    const void* data = LoadResourceData(name, "TXT", size);
    // Inflate runs before SetText is entered, so damaged data raises the abort while the old items
    // are still there.
    SetText(data ? Inflate(data, size) : std::string());
}

// ---- TStringList

TStringList::~TStringList() {
    // objects_ is a plain pointer obtained from AcquireList and has to be handed back; the vectors
    // would free themselves.
    Clear();
}

// Steps by 8 up to a capacity of 16, by 32 up to 128 and by a quarter above that: 0, 8, 16, 24,
// 56, 88, 120, 152, 190.
void TStringList::Grow() {
    int delta = capacity_ > 128 ? capacity_ / 4 : capacity_ > 16 ? 32 : 8;
    capacity_ += delta;
    if (WideItems)
        wideItems_.reserve(static_cast<std::size_t>(capacity_));
    else
        items_.reserve(static_cast<std::size_t>(capacity_));
}

// In CodePageMode this returns the stored bytes without conversion, so the result is in the list's
// code page and not in UTF-8.
std::string TStringList::Get(int index) const {
    return WideItems ? WideToUtf8(wideItems_[index]) : items_[index];
}

std::u16string TStringList::GetWide(int index) const {
    if (WideItems)
        return wideItems_[index];
    return CodePageMode ? AnsiToWideCP(items_[index], GetCodePage()) : Utf8ToWide(items_[index]);
}

// Narrow text is stored as given. In CodePageMode the caller must therefore pass code page bytes,
// while StoreWideAt does the conversion itself.
void TStringList::StoreAt(int index, std::string_view s) {
    if (WideItems)
        wideItems_[index] = Utf8ToWide(s);
    else
        items_[index] = s;
}

void TStringList::StoreWideAt(int index, std::u16string_view s) {
    if (WideItems)
        wideItems_[index] = s;
    else
        items_[index] = CodePageMode ? WideToAnsiCP(s, GetCodePage()) : WideToUtf8(s);
}

// Overwrites in place, so the object stays attached without the delete and insert of the base. The
// order of a sorted list is not checked.
void TStringList::Put(int index, std::string_view s) {
    StoreAt(index, s);
}

void TStringList::PutWide(int index, std::u16string_view s) {
    StoreWideAt(index, s);
}

void* TStringList::GetObject(int index) const {
    return objects_ ? objects_->Get(index) : nullptr;
}

// The object list is created only when the first non-null object arrives, with a null for each
// existing item. From then on it has exactly count_ entries, which the other methods maintain.
void TStringList::PutObject(int index, void* object) {
    if (!objects_) {
        if (!object)
            return;
        objects_ = AcquireList();
        objects_->SetCount(count_);
        for (int i = 0; i < count_; ++i)
            objects_->Put(i, nullptr);
    }
    objects_->Put(index, object);
}

// Opens an empty slot in the text storage and in the object list together, so that their indexes
// stay matched; the caller then fills in the text.
void TStringList::InsertSlot(int index) {
    if (count_ == capacity_)
        Grow();
    if (WideItems)
        wideItems_.insert(wideItems_.begin() + index, std::u16string());
    else
        items_.insert(items_.begin() + index, std::string());
    ++count_;
    if (objects_)
        objects_->Insert(index, nullptr);
}

void TStringList::Insert(int index, std::string_view s) {
    // Making the slot may move or reallocate the storage before s is read, so s must not point
    // into this list.
    InsertSlot(index);
    StoreAt(index, s);
}

void TStringList::InsertWide(int index, std::u16string_view s) {
    InsertSlot(index);
    StoreWideAt(index, s);
}

int TStringList::Add(std::string_view s) {
    int index = count_;
    // Find gives the first position whose item is not less than s, so a duplicate goes in front of
    // its equals. Without sorting the item is appended.
    if (sorted_)
        Find(s, index);
    Insert(index, s);
    return index;
}

int TStringList::AddWide(std::u16string_view s) {
    int index = count_;
    if (sorted_)
        FindWide(s, index);
    InsertWide(index, s);
    return index;
}

void TStringList::Clear() {
    ReleaseList(objects_);
    objects_ = nullptr;
    // Swapping with an empty vector releases the memory, which clear() would keep; capacity_ can
    // then truthfully return to 0.
    std::vector<std::string>().swap(items_);
    std::vector<std::u16string>().swap(wideItems_);
    count_ = 0;
    capacity_ = 0;
}

void TStringList::Delete(int index) {
    if (WideItems)
        wideItems_.erase(wideItems_.begin() + index);
    else
        items_.erase(items_.begin() + index);
    --count_;
    if (objects_) {
        objects_->Delete(index);
        // An empty list holds no object list, so the next object stored creates a fresh one.
        if (count_ == 0) {
            ReleaseList(objects_);
            objects_ = nullptr;
        }
    }
}

void TStringList::Exchange(int i, int j) {
    if (WideItems)
        std::swap(wideItems_[i], wideItems_[j]);
    else
        std::swap(items_[i], items_[j]);
    if (objects_)
        objects_->Exchange(i, j);
}

// A sorted list is searched by halving and gives the first of several equal items; an unsorted one
// is scanned from the start.
int TStringList::IndexOf(std::string_view s) const {
    if (!sorted_)
        return TStrings::IndexOf(s);
    int index = 0;
    return Find(s, index) ? index : -1;
}

int TStringList::IndexOfWide(std::u16string_view s) const {
    if (!sorted_)
        return TStrings::IndexOfWide(s);
    int index = 0;
    return FindWide(s, index) ? index : -1;
}

int TStringList::IndexOfObject(void* object) const {
    if (objects_)
        return objects_->IndexOf(object);
    // Without an object list every item counts as having a null object, so null matches item 0 if
    // there is one.
    return !object && count_ > 0 ? 0 : -1;
}

// Added items are empty strings with null objects, and items beyond n are dropped. The capacity
// never shrinks here, even for n = 0.
void TStringList::SetCount(int n) {
    if (n > capacity_)
        capacity_ = n;
    if (WideItems) {
        wideItems_.reserve(static_cast<std::size_t>(capacity_));
        wideItems_.resize(static_cast<std::size_t>(n));
    } else {
        items_.reserve(static_cast<std::size_t>(capacity_));
        items_.resize(static_cast<std::size_t>(n));
    }
    if (objects_) {
        if (n == 0) {
            ReleaseList(objects_);
            objects_ = nullptr;
        } else {
            int old = objects_->Count();
            objects_->SetCount(n);
            for (int i = old; i < n; ++i)
                objects_->Put(i, nullptr);
        }
    }
    count_ = n;
}

void TStringList::SetSorted(bool sorted) {
    // Sort does nothing once sorted_ is set, so the flag may only change after it has run.
    if (sorted && !sorted_)
        Sort();
    sorted_ = sorted;
}

// CodePageMode compares the stored bytes; the other modes compare UTF-16, converting UTF-8 items
// anew at each comparison. CaseSensitive plays no part in the order.
int TStringList::CompareItems(int i, int j) const {
    CompareKind kind = Ordinal ? CompareKind::Ordinal : CompareKind::LocaleCase;
    if (CodePageMode)
        return Compare8(kind, items_[i], items_[j]);
    if (WideItems)
        return StringListsCompareW(kind, wideItems_[i], wideItems_[j]);
    return StringListsCompareW(kind, Utf8ToWide(items_[i]), Utf8ToWide(items_[j]));
}

// Partitions around the middle item, recurses into the left part and loops on the right one. Equal
// items may change their relative order.
void TStringList::QuickSort(int lo, int hi) {
    // The pivot is kept as its own item: it moves with the exchanges, so its index is tracked.
    int i = lo;
    do {
        i = lo;
        int j = hi;
        int pivot = (lo + hi) / 2;
        do {
            while (CompareItems(i, pivot) < 0)
                ++i;
            while (CompareItems(j, pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j) {
                    Exchange(i, j);
                    // Example: in c a b the pivot is a at index 1. Exchanging 0 and 1 gives a c b,
                    // and the pivot index follows to 0; otherwise later comparisons would be made
                    // against c.
                    if (pivot == i)
                        pivot = j;
                    else if (pivot == j)
                        pivot = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j)
            QuickSort(lo, j);
        // The loop continues with the part from i to hi and ends when fewer than two items are
        // left there.
        lo = i;
    } while (i < hi);
}

void TStringList::Sort() {
    if (sorted_ || count_ < 2)
        return;
    ScopedCompareLocale locale(Language);
    QuickSort(0, count_ - 1);
}

// Finds the first item not less than the key and reports whether an equal one was met; index is
// set in both cases, so Add can use it to insert. One of the two keys must be non-null, and the
// items must already be in the order of the comparison chosen here.
bool TStringList::FindKey(const std::string* key8, const std::u16string* keyW, int& index) const {
    ScopedCompareLocale locale(Language);
    CompareKind kind = Ordinal ? CompareKind::Ordinal
                       : CaseSensitive ? CompareKind::LocaleCase
                                       : CompareKind::LocaleIgnoreCase;
    std::string narrowKey;
    std::u16string wideKey;
    if (CodePageMode)
        narrowKey = key8 ? *key8 : WideToAnsiCP(*keyW, GetCodePage());
    else
        wideKey = keyW ? *keyW : Utf8ToWide(*key8);
    bool found = false;
    int lo = 0;
    int hi = count_ - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CodePageMode ? Compare8(kind, items_[mid], narrowKey)
                : WideItems  ? StringListsCompareW(kind, wideItems_[mid], wideKey)
                             : StringListsCompareW(kind, Utf8ToWide(items_[mid]), wideKey);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // The search goes on to the left even after a match, so it ends at the first of
            // several equals. In a b b c, the key b matches at 1, then a at 0 is less, and index
            // becomes 1. A key above all items gives count_.
            hi = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    index = lo;
    return found;
}

bool TStringList::Find(std::string_view s, int& index) const {
    std::string key(s);
    return FindKey(&key, nullptr, index);
}

bool TStringList::FindWide(std::u16string_view s, int& index) const {
    std::u16string key(s);
    return FindKey(nullptr, &key, index);
}

// Removes only the item that IndexOf finds, so further duplicates stay; a missing string changes
// nothing.
void TStringList::Remove(std::string_view s) {
    int index = IndexOf(s);
    if (index >= 0)
        Delete(index);
}

void TStringList::RemoveWide(std::u16string_view s) {
    int index = IndexOfWide(s);
    if (index >= 0)
        Delete(index);
}

// Resizes the list and overwrites the items in place, instead of clearing and adding as the base
// does. The list keeps its own sorted setting, whatever that of the source.
void TStringList::Assign(TPersistent* source) {
    if (source == this)
        return;
    auto* list = dynamic_cast<TStrings*>(source);
    if (!list) {
        TPersistent::Assign(source);
        return;
    }
    bool wasSorted = sorted_;
    // Switched off so that SetSorted at the end sees a change and really sorts the copied items;
    // with the flag still set it would skip the sort.
    sorted_ = false;
    int count = list->GetCount();
    SetCount(count);
    bool wide = NeedsWideCopy(*list);
    for (int i = count - 1; i >= 0; --i) {
        if (wide)
            PutWide(i, list->GetWide(i));
        else
            Put(i, list->Get(i));
        // Null objects are stored too, which clears any object left from the former content.
        PutObject(i, list->GetObject(i));
    }
    SetSorted(wasSorted);
}

// Each line depends on the one before it, so this has to run while the lines are still in the
// order in which they were coded, before any sorting.
void TStringList::ExpandPrefixes() {
    if (WideItems)
        ExpandLinePrefixes(wideItems_, count_);
    else
        ExpandLinePrefixes(items_, count_);
}

void TStringList::ExpandListPrefixes() {
    if (WideItems)
        ExpandItemPrefixes(wideItems_, count_);
    else
        ExpandItemPrefixes(items_, count_);
}

// ---- Creators

std::unique_ptr<TStringList> NewStringList() {
    return std::make_unique<TStringList>();
}

std::unique_ptr<TStringList> NewWideStringList() {
    auto list = std::make_unique<TStringList>();
    // Set while the list is still empty, because the flag decides which of the two vectors is
    // used.
    list->WideItems = true;
    return list;
}

std::unique_ptr<TStringList> NewLanguageStringList(DWORD language) {
    auto list = std::make_unique<TStringList>();
    list->CodePageMode = true;
    // A bare primary language number gets the default sublanguage, 1 shifted left by 10 bits: 9
    // becomes 1033. Zero and full identifiers pass unchanged.
    list->Language = language >= 1 && language <= 1023 ? language + 1024 : language;
    return list;
}

std::unique_ptr<TStringList> NewAnsiStringList() {
    // Language 0 makes GetCodePage fall back to DefaultCodePage.
    return NewLanguageStringList(0);
}
