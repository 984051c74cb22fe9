/*
 * Runs the format palette's panel: a list of named formats, each drawn in its own look, with
 * buttons, commands and hot keys that edit the palette or apply a row. The palette itself is
 * shared through FormatPalette(), and the panel's list holds just empty strings to give the row
 * count, so drawing, hints and measuring read the palette afresh. A row is used either by loading
 * it into the format brush or by applying it straight to the selection. Changes made through the
 * panel set RememberedRow where the row moves, then refresh or repaint the list and ask for a
 * command refresh. The free functions reach the panel through one pointer, which is null while no
 * panel exists, and most palette work goes on without it.
 */
#include "panels/FormatPalPage.h"

#include <algorithm>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "commands/FormatBrushPickup.h"
#include "commands/HotKey.h"
#include "commands/HotKeys.h"
#include "commands/MenuResources.h"
#include "commands/Toolbars.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "editing/FormatBrush.h"
#include "files/FileFlow.h"
#include "framework/graphics/Canvas.h"
#include "framework/forms/Hints.h"
#include "framework/Menus.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/FormatRecords.h"
#include "model/Styles.h"
#include "panels/FormatPalette.h"
#include "panels/PanelPages.h"
#include "platform/User.h"
#include "shell/settings/Options.h"
#include "shell/sound/SoundManager.h"

const TClass panels::TFormatPalManagerClass{"TFormatPalManager", &TCustomControlClass, nullptr};

