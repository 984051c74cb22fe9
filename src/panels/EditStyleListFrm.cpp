/*
 * Runs the dialog that manages a document's styles and turns its outcome into one operation on the
 * document. Work happens on a private copy of the style list: each copied style remembers its
 * index in the document, and deletions and changes are recorded by those indexes. Paragraph lists
 * are the exception, since they may be edited in place, so copies taken at the start serve to put
 * them back. The calls go in order: begin the record, show the dialog, then perform the change; a
 * cancelled dialog empties the record instead.
 */
#include "panels/EditStyleListFrm.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <functional>
#include <memory>
#include <utility>

#include "commands/HotKeys.h"
#include "docwindow/ActiveDocument.h"
#include "editing/EditingEntry.h"
#include "editing/styles/StyleListOperation.h"
#include "framework/SysUtils.h"
#include "framework/forms/DlgButtons.h"
#include "framework/Format.h"
#include "framework/controls/HyperBox.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/Styles.h"
#include "panels/EditStyleFrm.h"
#include "panels/ImportStylesFrm.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace panels {

namespace {

// Bit of the options' GeneralFlags: set shows the styles as a flat list, clear shows the based-on
// tree.
constexpr std::uint32_t kStyleDialogListView = 0x8000;
constexpr int kEditStyleListFrmYes = 6, kNo = 7, kIgnore = 5;

std::string Utf8(const std::u16string& text) { return WideToUtf8(text); }

bool Contains(const std::vector<std::int32_t>& list, std::int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void AddOnce(std::vector<std::int32_t>& list, std::int32_t value) {
    if (!Contains(list, value))
        list.push_back(value);
}

// Built-in ids are resolved again after styles are added or edited and before the list is handed
// to the operation. The style manager does it when there is one, otherwise the model's own
// function.
void ResolveIds(model::TStyleList& list) {
    if (model::StyleManager)
        model::StyleManager->ResolveBuiltInIds(list);
    else
        model::ResolveBuiltInStyleIds(list);
}

// The levels and the list id are copied in separate steps, so a caller that needs only the levels,
// such as a restore, uses AssignLevels alone.
std::unique_ptr<model::TAutoList> CopyOfList(const model::TAutoList& list) {
    auto copy = std::make_unique<model::TAutoList>();
    copy->AssignLevels(list);
    copy->listId = list.listId;
    return copy;
}

}  // namespace

// ---- The record

TFormatStyleListInfo::TFormatStyleListInfo() = default;
TFormatStyleListInfo::~TFormatStyleListInfo() = default;

// Prepares the record the dialog edits. Nothing in the document changes here: its lists are copied
// for a later restore and its styles are copied for editing. The document is only pointed to, so
// it must outlive the record.
std::unique_ptr<TFormatStyleListInfo> BeginStyleListInfo(model::TDoc& document) {
    auto info = std::make_unique<TFormatStyleListInfo>();
    info->document = &document;
    // Null entries are kept so that savedLists[i] always pairs with document.lists[i]; the restore
    // and the comparison both rely on equal positions.
    for (const auto& list : document.lists)
        info->savedLists.push_back(list ? CopyOfList(*list) : nullptr);
    info->styles = std::make_unique<model::TStyleList>(&document);
    if (document.styleList)
        info->styles->AssignFrom(*document.styleList);
    // Work().index is the style's position in the document and stays fixed while the working list
    // is edited, with -1 for a style the document lacks. Work().counter is the position in the
    // working list and is refreshed by RecordCurrentIndexes.
    for (std::int32_t i = 0; i < info->styles->Count(); ++i) {
        (*info->styles)[i].Work().index = i;
        (*info->styles)[i].Work().counter = i;
    }
    return info;
}

// Call after any deletion or import, because those shift positions. Work().index is left alone: it
// is the only link back to the document's style.
void RecordCurrentIndexes(TFormatStyleListInfo& info) {
    if (info.styles)
        for (std::int32_t i = 0; i < info.styles->Count(); ++i)
            (*info.styles)[i].Work().counter = i;
}

// Takes a position in the working list but records the document's index. With document style 1
// deleted, working position 2 holds document style 3, and 3 is what gets recorded. An index out of
// range is ignored.
void MarkStyleChanged(TFormatStyleListInfo& info, std::int32_t index) {
    if (!info.styles || index < 0 || index >= info.styles->Count())
        return;
    const std::int32_t documentIndex = (*info.styles)[index].Work().index;
    // A new style has -1 here and needs no mark, since PerformStyleListChange reports it as added.
    if (documentIndex >= 0)
        AddOnce(info.changed, documentIndex);
}

// Styles based on this one take formatting from it, so a change here alters them too and they must
// be part of the same change.
void MarkStyleAndDerivedChanged(TFormatStyleListInfo& info, std::int32_t index) {
    if (!info.styles)
        return;
    MarkStyleChanged(info, index);
    std::vector<std::int32_t> derived;
    info.styles->CollectDerived(index, derived, true);
    for (std::int32_t d : derived)
        MarkStyleChanged(info, d);
}

// Undoes in-place list edits. Levels are written back into the existing list objects instead of
// replacing them, so pointers to those lists stay valid. Lists created for the working styles are
// simply dropped.
void RestoreStyleLists(TFormatStyleListInfo& info) {
    if (info.document) {
        auto& lists = info.document->lists;
        for (std::size_t i = 0; i < info.savedLists.size() && i < lists.size(); ++i)
            if (info.savedLists[i] && lists[i] && !model::ListsEqual(*lists[i], *info.savedLists[i], 0))
                lists[i]->AssignLevels(*info.savedLists[i]);
    }
    info.newLists.clear();
}

// Takes over the record and spends it: the working styles and the lists in use move into the
// operation's own record. A null record does nothing, and a record whose styles were discarded can
// still carry list changes.
void PerformStyleListChange(model::TDoc& document, std::unique_ptr<TFormatStyleListInfo> info) {
    if (!info)
        return;
    auto change = std::make_unique<editing::TFormatStyleListInfo>();
    // The lists the dialogs changed in place go back as they were, and the operation changes
    // them again, so that undo has them.
    bool listsChanged = false;
    for (std::size_t i = 0; i < info->savedLists.size() && i < document.lists.size(); ++i) {
        model::TAutoList* now = document.lists[i].get();
        const model::TAutoList* before = info->savedLists[i].get();
        // Compares the list as the dialogs left it with the copy from the start; equal or unpaired
        // lists are not part of the change.
        if (!now || !before || model::ListsEqual(*now, *before, 0))
            continue;
        // Sized like the document's lists and filled only at changed positions, so a null entry
        // means that list is untouched.
        change->lists.resize(document.lists.size());
        // The edited levels must be copied before the next line overwrites them with the old ones.
        change->lists[i] = CopyOfList(*now);
        now->AssignLevels(*before);
        listsChanged = true;
    }
    // Only the lists a style of the new list names are added.
    for (auto& list : info->newLists) {
        bool used = false;
        // Styles name a list by its handle in the paragraph format, so a list is in use when some
        // style's List attribute equals its handle. Lists left over from a style that was deleted
        // or edited again match nothing and are freed.
        if (info->styles)
            for (std::int32_t i = 0; i < info->styles->Count() && !used; ++i)
                used = static_cast<std::uint32_t>(model::GetParFormatAttr((*info->styles)[i].parFormat,
                                                                          model::ParAttr::List)) == list->Handle();
        if (used)
            change->newLists.push_back(std::move(list));
    }
    info->newLists.clear();
    // A single new style shows up only through the count, since it is never in the changed set.
    // One style added and another deleted leaves the count equal, but then the deleted set is not
    // empty.
    const bool stylesChanged =
        info->styles && (!info->deleted.empty() || !info->changed.empty() || !document.styleList ||
                         info->styles->Count() != document.styleList->Count());
    if (stylesChanged) {
        model::TStyleList& list = *info->styles;
        ResolveIds(list);
        change->removed = info->deleted;
        // Deletions were recorded in the order the user made them; the operation receives them in
        // ascending order.
        std::sort(change->removed.begin(), change->removed.end());
        // Removed styles are given as document indexes, but added and changed ones as positions in
        // the new list. Example: from five styles, document style 1 is deleted, 3 is changed and a
        // new one is appended. The result is removed {1}, changed {2} and added {4}.
        for (std::int32_t i = 0; i < list.Count(); ++i) {
            const std::int32_t documentIndex = list[i].Work().index;
            if (documentIndex < 0)
                change->added.push_back(i);
            else if (Contains(info->changed, documentIndex))
                change->changed.push_back(i);
        }
        // The loop above reads the list through a reference, so the list moves only after it. From
        // here on info->styles is null.
        change->styles = std::move(info->styles);
    }
    change->applyStyle = info->applyStyle;
    // With no edits and no style to apply, the document gets no operation at all.
    if (!stylesChanged && !listsChanged && change->newLists.empty() && change->applyStyle < 0)
        return;
    editing::FormatStyleListArguments arguments;
    // The arguments hold a bare pointer, so ownership is given up here and the record is deleted
    // by hand once the operation returns.
    arguments.info = change.release();
    arguments.newStyleList = stylesChanged;
    document.PerformOperation(editing::EditAction::FormatStyleList, &arguments);
    delete static_cast<editing::TFormatStyleListInfo*>(arguments.info);
}

// ---- Edits of the working list

bool CanRebaseStyle(const model::TStyleList& list, std::int32_t d, std::int32_t t) {
    if (d < 0 || t < 0 || d >= list.Count() || t >= list.Count() || t == d || list[d].basedOn == t)
        return false;
    // Based-on chains read from files may loop: each style is visited once at most.
    std::int32_t step = list[t].basedOn;
    // The walk ends at a style without a valid base. On a loop that does not contain d it would go
    // on forever, so the guard stops it after Count() + 1 steps.
    for (std::int32_t guard = 0; step >= 0 && step < list.Count() && guard <= list.Count(); ++guard) {
        if (step == d)
            return false;
        step = list[step].basedOn;
    }
    return true;
}

// Connects the mouse events of the tree's box to the caller's two functions. Both take the dragged
// style first and the target second, the target being -1 when the mouse is over no node, so
// canDrop must cope with that. The handlers keep a reference to the tree, which must live as long
// as its box uses them.
void EnableStyleTreeDragging(TTreeViewEx& tree, std::function<bool(std::int32_t, std::int32_t)> canDrop,
                             std::function<void(std::int32_t, std::int32_t)> drop) {
    THyperBox* box = tree.Box();
    // The handlers outlive this call and must all see the same value, hence shared ownership
    // instead of a local variable.
    auto dragged = std::make_shared<std::int32_t>(-1);
    // A press on a style selects it at once, as in any tree, and may then become a drag: the
    // drag takes the mouse, so the box never sees this press's release as a click.
    box->OnMouseDown = [&tree, box, dragged](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
        *dragged = -1;
        // The second press of a double click must not start a drag, as the double click has its
        // own meaning in the tree.
        if (button != mbLeft || (shift & ssDouble))
            return;
        if (THyperBoxHLink* link = box->LinkAt(POINT{x, y}); link && link->Id >= 0) {
            *dragged = link->Id;
            tree.ClickNode(*dragged, false);
            box->StartDragging(false);
        }
    };
    auto target = [box](int x, int y) {
        THyperBoxHLink* link = box->LinkAt(POINT{x, y});
        return link ? link->Id : -1;
    };
    box->OnDragOver = [box, dragged, target, canDrop](TObject*, TObject* source, int x, int y, TDragState,
                                                      bool& accept) {
        accept = source == box && *dragged >= 0 && canDrop(*dragged, target(x, y));
    };
    box->OnDragDrop = [box, dragged, target, canDrop, drop](TObject*, TObject* source, int x, int y) {
        // Both values are read first, and the dragged style is cleared before drop runs, because
        // drop may rebuild the tree under the mouse.
        const std::int32_t d = *dragged, t = target(x, y);
        *dragged = -1;
        // The test is repeated here because the drop handler does not rely on the last answer
        // given while dragging.
        if (source == box && d >= 0 && canDrop(d, t))
            drop(d, t);
    };
}

// Deletes the style at index from the working list and sets index to the style to select next.
// Silent mode asks nothing and takes all derived styles along. False means that nothing was
// changed: a bad index, the default style, or the user declined.
bool DeleteStyle(TFormatStyleListInfo& info, std::int32_t& index, bool silent) {
    if (!info.styles || index < 0 || index >= info.styles->Count())
        return false;
    model::TStyleList& list = *info.styles;
    const model::TStyle& style = list[index];
    // The name and later the base are read before any deletion, after which the reference to the
    // style is no longer usable.
    const std::string name = Utf8(style.displayName);
    if (style.builtInId == 0) {
        if (!silent)
            ShowInfoMessage(FormatArgs("Style \"%s\" is the default style and cannot be deleted.", name));
        return false;
    }
    std::vector<std::int32_t> derived;
    list.CollectDerived(index, derived, true);
    bool withDerived = true;
    if (!silent) {
        if (!derived.empty()) {
            std::string names;
            for (std::int32_t d : derived)
                names += (names.empty() ? "" : ", ") + Utf8(list[d].displayName);
            const int answer = ShowMessageBox(
                FormatArgs("The following styles are based on the \"%s\" style:\r\r\r%s\r\r\rClick \"Yes\" to delete "
                           "\"%0:s\" with all its derivatives.\r\rClick \"No\" to delete \"%0:s\" alone.",
                           name, names),
                mkConfirmation, ButtonBit(mbYes) | ButtonBit(mbNo) | ButtonBit(mbCancel));
            // Closing the box by any other answer than Yes or No leaves the list as it is.
            if (answer != kEditStyleListFrmYes && answer != kNo)
                return false;
            withDerived = answer == kEditStyleListFrmYes;
        } else {
            if (ShowMessageBox(FormatArgs("Are you sure that you want to delete style \"%s\"?", name), mkConfirmation,
                               ButtonBit(mbYes) | ButtonBit(mbNo)) != kEditStyleListFrmYes)
                return false;
        }
    }
    std::vector<std::int32_t> doomed{index};
    if (withDerived)
        doomed.insert(doomed.end(), derived.begin(), derived.end());
    std::sort(doomed.begin(), doomed.end());
    // Each index may occur once only: a repeat would make the deletion loop remove the neighbour
    // that had moved into its place.
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());

