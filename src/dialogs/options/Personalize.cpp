/*
 * Runs a modal wizard of up to ten pages whose choices take effect on the running program at once.
 * RunQuickPersonalization notes the current settings, suspends those that would disturb the
 * wizard, runs the form and puts the noted values back unless the user finished. Within the form,
 * clicks go to ControlChange, which applies the choice and then has ShowPage read the program's
 * state back into the controls. Meanwhile a window timer blinks the part of the main window that
 * the page concerns, through the shared AttentionFlags, or types sample text on the sounds page.
 */
#include "dialogs/options/Personalize.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "commands/Toolbars.h"
#include "dialogs/options/GUIColor.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "framework/App.h"
#include "framework/forms/AttentionFrame.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/ColorSchemes.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "panels/ControlBrd.h"
#include "platform/Dialogs.h"
#include "platform/Gdi.h"
#include "platform/Time.h"
#include "platform/User.h"
#include "shell/mainwindow/DocBar.h"
#include "shell/documents/DocDisp.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/sound/SoundManager.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/StoredPaths.h"
#include "shell/startup/StartUp.h"

namespace dialogs {

const TClass TPersonalizeFormClass{"TPersonalizeForm", &TFormExClass, &CreateComponent<TPersonalizeForm>, {}, {}, {}};

namespace {

using commands::CommandOption;

constexpr UINT_PTR kPersonalizeBlinkTimer = 1;
// Milliseconds, much shorter than the blink period because the same timer drives the typewriter,
// whose pauses can be as short as 100 ms. TimerTick and TypewriterStep compare clock times
// themselves instead of counting ticks.
constexpr unsigned kTimerPeriod = 50;
constexpr unsigned long long kBlinkPeriod = 1000;
// Result of a cancelled run. RunQuickPersonalization treats whatever is not mrOk as cancelled.
constexpr int kCancelResult = 2;
constexpr int kKeystrokeEvent = 12000;
constexpr char16_t kBasicScheme[] = u"Basic.zoz";
// The Document Bar page opens empty documents until this many are open.
constexpr std::size_t kDemonstrationDocuments = 10;
constexpr std::uint32_t kSpellAsYouTypeFlag = 0x80, kVivirUdedFlag = 0x1000;
constexpr int kPrintPreviewCommand = 290, kPersonalizeFullScreenCommand = 7000;
constexpr int kDraftCommand = 8100, kPrintLayoutCommand = 8101, kDraftWrappedCommand = 8102;
// The sounds page types this, a character at a time, into the active document.
constexpr char16_t kDemonstrationText[] = u"Lorem ipsum dolor sit amet, consectetur adipiscing elit.";
// Leaves out the terminating null, which must not be typed.
constexpr std::size_t kDemonstrationLength = std::size(kDemonstrationText) - 1;

struct PageInfo {
    const char* title;
    int helpTopic;  // 0: none
};
// Indexed by page number, the same number that selects an entry of Panels and a case in ShowPage
// and TimerTick. Moving a page means changing all of these together. A topic of 0 hides the
// information button.
constexpr PageInfo kPageInfo[kPersonalizePageCount] = {
    {"Toolbars style", 223000}, {"Toolbar buttons", 0},     {"Document Bar", 223100},
    {"Toolbars autohide", 0},   {"The Control Board", 222100}, {"GUI background color", 0},
    {"Rulers", 223200},         {"Colors of the document window", 0}, {"Sounds", 0},
    {"Backup Files", 31000}};

constexpr char kCancelQuestion[] = "Are you sure that you want to cancel the personalization of Quillora?";
constexpr char kFirstRunCancelTail[] = " In this case, the default settings of Quillora will be used.";
constexpr char kReady[] = "Quillora Word Processor is ready to be used.\r\r";
constexpr char kReopen[] =
    "To open the \"Zovad Azezuradodizore\" dialog again, please choose the \"Tools | Zovad Azezuradodizore...\" "
    "command of the main menu at the top of the Quillora window.\r\rFor more personalization options, please use "
    "the \"View\" and \"Tools\" commands of the main menu. You can also right-click various GUI elements for "
    "additional settings.";


}  // namespace

// The document window's colours from a scheme's text form, on screen at once.
void ApplyColorScheme(const std::string& colors, const std::u16string& name) {
    // The text is parsed and written out again, so Colors2 holds what ColorSchemeToHex produces
    // instead of the caller's string. The panels are told last, once the colour manager has the
    // new scheme.
    model::TColorScheme scheme;
    scheme.SetFromHex(colors);
    scheme.name = name;
    Options().Colors2 = ColorSchemeToHex(scheme);
    model::ColorManager().ApplyScheme(scheme);
    panels::SchemeColorsChanged();
}

namespace {

// Hands out a reference, so what ControlChange writes lands directly in the toolbar manager's
// settings; Cancel therefore depends on the copies taken in RunQuickPersonalization.
commands::TToolbarSettings& ActiveLayout() { return commands::GetToolbarManager().ActiveSettings(); }

// The button size and spacing of the layout in force, put on screen.
void ApplyButtonLayout() {
    const commands::TToolbarSettings& layout = ActiveLayout();
    commands::LoadToolbarImages(layout.CompactSpacing, layout.ButtonSize);
    commands::ApplyChromeChange();
}

// Decides whether the sounds page is included. It needs the Basic.zoz file in the user files
// folder, and it is left out when another sound scheme is in use, since switching sounds on from
// that page would replace it.
bool BasicSchemeOffered() {
    std::error_code ignored;
    // The user files folder in use (the recorded one, else the default location).
    const std::filesystem::path folder(WideToUtf8(GetProgramFolder(kUserFilesFolder)));
    if (!std::filesystem::is_regular_file(folder / "Basic.zoz", ignored))
        return false;
    // With no scheme chosen there is nothing to replace, so the page can be offered.
    if (!SoundManager || SoundManager->Settings.SchemePath.empty())
        return true;
    // Compares the bare file name without regard to ASCII case: "Sounds\BASIC.ZOZ" is reduced to
    // "basic.zoz" and matches, "Sounds\Office.zoz" does not.
    std::u16string name = SoundManager->Settings.SchemePath;
    const auto slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos)
        name.erase(0, slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; });
    return name == u"basic.zoz";
}

