// The clip-name popup: a word typed as "*name", "**name" or "***" lists the clips (or folders)
// of the clip library that it names, and Enter puts the highlighted clip in place of the typed
// text. The library itself belongs to the side panel, which answers through ClipLibraryAccess.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace model {
class TDoc;
}
class TBitmap;

namespace proofing {

// One clip or folder of the library: full path (a folder's ends with the path separator) and
// the folder that holds it.
struct ClipListing {
    std::u16string path;
    std::u16string folder;
    bool isFolder = false;
};

// What the popup needs of the clip library; the side panel's library implements it and
// start-up installs it.
class ClipLibraryAccess {
public:
    virtual ~ClipLibraryAccess() = default;
    // Makes the library current for a reader outside its page (created and rescanned as needed).
    virtual void PrepareForSearch() = 0;
    // Recursively over the library, names compared ignoring case: mode 1 the clips whose file
    // name without extension starts with the prefix, mode 2 the folders whose name does, mode 3
    // the clips of the current folder.
    virtual void SearchClipLibrary(const std::u16string& prefix, int mode, std::vector<ClipListing>& list) = 0;
    // Every clip of one folder.
    virtual void FolderClips(const std::u16string& folder, std::vector<ClipListing>& list) = 0;
    // The folder lies in the library's "Images" or "Symbols" folder.
    virtual bool IsImagesOrSymbolsFolder(const std::u16string& folder) = 0;
    // The clip's small picture, kept by the library's preview cache, and the height of those
    // pictures; none when the library draws no previews.
    virtual TBitmap* ClipPreview(const ClipListing& item) { return nullptr; }
    virtual int ClipPreviewHeight() { return 0; }
};
void SetClipLibraryAccess(ClipLibraryAccess* access);  // not owned
ClipLibraryAccess* GetClipLibraryAccess();

// What the text before the caret asks for: mode 0 nothing, else the mode of the search, the
// name after the asterisks and where the first asterisk stands in the text.
struct ClipTrigger {
    int mode = 0;
    std::u16string name;
    int start = -1;
};
// `before` is at most the 260 characters of the caret's paragraph before the caret.
ClipTrigger FindClipTrigger(const std::u16string& before);

// The popup's list and labels, kept apart from its window.
class TClipNameList {
public:
    std::vector<ClipListing> Items;
    int Highlighted = -1;
    bool Previews = false;
    // From the typed text: true when something is listed (the popup shows), false to hide it.
    bool Update(const std::u16string& before);
    // A folder's clips; an empty folder tells the user so and gives false.
    bool OpenFolder(const std::u16string& folder);
    std::u16string MainLabel() const;

private:
    bool Fill(std::vector<ClipListing> items);
};

// The popup window over the typed text of a document (when "Replace clip names As-You-Type" is
// on): true when it shows after the typed character.
bool UpdateClipNamePopup(model::TDoc& document);
// Lists the clips of one folder (Enter on a folder item); an empty folder says so and hides.
bool ShowClipNamePopup(const std::u16string& folder);
void HideClipNamePopup();
bool ClipNamePopupShown();
bool ClipNamePopupList(int& current, int& count, int& rows);
void SetClipNamePopupItem(int index);
// Enter: a folder lists its clips; a clip replaces the typed text, as one undo step.
void AcceptClipNamePopup(model::TDoc& document);
// Esc: the typed text goes and the popup hides.
void CancelClipNamePopup(model::TDoc& document);
void FreeClipNamePopup();
// The Preview button (shown while clips are listed): the highlighted clip in a preview window,
// the popup kept open meanwhile. False when no clip is highlighted.
bool PreviewHighlightedClip();
bool ClipNamePopupPreviewButtonShown();
// What shows a file in a preview window (picture: by its extension); by default the shell's
// preview windows.
using ClipPreviewShower = std::function<void(const std::u16string& path, bool picture)>;
void SetClipPreviewShower(ClipPreviewShower show);
// The popup's list height of one item and its drawing of an item into a device context (for
// the popup's own list; null before its first use).
int ClipNamePopupItemHeight();
void DrawClipNamePopupItem(HDC dc, int index, const RECT& rect, bool selected);

// Where the popup goes: its left edge at the caret, kept inside the work area; below the caret
// line, or above it when it would reach below the work area.
POINT PlaceClipPopup(const RECT& caretLine, SIZE popup, const RECT& workArea);

}  // namespace proofing
