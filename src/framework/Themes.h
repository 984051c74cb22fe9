// Theme services: whether controls may draw in the desktop's visual style, and the mapping of
// button and toolbar states to theme parts. The platform has no visual styles, so themes stay
// off: the library never loads, no theme handle is opened and callers draw classic controls.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/Classes.h"
#include "framework/graphics/Graphics.h"

using HTHEME = void*;

// The theme classes the program draws, in this order.
enum TThemeElement : std::int32_t { teButton, teEdit, teStatus, teToolbar, teWindow };
inline constexpr int kThemeElementCount = 5;

struct TThemedElementDetails {
    std::int32_t Element = 0;
    std::int32_t Part = 0;
    std::int32_t State = 0;
};

class TThemeServices : public TObject {
public:
    TThemeServices();
    ~TThemeServices() override;

    // Re-reads whether themes are active, closing the open handles first.
    void UpdateActive();
    HTHEME Theme(TThemeElement element);
    bool ThemesEnabled();
    void CloseThemes();
    // Called by the application object when the desktop reports a theme change.
    void ApplyThemeChange();

    static TThemedElementDetails ButtonDetails(int state);
    static TThemedElementDetails ToolbarDetails(int state);

    // Themed drawing; never reached while themes are off, and then they draw nothing.
    void DrawElement(HDC dc, const TThemedElementDetails& details, const RECT& rect, const RECT* clip);
    RECT GetContentRect(HDC dc, const TThemedElementDetails& details, const RECT& bounds);
    void DrawParentBackground(HWND hwnd, HDC dc, const RECT* rect, bool onlyWhenTransparent,
                              const TThemedElementDetails* details);
    void DrawText(HDC dc, const TThemedElementDetails& details, const std::u16string& text, const RECT& rect,
                  DWORD flags, DWORD flags2);

    bool ThemesActive = false;
    HTHEME Themes[kThemeElementCount] = {};
    TNotifyEvent OnThemeChange;
    bool LibraryAvailable = false;

protected:
    virtual void DoOnThemeChange();
};

// The program-wide instance, made by start-up and freed at exit; nil until then.
extern TThemeServices* ThemeServices;
// Whether controls draw themed: the instance is there and themes are on.
inline bool ThemesOn() { return ThemeServices && ThemeServices->ThemesEnabled(); }
