// The Reg* calls over the key trees: handles, access rights, buffer rules and the
// write-or-undo of every change to HKEY_CURRENT_USER.
#include "platform/Registry.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "platform/core/HandleTable.h"
#include "platform/registry/RegistryStore.h"

namespace platform::registry {

namespace {

// A right in this mask makes a request a write: Grants refuses it where the tree cannot be
// changed, and OpenKey and CreateKey refuse to open an existing key with it there.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// The table entry behind an open key. Whether the store can be written is not kept here but asked
// afresh in Resolve, since pointing the store at another file can change the answer while the
// handle stays open.
struct KeyObject : HandleObject {
    // Shared ownership keeps the node alive after its key is deleted, so Resolve can still read
    // its deleted flag.
    std::shared_ptr<RegNode> node;
    // The rights as NewHandle settled them, with no WOW64 bits and MAXIMUM_ALLOWED already
    // replaced.
    REGSAM access = 0;
    bool user = false;  // under HKEY_CURRENT_USER, else under a read-only root
};

// What a key handle or predefined root stands for during one call.
struct KeyRef {
    std::shared_ptr<RegNode> node;
    REGSAM access = 0;
    bool user = false;
    bool writable = false;

    // Needs every bit of `need` in the handle's rights, and a writable tree if one of them is a
    // write right. A read-only root carries KEY_ALL_ACCESS, so it grants KEY_QUERY_VALUE but still
    // refuses KEY_SET_VALUE.
    bool Grants(REGSAM need) const {
        return (access & need) == need && (writable || (need & kWriteRights) == 0);
    }
};

enum class Root { None, User, ReadOnly };

// Tells the predefined roots from table handles by value alone. 0xFFFFFFFF80000001 has all upper
// 32 bits set, is cut to 0x80000001 and gives User; 0x80000004 matches no case, gives None and is
// then looked up as an ordinary handle.
Root PredefinedRoot(HKEY key) {
    std::uintptr_t value = HandleValue(key);
    if ((value >> 32) == 0xFFFFFFFFu)
        value &= 0xFFFFFFFFu;  // the sign-extended form of the 32-bit constant
    switch (value) {
    case 0x80000001u: return Root::User;
    case 0x80000000u:
    case 0x80000002u:
    case 0x80000003u:
    case 0x80000005u: return Root::ReadOnly;
    default: return Root::None;
    }
}

// The roots other than the current user's: always empty, never changed.
std::shared_ptr<RegNode> EmptyRoot() {
    // Allocated once and never destroyed, so calls made while statics are torn down still find a
    // valid root.
    static auto* root = new std::shared_ptr<RegNode>(std::make_shared<RegNode>());
    return *root;
}

RegistryStore& Store() {
    return RegistryStore::Instance();
}

// Fills `ref` for a predefined root or an open handle without checking rights; ResolveFor adds
// that check. `ref` is set only on success. The caller must hold the store's lock, because the
// tree may be loaded from disk here.
DWORD Resolve(HKEY key, KeyRef& ref) {
    switch (PredefinedRoot(key)) {
    case Root::User:
        ref = {Store().UserRoot(), KEY_ALL_ACCESS, true, Store().UserWritable()};
        return ERROR_SUCCESS;
    case Root::ReadOnly:
        ref = {EmptyRoot(), KEY_ALL_ACCESS, false, false};
        return ERROR_SUCCESS;
    case Root::None: break;
    }
    auto object = HandleTable::Instance().GetAs<KeyObject>(HandleValue(key), HandleKind::Key);
    if (!object)
        return ERROR_INVALID_HANDLE;
    // A handle outlives its key: after a delete it still resolves in the table, and this test is
    // what stops calls from working on a node that has left the tree.
    if (object->node->deleted)
        return ERROR_KEY_DELETED;
    ref = {object->node, object->access, object->user, object->user && Store().UserWritable()};
    return ERROR_SUCCESS;
}

// Resolves the key and checks that it grants `need`.
DWORD ResolveFor(HKEY key, REGSAM need, KeyRef& ref) {
    if (DWORD error = Resolve(key, ref))
        return error;
    return ref.Grants(need) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Puts a new key object in the handle table, which shares ownership of the node until RegCloseKey
// removes the entry. The caller checks write rights beforehand; nothing is refused here.
HKEY NewHandle(const KeyRef& base, std::shared_ptr<RegNode> node, REGSAM access) {
    // The WOW64 bits choose between registry views, and there is one tree for both, so they are
    // dropped before the rights are stored.
    access &= ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    // MAXIMUM_ALLOWED replaces whatever else was asked for: full access in a writable tree,
    // KEY_READ elsewhere.
    if (access & MAXIMUM_ALLOWED)
        access = base.writable ? KEY_ALL_ACCESS : KEY_READ;
    auto object = std::make_shared<KeyObject>();
    object->node = std::move(node);
    object->access = access;
    object->user = base.user;
    return MakeHandle<HKEY>(HandleTable::Instance().Add(HandleKind::Key, std::move(object)));
}

// Follows the levels from `node` as far as they exist; returns how many were found.
std::size_t Walk(std::shared_ptr<RegNode>& node, const std::vector<std::string>& levels) {
    // On a miss `node` stays at the deepest level that exists, which is where CreateKey goes on.
    // For levels A, B, C with only A present, the result is 1 and `node` is A. An empty list finds
    // 0 of 0 levels, so it names the starting key itself.
    std::size_t found = 0;
    for (; found < levels.size(); ++found) {
        auto child = node->FindChild(FoldName(levels[found]));
        if (!child)
            break;
        node = std::move(child);
    }
    return found;
}

// Writes the change to the store; when that fails, `undo` puts the tree back as it was.
template <typename Undo>
DWORD Persist(Undo&& undo) {
    // Save writes the whole tree, so callers must change the tree before they come here. The undo
    // runs under the same lock, so no other call sees a change that was not saved.
    DWORD error = Store().Save();
    if (error != ERROR_SUCCESS)
        undo();
    return error;
}

// Every call runs under the registry lock, keeps the caller's last error and lets no
// exception out.
template <typename Body>
LONG Guarded(Body&& body) {
    // The Reg calls report errors through their return value, so whatever the body does to the
    // thread's last error is put back at the end.
    DWORD savedError = GetLastError();
    LONG result;
    try {
        // The lock is taken inside the try block so that a failure to lock also becomes an error
        // code instead of an exception.
        std::lock_guard lock(Store().Mutex());
        result = static_cast<LONG>(body());
    } catch (const std::bad_alloc&) {
        result = ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        result = ERROR_INVALID_FUNCTION;
    }
    SetLastError(savedError);
    return result;
}

bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Wraps the units without copying them, so `text` needs no terminator but must stay valid during
// the call. Embedded NULs are converted like other characters, and an unpaired surrogate becomes
// U+FFFD.
std::string ToUtf8(const char16_t* text, std::size_t units) {
    std::string out;
    icu::UnicodeString(false, text, static_cast<int32_t>(units)).toUTF8String(out);
    return out;
}

// A null name becomes the empty string, which is the name of a key's default value.
std::string NameToUtf8(const char16_t* name) {
    if (name == nullptr)
        return {};
    return ToUtf8(name, std::char_traits<char16_t>::length(name));
}

// String data as UTF-16 bytes in memory order.
std::string ToUtf16Bytes(const std::string& utf8) {
    // The length is passed explicitly, so a stored trailing NUL is converted too: the three bytes
    // of "ab" with its NUL become six.
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return std::string(reinterpret_cast<const char*>(text.getBuffer()),
                       static_cast<std::size_t>(text.length()) * sizeof(char16_t));
}

// The data-buffer rules of the query calls.
DWORD CopyData(const RegValue& value, const std::string& bytes, DWORD* type, BYTE* data, DWORD* length) {
    // A buffer without a length is refused, while a length without a buffer is a size query. For 6
    // bytes of data, a null buffer gives success and length 6; a 4-byte buffer gives
    // ERROR_MORE_DATA and length 6, with nothing copied.
    if (data != nullptr && length == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Set before the size test, so the caller learns the type even when the buffer is too small.
    if (type != nullptr)
        *type = value.type;
    if (length == nullptr)
        return ERROR_SUCCESS;
    auto size = static_cast<DWORD>(bytes.size());
    if (data != nullptr && *length < size) {
        *length = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr)
        std::memcpy(data, bytes.data(), size);
    *length = size;
    return ERROR_SUCCESS;
}

// The name-buffer rules of the enumeration calls.
DWORD CopyName(const std::string& name, char* buffer, DWORD* length) {
    if (buffer == nullptr || length == nullptr)
        return ERROR_INVALID_PARAMETER;
    // On input the length counts the terminator, on output after success it does not. "Software"
    // needs 9: with 8 the call fails and sets 9, with 9 it succeeds and sets 8.
    auto needed = static_cast<DWORD>(name.size() + 1);
    if (*length < needed) {
        *length = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *length = needed - 1;
    return ERROR_SUCCESS;
}

// Keys carry no class here, so an empty one is reported. The terminator is written only if the
// caller's buffer has room for at least one byte.
void EmptyClass(char* keyClass, DWORD* classLength) {
    if (keyClass != nullptr && classLength != nullptr && *classLength > 0)
        keyClass[0] = '\0';
    if (classLength != nullptr)
        *classLength = 0;
}

// Checks in a fixed order: path syntax, handle, existence, then write access, so a missing key
// under a read-only root gives ERROR_FILE_NOT_FOUND and not ERROR_ACCESS_DENIED. `result` is
// written only on success. An empty path opens a second handle to the same key.
DWORD OpenKey(HKEY key, const char* subKey, REGSAM access, HKEY* result) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> levels;
    if (DWORD error = SplitKeyPath(subKey, levels))
        return error;
    KeyRef ref;
    if (DWORD error = Resolve(key, ref))
        return error;
    auto node = ref.node;
    if (Walk(node, levels) < levels.size())
        return ERROR_FILE_NOT_FOUND;
    if ((access & kWriteRights) != 0 && !ref.writable)
        return ERROR_ACCESS_DENIED;
    *result = NewHandle(ref, std::move(node), access);
    return ERROR_SUCCESS;
}

// Opens the key if the whole path exists, otherwise adds the missing levels and saves once.
// `result` and `disposition` are written only on success, so a failed save leaves the caller with
// no handle to a key that was taken back.
DWORD CreateKey(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result, DWORD* disposition) {
    if (result == nullptr || options != REG_OPTION_NON_VOLATILE)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> levels;
    if (DWORD error = SplitKeyPath(subKey, levels))
        return error;
    KeyRef ref;
    if (DWORD error = Resolve(key, ref))
        return error;
    auto node = ref.node;
    std::size_t found = Walk(node, levels);
    if (found == levels.size()) {
        if ((access & kWriteRights) != 0 && !ref.writable)
            return ERROR_ACCESS_DENIED;
        *result = NewHandle(ref, std::move(node), access);
        if (disposition != nullptr)
            *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    // Creating needs KEY_CREATE_SUB_KEY on the starting handle, even when the new level lies
    // deeper; opening an existing key above does not.
    if (!ref.Grants(KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
    FILETIME now = RegistryTimeNow(), before = node->lastWrite;
    auto parent = node;
    // `parent` is the deepest existing key and `first` the topmost new one. With A present and
    // A\B\C asked for, `parent` is A, `first` is B, and the loop adds C under B.
    auto first = parent->AddChild(levels[found], now);
    parent->lastWrite = now;
    node = first;
    for (std::size_t i = found + 1; i < levels.size(); ++i)
        node = node->AddChild(levels[i], now);
    DWORD error = Persist([&] {
        // Taking out the topmost new level removes the deeper ones with it, so one removal undoes
        // the whole branch.
        parent->RemoveChild(first->folded);
        parent->lastWrite = before;
    });
    if (error != ERROR_SUCCESS)
        return error;
    *result = NewHandle(ref, std::move(node), access);
    if (disposition != nullptr)
        *disposition = REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

// Detaches the node named by the last level and saves. Walk is given the levels above it: for
// A\B\C it walks A and B, then C is looked up in B. What decides is whether the tree is writable,
// not the rights the handle was opened with.
DWORD DeleteKey(HKEY key, const char* subKey) {
    std::vector<std::string> levels;
    if (DWORD error = SplitKeyPath(subKey, levels))
        return error;
    // An empty path would name the handle's own key, which has no parent to be removed from here.
    if (levels.empty())
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (DWORD error = Resolve(key, ref))
        return error;
    auto parent = ref.node;
    std::string last = FoldName(levels.back());
    levels.pop_back();
    if (Walk(parent, levels) < levels.size() || !parent->FindChild(last))
        return ERROR_FILE_NOT_FOUND;
    if (!ref.writable)
        return ERROR_ACCESS_DENIED;
    FILETIME before = parent->lastWrite;
    auto removed = parent->RemoveChild(last);
    parent->lastWrite = RegistryTimeNow();
    // `removed` keeps the detached node alive, so the undo puts back the same object and handles
    // open on it still refer to the tree.
    DWORD error = Persist([&] {
        parent->InsertChild(removed);
        parent->lastWrite = before;
    });
    // Done only once the save has succeeded, because Resolve turns away handles to a deleted node;
    // after a failed save they must go on working.
    if (error == ERROR_SUCCESS)
        MarkDeleted(*removed);
    return error;
}

// Replaces the value whose folded name matches, or appends a new one. A replaced value keeps its
// place and the spelling of its name: setting "PATH" over "Path" changes type and data only.
DWORD SetValue(HKEY key, const std::string& name, DWORD type, std::string data) {
    // ReadValueLine has the same limit. A longer name would be saved, and the next load would then
    // reject the file as a whole.
    if (name.size() > kMaxValueNameBytes)
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (DWORD error = ResolveFor(key, KEY_SET_VALUE, ref))
        return error;
    RegNode& node = *ref.node;
    FILETIME before = node.lastWrite;
    std::string folded = FoldName(name);
    RegValue* existing = node.FindValue(folded);
    std::optional<RegValue> old;
    if (existing != nullptr) {
        // Copied before the new type and data overwrite it, as the undo needs the old ones.
        old = *existing;
        existing->type = type;
        existing->data = std::move(data);
    } else {
        node.values.push_back(RegValue{name, folded, type, std::move(data)});
    }
    node.lastWrite = RegistryTimeNow();
    // An old value is looked up again by its folded name. A new one was appended last and the lock
    // is still held, so pop_back removes exactly that one.
    return Persist([&] {
        if (old)
            *node.FindValue(folded) = std::move(*old);
        else
            node.values.pop_back();
        node.lastWrite = before;
    });
}

DWORD CheckSetArguments(DWORD reserved, const BYTE* data, DWORD length) {
    // Null data with length 0 is accepted and stores an empty value.
    if (data == nullptr && length != 0)
        return ERROR_INVALID_PARAMETER;
    if (length > kMaxValueBytes)
        return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// A value's data, string types as UTF-16 for the W call.
DWORD QueryValue(HKEY key, const std::string& name, const DWORD* reserved, DWORD* type, BYTE* data,
                 DWORD* dataLength, bool wide) {
    if (reserved != nullptr)
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (DWORD error = ResolveFor(key, KEY_QUERY_VALUE, ref))
        return error;
    const RegValue* value = ref.node->FindValue(FoldName(name));
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // String types are stored as UTF-8, so the W call converts before CopyData and sizes count
    // UTF-16 bytes: "A" with its NUL is 2 bytes for the A call and 4 for the W call. Other types
    // are returned as stored.
    if (wide && IsStringType(value->type))
        return CopyData(*value, ToUtf16Bytes(value->data), type, data, dataLength);
    return CopyData(*value, value->data, type, data, dataLength);
}

}  // namespace

}  // namespace platform::registry

using namespace platform::registry;

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                     SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition) {
    return Guarded([&] { return CreateKey(key, subKey, options, access, result, disposition); });
}

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result) {
    return Guarded([&] { return OpenKey(key, subKey, access, result); });
}

LONG RegCloseKey(HKEY key) {
    return Guarded([&]() -> DWORD {
        // The predefined roots have no table entry, so closing one succeeds and changes nothing.
        // Other handles are removed without going through Resolve, so a handle to a deleted key
        // can still be closed.
        if (PredefinedRoot(key) != Root::None)
            return ERROR_SUCCESS;
        auto removed = platform::HandleTable::Instance().Remove(platform::HandleValue(key), platform::HandleKind::Key);
        return removed ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

// Nothing is left to write, since each change is saved before its call returns; only the handle is
// checked.
LONG RegFlushKey(HKEY key) {
    return Guarded([&] {
        KeyRef ref;
        return Resolve(key, ref);
    });
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
    return Guarded([&] { return DeleteKey(key, subKey); });
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
    return Guarded([&]() -> DWORD {
        KeyRef ref;
        if (DWORD error = ResolveFor(key, KEY_SET_VALUE, ref))
            return error;
        auto& values = ref.node->values;
        std::string folded = FoldName(valueName != nullptr ? valueName : "");
        // The search yields an index instead of a pointer because the undo must put the value back
        // in its old place. If the second of three values is removed and the save fails, it
        // returns to index 1, and the enumeration order is unchanged.
        std::size_t index = 0;
        while (index < values.size() && values[index].folded != folded)
            ++index;
        if (index == values.size())
            return ERROR_FILE_NOT_FOUND;
        RegValue removed = std::move(values[index]);
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(index));
        FILETIME before = ref.node->lastWrite;
        ref.node->lastWrite = RegistryTimeNow();
        return Persist([&] {
            values.insert(values.begin() + static_cast<std::ptrdiff_t>(index), std::move(removed));
            ref.node->lastWrite = before;
        });
    });
}

LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptor, FILETIME* lastWriteTime) {
    return Guarded([&]() -> DWORD {
        KeyRef ref;
        if (DWORD error = ResolveFor(key, KEY_QUERY_VALUE, ref))
            return error;
        const RegNode& node = *ref.node;
        // Name lengths are in bytes without the terminator, data lengths in stored bytes. With
        // values "Path" and "LastRunVer" the longest name is 10, so RegEnumValueA needs a buffer
        // of 11. A key without children or values reports zeros.
        DWORD longestKey = 0, longestName = 0, longestData = 0;
        for (const auto& child : node.children)
            longestKey = std::max(longestKey, static_cast<DWORD>(child->name.size()));
        for (const auto& value : node.values) {
            longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
            longestData = std::max(longestData, static_cast<DWORD>(value.data.size()));
        }
        EmptyClass(keyClass, classLength);
        if (subKeys != nullptr)
            *subKeys = static_cast<DWORD>(node.children.size());
        if (maxSubKeyLength != nullptr)
            *maxSubKeyLength = longestKey;
        if (maxClassLength != nullptr)
            *maxClassLength = 0;
        if (values != nullptr)
            *values = static_cast<DWORD>(node.values.size());
        if (maxValueNameLength != nullptr)
            *maxValueNameLength = longestName;
        if (maxValueLength != nullptr)
            *maxValueLength = longestData;
        if (securityDescriptor != nullptr)
            *securityDescriptor = 0;
        if (lastWriteTime != nullptr)
            *lastWriteTime = node.lastWrite;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, char* keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime) {
    return Guarded([&]() -> DWORD {
        KeyRef ref;
        if (DWORD error = ResolveFor(key, KEY_ENUMERATE_SUB_KEYS, ref))
            return error;
        if (index >= ref.node->children.size())
            return ERROR_NO_MORE_ITEMS;
        const RegNode& child = *ref.node->children[index];
        // Comes before the other outputs, so with a name buffer that is too small only the name
        // length changes.
        if (DWORD error = CopyName(child.name, name, nameLength))
            return error;
        EmptyClass(keyClass, classLength);
        if (lastWriteTime != nullptr)
            *lastWriteTime = child.lastWrite;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataLength) {
    return Guarded([&]() -> DWORD {
        KeyRef ref;
        if (DWORD error = ResolveFor(key, KEY_QUERY_VALUE, ref))
            return error;
        // The index is a position in the value list. Deleting a value moves the later ones down,
        // so a caller that deletes while counting upward skips some.
        if (index >= ref.node->values.size())
            return ERROR_NO_MORE_ITEMS;
        const RegValue& value = ref.node->values[index];
        // If the name fits but the data does not, the name length has already been replaced. For
        // "Path" it is now 4 while 5 are needed, so the caller must reset it to the buffer size
        // before trying again.
        if (DWORD error = CopyName(value.name, valueName, valueNameLength))
            return error;
        return CopyData(value, value.data, type, data, dataLength);
    });
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataLength) {
    return Guarded([&] {
        return QueryValue(key, valueName != nullptr ? valueName : "", reserved, type, data, dataLength, false);
    });
}

LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataLength) {
    return Guarded([&] { return QueryValue(key, NameToUtf8(valueName), reserved, type, data, dataLength, true); });
}

// The bytes are stored as given, with no terminator added. For string types they should be UTF-8,
// since the W query decodes them as such.
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataLength) {
    return Guarded([&]() -> DWORD {
        if (DWORD error = CheckSetArguments(reserved, data, dataLength))
            return error;
        std::string bytes;
        if (data != nullptr)
            bytes.assign(reinterpret_cast<const char*>(data), dataLength);
        return SetValue(key, valueName != nullptr ? valueName : "", type, std::move(bytes));
    });
}

LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataLength) {
    return Guarded([&]() -> DWORD {
        if (DWORD error = CheckSetArguments(reserved, data, dataLength))
            return error;
        std::string bytes;
        // String data is turned into the UTF-8 the tree holds, other types are stored byte for
        // byte. The length counts bytes: 5 bytes give 2 units.
        if (data != nullptr && IsStringType(type)) {
            // A trailing odd byte is not a whole UTF-16 unit and is dropped.
            std::u16string units(dataLength / 2, u'\0');
            // Copied into a real char16_t buffer because the caller's byte pointer need not be
            // aligned for 16-bit access.
            std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
            bytes = ToUtf8(units.data(), units.size());
        } else if (data != nullptr) {
            bytes.assign(reinterpret_cast<const char*>(data), dataLength);
        }
        return SetValue(key, NameToUtf8(valueName), type, std::move(bytes));
    });
}
