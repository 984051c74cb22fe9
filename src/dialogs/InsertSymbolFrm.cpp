/*
 * Lets the user pick a character from a font grid, a favourites grid, a typed code or a list of
 * special symbols. Mode 3 is a lasting window that inserts into the active document, while modes 1
 * and 2 run modally and hand the choice back through ChooseSymbol. A form is created, prepared for
 * its mode, given its font list and then its font and character, and only after that is EventsOn
 * set. Grid selections flow into the code field, subset box, hot key display and options, and
 * typed codes flow back into the main grid. EventsOn is cleared around such updates so that they
 * do not trigger each other.
 */
#include "dialogs/InsertSymbolFrm.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "commands/Command.h"
#include "commands/FontPreviewTip.h"
#include "commands/HotKey.h"
#include "commands/HotKeys.h"
#include "docwindow/ActiveDocument.h"
#include "editing/FormattedText.h"
#include "editing/EditingEntry.h"
#include "files/DocSave.h"
#include "files/FileFlow.h"
#include "framework/SysUtils.h"
#include "framework/controls/AdvComboBox.h"
#include "framework/App.h"
#include "framework/controls/ComCtrls.h"
#include "framework/FileUtils.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "platform/SysColors.h"
#include "shell/folders/FileHelpers.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "framework/base/Utils.h"
#include "platform/ServicePorts.h"

namespace dialogs {

const TClass TInsertSymbolFormClass{"TInsertSymbolForm", &TFormExClass, &CreateComponent<TInsertSymbolForm>,
                                    {}, {}, {}};

namespace {

constexpr int kHelpTopic = 7000;
// The bit of the general options that makes codes read and shown in hexadecimal; HexCodes and
// RadBtnClick share it.
constexpr std::uint32_t kHexOption = 0x100000;
constexpr int kCopyCommand = 3340;

// Each row holds the glyph drawn in the list, the name shown and the command that inserts the
// symbol. Rows may share a glyph (two hyphens, four spaces), so only the command tells them apart.
// List items are added in this order, and an item's index is used directly as the row number.
const TSpecSymbol kSpecSymbols[kSpecSymbolCount] = {
    {0x2014, u"Long Dash", 3011},          {0x2013, u"Short Dash", 3012},
    {0x002D, u"Nonbreaking Hyphen", 3008}, {0x002D, u"Optional Hyphen", 3009},
    {0x0020, u"Nonbreaking Space", 3007},  {0x0020, u"Em Space", 3025},
    {0x0020, u"En Space", 3026},           {0x0020, u"1/4 Em Space", 3027},
    {0x00A9, u"Copyright", 3004},          {0x00AE, u"Registered", 3005},
    {0x2122, u"Trademark", 3006},          {0x00A7, u"Section", 3023},
    {0x00B6, u"Paragraph", 3024},          {0x2026, u"Dots", 3010},
    {0x2018, u"Left Quote", 3014},         {0x2019, u"Right Quote", 3015},
    {0x201C, u"Left Double Quote", 3016},  {0x201D, u"Right Double Quote", 3017},
    {0x00AB, u"Left French Quote", 3018},  {0x00BB, u"Right French Quote", 3019},
    {0x201E, u"Left German Quote", 3020},  {0x201C, u"Right German Quote", 3021},
};

// Called with the path of each symbol clip that ExportBtnClick has saved; may be empty.
std::function<void(const std::u16string&)> clipHook;
// The one lasting window, made by the first ShowInsertSymbol. The modal forms of ChooseSymbol are
// not kept here.
TInsertSymbolForm* insertWindow = nullptr;

// Widens char by char without decoding, so it is right only for 7-bit text such as the formatted
// numbers passed to it.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// Takes the font manager's list, or asks the system when there is no manager. Repeated names are
// dropped and the first of each keeps its place.
std::vector<std::u16string> InstalledFontNames() {
    TStringList list;
    if (model::FontManager) {
        model::FontManager->ListFonts(list);
    } else {
        HDC dc = GetDC(nullptr);
        LOGFONTW font{};
        font.lfCharSet = DEFAULT_CHARSET;
        EnumFontFamiliesExW(
            dc, &font,
            [](const LOGFONTW* f, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
                auto* names = reinterpret_cast<TStringList*>(data);
                const std::u16string name(f->lfFaceName);
                // Names beginning with "@" are the vertical-writing variants of a face. The system
                // may report a family once for each character set, hence the check for a name
                // already taken.
                if (!name.empty() && name[0] != u'@' && names->IndexOfWide(name) < 0)
                    names->AddWide(name);
                // A nonzero result keeps the enumeration going.
                return 1;
            },
            reinterpret_cast<LPARAM>(&list), 0);
        ReleaseDC(nullptr, dc);
        list.Sort();
    }
    std::vector<std::u16string> names;
    for (int i = 0; i < list.Count(); ++i) {
        const std::u16string name = list.GetWide(i);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

// The grid's font when the asked one is missing: "Arial", or the face the program shows for it.
std::u16string FallbackSymbolFont(const std::vector<std::u16string>& listed) {
    auto has = [&](const std::u16string& name) { return std::find(listed.begin(), listed.end(), name) != listed.end(); };
    // An empty list ends here, so the last line of the function has a first item to return.
    if (has(u"Arial") || listed.empty())
        return u"Arial";
    if (model::FontManager) {
        const std::u16string alias = model::FontManager->ResolveFontAlias(u"Arial", true);
        if (has(alias))
            return alias;
    }
    // The faces that stand in for it where it is not installed.
    for (const char16_t* face : {u"Liberation Sans", u"Arimo", u"DejaVu Sans"})
        if (has(face))
            return face;
    return listed.front();
}

bool IsInstalledFont(const std::u16string& name) {
    if (name.empty())
        return false;
    if (model::FontManager)
        return model::FontManager->FindInstalledFamily(name) >= 0;
    const auto names = InstalledFontNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Reads the whole text as one number and leaves code untouched on failure. "2014" gives 8212 in
// hexadecimal and 2014 in decimal; empty text, a foreign digit or more than eight characters fail.
bool ParseCode(const std::u16string& text, bool hex, std::uint32_t& code) {
    if (text.empty() || text.size() > 8)
        return false;
    // Eight hexadecimal digits need at most 32 bits, so the 64-bit sum cannot overflow before the
    // range test.
    std::uint64_t value = 0;
    for (char16_t c : text) {
        const int digit = DigitOf(c, hex);
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    }
    // kNoChar stands for "no code" among the callers, so it must not come out as a parsed value.
    if (value >= kNoChar)
        return false;
    code = static_cast<std::uint32_t>(value);
    return true;
}

// Hexadecimal codes are padded to four digits and decimal ones are not: 169 gives "00a9" or "169".
std::u16string CodeText(std::uint32_t code, bool hex) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, hex ? "%.4x" : "%u", static_cast<unsigned>(code));
    return Ascii(buffer);
}

std::string Narrow(const std::u16string& text) { return WideToUtf8(text); }

// "%s" of a message filled with a text.
std::string Fill(const std::string& format, const std::u16string& text) {
    std::string result = format;
    const auto at = result.find("%s");
    // Only the first "%s" is replaced, and the inserted text is not searched again, so a "%s"
    // typed by the user stays as it is.
    if (at != std::string::npos)
        result.replace(at, 2, Narrow(text));
    return result;
}

// Action 46: the character at the caret in its font, one undoable step.
void InsertSymbolInto(model::TDoc& document, std::uint32_t code, const std::u16string& font) {
    editing::InsertSymbolArguments arguments;
    arguments.character = static_cast<std::int32_t>(code);
    arguments.fontName = WideToUtf8(font);
    arguments.fromKeyboard = 2;
    document.PerformOperation(editing::EditAction::InsertSymbol, &arguments);
}

// A private document of one character, as an empty new document.
std::unique_ptr<model::TDoc> NewPrivateDocument() {
    auto document = std::make_unique<model::TDoc>(true);
    document->InitNewDocument();
    return document;
}

}  // namespace

// There is no range check: the index must lie within 0..kSpecSymbolCount - 1.
const TSpecSymbol& SpecSymbol(int index) { return kSpecSymbols[index]; }

void SetSymbolClipHook(std::function<void(const std::u16string& path)> hook) { clipHook = std::move(hook); }
QUILLORA_SERVICE_PORT(SetSymbolClipHook, clipHook != nullptr);

// Reads lines of the form font, tab, decimal code, as FavouriteLines writes them. A line without a
// tab, with an empty font, with a second tab or with a code outside 32..65535 is skipped. The
// options are later rewritten from the grid, so a skipped line disappears from them at the next
// StoreSettings.
std::vector<std::pair<std::u16string, std::uint32_t>> ParseFavouriteSymbols(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::u16string, std::uint32_t>> favourites;
    for (const std::string& line : lines) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || line.find('\t', tab + 1) != std::string::npos)
            continue;
        std::uint32_t code = 0;
        if (!ParseCode(Utf8ToWide(line.substr(tab + 1)), false, code) || code < 32 || code > 65535)
            continue;
        favourites.emplace_back(Utf8ToWide(line.substr(0, tab)), code);
    }
    return favourites;
}