namespace panels {

// Gives the canvas the character format's font: face, size, bold, italic, underline, strike-out
// and colour (automatic colour as the active palette's text colour).
void SelectFormatFont(TCanvas& canvas, const model::CharFormat& format) {
    // This face stays in use when there is no font manager or when it returns an empty name for
    // the font number.
    std::u16string fontName = u"Times New Roman";
    if (model::FontManager) {
        const std::u16string own = model::FontManager->GetFontName(format[model::CharSlot::Font]);
        if (!own.empty())
            fontName = own;
    }
    canvas.Font()->SetWideName(fontName);
    // The size is in half-points, so it is divided by 144 and not 72. A negative height asks
    // Windows for the character height without internal leading. At 96 dpi a size of 22 (11
    // points) gives -2112 / 144, which truncates to -14.
    canvas.Font()->SetHeight(-(format[model::CharSlot::Size] * GetDeviceCaps(canvas.GetHandle(), LOGPIXELSY)) / 144);
    TFontStyles styles = 0;
    if (format[model::CharSlot::Bold] > 0)
        styles |= fsBold;
    if (format[model::CharSlot::Italic] > 0)
        styles |= fsItalic;
    if (format[model::CharSlot::Underline] > 0)
        styles |= fsUnderline;
    if (format[model::CharSlot::Strike] > 0)
        styles |= fsStrikeOut;
    canvas.Font()->SetStyle(styles);
    const auto colour = static_cast<std::uint32_t>(format[model::CharSlot::TextColor]);
    // A non-zero top byte marks the colour as automatic; otherwise the value is used as a plain
    // RGB colour.
    canvas.Font()->SetColor(static_cast<TColor>(
        (colour & 0xFF000000u) ? model::ColorManager().ActivePalette().Color(model::ceAutoText) : colour));
}


namespace {

constexpr std::uint32_t kPopupDescriptionsBit = 0x400;
constexpr int kFormatBrushMode = 2;
constexpr int kBrushOn = 702, kBrushOff = 700;
constexpr std::int32_t kMoveUpImage = 1000000028, kMoveDownImage = 1000000029;
constexpr int kSymbolCharset = 2;

// The panel most recently constructed, or null. Code outside the class has to test it before use,
// because commands and hot keys can arrive with no panel open.
TFormatPalManager* theManager = nullptr;

// Installed() is tested first so that the mouse mode is not asked of a shell that is not there
// yet; until then the brush counts as off.
bool BrushOn() { return commands::Shell().Installed() && commands::Shell().MouseMode() == kFormatBrushMode; }

bool Ask(const std::u16string& question) {
    return files::GetFileFlow().Message(files::FlowMessage::Question, question, files::FlowButtons::YesNo, false) ==
           files::FlowAnswer::Yes;
}

void Tell(const std::u16string& text) {
    files::GetFileFlow().Message(files::FlowMessage::Information, text, files::FlowButtons::Ok, false);
}

// The brush's formats for the item: its character format, and its paragraph format with the
// style and list left as they are.
void BrushFormatsOf(int row, model::CharFormat& chars, model::ParFormat& paragraph) {
    // Loading the brush, applying to a selection and finding the loaded row all take their formats
    // from here. A row's formats therefore compare equal to the brush it loaded; a change made for
    // one use alone would break the red frame in DrawFormatPaletteRow.
    const model::TStyle& item = FormatPalette().Item(row);
    chars = item.format;
    paragraph = item.parFormat;
    model::SetParFormatAttr(paragraph, model::ParAttr::Style, model::GetParFormatAttr(model::AllMixedParFormat(),
                                                                                      model::ParAttr::Style));
}

void LoadBrush(int row) {
    model::CharFormat chars{};
    model::ParFormat paragraph{};
    BrushFormatsOf(row, chars, paragraph);
    commands::LoadFormatBrush(chars, paragraph);
}

}  // namespace

// Builds the format a row is drawn and measured in. It starts from the default format at size 22
// and overlays the slots in which the item differs from the all-mixed format, so attributes the
// item leaves open keep their defaults.
model::CharFormat PaletteItemDrawnFormat(const model::TStyle& item) {
    model::CharFormat format = model::DefaultCharFormat();
    const std::int32_t defaultFont = format[model::CharSlot::Font];
    format[model::CharSlot::Size] = 22;
    const model::CharFormat& own = item.format;
    const model::CharFormat& mixed = model::AllMixedCharFormat();
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        if (own[slot] != mixed[slot])
            format[slot] = own[slot];
    // An item with a symbol font is shown in the default font, since its name would otherwise come
    // out as pictures. The font number is checked against the document fonts before it is used as
    // an index.
    const std::int32_t font = format[model::CharSlot::Font];
    if (model::FontManager && font >= 0 && font < static_cast<std::int32_t>(model::FontManager->DocFonts().size()) &&
        model::FontManager->DocFont(font).charset == kSymbolCharset)
        format[model::CharSlot::Font] = defaultFont;
    // Limits the drawn size to 4 to 14 points, because the panel's rows share one fixed height. An
    // item of size 48 is drawn at 28 and one of size 6 at 8; the item's own format is not changed.
    format[model::CharSlot::Size] = std::clamp(format[model::CharSlot::Size], 8, 28);
    return format;
}

// Gives an empty text when popup descriptions are off or the row is out of range, which covers a
// pointer that is over no row.
std::u16string FormatPaletteRowHint(int row) {
    TFormatPalette& palette = FormatPalette();
    if (!(Options().GeneralFlags & kPopupDescriptionsBit) || row < 0 || row >= palette.Count())
        return {};
    const model::TStyle& item = palette.Item(row);
    std::u16string text = item.Describe(false);
    // Capitalises the first letter for a-z only; other first characters stay as they are.
    if (!text.empty() && text[0] >= u'a' && text[0] <= u'z')
        text[0] = static_cast<char16_t>(text[0] - u'a' + u'A');
    // Appends what ItemText adds for the hot key by cutting the name off the front: with a name of
    // 5 characters, the text from index 5 on is taken. This relies on ItemText starting with
    // baseName; a text shorter than the name would make substr throw.
    if (item.hotKey)
        text += palette.ItemText(row, true).substr(item.baseName.size());
    return text;
}

TFormatPalManager::TFormatPalManager(TComponent* owner) : TCustomControl(owner) {
    theManager = this;
    Color = static_cast<TColor>(commands::BarBackground);
    InheritColor = false;
    Caption = new TNonDlgLabel(this);
    Caption->SetParent(this);
    Caption->Font.SetStyle(fsBold);
    Caption->Font.SetColor(static_cast<TColor>(commands::ChromeTextColor));
    Caption->SetText("Formats:");
    // Only the space below the rows is erased, so that scrolling and hovering do not flicker.
    List = new TNonFlickListBox(this);
    List->SetParent(this);
    // Rows have one height and are painted wholly by DrawItem, which is why the list's strings can
    // stay empty.
    List->SetStyle(lbOwnerDrawFixed);
    List->SetItemHeight(ScaleForUi(kFormatPaletteRowHeight));
    List->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) { DrawItem(index, rect, state); };
    List->OnClick = [this](TObject*) { ItemClick(); };
    List->OnDblClick = [this](TObject*) { ItemDblClick(); };
    // With popup descriptions on, a row's item describes itself; the tip may be half as wide
    // again as the list and is asked for again after 300 ms, so that it follows the pointer.
    List->OnHintShow = [this](TMessage& message) {
        // The message carries a pointer to the hint record, and the answer is given by filling
        // that record in. A list 200 pixels wide allows a tip of 300.
        auto& info = *reinterpret_cast<THintInfo*>(message.LParam);
        message.Result = 0;
        info.WrapWidth = List->Width() * 3 / 2;
        info.AskAgainAfter = 300;
        info.Text = WideToUtf8(FormatPaletteRowHint(List->ItemAtPos(info.ClientCursor)));
    };
    PopupDescriptions = new TColorCheckBox(this);
    PopupDescriptions->SetParent(this);
    PopupDescriptions->SetText("Popup descriptions");
    PopupDescriptions->Font.SetColor(static_cast<TColor>(commands::ChromeTextColor));
    PopupDescriptions->SetChecked((Options().GeneralFlags & kPopupDescriptionsBit) != 0);
    PopupDescriptions->OnClick = [this](TObject*) { PopupDescriptionsClick(); };
    // Pairs each button member with its command number and hint, so that the loop can create both
    // alike. The number goes into Tag and also selects the image; a negative image index is raised
    // to 0.
    const std::pair<commands::TCommandBarButton**, std::pair<std::int32_t, const char*>> buttons[] = {
        {&UpButton, {kMoveUpImage, "Move highlighted format up"}},
        {&DownButton, {kMoveDownImage, "Move highlighted format down"}}};
    for (const auto& [button, image] : buttons) {
        *button = new commands::TCommandBarButton(this);
        (*button)->SetParent(this);
        (*button)->Tag = image.first;
        (*button)->ImageIndex = std::max(0, commands::GetCommandImageIndex(image.first));
        (*button)->Hint = image.second;
    }
    UpButton->OnClick = [this](TObject*) { MoveItem(-1); };
    DownButton->OnClick = [this](TObject*) { MoveItem(+1); };
}