    // The selection goes to the base of the deleted style, or to the first style when it has none.
    std::int32_t select = style.basedOn >= 0 ? style.basedOn : 0;
    // Counts the doomed styles in front of i, which is how far i moves down. With 3 and 5 doomed,
    // style 6 has two in front of it and ends up at 4.
    auto below = [&](std::int32_t i) {
        return static_cast<std::int32_t>(std::count_if(doomed.begin(), doomed.end(), [i](std::int32_t x) { return x < i; }));
    };
    for (std::int32_t d : doomed) {
        const std::int32_t documentIndex = list[d].Work().index;
        if (documentIndex >= 0) {
            // A style the document knows is recorded as deleted and leaves the changed set, so it
            // is never reported as both. A style created in this session disappears without a
            // trace.
            AddOnce(info.deleted, documentIndex);
            std::erase(info.changed, documentIndex);
        }
    }
    if (Contains(doomed, info.applyStyle))
        info.applyStyle = -1;
    else if (info.applyStyle >= 0)
        info.applyStyle -= below(info.applyStyle);
    if (Contains(doomed, select))
        select = 0;
    select -= below(select);
    // The derived styles left take the deleted style's base.
    if (!withDerived)
        for (std::int32_t d : derived)
            MarkStyleChanged(info, d);
    // From the highest index down, so that the indexes still to be deleted keep their meaning.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        list.DeleteStyle(*it);
    RecordCurrentIndexes(info);
    index = std::clamp(select, 0, std::max(0, list.Count() - 1));
    return true;
}

