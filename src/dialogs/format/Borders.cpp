/*
 * Edits a set of five borders and a shading in a dialog with a clickable preview. Start loads the
 * set into Working; preset buttons, clicks on a side and pasting go through SetSides, which then
 * refreshes the preview. The preview is a real two-row table in a throwaway document, laid out and
 * painted into a bitmap, and its cell positions give the areas the mouse can hit. Sides are
 * numbered left 0, top 1, right 2, bottom 3, between 4 in masks, clipboard slots and hit areas
 * alike. Only OK hands the set and shading back.
 */
#include "dialogs/format/Borders.h"

#include "dialogs/format/FormatDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/options/EditColPal.h"
#include "editing/EditingEntry.h"
#include "editing/FormattedText.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Resample.h"
#include "framework/forms/Hints.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "layout/Boxes.h"
#include "layout/DocPreview.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/Section.h"
#include "model/Tables.h"

namespace dialogs {

const TClass TBorderFormClass{"TBorderForm", &TStdDlgFormClass, &CreateComponent<TBorderForm>, {}, {}, {}};
const TClass TBorderSpaceFormClass{"TBorderSpaceForm", &TStdDlgFormClass, &CreateComponent<TBorderSpaceForm>, {}, {}, {}};

namespace {

// Marks a side with no single border to show. It is negative, so tests for style >= 0 reject it.
constexpr std::int32_t kMixedStyle = static_cast<std::int32_t>(0x80000000u);
constexpr std::uint32_t kNoShading = 0xFF000000u;
// Runs parallel to kBorderWidths: the same index gives the text and the width of one list item.
const char* const kWidthTexts[9] = {"\xC2\xBC pt", "\xC2\xBD pt", "\xC2\xBE pt", "1 pt", "1 \xC2\xBD pt",
                                    "2 \xC2\xBC pt", "3 pt", "4 \xC2\xBD pt", "6 pt"};

// Handles one- and two-byte sequences only, which is enough for the width texts. The lead byte
// gives five bits and the next six: C2 BC becomes (2 << 6) | 3C = 00BC.
std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
        } else {
            out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
            i += 2;
        }
    }
    return out;
}

// Mixed sides and empty clipboard slots have negative styles and so fail this test.
bool HasBorder(const model::Border& b) { return b.style >= 1 && b.style <= 254; }

}  // namespace

// One record for the whole run of the program, so borders copied in one dialog can be pasted in a
// later one. Style -1 marks a slot nothing was copied to.
BorderClipboardRecord& BorderClipboard() {
    static BorderClipboardRecord clipboard = [] {
        BorderClipboardRecord r;
        for (model::Border& b : r.slots) {
            b = {};
            b.style = -1;
        }
        return r;
    }();
    return clipboard;
}

// A point is 20 twips, so multiples of 5 are written as quarters and others as decimals: 45 gives
// "2 1/4", 30 gives "1 1/2", 15 gives "3/4", 12 gives "0.6" and 0 gives "0".
std::string FormatBorderWidth(std::int32_t twips) {
    if (twips % 5 != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", twips * 0.05);
        return text;
    }
    std::string out;
    if (twips >= 20)
        out = std::to_string(twips / 20);
    const int rest = twips % 20;
    if (rest) {
        if (!out.empty())
            out += ' ';
        out += rest == 10 ? "1/2" : std::to_string(rest / 5) + "/4";
    }
    return out.empty() ? "0" : out;
}

// The index must be 0 to 4; it is not checked here, so callers test HotSide first.
model::Border& TBorderForm::Side(int side) {
    model::Border* sides[5] = {&Working.left, &Working.top, &Working.right, &Working.bottom, &Working.between};
    return *sides[side];
}

