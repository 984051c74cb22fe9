/*
 * Draws five simple controls on a canvas: an owner-painted box, a picture, a bevel, a panel that
 * holds other controls and a button without a window of its own. Their setters store a value and
 * then invalidate, realign or recreate the window as the change demands, and Paint() works from
 * the stored state. The picture control routes its picture's changes and its own setters through
 * ApplyPicture(), which settles size and opacity. The button runs a small state machine from mouse
 * messages, with 0 for up, 1 for pressed and 2 for held down, and its painting follows that state.
 */
#include "framework/controls/Panels.h"

#include <algorithm>
#include <cstdlib>

#include "framework/graphics/Bitmaps.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/Resample.h"
#include "framework/Themes.h"
#include "platform/GdiText.h"
#include "platform/SysColors.h"

// Pixels between a button's caption and its arrow or glyph, shared by all speed buttons.
int SpeedButtonGlyphSpacing = 4;

namespace {

// The top bit marks the low bits as a system colour index instead of an RGB value: index 15, the
// button face, becomes 0x8000000F.
constexpr TColor SystemColor(int index) {
    return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index));
}

// The count in each enum description is written by hand and must follow its name table.
const char* const kBevelShapeNames[] = {"bsBox", "bsFrame", "bsTopLine", "bsRect"};
const TEnumInfo BevelShapeEnum{kBevelShapeNames, 4};
const char* const kPanelBevelNames[] = {"bvNone", "bvLowered", "bvRaised"};
const TEnumInfo PanelBevelEnum{kPanelBevelNames, 3};

// A published ordinal property read and written through the class's accessors.
template <typename C, typename V, V (C::*Get)() const, void (C::*Set)(V)>
TPropInfo AccessorProperty(const char* name, TTypeKind kind, const TEnumInfo* type) {
    // The accessors are template arguments, so the lambdas capture nothing. Writing goes through
    // the setter, which means a property read from a form also triggers its realignment and
    // repainting.
    TPropInfo prop{name, kind};
    prop.Width = static_cast<int>(sizeof(V));
    prop.Signed = false;
    prop.Enum = type;
    prop.GetOrd = [](TObject* o, int) { return static_cast<std::int32_t>((static_cast<C*>(o)->*Get)()); };
    prop.SetOrd = [](TObject* o, std::int32_t v, int) { (static_cast<C*>(o)->*Set)(static_cast<V>(v)); };
    return prop;
}

const TPropInfo kPaintBoxProps[] = {NotifyEventField<&TPaintBox::OnPaint>("OnPaint")};
const TPropInfo kImageProps[] = {
    AccessorProperty<TImage, bool, &TImage::AutoSize, &TImage::SetAutoSize>("AutoSize", TTypeKind::Enumeration,
                                                                           &BooleanEnum),
    AccessorProperty<TImage, bool, &TImage::Center, &TImage::SetCenter>("Center", TTypeKind::Enumeration,
                                                                       &BooleanEnum),
};
const TPropInfo kBevelProps[] = {
    AccessorProperty<TBevel, TBevelShape, &TBevel::Shape, &TBevel::SetShape>("Shape", TTypeKind::Enumeration,
                                                                            &BevelShapeEnum),
};
const TPropInfo kPanelProps[] = {
    AccessorProperty<TPanel, TPanelBevel, &TPanel::BevelInner, &TPanel::SetBevelInner>(
        "BevelInner", TTypeKind::Enumeration, &PanelBevelEnum),
    AccessorProperty<TPanel, TPanelBevel, &TPanel::BevelOuter, &TPanel::SetBevelOuter>(
        "BevelOuter", TTypeKind::Enumeration, &PanelBevelEnum),
};

// The two colours of a raised (highlight top-left) or lowered bevel.
void BevelColors(bool raised, TColor& topLeft, TColor& bottomRight) {
    // A lowered bevel is the raised one with the two colours exchanged, as if the light still came
    // from the top left.
    topLeft = SystemColor(raised ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    bottomRight = SystemColor(raised ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
}

void PolylineOf(TCanvas* canvas, std::initializer_list<POINT> points) {
    // The canvas takes the index of the last point, not the number of points: three points pass 2.
    canvas->Polyline(points.begin(), static_cast<int>(points.size()) - 1);
}

// The polyline (left, bottom) → (left, top) → (right, top) in the top-left colour and
// (right, top) → (right, bottom) → (left, bottom) in the bottom-right colour.
void BevelRect(TCanvas* canvas, const RECT& r, TColor topLeft, TColor bottomRight) {
    // A GDI polyline leaves out its last point. The first path stops short of the top right
    // corner, where the second starts, and the second stops short of the bottom left corner, which
    // the first has drawn, so no corner stays open.
    canvas->Pen()->SetColor(topLeft);
    PolylineOf(canvas, {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}});
    canvas->Pen()->SetColor(bottomRight);
    PolylineOf(canvas, {{r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}});
}

}  // namespace

