/*
 * Builds and runs the combo boxes on the command bars for zoom, style, outline level, font and
 * font size. A box is created and filled once, then brought in line with the target document
 * through quiet setters, so that program changes are not taken for the user's. A click or Enter
 * turns the box's text or item into a command parameter, or into a warning, and hands it to the
 * command manager. List items carry an integer beside their text, and filling, lookup, preview and
 * commit must agree on what it means for that box. Beside the style, font and size lists a tip
 * paints a sample of the item pointed at.
 */
#include "commands/CommandBarComboBox.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "commands/CommandBar.h"
#include "commands/CommandInternal.h"
#include "commands/CommandPorts.h"
#include "commands/FontPreviewTip.h"
#include "commands/FormatCommands.h"
#include "commands/HotKeys.h"
#include "docwindow/DocForm.h"
#include "framework/forms/Forms.h"
#include "framework/forms/MessageDialogs.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Selection.h"
#include "model/Styles.h"
#include "commands/Toolbars.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/Nls.h"
#include "platform/User.h"

const TClass commands::TCommandBarComboBoxClass{"TCommandBarComboBox", &TAdvComboBoxClass, nullptr, {}, {}, {}};

namespace commands {

namespace {

// Answers text that cannot be read as a number at all; a number outside its limits gets
// RangeMessage instead.
constexpr char kInvalidNumber[] = "The specified number is invalid.";

// Fills the two placeholders in turn: once the first is replaced, the same search finds the
// second. This relies on the low text holding no "%s" itself. With "10" and "500" the result is
// "The number must be between 10 and 500."
std::string RangeMessage(const char* low, const char* high) {
    std::string text = "The number must be between %s and %s.";
    text.replace(text.find("%s"), 2, low);
    text.replace(text.find("%s"), 2, high);
    return text;
}

// The style's name as the box lists it.
std::u16string StyleBoxName(const model::TStyle& style) {
    // Filling, matching, showing and previewing all take the name from here, so their text
    // comparisons hold only while this stays the one source of the listed name.
    return style.displayName.empty() ? style.baseName : style.displayName;
}

// The selection is a block of table cells or several ranges: the boxes show no value.
bool BlockSelection(const model::TDoc& document) {
    return document.selection && document.selection->Count() > 1;
}

// Replaces the whole list inside one update bracket. The number is stored at the index AddWide
// returns, not at the loop position, so it stays with its text wherever the list places the item.
void FillItems(TCommandBarComboBox& box, const std::vector<BoxItem>& items) {
    box.Items.BeginUpdate();
    box.Items.Clear();
    for (const BoxItem& item : items) {
        const int at = box.Items.AddWide(item.text);
        box.Items.PutObject(at, reinterpret_cast<void*>(static_cast<std::intptr_t>(item.object)));
    }
    box.Items.EndUpdate();
}

// Undoes the cast in FillItems: the pointer slot holds a plain 32-bit number and must never be
// dereferenced or freed.
std::int32_t ItemObject(TCommandBarComboBox& box, int index) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(box.Items.GetObject(index)));
}

// Gives the first item carrying the number, or -1, which SelectQuietly then takes as no selection.
int FindObject(TCommandBarComboBox& box, std::int32_t object) {
    for (int i = 0; i < box.Items.Count(); ++i)
        if (ItemObject(box, i) == object)
            return i;
    return -1;
}

// Lists paragraph styles only, each with its position in the document's style list as its number.
// That position goes stale when styles are added, removed or moved, so readers check it against
// the name first. Without a document the box is emptied.
void FillStyles(TCommandBarComboBox& box, const model::TDoc* document) {
    std::vector<BoxItem> items;
    if (document && document->styleList) {
        const model::TStyleList& list = *document->styleList;
        for (std::int32_t i = 0; i < list.Count(); ++i)
            if (!list[i].characterStyle)
                items.push_back({StyleBoxName(list[i]), i});
        // The order ignores case, and the stable sort keeps names that compare equal in style list
        // order.
        std::stable_sort(items.begin(), items.end(), [](const BoxItem& a, const BoxItem& b) {
            return CompareTextCaseW(a.text.c_str(), b.text.c_str()) < 0;
        });
    }
    FillItems(box, items);
}