// The presence of a keystroke sound stands for the state of the page's check box, so a scheme
// without that sound counts as off.
bool KeystrokeSoundsOn() { return SoundManager && SoundManager->HasSound(kKeystrokeEvent); }

}  // namespace

TPersonalizeForm::TPersonalizeForm(TComponent* owner) : TFormEx(owner) {}

// Covers a form that is deleted while its window still exists. After WM_DESTROY timer_ is already
// false, so the timer is not killed twice.
TPersonalizeForm::~TPersonalizeForm() {
    if (timer_ && HasWindow())
        KillTimer(Handle(), kPersonalizeBlinkTimer);
}

// Looks the controls up by name and connects them. A name that is not found leaves a null pointer;
// RunQuickPersonalization tests a few key controls before it lets ShowPage run, because ShowPage
// uses most of them unchecked.
void TPersonalizeForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    // The panel of each page.
    static const int kPanelNumbers[kPersonalizePageCount] = {1, 2, 4, 5, 6, 3, 7, 8, 9, 10};
    // Page numbers and panel names differ in the middle: page 2 is Panel4, page 3 is Panel5, page
    // 4 is Panel6 and page 5 is Panel3.
    for (int i = 0; i < kPersonalizePageCount; ++i)
        Panels[static_cast<std::size_t>(i)] = FindComponentAs<TPanel>(this, "Panel" + std::to_string(kPanelNumbers[i]));
    PaintBoxL = FindComponentAs<TPaintBox>(this, "PaintBoxL");
    PaintBoxT = FindComponentAs<TPaintBox>(this, "PaintBoxT");
    InfoBtn = FindComponentAs<TButton>(this, "InfoBtn");
    BackBtn = FindComponentAs<TButton>(this, "BackBtn");
    NextBtn = FindComponentAs<TButton>(this, "NextBtn");
    CancelBtn = FindComponentAs<TButton>(this, "CancelBtn");
    auto radio = [this](const char* name) { return FindComponentAs<TRadioButton>(this, name); };
    auto box = [this](const char* name) { return FindComponentAs<TCheckBox>(this, name); };
    ToolBandBtn = radio("ToolBandBtn");
    ClassicBtn = radio("ClassicBtn");
    SmallBtn = radio("SmallBtn");
    NormalBtn = radio("NormalBtn");
    LargeBtn = radio("LargeBtn");
    CompactBtn = radio("CompactBtn");
    NoncompactBtn = radio("NoncompactBtn");
    DocBarBtnT = radio("DocBarBtnT");
    DocBarBtnL = radio("DocBarBtnL");
    DocBarBTnR = radio("DocBarBTnR");
    DocBarBtnB = radio("DocBarBtnB");
    DocBarBtnE = radio("DocBarBtnE");
    CBoardBtnL = radio("CBoardBtnL");
    CBoardBtnR = radio("CBoardBtnR");
    CBoardBtnLR = radio("CBoardBtnLR");
    DocBarBtn = box("DocBarBtn");
    DocBarHideBtn = box("DocBarHideBtn");
    AutohideBtn = box("AutohideBtn");
    CBoardBtn = box("CBoardBtn");
    RulerBtn = box("RulerBtn");
    SoundBtn = box("SoundBtn");
    BackupBtn1 = box("BackupBtn1");
    BackupBtn2 = FindComponentAs<TButton>(this, "BackupBtn2");
    ColSchemeBox = FindComponentAs<TListBox>(this, "ColSchemeBox");
    if (ColSchemeBox) {
        ColSchemeBox->OnClick = [this](TObject* sender) { ControlChange(sender); };
        // The list box and SchemeTexts are filled in step, built-in schemes first and the user's
        // after them, so that row i has its colours in SchemeTexts[i]. ShowPage and ControlChange
        // both rely on this.
        for (const TColorSchemeText& scheme : BuiltInColorSchemes) {
            ColSchemeBox->Items.Add(scheme.Name);
            SchemeTexts.emplace_back(scheme.Colors);
        }
        for (const TUserColorScheme& scheme : Options().UserSchemes) {
            ColSchemeBox->Items.AddWide(scheme.name);
            SchemeTexts.push_back(scheme.data);
        }
    }
    DocBarPanel = FindComponentAs<TPanel>(this, "DocBarPanel");
    CBoardPanel = FindComponentAs<TPanel>(this, "CBoardPanel");
    auto change = [this](TObject* sender) { ControlChange(sender); };
    // The buttons share one handler, which tells them apart by comparing the sender with the
    // stored pointers.
    for (TButtonControl* control : std::initializer_list<TButtonControl*>{
             InfoBtn, BackBtn, NextBtn, CancelBtn, ToolBandBtn, ClassicBtn, SmallBtn, NormalBtn, LargeBtn, CompactBtn,
             NoncompactBtn, DocBarBtnT, DocBarBtnL, DocBarBTnR, DocBarBtnB, DocBarBtnE, CBoardBtnL, CBoardBtnR,
             CBoardBtnLR, DocBarBtn, DocBarHideBtn, AutohideBtn, CBoardBtn, RulerBtn, SoundBtn, BackupBtn1,
             BackupBtn2})
        if (control)
            control->OnClick = change;
    if (PaintBoxL)
        PaintBoxL->OnPaint = [this](TObject*) { PaintBoxLPaint(); };
    if (PaintBoxT)
        PaintBoxT->OnPaint = [this](TObject*) { PaintBoxTPaint(); };
    // The close box asks the cancel question unless the wizard chose its result itself.
    OnCloseQuery = [this](TObject*, bool& canClose) {
        // Set by Finish and by a confirmed Cancel before they set ModalResult, so the question is
        // not asked a second time while the form closes.
        if (decided_)
            return;
        // The portable copy's drive is going: the program closes without questions.
        if (DriveBeingRemoved) {
            ModalResult = kCancelResult;
            decided_ = true;
            return;
        }
        // When the user decides to stay, ModalResult goes back to mrNone so that the modal run
        // continues.
        canClose = AskCancel();
        ModalResult = canClose ? kCancelResult : mrNone;
        decided_ = canClose;
    };
    PlaceSwatches();
}

