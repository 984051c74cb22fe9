/*
 * Edits one style in a modal dialog and shows a document's styles as a list or a tree, from which
 * they are created, edited, rebased, deleted, applied and selected. The dialog writes each
 * accepted change straight into the TStyle it was given, so StyleCommand hands it a copy and takes
 * the result over on OK. The page draws from its own copy of the style list, which BuildStylesPage
 * compares with the document and renews. Its changes go the other way: BeginStyleListInfo gives a
 * working list, which is edited and passed to PerformStyleListChange. Both views share one
 * selected index, while the document's view record keeps the style's name, so that the choice
 * survives a rebuild.
 */
#include "panels/EditStyleFrm.h"

#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "panels/FormatPalPage.h"
#include "panels/ListForm.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <cstdint>
#include <functional>
#include <memory>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "commands/HotKeys.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "editing/styles/StyleOperations.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/Hints.h"
#include "framework/controls/HyperBox.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/Format.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Colors.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/Styles.h"
#include "panels/ControlBrd.h"
#include "panels/EditStyleListFrm.h"
#include "panels/PanelPages.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "framework/base/Utils.h"

namespace panels {

namespace {

constexpr int kEditStyleHelp = 13000;
constexpr int kFontHelp = 14000;
constexpr int kParagraphHelp = 15000;
// Counted in UTF-16 units, as name.size() gives them: 255 are accepted, 256 refused.
constexpr int kMaxStyleName = 255;
// The answer that lets Accept take a key from its holder; every other answer refuses the key.
constexpr int kEditStyleFrmYes = 6;

}  // namespace

const TClass TEditStyleFormClass{"TEditStyleForm", &TStdDlgFormClass, &CreateComponent<TEditStyleForm>, {}, {}, {}};

// Every control reports to ControlChange, which tells them apart by the sender. The pointers are
// tested here and wherever the form uses them unasked, so a form without one of the controls still
// works.
void TEditStyleForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    NameEdt = FindComponentAs<TEdit>(this, "NameEdt");
    BasedOnCmbBx = FindComponentAs<TComboBox>(this, "BasedOnCmbBx");
    NextCmbBx = FindComponentAs<TComboBox>(this, "NextCmbBx");
    HotKey = FindComponentAs<THotKey>(this, "HotKey");
    FntBtn = FindComponentAs<TButton>(this, "FntBtn");
    ParBtn = FindComponentAs<TButton>(this, "ParBtn");
    TabBtn = FindComponentAs<TButton>(this, "TabBtn");
    ListBtn = FindComponentAs<TButton>(this, "ListBtn");
    BorderBtn = FindComponentAs<TButton>(this, "BorderBtn");
    Desc2Lbl = FindComponentAs<TLabel>(this, "Desc2Lbl");
    auto change = [this](TObject* sender) { ControlChange(sender); };
    if (NameEdt)
        NameEdt->OnChange = change;
    if (BasedOnCmbBx)
        BasedOnCmbBx->OnChange = change;
    if (NextCmbBx)
        NextCmbBx->OnChange = change;
    if (HotKey) {
        HotKey->AllowTwoStroke = false;
        // The key is taken over when the focus leaves the box, not at each key press. Accept reads
        // the box once more, so it does not depend on this event having come.
        HotKey->OnExit = change;
    }
    for (TButton* button : {FntBtn, ParBtn, TabBtn, ListBtn, BorderBtn})
        if (button)
            button->OnClick = change;
}

// Keeps pointers to info and style, so both must outlive the form. The combo boxes are filled
// before UpdateControls, which finds their rows by the style index attached to them.
void TEditStyleForm::Setup(TFormatStyleListInfo& info, model::TStyle& style, std::int32_t index, int flags) {
    info_ = &info;
    style_ = &style;
    index_ = index;
    SetHelpTopic(kEditStyleHelp);
    SetTextW(flags & EditStyleFlag::NewStyle ? u"New Style" : u"Edit Style");
    // The styles based on this one. ControlChange refuses them as its base, since that would close
    // a loop: if B is based on A, A cannot be based on B.
    derived_.clear();
    if (info.styles)
        info.styles->CollectDerived(index, derived_, true);
    // Kept so that RefuseHotKey can bring back the key the style had when the dialog opened.
    oldHotKey_ = static_cast<std::uint32_t>(style.hotKey);
    // A negative builtInId marks a style of the user's own, which can be renamed; a built-in one
    // needs the RenameAny flag.
    if (NameEdt)
        NameEdt->SetEnabled(style.builtInId < 0 || (flags & EditStyleFlag::RenameAny));
    FillCombos();
    // The style with builtInId 0 keeps its base; the other built-in styles can be given a new one.
    if (BasedOnCmbBx)
        BasedOnCmbBx->SetEnabled(style.builtInId != 0);
    UpdateControls();
}

// Fills both boxes with style names. They are sorted, so a row number says nothing about the
// style: each row carries the style's index as its object, and that is what the other methods
// read.
void TEditStyleForm::FillCombos() {
    if (!info_ || !info_->styles || !BasedOnCmbBx || !NextCmbBx)
        return;
    // The old value is put back at the end instead of false, so a caller that has already set
    // updating_ stays protected from change events.
    const bool was = updating_;
    updating_ = true;
    const model::TStyleList& list = *info_->styles;
    for (TComboBox* box : {BasedOnCmbBx, NextCmbBx}) {
        box->SetSorted(true);
        box->Items.Clear();
    }
    // Carries -1, the value basedOn has for a style without a base, so this row needs no special
    // case when it is chosen.
    BasedOnCmbBx->Items.AddObjectWide(u"(None)", AsObject(-1));
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        // The list still holds the name from before the edit; the name being typed is in style_.
        const std::u16string& name = i == index_ ? style_->displayName : list[i].displayName;
        // A style cannot be based on itself, but it can be followed by itself, so its own name
        // goes into the second box alone.
        if (i != index_)
            BasedOnCmbBx->Items.AddObjectWide(name, AsObject(i));
        NextCmbBx->Items.AddObjectWide(name, AsObject(i));
    }
    updating_ = was;
}

// Selects the row that carries this style index. When none does, row stays -1 and the box shows no
// selection.
void TEditStyleForm::SelectByObject(TComboBox* box, std::int32_t value) {
    if (!box)
        return;
    int row = -1;
    for (int i = 0; i < box->Items.GetCount() && row < 0; ++i)
        if (OfObject(box->Items.GetObject(i)) == value)
            row = i;
    box->SetItemIndex(row);
}