// The style box still lists the document's styles under their names.
bool StyleItemsMatch(TCommandBarComboBox& box, const model::TDoc* document) {
    if (!document || !document->styleList)
        return box.Items.Count() == 0;
    const model::TStyleList& list = *document->styleList;
    int count = 0;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        count += list[i].characterStyle ? 0 : 1;
    // An equal count is needed as well as the loop below: the loop checks only what the box lists
    // and would not notice a style that was added at the end of the list.
    if (box.Items.Count() != count)
        return false;
    for (int i = 0; i < box.Items.Count(); ++i) {
        const std::int32_t index = ItemObject(box, i);
        // The stored position must still exist and still bear the listed name. If a style is
        // inserted at position 2, an item that stored 2 now finds another name there, and the list
        // counts as outdated.
        if (index < 0 || index >= list.Count() || StyleBoxName(list[index]) != box.Items.GetWide(i))
            return false;
    }
    return true;
}

// The numbers are half points: 21 is listed as "10.5" and keeps 21 as its number.
void FillFontSizes(TCommandBarComboBox& box) {
    std::vector<BoxItem> items;
    for (std::int32_t size : HotKeyServices().FontSizes())
        items.push_back({FontSizeText(size), size});
    FillItems(box, items);
}

void FillFonts(TCommandBarComboBox& box) {
    box.Items.BeginUpdate();
    box.Items.Clear();
    if (model::FontManager)
        model::FontManager->ListFonts(box.Items);
    box.Items.EndUpdate();
}

// Gives a new box its first list. Sorting is switched on before the items go in, and later refills
// of the style box call FillStyles directly and count on that setting.
void CommandBarComboBoxFill(TCommandBarComboBox& box) {
    switch (box.Command()) {
    case 209050:
        box.SetSorted(true);
        FillStyles(box, CommandManager().GetCommandTargetDoc());
        break;
    case 209150:
        FillItems(box, OutlineLevelBoxItems());
        break;
    case 212100:
        box.SetSorted(true);
        FillFonts(box);
        break;
    case 212200:
        FillFontSizes(box);
        break;
    default:
        break;  // the zoom box fills itself from the view
    }
}

void UpdateZoomBox(TCommandBarComboBox& box, model::TDoc* document) {
    if (!document) {
        box.SetTextQuietly({});
        return;
    }
    const int view = document->viewMode;
    // The three possible lists differ in length, 13 items in view 0, 10 in view 1 and 9 elsewhere,
    // so the count alone tells whether the list fits the view. These figures must follow
    // ZoomBoxItems: if they drift apart, the list is rebuilt on every update.
    const int expected = 9 + (view == 0 ? 4 : 0) + (view == 1 ? 1 : 0);
    if (box.Items.Count() != expected)
        FillItems(box, ZoomBoxItems(view));
    box.SetTextQuietly(Utf8ToWide(std::to_string(document->Zoom()) + "%"));
}

void UpdateStyleBox(TCommandBarComboBox& box, model::TDoc* document) {
    CommandBarPort& env = CommandBarEnvironment();
    // The full comparison runs only when the environment reports a change or the box is empty, and
    // the list is refilled only if it really differs. That spares an unchanged list a rebuild.
    if (env.StyleListChanged() || box.Items.Count() == 0) {
        if (!StyleItemsMatch(box, document))
            FillStyles(box, document);
    }
    std::u16string text;
    if (document && document->styleList) {
        FormattingSnapshot current;
        TakeFormattingSnapshot(CommandManager(), 209050, current);
        const std::int32_t style = model::GetParFormatAttr(current.paragraph, model::ParAttr::Style);
        // A block selection blanks the box unless the formatting comes from the brush. The range
        // check also protects the lookup from a value that is no style position.
        if ((current.fromBrush || !BlockSelection(*document)) && style >= 0 && style < document->styleList->Count())
            text = StyleBoxName((*document->styleList)[style]);
    }
    box.SetTextQuietly(text);
}

// Selects by number, not by text. With no document, a block selection, a mixed level or a level
// not listed, the index stays -1 and nothing is selected.
void UpdateOutlineLevelBox(TCommandBarComboBox& box, model::TDoc* document) {
    int index = -1;
    if (document && !BlockSelection(*document)) {
        FormattingSnapshot current;
        TakeFormattingSnapshot(CommandManager(), 209150, current);
        const std::int32_t level = model::GetParFormatAttr(current.paragraph, model::ParAttr::OutlineLevel);
        if (level != model::kMixed)
            index = FindObject(box, level);
    }
    box.SelectQuietly(index);
}

