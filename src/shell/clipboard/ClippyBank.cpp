/*
 * Carries formatted text between documents as RTF: a range is saved to a string in memory, put
 * into one font where the receiving document is plain text, and pasted as dropped data. Copying
 * appends at the end of the bank's main text, and pasting sends the bank's content over the ranges
 * of a target. Copying and clearing note the operation count first, so that the operations they
 * add can be joined into one undo step. A null source_ marks the bank that takes the template and
 * can be saved; a set one marks a hidden scratch copy. The document lives from construction until
 * TakeDocument, after which methods that read document_ have nothing to work on.
 */
#include "shell/clipboard/ClippyBank.h"

#include <algorithm>
#include <map>
#include <memory>

#include "docwindow/WindowProviders.h"
#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/Formatting.h"
#include "editing/Paste.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/tables/TableRows.h"
#include "editing/tables/TableSelection.h"
#include "editing/sections/PageSettings.h"
#include "editing/styles/StyleListOperation.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/WriterBuffer.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "platform/Files.h"
#include "shell/settings/Options.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/clipboard/ClipboardManager.h"
#include "platform/ServicePorts.h"

namespace {

// Null until SetClippyTemplateLoader installs one, so MakeDocument and Clear test it before
// calling it.
ClippyTemplateLoader gTemplateLoader;

// Paste's "Smart Cut & Paste" bit of the "Edit" flags.
constexpr std::uint32_t kSmartCutAndPaste = 0x20;

// The place just before the closing paragraph mark, since ParLength counts the mark: a last
// paragraph 5 of length 8 gives {5, 7}. In an empty document the length is 1 and the offset 0.
model::DocPosition EndOfMainText(model::TDoc& document) {
    const int last = std::max(document.GetStoryEnd(model::Story::Main), 0);
    return {last, std::max(document.ParLength(last) - 1, 0)};
}

// Selection and cursor are held separately, so both move together; a paste over a stale selection
// would replace text instead of inserting at the caret.
void PlaceCaret(model::TDoc& document, const model::DocPosition& at) {
    document.selection->SetSingleRange(at.paragraph, at.offset, at.paragraph, at.offset);
    document.cursor = at;
}

// Pastes RTF at the document's caret (or over its selection); whether an operation was made.
bool PasteRtf(model::TDoc& document, const std::string& rtf, std::uint8_t options) {
    if (rtf.empty())
        return false;
    // The growth of the operation count tells whether the paste did anything.
    const int before = editing::OperationCount(document);
    editing::PasteArguments arguments;
    arguments.data.source = editing::PasteSource::DroppedData;
    arguments.data.options = options;
    arguments.data.droppedData = rtf;
    document.PerformOperation(editing::EditAction::Paste, &arguments);
    return editing::OperationCount(document) != before;
}

// Makes every operation after the first of a run undo together with it.
void JoinOperations(model::TDoc& document, int firstNew) {
    // The first operation stays unflagged, as it is where the undo step begins. With 4 operations
    // before the run and 7 after it, numbers 5 and 6 are flagged and undo together with 4. A run
    // of one operation or none changes nothing.
    for (int i = firstNew + 1; i < editing::OperationCount(document); ++i)
        if (editing::TOperation* operation = editing::OperationAt(document, i))
            operation->flags |= editing::OperationFlag::Continues;
}

// The template's page setup, styles, list definitions and first paragraph's formatting, as
// operations of the bank's open step (the bank holds one empty paragraph by now).
void TakeTemplateFormatting(model::TDoc& bank, model::TDoc& source) {
    const model::DocRange whole{{0, 0}, {bank.GetStoryEnd(model::Story::Main), 0}};
    if (source.SectionCount() > 0) {
        editing::ChangePageSettingsArguments page;
        // Only the template's first section is used; its page setup goes over the bank's whole
        // main text.
        page.settings = source.Section(0)->pageSetup;
        page.range = whole;
        bank.PerformOperation(editing::EditAction::ChangePageSettings, &page);
    }
    if (!source.styleList || !bank.styleList)
        return;
    auto info = std::make_unique<editing::TFormatStyleListInfo>();
    // The template's lists take the bank's places one by one; the rest are added. Styles and
    // the paragraph name them by the bank's handles.
    std::map<std::uint32_t, std::uint32_t> handles;
    // With two lists in the bank and three in the template, the first two copies go to slots 0 and
    // 1 and are known by the bank's handles, while the third is added and known by its copy's own
    // handle. The map must be complete before any style or paragraph format is translated below.
    for (std::size_t i = 0; i < source.lists.size(); ++i) {
        auto copy = std::make_unique<model::TAutoList>();
        copy->AssignWithPictures(*source.lists[i], bank);
        if (i < bank.lists.size()) {
            handles[source.lists[i]->Handle()] = bank.lists[i]->Handle();
            info->lists.resize(i + 1);
            info->lists[i] = std::move(copy);
        } else {
            handles[source.lists[i]->Handle()] = copy->Handle();
            info->newLists.push_back(std::move(copy));
        }
    }
    // Rewrites a format's list from the template's handle to the bank's. Zero and mixed values
    // name no single list and stay as they are; a handle that is not in the map becomes 0, so that
    // the format never points at a list the bank does not have.
    auto bankHandle = [&handles](model::ParFormat& format) {
        const std::int32_t list = model::GetParFormatAttr(format, model::ParAttr::List);
        if (list == 0 || list == model::kMixed)
            return;
        const auto found = handles.find(static_cast<std::uint32_t>(list));
        model::SetParFormatAttr(format, model::ParAttr::List,
                                found == handles.end() ? 0 : static_cast<std::int32_t>(found->second));
    };
    // The handles are rewritten in a copy, which leaves the template's own style list as it was
    // for the comparison of names further down.
    model::TStyleList templateStyles(&bank);
    templateStyles.AssignFrom(*source.styleList);
    for (int i = 0; i < templateStyles.Count(); ++i)
        bankHandle(templateStyles[i].parFormat);
    // The import works on a copy of the bank's styles, and the bank itself changes only through
    // the operation below, which keeps the change undoable. When nothing is imported, info->styles
    // stays null and the operation carries the lists alone.
    auto styles = std::make_unique<model::TStyleList>(&bank);
    styles->AssignFrom(*bank.styleList);
    model::TImportStylesInfo import;
    import.mode = 1;
    import.source = &templateStyles;
    for (int i = 0; i < templateStyles.Count(); ++i)
        import.selected.push_back(i);
    if (templateStyles.Count() > 0 && styles->ImportStyles(import, false)) {
        info->styles = std::move(styles);
        info->added = import.added;
        info->changed = import.replaced;
    }
    editing::FormatStyleListArguments list;
    // The arguments hold a plain pointer, so ownership is given up here and whatever list.info
    // points to after the operation is deleted by hand.
    list.info = info.release();
    list.newStyleList = true;
    bank.PerformOperation(editing::EditAction::FormatStyleList, &list);
    delete static_cast<editing::TFormatStyleListInfo*>(list.info);

    // The first paragraph's formatting; its style only where the bank has that style at the
    // same place under the same name.
    const int first = source.GetStoryStart(model::Story::Main);
    if (first < 0 || first >= source.ParagraphCount())
        return;
    editing::FormatParagraphsArguments paragraph;
    paragraph.format = source.Paragraph(first)->format;
    bankHandle(paragraph.format);
    // Styles are named by their position in the list, and the same number can mean another style
    // in the bank. Style 3 is kept only if both lists have a place 3 with the same baseName;
    // otherwise the paragraph gets style 0. The bank's list is read after the import above, so
    // newly imported styles count.
    const std::int32_t style = model::GetParFormatAttr(paragraph.format, model::ParAttr::Style);
    const bool sameStyle = style >= 0 && style < source.styleList->Count() && style < bank.styleList->Count() &&
                           (*source.styleList)[style].baseName == (*bank.styleList)[style].baseName;
    model::SetParFormatAttr(paragraph.format, model::ParAttr::Style, sameStyle ? style : 0);
    model::DocRange range = whole;
    paragraph.range = &range;
    bank.PerformOperation(editing::EditAction::FormatParagraphs, &paragraph);
}

}  // namespace

