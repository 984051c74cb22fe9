/*
 * Runs the dialog that gives hot keys to commands, fonts, font sizes and colours.
 * ShowHotKeysDialog copies the key manager's bindings, lets the button handlers change the manager
 * directly, and puts the copies back unless the dialog ends with OK. A click on a category refills
 * the command list and then calls CmdLstBxClick, which shows the keys of the selected line and
 * sets the buttons. Handlers that change keys finish with that same call, so the lists and buttons
 * follow the manager. Lines carry their meaning as list objects, except font names, which are read
 * from the text.
 */
#include "commands/HotKeysFrm.h"

#include <algorithm>
#include <cstdint>

#include "commands/AssignedHotKeys.h"
#include "commands/ChooseHotKey.h"
#include "commands/CommandBar.h"
#include "commands/Toolbars.h"
#include "framework/SysUtils.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "platform/GdiText.h"
#include "framework/controls/ComCtrls.h"
#include "framework/controls/StdCtrls.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "model/Colors.h"

namespace commands {

const TClass THotKeysFrmClass{"THotKeysFrm", &TStdDlgFormClass, &CreateComponent<THotKeysFrm>, {}, {}, {}};

namespace {

// Categories 0 to 30 serve as bit numbers in a 32-bit mask. 32 is outside that range, so
// CatLstBxClick must test for it before it shifts.
constexpr int kAllCommands = 32;
constexpr const char* kAllCommandsText = "All Commands";
constexpr TColor kSelectedLine = 0xF1CDA8;
constexpr TColor kWhite = 0xFFFFFF;
// The set top byte keeps this apart from any 24-bit colour. It goes through the list object as a
// negative 32-bit number and is cast back to unsigned in DrawCommand before it is compared.
constexpr std::uint32_t kNoColor = 0xFF000000u;

// "%g" drops trailing zeros, so 10.5 gives "10.5" and 12.0 gives "12".
std::string GeneralNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Fills a list of keys (objects the keys) or "(None)", enabled with the first line selected
// when it has keys.
void ShowKeys(TListBox* list, const std::vector<HotKeyCode>& keys, bool enableWithKeys) {
    list->Items.Clear();
    // The key code travels as the line's object, from which RmvBtnClick reads it back; the text is
    // for display.
    for (HotKeyCode key : keys)
        list->Items.AddObject(THotKeyManager::KeyText(key), AsObject(static_cast<std::intptr_t>(key)));
    if (keys.empty())
        list->Items.Add("(None)");
    // A list without keys stays disabled with nothing selected, so its "(None)" line, which has no
    // key behind it, cannot be picked for removal.
    const bool on = enableWithKeys && !keys.empty();
    list->SetEnabled(on);
    list->SetColor(on ? clWindow : clBtnFace);
    if (on)
        list->SetItemIndex(0);
}

}  // namespace

THotKeysFrm::THotKeysFrm(TComponent* owner) : TStdDlgForm(owner) {
    SetHelpTopic(21900);
}

void THotKeysFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    // The caption the resource gave is the form\'s caption too (the window is made later).
    if (Caption.empty())
        Caption = GetTextW();
    CatLstBx = FindComponentAs<TListBox>(this, "CatLstBx");
    CmdLstBx = FindComponentAs<TListBox>(this, "CmdLstBx");
    AssignedLstBx = FindComponentAs<TListBox>(this, "AssignedLstBx");
    OriginalLstBx = FindComponentAs<TListBox>(this, "OriginalLstBx");
    RmvBtn = FindComponentAs<TButton>(this, "RmvBtn");
    ChooseBtn = FindComponentAs<TButton>(this, "ChooseBtn");
    AssignBtn = FindComponentAs<TButton>(this, "AssignBtn");
    RestoreBtn = FindComponentAs<TButton>(this, "RestoreBtn");
    RestoreAllBtn = FindComponentAs<TButton>(this, "RestoreAllBtn");
    HotKeyListBtn = FindComponentAs<TButton>(this, "HotKeyListBtn");
    HotKey = FindComponentAs<THotKey>(this, "HotKey");
    // With a control missing, no handler is attached and no list is filled. The other methods use
    // these pointers without a test, apart from the one CheckClose makes for AssignBtn.
    if (!CatLstBx || !CmdLstBx || !AssignedLstBx || !OriginalLstBx || !RmvBtn || !ChooseBtn || !AssignBtn ||
        !RestoreBtn || !RestoreAllBtn || !HotKeyListBtn || !HotKey)
        return;

