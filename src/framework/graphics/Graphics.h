// Fonts, pens and brushes as small value objects over shared, reference-counted GDI objects,
// the colour value that the drawing code passes around, and the screen facts captured once.
//
// Two objects that describe the same font, pen or brush share one record of their kind's
// TResourceMan and so one Windows object, made only when a canvas first asks for its handle.
#pragma once

#include <cstdint>
#include <type_traits>
#include <functional>
#include <string>
#include <vector>

#include "framework/Persistent.h"
#include "platform/Gdi.h"

// A signed 32-bit colour: the top bit marks a system colour (index in the low byte), anything
// else is a plain 0x00BBGGRR.
using TColor = std::int32_t;
inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
inline constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
inline constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
inline constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
inline constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;
inline constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
// Markers used by bitmaps: the default transparent colour, and "no transparent colour".
inline constexpr TColor clDefaultTransparent = 0x20000000;
inline constexpr TColor clNoTransparent = 0x1FFFFFFF;

constexpr bool IsSystemColor(TColor color) { return color < 0; }
// The plain RGB colour GDI is given for a colour value.
COLORREF ResolveColor(TColor color);

using TNotifyEvent = std::function<void(TObject* sender)>;

// Font styles: bit 0 bold, 1 italic, 2 underline, 3 strike-out.
using TFontStyles = std::uint8_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

inline constexpr std::uint8_t bsSolid = 0;
inline constexpr std::uint8_t bsClear = 1;

// Keys: the bytes that describe a shared object. Every byte not named is zero, so equal
// descriptions compare equal byte for byte.
struct TFontData {
    HGDIOBJ Handle = nullptr;
    std::int32_t Height = 0;
    TFontStyles Style = 0;
    std::uint8_t Charset = 0;
    char16_t Name[LF_FACESIZE] = {};
    std::uint8_t Reserved[2] = {};  // explicit padding: keys are compared byte for byte
};
struct TPenData {
    HGDIOBJ Handle = nullptr;
    TColor Color = 0;
    std::int32_t Width = 0;
};
struct TBrushData {
    HGDIOBJ Handle = nullptr;
    TColor Color = 0;
    std::uint8_t Style = 0;
    std::uint8_t Reserved[3] = {};  // explicit padding: keys are compared byte for byte
};
// The shared-object cache hashes and compares keys as bytes, so no key may hold padding whose
// value a copy leaves undefined.
static_assert(std::has_unique_object_representations_v<TFontData>);
static_assert(std::has_unique_object_representations_v<TPenData>);
static_assert(std::has_unique_object_representations_v<TBrushData>);

struct TResource {
    TResource* Next = nullptr;
    std::int32_t RefCount = 0;
    HGDIOBJ Handle = nullptr;
    std::uint16_t Hash = 0;
    // key bytes follow in Key, KeySize long
    alignas(TFontData) unsigned char Key[sizeof(TFontData)] = {};
};

class TGraphicsObject;

class TResourceMan {
public:
    explicit TResourceMan(int keySize) : keySize_(keySize) {}
    int KeySize() const { return keySize_; }
    TResource* Allocate(const void* key);
    void Release(TResource* resource);
    void ChangeResource(TGraphicsObject* object, const void* key);
    void AssignResource(TGraphicsObject* object, TResource* resource);
    void FreeSysColorHandles();
    // Records alive, for callers that check sharing.
    int Count() const;

    static std::uint16_t HashKey(const void* key, int size);

private:
    TResource* head_ = nullptr;
    int keySize_;
};

TResourceMan& FontManager();
TResourceMan& PenManager();
TResourceMan& BrushManager();

class TGraphicsObject : public TPersistent {
public:
    ~TGraphicsObject() override;
    TNotifyEvent OnChange;
    TResource* Resource() const { return resource_; }
    virtual void Changed();

protected:
    TGraphicsObject(TResourceMan& manager, const void* defaultKey);
    TResourceMan& manager_;
    TResource* resource_ = nullptr;
    friend class TResourceMan;
};

extern const TClass TFontClass;

class TFont : public TGraphicsObject {
public:
    TFont();
    // Published: Name, Height, Size, Color, Style and Charset, for "Font.Height = -13" in forms.
    const TClass* ClassType() const override;
    const TFontData& Data() const { return *reinterpret_cast<const TFontData*>(resource_->Key); }

    std::string Name() const;
    void SetName(const std::string& name);
    void SetWideName(const std::u16string& name);
    int Size() const;
    void SetSize(int size);
    int Height() const { return Data().Height; }
    void SetHeight(int height);
    TFontStyles Style() const { return Data().Style; }
    void SetStyle(TFontStyles style);
    std::uint8_t Charset() const { return Data().Charset; }
    void SetCharset(std::uint8_t charset);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontData GetData() const;
    void SetData(const TFontData& data);
    // Adopts an existing Windows font: the record that first gets it deletes it at its end.
    void SetHandle(HFONT handle);
    HFONT GetHandle();
    void Assign(TPersistent* source) override;

private:
    TColor color_ = clWindowText;
};

class TPen : public TGraphicsObject {
public:
    TPen();
    const TPenData& Data() const { return *reinterpret_cast<const TPenData*>(resource_->Key); }
    TColor Color() const { return Data().Color; }
    void SetColor(TColor color);
    int Width() const { return Data().Width; }
    void SetWidth(int width);
    HPEN GetHandle();
    void Assign(TPersistent* source) override;
};

class TBrush : public TGraphicsObject {
public:
    TBrush();
    const TBrushData& Data() const { return *reinterpret_cast<const TBrushData*>(resource_->Key); }
    TColor Color() const { return Data().Color; }
    // A clear brush given a colour becomes solid.
    void SetColor(TColor color);
    std::uint8_t Style() const { return Data().Style; }
    // Clear also makes the colour white.
    void SetStyle(std::uint8_t style);
    HBRUSH GetHandle();
    void Assign(TPersistent* source) override;
};

// Screen facts, captured on first use. ScreenPixelsPerInch is a plain variable so that the
// start-up code (and tests) can set the resolution the interface is scaled for.
extern int ScreenPixelsPerInch;
// The screen's pixels per inch, 96 before they are known.
inline int ScreenPpi() { return ScreenPixelsPerInch > 0 ? ScreenPixelsPerInch : 96; }
// Reads the screen's resolution and message font again: the back end learns them only once it
// has started, after the static start-up that first set them. Called before any form is made.
void ReadScreenResolution();
HDC ScreenDC();
// The message font's face and height, used for new fonts and for the face "Default": the
// system's non-client metrics at start-up, or what the shell sets.
void SetMessageFont(const std::u16string& face, int height);
const std::u16string& MessageFontFace();
int MessageFontHeight();  // as a font's height: negative for a character height

// The rectangles a region is made of, top to bottom; none for a null or empty region.
std::vector<RECT> RegionRects(HRGN region);

// Called when the system colours change: canvases deselect their objects, then pens and brushes
// of system colours drop their Windows objects so the next use picks up the new colours.
void FreeSysColorObjects();
// Canvases register a deselect hook here (the canvas unit owns the list of live canvases).
void SetDeselectAllCanvasesHook(void (*hook)());
