// Browsing a document by object kind (Previous and Next of headings, sections, tables, fields,
// hyperlinks, bookmarks and notes), the options of the instance highlight, and collapsing and
// expanding headings.
#pragma once

#include <vector>

namespace model {
class TDoc;
struct DocRange;
}

namespace commands {

// The browse kinds, as the option stores them.
namespace BrowseKind {
enum : int {
    Find = 0, Graphic, Heading, Section, Page, Field, Hyperlink, Bookmark, Footnote, Endnote, Repetition,
    OverlongSentence, Table
};
}  // namespace BrowseKind

// Moves to the previous or next object of the current browse kind.
void BrowseObject(model::TDoc& document, bool next);

// The main text laid out on the page, from its first text line's start to its last line's end;
// false when the page has no text lines.
bool PageTextRange(model::TDoc& document, int page, model::DocRange& out);
// The first text position of each of the first `pageCount` pages, {-1, 0} for a page without
// main text.
std::vector<model::DocPosition> PageStarts(model::TDoc& document, int pageCount);

// The document's listed bookmarks as indexes into its bookmark name list (document order), in
// the order the user chose for the Go To window and the status bar's menu: by name (ignoring
// case, equal names by location) or by location.
std::vector<int> BookmarksInListOrder(model::TDoc& document);

// Runs id when it is one of this unit's commands (4225, 4226, 4230-4242, 5800-5803,
// 5810-5813) and returns whether it was.
bool RunBrowseCommand(model::TDoc& document, int id);

}  // namespace commands
