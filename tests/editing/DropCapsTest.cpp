/*
 * Applies drop caps to one-paragraph documents, with simple linear font metrics so that the
 * expected sizes can be worked out by hand. Doc builds 12 pt text with single line spacing, Apply
 * performs the action from the start of the paragraph, and DropCapEnd and SizeOfFirstLetter read
 * the outcome from the field index and the stream. Other tests type over or into the letters to
 * see when the drop cap survives, or give an existing one a new number of lines.
 */
#include "editing/DropCaps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DocInvariants.h"
#include "DropCapFakes.h"
#include "EditingFakes.h"
#include "editing/Typing.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "model/CursorFormat.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::LinearMeasurer;
using editing_test::Snapshot;
using model::TDoc;
using model_test::Stream;

class DropCapsTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        editing::InstallTyping();
        editing::InstallDropCaps();
        editing::SetDropCapMeasurer(&measurer);
    }
    void TearDown() override {
        // The measurer is a member of the fixture, so the pointer to it has to be withdrawn before
        // the fixture is destroyed.
        editing::SetDropCapMeasurer(nullptr);
        editing::SetActionRoutine(editing::EditAction::ApplyDropCaps, nullptr);
        EditingTest::TearDown();
    }
    static std::unique_ptr<TDoc> Doc(const char* text) {
        auto doc = MakeDoc(1);
        model_test::Load(*doc->Paragraph(0), Stream().Tag(model::CharSlot::Size, 24).Text(text).End());
        model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::LineSpacing, 240);
        model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::LineSpacingMultiple, 1);
        return doc;
    }
    static void Apply(TDoc& doc, int lines = 3) {
        editing::ApplyDropCapsArguments args;
        editing::DropCapOptions options;
        options.position = 1;
        options.lines = lines;
        args.options = options;
        doc.cursor = model::DocPosition{0, 0};
        doc.PerformOperation(editing::EditAction::ApplyDropCaps, &args);
        EXPECT_TRUE(DocumentConsistent(doc));
    }
    // The drop cap's end offset, -1 without one.
    static int DropCapEnd(TDoc& doc) {
        // The index is rebuilt from the current text first, so a drop cap that typing has removed
        // is not found through an old entry.
        editing::RebuildFieldIndex(doc);
        for (const editing::IndexedObject& entry : editing::FieldIndexOf(doc).objects)
            if (entry.field->kind == model::FieldKind::DropCap) {
                model::DocRange range;
                editing::GetFieldRange(doc, *entry.field, range);
                // No test expects -100, so a drop cap that starts anywhere but at offset 0 fails
                // the comparison instead of passing for a missing one.
                return range.start.offset == 0 ? range.end.offset : -100;
            }
        return -1;
    }
    static int SizeOfFirstLetter(TDoc& doc) {
        model::CharFormat format{};
        // Letters are counted from 1 here: 1 reads the format of the first letter, 2 that of the
        // second.
        model::ReadCharAttrsInStream(*doc.Paragraph(0), 1, format);
        return format[model::CharSlot::Size];
    }

    LinearMeasurer measurer;
};

TEST_F(DropCapsTest, OnlyAParagraphStartingWithACharacterGetsOne) {
    struct Case {
        const char* text;
        int end;
    } cases[] = {{"Word", 1}, {" space first", -1}, {"\ttab first", -1}, {"", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto doc = Doc(c.text);
        Apply(*doc);
        EXPECT_EQ(DropCapEnd(*doc), c.end);
        // A refused request must leave no empty step in the undo history, while a drop cap that is
        // made counts as a single operation.
        EXPECT_EQ(editing::OperationCount(*doc), c.end < 0 ? 0 : 1);
    }
}

TEST_F(DropCapsTest, TheLettersAreSizedToFillTheLines) {
    auto doc = Doc("Word");
    // Snapshots compare streams byte by byte, so the stream is brought to its normal form first;
    // otherwise that rewriting alone could look like a change left behind by undo.
    model::NormalizeParagraphStream(*doc->Paragraph(0));
    const auto before = Snapshot(*doc);
    Apply(*doc);
    // Three single lines of 12 pt text: 720 twips less the text's internal leading and descent
    // leave 648 twips, which capitals of 46 pt (644 twips) fill and those of 46.5 pt overflow.
    EXPECT_EQ(SizeOfFirstLetter(*doc), 92);
    model::CharFormat format{};
    model::ReadCharAttrsInStream(*doc->Paragraph(0), 1, format);
    EXPECT_EQ(format[model::CharSlot::VertPos], -5);
    // The second letter lies outside the drop cap and must keep its 12 pt, so the large size may
    // not run on past the first.
    model::ReadCharAttrsInStream(*doc->Paragraph(0), 2, format);
    EXPECT_EQ(format[model::CharSlot::Size], 24);
    doc->Undo(true);
    EXPECT_TRUE(Snapshot(*doc) == before);
    // One line of 3 pt cannot hold even the smallest letter above the leading: the size stays.
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::LineSpacing, -60);
    // With the multiple off, -60 stands for an exact height of 60 twips. The text's leading and
    // descent alone take 24 + 48 = 72, so no room is left for a letter.
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::LineSpacingMultiple, 0);
    Apply(*doc, 1);
    EXPECT_EQ(DropCapEnd(*doc), 1);
    EXPECT_EQ(SizeOfFirstLetter(*doc), 24);
}

