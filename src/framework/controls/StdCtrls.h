// Standard controls: the system's EDIT, COMBOBOX, BUTTON, LISTBOX, SCROLLBAR and STATIC
// classes wrapped as windowed controls, a group frame the program paints itself, and the
// string-list adapters through which the items of combo boxes and list boxes are reached.
// Items, top index and item index are kept by the window; while it is re-created they wait in
// a string list of the control.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/controls/Controls.h"
#include "framework/controls/ScrollingControls.h"
#include "framework/StringLists.h"
#include "platform/OwnerDraw.h"

// Notifications reflected from a parent to the control they concern.
inline constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
inline constexpr UINT CN_NOTIFY = CN_BASE + WM_NOTIFY;
inline constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
inline constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
inline constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
inline constexpr UINT CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM;

// Owner drawing: the item, its rectangle and the ODS_ state bits; measuring may change the height.
using TDrawItemEvent = std::function<void(TWinControl* control, int index, const RECT& rect, UINT state)>;
using TMeasureItemEvent = std::function<void(TWinControl* control, int index, int& height)>;

// The interface scaling of pixel sizes (interface font height / 13 when that height is 14 or
// more). The shell installs it at start-up; until then sizes stay as they are.
int UiScaled(int size);
void SetUiScaler(int (*scaler)(int size));  // nil restores the identity

// The width of a text in a control's font, measured on the main form's window when there is
// one, else on the control's own.
int MeasureTextWidth(TWinControl* control, const std::u16string& text);

// The published classes, registered by RegisterStdControls.
extern const TClass TGroupBoxClass;
extern const TClass TEditClass;
extern const TClass TMemoClass;
extern const TClass TComboBoxClass;
extern const TClass TButtonControlClass;
extern const TClass TButtonClass;
extern const TClass TCheckRadBoxClass;
extern const TClass TCheckBoxClass;
extern const TClass TColorCheckBoxClass;
extern const TClass TRadioButtonClass;
extern const TClass TColorRadioButtonClass;
extern const TClass TListBoxClass;
extern const TClass TScrollBarClass;
extern const TClass TLabelClass;
extern const TClass TNonDlgLabelClass;
void RegisterStdControls();

class TListBox;

// A frame with a caption around a group of controls.
class TGroupBox : public TCustomControl {
public:
    explicit TGroupBox(TComponent* owner);
    const TClass* ClassType() const override { return &TGroupBoxClass; }

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void AlignChildren(TControl* moving, RECT& rect) override;
    void Paint(HDC dc) override;
    int CaptionHeight();
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);
    const TClass* ClassType() const override { return &TEditClass; }

    void SelectAll();
    int SelStart();
    int SelLength();
    void SetSelStart(int start);
    void SetSelLength(int length);
    std::u16string SelTextW();
    std::string SelText();
    void ReplaceSelection(const std::u16string& text);
    void Clear() { SetTextW(u""); }

    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool IsEditTarget() const override { return !readOnly_; }
    bool AutoHeight() const { return autoHeight_; }
    void SetAutoHeight(bool value);
    // A control that captures key combinations: buttons and labels leave its keys alone.
    virtual bool CapturesKeys() const { return false; }

    bool AutoSelect = true;
    bool FullTextHint = false;
    TNotifyEvent OnChange;
    TListBox* LinkedListBox = nullptr;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    virtual void Change();
    void FitHeight();
    // Moves the linked list box's selection for a steering key; true when the key was used.
    bool SteerLinkedList(WORD key, TShiftState shift);

    int maxLength_ = 0;
    char passwordChar_ = 0;
    bool readOnly_ = false;
    bool autoHeight_ = true;
    bool creating_ = false;
};

enum TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TEdit {
public:
    explicit TMemo(TComponent* owner);
    const TClass* ClassType() const override { return &TMemoClass; }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;

    TScrollStyle scrollBars_ = ssNone;
};

class TComboBox;
// The items of a combo or list box: its window's items once the control has a window, the
// control's kept list before. The two kinds differ in their messages and in what they keep.
class TWindowItemStrings : public TStrings {
public:
    struct Messages {
        UINT count, textLength, text, add, insert;
    };
    int GetCount() const override;
    std::u16string GetWide(int index) const override;
    int Add(std::string_view s) override;
    int AddWide(std::u16string_view s) override;
    void InsertWide(int index, std::u16string_view s) override;
    void SetUpdateState(bool updating) override;

protected:
    TWindowItemStrings(TWinControl* control, const Messages& messages) : control_(control), messages_(messages) {}
    // The control's window, made when the control is placed; nil while it cannot be.
    HWND ItemsWindow() const;
    virtual TStringList& Kept() const = 0;

private:
    TWinControl* control_;
    const Messages& messages_;
};

class TComboBoxStrings : public TWindowItemStrings {
public:
    explicit TComboBoxStrings(TComboBox* combo);
    void* GetObject(int index) const override;
    void PutObject(int index, void* object) override;
    void Delete(int index) override;
    void Clear() override;

private:
    TStringList& Kept() const override;
    TComboBox* combo_;
};

