#include "editing/Typing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DocInvariants.h"
#include "EditingFakes.h"
#include "TableFixtures.h"
#include "editing/DeleteText.h"
#include "editing/FormattedText.h"
#include "editing/SubOperations.h"
#include "editing/fields/FieldIndex.h"
#include "editing/lists/ListNumbering.h"
#include "model/Lists.h"
#include "model/Styles.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::Snapshot;
using model::DocRange;
using model::TDoc;
using model_test::Stream;

int StyleOf(TDoc& doc, int paragraph) {
    return model::GetParFormatAttr(doc.Paragraph(paragraph)->format, model::ParAttr::Style);
}

class TypingTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        editing::InstallTyping();
    }
    void TearDown() override {
        editing::SetOvertypeQuery(nullptr);
        for (int action : {editing::EditAction::TypeFormattedText, editing::EditAction::ReplaceRangeWithText,
                           editing::EditAction::CopyRangeTo, editing::EditAction::BeginMultiSelectionOvertype,
                           editing::EditAction::SetFastNavigationMark})
            editing::SetActionRoutine(action, nullptr);
        EditingTest::TearDown();
    }
    static std::unique_ptr<TDoc> Doc(std::initializer_list<const char*> texts) { return MakeTextDoc(texts); }
    static void Select(TDoc& doc, std::initializer_list<DocRange> ranges) {
        doc.selection->SetCount(static_cast<int>(ranges.size()));
        int i = 0;
        for (const DocRange& range : ranges)
            doc.selection->GetRange(i++) = range;
        doc.cursor = doc.selection->GetRange(0).start;
    }
    static void TypeChecked(TDoc& doc, const std::string& text) {
        Type(doc, text);
        EXPECT_TRUE(DocumentConsistent(doc));
    }
    static std::vector<std::string> Texts(TDoc& doc) {
        std::vector<std::string> texts;
        for (int p = 0; p <= doc.GetStoryEnd(model::Story::Main); ++p)
            texts.push_back(Text(doc, p));
        return texts;
    }
};

using editing_test::R;

TEST_F(TypingTest, EnterAtTheEndOfAHeadingStartsItsNextStyle) {
    auto doc = Doc({"Title"});
    for (int i = 0; i < 3; ++i)
        doc->styleList->Add(std::make_unique<model::TStyle>(doc->styleList));
    (*doc->styleList)[1].next = 2;
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::Style, 1);
    doc->cursor = model::DocPosition{0, 5};
    TypeChecked(*doc, "\r");
    ASSERT_EQ(doc->ParagraphCount(), 2);
    EXPECT_EQ(StyleOf(*doc, 0), 1);
    EXPECT_EQ(StyleOf(*doc, 1), 2);
    // Enter inside the heading splits it; both halves stay headings.
    doc->cursor = model::DocPosition{0, 2};
    TypeChecked(*doc, "\r");
    EXPECT_EQ(Texts(*doc), (std::vector<std::string>{"Ti", "tle", ""}));
    EXPECT_EQ(StyleOf(*doc, 1), 1);
}

TEST_F(TypingTest, EnterInAnEmptyListItemEndsTheList) {
    auto doc = Doc({"item", ""});
    for (int p = 0; p < 2; ++p)
        model::SetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::List, 7);
    doc->cursor = model::DocPosition{1, 0};
    TypeChecked(*doc, "\r");
    // The empty item itself leaves the list; no further empty paragraph is made.
    ASSERT_EQ(doc->ParagraphCount(), 2);
    EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::List), 7);
    EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(1)->format, model::ParAttr::List), 0);
    EXPECT_EQ(doc->cursor.paragraph, 1);
    EXPECT_EQ(doc->cursor.offset, 0);
    // The flag that holds back the cursor's character format lasts only while the edit runs:
    // left set, the toggles at the caret would read a stale format from then on.
    EXPECT_FALSE(doc->Switch(editing::TypingTempFlag::ListEnded));
    // A second Enter in the paragraph, now plain, makes a new paragraph as usual.
    TypeChecked(*doc, "\r");
    EXPECT_EQ(doc->ParagraphCount(), 3);
}

