// Editing the document from the document map: the headings a drag or a command acts on, moving
// them with their body text, changing their levels, deleting them, turning them into body text,
// selecting them in the document and copying the map. Each change is one undo step.
#pragma once

#include <string>
#include <vector>

namespace model {
class TDoc;
class TCompoundFragment;
}  // namespace model

namespace panels {

class TDocMapItems;

// The items a drag or a heading command acts on, in paragraph order: the selected ones, and under
// a selected collapsed item everything deeper up to the next item of its level or higher.
std::vector<int> DraggedItems(const TDocMapItems& items);
// The list still describes the document (each item's paragraph is where the list says).
bool ItemsMatchDocument(model::TDoc& document, const TDocMapItems& items);

// Moves the dragged headings, each with its body text (up to the next paragraph in a heading
// style or at an outline level above the deepest shown), to before the heading of row dropRow
// (rows: the map's rows; dropRow == rows means the end of the main text). One operation of the
// "Drag & Drop" kind; true when anything moved.
bool MoveHeadings(model::TDoc& document, TDocMapItems& items, const std::vector<int>& dragged,
                  const std::vector<int>& rows, int dropRow, int levels);
// Gives each dragged item its NewLevel in one "Drag & Drop" operation; nothing when the first one
// keeps its level.
bool ApplyNewLevels(model::TDoc& document, TDocMapItems& items, const std::vector<int>& dragged);
bool CanShiftLevels(const TDocMapItems& items, const std::vector<int>& dragged, int delta, int levels);
void ShiftLevels(model::TDoc& document, TDocMapItems& items, const std::vector<int>& dragged, int delta);
void ConvertToBodyText(model::TDoc& document, TDocMapItems& items, const std::vector<int>& dragged);
// A pooled fragment (the caller releases it): each dragged heading's paragraph, with body also
// the paragraphs after it up to the next heading the map shows.
model::TCompoundFragment* HeadingsFragment(model::TDoc& document, const TDocMapItems& items,
                                           const std::vector<int>& dragged, bool withBody, int levels);
void DeleteHeadings(model::TDoc& document, const TDocMapItems& items, const std::vector<int>& dragged,
                    bool withBody, int levels);
void SelectHeadings(model::TDoc& document, const TDocMapItems& items, const std::vector<int>& dragged,
                    bool withBody, int levels);

// The Headings page's commands (6520-6528, 6550, 6551, 6570-6583, 6585); false for another id.
bool HeadingsCommand(int command);
// Their state for the command manager.
bool HeadingsListed();
bool SelectedHeadingsCanShift(int delta);

}  // namespace panels
