/*
 * Builds owner-drawn menus from a tree of items and answers the window messages they cause. A
 * change in an item climbs through OnChange from parent to parent; platform menus that exist are
 * refilled on the way, and the root hands the notice to its TMenu, where a main menu redraws its
 * bar if the top level differs. Items are found again by an id from one shared table or by their
 * sub-menu handle. Pop-up menus share one hidden window, whose procedure passes drawing,
 * measuring, commands and keys to the menu concerned. Shortcut values and their labels are made at
 * the end.
 */
#include "framework/Menus.h"

#include <algorithm>

#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Resample.h"
#include "framework/SysUtils.h"
#include "framework/SystemInterface.h"
#include "framework/Themes.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "platform/GdiText.h"
#include "platform/Keyboard.h"
#include "platform/Nls.h"
#include "platform/SysColors.h"

// Set when a menu loop ends to the control that had opened the menu. ForgetMenuInvoker must clear
// it before that control is gone.
TComponent* LastInvokingControl = nullptr;
TControl* OpenDropDownControl = nullptr;

namespace {

// ---- Program-wide state: the id table, the pop-up list, the command-bar link

std::vector<bool>& MenuIdSlots() {
    // The index is the menu id and true means taken. Being a local static, the table exists as
    // soon as the first item asks for an id, even during static initialisation.
    static std::vector<bool> slots;
    return slots;
}

struct TPopupList {
    std::vector<TPopupMenu*> Menus;  // registration order; not owned
    // Made with the first pop-up menu and destroyed with the last one.
    HWND Window = nullptr;
    bool InMenuLoop = false;
};

TPopupList& PopupList() {
    static TPopupList list;
    return list;
}

TMenuCommandBar& DefaultCommandBar() {
    static TMenuCommandBar commandBar;
    return commandBar;
}
// Not owned; null stands for the default command bar, so MenuCommandBar has an object to return
// either way.
TMenuCommandBar* g_commandBar = nullptr;

// Null until RecordShortcutKeyboardLayout runs; ShortcutLabel then asks for the thread's current
// layout.
HKL g_shortcutLayout = nullptr;

// The system menu height and font from the non-client metrics.
NONCLIENTMETRICSW& MenuMetrics() {
    // Read once, on first use. Later changes of the system's menu font or height do not reach
    // these values.
    static NONCLIENTMETRICSW metrics = [] {
        NONCLIENTMETRICSW m;
        GetNonClientMetrics(m);
        return m;
    }();
    return metrics;
}

int SystemMenuHeight() {
    int height = MenuMetrics().iMenuHeight;
    return height > 0 ? height : GetSystemMetrics(SM_CYMENU);
}

// Gives the canvas the system menu font.
void SelectMenuFont(TCanvas* canvas) {
    const LOGFONTW& font = MenuMetrics().lfMenuFont;
    TFont* target = canvas->Font();
    target->SetWideName(font.lfFaceName);
    target->SetHeight(font.lfHeight);
    target->SetCharset(font.lfCharSet);
    // The weight is reduced to bold or not: 700 and above is bold, 600 is not.
    target->SetStyle((font.lfWeight >= FW_BOLD ? fsBold : 0) | (font.lfItalic ? fsItalic : 0));
}

LRESULT MakeMenuCharResult(int position, WORD mode) {
    // The position goes into the low word and the mode into the high word: position 3 with
    // MNC_EXECUTE (2) gives 0x00020003.
    return static_cast<LRESULT>(static_cast<DWORD>(static_cast<WORD>(position)) | (static_cast<DWORD>(mode) << 16));
}

// Width and height of a text as DrawTextW measures one line of it.
SIZE MeasureText(TCanvas* canvas, const std::u16string& text, UINT format) {
    // With DT_CALCRECT nothing is drawn and the empty rectangle grows to fit the text. The canvas
    // must already have the font that the text will be drawn in.
    RECT r{0, 0, 0, 0};
    DrawTextW(canvas->GetHandle(), text.c_str(), static_cast<int>(text.size()), &r,
              format | DT_CALCRECT | DT_NOCLIP | DT_SINGLELINE);
    return {r.right - r.left, r.bottom - r.top};
}

void SplitAtTab(const std::u16string& caption, std::u16string& before, std::u16string& after) {
    // "Open\tCtrl+O" splits into "Open" and "Ctrl+O". Without a tab, before gets the whole caption
    // and after is empty.
    auto tab = caption.find(u'\t');
    before = caption.substr(0, tab);
    after = tab == std::u16string::npos ? std::u16string() : caption.substr(tab + 1);
}

// The first enabled match of a list of positions after the highlighted one, or the first.
LRESULT ChooseMatch(const std::vector<int>& matches, int highlighted) {
    // The list must not be empty and must ascend. A single match is carried out at once; several
    // just move the highlight, so matches 1, 4 and 6 with 4 highlighted select 6, and with 6
    // highlighted go round to 1.
    if (matches.size() == 1)
        return MakeMenuCharResult(matches[0], MNC_EXECUTE);
    auto next = std::find_if(matches.begin(), matches.end(), [&](int i) { return i > highlighted; });
    return MakeMenuCharResult(next == matches.end() ? matches[0] : *next, MNC_SELECT);
}

// Declared ahead because the TPopupMenu constructor creates the shared window with it.
LRESULT PopupListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

// ---- The menu-id table

std::uint16_t AllocateMenuId() {
    auto& slots = MenuIdSlots();
    // The lowest free id is used again: with 0 to 4 taken and 2 released, the next item gets 2.
    // Ids have to stay within 16 bits, because WM_COMMAND carries them in a low word.
    auto free = std::find(slots.begin(), slots.end(), false);
    if (free != slots.end()) {
        *free = true;
        return static_cast<std::uint16_t>(free - slots.begin());
    }
    slots.push_back(true);
    return static_cast<std::uint16_t>(slots.size() - 1);
}

void ReleaseMenuId(std::uint16_t id) {
    // Id 0 is never given back: a command of id 0 would be read as no command at all.
    auto& slots = MenuIdSlots();
    if (id != 0 && id < slots.size())
        slots[id] = false;
}

// ---- The command bar link and colours

TMenuCommandBar& MenuCommandBar() {
    return g_commandBar ? *g_commandBar : DefaultCommandBar();
}

void SetMenuCommandBar(TMenuCommandBar* commandBar) {
    g_commandBar = commandBar;
}

TMenuColors& MenuColors() {
    // One set of colours for every menu. Items read it while drawing, so a change shows at the
    // next paint.
    static TMenuColors colors;
    return colors;
}

// ---- TMenuItem

namespace {

TPropInfo MenuCaptionProperty() {
    TPropInfo prop{"Caption", TTypeKind::String};
    // Goes through SetCaption rather than the field, so that setting the property also refills the
    // menu that shows the item.
    prop.SetString = [](TObject* o, const std::string& v) { static_cast<TMenuItem*>(o)->SetCaption(v); };
    prop.GetString = [](TObject* o) { return static_cast<TMenuItem*>(o)->Caption(); };
    return prop;
}

const TPropInfo kMenuItemProps[] = {MenuCaptionProperty(), NotifyEventField<&TMenuItem::OnClick>("OnClick")};

}  // namespace

const TClass TMenuItemClass{"TMenuItem", &TComponentClass, &CreateComponent<TMenuItem>, kMenuItemProps, {}, {}};

void RegisterMenuClasses() {
    RegisterClass(TMenuItemClass);
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), menuId_(AllocateMenuId()) {}

TMenuItem::~TMenuItem() {
    // Leaving the parent comes first: its platform menu is refilled without this item while this
    // item's own menu handle is still valid.
    if (parent_)
        parent_->Remove(this);
    if (handle_) {
        // Destroying the platform menu destroys the sub-menus too: the descendants forget theirs.
        std::vector<TMenuItem*> pending(items_.begin(), items_.end());
        while (!pending.empty()) {
            TMenuItem* item = pending.back();
            pending.pop_back();
            item->handle_ = nullptr;
            pending.insert(pending.end(), item->items_.begin(), item->items_.end());
        }
        DestroyMenu(handle_);
        handle_ = nullptr;
    }
    while (!items_.empty()) {
        TMenuItem* item = items_.back();
        // Taken off the list and cut from its parent before the delete, so that the child's
        // destructor does not call Remove on this half-destroyed item.
        items_.pop_back();
        item->parent_ = nullptr;
        item->OnChange = nullptr;
        delete item;
    }
    // Given back last, when no platform menu of this item uses the id any more.
    ReleaseMenuId(menuId_);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    // The -1 for an item that is not a child makes Remove do nothing, since Delete ignores indexes
    // out of range.
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(GetCount(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    // An item that still has a parent is refused; to move it, Remove it from the old parent first.
    // Other indexes than 0..count are brought into that range.
    if (!item || item == this || item->parent_)
        return;
    Attach(item, std::clamp(index, 0, GetCount()));
}

void TMenuItem::Attach(TMenuItem* item, int index) {
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    // The handler holds a pointer to this item, so it must be cleared when the child leaves;
    // Detach and the destructor both do that.
    item->OnChange = [this](TMenuItem* sender, bool rebuild) { ChildChanged(sender, rebuild); };
    if (handle_)
        RefillMenu();
    if (items_.size() == 1)
        ItemsChanged(true);  // the parent's entry gets a sub-menu now
}

void TMenuItem::Delete(int index) {
    if (index < 0 || index >= GetCount())
        return;
    Detach(index);
}

void TMenuItem::Remove(TMenuItem* item) {
    Delete(IndexOf(item));
}

void TMenuItem::Detach(int index) {
    // The item is unlinked, not deleted. It keeps its children and its id, and can be inserted
    // elsewhere.
    TMenuItem* item = items_[index];
    items_.erase(items_.begin() + index);
    item->parent_ = nullptr;
    item->OnChange = nullptr;
    if (handle_)
        RefillMenu();  // removing entries keeps the detached item's own menu alive
    // Without children the parent's entry must turn from a sub-menu back into a plain command,
    // which takes a refill one level up.
    if (items_.empty())
        ItemsChanged(true);
}

void TMenuItem::SetCaption(const std::string& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    // Asks for a rebuild, since the parent's platform menu has its own copy of the entry and must
    // measure the new text.
    ItemsChanged(true);
}

void TMenuItem::SetCaptionW(const std::u16string& caption) {
    SetCaption(WideToUtf8(caption));
}

void TMenuItem::SetChecked(bool value) {
    if (value == checked_)
        return;
    checked_ = value;
    // The tick is changed in place by id, without a refill. No notice is sent: the signature that
    // decides on redrawing the bar does not record ticks.
    if (parent_ && parent_->handle_)
        CheckMenuItem(parent_->handle_, menuId_, MF_BYCOMMAND | (value ? MF_CHECKED : MF_UNCHECKED));
}

void TMenuItem::SetEnabled(bool value) {
    if (value == enabled_)
        return;
    enabled_ = value;
    if (parent_ && parent_->handle_)
        EnableMenuItem(parent_->handle_, menuId_, MF_BYCOMMAND | (value ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
    // The entry has been changed in place, so no rebuild is asked for; the notice still climbs to
    // the menu, because the bar's signature does record disabled entries.
    ItemsChanged(false);
}

void TMenuItem::SetDefault(bool value) {
    if (value == default_)
        return;
    // At most one sibling stays the default. The siblings' fields are cleared silently, as the
    // single rebuild below refreshes them together.
    if (value && parent_)
        for (TMenuItem* sibling : parent_->items_)
            sibling->default_ = false;
    default_ = value;
    ItemsChanged(true);
}

void TMenuItem::SetVisible(bool value) {
    if (value == visible_)
        return;
    visible_ = value;
    // Hidden items are left out of the platform menu, so a position there may be lower than the
    // index in items_.
    ItemsChanged(true);
}

void TMenuItem::SetBreak(std::uint8_t value) {
    if (value == break_)
        return;
    // 1 starts a new column and 2 starts one with a dividing bar; RefillMenu translates the
    // values.
    break_ = value;
    ItemsChanged(true);
}

HMENU TMenuItem::MenuHandle() {
    if (!handle_) {
        // Made on first demand. The handle must be stored before RefillMenu is called, which
        // returns at once without one.
        handle_ = dynamic_cast<TPopupMenu*>(Owner()) ? CreatePopupMenu() : CreateMenu();
        RefillMenu();
    }
    return handle_;
}

TMenu* TMenuItem::ParentMenu() const {
    // Climbs to the root item, whose Menu was set by the TMenu constructor. The result is null for
    // a tree that belongs to no menu.
    const TMenuItem* root = this;
    while (root->parent_)
        root = root->parent_;
    return root->Menu;
}

UINT TMenuItem::MenuState() const {
    // Derived afresh from the fields, so that ticks, disabling and the default mark survive a
    // refill.
    UINT state = 0;
    if (!enabled_)
        state |= MFS_DISABLED | MFS_GRAYED;
    if (checked_)
        state |= MFS_CHECKED;
    if (default_)
        state |= MFS_DEFAULT;
    return state;
}

void TMenuItem::RefillMenu() {
    if (!handle_)
        return;
    // Sub-menus made first, so that nobody above sees this menu half filled.
    for (TMenuItem* item : items_)
        if (item->visible_ && !item->items_.empty())
            item->MenuHandle();
    // RemoveMenu and not DeleteMenu: the latter would also destroy the sub-menus, whose handles
    // the items still hold.
    while (GetMenuItemCount(handle_) > 0)
        RemoveMenu(handle_, 0, MF_BYPOSITION);
    for (TMenuItem* item : items_) {
        if (!item->visible_)
            continue;
        std::u16string text = Utf8ToWide(item->caption_);
        MENUITEMINFOW info;
        info.cbSize = 44;
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_TYPE | MIIM_DATA;
        // Owner-drawn entries make Windows send the measure and draw messages that end in
        // MeasureItem and DrawItem.
        info.fType = MFT_OWNERDRAW | (item->IsSeparator() ? MFT_SEPARATOR : 0) |
                     (item->break_ == 1 ? MFT_MENUBREAK : item->break_ == 2 ? MFT_MENUBARBREAK : 0);
        info.fState = item->MenuState();
        // The id is the link back from WM_COMMAND and the draw messages to this item, by way of
        // LookUpItem.
        info.wID = item->menuId_;
        info.hSubMenu = item->items_.empty() ? nullptr : item->MenuHandle();
        info.dwTypeData = text.data();
        info.cch = static_cast<UINT>(text.size());
        InsertMenuItemW(handle_, static_cast<UINT>(GetMenuItemCount(handle_)), TRUE, &info);
    }
    // Passed on without a rebuild: this menu's handle is unchanged, so the entry in the parent
    // menu still points to it.
    ItemsChanged(false);
}

void TMenuItem::ItemsChanged(bool rebuild) {
    if (OnChange)
        OnChange(this, rebuild);
}

void TMenuItem::ChildChanged(TMenuItem*, bool rebuild) {
    // With no platform menu made yet there is nothing to rebuild, and the notice simply climbs on.
    if (rebuild && handle_)
        RefillMenu();  // which tells the parent chain itself
    else
        ItemsChanged(false);
}

void TMenuItem::Click() {
    // Runs for chosen commands and also for the owner of a sub-menu about to open, so its handler
    // can prepare the entries.
    if (enabled_ && OnClick)
        OnClick(this);
}

// The size must match what DrawItem paints, so the same font, bold for the default item, has to be
// in effect. The width can come out negative, as for a separator; MeasureMenuItemMessage raises it
// to 0.
void TMenuItem::MeasureItem(TCanvas* canvas, int& width, bool topLevel, int& height) {
    if (IsSeparator()) {
        height = ScaleForUi(8);
        width = -2;
    } else {
        height = SystemMenuHeight();
        TFontStyles style = canvas->Font()->Style();
        if (default_)
            canvas->Font()->SetStyle(style | fsBold);
        if (topLevel && StripImageIndex < 0 && GlyphIndex < 0) {
            // Cancels the 7 added after the text: where scaling leaves 7 as it is, a bar entry
            // without a picture is exactly as wide as its caption.
            width = -7;
        } else {
            // Unscaled, a 16-pixel glyph in a drop-down gives 16 + 2 + 15 = 33; a caption of 80
            // pixels then makes 33 + 80 + 7 = 120.
            width = ScaleToScreenDpi(StripImageIndex >= 0 ? 24 : 16) + 2;
            if (!topLevel)
                width += ScaleForUi(15);
        }
        std::u16string caption = Utf8ToWide(caption_);
        if (topLevel) {
            width += MeasureText(canvas, caption, 0).cx + ScaleForUi(7);
        } else {
            height += 1;
            std::u16string before, after;
            SplitAtTab(caption, before, after);
            // The two parts are measured apart, with 15 pixels between the caption and the
            // shortcut text.
            if (caption.find(u'\t') != std::u16string::npos)
                width += MeasureText(canvas, before, 0).cx + MeasureText(canvas, after, 0).cx + 15;
            else
                width += MeasureText(canvas, caption, 0).cx;
            width += ScaleForUi(7);
        }
        if (default_)
            canvas->Font()->SetStyle(style);
    }
    // Comes last, so that a handler sees the computed size and may replace it.
    if (OnMeasureItem)
        OnMeasureItem(this, canvas, height, width);
}

void TMenuItem::DrawItem(TCanvas* canvas, const RECT& itemRect, bool topLevel, UINT state) {
    const TMenuColors& colors = MenuColors();
    const bool selected = (state & kMenuItemSelected) != 0;
    TColor background, text;
    // A disabled item keeps the plain background even under the pointer.
    if ((state & (kMenuItemSelected | kMenuItemHot)) == 0 || !enabled_) {
        background = colors.Background;
        text = enabled_ ? colors.Text : colors.GrayText;
    } else {
        background = colors.Selection;
        text = colors.SelectionText;
    }
    // A ticked item keeps the row's own background, so that it never looks like the item under
    // the pointer: its picture stands in a frame of a darker shade of the selection colour.
    const COLORREF selection = ResolveColor(colors.Selection);
    // Eight tenths of each channel: 200 becomes 160.
    const COLORREF checkFrame =
        RGB(GetRValue(selection) * 8 / 10, GetGValue(selection) * 8 / 10, GetBValue(selection) * 8 / 10);
    // Set before the handler runs, so that its own drawing starts out with the row's colours.
    canvas->Brush()->SetColor(background);
    canvas->Font()->SetColor(text);
    if (OnDrawItem) {
        // The handler paints the whole row in place of the code below; just the frame of a ticked
        // item is added afterwards.
        OnDrawItem(this, canvas, selected, itemRect);
        if (checked_ && !selected) {
            canvas->Brush()->SetColor(static_cast<TColor>(checkFrame));
            canvas->FrameRect(itemRect);
            canvas->Brush()->SetColor(background);
        }
        return;
    }
    RECT rect = itemRect;
    canvas->FillRect(rect);
    const bool separator = IsSeparator();
    RECT column = rect;
    // The picture column is worked out first, because the caption starts from its right edge.
    if (!separator) {
        column.left = rect.left + EdgeWidth;
        int width = caption_.empty() ? (rect.bottom - rect.top) - 3 : SystemMenuHeight() - 2;
        // A bar entry without a picture has no column, which also means that no check mark is
        // drawn for it.
        if (topLevel && StripImageIndex < 0 && GlyphIndex < 0)
            width = 0;
        column.right = column.left + width;
        column.top = rect.top + 1;
        column.bottom = rect.bottom - 2;
        // The column shrinks by a pixel at the right and bottom, and shift moves the picture by
        // one, to sit inside the frame.
        if (checked_) {
            --column.right;
            --column.bottom;
        }
        if (width > 0 && (StripImageIndex >= 0 || GlyphIndex >= 0 || checked_)) {
            const int shift = checked_ ? 1 : 0;
            TMenuCommandBar& bar = MenuCommandBar();
            TBitmap* strip = bar.ToolbarImages();
            const int cell = bar.ToolbarImageSize();
            if (StripImageIndex >= 0) {
                if (strip && cell > 0) {
                    // Centred in the column: from 2 to 22 with a 16-pixel cell, x is (2 + 22 - 16)
                    // / 2 = 4, plus the shift.
                    int x = (column.left + column.right - cell) / 2 + shift;
                    int y = (column.top + column.bottom - cell) / 2 + shift;
                    // The strip holds square cells side by side: image 3 of 16-pixel cells covers
                    // x 48 to 64.
                    RECT source{StripImageIndex * cell, 0, StripImageIndex * cell + cell, cell};
                    canvas->CopyRect({x, y, x + cell, y + cell}, strip->GetCanvas(), source);
                }
                if (checked_ && !selected) {
                    canvas->Brush()->SetColor(static_cast<TColor>(checkFrame));
                    canvas->FrameRect(column);
                    canvas->Brush()->SetColor(background);
                }
            } else if (GlyphIndex < 0) {
                // The check mark: "a" of the Marlett symbol font.
                TFont saved;
                // The font is saved whole and put back after the mark, since the caption is drawn
                // later on the same canvas.
                saved.Assign(canvas->Font());
                canvas->Font()->SetName("Marlett");
                canvas->Font()->SetCharset(SYMBOL_CHARSET);
                canvas->Font()->SetSize(12);
                canvas->Font()->SetStyle(0);
                canvas->Brush()->SetStyle(bsClear);
                SIZE mark = canvas->TextExtent("a");
                canvas->TextOut((column.left + column.right - mark.cx) / 2, (column.top + column.bottom - mark.cy) / 2,
                                "a");
                canvas->Font()->Assign(&saved);
                canvas->Brush()->SetColor(background);
            } else if (TPNGImage* glyphs = SharedGlyphs(); glyphs && !glyphs->GetEmpty()) {
                int x = 0, width = 0;
                SharedGlyphCell(GlyphIndex, x, width);
                TBitmap glyph;
                // The row's background takes the place of the glyph's key colour, so the picture
                // blends into a plain or a highlighted row.
                PaintSharedGlyph(GlyphIndex, &glyph, background);
                int gx = (column.left + column.right - glyph.GetWidth()) / 2 + shift;
                int gy = (column.top + column.bottom - glyph.GetHeight()) / 2 + shift;
                canvas->Draw(gx, gy, &glyph);
            }
        }
    } else {
        column.right = rect.left - 4;
    }
    column.left -= 1;
    column.top -= 1;
    // The caption is placed from this widened edge: a column ending at 22 becomes 24, and the text
    // of a drop-down entry starts at 28.
    column.right += 2;
    column.bottom += 2;

    if (!caption_.empty() && !separator) {
        // Without themes a selected bar entry gets a sunken edge, and the others have their text
        // raised by one pixel.
        if (topLevel && !ThemesOn()) {
            if (selected)
                DrawEdge(canvas->GetHandle(), &rect, BDR_SUNKENOUTER, BF_RECT);
            else
                OffsetRect(&rect, 0, -1);
        }
        RECT textRect{column.right + (topLevel ? 2 : 4), rect.top, rect.right - 1, rect.bottom};
        UINT format = DT_SINGLELINE;
        // The underlines of access keys are hidden in a main menu if the system asks for it and
        // the user has keyboard cues switched off. If the setting cannot be read they stay
        // visible.
        if ((state & kMenuItemNoAccel) && dynamic_cast<TMainMenu*>(ParentMenu())) {
            BOOL cues = TRUE;
            if (SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0) && !cues)
                format |= DT_HIDEPREFIX;
        }
        TFontStyles style = canvas->Font()->Style();
        if (default_)
            canvas->Font()->SetStyle(style | fsBold);
        canvas->Brush()->SetStyle(bsClear);
        std::u16string caption = Utf8ToWide(caption_);
        // A lone "&" is a prefix with nothing after it; the added space gives DrawTextW a
        // character whose height it can measure.
        std::u16string measured = caption == u"&" ? caption + u" " : caption;
        SIZE size = MeasureText(canvas, measured, format);
        // Centred vertically: a row from 100 to 120 and a text 14 high give a top of 103.
        textRect.top = rect.top + ((rect.bottom - rect.top) - size.cy) / 2;
        textRect.bottom = textRect.top + size.cy;
        if (topLevel && selected && !IsWinXPOrLater)
            OffsetRect(&textRect, 1, 0);
        HDC dc = canvas->GetHandle();
        std::u16string before, after;
        SplitAtTab(caption, before, after);
        if (caption.find(u'\t') != std::u16string::npos) {
            DrawTextW(dc, before.c_str(), static_cast<int>(before.size()), &textRect, format);
            RECT right = textRect;
            // The shortcut text is right-aligned and ends 20 pixels before the edge of the item.
            right.right = itemRect.right - 20;
            DrawTextW(dc, after.c_str(), static_cast<int>(after.size()), &right, format | DT_RIGHT);
        } else {
            DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &textRect, format);
        }
        // Takes the default item's bold off again, so that it does not reach the sub-menu arrow or
        // the caller.
        canvas->Font()->SetStyle(style);
        canvas->Brush()->SetColor(background);
    }
    if (separator) {
        // Starts halfway down the 8 units that MeasureItem gives a separator.
        RECT line{itemRect.left, itemRect.top + ScaleForUi(4), itemRect.right, itemRect.bottom};
        DrawEdge(canvas->GetHandle(), &line, EDGE_ETCHED, BF_TOP);
    }
    if (!topLevel && !items_.empty()) {
        // The sub-menu arrow: "8" of the Marlett symbol font at the right edge.
        TFont saved;
        saved.Assign(canvas->Font());
        canvas->Font()->SetName("Marlett");
        canvas->Font()->SetCharset(SYMBOL_CHARSET);
        canvas->Font()->SetStyle(0);
        canvas->Brush()->SetStyle(bsClear);
        RECT arrow = itemRect;
        DrawTextW(canvas->GetHandle(), u"8", 1, &arrow, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        canvas->Font()->Assign(&saved);
        canvas->Brush()->SetColor(background);
    }
}

// ---- TMenu

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {
    // Lets ParentMenu find this menu from any depth of the tree.
    items_->Menu = this;
    // Changes from the whole tree arrive here. The virtual ItemsChanged lets the menu kind react,
    // and a main menu's window is told as well.
    items_->OnChange = [this](TMenuItem*, bool) {
        ItemsChanged();
        if (window_ && dynamic_cast<TMainMenu*>(this))
            SendMessageW(window_, CM_MENUCHANGED, 0, 0);
    };
}

TMenu::~TMenu() {
    // The root item is owned by this menu and goes with its components; it must not call
    // back into a menu that is half gone.
    items_->OnChange = nullptr;
    items_->Menu = nullptr;
    // Done here and not left to the base class, so that the root's tree goes while the menu's own
    // part still exists.
    DestroyComponents();
}

void TMenu::SetWindow(HWND window) {
    window_ = window;
    // Records the bar as it stands now, so that the next change is compared with what this window
    // already shows.
    RefreshSignature();
}

TMenuItem* TMenu::LookUpItem(UINT_PTR value, bool byHandle) const {
    // A depth-first search with its own stack. Children are pushed last to first and so come out
    // in menu order: with A holding B and C, followed by D, the visits are root, A, B, C, D. By
    // handle, an item without a platform menu cannot match.
    std::vector<TMenuItem*> pending{items_};
    while (!pending.empty()) {
        TMenuItem* item = pending.back();
        pending.pop_back();
        if (byHandle ? (item->Handle() && reinterpret_cast<UINT_PTR>(item->Handle()) == value)
                     : item->MenuId() == value)
            return item;
        for (int i = item->GetCount() - 1; i >= 0; --i)
            pending.push_back(item->GetItem(i));
    }
    return nullptr;
}

bool TMenu::OwnsMenu(HMENU menu) const {
    return menu && LookUpItem(reinterpret_cast<UINT_PTR>(menu), true) != nullptr;
}

bool TMenu::ClickById(UINT id) {
    TMenuItem* item = LookUpItem(id, false);
    // The root has an id like the other items but is no entry, so a command cannot mean it.
    if (!item || item == items_)
        return false;
    item->Click();
    // True even when the item is disabled and nothing ran: the id has been claimed, and the caller
    // stops searching.
    return true;
}

bool TMenu::ClickSubmenuOwner(HMENU menu) {
    // The root counts here, unlike in ClickById: its handle is that of the whole menu, and its
    // click announces that the menu opens.
    TMenuItem* item = LookUpItem(reinterpret_cast<UINT_PTR>(menu), true);
    if (!item)
        return false;
    item->Click();
    return true;
}

TMenuItem* TMenu::AddSeparator() {
    // Owned by the main form if there is one, otherwise by this menu.
    auto* item = new TMenuItem(App && App->MainWindowForm ? static_cast<TComponent*>(App->MainWindowForm) : this);
    item->SetCaption("-");
    items_->Add(item);
    return item;
}

bool TMenu::RefreshSignature() {
    // A text made of the top-level entries, used to tell whether the bar looks different. An entry
    // whose text reads "Edit", disabled and grayed, adds "Edit$#;". The result is kept to 511
    // characters, and a menu without a handle gives an empty one.
    std::string signature;
    if (HMENU menu = items_->Handle()) {
        const int count = GetMenuItemCount(menu);
        for (int i = 0; i < count && signature.size() < 507; ++i) {
            char text[512] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), text, static_cast<int>(sizeof text - signature.size()),
                           MF_BYPOSITION);
            UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            if (state & MF_POPUP)
                state &= 0xFF;  // the high byte counts the sub-menu's items
            signature += text;
            if (state & MF_DISABLED)
                signature += '$';
            if (state & MF_MENUBREAK)
                signature += '@';
            if (state & MF_GRAYED)
                signature += '#';
            signature += ';';
        }
        if (signature.size() > 511)
            signature.resize(511);
    }
    if (signature == signature_)
        return false;
    signature_ = signature;
    return true;
}

// Windows cannot match keys to owner-drawn entries by itself and asks through WM_MENUCHAR. The
// answer holds platform positions, which leave hidden items out. A result of 0 tells Windows to
// ignore the key.
LRESULT TMenu::MenuChar(char16_t ch, HMENU menu) {
    const int count = GetMenuItemCount(menu);
    if (count <= 0)
        return 0;
    struct Entry {
        TMenuItem* item;
        bool disabled;
    };
    // One entry per platform position, with a null item where the entry is not ours, so that an
    // index can be returned as a position.
    std::vector<Entry> entries;
    int highlighted = -1;
    for (int i = 0; i < count; ++i) {
        UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        TMenuItem* item;
        if (state & MF_POPUP) {
            state &= 0xFF;
            // An entry with a sub-menu yields no id from GetMenuItemID, so it is found by the
            // sub-menu's handle instead.
            item = LookUpItem(reinterpret_cast<UINT_PTR>(GetSubMenu(menu, i)), true);
        } else {
            item = LookUpItem(GetMenuItemID(menu, i), false);
        }
        if ((state & MF_HILITE) && highlighted < 0)
            highlighted = i;
        entries.push_back({item, (state & (MF_DISABLED | MF_GRAYED)) != 0});
    }
    // The accelerators first: a disabled one before any enabled match blocks the key.
    std::vector<int> matches;
    for (int i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        if (!e.item || !IsAccelChar(ch, Utf8ToWide(e.item->Caption())))
            continue;
        if (e.disabled) {
            // Once an enabled match has been found, disabled ones are passed over instead of
            // blocking the key.
            if (matches.empty())
                return MakeMenuCharResult(0, MNC_IGNORE);
            continue;
        }
        matches.push_back(i);
    }
    if (!matches.empty())
        return ChooseMatch(matches, highlighted);
    // Then the first letters of the captions.
    for (int i = 0; i < count; ++i) {
        // Reached when no accelerator matched. The first character is compared without regard to
        // case, by the rules of the user's locale.
        const Entry& e = entries[i];
        if (!e.item || e.item->IsSeparator())
            continue;
        std::u16string caption = Utf8ToWide(e.item->Caption());
        if (caption.empty() ||
            CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, caption.data(), 1, &ch, 1) != CSTR_EQUAL)
            continue;
        // Stricter than the first pass: a disabled entry closes the menu even if an enabled one
        // matched before it.
        if (e.disabled)
            return MakeMenuCharResult(0, MNC_CLOSE);
        matches.push_back(i);
    }
    return matches.empty() ? 0 : ChooseMatch(matches, highlighted);
}

// ---- TMainMenu

void TMainMenu::ItemsChanged() {
    // A change inside a sub-menu leaves the top level as it was and so costs no redraw. Without a
    // window the signature is not touched; SetWindow takes it later.
    if (Window() && RefreshSignature())
        DrawMenuBar(Window());
}

void TMainMenu::SetBackgroundBrush() {
    // Static because the menu keeps just the brush handle, which has to outlive this call. The
    // colour is read now, so after a change of MenuColors this must be called again.
    static TBrush brush;
    brush.SetColor(MenuColors().Background);
    MENUINFO info;
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = brush.GetHandle();
    SetMenuInfo(Handle(), &info);
}

// ---- TPopupMenu and the pop-up list

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {
    // The root's click is the notice that the menu opens; Popup has given it already.
    Items()->OnClick = [this](TObject*) {
        // showing_ is set while Popup tracks the menu, which keeps OnPopup from running twice for
        // one opening.
        if (OnPopup && !showing_)
            OnPopup(this);
    };
    TPopupList& list = PopupList();
    // The shared window must exist before a menu is measured or tracked, so the first menu creates
    // it.
    if (list.Menus.empty() && !list.Window)
        list.Window = CreateUtilityWindow(PopupListProc);
    list.Menus.push_back(this);
    SetWindow(App ? App->Handle : nullptr);
}

TPopupMenu::~TPopupMenu() {
    TPopupList& list = PopupList();
    list.Menus.erase(std::remove(list.Menus.begin(), list.Menus.end(), this), list.Menus.end());
    if (list.Menus.empty() && list.Window) {
        DestroyUtilityWindow(list.Window);
        list.Window = nullptr;
        // With the window gone no WM_EXITMENULOOP can arrive, so the flag is reset by hand.
        list.InMenuLoop = false;
    }
    // The menu is a component too and may itself be recorded as an invoker.
    ForgetMenuInvoker(this);
}

// Predicts the size of the open menu, so that Popup can place it beforehand. Unscaled on Vista or
// later, three items of 100 × 20 give a column of 112 × 60 and a result of 122 × 70.
SIZE TPopupMenu::EstimateSize() {
    HWND window = PopupListWindow();
    HDC dc = GetDC(window);
    TCanvas canvas;
    canvas.SetHandle(dc);
    SelectMenuFont(&canvas);
    const int between = ScaleForUi(IsVistaOrLater ? 6 : 4);
    const int last = ScaleForUi(IsVistaOrLater ? 10 : 8);
    int totalWidth = 0, totalHeight = 0, columnWidth = 0, columnHeight = 0;
    bool any = false;
    for (int i = 0; i < Items()->GetCount(); ++i) {
        TMenuItem* item = Items()->GetItem(i);
        if (!item->Visible())
            continue;
        int width = 0, height = 0;
        item->MeasureItem(&canvas, width, false, height);
        // A break closes the current column and adds its width to the total. On the first visible
        // item it is ignored, as there is no column to close yet.
        if (item->Break() && any) {
            totalWidth += between + columnWidth;
            totalHeight = std::max(totalHeight, columnHeight + between);
            columnWidth = columnHeight = 0;
        } else {
            width += ScaleForUi(12);
        }
        columnWidth = std::max(columnWidth, width);
        columnHeight += height;
        any = true;
    }
    totalWidth += last + columnWidth;
    totalHeight = std::max(totalHeight, columnHeight + last);
    // The canvas lets go of the device context before it is released.
    canvas.SetHandle(nullptr);
    ReleaseDC(window, dc);
    return {totalWidth, totalHeight};
}

void TPopupMenu::Popup(int x, int y) {
    // Comes before the visibility test and the measuring, because the handler may add, hide or
    // rename items.
    if (OnPopup)
        OnPopup(this);
    bool anyVisible = false;
    for (int i = 0; i < Items()->GetCount(); ++i)
        anyVisible = anyVisible || Items()->GetItem(i)->Visible();
    if (!anyVisible)
        return;
    SIZE size = EstimateSize();
    // Kept inside the work area of the monitor under the point.
    MONITORINFO monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // With a work area of 0 to 1920 and a width of 300, x = 1800 becomes 1620. The left limit is
    // applied last, so a menu wider than the screen starts at the left edge.
    x = std::max(std::min(x, static_cast<int>(work.right) - size.cx), static_cast<int>(work.left));
    if (auto* control = dynamic_cast<TControl*>(InvokingControl)) {
        int top = control->ClientToScreenPoint({0, 0}).y;
        if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->HasWindow()) {
            RECT bounds;
            GetWindowRect(windowed->Handle(), &bounds);
            top = bounds.top;
        }
        // Moves up if the menu fits above the control but not below y: top 900, y 930, height 200
        // and a work area ending at 1040 give y = 700.
        if (size.cy < top - work.top && y + size.cy > work.bottom)
            y = top - size.cy;  // opens above the control
    }
    showing_ = true;
    // Returns when the menu has closed. Its messages go to the shared window and not to the
    // invoking control.
    TrackPopupMenu(Handle(), TPM_RIGHTBUTTON, x, y, 0, PopupListWindow(), nullptr);
    showing_ = false;
}

