/*
 * Lets a test script modal dialogs that would otherwise block it. DialogDriver installs global
 * hooks that modal loops call when idle; the hook looks up a queued script for the waiting dialog
 * and runs it with a FormDriver for the program's forms or a PlatformDialogDriver for the
 * platform's dialogs. Those turn verbs into injected input and pump the messages before returning.
 * A verb that cannot be done throws ScriptFailure, which the idle handler catches, reports to
 * GoogleTest and answers by cancelling the dialog. The hooks are put back in the destructor, which
 * also reports scripts and answers left over.
 */
#include "framework/testing/DialogDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "framework/App.h"
#include "framework/forms/BaseForms.h"
#include "framework/base/Utils.h"
#include "framework/controls/ComCtrls.h"
#include "framework/controls/Panels.h"
#include "framework/controls/HyperBox.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/Utf8.h"
#include "platform/CommDlg.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Menus.h"
#include "platform/backend/headless/HeadlessScreen.h"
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
    // The point is in client coordinates, which is what InjectClick expects.
    GetClientRect(hwnd, &r);
    return {(r.right - r.left) / 2, (r.bottom - r.top) / 2};
}

// A key pressed and let go with Shift, Ctrl or Alt held as asked.
void InjectKeyPress(BYTE vk, bool shift = false, bool ctrl = false, bool alt = false) {
    // The modifiers go down first and come up in reverse order after the key. With Shift and Ctrl
    // asked for, the sequence is Shift, Ctrl, key down, key up, Ctrl, Shift.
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
}

// A left click at a client point of the window, with Ctrl held when asked.
void InjectClick(HWND hwnd, POINT client, bool ctrl = false) {
    // This only queues input; nothing reacts until the caller pumps messages. The pointer is moved
    // first so that it already rests on the target when the button goes down.
    POINT screen = GuiHarness::OnScreen(hwnd, client);
    if (ctrl)
        platform::user::InjectKey(VK_CONTROL, false);
    platform::user::InjectMouseMove(screen);
    platform::user::InjectMouseButton(1, false, screen);
    platform::user::InjectMouseButton(1, true, screen);
    if (ctrl)
        platform::user::InjectKey(VK_CONTROL, true);
}

// Replaces the focused control's text as a user would: everything selected, deleted, and the
// new text typed a key at a time (characters no key makes as packets), each handled by the
// caller's loop.
void InjectText(HWND focused, const std::u16string& text, const std::function<void()>& handle) {
    // The selection is sent straight to the control, but the keys go to whichever window has the
    // focus, so the caller must have focused this one. With an empty text the control is simply
    // left cleared.
    SendMessageW(focused, EM_SETSEL, 0, -1);
    InjectKeyPress(VK_DELETE);
    handle();
    for (char16_t c : text) {
        BYTE vk;
        bool shift;
        if (platform::user::UsKeyForCharacter(c, &vk, &shift)) {
            InjectKeyPress(vk, shift);
        } else {
            platform::user::InjectPacket(c, false);
            platform::user::InjectPacket(c, true);
        }
        // Handling each character before the next keeps handlers that react to a change in step
        // with the typing.
        handle();
    }
}

// The window's client area as PNG; the path written.
std::string SaveSnapshot(HWND hwnd, const std::string& file) {
    // The snapshot bitmap belongs to this function and is freed once the image has been saved.
    HBITMAP bitmap = GuiHarness::SnapshotClient(hwnd);
    std::string path = Image::Of(bitmap).Save(file);
    DeleteObject(bitmap);
    return path;
}

}  // namespace

// The result doubles as the first key under which Idle looks for a script, so a changed order of
// fallbacks here changes which scripts are found.
std::string FormLabel(TForm* form) {
    if (!form->Caption.empty())
        return WideToUtf8(form->Caption);
    // A caption the form's resource gave shows as the window's text only.
    if (form->HasWindow())
        if (const std::u16string text = form->GetTextW(); !text.empty())
            return WideToUtf8(text);
    return ClassNameOf(form);
}

void PumpApp() {
    if (App)
        App->DrainMessages();
}

// ---- FormDriver

void FormDriver::Fail(const std::string& what) const {
    // Leaves the verb at once. Callers rely on that: they use their pointers after a failed check
    // without testing them again.
    throw ScriptFailure{what};
}

// Searches the root first and then, when the root is only a part of a form, the whole form. A
// component that exists but is no control fails the same way as a missing one.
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
    InjectClick(hwnd, client);
    // The click's handlers have run by the time this returns, so the window may already be closed.
    PumpApp();
}

void FormDriver::SetText(const std::string& name, const std::u16string& text) {
    auto* control = dynamic_cast<TWinControl*>(Find(name));
    if (!control || !control->EnsuredHandle())
        Fail("\"" + name + "\" takes no text");
    // A user could not type here either; without the check a script might pass on a control that
    // is out of reach.
    if (!IsWindowEnabled(control->Handle()) || !IsWindowVisible(control->Handle()))
        Fail("\"" + name + "\" is disabled or hidden");
    control->TakeFocus();
    // Falls back to the plain window call when the control did not get the focus by its own
    // method.
    if (!control->HasFocus())
        SetFocus(control->Handle());
    // The focus change is handled before the first key arrives. The text is not read back
    // afterwards, unlike in the platform dialogs' SetText.
    PumpApp();
    InjectText(control->Handle(), text, PumpApp);
}

