// Browsing by object kind and the heading commands. Objects are found in document order from
// the cursor; an object that is the current one (its range is the selection) is passed over,
// and when nothing lies beyond, a current object is only brought into view.
#include "commands/BrowseCommands.h"

#include <algorithm>
#include <optional>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "files/FileFlow.h"
#include "framework/SysUtils.h"
#include "layout/BoxLayout.h"
#include "layout/Boxes.h"
#include "layout/CaretScrolling.h"
#include "layout/Lines.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ObjectHandles.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "platform/Keyboard.h"

namespace commands {

namespace {

using model::DocPosition;
using model::DocRange;
using model::TDoc;

constexpr int kWordFieldIndexEntry = 4;
constexpr int kWordFieldSymbol = 57;
constexpr int kWordFieldHyperlink = 88;
// Caret scrolling with context, backwards and forwards.
constexpr int kScrollBackwards = 5, kScrollForwards = 6;
// Pixels between the window's top and the top of a page browsed to.
constexpr int kPageTopGap = 10;

bool Before(const DocPosition& a, const DocPosition& b) { return model::ComparePositions(a, b) < 0; }
bool BrowseCommandsSame(const DocPosition& a, const DocPosition& b) { return model::ComparePositions(a, b) == 0; }
bool BrowseCommandsSameRange(const DocRange& a, const DocRange& b) { return BrowseCommandsSame(a.start, b.start) && BrowseCommandsSame(a.end, b.end); }

bool IsHeading(const TDoc& doc, int par) {
    const model::TStyle* style = doc.Paragraph(par)->GetStyle();
    return style && style->IsHeading();
}

void ScrollToCaret(TDoc& doc, int mode) {
    if (doc.window)
        doc.ScrollToCaret(mode);
}

// Moves to the position (a collapsed cursor) or selects the range, and scrolls the caret into
// view by the mode given (with context in the browse direction unless told otherwise).
void GoToBrowsedPosition(TDoc& doc, const DocRange& range, bool select, bool next, int scrollMode = -1) {
    const DocPosition end = select ? range.end : range.start;
    doc.SetSelection(range.start.paragraph, range.start.offset, 0, end.offset, end.paragraph);
    doc.cursor = range.start;
    doc.SelectionChanged();
    ScrollToCaret(doc, scrollMode >= 0 ? scrollMode : next ? kScrollForwards : kScrollBackwards);
    doc.Repaint();
}

void BringIntoView(TDoc& doc) {
    if (!doc.window || doc.IsCaretVisible())
        return;
    ScrollToCaret(doc, 2);
    ScrollToCaret(doc, 5);
}

DocRange Selected(TDoc& doc) {
    return doc.HasSelection() ? doc.selection->GetRange(0) : DocRange{doc.cursor, doc.cursor};
}

// Fields, hyperlinks, bookmarks and note references, in document order from the cursor.
bool BrowseObjects(TDoc& doc, int kind, bool next) {
    editing::RebuildFieldIndex(doc);
    DocRange editable;
    doc.GetEditableRange(editable);
    const DocRange current = Selected(doc);
    const DocPosition from = doc.cursor;
    std::vector<std::pair<DocRange, model::TField*>> found;
    for (const editing::IndexedObject& object : editing::FieldIndexOf(doc).objects) {
        model::TField* f = object.field;
        DocRange range;
        if (!editing::GetFieldRange(doc, *f, range) || Before(range.start, editable.start) ||
            !Before(range.start, editable.end))
            continue;
        bool wanted = false;
        switch (kind) {
        case BrowseKind::Field:
        case BrowseKind::Hyperlink:
            wanted = f->kind == model::FieldKind::Field && f->fieldCode != kWordFieldIndexEntry &&
                     f->fieldCode != kWordFieldSymbol && !BrowseCommandsSame(range.start, range.end) &&
                     (f->fieldCode == kWordFieldHyperlink) == (kind == BrowseKind::Hyperlink);
            break;
        case BrowseKind::Bookmark: wanted = f->kind == model::FieldKind::Bookmark; break;
        default:
            wanted = f->kind == model::FieldKind::NoteReference && (f->endnote != 0) == (kind == BrowseKind::Endnote);
        }
        if (wanted)
            found.push_back({range, f});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return Before(a.first.start, b.first.start); });
    const bool isBookmark = kind == BrowseKind::Bookmark;
    auto isCurrent = [&](const DocRange& range) {
        return isBookmark ? BrowseCommandsSame(range.start, from) : BrowseCommandsSameRange(range, current);
    };
    const std::pair<DocRange, model::TField*>* target = nullptr;
    if (next) {
        for (const auto& item : found)
            if (!Before(item.first.start, from) && !isCurrent(item.first)) {
                target = &item;
                break;
            }
    } else {
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            if (Before(it->first.start, from) && !isCurrent(it->first)) {
                target = &*it;
                break;
            }
    }
    if (!target) {
        // Nothing beyond the current object: it is only brought into view, a bookmark's with the
        // cursor alone.
        if (std::any_of(found.begin(), found.end(), [&](const auto& item) { return isCurrent(item.first); }) &&
            doc.window && !doc.IsCaretVisible()) {
            if (isBookmark)
                GoToBrowsedPosition(doc, DocRange{from, from}, false, next, 2);
            BringIntoView(doc);
        }
        return false;
    }
    GoToBrowsedPosition(doc, target->first, !isBookmark, next);
    return true;
}

// Footnotes or endnotes browsed inside their own story: from the text of the note holding the
// cursor to the next or previous note's text. At either end of the story the note holding the
// cursor is only brought into view.
bool BrowseNoteTexts(TDoc& doc, bool endnotes, bool next) {
    editing::RebuildFieldIndex(doc);
    std::vector<DocRange> texts;
    for (const editing::IndexedObject& object : editing::FieldIndexOf(doc).objects) {
        const model::TField* f = object.field;
        DocRange range;
        if (f->kind == model::FieldKind::NoteReference && (f->endnote != 0) == endnotes && f->linked &&
            editing::GetFieldRange(doc, *f->linked, range))
            texts.push_back(range);
    }
    std::sort(texts.begin(), texts.end(), [](const DocRange& a, const DocRange& b) { return Before(a.start, b.start); });
    const DocPosition at = doc.cursor;
    const auto holding = std::find_if(texts.begin(), texts.end(), [&](const DocRange& r) {
        return !Before(at, r.start) && !Before(r.end, at);
    });
    const DocRange* target = nullptr;
    if (holding != texts.end()) {
        if (next && holding + 1 != texts.end())
            target = &*(holding + 1);
        else if (!next && holding != texts.begin())
            target = &*(holding - 1);
    } else if (next) {
        // Between notes (or before the first): the next note's text after the cursor.
        for (const DocRange& r : texts)
            if (Before(at, r.start)) {
                target = &r;
                break;
            }
    } else {
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            if (Before(it->start, at)) {
                target = &*it;
                break;
            }
    }
    if (!target) {
        if (holding != texts.end())
            BringIntoView(doc);
        return false;
    }
    GoToBrowsedPosition(doc, DocRange{target->start, target->start}, false, next);
    return true;
}

bool BrowseHeading(TDoc& doc, bool next) {
    DocRange editable;
    doc.GetEditableRange(editable);
    const int at = doc.cursor.paragraph;
    if (next) {
        for (int p = at + 1; p < doc.ParagraphCount() && p <= editable.end.paragraph; ++p)
            if (!doc.IsHiddenParagraph(p) && IsHeading(doc, p))
                return GoToBrowsedPosition(doc, {{p, 0}, {p, 0}}, false, true), true;
    } else {
        for (int p = at - 1; p >= editable.start.paragraph && p >= 0; --p)
            if (!doc.IsHiddenParagraph(p) && IsHeading(doc, p))
                return GoToBrowsedPosition(doc, {{p, 0}, {p, 0}}, false, false), true;
    }
    if (IsHeading(doc, at))
        BringIntoView(doc);
    return false;
}

bool BrowseSection(TDoc& doc, bool next) {
    const int at = doc.cursor.paragraph;
    const int mainEnd = doc.GetStoryEnd(model::Story::Main);
    if (at > mainEnd)
        return false;
    int index = -1;
    for (int i = 0; i < doc.SectionCount(); ++i)
        if (doc.Section(i)->firstParagraph <= at && at <= doc.Section(i)->lastParagraph)
            index = i;
    if (index < 0)
        return false;
    int target = at;
    if (next && doc.Section(index)->lastParagraph < mainEnd && index + 1 < doc.SectionCount())
        target = doc.Section(index + 1)->firstParagraph;
    else if (!next && index > 0)
        target = doc.Section(index - 1)->firstParagraph;
    GoToBrowsedPosition(doc, {{target, 0}, {target, 0}}, false, next);
    return true;
}

bool BrowseTable(TDoc& doc, bool next) {
    const int at = doc.cursor.paragraph;
    const int mainEnd = doc.GetStoryEnd(model::Story::Main);
    bool anyTable = false;
    for (int p = 0; p <= mainEnd && !anyTable; ++p)
        anyTable = doc.IsInTable(p);
    if (!anyTable)
        return false;
    DocRange own{};
    const bool inTable = doc.IsInTable(at);
    if (inTable)
        doc.GetTableRange(at, own);
    int found = -1;
    if (next) {
        for (int p = inTable ? own.end.paragraph + (own.end.offset > 0 ? 1 : 0) : at + 1; p <= mainEnd; ++p)
            if (doc.IsInTable(p) && (!inTable || p > own.end.paragraph || !(own.start.paragraph <= p))) {
                found = p;
                break;
            }
    } else {
        for (int p = (inTable ? own.start.paragraph : at) - 1; p >= 0; --p)
            if (doc.IsInTable(p)) {
                DocRange table;
                doc.GetTableRange(p, table);
                found = table.start.paragraph;
                break;
            }
    }
    if (found < 0) {
        if (inTable)
            BringIntoView(doc);
        return false;
    }
    GoToBrowsedPosition(doc, {{found, 0}, {found, 0}}, false, next);
    return true;
}

// --- graphics ----------------------------------------------------------------------------------

struct Graphic {
    std::uint32_t handle;
    int offset;     // inline: the picture's character; floating: -1
    bool floating;
};

const model::TShape* ShapeOf(std::uint32_t handle) {
    return model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
}

bool IsFloating(const model::TShape* shape) {
    return shape && !(shape->flags & model::kShapeExcluded) && shape->Props().wrapMode != model::wmInline;
}

// The paragraph's pictures and shapes in text order: those with a character in it (inline, or
// floating shapes anchored there by their character), after the floating shapes anchored in it
// without one.
std::vector<Graphic> GraphicsOf(TDoc& doc, int par) {
    std::vector<Graphic> byCharacter;
    const int length = doc.ParLength(par);
    for (int o = 0; o < length; ++o)
        if (const std::uint32_t handle = doc.GetShapeAt(DocPosition{par, o}))
            byCharacter.push_back({handle, o, IsFloating(ShapeOf(handle))});
    std::vector<Graphic> out;
    model::TPar& paragraph = *doc.Paragraph(par);
    model::NormalizeParagraphStream(paragraph);
    const int anchored = (paragraph.flags & model::ParFlag::AnchorsShapes) && paragraph.AnchoredShapes()
                             ? paragraph.AnchoredShapes()->Count()
                             : 0;
    for (int i = 0; i < anchored; ++i) {
        const auto handle = static_cast<std::uint32_t>(paragraph.AnchoredShapes()->GetInt(i));
        const bool listed = std::any_of(byCharacter.begin(), byCharacter.end(),
                                        [&](const Graphic& g) { return g.handle == handle; });
        if (!listed && IsFloating(ShapeOf(handle)))
            out.push_back({handle, -1, true});
    }
    out.insert(out.end(), byCharacter.begin(), byCharacter.end());
    return out;
}

// The one selected floating shape, or the selection of exactly one inline picture.
std::uint32_t CurrentGraphic(TDoc& doc) {
    if (doc.selectedShapes.size() == 1)
        return doc.selectedShapes.front();
    if (doc.HasSingleSelection()) {
        const DocRange& r = doc.selection->GetRange(0);
        if (r.start.paragraph == r.end.paragraph && r.end.offset == r.start.offset + 1)
            return doc.GetShapeAt(r.start);
    }
    return 0;
}

void GoToGraphic(TDoc& doc, int par, const Graphic& graphic, bool next) {
    if (graphic.floating) {
        doc.SetSelection(par, 0, 0, 0, par);
        // Laid out, so that the cursor knows its line and page (the status bar shows them).
        DocPosition anchor{par, 0};
        doc.EnsurePositionLaidOut(anchor, false);
        doc.cursor = anchor;
        {
            model::FlagPush keep(doc, editing::TempFlag::KeepSelectedShapes);
            doc.selectedShapes = {graphic.handle};
            doc.SelectionChanged();
        }
        if (doc.window)
            layout::ScrollSelectedShapesIntoView(doc, false);
        doc.Repaint();
        return;
    }
    // An inline picture may be tall: its line is centred rather than shown at the window's edge.
    GoToBrowsedPosition(doc, {{par, graphic.offset}, {par, graphic.offset + 1}}, true, next, layout::ScrollMode::Centre);
}

bool BrowseGraphic(TDoc& doc, bool next) {
    DocRange editable;
    doc.GetEditableRange(editable);
    const std::uint32_t current = CurrentGraphic(doc);
    const int start = doc.cursor.paragraph;
    const int step = next ? 1 : -1;
    for (int par = start; par >= editable.start.paragraph && par <= editable.end.paragraph &&
                          par < doc.ParagraphCount();
         par += step) {
        const std::vector<Graphic> list = GraphicsOf(doc, par);
        if (list.empty())
            continue;
        const int count = static_cast<int>(list.size());
        int at = -1;
        if (par == start) {
            for (int i = 0; i < count; ++i)
                if (list[i].handle == current)
                    at = i;
        }
        if (at >= 0) {
            const int target = at + step;
            if (target >= 0 && target < count)
                return GoToGraphic(doc, par, list[target], next), true;
            continue;
        }
        const int offset = par == start ? (next ? doc.cursor.offset : doc.cursor.offset - 1)
                                        : (next ? 0 : doc.ParLength(par));
        if (next) {
            for (const Graphic& g : list)
                if (g.floating || g.offset >= offset)
                    return GoToGraphic(doc, par, g, next), true;
        } else {
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                if (it->floating || it->offset <= offset)
                    return GoToGraphic(doc, par, *it, next), true;
        }
    }
    // The current picture is the last one that way: it is only brought into view, a floating
    // one by its own rectangle.
    if (current && doc.window) {
        if (doc.selectedShapes.size() == 1)
            layout::ScrollSelectedShapesIntoView(doc, true);
        else
            BringIntoView(doc);
    }
    return false;
}

// Walks the laid-out text lines of the main text in order, passing each line's paragraph, the
// line and the page it lies on; stops when `visit` answers false.
template <typename Visit>
void WalkMainTextLines(TDoc& doc, Visit visit) {
    const int mainEnd = doc.GetStoryEnd(model::Story::Main);
    for (int p = 0; p <= mainEnd && p < doc.ParagraphCount(); ++p) {
        if (doc.IsHiddenParagraph(p))
            continue;
        DocPosition start{p, 0};
        if (!doc.EnsurePositionLaidOut(start, false))
            continue;
        const model::TPar* par = doc.Paragraph(p);
        const int lines = par->Lines() ? par->Lines()->Count() : 0;
        for (int i = 0; i < lines; ++i) {
            const layout::TLine* line = layout::LineAt(*par, i);
            if (!line)
                continue;
            DocPosition at{p, line->CharOffset};
            if (!doc.EnsurePositionLaidOut(at, true))
                continue;
            if (!visit(p, *line, at.page))
                return;
        }
    }
}

// The first text line of the page in the main text; false when the page has none.
bool FirstLineOfPage(TDoc& doc, int page, DocPosition& out) {
    bool found = false;
    WalkMainTextLines(doc, [&](int p, const layout::TLine& line, int linePage) {
        if (linePage == page) {
            out = DocPosition{p, line.CharOffset};
            found = true;
            return false;
        }
        return linePage < page;
    });
    return found;
}

// The page after (or before) the cursor's, never beyond the last (or the first); a page without
// text lines is passed over once.
bool BrowsePage(TDoc& doc, bool next) {
    if (doc.viewMode != 0)
        return false;
    doc.CompletePagination();
    const int count = doc.pages.Count();
    DocPosition at = doc.cursor;
    if (count == 0 || !doc.EnsurePositionLaidOut(at, false))
        return false;
    const int step = next ? 1 : -1;
    int target = std::clamp(at.page + step, 0, count - 1);
    DocPosition line;
    bool hasText = FirstLineOfPage(doc, target, line);
    if (!hasText) {
        target = std::clamp(target + step, 0, count - 1);
        hasText = FirstLineOfPage(doc, target, line);
    }
    // The page's top comes a little below the window's top, so the page edge shows that the
    // view went to a new page rather than scrolling a few lines.
    if (doc.window) {
        if (const auto* page = doc.pages.GetAs<layout::TPage>(target))
            doc.ScrollTo(doc.scroll.x, page->ScreenBounds.top - kPageTopGap);
    }
    // A page without text (two empty pages running) is shown; the cursor has no line there.
    if (doc.IsEditingHeaderFooter() || !hasText)
        return true;
    // Shift held extends the selection to the page, as Shift with the page keys does.
    const bool extend = GetKeyState(VK_SHIFT) < 0;
    {
        model::FlagPush noScroll(doc, model::DocSwitch::NoScrollToCaret);
        doc.MoveCursorTo(line, extend ? 0 : 1, 0);
    }
    doc.SelectionChanged();
    doc.Repaint();
    return true;
}

// Collapse, Expand, Collapse All, Expand All.
void CollapseHeadings(TDoc& doc, int id) {
    const int wanted = id == 5810 || id == 5812 ? 0 : 1;
    const bool selectedOnly = id == 5810 || id == 5811;
    const bool cursorWasHidden = doc.IsHiddenParagraph(doc.cursor.paragraph);
    std::vector<int> selected;
    if (selectedOnly)
        selected = editing::CollectSelectionObjects(doc, editing::kAnyFieldCode).headings;
    const int mainEnd = doc.GetStoryEnd(model::Story::Main);
    int topmost = -1;
    for (int p = std::min(mainEnd, doc.ParagraphCount() - 1); p >= 0; --p) {
        if (!doc.CanCollapseHeading(p))
            continue;
        model::ParFormat& format = doc.Paragraph(p)->format;
        if (model::GetParFormatAttr(format, model::ParAttr::Collapsed) != wanted)
            continue;
        if (selectedOnly && std::find(selected.begin(), selected.end(), p) == selected.end())
            continue;
        model::SetParFormatAttr(format, model::ParAttr::Collapsed, wanted ? 0 : 1);
        topmost = p;
    }
    if (topmost < 0)
        return;
    doc.MarkCollapsedRangesDirty();
    doc.UpdateCollapsedRanges();
    editing::InvalidateSelectionLists(doc);
    doc.SelectionChanged();
    DocPosition position = doc.cursor;
    if (cursorWasHidden || doc.IsHiddenParagraph(position.paragraph))
        position = DocPosition{topmost, 0};
    doc.SetSelection(position.paragraph, position.offset, 0, position.offset, position.paragraph);
    doc.cursor = position;
    doc.SelectionChanged();
    if (doc.window) {
        doc.PushFlagCleared(model::DocSwitch::UpdateCaretOnScroll);
        doc.Paginate(0, std::max(doc.pages.Count(), 1));
        doc.EnsurePositionLaidOut(position, false);
        doc.PlaceCursor(position, layout::CursorFlag::Collapse);
        doc.Repaint();
        doc.PopFlag();
    }
    Shell().RefreshBars();
}

void BrowseCommandsToggleOption(CommandOption option) { Shell().SetOption(option, !Shell().Option(option)); }

}  // namespace

