/*
 * Builds an index field at the cursor, or rebuilds the one the cursor is in. Entry fields are
 * collected with their page numbers, turned into lines, serialised as one formatted block inside
 * the field's tags and inserted in a single step. Styles, tab stops and column sections are
 * prepared before the block, because the block carries resolved formatting and section handles.
 * The pages are then measured again, and the settled flag tells the caller whether the printed
 * numbers still hold.
 */
#include "editing/fields/IndexBuilding.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/EditingHost.h"
#include "editing/FormattedText.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldResults.h"
#include "editing/fields/Fields.h"
#include "editing/fields/IndexText.h"
#include "editing/fields/TableOfContents.h"
#include "editing/sections/SectionOperations.h"
#include "editing/styles/StyleListOperation.h"
#include "editing/styles/StyleOperations.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/NumberStyles.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "model/Tables.h"

namespace editing {

namespace {

constexpr int kIndexFieldCode = 8;
// Base of the entry styles: the level is added to it, so level 0 uses built-in id 10 and level 8
// uses 18.
constexpr std::int32_t kIndexStyle1 = 10;
constexpr std::int32_t kIndexHeadingStyle = 33;
// Red is in the lowest byte, so this is red 192 with no green or blue.
constexpr std::int32_t kDarkRed = 0x0000C0;

// The page of a position: its laid-out line's page, else the first page of its paragraph.
int PageOf(model::TDoc& document, const model::DocPosition& position) {
    const int page = PageIndexOfPosition(document, position);
    // The outer max turns a negative answer of the fallback into page 0, so callers can use the
    // result as a page index.
    return std::max(0, page >= 0 ? page : Host().FirstPageOfParagraph(document, position.paragraph));
}

// The number a page shows, in the numbering and number format of the section it starts.
std::u16string PageNumberText(model::TDoc& document, int pageIndex) {
    const model::TSection* section = nullptr;
    // The loop runs on after a match, so the last section starting on or before the page wins.
    // With sections starting on pages 0, 3 and 3, page index 3 takes the third.
    for (int s = 0; s < document.SectionCount(); ++s) {
        const model::TSection* candidate = document.Section(s);
        if (candidate && PageOf(document, model::DocPosition{candidate->firstParagraph, 0, 0, 0}) <= pageIndex)
            section = candidate;
    }
    // Page indexes count from zero, hence the added one: index 4 prints as 5.
    if (!section)
        return model::FormatListNumber(pageIndex + 1, model::PageNumberStyle::Decimal);
    return model::FormatListNumber(NumberedPage(document, pageIndex, *section), section->pageNumberFormat);
}

// The document's index entries with their pages.
std::vector<IndexEntry> CollectEntries(model::TDoc& document, const model::TIndexOptions& options) {
    model::DocRange limit{};
    const model::TField* limiting = options.bookmark.empty() ? nullptr : FindBookmark(document, options.bookmark);
    // A bookmark that is not found, or has no range, leaves the index unlimited instead of empty.
    const bool limited = limiting && GetFieldRange(document, *limiting, limit);
    std::vector<IndexEntry> entries;
    for (model::TField* field : CollectIndexEntryFields(document, false)) {
        model::DocRange range{};
        if (!GetFieldRange(document, *field, range))
            continue;
        // Both ends of the bookmark are included, and only the start of the entry field counts: an
        // entry starting exactly at limit.end is kept.
        if (limited && (model::ComparePositions(range.start, limit.start) < 0 || model::ComparePositions(range.start, limit.end) > 0))
            continue;
        IndexEntry entry;
        model::ParseXEField(field->instruction, entry.options);
        entry.page = PageOf(document, range.start);
        // Counts accepted entries only, so the numbers have no gaps and follow the order in which
        // the fields were collected.
        entry.position = static_cast<int>(entries.size());
        // An entry can name a bookmark whose first and last pages form its page range. When the
        // bookmark has no range in the text, rangeFound keeps its default and entry.page is still
        // filled.
        if (!entry.options.bookmark.empty())
            if (const model::TField* mark = FindBookmark(document, entry.options.bookmark)) {
                model::DocRange marked{};
                if (GetFieldRange(document, *mark, marked)) {
                    entry.rangeFound = true;
                    entry.rangeFirst = PageOf(document, marked.start);
                    entry.rangeLast = PageOf(document, marked.end);
                }
            }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// An empty paragraph of the default style ending with the break of a section.
void AppendSectionParagraph(model::TDoc& document, TMemory& block, std::uint32_t section) {
    model::CharFormat characters = model::DefaultCharFormat();
    model::ParFormat paragraph = model::DefaultParFormat();
    // Style 0 is resolved over the defaults, so without a style list the paragraph still gets
    // complete formatting.
    if (document.styleList && document.styleList->Count() > 0)
        model::ResolveStyleFormatting((*document.styleList)[0], &characters, &paragraph, 0);
    model::SetParFormatAttr(paragraph, model::ParAttr::Style, 0);
    model::AppendCharAttrTags(block, characters);
    model::AppendParagraphTag(block, model::TagType::SectionBreak, section);
    model::AppendParagraphBreak(block, paragraph);
}

// The sections of an index in columns: the one ending before it (a copy of the section at
// the index, taking over its header and footer links) and the index's own with the columns;
// both end in continuous breaks and go in front of the section at the index.
std::pair<std::uint32_t, std::uint32_t> AddColumnSections(model::TDoc& document, int paragraph, int columns) {
    model::TSection* current = document.GetSectionOfParagraph(paragraph);
    if (!current)
        return {0, 0};
    auto* before = new model::TSection(&document);
    before->AssignFormat(*current);
    before->format.breakKind = model::SectionBreakKind::Continuous;
    auto* index = new model::TSection(&document);
    index->AssignFormat(*before);
    index->format.columnCount = columns;
    index->format.equalWidths = 1;
    int at = 0;
    // Finds the list index of the current section. The two new ones take that place: with current
    // at 2, before becomes 2, index becomes 3 and current moves to 4, the order in which their
    // breaks will stand in the text.
    while (at < document.SectionCount() && document.Section(at) != current)
        ++at;
    document.InsertSection(at, before);
    document.InsertSection(at + 1, index);
    // The list now holds two sections whose breaks reach the text only when the block is inserted,
    // so stored section ranges no longer match it.
    document.SetSwitch(SubOpFlag::SectionRangesStale, true);
    std::uint32_t links[model::HeaderSlot::Count];
    // Copied before the operations run, because the second one replaces the links of current with
    // zeros.
    std::copy(std::begin(current->headerFooter), std::end(current->headerFooter), links);
    const std::uint32_t none[model::HeaderSlot::Count] = {};
    (new TChangeSectHeadersOperation(before, links))->Execute(document);
    (new TChangeSectHeadersOperation(current, none))->Execute(document);
    return {before->Handle(), index->Handle()};
}

// The paragraphs of the index as a formatted block inside the new field's tags.
// inTable: the table attribute of the paragraph the index goes into, which its paragraphs keep.
// sections: the breaks before and after an index in columns, {0, 0} for none.
std::string IndexBlock(model::TDoc& document, const std::vector<IndexLine>& lines, std::uint32_t field,
                       std::int32_t inTable, std::pair<std::uint32_t, std::uint32_t> sections) {
    TMemory block;
    // The start tag comes before the optional section paragraph, so the break in front of the
    // index belongs to the field and goes with it on a rebuild. The end tag is written with the
    // last line, so lines must hold at least one element.
    model::AppendParagraphTag(block, model::TagType::ObjectStart, field);
    if (sections.first)
        AppendSectionParagraph(document, block, sections.first);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const IndexLine& line = lines[i];
        // Level 2 gives id 12, a heading gives 33, and the line for an index without entries gives
        // -1, which selects style 0. An id the style list does not know also falls back to style
        // 0.
        const std::int32_t id = line.kind == IndexLineKind::Heading ? kIndexHeadingStyle
                                : line.kind == IndexLineKind::NoEntries ? -1
                                                                        : kIndexStyle1 + line.level;
        std::int32_t style = id < 0 || !document.styleList ? 0 : document.styleList->FindBuiltIn(id);
        if (style < 0)
            style = 0;
        model::CharFormat characters = model::DefaultCharFormat();
        model::ParFormat paragraph = model::DefaultParFormat();
        if (document.styleList && style < document.styleList->Count())
            model::ResolveStyleFormatting((*document.styleList)[style], &characters, &paragraph, 0);
        model::SetParFormatAttr(paragraph, model::ParAttr::Style, style);
        model::SetParFormatAttr(paragraph, model::ParAttr::InTable, inTable);
        model::AppendCharAttrTags(block, characters);
        const std::u16string& text = line.text;
        for (std::size_t k = 0; k < text.size(); ++k) {
            const char16_t c = text[k];
            // A tab in the line text is an escape when a digit from 0 to 6 follows. Tab and 6
            // stand for a real tab, so that a tab before a digit can be written: tab, 6, 1, 2
            // comes out as a tab and "12". Any other tab is copied as it is.
            if (c == u'\t' && k + 1 < text.size() && text[k + 1] == u'6') {
                ++k;
                model::AppendParagraphTag(block, model::TagType::Special, model::CharCode::Tab);
            } else if (c == u'\t' && k + 1 < text.size() && text[k + 1] >= u'0' && text[k + 1] <= u'5') {
                // Codes come in pairs: 0 and 1 for bold, 2 and 3 for italic, 4 and 5 for text
                // colour. The even code switches on and the odd one ends it, so tab 0, a word and
                // tab 1 make that word bold.
                const int code = text[++k] - u'0';
                const int slot = code < 2 ? model::CharSlot::Bold : code < 4 ? model::CharSlot::Italic : model::CharSlot::TextColor;
                const std::int32_t on = slot == model::CharSlot::TextColor ? kDarkRed : 1;
                // The odd code restores the value of the line's style rather than zero, so a word
                // inside a style that is itself bold does not turn the rest of the line plain.
                model::AppendParagraphTag(block, slot, static_cast<std::uint32_t>(code % 2 == 0 ? on : characters[slot]));
            } else if (c == u'\t') {
                model::AppendParagraphTag(block, model::TagType::Special, model::CharCode::Tab);
            } else {
                AppendTextChar(block, c);
            }
        }
        const bool last = i + 1 == lines.size();
        // The end tag goes in front of the last paragraph's break, which therefore lies outside
        // the field. BuildIndex makes up for this when it deletes an old index.
        if (last)
            model::AppendParagraphTag(block, model::TagType::ObjectEnd, field);
        // The index's own section ends with its last line, so that the columns share out the
        // lines alone and a short index is balanced over them.
        if (last && sections.second)
            model::AppendParagraphTag(block, model::TagType::SectionBreak, sections.second);
        else
            model::AppendParagraphTag(block, model::TagType::Special, model::CharCode::ParagraphEnd);
        model::AppendParagraphBreak(block, paragraph);
    }
    return std::string(reinterpret_cast<const char*>(block.Data()), static_cast<std::size_t>(block.Size()));
}

// Where right-aligned page numbers end: the cell's text width in a table, else the first
// column's width or the page's text width; columns > 0: those of an index in its own section.
std::int32_t IndexBuildingPageNumberEdge(model::TDoc& document, int paragraph, int columns) {
    if (document.IsInTable(paragraph)) {
        const model::TTableRow* row = document.GetRowProps(paragraph);
        const int cell = document.GetCellIndex(paragraph);
        if (!row || cell < 0 || cell >= row->CellCount())
            return 0;
        const model::TableCell& own = row->record.cells[cell];
        const auto margin = [&](int side) {
            return own.margins[side] == model::kMarginFromRow ? row->record.margins[side] : own.margins[side];
        };
        // Cell edges are measured from the row, tab stops from the cell's text: a cell from 2000
        // to 6000 with margins of 100 on both sides gives 3800.
        return own.right - row->CellLeft(cell) - margin(model::CellSide::Left) - margin(model::CellSide::Right);
    }
    const model::TSection* section = document.GetSectionOfParagraph(paragraph);
    if (!section)
        return 0;
    // The page setup may belong to another section than the one holding the paragraph; the
    // paragraph's own section serves when none is found.
    const model::TSection* setupSection = document.GetPageSetupSection(section->firstParagraph);
    const model::PageSetup& setup = (setupSection ? setupSection : section)->pageSetup;
    // A copy, so the column override below leaves the document's section alone. The override is
    // needed because the index's own section does not exist yet when the width is asked for.
    model::SectionFormat format = section->format;
    if (columns > 0) {
        format.columnCount = columns;
        format.equalWidths = 1;
    }
    if (format.columnCount > 1) {
        model::ColumnGeometry column;
        model::GetColumnGeometry(format, setup, 0, column);
        return column.width;
    }
    return setup.pageWidth - setup.leftMargin - setup.rightMargin;
}

// The index styles up to depth get one right-aligned stop at width, in one style-list change.
void AlignIndexStyles(model::TDoc& document, int depth, std::int32_t width, std::int32_t leader) {
    if (!document.styleList || width < model::kMinTabPosition)
        return;
    model::TTabTable table;
    model::AddTabStop(table, model::PackTabStop(width, model::taRight, leader));
    // Interning gives a table an id that can be compared with a style's Tabs attribute, which is
    // how styles that already have this stop are passed over below.
    const std::int32_t tabs = model::InternTabTable(table);
    auto info = std::make_unique<TFormatStyleListInfo>();
    // The changes are made in a copy of the style list and handed over with the indexes of the
    // changed styles; the document's own list is only read here.
    info->styles = std::make_unique<model::TStyleList>(&document);
    info->styles->AssignFrom(*document.styleList);
    for (int level = 0; level <= std::min(8, depth); ++level) {
        const std::int32_t style = info->styles->FindBuiltIn(kIndexStyle1 + level);
        if (style < 0)
            continue;
        model::ParFormat& format = (*info->styles)[style].parFormat;
        if (model::GetParFormatAttr(format, model::ParAttr::Tabs) == tabs)
            continue;
        model::SetParFormatAttr(format, model::ParAttr::Tabs, tabs);
        info->changed.push_back(style);
    }
    // A rebuild with the same width and leader ends here without a style-list change.
    if (info->changed.empty())
        return;
    FlagPush noCaret(document, TempFlag::NoCaretUpdate);
    FormatStyleList(document, nullptr, nullptr, std::move(info));
}

}  // namespace

// Replaces the index around the cursor or creates a new one there. The flag settled is true only
// if every collected entry kept its pages after the insertion; this routine makes one pass and
// leaves repeating to its caller.
void BuildIndex(model::TDoc& document, const std::u16string& instruction, bool& settled) {
    settled = true;
    model::DocPosition at = SelectionRangesOrCursor(document).front().start;
    at.paragraph = std::clamp(at.paragraph, 0, document.ParagraphCount() - 1);
    // The offset is held at or before the paragraph's last position, its break, so the block is
    // not placed behind it.
    at.offset = std::clamp(at.offset, 0, std::max(0, document.ParLength(at.paragraph) - 1));
    model::DocRange old{};
    model::TField* previous = FindField(document, at, &old, model::DocObjectKind::Field, kIndexFieldCode);
    // The new index starts where the old one did, wherever inside it the cursor was.
    if (previous)
        at = old.start;

    model::TIndexOptions options;
    model::ParseIndexArgs(instruction, options);
    const int language = options.language != 0 ? options.language : document.GetLanguageAt(at.paragraph, at.offset);
    // Entries are collected while an old index is still in the text, so their pages already allow
    // for its length. This lets a repeated build come to rest once the index keeps its size.
    const std::vector<IndexEntry> entries = CollectEntries(document, options);
    const std::vector<IndexLine> lines =
        BuildIndexLines(options, language, entries, [&](int page) { return PageNumberText(document, page); });

    if (previous) {
        // The tags come out first and leave the text between them, which is then deleted as an
        // ordinary range.
        RemoveObject(document, previous);
        RebuildFieldIndex(document);
        // The old paragraphs go as a whole, their last paragraph break with them.
        model::DocRange text{old.start, old.end};
        // An index ending at the last position of paragraph 7 is deleted up to the start of
        // paragraph 8, which takes the break along. Without this each rebuild would leave an empty
        // paragraph. The range is not extended into another story or past the last paragraph.
        if (text.end.offset >= document.ParLength(text.end.paragraph) - 1 &&
            text.end.paragraph + 1 < document.ParagraphCount() &&
            document.GetStoryOfParagraph(text.end.paragraph + 1) == document.GetStoryOfParagraph(text.end.paragraph))
            text.end = model::DocPosition{text.end.paragraph + 1, 0, 0, 0};
        if (model::ComparePositions(text.start, text.end) < 0)
            DeleteText(document, text, 0);
    }
    // The deletion may have removed paragraphs, so the index is limited again before it is used.
    at.paragraph = std::min(at.paragraph, document.ParagraphCount() - 1);
    // Columns: sections of their own around the index, never inside a table or outside the
    // main text.
    const bool inColumns = !entries.empty() && options.columns > 0 && !document.IsInTable(at.paragraph) &&
                           document.GetStoryOfParagraph(at.paragraph) == model::Story::Main;
    // Styles must exist and have their tab stops before IndexBlock runs, because it copies the
    // resolved formatting into the block and uses style 0 for a missing one.
    if (!entries.empty()) {
        int depth = 0;
        for (const IndexLine& line : lines)
            depth = std::max(depth, line.level);
        for (int level = 0; level <= std::min(8, depth); ++level)
            EnsureBuiltInStyle(document, kIndexStyle1 + level);
        if (options.headings)
            EnsureBuiltInStyle(document, kIndexHeadingStyle);
        if (options.rightAlignPageNumbers && !options.runIn)
            AlignIndexStyles(document, depth, IndexBuildingPageNumberEdge(document, at.paragraph, inColumns ? options.columns : 0),
                             options.leader);
    }
    // The field must exist before the block is made, since its handle is written into the start
    // and end tags.
    model::TField* field = NewDocumentObject(document, model::DocObjectKind::Field, kIndexFieldCode, instruction);
    at.paragraph = std::min(at.paragraph, document.ParagraphCount() - 1);
    // Nothing goes into a row-end paragraph: the index starts in the paragraph after it.
    while (document.IsRowEndParagraph(at.paragraph) && at.paragraph + 1 < document.ParagraphCount())
        at = model::DocPosition{at.paragraph + 1, 0, 0, 0};
    at.offset = std::min(at.offset, std::max(0, document.ParLength(at.paragraph) - 1));
    const std::int32_t inTable = model::GetParFormatAttr(document.Paragraph(at.paragraph)->format, model::ParAttr::InTable);
    std::pair<std::uint32_t, std::uint32_t> sections{0, 0};
    // Tested again because skipping row-end paragraphs may have moved the position into a table.
    if (inColumns && !document.IsInTable(at.paragraph))
        sections = AddColumnSections(document, at.paragraph, options.columns);
    const std::string block = IndexBlock(document, lines, field->Handle(), inTable, sections);
    // The paragraph count must match the breaks IndexBlock wrote: one per line and one for the
    // leading section paragraph, so 12 lines in columns give 13.
    InsertFormattedBlock(document, block, at, static_cast<int>(lines.size()) + (sections.first ? 1 : 0),
                         static_cast<std::uint8_t>(document.GetStoryOfParagraph(at.paragraph)), 0);
    // Pages of the entries after the index went in: when one moved, the index is built again.
    const std::vector<IndexEntry> after = CollectEntries(document, options);
    // The sizes are compared first because std::equal reads as many elements from entries as after
    // holds. If the new index pushes an entry from page 3 to page 4, the printed number is out of
    // date and settled becomes false.
    settled = after.size() == entries.size() &&
              std::equal(after.begin(), after.end(), entries.begin(), [](const IndexEntry& a, const IndexEntry& b) {
                  return a.page == b.page && a.rangeFirst == b.rangeFirst && a.rangeLast == b.rangeLast;
              });
    UsualPostActions(document);
}

void InstallIndexBuilding() {
    // The result goes back through args->settled, where the caller reads it after the action.
    // Arguments of another type make the routine do nothing.
    SetActionRoutine(EditAction::BuildIndex, [](model::TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<BuildIndexArguments*>(a))
            BuildIndex(d, args->instruction, args->settled);
    });
}

}  // namespace editing
