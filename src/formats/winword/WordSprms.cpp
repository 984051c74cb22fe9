/*
 * Takes sprms apart and applies them to stagings of character, section and picture values, for the
 * Word 97 and the Word 6 forms alike. SprmLength measures a sprm, FindSprm looks up its row in a
 * shared table, GetSprmOperand cuts out its operand, and the row's action decides how the operand
 * is stored. context.word97 picks the form at these steps, so it must be right before the first of
 * them. Stagings begin as kUnset, and ResolveCharToggles later lays a character staging over a
 * target format. The border decoders bring three stored border forms into the model's single one.
 */
#include "formats/winword/WordSprms.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "files/OpenContext.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordSprmTable.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/Styles.h"

namespace formats {

namespace {

// Word 6 operand sizes: 0 a code the table does not describe, kVar a one-byte count, and the
// two special forms of the tab changes and the table definitions.
constexpr std::uint8_t kVar = 255, kTabsForm = 254, kTableForm = 253;

// Both ends belong to the range. Codes that no range covers keep size 0.
struct SizeRange {
    std::uint8_t from, to, size;
};
// The sizes leave out the code byte, which SprmLength adds: code 80 has size 2, so the whole sprm
// is 3 bytes long.
constexpr SizeRange kWord6Ranges[] = {
    {2, 2, 2},       {3, 3, kVar},     {4, 11, 1},     {12, 12, kVar},   {13, 14, 1},    {15, 15, kVar},
    {16, 19, 2},     {20, 20, 4},      {21, 22, 2},    {23, 23, kTabsForm}, {24, 25, 1}, {26, 28, 2},
    {29, 29, 1},     {30, 36, 2},      {37, 37, 1},    {38, 43, 2},      {44, 44, 1},    {45, 49, 2},
    {50, 51, 1},     {65, 67, 1},      {68, 68, kVar}, {69, 69, 2},      {70, 70, 4},    {71, 71, 1},
    {72, 72, 2},     {73, 73, 3},      {74, 74, kVar}, {75, 75, 1},      {80, 80, 2},    {81, 82, kVar},
    {85, 92, 1},     {93, 93, 2},      {94, 94, 1},    {95, 95, 3},      {96, 97, 2},    {98, 98, 1},
    {99, 99, 2},     {100, 102, 1},    {103, 103, kVar}, {104, 104, 1},  {105, 106, kVar}, {107, 107, 2},
    {108, 108, kVar}, {109, 110, 2},   {117, 119, 1},  {120, 120, kVar}, {121, 124, 2},  {131, 132, 2},
    {133, 133, kVar}, {136, 137, 3},   {138, 139, 1},  {140, 141, 2},    {142, 143, 1},  {144, 145, 2},
    {146, 147, 1},   {148, 149, 2},    {150, 153, 1},  {154, 157, 2},    {158, 159, 1},  {160, 161, 2},
    {162, 162, 1},   {164, 171, 2},    {182, 184, 2},  {185, 186, 1},    {187, 187, 12}, {188, 188, kTableForm},
    {189, 189, 2},   {190, 190, kTableForm}, {191, 191, kVar}, {192, 192, 4}, {193, 193, 5}, {194, 194, 4},
    {195, 195, 2},   {196, 196, 4},    {197, 198, 2},  {199, 199, 5},    {200, 200, 4},
};

// Spreads the ranges over all 256 byte values at compile time, so a code byte from the file can
// index the result without a bounds check.
constexpr std::array<std::uint8_t, 256> MakeWord6Sizes() {
    std::array<std::uint8_t, 256> sizes{};
    for (const SizeRange& range : kWord6Ranges)
        for (int code = range.from; code <= range.to; ++code)
            sizes[code] = range.size;
    return sizes;
}
constexpr std::array<std::uint8_t, 256> kWord6Sizes = MakeWord6Sizes();

// These codes fall in the variable-length group but do not follow its plain one-byte count, so
// SprmLength tests for them before it reads such a count.
constexpr std::uint16_t kChgTabs97 = 0xC615;
constexpr std::uint16_t kDefTable97 = 0xD608;
constexpr std::uint16_t kDefTable97b = 0xD606;

// The operand length of the tab changes with tolerances (count byte included); 255 in the count
// byte means the length follows from the two counts inside. Past available when it cannot tell.
std::size_t TabsOperandLength(const std::uint8_t* op, std::size_t available) {
    // A result above available is the sign that the length cannot be told; the caller has to
    // compare the two before it touches the operand.
    if (available < 1)
        return available + 1;
    if (op[0] != 255)
        return std::size_t{op[0]} + 1;
    if (available < 2)
        return available + 1;
    // A deleted tab takes 4 bytes and an added one 3. With 2 deleted tabs the added count lies at
    // 2 + 8 = 10; if it is 5, the operand has 8 + 15 + 3 = 26 bytes, the last 3 being the count
    // byte and the two tab counts.
    const std::size_t deleted = op[1];
    const std::size_t addAt = 2 + 4 * deleted;
    if (available <= addAt)
        return available + 1;
    return 4 * deleted + 3 * std::size_t{op[addAt]} + 3;
}

// The two ranges rest on the order of the slots in model::CharSlot. A slot inserted inside either
// range becomes a toggle, for which 128 and 129 are no plain values.
bool IsBool(int slot) {
    return (slot >= model::CharSlot::Bold && slot <= model::CharSlot::DoubleStrike) ||
           (slot >= model::CharSlot::SmallCaps && slot <= model::CharSlot::Engrave);
}

// The honoured sprms of both generations, after the reader's own tables.
using A = SprmAct;
namespace P = model::ParAttr;
namespace C = model::CharSlot;
// Two rows may lead to the same attribute, as 0x2403 and 0x2461 do for the alignment. A code
// itself should stand in one row per generation: on a repeat the Word 97 index keeps the first row
// and the Word 6 index the last.
constexpr SprmRow kSprmRows[] = {
    // Paragraph.
    {0x4600, 2, A::PIstd, 0},
    {0x2403, 5, A::PJc, P::Alignment},
    {0x2461, 0, A::PJc, P::Alignment},
    {0x2405, 7, A::PToggle, P::KeepTogether},
    {0x2406, 8, A::PToggle, P::KeepWithNext},
    {0x2407, 9, A::PToggle, P::PageBreakBefore},
    {0x240C, 14, A::PToggle, P::SuppressLineNumbers},
    {0x242A, 44, A::PToggle, P::NoHyphenation},
    {0x246D, 0, A::PToggle, P::ContextualSpacing},
    {0x2431, 51, A::PValue, P::WidowControl},
    {0x2416, 24, A::PInTable, P::InTable},
    {0x2417, 25, A::PTtp, 0},
    {0x244C, 0, A::PInnerTtp, 0},
    {0x245B, 0, A::PAutoSpace, P::SpaceBefore},
    {0x245C, 0, A::PAutoSpace, P::SpaceAfter},
    {0x260A, 0, A::PIlvl, P::ListLevel},
    {0x2640, 0, A::PValue, P::OutlineLevel},
    {0x460B, 0, A::PIlfo, 0},
    {0, 12, A::PAnld, 0},
    {0, 13, A::PNLvlAnm, 0},
    {0x840E, 16, A::PSigned, P::RightIndent},
    {0x845D, 0, A::PSigned, P::RightIndent},
    {0x840F, 17, A::PSigned, P::LeftIndent},
    {0x845E, 0, A::PSigned, P::LeftIndent},
    {0x8411, 19, A::PSigned, P::FirstIndent},
    {0x8460, 0, A::PSigned, P::FirstIndent},
    {0x6412, 20, A::PDyaLine, 0},
    {0xA413, 21, A::PSigned, P::SpaceBefore},
    {0xA414, 22, A::PSigned, P::SpaceAfter},
    {0xC60D, 15, A::PChgTabsPapx, 0},
    {0xC615, 23, A::PChgTabs, 0},
    {0x6424, 38, A::PBrc, 1},  // arguments: 0 left, 1 top, 2 right, 3 bottom, 4 between
    {0xC64E, 0, A::PBrc, 1},
    {0x6425, 39, A::PBrc, 0},
    {0xC64F, 0, A::PBrc, 0},
    {0x6426, 40, A::PBrc, 3},
    {0xC650, 0, A::PBrc, 3},
    {0x6427, 41, A::PBrc, 2},
    {0xC651, 0, A::PBrc, 2},
    {0x6428, 42, A::PBrc, 4},
    {0xC652, 0, A::PBrc, 4},
    {0xC64D, 47, A::PShd, P::Shading},
    {0x442C, 46, A::PDcs, 0},
    {0x842F, 49, A::PDxaFromText, 0},
    {0x6645, 0, A::PHugePapx, 0},
    {0x6646, 0, A::PHugePapx, 0},
    // Table rows.
    {0x5400, 182, A::TJc, 0},
    {0x940E, 0, A::TDxaAbs, 0},
    {0x9601, 183, A::TDxaLeft, 0},
    {0x9602, 184, A::TDxaGapHalf, 0},
    {0x3403, 185, A::TCantSplit, 0},
    {0x3404, 186, A::THeader, 0},
    {0x9407, 189, A::TRowHeight, 0},
    {0xD608, 190, A::TDefTable, 0},
    {0xD605, 187, A::TBorders, 0},
    {0xD613, 0, A::TBorders8, 0},
    {0xD609, 191, A::TShd80, 0},
    {0xD612, 0, A::TShd, 0},
    {0xD660, 0, A::TShdTable, 0},
    {0xD61A, 0, A::TBrcCv, Side::Top},
    {0xD61B, 0, A::TBrcCv, Side::Left},
    {0xD61C, 0, A::TBrcCv, Side::Bottom},
    {0xD61D, 0, A::TBrcCv, Side::Right},
    {0xD662, 0, A::TCellBrcType, 0},
    {0xD62B, 0, A::TVertMerge, 0},
    {0xD62C, 0, A::TVertAlign, 0},
    {0xD632, 0, A::TCellPadding, 0},
    {0xD634, 0, A::TCellPaddingDefault, 0},
    {0xF614, 0, A::TWidth, 0},
    {0x7621, 194, A::TInsert, 0},
    {0x5622, 195, A::TDelete, 0},
    {0x7623, 196, A::TDxaCol, 0},
    // Character.
    {0x0835, 85, A::CBool, C::Bold},
    {0x0836, 86, A::CBool, C::Italic},
    {0x0837, 87, A::CBool, C::Strike},
    {0x2A53, 0, A::CBool, C::DoubleStrike},
    {0x083A, 90, A::CBool, C::SmallCaps},
    {0x083B, 91, A::CBool, C::AllCaps},
    {0x0839, 89, A::CBool, C::Shadow},
    {0x0838, 88, A::CBool, C::Outline},
    {0x0858, 0, A::CBool, C::Emboss},
    {0x0854, 0, A::CBool, C::Engrave},
    {0x4A4F, 93, A::CFont, C::Font},
    {0x4A50, 0, A::CFontEastAsia, 0},
    {0x4A43, 99, A::CValue, C::Size},
    {0x2A3E, 94, A::CKul, C::Underline},
    {0x6877, 0, A::CColorRef, C::UnderlineColor},
    {0x4A30, 80, A::CIstd, C::CharStyle},
    {0x2A42, 98, A::CIco, C::TextColor},
    {0x6870, 0, A::CColorRef, C::TextColor},
    {0x2A0C, 0, A::CHighlight, C::BackColor},
    {0xCA71, 0, A::CShd, C::BackColor},
    {0x2A48, 104, A::CValue, C::VertAlign},
    {0x4852, 0, A::CCharScale, C::HorzScale},
    {0x8840, 96, A::CSigned, C::Spacing},
    {0x4845, 101, A::CHpsPos, C::VertPos},
    {0x484B, 107, A::CValue, C::Kerning},
    {0x486D, 97, A::CLid, C::Language},
    // Run values: the argument counts from the special-character flag (0) on.
    {0x0855, 117, A::CFlag, 0},
    {0x0856, 118, A::CFlag, 2},
    {0x0806, 71, A::CFlag, 3},
    {0x080A, 75, A::CFlag, 4},
    {0x6A03, 68, A::CPicLocation, 0},
    {0x680E, 0, A::CObjLocation, 0},
    {0x6A09, 74, A::CSymbol, 0},
    {0x0800, 65, A::CFlag, 8},
    {0x286F, 0, A::CFlag, 10},
    {0x4888, 0, A::CPbiGrf, 0},
    {0x6887, 0, A::CPbiIBullet, 0},
    // Section.
    {0x301D, 162, A::SValue, Sep::Orientation},
    {0xB01F, 164, A::SValue, Sep::PageWidth},
    {0xB020, 165, A::SValue, Sep::PageHeight},
    {0xB021, 166, A::SSigned, Sep::LeftMargin},
    {0xB022, 167, A::SSigned, Sep::RightMargin},
    {0x9023, 168, A::SSigned, Sep::TopMargin},
    {0x9024, 169, A::SSigned, Sep::BottomMargin},
    {0xB017, 156, A::SValue, Sep::HeaderDistance},
    {0xB018, 157, A::SValue, Sep::FooterDistance},
    {0x300A, 143, A::SValue, Sep::TitlePage},
    {0, 153, A::SValue, Sep::HeaderFlags},
    {0x500B, 144, A::SColumns, Sep::ColumnCount},
    {0x3009, 142, A::SValue, Sep::BreakKind},
    {0x3005, 138, A::SValue, Sep::EvenlySpaced},
    {0x900C, 145, A::SValue, Sep::ColumnSpacing},
    {0xF203, 136, A::SColWidth, 0},
    {0xF204, 137, A::SColSpacing, 0},
    {0x3019, 158, A::SValue, Sep::SeparatorLine},
    {0x300E, 147, A::SValue, Sep::PageNumberFormat},
    {0x501C, 161, A::SValue, Sep::PageNumberStart},
    {0x3011, 150, A::SValue, Sep::PageNumberRestart},
    {0x303B, 0, A::SValue, Sep::FootnotePosition},
    {0x5040, 0, A::SValue, Sep::FootnoteFormat},
    {0x503F, 0, A::SValue, Sep::FootnoteStart},
    {0x303C, 0, A::SValue, Sep::FootnoteRestart},
    {0x5042, 0, A::SValue, Sep::EndnoteFormat},
    {0x5041, 0, A::SValue, Sep::EndnoteStart},
    {0x303E, 0, A::SValue, Sep::EndnoteRestart},
    {0x3012, 151, A::SValue, Sep::Endnotes},
    {0x3013, 152, A::SValue, Sep::LineNumberRestart},
    {0x5015, 154, A::SValue, Sep::LineNumberStep},
    {0x9016, 155, A::SValue, Sep::LineNumberDistance},
    {0x501B, 160, A::SValue, Sep::LineNumberStart},
    // Picture.
    {0xCE01, 120, A::PicScale, 0},
};

// Holds pointers into kSprmRows, which is constant and lives as long as the program, so a row
// handed out by FindSprm stays valid.
struct SprmIndex {
    std::unordered_map<std::uint16_t, const SprmRow*> word97;
    std::array<const SprmRow*, 256> word6{};
    SprmIndex() {
        for (const SprmRow& row : kSprmRows) {
            // A code of 0 marks a row without a sprm in that generation. Indexing it would make a
            // zero code in the file find an unrelated row.
            if (row.code97)
                word97.emplace(row.code97, &row);
            if (row.code6)
                word6[row.code6] = &row;
        }
    }
};
// Built on the first call; the language makes the initialisation of a local static happen once
// even with several threads.
const SprmIndex& Index() {
    static const SprmIndex index;
    return index;
}

// 129 asks for the opposite of the underlying value, so a second 129 cancels the first and the
// slot goes back to unset. Any other pair simply replaces: 129 over 1 leaves 129, and 0 over 129
// leaves 0.
void SetBoolSlot(std::int32_t& slot, std::int32_t value) {
    slot = (value == 129 && slot == 129) ? kUnset : value;
}

// Turns the file's font number into the document's through fontMap. A number past the map gives
// the default font, and found tells a caller that would rather keep its present font.
std::int32_t MappedFont(const WordReadContext& context, std::uint32_t ftc, bool* found = nullptr) {
    const bool in = ftc < context.fontMap.size();
    if (found)
        *found = in;
    return in ? context.fontMap[ftc] : model::DefaultCharFormat()[model::CharSlot::Font];
}

// Kinds outside this list are stored as 1 by ApplyChpSprm, so text with kind 5 is still
// underlined.
bool IsHandledUnderline(std::uint32_t kind) {
    static constexpr std::uint8_t kKinds[] = {0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 20, 23, 25, 26, 27, 39, 43, 55};
    return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
}

// Writes a style's character slots into the staging: unset slots are skipped, booleans follow
// the toggle rule.
void MergeStyleSlots(ChpStaging& staging, const model::CharFormat& format) {
    for (int slot = 0; slot < model::CharSlot::Count; ++slot) {
        if (format[slot] == kUnset)
            continue;
        if (IsBool(slot))
            SetBoolSlot(staging.format[slot], format[slot]);
        else
            staging.format[slot] = format[slot];
    }
}

// Any of the open fields counts, not just the innermost. The limit of 16 holds even when the count
// is higher, which keeps the index within the types looked at.
bool InsideTableOfContents(const WordSprmState& state) {
    for (int i = 0; i < state.openFieldCount && i < 16; ++i)
        if (state.openFieldTypes[i] == 13)
            return true;
    return false;
}

// Works at the place of the sprm in the grpprl: the slots the style sets are written over what
// earlier sprms left, and later sprms come over the style. With no character styles loaded nothing
// changes, the style number included.
void ApplyCharacterStyle(std::uint32_t istd, ChpStaging& staging, WordReadContext& context) {
    const model::TStyleList& styles = context.open.characterStyles;
    if (styles.Count() == 0)
        return;
    const model::TStyle& style = styles[files::FindStyleIndexByNumber(styles, static_cast<std::int32_t>(istd))];
    // Built-in style 85 gives no formatting inside a table of contents, yet its number is still
    // recorded below.
    if (!(style.builtInId == 85 && InsideTableOfContents(context.sprms))) {
        // Inside a piece the character style is first merged over the resolved paragraph style, so
        // slots that just the paragraph style sets reach the staging too.
        if (context.sprms.inPiece && context.document.styleList->Count() > 0) {
            const model::TStyleList& paragraphStyles = *context.document.styleList;
            // The paragraph style number may lie outside the list; the clamp makes it a valid
            // index, and the count tested above makes sure there is one.
            const std::int32_t index = std::clamp(context.sprms.paragraphStyle, 0, paragraphStyles.Count() - 1);
            model::CharFormat format;
            model::ResolveStyleFormatting(paragraphStyles[index], &format, nullptr, 0);
            model::MergeCharAttrs(format, style.format);
            MergeStyleSlots(staging, format);
        } else {
            MergeStyleSlots(staging, style.format);
        }
    }
    // The number kept is the file's own, not the list index that the search returned.
    staging.format[model::CharSlot::CharStyle] = static_cast<std::int32_t>(istd);
}

// The run values after the 23 slots, in table order.
constexpr std::int32_t ChpStaging::*kRunValues[] = {
    &ChpStaging::special, &ChpStaging::symbol,  &ChpStaging::object,        &ChpStaging::data,
    &ChpStaging::ole,     &ChpStaging::pictureLocation, &ChpStaging::objectLocation, &ChpStaging::spare,
    &ChpStaging::deleted, &ChpStaging::eastAsianFont,   &ChpStaging::fontHint};

void ApplyChpSprm(const SprmRow& row, const SprmOperand& op, ChpStaging& staging, WordReadContext& context) {
    // Rows such as CFlag's carry an argument that is no character slot. The clamp keeps the
    // reference valid for them, and their cases leave slot alone.
    std::int32_t& slot = staging.format.slots[std::clamp<int>(row.arg, 0, model::CharSlot::Count - 1)];
    switch (row.act) {
    case A::CBool: SetBoolSlot(slot, static_cast<std::int32_t>(op.Value())); break;
    case A::CFont: slot = MappedFont(context, op.Value()); break;
    case A::CFontEastAsia: staging.eastAsianFont = MappedFont(context, op.Value()); break;
    case A::CValue: slot = static_cast<std::int32_t>(op.Value()); break;
    case A::CSigned: slot = op.Signed(); break;
    case A::CKul: slot = IsHandledUnderline(op.Value()) ? static_cast<std::int32_t>(op.Value()) : 1; break;
    case A::CColorRef: slot = static_cast<std::int32_t>(op.Value()); break;
    case A::CIco: slot = static_cast<std::int32_t>(WordIcoColor(static_cast<std::int32_t>(op.Value()))); break;
    // The low five bits can reach 31, but the palette ends at 16; higher numbers come out as the
    // automatic colour.
    case A::CHighlight:
        slot = static_cast<std::int32_t>(WordIcoColor(static_cast<std::int32_t>(op.Value() & 31)));
        break;
    // Just a plain fill is taken: automatic foreground and pattern 0 give the background colour.
    // Other shading leaves the slot as it was.
    case A::CShd:
        // A 10-byte SHD: foreground, background, pattern.
        if (op.bodySize >= 10 && BodyU32(op, 0) == model::kAutoColor && BodyU16(op, 8) == 0)
            slot = static_cast<std::int32_t>(BodyU32(op, 4));
        break;
    // A scale outside 1 to 600 is ignored, so an earlier valid one stays in force.
    case A::CCharScale:
        if (op.Value() >= 1 && op.Value() <= 600)
            slot = static_cast<std::int32_t>(op.Value());
        break;
    // The division drops the half toward zero: 5 becomes 2 and -5 becomes -2.
    case A::CHpsPos: slot = op.Signed() / 2; break;
    case A::CLid: slot = files::MapReaderLanguage(static_cast<std::int32_t>(op.Value())); break;
    case A::CIstd: ApplyCharacterStyle(op.Value(), staging, context); break;
    // The argument indexes kRunValues without a check, so a CFlag row must stay within 0 to 10.
    case A::CFlag: staging.*kRunValues[row.arg] = static_cast<std::int32_t>(op.Value()); break;
    case A::CPicLocation:
        // Word 6 stores this sprm with a count byte, so the location is read from the body; the
        // Word 97 operand is the bare 4-byte value.
        staging.pictureLocation = static_cast<std::int32_t>(context.word97 ? op.Value() : BodyU32(op, 0));
        staging.special = 1;
        break;
    case A::CObjLocation: staging.objectLocation = static_cast<std::int32_t>(op.Value()); break;
    case A::CSymbol: {
        // Word 97: 16-bit font and character; Word 6: a 16-bit font and an 8-bit character.
        const std::uint32_t font = context.word97 ? (op.Value() & 0xFFFF) : BodyU16(op, 0);
        const std::uint32_t code = context.word97 ? (op.Value() >> 16) : (op.bodySize >= 3 ? op.body[2] : 0);
        // The font number goes in the low 16 bits and the character in the high ones: font 3 with
        // character 0xB7 gives 0x00B70003.
        staging.symbol = static_cast<std::int32_t>(font + code * 65536);
        bool found = false;
        const std::int32_t mapped = MappedFont(context, font, &found);
        // An unknown font leaves the Font slot as it is, while the packed symbol still holds the
        // file's number.
        if (found)
            staging.format[model::CharSlot::Font] = mapped;
        staging.special = 1;
        break;
    }
    // The picture bullet values go to the state in the context, not to the staging, so FillUnset
    // does not clear them between grpprls.
    case A::CPbiGrf: context.sprms.pictureBullet = static_cast<std::int32_t>(op.Value() & 1); break;
    case A::CPbiIBullet: context.sprms.pictureBulletIndex = static_cast<std::int32_t>(op.Value()); break;
    default: break;
    }
}

}  // namespace

// The colours are COLORREFs with red in the lowest byte, so 0xFF0000 at index 2 is blue and
// 0x0000FF at index 6 is red. Numbers outside 0 to 16 give the automatic colour.
COLORREF WordIcoColor(std::int32_t ico) {
    static constexpr COLORREF kColors[17] = {
        model::kAutoColor, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
        0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0x808080, 0xC0C0C0};
    return ico >= 0 && ico <= 16 ? kColors[ico] : model::kAutoColor;
}

// The length takes in the code itself. It may exceed available, either because the bytes end
// before the length can be told or because the operand is cut short, so the caller must compare
// before using the sprm.
std::size_t SprmLength(const std::uint8_t* p, std::size_t available, const WordReadContext& context) {
    if (context.word97) {
        if (available < 2)
            return available + 1;
        const std::uint16_t code = ReadU16(p);
        // The top three bits of a Word 97 code give the operand's size. 0x4A43 shifted by 13 is 2,
        // which means a 2-byte operand and 4 bytes in all. Group 6 is the variable one and falls
        // through to the count rules.
        switch (code >> 13) {
        case 0:
        case 1: return 3;
        case 2:
        case 4:
        case 5: return 4;
        case 3: return 6;
        case 7: return 5;
        default: break;
        }
        if (code == kChgTabs97)
            return 2 + TabsOperandLength(p + 2, available - 2);
        // The 16-bit count is one more than the bytes that follow it, hence 3 and not 4 for code
        // and count: a count of 10 makes a sprm of 13 bytes with 9 after the count.
        if (code == kDefTable97 || code == kDefTable97b)
            return available < 4 ? available + 1 : std::size_t{ReadU16(p + 2)} + 3;
        return available < 3 ? available + 1 : std::size_t{p[2]} + 3;
    }
    if (available < 1)
        return 1;
    switch (const std::uint8_t size = kWord6Sizes[p[0]]) {
    // An undescribed code covers just its own byte, so stepping by this length still moves
    // forward.
    case 0: return 1;
    case kVar: return available < 2 ? available + 1 : std::size_t{p[1]} + 2;
    case kTabsForm: return 1 + TabsOperandLength(p + 1, available - 1);
    case kTableForm: return available < 3 ? available + 1 : std::size_t{ReadU16(p + 1)} + 2;
    default: return std::size_t{size} + 1;
    }
}

// Reads two bytes at p for Word 97 and one for Word 6 without a length to check against, so the
// caller must know they are there.
const SprmRow* FindSprm(const std::uint8_t* p, const WordReadContext& context) {
    const SprmIndex& index = Index();
    if (!context.word97)
        return index.word6[p[0]];
    const auto it = index.word97.find(ReadU16(p));
    return it == index.word97.end() ? nullptr : it->second;
}

// length must cover at least the code, 2 bytes or 1, because the subtraction is unsigned and would
// wrap to a huge operand size.
SprmOperand GetSprmOperand(const std::uint8_t* sprm, std::size_t length, const WordReadContext& context) {
    const std::size_t codeSize = context.word97 ? 2 : 1;
    SprmOperand op{sprm + codeSize, length - codeSize, sprm + codeSize, length - codeSize};
    std::size_t count = 0;  // bytes of the count before the body
    if (context.word97) {
        const std::uint16_t code = ReadU16(sprm);
        if ((code >> 13) == 6)
            count = (code == kDefTable97 || code == kDefTable97b) ? 2 : 1;
    } else {
        const std::uint8_t size = kWord6Sizes[sprm[0]];
        count = size == kTableForm ? 2 : (size == kVar || size == kTabsForm) ? 1 : 0;
    }
    // An operand shorter than its count would otherwise make the body size wrap below zero; here
    // the body just becomes empty.
    count = std::min(count, op.n);
    op.body = op.p + count;
    op.bodySize = op.n - count;
    return op;
}

// Takes the operand from its first byte, so for a variable operand the count is part of the value
// and callers read the body instead. Three bytes make a 24-bit number; beyond four, the first four
// count.
std::uint32_t SprmOperand::Value() const {
    switch (n) {
    case 0: return 0;
    case 1: return p[0];
    case 2:
    case 3: return ReadU16(p) | (n == 3 ? static_cast<std::uint32_t>(p[2]) << 16 : 0);
    default: return ReadU32(p);
    }
}

// The sign comes from the operand's own width: a single 0xFF is -1, while the two bytes FF 00 are
// 255. Of three bytes the first two are used.
std::int32_t SprmOperand::Signed() const {
    switch (n) {
    case 0: return 0;
    case 1: return static_cast<std::int8_t>(p[0]);
    case 2:
    case 3: return static_cast<std::int16_t>(ReadU16(p));
    default: return static_cast<std::int32_t>(ReadU32(p));
    }
}

std::uint16_t BodyU16(const SprmOperand& op, std::size_t at) {
    return at + 2 <= op.bodySize ? ReadU16(op.body + at) : 0;
}

std::uint32_t BodyU32(const SprmOperand& op, std::size_t at) {
    return at + 4 <= op.bodySize ? ReadU32(op.body + at) : 0;
}

void FillUnset(ChpStaging& staging) {
    std::fill(std::begin(staging.format.slots), std::end(staging.format.slots), kUnset);
    // Run values are reset through kRunValues, so a new one added to ChpStaging must be listed
    // there or it keeps its old content.
    for (auto member : kRunValues)
        staging.*member = kUnset;
}

void FillUnset(SepStaging& staging) {
    std::fill(std::begin(staging.values), std::end(staging.values), kUnset);
    std::fill(std::begin(staging.columns), std::end(staging.columns), WordColumn{kUnset, kUnset});
}

void ApplyChpSprms(const std::uint8_t* grpprl, std::size_t length, ChpStaging& staging, WordReadContext& context) {
    FillUnset(staging);
    ApplyChpSprmsOver(grpprl, length, staging, context);
}

// Keeps what staging already holds, so a toggle can meet its partner from an earlier grpprl: 129
// there and 129 here cancel out.
void ApplyChpSprmsOver(const std::uint8_t* grpprl, std::size_t length, ChpStaging& staging,
                       WordReadContext& context) {
    WalkSprms(grpprl, length, context, context.word97, [&](const std::uint8_t* sprm, std::size_t n) {
        const SprmRow* row = FindSprm(sprm, context);
        // The test relies on the order of SprmAct: character actions stand from CBool up to
        // SValue, and a new one must be placed between them to be applied here.
        if (row && row->act >= kFirstCharAct && row->act < kFirstSepAct)
            ApplyChpSprm(*row, GetSprmOperand(sprm, n, context), staging, context);
    });
}

// Clears the staging first, so values from two grpprls have to be read into separate stagings and
// merged by the caller.
void ApplySepSprms(const std::uint8_t* grpprl, std::size_t length, SepStaging& staging, WordReadContext& context) {
    FillUnset(staging);
    WalkSprms(grpprl, length, context, context.word97, [&](const std::uint8_t* sprm, std::size_t n) {
        const SprmRow* row = FindSprm(sprm, context);
        // PicScale stands after the section actions in SprmAct and so passes the lower bound; it
        // has to be turned away by name.
        if (!row || row->act < kFirstSepAct || row->act == A::PicScale)
            return;
        const SprmOperand op = GetSprmOperand(sprm, n, context);
        switch (row->act) {
        case A::SValue: staging.values[row->arg] = static_cast<std::int32_t>(op.Value()); break;
        case A::SSigned: staging.values[row->arg] = op.Signed(); break;
        // The file stores the number of columns less one: an operand of 1 stages 2 columns.
        case A::SColumns: staging.values[row->arg] = static_cast<std::int32_t>(op.Value()) + 1; break;
        case A::SColWidth:
        case A::SColSpacing: {
            // The column number is a byte; columns past the table are dropped.
            const std::uint32_t column = op.At8(0);
            if (column >= kMaxColumns || op.n < 3)
                break;
            // The value follows the column number, low byte first: the bytes 01 D0 02 give column
            // 1 the value 720.
            const std::int32_t value = static_cast<std::uint16_t>(op.p[1] | op.p[2] << 8);
            (row->act == A::SColWidth ? staging.columns[column].width : staging.columns[column].spacing) = value;
            break;
        }
        default: break;
        }
    });
}

void ApplyPicSprm(const std::uint8_t* sprm, std::size_t length, PicStaging& staging, const WordReadContext& context) {
    // FindSprm reads the code without checking, so an empty sprm must stop here.
    if (length == 0)
        return;
    const SprmRow* row = FindSprm(sprm, context);
    if (!row || row->act != A::PicScale)
        return;
    const SprmOperand op = GetSprmOperand(sprm, length, context);
    // Both scales are taken or neither is; a short body leaves the staging as it was.
    if (op.bodySize < 4)
        return;
    staging.scaleX = BodyU16(op, 0);
    staging.scaleY = BodyU16(op, 2);
}

// The target must already hold the values the toggles refer to. For a boolean slot 128 copies the
// style's value and 129 flips the target's own: bold 1 in the target with 129 in the source ends
// as 0. Other slots take the number as it stands, even if it is 128 or 129.
void ResolveCharToggles(model::CharFormat& target, const ChpStaging& source, const model::CharFormat& style) {
    for (int slot = 0; slot < model::CharSlot::Count; ++slot) {
        const std::int32_t value = source.format[slot];
        if (value == kUnset)
            continue;
        if (IsBool(slot) && value == 128)
            target[slot] = style[slot];
        else if (IsBool(slot) && value == 129)
            target[slot] ^= 1;
        else
            target[slot] = value;
    }
}

namespace {
// Keeps two empty borders apart: none carries the style kBorderNone and the automatic colour, the
// other has all its fields zero.
model::Border NoneOrZero(bool none) {
    model::Border border{};
    if (none) {
        border.style = model::kBorderNone;
        border.color = model::kAutoColor;
    }
    return border;
}
}  // namespace

model::Border DecodeBrc80(const std::uint8_t* p) {
    const std::uint32_t value = ReadU32(p);
    // Line type 0 draws no line, as nil does: both read as no border.
    if (value == 0 || value == 0xFFFFFFFFu)
        return NoneOrZero(true);
    model::Border border{};
    // The width is in eighths of a point and a point has 20 twips, so 6 becomes 15. Line types
    // above 27 are drawn as 1, and the low five bits of the last byte are the spacing in points.
    border.width = p[0] * 20 / 8;
    border.style = p[1] > 27 ? 1 : p[1];
    border.color = WordIcoColor(p[2]);
    border.spacing = (p[3] & 31) * 20;
    return border;
}

// Reads 8 bytes, the colour first. The empty test looks at the last four alone, so a colour by
// itself makes no border. Unlike in DecodeBrc80, zero gives the all-zero border and just
// 0xFFFFFFFF gives none.
model::Border DecodeBrc(const std::uint8_t* p) {
    const std::uint32_t value = ReadU32(p + 4);
    if (value == 0 || value == 0xFFFFFFFFu)
        return NoneOrZero(value != 0);
    model::Border border{};
    border.color = ReadU32(p);
    border.width = p[4] * 20 / 8;
    border.style = p[5] > 27 ? 1 : p[5];
    border.spacing = (p[6] & 31) * 20;
    return border;
}

// Packs a border in 16 bits: width in bits 0 to 2, style in 3 and 4, colour in 6 to 10, spacing in
// 11 to 15. 0x0849 gives width 15, style 1, colour number 1 and spacing 20.
model::Border DecodeBrc6(std::uint16_t value) {
    if (value == 0 || value == 0xFFFF)
        return NoneOrZero(value != 0);
    model::Border border{};
    const int width = value & 7;
    border.width = width * 15;
    border.style = (value >> 3) & 3;
    // Widths 6 and 7 are no thicknesses but line kinds of their own, so they replace the style and
    // take the thinnest width, 15.
    if (width == 6 || width == 7) {
        border.width = 15;
        border.style = width == 6 ? 6 : 22;
    }
    border.color = WordIcoColor((value >> 6) & 31);
    border.spacing = ((value >> 11) & 31) * 20;
    return border;
}

}  // namespace formats