const TClass TPaintBoxClass{"TPaintBox", &TGraphicControlClass, &CreateComponent<TPaintBox>, kPaintBoxProps, {}, {}};
const TClass TImageClass{"TImage", &TGraphicControlClass, &CreateComponent<TImage>, kImageProps, {}, {}};
const TClass TBevelClass{"TBevel", &TGraphicControlClass, &CreateComponent<TBevel>, kBevelProps, {}, {}};
const TClass TPanelClass{"TPanel", &TCustomControlClass, &CreateComponent<TPanel>, kPanelProps, {}, {}};
const TClass TSpeedButtonClass{"TSpeedButton", &TGraphicControlClass, &CreateComponent<TSpeedButton>, {}, {}, {}};

void RegisterPanelClasses() {
    static const TClass* const kClasses[] = {&TPaintBoxClass, &TImageClass, &TBevelClass, &TPanelClass, &TSpeedButtonClass};
    RegisterClasses(kClasses, static_cast<int>(std::size(kClasses)));
}

// ---- TPaintBox

void TPaintBox::Paint(HDC) {
    // Font and brush colour are set again before every call of the handler, so what an earlier
    // call left in them does not carry over.
    Canvas.Font()->Assign(&Font);
    Canvas.Brush()->SetColor(Color);
    if (OnPaint)
        OnPaint(this);
}

// ---- TImage

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    // A change inside the picture, such as a new graphic, reaches the control through this
    // handler.
    picture_->OnChange = [this](TObject*) { ApplyPicture(); };
}

TImage::~TImage() {
    // The picture is destroyed after this body has run; without its handler it cannot call back
    // into a control that is being taken down.
    picture_->OnChange = nullptr;
}

void TImage::SetAutoSize(bool value) {
    autoSize_ = value;
    ApplyPicture();
}

void TImage::SetStretch(bool value) {
    if (value == stretch_)
        return;
    stretch_ = value;
    ApplyPicture();
}

void TImage::SetCenter(bool value) {
    if (value == center_)
        return;
    center_ = value;
    ApplyPicture();
}

void TImage::SetTransparent(bool value) {
    if (value == transparent_)
        return;
    transparent_ = value;
    ApplyPicture();
}

HPALETTE TImage::GetPalette() {
    TGraphic* graphic = picture_->Graphic();
    return graphic ? graphic->GetPalette() : nullptr;
}

RECT TImage::PictureRect() {
    // Stretching takes precedence over centring.
    if (stretch_)
        return ClientArea();
    const int w = picture_->GetWidth(), h = picture_->GetHeight();
    if (center_) {
        // The offset turns negative for a picture larger than the control, which cuts both sides
        // alike: a width of 100 and a picture of 140 give x = -20.
        int x = (Width() - w) / 2, y = (Height() - h) / 2;
        return {x, y, x + w, y + h};
    }
    return {0, 0, w, h};
}

void TImage::ApplyPicture() {
    const int w = picture_->GetWidth(), h = picture_->GetHeight();
    // An empty picture has no size and leaves the control's bounds alone. The resize comes before
    // the opacity test below, which compares with the new bounds.
    if (autoSize_ && w > 0 && h > 0)
        SetBounds(Left(), Top(), w, h);
    if (TGraphic* graphic = picture_->Graphic()) {
        graphic->SetTransparent(transparent_);
        // An opaque control must cover its whole area. A picture that is transparent, or smaller
        // than the control without stretching, lets what lies behind show through, so the trait is
        // taken away.
        bool smaller = !stretch_ && (w < Width() || h < Height());
        if (graphic->GetTransparent() || smaller)
            ControlTraits &= ~ctOpaque;
        else
            ControlTraits |= ctOpaque;
        if (RealizeGraphicPalette() && painting_)
            Update();
    } else {
        ControlTraits &= ~ctOpaque;
    }
    // Drawing the picture may itself report a change. Invalidating then would ask for another
    // paint from within the paint.
    if (!painting_)
        Invalidate();
}

