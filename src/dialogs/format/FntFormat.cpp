/*
 * Lets the user edit a set of character attributes in a modal dialog and hands the result back
 * through the caller's record. The working copy is Format, where kMixedSlot in a slot means no
 * single value, and FontName runs beside it because a typed name becomes a font index only during
 * validation. Start loads both, fills the lists and binds the handlers; each handler changes
 * Format or FontName inside Change, and RefreshControls writes the state back to the controls. The
 * preview goes through the editor's own path: a small document is built from Format, laid out and
 * painted into a bitmap that is kept until its inputs change.
 */
#include "dialogs/format/FntFormat.h"

#include "dialogs/format/FormatDialog.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "dialogs/options/EditColPal.h"
#include "docwindow/ActiveDocument.h"
#include "editing/EditingEntry.h"
#include "editing/Formatting.h"
#include "editing/sections/PageSettings.h"
#include "editing/FormattedText.h"
#include "editing/Typing.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/controls/ComCtrls.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/Utf8.h"
#include "layout/DocPreview.h"
#include "layout/Lines.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Selection.h"
#include "shell/documents/DocDisp.h"
#include "shell/DrawUtils.h"
#include "platform/Dialogs.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace dialogs {

using model::CharSlot::Font;
namespace Slot = model::CharSlot;

const TClass TFontFormatFormClass{"TFontFormatForm", &TStdDlgFormClass, &CreateComponent<TFontFormatForm>, {}, {}, {}};

// Page shown when the dialog next opens. It is updated only after OK, so a cancelled dialog does
// not move it.
int FontDialogLastPage = 0;
// Sample text a caller can set for one run of the dialog. ShowFontFormatDialog clears it at the
// end, so it has to be set again before each call.
std::u16string FontPreviewText;

namespace {

constexpr std::uint32_t kFntFormatWhite = 0xFFFFFF;
constexpr std::int32_t kAuto = static_cast<std::int32_t>(0xFF000000u);
constexpr int kFontUnavailableMessage = 10;

// The fields hold tenths of a point and the slots half points, so 105 (10.5 pt) becomes 21. Values
// between two half points go to the nearer one: 107 gives 21 and 108 gives 22.
std::int32_t HalfPointsOfTenths(std::int32_t tenths) { return static_cast<std::int32_t>(std::lround(tenths / 5.0)); }

// Cuts spaces, tabs and no-break spaces from both ends and leaves inner ones alone. Text made only
// of these comes back empty, which PreviewSample relies on to reach its fallbacks.
std::u16string FntFormatTrimmed(std::u16string text) {
    const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0; };
    while (!text.empty() && space(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start]))
        ++start;
    return text.substr(start);
}

}  // namespace

// Looks the controls up by their resource names. DefBtn, CopyBtn, PasteBtn and PreviewBox are
// optional and tested wherever they are used; ShowFontFormatDialog checks a core set before it
// calls Start.
void TFontFormatForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    FontEdt = FindComponentAs<TEdit>(this, "FontEdt");
    FontLstBx = FindComponentAs<TListBox>(this, "FontLstBx");
    FontSizeEdt = FindComponentAs<TValEdit>(this, "FontSizeEdt");
    FontSizeLstBx = FindComponentAs<TListBox>(this, "FontSizeLstBx");
    ColorCmbBx = FindComponentAs<TColorPalComboBox>(this, "ColorCmbBx");
    HiliteCmbBx = FindComponentAs<TColorPalComboBox>(this, "HiliteCmbBx");
    UColorCmbBx = FindComponentAs<TColorPalComboBox>(this, "UColorCmbBx");
    UStyleCmbBx = FindComponentAs<TComboBox>(this, "UStyleCmbBx");
    BChkBx = FindComponentAs<TCheckBox>(this, "BChkBx");
    IChkBx = FindComponentAs<TCheckBox>(this, "IChkBx");
    StrikeChkBx = FindComponentAs<TCheckBox>(this, "StrikeChkBx");
    DblStrikeChkBx = FindComponentAs<TCheckBox>(this, "DblStrikeChkBx");
    SupChkBx = FindComponentAs<TCheckBox>(this, "SupChkBx");
    SubChkBx = FindComponentAs<TCheckBox>(this, "SubChkBx");
    SmallCapsChkBx = FindComponentAs<TCheckBox>(this, "SmallCapsChkBx");
    AllCapsChkBx = FindComponentAs<TCheckBox>(this, "AllCapsChkBx");
    ShadChkBx = FindComponentAs<TCheckBox>(this, "ShadChkBx");
    OutlChkBx = FindComponentAs<TCheckBox>(this, "OutlChkBx");
    EmbossChkBx = FindComponentAs<TCheckBox>(this, "EmbossChkBx");
    EngraveChkBx = FindComponentAs<TCheckBox>(this, "EngraveChkBx");
    KernChkBx = FindComponentAs<TCheckBox>(this, "KernChkBx");
    CharScaleUpDnEdt = FindComponentAs<TUpDownEdit>(this, "CharScaleUpDnEdt");
    IntervalValUpDnEdt = FindComponentAs<TUpDownEdit>(this, "IntervalValUpDnEdt");
    LocatValUpDnEdt = FindComponentAs<TUpDownEdit>(this, "LocatValUpDnEdt");
    KernEdt = FindComponentAs<TUpDownEdit>(this, "KernEdt");
    IntervalTypeCmbBx = FindComponentAs<TComboBox>(this, "IntervalTypeCmbBx");
    LocatTypeCmbBx = FindComponentAs<TComboBox>(this, "LocatTypeCmbBx");
    DefBtn = FindComponentAs<TButton>(this, "DefBtn");
    CopyBtn = FindComponentAs<TButton>(this, "CopyBtn");
    PasteBtn = FindComponentAs<TButton>(this, "PasteBtn");
    PreviewBox = FindComponentAs<TPaintBox>(this, "PreviewBox");
    Pages = FindComponentAs<TPageControl>(this, "PageControl");
}