// Enter inside a numbered item starts the next item: the items after it count on from there.
TEST_F(TypingTest, EnterInANumberedItemNumbersTheNewItem) {
    auto doc = Doc({"one", "two"});
    doc->lists.push_back(std::make_unique<model::TAutoList>());
    model::TAutoList& list = *doc->lists.back();
    list.levels[0].numberText = std::u16string(u"\x00.", 2);
    for (int p = 0; p < 2; ++p)
        model::SetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    editing::RebuildListNumbers(*doc);
    doc->cursor = model::DocPosition{0, 3};
    TypeChecked(*doc, "\rnew");
    ASSERT_EQ(doc->ParagraphCount(), 3);
    std::vector<std::u16string> numbers;
    for (int p = 0; p < 3; ++p)
        numbers.push_back(model::GetListNumberText(*doc->Paragraph(p)));
    EXPECT_EQ(numbers, (std::vector<std::u16string>{u"1. ", u"2. ", u"3. "}));
}

TEST_F(TypingTest, OvertypeReplacesTheNextCharacterButNeverAParagraphEnd) {
    editing::SetOvertypeQuery([] { return true; });
    auto doc = Doc({"abcd", "ef"});
    doc->cursor = model::DocPosition{0, 1};
    TypeChecked(*doc, "XY");
    EXPECT_EQ(Texts(*doc), (std::vector<std::string>{"aXYd", "ef"}));
    doc->cursor = model::DocPosition{0, 4};
    TypeChecked(*doc, "Z");
    EXPECT_EQ(Texts(*doc), (std::vector<std::string>{"aXYdZ", "ef"}));
    // Enter is no character to type over.
    doc->cursor = model::DocPosition{1, 0};
    TypeChecked(*doc, "\r");
    EXPECT_EQ(Texts(*doc), (std::vector<std::string>{"aXYdZ", "", "ef"}));
}

TEST_F(TypingTest, TypingOverASelectionReplacesItAndOneUndoRestoresIt) {
    auto doc = Doc({"hello world", "next"});
    const auto before = Snapshot(*doc);
    Select(*doc, {R(0, 6, 1, 2)});
    TypeChecked(*doc, "J");
    EXPECT_EQ(Texts(*doc), std::vector<std::string>{"hello Jxt"});
    EXPECT_EQ(doc->cursor.offset, 7);
    doc->Undo(true);
    EXPECT_TRUE(Snapshot(*doc) == before);
}