bool TImage::RealizeGraphicPalette() {
    TGraphic* graphic = picture_->Graphic();
    // A hidden control leaves PaletteModified standing, so a later call can still deal with it.
    if (!Visible || !graphic || !graphic->PaletteModified)
        return false;
    if (graphic->GetPalette()) {
        TForm* form = ParentFormOf(this);
        // Only the active form is asked to realize its palette. During painting the message is
        // sent, so it is handled before drawing goes on; otherwise it is posted and waits its
        // turn.
        if (form && form->HasWindow() && GetActiveWindow() == form->Handle()) {
            if (painting_)
                SendMessageW(form->Handle(), WM_QUERYNEWPALETTE, 0, 0);
            else
                PostMessageW(form->Handle(), WM_QUERYNEWPALETTE, 0, 0);
        }
        graphic->PaletteModified = false;
        return true;
    }
    graphic->PaletteModified = false;
    return false;
}

void TImage::Paint(HDC dc) {
    TGraphic* graphic = picture_->Graphic();
    // Without a graphic the plain icon handle is drawn in the corner, if there is one.
    if (!graphic) {
        if (Icon)
            DrawIcon(dc, 0, 0, Icon);
        return;
    }
    // Tells ApplyPicture() and RealizeGraphicPalette() that they are being called from within a
    // paint.
    painting_ = true;
    const RECT dest = PictureRect();
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    // A destination of at most one pixel in either direction skips the scaled copy and takes the
    // direct branches below.
    if ((dw != graphic->GetWidth() || dh != graphic->GetHeight()) && dw > 1 && dh > 1) {
        // A halftone copy of the destination size; the picture's own graphic stays as it is.
        TBitmap source;
        if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
            source.Assign(bitmap);
            source.SetPixelFormat(pf24bit);
        } else {
            // Other kinds of graphic are first drawn onto a bitmap at their natural size, because
            // StretchInto() works from one bitmap to another.
            source.SetPixelFormat(pf24bit);
            source.SetSize(graphic->GetWidth(), graphic->GetHeight());
            source.GetCanvas()->Draw(0, 0, graphic);
        }
        TBitmap stretched;
        stretched.SetPixelFormat(pf24bit);
        stretched.SetSize(dw, dh);
        TBitmap::StretchInto(&source, &stretched);
        Canvas.Draw(dest.left, dest.top, &stretched);
    } else if (Icon) {
        DrawIcon(dc, dest.left, dest.top, Icon);
    } else {
        Canvas.Draw(dest.left, dest.top, graphic);
    }
    painting_ = false;
}

// ---- TBevel

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    Cursor = 1;
}

void TBevel::SetShape(TBevelShape value) {
    if (value == shape_)
        return;
    shape_ = value;
    Invalidate();
}

void TBevel::Paint(HDC) {
    const int w = Width(), h = Height();
    if (shape_ == bsRect) {
        // Framed with the brush, so the bevel colours and the pen play no part in this shape.
        Canvas.FrameRect(ClientArea());
        return;
    }
    Canvas.Pen()->SetWidth(1);
    TColor topLeft, bottomRight;
    BevelColors(Style == 1, topLeft, bottomRight);
    switch (shape_) {
    case bsBox:
        // The lines go through their end coordinates, so the last visible column and row are w - 1
        // and h - 1.
        BevelRect(&Canvas, {0, 0, w - 1, h - 1}, topLeft, bottomRight);
        break;
    case bsFrame:
        // Two outlines one pixel apart make a groove or a ridge. The second must come last because
        // they cross: in a 20 by 10 bevel, the pixels (18, 1) and (1, 8) take its colour.
        BevelRect(&Canvas, {1, 1, w - 1, h - 1}, bottomRight, bottomRight);
        BevelRect(&Canvas, {0, 0, w - 2, h - 2}, topLeft, topLeft);
        break;
    case bsTopLine:
        Canvas.Pen()->SetColor(topLeft);
        Canvas.MoveTo(0, 0);
        // LineTo() stops before its end point, so aiming at w fills the row up to w - 1.
        Canvas.LineTo(w, 0);
        Canvas.Pen()->SetColor(bottomRight);
        Canvas.MoveTo(0, 1);
        Canvas.LineTo(w, 1);
        break;
    default:
        break;
    }
}

