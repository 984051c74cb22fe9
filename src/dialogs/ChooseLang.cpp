/*
 * Runs two modal choosers over list boxes that are looked up by name in the form's resources. For
 * a language, a row carries the language id as its object, so preselection, drawing and result go
 * through that id and not through the row's position. For a layout conversion, the row index
 * itself is the value, and a click that would make both sides equal moves the other side.
 * ResourcesRead wires the handlers, Fill must run before RunModal, and the caller's variables are
 * written only after OK.
 */
#include "dialogs/ChooseLang.h"

#include <memory>

#include "framework/StringLists.h"
#include "framework/controls/StdCtrls.h"
#include "shell/Languages.h"
#include "platform/ServicePorts.h"

namespace dialogs {

const TClass TChooseLangFormClass{"TChooseLangForm", &TStdDlgFormClass, &CreateComponent<TChooseLangForm>, {}, {}, {}};
const TClass TChooseKeyLayoutFormClass{"TChooseKeyLayoutForm", &TStdDlgFormClass,
                                       &CreateComponent<TChooseKeyLayoutForm>, {}, {}, {}};

namespace {

// The pointer is borrowed: nothing here frees it. The draw handler reads it row by row, so a
// change takes effect at the next repaint, and null is passed on when none is installed.
TLanguageItemGlyphs* languageGlyphs = nullptr;

}  // namespace

void SetLanguageItemGlyphs(TLanguageItemGlyphs* glyphs) { languageGlyphs = glyphs; }
TLanguageItemGlyphs* LanguageItemGlyphs() { return languageGlyphs; }
QUILLORA_SERVICE_PORT(SetLanguageItemGlyphs, languageGlyphs != nullptr);

// ---- language ------------------------------------------------------------------------------

void TChooseLangForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    LangLstBx = dynamic_cast<TListBox*>(FindComponent(this, "LangLstBx"));
    if (!LangLstBx)
        return;
    LangLstBx->OnDblClick = [this](TObject* sender) { DlgButtonClick(sender); };
    LangLstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) {
        if (index < 0 || index >= LangLstBx->Items.Count())
            return;
        const int id = static_cast<int>(OfObject(LangLstBx->Items.GetObject(index)));
        // RecentCount - 1 is the last row of the recent block, and that row alone is drawn with
        // the flag set. With 3 recent languages it is row 2; with none the value is -1 and matches
        // no row.
        GetLangManager().DrawLanguageItem(id, LangLstBx->Canvas, index == RecentCount - 1, rect, languageGlyphs);
    };
}

void TChooseLangForm::Fill(std::uint32_t language, int flags) {
    Language = language;
    Flags = flags;
    TLangManager& manager = GetLangManager();
    RecentCount = static_cast<int>(manager.History().size());
    LangLstBx->Items.BeginUpdate();
    for (const TLanguageItem& item : manager.FillLanguageList((flags & 1) != 0, language))
        LangLstBx->Items.AddObjectWide(item.name, AsObject(item.id));
    LangLstBx->Items.EndUpdate();
    // The search stops at the first match, so a language that appears among the recent ones and
    // again further down is selected in its upper row. Without a match the loop selects nothing.
    for (int i = 0; i < LangLstBx->Items.Count(); ++i)
        if (static_cast<std::uint32_t>(OfObject(LangLstBx->Items.GetObject(i))) == language) {
            LangLstBx->SetItemIndex(i);
            break;
        }
}

std::uint32_t TChooseLangForm::SelectedLanguage() {
    const int index = LangLstBx->GetItemIndex();
    if (index < 0 || index >= LangLstBx->Items.Count())
        return 0x80000000u;
    return static_cast<std::uint32_t>(OfObject(LangLstBx->Items.GetObject(index)));
}

bool ChooseLanguage(std::uint32_t& language, int flags, const std::u16string& caption, int helpTopic) {
    RegisterStdControls();
    RegisterClass(TChooseLangFormClass);
    std::unique_ptr<TChooseLangForm> form(CreateForm<TChooseLangForm>(nullptr));
    if (!form->LangLstBx)
        return false;
    form->SetHelpTopic(helpTopic);
    form->Fill(language, flags);
    form->Caption = caption;
    if (form->HasWindow())
        form->SetTextW(caption);
    const bool ok = form->RunModal() == mrOk;
    const std::uint32_t chosen = form->SelectedLanguage();
    if (!ok || chosen == 0x80000000u)
        return false;
    GetLangManager().AddToHistory(static_cast<int>(chosen));
    // Confirming the language that was passed in returns false with flags 1 and true with flags 3,
    // since bit 1 is what makes an unchanged choice count.
    if (chosen == language && !(flags & 2))
        return false;
    language = chosen;
    return true;
}

// ---- keyboard layouts ----------------------------------------------------------------------

void TChooseKeyLayoutForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    SrcBx = dynamic_cast<TListBox*>(FindComponent(this, "SrcBx"));
    DestBx = dynamic_cast<TListBox*>(FindComponent(this, "DestBx"));
    if (!SrcBx || !DestBx)
        return;
    for (TListBox* list : {SrcBx, DestBx}) {
        list->OnDblClick = [this](TObject* sender) { DlgButtonClick(sender); };
        list->OnClick = [this, list](TObject*) { BxClick(list); };
    }
}

void TChooseKeyLayoutForm::Fill(const TLayoutManager& layouts, int source, int destination) {
    // BxClick returns at once while this is false, so a click event raised during filling cannot
    // overwrite the two sides.
    EventsOn = false;
    for (TListBox* list : {SrcBx, DestBx}) {
        list->Items.BeginUpdate();
        for (int i = 0; i < layouts.Count(); ++i)
            list->Items.AddObjectWide(layouts.Layout(i).Name(), AsObject(i));
        list->Items.EndUpdate();
    }
    Source = source;
    Destination = destination;
    SelectBoth();
    EventsOn = true;
}

void TChooseKeyLayoutForm::SelectBoth() {
    // The old value is put back instead of true, because Fill calls this with events off and they
    // must stay off until it has finished.
    const bool old = EventsOn;
    EventsOn = false;
    SrcBx->SetItemIndex(Source);
    DestBx->SetItemIndex(Destination);
    EventsOn = old;
}

void TChooseKeyLayoutForm::BxClick(TListBox* list) {
    if (!EventsOn)
        return;
    const int index = list->GetItemIndex();
    if (index < 0)
        return;
    int& side = list == SrcBx ? Source : Destination;
    int& other = list == SrcBx ? Destination : Source;
    side = index;
    // With source 0 and destination 1, a click on row 1 of the source list makes both 1; the loop
    // then finds 0 as the first other index, giving source 1 and destination 0. With a single
    // layout there is no other index and both sides stay equal.
    if (other == side) {
        const int count = SrcBx->Items.Count();
        for (int i = 0; i < count; ++i)
            if (i != side) {
                other = i;
                break;
            }
    }
    SelectBoth();
}

bool ChooseKeyLayout(const TLayoutManager& layouts, int& source, int& destination) {
    RegisterStdControls();
    RegisterClass(TChooseKeyLayoutFormClass);
    std::unique_ptr<TChooseKeyLayoutForm> form(CreateForm<TChooseKeyLayoutForm>(nullptr));
    if (!form->SrcBx)
        return false;
    form->Fill(layouts, source, destination);
    if (form->RunModal() != mrOk)
        return false;
    source = form->Source;
    destination = form->Destination;
    return true;
}

}  // namespace dialogs
