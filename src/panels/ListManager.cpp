/*
 * Shows the lists of the active document as an owner-drawn list box under a filter, and runs the
 * commands that act on the highlighted list. BuildListsPage asks ListsForPage for the rows,
 * compares them with what the page kept from its last build, and refills the box when they differ;
 * painting, hovering and clicking then work from that kept state. The rows hold plain pointers
 * into the document, so ShownList checks a pointer against the document before it is used. Edits
 * go through the document's PerformOperation, after which the page is marked and a refresh
 * requested, so that the next build picks up the result.
 */
#include "panels/ListManager.h"

#include <algorithm>
#include <unordered_map>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "editing/lists/ListFormatting.h"
#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/StdCtrls.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "model/Colors.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "panels/ControlBrd.h"
#include "panels/ListForm.h"
#include "panels/ListGallery.h"
#include "panels/ListPages.h"
#include "panels/PanelPages.h"
#include "platform/Gdi.h"
#include "shell/ColorUtils.h"
#include "shell/mainwindow/FloatingWindows.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace panels {

const TClass TListManagerClass{"TListManager", &TCustomControlClass, &CreateComponent<TListManager>, {}, {}, {}};

namespace {

// The page constructed last. The free functions at the end of the file reach the page through it
// and must allow for null.
TListManager* thePage = nullptr;

void Refresh() {
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
}

// The names of the document's styles whose list is this list, with their levels.
std::vector<std::pair<std::u16string, int>> StyleNamesOf(model::TDoc& document, model::TAutoList& list) {
    // Handles are compared as unsigned because the attribute is stored signed. A single-level list
    // reports level 0 for each style, and so does a style whose level is mixed.
    std::vector<std::pair<std::u16string, int>> names;
    if (!document.styleList)
        return names;
    const std::uint32_t handle = list.Handle();
    for (int i = 0; i < document.styleList->Count(); ++i) {
        const model::TStyle& style = (*document.styleList)[i];
        if (static_cast<std::uint32_t>(model::GetParFormatAttr(style.parFormat, model::ParAttr::List)) != handle)
            continue;
        const std::int32_t level = model::GetParFormatAttr(style.parFormat, model::ParAttr::ListLevel);
        names.emplace_back(style.displayName, list.singleLevel || level == model::kMixed ? 0 : level);
    }
    return names;
}

// The full preview of a row whose list does not fit it.
class ListPagePreviews : public THoverPreviewProvider {
public:
    explicit ListPagePreviews(TListManager& page) : page_(page) {}
    HWND Control() const override { return page_.List->Handle(); }
    // Metrics is filled by DrawItem, so a row that has not been painted yet offers nothing. The
    // screen point is taken into list box coordinates for the hit test, and the row's rectangle is
    // taken back to the screen for the results.
    bool Offer(POINT screen, POINT& button, RECT& item) override {
        if (!page_.List->Handle())
            return false;
        const POINT origin = page_.List->ClientToScreenPoint({0, 0});
        const int row = page_.List->ItemAtPos(POINT{screen.x - origin.x, screen.y - origin.y});
        if (row < 0 || static_cast<std::size_t>(row) >= page_.Metrics.size() || !page_.Metrics[static_cast<std::size_t>(row)].overflow)
            return false;
        RECT r = page_.List->ItemRect(row);
        OffsetRect(&r, origin.x, origin.y);
        const int corner = ScaleForUi(34);
        button = POINT{r.right - corner, r.bottom - corner};
        const TListPreviewMetrics& metrics = page_.Metrics[static_cast<std::size_t>(row)];
        // The text height has to be measured in the page's own font: DrawItem starts the preview
        // at 4 across and the text height plus 4 down, and this point must land on the same spot
        // for the large preview to cover the small one.
        page_.Canvas.Font()->Assign(&page_.Font);
        const POINT at{r.left + 4, r.top + page_.Canvas.TextHeight() + 4};
        item = RECT{at.x, at.y - metrics.offset, at.x + metrics.width, at.y - metrics.offset + metrics.height};
        row_ = row;
        return true;
    }
    // The row is looked up again here because its list may have left the document since Offer
    // accepted it. The metrics argument is null, so the row's stored metrics stay those of the
    // small preview.
    void PaintPreview(HDC dc, const RECT& client) override {
        model::TDoc* document = docwindow::ActiveDocument();
        model::TAutoList* shown = page_.ShownList(row_);
        if (!document || !shown)
            return;
        model::TAutoList& list = *shown;
        TCanvas canvas;
        canvas.SetHandle(dc);
        TGenerateListPreviewOptions options;
        options.list = &list;
        options.names = StyleNamesOf(*document, list);
        const COLORREF page = model::ColorManager().ActivePalette().Color(model::cePageBackground);
        GenerateListPreview(&list, kNoHighlightedLevel, document, page, nullptr, options, 0, kRowsAsFit,
                            RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1}, canvas);
        // The device context belongs to the caller, so the canvas lets go of it before it is
        // destroyed.
        canvas.SetHandle(nullptr);
    }

private:
    TListManager& page_;
    int row_ = -1;
};

}  // namespace