void BrowseObject(TDoc& doc, bool next) {
    TCommandManager& manager = CommandManager();
    manager.flags |= CommandFlag::Browsing;
    struct Clear {
        TCommandManager& m;
        ~Clear() { m.flags &= ~CommandFlag::Browsing; }
    } clear{manager};
    const int kind = Shell().Option(CommandOption::BrowseObject);
    switch (kind) {
    case BrowseKind::Find:
        // The last search again in the browse direction; with none yet, the Find page asks for one.
        if (!Proofing().BrowseFind(next))
            manager.ExecuteCommand(3640);
        return;
    case BrowseKind::Repetition:
    case BrowseKind::OverlongSentence:
        if (!Proofing().BrowseOverusedWords(kind == BrowseKind::Repetition ? 0 : 2, next))
            Proofing().ShowOverusedWords();
        return;
    case BrowseKind::Page:
        BrowsePage(doc, next);
        return;
    default: break;
    }
    if (doc.IsEditingHeaderFooter())
        manager.ExecuteCommand(7200);
    const int story = doc.GetStoryOfParagraph(doc.cursor.paragraph);
    if ((kind == BrowseKind::Footnote && story == model::Story::Footnotes) ||
        (kind == BrowseKind::Endnote && story == model::Story::Endnotes)) {
        BrowseNoteTexts(doc, kind == BrowseKind::Endnote, next);
        return;
    }
    switch (kind) {
    case BrowseKind::Heading: BrowseHeading(doc, next); break;
    case BrowseKind::Section: BrowseSection(doc, next); break;
    case BrowseKind::Table: BrowseTable(doc, next); break;
    case BrowseKind::Graphic: BrowseGraphic(doc, next); break;
    default: BrowseObjects(doc, kind, next); break;
    }
}

