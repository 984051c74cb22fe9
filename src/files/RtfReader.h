// The RTF reader: the group and text loop, the group-state stack, Unicode and hexadecimal
// characters, and the ends of paragraphs, cells, rows and sections. The control words that set
// formatting are acted on in RtfFormatting.cpp; both share RtfReadContext.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/OpenContext.h"
#include "files/RtfDestinations.h"
#include "files/RtfKeywords.h"
#include "model/FormatRecords.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Tables.h"

namespace files {

namespace RtfFlag {
enum : std::uint16_t {
    Mac = 0x0001,
    StyleSheet = 0x0002,
    Note = 0x0004,
    Endnote = 0x0008,
    HeaderFooter = 0x0010,
    SkipText = 0x0020,
    TocResult = 0x0040,
    FieldInstruction = 0x0080,
    ListPicture = 0x0100,
    ListOverride = 0x0200,
    OverrideStartAt = 0x0400,
    Shape = 0x0800,
    PictureProperties = 0x1000,
    PendingBorders = 0x2000,
    DropCapMade = 0x4000,
    IntoString = 0x8000,
};
}  // namespace RtfFlag

// Deeper nesting than this fails the read: RTF comes from outside.
inline constexpr int kMaxRtfGroupDepth = 4096;
// Rows of one read; further row ends end paragraphs.
inline constexpr int kMaxRtfRows = 32768;

struct RtfGroupState {
    model::CharFormat chars;
    model::ParFormat par;
    int unicodeSkip;
    bool skipText;
    std::uint32_t textPage;
};

struct RtfFontEntry {
    std::int32_t number;
    std::int32_t docFont;
    std::uint32_t doubleBytePage = 0;  // the page of a double-byte character set, else 0
};

// The double-byte code page that a font table's \fcharset gives text in (932, 936, 949, 950,
// or 10001 for Mac Japanese); 0 for single-byte character sets.
std::uint32_t RtfDoubleBytePage(std::int32_t charset, bool mac);

// Settings a file carries for the document beyond what TDoc keeps; the open flow takes them.
struct RtfDocumentSettings {
    bool widowControl = false;
    std::int32_t defaultLanguageCoding = 0;
    std::int32_t zoomKind = 0;
    std::int32_t zoomPercent = 0;  // 0: none given
    std::int32_t version = 0;
    bool collapsedHeadings = false;
    bool hasTables = false;
    bool vodediDaru = false;
    bool shapeSelection = false;
    std::int32_t tableSelectionType = 0;
    std::int32_t writingTarget[3] = {0, -1, 2};  // amount, the count it relates to, kind
    std::int32_t caretChar = 0, caretParagraph = 0;
    std::int32_t dateParts[6] = {};  // yr, mo, dy, hr, min, sec
};

// Services of higher layers the reader asks for; start-up installs the program's own. Without
// them a character is taken as Windows-1252 when that page holds it, and Mac text is stored
// as it stands.
struct RtfTextServices {
    unsigned (*codePageOfChar)(char16_t c) = nullptr;  // 0 when no ANSI page holds it
    void (*macRomanToAnsi)(char* bytes, std::size_t count) = nullptr;
};
void SetRtfTextServices(const RtfTextServices& services);

class RtfReadContext {
public:
    explicit RtfReadContext(OpenContext& context);

    OpenContext& open;
    model::TDoc& doc;
    std::uint16_t flags = 0;
    std::uint32_t codePage = 1252;
    model::CharFormat chars;
    int unicodeSkip = 1;
    std::vector<RtfGroupState> stack;
    model::TSection* section;
    model::TableRowRecord row{};
    model::TableCell cell{};
    int endedCells = 0;
    // Horizontal merges: the cell being defined continues the one before it ("clmrg"); bit i of
    // the row's mask marks its cell i so.
    bool cellJoinsPrevious = false;
    std::uint64_t joinedCells = 0;
    int rowsRead = 0;
    int column = 1;
    model::Border* borderTarget = nullptr;
    std::int32_t parShading = 0;
    std::uint32_t parPattern = model::kAutoColor;
    std::int32_t charShading = 0;
    std::uint32_t charPattern = model::kAutoColor;
    std::int32_t dropCapKind = 0, dropCapLines = 0, dropCapDistance = 0;
    std::int32_t tabKind = 0, tabLeader = 0;
    std::int32_t rowWidthType = 0;
    std::vector<RtfFontEntry> fonts;
    std::vector<std::uint32_t> colors;
    RtfDocumentSettings settings;
    // Fallback characters still to pass over after \u.
    int pendingSkip = 0;
    bool documentGroupClosed = false;  // the brace that closes the whole document was read
    // The double-byte page of the current font (0: single-byte text), and a lead byte of such
    // text waiting for its trail byte.
    std::uint32_t textPage = 0;
    std::uint8_t pendingLead = 0;
    // Document tables being read (RtfDestinations.cpp).
    RtfTableState tables;
    // Document objects being read (RtfObjects.cpp).
    int story = model::Story::Main;  // the story that paragraph ends add to
    model::TField* field = nullptr;  // the field made from the last instruction
    int fieldNesting = 0;
    int objectNesting = 0;           // object destinations read inside one another
    bool shapeFieldResult = false;   // reading the result of a SHAPE field
    std::unordered_set<std::u16string> bookmarkNames;  // of this read
    // Open objects that began before the header or footer being read: a bookmark there ends
    // only bookmarks it started itself.
    std::size_t storyOpenObjects = 0;
    model::TPar* lastPictureParagraph = nullptr;  // where the last inline picture went
    int lastPictureEnd = -1;                      // the stream offset after its tag
    model::TPar* notesParagraph = nullptr;        // the paragraph that the last note is in
    int notesInParagraph = 0;
    model::TShape* shape = nullptr;  // the shape being read, owned by its reader
    std::string shapePropertyName;
    std::vector<model::TShape*> listPictures;  // owned by the document

