// The state of one ODT read, shared by the package and style half (OdtReader.cpp, OdtStyles.cpp)
// and the body walker (OdtBody.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/OpenContext.h"
#include "files/XML.h"
#include "files/XmlReader.h"
#include "formats/odt/OdtReader.h"
#include "model/DocObjects.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/Styles.h"

namespace formats {

// Element nesting the walkers follow; deeper content is skipped.
inline constexpr int kMaxOdtDepth = 256;
// The prefix that keeps the automatic styles of styles.xml apart from those of content.xml.
inline constexpr std::string_view kOdtStylePrefix = "_qlr_";

struct OdtListInfo {
    model::TAutoList* list = nullptr;
    std::u16string xmlId;
    std::u16string styleName;
    std::uint16_t additiveLevels = 0;  // bit n: level n indents by addition
};

struct OdtHyperlink {
    model::TField* field = nullptr;
    int tocLevel = 0;
    std::u16string address, bookmark;
};

class OdtReadContext {
public:
    OdtReadContext(files::OpenContext& open, const OdtParts& parts);
    ~OdtReadContext();
    OdtReadContext(const OdtReadContext&) = delete;
    OdtReadContext& operator=(const OdtReadContext&) = delete;

    files::OpenContext& open;
    model::TDoc& doc;
    const OdtParts& parts;
    TXML* content = nullptr;
    TXML* styles = nullptr;
    // The reader of styles.xml's named styles when the part is read as it is unpacked: the
    // styles tree then holds what ReadStyles leaves of them.
    TXmlPullReader* stylesStream = nullptr;
    TXML* settings = nullptr;
    TXML* meta = nullptr;

    // Named text styles and the automatic styles of both parts; the named paragraph styles are
    // the document's own list.
    model::TStyleList textStyles, autoParStyles, autoTextStyles;
    model::CharFormat defaultChar{};
    model::ParFormat defaultPar{};

    // The run being built: its format, the paragraph's base, and what the stream says so far.
    model::CharFormat run{}, base{}, emitted{};
    bool paragraphJustified = false, paragraphHasTabs = false, paragraphTabSeen = false;
    // The last character appended is white space (or the paragraph has none yet): ODT text
    // collapses runs of white space into one space and drops it at a paragraph's start.
    bool afterSpace = true;

    std::vector<OdtListInfo> lists;  // in creation order, the document's list table
    int list = -1;                   // index into lists, -1 none
    int listLevel = -1;
    bool listItem = false, noNumber = false;

    int story = 0;  // 0 main, 1 footnotes, 2 endnotes, 3 headers and footers
    bool inParagraph = false, processingDeferred = false;
    std::vector<TXML*> deferred;
    std::u16string pendingMasterPage;
    bool tabsRelativeToIndent = true;
    bool inSection = false, inToc = false, inNote = false;
    int tocLevel = 0;
    bool hasChapterFields = false;
    bool stylePrefix = false;  // automatic styles are looked up with the styles.xml prefix
    std::vector<model::TField*> openBookmarks;
    std::vector<OdtHyperlink> hyperlinks;
    // The mark of the note being read, put before its first paragraph's text.
    model::TField* pendingNoteNumber = nullptr;
    int depth = 0;
    int fieldDepth = 0;
    int lastBodyList = -1;  // the list the last top-level text:list used
    std::vector<std::u16string> sectionMasterPages;  // by section: the master page it took
    int mainParagraphsRead = 0;
    int tableDepth = 0;  // tables being read around the element; deeper ones read as paragraphs
    // The last main-story paragraph's style breaks the page after it: the next one starts a page.
    bool pageBreakPending = false;
    // The alignment (1 centred, 2 right) of a picture frame anchored to the paragraph being read,
    // -1 for none: a paragraph that holds nothing but such pictures takes it.
    int frameAlignment = -1;
    // Text boxes anchored to a later page than the one being read: their paragraphs follow the
    // first paragraph of that page, as far as page breaks in the text tell (the body's end
    // otherwise). Pages counted by the breaks read so far.
    struct PageFrame {
        int page;
        const TXML* frame;
    };
    std::vector<PageFrame> pageFrames;
    int pagesStarted = 1;
    void ReadPageFrames(bool all);

