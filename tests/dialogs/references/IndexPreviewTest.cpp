// The Index dialog's preview: the sample that comes with the program gives an index with
// subentries, names, a cross-reference and a page range, and nothing of the sample text stays.
#include "dialogs/references/IndexPreview.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "editing/fields/FieldIndex.h"
#include "layout/PaintBoxes.h"
#include "editing/fields/IndexBuilding.h"
#include "editing/sections/PageSettings.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Utf8.h"
#include "layout/Lines.h"
#include "layout/ParLines.h"
#include "model/Document.h"
#include "model/Section.h"
#include "model/Styles.h"

namespace {

class IndexPreviewTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        editing::InstallIndexBuilding();
        editing::InstallPageSettings();
    }
    static std::string Text(model::TDoc& doc) {
        std::string text;
        for (int p = 0; p <= doc.GetStoryEnd(model::Story::Main); ++p)
            text += WideToUtf8(doc.Paragraph(p)->WideText()) + "\n";
        return text;
    }
};

TEST_F(IndexPreviewTest, TheSampleGivesAnIndexOfEveryKindOfEntryAndNothingElse) {
    std::unique_ptr<model::TDoc> sample = dialogs::BuildIndexPreviewDocument(u"INDEX \\e \"\t\" \\y2 \\z \"1033\"", 400);
    ASSERT_NE(sample, nullptr);
    const std::string text = Text(*sample);
    EXPECT_EQ(text.find("Sample page"), std::string::npos) << text;
    for (const char* expected : {"Birds", "Parrot", "Darwin, Charles", "See Brown bear", "Voyage of the Beagle"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The page range runs over several pages.
    EXPECT_NE(text.find("6-10"), std::string::npos) << text;
    // The page is as wide as the picture less its border, and as tall as pages may be.
    const model::PageSetup& setup = sample->Section(0)->pageSetup;
    EXPECT_EQ(setup.pageHeight, 31680);
    EXPECT_EQ(setup.leftMargin, 144);
    EXPECT_EQ(setup.topMargin, 0);
    EXPECT_GT(setup.pageWidth, 4000);

    // Run-in drops the line per entry: fewer paragraphs than the indented layout.
    std::unique_ptr<model::TDoc> runIn = dialogs::BuildIndexPreviewDocument(u"INDEX \\r \\z \"1033\"", 400);
    ASSERT_NE(runIn, nullptr);
    EXPECT_LT(runIn->ParagraphCount(), sample->ParagraphCount());

    TBitmap picture;
    picture.SetSize(380, 600);
    EXPECT_TRUE(dialogs::PaintIndexPreview(*sample, picture));
}

// The sample copies the document's styles, so its entries look as the document's index would;
// an index in columns gets equal columns 144 twips apart and the document's line between them.
TEST_F(IndexPreviewTest, TheSampleTakesTheDocumentsStylesAndColumnLine) {
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0\\f0\\fs20 Normal;}"
        "{\\s1\\sbasedon0\\f0\\fs20\\i\\b index 1;}}\\pard\\plain text\\par}";
    std::unique_ptr<model::TDoc> source = files::OpenHiddenDocumentFromMemory(rtf.data(), rtf.size(), model::DocFormat::Rtf);
    ASSERT_NE(source, nullptr);
    const std::int32_t own = source->styleList->FindStyle(u"index 1");
    ASSERT_GE(own, 0);
    for (const bool line : {false, true}) {
        std::unique_ptr<model::TDoc> sample =
            dialogs::BuildIndexPreviewDocument(u"INDEX \\c \"2\" \\z \"1033\"", 400, source.get(), line);
        ASSERT_NE(sample, nullptr);
        const std::int32_t copied = sample->styleList->FindStyle(u"index 1");
        ASSERT_GE(copied, 0);
        EXPECT_EQ((*sample->styleList)[copied].format[model::CharSlot::Italic], 1) << "the document's index style";
        int columned = 0;
        for (int i = 0; i < sample->SectionCount(); ++i) {
            const model::SectionFormat& format = sample->Section(i)->format;
            if (format.columnCount < 2)
                continue;
            ++columned;
            EXPECT_EQ(format.columnCount, 2);
            EXPECT_EQ(format.spacing, 144);
            EXPECT_EQ(format.equalWidths, 1);
            EXPECT_EQ(format.lineBetween != 0, line);
        }
        EXPECT_EQ(columned, 1) << line;
    }
}

// The Index preview shows a sample of the index, not a page: the text area's corner marks must
// not stand in it, even while the view shows them on pages.
TEST_F(IndexPreviewTest, ThePreviewShowsNoCornerMarks) {
    ASSERT_TRUE(layout::PaintOptions().CornerMarks);
    std::unique_ptr<model::TDoc> index = dialogs::BuildIndexPreviewDocument(u"INDEX \\c \"1\" \\z \"1033\"", 300);
    ASSERT_NE(index, nullptr);
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(300, 300);
    ASSERT_TRUE(dialogs::PaintIndexPreview(*index, picture));
    EXPECT_EQ(dialogs_test::GuideStrokes(picture), 0);
    EXPECT_TRUE(layout::PaintOptions().CornerMarks) << "the view's own option comes back";
}

// A narrow preview wraps the entries at their spaces, as the index in a narrow column does:
// no continuation line starts inside a word.
TEST_F(IndexPreviewTest, ANarrowPreviewWrapsEntriesAtSpaces) {
    std::unique_ptr<model::TDoc> sample = dialogs::BuildIndexPreviewDocument(u"INDEX \\c \"1\" \\z \"1033\"", 130);
    ASSERT_NE(sample, nullptr);
    TBitmap picture;
    picture.SetSize(130, 600);
    ASSERT_TRUE(dialogs::PaintIndexPreview(*sample, picture));
    int wrapped = 0;
    for (int p = 0; p < sample->ParagraphCount(); ++p) {
        model::TPar& par = *sample->Paragraph(p);
        const std::u16string text = par.WideText();
        for (int i = 1; i < par.LineCount(); ++i) {
            const int start = layout::LineAt(par, i)->CharOffset;
            ++wrapped;
            ASSERT_GT(start, 0);
            EXPECT_EQ(text[static_cast<std::size_t>(start - 1)], u' ') << WideToUtf8(text) << " at " << start;
        }
    }
    EXPECT_GT(wrapped, 3) << "the preview is narrow enough to wrap";
}

}  // namespace
