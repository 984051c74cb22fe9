// The List Gallery: the program-wide preset list formats, grouped by kind (simple bulleted,
// simple numbered, outline) with one default preset per kind. The presets are the list table of
// one hidden document, loaded on first use from the settings or else from the built-in
// resource, which then gains the pictures of the clip library's "Images/Bullets" folder as
// further bulleted presets. Changes take effect at once and mark the gallery customised, so the
// settings keep it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TSettingsStorage;

namespace model {
class TAutoList;
class TDoc;
}  // namespace model

namespace panels {

enum ListKind : int { kSimpleBulletedList = 0, kSimpleNumberedList = 1, kOutlineList = 2, kListKindCount = 3 };

// "simple bulleted", "simple numbered", "outline".
const char16_t* ListKindName(int kind);

// Makes sure the gallery exists; with force the settings are not read and the resource is used.
void LoadListGallery(bool force = false);
// As LoadListGallery, from the given settings text ("" for none) instead of the settings.
void LoadListGalleryFromText(const std::string& stored);
bool ListGalleryLoaded();
// Frees the gallery (it is loaded again on next use). The default indexes stay.
void FreeListGallery();

// The hidden gallery document (loading the gallery when needed).
model::TDoc& ListGalleryDocument();
int GalleryCount();
model::TAutoList& GalleryList(int index);
// The gallery lists of one kind, in gallery order.
const std::vector<model::TAutoList*>& GalleryKindList(int kind);
// The default index of a kind (the settings' DefBulList, DefNumList, DefOutlList).
int GalleryDefaultIndex(int kind);
void SetGalleryDefaultIndex(int kind, int index);
model::TAutoList& DefaultGalleryList(int kind);
bool IsDefaultGalleryList(const model::TAutoList& list);
// The index of the list in its kind list, -1 when it is no gallery list.
int KindIndexOf(const model::TAutoList& list);

// The first gallery list equal to the list (no comparison relaxed), else -1.
int FindGalleryList(const model::TAutoList& list);
// The gallery index of the first list of the kind, or the gallery count when there is none.
int FirstGalleryIndexOfKind(int kind);
// The gallery index of the last list before the first list of a greater kind (0 when the
// first list already has a greater kind).
int GalleryInsertIndex(int kind);

// Sets the customised mark; the listener (the List dialog, to rename Cancel "Close") hears it.
void MarkListGalleryCustomised();
bool ListGalleryCustomised();
// Returns the listener it replaces, for a nested dialog to put back.
std::function<void()> SetListGalleryCustomisedListener(std::function<void()> listener);

// Gallery operations; each but the restore marks the gallery customised.
// A copy of the list (pictures copied into the gallery) after the last preset of its kind.
model::TAutoList& AddToListGallery(const model::TAutoList& list);
// The preset takes the list's single-level byte and levels (pictures copied).
void ReplaceGalleryList(model::TAutoList& preset, const model::TAutoList& list);
// False for the default preset of its kind, which is never deleted.
bool DeleteGalleryList(model::TAutoList& preset);
// Exchanges the preset with its neighbour of the same kind (delta -1 or +1); false at the ends.
bool MoveGalleryList(model::TAutoList& preset, int delta);
void SetDefaultGalleryList(const model::TAutoList& preset);
// Frees the gallery, sets the defaults to 0 and loads the built-in one (not customised).
void RestoreListGallery();

// The gallery as compact RTF for the settings, with every list of its table and each
// backslash-line end written as "\par ".
std::string ListGalleryText();
// The settings owner of "ListGallery" inside "General": the gallery when loaded, else the
// stored text copied over.
void RegisterListGallerySettings();
void UnregisterListGallerySettings();
// Hands the gallery's lists to the editing layer (multi-level lists for the list commands).
void InstallListGalleryLookup();

}  // namespace panels
