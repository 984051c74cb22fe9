/*
 * Runs the modal editor for one address. EditAddress creates the form, Setup fills it, and after
 * OK the accessors read the fields back into the caller's strings. Setup must run before the
 * dialog is shown, because it also fills books_, whose order matches the combo's rows and from
 * which Book takes its path.
 */
#include "layout/envelopes/EditAddr.h"

#include <memory>

#include "framework/forms/MessageDialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "layout/envelopes/ManageAddrBooks.h"

namespace layout {

const TClass TEditAddrFormClass{"TEditAddrForm", &TStdDlgFormClass, &CreateComponent<TEditAddrForm>, {}, {}, {}};

namespace {

// Whether the text holds anything besides line breaks.
bool HasContent(const std::u16string& text) { return text.find_first_not_of(u"\r\n") != std::u16string::npos; }

}  // namespace

std::u16string SpaceEmptyLines(const std::u16string& address) {
    std::u16string text = address;
    // Resuming at the inserted space lets the second CR LF of this pair start the next match.
    // Three CR LF in a row thus become CR LF, space, CR LF, space, CR LF.
    for (std::size_t at = text.find(u"\r\n\r\n"); at != std::u16string::npos; at = text.find(u"\r\n\r\n", at + 2))
        text.insert(at + 2, u" ");
    return text;
}

TEditAddrForm::TEditAddrForm(TComponent* owner) : TStdDlgForm(owner) {}

void TEditAddrForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    NameEdt = FindComponentAs<TEdit>(this, "NameEdt");
    AddrMemo = FindComponentAs<TMemo>(this, "AddrMemo");
    BookLbl = FindComponentAs<TLabel>(this, "BookLbl");
    BookCmbBx = FindComponentAs<TComboBox>(this, "BookCmbBx");
    if (NameEdt)
        NameEdt->SetMaxLength(static_cast<int>(kMaxAddrNameLength));
    if (AddrMemo)
        AddrMemo->SetMaxLength(static_cast<int>(kMaxAddressLength));
}

void TEditAddrForm::Setup(const std::u16string& name, const std::u16string& address, bool offerBooks) {
    if (!NameEdt || !AddrMemo || !BookLbl || !BookCmbBx)
        return;
    SetDialogCaption(this, name.empty() ? u"New Address" : u"Modify Address");
    NameEdt->SetTextW(name);
    AddrMemo->SetTextW(address);
    if (!offerBooks) {
        BookLbl->SetVisible(false);
        BookCmbBx->SetVisible(false);
        // The form loses the height from the label's top to 8 below the combo. With the label at
        // 100 and a combo at 120 that is 24 high, that is 120 + 24 + 8 - 100 = 52.
        SetClientHeight(ClientHeight() - (BookCmbBx->Top() + BookCmbBx->Height() + 8 - BookLbl->Top()));
        if (ButtonRow)
            ButtonRow->CreateButtons();
        return;
    }
    books_ = ListAddressBooks();
    BookCmbBx->Items.Clear();
    // The placeholder row has no path behind it: books_ stays empty, so Book returns an empty
    // string, and OK is disabled.
    if (books_.empty()) {
        BookCmbBx->Items.AddWide(u"(No Address Books available)");
        BookCmbBx->SetItemIndex(0);
        BookCmbBx->SetEnabled(false);
        if (TDlgButton* ok = ButtonRow ? ButtonRow->Button(dbOk) : nullptr)
            ok->SetEnabled(false);
        return;
    }
    const std::u16string last = GetAddressBookServices().UserFilesFolder() + u"/" +
                                GetAddressBookServices().Options().LastAddrBook;
    // Row 0 stays chosen when the last used book is no longer listed.
    int chosen = 0;
    for (std::size_t i = 0; i < books_.size(); ++i) {
        BookCmbBx->Items.AddWide(AddressBookName(books_[i]));
        if (books_[i] == last)
            chosen = static_cast<int>(i);
    }
    BookCmbBx->SetItemIndex(chosen);
}

std::u16string TEditAddrForm::Name() const { return NameEdt ? NameEdt->GetTextW() : std::u16string(); }

std::u16string TEditAddrForm::Address() const {
    return AddrMemo ? SpaceEmptyLines(AddrMemo->GetTextW()) : std::u16string();
}

std::u16string TEditAddrForm::Book() const {
    if (!BookCmbBx || books_.empty() || !BookCmbBx->Visible)
        return {};
    const int index = BookCmbBx->GetItemIndex();
    return index >= 0 && static_cast<std::size_t>(index) < books_.size() ? books_[static_cast<std::size_t>(index)]
                                                                          : std::u16string();
}

bool TEditAddrForm::OkAccepted() {
    // The name comes first, so it gets the focus when both fields are blank. A field holding only
    // spaces passes, since HasContent ignores nothing but CR and LF.
    for (TEdit* field : {NameEdt, static_cast<TEdit*>(AddrMemo)}) {
        if (field && !HasContent(field->GetTextW())) {
            field->TakeFocus();
            AddressBookMessage(u"This value cannot be blank.", mkWarning, ButtonBit(mbOK));
            return false;
        }
    }
    return true;
}

bool EditAddress(std::u16string& name, std::u16string& address, std::u16string* book, bool offerBooks) {
    RegisterStdControls();
    RegisterClass(TEditAddrFormClass);
    std::unique_ptr<TEditAddrForm> dialog(CreateForm<TEditAddrForm>(nullptr));
    dialog->Setup(name, address, offerBooks);
    if (dialog->RunModal() != mrOk)
        return false;
    // The caller's strings are touched only after OK, so cancelling leaves them as they were.
    name = dialog->Name();
    address = dialog->Address();
    if (book)
        *book = offerBooks ? dialog->Book() : std::u16string();
    return true;
}

}  // namespace layout
