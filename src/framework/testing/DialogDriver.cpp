#include "framework/testing/DialogDriver.h"

#include <gtest/gtest.h>

#include "framework/App.h"
#include "framework/ComCtrls.h"
#include "framework/HyperBox.h"
#include "framework/StdCtrls.h"
#include "framework/TreeViewEx.h"
#include "framework/Utf8.h"
#include "platform/CommDlg.h"
#include "platform/Controls.h"
#include "platform/core/Input.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/Pixels.h"

namespace testing_support {

namespace {

std::string ClassNameOf(TPersistent* object) {
    const TClass* cls = object->ClassType();
    return cls ? cls->Name : "?";
}

// A failing verb throws this out of the script: the driver then closes the form.
struct ScriptFailure {
    std::string what;
};

POINT CentreOf(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return {(r.right - r.left) / 2, (r.bottom - r.top) / 2};
}

}  // namespace

std::string FormLabel(TForm* form) {
    if (!form->Caption.empty())
        return WideToUtf8(form->Caption);
    return ClassNameOf(form);
}

void PumpApp() {
    if (App)
        App->DrainMessages();
}

// ---- FormDriver

void FormDriver::Fail(const std::string& what) const {
    throw ScriptFailure{what};
}

TControl* FormDriver::Find(const std::string& name) const {
    TComponent* found = FindComponent(root_, name);
    if (!found)
        if (TForm* form = Form(); form && form != root_)
            found = FindComponent(form, name);
    auto* control = dynamic_cast<TControl*>(found);
    if (!control)
        Fail("no control \"" + name + "\"");
    return control;
}

void FormDriver::ClickWindow(HWND hwnd, POINT client) {
    POINT screen = GuiHarness::OnScreen(hwnd, client);
    platform::user::InjectMouseMove(screen);
    platform::user::InjectMouseButton(1, false, screen);
    platform::user::InjectMouseButton(1, true, screen);
    PumpApp();
}

void FormDriver::SetText(const std::string& name, const std::u16string& text) {
    auto* control = dynamic_cast<TWinControl*>(Find(name));
    if (!control || !control->EnsuredHandle())
        Fail("\"" + name + "\" takes no text");
    if (!IsWindowEnabled(control->Handle()) || !IsWindowVisible(control->Handle()))
        Fail("\"" + name + "\" is disabled or hidden");
    control->TakeFocus();
    if (!control->HasFocus())
        SetFocus(control->Handle());
    PumpApp();
    SendMessageW(control->Handle(), EM_SETSEL, 0, -1);
    PressKey(VK_DELETE);
    for (char16_t c : text) {
        BYTE vk;
        bool shift;
        if (platform::user::UsKeyForCharacter(c, &vk, &shift)) {
            PressKey(vk, shift);
        } else {
            platform::user::InjectPacket(c, false);
            platform::user::InjectPacket(c, true);
            PumpApp();
        }
    }
}

void FormDriver::SetChecked(const std::string& name, bool checked) {
    auto* box = dynamic_cast<TCheckBox*>(Find(name));
    auto* radio = dynamic_cast<TRadioButton*>(Find(name));
    if (!box && !radio)
        Fail("\"" + name + "\" is no check box");
    auto state = [&] { return box ? box->Checked() : radio->Checked(); };
    for (int i = 0; i < 3 && state() != checked; ++i)
        Click(name);
    if (state() != checked)
        Fail("\"" + name + "\" does not take that state");
}

void FormDriver::Choose(const std::string& name, int index) {
    TControl* control = Find(name);
    auto* windowed = dynamic_cast<TWinControl*>(control);
    if (auto* combo = dynamic_cast<TComboBox*>(control)) {
        if (index < 0 || index >= combo->Items.Count())
            Fail("\"" + name + "\" has no item " + std::to_string(index));
        combo->TakeFocus();
        combo->SetItemIndex(index);
        SendMessageW(GetParent(combo->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo->Handle()));
    } else if (auto* list = dynamic_cast<TListBox*>(control)) {
        if (index < 0 || index >= list->Items.Count())
            Fail("\"" + name + "\" has no item " + std::to_string(index));
        list->TakeFocus();
        list->SetItemIndex(index);
        SendMessageW(GetParent(list->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list->Handle()), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list->Handle()));
    } else {
        (void)windowed;
        Fail("\"" + name + "\" is no list");
    }
    PumpApp();
}

