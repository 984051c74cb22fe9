/*
 * Keeps one reference-counted record per distinct font, pen or brush description, so that equal
 * objects share a single Windows handle. A setter copies the current key, changes a field and
 * hands the key to the manager, which finds or adds the record, notifies the owner and drops the
 * old record. Handles are made lazily in GetHandle and deleted with the last reference. The screen
 * facts kept here feed the default font key and the conversion between point sizes and heights.
 * When the system colours change, canvases must let go of their objects before the pen and brush
 * handles are deleted.
 */
#include "framework/graphics/Graphics.h"
#include "framework/graphics/TextScaling.h"

#include <algorithm>
#include <cstring>

#include "framework/Components.h"
#include "framework/Utf8.h"
#include "platform/Kernel.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"

namespace {

// The initial face and height are fallbacks: they stand when the metrics call fails or gives an
// empty face name. The device context is created once and kept for the life of the process, so
// callers of ScreenDC must not release it.
struct ScreenFacts {
    HDC dc = nullptr;
    std::u16string messageFace = u"Liberation Sans";
    int messageHeight = -12;
    ScreenFacts() {
        dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
        ReadMessageFont();
    }
    void ReadMessageFont() {
        NONCLIENTMETRICSW metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) &&
            metrics.lfMessageFont.lfFaceName[0]) {
            const char16_t* face = metrics.lfMessageFont.lfFaceName;
            // The search stops at LF_FACESIZE, so a name that fills the whole array without a
            // terminator is still read within bounds.
            messageFace.assign(face, std::find(face, face + LF_FACESIZE, u'\0'));
            messageHeight = metrics.lfMessageFont.lfHeight;
        }
    }
};

// A function-local static is built on first call, which lets static initialisers such as that of
// ScreenPixelsPerInch use it before main starts.
ScreenFacts& Screen() {
    static ScreenFacts facts;
    return facts;
}

// Without a device context, or when the device reports nothing useful, 96 is returned, so callers
// can divide by the result.
int InitialPixelsPerInch() {
    int ppi = Screen().dc ? GetDeviceCaps(Screen().dc, LOGPIXELSY) : 0;
    return ppi > 0 ? ppi : 96;
}

void (*g_deselectAllCanvases)() = nullptr;

// Keys are compared byte for byte, so every copy starts from zeroed memory and padding stays 0.
template <typename T>
T ZeroedCopy(const void* key) {
    T data;
    std::memset(static_cast<void*>(&data), 0, sizeof data);
    std::memcpy(static_cast<void*>(&data), key, sizeof data);
    // An adopted handle belongs to the record it came with. Clearing it here makes a changed
    // description create its own Windows object instead of claiming the same handle a second time.
    data.Handle = nullptr;
    return data;
}

template <typename T>
T ZeroedKey() {
    T data;
    std::memset(static_cast<void*>(&data), 0, sizeof data);
    return data;
}

// Built from the message font as it stands at the call. The size is doubled because the face is
// counted in 16-bit units, and the rest of the name stays zero so that equal faces compare equal.
TFontData DefaultFontKey() {
    auto key = ZeroedKey<TFontData>();
    key.Height = Screen().messageHeight;
    key.Charset = 1;  // DEFAULT_CHARSET
    const std::u16string& face = Screen().messageFace;
    std::memcpy(key.Name, face.data(), std::min<std::size_t>(face.size(), LF_FACESIZE) * 2);
    return key;
}

TPenData DefaultPenKey() {
    auto key = ZeroedKey<TPenData>();
    key.Width = 1;
    return key;
}

// The zeroed style byte equals bsSolid, so the default is a solid white brush.
TBrushData DefaultBrushKey() {
    auto key = ZeroedKey<TBrushData>();
    key.Color = clWhite;
    return key;
}

}  // namespace

int ScreenPixelsPerInch = InitialPixelsPerInch();

// Fonts that already exist keep their keys; only fonts made afterwards start from the newly read
// face and height. If the metrics call fails, the previous face and height stay in force.
void ReadScreenResolution() {
    ScreenPixelsPerInch = InitialPixelsPerInch();
    Screen().ReadMessageFont();
}

