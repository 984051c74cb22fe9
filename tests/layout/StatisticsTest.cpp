/*
 * Checks the counts of words, sentences, lines, pages and notes in a document, and the text of the
 * message that shows them. The fixture registers a recording services object with the model, Build
 * fills the document and sets the page height, and Compute or ShowStatistics then runs the count.
 * Progress and message calls land in the recorder, where the tests read them. Build has to run
 * before any count, as the expected totals follow from its text and page size. The last test skips
 * counting and passes hand-made numbers to BuildStatisticsMessage.
 */
#include "layout/Statistics.h"

#include <memory>
#include <string>

#include "LayoutFixture.h"
#include "NoteFixture.h"
#include "framework/DateTime.h"
#include "layout/Boxes.h"
#include "layout/CollapsedHeadings.h"
#include "layout/Pagination.h"
#include "model/DocObjects.h"
#include "model/Selection.h"

namespace {

using namespace layout;
using model::DocStatistics;

// Keeps only the latest message and progress start, while steps adds up over calls. Nothing is
// reset here; GoogleTest makes a new fixture, and so a new recorder, for each test.
class MessageServices : public model::DocumentServices {
public:
    void ShowPlainMessage(model::TDoc&, const std::u16string& message, const std::u16string& title, int tone) override {
        text = message;
        caption = title;
        sound = tone;
    }
    void BeginStatusProgress(int maximum, const std::u16string& message) override {
        progressMax = maximum;
        progressText = message;
    }
    void StepStatusProgress() override { ++steps; }
    void EndStatusProgress() override { ended = true; }
    std::u16string text, caption, progressText;
    int sound = 0, progressMax = 0, steps = 0;
    bool ended = false;
};

// Main text of one-line paragraphs "One two three." on pages of six lines, a header that no
// count includes and a footnote referred to from paragraph 1.
class StatisticsTest : public layout_test::LayoutTest {
protected:
    StatisticsTest() {
        InstallPaginationHooks();
        InstallCollapsedHeadingHooks();
        // Measured from a laid-out line, so the page height in Build follows the fixture's font.
        lineHeight_ = Line(Lay("aa", 9000), 0).Height;
        doc_->Paragraph(0)->Reformat(false, 0);
        model::SetDocumentServices(&services_);
    }
    ~StatisticsTest() override {
        // The model holds a bare pointer to services_, a member that dies right after this body,
        // so it is withdrawn first.
        model::SetDocumentServices(nullptr);
        doc_->ClearPages();
        TrimBoxPools();
    }
    void Build(int paragraphs) {
        while (doc_->StoryCount(model::Story::Main) < paragraphs)
            doc_->AppendParagraph(model::Story::Main);
        for (int i = 0; i < paragraphs; ++i)
            model_test::Load(*doc_->Paragraph(i), model_test::Stream().Text("One two three.").End());
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        // Room for four lines plus 600: page 0 takes paragraphs 0-3 and the note. Page 1 has no
        // note and must take the other six, which works only while two lines fit into the 600.
        setup.pageHeight = setup.topMargin + setup.bottomMargin + 4 * lineHeight_ + 600;
        doc_->RecomputePageMetrics();

        model::TPar* header = doc_->AppendParagraph(model::Story::HeadersFooters);
        model_test::Load(*header, model_test::Stream().Text("Header words are not counted").End());

        note_ = layout_test::AddFootnote(*doc_, body_, mark_, "Note text.", 1, 3);
        // Loads paragraph 1 a second time, replacing its plain text with one that has the note
        // mark "1" right after "One".
        model_test::Load(*doc_->Paragraph(1), model_test::Stream()
                                                  .Text("One")
                                                  .Tag(model::TagType::ObjectStart, mark_.Handle())
                                                  .Text("1")
                                                  .Tag(model::TagType::ObjectEnd, mark_.Handle())
                                                  .Text(" two three.")
                                                  .End());
    }
    DocStatistics Compute(bool progress = false) {
        DocStatistics counts;
        doc_->ComputeStatistics(progress, counts);
        return counts;
    }

