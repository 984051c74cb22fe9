/*
 * Checks metafiles in both formats, the canvas that records them, and the picture class that holds
 * a graphic of any registered kind. Small files are built byte by byte to test sizes, checksums,
 * palettes and refusals, while Record draws Scene through a TMetafileCanvas for real recordings.
 * Played draws a metafile into a memory DC so that its pixels can be compared with direct drawing
 * or with another format. Other cases follow metafile handles and shared images through
 * assignment, change, release and deletion.
 */
#include "framework/graphics/Pictures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/graphics/Bitmaps.h"
#include "framework/Exceptions.h"
#include "../ImageFixtures.h"
#include "framework/Utf8.h"
#include "../ScreenPpiScope.h"
#include "platform/testing/Pixels.h"
#include "platform/testing/Testing.h"

namespace {

// A Windows metafile: the 18-byte header, one record (SetBkMode, 4 words) and the end record.
std::string WindowsRecords() {
    std::string s;
    auto u16 = [&](std::uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [&](std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    u16(1);
    u16(9);
    u16(0x300);
    // Sizes in this format count 16-bit words: 9 for the header, 4 for the record and 3 for the
    // end make 16 words, or 32 bytes.
    u32(9 + 4 + 3);
    u16(0);
    // The size of the largest record, again in words.
    u32(4);
    u16(0);
    // The first record starts here, at byte 18; the damage tests overwrite this size through index
    // 18.
    u32(4);
    u16(0x0102);
    u16(1);
    u32(3);
    u16(0);
    return s;
}

// Puts the 22-byte placeable header before the records. The size in inches is the extent divided
// by inch: 1440 units at 1440 per inch are 1 inch.
std::string Placeable(std::int16_t right, std::int16_t bottom, std::uint16_t inch) {
    PlaceableHeader h;
    h.Right = right;
    h.Bottom = bottom;
    h.Inch = inch;
    return EncodePlaceableHeader(h) + WindowsRecords();
}

// An enhanced metafile: the header record (100 bytes here) and the end-of-file record.
std::string EnhancedRecords(std::uint32_t claimedTotal = 0) {
    // Fields not written below stay zero, among them the header's own count of palette entries.
    std::string s(100, '\0');
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&s[at], &v, 4); };
    put(0, 1);
    put(4, 100);
    put(24, 0);
    put(28, 0);
    // The frame is in hundredths of a millimetre, so 2540 is 25.4 mm.
    put(32, 2540);  // 1 inch wide
    put(36, 1270);
    put(40, 0x464D4520);
    // The total is 100 + 20 = 120 bytes, unless a test claims another one.
    put(48, claimedTotal ? claimedTotal : 120);
    // The reference device has 960 pixels over 254 mm, or 96 per inch, which turns the 1 × 0.5
    // inch frame into 96 × 48 pixels.
    put(72, 960);
    put(76, 960);
    put(80, 254);
    put(84, 254);
    std::string eof(20, '\0');
    // Type 14 is the end-of-file record. Its size field lands at byte 104 of the file, where a
    // test damages it.
    std::uint32_t type = 14, size = 20;
    std::memcpy(&eof[0], &type, 4);
    std::memcpy(&eof[4], &size, 4);
    return s + eof;
}

using image_fixtures::LoadBytes;
using image_fixtures::SaveBytes;

using testing_support::Image;
using testing_support::MemoryDc;
namespace colours = testing_support::colours;

constexpr int kW = 40, kH = 30;

// A red block, a blue frame and a green diagonal on white.
void Scene(TCanvas& canvas) {
    canvas.Brush()->SetColor(clWhite);
    canvas.FillRect(RECT{0, 0, kW, kH});
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(RECT{4, 4, 20, 16});
    canvas.Brush()->SetColor(static_cast<TColor>(colours::B));
    canvas.FrameRect(RECT{22, 2, 38, 28});
    canvas.Pen()->SetColor(static_cast<TColor>(colours::G));
    canvas.MoveTo(0, 29);
    canvas.LineTo(20, 19);
}

// A recording of Scene, framed to kW × kH screen pixels.
void Record(TMetafile& metafile) {
    // The size is set before the canvas is made, because a metafile without one gets the frame of
    // the whole reference device.
    metafile.SetSizeInPixels(kW, kH);
    // The recording is complete once this canvas is destroyed, so callers use the metafile after
    // Record returns.
    TMetafileCanvas canvas(&metafile, nullptr);
    Scene(canvas);
}

// Draws the metafile into a fresh bitmap of the given size. Pixels it leaves alone stay white,
// which the tests for empty metafiles and for the target rectangle count on.
Image Played(TMetafile& metafile, const RECT& rect, int width = kW, int height = kH) {
    MemoryDc target(width, height);
    TCanvas canvas;
    canvas.SetHandle(target.dc());
    metafile.Draw(&canvas, rect);
    // The DC belongs to target, so the canvas lets go of it before the snapshot is taken.
    canvas.SetHandle(nullptr);
    return target.Snapshot();
}

// Walks the size of a, so b must be at least as large.
int DifferentPixels(const Image& a, const Image& b) {
    int differ = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            differ += a.At(x, y) != b.At(x, y);
    return differ;
}

// Asks GDI for the header, which fails once the metafile behind the handle has been deleted.
bool Alive(HENHMETAFILE handle) {
    ENHMETAHEADER header{};
    return GetEnhMetaFileHeader(handle, sizeof header, &header) != 0;
}

TEST(Metafiles, WindowsMetafileWithoutHeaderIs100PixelsSquare) {
    // Without a placeable header the file holds no size, so the result depends on the screen
    // resolution, fixed here at 96. 100 pixels × 2540 / 96 is 2645.8, rounded to 2646.
    ScreenPpiScope ppi(96);
    TMetafile metafile;
    LoadBytes(metafile, WindowsRecords());
    EXPECT_FALSE(metafile.Enhanced);
    EXPECT_EQ(metafile.FrameWidth(), 2646);
    EXPECT_EQ(metafile.GetWidth(), 100);
    EXPECT_EQ(metafile.GetHeight(), 100);
}

TEST(Metafiles, PlaceableHeaderRoundTripsWithItsChecksum) {
    ScreenPpiScope ppi(96);
    TMetafile metafile;
    LoadBytes(metafile, Placeable(1440, 720, 1440));  // 1 × 0.5 inch
    EXPECT_EQ(metafile.GetWidth(), 96);
    EXPECT_EQ(metafile.GetHeight(), 48);
    std::string saved = SaveBytes(metafile);
    ASSERT_GT(saved.size(), 22u + 18u);
    auto bytes = reinterpret_cast<const unsigned char*>(saved.data());
    std::uint16_t expected = 0;
    // The checksum is the XOR of the ten words before it, bytes 0 to 19, and is stored low byte
    // first at 20. It is worked out here by hand so that PlaceableChecksum is not tested against
    // itself.
    for (int i = 0; i < 10; ++i)
        expected ^= static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    EXPECT_EQ(PlaceableChecksum(bytes), expected);
    EXPECT_EQ(bytes[20] | (bytes[21] << 8), expected);
    TMetafile again;
    LoadBytes(again, saved);
    EXPECT_EQ(again.FrameWidth(), metafile.FrameWidth());
    EXPECT_EQ(again.GetHeight(), 48);
}

TEST(Metafiles, EnhancedMetafilesKeepTheirBytesAndSize) {
    // No ScreenPpiScope is needed: the pixel size comes from the reference device described in the
    // file.
    TMetafile metafile;
    LoadBytes(metafile, EnhancedRecords());
    EXPECT_TRUE(metafile.Enhanced);
    EXPECT_EQ(metafile.FrameWidth(), 2540);
    EXPECT_EQ(metafile.GetWidth(), 96);  // 960 pixels over 254 mm
    EXPECT_EQ(SaveBytes(metafile), EnhancedRecords());
}

TEST(Metafiles, DamagedMetafilesAreRefusedAndKeepTheOld) {
    std::string badRecord = WindowsRecords();
    badRecord[18] = 1;  // a record of one word
    std::string pastEnd = WindowsRecords();
    // 100 words reach far past the 16 that the file has.
    pastEnd[18] = 100;
    std::string emfBadSize = EnhancedRecords();
    emfBadSize[104] = 7;  // eof record size not a multiple of 4
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"too short", "abc"},
        {"not a metafile", std::string(40, 'x')},
        {"record under three words", badRecord},
        {"record past the end", pastEnd},
        {"enhanced total past the stream", EnhancedRecords(0x7FFFFFFF)},
        {"enhanced record size", emfBadSize},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TMetafile metafile;
        // The old content is loaded first; its width of 100 must still be there after the refusal.
        LoadBytes(metafile, WindowsRecords());
        EXPECT_THROW(LoadBytes(metafile, row.bytes), EAbort);
        EXPECT_EQ(metafile.GetWidth(), 100);
    }
}