// Ties controls to slots first, because handlers such as CheckClick find their slot through
// SlotOf. Two controls may share a slot: the name edit and its list, or the superscript and
// subscript boxes, are two views of one value.
void TFontFormatForm::Bind() {
    Tie(FontEdt, Slot::Font);
    Tie(FontLstBx, Slot::Font);
    Tie(FontSizeEdt, Slot::Size);
    Tie(FontSizeLstBx, Slot::Size);
    Tie(ColorCmbBx, Slot::TextColor);
    Tie(HiliteCmbBx, Slot::BackColor);
    Tie(UStyleCmbBx, Slot::Underline);
    Tie(UColorCmbBx, Slot::UnderlineColor);
    Tie(BChkBx, Slot::Bold);
    Tie(IChkBx, Slot::Italic);
    Tie(StrikeChkBx, Slot::Strike);
    Tie(DblStrikeChkBx, Slot::DoubleStrike);
    Tie(SupChkBx, Slot::VertAlign);
    Tie(SubChkBx, Slot::VertAlign);
    Tie(SmallCapsChkBx, Slot::SmallCaps);
    Tie(AllCapsChkBx, Slot::AllCaps);
    Tie(ShadChkBx, Slot::Shadow);
    Tie(OutlChkBx, Slot::Outline);
    Tie(EmbossChkBx, Slot::Emboss);
    Tie(EngraveChkBx, Slot::Engrave);
    Tie(CharScaleUpDnEdt, Slot::HorzScale);
    Tie(IntervalTypeCmbBx, Slot::Spacing);
    Tie(IntervalValUpDnEdt, Slot::Spacing);
    Tie(LocatTypeCmbBx, Slot::VertPos);
    Tie(LocatValUpDnEdt, Slot::VertPos);
    Tie(KernChkBx, Slot::Kerning);
    Tie(KernEdt, Slot::Kerning);

    // Typing changes only FontName; the font slot keeps its old index until ValidateFields
    // resolves the name, so half-typed names are not added to the font table.
    FontEdt->OnChange = [this](TObject* s) {
        Change(s, [this] {
            FontName = FontEdt->GetTextW();
            const std::u16string lower = FontName;
            for (int i = 0; i < FontLstBx->Items.Count(); ++i) {
                const std::u16string item = FontLstBx->Items.GetWide(i);
                // Case-insensitive prefix match: the list scrolls to the first font that begins
                // with the typed text but does not select it. Selection is left to
                // RefreshControls, which wants the full name.
                if (!lower.empty() && item.size() >= lower.size() &&
                    std::equal(lower.begin(), lower.end(), item.begin(),
                               [](char16_t a, char16_t b) { return std::towlower(a) == std::towlower(b); })) {
                    FontLstBx->SetTopIndex(i);
                    break;
                }
            }
            // An emptied name means "leave the font as it is" only where mixed values are allowed.
            // Otherwise the slot keeps its index, and ValidateFields refuses the blank by that
            // combination.
            if (MixedAllowed && FontName.empty())
                Format[Slot::Font] = kMixedSlot;
        });
    };
    FontLstBx->OnClick = [this](TObject* s) {
        Change(s, [this] {
            const int at = FontLstBx->GetItemIndex();
            if (at >= 0)
                TakeFontName(FontLstBx->Items.GetWide(at), true);
        });
    };
    // A double click in either list acts as OK, after the same checks.
    FontLstBx->OnDblClick = [this](TObject*) {
        if (ValidateFields())
            ModalResult = mrOk;
    };
    // Builds the handler for a numeric field. An empty field becomes mixed if that is allowed, and
    // invalid input leaves the slot at its last good value. The handler copies edit, slot and
    // convert because it runs long after Bind has returned.
    auto numberChange = [this](TValEdit* edit, int slot, auto convert) {
        edit->OnValChange = [this, edit, slot, convert](TObject* s) {
            Change(s, [&] {
                if (edit->Text().empty()) {
                    if (MixedAllowed)
                        Format[slot] = kMixedSlot;
                } else if (edit->IsValid()) {
                    Format[slot] = convert(edit->Value());
                }
            });
        };
    };
    numberChange(FontSizeEdt, Slot::Size, [](std::int32_t v) { return HalfPointsOfTenths(v); });
    numberChange(CharScaleUpDnEdt, Slot::HorzScale, [](std::int32_t v) { return v; });
    // Spacing is typed in hundredths of a point and stored in twips, twenty to the point: 1.25 pt
    // arrives as 125 and becomes 25.
    numberChange(IntervalValUpDnEdt, Slot::Spacing,
                 [](std::int32_t v) { return static_cast<std::int32_t>(std::lround(v * 20 / 100.0)); });
    numberChange(LocatValUpDnEdt, Slot::VertPos, [](std::int32_t v) { return v; });
    numberChange(KernEdt, Slot::Kerning, [](std::int32_t v) { return HalfPointsOfTenths(v); });
    FontSizeLstBx->OnClick = [this](TObject* s) {
        Change(s, [this] {
            const int at = FontSizeLstBx->GetItemIndex();
            // Each item carries its size in half points as the object pointer, stored by Start, so
            // the displayed text need not be parsed.
            if (at >= 0)
                Format[Slot::Size] =
                    static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(FontSizeLstBx->Items.GetObject(at)));
        });
    };
    FontSizeLstBx->OnDblClick = FontLstBx->OnDblClick;
    for (TColorPalComboBox* box : {ColorCmbBx, HiliteCmbBx, UColorCmbBx})
        box->OnChange = [this, box](TObject* s) { Change(s, [&] { Format[SlotOf(box)] = static_cast<std::int32_t>(box->Value()); }); };
    UStyleCmbBx->OnChange = [this](TObject* s) {
        Change(s, [this] {
            const int at = UStyleCmbBx->GetItemIndex();
            // The item index is also the index into UnderlineKinds, so the combo must be filled in
            // table order. No selection (-1) changes nothing.
            if (at >= 0 && at < 18)
                Format[Slot::Underline] = UnderlineKinds[at];
        });
    };
    for (TCheckBox* box : {BChkBx, IChkBx, StrikeChkBx, DblStrikeChkBx, SupChkBx, SubChkBx, SmallCapsChkBx, AllCapsChkBx,
                           ShadChkBx, OutlChkBx, EmbossChkBx, EngraveChkBx, KernChkBx})
        box->OnClick = [this, box](TObject* s) { Change(s, [&] { CheckClick(box); }); };
    // The last argument is the amount used when the slot has none yet: 20 twips, or one point, for
    // spacing, and 3 for the vertical position.
    IntervalTypeCmbBx->OnChange = [this](TObject* s) { Change(s, [&] { TypeChoice(IntervalTypeCmbBx, Slot::Spacing, 20); }); };
    LocatTypeCmbBx->OnChange = [this](TObject* s) { Change(s, [&] { TypeChoice(LocatTypeCmbBx, Slot::VertPos, 3); }); };

    if (DefBtn)
        DefBtn->OnClick = [this](TObject*) {
            // Validation comes first because it turns a typed FontName into the font slot, and
            // ApplyToDocument reads only Format.
            if (!ValidateFields())
                return;
            DocDispatcher().ChangeDefaultTemplate(
                u"Do you want the current font settings to become the default font settings?",
                [this](model::TDoc& document) { ApplyToDocument(document); });
        };
    if (CopyBtn)
        CopyBtn->OnClick = [this](TObject*) {
            // Validated for the same reason as above: the copied record has no font name, only the
            // slot, so the slot must be current before it is stored.
            if (!ValidateFields())
                return;
            commands::FontFormatClipboard() = commands::CopiedFontFormat{true, Format};
            commands::Shell().RequestRefresh();
            if (PasteBtn)
                PasteBtn->SetEnabled(true);
        };
    if (PasteBtn)
        PasteBtn->OnClick = [this](TObject*) {
            if (!commands::FontFormatClipboard().filled)
                return;
            Format = commands::FontFormatClipboard().format;
            // The pasted record carries only a font index, so the name is looked up again. Keeping
            // the old FontName would make ValidateFields put the former font back into the slot.
            FontName = Format[Slot::Font] == kMixedSlot || !model::FontManager
                           ? std::u16string()
                           : model::FontManager->GetFontName(Format[Slot::Font]);
            // Ready is false while RefreshControls sets the controls, since their handlers are
            // already attached at this point. Start brackets its own refresh the same way.
            Ready = false;
            RefreshControls();
            Ready = true;
        };
    if (PreviewBox)
        PreviewBox->OnPaint = [this](TObject*) { PaintFontPreview(); };
}

