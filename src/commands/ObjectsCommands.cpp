// The objects executor: the table commands that work through their own editing step, the
// gridlines setting, applying the Format Brush, section breaks, the sections panel's commands
// and the page-number format. Every command first adds to the document's editing time and ends
// the overtype mode of a multiple selection; the main window refreshes after each.
#include <algorithm>

#include "commands/CommandPorts.h"
#include "commands/FileToolsInternal.h"
#include "commands/FormatCommands.h"
#include "editing/EditingEntry.h"
#include "editing/FormatBrush.h"
#include "editing/SectionJoining.h"
#include "editing/SectionNoteEditing.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "editing/Typing.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Section.h"

namespace commands {

namespace {

using model::TDoc;

// The table commands and the editing action each performs.
struct TableAction {
    CommandId id;
    int action;
};
constexpr TableAction kTableActions[] = {
    {15910, editing::EditAction::InsertRowsAbove},      {15911, editing::EditAction::InsertRowsBelow},
    {15920, editing::EditAction::InsertColumnsLeft},    {15921, editing::EditAction::InsertColumnsRight},
    {16112, editing::EditAction::SplitTable},           {16155, editing::EditAction::DistributeRowsEvenly},
    {16156, editing::EditAction::DistributeColumnsEvenly},
};

int SectionIndexOf(TDoc& document, int paragraph) {
    paragraph = std::clamp(paragraph, 0, std::max(document.ParagraphCount() - 1, 0));
    const model::TSection* section = document.GetSectionOfParagraph(paragraph);
    return section ? section->index : -1;
}

void JoinSections(TDoc& document, int first, int second) {
    if (first < 0 || second < 0 || first == second)
        return;
    editing::JoinSectionsArguments arguments;
    arguments.first = first;
    arguments.second = second;
    document.PerformOperation(editing::EditAction::JoinSections, &arguments);
}

// The first paragraph of the section at index, -1 when there is none.
int FirstParagraphOfSection(const TDoc& document, int index) {
    if (index < 0 || index >= document.SectionCount())
        return -1;
    return document.Section(index)->firstParagraph;
}

void ScrollCursorIntoView(TDoc& document) {
    if (document.window && !document.IsCaretVisible())
        document.ScrollToCaret(2);
}

// The sections panel's commands on the section it highlights.
void RunSectionsPanel(TCommandManager& manager, TDoc& document, CommandId id) {
    int section = -1;
    if (!Panels().SectionSelected(section) || section < 0 || section >= document.SectionCount())
        return;
    if (document.IsEditingHeaderFooter())
        manager.ExecuteCommand(7200);
    document.RebuildSectionRanges();
    const model::TSection* record = document.Section(section);
    switch (id) {
    case 15660: case 15675: {
        const int cursor = document.cursor.paragraph;
        if (id == 15660 && cursor >= record->firstParagraph && cursor <= record->lastParagraph)
            break;
        document.SetSelection(record->firstParagraph, 0, 0, 0, record->firstParagraph);
        document.cursor = model::DocPosition{record->firstParagraph, 0};
        document.SelectionChanged();
        break;
    }
    case 15661: {
        const int last = std::min(record->lastParagraph, document.ParagraphCount() - 1);
        document.SetSelection(record->firstParagraph, 0, 0, document.ParLength(last), last);
        document.cursor = model::DocPosition{record->firstParagraph, 0};
        document.SelectionChanged();
        document.Repaint();
        return;
    }
    case 15662:
        JoinSections(document, section, section - 1);
        return;
    case 15663:
        if (section + 1 < document.SectionCount())
            JoinSections(document, section, section + 1);
        return;
    default:
        return;
    }
    ScrollCursorIntoView(document);
}

// The Format Brush's character and paragraph formats given to the selection.
void ApplyFormatBrush(TCommandManager& manager, TDoc& document) {
    editing::FormatBrushState brush;
    Shell().FormatBrushFormats(brush.characters, brush.paragraph);
    editing::ApplyFormatBrushArguments arguments;
    arguments.brush = &brush;
    document.PerformOperation(editing::EditAction::ApplyFormatBrush, &arguments);
    if (!(manager.flags & CommandFlag::ApplyingPaletteItem))
        document.PlaceCursor(document.cursor, 0);
    PlayEvent(10080);
}

void RunObjects(TCommandManager& manager, CommandId id, TDoc* document) {
    if (id == 16100) {
        Shell().SetOption(CommandOption::TableGridlines, Shell().Option(CommandOption::TableGridlines) ? 0 : 1);
        Shell().RelayoutAllWindows();
        return;
    }
    if (!document)
        return;
    for (const TableAction& entry : kTableActions) {
        if (entry.id == id) {
            editing::ActionArguments none;
            document->PerformOperation(entry.action, &none);
            return;
        }
    }
    const int cursor = document->cursor.paragraph;
    switch (id) {
    case 15550:
        ApplyFormatBrush(manager, *document);
        return;
    case 15641: case 15642: {
        // The cursor's section and the one after it become one.
        const int own = SectionIndexOf(*document, cursor);
        const int next = SectionIndexOf(*document, cursor + 1);
        if (id == 15641)
            JoinSections(*document, next, own);
        else
            JoinSections(*document, own, next);
        return;
    }
    case 15650: case 15651: case 15652: case 15653: {
        editing::FormatSectionsArguments arguments;
        arguments.range = model::DocRange{{cursor, 0}, {cursor, 0}};
        arguments.format = editing::KeepingSectionFormat();
        arguments.format.breakKind = static_cast<std::uint8_t>(id - 15650);
        document->PerformOperation(editing::EditAction::FormatSections, &arguments);
        return;
    }
    case 15660: case 15661: case 15662: case 15663: case 15675:
        RunSectionsPanel(manager, *document, id);
        return;
    case 15700: {
        const int paragraph = document->HasSelection() ? document->selection->GetRange(0).start.paragraph : cursor;
        const model::TSection* section =
            document->GetSectionOfParagraph(std::clamp(paragraph, 0, std::max(document->ParagraphCount() - 1, 0)));
        if (!section)
            return;
        editing::SetPageNumberingArguments arguments;
        arguments.numbering.format = section->pageNumberFormat;
        arguments.numbering.start = section->pageNumberStart;
        if (!Dialogs().PageNumberingFormat(arguments.numbering.format, arguments.numbering.start))
            return;
        document->PerformOperation(editing::EditAction::SetPageNumbering, &arguments);
        return;
    }
    default:
        return;
    }
}

}  // namespace

void ExecuteObjectsCommand(const ExecutionFrame& frame) {
    model::TDoc* document = frame.manager->GetCommandTargetDoc();
    if (document) {
        Proofing().AccumulateEditingTime(*document);
        editing::EndMultiSelectionOvertype(*document);
    }
    RunObjects(*frame.manager, frame.id, document);
    Shell().RequestRefresh();
}

}  // namespace commands
