/*
 * Edits one index entry in the form of an XE field's code. Start parses the code into the controls
 * and fills the lists from the document's entries and bookmarks, Accept checks the input when a
 * mark button is pressed, and BuildCode composes the code again. The buttons end the dialog with
 * IndexEntryResult values instead of the usual modal results. ShowIndexEntryDialog rewrites the
 * caller's code only for Mark and MarkAll, and it leaves putting the field into the document to
 * its caller.
 */
#include "dialogs/references/XE.h"

#include "dialogs/format/FormatDialog.h"

#include <algorithm>
#include <memory>
#include <set>

#include "editing/fields/FieldIndex.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TXEFormClass{"TXEForm", &TFormExClass, &CreateComponent<TXEForm>, {}, {}, {}};

namespace {

constexpr int kXEHelpContext = 37650;
constexpr std::uint16_t kYesNo = 1 | 2;
constexpr int kYes = 6;
constexpr std::uint8_t kQuestion = 3;

// The text is escaped before the outer quotes are added, so the quotes that delimit the argument
// stay unescaped.
std::u16string QuotedArgument(const std::u16string& text) { return u"\"" + model::EscapeFieldArgument(text) + u"\""; }

}  // namespace

std::string CheckIndexEntryText(const std::u16string& entry) {
    // This also makes sure that packed below has at least one character, which front() and back()
    // require.
    if (TrimSpacesW(entry).empty())
        return "The entry is empty.";
    // Colons separate an entry from its subentries, and no level may be empty. Spaces are taken
    // out first so that a level made only of spaces counts as empty: "a: :b" becomes "a::b" and is
    // refused, as are ":b" and "a: ", while "a:b:c" passes.
    std::u16string packed;
    for (char16_t c : entry)
        if (c != u' ')
            packed += c;
    if (packed.find(u"::") != std::u16string::npos || packed.front() == u':' || packed.back() == u':')
        return "Invalid entry text.";
    return {};
}

void TXEForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    XEEdt = FindComponentAs<TEdit>(this, "XEEdt");
    CrossRefEdt = FindComponentAs<TEdit>(this, "CrossRefEdt");
    IDCmbBx = FindComponentAs<TComboBox>(this, "IDCmbBx");
    BookmarkCmbBx = FindComponentAs<TComboBox>(this, "BookmarkCmbBx");
    Ref1Btn = FindComponentAs<TRadioButton>(this, "Ref1Btn");
    Ref2Btn = FindComponentAs<TRadioButton>(this, "Ref2Btn");
    Ref3Btn = FindComponentAs<TRadioButton>(this, "Ref3Btn");
    BChkBx = FindComponentAs<TCheckBox>(this, "BChkBx");
    IChkBx = FindComponentAs<TCheckBox>(this, "IChkBx");
    MarkBtn = FindComponentAs<TButton>(this, "MarkBtn");
    MarkAllBtn = FindComponentAs<TButton>(this, "MarkAllBtn");
    CancelBtn = FindComponentAs<TButton>(this, "CancelBtn");
}

void TXEForm::Start(model::TDoc& document, const std::u16string& code, int mode) {
    Document = &document;
    SetHelpTopic(kXEHelpContext + mode);
    Caption = mode == 1 ? u"Modify Index Entry" : u"Mark Index Entry";
    SetTextW(Caption);
    // The identifiers the document's entries use, once each and sorted.
    std::set<std::u16string> identifiers;
    for (model::TField* field : editing::CollectIndexEntryFields(document, false)) {
        model::TXEOptions options;
        model::ParseXEField(field->instruction, options);
        if (!options.identifier.empty())
            identifiers.insert(options.identifier);
    }
    for (const std::u16string& identifier : identifiers)
        IDCmbBx->Items.AddWide(identifier);
    // The bookmark names are read from the field index, so it is rebuilt first to match the
    // document as it is now.
    editing::RebuildFieldIndex(document);
    for (const auto& [name, object] : editing::FieldIndexOf(document).bookmarkNames)
        BookmarkCmbBx->Items.AddWide(name);
    // Modifying concerns a single field, so Mark turns into OK in the place of Mark All, which is
    // hidden.
    if (mode == 1) {
        MarkBtn->SetText("OK");
        MarkBtn->SetLeft(MarkAllBtn->Left());
        MarkBtn->SetTop(MarkAllBtn->Top());
        MarkAllBtn->SetVisible(false);
    }
    model::TXEOptions options;
    model::ParseXEField(code, options);
    XEEdt->SetTextW(options.entry);
    IDCmbBx->SetTextW(options.identifier);
    // The cross-reference takes precedence: a code with both \t and \r opens on the
    // cross-reference, and BuildCode then writes only the \t switch.
    if (!options.crossReference.empty()) {
        Ref2Btn->SetChecked(true);
        CrossRefEdt->SetTextW(options.crossReference);
    } else {
        // A suggested beginning, which goes into the code only if the cross-reference choice is
        // ticked.
        CrossRefEdt->SetText("See ");
        if (!options.bookmark.empty()) {
            Ref3Btn->SetChecked(true);
            BookmarkCmbBx->SetTextW(options.bookmark);
        } else {
            Ref1Btn->SetChecked(true);
        }
    }
    BChkBx->SetChecked(options.bold != 0);
    IChkBx->SetChecked(options.italic != 0);
    ActiveControl = XEEdt;

    // Entering a reference's choice moves on to its field; entering the field ticks its choice.
    Ref2Btn->OnEnter = [this](TObject*) { CrossRefEdt->TakeFocus(); };
    Ref3Btn->OnEnter = [this](TObject*) { BookmarkCmbBx->TakeFocus(); };
    CrossRefEdt->OnEnter = [this](TObject*) { Ref2Btn->SetChecked(true); };
    BookmarkCmbBx->OnEnter = [this](TObject*) { Ref3Btn->SetChecked(true); };
    // Setting ModalResult is what closes the dialog. When Accept refuses, it is left alone and the
    // user can correct the input.
    MarkBtn->OnClick = [this](TObject*) {
        if (Accept(false))
            ModalResult = IndexEntryResult::Mark;
    };
    MarkAllBtn->OnClick = [this](TObject*) {
        if (Accept(true))
            ModalResult = IndexEntryResult::MarkAll;
    };
    CancelBtn->OnClick = [this](TObject*) { ModalResult = IndexEntryResult::Cancel; };
}