void FormDriver::SetChecked(const std::string& name, bool checked) {
    auto* box = dynamic_cast<TCheckBox*>(Find(name));
    auto* radio = dynamic_cast<TRadioButton*>(Find(name));
    if (!box && !radio)
        Fail("\"" + name + "\" is no check box");
    auto state = [&] { return box ? box->Checked() : radio->Checked(); };
    // Clicks as a user would instead of setting the state, so the control's handlers run. A box
    // with a third state can need more than one click, hence up to three; a control already in the
    // wanted state gets none. A radio button that clicking cannot clear ends in the failure below.
    for (int i = 0; i < 3 && state() != checked; ++i)
        Click(name);
    if (state() != checked)
        Fail("\"" + name + "\" does not take that state");
}

// Sets the selection directly and then sends the parent the notification messages, because
// selecting an item by message does not make a native list notify on its own. Without them the
// form's change handlers would not run.
void FormDriver::Choose(const std::string& name, int index) {
    TControl* control = Find(name);
    auto* windowed = dynamic_cast<TWinControl*>(control);
    if (auto* combo = dynamic_cast<TComboBox*>(control)) {
        if (index < 0 || index >= combo->Items.Count())
            Fail("\"" + name + "\" has no item " + std::to_string(index));
        combo->TakeFocus();
        combo->SetItemIndex(index);
        // As a closed box tells a choice made with the keys.
        for (WORD code : {CBN_SELENDOK, CBN_SELCHANGE})
            SendMessageW(GetParent(combo->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), code),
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
    // Reached with -1 both when the text is missing and when the control is neither kind of list.
    if (index < 0)
        Fail("\"" + name + "\" has no item \"" + WideToUtf8(text) + "\"");
    Choose(name, index);
}

void FormDriver::Click(const std::string& name) {
    auto* control = dynamic_cast<TWinControl*>(Find(name));
    if (!control || !control->EnsuredHandle())
        Fail("\"" + name + "\" cannot be clicked");
    // An injected click on a hidden or disabled window would go to something else or be lost, and
    // the script would go on with a wrong idea of the form.
    if (!IsWindowEnabled(control->Handle()) || !IsWindowVisible(control->Handle()))
        Fail("\"" + name + "\" is disabled or hidden");
    ClickWindow(control->Handle(), CentreOf(control->Handle()));
}

// Takes the point as given and, unlike Click, does not ask whether the control is enabled or
// visible.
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
    // LinkPoint supplies the place to click, so a link that has none fails here instead of being
    // clicked blindly.
    if (!box->LinkPoint(id, p))
        Fail("\"" + name + "\" shows no link " + std::to_string(id));
    ClickWindow(box->Handle(), p);
    if (twice) {
        // The second press follows at the same point without a mouse move, so that the two can
        // count as a double click. The first click has been fully handled by then.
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
    // A node's box is addressed by the complement of its id: for node 5 the box is link -6.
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

// The key goes to the window that has the focus, so a script focuses its control first, for
// instance with SetText or Spin.
void FormDriver::PressKey(BYTE vk, bool shift, bool ctrl, bool alt) {
    InjectKeyPress(vk, shift, ctrl, alt);
    PumpApp();
}

void FormDriver::Spin(const std::string& name, int steps) {
    auto* control = dynamic_cast<TWinControl*>(Find(name));
    if (!control || !control->EnsuredHandle())
        Fail("\"" + name + "\" cannot spin");
    control->TakeFocus();
    PumpApp();
    // Each step is one arrow key, handled before the next: -3 presses Down three times, and 0 only
    // moves the focus.
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i)
        PressKey(steps > 0 ? VK_UP : VK_DOWN);
}

namespace {

// Searches depth first in child order and returns the first match. A button is tested before the
// search goes into the children of later siblings, and visibility plays no part.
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
    // The default button is preferred because a form can hold several buttons that return mrOk;
    // any of them will do only if none is the default.
    TButton* button = FindButton(root_, [](TButton* b) { return b->ModalResult == mrOk && b->Default(); });
    if (!button)
        button = FindButton(root_, [](TButton* b) { return b->ModalResult == mrOk; });
    if (!button)
        Fail("no OK button");
    ClickWindow(button->EnsuredHandle(), CentreOf(button->Handle()));
}

void FormDriver::PressCloseBox() {
    auto* form = Form();
    if (!form || !form->HasWindow())
        Fail("no form to close");
    // The same command the title bar's close button gives, so the form's own close handling
    // decides what happens.
    SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpApp();
}

void FormDriver::PressMessageButton(std::uint8_t index) {
    auto* dialog = dynamic_cast<TMessageDlgForm*>(Form());
    if (!dialog)
        Fail("not a message dialog");
    // ButtonOf maps the index to one of the dialog's buttons and gives null for one the message
    // does not offer.
    TButton* button = dialog->ButtonOf(index);
    if (!button)
        Fail("the message offers no button " + std::to_string(index));
    ClickWindow(button->EnsuredHandle(), CentreOf(button->Handle()));
}

void FormDriver::PressCancel() {
    // Goes by the button's Cancel property, not by its modal result, so a button that closes with
    // another result is found too.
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
    // Not reached, since Fail throws; it only gives the function a value on this path.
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

// Once there is a window its actual state is asked, since that is what the user meets. A control
// without one can only report its property.
bool FormDriver::IsEnabled(const std::string& name) const {
    TControl* control = Find(name);
    auto* windowed = dynamic_cast<TWinControl*>(control);
    return windowed && windowed->HasWindow() ? IsWindowEnabled(windowed->Handle()) != FALSE : control->Enabled;
}

// For a window the answer also depends on its parents, so a control on a hidden page counts as
// invisible. Without a window only the control's own flag is known.
bool FormDriver::IsVisible(const std::string& name) const {
    TControl* control = Find(name);
    auto* windowed = dynamic_cast<TWinControl*>(control);
    return windowed && windowed->HasWindow() ? IsWindowVisible(windowed->Handle()) != FALSE : control->Visible;
}

namespace {

std::string NameOf(const TControl* control) {
    return control->Name().empty() ? std::string(control->ClassType()->Name) : control->Name();
}

std::string RectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The caption as shown: "&" marks the next character, "&&" is one "&".
std::u16string ShownCaption(const std::u16string& caption) {
    std::u16string shown;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // Skipping the mark and then copying what follows handles both cases: "Save && E&xit"
        // becomes "Save & Exit". A single "&" at the very end has nothing to mark and is kept.
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

// The caption's extent in the control's font; in lines wrapped at width when width > 0. A
// caption's own line breaks start new lines, as the controls show them.
SIZE CaptionExtent(TWinControl& control, const std::u16string& caption, int width) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, control.Font.GetHandle());
    RECT r{0, 0, width > 0 ? width : 0, 0};
    const bool breaks = caption.find_first_of(u"\r\n") != std::u16string::npos;
    // The text is only measured, not drawn. Prefix handling is off because ShownCaption has
    // already removed the marks, and single-line mode is left out when the caption has breaks,
    // since it would ignore them.
    const UINT flags = DT_CALCRECT | DT_NOPREFIX | (width > 0 ? DT_WORDBREAK : breaks ? 0u : DT_SINGLELINE);
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r, flags);
    // The font belongs to the control, so the context's former one goes back in before the context
    // is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return {r.right - r.left, r.bottom - r.top};
}

// The caption's fault, or empty when it fits.
std::string CaptionFault(TControl* control) {
    auto* windowed = dynamic_cast<TWinControl*>(control);
    const bool label = dynamic_cast<TLabel*>(control) != nullptr;
    const bool box = dynamic_cast<TCheckRadBox*>(control) != nullptr;
    const bool button = dynamic_cast<TButton*>(control) != nullptr;
    const bool group = dynamic_cast<TGroupBox*>(control) != nullptr;
    // A control without a window is passed over, which is why CollectLayoutFaults shows the pages
    // of a page control one after another.
    if (!windowed || !windowed->HasWindow() || !(label || box || button || group))
        return {};
    int length = GetWindowTextLengthW(windowed->Handle());
    // One character more than the text leaves room for the terminating zero; the string is then
    // cut to the number of characters really copied.
    std::u16string caption(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
    caption.resize(static_cast<std::size_t>(std::max(GetWindowTextW(windowed->Handle(), caption.data(), length + 1), 0)));
    caption = ShownCaption(caption);
    if (caption.empty())
        return {};
    // The room the control leaves its text: a check box's box and gap, a button's edges, the
    // frame a group box draws its caption into.
    const int room = control->Width() - (box ? ScaleForUi(17) : button ? 2 * GetSystemMetrics(SM_CXEDGE) : group ? ScaleForUi(16) : 0);
    SIZE line = CaptionExtent(*windowed, caption, 0);
    // For a group box only the width counts, because its caption sits in the frame line and not in
    // the whole height.
    if (line.cx <= room && (group || line.cy <= control->Height()))
        return {};
    if (label) {
        // A label gets a second try with its text wrapped. The width is tested again because a
        // single word longer than the room cannot be broken.
        SIZE wrapped = CaptionExtent(*windowed, caption, room);
        if (wrapped.cx <= room && wrapped.cy <= control->Height())
            return {};
    }
    return "the caption \"" + WideToUtf8(caption) + "\" (" + std::to_string(line.cx) + "x" + std::to_string(line.cy) +
           ") does not fit " + NameOf(control) + " (" + std::to_string(control->Width()) + "x" +
           std::to_string(control->Height()) + ")";
}

// Checks one parent level in stages: captions, children past the client area, overlaps between
// siblings, then the same for each child. Hidden and zero-sized children are passed over in the
// first stages. Faults are appended to the caller's list, so the recursion gathers them all in one
// place.
void CollectLayoutFaults(TWinControl* parent, std::vector<std::string>& faults) {
    std::vector<TControl*> placed;
    for (TControl* child : parent->Children()) {
        if (!child->Visible || child->Width() <= 0 || child->Height() <= 0)
            continue;
        if (std::string fault = CaptionFault(child); !fault.empty())
            faults.push_back(fault);
        // Tab sheets share one area and bevels are drawn around or between other controls, so
        // neither takes part in the edge and overlap tests.
        if (!dynamic_cast<TTabSheet*>(child) && !dynamic_cast<TBevel*>(child))
            placed.push_back(child);
    }
    // A control that runs past its parent's client area is cut off (a parent that scrolls
    // aside).
    RECT client{};
    const bool scrolls = parent->HasWindow() && (GetWindowLongW(parent->Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
    if (parent->HasWindow() && !scrolls && GetClientRect(parent->Handle(), &client))
        for (TControl* child : placed) {
            // The bounds are relative to the parent, whose client area starts at 0,0, so the two
            // rectangles compare directly.
            const RECT r = child->BoundsRect();
            if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom)
                faults.push_back(NameOf(child) + " " + RectText(r) + " runs past " + NameOf(parent) + " " +
                                 RectText(client));
        }
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            // Each pair is looked at once. Controls that only touch do not intersect: one ending
            // at 75 and the next beginning at 75 are fine.
            RECT a = placed[i]->BoundsRect(), b = placed[j]->BoundsRect(), both{};
            if (!IntersectRect(&both, &a, &b))
                continue;
            // A control standing wholly within a page control lies over its pages on purpose
            // (one set of controls that every page shares).
            const bool overPages = (dynamic_cast<TPageControl*>(placed[i]) && EqualRect(&both, &b)) ||
                                   (dynamic_cast<TPageControl*>(placed[j]) && EqualRect(&both, &a));
            // An intersection equal to one of the rectangles means that this one lies wholly
            // inside the other.
            if (!overPages)
                faults.push_back(NameOf(placed[i]) + " " + RectText(a) + " and " + NameOf(placed[j]) + " " + RectText(b) +
                                 " overlap in " + NameOf(parent));
        }
    for (TControl* child : parent->Children()) {
        auto* windowed = dynamic_cast<TWinControl*>(child);
        if (auto* pages = dynamic_cast<TPageControl*>(child)) {
            // Each page shown in turn, so that its controls have their windows and captions.
            TTabSheet* shown = pages->ActivePage();
            // Runs over a copy of the page list, so that switching pages cannot disturb the loop.
            for (TTabSheet* page : std::vector<TTabSheet*>(pages->Pages())) {
                // A page whose tab is hidden is never shown while that is so.
                if (!page->TabVisible() && page != shown)
                    continue;
                pages->SetActivePage(page);
                CollectLayoutFaults(page, faults);
            }
            // The page that was active before goes back on show, so the rest of the script finds
            // the form as it was.
            pages->SetActivePage(shown);
        } else if (windowed && child->Visible && !dynamic_cast<TTabSheet*>(child)) {
            // Tab sheets are kept out of this branch because the page control branch has already
            // gone through them.
            CollectLayoutFaults(windowed, faults);
        }
    }
}

}  // namespace

// Though const, this switches the pages of page controls while it looks, so their page-change
// handlers may run.
std::vector<std::string> FormDriver::LayoutFaults() const {
    std::vector<std::string> faults;
    CollectLayoutFaults(root_, faults);
    return faults;
}

std::string FormDriver::Snapshot(const std::string& name, const std::string& file) const {
    // An empty name means the root itself, with no search that could throw; FailForm depends on
    // this. Without a window there is no picture and the path is empty.
    auto* control = name.empty() ? root_ : dynamic_cast<TWinControl*>(Find(name));
    if (!control || !control->HasWindow())
        return {};
    return SaveSnapshot(control->Handle(), file);
}

// ---- PlatformDialogDriver

namespace {

// The cells of the colour dialog's grids: eight a row, 25 by 21 pixels.
constexpr int kColorCellWidth = 25;
constexpr int kColorCellHeight = 21;

// Carries the wanted id into the enumeration callback and the window back out; the window stays
// null when nothing matches.
struct FoundChild {
    int id;
    HWND window;
};

BOOL FindChildById(HWND hwnd, LPARAM lParam) {
    auto* found = reinterpret_cast<FoundChild*>(lParam);
    if (GetDlgCtrlID(hwnd) != found->id)
        return TRUE;
    found->window = hwnd;
    // FALSE ends the enumeration at the first match. EnumChildWindows also visits children of
    // children, so controls of a nested dialog are found too.
    return FALSE;
}

std::u16string WindowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    // Negative results are raised to 0 and there is room for the terminating zero. The final
    // length is what was copied, which can be less than the length announced.
    std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(std::max(GetWindowTextW(hwnd, text.data(), length + 1), 0)));
    return text;
}

