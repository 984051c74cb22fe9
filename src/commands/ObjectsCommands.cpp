// The objects executor: the table commands that work through their own editing step, the
// gridlines setting, applying the Format Brush, section breaks, the sections panel's commands
// and the page-number format. Every command first adds to the document's editing time and ends
// the overtype mode of a multiple selection; the main window refreshes after each.
#include <algorithm>
#include <memory>

#include "commands/CommandInternal.h"
#include "commands/CommandPorts.h"
#include "commands/FormatBrushPickup.h"
#include "commands/FileToolsInternal.h"
#include "commands/FormatCommands.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "commands/EditCommands.h"
#include "commands/EditCommandsInternal.h"
#include "editing/DeleteText.h"
#include "editing/DropCaps.h"
#include "editing/FormatBrush.h"
#include "editing/fields/FieldIndex.h"
#include "editing/FormattedText.h"
#include "editing/sections/PageNumbers.h"
#include "editing/sections/SectionJoining.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/shapes/ShapeFormatting.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "editing/tables/TableCells.h"
#include "editing/tables/TableConversion.h"
#include "editing/tables/TableFormat.h"
#include "editing/tables/TableMerge.h"
#include "editing/tables/TableRows.h"
#include "editing/tables/TableSelection.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/FileFlow.h"
#include "layout/BoxLayout.h"
#include "layout/CaretScrolling.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "model/CompoundFragment.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/Section.h"
#include "model/Selection.h"
#include "model/Shapes.h"
#include "model/Tables.h"
#include "platform/Files.h"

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

void ScrollCursorIntoView(TDoc& document) {
    if (document.window && !document.IsCaretVisible())
        document.ScrollToCaret(2);
}

// 15664: the section's text and its break go as one step. The last section has no break of
// its own: the break before it goes with it, and the section before takes over its format.
void DeleteSection(TDoc& document, int index) {
    const int count = document.SectionCount();
    if (count < 2 || index < 0 || index >= count)
        return;
    const int lastMain = document.GetStoryEnd(model::Story::Main);
    auto* operation = new editing::TOperation(document, editing::OperationKind::DeleteText);
    model::DocPosition start{document.Section(index)->firstParagraph, 0};
    model::DocPosition end{};
    int flags = editing::DeleteFlag::WholeLastParagraph | editing::DeleteFlag::KeepHeaderLinks;
    if (index == count - 1) {
        const int breakParagraph = document.Section(index - 1)->lastParagraph;
        // The break moves into a paragraph of its own, which goes with the last section's text;
        // the record that stays is the last section's, so its format holds for the text before.
        const model::DocPosition before{breakParagraph, std::max(document.ParLength(breakParagraph) - 1, 0)};
        document.cursor = before;
        editing::InsertPlainText(document, std::string_view("\r"), before, 0);
        start = model::DocPosition{breakParagraph + 1, 0};
        const int final = document.GetStoryEnd(model::Story::Main);
        const model::DocPosition through{final, document.ParLength(final)};
        editing::DeleteText(document, nullptr, start, through, flags);
        document.cursor = model::DocPosition{breakParagraph, std::max(document.ParLength(breakParagraph) - 1, 0)};
    } else {
        const int last = std::min(document.Section(index)->lastParagraph, lastMain);
        end = model::DocPosition{last, document.ParLength(last)};
        editing::DeleteText(document, nullptr, start, end, flags);
        document.cursor = model::DocPosition{std::min(start.paragraph, document.ParagraphCount() - 1), 0};
    }
    document.EndOperation();
    document.SetSelection(document.cursor.paragraph, document.cursor.offset, 0, document.cursor.offset,
                          document.cursor.paragraph);
    document.SelectionChanged();
    document.CommitOperation(operation);
    PlayEvent(2300);
}

// The sections panel's commands on the section it highlights.
void InsertPageNumbersCommand(TCommandManager& manager, TDoc& doc);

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
        docwindow::FocusDocumentWindow(document);
        return;
    }
    case 15662:
        JoinSections(document, section, section - 1);
        return;
    case 15664:
        DeleteSection(document, section);
        docwindow::FocusDocumentWindow(document);
        return;
    case 15663:
        if (section + 1 < document.SectionCount())
            JoinSections(document, section, section + 1);
        return;
    default:
        return;
    }
    ScrollCursorIntoView(document);
    // Typing goes on in the section the panel went to.
    docwindow::FocusDocumentWindow(document);
}

// What the Format Brush carries given to the selection.
void ApplyFormatBrush(TCommandManager& manager, TDoc& document) {
    const editing::FormatBrushState brush = CarriedFormatBrush();
    editing::ApplyFormatBrushArguments arguments;
    arguments.brush = &brush;
    document.PerformOperation(editing::EditAction::ApplyFormatBrush, &arguments);
    if (!(manager.flags & CommandFlag::ApplyingPaletteItem))
        document.PlaceCursor(document.cursor, 0);
    PlayEvent(10080);
}

