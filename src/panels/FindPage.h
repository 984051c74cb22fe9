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
// "Select All" needs a complete search with some document of 1 to 32767 matches.
bool FindSelectAllEnabled(bool complete, const std::vector<FindResultsBlock>& blocks);

inline constexpr char kFindUnavailable[] =
    "This tool is unavailable because the \"Find/Replace\" dialog is displaying.";

void BuildFindResultsPage(proofing::TFindPanel& panel, model::TDoc* active);
// A click on a link of the result list.
void FindResultLink(proofing::TFindPanel& panel, int tag, int value);
// Shows the find page instead of the Find/Replace window (the side panel switched on first).
bool ShowFindPage();

}  // namespace panels
