// Common controls: tab strips and tabbed pages, sliders, progress bars, spin buttons, and an
// edit that captures a key combination (single or two-stroke) and names it the way the hot-key
// manager does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/StdCtrls.h"

// The published classes, registered by RegisterComControls.
extern const TClass TTabControlClass;
extern const TClass TTabSheetClass;
extern const TClass TPageControlClass;
extern const TClass TTrackBarClass;
extern const TClass TProgressBarClass;
extern const TClass TUpDownClass;
extern const TClass THotKeyClass;
void RegisterComControls();

class TTabControl;

// The tabs of a tab control; every operation goes to its window.
class TTabStrings : public TStrings {
public:
    explicit TTabStrings(TTabControl* control) : control_(control) {}
    int GetCount() const override;
    std::u16string GetWide(int index) const override;
    void* GetObject(int index) const override;
    void PutWide(int index, std::u16string_view s) override;
    void Put(int index, std::string_view s) override;
    void PutObject(int index, void* object) override;
    void InsertWide(int index, std::u16string_view s) override;
    void Delete(int index) override;
    void Clear() override;
    void SetUpdateState(bool updating) override;

private:
    TTabControl* control_;
};

class TTabControl : public TWinControl {
public:
    explicit TTabControl(TComponent* owner);
    const TClass* ClassType() const override { return &TTabControlClass; }
    ~TTabControl() override;

    int TabIndex();
    void SetTabIndex(int index);
    void SetTabs(TStrings* tabs) { Tabs.Assign(tabs); }

    TTabStrings Tabs{this};
    TControlCanvas Canvas{this};
    TNotifyEvent OnChange;

    TStringList& KeptTabs();
    // Lays the strip out again after its tabs changed (not while an update runs).
    void TabsChanged();

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void AlignChildren(TControl* moving, RECT& rect) override;
    virtual void Change();

private:
    friend class TTabStrings;
    bool updating_ = false;
    std::unique_ptr<TStringList> saved_;
    int savedIndex_ = -1;
};

class TPageControl;

class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner);
    const TClass* ClassType() const override { return &TTabSheetClass; }
    ~TTabSheet() override;

    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* control);
    bool ShowAsActivePage() override;
    int GetPageIndex() const;
    // Its index in the tab strip, −1 while its tab is not showing.
    int TabIndex() const;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool value);
    bool TabShowing() const { return tabShowing_; }

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    bool tabShowing_ = false;
};

class TPageControl : public TTabControl {
public:
    explicit TPageControl(TComponent* owner);
    const TClass* ClassType() const override { return &TPageControlClass; }
    ~TPageControl() override;

    const std::vector<TTabSheet*>& Pages() const { return pages_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* ActivePage() const { return activePage_; }
    void SetActivePage(TTabSheet* page);
    // Moves to the next (or previous) page whose tab shows, wrapping around.
    void SelectNextPage(bool forward);
    // Writing a form: the sheets in page order, the order their tabs show and reading them back
    // rebuilds, then any other child control.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

protected:
    void ControlProc(TMessage& message) override;
    void Change() override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void ShowTab(TTabSheet* page);
    void HideTab(TTabSheet* page);
    void UpdateTab(TTabSheet* page);
    void ActivateSelectedTab();
    void ChangeActivePage(TTabSheet* page);

    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
};

enum TTrackBarOrientation : std::uint8_t { trHorizontal, trVertical };

class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* owner);
    const TClass* ClassType() const override { return &TTrackBarClass; }

    void SetParams(int position, int min, int max);
    int Position() const { return position_; }
    void SetPosition(int value) { SetParams(value, min_, max_); }
    int Min() const { return min_; }
    void SetMin(int value) { SetParams(position_, value, max_); }
    int Max() const { return max_; }
    void SetMax(int value) { SetParams(position_, min_, value); }
    int Frequency() const { return frequency_; }
    void SetFrequency(int value);
    int PageSize() const { return pageSize_; }
    void SetPageSize(int value);
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation value);

    int LineSize = 1;
    TNotifyEvent OnChange;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;

    TTrackBarOrientation orientation_ = trHorizontal;
    int min_ = 0, max_ = 10, position_ = 0, pageSize_ = 2, frequency_ = 1;
};

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* owner);
    const TClass* ClassType() const override { return &TProgressBarClass; }

    int Position();
    void SetPosition(int value);
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;

    int min_ = 0, max_ = 100, position_ = 0;
};

// The direction of an up-down click: 0 up, 1 down.
using TUDClickEvent = std::function<void(TObject* sender, int direction)>;

class TUpDown : public TWinControl {
public:
    explicit TUpDown(TComponent* owner);
    const TClass* ClassType() const override { return &TUpDownClass; }

    TUDClickEvent OnClick;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;

    std::int16_t lastPosition_ = 0;
};

// An edit that takes the next key combination as its value.
class THotKey : public TEdit {
public:
    explicit THotKey(TComponent* owner);
    const TClass* ClassType() const override { return &THotKeyClass; }

    std::uint32_t HotKey() const { return hotKey_; }
    void SetHotKey(std::uint32_t code);
    bool Waiting() const { return waiting_; }
    bool CapturesKeys() const override { return true; }

    bool AllowTwoStroke = true;
    std::string EmptyText = "(None)";

protected:
    void ControlProc(TMessage& message) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyUp(WORD& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void KeyPressed(WORD key);
    void KeyReleased(WORD key);
    void ShowModifiers(WORD released);
    void CaretToEnd();

    std::uint32_t hotKey_ = 0;
    bool waiting_ = false;
};