// Brings the controls in line with style_. updating_ is set meanwhile, so that the change events
// this causes do not come back through ControlChange as edits.
void TEditStyleForm::UpdateControls() {
    if (!style_)
        return;
    const bool was = updating_;
    updating_ = true;
    // Written only when different: while the user types, setting the same text again would move
    // the caret.
    if (NameEdt && NameEdt->GetTextW() != style_->displayName)
        NameEdt->SetTextW(style_->displayName);
    SelectByObject(BasedOnCmbBx, style_->basedOn < 0 ? -1 : style_->basedOn);
    // A negative next means the style is followed by itself, so its own row is shown.
    SelectByObject(NextCmbBx, style_->next < 0 ? index_ : style_->next);
    if (HotKey && HotKey->HotKey() != static_cast<std::uint32_t>(style_->hotKey))
        HotKey->SetHotKey(static_cast<std::uint32_t>(style_->hotKey));
    if (Desc2Lbl)
        Desc2Lbl->SetTextW(style_->Describe(true));
    updating_ = was;
}

// Takes one control's change into style_ and shows the result. The format dialogs work on local
// copies, which are stored only when the dialog returns true, so cancelling one of them leaves the
// style as it was.
void TEditStyleForm::ControlChange(TObject* sender) {
    if (updating_ || !style_ || !info_)
        return;
    commands::DialogsPort& dialogs = commands::Dialogs();
    model::ParFormat& par = style_->parFormat;
    if (sender == NameEdt) {
        style_->displayName = style_->baseName = NameEdt->GetTextW();
        // FillCombos empties the boxes to show the new name, so the following style is read out
        // first and set again after. A next of -1 becomes explicit here: for style 4 the box shows
        // row object 4, and 4 is stored.
        const int next = NextCmbBx ? NextCmbBx->GetItemIndex() : -1;
        const std::int32_t nextStyle = next >= 0 ? OfObject(NextCmbBx->Items.GetObject(next)) : style_->next;
        FillCombos();
        style_->next = nextStyle;
        UpdateControls();
    } else if (sender == BasedOnCmbBx) {
        const int row = BasedOnCmbBx->GetItemIndex();
        // With no row selected the present base is kept.
        const std::int32_t chosen = row >= 0 ? OfObject(BasedOnCmbBx->Items.GetObject(row)) : style_->basedOn;
        // The choice "(None)" is -1 and skips this test. After a refusal UpdateControls puts the
        // previous base back into the box.
        if (chosen >= 0 && std::find(derived_.begin(), derived_.end(), chosen) != derived_.end()) {
            // Two arguments serve three places: %1:s takes the argument at index 1 again, the name
            // of the edited style.
            ShowInfoMessage(FormatArgs(
                "Style \"%s\" is derived from style \"%s\" and cannot be specified as base style for style \"%1:s\".",
                WideToUtf8((*info_->styles)[chosen].displayName), WideToUtf8(style_->displayName)));
        } else {
            style_->basedOn = chosen;
        }
        UpdateControls();
    } else if (sender == NextCmbBx) {
        const int row = NextCmbBx->GetItemIndex();
        if (row >= 0)
            style_->next = OfObject(NextCmbBx->Items.GetObject(row));
    } else if (sender == HotKey) {
        style_->hotKey = static_cast<std::int32_t>(HotKey->HotKey());
        UpdateControls();
    } else if (sender == FntBtn) {
        model::CharFormat format = style_->format;
        if (dialogs.ShowFontFormatDialog(format, 1, kFontHelp)) {
            // kMixed stands for an attribute that is not set, so the style carries no language of
            // its own, whatever the dialog put there.
            format[model::CharSlot::Language] = model::kMixed;
            style_->format = format;
            UpdateControls();
        }
    } else if (sender == ParBtn) {
        model::ParFormat format = par;
        // The dialog gets the built-in id in the Style attribute. The style's own value is put
        // back before the format is stored, because elsewhere this attribute holds an index into
        // the style list.
        model::SetParFormatAttr(format, model::ParAttr::Style, style_->builtInId);
        if (dialogs.ShowParagraphFormatDialog(format, style_->IsHeading() ? 3 : 1, kParagraphHelp)) {
            model::SetParFormatAttr(format, model::ParAttr::Style, model::GetParFormatAttr(par, model::ParAttr::Style));
            par = format;
            UpdateControls();
        }
    } else if (sender == TabBtn) {
        // Without a document the default is 720, half an inch at 1440 units to the inch.
        std::int32_t defaultTab = info_->document ? info_->document->defaultTabWidth : 720;
        const std::int32_t tabs = model::GetParFormatAttr(par, model::ParAttr::Tabs);
        // The dialog knows 0 as "no tab table" where the format has kMixed, so the value is
        // translated both ways: kMixed goes in as 0, and a returned 0 is stored as kMixed.
        auto table = static_cast<std::uint16_t>(tabs == model::kMixed ? 0 : tabs);
        if (dialogs.ShowTabsDialog(defaultTab, table, static_cast<std::int32_t>(0x80000000u), true)) {
            model::SetParFormatAttr(par, model::ParAttr::Tabs, table == 0 ? model::kMixed : table);
            UpdateControls();
        }
    } else if (sender == ListBtn && info_->document) {
        // The level to open the dialog at when the style sets none. A heading takes it from its
        // built-in id, counted from 0, so id 3 gives level 2; other styles take their outline
        // level, or 0 without one.
        std::int32_t level = model::GetParFormatAttr(par, model::ParAttr::ListLevel);
        if (level == model::kMixed) {
            const std::int32_t outline = model::GetParFormatAttr(par, model::ParAttr::OutlineLevel);
            level = style_->IsHeading() ? style_->builtInId - 1 : (outline == model::kMixed ? 0 : outline);
        }
        // Both kMixed (not set) and 0 (no list) open the dialog without a current list.
        const std::int32_t handle = model::GetParFormatAttr(par, model::ParAttr::List);
        model::TAutoList* list =
            handle == model::kMixed || handle == 0 ? nullptr : model::ListFromHandle(static_cast<std::uint32_t>(handle));
        // The list dialog with the gallery, offering the lists the list's other styles use.
        TGenerateListPreviewOptions options;
        options.list = list;
        options.style = style_;
        options.styleIndex = index_;
        std::unique_ptr<model::TAutoList> edited;
        model::TAutoList* associated = nullptr;
        int applyTo = 0;
        if (ShowListDialog(edited, list, level, *info_->document, u"List", &applyTo, options, 3, &associated)) {
            // The raw pointer is taken before the list is moved into newLists. The move hands over
            // ownership but not the object, so chosen stays valid for Handle() below.
            model::TAutoList* chosen = edited ? edited.get() : associated;
            if (edited)
                info_->newLists.push_back(std::move(edited));
            if (chosen) {
                model::SetParFormatAttr(par, model::ParAttr::List, static_cast<std::int32_t>(chosen->Handle()));
                model::SetParFormatAttr(par, model::ParAttr::ListLevel, level);
            } else {
                // No list was chosen: 0 is stored as a value of its own, unlike kMixed, and the
                // level is unset because it has no list to refer to.
                model::SetParFormatAttr(par, model::ParAttr::List, 0);
                model::SetParFormatAttr(par, model::ParAttr::ListLevel, model::kMixed);
            }
            UpdateControls();
        }
    } else if (sender == BorderBtn) {
        const std::int32_t borders = model::GetParFormatAttr(par, model::ParAttr::Borders);
        const std::int32_t shading = model::GetParFormatAttr(par, model::ParAttr::Shading);
        // The border set is 16 bits wide, so an unset value goes in as 0. The shading is only
        // reinterpreted, and kMixed passes through with its bits unchanged.
        auto set = static_cast<std::uint16_t>(borders == model::kMixed ? 0 : borders);
        auto colour = static_cast<std::uint32_t>(shading);
        if (dialogs.ShowBordersDialog(set, colour, true)) {
            model::SetParFormatAttr(par, model::ParAttr::Borders, set);
            model::SetParFormatAttr(par, model::ParAttr::Shading, static_cast<std::int32_t>(colour));
            UpdateControls();
        }
    }
}

