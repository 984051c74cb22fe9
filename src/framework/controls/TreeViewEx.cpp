/*
 * Shows a tree of nodes by writing it as marked-up text into a child box and turning clicks on the
 * links in that text back into node actions. Rebuild does the whole round: text, layout, the
 * control's own height, then both scroll bars. Clicks and bar movements change the node or scroll
 * state first and then call Rebuild. TopLine and HOffset point to the scroll state and must be set
 * before the first Rebuild, while building_ stops the bars' change handlers from starting another
 * one.
 */
#include "framework/controls/TreeViewEx.h"

#include <algorithm>

#include "framework/graphics/ChromeColors.h"
#include "framework/controls/HyperBox.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "platform/Gdi.h"

namespace {

// No wrapping: the tree lays its text out this wide.
constexpr int kNoWrapWidth = 1 << 20;

std::u16string Number(std::int64_t value) {
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The colour number stands between two copies of the code character, so a resolved colour of 255
// becomes code, "255", code.
std::u16string ColorCode(char16_t code, TColor color) {
    return code + Number(ResolveColor(color)) + code;
}

}  // namespace

// ---- TTreeNodeEx

TTreeNodeEx* TTreeNodeEx::Add(const std::string& text, std::int32_t id) {
    children_.push_back(std::make_unique<TTreeNodeEx>(this, text, id));
    return children_.back().get();
}

// Depth first from the last child to the first; the node it is called on is not tested. RowOf
// searches from the front, so ids must be unique for the two to agree.
TTreeNodeEx* TTreeNodeEx::FindNode(std::int32_t id) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if ((*it)->Id == id)
            return it->get();
        if (TTreeNodeEx* found = (*it)->FindNode(id))
            return found;
    }
    return nullptr;
}

// A node is not its own ancestor, and nil has none.
bool TTreeNodeEx::IsAncestorOf(const TTreeNodeEx* node) const {
    for (const TTreeNodeEx* up = node ? node->Parent : nullptr; up; up = up->Parent)
        if (up == this)
            return true;
    return false;
}

// Leaves the node's own Collapsed alone and draws nothing; a Rebuild has to follow.
void TTreeNodeEx::ExpandAncestors() {
    for (TTreeNodeEx* up = Parent; up; up = up->Parent)
        up->Collapsed = false;
}

// ---- TTreeViewEx

TTreeViewEx::TTreeViewEx(TComponent* owner) : TCustomControl(owner) {
    // Paint fills the whole client area itself.
    NoErase = true;
    ControlTraits |= ctContainer;
    InheritColor = false;
    Color = ChromeColors.Face;
    SetBounds(0, 0, 200, 100);
    box_ = new THyperBox(this);
    box_->StyledLinks = false;
    box_->Framed = false;
    box_->SetParent(this);
    box_->UpdateColors();
    box_->WheelTarget = this;
    box_->OnLinkClick = [this](THyperBoxHLink* link, POINT p, int kind) { LinkClicked(link, p, kind); };
    box_->OnAutoScroll = [this](TObject*) {
        // The guard is raised so that moving the bar to the box's new line does not run a Rebuild
        // through the bar's OnChange.
        if (!building_) {
            building_ = true;
            vbar_->SetPosition(*TopLine);
            building_ = false;
        }
    };
    hbar_ = new TScrollBarEx(this);
    hbar_->Vertical = false;
    hbar_->SmallChange = ScaleForUi(10);
    hbar_->SetVisible(false);
    hbar_->SetParent(this);
    // HOffset is zero or negative while the bar counts up from 0: position 30 gives an offset of
    // -30.
    hbar_->OnChange = [this](TObject*) {
        if (building_)
            return;
        *HOffset = -hbar_->Position();
        Rebuild();
    };
    vbar_ = new TScrollBarEx(this);
    vbar_->Vertical = true;
    vbar_->SetVisible(false);
    vbar_->SetParent(this);
    vbar_->OnChange = [this](TObject*) {
        if (building_)
            return;
        *TopLine = vbar_->Position();
        Rebuild();
    };
    WheelTarget = vbar_;
}

TTreeViewEx::~TTreeViewEx() = default;