// The layout changes of a picture (15081-15087, 15089, 15097-15105) on a copy of its
// properties; false when the id is none of them.
bool ChangeLayout(CommandId id, model::TShape& shape, model::TShapeProps& props) {
    const auto tightOrThrough = [&](std::int32_t mode) {
        // Wrapped tightly for the first time, the text follows the picture's outline, as when
        // the picture dialog makes it tight.
        if (!props.HasWrapPolygon() && props.wrapMode != model::wmTight && props.wrapMode != model::wmThrough) {
            props.wrapPolygon = shape.Picture().BuildWrapPolygon();
        }
        props.wrapMode = mode;
        props.SetProp(model::spBehindDocument, 1);
    };
    switch (id) {
    case 15081: case 15082: case 15083: case 15085: {
        static constexpr std::int32_t kModes[] = {model::wmInline, model::wmSquare, model::wmTopBottom, 0,
                                                  model::wmNone};
        props.wrapMode = kModes[id - 15081];
        props.RemoveProp(model::spBehindDocument);
        return true;
    }
    case 15084:
        props.wrapMode = model::wmNone;
        props.SetProp(model::spBehindDocument, 1);
        return true;
    case 15086: tightOrThrough(model::wmTight); return true;
    case 15087: tightOrThrough(model::wmThrough); return true;
    case 15089:
        props.wrapPolygon.clear();
        return true;
    default:
        break;
    }
    if (id < 15097 || id > 15105)
        return false;
    const int k = id - 15097;
    if (props.wrapMode != model::wmTight && props.wrapMode != model::wmThrough) {
        props.wrapMode = model::wmSquare;
        props.RemoveProp(model::spBehindDocument);
    }
    props.SetProp(model::spPosH, k < 3 ? 1 : k < 6 ? 2 : 3);
    props.SetProp(model::spPosV, k % 3 + 1);
    props.SetProp(model::spPosRelH, 0);
    props.SetProp(model::spPosRelV, 0);
    return true;
}

// Every selected picture whose properties the change alters takes its new ones, as one step.
void ChangePictureLayout(TDoc& document, CommandId id) {
    editing::FormatShapesArguments arguments;
    arguments.mode = editing::FormatShapesMode::Properties;
    for (model::TShape* shape : SelectedPictures(document)) {
        model::TShapeProps props = shape->Props();
        if (!ChangeLayout(id, *shape, props) || props.Equals(shape->Props()))
            continue;
        arguments.shapes.push_back(shape);
        arguments.data.properties.push_back(std::move(props));
    }
    if (!arguments.shapes.empty())
        document.PerformOperation(editing::EditAction::FormatShapes, &arguments);
}

// 15095 Move with Text and 15096 Fix Position on Page: each selected floating picture not yet
// anchored that way takes the paragraph (2) or the margin (0) as its vertical reference, its
// offsets worked out again from where the layout placed it, so that it does not move. One step;
// none when nothing changes.
void AnchorPicturesVertically(TDoc& document, CommandId id) {
    const std::int32_t anchor = id == 15095 ? 2 : 0;
    if (!document.PaginatedToEnd())
        document.CompletePagination();
    editing::FormatShapesArguments arguments;
    arguments.mode = editing::FormatShapesMode::Properties;
    for (model::TShape* shape : SelectedPictures(document)) {
        if (shape->GetWrapMode(false) == model::wmInline)
            continue;
        const std::int32_t current = shape->Props().GetProp(model::spPosRelV);
        const bool moves = current == 2 || current == 3;
        if (moves == (anchor == 2))
            continue;
        model::TShapePlacement place;
        if (!layout::GetShapePlacement(*shape, place))
            continue;
        // Worked out on the shape itself, as the placement reads it; its own properties come back.
        const model::TShapeProps saved = shape->Props();
        const RECT placed = model::ResolveShapeRect(*shape, saved.rect, place);
        shape->Props().SetProp(model::spPosRelV, anchor);
        shape->Props().SetProp(model::spPosV, 0);
        const RECT relative = model::RelativizeShapeRect(*shape, placed, place);
        model::TShapeProps props = shape->Props();
        shape->Props() = saved;
        // The horizontal place keeps its own reference and alignment.
        props.SetProp(model::spPosH, saved.GetProp(model::spPosH));
        props.SetProp(model::spPosRelH, saved.GetProp(model::spPosRelH));
        props.rect = RECT{saved.rect.left, relative.top, saved.rect.right, relative.bottom};
        if (props.Equals(saved))
            continue;
        arguments.shapes.push_back(shape);
        arguments.data.properties.push_back(std::move(props));
    }
    if (!arguments.shapes.empty())
        document.PerformOperation(editing::EditAction::FormatShapes, &arguments);
}

