// The "Style" dialog and the style-list edits it shares with the Styles page: a working copy of
// a document's style list in which styles are created, edited, deleted, imported and re-based,
// handed to the editing entry as one undoable step when the user confirms.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TLabel;
class TRadioButton;
class TButton;
class TTreeViewEx;

namespace model {
class TAutoList;
class TDoc;
class TStyle;
class TStyleList;
}  // namespace model

namespace panels {

// A complete change of a document's style list. While the dialogs run, every style of the
// working list keeps its index in the document's list in Work().index (-1 for a style made in the
// dialogs) and its position in the working list in Work().counter.
struct TFormatStyleListInfo {
    TFormatStyleListInfo();
    ~TFormatStyleListInfo();
    model::TDoc* document = nullptr;              // not owned
    std::unique_ptr<model::TStyleList> styles;    // the working list; null: only an application
    std::vector<std::int32_t> deleted;            // document indexes
    std::vector<std::int32_t> changed;            // document indexes, each once
    std::int32_t applyStyle = -1;                 // index in styles, -1 none
    // The document's lists as they were when the dialogs started; the list dialogs may change
    // the document's own ones, and these put them back.
    std::vector<std::unique_ptr<model::TAutoList>> savedLists;
    // Lists the dialogs made for styles that the document does not have yet (styles name them
    // by their handles).
    std::vector<std::unique_ptr<model::TAutoList>> newLists;
};

// A record for the document: copies of its lists and of its styles, each style recording its
// document index.
std::unique_ptr<TFormatStyleListInfo> BeginStyleListInfo(model::TDoc& document);
// Every style of the working list records its position.
void RecordCurrentIndexes(TFormatStyleListInfo& info);
// Adds the document index of the style (when it exists in the document) to the changed list.
void MarkStyleChanged(TFormatStyleListInfo& info, std::int32_t index);
// As MarkStyleChanged for the style and every style derived from it.
void MarkStyleAndDerivedChanged(TFormatStyleListInfo& info, std::int32_t index);
// Puts the document's lists back as they were and drops the lists the dialogs made.
void RestoreStyleLists(TFormatStyleListInfo& info);
// Hands the change to the editing entry (action 10) as one undoable step: the working list (when
// it still differs from the document's), the list definitions the dialogs changed or added, and
// the style to apply to the selection.
void PerformStyleListChange(model::TDoc& document, std::unique_ptr<TFormatStyleListInfo> info);

// The base names of a style list that the Style dialog's and the Styles page's trees show
// collapsed.
using CollapsedStyleNames = std::set<std::u16string>;

// Whether style d may be based on style t: t is another style, not d's base already and not
// derived from d (directly or through a chain).
bool CanRebaseStyle(const model::TStyleList& list, std::int32_t d, std::int32_t t);

// Lets the style rows of a tree be dragged onto other style rows (never onto the expand and
// collapse boxes): canDrop chooses the pointer (drag text or "no"), drop runs on a release over
// an allowed row.
void EnableStyleTreeDragging(TTreeViewEx& tree, std::function<bool(std::int32_t d, std::int32_t t)> canDrop,
                             std::function<void(std::int32_t d, std::int32_t t)> drop);

// Deletes a style from the working list, with or without its derived styles (asking unless
// silent; silent deletes them too). index in: the style, out: the style to select afterwards.
// False when nothing was deleted (the default style, or the user cancelled).
bool DeleteStyle(TFormatStyleListInfo& info, std::int32_t& index, bool silent);

// The working list's check before it is applied: names equal but for case (the editor opens on
// the second style through editAt), then styles sharing a hot key (Cancel fails, Ignore passes).
bool ValidateStyleList(TFormatStyleListInfo& info, const std::function<void(std::int32_t)>& editAt);

// The Import Styles dialog for the working list and the merge of the chosen styles; index out:
// the style to select. False when nothing was imported.
bool ImportStylesIntoList(TFormatStyleListInfo& info, std::int32_t& index);

extern const TClass TEditStyleListFormClass;

class TEditStyleListForm : public TStdDlgForm {
public:
    explicit TEditStyleListForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEditStyleListFormClass; }

    void Setup(TFormatStyleListInfo& info);
    void BuildTree();
    void UpdateButtons();
    void ViewBtnClick();
    void SelectionChange();
    void ExpandChange();
    void NewBtnClick();
    void EditBtnClick();
    void DelStyleBtnClick();
    void ImportBtnClick();
    // Edits the style at the index of the working list (flags as EditStyle); true when confirmed.
    bool EditStyleAt(std::int32_t index, int flags);
    // Re-bases style d on style t when allowed; false when refused.
    bool DropStyle(std::int32_t d, std::int32_t t);
    void DlgButtonClick(TObject* button) override;

    TTreeViewEx* Tree = nullptr;
    TLabel* DescStrLbl = nullptr;
    TRadioButton* TreeBtn = nullptr;
    TRadioButton* ListBtn = nullptr;
    TButton* NewBtn = nullptr;
    TButton* EditBtn = nullptr;
    TButton* DelBtn = nullptr;
    TButton* ImportBtn = nullptr;
    std::int32_t Selected = -1;
    bool Applied = false;

protected:
    void ResourcesRead() override;

private:
    TFormatStyleListInfo* info_ = nullptr;
    CollapsedStyleNames collapsed_;
};

// The Style dialog on the info's working list (made here from the document); true on OK or
// Apply, with the info ready for PerformStyleListChange. Cancel restores the document's lists.
bool ShowStyleListDialog(TFormatStyleListInfo& info);

// The Style command: the dialog opens on the style of the cursor's paragraph and its result is
// one undoable step; Apply also applies the selected style to the selection.
bool RunStyleDialog(model::TDoc& document);

}  // namespace panels