// Rows count from 0 and titles from 1: row 0 of kind 1 with allKinds gives "List 1 (simple
// numbered)".
std::u16string ListRowTitle(int row, int kind, bool allKinds) {
    std::u16string title = u"List " + Utf8ToWide(std::to_string(row + 1));
    if (allKinds)
        title += u" (" + std::u16string(ListKindName(kind)) + u")";
    return title;
}

// Fits as many rows of about 150 scaled pixels as the space allows and shares the space among
// them. With height 640, filter 24, edge 2 and no scaling, b is 640 - 24 - 6 = 610, rows is 606 /
// 150 = 4 and the result is 610 / 4 = 152. A panel too small for this still gets one row at least
// one pixel high.
int ListPageRowHeight(int height, int filterHeight, int edge, int& rows) {
    const int m = 2;
    const int b = height - filterHeight - 3 * m;
    rows = std::max(1, (b - 2 * edge) / std::max(1, ScaleForUi(150)));
    return std::max(1, b / rows);
}

// A filter of 0 to 2 keeps one list kind; other values keep them all. When uses is given it is
// emptied first and then grows in step with the result, so both have the same index for a list.
std::vector<model::TAutoList*> ListsForPage(model::TDoc& document, int filter, std::vector<ListUse>* uses) {
    std::unordered_map<std::uint32_t, model::TAutoList*> byHandle;
    for (const auto& list : document.lists)
        if (filter < 0 || filter > 2 || list->GetListKind() == filter)
            byHandle.emplace(list->Handle(), list.get());
    // In order of first use by the paragraphs, then the lists only styles use.
    std::vector<model::TAutoList*> lists;
    std::unordered_map<std::uint32_t, std::size_t> rowOf;
    // Gives a list its row the first time its handle turns up and returns that row's use record.
    // The result is null for no list, a mixed value, a list the filter left out, or when no uses
    // are collected. The pointer goes into a growing vector, so it must not be kept across another
    // call.
    auto take = [&](std::int32_t handle) -> ListUse* {
        if (handle == 0 || handle == model::kMixed)
            return nullptr;
        const auto found = byHandle.find(static_cast<std::uint32_t>(handle));
        if (found == byHandle.end())
            return nullptr;
        // The emplace does nothing for a handle already known, so "at" holds the earlier row in
        // that case and the new last row otherwise.
        auto [at, added] = rowOf.emplace(found->first, lists.size());
        if (added) {
            lists.push_back(found->second);
            if (uses)
                uses->emplace_back();
        }
        return uses ? &(*uses)[at->second] : nullptr;
    };
    if (uses)
        uses->clear();
    const int styleCount = document.styleList ? document.styleList->Count() : 0;
    for (int p = 0; p < document.ParagraphCount(); ++p) {
        const model::ParFormat& format = document.Paragraph(p)->format;
        ListUse* use = take(model::GetParFormatAttr(format, model::ParAttr::List));
        if (!use)
            continue;
        const std::int32_t style = model::GetParFormatAttr(format, model::ParAttr::Style);
        // A style index outside the table counts as a style without a list, which makes the
        // paragraph a direct use.
        const std::int32_t styleList =
            style >= 0 && style < styleCount
                ? model::GetParFormatAttr((*document.styleList)[style].parFormat, model::ParAttr::List)
                : 0;
        // One list can end up with both marks. The style recorded is that of the first paragraph
        // counted as by style; later ones leave it alone.
        if (styleList != 0 && styleList != model::kMixed) {
            if (!use->byStyle)
                use->style = style;
            use->byStyle = true;
        } else {
            use->direct = true;
        }
    }
    // The returned record is ignored: a list found here for the first time gets a row whose use
    // record keeps its initial values.
    for (int i = 0; i < styleCount; ++i)
        take(model::GetParFormatAttr((*document.styleList)[i].parFormat, model::ParAttr::List));
    return lists;
}