// Puts the key from the opening of the dialog back into the style and the box, and moves the focus
// there for another try. Accept calls it after telling the user why; style_ must be set.
void TEditStyleForm::RefuseHotKey() {
    style_->hotKey = static_cast<std::int32_t>(oldHotKey_);
    if (HotKey) {
        HotKey->SetHotKey(oldHotKey_);
        HotKey->TakeFocus();
    }
    UpdateControls();
}

// Decides whether OK may close the dialog. The name is checked first, then the hot key, from the
// tests that change nothing to the one that takes the key from another command. That one stays
// last because its effect is not undone by a later refusal.
bool TEditStyleForm::Accept() {
    if (!style_ || !info_ || !info_->styles)
        return true;
    const std::u16string name = NameEdt ? NameEdt->GetTextW() : style_->displayName;
    // Returns false so that each check can report, focus the name box and refuse in one statement.
    auto refuseName = [this](const std::string& text) {
        ShowInfoMessage(text);
        if (NameEdt)
            NameEdt->TakeFocus();
        return false;
    };
    if (name.empty())
        return refuseName("This value cannot be blank.");
    if (name.size() > kMaxStyleName)
        return refuseName(FormatArgs("Style name cannot be longer than %d characters.", kMaxStyleName));
    const model::TStyleList& list = *info_->styles;
    // Finding the name at index_ is no clash: the list still holds this style's own entry.
    if (const std::int32_t found = list.FindStyle(name); found >= 0 && found != index_)
        return refuseName(FormatArgs("Style \"%s\" is already present in the style list.", WideToUtf8(name)));
    // Takes a key that was typed but not yet reported by the box's OnExit.
    if (HotKey)
        style_->hotKey = static_cast<std::int32_t>(HotKey->HotKey());
    // 0 means no hot key, which needs no further check.
    const auto key = static_cast<std::uint32_t>(style_->hotKey);
    if (key == 0)
        return true;
    const std::string keyName = commands::HotKeyText(key);
    if (commands::THotKeyManager::IsReservedHotKey(key)) {
        ShowInfoMessage(FormatArgs("The \"%s\" hot key is reserved. Please choose another hot key.", keyName));
        RefuseHotKey();
        return false;
    }
    // The style's own entry is skipped, since it may still hold the same key from before the edit.
    for (std::int32_t i = 0; i < list.Count(); ++i)
        if (i != index_ && static_cast<std::uint32_t>(list[i].hotKey) == key) {
            ShowInfoMessage(FormatArgs("The \"%s\" hot key is already assigned to style \"%s\" in the style list.",
                                       keyName, WideToUtf8(list[i].displayName)));
            RefuseHotKey();
            return false;
        }
    // Without a manager there are no command keys to clash with, and the key is accepted as it is.
    if (!commands::HotKeyManagerExists())
        return true;
    // Kind 0 means that nobody holds the key. For other kinds the user decides, and a refusal
    // brings the old key back.
    const commands::KeyOwner owner = commands::FindKeyOwner(key);
    if (owner.kind == 0)
        return true;
    const int answer = ShowMessageBox(
        FormatArgs("The \"%s\" hot key is already assigned to the \"%s\" command.\rWould you like to reassign this hot "
                   "key to style \"%s\"?",
                   keyName, owner.description, WideToUtf8(style_->displayName)),
        mkConfirmation, ButtonBit(mbYes) | ButtonBit(mbNo));
    if (answer != kEditStyleFrmYes) {
        RefuseHotKey();
        return false;
    }
    // Taken at once: the holder keeps losing the key even if the Style dialog is cancelled later.
    commands::FreeKey(owner, key);
    // The holder's kind decides what has to be brought up to date after it lost the key: the menus
    // for kind 1, the toolbars and the palette otherwise.
    if (owner.kind == 1) {
        commands::HotKeyServices().PrepareAllMenus();
    } else {
        commands::HotKeyServices().RefreshToolbarsAndPalette();
    }
    return true;
}

// Runs the dialog on style and returns true on OK. Cancel puts the document's lists and
// info.newLists back, but not style itself, which keeps the edits made so far; the caller should
// therefore pass a copy.
bool EditStyle(TFormatStyleListInfo& info, model::TStyle& style, std::int32_t index, int flags) {
    if (!info.styles)
        return false;
    // The list dialog may change the document's lists: this editor's Cancel puts them back.
    std::vector<std::unique_ptr<model::TAutoList>> saved;
    // One copy for each list, in the same order. An empty slot gets an empty copy, so that
    // saved[i] belongs to lists[i] when they are put back.
    if (info.document)
        for (const auto& list : info.document->lists) {
            auto copy = std::make_unique<model::TAutoList>();
            if (list)
                copy->AssignLevels(*list);
            saved.push_back(std::move(copy));
        }
    // The lists that info held before this edit must survive a Cancel: with 2 before and 3 after,
    // only the third is dropped.
    const std::size_t newLists = info.newLists.size();
    RegisterStdControls();
    RegisterComControls();
    RegisterClass(TEditStyleFormClass);
    std::unique_ptr<TEditStyleForm> form(CreateForm<TEditStyleForm>(nullptr));
    form->Setup(info, style, index, flags);
    const bool ok = form->RunModal() == mrOk;
    if (!ok) {
        // The levels are written back into the existing objects, so pointers to the lists stay
        // valid. Lists that did not change are left alone.
        if (info.document)
            for (std::size_t i = 0; i < saved.size() && i < info.document->lists.size(); ++i)
                if (info.document->lists[i] && !model::ListsEqual(*info.document->lists[i], *saved[i], 0))
                    info.document->lists[i]->AssignLevels(*saved[i]);
        if (info.newLists.size() > newLists)
            info.newLists.resize(newLists);
    }
    return ok;
}

}  // namespace panels