    model::ParFormat& Par() { return open.paragraph->format; }
    bool SkipText() const { return (flags & RtfFlag::SkipText) != 0; }
    // The marks a paste sets on its transfer document: where the text will go.
    bool PasteNotMainText() const { return doc.Switch(model::DocSwitch::FragmentLoad); }
    bool PasteIntoNote() const { return doc.Switch(model::DocSwitch::ShapesInlineOnly); }
    bool PasteIntoTable() const { return doc.Switch(model::DocSwitch::TargetInTable); }
    bool NoTables() const { return doc.Switch(model::DocSwitch::NoTables); }
    // A target that takes neither notes' sections nor headers: outside the main text or in a cell.
    bool RestrictedPaste() const { return PasteNotMainText() || PasteIntoTable(); }
};

// Reads a whole RTF document (format 0, or 4 after its 42-byte header) into the context's
// document. False when the input could not be read to its end; what was read stays.
bool ReadRtf(OpenContext& context, int format = 0);

// Services of the loop that the control words use.
void SetRtfCharAttr(RtfReadContext& rc, int slot, std::int32_t value);
// \fN: the font of that number in the font table, and the page its text is in.
void SelectRtfFont(RtfReadContext& rc, std::int32_t number);
void AppendRtfCode(RtfReadContext& rc, std::uint8_t code);
bool AppendRtfSpecialChar(RtfReadContext& rc, std::uint8_t byte);
// Bytes of the file's text; a Mac file's go through the Mac Roman conversion unless they are
// already in the Windows code page (made from \u, \'quote words and symbol codes).
void AppendRtfText(RtfReadContext& rc, const std::uint8_t* bytes, int count, bool windowsBytes = false);
void ReadRtfUnicodeChar(RtfReadContext& rc, const RtfToken& token);
// Stores one UTF-16 unit of text as a \u character would be.
void AppendRtfWideChar(RtfReadContext& rc, char16_t unit);
void EndRtfParagraph(RtfReadContext& rc);
void EndRtfCell(RtfReadContext& rc);
void EndRtfRow(RtfReadContext& rc);
void EndRtfSection(RtfReadContext& rc);
// The table row being read, set aside while a header, footer or note reads tables of its own:
// the aside form starts a row afresh, the restore puts the saved one back.
struct RtfRowAside {
    model::TableRowRecord row;
    model::TableCell cell;
    int endedCells;
    std::uint64_t joinedCells;
    bool cellJoinsPrevious;
};
RtfRowAside SetRtfRowAside(RtfReadContext& rc);
void RestoreRtfRow(RtfReadContext& rc, const RtfRowAside& aside);
// Pending tab stops and borders become attributes of the paragraph being built.
void StorePendingParagraphTables(RtfReadContext& rc);
// A paragraph that starts a story (a header, a note) carries the character format in effect.
void TagCurrentCharacterFormat(const RtfReadContext& rc, model::TPar& par);
std::uint32_t RtfColor(const RtfReadContext& rc, std::int32_t number);
std::int32_t FindRtfFont(const RtfReadContext& rc, std::int32_t number);
// The code of a byte of text that has one (tab, dashes, no-break space, soft hyphen), else 0.
std::uint8_t RtfSpecialByteCode(std::uint8_t byte);
std::uint8_t RtfSpecialWideCode(char16_t c);

// The group loop for readers of destinations: push a state, read the group's content up to its
// "}" (consumed), pop the state.
void PushRtfGroupState(RtfReadContext& rc);
void PopRtfGroupState(RtfReadContext& rc);
void ReadRtfGroupContent(RtfReadContext& rc);
// From just past a "{", passes over the rest of the group.
void SkipRtfGroup(OpenContext& open);
// Cuts out the control word at open.pos (just past its backslash); its index, -1 if unknown.
int TakeRtfControlWord(OpenContext& open, RtfToken& token);
// Passes over count bytes of \bin data, never past the end of the data; nothing when negative.
void SkipRtfBinary(OpenContext& open, std::int32_t count);

// Acts on one control word (RtfFormatting.cpp); words it does not know are ignored.
void ReadRtfControlWord(RtfReadContext& rc, const RtfToken& token, int index);
// The "pard" reset of the paragraph being built.
void ResetRtfParagraph(RtfReadContext& rc);

}  // namespace files
