// TAdvComboBox: a combo box that keeps the item reached with the keys when its list is closed
// with Esc, opens its list with the arrow keys and plays the program's sound when the list
// drops; TComboBoxHint: a window beside the dropped list that previews the highlighted item.
#pragma once

#include <functional>

#include "framework/forms/Hints.h"
#include "framework/controls/StdCtrls.h"

extern const TClass TAdvComboBoxClass;

class TAdvComboBox : public TComboBox {
public:
    explicit TAdvComboBox(TComponent* owner) : TComboBox(owner) {}
    const TClass* ClassType() const override { return &TAdvComboBoxClass; }

    // The last selection ended with Esc (or a press elsewhere) and its echoes are not over yet.
    bool Cancelled() const { return cancelled_; }
    TNotifyEvent OnCloseUp;

protected:
    void ControlProc(TMessage& message) override;
    void DropDown() override;
    LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool cancelled_ = false;
    int reached_ = -1;  // the item reached in the dropped list
};

class TComboBoxHint;
// Draws the preview of an item (−1 for none) on the hint window.
using TComboHintPaint = std::function<void(TComboBoxHint* hint, HDC dc, int index)>;

class TComboBoxHint : public THintWindow {
public:
    // Becomes the combo box's drop-down (show) and close-up (hide) handler.
    TComboBoxHint(TAdvComboBox* combo, TComboHintPaint paint, int height, int width);
    ~TComboBoxHint() override;

    void ShowBeside();
    void HideBeside();
    // When set, the tip is as tall as that many rows of the dropped list (fewer when the list
    // has fewer items) instead of the height it was made with.
    int ListRows = 0;
    // One idle pass: repaints when the highlighted item changed, then runs the handler that was
    // installed before.
    void IdlePass();
    int ShownIndex() const { return shown_; }

protected:
    void Paint(HDC dc) override;
    // A timer follows the highlighted item too: a modal dialog's loop runs no idle passes.
    void ControlProc(TMessage& message) override;

private:
    TAdvComboBox* combo_;
    TComboHintPaint paint_;
    int width_;
    int height_;
    int shown_ = -1;
    bool installed_ = false;
    std::function<void()> previous_;
    void FollowHighlight();
};

void RegisterAdvComboBox();
