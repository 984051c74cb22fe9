#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MetafileFixtures.h"
#include "platform/Metafile.h"
#include "platform/testing/Testing.h"

namespace {

using metafile_test::Canvas;
using metafile_test::Wmf;

using metafile_test::kBlue;
using metafile_test::kRed;

// 200 × 200 window units: a red square at 20,20-100,100, then (the red brush's slot reused) a
// blue triangle over 120..180, and an outline.
Wmf Picture() {
    Wmf wmf;
    wmf.Record(META_SETWINDOWORG, {0, 0})
        .Record(META_SETWINDOWEXT, {200, 200})
        .Record(META_CREATEBRUSHINDIRECT, {BS_SOLID, kRed & 0xFFFF, kRed >> 16, 0})
        .Record(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0})
        .Record(META_SELECTOBJECT, {0})
        .Record(META_SELECTOBJECT, {1})
        .Record(META_RECTANGLE, {100, 100, 20, 20})
        .Record(META_DELETEOBJECT, {0})
        .Record(META_CREATEBRUSHINDIRECT, {BS_SOLID, kBlue & 0xFFFF, kBlue >> 16, 0})
        .Record(META_SELECTOBJECT, {0})
        .Record(META_POLYGON, {3, 120, 120, 180, 120, 180, 180})
        .Record(META_CREATEPENINDIRECT, {PS_SOLID, 0, 0, 0, 0})
        .Record(META_SELECTOBJECT, {2})
        .Record(META_MOVETO, {10, 190})  // y, x
        .Record(META_LINETO, {190, 190});
    return wmf;
}

// 2646 × 2646 hundredths of a millimetre: 100 pixels at 96 dpi.
const METAFILEPICT kPicture{MM_ANISOTROPIC, 2646, 2646, nullptr};

HENHMETAFILE Load(const std::vector<BYTE>& wmf, const METAFILEPICT* picture = &kPicture) {
    return SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, picture);
}

std::vector<std::uint32_t> Render(HENHMETAFILE emf) {
    Canvas canvas(100, 100);
    RECT place{0, 0, 100, 100};
    EXPECT_TRUE(PlayEnhMetaFile(canvas.dc, emf, &place));
    return canvas.Pixels();
}

std::vector<BYTE> ToWmf(HENHMETAFILE emf) {
    UINT size = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr);
    std::vector<BYTE> wmf(size);
    EXPECT_EQ(GetWinMetaFileBits(emf, size, wmf.data(), MM_ANISOTROPIC, nullptr), size);
    return wmf;
}

// The picture as WMF and back, at the size of its frame, as the clipboard and RTF writer do.
HENHMETAFILE ThroughWmf(HENHMETAFILE emf) {
    ENHMETAHEADER h;
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    METAFILEPICT picture{MM_ANISOTROPIC, h.rclFrame.right - h.rclFrame.left, h.rclFrame.bottom - h.rclFrame.top,
                         nullptr};
    return Load(ToWmf(emf), &picture);
}

TEST(WinMetafile, WindowMapsOntoThePictureAndSlotsAreReused) {
    HENHMETAFILE emf = Load(Picture().Bytes());
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(emf, sizeof header, &header);
    EXPECT_EQ(header.rclFrame.right, 2646);
    auto pixels = Render(emf);
    auto at = [&](int x, int y) { return pixels[y * 100 + x]; };
    EXPECT_EQ(at(30, 30), 0xFF0000u);  // 200 units onto 100 pixels
    EXPECT_EQ(at(55, 30), 0xFFFFFFu);
    EXPECT_EQ(at(85, 65), 0x0000FFu);
    EXPECT_EQ(at(65, 85), 0xFFFFFFu);
    EXPECT_EQ(at(95, 50), 0u);
    DeleteEnhMetaFile(emf);
}

// A damaged picture may hold tens of thousands of objects it never deletes: each still gets
// the lowest free slot, and slots freed out of order come back lowest first.
TEST(WinMetafile, ManyObjectsTakeTheLowestFreeSlots) {
    constexpr int kObjects = 30000;
    Wmf wmf;
    for (int i = 0; i < kObjects; ++i)
        wmf.Record(META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, 0, 0});
    for (int slot : {20000, 7, 512})
        wmf.Record(META_DELETEOBJECT, {slot});
    for (int i = 0; i < 4; ++i)
        wmf.Record(META_CREATEPENINDIRECT, {PS_SOLID, 2, 0, 0, 0});
    HENHMETAFILE emf = Load(wmf.Bytes(kObjects));
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(emf, sizeof header, &header);
    EXPECT_EQ(header.nHandles, static_cast<DWORD>(kObjects + 2));
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    ASSERT_EQ(GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data()), bytes.size());
    std::vector<DWORD> reused;  // the handle indexes (slot + 1) of the wider pens
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        DWORD type, size;
        std::memcpy(&type, &bytes[at], 4);
        std::memcpy(&size, &bytes[at + 4], 4);
        ASSERT_GE(size, 8u);
        if (type == EMR_CREATEPEN && at + 16 <= bytes.size() && bytes[at + 16] == 2) {
            DWORD index;
            std::memcpy(&index, &bytes[at + 8], 4);
            reused.push_back(index);
        }
        at += size;
    }
    EXPECT_EQ(reused, (std::vector<DWORD>{8, 513, 20001, kObjects + 1}));
    DeleteEnhMetaFile(emf);
}