// 15088: the wrap points of the one selected picture are edited on it, a picture wrapped
// neither tightly nor through becoming tight first; on the picture already edited, the editing
// ends.
void EditWrapPoints(TCommandManager& manager, TDoc& document) {
    const std::vector<model::TShape*> pictures = SelectedPictures(document);
    if (pictures.size() != 1)
        return;
    model::TShape& picture = *pictures.front();
    const std::uint32_t handle = picture.Handle();
    if (document.caret.editedShape == handle) {
        document.caret.editedShape = 0;
    } else {
        const std::int32_t wrap = picture.Props().wrapMode;
        if (wrap != model::wmTight && wrap != model::wmThrough)
            ChangePictureLayout(document, 15086);
        // The picture becomes the selection: its points show on it as an object selected alone.
        auto selected = [&] {
            return std::find(document.selectedShapes.begin(), document.selectedShapes.end(), handle) !=
                   document.selectedShapes.end();
        };
        if (!selected())
            manager.ExecuteCommand(15045);
        if (picture.GetWrapMode(false) != model::wmInline) {
            if (!selected() || document.selectedShapes.size() != 1)
                document.selectedShapes = {handle};
            document.caret.editedShape = handle;
        }
    }
    document.ScheduleRepaint(0);
}

// 15045 and 15115: the pictures (or the horizontal lines) of the selection become the
// selection: those in the text as one-character ranges, floating ones as selected objects. The
// cursor goes to the first range when it is outside them (with objects only, to the last
// object's paragraph); a first range out of view is scrolled to, as are floating pictures
// selected alone.
// False when the selection holds none.
bool SelectShapesOfSelection(TDoc& document, bool horizontalLines) {
    if (!document.PaginatedToEnd())
        document.CompletePagination();
    model::TCompoundFragment* found = model::AcquireFragment();
    std::vector<std::uint32_t> inlineShapes;
    document.CollectSelectedShapes(&inlineShapes, found, model::SelectedShapeKind::Inline);
    // The inline ranges of the other kind (pictures or lines) are dropped again.
    model::TCompoundFragment* ranges = model::AcquireFragment();
    for (int i = 0; i < found->Count() && !model::IsFragmentEmpty(found); ++i) {
        const model::DocRange range = found->GetRange(i);
        const std::uint32_t handle = document.GetShapeAt(range.start);
        const auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
        if (!shape || shape->IsHorizontalRule() != horizontalLines)
            continue;
        if (model::IsFragmentEmpty(ranges))
            ranges->GetRange(0) = range;
        else
            model::InsertFragmentRange(*ranges, ranges->Count(), range);
    }
    model::ReleaseFragment(found);
    std::vector<std::uint32_t> floating;
    if (!horizontalLines) {
        std::vector<std::uint32_t> handles;
        document.CollectSelectedShapes(&handles, nullptr, model::SelectedShapeKind::Floating);
        for (std::uint32_t handle : document.selectedShapes)
            handles.push_back(handle);
        for (std::uint32_t handle : handles) {
            const auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
            if (shape && shape->Props().wrapMode != model::wmInline &&
                std::find(floating.begin(), floating.end(), handle) == floating.end())
                floating.push_back(handle);
        }
    }
    const bool none = model::IsFragmentEmpty(ranges) && floating.empty();
    if (!none) {
        model::FlagPush noCaret(document, editing::TempFlag::NoCaretUpdate);
        document.selection->Assign(*ranges);
        document.selectedShapes = floating;
        if (!model::IsFragmentEmpty(ranges)) {
            if (!document.IsInSelection(document.cursor))
                document.cursor = ranges->GetRange(0).start;
        } else if (const auto* last = model::LookupModelObjectAs<model::TShape>(floating.back(),
                                                                                model::ModelObjectKind::Shape)) {
            document.cursor = model::DocPosition{last->anchorIndex, 0, 0, 0};
        }
        {
            // The floating pictures just chosen stay chosen through the selection's refresh.
            model::FlagPush keep(document, editing::TempFlag::KeepSelectedShapes);
            document.SelectionChanged();
        }
        if (!model::IsFragmentEmpty(ranges)) {
            if (!document.IsRangeVisible(ranges->GetRange(0)))
                document.ScrollToCaret(1);
        } else if (document.window) {
            // Floating pictures alone: the view goes to them unless part of them shows already.
            layout::ScrollSelectedShapesIntoView(document, true);
        }
        document.Repaint();
        editing::InvalidateSelectionLists(document);
        Shell().RefreshBars();
    }
    model::ReleaseFragment(ranges);
    return !none;
}

// 15046: the pictures copied alone; the selection comes back afterwards.
void CopyShapesOfSelection(TCommandManager& manager, TDoc& document) {
    model::TCompoundFragment* saved = model::CloneFragment(*document.selection);
    const std::vector<std::uint32_t> savedShapes = document.selectedShapes;
    const model::DocPosition cursor = document.cursor;
    if (SelectShapesOfSelection(document, false))
        manager.ExecuteCommand(3340);
    document.selection->Assign(*saved);
    model::ReleaseFragment(saved);
    document.selectedShapes = savedShapes;
    document.cursor = cursor;
    document.SelectionChanged();
    editing::InvalidateSelectionLists(document);
    Shell().RefreshBars();
}

