#include "editing/EditPositions.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "EditingFakes.h"

namespace {

using editing::EditPositionRing;
using model::DocPosition;

DocPosition At(int paragraph, int offset) {
    DocPosition p;
    model::MakeDocPosition(paragraph, offset, p);
    return p;
}

class EditPositionsTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        editing::ClearEditPositions();
    }
    void TearDown() override {
        editing::SetDocumentLookup(nullptr);
        editing::ClearEditPositions();
        EditingTest::TearDown();
    }
    static std::multiset<std::pair<int, int>> Places(const model::TDoc& doc) {
        std::multiset<std::pair<int, int>> places;
        for (const auto& entry : EditPositionRing())
            if (entry.document == doc.serialNumber)
                places.emplace(entry.position.paragraph, entry.position.offset);
        return places;
    }
    // The documents the lookup finds by serial number, as if they were the open ones.
    static void OpenDocuments(std::vector<model::TDoc*> documents) {
        static std::vector<model::TDoc*> open;
        open = std::move(documents);
        editing::SetDocumentLookup([](std::uint32_t serial) -> model::TDoc* {
            for (model::TDoc* doc : open)
                if (doc->serialNumber == serial)
                    return doc;
            return nullptr;
        });
    }
    static std::pair<std::uint32_t, std::pair<int, int>> Next(model::TDoc& doc, DocPosition cursor) {
        doc.cursor = cursor;
        std::uint32_t serial = 0;
        DocPosition position;
        if (!editing::NextEditLocation(doc, serial, position))
            return {0, {-1, -1}};
        return {serial, {position.paragraph, position.offset}};
    }
};

TEST_F(EditPositionsTest, RingKeepsFiveDistinctMainTextPositions) {
    auto doc = MakeDoc(8);
    doc->AppendParagraph(model::Story::HeadersFooters);
    for (int p = 0; p < 6; ++p)
        editing::RecordEditPosition(*doc, At(p, 1));
    EXPECT_EQ((std::multiset<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}), Places(*doc));
    editing::RecordEditPosition(*doc, At(3, 1));  // once, with a new stamp
    EXPECT_EQ(5u, Places(*doc).size());
    EXPECT_EQ(1u, Places(*doc).count({3, 1}));
    editing::RecordEditPosition(*doc, At(8, 0));  // the header and footer story
    EXPECT_EQ(0u, Places(*doc).count({8, 0}));
    model::TCompoundFragment removed;
    removed.SetSingleRange(2, 0, 4, 0);
    editing::ForgetEditPositionsIn(*doc, removed);
    EXPECT_EQ((std::multiset<std::pair<int, int>>{{1, 1}, {4, 1}, {5, 1}}), Places(*doc));
}

TEST_F(EditPositionsTest, NavigationVisitsDocumentsInOrderThenWraps) {
    auto first = MakeDoc(3);
    auto second = MakeDoc(3);
    ASSERT_LT(first->serialNumber, second->serialNumber);
    OpenDocuments({first.get(), second.get()});
    editing::RecordEditPosition(*second, At(0, 2));
    editing::RecordEditPosition(*first, At(0, 5));
    editing::RecordEditPosition(*first, At(0, 1));
    const auto a = first->serialNumber, b = second->serialNumber;
    EXPECT_EQ(std::make_pair(a, std::make_pair(0, 5)), Next(*first, At(0, 3)));
    EXPECT_EQ(std::make_pair(b, std::make_pair(0, 2)), Next(*first, At(0, 6)));
    EXPECT_EQ(std::make_pair(a, std::make_pair(0, 1)), Next(*second, At(0, 3)));  // wraps around

    // An entry past the end of a document that has shrunk since is dropped, not visited, even
    // when another document is the current one.
    editing::RecordEditPosition(*second, At(2, 0));
    second->DeleteParagraphs(1, 2);
    EXPECT_EQ(std::make_pair(b, std::make_pair(0, 2)), Next(*first, At(0, 6)));
    EXPECT_EQ(0u, Places(*second).count({2, 0}));
    EXPECT_EQ(std::make_pair(a, std::make_pair(0, 1)), Next(*second, At(0, 3)));
    // A closed document's entries are dropped when the ring is used.
    OpenDocuments({first.get()});
    EXPECT_EQ(std::make_pair(a, std::make_pair(0, 1)), Next(*first, At(0, 6)));
    EXPECT_TRUE(Places(*second).empty());
    // Entries past the current document's end go too; an empty ring answers nothing.
    editing::ClearEditPositions();
    editing::RecordEditPosition(*first, At(7, 0));
    EXPECT_EQ(0u, Next(*first, At(0, 0)).first);
}

// Records what "go to last edit" asks of the windows and the document set.
class NavigationHost : public editing_test::RecordingHost {
public:
    model::TDoc* returnDocument = nullptr;
    DocPosition returnCursor{};
    std::vector<model::TDoc*> fronted;
    bool runningSeen = false;
    bool ReturnPoint(model::TDoc*& document, DocPosition& cursor, model::TCompoundFragment&) override {
        document = returnDocument;
        cursor = returnCursor;
        return returnDocument != nullptr;
    }
    void DropReturnPoint() override { returnDocument = nullptr; }
    void ActivateWindow(model::TDoc& document) override {
        fronted.push_back(&document);
        runningSeen = editing::GoToLastEditRunning();
    }
};

TEST_F(EditPositionsTest, GoToLastEditPrefersTheReturnPointThenVisitsTheRing) {
    NavigationHost navigation;
    editing::SetEditingHost(&navigation);
    auto first = MakeDoc(3);
    auto second = MakeDoc(3);
    OpenDocuments({first.get(), second.get()});
    editing::RecordEditPosition(*second, At(1, 0));
    editing::RecordEditPosition(*first, At(2, 0));

    // A return point wins and is used once.
    navigation.returnDocument = second.get();
    navigation.returnCursor = At(0, 0);
    first->cursor = At(0, 0);
    editing::GoToLastEdit(*first);
    EXPECT_EQ(std::vector<model::TDoc*>{second.get()}, navigation.fronted);
    EXPECT_TRUE(navigation.runningSeen);
    EXPECT_FALSE(editing::GoToLastEditRunning());
    EXPECT_EQ(nullptr, navigation.returnDocument);
    EXPECT_EQ(0, second->cursor.paragraph);

    // Then the ring: the current document's next position, then the other document's.
    navigation.fronted.clear();
    editing::GoToLastEdit(*first);
    EXPECT_EQ(2, first->cursor.paragraph);
    editing::GoToLastEdit(*first);
    EXPECT_EQ(1, second->cursor.paragraph);
    EXPECT_EQ((std::vector<model::TDoc*>{first.get(), second.get()}), navigation.fronted);
    editing::SetEditingHost(&host);
}

}  // namespace
