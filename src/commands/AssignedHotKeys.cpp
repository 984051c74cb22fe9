/*
 * Gathers the key bindings in use from four sources (command keys, value keys, symbol keys and
 * palette keys) into sorted, duplicate-free lines, and shows them in a modal dialog. Each line is
 * one string, the key text, a TAB and the description, and drawing splits it again at the first
 * TAB. ShowAssignedHotKeys creates the form, hands it the collected lines through Fill and runs
 * it. Drawing and copying both read the form's Lines, while the list box's own items supply the
 * rows, so the two must keep the same order and count.
 */
#include "commands/AssignedHotKeys.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "commands/HotKeys.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/StdCtrls.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"

namespace commands {

const TClass TAssignedHotKeysFormClass{"TAssignedHotKeysForm", &TStdDlgFormClass,
                                       &CreateComponent<TAssignedHotKeysForm>, {}, {}, {}};

namespace {

// Reads a TAB-separated field, counted from 0, as a decimal key code. With "a\t65\tb" and field 1,
// start becomes 2 and end 4, giving 65. A missing or empty field, trailing characters, zero, a
// negative number or one above 32 bits returns false and leaves key untouched.
bool KeyField(const std::string& line, std::size_t field, HotKeyCode& key) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < field; ++i) {
        start = line.find('\t', start);
        if (start == std::string::npos)
            return false;
        ++start;
    }
    const std::size_t end = std::min(line.find('\t', start), line.size());
    std::int64_t value = 0;
    auto [ptr, error] = std::from_chars(line.data() + start, line.data() + end, value);
    if (error != std::errc() || ptr != line.data() + end || value <= 0 || value > 0xFFFFFFFF)
        return false;
    key = static_cast<HotKeyCode>(value);
    return true;
}

}  // namespace

std::vector<AssignedKeyLine> CollectAssignedHotKeys() {
    THotKeyManager& keys = HotKeyManager();
    TCommandManager& manager = CommandManager();
    std::vector<AssignedKeyLine> lines;
    auto add = [&](HotKeyCode key, const std::string& description, bool bold) {
        const std::string text = THotKeyManager::KeyText(key) + "\t" + description;
        // The first line added with a given text wins, along with its bold flag. A command listed
        // under several categories therefore appears once.
        if (std::none_of(lines.begin(), lines.end(), [&](const AssignedKeyLine& l) { return l.text == text; }))
            lines.push_back({text, bold});
    };
    for (int category = 0; category < kCategoryCount; ++category) {
        TStringList commands;
        // Categories are passed as a bit mask, so category 3 asks for 8.
        manager.AddCategoryCommands(&commands, 1u << category);
        for (int i = 0; i < commands.Count(); ++i) {
            // The object slot carries the command id itself as an integer; it must not be
            // dereferenced as a pointer.
            const auto id = static_cast<CommandId>(reinterpret_cast<std::intptr_t>(commands.GetObject(i)));
            const std::vector<HotKeyCode> current = keys.GetCommandKeys(id);
            const std::vector<HotKeyCode> defaults = keys.GetDefaultKeys(id);
            // Bold marks a key that is absent from the command's defaults.
            for (auto it = current.rbegin(); it != current.rend(); ++it)
                add(*it, manager.GetCommandHint(id, 2), std::find(defaults.begin(), defaults.end(), *it) == defaults.end());
        }
    }
    for (int list = 0; list < kValueKeyListCount; ++list) {
        const auto& values = keys.valueKeys[static_cast<std::size_t>(list)];
        // The test runs before the decrement, so the unsigned index goes from size - 1 to 0 and an
        // empty list is skipped.
        for (std::size_t i = values.size(); i-- > 0;) {
            HotKeyCode key = 0;
            if (!KeyField(values[i], 1, key))
                continue;
            const ValueKeyHit hit = keys.FindValueKey(key);
            // An entry counts only if looking up its key leads back to this very list and line;
            // one whose key resolves elsewhere is left out.
            if (hit.list == list && hit.line == static_cast<int>(i))
                add(key, manager.GetValueCommandCaption(list, hit.value), true);
        }
    }
    for (std::size_t i = keys.symbolKeys.size(); i-- > 0;) {
        HotKeyCode key = 0;
        std::int32_t character = 0;
        std::u16string font;
        if (KeyField(keys.symbolKeys[i], 2, key) && keys.FindSymbolKey(key, character, font) >= 0)
            add(key, SymbolDescription(font, character), true);
    }
    const std::vector<PaletteKey> palette = HotKeyServices().FormatPaletteKeys();
    for (auto it = palette.rbegin(); it != palette.rend(); ++it)
        if (it->key != 0 && it->index >= 1)
            add(it->key, PaletteItemDescription(it->name), true);
    // Texts are unique by now, so the unstable sort still gives one definite order.
    std::sort(lines.begin(), lines.end(), [](const AssignedKeyLine& a, const AssignedKeyLine& b) { return a.text < b.text; });
    return lines;
}