    CatLstBx->SetItemHeight(ScaleForUi(13));
    // Integer arithmetic: 13 * 16 / 7 is 208 / 7, which gives 29 before scaling.
    CmdLstBx->SetItemHeight(ScaleForUi(13 * 16 / 7));
    // Measured as the line is added, before its object is set: the line is known by its text.
    CatLstBx->OnMeasureItem = [](TWinControl* control, int index, int& height) {
        auto* list = static_cast<TListBox*>(control);
        // "All Commands" gets twice the height because DrawCategory paints a dividing bar in its
        // upper half and the text in the lower.
        height = ScaleForUi(list->Items.Get(index) == kAllCommandsText ? 26 : 13);
    };
    CatLstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) {
        DrawCategory(index, rect, state);
    };
    CmdLstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) {
        DrawCommand(index, rect, state);
    };
    // A line cut short shows its whole text as the list's hint.
    CmdLstBx->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
        const int index = CmdLstBx->ItemAtPos(POINT{x, y});
        std::string hint;
        if (index >= 0) {
            const RECT client = CmdLstBx->ClientArea();
            int room = client.right - client.left;
            // When the lines together are higher than the client area, the width of a vertical
            // scroll bar is taken off: 20 lines of 29 pixels need 580, more than a list 400 high
            // can show.
            if (CmdLstBx->Items.Count() * std::max(1, CmdLstBx->ItemHeight()) > client.bottom - client.top)
                room -= GetSystemMetrics(SM_CXVSCROLL);
            // Drawing changes the canvas font, so the list's own font is set again before the text
            // is measured.
            CmdLstBx->Canvas.Font()->Assign(&CmdLstBx->Font);
            const std::u16string text = CmdLstBx->Items.GetWide(index);
            const int picture = IconSize > 0 ? IconSize : ScaleForUi(16);
            // The 11 is the 4 before the picture plus the 7 after it, the same offsets DrawCommand
            // uses to place the text.
            if (CmdLstBx->Canvas.TextWidthW(text) + picture + ScaleForUi(11) >= room)
                hint = WideToUtf8(text);
        }
        // Set on each move, also to an empty string, so that the hint of a line left behind does
        // not linger.
        CmdLstBx->Hint = hint;
    };
    CatLstBx->OnClick = [this](TObject*) { CatLstBxClick(); };
    CmdLstBx->OnClick = [this](TObject*) { CmdLstBxClick(); };
    HotKey->OnChange = [this](TObject*) { UpdateAssignButton(); };
    AssignBtn->OnClick = [this](TObject*) { AssignBtnClick(); };
    RmvBtn->OnClick = [this](TObject*) { RmvBtnClick(); };
    RestoreBtn->OnClick = [this](TObject*) { RestoreBtnClick(); };
    RestoreAllBtn->OnClick = [this](TObject*) { RestoreAllBtnClick(); };
    ChooseBtn->OnClick = [this](TObject*) { ChooseBtnClick(); };
    HotKeyListBtn->OnClick = [](TObject*) { ShowAssignedHotKeys(); };

    CatLstBx->Items.Clear();
    // Categories 7 to 9 get no line of their own. Since lines and category numbers therefore
    // differ from there on, the number is stored as the line's object.
    for (int category = 0; category <= 30; ++category)
        if (category < 7 || category > 9)
            CatLstBx->Items.AddObject(CategoryDisplayName(category), AsObject(category));
    CatLstBx->Items.AddObject(kAllCommandsText, AsObject(kAllCommands));
    const char* const values[] = {"Fonts", "Font Sizes", "Font Colors", "Highlight Colors"};
    // Value lists take negative objects: list 0 becomes -1 and list 3 becomes -4. ValueList()
    // reverses this with the same formula, as -1 - (-4) is 3.
    for (int list = 0; list < kValueKeyListCount; ++list)
        CatLstBx->Items.AddObject(values[list], AsObject(-1 - list));
    CatLstBx->SetItemIndex(0);
    // Called directly to fill the command list for the first category, which in turn sets the key
    // lists and buttons.
    CatLstBxClick();
}

