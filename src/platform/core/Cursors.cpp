// Cursors and icons: the system's shared ones by id, the program's cursors from its resources,
// icons made from bitmaps, and the current cursor.

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>
#include <map>
#include <utility>
#include <mutex>

#include "platform/Kernel.h"
#include "platform/PixelArt.h"
#include "platform/backend/Backend.h"
#include "platform/core/HandleTable.h"
#include "platform/dialogs/DialogGlyphs.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::user {
namespace {

class IconObject : public HandleObject {
public:
    bool shared = false;
    bool isIcon = true;
    int systemId = 0;
    std::u16string name;
    POINT hotSpot{0, 0};
    std::shared_ptr<gdi::BitmapObject> mask;   // owned copies
    std::shared_ptr<gdi::BitmapObject> color;
};

struct CursorState {
    std::mutex mutex;
    std::map<std::u16string, HICON> shared;  // "#32512" for system ids, names for resources
    HCURSOR current = nullptr;
    int showCount = 0;
};

CursorState& CursorsState() {
    static auto* state = new CursorState;
    return *state;
}

bool IsId(const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0;
}

std::shared_ptr<IconObject> IconOf(HICON icon) {
    auto& table = HandleTable::Instance();
    auto value = HandleValue(icon);
    HandleKind kind = table.KindOf(value);
    if (kind != HandleKind::Icon && kind != HandleKind::Cursor)
        return nullptr;
    return std::static_pointer_cast<IconObject>(table.Get(value, kind));
}

std::shared_ptr<gdi::BitmapObject> Copy(HBITMAP bitmap) {
    auto source = gdi::GetBitmap(bitmap);
    if (!source)
        return nullptr;
    gdi::BitmapFormat format = source->Format();
    auto copy = gdi::BitmapObject::Create(source->Width(), source->Height(), true, format);
    if (!copy)
        return nullptr;
    std::int64_t rowBytes = std::min(copy->Stride(), source->Stride());
    for (int y = 0; y < source->Height(); ++y)
        std::copy_n(source->Row(y), rowBytes, copy->Row(y));
    return copy;
}

HICON LoadShared(const std::u16string& key, bool isIcon, int systemId,
                 const std::function<void(IconObject&)>& fill = nullptr) {
    auto& s = CursorsState();
    std::lock_guard lock(s.mutex);
    if (auto it = s.shared.find(key); it != s.shared.end())
        return it->second;
    auto object = std::make_shared<IconObject>();
    if (fill)
        fill(*object);
    object->shared = true;
    object->isIcon = isIcon;
    object->systemId = systemId;
    object->name = key;
    HICON handle = MakeHandle<HICON>(HandleTable::Instance().Add(isIcon ? HandleKind::Icon : HandleKind::Cursor, object));
    s.shared[key] = handle;
    return handle;
}

// A cursor resource: the hot spot (two 16-bit values), then a DIB of 32-bit colours stacked
// on its 1-bit AND mask (the height counts both), both rows bottom up. Anything else, or data
// that does not hold what the header says, leaves the cursor without pixels (an arrow).
void DecodeCursorResource(const std::uint8_t* data, std::size_t size, IconObject& object) {
    constexpr std::size_t kHeader = 4 + sizeof(BITMAPINFOHEADER);
    if (!data || size < kHeader)
        return;
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, data + 4, sizeof bih);
    int width = bih.biWidth, height = bih.biHeight / 2;
    if (bih.biSize != sizeof bih || bih.biBitCount != 32 || bih.biCompression != 0 || width <= 0 ||
        width > 256 || height <= 0 || height > 256 || bih.biHeight % 2)
        return;
    std::size_t colorStride = static_cast<std::size_t>(width) * 4;
    std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    if (size < kHeader + (colorStride + maskStride) * height)
        return;
    const std::uint8_t* colors = data + kHeader;
    const std::uint8_t* masks = colors + colorStride * height;
    // Each pixel as its colour with its mask bit above it, top row first.
    std::vector<std::uint64_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const int from = height - 1 - y;
        for (int x = 0; x < width; ++x) {
            std::uint32_t colour;
            std::memcpy(&colour, colors + from * colorStride + x * 4, 4);
            const bool andBit = (masks[from * maskStride + x / 8] >> (7 - x % 8)) & 1;
            pixels[static_cast<std::size_t>(y) * width + x] = colour | std::uint64_t{andBit} << 32;
        }
    }
    POINT hotSpot{data[0] | data[1] << 8, data[2] | data[3] << 8};
    // The cursors are drawn for 96 dpi: a finer screen gets them enlarged as pixel art, as sharp
    // as the 1× drawing, with the colour and the mask scaled as one so they stay in step.
    const int dpi = gdi::GetScreenInfo().dpi;
    if (dpi > 96) {
        const int toWidth = MulDiv(width, dpi, 96), toHeight = MulDiv(height, dpi, 96);
        pixels = EnlargePixelArt(std::move(pixels), width, height, toWidth, toHeight);
        hotSpot = {MulDiv(hotSpot.x, toWidth, width), MulDiv(hotSpot.y, toHeight, height)};
        width = toWidth;
        height = toHeight;
    }
    // CreateBitmap takes rows top down, monochrome rows 2-byte aligned.
    colorStride = static_cast<std::size_t>(width) * 4;
    std::size_t monoStride = ((static_cast<std::size_t>(width) + 15) / 16) * 2;
    std::vector<std::uint8_t> colorTop(colorStride * height), maskTop(monoStride * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint64_t pixel = pixels[static_cast<std::size_t>(y) * width + x];
            const auto colour = static_cast<std::uint32_t>(pixel);
            std::memcpy(&colorTop[y * colorStride + x * 4], &colour, 4);
            if (pixel >> 32)
                maskTop[y * monoStride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    HBITMAP color = CreateBitmap(width, height, 1, 32, colorTop.data());
    HBITMAP mask = CreateBitmap(width, height, 1, 1, maskTop.data());
    if (color && mask) {
        object.color = Copy(color);
        object.mask = Copy(mask);
        object.hotSpot = hotSpot;
    }
    if (color)
        DeleteObject(color);
    if (mask)
        DeleteObject(mask);
}

std::u16string IdKey(std::uintptr_t id) {
    std::u16string digits;
    for (; id; id /= 10)
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + id % 10));
    return u"#" + digits;
}

}  // namespace
}  // namespace platform::user

