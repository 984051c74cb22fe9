/*
 * Manages XML trees in memory: it creates and frees nodes through a pool, adds and reads children
 * and attributes, and loads and saves whole files. Attributes are not stored in the nodes but in
 * two parallel process-wide lists, where a node owns the run from FirstAttr to LastAttr. Lookups
 * that find nothing return one shared empty node instead of null, so calls can be chained.
 * ClearXmlAttrs makes the ranges of all existing nodes meaningless, so it must wait until no
 * tree's attributes are needed any more.
 */
#include "files/XML.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#include "files/XmlReader.h"
#include "files/XmlWriter.h"
#include "files/Zip.h"
#include "framework/CodePages.h"
#include "framework/Exceptions.h"
#include "framework/FileUtils.h"
#include "framework/Memory.h"

bool XmlTrimText = false;
bool XmlContentNodes = false;
bool XmlOdtMode = false;
bool XmlPrettyPrint = false;
int XmlReadsTooDeep = 0;

namespace {

constexpr std::size_t kInitialPoolSlots = 32768;
constexpr std::size_t kTrimmedPoolSlots = 32;
// In characters of the string's own type; a longer buffer is released before its node enters the
// pool.
constexpr std::size_t kPooledTextCapacity = 256;

// Never destroyed: pooled nodes stay reachable until the process ends.
std::vector<TXML*>& Pool() {
    static auto* pool = [] {
        auto* slots = new std::vector<TXML*>;
        slots->reserve(kInitialPoolSlots);
        return slots;
    }();
    return *pool;
}

// Clears a string, giving a large buffer back rather than keeping it in the pool.
template <typename Text>
void ClearPooled(Text& text) {
    if (text.capacity() > kPooledTextCapacity)
        Text().swap(text);
    else
        text.clear();
}

// The node is its own parent, so code that steps up from it stays on it and never meets null. A
// loop that climbs until it finds null would not end here.
TXML* MakeEmptyNode() {
    static TXML node;
    node.Parent = &node;
    return &node;
}

// Only the strings and the child list are emptied here. The other fields keep their old values in
// the pool until NewXmlNode resets them.
void ReleaseNode(TXML* node, bool overLimit) {
    if (overLimit) {
        delete node;
        return;
    }
    ClearPooled(node->Name);
    ClearPooled(node->Text);
    ClearPooled(node->FileName);
    if (node->Capacity() > 8)
        node->Clear();
    else
        node->SetCount(0);
    Pool().push_back(node);
}

// Appends one attribute to the shared lists and to node's range. A node whose range no longer
// ends the lists (another node added attributes since) gets its old attributes copied to the
// end first, so its range stays one run.
void AppendAttr(TXML* node, std::string name, std::u16string value) {
    auto& names = XmlAttrNames();
    auto& values = XmlAttrValues();
    const auto count = static_cast<std::int32_t>(names.size());
    // For example, node A owns entries 0 to 1 and node B has added entry 2. Another attribute for
    // A copies 0 and 1 to 3 and 4, the new one becomes 5, and A's range is 3 to 5. The old entries
    // stay in the lists unused. Adding all attributes of a node before moving to the next avoids
    // the copies.
    if (node->FirstAttr >= 0 && node->LastAttr != count - 1) {
        const std::int32_t first = node->FirstAttr, last = node->LastAttr;
        for (std::int32_t i = first; i <= last; ++i) {
            names.push_back(names[static_cast<std::size_t>(i)]);
            values.push_back(values[static_cast<std::size_t>(i)]);
        }
        node->FirstAttr = count;
        node->LastAttr = count + (last - first);
    }
    names.push_back(std::move(name));
    values.push_back(std::move(value));
    const auto index = static_cast<std::int32_t>(names.size()) - 1;
    if (node->FirstAttr < 0)
        node->FirstAttr = index;
    node->LastAttr = index;
}

// Compares prefix and name separately, which avoids building a joined string for each lookup. The
// first match wins if a name was added twice. The result points into the shared list, so it is
// invalid once an attribute is added or the lists are cleared.
const std::u16string* FindAttr(const TXML* node, std::string_view prefix, std::string_view name) {
    if (!node || node->FirstAttr < 0)
        return nullptr;
    const auto& names = XmlAttrNames();
    const auto& values = XmlAttrValues();
    // Clipped to the list size, so a range left over from before ClearXmlAttrs cannot read past
    // the end.
    const auto last = std::min<std::size_t>(static_cast<std::size_t>(node->LastAttr) + 1, names.size());
    for (auto i = static_cast<std::size_t>(node->FirstAttr); i < last; ++i) {
        const std::string& n = names[i];
        if (n.size() == prefix.size() + name.size() && n.compare(0, prefix.size(), prefix) == 0 &&
            n.compare(prefix.size(), std::string::npos, name) == 0)
            return &values[i];
    }
    return nullptr;
}

// The 8-bit form gets the value in the system code page.
template <typename Text>
bool CopyAttr(const TXML* node, std::string_view prefix, std::string_view name, Text& value, bool clearWhenMissing) {
    const std::u16string* found = FindAttr(node, prefix, name);
    if (!found) {
        if (clearWhenMissing)
            value.clear();
        return false;
    }
    if constexpr (std::is_same_v<Text, std::string>)
        value = WideToAnsi(*found);
    else
        value = *found;
    return true;
}

std::string WithW(std::string_view name) {
    std::string result("w:");
    result.append(name);
    return result;
}

}  // namespace