TEST(Metafiles, MutatedMetafilesLoadOrAreRefused) {
    // A fixed seed makes the damage the same on each run, so a failure can be repeated.
    std::uint32_t seed = 777;
    // The low bits of such a generator repeat after a few steps, so the lowest eight are dropped.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    TMetafile scene;
    Record(scene);
    for (const std::string& good : {Placeable(100, 100, 96), EnhancedRecords(), SaveBytes(scene)}) {
        for (int round = 0; round < 400; ++round) {
            std::string bytes = good;
            // Overwrites one to four bytes; the same position may be hit twice.
            for (int k = 0, n = 1 + static_cast<int>(next() % 4); k < n; ++k)
                bytes[next() % bytes.size()] = static_cast<char>(next());
            TMetafile metafile;
            // A load may succeed or be refused with EAbort. Another exception leaves the loop and
            // fails the test, as does a crash in saving, measuring or playing what was loaded.
            try {
                LoadBytes(metafile, bytes);
                SaveBytes(metafile);
                metafile.GetWidth();
                Played(metafile, RECT{0, 0, 16, 16}, 16, 16);
            } catch (const EAbort&) {
            }
        }
    }
}

TEST(Metafiles, AssignedMetafilesShareUntilOneChanges) {
    TMetafile a, b;
    LoadBytes(a, WindowsRecords());
    b.Assign(&a);
    EXPECT_EQ(a.Image(), b.Image());
    // Changing b gives it an image of its own, so the frame width of a stays at 2646.
    b.SetFrameWidth(5000);
    EXPECT_NE(a.Image(), b.Image());
    ASSERT_NE(b.Handle(), nullptr);
    EXPECT_NE(a.Handle(), b.Handle());  // the metafile itself was copied
    EXPECT_EQ(a.FrameWidth(), 2646);
    EXPECT_EQ(b.FrameWidth(), 5000);
}

