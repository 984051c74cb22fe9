// The state one DOCX read shares between its units: the body and story walk (DocxReader), the
// property, style, numbering and settings readers (DocxProperties) and the picture readers
// (DocxPictures).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/OpenContext.h"
#include "files/ReaderFields.h"
#include "formats/docx/DocxDrawnShapes.h"
#include "formats/docx/DocxPackage.h"
#include "model/FormatRecords.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "model/Tables.h"

namespace model {
class TShape;
}

namespace formats {

// Element nesting the walkers follow; deeper content is skipped.
inline constexpr int kMaxDocxDepth = 256;
// Complex fields nest this deep in the reader's state; deeper ones stay text.
inline constexpr int kMaxDocxFieldDepth = 16;
// Rows of one read; further rows are read as paragraphs.
inline constexpr int kMaxDocxRows = 32768;

// Temporary document flags the reader looks at or pushes.
namespace DocxFlag {
enum : int { NoPageBreaks = 55, NoSections = 58, FlattenTables = 59, HasTables = 66, Collapsed = 168 };
}

struct DocxDropCap {
    std::int32_t kind = 0;  // 0 none, 1 drop, 2 margin
    std::int32_t lines = 0;
    std::int32_t distance = 0;
    std::int32_t lineSpacing = 0;
};

struct DocxFieldEntry {
    model::TField* field = nullptr;
    bool collecting = false;
    bool tooDeep = false;  // beyond the reader's depth: its parts stay text
    std::u16string instruction;
    files::FormFieldState form;  // a check box's or drop-down list's state from w:ffData
};

// Where one "w:style" of the styles part lies: its bytes in the part's text (none when the part
// was read as a whole tree), or in the reader's own store of the styles not read into a list
// (kept), and the list whose index gives its id.
struct DocxStyleSpot {
    enum Kind : std::uint8_t { Paragraph, Character, Numbering, Other };
    std::uint32_t begin = 0, end = 0;
    std::int32_t index = 0;
    Kind kind = Other;
    bool kept = false;
};

// The index of each id's first occurrence in a list of ids that stays as it is while the index
// is used: a hash table of indexes into the list, a few bytes an id instead of a copy of each.
class DocxIdIndex {
public:
    // Indexes the ids the list holds; Add indexes one appended later.
    void Build(const std::vector<std::u16string>& ids);
    void Add(std::int32_t index);
    // -1 when no id of the list is that one.
    std::int32_t Find(std::u16string_view id) const;

private:
    void Insert(std::int32_t index);

    const std::vector<std::u16string>* ids_ = nullptr;
    std::vector<std::int32_t> slots_;  // -1 free
    std::size_t count_ = 0;
};

// What a style gives along its based-on chain.
struct DocxResolvedStyle {
    model::CharFormat chars{};
    model::ParFormat par{};
};

// The formats the styles of a list give along their based-on chains, each worked out when first
// asked for and kept: a document's text uses few of the styles it may define. The results are
// those of working out every style, parents first, from its based-on style's result.
class DocxResolvedStyles {
public:
    // Binds the list, whose styles stay as they are while formats are asked for; given a default
    // font, the styles based on none that set no font take it.
    void Prepare(model::TStyleList& styles, std::int32_t defaultFont);
    // Every style of the list gives these.
    void SetAll(const model::TStyleList& styles, const DocxResolvedStyle& formats);
    // All zero for an index out of range.
    const DocxResolvedStyle& Get(std::int32_t index);

private:
    const model::TStyleList* styles_ = nullptr;
    std::int32_t count_ = 0;
    // Whether the style's chain ends in a style based on none (else it runs into a loop).
    std::vector<bool> rooted_;
    std::unordered_map<std::int32_t, DocxResolvedStyle> known_;
    bool same_ = false;
    DocxResolvedStyle all_{};
};

struct DocxTableState {
    int depth = 0;
    std::vector<std::int32_t> grid;
    int gridColumn = 0;
    model::TableRowRecord templateRow{};
    model::Border tableBorders[6]{};  // left, top, right, bottom, inside horizontal, inside vertical
    model::TableRowRecord row{};
    std::vector<const TXML*> styles;  // table-style definitions in effect
    std::string cnf;                  // accumulated conditional-format string
    int rowIndex = 0;
};

class DocxReadContext {
public:
    DocxReadContext(files::OpenContext& open, DocxPackage& package);