void UpdateFontBox(TCommandBarComboBox& box, model::TDoc* document) {
    std::u16string text;
    FormattingSnapshot current;
    TakeFormattingSnapshot(CommandManager(), 212100, current);
    const std::int32_t font = current.chars[model::CharSlot::Font];
    // Formatting held by the brush is shown even without a document; otherwise a document without
    // a block selection is needed. A mixed font leaves the text empty.
    if ((current.fromBrush || (document && !BlockSelection(*document))) && font != model::kMixed && font >= 0 &&
        model::FontManager)
        text = model::FontManager->GetFontName(font);
    box.SetTextQuietly(text);
}

void UpdateFontSizeBox(TCommandBarComboBox& box, model::TDoc* document) {
    std::u16string text;
    FormattingSnapshot current;
    TakeFormattingSnapshot(CommandManager(), 212200, current);
    const std::int32_t size = current.chars[model::CharSlot::Size];
    // Block selections are not excluded here, unlike in the font box: a size is shown whenever the
    // snapshot has a single positive one.
    if ((current.fromBrush || document) && size != model::kMixed && size > 0)
        text = FontSizeText(size);
    box.SetTextQuietly(text);
}

void ShowWarning(const std::string& text) { MessageDlgServices().ShowWarningMessage(text); }

void ReturnToDocument() {
    if (docwindow::TDocForm* form = docwindow::ActiveDocForm())
        if (form->HasWindow())
            form->SetWindowFocus();
}

// ---- the preview tips beside the dropped lists

constexpr int kPreviewPoints = 16;

// The text the font preview shows: the selected text of one paragraph, else the font's name.
std::u16string SelectedSample(model::TDoc* document) {
    if (!document || !document->HasSelection() || document->selection->Count() != 1)
        return {};
    const model::DocRange range = document->selection->GetRange(0);
    // A selection across paragraphs, or one with no length, gives no sample, and the caller falls
    // back to other text.
    if (range.start.paragraph != range.end.paragraph || range.end.offset <= range.start.offset)
        return {};
    std::u16string text = document->Paragraph(range.start.paragraph)->WideText();
    // The start is held to the text's length because substr throws when it lies beyond the end; a
    // count that runs past the end is simply cut. Offsets 3 to 8 take five UTF-16 units.
    text = text.substr(std::min<std::size_t>(text.size(), range.start.offset),
                       static_cast<std::size_t>(range.end.offset - range.start.offset));
    // Control characters such as tabs and breaks would not draw as part of a one-line sample.
    std::erase_if(text, [](char16_t c) { return c < u' '; });
    return text;
}

// "%s (%s)": a preview's text with the hot key that applies the same value, when one does.
std::u16string WithKeyText(const std::u16string& text, HotKeyCode key) {
    if (key == 0)
        return text;
    return text + u" (" + Utf8ToWide(THotKeyManager::KeyText(key)) + u")";
}

// The hot key bound to a font name or a size (half points); 0 when none is.
HotKeyCode ValueKeyOf(int list, const std::u16string& name, std::int32_t number) {
    if (!HotKeyManagerExists())
        return 0;
    TVarCommand_Param value;
    value.text = name;
    value.number = number;
    int line = -1;
    return HotKeyManager().FindValueKeyByValue(list, value, line);
}

// Reduces character formatting to what the preview can draw. Only the value 1 counts as bold or
// italic, while every underline kind other than zero or mixed becomes a plain underline.
void TakeCharacterLook(const model::CharFormat& chars, FontPreview& preview) {
    preview.bold = chars[model::CharSlot::Bold] == 1;
    preview.italic = chars[model::CharSlot::Italic] == 1;
    const std::int32_t underline = chars[model::CharSlot::Underline];
    preview.underline = underline != model::kMixed && underline != 0;
    const std::int32_t color = chars[model::CharSlot::TextColor];
    // Going through the unsigned type keeps a color with its top bit set positive, so that it
    // cannot be confused with -1, which stands for no single color.
    preview.color = color == model::kMixed ? -1 : static_cast<std::int64_t>(static_cast<std::uint32_t>(color));
}

