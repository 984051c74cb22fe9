// The side panel's pages as the boards know them: what each page remembers of every open
// document, and the registration of the pages this folder builds.
#pragma once

#include <string>
#include <vector>

class TCanvas;
class TFont;
struct RECT;

namespace model {
class TDoc;
}

namespace panels {

// What the side panel's pages last showed of a document, so that switching documents brings
// each page back as it was. A negative top row is the complement of the row and asks the next
// build to recompute it so that the selected row shows. The remembered objects are compared,
// never followed: one that left the document is simply not found again.
struct SidePanelView {
    const void* section = nullptr;  // the highlighted section of the Sections page
    int sectionsTop = 0;
    int summaryScroll = 0;
    const void* bookmark = nullptr;
    int bookmarksTop = 0;
    const void* indexEntry = nullptr;
    int indexTop = 0;
    std::u16string style;
    int stylesTop = 0;
    const void* list = nullptr;
    int listsTop = 0;
    // The base names of the styles the Styles page's tree shows collapsed, and its scroll place.
    std::vector<std::u16string> collapsedStyles;
    int stylesTreeTop = 0;
    int stylesTreeOffset = 0;
};

SidePanelView& ViewOf(const model::TDoc& document);
// Drops what was kept for documents that are no longer open.
void ForgetClosedDocuments(const std::vector<model::TDoc*>& open);

// The main window's marks that ask a page to be rebuilt although its document did not change.
struct PageMarks {
    bool sections = false;
    bool styles = false;
    bool lists = false;
};
PageMarks& BoardPageMarks();

// Registers the Sections and Selection pages with the boards.
void RegisterPanelPages();

// Asks the installed shell to bring the command states up to date; nothing without one.
void RequestCommandRefresh();

// Fills a list row of a page in the Control Board's colours (the selection colours when it is
// selected) and readies the canvas to write on it in the list's font: the chrome's text colour,
// or its grey one when the list is disabled, on a transparent background.
void BeginPanelRow(TCanvas& canvas, const RECT& rect, bool selected, bool enabled, TFont& font);

}  // namespace panels
