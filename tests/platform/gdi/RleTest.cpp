/*
 * Feeds hand-written RLE byte streams to DecodeRle and checks the decoded indices, the mask of
 * written pixels, and the refusal of streams that leave the image or break off too early.
 */
#include "platform/gdi/Rle.h"

#include <gtest/gtest.h>

#include <vector>

using platform::gdi::DecodeRle;
using platform::gdi::RleImage;

namespace {

TEST(RleTest, DecodesRunsLiteralsDeltasAndLineEnds) {
    // 4×3, bottom row first: a run of 4 × 1; end of line; literal 2,3,4 (padded); delta (1,0)
    // is not used here; end of line; delta right 2, then a run of 2 × 9; end of bitmap.
    const std::vector<std::uint8_t> data = {4, 1, 0, 0, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 0, 2, 9, 0, 1};
    RleImage image;
    ASSERT_TRUE(DecodeRle(data.data(), data.size(), 8, 4, 3, image));
    // Top-down: row 2 of the image is scan 0.
    const std::vector<std::uint8_t> expected = {0, 0, 9, 9, 2, 3, 4, 0, 1, 1, 1, 1};
    EXPECT_EQ(image.indices, expected);
    // The skipped pixels hold index 0, which a stream could also write, so the mask tells the two
    // apart. Here the delta skips two pixels of the top row and the literal stops one short of the
    // row end.
    const std::vector<std::uint8_t> written = {0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1};
    EXPECT_EQ(image.written, written);
}

TEST(RleTest, FourBitRunsAlternateNibbles) {
    // The run 5, 0x12 gives 1,2,1,2,1. The literal of three takes A, B and C from two bytes, and
    // the last nibble is padding.
    const std::vector<std::uint8_t> data = {5, 0x12, 0, 3, 0xAB, 0xC0, 0, 1};
    RleImage image;
    ASSERT_TRUE(DecodeRle(data.data(), data.size(), 4, 8, 1, image));
    const std::vector<std::uint8_t> expected = {1, 2, 1, 2, 1, 0xA, 0xB, 0xC};
    EXPECT_EQ(image.indices, expected);
}

TEST(RleTest, MalformedStreamsAreRefused) {
    struct Row {
        const char* name;
        int bits;
        std::vector<std::uint8_t> data;
    } rows[] = {
        {"run past the row", 8, {5, 7, 0, 1}},
        {"literal past the row", 8, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}},
        {"four-bit run past the row", 4, {9, 0x11, 0, 1}},
        {"run past the last row", 8, {0, 0, 0, 0, 4, 1, 0, 1}},
        {"delta past the end", 8, {0, 2, 0, 5, 1, 1, 0, 1}},
        {"delta past the row", 8, {0, 2, 6, 0, 0, 1}},
        {"literal longer than the data", 8, {0, 4, 1, 2}},
        {"delta cut short", 8, {0, 2, 1}},
        {"odd byte at the end", 8, {2, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RleImage image;
        // The image is 4×2 for all rows, so a run of 5 is already one pixel too long, and two line
        // ends leave no row to write to.
        EXPECT_FALSE(DecodeRle(row.data.data(), row.data.size(), row.bits, 4, 2, image));
    }
}

TEST(RleTest, StreamWithoutEndMarkKeepsWhatItSet) {
    const std::vector<std::uint8_t> data = {2, 7};
    RleImage image;
    // Running out of data between two commands counts as success, unlike breaking off inside one.
    ASSERT_TRUE(DecodeRle(data.data(), data.size(), 8, 2, 1, image));
    EXPECT_EQ(image.indices[0], 7);
    EXPECT_EQ(image.indices[1], 7);
}

}  // namespace
