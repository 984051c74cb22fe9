/*
 * Finds the bookmarks tied to a table of contents, removes the table at the selection, and gives
 * paragraphs an outline level. Removal gathers the bookmark names first and passes them back
 * through the action's arguments, because the links they are read from go with the field. Setting
 * a level prefers a change of style and falls back to a direct paragraph attribute, so both paths
 * end in the same format call over one span.
 */
#include "editing/TableOfContents.h"

#include <algorithm>

#include "editing/Bookmarks.h"
#include "editing/FieldIndex.h"
#include "editing/Fields.h"
#include "editing/Formatting.h"
#include "editing/StyleApplication.h"
#include "editing/StyleOperations.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Styles.h"

namespace editing {

std::vector<std::string> CollectTableOfContentsBookmarks(model::TDoc& document, const model::TField& toc) {
    std::vector<std::string> names;
    model::DocRange range{};
    if (!GetFieldRange(document, toc, range))
        return names;
    // Names are compared in UTF-8, the form in which they are returned; empty names and repeats
    // are dropped, so several entries leading to one bookmark yield it once.
    const auto add = [&](const std::u16string& name) {
        const std::string utf8 = WideToUtf8(name);
        if (!name.empty() && std::find(names.begin(), names.end(), utf8) == names.end())
            names.push_back(utf8);
    };
    std::vector<model::TField*> links;
    GetFieldsInRanges(document, {range}, links, model::kWordFieldHyperlink, model::DocObjectKind::Field);
    for (model::TField* link : links) {
        model::DocRange at{};
        // The search can also return a link that begins before the table and reaches into it; such
        // a link is not one of its entries.
        if (!GetFieldRange(document, *link, at) || model::ComparePositions(at.start, range.start) < 0)
            continue;
        std::u16string address, bookmark;
        model::ParseHyperlinkArgs(link->instruction, address, bookmark);
        // An empty address means the link stays inside the document. The bookmark must still
        // exist, otherwise there would be nothing to offer for removal.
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
    // Must run before the removal below, which takes away the links that are read here. A list the
    // caller has already filled is kept.
    if (arguments.bookmarks.empty())
        arguments.bookmarks = CollectTableOfContentsBookmarks(document, *toc);
    RemoveFieldWithLinks(document, toc);
}

void SetOutlineLevel(model::TDoc& document, int first, int last, int level) {
    first = std::max(first, 0);
    last = std::min(last, document.ParagraphCount() - 1);
    if (first > last || level < 0 || level > 9 || !document.styleList)
        return;
    const model::DocRange span{{first, 0, 0, 0}, {last, document.ParLength(last), 0, 0}};
    const auto setLevel = [&] {
        model::ParFormat format = model::AllMixedParFormat();
        model::SetParFormatAttr(format, model::ParAttr::OutlineLevel, level);
        FormatParagraphs(document, nullptr, &span, format);
    };
    // The style and level of the first paragraph decide for the whole span, even when later
    // paragraphs differ.
    model::TPar& par = *document.Paragraph(first);
    const model::TStyle* style = par.GetStyle();
    if (level == 9) {
        if (style && model::GetParFormatAttr(style->parFormat, model::ParAttr::OutlineLevel) != 9 &&
            !model::IsParFormatAttrMixed(style->parFormat, model::ParAttr::OutlineLevel))
            ApplyStyle(document, nullptr, &span, 0, true);
        // Read again from the paragraph, since applying style 0 may already have brought the level
        // to 9; the direct attribute is added only when it has not.
        if (model::GetParFormatAttr(document.Paragraph(first)->format, model::ParAttr::OutlineLevel) != 9)
            setLevel();
        return;
    }
    if (style && style->IsHeading()) {
        // Levels count from 0 and built-in headings from 1, so level 2 asks for built-in style 3.
        // The lookup follows the call that adds a missing style.
        EnsureBuiltInStyle(document, level + 1);
        const std::int32_t heading = document.styleList->FindBuiltIn(level + 1);
        if (heading >= 0)
            ApplyStyle(document, nullptr, &span, heading, true);
        else
            setLevel();
        return;
    }
    const std::int32_t current = model::GetParFormatAttr(par.format, model::ParAttr::OutlineLevel);
    // With current level 1 the name must end in '2'; a new level 3 then looks for the same name
    // ending in '4'. The style found counts only if its own format has that level, so a matching
    // name alone is not enough.
    if (style && current != 9 && !style->displayName.empty() &&
        style->displayName.back() == static_cast<char16_t>(u'1' + current)) {
        std::u16string name = style->displayName;
        name.back() = static_cast<char16_t>(u'1' + level);
        const std::int32_t other = document.styleList->FindStyle(name);
        if (other >= 0 &&
            model::GetParFormatAttr((*document.styleList)[other].parFormat, model::ParAttr::OutlineLevel) == level) {
            ApplyStyle(document, nullptr, &span, other, true);
            return;
        }
    }
    setLevel();
}

void InstallTableOfContents() {
    SetActionRoutine(EditAction::RemoveFieldWithLinks, [](model::TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<RemoveFieldWithLinksArguments*>(a))
            RemoveTableOfContents(d, *args);
    });
}

}  // namespace editing