int THotKeysFrm::Category() {
    const int index = CatLstBx->GetItemIndex();
    // Without a selection this answers 0, an ordinary category, so ValueCategory() is false then.
    return index < 0 ? 0 : static_cast<int>(OfObject(CatLstBx->Items.GetObject(index)));
}

CommandId THotKeysFrm::SelectedCommand() {
    const int index = CmdLstBx->GetItemIndex();
    // Valid for command categories only; in a value category the object holds a size or a colour
    // instead. -1 means that no line is selected.
    return index < 0 ? -1 : static_cast<CommandId>(OfObject(CmdLstBx->Items.GetObject(index)));
}

TVarCommand_Param THotKeysFrm::SelectedValue() {
    TVarCommand_Param value;
    const int index = CmdLstBx->GetItemIndex();
    if (index < 0)
        return value;
    // Font lines are added without an object, so the name itself is the value. Sizes and colours
    // come from the object.
    if (ValueList() == kFontNames)
        value.text = CmdLstBx->Items.GetWide(index);
    else
        value.number = static_cast<std::int32_t>(OfObject(CmdLstBx->Items.GetObject(index)));
    return value;
}

std::vector<HotKeyCode> THotKeysFrm::AssignedKeys() {
    if (CmdLstBx->GetItemIndex() < 0)
        return {};
    if (ValueCategory()) {
        // A value has at most one key here. FindValueKeyByValue reports the position through line,
        // and -1 left in it means the value has none.
        int line = -1;
        const HotKeyCode key = HotKeyManager().FindValueKeyByValue(ValueList(), SelectedValue(), line);
        return line >= 0 && key ? std::vector<HotKeyCode>{key} : std::vector<HotKeyCode>{};
    }
    return HotKeyManager().GetCommandKeys(SelectedCommand());
}

std::string THotKeysFrm::TargetDescription() {
    if (ValueCategory())
        return CommandManager().GetValueCommandCaption(ValueList(), SelectedValue());
    return CommandManager().GetCommandHint(SelectedCommand(), 2);
}

