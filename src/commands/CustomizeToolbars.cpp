#include "commands/CustomizeToolbars.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "commands/CommandBar.h"
#include "commands/CommandBarComboBox.h"
#include "commands/CommandPorts.h"
#include "commands/HotKeys.h"
#include "files/FileFlow.h"
#include "framework/App.h"
#include "framework/controls/CheckLists.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/DlgButtons.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "platform/Keyboard.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"

namespace commands {

const TClass TCustomizeToolbarsFormClass{"TCustomizeToolbarsForm", &TStdDlgFormClass,
                                         &CreateComponent<TCustomizeToolbarsForm>, {}, {}, {}};

namespace {

constexpr int kHelpContext = 223000;
constexpr CommandId kBoxIds[] = {206100, 209050, 209150, 212100, 212200};

CustomizeToolbarsHost customizeToolbarsDefaultHost;
CustomizeToolbarsHost* customizeToolbarsInstalledHost = nullptr;
CustomizeToolbarsHost& Host() { return customizeToolbarsInstalledHost ? *customizeToolbarsInstalledHost : customizeToolbarsDefaultHost; }

ToolbarColorBoxes* colorBoxes = nullptr;
TCustomizeToolbarsForm* openForm = nullptr;
std::unique_ptr<TCustomizeToolbarsForm> closedForm;
bool rebuildPending = false;  // freed at the next opening or at exit

bool DocumentBarShown() { return Shell().Option(CommandOption::DocumentBarShown) != 0; }
int DocumentBarAlign() { return Shell().Option(CommandOption::DocumentBarPosition); }

bool IsBox(CommandId id) { return std::find(std::begin(kBoxIds), std::end(kBoxIds), id) != std::end(kBoxIds); }

// The category names on one line.
std::string OneLine(std::string name) {
    for (char& c : name)
        if (c == '\r' || c == '\n')
            c = ' ';
    return name;
}

}  // namespace

void InstallCustomizeToolbarsHost(CustomizeToolbarsHost* host) { customizeToolbarsInstalledHost = host; }
QUILLORA_SERVICE_PORT(InstallCustomizeToolbarsHost, customizeToolbarsInstalledHost != nullptr);
void InstallToolbarColorBoxes(ToolbarColorBoxes* boxes) { colorBoxes = boxes; }
QUILLORA_SERVICE_PORT(InstallToolbarColorBoxes, colorBoxes != nullptr);

CustomizeSnapshot TakeCustomizeSnapshot() {
    CustomizeSnapshot snapshot;
    TToolbarManager& manager = GetToolbarManager();
    snapshot.band.Assign(manager.BandSettings);
    snapshot.classic.Assign(manager.ClassicSettings);
    snapshot.style = ToolbarSettings().style;
    snapshot.documentBarShown = DocumentBarShown();
    snapshot.documentBarAlign = DocumentBarAlign();
    return snapshot;
}

void RestoreCustomizeSnapshot(const CustomizeSnapshot& snapshot) {
    TToolbarManager& manager = GetToolbarManager();
    manager.BandSettings.Assign(snapshot.band);
    manager.ClassicSettings.Assign(snapshot.classic);
    ToolbarSettings().style = snapshot.style;
    Shell().SetOption(CommandOption::DocumentBarShown, snapshot.documentBarShown ? 1 : 0);
    Shell().SetOption(CommandOption::DocumentBarPosition, snapshot.documentBarAlign);
}

std::string EnabledToolbarName(int toolbar, int style) {
    if (toolbar == kClassicToolbar && style == 1)
        return "Classic toolbars";
    return OneLine(CategoryDisplayName(toolbar));
}

std::vector<EnabledToolbarLine> EnabledToolbarLines(const TToolbarSettings& layout, int style) {
    std::vector<int> toolbars;
    if (style == 1) {
        toolbars.push_back(kClassicToolbar);
    } else {
        for (int t = 0; t < 10; ++t)
            toolbars.push_back(t);
    }
    if (layout.ShowContextToolbarsWhileCustomizing)
        for (int t = 10; t < 30; ++t)
            toolbars.push_back(t);
    if (style != 1)
        toolbars.push_back(kHelpToolbar);
    toolbars.push_back(kDocumentBarToolbar);
    std::vector<EnabledToolbarLine> lines;
    for (int t : toolbars) {
        bool checked = layout.IsToolbarEnabled(t);
        if (t == kClassicToolbar && style == 1)
            checked = true;
        lines.push_back({t, checked});
    }
    return lines;
}

void ApplyEnabledToolbarLines(TToolbarSettings& layout, int style, const std::vector<EnabledToolbarLine>& lines,
                              int openingDocBarAlign) {
    for (const EnabledToolbarLine& line : lines) {
        const int t = line.toolbar;
        auto it = std::find(layout.DisabledToolbars.begin(), layout.DisabledToolbars.end(), t);
        const bool wasDisabled = it != layout.DisabledToolbars.end();
        if (wasDisabled)
            layout.DisabledToolbars.erase(it);
        if (line.checked || (t == kClassicToolbar && style == 1)) {
            if (t == kDocumentBarToolbar) {
                Shell().SetOption(CommandOption::DocumentBarShown, 1);
                Shell().SetOption(CommandOption::DocumentBarPosition, 0);
            } else if (wasDisabled) {
                layout.Modified = true;
            }
        } else if (t == kDocumentBarToolbar) {
            if (openingDocBarAlign != 0)
                Shell().SetOption(CommandOption::DocumentBarPosition, openingDocBarAlign);
            else
                Shell().SetOption(CommandOption::DocumentBarShown, 0);
        } else {
            layout.DisabledToolbars.push_back(t);
            if (!wasDisabled)
                layout.Modified = true;
        }
    }
}

std::vector<CommandId> PaletteCommands(const TToolbarSettings& layout, int style, int toolbar, int category) {
    const std::vector<CommandId>* current = &GetToolbarCommands(layout, toolbar);
    if (toolbar == kClassicToolbar && style == 1 && !layout.CustomCommands[kClassicToolbar])
        current = &ClassicToolbarCommands();
    std::vector<CommandId> out;
    if (category >= 0 && category < kCategoryCount) {
        for (CommandId id : Category(category).ids) {
            if (std::find(current->begin(), current->end(), id) != current->end())
                continue;
            if (std::find(out.begin(), out.end(), id) != out.end())
                continue;
            if (GetCommandImageIndex(id) >= 0 || IsBox(id))
                out.push_back(id);
        }
    }
    out.push_back(kSeparatorCommand);
    out.push_back(kRowBreakCommand);
    return out;
}

bool SetToolbarWidthFromBorder(TToolbarSettings& layout, int toolbar, int width, int currentWidth) {
    if (toolbar < 0 || toolbar >= kToolbarCount || width == currentWidth)
        return false;
    layout.ToolbarWidths[static_cast<std::size_t>(toolbar)] =
        width == GetDefaultToolbarWidth(layout, toolbar) ? 0 : width;
    layout.Modified = true;
    return true;
}

void RebuildToolbars() {
    TCommandBarBand* band = Host().Band();
    if (band)
        band->CancelAllExtHints();
    const TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    LoadToolbarImages(layout.CompactSpacing, layout.ButtonSize);
    Host().ToolbarsRebuilt();
}

bool CanResizeToolbarRows(const TCommandBar& bar) {
    return CustomizeMode && ToolbarSettings().Position() != 0 && bar.Customizable && !bar.IsOverflowBar &&
           !bar.IsPalette && SelectedToolbar >= 0 && bar.Tag == SelectedToolbar;
}

bool OnToolbarRowGrip(const TCommandBar& bar, int x, int y) {
    return CanResizeToolbarRows(bar) && x >= 3 && x < bar.Width() - 3 && y >= bar.Height() - 3 && y < bar.Height();
}

int RowsAtGrip(int y, int grabOffset) {
    const int extent = std::max(1, ButtonExtent + ButtonGap);
    const int offset = y + grabOffset - ButtonGap;
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(offset) / extent)));
}

