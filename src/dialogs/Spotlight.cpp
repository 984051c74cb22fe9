/*
 * Runs a modal dialog over a set of spotlight flags and a minimum height, and shows their effect
 * by laying out and painting a small sample document into a bitmap. The form's Flags and Height
 * are the working state: ControlChange turns a control's event into a change of them, then
 * UpdateControls writes them back to the controls and renders the preview again. A window timer
 * toggles the blinking bar and renders too. While the sample paints, the global options hold the
 * dialog's values, and the kept ones return afterwards. Apart from the first-use bit, the caller's
 * values change only on OK.
 */
#include "dialogs/Spotlight.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "commands/Command.h"
#include "dialogs/format/FormatDialog.h"
#include "editing/EditingEntry.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "layout/ViewServices.h"
#include "model/Colors.h"
#include "model/DocView.h"
#include "model/Document.h"
#include "model/Section.h"
#include "platform/Gdi.h"
#include "platform/User.h"
#include "shell/documents/DocDisp.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace dialogs {

const TClass TSpotlightFormClass{"TSpotlightForm", &TStdDlgFormClass, &CreateComponent<TSpotlightForm>, {}, {}, {}};

namespace {

constexpr int kSpotlightHelpContext = 37700;
constexpr UINT_PTR kSpotlightBlinkTimer = 1;
// The left gap of the draft view before its text.
constexpr int kDraftIndent = 40;
// Indexed by the item index of DimBox2, weakest first. The order must match the strengths added in
// Start and the indexes chosen in UpdateControls; SpotlightSettingsOf takes the index plus one as
// the dimming level.
constexpr std::int32_t kDimBits[] = {SpotlightFlag::DimLight, SpotlightFlag::DimModerate, SpotlightFlag::DimStrong,
                                     SpotlightFlag::DimHeavy};

// Never below kMinSpotlightHeight, so the range given to HEdit stays valid even if the screen
// height in the options is zero or tiny.
std::int32_t ScreenHeightLimit() { return std::max(kMinSpotlightHeight, Options().ScreenHeight); }

// The sample: three sentences of a previous paragraph, the current paragraph in three lines
// (the middle one ending with the blinking bar) and three sentences of a next paragraph.
constexpr char kPrevious[] = "This is the previous paragraph.";
constexpr char kCurrent[] = "This is the current paragraph.";
constexpr char kCurrentLine[] = "This is the current paragraph line.";
constexpr char kNext[] = "This is the next paragraph.";

// A carriage return ends a paragraph and a vertical tab breaks a line inside one. The doubled
// returns leave an empty paragraph between the texts, so the current paragraph has index 2, which
// RenderPreview relies on. The cast to char loses nothing as long as the cursor is the ASCII bar
// or empty.
std::string SampleText(const std::u16string& cursor) {
    std::string text;
    for (int i = 0; i < 3; ++i) text += kPrevious;
    text += "\r\r";
    text += kCurrent;
    text += '\v';
    text += kCurrentLine;
    for (char16_t c : cursor) text += static_cast<char>(c);
    text += '\v';
    text += kCurrent;
    text += "\r\r";
    for (int i = 0; i < 3; ++i) text += kNext;
    return text;
}

// The documents open in windows: the dispatcher's, and the active one.
std::vector<model::TDoc*> OpenDocuments() {
    std::vector<model::TDoc*> open;
    if (DocDispatcherExists())
        for (model::TDoc* document : DocDispatcher().Documents())
            if (document)
                open.push_back(document);
    model::TDoc* active = ActiveDocument();
    if (active && std::find(open.begin(), open.end(), active) == open.end())
        open.push_back(active);
    return open;
}

// Document windows paint without the spotlight while the dialog is open: the command manager's
// flag is raised and each window in spotlight mode is switched out of it for the time.
class SpotlightPause {
public:
    // The flag goes up before the first Repaint, so the windows already paint under it. Only
    // documents that had the spotlight on are remembered; the others are left alone at both ends.
    SpotlightPause() {
        commands::CommandManager().flags |= commands::CommandFlag::SpotlightPreview;
        for (model::TDoc* document : OpenDocuments())
            if (document->spotlight) {
                paused_.push_back(document);
                document->spotlight = 0;
                document->Repaint();
            }
    }
    // The open documents are asked for again because one may have closed in the meantime, leaving
    // a dangling pointer in paused_. Pointers are therefore compared with the fresh list before
    // they are used. The flag drops first, so the repaints show the spotlight again.
    ~SpotlightPause() {
        commands::CommandManager().flags &= ~commands::CommandFlag::SpotlightPreview;
        const std::vector<model::TDoc*> open = OpenDocuments();
        for (model::TDoc* document : paused_)
            if (std::find(open.begin(), open.end(), document) != open.end()) {
                document->spotlight = 1;
                document->Repaint();
            }
    }
    // A copy would end the pause a second time, lowering the flag while the first one still runs.
    SpotlightPause(const SpotlightPause&) = delete;
    SpotlightPause& operator=(const SpotlightPause&) = delete;

private:
    std::vector<model::TDoc*> paused_;
};

}  // namespace