// Picture format: the Picture dialog on copies of the selected pictures' properties (the one at
// the cursor first); the pictures whose copies differ take them as one step.
void FormatPictures(TDoc& document) {
    std::vector<model::TShape*> shapes;
    for (model::TShape* shape : SelectedPictures(document))
        if (!shape->IsHorizontalRule())
            shapes.push_back(shape);
    if (shapes.empty())
        return;
    const std::uint32_t atCursor = document.GetShapeAt(document.cursor);
    std::stable_partition(shapes.begin(), shapes.end(), [&](model::TShape* s) { return s->Handle() == atCursor; });
    std::vector<model::TShapeProps> copies;
    for (model::TShape* shape : shapes)
        copies.push_back(shape->Props());
    if (!Dialogs().ShowPictureFormat(document, shapes, copies))
        return;
    editing::FormatShapesArguments arguments;
    arguments.mode = editing::FormatShapesMode::Properties;
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (!copies[i].Equals(shapes[i]->Props())) {
            arguments.shapes.push_back(shapes[i]);
            arguments.data.properties.push_back(copies[i]);
        }
    if (!arguments.shapes.empty())
        document.PerformOperation(editing::EditAction::FormatShapes, &arguments);
}

// Horizontal line format: the dialog on the first selected line for the widest text width of the
// selection; on OK every line takes the first one's new formatting as one step.
void FormatHorizontalLines(TDoc& document) {
    std::vector<model::TShape*> lines;
    for (model::TShape* shape : SelectedPictures(document))
        if (shape->IsHorizontalRule())
            lines.push_back(shape);
    if (lines.empty())
        return;
    const int width = WidestTextWidth(document);
    std::string groups = lines.front()->Props().ToRtf();
    if (!Dialogs().ShowHorizontalLineDialog(document, groups, width))
        return;
    model::TShapeProps read;
    if (!read.FromRtf(groups))
        return;
    // The named properties are the dialog's; the others and the picture's own fields stay.
    model::TShapeProps props = lines.front()->Props();
    for (const auto& [id, value] : std::vector(props.Pairs()))
        if (!model::ShapePropName(id).empty())
            props.RemoveProp(id);
    for (const auto& [id, value] : read.Pairs())
        props.SetProp(id, value);
    model::SetDefaultHorizontalLineProps(props);
    if (props.Equals(lines.front()->Props()))
        return;
    editing::FormatShapesArguments arguments;
    arguments.mode = editing::FormatShapesMode::Properties;
    arguments.shapes = lines;
    arguments.data.properties.assign(lines.size(), props);
    document.operationKindOverride = 66;
    document.PerformOperation(editing::EditAction::FormatShapes, &arguments);
    document.operationKindOverride = editing::kNoKindOverride;
}

void ObjectsCommandsMessage(const std::u16string& text) {
    files::GetFileFlow().Message(files::FlowMessage::Information, text, files::FlowButtons::Ok, false);
}

std::int32_t Remembered(CommandOption option, std::int32_t low, std::int32_t high) {
    const std::int32_t value = Shell().Option(option);
    return value < low || value > high ? DefaultOption(option) : value;
}

void SelectTablePart(TDoc& document, CommandId id);

// Opens the user's default-table document for editing: the one already open, its file, or a new
// document given the file's name, written only when the user saves it. Its first table (made
// with 10 x 10 cells when there is none) is selected; what was done to it so far counts as
// unchanged and cannot be undone; a message tells how to set the properties and keep them.
void EditDefaultTable() {
    files::FileFlow& flow = files::GetFileFlow();
    const std::u16string path = flow.DefaultTablePath();
    if (path.empty())
        return;
    TDoc* document = flow.FindOpenDocument(path);
    if (!document) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (Shell().OpenDocument(path, 7, 4))  // kept out of the recent documents
                document = flow.FindOpenDocument(path);
        } else if (Shell().NewDocument(model::DocFormat::Rtf) && (document = docwindow::ActiveDocument())) {
            document->fileName = path;
            document->SetSwitch(model::DocSwitch::NeverSaved, false);
            flow.DocumentRenamed(*document);
        }
    }
    if (!document)
        return;
    Shell().ActivateDocumentWindow(*document);
    auto firstTable = [&] {
        for (int p = 0; p < document->ParagraphCount(); ++p)
            if (document->IsInTable(p))
                return p;
        return -1;
    };
    if (firstTable() < 0) {
        editing::InsertTableArguments arguments;
        arguments.rows = 10;
        arguments.columns = 10;
        document->PerformOperation(editing::EditAction::InsertTable, &arguments);
    }
    if (const int table = firstTable(); table >= 0) {
        model::MakeDocPosition(table, 0, document->cursor);
        SelectTablePart(*document, 15954);
    }
    document->SetModified(false);
    document->ClearUndo();
    ObjectsCommandsMessage(
        u"Use the \"Table | Table Properties...\" menu command to specify the desired default properties (borders, "
        u"margins, align, shading, etc) for new tables.\r\rChoose the \"File | Save\" menu command to save changes to "
        u"the default table properties.");
}