// Looks for two styles sharing a name, ignoring case, or sharing a hot key. True lets the dialog
// close. A shared name is reported and the style handed to editAt, when given, but the result is
// still false, so the list is checked afresh at the next attempt.
bool ValidateStyleList(TFormatStyleListInfo& info, const std::function<void(std::int32_t)>& editAt) {
    if (!info.styles)
        return true;
    const model::TStyleList& list = *info.styles;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        for (std::int32_t j = 0; j < list.Count(); ++j) {
            if (i == j)
                continue;
            const model::TStyle& a = list[i];
            const model::TStyle& b = list[j];
            if (LowerCaseW(a.displayName) == LowerCaseW(b.displayName)) {
                ShowInfoMessage(FormatArgs("The style list contains several styles with the same \"%s\" name. "
                                           "Duplicate names aren't allowed. Please rename style(s).",
                                           Utf8(a.displayName)));
                // A pair is first met with the smaller index as i, so j is the later style: for
                // equal names at 2 and 5, style 5 is offered for renaming. The function returns
                // right after, because editing may change the list being walked.
                if (editAt)
                    editAt(j);
                return false;
            }
            // Zero means no hot key, so any number of styles may have it.
            if (a.hotKey != 0 && a.hotKey == b.hotKey) {
                const int answer = ShowMessageBox(FormatArgs("Styles \"%s\" and \"%s\" have same hot key (%s).",
                                                             Utf8(a.displayName), Utf8(b.displayName),
                                                             commands::HotKeyText(a.hotKey)),
                                                  mkWarning, ButtonBit(mbCancel) | ButtonBit(mbIgnore));
                return answer == kIgnore;
            }
        }
    }
    return true;
}