namespace {

// A toolbar whose bar the band does not show (scrolled past it) comes into view.
void ShowToolbarInBand(int toolbar) {
    TCommandBarBand* band = Host().Band();
    if (band && toolbar < static_cast<int>(band->Bars.size()) && !band->Bars[static_cast<std::size_t>(toolbar)]->Visible) {
        band->BringIntoView = toolbar;
        Host().ToolbarsRebuilt();
    }
}

}  // namespace

bool SetToolbarRowsFromBar(int toolbar, int rows) {
    if (toolbar < 0 || toolbar >= kToolbarCount)
        return false;
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    auto& stored = layout.ToolbarRows[static_cast<std::size_t>(toolbar)];
    if (rows > 0) {
        if (stored == rows)
            return false;
        stored = rows;
    } else {
        if (stored == 0)
            return false;
        stored = 0;
    }
    layout.Modified = true;
    RebuildToolbars();
    MarkResizableBorders();
    // With the dialog out of sight the band shows the toolbar whose rows changed.
    if (!openForm || !openForm->Visible)
        ShowToolbarInBand(toolbar);
    if (openForm) {
        openForm->RefreshDialog();
        if (openForm->DefBtn)
            openForm->DefBtn->SetEnabled(true);
    }
    return true;
}

// ---- the sizable borders ------------------------------------------------------------------------