// Takes a name picked from the list and resolves it at once, unlike typing. With a known current
// font the new one is asked for in the same charset. With a mixed slot there is no charset to
// keep, so an existing document font of that name is preferred and charset 0 is used only to add
// one.
void TFontFormatForm::TakeFontName(const std::u16string& name, bool) {
    FontName = name;
    if (!model::FontManager)
        return;
    const std::int32_t current = Format[Slot::Font];
    if (current == kMixedSlot) {
        const std::int32_t found = model::FontManager->FindDocFontByName(name);
        Format[Slot::Font] = found >= 0 ? found : model::FontManager->FindOrAddDocFont(name, 0, false);
    } else {
        Format[Slot::Font] =
            model::FontManager->FindOrAddDocFont(name, model::FontManager->DocFont(current).charset, false);
    }
}

// Sets the sign of a slot from the type combo: item 0 clears it, 1 makes it positive and 2
// negative. The present amount survives a change of direction, so -60 with item 1 becomes 60,
// while a zero or mixed slot starts from the given magnitude.
void TFontFormatForm::TypeChoice(TComboBox* box, int slot, std::int32_t magnitude) {
    const int at = box->GetItemIndex();
    const std::int32_t now = Format[slot];
    const std::int32_t size = now == kMixedSlot || now == 0 ? magnitude : std::abs(now);
    if (at == 0)
        Format[slot] = 0;
    else if (at == 1)
        Format[slot] = size;
    else if (at == 2)
        Format[slot] = -size;
}