// A symbol font's name is drawn in its own symbols, where a key text beside it would read as
// symbols as well: such a font is previewed by its name alone.
bool IsSymbolFont(const std::u16string& face) {
    if (!model::FontManager)
        return false;
    const std::int32_t family = model::FontManager->FindInstalledFamily(face);
    return family >= 0 && model::FontManager->Families()[family].charset == SYMBOL_CHARSET;
}

// Runs when a tip needs painting, with the row pointed at or an index outside the list. Each case
// builds a preview from the item and the current formatting; returning early paints nothing.
void PaintBoxPreview(TCommandBarComboBox& box, TComboBoxHint* hint, HDC dc, int item) {
    model::TDoc* document = CommandManager().GetCommandTargetDoc();
    FormattingSnapshot current;
    TakeFormattingSnapshot(CommandManager(), box.Command(), current);
    FontPreview preview;
    switch (box.Command()) {
    case 212100: {
        if (item >= 0 && item < box.Items.Count()) {
            preview.face = box.Items.GetWide(item);
        } else {
            // A typed name: previewed when no installed font has it.
            preview.face = box.GetTextW();
            preview.installed = box.Items.IndexOfWide(preview.face) >= 0;
            if (preview.face.empty() || preview.installed)
                return;
        }
        const std::int32_t size = current.chars[model::CharSlot::Size];
        // Sizes are half points, and the sample never goes below 16 points: a size of 48 is drawn
        // at 24 points, while 24 would be 12 and is drawn at 16.
        preview.points = size != model::kMixed && size / 2 > kPreviewPoints ? size / 2 : kPreviewPoints;
        preview.text = SelectedSample(document);
        // The font's name with its hot key stands in only when nothing suitable is selected. For a
        // typed font that is not installed, the text stays empty.
        if (preview.text.empty() && preview.installed && !IsSymbolFont(preview.face))
            preview.text = WithKeyText(preview.face, ValueKeyOf(kFontNames, preview.face, 0));
        TakeCharacterLook(current.chars, preview);
        break;
    }
    case 212200: {
        if (item < 0 || item >= box.Items.Count())
            return;
        const std::u16string size = box.Items.GetWide(item);
        preview.text = WithKeyText(size, ValueKeyOf(kFontSizes, {}, ItemObject(box, item)));
        const double points = std::wcstod(std::wstring(size.begin(), size.end()).c_str(), nullptr);
        // The fraction is dropped and the size held to 1 to 72 points, so 10.5 is drawn at 10 and
        // 96 at 72.
        preview.points = std::clamp(static_cast<int>(points), 1, 72);
        const std::int32_t font = current.chars[model::CharSlot::Font];
        if (font != model::kMixed && font >= 0 && model::FontManager)
            preview.face = model::FontManager->GetFontName(font);
        if (preview.face.empty())
            preview.face = u"Sans";
        TakeCharacterLook(current.chars, preview);
        break;
    }
    case 209050: {
        if (item < 0 || item >= box.Items.Count() || !document || !document->styleList)
            return;
        // The item previews the style it names. A list not yet brought up to date with the
        // document's styles previews only what still stands where its item says.
        const std::int32_t index = ItemObject(box, item);
        if (index < 0 || index >= document->styleList->Count() ||
            StyleBoxName((*document->styleList)[index]) != box.Items.GetWide(item))
            return;
        const model::TStyle& style = (*document->styleList)[index];
        model::CharFormat chars{};
        // The look comes from the style's resolved formatting, not from the selection, so the
        // snapshot taken above plays no part in this case.
        model::ResolveStyleFormatting(style, &chars, nullptr, 0);
        preview.text = WithKeyText(box.Items.GetWide(item), static_cast<HotKeyCode>(style.hotKey));
        const std::int32_t font = chars[model::CharSlot::Font];
        if (font != model::kMixed && font >= 0 && model::FontManager)
            preview.face = model::FontManager->GetFontName(font);
        if (preview.face.empty())
            preview.face = u"Sans";
        const std::int32_t size = chars[model::CharSlot::Size];
        // Half points again, held to 1 to 72 points; a style without a usable size is drawn at 12.
        preview.points = size != model::kMixed && size > 0 ? std::clamp(size / 2, 1, 72) : 12;
        TakeCharacterLook(chars, preview);
        preview.styleSample = true;
        break;
    }
    default: return;
    }
    PaintFontPreview(hint, dc, preview);
}

}  // namespace

// ---- the box