// Text replaced by what it already is records no step; a replacement that changes the text or
// its look is one step that undo takes back.
TEST_F(TypingTest, AReplacementThatChangesNothingRecordsNoStep) {
    struct Case {
        const char* name;
        Stream stream;
        DocRange range;
        const char* text;
        bool recorded;
        int action;
    };
    const Case cases[] = {
        {"a word typed over itself", Stream().Text("abc def").End(), R(0, 4, 0, 7), "def", false, editing::EditAction::TypeText},
        {"one letter typed over itself", Stream().Text("abc").End(), R(0, 1, 0, 2), "b", false, editing::EditAction::TypeText},
        {"a correction already in place", Stream().Text("The cat").End(), R(0, 0, 0, 3), "The", false,
         editing::EditAction::ReplaceRangeWithText},
        {"other text", Stream().Text("abc").End(), R(0, 0, 0, 3), "abd", true, editing::EditAction::TypeText},
        {"the same letters losing their bold", Stream().Text("a").Tag(model::CharSlot::Bold, 1).Text("b").Tag(model::CharSlot::Bold, 0).Text("c").End(),
         R(0, 0, 0, 3), "abc", true, editing::EditAction::TypeText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = MakeDoc(1);
        model_test::Load(*doc->Paragraph(0), c.stream);
        const auto before = Snapshot(*doc);
        Select(*doc, {c.range});
        if (c.action == editing::EditAction::TypeText) {
            editing::TypeTextArguments typed;
            typed.text = c.text;
            doc->PerformOperation(c.action, &typed);
        } else {
            editing::ReplaceRangeArguments replace;
            replace.range = c.range;
            replace.text = c.text;
            doc->PerformOperation(c.action, &replace);
        }
        EXPECT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(editing::HistoryOf(*doc).operations.size(), c.recorded ? 1u : 0u);
        EXPECT_EQ(doc->cursor.offset, c.range.end.offset) << "the caret goes after the text either way";
        EXPECT_FALSE(doc->HasSelection()) << "and the selection goes with the typing";
        if (!c.recorded) {
            EXPECT_TRUE(Snapshot(*doc) == before);
            continue;
        }
        doc->Undo(true);
        EXPECT_TRUE(Snapshot(*doc) == before);
    }
}

// A letter typed over the same letter in overtype mode records no step, but the caret still
// moves on past it; typed over another letter it is one step that undo takes back.
TEST_F(TypingTest, OvertypeOfTheSameLetterRecordsNoStep) {
    editing::SetOvertypeQuery([] { return true; });
    const struct {
        const char* typed;
        bool recorded;
    } cases[] = {{"b", false}, {"B", true}, {"bc", false}, {"bx", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto doc = Doc({"abcd"});
        const auto before = Snapshot(*doc);
        doc->cursor = model::DocPosition{0, 1};
        TypeChecked(*doc, c.typed);
        EXPECT_EQ(doc->cursor.offset, 1 + static_cast<int>(std::string(c.typed).size()));
        const std::size_t steps = editing::HistoryOf(*doc).operations.size();
        if (!c.recorded) {
            EXPECT_EQ(steps, 0u);
            EXPECT_TRUE(Snapshot(*doc) == before);
            continue;
        }
        EXPECT_GE(steps, 1u);
        while (editing::HistoryOf(*doc).lastDone >= 0)
            doc->Undo(true);
        EXPECT_TRUE(Snapshot(*doc) == before);
    }
}

TEST_F(TypingTest, SeveralRangesBecomeACaretAtTheEndOfTheFirst) {
    auto doc = Doc({"abcdef"});
    Select(*doc, {R(0, 0, 0, 1), R(0, 3, 0, 4)});
    TypeChecked(*doc, "X");
    EXPECT_EQ(Text(*doc), "aXbcdef");
    EXPECT_FALSE(doc->HasSelection());
}

TEST_F(TypingTest, TypingOverExactlyOneCellKeepsTheCellEnd) {
    auto doc = Doc({"after"});
    doc->cursor = model::DocPosition{0, 0};
    ASSERT_EQ(doc->InsertTable(1, 2, false, nullptr), 0);
    for (int cell = 0; cell < 2; ++cell) {
        std::string stream(doc->Paragraph(cell)->Stream().View());
        stream.insert(0, cell ? "yz" : "wx");
        doc->Paragraph(cell)->SetStream(stream.data(), static_cast<int>(stream.size()));
    }
    const std::string cellEnd(1, static_cast<char>(model::CharCode::CellEnd));
    Select(*doc, {R(0, 0, 0, doc->ParLength(0))});
    TypeChecked(*doc, "Q");
    ASSERT_EQ(doc->ParagraphCount(), 4);
    EXPECT_EQ(std::string(doc->Paragraph(0)->PlainText().View()), "Q" + cellEnd);
    EXPECT_EQ(std::string(doc->Paragraph(1)->PlainText().View()), "yz" + cellEnd);
}

TEST_F(TypingTest, CopyingAndMovingARange) {
    struct Case {
        const char* name;
        DocRange source;
        model::DocPosition target;
        int flags;
        std::vector<std::string> after;
    } cases[] = {
        {"copy", R(0, 0, 0, 2), {1, 1}, 0, {"abcd", "eabf"}},
        {"move within a paragraph", R(0, 0, 0, 2), {0, 4}, editing::TypingFlag::Move, {"cdab", "ef"}},
        {"move a paragraph", R(0, 0, 1, 0), {1, 2}, editing::TypingFlag::Move, {"efabcd", ""}},
        {"move into itself", R(0, 0, 0, 3), {0, 1}, editing::TypingFlag::Move, {"abcd", "ef"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Doc({"abcd", "ef"});
        const auto before = Snapshot(*doc);
        editing::CopyRangeArguments args;
        args.range = c.source;
        args.target = c.target;
        args.flags = c.flags;
        doc->PerformOperation(editing::EditAction::CopyRangeTo, &args);
        EXPECT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(Texts(*doc), c.after);
        if (editing::OperationCount(*doc) > 0) {
            doc->Undo(true);
            EXPECT_TRUE(Snapshot(*doc) == before);
        }
    }
}

// Text moved or copied keeps its own format where it lands: plain text dropped before a bold
// paragraph mark stays plain; asked to, the operation leaves it selected.
TEST_F(TypingTest, CopiedAndMovedTextKeepsItsFormatBesideAFormattedMark) {
    for (int flags : {0, static_cast<int>(editing::TypingFlag::Move)}) {
        SCOPED_TRACE(flags);
        auto doc = Doc({"ab cd", "ef"});
        model_test::Load(*doc->Paragraph(0), Stream().Text("ab cd").Tag(model::CharSlot::Bold, 1).End());
        const auto before = Snapshot(*doc);
        editing::CopyRangeArguments args;
        args.range = R(0, 0, 0, 2);
        args.target = {0, 5};
        args.flags = flags | editing::TypingFlag::KeepSelection;
        doc->PerformOperation(editing::EditAction::CopyRangeTo, &args);
        ASSERT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(Text(*doc, 0), flags ? " cdab" : "ab cdab");
        const int end = doc->ParLength(0) - 1;
        model::CharFormat format{};
        doc->GetFragmentCharAttrs(R(0, end - 2, 0, end), format);
        EXPECT_EQ(format[model::CharSlot::Bold], 0);
        ASSERT_TRUE(doc->HasSelection());
        EXPECT_EQ(doc->selection->GetRange(0).start.offset, end - 2);
        EXPECT_EQ(doc->selection->GetRange(0).end.offset, end);
        doc->UndoAll();
        EXPECT_TRUE(Snapshot(*doc) == before);
    }
}

// A row end holds no text: a copy or move dropped on it goes to the start of the next paragraph.
TEST_F(TypingTest, CopyingOntoARowEndGoesToTheNextParagraph) {
    for (int flags : {0, static_cast<int>(editing::TypingFlag::Move)}) {
        SCOPED_TRACE(flags);
        auto doc = Doc({"ab", "after"});
        doc->cursor = model::DocPosition{1, 0};
        ASSERT_EQ(doc->InsertTable(1, 1, false, nullptr), 1);  // the cell 1, its row end 2
        const auto before = Snapshot(*doc);
        editing::CopyRangeArguments args;
        args.range = R(0, 0, 0, 2);
        args.target = {2, 0};
        args.flags = flags;
        doc->PerformOperation(editing::EditAction::CopyRangeTo, &args);
        ASSERT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(doc->ParLength(2), 1);
        EXPECT_TRUE(doc->IsRowEndParagraph(2));
        EXPECT_EQ(Text(*doc, 3), "abafter");
        EXPECT_EQ(Text(*doc, 0), flags ? "" : "ab");
        doc->Undo(true);
        EXPECT_TRUE(Snapshot(*doc) == before);
    }
}

TEST_F(TypingTest, TypingOnARowEndGoesIntoTheNextCellThatIsNotCovered) {
    auto doc = editing_test::MakeTableDoc({"a|b", "^|c"});  // row ends 2 and 5, the covered cell 3
    doc->cursor = model::DocPosition{2, 0, 0, 0};
    const auto before = Snapshot(*doc);
    TypeChecked(*doc, "x");
    EXPECT_EQ(editing_test::DescribeTable(*doc, 0), "a|b\n^|xc\n");
    EXPECT_EQ(doc->ParLength(3), 1);
    doc->Undo(true);
    EXPECT_TRUE(Snapshot(*doc) == before);
}

// Cell and row ends travel only as whole rows to a paragraph start outside a table: a lone row
// end or part of a row dropped into text changes nothing.
TEST_F(TypingTest, CopyingTableMarksTakesWholeRowsOnly) {
    struct Case {
        const char* name;
        DocRange source;
        model::DocPosition target;
        int paragraphs;  // after the copy
    } cases[] = {
        {"a lone row end into text", R(2, 0, 2, 1), {0, 1}, 4},
        {"a cell into text", R(1, 0, 2, 0), {3, 2}, 4},
        {"a row into the middle of text", R(1, 0, 3, 0), {0, 1}, 4},
        {"a row before a paragraph", R(1, 0, 2, 1), {0, 0}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Doc({"ab", "after"});
        doc->cursor = model::DocPosition{1, 0};
        ASSERT_EQ(doc->InsertTable(1, 1, false, nullptr), 1);  // the cell 1, its row end 2
        const auto before = Snapshot(*doc);
        editing::CopyRangeArguments args;
        args.range = c.source;
        args.target = c.target;
        doc->PerformOperation(editing::EditAction::CopyRangeTo, &args);
        ASSERT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(doc->ParagraphCount(), c.paragraphs);
        for (int p = 0; p < doc->ParagraphCount(); ++p)
            if (doc->IsRowEndParagraph(p))
                EXPECT_EQ(doc->ParLength(p), 1) << p;
        if (c.paragraphs == 6) {
            EXPECT_TRUE(doc->IsRowEndParagraph(1));
            EXPECT_EQ(Text(*doc, 2), "ab");
        }
        doc->UndoAll();
        EXPECT_TRUE(Snapshot(*doc) == before);
    }
}

TEST_F(TypingTest, MultiSelectionOvertypeLeavesAnEmptyMarkPerRangeAndUndoEndsTheMode) {
    auto doc = Doc({"abcdef"});
    const auto before = Snapshot(*doc);
    Select(*doc, {R(0, 1, 0, 2), R(0, 4, 0, 5)});
    doc->PerformOperation(editing::EditAction::BeginMultiSelectionOvertype, nullptr);
    EXPECT_TRUE(DocumentConsistent(*doc));
    EXPECT_EQ(Text(*doc), "acdf");
    EXPECT_EQ(doc->multiSelectionOvertype, 1);
    std::vector<std::pair<std::u16string, int>> marks;
    editing::RebuildFieldIndex(*doc);
    for (const editing::IndexedObject& entry : editing::FieldIndexOf(*doc).objects) {
        model::DocRange range;
        ASSERT_TRUE(editing::GetFieldRange(*doc, *entry.field, range));
        EXPECT_TRUE(editing::IsOvertypeMark(*entry.field));
        EXPECT_TRUE(model::IsRangeEmpty(range));
        marks.emplace_back(entry.field->instruction, range.start.offset);
    }
    EXPECT_EQ(marks, (std::vector<std::pair<std::u16string, int>>{{u"\x01" u"0", 1}, {u"\x01" u"1", 3}}));
    doc->Undo(true);
    EXPECT_EQ(doc->multiSelectionOvertype, 0);
    EXPECT_TRUE(Snapshot(*doc) == before);
}

TEST_F(TypingTest, ReplacingAcrossParagraphsCanKeepTheirFormats) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        auto doc = Doc({"ab", "cd"});
        model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::Alignment, 1);
        model::SetParFormatAttr(doc->Paragraph(1)->format, model::ParAttr::Alignment, 2);
        editing::ReplaceRangeArguments args;
        args.range = R(0, 1, 1, 1);
        args.text = std::string("x\0\r\0y\0", 6);
        args.flags = editing::InsertFlag::Utf16;
        if (keep)
            doc->PushFlag(editing::TypingTempFlag::KeepParagraphFormats);
        doc->PerformOperation(editing::EditAction::ReplaceRangeWithText, &args);
        if (keep)
            doc->PopFlag();
        EXPECT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(Texts(*doc), (std::vector<std::string>{"ax", "yd"}));
        EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::Alignment), 1);
        EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(1)->format, model::ParAttr::Alignment), keep ? 2 : 1);
    }
}

