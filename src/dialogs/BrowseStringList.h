// The pop-up string browser: a borderless list at a screen point from which the user picks one
// string with the mouse, the arrows or by typing its beginning; a list too tall for three
// quarters of the screen gets bars with navigation buttons. Reopened on the same list it shows
// the same top and selection again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

namespace dialogs {

// A point whose x is this asks for the pop-up centred on the main window.
inline constexpr int kCentredOnMainWindow = static_cast<int>(0x80000000u);

using TStringPick = std::function<void(int index)>;

class TBrowseStrListForm : public TPopupStayOnTopForm {
public:
    TBrowseStrListForm(const std::vector<std::u16string>& strings, TStringPick onPick);
    ~TBrowseStrListForm() override;

    // Places the pop-up for a screen point (or centred) and shows it.
    void Place(POINT at);
    void SelectIndex(int index);
    bool ButtonCanAct(int button) const;
    void ButtonAct(int button);
    // One tick of the held button's repeat.
    void RepeatTick();
    void Pick();
    void TypeChar(char16_t c);

    int RowHeight = 0;
    int VisibleRows = 0;
    int TopIndex = 0;
    int SelIndex = 0;
    RECT ListRect{};
    TStringPick OnPick;
    RECT ButtonRects[6]{};
    bool HasNavBars = false;
    int PressedButton = 6;
    bool PressSeen = false;
    int RepeatCount = 0;
    std::u16string TypedPrefix;
    std::vector<std::u16string> Strings;
    int ListWidth = 0;
    int PopupHeight = 0;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void PaintOnDC(HDC dc) override;

private:
    int ButtonAt(POINT p) const;
    int RowAt(POINT p) const;
    void PlaceCaret();
    bool hasCaret_ = false;
    bool closing_ = false;
    HFONT font_ = nullptr;
};

// Shows the pop-up when the list holds a string; the callback gets the picked index (never
// called when the pop-up closes without a pick). Returns the pop-up, or null.
TBrowseStrListForm* BrowseStringListAt(const std::vector<std::u16string>& list, POINT at, TStringPick onPick);
// The pop-up while one is open, else null.
TBrowseStrListForm* OpenStringBrowser();

}  // namespace dialogs