std::int32_t InsertedTextFont(const model::TDoc& document) {
    if (document.documentFormat != model::DocFormat::PlainText)
        return -1;
    std::int32_t font = model::kMixed;
    // Style 0 decides; if its font is mixed or negative, the document's default character format
    // is asked next. When that is mixed too the result is −1, which RtfInFont takes as leave the
    // fonts alone.
    if (document.styleList && document.styleList->Count() > 0)
        font = (*document.styleList)[0].format[model::CharSlot::Font];
    if (font == model::kMixed || font < 0)
        font = document.defaultCharFormat[model::CharSlot::Font];
    return font == model::kMixed ? -1 : font;
}

std::string RtfInFont(const std::string& rtf, std::int32_t font) {
    if (font < 0 || rtf.empty())
        return rtf;
    // The font is changed by loading the RTF into a hidden document, formatting it there and
    // saving it again, so neither the source nor the receiving document is touched. Each failure
    // on the way returns the RTF as given: text in the wrong font is preferred to no text.
    std::unique_ptr<model::TDoc> scratch =
        files::OpenHiddenDocumentFromMemory(rtf.data(), rtf.size(), model::DocFormat::Rtf);
    if (!scratch)
        return rtf;
    const int last = std::max(scratch->GetStoryEnd(model::Story::Main), 0);
    // Two ranges that differ by the closing paragraph mark. With a last paragraph of length 6, the
    // font is applied up to offset 6, mark included, but only the text up to offset 5 is saved, so
    // the result does not bring an extra paragraph end with it.
    model::DocRange content{{0, 0}, {last, std::max(scratch->ParLength(last) - 1, 0)}};
    model::DocRange whole{{0, 0}, {last, scratch->ParLength(last)}};
    editing::FormatCharactersArguments change;
    change.range = &whole;
    // A mixed attribute means no change, so starting from all mixed and setting the font slot
    // alone leaves bold, size and the rest as they were.
    change.attributes = model::AllMixedCharFormat();
    change.attributes[model::CharSlot::Font] = font;
    scratch->PerformOperation(editing::EditAction::FormatCharacters, &change);
    const std::string result = files::SaveRangeToMemory(*scratch, &content, model::DocFormat::Rtf);
    return result.empty() ? rtf : result;
}

