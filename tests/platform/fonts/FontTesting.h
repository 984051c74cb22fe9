// Shared pieces of the font tests: a memory DC with a font selected, and the metrics dumped
// once from the Liberation files (tests/platform/data/fonts/*.txt).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/GdiText.h"
#include "platform/testing/Pixels.h"
#include "platform/testing/Testing.h"

namespace font_testing {

// Builds logical fonts, selects them into a throwaway drawing surface and loads expected metrics
// from text dumps. A test describes a font with MakeLogFont, hands it to FontDc and measures
// through that object's DC. FontFixture supplies the font-unit values, and its Scale turns them
// into the pixel counts to compare with. The DC is usable only while its FontDc lives.
inline LOGFONTW MakeLogFont(const std::u16string& face, LONG height, LONG weight = FW_NORMAL, bool italic = false,
                            BYTE charset = DEFAULT_CHARSET) {
    LOGFONTW log;
    log.lfHeight = height;
    log.lfWeight = weight;
    log.lfItalic = italic ? 1 : 0;
    log.lfCharSet = charset;
    // Stops after LF_FACESIZE - 1 characters, so a longer name is cut and the last slot stays free
    // for the terminator.
    for (std::size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i)
        log.lfFaceName[i] = face[i];
    return log;
}

// A memory DC over a white 32-bit DIB with one font selected; everything freed at the end.
class FontDc {
public:
    explicit FontDc(const LOGFONTW& log, int width = 64, int height = 64) : surface_(width, height) {
        font_ = CreateFontIndirectW(&log);
        oldFont_ = SelectObject(surface_.dc(), font_);
    }
    FontDc(const std::u16string& face, LONG height, LONG weight = FW_NORMAL, bool italic = false)
        : FontDc(MakeLogFont(face, height, weight, italic)) {}
    // The old font goes back first, so the font is not selected when deleted. The DC is still
    // alive here, because surface_ is destroyed after this body.
    ~FontDc() {
        SelectObject(surface_.dc(), oldFont_);
        DeleteObject(font_);
    }
    // A copy would delete the same font a second time.
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;

    HDC dc() const { return surface_.dc(); }
    testing_support::Image Snapshot() const { return surface_.Snapshot(); }
    TEXTMETRICW Metrics() const {
        TEXTMETRICW tm;
        EXPECT_TRUE(GetTextMetricsW(dc(), &tm));
        return tm;
    }
    std::u16string Face() const {
        char16_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc(), LF_FACESIZE, face);
        return face;
    }
    SIZE Extent(const std::u16string& text) const {
        SIZE size;
        EXPECT_TRUE(GetTextExtentPoint32W(dc(), text.data(), static_cast<int>(text.size()), &size));
        return size;
    }
    int Width(UINT ch) const {
        // One character is asked for, so one int is written. Starting at -1 keeps a failed call
        // from passing as a zero width.
        int w = -1;
        EXPECT_TRUE(GetCharWidthW(dc(), ch, ch, &w));
        return w;
    }

private:
    testing_support::MemoryDc surface_;
    HFONT font_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
};

// Numbers dumped with fonttools from one Liberation file.
struct FontFixture {
    int unitsPerEm = 0;
    int winAscent = 0, winDescent = 0, xAvgCharWidth = 0;
    int hheaAscender = 0, hheaDescender = 0, lineGap = 0;
    std::string family;
    // Advances in font units, indexed by byte; a byte without a "width" line stays 0.
    int advance[256] = {};
    struct Kern {
        int first, second, amount;
    };
    std::vector<Kern> kerning;

    // The first word of a line chooses the fields to read, so lines may come in any order and
    // unknown kinds are skipped.
    static FontFixture Load(const std::string& name) {
        FontFixture f;
        std::istringstream in(testing_support::ReadFile(testing_support::TestDataPath("fonts/" + name + ".txt")));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string kind;
            fields >> kind;
            if (kind == "head") {
                fields >> f.unitsPerEm;
            } else if (kind == "os2") {
                fields >> f.winAscent >> f.winDescent >> f.xAvgCharWidth;
            } else if (kind == "hhea") {
                fields >> f.hheaAscender >> f.hheaDescender >> f.lineGap;
            } else if (kind == "family") {
                // Family names contain spaces, so the rest of the line is taken.
                std::getline(fields >> std::ws, f.family);
            } else if (kind == "width") {
                int byte, units;
                fields >> byte >> units;
                f.advance[byte] = units;
            } else if (kind == "kern") {
                Kern k;
                fields >> k.first >> k.second >> k.amount;
                // File order is kept, since the kerning test compares pairs index by index.
                f.kerning.push_back(k);
            }
        }
        return f;
    }
    // round(units × em / unitsPerEm), halves away from zero.
    int Scale(int units, int em) const {
        long long n = static_cast<long long>(units) * em;
        // Adding half the divisor before dividing rounds to nearest. With 2048 units and em 256, 4
        // units are 0.5 and give 4096 / 4096 = 1. Negatives are negated first, as integer division
        // truncates toward zero, so -4 gives -1.
        return static_cast<int>(n >= 0 ? (2 * n + unitsPerEm) / (2 * unitsPerEm)
                                       : -((-2 * n + unitsPerEm) / (2 * unitsPerEm)));
    }
};

// Widens char by char without decoding, so it holds for ASCII only.
inline std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace font_testing
