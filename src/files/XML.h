// The small XML tree of the package formats: pooled nodes, the reader (UTF-8 in, one text per
// element) and the writer (UTF-8 out, to a file or to the ZIP writer's pending entry).
//
// Trees, the pool, the shared attribute lists and the switches belong to the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Classes.h"

// One element; its items are its child nodes (TXML*) in document order.
class TXML : public TList {
public:
    // Element name with its prefix; for a private comment the name before "=".
    std::string Name;
    // All character data directly inside the element, joined in order.
    std::u16string Text;
    // The node's range in the shared attribute lists, −1 when it has none.
    std::int32_t FirstAttr = -1;
    std::int32_t LastAttr = -1;
    // 1: whitespace is kept when reading (xml:space, inherited); on a root it also makes the
    // writer add xml:space="preserve" where text starts or ends with a space.
    std::uint8_t PreserveSpace = 0;
    std::u16string FileName;
    // Set by the reader and by XmlAddChild; the empty node points to itself.
    TXML* Parent = nullptr;
    // Non-zero marks a private comment for the writer; readers may use it as a tag number.
    std::int32_t Tag = 0;
    std::int32_t UserA = 0;
    std::int32_t UserB = 0;

    TXML* Child(int index) const { return GetAs<TXML>(index); }
    bool HasAttrs() const { return FirstAttr >= 0; }
};

// The node every failed lookup returns; lookups on it give it again, so chains of lookups are
// safe. It is never pooled or freed.
TXML* EmptyXmlNode();
inline bool IsEmptyXmlNode(const TXML* node) { return node == EmptyXmlNode(); }

// Program-wide switches, set by the readers and writers of the package formats.
extern bool XmlTrimText;      // trim text not under xml:space="preserve" (the DOCX readers)
extern bool XmlContentNodes;  // text pieces become "content:qlr" children in order
extern bool XmlOdtMode;       // ODT rules for trimming; xml:space is not looked at
extern bool XmlPrettyPrint;   // the writer starts each element on a new line

// Elements nested deeper than this make the whole read fail (the empty node); each such read
// is counted, so that an open that fails can say why.
inline constexpr int kMaxXmlDepth = 4096;
extern int XmlReadsTooDeep;

// The shared attribute lists: names and values side by side; a node's attributes are the
// entries FirstAttr … LastAttr. The code that builds or reads trees empties them.
std::vector<std::string>& XmlAttrNames();
std::vector<std::u16string>& XmlAttrValues();
void ClearXmlAttrs();

// Node pool.
TXML* NewXmlNode();
// Gives a node and all its descendants back to the pool; null and the empty node are ignored.
void FreeXmlTree(TXML* node);
// Frees every pooled node (housekeeping).
void TrimXmlPool();
int PooledXmlNodeCount();

// Building trees. 8-bit values are text in the system code page, as the 8-bit look-ups give.
TXML* XmlAddChild(TXML* parent, std::string_view name);
TXML* XmlAddWChild(TXML* parent, std::string_view name);  // "w:" + name
void XmlAddAttr(TXML* node, std::string_view name, std::string_view value);
void XmlAddAttrW(TXML* node, std::string_view name, std::u16string_view value);
void XmlAddAttrInt(TXML* node, std::string_view name, int value);
void XmlAddWAttr(TXML* node, std::string_view name, std::string_view value);
void XmlAddWAttrW(TXML* node, std::string_view name, std::u16string_view value);
void XmlAddWAttrInt(TXML* node, std::string_view name, int value);
void XmlAddWVal(TXML* node, std::string_view value);
void XmlAddWValW(TXML* node, std::u16string_view value);

// Lookups. The 8-bit forms give the value in the system code page. XmlGetAttr leaves the output
// alone when the attribute is missing; XmlGetWAttr clears it.
bool XmlGetAttr(const TXML* node, std::string_view name, std::string& value);
bool XmlGetAttrW(const TXML* node, std::string_view name, std::u16string& value);
bool XmlGetWAttr(const TXML* node, std::string_view name, std::string& value);
bool XmlGetWAttrW(const TXML* node, std::string_view name, std::u16string& value);
TXML* XmlFindChild(const TXML* node, std::string_view name);
TXML* XmlFindChildWithAttr(const TXML* node, std::string_view name, std::string_view attrName,
                           std::u16string_view value);
TXML* XmlFindChildByTag(const TXML* node, std::int32_t tag);
// A decimal integer of the whole text (a sign allowed, 32 bits); false for anything else.
bool ParseXmlInt(std::u16string_view text, int& value);
int XmlGetTextInt(const TXML* node, int defaultValue);
void XmlSetTextInt(TXML* node, int value);

// Reads a file with ParseXml (XmlReader.h). A missing file gives the empty node; a file that
// exists but cannot be read raises Exception. The root gets FileName and is appended to roots
// when given.
TXML* LoadXmlFile(const std::u16string& path, TList* roots = nullptr);

// Writes root, serialized by XmlToString (XmlWriter.h), to its FileName, creating the folder
// when missing. With toPendingEntry an empty file is written there and the text is kept for the
// next TZipFile::AddFile of that path. A file that cannot be written raises the silent abort.
void SaveXmlFile(const TXML* root, std::string_view header, std::size_t capacity, bool toPendingEntry);
