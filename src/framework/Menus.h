// Menus: trees of TMenuItem components under a TMenu, put into the platform's menus with every
// item owner-drawn by the program (glyph column, shortcut column, bold default items, etched
// separators, the sub-menu arrow); the menu bar of a form (TMainMenu) and context menus shown
// at a point (TPopupMenu), which share one hidden window for their drawing, measuring and
// command messages; the menu-id table; shortcut texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/controls/Controls.h"
#include "platform/Menus.h"
#include "platform/SysColors.h"

class TMenu;
class TMenuItem;
class TBitmap;

// A form's window is told with this message that its menu bar's items changed.
inline constexpr UINT CM_MENUCHANGED = 0xB015;

// Draw-item states as the platform hands them over.
inline constexpr UINT kMenuItemSelected = ODS_SELECTED;
inline constexpr UINT kMenuItemHot = ODS_HOTLIGHT;
inline constexpr UINT kMenuItemNoAccel = ODS_NOACCEL;

using TMenuChangeEvent = std::function<void(TMenuItem* sender, bool rebuild)>;
using TMenuDrawItemEvent = std::function<void(TMenuItem* item, TCanvas* canvas, bool selected, const RECT& rect)>;
using TMenuMeasureItemEvent = std::function<void(TMenuItem* item, TCanvas* canvas, int& height, int& width)>;

extern const TClass TMenuItemClass;
// Registers the menu classes for form resources.
void RegisterMenuClasses();

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    const TClass* ClassType() const override { return &TMenuItemClass; }

    // Sub-items. Add and Insert make this item their parent; Delete and Remove only detach
    // (the owner still frees the item).
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Delete(int index);
    void Remove(TMenuItem* item);
    int GetCount() const { return static_cast<int>(items_.size()); }
    TMenuItem* GetItem(int index) const { return items_[index]; }
    int IndexOf(const TMenuItem* item) const;

    // UTF-8; "-" makes a separator, a Tab starts the shortcut text.
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    void SetCaptionW(const std::u16string& caption);
    bool IsSeparator() const { return caption_ == "-"; }
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    // 0 none, 1 a new column, 2 a new column with a bar.
    std::uint8_t Break() const { return break_; }
    void SetBreak(std::uint8_t value);

    // The platform menu of the sub-items: none until asked for, made and filled on first use.
    HMENU Handle() const { return handle_; }
    HMENU MenuHandle();
    // Empties the platform menu and puts the visible sub-items into it again.
    void RefillMenu();
    std::uint16_t MenuId() const { return menuId_; }
    TMenuItem* Parent() const { return parent_; }
    // The menu the item's tree belongs to (through the root item), or nil.
    TMenu* ParentMenu() const;

    // Sizes the item on a canvas holding the menu font (Width and height out).
    void MeasureItem(TCanvas* canvas, int& width, bool topLevel, int& height);
    virtual void DrawItem(TCanvas* canvas, const RECT& rect, bool topLevel, UINT state);
    // Tells the parent chain of a change; rebuild asks the parent to refill its menu.
    virtual void ItemsChanged(bool rebuild);
    // Runs OnClick when enabled.
    virtual void Click();

    TMenu* Menu = nullptr;  // set on a menu's root item only
    TMenuChangeEvent OnChange;  // installed by the parent (or the menu on the root)
    TNotifyEvent OnClick;
    TMenuDrawItemEvent OnDrawItem;  // replaces the built-in drawing
    TMenuMeasureItemEvent OnMeasureItem;
    int StripImageIndex = -1;  // cell of the toolbar pictures, -1 none
    int GlyphIndex = -1;       // glyph of the shared glyph strip, -1 none
    std::int32_t Tag = 0;      // the owner's number for the item (the program: its command)

private:
    void ChildChanged(TMenuItem* child, bool rebuild);
    void Attach(TMenuItem* item, int index);
    void Detach(int index);
    // The item's state bits as the platform menu keeps them.
    UINT MenuState() const;

    std::string caption_;
    HMENU handle_ = nullptr;
    bool checked_ = false;
    bool enabled_ = true;
    bool default_ = false;
    bool visible_ = true;
    std::uint8_t break_ = 0;
    std::uint16_t menuId_ = 0;
    std::vector<TMenuItem*> items_;  // not owned: freed with this item, owned by the owner
    TMenuItem* parent_ = nullptr;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;

    // The root item (owned by the menu); its sub-items are the menu's entries.
    TMenuItem* Items() const { return items_; }
    HMENU Handle() { return items_->MenuHandle(); }
    HWND Window() const { return window_; }
    void SetWindow(HWND window);
    // The item whose menu id (or, by handle, whose platform menu) is the value, depth first.
    TMenuItem* LookUpItem(UINT_PTR value, bool byHandle) const;
    // Clicks the item with the menu id; false when the menu has none.
    bool ClickById(UINT id);
    // Clicks the item that owns the sub-menu that is about to open; false when none does.
    bool ClickSubmenuOwner(HMENU menu);
    // Appends a separator item owned by the main window's form.
    TMenuItem* AddSeparator();
    // The WM_MENUCHAR answer for a character typed in the platform menu (this menu's or one
    // of its sub-menus).
    LRESULT MenuChar(char16_t ch, HMENU menu);
    // Whether the platform menu is this menu's or one of its sub-menus.
    bool OwnsMenu(HMENU menu) const;
    virtual void ItemsChanged() {}
    // The top-level texts and states as last drawn.
    const std::string& Signature() const { return signature_; }