namespace {

void AfterBorderChange(int toolbar) {
    GetToolbarManager().ActiveSettings().Modified = true;
    RebuildToolbars();
    MarkResizableBorders();
    ShowToolbarInBand(toolbar);
    if (openForm)
        openForm->RefreshDialog();
}

// A box's width changed: the toolbar stays wide enough for its buttons, and the bars are
// filled again once the mouse is let go.
void AfterBoxWidthChange(int toolbar) {
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    if (ToolbarSettings().Position() == 0 && GetToolbarWidth(layout, toolbar) < GetMinToolbarWidth(layout, toolbar))
        layout.ToolbarWidths[static_cast<std::size_t>(toolbar)] = GetMinToolbarWidth(layout, toolbar);
    layout.Modified = true;
    MarkToolbarRebuildPending();
}

// Turns a control's sizing edge (side 3 right, 4 left) on or off, leaving one being dragged as
// it is; a sizing edge shows the width in pixels while dragged. The edge to set up further, or
// null when it is off or left alone.
TEdgeSizer* MarkSizingEdge(TControl& control, bool on, std::uint8_t side) {
    if (!on && !control.EdgeSizer)
        return nullptr;
    TEdgeSizer& sizer = control.GetEdgeSizer();
    if (sizer.Dragging)
        return nullptr;
    sizer.Enabled = on;
    if (!on)
        return nullptr;
    sizer.Side = side;
    sizer.GripWidth = 2;
    sizer.ShowSizeTip = true;
    sizer.OnTipText = [](int width, std::string& text) { text = std::to_string(width) + " pixels"; };
    return &sizer;
}

// The drop-down boxes of the selected toolbar's bar take their own width from their right edge.
void MarkResizableBoxes(TCommandBar& bar, bool on) {
    const int toolbar = bar.Tag;
    for (int k = 0; k < bar.ChildCount(); ++k) {
        auto* box = dynamic_cast<TCommandBarComboBox*>(bar.ChildAt(k));
        TEdgeSizer* edge = box ? MarkSizingEdge(*box, on, 3) : nullptr;
        if (!edge)
            continue;
        TEdgeSizer& sizer = *edge;
        sizer.MinWidth = 2 * GetSystemMetrics(SM_CXVSCROLL);
        sizer.MaxWidth = GetSystemMetrics(SM_CXSCREEN) / 4;
        const CommandId id = box->Command();
        sizer.OnSized = [toolbar, id](TObject*, int& width) {
            TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
            if (width == GetComboWidth(layout, toolbar, id))
                return;
            SetComboWidth(layout, toolbar, id, width);
            AfterBoxWidthChange(toolbar);
        };
        sizer.OnDoubleClick = [toolbar, id](TObject*) {
            SetComboWidth(GetToolbarManager().ActiveSettings(), toolbar, id, 0);
            AfterBoxWidthChange(toolbar);
        };
    }
}

}  // namespace

