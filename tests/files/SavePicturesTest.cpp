// Names of saved pictures and clips.
#include <gtest/gtest.h>

#include "files/SavePictures.h"
#include "framework/Utf8.h"
#include "platform/testing/Testing.h"

using namespace files;

TEST(PictureNames, NumbersContinueFromTheChosenName) {
    PictureNaming names;
    EXPECT_EQ(names.Next(u".png"), u"Picture1.png");
    names.Learn(u"Chart7", true, false);
    EXPECT_EQ(names.Next(u".png"), u"Chart8.png");
    names.Learn(u"Scan007", true, false);  // the digits are kept
    EXPECT_EQ(names.Next(u".jpg"), u"Scan008.jpg");
    names.Learn(u"name", true, false);
    EXPECT_EQ(names.Next(u".gif"), u"name1.gif");
    EXPECT_EQ(names.Next(u".gif"), u"name2.gif");
    names.Learn(u"Logo", true, true);  // one picture through the dialog: the default pattern again
    EXPECT_EQ(names.Prefix(), u"Picture");
    names.Learn(u"x99999999999", true, false);  // too many digits for a number: a plain name
    EXPECT_EQ(names.Next(u".png"), u"x999999999991.png");
    EXPECT_EQ(PictureTypeExtension(5), u".png");
    EXPECT_EQ(PictureTypeExtension(6), u"");
}

TEST(PictureNames, FreeClipNames) {
    testing_support::TempFolder temp;
    const std::u16string folder = Utf8ToWide(temp.Path().string()) + u"/";
    EXPECT_EQ(MakeFreeClipName(folder, u"Clip %d", u".rtf"), folder + u"Clip 1.rtf");
    temp.Write("Clip 1.rtf", "x");
    temp.Write("Clip 2.rtf", "x");
    EXPECT_EQ(MakeFreeClipName(folder, u"Clip %d", u".rtf"), folder + u"Clip 3.rtf");
}
