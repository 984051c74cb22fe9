/*
 * Edits a language's smart space rules in a small dialog. The stored sets SL and SR hold the
 * opposite of what the edits show: a printable character listed in an edit is one missing from its
 * set. SmartSpaceEditText and SmartSpaceSetFromEdit convert between the two forms and must agree
 * on how characters are displayed. The character map button built here also serves the options
 * dialog.
 */
#include "proofing/autocorrect/AutocorrectRules.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "commands/CommandPorts.h"
#include "framework/base/Utils.h"
#include "framework/controls/StdCtrls.h"
#include "proofing/DialogPlacement.h"
#include "proofing/autocorrect/Autocorrect.h"

namespace proofing {

const TClass TAutocorrectRulesFormClass{"TAutocorrectRulesForm", &TStdDlgFormClass,
                                        &CreateComponent<TAutocorrectRulesForm>, {}, {}, {}};

namespace {

// The sets hold codes 13 and 14 where the user sees an em dash and an en dash. Both conversions go
// through this mapping, so no reverse one is needed.
char16_t AutocorrectRulesShown(char16_t c) { return c == 13 ? u'\u2014' : c == 14 ? u'\u2013' : c; }

// Every character the sets may hold, in order.
std::u16string Universe() {
    std::u16string all;
    for (char32_t c = 1; c < 0x2200; ++c)
        if (IsSmartSpaceUniverse(static_cast<char16_t>(c))) all += static_cast<char16_t>(c);
    return all;
}

}  // namespace

// If "(" and "," are the printable characters missing from the set, the text is "( ,", in code
// order.
std::u16string SmartSpaceEditText(const std::u16string& set) {
    std::u16string text;
    for (char16_t c : Universe()) {
        if (!IsSmartSpacePrintable(c) || set.find(c) != std::u16string::npos) continue;
        if (!text.empty()) text += u' ';
        text += AutocorrectRulesShown(c);
    }
    return text;
}

// Non-printable members cannot appear in the edit, so they are carried over from the old set.
// Printable ones are included when the edit lacks them: an empty edit puts them all in. Typed
// characters outside the universe have no effect.
std::u16string SmartSpaceSetFromEdit(const std::u16string& set, const std::u16string& edit) {
    std::u16string result;
    for (char16_t c : set)
        if (!IsSmartSpacePrintable(c)) result += c;
    for (char16_t c : Universe())
        if (IsSmartSpacePrintable(c) && edit.find(AutocorrectRulesShown(c)) == std::u16string::npos) result += c;
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// Adding "," to "( )" gives "( ) ," with at = 4; a character already there leaves the text alone
// and at points to it.
std::u16string SmartSpaceEditWithChar(const std::u16string& text, char16_t c, int& at) {
    std::u16string out = text;
    const std::size_t found = out.find(c);
    if (found != std::u16string::npos) {
        at = static_cast<int>(found);
        return out;
    }
    if (!out.empty() && out.back() != u' ') out += u' ';
    at = static_cast<int>(out.size());
    out += c;
    return out;
}

TButton* AddCharacterMapButton(TEdit& edit, int right, const std::string& name) {
    auto* button = new TButton(edit.Owner());
    button->SetName(name);
    button->SetParent(edit.Parent());
    button->Hint = "Character map";
    button->SetTextW(u"\u03A9");
    const int size = SquareGlyphButtonSize(edit.Height());
    const int left = right - size;
    button->SetBounds(left, edit.Top() + (edit.Height() - size) / 2, size, size);
    // The edit gives up the button's width plus a gap: with left 100, right 300, a size of 20 and
    // a gap of 3, its width becomes 177.
    edit.SetBounds(edit.Left(), edit.Top(), left - ScaleForUi(3) - edit.Left(), edit.Height());
    return button;
}

void TAutocorrectRulesForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    REdt = dynamic_cast<TEdit*>(FindComponent(this, "REdt"));
    LEdt = dynamic_cast<TEdit*>(FindComponent(this, "LEdt"));
    TwoSpacesBox = dynamic_cast<TCheckBox*>(FindComponent(this, "TwoSpacesBox"));
    NbspBox = dynamic_cast<TCheckBox*>(FindComponent(this, "NbspBox"));
    // Each edit gets a button that picks one of the characters the sets may hold from the
    // symbol chooser; the button takes the edit's right end.
    for (TEdit* edit : {REdt, LEdt}) {
        if (!edit) continue;
        TButton* button =
            AddCharacterMapButton(*edit, edit->Left() + edit->Width(), edit == REdt ? "RCharMapBtn" : "LCharMapBtn");
        button->OnClick = [edit](TObject*) {
            std::vector<std::uint32_t> offered;
            for (char16_t c : Universe())
                if (IsSmartSpacePrintable(c)) offered.push_back(AutocorrectRulesShown(c));
            std::u16string font = u"Times New Roman";
            const std::uint32_t code = commands::Dialogs().ChooseSymbol(font, offered.front(), &offered, 1);
            // Ignores a cancelled choice and any code not offered, which also guarantees that the
            // cast to char16_t loses nothing.
            if (std::find(offered.begin(), offered.end(), code) == offered.end()) return;
            int at = 0;
            edit->SetTextW(SmartSpaceEditWithChar(edit->GetTextW(), static_cast<char16_t>(code), at));
            edit->TakeFocus();
            edit->SetSelStart(at);
            edit->SetSelLength(1);
        };
    }
}

// Changes the options only after OK. When opened from the options dialog, cancelling that one
// still undoes these changes through its copy.
bool ShowSmartSpaceRules(TAutocorrectLangOptions& options) {
    RegisterStdControls();
    RegisterClass(TAutocorrectRulesFormClass);
    std::unique_ptr<TAutocorrectRulesForm> form(CreateForm<TAutocorrectRulesForm>(nullptr));
    if (!form->REdt || !form->LEdt || !form->TwoSpacesBox || !form->NbspBox) return false;
    form->SetHelpTopic(20175);
    form->LEdt->SetTextW(SmartSpaceEditText(options.SL));
    form->REdt->SetTextW(SmartSpaceEditText(options.SR));
    form->TwoSpacesBox->SetChecked(options.TwoSentSpcs);
    form->NbspBox->SetChecked(options.NonbrSpcs);
    if (form->RunModal() != mrOk) return false;
    options.SL = SmartSpaceSetFromEdit(options.SL, form->LEdt->GetTextW());
    options.SR = SmartSpaceSetFromEdit(options.SR, form->REdt->GetTextW());
    options.TwoSentSpcs = form->TwoSpacesBox->Checked();
    options.NonbrSpcs = form->NbspBox->Checked();
    return true;
}

}  // namespace proofing