    files::OpenContext& open;
    model::TDoc& doc;
    DocxPackage& package;

    TXML* contentTypes = nullptr;
    DocxPart mainPart, footnotesPart, endnotesPart, stylesPart;
    DocxPart current;  // resolves r:id values
    model::NoteSettings defaultFootnotes, defaultEndnotes;
    std::u16string minorFont, majorFont, eastAsiaFont;
    DrawingTheme theme;  // the theme's colours and line widths, for drawn shapes
    // The family kind and pitch of the fonts the font table names, as LOGFONT bits.
    std::vector<std::pair<std::u16string, std::uint8_t>> fontKinds;
    // The document defaults of "w:docDefaults": paragraph (unset attributes mixed) and character
    // (filled with the program's defaults).
    model::ParFormat defaultPar{};
    model::CharFormat defaultChar{};
    std::unordered_set<std::u16string> bookmarkNames;
    bool eastAsiaKnown = false;

    DocxDropCap dropCap;
    bool readingStyle = false;
    bool ownPPr = false;
    bool inHeaderFooter = false;
    // The open objects from this index on were begun in the header or footer being read.
    std::size_t storyObjectsFrom = 0;
    bool inNote = false;
    bool inParagraph = false;
    model::TField* pendingCustomMark = nullptr;
    int story = model::Story::Main;
    int depth = 0;  // element nesting of the walk

    std::vector<DocxFieldEntry> fields;  // the open complex fields, innermost last

    DocxTableState table;
    int rowsRead = 0;
    // Every "w:style" of the styles part in the part's order. The part is read a style at a
    // time as it is unpacked; tables find their style elements by id later, each parsed when
    // first asked for: a table style from the text kept of it, another from the part's text,
    // read again whole.
    std::vector<DocxStyleSpot> styleSpots;
    std::string keptStyleText;  // of the styles not read into a list (table styles), one after another
    std::vector<std::u16string> otherStyleIds;  // of the styles of types not read into a list
    std::unordered_map<std::int32_t, const TXML*> styleElements;  // by spot, once parsed
    // The spots by the hash of their ids, made when a style is first looked up by id, for the
    // first styleSpotsIndexed spots.
    std::unordered_multimap<std::size_t, std::int32_t> styleSpotsByIdHash;
    std::size_t styleSpotsIndexed = 0;
    // The first table style marked default, as a spot (-1: none).
    std::int32_t defaultTableSpot = -1;

    // Run state of the story being read.
    model::CharFormat run{};
    model::CharFormat runDefaults{};
    model::CharFormat written{};

    // Numbering styles, freed at the end.
    model::TStyleList numberingStyles;
    std::vector<std::u16string> styleIds;           // of the document's styles, by index
    // Id -> first index, made once the style table is read (for the first styleIdsIndexed ids).
    DocxIdIndex styleIdIndexes;
    std::size_t styleIdsIndexed = 0;
    std::vector<std::u16string> characterStyleIds;  // of open.characterStyles, by index
    // The formats of the document's paragraph styles and of open.characterStyles along their
    // based-on chains, by index.
    DocxResolvedStyles resolvedStyles, resolvedCharacterStyles;
    std::vector<std::u16string> numberingStyleIds;
    std::vector<std::u16string> listStyleLinks;     // of doc.lists, by index
    TXML* numberingRoot = nullptr;
    // Picture size between markup and loader, in EMU (0: not given).
    std::int64_t pictureWidth = 0, pictureHeight = 0;
    int pictureCount = 0;

