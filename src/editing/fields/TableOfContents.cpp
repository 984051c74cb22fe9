#include "editing/fields/TableOfContents.h"

#include <algorithm>

#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/FormattedText.h"
#include "editing/Formatting.h"
#include "editing/ObjectTags.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/fields/Fields.h"
#include "editing/lists/ListNumbering.h"
#include "editing/sections/PageSettings.h"
#include "editing/styles/StyleApplication.h"
#include "editing/styles/StyleOperations.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Lists.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "platform/ServicePorts.h"

namespace editing {

namespace {

using model::DocPosition;
using model::DocRange;
using model::TDoc;

constexpr std::int32_t kHeading1 = 1;
constexpr int kMaxEntryLength = 256;
constexpr int kCursorMoveFlag = 17;

TocTemplateLoader templateLoader = nullptr;

std::int32_t BuiltInIdOf(TDoc& document, int paragraph) {
    const model::TStyle* style = document.Paragraph(paragraph)->GetStyle();
    return style ? style->builtInId : -1;
}

// A paragraph of a heading style within the levels that has text or shows a list number.
// A heading with text or a list number; breaks are no text (Ctrl+Enter at a heading's start
// leaves a heading that holds a page break alone, which gives no entry).
bool IsListedHeading(TDoc& document, int paragraph, int levels) {
    const std::int32_t id = BuiltInIdOf(document, paragraph);
    if (id < kHeading1 || id > levels)
        return false;
    if (document.Paragraph(paragraph)->HasNumberText())
        return true;
    const std::uint8_t* plain = document.Paragraph(paragraph)->PlainText().Data();
    for (int i = 0; i + 1 < document.ParLength(paragraph); ++i)
        if (plain[i] < model::CharCode::ParagraphEnd || plain[i] > model::CharCode::PageBreak)
            return true;
    return false;
}

// The last paragraph the scan from `from` covers: the main text's last, or the one before the
// next paragraph where a table of contents starts.
int ScanEnd(TDoc& document, int from) {
    DocRange main{};
    document.GetMainStoryRange(main);
    int last = std::min(main.end.paragraph, document.ParagraphCount() - 1);
    if (from >= last)
        return last;
    std::vector<model::TField*> tables;
    GetFieldsInRanges(document, {DocRange{{from + 1, 0, 0, 0}, {last, document.ParLength(last), 0, 0}}}, tables,
                      kTocFieldCode, model::DocObjectKind::Field);
    for (model::TField* table : tables) {
        DocRange range{};
        if (GetFieldRange(document, *table, range) && range.start.paragraph > from)
            last = std::min(last, range.start.paragraph - 1);
    }
    return last;
}

std::vector<int> FindHeadings(TDoc& document, int from, int levels) {
    std::vector<int> headings;
    for (int p = from, last = ScanEnd(document, from); p <= last; ++p)
        if (IsListedHeading(document, p, levels))
            headings.push_back(p);
    return headings;
}

// The style of a built-in id as a paragraph format for a produced paragraph.
model::ParFormat StyleParFormat(TDoc& document, std::int32_t builtInId, model::CharFormat* characters) {
    std::int32_t style = document.styleList ? document.styleList->FindBuiltIn(builtInId) : -1;
    if (style < 0)
        style = 0;
    model::ParFormat format = model::DefaultParFormat();
    if (document.styleList && style < document.styleList->Count())
        model::ResolveStyleFormatting((*document.styleList)[style], characters, &format, 0);
    model::SetParFormatAttr(format, model::ParAttr::Style, style);
    model::SetParFormatAttr(format, model::ParAttr::InTable, 0);
    return format;
}

std::string BlockBytes(const TMemory& block) {
    return std::string(reinterpret_cast<const char*>(block.Data()), static_cast<std::size_t>(block.Size()));
}

// One character of an entry: a special code (breaks, tab, note number, dashes) or UTF-16, and
// the heading's own byte when it held the character as one (copied as it stands).
struct EntryChar {
    std::uint8_t code = 0;
    char16_t c = 0;
    model::CharFormat format{};
    std::uint8_t byte = 0;
};

// The entry's text: the heading's list number and its first characters, breaks and tabs
// turned into spaces (dropped at the start), note numbers and pictures dropped.
std::vector<EntryChar> TableOfContentsEntryText(TDoc& document, int heading) {
    std::vector<EntryChar> text;
    model::TPar& par = *document.Paragraph(heading);
    const model::CharFormat first = CharFormatAt(document, DocPosition{heading, 1, 0, 0});
    if (par.HasNumberText()) {
        RebuildListNumbersIfStale(document);
        for (char16_t c : model::GetListNumberText(par))
            text.push_back({static_cast<std::uint8_t>(c == u'\t' ? model::CharCode::Tab : 0), c, first});
    }
    const int length = std::min(document.ParLength(heading) - 1, kMaxEntryLength);
    const std::u16string& wide = par.WideText();
    const std::uint8_t* plain = par.PlainText().Data();
    for (int i = 0; i < length && i < static_cast<int>(wide.size()); ++i) {
        const std::uint8_t code = plain[i] < 32 && plain[i] != model::CharCode::WideChar ? plain[i] : 0;
        if (code == model::CharCode::Picture)
            continue;
        text.push_back({code, wide[static_cast<std::size_t>(i)], CharFormatAt(document, DocPosition{heading, i + 1, 0, 0}),
                        static_cast<std::uint8_t>(plain[i] >= 32 ? plain[i] : 0)});
    }
    for (int i = static_cast<int>(text.size()) - 1; i >= 0; --i) {
        const std::uint8_t code = text[static_cast<std::size_t>(i)].code;
        const bool breakOrTab = code >= model::CharCode::ColumnBreak && code <= model::CharCode::Tab;
        if (code == model::CharCode::NoteNumber || (breakOrTab && i == 0))
            text.erase(text.begin() + i);
        else if (breakOrTab)
            text[static_cast<std::size_t>(i)] = {0, u' ', text[static_cast<std::size_t>(i)].format, ' '};
    }
    return text;
}

void AppendTextByte(TMemory& block, std::uint8_t byte) {
    const int at = block.Size();
    block.SetSize(at + 1);
    block.Data()[at] = byte;
}

void AppendEntryChar(TMemory& block, const EntryChar& ch, model::CharFormat& current, bool& formatted) {
    if (!formatted || !model::CharAttrsEqual(ch.format, current)) {
        model::AppendCharAttrTags(block, ch.format);
        current = ch.format;
        formatted = true;
    }
    if (ch.code) {
        model::AppendParagraphTag(block, model::TagType::Special, ch.code);
    } else if (ch.byte) {
        AppendTextByte(block, ch.byte);
    } else {
        model::AppendParagraphTag(block, model::TagType::Wide, ch.c);
    }
}

// A bookmark starting in the heading, or a new one over its text after leading breaks.
std::u16string HeadingBookmark(TDoc& document, int heading) {
    const int length = document.ParLength(heading);
    std::vector<model::TField*> marks;
    GetFieldsInRanges(document, {DocRange{{heading, 0, 0, 0}, {heading, length, 0, 0}}}, marks, kAnyFieldCode,
                      model::DocObjectKind::Bookmark);
    for (model::TField* mark : marks) {
        DocRange range{};
        if (GetFieldRange(document, *mark, range) && range.start.paragraph == heading && !mark->instruction.empty() &&
            mark->instruction.front() != u'\x01' && !(mark->flags & model::FieldFlag::HiddenBookmark))
            return mark->instruction;
    }
    const std::uint8_t* plain = document.Paragraph(heading)->PlainText().Data();
    int start = 0;
    while (start < length - 1 && plain[start] >= model::CharCode::ParagraphEnd && plain[start] <= model::CharCode::PageBreak)
        ++start;
    const DocRange range{{heading, start, 0, 0}, {heading, std::max(start, length - 1), 0, 0}};
    std::u16string name = SuggestBookmarkName(document, range);
    model::TField* mark = NewDocumentObject(document, model::DocObjectKind::Bookmark, 0, name);
    InsertObjectTags(document, mark, range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset);
    return name;
}

// The table's first paragraph with a style of that built-in id, or -1.
int FirstWithStyle(TDoc& document, const DocRange& table, std::int32_t id) {
    for (int p = table.start.paragraph; p <= table.end.paragraph; ++p)
        if (BuiltInIdOf(document, p) == id)
            return p;
    return -1;
}

// Formatting the user gave the old table carries over into its styles, and the page numbers and
// their alignment are read back from it.
void TakeOverOldTable(TDoc& document, const model::TField& old, const DocRange& table, model::TGenerateTOC_Options& options) {
    std::unique_ptr<model::TCompoundFragment, void (*)(model::TCompoundFragment*)> saved(
        model::CloneFragment(*document.selection), model::ReleaseFragment);
    const DocPosition cursor = document.cursor;
    std::vector<std::int32_t> ids{BuiltInStyle::TocTitle};
    for (int level = 0; level < 9; ++level)
        ids.push_back(BuiltInStyle::Toc1 + level);
    for (std::int32_t id : ids) {
        const int p = FirstWithStyle(document, table, id);
        if (p < 0)
            continue;
        {
            FlagPush moving(document, kCursorMoveFlag);
            document.selection->SetSingleRange(p, 0, p, document.ParLength(p));
            document.cursor = DocPosition{p, 0, 0, 0};
            UpdateStyleFromSelection(document, model::GetParFormatAttr(document.Paragraph(p)->format, model::ParAttr::Style));
        }
        document.selection->Assign(*saved);
        document.cursor = cursor;
    }
    model::ParseTocArgs(old.instruction, options);
    options.pageNumbers = 0;
    options.rightAligned = 0;
    for (int p = table.start.paragraph; p <= table.end.paragraph; ++p) {
        const std::int32_t id = BuiltInIdOf(document, p);
        if (id < BuiltInStyle::Toc1 || id > BuiltInStyle::Toc1 + 8)
            continue;
        const model::TPar& par = *document.Paragraph(p);
        const model::TTabTable* tabs =
            model::TabManager().GetTabTable(model::GetParFormatAttr(par.format, model::ParAttr::Tabs));
        const std::string_view plain(reinterpret_cast<const char*>(par.PlainText().Data()),
                                     static_cast<std::size_t>(par.PlainText().Size()));
        if (tabs && plain.find(static_cast<char>(model::CharCode::Tab)) != std::string_view::npos)
            for (int i = 0; i < tabs->Count(); ++i)
                if (const model::UnpackedTabStop stop = model::UnpackTabStop(tabs->Stop(i)); stop.alignment == model::taRight) {
                    options.rightAligned = 1;
                    options.leader = static_cast<std::uint8_t>(stop.leader);
                    break;
                }
        break;
    }
    std::vector<model::TField*> references;
    GetFieldsInRanges(document, {table}, references, model::FieldCode::PageRef, model::DocObjectKind::Field);
    for (model::TField* reference : references) {
        DocRange range{};
        if (GetFieldRange(document, *reference, range) && model::ComparePositions(range.start, table.start) >= 0)
            options.pageNumbers = 1;
    }
}

// The three documents whose TOC styles the table takes, in order; those loaded here are freed.
struct StyleSources {
    TDoc* documents[3] = {};
    bool owned[3] = {};
    ~StyleSources() {
        for (int i = 0; i < 3; ++i)
            if (owned[i])
                delete documents[i];
    }
};

// The width a right-aligned page number ends at: the first column's, or the text width.
std::int32_t TableOfContentsPageNumberEdge(TDoc& document, int paragraph) {
    const model::TSection* section = document.GetSectionOfParagraph(paragraph);
    if (!section)
        return 0;
    if (section->format.columnCount > 1) {
        model::ColumnGeometry column;
        section->GetColumnGeometry(0, column);
        if (column.width > 0)
            return column.width;
    }
    const model::PageSetup& setup = section->pageSetup;
    return setup.textWidth > 0 ? setup.textWidth : setup.pageWidth - setup.leftMargin - setup.rightMargin;
}

void AlignPageNumbers(TDoc& document, const DocRange& range, std::uint8_t leaderOption) {
    const std::int32_t width = TableOfContentsPageNumberEdge(document, range.start.paragraph);
    if (width <= 0)
        return;
    for (int p = range.start.paragraph; p <= range.end.paragraph; ++p) {
        const model::TTabTable* tabs =
            model::TabManager().GetTabTable(model::GetParFormatAttr(document.Paragraph(p)->format, model::ParAttr::Tabs));
        std::int32_t leader = leaderOption;
        if (leaderOption == 255)
            leader = tabs && tabs->Count() > 0 ? model::UnpackTabStop(tabs->Stop(tabs->Count() - 1)).leader : model::tlDots;
        if (tabs && tabs->Count() == 1) {
            const model::UnpackedTabStop stop = model::UnpackTabStop(tabs->Stop(0));
            if (stop.alignment == model::taRight && stop.position <= width && stop.leader == leader)
                continue;
        }
        model::TTabTable table;
        model::AddTabStop(table, model::PackTabStop(width, model::taRight, leader));
        document.selection->SetSingleRange(p, 0, p, document.ParLength(p));
        FormatTabs(document, document.defaultTabWidth, model::InternTabTable(table));
    }
    model::ResetFragment(*document.selection);
}

}  // namespace

void SetTocTemplateLoader(TocTemplateLoader loader) { templateLoader = loader; }
QUILLORA_SERVICE_PORT(SetTocTemplateLoader, templateLoader != nullptr);

int BuildTableOfContents(TDoc& document, const model::TGenerateTOC_Options& given) {
    model::TGenerateTOC_Options options = given;
    options.levels = static_cast<std::uint8_t>(std::clamp<int>(options.levels, 1, 9));
    DocPosition at = SelectionRangesOrCursor(document).front().start;
    at.paragraph = std::clamp(at.paragraph, 0, document.ParagraphCount() - 1);
    DocRange oldRange{};
    model::TField* old = FindField(document, DocPosition{at.paragraph, std::max(0, at.offset - 1), 0, 0}, &oldRange,
                                   model::DocObjectKind::Field, kTocFieldCode);
    // The headings are looked for first: without any the old table stays as it is.
    if (FindHeadings(document, old ? oldRange.end.paragraph + 1 : at.paragraph, options.levels).empty())
        return 0;
    std::u16string oldInstruction;
    if (old) {
        oldInstruction = old->instruction;
        if (options.update)
            TakeOverOldTable(document, *old, oldRange, options);
        const int first = oldRange.start.paragraph, last = oldRange.end.paragraph;
        RemoveObject(document, old);
        RebuildFieldIndex(document);
        // Its paragraphs go whole, the last one's end mark with them.
        DocRange text{{first, 0, 0, 0}, {last, document.ParLength(last) - 1, 0, 0}};
        if (last + 1 < document.ParagraphCount() &&
            document.GetStoryOfParagraph(last + 1) == document.GetStoryOfParagraph(last))
            text.end = DocPosition{last + 1, 0, 0, 0};
        DeleteText(document, text, 0);
        at = DocPosition{first, 0, 0, 0};
    }
    at.offset = 0;
    model::ResetFragment(*document.selection);
    const std::vector<int> headings = FindHeadings(document, at.paragraph, options.levels);
    if (headings.empty())
        return 0;

    // The table's styles: the options' source, the document they name, the format's template.
    {
        StyleSources sources;
        sources.documents[0] = options.styleSource;
        if (templateLoader && !options.update && !options.templateName.empty())
            sources.documents[1] = templateLoader(document, options.templateName, sources.owned[1]);
        sources.documents[2] =
            options.formatTemplate ? options.formatTemplate : FormatTemplateOf(document, sources.owned[2]);
        EnsureTocStyles(document, sources.documents[0], sources.documents[1], sources.documents[2], options.levels);
    }
    const std::uint8_t story = static_cast<std::uint8_t>(document.GetStoryOfParagraph(at.paragraph));
    {
        // An empty paragraph of the default style goes before the first heading; the entries
        // go in front of it.
        TMemory block;
        model::AppendParagraphTag(block, model::TagType::Special, model::CharCode::ParagraphEnd);
        model::AppendParagraphBreak(block, StyleParFormat(document, 0, nullptr));
        InsertFormattedBlock(document, BlockBytes(block), at, 1, story, 0);
    }
    int count = 0, shift = 1;
    if (options.showTitle) {
        model::CharFormat characters = model::DefaultCharFormat();
        const model::ParFormat format = StyleParFormat(document, BuiltInStyle::TocTitle, &characters);
        TMemory block;
        model::AppendCharAttrTags(block, characters);
        for (char16_t c : options.title)
            AppendTextChar(block, c);
        model::AppendParagraphTag(block, model::TagType::Special, model::CharCode::ParagraphEnd);
        model::AppendParagraphBreak(block, format);
        InsertFormattedBlock(document, BlockBytes(block), at, 1, story, 0);
        ++count;
        ++shift;
    }
    for (int original : headings) {
        const int heading = original + shift;
        const int entry = at.paragraph + count;
        const std::u16string bookmark = HeadingBookmark(document, heading);
        const std::int32_t level = BuiltInIdOf(document, heading);
        std::vector<EntryChar> text = TableOfContentsEntryText(document, heading);
        model::CharFormat last = text.empty() ? CharFormatAt(document, DocPosition{heading, 1, 0, 0}) : text.back().format;
        int question = -1;
        if (options.pageNumbers) {
            if (options.rightAligned)
                text.push_back({model::CharCode::Tab, u'\t', last});
            else
                text.push_back({0, u' ', last, ' '});
            question = static_cast<int>(text.size());
            text.push_back({0, u'?', last, '?'});
        }
        TMemory block;
        model::CharFormat current{};
        bool formatted = false;
        for (const EntryChar& ch : text)
            AppendEntryChar(block, ch, current, formatted);
        model::AppendParagraphTag(block, model::TagType::Special, model::CharCode::ParagraphEnd);
        model::AppendParagraphBreak(block, StyleParFormat(document, BuiltInStyle::Toc1 + level - 1, nullptr));
        InsertFormattedBlock(document, BlockBytes(block), DocPosition{entry, 0, 0, 0}, 1, story, 0);
        if (question >= 0) {
            model::TField* reference = NewDocumentObject(document, model::DocObjectKind::Field, model::FieldCode::PageRef,
                                                         u"PAGEREF " + bookmark);
            InsertObjectTags(document, reference, entry, question, entry, question + 1);
        }
        model::TField* link = NewDocumentObject(document, model::DocObjectKind::Field, model::kWordFieldHyperlink,
                                                model::BuildFieldHyperlink(u"", bookmark, u""));
        InsertObjectTags(document, link, entry, 0, entry, document.ParLength(entry) - 1);
        ++count;
        ++shift;
    }

    const int lastProduced = at.paragraph + count - 1;
    const DocRange produced{at, {lastProduced, document.ParLength(lastProduced) - 1, 0, 0}};
    ResetToStyleFormatting(document, nullptr, &produced, true);
    ResetToStyleFormatting(document, nullptr, &produced, false);
    if (options.pageNumbers && options.rightAligned)
        AlignPageNumbers(document, produced, options.leader);
    const std::u16string instruction =
        options.update && !oldInstruction.empty() ? oldInstruction : model::BuildTocInstruction(options);
    model::TField* toc = NewDocumentObject(document, model::DocObjectKind::Field, kTocFieldCode, instruction);
    InsertObjectTags(document, toc, produced.start.paragraph, produced.start.offset, produced.end.paragraph,
                     produced.end.offset);
    // The empty paragraph typed before the headings joins the one that followed the old table.
    if (old && lastProduced + 2 < document.ParagraphCount() && document.ParLength(lastProduced + 1) == 1)
        DeleteText(document, DocRange{{lastProduced + 1, 0, 0, 0}, {lastProduced + 2, 0, 0, 0}}, 0);
    std::u16string name = u"_Table_Of_Contents";
    for (int n = 2; BookmarkExists(document, name); ++n)
        name = u"_Table_Of_Contents_" + Utf8ToWide(std::to_string(n));
    model::TField* mark = NewDocumentObject(document, model::DocObjectKind::Bookmark, 0, name);
    InsertObjectTags(document, mark, produced.start.paragraph, produced.start.offset, produced.end.paragraph,
                     produced.end.offset);
    MarkFieldIndexDirty(document);
    document.cursor = produced.end;
    model::ResetFragment(*document.selection);
    model::TPostActions& post = document.GetPostActions();
    post.cursor = produced.end;
    model::ResetFragment(*post.selection);
    return count;
}

std::vector<std::string> CollectTableOfContentsBookmarks(model::TDoc& document, const model::TField& toc) {
    std::vector<std::string> names;
    model::DocRange range{};
    if (!GetFieldRange(document, toc, range))
        return names;
    const auto add = [&](const std::u16string& name) {
        const std::string utf8 = WideToUtf8(name);
        if (!name.empty() && std::find(names.begin(), names.end(), utf8) == names.end())
            names.push_back(utf8);
    };
    std::vector<model::TField*> links;
    GetFieldsInRanges(document, {range}, links, model::kWordFieldHyperlink, model::DocObjectKind::Field);
    for (model::TField* link : links) {
        model::DocRange at{};
        if (!GetFieldRange(document, *link, at) || model::ComparePositions(at.start, range.start) < 0)
            continue;
        std::u16string address, bookmark;
        model::ParseHyperlinkArgs(link->instruction, address, bookmark);
        if (address.empty() && !bookmark.empty() && FindBookmark(document, bookmark))
            add(bookmark);
    }
    std::vector<model::TField*> marks;
    GetFieldsInRanges(document, {range}, marks, kAnyFieldCode, model::DocObjectKind::Bookmark);
    for (model::TField* mark : marks) {
        model::DocRange at{};
        if (GetFieldRange(document, *mark, at) && model::ComparePositions(at.start, range.start) == 0)
            add(mark->instruction);
    }
    return names;
}

void RemoveTableOfContents(model::TDoc& document, RemoveFieldWithLinksArguments& arguments) {
    const auto& tables = CollectSelectionObjects(document, kTocFieldCode).tableOfContents;
    if (tables.empty())
        return;
    model::TField* toc = tables.front();
    if (arguments.bookmarks.empty())
        arguments.bookmarks = CollectTableOfContentsBookmarks(document, *toc);
    RemoveFieldWithLinks(document, toc);
}

void SetOutlineLevel(model::TDoc& document, int first, int last, int level) {
    first = std::max(first, 0);
    last = std::min(last, document.ParagraphCount() - 1);
    if (first > last || level < 0 || level > 9 || !document.styleList)
        return;
    const model::DocRange span{{first, 0, 0, 0}, {last, document.ParLength(last), 0, 0}};
    const auto setLevel = [&] {
        model::ParFormat format = model::AllMixedParFormat();
        model::SetParFormatAttr(format, model::ParAttr::OutlineLevel, level);
        FormatParagraphs(document, nullptr, &span, format);
    };
    model::TPar& par = *document.Paragraph(first);
    const model::TStyle* style = par.GetStyle();
    if (level == 9) {
        if (style && model::GetParFormatAttr(style->parFormat, model::ParAttr::OutlineLevel) != 9 &&
            !model::IsParFormatAttrMixed(style->parFormat, model::ParAttr::OutlineLevel))
            ApplyStyle(document, nullptr, &span, 0, true);
        if (model::OutlineLevelOf(document, first) != 9)
            setLevel();
        return;
    }
    if (style && style->IsHeading()) {
        EnsureBuiltInStyle(document, level + 1);
        const std::int32_t heading = document.styleList->FindBuiltIn(level + 1);
        if (heading >= 0)
            ApplyStyle(document, nullptr, &span, heading, true);
        else
            setLevel();
        return;
    }
    const std::int32_t current = model::GetParFormatAttr(par.format, model::ParAttr::OutlineLevel);
    if (style && current != 9 && !style->displayName.empty() &&
        style->displayName.back() == static_cast<char16_t>(u'1' + current)) {
        std::u16string name = style->displayName;
        name.back() = static_cast<char16_t>(u'1' + level);
        const std::int32_t other = document.styleList->FindStyle(name);
        if (other >= 0 &&
            model::GetParFormatAttr((*document.styleList)[other].parFormat, model::ParAttr::OutlineLevel) == level) {
            ApplyStyle(document, nullptr, &span, other, true);
            return;
        }
    }
    setLevel();
}

void AppendTextChar(TMemory& block, char16_t c) {
    if (c < 0x20 || c > 0x7E)
        model::AppendParagraphTag(block, model::TagType::Wide, c);
    else
        AppendTextByte(block, static_cast<std::uint8_t>(c));
}

void InstallTableOfContents() {
    SetActionRoutine(EditAction::BuildTableOfContents, [](TDoc& d, ActionArguments* a) {
        auto* args = dynamic_cast<BuildTableOfContentsArguments*>(a);
        const model::TGenerateTOC_Options defaults;
        const auto* options = args && args->options ? static_cast<const model::TGenerateTOC_Options*>(args->options) : &defaults;
        const int count = BuildTableOfContents(d, *options);
        if (args)
            args->entryCount = count;
    });
    // The page numbers of the new table: the document is laid out up to its last heading and
    // the table's page references are updated with it.
    SetActionFollowUp(EditAction::BuildTableOfContents, [](TDoc& d, ActionArguments* a) {
        auto* args = dynamic_cast<BuildTableOfContentsArguments*>(a);
        if (!args || args->entryCount == 0)
            return;
        DocRange range{};
        model::TField* toc = FindField(d, DocPosition{d.cursor.paragraph, std::max(0, d.cursor.offset - 1), 0, 0}, &range,
                                       kAnyObjectKind, kTocFieldCode);
        if (!toc)
            return;
        std::vector<model::TField*> references;
        GetFieldsInRanges(d, {range}, references, model::FieldCode::PageRef, model::DocObjectKind::Field);
        model::TField* lastReference = nullptr;
        DocRange lastRange{};
        for (model::TField* reference : references) {
            DocRange at{};
            if (GetFieldRange(d, *reference, at) && model::ComparePositions(at.start, range.start) >= 0 &&
                (!lastReference || model::ComparePositions(at.start, lastRange.start) > 0)) {
                lastReference = reference;
                lastRange = at;
            }
        }
        if (!lastReference)
            return;
        std::u16string name;
        model::ParsePageRefArgs(lastReference->instruction, nullptr, nullptr, name);
        DocRange marked{};
        // Only a document on screen is laid out here; the update lays out what it reads.
        if (const model::TField* mark = FindBookmark(d, name); d.window && mark && GetFieldRange(d, *mark, marked))
            d.EnsurePositionLaidOut(marked.end, false);
        UpdateFieldsArguments update;
        update.range = range;
        update.codes.set(model::FieldCode::PageRef);
        PerformGrouped(d, EditAction::UpdateFields, &update, OperationKind::TableOfContents);
    });
    SetActionRoutine(EditAction::RemoveFieldWithLinks, [](model::TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<RemoveFieldWithLinksArguments*>(a))
            RemoveTableOfContents(d, *args);
    });
}

}  // namespace editing