std::u16string ClassOf(HWND hwnd) {
    // A longer class name would be cut to 31 characters; the names compared in this code are far
    // shorter.
    char16_t name[32] = {};
    GetClassNameW(hwnd, name, 32);
    return name;
}

}  // namespace

namespace {

// Passed through the enumeration in the same way as FoundChild: the dialog to compare parents
// with, and the windows gathered so far.
struct DialogChildren {
    HWND dialog;
    std::vector<HWND> controls;
};

// The dialog's visible controls, and those of a dialog of the program's own inside it (which
// share the dialog's room with them).
BOOL CollectVisibleChild(HWND hwnd, LPARAM lParam) {
    auto* children = reinterpret_cast<DialogChildren*>(lParam);
    HWND parent = GetParent(hwnd);
    char16_t name[32] = {};
    GetClassNameW(parent, name, 32);
    // The enumeration also delivers the inner parts of controls, such as the edit field of a combo
    // box. Accepting only children of the dialog, or of a dialog directly inside it, leaves those
    // out.
    const bool inner = parent != children->dialog && GetParent(parent) == children->dialog &&
                       std::u16string_view(name) == WC_DIALOG;
    if ((parent == children->dialog || inner) && IsWindowVisible(hwnd))
        children->controls.push_back(hwnd);
    return TRUE;
}

// A group box, or a dialog of the program's own inside the platform's (the open and save
// dialogs' extra controls), frames other controls.
bool FramesOthers(HWND hwnd) {
    // The low four bits of a button's style hold its kind; they are one number and not separate
    // flags, so they are compared as a whole.
    return (ClassOf(hwnd) == u"Button" && (GetWindowLongW(hwnd, GWL_STYLE) & 0xF) == BS_GROUPBOX) ||
           ClassOf(hwnd) == WC_DIALOG;
}

}  // namespace