using namespace platform;
using namespace platform::user;

HCURSOR LoadCursorW(HINSTANCE instance, const char16_t* name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!instance && IsId(name)) {
        auto id = reinterpret_cast<std::uintptr_t>(name);
        static constexpr std::uintptr_t kSystem[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                                     32644, 32645, 32646, 32648, 32649, 32650, 32651,
                                                     32700, 32701};
        if (std::find(std::begin(kSystem), std::end(kSystem), id) == std::end(kSystem)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return LoadShared(u"cursor" + IdKey(id), false, static_cast<int>(id));
    }
    // The program's own cursors: a resource of type RT_CURSOR by name or id.
    if (!FindResourceW(instance, name, reinterpret_cast<const char16_t*>(RT_CURSOR))) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::u16string key = IsId(name) ? IdKey(reinterpret_cast<std::uintptr_t>(name)) : std::u16string(name);
    for (auto& c : key)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    HRSRC resource = FindResourceW(instance, name, reinterpret_cast<const char16_t*>(RT_CURSOR));
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, resource)));
    DWORD size = SizeofResource(instance, resource);
    return LoadShared(u"cursor:" + key, false, 0, [&](IconObject& object) { DecodeCursorResource(data, size, object); });
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    if (!name || IsId(name))
        return LoadCursorW(instance, reinterpret_cast<const char16_t*>(name));
    std::u16string wide;
    for (const char* p = name; *p; ++p)
        wide.push_back(static_cast<unsigned char>(*p));  // resource names are ASCII
    return LoadCursorW(instance, wide.c_str());
}

