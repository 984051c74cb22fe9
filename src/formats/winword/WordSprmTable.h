// The table of honoured sprms shared by the paragraph, character, section and picture walkers:
// per row the Word 97 code, the Word 6 code, the action and its argument (an attribute, slot,
// side or section value), and the operand of one sprm as the actions read it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

struct WordReadContext;

enum class SprmAct : std::uint8_t {
    // Paragraph and table-row sprms.
    PIstd, PJc, PToggle, PValue, PSigned, PInTable, PTtp, PInnerTtp, PAutoSpace, PIlvl, PIlfo, PAnld, PNLvlAnm,
    PDyaLine, PChgTabsPapx, PChgTabs, PBrc, PShd, PDcs, PDxaFromText, PHugePapx,
    TJc, TDxaLeft, TDxaGapHalf, TCantSplit, THeader, TRowHeight, TDefTable, TBorders, TBorders8, TShd80,
    TShd, TShdTable, TBrcCv, TCellBrcType, TVertMerge, TVertAlign, TCellPadding, TCellPaddingDefault,
    TWidth, TInsert, TDelete, TDxaCol, TDxaAbs,
    // Character sprms.
    CBool, CFont, CFontEastAsia, CValue, CKul, CColorRef, CIstd, CIco, CHighlight, CShd, CCharScale,
    CSigned, CHpsPos, CLid, CFlag, CPicLocation, CObjLocation, CSymbol, CPbiGrf, CPbiIBullet,
    // Section sprms.
    SValue, SSigned, SColumns, SColWidth, SColSpacing,
    // Picture sprm.
    PicScale,
};

inline constexpr SprmAct kFirstCharAct = SprmAct::CBool;
inline constexpr SprmAct kFirstSepAct = SprmAct::SValue;

struct SprmRow {
    std::uint16_t code97;  // 0: none
    std::uint8_t code6;    // 0: none
    SprmAct act;
    std::int8_t arg;
};

// The row of the sprm at p in the context's generation; null for an unlisted sprm.
const SprmRow* FindSprm(const std::uint8_t* p, const WordReadContext& context);

// The operand of one sprm: the bytes after its code, and for a variable operand the bytes after
// its count (one byte, or two for the table definitions).
struct SprmOperand {
    const std::uint8_t* p;
    std::size_t n;        // the whole operand
    const std::uint8_t* body;
    std::size_t bodySize;  // the operand after its count

    // The operand as an unsigned or sign-extended value of its 1, 2 or 4 bytes.
    std::uint32_t Value() const;
    std::int32_t Signed() const;
    std::uint32_t At8(std::size_t i) const { return i < n ? p[i] : 0; }
};
SprmOperand GetSprmOperand(const std::uint8_t* sprm, std::size_t length, const WordReadContext& context);

// Bounded little-endian reads from an operand body; 0 past its end.
std::uint16_t BodyU16(const SprmOperand& op, std::size_t at);
std::uint32_t BodyU32(const SprmOperand& op, std::size_t at);

}  // namespace formats
