// The Control Board's find page: its builder, which collects the matches of the page's find text
// in the documents of its scope and lists them with a short text around each, and the result
// text it builds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model {
class TDoc;
}
namespace proofing {
class TFindPanel;
}

namespace panels {

inline constexpr int kMaxListedMatches = 32767;

// One searched document's block of the result list.
struct FindResultsBlock {
    int documentIndex = 0;  // among the open documents
    std::u16string name;
    int matches = 0;
    bool collapsed = false;
    std::vector<std::u16string> texts;  // each match's display text
};

// The result list's text: for a scope over several documents a header per document; rows of
// numbered links (tag 1000 + the document's index, value the match) on alternating backgrounds,
// with a "Replace" link (tag 10000 + index) each while the window shows More.
std::u16string FindResultsText(const std::vector<FindResultsBlock>& blocks, bool multiDocument, bool more,
                               std::uint32_t alternate, std::uint32_t panel);
// The caption over the results: complete or still collecting (with the animation phase).
std::string FindResultsCaption(bool haveResults, bool complete, int total, std::uint64_t elapsedMs);
// The line over the results that sums up how the page searches: case, whole words, wildcards
// and, with formatSearch, the find format.
std::u16string FindOptionsSummary(std::uint8_t options, bool formatSearch);
// "Select All" needs a complete search with some document of 1 to 32767 matches.
bool FindSelectAllEnabled(bool complete, const std::vector<FindResultsBlock>& blocks);

inline constexpr char kFindUnavailable[] =
    "This tool is unavailable because the \"Find/Replace\" dialog is displaying.";

void BuildFindResultsPage(proofing::TFindPanel& panel, model::TDoc* active);
// A click on a link of the result list.
void FindResultLink(proofing::TFindPanel& panel, int tag, int value);
// Shows the find page instead of the Find/Replace window (the side panel switched on first).
bool ShowFindPage();

// The page's actions on the documents it searches.
// A result chosen in the list: a header or footer being edited is left, the result selected as
// made by a find and its whole match remembered, the find text put in the history; with replace
// the window's replacement is made there without moving on.
void ChooseFindResult(proofing::TFindPanel& panel, model::TDoc& document, int index, bool replace);
// "Select All": every searched document selects its results (none when it has more than 32767);
// the find text goes to the history.
void SelectAllFindResults(proofing::TFindPanel& panel, const std::vector<model::TDoc*>& documents);
// "Replace All": every searched document with results, from the last, is replaced through without
// questions or a summary; Esc stops at the current document.
void ReplaceAllFindResults(proofing::TFindPanel& panel, const std::vector<model::TDoc*>& documents);
// Enter in the page's find box: Find Next, forward, in the active document.
void FindNextFromPage(proofing::TFindPanel& panel, model::TDoc* active);
// The document shows the page's results marked: the page is visible with a find text, the window
// hidden, and the document among those it searched.
bool FindPageHighlights(const model::TDoc& document);
// The documents the page searches now.
std::vector<model::TDoc*> FindPageDocuments(const proofing::TFindPanel& panel, model::TDoc* active);
// Wires the page's boxes, buttons and options menu to these actions.
void ConnectFindPage(proofing::TFindPanel& panel);

}  // namespace panels