// Merges styles chosen in the import dialog into the working list. On success index becomes the
// first added style, else the first replaced one, else it stays as it was.
bool ImportStylesIntoList(TFormatStyleListInfo& info, std::int32_t& index) {
    if (!info.styles || !info.document)
        return false;
    model::TImportStylesInfo import;
    import.mode = 1;
    ImportSource source;
    bool imported = false;
    if (ShowImportStylesDialog(*info.document, *info.styles, import, source) && import.source) {
        model::TStyleList& list = *info.styles;
        const std::int32_t before = list.Count();
        if (list.ImportStyles(import, true)) {
            // Added styles stand behind the old ones. Any document index they bring from elsewhere
            // is meaningless here, and -1 makes them count as new.
            for (std::int32_t i = before; i < list.Count(); ++i)
                list[i].Work().index = -1;
            for (std::int32_t r : import.replaced)
                MarkStyleChanged(info, r);
            RecordCurrentIndexes(info);
            index = !import.added.empty() ? import.added.front()
                                          : (!import.replaced.empty() ? import.replaced.front() : index);
            // List formatting the styles bring becomes the document's own: one copy per foreign
            // list, shared by every style that named it.
            std::vector<std::pair<std::uint32_t, model::TAutoList*>> copies;
            for (std::int32_t i = 0; i < list.Count(); ++i) {
                model::ParFormat& format = list[i].parFormat;
                const auto handle = static_cast<std::uint32_t>(model::GetParFormatAttr(format, model::ParAttr::List));
                if (handle == 0 || model::IsParFormatAttrMixed(format, model::ParAttr::List))
                    continue;
                model::TAutoList* foreign = model::ListFromHandle(handle);
                if (!foreign)
                    continue;
                // A list belongs here if the document has it or an earlier import already copied
                // it into newLists; copying it again would split one list into two.
                bool own = false;
                for (const auto& l : info.document->lists)
                    own = own || l.get() == foreign;
                for (const auto& l : info.newLists)
                    own = own || l.get() == foreign;
                if (own)
                    continue;
                auto found = std::find_if(copies.begin(), copies.end(), [&](const auto& p) { return p.first == handle; });
                model::TAutoList* copy = nullptr;
                if (found != copies.end()) {
                    copy = found->second;
                } else {
                    auto made = std::make_unique<model::TAutoList>();
                    made->AssignWithPictures(*foreign, *info.document);
                    copy = made.get();
                    // The record owns the copy until the change is performed. The bare pointer
                    // stays good while newLists grows, because only the owning pointers move.
                    info.newLists.push_back(std::move(made));
                    copies.emplace_back(handle, copy);
                }
                model::SetParFormatAttr(format, model::ParAttr::List, static_cast<std::int32_t>(copy->Handle()));
            }
            imported = true;
        }
    }
    // Reached after a cancelled, failed or successful import alike, and only once the foreign
    // lists above have been copied.
    FreeImportSource(source);
    return imported;
}