void THotKeysFrm::CatLstBxClick() {
    const int category = Category();
    TStrings& items = CmdLstBx->Items;
    items.BeginUpdate();
    items.Clear();
    if (category >= 0) {
        TStringList found;
        // One bit per category: category 3 asks for mask 8. The mask for all commands has bits 0
        // to 30 set, so it also takes in 7 to 9, which cannot be chosen singly.
        CommandManager().AddCategoryCommands(&found, category == kAllCommands ? 0x7FFFFFFFu : 1u << category);
        std::vector<std::pair<std::u16string, CommandId>> lines;
        for (int i = 0; i < found.Count(); ++i) {
            const auto id = static_cast<CommandId>(OfObject(found.GetObject(i)));
            // Ids above 199999 are not offered for hot keys.
            if (id <= 199999)
                lines.emplace_back(found.GetWide(i), id);
        }
        // The full list is sorted by text, and lines with equal text keep their order. A single
        // category stays in the order the command manager gave.
        if (category == kAllCommands)
            std::stable_sort(lines.begin(), lines.end(),
                             [](const auto& a, const auto& b) { return CompareTextW(a.first, b.first) < 0; });
        for (const auto& [text, id] : lines)
            items.AddObjectWide(text, AsObject(id));
    } else if (ValueList() == kFontNames) {
        for (const std::u16string& name : HotKeyServices().InstalledFonts())
            items.AddWide(name);
    } else if (ValueList() == kFontSizes) {
        // Sizes are counted in half points: 21 is shown as "10.5 pt" while the object keeps 21.
        for (std::int32_t size : HotKeyServices().FontSizes())
            items.AddObject(GeneralNumber(size / 2.0) + " pt", AsObject(size));
    } else {
        const bool highlight = ValueList() == kHighlightColors;
        items.AddObject(highlight ? "(None)" : "Auto", AsObject(static_cast<std::int32_t>(kNoColor)));
        const std::vector<std::uint32_t> colors = HotKeyServices().ColorList();
        // Starts at 1 because the line just added stands in for the first colour of the list. An
        // empty colour list adds nothing more.
        for (std::size_t i = 1; i < colors.size(); ++i)
            items.AddObject(model::TColorManager::GetColorName(colors[i]),
                            AsObject(static_cast<std::int32_t>(colors[i])));
    }
    items.EndUpdate();
    const bool any = items.Count() > 0;
    CmdLstBx->SetEnabled(any);
    // Index -1 for an empty list makes the CmdLstBxClick call below clear the key lists and
    // disable the buttons.
    CmdLstBx->SetItemIndex(any ? 0 : -1);
    CmdLstBxClick();
}

void THotKeysFrm::CmdLstBxClick() {
    const bool selected = CmdLstBx->GetItemIndex() >= 0;
    const std::vector<HotKeyCode> assigned = AssignedKeys();
    // Values have no default keys, so their original list is empty and Restore becomes available
    // as soon as a value has a key.
    const std::vector<HotKeyCode> original =
        selected && !ValueCategory() ? HotKeyManager().GetDefaultKeys(SelectedCommand()) : std::vector<HotKeyCode>{};
    ShowKeys(AssignedLstBx, assigned, selected);
    ShowKeys(OriginalLstBx, original, false);
    RmvBtn->SetEnabled(selected && !assigned.empty());
    HotKey->SetEnabled(selected);
    ChooseBtn->SetEnabled(selected);
    RestoreBtn->SetEnabled(selected && assigned != original);
    // Emptying the key box drops a key typed for the line selected before; Assign is then disabled
    // until another key is entered.
    HotKey->SetHotKey(0);
    UpdateAssignButton();
}

void THotKeysFrm::UpdateAssignButton() {
    const HotKeyCode key = HotKey->HotKey();
    const std::vector<HotKeyCode> assigned = AssignedKeys();
    // Assign needs a full key, not the mere first part of a chord, a selected line, and a key that
    // line does not have yet. CheckClose also relies on this state to detect a key left
    // unassigned.
    AssignBtn->SetEnabled(key != 0 && !HotKeyManager().IsChordPrefix(key) && CmdLstBx->GetItemIndex() >= 0 &&
                          std::find(assigned.begin(), assigned.end(), key) == assigned.end());
}