TEST_F(TypingTest, FormattedTextReplacesTheSelectionAndOvertypesACodedCharacter) {
    editing::SetOvertypeQuery([] { return true; });
    auto doc = Doc({"abcd"});
    Select(*doc, {R(0, 1, 0, 3)});
    editing::TypeFormattedTextArguments args;
    args.block = "XY";
    doc->PerformOperation(editing::EditAction::TypeFormattedText, &args);
    EXPECT_EQ(Text(*doc), "aXYd");
    // Overtype takes a character only for one entered by its code.
    doc->cursor = model::DocPosition{0, 1};
    args.block = "Q";
    doc->PerformOperation(editing::EditAction::TypeFormattedText, &args);
    EXPECT_EQ(Text(*doc), "aQXYd");
    doc->PushFlag(editing::TypingTempFlag::CharacterByCode);
    doc->cursor = model::DocPosition{0, 1};
    doc->PerformOperation(editing::EditAction::TypeFormattedText, &args);
    doc->PopFlag();
    EXPECT_EQ(Text(*doc), "aQXYd");
    EXPECT_TRUE(DocumentConsistent(*doc));
}

TEST_F(TypingTest, TextTypedOverASelectionTakesTheDocumentsDefaultLanguage) {
    auto doc = Doc({"abcd"});
    doc->defaultLanguage = 1031;
    Select(*doc, {R(0, 1, 0, 3)});
    TypeChecked(*doc, "X");
    EXPECT_EQ(Text(*doc), "aXd");
    EXPECT_EQ(editing::CharFormatAt(*doc, model::DocPosition{0, 2})[model::CharSlot::Language], 1031);
    EXPECT_NE(editing::CharFormatAt(*doc, model::DocPosition{0, 3})[model::CharSlot::Language], 1031);
}