// ---- The Styles page

namespace panels {

namespace {

// Set for the list, clear for the tree. The bit belongs to the options, so the choice is the same
// for all documents.
constexpr std::uint32_t kStylePageListView = 0x10000;
constexpr std::uint32_t kStylePopupDescriptions = 0x800;
constexpr int kApplyStyleCommand = 9615;
constexpr int kStyleRowHeight = 34;
constexpr int kNoCaretUpdateFlag = 39;

// The page in use, or null. The constructor sets it and the destructor clears it; commands reach
// the page through StylePanel().
TStylePanel* editStyleFrmThePanel = nullptr;

bool ListView() { return (Options().GeneralFlags & kStylePageListView) != 0; }

void MarkStyleSelection() { commands::CommandManager().flags |= commands::CommandFlag::StylesChanged; }

// Does nothing while no shell is installed to take the request.
void RefreshInterface() {
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
}

// The styles' indexes in name order.
std::vector<std::int32_t> NameOrder(const model::TStyleList& list) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(list.Count()));
    for (std::int32_t i = 0; i < list.Count(); ++i)
        order[static_cast<std::size_t>(i)] = i;
    // Upper and lower case count as equal. The sort is stable, so styles whose names differ in
    // case alone stay in index order.
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return LowerCaseW(list[a].displayName) < LowerCaseW(list[b].displayName);
    });
    return order;
}

// Compares what the page shows or derives from a style. BuildStylesPage uses it to decide whether
// its copy is out of date, so a field missing here would change without the page being filled
// again.
bool SameStyle(const model::TStyle& a, const model::TStyle& b) {
    return a.displayName == b.displayName && a.baseName == b.baseName && a.basedOn == b.basedOn && a.next == b.next &&
           a.hotKey == b.hotKey && a.builtInId == b.builtInId && model::CharAttrsEqual(a.format, b.format) &&
           model::ParFormatsEqual(a.parFormat, b.parFormat);
}

}  // namespace

// Starts from the default format, so that attributes the style and its bases leave open have a
// value. The size is limited because the rows have one fixed height: 72 is drawn as 28, and 4 as
// 8.
model::CharFormat StylePreviewCharFormat(const model::TStyle& style) {
    model::CharFormat format = model::DefaultCharFormat();
    model::ResolveStyleFormatting(style, &format, nullptr, 0);
    format[model::CharSlot::Size] = std::clamp(format[model::CharSlot::Size], 8, 28);
    return format;
}

const TClass TStylePanelClass{"TStylePanel", &TCustomControlClass, &CreateComponent<TStylePanel>, {}, {}, {}};

// Creates both views at once; ArrangeControls later shows one of them. UpdateColors comes last
// because it touches the controls created before it.
TStylePanel::TStylePanel(TComponent* owner) : TCustomControl(owner) {
    editStyleFrmThePanel = this;
    InheritColor = false;
    Heading = new TNonDlgLabel(this);
    Heading->SetParent(this);
    Heading->Font.SetStyle(fsBold);
    Heading->SetText("Styles:");
    TreeBtn = new TColorRadioButton(this);
    TreeBtn->SetParent(this);
    TreeBtn->SetText("tree");
    TreeBtn->OnClick = [this](TObject*) { ViewButtonClick(false); };
    ListBtn = new TColorRadioButton(this);
    ListBtn->SetParent(this);
    ListBtn->SetText("list");
    ListBtn->OnClick = [this](TObject*) { ViewButtonClick(true); };
    // Only the space below the rows is erased, so that scrolling and hovering do not flicker;
    // it takes the page background, as the rows' own drawing does.
    auto* list = new TNonFlickListBox(this);
    list->EraseColor = 0xFF000000u;
    List = list;
    List->SetParent(this);
    List->SetStyle(lbOwnerDrawFixed);
    List->SetItemHeight(ScaleForUi(kStyleRowHeight));
    List->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) { DrawStyleRow(index, rect, state); };
    List->OnClick = [this](TObject*) { ListClick(); };
    List->OnDblClick = [](TObject*) { commands::CommandManager().ExecuteCommand(kApplyStyleCommand); };
    // With popup descriptions on, a row's style describes itself; the tip is asked for again
    // after 300 ms so that it follows the pointer from row to row.
    List->OnHintShow = [this](TMessage& message) {
        // The text is emptied first, so each early return below leaves the pointer without a tip.
        auto& info = *reinterpret_cast<THintInfo*>(message.LParam);
        message.Result = 0;
        info.Text.clear();
        // Half as wide again as the list: 300 for a list 200 wide.
        info.WrapWidth = List->Width() * 3 / 2;
        info.AskAgainAfter = 300;
        const int row = List->ItemAtPos(info.ClientCursor);
        if (!(Options().GeneralFlags & kStylePopupDescriptions) || row < 0 || !Styles)
            return;
        // Rows are in name order, so the style index comes from the row's object. It is tested
        // against the page's copy before use.
        const auto style = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(List->Items.GetObject(row)));
        if (style >= 0 && style < Styles->Count()) {
            info.Text = WideToUtf8((*Styles)[style].Describe(true));
            info.Data = &(*Styles)[style];
        }
    };
    Tree = new TTreeViewEx(this);
    Tree->SetParent(this);
    Tree->OnSelect = [this](TObject*, POINT) { TreeSelectionChange(); };
    Tree->OnToggle = [this](TObject*) { TreeExpandChange(); };
    Tree->OnDblClick = [](TObject*) { commands::CommandManager().ExecuteCommand(kApplyStyleCommand); };
    // In the tree the link's id is the style index, as Fill gave it to the node.
    Tree->Box()->OnLinkHint = [this](THintInfo& info, std::int32_t id, std::int32_t) {
        info.WrapWidth = Width() * 3 / 2;
        if ((Options().GeneralFlags & kStylePopupDescriptions) && id >= 0 && Styles && id < Styles->Count())
            info.Text = WideToUtf8((*Styles)[id].Describe(true));
    };
    // The first function answers whether style d may get t as its base, the second carries it out.
    // DropStyle asks the same question again before it changes anything.
    EnableStyleTreeDragging(
        *Tree, [this](std::int32_t d, std::int32_t t) { return Styles && CanRebaseStyle(*Styles, d, t); },
        [this](std::int32_t d, std::int32_t t) { DropStyle(d, t); });
    Descriptions = new TColorCheckBox(this);
    Descriptions->SetParent(this);
    Descriptions->SetText("Popup descriptions");
    Descriptions->OnClick = [this](TObject*) { DescriptionsClick(); };
    UpdateColors();
}

