// The message box: a modal platform dialog built from the type's buttons and icon. Its text is
// also written to stderr, so a box on the fatal path leaves a trace when no one sees it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/Controls.h"
#include "platform/SysColors.h"
#include "platform/dialogs/DialogGlyphs.h"
#include "platform/dialogs/DialogRunner.h"
#include "platform/nls/CodePages.h"
#include "platform/ServicePorts.h"

namespace platform::dialogs {
namespace {

// Answers a message box call in three stages. MessageBoxExW turns the type bits into a BoxInfo,
// logs the text and offers the call to the interceptor; if that gives no answer, it runs a dialog
// with BoxProc as its procedure. The BoxInfo stays on MessageBoxExW's stack and reaches BoxProc as
// the dialog's LPARAM, so it must outlive the modal loop. BoxProc has MessageBoxLayOut create the
// controls on WM_INITDIALOG, and later ends the dialog with the id of the chosen button, which
// becomes the return value.
struct BoxButton {
    int id;
    const char16_t* caption;
};

struct BoxInfo {
    std::u16string text;
    UINT type = 0;
    std::vector<BoxButton> buttons;
    int defaultId = IDOK;
};

constexpr int kMessageBoxMargin = 12;
constexpr int kIconSize = 32;
constexpr int kMessageBoxButtonWidth = 75;
constexpr int kMessageBoxButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kIconId = 20;
constexpr int kTextId = 0xFFFF;

// The order is both the left-to-right order on screen and the index that the MB_DEFBUTTON bits
// select.
std::vector<BoxButton> ButtonsOf(UINT type) {
    std::vector<BoxButton> out;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: out = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}; break;
        case MB_ABORTRETRYIGNORE: out = {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}}; break;
        case MB_YESNOCANCEL: out = {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}}; break;
        case MB_YESNO: out = {{IDYES, u"&Yes"}, {IDNO, u"&No"}}; break;
        case MB_RETRYCANCEL: out = {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}}; break;
        case MB_CANCELTRYCONTINUE:
            out = {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}};
            break;
        // Also catches type values not listed above, so the list is never empty and MessageBoxExW
        // can take element 0 as its fallback.
        default: out = {{IDOK, u"OK"}}; break;
    }
    // Help goes last, so it does not shift the default-button index of the others.
    if (type & MB_HELP)
        out.push_back({IDHELP, u"Help"});
    return out;
}

const char16_t* IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND: return IDI_HAND;
        case MB_ICONQUESTION: return IDI_QUESTION;
        case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
        case MB_ICONASTERISK: return IDI_ASTERISK;
        default: return nullptr;
    }
}

bool HasButton(const BoxInfo& info, int id) {
    return std::any_of(info.buttons.begin(), info.buttons.end(), [id](const BoxButton& b) { return b.id == id; });
}

// Works out the client size from the measured text first, then places the controls, then sizes the
// window. Centring comes last because it needs the final window size.
void MessageBoxLayOut(HWND box, const BoxInfo& info) {
    HFONT font = InterfaceFont();
    // The measures are 96-dpi pixels, scaled to the screen as the interface font is.
    const int margin = ToScreen(kMessageBoxMargin), iconSize = ToScreen(kIconSize), gap = ToScreen(kButtonGap);
    const int buttonWidth = ToScreen(kMessageBoxButtonWidth), buttonHeight = ToScreen(kMessageBoxButtonHeight);
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const char16_t* iconName = IconOf(info.type);
    // At 96 dpi the text starts at 12 + 32 + 12 = 56 beside an icon, and at 12 without one.
    int textLeft = margin + (iconName ? iconSize + margin : 0);
    // Lines may take three fifths of the work area less the text's left edge: 1920 pixels wide
    // with an icon at 96 dpi gives 1152 - 56 = 1096. The floor of 200 keeps text readable on a
    // narrow screen.
    int wrapAt = std::max<int>((area.right - area.left) * 3 / 5 - textLeft, ToScreen(200));
    SIZE text = MeasureText(font, info.text, wrapAt);
    text.cx = std::min<LONG>(text.cx, wrapAt);  // a word longer than a line is cut, not the box widened
    // The last button has no gap after it, hence the subtraction: three buttons take 3 * 81 - 6 =
    // 237 at 96 dpi.
    int rowWidth = static_cast<int>(info.buttons.size()) * (buttonWidth + gap) - gap;
    int width = std::max(textLeft + static_cast<int>(text.cx) + margin, rowWidth + 2 * margin);
    int bodyHeight = std::max<int>(text.cy, iconName ? iconSize : 0);
    int buttonsTop = margin + bodyHeight + margin;
    int height = buttonsTop + buttonHeight + margin;

    if (iconName) {
        // Drawn by the box (WM_DRAWITEM); the handle is kept for those who ask.
        HWND icon = AddControl(box, u"Static", u"", kIconId, SS_OWNERDRAW,
                               {margin, margin, margin + iconSize, margin + iconSize});
        SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, iconName)), 0);
    }
    // Centres text that is shorter than the icon: 16 pixels beside a 32-pixel icon start at 12 + 8
    // = 20. Taller text starts at the margin.
    int textTop = margin + (bodyHeight - text.cy) / 2;
    AddControl(box, u"Static", info.text, kTextId, SS_LEFT | SS_NOPREFIX,
               {textLeft, textTop, textLeft + text.cx, textTop + text.cy});
    int x = (width - rowWidth) / 2;
    bool first = true;
    for (const BoxButton& b : info.buttons) {
        // WS_GROUP on the first button alone makes the row one group, so the arrow keys move among
        // the buttons.
        DWORD style = WS_TABSTOP | (b.id == info.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (first ? WS_GROUP : 0);
        AddControl(box, u"Button", b.caption, b.id, style, {x, buttonsTop, x + buttonWidth, buttonsTop + buttonHeight});
        x += buttonWidth + gap;
        first = false;
    }
    // Grows the client size by caption and borders. The adjusted left and top can be negative, so
    // only the differences are used.
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(box, GWL_EXSTYLE)));
    SetWindowPos(box, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CentreDialog(box, GetWindow(box, GW_OWNER));
}

