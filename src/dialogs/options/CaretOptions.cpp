/*
 * Edits the look of the text cursor in a TextCursorRecord and shows a blinking preview of it. The
 * record is read from the options, loaded into the controls by UpdateControls, refreshed from them
 * by ControlChange after each edit, and written back on OK. The preview converts it with
 * TextCursorOptionsOf, the same conversion ApplyTextCursorSettings uses for the program's own
 * cursor. Record must be set before Start, and the window must exist before StartBlinking. In the
 * record, colour 0 means the inverting cursor.
 */
#include "dialogs/options/CaretOptions.h"

#include <algorithm>
#include <memory>
#include <string>

#include "dialogs/format/FormatDialog.h"
#include "dialogs/options/EditColPal.h"
#include "framework/base/Utils.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/controls/ComCtrls.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/StdCtrls.h"
#include "model/FormatRecords.h"
#include "platform/Gdi.h"
#include "platform/User.h"
#include "shell/settings/Options.h"

namespace dialogs {

const TClass TCaretOptFormClass{"TCaretOptForm", &TStdDlgFormClass, &CreateComponent<TCaretOptForm>, {}, {}, {}};

namespace {

constexpr UINT_PTR kCaretOptionsBlinkTimer = 1;
constexpr int kMaxThickness = 20;
constexpr std::uint32_t kCaretOptionsWhite = 0xFFFFFF;

std::uint32_t CursorColorOf(std::uint32_t chosen) {
    // White would vanish on the page: both white and black give the standard inverting cursor.
    chosen &= 0xFFFFFF;
    // White 0xFFFFFF becomes 0, while 0x0000FF stays as it is; the mask has already dropped the
    // top byte.
    return chosen == kCaretOptionsWhite ? 0 : chosen;
}

}  // namespace

// The four CaretFlags bytes hold, in order, the flag bits, insert thickness, overwrite thickness
// and indicator size; WriteTextCursorRecord must keep the same order.
TextCursorRecord ReadTextCursorRecord(const TOptions& options) {
    TextCursorRecord record;
    record.flags = options.CaretFlags[0];
    record.insertThickness = options.CaretFlags[1];
    record.overwriteThickness = options.CaretFlags[2];
    record.indicatorSize = options.CaretFlags[3];
    record.insertColor = static_cast<std::uint32_t>(options.CaretCol);
    record.overwriteColor = static_cast<std::uint32_t>(options.CaretOvrCol);
    record.indicatorColor = static_cast<std::uint32_t>(options.CaretIndCol);
    return record;
}

void WriteTextCursorRecord(const TextCursorRecord& record, TOptions& options) {
    // Clamping comes before the narrowing to a byte: a thickness of 300 is stored as 20 rather
    // than wrapping to 44, and an indicator size of 0 becomes 1.
    options.CaretFlags = {record.flags, static_cast<std::uint8_t>(std::clamp(record.insertThickness, 0, kMaxThickness)),
                          static_cast<std::uint8_t>(std::clamp(record.overwriteThickness, 0, kMaxThickness)),
                          static_cast<std::uint8_t>(std::clamp(record.indicatorSize, 1, 9))};
    options.CaretCol = static_cast<std::int32_t>(record.insertColor);
    options.CaretOvrCol = static_cast<std::int32_t>(record.overwriteColor);
    options.CaretIndCol = static_cast<std::int32_t>(record.indicatorColor);
}

model::TextCursorOptions TextCursorOptionsOf(const TextCursorRecord& record) {
    // The cursor is drawn by XOR, where black would change nothing and white inverts every pixel,
    // so a stored 0 turns into white here. The indicator colour skips this step and keeps black as
    // black.
    auto cursorColor = [](std::uint32_t color) -> COLORREF { return (color & 0xFFFFFF) == 0 ? kCaretOptionsWhite : color & 0xFFFFFF; };
    model::TextCursorOptions options;
    options.options = record.flags;
    options.insertThickness = record.insertThickness;
    options.insertColor = cursorColor(record.insertColor);
    options.overwriteThickness = record.overwriteThickness;
    options.overwriteColor = cursorColor(record.overwriteColor);
    options.indicatorSize = std::clamp(record.indicatorSize, 1, 9);
    options.indicatorColor = record.indicatorColor & 0xFFFFFF;
    return options;
}

void ApplyTextCursorSettings(const TOptions& options) {
    model::TextCursorSettings() = TextCursorOptionsOf(ReadTextCursorRecord(options));
}

TCaretOptForm::TCaretOptForm(TComponent* owner) : TStdDlgForm(owner) {}

TCaretOptForm::~TCaretOptForm() { StopBlinking(); }

void TCaretOptForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    InsCXCmbBx = FindComponentAs<TComboBox>(this, "InsCXCmbBx");
    OvrCXCmbBx = FindComponentAs<TComboBox>(this, "OvrCXCmbBx");
    InsColCmbBx = FindComponentAs<TColorPalComboBox>(this, "InsColCmbBx");
    OvrColCmbBx = FindComponentAs<TColorPalComboBox>(this, "OvrColCmbBx");
    IndColCmbBx = FindComponentAs<TColorPalComboBox>(this, "IndColCmbBx");
    IndChkBx = FindComponentAs<TCheckBox>(this, "IndChkBx");
    IndTrackBar = FindComponentAs<TTrackBar>(this, "IndTrackBar");
    PreviewBox = FindComponentAs<TPaintBox>(this, "PreviewBox");
    InsLbl = FindComponentAs<TLabel>(this, "InsLbl");
    OvrLbl = FindComponentAs<TLabel>(this, "OvrLbl");
    if (!InsCXCmbBx || !OvrCXCmbBx || !InsColCmbBx || !OvrColCmbBx || !IndColCmbBx || !IndChkBx || !IndTrackBar ||
        !PreviewBox || !InsLbl || !OvrLbl)
        return;
    auto change = [this](TObject* sender) { ControlChange(sender); };
    InsCXCmbBx->OnChange = change;
    OvrCXCmbBx->OnChange = change;
    InsColCmbBx->OnChange = change;
    OvrColCmbBx->OnChange = change;
    IndColCmbBx->OnChange = change;
    IndTrackBar->OnChange = change;
    IndChkBx->OnClick = change;
    PreviewBox->OnPaint = [this](TObject*) { PreviewBoxPaint(); };
}

