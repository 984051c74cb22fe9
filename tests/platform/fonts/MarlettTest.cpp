// The built-in "Marlett" symbol face: found by name in every font world, and its symbols drawn
// as vectors at any size.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/GdiText.h"
#include "platform/testing/Pixels.h"

namespace {

using testing_support::MemoryDc;

HFONT Marlett(int height) {
    LOGFONTW lf;
    lf.lfHeight = -height;
    lf.lfCharSet = SYMBOL_CHARSET;
    std::u16string face = u"Marlett";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

struct Ink {
    int total = 0, left = 0, right = 0, top = 0, bottom = 0;
};

// Draws one symbol in an em square and counts its dark pixels by halves.
Ink Draw(char16_t symbol, int size) {
    MemoryDc mem(size, size);
    HFONT font = Marlett(size);
    HGDIOBJ old = SelectObject(mem.dc(), font);
    SetBkMode(mem.dc(), TRANSPARENT);
    TextOutW(mem.dc(), 0, 0, &symbol, 1);
    SelectObject(mem.dc(), old);
    DeleteObject(font);
    auto image = testing_support::Image::Of(mem.dc());
    Ink ink;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (GetGValue(image.At(x, y)) < 128) {
                ++ink.total;
                (x < size / 2 ? ink.left : ink.right) += 1;
                (y < size / 2 ? ink.top : ink.bottom) += 1;
            }
    return ink;
}

TEST(MarlettTest, IsFoundByNameAsASymbolFace) {
    MemoryDc mem(8, 8);
    HFONT font = Marlett(16);
    HGDIOBJ old = SelectObject(mem.dc(), font);
    char16_t face[LF_FACESIZE] = {};
    GetTextFaceW(mem.dc(), LF_FACESIZE, face);
    EXPECT_EQ(std::u16string(face), u"Marlett");
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(mem.dc(), &tm));
    EXPECT_EQ(tm.tmCharSet, SYMBOL_CHARSET);
    EXPECT_EQ(tm.tmHeight, 16);
    SIZE size;
    GetTextExtentPoint32W(mem.dc(), u"a8", 2, &size);
    EXPECT_EQ(size.cx, 32);  // every symbol is an em square
    SelectObject(mem.dc(), old);
    DeleteObject(font);
}

TEST(MarlettTest, SymbolsAreVectorDrawingsAtAnySize) {
    std::map<char16_t, Ink> small;
    for (char16_t c : std::u16string(u"a83456ir")) {
        SCOPED_TRACE(static_cast<char>(c));
        Ink s = Draw(c, 16), big = Draw(c, 64);
        ASSERT_GT(s.total, 4);
        // Sixteen times the area at four times the size, give or take the edges.
        EXPECT_GT(big.total, s.total * 10);
        EXPECT_LT(big.total, s.total * 22);
        small[c] = big;
    }
    // Triangles point their way: the base side holds more ink than the tip side.
    EXPECT_GT(small[u'3'].right, small[u'3'].left);
    EXPECT_GT(small[u'4'].left, small[u'4'].right);
    EXPECT_GT(small[u'8'].left, small[u'8'].right);
    EXPECT_GT(small[u'5'].bottom, small[u'5'].top);
    EXPECT_GT(small[u'6'].top, small[u'6'].bottom);
    // Each symbol is a drawing of its own.
    for (char16_t a : std::u16string(u"a8ir"))
        for (char16_t b : std::u16string(u"a8ir"))
            if (a != b)
                EXPECT_NE(small[a].total, small[b].total) << static_cast<char>(a) << static_cast<char>(b);
}

}  // namespace
