// Turns the element tree of a piece of clipboard HTML into document content: element contexts
// with their CSS declarations, character and paragraph formats, lists, tables, links, rules and
// pictures, appended paragraph by paragraph to the document being read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files/OpenContext.h"
#include "formats/html/HtmlTokenizer.h"
#include "model/FormatRecords.h"

namespace formats {

// Where the pasted HTML will go: the character format at the paste position and the room
// there. The command manager answers at start-up; without it the defaults below hold.
struct HtmlPasteTarget {
    model::CharFormat baseFormat = model::DefaultCharFormat();
    std::int32_t availableWidth = 12240;   // twips
    std::int32_t availableHeight = 15840;  // twips
    bool tablesAllowed = true;
};
using HtmlPasteTargetQuery = std::function<bool(HtmlPasteTarget& target)>;
void SetHtmlPasteTargetQuery(HtmlPasteTargetQuery query);
HtmlPasteTarget GetHtmlPasteTarget();

// The options the reader follows; the shell sets them from the user's settings.
struct HtmlReaderOptions {
    bool downloadImages = false;    // "Download i&mages from the Web"
    bool underlineLinks = true;     // the hyperlink option "Underline"
    COLORREF linkColor = 0xFF000000u;  // the hyperlink colour option; automatic: none
};
void SetHtmlReaderOptions(const HtmlReaderOptions& options);
const HtmlReaderOptions& GetHtmlReaderOptions();

struct HtmlWalkInput {
    HtmlTree& tree;
    HtmlPasteTarget target;
    std::u16string sourceUrl;  // the page the HTML came from, for relative picture sources
};

// Appends the content of the tree's body (or of the whole tree when it has none) to the
// context's document; the last paragraph is ended when it holds text.
void WalkHtmlDocument(files::OpenContext& open, HtmlWalkInput& input);

}  // namespace formats
