// Hyperlinks as editing steps (inserting, deactivating, showing their addresses) and following
// them: to a bookmark of this document, recorded in the link history for Back and Forward, or
// to a target outside it, handed to the shell as an absolute path or an address.
#pragma once

#include <string>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/DocObjects.h"
#include "model/Document.h"

namespace editing {

// instruction: the whole HYPERLINK instruction (address, bookmark, tip). display: text typed in
// place of each selection range; empty keeps a selected range as the link's text.
void InsertHyperlink(model::TDoc& document, const std::u16string& instruction, const std::u16string& display);
// Takes the object away; the former link text takes the colour and underline of the text
// around it.
void DeactivateHyperlink(model::TDoc& document, model::TField* object);
// Deactivates a hyperlink whose range is exactly start..end (before its text is replaced).
void DeactivateHyperlinkCovering(model::TDoc& document, const model::DocPosition& start, const model::DocPosition& end);
void DeactivateSelectedHyperlinks(model::TDoc& document);
// Replaces each selected link's text by its address (and "#bookmark").
void ShowHyperlinkAddresses(model::TDoc& document);
// The link shows a text other than its address (what Display URLs would put there).
bool HyperlinkShowsOtherText(model::TDoc& document, model::TField& link);
// Offers to select the links to bookmarks that no longer exist; records nothing.
void CheckBrokenBookmarkLinks(model::TDoc& document);

// The absolute target of a link address outside the document: a relative path (or a file://
// one) is resolved against the folder of the document's file; web and mail addresses stay.
std::u16string ResolveLinkTarget(const model::TDoc& document, const std::u16string& address);
void FollowHyperlink(model::TDoc& document, model::TField* link);
void PushLinkHistory(model::TDoc& document, model::TField* link);
void GoBackInLinkHistory(model::TDoc& document);
void GoForwardInLinkHistory(model::TDoc& document);

struct InsertHyperlinkArguments : ActionArguments {
    std::u16string instruction;
    std::u16string display;
};
struct DeactivateHyperlinkArguments : ActionArguments {
    model::TField* object = nullptr;  // null: the hyperlink at the caret
};

inline constexpr int kFollowLinkSound = 10140;

void InstallHyperlinks();

}  // namespace editing