// With several dimming bits set the strongest wins, since later rounds overwrite earlier ones:
// 0x000A (light and strong) gives level 3. With none, dimming keeps its default. A height of 15
// becomes 0, while 16 is kept.
layout::SpotlightSettings SpotlightSettingsOf(std::int32_t flags, std::int32_t height) {
    layout::SpotlightSettings settings;
    settings.blur = (flags & SpotlightFlag::Blur) != 0;
    for (int level = 0; level < 4; ++level)
        if (flags & kDimBits[level])
            settings.dimming = level + 1;
    settings.minBandHeight = height >= kMinSpotlightHeight ? height : 0;
    settings.centreVertically = (flags & SpotlightFlag::Centred) != 0;
    return settings;
}

TSpotlightForm::TSpotlightForm(TComponent* owner) : TStdDlgForm(owner), preview_(std::make_unique<TBitmap>()) {
    preview_->SetPixelFormat(pf24bit);
}

TSpotlightForm::~TSpotlightForm() { StopBlinking(); }

std::int32_t TSpotlightForm::DefaultHeight() { return std::min(ScaleForUi(72), ScreenHeightLimit()); }

void TSpotlightForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    LineBtn = FindComponentAs<TRadioButton>(this, "LineBtn");
    ParBtn = FindComponentAs<TRadioButton>(this, "ParBtn");
    BlurBox = FindComponentAs<TCheckBox>(this, "BlurBox");
    DimBox = FindComponentAs<TCheckBox>(this, "DimBox");
    DimBox2 = FindComponentAs<TComboBox>(this, "DimBox2");
    CenterBox = FindComponentAs<TCheckBox>(this, "CenterBox");
    HBox = FindComponentAs<TCheckBox>(this, "HBox");
    HEdit = FindComponentAs<TUpDownEdit>(this, "HEdit");
    CursorBox = FindComponentAs<TCheckBox>(this, "CursorBox");
    PreviewImg = FindComponentAs<TPaintBox>(this, "PreviewImg");
    // The handlers use several controls without testing them for null, so none is attached unless
    // every control was found.
    if (!LineBtn || !ParBtn || !BlurBox || !DimBox || !DimBox2 || !CenterBox || !HBox || !HEdit || !CursorBox ||
        !PreviewImg)
        return;
    auto change = [this](TObject* sender) { ControlChange(sender); };
    for (TCheckRadBox* box : std::initializer_list<TCheckRadBox*>{LineBtn, ParBtn, BlurBox, DimBox, CenterBox, HBox,
                                                                  CursorBox})
        box->OnClick = change;
    DimBox2->OnChange = change;
    HEdit->OnChange = change;
    // Painting only copies the finished bitmap; the costly layout happens in RenderPreview.
    PreviewImg->OnPaint = [this](TObject*) { PreviewImg->Canvas.Draw(0, 0, preview_.get()); };
    OnActivate = [this](TObject*) { FormActivate(); };
}