// ---- The Style dialog

const TClass TEditStyleListFormClass{"TEditStyleListForm", &TStdDlgFormClass,
                                     &CreateComponent<TEditStyleListForm>, {}, {}, {}};

// Looks up the controls of the form's resource and creates the tree in code. The later code tests
// the looked-up controls for null, so a resource without one of them still works.
void TEditStyleListForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    DescStrLbl = FindComponentAs<TLabel>(this, "DescStrLbl");
    TreeBtn = FindComponentAs<TRadioButton>(this, "TreeBtn");
    ListBtn = FindComponentAs<TRadioButton>(this, "ListBtn");
    NewBtn = FindComponentAs<TButton>(this, "NewBtn");
    EditBtn = FindComponentAs<TButton>(this, "EditBtn");
    DelBtn = FindComponentAs<TButton>(this, "DelBtn");
    ImportBtn = FindComponentAs<TButton>(this, "ImportBtn");
    ButtonRow->ButtonSet = dbsOk | dbsApply | dbsCancel;
    ButtonRow->CreateButtons();
    Tree = new TTreeViewEx(this);
    Tree->SetName("StyleTree");
    Tree->SetParent(this);
    Tree->SetBounds(ScaleForUi(10), ScaleForUi(27), ScaleForUi(257), ScaleForUi(250));
    Tree->MaxHeight = ScaleForUi(250);
    Tree->FillHeight = true;
    Tree->SetTabStop(true);
    Tree->OnSelect = [this](TObject*, POINT) { SelectionChange(); };
    Tree->OnToggle = [this](TObject*) { ExpandChange(); };
    // A double click on a style acts as the Apply button, with the same checks.
    Tree->OnDblClick = [this](TObject*) {
        if (Selected >= 0 && ButtonRow->Button(dbApply))
            DlgButtonClick(ButtonRow->Button(dbApply));
    };
    EnableStyleTreeDragging(
        *Tree,
        [this](std::int32_t d, std::int32_t t) {
            // The flat list shows no based-on relation, so dragging is refused there; DropStyle
            // itself does not look at the view.
            return info_ && info_->styles && (Options().GeneralFlags & kStyleDialogListView) == 0 &&
                   CanRebaseStyle(*info_->styles, d, t);
        },
        [this](std::int32_t d, std::int32_t t) { DropStyle(d, t); });
    if (TreeBtn)
        TreeBtn->OnClick = [this](TObject*) { ViewBtnClick(); };
    if (ListBtn)
        ListBtn->OnClick = [this](TObject*) { ViewBtnClick(); };
    if (NewBtn)
        NewBtn->OnClick = [this](TObject*) { NewBtnClick(); };
    if (EditBtn)
        EditBtn->OnClick = [this](TObject*) { EditBtnClick(); };
    if (DelBtn)
        DelBtn->OnClick = [this](TObject*) { DelStyleBtnClick(); };
    if (ImportBtn)
        ImportBtn->OnClick = [this](TObject*) { ImportBtnClick(); };
}