void InsertTable(TDoc& document) {
    if (document.selection->Count() > 1) {
        model::TCompoundFragment* constrained = model::CloneFragment(*document.selection);
        document.ConstrainFragment(*constrained);
        constrained->Normalize();
        const bool several = constrained->Count() > 1;
        model::ReleaseFragment(constrained);
        if (several) {
            ObjectsCommandsMessage(u"Currently, a number of non-contiguous fragments are selected in this document. This operation "
                    u"cannot be applied to such a multiple selection.\r\rPlease, select a single fragment and try "
                    u"again.");
            return;
        }
    }
    const bool converting = document.HasSelection();
    if (converting && document.RangeCrossesObjectBoundary(document.selection->GetRange(0))) {
        ObjectsCommandsMessage(u"This operation cannot be applied to a selection containing complex bookmarks and fields.");
        return;
    }
    int columns = Remembered(CommandOption::InsertTableColumns, 1, 63);
    int rows = Remembered(CommandOption::InsertTableRows, 1, 16384);
    char16_t separator = 0;
    bool editDefaultTable = false;
    if (!Dialogs().InsertTable(document, converting ? u"Convert Text to Table" : u"Insert Table", converting, columns,
                               rows, separator, editDefaultTable)) {
        if (editDefaultTable)
            EditDefaultTable();
        return;
    }
    columns = std::clamp(columns, 1, 63);
    if (converting) {
        editing::ConvertTableArguments arguments;
        arguments.columns = columns;
        arguments.rows = std::max(rows, 1);
        arguments.separator = separator == 9 || separator == 44 ? static_cast<std::uint8_t>(separator)
                              : separator >= 32 && separator < 256 ? static_cast<std::uint8_t>(separator)
                                                                   : std::uint8_t{editing::CellSeparator::ParagraphMarks};
        document.PerformOperation(editing::EditAction::ConvertTextToTable, &arguments);
        return;
    }
    rows = std::clamp(rows, 1, 16384);
    Shell().SetOption(CommandOption::InsertTableColumns, columns);
    Shell().SetOption(CommandOption::InsertTableRows, rows);
    editing::InsertTableArguments arguments;
    arguments.rows = rows;
    arguments.columns = columns;
    document.PerformOperation(editing::EditAction::InsertTable, &arguments);
}

void SplitCells(TDoc& document) {
    int columns = Remembered(CommandOption::SplitCellsColumns, 1, 63);
    int rows = Remembered(CommandOption::SplitCellsRows, 1, 63);
    if (!Dialogs().SplitCells(document, columns, rows))
        return;
    columns = std::clamp(columns, 1, 63);
    rows = std::clamp(rows, 1, 63);
    Shell().SetOption(CommandOption::SplitCellsRows, rows);
    if (columns == 1 && rows == 1) {
        // Splitting into one cell changes nothing; next time offers two columns again.
        Shell().SetOption(CommandOption::SplitCellsColumns, 2);
        return;
    }
    Shell().SetOption(CommandOption::SplitCellsColumns, columns);
    editing::SplitCellsArguments arguments;
    arguments.columns = columns;
    arguments.rows = rows;
    document.PerformOperation(editing::EditAction::SplitCells, &arguments);
}

void ConvertTableToText(TDoc& document) {
    const std::int32_t remembered = Remembered(CommandOption::TableToTextSeparator, 0, 255);
    char16_t separator = remembered == editing::CellSeparator::ParagraphMarks || remembered == editing::CellSeparator::Comma
                             ? static_cast<char16_t>(remembered)
                         : remembered < 32 ? char16_t{editing::CellSeparator::Tab}
                                           : static_cast<char16_t>(remembered);
    if (!Dialogs().ConvertTableToText(separator))
        return;
    // An empty or unprintable "other" character separates by tabs.
    const std::uint8_t chosen = separator == editing::CellSeparator::ParagraphMarks
                                    ? std::uint8_t{editing::CellSeparator::ParagraphMarks}
                                : separator < 32 || separator > 255 ? std::uint8_t{editing::CellSeparator::Tab}
                                                                    : static_cast<std::uint8_t>(separator);
    Shell().SetOption(CommandOption::TableToTextSeparator, chosen);
    editing::ConvertTableArguments arguments;
    arguments.separator = chosen;
    document.PerformOperation(editing::EditAction::ConvertTableToText, &arguments);
}

void InsertCells(TDoc& document) {
    bool down = Shell().Option(CommandOption::InsertCellsDown) != 0;
    if (!Dialogs().InsertCells(down))
        return;
    Shell().SetOption(CommandOption::InsertCellsDown, down ? 1 : 0);
    editing::InsertCellsArguments arguments;
    arguments.down = down ? 1 : 0;
    document.PerformOperation(editing::EditAction::InsertCells, &arguments);
}

void DeleteCells(TDoc& document) {
    editing::DeleteCellsArguments arguments;
    const std::uint8_t kind = editing::GetTableSelectionKind(document);
    if (kind != 0) {
        arguments.mode = kind;  // whole rows or the whole table
    } else {
        bool left = Shell().Option(CommandOption::DeleteCellsLeft) != 0;
        if (!Dialogs().DeleteCells(left))
            return;
        Shell().SetOption(CommandOption::DeleteCellsLeft, left ? 1 : 0);
        arguments.mode = left ? editing::DeleteCellsMode::ShiftLeft : editing::DeleteCellsMode::ShiftUp;
    }
    document.PerformOperation(editing::EditAction::DeleteCells, &arguments);
}

