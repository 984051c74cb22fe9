/*
 * Builds a dialog with a row of ten digit buttons over the fast navigation slots and turns a
 * chosen digit into marking the current place or emptying a slot. Clicks and key presses meet in
 * DigitChosen, which clears a used slot and leaves the panel open, or has the document set the
 * mark and then closes. The form keeps no copy of the slots: button colours are looked up while
 * painting, and hints are rebuilt after a slot is emptied. Slots are validated before they are
 * read, both on opening and on a choice.
 */
#include "docwindow/FastNavForm.h"

#include <cstdio>

#include "docwindow/ActiveDocument.h"
#include "docwindow/DocWindowServices.h"
#include "editing/EditingEntry.h"
#include "editing/Typing.h"
#include "editing/fields/FieldIndex.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/User.h"

namespace docwindow {

const TClass TFastNavFormClass{"TFastNavForm", &TFormExClass, nullptr, {}, {}, {}};

namespace {

constexpr int kHelpContext = 37800;

// A slot's button: the slot's colour, the digit in black, bold 16 points, centred.
class TFastNavButton : public TSpeedButton {
public:
    TFastNavButton(TComponent* owner, int digit) : TSpeedButton(owner), digit_(digit) {}

protected:
    void Paint(HDC dc) override {
        const RECT r{0, 0, Width(), Height()};
        // Looked up at paint time, so invalidating the button is enough to change its colour once
        // the slot has changed.
        const bool used = editing::FastNavigationSlotAt(digit_).document != nullptr;
        HBRUSH brush = CreateSolidBrush(used ? TFastNavForm::kUsedSlotColor : TFastNavForm::kEmptySlotColor);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        LOGFONTW face{};
        // A negative height asks GDI for the character height without internal leading. At 96
        // pixels per inch, 16 points give MulDiv(16, 96, 72) = 21 pixels.
        face.lfHeight = -MulDiv(16, GetDeviceCaps(dc, LOGPIXELSY), 72);
        face.lfWeight = FW_BOLD;
        const char16_t name[] = u"Arial";
        // The structure was zeroed above, so the name stays terminated although its end is not
        // copied.
        for (int i = 0; name[i]; ++i)
            face.lfFaceName[i] = name[i];
        HFONT font = CreateFontIndirectW(&face);
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        const char16_t text[2] = {static_cast<char16_t>(u'0' + digit_), 0};
        RECT box = r;
        DrawTextW(dc, text, 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The font must be out of the device context before it is deleted.
        SelectObject(dc, old);
        DeleteObject(font);
    }

private:
    int digit_;
};

}  // namespace

TFastNavForm::TFastNavForm(TComponent* owner, model::TDoc* document) : TFormEx(owner), Doc(document) {
    Caption = u"Fast Navigation";
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu | biHelp);
    SetHelpTopic(kHelpContext);
    KeyPreview = true;
    // The buttons keep their shape under a larger interface font.
    ButtonSize = ScaleToScreenDpi(ButtonSize);
    Margin = ScaleToScreenDpi(Margin);
    // The buttons show the slots as they are now.
    GetDocWindowServices().ValidateFastNavigationSlots();
    const int b = ButtonSize, m = Margin;
    // Two margins at either side, ten buttons and the nine gaps between them: unscaled 13 * 10 +
    // 10 * 40 = 530 pixels, by 200 high.
    const int width = 13 * m + 10 * b, height = 5 * b;
    SetClientWidth(width);
    SetClientHeight(height);
    Message = new TLabel(this);
    Message->SetAutoSize(false);
    Message->SetParent(this);
    Message->SetBounds(2 * m, 2 * m, width - 4 * m, b * 24 / 10);
    Message->SetTextW(
        u"Press a digit key or click a button below to mark the current document location as a destination for fast "
        u"navigation. You could then navigate to that location by pressing Ctrl and the associated digit key (Ctrl+1, "
        u"Ctrl+2, and so on).\r\rTo exclude a previously marked location from fast navigation, press the "
        u"corresponding digit key or click a blue-colored button below.");
    for (int i = 0; i < 10; ++i) {
        // The row runs from 1 to 9 and then 0: i = 0 gives 1, and i = 9 gives 10 % 10 = 0.
        const int digit = (i + 1) % 10;
        auto* button = new TFastNavButton(this, digit);
        button->SetParent(this);
        // Unscaled, the row spans 128 to 168 from the top and so stays clear of the message, which
        // ends at 116.
        button->SetBounds(2 * m + i * (m + b), height - b * 18 / 10, b, b);
        button->OnClick = [this, digit](TObject*) { DigitChosen(digit); };
        Buttons[i] = button;
    }
    RebuildHints();
}

std::string TFastNavForm::SlotHint(int digit) const {
    const editing::FastNavigationSlot& slot = editing::FastNavigationSlotAt(digit);
    if (!slot.document)
        return {};
    model::TDoc& doc = *slot.document;
    std::string name = WideToUtf8(doc.fileName);
    if (!GetDocWindowServices().FullPathsInNames()) {
        const std::size_t cut = name.find_last_of("/\\");
        if (cut != std::string::npos)
            name = name.substr(cut + 1);
    }
    model::DocRange range{};
    model::TField* first = slot.marks.empty() ? nullptr : model::FieldFromHandle(slot.marks.front());
    // Without a mark, or with one whose range is not found, the hint falls back to page 1 or
    // paragraph 1.
    const bool placed = first && editing::GetFieldRange(doc, *first, range);
    char text[512];
    if (doc.viewMode == 0) {
        // The layout call works on this copy and must come before its page is read. Pages and
        // paragraphs count from 0, so page 4 is shown as 5.
        model::DocPosition at = range.start;
        if (placed)
            doc.EnsurePositionLaidOut(at, false);
        std::snprintf(text, sizeof(text), "%s (page %d)", name.c_str(), placed ? at.page + 1 : 1);
    } else {
        std::snprintf(text, sizeof(text), "%s (paragraph %d)", name.c_str(), placed ? range.start.paragraph + 1 : 1);
    }
    return std::string(text) + "\r\rClick to remove this location from fast navigation.";
}

void TFastNavForm::RebuildHints() {
    for (int i = 0; i < 10; ++i)
        Buttons[i]->Hint = SlotHint((i + 1) % 10);
}

void TFastNavForm::DigitChosen(int digit) {
    // A slot left stale since the panel opened is not taken for a marked place.
    GetDocWindowServices().ValidateFastNavigationSlots();
    editing::FastNavigationSlot& slot = editing::FastNavigationSlotAt(digit);
    if (slot.document) {
        // A fresh slot drops the document and the marks together. The panel stays open, so another
        // digit can follow.
        slot = editing::FastNavigationSlot{};
        RebuildHints();
        Invalidate();
        for (TSpeedButton* button : Buttons)
            button->Invalidate();
        return;
    }
    if (Doc) {
        editing::FastNavigationArguments arguments;
        arguments.slot = digit;
        // The override is meant for this one operation; left set, it would still be there for the
        // document's next one.
        Doc->operationKindOverride = editing::OperationKind::FastNavigation;
        Doc->PerformOperation(editing::EditAction::SetFastNavigationMark, &arguments);
        Doc->operationKindOverride = editing::kNoKindOverride;
    }
    // Reached without a document too: the panel then closes and nothing is marked.
    ModalResult = 1;
    if (!IsModal())
        Hide();
}

void TFastNavForm::ControlProc(TMessage& m) {
    if (m.Msg == WM_KEYDOWN || m.Msg == CN_KEYDOWN) {
        const WORD key = static_cast<WORD>(m.WParam);
        if ((key >= '0' && key <= '9') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)) {
            // The ranges do not overlap: '0' to '9' are 48 to 57 and the keypad digits 96 to 105,
            // so one comparison picks the base. Keypad 7 arrives as 103 and gives 7.
            DigitChosen(key >= VK_NUMPAD0 ? key - VK_NUMPAD0 : key - '0');
            m.Result = 1;
            return;
        }
        if (key == VK_ESCAPE) {
            ModalResult = 2;
            if (!IsModal())
                Hide();
            m.Result = 1;
            return;
        }
    }
    TFormEx::ControlProc(m);
}

void RunFastNavigationPanel() {
    // The form has no owner and lives on the stack, so it is destroyed on return.
    TFastNavForm panel(nullptr, ActiveDocument());
    panel.RunModal();
}

}  // namespace docwindow