std::u16string SymbolClipFileName(const std::u16string& font, std::uint32_t code) {
    char number[16];
    // The code is padded to five digits: 169 becomes " (#00169)".
    std::snprintf(number, sizeof number, " (#%.5u)", static_cast<unsigned>(code));
    // The whole base name is cleaned: a font name may hold path characters.
    std::u16string base = RemoveInvalidFileNameChars(font + Ascii(number));
    // A leading dot marks a hidden file on Unix-like systems, so dots at the front of a font name
    // are dropped.
    while (!base.empty() && base.front() == u'.')
        base.erase(base.begin());
    return base + u".rtf";
}

std::u16string SpecialClipFileName(const std::u16string& name) {
    std::u16string base = name;
    // The slash is replaced before the cleaning so that it leaves a visible mark: "1/4 Em Space"
    // becomes "1_4 Em Space".
    std::replace(base.begin(), base.end(), u'/', u'_');
    return RemoveInvalidFileNameChars(base) + u".rtf";
}

// ---- the form ------------------------------------------------------------------------------

TInsertSymbolForm::TInsertSymbolForm(TComponent* owner) : TFormEx(owner) { SetHelpTopic(kHelpTopic); }

TInsertSymbolForm::~TInsertSymbolForm() {
    EventsOn = false;
    // The window can be destroyed by a way other than FreeInsertSymbol, and InsertSymbolWindow
    // must not hand out a dead pointer afterwards.
    if (insertWindow == this)
        insertWindow = nullptr;
    // The grids ask the window about the magnified glyph as they go: they go while it is whole.
    TCharMap* grids[] = {CharMap, FavCharMap};
    // The members are cleared before the grids are deleted, so UpdateHotKeyDisplay, StoreSettings
    // and ControlProc, which test CharMap, do nothing if a dying grid leads to them.
    CharMap = FavCharMap = Current = nullptr;
    for (TCharMap* grid : grids)
        delete grid;
    delete Preview;
    Preview = nullptr;
    FontHint.reset();
}

