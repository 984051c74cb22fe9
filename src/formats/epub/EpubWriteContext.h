// The state the EPUB writer's units share for one write of a book: the page list, the format
// statistics per heading level, the class registries and the pictures written. Internal to the
// writer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/epub/EpubWriter.h"
#include "model/Borders.h"
#include "model/DocPosition.h"
#include "model/FormatRecords.h"

namespace model {
class TDoc;
class TShape;
}  // namespace model

namespace editing {
class TOperation;
}

namespace formats::epub {

// A run format as the style sheet knows it: the character slots and the paragraph's multiple
// line spacing (kMixed when not part of it).
struct RunRecord {
    model::CharFormat f;
    std::int32_t lineSpacing;
};

// A list item's format: the paragraph format, its list level and number style (-1 bullets).
struct ListRecord {
    model::ParFormat format;
    std::int32_t level;
    std::int32_t style;
};

// Records in order of first appearance, counted by weight; the first to become the strict
// maximum leads.
template <typename Record>
struct FormatList {
    std::vector<Record> items;
    std::vector<std::int64_t> counts;
    std::unordered_map<std::string, int> index;
    int leader = -1;
    std::int64_t best = 0;

    static std::string Key(const Record& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }
    int Find(const Record& r) const {
        const auto found = index.find(Key(r));
        return found == index.end() ? -1 : found->second;
    }
    int Add(const Record& r, std::int64_t weight) {
        int at = Find(r);
        if (at < 0) {
            at = static_cast<int>(items.size());
            items.push_back(r);
            counts.push_back(0);
            index.emplace(Key(r), at);
        }
        counts[static_cast<std::size_t>(at)] += weight;
        if (counts[static_cast<std::size_t>(at)] > best) {
            best = counts[static_cast<std::size_t>(at)];
            leader = at;
        }
        return at;
    }
    bool Has() const { return leader >= 0; }
    const Record& Leader() const { return items[static_cast<std::size_t>(leader)]; }
    // Puts the record first as the leader (moving an equal record there).
    void MakeLeader(const Record& r) {
        std::vector<Record> old = std::move(items);
        std::vector<std::int64_t> oldCounts = std::move(counts);
        items.clear();
        counts.clear();
        index.clear();
        items.push_back(r);
        counts.push_back(best);
        index.emplace(Key(r), 0);
        for (std::size_t i = 0; i < old.size(); ++i) {
            if (Key(old[i]) == Key(r))
                continue;
            index.emplace(Key(old[i]), static_cast<int>(items.size()));
            items.push_back(old[i]);
            counts.push_back(oldCounts[i]);
        }
        leader = 0;
    }
};

struct Level {
    FormatList<model::ParFormat> pars;
    FormatList<RunRecord> runs;  // the base record first
    std::vector<bool> noClass;
    bool used = false;
    const RunRecord& base() const { return runs.items.front(); }
};

struct Page {
    std::string name;  // "001.html", or "001.html#ncx57" for a merged page
    std::string file;  // the file it lives in
    int first = 0;
    std::int64_t size = 0;
    std::u16string title;
    bool merged = false;
    bool picture = false;  // a full-page picture page
    bool must = false;     // its first paragraph must start a page
    bool notes = false;
};

struct ListItem {
    bool isItem = false;
    bool bulleted = false;
    std::uint32_t list = 0;
    int level = 0;
    int style = 0;
    ListRecord record{};
};

struct EmbeddedFont {
    std::u16string family, file;
    bool bold = false, italic = false;
};

struct Book {
    Book(model::TDoc& d, const EbookSettings& s) : doc(d), settings(s) {}

    model::TDoc& doc;
    const EbookSettings& settings;
    std::u16string folder, ops;  // with their trailing "/"
    int firstMain = 0, lastMain = 0, notesFirst = 0, notesLast = -1;
    bool hasNotes = false;
    std::vector<int> level, relLevel;  // per paragraph: 0-9 and 0-8 or 9
    std::vector<bool> fullPage, mustStart, tocOnly;
    std::set<int> pictureParagraph;
    std::vector<Page> pages;
    std::set<int> navAnchors;
    std::array<Level, 10> levels;
    FormatList<ListRecord> listItems;
    std::vector<std::string> cellClasses, lineClasses;
    std::vector<EmbeddedFont> fonts;
    std::vector<std::string> manifest;
    struct Image {
        std::string name, bytes;
    };
    std::vector<Image> images;
    int imageCounter = 0;
    // Characters of symbol fonts drawn as pictures: the format they were drawn in (font, size,
    // bold, italic and colour), the code and the picture's file name.
    struct SymbolGlyph {
        model::CharFormat key;
        char16_t code;
        std::string name;
    };
    std::vector<SymbolGlyph> symbols;
    std::string language = "en";
    int primaryLanguage = 9;
    std::uint32_t cover = 0;
    int coverParagraph = -1;
    bool coverZoomed = false;
    std::string coverPage;  // the file of the full-page picture page holding the cover
    std::unordered_map<std::uint32_t, int> ids;
    std::unordered_map<std::uint32_t, int> objectParagraph;
    std::unordered_map<std::uint32_t, int> noteNumbers;
    // Numbered lists whose numbers an HTML list cannot show (QualifyLists), and the paragraphs
    // where a qualifying list starts again at 1 while it is open.
    std::set<std::uint32_t> brokenLists;
    std::set<int> listRestarts;