void MarkResizableBorders() {
    TCommandBarBand* band = Host().Band();
    if (!band)
        return;
    const TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    const bool side = ToolbarSettings().Position() != 0;
    // At the left or right every toolbar shown must still fit the band.
    int sideMin = 0;
    if (side)
        for (int t = 0; t < kToolbarCount; ++t)
            if ((band->VisibleSet >> t) & 1u)
                sideMin = std::max(sideMin, GetMinToolbarWidth(layout, t));
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    TWinControl* frame = band->Parent();
    const RECT frameArea = frame ? frame->ClientArea() : RECT{0, 0, screenWidth, 0};
    const POINT frameOrigin = frame ? frame->ClientOrigin() : POINT{0, 0};
    for (TCommandBar* bar : band->Bars) {
        const int t = bar->Tag;
        const bool on = CustomizeMode && SelectedToolbar >= 0 && t == SelectedToolbar && bar->Customizable &&
                        (side || t != kHelpToolbar);
        // The overflow bar's frame is all fixed.
        if (bar->OverflowBar && bar->OverflowBar->EdgeSizer && !bar->OverflowBar->EdgeSizer->Dragging)
            bar->OverflowBar->EdgeSizer->Enabled = false;
        MarkResizableBoxes(*bar, on);
        TEdgeSizer* edge = MarkSizingEdge(*bar, on, bar->RightAligned ? 4 : 3);
        if (!edge)
            continue;
        TEdgeSizer& sizer = *edge;
        if (side) {
            sizer.MinWidth = sideMin;
            sizer.MaxWidth = std::max(sideMin, static_cast<int>(frameArea.right - frameArea.left) / 3);
            sizer.LineTop = band->ClientOrigin().y;
            sizer.LineBottom = frameOrigin.y + frameArea.bottom;
        } else {
            sizer.MinWidth = GetMinToolbarWidth(layout, t);
            sizer.MaxWidth = screenWidth;
            sizer.LineTop = sizer.LineBottom = 0;  // the bar's own height
        }
        sizer.OnSized = [](TObject* sender, int& width) {
            SetToolbarBorderWidth(static_cast<TCommandBar*>(sender)->Tag, width);
        };
        sizer.OnDoubleClick = [](TObject* sender) { ResetToolbarBorderWidth(static_cast<TCommandBar*>(sender)->Tag); };
    }
}

bool SetToolbarBorderWidth(int toolbar, int width) {
    if (toolbar < 0 || toolbar >= kToolbarCount)
        return false;
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    if (ToolbarSettings().Position() != 0) {
        if (width == GetVerticalBandWidth(layout))
            return false;
        layout.VerticalBandWidth = width;
    } else if (!SetToolbarWidthFromBorder(layout, toolbar, width, GetToolbarWidth(layout, toolbar))) {
        return false;
    }
    AfterBorderChange(toolbar);
    return true;
}

bool ResetToolbarBorderWidth(int toolbar) {
    if (toolbar < 0 || toolbar >= kToolbarCount)
        return false;
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    if (ToolbarSettings().Position() != 0) {
        if (layout.VerticalBandWidth == 0)
            return false;
        layout.VerticalBandWidth = 0;
    } else {
        if (GetToolbarWidth(layout, toolbar) == GetDefaultToolbarWidth(layout, toolbar))
            return false;
        layout.ToolbarWidths[static_cast<std::size_t>(toolbar)] = 0;
    }
    AfterBorderChange(toolbar);
    return true;
}

// ---- the window --------------------------------------------------------------------------------

TCustomizeToolbarsForm::TCustomizeToolbarsForm(TComponent* owner) : TStdDlgForm(owner) {}

TCustomizeToolbarsForm::~TCustomizeToolbarsForm() {
    if (openForm == this)
        openForm = nullptr;
}

void TCustomizeToolbarsForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    BandBtn = FindComponentAs<TRadioButton>(this, "BandBtn");
    ClassicBtn = FindComponentAs<TRadioButton>(this, "ClassicBtn");
    EnabledListBox = FindComponentAs<TCheckListBox>(this, "EnabledListBox");
    CustomizeContextChkBx = FindComponentAs<TCheckBox>(this, "CustomizeContextChkBx");
    BtnSizeCmbBx = FindComponentAs<TComboBox>(this, "BtnSizeCmbBx");
    CompactChkBx = FindComponentAs<TCheckBox>(this, "CompactChkBx");
    CatNamesChkBx = FindComponentAs<TCheckBox>(this, "CatNamesChkBx");
    ExtHintsChkBx = FindComponentAs<TCheckBox>(this, "ExtHintsChkBx");
    RowLbl = FindComponentAs<TLabel>(this, "RowLbl");
    RowEdt = FindComponentAs<TUpDownEdit>(this, "RowEdt");
    BrightnessTrackBar = FindComponentAs<TTrackBar>(this, "BrightnessTrackBar");
    ColorLbl = FindComponentAs<TLabel>(this, "ColorLbl");
    CatLbl = FindComponentAs<TLabel>(this, "CatLbl");
    CatCmbBx = FindComponentAs<TComboBox>(this, "CatCmbBx");
    DefBtn = FindComponentAs<TButton>(this, "DefBtn");
    InfoLbl2 = FindComponentAs<TLabel>(this, "InfoLbl2");
    InfoLbl3 = FindComponentAs<TLabel>(this, "InfoLbl3");
    InfoLbl4 = FindComponentAs<TLabel>(this, "InfoLbl4");
    InfoLbl5 = FindComponentAs<TLabel>(this, "InfoLbl5");
    CmdLbl = FindComponentAs<TLabel>(this, "CmdLbl");
    auto change = [this](TObject* sender) { ControlChange(sender); };
    for (TCheckRadBox* box : std::initializer_list<TCheckRadBox*>{BandBtn, ClassicBtn, CustomizeContextChkBx,
                                                                  CompactChkBx, CatNamesChkBx, ExtHintsChkBx})
        if (box)
            box->OnClick = change;
    if (EnabledListBox) {
        EnabledListBox->OnClick = change;
        EnabledListBox->OnClickCheck = change;
    }
    if (BtnSizeCmbBx)
        BtnSizeCmbBx->OnChange = change;
    if (CatCmbBx)
        CatCmbBx->OnChange = change;
    if (RowEdt)
        RowEdt->OnChange = change;
    if (BrightnessTrackBar)
        BrightnessTrackBar->OnChange = change;
    if (DefBtn)
        DefBtn->OnClick = change;
}