// The filter and list box are created first because the preview provider, registered last, asks
// the page's list box for its window handle.
TListManager::TListManager(TComponent* owner) : TCustomControl(owner) {
    thePage = this;
    Filter = new TComboBox(this);
    Filter->SetParent(this);
    Filter->SetStyle(csDropDownList);
    Filter->OnChange = [this](TObject*) { FilterChange(); };
    auto* list = new TBarsListBox(this, WS_HSCROLL);
    List = list;
    // Ends the highlight that HoverRow started, since no further mouse move arrives once the
    // pointer has left the box.
    list->OnMouseLeave = [](TObject*) {
        if (model::TDoc* document = docwindow::ActiveDocument(); document && document->highlight.state != 0)
            document->EndTemporaryHighlight();
    };
    List->OnMouseMove = [this](TObject*, TShiftState, int x, int y) { HoverRow(x, y); };
    List->SetParent(this);
    List->SetStyle(lbOwnerDrawFixed);
    List->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) { DrawItem(index, rect, state); };
    // The same number that RunListsPageCommand answers by selecting the list's paragraphs.
    List->OnDblClick = [](TObject*) { commands::CommandManager().ExecuteCommand(9330); };
    // The chosen list and the scroll position are kept per document, which lets BuildListsPage
    // bring them back after a rebuild or a change of document.
    List->OnClick = [this](TObject*) {
        if (model::TDoc* document = docwindow::ActiveDocument()) {
            const int row = List->GetItemIndex();
            SidePanelView& view = ViewOf(*document);
            view.list = ShownList(row);
            view.listsTop = List->GetTopIndex();
        }
        Refresh();
    };
    UpdateColors();
    previews_ = std::make_unique<ListPagePreviews>(*this);
    AddHoverPreviewProvider(previews_.get());
}

TListManager::~TListManager() {
    // The provider holds a reference to this page, so it is taken off the register before the
    // members, and the provider with them, are destroyed.
    RemoveHoverPreviewProvider(previews_.get());
    // A page created later may already have put itself here, and it must stay reachable.
    if (thePage == this)
        thePage = nullptr;
}

void TListManager::ControlProc(TMessage& message) {
    TCustomControl::ControlProc(message);
    // Sizes are ignored until the first BuildListsPage sets Ready. Without a document the layout
    // is put off, and the next build that has one carries it out.
    if (message.Msg == WM_SIZE && Ready) {
        if (docwindow::ActiveDocument())
            LayoutControls(Width(), Height());
        else
            LayoutPending = true;
    }
}

void TListManager::LayoutControls(int width, int height) {
    LayoutPending = false;
    // The lines are added once. Their order matters: the index is stored as the option and passed
    // to ListsForPage as the filter, so 0 to 2 must match ListKind and 3 means all.
    if (Filter->Items.Count() == 0) {
        for (const char16_t* line : {u"Show simple bulleted lists", u"Show simple numbered lists", u"Show outline lists",
                                     u"Show lists of all types"})
            Filter->Items.AddWide(line);
        // Keeps FilterChange from treating this selection as the user's choice.
        UserChange = false;
        Filter->SetItemIndex(std::clamp<int>(Options().LstManShowLists, 0, 3));
        UserChange = true;
    }
    const int m = 2;
    const int e = GetSystemMetrics(SM_CXEDGE);
    Filter->SetBounds(0, m, width, Filter->Height());
    int rows = 1;
    const int rowHeight = ListPageRowHeight(height, Filter->Height(), e, rows);
    List->SetItemHeight(rowHeight);
    // The box is made just high enough for the whole rows plus its two edges, for example 4 * 152
    // + 2 * 2 = 612.
    List->SetBounds(0, Filter->Height() + 2 * m, width, rows * rowHeight + 2 * e);
    Invalidate();
}