// ---- TPanel

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
    // With themes on, Paint() does not fill the middle of the panel, so it cannot claim to be
    // opaque and lets the parent's background through instead.
    ControlTraits = ThemesOn() ? (ctContainer | ctCaptureMouse | ctClicks | ctDoubleClicks | ctParentBackground)
                               : (ctContainer | ctCaptureMouse | ctClicks | ctOpaque | ctDoubleClicks);
    SetColor(SystemColor(COLOR_BTNFACE));
}

void TPanel::FillCreateParams(TCreateParams& params) {
    TCustomControl::FillCreateParams(params);
    if (borderStyle_ == 1) {
        // Style 1 is a sunken client edge, which takes the place of the plain border.
        params.ExStyle |= WS_EX_CLIENTEDGE;
        params.Style &= ~WS_BORDER;
    }
    // Without these class styles Windows does not redraw the whole panel when its size changes;
    // ControlProc() invalidates it on WM_WINDOWPOSCHANGED instead.
    params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TPanel::AlignChildren(TControl* moving, RECT& rect) {
    // The inset must match the rings that Paint() draws, or aligned children would cover them. A
    // border of 2 with both bevels on at width 1 gives 2 + 1 + 1 = 4 pixels a side.
    int inset = borderWidth_;
    if (bevelOuter_ != bvNone)
        inset += bevelWidth_;
    if (bevelInner_ != bvNone)
        inset += bevelWidth_;
    InflateRect(&rect, -inset, -inset);
    TCustomControl::AlignChildren(moving, rect);
}

void TPanel::Changed() {
    // Bevel and border sizes enter the inset of AlignChildren(), so the children are placed again
    // as well as the panel redrawn.
    Rearrange();
    Invalidate();
}

void TPanel::SetBevelInner(TPanelBevel value) {
    bevelInner_ = value;
    Changed();
}

void TPanel::SetBevelOuter(TPanelBevel value) {
    bevelOuter_ = value;
    Changed();
}

void TPanel::SetBevelWidth(int value) {
    // A negative width would turn the inset outwards and push children over the panel's edge.
    bevelWidth_ = std::max(value, 0);
    Changed();
}

void TPanel::SetBorderWidth(int value) {
    borderWidth_ = std::max(value, 0);
    Changed();
}

void TPanel::SetBorderStyle(std::uint8_t value) {
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    // The border is part of the window's creation styles, so an existing window has to be made
    // again. Without one, FillCreateParams() picks the value up later.
    if (HasWindow())
        RecreateWindow();
}

void TPanel::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case CM_TEXTCHANGED:
        Invalidate();
        break;
    case WM_WINDOWPOSCHANGED:
        Invalidate();
        TCustomControl::ControlProc(message);
        break;
    default:
        TCustomControl::ControlProc(message);
    }
}

// Draws width nested rings and leaves rect as the area inside them, ready for the next ring: {0,
// 0, 100, 50} with a width of 2 comes back as {2, 2, 98, 48}. A width of 0 draws nothing and
// leaves rect as it was.
void TPanel::DrawBevelFrame(TCanvas* canvas, RECT& rect, TColor topLeft, int width, TColor bottomRight) {
    canvas->Pen()->SetWidth(1);
    // Right and bottom are exclusive in a rectangle, but the lines need the last pixel itself;
    // both are put back after the loop.
    --rect.right;
    --rect.bottom;
    for (int i = 0; i < width; ++i) {
        canvas->Pen()->SetColor(topLeft);
        PolylineOf(canvas, {{rect.left, rect.bottom}, {rect.left, rect.top}, {rect.right, rect.top}});
        canvas->Pen()->SetColor(bottomRight);
        // The path runs one pixel past the left edge because the last point is not drawn. The
        // bottom left corner thus takes the bottom-right colour.
        PolylineOf(canvas, {{rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left - 1, rect.bottom}});
        InflateRect(&rect, -1, -1);
    }
    ++rect.right;
    ++rect.bottom;
}

