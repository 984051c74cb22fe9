// The Word binary writer's property encoding: the model's character and paragraph formatting as
// property modifiers (sprms), the character and paragraph formatting pages with shared property
// blocks, huge paragraph properties in the "Data" stream, the bin tables that index the pages,
// the line-validity page and the section table.
#pragma once

#include <cstdint>

#include "formats/winword/WordWrite.h"

namespace formats {

// The character sprms of every slot of format that differs from base (a style's resolved
// format; all-mixed for a style's own properties). Unset slots are not written.
void EncodeChpx(const model::CharFormat& format, const model::CharFormat& base, WordWriteContext& context,
                WordBuffer& out);
// The paragraph sprms of every set attribute of format that differs from base, after the istd
// (written first, 16 bits). headingStyle: the style is a heading (no outline level written).
void EncodePapx(const model::ParFormat& format, const model::ParFormat& base, std::uint16_t istd, bool headingStyle,
                WordWriteContext& context, WordBuffer& out);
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
