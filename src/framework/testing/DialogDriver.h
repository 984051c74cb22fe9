// Drives the program's forms in tests: scripts registered for a form class or caption run when
// that form's modal run first goes idle (nested runs take their own scripts), and the same verbs
// work on any form or panel a test holds. Controls are found by component name; text goes in
// through focus and real keystrokes, clicks through the real mouse path, all handled by the
// application's own loop. A modal form without a script, a failed verb, or a script that ends
// with its form still open fails the test naming the form, saves its snapshot and closes it
// with Cancel, so no test hangs. The platform's own dialogs (message box, open, save, colour)
// take scripts by caption, driven by control id or by the open, save and colour dialogs' own
// verbs, under the same rules. Message dialogs are recorded and answered from a list or, when
// the list is empty, run as forms for their scripts; help topics, program sounds and beeps are
// recorded. Linked only into tests.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/Forms.h"
#include "framework/forms/MessageDialogs.h"
#include "platform/testing/DialogAnswers.h"

namespace testing_support {

// The verbs on one form or panel.
class FormDriver {
public:
    explicit FormDriver(TWinControl* root) : root_(root) {}
    TWinControl* Root() const { return root_; }
    TForm* Form() const { return ParentFormOf(root_); }

    // The owned component (of the root or its form) with the name; a test failure when absent.
    TControl* Find(const std::string& name) const;
    template <typename T>
    T* FindAs(const std::string& name) const {
        auto* control = dynamic_cast<T*>(Find(name));
        if (!control)
            Fail("no control \"" + name + "\" of the wanted class");
        return control;
    }

    // Focuses the control, selects all its text and types the new text.
    void SetText(const std::string& name, const std::u16string& text);
    // Clicks a check box until it shows the state.
    void SetChecked(const std::string& name, bool checked);
    // Chooses a list or combo item by index or by text, telling the control's owner as a user's
    // choice would.
    void Choose(const std::string& name, int index);
    void Choose(const std::string& name, const std::u16string& text);
    void Click(const std::string& name);
    void ClickAt(const std::string& name, POINT client);
    // A key (with Shift, Ctrl or Alt held when asked) to the focused control.
    void PressKey(BYTE vk, bool shift = false, bool ctrl = false, bool alt = false);
    // Up-down and track-bar steps: positive up, negative down.
    void Spin(const std::string& name, int steps);
    void PressOk();
    void PressCancel();
    void PressButton(const std::string& name) { Click(name); }
    // The close box of the form (the system menu's Close).
    void PressCloseBox();
    // A button of a message dialog by its index (mbYes ...).
    void PressMessageButton(std::uint8_t index);
    // Clicks (or double-clicks) the link with the id in a hyperlink text box.
    void ClickLink(const std::string& name, int id, bool twice = false);
    // Clicks a node of an owner-drawn tree by its id, on its name or on its expand or collapse box.
    void ClickTreeNode(const std::string& name, int id, bool box = false, bool twice = false);

    std::u16string ReadText(const std::string& name) const;
    bool IsChecked(const std::string& name) const;
    int Selection(const std::string& name) const;
    bool IsEnabled(const std::string& name) const;
    bool IsVisible(const std::string& name) const;
    // Writes the control's (or, for an empty name, the form's) client area as PNG; the path.
    std::string Snapshot(const std::string& name, const std::string& file) const;
    // What spoils the form's layout on this screen, one line each: two visible sibling controls
    // that intersect (pages of a page control and bevels drawn behind controls aside), a control
    // that runs past its parent's client area (one that scrolls aside), and a caption of a label, button, check box, radio button or group box that does not fit its
    // control in the control's font (a label may wrap onto more lines when it is tall enough).
    // Every page of a page control is shown in turn and looked at; the shown page is kept.
    std::vector<std::string> LayoutFaults() const;

    void Fail(const std::string& what) const;

private:
    void ClickWindow(HWND hwnd, POINT client);
    TWinControl* root_;
};

// Handles the queued messages through the application's own loop (its key and hint filters).
void PumpApp();

// The verbs on one of the platform's own dialogs (message box, open, save, colour), which runs
// its own loop: each verb acts through the dialog's controls with real keys and clicks and
// handles what it caused before it returns. Any control goes by id; the open, save and colour
// dialogs have their own verbs on top.
class PlatformDialogDriver {
public:
    explicit PlatformDialogDriver(HWND dialog) : dialog_(dialog) {}
    HWND Dialog() const { return dialog_; }
    std::u16string Caption() const;

    // The control with the id anywhere in the dialog; a test failure when absent.
    HWND Control(int id) const;
    // Focuses the control, selects all its text and types the new text, which it must take.
    void SetText(int id, const std::u16string& text);
    void Click(int id);
    // Chooses a list or combo item by index, telling the dialog as a user's choice would.
    void Choose(int id, int index);
    // A key (with Shift, Ctrl or Alt held when asked) to the focused control (Esc cancels,
    // Enter presses the default button).
    void PressKey(BYTE vk, bool shift = false, bool ctrl = false, bool alt = false);
    void PressOk() { Click(IDOK); }
    void PressCancel() { Click(IDCANCEL); }