// Finds the controls of the loaded form by name, adds the two grids and connects the handlers. The
// names must match those in the form's resource.
void TInsertSymbolForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    PageControl = FindComponentAs<TPageControl>(this, "PageControl");
    FontLbl = FindComponentAs<TLabel>(this, "FontLbl");
    FontCmbBx = FindComponentAs<TComboBox>(this, "FontCmbBx");
    SubsetLbl = FindComponentAs<TLabel>(this, "SubsetLbl");
    SubsetCmbBx = FindComponentAs<TComboBox>(this, "SubsetCmbBx");
    FavLbl = FindComponentAs<TLabel>(this, "FavLbl");
    AddToFavBtn = FindComponentAs<TButton>(this, "AddToFavBtn");
    DelFavBtn = FindComponentAs<TButton>(this, "DelFavBtn");
    CodeLbl = FindComponentAs<TLabel>(this, "CodeLbl");
    CodeEdt = FindComponentAs<TEdit>(this, "CodeEdt");
    DecBtn = FindComponentAs<TRadioButton>(this, "DecBtn");
    HexBtn = FindComponentAs<TRadioButton>(this, "HexBtn");
    HotKeyLbl = FindComponentAs<TLabel>(this, "HotKeyLbl");
    HotKeyEdt = FindComponentAs<TEdit>(this, "HotKeyEdt");
    HotKeyBtn = FindComponentAs<TButton>(this, "HotKeyBtn");
    SpecSymbLstBx = FindComponentAs<TListBox>(this, "SpecSymbLstBx");
    ClipBtn = FindComponentAs<TButton>(this, "ClipBtn");
    CopyBtn = FindComponentAs<TButton>(this, "CopyBtn");
    InsertBtn = FindComponentAs<TButton>(this, "InsertBtn");
    CloseBtn = FindComponentAs<TButton>(this, "CloseBtn");
    // With one of these controls missing, no grid is made and no handler connected; Prepare
    // recognises this by the null CharMap.
    if (!PageControl || !FontCmbBx || !SubsetCmbBx || !CodeEdt || !DecBtn || !HexBtn || !HotKeyEdt || !HotKeyBtn ||
        !SpecSymbLstBx || !InsertBtn || !CloseBtn || !AddToFavBtn || !DelFavBtn || !ClipBtn || !CopyBtn)
        return;
    // The grids are made in code and share the page of the font box. Each takes its top from the
    // control above it, so those controls must have been found before this point.
    TWinControl* page = FontCmbBx->Parent();
    Preview = new TSymbolLargePreviewForm(this);
    CharMap = new TCharMap(this, this, false);
    CharMap->SetName("CharMap");
    CharMap->SetParent(page);
    CharMap->SetGridBounds(ScaleForUi(8), FontCmbBx->Top() + FontCmbBx->Height() + ScaleForUi(7));
    CharMap->SetTabOrder(2);
    FavCharMap = new TCharMap(this, this, true);
    FavCharMap->SetName("FavCharMap");
    FavCharMap->SetParent(page);
    FavCharMap->SetGridBounds(ScaleForUi(8), AddToFavBtn->Top() + AddToFavBtn->Height() + ScaleForUi(3));
    FavCharMap->SetTabOrder(5);
    // Current names the grid whose selection counts when both hold the typed code; it starts with
    // the main grid.
    Current = CharMap;
    ActiveControl = CharMap;
    HotKeyEdt->Color = clBtnFace;

    // SubsetCmbBxChange, CodeEdtChange and RadBtnClick do nothing while EventsOn is false.
    // FontCmbBxChange has no such test, because ReportMissingCode calls it directly.
    FontCmbBx->OnChange = [this](TObject*) { FontCmbBxChange(); };
    SubsetCmbBx->OnChange = [this](TObject*) { SubsetCmbBxChange(); };
    CodeEdt->OnChange = [this](TObject*) { CodeEdtChange(); };
    DecBtn->OnClick = [this](TObject*) { RadBtnClick(); };
    HexBtn->OnClick = [this](TObject*) { RadBtnClick(); };
    AddToFavBtn->OnClick = [this](TObject*) { AddToFavBtnClick(); };
    DelFavBtn->OnClick = [this](TObject*) { DelFavBtnClick(); };
    CharMap->OnDblClick = [this](TObject*) { CharMapDblClick(CharMap); };
    FavCharMap->OnDblClick = [this](TObject*) { CharMapDblClick(FavCharMap); };
    HotKeyBtn->OnClick = [this](TObject*) { HotKeyBtnClick(); };
    SpecSymbLstBx->OnDblClick = [this](TObject*) { SpecSymbLstBxDblClick(); };
    SpecSymbLstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) { DrawSpecialItem(index, rect); };
    ClipBtn->OnClick = [this](TObject*) { ExportBtnClick(true); };
    CopyBtn->OnClick = [this](TObject*) { ExportBtnClick(false); };
    InsertBtn->OnClick = [this](TObject*) { InsertBtnClick(); };
    CloseBtn->OnClick = [this](TObject*) { Close(); };
}

// A null control is skipped, since some labels are not required to exist. The distance is in
// pixels already scaled for the screen.
void TInsertSymbolForm::MoveUp(TControl* control, int by) {
    if (control)
        control->SetBounds(control->Left(), control->Top() - by, control->Width(), control->Height());
}

// Fits a new form to its mode. It must run once for each form: a second call would add the
// favourites again in mode 3, or move the controls up again in the other modes.
void TInsertSymbolForm::Prepare(int mode, const std::vector<std::uint32_t>* preset) {
    Mode = static_cast<std::uint8_t>(mode);
    if (!CharMap)
        return;
    if (preset) {
        CharMap->PresetChars = *preset;
        // The flag also keeps the subset box hidden, see UpdateFontControls.
        CharMap->HasPresetChars = true;
    }
    if (Mode == 3) {
        // Chars and CellFonts are parallel: entry i of one belongs to entry i of the other.
        // Whatever adds or removes a favourite has to change both.
        for (const auto& [font, code] : ParseFavouriteSymbols(Options().FavSymbols)) {
            FavCharMap->Chars.push_back(code);
            FavCharMap->CellFonts.push_back(font);
        }
        FavCharMap->FontName = u"Arial";
        FavCharMap->BuildFonts();
        FavCharMap->UpdateScrollRange();
        for (int i = 0; i < kSpecSymbolCount; ++i)
            SpecSymbLstBx->Items.AddWide(kSpecSymbols[i].name);
        SpecSymbLstBx->SetItemIndex(0);
    } else {
        // The modal forms show only the main page, so everything for favourites, hot keys and
        // clips is hidden and the gap is closed. "OK" and "Cancel" replace the captions because
        // the choice is returned and not inserted.
        InsertBtn->SetTextW(u"OK");
        CloseBtn->SetTextW(u"Cancel");
        // A preset list in mode 2 needs 15 more units of shift, because its grid moves up by 15
        // into the place of the font box, which UpdateFontControls hides in that mode.
        const int u = Mode == 2 && preset ? ScaleForUi(70) : ScaleForUi(55);
        if (Mode == 2 && preset)
            MoveUp(CharMap, ScaleForUi(15));
        for (TTabSheet* sheet : PageControl->Pages())
            sheet->SetTabVisible(false);
        if (!PageControl->Pages().empty())
            PageControl->SetActivePage(PageControl->Pages().front());
        for (TControl* control : std::initializer_list<TControl*>{FavLbl, AddToFavBtn, DelFavBtn, FavCharMap, HotKeyLbl,
                                                                 HotKeyEdt, HotKeyBtn, ClipBtn, CopyBtn})
            if (control)
                control->SetVisible(false);
        for (TControl* control : std::initializer_list<TControl*>{CodeLbl, CodeEdt, DecBtn, HexBtn})
            MoveUp(control, u);
        // Buttons, page control and window all shrink or move by the same v, which keeps the
        // bottom edges in line. Before scaling, v is 55 + 9 = 64, or 70 + 9 = 79 for a preset in
        // mode 2.
        const int v = u + ScaleForUi(9);
        MoveUp(InsertBtn, v);
        MoveUp(CloseBtn, v);
        PageControl->SetBounds(PageControl->Left(), PageControl->Top(), PageControl->Width(),
                               PageControl->Height() - v);
        SetClientHeight(ClientHeight() - v);
    }
    const bool hex = HexCodes();
    HexBtn->SetChecked(hex);
    DecBtn->SetChecked(!hex);
}