// Needs the controls found by ResourcesRead. ready_ is still false on a new form, so change events
// raised while the lists and ranges are filled are ignored until UpdateControls has finished.
void TSpotlightForm::Start(std::int32_t flags, std::int32_t height) {
    Flags = flags;
    Height = height;
    preview_->SetSize(std::max(1, PreviewImg->Width()), std::max(1, PreviewImg->Height()));
    DimBox2->Items.Clear();
    for (const char* strength : {"light", "moderate", "strong", "heavy"})
        DimBox2->Items.Add(strength);
    // The preselected strength, "strong", matters while no dimming bit is set: UpdateControls then
    // leaves the index alone, and ticking DimBox picks it up.
    DimBox2->SetItemIndex(2);
    HEdit->SetSepDigits(0);
    HEdit->Increment = 2;
    HEdit->SetMin(kMinSpotlightHeight);
    HEdit->SetMax(ScreenHeightLimit());
    HEdit->SetValue(DefaultHeight());
    UpdateControls();
}

// Lowers ready_ while it sets the controls, so the events this may raise don't re-enter
// ControlChange and alter Flags or Height halfway through.
void TSpotlightForm::UpdateControls() {
    ready_ = false;
    const bool paragraph = (Flags & SpotlightFlag::WholeParagraph) != 0;
    ParBtn->SetChecked(paragraph);
    LineBtn->SetChecked(!paragraph);
    BlurBox->SetChecked((Flags & SpotlightFlag::Blur) != 0);
    const bool dimming = (Flags & SpotlightFlag::DimMask) != 0;
    DimBox->SetChecked(dimming);
    // The strongest bit wins, as in SpotlightSettingsOf. Without dimming the selection stays, so
    // unticking and ticking DimBox again brings back the same strength.
    if (dimming)
        DimBox2->SetItemIndex((Flags & SpotlightFlag::DimHeavy)      ? 3
                              : (Flags & SpotlightFlag::DimStrong)   ? 2
                              : (Flags & SpotlightFlag::DimModerate) ? 1
                                                                     : 0);
    DimBox2->SetEnabled(dimming);
    CenterBox->SetChecked((Flags & SpotlightFlag::Centred) != 0);
    HBox->SetChecked(Height > 0);
    HEdit->SetEnabled(Height > 0);
    // A half-typed number stays as the user left it.
    if (Height > 0 && TypedHeight())
        HEdit->SetValue(Height);
    const bool hidden = (Flags & SpotlightFlag::HideCursor) != 0;
    CursorBox->SetChecked(hidden);
    // TimerTick goes on toggling the text while the cursor is hidden, so it has to be emptied
    // before each render here.
    if (hidden)
        CursorText.clear();
    RenderPreview();
    ready_ = true;
}

void TSpotlightForm::ControlChange(TObject* sender) {
    if (!ready_)
        return;
    auto setBit = [this](std::int32_t bit, bool on) { Flags = on ? (Flags | bit) : (Flags & ~bit); };
    // Each radio button acts only when it is checked; an event from the one losing its check
    // changes nothing.
    if (sender == LineBtn) {
        if (LineBtn->Checked())
            setBit(SpotlightFlag::WholeParagraph, false);
    } else if (sender == ParBtn) {
        if (ParBtn->Checked())
            setBit(SpotlightFlag::WholeParagraph, true);
    } else if (sender == BlurBox) {
        setBit(SpotlightFlag::Blur, BlurBox->Checked());
    } else if (sender == DimBox || sender == DimBox2) {
        // All dimming bits go first, so at most one is set afterwards: 0x0008 with item 3 chosen
        // becomes 0x0010. With no item selected, the index of -1 falls back to light.
        Flags &= ~SpotlightFlag::DimMask;
        if (DimBox->Checked()) {
            const int choice = DimBox2->GetItemIndex();
            Flags |= kDimBits[choice >= 0 && choice < 4 ? choice : 0];
        }
    } else if (sender == CenterBox) {
        setBit(SpotlightFlag::Centred, CenterBox->Checked());
    } else if (sender == CursorBox) {
        setBit(SpotlightFlag::HideCursor, CursorBox->Checked());
    } else if (sender == HBox) {
        // Zero stands for no minimum. The edit keeps its text while the box is unticked, so
        // ticking it again takes up that number if it is in range, otherwise the default.
        if (!HBox->Checked())
            Height = 0;
        else
            Height = TypedHeight().value_or(DefaultHeight());
    } else if (sender == HEdit) {
        const std::optional<std::int32_t> typed = TypedHeight();
        // A number still being typed, such as the "1" of "120", is below the minimum of 16. Height
        // and the preview then stay as they were.
        if (!typed)
            return;
        Height = *typed;
    }
    UpdateControls();
}