void TCaretOptForm::Start() {
    // Row 0 is "Auto" and row n is thickness n, so the item index serves directly as the stored
    // value.
    for (TComboBox* box : {InsCXCmbBx, OvrCXCmbBx}) {
        box->Items.Clear();
        box->Items.Add("Auto");
        for (int i = 1; i <= kMaxThickness; ++i)
            box->Items.Add(std::to_string(i));
    }
    for (TColorPalComboBox* box : {InsColCmbBx, OvrColCmbBx, IndColCmbBx}) {
        box->Palette->SpecialShown[0] = false;
        box->Palette->SpecialShown[1] = false;
        box->Palette->Rebuild();
    }
    // The slider's 1 to 9 range is set before UpdateControls positions it.
    IndTrackBar->SetParams(std::clamp(Record.indicatorSize, 1, 9), 1, 9);
    UpdateControls();
}

void TCaretOptForm::UpdateControls() {
    // While this is false ControlChange returns at once, so a change event raised by the setters
    // below can't copy half-loaded controls back into Record.
    ready_ = false;
    InsCXCmbBx->SetItemIndex(std::clamp(Record.insertThickness, 0, kMaxThickness));
    OvrCXCmbBx->SetItemIndex(std::clamp(Record.overwriteThickness, 0, kMaxThickness));
    InsColCmbBx->SetValue(Record.insertColor & 0xFFFFFF);
    OvrColCmbBx->SetValue(Record.overwriteColor & 0xFFFFFF);
    IndColCmbBx->SetValue(Record.indicatorColor & 0xFFFFFF);
    // Bit 0 of the flags switches the indicator, and its size and colour controls are enabled only
    // with it.
    const bool indicator = (Record.flags & 1) != 0;
    IndChkBx->SetChecked(indicator);
    IndTrackBar->SetPosition(std::clamp(Record.indicatorSize, 1, 9));
    IndTrackBar->SetEnabled(indicator);
    IndColCmbBx->SetEnabled(indicator);
    PreviewBox->Invalidate();
    ready_ = true;
}

void TCaretOptForm::ControlChange(TObject* sender) {
    if (!ready_)
        return;
    // No selection gives -1, which is taken as 0, "Auto".
    Record.insertThickness = std::max(0, InsCXCmbBx->GetItemIndex());
    Record.overwriteThickness = std::max(0, OvrCXCmbBx->GetItemIndex());
    Record.insertColor = CursorColorOf(InsColCmbBx->Value());
    Record.overwriteColor = CursorColorOf(OvrColCmbBx->Value());
    if (IndChkBx->Checked())
        Record.flags |= 1;
    else
        Record.flags &= static_cast<std::uint8_t>(~1u);
    Record.indicatorSize = IndTrackBar->Position();
    Record.indicatorColor = IndColCmbBx->Value() & 0xFFFFFF;
    (void)sender;
    // Loading the controls again shows the adjusted values, such as a chosen white turning black,
    // and repaints the preview.
    UpdateControls();
}

unsigned TCaretOptForm::BlinkPeriod() {
    const UINT period = GetCaretBlinkTime();
    // Zero means the system call failed; half a second stands in for it.
    return period == 0 ? 500u : period;
}

void TCaretOptForm::StartBlinking() {
    // The timer belongs to the window, so without one nothing starts; a second call while blinking
    // does nothing.
    if (blinking_ || !HasWindow())
        return;
    SetTimer(Handle(), kCaretOptionsBlinkTimer, BlinkPeriod(), nullptr);
    blinking_ = true;
}

