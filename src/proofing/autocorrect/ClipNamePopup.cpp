/*
 * Lists clips or folders of the clip library while an asterisk word is being typed, and puts the
 * chosen clip in that word's place. For a typed character, UpdateClipNamePopup cuts out the text
 * before the caret, FindClipTrigger decides what it asks for, TClipNameList fetches and sorts the
 * matches, and ShowList sizes and places the window. One static state holds the window, the list
 * and the typed span, and the painting, accepting and preview code all read it. The span counts
 * only while hasTyped is set, and hiding clears that flag, so accepting and cancelling copy both
 * before they hide. Nothing can be listed until a ClipLibraryAccess is installed.
 */
#include "proofing/autocorrect/ClipNamePopup.h"

#include <algorithm>

#include <memory>

#include "commands/ClipCommands.h"
#include "commands/CommandBar.h"
#include "docwindow/ActiveDocument.h"
#include "editing/EditingEntry.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/FileUtils.h"
#include "framework/SysUtils.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "model/Paragraph.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/Keyboard.h"
#include "platform/User.h"
#include "proofing/autocorrect/TypingPopupForm.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/folders/FilePreview.h"
#include "shell/mainwindow/MainForm.h"

namespace proofing {

namespace {

// Null until installed, so each use here tests it first; without it searches and folders come out
// empty and rows get no pictures.
ClipLibraryAccess* g_access = nullptr;

// ASCII letters and digits and everything from U+00C0 up count as word characters, so the asterisk
// in "a*b" or "é*b" begins no word and opens no list.
bool ClipNamePopupIsWordChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0;
}

}  // namespace

void SetClipLibraryAccess(ClipLibraryAccess* access) { g_access = access; }
ClipLibraryAccess* GetClipLibraryAccess() { return g_access; }

// For "see **abc" the last asterisk is at 5 and the first at 4, which gives mode 2, name "abc" and
// start 4. A result with mode 0 keeps its empty name and start -1.
ClipTrigger FindClipTrigger(const std::u16string& before) {
    ClipTrigger trigger;
    const std::size_t last = before.rfind(u'*');
    if (last == std::u16string::npos)
        return trigger;
    // Walks back over the unbroken run of asterisks that ends at the last one; an earlier asterisk
    // separated by other text is not part of it.
    std::size_t first = last;
    while (first > 0 && before[first - 1] == u'*')
        --first;
    // The asterisks begin a word. The name is all the text after them, spaces included, since
    // clip file names may hold spaces; a name that matches nothing simply lists nothing.
    if (first > 0 && ClipNamePopupIsWordChar(before[first - 1]))
        return trigger;
    const std::u16string name = before.substr(last + 1);
    const std::size_t stars = last - first + 1;
    // Four or more asterisks, such as a typed divider line, ask for nothing.
    if (stars >= 4)
        return trigger;
    // One or two asterisks need a name of at least three characters: "*ab" lists nothing, "*abc"
    // searches. Three asterisks work without a name.
    if (stars < 3 && name.size() <= 2)
        return trigger;
    trigger.mode = stars == 3 ? 3 : stars == 2 ? 2 : 1;
    trigger.name = name;
    // Counted from the start of the text passed in, not of the paragraph; UpdateClipNamePopup adds
    // the offset at which its window begins.
    trigger.start = static_cast<int>(first);
    return trigger;
}