// Stores a check box in its slot and then settles the attributes that exclude each other. It edits
// Format only; the other boxes follow when RefreshControls runs.
void TFontFormatForm::CheckClick(TCheckBox* box) {
    const std::int32_t value = CheckValue(box);
    model::CharFormat& f = Format;
    if (box == SupChkBx || box == SubChkBx) {
        // Both boxes write the one VertAlign slot, 1 for superscript and 2 for subscript, so
        // checking one replaces the other and clearing either gives 0.
        f[Slot::VertAlign] = value == kMixedSlot ? kMixedSlot : value == 0 ? 0 : box == SupChkBx ? 1 : 2;
        return;
    }
    if (box == KernChkBx) {
        // The kerning slot holds a size in half points, not a flag. Checking the box takes the
        // text's own size, so 24 stores 24 and shows as 12.0; a mixed size gives 20, or 10 pt.
        f[Slot::Kerning] = value == kMixedSlot ? kMixedSlot : value == 0 ? 0
                           : f[Slot::Size] == kMixedSlot ? 20 : f[Slot::Size];
        return;
    }
    const int slot = SlotOf(box);
    f[slot] = value;
    // Single and double strike exclude each other only when one is switched on. A partner that is
    // mixed stays mixed.
    if ((box == StrikeChkBx || box == DblStrikeChkBx) && value == 1) {
        const int other = box == StrikeChkBx ? Slot::DoubleStrike : Slot::Strike;
        if (f[other] == 1)
            f[other] = 0;
    } else if (box == SmallCapsChkBx || box == AllCapsChkBx) {
        // Switching one kind of capitals on clears the other, even from mixed. Where mixed values
        // are allowed, clearing or greying one box gives the other the same value.
        const int other = box == SmallCapsChkBx ? Slot::AllCaps : Slot::SmallCaps;
        if (value == 1)
            f[other] = 0;
        else if (MixedAllowed)
            f[other] = value;
    } else if (box == ShadChkBx || box == OutlChkBx) {
        // A definite value, on or off, drops emboss and engrave. Checking shadow or outline also
        // turns white text back to Auto, which undoes the white that the emboss branch below puts
        // in.
        if (value != kMixedSlot) {
            f[Slot::Emboss] = 0;
            f[Slot::Engrave] = 0;
            if (value == 1 && static_cast<std::uint32_t>(f[Slot::TextColor]) == kFntFormatWhite)
                f[Slot::TextColor] = kAuto;
        }
    } else if (box == EmbossChkBx || box == EngraveChkBx) {
        // Emboss and engrave exclude shadow, outline and each other; a greyed box leaves the
        // others untouched.
        if (value != kMixedSlot) {
            f[Slot::Shadow] = 0;
            f[Slot::Outline] = 0;
            f[box == EmbossChkBx ? Slot::Engrave : Slot::Emboss] = 0;
        }
        // Embossed or engraved text in Auto colour becomes white, and white returns to Auto when
        // the effect is cleared or greyed. The test looks at the colour alone, so colours other
        // than Auto and white stay as chosen.
        if (value == 1 && f[Slot::TextColor] == kAuto)
            f[Slot::TextColor] = static_cast<std::int32_t>(kFntFormatWhite);
        else if (value != 1 && static_cast<std::uint32_t>(f[Slot::TextColor]) == kFntFormatWhite)
            f[Slot::TextColor] = kAuto;
    }
}