    model::TSection* LastSection();
};

// --- DocxReader.cpp: the text of runs and paragraphs --------------------------------------------
void FlushRun(DocxReadContext& rc);
void AppendCode(DocxReadContext& rc, std::uint8_t code);
void AppendDocxText(DocxReadContext& rc, std::u16string_view text);
void ReadDocxStory(DocxReadContext& rc, const TXML* container);
void ReadBodyElement(DocxReadContext& rc, const TXML* element);
model::TField* NewDocxObject(DocxReadContext& rc, std::uint8_t kind);
// "w:headerReference" / "w:footerReference" of the section being read.
void ReadHeaderFooterReference(DocxReadContext& rc, const TXML* reference, bool footer);

// --- DocxProperties.cpp ----------------------------------------------------------------------
void ReadParagraphProps(DocxReadContext& rc, model::ParFormat& format, const TXML* pPr, bool mergeListLevel);
void ReadRunProps(DocxReadContext& rc, model::CharFormat& format, const TXML* rPr);
void ReadSectionProps(DocxReadContext& rc, const TXML* sectPr);
void ReadNoteProps(model::NoteSettings& settings, const TXML* notePr);
void ReadTableProps(DocxReadContext& rc, const TXML* tblPr, model::TableRowRecord& row);
void ReadRowProps(const TXML* trPr, model::TableRowRecord& row, int& gridBefore);
void ReadCellProps(const TXML* tcPr, model::TableCell& cell, int& gridSpan);
void ApplyTableStyle(DocxReadContext& rc, std::u16string_view styleId, model::TableRowRecord& row);
// The conditional formats in effect for the accumulated string: the selected "w:tblStylePr"
// elements, then the styles in effect in reverse order. Callers apply it from last to first.
std::vector<const TXML*> CollectConditionalStyles(DocxReadContext& rc);
void AddConditionalString(DocxReadContext& rc, const TXML* properties);
void ReadDocxSettings(DocxReadContext& rc);
void ReadDocxTheme(DocxReadContext& rc);
void ReadDocxFontTable(DocxReadContext& rc);
// The document font of name, given the family kind and pitch the font table gave it.
std::int32_t DocxDocFont(DocxReadContext& rc, const std::u16string& name);
void ReadDocxProperties(DocxReadContext& rc);
void ReadNumbering(DocxReadContext& rc);
void ReadDocxStyles(DocxReadContext& rc);
void LinkNumberingStyles(DocxReadContext& rc);
void ReadBorder(const TXML* element, model::Border& border);
// Unset attributes take the source's values; tab stops are united.
void FillParFormat(model::ParFormat& dest, const model::ParFormat& source);
// Drops the stops that only cleared inherited ones.
void RemoveClearTabs(model::ParFormat& format);
// Width elements ("w:w" with "w:type" dxa or nil): false when the type gives no value.
bool ReadWidth(const TXML* element, std::int32_t& value);
std::int32_t StyleIndexOfId(const DocxReadContext& rc, std::u16string_view id);
// The first "w:style" element of the styles part with that id, whatever its type; null when none.
const TXML* FindDocxStyleElement(DocxReadContext& rc, std::u16string_view id);
// The first table style marked default; null when none.
const TXML* DocxDefaultTableStyle(DocxReadContext& rc);

// --- DocxPictures.cpp ------------------------------------------------------------------------
model::TShape* LoadRelatedPicture(DocxReadContext& rc, const TXML* element);
// The picture an a:blip or v:imagedata embeds, as a shape the document does not hold yet; null
// for a linked picture or one that cannot be read.
std::unique_ptr<model::TShape> LoadRelatedPictureShape(DocxReadContext& rc, const TXML* element);
model::TShape* ReadVmlPicture(DocxReadContext& rc, const TXML* container);
void ReadDrawing(DocxReadContext& rc, const TXML* drawing);
void ReadVmlRun(DocxReadContext& rc, const TXML* container);
void StoreInlineShape(DocxReadContext& rc, model::TShape& shape);
// Adds a floating shape with its anchor object at the current position.
void StoreFloatingShape(DocxReadContext& rc, model::TShape& shape);

}  // namespace formats
