// The layout tree: pooled boxes (TBox, TCellBox, TTableBox, TPage) whose items are their
// sub-boxes and which reference the lines placed in them; page areas and margins; and the page
// checkpoints with which box layout tries a placement and rolls it back.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/Classes.h"
#include "layout/Lines.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Section.h"
#include "model/Tables.h"

namespace layout {

namespace BoxFlag {
enum : std::uint32_t {
    SectionBlock = 0x0001,
    Column = 0x0002,
    PageArea = 0x0004,
    TextBlock = 0x0008,
    Table = 0x0010,
    Cell = 0x0020,
    CellStartsHere = 0x0040,
    CellComplete = 0x0080,
    FirstRowCell = 0x0100,
    RowEnd = 0x0200,
    CoveredCell = 0x0400,
    TableStarts = 0x0800,
    TableLastRow = 0x1000,
    KeepShapesOnRestore = 0x2000,
    FooterArea = 0x4000,
    RepeatsHeaderRows = 0x8000,
    DropCap = 0x10000,
};
}  // namespace BoxFlag

namespace BoxKind {
enum : std::uint8_t { Box = 0, Cell = 1, Table = 2, Page = 3 };
}
namespace AreaKind {
enum : std::uint8_t { Main = 0, Footnotes = 1, Endnotes = 2, HeaderFooter = 3, None = 255 };
}
inline constexpr std::int32_t kUnlimitedBottom = 0x7FFFFFFF;

// Items are the sub-boxes (TBox*), in order. Lines are owned by their paragraphs: a box only
// references them, and either side leaving clears the link.
class TBox : public TList {
public:
    ~TBox() override;

    TBox* SubBox(int i) const { return GetAs<TBox>(i); }
    std::int32_t Width() const { return Bounds.right - Bounds.left; }
    std::int32_t Height() const { return Bounds.bottom - Bounds.top; }
    int LineCount() const { return Lines ? Lines->Count() : 0; }
    // The heights of the sub-boxes together: the content without the room alignment leaves.
    std::int32_t SubBoxesHeight() const;
    // Null for a slot whose line was released while placed here.
    TLine* LineAt(int i) const { return Lines->GetAs<TLine>(i); }
    // Adds line to Lines and points it back here.
    void PlaceLine(TLine& line);

    model::TDoc* Doc = nullptr;
    std::uint32_t BoxFlags = 0;
    std::uint8_t Kind = BoxKind::Box;  // BoxKind
    std::uint8_t AreaKind = AreaKind::None;
    std::uint8_t HitDepth = 0;
    std::uint8_t ColumnIndex = 255;
    TBox* Parent = nullptr;
    TBox* Root = nullptr;
    TList* Lines = nullptr;  // owned; kept (emptied) while the box is pooled
    RECT Bounds{};           // twips, parent coordinates
    RECT ScreenBounds{};
    std::int32_t Limit = kUnlimitedBottom;
    RECT Insets{};
    RECT ScreenInsets{};  // Insets in pixels, set with ScreenBounds
    POINT ScreenOrigin{};
    std::int16_t Reserved = 0;
    std::int32_t CurY = 0;
    std::int32_t HitDX = 0, HitDY = 0;
    // Changes every time the box is handed out, so a checkpoint never mistakes a reused box for
    // the one it recorded.
    std::uint32_t Serial = 0;

protected:
    explicit TBox(std::uint8_t kind) : Kind(kind) {}
    friend TBox* NewLayoutBox(TBox* parent, std::uint8_t kind, model::TDoc* document);
};

// The table part of cell boxes and table boxes.
struct TableBoxFields {
    std::int32_t CellIndex = 0;     // -1 row-end box; a table box: the table's first paragraph
    model::DocRange CellRange{};    // the cell's paragraphs
    RECT Extent{};                  // table box: its cells' extent
    model::TableCell* CellProps = nullptr;  // in Row's record, not owned
    std::int32_t MergedRows = 0;
    model::TTableRow* Row = nullptr;  // not owned
    model::DocRange RowRange{};
    // A cell box: where its text goes on in the table's next part (its range's end once complete).
    model::DocPosition Rest{};
    std::int32_t HeaderRows = 0;
    std::int32_t HeaderHeight = 0;
    std::int32_t LastHeaderPar = -1;
    // In pixels, set with the box's ScreenBounds: a table box's extent and, on the part that
    // starts or ends the table, its move or resize handle (table coordinates; empty otherwise);
    // a drawn cell's border widths in CellSide order.
    RECT ScreenExtent{};
    RECT MoveHandle{};
    RECT ResizeHandle{};
    std::int32_t ScreenBorders[4]{};
    void ClearHeaderRows() { HeaderRows = 0, HeaderHeight = 0, LastHeaderPar = -1; }
};

class TCellBox : public TBox, public TableBoxFields {
public:
    TCellBox() : TBox(BoxKind::Cell) {}
};

// What fills a cell box: the cell's own shading, else its row's; kAutoColor for none.
COLORREF CellBoxFill(const TCellBox& cell);

class TTableBox : public TBox, public TableBoxFields {
public:
    TTableBox() : TBox(BoxKind::Table) {}
    ~TTableBox() override;
};

// One saved state of a page's tree.
struct TCheckpoint {
    struct Entry {
        TBox* Box;
        std::uint32_t Serial;
        std::int32_t LineCount;
        std::int32_t Bottom;
        std::int32_t CurY;
    };
    std::vector<Entry> Boxes;  // depth first, the page itself first
    std::int32_t NextFootnote = 0;
    std::int32_t NextEndnote = 0;
    model::TCompoundFragment* Footnotes = nullptr;  // from the fragment pool, or null
    model::TCompoundFragment* Endnotes = nullptr;
    TList Shapes;
    ~TCheckpoint();
};

class TPage : public TBox {
public:
    TPage() : TBox(BoxKind::Page) {}
    ~TPage() override;

