// The built-in list gallery opens from its resource with the twenty preset lists in order.
#include "files/ListGalleryResource.h"

#include <gtest/gtest.h>

#include "RtfTestSupport.h"
#include "editing/EditingEntry.h"
#include "editing/Formatting.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"

namespace {

// Checks the gallery on its own, then through an edit that draws on it. The first test opens it as
// a document and samples the kinds, indents, number styles and number texts of its lists. The
// second builds a one-paragraph document by hand, installs the gallery lookup and the formatting
// routines, runs one step operation and looks at what became of the list and the paragraph. Both
// tests set up fixed fonts before any document exists.
TEST(ListGalleryResourceTest, TwentyPresetsOfTheirKinds) {
    rtf_testing::FixedFonts fonts;
    std::unique_ptr<model::TDoc> gallery = files::OpenBuiltInListGallery();
    ASSERT_NE(nullptr, gallery);
    ASSERT_EQ(20u, gallery->lists.size());
    for (std::size_t i = 0; i < gallery->lists.size(); ++i) {
        // Indexes 0 to 7 are kind 0, 8 to 14 kind 1 and 15 to 19 kind 2, so the order of the
        // presets is tested along with their number.
        const int kind = i < 8 ? 0 : i < 15 ? 1 : 2;
        EXPECT_EQ(kind, gallery->lists[i]->GetListKind()) << i;
    }
    const model::TAutoList& first = *gallery->lists[0];
    EXPECT_EQ(65536, first.listId);
    EXPECT_EQ(u"\uF0B7", first.Level(0).numberText);  // a Symbol character, as the reader keeps them
    EXPECT_EQ(-360, model::GetParFormatAttr(first.Level(0).parFormat, model::ParAttr::FirstIndent));
    EXPECT_EQ(720, model::GetParFormatAttr(first.Level(0).parFormat, model::ParAttr::LeftIndent));

    const model::TAutoList& outline = *gallery->lists[15];
    EXPECT_EQ(std::u16string(u"(") + char16_t(3) + u")", outline.Level(3).numberText);
    EXPECT_EQ(1440, model::GetParFormatAttr(outline.Level(3).parFormat, model::ParAttr::LeftIndent));
    const model::TAutoList& bullets = *gallery->lists[17];
    for (int level = 0; level < model::kListLevelCount; ++level)
        EXPECT_TRUE(bullets.IsLevelBulleted(level)) << level;
    const model::TAutoList& legal = *gallery->lists[18];
    EXPECT_EQ(1, legal.Level(1).legal);
    EXPECT_EQ(22, legal.Level(1).numberStyle);
    // The marker for level 0 is a null character, so the text is joined from pieces: a string made
    // from one plain literal would end at that null.
    EXPECT_EQ(std::u16string(u"Section ") + char16_t(0) + u"." + char16_t(1), legal.Level(1).numberText);
}

// Demoting an item of a single-level bulleted list takes the gallery's outline of bullets.
TEST(ListGalleryResourceTest, EditingTakesTheBulletedOutlineForASecondLevel) {
    rtf_testing::FixedFonts fonts;
    files::InstallListGalleryForEditing();
    editing::InstallFormatting();
    model::TDoc doc(false);
    model::TAutoList& list = *doc.lists.emplace_back(std::make_unique<model::TAutoList>());
    list.levels[0].numberStyle = 23;
    model::SetParFormatAttr(list.levels[0].parFormat, model::ParAttr::FirstIndent, -360);
    model::SetParFormatAttr(list.levels[0].parFormat, model::ParAttr::LeftIndent, 720);
    model::ParFormat& format = doc.Paragraph(0)->format;
    model::SetParFormatAttr(format, model::ParAttr::FirstIndent, -360);
    model::SetParFormatAttr(format, model::ParAttr::LeftIndent, 720);
    // The paragraph refers to its list by handle, kept as a signed 32-bit attribute. Its indents
    // match level 0 of the list, so it starts as an ordinary first-level item.
    model::SetParFormatAttr(format, model::ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    model::SetParFormatAttr(format, model::ParAttr::ListLevel, 0);
    editing::StepParagraphFormatArguments args;
    args.stepKind = 7;
    doc.PerformOperation(editing::EditAction::StepParagraphFormat, &args);
    // The lookup and the action routines are set globally and would outlive this document, so they
    // are cleared before the results are checked.
    editing::SetListGalleryLookup(nullptr);
    for (int action : {editing::EditAction::FormatParagraphs, editing::EditAction::FormatCharacters,
                       editing::EditAction::StepCharacterAttribute, editing::EditAction::ResetToStyleFormatting,
                       editing::EditAction::StepParagraphFormat})
        editing::SetActionRoutine(action, nullptr);
    EXPECT_EQ(0, list.singleLevel);
    for (int level = 0; level < model::kListLevelCount; ++level) {
        EXPECT_TRUE(list.IsLevelBulleted(level)) << level;
        EXPECT_EQ(720 + 360 * level, model::GetParFormatAttr(list.Level(level).parFormat, model::ParAttr::LeftIndent));
    }
    EXPECT_EQ(1, model::GetParFormatAttr(doc.Paragraph(0)->format, model::ParAttr::ListLevel));
    // The item has moved to level 1 and takes that level's left indent: 720 + 360 * 1 = 1080.
    EXPECT_EQ(1080, model::GetParFormatAttr(doc.Paragraph(0)->format, model::ParAttr::LeftIndent));
}

}  // namespace