TCommandBarComboBox::TCommandBarComboBox(TComponent* owner) : TAdvComboBox(owner) {}

TCommandBarComboBox::~TCommandBarComboBox() = default;

// Shows a value from the document without marking the box as edited by the user. Text that is
// already there is not set again, but the user mark is cleared either way.
void TCommandBarComboBox::SetTextQuietly(const std::u16string& text) {
    if (GetTextW() != text) {
        quiet_ = true;
        const int index = Items.IndexOfWide(text);
        // Selecting the matching item first keeps the index in step with the text; the text is
        // then set in any case, since a value such as an unusual zoom may not be listed.
        if (index >= 0 && Style() != csDropDownList)
            SetItemIndex(index);
        SetTextW(text);
        quiet_ = false;
    }
    ChangedByUser = false;
}

// Counterpart of SetTextQuietly for a box whose value is an item, not free text.
void TCommandBarComboBox::SelectQuietly(int index) {
    quiet_ = true;
    SetItemIndex(index);
    quiet_ = false;
    ChangedByUser = false;
}

// Quiet changes still reach the base class; just the user mark is withheld.
void TCommandBarComboBox::Change() {
    if (!quiet_)
        ChangedByUser = true;
    TAdvComboBox::Change();
}

// ---- lists and texts

std::vector<BoxItem> ZoomBoxItems(int viewMode) {
    std::vector<BoxItem> items;
    for (int percent : {500, 250, 200, 150, 100, 75, 50, 25, 10})
        items.push_back({Utf8ToWide(std::to_string(percent) + "%"), percent});
    if (viewMode == 0) {
        items.push_back({u"Page Width", 1 << 16});
        items.push_back({u"Text Width", 2 << 16});
        items.push_back({u"Whole Pages", 3 << 16});
        items.push_back({u"Two Pages", 4 << 16});
    } else if (viewMode == 1) {
        items.push_back({u"Text Width", 2 << 16});
    }
    return items;
}

std::vector<BoxItem> OutlineLevelBoxItems() {
    // The numbers are the model's own levels, from 0 for "Level 1" to 8 for "Level 9", with 9 for
    // body text listed first.
    std::vector<BoxItem> items{{u"Body text", 9}};
    for (int level = 1; level <= 9; ++level)
        items.push_back({Utf8ToWide("Level " + std::to_string(level)), level - 1});
    return items;
}

// Turns half points into the text shown: 24 gives "12" and 21 gives "10.5". The point is fixed and
// does not follow the user's decimal separator, which is why the size parser accepts a point as
// well.
std::u16string FontSizeText(std::int32_t halfPoints) {
    std::string text = std::to_string(halfPoints / 2);
    if (halfPoints % 2 != 0)
        text += ".5";
    return Utf8ToWide(text);
}

// Reads a typed zoom as a whole percentage from 10 to 500. Trailing blanks and percent signs are
// dropped, so "75 %" gives 75, while "%" alone leaves nothing and is an invalid number. A sign is
// accepted, so that "-50" is answered with the allowed range and not as unreadable.
BoxCommit ZoomBoxCommitText(const std::u16string& typed) {
    std::u16string text = typed;
    while (!text.empty() && (text.back() == u' ' || text.back() == u'%'))
        text.pop_back();
    text = TrimSpacesW(text);
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative || (!text.empty() && text[0] == u'+'))
        ++at;
    if (at >= text.size())
        return {BoxCommit::Warning, kInvalidNumber, 0};
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < u'0' || text[at] > u'9')
            return {BoxCommit::Warning, kInvalidNumber, 0};
        // The cap keeps a long row of digits from overflowing; a capped value is still far above
        // 500 and is refused by the range check.
        value = std::min<std::int64_t>(value * 10 + (text[at] - u'0'), 1000000000);
    }
    if (negative)
        value = -value;
    if (value < 10 || value > 500)
        return {BoxCommit::Warning, RangeMessage("10", "500"), 0};
    return {BoxCommit::Execute, {}, static_cast<std::int32_t>(value)};
}