void FillBorderWidthList(TComboBox& list) {
    for (const char* text : kWidthTexts)
        list.Items.AddWide(FromUtf8(text));
    list.OnDrawItem = [&list](TWinControl*, int index, const RECT& rect, UINT) {
        TCanvas& canvas = list.Canvas;
        canvas.FillRect(rect);
        if (index < 0 || index >= 9)
            return;
        int column = 0;
        // The widest text sets the column, so the texts align on the right and the bars start at
        // one place.
        for (const char* text : kWidthTexts)
            column = std::max(column, canvas.TextWidthW(FromUtf8(text)));
        column += 5;
        const std::u16string text = FromUtf8(kWidthTexts[index]);
        const COLORREF textColor = canvas.Font()->Color();
        canvas.Brush()->SetStyle(bsClear);
        canvas.TextOutW(rect.left + column - canvas.TextWidthW(text), (rect.top + rect.bottom - canvas.TextHeight()) / 2, text);
        // As thick on screen as the border will be: twips to pixels at the screen's resolution.
        const int ppi = ScreenPpi();
        // 120 twips at 96 pixels per inch make 8 pixels; 5 twips come to 0 and are raised to 1 so
        // that the bar stays visible.
        const int bar = std::max(1, kBorderWidths[index] * ppi / 1440);
        const int top = (rect.top + rect.bottom - bar) / 2;
        // The clear style used for the text would leave the bar unpainted.
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(textColor);
        canvas.FillRect({rect.left + column + 15, top, rect.right - 10, top + bar});
    };
}

void TBorderForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    BorderWidthCmbBx = FindComponentAs<TComboBox>(this, "BorderWidthCmbBx");
    BorderColorCmbBx = FindComponentAs<TColorPalComboBox>(this, "BorderColorCmbBx");
    ShadingCmbBox = FindComponentAs<TColorPalComboBox>(this, "ShadingCmbBox");
    PaintBox = FindComponentAs<TPaintBox>(this, "PaintBox");
    SpaceBtn = FindComponentAs<TButton>(this, "SpaceBtn");
}

std::int32_t TBorderForm::SelectedWidth() const {
    const int at = BorderWidthCmbBx->GetItemIndex();
    // With nothing selected the width is 10 twips, half a point.
    return at >= 0 && at < 9 ? kBorderWidths[at] : 10;
}

std::uint32_t TBorderForm::SelectedColor() const { return BorderColorCmbBx->Value(); }