TEST(MetafileCanvas, RecordingPlaysBackLikeDirectDrawing) {
    MemoryDc direct(kW, kH);
    {
        TCanvas canvas;
        canvas.SetHandle(direct.dc());
        Scene(canvas);
        canvas.SetHandle(nullptr);
    }
    TMetafile metafile;
    Record(metafile);
    ASSERT_NE(metafile.Handle(), nullptr);
    EXPECT_EQ(metafile.GetWidth(), kW);
    EXPECT_EQ(metafile.GetHeight(), kH);
    Image played = Played(metafile, RECT{0, 0, kW, kH});
    Image expected = direct.Snapshot();
    // The pictures are written to disk just when the check fails, since the streamed operands are
    // not evaluated otherwise.
    EXPECT_EQ(DifferentPixels(played, expected), 0) << played.Save("metafile-played") << " "
                                                    << expected.Save("metafile-direct");
}

TEST(Metafiles, PaletteComesFromTheEndOfFileRecord) {
    // The end-of-file record carrying two palette entries (red, blue).
    std::string bytes = EnhancedRecords(128).substr(0, 100);
    auto u32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    // The fields are type, size, entry count, offset of the entries, the two entries and the size
    // again. 16 bytes of fields, 2 × 4 of entries and 4 for the closing size make 28. The low byte
    // of an entry is red, so 0x0000FF is red and 0xFF0000 blue.
    for (std::uint32_t v : {14u, 28u, 2u, 16u, 0x0000FFu, 0xFF0000u, 28u})
        u32(v);
    TMetafile metafile;
    LoadBytes(metafile, bytes);
    EXPECT_TRUE(metafile.PaletteModified);
    HPALETTE palette = metafile.GetPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(metafile.GetPalette(), palette);  // made once, kept by the image
    PALETTEENTRY entries[4] = {};
    // Asks for four entries to show that the palette holds just two.
    ASSERT_EQ(GetPaletteEntries(palette, 0, 4, entries), 2u);
    EXPECT_EQ(entries[0].peRed, 255);
    EXPECT_EQ(entries[1].peBlue, 255);
    Played(metafile, RECT{0, 0, kW, kH});  // selects and restores the palette

    TMetafile plain;
    LoadBytes(plain, EnhancedRecords());
    EXPECT_FALSE(plain.PaletteModified);
    EXPECT_EQ(plain.GetPalette(), nullptr);
    EXPECT_EQ(TMetafile().GetPalette(), nullptr);
}

