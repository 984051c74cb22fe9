// Paragraphs: TPar with its encoded ParagraphStream (text bytes interleaved with 7-byte tags),
// the one-byte-per-character plain text, the UTF-16 copy, normalisation, and the helpers that
// build streams and formatted-text blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/Memory.h"
#include "model/FormatRecords.h"
#include "model/Forward.h"

namespace model {

class TDoc;
class TSection;
class TStyle;

// A tag: 0, type, 32-bit little-endian value, 1.
inline constexpr int kTagSize = 7;

namespace TagType {
enum : std::uint8_t {
    LastAttribute = 22,  // 0-22 set the CharFormat slot of that number
    Special = 23,        // a special character (CharCode)
    Wide = 24,           // a UTF-16 unit outside the font's code page
    SectionBreak = 25,   // value: handle of the TSection the break closes
    CellEnd = 26,
    RowEnd = 27,         // value: handle of the row object
    Shape = 28,          // value: handle of the TShape
    ObjectStart = 29,    // value: handle of the TField
    ObjectEnd = 30,
};
}  // namespace TagType

inline constexpr std::uint32_t kAttributeTags = 0x007FFFFFu;
inline constexpr std::uint32_t kCharacterTags = 0x1F800000u;
inline constexpr std::uint32_t kObjectTags = 0x60000000u;
inline constexpr std::uint32_t kZeroWidthTags = 0x607FFFFFu;
// Types above 31 belong to no set.
inline bool TagInSet(std::uint32_t set, int type) { return type >= 0 && type < 32 && ((set >> type) & 1u); }

namespace CharCode {
enum : std::uint8_t {
    ParagraphEnd = 2,
    SectionBreak = 3,
    CellEnd = 4,
    RowEnd = 5,
    ColumnBreak = 6,
    LineBreak = 7,
    PageBreak = 8,
    Tab = 9,
    Picture = 10,
    NonBreakingSpace = 11,
    NonBreakingHyphen = 12,
    EmDash = 13,
    EnDash = 14,
    OptionalHyphen = 15,
    NoteNumber = 16,
    WideChar = 17,
    EnSpace = 18,
    EmSpace = 19,
    QuarterEmSpace = 20,
};
}  // namespace CharCode

// The code of the special character an input character up to 255 stands for (tab, the breaks,
// the hyphens, the dashes, the no-break space); with wide also the Unicode forms beyond
// (soft hyphen, the spaces, U+2011, U+2013, U+2014). 0 for any other character.
std::uint8_t SpecialCharCodeOf(std::uint32_t c, bool wide);

namespace ParFlag {
enum : std::uint16_t {
    LaidOut = 0x0001,
    Normalized = 0x0002,
    // The box layout places the paragraph only up to forcedEndOffset: no line runs past it.
    ForcedEnd = 0x0004,
    Auxiliary = 0x0008,
    NeedsWide = 0x0010,
    WideValid = 0x0020,
    WordListValid = 0x0040,
    VerticalOffset = 0x0080,
    HasInlineShape = 0x0100,
    AnchorsShapes = 0x0200,
    LineBuildState = 0x0400,
    HasHorizontalRule = 0x0800,
    DropCap = 0x1000,
    // What normalisation recomputes or invalidates.
    NormalizeCleared = 0x1BF0,
};
}  // namespace ParFlag

// Document-object kinds met in object tags.
namespace DocObjectKind {
enum : int { Field = 0, Bookmark = 1, NoteBody = 2, NoteReference = 3, NoteNumber = 4,
             HeaderFooter = 5, ShapeAnchor = 7, DropCap = 8, Unknown = 255 };
}  // namespace DocObjectKind
inline constexpr int kWordFieldIndexEntry = 4;
inline constexpr int kWordFieldSymbol = 57;
inline constexpr int kWordFieldHyperlink = 88;

struct DocObjectFacts {
    int kind = DocObjectKind::Unknown;
    int wordFieldCode = -1;       // for fields (kind 0)
    std::uint32_t shape = 0;      // for shape anchors (kind 7)
};

class TPar;

// What normalisation must learn about the objects behind tag values. Without an installed
// implementation the document objects (TField) and shapes answer for themselves.
class ParagraphObjects {
public:
    virtual ~ParagraphObjects() = default;
    virtual DocObjectFacts ObjectFacts(std::uint32_t field) = 0;
    virtual bool IsHorizontalRule(std::uint32_t shape) = 0;
    // A shape learns where it stands: the paragraph, its character index and, for an anchored
    // shape, the anchoring object (0 for a shape character).
    virtual void ShapePlaced(std::uint32_t shape, TPar& paragraph, int charIndex,
                             std::uint32_t anchor) = 0;
};
// Not owned; null restores the objects' own answers.
void SetParagraphObjects(ParagraphObjects* objects);
// What the installed implementation says of a document object.
DocObjectFacts GetDocObjectFacts(std::uint32_t field);

// The character set of a document-font table entry. Without an installed lookup the program's
// font manager answers; without either every font counts as ANSI (0).
using FontCharsetLookup = int (*)(std::int32_t fontIndex);
void SetFontCharsetLookup(FontCharsetLookup lookup);
int FontCharsetOf(std::int32_t fontIndex);
// The code page a paragraph's 8-bit text is converted with: SYMBOL fonts and pages below 1250
// read as 1252, so every byte gives exactly one UTF-16 unit.
unsigned ParagraphCodePage(std::int32_t fontIndex);

// The layout engine's line building and line pool, installed at start-up.
using ParagraphLineBuilder = void (*)(TPar& paragraph, int width);
using LineReleaser = void (*)(void* line);
void SetParagraphLineHooks(ParagraphLineBuilder build, LineReleaser release);

// What SaveState takes out of a paragraph and RestoreState puts back.
struct ParagraphState {
    TList* lines = nullptr;
    TMemory* stream = nullptr;
    TMemory* plainText = nullptr;
    std::uint16_t flags = 0;
};

// The proofing caches of a paragraph, defined and freed by the proofing-cache unit.
struct ParagraphProofing;
struct ParagraphProofingDeleter {
    void operator()(ParagraphProofing* caches) const;
};

class TPar {
public:
    explicit TPar(TDoc* document);
    ~TPar();
    TPar(const TPar&) = delete;
    TPar& operator=(const TPar&) = delete;

