// Forms: top-level windows owned by the application window, with their creation from form
// resources and scaling to the screen font, focus and activation bookkeeping, dialog keys,
// showing and hiding, closing, modal runs, menus, and the MDI frame with its client and
// children; and the program-wide helpers for disabling the thread's windows, finding a window
// to focus and reading shift states.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/controls/ScrollingControls.h"

class TMainMenu;

enum TFormStyle : std::uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// Border icons as a bit set.
using TBorderIcons = std::uint8_t;
inline constexpr TBorderIcons biSystemMenu = 1;
inline constexpr TBorderIcons biMinimize = 2;
inline constexpr TBorderIcons biMaximize = 4;
inline constexpr TBorderIcons biHelp = 8;

// What closing a form does: stay open, hide, free, minimise.
enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

// FormFlags bits.
inline constexpr std::uint8_t ffBeingCreated = 1;    // reading its form resources
inline constexpr std::uint8_t ffAskedVisible = 2;    // the resource asked for visibility
inline constexpr std::uint8_t ffShowingChange = 4;   // a showing change is under way
inline constexpr std::uint8_t ffModal = 8;           // running modally
inline constexpr std::uint8_t ffMdiCreated = 16;     // window made through WM_MDICREATE
inline constexpr std::uint8_t ffKeepPosition = 32;   // code placed the form: no centring
inline constexpr std::uint8_t ffCentre = 64;         // centred on the screen when next shown

// Modal results the framework itself uses.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// Deferred freeing of a form, posted to its own window.
inline constexpr UINT CM_RELEASE = 0xB021;
// Sent to the focused control when a form sets the window focus on it.
inline constexpr UINT CM_FOCUSSET = 0xB029;

extern const TClass TFormClass;

class TForm : public TScrollingWinControl {
public:
    // A bare form: no resources are read (see CreateForm).
    explicit TForm(TComponent* owner);
    ~TForm() override;
    const TClass* ClassType() const override { return &TFormClass; }

    // Reads the form resources of the class and its ancestors, scales the result to the screen
    // font and shows the form when the resource asked for it; false when there was none.
    bool ReadResources();

    std::u16string Caption;
    // The MDI client window of an MDI frame, once made.
    HWND ClientHandle = nullptr;

    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    // Makes the form visible and raises it.
    void Show();
    void Hide();
    // Closing: a modal form ends its run with Cancel, another runs OnClose's action; closing
    // the main window ends the program. Nothing happens when MayClose refuses.
    virtual void Close();
    // Asks the MDI children (for a frame) and OnCloseQuery whether the form may close.
    virtual bool MayClose();
    // Frees the form once the messages queued now are handled.
    void FreeLater();
    // Shows the form modally and handles messages until ModalResult is set; returns it.
    virtual int RunModal();
    bool IsModal() const { return (FormFlags & ffModal) != 0; }

    // The MDI children: the active one, their count and one by index (most recently focused first).
    TForm* CurrentMdiChild() const;
    TForm* ActiveMdiChild() const { return CurrentMdiChild(); }
    int CountMdiChildren() const;
    TForm* MdiChildByIndex(int index) const;
    void Tile(bool horizontal);
    void Cascade();
    void ArrangeIcons();
    void NextMdiChild(bool previous);

    void StartTimer(UINT_PTR id, UINT interval);
    void StopTimer(UINT_PTR id);

    // Offers a key message of a child to the form first; true when the form used it.
    virtual bool PreviewChildKey(TControl* child, TMessage& message) { return false; }
    // Notes the control that received the window focus; false when a handler moved it meanwhile.
    virtual bool RecordFocus(TWinControl* control);
    // Makes the control the active one and takes the focus for the form.
    virtual void FocusOn(TWinControl* control);
    // Puts the window focus on ActiveControl (or the form).
    void SetWindowFocus();
    // A control of the form is going away: the form lets go of it.
    virtual void ControlRemoving(TWinControl* control, bool alsoFocused = true);
    void CancelModesFor(TControl* control);
    void TakeFocus() override;