    std::u16string ReadText(int id) const;
    bool IsChecked(int id) const;
    int Selection(int id) const;
    bool IsEnabled(int id) const;
    bool IsVisible(int id) const;
    std::string Snapshot(const std::string& file) const;
    // What spoils the dialog's layout on this screen, as FormDriver::LayoutFaults tells it: a
    // visible control past the client area, two that intersect (a group box or an inner dialog
    // and what it frames aside), a caption that does not fit its static text, button, check box
    // or radio button.
    std::vector<std::string> LayoutFaults() const;

    // Open and save: the folder shown, moving to a folder as a user would, the file type
    // (0-based), the name box (several names each in double quotes), and choosing files in
    // the list by name (the first clicked, the others added with Ctrl).
    std::u16string Folder() const;
    void GoToFolder(const std::u16string& folder);
    void ChooseType(int index);
    void TypeFileName(const std::u16string& text);
    void SelectFiles(const std::vector<std::u16string>& names);
    std::vector<std::u16string> ListedNames() const;

    // Colour: a custom colour's cell (0-15) clicked, the red, green and blue edits typed or
    // read, and "Add to Custom Colors".
    void ChooseCustomColor(int index);
    void SetColor(COLORREF color);
    COLORREF ShownColor() const;
    void AddToCustomColors();

    void Fail(const std::string& what) const;
    // Handles the queued messages as the dialog's loop would.
    void Pump() const;

private:
    // Clicks the control at a client point, with Ctrl held when asked; the point must show it.
    void ClickAt(HWND control, POINT client, bool ctrl = false);
    HWND dialog_;
};

class DialogDriver {
public:
    DialogDriver();
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    using Script = std::function<void(FormDriver& form)>;
    // A script for the next modal run of a form whose class name or caption is the key. Scripts
    // for the same key run in the order given, one per run.
    void OnModal(const std::string& classOrCaption, Script script);
    // A script for the next platform dialog with this caption (a message box's title, "Open",
    // "Save As", "Color" or the caller's title), run when its loop first waits for input; one
    // per dialog, in the order given. A platform dialog without a script, left open or badly
    // driven fails the test with its snapshot and is cancelled.
    using PlatformScript = std::function<void(PlatformDialogDriver& dialog)>;
    void OnPlatformDialog(const std::string& caption, PlatformScript script);
    // Answers of message boxes shown meanwhile, in order.
    void AnswerMessages(std::vector<int> answers);
    const std::vector<MessageBoxAnswers::Call>& MessageCalls() const;
    // Answers of the program's message dialogs (modal results), in order; while none is left
    // the dialogs run as forms ("TMessageDlgForm" or their caption) for a script to drive.
    void AnswerMessageDialogs(std::vector<int> answers);
    // Every message dialog that was to be shown (text, kind, buttons, optional message ...).
    const std::vector<TMessageDlgInfo>& MessageDialogs() const { return dialogs_; }
    // Help topics asked for, program sounds played and system beeps sounded meanwhile.
    const std::vector<int>& HelpTopics() const;
    const std::vector<int>& Sounds() const;
    std::vector<UINT> Beeps() const;

    // Idle passes a form may stay open after its script before the test fails.
    int IdleLimit = 20;
    // The failures met so far (each also failed the test), as "form: what".
    const std::vector<std::string>& Failures() const { return failures_; }
    // Forms whose scripts ran, in order.
    const std::vector<std::string>& Ran() const { return ran_; }

private:
    struct RunState {
        bool scripted = false;
        bool failed = false;
        int idle = 0;
    };
    bool Idle(TForm* form);
    void FailForm(TForm* form, const std::string& what);
    void PlatformIdle();
    void FailDialog(HWND dialog, const std::string& what);

    std::map<std::string, std::vector<Script>> scripts_;
    std::map<std::uint32_t, RunState> runs_;  // by modal run
    std::vector<std::string> failures_;
    std::vector<std::string> ran_;
    std::unique_ptr<MessageBoxAnswers> messages_;
    std::function<bool(TForm*)> previous_;
    std::vector<int> dialogAnswers_;
    std::vector<TMessageDlgInfo> dialogs_;
    std::function<std::optional<int>(const TMessageDlgInfo&)> previousDialogHook_;
    class RecordingServices;
    std::unique_ptr<RecordingServices> services_;
    std::size_t beepsBefore_ = 0;
    std::map<std::string, std::vector<PlatformScript>> platformScripts_;
    std::map<HWND, RunState> platformRuns_;
    bool platformHooked_ = false;
    std::function<void()> previousPlatformHook_;
};

// Scripts the next string entry dialog: types the text and presses OK (or Cancel).
void AnswerStringEdit(DialogDriver& driver, const std::u16string& text, bool ok = true);

// The name a driver uses for a form: its caption, else its class name.
std::string FormLabel(TForm* form);

}  // namespace testing_support