// Reads a typed size in points and returns half points, working in tenths so that no floating
// point is needed. The result may be a command, a warning, or an empty commit that asks for
// nothing.
BoxCommit FontSizeBoxCommitText(const std::u16string& typed, char16_t decimalSeparator, bool formatBrush,
                                bool sizeMixed) {
    const std::u16string text = TrimSpacesW(typed);
    const bool anyDigit = std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    if (!anyDigit) {
        // With the format brush, an emptied box is a real choice: it commits the mixed value,
        // meaning no particular size.
        if (formatBrush && text.empty())
            return {BoxCommit::Execute, {}, model::kMixed};
        // The box is already empty when the selection has several sizes, so committing it
        // untouched must not bring up the number warning.
        if (sizeMixed && text.empty())
            return {};
        return {BoxCommit::Warning, kInvalidNumber, 0};
    }
    std::int64_t tenths = 0;
    bool fraction = false, fractionDigit = false;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            if (!fraction) {
                tenths = std::min<std::int64_t>(tenths * 10 + (c - u'0'), 100000000);
            } else if (!fractionDigit) {
                // Only the first digit after the separator counts, as tenths: "10.59" is read as
                // 10.5.
                tenths += c - u'0';
                fractionDigit = true;
            }  // further digits are cut off
        } else if (!fraction && (c == decimalSeparator || c == u',' || c == u'.')) {
            fraction = true;
            tenths *= 10;
        } else {
            return {BoxCommit::Warning, kInvalidNumber, 0};
        }
    }
    if (!fraction)
        tenths *= 10;
    // Rounds tenths to the nearest half point: "10.2" is 102, (102 + 2) / 5 = 20, so 10 points;
    // "10.3" is 103, 105 / 5 = 21, so 10.5 points.
    const std::int64_t halfPoints = (tenths + 2) / 5;
    // The limits apply after rounding, so "0.8" becomes 2 half points and passes as 1 point, while
    // "0.7" becomes 1 and is refused.
    if (halfPoints < 2 || halfPoints > 2000)
        return {BoxCommit::Warning, RangeMessage("1", "1000"), 0};
    return {BoxCommit::Execute, {}, static_cast<std::int32_t>(halfPoints)};
}

// ---- making, updating and committing boxes

TCommandBarComboBox* CreateCommandBarComboBox(TCommandBar* bar, CommandId id, int listIndex, bool nameOnly) {
    auto* box = new TCommandBarComboBox(nullptr);
    box->Tag = id;
    box->ListIndex = listIndex;
    box->NameOnly = nameOnly;
    box->Hint = CommandManager().GetCommandHint(id, bar && bar->ExtendedHints ? 0 : 1);
    if (DarkChrome) {
        box->Color = static_cast<TColor>(GetSysColor(COLOR_WINDOW));
        box->Font.SetColor(static_cast<TColor>(GetSysColor(COLOR_WINDOWTEXT)));
    } else {
        box->Color = static_cast<TColor>(BarBackground);
    }
    box->InheritColor = false;
    // A name-only box shows the command's name as its single item. It leaves before the list, the
    // tip and the handlers are set up, and the update and click functions skip it too.
    if (nameOnly) {
        box->SetStyle(csDropDownList);
        box->Items.AddWide(Utf8ToWide(CommandManager().GetCommandHint(id, 2)));
        box->SetItemIndex(0);
        return box;
    }
    box->SetStyle(ToolbarBoxStyle(id) == 2 ? csDropDownList : csDropDown);
    CommandBarComboBoxFill(*box);
    // The tips start at their own sizes (the size box's as tall as up to 30 rows of its list)
    // and grow to what they show.
    if (id == 209050 || id == 212100 || id == 212200) {
        const int height = id == 209050 ? 30 : 50, width = id == 209050 ? 200 : id == 212100 ? 230 : 120;
        // The callback, like the handlers below, holds the plain box pointer. That works because
        // the box itself holds them, so they must not be handed to anything that outlives it.
        box->PreviewTip = std::make_unique<TComboBoxHint>(
            box, [box](TComboBoxHint* hint, HDC dc, int item) { PaintBoxPreview(*box, hint, dc, item); }, height,
            width);
        if (id == 212200)
            box->PreviewTip->ListRows = 30;
    }
    box->OnClick = [box](TObject*) { ToolComboClick(*box); };
    box->OnKeyPress = [box](TObject*, char16_t& key) { ToolComboKeyPress(*box, key); };
    return box;
}