// Sorts by path ignoring case, then replaces the list but keeps the highlight on the same path
// when that item is still listed, so typing another letter does not lose the user's place.
bool TClipNameList::Fill(std::vector<ClipListing> items) {
    std::sort(items.begin(), items.end(),
              [](const ClipListing& a, const ClipListing& b) { return LowerCaseW(a.path) < LowerCaseW(b.path); });
    // Copied before Items is replaced, because the old index means nothing in the new list.
    const std::u16string previous =
        Highlighted >= 0 && Highlighted < static_cast<int>(Items.size()) ? Items[static_cast<std::size_t>(Highlighted)].path
                                                                         : std::u16string();
    Items = std::move(items);
    Highlighted = Items.empty() ? -1 : 0;
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (!previous.empty() && Items[i].path == previous)
            Highlighted = static_cast<int>(i);
    // One clip from the picture folders is enough to turn previews on for the whole list, since
    // all rows share one height.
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
    // The old items go too, so a later paint or accept cannot reach results of an earlier search.
    if (trigger.mode == 0 || !g_access) {
        Items.clear();
        Highlighted = -1;
        return false;
    }
    // Must come before the search, which reads the library as this call leaves it.
    g_access->PrepareForSearch();
    std::vector<ClipListing> found;
    g_access->SearchClipLibrary(trigger.name, trigger.mode, found);
    return Fill(std::move(found));
}

// With no library installed the list stays empty as well, so the user gets the same message as for
// an empty folder.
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

// The first item speaks for the whole list, because a search yields either folders or clips, not
// both. An empty list gets the clip wording.
std::u16string TClipNameList::MainLabel() const {
    return !Items.empty() && Items.front().isFolder ? u"Press Enter to open highlighted folder:"
                                                    : u"Press Enter to insert highlighted clip:";
}

// With a work area 1000 wide and 800 high, a 200 by 100 popup for a caret at x 900 on a line from
// 700 to 720 moves left to 800, and up to 600 because 820 would pass the bottom.
POINT PlaceClipPopup(const RECT& caretLine, SIZE popup, const RECT& workArea) {
    POINT at{caretLine.left, caretLine.bottom};
    if (at.x + popup.cx > workArea.right)
        at.x = workArea.right - popup.cx;
    // Applied after the right edge, so a popup wider than the work area starts at its left edge
    // and runs over on the right.
    at.x = std::max(at.x, workArea.left);
    if (at.y + popup.cy > workArea.bottom)
        at.y = caretLine.top - popup.cy;
    return at;
}