// Creates the fourteen colour swatches of page 5 in two rows of seven, the light presets above the
// dark ones. Without the page's panel nothing is created and the Swatches entries stay unset,
// which is why ShowPage tests them.
void TPersonalizeForm::PlaceSwatches() {
    TPanel* panel = Panels[5];
    if (!panel)
        return;
    // On a panel 700 wide a swatch is 70 and the gap 10, so a row takes 490 + 60 = 550 and starts
    // at 75. The lower limit of 8 keeps the swatches visible on a very narrow panel.
    const int side = std::max(8, panel->Width() / 10), gap = side / 7;
    const int row = 7 * side + 6 * gap, left = (panel->Width() - row) / 2;
    for (int i = 0; i < 14; ++i) {
        auto* swatch = new TColPaintBox(this);
        swatch->Color = i < 7 ? kLightChromePresets[static_cast<std::size_t>(i)]
                              : kDarkChromePresets[static_cast<std::size_t>(i - 7)];
        swatch->SetBounds(left + (i % 7) * (side + gap), ScaleForUi(70) + (i / 7) * (side + gap), side, side);
        swatch->SetParent(panel);
        swatch->OnClick = [this](TObject* sender) { ControlChange(sender); };
        // Drawn into a bitmap first and copied in one step, which avoids flicker. The size is kept
        // at 1 or more so that the bitmap is not empty. Whether the swatch is the current colour
        // is decided while painting, so a colour change needs nothing but a repaint.
        swatch->OnPaint = [swatch](TObject*) {
            TBitmap picture;
            picture.SetPixelFormat(pf24bit);
            picture.SetSize(std::max(1, swatch->Width()), std::max(1, swatch->Height()));
            PaintChromeSwatch(*picture.GetCanvas(), swatch->ClientArea(), swatch->Color, swatch->Hovered,
                              swatch->Color == CurrentChromeColor());
            swatch->Canvas.Draw(0, 0, &picture);
        };
        Swatches[static_cast<std::size_t>(i)] = swatch;
    }
}

// Pages lists the page numbers in the order shown; the numbers themselves do not shift. Without
// the sounds page it is 0 to 7 and then 9, so page 9 sits at position 8 of nine. Must run before
// ShowPage, which depends on Page and Pages.
void TPersonalizeForm::BuildPageList(bool soundsPage) {
    Pages.clear();
    for (int page = 0; page < kPersonalizePageCount; ++page)
        if (page != 8 || soundsPage)
            Pages.push_back(page);
    Page = Pages.front();
}

// Zero-based position within Pages, as opposed to the page number; the step display adds one.
int TPersonalizeForm::PagePosition() const {
    const auto at = std::find(Pages.begin(), Pages.end(), Page);
    return static_cast<int>(at - Pages.begin());
}

void TPersonalizeForm::RunCommand(int command) { commands::CommandManager().ExecuteCommand(command); }

// Brings the controls of the current page in line with the program's actual state instead of
// remembering what was clicked. That way a command that did not take effect shows as such, and
// coming back to a page gives current values.
void TPersonalizeForm::ShowPage() {
    // Makes ControlChange ignore clicks that setting a control's state below may raise; otherwise
    // merely showing a page could run commands.
    showing_ = true;
    if (PaintBoxL)
        PaintBoxL->Invalidate();
    if (PaintBoxT)
        PaintBoxT->Invalidate();
    for (int i = 0; i < kPersonalizePageCount; ++i)
        if (TPanel* panel = Panels[static_cast<std::size_t>(i)])
            panel->SetVisible(i == Page);
    commands::ShellPort& shell = commands::Shell();
    const commands::ToolbarView& bars = commands::ToolbarSettings();
    const commands::TToolbarSettings& layout = ActiveLayout();
    switch (Page) {
    case 0:
        ToolBandBtn->SetChecked(bars.style == 0);
        ClassicBtn->SetChecked(bars.style == 1);
        break;
    case 1:
        SmallBtn->SetChecked(layout.ButtonSize == 0);
        NormalBtn->SetChecked(layout.ButtonSize == 1);
        LargeBtn->SetChecked(layout.ButtonSize == 2);
        CompactBtn->SetChecked(layout.CompactSpacing);
        NoncompactBtn->SetChecked(!layout.CompactSpacing);
        break;
    case 2: {
        // The position buttons sit on a panel of their own that disappears while the bar is
        // switched off.
        const bool shown = shell.Option(CommandOption::DocumentBarShown) != 0;
        DocBarBtn->SetChecked(shown);
        DocBarPanel->SetVisible(shown);
        const int position = shell.Option(CommandOption::DocumentBarPosition);
        // The position numbers have to agree with those ControlChange passes to SetOption.
        DocBarBtnE->SetChecked(position == 0);
        DocBarBtnT->SetChecked(position == 1);
        DocBarBtnB->SetChecked(position == 2);
        DocBarBtnL->SetChecked(position == 3);
        DocBarBTnR->SetChecked(position == 4);
        DocBarHideBtn->SetChecked((Options().ViewFlags & 0x0100) != 0);
        break;
    }
    case 3: AutohideBtn->SetChecked(bars.displayState == 2); break;
    case 4: {
        const bool shown = shell.Option(CommandOption::ControlBoardShown) != 0;
        CBoardBtn->SetChecked(shown);
        CBoardPanel->SetVisible(shown);
        const int position = shell.Option(CommandOption::ControlBoardPosition);
        CBoardBtnL->SetChecked(position == 0);
        CBoardBtnR->SetChecked(position == 1);
        CBoardBtnLR->SetChecked(position == 2);
        break;
    }
    case 5:
        // Nothing to set here: the swatches find the current colour when they paint.
        for (TColPaintBox* swatch : Swatches)
            if (swatch)
                swatch->Invalidate();
        break;
    case 6: {
        const bool h = shell.Option(CommandOption::HorizontalRuler) != 0;
        const bool v = shell.Option(CommandOption::VerticalRuler) != 0;
        // One box stands for both rulers, so a single visible ruler gives the grayed state.
        RulerBtn->SetState(h && v ? cbChecked : h || v ? cbGrayed : cbUnchecked);
        break;
    }
    case 7: {
        // The last entry with the colours in force.
        model::TColorScheme current;
        // The comparison is made on parsed colours, not on names. When a user's scheme has the
        // same colours as a built-in one, the user's row wins because it comes later. Colours that
        // match no entry leave the list without a selection.
        current.SetFromHex(Options().Colors2);
        int selected = -1;
        for (int i = 0; i < static_cast<int>(SchemeTexts.size()); ++i) {
            model::TColorScheme entry;
            entry.SetFromHex(SchemeTexts[static_cast<std::size_t>(i)]);
            if (model::TColorManager::SchemesEqual(entry, current))
                selected = i;
        }
        ColSchemeBox->SetItemIndex(selected);
        break;
    }
    case 8: SoundBtn->SetChecked(KeystrokeSoundsOn()); break;
    case 9: {
        const bool backups = (Options().LoadSaveFlags & 0x10) != 0;
        BackupBtn1->SetChecked(backups);
        BackupBtn2->SetEnabled(backups);
        break;
    }
    default: break;
    }
    InfoBtn->SetVisible(kPageInfo[Page].helpTopic != 0);
    BackBtn->SetVisible(PagePosition() > 0);
    // Counted by position and not by page number, so "Finish" appears on the right page whether or
    // not the sounds page is included.
    const bool last = PagePosition() + 1 >= static_cast<int>(Pages.size());
    NextBtn->SetText(last ? "&Finish" : "&Next >");
    Invalidate();
    showing_ = false;
}