void FormDriver::Choose(const std::string& name, const std::u16string& text) {
    TControl* control = Find(name);
    int index = -1;
    if (auto* combo = dynamic_cast<TComboBox*>(control))
        index = combo->Items.IndexOfWide(text);
    else if (auto* list = dynamic_cast<TListBox*>(control))
        index = list->Items.IndexOfWide(text);
    if (index < 0)
        Fail("\"" + name + "\" has no item \"" + WideToUtf8(text) + "\"");
    Choose(name, index);
}

void FormDriver::Click(const std::string& name) {
    auto* control = dynamic_cast<TWinControl*>(Find(name));
    if (!control || !control->EnsuredHandle())
        Fail("\"" + name + "\" cannot be clicked");
    if (!IsWindowEnabled(control->Handle()) || !IsWindowVisible(control->Handle()))
        Fail("\"" + name + "\" is disabled or hidden");
    ClickWindow(control->Handle(), CentreOf(control->Handle()));
}

void FormDriver::ClickAt(const std::string& name, POINT client) {
    auto* control = dynamic_cast<TWinControl*>(Find(name));
    if (!control || !control->EnsuredHandle())
        Fail("\"" + name + "\" cannot be clicked");
    ClickWindow(control->Handle(), client);
}

void FormDriver::ClickLink(const std::string& name, int id, bool twice) {
    auto* box = dynamic_cast<THyperBox*>(Find(name));
    if (!box || !box->EnsuredHandle())
        Fail("\"" + name + "\" is no hyperlink box");
    POINT p{};
    if (!box->LinkPoint(id, p))
        Fail("\"" + name + "\" shows no link " + std::to_string(id));
    ClickWindow(box->Handle(), p);
    if (twice) {
        POINT screen = GuiHarness::OnScreen(box->Handle(), p);
        platform::user::InjectMouseButton(1, false, screen);
        platform::user::InjectMouseButton(1, true, screen);
        PumpApp();
    }
}

void FormDriver::ClickTreeNode(const std::string& name, int id, bool box, bool twice) {
    auto* tree = dynamic_cast<TTreeViewEx*>(Find(name));
    if (!tree || !tree->Box()->EnsuredHandle())
        Fail("\"" + name + "\" is no tree");
    POINT p{};
    if (!tree->Box()->LinkPoint(box ? ~id : id, p))
        Fail("\"" + name + "\" shows no node " + std::to_string(id));
    ClickWindow(tree->Box()->Handle(), p);
    if (twice) {
        POINT screen = GuiHarness::OnScreen(tree->Box()->Handle(), p);
        platform::user::InjectMouseButton(1, false, screen);
        platform::user::InjectMouseButton(1, true, screen);
        PumpApp();
    }
}

void FormDriver::PressKey(BYTE vk, bool shift, bool ctrl, bool alt) {
    std::vector<BYTE> held;
    if (shift)
        held.push_back(VK_SHIFT);
    if (ctrl)
        held.push_back(VK_CONTROL);
    if (alt)
        held.push_back(VK_MENU);
    for (BYTE k : held)
        platform::user::InjectKey(k, false);
    platform::user::InjectKey(vk, false);
    platform::user::InjectKey(vk, true);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        platform::user::InjectKey(*it, true);
    PumpApp();
}

void FormDriver::Spin(const std::string& name, int steps) {
    auto* control = dynamic_cast<TWinControl*>(Find(name));
    if (!control || !control->EnsuredHandle())
        Fail("\"" + name + "\" cannot spin");
    control->TakeFocus();
    PumpApp();
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i)
        PressKey(steps > 0 ? VK_UP : VK_DOWN);
}

