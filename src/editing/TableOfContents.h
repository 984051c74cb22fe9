// Removing a generated table of contents: the TOC field at the selection goes with the page
// references and internal hyperlinks inside it, and the bookmarks its entries lead to are
// offered for removal afterwards.
#pragma once

#include <string>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/Document.h"

namespace editing {

inline constexpr int kTocFieldCode = 13;

// The bookmarks that the internal hyperlinks inside toc lead to and those that start where it
// starts, each once, in document order of the links.
std::vector<std::string> CollectTableOfContentsBookmarks(model::TDoc& document, const model::TField& toc);

// Action 38: the table of contents of the selection is removed (its text stays); the arguments
// receive its bookmarks for the question that follows.
void RemoveTableOfContents(model::TDoc& document, RemoveFieldWithLinksArguments& arguments);

// Paragraphs first..last get outline level (0-8 headings, 9 body text): body text goes back to
// style 0 when the style sets a level; a heading style gives way to the heading style of the
// level (added to the document when missing); a numbered style name ending in its level's digit
// to the same name with the new digit when that style has the level; otherwise the level is set
// directly. Runs inside the caller's operation.
void SetOutlineLevel(model::TDoc& document, int first, int last, int level);

void InstallTableOfContents();

}  // namespace editing