// The counterpart of the forms' check for dialogs that have no control objects: everything is
// learned from the windows. All rectangles are brought into the dialog's client coordinates, so
// controls of a nested dialog can be compared with the outer ones.
std::vector<std::string> PlatformDialogDriver::LayoutFaults() const {
    std::vector<std::string> faults;
    DialogChildren children{dialog_, {}};
    EnumChildWindows(dialog_, CollectVisibleChild, reinterpret_cast<LPARAM>(&children));
    RECT client{};
    GetClientRect(dialog_, &client);
    const auto boundsOf = [&](HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        // The rectangle is mapped as two points, from the screen to the dialog.
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const auto nameOf = [](HWND hwnd) {
        return WideToUtf8(ClassOf(hwnd)) + " " + std::to_string(GetDlgCtrlID(hwnd)) + " \"" +
               WideToUtf8(ShownCaption(WindowText(hwnd))) + "\"";
    };
    for (std::size_t i = 0; i < children.controls.size(); ++i) {
        HWND control = children.controls[i];
        const RECT r = boundsOf(control);
        // Windows without an area can neither cut a caption nor cover anything.
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom)
            faults.push_back(nameOf(control) + " " + RectText(r) + " runs past the dialog " + RectText(client));
        const std::u16string caption = ShownCaption(WindowText(control));
        const std::u16string cls = ClassOf(control);
        const DWORD type = GetWindowLongW(control, GWL_STYLE) & 0xF;
        const bool box = cls == u"Button" && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX ||
                                              type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON);
        const bool button = cls == u"Button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
        if (!caption.empty() && (box || button || cls == u"Static")) {
            HDC dc = GetDC(control);
            // The caption is measured in the font the control itself uses; the context's own font
            // would give another width.
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
            const int room = (r.right - r.left) - (box ? ScaleForUi(17) : button ? 2 * GetSystemMetrics(SM_CXEDGE) : 0);
            // Static text wraps at its width.
            const bool wraps = cls == u"Static";
            RECT text{0, 0, wraps ? room : 0, 0};
            DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
                      DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
            SelectObject(dc, old);
            ReleaseDC(control, dc);
            if (text.right > room || text.bottom > r.bottom - r.top)
                faults.push_back("the caption of " + nameOf(control) + " (" + std::to_string(text.right) + "x" +
                                 std::to_string(text.bottom) + ") does not fit it (" + std::to_string(r.right - r.left) +
                                 "x" + std::to_string(r.bottom - r.top) + ")");
        }
        for (std::size_t j = i + 1; j < children.controls.size(); ++j) {
            HWND other = children.controls[j];
            const RECT o = boundsOf(other);
            RECT both{};
            // Group boxes and nested dialogs are meant to surround other controls, so a pair with
            // one of them is no overlap.
            if (o.right > o.left && o.bottom > o.top && IntersectRect(&both, &r, &o) && !FramesOthers(control) &&
                !FramesOthers(other))
                faults.push_back(nameOf(control) + " " + RectText(r) + " and " + nameOf(other) + " " + RectText(o) +
                                 " overlap");
        }
    }
    return faults;
}

