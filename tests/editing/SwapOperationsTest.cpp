#include "editing/SwapOperations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "DocInvariants.h"
#include "EditingFakes.h"
#include "editing/SubOperations.h"
#include "editing/fields/Fields.h"

namespace {

using editing_test::DocumentConsistent;
using model_test::Stream;

class SwapOperationsTest : public editing_test::EditingTest {};

TEST_F(SwapOperationsTest, FastReplaceSwapsTextAroundTagsBackAndForth) {
    auto doc = MakeDoc(1);
    model_test::Load(*doc->Paragraph(0), Stream().Text("ab").Tag(1, 700).Text("cd").End());
    const std::string before = model_test::StreamOf(*doc->Paragraph(0));
    editing::TFastReplaceTextOperation op(0, 1, "XY");
    op.Redo(*doc);
    ASSERT_TRUE(DocumentConsistent(*doc));
    EXPECT_EQ(Stream().Text("aX").Tag(1, 700).Text("Yd").End().bytes, model_test::StreamOf(*doc->Paragraph(0)));
    op.Undo(*doc);
    EXPECT_EQ(before, model_test::StreamOf(*doc->Paragraph(0)));
}

TEST_F(SwapOperationsTest, FastReplaceOfASpecialCharacterKeepsThePlainTextInStep) {
    auto doc = MakeDoc(1);
    model_test::Load(*doc->Paragraph(0), Stream().Text("a").Tag(model::TagType::Special, model::CharCode::LineBreak)
                                             .Text("b").End());
    const std::string before = model_test::StreamOf(*doc->Paragraph(0));
    for (std::uint8_t code : {model::CharCode::PageBreak, model::CharCode::CellEnd}) {
        editing::TFastReplaceTextOperation2 op(0, 1, code);
        op.Redo(*doc);
        ASSERT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(code, doc->Paragraph(0)->PlainText().Data()[1]);
        op.Undo(*doc);
        EXPECT_EQ(before, model_test::StreamOf(*doc->Paragraph(0)));
    }
    editing::TFastReplaceTextOperation2 onText(0, 0, model::CharCode::PageBreak);  // a text byte stays
    onText.Redo(*doc);
    EXPECT_EQ(before, model_test::StreamOf(*doc->Paragraph(0)));
}

TEST_F(SwapOperationsTest, FormatRowsRecordsOnlyChangedWordsAndSwapsThem) {
    auto doc = MakeDoc(1);
    model::TTableRow first, second;
    model::InitNewRowRecord(first.record, 2);
    model::InitNewRowRecord(second.record, 2);
    const model::TableRowRecord original = first.record;
    std::vector<model::TableRowRecord> wanted = {first.record, second.record};
    wanted[0].left = 144;
    wanted[0].cells[1].right += 500;
    editing::TFormatRowsOperation unchanged({&first, &second}, {first.record, second.record}, 0);
    EXPECT_TRUE(unchanged.Empty());
    editing::TFormatRowsOperation op({&first, &second}, wanted, 0);
    op.Redo(*doc);
    EXPECT_EQ(0, std::memcmp(&wanted[0], &first.record, sizeof first.record));
    op.Undo(*doc);
    EXPECT_EQ(0, std::memcmp(&original, &first.record, sizeof first.record));
    EXPECT_EQ(0, std::memcmp(&wanted[1], &second.record, sizeof second.record));
}

TEST_F(SwapOperationsTest, FieldTextAndPropertiesSwap) {
    auto doc = MakeDoc(1);
    model::TField field;
    field.fieldCode = model::FieldCode::Page;
    field.instruction = u"PAGE";
    editing::TChangeFieldPropsOperation props(&field, model::FieldCode::Date, u"DATE");
    props.Redo(*doc);
    EXPECT_EQ(model::FieldCode::Date, field.fieldCode);
    EXPECT_EQ(u"DATE", field.instruction);
    props.Undo(*doc);
    EXPECT_EQ(u"PAGE", field.instruction);
    editing::TEditFieldOperation edit(&field, u"PAGE \\* roman");
    edit.Redo(*doc);
    EXPECT_EQ(u"PAGE \\* roman", field.instruction);
    EXPECT_TRUE(doc->Switch(editing::SubOpFlag::FieldIndexStale));
    edit.Undo(*doc);
    EXPECT_EQ(u"PAGE", field.instruction);
}

TEST_F(SwapOperationsTest, ChangingAFieldsCodeRebuildsTheParagraphsSymbolCharacters) {
    auto doc = MakeDoc(1);
    model::TField* field = editing::NewDocumentObject(*doc, model::FieldKind::Field, model::FieldCode::Symbol,
                                                      u"SYMBOL 97");
    const std::uint32_t handle = field->Handle();
    model::TPar& paragraph = *doc->Paragraph(0);
    model_test::Load(paragraph, Stream().Text("a").Tag(model::TagType::ObjectStart, handle).Text("bc")
                                    .Tag(model::TagType::ObjectEnd, handle).Text("d").End());
    ASSERT_EQ((std::vector<int>{1, 2}), model::SymbolCharIndexes(paragraph));
    editing::TChangeFieldPropsOperation op(field, model::FieldCode::Page, u"PAGE");
    op.Redo(*doc);
    EXPECT_TRUE(model::SymbolCharIndexes(paragraph).empty());
    op.Undo(*doc);
    EXPECT_EQ((std::vector<int>{1, 2}), model::SymbolCharIndexes(paragraph));
}

}  // namespace
