/*
 * Checks how a field's shown text is worked out and how it gets into the document. A test wraps a
 * stretch of text in a new field, then either asks for the result alone or runs an edit or layout
 * update that writes it. Edits must go into the undo history and carry the cursor along, while
 * results written when a header is laid out must leave no trace there. Page numbers, page
 * references and section page counts depend on pagination. The fixture installs global routines
 * and hooks before a test and takes them out after it.
 */
#include "editing/fields/FieldUpdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../files/LayoutFonts.h"
#include "../DocInvariants.h"
#include "../EditingFakes.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldResults.h"
#include "editing/fields/Fields.h"
#include "editing/Formatting.h"
#include "editing/sections/HeaderFooterStories.h"
#include "editing/ObjectTags.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "layout/PaintBoxes.h"
#include "layout/Pagination.h"
#include "model/CompoundFragment.h"
#include "platform/Time.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::ExpectUndoAllAndRedoAll;
using editing_test::Snapshot;
using model::DocRange;
using model::TDoc;
using model::TField;

constexpr int kTitle = 15, kSubject = 16, kAuthor = 17, kFileSize = 69;

// Installed as the keyword lookup, from which a field's instruction gets its first word: code 16
// gives SUBJECT, which then starts the rewritten instruction SUBJECT \* Upper. The views point at
// string literals and stay valid after the return.
std::string_view UpdateTestKeywords(int code) {
    switch (code) {
    case kTitle: return "TITLE";
    case kSubject: return "SUBJECT";
    default: return "?";
    }
}

// Lets a test decide when the user last typed: the host reports the tick stored in lastInput, and
// the test of the large document sets it just below and exactly at the limit.
class IdleHost : public editing_test::RecordingHost {
public:
    unsigned lastInput = 0;
    unsigned LastInputTick() override { return lastInput; }
};

class FieldUpdateTest : public editing_test::EditingTest {
protected:
    // The base set-up runs first, and the idle host is set after it so that this host is the one
    // in force. The tests edit through PerformOperation, so the routines for their actions have to
    // be installed before a test body starts.
    void SetUp() override {
        EditingTest::SetUp();
        editing::SetEditingHost(&idle);
        editing::InstallTyping();
        editing::InstallFormatting();
        editing::InstallFieldOperations();
        editing::InstallFieldUpdate();
        editing::SetFieldKeywordLookup(UpdateTestKeywords);
    }
    // The hooks and routines are global, not part of a document, so they are taken out here, or a
    // later test would run with them. The base fixture is torn down last, the reverse of SetUp.
    void TearDown() override {
        editing::SetFieldKeywordLookup(nullptr);
        editing::SetHeaderFooterFieldTextHooks(nullptr, nullptr);
        layout::SetPageFieldUpdater(nullptr);
        layout::SetHeaderFooterFieldUpdater(nullptr);
        editing_test::RemoveActionRoutines(true);
        EditingTest::TearDown();
    }
    // A field of the code around text [start, end) of paragraph 0.
    static TField* AddField(TDoc& doc, int code, const char16_t* instruction, int start, int end, int paragraph = 0) {
        TField* field = editing::NewDocumentObject(doc, model::FieldKind::Field, code, instruction);
        editing::InsertObjectTags(doc, field, paragraph, start, paragraph, end);
        return field;
    }
    // Runs the real edit, with undo, over a whole paragraph including its end. Fields with codes
    // other than the two set here are not asked for.
    static void Update(TDoc& doc, int paragraph = 0) {
        editing::UpdateFieldsArguments args;
        args.range = {{paragraph, 0}, {paragraph, doc.ParLength(paragraph)}};
        args.codes.set(kTitle);  // codes that need no pagination
        args.codes.set(kSubject);
        doc.PerformOperation(editing::EditAction::UpdateFields, &args);
        EXPECT_TRUE(DocumentConsistent(doc));
    }
    // Works out the result without running the update edit, so a test can compare it with what is
    // expected while the old text is in place. The context is new on every call and is given just
    // the document; a test that needs a page number fills in its own.
    static editing::FieldResult Compute(TDoc& doc, TField* field) {
        editing::FieldUpdateContext context;
        context.document = &doc;
        editing::FieldResult result;
        editing::ComputeFieldResult(*field, result, context);
        return result;
    }
    static DocRange RangeOf(TDoc& doc, TField* field) {
        DocRange range{};
        editing::GetFieldRange(doc, *field, range);
        return range;
    }
    IdleHost idle;
};