void THotKeysFrm::AssignBtnClick() {
    const HotKeyCode key = HotKey->HotKey();
    if (key == 0 || CmdLstBx->GetItemIndex() < 0)
        return;
    const std::string description = TargetDescription();
    const bool value = ValueCategory();
    const CommandId command = value ? -1 : SelectedCommand();
    HotKeyHost& host = HotKeyServices();
    // Commands registered system-wide when the dialog ends cannot take a key with anything in its
    // upper 16 bits. For a value the command is -1.
    if ((key >> 16) != 0 && std::find(kSystemWideCommands.begin(), kSystemWideCommands.end(), command) !=
                                kSystemWideCommands.end()) {
        host.ShowMessage("The \"" + description +
                             "\" operation cannot be associated with a hot key containing any of the following "
                             "components:\r\r" +
                             ChordPrefixTexts(),
                         HotKeyMessage::Information, HotKeyMessage::Ok);
        HotKey->TakeFocus();
        return;
    }
    if (THotKeyManager::IsReservedHotKey(key)) {
        host.ShowMessage("The \"" + THotKeyManager::KeyText(key) + "\" hot key is reserved. Please choose another hot key.",
                         HotKeyMessage::Information, HotKeyMessage::Ok);
        return;
    }
    // A key has one owner. The user must agree before it is taken away, and on refusal nothing has
    // been changed yet; after consent it is freed before being added below.
    const KeyOwner owner = FindKeyOwner(key);
    if (owner.kind != 0) {
        if (!ConfirmHotKeyReassign(key, owner.description, description))
            return;
        FreeKey(owner, key);
    }
    THotKeyManager& keys = HotKeyManager();
    if (value) {
        // A value keeps a single key, so its old line is erased before the new one is added,
        // whereas a command gathers keys. The position is looked up after FreeKey, so no index is
        // carried across that change.
        int line = -1;
        keys.FindValueKeyByValue(ValueList(), SelectedValue(), line);
        if (line >= 0) {
            auto& lines = keys.valueKeys[static_cast<std::size_t>(ValueList())];
            lines.erase(lines.begin() + line);
        }
        keys.AddValueKey(ValueList(), SelectedValue(), key);
    } else {
        keys.AddCommandKey(command, key);
    }
    CmdLstBxClick();
    HotKey->TakeFocus();
}

void THotKeysFrm::RmvBtnClick() {
    // Removing the one key of a value is the same as restoring it, because it has no default to go
    // back to.
    if (ValueCategory()) {
        RestoreBtnClick();
        return;
    }
    const int index = AssignedLstBx->GetItemIndex();
    if (index < 0 || CmdLstBx->GetItemIndex() < 0)
        return;
    HotKeyManager().RemoveCommandKey(SelectedCommand(),
                                     static_cast<HotKeyCode>(OfObject(AssignedLstBx->Items.GetObject(index))));
    CmdLstBxClick();
}

void THotKeysFrm::RestoreBtnClick() {
    if (CmdLstBx->GetItemIndex() < 0)
        return;
    THotKeyManager& keys = HotKeyManager();
    if (ValueCategory()) {
        int line = -1;
        keys.FindValueKeyByValue(ValueList(), SelectedValue(), line);
        if (line >= 0) {
            auto& lines = keys.valueKeys[static_cast<std::size_t>(ValueList())];
            lines.erase(lines.begin() + line);
        }
    } else {
        const CommandId command = SelectedCommand();
        // Default keys that other commands have taken since are removed from them first. Otherwise
        // dropping this command's own binding would leave the same key with two commands.
        for (HotKeyCode key : keys.GetDefaultKeys(command)) {
            const CommandId owner = keys.FindCommand(key);
            if (owner >= 0 && owner != command)
                keys.RemoveCommandKey(owner, key);
        }
        keys.DeleteBinding(command);
    }
    CmdLstBxClick();
}

void THotKeysFrm::RestoreAllBtnClick() {
    if (HotKeyServices().ShowMessage("Do you want to restore the original hot keys of Quillora?",
                                     HotKeyMessage::Question, HotKeyMessage::Yes | HotKeyMessage::No) !=
        HotKeyMessage::ResultYes)
        return;
    THotKeyManager& keys = HotKeyManager();
    // Custom command bindings and value keys both go. Cancel can still undo this, since
    // ShowHotKeysDialog holds copies taken before the dialog opened.
    keys.bindings = {0, 0, 0, 0};
    for (auto& list : keys.valueKeys)
        list.clear();
    CmdLstBxClick();
}

void THotKeysFrm::ChooseBtnClick() {
    HotKeyCode key = 0;
    // The chosen key is merely put in the key box; it takes effect when Assign is clicked.
    if (ChooseUnusedHotKey(key, true))
        HotKey->SetHotKey(key);
    UpdateAssignButton();
}

