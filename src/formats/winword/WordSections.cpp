/*
 * Finds the section-table entry for a CP, reads the sprms its SEPX holds in the word stream and
 * turns them into the section's page, column, numbering and note settings. The values travel in a
 * SepStaging, where kUnset marks what the file did not set. The modifiers of the piece in
 * context.run are laid over the SEPX's values, so the same entry can give other results while
 * another piece is being read. ApplyWordSectionProperties then lays the outcome over the defaults
 * and limits it on the way into the model.
 */
#include "formats/winword/WordSections.h"

#include <algorithm>
#include <cstdlib>

#include "formats/winword/WordRead.h"
#include "model/Section.h"

namespace formats {

namespace {

// The data bytes of one entry, beside the CPs. A table of two entries takes 36 bytes: three CPs of
// 4 bytes and two entries of 12.
constexpr std::uint32_t kSedSize = 12;
constexpr std::uint32_t kNoSepx = 0xFFFFFFFFu;
// A SEPX's grpprl is short in any real file; a longer length is a damaged file's.
constexpr std::uint16_t kMaxSepx = 0x4000;

// The index of the section-table entry whose CP range holds position; -1 for the last entry.
std::int32_t SedIndex(const WordReadContext& context, std::int64_t position) {
    const std::int32_t count = PlcCount(static_cast<std::uint32_t>(context.plcfSed.size()), kSedSize);
    if (count <= 0)
        return -1;
    if (position < 0)
        return count - 1;
    // The ranges are half-open, so a boundary belongs to the entry that starts there. With CPs 0,
    // 100 and 250, position 100 gives index 1, and 250 gives -1 because no entry starts at the
    // closing CP.
    for (std::int32_t i = 0; i < count; ++i)
        if (position >= PlcCp(context.plcfSed, i) && position < PlcCp(context.plcfSed, i + 1))
            return i;
    return -1;
}

// False means there is no such entry, and staging is then all unset. A missing, empty or overlong
// SEPX is no failure: the result is true, with just the piece's values set.
bool StagingOfEntry(WordReadContext& context, std::int32_t index, SepStaging& staging) {
    FillUnset(staging);
    const std::int32_t count = PlcCount(static_cast<std::uint32_t>(context.plcfSed.size()), kSedSize);
    const std::uint8_t* sed = PlcEntry(context.plcfSed, count, kSedSize, index);
    if (!sed)
        return false;
    const std::uint32_t fcSepx = ReadU32(sed + 2);
    WordStream& stream = context.wordStream;
    // The sum is made in 64 bits because an offset such as 0xFFFFFFFE plus 2 would wrap to 0 in 32
    // bits and pass the test.
    if (fcSepx != kNoSepx && std::uint64_t{fcSepx} + 2 <= stream.size) {
        std::uint8_t lengthBytes[2];
        ReadStreamAt(stream, fcSepx, lengthBytes, 2);
        const std::uint16_t length = ReadU16(lengthBytes);
        if (length > 0 && length <= kMaxSepx && std::uint64_t{fcSepx} + 2 + length <= stream.size) {
            WordBuffer grpprl(length);
            // Position -1 goes on from where the length bytes ended, so no other read of the
            // stream may come between the two.
            ReadStreamAt(stream, -1, grpprl.data(), length);
            ApplySepSprms(grpprl.data(), grpprl.size(), staging, context);
        }
    }
    // The modifiers of the piece being read come over the SEPX's values.
    if (context.run.pieceSprms && context.run.pieceSprmsLength > 0) {
        // ApplySepSprms unsets its target before it reads, so the piece needs a staging of its
        // own; applied straight to staging it would wipe the SEPX's values.
        SepStaging piece;
        ApplySepSprms(context.run.pieceSprms, context.run.pieceSprmsLength, piece, context);
        for (int i = 0; i < Sep::Count; ++i)
            if (model::IsSet(piece.values[i]))
                staging.values[i] = piece.values[i];
        for (int i = 0; i < kMaxColumns; ++i) {
            // Width and spacing are merged apart, so a piece that sets just a column's width keeps
            // the SEPX's spacing.
            if (model::IsSet(piece.columns[i].width))
                staging.columns[i].width = piece.columns[i].width;
            if (model::IsSet(piece.columns[i].spacing))
                staging.columns[i].spacing = piece.columns[i].spacing;
        }
    }
    return true;
}

std::int32_t WordSectionsOr(std::int32_t value, std::int32_t fallback) { return model::IsSet(value) ? value : fallback; }

// The note settings the section sets; the others stay.
void ApplyNoteSettings(model::NoteSettings& notes, std::int32_t position, std::int32_t format, std::int32_t start,
                       std::int32_t restart) {
    // A number outside its range moves to the nearest end instead of being dropped: a start of 0
    // becomes 1, one of 20000 becomes 16383.
    if (model::IsSet(position))
        notes.position = std::clamp(position, 0, 3);
    if (model::IsSet(format))
        notes.numberFormat = format;
    if (model::IsSet(start))
        notes.startNumber = std::clamp(start, 1, 16383);
    if (model::IsSet(restart))
        notes.restart = static_cast<std::uint8_t>(std::clamp(restart, 0, 2));
}

}  // namespace

void InitWordSectionDefaults(SepStaging& staging) {
    // ColumnCount stays 0 here and becomes one column through the clamp in
    // ApplyWordSectionProperties.
    std::fill(std::begin(staging.values), std::end(staging.values), 0);
    std::fill(std::begin(staging.columns), std::end(staging.columns), WordColumn{0, 0});
    auto& v = staging.values;
    v[Sep::Orientation] = 1;
    v[Sep::PageWidth] = 12240;
    v[Sep::PageHeight] = 15840;
    v[Sep::LeftMargin] = v[Sep::RightMargin] = 1800;
    v[Sep::TopMargin] = v[Sep::BottomMargin] = 1440;
    v[Sep::HeaderDistance] = v[Sep::FooterDistance] = 720;
    v[Sep::BreakKind] = 2;
    v[Sep::EvenlySpaced] = 1;
    v[Sep::ColumnSpacing] = 720;
    v[Sep::PageNumberStart] = 1;
    v[Sep::Endnotes] = 1;
    // A 0 would count as set and overwrite the section's present note settings; kUnset makes
    // ApplyNoteSettings pass them by.
    for (int note : {Sep::FootnotePosition, Sep::FootnoteFormat, Sep::FootnoteStart, Sep::FootnoteRestart,
                     Sep::EndnoteFormat, Sep::EndnoteStart, Sep::EndnoteRestart})
        v[note] = kUnset;
}

bool ReadWordSectionStaging(WordReadContext& context, std::int64_t position, SepStaging& staging) {
    const std::int32_t index = SedIndex(context, position);
    if (index < 0) {
        FillUnset(staging);
        return false;
    }
    return StagingOfEntry(context, index, staging);
}

int WordSectionBreakKindAt(WordReadContext& context, std::int64_t cp) {
    const std::int32_t count = PlcCount(static_cast<std::uint32_t>(context.plcfSed.size()), kSedSize);
    for (std::int32_t i = 0; i < count; ++i) {
        // The CP must be the entry's start, unlike the range test of SedIndex, and the first entry
        // that matches decides.
        if (PlcCp(context.plcfSed, i) != cp)
            continue;
        SepStaging staging;
        if (!StagingOfEntry(context, i, staging))
            return -1;
        // An unset or unknown kind counts as a new page. The file numbers the new-column break 1,
        // so its later kinds run one ahead of the model's: even page is 3 here and 2 there.
        switch (WordSectionsOr(staging.values[Sep::BreakKind], 2)) {
        case 0: return model::SectionBreakKind::Continuous;
        case 1: return -1;
        case 3: return model::SectionBreakKind::EvenPage;
        case 4: return model::SectionBreakKind::OddPage;
        default: return model::SectionBreakKind::NextPage;
        }
    }
    return -1;
}

std::uint8_t NumberStyleToNfc(std::int32_t nfc) {
    switch (nfc) {
    case 1: return 4;
    case 2: return 3;
    case 3: return 2;
    case 4: return 1;
    default: return 0;
    }
}

void ApplyWordSectionProperties(WordReadContext& context, model::TSection& section, std::int64_t position) {
    SepStaging read;
    const bool listed = ReadWordSectionStaging(context, position, read);
    SepStaging sep;
    InitWordSectionDefaults(sep);
    for (int i = 0; i < Sep::Count; ++i)
        if (model::IsSet(read.values[i]))
            sep.values[i] = read.values[i];
    for (int i = 0; i < kMaxColumns; ++i)
        sep.columns[i] = WordColumn{WordSectionsOr(read.columns[i].width, 0), WordSectionsOr(read.columns[i].spacing, 0)};
    const auto& v = sep.values;
    // A section the file's section table lists carries its own properties; without an entry
    // the section has only the defaults, which an insertion must not take over the target's.
    section.settingsRead = listed ? 1 : 0;

    model::PageSetup& page = section.pageSetup;
    // The file's portrait is 1 and the model's is 0; a value other than 1 is stored as 1.
    page.orientation = v[Sep::Orientation] != 1 ? 1 : 0;
    page.pageWidth = v[Sep::PageWidth];
    page.pageHeight = v[Sep::PageHeight];
    page.leftMargin = v[Sep::LeftMargin];
    page.rightMargin = v[Sep::RightMargin];
    // A negative top or bottom margin is an exact one: the text keeps that distance whatever
    // the header or footer needs.
    page.topMargin = std::abs(v[Sep::TopMargin]);
    page.bottomMargin = std::abs(v[Sep::BottomMargin]);
    page.headerDistance = v[Sep::HeaderDistance];
    page.footerDistance = v[Sep::FooterDistance];
    page.firstPage = v[Sep::TitlePage] != 0 ? 1 : 0;
    page.noEndnotesHere = v[Sep::Endnotes] == 0 ? 1 : 0;
    // An interval out of range turns line numbering's step to 0 rather than to the nearest limit:
    // 101 gives 0, not 100.
    const std::int32_t step = v[Sep::LineNumberStep];
    page.lineNumberInterval = step >= 0 && step <= 100 ? step : 0;
    page.lineNumberRestart = static_cast<std::uint8_t>(std::clamp(v[Sep::LineNumberRestart], 0, 2));
    const std::int32_t distance = v[Sep::LineNumberDistance];
    page.lineNumberDistance = distance >= 0 && distance <= 31680 ? distance : 0;
    const std::int64_t start = std::int64_t{v[Sep::LineNumberStart]} + 1;
    page.firstLineNumber = start >= 1 && start <= 32767 ? static_cast<std::int32_t>(start) : 1;
    model::ClampPageSetup(page);

    model::SectionFormat& format = section.format;
    // The staged count is already the number of columns, since ApplySepSprms adds the one the file
    // leaves off.
    format.columnCount = std::clamp(v[Sep::ColumnCount], 1, kMaxColumns);
    format.equalWidths = v[Sep::EvenlySpaced] != 0 ? 1 : 0;
    format.spacing = std::max(0, v[Sep::ColumnSpacing]);
    for (int i = 0; i < kMaxColumns; ++i) {
        format.columns[i].width = std::max(0, sep.columns[i].width);
        format.columns[i].spaceAfter = std::max(0, sep.columns[i].spacing);
    }
    format.lineBetween = v[Sep::SeparatorLine] != 0 ? 1 : 0;
    // The sprm table lists the header flags with a Word 6 code alone, so a Word 97 file has none
    // to give.
    format.headerFlags = context.word97 ? 0 : static_cast<std::uint8_t>(v[Sep::HeaderFlags] & 0x3F);

    section.pageNumberFormat = NumberStyleToNfc(v[Sep::PageNumberFormat]);
    // The start number counts only with the restart flag set; -1 stands for a section without its
    // own start.
    section.pageNumberStart = v[Sep::PageNumberRestart] != 0 ? std::max(0, v[Sep::PageNumberStart]) : -1;
    ApplyNoteSettings(section.footnotes, v[Sep::FootnotePosition], v[Sep::FootnoteFormat], v[Sep::FootnoteStart],
                      v[Sep::FootnoteRestart]);
    ApplyNoteSettings(section.endnotes, kUnset, v[Sep::EndnoteFormat], v[Sep::EndnoteStart], v[Sep::EndnoteRestart]);
}

}  // namespace formats