// A newer panel may already have taken the place, and its registration must not be cleared.
TStylePanel::~TStylePanel() {
    if (editStyleFrmThePanel == this)
        editStyleFrmThePanel = nullptr;
}

// The base class handles the message first, so that the new size is known when the controls are
// placed.
void TStylePanel::ControlProc(TMessage& message) {
    TCustomControl::ControlProc(message);
    if (message.Msg == WM_SIZE)
        ArrangeControls();
}

// Places the controls and takes the view and the check marks from the options. The top row is laid
// out from the right: with a width of 300, an edge of 2 and buttons of 52, "list" starts at 244,
// "tree" at 188, and the heading gets the 184 left over.
void TStylePanel::ArrangeControls() {
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0)
        return;
    const int m = GetSystemMetrics(SM_CXEDGE);
    const int radio = ScaledListItemHeight();
    const int radioWidth = ScaleForUi(52);
    ListBtn->SetBounds(w - radioWidth - 2 * m, 0, radioWidth, radio);
    TreeBtn->SetBounds(ListBtn->Left() - radioWidth - 2 * m, 0, radioWidth, radio);
    Heading->SetBounds(m, 0, std::max(1, TreeBtn->Left() - 2 * m), ScaledPanelCaptionHeight());
    // The bottom leaves room for the check box: with a height of 400, an edge of 2 and a caption
    // height of 20 the area ends at 376, and the box takes 378 to 398.
    const RECT area{m, m + radio, w - m, h - 2 * m - ScaledPanelCaptionHeight()};
    const int areaHeight = std::max(1, static_cast<int>(area.bottom - area.top));
    const bool listView = ListView();
    List->SetBounds(area.left, area.top, std::max(1, static_cast<int>(area.right - area.left)), areaHeight);
    List->SetVisible(listView);
    Tree->SetBounds(area.left, area.top, std::max(1, static_cast<int>(area.right - area.left)), areaHeight);
    // Set before Rebuild, which lays the tree out. A hidden tree is not rebuilt; switching to it
    // comes through here and does it then.
    Tree->MaxHeight = areaHeight;
    Tree->SetVisible(!listView);
    if (!listView)
        Tree->Rebuild();
    Descriptions->SetBounds(m, area.top + areaHeight + m, std::max(1, w - 2 * m), ScaledPanelCaptionHeight());
    TreeBtn->SetChecked(!listView);
    ListBtn->SetChecked(listView);
    Descriptions->SetChecked((Options().GeneralFlags & kStylePopupDescriptions) != 0);
}

void TStylePanel::UpdateColors() {
    Color = static_cast<TColor>(commands::BarBackground);
    for (TControl* control : std::initializer_list<TControl*>{Heading, TreeBtn, ListBtn, Descriptions})
        control->Font.SetColor(static_cast<TColor>(commands::ChromeTextColor));
    Tree->Color = static_cast<TColor>(commands::BarBackground);
    // BuildStylesPage takes an empty text as a reason to fill the page again, so the next build
    // writes the tree anew in the new colours.
    Tree->Box()->Text.clear();
    Invalidate();
}

// Changes the one option bit and leaves the others; ArrangeControls then reads it back to swap the
// views.
void TStylePanel::ViewButtonClick(bool listView) {
    TOptions& o = Options();
    o.GeneralFlags = listView ? (o.GeneralFlags | kStylePageListView) : (o.GeneralFlags & ~kStylePageListView);
    ArrangeControls();
    RefreshInterface();
}

void TStylePanel::DescriptionsClick() {
    TOptions& o = Options();
    o.GeneralFlags = Descriptions->Checked() ? (o.GeneralFlags | kStylePopupDescriptions)
                                             : (o.GeneralFlags & ~kStylePopupDescriptions);
}

// Remembers the chosen style by name in the document's view record, where BuildStylesPage looks
// first. Without that, the next build would go back to the style at the caret.
void TStylePanel::ListClick() {
    const int row = List->GetItemIndex();
    if (row >= 0 && Styles) {
        selected_ = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(List->Items.GetObject(row)));
        if (Document && selected_ >= 0 && selected_ < Styles->Count())
            ViewOf(*Document).style = (*Styles)[selected_].baseName;
    }
    MarkStyleSelection();
    RefreshInterface();
}

// Ready is false while Fill works, so a selection event raised by filling cannot overwrite the
// remembered style.
void TStylePanel::TreeSelectionChange() {
    if (!Ready)
        return;
    selected_ = Tree->SelectedId;
    if (Document) {
        if (Styles && selected_ >= 0 && selected_ < Styles->Count()) {
            ViewOf(*Document).style = (*Styles)[selected_].baseName;
            MarkStyleSelection();
        } else {
            // With nothing selected the name is forgotten, and the next build follows the caret's
            // paragraph again.
            ViewOf(*Document).style.clear();
        }
    }
    RefreshInterface();
}

// Collects the collapsed nodes anew from the whole tree, by style name, because an index may
// belong to another style after a change to the list. Fill reads the names back when it creates
// the nodes.
void TStylePanel::TreeExpandChange() {
    if (Document && Styles) {
        std::vector<std::u16string>& collapsed = ViewOf(*Document).collapsedStyles;
        collapsed.clear();
        std::function<void(TTreeNodeEx&)> walk = [&](TTreeNodeEx& parent) {
            for (int i = 0; i < parent.Count(); ++i) {
                TTreeNodeEx* node = parent.Child(i);
                if (node->Collapsed && node->Id >= 0 && node->Id < Styles->Count())
                    collapsed.push_back((*Styles)[node->Id].baseName);
                // Goes below collapsed nodes too, so that nodes collapsed inside them keep their
                // state.
                walk(*node);
            }
        };
        walk(Tree->Root);
    }
    TreeSelectionChange();
}

