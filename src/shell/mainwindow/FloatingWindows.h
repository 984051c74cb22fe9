// The small windows that belong to the main window: the floating "Select object" toolbar beside
// the document window's browse button, and the full preview shown for a list item. Here: their
// command lists and where they go on the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "platform/Types.h"

// In a floating toolbar's command list: a new row starts; 0 ends the list.
inline constexpr std::uint32_t kFloatingToolbarNewRow = 0x80000000;

struct TFloatingToolbarKind {
    int helpContext;
    const char16_t* caption;
    std::uint32_t commands[16];
};
// Kind 0, "Select object": the browse objects in two rows.
const TFloatingToolbarKind& FloatingToolbarKind(int kind);
std::vector<std::vector<int>> FloatingToolbarRows(int kind);
// The client size for buttons of the size with the gap between them.
SIZE FloatingToolbarClientSize(int kind, int buttonSize, int gap);
// Where the "Select object" toolbar goes: its right edge at the browse button's, its top at
// the button's top, but never lower than the work area's bottom less its height, the menu
// height and 5 pixels.
POINT SelectObjectToolbarPosition(const RECT& browseButton, SIZE window, const RECT& workArea, int menuHeight);
// The full-preview button's side: the scaled button size, made odd or even like the scaled glyph.
int FullPreviewButtonSize(int button, int glyph);
// The full preview's bounds: the item's rectangle grown by a pixel on every side, moved inside
// the work area (one larger than the work area starts at its left or top).
RECT FullPreviewBounds(const RECT& item, const RECT& workArea);

namespace commands {
class TCommandBar;
}

extern const TClass TFloatingToolbarClass;

// A floating toolbar of one kind: a caption bar drawn as active, one command bar per row. A
// click never activates it; a click on a button runs the command and hides it, and so do the
// loss of the focus and a click anywhere else. While it shows it keeps its place.
class TFloatingToolbar : public TFormEx {
public:
    TFloatingToolbar(TComponent* owner, int kind);
    ~TFloatingToolbar() override;
    const TClass* ClassType() const override { return &TFloatingToolbarClass; }

    int Kind() const { return kind_; }
    // Shown at the screen point without taking the activation; the bars' states refreshed.
    void ShowAt(POINT at);
    void HideToolbar();
    void UpdateStates();
    const std::vector<commands::TCommandBar*>& Bars() const { return bars_; }
    // A mouse button went down on a window: anywhere but on this toolbar it hides.
    void MouseDownOn(HWND window);
    // Called when it hides (the browse button is released).
    std::function<void()> OnHidden;

protected:
    void ControlProc(TMessage& message) override;

private:
    int kind_;
    POINT place_{};
    std::vector<commands::TCommandBar*> bars_;  // owned by the form
};

// The main window's "Select object" toolbar: created on first use, placed beside the active
// document window's browse button and shown (command 4227). False without a document window.
bool ShowSelectObjectToolbar();
// The toolbar while it exists, else null; destroyed with the main window.
TFloatingToolbar* SelectObjectToolbar();
void DestroySelectObjectToolbar();
// The main window's message hook: a mouse button going down anywhere but on the floating
// toolbar hides it.
void FloatingWindowsMessage(const MSG& message);

// --- hover previews ------------------------------------------------------------------------------

// A list or gallery that offers a bigger preview of the item under the pointer. It registers
// with the main window; the full-preview button then appears beside such an item.
class THoverPreviewProvider {
public:
    virtual ~THoverPreviewProvider() = default;
    // The control watched.
    virtual HWND Control() const = 0;
    // For a screen point over the control: whether a preview is offered there, where the button
    // goes (its top-left, screen) and the item's rectangle (screen) the preview grows from.
    virtual bool Offer(POINT screen, POINT& button, RECT& item) = 0;
    // Draws the full preview into the window's client area.
    virtual void PaintPreview(HDC dc, const RECT& client) = 0;
};
void AddHoverPreviewProvider(THoverPreviewProvider* provider);
void RemoveHoverPreviewProvider(THoverPreviewProvider* provider);

extern const TClass TFullListPreviewButtonFormClass;
extern const TClass TFullListPreviewFormClass;

// The full-preview button: borderless, never activated, one command-bar button (the
// magnifier, hint "Full preview"), framed in the window-frame colour.
class TFullListPreviewButtonForm : public TForm {
public:
    explicit TFullListPreviewButtonForm(TComponent* owner);
    ~TFullListPreviewButtonForm() override;
    const TClass* ClassType() const override { return &TFullListPreviewButtonFormClass; }
    THoverPreviewProvider* Provider = nullptr;
    RECT Item{};
    void ShowAt(POINT at);
    void HideButton();
    // The button's click: the full preview of the item opens.
    void OpenPreview();
    void PaintClient(HDC dc);

protected:
    void ControlProc(TMessage& message) override;

private:
    commands::TCommandBar* bar_ = nullptr;
};

// The full preview: borderless, painted by its provider inside a frame; it goes when it loses
// the activation. At most one exists.
class TFullListPreviewForm : public TForm {
public:
    TFullListPreviewForm(TComponent* owner, THoverPreviewProvider& provider);
    ~TFullListPreviewForm() override;
    const TClass* ClassType() const override { return &TFullListPreviewFormClass; }
    void PaintClient(HDC dc);

protected:
    void ControlProc(TMessage& message) override;

private:
    THoverPreviewProvider& provider_;
    bool releasing_ = false;
};

// The idle handler's step: the button shows beside an item that offers a preview under the
// pointer, and hides when none does (not while the pointer is over the button, nor while a
// full preview is open).
void HoverPreviewIdle(POINT cursor);
TFullListPreviewButtonForm* FullPreviewButton();
TFullListPreviewForm* FullPreviewWindow();
void DestroyHoverPreviewWindows();
