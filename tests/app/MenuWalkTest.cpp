// Every item of the menu bar, chosen in the running program with a short document open: each
// dialog it opens is looked at and closed with Esc. A dialog whose caption still holds a format
// mark ("%s") or an unnamed language ("ID:"), or whose controls leave its client area, fails the
// walk; so do two items of one menu with the same access key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../shell/FakeOpener.h"
#include "ProgramWorld.h"
#include "commands/Command.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "framework/controls/ScrollingControls.h"
#include "framework/forms/Forms.h"
#include "framework/forms/MessageDialogs.h"
#include "platform/Dialogs.h"
#include "platform/Menus.h"
#include "platform/User.h"
#include "platform/core/Input.h"
#include "shell/documents/DocDisp.h"
#include "shell/mainwindow/MainForm.h"

namespace {

// Idle passes a dialog gets to close after its Esc before the walk closes it itself.
constexpr int kEscWaits = 20;

std::string WindowCaption(HWND window) {
    char16_t text[512] = {};
    GetWindowTextW(window, text, 511);
    return WideToUtf8(text);
}

// What is wrong with a caption: a format mark or a language shown by its number.
std::string CaptionFault(const std::string& caption) {
    if (caption.find("%s") != std::string::npos || caption.find("%d") != std::string::npos)
        return "a format mark in the caption \"" + caption + "\"";
    if (caption.find("ID:") != std::string::npos)
        return "an unnamed language in the caption \"" + caption + "\"";
    return {};
}

// The upper-cased access key of a menu caption, 0 when it has none.
char16_t AccessKeyOf(const std::string& caption) {
    const std::u16string text = Utf8ToWide(caption);
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'&') {
            if (text[i + 1] != u'&')
                return static_cast<char16_t>(std::towupper(text[i + 1]));
            ++i;
        }
    return 0;
}

