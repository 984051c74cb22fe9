/*
 * Feeds hand-built and randomly damaged enhanced metafiles to the loader and the player, and
 * judges most results by single pixels on a white canvas. Small builders turn DWORD lists into
 * record bytes, Emf puts a header in front and an EOF record behind, and PlayOnto loads and plays
 * the whole. Two table-driven tests keep two levels of checking apart: a damaged file must fail to
 * load, while a damaged record is skipped and the picture goes on. The other tests cover short
 * headers, mappings, paths, transforms, curves, text and a seeded run of mutants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "MetafileFixtures.h"
#include "platform/Metafile.h"

namespace {

using metafile_test::Canvas;
using metafile_test::Emf;
using metafile_test::RawRecord;

// The high bit marks an index as a stock object, so the brush can be selected without a create
// record or a slot in the handle table.
constexpr DWORD kBlackBrush = ENHMETA_STOCK_OBJECT | BLACK_BRUSH;
using metafile_test::kRed;

// Joins the fixed fields of a record with the variable data behind them, so a test can write each
// part on its own.
std::vector<DWORD> Concat(std::initializer_list<std::vector<DWORD>> parts) {
    std::vector<DWORD> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The 8 bytes are the type and size fields themselves, so four values make a record of 24 bytes.
// The result enters a picture through Emf::Raw, which takes it as it stands.
std::vector<BYTE> Record(DWORD type, const std::vector<DWORD>& values, DWORD sizeDelta = 0) {
    std::vector<BYTE> r;
    Emf::Put(r, type);
    Emf::Put(r, 8 + 4 * static_cast<DWORD>(values.size()) + sizeDelta);
    for (DWORD v : values)
        Emf::Put(r, v);
    return r;
}

// RGNDATA of the given rectangles, with a count that may claim more.
std::vector<DWORD> RegionData(std::vector<RECT> rects, DWORD claimedCount = 0) {
    // The first eight DWORDs are the 32-byte region header and each rectangle adds 16 bytes, so
    // one rectangle makes the 48 bytes that the region cases state as their data size. A
    // claimedCount of 0 means the true count; another value changes the count alone and leaves the
    // byte size correct.
    std::vector<DWORD> out{32, 1, claimedCount ? claimedCount : static_cast<DWORD>(rects.size()),
                           static_cast<DWORD>(rects.size() * 16), 0, 0, 0, 0};
    for (const RECT& r : rects)
        out.insert(out.end(), {DWORD(r.left), DWORD(r.top), DWORD(r.right), DWORD(r.bottom)});
    return out;
}

// A STRETCHDIBITS of a black 2×2 32-bit DIB onto 10,10-40,40, with fields open to damage.
std::vector<BYTE> DibRecord(DWORD cbBits = 16, DWORD offBits = 120, LONG width = 2) {
    // The fixed fields fill 80 bytes and the bitmap header 40, so the pixels start at 120. They
    // are 2 × 2 × 4 = 16 zero bytes, which end the record at 136. An offBits of 200 therefore
    // points past the end, and a cbBits of 8 covers only half of the pixels.
    std::vector<DWORD> v{10, 10, 39, 39, 10, 10, 0, 0, 2, 2, 80, 40, offBits, cbBits, DIB_RGB_COLORS, SRCCOPY, 30, 30,
                         40, DWORD(width), 2, 1 | (32 << 16), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return Record(EMR_STRETCHDIBITS, v);
}

// 16-bit x, y pairs packed into DWORDs, as POINTS arrays are.
std::vector<DWORD> Shorts(std::initializer_list<int> v) {
    std::vector<DWORD> out;
    // Each pass takes two values, so the list must have an even length. The cast to WORD keeps a
    // negative x from spreading its sign bits into y. The pair 20, 10 becomes 0x000A0014, with x
    // in the low half.
    for (auto it = v.begin(); it != v.end(); it += 2)
        out.push_back(static_cast<WORD>(*it) | (static_cast<DWORD>(static_cast<WORD>(*(it + 1))) << 16));
    return out;
}

// Loads the picture and plays it onto a white 100 × 100 canvas at its own size.
void PlayOnto(Canvas& canvas, const Emf& emf) {
    auto bytes = emf.Bytes();
    HENHMETAFILE hemf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    // A failed ASSERT leaves only this helper; the calling test still goes on to its pixel checks.
    ASSERT_NE(hemf, nullptr);
    // These are the default bounds of Emf, so tests can probe the canvas at the coordinates they
    // draw.
    RECT place{0, 0, 99, 99};
    EXPECT_TRUE(PlayEnhMetaFile(canvas.dc, hemf, &place));
    DeleteEnhMetaFile(hemf);
}

// A case may need several records, for example to select a black brush first, so that a shape
// accepted by mistake would show.
struct RecordCase {
    const char* name;
    std::vector<std::vector<BYTE>> records;
    bool drawsAtProbe;  // the probe pixel (20,20) turns non-white
};

// Each picture ends with a black square at 80,80-95,95, so the player must get past the
// record under test; the probe at 20,20 shows whether that record drew.
TEST(EmfPlayer, EachRecordIsCheckedAndBadOnesAreSkipped) {
    // Emf has four handle slots by default, which puts brush indexes 7 and 9 outside the table.
    // Two counts are chosen to wrap in 32 bits: 0x20000001 points of 8 bytes come to 0x100000008,
    // which truncates to 8, and 0x40000000 polygon counts of 4 bytes truncate to 0. The
    // polypolygon that does not add up states 3 points in total but 4 for its one polygon. Brush 9
    // is red and used without a pen, so it would colour the probe if it were accepted.
    const std::vector<RecordCase> cases = {
        {"valid fill region", {Record(EMR_FILLRGN, Concat({{10, 10, 39, 39, 48, kBlackBrush}, RegionData({{10, 10, 40, 40}})}))}, true},
        {"region count beyond its data", {Record(EMR_FILLRGN, Concat({{10, 10, 39, 39, 48, kBlackBrush}, RegionData({{10, 10, 40, 40}}, 1000)}))}, false},
        {"region data beyond the record", {Record(EMR_FILLRGN, Concat({{10, 10, 39, 39, 4800, kBlackBrush}, RegionData({{10, 10, 40, 40}})}))}, false},
        {"brush index outside the table", {Record(EMR_FILLRGN, Concat({{10, 10, 39, 39, 48, 7}, RegionData({{10, 10, 40, 40}})}))}, false},
        {"brush index naming a pen", {Record(EMR_CREATEPEN, {1, PS_SOLID, 1, 0, 0}), Record(EMR_FILLRGN, Concat({{10, 10, 39, 39, 48, 1}, RegionData({{10, 10, 40, 40}})}))}, false},
        {"object created outside the table", {Record(EMR_CREATEBRUSHINDIRECT, {9, BS_SOLID, kRed, 0}), Record(EMR_SELECTOBJECT, {9}), Record(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | NULL_PEN}), Record(EMR_RECTANGLE, {10, 10, 40, 40})}, false},
        {"valid polyline", {Record(EMR_POLYLINE, {0, 0, 0, 0, 2, 5, 20, 40, 20})}, true},
        {"polyline count beyond the record", {Record(EMR_POLYLINE, {0, 0, 0, 0, 1000, 5, 20, 40, 20})}, false},
        {"polyline count overflowing 32 bits", {Record(EMR_POLYLINE, {0, 0, 0, 0, 0x20000001, 5, 20, 40, 20})}, false},
        {"polypolygon counts that do not add up", {Record(EMR_SELECTOBJECT, {kBlackBrush}), Record(EMR_POLYPOLYGON, {0, 0, 0, 0, 1, 3, 4, 10, 10, 40, 10, 40, 40})}, false},
        {"polypolygon count list beyond the record", {Record(EMR_POLYPOLYGON16, {0, 0, 0, 0, 0x40000000, 3, 3})}, false},
        {"valid bitmap", {DibRecord()}, true},
        {"bitmap bits beyond the record", {DibRecord(16, 200)}, false},
        {"bitmap bits fewer than the header needs", {DibRecord(8)}, false},
        {"bitmap wider than any bitmap", {DibRecord(16, 120, 100000)}, false},
        {"record shorter than its fields", {Record(EMR_SELECTOBJECT, {kBlackBrush}), Record(EMR_RECTANGLE, {10, 10})}, false},
        {"text count beyond the record", {Record(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 10, 20, 100000, 76, 0, 0, 0, 0, 0, 0, 0x41})}, false},
        {"clip region count beyond its data", {Record(EMR_EXTSELECTCLIPRGN, Concat({{48, RGN_COPY}, RegionData({{0, 0, 1, 1}}, 50)}))}, false},
        {"restore with nothing saved", {Record(EMR_RESTOREDC, {DWORD(-5)})}, false},
        {"world transform that is not a number", {Record(EMR_SETWORLDTRANSFORM, {0x7FC00000, 0, 0, 0x3F800000, 0, 0})}, false},
        {"palette entries beyond the record", {Record(EMR_CREATEPALETTE, {1, 0x300 | (1000u << 16), 0})}, false},
        {"unknown record", {Record(0x7777, {1, 2, 3, 4, 5, 6})}, false},
        {"comment", {Record(EMR_GDICOMMENT, {8, 0x12345678, 0})}, false},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Picture and canvas are new for each case, so neither pixels nor selected objects carry
        // over.
        Emf emf;
        for (const auto& r : c.records)
            emf.Raw(r);
        // The black brush is selected again because a case may have left another one. The square
        // also reveals side effects: if the faulty clip region were applied with its 1 × 1
        // rectangle, this square would be cut away.
        emf.Record(EMR_SELECTOBJECT, {kBlackBrush}).Record(EMR_RECTANGLE, {80, 80, 95, 95});
        Canvas canvas(100, 100);
        PlayOnto(canvas, emf);
        EXPECT_EQ(canvas.At(87, 87), 0u) << "the records after it were not played";
        EXPECT_EQ(canvas.At(20, 20) != 0xFFFFFF, c.drawsAtProbe);
    }
}

// The function edits a copy of a good file in place and may also shorten it.
struct FileCase {
    const char* name;
    std::function<void(std::vector<BYTE>&)> damage;
};

TEST(EmfPlayer, DamagedFilesAreRefused) {
    // Overwrites one DWORD at a byte offset. In the header, offset 4 holds the record size, 40 the
    // signature and 48 the byte count of the whole file.
    auto put = [](std::vector<BYTE>& b, std::size_t at, DWORD v) { std::memcpy(b.data() + at, &v, 4); };
    // This holds because Emf writes a 108-byte header without a description unless Header is
    // called.
    const std::size_t first = 108;  // the first record after the header
    const std::vector<FileCase> cases = {
        {"header too short", [&](auto& b) { put(b, 4, 40); }},
        {"header beyond the data", [&](auto& b) { put(b, 4, 4000); }},
        {"wrong signature", [&](auto& b) { put(b, 40, 0x12345678); }},
        {"not a header record", [&](auto& b) { put(b, 0, EMR_RECTANGLE); }},
        {"byte count beyond the data", [&](auto& b) { put(b, 48, static_cast<DWORD>(b.size() + 4)); }},
        {"record size zero", [&](auto& b) { put(b, first + 4, 0); }},
        {"record size not a multiple of 4", [&](auto& b) { put(b, first + 4, 22); }},
        {"record size beyond the end", [&](auto& b) { put(b, first + 4, 0x7FFFFFF0); }},
        {"no EOF record", [&](auto& b) {
             // Dropping the 20-byte EOF record takes the file from 152 to 132 bytes. The byte
             // count is set to match, so the missing EOF is the only fault. The truncated case
             // leaves the count alone, and its 144 bytes then disagree with the stated 152.
             b.resize(b.size() - 20);
             put(b, 48, static_cast<DWORD>(b.size()));
         }},
        {"truncated", [&](auto& b) { b.resize(b.size() - 8); }},
    };
    Emf emf;
    emf.Record(EMR_RECTANGLE, {10, 10, 40, 40});
    const auto good = emf.Bytes();
    // The undamaged file must load, or the refusals below would prove nothing about the damage.
    ASSERT_NE(SetEnhMetaFileBits(static_cast<UINT>(good.size()), good.data()), nullptr);
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so faults do not add up.
        auto bytes = good;
        c.damage(bytes);
        EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()), nullptr);
    }
    // Past the size cap, even a well-formed file is refused.
    std::vector<BYTE> huge(kMaxMetafileBytes + 4, 0);
    // The good file sits at the front with its own byte count of 152, and zeros fill the rest up
    // to four bytes over the cap.
    std::memcpy(huge.data(), good.data(), good.size());
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(huge.size()), huge.data()), nullptr);
}

// Programs write the header short of its later fields and put the description right after
// it: the description must not be read as the reference device's size in micrometres, or the
// frame maps to a speck and nothing is drawn, here, through the WMF conversion and in copies.
TEST(EmfPlayer, HeadersWithoutTheirExtensionsKeepTheirFrame) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, giving 17 characters; a plain literal would end the
    // string after its first word. Behind a 100-byte header the description starts where the
    // micrometre width would be, so a reader that copied the full structure would take the letters
    // Qu, 0x00750051, for a width of 7667793. Headers too short for that field must give 0. In the
    // last row the first record, not text, follows at byte 88.
    const struct {
        DWORD size;
        std::u16string description;
        LONG micrometersAcross;  // as the header read gives it
    } cases[] = {
        {108, u"", 270933},
        {108, u"Quillora\0Picture\0"s, 270933},
        {100, u"Quillora\0Picture\0"s, 0},
        {88, u"Quillora\0Picture\0"s, 0},
        {88, u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.description.size() << " characters");
        Emf emf;
        emf.Header(c.size, c.description)
            .Record(EMR_SELECTOBJECT, {kBlackBrush})
            .Record(EMR_RECTANGLE, {20, 20, 60, 60});
        const auto bytes = emf.Bytes();
        HENHMETAFILE hemf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        ASSERT_NE(hemf, nullptr);
        ENHMETAHEADER header;
        ASSERT_NE(GetEnhMetaFileHeader(hemf, sizeof header, &header), 0u);
        EXPECT_EQ(header.szlMicrometers.cx, c.micrometersAcross);
        // In the 88-byte rows, text or a record lies at this field's offset, so 0 shows that the
        // reader cleared what the header lacks.
        EXPECT_EQ(header.cbPixelFormat, 0u);
        EXPECT_EQ(header.nDescription, c.description.size());
        Canvas canvas(100, 100);
        RECT place{0, 0, 99, 99};
        EXPECT_TRUE(PlayEnhMetaFile(canvas.dc, hemf, &place));
        EXPECT_EQ(canvas.At(40, 40), 0u);
        // White outside the 20 to 60 square shows that the picture was not blown up either.
        EXPECT_EQ(canvas.At(80, 80), 0xFFFFFFu);
        // Through a WMF at the frame's size, as copies for other programs are made.
        std::vector<BYTE> wmf(GetWinMetaFileBits(hemf, 0, nullptr, MM_ANISOTROPIC, nullptr));
        // The call with a null buffer returned the size to allocate, so an empty vector means that
        // the conversion failed.
        ASSERT_FALSE(wmf.empty());
        GetWinMetaFileBits(hemf, static_cast<UINT>(wmf.size()), wmf.data(), MM_ANISOTROPIC, nullptr);
        // With MM_ANISOTROPIC these extents are in 0.01 mm, the same unit as rclFrame, so they
        // pass over unscaled: 99 pixels give 99 × 2540 / 96 = 2619.
        const METAFILEPICT picture{MM_ANISOTROPIC, header.rclFrame.right - header.rclFrame.left,
                                   header.rclFrame.bottom - header.rclFrame.top, nullptr};
        HENHMETAFILE back = SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, &picture);
        ASSERT_NE(back, nullptr);
        Canvas again(100, 100);
        EXPECT_TRUE(PlayEnhMetaFile(again.dc, back, &place));
        EXPECT_EQ(again.At(40, 40), 0u);
        EXPECT_EQ(again.At(80, 80), 0xFFFFFFu);
        DeleteEnhMetaFile(back);
        DeleteEnhMetaFile(hemf);
    }
}

TEST(EmfPlayer, PlaysRecordsOfOtherProgramsMappingsPathsAndTransforms) {
    // Without a pen no outline is added, so the edges probed below are those of the brush fill
    // alone.
    const DWORD pen = ENHMETA_STOCK_OBJECT | NULL_PEN;
    // Of the two slots, 0 stands for the metafile itself and 1 takes the red brush created near
    // the end.
    Emf emf({0, 0, 99, 99}, 2);
    // The order of this chain matters. The mapping change sits between SAVEDC and RESTOREDC, where
    // -1 returns to the latest saved state, so the world transform starts from the plain mapping.
    // That transform is not undone by a record, which is why its rectangle comes last.
    emf.Record(EMR_SELECTOBJECT, {pen})
        .Record(EMR_SELECTOBJECT, {kBlackBrush})
        // 16-bit polygon: a square at 0,0-20,20.
        .Raw(Record(EMR_POLYGON16, Concat({{0, 0, 20, 20, 4}, Shorts({0, 0, 20, 0, 20, 20, 0, 20})})))
        // A path filled: a square at 30,0-50,20.
        .Record(EMR_BEGINPATH, {})
        .Record(EMR_MOVETOEX, {30, 0})
        .Raw(Record(EMR_POLYLINETO16, Concat({{0, 0, 0, 0, 3}, Shorts({50, 0, 50, 20, 30, 20})})))
        .Record(EMR_CLOSEFIGURE, {})
        .Record(EMR_ENDPATH, {})
        .Record(EMR_FILLPATH, {0, 0, 0, 0})
        // Anisotropic mapping: 10 units are 20 pixels; a 5×5 rectangle at 30,30 fills 60,60-70,70.
        .Record(EMR_SAVEDC, {})
        .Record(EMR_SETMAPMODE, {MM_ANISOTROPIC})
        .Record(EMR_SETWINDOWEXTEX, {10, 10})
        .Record(EMR_SETVIEWPORTEXTEX, {20, 20})
        .Record(EMR_RECTANGLE, {30, 30, 35, 35})
        .Record(EMR_RESTOREDC, {DWORD(-1)})
        // A world transform doubling x: 5,60-15,70 fills 10,60-30,70.
        .Record(EMR_SETWORLDTRANSFORM, {0x40000000, 0, 0, 0x3F800000, 0, 0})
        .Record(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, kRed, 0})
        .Record(EMR_SELECTOBJECT, {1})
        .Record(EMR_RECTANGLE, {5, 60, 15, 70});
    Canvas canvas(100, 100);
    PlayOnto(canvas, emf);
    EXPECT_EQ(canvas.At(10, 10), 0u);
    EXPECT_EQ(canvas.At(40, 10), 0u);
    // The gap from 20 to 30 between the polygon and the path must stay open.
    EXPECT_EQ(canvas.At(25, 10), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(65, 65), 0u);
    // This pixel and the next lie on either side of the 60 to 70 square, so a wrong scale or
    // origin shows.
    EXPECT_EQ(canvas.At(55, 65), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(75, 65), 0xFFFFFFu);
    // Without the doubling the rectangle would end at x 15, so red at 25 proves the transform, and
    // white at 5 shows that the left edge moved to 10.
    EXPECT_EQ(canvas.At(25, 65), 0xFF0000u);
    EXPECT_EQ(canvas.At(5, 65), 0xFFFFFFu);
    // The caller's DC comes back as it was.
    EXPECT_EQ(GetMapMode(canvas.dc), MM_TEXT);
    // A new DC holds the white brush and the picture last selected its red one, so the player has
    // to put the old brush back.
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
}

TEST(EmfPlayer, CurvesAndAnsiText) {
    // One slot is enough because the picture selects only a stock object. In the text record, 76
    // is the offset of the characters, directly behind the fixed fields, and 0x5757 holds two
    // bytes, each a W.
    Emf emf({0, 0, 99, 99}, 1);
    // A pie from angle 0 to 90 degrees, counter-clockwise: the upper right quarter.
    emf.Record(EMR_SELECTOBJECT, {kBlackBrush})
        .Record(EMR_PIE, {0, 0, 100, 100, 100, 50, 50, 0})
        // A Bézier whose control points lie on one line is that line.
        .Raw(Record(EMR_POLYBEZIER16, Concat({{0, 0, 0, 0, 4}, Shorts({10, 80, 30, 80, 60, 80, 90, 80})})))
        .Raw(Record(EMR_EXTTEXTOUTA, {0, 0, 0, 0, GM_COMPATIBLE, 0, 0, 5, 85, 2, 76, 0, 0, 0, 0, 0, 0, 0x5757}));
    Canvas canvas(100, 100);
    PlayOnto(canvas, emf);
    EXPECT_EQ(canvas.At(70, 30), 0u);
    // Drawn clockwise between the same two rays, the pie would fill the other three quarters, so
    // the two left ones are checked for white.
    EXPECT_EQ(canvas.At(30, 70), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(30, 30), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(50, 80), 0u);
    // Glyph shapes depend on the font, so ink is counted instead of compared. The box starts at y
    // 85 to leave out the curve at 80.
    int inked = 0;
    for (int y = 85; y < 100; ++y)
        for (int x = 5; x < 40; ++x)
            inked += canvas.At(x, y) != 0xFFFFFF;
    EXPECT_GT(inked, 5);  // "WW" in the stock font
}

// Random damage to a recorded picture: every mutant is refused or plays without harm. Under the
// sanitizer build this is the short fuzzing run over the fixtures.
TEST(EmfPlayer, RandomlyDamagedPicturesNeverHarmThePlayer) {
    // The picture comes from the recorder, so mutants start from records as it writes them, with a
    // created pen, a region and a bitmap among them.
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
    SelectObject(dc, pen);
    Rectangle(dc, 1, 1, 30, 30);
    POINT points[] = {{0, 0}, {10, 30}, {30, 5}};
    Polygon(dc, points, 3);
    HRGN region = CreateEllipticRgn(5, 5, 25, 25);
    InvertRgn(dc, region);
    DeleteObject(region);
    BITMAPINFO info;
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Rows of 24-bit pixels are padded to a multiple of 4 bytes: two pixels take 6 bytes, padded
    // to 8, so two rows fill 16.
    BYTE pixels[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0};
    StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    // The stock pen goes in first, since GDI does not delete a pen that is still selected.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    HENHMETAFILE source = CloseEnhMetaFile(dc);
    std::vector<BYTE> good(GetEnhMetaFileBits(source, 0, nullptr));
    GetEnhMetaFileBits(source, static_cast<UINT>(good.size()), good.data());
    DeleteEnhMetaFile(source);

    // The fixed seed gives the same random sequence on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    int played = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<BYTE> bytes = good;
        int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // Past the header's signature and sizes, so most mutants reach the player.
            std::size_t at = 56 + random() % (bytes.size() - 56);
            // Three of the four picks write a boundary value. In the top byte of a count or
            // coordinate, 0xFF or 0x80 makes it huge or negative, while 0x00 can clear a small
            // size. The fourth writes a random byte, which may equal the old one.
            DWORD pick = random() % 4;
            bytes[at] = pick == 0 ? 0xFF : pick == 1 ? 0x00 : pick == 2 ? 0x80 : static_cast<BYTE>(random());
        }
        if (HENHMETAFILE hemf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data())) {
            DeleteEnhMetaFile(hemf);
            ++played;
        }
        // The mutant is passed on whether or not it loaded, so refusals are exercised here too.
        metafile_test::FuzzOneInput(bytes.data(), bytes.size());
    }
    // Guards the test itself: if the loader refused nearly all of the 3000 mutants, the player
    // would hardly be tried.
    EXPECT_GT(played, 1000);
}

}  // namespace
