/*
 * Shows the pasteable formats now on the clipboard and returns the one the user picks. FillFormats
 * filters PasteFormatTable by what is available and stores each format number as its row's object,
 * which SelectedFormat reads back. While the dialog runs, its window sits in the clipboard-viewer
 * chain, so ControlProc fills the list again whenever the clipboard changes. Joining and leaving
 * must be paired, since other programs' viewers depend on the chain staying linked.
 */
#include "dialogs/PasteSpecial.h"

#include <memory>

#include "editing/Paste.h"
#include "framework/StringLists.h"
#include "framework/forms/DlgButtons.h"
#include "framework/controls/StdCtrls.h"
#include "platform/Clipboard.h"
#include "shell/settings/Options.h"
#include "shell/clipboard/ClipboardManager.h"

namespace dialogs {

const TClass TPasteSpecialFormClass{"TPasteSpecialForm", &TStdDlgFormClass, &CreateComponent<TPasteSpecialForm>,
                                    {}, {}, {}};

namespace {

constexpr std::uint32_t kText = 1, kUnicodeText = 13, kEnhMetafile = 14, kDib = 8, kFiles = 15;

}  // namespace

std::vector<PasteFormatRow> PasteFormatTable() {
    return {{u"Plain Text", kText},
            {u"Plain UNICODE Text", kUnicodeText},
            {u"Rich Text Format", RegisterClipboardFormatA(std::string(editing::kRtfFormatName).c_str())},
            {u"HTML", RegisterClipboardFormatA(std::string(editing::kHtmlFormatName).c_str())},
            {u"Metafile", kEnhMetafile},
            {u"Bitmap", kDib},
            {u"Files", kFiles}};
}

// Covers exits that did not leave the chain; after an earlier LeaveViewerChain this does nothing,
// because inChain_ is already false.
TPasteSpecialForm::~TPasteSpecialForm() { LeaveViewerChain(); }

void TPasteSpecialForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    LstBx = dynamic_cast<TListBox*>(FindComponent(this, "LstBx"));
    if (LstBx)
        LstBx->OnDblClick = [this](TObject* sender) {
            if (LstBx->GetItemIndex() >= 0)
                DlgButtonClick(sender);
        };
}

void TPasteSpecialForm::FillFormats() {
    LstBx->Items.BeginUpdate();
    LstBx->Items.Clear();
    bool pastable = false;
    const bool manager = ClipboardManagerExists();
    // The clipboard must be closed the same way it was opened, through the manager or directly.
    // When it cannot be opened, the list stays empty and OK is disabled.
    const bool opened = manager ? ClipboardManager().Open(10000) : OpenClipboard(Handle()) != FALSE;
    if (opened) {
        for (const PasteFormatRow& row : PasteFormatTable())
            if (IsClipboardFormatAvailable(row.format))
                LstBx->Items.AddObjectWide(row.name, AsObject(row.format));
        pastable = manager ? ClipboardManager().CanPaste() : LstBx->Items.Count() > 0;
        if (manager)
            ClipboardManager().Close();
        else
            CloseClipboard();
    }
    LstBx->Items.EndUpdate();
    // The first row is the fallback when the format remembered in PasteSpecFmt is not on offer; -1
    // clears the selection of an empty list.
    int selected = LstBx->Items.Count() > 0 ? 0 : -1;
    for (int i = 0; i < LstBx->Items.Count(); ++i)
        if (OfObject(LstBx->Items.GetObject(i)) == static_cast<std::uint32_t>(Options().PasteSpecFmt))
            selected = i;
    LstBx->SetItemIndex(selected);
    if (ButtonRow && ButtonRow->Button(dbOk))
        ButtonRow->Button(dbOk)->SetEnabled(pastable);
}

std::uint32_t TPasteSpecialForm::SelectedFormat() const {
    const int index = LstBx->GetItemIndex();
    return index >= 0 && index < LstBx->Items.Count() ? OfObject(LstBx->Items.GetObject(index)) : 0;
}

void TPasteSpecialForm::JoinViewerChain() {
    if (inChain_)
        return;
    inChain_ = true;
    nextViewer_ = SetClipboardViewer(EnsuredHandle());
    // Having itself as the next viewer would make the window forward clipboard messages to itself
    // without end.
    if (nextViewer_ == Handle())
        nextViewer_ = nullptr;
}

void TPasteSpecialForm::LeaveViewerChain() {
    if (!inChain_ || !HasWindow())
        return;
    inChain_ = false;
    ChangeClipboardChain(Handle(), nextViewer_);
    nextViewer_ = nullptr;
}

void TPasteSpecialForm::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case WM_DRAWCLIPBOARD:
        if (LstBx)
            FillFormats();
        // Each viewer must pass the change on, or the viewers after this one would miss it.
        if (nextViewer_)
            SendMessageW(nextViewer_, WM_DRAWCLIPBOARD, message.WParam, message.LParam);
        return;
    case WM_CHANGECBCHAIN: {
        const HWND removed = reinterpret_cast<HWND>(message.WParam);
        const HWND next = reinterpret_cast<HWND>(message.LParam);
        // When the next viewer leaves, its successor takes its place; any other removal is passed
        // along. With B next and C after it, B's removal arrives as (B, C) and nextViewer_ becomes
        // C.
        if (removed == nextViewer_)
            nextViewer_ = next == Handle() ? nullptr : next;
        else if (nextViewer_)
            SendMessageW(nextViewer_, WM_CHANGECBCHAIN, message.WParam, message.LParam);
        return;
    }
    default: break;
    }
    TStdDlgForm::ControlProc(message);
}

bool ShowPasteSpecialDialog(std::uint32_t& format) {
    RegisterStdControls();
    RegisterClass(TPasteSpecialFormClass);
    std::unique_ptr<TPasteSpecialForm> form(CreateForm<TPasteSpecialForm>(nullptr));
    if (!form->LstBx)
        return false;
    form->JoinViewerChain();
    form->FillFormats();
    const bool ok = form->RunModal() == mrOk;
    // The selection is read while the form still exists. On cancel, or with no row selected (0),
    // neither the caller's format nor the remembered one changes.
    const std::uint32_t chosen = form->SelectedFormat();
    form->LeaveViewerChain();
    if (!ok || chosen == 0)
        return false;
    format = chosen;
    Options().PasteSpecFmt = static_cast<std::int32_t>(chosen);
    return true;
}

}  // namespace dialogs