void THotKeysFrm::CheckClose(bool& canClose) {
    // An enabled Assign button means a usable key was entered but not assigned. Closing by
    // anything but OK asks nothing, as the changes are discarded anyway.
    if (ModalResult != mrOk || !AssignBtn || !AssignBtn->Enabled)
        return;
    const int index = CmdLstBx->GetItemIndex();
    const std::string line = index >= 0 ? CmdLstBx->Items.Get(index) : std::string();
    const std::string question = "Are you sure that you want to close this dialog without assigning the \"" +
                                 THotKeyManager::KeyText(HotKey->HotKey()) + "\" hot key to the \"" + line +
                                 "\" command?";
    if (HotKeyServices().ShowMessage(question, HotKeyMessage::Question, HotKeyMessage::Yes | HotKeyMessage::No) !=
        HotKeyMessage::ResultYes)
        canClose = false;
}

// ---- drawing

void THotKeysFrm::DrawCategory(int index, const RECT& rect, UINT state) {
    TCanvas& canvas = CatLstBx->Canvas;
    RECT text = rect;
    if (OfObject(CatLstBx->Items.GetObject(index)) == kAllCommands) {
        RECT upper = rect;
        upper.bottom = rect.top + (rect.bottom - rect.top) / 2;
        text.top = upper.bottom;
        TColor saved = canvas.Brush()->Color();
        canvas.Brush()->SetColor(clWindow);
        canvas.FillRect(upper);
        canvas.Brush()->SetColor(0xC0C0C0);
        canvas.FillRect(RECT{rect.left + ScaleForUi(3), rect.top + ScaleForUi(6), rect.right - ScaleForUi(3),
                             rect.top + ScaleForUi(8)});
        canvas.Brush()->SetColor(saved);
    }
    canvas.FillRect(text);
    const int top = text.top + (text.bottom - text.top - canvas.TextHeight()) / 2;
    canvas.TextOutW(text.left + ScaleForUi(5), top, CatLstBx->Items.GetWide(index));
}