// The name, with the hot key in brackets when there is one, as in "Quote (Ctrl+Q)". An index
// outside the list gives an empty text.
std::u16string TStylePanel::PreviewText(std::int32_t style) const {
    if (!Styles || style < 0 || style >= Styles->Count())
        return {};
    const model::TStyle& s = (*Styles)[style];
    if (s.hotKey == 0)
        return s.displayName;
    const std::string key = commands::HotKeyManagerExists()
                                ? commands::HotKeyManager().KeyCodeText(static_cast<std::uint32_t>(s.hotKey))
                                : commands::THotKeyManager::KeyText(static_cast<std::uint32_t>(s.hotKey));
    return s.displayName + u" (" + Utf8ToWide(key) + u")";
}

// Draws one row as a sample of its style: page background, the style's shading, the name in the
// style's font at its indent, then two frames. Each index is tested, since a row can be drawn
// while the list is changing.
void TStylePanel::DrawStyleRow(int row, const RECT& rect, UINT state) {
    if (!Styles || row < 0 || row >= List->Items.GetCount())
        return;
    const auto style = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(List->Items.GetObject(row)));
    if (style < 0 || style >= Styles->Count())
        return;
    const model::CharFormat format = StylePreviewCharFormat((*Styles)[style]);
    model::ParFormat paragraph = model::DefaultParFormat();
    // Resolved through the base styles, so that inherited indents and shading show as well.
    model::ResolveStyleFormatting((*Styles)[style], nullptr, &paragraph, 0);
    TCanvas& canvas = List->Canvas;
    model::TColorPalette& colours = model::ColorManager().ActivePalette();
    const COLORREF background = colours.Color(model::cePageBackground);
    canvas.Brush()->SetColor(static_cast<TColor>(background));
    canvas.FillRect(rect);
    const std::int32_t shading = model::GetParFormatAttr(paragraph, model::ParAttr::Shading);
    // A plain colour has an empty top byte: 0x00C0FFC0 is filled, 0xFF000000 is not. The inset of
    // 3 keeps the fill clear of the frames at 0 and 1.
    if (shading != model::kMixed && (static_cast<std::uint32_t>(shading) & 0xFF000000u) == 0) {
        canvas.Brush()->SetColor(static_cast<TColor>(shading));
        canvas.FillRect(RECT{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3});
    }
    SelectFormatFont(canvas, format);
    HDC dc = canvas.GetHandle();
    SetBkMode(dc, TRANSPARENT);
    const std::u16string text = PreviewText(style);
    // The first line's indent, moved left when it would start past 80 % of the row.
    int indent = 0;
    // An unset indent holds kMixed, which must not enter the sum as a number.
    const std::int32_t left = model::GetParFormatAttr(paragraph, model::ParAttr::LeftIndent);
    const std::int32_t first = model::GetParFormatAttr(paragraph, model::ParAttr::FirstIndent);
    if (left != model::kMixed)
        indent += left;
    if (first != model::kMixed)
        indent += first;
    // The indents are in 1440ths of an inch. A left indent of 720 with a first line of -360 gives
    // 360, which is 24 pixels at 96 dpi; a negative sum starts at 0.
    int x = std::max(0, MulDiv(indent, GetDeviceCaps(dc, LOGPIXELSX), 1440));
    const int width = rect.right - rect.left;
    if (x > width * 8 / 10)
        x = width * 8 / 10;
    RECT clip{rect.left + 3, rect.top, rect.right - 3, rect.bottom};
    const int y = rect.top + (rect.bottom - rect.top - canvas.TextHeight()) / 2;
    ExtTextOutW(dc, rect.left + 10 + x, y, ETO_CLIPPED, &clip, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    auto frame = [&](int inset, COLORREF c) {
        canvas.Brush()->SetColor(static_cast<TColor>(c));
        canvas.FrameRect(RECT{rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset});
    };
    frame(0, model::ColorManager().GridColor());
    // The inner frame marks the selection. Otherwise it takes the page colour and does not show.
    frame(1, (state & ODS_SELECTED) ? RGB(0, 0, 255) : background);
    // Scrolling redraws rows, so the first visible row is noted here for the document.
    if (Document)
        ViewOf(*Document).stylesTop = List->GetTopIndex();
}

// The selected index if it fits the page's present list, else -1. Callers can index Styles with a
// result that is not negative.
std::int32_t TStylePanel::SelectedStyle() const {
    return Styles && selected_ >= 0 && selected_ < Styles->Count() ? selected_ : -1;
}

// Sets the index alone; the views show it after the next Fill.
void TStylePanel::SelectStyle(std::int32_t style) { selected_ = style; }