void TPanel::Paint(HDC) {
    RECT rect = ClientArea();
    TColor topLeft, bottomRight;
    if (bevelOuter_ != bvNone) {
        BevelColors(bevelOuter_ == bvRaised, topLeft, bottomRight);
        DrawBevelFrame(&Canvas, rect, topLeft, bevelWidth_, bottomRight);
    }
    // The border is a ring in the panel's own colour, drawn between the two bevels; rect shrinks
    // with each ring.
    DrawBevelFrame(&Canvas, rect, Color, borderWidth_, Color);
    if (bevelInner_ != bvNone) {
        BevelColors(bevelInner_ == bvRaised, topLeft, bottomRight);
        DrawBevelFrame(&Canvas, rect, topLeft, bevelWidth_, bottomRight);
    }
    if (!ThemesOn()) {
        Canvas.Brush()->SetColor(Color);
        Canvas.FillRect(rect);
    }
    std::u16string caption = GetTextW();
    if (!caption.empty()) {
        Canvas.Font()->Assign(&Font);
        Canvas.Brush()->SetStyle(bsClear);
        // DrawTextW centres vertically only for single-line text, a flag not given here, so the
        // rectangle itself is moved. Between 10 and 50, a text 16 high gets top (10 + 50 - 16) / 2
        // = 22 and bottom 38.
        const int height = Canvas.TextHeight();
        rect.top = (rect.top + rect.bottom - height) / 2;
        rect.bottom = rect.top + height;
        DrawTextW(Canvas.GetHandle(), caption.c_str(), static_cast<int>(caption.size()), &rect,
                  DT_EXPANDTABS | DT_VCENTER | DT_CENTER);
    }
}

// ---- TSpeedButton

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
    // ctClicks, which the panel has, is left out here: MouseUp() calls Click() itself.
    ControlTraits = ctCaptureMouse | ctOpaque | ctDoubleClicks;
}

void TSpeedButton::Repaint() {
    // Invalidating alone would wait for the next paint message; the update shows the new look at
    // once.
    Invalidate();
    Update();
}

void TSpeedButton::SetDown(bool value) {
    if (value == down_)
        return;
    down_ = value;
    if (value) {
        if (state_ == 0)
            Invalidate();
        state_ = 2;
    } else {
        // Releasing goes straight to the raised state, even in the middle of a press.
        state_ = 0;
        Repaint();
    }
}

void TSpeedButton::SetFlat(bool value) {
    if (value == flat_)
        return;
    flat_ = value;
    // A flat button leaves its background unfilled when themes are off, so what lies behind it
    // must be painted first.
    if (value)
        ControlTraits &= ~ctOpaque;
    else
        ControlTraits |= ctOpaque;
    Invalidate();
}

void TSpeedButton::Click() {
    TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    // A button that is held down keeps state 2 while the mouse is pressed on it. Tracking starts
    // in either case, so its release still counts as a click.
    if (!down_) {
        state_ = 1;
        Invalidate();
    }
    tracking_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!tracking_)
        return;
    // While tracking, the captured mouse also reports positions outside the button. Dragging off
    // raises it and coming back presses it again, and it is redrawn only when the state changes.
    std::uint8_t state;
    if (down_)
        state = 2;
    else
        state = x >= 0 && x < Width() && y >= 0 && y < Height() ? 1 : 0;
    if (state != state_) {
        state_ = state;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!tracking_)
        return;
    tracking_ = false;
    const bool inside = x >= 0 && x < Width() && y >= 0 && y < Height();
    if (!down_)
        state_ = 0;
    // Cleared first and then found out again by TrackMouseOver(), which does so for flat buttons;
    // others wait for the next enter message.
    mouseInControl_ = false;
    // A pointer dragged off needs no redraw here, since MouseMove() has already shown the button
    // raised. A button held down is still in state 2 and looks the same.
    if (inside && state_ != 1 && state_ != 2)
        Invalidate();
    TrackMouseOver();
    // The click comes last, when the state has settled, so the handler finds the button no longer
    // tracking.
    if (inside)
        Click();
}

void TSpeedButton::TrackMouseOver() {
    if (!flat_)
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    // Sent as an ordinary enter or leave message, so ControlProc() updates the hover flag and
    // repaints as it does for real ones.
    Deliver(FindControlAtPoint(cursor, false) == this ? CM_MOUSEENTER : CM_MOUSELEAVE);
}

void TSpeedButton::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case CM_MOUSEENTER:
        TGraphicControl::ControlProc(message);
        // The flag is set before the repaint, because Paint() chooses the hover look from it.
        mouseInControl_ = true;
        Repaint();
        break;
    case CM_MOUSELEAVE:
        TGraphicControl::ControlProc(message);
        mouseInControl_ = false;
        Repaint();
        break;
    case CM_TEXTCHANGED:
        Invalidate();
        break;
    default:
        TGraphicControl::ControlProc(message);
    }
}