void TBorderForm::Start(std::int32_t borderSet, std::uint32_t shading, bool mixed) {
    Mixed = mixed;
    // The number 0x8000 stands for no common set and is not looked up; all five sides start as
    // mixed instead. ShowBordersDialog passes an unsigned 16-bit number, so it still compares
    // equal after widening.
    if (borderSet == 0x8000) {
        model::InitBorderSet(Working);
        for (int s = 0; s < 5; ++s)
            Side(s).style = kMixedStyle;
    } else {
        Working = model::GetBorderSet(borderSet);
    }
    FillBorderWidthList(*BorderWidthCmbBx);
    // The lists open on the left side's width and colour. Without a left border, or with a width
    // not in the list, item 1 stays selected.
    int widthItem = 1;
    std::uint32_t color = kAutoColorValue;
    if (Working.left.style != kMixedStyle && Working.left.style != model::kBorderNone) {
        for (int i = 0; i < 9; ++i)
            if (kBorderWidths[i] == Working.left.width)
                widthItem = i;
        color = Working.left.color;
    }
    BorderWidthCmbBx->SetItemIndex(widthItem);
    BorderColorCmbBx->Palette->SpecialCaption[0] = u"Auto";
    BorderColorCmbBx->SetValue(color);
    ShadingCmbBox->Palette->SpecialCaption[0] = u"(None)";
    ShadingCmbBox->Palette->SpecialColor[0] = model::ColorManager().ActivePalette().Color(model::cePageBackground) & 0xFFFFFF;
    ShadingCmbBox->SetValue(shading);
    // Attached after the value is set, so filling the box does not refresh a preview that is not
    // ready yet.
    ShadingCmbBox->OnChange = [this](TObject*) { PaintPreview(); };

    static const char* const kHints[4] = {"Remove all borders", "Set inside borders", "Set outside borders", "Set all borders"};
    // The buttons follow the screen's resolution, as the toolbar's do; the gap above them
    // follows the interface font, as the controls around them do.
    const int size = ScaleToScreenDpi(25);
    // Four buttons with gaps of one button between them take seven sizes: at size 25 that is 175
    // pixels, which starts 50 pixels into a 275-pixel box.
    const int rowLeft = PaintBox->Left() + (PaintBox->Width() - 7 * size) / 2;
    for (int i = 0; i < 4; ++i) {
        auto* button = new TSpeedButton(this);
        button->SetParent(this);
        button->SetBounds(rowLeft + 2 * i * size, PaintBox->Top() + PaintBox->Height() + ScaleForUi(10), size, size);
        button->Hint = kHints[i];
        button->OnDrawGlyph = [button, i](TObject*, const RECT& rect, POINT offsets) {
            // A square of the four sides with the preset's lines drawn dark, the others dotted.
            TCanvas& canvas = button->Canvas;
            // The offsets shift the whole drawing, so the glyph can move with the button's state.
            RECT box{rect.left + 5 + offsets.x, rect.top + 5 + offsets.y, rect.right - 5 + offsets.x, rect.bottom - 5 + offsets.y};
            const bool outside = i == 2 || i == 3, inside = i == 1 || i == 3;
            const COLORREF dark = GetSysColor(COLOR_BTNTEXT), light = GetSysColor(COLOR_BTNSHADOW);
            canvas.Brush()->SetColor(outside ? dark : light);
            canvas.FrameRect(box);
            const int middle = (box.top + box.bottom) / 2;
            canvas.Brush()->SetColor(inside ? dark : light);
            canvas.FillRect({box.left, middle, box.right, middle + 1});
            return 0;
        };
        // Pairs of sides to clear and sides to set, in the order of the hints. Bits 1, 2, 4 and 8
        // are the outer sides and 16 is between, so {15, 16} clears the frame and sets the inside
        // line.
        static const int kMasks[4][2] = {{31, 0}, {15, 16}, {16, 15}, {0, 31}};
        button->OnClick = [this, i](TObject*) { SetSides(kMasks[i][0], kMasks[i][1], false); };
        PresetBtns[i] = button;
    }

    PreviewMenu = new TPopupMenu(this);
    // An item without an action, such as the separator, gets no click handler.
    auto item = [this](const char* caption, std::function<void()> act) {
        auto* menuItem = new TMenuItem(PreviewMenu);
        menuItem->SetCaption(caption);
        if (act)
            menuItem->OnClick = [act](TObject*) { act(); };
        PreviewMenu->Items()->Add(menuItem);
        return menuItem;
    };
    CopyItem = item("Copy Border", [this] {
        if (HotSide > 4)
            return;
        // A single border goes to slot 0 whichever side it came from; "Paste Border" moves it on
        // from there.
        BorderClipboard().slots[0] = Side(HotSide);
        BorderClipboard().allCopied = false;
    });
    CopyAllItem = item("Copy All Borders", [this] {
        for (int s = 0; s < 5; ++s)
            BorderClipboard().slots[s] = Side(s);
        BorderClipboard().allCopied = true;
    });
    item("-", nullptr);
    PasteItem = item("Paste Border", [this] {
        if (HotSide > 4)
            return;
        // SetSides reads slot s for side s, so the border must first go to the target's slot.
        // Pasting on the bottom copies slot 0 to slot 3 and sets mask 8.
        BorderClipboard().slots[HotSide] = BorderClipboard().slots[0];
        SetSides(0, 1 << HotSide, true);
    });
    PasteAllItem = item("Paste All Borders", [this] { SetSides(0, 31, true); });
    PreviewMenu->OnPopup = [this](TObject*) { MenuPopup(); };

    PaintBox->OnPaint = [this](TObject*) { DrawPreview(); };
    PaintBox->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        // Set for the right button too, since the menu's items act on the hot side.
        HotSide = SideAt({x, y});
        if (button == mbLeft)
            PressTick = GetTickCount();
    };
    PaintBox->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
        const int side = SideAt({x, y});
        // Repaints only when the pointer reaches another side, not on each move.
        if (side != HotSide) {
            HotSide = side;
            const std::u16string hint = side <= 4 ? SideHint(side) : std::u16string();
            PaintBox->Hint = WideToUtf8(hint);
            PaintBox->Invalidate();
        }
    };
    // The hot side's tip, asked for again every 50 ms while it shows: the side is the tip's
    // identity, so that moving to another side changes the text in place.
    PaintBox->OnHintShow = [this](TMessage& message) {
        // Static, so the address given to the hint stays valid after this handler returns. Entry 5
        // stands for no side, which SideAt reports as 255.
        static const int kSideIdentity[6] = {0, 1, 2, 3, 4, 5};
        auto& info = *reinterpret_cast<THintInfo*>(message.LParam);
        const std::u16string hint = HotSide <= 4 ? SideHint(HotSide) : std::u16string();
        info.Text = WideToUtf8(hint);
        info.Data = &kSideIdentity[std::min(HotSide, 5)];
        info.AskAgainAfter = 50;
        message.Result = 0;
    };
    PaintBox->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        const int side = SideAt({x, y});
        HotSide = side;
        if (button == mbLeft && side <= 4) {
            // Held for more than a second, the click picks up the border instead of setting it.
            // The unsigned subtraction stays right when the tick count wraps round.
            ClickSide(side, GetTickCount() - PressTick > 1000);
        } else if (button == mbRight) {
            const POINT screen = PaintBox->ClientToScreenPoint({x, y});
            PreviewMenu->InvokingControl = PaintBox;
            PreviewMenu->Popup(screen.x, screen.y);
        }
    };
    SpaceBtn->OnClick = [this](TObject*) {
        std::int32_t distances[4] = {Working.left.spacing, Working.top.spacing, Working.right.spacing, Working.bottom.spacing};
        if (!ShowBorderSpacingDialog(distances))
            return;
        Working.left.spacing = distances[0];
        Working.top.spacing = distances[1];
        Working.right.spacing = distances[2];
        Working.bottom.spacing = distances[3];
        // The dialog has four fields, so the line between takes the top distance. No repaint is
        // needed, as the preview draws its borders without spacing.
        Working.between.spacing = distances[1];
    };
    PaintPreview();
}