HICON LoadIconW(HINSTANCE instance, const char16_t* name) {
    if (!instance && IsId(name)) {
        auto id = reinterpret_cast<std::uintptr_t>(name);
        if (id < 32512 || id > 32518) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return LoadShared(u"icon" + IdKey(id), true, static_cast<int>(id));
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // FIXME: icon resources come with the artwork
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    auto& s = CursorsState();
    HCURSOR old;
    {
        std::lock_guard lock(s.mutex);
        old = std::exchange(s.current, cursor);
    }
    if (old != cursor)
        backend::Current().SetCursorShape(cursor);
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard lock(CursorsState().mutex);
    return CursorsState().current;
}

int ShowCursor(BOOL show) {
    std::lock_guard lock(CursorsState().mutex);
    return show ? ++CursorsState().showCount : --CursorsState().showCount;
}

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<IconObject>();
    object->isIcon = info->fIcon != FALSE;
    object->hotSpot = {static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
    object->mask = Copy(info->hbmMask);
    object->color = info->hbmColor ? Copy(info->hbmColor) : nullptr;
    if (!object->mask || (info->hbmColor && !object->color)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return MakeHandle<HICON>(HandleTable::Instance().Add(object->isIcon ? HandleKind::Icon : HandleKind::Cursor, object));
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    auto object = IconOf(icon);
    if (!object || !info) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return FALSE;
    }
    *info = ICONINFO{};
    info->fIcon = object->isIcon;
    info->xHotspot = static_cast<DWORD>(object->hotSpot.x);
    info->yHotspot = static_cast<DWORD>(object->hotSpot.y);
    auto add = [](const std::shared_ptr<gdi::BitmapObject>& bitmap) -> HBITMAP {
        if (!bitmap)
            return nullptr;
        auto copy = gdi::BitmapObject::Create(bitmap->Width(), bitmap->Height(), true, bitmap->Format());
        if (!copy)
            return nullptr;
        for (int y = 0; y < bitmap->Height(); ++y)
            std::copy_n(bitmap->Row(y), bitmap->Stride(), copy->Row(y));
        return MakeHandle<HBITMAP>(HandleTable::Instance().Add(HandleKind::Bitmap, copy));
    };
    info->hbmMask = add(object->mask);
    info->hbmColor = add(object->color);
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    auto object = IconOf(icon);
    if (!object) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return FALSE;
    }
    if (!object->mask) {
        // The system's message icons are drawn as the message box draws them.
        static const std::map<int, UINT> kBoxIcons = {
            {32513, MB_ICONHAND}, {32514, MB_ICONQUESTION}, {32515, MB_ICONEXCLAMATION}, {32516, MB_ICONASTERISK}};
        if (auto it = kBoxIcons.find(object->systemId); it != kBoxIcons.end() && object->isIcon) {
            const int size = GetSystemMetrics(SM_CXICON);
            platform::dialogs::DrawBoxIcon(hdc, RECT{x, y, x + size, y + size}, it->second);
        }
        return TRUE;
    }
    ICONINFO info;
    GetIconInfo(icon, &info);
    HDC mem = CreateCompatibleDC(hdc);
    int width = object->mask->Width(), height = object->color ? object->color->Height() : object->mask->Height() / 2;
    HGDIOBJ old = SelectObject(mem, info.hbmMask);
    BitBlt(hdc, x, y, width, height, mem, 0, 0, SRCAND);
    if (info.hbmColor) {
        SelectObject(mem, info.hbmColor);
        BitBlt(hdc, x, y, width, height, mem, 0, 0, SRCINVERT);
    } else {
        BitBlt(hdc, x, y, width, height, mem, 0, height, SRCINVERT);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return TRUE;
}

BOOL DestroyIcon(HICON icon) {
    auto object = IconOf(icon);
    if (!object) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return FALSE;
    }
    if (!object->shared)
        HandleTable::Instance().Remove(HandleValue(icon), HandleTable::Instance().KindOf(HandleValue(icon)));
    return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) {
    return DestroyIcon(cursor);
}