// Fills the dialog from the record. In flags, 1 allows mixed values, 4 disables the highlight box
// and 8 adds its "(Any)" entry. Lists are filled before RefreshControls because it selects items
// by searching them.
void TFontFormatForm::Start(const model::CharFormat& format, int flags) {
    Format = format;
    Flags = flags;
    MixedAllowed = (flags & 1) != 0;
    FontName = Format[Slot::Font] == kMixedSlot || !model::FontManager ? std::u16string()
                                                                      : model::FontManager->GetFontName(Format[Slot::Font]);
    // Kept so that ValidateFields accepts the font the text already had without asking, even if it
    // is not installed.
    OpeningFontName = FontName;
    if (model::FontManager)
        model::FontManager->ListFonts(FontLstBx->Items);
    FontSizeLstBx->Items.BeginUpdate();
    for (std::int32_t half : Options().FontSizes) {
        // Half points times five are tenths: 21 gives 105 and the text "10.5", while 24 gives 120
        // and plain "12". The half-point value goes along as the item's object for the click
        // handler and RefreshControls.
        const std::int32_t tenths = half * 5;
        std::string text = std::to_string(tenths / 10);
        if (tenths % 10)
            text += "." + std::to_string(tenths % 10);
        FontSizeLstBx->Items.AddObject(text, reinterpret_cast<void*>(static_cast<std::intptr_t>(half)));
    }
    FontSizeLstBx->Items.EndUpdate();
    // The navigation keys in the edits move the lists' selections and take the names.
    FontEdt->LinkedListBox = FontLstBx;
    FontSizeEdt->LinkedListBox = FontSizeLstBx;
    // Limits are in the field's smallest unit, here tenths of a point, so the size runs from 1.0
    // to 1000.0. SetSepDigits must agree with the conversion chosen in Bind.
    FontSizeEdt->SetMin(10);
    FontSizeEdt->SetMax(10000);
    FontSizeEdt->SetSepDigits(1);
    CharScaleUpDnEdt->SetMin(1);
    CharScaleUpDnEdt->SetMax(600);
    CharScaleUpDnEdt->SetSepDigits(0);
    CharScaleUpDnEdt->Increment = 10;
    // These are hundredths of a point: -1000.00 to 1000.00, in steps of 0.10.
    IntervalValUpDnEdt->SetMin(-100000);
    IntervalValUpDnEdt->SetMax(100000);
    IntervalValUpDnEdt->SetSepDigits(2);
    IntervalValUpDnEdt->Increment = 10;
    LocatValUpDnEdt->SetMin(-1000);
    LocatValUpDnEdt->SetMax(1000);
    LocatValUpDnEdt->SetSepDigits(0);
    LocatValUpDnEdt->Increment = 1;
    KernEdt->SetMin(10);
    KernEdt->SetMax(10000);
    KernEdt->SetSepDigits(1);
    KernEdt->Increment = 10;
    // The same starting size as CheckClick uses, in tenths: the text's size, or 100 (20 half
    // points) if that is mixed. No OnValChange handler is attached yet, so Format is not touched.
    KernEdt->SetValue(Format[Slot::Size] == kMixedSlot ? 100 : Format[Slot::Size] * 5);
    // The item text is just the number of the underline kind; the draw handler paints the line
    // itself, with -1 for an index outside the table.
    for (int i = 0; i < 18; ++i)
        UStyleCmbBx->Items.Add(std::to_string(UnderlineKinds[i]));
    UStyleCmbBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) {
        DrawUnderlineComboItem(UStyleCmbBx->Canvas, rect, index >= 0 && index < 18 ? UnderlineKinds[index] : -1);
    };
    ColorCmbBx->Palette->SpecialCaption[0] = u"Auto";
    ColorCmbBx->Palette->SpecialColor[0] = kAutoColorValue;
    UColorCmbBx->Palette->SpecialCaption[0] = u"Auto";
    HiliteCmbBx->Palette->SpecialCaption[0] = u"(None)";
    // "(None)" is shown in the page background colour, reduced to its 24 colour bits.
    HiliteCmbBx->Palette->SpecialColor[0] =
        model::ColorManager().ActivePalette().Color(model::cePageBackground) & 0xFFFFFF;
    if (flags & 8) {
        HiliteCmbBx->Palette->SpecialShown[1] = true;
        HiliteCmbBx->Palette->SpecialCaption[1] = u"(Any)";
        HiliteCmbBx->Palette->SpecialValue[1] = kAnyColorValue;
        HiliteCmbBx->Palette->SpecialColor[1] = kAnyColorValue;
    }
    HiliteCmbBx->SetEnabled((flags & 4) == 0);
    for (TCheckBox* box : {BChkBx, IChkBx, StrikeChkBx, DblStrikeChkBx, SupChkBx, SubChkBx, SmallCapsChkBx, AllCapsChkBx,
                           ShadChkBx, OutlChkBx, EmbossChkBx, EngraveChkBx, KernChkBx})
        box->AllowGrayed = MixedAllowed || Format[SlotOf(box) >= 0 ? SlotOf(box) : 0] == kMixedSlot;
    // Bound only now, so that filling the lists and setting the limits above cannot reach these
    // handlers.
    Bind();
    // Tie runs in Bind; the grey states above need the slots, so they are set again.
    for (TCheckBox* box : {BChkBx, IChkBx, StrikeChkBx, DblStrikeChkBx, SupChkBx, SubChkBx, SmallCapsChkBx, AllCapsChkBx,
                           ShadChkBx, OutlChkBx, EmbossChkBx, EngraveChkBx, KernChkBx})
        box->AllowGrayed = MixedAllowed || Format[SlotOf(box)] == kMixedSlot;
    AttachClearMenu();
    if (PasteBtn)
        PasteBtn->SetEnabled(commands::FontFormatClipboard().filled);
    ShowPage(FontDialogLastPage);
    Ready = false;
    RefreshControls();
    Ready = true;
}