// Whether the paragraphs first..last meet the selection, or hold the cursor without one.
bool MeetsSelection(const TDoc& document, int first, int last) {
    if (!document.HasSelection())
        return document.cursor.paragraph >= first && document.cursor.paragraph <= last;
    for (int i = 0; i < document.selection->Count(); ++i) {
        const model::DocRange& range = document.selection->GetRange(i);
        if (range.start.paragraph <= last && range.end.paragraph >= first)
            return true;
    }
    return false;
}

// The rows of the table at the selection's start (or the cursor) that the selection meets, with
// their first paragraphs, in order.
struct SelectedRows {
    std::vector<model::TTableRow*> rows;
    std::vector<int> starts;
};
SelectedRows RowsOfSelection(TDoc& document) {
    SelectedRows out;
    const int at = document.HasSelection() ? document.selection->GetRange(0).start.paragraph : document.cursor.paragraph;
    if (at < 0 || at >= document.ParagraphCount() || !document.IsInTable(at))
        return out;
    for (int start : editing::TableRowStarts(document, at)) {
        model::DocRange row{};
        document.GetRowRange(start, row);
        model::TTableRow* props = document.GetRowProps(start);
        if (props && MeetsSelection(document, row.start.paragraph, row.end.paragraph)) {
            out.rows.push_back(props);
            out.starts.push_back(start);
        }
    }
    return out;
}

void FormatRows(TDoc& document, const SelectedRows& selected, std::vector<model::TableRowRecord> records,
                std::int32_t paragraphAlignment) {
    if (selected.rows.empty())
        return;
    editing::FormatTableRowsArguments arguments;
    arguments.rows = selected.rows;
    arguments.blocks = std::move(records);
    arguments.paragraphAlignment = paragraphAlignment;
    arguments.tableParagraph = selected.starts.front();
    document.PerformOperation(editing::EditAction::FormatTableRows, &arguments);
}

// Calls change for each cell of the row (starting at paragraph start) that the selection
// meets, or that holds the cursor.
template <typename Change>
void ForSelectedCells(const TDoc& document, int start, model::TableRowRecord& record, Change change) {
    for (int n = 0; n < record.cellCount && n < model::kMaxTableCells; ++n) {
        model::DocRange cell{};
        document.GetNthCellRange(start, n, cell);
        if (MeetsSelection(document, cell.start.paragraph, cell.end.paragraph))
            change(record.cells[n]);
    }
}

// The selected cells take the vertical alignment (0 top, 1 centre, 2 bottom).
void SetVerticalAlignment(TDoc& document, int start, model::TableRowRecord& record, int alignment) {
    ForSelectedCells(document, start, record,
                     [alignment](model::TableCell& cell) { cell.verticalAlign = static_cast<std::uint8_t>(alignment); });
}

// 16120-16128: the cells met take the vertical alignment of the gallery's row, the paragraphs
// the horizontal one of its column.
void AlignCells(TDoc& document, int k) {
    const SelectedRows selected = RowsOfSelection(document);
    std::vector<model::TableRowRecord> records;
    for (std::size_t r = 0; r < selected.rows.size(); ++r) {
        records.push_back(selected.rows[r]->record);
        SetVerticalAlignment(document, selected.starts[r], records.back(), k / 3);
    }
    FormatRows(document, selected, std::move(records), k % 3);
}

// 16190: rows that follow each other from the table's top (or right after its header rows)
// become header rows unless all of them are already; any other rows stop being header rows.
void RepeatAsHeaderRows(TDoc& document) {
    const SelectedRows selected = RowsOfSelection(document);
    if (selected.rows.empty())
        return;
    std::vector<model::TTableRow*> all;
    model::DocRange table{};
    document.GetTableRows(selected.starts.front(), all, table);
    const auto first = std::find(all.begin(), all.end(), selected.rows.front());
    bool adjoining = first != all.end() && (first == all.begin() || (*(first - 1))->record.headerRow);
    for (std::size_t i = 0; adjoining && i < selected.rows.size(); ++i)
        adjoining = first + static_cast<std::ptrdiff_t>(i) < all.end() && *(first + static_cast<std::ptrdiff_t>(i)) == selected.rows[i];
    bool allHeaders = true;
    for (const model::TTableRow* row : selected.rows)
        allHeaders = allHeaders && row->record.headerRow;
    const std::uint8_t header = adjoining && !allHeaders ? 1 : 0;
    std::vector<model::TableRowRecord> records;
    for (const model::TTableRow* row : selected.rows) {
        records.push_back(row->record);
        records.back().headerRow = header;
    }
    FormatRows(document, selected, std::move(records), -1);
}

