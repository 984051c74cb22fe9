// The Lists page of the Control Board: the automatic lists of the active document, each drawn
// as a preview with the indents its paragraphs have, under a filter by kind; double-clicking a
// row selects its paragraphs, and the page's commands include, exclude, create, edit and remove
// lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/Controls.h"
#include "panels/ListPreview.h"

class TComboBox;
class TListBox;
class THoverPreviewProvider;

namespace model {
class TAutoList;
class TCompoundFragment;
class TDoc;
}  // namespace model

namespace panels {

extern const TClass TListManagerClass;

// How the document's paragraphs use a list: through their style (the first such style is
// recorded) or directly.
struct ListUse {
    bool byStyle = false;
    bool direct = false;
    std::int32_t style = -1;
    bool operator==(const ListUse&) const = default;
};

class TListManager : public TCustomControl {
public:
    explicit TListManager(TComponent* owner);
    ~TListManager() override;
    const TClass* ClassType() const override { return &TListManagerClass; }

    TComboBox* Filter = nullptr;
    TListBox* List = nullptr;
    // The document's lists in row order (not owned) and copies that show a changed format.
    std::vector<model::TAutoList*> Shown;
    std::vector<std::unique_ptr<model::TAutoList>> Stored;
    std::vector<ListUse> StoredUse;  // the use of each shown list when the rows were filled
    std::vector<TListPreviewMetrics> Metrics;
    bool Ready = false;
    bool UserChange = true;
    bool LayoutPending = false;

    void LayoutControls(int width, int height);
    void UpdateColors();
    // The rows of the list (paragraph ranges, end marks of mixed cells left out); true when
    // there are any.
    bool CollectListParagraphs(int row, model::TCompoundFragment& fragment);
    void SelectListInDocument();
    void DrawItem(int row, const RECT& rect, UINT state);
    // Pointing at a row highlights its list's paragraphs for the moment (with hover previews on).
    void HoverRow(int x, int y);
    // The highlighted row's list, null for none.
    model::TAutoList* HighlightedList() const;
    // A row's list while the active document still holds it, else null (and the page is asked
    // to rebuild): a list whose creation was undone may be freed before the next rebuild.
    model::TAutoList* ShownList(int row) const;

protected:
    void ControlProc(TMessage& message) override;

private:
    void FilterChange();
    std::unique_ptr<THoverPreviewProvider> previews_;
};

// The row titles: "List %d", with " (%s)" and the kind's name when every kind is shown.
std::u16string ListRowTitle(int row, int kind, bool allKinds);
// Rows of the page: at least one, each at least 150 (scaled) pixels high; the row height for a
// page height, a filter height and an edge width.
int ListPageRowHeight(int height, int filterHeight, int edge, int& rows);
// The lists the page shows for the filter (0-2 one kind, 3 all): in order of first use by the
// paragraphs, then the lists that only styles use.
// With uses, each list's use by the paragraphs comes along, one entry per list.
std::vector<model::TAutoList*> ListsForPage(model::TDoc& document, int filter, std::vector<ListUse>* uses = nullptr);

// Refills the page from the active document when something changed.
void BuildListsPage(TListManager& page, model::TDoc* document);
void RegisterListsPage();

// The page's commands 9330-9335 on the highlighted row; false when the page cannot run them.
bool RunListsPageCommand(int command);
bool ListsPageListSelected();
model::TAutoList* HighlightedPageList();

}  // namespace panels
