/*
 * Checks what InitNewDocument sets up in a document, and the comparison functions that order index
 * entries, record keys and drawn shapes. The document tests run InitNewDocument on a bare TDoc or
 * on one built by MakeDoc, then read back the paragraph stream, the properties or the switches.
 * The author's name reaches the document through a global services pointer. The comparison tests
 * fill a list and pass positions in it, not the items themselves.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DocBuilder.h"
#include "framework/StringLists.h"
#include "model/DocCreation.h"
#include "model/DocumentServices.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"

namespace {

using namespace model;

class NamedUser : public DocumentServices {
public:
    std::u16string UserName() override { return u"Ada"; }
};

TEST(DocCreation, NewDocumentIsOneEndMarkInTenPointText) {
    NamedUser services;
    SetDocumentServices(&services);
    TDoc document(true);
    document.InitNewDocument();
    // Cleared before the first ASSERT, which returns from the test on failure and would leave the
    // global pointer aimed at a dead local object.
    SetDocumentServices(nullptr);

    ASSERT_EQ(document.ParagraphCount(), 1);
    const TPar& first = *document.Paragraph(0);
    ASSERT_EQ(first.PlainText().Size(), 1);
    EXPECT_EQ(first.PlainText().Data()[0], CharCode::ParagraphEnd);

    TMemory expected;
    // Text size is counted in half points, so 20 means ten points. The size tag must precede the
    // end mark because the streams are compared byte by byte.
    AppendParagraphTag(expected, CharSlot::Size, 20);
    AppendParagraphTag(expected, TagType::Special, CharCode::ParagraphEnd);
    ASSERT_EQ(first.Stream().Size(), expected.Size());
    EXPECT_EQ(std::memcmp(first.Stream().Data(), expected.Data(), expected.Size()), 0);

    EXPECT_GT(document.properties.created, 0);
    EXPECT_EQ(document.properties.created, document.properties.modified);
    EXPECT_EQ(document.properties.author, u"Ada");
    EXPECT_EQ(document.properties.lastSavedBy, u"Ada");
}

TEST(DocCreation, SwitchesOfAFreshNeverSavedDocument) {
    TDoc document(true);
    document.InitNewDocument();
    for (int on : {int(DocSwitch::RefreshRulers), 8, int(DocSwitch::UpdateCaretOnScroll),
                   int(DocSwitch::KeyboardLanguage), int(DocSwitch::NeverSaved), int(DocSwitch::SuggestTitle)})
        EXPECT_TRUE(document.Switch(on)) << on;
    for (int off : {int(DocSwitch::PaginatedToEnd), int(DocSwitch::NoRepaint), 14, 16,
                    int(DocSwitch::NoWindowUpdates), int(DocSwitch::NoScrollToCaret)})
        EXPECT_FALSE(document.Switch(off)) << off;
    EXPECT_TRUE(document.IsModifiedOrUntitled());
}

TEST(DocCreation, ExistingTextIsLeftAlone) {
    auto document = model_test::MakeDoc({"Hello"});
    const TMemory& stream = document->Paragraph(0)->Stream();
    // Copied, because stream refers to the live paragraph and would show a change in both
    // readings.
    const std::string before(reinterpret_cast<const char*>(stream.Data()), stream.Size());
    document->InitNewDocument();
    const std::string after(reinterpret_cast<const char*>(stream.Data()), stream.Size());
    EXPECT_EQ(before, after);
    EXPECT_EQ(document->ParagraphCount(), 1);
}

}  // namespace

namespace {

TEST(DocCreation, IndexEntryOrder) {
    auto list = NewLanguageStringList(0x0409);
    for (const char* entry : {"Banana", "Apple:Core", "Apple", "Apple:", "apple:Big"})
        list->Add(entry);
    struct Case { int i, j, order; };
    // Indexes: 0 Banana, 1 Apple:Core, 2 Apple, 3 Apple:, 4 apple:Big.
    const Case cases[] = {{2, 1, -1}, {1, 2, 1}, {1, 0, -1}, {2, 0, -1}, {2, 3, 0}, {3, 2, 0},
                          {4, 1, -1}, {2, 2, 0}};
    // The main entry decides first, ignoring case, then the subentry: apple:Big precedes
    // Apple:Core because Big sorts before Core. A bare main entry precedes its subentries, and an
    // empty subentry ties with none.
    for (const Case& c : cases)
        EXPECT_EQ(model::CompareIndexEntries(list.get(), c.i, c.j), c.order) << c.i << " vs " << c.j;
}

TEST(DocCreation, RecordKeyOrderHasNoOverflow) {
    // The second number is the key; the first would order rows 0 and 2 the other way. Subtracting
    // keys would fail here: 5 - INT32_MIN does not fit in 32 bits.
    std::int32_t records[3][2] = {{9, 5}, {1, INT32_MIN}, {0, INT32_MAX}};
    TList list;
    for (auto& record : records)
        list.Add(record);
    EXPECT_GT(model::CompareRecordKeys(&list, 0, 1), 0);
    EXPECT_LT(model::CompareRecordKeys(&list, 1, 2), 0);
    EXPECT_LT(model::CompareRecordKeys(&list, 0, 2), 0);
    EXPECT_EQ(model::CompareRecordKeys(&list, 0, 0), 0);
}

}  // namespace

namespace {

TEST(DocCreation, ShapesDrawHeaderShapesFirstThenByZOrder) {
    model::TShape body(nullptr), header(nullptr), low(nullptr), headerHigh(nullptr);
    body.Props().zOrder = 5;
    header.Props().zOrder = 5;
    header.anchorStory = model::Story::HeadersFooters;
    low.Props().zOrder = 1;
    headerHigh.Props().zOrder = 9;
    headerHigh.anchorStory = model::Story::HeadersFooters;
    TList list;
    // Entries are handles widened to pointer size, not addresses, so they must not be
    // dereferenced.
    for (model::TShape* shape : {&body, &header, &low, &headerHigh})
        list.Add(reinterpret_cast<void*>(static_cast<std::uintptr_t>(shape->Handle())));
    list.Add(reinterpret_cast<void*>(std::uintptr_t{0}));  // a stale handle
    SortIndexRange(&list, 0, list.Count() - 1,
                   [](void* l, int i, int j) { static_cast<TList*>(l)->Exchange(i, j); },
                   model::CompareShapeDrawingOrder);
    // The header shape and the body shape share z-order 5, so only the story separates them. The
    // zero handle sorts last.
    const std::uint32_t expected[] = {header.Handle(), headerHigh.Handle(), low.Handle(), body.Handle(), 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(list.Get(i))), expected[i]) << i;
}

}  // namespace
