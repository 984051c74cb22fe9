// The index and the tables of contents: new index entries and the concordance's automatic marks,
// and the building, updating and removal of tables of contents and indexes.
#include "commands/EditCommandsInternal.h"

#include "commands/EditCommands.h"
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <utility>

#include "commands/BrowseCommands.h"
#include "commands/ClipCommands.h"
#include "commands/CommandPorts.h"
#include "commands/FileToolsInternal.h"
#include "commands/ToolbarGalleries.h"
#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/DropCaps.h"
#include "editing/EditPositions.h"
#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/Hyperlinks.h"
#include "editing/fields/Fields.h"
#include "editing/ParagraphOperations.h"
#include "editing/Paste.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/tables/TableSelection.h"
#include "editing/TextConversion.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "files/DocFormats.h"
#include "framework/DateTime.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/Nls.h"
#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "files/SavePictures.h"
#include "files/SaveSelection.h"
#include "layout/envelopes/EditAddrBook.h"
#include "layout/Lines.h"
#include "layout/envelopes/ManageAddrBooks.h"
#include "layout/ViewArrange.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/TextExtraction.h"

namespace commands {

namespace EditAction = editing::EditAction;
using model::DocPosition;
using model::DocRange;
using model::TDoc;

namespace {

std::u16string DecimalText16(int value);

}  // namespace

// New index entry: the selected text of one paragraph, or the word at the cursor, as an XE
// instruction the index-entry dialog may edit; inserted at the selection or marked at every
// occurrence of the text.
void NewIndexEntry(TDoc& doc) {
    std::u16string text;
    if (doc.HasSelection()) {
        // A selection over several paragraphs proposes nothing.
        const DocRange range = doc.selection->GetRange(0);
        if (doc.HasSingleSelection() && range.start.paragraph == range.end.paragraph)
            doc.GetRangeTextW(range, 0, text);
    } else {
        model::TextSpan word;
        doc.GetWordAt(doc.cursor, word);
        if (word.length > 0)
            doc.GetRangeTextW(DocRange{word.position, DocPosition{word.position.paragraph, word.position.offset + word.length}},
                              0, text);
    }
    text = TrimBlanksW(text);
    std::u16string instruction = u"XE \"" + model::EscapeFieldArgument(text) + u"\"";
    const int choice = Dialogs().IndexEntry(doc, text, instruction);
    if (choice == 1) {
        editing::IndexEntryArguments args;
        args.text = instruction;
        doc.PerformOperation(EditAction::InsertIndexEntry, &args);
        editing::RebuildFieldIndex(doc);
        // The index panel remembers the new entry (the one just before the caret).
        Panels().IndexPanelCommand(5300);
        Shell().RefreshBars();
    } else if (choice == 8 && !text.empty()) {
        editing::MarkAllIndexEntriesArguments args;
        args.searchTexts = {text};
        args.entryTexts = {instruction};
        const int before = static_cast<int>(editing::CollectIndexEntryFields(doc, false).size());
        doc.PerformOperation(EditAction::MarkAllIndexEntries, &args);
        editing::RebuildFieldIndex(doc);
        const int after = static_cast<int>(editing::CollectIndexEntryFields(doc, false).size());
        Inform(u"New entries added: " + DecimalText16(after - before));
    }
}

namespace {

std::u16string CellText(TDoc& doc, int par) {
    std::u16string text;
    for (int o = 0; o + 1 < Length(doc, par); ++o)
        text += CharAt(doc, par, o);
    return text;
}

// The rows of the first table whose first row has two cells: each row of two one-paragraph
// cells gives the text to mark and the entry.
bool ConcordanceRows(TDoc& source, std::vector<std::pair<std::u16string, std::u16string>>& rows) {
    const int mainEnd = source.GetStoryEnd(model::Story::Main);
    for (int p = 0; p <= mainEnd; ++p) {
        if (!source.IsInTable(p))
            continue;
        DocRange table;
        source.GetTableRange(p, table);
        const model::TTableRow* first = source.GetRowProps(p);
        if (!first || first->CellCount() != 2) {
            p = std::max(p, table.end.paragraph);
            continue;
        }
        std::vector<int> row;
        for (int q = p; q <= table.end.paragraph && q <= mainEnd && source.IsInTable(q); ++q) {
            if (!source.IsRowEndParagraph(q) || Length(source, q) > 1)
                row.push_back(q);
            if (!source.IsRowEndParagraph(q))
                continue;
            if (row.size() == 2 && source.GetCellIndex(row[0]) == 0 && source.GetCellIndex(row[1]) == 1)
                rows.push_back({TrimBlanksW(CellText(source, row[0])), TrimBlanksW(CellText(source, row[1]))});
            row.clear();
        }
        return true;
    }
    return false;
}

std::u16string DecimalText16(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

void AutoMark(TDoc& doc) {
    ShellPort::OpenChoice choice;
    choice.several = false;
    if (!Shell().ChooseDocumentsToOpen(choice) || choice.files.empty())
        return;
    const std::u16string path = choice.files.front();
    TDoc* source = nullptr;
    for (TDoc* open : Shell().OpenDocuments())
        if (open->fileName == path)
            source = open;
    std::unique_ptr<TDoc> opened;
    if (!source) {
        opened = files::OpenHiddenDocumentFromFile(path, files::DocFormat::Detect);
        source = opened.get();
    }
    if (!source)
        return;
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    if (!ConcordanceRows(*source, rows)) {
        std::u16string text = u"The \"%s\" document doesn't contain a two-column table.";
        text.replace(text.find(u"%s"), 2, path);
        Inform(text);
        return;
    }
    editing::MarkAllIndexEntriesArguments args;
    for (const auto& [search, entry] : rows) {
        if (search.empty() || entry.empty() ||
            std::find(args.searchTexts.begin(), args.searchTexts.end(), search) != args.searchTexts.end())
            continue;
        args.searchTexts.push_back(search);
        args.entryTexts.push_back(u"XE \"" + model::EscapeFieldArgument(entry) + u"\"");
    }
    const int before = static_cast<int>(editing::CollectIndexEntryFields(doc, false).size());
    doc.PerformOperation(EditAction::MarkAllIndexEntries, &args);
    editing::RebuildFieldIndex(doc);
    const int after = static_cast<int>(editing::CollectIndexEntryFields(doc, false).size());
    std::u16string text = u"New entries added: " + DecimalText16(after - before);
    Inform(text);
}

// Update page numbers only: the PAGEREF fields within the first table of contents, after the
// pagination is complete.
void UpdateTocPageNumbers(TDoc& doc) {
    const std::vector<model::TField*> tables = SelectionLists(doc).tableOfContents;
    DocRange range;
    if (tables.empty() || !editing::GetFieldRange(doc, *tables.front(), range))
        return;
    doc.CompletePagination();
    editing::UpdateFieldsArguments args;
    args.codes.set(model::FieldCode::PageRef);
    args.range = range;
    doc.PerformOperation(EditAction::UpdateFields, &args);
}

namespace {

// Builds or rebuilds the table of contents at the selection.
void BuildTableOfContents(TDoc& doc, model::TGenerateTOC_Options options) {
    editing::BuildTableOfContentsArguments args;
    args.options = &options;
    doc.PerformOperation(EditAction::BuildTableOfContents, &args);
}

}  // namespace

// Table Of Contents (4600) and Modify Properties (4601): the dialog on the remembered options,
// for 4601 read from the selected table first; on OK the table is built. A modified table's
// options are forgotten afterwards, except the template chosen. Without the dialog the table
// is built with the options as they are.
void TableOfContentsFlow(TDoc& doc, int id) {
    const model::TGenerateTOC_Options saved = Shell().TocOptions();
    model::TGenerateTOC_Options options = saved;
    options.update = 0;
    const bool existing = id == 4601;
    if (existing) {
        const std::vector<model::TField*> tables = SelectionLists(doc).tableOfContents;
        if (tables.empty())
            return;
        model::ParseTocArgs(tables.front()->instruction, options);
    }
    if (Dialogs().Runs(id) && !Dialogs().ShowTocDialog(doc, options))
        return;
    Shell().SetTocOptions(options);
    BuildTableOfContents(doc, options);
    if (existing) {
        model::TGenerateTOC_Options restored = saved;
        restored.templateName = options.templateName;
        Shell().SetTocOptions(restored);
    }
    Shell().RefreshBars();
}

// Update Entire Table (4620): rebuilt with the settings the table itself carries.
void UpdateTableOfContents(TDoc& doc) {
    model::TGenerateTOC_Options options = Shell().TocOptions();
    options.update = 1;
    BuildTableOfContents(doc, options);
    Shell().RefreshBars();
}

// Delete (4655): the table's links and page references go, then its text, as one undo step.
void DeleteTableOfContents(TDoc& doc) {
    if (!SelectObjects(doc, SelectionLists(doc).tableOfContents))
        return;
    doc.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::DeleteText);
    editing::RemoveFieldWithLinksArguments remove;
    doc.PerformOperation(EditAction::RemoveFieldWithLinks, &remove);
    editing::DeleteTextArguments deletion;
    deletion.fragment = doc.selection;
    editing::PerformGrouped(doc, EditAction::DeleteText, &deletion);
    doc.operationKindOverride = editing::kNoKindOverride;
    Shell().RefreshBars();
}

namespace {

constexpr int kIndexFieldCode = 8;

// The document's first index, or null.
model::TField* FirstIndex(TDoc& doc) {
    editing::RebuildFieldIndex(doc);
    DocRange main{};
    doc.GetMainStoryRange(main);
    std::vector<model::TField*> found;
    editing::GetFieldsInRanges(doc, {main}, found, kIndexFieldCode, model::DocObjectKind::Field);
    model::TField* first = nullptr;
    DocRange firstRange{};
    for (model::TField* field : found) {
        DocRange range{};
        if (editing::GetFieldRange(doc, *field, range) && (!first || Before(range.start, firstRange.start))) {
            first = field;
            firstRange = range;
        }
    }
    return first;
}

}  // namespace

// Index (5295), Modify Properties (5330) and Update (5331): the index worked on is the selected
// one, or for a new index the document's index when the user chooses to modify it; the Index
// dialog edits the instruction (not for Update, nor where the dialog does not run) and the
// index is built with it.
void IndexFlow(TDoc& doc, int id) {
    model::TField* field = nullptr;
    if (id == 5295) {
        field = editing::FindField(doc, doc.cursor, nullptr, model::DocObjectKind::Field, kIndexFieldCode);
        if (!field)
            if (model::TField* other = FirstIndex(doc)) {
                model::TCompoundFragment* saved = model::CloneFragment(*doc.selection);
                const DocPosition cursor = doc.cursor;
                SelectObjects(doc, {other});
                const int answer = files::GetFileFlow().Message(files::FlowMessage::Question,
                                       u"This document already contains an index.\r\rClick \"Yes\" to modify the "
                                       u"selected index.\r\rClick \"No\" to create a new index.",
                                       files::FlowButtons::YesNoCancel, false);
                if (answer == files::FlowAnswer::Yes) {
                    field = other;
                } else {
                    doc.selection->Assign(*saved);
                    doc.cursor = cursor;
                    doc.SelectionChanged();
                    editing::InvalidateSelectionLists(doc);
                }
                model::ReleaseFragment(saved);
                if (answer != files::FlowAnswer::Yes && answer != files::FlowAnswer::No)
                    return;
            }
    } else {
        const std::vector<model::TField*> indexes = SelectionLists(doc).index;
        if (indexes.empty())
            return;
        field = indexes.front();
    }
    std::u16string instruction = field ? field->instruction : Shell().IndexInstruction();
    if (!field)
        CommandManager().flags |= CommandFlag::NewIndex;
    struct ClearNewIndex {
        ~ClearNewIndex() { CommandManager().flags &= ~static_cast<std::uint32_t>(CommandFlag::NewIndex); }
    } clear;
    // The Index dialog remembers a new index's layout itself (without its identifier and
    // bookmark).
    const bool dialogRuns = id != 5331 && Dialogs().Runs(5295);
    if (dialogRuns && !Dialogs().ShowIndexDialog(doc, instruction))
        return;
    if (!field && !dialogRuns)
        Shell().SetIndexInstruction(instruction);
    if (field) {
        // The build replaces the index that holds the cursor.
        DocRange range{};
        if (editing::GetFieldRange(doc, *field, range)) {
            model::ResetFragment(*doc.selection);
            doc.cursor = range.start;
        }
    }
    editing::BuildIndexArguments args;
    args.instruction = instruction;
    doc.PerformOperation(EditAction::BuildIndex, &args);
    Shell().RefreshBars();
}

}  // namespace commands
