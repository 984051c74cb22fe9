#include <gtest/gtest.h>

#include "StreamBuilder.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"

namespace {

using namespace model;

TEST(ListsTest, SingleLevelListAnswersEveryLevelFromLevelZero) {
    TAutoList list;
    list.levels[0].numberStyle = ListNumberStyle::Bullet;
    list.levels[4].numberStyle = ListNumberStyle::Decimal;
    EXPECT_EQ(list.GetListKind(), 0);
    EXPECT_TRUE(list.IsLevelBulleted(4));
    EXPECT_TRUE(list.IsLevelBulleted(42));
    EXPECT_TRUE(list.HasNoNumberedLevel());

    list.singleLevel = 0;
    EXPECT_EQ(list.GetListKind(), 2);
    EXPECT_TRUE(list.IsLevelNumbered(4));
    EXPECT_FALSE(list.HasNoNumberedLevel());
}

TEST(ListsTest, ListsEqualFlags) {
    TAutoList a, b;
    a.levels[0].numberText = std::u16string{u'\0', u'.'};
    b.AssignLevels(a);
    EXPECT_TRUE(ListsEqual(a, b, 0));

    b.levels[0].start = 5;
    EXPECT_FALSE(ListsEqual(a, b, 0));
    EXPECT_TRUE(ListsEqual(a, b, ListCompare::IgnoreStart));

    b.AssignLevels(a);
    b.levels[0].numberText = std::u16string{u'\0', u')'};
    EXPECT_FALSE(ListsEqual(a, b, ListCompare::IgnoreStart));
    EXPECT_TRUE(ListsEqual(a, b, ListCompare::NumberStyleOnly));

    // Unused levels of a single-level list do not count; number styles always do.
    b.AssignLevels(a);
    b.levels[3].start = 9;
    EXPECT_TRUE(ListsEqual(a, b, 0));
    b.levels[0].numberStyle = ListNumberStyle::LowerRoman;
    EXPECT_FALSE(ListsEqual(a, b, ListCompare::NumberStyleOnly));
    // An outline list numbers a single-level list's items as its first level does; a
    // single-level list has no levels for an outline list's sub-levels.
    b.AssignLevels(a);
    b.singleLevel = 0;
    EXPECT_FALSE(ListsEqual(a, b, ListCompare::NumberStyleOnly));
    EXPECT_TRUE(ListsEqual(b, a, ListCompare::NumberStyleOnly));
    EXPECT_FALSE(ListsEqual(b, a, 0));
    b.levels[0].numberStyle = ListNumberStyle::LowerRoman;
    EXPECT_FALSE(ListsEqual(b, a, ListCompare::NumberStyleOnly));
}

TEST(ListsTest, NumberTextShowsEachPlaceholderInItsLevelsStyle) {
    TAutoList list;
    list.singleLevel = 0;
    list.levels[1].numberText = std::u16string{u'\0', u'.', u'\1', u'.'};
    const int numbers[kListLevelCount] = {1, 1};
    EXPECT_EQ(ExpandListNumberText(list, 1, numbers), u"1.1.");

    list.levels[0].numberStyle = ListNumberStyle::UpperRoman;
    list.levels[1].numberStyle = ListNumberStyle::LowerLetter;
    const int later[kListLevelCount] = {4, 2};
    EXPECT_EQ(ExpandListNumberText(list, 1, later), u"IV.b.");
    list.levels[1].legal = 1;
    EXPECT_EQ(ExpandListNumberText(list, 1, later), u"4.2.");
}

TEST(ListsTest, HandlesNameTheListWhileItLives) {
    std::uint32_t handle = 0;
    {
        TAutoList list;
        handle = list.Handle();
        EXPECT_EQ(list.Handle(), handle);
        EXPECT_EQ(ListFromHandle(handle), &list);
    }
    EXPECT_EQ(ListFromHandle(handle), nullptr);
}

TEST(ListsTest, PictureBulletsAreCopiedIntoTheDocumentOrDropped) {
    TAutoList source;
    source.levels[0].pictureBullet = 77;
    source.levels[5].pictureBullet = 78;  // unused by a single-level list
    TAutoList copy;
    TDoc document(true);
    copy.AssignWithPictures(source, document);
    EXPECT_EQ(copy.levels[0].pictureBullet, 0u);

    SetListPictureHooks({[&document](std::uint32_t shape, TDoc& into) { return &into == &document ? shape + 100 : 0; },
                         [](std::uint32_t a, std::uint32_t b) { return a % 100 == b % 100; }});
    copy.AssignWithPictures(source, document);
    EXPECT_EQ(copy.levels[0].pictureBullet, 177u);
    EXPECT_EQ(copy.levels[5].pictureBullet, 78u);
    EXPECT_TRUE(ListsEqual(source, copy, 0));
    SetListPictureHooks({});
}

TEST(ListsTest, NumberTextOfANumberedParagraph) {
    TDoc doc(true);
    TAutoList list;
    list.singleLevel = 0;
    list.levels[0].numberStyle = ListNumberStyle::Decimal;
    list.levels[1].numberStyle = ListNumberStyle::Bullet;
    struct Row {
        const char* name;
        bool inList;
        int level;
        int follower;
        const char* text;
        bool numbered;
        std::u16string number;
    } rows[] = {
        {"tab follower becomes one space", true, 0, 0, "item", true, u"1. "},
        {"no space with only the end mark", true, 0, 1, "", true, u"1."},
        {"no follower keeps the last character", true, 0, 2, "item", true, u"1.\t"},
        {"bulleted level", true, 1, 0, "item", false, u""},
        {"no list", false, 0, 0, "item", false, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TPar paragraph(&doc);
        model_test::Load(paragraph, model_test::Stream().Text(row.text).End());
        SetParFormatAttr(paragraph.format, ParAttr::List, row.inList ? static_cast<std::int32_t>(list.Handle()) : 0);
        SetParFormatAttr(paragraph.format, ParAttr::ListLevel, row.level);
        list.Level(row.level).follower = static_cast<std::uint8_t>(row.follower);
        auto* number = new TPar(&doc);
        model_test::Load(*number, model_test::Stream().Tag(TagType::Wide, '1').Tag(TagType::Wide, '.').Tag(TagType::Wide, '\t'));
        paragraph.SetListNumberParagraph(number);
        EXPECT_EQ(paragraph.IsNumbered(), row.numbered);
        EXPECT_EQ(GetListNumberText(paragraph), row.number);
    }
}

}  // namespace