    TDoc* Document() const { return document_; }  // not owned
    std::uint16_t flags = 0;
    int index = 0;  // position in the document's paragraph list, kept by the document
    // Character offset of the forced end (ParFlag::ForcedEnd), or of the line break an earlier
    // forced end left in lines placed before; -1 for none.
    int forcedEndOffset = -1;
    ParFormat format{};
    // Spell-check cache and word list, created on first use.
    std::unique_ptr<ParagraphProofing, ParagraphProofingDeleter> proofing;
    // The stream for changing: the plain text is brought back first, so that a change made to
    // both (stream, then plain text) is not made twice to a plain text rebuilt in between.
    TMemory& Stream() {
        if (releasedLength_ >= 0)
            RestorePlainText();
        return stream_;
    }
    const TMemory& Stream() const { return stream_; }
    // The plain text, rebuilt from the stream when it was let go (ReleasePlainText).
    TMemory& PlainText() {
        if (releasedLength_ >= 0)
            RestorePlainText();
        return plainText_;
    }
    const TMemory& PlainText() const {
        if (releasedLength_ >= 0)
            RestorePlainText();
        return plainText_;
    }
    int Length() const { return releasedLength_ >= 0 ? releasedLength_ : plainText_.Size(); }
    // The plain-text byte at offset (below Length), read from the stream while the plain text
    // is let go, so a look at a line's first or last character does not bring it back.
    std::uint8_t CharAt(int offset) const {
        return releasedLength_ >= 0 ? ReleasedCharAt(offset) : plainText_.Data()[offset];
    }
    // Lets the plain text go until it is next asked for, when it is exactly what the stream
    // gives (a reader part-way through a paragraph keeps it); true when it was let go. A long
    // document keeps only the plain text of the paragraphs in use: loading lets every one go,
    // and laying out a paragraph whose text was let go lets it go again.
    bool ReleasePlainText();
    bool PlainTextReleased() const { return releasedLength_ >= 0; }
    TList* Lines() const { return lines_; }  // TLine items, owned
    // Paragraph queries (ParQueries.cpp). True when only column and page breaks precede offset.
    bool IsAfterOnlyBreaks(int offset) const;
    // Left indent, plus the first-line indent at the first line, in layout units.
    int GetLineIndent(int offset) const;
    // Twips below the text taken by the bottom border (last of its border group) or the
    // between border; 0 without borders.
    int GetBorderSpaceBelow() const;
    TList* AnchoredShapes() const { return anchoredShapes_; }  // shape handles, or null
    TPar* ListNumberParagraph() const { return listNumber_; }
    // Owned unless this paragraph is itself auxiliary.
    void SetListNumberParagraph(TPar* paragraph);
    // Of a list number paragraph: how far (layout units) a centred or right-aligned number
    // stands left of where the text measures it from, and the level's alignment it was built for.
    std::int32_t listNumberShift = 0;
    std::uint8_t listNumberAlignment = 0;
    void* ScreenWidths() const { return screenWidths_; }
    // Owned: a std::malloc block, freed by normalisation.
    void SetScreenWidths(void* block);