// Runs as the menu opens, so the items match the side under the mouse and the clipboard at that
// moment. Single and full copies exclude each other: allCopied decides which paste item can be
// enabled.
void TBorderForm::MenuPopup() {
    const BorderClipboardRecord& clip = BorderClipboard();
    const bool hot = HotSide <= 4;
    bool anySlot = false;
    for (const model::Border& b : clip.slots)
        anySlot = anySlot || b.style >= 0;
    CopyItem->SetEnabled(hot && Side(HotSide).style != kMixedStyle);
    PasteItem->SetEnabled(!clip.allCopied && hot && clip.slots[0].style >= 0);
    PasteAllItem->SetEnabled(clip.allCopied && anySlot);
}

// Changes the sides named in either mask; clearing wins if a side is in both. Style, width and
// colour are replaced, while the spacing stays as it was.
void TBorderForm::SetSides(int clearMask, int setMask, bool fromClipboard) {
    const BorderClipboardRecord& clip = BorderClipboard();
    for (int s = 4; s >= 0; --s) {
        const int bit = 1 << s;
        if (!((clearMask | setMask) & bit))
            continue;
        model::Border& side = Side(s);
        const bool fromSlot = fromClipboard && (setMask & bit);
        if ((clearMask & bit) || (fromSlot && clip.slots[s].style == model::kBorderNone)) {
            side.style = model::kBorderNone;
            side.width = 0;
            side.color = kAutoColorValue;
        } else if (fromSlot) {
            // A negative style means an empty slot or a copied mixed side; the side then keeps
            // what it has.
            if (clip.slots[s].style < 0)
                continue;
            side.style = clip.slots[s].style;
            side.width = clip.slots[s].width;
            side.color = clip.slots[s].color;
        } else {
            side.style = model::kBorderSingle;
            side.width = SelectedWidth();
            side.color = SelectedColor();
        }
    }
    PaintPreview();
}

