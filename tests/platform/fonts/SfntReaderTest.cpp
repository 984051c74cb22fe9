// The table reader on damaged and hand-made data: nothing reads outside the bytes it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fonts/SfntReader.h"

using namespace platform::fonts;

namespace {

using Blob = std::vector<std::uint8_t>;

void Put16(Blob& b, std::size_t at, unsigned v) {
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32(Blob& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

// A font with one table record.
Blob OneTable(std::uint32_t tag, std::uint32_t offset, std::uint32_t length) {
    Blob b;
    Put32(b, 0, 0x00010000);
    Put16(b, 4, 1);
    Put32(b, 12, tag);
    Put32(b, 20, offset);
    Put32(b, 24, length);
    return b;
}

TEST(SfntReader, DamagedFilesOpenAsNothingOrEmptyTables) {
    Blob ttcHugeCount;
    Put32(ttcHugeCount, 0, Tag("ttcf"));
    Put32(ttcHugeCount, 8, 0xFFFFFFFF);
    Blob ttcBadOffset = ttcHugeCount;
    Put32(ttcBadOffset, 8, 1);
    Put32(ttcBadOffset, 12, 0xFFFFFF00);
    Blob manyTables;
    Put32(manyTables, 0, 0x00010000);
    Put16(manyTables, 4, 0xFFFF);
    const struct {
        const char* name;
        Blob bytes;
    } rows[] = {{"empty", {}},
                {"not a font", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
                {"collection count beyond the file", ttcHugeCount},
                {"collection offset beyond the file", ttcBadOffset},
                {"more table records than bytes", manyTables}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto face = SfntFace::Open(row.bytes, 0);
        if (face) {
            EXPECT_TRUE(face->Table(Tag("cmap")).empty());
        }
        EXPECT_FALSE(SfntFace::Open(row.bytes, 5).has_value());
    }
    // A record pointing past the end reads as a missing table.
    Blob pastEnd = OneTable(Tag("head"), 28, 1000);
    auto face = SfntFace::Open(pastEnd, 0);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->Table(Tag("head")).empty());
}

TEST(SfntReader, TruncatedTablesReadWhatFits) {
    Blob hmtx;  // two long metrics, three glyphs: the third repeats the last advance
    Put16(hmtx, 0, 500);
    Put16(hmtx, 4, 700);
    hmtx.resize(8);
    EXPECT_EQ(ReadAdvances(hmtx, 2, 3), (std::vector<std::uint16_t>{500, 700, 700}));
    EXPECT_EQ(ReadAdvances(Bytes(hmtx).first(4), 2, 3), (std::vector<std::uint16_t>{500, 500, 500}));
    EXPECT_FALSE(ReadOs2(Bytes(hmtx)).present);
    Blob name;  // one record whose string lies beyond the table
    Put16(name, 2, 1);
    Put16(name, 4, 18);
    Put16(name, 6, 3);
    Put16(name, 8, 1);
    Put16(name, 10, 0x409);
    Put16(name, 12, 1);
    Put16(name, 14, 400);
    Put16(name, 16, 0);
    EXPECT_EQ(ReadName(name, 1), u"");
    Blob kern;  // a subtable claiming 60000 pairs in a few bytes
    Put16(kern, 0, 0);
    Put16(kern, 2, 1);
    Put16(kern, 6, 20);
    Put16(kern, 8, 0x0001);
    Put16(kern, 10, 60000);
    EXPECT_TRUE(ReadKern(kern).empty());
}

// Format 4 with an id range offset and format 12 with a group beyond the BMP.
TEST(SfntReader, CmapFormats) {
    Blob cmap;
    Put16(cmap, 2, 2);
    Put16(cmap, 4, 3);
    Put16(cmap, 6, 1);
    Put32(cmap, 8, 20);
    Put16(cmap, 12, 3);
    Put16(cmap, 14, 10);
    Put32(cmap, 16, 60);
    // Format 4 at 20: segments [0x41-0x43 through the glyph array], [0xFFFF].
    std::size_t s = 20;
    Put16(cmap, s, 4);
    Put16(cmap, s + 6, 4);  // segCountX2
    Put16(cmap, s + 14, 0x43);
    Put16(cmap, s + 16, 0xFFFF);
    Put16(cmap, s + 20, 0x41);
    Put16(cmap, s + 22, 0xFFFF);
    Put16(cmap, s + 24, 0);
    Put16(cmap, s + 26, 1);
    Put16(cmap, s + 28, 4);  // idRangeOffset[0]: from itself to the glyph array
    Put16(cmap, s + 30, 0);
    Put16(cmap, s + 32, 7);
    Put16(cmap, s + 34, 0);
    Put16(cmap, s + 36, 9);
    // Format 12 at 60: one group U+1F600-U+1F602 → glyphs 20-22.
    s = 60;
    Put16(cmap, s, 12);
    Put32(cmap, s + 12, 1);
    Put32(cmap, s + 16, 0x1F600);
    Put32(cmap, s + 20, 0x1F602);
    Put32(cmap, s + 24, 20);
    Cmap map = Cmap::Read(cmap);
    EXPECT_EQ(map.Glyph(0x1F601), 21);
    EXPECT_EQ(map.Glyph(0x1F603), 0);
    EXPECT_EQ(map.Glyph(0x41), 0);  // format 12 was preferred: it has no Latin
    Blob only4(cmap.begin(), cmap.begin() + 60);
    Put16(only4, 2, 1);
    Cmap bmp = Cmap::Read(only4);
    EXPECT_EQ(bmp.Glyph(0x41), 7);
    EXPECT_EQ(bmp.Glyph(0x42), 0);  // a zero in the glyph array is missing
    EXPECT_EQ(bmp.Glyph(0x43), 9);
    EXPECT_EQ(bmp.Glyph(0x44), 0);
    std::vector<std::uint32_t> codes;
    bmp.ForEachUnicode([&](std::uint32_t c, std::uint16_t) { codes.push_back(c); });
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0x41, 0x43}));
}

}  // namespace