TEST_F(FieldUpdateTest, ResultsOfDocumentStateAndTheirErrors) {
    // With \k the size is in whole units of 1024 bytes, rounded down: 2047 / 1024 gives 1. The
    // three references that find nothing still have a result, a message or a question mark as
    // their text.
    struct Case {
        int code;
        const char16_t* instruction;
        const char16_t* result;
    } cases[] = {
        {kFileSize, u"FILESIZE \\k", u"1"},
        {kFileSize, u"FILESIZE", u"2047"},
        {kTitle, u"TITLE \\* Upper", u"REPORT"},
        {10, u"STYLEREF \"Missing\"", u"No paragraph with style \"Missing\" could be found!"},
        {72, u"NOTEREF nothing", u"Note reference not found!"},
        {37, u"PAGEREF nothing", u"?"},
        {29, u"FILENAME", u"report.rtf"},
        {29, u"FILENAME \\p", u"/home/user/report.rtf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.instruction)));
        auto doc = MakeTextDoc({"?"});
        doc->properties.fileSize = 2047;
        doc->properties.title = u"Report";
        doc->fileName = u"/home/user/report.rtf";
        TField* field = AddField(*doc, c.code, c.instruction, 0, 1);
        EXPECT_EQ(Compute(*doc, field).text, c.result);
    }
    // A short date picture; the platform's date formatter writes at most 255 characters, so a
    // result past the longest a field shows is cut on a document property instead.
    platform::ScopedVirtualClock clock;  // Monday
    auto doc = MakeTextDoc({"?"});
    // 300 letters are more than a field shows, so the computed text ends at kMaxFieldResult.
    doc->properties.title = std::u16string(300, u't');
    TField* date = AddField(*doc, 31, u"DATE \\@ \"dddd\"", 0, 1);
    EXPECT_EQ(Compute(*doc, date).text, u"Monday");
    TField* title = AddField(*doc, kTitle, u"TITLE", 0, 1);
    EXPECT_EQ(Compute(*doc, title).text.size(), editing::kMaxFieldResult);
}

// The program installs the field index as the model's object index, through which a NOTEREF
// finds the reference mark inside its bookmark.
TEST_F(FieldUpdateTest, ANoteReferenceShowsTheNumberOfTheMarkInItsBookmark) {
    editing::InstallDocObjectIndex();
    auto doc = MakeTextDoc({"x text ?"});
    TField* mark = editing::NewDocumentObject(*doc, model::FieldKind::NoteReference, 0, u"");
    // The number shown comes from numberText, 7, and not from the x that the mark covers in the
    // text.
    mark->flags |= model::FieldFlag::AutoNumber;
    mark->numberText = u"7";
    editing::InsertObjectTags(*doc, mark, 0, 0, 0, 1);
    TField* bookmark = editing::NewDocumentObject(*doc, model::FieldKind::Bookmark, 0, u"Mark");
    editing::InsertObjectTags(*doc, bookmark, 0, 0, 0, 6);
    TField* reference = AddField(*doc, 72, u"NOTEREF Mark", 7, 8);
    EXPECT_EQ(Compute(*doc, reference).text, u"7");
    TField* missing = AddField(*doc, 72, u"NOTEREF Other", 7, 8);
    EXPECT_EQ(Compute(*doc, missing).text, u"Note reference not found!");
    // The installed index is global, so it is taken out again before the next test.
    model::SetDocObjectIndex(nullptr);
}

// The result is the found paragraph's text in the language that paragraph starts in.
TEST_F(FieldUpdateTest, AStyleReferenceLooksBackThenForward) {
    // Paragraph 2 has the style in both cases. When paragraph 0 has it too, the search back from
    // the field in paragraph 1 finds it first; otherwise the search goes on to what follows the
    // field.
    struct Case {
        bool styledBefore;
        const char16_t* result;
        std::int32_t language;
    } cases[] = {{true, u"Intro text", 0x0407}, {false, u"Later", 0x040C}};
    for (const Case& c : cases) {
        auto doc = MakeTextDoc({"Intro text", "?", "Later"});
        model_test::Load(*doc->Paragraph(0),
                         model_test::Stream().Tag(model::CharSlot::Language, 0x0407).Text("Intro text").End());
        model_test::Load(*doc->Paragraph(2), model_test::Stream().Tag(model::CharSlot::Language, 0x040C).Text("Later").End());
        editing_test::AddStyle(*doc, u"Body", -1);
        editing_test::AddStyle(*doc, u"Chapter", 0);
        const std::int32_t body = doc->styleList->FindStyle(u"Body");
        const std::int32_t style = doc->styleList->FindStyle(u"Chapter");
        for (int p : {0, 1, 2})
            model::SetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::Style,
                                    p == 2 || (p == 0 && c.styledBefore) ? style : body);
        TField* field = AddField(*doc, 10, u"STYLEREF Chapter", 0, 1, 1);
        const editing::FieldResult result = Compute(*doc, field);
        EXPECT_EQ(result.text, c.result);
        EXPECT_EQ(result.format[model::CharSlot::Language], c.language);
    }
}