// Writes Format and FontName into the controls. The edit named by Editing is skipped, or the
// user's half-typed text would be replaced while they work on it.
void TFontFormatForm::RefreshControls() {
    const model::CharFormat& f = Format;
    auto mixed = [&](int slot) { return f[slot] == kMixedSlot; };
    if (Editing != FontEdt && FontEdt->GetTextW() != FontName)
        FontEdt->SetTextW(FontName);
    int fontItem = -1;
    for (int i = 0; i < FontLstBx->Items.Count() && !FontName.empty(); ++i)
        if (FontLstBx->Items.GetWide(i) == FontName) {
            fontItem = i;
            break;
        }
    // An exact match is needed here. An empty or unlisted name gives -1, which removes the
    // selection left from an earlier font.
    FontLstBx->SetItemIndex(fontItem);
    if (Editing != FontSizeEdt)
        ShowNumber(FontSizeEdt, f[Slot::Size] * 5, mixed(Slot::Size));
    int sizeItem = -1;
    for (int i = 0; i < FontSizeLstBx->Items.Count(); ++i)
        if (reinterpret_cast<std::intptr_t>(FontSizeLstBx->Items.GetObject(i)) == f[Slot::Size])
            sizeItem = i;
    // Compared in half points through the item objects. A size that is not in the list, or a mixed
    // one, leaves nothing selected.
    FontSizeLstBx->SetItemIndex(sizeItem);
    ColorCmbBx->SetValue(static_cast<std::uint32_t>(f[Slot::TextColor]));
    HiliteCmbBx->SetValue(static_cast<std::uint32_t>(f[Slot::BackColor]));
    UColorCmbBx->SetValue(static_cast<std::uint32_t>(f[Slot::UnderlineColor]));
    // The Auto entry for the underline is shown in the text colour, so it has to be set again
    // whenever that colour may have changed.
    UColorCmbBx->Palette->SpecialColor[0] =
        mixed(Slot::TextColor) ? kAutoColorValue : static_cast<std::uint32_t>(f[Slot::TextColor]);
    // Without mixed values the colour can be chosen only when there is an underline to colour.
    // With them it stays available, because the colour may be set while the underline itself is
    // left alone.
    UColorCmbBx->SetEnabled(MixedAllowed || (f[Slot::Underline] != 0 && !mixed(Slot::Underline)));
    int kind = -1;
    for (int i = 0; i < 18; ++i)
        if (UnderlineKinds[i] == f[Slot::Underline])
            kind = i;
    UStyleCmbBx->SetItemIndex(kind);
    ShowCheck(BChkBx, f[Slot::Bold]);
    ShowCheck(IChkBx, f[Slot::Italic]);
    ShowCheck(StrikeChkBx, f[Slot::Strike]);
    ShowCheck(DblStrikeChkBx, f[Slot::DoubleStrike]);
    SupChkBx->SetState(mixed(Slot::VertAlign) ? cbGrayed : f[Slot::VertAlign] == 1 ? cbChecked : cbUnchecked);
    SubChkBx->SetState(mixed(Slot::VertAlign) ? cbGrayed : f[Slot::VertAlign] == 2 ? cbChecked : cbUnchecked);
    ShowCheck(SmallCapsChkBx, f[Slot::SmallCaps]);
    ShowCheck(AllCapsChkBx, f[Slot::AllCaps]);
    ShowCheck(ShadChkBx, f[Slot::Shadow]);
    ShowCheck(OutlChkBx, f[Slot::Outline]);
    ShowCheck(EmbossChkBx, f[Slot::Emboss]);
    ShowCheck(EngraveChkBx, f[Slot::Engrave]);
    if (Editing != CharScaleUpDnEdt)
        ShowNumber(CharScaleUpDnEdt, f[Slot::HorzScale], mixed(Slot::HorzScale));
    // Shows a signed slot as a direction and a number. The combo gets -1 for mixed, then 0, 1 or 2
    // for zero, positive or negative, matching the items TypeChoice reads.
    auto showType = [&](TComboBox* box, TValEdit* edit, int slot, bool twips) {
        const std::int32_t v = f[slot];
        box->SetItemIndex(v == kMixedSlot ? -1 : v == 0 ? 0 : v > 0 ? 1 : 2);
        if (Editing != edit) {
            // Twips become hundredths of a point rounded to a tenth, the step of the field: 20
            // twips show as 100 (1.00), and 25 give 12.5, rounded to 13, so 130 (1.30).
            const std::int32_t shown = twips ? static_cast<std::int32_t>(std::lround(v * 100 / 20.0 / 10.0)) * 10 : v;
            ShowNumber(edit, shown, v == kMixedSlot || v == 0);
        }
    };
    showType(IntervalTypeCmbBx, IntervalValUpDnEdt, Slot::Spacing, true);
    showType(LocatTypeCmbBx, LocatValUpDnEdt, Slot::VertPos, false);
    KernChkBx->SetState(mixed(Slot::Kerning) ? cbGrayed : f[Slot::Kerning] != 0 ? cbChecked : cbUnchecked);
    if (Editing != KernEdt)
        ShowNumber(KernEdt, f[Slot::Kerning] * 5, mixed(Slot::Kerning) || f[Slot::Kerning] == 0);
    if (PreviewBox)
        PreviewBox->Invalidate();
}

// Returns one attribute to mixed. The font needs its name cleared too, since ValidateFields would
// otherwise resolve the name into the slot again.
void TFontFormatForm::ClearSlot(int slot) {
    Format[slot] = kMixedSlot;
    if (slot == Slot::Font)
        FontName.clear();
}

// Settles the font before the base class checks the rest. A name is resolved into the font slot,
// an empty name with a definite slot is refused, and an empty name with a mixed slot passes as "no
// change".
bool TFontFormatForm::ValidateFields() {
    if (!FontName.empty()) {
        // The name the record came with is the text's own font, installed or not; a typed name
        // is asked about unless the font table knows it, as the font box does.
        const bool known = FontName == OpeningFontName ||
                           (model::FontManager && model::FontManager->FindDocFontByName(FontName) != -1);
        if (!known) {
            if (FontEdt->HasWindow())
                FontEdt->TakeFocus();
            std::string text = "The \"%s\" font is unavailable on this system. Use this font anyway?";
            text.replace(text.find("%s"), 2, WideToUtf8(FontName));
            // Only an explicit No stops here; any other answer goes on with the unavailable font.
            if (ShowOptionalMessage(text, 3, kFontUnavailableMessage) == IDNO)
                return false;
        }
        if (model::FontManager) {
            const std::int32_t current = Format[Slot::Font];
            // The slot may still hold the font from before the user typed. Its charset is carried
            // over to the new name, and 0 is used if the slot is mixed.
            const std::int32_t charset = current == kMixedSlot ? 0 : model::FontManager->DocFont(current).charset;
            Format[Slot::Font] = model::FontManager->FindOrAddDocFont(FontName, charset, true);
        }
    } else if (Format[Slot::Font] != kMixedSlot) {
        if (FontEdt->HasWindow())
            FontEdt->TakeFocus();
        ShowInfoMessage("This value cannot be blank.");
        return false;
    }
    return TFormatDlgForm::ValidateFields();
}

