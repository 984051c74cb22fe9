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

}  // namespace