// Rebuilds the font list and selects the name shown before if it is still there. It runs at
// creation and again from RefreshInsertSymbolFonts, so it must cope with a box in use.
void TInsertSymbolForm::FillFontBox() {
    const bool old = EventsOn;
    EventsOn = false;
    // Read before the list is cleared, because clearing may take the shown text with it.
    const std::u16string shown = FontCmbBx->GetTextW();
    FontCmbBx->Items.BeginUpdate();
    FontCmbBx->Items.Clear();
    for (const std::u16string& name : InstalledFontNames())
        FontCmbBx->Items.AddWide(name);
    FontCmbBx->Items.EndUpdate();
    const int index = FontCmbBx->Items.IndexOfWide(shown);
    if (index >= 0)
        FontCmbBx->SetItemIndex(index);
    // Once: the tip beside the dropped list that shows the selected character in each font.
    if (!FontHint)
        if (auto* combo = dynamic_cast<TAdvComboBox*>(FontCmbBx))
            FontHint = std::make_unique<TComboBoxHint>(
                combo, [this](TComboBoxHint* hint, HDC dc, int item) { PaintFontHint(hint, dc, item); },
                ScaleForUi(80), ScaleForUi(160));
    EventsOn = old;
}

// What the tip shows for a list item. An item outside the list gives an empty face, which
// PaintFontHint takes as nothing to paint.
commands::FontPreview TInsertSymbolForm::FontHintPreview(int item) const {
    commands::FontPreview preview;
    if (item < 0 || item >= FontCmbBx->Items.Count())
        return preview;
    preview.face = FontCmbBx->Items.GetWide(item);
    preview.points = 32;
    // The selected character when the font has it, else a space.
    const std::uint32_t code = CharMap ? CharMap->SelChar : kNoChar;
    // The character is passed on as one UTF-16 unit. Without the limit a larger code would be cut
    // to another character, for example 0x1F600 to 0xF600.
    const bool has = code != kNoChar && code < 0x10000 && model::FontManager &&
                     model::FontManager->FontHasChar(preview.face, static_cast<char16_t>(code));
    preview.text = has ? std::u16string(1, static_cast<char16_t>(code)) : std::u16string(u" ");
    return preview;
}

void TInsertSymbolForm::PaintFontHint(TComboBoxHint* hint, HDC dc, int item) {
    const commands::FontPreview preview = FontHintPreview(item);
    if (!preview.face.empty())
        commands::PaintFontPreview(hint, dc, preview);
}

// Puts the form on a font and character as its starting state. The face is settled first, because
// the grid's fonts are built from it and the selection is made in the built grid.
void TInsertSymbolForm::SetFontAndChar(const std::u16string& font, std::uint32_t code) {
    const bool old = EventsOn;
    EventsOn = false;
    std::u16string face = font;
    // A font that is not installed (or not listed) gives way to the fallback face.
    if (Mode == 3 && (!IsInstalledFont(face) || FontCmbBx->Items.IndexOfWide(face) < 0)) {
        std::vector<std::u16string> listed;
        for (int i = 0; i < FontCmbBx->Items.Count(); ++i)
            listed.push_back(FontCmbBx->Items.GetWide(i));
        face = FallbackSymbolFont(listed);
    }
    CharMap->FontName = face;
    CharMap->SelChar = code;
    CharMap->BuildFonts();
    CharMap->Select(code, u"", kNoChar, false);
    UpdateFontControls();
    if (PageControl && !PageControl->Pages().empty())
        PageControl->SetActivePage(PageControl->Pages().front());
    UpdateHotKeyDisplay();
    EventsOn = old;
    // Stored last, so in mode 3 the options receive the face really used, even when it is the
    // fallback.
    StoreSettings();
}

// Brings the font box in line with the grid's font and decides which boxes are visible. The grid
// is the master here and the box follows.
void TInsertSymbolForm::UpdateFontControls() {
    const bool old = EventsOn;
    EventsOn = false;
    const std::u16string& font = CharMap->FontName;
    const int current = FontCmbBx->GetItemIndex();
    if (current < 0 || FontCmbBx->Items.GetWide(current) != font) {
        int index = FontCmbBx->Items.IndexOfWide(font);
        // A font missing from the list shows as Arial in the box, though the grid's own FontName
        // does not change.
        if (index < 0)
            index = FontCmbBx->Items.IndexOfWide(u"Arial");
        FontCmbBx->SetItemIndex(index);
    }
    FontLbl->SetVisible(Mode != 2);
    FontCmbBx->SetVisible(Mode != 2);
    // A subset choice makes sense only with more than one subset and a grid that shows a font's
    // own character map, not a preset list.
    const bool subsets = SubsetCmbBx->Items.Count() > 1 && CharMap->HasCharMap && !CharMap->HasPresetChars;
    SubsetLbl->SetVisible(subsets);
    SubsetCmbBx->SetVisible(subsets);
    EventsOn = old;
}

// The saved option decides the number base, not the radio buttons. RadBtnClick depends on this
// when it reads the field in the old base and writes it in the new one.
bool TInsertSymbolForm::HexCodes() { return (Options().GeneralFlags & kHexOption) != 0; }

// The field's code in the current base, or kNoChar when the text is not a valid number.
std::uint32_t TInsertSymbolForm::TypedCode() {
    std::uint32_t code = 0;
    return CodeEdt && ParseCode(CodeEdt->GetTextW(), HexCodes(), code) ? code : kNoChar;
}

void TInsertSymbolForm::ShowCode(std::uint32_t code) {
    // Text that already means this code is left alone, so a typed "a9" is not turned into "00a9"
    // under the user's hands. Invalid text also stays when there is no code to show.
    if (TypedCode() == code)
        return;
    const bool old = EventsOn;
    EventsOn = false;
    CodeEdt->SetTextW(code == kNoChar ? u"" : CodeText(code, HexCodes()));
    EventsOn = old;
}

// Spreads a grid's new selection to the code field, the subset box and the hot key display, then
// saves it. Only the main grid moves the subset box, since favourites come from different fonts.
void TInsertSymbolForm::GridSelectionChanged(TCharMap& grid) {
    const bool old = EventsOn;
    EventsOn = false;
    ShowCode(grid.HasChars() ? grid.SelChar : kNoChar);
    if (&grid == CharMap && grid.HasChars()) {
        const std::int32_t subset = SubsetOfChar(grid.SelChar);
        // The box is touched only when its item stands for another subset. EventsOn is false here;
        // otherwise the change could lead SubsetCmbBxChange to jump to the subset's first
        // character.
        const int current = SubsetCmbBx->GetItemIndex();
        if (current < 0 || static_cast<std::size_t>(current) >= subsets_.size() ||
            subsets_[static_cast<std::size_t>(current)].second != subset)
            for (std::size_t i = 0; i < subsets_.size(); ++i)
                if (subsets_[i].second == subset)
                    SubsetCmbBx->SetItemIndex(static_cast<int>(i));
    }
    EventsOn = old;
    UpdateHotKeyDisplay();
    StoreSettings();
}