HWND PopupListWindow() {
    return PopupList().Window;
}

// Has to be called for a component that is going away; otherwise the two globals and the menus
// would keep pointers to it.
void ForgetMenuInvoker(TComponent* component) {
    if (LastInvokingControl == component)
        LastInvokingControl = nullptr;
    if (OpenDropDownControl == component)
        OpenDropDownControl = nullptr;
    for (TPopupMenu* menu : PopupList().Menus)
        if (menu->InvokingControl == component)
            menu->InvokingControl = nullptr;
}

const std::vector<TPopupMenu*>& PopupMenus() {
    return PopupList().Menus;
}

bool PopupMenuLoopActive() {
    return PopupList().InMenuLoop;
}

bool DrawMenuItemMessage(TMenu* menu, const DRAWITEMSTRUCT& draw, bool topLevelOfBar) {
    TMenuItem* item = menu->LookUpItem(draw.itemID, false);
    // False means the id is not an entry of this menu, and the caller goes on to the next one.
    if (!item || item == menu->Items())
        return false;
    // An entry belongs to the bar itself just when its parent is the root; deeper items of a main
    // menu are drawn as drop-down entries.
    const bool topLevel = topLevelOfBar && item->Parent() == menu->Items();
    HDC dc = draw.hDC;
    int saved = SaveDC(dc);
    {
        TCanvas canvas;
        canvas.SetHandle(dc);
        SelectMenuFont(&canvas);
        item->DrawItem(&canvas, draw.rcItem, topLevel, draw.itemState);
        // Detached before RestoreDC, so that the canvas does not touch the context after its state
        // has been put back.
        canvas.SetHandle(nullptr);
    }
    RestoreDC(dc, saved);
    if (item->GetCount() > 0) {
        // Keeps the platform's own arrow off the program's.
        const RECT& r = draw.rcItem;
        // Must follow RestoreDC, which would bring back the old clipping. The excluded square is
        // as wide as the row is high: a row 22 high ending at 200 loses x from 178 on.
        ExcludeClipRect(dc, r.right - (r.bottom - r.top), r.top, r.right, r.bottom);
    }
    return true;
}

