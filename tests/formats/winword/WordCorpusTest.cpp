// Real Word binary files of the shared corpus: every file the manifest says loads opens, and its
// text equals its reference and its page count the reference's, with the allowances named below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../files/CorpusText.h"
#include "../../files/LayoutFonts.h"
#include "../../files/RtfTestSupport.h"
#include "WordCorpus.h"
#include "WordTestSupport.h"
#include "editing/DeleteText.h"
#include "editing/Formatting.h"
#include "editing/fields/FieldIndex.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "formats/winword/WordRead.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Section.h"
#include "platform/Storage.h"
#include "platform/testing/Testing.h"

using namespace word_corpus;
using word_testing::ReadWordFile;

TEST(WordCorpus, TextOfPlainFilesMatchesTheReference) {
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    rtf_testing::FixedFonts fonts;
    int compared = 0;
    for (const WordManifestRow& row : WordRows()) {
        if (row.outcome != "loads")
            continue;
        SCOPED_TRACE(row.path);
        const std::string path = testing_support::CorpusPath(row.path);
        bool ok = false;
        std::unique_ptr<model::TDoc> doc = ReadWordFile(path, ok);
        if (row.path == kRefusedOnOpen && !ok)
            continue;
        EXPECT_TRUE(ok);
        compared += ExpectTextMatchesReference(row.path, *doc) ? 1 : 0;
    }
    std::printf("Word files compared on text: %d\n", compared);
    EXPECT_GE(compared, 20);
}

// The plain files paginated in Print Layout with the headless fonts, against the page counts of
// the independent layout that made the references.
TEST(WordCorpus, PlainFilesPaginateLikeTheIndependentLayout) {
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    testing_support::LayoutFonts fonts;
    int paginated = 0;
    for (const WordManifestRow& row : WordRows()) {
        if (row.outcome != "loads" || row.pages == "-")
            continue;
        SCOPED_TRACE(row.path);
        bool ok = false;
        std::unique_ptr<model::TDoc> doc = ReadWordFile(testing_support::CorpusPath(row.path), ok);
        if (!ok)
            continue;  // the text test reports it
        ExpectPagesOfReference(row, *doc);
        ++paginated;
    }
    std::printf("Word files compared on page count: %d\n", paginated);
    EXPECT_GE(paginated, 25);
}

// The note numbers of a real file's notes are marks of their own, each over the number alone.
TEST(WordCorpus, NoteNumbersBecomeNoteMarks) {
    bool ok = false;
    auto doc = ReadWordFile(testing_support::CorpusPath("doc/poi/footnote.doc"), ok);
    ASSERT_TRUE(ok);
    ASSERT_GT(doc->StoryCount(model::Story::Footnotes), 0);
    editing::RebuildFieldIndex(*doc);
    int marks = 0;
    for (const editing::IndexedObject& entry : editing::FieldIndexOf(*doc).objects) {
        if (entry.field->kind != model::FieldKind::NoteNumber)
            continue;
        const model::DocRange& range = entry.field->range;
        ASSERT_EQ(range.start.paragraph, range.end.paragraph);
        const std::string_view plain = doc->Paragraph(range.start.paragraph)->PlainText().View();
        ASSERT_LE(range.end.offset, static_cast<int>(plain.size()));
        EXPECT_EQ(plain.substr(range.start.offset, range.end.offset - range.start.offset), "\x10");
        ++marks;
    }
    EXPECT_GT(marks, 0);
}

// A Word 6 section keeps the flags that say which header and footer stories it has: every
// story the reader placed has its bit.
TEST(WordCorpus, Word6SectionsKeepTheirHeaderFlags) {
    for (const char* name : {"doc6/poi/Bug60942.doc", "doc6/poi/Word6_sections2.doc"}) {
        SCOPED_TRACE(name);
        bool ok = false;
        auto doc = ReadWordFile(testing_support::CorpusPath(name), ok);
        ASSERT_TRUE(ok);
        int flagged = 0;
        for (int s = 0; s < doc->SectionCount(); ++s) {
            const model::TSection& section = *doc->Section(s);
            flagged += section.format.headerFlags != 0;
            for (int k = 0; k < model::HeaderSlot::Count; ++k)
                if (section.headerFooter[k])
                    EXPECT_TRUE(section.format.headerFlags >> k & 1) << "section " << s << " story " << k;
        }
        EXPECT_GT(flagged, 0);
    }
}

// Check boxes and drop-down lists keep their state in their form data, not in their text: each
// shows it. test07 has lists on their first and second entries, and 2 of its 45 boxes are
// checked, as the same document's DOCX copy says.
TEST(WordCorpus, FormFieldsShowTheirState) {
    bool ok = false;
    auto doc = ReadWordFile(testing_support::CorpusPath("doc/word-extractor/test07.doc"), ok);
    ASSERT_TRUE(ok);
    const std::string text = corpus_text::DocumentText(*doc);
    for (const char* shown : {"Choose from list", "Co-applicant",
                              "INTERNALLY RESOURCED \u2610 EXTERNAL EOI\u2610", "Co-ordinator"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    const auto count = [&](const std::string& box) {
        int n = 0;
        for (std::size_t at = text.find(box); at != std::string::npos; at = text.find(box, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\u2612"), 2);
    EXPECT_EQ(count("\u2610"), 43);
}

// A paragraph that takes itself out of its style's list (ilfo 0) shows no list number: the file
// writes its heading numbers as text, and they show once.
TEST(WordCorpus, ParagraphsOutOfTheirStylesListShowTheirOwnNumbers) {
    bool ok = false;
    auto doc = ReadWordFile(testing_support::CorpusPath("doc/poi/watermark.doc"), ok);
    ASSERT_TRUE(ok);
    int headings = 0;
    for (int i = 0; i < doc->StoryCount(model::Story::Main); ++i) {
        const std::string text = WideToUtf8(doc->Paragraph(i)->WideText());
        if (text.starts_with("1.1\t") || text.starts_with("1.2\t") || text.starts_with("2.1\t")) {
            ++headings;
            EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(i)->format, model::ParAttr::List), 0) << text;
        }
    }
    EXPECT_EQ(headings, 3);
    const std::string shown = corpus_text::Normalize(corpus_text::DocumentText(*doc));
    EXPECT_NE(shown.find("1.1Termination.Termination"), std::string::npos);
    EXPECT_NE(shown.find("2.1Appearance"), std::string::npos);
}