void TInsertSymbolForm::GridFocused(TCharMap& grid) {
    const bool old = EventsOn;
    EventsOn = false;
    // Set before UpdateHotKeyDisplay, which goes through CurrentSymbol and so depends on the
    // current grid.
    Current = &grid;
    ShowCode(grid.SelChar);
    UpdateHotKeyDisplay();
    TCharMap* other = &grid == CharMap ? FavCharMap : CharMap;
    if (other)
        other->Invalidate();
    EventsOn = old;
}

void TInsertSymbolForm::FillSubsets(const std::vector<std::pair<std::u16string, std::int32_t>>& subsets) {
    // subsets_ runs parallel to the box's items: item i stands for the subset number in
    // subsets_[i]. Both are therefore replaced together.
    subsets_ = subsets;
    const bool old = EventsOn;
    EventsOn = false;
    SubsetCmbBx->Items.BeginUpdate();
    SubsetCmbBx->Items.Clear();
    for (const auto& [name, row] : subsets)
        SubsetCmbBx->Items.AddWide(name);
    SubsetCmbBx->Items.EndUpdate();
    EventsOn = old;
}

// Decides which character and font the buttons act on. The selected favourite wins only while its
// grid is current and the code field still agrees with it. Otherwise the typed code counts, in the
// main grid's font, provided the grid contains it. On false both results are left as they were.
bool TInsertSymbolForm::CurrentSymbol(std::uint32_t& code, std::u16string& font) {
    const std::uint32_t typed = TypedCode();
    if (Current == FavCharMap && FavCharMap->HasChars() && FavCharMap->SelChar == typed) {
        code = FavCharMap->SelChar;
        font = FavCharMap->SelFont;
        return true;
    }
    if (typed == kNoChar || std::find(CharMap->Chars.begin(), CharMap->Chars.end(), typed) == CharMap->Chars.end())
        return false;
    code = typed;
    font = CharMap->FontName;
    return true;
}

// The saved form of the favourites, with codes in decimal whatever base the window shows, as
// ParseFavouriteSymbols expects.
std::vector<std::string> TInsertSymbolForm::FavouriteLines() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < FavCharMap->Chars.size() && i < FavCharMap->CellFonts.size(); ++i)
        lines.push_back(Narrow(FavCharMap->CellFonts[i]) + "\t" + std::to_string(FavCharMap->Chars[i]));
    return lines;
}

// Only the lasting window remembers its state; the modal forms leave the options alone. The
// favourites are written from the grid, so Prepare must have loaded them before the first call or
// the saved list would be lost.
void TInsertSymbolForm::StoreSettings() const {
    if (Mode != 3 || !CharMap)
        return;
    TOptions& options = Options();
    options.InsSymbolFont = CharMap->FontName;
    // A grid without a usable selection keeps the character stored earlier.
    if (CharMap->SelChar >= 32 && CharMap->SelChar <= 65535)
        options.InsSymbolChar = static_cast<std::int32_t>(CharMap->SelChar);
    options.FavSymbols = FavouriteLines();
}

// Refreshes the key text and the buttons that depend on the selection. Without a usable symbol the
// text is emptied and no key can be assigned.
void TInsertSymbolForm::UpdateHotKeyDisplay() {
    if (!CharMap || !HotKeyEdt)
        return;
    AddToFavBtn->SetEnabled(CharMap->HasChars());
    DelFavBtn->SetEnabled(FavCharMap->HasChars());
    std::uint32_t code = 0;
    std::u16string font;
    if (!CurrentSymbol(code, font)) {
        HotKeyEdt->SetTextW(u"");
        HotKeyBtn->SetEnabled(false);
        return;
    }
    int line = -1;
    // Without a hot key manager the key is 0, which shows as "(None)" just like a symbol that has
    // no key.
    const commands::HotKeyCode key = commands::HotKeyManagerExists()
        ? commands::HotKeyManager().FindSymbolKeyBySymbol(static_cast<std::int32_t>(code), font, line)
        : 0;
    HotKeyEdt->SetTextW(key ? Utf8ToWide(commands::THotKeyManager::KeyText(key)) : u"(None)");
    HotKeyBtn->SetEnabled(true);
}

// ---- handlers ------------------------------------------------------------------------------

void TInsertSymbolForm::FontCmbBxChange() {
    const int index = FontCmbBx->GetItemIndex();
    if (index < 0)
        return;
    const bool old = EventsOn;
    EventsOn = false;
    // The grid must have the new face before its fonts are rebuilt, and UpdateFontControls comes
    // last because the subset box depends on the rebuilt grid.
    CharMap->FontName = FontCmbBx->Items.GetWide(index);
    CharMap->BuildFonts();
    CharMap->Invalidate();
    FavCharMap->Invalidate();
    UpdateFontControls();
    EventsOn = old;
    StoreSettings();
}

// Moves the main grid to the first character of the chosen subset.
void TInsertSymbolForm::SubsetCmbBxChange() {
    if (!EventsOn)
        return;
    const int item = SubsetCmbBx->GetItemIndex();
    if (item < 0 || static_cast<std::size_t>(item) >= subsets_.size())
        return;
    const std::int32_t subset = subsets_[static_cast<std::size_t>(item)].second;
    // Positions in the grid, not codes. The scan goes through the whole list, so last is the final
    // match even when other characters lie between.
    long first = -1, last = -1;
    for (std::size_t i = 0; i < CharMap->Chars.size(); ++i)
        if (SubsetOfChar(CharMap->Chars[i]) == subset) {
            if (first < 0)
                first = static_cast<long>(i);
            last = static_cast<long>(i);
        }
    // The font has no character of this subset, so the selection stays where it is.
    if (first < 0)
        return;
    // The first argument is a character code but the third is a grid position: for cells 40 to 60
    // the call passes Chars[40] and 60.
    CharMap->Select(CharMap->Chars[static_cast<std::size_t>(first)], u"", static_cast<std::uint32_t>(last), false);
    FavCharMap->Invalidate();
}