void TListManager::UpdateColors() {
    Color = commands::BarBackground;
    List->Color = commands::BarBackground;
    // On a dark chrome the filter keeps the window colour, which its text is drawn for.
    Filter->Color = commands::DarkChrome ? static_cast<TColor>(clWindow) : static_cast<TColor>(commands::BarBackground);
    Filter->Invalidate();
    Invalidate();
    List->Invalidate();
}

// Stores the choice and rebuilds at once instead of waiting for the refresh, because the focus
// decision below needs the new contents of Shown.
void TListManager::FilterChange() {
    if (!UserChange)
        return;
    Options().LstManShowLists = std::clamp(Filter->GetItemIndex(), 0, 3);
    // Forces the rebuild. The mark is cleared at the end of BuildListsPage, so it stays set if a
    // hover highlight makes that call return early.
    BoardPageMarks().lists = true;
    BuildListsPage(*this, docwindow::ActiveDocument());
    Refresh();
    // On to the lists when there are some to choose from, else back to the text.
    if (!Shown.empty() && List->IsFocusable())
        List->TakeFocus();
    else
        docwindow::FocusActiveDocumentWindow();
}

model::TAutoList* TListManager::HighlightedList() const { return ShownList(List->GetItemIndex()); }

// Shown may still point to a list the document has since deleted, so the pointer is compared by
// address with the document's lists and not followed until it is found there. On a miss the page
// is marked for rebuilding and the caller gets null.
model::TAutoList* TListManager::ShownList(int row) const {
    model::TDoc* document = docwindow::ActiveDocument();
    if (!document || row < 0 || row >= static_cast<int>(Shown.size()))
        return nullptr;
    model::TAutoList* list = Shown[static_cast<std::size_t>(row)];
    if (std::none_of(document->lists.begin(), document->lists.end(), [&](const auto& held) { return held.get() == list; })) {
        BoardPageMarks().lists = true;
        Refresh();
        return nullptr;
    }
    return list;
}

// Fills the fragment with one range per paragraph of the row's list and returns false when there
// is none. When it returns false early, for want of a document or list, the fragment is left as it
// was.
bool TListManager::CollectListParagraphs(int row, model::TCompoundFragment& fragment) {
    model::TDoc* document = docwindow::ActiveDocument();
    model::TAutoList* list = ShownList(row);
    if (!document || !list)
        return false;
    // The paragraphs come from the part of the document being edited: the headers and footers
    // while one of them is open, else the text before them.
    const int which = document->editedHeaderFooter ? editing::ListStories::HeadersFooters
                                                    : editing::ListStories::BeforeHeadersFooters;
    const std::vector<int> paragraphs = editing::GetListParagraphs(*document, *list, which);
    fragment.SetCount(0);
    const std::uint32_t handle = list->Handle();
    auto listOf = [&](int p) {
        return static_cast<std::uint32_t>(model::GetParFormatAttr(document->Paragraph(p)->format, model::ParAttr::List));
    };
    for (int p : paragraphs) {
        int end = document->ParLength(p);
        // A cell whose other paragraphs are not all of the list keeps its end mark out.
        if (document->IsInTable(p)) {
            model::DocRange cell{};
            document->GetCellRange(p, cell);
            // Just the last paragraph of a cell needs this check. If a cell spans paragraphs 5 to
            // 7 and 5 is not in the list, then at 7 the range stops one short of the paragraph's
            // length; if all three are in the list, 7 is taken whole.
            if (cell.end.paragraph == p) {
                bool mixed = false;
                for (int q = cell.start.paragraph; q < p && !mixed; ++q)
                    mixed = listOf(q) != handle;
                if (mixed)
                    end = std::max(0, end - 1);
            }
        }
        fragment.SetCount(fragment.Count() + 1);
        fragment.Last() = model::DocRange{{p, 0}, {p, end}};
    }
    return fragment.Count() > 0;
}