std::optional<std::int32_t> TSpotlightForm::TypedHeight() const {
    const std::optional<std::int32_t> value = HEdit->TextToNumber(WideToUtf8(HEdit->GetTextW()));
    if (!value || *value < HEdit->Min() || *value > HEdit->Max())
        return std::nullopt;
    return value;
}

// The edit is validated only while its box is ticked, so leftover text in a disabled edit can't
// hold up OK.
bool TSpotlightForm::OkAccepted() { return !HBox->Checked() || HEdit->Validate(); }

void TSpotlightForm::FormActivate() {
    if (!(Flags & SpotlightFlag::NotSetUp))
        return;
    // Cleared before the message is shown, because closing the message box can activate the form
    // again and would otherwise bring up the message a second time.
    Flags &= ~SpotlightFlag::NotSetUp;
    ShowInfoMessage(
        "Before using it for the first time, please choose your desired settings for the Spotlight mode.");
}

// Does nothing before the window exists, as the timer belongs to its handle. With no callback
// given, ticks arrive as WM_TIMER in ControlProc. GetCaretBlinkTime returns 0 on failure, which is
// replaced by 500 milliseconds.
void TSpotlightForm::StartBlinking() {
    if (blinking_ || !HasWindow())
        return;
    const UINT period = GetCaretBlinkTime();
    SetTimer(Handle(), kSpotlightBlinkTimer, period == 0 ? 500u : period, nullptr);
    blinking_ = true;
}

// May be called repeatedly: the dialog runner calls it after the modal loop and the destructor
// calls it again.
void TSpotlightForm::StopBlinking() {
    if (!blinking_)
        return;
    if (HasWindow())
        KillTimer(Handle(), kSpotlightBlinkTimer);
    blinking_ = false;
}

void TSpotlightForm::TimerTick() {
    CursorText = CursorText.empty() ? u"|" : u"";
    if (!(Flags & SpotlightFlag::HideCursor))
        RenderPreview();
}

void TSpotlightForm::ControlProc(TMessage& message) {
    if (message.Msg == WM_TIMER && message.WParam == kSpotlightBlinkTimer) {
        TimerTick();
        return;
    }
    // The timer goes away with its window, so only the mark is dropped; a later StopBlinking then
    // has nothing to kill.
    if (message.Msg == WM_DESTROY)
        blinking_ = false;
    TStdDlgForm::ControlProc(message);
}

