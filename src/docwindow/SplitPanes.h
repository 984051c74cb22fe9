// The two controls of a split document window: the inactive pane, which shows the document's
// picture of the other view and becomes the active one when clicked or wheeled over, and the
// 4-pixel bar between the panes that the user drags to share the space.
#pragma once

#include <cstdint>

#include "framework/controls/Controls.h"

class IDropTarget;
class THintWindow;

namespace docwindow {

class TDocForm;

class TSVInactivePane : public TCustomControl {
public:
    explicit TSVInactivePane(TDocForm* form);
    ~TSVInactivePane() override;

    // Takes drags over the pane (it turns active under them); registered with the window.
    IDropTarget* DropTarget = nullptr;

protected:
    void MakeWindow(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;

private:
    void ReleaseDropTarget();

    TDocForm* form_;
};

class TSVResizer : public TCustomControl {
public:
    explicit TSVResizer(TDocForm* form);
    ~TSVResizer() override;

    bool Dragging = false;
    bool TipShown = false;
    std::int32_t DragOffset = 0;
    std::int32_t PressCoordinate = 0;
    THintWindow* Tip = nullptr;

    // The share of the first pane (2000-8000, steps of 50) for a line offset from the bar.
    int RatioFromOffset(int offset) const;
    // The tip's text for a ratio: "34.5%".
    static std::string RatioText(int ratio);

protected:
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;

private:
    bool SideBySide() const;
    // Draws or erases (the same call) the drag line at an offset, with the tip.
    void ToggleLine(int offset);
    TDocForm* form_;
};

}  // namespace docwindow