namespace {

constexpr std::int32_t kReplaceClipNames = 0x04;  // "&Replace clip names As-You-Type"
constexpr int kTriggerWindow = 260;               // characters before the caret looked at

// The clip-name list with its label: one, made on first use.
class TReplaceClipFileNameForm : public TTypingPopupForm {};

// Lives as long as the program, while the form inside is made on demand and can be freed and made
// again. The typed span is meaningful only while hasTyped is true; itemHeight is 0 until a list is
// first shown.
struct ClipPopupState {
    std::unique_ptr<TReplaceClipFileNameForm> form;
    commands::TCommandBarButton* previewButton = nullptr;  // owned by the form
    TClipNameList list;
    model::TextSpan typed{};  // from the first asterisk to the caret
    bool hasTyped = false;
    bool previewOpen = false;  // keeps the popup open while a preview window is up
    int itemHeight = 0;
    ClipPreviewShower shower;
};

ClipPopupState& Popup() {
    static ClipPopupState state;
    return state;
}

// Turns pixels meant for 96 dpi into screen pixels, rounding down: 26 at 120 dpi gives 32.
int Scaled(int pixels) {
    HDC dc = GetDC(nullptr);
    const int dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(nullptr, dc);
    return pixels * dpi / 96;
}

// A folder's closing separator is removed first, since the file name is what follows the last
// separator and would otherwise be empty. A clip loses only its last extension, so "logo.v2.png"
// shows as "logo.v2", and a name that is nothing but ".png" stays whole.
std::u16string ShownName(const ClipListing& item) {
    std::u16string path = item.path;
    if (item.isFolder && !path.empty() && (path.back() == u'/' || path.back() == u'\\'))
        path.pop_back();
    std::u16string name = ExtractFileNameW(path);
    if (!item.isFolder) {
        const std::size_t dot = name.rfind(u'.');
        if (dot != std::u16string::npos && dot > 0)
            name.resize(dot);
    }
    return name;
}

// A small folder drawn in the text colour: a tab over a box.
void DrawFolderGlyph(HDC dc, int left, int top, int size) {
    // Uses the device context's current text colour, so the caller must set that before drawing;
    // this is how the glyph follows the highlight.
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int tabTop = top + size / 8, boxTop = top + size / 4, bottom = top + size * 7 / 8;
    Rectangle(dc, left, boxTop, left + size, bottom);
    // Rectangle leaves out its bottom row, so the extra pixel makes the tab's lower edge fall on
    // the box's upper edge.
    Rectangle(dc, left, tabTop, left + size * 2 / 5, boxTop + 1);
    SelectObject(dc, oldBrush);
    // The old pen goes back in before the new one is deleted, because GDI objects must not be
    // deleted while selected.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// The Preview button's glyph: a magnifying glass.
void DrawPreviewGlyph(HDC dc, const RECT& box) {
    const int size = std::min(box.right - box.left, box.bottom - box.top);
    const int lens = size * 11 / 20;
    const int left = box.left + (box.right - box.left - size) / 2 + size / 8;
    const int top = box.top + (box.bottom - box.top - size) / 2 + size / 8;
    HPEN pen = CreatePen(PS_SOLID, std::max(1, size / 12), GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, left, top, left + lens, top + lens);
    // The handle starts at 17/20 of the lens, about where a circle's edge crosses its diagonal
    // (0.5 + 0.354), and ends 1/8 of the size short of the glyph's corner, matching the margin at
    // the top left.
    MoveToEx(dc, left + lens * 17 / 20, top + lens * 17 / 20, nullptr);
    LineTo(dc, left + size * 3 / 4, top + size * 3 / 4);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Makes the window on first use. The handlers capture nothing and look up the state or the active
// document when they run, so they hold no pointer that could go stale.
TTypingPopupForm& ClipForm() {
    ClipPopupState& state = Popup();
    if (!state.form) {
        state.form = std::make_unique<TReplaceClipFileNameForm>();
        state.form->DrawItem = [](HDC dc, int index, const RECT& rect, bool selected) {
            DrawClipNamePopupItem(dc, index, rect, selected);
        };
        state.form->OnAccept = [] {
            if (model::TDoc* document = docwindow::ActiveDocument())
                AcceptClipNamePopup(*document);
        };
        auto* button = new commands::TCommandBarButton(state.form.get());
        button->SetParent(state.form.get());
        button->Hint = "Preview";
        button->OnPaintGlyph = [](void*, commands::TCommandBarButton* b, HDC dc) {
            const int w = Scaled(20), h = Scaled(19);
            const RECT box{(b->Width() - w) / 2, (b->Height() - h) / 2, (b->Width() - w) / 2 + w, (b->Height() - h) / 2 + h};
            DrawPreviewGlyph(dc, box);
        };
        button->OnClick = [](TObject*) { PreviewHighlightedClip(); };
        // Hidden until ShowList knows whether the items are clips; folders have nothing to
        // preview.
        button->SetVisible(false);
        state.previewButton = button;
    }
    return *state.form;
}

// Shows the list's items under the caret line of the active document.
bool ShowList(model::TDoc* document) {
    ClipPopupState& state = Popup();
    TTypingPopupForm& form = ClipForm();
    const int count = static_cast<int>(state.list.Items.size());
    if (count == 0) {
        HideClipNamePopup();
        return false;
    }
    // With previews a row is as high as the library's small pictures.
    const int previewHeight = state.list.Previews && g_access ? g_access->ClipPreviewHeight() : 0;
    // The two extra pixels leave one above and one below the picture, where DrawClipNamePopupItem
    // insets its frame.
    const int itemHeight = previewHeight > 0 ? std::max(previewHeight + 2, Scaled(18)) : Scaled(18);
    state.itemHeight = itemHeight;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    int widest = 0;
    for (const ClipListing& item : state.list.Items) {
        const std::u16string name = ShownName(item);
        SIZE size{};
        GetTextExtentPoint32W(dc, name.data(), static_cast<int>(name.size()), &size);
        // Measured with the font the rows are drawn in. The 19 is the folder glyph's 16 plus a gap
        // of 3; a picture row instead needs the picture's width and a few pixels around it.
        widest = std::max<int>(widest, size.cx + (item.isFolder ? Scaled(19) : 0) + (previewHeight > 0 ? previewHeight + 5 : 0));
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The list takes at most two fifths of the screen height: 1080 pixels and 18-pixel rows give
    // 432 / 18 = 24 rows. It never has fewer than one row or more than there are items.
    const int rows = std::max(1, std::min(GetSystemMetrics(SM_CYSCREEN) * 2 / 5 / itemHeight, count));
    int width = widest + Scaled(6);
    if (rows < count)
        width += GetSystemMetrics(SM_CXVSCROLL);
    form.SetLabel(state.list.MainLabel());
    // The Preview button stands right of the label while clips are listed.
    const bool clips = !state.list.Items.front().isFolder;
    // Gives the button the same parity as its 20-pixel glyph so that the glyph centres exactly. At
    // 120 dpi 26 becomes 32 and 20 becomes 25, so the side grows to 33 and leaves 4 on each side.
    const int side = Scaled(26) + (Scaled(26) % 2 != Scaled(20) % 2 ? 1 : 0);
    form.HeaderHeight = clips ? side + 4 : 0;
    form.SetRows(count, itemHeight, width, rows, state.list.Highlighted);
    if (clips) {
        // Depends on the label's width, so the label text has to be set before this.
        const int left = form.MainLbl->Left() + form.MainLbl->Width() + Scaled(10);
        state.previewButton->SetBounds(left, 2, side, side);
        form.SetMinimumWidth(left + side + Scaled(5));
    }
    state.previewButton->SetVisible(clips);

    const RECT work = TypingPopupWorkArea();
    // An empty rectangle at the work area's corner, which is where the popup goes when there is no
    // document to ask for a caret.
    RECT line{work.left, work.top, work.left, work.top};
    if (document)
        CaretLineOnScreen(*document, line);
    // The size is read only now, after label, rows and minimum width have been set, since it
    // decides whether the popup fits below the line.
    POINT at = PlaceClipPopup(line, form.PopupSize(), work);
    if (form.Showing() && form.HasWindow()) {
        RECT now{};
        GetWindowRect(form.Handle(), &now);
        at.x = now.left;  // an open popup keeps its left edge
    }
    form.ShowAt(at);
    return true;
}

// Takes the typed text out as one operation; answers the serial it committed under.
void DeleteTyped(model::TDoc& document, const model::TextSpan& typed) {
    model::DocPosition start = typed.position, end = typed.position;
    // The typed text lies within one paragraph, so only the offset moves.
    end.offset += typed.length;
    model::TDoc::BeginEdit(&document);
    auto operation = std::make_unique<editing::TOperation>(document, editing::OperationKind::TextInput);
    // Replacing the range with empty text is what deletes it.
    editing::TypedText none;
    none.isWide = true;
    editing::ReplaceRangeWithText(document, start, end, none, 0);
    document.EndOperation();
    document.ApplyPostActions();
    // Until this release the unique_ptr frees the operation if an earlier step throws; from here
    // on the document has it.
    document.CommitOperation(operation.release());
    model::TDoc::EndEdit();
}

// The document may have changed since the list came up, so the span must still fit its paragraph
// and begin with an asterisk. The characters after that are not compared.
bool TypedTextStillThere(model::TDoc& document, const model::TextSpan& typed) {
    const int paragraph = typed.position.paragraph;
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return false;
    const std::u16string& text = document.Paragraph(paragraph)->WideText();
    return typed.length > 0 && typed.position.offset + typed.length <= static_cast<int>(text.size()) &&
           text[static_cast<std::size_t>(typed.position.offset)] == u'*';
}

}  // namespace

bool UpdateClipNamePopup(model::TDoc& document) {
    ClipPopupState& state = Popup();
    if (!(Options().ClipLibFlags & kReplaceClipNames) || document.HasSelection()) {
        HideClipNamePopup();
        return false;
    }
    const model::DocPosition caret = document.cursor;
    if (caret.paragraph < 0 || caret.paragraph >= document.ParagraphCount())
        return false;
    const std::u16string& text = document.Paragraph(caret.paragraph)->WideText();
    const int end = std::min<int>(caret.offset, static_cast<int>(text.size()));
    const int from = std::max(0, end - kTriggerWindow);
    const std::u16string before = text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(end - from));
    const ClipTrigger trigger = FindClipTrigger(before);
    if (trigger.mode == 0 || !state.list.Update(before)) {
        HideClipNamePopup();
        return false;
    }
    model::DocPosition start = caret;
    // With the caret at 300 the window starts at 40, so a trigger start of 255 means paragraph
    // offset 295 and a typed length of 5.
    start.offset = from + trigger.start;
    state.typed = model::TextSpan{start, end - start.offset};
    state.hasTyped = true;
    return ShowList(&document);
}

// Leaves the typed span alone when the folder has clips, so a clip picked after opening a folder
// found with "**name" still replaces that text.
bool ShowClipNamePopup(const std::u16string& folder) {
    ClipPopupState& state = Popup();
    if (!state.list.OpenFolder(folder)) {
        HideClipNamePopup();
        return false;
    }
    return ShowList(docwindow::ActiveDocument());
}

// Does nothing while a preview window is up, which keeps both the popup and the typed span for the
// user's return.
void HideClipNamePopup() {
    ClipPopupState& state = Popup();
    if (state.previewOpen)
        return;
    if (state.form)
        state.form->HidePopup();
    state.hasTyped = false;
}

bool ClipNamePopupShown() { return Popup().form && Popup().form->Showing(); }

bool ClipNamePopupList(int& current, int& count, int& rows) {
    return Popup().form && Popup().form->ListState(current, count, rows);
}

// Moves the list's highlight and the window's row together; an index outside the list is ignored.
void SetClipNamePopupItem(int index) {
    ClipPopupState& state = Popup();
    if (!ClipNamePopupShown() || index < 0 || index >= static_cast<int>(state.list.Items.size()))
        return;
    state.list.Highlighted = index;
    state.form->SetCurrent(index);
}

void AcceptClipNamePopup(model::TDoc& document) {
    ClipPopupState& state = Popup();
    if (!ClipNamePopupShown())
        return;
    const int index = state.form->Current();
    if (index < 0 || index >= static_cast<int>(state.list.Items.size()))
        return;
    // A copy, because opening a folder refills the list and would leave a reference dangling.
    const ClipListing item = state.list.Items[static_cast<std::size_t>(index)];
    if (item.isFolder) {
        ShowClipNamePopup(item.path);
        return;
    }
    // Taken before HideClipNamePopup, which clears hasTyped.
    const model::TextSpan typed = state.typed;
    const bool hasTyped = state.hasTyped;
    HideClipNamePopup();
    // The typed name goes and the clip comes in its place, undone together: every operation the
    // insertion commits continues the deletion, however many there are.
    const std::int32_t before = document.GetLastOperationSerial();
    if (hasTyped && TypedTextStillThere(document, typed))
        DeleteTyped(document, typed);
    const std::int32_t deletion = document.GetLastOperationSerial();
    commands::InsertClipFile(document, item.path);
    if (deletion == before)
        return;  // nothing was deleted: the insertion stands alone
    // Goes from the newest operation back to the deletion. If the deletion has serial 8 and the
    // insertion commits 9 and 10, then 10 and 9 are marked and the walk stops at 8.
    for (int i = editing::OperationCount(document) - 1; i >= 0; --i) {
        editing::TOperation* operation = editing::OperationAt(document, i);
        if (!operation || operation->serial <= deletion)
            break;
        operation->flags |= editing::OperationFlag::Continues;
    }
}

// A list opened without typed text, or one whose text has since changed place, is only hidden.
void CancelClipNamePopup(model::TDoc& document) {
    ClipPopupState& state = Popup();
    const model::TextSpan typed = state.typed;
    const bool hasTyped = state.hasTyped;
    HideClipNamePopup();
    if (hasTyped && TypedTextStillThere(document, typed))
        DeleteTyped(document, typed);
}

bool ClipNamePopupPreviewButtonShown() {
    const ClipPopupState& state = Popup();
    return ClipNamePopupShown() && state.previewButton && state.previewButton->Visible;
}

// An empty function brings back the shell's own preview window.
void SetClipPreviewShower(ClipPreviewShower show) { Popup().shower = std::move(show); }

bool PreviewHighlightedClip() {
    ClipPopupState& state = Popup();
    if (!ClipNamePopupShown())
        return false;
    const int index = state.form->Current();
    if (index < 0 || index >= static_cast<int>(state.list.Items.size()))
        return false;
    const ClipListing item = state.list.Items[static_cast<std::size_t>(index)];
    if (item.isFolder)
        return false;
    const bool picture = commands::IsPictureClip(item.path);
    // Has to be reset on both ways out, the normal one and the exception, or HideClipNamePopup
    // would go on refusing to close the popup.
    state.previewOpen = true;
    try {
        if (state.shower)
            state.shower(item.path, picture);
        else
            ShowFileInPreviewWindow(item.path, picture);
    } catch (...) {
        state.previewOpen = false;
        throw;
    }
    state.previewOpen = false;
    return true;
}

int ClipNamePopupItemHeight() { return Popup().itemHeight; }

void DrawClipNamePopupItem(HDC dc, int index, const RECT& rect, bool selected) {
    const TClipNameList& list = Popup().list;
    if (index < 0 || index >= static_cast<int>(list.Items.size()))
        return;
    const ClipListing& item = list.Items[static_cast<std::size_t>(index)];
    const bool previews = list.Previews && !item.isFolder;
    // Picture rows stay black on white even when selected, so the pictures keep a plain ground;
    // the black frame drawn at the end marks the selection instead.
    if (previews) {
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, RGB(0, 0, 0));
    } else {
        SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    }
    // Draws no text: the opaque option just fills the row with the background colour.
    ExtTextOutW(dc, rect.left, rect.top, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    int x = rect.left + Scaled(3);
    if (previews) {
        // The clip's small picture at the top left, framed; the name beside it.
        const int size = g_access ? g_access->ClipPreviewHeight() : 0;
        TBitmap* picture = g_access ? g_access->ClipPreview(item) : nullptr;
        const RECT frame{rect.left + 1, rect.top + 1, rect.left + 1 + size, rect.top + 1 + size};
        if (picture && size > 0) {
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ kept = SelectObject(source, picture->GetHandle());
            // Copies at most the frame's size from the picture's top left corner, so a larger
            // picture is cropped, not shrunk.
            BitBlt(dc, frame.left, frame.top, std::min(size, picture->GetWidth()), std::min(size, picture->GetHeight()), source,
                   0, 0, SRCCOPY);
            // Releases the library's bitmap from the temporary context before that is deleted; the
            // bitmap itself stays with the preview cache.
            SelectObject(source, kept);
            DeleteDC(source);
        }
        if (size > 0)
            FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        x = frame.right + 3;
    } else if (item.isFolder) {
        const int glyph = Scaled(16);
        DrawFolderGlyph(dc, x, rect.top + (rect.bottom - rect.top - glyph) / 2, glyph);
        x += glyph + Scaled(3);
    }
    const std::u16string name = ShownName(item);
    const int y = rect.top + (rect.bottom - rect.top - metrics.tmHeight) / 2;
    TextOutW(dc, x, y, name.data(), static_cast<int>(name.size()));
    SelectObject(dc, old);
    if (previews && selected) {
        const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        FrameRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
}

// The button pointer is cleared along with the form that owns it. The installed library access and
// preview shower stay, and the next list shown makes a new form.
void FreeClipNamePopup() {
    ClipPopupState& state = Popup();
    state.previewButton = nullptr;
    state.previewOpen = false;
    state.form.reset();
    state.list = TClipNameList{};
    state.hasTyped = false;
}

}  // namespace proofing