// Writes one line per node that is not inside a collapsed branch, parents before children. RowOf
// must walk in the same order, since its rows are used as line numbers.
std::u16string TTreeViewEx::BuildText() {
    std::u16string text;
    TTreeNodeEx* selected = Selected();
    bool first = true;
    std::function<void(TTreeNodeEx*, int)> walk = [&](TTreeNodeEx* parent, int depth) {
        for (int i = 0; i < parent->Count(); ++i) {
            TTreeNodeEx* node = parent->Child(i);
            if (!first)
                text += hyper::LineEnd;
            first = false;
            bool isSelected = node == selected;
            if (isSelected)
                text += ColorCode(hyper::BackColor, ChromeColors.Highlight) +
                        ColorCode(hyper::TextColor, ChromeColors.HighlightText);
            for (int d = 0; d < depth; ++d)
                text += std::u16string{u' ', hyper::EmptyCell, u' '};
            text += u' ';
            // The expand box and the caption are separate links. The box carries the complement of
            // the id, which is negative for ids from 0 up: node 5 has box link -6, and node 0 has
            // -1.
            if (node->Count() > 0)
                text += hyper::MakeLink(~node->Id, std::u16string(1, node->Collapsed ? hyper::Collapse : hyper::Expand));
            else
                text += hyper::EmptyCell;
            text += u' ';
            bool onPath = node->IsAncestorOf(selected);
            if (onPath)
                text += hyper::Bold + ColorCode(hyper::TextColor, ChromeColors.Path);
            text += hyper::MakeLink(node->Id, Utf8ToWide(node->Text));
            if (onPath)
                text += hyper::Bold + ColorCode(hyper::TextColor, isSelected ? ChromeColors.HighlightText : ChromeColors.Text);
            if (isSelected)
                text += ColorCode(hyper::BackColor, ChromeColors.Face) + ColorCode(hyper::TextColor, ChromeColors.Text);
            if (!node->Collapsed)
                walk(node, depth + 1);
        }
    };
    walk(&Root, 0);
    return text;
}

void TTreeViewEx::Rebuild() {
    if (building_)
        return;
    building_ = true;
    box_->UpdateColors();
    box_->Text = BuildText();
    // The first layout runs without a line limit, so that the line count and widest line below
    // cover the whole tree.
    box_->VisibleLines = THyperBox::kUnlimited;
    box_->LayoutText(kNoWrapWidth, TopLine);
    const int lineHeight = box_->GetLineHeight();
    const int padding = box_->Padding;
    const int margin = HyperBoxMeasures.TextMargin;
    const int lines = static_cast<int>(box_->Lines.size());
    const int widest = box_->WidestLine();
    // The 2 is the frame, one pixel on each side. With MaxHeight 200, padding 2 and lines of 16,
    // (200 - 4 - 2) / 16 gives 12, so a 13th line brings up the vertical bar.
    int fitting = (MaxHeight - 2 * padding - 2) / lineHeight;
    bool needV = lines > fitting;
    int vw = needV ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    // Tested after the vertical bar, whose width is taken from the room for text.
    bool needH = Width() - vw - 2 < 2 * margin + widest;
    int hh = needH ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    const int rows = std::max(0, (MaxHeight - 2 * padding - hh - 2) / lineHeight);
    // With FillHeight the control keeps its full height; otherwise it shrinks to the lines there
    // are.
    visible_ = FillHeight ? rows : std::min(rows, lines);
    *TopLine = std::clamp(*TopLine, 0, std::max(0, lines - visible_));
    box_->VisibleLines = visible_;
    int boxWidth = std::max(0, Width() - vw - 2);
    int boxHeight = visible_ * lineHeight + padding;
    box_->SetBounds(1, 1, boxWidth, boxHeight);
    *HOffset = std::clamp(*HOffset, std::min(0, boxWidth - (widest + 2 * margin)), 0);
    box_->HOffset = *HOffset;
    // Continuing the numbers above, 5 lines without a horizontal bar give a box of 82 and a
    // control height of 86.
    int height = boxHeight + padding + 2 + hh;
    SetBounds(Left(), Top(), Width(), height);
    if (needH) {
        hbar_->SetBounds(1, height - hh - 1, Width() - vw - 2, hh);
        hbar_->BeginUpdate();
        hbar_->Max = widest + 2 * margin;
        hbar_->PageSize = boxWidth;
        hbar_->LargeChange = boxWidth * 9 / 10;
        hbar_->EndUpdate();
        // building_ is still set here, so a change reported by the bar returns at once.
        hbar_->SetPosition(-*HOffset);
        hbar_->UpdateLayout();
    }
    hbar_->SetVisible(needH);
    if (needV) {
        vbar_->SetBounds(Width() - vw - 1, 1, vw, height - hh - 2);
        vbar_->BeginUpdate();
        vbar_->Max = lines;
        vbar_->PageSize = visible_;
        // A page keeps one line of the previous one in view: 12 visible lines move by 11.
        vbar_->LargeChange = std::max(1, visible_ - 1);
        vbar_->EndUpdate();
        vbar_->SetPosition(*TopLine);
        vbar_->UpdateLayout();
    }
    vbar_->SetVisible(needV);
    box_->Invalidate();
    Invalidate();
    building_ = false;
}