    // Replaces the stream and rebuilds the plain text; lines, normalisation and the UTF-16 copy
    // become stale.
    void SetStream(const void* bytes, int size);
    // Plain text from the stream: text runs copied, character tags as their plain-text byte.
    void RebuildPlainText();
    // Marks the stream changed: flags 0x0001, 0x0002 and 0x0020 cleared.
    void StreamChanged();
    // Gives back the room the stream and the plain text do not use: a reader calls it for each
    // paragraph it finishes, as both grow by doubling while they are read.
    void TrimText() {
        stream_.Trim();
        if (releasedLength_ < 0)
            plainText_.Trim();
    }

    void Reformat(bool layOut, int width);
    int LineCount() const;
    bool IsLaidOut() const;
    // The paragraph's style in the document's list, null when the index is out of range.
    TStyle* GetStyle() const;
    bool HasNumberText() const { return !(flags & ParFlag::Auxiliary) && listNumber_; }
    // In a list whose level (ParAttr::ListLevel) is numbered, not bulleted.
    bool IsNumbered() const;
    TSection* GetSectionMark() const;
    int StreamOffsetOfChar(int n) const;
    char16_t WideCharAt(int offset) const;
    // The UTF-16 copy, built on demand (one unit per plain-text character).
    const std::u16string& WideText();
    bool HasWideText() const { return flags & ParFlag::WideValid; }
    // Frees the UTF-16 copy until it is next asked for: a walk over every paragraph that needs
    // the copy of one at a time keeps none of the whole document's.
    void ForgetWideText();
    void SaveState(ParagraphState& out);
    void RestoreState(ParagraphState& state);

private:
    friend void NormalizeParagraphStream(TPar& paragraph);
    friend void BuildParagraphWideText(TPar& paragraph);
    friend const std::vector<int>& SymbolCharIndexes(TPar& paragraph);
    void ReleaseLines();
    void RestorePlainText() const;
    std::uint8_t ReleasedCharAt(int offset) const;