std::vector<int> BookmarksInListOrder(model::TDoc& document) {
    editing::RebuildFieldIndex(document);
    const auto& names = editing::FieldIndexOf(document).bookmarkNames;
    std::vector<int> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    if (Shell().Option(CommandOption::BookmarksByName))
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return CompareLocaleIgnoreCaseW(names[static_cast<std::size_t>(a)].first.c_str(),
                                            names[static_cast<std::size_t>(b)].first.c_str()) < 0;
        });
    return order;
}

bool RunBrowseCommand(TDoc& doc, int id) {
    switch (id) {
    case 4225: case 4226: BrowseObject(doc, id == 4226); return true;
    case 4227: Shell().ShowSelectObjectToolbar(); return true;
    case 5801:
        BrowseCommandsToggleOption(CommandOption::InstancesExact);
        for (TDoc* open : Shell().OpenDocuments())
            open->ClearOccurrenceHighlight();
        return true;
    case 5802: BrowseCommandsToggleOption(CommandOption::InstancesEnterSelects); return true;
    case 5803: BrowseCommandsToggleOption(CommandOption::InstancesHover); return true;
    case 5800:
        if (!Shell().Option(CommandOption::InstancesHighlight)) {
            Shell().SetOption(CommandOption::InstancesHighlight, 1);
            return true;
        }
        Shell().SetOption(CommandOption::InstancesHighlight, 0);
        for (TDoc* open : Shell().OpenDocuments())
            open->ClearOccurrenceHighlight();
        files::GetFileFlow().Message(files::FlowMessage::Information,
                                     u"\"Highlight instances of selected text\" is now off.\r\rYou can reactivate it "
                                     u"on the \"Edit\" tab of the \"Tools | Options...\" dialog.",
                                     files::FlowButtons::Ok, false);
        return true;
    case 5810: case 5811: case 5812: case 5813: CollapseHeadings(doc, id); return true;
    }
    if (id >= 4230 && id <= 4242) {
        Shell().SetOption(CommandOption::BrowseObject, id - 4230);
        return true;
    }
    return false;
}