// Finds the sender, applies its choice and ends in ShowPage, which redraws the page from the new
// state. Finish and a confirmed Cancel return early, since the form is about to close.
void TPersonalizeForm::ControlChange(TObject* sender) {
    if (showing_)
        return;
    commands::ShellPort& shell = commands::Shell();
    commands::TToolbarSettings& layout = ActiveLayout();
    auto refresh = [&shell]() { shell.RequestRefresh(); };
    if (sender == ToolBandBtn || sender == ClassicBtn) {
        RunCommand(sender == ToolBandBtn ? 6078 : 6079);
    } else if (sender == SmallBtn || sender == NormalBtn || sender == LargeBtn) {
        layout.ButtonSize = static_cast<std::uint8_t>(sender == SmallBtn ? 0 : sender == NormalBtn ? 1 : 2);
        layout.Modified = true;
        ApplyButtonLayout();
    } else if (sender == CompactBtn || sender == NoncompactBtn) {
        layout.CompactSpacing = sender == CompactBtn;
        layout.Modified = true;
        ApplyButtonLayout();
    } else if (std::find(Swatches.begin(), Swatches.end(), sender) != Swatches.end()) {
        SetChromeColor(static_cast<TColPaintBox*>(sender)->Color);
        commands::ApplyChromeChange();
        // The mark moves from one swatch to another, so both the old and the new one have to
        // repaint.
        for (TColPaintBox* swatch : Swatches)
            swatch->Invalidate();
    } else if (sender == DocBarBtn) {
        shell.SetOption(CommandOption::DocumentBarShown, DocBarBtn->Checked() ? 1 : 0);
        refresh();
    } else if (sender == DocBarBtnT || sender == DocBarBtnB || sender == DocBarBtnL || sender == DocBarBTnR ||
               sender == DocBarBtnE) {
        const int position = sender == DocBarBtnT ? 1 : sender == DocBarBtnB ? 2 : sender == DocBarBtnL ? 3
                                                      : sender == DocBarBTnR ? 4 : 0;
        shell.SetOption(CommandOption::DocumentBarPosition, position);
        refresh();
    } else if (sender == DocBarHideBtn) {
        // Changes the one bit and keeps the other view flags.
        Options().ViewFlags = DocBarHideBtn->Checked() ? Options().ViewFlags | 0x0100 : Options().ViewFlags & ~0x0100u;
        refresh();
    } else if (sender == AutohideBtn) {
        RunCommand(AutohideBtn->Checked() ? 6072 : 6071);
    } else if (sender == CBoardBtn) {
        shell.SetOption(CommandOption::ControlBoardShown, CBoardBtn->Checked() ? 1 : 0);
        refresh();
    } else if (sender == CBoardBtnL || sender == CBoardBtnR || sender == CBoardBtnLR) {
        RunCommand(sender == CBoardBtnL ? 6505 : sender == CBoardBtnR ? 6506 : 6507);
    } else if (sender == RulerBtn) {
        // Commands 6060 and 6065 each switch a ruler over, so they run only for a ruler that
        // differs from the box. With the horizontal ruler on, the vertical one off and the box
        // checked, just 6065 runs.
        const bool on = RulerBtn->Checked();
        if (on != (shell.Option(CommandOption::HorizontalRuler) != 0))
            RunCommand(6060);
        if (on != (shell.Option(CommandOption::VerticalRuler) != 0))
            RunCommand(6065);
    } else if (sender == ColSchemeBox) {
        const int index = ColSchemeBox->GetItemIndex();
        if (index >= 0 && index < static_cast<int>(SchemeTexts.size()))
            ApplyColorScheme(SchemeTexts[static_cast<std::size_t>(index)], ColSchemeBox->Items.GetWide(index));
    } else if (sender == SoundBtn) {
        if (SoundManager) {
            // Goes by whether the keystroke sound exists now, not by the state of the box.
            // Switching on also empties the list of disabled events, which could otherwise keep
            // the keystroke sound silent. LoadScheme must follow in both cases; ShowPage then
            // shows the outcome.
            if (KeystrokeSoundsOn()) {
                SoundManager->Settings.SchemePath.clear();
            } else {
                SoundManager->Settings.SchemePath = kBasicScheme;
                SoundManager->Settings.DisabledEvents.clear();
            }
            SoundManager->LoadScheme();
        }
    } else if (sender == BackupBtn1) {
        Options().LoadSaveFlags = BackupBtn1->Checked() ? Options().LoadSaveFlags | 0x10 : Options().LoadSaveFlags & ~0x10u;
    } else if (sender == BackupBtn2) {
        RunCommand(123);
    } else if (sender == InfoBtn) {
        BaseFormServices().ShowHelpTopic(kPageInfo[Page].helpTopic);
    } else if (sender == BackBtn) {
        if (PagePosition() > 0) {
            ClearAttention();
            Page = Pages[static_cast<std::size_t>(PagePosition() - 1)];
        }
    } else if (sender == NextBtn) {
        if (PagePosition() + 1 >= static_cast<int>(Pages.size())) {
            // Set before ModalResult so that the close query lets the form go without asking.
            decided_ = true;
            ModalResult = mrOk;
            return;
        }
        // Has to come before the demonstration documents are opened: the sample text is undone in
        // the active document, and a newly created one may become active.
        ClearAttention();
        Page = Pages[static_cast<std::size_t>(PagePosition() + 1)];
        // Pages 2 and 8 are reached by Next before Back can return to them, so opening the
        // documents here is enough.
        if (Page == 2 || Page == 8)
            OpenDemonstrationDocuments();
    } else if (sender == CancelBtn) {
        if (AskCancel()) {
            decided_ = true;
            ModalResult = kCancelResult;
            return;
        }
    }
    ShowPage();
}