namespace {

TButton* FindButton(TWinControl* parent, const std::function<bool(TButton*)>& wanted) {
    for (TWinControl* child : parent->WindowedChildren()) {
        if (auto* button = dynamic_cast<TButton*>(child); button && wanted(button))
            return button;
        if (TButton* found = FindButton(child, wanted))
            return found;
    }
    return nullptr;
}

}  // namespace

void FormDriver::PressOk() {
    TButton* button = FindButton(root_, [](TButton* b) { return b->ModalResult == mrOk && b->Default(); });
    if (!button)
        button = FindButton(root_, [](TButton* b) { return b->ModalResult == mrOk; });
    if (!button)
        Fail("no OK button");
    ClickWindow(button->EnsuredHandle(), CentreOf(button->Handle()));
}

void FormDriver::PressCancel() {
    TButton* button = FindButton(root_, [](TButton* b) { return b->Cancel; });
    if (!button)
        Fail("no Cancel button");
    ClickWindow(button->EnsuredHandle(), CentreOf(button->Handle()));
}

std::u16string FormDriver::ReadText(const std::string& name) const {
    auto* control = Find(name);
    if (auto* combo = dynamic_cast<TComboBox*>(control); combo && combo->HasWindow())
        return combo->GetTextW();
    return control->GetTextW();
}

bool FormDriver::IsChecked(const std::string& name) const {
    TControl* control = Find(name);
    if (auto* box = dynamic_cast<TCheckBox*>(control))
        return box->Checked();
    if (auto* radio = dynamic_cast<TRadioButton*>(control))
        return radio->Checked();
    Fail("\"" + name + "\" is no check box");
    return false;
}

int FormDriver::Selection(const std::string& name) const {
    TControl* control = Find(name);
    if (auto* combo = dynamic_cast<TComboBox*>(control))
        return combo->GetItemIndex();
    if (auto* list = dynamic_cast<TListBox*>(control))
        return list->GetItemIndex();
    Fail("\"" + name + "\" is no list");
    return -1;
}

bool FormDriver::IsEnabled(const std::string& name) const {
    TControl* control = Find(name);
    auto* windowed = dynamic_cast<TWinControl*>(control);
    return windowed && windowed->HasWindow() ? IsWindowEnabled(windowed->Handle()) != FALSE : control->Enabled;
}

bool FormDriver::IsVisible(const std::string& name) const {
    TControl* control = Find(name);
    auto* windowed = dynamic_cast<TWinControl*>(control);
    return windowed && windowed->HasWindow() ? IsWindowVisible(windowed->Handle()) != FALSE : control->Visible;
}

std::string FormDriver::Snapshot(const std::string& name, const std::string& file) const {
    auto* control = name.empty() ? root_ : dynamic_cast<TWinControl*>(Find(name));
    if (!control || !control->HasWindow())
        return {};
    HBITMAP bitmap = GuiHarness::SnapshotClient(control->Handle());
    std::string path = Image::Of(bitmap).Save(file);
    DeleteObject(bitmap);
    return path;
}

// ---- SystemDialogDriver

namespace {

// The cells of the colour dialog's grids: eight a row, 25 by 21 pixels.
constexpr int kColorCellWidth = 25;
constexpr int kColorCellHeight = 21;

std::u16string WindowText(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    n = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
    return text;
}

}  // namespace

bool IsSystemDialog(HWND hwnd) {
    return hwnd && ((GetDlgItem(hwnd, kFileDlgList) && GetDlgItem(hwnd, kFileDlgNameBox)) ||
                    (GetDlgItem(hwnd, kColorDlgBasic) && GetDlgItem(hwnd, kColorDlgCustom)));
}

void SystemDialogDriver::Fail(const std::string& what) const {
    throw ScriptFailure{what};
}

HWND SystemDialogDriver::Item(int id) const {
    HWND item = GetDlgItem(frame_, id);
    if (!item)
        Fail("the dialog has no control " + std::to_string(id));
    return item;
}

