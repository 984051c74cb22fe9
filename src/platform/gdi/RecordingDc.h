// The recording DC: a memory DC over a white 32-bit bitmap that also writes every fill, frame,
// invert, line, shape, region, blit and text-out as one line of text, in logical units, for
// painting tests that compare text instead of images:
//     FillRect 0,0,10,10 solid #FF0000
//     BitBlt 0,0,16,16 from 0,0 SRCCOPY
//     ExtTextOut 1440,720 'Hello' dx=120,120,120,120,120 font=Box/-16 #000000
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Gdi.h"

namespace platform::gdi {

class BrushObject;
class DeviceContext;

class DcLog {
public:
    void Add(std::string line) {
        if (suppress_ == 0)
            lines_.push_back(std::move(line));
    }
    const std::vector<std::string>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }
    // Composite calls (DrawEdge, DrawFrameControl) log one line, not their inner fills.
    void Suppress() { ++suppress_; }
    void Resume() { --suppress_; }

private:
    std::vector<std::string> lines_;
    int suppress_ = 0;
};

// Null when the bitmap cannot be made.
HDC CreateRecordingDC(int width, int height);
// The lines recorded so far (empty for a DC that does not record).
std::vector<std::string> RecordedLines(HDC hdc);
void ClearRecording(HDC hdc);

// For the text-out calls of the fonts area: logs one text-out on a recording DC, nothing on
// any other DC. fontKey names the font (face and height); dx may be null. A metafile DC records
// the text with the ETO_OPAQUE / ETO_CLIPPED options and their rectangle (logical units).
void RecordTextOut(HDC hdc, int x, int y, std::u16string_view text, const int* dx, const std::string& fontKey,
                   COLORREF color, UINT options = 0, const RECT* rect = nullptr);

// Pieces of log lines.
std::string ColorText(COLORREF color);                 // "#RRGGBB"
std::string RectText(const RECT& rect);                // "l,t,r,b"
std::string RopText(DWORD rop);                        // "SRCCOPY" or "rop=00E20746"
std::string BrushText(HBRUSH brush);                   // "solid #FF0000", "null", "syscolor 15" ...
std::string PenText(const DeviceContext& dc);          // "pen #000000 1" / "pen null"

DcLog* LogOf(const DeviceContext& dc);

// Logs a line built by make() when the DC records; make runs only then.
template <typename F>
void Record(const DeviceContext& dc, F make) {
    if (DcLog* log = LogOf(dc))
        log->Add(make());
}

}  // namespace platform::gdi
