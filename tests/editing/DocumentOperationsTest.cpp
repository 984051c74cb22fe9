#include "editing/DocumentOperations.h"

#include <gtest/gtest.h>

#include "EditingFakes.h"
#include "TableFixtures.h"
#include "editing/ListFormatting.h"
#include "editing/UndoHistory.h"
#include "model/Lists.h"
#include "model/Section.h"

namespace {

using model_test::Stream;
namespace ParAttr = model::ParAttr;
namespace CharSlot = model::CharSlot;

class DocumentOperationsTest : public editing_test::TableActionTest {
protected:
    void SetUp() override {
        TableActionTest::SetUp();
        Take({editing::EditAction::ChangeSectionBreak, editing::EditAction::ChangeDocumentProperties,
              editing::EditAction::StepListNumberSize});
        editing::InstallDocumentOperations();
        editing::InstallListFormatting();
    }
};

TEST_F(DocumentOperationsTest, SectionBreakKindChangesOnceAndUndoes) {
    auto doc = MakeDoc(2);
    auto* first = new model::TSection(doc.get());
    doc->InsertSection(0, first);
    model_test::Load(*doc->Paragraph(0), Stream().Text("a").Tag(model::TagType::SectionBreak, first->Handle()));
    model_test::Load(*doc->Paragraph(1), Stream().Text("b").End());
    ASSERT_EQ(doc->GetSectionOfParagraph(0), first);
    ASSERT_EQ(first->lastParagraph, 0);
    first->format.breakKind = model::SectionBreakKind::NextPage;

    editing::ChangeSectionBreakArguments same;
    same.paragraph = 0;
    same.kind = model::SectionBreakKind::NextPage;
    doc->PerformOperation(editing::EditAction::ChangeSectionBreak, &same);
    EXPECT_EQ(editing::LastOperation(*doc), nullptr);  // nothing to change, nothing recorded

    editing::ChangeSectionBreakArguments args;
    args.paragraph = 0;
    args.kind = model::SectionBreakKind::Continuous;
    doc->PerformOperation(editing::EditAction::ChangeSectionBreak, &args);
    EXPECT_EQ(first->format.breakKind, model::SectionBreakKind::Continuous);
    doc->Undo(false);
    EXPECT_EQ(first->format.breakKind, model::SectionBreakKind::NextPage);
}

TEST_F(DocumentOperationsTest, PropertiesChangeButAutomaticOnesStay) {
    auto doc = MakeDoc(1);
    doc->properties.title = u"Old";
    doc->properties.lastSavedBy = u"Saver";
    doc->properties.words = 12;
    editing::ChangeDocumentPropertiesArguments args;
    args.properties.title = u"New";
    args.properties.keywords = u"k";
    args.properties.lastSavedBy = u"Someone else";
    doc->PerformOperation(editing::EditAction::ChangeDocumentProperties, &args);
    EXPECT_EQ(doc->properties.title, u"New");
    EXPECT_EQ(doc->properties.keywords, u"k");
    EXPECT_EQ(doc->properties.lastSavedBy, u"Saver");
    EXPECT_EQ(doc->properties.words, 12);
    doc->Undo(false);
    EXPECT_EQ(doc->properties.title, u"Old");
    EXPECT_TRUE(doc->properties.keywords.empty());
    EXPECT_EQ(doc->properties.lastSavedBy, u"Saver");
}

TEST_F(DocumentOperationsTest, ListNumberSizeStepsWithinLimits) {
    const struct {
        std::int32_t size;  // kMixed: the paragraphs' own size
        bool grow;
        std::int32_t after;
    } cases[] = {
        {10, false, 8}, {140, true, 144}, {40, true, 46}, {8, false, 8}, {model::kMixed, true, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto doc = MakeDoc(1);
        doc->lists.push_back(std::make_unique<model::TAutoList>());
        model::TAutoList& list = *doc->lists.back();
        list.levels[0].charFormat[CharSlot::Size] = c.size;
        model_test::Load(*doc->Paragraph(0), Stream().Tag(CharSlot::Size, 24).Text("item").End());
        model::SetParFormatAttr(doc->Paragraph(0)->format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
        editing::StepListNumberSizeArguments args;
        args.grow = c.grow;
        doc->PerformOperation(editing::EditAction::StepListNumberSize, &args);
        EXPECT_EQ(args.changed, c.after != c.size);
        EXPECT_EQ(list.levels[0].charFormat[CharSlot::Size], c.after);
        if (args.changed) {
            doc->Undo(false);
            EXPECT_EQ(list.levels[0].charFormat[CharSlot::Size], c.size);
        }
    }
}

TEST_F(DocumentOperationsTest, ListToContinueMustBeEqualAndNear) {
    auto doc = MakeTextDoc({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"});
    auto add = [&](int start) -> model::TAutoList& {
        doc->lists.push_back(std::make_unique<model::TAutoList>());
        doc->lists.back()->levels[0].start = start;
        doc->lists.back()->levels[0].numberText = std::u16string(u"\x00.", 2);
        return *doc->lists.back();
    };
    model::TAutoList& earlier = add(1);
    model::TAutoList& pasted = add(1);
    model::TAutoList& other = add(5);
    auto give = [&](model::TAutoList& list, std::initializer_list<int> pars) {
        for (int p : pars)
            model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    };
    give(earlier, {0, 1});
    give(pasted, {2, 3});
    EXPECT_EQ(editing::FindListToContinue(*doc, pasted, {2, 3}), &earlier);
    EXPECT_EQ(editing::FindListToContinue(*doc, other, {2, 3}), nullptr);  // not equal

    // Merging after the paste runs as one undoable step.
    static std::vector<model::TAutoList*> pastedLists;
    pastedLists = {&pasted};
    Take({editing::EditAction::ApplyList});
    editing::SetActionRoutine(editing::EditAction::ApplyList, [](model::TDoc& d, editing::ActionArguments*) {
        editing::MergePastedLists(d, pastedLists);
    });
    doc->PerformOperation(editing::EditAction::ApplyList, nullptr);
    EXPECT_TRUE(pastedLists.empty());
    EXPECT_EQ(editing::GetListParagraphs(*doc, earlier, editing::ListStories::All), (std::vector<int>{0, 1, 2, 3}));
    doc->Undo(false);
    EXPECT_EQ(editing::GetListParagraphs(*doc, pasted, editing::ListStories::All), (std::vector<int>{2, 3}));
    // Two paragraphs of the earlier list, far from the pasted ones: no continuation.
    give(pasted, {12, 13});
    for (int p : {2, 3})
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List, 0);
    EXPECT_EQ(editing::FindListToContinue(*doc, pasted, {12, 13}), nullptr);
}

}  // namespace