// In a header laid out for a page, the page's paragraphs come first: one that runs on from the
// page before counts as the page's own, and the search goes back from it to the nearest heading.
TEST_F(FieldUpdateTest, AStyleReferenceInAHeaderStartsFromTheParagraphRunningOntoItsPage) {
    testing_support::LayoutFonts fonts;
    auto doc = MakeTextDoc({"A", "B", "body"});
    // The page break inside paragraph 2 puts rest on page 2, so no paragraph starts on that page
    // and the one running on is the page's first.
    model_test::Load(*doc->Paragraph(2), model_test::Stream().Text("body").Tag(model::TagType::Special,
                                                                               model::CharCode::PageBreak).Text("rest").End());
    editing_test::AddStyle(*doc, u"Body", -1);
    editing_test::AddStyle(*doc, u"Chapter", 0);
    const std::int32_t chapter = doc->styleList->FindStyle(u"Chapter");
    for (int p : {0, 1, 2})
        model::SetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::Style,
                                p < 2 ? chapter : doc->styleList->FindStyle(u"Body"));
    TField* field = AddField(*doc, 10, u"STYLEREF Chapter", 0, 1, 2);
    doc->CompletePagination();
    ASSERT_EQ(doc->pages.Count(), 2);
    editing::FieldUpdateContext context;
    context.document = doc.get();
    context.pageNumber = 2;
    // The flag marks the computation as one for a header page; it has to be in force during
    // ComputeFieldResult and is taken off when the object goes out of scope.
    model::FlagPush header(*doc, editing::FieldFlag::HeaderFooterPage);
    editing::FieldResult result;
    editing::ComputeFieldResult(*field, result, context);
    // A and B both have the style; going back from paragraph 2 meets B first, while a search from
    // the top of the document would give A.
    EXPECT_EQ(result.text, u"B");
}

TEST_F(FieldUpdateTest, SameLengthLettersAndDigitsAreWrittenInPlace) {
    // A result can be written over the old one in place when both have the same length and hold
    // letters and digits only, as 12 and 13 do. 9 to 10 differs in length, and a- has a sign in
    // it.
    struct Case {
        const char* shown;
        const char16_t* title;
        bool recorded, inPlace;
    } cases[] = {
        {"12", u"13", true, true}, {"9", u"10", true, false}, {"ab", u"a-", true, false},
        {"same", u"same", false, false}, {"x", u"", true, false},  // "(None)"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto doc = MakeTextDoc({c.shown});
        doc->properties.title = c.title;
        // ParLength counts the paragraph's end as one position, so the field stops one short of
        // it: for 12 it covers 0 to 2.
        TField* field = AddField(*doc, kTitle, u"TITLE", 0, doc->ParLength(0) - 1);
        editing::FieldUpdateContext context;
        context.document = doc.get();
        editing::FieldResult result;
        editing::ComputeFieldResult(*field, result, context);
        std::vector<editing::FieldResult> updated;
        editing::RecordFieldResult(result, context, updated);
        ASSERT_EQ(updated.size(), c.recorded ? 1u : 0u);
        if (c.recorded)
            EXPECT_EQ(updated[0].inPlace, c.inPlace);
    }
}

