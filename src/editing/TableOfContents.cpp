#include "editing/TableOfContents.h"

#include <algorithm>

#include "editing/Bookmarks.h"
#include "editing/FieldIndex.h"
#include "editing/Fields.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"

namespace editing {

std::vector<std::string> CollectTableOfContentsBookmarks(model::TDoc& document, const model::TField& toc) {
    std::vector<std::string> names;
    model::DocRange range{};
    if (!GetFieldRange(document, toc, range))
        return names;
    const auto add = [&](const std::u16string& name) {
        const std::string utf8 = WideToUtf8(name);
        if (!name.empty() && std::find(names.begin(), names.end(), utf8) == names.end())
            names.push_back(utf8);
    };
    std::vector<model::TField*> links;
    GetFieldsInRanges(document, {range}, links, model::kWordFieldHyperlink, model::DocObjectKind::Field);
    for (model::TField* link : links) {
        model::DocRange at{};
        if (!GetFieldRange(document, *link, at) || model::ComparePositions(at.start, range.start) < 0)
            continue;
        std::u16string address, bookmark;
        model::ParseHyperlinkArgs(link->instruction, address, bookmark);
        if (address.empty() && !bookmark.empty() && FindBookmark(document, bookmark))
            add(bookmark);
    }
    std::vector<model::TField*> marks;
    GetFieldsInRanges(document, {range}, marks, kAnyFieldCode, model::DocObjectKind::Bookmark);
    for (model::TField* mark : marks) {
        model::DocRange at{};
        if (GetFieldRange(document, *mark, at) && model::ComparePositions(at.start, range.start) == 0)
            add(mark->instruction);
    }
    return names;
}

void RemoveTableOfContents(model::TDoc& document, RemoveFieldWithLinksArguments& arguments) {
    const auto& tables = CollectSelectionObjects(document, kTocFieldCode).tableOfContents;
    if (tables.empty())
        return;
    model::TField* toc = tables.front();
    if (arguments.bookmarks.empty())
        arguments.bookmarks = CollectTableOfContentsBookmarks(document, *toc);
    RemoveFieldWithLinks(document, toc);
}

void InstallTableOfContents() {
    SetActionRoutine(EditAction::RemoveFieldWithLinks, [](model::TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<RemoveFieldWithLinksArguments*>(a))
            RemoveTableOfContents(d, *args);
    });
}

}  // namespace editing
