// Every item of the menu bar, chosen in the running program with a short document open: each
// dialog it opens is looked at and closed with Esc. A dialog whose caption still holds a format
// mark ("%s") or an unnamed language ("ID:"), or whose controls leave its client area, fails the
// walk; so do two items of one menu with the same access key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../files/PictureFixtures.h"
#include "../shell/FakeOpener.h"
#include "ProgramWorld.h"
#include "commands/Command.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "framework/controls/ScrollingControls.h"
#include "framework/forms/Forms.h"
#include "framework/forms/MessageDialogs.h"
#include "panels/ControlBrd.h"
#include "platform/Dialogs.h"
#include "platform/Menus.h"
#include "platform/User.h"
#include "platform/core/Input.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "commands/CommandBar.h"
#include "framework/controls/ScrollBarEx.h"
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

// Commands the walk leaves out: they end the program or close its documents, or change how the
// mouse acts on the text (the mouse tools).
bool LeftOut(int tag) {
    static const std::set<int> kLeftOut = {140, 160, 360, 1315, 1316, 1427, 90300, 90400};
    return kLeftOut.count(tag) > 0 || (tag >= 90105 && tag <= 90113) || (tag >= 700 && tag <= 706);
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

    // Installs the walk's answers: each dialog is looked at and closed with Esc, a menu or drag
    // waiting for the mouse is let go, and each message is looked at and cancelled.
    void Hook() {
        previousForms_ = std::exchange(ModalIdleHook, [this](TForm* form) {
            Inspect(form->Handle(), current_);
            return Escape(form->Handle(), current_);
        });
        previousPlatform_ = platform::SetModalIdleHook([this] {
            HWND active = GetActiveWindow();
            if (active && active != MainForm->Handle() && !dynamic_cast<TForm*>(ControlOfWindow(active))) {
                Inspect(active, current_);
                if (Escape(active, current_))
                    EndDialog(active, IDCANCEL);
                return;
            }
            EndMenu();
            ReleaseCapture();
        });
        previousMessages_ = std::exchange(MessageDlgHook, [this](const TMessageDlgInfo& info) -> std::optional<int> {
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
    }
    // Puts the earlier answers back and fails on every dialog Esc left open, however the walk ends.
    struct Unhooking {
        MenuWalk* walk;
        ~Unhooking() { walk->Unhook(); }
    };
    void Unhook() {
        ModalIdleHook = previousForms_;
        platform::SetModalIdleHook(previousPlatform_);
        MessageDlgHook = previousMessages_;
        for (const std::string& item : stuck_)
            ADD_FAILURE() << "Esc left the dialog open: " << item;
        stuck_.clear();
    }

    // An item that does something: the indexes leading to it, the captions on the way, and its
    // command or, without one, its caption (captions of commands change with the state).
    struct Leaf {
        std::vector<int> at;
        std::string path, caption;
        int command = 0;
    };
    // The items of a menu that do something (with commandsOnly, only those of a command) in
    // order, each with its way there; an item holding a sub-menu is not chosen itself. Items of
    // one menu must not share an access key.
    static void Leaves(TMenuItem* parent, std::vector<int>& at, const std::string& path, bool commandsOnly,
                       std::vector<Leaf>& out) {
        std::map<char16_t, std::string> keys;
        for (int i = 0; i < parent->GetCount(); ++i) {
            TMenuItem* item = parent->GetItem(i);
            if (!item->Visible() || item->IsSeparator())
                continue;
            const std::string here = path + " > " + item->Caption();
            if (const char16_t key = AccessKeyOf(item->Caption())) {
                auto [found, fresh] = keys.emplace(key, item->Caption());
                EXPECT_TRUE(fresh) << path << ": \"" << found->second << "\" and \"" << item->Caption()
                                   << "\" share an access key";
            }
            at.push_back(i);
            if (item->GetCount() > 0)
                Leaves(item, at, here, commandsOnly, out);
            else if ((item->Tag > 0 || (item->OnClick && !commandsOnly)) && !LeftOut(item->Tag))
                out.push_back({at, here, item->Caption(), item->Tag});
            at.pop_back();
        }
    }
    // The item of a leaf's way in a menu opened again, null when that menu has no such item.
    static TMenuItem* ItemAt(TMenuItem* root, const Leaf& leaf) {
        TMenuItem* item = root;
        for (int index : leaf.at) {
            if (!item || index >= item->GetCount())
                return nullptr;
            item = item->GetItem(index);
        }
        if (!item || (leaf.command > 0 ? item->Tag != leaf.command : item->Caption() != leaf.caption))
            return nullptr;
        return item;
    }
    // Chooses every enabled item of the menu open() opens, each on a menu opened afresh, with
    // restore() run after each; returns how many were chosen.
    int WalkPopup(const std::string& name, const std::function<TPopupMenu*()>& open, const std::function<void()>& restore) {
        TPopupMenu* menu = open();
        if (!menu) {
            ADD_FAILURE() << name << ": no menu opened";
            return 0;
        }
        if (menu->OnPopup)
            menu->OnPopup(menu);
        std::vector<Leaf> leaves;
        std::vector<int> at;
        Leaves(menu->Items(), at, name, false, leaves);
        EXPECT_FALSE(leaves.empty()) << name;
        int chosen = 0;
        for (const Leaf& leaf : leaves) {
            menu = open();
            if (!menu)
                break;
            if (menu->OnPopup)
                menu->OnPopup(menu);
            TMenuItem* item = ItemAt(menu->Items(), leaf);
            if (!item || !item->Enabled())
                continue;
            current_ = leaf.path;
            item->Click();
            Settle();
            for (HWND window : VisibleToolWindows())
                Inspect(window, leaf.path);
            ++chosen;
            restore();
        }
        return chosen;
    }
    // The context menus of a control and the controls inside it, each with where it is.
    static void ContextMenusUnder(TWinControl& control, const std::string& name,
                                 std::vector<std::pair<std::string, TPopupMenu*>>& out) {
        if (TPopupMenu* menu = control.GetContextMenu())
            out.emplace_back(name + " (" + (control.Name().empty() ? control.ClassType()->Name : control.Name()) + ")",
                             menu);
        for (int k = 0; k < control.ChildCount(); ++k)
            if (auto* child = dynamic_cast<TWinControl*>(control.ChildAt(k)))
                ContextMenusUnder(*child, name, out);
    }

    std::function<bool(TForm*)> previousForms_;
    platform::ModalIdleHook previousPlatform_;
    std::function<std::optional<int>(const TMessageDlgInfo&)> previousMessages_;
    std::string current_;
    std::set<HWND> inspected_;
    std::map<HWND, int> waits_, messagesAtEsc_;
    int messagesShown_ = 0;
    std::vector<std::string> stuck_;
    int dialogs_ = 0;
};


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
        Hook();
        Unhooking unhooking{this};
        TMenuItem* bar = MainForm->MainMenu->Items();
        int chosen = 0;
        for (int top = 0; top < bar->GetCount(); ++top) {
            TMenuItem* menu = bar->GetItem(top);
            // The menu opens: its states, lists and captions as the user sees them.
            manager.UpdateMenu(MainForm->MainMenu);
            std::vector<Leaf> items;
            std::vector<int> at;
            Leaves(menu, at, menu->Caption(), true, items);
            for (const Leaf& leaf : items) {
                manager.UpdateMenu(MainForm->MainMenu);
                TMenuItem* item = ItemAt(menu, leaf);
                if (!item || !item->Enabled() || !item->Visible())
                    continue;
                Choose(item, leaf.path);
                ++chosen;
                // The next item works on the text again, not on a document this one opened.
                if (ActiveDocument() != &document && Listed(document))
                    DocDispatcher().Activate(document, false);
                Settle();
            }
        }
        EXPECT_GT(chosen, 100);
        EXPECT_GT(dialogs_, 40);
        RecordProperty("items", chosen);
        RecordProperty("dialogs", dialogs_);
    });
}