TFormatPalManager::~TFormatPalManager() {
    // A newer panel may have registered itself in the meantime, so the pointer is cleared only if
    // it still names this one.
    if (theManager == this)
        theManager = nullptr;
}

// The list can have no selection, or an index beyond the palette if the palette shrank before the
// list was refreshed. Both give -1, which the callers treat as nothing to do.
int TFormatPalManager::SelectedRow() {
    const int row = List->GetItemIndex();
    return row >= 0 && row < FormatPalette().Count() ? row : -1;
}

void TFormatPalManager::LayoutControls() {
    const int w = Width(), h = Height();
    // Without a real size there is nothing to lay out. For very small sizes the std::max calls
    // below keep the caption, list and check box at least one pixel large.
    if (w <= 0 || h <= 0)
        return;
    const int m = GetSystemMetrics(SM_CXEDGE);
    const int button = ScaleForUi(22);
    const int cap = ScaledPanelCaptionHeight();
    Caption->SetBounds(m, 0, std::max(1, w - 2 * m), cap);
    // Works upwards from the bottom edge. With a panel of 200 by 300, an edge of 2 and no scaling,
    // the list ends at 270 and the buttons stand from 276 to 298. Down then starts at 176, Up at
    // 152, and the check box runs from 2 to 150.
    const int listBottom = h - ScaleForUi(4) - 2 * m - button;
    List->SetBounds(m, cap, std::max(1, w - 2 * m), std::max(1, listBottom - cap));
    const int boxTop = listBottom + 3 * m;
    PopupDescriptions->SetBounds(m, boxTop, std::max(1, w - 2 * (button + m) - 2 * m), button);
    DownButton->SetBounds(w - button - m, boxTop, button, button);
    UpButton->SetBounds(w - 2 * (button + m), boxTop, button, button);
}