std::u16string GetClippyBankPath() { return GetProgramFolder(kUserFilesFolder) + u"Vodedi Daru.rtf"; }

void SetClippyTemplateLoader(ClippyTemplateLoader loader) { gTemplateLoader = std::move(loader); }
QUILLORA_SERVICE_PORT(SetClippyTemplateLoader, gTemplateLoader != nullptr);

// source_ has to be set before MakeDocument runs, as it decides which kind of document is made.
TClippyBank::TClippyBank(model::TDoc* source) : source_(source) { MakeDocument(); }

TClippyBank::~TClippyBank() = default;

void TClippyBank::MakeDocument() {
    // The Vodedi Daru is edited in a window and keeps its undo steps; a scratch copy is hidden.
    // The window waits unshown until the user opens the Vodedi Daru: collecting into it leaves
    // the user's own window in front.
    {
        const docwindow::UnshownDocumentWindows unshown;
        document_ = std::make_unique<model::TDoc>(source_ != nullptr);
    }
    document_->InitNewDocument();
    if (!source_) {
        // The loader's result is not needed here: without a template the document stays as
        // InitNewDocument left it.
        if (gTemplateLoader)
            gTemplateLoader(*document_);
        document_->SetSwitch(model::DocSwitch::VodediDaru, true);
        document_->SetSwitch(model::DocSwitch::NeverSaved, true);
        document_->documentFormat = model::DocFormat::Rtf;
    }
    // Comes last because the set-up above may itself count as a change; a new bank starts out
    // unmodified.
    document_->SetModified(false);
}

bool TClippyBank::IsEmpty() const {
    return document_->GetStoryEnd(model::Story::Main) <= document_->GetStoryStart(model::Story::Main) &&
           document_->ParLength(document_->GetStoryStart(model::Story::Main)) <= 1;
}

// The cheap tests come first. The field index is rebuilt only when the text is empty and there are
// no shapes, and it must be rebuilt before it is read so that it matches the present text.
bool TClippyBank::HasContent() const {
    if (!IsEmpty())
        return true;
    if (document_->shapes.Count() > 0)
        return true;
    editing::RebuildFieldIndex(*document_);
    return !editing::FieldIndexOf(*document_).objects.empty();
}

model::DocRange TClippyBank::ContentRange() const {
    const int first = std::max(document_->GetStoryStart(model::Story::Main), 0);
    int last = std::max(document_->GetStoryEnd(model::Story::Main), first);
    model::DocRange range{{first, 0}, {last, std::max(document_->ParLength(last) - 1, 0)}};
    // An empty last paragraph is dropped from the range. With paragraphs of length 6 and 1 the end
    // is first {1, 0}, then moves back to {0, 5}. A bank of one empty paragraph keeps {0, 0}, as
    // there is nothing before it.
    if (range.end.offset == 0 && last > first) {
        --last;
        range.end = {last, std::max(document_->ParLength(last) - 1, 0)};
    }
    // A table that ends the text keeps its last row whole, row-end mark included.
    if (document_->IsRowEndParagraph(range.end.paragraph))
        range.end = editing::RowOf(*document_, range.end.paragraph).end;
    return range;
}