std::vector<DocPosition> PageStarts(TDoc& doc, int pageCount) {
    // One walk over the lines already on pages: asking page by page walks the text from its start
    // each time, which on a long document held the program for seconds, and laying out lines not
    // placed yet would count pages beyond those asked for.
    std::vector<DocPosition> starts(static_cast<std::size_t>(std::max(0, pageCount)), DocPosition{-1, 0});
    int found = 0;
    layout::TPage* lastPage = nullptr;
    int lastIndex = -1;
    const int mainEnd = doc.GetStoryEnd(model::Story::Main);
    for (int p = 0; p <= mainEnd && p < doc.ParagraphCount() && found < pageCount; ++p) {
        if (doc.IsHiddenParagraph(p))
            continue;
        const model::TPar* par = doc.Paragraph(p);
        for (int i = 0, lines = par->LineCount(); i < lines; ++i) {
            const layout::TLine* line = layout::LineAt(*par, i);
            if (!line || !line->Box)
                continue;
            layout::TPage* page = layout::PageOfBox(*line->Box);
            if (page != lastPage) {
                lastPage = page;
                lastIndex = page ? doc.pages.IndexOf(page) : -1;
            }
            if (lastIndex >= pageCount)
                return starts;
            if (lastIndex < 0)
                continue;
            DocPosition& start = starts[static_cast<std::size_t>(lastIndex)];
            if (start.paragraph < 0) {
                start = DocPosition{p, line->CharOffset};
                ++found;
            }
        }
    }
    return starts;
}

bool PageTextRange(TDoc& doc, int page, model::DocRange& out) {
    bool found = false;
    WalkMainTextLines(doc, [&](int p, const layout::TLine& line, int linePage) {
        if (linePage > page)
            return false;
        if (linePage < page)
            return true;
        if (!found)
            out.start = DocPosition{p, line.CharOffset};
        out.end = DocPosition{p, line.CharOffset + line.CharCount};
        found = true;
        return true;
    });
    return found;
}

}  // namespace commands
