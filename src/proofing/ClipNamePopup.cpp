#include "proofing/ClipNamePopup.h"

#include <algorithm>

#include "framework/SysUtils.h"
#include "platform/Keyboard.h"
#include "shell/MessageBoxes.h"

namespace proofing {

namespace {

ClipLibraryAccess* g_access = nullptr;

std::u16string Lower(std::u16string text) {
    for (char16_t& c : text)
        c = LowerCaseCharW(c);
    return text;
}

bool IsWordChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0;
}

}  // namespace

void SetClipLibraryAccess(ClipLibraryAccess* access) { g_access = access; }
ClipLibraryAccess* GetClipLibraryAccess() { return g_access; }

ClipTrigger FindClipTrigger(const std::u16string& before) {
    ClipTrigger trigger;
    const std::size_t last = before.rfind(u'*');
    if (last == std::u16string::npos)
        return trigger;
    std::size_t first = last;
    while (first > 0 && before[first - 1] == u'*')
        --first;
    // The asterisks begin a word; the name after them is one run of text without breaks.
    if (first > 0 && IsWordChar(before[first - 1]))
        return trigger;
    const std::u16string name = before.substr(last + 1);
    for (char16_t c : name)
        if (c == u' ' || c == u'\t' || c < 0x20)
            return trigger;
    const std::size_t stars = last - first + 1;
    if (stars >= 4)
        return trigger;
    if (stars < 3 && name.size() <= 2)
        return trigger;
    trigger.mode = stars == 3 ? 3 : stars == 2 ? 2 : 1;
    trigger.name = name;
    trigger.start = static_cast<int>(first);
    return trigger;
}

bool TClipNameList::Fill(std::vector<ClipListing> items) {
    std::sort(items.begin(), items.end(),
              [](const ClipListing& a, const ClipListing& b) { return Lower(a.path) < Lower(b.path); });
    const std::u16string previous =
        Highlighted >= 0 && Highlighted < static_cast<int>(Items.size()) ? Items[static_cast<std::size_t>(Highlighted)].path
                                                                         : std::u16string();
    Items = std::move(items);
    Highlighted = Items.empty() ? -1 : 0;
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (!previous.empty() && Items[i].path == previous)
            Highlighted = static_cast<int>(i);
    Previews = false;
    if (g_access)
        for (const ClipListing& item : Items)
            if (!item.isFolder && g_access->IsImagesOrSymbolsFolder(item.folder)) {
                Previews = true;
                break;
            }
    return !Items.empty();
}

bool TClipNameList::Update(const std::u16string& before) {
    const ClipTrigger trigger = FindClipTrigger(before);
    if (trigger.mode == 0 || !g_access) {
        Items.clear();
        Highlighted = -1;
        return false;
    }
    g_access->PrepareForSearch();
    std::vector<ClipListing> found;
    g_access->SearchClipLibrary(trigger.name, trigger.mode, found);
    return Fill(std::move(found));
}

bool TClipNameList::OpenFolder(const std::u16string& folder) {
    std::vector<ClipListing> clips;
    if (g_access)
        g_access->FolderClips(folder, clips);
    if (clips.empty()) {
        ShowInfoMessage("This folder is empty.");
        Items.clear();
        Highlighted = -1;
        return false;
    }
    return Fill(std::move(clips));
}

std::u16string TClipNameList::MainLabel() const {
    return !Items.empty() && Items.front().isFolder ? u"Press Enter to open highlighted folder:"
                                                    : u"Press Enter to insert highlighted clip:";
}

void TClipNameList::MoveHighlight(WORD key, int rows) {
    const int count = static_cast<int>(Items.size());
    if (count == 0)
        return;
    rows = std::max(rows, 1);
    int at = std::max(Highlighted, 0);
    switch (key) {
    case VK_UP: at -= 1; break;
    case VK_DOWN: at += 1; break;
    case VK_PRIOR: at -= rows - 1; break;
    case VK_NEXT: at += rows - 1; break;
    case VK_HOME: at = 0; break;
    case VK_END: at = count - 1; break;
    default: return;
    }
    Highlighted = std::clamp(at, 0, count - 1);
}

POINT PlaceClipPopup(const RECT& caretLine, SIZE popup, const RECT& workArea) {
    POINT at{caretLine.left, caretLine.bottom};
    if (at.x + popup.cx > workArea.right)
        at.x = workArea.right - popup.cx;
    at.x = std::max(at.x, workArea.left);
    if (at.y + popup.cy > workArea.bottom)
        at.y = caretLine.top - popup.cy;
    return at;
}

}  // namespace proofing