void TInsertSymbolForm::CodeEdtChange() {
    if (!EventsOn)
        return;
    // Typing always refers to the main grid, so a favourite that was current gives way before the
    // hot key is looked up.
    Current = CharMap;
    const std::uint32_t typed = TypedCode();
    // A code the font lacks leaves the grid's selection as it was. That difference between field
    // and grid is what later makes CharMapDblClick report the missing character.
    if (typed != kNoChar && std::find(CharMap->Chars.begin(), CharMap->Chars.end(), typed) != CharMap->Chars.end()) {
        const bool old = EventsOn;
        EventsOn = false;
        CharMap->Select(typed, u"", kNoChar, false);
        EventsOn = old;
    }
    UpdateHotKeyDisplay();
    CharMap->Invalidate();
    FavCharMap->Invalidate();
}

void TInsertSymbolForm::RadBtnClick() {
    if (!EventsOn)
        return;
    // Read before the option changes, because TypedCode uses the option to interpret the text.
    const std::uint32_t old = TypedCode();
    if (HexBtn->Checked())
        Options().GeneralFlags |= kHexOption;
    else
        Options().GeneralFlags &= ~kHexOption;
    // A valid code keeps its value and is rewritten in the new base: "169" becomes "00a9".
    // Otherwise the text is left and tried in the new base, so "a9", invalid in decimal, selects
    // character 169 once hexadecimal is on.
    if (old != kNoChar && old >= 32 && old <= 0xFFFF) {
        EventsOn = false;
        CodeEdt->SetTextW(CodeText(old, HexCodes()));
        EventsOn = true;
    } else {
        const std::uint32_t now = TypedCode();
        if (now != kNoChar && now >= 32)
            CodeEdtChange();
    }
}

void TInsertSymbolForm::AddToFavBtnClick() {
    if (!CharMap->HasChars())
        return;
    const std::uint32_t code = CharMap->SelChar;
    const std::u16string font = CharMap->FontName;
    // Font and code together identify a favourite, so the same character may be held once for each
    // font. One already held is not added again, only selected.
    bool held = false;
    for (std::size_t i = 0; i < FavCharMap->Chars.size(); ++i)
        if (FavCharMap->Chars[i] == code && FavCharMap->CellFonts[i] == font)
            held = true;
    if (!held) {
        FavCharMap->Chars.push_back(code);
        FavCharMap->CellFonts.push_back(font);
        FavCharMap->UpdateScrollRange();
        UpdateHotKeyDisplay();
    }
    FavCharMap->Select(code, font, kNoChar, false);
    FavCharMap->Invalidate();
    StoreSettings();
}

// Removes the selected favourite and selects its neighbour, or returns to the main grid when none
// is left.
void TInsertSymbolForm::DelFavBtnClick() {
    if (!FavCharMap->HasChars())
        return;
    // The stored position is limited to the last cell, so the erasures below stay within both
    // lists.
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(FavCharMap->SelIndex),
                                                     FavCharMap->Chars.size() - 1);
    FavCharMap->Chars.erase(FavCharMap->Chars.begin() + static_cast<long>(index));
    FavCharMap->CellFonts.erase(FavCharMap->CellFonts.begin() + static_cast<long>(index));
    Current = FavCharMap;
    if (FavCharMap->Chars.empty()) {
        FavCharMap->SelChar = kNoChar;
        FavCharMap->SelFont.clear();
        FavCharMap->SelIndex = 0;
        FavCharMap->Invalidate();
        Current = CharMap;
        // Focus moves only to a grid that has a window and is shown.
        if (CharMap->HasWindow() && CharMap->Shown())
            CharMap->TakeFocus();
    } else {
        // The favourite that slid into the gap is selected, or the new last one: after deleting
        // position 2 of three, min(2, 1) gives 1.
        const std::size_t next = std::min(index, FavCharMap->Chars.size() - 1);
        // Cleared first because the next favourite can be the same code in another font.
        FavCharMap->SelChar = kNoChar;
        FavCharMap->Select(FavCharMap->Chars[next], FavCharMap->CellFonts[next], kNoChar, false);
    }
    CharMap->Invalidate();
    FavCharMap->UpdateScrollRange();
    FavCharMap->Invalidate();
    UpdateHotKeyDisplay();
    StoreSettings();
}

// Explains why the typed code cannot be used and, outside mode 2, offers to look for a font that
// has it. True means that such a font is now selected with the character; nothing has been
// inserted.
bool TInsertSymbolForm::ReportMissingCode() {
    const std::uint32_t typed = TypedCode();
    if (typed == kNoChar) {
        ShowWarningMessage("The specified number is invalid.");
        CodeEdt->TakeFocus();
        return false;
    }
    const std::u16string text = CodeEdt->GetTextW();
    // The font box is hidden in this mode, so another font is not offered.
    if (Mode == 2) {
        ShowInfoMessage(Fill("The selected font has no character with code %s.", text));
        return false;
    }
    if (ShowMessageBox(Fill("The selected font has no character with code %s.\rWould you like Quillora to search for a "
                            "character with same code in your installed fonts?",
                            text),
                       3, 1 | 2) != 6)
        return false;
    std::u16string found;
    // The search takes one UTF-16 unit, so a larger code is not looked for and ends in the "No
    // font" message.
    if (typed <= 0xFFFF) {
        // An open document supplies the font through its own search; otherwise the first listed
        // font that has the character is taken.
        if (model::TDoc* document = docwindow::ActiveDocument()) {
            found = editing::FindFontForText(*document, static_cast<char16_t>(typed), -1);
        } else if (model::FontManager) {
            for (const std::u16string& name : InstalledFontNames())
                if (model::FontManager->FontHasChar(name, static_cast<char16_t>(typed))) {
                    found = name;
                    break;
                }
        }
    }
    // The font found must also be in the box, because it is selected there by its index.
    const int index = found.empty() ? -1 : FontCmbBx->Items.IndexOfWide(found);
    if (index < 0) {
        ShowInfoMessage(Fill("No font on your system has a character with code %s.", text));
        return false;
    }
    FontCmbBx->SetItemIndex(index);
    // FontCmbBxChange reads the box's current item, so the item is set first and the handler then
    // called directly.
    FontCmbBxChange();
    CharMap->Select(typed, u"", kNoChar, false);
    ShowCode(typed);
    return true;
}

// Serves the double click of both grids and, with a null sender, the Insert or OK button. The
// action needs the grid's selection and the typed code to agree; if they differ, the code is
// reported as missing and nothing is inserted.
void TInsertSymbolForm::CharMapDblClick(TCharMap* sender) {
    if (sender && !sender->HasChars())
        return;
    const std::uint32_t typed = TypedCode();
    TCharMap* grid =
        Current == FavCharMap && FavCharMap->HasChars() && FavCharMap->SelChar == typed ? FavCharMap : CharMap;
    if (!grid->HasChars())
        return;
    if (grid->SelChar == typed) {
        if (Mode != 3) {
            // ChooseSymbol reads Current after the modal loop to learn which grid supplied the
            // character.
            Current = grid;
            ModalResult = mrOk;
            return;
        }
        model::TDoc* document = docwindow::ActiveDocument();
        if (!document)
            return;
        InsertSymbolInto(*document, typed, grid == FavCharMap ? grid->SelFont : CharMap->FontName);
        return;
    }
    ReportMissingCode();
}