TEST_F(FieldUpdateTest, UpdatingWritesResultsAndMovesTheCursorWithThem) {
    struct Case {
        const char* text;  // the field holds the first six characters
        const char16_t* title;
        int cursorBefore, cursorAfter;
    } cases[] = {
        {"abcdef tail", u"xy", 5, 2},        // inside a result that shrinks: its new end
        {"abcdef tail", u"longer text", 3, 3},  // inside one that grows: kept
        {"abcdef tail", u"xy", 9, 5},        // after the field: moved by the change
        {"123456 tail", u"654321", 9, 9},     // in place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursorBefore);
        auto doc = MakeTextDoc({c.text});
        doc->properties.title = c.title;
        TField* field = AddField(*doc, kTitle, u"TITLE", 0, 6);
        // Taken after the field is in place, since undoing everything has to lead back to this
        // state and not to one without the field.
        const auto before = Snapshot(*doc);
        // The field covers 0 to 6. With the result xy the text behind it moves by 2 - 6 = -4, so a
        // cursor at 9 lands at 5, and one at 5 inside the field is pulled back to the new end, 2.
        doc->cursor = {0, c.cursorBefore};
        Update(*doc);
        std::u16string shown;
        doc->GetRangeTextW(RangeOf(*doc, field), 0, shown);
        EXPECT_EQ(shown, c.title);
        EXPECT_EQ(doc->cursor.offset, c.cursorAfter);
        // Putting in the tags directly adds nothing to the history, so the update is the one
        // operation counted, whether it replaced the text or wrote it in place.
        EXPECT_EQ(editing::OperationCount(*doc), 1);
        ExpectUndoAllAndRedoAll(*doc, before);
    }
}