enum TComboBoxStyle : std::uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);
    const TClass* ClassType() const override { return &TComboBoxClass; }
    ~TComboBox() override;

    int GetItemIndex();
    void SetItemIndex(int index);
    bool GetDroppedDown();
    void SetDroppedDown(bool value);
    std::u16string GetSelectedTextW();
    std::string GetSelectedText();
    void* GetSelectedObject();
    int SelLength();
    void SetSelLength(int length);
    // Replaces the selected text of the edit part (drop-down and simple styles only).
    void ReplaceSelection(const std::u16string& text);
    void Clear();
    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TComboBoxStyle Style() const { return style_; }
    bool IsEditTarget() const override { return style_ == csDropDown; }
    void SetStyle(TComboBoxStyle value);
    int ItemHeight();
    void SetItemHeight(int value);
    void Loaded() override;

    TComboBoxStrings Items{this};
    TControlCanvas Canvas{this};
    int DropDownCount = 30;
    TNotifyEvent OnChange, OnDropDown, OnPaste;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    // The edit child (drop-down and simple styles) and the list child.
    HWND EditHandle() const { return edit_; }
    bool TakesWheelItself(HWND) const override { return edit_ && GetFocus() == edit_; }
    HWND ListHandle() const { return list_; }
    // The string list that holds the items while there is no window.
    TStringList& KeptItems();

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    virtual void Change();
    virtual void DropDown();
    bool IsOwnerDrawn() const { return style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable; }
    void HandleCommand(WORD code);
    void DrawItem(const DRAWITEMSTRUCT& item);
    // The subclassed edit child's messages (drop-down style).
    virtual LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    friend class TComboBoxStrings;
    void WindowCreated();
    void SaveItems();

    bool sorted_ = false;
    TComboBoxStyle style_ = csDropDown;
    int itemHeight_ = 16;
    int droppedWidth_ = 0;
    bool hasFocus_ = false;
    bool focusChanged_ = false;
    bool movedByKeys_ = false;
    bool restoring_ = false;
    int keyIndex_ = -1;
    HWND edit_ = nullptr;
    HWND list_ = nullptr;
    WNDPROC editProc_ = nullptr;
    WNDPROC editThunk_ = nullptr;
    std::unique_ptr<TStringList> saved_;
    int savedIndex_ = -1;
    bool destroying_ = false;
};

class TButtonControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    const TClass* ClassType() const override { return &TButtonControlClass; }

protected:
    void ControlProc(TMessage& message) override;
    // Whether a dialog key or an accelerator may reach the control now.
    bool TakesDialogKeys() const;

    bool clicksDisabled_ = false;
};

class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* owner);
    const TClass* ClassType() const override { return &TButtonClass; }
    void Click() override;
    bool Default() const { return default_; }
    void SetDefault(bool value);

    bool Cancel = false;
    int ModalResult = 0;
    bool Active = false;  // shows the default frame now

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;

    bool default_ = false;
    bool dialogKey_ = false;
};

// Check boxes and radio buttons: sized to their caption.
class TCheckRadBox : public TButtonControl {
public:
    using TButtonControl::TButtonControl;
    const TClass* ClassType() const override { return &TCheckRadBoxClass; }
    void Loaded() override;
    void AdjustBounds();

protected:
    void ControlProc(TMessage& message) override;
};

enum TCheckBoxState : std::uint8_t { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TCheckRadBox {
public:
    explicit TCheckBox(TComponent* owner);
    const TClass* ClassType() const override { return &TCheckBoxClass; }
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState value);
    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    void Toggle();

    bool AllowGrayed = false;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;

    TCheckBoxState state_ = cbUnchecked;
};

// Draws its caption in the font's colour under visual themes; without themes a plain check box.
class TColorCheckBox : public TCheckBox {
public:
    using TCheckBox::TCheckBox;
    const TClass* ClassType() const override { return &TColorCheckBoxClass; }
};

class TRadioButton : public TCheckRadBox {
public:
    explicit TRadioButton(TComponent* owner);
    const TClass* ClassType() const override { return &TRadioButtonClass; }
    bool Checked() const { return checked_; }
    void SetChecked(bool value);

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;

    bool checked_ = false;
};

class TColorRadioButton : public TRadioButton {
public:
    using TRadioButton::TRadioButton;
    const TClass* ClassType() const override { return &TColorRadioButtonClass; }
};

class TListBoxStrings : public TWindowItemStrings {
public:
    explicit TListBoxStrings(TListBox* list);
    void* GetObject(int index) const override;
    void PutObject(int index, void* object) override;
    void Delete(int index) override;
    void Clear() override;

private:
    TStringList& Kept() const override;
    TListBox* list_;
};