void TFormatPalManager::RefreshList() {
    TFormatPalette& palette = FormatPalette();
    // The scroll position is read before the list may be cleared, since clearing loses it.
    const int top = List->GetTopIndex();
    List->Items.BeginUpdate();
    // Rows are rebuilt only when the count differs. After a move or a rename the strings are still
    // right, and the Invalidate at the end is what shows the change.
    if (List->Items.Count() != palette.Count()) {
        List->Items.Clear();
        for (int row = 0; row < palette.Count(); ++row)
            List->Items.AddWide(u"");
    }
    List->Items.EndUpdate();
    if (palette.Count() > 0) {
        // RememberedRow decides the selection, so callers set it before they refresh. With an
        // empty palette it is left alone. The top row is set after the selection because selecting
        // can scroll the list.
        RememberedRow = std::clamp(RememberedRow, 0, palette.Count() - 1);
        List->SetItemIndex(RememberedRow);
        List->SetTopIndex(std::min(top, palette.Count() - 1));
    }
    List->Invalidate();
}

// Paints one row. While the brush is on, a red frame marks the row whose formats the brush holds,
// and the list's selection is not shown; while it is off, a blue frame marks the selected row.
void DrawFormatPaletteRow(TCanvas& canvas, int row, const RECT& rect, bool selected) {
    TFormatPalette& palette = FormatPalette();
    if (row < 0 || row >= palette.Count())
        return;
    const model::TStyle& item = palette.Item(row);
    const bool brush = BrushOn();
    bool red = false;
    if (brush) {
        model::CharFormat chars{}, loaded{};
        model::ParFormat paragraph{}, loadedPar{};
        BrushFormatsOf(row, chars, paragraph);
        // The order matters: the comparisons may run only once FormatBrushFormats has filled in
        // the loaded formats. Two rows with equal formats are both framed red.
        red = commands::Shell().FormatBrushFormats(loaded, loadedPar) && model::CharAttrsEqual(chars, loaded) &&
              model::ParFormatsEqual(paragraph, loadedPar);
    }
    const bool blue = !brush && selected;
    model::TColorPalette& colours = model::ColorManager().ActivePalette();
    const COLORREF page = colours.Color(model::cePageBackground);
    RECT inner{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
    // An item with paragraph shading shows its name on that shading.
    const std::int32_t shading = model::GetParFormatAttr(item.parFormat, model::ParAttr::Shading);
    // Shading counts only as a real colour: negative values and the mixed value fall back to the
    // page background.
    const bool shaded = shading >= 0 && shading != model::kMixed;
    canvas.Brush()->SetColor(static_cast<TColor>(shaded ? static_cast<COLORREF>(shading) : page));
    canvas.FillRect(inner);
    // The item's name in its own format.
    const model::CharFormat format = PaletteItemDrawnFormat(item);
    SelectFormatFont(canvas, format);
    HDC dc = canvas.GetHandle();
    // Keeps the shading or page colour visible behind the letters.
    SetBkMode(dc, TRANSPARENT);
    const std::u16string text = palette.ItemText(row, false);
    RECT clip{rect.left + 3, rect.top, rect.right - 3, rect.bottom};
    // Centres the name vertically: a row from 48 to 72 with text 16 high puts it at 52.
    const int y = rect.top + (rect.bottom - rect.top - canvas.TextHeight()) / 2;
    ExtTextOutW(dc, rect.left + 10, y, ETO_CLIPPED, &clip, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // The frames.
    auto frame = [&](int inset, COLORREF c) {
        canvas.Brush()->SetColor(static_cast<TColor>(c));
        canvas.FrameRect(RECT{rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset});
    };
    // The scheme's ruler background, so that the rows keep their frames in a dark scheme.
    frame(1, colours.Color(model::ceRulerBackground));
    // Red takes the rings at insets 2, 1 and 0, making a frame three pixels thick. The background
    // fill starts two pixels in and does not reach the outer ring, so a row with neither mark has
    // that ring painted in the page colour separately.
    if (red)
        for (int inset : {2, 1, 0})
            frame(inset, RGB(255, 0, 0));
    if (blue)
        frame(1, RGB(0, 0, 255));
    else if (!red)
        frame(0, page);
}

int FormatPaletteRowWidth(TCanvas& canvas, int row) {
    TFormatPalette& palette = FormatPalette();
    if (row < 0 || row >= palette.Count())
        return 0;
    SelectFormatFont(canvas, PaletteItemDrawnFormat(palette.Item(row)));
    // The name is drawn ten pixels from the left edge; the 20 leaves the same room on the right.
    return canvas.TextWidthW(palette.ItemText(row, false)) + 20;
}

int FormatPaletteRowHeight(TCanvas& canvas, int row) {
    TFormatPalette& palette = FormatPalette();
    if (row < 0 || row >= palette.Count())
        return 0;
    SelectFormatFont(canvas, PaletteItemDrawnFormat(palette.Item(row)));
    // The frames take two pixels on either side, and a pixel of room beyond them.
    return canvas.TextHeight() + 6;
}

// With the brush off and text selected, the row is applied to the selection at once. Otherwise it
// is loaded into the brush, which is switched on if need be.
void UseFormatPaletteRow(int row) {
    if (row < 0 || row >= FormatPalette().Count())
        return;
    model::TDoc* document = docwindow::ActiveDocument();
    if (!BrushOn() && document && document->HasSelection())
        ApplyFormatPaletteItemToSelection(row);
    else
        ApplyFormatPaletteItem(row);
}

void TFormatPalManager::DrawItem(int row, const RECT& rect, UINT state) {
    DrawFormatPaletteRow(List->Canvas, row, rect, (state & ODS_SELECTED) != 0);
}

// With the brush off a click just selects, and the focus is not sent to the document. With it on,
// the row is loaded, the list repainted so that the red frame moves, and the focus handed back to
// the document for brushing.
void TFormatPalManager::ItemClick() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    RememberedRow = row;
    if (BrushOn()) {
        LoadBrush(row);
        RequestCommandRefresh();
        List->Invalidate();
        docwindow::FocusActiveDocumentWindow();
    }
}

void TFormatPalManager::ItemDblClick() {
    const int row = SelectedRow();
    if (row < 0) {
        docwindow::FocusActiveDocumentWindow();
        return;
    }
    // A click already loads the row while the brush is on. Going on from here could run command
    // 15830, which would switch the brush off.
    if (BrushOn())
        return;
    model::TDoc* document = docwindow::ActiveDocument();
    commands::CommandManager().ExecuteCommand(document && document->HasSelection() ? 15835 : 15830);
}

void TFormatPalManager::PopupDescriptionsClick() {
    TOptions& o = Options();
    // Changes this one bit and keeps the other flags. The hint function reads the flag at each
    // request, so the choice takes effect at once.
    o.GeneralFlags = PopupDescriptions->Checked() ? (o.GeneralFlags | kPopupDescriptionsBit)
                                                  : (o.GeneralFlags & ~kPopupDescriptionsBit);
    LayoutControls();
    List->Invalidate();
}

void TFormatPalManager::MoveItem(int delta) {
    const int row = SelectedRow();
    if (row < 0 || !FormatPalette().MoveItem(row, delta))
        return;
    // The selection follows the moved item: moving row 3 by -1 remembers row 2, which RefreshList
    // then selects. Nothing changes if the palette refuses the move.
    RememberedRow = row + delta;
    RefreshList();
    RequestCommandRefresh();
    List->TakeFocus();
}

void TFormatPalManager::AddItem(const model::CharFormat* format) {
    RememberedRow = FormatPalette().AddItem(format);
    RefreshList();
}

// Edits one aspect of the selected item, chosen by command number. The cases set ok when something
// was accepted, and the common end then marks the palette as customised and repaints. A cancelled
// dialog leaves the item as it was.
void TFormatPalManager::EditItem(int command) {
    const int row = SelectedRow();
    if (row < 0)
        return;
    TFormatPalette& palette = FormatPalette();
    model::TStyle& item = palette.Item(row);
    bool ok = false;
    switch (command) {
    case 15811: {
        // The dialog works on a copy, which is stored only after it is accepted.
        model::CharFormat format = item.format;
        ok = commands::Dialogs().ShowFontFormatDialog(format, 1, 9100);
        if (ok)
            item.format = format;
        break;
    }
    case 15812: {
        model::ParFormat format = item.parFormat;
        ok = commands::Dialogs().ShowParagraphFormatDialog(format, 1, 10100);
        if (ok)
            item.parFormat = format;
        break;
    }
    case 15813: {
        std::u16string name = item.baseName;
        // Asks again until the name is accepted or the user cancels. The refused text stays in
        // name, so it can be corrected instead of retyped. Cancelling returns directly and skips
        // the common end.
        for (;;) {
            if (!commands::Dialogs().OneLineText(u"Format Name", name, kMaxFormatNameLength))
                return;
            const std::u16string refusal = palette.ValidateName(row, name);
            if (refusal.empty())
                break;
            Tell(refusal);
        }
        palette.Rename(row, name);
        ok = true;
        break;
    }
    case 15814: {
        // The key is edited in a local copy. Afterwards the item is looked up again by row, with a
        // new range check, instead of through the reference taken before the dialog.
        commands::HotKeyCode key = static_cast<commands::HotKeyCode>(item.hotKey);
        ok = commands::EditHotKey(key, commands::PaletteItemDescription(item.baseName), true);
        // The dialog may have taken the key from another item meanwhile.
        if (ok && row < palette.Count())
            palette.Item(row).hotKey = static_cast<std::int32_t>(key);
        break;
    }
    default: return;
    }
    if (ok) {
        palette.Customised = true;
        List->Invalidate();
        RequestCommandRefresh();
    }
}

void TFormatPalManager::DeleteItem() {
    const int row = SelectedRow();
    if (row < 0 || !Ask(u"Are you sure that you want to delete the highlighted format?"))
        return;
    // Worked out before the deletion changes the count. Of five rows, deleting row 2 keeps 2
    // selected, now the next item, while deleting row 4 selects 3; deleting the sole row leaves 0.
    const bool last = row == FormatPalette().Count() - 1;
    FormatPalette().DeleteItem(row);
    RememberedRow = last ? std::max(0, row - 1) : row;
    RefreshList();
    RequestCommandRefresh();
}

void TFormatPalManager::RestoreDefault() {
    if (!Ask(u"Are you sure that you want to restore the default Format Palette?"))
        return;
    FormatPalette().LoadDefault();
    RememberedRow = 0;
    RefreshList();
    RequestCommandRefresh();
}

// The children get their places when the panel receives a size, after the inherited handling of
// the message; the constructor sets no bounds.
void TFormatPalManager::ControlProc(TMessage& message) {
    TCustomControl::ControlProc(message);
    if (message.Msg == WM_SIZE)
        LayoutControls();
}

TFormatPalManager* FormatPalManager() { return theManager; }

void ApplyFormatPaletteItem(int row) {
    // Checked before the brush is touched, so that a row of -1 does not switch the brush on with
    // nothing to load.
    if (row < 0 || row >= FormatPalette().Count())
        return;
    // Brush mode comes first and the row's formats second, so that the row's formats are the last
    // ones loaded.
    if (!BrushOn())
        commands::CommandManager().ExecuteCommand(kBrushOn);
    LoadBrush(row);
    RequestCommandRefresh();
    docwindow::FocusActiveDocumentWindow();
}

// Applies the row through a temporary brush state and leaves the shell's loaded brush and mouse
// mode alone. The arguments point to that local state, so they must not be used after this
// function returns. Whether there is a selection is for the caller to check.
void ApplyFormatPaletteItemToSelection(int row) {
    model::TDoc* document = docwindow::ActiveDocument();
    if (!document || row < 0 || row >= FormatPalette().Count())
        return;
    editing::FormatBrushState brush;
    BrushFormatsOf(row, brush.characters, brush.paragraph);
    editing::ApplyFormatBrushArguments arguments;
    arguments.brush = &brush;
    document->PerformOperation(editing::EditAction::ApplyFormatBrush, &arguments);
    PlayEventSound(10080);
    docwindow::FocusActiveDocumentWindow();
}

// Lists the items that have a hot key. Each entry carries its row number, so a list kept across a
// move, an insertion or a deletion can point to the wrong item.
std::vector<commands::PaletteKey> FormatPaletteKeyList() {
    std::vector<commands::PaletteKey> keys;
    TFormatPalette& palette = FormatPalette();
    for (int row = 0; row < palette.Count(); ++row)
        if (palette.Item(row).hotKey != 0)
            keys.push_back({row, palette.Item(row).baseName, static_cast<commands::HotKeyCode>(palette.Item(row).hotKey)});
    return keys;
}

void ApplyFormatPaletteItemByKey(int row, bool toSelection) {
    if (toSelection)
        ApplyFormatPaletteItemToSelection(row);
    else
        ApplyFormatPaletteItem(row);
}

// Takes the key away from an item whether or not the panel exists; the repaint is skipped without
// one.
void ClearFormatPaletteItemKey(int row) {
    TFormatPalette& palette = FormatPalette();
    if (row < 0 || row >= palette.Count())
        return;
    palette.Item(row).hotKey = 0;
    palette.Customised = true;
    if (theManager)
        theManager->List->Invalidate();
}

// Goes through the panel when there is one, so that the new row is also selected and shown;
// otherwise the palette alone grows.
bool PickFormatPaletteItem(const model::CharFormat& chars) {
    if (theManager)
        theManager->AddItem(&chars);
    else
        FormatPalette().AddItem(&chars);
    RequestCommandRefresh();
    return true;
}

// The result tells whether there was a list to repaint.
bool RepaintFormatPalette() {
    if (!theManager || !theManager->List)
        return false;
    theManager->List->Invalidate();
    return true;
}

// True means that the command belongs to the palette, even if nothing could be done, for instance
// without a panel; false leaves the number to others. Without a panel the row is -1, which the
// apply functions ignore.
bool RunFormatPaletteCommand(int id) {
    TFormatPalManager* manager = theManager;
    const int row = manager ? manager->SelectedRow() : -1;
    switch (id) {
    case 15800:
        if (manager)
            manager->AddItem(nullptr);
        else
            FormatPalette().AddItem();
        return true;
    case 15810: {
        if (!manager)
            return true;
        TPopupMenu menu(nullptr);
        // The menu is loaded, prepared and updated before it opens, and it appears at the list's
        // lower left corner in screen coordinates.
        commands::LoadMenuFromResource(&menu, "FMTPALEDIT");
        commands::CommandManager().PrepareMenu(&menu);
        commands::CommandManager().UpdateMenu(&menu);
        const POINT at = manager->List->ClientToScreenPoint({0, manager->List->Height()});
        menu.Popup(at.x, at.y);
        return true;
    }
    case 15811: case 15812: case 15813: case 15814:
        if (manager)
            manager->EditItem(id);
        return true;
    case 15820:
        if (manager)
            manager->DeleteItem();
        return true;
    case 15825:
        if (manager)
            manager->RestoreDefault();
        return true;
    case 15830:
        // This command is a toggle: with the brush on it switches it off, whichever row is
        // selected.
        if (BrushOn())
            commands::CommandManager().ExecuteCommand(kBrushOff);
        else
            ApplyFormatPaletteItem(row);
        return true;
    case 15835:
        ApplyFormatPaletteItemToSelection(row);
        return true;
    default:
        return false;
    }
}

}  // namespace panels