// A long press on a visible border loads its width and colour into the lists. Otherwise a click
// sets the chosen border, or removes it if the side already has exactly that one.
void TBorderForm::ClickSide(int side, bool longPress) {
    model::Border& b = Side(side);
    if (longPress && HasBorder(b)) {
        for (int i = 0; i < 9; ++i)
            if (kBorderWidths[i] == b.width)
                BorderWidthCmbBx->SetItemIndex(i);
        BorderColorCmbBx->SetValue(b.color);
        return;
    }
    if (b.style == model::kBorderSingle && b.width == SelectedWidth() && b.color == SelectedColor()) {
        SetSides(1 << side, 0, false);
        return;
    }
    // Clicking a mixed side sets all five, so none stays mixed next to a chosen one;
    // ShowBordersDialog looks at the left side alone to tell whether a set was chosen.
    SetSides(0, b.style == kMixedStyle ? 31 : 1 << side, false);
}

int TBorderForm::SideAt(POINT p) const {
    // The current side is tested first and one pixel larger, so the highlight does not flicker at
    // its edge or where areas overlap.
    if (HotSide <= 4) {
        RECT grown = HitRects[HotSide];
        InflateRect(&grown, 1, 1);
        if (PtInRect(&grown, p))
            return HotSide;
    }
    for (int s = 0; s < 5; ++s)
        if (PtInRect(&HitRects[s], p))
            return s;
    return 255;
}

std::u16string TBorderForm::SideHint(int side) const {
    // The cast is needed because Side hands out a changeable reference; nothing is written through
    // it here.
    const model::Border& b = const_cast<TBorderForm*>(this)->Side(side);
    std::string text;
    if (b.style == kMixedStyle)
        text = Mixed ? "No border specified" : "Mix of different border types";
    else if (b.style == model::kBorderNone)
        text = "No border";
    else
        text = "Width: " + FormatBorderWidth(b.width) + " pt\rColor: " + model::TColorManager::GetColorName(b.color);
    return std::u16string(text.begin(), text.end());
}

void TBorderForm::PaintPreview() {
    if (!PaintBox)
        return;
    // Spacing can be edited only when the left side is not mixed and at least one side has a
    // border.
    const bool canSpace = Working.left.style != kMixedStyle &&
                          !(Working.left.style == model::kBorderNone && Working.top.style == model::kBorderNone &&
                            Working.right.style == model::kBorderNone && Working.bottom.style == model::kBorderNone &&
                            Working.between.style == model::kBorderNone);
    if (SpaceBtn)
        SpaceBtn->SetEnabled(canSpace);
    // Done even before there is a window, so the picture and hit areas are current at the first
    // paint.
    LayOutPicture();
    if (!PaintBox->Parent() || !PaintBox->Parent()->HasWindow())
        return;
    PaintBox->Invalidate();
}

void TBorderForm::LayOutPicture() {
    const int width = PaintBox->Width(), height = PaintBox->Height();
    const std::uint32_t shading = ShadingCmbBox ? ShadingCmbBox->Value() : kNoShading;
    // Stored before anything can fail, so DrawPreview does not try the layout again at each paint
    // of the same size.
    pictureWidth_ = width;
    pictureHeight_ = height;
    // Emptied first: if the layout fails, no areas of the previous picture are left behind.
    for (RECT& r : HitRects)
        r = RECT{};
    Picture.reset();
    std::unique_ptr<model::TDoc> sample = BuildBorderPreviewDocument(Working, shading, width, height);
    if (!sample)
        return;
    auto picture = std::make_shared<TBitmap>();
    picture->SetPixelFormat(pf24bit);
    picture->SetSize(width, height);
    if (PaintBorderPreviewPicture(*sample, *picture, HitRects))
        Picture = std::move(picture);
}