bool TPersonalizeForm::AskCancel() {
    std::string question = kCancelQuestion;
    if (FirstRun)
        question += kFirstRunCancelTail;
    return ShowMessageBox(question, mkConfirmation, ButtonBit(mbYes) | ButtonBit(mbNo)) == IDYES;
}

// Tops the open documents up to ten: with three open on page 2, seven are created. On the sounds
// page one is created even if ten are open already, unless the wizard has made one before.
void TPersonalizeForm::OpenDemonstrationDocuments() {
    if (!DocDispatcherExists())
        return;
    TDocDispatcher& dispatcher = DocDispatcher();
    // The sounds page types into a document of its own.
    while (dispatcher.Documents().size() < kDemonstrationDocuments || (Page == 8 && DemoDocuments.empty())) {
        // No document, or one that is already in the list, means that no further document can be
        // had; stopping here keeps the loop from running for ever.
        model::TDoc* made = dispatcher.CreateBlankDocument();
        if (!made || std::find(DemoDocuments.begin(), DemoDocuments.end(), made) != DemoDocuments.end())
            break;
        DemoDocuments.push_back(made);
    }
}

// Closes the wizard's own documents, the newest first. A document may have been closed in the
// meantime, so its pointer is merely compared with the open ones before use. The list is fetched
// afresh each round because closing changes it.
void TPersonalizeForm::CloseDemonstrationDocuments() {
    if (!DocDispatcherExists())
        return;
    TDocDispatcher& dispatcher = DocDispatcher();
    for (auto it = DemoDocuments.rbegin(); it != DemoDocuments.rend(); ++it) {
        const std::vector<model::TDoc*>& open = dispatcher.Documents();
        if (std::find(open.begin(), open.end(), *it) != open.end())
            dispatcher.CloseDocument(*it, true);
    }
    DemoDocuments.clear();
}