// Only borrows the record, which must outlive the form. On entry applyStyle gives the style to
// select; on OK or Apply the same field carries the answer back.
void TEditStyleListForm::Setup(TFormatStyleListInfo& info) {
    info_ = &info;
    Selected = info.applyStyle;
    RecordCurrentIndexes(info);
    BuildTree();
    SetActiveControl(Tree);
}

// Rebuilds all nodes from the working list, each node's id being the style's position there. Every
// deletion or insertion makes the old ids stale, so each edit that is kept ends here.
void TEditStyleListForm::BuildTree() {
    if (!info_ || !info_->styles || !Tree)
        return;
    const model::TStyleList& list = *info_->styles;
    const bool listView = (Options().GeneralFlags & kStyleDialogListView) != 0;
    std::vector<std::int32_t> order(static_cast<std::size_t>(list.Count()));
    for (std::int32_t i = 0; i < list.Count(); ++i)
        order[static_cast<std::size_t>(i)] = i;
    // Sorts positions and not the styles themselves, since based-on links and node ids refer to
    // list positions.
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return LowerCaseW(list[a].displayName) < LowerCaseW(list[b].displayName);
    });
    Tree->Root.Clear();
    std::vector<bool> placed(order.size(), false);
    // Adds the styles based on base, in name order, and below each its own derived styles. A base
    // of -1 asks for the roots: styles whose base is missing, out of range or the style itself.
    // The placed marks keep a style from appearing twice and end the recursion on a loop.
    std::function<void(TTreeNodeEx&, std::int32_t)> addChildren = [&](TTreeNodeEx& parent, std::int32_t base) {
        for (std::int32_t i : order) {
            const bool root = list[i].basedOn < 0 || list[i].basedOn >= list.Count() || list[i].basedOn == i;
            if (placed[static_cast<std::size_t>(i)] || (base < 0 ? !root : list[i].basedOn != base))
                continue;
            placed[static_cast<std::size_t>(i)] = true;
            TTreeNodeEx* node = parent.Add(Utf8(list[i].displayName), i);
            // Collapsed nodes are remembered by base name because positions shift when styles are
            // deleted.
            node->Collapsed = collapsed_.count(list[i].baseName) > 0;
            addChildren(*node, i);
        }
    };
    if (listView) {
        for (std::int32_t i : order)
            Tree->Root.Add(Utf8(list[i].displayName), i);
    } else {
        addChildren(Tree->Root, -1);
        // Styles on a based-on loop hang nowhere else: they go at the top.
        for (std::int32_t i : order)
            if (!placed[static_cast<std::size_t>(i)]) {
                placed[static_cast<std::size_t>(i)] = true;
                // If 4 is based on 5 and 5 on 4, neither is a root. The first by name goes to the
                // top and the other hangs below it.
                TTreeNodeEx* node = Tree->Root.Add(Utf8(list[i].displayName), i);
                addChildren(*node, i);
            }
    }
    if (Selected >= list.Count())
        Selected = -1;
    Tree->SelectedId = Selected;
    // The selected style may sit under a collapsed node, so its ancestors open before the rebuild,
    // and scrolling follows once the nodes are laid out.
    if (TTreeNodeEx* node = Tree->Root.FindNode(Selected))
        node->ExpandAncestors();
    Tree->Rebuild();
    if (Selected >= 0)
        Tree->ScrollToNode(Selected);
    UpdateButtons();
}