namespace {

// The selected cells of one table as the rows they span (range) and, for each of those rows,
// the indexes of its selected cells; false when the cells are not all in one table.
bool SelectedCellPlaces(model::TDoc& source, model::DocRange& rows, std::vector<std::vector<int>>& places) {
    const std::vector<int> starts = editing::GetSelectedCellStarts(source);
    if (starts.empty())
        return false;
    // Rows are numbered by their place among the row starts of the table that holds the first
    // selected cell. A cell whose row is not found there lies in another table, and the whole
    // attempt is given up.
    const std::vector<int> all = editing::TableRowStarts(source, starts.front());
    // Starting values beyond both ends, so the first cell found sets both first and last.
    int first = static_cast<int>(all.size()), last = -1;
    std::vector<std::pair<int, int>> found;  // row index, cell index
    for (int start : starts) {
        const int rowStart = editing::RowOf(source, start).start.paragraph;
        const auto at = std::find(all.begin(), all.end(), rowStart);
        const model::TTableRow* row = source.GetRowProps(rowStart);
        if (at == all.end() || !row)
            return false;
        const int index = source.GetCellIndex(start);
        if (index >= row->CellCount())
            return false;
        const int r = static_cast<int>(at - all.begin());
        first = std::min(first, r);
        last = std::max(last, r);
        found.emplace_back(r, index);
    }
    // One entry for each row from first to last. Cell 1 selected in rows 2 and 4 gives three
    // entries, {1}, {} and {1}; the empty one makes CopySelectedCells delete every cell of the row
    // between.
    places.assign(static_cast<std::size_t>(last - first + 1), {});
    for (const auto& [r, index] : found)
        places[static_cast<std::size_t>(r - first)].push_back(index);
    rows = {editing::RowOf(source, all[static_cast<std::size_t>(first)]).start,
            editing::RowOf(source, all[static_cast<std::size_t>(last)]).end};
    return true;
}

// Table cells that are not whole rows nor the whole table: the rows they span are copied, then
// the cells that were not selected are deleted from the copy, so that a table of only the
// selected cells remains. False when the selection is not such cells.
bool CopySelectedCells(model::TDoc& bank, model::TDoc& source, std::int32_t font) {
    if (!source.IsCellSelection(*source.selection))
        return false;
    const std::uint8_t kind = editing::GetTableSelectionKind(source);
    if (kind == editing::TableSelectionKind::WholeRows || kind == editing::TableSelectionKind::WholeTable)
        return false;
    model::DocRange rows{};
    std::vector<std::vector<int>> places;
    if (!SelectedCellPlaces(source, rows, places))
        return false;
    PlaceCaret(bank, EndOfMainText(bank));
    const int at = bank.cursor.paragraph;
    PasteRtf(bank, RtfInFont(files::SaveRangeToMemory(source, &rows, model::DocFormat::Rtf), font),
             editing::PasteOption::AtCaret | editing::PasteOption::NoSmartSpacing);
    // The pasted table need not begin in the paragraph where the caret stood, so the search runs
    // forward from there to the first paragraph inside a table.
    int tableStart = at;
    while (tableStart < bank.ParagraphCount() && !bank.IsInTable(tableStart))
        ++tableStart;
    if (tableStart >= bank.ParagraphCount())
        return true;
    const std::vector<int> copied = editing::TableRowStarts(bank, tableStart);
    if (copied.size() != places.size())
        return true;  // the rows stay whole rather than lose a cell that was selected
    std::vector<model::DocRange> unselected;
    for (std::size_t r = 0; r < copied.size(); ++r) {
        const model::TTableRow* row = bank.GetRowProps(copied[r]);
        // In a row of three cells with only cell 1 selected, cells 0 and 2 are collected for
        // deletion.
        for (int n = 0; row && n < row->CellCount(); ++n)
            if (std::find(places[r].begin(), places[r].end(), n) == places[r].end())
                unselected.push_back(editing::NthCell(bank, copied[r], n));
    }
    if (unselected.empty())
        return true;
    // All unselected cells become one selection of several ranges and go in a single operation.
    // Deleting them one by one would shift the cells to the left and make the remaining positions
    // wrong.
    bank.selection->SetCount(static_cast<int>(unselected.size()));
    for (std::size_t i = 0; i < unselected.size(); ++i)
        bank.selection->GetRange(static_cast<int>(i)) = unselected[i];
    bank.cursor = unselected.front().start;
    editing::DeleteCellsArguments shift;
    shift.mode = editing::DeleteCellsMode::ShiftLeft;
    bank.PerformOperation(editing::EditAction::DeleteCells, &shift);
    PlaceCaret(bank, EndOfMainText(bank));
    return true;
}

}  // namespace

