/*
 * Keeps the theme state that controls ask about before drawing, and answers that themes are off.
 * UpdateActive resets the flag and handles, both on construction and on a theme change, and
 * ThemesEnabled combines them into one answer. The drawing methods are empty, while the state
 * mappings work without any theme.
 */
#include "framework/Themes.h"

TThemeServices* ThemeServices = nullptr;

TThemeServices::TThemeServices() {
    // The platform offers no visual-styles library: it is never loaded.
    LibraryAvailable = false;
    UpdateActive();
}

TThemeServices::~TThemeServices() {
    CloseThemes();
}

void TThemeServices::UpdateActive() {
    if (ThemesActive)
        CloseThemes();
    ThemesActive = false;  // IsThemeActive is only asked of a loaded library
}

HTHEME TThemeServices::Theme(TThemeElement element) {
    // The element is used as an index unchecked, so it must be one of the TThemeElement values.
    return Themes[element];  // nothing is ever opened while themes are off
}

bool TThemeServices::ThemesEnabled() {
    return LibraryAvailable && ThemesActive && Theme(teButton) != nullptr;
}

void TThemeServices::CloseThemes() {
    for (HTHEME& theme : Themes)
        theme = nullptr;
}

void TThemeServices::ApplyThemeChange() {
    // Refreshed before the handler runs, so the handler sees the new state.
    UpdateActive();
    DoOnThemeChange();
}

void TThemeServices::DoOnThemeChange() {
    if (OnThemeChange)
        OnThemeChange(this);
}

// Splits one running state number into a part and a state counted from 1 within it: 9 gives part
// 2, state 4, and 23 gives part 4, state 2. Numbers outside 1 to 23 fall to part 0, where 0 gives
// state 1.
TThemedElementDetails TThemeServices::ButtonDetails(int state) {
    if (state >= 1 && state <= 5)
        return {teButton, 1, state};
    if (state >= 6 && state <= 13)
        return {teButton, 2, state - 5};
    if (state >= 14 && state <= 21)
        return {teButton, 3, state - 13};
    if (state == 22 || state == 23)
        return {teButton, 4, state - 21};
    return {teButton, 0, state + 1};
}

TThemedElementDetails TThemeServices::ToolbarDetails(int state) {
    if (state >= 1 && state <= 4)
        return {teToolbar, 1, state};
    return {teToolbar, 0, state + 1};
}

void TThemeServices::DrawElement(HDC, const TThemedElementDetails&, const RECT&, const RECT*) {}

RECT TThemeServices::GetContentRect(HDC, const TThemedElementDetails&, const RECT& bounds) {
    // No border is taken off, so content may fill the whole bounds.
    return bounds;
}

void TThemeServices::DrawParentBackground(HWND, HDC, const RECT*, bool, const TThemedElementDetails*) {}

void TThemeServices::DrawText(HDC, const TThemedElementDetails&, const std::u16string&, const RECT&, DWORD, DWORD) {}