// While the document-language switch is on, typed text takes the language the document was
// stored with; a document stored without one leaves the caret's language.
TEST_F(TypingTest, TheDocumentLanguageSwitchTypesInTheStoredLanguage) {
    const int language = model::CharSlot::Language;
    const std::int32_t program = model::DefaultCharFormat()[language];
    for (const std::int32_t stored : {program == 1031 ? 1036 : 1031, 0}) {
        SCOPED_TRACE(stored);
        auto doc = Doc({"abcd"});
        doc->defaultCharFormat[language] = stored;
        doc->cursor = model::DocPosition{0, 2};
        {
            model::FlagPush storedLanguage(*doc, editing::TypingTempFlag::DocumentLanguage);
            Type(*doc, "X");
        }
        EXPECT_EQ(Text(*doc), "abXcd");
        EXPECT_EQ(editing::CharFormatAt(*doc, model::DocPosition{0, 3})[language], stored ? stored : program);
    }
}

TEST_F(TypingTest, FastNavigationMarksTakeTheFirstFreeNames) {
    auto doc = Doc({"abcdef"});
    Select(*doc, {R(0, 1, 0, 2), R(0, 4, 0, 5)});
    editing::FastNavigationArguments args;
    args.slot = 3;
    doc->PerformOperation(editing::EditAction::SetFastNavigationMark, &args);
    // A second mark at the cursor skips the names in use.
    model::ResetFragment(*doc->selection);
    doc->cursor = model::DocPosition{0, 3};
    args.slot = 4;
    doc->PerformOperation(editing::EditAction::SetFastNavigationMark, &args);
    EXPECT_TRUE(DocumentConsistent(*doc));
    EXPECT_EQ(Text(*doc), "abcdef");
    const editing::FastNavigationSlot& first = editing::FastNavigationSlotAt(3);
    ASSERT_EQ(first.marks.size(), 2u);
    EXPECT_EQ(first.document, doc.get());
    EXPECT_EQ(model::FieldFromHandle(first.marks[0])->instruction, u"__fastnav1");
    EXPECT_EQ(model::FieldFromHandle(first.marks[1])->instruction, u"__fastnav2");
    ASSERT_EQ(editing::FastNavigationSlotAt(4).marks.size(), 1u);
    EXPECT_EQ(model::FieldFromHandle(editing::FastNavigationSlotAt(4).marks[0])->instruction, u"__fastnav3");
    model::DocRange range;
    ASSERT_TRUE(editing::GetFieldRange(*doc, *model::FieldFromHandle(first.marks[1]), range));
    EXPECT_EQ(range.start.offset, 4);
    EXPECT_EQ(range.end.offset, 5);
}