namespace {

// The parts whose flags changed paint again, children included (each draws its share of the
// frame).
void RepaintAttention(std::uint8_t changed) {
    // Marks the windows for painting without forcing it at once; they repaint when their paint
    // messages are handled. Controls that are missing or have no window yet are skipped.
    auto redraw = [](TWinControl* control) {
        if (control && control->HasWindow())
            RedrawWindow(control->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    };
    if (MainForm && (changed & AttentionFlag::ToolBand))
        redraw(MainForm->Band);
    if (MainForm && (changed & AttentionFlag::DocumentBar))
        redraw(MainForm->DocumentBar);
    if ((changed & AttentionFlag::Rulers) && DocDispatcherExists())
        for (model::TDoc* document : DocDispatcher().Documents())
            if (docwindow::TDocForm* form = docwindow::DocFormOf(*document)) {
                redraw(form->Ruler);
                redraw(form->VerRuler);
            }
}

}  // namespace

namespace {

// The active document's window, when it has one.
docwindow::TDocForm* ActiveWindow() {
    // Gives null when there is no active document, no form for it or no window yet, so that
    // callers need a single test.
    model::TDoc* document = docwindow::ActiveDocument();
    docwindow::TDocForm* window = document ? docwindow::DocFormOf(*document) : nullptr;
    return window && window->HasWindow() ? window : nullptr;
}

}  // namespace

// Types one character of the sample text when the current pause is over. LastBlink doubles as the
// time of the last keystroke on this page.
void TPersonalizeForm::TypewriterStep(unsigned long long now) {
    if (now - LastBlink < KeystrokePause)
        return;
    // Seeded once in a program run; later visits to the page continue the same random sequence.
    static std::minstd_rand pauses(static_cast<unsigned>(now));
    // Gives 100 to 799 ms, an uneven rhythm like that of a person typing: a random value of 1234
    // leaves 534 and so a pause of 634 ms.
    KeystrokePause = 100 + pauses() % 700;
    LastBlink = now;
    docwindow::TDocForm* window = ActiveWindow();
    if (!window)
        return;
    // Tells ClearAttention that there is text to take back when the page is left.
    AttentionFlags() |= AttentionFlag::Typed;
    if (TypedCount >= kDemonstrationLength) {
        // The whole text is typed: the document starts empty again.
        window->HideCaret();
        window->Doc->UndoAll();
        window->ShowCaret();
        TypedCount = 0;
        return;
    }
    // As from the keyboard: the character goes in with its keystroke sound.
    window->HideCaret();
    // The flag covers this single call, so the user's own keystrokes are not taken for simulated
    // ones.
    window->SetFlags(docwindow::DocFlag::SimulatedTyping, true);
    window->CharNotification(kDemonstrationText[TypedCount++]);
    window->SetFlags(docwindow::DocFlag::SimulatedTyping, false);
    window->ShowCaret();
}

// Ends whatever the current page was demonstrating. It is called before the page changes and again
// after the modal run.
void TPersonalizeForm::ClearAttention() {
    // The old flags are kept and the shared ones zeroed first: the repaint at the end must find
    // the parts unmarked, while the copy still says what has to be undone.
    const std::uint8_t was = AttentionFlags();
    AttentionFlags() = 0;
    // What the typewriter typed is taken back.
    if (was & AttentionFlag::Typed) {
        if (docwindow::TDocForm* window = ActiveWindow()) {
            window->HideCaret();
            window->Doc->UndoAll();
        }
        TypedCount = 0;
    }
    if (was & AttentionFlag::ControlBoards)
        panels::SetBoardAttention(false);
    if (was & (AttentionFlag::ToolBand | AttentionFlag::ControlBoards | AttentionFlag::DocumentBar |
               AttentionFlag::Rulers))
        commands::Shell().RequestRefresh();
    RepaintAttention(was);
}

// Runs at each timer period. The sounds page branches off before the blink test because it keeps
// its own, shorter pauses.
void TPersonalizeForm::TimerTick() {
    const unsigned long long now = GetTickCount64();
    if (Page == 8) {
        TypewriterStep(now);
        return;
    }
    if (now - LastBlink < kBlinkPeriod)
        return;
    commands::ShellPort& shell = commands::Shell();
    std::uint8_t flag = 0;
    switch (Page) {
    case 0: case 1: case 3:
        // The toolbars blink just in display state 1, not when autohidden (2) or off (0).
        if (commands::ToolbarSettings().displayState == 1)
            flag = AttentionFlag::ToolBand;
        break;
    case 2:
        if (shell.Option(CommandOption::DocumentBarShown))
            flag = AttentionFlag::DocumentBar;
        break;
    case 4:
        if (shell.Option(CommandOption::ControlBoardShown))
            flag = AttentionFlag::ControlBoards;
        break;
    case 6:
        if (shell.Option(CommandOption::HorizontalRuler) || shell.Option(CommandOption::VerticalRuler))
            flag = AttentionFlag::Rulers;
        break;
    default: return;
    }
    // LastBlink is left alone here, so a part that the user switches on starts to blink at the
    // next tick.
    if (!flag)
        return;
    // Switches the mark on and off in turn: with a period of one second, a full cycle takes about
    // two.
    AttentionFlags() ^= flag;
    LastBlink = now;
    // The control boards get their state through this call, since RepaintAttention has no branch
    // for them.
    if (flag == AttentionFlag::ControlBoards)
        panels::SetBoardAttention((AttentionFlags() & flag) != 0);
    RepaintAttention(flag);
    shell.RequestRefresh();
}

// The timer belongs to the window, so the window has to exist first. A second call does nothing
// while the timer is running.
void TPersonalizeForm::StartTimer() {
    EnsureWindow();
    if (timer_ || !HasWindow())
        return;
    SetTimer(Handle(), kPersonalizeBlinkTimer, kTimerPeriod, nullptr);
    timer_ = true;
}

// The wizard's own timer message ends here; other messages, including other timers, go on to the
// base class.
void TPersonalizeForm::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case WM_TIMER:
        if (message.WParam == kPersonalizeBlinkTimer) {
            TimerTick();
            return;
        }
        break;
    case WM_DESTROY:
        // Stopped while the handle is still valid. Clearing timer_ keeps the destructor from
        // stopping it again.
        if (timer_)
            KillTimer(Handle(), kPersonalizeBlinkTimer);
        timer_ = false;
        break;
    default: break;
    }
    TFormEx::ControlProc(message);
}