bool MeasureMenuItemMessage(TMenu* menu, MEASUREITEMSTRUCT& measure, bool topLevelOfBar) {
    TMenuItem* item = menu->LookUpItem(measure.itemID, false);
    if (!item || item == menu->Items())
        return false;
    // The window just supplies a device context to measure in; a program without pop-up menus uses
    // the menu's own window.
    HWND window = PopupListWindow() ? PopupListWindow() : menu->Window();
    HDC dc = GetDC(window);
    int width = 0, height = 0;
    {
        TCanvas canvas;
        canvas.SetHandle(dc);
        SelectMenuFont(&canvas);
        item->MeasureItem(&canvas, width, topLevelOfBar && item->Parent() == menu->Items(), height);
        canvas.SetHandle(nullptr);
    }
    ReleaseDC(window, dc);
    // A separator's width of -2 would turn into a huge number as a UINT.
    measure.itemWidth = static_cast<UINT>(std::max(width, 0));
    measure.itemHeight = static_cast<UINT>(std::max(height, 0));
    return true;
}

namespace {

LRESULT PopupListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TPopupList& list = PopupList();
    // A handler may free menus: work on a copy of the list.
    std::vector<TPopupMenu*> menus = list.Menus;
    switch (msg) {
    case WM_DRAWITEM: {
        const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // The menus are asked from the newest to the oldest. Their ids come from one table, so no
        // two live items answer to the same one.
        for (auto it = menus.rbegin(); it != menus.rend(); ++it)
            if (DrawMenuItemMessage(*it, draw, false))
                return TRUE;
        break;
    }
    case WM_MEASUREITEM: {
        auto& measure = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        for (auto it = menus.rbegin(); it != menus.rend(); ++it)
            if (MeasureMenuItemMessage(*it, measure, false))
                return TRUE;
        break;
    }
    case WM_COMMAND:
        // Returns as soon as a menu has taken the command, so no further pointer of the copy is
        // used after a handler that may have freed menus.
        for (TPopupMenu* menu : menus)
            if (menu->ClickById(LOWORD(wParam)))
                return 0;
        break;
    case WM_INITMENUPOPUP:
        // A menu about to open is reported by its handle. For the root of a pop-up menu this ends
        // in its OnPopup.
        for (TPopupMenu* menu : menus)
            if (menu->ClickSubmenuOwner(reinterpret_cast<HMENU>(wParam)))
                return 0;
        break;
    case WM_MENUCHAR: {
        auto menu = reinterpret_cast<HMENU>(lParam);
        for (auto it = menus.rbegin(); it != menus.rend(); ++it)
            if ((*it)->Items()->Handle() == menu || (*it)->OwnsMenu(menu))
                return (*it)->MenuChar(static_cast<char16_t>(LOWORD(wParam)), menu);
        break;
    }
    case WM_ENTERMENULOOP:
        list.InMenuLoop = true;
        break;
    case WM_EXITMENULOOP:
        for (TPopupMenu* menu : menus) {
            if (!menu->InvokingControl)
                continue;
            // Repainted while InvokingControl is still set; after that the control is remembered
            // as the last invoker and the link is cut.
            MenuCommandBar().RepaintToolbarButton(menu->InvokingControl);
            LastInvokingControl = menu->InvokingControl;
            menu->InvokingControl = nullptr;
            OpenDropDownControl = nullptr;
        }
        list.InMenuLoop = false;
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

// ---- Shortcuts

TShortCut MakeShortCut(WORD key, TShiftState shift) {
    // A shortcut has one byte for the key, and 0 means none. The modifiers are set as flags beside
    // it, and ShortcutLabel takes the key back with & 0xFF.
    if (key > 0xFF)
        return 0;
    TShortCut result = key;
    if (shift & ssShift)
        result |= scShift;
    if (shift & ssCtrl)
        result |= scCtrl;
    if (shift & ssAlt)
        result |= scAlt;
    return result;
}

void RecordShortcutKeyboardLayout() {
    // Fixes the layout of the calling thread, so that later labels do not change when the user
    // switches layouts.
    g_shortcutLayout = GetKeyboardLayout(0);
}

std::string ShortcutLabel(TShortCut shortcut) {
    const int key = shortcut & 0xFF;
    static const char* const kNavigation[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
    std::string text;
    switch (key) {
    case 8: text = "BkSp"; break;
    case 9: text = "Tab"; break;
    case 13: text = "Enter"; break;
    case 27: text = "Esc"; break;
    case 19: text = "Pause"; break;
    case 12: text = "5 (NumPad)"; break;
    case 45: text = "Ins"; break;
    case 46: text = "Del"; break;
    case 106: text = "*"; break;
    case 107: text = "+"; break;
    case 109: text = "-"; break;
    case 111: text = "/"; break;
    default:
        if (key >= 32 && key <= 40) {
            // Codes 32 to 40 follow one another in the order of the table: 33 is "PgUp" and 40 is
            // "Down".
            text = kNavigation[key - 32];
        } else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
            // The key codes of digits and letters equal their character codes.
            text = static_cast<char>(key);
        } else if (key >= 96 && key <= 105) {
            // Code 99 gives '0' + 3 = "3", which becomes "3 (NumPad)" below.
            text = static_cast<char>('0' + key - 96);
        } else if (key >= 112 && key <= 135) {
            // 112 gives "F1" and 135 gives "F24".
            text = "F" + std::to_string(key - 111);
        } else {
            HKL layout = g_shortcutLayout ? g_shortcutLayout : GetKeyboardLayout(0);
            // Other keys depend on the layout: the code is turned into a scan code, and the system
            // is asked for that key's name.
            UINT scan = MapVirtualKeyExA(static_cast<UINT>(key), MAPVK_VK_TO_VSC, layout);
            if (scan) {
                char name[64] = {};
                // The function expects the scan code in bits 16 to 23, as in the lParam of a key
                // message.
                GetKeyNameTextA(static_cast<LONG>(scan << 16), name, sizeof name);
                text = name;
                // A number pad key not handled above is accepted with a one-character name; a
                // longer one is dropped and the key stays unnamed.
                if (key >= 96 && key <= 111 && text.size() != 1)
                    text.clear();
            } else if (key != 0 && (key < 96 || key > 111)) {
                // A key without a scan code is shown as the character of the same code. Code 0 and
                // the number pad are left out and give no text.
                text = WideToUtf8(std::u16string(1, static_cast<char16_t>(key)));
            }
        }
    }
    if (key >= 96 && key <= 111 && !text.empty())
        text += " (NumPad)";
    // Each prefix goes in front of the last, so adding Alt first and Ctrl last reads
    // "Ctrl+Shift+Alt+S".
    if (shortcut & scAlt)
        text = "Alt+" + text;
    if (shortcut & scShift)
        text = "Shift+" + text;
    if (shortcut & scCtrl)
        text = "Ctrl+" + text;
    return text;
}