std::u16string SystemDialogDriver::Caption() const {
    return WindowText(frame_);
}

void SystemDialogDriver::Pump() {
    MSG msg;
    while (IsWindow(frame_) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (!IsDialogMessageW(frame_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void SystemDialogDriver::ClickItem(HWND control, POINT client, bool ctrl) {
    if (!IsWindowEnabled(control) || !IsWindowVisible(control))
        Fail("control " + std::to_string(GetDlgCtrlID(control)) + " is disabled or hidden");
    POINT screen = GuiHarness::OnScreen(control, client);
    if (WindowFromPoint(screen) != control)
        Fail("control " + std::to_string(GetDlgCtrlID(control)) + " cannot be clicked there (covered or off the screen)");
    if (ctrl)
        platform::user::InjectKey(VK_CONTROL, false);
    platform::user::InjectMouseMove(screen);
    platform::user::InjectMouseButton(1, false, screen);
    platform::user::InjectMouseButton(1, true, screen);
    if (ctrl)
        platform::user::InjectKey(VK_CONTROL, true);
    Pump();
}

void SystemDialogDriver::TypeInto(HWND edit, const std::u16string& text) {
    if (!IsWindowEnabled(edit) || !IsWindowVisible(edit))
        Fail("control " + std::to_string(GetDlgCtrlID(edit)) + " is disabled or hidden");
    SendMessageW(frame_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    Pump();
    SendMessageW(edit, EM_SETSEL, 0, -1);
    platform::user::InjectKey(VK_DELETE, false);
    platform::user::InjectKey(VK_DELETE, true);
    for (char16_t c : text) {
        BYTE vk;
        bool shift;
        if (platform::user::UsKeyForCharacter(c, &vk, &shift)) {
            if (shift)
                platform::user::InjectKey(VK_SHIFT, false);
            platform::user::InjectKey(vk, false);
            platform::user::InjectKey(vk, true);
            if (shift)
                platform::user::InjectKey(VK_SHIFT, true);
        } else {
            platform::user::InjectPacket(c, false);
            platform::user::InjectPacket(c, true);
        }
    }
    Pump();
    if (WindowText(edit) != text)
        Fail("control " + std::to_string(GetDlgCtrlID(edit)) + " did not take \"" + WideToUtf8(text) + "\"");
}

std::u16string SystemDialogDriver::Folder() const {
    LRESULT needed = SendMessageW(frame_, CDM_GETFOLDERPATH, 0, 0);
    if (needed <= 0)
        return {};
    std::u16string path(static_cast<std::size_t>(needed), u'\0');
    SendMessageW(frame_, CDM_GETFOLDERPATH, path.size(), reinterpret_cast<LPARAM>(path.data()));
    path.resize(static_cast<std::size_t>(needed - 1));
    return path;
}

void SystemDialogDriver::GoToFolder(const std::u16string& folder) {
    if (!platform::SetFolder(frame_, folder.c_str()))
        Fail("no folder \"" + WideToUtf8(folder) + "\"");
    Pump();
}

void SystemDialogDriver::ChooseType(int index) {
    HWND box = Item(kFileDlgTypeBox);
    if (index < 0 || index >= SendMessageW(box, CB_GETCOUNT, 0, 0))
        Fail("the dialog has no file type " + std::to_string(index));
    SendMessageW(frame_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(box), TRUE);
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(kFileDlgTypeBox, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    Pump();
}

void SystemDialogDriver::TypeFileName(const std::u16string& text) {
    TypeInto(Item(kFileDlgNameBox), text);
}

std::vector<std::u16string> SystemDialogDriver::ListedNames() const {
    HWND list = Item(kFileDlgList);
    std::vector<std::u16string> names;
    for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::u16string name(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, u'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name.data()));
        name.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
        names.push_back(name);
    }
    return names;
}

void SystemDialogDriver::SelectFiles(const std::vector<std::u16string>& names) {
    HWND list = Item(kFileDlgList);
    const std::vector<std::u16string> listed = ListedNames();
    bool first = true;
    for (const std::u16string& name : names) {
        auto at = std::find(listed.begin(), listed.end(), name);
        if (at == listed.end())
            Fail("the list has no \"" + WideToUtf8(name) + "\"");
        WPARAM index = static_cast<WPARAM>(at - listed.begin());
        SendMessageW(list, LB_SETTOPINDEX, index, 0);
        RECT r{};
        SendMessageW(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
        ClickItem(list, {r.left + 5, (r.top + r.bottom) / 2}, !first);
        first = false;
    }
}

void SystemDialogDriver::ChooseCustomColor(int index) {
    if (index < 0 || index >= 16)
        Fail("no custom colour " + std::to_string(index));
    ClickItem(Item(kColorDlgCustom),
              {(index % 8) * kColorCellWidth + kColorCellWidth / 2 - 2, (index / 8) * kColorCellHeight + kColorCellHeight / 2 - 2});
}

void SystemDialogDriver::SetColor(COLORREF color) {
    TypeInto(Item(kColorDlgRed), Utf8ToWide(std::to_string(GetRValue(color))));
    TypeInto(Item(kColorDlgGreen), Utf8ToWide(std::to_string(GetGValue(color))));
    TypeInto(Item(kColorDlgBlue), Utf8ToWide(std::to_string(GetBValue(color))));
    if (ShownColor() != (color & 0xFFFFFF))
        Fail("the colour dialog did not take the colour");
}

COLORREF SystemDialogDriver::ShownColor() const {
    auto channel = [this](int id) {
        return static_cast<BYTE>(std::stoi("0" + WideToUtf8(WindowText(Item(id)))) & 0xFF);
    };
    return RGB(channel(kColorDlgRed), channel(kColorDlgGreen), channel(kColorDlgBlue));
}

void SystemDialogDriver::AddToCustomColors() {
    HWND button = Item(kColorDlgAdd);
    RECT r;
    GetClientRect(button, &r);
    ClickItem(button, {r.right / 2, r.bottom / 2});
}

void SystemDialogDriver::PressKey(BYTE vk) {
    platform::user::InjectKey(vk, false);
    platform::user::InjectKey(vk, true);
    Pump();
}

void SystemDialogDriver::PressOk() {
    HWND button = Item(IDOK);
    RECT r;
    GetClientRect(button, &r);
    ClickItem(button, {r.right / 2, r.bottom / 2});
}

void SystemDialogDriver::PressCancel() {
    HWND button = Item(IDCANCEL);
    RECT r;
    GetClientRect(button, &r);
    ClickItem(button, {r.right / 2, r.bottom / 2});
}

// ---- DialogDriver

DialogDriver::DialogDriver() {
    previous_ = std::exchange(ModalIdleHook, [this](TForm* form) { return Idle(form); });
}

DialogDriver::~DialogDriver() {
    ModalIdleHook = previous_;
    if (systemHookSet_)
        platform::SetModalIdleHook(previousSystemHook_);
    for (const auto& [key, left] : scripts_)
        if (!left.empty())
            ADD_FAILURE() << left.size() << " script(s) for \"" << key << "\" never ran";
    for (const auto& [key, left] : systemScripts_)
        if (!left.empty())
            ADD_FAILURE() << left.size() << " script(s) for the system dialog \"" << key << "\" never ran";
}

void DialogDriver::OnSystemDialog(const std::string& caption, SystemScript script) {
    systemScripts_[caption].push_back(std::move(script));
    if (!systemHookSet_) {
        systemHookSet_ = true;
        previousSystemHook_ = platform::SetModalIdleHook([this] { SystemIdle(); });
    }
}

void DialogDriver::FailSystemDialog(HWND frame, const std::string& what) {
    std::string label = WideToUtf8(SystemDialogDriver(frame).Caption());
    failures_.push_back(label + ": " + what);
    ADD_FAILURE() << "system dialog \"" << label << "\": " << what;
    EndDialog(frame, IDCANCEL);
}

void DialogDriver::SystemIdle() {
    HWND frame = GetActiveWindow();
    if (!IsSystemDialog(frame)) {
        if (previousSystemHook_) {
            previousSystemHook_();
        } else {
            ADD_FAILURE() << "a modal loop waited for input without a script";
            platform::EndModalDialogs(IDCANCEL);
        }
        return;
    }
    RunState& state = systemRuns_[frame];
    if (state.failed)
        return;
    if (state.scripted) {
        if (++state.idle > IdleLimit) {
            state.failed = true;
            FailSystemDialog(frame, "left open by its script");
        }
        return;
    }
    state.scripted = true;
    SystemDialogDriver dialog(frame);
    std::string label = WideToUtf8(dialog.Caption());
    auto it = systemScripts_.find(label);
    if (it == systemScripts_.end() || it->second.empty()) {
        state.failed = true;
        FailSystemDialog(frame, "a run without a script");
        return;
    }
    SystemScript script = std::move(it->second.front());
    it->second.erase(it->second.begin());
    ran_.push_back(label);
    try {
        script(dialog);
    } catch (const ScriptFailure& failure) {
        state.failed = true;
        if (IsWindow(frame))
            FailSystemDialog(frame, failure.what);
    }
}

void DialogDriver::OnModal(const std::string& classOrCaption, Script script) {
    scripts_[classOrCaption].push_back(std::move(script));
}

void DialogDriver::AnswerMessages(std::vector<int> answers) {
    messages_.reset();
    messages_ = std::make_unique<MessageBoxAnswers>(std::move(answers));
}

const std::vector<MessageBoxAnswers::Call>& DialogDriver::MessageCalls() const {
    static const std::vector<MessageBoxAnswers::Call> none;
    return messages_ ? messages_->Calls() : none;
}

void DialogDriver::FailForm(TForm* form, const std::string& what) {
    std::string label = FormLabel(form);
    std::string path = FormDriver(form).Snapshot("", "driver-" + ClassNameOf(form) + ".png");
    failures_.push_back(label + ": " + what);
    ADD_FAILURE() << "form \"" << label << "\": " << what << (path.empty() ? "" : " (snapshot " + path + ")");
}

bool DialogDriver::Idle(TForm* form) {
    RunState& state = runs_[form->ModalRunId];
    if (state.failed) {
        // The form refused Cancel: its run ends now.
        runs_.erase(form->ModalRunId);
        return true;
    }
    if (!state.scripted) {
        state.scripted = true;
        std::vector<Script>* list = nullptr;
        for (const std::string& key : {FormLabel(form), ClassNameOf(form)})
            if (auto it = scripts_.find(key); it != scripts_.end() && !it->second.empty()) {
                list = &it->second;
                break;
            }
        if (!list) {
            FailForm(form, "a modal run without a script");
            state.failed = true;
            form->ModalResult = mrCancel;
            return false;
        }
        Script script = std::move(list->front());
        list->erase(list->begin());
        ran_.push_back(FormLabel(form));
        FormDriver driver(form);
        try {
            script(driver);
        } catch (const ScriptFailure& failure) {
            auto again = runs_.find(form->ModalRunId);
            if (again != runs_.end())
                again->second.failed = true;
            FailForm(form, failure.what);
            form->ModalResult = mrCancel;
        }
        return false;
    }
    if (form->ModalResult == mrNone && ++state.idle > IdleLimit) {
        FailForm(form, "left open by its script");
        state.failed = true;
        form->ModalResult = mrCancel;
    }
    return false;
}

void AnswerStringEdit(DialogDriver& driver, const std::u16string& text, bool ok) {
    driver.OnModal("TStrEditForm", [text, ok](FormDriver& form) {
        form.SetText("Edt", text);
        if (ok)
            form.PressOk();
        else
            form.PressCancel();
    });
}

}  // namespace testing_support