void TInsertSymbolForm::InsertBtnClick() {
    // Page 1 holds the special symbols. It is asked about only in mode 3, as the other modes hide
    // the tabs and stay on the first page.
    if (Mode == 3 && PageControl->ActivePage() && PageControl->ActivePage()->GetPageIndex() == 1)
        SpecSymbLstBxDblClick();
    else
        CharMapDblClick(nullptr);
}

void TInsertSymbolForm::SpecSymbLstBxDblClick() {
    const int index = SpecSymbLstBx->GetItemIndex();
    if (index < 0 || index >= kSpecSymbolCount)
        return;
    // The command does the inserting, since the glyph alone could not tell a nonbreaking hyphen
    // from an optional one.
    commands::CommandManager().ExecuteCommand(kSpecSymbols[index].command);
}

// Paints a row in three columns: the glyph centred in the first 50 pixels, the name from 50 and
// the command's first hot key from 280.
void TInsertSymbolForm::DrawSpecialItem(int index, const RECT& rect) {
    TCanvas& canvas = SpecSymbLstBx->Canvas;
    canvas.FillRect(rect);
    if (index < 0 || index >= kSpecSymbolCount)
        return;
    const TSpecSymbol& symbol = kSpecSymbols[index];
    HDC dc = canvas.GetHandle();
    HFONT times = CreateGridFont(u"Times New Roman", 20);
    HGDIOBJ old = SelectObject(dc, times);
    const int width = GlyphAdvance(dc, symbol.code);
    SetBkMode(dc, TRANSPARENT);
    // A glyph 14 pixels wide starts (50 - 14) / 2 = 18 pixels from the left edge.
    TextOutW(dc, rect.left + (50 - width) / 2, rect.top, &symbol.code, 1);
    // The old font goes back first, because GDI must not be asked to delete a font still selected
    // into a device context.
    SelectObject(dc, old);
    DeleteObject(times);
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextOutW(rect.left + 50, rect.top, symbol.name);
    if (commands::HotKeyManagerExists()) {
        const auto keys = commands::HotKeyManager().GetCommandKeys(symbol.command);
        if (!keys.empty())
            canvas.TextOutW(rect.left + 280, rect.top, Utf8ToWide(commands::THotKeyManager::KeyText(keys.front())));
    }
}

// Lets the user change the selected symbol's key. A symbol's key is one line of symbolKeys: font,
// code and key, separated by tabs.
void TInsertSymbolForm::HotKeyBtnClick() {
    std::uint32_t code = 0;
    std::u16string font;
    if (!CurrentSymbol(code, font) || !commands::HotKeyManagerExists()) {
        UpdateHotKeyDisplay();
        return;
    }
    commands::THotKeyManager& manager = commands::HotKeyManager();
    int line = -1;
    commands::HotKeyCode key = manager.FindSymbolKeyBySymbol(static_cast<std::int32_t>(code), font, line);
    if (commands::EditHotKey(key, commands::SymbolDescription(font, static_cast<std::int32_t>(code)), true)) {
        // The line may have moved while the dialog freed a key from its owner.
        manager.FindSymbolKeyBySymbol(static_cast<std::int32_t>(code), font, line);
        // The old line is removed before the new one is added, so that the symbol does not hold
        // two. With key 0 nothing is added and the symbol is left without a key.
        if (line >= 0 && line < static_cast<int>(manager.symbolKeys.size()))
            manager.symbolKeys.erase(manager.symbolKeys.begin() + line);
        if (key)
            manager.symbolKeys.push_back(Narrow(font) + "\t" + std::to_string(code) + "\t" + std::to_string(key));
    }
    UpdateHotKeyDisplay();
}

// Builds the chosen symbol in a private document, then either saves it as a clip or copies it to
// the clipboard. The active document is not changed.
void TInsertSymbolForm::ExportBtnClick(bool toClipLibrary) {
    const std::u16string folder = Options().ClipLibraryFolder;
    std::u16string symbols = folder;
    // The separator is added only when needed, so a folder given with or without a final slash
    // leads to the same "Symbols" subfolder.
    if (!symbols.empty() && symbols.back() != u'/')
        symbols += u'/';
    symbols += u"Symbols";
    if (toClipLibrary && !FileExistsW(symbols))
        CreateDirectoryW(symbols.c_str(), nullptr);
    std::unique_ptr<model::TDoc> document = NewPrivateDocument();
    std::u16string fileName;
    if (Mode == 3 && PageControl->ActivePage() && PageControl->ActivePage()->GetPageIndex() == 1) {
        const int index = SpecSymbLstBx->GetItemIndex();
        if (index < 0 || index >= kSpecSymbolCount)
            return;
        commands::TCommandManager& manager = commands::CommandManager();
        // Makes the private document the target, so the symbol's command does not act on the
        // active one. The target must be popped on every way out, also after an exception, because
        // the document is destroyed when this function ends.
        manager.PushCommandTargetDoc(document.get());
        try {
            manager.ExecuteCommand(kSpecSymbols[index].command);
        } catch (...) {
            manager.PopCommandTargetDoc();
            throw;
        }
        manager.PopCommandTargetDoc();
        fileName = SpecialClipFileName(kSpecSymbols[index].name);
    } else {
        std::uint32_t code = 0;
        std::u16string font;
        if (!CurrentSymbol(code, font)) {
            ReportMissingCode();
            return;
        }
        InsertSymbolInto(*document, code, font);
        fileName = SymbolClipFileName(font, code);
    }
    if (toClipLibrary) {
        const std::u16string path = symbols + u"/" + fileName;
        // Matches the ".rtf" ending that both file name functions add.
        document->documentFormat = model::DocFormat::Rtf;
        // The clip is announced only once it is saved and found on disk, so the library and the
        // hook do not hear of a file that is not there.
        if (files::SaveToFile(*document, path) == files::SaveResult::Ok && FileExistsW(path)) {
            Options().RecentClip = path;
            files::GetFileFlow().ClipLibraryChanged();
            if (clipHook)
                clipHook(path);
        }
    } else {
        // The copy command works on a selection, so the inserted symbol is selected first.
        document->SetSelection(0, 0, 0, 1, 0);
        commands::TCommandManager& manager = commands::CommandManager();
        manager.PushCommandTargetDoc(document.get());
        try {
            manager.ExecuteCommand(kCopyCommand);
        } catch (...) {
            manager.PopCommandTargetDoc();
            throw;
        }
        manager.PopCommandTargetDoc();
    }
}