TEST(WinMetafile, WmfToEmfToWmfDrawsTheSame) {
    HENHMETAFILE first = Load(Picture().Bytes());
    ASSERT_NE(first, nullptr);
    std::vector<BYTE> wmf = ToWmf(first);
    ASSERT_GE(wmf.size(), 18u);
    WORD header[9];
    std::memcpy(header, wmf.data(), sizeof header);
    EXPECT_EQ(header[0], 1);
    EXPECT_EQ(header[1], 9);
    EXPECT_EQ(header[2], 0x300);
    EXPECT_EQ(header[3] | (DWORD{header[4]} << 16), wmf.size() / 2);
    HENHMETAFILE second = Load(wmf);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Render(first), Render(second));

    // A recorded EMF goes to WMF and back as well.
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    RECT box{5, 5, 60, 40};
    FillRect(dc, &box, green);
    SelectObject(dc, green);
    Ellipse(dc, 40, 30, 95, 95);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(green);
    HENHMETAFILE recorded = CloseEnhMetaFile(dc);
    ENHMETAHEADER h;
    GetEnhMetaFileHeader(recorded, sizeof h, &h);
    HENHMETAFILE back = ThroughWmf(recorded);
    ASSERT_NE(back, nullptr);
    auto a = Render(recorded), b = Render(back);
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i];
    EXPECT_LT(differing, 200);  // the ellipse's edge may move by a pixel in the rescaling
    EXPECT_EQ(b[20 * 100 + 20], 0x00A000u);
    DeleteEnhMetaFile(first);
    DeleteEnhMetaFile(second);
    DeleteEnhMetaFile(recorded);
    DeleteEnhMetaFile(back);
}

TEST(WinMetafile, PlaceableHeaderGivesTheSize) {
    // 200 units at 192 per inch is 2646 hundredths of a millimetre.
    HENHMETAFILE placeable = Load(Picture().Placeable(200, 200, 192), nullptr);
    const METAFILEPICT same{MM_ANISOTROPIC, 2645, 2645, nullptr};
    HENHMETAFILE plain = Load(Picture().Bytes(), &same);
    ASSERT_NE(placeable, nullptr);
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(placeable, sizeof header, &header);
    EXPECT_EQ(header.rclFrame.right, 2645);
    EXPECT_EQ(Render(placeable), Render(plain));
    DeleteEnhMetaFile(placeable);
    DeleteEnhMetaFile(plain);
}

TEST(WinMetafile, DamagedFilesAreRefusedAndBadRecordsSkipped) {
    auto put16 = [](std::vector<BYTE>& b, std::size_t at, WORD v) { std::memcpy(b.data() + at, &v, 2); };
    const std::vector<std::pair<const char*, std::function<void(std::vector<BYTE>&)>>> refused = {
        {"unknown type", [&](auto& b) { put16(b, 0, 7); }},
        {"header not 9 words", [&](auto& b) { put16(b, 2, 12); }},
        {"unknown version", [&](auto& b) { put16(b, 4, 0x200); }},
        {"record under 3 words", [&](auto& b) { put16(b, 18, 2); }},
        {"record beyond the data", [&](auto& b) { put16(b, 18, 0xFFF0); }},
        {"shorter than a header", [&](auto& b) { b.resize(10); }},
    };
    const auto good = Picture().Bytes();
    for (const auto& [name, damage] : refused) {
        SCOPED_TRACE(name);
        auto bytes = good;
        damage(bytes);
        EXPECT_EQ(Load(bytes), nullptr);
    }
    // Selecting a slot that holds nothing, points past the record, a text count past the
    // record: each is skipped and the rest is drawn.
    Wmf wmf;
    wmf.Record(META_SETWINDOWEXT, {100, 100})
        .Record(META_SELECTOBJECT, {7})
        .Record(META_POLYGON, {5000, 1, 1})
        .Record(META_TEXTOUT, {4000, 0x4141})
        .Record(META_STRETCHDIB, {0x20, 0xCC, 0, 2, 2, 0, 0, 50, 50, 0, 0, 40, 0})
        .Record(META_CREATEBRUSHINDIRECT, {BS_SOLID, 0, 0, 0})
        .Record(META_SELECTOBJECT, {0})
        .Record(META_RECTANGLE, {90, 90, 60, 60});
    HENHMETAFILE emf = Load(wmf.Bytes());
    ASSERT_NE(emf, nullptr);
    auto pixels = Render(emf);
    EXPECT_EQ(pixels[75 * 100 + 75], 0u);
    EXPECT_EQ(pixels[10 * 100 + 10], 0xFFFFFFu);
    DeleteEnhMetaFile(emf);
}