// 15951-15954: the cursor's cell, column, row or table becomes the selection, and the mouse
// tool applies itself to it.
void SelectTablePart(TDoc& document, CommandId id) {
    const int at = document.cursor.paragraph;
    if (at < 0 || at >= document.ParagraphCount() || !document.IsInTable(at))
        return;
    model::DocRange range{};
    if (id == 15952) {
        std::int32_t left = 0, right = 0;
        document.GetCellExtent(at, left, right);
        if (left == model::kNoCellEdge)
            return;
        document.GetTableRange(at, range);
        model::TCompoundFragment* cells = model::AcquireFragment();
        document.GetColumnBandCells(range, model::kNoLevelFilter, left, right, 0, *cells);
        if (cells->Count() > 0) {
            document.selection->Assign(*cells);
            document.cursor = cells->Last().end;
            document.SelectionChanged();
            document.Repaint();
        }
        model::ReleaseFragment(cells);
        ApplyToolAfterSelection();
        return;
    }
    if (id == 15951)
        document.GetCellRange(at, range);
    else if (id == 15953)
        document.GetRowRange(at, range);
    else
        document.GetTableRange(at, range);
    document.SetSelection(range.start.paragraph, range.start.offset, 0, range.end.offset, range.end.paragraph);
    document.cursor = range.end;
    document.SelectionChanged();
    document.Repaint();
    ApplyToolAfterSelection();
}

// 15643: the Control Board shows the sections panel's page.
// The caret's section becomes the one the Sections page highlights, whatever row was clicked there.
void HighlightCursorSection(TDoc& document) {
    Panels().HighlightSection(document, document.GetSectionOfParagraph(document.cursor.paragraph));
}

void ShowSectionProperties(TCommandManager& manager, TDoc& document) {
    HighlightCursorSection(document);
    constexpr int kSectionsPanel = 3;
    if (!Shell().Option(CommandOption::ControlBoardShown))
        manager.ExecuteCommand(6500);
    constexpr std::int32_t bit = 1 << kSectionsPanel;
    if (Shell().Option(CommandOption::ControlBoardSwitchedOff) & bit)
        manager.ExecuteCommand(6420 + kSectionsPanel);  // switched on again, on the first board
    const bool second = (Shell().Option(CommandOption::ControlBoardSecondBoard) & bit) != 0;
    Panels().SelectBoardPage(second ? 2 : 1, kSectionsPanel);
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
    if ((id >= 15081 && id <= 15087) || id == 15089 || (id >= 15097 && id <= 15105)) {
        ChangePictureLayout(*document, id);
        return;
    }
    switch (id) {
    case 15050: case 15051: case 15052: case 15053: case 15054: case 15055: case 15056: case 15057: {
        editing::ReducePictureColoursArguments arguments;
        arguments.bits = static_cast<std::uint8_t>(id - 15050);
        document->PerformOperation(editing::EditAction::ReducePictureColours, &arguments);
        return;
    }
    case 15090: case 15091: case 15092: case 15093: {
        editing::FormatShapesArguments arguments;
        arguments.shapes = SelectedPictures(*document);
        if (arguments.shapes.empty())
            return;
        arguments.mode = editing::FormatShapesMode::ZOrder;
        arguments.data.zOrderStep = static_cast<std::uint8_t>(id - 15090);
        document->PerformOperation(editing::EditAction::FormatShapes, &arguments);
        return;
    }
    case 15088: EditWrapPoints(manager, *document); return;
    case 15095: case 15096: AnchorPicturesVertically(*document, id); return;
    case 15110: FormatHorizontalLines(*document); return;
    case 15045: case 15115: SelectShapesOfSelection(*document, id == 15115); return;
    case 15046: CopyShapesOfSelection(manager, *document); return;
    case 15131: SelectDropCapsOfSelection(*document); return;
    case 15130: FormatDropCapsOfSelection(*document); return;
    case 15047: case 15120:
        // The selected pictures (or lines) alone go, floating ones with their anchors; the text
        // around them stays as it is (no smart spacing).
        if (SelectShapesOfSelection(*document, id == 15120)) {
            editing::DeleteTextArguments arguments;
            arguments.fragment = document->selection;
            arguments.flags = editing::DeleteFlag::ShapeAnchorsFirst;
            document->PerformOperation(editing::EditAction::DeleteText, &arguments);
        }
        return;
    case 15000: FormatPictures(*document); return;
    case 15132: {
        editing::ApplyDropCapsArguments arguments;  // no options: the drop caps go
        document->PerformOperation(editing::EditAction::ApplyDropCaps, &arguments);
        return;
    }
    case 15500:
        Dialogs().ShowApplyTemplateDialog(*document);
        return;
    case 15550:
        ApplyFormatBrush(manager, *document);
        return;
    case 15600: Dialogs().ShowColumnsDialog(*document); return;
    case 15643: ShowSectionProperties(manager, *document); return;
    case 15900: InsertTable(*document); return;
    case 16000: Dialogs().ShowTableProperties(*document); return;
    case 15951: case 15952: case 15953: case 15954: SelectTablePart(*document, id); return;
    case 15930: InsertCells(*document); return;
    case 16110: {
        editing::ActionArguments none;
        document->PerformOperation(editing::EditAction::MergeCells, &none);
        return;
    }
    case 16111: SplitCells(*document); return;
    case 16120: case 16121: case 16122: case 16123: case 16124: case 16125: case 16126: case 16127: case 16128:
        AlignCells(*document, id - 16120);
        return;
    case 16190: RepeatAsHeaderRows(*document); return;
    case 17000: case 17001: case 17002:
        Proofing().FindSimilarFormatting(*document, id != 17001, id != 17000);
        return;
    case 17005:
        Panels().CompareFormatting(*document);
        return;
    case 16150: DeleteCells(*document); return;
    case 16160: ConvertTableToText(*document); return;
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
        HighlightCursorSection(*document);
        return;
    }
    case 15660: case 15661: case 15662: case 15663: case 15664: case 15675:
        RunSectionsPanel(manager, *document, id);
        return;
    case 15750: InsertPageNumbersCommand(manager, *document); return;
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

// Insert > Page Numbers: the dialog's placement, refused while a chosen header or footer holds
// more than page numbers; header/footer mode makes the stories, then one undo step numbers them.
void InsertPageNumbersCommand(TCommandManager& manager, TDoc& doc) {
    int position = 1, alignment = 2;
    bool firstPage = true;
    if (!Dialogs().PageNumbers(position, alignment, firstPage))
        return;
    if (!editing::PageNumberStoriesReplaceable(doc, position == 1)) {
        files::GetFileFlow().Message(
            files::FlowMessage::Information,
            u"This document contains one or more nonempty headers or footers. Page numbers cannot be inserted "
            u"automatically in the existing headers/footers because this might affect the current contents of these "
            u"headers or footers badly.\r\rTo insert a page number, please\r\r a) activate the \"View | Header & "
            u"Footer\" mode,\r b) place the caret within the target header or footer,\r c) use the \"Insert Page "
            u"Number\" button from the \"Header & Footer\" toolbar.",
            files::FlowButtons::Ok, false);
        return;
    }
    const int before = editing::OperationCount(doc);
    if (!doc.IsEditingHeaderFooter())
        manager.ExecuteCommand(7200);
    editing::PageNumberChoice choice;
    choice.position = static_cast<std::uint8_t>(position);
    choice.alignment = static_cast<std::uint8_t>(alignment);
    choice.firstPage = firstPage;
    editing::InsertPageNumbers(doc, choice, editing::OperationCount(doc) > before);
    // Editing goes on in the footer (or header) numbered: it is brought into view at once.
    ShowCaretInOtherStory(doc);
}

}  // namespace