void TClippyBank::CopySelectionFrom(model::TDoc& source) {
    if (!source.selection || source.selection->Count() == 0)
        return;
    model::TDoc& bank = *document_;
    // Taken before anything is pasted, so that JoinOperations knows where this copy's undo step
    // begins.
    const int firstNew = editing::OperationCount(bank);
    const model::TCompoundFragment& selection = *source.selection;
    // A fresh scratch copy takes the page setup of the section where the selection begins.
    if (source_ && IsEmpty())
        if (model::TSection* from = source.GetPageSetupSection(selection.GetRange(0).start.paragraph))
            if (model::TSection* to = bank.GetPageSetupSection(0))
                to->pageSetup = from->pageSetup;
    if (IsEmpty() && CopySelectedCells(bank, source, InsertedTextFont(bank))) {
        JoinOperations(bank, firstNew);
        return;
    }
    for (int i = 0; i < selection.Count(); ++i) {
        const model::DocRange range = selection.GetRange(i);
        PlaceCaret(bank, EndOfMainText(bank));
        // The first range goes straight into an empty bank; other ranges first open a new
        // paragraph. Three ranges need two line breaks in an empty bank and three in one that
        // already has text. Testing i as well keeps the break when the first range added no text.
        if (i > 0 || !IsEmpty()) {
            editing::TypeTextArguments enter;
            enter.text = "\r";
            bank.PerformOperation(editing::EditAction::TypeText, &enter);
            PlaceCaret(bank, EndOfMainText(bank));
        }
        const std::string rtf =
            RtfInFont(files::SaveRangeToMemory(source, &range, model::DocFormat::Rtf), InsertedTextFont(bank));
        PasteRtf(bank, rtf, editing::PasteOption::AtCaret | editing::PasteOption::NoSmartSpacing);
    }
    JoinOperations(bank, firstNew);
}

// The bank's content is turned into RTF once, in the font the target needs, and that same string
// is pasted over each range. The target must not be the bank, because the pastes would then change
// the document being read.
bool TClippyBank::PasteInto(model::TDoc& target) {
    if (!target.selection || &target == document_.get())
        return false;
    const model::DocRange content = ContentRange();
    const std::string rtf =
        RtfInFont(files::SaveRangeToMemory(*document_, &content, model::DocFormat::Rtf), InsertedTextFont(target));
    if (rtf.empty())
        return false;
    // Without a selection the fragment may still hold an old empty range (often at the
    // document's start): the caret is where the user wants the text.
    std::vector<model::DocRange> ranges;
    if (target.HasSelection())
        for (int i = 0; i < target.selection->Count(); ++i)
            ranges.push_back(target.selection->GetRange(i));
    if (ranges.empty())
        ranges.push_back({target.cursor, target.cursor});
    editing::TPasteData data;
    data.source = editing::PasteSource::DroppedData;
    data.command = editing::PasteCommand::Paste;
    // Smart spacing is left on only for a single range with the option set; several ranges are
    // pasted exactly as they are.
    data.options = ranges.size() == 1 && (Options().EditFlags & kSmartCutAndPaste)
                       ? 0
                       : editing::PasteOption::NoSmartSpacing;
    data.droppedData = rtf;
    const bool progress = ranges.size() > 1;
    if (progress)
        editing::Host().BeginProgress(static_cast<int>(ranges.size()), "Performing paste ...");
    // The destructor ends the progress display on every way out of the function, also when a paste
    // throws.
    struct EndProgress {
        bool on;
        ~EndProgress() {
            if (on)
                editing::Host().EndProgress();
        }
    } endProgress{progress};
    int done = 0;
    // Going backwards keeps the stored positions valid: a paste can change the number of
    // paragraphs after its place, but not the positions before it.
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        target.SetSelection(range->start.paragraph, range->start.offset, 0, range->end.offset, range->end.paragraph);
        target.cursor = range->start;
        editing::Paste(target, data);
        if (progress)
            editing::Host().StepProgress(++done);
    }
    return true;
}