// Formats the whole of story 0 with the dialog's attributes; the default template is changed
// through this.
void TFontFormatForm::ApplyToDocument(model::TDoc& document) {
    editing::FormatCharactersArguments arguments;
    model::DocRange range{{0, 0}, {0, 0}};
    // The last paragraph is kept within the document and never below 0: a story end of 5 in a
    // document of 5 paragraphs gives 4.
    const int last = std::max(0, std::min(document.GetStoryEnd(0), document.ParagraphCount() - 1));
    range.end = {last, document.ParLength(last)};
    arguments.range = &range;
    arguments.attributes = Format;
    // No control of the dialog is tied to Language, so it is left mixed and not applied.
    arguments.attributes[Slot::Language] = kMixedSlot;
    document.PerformOperation(editing::EditAction::FormatCharacters, &arguments);
}

// Picks the preview text in order: the caller's FontPreviewText, the start of the active
// document's selection, the font name, and finally "Preview". The later ones are reached when the
// text is empty after trimming.
std::u16string TFontFormatForm::PreviewSample() const {
    std::u16string sample = FontPreviewText;
    if (sample.empty()) {
        model::TDoc* active = docwindow::ActiveDocument();
        if (active && active->HasSelection()) {
            const model::DocRange range = active->selection->GetRange(0);
            // Only the first paragraph of the selection is read. One from paragraph 3, offset 5,
            // to paragraph 6 gives paragraph 3 from offset 5 to its end.
            const int end = range.end.paragraph == range.start.paragraph ? range.end.offset
                                                                         : active->ParLength(range.start.paragraph);
            const model::DocRange first{range.start, {range.start.paragraph, end}};
            active->GetRangeTextW(first, 0, sample);
            // The sample is one line: it ends at the first paragraph mark, line, cell or
            // section break, and other control characters show as spaces.
            const auto stop = std::find_if(sample.begin(), sample.end(), [](char16_t c) {
                return c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C || c == 0x07;
            });
            sample.erase(stop, sample.end());
            // This must follow the cut above: replacing control characters first would turn the
            // breaks into spaces and lose the end of the line.
            std::replace_if(sample.begin(), sample.end(), [](char16_t c) { return c < 0x20; }, u' ');
        }
    }
    sample = FntFormatTrimmed(sample);
    if (sample.empty())
        sample = FontName;
    if (sample.empty())
        sample = u"Preview";
    return sample;
}

// Draws the cached picture and rebuilds it only if the format, text or size differs from what it
// was made for. The keys are stored after a successful build, and a failed one leaves no picture,
// so the next paint tries again.
void TFontFormatForm::PaintFontPreview() {
    if (!PreviewBox)
        return;
    const RECT area = PreviewBox->ClientArea();
    const int width = area.right - area.left, height = area.bottom - area.top;
    const std::u16string text = PreviewSample();
    const bool sameFormat = std::equal(std::begin(Format.slots), std::end(Format.slots), std::begin(previewFormat_.slots));
    if (!preview_ || !sameFormat || text != previewSample_ || width != previewWidth_ || height != previewHeight_) {
        preview_.reset();
        auto picture = std::make_shared<TBitmap>();
        picture->SetPixelFormat(pf24bit);
        picture->SetSize(width, height);
        std::unique_ptr<model::TDoc> sample = BuildFontPreviewDocument(Format, text);
        if (!sample ||
            !PaintFontPreviewPicture(*sample, Format[Slot::Underline] != kMixedSlot && Format[Slot::Underline] > 0,
                                     *picture, FitToForm(this, 100)))
            return;
        preview_ = std::move(picture);
        previewFormat_ = Format;
        previewSample_ = text;
        previewWidth_ = width;
        previewHeight_ = height;
    }
    PreviewBox->Canvas.Draw(area.left, area.top, preview_.get());
}