TEST_F(FieldUpdateTest, AFieldInsideAnUpdatedFieldIsNotWrittenSeparately) {
    auto doc = MakeTextDoc({"outer inner end"});
    doc->properties.title = u"Title";
    doc->properties.subject = u"Subject";
    TField* outer = AddField(*doc, kTitle, u"TITLE", 0, 11);
    // Lies in the second part of outer's text, 6 to 11 within 0 to 11. Writing Title over outer
    // takes this field's text away, so a separate result for it would have no place left to go.
    AddField(*doc, kSubject, u"SUBJECT", 6, 11);
    const auto before = Snapshot(*doc);
    Update(*doc);
    EXPECT_EQ(Text(*doc), "Title end");
    std::u16string shown;
    doc->GetRangeTextW(RangeOf(*doc, outer), 0, shown);
    EXPECT_EQ(shown, u"Title");
    ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(FieldUpdateTest, ANewFieldShowsItsResultInTheSameUndoStep) {
    auto doc = MakeDoc(1);
    doc->properties.title = u"Quarterly";
    const auto before = Snapshot(*doc);
    editing::InsertFieldArguments args;
    args.code = kTitle;
    doc->PerformOperation(editing::EditAction::InsertField, &args);
    EXPECT_TRUE(DocumentConsistent(*doc));
    EXPECT_EQ(Text(*doc), "Quarterly");
    const DocRange range = RangeOf(*doc, args.object);
    EXPECT_EQ(range.start.offset, 0);
    EXPECT_EQ(range.end.offset, 9);
    EXPECT_EQ(doc->cursor.offset, 9);
    const auto after = Snapshot(*doc);
    // One Undo must take away the field and its text together, back to the empty paragraph.
    doc->Undo(false);
    EXPECT_TRUE(Snapshot(*doc) == before);
    doc->Redo();
    EXPECT_TRUE(Snapshot(*doc) == after);
}

TEST_F(FieldUpdateTest, ChangingPropertiesRewritesTheInstructionAndTheResult) {
    auto doc = MakeTextDoc({"old"});
    doc->properties.subject = u"Topic";
    TField* field = AddField(*doc, kTitle, u"TITLE", 0, 3);
    const auto before = Snapshot(*doc);
    editing::ChangeFieldPropertiesArguments args;
    args.fields = {field};
    args.code = kSubject;
    // The arguments follow the keyword of the new code, which makes SUBJECT \* Upper; the result
    // is then the subject Topic in capitals.
    args.arguments = {u"\\* Upper"};
    doc->PerformOperation(editing::EditAction::ChangeFieldProperties, &args);
    EXPECT_EQ(field->instruction, u"SUBJECT \\* Upper");
    EXPECT_EQ(Text(*doc), "TOPIC");
    ExpectUndoAllAndRedoAll(*doc, before);
    EXPECT_EQ(field->instruction, u"SUBJECT \\* Upper");
}

TEST_F(FieldUpdateTest, APageFieldLaidOutForAPageShowsItsNumberAndRecordsNothing) {
    struct Case {
        const char* shown;
        int pageIndex;
        const char16_t* result;
    } cases[] = {{"9", 9, u"10"}, {"12", 12, u"13"}, {"?", 0, u"1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto doc = MakeTextDoc({c.shown, "after"});
        TField* page = AddField(*doc, 33, u"PAGE", 0, doc->ParLength(0) - 1);
        doc->cursor = {1, 2};
        // The page index counts from 0 and the shown number from 1, so index 9 gives 10, one digit
        // more than the old text. Both ends of the range are at the start of paragraph 0, and that
        // paragraph's field is updated although the range is empty.
        editing::UpdateHeaderFooterFields(*doc, c.pageIndex, {{0, 0}, {0, 0}});
        std::u16string shown;
        doc->GetRangeTextW(RangeOf(*doc, page), 0, shown);
        EXPECT_EQ(shown, c.result);
        EXPECT_EQ(editing::OperationCount(*doc), 0);
        EXPECT_EQ(doc->cursor.paragraph, 1);
        EXPECT_TRUE(DocumentConsistent(*doc));
    }
}

// SECTIONPAGES counts the pages of its own section, which pagination records: the first
// section runs over two pages (a page break), the second takes one.
TEST_F(FieldUpdateTest, SectionPagesCountThePagesOfTheFieldsOwnSection) {
    testing_support::LayoutFonts fonts;
    auto doc = MakeTextDoc({"one", "two", "three", "four"});
    auto* second = new model::TSection(doc.get());
    second->Init();
    doc->InsertSection(doc->SectionCount(), second);
    model_test::Load(*doc->Paragraph(0), model_test::Stream().Text("one").Tag(model::TagType::Special,
                                                                              model::CharCode::PageBreak).End());
    // The section break takes the place of the paragraph's end, so the stream has no End.
    // Paragraphs 0 to 2 then form the first section and paragraph 3 the second.
    model_test::Load(*doc->Paragraph(2), model_test::Stream().Text("three").Tag(model::TagType::SectionBreak,
                                                                                doc->Section(0)->Handle()));
    // The break was loaded straight into the paragraph rather than through an edit, so the section
    // ranges have to be marked stale by hand before they are used.
    doc->SetSwitch(model::DocSwitch::SectionRangesStale, true);
    TField* inFirst = AddField(*doc, 66, u"SECTIONPAGES", 0, 3, 1);
    TField* inSecond = AddField(*doc, 66, u"SECTIONPAGES", 0, 4, 3);
    const DocRange main{{0, 0}, {3, doc->ParLength(3)}};
    // The test does not paginate the document before this call; the three pages checked next are
    // there once the update has run.
    editing::UpdateAllFields(*doc, nullptr, main);
    ASSERT_EQ(doc->pages.Count(), 3);
    std::u16string shown;
    doc->GetRangeTextW(RangeOf(*doc, inFirst), 0, shown);
    EXPECT_EQ(shown, u"2");
    doc->GetRangeTextW(RangeOf(*doc, inSecond), 0, shown);
    EXPECT_EQ(shown, u"1");
    EXPECT_TRUE(DocumentConsistent(*doc));
}

// Page references say where their bookmark lies from the field; the second section restarts its
// page numbers at 5.
TEST_F(FieldUpdateTest, PageReferencesAndPageNumbersFollowTheLayout) {
    testing_support::LayoutFonts fonts;
    auto doc = MakeTextDoc({"Top", "?", "?", "Low", "?", "?", "?", "a ?", "? b"});
    auto* second = new model::TSection(doc.get());
    second->Init();
    // Page numbers of the second section start at 5, so its first page, the second of the
    // document, shows 5.
    second->pageNumberStart = 5;
    doc->InsertSection(doc->SectionCount(), second);
    model_test::Load(*doc->Paragraph(3), model_test::Stream().Text("Low").Tag(model::TagType::SectionBreak,
                                                                              doc->Section(0)->Handle()));
    doc->SetSwitch(model::DocSwitch::SectionRangesStale, true);
    auto bookmark = [&](const char16_t* name, int paragraph, int start) {
        TField* mark = editing::NewDocumentObject(*doc, model::FieldKind::Bookmark, 0, name);
        editing::InsertObjectTags(*doc, mark, paragraph, start, paragraph, start + 1);
    };
    // With \p, a bookmark on the field's own page gives above or below, and one on another page
    // gives that page instead. Top is on page 1 and the field in paragraph 4 on the second page,
    // so that one reads "on page 1".
    struct Case {
        int paragraph, start, code;
        const char16_t *instruction, *result;
    } cases[] = {
        {1, 0, 37, u"PAGEREF Top \\p", u"above"},
        {2, 0, 37, u"PAGEREF Low \\p", u"below"},
        {4, 0, 37, u"PAGEREF Top \\p", u"on page 1"},
        {5, 0, 37, u"PAGEREF Low", u"1"},
        {6, 0, 33, u"PAGE", u"5"},
        {7, 2, 37, u"PAGEREF Here \\p", u"above"},  // the same line, the bookmark first
        {8, 0, 37, u"PAGEREF There \\p", u"below"},
        {6, 0, 37, u"PAGEREF Missing", u"?"},
    };
    std::vector<TField*> fields;
    // Two fields share the question mark of paragraph 6; this works because the results are
    // computed here and not written.
    for (const Case& c : cases)
        fields.push_back(AddField(*doc, c.code, c.instruction, c.start, c.start + 1, c.paragraph));
    bookmark(u"Top", 0, 0);
    bookmark(u"Low", 3, 0);
    bookmark(u"Here", 7, 0);
    bookmark(u"There", 8, 4);  // after the field's tags
    doc->CompletePagination();
    ASSERT_EQ(doc->pages.Count(), 2);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(cases[i].instruction)));
        EXPECT_EQ(Compute(*doc, fields[i]).text, cases[i].result);
    }
}