// After the window has moved or changed size, the grid with the focus selects its present
// character again. The base class handles the message first, so the selection is made with the new
// bounds. The grid pointers are tested because messages can arrive before the grids exist and
// while the window is being destroyed.
void TInsertSymbolForm::ControlProc(TMessage& m) {
    if (m.Msg == WM_WINDOWPOSCHANGED && CharMap && CharMap->HasWindow() && CharMap->HasFocus()) {
        TFormEx::ControlProc(m);
        CharMap->Select(CharMap->SelChar, u"", kNoChar, false);
        return;
    }
    if (m.Msg == WM_WINDOWPOSCHANGED && FavCharMap && FavCharMap->HasWindow() && FavCharMap->HasFocus()) {
        TFormEx::ControlProc(m);
        FavCharMap->Select(FavCharMap->SelChar, FavCharMap->SelFont, kNoChar, false);
        return;
    }
    TFormEx::ControlProc(m);
}

// ---- run functions -------------------------------------------------------------------------

namespace {

// Common start of the lasting and the modal form. The classes are registered before the form is
// created from its resource. The caller still has to call SetFontAndChar and then set EventsOn.
TInsertSymbolForm* CreateSymbolForm(int mode, const std::vector<std::uint32_t>* preset) {
    RegisterStdControls();
    RegisterComControls();
    RegisterAdvComboBox();
    RegisterClass(TInsertSymbolFormClass);
    auto* form = CreateForm<TInsertSymbolForm>(nullptr);
    form->Prepare(mode, preset);
    form->FillFontBox();
    return form;
}

}  // namespace

TInsertSymbolForm* InsertSymbolWindow() { return insertWindow; }

void HideInsertSymbol() {
    if (insertWindow && insertWindow->HasWindow() && IsWindowVisible(insertWindow->Handle()))
        insertWindow->Hide();
}

void FreeInsertSymbol() {
    TInsertSymbolForm* form = insertWindow;
    // Cleared before the deletion, so anything that asks for the window during its destruction
    // gets null.
    insertWindow = nullptr;
    delete form;
}

// Brings an existing lasting window up to date after the installed fonts changed; without one
// there is nothing to do.
void RefreshInsertSymbolFonts() {
    TInsertSymbolForm* form = insertWindow;
    if (!form || !form->CharMap)
        return;
    form->FillFontBox();
    const bool old = form->EventsOn;
    form->EventsOn = false;
    // A grid font no longer listed gives way to the fallback face, as when the window opened.
    TCharMap& grid = *form->CharMap;
    if (form->FontCmbBx->Items.IndexOfWide(grid.FontName) < 0) {
        std::vector<std::u16string> listed;
        for (int i = 0; i < form->FontCmbBx->Items.Count(); ++i)
            listed.push_back(form->FontCmbBx->Items.GetWide(i));
        grid.FontName = FallbackSymbolFont(listed);
    }
    // Rebuilding and selecting again keeps the character across the change, and the font box and
    // hot key follow from the grid's final face.
    grid.BuildFonts();
    grid.Select(grid.SelChar, u"", kNoChar, false);
    form->UpdateFontControls();
    form->UpdateHotKeyDisplay();
    if (form->FavCharMap) {
        form->FavCharMap->BuildFonts();
        form->FavCharMap->Invalidate();
    }
    form->CharMap->Invalidate();
    form->EventsOn = old;
}

// The first call builds the window from the saved font and character and places it; later calls
// only show it and give the grid the focus.
void ShowInsertSymbol() {
    if (!insertWindow) {
        insertWindow = CreateSymbolForm(3, nullptr);
        insertWindow->SetFormStyle(fsStayOnTop);
        // Closing only hides the window, so its font, selection and place are still there when it
        // is shown again.
        insertWindow->OnClose = [](TObject*, TCloseAction& action) { action = caHide; };
        const TOptions& options = Options();
        insertWindow->SetFontAndChar(options.InsSymbolFont.empty() ? u"Arial" : options.InsSymbolFont,
                                     static_cast<std::uint32_t>(options.InsSymbolChar));
        insertWindow->EventsOn = true;
        // Centred over the main window, its bottom on the main window's bottom.
        if (App && App->MainWindowForm && App->MainWindowForm->HasWindow()) {
            RECT main{};
            GetWindowRect(App->MainWindowForm->Handle(), &main);
            const int width = insertWindow->Width(), height = insertWindow->Height();
            // With a main window from 0 to 1000 across and its bottom at 800, a window of 600 by
            // 500 goes to left 200 and top 300. Negative results become 0.
            insertWindow->SetBounds(std::max<int>(0, main.left + (main.right - main.left - width) / 2),
                                    std::max<int>(0, main.bottom - height), width, height);
        }
        BaseFormServices().PlaceFormNearBottom(insertWindow, 0);
        insertWindow->FormFlags |= ffKeepPosition;
    }
    insertWindow->Show();
    if (insertWindow->CharMap && insertWindow->CharMap->HasWindow())
        insertWindow->CharMap->TakeFocus();
}

// Runs the picker modally and returns the chosen code, or 0 when it is cancelled or nothing is
// selected. The font is input and output, and changes only on OK. Any mode other than 2 is treated
// as 1.
std::uint32_t ChooseSymbol(std::u16string& font, std::uint32_t code, const std::vector<std::uint32_t>* preset,
                           int mode) {
    std::unique_ptr<TInsertSymbolForm> form(CreateSymbolForm(mode == 2 ? 2 : 1, preset));
    if (!form->CharMap)
        return 0;
    // A font not in the list is added, so the box can show the caller's font and does not fall
    // back to Arial.
    if (form->FontCmbBx->Items.IndexOfWide(font) < 0 && !font.empty())
        form->FontCmbBx->Items.AddWide(font);
    // A code of 0 means no wish, so the grid keeps the character it starts with.
    form->SetFontAndChar(font, code ? code : form->CharMap->SelChar);
    form->EventsOn = true;
    if (form->RunModal() != mrOk)
        return 0;
    TCharMap* grid = form->Current ? form->Current : form->CharMap;
    font = grid == form->FavCharMap ? grid->SelFont : form->CharMap->FontName;
    return grid->SelChar == kNoChar ? 0 : grid->SelChar;
}

}  // namespace dialogs
