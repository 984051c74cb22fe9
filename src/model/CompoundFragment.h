// Sets of text ranges: selections of one or several disjoint ranges and lists of places to
// repaint or refresh, the set operations on them, how stored ranges follow an edit, and the
// program-wide pool the short-lived fragments come from.
#pragma once

#include <cstdint>

#include "framework/Memory.h"
#include "model/DocPosition.h"
#include "model/Forward.h"

namespace model {

// The ranges live inline in the buffer, 32 bytes each. A fragment always holds at least one
// range; an empty selection is one empty range.
class TCompoundFragment : public TMemory {
public:
    TCompoundFragment();

    // 1 when built line by line as a rectangular block; plain-selection operations reset it.
    std::uint8_t ColumnBlock = 0;

    int Count() const { return Size() / static_cast<int>(sizeof(DocRange)); }
    // New ranges are not cleared.
    void SetCount(int n);
    DocRange& GetRange(int i) { return Ranges()[i]; }
    const DocRange& GetRange(int i) const { return Ranges()[i]; }
    DocRange& Last() { return Ranges()[Count() - 1]; }
    const DocRange& Last() const { return Ranges()[Count() - 1]; }

    // Copies the ranges, and ColumnBlock when the source is a fragment too.
    void Assign(const TMemory& source) override;
    void SetSingleRange(std::int32_t startParagraph, std::int32_t startOffset,
                        std::int32_t endParagraph, std::int32_t endOffset);

    // The highest index whose range covers range, or -1.
    int FindRangeContaining(const DocRange& range) const;
    bool ContainsFragment(const TCompoundFragment& other) const;
    bool Equals(const TCompoundFragment& other) const;
    // Sorts, merges overlapping and touching ranges, and drops empty ones unless one range is
    // all that is left.
    void Normalize();
    // Removes every part covered by a range of other, then normalizes.
    void Subtract(const TCompoundFragment& other);

private:
    DocRange* Ranges() const { return reinterpret_cast<DocRange*>(Data()); }
};

// A fragment from the pool holding one empty range at (0, 0). The caller owns it until it
// gives it back with ReleaseFragment and must not touch it afterwards.
TCompoundFragment* AcquireFragment();
void ReleaseFragment(TCompoundFragment* fragment);
TCompoundFragment* CloneFragment(const TCompoundFragment& fragment);
int FragmentPoolSlots();
int PooledFragmentCount();

void ResetFragment(TCompoundFragment& fragment);
// True for no fragment, or for exactly one empty range.
bool IsFragmentEmpty(const TCompoundFragment* fragment);
bool FragmentContainsPosition(const DocPosition& position, const TCompoundFragment& fragment);
bool FragmentTouchesPosition(const DocPosition& position, const TCompoundFragment& fragment);
// Start of the first range to end of the last.
void GetFragmentBounds(const TCompoundFragment& fragment, DocRange& out);
void AppendFragment(TCompoundFragment& fragment, const TCompoundFragment& other);
void InsertFragmentRange(TCompoundFragment& fragment, int i, const DocRange& range);
void DeleteFragmentRange(TCompoundFragment& fragment, int i);

// Moves every stored position after the text of removed was deleted and the text of inserted
// then inserted (either may be an empty range at (0, 0)). Text inserted at a range's start or
// end joins the range. The fragment is not normalized.
void ShiftRangesAfterEdit(TCompoundFragment& fragment, const DocRange& removed,
                          const DocRange& inserted);
// oldLength characters at position were replaced by newLength characters of the same
// paragraph; normalizes afterwards.
void ShiftRangesInParagraph(TCompoundFragment& fragment, const DocPosition& position,
                            std::int32_t oldLength, std::int32_t newLength);

// Empties the document unit's object pools. Pools of the layout engine join through
// RegisterPoolTrimmer at start-up.
void TrimPools();
using PoolTrimmer = void (*)();
void RegisterPoolTrimmer(PoolTrimmer trimmer);

}  // namespace model