// Builds the document for the preview: one centred paragraph with the sample between two runs of
// underscores, where only the sample gets the format. The underscores stay in the default format
// as a reference for size and position. Returns null if the new document has no paragraph.
std::unique_ptr<model::TDoc> BuildFontPreviewDocument(const model::CharFormat& format, const std::u16string& sample) {
    auto doc = std::make_unique<model::TDoc>(true);
    doc->InitNewDocument();
    if (doc->ParagraphCount() == 0)
        return nullptr;
    editing::ChangePageSettingsArguments page;
    model::ClearPageSetup(page.settings);
    // 31680 twips are 22 inches. With no side margins this gives a long or large sample room to
    // stay on one line.
    page.settings.pageWidth = 31680;
    page.settings.leftMargin = page.settings.rightMargin = 0;
    page.settings.topMargin = page.settings.bottomMargin = 0;
    page.range.end = model::DocPosition{doc->GetStoryEnd(model::Story::Main), 0};
    doc->PerformOperation(editing::EditAction::ChangePageSettings, &page);
    std::u16string line = u"_______   " + sample + u"   _______";
    // No-break spaces keep the line from wrapping at its gaps. The replacement is one for one, so
    // the offsets used below still hold.
    std::replace(line.begin(), line.end(), u' ', u'\u00A0');
    editing::TypeTextArguments text;
    text.flags = editing::InsertFlag::Utf16;
    // The text is passed as UTF-16 bytes, low byte first, to match the flag: a no-break space goes
    // in as A0 00.
    for (const char16_t c : line) {
        text.text += static_cast<char>(c & 0xFF);
        text.text += static_cast<char>(c >> 8);
    }
    doc->SetCursor(0, 0, 0, 0);
    doc->PerformOperation(editing::EditAction::TypeText, &text);
    model::DocRange paragraph{};
    model::MakeDocRange(0, 0, 0, doc->ParLength(0), paragraph);
    editing::FormatParagraphsArguments centre;
    centre.range = &paragraph;
    // Starting with all attributes mixed means only the alignment set next is changed. Centring
    // also matters for painting, which puts the middle of the page at the middle of the picture.
    centre.format = model::AllMixedParFormat();
    model::SetParFormatAttr(centre.format, model::ParAttr::Alignment, 1);
    doc->PerformOperation(editing::EditAction::FormatParagraphs, &centre);
    model::DocRange words{};
    // Seven underscores and three spaces come before the sample, so it starts at offset 10;
    // "Preview" covers 10 to 17. Changing the lead-in text means changing this number.
    model::MakeDocRange(0, 10, 0, 10 + static_cast<int>(sample.size()), words);
    editing::FormatCharactersArguments chars;
    chars.range = &words;
    chars.attributes = format;
    chars.attributes[Slot::CharStyle] = kMixedSlot;
    // "(Any)" is a choice and not a colour that can be painted, so the preview shows Auto instead.
    if (static_cast<std::uint32_t>(chars.attributes[Slot::BackColor]) == kAnyColorValue)
        chars.attributes[Slot::BackColor] = kAuto;
    doc->PerformOperation(editing::EditAction::FormatCharacters, &chars);
    return doc;
}

// Fills the picture with the page colour, the sample line and a border. The line's position
// depends on its layout, so one pass finds the measurements and a second paints. Returns false for
// an empty picture or if the first pass fails.
bool PaintFontPreviewPicture(model::TDoc& sample, bool underlined, TBitmap& picture, int zoom) {
    const int width = picture.GetWidth(), height = picture.GetHeight();
    if (width <= 0 || height <= 0)
        return false;
    TCanvas& canvas = *picture.GetCanvas();
    const model::TColorPalette& palette = model::ColorManager().ActivePalette();
    auto fill = [&] {
        canvas.Brush()->SetColor(palette.Color(model::cePageBackground));
        canvas.FillRect(RECT{0, 0, width, height});
    };
    // Laid out once to measure the first line, then painted where it belongs.
    fill();
    POINT at{0, 0};
    if (!layout::PaintDocumentFirstPage(sample, picture, false, true, &at, zoom))
        return false;
    if (const layout::TLine* line = sample.ParagraphCount() > 0 ? layout::LineAt(*sample.Paragraph(0), 0) : nullptr) {
        const int lineHeight = layout::GetLinePixelHeight(*line);
        const int lift = sample.TwipsToPixelsY(line->Ascent) * 14 / 10;
        // Normally the line is centred: 30 pixels in a height of 50 start at 10. An underlined
        // line whose ascent times 1.4 exceeds the height is raised to keep the underline visible:
        // ascent 40 gives lift 56 and top -6, so the baseline is at 34 with 16 pixels below it.
        const int top = underlined && lift > height ? height - lift : (height - lineHeight) / 2;
        const int pageWidth = sample.TwipsToPixelsX(sample.Section(0)->pageSetup.pageWidth);
        // The page is far wider than the picture, so x is usually negative: width 400 and page
        // 2112 give -856. Taking off the line's own top puts the line, not the page edge, at the
        // computed height.
        at = POINT{width / 2 - pageWidth / 2, top - sample.TwipsToPixelsY(line->Top)};
    }
    // Clears what the measuring pass drew at the first position, which would otherwise show behind
    // the final text.
    fill();
    layout::PaintDocumentFirstPage(sample, picture, false, false, &at, zoom);
    // The border comes last so that the painted page cannot cover it.
    canvas.Brush()->SetColor(palette.Color(model::cePageBorder));
    canvas.FrameRect(RECT{0, 0, width, height});
    canvas.Changed();
    return true;
}

// Runs the dialog on a copy of format and returns true on OK. On Cancel, or if one of the needed
// controls is missing, format is left as it was and the result is false.
bool ShowFontFormatDialog(model::CharFormat& format, int flags, int helpContext) {
    RegisterFormatDialogControls();
        RegisterClass(TFontFormatFormClass);
    std::unique_ptr<TFontFormatForm> form(CreateForm<TFontFormatForm>(nullptr));
    bool ok = false;
    if (form->FontEdt && form->FontLstBx && form->FontSizeEdt && form->ColorCmbBx && form->UStyleCmbBx && form->KernEdt) {
        form->SetHelpTopic(helpContext);
        form->Start(format, flags);
        ok = form->RunModal() == mrOk;
        if (ok) {
            FontDialogLastPage = form->ActivePageIndex();
            format = form->Format;
            // The dialog does not edit the language, so the caller gets it as mixed and not as the
            // value that was passed in.
            format[Slot::Language] = kMixedSlot;
        }
    }
    // Cleared on every outcome, so a sample set for this run cannot appear in the next one.
    FontPreviewText.clear();
    return ok;
}

}  // namespace dialogs