    TDoc* document_;
    TList* lines_ = nullptr;
    void* screenWidths_ = nullptr;
    TMemory stream_;
    // Empty while let go; then releasedLength_ holds its length (-1 while it is held).
    mutable TMemory plainText_;
    mutable int releasedLength_ = -1;
    // The UTF-16 copy and SymbolCharIndexes' answer, kept with it (valid until the copy is built
    // again), made when first asked for: most paragraphs of a long document never need them.
    struct WideCopy {
        std::u16string text;
        std::vector<int> symbolChars;
        bool symbolCharsValid = false;
    };
    std::unique_ptr<WideCopy> wide_;
    TPar* listNumber_ = nullptr;
    TList* anchoredShapes_ = nullptr;
};

// For a walk that reads a paragraph's plain text: a text that was let go when the walk came to
// the paragraph is let go again when the walk leaves it, so that reading a long document
// through keeps none of its paragraphs' texts; a text held before (an edit in progress, a
// caller holding it) stays held.
class PlainTextVisit {
public:
    explicit PlainTextVisit(TPar& paragraph) : par_(paragraph), released_(paragraph.PlainTextReleased()) {}
    ~PlainTextVisit() {
        if (released_)
            par_.ReleasePlainText();
    }
    PlainTextVisit(const PlainTextVisit&) = delete;
    PlainTextVisit& operator=(const PlainTextVisit&) = delete;

private:
    TPar& par_;
    const bool released_;
};

void NormalizeParagraphStream(TPar& paragraph);
void BuildParagraphWideText(TPar& paragraph);
bool HasNoteNumberChar(const TPar& paragraph);
// Indexes of the characters in a SYMBOL-charset font or inside a SYMBOL field, ascending; empty
// unless the paragraph needs wide handling. Normalizes first; the paragraph keeps the answer
// until its text, or the code of a field in it, changes.
const std::vector<int>& SymbolCharIndexes(TPar& paragraph);

bool ContainsLayoutBreak(const std::uint8_t* bytes, int length);
bool ContainsHardBreak(const std::uint8_t* bytes, int length);
int GetBoundedStrLen(const std::uint8_t* bytes, int limit);

// Tag reading: type and value of the tag at offset (which must hold a whole tag).
inline int TagTypeAt(const std::uint8_t* stream, int offset) { return stream[offset + 1]; }
std::uint32_t TagValueAt(const std::uint8_t* stream, int offset);
// The byte length of the text run or tag at offset, never past size; a cut-off tag counts as
// the rest of the stream.
int StreamItemLength(const std::uint8_t* stream, int offset, int size);

void AppendParagraphTag(TMemory& buffer, int type, std::uint32_t value);
void InsertParagraphTag(TMemory& buffer, int offset, int type, std::uint32_t value);
void AppendCharAttrTags(TMemory& buffer, const CharFormat& format);
// The end of a paragraph in a formatted-text block: 29, 30 and the 40 format bytes.
void AppendParagraphBreak(TMemory& buffer, const ParFormat& format);


// One paragraph of a formatted-text block: where its stream lies in the block and, when the
// block carries it, its format.
struct BlockParagraph {
    int streamOffset = 0;
    int streamLength = 0;
    bool hasFormat = false;
    ParFormat format{};
};
// Splits a block into its paragraphs. Blocks come from the clipboard and from files, so a
// cut-off tag or format, a stray control byte where text should be, or a last stream without
// its end byte makes the whole block damaged (false, out empty).
bool ParseFormattedTextBlock(const std::uint8_t* bytes, int size, std::vector<BlockParagraph>& out);

// The tags whose value is an object handle: section break, row end, shape, object start and end.
inline constexpr std::uint32_t kReferenceTags = 0x7A000000u;
// Rewrites, in place, the value of every reference tag in a formatted-text block with what map
// returns for its type and value. A damaged block is left as it was (false).
using BlockReferenceMap = std::function<std::uint32_t(int type, std::uint32_t value)>;
bool RemapBlockReferences(TMemory& block, const BlockReferenceMap& map);

}  // namespace model