// Outside readers open what we write: libwmf's wmf2svg for the placeable WMF and emf2svg for
// the EMF. Skipped where they are not installed.
TEST(WinMetafile, IndependentReadersOpenOurFiles) {
    bool wmfTool = std::system("command -v wmf2svg >/dev/null 2>&1") == 0;
    bool emfTool = std::system("command -v emf2svg-conv >/dev/null 2>&1") == 0;
    if (!wmfTool && !emfTool)
        GTEST_SKIP() << "neither wmf2svg (libwmf-bin) nor emf2svg-conv (emf2svg) is installed";
    testing_support::TempFolder folder;
    // A converted WMF, and a recording with text, bitmaps, clipping and regions.
    metafile_test::ImageSource source;
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    metafile_test::DrawScene(dc, source.canvas.dc);
    const std::vector<std::pair<std::string, HENHMETAFILE>> pictures = {{"converted", Load(Picture().Bytes())},
                                                                         {"recorded", CloseEnhMetaFile(dc)}};
    for (const auto& [name, emf] : pictures) {
        SCOPED_TRACE(name);
        ASSERT_NE(emf, nullptr);
        if (emfTool) {
            std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
            GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
            std::string in = folder.Write(name + ".emf", std::string(bytes.begin(), bytes.end()));
            std::string out = folder.File(name + "-emf.svg");
            EXPECT_EQ(std::system(("emf2svg-conv -i " + in + " -o " + out + " >/dev/null 2>&1").c_str()), 0);
            EXPECT_GT(std::filesystem::exists(out) ? std::filesystem::file_size(out) : 0, 100u);
        }
        if (wmfTool) {
            // The placeable form the picture writers use: key, box in pixels, 96 per inch, checksum.
            std::vector<BYTE> wmf = ToWmf(emf);
            std::vector<BYTE> file(22, 0);
            WORD fields[11] = {0xCDD7, 0x9AC6, 0, 0, 0, 100, 100, 96, 0, 0, 0};
            for (int i = 0; i < 10; ++i)
                fields[10] ^= fields[i];
            std::memcpy(file.data(), fields, 22);
            file.insert(file.end(), wmf.begin(), wmf.end());
            std::string in = folder.Write(name + ".wmf", std::string(file.begin(), file.end()));
            std::string out = folder.File(name + "-wmf.svg");
            EXPECT_EQ(std::system(("wmf2svg -o " + out + " " + in + " >/dev/null 2>&1").c_str()), 0);
            EXPECT_GT(std::filesystem::exists(out) ? std::filesystem::file_size(out) : 0, 100u);
        }
        DeleteEnhMetaFile(emf);
    }
}

}  // namespace

