#include "editing/PlainTextSource.h"

#include <gtest/gtest.h>

#include "DocInvariants.h"
#include "EditingFakes.h"
#include "editing/FormattedText.h"

namespace {

using model_test::Stream;
namespace Code = model::CharCode;

class PlainTextSourceTest : public editing_test::EditingTest {};

TEST_F(PlainTextSourceTest, SpecialCharactersSurviveTheWayBackThroughPlainTextInput) {
    auto source = MakeDoc(2, true);
    model_test::Load(*source->Paragraph(0), Stream().Text("a").Tag(model::TagType::Special, Code::LineBreak).Text("b")
                                                .Tag(model::TagType::Special, Code::Tab).Text("c").End());
    model_test::Load(*source->Paragraph(1), Stream().Text("d").Tag(model::TagType::Special, Code::PageBreak)
                                                .Tag(model::TagType::Special, Code::NonBreakingSpace)
                                                .Tag(model::TagType::Special, Code::EmDash).Text("e").End());
    EXPECT_EQ(editing::PlainTextForInsertion(*source, 1), "a\x0b" "b\tc\r\nd\x0c\xa0\x97" "e");

    // Inserted into another document, the line break stays a line break and the paragraphs
    // stay apart.
    auto target = MakeDoc(1);
    const std::string text = editing::PlainTextForInsertion(*source, 2);
    auto* op = new editing::TOperation(*target, editing::OperationKind::Paste);
    editing::InsertPlainText(*target, std::string_view(text), model::DocPosition{0, 0}, 0);
    target->EndOperation();
    target->CommitOperation(op);
    ASSERT_EQ(target->ParagraphCount(), 3);
    EXPECT_EQ(std::string(target->Paragraph(0)->PlainText().View()),
              std::string(source->Paragraph(0)->PlainText().View()));
    EXPECT_EQ(std::string(target->Paragraph(1)->PlainText().View()),
              std::string(source->Paragraph(1)->PlainText().View()));
    EXPECT_TRUE(editing_test::DocumentConsistent(*target));
}

}  // namespace
