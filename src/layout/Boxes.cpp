/*
 * Hands out layout boxes from one pool per kind, takes them back together with their trees, and
 * lets a page save its tree and roll it back. NewLayoutBox resets a box and gives it a fresh
 * serial number; ReleaseLayoutBox detaches its lines, releases its sub-boxes and pools it with
 * serial 0. Checkpoints keep box addresses with those serials, and a rollback compares both to
 * tell a recorded box from one handed out since. Box and line point at each other, so code that
 * drops one end clears the other. InstallBoxHooks connects these functions to the model and the
 * line code.
 */
#include "layout/Boxes.h"

#include <unordered_map>

namespace layout {
namespace {

// One pool a box kind; pooled boxes are freed with the pools when the program ends.
struct BoxPools {
    // Indexed by BoxKind, 0 to 3. NewLayoutBox turns a larger kind into Box before it indexes, and
    // PooledBoxCount answers 0 for one.
    TList lists[4];
    TList& operator[](std::size_t kind) { return lists[kind]; }
    TList* begin() { return lists; }
    TList* end() { return lists + 4; }
    ~BoxPools();
};
BoxPools boxPools;
std::uint32_t nextSerial = 1;

// Clears the back link of every line still placed in box and empties its line list.
void DetachLines(TBox& box) {
    if (!box.Lines)
        return;
    for (int i = 0; i < box.Lines->Count(); ++i) {
        TLine* line = box.LineAt(i);
        // The slot may be empty, or the line may already point at another box; only a link that
        // still leads here is cleared.
        if (line && line->Box == &box)
            line->Box = nullptr;
    }
    box.Lines->Clear();
}

// A line released by its paragraph leaves an empty slot, so no box keeps a freed line.
void ClearLineSlot(TLine& line) {
    TBox* box = line.Box;
    if (!box || !box->Lines)
        return;
    TList& lines = *box->Lines;
    // BoxIndex has 16 bits, so the line at index 65536 stores 0. The slot is therefore checked
    // before it is emptied, and the search below covers a wrapped or outdated index.
    if (line.BoxIndex < lines.Count() && lines.Get(line.BoxIndex) == &line) {
        // The slot is emptied rather than deleted, which keeps the indexes stored in the later
        // lines correct.
        lines.Put(line.BoxIndex, nullptr);
        return;
    }
    const int at = lines.IndexOf(&line);
    if (at >= 0)
        lines.Put(at, nullptr);
}

void ReleaseFragmentField(model::TCompoundFragment*& fragment) {
    if (fragment)
        model::ReleaseFragment(fragment);
    fragment = nullptr;
}

model::TCompoundFragment* CopyFragment(const model::TCompoundFragment* source) {
    if (!source)
        return nullptr;
    model::TCompoundFragment* copy = model::AcquireFragment();
    copy->Assign(*source);
    return copy;
}

void ResetBox(TBox& box, TBox* parent, model::TDoc* document) {
    box.Parent = parent;
    // Root is the top of the tree: a page has a null Root, so its direct sub-boxes take the page
    // itself and deeper boxes inherit it.
    box.Root = parent ? (parent->Root ? parent->Root : parent) : nullptr;
    box.Doc = parent ? parent->Doc : document;
    box.BoxFlags = 0;
    box.AreaKind = AreaKind::None;
    box.HitDepth = 0;
    box.ColumnIndex = 255;
    box.Bounds = RECT{};
    box.ScreenBounds = RECT{};
    box.Limit = kUnlimitedBottom;
    box.Insets = RECT{};
    box.ScreenInsets = RECT{};
    box.ScreenOrigin = POINT{};
    box.Reserved = 0;
    box.CurY = 0;
    box.HitDX = box.HitDY = 0;
    box.Serial = nextSerial++;
    // Serial 0 marks a pooled box, so the counter skips it when it wraps.
    if (box.Serial == 0)
        box.Serial = nextSerial++;
}

TBox* MakeBox(std::uint8_t kind) {
    switch (kind) {
    case BoxKind::Cell:
        return new TCellBox();
    case BoxKind::Table:
        return new TTableBox();
    case BoxKind::Page:
        return new TPage();
    default:
        return nullptr;  // plain boxes are made by NewLayoutBox
    }
}

void Record(TBox& box, TCheckpoint& checkpoint) {
    // A box is recorded before its sub-boxes. Only its line count, bottom and CurY are kept, so a
    // rollback leaves its other fields as they are.
    checkpoint.Boxes.push_back({&box, box.Serial, box.LineCount(), box.Bounds.bottom, box.CurY});
    for (int i = 0; i < box.Count(); ++i)
        Record(*box.SubBox(i), checkpoint);
}

void CutLines(TBox& box, int count) {
    if (!box.Lines)
        return;
    // Lines are appended by PlaceLine, so cutting the tail brings back the earlier list. A cut
    // line loses its box link but is not freed.
    while (box.Lines->Count() > count) {
        TLine* line = box.LineAt(box.Lines->Count() - 1);
        if (line && line->Box == &box)
            line->Box = nullptr;
        box.Lines->DeleteLast();
    }
}

// Recorded boxes are looked up from the live tree only: a recorded box may have been freed.
using EntryMap = std::unordered_map<const TBox*, const TCheckpoint::Entry*>;

const TCheckpoint::Entry* Known(const EntryMap& known, const TBox* box) {
    auto it = known.find(box);
    // An equal address is not enough: a recorded box may have been released and handed out again
    // at the same address, which gave it another serial. Such a box counts as unrecorded.
    return it != known.end() && it->second->Serial == box->Serial ? it->second : nullptr;
}

void RestoreBox(TBox& box, const TCheckpoint::Entry& entry) {
    CutLines(box, entry.LineCount);
    box.Bounds.bottom = entry.Bottom;
    box.CurY = entry.CurY;
}

// Restores the recorded boxes below box and releases every one the checkpoint did not record.
void RestoreTree(TPage& page, TBox& box, const EntryMap& known) {
    // Runs backwards because Delete shifts the later items down.
    for (int i = box.Count() - 1; i >= 0; --i) {
        TBox* sub = box.SubBox(i);
        if (const TCheckpoint::Entry* entry = Known(known, sub)) {
            RestoreBox(*sub, *entry);
            RestoreTree(page, *sub, known);
            continue;
        }
        // The page's header and footer pointers refer to boxes in this tree and would dangle once
        // the box is released.
        if (page.HeaderBox == sub)
            page.HeaderBox = nullptr;
        if (page.FooterBox == sub)
            page.FooterBox = nullptr;
        box.Delete(i);
        ReleaseLayoutBox(sub);
    }
}

void ReleasePageHook(model::TDoc&, void* page, bool terminating) {
    auto* box = static_cast<TPage*>(page);
    // At termination the page is destroyed instead of pooled; its sub-boxes still go through
    // ReleaseLayoutBox from the destructor.
    if (terminating)
        delete box;
    else
        ReleaseLayoutBox(box);
}

model::TSection* PageSectionHook(model::TDoc& document, int page) {
    if (page < 0 || page >= document.pages.Count())
        return nullptr;
    return document.pages.GetAs<TPage>(page)->Section;
}

}  // namespace

TBox::~TBox() {
    // Needs the line list, so it runs before the list is deleted.
    DetachLines(*this);
    delete Lines;
    Lines = nullptr;
    // A box destroyed outright still gives its tree back.
    for (int i = Count() - 1; i >= 0; --i)
        ReleaseLayoutBox(SubBox(i));
    Clear();
}

std::int32_t TBox::SubBoxesHeight() const {
    std::int32_t height = 0;
    for (int i = 0; i < Count(); ++i)
        height += SubBox(i)->Height();
    return height;
}

void TBox::PlaceLine(TLine& line) {
    // A line sits in one box only: the box it leaves keeps an empty slot, so no box ever holds a
    // line that has moved on (and may be released meanwhile).
    if (line.Box && line.Box != this)
        ClearLineSlot(line);
    if (!Lines)
        Lines = new TList();
    // Taken before the line is added, so it is the index the line is about to get.
    line.BoxIndex = static_cast<std::uint16_t>(Lines->Count());
    Lines->Add(&line);
    line.Box = this;
}

COLORREF CellBoxFill(const TCellBox& cell) {
    if (!cell.CellProps)
        return model::kAutoColor;
    // Without a row there is no record to look in, so the cell's own shading is the answer.
    return cell.Row ? model::CellFillColor(cell.Row->record, *cell.CellProps) : cell.CellProps->shading;
}

TTableBox::~TTableBox() = default;

TCheckpoint::~TCheckpoint() {
    ReleaseFragmentField(Footnotes);
    ReleaseFragmentField(Endnotes);
}

TPage::~TPage() {
    ReleasePageState();
    delete Shapes;
    Shapes = nullptr;
}

// Empties the Shapes list but keeps it for the page's next use. Safe to call twice, since pointers
// are nulled and lists cleared; the destructor deletes the list itself.
void TPage::ReleasePageState() {
    if (Shapes)
        Shapes->Clear();
    ShapesForcingPass.Clear();
    for (TCheckpoint* checkpoint : Checkpoints)
        delete checkpoint;
    Checkpoints.clear();
    delete Extra;
    Extra = nullptr;
    ReleaseFragmentField(Footnotes);
    ReleaseFragmentField(Endnotes);
}

TBox* NewLayoutBox(TBox* parent, std::uint8_t kind, model::TDoc* document) {
    if (kind > BoxKind::Page)
        kind = BoxKind::Box;
    TList& pool = boxPools[kind];
    TBox* box = nullptr;
    if (pool.Count() > 0) {
        box = pool.GetAs<TBox>(pool.Count() - 1);
        pool.DeleteLast();
    } else {
        box = kind == BoxKind::Box ? new TBox(BoxKind::Box) : MakeBox(kind);
    }
    ResetBox(*box, parent, document);
    if (kind == BoxKind::Table || kind == BoxKind::Cell) {
        // The cast goes through the concrete class because TableBoxFields is a second base, which
        // a TBox pointer does not lead to directly.
        TableBoxFields& table = kind == BoxKind::Table ? static_cast<TableBoxFields&>(*static_cast<TTableBox*>(box))
                                                       : static_cast<TableBoxFields&>(*static_cast<TCellBox*>(box));
        table = TableBoxFields{};
    }
    if (kind == BoxKind::Page) {
        auto* page = static_cast<TPage*>(box);
        // A page is the root of its tree whatever parent was passed in. Its document comes from
        // that parent if there was one, else from the document argument.
        page->Root = nullptr;
        page->Parent = nullptr;
        page->PageNumber = 0;
        page->Section = nullptr;
        page->HeaderObject = page->FooterObject = 0;
        page->HeaderBox = page->FooterBox = nullptr;
        page->NextFootnote = page->NextEndnote = 0;
        page->ReleasePageState();
        if (!page->Shapes)
            page->Shapes = new TList();
    }
    return box;
}

TPage* NewLayoutPage(model::TDoc& document) {
    auto* page = static_cast<TPage*>(NewLayoutBox(nullptr, BoxKind::Page, &document));
    // NewLayoutBox does not reset the trim fields, so a pooled page would otherwise bring its last
    // values along.
    page->TrimmedTop = 0;
    page->Trimmed = false;
    return page;
}

TBox* AddLayoutBox(TBox& parent, std::uint8_t kind) {
    TBox* box = NewLayoutBox(&parent, kind);
    parent.Add(box);
    return box;
}

// Does not take the box out of its parent's list; the caller does that, as RestoreTree and
// ReleaseSubBoxes do.
void ReleaseLayoutBox(TBox* box) {
    if (!box)
        return;
    if (PoolsOverMemoryLimit()) {
        // The destructor detaches the lines and releases the sub-boxes, so both ways out give the
        // whole tree back.
        delete box;
        return;
    }
    DetachLines(*box);
    ReleaseSubBoxes(*box);
    if (box->Kind == BoxKind::Page)
        static_cast<TPage*>(box)->ReleasePageState();
    box->Parent = box->Root = nullptr;
    // A pooled box is never a checkpoint's box again.
    box->Serial = 0;
    boxPools[box->Kind].Add(box);
}

void ReleaseSubBoxes(TBox& box) {
    for (int i = box.Count() - 1; i >= 0; --i)
        ReleaseLayoutBox(box.SubBox(i));
    box.Clear();
}

int PooledBoxCount(std::uint8_t kind) { return kind <= BoxKind::Page ? boxPools[kind].Count() : 0; }

void TrimBoxPools() {
    for (TList& pool : boxPools) {
        // Pooled boxes have no sub-boxes left, so deleting them puts nothing back into the pools
        // being walked.
        for (int i = pool.Count() - 1; i >= 0; --i)
            delete pool.GetAs<TBox>(i);
        pool.Clear();
    }
}

BoxPools::~BoxPools() { TrimBoxPools(); }

TBox* FindColumnBox(TBox* box) {
    while (box && !(box->BoxFlags & BoxFlag::Column))
        box = box->Parent;
    return box;
}

TBox* GetPageArea(TBox* box, std::uint8_t areaKind) {
    TBox* column = FindColumnBox(box);
    if (!column)
        return nullptr;
    for (int i = 0; i < column->Count(); ++i)
        if (column->SubBox(i)->AreaKind == areaKind)
            return column->SubBox(i);
    TBox* area = AddLayoutBox(*column, BoxKind::Box);
    area->BoxFlags = BoxFlag::PageArea;
    area->AreaKind = areaKind;
    // A new box's bounds are zero and relative to its parent, so a column from 1000 to 5000 gives
    // an area from 0 to 4000.
    area->Bounds.right = column->Width();
    area->Insets.left = column->Insets.left;
    area->Insets.right = column->Insets.right;
    return area;
}

std::int32_t PageTopMargin(const TPage& page) {
    std::int32_t margin = page.Section ? page.Section->pageSetup.topMargin : 0;
    // A header that reaches below the margin pushes the text down: with a margin of 1440 and a
    // header bottom of 1800, the result is 1800.
    if (page.HeaderBox && page.HeaderBox->Bounds.bottom > margin)
        margin = page.HeaderBox->Bounds.bottom;
    return margin;
}

std::int32_t PageBottomMargin(const TPage& page) {
    std::int32_t margin = page.Section ? page.Section->pageSetup.bottomMargin : 0;
    // The footer's height counts from the page's limit: limit 15840 and footer top 14000 make
    // 1840, which replaces a margin of 1440.
    if (page.FooterBox && page.Limit - page.FooterBox->Bounds.top > margin)
        margin = page.Limit - page.FooterBox->Bounds.top;
    return margin;
}

void SaveCheckpoint(TPage& page) {
    auto* checkpoint = new TCheckpoint();
    try {
        Record(page, *checkpoint);
        checkpoint->NextFootnote = page.NextFootnote;
        checkpoint->NextEndnote = page.NextEndnote;
        checkpoint->Footnotes = CopyFragment(page.Footnotes);
        checkpoint->Endnotes = CopyFragment(page.Endnotes);
        if (page.Shapes)
            checkpoint->Shapes.Assign(*page.Shapes);
        // The page owns the checkpoint from here on. If an earlier step or this one throws, the
        // handler frees it along with the fragments already stored in it.
        page.Checkpoints.push_back(checkpoint);
    } catch (...) {
        delete checkpoint;
        throw;
    }
}

bool RestoreCheckpoint(TPage& page) {
    if (page.Checkpoints.empty())
        return false;
    const TCheckpoint& checkpoint = *page.Checkpoints.back();
    page.NextFootnote = checkpoint.NextFootnote;
    page.NextEndnote = checkpoint.NextEndnote;
    ReleaseFragmentField(page.Footnotes);
    ReleaseFragmentField(page.Endnotes);
    // Copies again, so the checkpoint keeps its own fragments and can be restored more than once.
    page.Footnotes = CopyFragment(checkpoint.Footnotes);
    page.Endnotes = CopyFragment(checkpoint.Endnotes);
    if (!(page.BoxFlags & BoxFlag::KeepShapesOnRestore) && page.Shapes)
        page.Shapes->Assign(checkpoint.Shapes);

    EntryMap known;
    known.reserve(checkpoint.Boxes.size());
    for (const TCheckpoint::Entry& entry : checkpoint.Boxes)
        known[entry.Box] = &entry;
    // The page is not a sub-box of anything, so RestoreTree would not restore its own lines and
    // bottom.
    if (const TCheckpoint::Entry* entry = Known(known, &page))
        RestoreBox(page, *entry);
    RestoreTree(page, page, known);
    return true;
}

void DropCheckpoint(TPage& page) {
    if (page.Checkpoints.empty())
        return;
    delete page.Checkpoints.back();
    page.Checkpoints.pop_back();
}

void InstallBoxHooks() {
    SetLineBoxDetacher(&ClearLineSlot);
    model::SetPageReleaser(&ReleasePageHook);
    model::SetPageSectionLookup(&PageSectionHook);
    model::RegisterPoolTrimmer(&TrimBoxPools);
}

}  // namespace layout