void TCaretOptForm::StopBlinking() {
    if (!blinking_)
        return;
    if (HasWindow())
        KillTimer(Handle(), kCaretOptionsBlinkTimer);
    blinking_ = false;
}

void TCaretOptForm::ControlProc(TMessage& message) {
    // Each tick flips the cursor phase and repaints; the message ends here and doesn't reach the
    // base class.
    if (message.Msg == WM_TIMER && message.WParam == kCaretOptionsBlinkTimer) {
        BlinkOn = !BlinkOn;
        if (PreviewBox)
            PreviewBox->Invalidate();
        return;
    }
    // Windows drops the timer along with the window, so clearing the flag lets StartBlinking set
    // one for a new window.
    if (message.Msg == WM_DESTROY)
        blinking_ = false;
    TStdDlgForm::ControlProc(message);
}

void TCaretOptForm::PreviewBoxPaint() {
    const RECT area = PreviewBox->ClientArea();
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return;
    // The whole preview is composed in a memory bitmap and copied once at the end, so repainting
    // on each blink doesn't flicker.
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(width, height);
    TCanvas* canvas = picture.GetCanvas();
    canvas->Brush()->SetColor(static_cast<TColor>(GetSysColor(COLOR_WINDOW)));
    canvas->FillRect(RECT{0, 0, width, height});
    canvas->Brush()->SetColor(static_cast<TColor>(0x808080));
    canvas->FrameRect(RECT{0, 0, width, height});
    canvas->SetFont(&Font);
    canvas->Font()->SetSize(14);
    canvas->Font()->SetColor(static_cast<TColor>(GetSysColor(COLOR_WINDOWTEXT)));
    HDC dc = canvas->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);

    // The cursors take the shape they would have on 14-point text.
    model::CharFormat format = model::DefaultCharFormat();
    format[model::CharSlot::Font] = 0;
    // The size slot counts half points, so 28 matches the 14-point font above.
    format[model::CharSlot::Size] = 28;
    model::CaretFontMetrics font;
    font.lineExtent = metrics.tmAscent + metrics.tmDescent;
    font.belowBaseline = metrics.tmDescent;
    const model::TextCursorOptions cursor = TextCursorOptionsOf(Record);

    const int left = ScaleForUi(20);
    for (int line = 0; line < 2; ++line) {
        std::u16string text = (line == 0 ? InsLbl : OvrLbl)->GetTextW();
        // The captions mark their access key with an ampersand, which must not show up as text or
        // add to the measured width.
        std::erase(text, u'&');
        // Each line is centred in its half: with height 100 and extent 24, the tops are 13 and 63.
        const int top = line * height / 2 + (height / 2 - font.lineExtent) / 2;
        canvas->TextOutW(left, top, text);
        if (!BlinkOn)
            continue;
        const std::size_t space = text.find_last_of(u' ');
        // The cursor stands before the last word: "one two" is measured as "one ". A caption
        // without a space gets it at the end.
        const std::u16string before = space == std::u16string::npos ? text : text.substr(0, space + 1);
        const int x = left + canvas->TextWidthW(before);
        model::CaretMetrics shape;
        model::BuildCaretBitmapFor(cursor, format, font, shape,
                                   model::CaretFlag::Draw | (line == 1 ? model::CaretFlag::Overwrite : 0));
        // CaretBitmap takes no argument, so the picture is copied out before the next pass builds
        // the overwrite cursor.
        TBitmap* caret = model::CaretBitmap();
        // XOR with the bitmap inverts the text under white pixels and leaves it alone under black
        // ones.
        BitBlt(canvas->GetHandle(), x - shape.xOffset, top - shape.yOffset, shape.width, shape.height,
               caret->GetCanvas()->GetHandle(), 0, 0, SRCINVERT);
    }
    PreviewBox->Canvas.Draw(0, 0, &picture);
}

bool ShowCaretOptionsDialog(TextCursorRecord& record) {
    RegisterFormatDialogControls();
    RegisterColorPalControls();
    RegisterClass(TCaretOptFormClass);
    std::unique_ptr<TCaretOptForm> form(CreateForm<TCaretOptForm>(nullptr));
    if (!form->PreviewBox)
        return false;
    form->Record = record;
    form->Start();
    // StartBlinking needs a window handle, so the window is created before the modal loop begins.
    form->EnsureWindow();
    form->StartBlinking();
    const bool ok = form->RunModal() == mrOk;
    form->StopBlinking();
    if (ok)
        record = form->Record;
    return ok;
}

// Cancelling leaves the options untouched. OK only stores the values; the cursor in use changes
// when ApplyTextCursorSettings is called.
bool ShowCaretOptionsDialog(TOptions& options) {
    TextCursorRecord record = ReadTextCursorRecord(options);
    if (!ShowCaretOptionsDialog(record))
        return false;
    WriteTextCursorRecord(record, options);
    return true;
}

}  // namespace dialogs
