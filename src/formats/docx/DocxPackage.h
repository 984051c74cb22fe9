// What the DOCX reader and writer share: the element and value names they recognise, the
// on/off, colour and unit conventions of WordprocessingML, the value tables used in both
// directions, the package's URIs and content types, and the reader's look-up of parts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/XML.h"
#include "files/XmlReader.h"

class TUnpackedZip;

namespace formats {

// The recognised local element names ("w:" stripped), byte-sorted; DocxName gives the index.
namespace DocxEl {
enum : int {
    autoHyphenation, b, bookmarkEnd, bookmarkStart, br, caps, col, color, cols, consecutiveHyphenLimit,
    contextualSpacing,
    defaultTabStop, doNotHyphenateCaps, docDefaults, drawing, dstrike, emboss, endnotePr, endnoteRef,
    endnoteReference, evenAndOddHeaders, fldChar, fldSimple, footerReference, footnotePr, footnoteRef,
    footnoteReference, framePr, headerReference, highlight, hyperlink, hyphenationZone, i, imprint, ind,
    instrText, isLgl, jc, keepLines, keepNext, kern, kerning, lang, lnNumType, lvl, lvlJc, lvlPicBulletId,
    lvlRestart, lvlText, mirrorMargins, noBreakHyphen, noEndnote, noProof, numFmt, numPr, numRestart,
    numStart, numStyleLink, object, outline, outlineLvl, p, pBdr, pPr, pStyle, pageBreakBefore, pgMar,
    pgNum, pgNumType, pgSz, pict, pos, position, ptab, r, rFonts, rPr, rStyle, sectPr, shadow, shd,
    smallCaps, softHyphen, spacing, start, strike, style, suff, suppressAutoHyphens, suppressLineNumbers,
    sym, sz, t, tab, tabs, tbl, tc, titlePg, tr, trPr, type, u, vertAlign, w, widowControl, zoom,
    Count
};
}  // namespace DocxEl

namespace DocxVal {
enum : int {
    bar, begin, beneathText, bestFit, both, bullet, cardinalText, center, character, chicago, clear, column,
    continuous, decimal, decimalZero, default_, docEnd, dot, eachPage, eachSect, end, even, evenPage,
    first, fullPage, heavy, hyphen, left, lowerLetter, lowerRoman, middleDot, none, nothing, numbering,
    oddPage, ordinal, ordinalText, page, pageBottom, paragraph, right, sectEnd, separate, space, subscript,
    superscript, textFit, textWrapping, underscore, upperLetter, upperRoman,
    Count
};
}  // namespace DocxVal

extern const char* const kDocxElementNames[DocxEl::Count];
extern const char* const kDocxValueNames[DocxVal::Count];

// The index of a "w:" element's local name in the element table; -1 for another prefix or a
// name outside it. Byte-wise, so case-sensitive.
int DocxName(std::string_view qualifiedName);
// The index of an enumerated value in the value table, -1 when absent.
int DocxValue(std::string_view value);

// A name = code pair of the shared value tables.
struct DocxCode {
    const char* name;
    std::int32_t code;
};
extern const std::vector<DocxCode> kDocxBorderStyles;
extern const std::vector<DocxCode> kDocxUnderlines;
extern const std::vector<DocxCode> kDocxHighlights;
extern const std::vector<DocxCode> kDocxNumberFormats;
// False, leaving code alone, for a name outside the table.
bool FindDocxCode(const std::vector<DocxCode>& table, std::string_view name, std::int32_t& code);
// The first name with that code; null when none has it.
const char* FindDocxName(const std::vector<DocxCode>& table, std::int32_t code);

std::string DocxSchemaUri(std::string_view path);
std::string DocxContentType(std::string_view suffix);
std::string DocxRelationshipType(std::string_view path);

// On/off switches: absent "w:val", "on", "1" or "true" is on. While styles are read an on
// switch gives 129 (kToggleOpposite).
bool DocxSwitchOn(const TXML* element);
// The character attributes a character style switches (bold, italic, capitals and the like):
// a run takes them on or off, whatever number the style holds.
bool IsCharStyleToggle(int slot);
bool DocxAttrSwitchOn(const TXML* element, std::string_view attribute);
// "auto" and anything unparsable: kAutoColor; else RRGGBB as a Windows colour.
std::uint32_t DocxColor(std::u16string_view value);
// A decimal integer of the whole text (sign allowed); false for anything else.
bool ParseDocxInt(std::u16string_view text, std::int32_t& value);
// The integer value of an attribute by exact name, or defaultValue.
std::int32_t DocxIntAttr(const TXML* element, std::string_view name, std::int32_t defaultValue);
// The same for "w:" + name.
std::int32_t DocxWInt(const TXML* element, std::string_view name, std::int32_t defaultValue);
std::string DocxWAttr(const TXML* element, std::string_view name);
std::u16string DocxWAttrW(const TXML* element, std::string_view name);
std::string DocxAttr(const TXML* element, std::string_view name);
std::u16string DocxAttrW(const TXML* element, std::string_view name);
// "w:val".
inline std::string DocxWVal(const TXML* element) { return DocxWAttr(element, "val"); }

// A parsed part of the package: its tree, its package path and its relationships.
struct DocxPart {
    TXML* root = nullptr;  // the empty node when missing
    std::u16string path;   // package path with "/" ("word/document.xml")
    TXML* relationships = nullptr;
    // The reader of the streamed element's children (such as the document's body), when the
    // part was loaded streamed, and the part's text it reads; the package owns both.
    TXmlPullReader* stream = nullptr;
    std::string_view text;
    bool Missing() const { return !root || IsEmptyXmlNode(root); }
};

// Parses package parts from the unpacked archive; every tree it made is freed with it.
class DocxPackage {
public:
    explicit DocxPackage(TUnpackedZip& zip) : zip_(zip) {}
    ~DocxPackage();
    DocxPackage(const DocxPackage&) = delete;
    DocxPackage& operator=(const DocxPackage&) = delete;