// Measures the letter A with the font reduced to 96 dpi and scales that height back up, so the
// result is a scaled 96 dpi measure and not the height the font has at the real resolution. At 144
// dpi a height of -18 is measured as -12, and a measured 15 becomes 23. A null or unreadable font
// gives 0.
int ScalingTextHeight(HFONT font) {
    LOGFONTW log{};
    if (!font || GetObjectW(font, sizeof log, &log) != static_cast<int>(sizeof log))
        return 0;
    const int ppi = ScreenPpi();
    log.lfHeight = MulDiv(log.lfHeight, 96, ppi);
    HFONT at96 = CreateFontIndirectW(&log);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, at96);
    SIZE size{};
    GetTextExtentPoint32W(dc, u"A", 1, &size);
    // The temporary font has to leave the device context before DeleteObject, because GDI does not
    // delete an object that is still selected.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(at96);
    return MulDiv(size.cy, ppi, 96);
}

// For a system colour only the low byte counts, as the index for GetSysColor. The answer holds for
// the moment of the call, so a handle built from it goes stale when the system colours change.
COLORREF ResolveColor(TColor color) {
    if (IsSystemColor(color))
        return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color);
}

HDC ScreenDC() { return Screen().dc; }

std::vector<RECT> RegionRects(HRGN region) {
    std::vector<RECT> rects;
    if (!region)
        return rects;
    // The first call only asks for the size in bytes, and the second fills a buffer of that size.
    // The rectangles follow the header, which holds their count.
    const DWORD size = GetRegionData(region, 0, nullptr);
    if (size < sizeof(RGNDATAHEADER))
        return rects;
    std::vector<std::uint8_t> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (GetRegionData(region, size, data) == 0)
        return rects;
    const auto* first = reinterpret_cast<const RECT*>(data->Buffer);
    rects.assign(first, first + data->rdh.nCount);
    return rects;
}

// Affects fonts created later and handles not yet made for the face "Default". A later
// ReadScreenResolution replaces both values whenever the system metrics can be read.
void SetMessageFont(const std::u16string& face, int height) {
    Screen().messageFace = face.substr(0, LF_FACESIZE);
    Screen().messageHeight = height;
}

const std::u16string& MessageFontFace() { return Screen().messageFace; }
int MessageFontHeight() { return Screen().messageHeight; }

// ---------------------------------------------------------------------------------------------
// TResourceMan

TResourceMan& FontManager() {
    // Each manager is created on first use, so fonts constructed during static start-up find it
    // ready. The key size given here decides how many bytes are hashed, compared and copied.
    static TResourceMan manager(sizeof(TFontData));
    return manager;
}

TResourceMan& PenManager() {
    static TResourceMan manager(sizeof(TPenData));
    return manager;
}

TResourceMan& BrushManager() {
    static TResourceMan manager(sizeof(TBrushData));
    return manager;
}

// Rotates the 16-bit hash left by five and mixes in the next byte, so the order of bytes matters:
// the bytes 1, 2 give 1, then 32 xor 2 = 34. Equal hashes do not prove equal keys, so Allocate
// also compares the bytes.
std::uint16_t TResourceMan::HashKey(const void* key, int size) {
    auto bytes = static_cast<const unsigned char*>(key);
    std::uint16_t hash = 0;
    for (int i = 0; i < size; ++i) {
        hash = static_cast<std::uint16_t>((hash << 5) | (hash >> 11));
        hash ^= bytes[i];
    }
    return hash;
}

// Returns a record with one reference added for the caller, who must balance it with Release. The
// key's Handle takes part in the comparison, so a description with an adopted handle never matches
// one that has yet to be created.
TResource* TResourceMan::Allocate(const void* key) {
    std::uint16_t hash = HashKey(key, keySize_);
    TResource* found = head_;
    while (found && !(found->Hash == hash && std::memcmp(found->Key, key, static_cast<std::size_t>(keySize_)) == 0))
        found = found->Next;
    if (!found) {
        found = new TResource;
        std::memcpy(found->Key, key, static_cast<std::size_t>(keySize_));
        // Each key type starts with its Handle. It is null for an ordinary description, leaving
        // the object to GetHandle, and set when SetHandle adopts a font.
        std::memcpy(&found->Handle, key, sizeof(HGDIOBJ));
        found->Hash = hash;
        found->Next = head_;
        head_ = found;
    }
    ++found->RefCount;
    return found;
}

// Null is accepted. With the last reference the record is unlinked before it is deleted, so the
// list never holds a dangling entry, and its Windows object goes with it, adopted or created.
void TResourceMan::Release(TResource* resource) {
    if (!resource || --resource->RefCount > 0)
        return;
    for (TResource** link = &head_; *link; link = &(*link)->Next) {
        if (*link == resource) {
            *link = resource->Next;
            break;
        }
    }
    if (resource->Handle)
        DeleteObject(resource->Handle);
    delete resource;
}