    // --- styles and page layouts (OdtStyles.cpp) ---
    void ReadStyles();
    // Index in the list, -1 when absent; searched from the end by internal name.
    int FindStyle(const model::TStyleList& list, bool prefixed, std::u16string_view name) const;
    // The indexes of a list's styles by textId, the last of a key winning: made on first need,
    // and again once the list's count changed.
    struct StyleIndex {
        const model::TStyleList* list = nullptr;
        int count = -1;
        std::unordered_map<std::string, int> byId;
    };
    mutable std::vector<StyleIndex> styleIndexes;
    void ReadProperties(const TXML* node, model::ParFormat* par, model::CharFormat* chars);
    void AdjustTabsToIndent(model::ParFormat& par) const;
    // The levels of a list or outline style.
    void ReadListLevels(const TXML* styleNode, OdtListInfo& info);
    void ReadColumns(const TXML* properties, model::TSection& section);
    void ReadMasterPage(const std::u16string& name, model::TSection& section);
    std::u16string ReadDateFormat(const std::u16string& name) const;
    // The paragraph style, or the named style it is based on, asks for a page break after the
    // paragraph (fo:break-after).
    bool BreaksPageAfter(const model::TStyle* style) const;
    // A text style (named first, then automatic) by name; null when none.
    const model::TStyle* FindTextStyle(std::u16string_view name) const;

    // --- the body (OdtBody.cpp) ---
    void WalkBody(const TXML* element);
    // The children office:text still has to give, each freed once read; false when content.xml
    // turned out to be nested too deeply to read.
    bool WalkStreamedBody(TXmlPullReader& reader);
    void WalkElement(TXML* child);
    void ReadParagraph(TXML* element);
    void ReadList(TXML* element);
    void RestartList(int number);
    void EmitCharFormatTags();
    // Collapsing white space unless the text is spaces an element asked for.
    void AppendText(std::u16string_view text, bool collapse = true);
    void AppendSpecial(std::uint8_t code);
    void EndParagraph();
    // --- tables (OdtTables.cpp) ---
    void ReadTable(const TXML* element);
    void ReadCellsAsParagraphs(const TXML* element);

    void RetargetOutlineLinks();
    void RetargetChapterFields();
    model::TField* NewObject(std::uint8_t kind);
    void AppendTag(int type, std::uint32_t value);

    model::TPar& Par() { return *open.paragraph; }
    model::TSection& LastSection();
    int StoryStart() const;
};

// The reading state of one story, put aside while another story (a note, a header or a footer)
// is read into its own paragraphs from first on, and restored at the end of the scope.
class OdtStoryScope {
public:
    OdtStoryScope(OdtReadContext& rc, int story, model::TPar* first);
    ~OdtStoryScope();
    OdtStoryScope(const OdtStoryScope&) = delete;
    OdtStoryScope& operator=(const OdtStoryScope&) = delete;

private:
    OdtReadContext& rc_;
    model::TPar* paragraph_;
    int story_, list_, listLevel_;
    bool listItem_, inParagraph_, stylePrefix_, justified_, hasTabs_, tabSeen_, afterSpace_;
    model::CharFormat run_, base_, emitted_;
    std::vector<TXML*> deferred_;
};

// A story read from first on keeps no closing empty paragraph (unless it is the first): the
// index of its last paragraph.
int DropTrailingEmptyParagraph(model::TDoc& doc, int story, int first);

// The borders (left, top, right, bottom) that fo:border and fo:border-<side> of the properties
// give, and when paddings is given the fo:padding values; false when no border is given.
bool ReadOdtBorders(const TXML* properties, model::Border* sides, std::int32_t* paddings);

// The node of the path below root ("office:styles", ...); the empty node when missing.
TXML* OdtChild(const TXML* node, std::string_view name);
std::u16string OdtAttr(const TXML* node, std::string_view name);
bool OdtHasAttr(const TXML* node, std::string_view name);
// The child element with style:name (or another attribute) equal to name.
TXML* OdtFindNamed(const TXML* parent, std::string_view element, std::u16string_view name,
                   std::string_view attribute = "style:name");
std::string OdtNarrow(std::u16string_view text);
// The character data directly inside the element.
std::u16string OdtOwnText(const TXML* node);

}  // namespace formats
