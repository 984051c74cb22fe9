// A read-only box of hyperlink text: UTF-16 text with control codes 1-22 for links (with ids
// and hints), bold, colours, indents, centring, separator rules, expand and check boxes, small
// images and colour swatches. Lines wrap at spaces; the owner hears clicks, double clicks,
// drags and hovering over links and may colour them and give their cursors and hints. It
// scrolls vertically with its own TScrollBarEx, horizontally by its owner. Layout is explicit:
// the owner calls LayoutText after changing the text or the size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/controls/Controls.h"

class TScrollBarEx;
struct THintInfo;

extern const TClass THyperBoxClass;

// The markup codes.
namespace hyper {
inline constexpr char16_t Link = 1, IdStart = 2, IdEnd = 3, Hint = 4, InactiveLink = 5;
inline constexpr char16_t Expand = 6, Collapse = 7, Unchecked = 8, Checked = 9, EmptyCell = 11;
inline constexpr char16_t Bold = 12, LineEnd = 13, TextColor = 14, Grey = 15, BackColor = 16;
inline constexpr char16_t Rule = 17, Image = 18, Swatch = 19, IndentA = 20, IndentB = 21, Centre = 22;
// A link with an id and its text, as the program's helpers write it.
std::u16string MakeLink(int id, const std::u16string& text);
std::u16string MakeLink(int id, int id2, const std::u16string& text);
}  // namespace hyper

// The base sizes in pixels at 96 dots per inch; the interface scaling multiplies them at start-up.
struct THyperBoxMeasures {
    int CellWidth = 9;    // expand and collapse boxes, empty cells
    int CheckWidth = 13;  // check boxes
    int IndentA = 12;
    int IndentB = 22;
    int TextMargin = 8;
};
extern THyperBoxMeasures HyperBoxMeasures;

struct THyperBoxHLink {
    bool Inactive = false;
    int Start = 0;  // 1-based positions of the two marker codes
    int End = 0;
    std::int32_t Id = 0;
    std::int32_t Id2 = 0;
    std::string Hint;  // UTF-8
};

// The layout state that carries from line to line.
struct THyperBoxState {
    bool Bold = false;
    TColor TextColor = 0;
    TColor BackColor = 0;
    bool IndentA = false;
    bool IndentB = false;
    bool Centre = false;
};

struct THyperBoxLine {
    int Start = 0;   // 1-based position of its first character
    int Length = 0;  // characters, markup included
    std::vector<int> Widths;  // of each character, 0 for markup
    int Width = 0;
    THyperBoxState State;  // at its start
    int Indent() const;
};

class THyperBox : public TCustomControl {
public:
    explicit THyperBox(TComponent* owner);
    ~THyperBox() override;
    const TClass* ClassType() const override { return &THyperBoxClass; }

    // Lays the text out for a width (0: the control's) and repaints; with a scroll position of
    // the owner's, the top line is kept there instead of in the box.
    void LayoutText(int width = 0, int* scrollPosition = nullptr);
    int GetLineHeight();
    // The last link whose start ≤ position < end (1-based), or nil.
    THyperBoxHLink* LinkAtPos(int position);
    // The link under a client point, or nil.
    THyperBoxHLink* LinkAt(POINT client);
    // The client point in the middle of the first shown character of the link with the id;
    // false when no such link is in view.
    bool LinkPoint(std::int32_t id, POINT& point);
    // Takes the colours from the chrome colours.
    void UpdateColors();
    // Paints the shown lines on a context the size of the client area.
    void PaintContent(HDC dc);
    int TopLine() const { return topRef_ ? *topRef_ : top_; }
    void SetTopLine(int line);
    THyperBoxHLink* HotLink() const { return hot_; }
    THyperBoxHLink* PressedLink() const { return pressed_; }
    bool Dragging() const { return dragging_; }
    TScrollBarEx* ScrollBar() const { return bar_; }
    int LayoutWidth() const { return layoutWidth_; }
    int WidestLine() const { return widest_; }
    // The cell widths of the boxes and check boxes, and of images and swatches.
    static int BoxWidth();
    static int CheckBoxWidth();
    static int PictureWidth();

    std::u16string Text;
    std::vector<THyperBoxLine> Lines;
    std::vector<THyperBoxHLink> Links;
    TColor BackColor = clWindow;
    TColor TextColor = clWindowText;
    TColor LinkColor = RGB(0, 0, 255);
    TColor HoverColor = RGB(255, 0, 0);
    TColor GreyColor = RGB(160, 160, 160);
    bool StyledLinks = true;
    bool Framed = true;
    bool DraggableLinks = false;
    bool InvertImages = false;
    bool NoPaint = false;
    int Padding = 4;
    int VisibleLines = 0;  // set by the owner from its height; kUnlimited for no limit
    int HOffset = 0;       // ≤ 0
    static constexpr int kUnlimited = 0x7FFFFFFF;

    std::function<void(THyperBoxHLink* link, POINT p, int kind)> OnLinkClick;  // 0 click, 1 double
    std::function<int(std::int32_t id)> OnLinkCursor;
    std::function<void(THyperBoxHLink* link, TColor& color)> OnLinkColor;
    std::function<void(THintInfo& info, std::int32_t id, std::int32_t id2)> OnLinkHint;
    TNotifyEvent OnHotChange;
    std::function<void(THyperBoxHLink* link, int x, int y)> OnLinkDrag;
    TNotifyEvent OnEndDrag;
    // The auto-scroll of a drag moved the top line (the tree's scroll bar follows).
    TNotifyEvent OnAutoScroll;

protected:
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void BuildLines(int available);
    void ParseLinks();
    void UpdateHot(POINT client);
    void SetHot(THyperBoxHLink* link);
    void StopTimer();
    void AutoScroll();
    void HintShow(THintInfo& info);
    void DrawLine(HDC dc, const THyperBoxLine& line, int x, int y);
    HFONT FontFor(bool bold);
    int CharWidth(HDC dc, char16_t c);
    int MaxTop() const;

    int top_ = 0;
    int* topRef_ = nullptr;
    int layoutWidth_ = 0;
    int widest_ = 0;
    int lineHeight_ = 0;
    bool barShown_ = false;
    bool settingBar_ = false;
    TScrollBarEx* bar_ = nullptr;
    THyperBoxHLink* hot_ = nullptr;
    THyperBoxHLink* pressed_ = nullptr;
    POINT press_{};
    bool dragging_ = false;
    bool timer_ = false;
    HFONT boldFont_ = nullptr;
    HFONT boldBase_ = nullptr;  // the font the bold one was made from
};

void RegisterHyperBox();
