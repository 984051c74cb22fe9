// Save as Web Page: the page's file name, its title, keywords and author, where its pictures go
// and its background, then the page written by the HTML writer beside its picture files.
#pragma once

#include <functional>
#include <string>

#include "formats/html/HtmlWriter.h"
#include "platform/Types.h"

namespace model {
class TDoc;
}

namespace formats {

// The page's title, keywords and author, kept with each open document (not in its file).
struct TSaveAsWeb_Info {
    std::u16string title, keywords, author;
};
TSaveAsWeb_Info& SaveAsWebInfo(model::TDoc& document);
// Called when the document closes.
void ForgetSaveAsWebInfo(model::TDoc& document);

// The options of the "SaveAsWeb" settings section as one export uses them.
struct TSaveAsWebOptions {
    bool separateFolder = true;
    COLORREF backgroundColor = 0x80000000u;  // none
    std::u16string backgroundPicture;
};
// The program's options (the settings' "SaveAsWeb" section), read and written back.
TSaveAsWebOptions CurrentSaveAsWebOptions();
void StoreSaveAsWebOptions(const TSaveAsWebOptions& options);

// The names the pictures of the page take: the background picture first (entry 0), then, in
// paragraph order of the main text and the notes, picture bullets and every shape.
void NameWebPictures(model::TDoc& document, WebExport& web, const std::u16string& pageFolder, bool clipboard);

// Writes the page and its pictures to path: 0 on success, 2 on failure (the page is then not
// left half written). With a separate folder, the picture files an earlier export wrote into
// "<page>_files" are removed first; other files there stay.
int WriteWebPage(model::TDoc& document, const std::u16string& path, const TSaveAsWebOptions& options,
                 bool clipboard = false);

// The page's suggested file name: the document's with ".htm".
std::u16string SuggestedWebPageName(const model::TDoc& document);

// What the command asks of the user: the file name, then the page's details. Tests and the
// main window replace them; by default the file dialog and the form run.
struct SaveAsWebUi {
    std::function<bool(model::TDoc& document, std::u16string& path)> chooseFile;
    // Edits info and options; false when cancelled.
    std::function<bool(model::TDoc& document, const std::u16string& path, TSaveAsWeb_Info& info,
                       TSaveAsWebOptions& options)>
        editPage;
    std::function<void(const std::string& message)> showError;
};
void SetSaveAsWebUi(SaveAsWebUi ui);

// The "Save As Web Page" command on a document: true when the page was written.
bool SaveAsWebPage(model::TDoc& document);

// The command executor's port of this subsystem (start-up installs it).
void InstallFormatsCommands();

}  // namespace formats