enum TListBoxStyle : std::uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* owner);
    const TClass* ClassType() const override { return &TListBoxClass; }

    int GetItemIndex();
    void SetItemIndex(int index);
    int GetSelCount();
    bool GetSelected(int index);
    void SetSelected(int index, bool value);
    int GetTopIndex();
    void SetTopIndex(int index);
    int ItemAtPos(POINT p);
    RECT ItemRect(int index);
    // The top index that shows the item, moving as little as possible.
    int TopIndexFor(int index);
    // Selects every item (Ctrl+A when SelectAllOnCtrlA is on).
    virtual void SelectAll();
    std::string GetSelectedText();
    std::u16string GetSelectedTextW();
    void* GetSelectedObject();
    void Click() override;

    int Columns() const { return columns_; }
    void SetColumns(int value);
    int ItemHeight();
    void SetItemHeight(int value);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TListBoxStyle Style() const { return style_; }
    bool IsEditTarget() const override { return true; }
    void SetStyle(TListBoxStyle value);
    bool ExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool value);
    void Loaded() override;

    // Per-item data; descendants may keep their own objects per item.
    virtual void* GetItemData(int index);
    virtual void SetItemData(int index, void* data);
    virtual void DeleteItem(int index);

    TListBoxStrings Items{this};
    TControlCanvas Canvas{this};
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;
    bool SelectAllOnCtrlA = false;
    bool FullTextHints = false;
    bool EnterAsDoubleClick = false;
    bool NoFocusRect = false;

    TStringList& KeptItems();

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    bool IsOwnerDrawn() const { return style_ != lbStandard; }
    void DrawItem(const DRAWITEMSTRUCT& item);
    void PressItem(TMessage& message);
    void UpdateItemHint(POINT p);
    void ApplyColumnWidth();

private:
    friend class TListBoxStrings;
    void WindowCreated();
    void SaveItems();

    int columns_ = 0;
    int itemHeight_ = 16;
    TListBoxStyle style_ = lbStandard;
    bool multiSelect_ = false;
    bool sorted_ = false;
    bool extendedSelect_ = true;
    int pressIndex_ = -1;
    std::unique_ptr<TStringList> saved_;
    int savedTop_ = 0;
    int savedIndex_ = -1;
};

using TScrollEvent = std::function<void(TObject* sender, int code, int& position)>;

class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* owner);
    const TClass* ClassType() const override { return &TScrollBarClass; }

    void SetParams(int position, int min, int max);
    void SetPosition(int value) { SetParams(value, min_, max_); }
    void SetMin(int value) { SetParams(position_, value, max_); }
    void SetMax(int value) { SetParams(position_, min_, value); }
    int Position() const { return position_; }
    int Min() const { return min_; }
    int Max() const { return max_; }
    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind value);

    // The wheel of the control the bar serves, as the scroll-bar control does it.
    bool IsWheelBar() const override { return true; }
    bool WheelStepIsPage(int lines) const override { return SmallChange * lines >= LargeChange; }
    void WheelScroll(int direction, int lines, bool page) override {
        SetPosition(position_ + direction * (page ? LargeChange : SmallChange * lines));
    }

    std::int16_t SmallChange = 1;
    std::int16_t LargeChange = 1;
    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    virtual void Change();
    void Scroll(WORD code);
    // Where a scroll code from the bar moves the position from `from`, before clamping to the
    // range; false for codes that do not move it.
    bool ScrollTarget(WORD code, long long from, long long& target) const;

    TScrollBarKind kind_ = sbHorizontal;
    int position_ = 0, min_ = 0, max_ = 100;
};

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// A text shown in a STATIC window; its accelerator focuses FocusControl.
class TLabel : public TWinControl {
public:
    explicit TLabel(TComponent* owner);
    const TClass* ClassType() const override { return &TLabelClass; }
    ~TLabel() override;

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* value);
    void AdjustBounds();
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    // Whether "&" marks an accelerator (the window draws it underlined).
    virtual bool ShowsAccelerator() const { return true; }

    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    TWinControl* focusControl_ = nullptr;
};

// A label that shows "&" as it is.
class TNonDlgLabel : public TLabel {
public:
    using TLabel::TLabel;
    const TClass* ClassType() const override { return &TNonDlgLabelClass; }

protected:
    void FillCreateParams(TCreateParams& params) override;
    bool ShowsAccelerator() const override { return false; }
};

// Published string lists of controls (the other table helpers are in Controls.h).
namespace control_props {

// An owned string list reached by dotted names ("Items.Strings").
template <auto Member>
TPropInfo Strings(const char* name) {
    using C = typename component_detail::MemberOf<decltype(Member)>::Class;
    TPropInfo prop{name, TTypeKind::Class};
    prop.GetObject = [](TObject* o) -> TObject* { return &(static_cast<C*>(o)->*Member); };
    prop.SetObject = [](TObject* o, TObject* v) {
        if (auto* strings = dynamic_cast<TStrings*>(v))
            (static_cast<C*>(o)->*Member).Assign(strings);
    };
    return prop;
}

}  // namespace control_props