void TSpotlightForm::RenderPreview() {
    ++Renders;
    const int width = preview_->GetWidth(), height = preview_->GetHeight();
    if (width <= 0 || height <= 0)
        return;
    // SpotlightPause has raised this flag for the document windows, and it would suppress the
    // spotlight in the sample too. It is lowered for the rendering and put back on the last line,
    // but only if it was set. An early return added below must also restore the flag, the options
    // and the special symbols.
    const std::uint32_t suppressed = commands::CommandManager().flags & commands::CommandFlag::SpotlightPreview;
    commands::CommandManager().flags &= ~commands::CommandFlag::SpotlightPreview;

    model::TDoc document(true);
    document.InitNewDocument();
    document.viewMode = model::ViewMode::DraftWrapped;
    // Lines wrap at the preview's width less 7 pixels each side (no window to wrap to).
    if (model::TSection* section = document.Section(0)) {
        const int ppi = ScreenPpi();
        section->pageSetup.leftMargin = section->pageSetup.rightMargin = 0;
        // Converts pixels to 1/1440 inch. A preview 334 pixels wide leaves 280 for text, which at
        // 96 pixels per inch gives 280 * 1440 / 96 = 4200. The lower bound of 1 keeps the width
        // positive in a very narrow preview.
        section->pageSetup.pageWidth = MulDiv(std::max(1, width - 14 - kDraftIndent), 1440, ppi);
    }
    editing::FormatCharactersArguments size;
    size.attributes = model::AllMixedCharFormat();
    size.attributes[model::CharSlot::Size] = 22;
    document.PerformOperation(editing::EditAction::FormatCharacters, &size);
    editing::TypeTextArguments text;
    text.text = SampleText(CursorText);
    document.PerformOperation(editing::EditAction::TypeText, &text);
    // The cursor: in the middle line of the current paragraph, after its first two sentences.
    const int offset = static_cast<int>(sizeof kCurrent - 1 + sizeof kCurrentLine - 1);
    // Checks that the paragraph at index 2 exists before the cursor is placed there; the cursor's
    // place is what the spotlight follows.
    if (document.ParagraphCount() > 2)
        document.SetCursor(2, offset, 0, 0);

    TCanvas* canvas = preview_->GetCanvas();
    canvas->Brush()->SetColor(model::ColorManager().ActivePalette().Color(model::cePageBackground));
    canvas->FillRect(RECT{0, 0, width, height});
    HDC dc = canvas->GetHandle();
    SetBkMode(dc, TRANSPARENT);

    // The dialog's values are the settings while the sample paints, without special symbols.
    TOptions& options = Options();
    const std::int32_t keptFlags = options.Spotlight, keptHeight = options.SpotlightH;
    options.Spotlight = Flags;
    options.SpotlightH = Height;
    layout::ViewServices& view = layout::GetViewServices();
    // The service offers only a toggle, so the state is read first and switched back only if it
    // was switched here.
    const bool symbols = view.SpecialSymbolsShown();
    if (symbols)
        view.ToggleSpecialSymbols();
    document.spotlight = 1;
    document.arrangement.paintViewSize = SIZE{width - 14, height - 14};
    document.ArrangePages();
    // The negative scroll moves the sample 7 pixels in from the left and top, matching the 14
    // pixels taken off the view size.
    document.scroll = POINT{-7, -7};
    document.PaintView(dc, nullptr);
    if (symbols)
        view.ToggleSpecialSymbols();
    options.Spotlight = keptFlags;
    options.SpotlightH = keptHeight;

    // The frame is drawn after the sample, so that nothing painted there covers it.
    canvas->Brush()->SetColor(static_cast<TColor>(0x808080));
    canvas->FrameRect(RECT{0, 0, width, height});
    canvas->Changed();
    PreviewImg->Invalidate();
    commands::CommandManager().flags |= suppressed;
}

bool ShowSpotlightSettings(std::int32_t& flags, std::int32_t& height) {
    RegisterFormatDialogControls();
    RegisterClass(TSpotlightFormClass);
    bool ok = false;
    {
        // Declared before the form and therefore destroyed after it: the document windows get
        // their spotlight back only once the form is gone.
        SpotlightPause pause;
        std::unique_ptr<TSpotlightForm> form(CreateForm<TSpotlightForm>(nullptr));
        if (form->PreviewImg) {
            form->SetHelpTopic(kSpotlightHelpContext);
            form->Start(flags, height);
            // The window must exist before StartBlinking, which otherwise returns without setting
            // a timer.
            form->EnsureWindow();
            form->StartBlinking();
            ok = form->RunModal() == mrOk;
            form->StopBlinking();
            if (ok) {
                flags = form->Flags;
                height = form->Height;
            }
        }
    }
    // Done outside the OK branch because after Cancel the form's Flags, where FormActivate cleared
    // the bit, are not copied back.
    flags &= ~SpotlightFlag::NotSetUp;
    Options().Spotlight &= ~SpotlightFlag::NotSetUp;
    return ok;
}

}  // namespace dialogs
