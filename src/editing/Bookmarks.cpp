/*
 * Adds, removes, names and visits bookmarks. Lookups by name or in order rebuild the field index
 * first, so that they work on the document as it stands. Adding and removing can also run as
 * editing actions, through the two routines InstallBookmarks registers. GoToBookmark and its
 * previous and next forms choose a target and hand it to GoTo, which moves the caret, the
 * selection and header or footer editing. GoTo leaves the bookmark's handle in the index state,
 * where LastVisitedBookmark finds it.
 */
#include "editing/Bookmarks.h"

#include <algorithm>
#include <memory>

#include "editing/EditingHost.h"
#include "editing/ObjectTags.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/HeadersFooters.h"
#include "model/Lists.h"
#include "model/Section.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

namespace {

LinkHistoryPush g_pushLink = nullptr;

// Characters that cannot stand in a bookmark name: punctuation, symbols, quotes and controls.
bool ReplacedInName(char16_t c) {
    // ASCII letters and digits pass. The underscore (0x5F) lies in one of these ranges too, but it
    // is replaced by itself.
    if ((c >= 0x02 && c <= 0x0E) || c == 0x10 || (c >= 0x12 && c <= 0x14) || (c >= 0x20 && c <= 0x25) ||
        (c >= 0x28 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E))
        return true;
    switch (c) {
    case 0x22: case 0x27: case 0xA1: case 0xA9: case 0xAB: case 0xAC: case 0xAE: case 0xBB: case 0xBF:
    case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x201E: case 0x2026: case 0x20AC: case 0x2122:
        return true;
    default:
        return false;
    }
}

// Numbered(u"Intro", 2) gives "Intro_2".
std::u16string Numbered(std::u16string_view base, int n) {
    return std::u16string(base) + u"_" + Utf8ToWide(std::to_string(n));
}

std::vector<TField*> BookmarksInOrder(TDoc& document) {
    // Both callers stop at the first entry that fits their test, so they rely on the index listing
    // bookmarkNames in document order.
    RebuildFieldIndex(document);
    std::vector<TField*> list;
    for (const auto& [name, object] : FieldIndexOf(document).bookmarkNames)
        list.push_back(object);
    return list;
}

// The header or footer story holding the paragraph, 0 for none.
std::uint32_t HeaderFooterHolding(TDoc& document, int paragraph) {
    for (int s = 0; s < document.SectionCount(); ++s)
        for (const std::uint32_t object : document.Section(s)->headerFooter) {
            // A slot of 0 links no story. Both ends of the paragraph range belong to the story.
            int first = 0, last = 0;
            if (object && document.GetHeaderFooterRange(object, first, last) && paragraph >= first && paragraph <= last)
                return object;
        }
    return 0;
}

// The page a header or footer story is edited on: the one edited now when it is that story,
// else the first page showing it; -1 when no page does.
int PageShowing(TDoc& document, std::uint32_t object) {
    if (object == 0)
        return -1;
    if (document.IsEditingHeaderFooter() && document.editedHeaderFooter == object)
        return document.editedHeaderFooterPage;
    // The loop below ends at the first page it gets no answer for, so the pages have to be laid
    // out to the end or a story shown late in the document would be missed.
    if (!document.PaginatedToEnd())
        document.CompletePagination();
    std::uint32_t header = 0, footer = 0;
    for (int page = 0; document.GetPageHeaderFooter(page, header, footer); ++page)
        if (header == object || footer == object)
            return page;
    return -1;
}

// A bookmark in a header or footer is gone to on a page showing it, editing that header or
// footer; one in the main text leaves header and footer editing.
void GoTo(TDoc& document, TField* bookmark, bool select, TField* link) {
    DocRange range;
    if (!bookmark || !GetFieldRange(document, *bookmark, range))
        return;
    if (document.GetStoryOfParagraph(range.start.paragraph) == model::Story::HeadersFooters) {
        const std::uint32_t story = HeaderFooterHolding(document, range.start.paragraph);
        const int page = PageShowing(document, story);
        if (page < 0)
            return;  // no page shows it
        // ToggleHeaderFooterMode is also the way out of this mode, so a jump from one header or
        // footer to another goes through EnterHeaderFooter instead.
        if (document.IsEditingHeaderFooter())
            document.EnterHeaderFooter(story, page);
        else
            document.ToggleHeaderFooterMode(story, page, nullptr);
        // Entering may have made the missing stories, moving the bookmark's paragraphs.
        if (!GetFieldRange(document, *bookmark, range))
            return;
        range.start.page = range.end.page = page;
    } else if (document.IsEditingHeaderFooter()) {
        document.ToggleHeaderFooterMode(0, 0, &range.start);
    }
    // With the split view's option to follow jumps, the other pane takes the bookmark.
    document.FollowIntoNextPane();
    if (select)
        document.selection->SetSingleRange(range.start.paragraph, range.start.offset, range.end.paragraph,
                                           range.end.offset);
    else
        model::ResetFragment(*document.selection);
    // The caret's line and page are left to be found where the document is shown.
    document.cursor = range.start;
    document.cursor.line = -1;
    Host().UpdateCaret(document);
    Host().ScrollToCaret(document);
    // The spotlight's lit band is worked out afresh where the caret went.
    if (document.IsSpotlightActive())
        document.Repaint();
    Host().RefreshUserInterface(document);
    if (link && g_pushLink)
        g_pushLink(document, link);
    // Set at the very end, so a jump given up by one of the returns above keeps the bookmark
    // visited before.
    FieldIndexOf(document).lastBookmark = bookmark->Handle();
}

void AddBookmarkAction(TDoc& document, ActionArguments* arguments) {
    // Arguments of another type make the cast null and the action does nothing. The new bookmark
    // goes back to the caller through the arguments.
    if (auto* args = dynamic_cast<AddBookmarkArguments*>(arguments))
        args->object = AddBookmark(document, args->name);
}
void RemoveBookmarkAction(TDoc& document, ActionArguments* arguments) {
    // This name arrives as UTF-8 and is widened, while the one for adding is UTF-16 already.
    if (auto* args = dynamic_cast<RemoveBookmarkArguments*>(arguments))
        RemoveBookmark(document, Utf8ToWide(args->name));
}

}  // namespace

