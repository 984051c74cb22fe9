// The text of the Formatting page: a report of how the analysed text (the document, the active
// header or footer, the selection or the text at the cursor) is formatted, in the hyper box's
// markup, with a link on every statement; and the comparison of two fragments' formatting.
// Links that name text carry an index into a per-document table of the ranges they stand for,
// together with the table's generation, so that a link from an earlier report finds nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/DocPosition.h"
#include "model/FormatRecords.h"

namespace model {
class TDoc;
class TCompoundFragment;
}  // namespace model

namespace panels {

// The sections of the report (bit n of the expanded set).
inline constexpr int kRevealSectionCount = 8;
// The options word bits the report follows ("General" "Flags").
inline constexpr std::uint32_t kRevealWholeScopeFlag = 0x20;
inline constexpr std::uint32_t kRevealDirectOnlyFlag = 0x40;
inline constexpr int kRevealObjectKinds = 21;

// What a link of the report stands for: some ranges of the document, or a floating shape.
struct RevealLinkTarget {
    std::vector<model::DocRange> ranges;
    std::uint32_t shape = 0;
    bool operator==(const RevealLinkTarget& other) const;
};

// What the report keeps of each document between builds.
struct RevealDocState {
    std::vector<std::string> expandedGroups;
    // Comparison: 0 none, 1 waiting for the first fragment, 2 for the second, 3 the result.
    int comparison = 0;
    std::array<std::vector<model::DocRange>, 2> compared;
    // The place in the undo history the comparison state was last set at: any later edit, undo or
    // redo ends it.
    std::uint64_t comparisonEdits = 0;
    int firstVisibleLine = 0;
    // The link table of the last build and its generation (1-2047).
    std::vector<RevealLinkTarget> links;
    std::uint32_t generation = 1;
    // The object fragments of the objects section: kinds 0-20, the note, drop-cap and field
    // fragments by link id, the broken links.
    std::array<std::vector<model::DocRange>, kRevealObjectKinds> objects;
    std::vector<std::pair<int, std::vector<model::DocRange>>> objectCache;
    std::vector<model::DocRange> brokenLinks;
    // What the last analysis was made for.
    std::uint64_t analysedEdits = ~0ull;
    std::uint32_t analysedSwitches = ~0u;
};
RevealDocState& RevealStateOf(const model::TDoc& document);
// Drops the states of documents that are no longer open.
void ForgetRevealStates(const std::vector<model::TDoc*>& open);

// The values the links read, of the last build (one page for the program).
struct RevealReportValues {
    model::CharFormat uniformChar{};
    model::ParFormat uniformPar{};
    // Unused styles, sorted by name, with their indexes.
    std::vector<std::pair<std::u16string, int>> unusedStyles;
    model::CharFormat comparedChar[2]{};
    model::ParFormat comparedPar[2]{};
};
RevealReportValues& RevealValues();

// 0 the document, 1 the active header, 2 the active footer, 3 the selection, 4 the cursor.
int GetRevealScope(model::TDoc& document);
// The text the report analyses (a pooled fragment the caller releases): the header or footer,
// the stories, the selection, or the cursor's paragraph around the cursor.
model::TCompoundFragment* RevealAnalysedFragment(model::TDoc& document);

// The report (UTF-8 with the box's markup) by the document's comparison state, for a scope.
std::string BuildFormattingReport(model::TDoc& document, int scope);

// The link argument for table entry index of the document's current generation, and back:
// null when the argument is not of the current table (a stale link).
std::int32_t RevealLinkArgument(const RevealDocState& state, int index);
const RevealLinkTarget* LookupRevealLink(const model::TDoc& document, std::int32_t argument);
// The fragment behind an object link (1000-2020 and 3000-4000), null when none.
const std::vector<model::DocRange>* LookupLinkFragment(const model::TDoc& document, int id);

// The names of the styles used (or not used) by the paragraphs of the ranges, with their
// indexes, sorted by name.
std::vector<std::pair<std::u16string, int>> CollectUsedStyles(model::TDoc& document,
                                                              const std::vector<model::DocRange>& ranges, bool used);
std::u16string RevealStyleName(model::TDoc& document, int style);
// Whether two sets of ranges cover the same text as the analysis records it (a range ending at a
// paragraph's start ends at the end of the one before; empty ranges do not count).
bool SameRevealRanges(model::TDoc& document, const std::vector<model::DocRange>& a, const std::vector<model::DocRange>& b);
bool HasMixedCharAttrs(const model::CharFormat& format);
bool HasMixedParAttrs(const model::ParFormat& format);

}  // namespace panels