namespace {

// Everything the recorder writes has a WMF form: the whole test scene (clipping, blits, text,
// region fills and frames) comes back from WMF looking the same.
TEST(WinMetafile, RecordedSceneSurvivesTheWayThroughWmf) {
    metafile_test::ImageSource source;
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    metafile_test::DrawScene(dc, source.canvas.dc);
    HENHMETAFILE recorded = CloseEnhMetaFile(dc);
    ENHMETAHEADER h;
    GetEnhMetaFileHeader(recorded, sizeof h, &h);
    HENHMETAFILE back = ThroughWmf(recorded);
    ASSERT_NE(back, nullptr);
    RECT place{h.rclBounds.left, h.rclBounds.top, h.rclBounds.right, h.rclBounds.bottom};
    Canvas a(180, 140), b(180, 140);
    PlayEnhMetaFile(a.dc, recorded, &place);
    PlayEnhMetaFile(b.dc, back, &place);
    auto pa = a.Pixels(), pb = b.Pixels();
    int differing = 0;
    for (std::size_t i = 0; i < pa.size(); ++i)
        differing += pa[i] != pb[i];
    EXPECT_EQ(differing, 0);
    DeleteEnhMetaFile(recorded);
    DeleteEnhMetaFile(back);
}

// A WMF's text is in the code page of its font's character set: Cyrillic bytes under a Russian
// font and a curly quote under a Western one come out as those characters, a symbol font's
// bytes as they stand.
TEST(WinMetafile, TextTakesTheCodePageOfItsFont) {
    Wmf wmf;
    wmf.Record(META_SETWINDOWORG, {0, 0})
        .Record(META_SETWINDOWEXT, {200, 200})
        .Record(META_CREATEFONTINDIRECT, {-20, 0, 0, 0, 400, 0, RUSSIAN_CHARSET << 8, 0, 0, 0x41})
        .Record(META_CREATEFONTINDIRECT, {-20, 0, 0, 0, 400, 0, ANSI_CHARSET << 8, 0, 0, 0x41})
        .Record(META_CREATEFONTINDIRECT, {-20, 0, 0, 0, 400, 0, SYMBOL_CHARSET << 8, 0, 0, 0x41})
        .Record(META_SELECTOBJECT, {0})
        .Record(META_TEXTOUT, {2, 0xC1C0, 20, 10})
        .Record(META_SELECTOBJECT, {1})
        .Record(META_TEXTOUT, {1, 0x0093, 40, 10})
        .Record(META_SELECTOBJECT, {2})
        .Record(META_EXTTEXTOUT, {60, 10, 1, 0, 0x00C0});
    HENHMETAFILE emf = Load(wmf.Bytes());
    ASSERT_NE(emf, nullptr);
    std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
    // Back to a WMF, the Cyrillic text is in its font's page again.
    std::vector<BYTE> back(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr));
    GetWinMetaFileBits(emf, static_cast<UINT>(back.size()), back.data(), MM_ANISOTROPIC, nullptr);
    DeleteEnhMetaFile(emf);
    const std::vector<BYTE> cyrillic{0xC0, 0xC1};
    EXPECT_NE(std::search(back.begin(), back.end(), cyrillic.begin(), cyrillic.end()), back.end());
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bits.data() + at, 4);
        return v;
    };
    std::vector<std::u16string> texts;
    for (std::size_t at = 0; at + 8 <= bits.size();) {
        const std::uint32_t type = u32(at), size = u32(at + 4);
        if (size < 8 || size > bits.size() - at)
            break;
        if (type == EMR_EXTTEXTOUTW) {
            std::u16string text(u32(at + 44), u'\0');
            std::memcpy(text.data(), bits.data() + at + u32(at + 48), 2 * text.size());
            texts.push_back(text);
        }
        at += size;
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"\u0410\u0411", u"\u201C", u"\u00C0"}));
}

// Random damage to a WMF with text, bitmaps and objects: every mutant is refused or converts and
// plays without harm (the sanitizer build makes this the fuzzing run for the WMF reader).
TEST(WinMetafile, RandomlyDamagedWmfNeverHarmsTheConverter) {
    Wmf wmf = Picture();
    wmf.Record(META_EXTTEXTOUT, {50, 10, 3, ETO_OPAQUE, 0, 0, 40, 60, 0x4241, 0x43, 10, 10, 10})
        .Record(META_TEXTOUT, {2, 0x4241, 150, 20})
        .Record(META_ARC, {0, 200, 100, 100, 150, 150, 50, 50})
        .Record(META_POLYPOLYGON, {2, 3, 3, 0, 0, 50, 0, 50, 50, 100, 100, 150, 100, 150, 150})
        // A 1×1 32-bit green DIB stretched over 10,150-50,190.
        .Record(META_STRETCHDIB, {0x20, 0xCC, 0, 1, 1, 0, 0, 40, 40, 150, 10, 40, 0, 1, 0, 1, 0, 1, 32, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0xFF00, 0});
    const auto good = wmf.Bytes();
    HENHMETAFILE intact = Load(good);
    ASSERT_NE(intact, nullptr);
    EXPECT_EQ(Render(intact)[85 * 100 + 15], 0x00FF00u);
    DeleteEnhMetaFile(intact);
    std::mt19937 random(777);
    int converted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<BYTE> bytes = good;
        for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i)
            bytes[18 + random() % (bytes.size() - 18)] = static_cast<BYTE>(random() % 3 == 0 ? 0xFF : random());
        if (HENHMETAFILE emf = Load(bytes)) {
            DeleteEnhMetaFile(emf);
            ++converted;
        }
        metafile_test::FuzzOneInput(bytes.data(), bytes.size());
    }
    EXPECT_GT(converted, 1000);
}

}  // namespace
