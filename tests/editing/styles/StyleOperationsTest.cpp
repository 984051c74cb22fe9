#include "editing/styles/StyleOperations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../DocInvariants.h"
#include "../FakeFonts.h"
#include "editing/Formatting.h"
#include "editing/styles/StyleApplication.h"
#include "model/DocObjects.h"
#include "model/Lists.h"
#include "model/Styles.h"
#include "model/TabStops.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::Snapshot;
using model_test::Stream;
namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;
namespace Tag = model::TagType;

class StyleOperationsTest : public editing_test::FontsTest {
protected:
    void SetUp() override {
        FontsTest::SetUp();
        editing::InstallFormatting();
        editing::InstallStyleOperations();
        model::StyleManager = &manager;
    }
    void TearDown() override {
        model::StyleManager = nullptr;
        for (int action : {editing::EditAction::FormatParagraphs, editing::EditAction::FormatCharacters,
                           editing::EditAction::StepCharacterAttribute, editing::EditAction::ResetToStyleFormatting,
                           editing::EditAction::StepParagraphFormat, editing::EditAction::ApplyStyle,
                           editing::EditAction::FormatStyleList, editing::EditAction::UpdateStyleFromSelection})
            editing::SetActionRoutine(action, nullptr);
        FontsTest::TearDown();
    }

    // Normal (0) with a left indent of 100, "Strong" (1) bold, "Heading 2" (2).
    static void AddStyles(model::TDoc& doc) {
        auto add = [&](const char16_t* name, std::int32_t basedOn) -> model::TStyle& {
            return editing_test::AddStyle(doc, name, basedOn);
        };
        model::SetParFormatAttr(add(u"Normal", -1).parFormat, ParAttr::LeftIndent, 100);
        add(u"Strong", 0).format[CharSlot::Bold] = 1;
        add(u"Heading 2", 0);
        model::ResolveBuiltInStyleIds(*doc.styleList);
    }
    model::TField& Make(int kind, int code = 0) {
        auto& field = objects.emplace_back(std::make_unique<model::TField>());
        field->kind = static_cast<std::uint8_t>(kind);
        field->fieldCode = static_cast<std::uint8_t>(code);
        return *field;
    }
    static void Apply(model::TDoc& doc, int paragraph, int style) {
        doc.cursor = model::DocPosition{paragraph, 0, 0, 0};
        model::ResetFragment(*doc.selection);
        editing::ApplyStyleArguments args;
        args.style = style;
        doc.PerformOperation(editing::EditAction::ApplyStyle, &args);
    }

    model::TStyleManager manager{0};
    std::vector<std::unique_ptr<model::TField>> objects;
};

// A bold style: everything turns bold, the one italic word stays italic, the hyperlink keeps
// its colour and underline and the note mark its superscript.
TEST_F(StyleOperationsTest, FullApplicationKeepsWhatVariesAndWhatObjectsShow) {
    model::TField& link = Make(model::FieldKind::Field, model::FieldCode::Hyperlink);
    model::TField& mark = Make(model::FieldKind::NoteReference);
    auto doc = Doc({Stream().Text("aa ").Tag(CharSlot::Italic, 1).Text("bb").Tag(CharSlot::Italic, 0).Text(" ")
                        .Tag(Tag::ObjectStart, link.Handle()).Tag(CharSlot::TextColor, 0xFF).Tag(CharSlot::Underline, 1)
                        .Text("ln").Tag(CharSlot::TextColor, 0).Tag(CharSlot::Underline, 0).Tag(Tag::ObjectEnd, link.Handle())
                        .Tag(Tag::ObjectStart, mark.Handle()).Tag(CharSlot::VertAlign, 1).Text("1")
                        .Tag(CharSlot::VertAlign, 0).Tag(Tag::ObjectEnd, mark.Handle()).End()});
    AddStyles(*doc);
    model::NormalizeParagraphStream(*doc->Paragraph(0));
    const auto before = Snapshot(*doc);
    Apply(*doc, 0, 1);
    ASSERT_TRUE(DocumentConsistent(*doc));
    EXPECT_EQ(1, model::GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::Style));
    EXPECT_EQ(100, model::GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::LeftIndent));
    for (int offset : {0, 3, 6, 8})
        EXPECT_EQ(1, SlotAt(*doc, 0, offset, CharSlot::Bold)) << offset;
    EXPECT_EQ(1, SlotAt(*doc, 0, 3, CharSlot::Italic));
    EXPECT_EQ(0, SlotAt(*doc, 0, 0, CharSlot::Italic));
    EXPECT_EQ(0xFF, SlotAt(*doc, 0, 6, CharSlot::TextColor));
    EXPECT_EQ(1, SlotAt(*doc, 0, 6, CharSlot::Underline));
    EXPECT_EQ(1, SlotAt(*doc, 0, 8, CharSlot::VertAlign));
    std::string text;
    editing::GetUndoCommandState(*doc, false, text);
    EXPECT_EQ("&Undo apply style", text);
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);

    // Applying it again changes nothing and records nothing.
    Apply(*doc, 0, 1);
    EXPECT_EQ(1, editing::OperationCount(*doc));
}

