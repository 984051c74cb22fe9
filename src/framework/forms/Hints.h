// Hints: the tool-tip a control's hint text shows after the pointer rests on it, and the
// record through which a control refuses, changes or re-places its tip (message CM_HINTSHOW).
// The timing lives in the application object (TrackHintMouse and its siblings).
#pragma once

#include <string>

#include "framework/App.h"
#include "framework/controls/Controls.h"

// Space between the tip's border and its text, on every side.
inline constexpr int kHintMargin = 4;

// Passed by address as lParam of CM_HINTSHOW; the control may change any field.
struct THintInfo {
    TControl* Control = nullptr;
    bool AboveControl = false;
    bool BesideControl = false;
    bool BesideAtCursorHeight = false;
    bool RectAsGiven = false;  // the tip-window class places the rectangle itself
    THintWindowClass WindowClass = nullptr;
    POINT Position{0, 0};      // screen point for the tip's top-left in the default placement
    int WrapWidth = 0;
    POINT ClientCursor{0, 0};  // the cursor in the control's client coordinates
    int AskAgainAfter = 0;     // ms; > 0 asks again instead of hiding
    int HideAfter = 0;         // ms
    std::string Text;          // UTF-8; empty means no tip
    const void* Data = nullptr;  // identity of what the tip shows
};

class THintWindow : public TCustomControl {
public:
    explicit THintWindow(TComponent* owner);
    ~THintWindow() override;
    static THintWindow* Create(TComponent* owner) { return new THintWindow(owner); }

    // Places and shows the window (kept on the screen with 2 pixels to spare).
    virtual void ShowTip(RECT rect, const std::string& text);
    // The rectangle (top-left 0, 0) that shows the text wrapped at the width, margins included.
    virtual RECT MeasureTip(int maxWidth, const std::string& text);
    // Whether a queued message ends the tip.
    virtual bool EndsTip(const MSG& msg);
    // Destroys the window; the object stays.
    void DropWindow() { DestroyOwnWindow(); }
    // The tip's text in bold from now on; Font is the font the text is drawn in (none: the
    // system's default).
    void UseBoldFont();
    HFONT Font() const { return font_; }

    const void* ShownData = nullptr;  // the data of the tip shown, nullptr when hidden

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;

private:
    HFONT font_ = nullptr;
};

// The rectangle tips are kept within: the monitor of the main window.
RECT HintScreenRect();

// A control whose tip depends on the spot under the pointer (a list's rows): the hint becomes
// text and, when it changed, the old tip goes and the new one shows at once at the client
// point, without the usual wait; an empty text shows none.
void ShowHintNow(TWinControl& control, const std::string& text, POINT client);