// The same node is handed to every caller, so it must not be given children, text or attributes;
// compare with this pointer to find out whether a lookup failed.
TXML* EmptyXmlNode() {
    static TXML* node = MakeEmptyNode();
    return node;
}

std::vector<std::string>& XmlAttrNames() {
    static std::vector<std::string> names;
    return names;
}

std::vector<std::u16string>& XmlAttrValues() {
    static std::vector<std::u16string> values;
    return values;
}

void ClearXmlAttrs() {
    XmlAttrNames().clear();
    XmlAttrValues().clear();
}

// Resets each field that ReleaseNode leaves alone, so a pooled node looks like a new one. A field
// added to TXML has to be reset here or there, or its value leaks from one tree into the next.
// FirstAttr -1 means no attributes.
TXML* NewXmlNode() {
    auto& pool = Pool();
    TXML* node;
    if (pool.empty()) {
        node = new TXML;
    } else {
        node = pool.back();
        pool.pop_back();
    }
    node->PreserveSpace = 0;
    node->Parent = nullptr;
    node->Tag = 0;
    node->UserA = 0;
    node->UserB = 0;
    node->FirstAttr = -1;
    node->LastAttr = -1;
    return node;
}

// Frees the node and all its descendants, but does not take it out of its parent's list; a subtree
// has to be detached first. Its attributes stay in the shared lists until ClearXmlAttrs. Null and
// the shared empty node are ignored.
void FreeXmlTree(TXML* node) {
    if (!node || node == EmptyXmlNode())
        return;
    // Walked with an explicit stack: a tree may be as deep as the reader allows.
    std::vector<TXML*> pending{node};
    std::vector<TXML*> order;
    while (!pending.empty()) {
        TXML* n = pending.back();
        pending.pop_back();
        order.push_back(n);
        // All children are read before the first node is released, because releasing empties the
        // child lists this walk depends on.
        for (int i = 0; i < n->Count(); ++i)
            pending.push_back(n->Child(i));
    }
    // The memory check costs a walk of the heap now and then: once for the whole tree.
    const bool overLimit = PoolsOverMemoryLimit();
    // Parents come before their children in order, so going backwards releases the children first.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        ReleaseNode(*it, overLimit);
}

// Deletes only the nodes waiting in the pool; nodes in live trees are not touched and may still
// return to it later.
void TrimXmlPool() {
    auto& pool = Pool();
    for (TXML* node : pool)
        delete node;
    pool.clear();
    pool.shrink_to_fit();
    pool.reserve(kTrimmedPoolSlots);
}

int PooledXmlNodeCount() { return static_cast<int>(Pool().size()); }

// The parent must be a real node: null would crash, and a child added to the shared empty node
// would turn up in later failed lookups.
TXML* XmlAddChild(TXML* parent, std::string_view name) {
    TXML* node = NewXmlNode();
    node->Name.assign(name);
    node->Parent = parent;
    parent->Add(node);
    return node;
}

TXML* XmlAddWChild(TXML* parent, std::string_view name) { return XmlAddChild(parent, WithW(name)); }

// The value is read in DefaultCodePage; text that this code page cannot hold has to go through
// XmlAddAttrW. Nothing checks for an existing attribute of the same name, so a second one is
// stored but not found.
void XmlAddAttr(TXML* node, std::string_view name, std::string_view value) {
    AppendAttr(node, std::string(name), AnsiToWideCP(value, DefaultCodePage));
}

void XmlAddAttrW(TXML* node, std::string_view name, std::u16string_view value) {
    AppendAttr(node, std::string(name), std::u16string(value));
}

void XmlAddAttrInt(TXML* node, std::string_view name, int value) {
    XmlAddAttr(node, name, std::to_string(value));
}

void XmlAddWAttr(TXML* node, std::string_view name, std::string_view value) { XmlAddAttr(node, WithW(name), value); }