    std::string PageFileOf(int paragraph) const;
    // The page file + "#a" + id of a listed bookmark; empty when there is none.
    std::string BookmarkHref(const std::u16string& name);
    int RegisterClass(std::vector<std::string>& registry, std::string css) {
        while (!css.empty() && css.back() == ';')
            css.pop_back();
        for (std::size_t i = 0; i < registry.size(); ++i)
            if (registry[i] == css)
                return static_cast<int>(i);
        registry.push_back(css);
        return static_cast<int>(registry.size()) - 1;
    }
};

// EpubPreparation.cpp
// The export's changes to the document, made as one undoable operation that opens with the
// first change and is committed when the preparation ends (also when the write fails).
class EbookPreparation {
public:
    explicit EbookPreparation(model::TDoc& document);
    ~EbookPreparation();
    EbookPreparation(const EbookPreparation&) = delete;
    EbookPreparation& operator=(const EbookPreparation&) = delete;

    // Paragraphs first..last, from the last: a paragraph break before every page break that is
    // not its paragraph's first character (and before one that starts a story); horizontal
    // lines, and full-page pictures of the main text outside tables, split off into paragraphs
    // of their own. New paragraphs do not break the page before themselves.
    void SplitForPages(int first, int last);
    // The cover picture is shown zoomed to fit.
    void ZoomToFit(std::uint32_t shape, int paragraph);
    // The bookmark around the TOC field (found, or added under a new name) becomes the table
    // of contents target, the first link inside it the start target; bookmarks named "toc",
    // "start" and "text" override them.
    void MarkTableOfContents(TSaveDocAsEbook_Options& metadata);
    // Ends the operation; later changes open a new one.
    void Commit();
    bool Changed() const { return changed_; }

private:
    void Open();
    void Split(int paragraph, int offset);

    model::TDoc& doc_;
    std::unique_ptr<editing::TOperation> operation_;
    model::DocPosition cursor_{};
    bool changed_ = false;
};

// EpubWriter.cpp
// The picture that becomes the book's cover (0 for none) and its paragraph.
std::uint32_t FindCoverPicture(model::TDoc& document, int& paragraph);
model::TShape* ShapeOf(std::uint32_t handle);
int HeadingLevelOf(const model::TDoc& doc, int paragraph);
std::u16string ParagraphText(const model::TDoc& doc, int paragraph, bool withNumber);
std::uint8_t CodeAt(const model::TDoc& doc, int paragraph, int offset);
std::uint32_t ShapeAt(const model::TDoc& doc, int paragraph, int offset);
bool IsPageBreakParagraph(const model::TDoc& doc, int paragraph);
void WriteFileBytes(const std::u16string& path, std::string_view bytes);
model::ParFormat StatisticsParFormat(Book& b, int paragraph);
RunRecord NormalizeRun(Book& b, const model::CharFormat& format, int paragraph);
int LevelOf(Book& b, int paragraph);
// The name an outline level's paragraph classes start with: "p" for body text, "h1" to "h9".
std::string LevelName(std::size_t level);
// The element of a level's paragraphs: "p", "h1" to "h6", and "div" for levels 7 to 9, which
// HTML has no heading element for; such a div carries the level's name as a class of its own.
std::string LevelTag(std::size_t level);
// What the style sheet's base rule of a level selects: the element, or ".h7" to ".h9".
std::string LevelSelector(std::size_t level);
ListItem ListItemOf(Book& b, int paragraph);
void QualifyLists(Book& b);

// EpubPages.cpp
std::string EpubParFormatToCss(const model::ParFormat& format, std::int32_t baseHalfPoints);
// relative: sizes in percent of 11 pt (the element rules); otherwise in em over the base.
std::string EpubCharFormatToCss(const RunRecord& record, bool relative, std::int32_t baseHalfPoints);
std::string EpubBorderSideToCss(const model::Border& border, std::string_view name);
std::string EpubInnerSpaceToCss(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom);
// The file name (in "images") of the picture of one symbol-font character (0xF000 + byte) in the
// format's font, size, bold, italic and colour; drawn and added to the manifest once.
std::string EpubSymbolPicture(Book& b, const model::CharFormat& format, char16_t code);
// The element of a bullet or symbol picture.
std::string WriteEpubBulletPicture(const std::string& name);
// Writes page i of the list and returns its file size.
std::int64_t WriteEpubPage(Book& b, std::size_t page);

}  // namespace formats::epub