// Paints the strip on the left: the picture, the step number and a progress bar. It is composed in
// a bitmap and copied at the end, so that the parts do not flicker one after another.
void TPersonalizeForm::PaintBoxLPaint() {
    const RECT area = PaintBoxL->ClientArea();
    const int width = area.right, height = area.bottom;
    if (width <= 0 || height <= 0)
        return;
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(width, height);
    TCanvas& canvas = *picture.GetCanvas();
    canvas.Brush()->SetColor(static_cast<TColor>(0xF0F0F0));
    canvas.FillRect(area);
    canvas.Brush()->SetColor(static_cast<TColor>(0x800000));
    canvas.FillRect(RECT{width - 1, 0, width, height});
    canvas.Font()->Assign(&Font);
    // A negative height asks for the character height of a 16-point font: at 96 pixels per inch
    // that is -21.
    canvas.Font()->SetHeight(-MulDiv(16, ScreenPpi(), 72));
    canvas.Font()->SetStyle(fsBold);
    canvas.Font()->SetColor(static_cast<TColor>(0x800000));
    canvas.Brush()->SetStyle(bsClear);
    const int h = canvas.TextHeight();
    // Places "Step" two thirds down the space left after three text lines: a height of 460 with
    // lines of 20 gives 400 * 2 / 3 = 266.
    const int stepY = (height - 3 * h) * 2 / 3;
    auto centred = [&](const std::string& text, int y) { canvas.TextOut((width - canvas.TextWidth(text)) / 2, y, text); };
    centred("Step", stepY);
    // The wizard's picture above "Step", at the interface's scale.
    if (!stepPictureRead_) {
        // Set before loading, so that a missing picture is tried once and not at each repaint.
        stepPictureRead_ = true;
        try {
            TPNGImage png;
            const SIZE design = LoadPngResourceForUi("PERSONALIZE", &png);
            png.SetPixelFormat(pf24bit);
            stepPicture_.reset(TBitmap::CreateResized(&png, ScaleForUi(design.cx), ScaleForUi(design.cy), true));
        } catch (...) {
            // A build without the picture shows the strip's text alone.
        }
    }
    if (stepPicture_)
        canvas.Draw((width - stepPicture_->GetWidth()) / 2, stepY - ScaleForUi(20) - stepPicture_->GetHeight(),
                    stepPicture_.get());
    const int position = PagePosition() + 1, count = static_cast<int>(Pages.size());
    const int lineY = stepY + h;
    centred(std::to_string(position) + " of " + std::to_string(count), lineY);
    const RECT bar{width / 8, lineY + h * 11 / 10, width * 7 / 8, lineY + h * 19 / 10};
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(static_cast<TColor>(0x696969));
    canvas.FrameRect(bar);
    const int edge = GetSystemMetrics(SM_CXEDGE);
    // The filled part grows with the position: an inner width of 180 at step 3 of 9 gives 60. The
    // divisor is kept at 1 or more in case the page list is empty.
    const int inner = (bar.right - bar.left) - 2 * edge;
    canvas.Brush()->SetColor(static_cast<TColor>(0xEE687B));
    canvas.FillRect(RECT{bar.left + edge, bar.top + edge, bar.left + edge + inner * position / std::max(1, count),
                         bar.bottom - edge});
    PaintBoxL->Canvas.Draw(0, 0, &picture);
}

void TPersonalizeForm::PaintBoxTPaint() {
    const RECT area = PaintBoxT->ClientArea();
    if (area.right <= 0 || area.bottom <= 0)
        return;
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(area.right, area.bottom);
    TCanvas& canvas = *picture.GetCanvas();
    canvas.Brush()->SetColor(static_cast<TColor>(0xF5F5F5));
    canvas.FillRect(area);
    canvas.Brush()->SetColor(static_cast<TColor>(0x800000));
    canvas.FillRect(RECT{0, area.bottom - 1, area.right, area.bottom});
    canvas.Font()->Assign(&Font);
    canvas.Font()->SetHeight(-MulDiv(16, ScreenPpi(), 72));
    canvas.Font()->SetStyle(fsBold);
    canvas.Font()->SetColor(static_cast<TColor>(0x800000));
    canvas.Brush()->SetStyle(bsClear);
    // Centres the title above the bottom line and uses the same distance as left margin: a strip
    // 41 high with text 20 high gives 10 for both.
    const int at = (area.bottom - canvas.TextHeight() - 1) / 2;
    canvas.TextOut(at, at, kPageInfo[Page].title);
    PaintBoxT->Canvas.Draw(0, 0, &picture);
}