void TBorderForm::DrawPreview() {
    TCanvas& canvas = PaintBox->Canvas;
    const int width = PaintBox->Width(), height = PaintBox->Height();
    const RECT whole{0, 0, width, height};
    const model::TColorPalette& palette = model::ColorManager().ActivePalette();
    // Catches a paint box resized since the last layout, whose picture and hit areas no longer
    // fit.
    if (width != pictureWidth_ || height != pictureHeight_)
        LayOutPicture();
    if (Picture) {
        canvas.Draw(0, 0, Picture.get());
    } else {
        canvas.Brush()->SetColor(palette.Color(model::cePageBackground));
        canvas.FillRect(whole);
    }
    if (HotSide <= 4) {
        const COLORREF selection = palette.Color(model::ceSelection);
        const RECT hot = HitRects[HotSide];
        // Clipped to the box, because a hit area may reach beyond it.
        for (int y = std::max(0, int(hot.top)); y < std::min(height, int(hot.bottom)); ++y)
            for (int x = std::max(0, int(hot.left)); x < std::min(width, int(hot.right)); ++x) {
                const COLORREF c = canvas.GetPixel(x, y);
                // Tints towards the selection colour while dark lines stay dark. For a selection
                // channel of 200, white (255) gives 200, 155 gives 200 - 66 = 134 and black gives
                // 200 - 170 = 30; results below 0 become 0.
                auto channel = [](int sel, int value) { return std::max(0, sel - (255 - value) * 2 / 3); };
                canvas.SetPixel(x, y, RGB(channel(GetRValue(selection), GetRValue(c)), channel(GetGValue(selection), GetGValue(c)),
                                          channel(GetBValue(selection), GetBValue(c))));
            }
    }
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(GetSysColor(COLOR_GRAYTEXT));
    canvas.FrameRect(whole);
}

namespace {

constexpr int kPreviewMargin = 25;  // pixels around the sample's table

// A side as a cell border: mixed and absent sides draw nothing.
model::Border CellBorderOf(const model::Border& side) {
    model::Border border{};
    if (HasBorder(side)) {
        border = side;
    } else {
        border.style = model::kBorderNone;
        border.color = model::kAutoColor;
    }
    // The spacing is dropped so that the sample's layout does not depend on it.
    border.spacing = 0;
    return border;
}

// The laid-out cells of the page, in order, each with its rectangle on the page (twips).
void CollectCellRects(const layout::TBox& box, POINT origin, std::vector<RECT>& cells) {
    for (int i = 0; i < box.Count(); ++i) {
        const layout::TBox* sub = box.SubBox(i);
        if (!sub)
            continue;
        // A box's bounds are relative to the box around it, so the origins add up on the way down.
        const POINT at{origin.x + sub->Bounds.left, origin.y + sub->Bounds.top};
        if (sub->Kind == layout::BoxKind::Cell && !(sub->BoxFlags & layout::BoxFlag::RowEnd))
            cells.push_back(RECT{at.x, at.y, at.x + sub->Width(), at.y + sub->Height()});
        CollectCellRects(*sub, at, cells);
    }
}

}  // namespace