int TCustomizeToolbarsForm::SelectedLine() const {
    return EnabledListBox ? EnabledListBox->GetItemIndex() : -1;
}

void TCustomizeToolbarsForm::Start() {
    SetHelpTopic(kHelpContext);
    FormStyle = fsStayOnTop;
    KeyPreview = true;
    Host().BeginCustomizing();
    Opening = TakeCustomizeSnapshot();
    CustomizeMode = true;
    if (CatCmbBx) {
        for (int c = 0; c <= 30; ++c)
            if (c < 7 || c > 9)
                CatCmbBx->Items.Add(OneLine(CategoryDisplayName(c)));
        CatCmbBx->SetItemIndex(0);
    }
    if (RowEdt) {
        RowEdt->SetMin(1);
        RowEdt->SetMax(5);
    }
    if (BrightnessTrackBar) {
        BrightnessTrackBar->SetParams(BrightnessTrackBar->Position(), 0, 4);
        BrightnessTrackBar->SetPageSize(1);
    }
    // The background colour's box stands where the label leaves room for it.
    ColorCmbBx = colorBoxes ? colorBoxes->Create(this) : nullptr;
    if (ColorCmbBx) {
        ColorCmbBx->SetParent(this);
        const int left = ColorLbl ? ColorLbl->Left() + ColorLbl->Width() : FitToForm(this, UiScaled(120));
        const int top = ColorLbl ? ColorLbl->Top() - FitToForm(this, UiScaled(4)) : FitToForm(this, UiScaled(478));
        ColorCmbBx->SetBounds(left, top, FitToForm(this, UiScaled(197)) - left, ColorCmbBx->Height());
        ColorCmbBx->OnChange = [this](TObject* sender) { ControlChange(sender); };
        if (ColorLbl)
            ColorLbl->SetFocusControl(ColorCmbBx);
    } else if (ColorLbl) {
        ColorLbl->SetVisible(false);
    }
    Palette = new TCommandBar(this);
    Palette->IsPalette = true;
    Palette->BorderSides = 15;
    Palette->SetParent(this);
    PlacePalette();
    RefreshDialog();
    // Centred across the screen, its bottom 50 pixels above the bottom of the work area.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A form as tall as the work area keeps its top on it.
    const int top = std::max(work.top, work.bottom - 50 - Height());
    SetBounds(work.left + (work.right - work.left - Width()) / 2, top, Width(), Height());
    RebuildToolbars();
    EventsOn = true;
}

// The button palette's place in the design, at the form's scale.
void TCustomizeToolbarsForm::PlacePalette() {
    Palette->SetBounds(FitToForm(this, UiScaled(207)), FitToForm(this, UiScaled(225)), FitToForm(this, UiScaled(402)),
                       FitToForm(this, UiScaled(223)));
}

