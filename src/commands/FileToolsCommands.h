// The executor of the File and Tools menus and of the document bar's context menu (ids
// 100-2999), and the flows those commands share.
#pragma once

#include <string>
#include <vector>

#include "commands/Command.h"

namespace model {
class TDoc;
}

namespace commands {

void ExecuteFileToolsCommand(const ExecutionFrame& frame);

// The name an archive of the documents gets: one document's file name with ".zip", else
// "<n>_Documents.zip" (for mail "<n>_docs.zip").
std::u16string ZipArchiveName(const std::vector<model::TDoc*>& documents, bool forMail);

// Saves every open document that needs it, then the Vodedi Daru and the project file; false
// at the first document not saved.
bool SaveAllDocuments();

// Closes the documents (all but keep) once each has agreed to close; false when one refused
// and nothing was closed.
bool CloseDocuments(const std::vector<model::TDoc*>& documents, model::TDoc* keep);
// After documents were closed: offers to close the project once no document is left.
void AskToCloseProject(TCommandManager& manager);

// The text of a project file: one stored path a line, "*" before the active document, CR LF
// between lines, UTF-8 with a byte-order mark only when a character is outside ASCII.
std::string ProjectFileText(const std::vector<std::u16string>& storedPaths, int activeIndex);
// Writes the file beside its target and renames it over the target, so a failed write leaves
// the old file whole; a write error offers Retry.
bool WriteProjectFile(const std::u16string& path, const std::string& text);

// Combining documents: each HYPERLINK field of the combined document with an address and a
// bookmark whose address names one of the combined documents becomes a link to the bookmark
// alone. Relative addresses are resolved against the first combined document's folder; the
// process's current directory is never changed.
void RewriteCombinedLinks(model::TDoc& combined, const std::vector<model::TDoc*>& sources);

// The statistics of the documents summed, as the document bar's Word Count shows them.
std::u16string SelectedDocumentsStatisticsText(const std::vector<model::TDoc*>& documents);

}  // namespace commands