std::unique_ptr<model::TDoc> BuildBorderPreviewDocument(const model::BorderSet& sides, std::uint32_t shading, int width,
                                                        int height) {
    // Leaves room for two rows of at least one pixel: a height of 53 gives (53 - 50) / 2 = 1,
    // while 52 is refused.
    if (width <= 2 * kPreviewMargin || height <= 2 * kPreviewMargin + 2)
        return nullptr;
    auto doc = std::make_unique<model::TDoc>(true);
    doc->InitNewDocument();
    if (doc->ParagraphCount() == 0)
        return nullptr;
    // Set before the pixel conversions below, so that sizes are worked out at the zoom the picture
    // is painted at.
    doc->SetZoom(100, nullptr);
    // The page of a document no one edits: set on its only section.
    if (doc->SectionCount() == 0)
        return nullptr;
    model::PageSetup& page = doc->Section(0)->pageSetup;
    page.pageWidth = doc->PixelsToTwipsX(width);
    // Taller than the picture, so that the borders' widths, which the rows take beyond their
    // exact heights, never push the second row onto a page of its own.
    page.pageHeight = doc->PixelsToTwipsY(2 * height);
    page.leftMargin = page.rightMargin = doc->PixelsToTwipsX(kPreviewMargin);
    page.topMargin = page.bottomMargin = doc->PixelsToTwipsY(kPreviewMargin);
    page.headerDistance = page.footerDistance = 0;
    // Has to follow the changes to the page setup, before the table is laid out on it.
    doc->RecomputePageMetrics();

    const std::int32_t rowHeight = doc->PixelsToTwipsY((height - 2 * kPreviewMargin) / 2);
    const bool shaded = shading != kNoShading && shading != 0x80000000u;
    std::vector<model::TableRowRecord> rows(2);
    for (int r = 0; r < 2; ++r) {
        model::TableRowRecord& row = rows[static_cast<std::size_t>(r)];
        model::InitNewRowRecord(row, 1);
        // A negative height makes the row exactly that high, whatever its text needs.
        row.height = -rowHeight;
        model::TableCell& cell = row.cells[0];
        cell.borders[model::CellSide::Left] = CellBorderOf(sides.left);
        cell.borders[model::CellSide::Right] = CellBorderOf(sides.right);
        // The line between the rows is the bottom of the first cell and the top of the second;
        // both get the same border so that they agree.
        cell.borders[model::CellSide::Top] = CellBorderOf(r == 0 ? sides.top : sides.between);
        cell.borders[model::CellSide::Bottom] = CellBorderOf(r == 0 ? sides.between : sides.bottom);
        cell.shading = shaded ? (shading & 0xFFFFFF) : model::kAutoColor;
    }
    doc->SetCursor(0, 0, 0, 0);
    doc->InsertTable(2, 1, false, &rows);
    // Each row is its cell's paragraph and the row's end.
    for (const int cell : {0, 2}) {
        if (cell >= doc->ParagraphCount() || !doc->IsInTable(cell))
            return nullptr;
        editing::TypeTextArguments text;
        text.flags = editing::InsertFlag::Utf16;
        for (const char16_t c : std::u16string(u"    \u00B6")) {
            // The operation takes UTF-16 as bytes, low byte first: 00B6 goes in as B6, 00.
            text.text += static_cast<char>(c & 0xFF);
            text.text += static_cast<char>(c >> 8);
        }
        doc->SetCursor(cell, 0, 0, 0);
        doc->PerformOperation(editing::EditAction::TypeText, &text);
    }
    return doc;
}

bool PaintBorderPreviewPicture(model::TDoc& sample, TBitmap& picture, RECT hitRects[5]) {
    const int width = picture.GetWidth(), height = picture.GetHeight();
    if (width <= 0 || height <= 0)
        return false;
    TCanvas& canvas = *picture.GetCanvas();
    canvas.Brush()->SetColor(model::ColorManager().ActivePalette().Color(model::cePageBackground));
    canvas.FillRect(RECT{0, 0, width, height});
    // Painted as printing paints it: no table gridlines, text boundaries or other screen marks.
    const bool printerDrawing = sample.Switch(model::DocSwitch::PrinterDrawing);
    sample.SetSwitch(model::DocSwitch::PrinterDrawing, true);
    const POINT at{0, 0};
    const bool painted = layout::PaintDocumentFirstPage(sample, picture, false, true, &at);
    // Put back before the result is tested, so a failed painting restores the switch too.
    sample.SetSwitch(model::DocSwitch::PrinterDrawing, printerDrawing);
    if (!painted)
        return false;
    std::vector<RECT> cells;
    if (sample.pages.Count() > 0)
        CollectCellRects(*sample.pages.GetAs<layout::TPage>(0), POINT{0, 0}, cells);
    // The picture is still good without cells; the hit areas just stay as the caller set them.
    if (cells.empty())
        return true;
    // With one column, the first cell holds the table's top left corner and the last its bottom
    // right.
    const int l = sample.TwipsToPixelsX(cells.front().left), t = sample.TwipsToPixelsY(cells.front().top);
    const int r = sample.TwipsToPixelsX(cells.back().right), b = sample.TwipsToPixelsY(cells.back().bottom);
    const int middle = (t + b) / 2;
    // The outer areas reach 5 pixels to both sides of their line. For a table from (25, 25) to
    // (175, 125) the left one is {20, 25, 30, 125} and the one between is {29, 71, 175, 80}.
    hitRects[0] = {l - 5, t, l + 5, b};
    hitRects[1] = {l, t - 5, r, t + 5};
    hitRects[2] = {r - 5, t, r + 5, b};
    hitRects[3] = {l, b - 5, r, b + 5};
    hitRects[4] = {l + 4, middle - 4, r, middle + 5};
    return true;
}

void TBorderSpaceForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    // In the order of the distances array: left, top, right, bottom.
    static const char* const kNames[4] = {"LEdt", "TEdt", "REdt", "BEdt"};
    for (int i = 0; i < 4; ++i) {
        Fields[i] = FindComponentAs<TValEdit>(this, kNames[i]);
        if (Fields[i]) {
            Fields[i]->SetMin(0);
            // The fields count hundredths of a point, so the limit is 31 pt.
            Fields[i]->SetMax(3100);
            Fields[i]->SetSepDigits(2);
            Fields[i]->SetTailString(" pt");
        }
    }
}

bool TBorderSpaceForm::OkAccepted() {
    for (TValEdit* field : Fields)
        if (field->Text().empty() || !field->IsValid()) {
            field->Validate();
            return false;
        }
    return true;
}

bool ShowBorderSpacingDialog(std::int32_t distances[4]) {
    RegisterFormatDialogControls();
    RegisterClass(TBorderSpaceFormClass);
    std::unique_ptr<TBorderSpaceForm> form(CreateForm<TBorderSpaceForm>(nullptr));
    for (TValEdit* field : form->Fields)
        if (!field)
            return false;
    for (int i = 0; i < 4; ++i) {
        // The range check is off while loading, so a stored distance above 31 pt can be put in the
        // field, and is then restored for the user's input.
        const std::uint8_t check = form->Fields[i]->RangeCheck;
        form->Fields[i]->RangeCheck = 0;
        // Twips to hundredths of a point: 45 twips give 225, which is 2.25 pt.
        form->Fields[i]->SetValue(distances[i] * 100 / 20);
        form->Fields[i]->RangeCheck = check;
    }
    if (form->RunModal() != mrOk)
        return false;
    for (int i = 0; i < 4; ++i)
        distances[i] = static_cast<std::int32_t>(std::lround(form->Fields[i]->Value() * 20 / 100.0));
    return true;
}

bool ShowBordersDialog(std::uint16_t& borderSet, std::uint32_t& shading, bool mixed) {
    RegisterFormatDialogControls();
        RegisterClass(TBorderFormClass);
    std::unique_ptr<TBorderForm> form(CreateForm<TBorderForm>(nullptr));
    // Start and the handlers use these controls unchecked, so the dialog does not open without
    // them.
    if (!form->BorderWidthCmbBx || !form->BorderColorCmbBx || !form->ShadingCmbBox || !form->PaintBox || !form->SpaceBtn)
        return false;
    form->SetHelpTopic(226100);
    form->Start(borderSet, shading, mixed);
    if (form->RunModal() != mrOk)
        return false;
    const bool leftDefined = form->Working.left.style != kMixedStyle;
    const std::uint32_t chosenShading = form->ShadingCmbBox->Value();
    // With the borders still mixed and this shading value there is nothing to apply, so the result
    // is the same as for Cancel.
    if (!leftDefined && chosenShading == 0x80000000u)
        return false;
    // Borders left mixed keep the caller's set number, while the chosen shading is still handed
    // back.
    if (leftDefined)
        borderSet = model::InternBorderSet(form->Working);
    shading = chosenShading;
    return true;
}

}  // namespace dialogs