void TEditStyleListForm::UpdateButtons() {
    const bool any = info_ && info_->styles && Selected >= 0 && Selected < info_->styles->Count();
    if (DescStrLbl)
        DescStrLbl->SetTextW(any ? (*info_->styles)[Selected].Describe(true) : std::u16string());
    const bool listView = (Options().GeneralFlags & kStyleDialogListView) != 0;
    if (TreeBtn)
        TreeBtn->SetChecked(!listView);
    if (ListBtn)
        ListBtn->SetChecked(listView);
    if (EditBtn)
        EditBtn->SetEnabled(any);
    if (DelBtn)
        DelBtn->SetEnabled(any);
    if (TDlgButton* apply = ButtonRow->Button(dbApply))
        apply->SetEnabled(any);
}

// The choice is kept in the program's options and not in the record, so Cancel does not take it
// back.
void TEditStyleListForm::ViewBtnClick() {
    TOptions& o = Options();
    const bool listView = ListBtn && ListBtn->Checked();
    o.GeneralFlags = listView ? (o.GeneralFlags | kStyleDialogListView) : (o.GeneralFlags & ~kStyleDialogListView);
    BuildTree();
}

void TEditStyleListForm::SelectionChange() {
    Selected = Tree->SelectedId;
    UpdateButtons();
}

// Gathers the collapsed names from scratch out of the tree's present state, so the next BuildTree
// can restore them.
void TEditStyleListForm::ExpandChange() {
    collapsed_.clear();
    if (info_ && info_->styles) {
        std::function<void(TTreeNodeEx&)> walk = [&](TTreeNodeEx& parent) {
            for (int i = 0; i < parent.Count(); ++i) {
                TTreeNodeEx* node = parent.Child(i);
                if (node->Collapsed && node->Id >= 0 && node->Id < info_->styles->Count())
                    collapsed_.insert((*info_->styles)[node->Id].baseName);
                walk(*node);
            }
        };
        walk(Tree->Root);
    }
    SelectionChange();
}

// The style joins the working list before its dialog opens, because the editing works on a list
// index. If the dialog is cancelled the style is taken out again.
void TEditStyleListForm::NewBtnClick() {
    if (!info_ || !info_->styles)
        return;
    model::TStyleList& list = *info_->styles;
    auto style = std::make_unique<model::TStyle>(&list);
    int n = 1;
    std::u16string name;
    // Takes the first free number: with "Style 1" and "Style 2" present the new one becomes "Style
    // 3".
    do {
        name = Utf8ToWide("Style " + std::to_string(n++));
    } while (list.FindStyle(name) >= 0);
    style->baseName = name;
    style->displayName = name;
    style->basedOn = list.Count() > 0 ? 0 : -1;
    // The count before adding is the position the new style will get, so the style is followed by
    // itself.
    style->next = list.Count();
    style->Work().index = -1;
    style->Work().counter = list.Count();
    const std::int32_t index = list.Add(std::move(style));
    ResolveIds(list);
    if (EditStyleAt(index, EditStyleFlag::NewStyle)) {
        Selected = index;
        BuildTree();
    } else {
        list.DeleteStyle(index);
        RecordCurrentIndexes(*info_);
    }
}

void TEditStyleListForm::EditBtnClick() {
    if (Selected >= 0)
        EditStyleAt(Selected, 0);
}