// Highlights in the document the paragraphs of the row under the pointer. Each condition that
// rules the highlight out also ends one already showing, so none is left behind when, say, a
// header is opened.
void TListManager::HoverRow(int x, int y) {
    model::TDoc* document = docwindow::ActiveDocument();
    if (!document)
        return;
    auto end = [&] {
        if (document->highlight.state != 0)
            document->EndTemporaryHighlight();
    };
    if (!(Options().ViewFlags & 0x200u) || MouseCaptor() || !App || !App->Active || !List->Enabled ||
        document->IsEditingHeaderFooter()) {
        end();
        return;
    }
    const int row = List->ItemAtPos(POINT{x, y});
    model::TCompoundFragment* fragment = model::AcquireFragment();
    // With no highlight showing, a selection that already covers exactly these paragraphs is left
    // alone, as highlighting it would show nothing new. The fragment is on loan and is released
    // after either branch.
    if (row < 0 || !CollectListParagraphs(row, *fragment) ||
        (document->highlight.state == 0 && fragment->Equals(*document->selection)))
        end();
    else
        document->BeginTemporaryHighlight(*fragment, false);
    model::ReleaseFragment(fragment);
}

// Selects the whole list and moves the caret to its start. The message also appears when no row is
// highlighted, since CollectListParagraphs fails then too.
void TListManager::SelectListInDocument() {
    model::TDoc* document = docwindow::ActiveDocument();
    if (!document)
        return;
    model::TCompoundFragment fragment;
    if (!CollectListParagraphs(List->GetItemIndex(), fragment)) {
        ShowInfoMessage("This list actually includes no paragraphs, or such paragraphs are part of currently "
                        "unavailable portions of this document.");
        return;
    }
    // Paragraphs under collapsed headings open, so that the whole list shows selected.
    document->ExpandCollapsedInRanges(fragment);
    document->selection->Assign(fragment);
    document->ValidateSelection();
    document->SelectionChanged();
    // Range 0 exists because CollectListParagraphs returns true just for a fragment with at least
    // one range.
    document->PlaceCursor(fragment.GetRange(0).start, 0);
    document->ScrollToCaret(0);
    document->MoveCursorToSelectionStart();
    document->Repaint();
    Refresh();
    docwindow::FocusActiveDocumentWindow();
}