// The characters of a drop cap keep their own look; the text after it takes the style's.
TEST_F(StyleOperationsTest, DropCapCharactersStay) {
    model::TField& cap = Make(model::FieldKind::DropCap);
    auto doc = Doc({Stream().Tag(Tag::ObjectStart, cap.Handle()).Tag(CharSlot::Size, 60).Text("W")
                        .Tag(Tag::ObjectEnd, cap.Handle()).Tag(CharSlot::Size, 20).Text("onder").End()});
    AddStyles(*doc);
    (*doc->styleList)[1].format[CharSlot::Size] = 28;
    model::NormalizeParagraphStream(*doc->Paragraph(0));
    const auto before = Snapshot(*doc);
    Apply(*doc, 0, 1);
    ASSERT_TRUE(DocumentConsistent(*doc));
    EXPECT_EQ(60, SlotAt(*doc, 0, 0, CharSlot::Size));
    for (int offset = 1; offset < 6; ++offset) {
        EXPECT_EQ(28, SlotAt(*doc, 0, offset, CharSlot::Size)) << offset;
        EXPECT_EQ(1, SlotAt(*doc, 0, offset, CharSlot::Bold)) << offset;
    }
    EXPECT_EQ(0, SlotAt(*doc, 0, 0, CharSlot::Bold));
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

// Resetting to the style: the characters lose their direct formatting but keep their language;
// the paragraphs take the style's indents.
TEST_F(StyleOperationsTest, ResetToTheStylesFormatting) {
    auto doc = Doc({Stream().Tag(CharSlot::Language, 1031).Text("ab").Tag(CharSlot::Bold, 1).Text("cd").End(),
                    Stream().Text("ef").End()});
    AddStyles(*doc);
    for (int p = 0; p < 2; ++p)
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::LeftIndent, 500);
    model::NormalizeParagraphStream(*doc->Paragraph(0));
    const auto before = Snapshot(*doc);
    doc->selection->SetSingleRange(0, 0, 1, 2);
    editing::ResetToStyleArguments args;
    args.characters = 1;
    doc->PerformOperation(editing::EditAction::ResetToStyleFormatting, &args);
    EXPECT_EQ(0, SlotAt(*doc, 0, 3, CharSlot::Bold));
    EXPECT_EQ(1031, SlotAt(*doc, 0, 3, CharSlot::Language));
    std::string text;
    editing::GetUndoCommandState(*doc, false, text);
    EXPECT_EQ("&Undo font format", text);
    args.characters = 0;
    doc->PerformOperation(editing::EditAction::ResetToStyleFormatting, &args);
    for (int p = 0; p < 2; ++p)
        EXPECT_EQ(100, model::GetParFormatAttr(doc->Paragraph(p)->format, ParAttr::LeftIndent)) << p;
    editing::GetUndoCommandState(*doc, false, text);
    EXPECT_EQ("&Undo format paragraph", text);
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

// Resetting the characters at a caret (Ctrl+Space with nothing selected) resets the word the
// caret stands in; the direct formatting of the rest of the paragraph stays, and a caret at the
// paragraph's end changes only the text typed next.
TEST_F(StyleOperationsTest, ResettingCharactersAtACaretKeepsTheRestOfTheParagraph) {
    auto doc = Doc({Stream().Text("one ").Tag(CharSlot::Bold, 1).Text("two three").End()});
    AddStyles(*doc);
    model::NormalizeParagraphStream(*doc->Paragraph(0));
    const auto before = Snapshot(*doc);
    editing::ResetToStyleArguments args;
    args.characters = 1;
    doc->cursor = model::DocPosition{0, 5, 0, 0};
    doc->PerformOperation(editing::EditAction::ResetToStyleFormatting, &args);
    for (int offset : {4, 5, 6})
        EXPECT_EQ(0, SlotAt(*doc, 0, offset, CharSlot::Bold)) << offset;
    for (int offset : {8, 12})
        EXPECT_EQ(1, SlotAt(*doc, 0, offset, CharSlot::Bold)) << offset;
    EXPECT_EQ(1, editing::OperationCount(*doc));

    doc->cursor = model::DocPosition{0, 13, 0, 0};
    doc->PerformOperation(editing::EditAction::ResetToStyleFormatting, &args);
    EXPECT_EQ(1, SlotAt(*doc, 0, 12, CharSlot::Bold));
    EXPECT_EQ(1, editing::OperationCount(*doc));
    EXPECT_EQ(0, doc->cursorFormat[CharSlot::Bold]);
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

// A style-list change with new list definitions: the changed list takes its definition, the
// equal one records nothing; undo gives the old definition back.
TEST_F(StyleOperationsTest, StyleListChangeCarriesListDefinitions) {
    auto doc = Doc({Stream().Text("a").End()});
    AddStyles(*doc);
    auto& kept = *doc->lists.emplace_back(std::make_unique<model::TAutoList>());
    auto& changed = *doc->lists.emplace_back(std::make_unique<model::TAutoList>());
    auto info = std::make_unique<editing::TFormatStyleListInfo>();
    info->lists.push_back(std::make_unique<model::TAutoList>());
    info->lists.back()->AssignLevels(kept);
    info->lists.push_back(std::make_unique<model::TAutoList>());
    info->lists.back()->AssignLevels(changed);
    info->lists.back()->levels[0].start = 5;
    editing::FormatStyleListArguments args;
    args.info = info.release();
    doc->PerformOperation(editing::EditAction::FormatStyleList, &args);
    EXPECT_EQ(nullptr, args.info);
    EXPECT_EQ(5, changed.levels[0].start);
    ASSERT_EQ(1, editing::OperationCount(*doc));
    EXPECT_EQ(1, editing::OperationAt(*doc, 0)->Count());
    std::string text;
    editing::GetUndoCommandState(*doc, false, text);
    EXPECT_EQ("&Undo apply style", text);
    doc->Undo(true);
    EXPECT_EQ(1, changed.levels[0].start);
}

// Redefining "Heading 2" from a selection: the new formats without what the base gives, the
// outline level of its heading number, and every paragraph of the style follows.
TEST_F(StyleOperationsTest, UpdateStyleFromSelection) {
    auto doc = Doc({Stream().Tag(CharSlot::Size, 40).Text("head").End(), Stream().Text("other").End(),
                    Stream().Text("more").End()});
    AddStyles(*doc);
    for (int p : {0, 2})
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::Style, 2);
    model::SetParFormatAttr(doc->Paragraph(0)->format, ParAttr::Alignment, 1);
    model::SetParFormatAttr(doc->Paragraph(0)->format, ParAttr::LeftIndent, 100);
    for (int p = 0; p < 3; ++p)
        model::NormalizeParagraphStream(*doc->Paragraph(p));
    const auto before = Snapshot(*doc);
    doc->selection->SetSingleRange(0, 0, 0, 4);
    editing::UpdateStyleArguments args;
    doc->PerformOperation(editing::EditAction::UpdateStyleFromSelection, &args);
    const model::TStyle& heading = (*doc->styleList)[2];
    EXPECT_EQ(1, model::GetParFormatAttr(heading.parFormat, ParAttr::OutlineLevel));
    EXPECT_EQ(1, model::GetParFormatAttr(heading.parFormat, ParAttr::Alignment));
    EXPECT_EQ(40, heading.format[CharSlot::Size]);
    EXPECT_TRUE(model::IsParFormatAttrMixed(heading.parFormat, ParAttr::LeftIndent));  // Normal's
    EXPECT_EQ(1, model::GetParFormatAttr(doc->Paragraph(2)->format, ParAttr::Alignment));
    EXPECT_EQ(40, SlotAt(*doc, 2, 1, CharSlot::Size));
    EXPECT_EQ(0, model::GetParFormatAttr(doc->Paragraph(1)->format, ParAttr::Alignment));
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    doc->UndoAll();
    EXPECT_TRUE(model::IsParFormatAttrMixed((*doc->styleList)[2].parFormat, ParAttr::Alignment));

    // Paragraphs of two styles: the message, nothing recorded.
    const int operations = editing::OperationCount(*doc);
    doc->selection->SetSingleRange(0, 0, 1, 2);
    doc->PerformOperation(editing::EditAction::UpdateStyleFromSelection, &args);
    EXPECT_EQ(operations, editing::OperationCount(*doc));
    ASSERT_EQ(1u, host.messages.size());
    EXPECT_EQ("The \"update style\" operation can only be applied to a selection of paragraphs of the same style.",
              host.messages[0]);
}

// A source's table-of-contents styles come first; a list the document does not have is dropped.
TEST_F(StyleOperationsTest, TocStylesImportedFromASource) {
    auto doc = Doc({Stream().Text("a").End()});
    AddStyles(*doc);
    auto source = Doc({Stream().Text("s").End()});
    AddStyles(*source);
    auto& foreign = *source->lists.emplace_back(std::make_unique<model::TAutoList>());
    model::SetParFormatAttr(editing_test::AddStyle(*source, u"TOC 1", 0).parFormat, ParAttr::LeftIndent, 999);
    model::TStyle& second = editing_test::AddStyle(*source, u"TOC 2", 0);
    model::SetParFormatAttr(second.parFormat, ParAttr::List, static_cast<std::int32_t>(foreign.Handle()));
    editing::TOperation* op = new editing::TOperation(*doc, 0);
    editing::EnsureTocStyles(*doc, nullptr, source.get(), nullptr, 2);
    doc->EndOperation();
    doc->CommitOperation(op);
    const model::TStyleList& list = *doc->styleList;
    const std::int32_t first = list.FindByBaseName(u"TOC 1"), toc2 = list.FindByBaseName(u"TOC 2");
    ASSERT_GE(first, 0);
    ASSERT_GE(toc2, 0);
    EXPECT_EQ(999, model::GetParFormatAttr(list[first].parFormat, ParAttr::LeftIndent));
    EXPECT_EQ(0, model::GetParFormatAttr(list[toc2].parFormat, ParAttr::List));
    EXPECT_GE(list.FindByBaseName(u"TOC Title"), 0);
}

// A list paragraph with its own indents: the list level takes them, unless paragraphs of a style
// without a list share the list; then the redefined style gets a copy of its own.
TEST_F(StyleOperationsTest, UpdatingAListStyleMovesTheLevelIndents) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        auto doc = Doc({Stream().Text("item").End(), Stream().Text("other").End()});
        AddStyles(*doc);
        auto& list = *doc->lists.emplace_back(std::make_unique<model::TAutoList>());
        list.levels[0].parFormat = model::AllMixedParFormat();
        model::SetParFormatAttr(list.levels[0].parFormat, ParAttr::FirstIndent, -360);
        model::SetParFormatAttr(list.levels[0].parFormat, ParAttr::LeftIndent, 720);
        const std::int32_t handle = static_cast<std::int32_t>(list.Handle());
        model::ParFormat& item = doc->Paragraph(0)->format;
        model::SetParFormatAttr(item, ParAttr::Style, 1);
        model::SetParFormatAttr(item, ParAttr::List, handle);
        model::SetParFormatAttr(item, ParAttr::ListLevel, 0);
        model::SetParFormatAttr(item, ParAttr::FirstIndent, -360);
        model::SetParFormatAttr(item, ParAttr::LeftIndent, 1080);
        if (shared)
            model::SetParFormatAttr(doc->Paragraph(1)->format, ParAttr::List, handle);
        doc->selection->SetSingleRange(0, 0, 0, 4);
        editing::UpdateStyleArguments args;
        doc->PerformOperation(editing::EditAction::UpdateStyleFromSelection, &args);
        ASSERT_EQ(shared ? 2u : 1u, doc->lists.size());
        const model::TAutoList& levels = *doc->lists.back();
        EXPECT_EQ(1080, model::GetParFormatAttr(levels.levels[0].parFormat, ParAttr::LeftIndent));
        EXPECT_EQ(shared ? 720 : 1080, model::GetParFormatAttr(list.levels[0].parFormat, ParAttr::LeftIndent));
        const std::int32_t styleList = model::GetParFormatAttr((*doc->styleList)[1].parFormat, ParAttr::List);
        EXPECT_EQ(shared ? static_cast<std::int32_t>(doc->lists.back()->Handle()) : handle, styleList);
        EXPECT_EQ(handle, model::GetParFormatAttr(doc->Paragraph(shared ? 1 : 0)->format, ParAttr::List));
        doc->UndoAll();
        EXPECT_EQ(1u, doc->lists.size());
        EXPECT_EQ(720, model::GetParFormatAttr(list.levels[0].parFormat, ParAttr::LeftIndent));
        doc->RedoAll();
        EXPECT_EQ(shared ? 2u : 1u, doc->lists.size());
    }
}