TEST(MetafileCanvas, UnsizedMetafileGetsTheReferenceDevicesFrame) {
    TMetafile metafile;
    { TMetafileCanvas canvas(&metafile, nullptr); }
    HDC screen = ScreenDC();
    // The device reports millimetres and the frame counts hundredths of them.
    EXPECT_EQ(metafile.FrameWidth(), GetDeviceCaps(screen, HORZSIZE) * 100);
    EXPECT_EQ(metafile.FrameHeight(), GetDeviceCaps(screen, VERTSIZE) * 100);
    EXPECT_NE(metafile.Handle(), nullptr);
}

TEST(Metafiles, DrawFillsTheTargetRectangleOnly) {
    TMetafile metafile;
    metafile.SetSizeInPixels(10, 10);
    {
        TMetafileCanvas canvas(&metafile, nullptr);
        canvas.Brush()->SetColor(clRed);
        canvas.FillRect(RECT{0, 0, 10, 10});
    }
    // The 10 × 10 recording is stretched to 20 × 20. The checks below stay a pixel away from the
    // edges, where scaling may round either way.
    Image image = Played(metafile, RECT{10, 5, 30, 25});
    EXPECT_TRUE(testing_support::ExpectFilled(image, RECT{11, 6, 29, 24}, colours::R));
    EXPECT_TRUE(testing_support::ExpectFilled(image, RECT{0, 0, kW, 4}, colours::W));
    EXPECT_TRUE(testing_support::ExpectFilled(image, RECT{31, 0, kW, kH}, colours::W));
    EXPECT_TRUE(testing_support::ExpectFilled(image, RECT{0, 0, 9, kH}, colours::W));

    TMetafile empty;  // no handle: draws nothing
    EXPECT_EQ(testing_support::CountPixels(Played(empty, RECT{0, 0, kW, kH}), colours::W), kW * kH);
}

TEST(Metafiles, HandlesChangeOwnerExactlyOnce) {
    TMetafile a, b;
    Record(a);
    HENHMETAFILE first = a.Handle();
    b.Assign(&a);

    // Setting a handle on a shared image leaves the other user's metafile alone.
    HENHMETAFILE second = CopyEnhMetaFileW(first, nullptr);
    // The image is shared with b at this point, so a has to leave it before taking the new handle;
    // otherwise b would lose first.
    a.SetHandle(second);
    EXPECT_EQ(b.Handle(), first);
    EXPECT_TRUE(Alive(first));
    EXPECT_EQ(a.FrameWidth(), b.FrameWidth());
    a.SetHandle(second);  // the same handle again is kept, not deleted
    EXPECT_TRUE(Alive(second));

    // A handle that is not a metafile is refused and the old one kept.
    EXPECT_THROW(a.SetHandle(reinterpret_cast<HENHMETAFILE>(std::intptr_t{0x7ff0})), EAbort);
    EXPECT_EQ(a.Handle(), second);

    // Released handles outlive the metafile and are the caller's to delete.
    HENHMETAFILE released = a.ReleaseHandle();
    EXPECT_EQ(released, second);
    EXPECT_EQ(a.Handle(), nullptr);
    EXPECT_EQ(testing_support::CountPixels(Played(a, RECT{0, 0, kW, kH}), colours::W), kW * kH);
    HENHMETAFILE fromShared = b.ReleaseHandle();
    {
        // This metafile owns just the copy it is given. Its destruction must not touch the two
        // released handles.
        TMetafile gone;
        gone.SetHandle(CopyEnhMetaFileW(released, nullptr));
    }
    EXPECT_TRUE(Alive(released));
    EXPECT_TRUE(Alive(fromShared));
    EXPECT_TRUE(DeleteEnhMetaFile(released));
    EXPECT_TRUE(DeleteEnhMetaFile(fromShared));

    // Replacing a handle deletes the old one.
    TMetafile c;
    HENHMETAFILE old = CopyEnhMetaFileW(first, nullptr);
    c.SetHandle(old);
    c.SetHandle(nullptr);
    EXPECT_FALSE(Alive(old));
    EXPECT_EQ(c.FrameWidth(), 0);
}