std::u16string PlatformDialogDriver::Caption() const {
    return WindowText(dialog_);
}

void PlatformDialogDriver::Fail(const std::string& what) const {
    throw ScriptFailure{what};
}

// Does the work of the dialog's own loop while a script runs inside that loop's idle call and
// keeps it from turning.
void PlatformDialogDriver::Pump() const {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit message was taken off the queue, so it is posted again for the outer loops,
            // and pumping stops.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        // IsDialogMessageW gives Tab, Enter, Escape and the access keys their meaning in a dialog.
        // The window is tested for every message because an earlier one may have closed it; the
        // remaining messages are then dispatched plainly.
        if (!IsWindow(dialog_) || !IsDialogMessageW(dialog_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

HWND PlatformDialogDriver::Control(int id) const {
    FoundChild found{id, nullptr};
    EnumChildWindows(dialog_, FindChildById, reinterpret_cast<LPARAM>(&found));
    // Since Fail throws, callers never get a null window.
    if (!found.window)
        Fail("the dialog has no control " + std::to_string(id));
    return found.window;
}

void PlatformDialogDriver::ClickAt(HWND control, POINT client, bool ctrl) {
    int id = GetDlgCtrlID(control);
    if (!IsWindowEnabled(control) || !IsWindowVisible(control))
        Fail("control " + std::to_string(id) + " is disabled or hidden");
    // The injected mouse acts on whatever window lies at that screen point. Asking beforehand
    // turns a click that would hit another window into a clear failure.
    if (WindowFromPoint(GuiHarness::OnScreen(control, client)) != control)
        Fail("control " + std::to_string(id) + " cannot be clicked there (covered or off the screen)");
    InjectClick(control, client, ctrl);
    Pump();
}

void PlatformDialogDriver::Click(int id) {
    HWND control = Control(id);
    ClickAt(control, CentreOf(control));
}

void PlatformDialogDriver::SetText(int id, const std::u16string& text) {
    HWND control = Control(id);
    if (!IsWindowEnabled(control) || !IsWindowVisible(control))
        Fail("control " + std::to_string(id) + " is disabled or hidden");
    // Lets the dialog move the focus itself, which also keeps its default button in step; a bare
    // SetFocus would not.
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    Pump();
    InjectText(control, text, [this] { Pump(); });
    // Reads the text back because an edit field may refuse or change characters, for instance one
    // that takes only digits or limits the length.
    if (WindowText(control) != text)
        Fail("control " + std::to_string(id) + " did not take \"" + WideToUtf8(text) + "\"");
}

void PlatformDialogDriver::Choose(int id, int index) {
    HWND control = Control(id);
    std::u16string cls = ClassOf(control);
    // The window class decides which family of messages applies, as the two kinds of list number
    // theirs differently.
    bool combo = cls == u"ComboBox";
    if (!combo && cls != u"ListBox")
        Fail("control " + std::to_string(id) + " is no list");
    LRESULT count = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count)
        Fail("control " + std::to_string(id) + " has no item " + std::to_string(index));
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (combo)
        SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(control));
    // Setting the selection by message does not notify the parent, so the notifications are sent
    // by hand: for a combo box the accepted choice first, then the change.
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(control));
    Pump();
}