INT_PTR BoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* info = reinterpret_cast<BoxInfo*>(GetWindowLongPtrW(box, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            info = reinterpret_cast<BoxInfo*>(lParam);
            // Stored before the layout, so messages sent while the controls are being created
            // already find the record.
            SetWindowLongPtrW(box, DWLP_USER, lParam);
            MessageBoxLayOut(box, *info);
            SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(info->defaultId), 0);
            // Focus goes to the default button by hand, and the FALSE returned below stops the
            // dialog manager from moving it to the first tab stop.
            SendMessageW(box, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(box, info->defaultId)), TRUE);
            return FALSE;
        case WM_DRAWITEM: {
            auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (!info || draw->CtlID != kIconId)
                return FALSE;
            // The fill covers the whole item rectangle, so it has to come before the icon.
            FillRect(draw->hDC, &draw->rcItem, GetSysColorBrush(COLOR_3DFACE));
            DrawBoxIcon(draw->hDC, draw->rcItem, info->type);
            return TRUE;
        }
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            if (!info)
                return TRUE;
            if (id == IDHELP) {
                // Help leaves the box open and asks its owner.
                HELPINFO help;
                help.iContextType = HELPINFO_WINDOW;
                help.iCtrlId = IDHELP;
                help.hItemHandle = GetDlgItem(box, IDHELP);
                GetCursorPos(&help.MousePos);
                HWND owner = GetWindow(box, GW_OWNER);
                // Sent, not posted: the receiver gets a pointer to a local that is gone once this
                // handler returns.
                SendMessageW(owner ? owner : box, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
                return TRUE;
            }
            // Esc and the close box answer Cancel, or OK in a box with OK alone.
            if (id == IDCANCEL && !HasButton(*info, IDCANCEL)) {
                if ((info->type & MB_TYPEMASK) == MB_OK)
                    EndDialog(box, IDOK);
                // A Yes/No or Abort/Retry/Ignore box has no neutral answer, so Esc leaves it open.
                return TRUE;
            }
            if (HasButton(*info, id))
                EndDialog(box, id);
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace
}  // namespace platform::dialogs

using namespace platform;
using namespace platform::dialogs;

namespace platform {

// Hands back the previous interceptor, so a caller can put it back when done.
MessageBoxInterceptor SetMessageBoxInterceptor(MessageBoxInterceptor interceptor) {
    return std::exchange(InterceptorSlot<MessageBoxInterceptor>(), std::move(interceptor));
}
QUILLORA_SERVICE_PORT(SetMessageBoxInterceptor, InterceptorSlot<MessageBoxInterceptor>() != nullptr);

}  // namespace platform

int MessageBoxExW(HWND owner, const char16_t* text, const char16_t* caption, UINT type, WORD languageId) {
    (void)languageId;
    BoxInfo info;
    info.text = text ? text : u"";
    info.type = type;
    info.buttons = ButtonsOf(type);
    // MB_DEFBUTTON1 to MB_DEFBUTTON4 shift down to 0 to 3. An index past the end falls back to the
    // first button: MB_YESNO with MB_DEFBUTTON3 gives 2 of 2 buttons, so Yes is the default.
    std::size_t defIndex = (type & MB_DEFMASK) >> 8;
    info.defaultId = info.buttons[defIndex < info.buttons.size() ? defIndex : 0].id;
    std::u16string title = caption ? caption : u"Error";
    std::string line = nls::Utf16ToBytes(CP_UTF8, title) + ": " + nls::Utf16ToBytes(CP_UTF8, info.text) + "\n";
    // Written ahead of the interceptor, so boxes answered without a window are logged too.
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);

    // An empty optional means the interceptor declines and the box is shown. An answer is returned
    // as it is, without a check that the box has such a button.
    if (MessageBoxInterceptor& intercept = InterceptorSlot<MessageBoxInterceptor>())
        if (std::optional<int> answer = intercept(owner, info.text, title, type))
            return *answer;

    DialogTemplate layout;
    layout.caption = title;
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
        layout.exStyle |= WS_EX_TOPMOST;
    // Without an owner there is no window for the dialog to disable, so task-modal boxes disable
    // the thread's windows themselves. The list is kept so that the same windows are enabled again
    // afterwards.
    std::vector<HWND> disabled;
    if (!owner && (type & (MB_TASKMODAL | MB_SYSTEMMODAL)))
        disabled = DisableThreadWindows();
    INT_PTR result = DialogBoxIndirectParamW(nullptr, &layout, owner, BoxProc, reinterpret_cast<LPARAM>(&info));
    Reenable(disabled);
    // -1 means the dialog could not be run; the caller then gets the default button, as if it had
    // been pressed.
    return result == -1 ? info.defaultId : static_cast<int>(result);
}

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
    return MessageBoxExW(owner, text, caption, type, 0);
}
