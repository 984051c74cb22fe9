#include "framework/Pictures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/Bitmaps.h"
#include "framework/Exceptions.h"
#include "framework/Utf8.h"
#include "ScreenPpiScope.h"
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
    u32(9 + 4 + 3);
    u16(0);
    u32(4);
    u16(0);
    u32(4);
    u16(0x0102);
    u16(1);
    u32(3);
    u16(0);
    return s;
}

std::string Placeable(std::int16_t right, std::int16_t bottom, std::uint16_t inch) {
    PlaceableHeader h;
    h.Right = right;
    h.Bottom = bottom;
    h.Inch = inch;
    return EncodePlaceableHeader(h) + WindowsRecords();
}

// An enhanced metafile: the header record (100 bytes here) and the end-of-file record.
std::string EnhancedRecords(std::uint32_t claimedTotal = 0) {
    std::string s(100, '\0');
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&s[at], &v, 4); };
    put(0, 1);
    put(4, 100);
    put(24, 0);
    put(28, 0);
    put(32, 2540);  // 1 inch wide
    put(36, 1270);
    put(40, 0x464D4520);
    put(48, claimedTotal ? claimedTotal : 120);
    put(72, 960);
    put(76, 960);
    put(80, 254);
    put(84, 254);
    std::string eof(20, '\0');
    std::uint32_t type = 14, size = 20;
    std::memcpy(&eof[0], &type, 4);
    std::memcpy(&eof[4], &size, 4);
    return s + eof;
}

void Load(TMetafile& metafile, const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    stream.MoveTo(0);
    metafile.LoadFromStream(stream);
}

std::string Save(TMetafile& metafile) {
    TMemoryStream stream;
    metafile.SaveToStream(stream);
    return stream.Bytes();
}

TEST(Metafiles, WindowsMetafileWithoutHeaderIs100PixelsSquare) {
    ScreenPpiScope ppi(96);
    TMetafile metafile;
    Load(metafile, WindowsRecords());
    EXPECT_FALSE(metafile.Enhanced);
    EXPECT_EQ(metafile.FrameWidth(), 2646);
    EXPECT_EQ(metafile.GetWidth(), 100);
    EXPECT_EQ(metafile.GetHeight(), 100);
}

TEST(Metafiles, PlaceableHeaderRoundTripsWithItsChecksum) {
    ScreenPpiScope ppi(96);
    TMetafile metafile;
    Load(metafile, Placeable(1440, 720, 1440));  // 1 × 0.5 inch
    EXPECT_EQ(metafile.GetWidth(), 96);
    EXPECT_EQ(metafile.GetHeight(), 48);
    std::string saved = Save(metafile);
    ASSERT_EQ(saved.size(), 22 + WindowsRecords().size());
    auto bytes = reinterpret_cast<const unsigned char*>(saved.data());
    std::uint16_t expected = 0;
    for (int i = 0; i < 10; ++i)
        expected ^= static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    EXPECT_EQ(PlaceableChecksum(bytes), expected);
    EXPECT_EQ(bytes[20] | (bytes[21] << 8), expected);
    TMetafile again;
    Load(again, saved);
    EXPECT_EQ(again.FrameWidth(), metafile.FrameWidth());
    EXPECT_EQ(again.GetHeight(), 48);
}

TEST(Metafiles, EnhancedMetafilesKeepTheirBytesAndSize) {
    TMetafile metafile;
    Load(metafile, EnhancedRecords());
    EXPECT_TRUE(metafile.Enhanced);
    EXPECT_EQ(metafile.FrameWidth(), 2540);
    EXPECT_EQ(metafile.GetWidth(), 96);  // 960 pixels over 254 mm
    EXPECT_EQ(Save(metafile), EnhancedRecords());
}

TEST(Metafiles, DamagedMetafilesAreRefusedAndKeepTheOld) {
    std::string badRecord = WindowsRecords();
    badRecord[18] = 1;  // a record of one word
    std::string pastEnd = WindowsRecords();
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
        Load(metafile, WindowsRecords());
        EXPECT_THROW(Load(metafile, row.bytes), EAbort);
        EXPECT_EQ(metafile.GetWidth(), 100);
    }
}

TEST(Metafiles, MutatedMetafilesLoadOrAreRefused) {
    std::uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (const std::string& good : {Placeable(100, 100, 96), EnhancedRecords()}) {
        for (int round = 0; round < 400; ++round) {
            std::string bytes = good;
            for (int k = 0, n = 1 + static_cast<int>(next() % 4); k < n; ++k)
                bytes[next() % bytes.size()] = static_cast<char>(next());
            TMetafile metafile;
            try {
                Load(metafile, bytes);
                Save(metafile);
                metafile.GetWidth();
            } catch (const EAbort&) {
            }
        }
    }
}

TEST(Metafiles, AssignedMetafilesShareUntilOneChanges) {
    TMetafile a, b;
    Load(a, WindowsRecords());
    b.Assign(&a);
    EXPECT_EQ(a.Image(), b.Image());
    b.SetFrameWidth(5000);
    EXPECT_NE(a.Image(), b.Image());
    EXPECT_EQ(a.FrameWidth(), 2646);
    EXPECT_EQ(b.FrameWidth(), 5000);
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
    std::u16string unknown = Utf8ToWide(folder.Write("x.dir/noext", "data"));

    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.LoadFromFile(good);
    ASSERT_TRUE(GraphicClassOf<TBitmap>()->IsInstance(picture.Graphic()));
    EXPECT_EQ(picture.GetWidth(), 3);
    TGraphic* kept = picture.Graphic();
    EXPECT_THROW(picture.LoadFromFile(bad), EAbort);
    EXPECT_THROW(picture.LoadFromFile(unknown), Exception);
    EXPECT_EQ(picture.Graphic(), kept);
    EXPECT_EQ(changes, 1);
}

TEST(Pictures, GraphicsAreCopiedAndForcedByClass) {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    TPicture picture;
    picture.Assign(&bitmap);
    ASSERT_NE(picture.Graphic(), &bitmap);
    EXPECT_EQ(static_cast<TBitmap*>(picture.Graphic())->Image(), bitmap.Image());
    picture.ForceType(GraphicClassOf<TMetafile>());
    EXPECT_TRUE(GraphicClassOf<TMetafile>()->IsInstance(picture.Graphic()));
    EXPECT_EQ(picture.GetBitmap()->GetWidth(), 0);
    picture.Assign(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.GetHeight(), 0);
}

}  // namespace
