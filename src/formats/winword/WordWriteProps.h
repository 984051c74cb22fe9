// The Word binary writer's property encoding: the model's character and paragraph formatting as
// property modifiers (sprms), the character and paragraph formatting pages with shared property
// blocks, huge paragraph properties in the "Data" stream, the bin tables that index the pages,
// the line-validity page and the section table.
#pragma once

#include <cstdint>

#include "formats/winword/WordWrite.h"

namespace model {
struct Border;
struct TableRowRecord;
}

namespace formats {

// The character sprms of every slot of format that differs from base (a style's resolved
// format; all-mixed for a style's own properties). Unset slots are not written. Inside a note's
// mark the reference style (sprmCIstd) comes first.
void EncodeChpx(const model::CharFormat& format, const model::CharFormat& base, WordWriteContext& context,
                WordBuffer& out);
// The paragraph sprms of every set attribute of format that differs from base, after the istd
// (written first, 16 bits). headingStyle: the style is a heading (no outline level written).
void EncodePapx(const model::ParFormat& format, const model::ParFormat& base, std::uint16_t istd, bool headingStyle,
                WordWriteContext& context, WordBuffer& out);
// A border as a 32-bit BRC80: -1 for none; else width in eighths of a point, the Word border
// type (26 and 27, which the format's older records lack, as 14 and 15), the nearest colour
// index and the spacing in points.
std::uint32_t EncodeBrc80(const model::Border& border);
// The border as the 8-byte BRC of sprm code (exact colour); nothing for no border.
void AppendBrcSprm(const model::Border& border, std::uint16_t code, WordBuffer& out);
// The operand of a tab change (size byte, deletions, additions) that turns the stops of the
// interned table base into those of own (either 0 for no stops).
void EncodeTabsOperand(std::int32_t own, std::int32_t base, WordBuffer& out);

// The properties of a table row, appended to the PAPX of the paragraph that holds its end mark;
// tableIndent is the smallest TableIndentOfRow over the table's rows.
void WriteTableRowProps(const model::TableRowRecord& row, std::int32_t tableIndent, WordBuffer& papx);
// Where a row's text starts: its left edge plus its first cell's left margin (the row's default
// margin when the cell has none).
std::int32_t TableIndentOfRow(const model::TableRowRecord& row);

// A PAPX of 481 bytes or more becomes its istd and sprmPHugePapx into "Data"; equal ones share.
void StoreHugePapx(WordBuffer& papx, WordWriteContext& context);

// Adds the run [fcFirst, fcLim) with its property bytes (empty: none) to the work page, moving a
// full page to the finished pages first.
void AddChpxToFkp(std::uint32_t fcFirst, std::uint32_t fcLim, const WordBuffer& chpx, WordWriteContext& context);
void AddPapxToFkp(std::uint32_t fcFirst, std::uint32_t fcLim, const WordBuffer& papx, WordWriteContext& context);
// The character run from the run start to fcMac, ending it there.
void EndCharacterRun(WordWriteContext& context);

// Writes the pages to "WordDocument" at the next multiple of 512 and their PLC to "1Table";
// the FIB gets fc, lcb and the page count.
void WriteBinTable(const WordBuffer& pages, int fcField, int countField, WordWriteContext& context);
// Both bin tables (with the work pages closed) and the line-validity page.
void WriteFormattingPages(WordWriteContext& context);
// The SEPX of every section and the PlcfSed.
void WriteSectionTable(WordWriteContext& context);

}  // namespace formats