// The background is drawn first and narrows rect to the area left for content; arrow, glyph and
// caption are then placed in that area, shifted by the press offset.
void TSpeedButton::Paint(HDC dc) {
    Canvas.Font()->Assign(&Font);
    int offsetX = 0, offsetY = 0;
    RECT rect = ClientArea();
    const bool pressed = state_ == 1 || state_ == 2;
    if (ThemesOn()) {
        // Themed button parts can be partly transparent, so the parent's background goes
        // underneath first.
        if (Parent() && Parent()->HasWindow())
            ThemeServices->DrawParentBackground(Parent()->Handle(), dc, &rect, false, nullptr);
        // 3 is pressed, 2 is hot and 1 is normal; a press wins over hovering.
        int themeState = pressed ? 3 : mouseInControl_ ? 2 : 1;
        TThemedElementDetails details =
            flat_ ? TThemeServices::ToolbarDetails(themeState) : TThemeServices::ButtonDetails(themeState);
        ThemeServices->DrawElement(dc, details, rect, nullptr);
        rect = ThemeServices->GetContentRect(dc, details, rect);
        if (themeState == 3 && !NoPressOffset)
            offsetX = 1;
    } else {
        if (flat_) {
            if (pressed || down_)
                DrawEdge(Canvas.GetHandle(), &rect, BDR_SUNKENOUTER, BF_RECT);
            else if (mouseInControl_)
                DrawEdge(Canvas.GetHandle(), &rect, BDR_RAISEDINNER, BF_RECT);
            // The edge takes up one pixel whether or not it is drawn, so the content does not jump
            // when the pointer enters.
            InflateRect(&rect, -1, -1);
        } else {
            // DFCS_ADJUSTRECT makes the call itself shrink rect to the inside of the frame.
            DrawFrameControl(Canvas.GetHandle(), &rect, DFC_BUTTON,
                             DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pressed ? DFCS_PUSHED : 0));
        }
        if (pressed) {
            if (state_ == 2 && (!flat_ || !mouseInControl_)) {
                // The checkered look of a button held down.
                const TColor highlight = SystemColor(COLOR_BTNHIGHLIGHT);
                // The start column alternates from row to row. With left at 2, row 2 colours 2, 4,
                // 6 and row 3 colours 3, 5, 7.
                for (int y = rect.top; y < rect.bottom; ++y)
                    for (int x = rect.left + ((rect.left ^ y) & 1); x < rect.right; x += 2)
                        Canvas.SetPixel(x, y, highlight);
            }
            if (!NoPressOffset)
                offsetX = offsetY = 1;
        }
    }

    std::u16string caption = GetTextW();
    const int textWidth = caption.empty() ? 0 : Canvas.TextWidthW(caption);
    int glyph = 0;
    if (DropDownArrow) {
        int a = ScaleToScreenDpi(7);
        // An odd width gives the arrow a single middle pixel for its tip: a scaled size of 10
        // becomes 11.
        if (a % 2 == 0)
            ++a;
        glyph = a;
        const int spacing = a > 0 ? SpeedButtonGlyphSpacing : 0;
        // Caption, gap and arrow are centred as one group. In a rectangle from 0 to 100, a caption
        // of 39, a gap of 4 and an arrow of 7 leave 25 on either side: the caption starts at 25
        // and the arrow at 100 - 25 - 7 = 68.
        const int left = rect.right - (rect.right - rect.left - textWidth - spacing - a) / 2 - a + offsetX;
        const int top = (rect.top + rect.bottom - a) / 2 + offsetY;
        Canvas.Brush()->SetColor(SystemColor(COLOR_BTNTEXT));
        // Each row is two pixels narrower than the one above. With a = 7 the rows 3 to 6 have
        // widths 7, 5, 3 and 1, a triangle pointing down.
        for (int r = a / 2; r < a; ++r) {
            const int half = a - 1 - r;
            Canvas.FillRect({left + a / 2 - half, top + r, left + a / 2 + half + 1, top + r + 1});
        }
    } else if (OnDrawGlyph) {
        // The handler draws the glyph and returns its width, which the caption makes room for; 0
        // leaves the caption centred on its own.
        glyph = OnDrawGlyph(this, rect, POINT{offsetX, offsetY});
    }
    if (!caption.empty()) {
        Canvas.Brush()->SetStyle(bsClear);
        const int y = offsetY + (rect.top + rect.bottom - Canvas.TextHeight()) / 2;
        // The same sum as for the arrow, so the room kept for the glyph lies to the right of the
        // caption.
        const int x = offsetX + (rect.left + rect.right - textWidth - (glyph > 0 ? SpeedButtonGlyphSpacing : 0) - glyph) / 2;
        Canvas.TextOutW(x, y, caption);
    }
}