TEST_F(DropCapsTest, TypingOverTheFirstLetterKeepsTheDropCap) {
    auto doc = Doc("Word");
    Apply(*doc);
    const int size = SizeOfFirstLetter(*doc);
    const auto withDropCap = Snapshot(*doc);
    // The selection covers the whole drop cap, so replacing it takes away its only letter. The
    // typed V must still end up between the object's tags and take over the large size.
    doc->selection->SetSingleRange(0, 0, 0, 1);
    Type(*doc, "V");
    EXPECT_TRUE(DocumentConsistent(*doc));
    EXPECT_EQ(Text(*doc), "Vord");
    EXPECT_EQ(DropCapEnd(*doc), 1);
    EXPECT_EQ(SizeOfFirstLetter(*doc), size);
    // Removing W and typing V have to come back together in this one undo.
    doc->Undo(true);
    EXPECT_TRUE(Snapshot(*doc) == withDropCap);
}

TEST_F(DropCapsTest, ASpaceAtTheStartOrALineBreakInsideRemovesTheDropCap) {
    const struct {
        int start, end;
        const char* typed;
        const char* text;
    } cases[] = {
        {0, 0, " ", " Word"},
        {0, 1, "\v", "\aord"},  // a line break shows as its code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto doc = Doc("Word");
        Apply(*doc);
        // The first case has no selection: the space goes in before W and pushes it away from the
        // paragraph's start. In the second the line break takes the place of W.
        if (c.end > c.start)
            doc->selection->SetSingleRange(0, c.start, 0, c.end);
        doc->cursor = model::DocPosition{0, c.start};
        Type(*doc, c.typed);
        EXPECT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(Text(*doc), c.text);
        EXPECT_EQ(DropCapEnd(*doc), -1);
    }
}

// A drop cap over the first two letters, typed into.
TEST_F(DropCapsTest, ABreakTypedInsideRemovesTheDropCap) {
    // The cursor stands between W and o. An x lengthens the drop cap from 2 letters to 3, while
    // either kind of break removes it; the paragraph break also leaves just "W" in the text
    // compared.
    const struct {
        const char* typed;
        const char* text;
        int dropCapEnd;
    } cases[] = {
        {"x", "Wxord", 3},
        {"\v", "W\aord", -1},
        {"\r", "W", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto doc = MakeDoc(1);
        auto owned = std::make_unique<model::TField>();
        owned->kind = model::FieldKind::DropCap;
        owned->dropCap = std::make_unique<model::DropCapSettings>();
        // The plain pointer is taken before ownership passes to the document, as the unique_ptr is
        // empty after the move and the tags below still need the handle.
        model::TField* object = owned.get();
        doc->AdoptObject(std::move(owned));
        model_test::Load(*doc->Paragraph(0), Stream().Tag(model::TagType::ObjectStart, object->Handle()).Text("Wo")
                                                 .Tag(model::TagType::ObjectEnd, object->Handle()).Text("rd").End());
        doc->cursor = model::DocPosition{0, 1};
        Type(*doc, c.typed);
        EXPECT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(Text(*doc), c.text);
        EXPECT_EQ(DropCapEnd(*doc), c.dropCapEnd);
    }
}

}  // namespace

// A drop cap read from a file may hold several letters in a font of its own: a new number of
// lines keeps both and sizes the letters again.
TEST_F(DropCapsTest, ChangingTheLinesKeepsTheLettersAndTheirFont) {
    auto doc = MakeDoc(1);
    model::TField* cap = editing::NewDocumentObject(*doc, model::FieldKind::DropCap, 0, u"");
    cap->dropCap = std::make_unique<model::DropCapSettings>();
    // Font 7 is set inside the object and font 0 after it, so only "Wo" uses it. Letters formatted
    // afresh from the text around them would lose it.
    model_test::Load(*doc->Paragraph(0), Stream()
                                             .Tag(model::CharSlot::Size, 24)
                                             .Tag(model::TagType::ObjectStart, cap->Handle())
                                             .Tag(model::CharSlot::Font, 7)
                                             .Text("Wo")
                                             .Tag(model::TagType::ObjectEnd, cap->Handle())
                                             .Tag(model::CharSlot::Font, 0)
                                             .Text("rd")
                                             .End());
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::LineSpacing, 240);
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::LineSpacingMultiple, 1);
    Apply(*doc, 2);
    // The end stays at 2: the existing drop cap is kept whole and not cut down to one letter, as a
    // new one over "Word" would be.
    EXPECT_EQ(DropCapEnd(*doc), 2);
    for (int letter : {1, 2}) {
        model::CharFormat format{};
        model::ReadCharAttrsInStream(*doc->Paragraph(0), letter, format);
        EXPECT_EQ(format[model::CharSlot::Font], 7);
        // Reckoned as for three lines, 480 twips less 72 leave 408, which capitals of size 58 fill
        // with 406, well between the two bounds.
        EXPECT_GT(format[model::CharSlot::Size], 24);
        EXPECT_LT(format[model::CharSlot::Size], 92);  // two lines take smaller letters than three
    }
}