// The checks run in turn and stop at the first failure, which shows one message and, where a
// single control is to blame, moves the focus there.
bool TXEForm::Accept(bool markAll) {
    auto refuse = [](const std::string& message, TWinControl* focus) {
        ShowInfoMessage(message);
        if (focus)
            focus->TakeFocus();
        return false;
    };
    // A cross-reference or bookmark range belongs to one particular entry, so marking all is
    // limited to current-page entries.
    if (markAll && !Ref1Btn->Checked())
        return refuse("This command is available only when the reference type is \"Current page\".", nullptr);
    const std::string problem = CheckIndexEntryText(XEEdt->GetTextW());
    if (!problem.empty())
        return refuse(problem, XEEdt);
    if (Ref2Btn->Checked() && CrossRefEdt->GetTextW().empty())
        return refuse("The cross-reference is empty.", CrossRefEdt);
    if (Ref3Btn->Checked()) {
        const std::u16string bookmark = TrimSpacesW(BookmarkCmbBx->GetTextW());
        if (bookmark.empty())
            return refuse("No bookmark name.", BookmarkCmbBx);
        // An unknown bookmark is a question and not an error: Yes accepts the name as typed, and
        // any other answer returns to the box.
        if (Document && !editing::BookmarkExists(*Document, bookmark)) {
            const std::string question =
                "There is no bookmark with name \"" + WideToUtf8(bookmark) +
                "\" in the active document. Are you sure that you want the index entry to refer to this bookmark name?";
            if (ShowMessageBox(question, kQuestion, kYesNo) != kYes) {
                BookmarkCmbBx->TakeFocus();
                return false;
            }
        }
    }
    return true;
}

// Expects input that Accept has passed. The entry Cats with the identifier a, a current-page
// reference and bold ticked gives: XE "Cats" \f "a" \b. A blank identifier leaves out its switch,
// and the current-page choice adds none, so a code without \t and \r opens on that choice again.
std::u16string TXEForm::BuildCode() {
    std::u16string code = u"XE " + QuotedArgument(XEEdt->GetTextW());
    const std::u16string identifier = TrimSpacesW(IDCmbBx->GetTextW());
    if (!identifier.empty())
        code += u" \\f " + QuotedArgument(identifier);
    if (Ref2Btn->Checked())
        code += u" \\t " + QuotedArgument(CrossRefEdt->GetTextW());
    else if (Ref3Btn->Checked())
        code += u" \\r " + QuotedArgument(BookmarkCmbBx->GetTextW());
    if (BChkBx->Checked())
        code += u" \\b";
    if (IChkBx->Checked())
        code += u" \\i";
    return code;
}

int ShowIndexEntryDialog(model::TDoc& document, std::u16string& code, int mode) {
    RegisterFormatDialogControls();
    RegisterClass(TXEFormClass);
    std::unique_ptr<TXEForm> form(CreateForm<TXEForm>(nullptr));
    // Start, Accept and BuildCode use these controls without checking them, so a form that lacks
    // one is treated as cancelled and the code stays unchanged.
    if (!form->XEEdt || !form->CrossRefEdt || !form->IDCmbBx || !form->BookmarkCmbBx || !form->Ref1Btn ||
        !form->Ref2Btn || !form->Ref3Btn || !form->BChkBx || !form->IChkBx || !form->MarkBtn || !form->MarkAllBtn ||
        !form->CancelBtn)
        return IndexEntryResult::Cancel;
    form->Start(document, code, mode);
    const int result = form->RunModal();
    // Any other way of closing the dialog counts as Cancel.
    if (result != IndexEntryResult::Mark && result != IndexEntryResult::MarkAll)
        return IndexEntryResult::Cancel;
    code = form->BuildCode();
    return result;
}

}  // namespace dialogs
