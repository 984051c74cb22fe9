// Small EMF and WMF files built record by record, and a white canvas to play them on.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Metafile.h"

namespace metafile_test {

// The brush colours the hand-made metafiles paint with.
inline constexpr COLORREF kRed = RGB(255, 0, 0);
// COLORREF keeps red in the low byte, so this value is 0xFF0000, while a Canvas pixel of the same
// colour reads 0x0000FF.
inline constexpr COLORREF kBlue = RGB(0, 0, 255);

// Loads, plays and converts the bytes as an EMF and as a WMF (MetafileFuzzTarget.cpp).
void FuzzOneInput(const std::uint8_t* data, std::size_t size);

// An EMF: header (96 dpi screen, given bounds and handle count), the added records, EOF.
class Emf {
public:
    // Slot 0 of the handle table belongs to the metafile itself, so the default of 4 leaves
    // indexes 1 to 3 for created objects.
    explicit Emf(RECT bounds = {0, 0, 99, 99}, WORD handles = 4) : bounds_(bounds), handles_(handles) {}
    Emf& Record(DWORD type, std::initializer_list<DWORD> values) {
        std::vector<BYTE> r;
        Put(r, type);
        Put(r, 8 + 4 * static_cast<DWORD>(values.size()));
        for (DWORD v : values)
            Put(r, v);
        records_.push_back(r);
        return *this;
    }
    // A record given whole (type and size included), for malformed ones.
    Emf& Raw(std::vector<BYTE> bytes) {
        // The bytes are not checked or padded. A wrong size field here also decides where a reader
        // looks for the next record.
        records_.push_back(std::move(bytes));
        return *this;
    }
    // The header as older and other programs write it: 88 bytes (up to szlMillimeters), 100
    // (with the pixel-format fields) or 108 (with szlMicrometers), followed by a description.
    Emf& Header(DWORD size, std::u16string description) {
        headerSize_ = size;
        description_ = std::move(description);
        return *this;
    }
    std::vector<BYTE> Bytes(bool withEof = true) const {
        std::vector<BYTE> out;
        // Two bytes per character, rounded up to a multiple of 4, since record sizes must be one:
        // 17 characters take 34 bytes and get 36.
        const DWORD text = static_cast<DWORD>((description_.size() * 2 + 3) / 4 * 4);
        // The description counts as part of the header record, so a reader that steps by this size
        // lands on the first added record.
        Put(out, EMR_HEADER), Put(out, headerSize_ + text);
        for (LONG v : {bounds_.left, bounds_.top, bounds_.right, bounds_.bottom})
            Put(out, static_cast<DWORD>(v));
        // Converts pixels at 96 dpi to 0.01 mm. The 0.5 rounds values that are not negative: 99
        // gives 2619.875, cut to 2619.
        for (double v : {bounds_.left, bounds_.top, bounds_.right, bounds_.bottom})
            Put(out, static_cast<DWORD>(v * 2540 / 96 + 0.5));
        // The first zero after the version is the file's byte count, at offset 48. It is filled in
        // at the end, when the length is known.
        Put(out, ENHMETA_SIGNATURE), Put(out, 0x10000), Put(out, 0), Put(out, 0);
        // Widening the 16-bit count to a DWORD also writes the reserved word behind it as zero.
        Put(out, handles_);
        // The length is in characters, not bytes. The text follows the fixed fields directly, so
        // its offset equals the header size, or 0 when there is none.
        Put(out, static_cast<DWORD>(description_.size())), Put(out, description_.empty() ? 0 : headerSize_), Put(out, 0);
        for (DWORD v : {1024u, 768u, 271u, 203u})
            Put(out, v);
        // A shorter header leaves these fields out altogether, so the description or the first
        // record moves up into their place.
        if (headerSize_ >= 100)
            Put(out, 0), Put(out, 0), Put(out, 0);
        if (headerSize_ >= 108)
            Put(out, 270933u), Put(out, 203200u);
        const std::size_t at = out.size();
        // The resize zeroes the padding, and the copy then covers just the characters themselves.
        out.resize(at + text, 0);
        if (!description_.empty())
            std::memcpy(out.data() + at, description_.data(), description_.size() * 2);
        for (const auto& r : records_)
            out.insert(out.end(), r.begin(), r.end());
        // The EOF record has no palette entries and repeats its size of 20 in its last DWORD, so a
        // reader can find its start from the end of the file.
        if (withEof)
            for (DWORD v : {EMR_EOF, 20u, 0u, 16u, 20u})
                Put(out, v);
        // This has to come last, as the total takes in the description, the records and EOF.
        DWORD total = static_cast<DWORD>(out.size());
        std::memcpy(out.data() + 48, &total, 4);
        return out;
    }
    static void Put(std::vector<BYTE>& out, DWORD v) {
        // Copies the value in the machine's byte order, which is the file's order on a
        // little-endian machine.
        out.insert(out.end(), reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4);
    }

private:
    RECT bounds_;
    WORD handles_;
    DWORD headerSize_ = 108;
    std::u16string description_;
    std::vector<std::vector<BYTE>> records_;
};

// Builds raw record bytes: type, size (as given, may be wrong), then values.
inline std::vector<BYTE> RawRecord(DWORD type, DWORD size, std::initializer_list<DWORD> values) {
    std::vector<BYTE> r;
    Emf::Put(r, type);
    Emf::Put(r, size);
    for (DWORD v : values)
        Emf::Put(r, v);
    return r;
}

// A WMF: the 18-byte header, records of 16-bit words, EOF.
class Wmf {
public:
    Wmf& Record(WORD function, std::initializer_list<int> params) {
        // WMF sizes count 16-bit words. The 3 covers the two size words and the function number,
        // so two parameters make 5. Parameters are written in the order given, so the caller must
        // use the file's order.
        DWORD words = 3 + static_cast<DWORD>(params.size());
        Word(static_cast<WORD>(words)), Word(static_cast<WORD>(words >> 16)), Word(function);
        for (int p : params)
            Word(static_cast<WORD>(p));
        return *this;
    }
    std::vector<BYTE> Bytes(int objects = 4) const {
        std::vector<BYTE> out;
        auto w = [&](WORD v) { out.push_back(static_cast<BYTE>(v)), out.push_back(static_cast<BYTE>(v >> 8)); };
        // Nine words of header, the body and three of EOF: with no records that is 12 words, or 24
        // bytes.
        DWORD words = 9 + static_cast<DWORD>(body_.size() / 2) + 3;
        for (WORD v : {WORD(1), WORD(9), WORD(0x300), WORD(words), WORD(words >> 16), WORD(objects), WORD(0),
                       WORD(0), WORD(0)})
            w(v);
        out.insert(out.end(), body_.begin(), body_.end());
        w(3), w(0), w(0);
        return out;
    }
    // With the placeable header in front: box in units of `inch` per inch.
    std::vector<BYTE> Placeable(SHORT right, SHORT bottom, WORD inch) const {
        // Left and top, at offsets 6 and 8, stay zero, so right and bottom are also the width and
        // height of the box.
        std::vector<BYTE> out(22, 0);
        DWORD key = 0x9AC6CDD7;
        std::memcpy(out.data(), &key, 4);
        std::memcpy(out.data() + 10, &right, 2);
        std::memcpy(out.data() + 12, &bottom, 2);
        std::memcpy(out.data() + 14, &inch, 2);
        auto body = Bytes();
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

private:
    // Writes the low byte first, whatever the machine's byte order.
    void Word(WORD v) { body_.push_back(static_cast<BYTE>(v)), body_.push_back(static_cast<BYTE>(v >> 8)); }
    std::vector<BYTE> body_;
};

// A white 32-bit memory DC and its pixels (0xRRGGBB).
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // Points into the memory of the bitmap, so it is valid only until the destructor deletes that
    // bitmap.
    std::uint32_t* bits = nullptr;
    int width, height;
    Canvas(int w, int h) : width(w), height(h) {
        BITMAPINFO info;
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the rows run from the top down. At depends on this when it
        // computes y × width + x.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        // The DC goes first, because the bitmap is still selected into it and GDI does not delete
        // a selected bitmap.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // The mask drops the top byte, which is not part of the colour. Coordinates are not checked,
    // so they must lie on the canvas.
    std::uint32_t At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
    std::vector<std::uint32_t> Pixels() const {
        std::vector<std::uint32_t> out(bits, bits + std::size_t(width) * height);
        for (auto& v : out)
            v &= 0xFFFFFF;
        return out;
    }
};


// Draws the same things on any DC: shapes with pens and brushes, lines, fills, regions, a
// clipped area, a mapping change, saved state and a bitmap.
inline void DrawScene(HDC dc, HDC imageSource) {
    HPEN red = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 220));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 0));
    SelectObject(dc, red);
    SelectObject(dc, blue);
    Rectangle(dc, 10, 10, 60, 40);
    SelectObject(dc, hatch);
    Ellipse(dc, 70, 10, 130, 50);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, 5, 100, nullptr);
    LineTo(dc, 150, 60);
    POINT tri[] = {{20, 60}, {60, 110}, {5, 110}};
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Polygon(dc, tri, 3);
    RECT fill{140, 10, 170, 30};
    // GDI accepts a system colour index plus one in place of a brush handle; the one keeps index 0
    // from looking like a null handle.
    FillRect(dc, &fill, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_HIGHLIGHT + 1)));
    SetPixel(dc, 3, 3, RGB(1, 2, 3));
    // The restore below takes back the clip, background mode, brush and XOR mode together. Without
    // it, the rest of the scene would be clipped and XORed.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, 80, 60, 120, 90);
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, hatch);
    SetROP2(dc, R2_XORPEN);
    Rectangle(dc, 70, 55, 130, 100);
    RestoreDC(dc, saved);
    // Logical 0,0 now falls on device pixel 150,70, so the bitmap covers 150 to 166 across and the
    // inverted patch 170 to 180, the right edge of a canvas 180 wide.
    SetWindowOrgEx(dc, -150, -70, nullptr);
    BitBlt(dc, 0, 0, 16, 16, imageSource, 2, 2, SRCCOPY);
    PatBlt(dc, 20, 0, 10, 10, DSTINVERT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    LOGFONTW face{};
    face.lfHeight = -14;
    std::u16string name = u"DejaVu Sans";
    // The name is copied without a terminator; the zeros from the initializer of face supply it.
    std::copy(name.begin(), name.end(), face.lfFaceName);
    HFONT font = CreateFontIndirectW(&face);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(120, 0, 90));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 180));
    TextOutW(dc, 70, 110, u"Quillora", 8);
    // The point now gives the right end and baseline of the text, so 175 keeps it inside the right
    // edge.
    SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 175, 135, u"Text", 4);
    SetTextAlign(dc, 0);
    RECT band{100, 40, 175, 56};
    // The band is filled with the background colour even though the mode is TRANSPARENT, and text
    // that runs past it is cut off.
    ExtTextOutW(dc, 102, 42, ETO_OPAQUE | ETO_CLIPPED, &band, u"Clipped words here", 18, nullptr);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    HRGN region = CreateEllipticRgn(10, 115, 60, 135);
    FillRgn(dc, region, blue);
    FrameRgn(dc, region, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 2, 1);
    DeleteObject(region);
    // Stock objects are selected before the deletions, since GDI does not delete a pen or brush in
    // use. A recording is still open at this point, so its records cannot rely on these handles
    // afterwards.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
    DeleteObject(blue);
    DeleteObject(hatch);
}

struct ImageSource {
    Canvas canvas{20, 20};
    ImageSource() {
        // Red grows with x, green with y, and blue alternates like a checkerboard, so a shifted or
        // mirrored copy shows. Pixel 2,2, the first one DrawScene copies, is 0x181800.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                canvas.bits[y * 20 + x] = (x * 12) << 16 | (y * 12) << 8 | ((x + y) % 2) * 255;
    }
};

}  // namespace metafile_test