    void SetActiveControl(TWinControl* control);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons value);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value);
    void SetFormStyle(TFormStyle value);
    void SetShowState(std::uint8_t state);
    void SetClientWidth(int value);
    void SetClientHeight(int value);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetMenu(TMainMenu* menu);
    void UpdateMdiMenu();
    // The form's icon, or the application's.
    HICON Icon() const;
    void RescaleBy(int numerator, int denominator) override;
    // Minimised, the client area it will have when restored.
    RECT ClientArea() const override;
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

    TWinControl* ActiveControl = nullptr;
    TWinControl* FocusedChild = nullptr;
    std::uint8_t ShowState = 0;  // 0 normal, 1 minimised, 2 maximised
    std::uint8_t StateBeforeHiding = 0;
    bool KeyPreview = false;
    bool Active = false;
    TFormStyle FormStyle = fsNormal;
    TControlCanvas Canvas{this};
    TMainMenu* Menu = nullptr;
    int ModalResult = 0;
    int PendingClientWidth = 0, PendingClientHeight = 0;
    // Set when the form was scaled below the screen's text height to fit the work area: sizes
    // and fonts added afterwards at the screen's scale shrink by FitNumerator / FitDenominator.
    int FitNumerator = 1, FitDenominator = 1;
    TNotifyEvent OnActivate, OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    std::function<void(TObject* sender)> OnPaint;
    HICON FormIcon = nullptr;
    bool TopMostWhenShown = false;
    std::uint8_t FormFlags = 0;
    // Numbers the modal runs program-wide: the current (or last) run of this form.
    std::uint32_t ModalRunId = 0;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void MakeWindow(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void DefaultHandling(TMessage& message) override;
    void AlignChildren(TControl* moving, RECT& rect) override;
    void PaintOnDC(HDC dc) override;
    // An MDI frame asks its active child first, then the other children while none realized a
    // foreground palette, then its own controls.
    bool PaletteChanged(bool foreground) override;
    // Runs once the resources were read and scaled, before the form shows.
    virtual void ResourcesRead() {}
    virtual void Activate();
    virtual void Deactivate();
    virtual void DoClose(TCloseAction& action);
    // Handles the dialog keys: Tab and the arrows move the focus; the rest go to the children.
    virtual void DialogKey(TMessage& message);
    // The showing change ($B019) of the form.
    virtual void ShowingChanged(TMessage& message);

private:
    void AttachMenu();
    void AdjustSystemMenu();
    void ModalCloseCheck();
    LRESULT ClientWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void CreateMdiClient();

    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TFormBorderStyle borderStyle_ = bsDialog;
    WNDPROC clientProc_ = nullptr;
    WNDPROC clientThunk_ = nullptr;
    bool releasePosted_ = false;
};

// Creates a form of the class (which must derive from TForm) and reads its resources.
TForm* CreateForm(const TClass& formClass, TComponent* owner);
template <typename T>
T* CreateForm(TComponent* owner) {
    auto* form = new T(owner);
    form->ReadResources();
    return form;
}

// The program-wide height of "A" in the screen's dialog font, measured on the first form read
// (0 until then); forms are designed for 13. Tests may set it.
extern int ScreenTextHeight;
// Scales a form read at design height 13 to the screen text height.
void ScaleFormToScreen(TForm* form, int textHeight);
// A size at the screen's scale, shrunk as the form was to fit the work area.
int FitToForm(const TForm* form, int size);
// A size of the form's design (text height 13) at the screen's scale and the form's fit: for
// controls a form places in code after it has been read.
int ScaleForForm(const TForm* form, int designSize);
// Shrinks the fonts of a control added after reading, and of its children, as the form was.
void FitFontsToForm(const TForm* form, TControl* control);

// Called by a modal run each time its queue is empty, in place of waiting; true ends the run
// with Cancel at once. Test drivers script dialogs here; nil in the program.
extern std::function<bool(TForm* form)> ModalIdleHook;

// While set, forms draw their caption active whatever WM_NCACTIVATE says (other subsystems
// set it while their own pop-ups show).
extern bool KeepCaptionActive;

// The windows disabled by DisableThreadWindows, as a singly linked list.
struct TDisabledWindow {
    TDisabledWindow* Next;
    HWND Window;
};
// Disables every visible, enabled window of the thread except the given one.
TDisabledWindow* DisableThreadWindows(HWND except);
// Re-enables the listed windows that still exist and frees the list.
void ReenableWindows(TDisabledWindow* list);
// A visible, enabled window of the thread other than the given one and the application window,
// preferring windows that are not top-most; nullptr when there is none.
HWND FindFocusableWindow(HWND except);
// Sends the message (wParam and lParam 0); true when its handler did not move the focus.
bool SendKeepingFocus(HWND hwnd, UINT msg);
// True when the active window belongs to this thread.
bool IsAppActive();

// Counts every focus change a form makes; SendKeepingFocus compares it.
extern std::uint32_t FocusChangeCount;
// Cleared while the application window moves the focus for a forwarded system command: forms
// then ignore activation and focus messages.
extern bool FocusMovesFollowed;
