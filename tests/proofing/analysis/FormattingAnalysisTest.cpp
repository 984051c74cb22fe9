/*
 * Loads small RTF texts and checks two things built on their formatting: the lists that map each
 * formatting value to the ranges carrying it, and the search that selects text formatted like the
 * selection. Positions are compared as "paragraph:offset" strings, so an expected value can be
 * counted off from the RTF. The analysis reads switches shared outside the document, which have to
 * be set before a build and reset after it.
 */
#include "proofing/analysis/FormattingAnalysis.h"

#include <gtest/gtest.h>

#include "../../files/FileFlowTestSupport.h"
#include "../../files/RtfTestSupport.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "shell/MessageBoxes.h"

namespace {

using namespace model;

// Gives each test a fresh document, with helpers that turn ranges into text.
class FormattingAnalysisTest : public ::testing::Test {
protected:
    // Fonts f0 and f1 are one family under two charsets, and \cf1 is red. A failed ASSERT leaves
    // only this helper, and the test goes on.
    void Load(const std::string& body) {
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset238 Arial;}"
                                               "{\\f2 Times New Roman;}}{\\colortbl;\\red255\\green0\\blue0;}" +
                                                   body + "}"));
    }
    // The ranges of the list's entry for that type and value, as "p:o-p:o" joined by spaces.
    std::string Ranges(int list, int type, std::int32_t key) {
        const TRevealedFormatting& values = doc.revealedFormatting.lists[list];
        // Types, keys and ranges are parallel arrays, so the index found here serves for all of
        // them; a negative one means the value does not occur.
        const int entry = values.Find(type, key);
        if (entry < 0)
            return "none";
        std::string out;
        const TCompoundFragment& ranges = *values.ValueRanges[entry];
        for (int i = 0; i < ranges.Count(); ++i) {
            const DocRange& r = ranges.GetRange(i);
            out += (out.empty() ? "" : " ") + std::to_string(r.start.paragraph) + ":" + std::to_string(r.start.offset) +
                   "-" + std::to_string(r.end.paragraph) + ":" + std::to_string(r.end.offset);
        }
        return out;
    }
    void AnalyseAll() {
        TCompoundFragment* all = AcquireFragment();
        doc.GetTextStoriesFragment(*all);
        // The switches outlive this call, so they go back to their defaults after the build, or a
        // later analysis would run with wholeText still on.
        RevealFormattingSwitches().wholeText = true;
        doc.BuildRevealedFormatting(*all);
        RevealFormattingSwitches() = {};
        // The fragment is borrowed: each AcquireFragment needs its ReleaseFragment.
        ReleaseFragment(all);
    }
    std::string Selection() {
        std::string out;
        for (int i = 0; i < doc.selection->Count(); ++i) {
            const DocRange& r = doc.selection->GetRange(i);
            out += (out.empty() ? "" : " ") + std::to_string(r.start.paragraph) + ":" + std::to_string(r.start.offset) +
                   "-" + std::to_string(r.end.paragraph) + ":" + std::to_string(r.end.offset);
        }
        return out;
    }

    // Members are built in this order and destroyed in reverse, so these two exist for the whole
    // life of doc.
    rtf_testing::FixedFonts fonts;
    TSilentMessages quiet;
    TDoc doc{true};
};

TEST_F(FormattingAnalysisTest, ValuesKeepTheirRangesAndRunOnOverParagraphMarks) {
    // Bold runs from "two" over the paragraph mark into "three"; a tab stands in the second line.
    Load("\\f0\\fs24 one \\b two\\par three\\b0\\tab four\\par}");
    AnalyseAll();
    // "one " takes offsets 0 to 4 and "three" ends at 5 in the next paragraph. The paragraph mark
    // between them does not split the range.
    EXPECT_EQ(Ranges(RevealedList::Character, CharSlot::Bold, 1), "0:4-1:5");
    EXPECT_EQ(Ranges(RevealedList::Character, CharSlot::Bold, 0), "0:0-0:4 1:5-1:11");
    // The key is in half-points, as in RTF: 24 is 12-point text.
    EXPECT_EQ(Ranges(RevealedList::Character, CharSlot::Size, 24), "0:0-1:11");
    EXPECT_EQ(Ranges(RevealedList::Special, 9, 9), "1:5-1:6");
    EXPECT_EQ(Ranges(RevealedList::Paragraph, ParAttr::Alignment, 0), "0:0-1:11");
    EXPECT_EQ(Ranges(RevealedList::Character, CharSlot::CharStyle, -1), "none");

    // The same ranges again are answered from the cache; other ranges analyse again.
    TCompoundFragment* all = AcquireFragment();
    doc.GetTextStoriesFragment(*all);
    // The address of the ranges serves as the mark of a rebuild: if it is unchanged, the lists
    // were kept.
    const TCompoundFragment* before = doc.revealedFormatting.lists[0].ValueRanges[0];
    doc.BuildRevealedFormatting(*all);
    EXPECT_EQ(doc.revealedFormatting.lists[0].ValueRanges[0], before);
    // Covers just "three", which is bold throughout, so the entry for text that is not bold has to
    // disappear.
    all->SetSingleRange(1, 0, 1, 5);
    RevealFormattingSwitches().wholeText = true;
    doc.BuildRevealedFormatting(*all);
    RevealFormattingSwitches() = {};
    EXPECT_EQ(Ranges(RevealedList::Character, CharSlot::Bold, 0), "none");
    ReleaseFragment(all);
}