// The new record is taken before the old one is released. If the key is unchanged both are the
// same record, whose count goes up and down again without reaching zero, and no notification is
// sent. Otherwise the old handle stays alive until the change handler has returned.
void TResourceMan::ChangeResource(TGraphicsObject* object, const void* key) {
    TResource* old = object->resource_;
    TResource* fresh = Allocate(key);
    object->resource_ = fresh;
    if (fresh != old)
        object->Changed();
    Release(old);
}

// Shares an existing record without a key lookup, adopted handle included. The record must come
// from this same manager, since Release searches only its own list.
void TResourceMan::AssignResource(TGraphicsObject* object, TResource* resource) {
    TResource* old = object->resource_;
    if (old == resource)
        return;
    ++resource->RefCount;
    object->resource_ = resource;
    object->Changed();
    Release(old);
}

void TResourceMan::FreeSysColorHandles() {
    for (TResource* r = head_; r; r = r->Next) {
        TColor color;
        // Reads the colour directly behind the handle, where TPenData and TBrushData both keep it.
        // TFontData has its height there, and a negative height would pass for a system colour, so
        // this must not be called on the font manager.
        std::memcpy(&color, r->Key + sizeof(HGDIOBJ), sizeof color);
        if (IsSystemColor(color) && r->Handle) {
            DeleteObject(r->Handle);
            // The record stays in the list with its references. A null handle makes the next
            // GetHandle build a new object with the current colour.
            r->Handle = nullptr;
        }
    }
}