// Paints the row into a bitmap and copies it over in one go, which avoids flicker. The two early
// cases, an empty page and a vanished list, draw straight to the list box.
void TListManager::DrawItem(int row, const RECT& rect, UINT state) {
    model::TDoc* document = docwindow::ActiveDocument();
    if (!document)
        return;
    TCanvas& target = List->Canvas;
    const int width = std::max(1, static_cast<int>(rect.right - rect.left));
    const int height = std::max(1, static_cast<int>(rect.bottom - rect.top));
    // BuildListsPage adds one blank row for a document without lists, and this gives that row its
    // text.
    if (Shown.empty()) {
        target.Brush()->SetColor(static_cast<TColor>(commands::BarBackground));
        target.FillRect(rect);
        target.Font()->SetColor(static_cast<TColor>(commands::ChromeTextColor));
        target.TextRect(rect, rect.left + 2, rect.top + 2, u"<No list in document>");
        return;
    }
    model::TAutoList* shown = ShownList(row);
    if (!shown) {
        // The row's list is gone: its place stays empty until the page is rebuilt.
        target.Brush()->SetColor(static_cast<TColor>(commands::BarBackground));
        target.FillRect(rect);
        return;
    }
    model::TAutoList& list = *shown;
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    TCanvas& c = *bitmap.GetCanvas();
    c.Brush()->SetColor(static_cast<TColor>(commands::BarBackground));
    c.FillRect(RECT{0, 0, width, height});
    c.Font()->Assign(&Font);
    c.Font()->SetColor(static_cast<TColor>(commands::ChromeTextColor));
    // A clear brush lets the title be drawn without filling a box behind the letters; it is set
    // solid again for the preview.
    c.Brush()->SetStyle(bsClear);
    const bool allKinds = Filter->GetItemIndex() == 3 || Filter->GetItemIndex() < 0;
    const std::u16string title = u"List " + Utf8ToWide(std::to_string(row + 1));
    c.Font()->SetStyle(fsBold);
    c.TextOutW(4, 2, title);
    // Measured while the font is still bold, so the kind in normal weight starts right after the
    // title.
    const int titleWidth = c.TextWidthW(title);
    c.Font()->SetStyle(0);
    if (allKinds)
        c.TextOutW(titleWidth + 4, 2, u" (" + std::u16string(ListKindName(list.GetListKind())) + u")");
    const RECT preview{4, c.TextHeight() + 4, width - 4, height - 4};
    c.Brush()->SetStyle(bsSolid);
    TGenerateListPreviewOptions options;
    options.list = &list;
    options.names = StyleNamesOf(*document, list);
    // The vector must grow before the address of this row's entry is taken below, since growing
    // can move the entries.
    if (Metrics.size() < static_cast<std::size_t>(row) + 1)
        Metrics.resize(static_cast<std::size_t>(row) + 1);
    // The levels drawn with the indents their paragraphs share in the document.
    model::TAutoList kept;
    // The list belongs to the document and its indents are changed below for the drawing alone, so
    // its levels are copied first and the paragraph formats put back afterwards.
    kept.AssignLevels(list);
    model::ParFormat paragraphs[model::kListLevelCount];
    model::CharFormat characters[model::kListLevelCount];
    editing::CollectListLevelFormats(*document, list, paragraphs, characters);
    for (int level = 0; level < list.UsedLevels(); ++level)
        for (int attr : {model::ParAttr::FirstIndent, model::ParAttr::LeftIndent}) {
            const std::int32_t value = model::GetParFormatAttr(paragraphs[level], attr);
            // A mixed value means the level's paragraphs do not agree, so the level keeps its own
            // indent.
            if (value != model::kMixed)
                model::SetParFormatAttr(list.levels[level].parFormat, attr, value);
        }
    const COLORREF page = model::ColorManager().ActivePalette().Color(model::cePageBackground);
    GenerateListPreview(&list, kNoHighlightedLevel, document, page, &Metrics[static_cast<std::size_t>(row)], options, 0,
                        kRowsAsFit, preview, c);
    // Without this, merely painting the page would change the document's list, and the comparison
    // with the stored copies in BuildListsPage would see an edit.
    for (int level = 0; level < list.UsedLevels(); ++level)
        list.levels[level].parFormat = kept.levels[level].parFormat;
    Metrics[static_cast<std::size_t>(row)].itemIndex = row;
    c.Brush()->SetColor(static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
    c.FrameRect(preview);
    if (state & ODS_SELECTED) {
        c.Brush()->SetColor(static_cast<TColor>(AdjustColorToBackground(RGB(0, 0, 255), GetSysColor(COLOR_WINDOW))));
        c.FrameRect(RECT{1, 1, width - 1, height - 1});
    } else {
        c.Brush()->SetColor(static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
        // For rows after the first the frame starts one pixel above the bitmap, so its top edge is
        // cut off and the bottom line of the row above serves as the divider.
        c.FrameRect(RECT{0, row > 0 ? -1 : 0, width, height});
    }
    target.CopyRect(rect, &c, RECT{0, 0, width, height});
}

// Brings the page in line with the document but touches the list box just when the rows or the
// selected row differ, which spares needless repainting. Ready is set even without a document, so
// that later size changes are noted.
void BuildListsPage(TListManager& page, model::TDoc* document) {
    page.Ready = true;
    // A hover preview on screen keeps the page as it is.
    if (!document || document->highlight.state != 0)
        return;
    if (page.LayoutPending || page.Filter->Items.Count() == 0)
        page.LayoutControls(page.Width(), page.Height());
    const int filter = std::clamp<int>(Options().LstManShowLists, 0, 3);
    // An open drop-down keeps what the user is choosing.
    if (page.Filter->GetItemIndex() != filter && !page.Filter->GetDroppedDown()) {
        page.UserChange = false;
        page.Filter->SetItemIndex(filter);
        page.UserChange = true;
    }
    std::vector<ListUse> uses;
    const std::vector<model::TAutoList*> lists = ListsForPage(*document, filter, &uses);
    // A list box with no rows has never been filled: a document without lists must still get its
    // "<No list in document>" row, though nothing differs from the empty page's starting state.
    bool changed = BoardPageMarks().lists || page.List->Items.Count() == 0 || lists != page.Shown ||
                   page.Stored.size() != lists.size() || uses != page.StoredUse;
    // Pointers stay equal when a list is edited in place, so the levels are compared with the
    // copies from the last build. The size test above must come first: it guarantees that Stored
    // has an entry for each index used here.
    for (std::size_t i = 0; !changed && i < lists.size(); ++i)
        changed = !model::ListsEqual(*lists[i], *page.Stored[i], 0);
    SidePanelView& view = ViewOf(*document);
    int selected = -1;
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (lists[i] == view.list)
            selected = static_cast<int>(i);
    // Without a remembered list, the list of the caret's paragraph, scrolled into view.
    if (selected < 0 && document->ParagraphCount() > 0) {
        // The caret's paragraph is brought into range before it is used as an index.
        const int caret = std::clamp(document->cursor.paragraph, 0, document->ParagraphCount() - 1);
        const std::int32_t handle = model::GetParFormatAttr(document->Paragraph(caret)->format, model::ParAttr::List);
        for (std::size_t i = 0; i < lists.size(); ++i)
            if (static_cast<std::int32_t>(lists[i]->Handle()) == handle)
                selected = static_cast<int>(i);
        if (selected >= 0) {
            const RECT client = page.List->ClientArea();
            // The last argument is the number of rows that fit: a client height of 608 with rows
            // of 152 gives 4.
            view.listsTop = TopRowShowing(selected, std::max(0, view.listsTop),
                                          (client.bottom - client.top) / std::max(1, page.List->ItemHeight()));
        }
    }
    if (!changed && page.List->GetItemIndex() == selected)
        return;
    page.Shown = lists;
    // These copies belong to the page and outlive later edits to the document's lists, which is
    // what makes the next comparison possible.
    page.Stored.clear();
    for (model::TAutoList* list : lists) {
        page.Stored.push_back(std::make_unique<model::TAutoList>());
        page.Stored.back()->AssignLevels(*list);
    }
    // The records are moved out, so this must follow the comparison with StoredUse.
    page.StoredUse = std::move(uses);
    page.List->Items.BeginUpdate();
    page.List->Items.Clear();
    // The strings are blank because DrawItem takes its content from Shown; the number of rows is
    // what counts. At least one is added for the "no list" text.
    const std::size_t rows = std::max<std::size_t>(1, lists.size());
    for (std::size_t i = 0; i < rows; ++i)
        page.List->Items.AddWide(u"");
    // Selection and scroll position are set after refilling, since clearing the box loses both.
    page.List->SetItemIndex(selected);
    page.List->SetTopIndex(std::max(0, view.listsTop));
    page.List->Items.EndUpdate();
    // A list that loses its last row gives the focus back to the text.
    const bool hadFocus = page.List->HasFocus();
    page.List->SetEnabled(!lists.empty());
    if (lists.empty() && hadFocus)
        docwindow::FocusActiveDocumentWindow();
    // Cleared once the rebuild is complete, so an earlier return for a hover highlight leaves the
    // request standing.
    BoardPageMarks().lists = false;
}

// Hands the board three callbacks: one creates the page with the board as its owner, one builds it
// for whichever document is active at that moment, and one recolours it.
void RegisterListsPage() {
    BoardPageKind lists;
    lists.create = [](TControlBoard& owner) -> TWinControl* { return new TListManager(&owner); };
    lists.build = [](TControlBoard&, TWinControl& page) {
        if (auto* manager = dynamic_cast<TListManager*>(&page))
            BuildListsPage(*manager, docwindow::ActiveDocument());
    };
    lists.recolour = [](TWinControl& page) {
        if (auto* manager = dynamic_cast<TListManager*>(&page))
            manager->UpdateColors();
    };
    RegisterBoardPage(kListsPage, std::move(lists));
}

bool ListsPageListSelected() { return HighlightedPageList() != nullptr; }

model::TAutoList* HighlightedPageList() { return thePage ? thePage->HighlightedList() : nullptr; }

// Returns true when the command was dealt with, even if the user cancelled the dialog or just got
// a message, and false for an unknown command, a missing page or document, or a missing list where
// one is needed. Cases that leave the switch by break have run an operation and go on to mark the
// page for rebuilding.
bool RunListsPageCommand(int command) {
    model::TDoc* document = docwindow::ActiveDocument();
    if (!thePage || !document)
        return false;
    model::TAutoList* list = thePage->HighlightedList();
    const int filter = std::clamp<int>(Options().LstManShowLists, 0, 3);
    // The EditFormat flag is passed when the filter shows a single kind and left out when it shows
    // all of them.
    const unsigned flags = filter == 3 ? ListDialogFlag::Gallery : ListDialogFlag::Gallery | ListDialogFlag::EditFormat;
    switch (command) {
    case 9330:
        thePage->SelectListInDocument();
        return true;
    case 9331:
        if (!list)
            return false;
        if (editing::IsListUsedByStyle(*document, *list)) {
            ShowInfoMessage("Sorry but you cannot include the document selection in a style-controlled list.");
            return true;
        } else {
            editing::ApplyListArguments arguments;
            arguments.list = list;
            document->PerformOperation(editing::EditAction::ApplyList, &arguments);
        }
        break;
    case 9332: {
        // With all kinds shown, the new list starts from the default preset of the highlighted
        // list's kind, or of kind 0 when none is highlighted. With filter 1 the kind is 1 whatever
        // is highlighted.
        const int kind = filter == 3 ? (list ? list->GetListKind() : 0) : filter;
        model::TAutoList copy;
        // The dialog gets a copy, so the gallery's preset is not the object being edited.
        copy.AssignLevels(DefaultGalleryList(kind));
        std::unique_ptr<model::TAutoList> result;
        int level = 0;
        if (!ShowListDialog(result, &copy, level, *document, u"New List Format", nullptr, {}, flags) || !result)
            return true;
        editing::ApplyListArguments arguments;
        // Ownership of the new list passes to the arguments here; result is empty afterwards.
        arguments.newList = std::move(result);
        document->PerformOperation(editing::EditAction::ApplyList, &arguments);
        break;
    }
    case 9333:
        if (!list)
            return false;
        {
            editing::ApplyListArguments arguments;
            arguments.list = list;
            document->PerformOperation(editing::EditAction::ReplaceListByCopy, &arguments);
            // Forgets the remembered list, so the next build selects the list of the caret's
            // paragraph instead.
            ViewOf(*document).list = nullptr;
        }
        break;
    case 9334: {
        if (!list)
            return false;
        model::TAutoList copy;
        copy.AssignLevels(*list);
        model::ParFormat paragraphs[model::kListLevelCount];
        model::CharFormat characters[model::kListLevelCount];
        // The dialog opens with the indents the paragraphs really share, as in DrawItem, but here
        // they go into a copy and nothing has to be put back. Attributes with mixed values keep
        // the level's own setting.
        editing::CollectListLevelFormats(*document, *list, paragraphs, characters);
        for (int level = 0; level < copy.UsedLevels(); ++level)
            for (int attr : {model::ParAttr::FirstIndent, model::ParAttr::LeftIndent})
                if (model::GetParFormatAttr(paragraphs[level], attr) != model::kMixed)
                    model::CopyParFormatAttr(copy.levels[level].parFormat, attr, paragraphs[level]);
        std::unique_ptr<model::TAutoList> result;
        int level = 0;
        TGenerateListPreviewOptions options;
        options.list = list;
        if (!ShowListDialog(result, &copy, level, *document, u"Edit List Format", nullptr, options, flags) || !result)
            return true;
        editing::FormatListArguments arguments;
        arguments.list = list;
        // Only borrowed: result keeps ownership and lives until the end of this case, past the
        // operation that reads it.
        arguments.definition = result.get();
        document->PerformOperation(editing::EditAction::FormatList, &arguments);
        break;
    }
    case 9335:
        if (!list)
            return false;
        {
            editing::ApplyListArguments arguments;
            arguments.list = list;
            document->PerformOperation(editing::EditAction::DeleteList, &arguments);
        }
        break;
    default:
        return false;
    }
    BoardPageMarks().lists = true;
    Refresh();
    return true;
}

}  // namespace panels