void SetLinkHistoryPush(LinkHistoryPush push) { g_pushLink = push; }
QUILLORA_SERVICE_PORT(SetLinkHistoryPush, g_pushLink != nullptr);

// The bookmark of that name in any case; of two whose names differ only in case (a file may
// hold both), the one spelt the same way.
TField* FindBookmark(TDoc& document, std::u16string_view name) {
    RebuildFieldIndex(document);
    TField* found = nullptr;
    for (const auto& [listed, bookmark] : FieldIndexOf(document).sortedNames) {
        // With "intro" and "Intro" listed in that order, "Intro" passes over the first and returns
        // the second, while "INTRO" gets "intro", the first match without regard to case.
        if (listed == name)
            return bookmark;
        // The lengths are passed because a string view need not end in a null. TRUE ignores case,
        // and the comparison is ordinal, so it does not depend on the user's locale.
        if (!found && CompareStringOrdinal(listed.data(), static_cast<int>(listed.size()), name.data(),
                                           static_cast<int>(name.size()), TRUE) == CSTR_EQUAL)
            found = bookmark;
    }
    return found;
}

TField* AddBookmark(TDoc& document, std::u16string_view name) {
    const std::vector<DocRange> ranges = SelectionRangesOrCursor(document);
    TField* object = nullptr;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        std::u16string own(name);
        // The loop does not run for the first range, which takes the name as given even if it is
        // already listed. Three ranges under "Intro" give "Intro", "Intro_2" and "Intro_3" when
        // those are free.
        for (int n = 2; i > 0; ++n)
            if (own = Numbered(name, n); !BookmarkExists(document, own))
                break;
        object = NewDocumentObject(document, model::FieldKind::Bookmark, 0, std::move(own));
        InsertObjectTags(document, object, ranges[i].start.paragraph, ranges[i].start.offset, ranges[i].end.paragraph,
                         ranges[i].end.offset);
    }
    UsualPostActions(document);
    return object;
}

void RemoveBookmark(TDoc& document, std::u16string_view name) {
    // FindBookmark ignores case when no spelling matches exactly, so "intro" removes "Intro" if
    // that is the one listed.
    if (TField* bookmark = FindBookmark(document, name))
        RemoveObject(document, bookmark);
}