void UpdateToolbarBox(TCommandBarComboBox& box) {
    if (box.NameOnly)
        return;
    model::TDoc* document = CommandManager().GetCommandTargetDoc();
    switch (box.Command()) {
    case 206100: UpdateZoomBox(box, document); break;
    case 209050: UpdateStyleBox(box, document); break;
    case 209150: UpdateOutlineLevelBox(box, document); break;
    case 212100: UpdateFontBox(box, document); break;
    case 212200: UpdateFontSizeBox(box, document); break;
    default: break;
    }
}

// Commits the box's value to its command. Success ends by giving the focus back to the document
// and asking for a refresh; a warning or an early return skips both, leaving the text and focus
// for another try.
void ToolComboClick(TCommandBarComboBox& box) {
    if (box.NameOnly)
        return;
    TCommandManager& manager = CommandManager();
    const int index = box.GetItemIndex();
    const std::u16string text = box.GetTextW();
    switch (box.Command()) {
    case 206100: {
        BoxCommit commit;
        // The item's number is used only if the text still equals the item, since the user may
        // have typed over a chosen row. Fit choices such as "Page Width" depend on this, as the
        // parser accepts digits only.
        if (index >= 0 && box.Items.GetWide(index) == text)
            commit = {BoxCommit::Execute, {}, ItemObject(box, index)};
        else
            commit = ZoomBoxCommitText(text);
        if (commit.kind == BoxCommit::Warning) {
            ShowWarning(commit.message);
            return;
        }
        // Splits the packed number: "Page Width" is 65536 and gives percentage 0 with fit choice
        // 1, while 75 gives percentage 75 with fit choice 0.
        ZoomValue value{static_cast<std::uint16_t>(commit.number & 0xFFFF),
                        static_cast<std::uint8_t>((commit.number >> 16) & 0xFF)};
        manager.ExecuteCommandWithParam(206100, &value);
        break;
    }
    case 209050: {
        // While a style list change is pending the listed names may be outdated, so the click is
        // dropped; UpdateStyleBox checks the same flag to refill.
        if (CommandBarEnvironment().StyleListChanged())
            return;
        TVarCommand_Param value{text, 0};
        manager.ExecuteCommandWithParam(209050, &value);
        break;
    }
    case 209150: {
        if (index < 0)
            return;
        std::int32_t level = ItemObject(box, index);
        manager.ExecuteCommandWithParam(209150, &level);
        break;
    }
    case 212100: {
        TVarCommand_Param value{text, 0};
        manager.ExecuteCommandWithParam(212100, &value);
        break;
    }
    case 212200: {
        FormattingSnapshot current;
        // Taken before parsing, because whether the current size is mixed decides what an empty
        // box means.
        TakeFormattingSnapshot(manager, 212200, current);
        const bool brush = Shell().MouseMode() == MouseMode::FormatBrush;
        const BoxCommit commit = FontSizeBoxCommitText(text, Shell().DecimalSeparator(), brush,
                                                       current.chars[model::CharSlot::Size] == model::kMixed);
        if (commit.kind == BoxCommit::Warning) {
            ShowWarning(commit.message);
            return;
        }
        if (commit.kind == BoxCommit::Nothing)
            return;
        TVarCommand_Param value;
        value.number = commit.number;
        // The mixed value has no text form, so the parameter then carries the number alone.
        if (commit.number != model::kMixed) {
            value.text = FontSizeText(commit.number);
        }
        manager.ExecuteCommandWithParam(212200, &value);
        break;
    }
    default:
        return;
    }
    ReturnToDocument();
    Shell().RequestRefresh();
}

// Enter commits and Escape goes back to the document without committing. Setting the key to 0
// keeps the edit control from handling it; other keys pass through unchanged.
void ToolComboKeyPress(TCommandBarComboBox& box, char16_t& key) {
    if (key == u'\r') {
        key = 0;
        if (!box.NameOnly)
            ToolComboClick(box);
        // A box that keeps the focus (no document window took it) shows the text from its start,
        // all of it selected, as when it was entered.
        if (box.HasWindow() && box.EditHandle() && GetFocus() == box.EditHandle()) {
            const auto length = static_cast<WORD>(GetWindowTextLengthW(box.EditHandle()));
            // The selection is given from the end back to 0, which selects the whole text and
            // leaves the caret at its start, so that a long text is seen from its beginning.
            SendMessageW(box.Handle(), CB_SETEDITSEL, 0, MAKELPARAM(length, 0));
        }
    } else if (key == 0x1B) {
        key = 0;
        ReturnToDocument();
    }
}

}  // namespace commands
