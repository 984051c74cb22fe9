// Generating a table of contents from the heading paragraphs that follow the cursor, wrapped in
// a TOC field that a later run replaces, and removing one: the TOC field at the selection goes
// with the page references and internal hyperlinks inside it, and the bookmarks its entries
// lead to are offered for removal afterwards.
#pragma once

#include <string>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"

namespace editing {

inline constexpr int kTocFieldCode = 13;

// Action 37: a table of contents at the selection's start (replacing the one there) from the
// headings of the first options.levels levels up to the end of the main text or the next table
// of contents; returns the paragraphs produced, title included. 0: no heading was found and
// nothing changed (an old table stays).
int BuildTableOfContents(model::TDoc& document, const model::TGenerateTOC_Options& options);

// A character of produced text (a table's title, an index's lines): printable ASCII as the byte
// typing stores, so that its spaces part words as typed ones do; any other character as a
// 16-bit character tag.
void AppendTextChar(TMemory& block, char16_t c);

// A document named in the options whose TOC styles format the table, loaded by the document
// layer; owned is set when the caller frees it. Without a loader the name is not used.
using TocTemplateLoader = model::TDoc* (*)(model::TDoc& document, const std::u16string& name, bool& owned);
void SetTocTemplateLoader(TocTemplateLoader loader);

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