// The line on which a node is shown, or -1 when it is absent or inside a collapsed branch. If the
// first top node is expanded and has two leaf children, the second top node is row 3.
int TTreeViewEx::RowOf(std::int32_t id) {
    int row = 0;
    std::function<int(TTreeNodeEx*)> walk = [&](TTreeNodeEx* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            TTreeNodeEx* node = parent->Child(i);
            if (node->Id == id)
                return row;
            ++row;
            if (!node->Collapsed)
                if (int found = walk(node); found >= 0)
                    return found;
        }
        return -1;
    };
    return walk(&Root);
}

// Moves just far enough to show the row: with 10 visible lines from top 0, row 12 makes the top 3.
// It does nothing before a Rebuild has set visible_, and it does not open collapsed branches;
// ExpandAncestors does that.
void TTreeViewEx::ScrollToNode(std::int32_t id) {
    int row = RowOf(id);
    if (!TopLine || visible_ <= 0 || row < 0)
        return;
    if (row < *TopLine)
        *TopLine = row;
    else if (row >= *TopLine + visible_)
        *TopLine = row - visible_ + 1;
    Rebuild();
}

// OnSelect runs only when the id changes, and SelectedId already holds the new one by then.
// Redrawing is left to the caller.
void TTreeViewEx::Select(std::int32_t id, POINT p) {
    if (id == SelectedId)
        return;
    SelectedId = id;
    if (OnSelect)
        OnSelect(this, p);
}

void TTreeViewEx::LinkClicked(THyperBoxHLink* link, POINT p, int kind) {
    std::int32_t id = link->Id;  // the link goes away with the rebuild
    // A negative id comes from an expand box, and ~ turns it back: -6 is node 5.
    if (id < 0) {
        if (TTreeNodeEx* node = Root.FindNode(~id)) {
            node->Collapsed = !node->Collapsed;
            // When the selected node is no longer on show, the selection moves to the toggled node
            // without OnSelect. An id that is not in the tree is left as it is.
            if (SelectedId >= 0 && RowOf(SelectedId) < 0 && Root.FindNode(SelectedId))
                SelectedId = node->Id;
            if (OnToggle)
                OnToggle(this);
        }
    } else if (kind == 1) {
        Select(id, p);
        if (OnDblClick)
            OnDblClick(this);
    } else {
        Select(id, p);
    }
    // Runs after the handlers, so changes they make to the nodes are shown too.
    Rebuild();
}

// Takes the same path as a real click through a temporary link; handlers get the point 0, 0.
void TTreeViewEx::ClickNode(std::int32_t id, bool box, bool doubleClick) {
    THyperBoxHLink link;
    link.Id = box ? ~id : id;
    LinkClicked(&link, POINT{0, 0}, doubleClick ? 1 : 0);
}

void TTreeViewEx::Paint(HDC dc) {
    RECT r = ClientArea();
    HBRUSH fill = CreateSolidBrush(ResolveColor(Color));
    FillRect(dc, &r, fill);
    DeleteObject(fill);
    HBRUSH frame = CreateSolidBrush(ResolveColor(ChromeColors.Frame));
    // The frame is one pixel wide, which is why Rebuild places the box and the bars one pixel in.
    FrameRect(dc, &r, frame);
    DeleteObject(frame);
}

const TClass TTreeViewExClass{"TTreeViewEx", &TCustomControlClass, &CreateComponent<TTreeViewEx>, {}, {}, {}};

void RegisterTreeViewEx() {
    RegisterClass(TTreeViewExClass);
}