TEST(Metafiles, EnhancedSavesAsWindowsMetafileAndBack) {
    ScreenPpiScope ppi(96);
    TMetafile metafile;
    Record(metafile);
    // Enhanced chooses the format written on saving; the recording itself was made as an enhanced
    // metafile.
    metafile.Enhanced = false;
    std::string wmf = SaveBytes(metafile);
    ASSERT_GT(wmf.size(), 22u);
    auto bytes = reinterpret_cast<const unsigned char*>(wmf.data());
    // The key that marks a placeable metafile, low byte first. The top byte is cast to unsigned
    // because shifting it as an int would reach the sign bit.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24, 0x9AC6CDD7u);
    EXPECT_EQ(bytes[20] | bytes[21] << 8, PlaceableChecksum(bytes));

    // Loaded by extension through a picture, as documents and dialogs do.
    testing_support::TempFolder folder;
    TPicture picture;
    picture.LoadFromFile(Utf8ToWide(folder.Write("scene.WMF", wmf)));
    // An assertion, because the cast on the next line is valid just for this class. The picture
    // keeps ownership of the graphic.
    ASSERT_TRUE(GraphicClassOf<TMetafile>()->IsInstance(picture.Graphic()));
    TMetafile& windows = *static_cast<TMetafile*>(picture.Graphic());
    EXPECT_FALSE(windows.Enhanced);
    // One pixel of rounding is allowed, as the size has passed through the units of the placeable
    // header.
    EXPECT_NEAR(windows.GetWidth(), kW, 1);
    EXPECT_NEAR(windows.GetHeight(), kH, 1);
    Image fromWmf = Played(windows, RECT{0, 0, kW, kH});
    // The red block covers 4 to 20 by 4 to 16; two pixels are left out at each edge.
    EXPECT_TRUE(testing_support::ExpectFilled(fromWmf, RECT{6, 6, 18, 14}, colours::R));

    windows.Enhanced = true;
    std::string emf = SaveBytes(windows);
    TMetafile enhanced;
    LoadBytes(enhanced, emf);
    EXPECT_TRUE(enhanced.Enhanced);
    EXPECT_EQ(enhanced.FrameWidth(), windows.FrameWidth());
    Image fromEmf = Played(enhanced, RECT{0, 0, kW, kH});
    // Converting back must not lose anything more, so here the pixels have to match exactly.
    EXPECT_EQ(DifferentPixels(fromEmf, fromWmf), 0) << fromEmf.Save("emf-again") << " " << fromWmf.Save("from-wmf");
}

TEST(Pictures, FileFormatsAreFoundCaseBlind) {
    EXPECT_EQ(FileFormats().Find("BMP"), GraphicClassOf<TBitmap>());
    EXPECT_EQ(FileFormats().Find("Wmf"), GraphicClassOf<TMetafile>());
    EXPECT_EQ(FileFormats().Find("xyz"), nullptr);
}

TEST(Pictures, LoadFromFileKeepsTheOldGraphicOnFailure) {
    testing_support::TempFolder folder;
    TBitmap source;
    source.SetSize(3, 2);
    std::u16string good = Utf8ToWide(folder.File("Picture.BMP"));
    source.SaveToFile(good);
    std::u16string bad = Utf8ToWide(folder.Write("bad.bmp", "BMnonsense"));
    // The dot belongs to the folder name, so this file has no extension and no class can be chosen
    // for it.
    std::u16string unknown = Utf8ToWide(folder.Write("x.dir/noext", "data"));

    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.LoadFromFile(good);
    ASSERT_TRUE(GraphicClassOf<TBitmap>()->IsInstance(picture.Graphic()));
    EXPECT_EQ(picture.GetWidth(), 3);
    // The pointer is compared later: a failed load must leave the same object in place, not an
    // equal one.
    TGraphic* kept = picture.Graphic();
    EXPECT_THROW(picture.LoadFromFile(bad), EAbort);
    EXPECT_THROW(picture.LoadFromFile(unknown), Exception);
    EXPECT_EQ(picture.Graphic(), kept);
    // Counts the one successful load; the two failures must not notify.
    EXPECT_EQ(changes, 1);
}

TEST(Pictures, GraphicsAreCopiedAndForcedByClass) {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    TPicture picture;
    picture.Assign(&bitmap);
    ASSERT_NE(picture.Graphic(), &bitmap);
    // The picture makes its own TBitmap, but both bitmaps refer to the same image data.
    EXPECT_EQ(static_cast<TBitmap*>(picture.Graphic())->Image(), bitmap.Image());
    picture.ForceType(GraphicClassOf<TMetafile>());
    EXPECT_TRUE(GraphicClassOf<TMetafile>()->IsInstance(picture.Graphic()));
    // The picture held a metafile, so asking for a bitmap gives an empty one instead of a null
    // pointer.
    EXPECT_EQ(picture.GetBitmap()->GetWidth(), 0);
    // Assigning null clears the picture, and its size then reads as 0.
    picture.Assign(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.GetHeight(), 0);
}

}  // namespace