TEST_F(TypingTest, WideTextIsTypedFromLittleEndianPairs) {
    auto doc = Doc({""});
    editing::TypeTextArguments args;
    args.text = std::string("h\0i\0", 4);
    args.flags = editing::InsertFlag::Utf16;
    doc->PerformOperation(editing::EditAction::TypeText, &args);
    EXPECT_EQ(Text(*doc), "hi");
}

// A loaded document lets its paragraphs' plain text go and the layout lets it go again after
// each paragraph: typing (plain, accented and non-Latin text, over a selection) and undo and redo
// come out byte for byte as in a document whose paragraphs hold their text.
TEST_F(TypingTest, EditsOfParagraphsWithoutTheirPlainTextMatchThoseThatHoldIt) {
    auto run = [&](bool release) {
        auto doc = Doc({"abcd", "\xE9t\xE9"});
        auto letGo = [&] {
            if (release)
                doc->ReleasePlainTexts();
        };
        const auto before = Snapshot(*doc);
        letGo();
        doc->cursor = {0, 2, 0, 0};
        TypeChecked(*doc, "X");
        letGo();
        editing::TypeTextArguments wide;
        wide.text = std::string("\xE9\0 \0\x2D\x4E\xAC\x20", 8);  // é 中€
        wide.flags = editing::InsertFlag::Utf16;
        doc->PerformOperation(editing::EditAction::TypeText, &wide);
        letGo();
        Select(*doc, {DocRange{{1, 1, 0, 0}, {1, 2, 0, 0}}});
        TypeChecked(*doc, "Z");
        letGo();
        EXPECT_EQ(doc->Paragraph(0)->WideText(), std::u16string(u"abX\u00E9 \u4E2D\u20ACcd\u0002"));
        EXPECT_EQ(Text(*doc, 1), "\xE9Z\xE9");
        const auto after = Snapshot(*doc);
        letGo();
        doc->UndoAll();
        const auto undone = Snapshot(*doc);
        EXPECT_TRUE(undone == before) << editing_test::SnapshotDifference(undone, before);
        letGo();
        doc->RedoAll();
        const auto redone = Snapshot(*doc);
        EXPECT_TRUE(redone == after) << editing_test::SnapshotDifference(redone, after);
        EXPECT_TRUE(DocumentConsistent(*doc));
        return after;
    };
    const auto held = run(false);
    const auto released = run(true);
    EXPECT_TRUE(released == held) << editing_test::SnapshotDifference(released, held);
}