void TCustomizeToolbarsForm::RefreshDialog() {
    const bool events = EventsOn;
    EventsOn = false;
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    const int style = ToolbarSettings().style;
    if (BandBtn)
        BandBtn->SetChecked(style == 0);
    if (ClassicBtn)
        ClassicBtn->SetChecked(style == 1);

    if (EnabledListBox) {
        const std::vector<EnabledToolbarLine> lines = EnabledToolbarLines(layout, style);
        std::vector<int> toolbars;
        bool same = lines.size() == ListedToolbars.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            toolbars.push_back(lines[i].toolbar);
            if (same && (ListedToolbars[i] != lines[i].toolbar ||
                         (EnabledListBox->GetChecked(static_cast<int>(i)) == 1) != lines[i].checked))
                same = false;
        }
        if (!same) {
            const int selected = SelectedLine();
            const int selectedToolbar =
                selected >= 0 && selected < static_cast<int>(ListedToolbars.size()) ? ListedToolbars[selected] : -1;
            const int top = EnabledListBox->GetTopIndex();
            EnabledListBox->Items.Clear();
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EnabledListBox->Items.Add(EnabledToolbarName(lines[i].toolbar, style));
                EnabledListBox->SetChecked(static_cast<int>(i), lines[i].checked ? 1 : 0);
            }
            ListedToolbars = toolbars;
            auto at = std::find(toolbars.begin(), toolbars.end(), selectedToolbar);
            if (at != toolbars.end())
                EnabledListBox->SetItemIndex(static_cast<int>(at - toolbars.begin()));
            EnabledListBox->SetTopIndex(std::max(0, top));
        }
        if (SelectedLine() < 0) {
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i].checked) {
                    EnabledListBox->SetItemIndex(static_cast<int>(i));
                    break;
                }
            if (SelectedLine() < 0 && !lines.empty())
                EnabledListBox->SetItemIndex(0);
        }
    }
    const int line = SelectedLine();
    const bool checkedSelection = line >= 0 && line < static_cast<int>(ListedToolbars.size()) &&
                                  EnabledListBox->GetChecked(line) == 1;
    SelectedToolbar = checkedSelection ? ListedToolbars[static_cast<std::size_t>(line)] : -1;
    PaceCommandBarTicks();
    MarkResizableBorders();

    const bool sideBars = ToolbarSettings().Position() != 0;
    if (InfoLbl2)
        InfoLbl2->SetVisible(SelectedToolbar >= 0 && (SelectedToolbar != kHelpToolbar || sideBars));
    for (TLabel* label : {InfoLbl3, InfoLbl4, InfoLbl5})
        if (label)
            label->SetVisible(SelectedToolbar >= 0 && SelectedToolbar != kDocumentBarToolbar);

    // The custom toolbars, and so the classic toolbar, take their commands from any category.
    const bool custom = SelectedToolbar >= 7 && SelectedToolbar <= 9;
    if (CatLbl)
        CatLbl->SetVisible(SelectedToolbar >= 0 && custom);
    if (CatCmbBx)
        CatCmbBx->SetVisible(SelectedToolbar >= 0 && custom);
    if (CmdLbl)
        CmdLbl->SetVisible(SelectedToolbar >= 0 && SelectedToolbar != kDocumentBarToolbar);
    if (Palette) {
        if (SelectedToolbar >= 0 && SelectedToolbar != kDocumentBarToolbar) {
            int category = SelectedToolbar;
            if (custom && CatCmbBx) {
                const int pick = std::max(0, CatCmbBx->GetItemIndex());
                category = pick < 7 ? pick : pick + 3;
            }
            Palette->Tag = SelectedToolbar;
            Palette->ExtendedHints = category != kHelpToolbar;
            Palette->Populate(PaletteCommands(layout, style, SelectedToolbar, category), 0, 2, SelectedToolbar, 3,
                              Palette->Width());
            PlacePalette();
            Palette->SetVisible(true);
        } else {
            Palette->SetVisible(false);
        }
    }

    if (CustomizeContextChkBx)
        CustomizeContextChkBx->SetChecked(layout.ShowContextToolbarsWhileCustomizing);
    if (BtnSizeCmbBx)
        BtnSizeCmbBx->SetItemIndex(layout.ButtonSize);
    if (CompactChkBx)
        CompactChkBx->SetChecked(layout.CompactSpacing);
    if (CatNamesChkBx)
        CatNamesChkBx->SetChecked(layout.ToolbarBanners);
    if (ExtHintsChkBx)
        ExtHintsChkBx->SetChecked(layout.AdvancedTooltips);
    if (RowEdt) {
        RowEdt->SetValue(layout.CommandRows);
        RowEdt->SetVisible(!sideBars);
    }
    if (RowLbl)
        RowLbl->SetVisible(!sideBars);
    if (BrightnessTrackBar)
        BrightnessTrackBar->SetPosition(layout.IconBrightness);
    if (ColorCmbBx)
        colorBoxes->SetValue(ColorCmbBx, layout.BackgroundColor);
    if (DefBtn)
        DefBtn->SetEnabled(layout.Modified);
    EventsOn = events;
}

