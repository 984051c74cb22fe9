/*
 * Keeps sets of text ranges as a packed array inside a growable byte buffer, so a fragment's count
 * is its byte size divided by the size of a range. Set operations first change the ranges in place
 * and then rely on Normalize for sorted, disjoint order. After an edit, stored positions are first
 * moved through the deletion and then through the insertion. Short-lived fragments come from a
 * shared pool: AcquireFragment hands one over, ReleaseFragment takes it back or deletes it, and
 * TrimPools empties the pool.
 */
#include "model/CompoundFragment.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/Classes.h"

namespace model {

namespace {

constexpr int kRangeBytes = static_cast<int>(sizeof(DocRange));
constexpr int kInitialPoolSlots = 16384;
constexpr int kTrimmedPoolSlots = 32;
// Buffers above this are freed when the fragment goes back to the pool.
constexpr int kMaxPooledCapacity = 256;

// Pool slots are the list's Count; the held count is the next free slot. The pool owns the
// fragments it holds.
struct FragmentPool {
    // Slots from held upward carry no fragment the pool owns; Acquire and Release work at the top,
    // like a stack.
    TList slots;
    int held = 0;
    FragmentPool() { slots.SetCount(kInitialPoolSlots); }
    ~FragmentPool() { Trim(); }

    void Trim() {
        // Cut the list to the held fragments first, so that FreeEachObject meets no unused slot.
        slots.SetCount(held);
        slots.FreeEachObject();
        slots.SetCount(kTrimmedPoolSlots);
        held = 0;
    }
};

FragmentPool& Pool() {
    static FragmentPool pool;
    return pool;
}

std::vector<PoolTrimmer>& Trimmers() {
    static std::vector<PoolTrimmer> trimmers;
    return trimmers;
}

// Order by start, then by end. Equal ranges compare as not less, as std::sort requires.
bool RangeLess(const DocRange& a, const DocRange& b) {
    if (int c = ComparePositions(a.start, b.start)) return c < 0;
    return ComparePositions(a.end, b.end) < 0;
}

// A position inside the removed text falls back to its start. With (2,5)-(4,3) removed, (4,10)
// becomes (2,12) and (6,1) becomes (4,1).
void ShiftForDeletion(DocPosition& p, const DocRange& removed) {
    if (RangeContainsPosition(p, removed)) {
        p = removed.start;
    } else if (ComparePositions(p, removed.end) >= 0) {
        // The offset must be corrected before the paragraph number, because this test needs the
        // old paragraph.
        if (p.paragraph == removed.end.paragraph)
            p.offset += removed.start.offset - removed.end.offset;
        p.paragraph += removed.start.paragraph - removed.end.paragraph;
    }
}

// A range's start moves only when strictly after the insertion point, its end also when at
// it, so inserted text at either edge becomes part of the range.
void ShiftForInsertion(DocPosition& p, bool isStart, const DocRange& inserted) {
    const int c = ComparePositions(p, inserted.start);
    if (isStart ? c <= 0 : c < 0) return;
    // The rest of the split paragraph follows the inserted text: with (2,5)-(4,3) inserted, (2,9)
    // becomes (4,7). Later paragraphs change only their number.
    if (p.paragraph == inserted.start.paragraph) {
        p.paragraph = inserted.end.paragraph;
        p.offset += inserted.end.offset - inserted.start.offset;
    } else {
        p.paragraph += inserted.end.paragraph - inserted.start.paragraph;
    }
}

void ShiftOffsetInParagraph(DocPosition& p, const DocPosition& at, std::int32_t oldLength,
                            std::int32_t newLength) {
    // Positions at or before the replaced text stay. With 5 characters at offset 10 replaced by 2,
    // offset 13 is pulled back to 11, the last new character, and offset 15 moves to 12.
    if (p.paragraph != at.paragraph || p.offset <= at.offset) return;
    if (p.offset < at.offset + oldLength)
        p.offset = std::min(p.offset, at.offset + std::max(newLength - 1, 0));
    else
        p.offset += newLength - oldLength;
}

}  // namespace

TCompoundFragment::TCompoundFragment() {
    // A new fragment has one zeroed range, which keeps the rule that there is at least one.
    SetSize(kRangeBytes);
    std::memset(Data(), 0, kRangeBytes);
}

void TCompoundFragment::SetCount(int n) {
    SetSize(n * kRangeBytes);
}

void TCompoundFragment::Assign(const TMemory& source) {
    TMemory::Assign(source);
    // A plain memory block has no ColumnBlock, so the present value stays.
    if (auto* fragment = dynamic_cast<const TCompoundFragment*>(&source))
        ColumnBlock = fragment->ColumnBlock;
}

void TCompoundFragment::SetSingleRange(std::int32_t startParagraph, std::int32_t startOffset,
                                       std::int32_t endParagraph, std::int32_t endOffset) {
    SetCount(1);
    MakeDocRange(startParagraph, startOffset, endParagraph, endOffset, GetRange(0));
    ColumnBlock = 0;
}

// Edges count as covered, but one single range must cover it all: (0,2)-(0,8) is not found in
// (0,0)-(0,5) and (0,5)-(0,10) until Normalize has merged them.
int TCompoundFragment::FindRangeContaining(const DocRange& range) const {
    for (int i = Count() - 1; i >= 0; --i) {
        const DocRange& r = GetRange(i);
        if (ComparePositions(r.start, range.start) <= 0 && ComparePositions(r.end, range.end) >= 0)
            return i;
    }
    return -1;
}

bool TCompoundFragment::ContainsFragment(const TCompoundFragment& other) const {
    for (int i = 0; i < other.Count(); ++i)
        if (FindRangeContaining(other.GetRange(i)) < 0) return false;
    return true;
}

// Compares index by index, so the same ranges in another order are unequal. ColumnBlock is not
// compared.
bool TCompoundFragment::Equals(const TCompoundFragment& other) const {
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (!RangesEqual(GetRange(i), other.GetRange(i))) return false;
    return true;
}

void TCompoundFragment::Normalize() {
    std::sort(Ranges(), Ranges() + Count(), RangeLess);
    for (int i = 0; i + 1 < Count(); ++i) {
        // After sorting, only the next range can touch this one. The index stays while neighbours
        // are swallowed: (0,0)-(0,5) and (0,5)-(0,9) become (0,0)-(0,9).
        while (i + 1 < Count() && ComparePositions(GetRange(i + 1).start, GetRange(i).end) <= 0) {
            // A range nested in this one must not shorten it.
            if (ComparePositions(GetRange(i + 1).end, GetRange(i).end) > 0)
                GetRange(i).end = GetRange(i + 1).end;
            DeleteFragmentRange(*this, i + 1);
        }
    }
    // Going backwards keeps the indexes still to visit valid. If all ranges are empty, the first
    // one survives.
    for (int i = Count() - 1; i >= 0 && Count() > 1; --i)
        if (IsRangeEmpty(GetRange(i))) DeleteFragmentRange(*this, i);
}

void TCompoundFragment::Subtract(const TCompoundFragment& other) {
    for (int j = other.Count() - 1; j >= 0; --j) {
        // other may be this fragment: work on a copy of its range.
        const DocRange cut = other.GetRange(j);
        // Tails appended below land behind i and need no visit for this cut, since they start at
        // its end.
        for (int i = Count() - 1; i >= 0; --i) {
            DocRange common;
            if (!IntersectRanges(&common, cut, GetRange(i))) continue;
            DocRange& r = GetRange(i);
            if (PositionsEqual(common.start, r.start)) {
                MovePosition(r.start, common.end);
            } else if (PositionsEqual(common.end, r.end)) {
                MovePosition(r.end, common.start);
            } else {
                // The cut lies strictly inside, so the range splits: (0,0)-(0,10) less (0,3)-(0,6)
                // leaves (0,0)-(0,3) and the tail (0,6)-(0,10).
                DocRange tail = r;
                MovePosition(tail.start, common.end);
                MovePosition(r.end, common.start);
                // Appending may move the buffer, so r is not used afterwards.
                Append(&tail, kRangeBytes);
            }
        }
    }
    Normalize();
}

TCompoundFragment* AcquireFragment() {
    FragmentPool& pool = Pool();
    if (pool.held == 0) return new TCompoundFragment();
    auto* fragment = pool.slots.GetAs<TCompoundFragment>(--pool.held);
    // The caller owns the fragment now, so the pool must forget it or Trim could delete it.
    pool.slots.Put(pool.held, nullptr);
    // A pooled fragment may have any size, even zero, so it is brought back to the state of a new
    // one.
    fragment->SetSize(kRangeBytes);
    std::memset(fragment->Data(), 0, kRangeBytes);
    fragment->ColumnBlock = 0;
    return fragment;
}

void ReleaseFragment(TCompoundFragment* fragment) {
    if (!fragment) return;
    if (PoolsOverMemoryLimit()) {
        delete fragment;
        return;
    }
    if (fragment->Capacity() > kMaxPooledCapacity) fragment->SetSize(0);
    FragmentPool& pool = Pool();
    // Doubles a full list: after a trim to 32 slots, the 33rd fragment held makes it 64. The
    // minimum covers a count of zero.
    if (pool.held >= pool.slots.Count()) pool.slots.SetCount(std::max(kTrimmedPoolSlots, pool.slots.Count() * 2));
    pool.slots.Put(pool.held++, fragment);
}

TCompoundFragment* CloneFragment(const TCompoundFragment& fragment) {
    TCompoundFragment* copy = AcquireFragment();
    copy->Assign(fragment);
    return copy;
}

int FragmentPoolSlots() {
    return Pool().slots.Count();
}

int PooledFragmentCount() {
    return Pool().held;
}

void ResetFragment(TCompoundFragment& fragment) {
    fragment.SetCount(1);
    fragment.GetRange(0) = DocRange{};
    fragment.ColumnBlock = 0;
}

// Several empty ranges do not count as empty here; Normalize brings them down to one.
bool IsFragmentEmpty(const TCompoundFragment* fragment) {
    return !fragment || (fragment->Count() == 1 && IsRangeEmpty(fragment->GetRange(0)));
}

bool FragmentContainsPosition(const DocPosition& position, const TCompoundFragment& fragment) {
    for (int i = 0; i < fragment.Count(); ++i)
        if (RangeContainsPosition(position, fragment.GetRange(i))) return true;
    return false;
}

bool FragmentTouchesPosition(const DocPosition& position, const TCompoundFragment& fragment) {
    for (int i = 0; i < fragment.Count(); ++i)
        if (RangeTouchesPosition(position, fragment.GetRange(i))) return true;
    return false;
}

// Gives the true outer bounds only when the ranges are sorted, and needs at least one range.
void GetFragmentBounds(const TCompoundFragment& fragment, DocRange& out) {
    out.start = fragment.GetRange(0).start;
    out.end = fragment.Last().end;
}

void AppendFragment(TCompoundFragment& fragment, const TCompoundFragment& other) {
    if (&fragment == &other) {
        const int n = fragment.Count();
        // Growing may move the buffer, so both addresses are taken afterwards.
        fragment.SetCount(2 * n);
        std::memmove(&fragment.GetRange(n), &fragment.GetRange(0), n * sizeof(DocRange));
        return;
    }
    fragment.AppendMemory(other);
}

// An index equal to Count appends.
void InsertFragmentRange(TCompoundFragment& fragment, int i, const DocRange& range) {
    const DocRange copy = range;  // range may live in the fragment's own buffer
    fragment.Insert(&copy, i * kRangeBytes, kRangeBytes);
}

void DeleteFragmentRange(TCompoundFragment& fragment, int i) {
    fragment.Delete(i * kRangeBytes, kRangeBytes);
}

void ShiftRangesAfterEdit(TCompoundFragment& fragment, const DocRange& removed,
                          const DocRange& inserted) {
    // Without this, replacing text by text of the same extent would collapse the positions inside
    // it to its start.
    if (RangesEqual(removed, inserted)) return;
    // Copies: either record may be one of the fragment's own ranges.
    const DocRange rem = removed;
    const DocRange ins = inserted;
    for (int i = fragment.Count() - 1; i >= 0; --i) {
        DocRange& r = fragment.GetRange(i);
        // Deletion comes first because inserted is given in positions after it. With (0,2)-(0,5)
        // removed and (0,2)-(0,3) inserted, (0,4)-(0,10) becomes (0,2)-(0,7), then (0,2)-(0,8).
        ShiftForDeletion(r.start, rem);
        ShiftForDeletion(r.end, rem);
        ShiftForInsertion(r.start, true, ins);
        ShiftForInsertion(r.end, false, ins);
    }
}

void ShiftRangesInParagraph(TCompoundFragment& fragment, const DocPosition& position,
                            std::int32_t oldLength, std::int32_t newLength) {
    if (oldLength == newLength) return;
    const DocPosition at = position;
    for (int i = fragment.Count() - 1; i >= 0; --i) {
        DocRange& r = fragment.GetRange(i);
        ShiftOffsetInParagraph(r.start, at, oldLength, newLength);
        ShiftOffsetInParagraph(r.end, at, oldLength, newLength);
    }
    // Pulling positions back can leave ranges empty or touching.
    fragment.Normalize();
}

void TrimPools() {
    // The other pools go first, so fragments their trimmers release are freed by the Trim below.
    for (PoolTrimmer trimmer : Trimmers()) trimmer();
    Pool().Trim();
}

void RegisterPoolTrimmer(PoolTrimmer trimmer) {
    // Null and repeated trimmers are ignored, so each one runs once per TrimPools.
    if (trimmer && std::find(Trimmers().begin(), Trimmers().end(), trimmer) == Trimmers().end())
        Trimmers().push_back(trimmer);
}

}  // namespace model
