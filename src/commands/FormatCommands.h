// The executors of the View commands (ids 6000-8999), of the paragraph and list commands (ids
// 9000-11999) and of the font and language commands (ids 12000-14999).
#pragma once

#include "commands/Command.h"
#include <cstdint>
#include <string>

#include "commands/CommandPorts.h"

namespace commands {

void ExecuteParagraphCommand(const ExecutionFrame& frame);
void ExecuteFontCommand(const ExecutionFrame& frame);

}  // namespace commands

namespace commands {

// The executor of the View commands (ids 6000-8999).
void ExecuteViewCommand(const ExecutionFrame& frame);

// The setting a view command writes for the document: the print-preview copy of the rulers,
// scrollbars and status bar while the document is in print preview, else the normal one.
CommandOption ViewCopyOption(CommandOption option, const model::TDoc* document);

}  // namespace commands

namespace commands {

// The value of 206100: a zoom percent, or a fit mode (1 page width, 2 text width, 3 whole
// page, 4 two pages) that decides the zoom instead.
struct ZoomValue {
    std::uint16_t percent = 100;
    std::uint8_t fitMode = 0;
};

// The value of 206200: the direction (non-zero: larger), the point of the view that keeps its
// place, and the step in percent.
struct RelativeZoomValue {
    std::uint8_t larger = 0;
    std::int32_t anchor[4] = {};  // screen point, then the document point at the old zoom
    std::int32_t reserved = 0;
    std::int32_t step = 10;
};

// The formats of the document's selection (or of the cursor's paragraph) as they stand now;
// the formatting commands look at them.
void RefreshSelectionFormats(model::TDoc& document);

// The executors of the zoom values (206000-208999) and of the character-attribute values
// (212000-214999).
// Values 203000-205999: the Go To dialog at a kind of place (203600) and inserting pictures
// from the Open Picture dialog (204500).
void ExecuteInsertValueCommand(const ExecutionFrame& frame);
void ExecuteZoomValueCommand(const ExecutionFrame& frame);
void ExecuteFontValueCommand(const ExecutionFrame& frame);
// The executor of the picture, section, table and Format Palette commands (15000-17999).
void ExecuteObjectsCommand(const ExecutionFrame& frame);
// The style value (209050): the named style of the document applied to the selection.
void ExecuteStyleValueCommand(const ExecutionFrame& frame);

}  // namespace commands

namespace commands {

// The executors of the Window commands (90000-92999) and of the Help commands (100000-102999).
void ExecuteWindowCommand(const ExecutionFrame& frame);
void ExecuteHelpCommand(const ExecutionFrame& frame);

}  // namespace commands

namespace commands {

// The value of 200600: the file to add to the favourites and the favourites subfolder (empty:
// the top level).
struct FavouriteValue {
    std::u16string path;
    std::u16string subfolder;
};

// The executors of the favourites and link values (200000-202999) and of the cell values
// (215000-217999): 215100 the vertical alignment (0 top, 1 centre, 2 bottom) and 215200 the
// shading colour (FF000000 hex: none) of the selected cells, each a 32-bit value.
void ExecuteLinkValueCommand(const ExecutionFrame& frame);
void ExecuteCellValueCommand(const ExecutionFrame& frame);
inline constexpr CommandId kCellAlignmentValue = 215100;
inline constexpr CommandId kCellShadingValue = 215200;

// The shading shared by the selected cells (or the cursor's cell), 80000000 (hex) when they
// differ or the selection is not in a table.
std::uint32_t SelectedCellShading(model::TDoc& document);

}  // namespace commands