void TCustomizeToolbarsForm::ControlChange(TObject* sender) {
    if (!EventsOn)
        return;
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    bool refresh = true;
    if (sender == BandBtn || sender == ClassicBtn) {
        const int style = ClassicBtn && ClassicBtn->Checked() ? 1 : 0;
        if (style == ToolbarSettings().style)
            return;
        ToolbarSettings().style = style;
        ListedToolbars.clear();
    } else if (sender == EnabledListBox) {
        std::vector<EnabledToolbarLine> lines;
        for (std::size_t i = 0; i < ListedToolbars.size(); ++i)
            lines.push_back({ListedToolbars[i], EnabledListBox->GetChecked(static_cast<int>(i)) == 1});
        ApplyEnabledToolbarLines(layout, ToolbarSettings().style, lines, Opening.documentBarAlign);
        // A toolbar picked while the band is scrolled past it comes into view.
        const int line = SelectedLine();
        TCommandBarBand* band = Host().Band();
        if (band && line >= 0 && line < static_cast<int>(lines.size()) && lines[static_cast<std::size_t>(line)].checked) {
            const int t = lines[static_cast<std::size_t>(line)].toolbar;
            if (t < static_cast<int>(band->Bars.size()) && !band->Bars[static_cast<std::size_t>(t)]->Visible)
                band->BringIntoView = t;
        }
    } else if (sender == CustomizeContextChkBx) {
        layout.ShowContextToolbarsWhileCustomizing = CustomizeContextChkBx->Checked();
        layout.Modified = true;
    } else if (sender == BtnSizeCmbBx) {
        layout.ButtonSize = static_cast<std::uint8_t>(std::max(0, BtnSizeCmbBx->GetItemIndex()));
        layout.Modified = true;
    } else if (sender == CatCmbBx) {
    } else if (sender == CompactChkBx) {
        layout.CompactSpacing = CompactChkBx->Checked();
        if (layout.VerticalBandWidth != 0) {
            for (int t = 0; t < kToolbarCount; ++t)
                if (layout.IsToolbarEnabled(t))
                    layout.VerticalBandWidth = std::max(layout.VerticalBandWidth, GetMinToolbarWidth(layout, t));
        }
        layout.Modified = true;
    } else if (sender == CatNamesChkBx) {
        layout.ToolbarBanners = CatNamesChkBx->Checked();
        layout.Modified = true;
        refresh = false;
    } else if (sender == ExtHintsChkBx) {
        layout.AdvancedTooltips = ExtHintsChkBx->Checked();
        layout.Modified = true;
        refresh = false;
    } else if (sender == RowEdt) {
        if (!RowEdt->IsValid())
            return;
        layout.CommandRows = static_cast<std::uint8_t>(std::clamp(RowEdt->Value(), 1, 5));
        layout.Modified = true;
        refresh = false;
    } else if (sender == BrightnessTrackBar) {
        layout.IconBrightness = static_cast<std::uint8_t>(std::clamp(BrightnessTrackBar->Position(), 0, 4));
        layout.Modified = true;
        refresh = false;
    } else if (ColorCmbBx && sender == ColorCmbBx) {
        // The bars take the colour (their background and tint, and the chrome colours) when
        // they are rebuilt below.
        // The box's automatic colour is the layout's own default.
        const std::uint32_t chosen = colorBoxes->Value(ColorCmbBx);
        layout.BackgroundColor = (chosen & 0xFF000000u) ? (layout.Kind == 0 ? 0xFFFFFFu : 0xC0C0C0u) : chosen;
        layout.Modified = true;
        refresh = false;
    } else if (sender == DefBtn) {
        if (files::GetFileFlow().Message(files::FlowMessage::Question,
                                         u"Do you want to restore the original toolbar settings of Quillora?",
                                         files::FlowButtons::YesNo, false) != files::FlowAnswer::Yes)
            return;
        layout.Reset();
        Shell().SetOption(CommandOption::DocumentBarShown, Opening.documentBarShown ? 1 : 0);
        Shell().SetOption(CommandOption::DocumentBarPosition, Opening.documentBarAlign);
    } else if (sender != EnabledListBox) {
        return;
    }
    if (DefBtn)
        DefBtn->SetEnabled(GetToolbarManager().ActiveSettings().Modified);
    RebuildToolbars();
    if (refresh)
        RefreshDialog();
    if (Palette)
        Palette->Invalidate();
}

