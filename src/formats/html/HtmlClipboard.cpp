#include "formats/html/HtmlClipboard.h"

#include <memory>
#include <string_view>
#include <vector>

#include "files/DocFormats.h"
#include "formats/html/HtmlTokenizer.h"
#include "formats/html/HtmlWalk.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Styles.h"

namespace formats {

namespace {

// Every byte of the source, up to its end.
std::vector<std::uint8_t> ReadAllBytes(files::OpenContext& open) {
    std::vector<std::uint8_t> data;
    while (true) {
        data.insert(data.end(), open.pos, open.end);
        open.pos = open.end;
        if (open.endOfFile)
            return data;
        files::RefillReadBuffer(open);
        if (open.pos == open.end && open.endOfFile)
            return data;
    }
}

// The built-in heading styles, so that headings of the HTML keep their outline level.
void ImportHeadingStyles(model::TDoc& document) {
    if (!model::StyleManager || !document.styleList)
        return;
    const model::TStyleList& defaults = model::StyleManager->Defaults();
    model::TImportStylesInfo info;
    info.source = &defaults;
    // Paragraphs of the HTML take style 0: an empty list gets Normal first, or the first heading
    // would come to stand there and every paragraph would read as a heading.
    if (const std::int32_t normal = defaults.FindBuiltIn(0); normal >= 0 && document.styleList->Count() == 0)
        info.selected.push_back(normal);
    for (std::int32_t id = 1; id <= 9; ++id) {
        const std::int32_t index = defaults.FindBuiltIn(id);
        if (index >= 0)
            info.selected.push_back(index);
    }
    if (!info.selected.empty())
        document.styleList->ImportStyles(info, false);
}

}  // namespace

bool ReadHtmlClipboard(files::OpenContext& context) {
    // Clipboard data has no properties to show.
    if (context.document.Switch(model::DocSwitch::PropertiesOnly))
        return true;
    try {
        const std::vector<std::uint8_t> data = ReadAllBytes(context);
        const std::int64_t start = FindClipboardHtmlStart(data.data(), data.size());
        if (start < 0)
            return true;
        std::size_t end = static_cast<std::size_t>(start);
        while (end < data.size() && data[end] != 0)
            ++end;
        const std::u16string text = Utf8ToWide(
            std::string_view(reinterpret_cast<const char*>(data.data()) + start, end - static_cast<std::size_t>(start)));
        HtmlTree tree;
        ParseHtml(text, tree);
        ImportHeadingStyles(context.document);
        HtmlWalkInput input{tree, GetHtmlPasteTarget(), FindClipboardSourceUrl(data.data(), data.size())};
        WalkHtmlDocument(context, input);
        // The lists are made whole, as from a list table: the fix-ups must not take them for
        // old-style paragraph numbering (the first list of a table is an empty one).
        if (!context.document.lists.empty() && context.fileLists.empty())
            context.fileLists.push_back(std::make_unique<model::TAutoList>());
        context.repairTables = true;
        return true;
    } catch (...) {
        return false;
    }
}

void RegisterHtmlClipboardReader() { files::RegisterDocumentReader(files::DocFormat::HtmlClipboard, ReadHtmlClipboard); }

}  // namespace formats
