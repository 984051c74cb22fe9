#include <gtest/gtest.h>

#include <cstddef>

#include "model/FormatRecords.h"

namespace {

using namespace model;

TEST(ParFormat, LayoutIsPackedAsStored) {
    EXPECT_EQ(sizeof(ParFormat), 40u);
    EXPECT_EQ(kParAttrOffset[ParAttr::List], 27);
    EXPECT_EQ(kParAttrWidth[ParAttr::List], 4);

    ParFormat f{};
    SetParFormatAttr(f, ParAttr::List, 0x11223344);
    SetParFormatAttr(f, ParAttr::Tabs, 0x5566);
    EXPECT_EQ(f.bytes[25], 0x66);
    EXPECT_EQ(f.bytes[26], 0x55);
    EXPECT_EQ(f.bytes[27], 0x44);
    EXPECT_EQ(f.bytes[30], 0x11);
    EXPECT_EQ(f.bytes[31], 0);  // list level untouched
    EXPECT_EQ(GetParFormatAttr(f, ParAttr::List), 0x11223344);
}

TEST(ParFormat, MixedMarkersAndSignExtension) {
    ParFormat f{};
    SetParFormatAttr(f, ParAttr::Alignment, kMixed);
    EXPECT_EQ(f.bytes[10], 0x80);
    EXPECT_TRUE(IsParFormatAttrMixed(f, ParAttr::Alignment));
    EXPECT_EQ(GetParFormatAttr(f, ParAttr::Alignment), kMixed);

    struct Row {
        int attr;
        std::int32_t stored;
        std::int32_t read;
        bool mixed;
    } rows[] = {
        {ParAttr::KeepWithNext, 0xFF, -1, false},
        {ParAttr::OutlineLevel, 0x80, kMixed, true},
        {ParAttr::SpaceBefore, -20, -20, false},
        {ParAttr::LeftIndent, 0x8000, kMixed, true},
        {ParAttr::FirstIndent, -360, -360, false},
        {ParAttr::Shading, static_cast<std::int32_t>(kAutoColor), static_cast<std::int32_t>(kAutoColor), false},
        {ParAttr::List, kMixed, kMixed, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attr);
        ParFormat g{};
        SetParFormatAttr(g, row.attr, row.stored);
        EXPECT_EQ(GetParFormatAttr(g, row.attr), row.read);
        EXPECT_EQ(IsParFormatAttrMixed(g, row.attr), row.mixed);
    }

    ParFormat all{};
    for (int n = 0; n < ParAttr::Count; ++n) ClearParFormatAttr(all, n);
    EXPECT_TRUE(IsParFormatEmpty(all));
    EXPECT_TRUE(ParFormatsEqual(all, AllMixedParFormat()));
    EXPECT_FALSE(IsParFormatEmpty(DefaultParFormat()));
}

TEST(ParFormat, MergeFillAndIntersect) {
    ParFormat dest = AllMixedParFormat();
    SetParFormatAttr(dest, ParAttr::LeftIndent, 720);
    FillMixedParFormat(dest, DefaultParFormat());
    EXPECT_EQ(GetParFormatAttr(dest, ParAttr::LeftIndent), 720);
    EXPECT_EQ(GetParFormatAttr(dest, ParAttr::LineSpacing), 240);
    EXPECT_FALSE(IsParFormatAttrMixed(dest, ParAttr::Alignment));

    ParFormat target = DefaultParFormat();
    ParFormat change = AllMixedParFormat();
    SetParFormatAttr(change, ParAttr::Alignment, 2);
    MergeParFormat(target, change);
    EXPECT_EQ(GetParFormatAttr(target, ParAttr::Alignment), 2);
    EXPECT_EQ(GetParFormatAttr(target, ParAttr::OutlineLevel), 9);

    IntersectParFormat(target, DefaultParFormat());
    EXPECT_TRUE(IsParFormatAttrMixed(target, ParAttr::Alignment));
    EXPECT_EQ(GetParFormatAttr(target, ParAttr::OutlineLevel), 9);
}

TEST(ParFormat, RemoveUnchangedKeepsPairsTogether) {
    auto make = [](int first, int left, int spacing, int multiple) {
        ParFormat f = DefaultParFormat();
        SetParFormatAttr(f, ParAttr::FirstIndent, first);
        SetParFormatAttr(f, ParAttr::LeftIndent, left);
        SetParFormatAttr(f, ParAttr::LineSpacing, spacing);
        SetParFormatAttr(f, ParAttr::LineSpacingMultiple, multiple);
        return f;
    };
    struct Row {
        const char* name;
        ParFormat dest, reference;
        bool firstMixed, leftMixed, spacingMixed, multipleMixed;
    } rows[] = {
        {"all same", make(0, 720, 240, 1), make(0, 720, 240, 1), true, true, true, true},
        {"left differs, first 0", make(0, 720, 240, 1), make(0, 360, 240, 1), true, false, true, true},
        {"left differs, first set", make(-360, 720, 240, 1), make(-360, 360, 240, 1), false, false, true, true},
        {"first differs", make(360, 720, 240, 1), make(0, 720, 240, 1), false, false, true, true},
        // Exactly 240 twips against single spacing: the unit flag keeps the value.
        {"spacing unit differs", make(0, 0, 240, 0), make(0, 0, 240, 1), true, true, false, false},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        RemoveUnchangedParFormat(row.dest, row.reference);
        EXPECT_EQ(IsParFormatAttrMixed(row.dest, ParAttr::FirstIndent), row.firstMixed);
        EXPECT_EQ(IsParFormatAttrMixed(row.dest, ParAttr::LeftIndent), row.leftMixed);
        EXPECT_EQ(IsParFormatAttrMixed(row.dest, ParAttr::LineSpacing), row.spacingMixed);
        EXPECT_EQ(IsParFormatAttrMixed(row.dest, ParAttr::LineSpacingMultiple), row.multipleMixed);
        EXPECT_TRUE(IsParFormatAttrMixed(row.dest, ParAttr::OutlineLevel));
    }
}

std::int32_t TestFontKey(std::int32_t index) {
    // Entries 3 and 4 are one font in two character sets.
    return index == 4 ? 3 : index;
}

TEST(CharFormat, FontSlotComparesByFontKey) {
    SetFontKeyLookup(&TestFontKey);
    CharFormat a = DefaultCharFormat();
    CharFormat b = a;
    a[CharSlot::Font] = 3;
    b[CharSlot::Font] = 4;
    EXPECT_TRUE(CharAttrsEqual(a, b));
    b[CharSlot::Font] = 5;
    EXPECT_FALSE(CharAttrsEqual(a, b));

    CharFormat dest = a;
    b[CharSlot::Font] = 4;
    RemoveUnchangedCharAttrs(dest, b);
    EXPECT_TRUE(IsCharAttrsEmpty(dest));

    // A mixed font never matches a set one through the key.
    b[CharSlot::Font] = kMixed;
    EXPECT_FALSE(CharAttrsEqual(a, b));
    SetFontKeyLookup(nullptr);
    b[CharSlot::Font] = 4;
    EXPECT_FALSE(CharAttrsEqual(a, b));
}

TEST(CharFormat, SlotOperations) {
    CharFormat a = DefaultCharFormat();
    CharFormat b = a;
    a[CharSlot::Italic] = kMixed;
    EXPECT_FALSE(CharAttrsEqual(a, b));  // mixed is not 0
    EXPECT_TRUE(HasMixedCharAttr(a));
    EXPECT_FALSE(HasMixedCharAttr(b));

    CharFormat x = DefaultCharFormat(), y = DefaultCharFormat();
    x[CharSlot::Bold] = 1;
    IntersectCharAttrs(x, y);
    EXPECT_EQ(x[CharSlot::Bold], kMixed);
    EXPECT_EQ(x[CharSlot::Size], 24);

    CharFormat change;
    ClearCharAttrs(change);
    EXPECT_TRUE(IsCharAttrsEmpty(change));
    change[CharSlot::Size] = 40;
    CharFormat target = DefaultCharFormat();
    MergeCharAttrs(target, change);
    EXPECT_EQ(target[CharSlot::Size], 40);
    EXPECT_EQ(target[CharSlot::HorzScale], 100);

    FillMixedCharAttrs(change, BoldDefaultCharFormat());
    EXPECT_EQ(change[CharSlot::Size], 40);
    EXPECT_EQ(change[CharSlot::Bold], 1);
    EXPECT_FALSE(HasMixedCharAttr(change));
}

TEST(FormatRecords, ProgramWideRecords) {
    SetDefaultLanguage(1031);
    EXPECT_EQ(DefaultCharFormat()[CharSlot::Language], 1031);
    EXPECT_EQ(BoldDefaultCharFormat()[CharSlot::Language], 1031);
    EXPECT_EQ(WriterReferenceCharFormat()[CharSlot::Language], 0);
    EXPECT_EQ(WriterReferenceCharFormat()[CharSlot::Font], kMixed);
    EXPECT_EQ(DefaultCharFormat()[CharSlot::CharStyle], -1);
    EXPECT_EQ(static_cast<std::uint32_t>(DefaultCharFormat()[CharSlot::BackColor]), kAutoColor);
    SetDefaultLanguage(1033);

    EXPECT_EQ(GetParFormatAttr(WriterReferenceParFormat(true), ParAttr::WidowControl), 1);
    EXPECT_EQ(GetParFormatAttr(WriterReferenceParFormat(false), ParAttr::WidowControl), 0);
    EXPECT_TRUE(IsParFormatAttrMixed(WriterReferenceParFormat(false), ParAttr::Alignment));
    EXPECT_EQ(GetParFormatAttr(TableParFormat(), ParAttr::InTable), 1);
    EXPECT_EQ(static_cast<std::uint32_t>(GetParFormatAttr(DefaultParFormat(), ParAttr::Shading)),
              kAutoColor);
}

}  // namespace
