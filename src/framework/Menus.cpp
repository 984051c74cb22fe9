#include "framework/Menus.h"

void TPopupMenu::Popup(int x, int y) {
    if (OnPopup)
        OnPopup(this, POINT{x, y});
}
