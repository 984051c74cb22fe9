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

void InstallTableOfContents();

}  // namespace editing
