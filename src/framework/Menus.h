// Menus of the framework: the pop-up (context) menu a control shows on a right click.
//
// TPopupMenu carries for now what controls ask of it: the control it pops up for and the
// showing at a screen point. Its items and the platform menu behind them join it later.
#pragma once

#include <functional>

#include "framework/Controls.h"

class TPopupMenu : public TComponent {
public:
    using TComponent::TComponent;

    // Shows the menu at a screen point.
    virtual void Popup(int x, int y);

    // The control the menu was last asked to pop up for.
    TControl* PopupComponent = nullptr;
    // Runs when the menu is about to show, with the screen point.
    std::function<void(TPopupMenu* sender, POINT screen)> OnPopup;
};