TEST_F(FormattingAnalysisTest, EntriesOfOneFontFamilyCountAsOneFont) {
    Load("\\f0 one \\f1 two \\f2 three\\par}");
    AnalyseAll();
    int arial = 0, fonts = 0;
    const TRevealedFormatting& chars = doc.revealedFormatting.lists[RevealedList::Character];
    for (int i = 0; i < chars.Count(); ++i)
        if (chars.ValueTypes[i] == CharSlot::Font) {
            ++fonts;
            // The key of a font is not known beforehand, so the Arial entry is recognised by
            // starting at offset 0.
            if (chars.ValueRanges[i]->GetRange(0).start.offset == 0)
                arial = i;
        }
    EXPECT_EQ(fonts, 2);
    // "one " and "two " come from different font table entries but share one range of 8
    // characters.
    EXPECT_EQ(Ranges(RevealedList::Character, CharSlot::Font, chars.ValueKeys[arial]), "0:0-0:8");
}

TEST_F(FormattingAnalysisTest, SimilarCharacterFormattingIgnoresWhatTheSelectionMixes) {
    // Bold 12-point text in two colours, a bold 10-point word and a plain 12-point word.
    Load("\\fs24\\b one\\cf1 two\\cf0\\b0  \\b\\fs20 three\\b0\\fs24  four\\par \\b five\\b0\\par}");
    // Selects "one". The flags of the search below stand for character and paragraph formatting,
    // in that order.
    doc.SetSelection(0, 0, 0, 3, 0);
    const proofing::SimilarFormattingResult found = proofing::SelectSimilarFormatting(doc, true, false);
    // The colour is not mixed in "one", so only black bold 12-point text qualifies.
    EXPECT_EQ(found.count, 2);
    EXPECT_EQ(found.message, "2 similarly formatted fragment(s) found.");
    // The fragments found become the selection, and the text selected at first is one of the two
    // counted.
    EXPECT_EQ(Selection(), "0:0-0:3 1:0-1:4");

    // Over both colours the colour is mixed: the red part joins.
    doc.SetSelection(0, 0, 0, 6, 0);
    // Still 2, because "one" and "two" touch and make one fragment, 0:0-0:6. "three" stays out:
    // its size differs, and size is not mixed in the selection.
    EXPECT_EQ(proofing::SelectSimilarFormatting(doc, true, false).count, 2);
    EXPECT_EQ(Selection(), "0:0-0:6 1:0-1:4");
}

TEST_F(FormattingAnalysisTest, NothingSimilarKeepsTheSelection) {
    Load("\\b one\\b0  two\\par}");
    doc.SetSelection(0, 0, 0, 3, 0);
    const proofing::SimilarFormattingResult found = proofing::SelectSimilarFormatting(doc, true, true);
    // The selection matches itself, but with no other match the count is 0 and not 1.
    EXPECT_EQ(found.count, 0);
    EXPECT_EQ(found.message, "The document contains no fragments formatted similarly to the current selection.");
    EXPECT_EQ(Selection(), "0:0-0:3");
}

TEST_F(FormattingAnalysisTest, ParagraphFormattingWithoutASelectionTakesTheCursorParagraph) {
    Load("\\qc one\\par \\ql two\\par \\qc three\\par}");
    // Start and end are equal, so nothing is selected and the cursor stands inside "one".
    doc.SetSelection(0, 1, 0, 1, 0);
    const proofing::SimilarFormattingResult found = proofing::SelectSimilarFormatting(doc, false, true);
    // The cursor's own paragraph counts as one of the two; the left-aligned one between them is
    // passed over.
    EXPECT_EQ(found.count, 2);
    EXPECT_EQ(Selection(), "0:0-0:4 2:0-2:6");  // with the paragraph marks
}

}  // namespace