void THotKeysFrm::DrawCommand(int index, const RECT& rect, UINT state) {
    TCanvas& canvas = CmdLstBx->Canvas;
    const bool selected = (state & ODS_SELECTED) != 0;
    canvas.Brush()->SetColor(selected ? kSelectedLine : kWhite);
    canvas.Font()->SetColor(0);
    canvas.FillRect(rect);
    // The picture square is white, with the command's toolbar picture when it has one.
    const int square = IconSize > 0 ? IconSize : ScaleForUi(16);
    canvas.Brush()->SetColor(kWhite);
    canvas.FillRect(RECT{rect.left, rect.top, rect.left + ScaleForUi(4) + square + ScaleForUi(3), rect.bottom});
    if (!ValueCategory()) {
        TBitmap* strip = ToolbarImageStrip();
        const int picture = GetCommandImageIndex(
            static_cast<CommandId>(OfObject(CmdLstBx->Items.GetObject(index))));
        // Index 0 counts as no picture, and the picture must lie wholly inside the strip: at 16
        // pixels a strip 320 wide ends with picture 19, since 20 * 16 is 320.
        if (strip && picture > 0 && (picture + 1) * square <= strip->GetWidth()) {
            const int y = rect.top + (rect.bottom - rect.top - square) / 2;
            canvas.CopyRect(RECT{rect.left + ScaleForUi(4), y, rect.left + ScaleForUi(4) + square, y + square},
                            strip->GetCanvas(), RECT{picture * square, 0, (picture + 1) * square, square});
        }
    }
    canvas.Brush()->SetColor(selected ? kSelectedLine : kWhite);
    const bool color = ValueCategory() && ValueList() >= kFontColors;
    // Colour lines start their text at 38, which clears the swatch drawn from 8 to 32. Other lines
    // start after the picture square.
    const int x = rect.left + (color ? ScaleForUi(38) : ScaleForUi(4) + square + ScaleForUi(7));
    const std::u16string text = CmdLstBx->Items.GetWide(index);
    // A name longer than the line ends in an ellipsis (the list's hint shows it whole).
    RECT room{x, rect.top, std::max<LONG>(x, rect.right - ScaleForUi(4)), rect.bottom};
    DrawTextW(canvas.GetHandle(), text.c_str(), static_cast<int>(text.size()), &room,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (ValueCategory() && ValueList() == kFontNames) {
        // A sample of the name in its own font at 18 points, right-aligned in the free width.
        const int nameEnd = x + canvas.TextWidthW(text) + ScaleForUi(8);
        TFont saved;
        saved.Assign(canvas.Font());
        canvas.Font()->SetWideName(text);
        canvas.Font()->SetSize(18);
        const int width = canvas.TextWidthW(text);
        const int right = rect.right - ScaleForUi(4);
        if (right - nameEnd > ScaleForUi(16)) {
            HDC dc = canvas.GetHandle();
            // Saving the device context keeps the clip rectangle to this one sample. A sample
            // wider than the gap starts at nameEnd and is cut at the right: with nameEnd 100,
            // right 250 and width 200, it starts at 100, not 50.
            const int state = SaveDC(dc);
            IntersectClipRect(dc, nameEnd, rect.top, right, rect.bottom);
            canvas.TextOutW(std::max(nameEnd, right - width), rect.top + (rect.bottom - rect.top - canvas.TextHeight()) / 2,
                            text);
            RestoreDC(dc, state);
        }
        canvas.Font()->Assign(&saved);
    }
    if (color) {
        auto value = static_cast<std::uint32_t>(OfObject(CmdLstBx->Items.GetObject(index)));
        const std::vector<std::uint32_t> colors = HotKeyServices().ColorList();
        // The line without a colour shows black for text and white for highlighting. The grey
        // frame below keeps a white swatch visible on a white line.
        if (value == kNoColor)
            value = ValueList() == kFontColors ? 0x000000 : 0xFFFFFF;
        const int y = rect.top + (rect.bottom - rect.top - square) / 2;
        RECT swatch{rect.left + ScaleForUi(8), y, rect.left + ScaleForUi(8) + ScaleForUi(24), y + square};
        canvas.Brush()->SetColor(static_cast<TColor>(value & 0xFFFFFF));
        canvas.FillRect(swatch);
        canvas.Brush()->SetColor(0x808080);
        canvas.FrameRect(swatch);
    }
}

// ---- the dialog's run

void ShowHotKeysDialog() {
    RegisterStdControls();
    RegisterComControls();
    THotKeyManager& keys = HotKeyManager();
    // Registered system keys would be taken by the system before reaching the key box, so they are
    // released while the dialog runs.
    keys.UnregisterSystemHotKeys();
    // The handlers write straight into the manager, so these copies are what makes Cancel work.
    const std::vector<std::uint8_t> bindings = keys.bindings;
    const auto valueKeys = keys.valueKeys;
    std::unique_ptr<THotKeysFrm> dialog(CreateForm<THotKeysFrm>(nullptr));
    if (dialog->RunModal() == mrOk) {
        HotKeyServices().PrepareAllMenus();
    } else {
        keys.bindings = bindings;
        keys.valueKeys = valueKeys;
    }
    dialog.reset();
    // Runs after OK and Cancel alike, so the registration matches whichever bindings are now in
    // force.
    keys.RegisterSystemHotKeys(kSystemWideCommands);
}

}  // namespace commands

namespace commands {

// OK is refused while its click runs, so the dialog stays open as it was.
bool THotKeysFrm::OkAccepted() {
    // CheckClose writes nothing but false, so the answer must start as true.
    bool canClose = true;
    CheckClose(canClose);
    return canClose;
}

}  // namespace commands
