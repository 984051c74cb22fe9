// Owner-drawn scrolling: TScrollBarEx, a scroll bar the program paints in its chrome colours
// with Marlett arrows, optional extra buttons and auto-repeat; TListBoxEx, a list box scrolled
// by one in place of its system bar; and TNonFlickListBox, which erases only below its items.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/controls/StdCtrls.h"

extern const TClass TScrollBarExClass;
extern const TClass TListBoxExClass;
extern const TClass TNonFlickListBoxClass;
void RegisterScrollBarEx();

// The parts of the bar: the line-up (left) arrow, the track, the thumb, the line-down (right)
// arrow, three extra buttons and an empty square at the end.
enum : std::uint8_t {
    sbpLineUp = 0,
    sbpTrack = 1,
    sbpThumb = 2,
    sbpLineDown = 3,
    sbpExtra1 = 4,
    sbpExtra2 = 5,
    sbpExtra3 = 6,
    sbpCorner = 7,
    sbpNone = 255,
};

using TScrollButtonEvent = std::function<void(TObject* sender, int part)>;

class TScrollBarEx : public TCustomControl {
public:
    explicit TScrollBarEx(TComponent* owner);
    ~TScrollBarEx() override;
    const TClass* ClassType() const override { return &TScrollBarExClass; }

    bool Vertical = true;
    std::int32_t Min = 0;
    std::int32_t Max = 100;
    std::int32_t SmallChange = 1;
    std::int32_t LargeChange = 10;
    std::int32_t PageSize = 0;
    std::uint8_t AllowedParts = 0x0F;  // bit n: part n may show
    std::uint8_t VisibleParts() const { return visible_; }

    std::int32_t Position() const { return position_; }
    // Clamped to [Min, Max − PageSize + 1]; a change re-lays out, repaints and fires OnChange.
    void SetPosition(std::int32_t value);
    // Lays the parts out along a length (0: the bar's own length).
    void UpdateLayout(int length = 0);
    // Keeps Min, Max and PageSize; EndUpdate re-lays out and repaints when any of them changed.
    void BeginUpdate();
    void EndUpdate();
    // A part's rectangle in client coordinates (empty when hidden).
    RECT PartRect(int part) const;
    // The visible part at a client point (the thumb before the track), sbpNone for none.
    int PartAt(POINT p) const;
    int HotPart() const { return hot_; }
    int PressedPart() const { return pressed_; }
    // Bit n: extra button n repeats its OnButton while held (after the arrows' first delay); a
    // release after repeats fires nothing more.
    std::uint8_t RepeatingButtons = 0;
    // A part shown pressed while what it opened stays open (sbpNone: none).
    int HeldPart() const { return held_; }
    void SetHeldPart(int part);
    // Paints the bar on a context, its top-left at (dx, dy).
    void PaintAt(HDC dc, int dx, int dy);

    // The wheel of the control the bar serves: lines times the small change, or the large
    // change when that is no more.
    bool IsWheelBar() const override { return true; }
    bool WheelStepIsPage(int lines) const override { return SmallChange * lines >= LargeChange; }
    void WheelScroll(int direction, int lines, bool page) override {
        SetPosition(position_ + direction * (page ? LargeChange : SmallChange * lines));
    }

    TNotifyEvent OnChange;
    TNotifyEvent OnThumb;
    TScrollButtonEvent OnButton;
    TNotifyEvent OnEndScroll;

protected:
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // One step for the pressed arrow or track at the last mouse point.
    void Step();
    void EndPress(bool released, POINT p);
    int Along(POINT p) const { return Vertical ? p.y : p.x; }
    // Lays the parts out again and repaints only when they moved from where they were painted:
    // a range that changes by less than a pixel of the thumb leaves the bar as it is.
    void RelayoutAndRepaint();

    std::int32_t position_ = 0;
    std::uint8_t visible_ = 0;
    int start_[8] = {};
    int length_[8] = {};
    int travel_ = 0;
    // The parts as last painted (paintedVisible_ 0xFF: not painted yet).
    std::uint8_t paintedVisible_ = 0xFF;
    int paintedStart_[8] = {};
    int paintedLength_[8] = {};
    int hot_ = sbpNone;
    int pressed_ = sbpNone;
    int pressAlong_ = 0;
    int pressOffset_ = 0;
    POINT last_{};
    int repeat_ = 0;  // auto-repeat ticks, 0 when the timer is off
    int held_ = sbpNone;
    bool buttonRepeated_ = false;  // the pressed extra button fired while held
    bool updating_ = false;
    std::int32_t savedMin_ = 0, savedMax_ = 0, savedPage_ = 0;
};

class TListBoxEx : public TListBox {
public:
    explicit TListBoxEx(TComponent* owner);
    ~TListBoxEx() override;
    const TClass* ClassType() const override { return &TListBoxExClass; }

    TScrollBarEx* ScrollBar() const { return bar_; }
    // More items than fit into the height.
    bool NeedsScrollBar();
    // Shows, places and sets the bar when the list needs one, else hides it.
    void UpdateScrollBar();
    void Notification(TComponent* component, TOperation operation) override;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;

    TScrollBarEx* bar_ = nullptr;
};

class TNonFlickListBox : public TListBoxEx {
public:
    explicit TNonFlickListBox(TComponent* owner);
    const TClass* ClassType() const override { return &TNonFlickListBoxClass; }

    // 0x80000000 the system window colour, 0xFF000000 the page background, else that colour.
    std::uint32_t EraseColor = 0x80000000u;
    COLORREF ResolvedEraseColor() const;

protected:
    void ControlProc(TMessage& message) override;
};