    MessageServices services_;
    model::TField body_, mark_;
    int note_ = 0;
    std::int32_t lineHeight_ = 0;
};

TEST_F(StatisticsTest, TheTextStoriesAreCountedWithoutHeaders) {
    Build(10);
    const DocStatistics s = Compute(true);
    // 10 × 3 words, "1" as a word of its own is glued: "One1", then the note's two words.
    EXPECT_EQ(s.words, 30 + 2);
    EXPECT_EQ(s.sentences, 11);
    EXPECT_EQ(s.paragraphs, 11);
    EXPECT_EQ(s.lines, 11);
    // "One two three." has 14 characters, 12 without its spaces; the mark adds 1 and "Note text."
    // adds 10, or 9 without its space. That gives 151 here and 130 below.
    EXPECT_EQ(s.characters, 10 * 14 + 1 + 10);
    EXPECT_EQ(s.charactersWithoutSpaces, 10 * 12 + 1 + 9);
    EXPECT_EQ(s.footnotes, 1);
    EXPECT_EQ(s.endnotes, 0);
    // Page 0 holds four paragraphs and the note, page 1 the rest: the note's page is not the last.
    ASSERT_EQ(doc_->pages.Count(), 2);
    EXPECT_EQ(s.pages, 2);
    // Progress ran over every paragraph up to the note.
    EXPECT_EQ(services_.progressText, u"Preparing statistics...");
    // note_ is a paragraph index, so the number of paragraphs up to and including the note is one
    // more.
    EXPECT_EQ(services_.progressMax, note_ + 1);
    EXPECT_EQ(services_.steps, note_ + 1);
    EXPECT_TRUE(services_.ended);
}

TEST_F(StatisticsTest, QuickModeSkipsLayoutButCountsWordsAndCharacters) {
    Build(10);
    const DocStatistics full = Compute();
    // The full count has paginated the document; its pages must go, or the check for zero pages
    // below would prove nothing.
    doc_->ClearPages();
    doc_->SetSwitch(model::DocSwitch::QuickStatistics, true);
    const DocStatistics quick = Compute();
    doc_->SetSwitch(model::DocSwitch::QuickStatistics, false);
    EXPECT_EQ(doc_->pages.Count(), 0);  // nothing was paginated
    EXPECT_EQ(quick.pages, 0);
    EXPECT_EQ(quick.sentences, 0);
    EXPECT_EQ(quick.paragraphs, 0);
    EXPECT_EQ(quick.footnotes, 0);
    EXPECT_EQ(quick.words, full.words);
    EXPECT_EQ(quick.characters, full.characters);
    EXPECT_EQ(quick.charactersWithoutSpaces, full.charactersWithoutSpaces);
}

TEST_F(StatisticsTest, ASelectionCountsItsPagesAndFragments) {
    Build(10);
    // Paragraphs 2-5 over pages 0 and 1, and "two" of paragraph 9 on page 1 in a second range.
    doc_->SetSelection(2, 0, 0, 3, 5);
    // Stores the first range so that the Add selection joins it instead of replacing it.
    doc_->SaveSelectionForAdd();
    doc_->SetSelection(9, 4, model::SelectFlag::Add, 7, 9);
    ASSERT_EQ(doc_->selection->Count(), 2);
    const DocStatistics s = Compute();
    EXPECT_EQ(s.pages, 2);
    // Paragraphs 2, 3 and 4 give nine words, "One" of paragraph 5 one and "two" of paragraph 9
    // one. Page 1 holds parts of both ranges but counts once, and the note mark in paragraph 1
    // lies outside them.
    EXPECT_EQ(s.words, 3 * 3 + 1 + 1);
    EXPECT_EQ(s.footnotes, 0);

    doc_->ShowStatistics();
    EXPECT_EQ(services_.caption, u"Selection Statistics");
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(services_.text.rfind(u"Selected fragments: 2\rPages: 2\rWords: 11\r", 0), 0u);
    EXPECT_EQ(services_.sound, kStatisticsSound);

    // A selection that ends at a paragraph's start takes nothing of that paragraph.
    doc_->SetSelection(2, 0, 0, 0, 4);
    const DocStatistics whole = Compute();
    // Ends at offset 0 of paragraph 4, leaving paragraphs 2 and 3 with three words each; without
    // the Add flag the two earlier ranges are gone.
    EXPECT_EQ(whole.paragraphs, 2);
    EXPECT_EQ(whole.words, 6);
}

TEST_F(StatisticsTest, TheMessageListsItsLinesInOrder) {
    Build(2);
    doc_->SetSwitch(model::DocSwitch::NeverSaved, true);
    doc_->properties.created = EncodeDate(2026, 3, 4);
    doc_->properties.author = u"Ann";
    doc_->properties.revision = 3;
    doc_->viewMode = 1;
    DocStatistics s;
    s.words = 1234567;
    s.sentences = 1000;
    s.charactersWithoutSpaces = 12;
    s.characters = 999;
    s.paragraphs = 2;
    s.lines = 3;
    s.footnotes = 1234;
    s.endnotes = 5;
    s.tables = 6;
    s.pictures = 7;
    s.format = model::DocFormat::Rtf;
    StatisticsMessage message = BuildStatisticsMessage(*doc_, s);
    EXPECT_EQ(message.caption, u"Document Statistics");
    // Compared as a whole, so lines that must be missing are tested too: no page count and no last
    // saver, though an author is set. Thousands are grouped from 1 000 on, but the footnote count
    // stays 1234.
    EXPECT_EQ(message.text, u"Words: 1 234 567\rSentences: 1 000\rChar. (without spaces): 12\rChar. (with spaces): 999\r"
                            u"Paragraphs: 2\rLines: 3\rFootnotes: 1234\rEndnotes: 5\rTables: 6\rPictures: 7\r\r\r"
                            u"File size: (unsaved document)\rFormat: Rich Text Format\r\rCreated: " +
                                DateTimeToTextW(doc_->properties.created) + u"\rRevision number: 3");

    // Saved: the size and the last saver; plain text names its encoding and has no revision.
    doc_->SetSwitch(model::DocSwitch::NeverSaved, false);
    doc_->viewMode = 0;
    doc_->properties.fileSize = 2048;
    doc_->fileHandle = reinterpret_cast<HANDLE>(1);  // open: the recorded size counts
    doc_->textEncoding = 1;
    s.format = model::DocFormat::PlainText;
    s.pages = 4;
    message = BuildStatisticsMessage(*doc_, s);
    // The handle was never opened, so it is cleared before anything later, such as the document's
    // destruction, can use it.
    doc_->fileHandle = nullptr;
    EXPECT_EQ(message.text.rfind(u"Pages: 4\rWords: 1 234 567\r", 0), 0u);
    EXPECT_NE(message.text.find(u"\rFile size: 2 048 bytes\rFormat: Plain Text / UTF-8 (with BOM)\r\r"), std::u16string::npos);
    EXPECT_NE(message.text.find(u"\rLast saved by: Ann"), std::u16string::npos);
    EXPECT_EQ(message.text.find(u"Revision"), std::u16string::npos);

    // Same document and counts as before: this field alone changes the caption.
    doc_->editedHeaderFooter = 1;
    EXPECT_EQ(BuildStatisticsMessage(*doc_, s).caption, u"Header/Footer Statistics");
    doc_->editedHeaderFooter = 0;
}

}  // namespace