// A parent whose children may lie beyond its edges because it scrolls them into view.
bool Scrolls(HWND window) {
    if (dynamic_cast<TScrollBox*>(ControlOfWindow(window)))
        return true;
    return (GetWindowLongW(window, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) != 0;
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Visible controls of a dialog, windowed or not, that do not lie inside the client area of the
// window they sit in (the dialog itself for the top ones): they are cut off where the user
// would look for them. Children of scrolling windows are left alone.
void ControlsOutside(HWND parent, std::vector<std::string>& faults) {
    RECT client{};
    GetClientRect(parent, &client);
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    const bool scrolls = Scrolls(parent);
    auto check = [&](RECT box, const std::string& name) {
        OffsetRect(&box, -origin.x, -origin.y);
        if (!scrolls && (box.left < 0 || box.top < 0 || box.right > client.right || box.bottom > client.bottom))
            faults.push_back("control " + name + " (" + RectText(box) + ") leaves the client area " +
                             std::to_string(client.right) + "x" + std::to_string(client.bottom));
    };
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        RECT box{};
        GetWindowRect(child, &box);
        TControl* control = ControlOfWindow(child);
        check(box, control && !control->Name().empty() ? control->Name() : "\"" + WindowCaption(child) + "\"");
        ControlsOutside(child, faults);
    }
    // Controls without windows of their own (labels, bevels, pictures).
    if (auto* owner = dynamic_cast<TWinControl*>(ControlOfWindow(parent)))
        for (int k = 0; k < owner->ChildCount(); ++k) {
            TControl* control = owner->ChildAt(k);
            if (!control || !control->Visible || dynamic_cast<TWinControl*>(control))
                continue;
            const POINT at = control->ClientToScreenPoint({0, 0});
            check(RECT{at.x, at.y, at.x + control->Width(), at.y + control->Height()}, control->Name());
        }
}

class MenuWalk : public app_tests::ProgramWorld {
protected:
    static bool Listed(model::TDoc& document) {
        const std::vector<model::TDoc*> open = DocDispatcher().Documents();
        return std::find(open.begin(), open.end(), &document) != open.end();
    }

    // Looks at a dialog once: its caption and where its controls lie.
    void Inspect(HWND dialog, const std::string& item) {
        if (!inspected_.insert(dialog).second)
            return;
        const std::string caption = WindowCaption(dialog);
        std::vector<std::string> faults;
        if (const std::string fault = CaptionFault(caption); !fault.empty())
            faults.push_back(fault);
        ControlsOutside(dialog, faults);
        for (const std::string& fault : faults)
            ADD_FAILURE() << item << ": dialog \"" << caption << "\": " << fault;
        ++dialogs_;
    }

    // Esc to the dialog's focused control; after that the dialog has kEscWaits idle passes to go.
    // True when the walk gives up on it and ends its run.
    // A dialog that asks before it closes (a wizard's "Are you sure ...?") is answered No by the
    // walk and stays: that is no fault.
    bool Escape(HWND dialog, const std::string& item) {
        int& waits = waits_[dialog];
        if (waits == 0) {
            messagesAtEsc_[dialog] = messagesShown_;
            platform::user::InjectKey(VK_ESCAPE, false);
            platform::user::InjectKey(VK_ESCAPE, true);
        }
        if (++waits <= kEscWaits)
            return false;
        if (messagesShown_ == messagesAtEsc_[dialog])
            stuck_.push_back(item + ": \"" + WindowCaption(dialog) + "\"");
        return true;
    }

    // Chooses the item as a click in its menu would, with every dialog it opens looked at and
    // closed; the tool windows it shows are looked at too.
    void Choose(TMenuItem* item, const std::string& path) {
        current_ = path;
        commands::CommandManager().MenuItemClick(item);
        Settle();
        for (HWND window : VisibleToolWindows())
            Inspect(window, path);
    }

    // Visible top-level windows of the program other than the main window and its menus.
    static std::vector<HWND> VisibleToolWindows() {
        std::vector<HWND> found;
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto& list = *reinterpret_cast<std::vector<HWND>*>(data);
                if (window != MainForm->Handle() && IsWindowVisible(window) &&
                    dynamic_cast<TForm*>(ControlOfWindow(window)))
                    list.push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    // The items of a menu in order, each with its path; an item holding a sub-menu is not
    // chosen itself. Items of one menu must not share an access key.
    void Collect(TMenuItem* parent, const std::string& path, std::vector<std::pair<TMenuItem*, std::string>>& out) {
        std::map<char16_t, std::string> keys;
        for (int i = 0; i < parent->GetCount(); ++i) {
            TMenuItem* item = parent->GetItem(i);
            if (!item->Visible() || item->IsSeparator())
                continue;
            const std::string here = path + " > " + item->Caption();
            if (const char16_t key = AccessKeyOf(item->Caption())) {
                auto [at, fresh] = keys.emplace(key, item->Caption());
                EXPECT_TRUE(fresh) << path << ": \"" << at->second << "\" and \"" << item->Caption()
                                   << "\" share an access key";
            }
            if (item->GetCount() > 0)
                Collect(item, here, out);
            else if (item->Tag > 0)
                out.emplace_back(item, here);
        }
    }

    std::string current_;
    std::set<HWND> inspected_;
    std::map<HWND, int> waits_, messagesAtEsc_;
    int messagesShown_ = 0;
    std::vector<std::string> stuck_;
    int dialogs_ = 0;
};

// Commands the walk leaves out: they end the program or close its documents, or change how the
// mouse acts on the text (the mouse tools).
bool LeftOut(int tag) {
    static const std::set<int> kLeftOut = {140, 160, 360, 1315, 1316, 90300, 90400};
    return kLeftOut.count(tag) > 0 || (tag >= 90105 && tag <= 90113) || (tag >= 700 && tag <= 706);
}

TEST_F(MenuWalk, EveryItemOfTheMenuBarOpensADialogThatFitsAndCloses) {
    // No desktop helper can open pages, folders or mail here: the items that need one say so.
    FakeOpener opener;
    opener.ExitWith(3);
    FakeOpener mailer("xdg-email");
    mailer.ExitWith(3);
    Run([&](model::TDoc& document) {
        app_tests::Type(document, "Walking every menu item of the program.");
        Settle();
        commands::TCommandManager& manager = commands::CommandManager();

        const auto previousForms = std::exchange(ModalIdleHook, [this](TForm* form) {
            Inspect(form->Handle(), current_);
            return Escape(form->Handle(), current_);
        });
        const auto previousPlatform = platform::SetModalIdleHook([this] {
            HWND active = GetActiveWindow();
            if (active && active != MainForm->Handle() && !dynamic_cast<TForm*>(ControlOfWindow(active))) {
                Inspect(active, current_);
                if (Escape(active, current_))
                    EndDialog(active, IDCANCEL);
                return;
            }
            // A menu or a drag waiting for the mouse: let go.
            EndMenu();
            ReleaseCapture();
        });
        const auto previousMessages = std::exchange(MessageDlgHook, [&](const TMessageDlgInfo& info) -> std::optional<int> {
            if (const std::string fault = CaptionFault(info.Caption); !fault.empty())
                ADD_FAILURE() << current_ << ": message: " << fault;
            if (info.Text.find("%s") != std::string::npos)
                ADD_FAILURE() << current_ << ": message with a format mark: " << info.Text;
            ++messagesShown_;
            // Cancel where the message offers it, else No, else OK: the walk changes nothing.
            if (info.Buttons & ButtonBit(mbCancel))
                return mrCancel;
            return (info.Buttons & ButtonBit(mbNo)) ? MsgDlgButtonResults[mbNo] : mrOk;
        });

        TMenuItem* bar = MainForm->MainMenu->Items();
        int chosen = 0;
        for (int top = 0; top < bar->GetCount(); ++top) {
            TMenuItem* menu = bar->GetItem(top);
            // The menu opens: its states, lists and captions as the user sees them.
            manager.UpdateMenu(MainForm->MainMenu);
            std::vector<std::pair<TMenuItem*, std::string>> items;
            Collect(menu, menu->Caption(), items);
            for (const auto& [item, path] : items) {
                if (LeftOut(item->Tag))
                    continue;
                manager.UpdateMenu(MainForm->MainMenu);
                if (!item->Enabled() || !item->Visible())
                    continue;
                Choose(item, path);
                ++chosen;
                // The next item works on the text again, not on a document this one opened.
                if (ActiveDocument() != &document && Listed(document))
                    DocDispatcher().Activate(document, false);
                Settle();
            }
        }
        ModalIdleHook = previousForms;
        platform::SetModalIdleHook(previousPlatform);
        MessageDlgHook = previousMessages;
        for (const std::string& item : stuck_)
            ADD_FAILURE() << "Esc left the dialog open: " << item;
        EXPECT_GT(chosen, 100);
        EXPECT_GT(dialogs_, 40);
        RecordProperty("items", chosen);
        RecordProperty("dialogs", dialogs_);
    });
}

}  // namespace
