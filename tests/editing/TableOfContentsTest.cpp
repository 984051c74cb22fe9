#include "editing/TableOfContents.h"

#include <gtest/gtest.h>

#include "DocInvariants.h"
#include "EditingFakes.h"
#include "TableFixtures.h"
#include "editing/Bookmarks.h"
#include "editing/FieldIndex.h"
#include "editing/Fields.h"
#include "editing/UndoHistory.h"
#include "model/DocObjects.h"
#include "model/Styles.h"

namespace {

using model_test::Stream;

struct YesHost : editing_test::RecordingHost {
    int asked = 0;
    bool AskOptional(int id, const std::string&) override {
        ++asked;
        return id == 16;
    }
};

class TableOfContentsTest : public editing_test::TableActionTest {
protected:
    void SetUp() override {
        TableActionTest::SetUp();
        editing::SetEditingHost(&yes);
        Take({editing::EditAction::RemoveFieldWithLinks, editing::EditAction::RemoveBookmark,
              editing::EditAction::AddBookmark});
        editing::InstallTableOfContents();
        editing::InstallBookmarks();
    }
    YesHost yes;
};

TEST_F(TableOfContentsTest, RemovingTheTableOffersItsBookmarksAndOneUndoRestoresAll) {
    auto doc = MakeTextDoc({"Heading", "entry", "after"});
    model::TField* heading = editing::NewDocumentObject(*doc, model::DocObjectKind::Bookmark, 0, u"_Toc1");
    model::TField* whole = editing::NewDocumentObject(*doc, model::DocObjectKind::Bookmark, 0, u"_Table_Of_Contents");
    model::TField* other = editing::NewDocumentObject(*doc, model::DocObjectKind::Bookmark, 0, u"Other");
    model::TField* toc = editing::NewDocumentObject(*doc, model::DocObjectKind::Field, editing::kTocFieldCode, u"TOC \\o \"1-3\"");
    model::TField* link = editing::NewDocumentObject(*doc, model::DocObjectKind::Field, model::kWordFieldHyperlink,
                                                     u"HYPERLINK \\l \"_Toc1\"");
    using model::TagType::ObjectEnd;
    using model::TagType::ObjectStart;
    model_test::Load(*doc->Paragraph(0), Stream().Tag(ObjectStart, heading->Handle()).Text("Heading")
                                             .Tag(ObjectEnd, heading->Handle()).End());
    model_test::Load(*doc->Paragraph(1), Stream().Tag(ObjectStart, toc->Handle()).Tag(ObjectStart, whole->Handle())
                                             .Tag(ObjectStart, link->Handle()).Text("en").Tag(ObjectStart, other->Handle())
                                             .Text("try").Tag(ObjectEnd, other->Handle()).Tag(ObjectEnd, link->Handle())
                                             .Tag(ObjectEnd, whole->Handle()).Tag(ObjectEnd, toc->Handle()).End());
    editing::RebuildFieldIndex(*doc);
    EXPECT_EQ(editing::CollectTableOfContentsBookmarks(*doc, *toc),
              (std::vector<std::string>{"_Toc1", "_Table_Of_Contents"}));

    const auto before = editing_test::Snapshot(*doc);
    doc->cursor = model::DocPosition{1, 2, 0, 0};
    editing::RemoveFieldWithLinksArguments args;
    doc->PerformOperation(editing::EditAction::RemoveFieldWithLinks, &args);
    EXPECT_EQ(yes.asked, 1);
    EXPECT_EQ(Text(*doc, 1), "entry");
    EXPECT_FALSE(editing::BookmarkExists(*doc, u"_Toc1"));
    EXPECT_FALSE(editing::BookmarkExists(*doc, u"_Table_Of_Contents"));
    EXPECT_TRUE(editing::BookmarkExists(*doc, u"Other"));
    EXPECT_TRUE(editing_test::ObjectsOfKind(*doc, model::DocObjectKind::Field).empty());
    doc->Undo(false);
    EXPECT_EQ(editing_test::Snapshot(*doc), before);
    EXPECT_TRUE(editing::BookmarkExists(*doc, u"_Toc1"));
}

int outlineLevel = 0;

TEST_F(TableOfContentsTest, OutlineLevelsMoveHeadingsAndBodyText) {
    Take({editing::EditAction::BuildTableOfContents});
    model::TStyleManager manager{0};
    model::StyleManager = &manager;
    struct Reset {
        ~Reset() { model::StyleManager = nullptr; }
    } reset;
    editing::SetActionRoutine(editing::EditAction::BuildTableOfContents, [](model::TDoc& d, editing::ActionArguments*) {
        editing::SetOutlineLevel(d, d.cursor.paragraph, d.cursor.paragraph, outlineLevel);
    });
    auto doc = MakeTextDoc({"title", "body", "Step"});
    editing_test::AddStyle(*doc, u"Normal", -1);
    model::TStyle& heading = editing_test::AddStyle(*doc, u"Heading 1", 0);
    heading.builtInId = 1;
    model::SetParFormatAttr(heading.parFormat, model::ParAttr::OutlineLevel, 0);
    for (const char16_t* name : {u"Step 1", u"Step 2"}) {
        model::TStyle& step = editing_test::AddStyle(*doc, name, 0);
        model::SetParFormatAttr(step.parFormat, model::ParAttr::OutlineLevel, name[5] - u'1');
    }
    const auto style = [&](int p) { return model::GetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::Style); };
    const auto level = [&](int p) { return model::GetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::OutlineLevel); };
    const auto run = [&](int p, int wanted) {
        doc->cursor = model::DocPosition{p, 0, 0, 0};
        outlineLevel = wanted;
        doc->PerformOperation(editing::EditAction::BuildTableOfContents, nullptr);
    };
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::Style, 1);
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::OutlineLevel, 0);
    model::SetParFormatAttr(doc->Paragraph(2)->format, model::ParAttr::Style, 2);
    model::SetParFormatAttr(doc->Paragraph(2)->format, model::ParAttr::OutlineLevel, 0);

    run(0, 1);  // a heading becomes "Heading 2", added to the document
    const std::int32_t heading2 = doc->styleList->FindBuiltIn(2);
    ASSERT_GE(heading2, 0);
    EXPECT_EQ(style(0), heading2);
    run(1, 4);  // body text gets the level directly
    EXPECT_EQ(level(1), 4);
    EXPECT_EQ(style(1), 0);
    run(2, 1);  // "Step 1" gives way to "Step 2"
    EXPECT_EQ(style(2), doc->styleList->FindStyle(u"Step 2"));
    run(0, 9);  // body text again: the style goes back to the first one
    EXPECT_EQ(style(0), 0);
    EXPECT_EQ(level(0), 9);
}

}  // namespace