protected:
    // Reads the top-level entries' texts and states; true when they differ from those stored.
    bool RefreshSignature();

private:
    TMenuItem* items_;
    HWND window_ = nullptr;
    std::string signature_;
};

class TMainMenu : public TMenu {
public:
    using TMenu::TMenu;
    // Redraws the bar when its top-level texts or states changed.
    void ItemsChanged() override;
    // The program's menu background brush behind every item.
    void SetBackgroundBrush();
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    // Runs the pop-up event, then shows the menu at a screen point (nothing without items).
    virtual void Popup(int x, int y);
    // The size the platform will give the menu, from measuring every visible item.
    SIZE EstimateSize();

    // Called before the menu shows and when its root item is clicked.
    TNotifyEvent OnPopup;
    // The component the menu was opened for; cleared when the menu loop ends.
    TComponent* InvokingControl = nullptr;

private:
    bool showing_ = false;  // inside Popup, which ran the pop-up event already
};

// Draws, measures, finds and clicks items for a platform message sent about a menu; true when
// the menu knows the item. A form with a menu bar passes its own messages here.
bool DrawMenuItemMessage(TMenu* menu, const DRAWITEMSTRUCT& draw, bool topLevelOfBar);
bool MeasureMenuItemMessage(TMenu* menu, MEASUREITEMSTRUCT& measure, bool topLevelOfBar);

// The hidden window that receives the messages of every pop-up menu (nil while none exists),
// and the registered pop-up menus, oldest first.
HWND PopupListWindow();
const std::vector<TPopupMenu*>& PopupMenus();
// Whether a menu loop of the pop-up window is running.
bool PopupMenuLoopActive();

// ---- The menu-id table

// The lowest free id (never 0 once taken), and its release.
std::uint16_t AllocateMenuId();
void ReleaseMenuId(std::uint16_t id);

// ---- Shortcuts: the virtual key in the low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt

using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
// 0 when the key does not fit in a byte.
TShortCut MakeShortCut(WORD key, TShiftState shift);
// "Ctrl+Shift+Alt+K", "7 (NumPad)", "Del" …; UTF-8.
std::string ShortcutLabel(TShortCut shortcut);
// Records the keyboard layout whose key names the shortcut texts use (start-up).
void RecordShortcutKeyboardLayout();

// ---- What menus ask of the command bar

// The command bar installs its own at start-up; the default has no toolbar pictures and
// repaints nothing.
class TMenuCommandBar {
public:
    virtual ~TMenuCommandBar() = default;
    // The toolbar picture strip (picture i at x = i × cell size) and its square cell; nil and
    // 0 without pictures. The strip stays the command bar's.
    virtual TBitmap* ToolbarImages() { return nullptr; }
    virtual int ToolbarImageSize() { return 0; }
    // A pop-up opened for the component ended; repaints it when it is a toolbar button.
    virtual void RepaintToolbarButton(TComponent* component) {}
};
TMenuCommandBar& MenuCommandBar();
void SetMenuCommandBar(TMenuCommandBar* commandBar);  // nil restores the default

// The component the last pop-up menu was opened for, and the toolbar control whose drop-down
// is open; both written when a menu loop ends.
extern TComponent* LastInvokingControl;
extern TControl* OpenDropDownControl;
// A component going away: the pop-up menus and the variables above let go of it.
void ForgetMenuInvoker(TComponent* component);

// The colours items are drawn with; the interface settings replace the system colours here.
struct TMenuColors {
    TColor Background = static_cast<TColor>(0x80000000u | COLOR_MENU);
    TColor Text = static_cast<TColor>(0x80000000u | COLOR_MENUTEXT);
    TColor GrayText = static_cast<TColor>(0x80000000u | COLOR_GRAYTEXT);
    TColor Selection = static_cast<TColor>(0x80000000u | COLOR_HIGHLIGHT);
    TColor SelectionText = static_cast<TColor>(0x80000000u | COLOR_HIGHLIGHTTEXT);
};
TMenuColors& MenuColors();