// The word and character counts are the whole document's even when the update runs on selected
// text, and the selection is left as it was.
TEST_F(FieldUpdateTest, CountsAreTheWholeDocumentsWhileTextIsSelected) {
    testing_support::LayoutFonts fonts;
    for (int code : {27, 28}) {
        SCOPED_TRACE(code);
        auto doc = MakeTextDoc({"one two three four", "?"});
        TField* field = AddField(*doc, code, u"NUMWORDS", 0, 1, 1);
        const std::u16string whole = Compute(*doc, field).text;
        doc->selection->SetSingleRange(0, 0, 0, 3);
        EXPECT_EQ(Compute(*doc, field).text, whole);
        EXPECT_EQ(doc->selection->GetRange(0).end.offset, 3);
        // The text has four words and more letters than that, so 4 is a lower bound for either
        // count.
        EXPECT_GE(std::stoi(std::string(whole.begin(), whole.end())), 4);
    }
}

TEST_F(FieldUpdateTest, UndoInAHeaderGivesBackTheResultsItRecordedFirst) {
    editing::InstallHeaderFooterStories();
    auto doc = MakeDoc(2);
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    ASSERT_TRUE(doc->IsEditingHeaderFooter());
    const int header = doc->cursor.paragraph;
    const auto before = Snapshot(*doc);
    doc->properties.title = u"Report";
    editing::InsertFieldArguments args;
    args.code = kTitle;
    doc->PerformOperation(editing::EditAction::InsertField, &args);
    EXPECT_EQ(Text(*doc, header), "Report");
    const auto after = Snapshot(*doc);
    // The layout lays the header out for another page with another result, recording nothing.
    doc->properties.title = u"Other title";
    DocRange story;
    ASSERT_TRUE(model::DocObjectRange(*doc, doc->editedHeaderFooter, story));
    editing::UpdateHeaderFooterFields(*doc, 1, story);
    EXPECT_EQ(Text(*doc, header), "Other title");
    // The text now has 11 letters while the recorded insertion knew 6. Undo still has to take out
    // the whole field, and Redo has to bring back Report, the result recorded, and not the present
    // title.
    doc->Undo(false);
    EXPECT_TRUE(DocumentConsistent(*doc));
    EXPECT_TRUE(Snapshot(*doc) == before);
    doc->Redo();
    EXPECT_TRUE(Snapshot(*doc) == after);
    EXPECT_TRUE(DocumentConsistent(*doc));
}

