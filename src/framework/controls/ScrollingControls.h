// Scrolling controls: a windowed control whose content can be larger than its client area,
// driven by the window's own scroll bars, and the plain scroll box.
#pragma once

#include <cstdint>

#include "framework/controls/Controls.h"

enum TScrollBarKind : std::uint8_t { sbHorizontal, sbVertical };

class TScrollingWinControl;

// The class record of the scrolling base that forms derive from.
extern const TClass TScrollingWinControlClass;

// One of the two scroll bars of a scrolling control.
class TControlScrollBar : public TPersistent {
public:
    TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind);
    const TClass* ClassType() const override;
    void Assign(TPersistent* source) override;

    int Position() const { return position_; }
    void SetPosition(int value);
    int Range() const { return range_; }
    // An explicit range: the control stops measuring its content.
    void SetRange(int value);
    int MaxPosition() const { return maxPosition_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    // The client extent along the bar, adjusted for the other bar (see the definition).
    int PageSize(bool controlHasBar, bool assumeBar) const;
    bool NeedsBar() const { return PageSize(false, false) < range_; }
    // Handles a scroll request (SB_LINEUP … SB_BOTTOM) of the window's own bar.
    void Scroll(WORD code, int thumb);

    TScrollingWinControl* const Control;
    const TScrollBarKind Kind;
    int Increment = 8;
    bool RangeSetExplicitly = false;

private:
    friend class TScrollingWinControl;
    void ApplyRange(int value);
    void Refresh(bool controlHasBar, bool assumeBar);
    int BarThickness() const;

    int position_ = 0;
    int range_ = 0;
    int maxPosition_ = 0;
    bool visible_ = true;
};

class TScrollingWinControl : public TWinControl {
public:
    explicit TScrollingWinControl(TComponent* owner);
    const TClass* ClassType() const override { return &TScrollingWinControlClass; }

    TControlScrollBar HorzScrollBar{this, sbHorizontal};
    TControlScrollBar VertScrollBar{this, sbVertical};
    bool RangeFromContent() const { return rangeFromContent_; }
    void SetRangeFromContent(bool value);
    void MeasureContentRange();
    void RefreshBars();
    void RescaleBars(int numerator, int denominator);
    void RescaleBy(int numerator, int denominator) override;
    // Scrolls so that a rectangle of the content comes into view, its start first.
    void ScrollIntoSight(RECT rect);

    bool ScrollsByWheelAt(HWND under, POINT screen) const override { return handle_ && handle_ == under; }
    void WheelScroll(int direction, int lines, bool page) override;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void AlignChildren(TControl* moving, RECT& rect) override;
    void ControlProc(TMessage& message) override;

private:
    friend class TControlScrollBar;
    bool rangeFromContent_ = true;
    bool updatingBars_ = false;
    int sizing_ = 0;
};

// The plain scrolling container, with a single border by default.
class TScrollBox : public TScrollingWinControl {
public:
    explicit TScrollBox(TComponent* owner);
    std::uint8_t BorderStyle = 1;  // 0 none, 1 single

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
};