// Edits a copy and writes it back only on OK, so a cancelled dialog leaves the working style
// untouched. True means that the style was assigned and the tree rebuilt.
bool TEditStyleListForm::EditStyleAt(std::int32_t index, int flags) {
    if (!info_ || !info_->styles || index < 0 || index >= info_->styles->Count())
        return false;
    model::TStyleList& list = *info_->styles;
    std::unique_ptr<model::TStyle> copy = model::TStyle::CreateCopy(&list, list[index]);
    // The working data, with the document index that marks a style as known or new, is copied
    // explicitly.
    copy->Work() = list[index].Work();
    if (!EditStyle(*info_, *copy, index, flags))
        return false;
    list[index].Assign(*copy);
    // The paragraph format carries a style index of its own, which must name this style's position
    // after the assignment.
    model::SetParFormatAttr(list[index].parFormat, model::ParAttr::Style, index);
    MarkStyleAndDerivedChanged(*info_, index);
    ResolveIds(list);
    BuildTree();
    return true;
}

void TEditStyleListForm::DelStyleBtnClick() {
    if (!info_ || Selected < 0)
        return;
    std::int32_t index = Selected;
    if (DeleteStyle(*info_, index, false)) {
        Selected = index;
        BuildTree();
    }
}

void TEditStyleListForm::ImportBtnClick() {
    if (!info_)
        return;
    std::int32_t index = Selected;
    if (ImportStylesIntoList(*info_, index)) {
        Selected = index;
        BuildTree();
    }
}

bool TEditStyleListForm::DropStyle(std::int32_t d, std::int32_t t) {
    if (!info_ || !info_->styles || !CanRebaseStyle(*info_->styles, d, t))
        return false;
    (*info_->styles)[d].basedOn = t;
    // The style's look now comes from another base, and so does that of everything derived from
    // it.
    MarkStyleAndDerivedChanged(*info_, d);
    BuildTree();
    return true;
}

// Cancel, and anything that is not one of the row's buttons, goes to the base form. OK and Apply
// both check the list and then close the dialog.
void TEditStyleListForm::DlgButtonClick(TObject* button) {
    auto* pressed = dynamic_cast<TDlgButton*>(button);
    if (!pressed || pressed->Kind == dbCancel || !info_) {
        TStdDlgForm::DlgButtonClick(button);
        return;
    }
    const bool apply = pressed->Kind == dbApply;
    // The style with the duplicate name is selected and opened at once, with renaming allowed even
    // for a built-in style. The button must then be pressed again, as the check has still failed.
    const bool valid = ValidateStyleList(*info_, [this](std::int32_t j) {
        Selected = j;
        BuildTree();
        EditStyleAt(j, EditStyleFlag::RenameAny);
    });
    if (!valid) {
        ModalResult = mrNone;
        return;
    }
    Applied = apply;
    // Both buttons end with mrOk; only this field tells the caller whether a style is to be
    // applied. OK clears the preselected style so that it is not applied by accident.
    info_->applyStyle = apply ? Selected : -1;
    ModalResult = mrOk;
}

// Cancel empties the record: the document's lists go back to their saved levels and the working
// styles are discarded, so info.styles is null when this returns false.
bool ShowStyleListDialog(TFormatStyleListInfo& info) {
    if (!info.document || !info.styles)
        return false;
    RegisterStdControls();
    RegisterTreeViewEx();
    RegisterClass(TEditStyleListFormClass);
    std::unique_ptr<TEditStyleListForm> form(CreateForm<TEditStyleListForm>(nullptr));
    form->Setup(info);
    const bool ok = form->RunModal() == mrOk;
    if (!ok) {
        RestoreStyleLists(info);
        info.styles.reset();
        info.deleted.clear();
        info.changed.clear();
        info.applyStyle = -1;
    }
    return ok;
}

// Runs the whole sequence on a document that has styles. True means the dialog was accepted, even
// if nothing had to be changed.
bool RunStyleDialog(model::TDoc& document) {
    if (!document.styleList)
        return false;
    std::unique_ptr<TFormatStyleListInfo> info = BeginStyleListInfo(document);
    const int paragraph = document.cursor.paragraph;
    if (paragraph >= 0 && paragraph < document.ParagraphCount()) {
        const std::int32_t style = model::GetParFormatAttr(document.Paragraph(paragraph)->format, model::ParAttr::Style);
        // Preselects the style of the cursor's paragraph. A mixed value or an index beyond the
        // list leaves the selection as the record had it.
        if (style != model::kMixed && style >= 0 && style < info->styles->Count())
            info->applyStyle = style;
    }
    if (!ShowStyleListDialog(*info))
        return false;
    PerformStyleListChange(document, std::move(info));
    return true;
}

}  // namespace panels
