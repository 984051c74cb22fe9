/*
 * Checks metafiles made by drawing on a recording DC. CloseEnhMetaFile must come before any
 * reading or playing, because it turns the DC into the metafile handle that the other calls take.
 * The results are then compared with direct drawing, probed at single pixels of a Canvas, or read
 * as bytes at fixed offsets. Further tests cover copies, the clip box of a recording DC and calls
 * that must fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MetafileFixtures.h"
#include "platform/Metafile.h"

namespace {

using metafile_test::Canvas;
using metafile_test::DrawScene;
using metafile_test::ImageSource;

TEST(EmfRecorder, PlaybackMatchesDirectDrawingPixelForPixel) {
    // One source serves both drawings, so the bitmap copy in the scene starts from the same
    // pixels.
    ImageSource source;
    Canvas direct(180, 140);
    DrawScene(direct.dc, source.canvas.dc);

    HDC recording = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(GetObjectType(recording), OBJ_ENHMETADC);
    DrawScene(recording, source.canvas.dc);
    HENHMETAFILE emf = CloseEnhMetaFile(recording);
    ASSERT_NE(emf, nullptr);

    ENHMETAHEADER header;
    ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof header, &header), sizeof header);
    // Played into its own bounds, the picture lands where it was drawn.
    RECT place{header.rclBounds.left, header.rclBounds.top, header.rclBounds.right, header.rclBounds.bottom};
    Canvas played(180, 140);
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &place));
    auto want = direct.Pixels(), got = played.Pixels();
    // Two blank canvases would also show no difference, so the non-white pixels of the direct
    // drawing are counted as well.
    int differing = 0, inked = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        differing += want[i] != got[i];
        inked += want[i] != 0xFFFFFF;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 4000);

    // Played into another recording, the picture survives a second generation.
    HDC again = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    // Playing into a recording DC records the picture anew, so whatever the player drops or alters
    // on the way shows in the final comparison.
    ASSERT_TRUE(PlayEnhMetaFile(again, emf, &place));
    HENHMETAFILE copy = CloseEnhMetaFile(again);
    ASSERT_NE(copy, nullptr);
    Canvas replayed(180, 140);
    ASSERT_TRUE(PlayEnhMetaFile(replayed.dc, copy, &place));
    EXPECT_EQ(replayed.Pixels(), want);
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(emf);
}

TEST(EmfRecorder, HeaderHasBoundsFrameAndSignatureWhereReadersLook) {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, u"Quillora\0Test\0");
    // Right and bottom are exclusive for Rectangle, so 110 and 70 become 109 and 69 in the
    // inclusive bounds.
    Rectangle(dc, 10, 20, 110, 70);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ASSERT_NE(emf, nullptr);
    UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<BYTE> bytes(size);
    ASSERT_EQ(GetEnhMetaFileBits(emf, size, bytes.data()), size);
    // Reads by byte offset instead of through ENHMETAHEADER, which checks the layout that other
    // readers rely on. The memcpy makes alignment irrelevant.
    auto u32 = [&](std::size_t at) {
        DWORD v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    EXPECT_EQ(u32(0), EMR_HEADER);
    EXPECT_EQ(std::memcmp(bytes.data() + 40, " EMF", 4), 0);
    EXPECT_EQ(u32(48), size);
    // Bounds are inclusive device pixels; the frame is the same box in 0.01 mm at 96 dpi.
    ENHMETAHEADER h;
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    EXPECT_EQ(h.rclBounds.left, 10);
    EXPECT_EQ(h.rclBounds.top, 20);
    EXPECT_EQ(h.rclBounds.right, 109);
    EXPECT_EQ(h.rclBounds.bottom, 69);
    EXPECT_EQ(static_cast<LONG>(u32(24)), 265);  // 10 px × 2540 / 96
    // 109 × 2540 / 96 is 2883.96, rounded to the nearest unit just as 264.58 became 265.
    EXPECT_EQ(h.rclFrame.right, 2884);            // 109 px
    EXPECT_EQ(h.szlDevice.cx, 1024);
    // 1024 pixels at 96 dpi are 270.93 mm.
    EXPECT_EQ(h.szlMillimeters.cx, 271);
    // Eight letters, a NUL, four letters, a NUL and the literal's own terminator make 15
    // characters, or 30 bytes.
    EXPECT_EQ(h.nDescription, 15u);
    EXPECT_EQ(std::memcmp(bytes.data() + h.offDescription, u"Quillora\0Test\0", 30), 0);
    // The last record is EOF.
    EXPECT_EQ(u32(size - 20), EMR_EOF);
    DeleteEnhMetaFile(emf);

    // A frame given at creation is kept as given.
    RECT frame{0, 0, 5000, 3000};
    dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    // Nothing has been drawn, so the frame cannot have come from the bounds.
    emf = CloseEnhMetaFile(dc);
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    EXPECT_EQ(h.rclFrame.right, 5000);
    EXPECT_EQ(h.rclFrame.bottom, 3000);
    DeleteEnhMetaFile(emf);
}

TEST(EmfRecorder, BitsRoundTripCopyAndScaledPlayback) {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT r{0, 0, 10, 10};
    FillRect(dc, &r, black);
    RECT r2{10, 10, 20, 20};
    FillRect(dc, &r2, black);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<BYTE> bytes(size);
    GetEnhMetaFileBits(emf, size, bytes.data());
    // A buffer one byte too short yields 0, not a partial copy.
    EXPECT_EQ(GetEnhMetaFileBits(emf, size - 1, bytes.data()), 0u);

    HENHMETAFILE back = SetEnhMetaFileBits(size, bytes.data());
    // The copy is played after its source is deleted, so it must not depend on the source's data.
    HENHMETAFILE copy = CopyEnhMetaFileW(back, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetEnhMetaFileBits(copy, 0, nullptr), size);
    DeleteEnhMetaFile(back);
    // A handle that is already deleted must be recognised and refused.
    EXPECT_FALSE(DeleteEnhMetaFile(back));

    // Twice the size: each square becomes 20 × 20, the checkerboard stays.
    Canvas canvas(40, 40);
    // The rectangle is inclusive, so 0 to 39 spans 40 pixels against the 20 that were drawn.
    RECT place{0, 0, 39, 39};
    ASSERT_TRUE(PlayEnhMetaFile(canvas.dc, copy, &place));
    EXPECT_EQ(canvas.bits[5 * 40 + 5] & 0xFFFFFF, 0u);
    EXPECT_EQ(canvas.bits[30 * 40 + 30] & 0xFFFFFF, 0u);
    EXPECT_EQ(canvas.bits[5 * 40 + 30] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(canvas.bits[30 * 40 + 5] & 0xFFFFFF, 0xFFFFFFu);
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(emf);
}

// Painting code asks the DC what is visible; a metafile DC answers with the whole page, and
// rectangles excluded from it leave the rest drawable.
TEST(EmfRecorder, ClipBoxCoversThePageAndExclusionsKeepTheRest) {
    RECT frame{0, 0, 21000, 29700};  // A4 in 0.01 mm: 794 × 1123 pixels at 96 dpi
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    RECT box;
    ASSERT_NE(GetClipBox(dc, &box), ERROR);
    // One less than the page size leaves room for rounding: 21000 × 96 / 2540 is 793.7, and 29700
    // gives 1122.5.
    EXPECT_GE(box.right, 793);
    EXPECT_GE(box.bottom, 1122);
    RECT low{700, 1000, 720, 1020};
    EXPECT_TRUE(RectVisible(dc, &low));
    // No clip region was set before, so the exclusion has to start from the whole page. Starting
    // from an empty region would lose the rectangle drawn next.
    ExcludeClipRect(dc, 0, 0, 10, 10);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 700, 1000, 720, 1020);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    Canvas canvas(800, 1130);
    // Integer division makes this 793 × 1122, which fits the canvas.
    RECT place{0, 0, 21000 * 96 / 2540, 29700 * 96 / 2540};
    ASSERT_TRUE(PlayEnhMetaFile(canvas.dc, emf, &place));
    EXPECT_EQ(canvas.bits[1010 * 800 + 710] & 0xFFFFFF, 0u);
    DeleteEnhMetaFile(emf);
}

TEST(EmfRecorder, RefusesFilesAndBadHandles) {
    EXPECT_EQ(CreateEnhMetaFileW(nullptr, u"/tmp/x.emf", nullptr, nullptr), nullptr);
    // A memory DC is not a recording, so there is no metafile to return.
    EXPECT_EQ(CloseEnhMetaFile(CreateCompatibleDC(nullptr)), nullptr);
    EXPECT_EQ(GetEnhMetaFileBits(nullptr, 0, nullptr), 0u);
    RECT r{0, 0, 1, 1};
    EXPECT_FALSE(PlayEnhMetaFile(nullptr, nullptr, &r));
}

}  // namespace