void TCustomizeToolbarsForm::KeyDown(WORD& key, TShiftState shift) {
    if (key == VK_F1 && shift == 0 && HotKeyManagerExists() && HotKeyManager().tooltipHelpId != 0 &&
        HotKeyManager().DispatchKey(0, VK_F1) != 0) {
        key = 0;
        return;
    }
    TStdDlgForm::KeyDown(key, shift);
}

void TCustomizeToolbarsForm::DlgButtonClick(TObject* button) {
    auto* pressed = dynamic_cast<TDlgButton*>(button);
    if (pressed && pressed->Kind == dbOk) {
        if (RowEdt && RowEdt->Visible && !RowEdt->Validate())
            return;
        Accepted = true;
    }
    if (pressed && (pressed->Kind == dbOk || pressed->Kind == dbCancel))
        Close();
}

void TCustomizeToolbarsForm::DoClose(TCloseAction& action) {
    TStdDlgForm::DoClose(action);
    action = caHide;
    Finish();
}

void TCustomizeToolbarsForm::Finish() {
    if (finished_)
        return;
    finished_ = true;
    CustomizeMode = false;
    SelectedToolbar = -1;
    if (!Accepted)
        RestoreCustomizeSnapshot(Opening);
    RebuildToolbars();
    MarkResizableBorders();
    PaceCommandBarTicks();
    Host().EndCustomizing();
    if (openForm == this) {
        openForm = nullptr;
        closedForm.reset(this);
    }
}

// ---- opening ---------------------------------------------------------------------------------

bool CustomizeToolbarsOpen() { return openForm != nullptr; }
TCustomizeToolbarsForm* CustomizeToolbarsWindow() { return openForm; }

void MarkToolbarRebuildPending() { rebuildPending = true; }

void CustomizeToolbarsIdle() {
    if (!openForm)
        return;
    if (rebuildPending && !GetCapture()) {
        rebuildPending = false;
        if (TCommandBarBand* band = Host().Band())
            band->CollapseAll();
        RebuildToolbars();
        openForm->RefreshDialog();
    }
    // The main window moved or changed size: the borders' limits and lines follow.
    if (TCommandBarBand* band = Host().Band()) {
        static std::array<int, 6> last{};
        const POINT origin = band->ClientOrigin();
        const RECT frame = band->Parent() ? band->Parent()->ClientArea() : RECT{};
        const std::array<int, 6> now{origin.x, origin.y, band->Width(), band->Height(),
                                     static_cast<int>(frame.right), static_cast<int>(frame.bottom)};
        if (now != last) {
            last = now;
            MarkResizableBorders();
        }
    }
    TCommandManager& manager = CommandManager();
    const int pending = manager.customizedToolbar;
    manager.customizedToolbar = -1;
    if (pending < 0 || pending == SelectedToolbar || !openForm->EnabledListBox)
        return;
    const auto& listed = openForm->ListedToolbars;
    auto at = std::find(listed.begin(), listed.end(), pending);
    if (at == listed.end())
        return;
    openForm->EnabledListBox->SetItemIndex(static_cast<int>(at - listed.begin()));
    openForm->ControlChange(openForm->EnabledListBox);
}

void ShowCustomizeToolbars() {
    if (openForm) {
        openForm->Show();
        return;
    }
    closedForm.reset();
    RegisterStdControls();
    RegisterCheckLists();
    RegisterComControls();
    RegisterNumEdits();
    RegisterClass(TCustomizeToolbarsFormClass);
    TCustomizeToolbarsForm* form = CreateForm<TCustomizeToolbarsForm>(nullptr);
    if (!form || !form->EnabledListBox) {
        delete form;
        return;
    }
    openForm = form;
    form->Start();
    form->Show();
}

void FreeCustomizeToolbars() {
    // The program ends with the window open: the layouts go back as Cancel leaves them, with no
    // rebuild of bars that are going away.
    if (TCustomizeToolbarsForm* form = openForm) {
        openForm = nullptr;
        CustomizeMode = false;
        SelectedToolbar = -1;
        if (!form->Accepted)
            RestoreCustomizeSnapshot(form->Opening);
        delete form;
    }
    closedForm.reset();
}

}  // namespace commands