void PlatformDialogDriver::PressKey(BYTE vk, bool shift, bool ctrl, bool alt) {
    InjectKeyPress(vk, shift, ctrl, alt);
    Pump();
}

std::u16string PlatformDialogDriver::ReadText(int id) const {
    return WindowText(Control(id));
}

bool PlatformDialogDriver::IsChecked(int id) const {
    // A box in the third, undetermined state counts as not checked.
    return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int PlatformDialogDriver::Selection(int id) const {
    HWND control = Control(id);
    // Anything that is not a combo box is asked as a list box. Without a selection the answer is
    // -1.
    return static_cast<int>(SendMessageW(control, ClassOf(control) == u"ComboBox" ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

bool PlatformDialogDriver::IsEnabled(int id) const {
    return IsWindowEnabled(Control(id)) != FALSE;
}

bool PlatformDialogDriver::IsVisible(int id) const {
    return IsWindowVisible(Control(id)) != FALSE;
}

std::string PlatformDialogDriver::Snapshot(const std::string& file) const {
    // A dialog that has already closed gives an empty path, which lets FailDialog ask without
    // checking.
    return IsWindow(dialog_) ? SaveSnapshot(dialog_, file) : std::string();
}

std::u16string PlatformDialogDriver::Folder() const {
    // The first call passes no buffer and learns the length with the terminating zero, the second
    // fetches the path. For a path of 7 characters, 8 are reserved and the last is cut off again.
    LRESULT needed = SendMessageW(dialog_, CDM_GETFOLDERPATH, 0, 0);
    if (needed <= 0)
        return {};
    std::u16string path(static_cast<std::size_t>(needed), u'\0');
    SendMessageW(dialog_, CDM_GETFOLDERPATH, path.size(), reinterpret_cast<LPARAM>(path.data()));
    path.resize(static_cast<std::size_t>(needed - 1));
    return path;
}

void PlatformDialogDriver::GoToFolder(const std::u16string& folder) {
    // Names the folder to the dialog directly, without typing it, and the pump then lets the
    // dialog take in the change.
    if (!platform::SetFolder(dialog_, folder.c_str()))
        Fail("no folder \"" + WideToUtf8(folder) + "\"");
    Pump();
}

void PlatformDialogDriver::ChooseType(int index) {
    Choose(kFileDlgTypeBox, index);
}

void PlatformDialogDriver::TypeFileName(const std::u16string& text) {
    SetText(kFileDlgNameBox, text);
}

// The names come in list order, so a position in the result is also the item's index; SelectFiles
// builds on that.
std::vector<std::u16string> PlatformDialogDriver::ListedNames() const {
    HWND list = Control(kFileDlgList);
    std::vector<std::u16string> names;
    for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
        // An error result is raised to 0, and the buffer has one character more because LB_GETTEXT
        // writes a terminating zero.
        LRESULT length = std::max<LRESULT>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0), 0);
        std::u16string name(static_cast<std::size_t>(length) + 1, u'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name.data()));
        name.resize(static_cast<std::size_t>(length));
        names.push_back(name);
    }
    return names;
}

void PlatformDialogDriver::SelectFiles(const std::vector<std::u16string>& names) {
    HWND list = Control(kFileDlgList);
    const std::vector<std::u16string> listed = ListedNames();
    bool first = true;
    for (const std::u16string& name : names) {
        auto at = std::find(listed.begin(), listed.end(), name);
        if (at == listed.end())
            Fail("the list has no \"" + WideToUtf8(name) + "\"");
        WPARAM index = static_cast<WPARAM>(at - listed.begin());
        // The item is scrolled into view before its rectangle is asked for, or the click could
        // fall outside the list.
        SendMessageW(list, LB_SETTOPINDEX, index, 0);
        RECT r{};
        SendMessageW(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
        // The first click is a plain one and replaces an earlier selection; the others hold Ctrl
        // and add to it.
        ClickAt(list, {r.left + 5, (r.top + r.bottom) / 2}, !first);
        first = false;
    }
}

void PlatformDialogDriver::ChooseCustomColor(int index) {
    if (index < 0 || index >= 16)
        Fail("no custom colour " + std::to_string(index));
    // Turns the index into column and row and aims near the cell's middle. Index 10 is column 2,
    // row 1, so the click goes to x = 50 + 12 - 2 = 60 and y = 21 + 10 - 2 = 29.
    ClickAt(Control(kColorDlgCustom),
            {(index % 8) * kColorCellWidth + kColorCellWidth / 2 - 2, (index / 8) * kColorCellHeight + kColorCellHeight / 2 - 2});
}

void PlatformDialogDriver::SetColor(COLORREF color) {
    SetText(kColorDlgRed, Utf8ToWide(std::to_string(GetRValue(color))));
    SetText(kColorDlgGreen, Utf8ToWide(std::to_string(GetGValue(color))));
    SetText(kColorDlgBlue, Utf8ToWide(std::to_string(GetBValue(color))));
    // The three fields were typed one after another, so the whole colour is compared at the end.
    // Only the low 24 bits count.
    if (ShownColor() != (color & 0xFFFFFF))
        Fail("the colour dialog did not take the colour");
}

COLORREF PlatformDialogDriver::ShownColor() const {
    auto channel = [this](int id) {
        // The leading "0" lets an empty field read as 0, where std::stoi would throw; "0255" still
        // reads as decimal 255.
        return static_cast<BYTE>(std::stoi("0" + WideToUtf8(ReadText(id))) & 0xFF);
    };
    return RGB(channel(kColorDlgRed), channel(kColorDlgGreen), channel(kColorDlgBlue));
}

void PlatformDialogDriver::AddToCustomColors() {
    Click(kColorDlgAdd);
}

// ---- DialogDriver

// Records help topics and program sounds; everything else goes to the services there were.
class DialogDriver::RecordingServices : public TBaseFormServices {
public:
    // Keeps only a reference, so the earlier services must outlive this object. The driver's
    // destructor installs them again through Previous().
    explicit RecordingServices(TBaseFormServices& previous) : previous_(previous) {}
    TBaseFormServices& Previous() { return previous_; }
    void ShowHelpTopic(int topic) override { Topics.push_back(topic); }
    void PlayEventSound(int event) override { Sounds.push_back(event); }
    bool HandleClipboardMessage(TMessage& message) override { return previous_.HandleClipboardMessage(message); }
    void PlaceFormNearBottom(TForm* form, int placement) override { previous_.PlaceFormNearBottom(form, placement); }
    void AddEntropy(std::uintptr_t value) override { previous_.AddEntropy(value); }
    std::vector<int> Topics;
    std::vector<int> Sounds;

private:
    TBaseFormServices& previous_;
};

namespace {

platform::backend::HeadlessScreen* HeadlessBackend() {
    // Null when another backend is in use; beeps are then not counted and Beeps returns an empty
    // list.
    return dynamic_cast<platform::backend::HeadlessScreen*>(&platform::backend::Current());
}

}  // namespace

DialogDriver::DialogDriver() {
    // The hooks capture this, so the driver must stay where it is as long as they are installed.
    // The former hooks are kept for the destructor.
    previous_ = std::exchange(ModalIdleHook, [this](TForm* form) { return Idle(form); });
    previousDialogHook_ = std::exchange(MessageDlgHook, [this](const TMessageDlgInfo& info) -> std::optional<int> {
        // Each message dialog is recorded, answered or not. Answers are used up from the front;
        // when none is left, no result is given here.
        dialogs_.push_back(info);
        if (dialogAnswers_.empty())
            return std::nullopt;
        int answer = dialogAnswers_.front();
        dialogAnswers_.erase(dialogAnswers_.begin());
        return answer;
    });
    // The services in force are taken over before the recording ones replace them.
    services_ = std::make_unique<RecordingServices>(BaseFormServices());
    SetBaseFormServices(services_.get());
    if (auto* screen = HeadlessBackend())
        beepsBefore_ = screen->Beeps().size();
}

// Puts back what the constructor and OnPlatformDialog replaced. With nested drivers the inner one
// must go first, since each restores the state it found. Anything still queued becomes a test
// failure, because it means that an expected dialog did not appear.
DialogDriver::~DialogDriver() {
    ModalIdleHook = previous_;
    if (platformHooked_)
        platform::SetModalIdleHook(previousPlatformHook_);
    for (const auto& [key, left] : platformScripts_)
        if (!left.empty())
            ADD_FAILURE() << left.size() << " script(s) for the platform dialog \"" << key << "\" never ran";
    MessageDlgHook = previousDialogHook_;
    SetBaseFormServices(&services_->Previous());
    if (!dialogAnswers_.empty())
        ADD_FAILURE() << dialogAnswers_.size() << " message dialog answer(s) never used";
    for (const auto& [key, left] : scripts_)
        if (!left.empty())
            ADD_FAILURE() << left.size() << " script(s) for \"" << key << "\" never ran";
}

void DialogDriver::OnModal(const std::string& classOrCaption, Script script) {
    // Scripts under one key are queued, and each modal run takes one: two calls with the same key
    // serve two successive dialogs.
    scripts_[classOrCaption].push_back(std::move(script));
}

void DialogDriver::AnswerMessages(std::vector<int> answers) {
    // The old object is destroyed before the new one is built. The assignment alone would do it
    // the other way round, and both would exist for a moment.
    messages_.reset();
    messages_ = std::make_unique<MessageBoxAnswers>(std::move(answers));
}

void DialogDriver::OnPlatformDialog(const std::string& caption, PlatformScript script) {
    platformScripts_[caption].push_back(std::move(script));
    // The platform hook is installed with the first such script, so a test without any leaves the
    // present hook alone.
    if (!platformHooked_) {
        previousPlatformHook_ = platform::SetModalIdleHook([this] { PlatformIdle(); });
        platformHooked_ = true;
    }
}

void DialogDriver::FailDialog(HWND dialog, const std::string& what) {
    // Caption and snapshot are taken while the dialog still stands, since EndDialog comes last.
    std::string label = WideToUtf8(PlatformDialogDriver(dialog).Caption());
    std::string path = PlatformDialogDriver(dialog).Snapshot("driver-platform-dialog.png");
    failures_.push_back(label + ": " + what);
    ADD_FAILURE() << "platform dialog \"" << label << "\": " << what << (path.empty() ? "" : " (snapshot " + path + ")");
    if (IsWindow(dialog))
        EndDialog(dialog, IDCANCEL);
}

// Called again and again while a platform modal loop waits. The first call for a dialog runs its
// script; later ones only count how long it stays open.
void DialogDriver::PlatformIdle() {
    // Closed dialogs are forgotten first, because the system may give their window handle to a new
    // dialog, which would then seem to be scripted already.
    for (auto it = platformRuns_.begin(); it != platformRuns_.end();)
        it = IsWindow(it->first) ? std::next(it) : platformRuns_.erase(it);
    HWND dialog = GetActiveWindow();
    if (!dialog || ClassOf(dialog) != WC_DIALOG) {
        // Another modal loop (a menu, a drag): whoever scripted those before, else it is let go.
        if (previousPlatformHook_) {
            previousPlatformHook_();
        } else {
            ADD_FAILURE() << "a modal loop waited for input without a script";
            EndMenu();
            ReleaseCapture();
            // Without an earlier hook nobody would ever end the loop, so menu, mouse capture and
            // modal dialogs are all let go and the test fails instead of hanging.
            platform::EndModalDialogs(IDCANCEL);
        }
        return;
    }
    RunState& state = platformRuns_[dialog];
    if (state.scripted) {
        // The script has returned but the dialog may need a few turns to close, so it fails only
        // after more than IdleLimit idle calls, and just once.
        if (++state.idle > IdleLimit && !state.failed) {
            state.failed = true;
            FailDialog(dialog, "left open by its script");
        }
        return;
    }
    // Marked before the script starts: a script can open another modal loop, and this function may
    // then be entered again for the same dialog.
    state.scripted = true;
    std::string caption = WideToUtf8(PlatformDialogDriver(dialog).Caption());
    auto found = platformScripts_.find(caption);
    // The caption must match the key exactly; there is no class name to fall back on as there is
    // for forms.
    if (found == platformScripts_.end() || found->second.empty()) {
        state.failed = true;
        FailDialog(dialog, "a platform dialog without a script");
        return;
    }
    // Taken off the queue before it runs, so a dialog with the same caption opened by the script
    // gets the next one.
    PlatformScript script = std::move(found->second.front());
    found->second.erase(found->second.begin());
    ran_.push_back(caption);
    PlatformDialogDriver driver(dialog);
    try {
        script(driver);
    } catch (const ScriptFailure& failure) {
        // Looked up anew, because a nested call may have removed the entry while the script ran.
        platformRuns_[dialog].failed = true;
        FailDialog(dialog, failure.what);
    }
}

void DialogDriver::AnswerMessageDialogs(std::vector<int> answers) {
    // Replaces answers that are still waiting instead of adding to them.
    dialogAnswers_ = std::move(answers);
}

const std::vector<int>& DialogDriver::HelpTopics() const {
    return services_->Topics;
}

const std::vector<int>& DialogDriver::Sounds() const {
    return services_->Sounds;
}

std::vector<UINT> DialogDriver::Beeps() const {
    auto* screen = HeadlessBackend();
    if (!screen)
        return {};
    std::vector<UINT> all = screen->Beeps();
    // The mark is limited to the present length, so a list that has become shorter gives an empty
    // result and not an invalid range.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(beepsBefore_, all.size())), all.end()};
}

const std::vector<MessageBoxAnswers::Call>& DialogDriver::MessageCalls() const {
    // Gives the returned reference something lasting to point to when AnswerMessages was not
    // called.
    static const std::vector<MessageBoxAnswers::Call> none;
    return messages_ ? messages_->Calls() : none;
}

// Only records and reports. Unlike FailDialog it does not close anything; Idle sets the modal
// result itself.
void DialogDriver::FailForm(TForm* form, const std::string& what) {
    std::string label = FormLabel(form);
    std::string path = FormDriver(form).Snapshot("", "driver-" + ClassNameOf(form) + ".png");
    failures_.push_back(label + ": " + what);
    ADD_FAILURE() << "form \"" << label << "\": " << what << (path.empty() ? "" : " (snapshot " + path + ")");
}

bool DialogDriver::Idle(TForm* form) {
    // The state belongs to the modal run and not to the form, so a form shown a second time starts
    // afresh and takes the next script.
    RunState& state = runs_[form->ModalRunId];
    if (state.failed) {
        // The form refused Cancel: its run ends now.
        runs_.erase(form->ModalRunId);
        return true;
    }
    if (!state.scripted) {
        // Set before the script runs, since its pumping or a nested dialog may lead back here for
        // the same run.
        state.scripted = true;
        std::vector<Script>* list = nullptr;
        for (const std::string& key : {FormLabel(form), ClassNameOf(form)})
            if (auto it = scripts_.find(key); it != scripts_.end() && !it->second.empty()) {
                // The label is tried before the class name, and a key whose scripts are used up is
                // passed over in favour of the other.
                list = &it->second;
                break;
            }
        if (!list) {
            FailForm(form, "a modal run without a script");
            state.failed = true;
            // Cancelling lets the form close in its ordinary way; if it is still open at the next
            // idle call, the failed branch above ends the run.
            form->ModalResult = mrCancel;
            return false;
        }
        Script script = std::move(list->front());
        // Removed from the queue before it is called, for the same reason as in PlatformIdle.
        list->erase(list->begin());
        ran_.push_back(FormLabel(form));
        FormDriver driver(form);
        try {
            script(driver);
        } catch (const ScriptFailure& failure) {
            // Nested modal runs use the same map while the script is running, so the entry is
            // searched for again and not assumed to exist.
            auto again = runs_.find(form->ModalRunId);
            if (again != runs_.end())
                again->second.failed = true;
            FailForm(form, failure.what);
            form->ModalResult = mrCancel;
        }
        return false;
    }
    // Idle calls count only while no result is set, because a form with a result is already
    // closing.
    if (form->ModalResult == mrNone && ++state.idle > IdleLimit) {
        FailForm(form, "left open by its script");
        state.failed = true;
        form->ModalResult = mrCancel;
    }
    return false;
}

void AnswerStringEdit(DialogDriver& driver, const std::u16string& text, bool ok) {
    // Only queues the script. The text and the flag are captured by value, as the script runs
    // later, when this call's arguments are gone.
    driver.OnModal("TStrEditForm", [text, ok](FormDriver& form) {
        form.SetText("Edt", text);
        if (ok)
            form.PressOk();
        else
            form.PressCancel();
    });
}

}  // namespace testing_support
