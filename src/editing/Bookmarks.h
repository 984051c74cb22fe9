// Bookmarks as editing steps (adding under a name, removing by name), the name suggested for a
// range, and going to a bookmark, the previous or the next one, which records nothing.
#pragma once

#include <string>
#include <string_view>

#include "editing/EditingEntry.h"
#include "model/DocObjects.h"
#include "model/Document.h"

namespace editing {

// One bookmark per selection range (or at the cursor): the first takes the name, the others
// the name with "_2", "_3" ... as free. Returns the one made last.
model::TField* AddBookmark(model::TDoc& document, std::u16string_view name);
// A name that is not listed changes nothing.
void RemoveBookmark(model::TDoc& document, std::u16string_view name);
std::u16string SuggestBookmarkName(model::TDoc& document, const model::DocRange& range);
// The listed bookmark of that name, or null.
model::TField* FindBookmark(model::TDoc& document, std::u16string_view name);

// link: the hyperlink followed to get here, recorded in the link history; null for none.
void GoToBookmark(model::TDoc& document, std::u16string_view name, bool select, model::TField* link);
void GoToPreviousBookmark(model::TDoc& document);
void GoToNextBookmark(model::TDoc& document);
// The bookmark gone to last, read by the side panel.
model::TField* LastVisitedBookmark(model::TDoc& document);

// Called by GoToBookmark with a link; the hyperlink unit installs its history.
using LinkHistoryPush = void (*)(model::TDoc& document, model::TField* link);
void SetLinkHistoryPush(LinkHistoryPush push);

struct AddBookmarkArguments : ActionArguments {
    std::u16string name;
    model::TField* object = nullptr;  // written by the routine
};

void InstallBookmarks();

}  // namespace editing