// A document with something of each kind the document window's context menu tells apart: plain
// text with a misspelt word, a hyperlink, a field, a table and an inline picture.
std::string ContextMenuDocument() {
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Plain words and a mispelled wurd here.\\par"
           "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}{\\fldrslt linked words}} after\\par "
           "Today is {\\field{\\*\\fldinst DATE}{\\fldrslt 1/2/2020}} here\\par"
           "\\trowd\\cellx2000\\cellx4000\\pard\\intbl first\\cell second\\cell\\row"
           "\\pard {\\pict\\pngblip\\picw16\\pich16\\picwgoal240\\pichgoal240 " +
           picture_fixtures::Hex(picture_fixtures::PngBytes(16, 16)) + "}\\par\\pard last\\par}";
}

// Each item of every right-click menu: the document window's for each kind of place, its rulers'
// and scroll bars', the toolbar band's, the document bar's and the side panel pages'. Each item
// is chosen on a freshly opened menu with the place set up again and the text as it was, and its
// dialogs are held to the same rules as the menu bar's.
TEST_F(MenuWalk, EveryItemOfTheRightClickMenusOpensADialogThatFitsAndCloses) {
    FakeOpener opener;
    opener.ExitWith(3);
    FakeOpener mailer("xdg-email");
    mailer.ExitWith(3);
    const std::filesystem::path file = root.Path() / "context.rtf";
    std::ofstream(file) << ContextMenuDocument();
    Run(
        [&](model::TDoc& document) {
            proofing::RestartBackgroundSpellcheck(document);
            for (int i = 0; i < 1000 && document.backgroundSpellState == proofing::kSpellRunning; ++i)
                proofing::BackgroundSpellcheckTick(document);
            Settle();
            Hook();
            Unhooking unhooking{this};
            int chosen = 0;
            // The text as it was and the walk's document in front, before each item.
            const auto restore = [&] {
                if (ActiveDocument() != &document && Listed(document))
                    DocDispatcher().Activate(document, false);
                if (document.Modified())
                    document.UndoAll();
                document.selectedShapes.clear();
                Settle();
            };

            // The document window's menu, as the menu key opens it at the caret or the selection,
            // or as a right click opens it on what lies under the pointer.
            docwindow::TDocForm* form = docwindow::DocFormOf(document);
            ASSERT_NE(form, nullptr);
            const auto byKey = [&](int paragraph, int start, int end) -> std::function<void()> {
                return [&document, form, paragraph, start, end] {
                    document.SetSelection(paragraph, start, 0, end, paragraph);
                    document.cursor = model::DocPosition{paragraph, end, 0, 0};
                    document.SelectionChanged();
                    Settle();
                    SendMessageW(form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->Handle()), -1);
                };
            };
            // The click lands just right of where the caret stands before the character, halfway
            // down its line.
            const auto byClick = [&](int paragraph, int offset) -> std::function<void()> {
                return [&document, form, paragraph, offset] {
                    document.CollapseSelection(0);
                    document.SetCursor(paragraph, offset, 0, 0);
                    document.UpdateCaretShape();
                    document.ComputeCaretPosition();
                    Settle();
                    const int x = form->TextArea.left + document.caret.position.x - document.scroll.x + 3;
                    const int y = form->TextArea.top + document.caret.position.y - document.scroll.y +
                                  document.caret.metrics.height / 2;
                    form->RightButtonDown(x, y, MK_RBUTTON);
                };
            };
            // Where a text starts, as paragraph and offset.
            const auto find = [&](const char16_t* text) {
                for (int p = 0; p < document.ParagraphCount(); ++p)
                    if (const std::size_t at = document.Paragraph(p)->WideText().find(text); at != std::u16string::npos)
                        return std::pair<int, int>{p, static_cast<int>(at)};
                ADD_FAILURE() << "no " << WideToUtf8(text) << " in the document";
                return std::pair<int, int>{0, 0};
            };
            const auto [plain, plainAt] = find(u"Plain");
            const auto [misspelt, misspeltAt] = find(u"wurd");
            const auto [link, linkAt] = find(u"linked");
            const auto [field, fieldAt] = find(u"Today is ");
            const auto [cell, cellAt] = find(u"second");
            int picture = 0;
            while (picture + 1 < document.ParagraphCount() && !document.GetShapeAt(model::DocPosition{picture, 0, 0, 0}))
                ++picture;
            const std::pair<const char*, std::function<void()>> places[] = {
                {"plain text", byKey(plain, plainAt + 2, plainAt + 2)},
                {"selected text", byKey(plain, plainAt, plainAt + 5)},
                {"misspelt word", byKey(misspelt, misspeltAt + 2, misspeltAt + 2)},
                {"hyperlink", byKey(link, linkAt + 2, linkAt + 2)},
                {"table", byKey(cell, cellAt + 2, cellAt + 2)},
                {"field", byClick(field, fieldAt + 11)},
                {"picture", byClick(picture, 0)},
            };
            for (const auto& [name, place] : places) {
                const auto open = [&, place = place]() -> TPopupMenu* {
                    restore();
                    commands::TCommandManager& manager = commands::CommandManager();
                    delete manager.mergedPopup;
                    manager.mergedPopup = nullptr;
                    TPopupMenu* spelling = form->SpellMenu;
                    place();
                    Settle();
                    if (manager.mergedPopup)
                        return manager.mergedPopup;
                    return form->SpellMenu != spelling ? form->SpellMenu : nullptr;
                };
                chosen += WalkPopup(std::string("document window (") + name + ")", open, restore);
            }
            if (!Listed(document))
                return;
            restore();
            const auto fixed = [](TPopupMenu* menu) { return [menu]() { return menu; }; };
            chosen += WalkPopup("horizontal ruler", fixed(form->Ruler->GetContextMenu()), restore);
            chosen += WalkPopup("vertical scroll bar", fixed(form->VertScrollBar->GetContextMenu()), restore);
            chosen += WalkPopup("toolbar band", fixed(MainForm->Band->GetContextMenu()), restore);
            chosen += WalkPopup("document bar", fixed(MainForm->GetPopupMenu("DOCBAR")), restore);

            // The side panel: each page shown in turn, and the menus of the board and its pages.
            if (!panels::GetControlBoard())
                commands::CommandManager().ExecuteCommand(6500);
            Settle();
            ASSERT_NE(panels::GetControlBoard(), nullptr);
            std::vector<std::pair<std::string, TPopupMenu*>> panelMenus;
            for (int page = 0; page < panels::kBoardPageCount; ++page) {
                if (panels::TControlBoard* board = panels::GetControlBoard())
                    board->ShowPage(page);
                Settle();
                if (TWinControl* control = panels::BoardPageControl(page))
                    ContextMenusUnder(*control, std::string("side panel page ") + panels::PageName(page), panelMenus);
            }
            if (panels::TControlBoard* board = panels::GetControlBoard())
                panelMenus.emplace_back("Control Board", board->Popup());
            std::set<TPopupMenu*> walked;
            for (const auto& [name, menu] : panelMenus)
                if (walked.insert(menu).second)
                    chosen += WalkPopup(name, fixed(menu), restore);
            EXPECT_GT(chosen, 60);
            RecordProperty("items", chosen);
            RecordProperty("dialogs", dialogs_);
        },
        {Utf8ToWide(file.string())});
}

}  // namespace