// Table-of-contents styles come from the built-ins with indents stepping from style 0's; the
// header and footer styles get their two tab stops; one undo takes the styles away again.
TEST_F(StyleOperationsTest, EnsuredStyles) {
    auto doc = Doc({Stream().Text("a").End()});
    AddStyles(*doc);
    model::TSection* section = doc->Section(0);
    section->pageSetup.pageWidth = 12240;
    section->pageSetup.leftMargin = section->pageSetup.rightMargin = 1800;
    const int before = doc->styleList->Count();
    {
        editing::TOperation* op = new editing::TOperation(*doc, 0);
        editing::EnsureTocStyles(*doc, nullptr, nullptr, nullptr, 3);
        editing::EnsureHeaderFooterStyles(*doc);
        doc->EndOperation();
        doc->CommitOperation(op);
    }
    const model::TStyleList& list = *doc->styleList;
    ASSERT_EQ(before + 6, list.Count());
    EXPECT_GE(list.FindByBaseName(u"TOC Title"), 0);
    for (int k = 1; k <= 3; ++k) {
        const std::int32_t index = list.FindByBaseName(u"TOC " + std::u16string(1, static_cast<char16_t>(u'0' + k)));
        ASSERT_GE(index, 0) << k;
        model::ParFormat resolved = model::DefaultParFormat();
        model::ResolveStyleFormatting(list[index], nullptr, &resolved, 0);
        EXPECT_EQ(100 + (k - 1) * 240, model::GetParFormatAttr(resolved, ParAttr::LeftIndent)) << k;
    }
    EXPECT_LT(list.FindByBaseName(u"TOC 4"), 0);
    const std::int32_t header = list.FindBuiltIn(editing::BuiltInStyle::Header);
    ASSERT_GE(header, 0);
    const model::TTabTable* tabs = model::TabManager().GetTabTable(model::GetParFormatAttr(list[header].parFormat, ParAttr::Tabs));
    ASSERT_NE(nullptr, tabs);
    ASSERT_EQ(2, tabs->Count());
    EXPECT_EQ(4320, model::UnpackTabStop(tabs->Stop(0)).position);
    EXPECT_EQ(model::taCenter, model::UnpackTabStop(tabs->Stop(0)).alignment);
    EXPECT_EQ(8640, model::UnpackTabStop(tabs->Stop(1)).position);
    EXPECT_EQ(model::taRight, model::UnpackTabStop(tabs->Stop(1)).alignment);
    EXPECT_GE(list.FindBuiltIn(editing::BuiltInStyle::Footer), 0);
    doc->Undo(true);
    EXPECT_EQ(before, doc->styleList->Count());

    // A document that has them already records nothing.
    doc->Redo();
    const int operations = editing::OperationCount(*doc);
    editing::TOperation* op = new editing::TOperation(*doc, 0);
    editing::EnsureTocStyles(*doc, doc.get(), nullptr, nullptr, 3);
    editing::EnsureBuiltInStyle(*doc, editing::BuiltInStyle::Header);
    doc->EndOperation();
    EXPECT_EQ(0, op->Count());
    delete op;
    EXPECT_EQ(operations, editing::OperationCount(*doc));
}

}  // namespace
