#include <gtest/gtest.h>

#include <string>

#include "framework/Zlib.h"

namespace {

TEST(Zlib, RoundTripsAndRefusesDamagedOrOversizedStreams) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i) + "\n";
    std::optional<std::string> packed = ZlibDeflate(text.data(), text.size());
    ASSERT_TRUE(packed);
    EXPECT_LT(packed->size(), text.size());
    EXPECT_EQ(ZlibInflate(packed->data(), packed->size()), text);

    EXPECT_FALSE(ZlibInflate(packed->data(), packed->size() / 2));  // cut short
    std::string corrupt = *packed;
    corrupt[corrupt.size() / 2] ^= 0x55;
    EXPECT_FALSE(ZlibInflate(corrupt.data(), corrupt.size()));
    EXPECT_FALSE(ZlibInflate("plain", 5));
    EXPECT_FALSE(ZlibInflate(packed->data(), packed->size(), text.size() - 1));  // over the limit
    EXPECT_EQ(ZlibInflate(packed->data(), packed->size(), text.size()), text);
}

}  // namespace