    std::int32_t PageNumber = 0;
    model::TSection* Section = nullptr;  // not owned
    std::uint32_t HeaderObject = 0;      // document objects, not owned
    std::uint32_t FooterObject = 0;
    TBox* HeaderBox = nullptr;  // sub-boxes of the page
    TBox* FooterBox = nullptr;
    std::int32_t NextFootnote = 0;
    std::int32_t NextEndnote = 0;
    model::TCompoundFragment* Footnotes = nullptr;  // waiting to be placed; owned, from the pool
    model::TCompoundFragment* Endnotes = nullptr;
    std::vector<TCheckpoint*> Checkpoints;  // owned
    TList* Shapes = nullptr;                // floating TShape* placed on the page; owned list
    TList ShapesForcingPass;
    TObject* Extra = nullptr;  // owned
    // With white space hidden: twips cut from the page's top (its boxes and shapes moved up by
    // as much), and whether the trim was applied.
    std::int32_t TrimmedTop = 0;
    bool Trimmed = false;

    // Frees what the page owns besides its boxes and lines.
    void ReleasePageState();
};

// A box of kind from its pool, or a new one; a page takes document, every other kind takes its
// document from parent. The box is not added to parent's list.
TBox* NewLayoutBox(TBox* parent, std::uint8_t kind, model::TDoc* document = nullptr);
TPage* NewLayoutPage(model::TDoc& document);
// A new box of kind appended to parent.
TBox* AddLayoutBox(TBox& parent, std::uint8_t kind);
// Detaches the box's lines, releases its tree and pools it (destroys it once the heap is large).
void ReleaseLayoutBox(TBox* box);
void ReleaseSubBoxes(TBox& box);
int PooledBoxCount(std::uint8_t kind);
void TrimBoxPools();

// The nearest column box (flag 0x0002) at or above box; null outside columns.
TBox* FindColumnBox(TBox* box);
inline TBox* EnclosingColumn(TBox* box) { return FindColumnBox(box); }
// The column's area box of that kind, created on first use; null outside columns.
TBox* GetPageArea(TBox* box, std::uint8_t areaKind);
std::int32_t PageTopMargin(const TPage& page);
std::int32_t PageBottomMargin(const TPage& page);

void SaveCheckpoint(TPage& page);
// Back to the last checkpoint, which stays saved; false when there is none.
bool RestoreCheckpoint(TPage& page);
void DropCheckpoint(TPage& page);

// Installs the line detacher, the document's page hooks and the box pools' trimmer.
void InstallBoxHooks();

}  // namespace layout