void ExecuteCellValueCommand(const ExecutionFrame& frame) {
    model::TDoc* document = frame.manager->GetCommandTargetDoc();
    if (!document || !frame.value)
        return;
    Proofing().AccumulateEditingTime(*document);
    editing::EndMultiSelectionOvertype(*document);
    const std::int32_t value = *static_cast<const std::int32_t*>(frame.value);
    if (frame.id == kCellAlignmentValue && (value < 0 || value > 2))
        return;
    if (frame.id != kCellAlignmentValue && frame.id != kCellShadingValue)
        return;
    const SelectedRows selected = RowsOfSelection(*document);
    std::vector<model::TableRowRecord> records;
    for (std::size_t r = 0; r < selected.rows.size(); ++r) {
        records.push_back(selected.rows[r]->record);
        if (frame.id == kCellAlignmentValue)
            SetVerticalAlignment(*document, selected.starts[r], records.back(), value);
        else {
            model::MoveRowFillIntoCells(records.back());
            ForSelectedCells(*document, selected.starts[r], records.back(),
                             [value](model::TableCell& cell) { model::SetCellShading(cell, static_cast<COLORREF>(value)); });
        }
    }
    FormatRows(*document, selected, std::move(records), -1);
    Shell().RequestRefresh();
}

std::uint32_t SelectedCellShading(TDoc& document) {
    constexpr std::uint32_t kMixedColour = 0x80000000u;
    const SelectedRows selected = RowsOfSelection(document);
    bool any = false;
    std::uint32_t shared = kMixedColour;
    for (std::size_t r = 0; r < selected.rows.size(); ++r) {
        model::TableRowRecord& record = selected.rows[r]->record;
        bool differs = false;
        ForSelectedCells(document, selected.starts[r], record, [&](model::TableCell& cell) {
            const std::uint32_t shading = static_cast<std::uint32_t>(cell.shading);
            differs = differs || (any && shading != shared);
            shared = shading;
            any = true;
        });
        if (differs)
            return kMixedColour;
    }
    return any ? shared : kMixedColour;
}

void ExecuteObjectsCommand(const ExecutionFrame& frame) {
    model::TDoc* document = frame.manager->GetCommandTargetDoc();
    if (document) {
        Proofing().AccumulateEditingTime(*document);
        editing::EndMultiSelectionOvertype(*document);
    }
    // The Format Palette's commands belong to its side-panel page.
    if (frame.id >= 15800 && frame.id <= 15835 && Panels().FormatPaletteCommand(frame.id)) {
        Shell().RequestRefresh();
        return;
    }
    RunObjects(*frame.manager, frame.id, document);
    Shell().RequestRefresh();
}

}  // namespace commands