// The manager's existence is tested first, so ClipboardManager() is not called without one. A
// false result from PasteInto is passed over in silence.
void PasteVodediDaruAction(model::TDoc& document, editing::ActionArguments*) {
    if (ClipboardManagerExists() && ClipboardManager().HasClippyBank())
        ClipboardManager().GetClippyBank().PasteInto(document);
}

// Deletes the text, puts the template's formatting back and joins these operations, so that one
// undo restores the old content.
void TClippyBank::Clear() {
    if (!HasContent())
        return;
    model::TDoc& bank = *document_;
    // Ends before the closing paragraph mark, which leaves the one empty paragraph that
    // TakeTemplateFormatting counts on.
    const model::DocRange all{{bank.GetStoryStart(model::Story::Main), 0}, EndOfMainText(bank)};
    const int firstNew = editing::OperationCount(bank);
    editing::DeleteTextArguments arguments;
    arguments.range = all;
    // The whole story goes, with the bookmarks and fields its empty paragraph would keep.
    bank.PushFlag(editing::DeleteTempFlag::WholeStory);
    // The flag must come off whether or not the deletion succeeds; left in place it would affect
    // later deletions.
    try {
        bank.PerformOperation(editing::EditAction::DeleteText, &arguments);
    } catch (...) {
        bank.PopFlag();
        throw;
    }
    bank.PopFlag();
    if (gTemplateLoader) {
        // The template is loaded into a hidden document of its own and its formatting is taken
        // from there, because loading it straight into the bank would not go through the bank's
        // operations.
        model::TDoc source(true);
        source.InitNewDocument();
        if (gTemplateLoader(source))
            TakeTemplateFormatting(bank, source);
    }
    JoinOperations(bank, firstNew);
    bank.properties.title.clear();
    bank.properties.subject.clear();
    bank.properties.comments.clear();
    bank.properties.keywords.clear();
    // An author is replaced by the present user's name only where one was entered; an empty author
    // stays empty.
    if (!bank.properties.author.empty())
        bank.properties.author = Options().UsrName;
    PlaceCaret(bank, EndOfMainText(bank));
}

bool TClippyBank::LoadFromFile(const std::u16string& path) {
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    // The file is read into a separate document, and document_ is replaced only after success, so
    // a failed load loses nothing. References from Document() to the old document are no longer
    // valid after a successful load.
    std::unique_ptr<model::TDoc> loaded;
    {
        const docwindow::UnshownDocumentWindows unshown;
        loaded = std::make_unique<model::TDoc>(false);
    }
    files::DocOpeningOptions options;
    options.source = files::OpenSource::File;
    options.format = model::DocFormat::Rtf;
    options.fileName = path;
    options.withoutQuestions = true;
    options.complete = true;
    // A negative format left in the options counts as a failure too, even if OpenDocument reports
    // success.
    if (!files::OpenDocument(*loaded, options) || options.format < 0)
        return false;
    document_ = std::move(loaded);
    document_->documentFormat = model::DocFormat::Rtf;
    document_->fileName = path;
    document_->SetSwitch(model::DocSwitch::VodediDaru, true);
    document_->SetSwitch(model::DocSwitch::NeverSaved, false);
    document_->SetModified(false);
    return true;
}

bool TClippyBank::Save() {
    // A scratch copy has no file of its own, and saving_ turns away a second save that starts
    // while the first is still running.
    if (source_ || saving_)
        return false;
    saving_ = true;
    // Holds a reference to saving_ and clears it on every exit, exceptions included; otherwise one
    // failed save would block all later ones.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{saving_};
    const std::u16string path = GetClippyBankPath();
    document_->fileName = path;
    files::SaveOptions options;
    options.format = model::DocFormat::Rtf;
    options.vodediDaru = true;
    options.silent = true;
    const bool ok = files::SaveDocument(*document_, options, path) == files::SaveResult::Ok;
    // After a failure the document keeps its modified mark and its NeverSaved switch, so the
    // changes still count as unsaved.
    if (ok) {
        document_->SetSwitch(model::DocSwitch::NeverSaved, false);
        document_->SetModified(false);
    }
    return ok;
}

std::unique_ptr<model::TDoc> ScratchCopyOfSelection(model::TDoc& source) {
    if (!source.HasSelection())
        return nullptr;
    // The bank is only a temporary holder: TakeDocument moves the document out before the bank is
    // destroyed, and the caller owns it from then on.
    TClippyBank bank(&source);
    bank.CopySelectionFrom(source);
    return bank.TakeDocument();
}
