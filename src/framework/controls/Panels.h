// Simple controls that dialogs and panels are built from: a surface its owner paints
// (TPaintBox), a picture or icon (TImage), a sunken or raised line or frame (TBevel), a windowed
// container with bevels and a centred caption (TPanel) and a windowless push button, flat or
// classic, with an optional drop-down arrow or owner-drawn glyph (TSpeedButton).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/controls/Controls.h"
#include "framework/graphics/Pictures.h"

extern const TClass TPaintBoxClass;
extern const TClass TImageClass;
extern const TClass TBevelClass;
extern const TClass TPanelClass;
extern const TClass TSpeedButtonClass;

// Registers the classes above for form resources.
void RegisterPanelClasses();

// The gap between a speed button's caption and its glyph: 4 pixels at 96 pixels per inch,
// scaled to the screen with the other interface measures at start-up.
extern int SpeedButtonGlyphSpacing;

class TPaintBox : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    const TClass* ClassType() const override { return &TPaintBoxClass; }
    TNotifyEvent OnPaint;

protected:
    void Paint(HDC dc) override;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    const TClass* ClassType() const override { return &TImageClass; }

    TPicture* Picture() const { return picture_.get(); }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    // An icon drawn instead of the picture's graphic; not owned.
    HICON Icon = nullptr;

    HPALETTE GetPalette();
    // Where the picture goes in the client area.
    RECT PictureRect();
    // Takes the picture's size (with AutoSize), opacity and palette after a change.
    void ApplyPicture();

protected:
    void Paint(HDC dc) override;
    // Asks the form to realise the graphic's changed palette; true when it had one to realise.
    bool RealizeGraphicPalette();

private:
    std::unique_ptr<TPicture> picture_;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
    bool transparent_ = false;
    bool painting_ = false;
};

enum TBevelShape : std::uint8_t { bsBox, bsFrame, bsTopLine, bsRect };

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* owner);
    const TClass* ClassType() const override { return &TBevelClass; }

    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape value);
    std::uint8_t Style = 0;  // 0 lowered, 1 raised

protected:
    void Paint(HDC dc) override;

private:
    TBevelShape shape_ = bsBox;
};

enum TPanelBevel : std::uint8_t { bvNone, bvLowered, bvRaised };

class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* owner);
    const TClass* ClassType() const override { return &TPanelClass; }

    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel value);
    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel value);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    // 0 none, 1 single (a sunken client edge).
    std::uint8_t BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(std::uint8_t value);
    std::uint8_t Alignment = 2;  // the caption is always centred

    // Draws width nested one-pixel frames, top-left and bottom-right in their colours, and
    // shrinks the rectangle by the width.
    static void DrawBevelFrame(TCanvas* canvas, RECT& rect, TColor topLeft, int width, TColor bottomRight);

protected:
    void FillCreateParams(TCreateParams& params) override;
    void AlignChildren(TControl* moving, RECT& rect) override;
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;

private:
    void Changed();

    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    std::uint8_t borderStyle_ = 0;
};

// Draws a glyph beside the caption in the rectangle, the caption's offsets given; returns the
// glyph's width.
using TDrawGlyphEvent = std::function<int(TObject* sender, const RECT& rect, POINT offsets)>;

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* owner);
    const TClass* ClassType() const override { return &TSpeedButtonClass; }

    // 0 up, 1 pressed, 2 down.
    std::uint8_t State() const { return state_; }
    bool Down() const { return down_; }
    void SetDown(bool value);
    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    bool MouseInControl() const { return mouseInControl_; }
    // Sends itself mouse enter or leave as the cursor is over it or not (flat buttons).
    void TrackMouseOver();
    void Click() override;

    bool NoPressOffset = false;
    bool DropDownArrow = false;
    TDrawGlyphEvent OnDrawGlyph;

protected:
    void ControlProc(TMessage& message) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Paint(HDC dc) override;

private:
    void Repaint();

    bool down_ = false;
    bool flat_ = false;
    std::uint8_t state_ = 0;
    bool mouseInControl_ = false;
    bool tracking_ = false;
};
