/*
 * Keeps each key's children sorted by folded name, so that finding, inserting and removing a child
 * are binary searches, and splits key paths into the levels a caller walks one by one. Names are
 * folded when a node is made, and the search methods compare against that stored form, so a caller
 * must pass names through FoldName first. Values are not sorted but scanned from the front.
 * Removing a child only unlinks it; marking it deleted is a separate step.
 */
#include "platform/registry/RegistryTree.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "platform/Registry.h"
#include "platform/Time.h"
#include "platform/core/Ascii.h"

namespace platform::registry {

namespace {

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsValidUtf8(const std::string& s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    int32_t length = static_cast<int32_t>(s.size());
    // U8_NEXT moves i past a whole sequence by itself, so the loop has no increment, and it sets c
    // negative for an ill-formed one.
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

bool FoldedLess(const std::shared_ptr<RegNode>& node, const std::string& folded) {
    return node->folded < folded;
}

}  // namespace

std::string FoldName(const std::string& name) {
    if (IsAscii(name) || !IsValidUtf8(name) || name.size() > kMaxValueBytes)
        return LowerAscii(name);
    // Full folding may change the length: "Straße" becomes "strasse" and so equals "STRASSE".
    std::string out;
    icu::UnicodeString::fromUTF8(name).foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(out);
    return out;
}

std::shared_ptr<RegNode> RegNode::FindChild(const std::string& key) const {
    auto it = std::lower_bound(children.begin(), children.end(), key, FoldedLess);
    // lower_bound gives the first child not below the key, which may be another name or the end,
    // so both are checked.
    return it != children.end() && (*it)->folded == key ? *it : nullptr;
}

// The result points into `values`, so adding or erasing a value can leave it dangling.
RegValue* RegNode::FindValue(const std::string& key) {
    for (auto& value : values)
        if (value.folded == key)
            return &value;
    return nullptr;
}

std::shared_ptr<RegNode> RegNode::AddChild(const std::string& childName, const FILETIME& time) {
    auto child = std::make_shared<RegNode>();
    child->name = childName;
    child->folded = FoldName(childName);
    child->lastWrite = time;
    InsertChild(child);
    return child;
}

std::shared_ptr<RegNode> RegNode::RemoveChild(const std::string& key) {
    auto it = std::lower_bound(children.begin(), children.end(), key, FoldedLess);
    if (it == children.end() || (*it)->folded != key)
        return nullptr;
    auto child = *it;
    children.erase(it);
    return child;
}

void RegNode::InsertChild(std::shared_ptr<RegNode> child) {
    // The place is looked up before the move, because `child` is null afterwards.
    auto it = std::lower_bound(children.begin(), children.end(), child->folded, FoldedLess);
    children.insert(it, std::move(child));
}

void MarkDeleted(RegNode& node) {
    node.deleted = true;
    for (auto& child : node.children)
        MarkDeleted(*child);
}

DWORD SplitKeyPath(const char* path, std::vector<std::string>& levels) {
    levels.clear();
    if (path == nullptr)
        return ERROR_SUCCESS;
    std::string text(path);
    while (!text.empty() && text.back() == '\\')
        text.pop_back();
    // Only backslashes were given: "\" is an error, while "" means the key itself and succeeds.
    if (text.empty())
        return std::string(path).empty() ? ERROR_SUCCESS : ERROR_BAD_PATHNAME;
    std::size_t start = 0;
    // "Software\App" yields "Software" with end at 8, then "App" from 9, where no backslash
    // follows. On an error `levels` keeps the levels before the bad one.
    while (true) {
        std::size_t end = text.find('\\', start);
        std::string level = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (level.empty())
            return ERROR_BAD_PATHNAME;
        if (level.size() > kMaxKeyNameBytes)
            return ERROR_INVALID_PARAMETER;
        levels.push_back(std::move(level));
        if (end == std::string::npos)
            return ERROR_SUCCESS;
        start = end + 1;
    }
}

FILETIME RegistryTimeNow() {
    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    return time;
}

}  // namespace platform::registry