void XmlAddWAttrW(TXML* node, std::string_view name, std::u16string_view value) {
    XmlAddAttrW(node, WithW(name), value);
}

void XmlAddWAttrInt(TXML* node, std::string_view name, int value) { XmlAddAttrInt(node, WithW(name), value); }

void XmlAddWVal(TXML* node, std::string_view value) { XmlAddAttr(node, "w:val", value); }

void XmlAddWValW(TXML* node, std::u16string_view value) { XmlAddAttrW(node, "w:val", value); }

// Leaves value alone when the attribute is missing, so a caller can put a default there
// beforehand.
bool XmlGetAttr(const TXML* node, std::string_view name, std::string& value) {
    return CopyAttr(node, {}, name, value, false);
}

bool XmlGetAttrW(const TXML* node, std::string_view name, std::u16string& value) {
    return CopyAttr(node, {}, name, value, false);
}

// Unlike XmlGetAttr, this empties value when the attribute is missing, so a default set beforehand
// is lost.
bool XmlGetWAttr(const TXML* node, std::string_view name, std::string& value) {
    return CopyAttr(node, "w:", name, value, true);
}

bool XmlGetWAttrW(const TXML* node, std::string_view name, std::u16string& value) {
    return CopyAttr(node, "w:", name, value, true);
}

// Looks at direct children only and returns the first match. A null node is accepted and gives the
// empty node.
TXML* XmlFindChild(const TXML* node, std::string_view name) {
    for (int i = 0; node && i < node->Count(); ++i)
        if (node->Child(i)->Name == name)
            return node->Child(i);
    return EmptyXmlNode();
}

TXML* XmlFindChildWithAttr(const TXML* node, std::string_view name, std::string_view attrName,
                           std::u16string_view value) {
    for (int i = 0; node && i < node->Count(); ++i) {
        TXML* child = node->Child(i);
        if (child->Name != name)
            continue;
        // The attribute name is matched in full, with any namespace prefix. A child without the
        // attribute does not match, even when the wanted value is empty.
        const std::u16string* found = FindAttr(child, {}, attrName);
        if (found && *found == value)
            return child;
    }
    return EmptyXmlNode();
}

TXML* XmlFindChildByTag(const TXML* node, std::int32_t tag) {
    for (int i = 0; node && i < node->Count(); ++i)
        if (node->Child(i)->Tag == tag)
            return node->Child(i);
    return EmptyXmlNode();
}

// Accepts an optional sign followed by decimal digits and nothing else, so blanks, an empty text
// or a lone sign fail. On failure value is left unchanged.
bool ParseXmlInt(std::u16string_view text, int& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        v = v * 10 + (text[i] - u'0');
        // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
        // The limit is one above the largest int to let -2147483648 through; without the minus
        // sign, 2147483648 passes here and is refused by the last test.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return false;
    value = static_cast<int>(v);
    return true;
}

int XmlGetTextInt(const TXML* node, int defaultValue) {
    int value;
    return ParseXmlInt(node->Text, value) ? value : defaultValue;
}

void XmlSetTextInt(TXML* node, int value) {
    const std::string digits = std::to_string(value);
    // The digits and the minus sign are ASCII, so each char can be widened directly to UTF-16.
    node->Text.assign(digits.begin(), digits.end());
}

// A missing file gives the empty node, as does a parse that returns it. Otherwise the root
// remembers its path for SaveXmlFile and, when roots is given, is added to that list.
TXML* LoadXmlFile(const std::u16string& path, TList* roots) {
    if (!FileExistsW(path))
        return EmptyXmlNode();
    TMemory buffer;
    buffer.LoadFromFile(path);
    TXML* root = ParseXml(buffer.View());
    // Returns before FileName is set, since the shared empty node must not be changed.
    if (root == EmptyXmlNode())
        return root;
    root->FileName = path;
    if (roots)
        roots->Add(root);
    return root;
}

// Writes to the path in root->FileName, creating its folder first when the path has one. With
// toPendingEntry the file on disk is created empty and the text is handed over in memory, with
// ownership of the buffer.
void SaveXmlFile(const TXML* root, std::string_view header, std::size_t capacity, bool toPendingEntry) {
    std::string text = XmlToString(root, header, capacity);
    const std::u16string& path = root->FileName;
    const std::u16string folder = ExtractFilePathW(path);
    if (!folder.empty() && !ForceFolders(folder))
        RaiseAbort();
    auto buffer = std::make_unique<TMemory>();
    if (toPendingEntry) {
        buffer->SaveToFile(path);  // still empty: the ZIP writer takes the text from memory
        buffer->SetString(text);
        SetPendingZipEntry(path, std::move(buffer));
        return;
    }
    buffer->SetString(text);
    buffer->SaveToFile(path);
}