// Works in a fixed order: leave special views, note the settings, suspend what would disturb, run
// the form, lift the suspension, and undo the choices if the wizard was not finished. A setting
// added to a page needs to be noted and put back here as well.
void RunQuickPersonalization(bool firstRun) {
    RegisterStdControls();
    RegisterPanelClasses();
    RegisterClass(TPersonalizeFormClass);
    commands::ShellPort& shell = commands::Shell();
    commands::TCommandManager& manager = commands::CommandManager();
    TOptions& options = Options();
    // The wizard shows the ordinary window: full-screen mode and print preview end first (and
    // are not entered again).
    if (shell.FullScreen())
        manager.ExecuteCommand(kPersonalizeFullScreenCommand);
    if (model::TDoc* active = docwindow::ActiveDocument(); active && active->printPreview)
        manager.ExecuteCommand(kPrintPreviewCommand);
    // What Cancel puts back.
    const auto toolbars = options.Toolbars;
    const auto docBar = options.DocBar;
    const auto controlBoard = options.ControlBoard;
    const std::uint32_t viewFlags = options.ViewFlags, loadSaveFlags = options.LoadSaveFlags;
    // The shown states and positions are noted apart from the option records because they are put
    // back through the shell or by command, so that the screen follows too.
    const std::int32_t docBarShown = shell.Option(CommandOption::DocumentBarShown);
    const std::int32_t docBarPosition = shell.Option(CommandOption::DocumentBarPosition);
    const std::int32_t boardShown = shell.Option(CommandOption::ControlBoardShown);
    const std::int32_t boardPosition = shell.Option(CommandOption::ControlBoardPosition);
    const bool horizontalRuler = shell.Option(CommandOption::HorizontalRuler) != 0;
    const bool verticalRuler = shell.Option(CommandOption::VerticalRuler) != 0;
    // Taken as a copy, since the commands run below change the view it is read from.
    const commands::ToolbarView bars = commands::ToolbarSettings();
    const std::string colorScheme = options.Colors2;
    // Both layouts are noted: size and spacing go to the layout active at the time, and the user
    // can change the toolbar style between two such choices.
    commands::TToolbarSettings bandLayout, classicLayout;
    bandLayout.Assign(commands::GetToolbarManager().BandSettings);
    classicLayout.Assign(commands::GetToolbarManager().ClassicSettings);
    TSoundSettings sounds;
    if (SoundManager)
        sounds.Assign(SoundManager->Settings);

    // The floating tool windows go while the wizard runs, and the main window is maximised so
    // that everything the pages point at is in view.
    if (MainForm)
        MainForm->HideToolWindows();
    TForm* mainWindow = App ? App->MainWindowForm : nullptr;
    const TWindowState windowState = mainWindow ? mainWindow->WindowState() : wsNormal;
    if (mainWindow && mainWindow->HasWindow()) {
        // The window jumps to its full size rather than playing the system's restore animation.
        SuspendWindowAnimation();
        mainWindow->SetWindowState(wsMaximized);
        RestoreWindowAnimation();
    }
    // Safeguard saves, spelling as you type and Vivir Uded rest while the wizard runs.
    const std::int32_t autoSave = options.AutoSave;
    // All edit flags are noted, but just the suspended bit is put back further down.
    const std::uint32_t spelling = options.SCFlags, editFlags = options.EditFlags;
    options.AutoSave = 0;
    options.SCFlags &= ~kSpellAsYouTypeFlag;
    options.EditFlags &= ~kVivirUdedFlag;
    // Display state 0 is changed to 1, the state in which TimerTick blinks the toolbars. A
    // cancelled run goes back to 0 further down; a finished one keeps the new state.
    if (commands::ToolbarSettings().displayState == 0)
        manager.ExecuteCommand(6071);
    // New documents (the demonstrations) open in the print layout view, and so does the active
    // document while the wizard runs.
    const int newDocIndex = options.NewDocIndex, newDocView = options.ViewMode;
    options.ViewMode = 0;
    int draftView = 0;
    if (model::TDoc* active = docwindow::ActiveDocument(); active && (active->viewMode == 1 || active->viewMode == 2)) {
        // Remembers which of the two draft views was active, 1 or 2, so that the matching command
        // can bring it back; 0 means that there is nothing to bring back.
        draftView = active->viewMode;
        manager.ExecuteCommand(kPrintLayoutCommand);
    }

    std::unique_ptr<TPersonalizeForm> form(CreateForm<TPersonalizeForm>(nullptr));
    // A form that could not be built runs as cancelled: the settings changed above go back.
    bool finished = false;
    if (form->NextBtn && form->PaintBoxL && form->RulerBtn && form->Panels[9]) {
        // The order matters: BuildPageList sets the first page that ShowPage displays, and the
        // timer must be started before RunModal, which does not return until the wizard ends.
        form->FirstRun = firstRun;
        form->BuildPageList(BasicSchemeOffered());
        form->ShowPage();
        form->StartTimer();
        finished = form->RunModal() == mrOk;
        if (!DriveRemoved)
            form->ClearAttention();
        else
            AttentionFlags() = 0;
        // Comes after ClearAttention, which still needs the active document in order to take the
        // typed text back.
        form->CloseDemonstrationDocuments();
    }
    // The form goes before anything is restored, so that neither its timer nor its handlers can
    // act on half-restored settings.
    form.reset();
    // Put back in every case.
    options.AutoSave = autoSave;
    options.SCFlags = spelling;
    // Just this bit returns to its old value; the other edit flags keep whatever they are now.
    options.EditFlags = (options.EditFlags & ~kVivirUdedFlag) | (editFlags & kVivirUdedFlag);
    options.NewDocIndex = newDocIndex;
    options.ViewMode = newDocView;
    // Runs after the demonstration documents are closed, so that it does not act on one of them.
    if (draftView)
        manager.ExecuteCommand(draftView == 1 ? kDraftCommand : kDraftWrappedCommand);
    // The main window is compared again with the application's current one, since it may have gone
    // during the modal run.
    if (mainWindow && App && App->MainWindowForm == mainWindow && mainWindow->HasWindow())
        mainWindow->SetWindowState(windowState);

    // With the portable copy's drive gone nothing is put back: no settings can be written there.
    if (!finished && !DriveRemoved) {
        // These commands switch over instead of setting a value, so each runs only if its ruler
        // differs from the noted state.
        if ((shell.Option(CommandOption::HorizontalRuler) != 0) != horizontalRuler)
            manager.ExecuteCommand(6060);
        if ((shell.Option(CommandOption::VerticalRuler) != 0) != verticalRuler)
            manager.ExecuteCommand(6065);
        if (commands::ToolbarSettings().style != bars.style)
            manager.ExecuteCommand(bars.style == 0 ? 6078 : 6079);
        // Display states 0, 1 and 2 correspond to commands 6070, 6071 and 6072.
        if (commands::ToolbarSettings().displayState != bars.displayState)
            manager.ExecuteCommand(bars.displayState == 0 ? 6070 : bars.displayState == 2 ? 6072 : 6071);
        shell.SetOption(CommandOption::ControlBoardShown, boardShown);
        // Positions 0, 1 and 2 give commands 6505, 6506 and 6507, the same ones ControlChange
        // uses. A board that was not shown gets its position from the option record below.
        if (boardShown && shell.Option(CommandOption::ControlBoardPosition) != boardPosition)
            manager.ExecuteCommand(6505 + boardPosition);
        shell.SetOption(CommandOption::DocumentBarShown, docBarShown);
        shell.SetOption(CommandOption::DocumentBarPosition, docBarPosition);
        // The records are assigned after the commands above, so that anything those wrote into
        // them is overwritten by the noted values.
        options.Toolbars = toolbars;
        options.DocBar = docBar;
        options.ControlBoard = controlBoard;
        options.ViewFlags = viewFlags;
        options.LoadSaveFlags = loadSaveFlags;
        if (options.Colors2 != colorScheme)
            ApplyColorScheme(colorScheme, u"");
        // Both layouts have to be back before ApplyButtonLayout, which reads the active one.
        commands::GetToolbarManager().BandSettings.Assign(bandLayout);
        commands::GetToolbarManager().ClassicSettings.Assign(classicLayout);
        if (SoundManager) {
            // The settings alone do not change what is heard; the scheme has to be loaded again
            // from them.
            SoundManager->Settings.Assign(sounds);
            SoundManager->LoadScheme();
        }
        ApplyButtonLayout();
        shell.RequestRefresh();
    }
    // On the first run the user learns how to reopen the wizard in either case; a finished run
    // adds the line that the program is ready.
    if (firstRun && !DriveRemoved)
        ShowInfoMessage(finished ? std::string(kReady) + kReopen : std::string(kReopen));
}

}  // namespace dialogs
