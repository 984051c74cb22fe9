// Drives the program's forms in tests: scripts registered for a form class or caption run when
// that form's modal run first goes idle (nested runs take their own scripts), and the same verbs
// work on any form or panel a test holds. Controls are found by component name; text goes in
// through focus and real keystrokes, clicks through the real mouse path, all handled by the
// application's own loop. A modal form without a script, a failed verb, or a script that ends
// with its form still open fails the test naming the form, saves its snapshot and closes it
// with Cancel, so no test hangs. Linked only into tests.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/Forms.h"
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

    void Fail(const std::string& what) const;

private:
    void ClickWindow(HWND hwnd, POINT client);
    TWinControl* root_;
};

// Handles the queued messages through the application's own loop (its key and hint filters).
void PumpApp();

// The verbs on a running system dialog (open, save or colour), which runs its own loop: each
// verb acts through the dialog's controls with real keys and clicks and handles what it caused
// before it returns.
class SystemDialogDriver {
public:
    explicit SystemDialogDriver(HWND frame) : frame_(frame) {}
    HWND Frame() const { return frame_; }
    HWND Item(int id) const;
    std::u16string Caption() const;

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

    // A key to the focused control (Esc cancels, Enter presses the default button).
    void PressKey(BYTE vk);
    void PressOk();
    void PressCancel();

    void Fail(const std::string& what) const;

private:
    void ClickItem(HWND control, POINT client, bool ctrl = false);
    void TypeInto(HWND edit, const std::u16string& text);
    void Pump();
    HWND frame_;
};

// Whether a window is one of the platform's system dialogs (open, save, colour).
bool IsSystemDialog(HWND hwnd);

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
    // A script for the next run of a system dialog (open, save or colour) with the caption
    // ("Open", "Save As", "Color" or the caller's title); scripts for one caption run in order.
    using SystemScript = std::function<void(SystemDialogDriver& dialog)>;
    void OnSystemDialog(const std::string& caption, SystemScript script);
    // Answers of message boxes shown meanwhile, in order.
    void AnswerMessages(std::vector<int> answers);
    const std::vector<MessageBoxAnswers::Call>& MessageCalls() const;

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
    void SystemIdle();
    void FailSystemDialog(HWND frame, const std::string& what);

    std::map<std::string, std::vector<Script>> scripts_;
    std::map<std::uint32_t, RunState> runs_;  // by modal run
    std::vector<std::string> failures_;
    std::vector<std::string> ran_;
    std::unique_ptr<MessageBoxAnswers> messages_;
    std::function<bool(TForm*)> previous_;
    std::map<std::string, std::vector<SystemScript>> systemScripts_;
    std::map<HWND, RunState> systemRuns_;
    bool systemHookSet_ = false;
    std::function<void()> previousSystemHook_;
};

// Scripts the next string entry dialog: types the text and presses OK (or Cancel).
void AnswerStringEdit(DialogDriver& driver, const std::u16string& text, bool ok = true);

// The name a driver uses for a form: its caption, else its class name.
std::string FormLabel(TForm* form);

}  // namespace testing_support
