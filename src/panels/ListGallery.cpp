/*
 * Keeps the gallery of list presets as the lists of one hidden document, loaded on first use from
 * the stored RTF text or, failing that, from the built-in resource plus pictures of the bullet
 * folder. Beside the document stand per-kind lists of raw pointers into it, and the default preset
 * of a kind is an index into those, held in the options. Functions that add, delete or move
 * presets therefore change document, kind lists and default index together, then mark the gallery
 * as customised and call the listener. For saving, the document is written back to RTF without
 * line ends.
 */
#include "panels/ListGallery.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "editing/DocumentInsertion.h"
#include "editing/Formatting.h"
#include "files/DocOpen.h"
#include "files/ListGalleryResource.h"
#include "files/RtfWriter.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Quantize.h"
#include "framework/Streams.h"
#include "framework/SysUtils.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "panels/ClipLibrary.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/settings/SettingsStorage.h"

namespace panels {

namespace {

// The document owns the presets; kinds holds plain pointers to them, in document order within a
// kind. Whatever removes a list or replaces the document must update kinds too, or it keeps
// pointers to freed lists.
struct GalleryState {
    std::unique_ptr<model::TDoc> document;
    std::vector<model::TAutoList*> kinds[kListKindCount];
};

// Never destroyed at exit: the document model's registries may be gone by the time function-local
// statics are. The start-up frees the gallery at shut-down (FreeListGallery).
GalleryState& State() {
    static GalleryState* state = new GalleryState;
    return *state;
}

std::function<void()>& CustomisedListener() {
    static std::function<void()> listener;
    return listener;
}

// Returns a reference into the options, so a write through it changes the setting itself. A kind
// that is neither bulleted nor numbered gets the outline slot.
std::int32_t& DefaultSlot(int kind) {
    TOptions& o = Options();
    return kind == kSimpleBulletedList ? o.DefBulList : kind == kSimpleNumberedList ? o.DefNumList : o.DefOutlList;
}

void SetCustomisedMark(bool on) {
    std::uint32_t& flags = Options().GeneralFlags;
    flags = on ? (flags | option_bits::kGeneralStoreListGallery) : (flags & ~option_bits::kGeneralStoreListGallery);
}

// Does not load the gallery: callers must have made sure that the document exists, for instance
// through GalleryKindList or KindIndexOf.
std::vector<std::unique_ptr<model::TAutoList>>& Lists() { return State().document->lists; }

// Compares addresses, not contents: an equal copy is not found and gives -1. The result counts
// over the presets of all kinds, unlike KindIndexOf.
int IndexInGallery(const model::TAutoList& list) {
    auto& lists = Lists();
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (lists[i].get() == &list)
            return static_cast<int>(i);
    return -1;
}

// Clears without looking at the old pointers, so it may run after the document they pointed into
// has been replaced.
void RebuildKindLists() {
    for (auto& kind : State().kinds)
        kind.clear();
    for (const auto& list : Lists())
        State().kinds[list->GetListKind()].push_back(list.get());
}

// A picture from the bullet folder as a PNG shape of the gallery, sized 15 twips a pixel.
model::TShape* LoadBulletPicture(model::TDoc& document, const std::u16string& path) {
    model::TShape* shape = editing::LoadPictureShape(document, path, editing::PictureTypeOfFile(path),
                                                     editing::LoadPictureFlag::NoMessage);
    if (!shape)
        return nullptr;
    model::TDocGraphic& picture = shape->Picture();
    std::unique_ptr<TBitmap> bitmap = picture.GetBitmap();
    // A picture without a bitmap or with a zero dimension is refused here, so the natural size
    // below is never computed from a null bitmap.
    bool ok = bitmap && bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0;
    if (ok) {
        // Stored as a PNG with a palette when the picture has few colours: a customised gallery
        // keeps its pictures in the settings. A picture with transparency keeps its full form, or
        // the reduction would make its transparent pixels white.
        TPNGImage png;
        png.Assign(bitmap.get());
        if (png.PixelFormat() != pf32bit && !png.GetTransparent())
            ReduceBitmapToPalette(&png);
        TMemoryStream stream;
        png.SaveToStream(stream);
        const std::string bytes = stream.Bytes();
        // The picture's data is replaced by the PNG bytes, whatever format the file had; an empty
        // result counts as a failure.
        ok = !bytes.empty() && picture.SetDataFile(std::string(), bytes.data(), bytes.size());
    }
    if (!ok) {
        // The shape already belongs to the gallery document, so a failed picture has to be taken
        // out again or it would stay there unused.
        document.RemoveShape(shape);
        return nullptr;
    }
    // A bitmap 32 pixels wide gets a natural width of 480 twips.
    shape->Props().naturalWidth = bitmap->GetWidth() * 15;
    shape->Props().naturalHeight = bitmap->GetHeight() * 15;
    picture.SetUnloaded(false);
    return shape;
}

void AddPicturePresets(model::TDoc& document) {
    TClipLibFolder* bullets = ClipSubfolder(ClipSubfolder(ClipLibraryForReading(), u"Images"), u"Bullets");
    auto& lists = document.lists;
    // The first preset serves as the pattern for the picture presets, so an empty gallery gets
    // none.
    if (!bullets || bullets->Files.empty() || lists.empty())
        return;
    // The insertion point lies behind the last bulleted preset, which keeps the kinds grouped.
    // With bulleted presets at 0 to 6 it is 7; the first picture goes there and the next to 8.
    std::size_t at = 0;
    for (std::size_t i = 1; i < lists.size(); ++i)
        if (lists[i]->GetListKind() == kSimpleBulletedList)
            at = i + 1;
    for (const ClipFile& file : bullets->Files) {
        model::TShape* shape = LoadBulletPicture(document, bullets->Path + file.name);
        if (!shape)
            continue;
        auto list = std::make_unique<model::TAutoList>();
        // Takes over the levels of the first preset; only level 0 then gets the picture and, where
        // needed, wider indents.
        list->AssignLevels(*lists[0]);
        model::TListLevel& level = list->levels[0];
        level.pictureBullet = shape->Handle();
        const std::int32_t firstLine = model::GetParFormatAttr(level.parFormat, model::ParAttr::FirstIndent);
        const std::int32_t left = model::GetParFormatAttr(level.parFormat, model::ParAttr::LeftIndent);
        if (firstLine != model::kMixed && left != model::kMixed) {
            // The hanging indent must hold the picture plus 5 percent. A picture of 480 twips
            // needs 504: from first line -360 and left 720, two steps of 90 give -540 and 900. The
            // sum of both stays 360, so the bullet keeps its place and only the text moves right.
            const int needed = static_cast<int>(std::lround(shape->Props().naturalWidth * 1.05));
            std::int32_t first = firstLine, indent = left;
            while (-first < needed) {
                first -= 90;
                indent += 90;
            }
            model::SetParFormatAttr(level.parFormat, model::ParAttr::FirstIndent, first);
            model::SetParFormatAttr(level.parFormat, model::ParAttr::LeftIndent, indent);
        }
        lists.insert(lists.begin() + static_cast<std::ptrdiff_t>(at), std::move(list));
        ++at;
    }
}

std::unique_ptr<model::TDoc> OpenFromText(const std::string& text) {
    // Null tells Load to fall back to the built-in gallery.
    if (text.empty())
        return nullptr;
    return files::OpenHiddenDocumentFromMemory(text.data(), text.size(), model::DocFormat::Rtf);
}

void Load(const std::string& stored) {
    GalleryState& state = State();
    // Set on the assumption that the stored text opens; the fallback below clears it again once
    // the built-in presets are in place.
    SetCustomisedMark(true);
    state.document = OpenFromText(stored);
    if (!state.document) {
        state.document = files::OpenBuiltInListGallery();
        if (!state.document)
            state.document = std::make_unique<model::TDoc>(true);
        AddPicturePresets(*state.document);
        SetCustomisedMark(false);
    }
    // A text without a closing paragraph leaves the last paragraph open: it gets its end mark.
    if (state.document->ParagraphCount() > 0) {
        model::TPar& last = *state.document->Paragraph(state.document->ParagraphCount() - 1);
        if (last.Length() == 0) {
            model::AppendParagraphTag(last.Stream(), model::TagType::Special, model::CharCode::ParagraphEnd);
            last.RebuildPlainText();
            last.StreamChanged();
        }
    }
    RebuildKindLists();
    // The default indices come from the options and may not fit the presets just loaded. With five
    // presets of a kind, a stored 7 or -1 becomes 0.
    for (int kind = 0; kind < kListKindCount; ++kind)
        if (DefaultSlot(kind) < 0 || DefaultSlot(kind) >= static_cast<int>(state.kinds[kind].size()))
            DefaultSlot(kind) = 0;
    const bool complete = std::all_of(std::begin(state.kinds), std::end(state.kinds),
                                      [](const auto& kind) { return !kind.empty(); });
    // A stored gallery that lacks a whole kind is dropped in favour of the built-in one. The
    // second call passes an empty text, which fails this condition, so the recursion goes one
    // level deep at most.
    if (!complete && !stored.empty()) {
        state.document.reset();
        for (int kind = 0; kind < kListKindCount; ++kind)
            DefaultSlot(kind) = 0;
        Load(std::string());
    }
}

std::string StoredText() {
    TOptionsHolder& holder = GetOptionsHolder();
    // With the switch that skips the settings the text is empty, which makes Load take the
    // built-in gallery.
    return holder.Switches.dontLoadSettings ? std::string() : holder.StoredListGallery();
}

class ListGallerySettings : public TSettingsSectionOwner {
public:
    void SaveSettings(TSettingsStorage& writer) override {
        // A gallery not used in this session is not loaded just to be saved: its stored text is
        // passed on as it is.
        writer.WriteStringIfNonEmpty("ListGallery", ListGalleryLoaded() ? ListGalleryText() : StoredText());
    }
};

std::unique_ptr<ListGallerySettings>& ListGallerySettingsOwner() {
    static std::unique_ptr<ListGallerySettings> owner;
    return owner;
}

// The first call loads the gallery. The pointers still belong to it and hold only until a preset
// is deleted or the gallery is freed.
std::vector<const model::TAutoList*> LookupForEditing() {
    std::vector<const model::TAutoList*> lists;
    for (const auto& list : ListGalleryDocument().lists)
        lists.push_back(list.get());
    return lists;
}

}  // namespace

const char16_t* ListKindName(int kind) {
    switch (kind) {
    case kSimpleBulletedList: return u"simple bulleted";
    case kSimpleNumberedList: return u"simple numbered";
    default: return u"outline";
    }
}

// Does nothing once a gallery is loaded, even with force, which only makes it ignore the stored
// text. To reload, call FreeListGallery first, as RestoreListGallery does.
void LoadListGallery(bool force) {
    if (State().document)
        return;
    Load(force ? std::string() : StoredText());
}

void LoadListGalleryFromText(const std::string& stored) {
    if (!State().document)
        Load(stored);
}

bool ListGalleryLoaded() { return State().document != nullptr; }

// The kind lists must go with the document, as they point into it. The default indices stay in the
// options, and the next access loads the gallery again.
void FreeListGallery() {
    State().document.reset();
    for (auto& kind : State().kinds)
        kind.clear();
}

model::TDoc& ListGalleryDocument() {
    LoadListGallery();
    return *State().document;
}

int GalleryCount() { return static_cast<int>(ListGalleryDocument().lists.size()); }

// The index counts over all kinds and is not checked: it must lie from 0 to GalleryCount() - 1.
model::TAutoList& GalleryList(int index) { return *ListGalleryDocument().lists[static_cast<std::size_t>(index)]; }

const std::vector<model::TAutoList*>& GalleryKindList(int kind) {
    LoadListGallery();
    return State().kinds[std::clamp(kind, 0, kListKindCount - 1)];
}

// Reads the option without loading the gallery, so before the first load the value may still be
// outside the range of the kind list.
int GalleryDefaultIndex(int kind) { return DefaultSlot(std::clamp(kind, 0, kListKindCount - 1)); }

void SetGalleryDefaultIndex(int kind, int index) { DefaultSlot(std::clamp(kind, 0, kListKindCount - 1)) = index; }

model::TAutoList& DefaultGalleryList(int kind) {
    const auto& lists = GalleryKindList(kind);
    if (lists.empty()) {
        // Only without the built-in resource: a plain list stands in (never freed, like the state).
        static model::TAutoList* const plain = new model::TAutoList;
        return *plain;
    }
    const int index = GalleryDefaultIndex(kind);
    // An index outside the list falls back to the first preset, since SetGalleryDefaultIndex
    // stores its value unchecked.
    return *lists[static_cast<std::size_t>(index >= 0 && index < static_cast<int>(lists.size()) ? index : 0)];
}

bool IsDefaultGalleryList(const model::TAutoList& list) {
    const int index = KindIndexOf(list);
    return index >= 0 && index == GalleryDefaultIndex(list.GetListKind());
}

// Finds the preset by address, so the argument must be the gallery's own object; a copy gives -1.
// Use FindGalleryList to look for equal contents.
int KindIndexOf(const model::TAutoList& list) {
    const auto& kind = GalleryKindList(list.GetListKind());
    const auto it = std::find(kind.begin(), kind.end(), &list);
    return it == kind.end() ? -1 : static_cast<int>(it - kind.begin());
}

// Compares contents, so a document's list can be matched to a preset. The result is an index over
// all kinds, not one within the kind.
int FindGalleryList(const model::TAutoList& list) {
    const auto& lists = ListGalleryDocument().lists;
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (model::ListsEqual(*lists[i], list, 0))
            return static_cast<int>(i);
    return -1;
}

int FirstGalleryIndexOfKind(int kind) {
    const auto& lists = ListGalleryDocument().lists;
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (lists[i]->GetListKind() == kind)
            return static_cast<int>(i);
    // Without a preset of the kind the result is the number of presets, one past the last valid
    // index.
    return static_cast<int>(lists.size());
}

// Gives the position of the kind's last preset rather than the slot after it, relying on ascending
// kinds. With kinds 0, 0, 0, 1, 1, 2, kind 0 meets a greater one at 3 and gets 2; AddToListGallery
// adds 1 and inserts at 3. An empty gallery gives -1, hence an insertion at 0.
int GalleryInsertIndex(int kind) {
    const auto& lists = ListGalleryDocument().lists;
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (lists[i]->GetListKind() > kind)
            return i == 0 ? 0 : static_cast<int>(i) - 1;
    return static_cast<int>(lists.size()) - 1;
}

void MarkListGalleryCustomised() {
    SetCustomisedMark(true);
    if (CustomisedListener())
        CustomisedListener()();
}

bool ListGalleryCustomised() { return (Options().GeneralFlags & option_bits::kGeneralStoreListGallery) != 0; }

// Hands back the previous listener, so that a dialog running inside another can put the outer
// one's back when it ends.
std::function<void()> SetListGalleryCustomisedListener(std::function<void()> listener) {
    return std::exchange(CustomisedListener(), std::move(listener));
}

model::TAutoList& AddToListGallery(const model::TAutoList& list) {
    model::TDoc& document = ListGalleryDocument();
    auto copy = std::make_unique<model::TAutoList>();
    // The pictures are brought into the gallery document along with the levels, so the preset does
    // not depend on the document the list came from.
    copy->AssignWithPictures(list, document);
    model::TAutoList& added = *copy;
    const int kind = added.GetListKind();
    const int at = std::min(GalleryInsertIndex(kind) + 1, static_cast<int>(document.lists.size()));
    document.lists.insert(document.lists.begin() + at, std::move(copy));
    // Appending matches the insertion behind the kind's last preset, so the indices of the
    // existing presets, the default among them, do not shift.
    State().kinds[kind].push_back(&added);
    MarkListGalleryCustomised();
    return added;
}

// The preset is overwritten in place: its address, its position and its role as default stay the
// same.
void ReplaceGalleryList(model::TAutoList& preset, const model::TAutoList& list) {
    // Edited in the List dialog locked to the preset's kind, so the kind lists stay as they are.
    preset.AssignWithPictures(list, ListGalleryDocument());
    MarkListGalleryCustomised();
}

bool DeleteGalleryList(model::TAutoList& preset) {
    // The default preset cannot be deleted; another one must be made the default first.
    if (IsDefaultGalleryList(preset))
        return false;
    // Kind and default are read before anything is erased, because erasing from the document's
    // lists destroys the preset and shifts the indices.
    const int kind = preset.GetListKind();
    const model::TAutoList* keptDefault = &DefaultGalleryList(kind);
    auto& kindList = State().kinds[kind];
    kindList.erase(std::remove(kindList.begin(), kindList.end(), &preset), kindList.end());
    const int at = IndexInGallery(preset);
    if (at >= 0)
        Lists().erase(Lists().begin() + at);
    // The default is found again by its address: with default 3, deleting preset 1 moves it to 2.
    SetGalleryDefaultIndex(kind, std::max(0, KindIndexOf(*keptDefault)));
    MarkListGalleryCustomised();
    return true;
}

bool MoveGalleryList(model::TAutoList& preset, int delta) {
    const int kind = preset.GetListKind();
    auto& kindList = State().kinds[kind];
    const int index = KindIndexOf(preset);
    const int target = index + delta;
    if (index < 0 || target < 0 || target >= static_cast<int>(kindList.size()))
        return false;
    // Remembered as a pointer, because the swap may change its index. If preset 2 is the default
    // and moves to 3, the default index follows to 3.
    const model::TAutoList* keptDefault = &DefaultGalleryList(kind);
    model::TAutoList* neighbour = kindList[static_cast<std::size_t>(target)];
    std::swap(kindList[static_cast<std::size_t>(index)], kindList[static_cast<std::size_t>(target)]);
    // Neighbours within a kind need not be adjacent in the document, so both positions are looked
    // up there. Swapping the owning pointers leaves the lists at their addresses, so the kind
    // lists remain valid.
    const int a = IndexInGallery(preset), b = IndexInGallery(*neighbour);
    std::swap(Lists()[static_cast<std::size_t>(a)], Lists()[static_cast<std::size_t>(b)]);
    SetGalleryDefaultIndex(kind, std::max(0, KindIndexOf(*keptDefault)));
    MarkListGalleryCustomised();
    return true;
}

void SetDefaultGalleryList(const model::TAutoList& preset) {
    const int index = KindIndexOf(preset);
    // A list that is not one of the gallery's own objects is ignored, and nothing is marked as
    // customised.
    if (index < 0)
        return;
    SetGalleryDefaultIndex(preset.GetListKind(), index);
    MarkListGalleryCustomised();
}

void RestoreListGallery() {
    // Must come first, as LoadListGallery leaves a loaded gallery alone. The load then clears the
    // customised mark, and the listener is not called.
    FreeListGallery();
    for (int kind = 0; kind < kListKindCount; ++kind)
        SetGalleryDefaultIndex(kind, 0);
    LoadListGallery(true);
}

std::string ListGalleryText() {
    files::SaveOptions options;
    options.settingsDocument = true;
    options.supercompact = true;
    options.allLists = true;
    std::string text = files::WriteRtfToString(ListGalleryDocument(), options);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In RTF a backslash before a line end means a paragraph end, so it must become a control
        // word before the line ends are dropped. A backslash with CR LF after it turns into one
        // \par, both characters being skipped; the space ends the control word and is not text.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) {
            out += "\\par ";
            ++i;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        // Line ends are no part of RTF: the writer ends a control word before each one.
        if (text[i] != '\r' && text[i] != '\n')
            out += text[i];
    }
    return out;
}

void RegisterListGallerySettings() {
    ListGallerySettingsOwner() = std::make_unique<ListGallerySettings>();
    // The holder gets a plain pointer while the static owner keeps the object alive, which is why
    // unregistering comes before the reset in UnregisterListGallerySettings.
    GetOptionsHolder().Register(SettingsSlot::ListGallery, ListGallerySettingsOwner().get());
}

void UnregisterListGallerySettings() {
    GetOptionsHolder().Unregister(SettingsSlot::ListGallery);
    ListGallerySettingsOwner().reset();
}

// Gives the editing code access to the presets through a function; the gallery is not loaded until
// that is called.
void InstallListGalleryLookup() { editing::SetListGalleryLookup(LookupForEditing); }

}  // namespace panels