TAssignedHotKeysForm::TAssignedHotKeysForm(TComponent* owner) : TStdDlgForm(owner) {
    ButtonRow->ButtonSet = dbsOk;
}

void TAssignedHotKeysForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    // The caption the resource gave is the form\'s caption too (the window is made later).
    if (Caption.empty())
        Caption = GetTextW();
    // One button closes: "Close", the default and the cancel button, with the result OK.
    if (TDlgButton* close = ButtonRow->Button(dbOk)) {
        close->SetText("Close");
        close->Cancel = true;
    }
    LstBx = dynamic_cast<TListBox*>(FindComponent(this, "LstBx"));
    CopyBtn = dynamic_cast<TButton*>(FindComponent(this, "CopyBtn"));
    auto* commandsLabel = dynamic_cast<TControl*>(FindComponent(this, "CommandsLbl"));
    if (LstBx) {
        LstBx->SetItemHeight(ScaleForUi(15));
        // Descriptions start beneath their heading label; the offset is measured once here and
        // captured by value.
        const int column = commandsLabel && LstBx ? commandsLabel->Left() - LstBx->Left() : ScaleForUi(150);
        LstBx->OnDrawItem = [this, column](TWinControl*, int index, const RECT& rect, UINT state) {
            TCanvas& canvas = LstBx->Canvas;
            // Filling comes before the index check, so a row without a line is still cleared.
            canvas.FillRect(rect);
            if (index < 0 || index >= static_cast<int>(Lines.size()))
                return;
            const AssignedKeyLine& line = Lines[static_cast<std::size_t>(index)];
            const std::size_t tab = line.text.find('\t');
            // Centres the text vertically: a 15-pixel row and 13-pixel text leave 1 pixel above.
            const int top = rect.top + (rect.bottom - rect.top - canvas.TextHeight()) / 2;
            const TFontStyles normal = canvas.Font()->Style();
            if (line.bold)
                canvas.Font()->SetStyle(normal | fsBold);
            canvas.TextOutW(rect.left + ScaleForUi(5), top, Utf8ToWide(line.text.substr(0, tab)));
            // Only the key text is bold; the style is restored before the description and for the
            // next row.
            canvas.Font()->SetStyle(normal);
            if (tab != std::string::npos)
                canvas.TextOutW(rect.left + column, top, Utf8ToWide(line.text.substr(tab + 1)));
        };
    }
    if (CopyBtn)
        CopyBtn->OnClick = [this](TObject*) {
            std::string text;
            // Line breaks go between lines, with none after the last.
            for (const AssignedKeyLine& line : Lines)
                text += (text.empty() ? "" : "\r\n") + line.text;
            HotKeyServices().CopyTextToClipboard(Utf8ToWide(text));
        };
}

void TAssignedHotKeysForm::Fill(const std::vector<AssignedKeyLine>& lines) {
    // Stored before the list box check, so copying works even when the resource has no list box.
    Lines = lines;
    if (!LstBx)
        return;
    LstBx->Items.BeginUpdate();
    LstBx->Items.Clear();
    for (const AssignedKeyLine& line : Lines)
        LstBx->Items.Add(line.text);
    LstBx->Items.EndUpdate();
}

void ShowAssignedHotKeys() {
    RegisterStdControls();
    // The form has no owner component, so the unique_ptr alone frees it once the modal run ends.
    std::unique_ptr<TAssignedHotKeysForm> dialog(CreateForm<TAssignedHotKeysForm>(nullptr));
    dialog->Fill(CollectAssignedHotKeys());
    dialog->RunModal();
}

}  // namespace commands