TEST_F(FieldUpdateTest, ALargeDocumentWaitsForThirtyIdleSecondsUnlessAPrintForcesIt) {
    platform::ScopedVirtualClock clock;
    testing_support::LayoutFonts fonts;
    // 1,200 pages, one short paragraph on each.
    auto doc = MakeDoc(1200);
    for (int p = 0; p < doc->ParagraphCount(); ++p) {
        model_test::Load(*doc->Paragraph(p), model_test::Stream().Text("x").End());
        model::SetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::PageBreakBefore, p > 0 ? 1 : 0);
    }
    doc->CompletePagination();
    ASSERT_GE(doc->pages.Count(), 1000);
    ASSERT_TRUE(doc->PaginatedToEnd());
    // A refresh that goes ahead clears both flags, so they have to be set again before the last
    // try; the first try leaves them on for the forced one.
    auto pend = [&] {
        doc->SetSwitch(editing::FieldFlag::ResultsPending, true);
        doc->SetSwitch(editing::TempFlag::HeaderFooterLayoutRequested, true);
    };
    pend();
    // One millisecond short of 30 seconds. The ticks are unsigned, so even if the subtraction
    // wraps past zero, the time since then still comes out as 29999.
    idle.lastInput = GetTickCount() - 29999;
    editing::RefreshPageDependentFields(*doc, false);
    EXPECT_TRUE(doc->Switch(editing::FieldFlag::ResultsPending));
    EXPECT_TRUE(doc->Switch(editing::TempFlag::HeaderFooterLayoutRequested));
    // Printing forces the refresh however recently the user typed.
    editing::RefreshPageDependentFields(*doc, true);
    EXPECT_FALSE(doc->Switch(editing::FieldFlag::ResultsPending));
    EXPECT_FALSE(doc->Switch(editing::TempFlag::HeaderFooterLayoutRequested));
    // The idle timer's turn comes after 30 quiet seconds.
    pend();
    // Exactly 30000 is enough; the limit itself counts as idle.
    idle.lastInput = GetTickCount() - 30000;
    editing::RefreshPageDependentFields(*doc, false);
    EXPECT_FALSE(doc->Switch(editing::FieldFlag::ResultsPending));
}

}  // namespace

// A header field whose result holds another object's tag cannot be rewritten as plain text
// without losing that object: the layout leaves it as it stands and updates its neighbour.
TEST_F(FieldUpdateTest, AHeaderFieldHoldingAnotherObjectIsLeftAsItStands) {
    editing::InstallHeaderFooterStories();
    auto doc = MakeDoc(2);
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    ASSERT_TRUE(doc->IsEditingHeaderFooter());
    const int header = doc->cursor.paragraph;
    // The typed text is abc defgh, with the title field over 0 to 3 and the subject field over 4
    // to 9.
    for (char c : std::string("abc defgh"))
        Key(*doc, c);
    AddField(*doc, kTitle, u"TITLE", 0, 3, header);
    AddField(*doc, kSubject, u"SUBJECT", 4, 9, header);
    TField* mark = editing::NewDocumentObject(*doc, model::DocObjectKind::Bookmark, 0, u"inside");
    // The bookmark covers the e inside the subject field, so that field's result holds tags that
    // are not its own.
    editing::InsertObjectTags(*doc, mark, header, 5, header, 6);
    editing::RebuildFieldIndex(*doc);
    doc->properties.title = u"T1";
    doc->properties.subject = u"S1";
    DocRange story;
    ASSERT_TRUE(model::DocObjectRange(*doc, doc->editedHeaderFooter, story));
    editing::UpdateHeaderFooterFields(*doc, 0, story);
    // T1 has replaced abc, while defgh stays although the subject is S1.
    EXPECT_EQ(Text(*doc, header), "T1 defgh");
    EXPECT_NE(editing::FindBookmark(*doc, u"inside"), nullptr);
    EXPECT_TRUE(DocumentConsistent(*doc));
}
