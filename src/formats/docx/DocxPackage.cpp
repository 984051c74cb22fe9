/*
 * Looks up the names, codes and attribute values of WordprocessingML and loads the XML parts of an
 * unpacked archive. Lookups by content type or relationship id first settle a normalized package
 * path, and LoadPart then parses that entry, whole or through a pull reader, together with its
 * relationships. Failures travel as the empty node or an empty path rather than as exceptions or
 * null trees, so callers test Missing() or IsEmptyXmlNode. The package owns the trees and streamed
 * texts it hands out, so a DocxPart must not be used after its package is gone.
 */
#include "formats/docx/DocxPackage.h"

#include <algorithm>
#include <cstring>

#include "files/UnpackedZip.h"
#include "files/XmlReader.h"
#include "model/Forward.h"
#include "model/FormatRecords.h"

namespace formats {

// SearchSorted needs this byte order, in which capitals come before small letters ("pStyle" before
// "pageBreakBefore"), and the index it returns is read as a DocxEl value. A new name therefore
// goes into the table and the enum at the same sorted place.
const char* const kDocxElementNames[DocxEl::Count] = {
    "autoHyphenation", "b", "bookmarkEnd", "bookmarkStart", "br", "caps", "col", "color", "cols",
    "consecutiveHyphenLimit", "contextualSpacing", "defaultTabStop", "doNotHyphenateCaps", "docDefaults", "drawing", "dstrike", "emboss",
    "endnotePr", "endnoteRef", "endnoteReference", "evenAndOddHeaders", "fldChar", "fldSimple", "footerReference",
    "footnotePr", "footnoteRef", "footnoteReference", "framePr", "headerReference", "highlight", "hyperlink",
    "hyphenationZone", "i", "imprint", "ind", "instrText", "isLgl", "jc", "keepLines", "keepNext", "kern",
    "kerning", "lang", "lnNumType", "lvl", "lvlJc", "lvlPicBulletId", "lvlRestart", "lvlText", "mirrorMargins",
    "noBreakHyphen", "noEndnote", "noProof", "numFmt", "numPr", "numRestart", "numStart", "numStyleLink", "object",
    "outline", "outlineLvl", "p", "pBdr", "pPr", "pStyle", "pageBreakBefore", "pgMar", "pgNum", "pgNumType", "pgSz",
    "pict", "pos", "position", "ptab", "r", "rFonts", "rPr", "rStyle", "sectPr", "shadow", "shd", "smallCaps",
    "softHyphen", "spacing", "start", "strike", "style", "suff", "suppressAutoHyphens", "suppressLineNumbers", "sym",
    "sz", "t", "tab", "tabs", "tbl", "tc", "titlePg", "tr", "trPr", "type", "u", "vertAlign", "w", "widowControl",
    "zoom",
};

// Bound to DocxVal by position as the element table is to DocxEl; "default" stands at default_,
// since the bare word is reserved in C++.
const char* const kDocxValueNames[DocxVal::Count] = {
    "bar", "begin", "beneathText", "bestFit", "both", "bullet", "cardinalText", "center", "character", "chicago",
    "clear", "column", "continuous", "decimal", "decimalZero", "default", "docEnd", "dot", "eachPage", "eachSect",
    "end", "even", "evenPage", "first", "fullPage", "heavy", "hyphen", "left", "lowerLetter", "lowerRoman",
    "middleDot", "none", "nothing", "numbering", "oddPage", "ordinal", "ordinalText", "page", "pageBottom",
    "paragraph", "right", "sectEnd", "separate", "space", "subscript", "superscript", "textFit", "textWrapping",
    "underscore", "upperLetter", "upperRoman",
};

namespace {

// Binary search over bytes. "center" among the 51 value names probes 25 "heavy", 12 "continuous",
// 5 "bullet", 8 "character", 6 "cardinalText" and 7, which matches.
int SearchSorted(const char* const* table, int count, std::string_view name) {
    int low = 0, high = count - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = name.compare(table[mid]);
        if (c == 0)
            return mid;
        if (c < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

// Attributes of all elements lie in shared lists, and an element holds only its index range there.
// The result points into the shared value list, so read or copy it at once. Null means the
// attribute is absent, which DocxSwitchOn tells apart from an empty value.
const std::u16string* FindAttrValue(const TXML* element, std::string_view name) {
    if (!element || !element->HasAttrs())
        return nullptr;
    const auto& names = XmlAttrNames();
    const auto& values = XmlAttrValues();
    // LastAttr is inclusive; the size test keeps the index inside the list.
    for (std::int32_t i = element->FirstAttr; i <= element->LastAttr && i < static_cast<std::int32_t>(names.size()); ++i)
        if (names[static_cast<std::size_t>(i)] == name)
            return &values[static_cast<std::size_t>(i)];
    return nullptr;
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Copies unit by unit without decoding UTF-8, so it suits ASCII only, such as content types.
std::u16string Widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// The folder part of a package path, with its final "/".
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// "." and ".." segments resolved; empty when ".." would leave the package.
std::u16string NormalizePackagePath(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::size_t at = 0;
    // The bound includes path.size(), so a path ending in "/" yields one last empty segment, which
    // is dropped like the one before a leading "/". "/word/../media//a.png" becomes "media/a.png".
    while (at <= path.size()) {
        std::size_t next = path.find(u'/', at);
        if (next == std::u16string_view::npos)
            next = path.size();
        const std::u16string_view part = path.substr(at, next - at);
        if (part == u"..") {
            if (parts.empty())
                return {};
            parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.emplace_back(part);
        }
        at = next + 1;
    }
    std::u16string out;
    for (const std::u16string& part : parts) {
        if (!out.empty())
            out += u'/';
        out += part;
    }
    return out;
}

}  // namespace

// The prefix is compared literally and no namespace is resolved. The length test makes both index
// reads valid and leaves at least one character of local name.
int DocxName(std::string_view qualifiedName) {
    if (qualifiedName.size() < 3 || qualifiedName[0] != 'w' || qualifiedName[1] != ':')
        return -1;
    return SearchSorted(kDocxElementNames, DocxEl::Count, qualifiedName.substr(2));
}

int DocxValue(std::string_view value) { return SearchSorted(kDocxValueNames, DocxVal::Count, value); }

// "nil" and "none" share 255, and FindDocxName returns the first match, so 255 turns back into
// "nil"; swapping the two changes that. These code tables are scanned in sequence and need no byte
// order.
const std::vector<DocxCode> kDocxBorderStyles = {
    {"dashDotStroked", 23}, {"dashed", 7}, {"dashSmallGap", 22}, {"dotDash", 8}, {"dotDotDash", 9}, {"dotted", 6},
    {"double", 3}, {"doubleWave", 21}, {"inset", 27}, {"nil", 255}, {"none", 255}, {"outset", 26}, {"single", 1},
    {"thick", 2}, {"thickThinLargeGap", 18}, {"thickThinMediumGap", 15}, {"thickThinSmallGap", 12},
    {"thinThickLargeGap", 17}, {"thinThickMediumGap", 14}, {"thinThickSmallGap", 11}, {"thinThickThinLargeGap", 19},
    {"thinThickThinMediumGap", 16}, {"thinThickThinSmallGap", 13}, {"threeDEmboss", 24}, {"threeDEngrave", 25},
    {"triple", 10}, {"wave", 20},
};
const std::vector<DocxCode> kDocxUnderlines = {
    {"dash", 7}, {"dashDotDotHeavy", 26}, {"dashDotHeavy", 25}, {"dashedHeavy", 23}, {"dashLong", 39},
    {"dashLongHeavy", 55}, {"dotDash", 9}, {"dotDotDash", 10}, {"dotted", 4}, {"dottedHeavy", 20}, {"double", 3},
    {"none", 0}, {"single", 1}, {"thick", 6}, {"wave", 11}, {"wavyDouble", 43}, {"wavyHeavy", 27}, {"words", 2},
};
// Colours hold blue in the high byte and red in the low one, as DocxColor returns them: "red" is
// 0x0000FF. The cast for "none" is there because 0xFF000000 exceeds a signed 32-bit value.
const std::vector<DocxCode> kDocxHighlights = {
    {"black", 0x000000}, {"blue", 0xFF0000}, {"cyan", 0xFFFF00}, {"darkBlue", 0x800000}, {"darkCyan", 0x808000},
    {"darkGray", 0x808080}, {"darkGreen", 0x008000}, {"darkMagenta", 0x800080}, {"darkRed", 0x000080},
    {"darkYellow", 0x008080}, {"green", 0x00FF00}, {"lightGray", 0xC0C0C0}, {"magenta", 0xFF00FF},
    {"none", static_cast<std::int32_t>(0xFF000000u)}, {"red", 0x0000FF}, {"white", 0xFFFFFF}, {"yellow", 0x00FFFF},
};
// Holds fewer formats than kDocxValueNames has names: "chicago" is known there but makes
// FindDocxCode return false here.
const std::vector<DocxCode> kDocxNumberFormats = {
    {"bullet", 23}, {"cardinalText", 6}, {"decimal", 0}, {"decimalZero", 22}, {"lowerLetter", 4},
    {"lowerRoman", 2}, {"none", 255}, {"ordinal", 5}, {"ordinalText", 7}, {"upperLetter", 3}, {"upperRoman", 1},
};

bool FindDocxCode(const std::vector<DocxCode>& table, std::string_view name, std::int32_t& code) {
    for (const DocxCode& entry : table)
        if (name == entry.name) {
            code = entry.code;
            return true;
        }
    return false;
}

const char* FindDocxName(const std::vector<DocxCode>& table, std::int32_t code) {
    for (const DocxCode& entry : table)
        if (entry.code == code)
            return entry.name;
    return nullptr;
}

// The path must bring its own leading "/", as nothing is put between host and path.
std::string DocxSchemaUri(std::string_view path) {
    return "http://schemas.openxmlformats.org" + std::string(path);
}

std::string DocxContentType(std::string_view suffix) {
    return "application/vnd.openxmlformats-officedocument.wordprocessingml." + std::string(suffix) + "+xml";
}

std::string DocxRelationshipType(std::string_view path) {
    return DocxSchemaUri("/officeDocument/2006/relationships") + std::string(path);
}

// A null element or one without attributes also counts as on, so the caller must first make sure
// that the switch element is present. An empty "w:val" is off.
bool DocxSwitchOn(const TXML* element) {
    const std::u16string* value = FindAttrValue(element, "w:val");
    return !value || *value == u"on" || *value == u"1" || *value == u"true";
}

// Depends on the order of CharSlot: a slot inserted inside either range becomes a toggle, while
// slots between DoubleStrike and SmallCaps are not.
bool IsCharStyleToggle(int slot) {
    return (slot >= model::CharSlot::Bold && slot <= model::CharSlot::DoubleStrike) ||
           (slot >= model::CharSlot::SmallCaps && slot <= model::CharSlot::Engrave);
}

// Unlike DocxSwitchOn, a missing attribute is off here.
bool DocxAttrSwitchOn(const TXML* element, std::string_view attribute) {
    const std::u16string* value = FindAttrValue(element, attribute);
    return value && (*value == u"on" || *value == u"1" || *value == u"true");
}

std::uint32_t DocxColor(std::u16string_view value) {
    // Eight hex digits fill the 32 bits of rgb; a longer value would shift its leading digits out.
    if (value.empty() || value == u"auto" || value.size() > 8)
        return model::kAutoColor;
    std::uint32_t rgb = 0;
    for (const char16_t c : value) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return model::kAutoColor;
        rgb = rgb << 4 | static_cast<std::uint32_t>(digit);
    }
    // Swaps red and blue: "FF8000" is read as 0xFF8000 and returned as 0x0080FF. The leading two
    // of eight digits are dropped.
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

bool ParseDocxInt(std::u16string_view text, std::int32_t& value) { return ParseXmlInt(text, value); }

std::int32_t DocxIntAttr(const TXML* element, std::string_view name, std::int32_t defaultValue) {
    const std::u16string* text = FindAttrValue(element, name);
    std::int32_t value;
    // value is uninitialized until the parse succeeds, so it is read only then; a malformed number
    // gives the default just as a missing one does.
    return text && ParseDocxInt(*text, value) ? value : defaultValue;
}

std::int32_t DocxWInt(const TXML* element, std::string_view name, std::int32_t defaultValue) {
    return DocxIntAttr(element, "w:" + std::string(name), defaultValue);
}

// A missing attribute and an empty one look the same here; where that matters, use FindAttrValue.
std::u16string DocxAttrW(const TXML* element, std::string_view name) {
    const std::u16string* text = FindAttrValue(element, name);
    return text ? *text : std::u16string();
}

std::string DocxAttr(const TXML* element, std::string_view name) { return Narrow(DocxAttrW(element, name)); }

std::u16string DocxWAttrW(const TXML* element, std::string_view name) {
    return DocxAttrW(element, "w:" + std::string(name));
}

std::string DocxWAttr(const TXML* element, std::string_view name) { return Narrow(DocxWAttrW(element, name)); }

DocxPackage::~DocxPackage() {
    for (TXML* tree : trees_)
        FreeXmlTree(tree);
}

TXML* DocxPackage::ParseEntry(const std::u16string& path, bool trimText) {
    if (path.empty())
        return EmptyXmlNode();
    std::string data;
    if (!ReadZipEntry(zip_, zip_.Prefix + path, data))
        return EmptyXmlNode();
    // The parser takes its trimming from this global, so the caller's setting is put back after
    // the parse.
    const bool savedTrim = XmlTrimText;
    XmlTrimText = trimText;
    TXML* root = ParseXml(data);
    XmlTrimText = savedTrim;
    // The empty node is neither given a file name nor listed for freeing.
    if (IsEmptyXmlNode(root))
        return root;
    root->FileName = path;
    trees_.push_back(root);
    return root;
}

// Matched by the reader's address, so copies of a part find the same record; a part loaded whole
// has no stream and gives null.
DocxPackage::StreamedPart* DocxPackage::FindStreamed(const DocxPart& part) {
    for (const auto& streamed : streamed_)
        if (part.stream && streamed->reader.get() == part.stream)
            return streamed.get();
    return nullptr;
}

bool DocxPackage::ReadTextAgain(DocxPart& part) {
    StreamedPart* streamed = FindStreamed(part);
    if (!streamed)
        return false;
    if (streamed->text.empty()) {
        // Takes the first reading's share off before the entry is read again. With a total of 900
        // and 300 counted for this part, it drops to 600 and a repeat of 300 restores 900. The min
        // keeps the unsigned total from wrapping.
        zip_.ReadTotal -= std::min(zip_.ReadTotal, streamed->counted);
        const std::uint64_t readBefore = zip_.ReadTotal;
        if (!ReadZipEntry(zip_, zip_.Prefix + part.path, streamed->text))
            return false;
        streamed->counted = zip_.ReadTotal - readBefore;
    }
    // The view stays valid as long as the package: each StreamedPart has its own heap block, which
    // does not move when streamed_ grows.
    part.text = streamed->text;
    return true;
}

std::unique_ptr<TXmlSource> DocxPackage::ReopenPart(const DocxPart& part) {
    return part.path.empty() ? nullptr : OpenZipXmlEntry(zip_, zip_.Prefix + part.path, false);
}

// The tree is kept until the package goes, even for a small piece, so memory grows with each
// successful call.
TXML* DocxPackage::ParseText(std::string_view text, bool trimText) {
    const bool savedTrim = XmlTrimText;
    XmlTrimText = trimText;
    TXML* root = ParseXml(text);
    XmlTrimText = savedTrim;
    if (!IsEmptyXmlNode(root))
        trees_.push_back(root);
    return root;
}

DocxPart DocxPackage::LoadPart(const std::u16string& path, bool trimText, std::vector<std::string> streamPath,
                               bool unpackAsRead) {
    DocxPart part;
    part.path = path;
    part.relationships = EmptyXmlNode();
    if (streamPath.empty()) {
        part.root = ParseEntry(path, trimText);
    } else {
        // Allocated before the text is read, because the reader and part.text refer to the string
        // inside it, which must stay at one address.
        auto streamed = std::make_unique<StreamedPart>();
        const std::uint64_t readBefore = zip_.ReadTotal;
        std::unique_ptr<TXmlSource> source;
        if (unpackAsRead && !path.empty())
            source = OpenZipXmlEntry(zip_, zip_.Prefix + path);
        // An empty path is tested first, so the prefix alone is never looked up as an entry.
        if (path.empty() || (unpackAsRead ? !source : !ReadZipEntry(zip_, zip_.Prefix + path, streamed->text))) {
            part.root = EmptyXmlNode();
        } else {
            const bool savedTrim = XmlTrimText;
            XmlTrimText = trimText;
            streamed->reader = source ? std::make_unique<TXmlPullReader>(std::move(source), std::move(streamPath))
                                      : std::make_unique<TXmlPullReader>(streamed->text, std::move(streamPath));
            part.root = streamed->reader->ReadHead();
            XmlTrimText = savedTrim;
            part.stream = streamed->reader.get();
            part.text = streamed->text;
            streamed->counted = zip_.ReadTotal - readBefore;
            // streamed is null after this move; everything needed from it has to be taken above.
            streamed_.push_back(std::move(streamed));
            if (!IsEmptyXmlNode(part.root)) {
                part.root->FileName = path;
                trees_.push_back(part.root);
            }
        }
    }
    if (part.Missing())
        return part;
    const std::u16string folder = FolderOf(path);
    const std::u16string name = path.substr(folder.size());
    // "word/document.xml" has its relationships in "word/_rels/document.xml.rels". Without that
    // entry this is the empty node, and the part still counts as loaded.
    part.relationships = ParseEntry(folder + u"_rels/" + name + u".rels", false);
    return part;
}

std::u16string DocxPackage::FindPathByContentType(const TXML* contentTypes, std::string_view suffix,
                                                  std::string_view prefix) {
    // The whole string is compared, so with the default prefix the suffix must carry the rest,
    // such as "wordprocessingml.styles+xml". DocxContentType, by contrast, adds those pieces
    // itself.
    const std::u16string wanted = Widen(std::string(prefix) + std::string(suffix));
    for (int i = 0; contentTypes && i < contentTypes->Count(); ++i) {
        const TXML* child = contentTypes->Child(i);
        if (child->Name != "Override" || DocxAttrW(child, "ContentType") != wanted)
            continue;
        std::u16string path = NormalizePackagePath(DocxAttrW(child, "PartName"));
        // An Override whose part name normalizes to nothing is passed over, and a later one may
        // still match.
        if (!path.empty())
            return path;
    }
    return {};
}

DocxPart DocxPackage::FindPartByContentType(const TXML* contentTypes, std::string_view suffix, bool trimText,
                                            std::string_view prefix) {
    const std::u16string path = FindPathByContentType(contentTypes, suffix, prefix);
    if (!path.empty())
        return LoadPart(path, trimText);
    DocxPart none;
    none.root = none.relationships = EmptyXmlNode();
    return none;
}

std::u16string DocxPackage::ResolveTarget(const DocxPart& owner, const std::u16string& target) {
    std::u16string t = target;
    std::replace(t.begin(), t.end(), u'\\', u'/');
    // A leading "/" counts from the package root, anything else from the owner's folder: for
    // "word/document.xml", "media/a.png" gives "word/media/a.png" and "../a.xml" gives "a.xml".
    if (!t.empty() && t[0] == u'/')
        return NormalizePackagePath(t);
    return NormalizePackagePath(FolderOf(owner.path) + t);
}

TXML* DocxPackage::FindRelationship(const DocxPart& owner, std::u16string_view id) {
    const TXML* rels = owner.relationships;
    for (int i = 0; rels && i < rels->Count(); ++i) {
        TXML* child = rels->Child(i);
        if (child->Name == "Relationship" && DocxAttrW(child, "Id") == id)
            return child;
    }
    return EmptyXmlNode();
}

DocxPart DocxPackage::FindPartByRelationship(const DocxPart& owner, std::u16string_view id, bool trimText) {
    const TXML* relationship = FindRelationship(owner, id);
    const std::u16string target = DocxAttrW(relationship, "Target");
    // An external target lies outside the package, so it gets no path and comes back as a missing
    // part, like an unknown id.
    const std::u16string path = target.empty() || DocxAttr(relationship, "TargetMode") == "External"
                                    ? std::u16string()
                                    : ResolveTarget(owner, target);
    if (path.empty()) {
        DocxPart none;
        none.root = none.relationships = EmptyXmlNode();
        return none;
    }
    return LoadPart(path, trimText);
}

}  // namespace formats