    // The entry parsed as XML (text trimming as asked); the empty node when absent or unreadable.
    TXML* ParseEntry(const std::u16string& path, bool trimText);
    // Reads the whole text of a part streamed as it was unpacked, when it is wanted after all
    // (it counts once against the archive's read limit).
    bool ReadTextAgain(DocxPart& part);
    // The part's text from its start once more, as it is unpacked (not counted again against
    // the read limit); null when it cannot be read.
    std::unique_ptr<TXmlSource> ReopenPart(const DocxPart& part);
    // A piece of a part's text (one element of a streamed part, say) parsed as ParseEntry does.
    TXML* ParseText(std::string_view text, bool trimText);
    // The part with its relationships; the path is taken as it stands. Given streamPath (the
    // streamed element and its ancestors from the root down, as TXmlPullReader takes it), the
    // streamed element's children stay out of the tree, to be read one at a time with the
    // part's stream: a document's body or a styles part then never sits in memory as a whole
    // tree. unpackAsRead, the stream reads the part as it is unpacked, and its text is never
    // held whole (the part's text stays empty).
    DocxPart LoadPart(const std::u16string& path, bool trimText, std::vector<std::string> streamPath = {},
                      bool unpackAsRead = false);
    // The path the Override of the content types with prefix + suffix names; empty when none.
    static std::u16string FindPathByContentType(const TXML* contentTypes, std::string_view suffix,
                                                std::string_view prefix = kOfficeDocumentPrefix);
    // The part of that path.
    DocxPart FindPartByContentType(const TXML* contentTypes, std::string_view suffix, bool trimText,
                                   std::string_view prefix = kOfficeDocumentPrefix);
    // The relationship's target, resolved against the owner's folder; empty when absent.
    static std::u16string ResolveTarget(const DocxPart& owner, const std::u16string& target);
    // The Relationship element of that Id in the owner's relationships (the empty node when none).
    static TXML* FindRelationship(const DocxPart& owner, std::u16string_view id);
    DocxPart FindPartByRelationship(const DocxPart& owner, std::u16string_view id, bool trimText);
    TUnpackedZip& Zip() { return zip_; }

    static constexpr std::string_view kOfficeDocumentPrefix = "application/vnd.openxmlformats-officedocument.";

private:
    TUnpackedZip& zip_;
    std::vector<TXML*> trees_;
    // A streamed part's text (none when read as unpacked) and its reader, kept until the
    // package goes.
    struct StreamedPart {
        std::string text;
        std::unique_ptr<TXmlPullReader> reader;
        std::uint64_t counted = 0;  // against the read limit
    };
    StreamedPart* FindStreamed(const DocxPart& part);
    std::vector<std::unique_ptr<StreamedPart>> streamed_;
};

}  // namespace formats