// Rebuilds the list and the tree from Styles and shows the selected style in both. Ready is false
// throughout, which keeps TreeSelectionChange from reacting.
void TStylePanel::Fill() {
    Ready = false;
    List->Items.BeginUpdate();
    List->Items.Clear();
    Tree->Root.Clear();
    if (Styles) {
        const model::TStyleList& list = *Styles;
        const std::vector<std::int32_t> order = NameOrder(list);
        for (std::int32_t i : order)
            List->Items.AddObjectWide(list[i].displayName, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
        std::vector<std::u16string> collapsed;
        if (Document)
            collapsed = ViewOf(*Document).collapsedStyles;
        // Marks the styles that already have a node. Each gets one, and the recursion ends even
        // when the bases form a loop.
        std::vector<bool> placed(order.size(), false);
        std::function<void(TTreeNodeEx&, std::int32_t)> add = [&](TTreeNodeEx& parent, std::int32_t base) {
            for (std::int32_t i : order) {
                // A style goes to the top level when it has no base, a base outside the list or
                // itself as base. With 0 at the top and 1 and 2 based on it, add(-1) places 0, and
                // the call for 0 places 1 and 2 below it in name order.
                const bool root = list[i].basedOn < 0 || list[i].basedOn >= list.Count() || list[i].basedOn == i;
                if (placed[static_cast<std::size_t>(i)] || (base < 0 ? !root : list[i].basedOn != base))
                    continue;
                placed[static_cast<std::size_t>(i)] = true;
                TTreeNodeEx* node = parent.Add(WideToUtf8(list[i].displayName), i);
                node->Collapsed =
                    std::find(collapsed.begin(), collapsed.end(), list[i].baseName) != collapsed.end();
                add(*node, i);
            }
        };
        add(Tree->Root, -1);
        // What is left hangs on a loop of bases, such as A on B and B on A, and was reached from
        // no root. The first by name goes to the top level and takes the others below it.
        for (std::int32_t i : order)
            if (!placed[static_cast<std::size_t>(i)]) {
                placed[static_cast<std::size_t>(i)] = true;
                add(*Tree->Root.Add(WideToUtf8(list[i].displayName), i), i);
            }
    }
    List->Items.EndUpdate();
    const std::int32_t selected = SelectedStyle();
    int row = -1;
    // Looked up by object because the rows are in name order. No row carries -1, so without a
    // selected style the list has no selection either.
    for (int r = 0; r < List->Items.GetCount() && row < 0; ++r)
        if (reinterpret_cast<std::intptr_t>(List->Items.GetObject(r)) == selected)
            row = r;
    List->SetItemIndex(row);
    if (Document) {
        // The tree holds pointers into the document's view record, so its scroll position is kept
        // per document.
        Tree->TopLine = &ViewOf(*Document).stylesTreeTop;
        Tree->HOffset = &ViewOf(*Document).stylesTreeOffset;
    }
    // The order matters: the ancestors are expanded before Rebuild, so that the node gets a line,
    // and only then can the tree scroll to it.
    Tree->SelectedId = selected;
    if (TTreeNodeEx* node = Tree->Root.FindNode(selected))
        node->ExpandAncestors();
    Tree->Rebuild();
    if (selected >= 0)
        Tree->ScrollToNode(selected);
    List->Invalidate();
    Ready = true;
}

// Imports styles (9625), creates one (9600) or, for another command, edits the selected one. All
// of it happens on the working list in info. When the user backs out, RestoreStyleLists undoes it
// and the result is false; otherwise PerformStyleListChange carries it into the document.
bool TStylePanel::StyleCommand(int command) {
    model::TDoc* document = Document;
    if (!document || !document->styleList)
        return false;
    std::unique_ptr<TFormatStyleListInfo> info = BeginStyleListInfo(*document);
    model::TStyleList& list = *info->styles;
    std::int32_t index = SelectedStyle();
    if (command == 9625) {
        if (!ImportStylesIntoList(*info, index)) {
            RestoreStyleLists(*info);
            return false;
        }
        // Copied now, because list belongs to info, which is handed over below.
        const std::u16string name = index >= 0 && index < list.Count() ? list[index].baseName : std::u16string();
        model::FlagPush push(*document, kNoCaretUpdateFlag);
        PerformStyleListChange(*document, std::move(info));
        if (!name.empty())
            ViewOf(*document).style = name;
        MarkStyleSelection();
        return true;
    }
    int flags = 0;
    if (command == 9600) {
        auto style = std::make_unique<model::TStyle>(&list);
        // Takes the first free number: with "Style 1" and "Style 2" present the new style is
        // "Style 3".
        int n = 1;
        std::u16string name;
        do {
            name = Utf8ToWide("Style " + std::to_string(n++));
        } while (list.FindStyle(name) >= 0);
        style->baseName = style->displayName = name;
        // Based on the first style, if there is one. The next style is the new one itself: in a
        // list of 12 it gets index 12, which is Count() before the Add.
        style->basedOn = list.Count() > 0 ? 0 : -1;
        style->next = list.Count();
        style->Work().index = -1;
        // Added before the dialog opens, so that the dialog has a real index to leave out of its
        // name and key checks.
        index = list.Add(std::move(style));
        if (model::StyleManager)
            model::StyleManager->ResolveBuiltInIds(list);
        flags = EditStyleFlag::NewStyle;
    }
    if (index < 0 || index >= list.Count())
        return false;
    // The dialog edits this copy, and the entry in the list keeps its values until OK.
    std::unique_ptr<model::TStyle> copy = model::TStyle::CreateCopy(&list, list[index]);
    copy->Work() = list[index].Work();
    if (!EditStyle(*info, *copy, index, flags)) {
        RestoreStyleLists(*info);
        return false;
    }
    list[index].Assign(*copy);
    // The paragraph format of a style names the style itself, so it must hold this index whatever
    // the edited copy carried.
    model::SetParFormatAttr(list[index].parFormat, model::ParAttr::Style, index);
    // Styles based on this one inherit from it, so their text is affected as well.
    MarkStyleAndDerivedChanged(*info, index);
    if (model::StyleManager)
        model::StyleManager->ResolveBuiltInIds(list);
    // Copied before info, and the list with it, is handed over.
    const std::u16string name = list[index].baseName;
    {
        model::FlagPush push(*document, kNoCaretUpdateFlag);
        PerformStyleListChange(*document, std::move(info));
    }
    ViewOf(*document).style = name;
    MarkStyleSelection();
    return true;
}

// Works on the selected style. The document is changed only after DeleteStyle has agreed.
bool TStylePanel::DeleteSelectedStyle() {
    model::TDoc* document = Document;
    std::int32_t index = SelectedStyle();
    if (!document || index < 0)
        return false;
    std::unique_ptr<TFormatStyleListInfo> info = BeginStyleListInfo(*document);
    if (!DeleteStyle(*info, index, false))
        return false;
    model::FlagPush push(*document, kNoCaretUpdateFlag);
    PerformStyleListChange(*document, std::move(info));
    return true;
}

// Gives style d the base t after a drop in the tree. The answer given during the drag is not
// relied on; the rule is checked again here.
bool TStylePanel::DropStyle(std::int32_t d, std::int32_t t) {
    model::TDoc* document = Document;
    if (!document || !Styles || !CanRebaseStyle(*Styles, d, t))
        return false;
    std::unique_ptr<TFormatStyleListInfo> info = BeginStyleListInfo(*document);
    // The test above used the page's copy, which can be older than the document, so the indexes
    // are checked against the working list too.
    if (d >= info->styles->Count() || t >= info->styles->Count())
        return false;
    (*info->styles)[d].basedOn = t;
    MarkStyleAndDerivedChanged(*info, d);
    const std::u16string name = (*info->styles)[d].baseName;
    PerformStyleListChange(*document, std::move(info));
    ViewOf(*document).style = name;
    RefreshInterface();
    return true;
}

// Brings the page in line with the document. It runs often, so the lists are filled again only
// when the styles, the wanted selection or the colours changed. Without a document or a style list
// the page is emptied.
void BuildStylesPage(TStylePanel& panel, model::TDoc* document) {
    PageMarks& marks = BoardPageMarks();
    if (!document || !document->styleList) {
        // Emptied once; later calls find nothing to clear.
        if (panel.Document || panel.Styles) {
            panel.Document = nullptr;
            panel.Styles.reset();
            panel.SelectStyle(-1);
            panel.Fill();
        }
        marks.styles = false;
        return;
    }
    const model::TStyleList& now = *document->styleList;
    // The styles are compared one by one only when the counts agree, so both lists can be read
    // with the same index.
    bool changed = document != panel.Document || !panel.Styles || panel.Styles->Count() != now.Count() || marks.styles;
    for (std::int32_t i = 0; !changed && i < now.Count(); ++i)
        changed = !SameStyle(now[i], (*panel.Styles)[i]);
    if (changed) {
        panel.Document = document;
        panel.Styles = std::make_unique<model::TStyleList>(document);
        // A copy of its own lets the page notice later what has changed in the document.
        panel.Styles->AssignFrom(now);
    }
    // The remembered style, else the caret paragraph's (none when mixed or at a row end).
    std::int32_t wanted = -1;
    // The name is looked up in the present list. If the style was deleted or renamed it is not
    // found, and the caret's paragraph decides.
    const SidePanelView& view = ViewOf(*document);
    if (!view.style.empty())
        wanted = now.FindStyle(view.style);
    if (wanted < 0) {
        const int paragraph = document->cursor.paragraph;
        if (paragraph >= 0 && paragraph < document->ParagraphCount() && !document->IsRowEndParagraph(paragraph)) {
            const std::int32_t style = model::GetParFormatAttr(document->Paragraph(paragraph)->format, model::ParAttr::Style);
            if (style != model::kMixed && style >= 0 && style < now.Count())
                wanted = style;
        }
    }
    // The empty text is what UpdateColors leaves behind to ask for a new fill.
    if (changed || wanted != panel.SelectedStyle() || panel.Tree->Box()->Text.empty()) {
        panel.SelectStyle(wanted);
        panel.Fill();
    }
    // Done each time, so that a view option changed elsewhere shows as well.
    panel.ArrangeControls();
    marks.styles = false;
}

// Returns how many paragraphs have the selected style. Unless countOnly is set it also selects
// them all, one range for each paragraph, and moves the focus to the document.
int SelectStyleParagraphs(TStylePanel& panel, bool countOnly) {
    model::TDoc* document = panel.Document;
    const std::int32_t style = panel.SelectedStyle();
    if (!document || style < 0)
        return 0;
    model::DocRange range{};
    document->GetEditableRange(range);
    std::vector<model::DocRange> ranges;
    for (int p = range.start.paragraph; p <= range.end.paragraph && p < document->ParagraphCount(); ++p) {
        if (document->IsRowEndParagraph(p))
            continue;
        const std::int32_t own = model::GetParFormatAttr(document->Paragraph(p)->format, model::ParAttr::Style);
        if (own != style)
            continue;
        // The length includes the paragraph's end mark. In a cell with paragraphs 4 to 6 where
        // only 6 has the style, a length of 10 gives the range 0 to 9; if all three have it, 0 to
        // 10.
        int end = document->ParLength(p);
        // A cell's last paragraph keeps its end mark out, unless the whole cell has the style.
        if (document->IsInTable(p)) {
            model::DocRange cell{};
            document->GetCellRange(p, cell);
            if (cell.end.paragraph == p) {
                bool whole = true;
                for (int q = cell.start.paragraph; q < p && whole; ++q)
                    whole = model::GetParFormatAttr(document->Paragraph(q)->format, model::ParAttr::Style) == style;
                if (!whole)
                    end = std::max(0, end - 1);
            }
        }
        ranges.push_back(model::DocRange{{p, 0}, {p, end}});
    }
    if (!countOnly && !ranges.empty()) {
        model::TCompoundFragment fragment;
        fragment.SetCount(static_cast<int>(ranges.size()));
        for (std::size_t i = 0; i < ranges.size(); ++i)
            fragment.GetRange(static_cast<int>(i)) = ranges[i];
        // The ranges are adjusted while still in the fragment, and the cursor moves last because
        // its place comes from the finished selection.
        document->ConstrainFragment(fragment);
        document->ExpandCollapsedInRanges(fragment);
        document->selection->Assign(fragment);
        document->MoveCursorToSelectionStart();
        RefreshInterface();
        docwindow::FocusActiveDocumentWindow();
    }
    return static_cast<int>(ranges.size());
}

TStylePanel* StylePanel() { return editStyleFrmThePanel; }

// Gives the name of the selected style, and false when there is none or the page shows another
// document. Without a panel style is -1, so the pointer is not used after the first test.
bool StylePanelSelection(std::u16string& name) {
    TStylePanel* panel = StylePanel();
    const std::int32_t style = panel ? panel->SelectedStyle() : -1;
    if (style < 0 || panel->Document != docwindow::ActiveDocument())
        return false;
    name = (*panel->Styles)[style].baseName;
    return true;
}

// Carries out a command of the Styles page; false for an unknown id or when nothing was done. The
// page must show the active document, because its style indexes mean nothing in another one.
bool StylePanelCommand(int command) {
    TStylePanel* panel = StylePanel();
    model::TDoc* document = docwindow::ActiveDocument();
    if (!panel || !document || panel->Document != document)
        return false;
    const std::int32_t style = panel->SelectedStyle();
    switch (command) {
    case 9600: case 9601: case 9625:
        return panel->StyleCommand(command);
    case 9610:
        return panel->DeleteSelectedStyle();
    case 9609: {
        // The highlighted style takes the formatting of the selection (it is not applied).
        if (style < 0)
            return false;
        editing::UpdateStyleArguments arguments;
        arguments.style = style;
        document->PerformOperation(editing::EditAction::UpdateStyleFromSelection, &arguments);
        ViewOf(*document).style = (*panel->Styles)[style].baseName;
        // The updated style changes what the style box lists next to it.
        MarkStyleSelection();
        return true;
    }
    case 9615: {
        if (style < 0)
            return false;
        // Applying goes through the command that takes a style name, so the page needs no code of
        // its own for changing the text.
        commands::TVarCommand_Param value{(*panel->Styles)[style].displayName, 0};
        commands::CommandManager().ExecuteCommandWithParam(209050, &value);
        docwindow::FocusActiveDocumentWindow();
        return true;
    }
    case 9620:
        return SelectStyleParagraphs(*panel, false) > 0;
    default:
        return false;
    }
}

// Tells the board how to create, fill and recolour the page. The board hands pages back as
// TWinControl, so each function first checks that it got a TStylePanel.
void RegisterStylesPage() {
    BoardPageKind styles;
    styles.create = [](TControlBoard& owner) -> TWinControl* { return new TStylePanel(&owner); };
    styles.build = [](TControlBoard&, TWinControl& page) {
        if (auto* panel = dynamic_cast<TStylePanel*>(&page))
            BuildStylesPage(*panel, docwindow::ActiveDocument());
    };
    styles.recolour = [](TWinControl& page) {
        if (auto* panel = dynamic_cast<TStylePanel*>(&page))
            panel->UpdateColors();
    };
    RegisterBoardPage(kStylesPage, std::move(styles));
}

}  // namespace panels
