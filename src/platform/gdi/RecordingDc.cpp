/*
 * Produces the text that painting tests compare and passes drawing calls on to a metafile when the
 * DC has one. A recording DC is a memory DC with its own white bitmap and a log attached; the
 * formatting helpers supply the pieces of each log line. Log and metafile are independent, and a
 * DC having neither makes the recording calls do nothing.
 */
#include "platform/gdi/RecordingDc.h"

#include <cstdio>

#include "platform/Kernel.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/MetaSink.h"

namespace platform::gdi {

namespace {

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        // A high surrogate is joined only with a low one right after it: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. An unpaired half goes on to AppendUtf8 as it is.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::string ColorText(COLORREF color) {
    char buffer[16];
    // COLORREF keeps red in its lowest byte, so 0x000000FF prints as #FF0000.
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return buffer;
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::string RopText(DWORD rop) {
    static const struct {
        DWORD rop;
        const char* name;
    } kNames[] = {{SRCCOPY, "SRCCOPY"},     {SRCPAINT, "SRCPAINT"},       {SRCAND, "SRCAND"},
                  {SRCINVERT, "SRCINVERT"}, {SRCERASE, "SRCERASE"},       {NOTSRCCOPY, "NOTSRCCOPY"},
                  {PATCOPY, "PATCOPY"},     {PATINVERT, "PATINVERT"},     {DSTINVERT, "DSTINVERT"},
                  {BLACKNESS, "BLACKNESS"}, {WHITENESS, "WHITENESS"},     {MERGECOPY, "MERGECOPY"}};
    // The full 32-bit code must match, so a known operation with extra flag bits is printed in
    // hex.
    for (const auto& entry : kNames)
        if (entry.rop == rop)
            return entry.name;
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "rop=%08X", rop);
    return buffer;
}

std::string BrushText(HBRUSH brush) {
    auto value = reinterpret_cast<std::uintptr_t>(brush);
    // Small values are COLOR_x + 1 rather than table handles, so they are tested before the
    // lookup: 16 prints as "syscolor 15".
    if (value > 0 && value <= static_cast<std::uintptr_t>(kSysColorCount))
        return "syscolor " + std::to_string(value - 1);
    auto object = GetBrush(brush);
    if (!object)
        return "invalid";
    // Tested ahead of the style, so such a brush is logged by its index and the line does not vary
    // with the current colour.
    if (object->sysColor >= 0)
        return "syscolor " + std::to_string(object->sysColor);
    switch (object->log.lbStyle) {
    case BS_NULL: return "null";
    case BS_HATCHED: return "hatch " + std::to_string(object->log.lbHatch) + " " + ColorText(object->log.lbColor);
    case BS_PATTERN:
        return "pattern " + std::to_string(object->pattern->Width()) + "x" + std::to_string(object->pattern->Height());
    default: return object->isDcBrush ? "dcbrush" : "solid " + ColorText(object->log.lbColor);
    }
}

std::string PenText(const DeviceContext& dc) {
    const PenObject& pen = *dc.state.penObject;
    if ((pen.log.lopnStyle & PS_STYLE_MASK) == PS_NULL)
        return "pen null";
    // A DC pen has its colour in the DC state, not in its LOGPEN. The style number is added only
    // for non-solid pens, which keeps the usual line short.
    std::string text = "pen " + ColorText(pen.isDcPen ? dc.state.dcPenColor : pen.log.lopnColor) + " " +
                       std::to_string(pen.log.lopnWidth.x);
    if ((pen.log.lopnStyle & PS_STYLE_MASK) != PS_SOLID)
        text += " style " + std::to_string(pen.log.lopnStyle & PS_STYLE_MASK);
    return text;
}

bool Meta(DeviceContext& dc, const MetaCall& call) {
    // True means the caller may carry on, either because there is no metafile or because it took
    // the call. Acceptance is asked first, so a refused call never reaches Draw.
    if (!dc.meta)
        return true;
    if (!dc.meta->Accepts(dc, call)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    dc.meta->Draw(dc, call);
    return true;
}

DcLog* LogOf(const DeviceContext& dc) {
    return dc.log.get();
}

// White paper, so that tests may read pixels as well as the log.
HDC CreateRecordingDC(int width, int height) {
    HDC hdc = CreateCompatibleDC(nullptr);
    if (!hdc)
        return nullptr;
    BitmapFormat format;
    format.bitsPerPixel = 32;
    format.isDib = true;
    auto bitmap = BitmapObject::Create(width, height, true, format);
    HBITMAP handle = AddBitmap(bitmap);
    // The DC already exists here and would leak without this delete.
    if (!handle) {
        DeleteDC(hdc);
        return nullptr;
    }
    // One 32-bit word per pixel leaves no row padding, so the bitmap can be filled as a single
    // run.
    std::fill_n(reinterpret_cast<std::uint32_t*>(bitmap->Bits()), std::size_t(width) * height, 0xFFFFFFu);
    SelectObject(hdc, handle);
    auto dc = GetDc(hdc);
    // The caller receives only the HDC, so the DC has to remember the bitmap's handle. The log is
    // attached last, leaving the setup unrecorded.
    dc->ownedBitmap = handle;
    dc->log = std::make_shared<DcLog>();
    return hdc;
}

std::vector<std::string> RecordedLines(HDC hdc) {
    auto dc = GetDc(hdc);
    // Returns a copy, which later drawing or clearing does not alter.
    return dc && dc->log ? dc->log->Lines() : std::vector<std::string>{};
}

void ClearRecording(HDC hdc) {
    auto dc = GetDc(hdc);
    if (dc && dc->log)
        dc->log->Clear();
}

void RecordTextOut(HDC hdc, int x, int y, std::u16string_view text, const int* dx, const std::string& fontKey,
                   COLORREF color, UINT options, const RECT* rect) {
    auto dc = GetDc(hdc);
    // The position travels as a zero-size rectangle. Without a rectangle the options are dropped,
    // as they would have nothing to apply to. A refusal by the metafile does not stop the logging
    // below.
    if (dc && dc->meta)
        Meta(*dc, {.op = MetaOp::TextOut, .rect = {x, y, x, y}, .sourceRect = rect ? *rect : RECT{},
                   .options = rect ? options : 0, .text = text, .dx = dx});
    if (!dc || !dc->log)
        return;
    std::string line = "ExtTextOut " + std::to_string(x) + "," + std::to_string(y) + " '" + Utf16ToUtf8(text) + "'";
    if (dx) {
        // dx needs one entry per UTF-16 unit, so a surrogate pair prints as one character but two
        // advances.
        line += " dx=";
        for (std::size_t i = 0; i < text.size(); ++i)
            line += (i ? "," : "") + std::to_string(dx[i]);
    }
    line += " font=" + fontKey + " " + ColorText(color);
    dc->log->Add(std::move(line));
}

}  // namespace platform::gdi