int TResourceMan::Count() const {
    int n = 0;
    for (TResource* r = head_; r; r = r->Next)
        ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// TGraphicsObject

TGraphicsObject::TGraphicsObject(TResourceMan& manager, const void* defaultKey) : manager_(manager) {
    // Takes the record directly instead of through ChangeResource, because there is no old record
    // to release and nobody to notify during construction.
    resource_ = manager_.Allocate(defaultKey);
}

TGraphicsObject::~TGraphicsObject() { manager_.Release(resource_); }

void TGraphicsObject::Changed() {
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// TFont

namespace {
TFontData g_defaultFontKey;
// Rebuilt for each new font, so that a change of message font reaches fonts made later. Returning
// the address of a global is enough because Allocate copies the key's bytes before the next call
// overwrites them.
const void* FontDefault() {
    g_defaultFontKey = DefaultFontKey();
    return &g_defaultFontKey;
}
}  // namespace

TFont::TFont() : TGraphicsObject(FontManager(), FontDefault()) {}

namespace {

TFont* AsFont(TObject* object) { return static_cast<TFont*>(object); }

TPropInfo FontInteger(const char* name, std::int32_t (*get)(TObject*, int), void (*set)(TObject*, std::int32_t, int)) {
    TPropInfo prop{name, TTypeKind::Integer};
    prop.GetOrd = get;
    prop.SetOrd = set;
    return prop;
}

TPropInfo FontName() {
    TPropInfo prop{"Name", TTypeKind::String};
    prop.SetString = [](TObject* o, const std::string& v) { AsFont(o)->SetName(v); };
    prop.GetString = [](TObject* o) { return AsFont(o)->Name(); };
    return prop;
}

const char* const kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const TEnumInfo FontStyleEnum{kFontStyleNames, 4};

TPropInfo FontStyle() {
    TPropInfo prop{"Style", TTypeKind::Set, 1, false, &FontStyleEnum};
    prop.GetOrd = [](TObject* o, int) -> std::int32_t { return AsFont(o)->Style(); };
    // The mask keeps the four defined style bits. Stray bits would make a key that differs from an
    // equal-looking font and so break sharing.
    prop.SetOrd = [](TObject* o, std::int32_t v, int) { AsFont(o)->SetStyle(static_cast<TFontStyles>(v & 0x0F)); };
    return prop;
}

// Height and Size write the same key field, so whichever is set last wins. Size is converted with
// the screen resolution in force at that moment.
const TPropInfo kFontProps[] = {
    FontName(),
    FontInteger("Height", [](TObject* o, int) -> std::int32_t { return AsFont(o)->Height(); },
                [](TObject* o, std::int32_t v, int) { AsFont(o)->SetHeight(v); }),
    FontInteger("Size", [](TObject* o, int) -> std::int32_t { return AsFont(o)->Size(); },
                [](TObject* o, std::int32_t v, int) { AsFont(o)->SetSize(v); }),
    FontInteger("Color", [](TObject* o, int) { return static_cast<std::int32_t>(AsFont(o)->Color()); },
                [](TObject* o, std::int32_t v, int) { AsFont(o)->SetColor(static_cast<TColor>(v)); }),
    FontStyle(),
    FontInteger("Charset", [](TObject* o, int) -> std::int32_t { return AsFont(o)->Charset(); },
                [](TObject* o, std::int32_t v, int) { AsFont(o)->SetCharset(static_cast<std::uint8_t>(v)); }),
};

}  // namespace

const TClass TFontClass{"TFont", &TPersistentClass, nullptr, kFontProps, {}, {}};

const TClass* TFont::ClassType() const { return &TFontClass; }

// The length is bounded because a face of 32 units fills the array and leaves no terminator.
std::string TFont::Name() const {
    const TFontData& d = Data();
    std::size_t n = 0;
    while (n < LF_FACESIZE && d.Name[n])
        ++n;
    return WideToUtf8(std::u16string(d.Name, n));
}

void TFont::SetName(const std::string& name) { SetWideName(Utf8ToWide(name)); }

void TFont::SetWideName(const std::u16string& name) {
    if (name.empty())
        return;
    auto key = ZeroedCopy<TFontData>(resource_->Key);
    // Clears the tail of the old name. Otherwise a short name set over a longer one would leave
    // bytes behind, and two fonts with the same face would not share a record.
    std::memset(key.Name, 0, sizeof key.Name);
    // A longer face cannot be held by the key: it is cut to the 32 units LOGFONTW has room for.
    std::memcpy(key.Name, name.data(), std::min<std::size_t>(name.size(), LF_FACESIZE) * 2);
    SetData(key);
}

// Converts pixels to points and flips the sign, as character heights are negative. At 96 dpi a
// height of -13 gives 13 * 72 / 96 = 9.75, rounded to 10, and SetSize(10) leads back to -13.
int TFont::Size() const { return -MulDiv(Height(), 72, ScreenPixelsPerInch); }

void TFont::SetSize(int size) { SetHeight(-MulDiv(size, ScreenPixelsPerInch, 72)); }

void TFont::SetHeight(int height) {
    auto key = ZeroedCopy<TFontData>(resource_->Key);
    key.Height = height;
    SetData(key);
}

void TFont::SetStyle(TFontStyles style) {
    auto key = ZeroedCopy<TFontData>(resource_->Key);
    key.Style = style;
    SetData(key);
}

void TFont::SetCharset(std::uint8_t charset) {
    auto key = ZeroedCopy<TFontData>(resource_->Key);
    key.Charset = charset;
    SetData(key);
}

// The colour lives in the font object and not in the shared key, so fonts that differ only in
// colour use the same Windows font.
void TFont::SetColor(TColor color) {
    if (color_ == color)
        return;
    color_ = color;
    Changed();
}

TFontData TFont::GetData() const { return ZeroedCopy<TFontData>(resource_->Key); }

// Unlike the single-field setters, this passes the key's Handle through unchanged, which is how
// SetHandle gets a font adopted.
void TFont::SetData(const TFontData& data) { manager_.ChangeResource(this, &data); }

// Fills the key from the Windows font so that the getters describe it. A null or unreadable handle
// leaves the default key, making this a reset to the message font. Changing a property later drops
// the handle from the key and creates a new font from the description.
void TFont::SetHandle(HFONT handle) {
    TFontData key = DefaultFontKey();
    LOGFONTW lf;
    if (handle && GetObjectW(handle, sizeof lf, &lf) == static_cast<int>(sizeof lf)) {
        key.Height = lf.lfHeight;
        key.Style = static_cast<TFontStyles>((lf.lfWeight >= 700 ? fsBold : 0) | (lf.lfItalic == 1 ? fsItalic : 0) |
                                             (lf.lfUnderline == 1 ? fsUnderline : 0) |
                                             (lf.lfStrikeOut == 1 ? fsStrikeOut : 0));
        key.Charset = lf.lfCharSet;
        std::memcpy(key.Name, lf.lfFaceName, sizeof key.Name);
        key.Handle = handle;
    }
    SetData(key);
}

// The handle is stored in the shared record, so one creation serves every font with this key. It
// belongs to the record, and callers must not delete it.
HFONT TFont::GetHandle() {
    if (!resource_->Handle) {
        const TFontData& d = Data();
        LOGFONTW lf;
        lf.lfHeight = d.Height;
        lf.lfWeight = (d.Style & fsBold) ? 700 : 400;
        lf.lfItalic = (d.Style & fsItalic) ? 1 : 0;
        lf.lfUnderline = (d.Style & fsUnderline) ? 1 : 0;
        lf.lfStrikeOut = (d.Style & fsStrikeOut) ? 1 : 0;
        lf.lfCharSet = d.Charset;
        static const char16_t kDefault[] = u"Default";
        // The comparison includes the terminator, so only the exact name "Default" is replaced,
        // not longer names that begin with it. The replacement happens when the handle is made; a
        // handle that already exists keeps its old face.
        if (std::memcmp(d.Name, kDefault, sizeof kDefault) == 0) {
            const std::u16string& face = MessageFontFace();
            std::memcpy(lf.lfFaceName, face.data(), std::min<std::size_t>(face.size(), LF_FACESIZE) * 2);
        } else {
            std::memcpy(lf.lfFaceName, d.Name, sizeof lf.lfFaceName);
        }
        resource_->Handle = CreateFontIndirectW(&lf);
    }
    return static_cast<HFONT>(resource_->Handle);
}

// The record and the colour are transferred separately, so a source that differs in both triggers
// two change notifications.
void TFont::Assign(TPersistent* source) {
    if (auto font = dynamic_cast<TFont*>(source)) {
        manager_.AssignResource(this, font->resource_);
        SetColor(font->color_);
        return;
    }
    TGraphicsObject::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// TPen

namespace {
TPenData g_defaultPenKey = DefaultPenKey();
TBrushData g_defaultBrushKey = DefaultBrushKey();
}  // namespace

TPen::TPen() : TGraphicsObject(PenManager(), &g_defaultPenKey) {}

void TPen::SetColor(TColor color) {
    auto key = ZeroedCopy<TPenData>(resource_->Key);
    key.Color = color;
    manager_.ChangeResource(this, &key);
}

// Negative widths are ignored and the pen keeps its current width.
void TPen::SetWidth(int width) {
    if (width < 0)
        return;
    auto key = ZeroedCopy<TPenData>(resource_->Key);
    key.Width = width;
    manager_.ChangeResource(this, &key);
}

HPEN TPen::GetHandle() {
    if (!resource_->Handle) {
        LOGPEN lp;
        lp.lopnStyle = PS_SOLID;
        lp.lopnWidth.x = Width();
        // The key keeps the system colour itself and only the Windows pen gets the resolved value.
        // That is why FreeSysColorHandles can drop the handle without touching the key.
        lp.lopnColor = ResolveColor(Color());
        resource_->Handle = CreatePenIndirect(&lp);
    }
    return static_cast<HPEN>(resource_->Handle);
}

void TPen::Assign(TPersistent* source) {
    if (auto pen = dynamic_cast<TPen*>(source)) {
        manager_.AssignResource(this, pen->resource_);
        return;
    }
    TGraphicsObject::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// TBrush

TBrush::TBrush() : TGraphicsObject(BrushManager(), &g_defaultBrushKey) {}

void TBrush::SetColor(TColor color) {
    auto key = ZeroedCopy<TBrushData>(resource_->Key);
    key.Color = color;
    if (key.Style == bsClear)
        key.Style = bsSolid;
    manager_.ChangeResource(this, &key);
}

// Forcing white gives clear brushes one common key whatever colour they had before. The old colour
// is lost: a red brush made clear and then solid again is white.
void TBrush::SetStyle(std::uint8_t style) {
    auto key = ZeroedCopy<TBrushData>(resource_->Key);
    key.Style = style;
    if (style == bsClear)
        key.Color = clWhite;
    manager_.ChangeResource(this, &key);
}

HBRUSH TBrush::GetHandle() {
    if (!resource_->Handle) {
        LOGBRUSH lb;
        // The style goes to Windows unchanged, since bsSolid and bsClear have the same values as
        // BS_SOLID and BS_NULL.
        lb.lbStyle = Style();
        lb.lbColor = ResolveColor(Color());
        lb.lbHatch = 0;
        resource_->Handle = CreateBrushIndirect(&lb);
    }
    return static_cast<HBRUSH>(resource_->Handle);
}

void TBrush::Assign(TPersistent* source) {
    if (auto brush = dynamic_cast<TBrush*>(source)) {
        manager_.AssignResource(this, brush->resource_);
        return;
    }
    TGraphicsObject::Assign(source);
}

// ---------------------------------------------------------------------------------------------

void SetDeselectAllCanvasesHook(void (*hook)()) { g_deselectAllCanvases = hook; }
QUILLORA_SERVICE_PORT(SetDeselectAllCanvasesHook, g_deselectAllCanvases != nullptr);

// Deselection comes first because GDI refuses to delete pens and brushes that are selected into a
// device context. Fonts are left out, as their key holds no colour.
void FreeSysColorObjects() {
    if (g_deselectAllCanvases)
        g_deselectAllCanvases();
    PenManager().FreeSysColorHandles();
    BrushManager().FreeSysColorHandles();
}