std::u16string SuggestBookmarkName(TDoc& document, const DocRange& given) {
    DocRange range = given;
    // An empty range is replaced by the sentence at the document's cursor, not at the given range,
    // and its text is taken from the cursor onwards.
    if (model::IsRangeEmpty(range)) {
        document.GetSentenceRange(document.cursor, range);
        if (model::RangeContainsPosition(document.cursor, range))
            range.start = document.cursor;
    }
    std::u16string name;
    document.GetRangeTextW(range, 0, name);
    name = name.substr(0, 40);
    // A paragraph without text may still show a list number, which then serves as the name.
    if (name.empty() && range.start.paragraph >= 0 && range.start.paragraph < document.ParagraphCount())
        name = model::GetListNumberText(*document.Paragraph(range.start.paragraph)).substr(0, 40);
    for (char16_t& c : name)
        if (ReplacedInName(c))
            c = u'_';
    // A name must not begin with a digit: "3 steps" has become "3_steps" and now becomes
    // "_3_steps". This comes after the cut to 40, so the result can be 41 long.
    if (!name.empty() && name.front() >= u'0' && name.front() <= u'9')
        name.insert(name.begin(), u'_');
    // "Results 2024." has become "Results_2024_" and ends as "Results_2024". A text made up of
    // replaced characters ends empty and falls through to the numbered default.
    while (!name.empty() && name.back() == u'_')
        name.pop_back();
    if (name.empty()) {
        for (int n = 1;; ++n)
            if (std::u16string free = Numbered(u"Bookmark", n); !BookmarkExists(document, free))
                return free;
    }
    if (!BookmarkExists(document, name))
        return name;
    // Counting starts at 1 here, so a taken "Intro" is suggested as "Intro_1", while AddBookmark
    // starts its own numbering at 2.
    for (int n = 1;; ++n)
        if (std::u16string free = Numbered(name, n); !BookmarkExists(document, free))
            return free;
}

void GoToBookmark(TDoc& document, std::u16string_view name, bool select, TField* link) {
    GoTo(document, FindBookmark(document, name), select, link);
}

void GoToPreviousBookmark(TDoc& document) {
    const std::vector<TField*> bookmarks = BookmarksInOrder(document);
    if (bookmarks.empty())
        return;
    const DocPosition reference = document.HasSelection() ? document.selection->GetRange(0).start : document.cursor;
    // This value means that no bookmark ends at or after the reference.
    std::size_t stop = bookmarks.size();
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        DocRange range;
        if (GetFieldRange(document, *bookmarks[i], range) && model::ComparePositions(range.end, reference) >= 0) {
            stop = i;
            break;
        }
    }
    // With bookmarks ending in paragraphs 2, 5 and 9, a reference in paragraph 6 stops at index 2
    // and goes to index 1. In paragraph 1 it stops at index 0 and wraps round to the last. In
    // paragraph 12 nothing stops it, and the last is also the nearest one before.
    GoTo(document, stop == 0 || stop == bookmarks.size() ? bookmarks.back() : bookmarks[stop - 1], false, nullptr);
}

void GoToNextBookmark(TDoc& document) {
    const std::vector<TField*> bookmarks = BookmarksInOrder(document);
    if (bookmarks.empty())
        return;
    const DocPosition reference = document.HasSelection() ? document.selection->GetRange(0).end : document.cursor;
    TField* target = bookmarks.front();
    for (TField* bookmark : bookmarks) {
        DocRange range;
        // The comparison is strict because GoTo leaves the caret on the bookmark's start, and the
        // same bookmark would otherwise be found again. When none follows, target is still the
        // first one.
        if (GetFieldRange(document, *bookmark, range) && model::ComparePositions(range.start, reference) > 0) {
            target = bookmark;
            break;
        }
    }
    GoTo(document, target, false, nullptr);
}

TField* LastVisitedBookmark(TDoc& document) {
    // The handle may have outlived its bookmark, so the object found is checked for being there
    // and for its kind.
    TField* object = model::FieldFromHandle(FieldIndexOf(document).lastBookmark);
    return object && object->kind == model::FieldKind::Bookmark ? object : nullptr;
}

void InstallBookmarks() {
    SetActionRoutine(EditAction::AddBookmark, AddBookmarkAction);
    SetActionRoutine(EditAction::RemoveBookmark, RemoveBookmarkAction);
}

}  // namespace editing