// A paragraph starts in the program's default format, whatever the document's default: a
// document whose default language is another one keeps the language of the text after typed
// text and after a join, and undo still gives back every byte once normalisation has dropped
// the tags that turned redundant.
TEST_F(TypingTest, TextAfterAnEditKeepsItsLanguageWhenTheDocumentDefaultDiffers) {
    const int language = model::CharSlot::Language;
    const std::int32_t program = model::DefaultCharFormat()[language];
    const std::int32_t other = program == 2057 ? 1033 : 2057;
    auto languageAt = [&](TDoc& doc, int paragraph, int offset) {
        const model::TPar& par = *doc.Paragraph(paragraph);
        const editing::AttributeState state = editing::AttributeStateAt(par, editing::CharStartPosition(par, offset));
        return state.present[language] ? state.value[language] : program;
    };
    auto normaliseAll = [](TDoc& doc) {
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            model::NormalizeParagraphStream(*doc.Paragraph(p));
    };
    {
        SCOPED_TRACE("typed text");
        auto doc = Doc({"abcd"});
        doc->defaultCharFormat[language] = other;
        const auto before = Snapshot(*doc);
        doc->cursor = {0, 2, 0, 0};
        Type(*doc, "X");
        EXPECT_EQ("abXcd", Text(*doc));
        EXPECT_EQ(program, languageAt(*doc, 0, 3));
        normaliseAll(*doc);
        doc->UndoAll();
        EXPECT_TRUE(Snapshot(*doc) == before) << editing_test::SnapshotDifference(Snapshot(*doc), before);
    }
    {
        SCOPED_TRACE("joined paragraphs");
        auto doc = MakeDoc(2);
        const auto tagged = static_cast<std::uint32_t>(other);
        model_test::Load(*doc->Paragraph(0), Stream().Tag(language, tagged).Text("ab").End());
        model_test::Load(*doc->Paragraph(1), Stream().Text("cd").End());
        doc->defaultCharFormat[language] = other;
        const auto before = Snapshot(*doc);
        editing::TInsDelOperation join(0, 2, 1, 0);
        join.Redo(*doc);
        EXPECT_EQ("abcd", Text(*doc));
        EXPECT_EQ(other, languageAt(*doc, 0, 1));
        EXPECT_EQ(program, languageAt(*doc, 0, 2));
        normaliseAll(*doc);
        join.Undo(*doc);
        EXPECT_TRUE(Snapshot(*doc) == before) << editing_test::SnapshotDifference(Snapshot(*doc), before);
    }
}

}  // namespace
