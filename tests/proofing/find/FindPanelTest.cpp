// The Find page's results: display texts with their marks, cut parts and paragraph breaks,
// collection in time slices that end with a paragraph, the documents a scope covers and the pause
// after typing.
#include "proofing/find/FindPanel.h"

#include <gtest/gtest.h>

#include "../../files/FileFlowTestSupport.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "proofing/find/FindPattern.h"

namespace {

using namespace proofing;

class FindPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFindPatterns();
        FindOptions() = 0;
    }
    void Load(const std::string& body) { ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi " + body + "}")); }
    // The display text with its marks shown as | (context) and # (found text).
    static std::string Shown(std::u16string text) {
        for (char16_t& c : text)
            c = c == kResultContextMark ? u'|' : c == kResultFoundMark ? u'#' : c == u'\r' ? u'/' : c;
        return WideToUtf8(text);
    }
    model::TDoc doc{true};
};

TEST_F(FindPanelTest, DisplayTextsShowContextsBreaksAndCuts) {
    Load("The quick brown fox jumps.\\par Tail of it.\\par "
         "A rather long paragraph whose wordy beginning goes on and on before the needle itself "
         "arrives and then continues for a good while longer than anyone would like.\\par");
    struct Row {
        const char16_t* find;
        std::uint8_t options;
        const char* shown;
    } rows[] = {
        {u"fox", 0, "|The quick brown |#fox#| jumps.|"},
        // Over two paragraphs: a carriage return in the matched text.
        {u"jumps.^pTail", 0, "|The quick brown fox |#jumps./Tail#| of it.|"},
        // At a paragraph's start: the paragraph before joins the context.
        {u"Tail", 0, "|The quick brown fox jumps./|#Tail#| of it.|"},
        // Long contexts and a long match are cut with " ... ".
        {u"needle", 0, "| ... goes on and on before the |#needle#| itself arrives and then ... |"},
        {u"whose*needle", kFindWildcards, "|A rather long paragraph |#whose wordy beginning goes on ... #| itself arrives and then ... |"},
    };
    for (const Row& row : rows) {
        FindOptions() = row.options;
        TFindResults results;
        EXPECT_TRUE(CollectResults(doc, results, row.find));
        ASSERT_FALSE(results.Texts.empty()) << WideToUtf8(row.find);
        EXPECT_EQ(Shown(results.Texts[0]), row.shown) << WideToUtf8(row.find);
    }
    EXPECT_EQ(FindOptions(), kFindWildcards);  // the find state is left as it was
}

TEST_F(FindPanelTest, BreaksAndTabsInADisplayTextReadAsSpaces) {
    // As codes they would switch the result list's bold or colour.
    Load("Before Page Break\\page After\\tab end\\par");
    TFindResults results;
    EXPECT_TRUE(CollectResults(doc, results, u"Break"));
    ASSERT_FALSE(results.Texts.empty());
    EXPECT_EQ(Shown(results.Texts[0]), "|Before Page |#Break#| After end|");
}

TEST(FindResultParts, ShortenByCharactersAndWholeWords) {
    struct Row {
        const char16_t* part;
        bool before;
        const char16_t* shown;
    } rows[] = {
        {u"short", false, u"short"},
        {u"one two three four five six seven eight", false, u"one two three four five six ... "},
        {u"one two three four five six seven eight", true, u" ... three four five six seven eight"},
        {u"a,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,", false, u"a,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,, ... "},
        // A word is not taken when fewer than 9 characters would stay inside it.
        {u"abc defghijklmnopqrstuvwxyzabcdefghijklmnop", false, u"abc defghijklmnopqrstuvwxyzabcdefghijklmnop ... "},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ShortenResultPart(row.part, row.before), row.shown) << WideToUtf8(row.part);
}

// With no time per slice each slice still finishes its paragraph; the slices together find what
// one long collection finds, once each.
TEST_F(FindPanelTest, SlicesEndWithAParagraphAndFindEverythingOnce) {
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += "word and word again\\par ";
    Load(body);
    TFindResults whole;
    EXPECT_TRUE(CollectResults(doc, whole, u"word", 100000));
    EXPECT_EQ(whole.Found.size(), 80u);

    TFindResults sliced;
    int slices = 0;
    while (!CollectResults(doc, sliced, u"word", 0)) {
        ++slices;
        ASSERT_LT(slices, 100);
        // Each slice ends on a paragraph's end: both matches of the paragraph are in.
        EXPECT_EQ(sliced.Found.size() % 2, 0u);
        EXPECT_EQ(sliced.Found.back().start.paragraph + 1, sliced.ResumePar);
    }
    EXPECT_GT(slices, 1);
    EXPECT_EQ(sliced.ResumePar, -1);
    ASSERT_EQ(sliced.Found.size(), whole.Found.size());
    // A paragraph's end and the next one's start are the same place.
    auto at = [this](const model::DocPosition& p) {
        return p.offset >= doc.ParLength(p.paragraph) ? std::make_pair(p.paragraph + 1, 0)
                                                      : std::make_pair(p.paragraph, p.offset);
    };
    for (std::size_t i = 0; i < whole.Found.size(); ++i)
        EXPECT_EQ(at(sliced.Found[i].start), at(whole.Found[i].start)) << i;
}

TEST(FindPanelScope, DocumentsOfEachScopeAndThePauseAfterTyping) {
    model::TDoc a{true}, b{true}, c{true};
    const std::vector<model::TDoc*> open{&a, &b, &c};
    EXPECT_EQ(GetSearchDocuments(0, &b, {&a}, open), std::vector<model::TDoc*>{&b});
    EXPECT_TRUE(GetSearchDocuments(1, &b, {&a}, open).empty());
    EXPECT_EQ(GetSearchDocuments(1, &b, {&a, &c}, open), (std::vector<model::TDoc*>{&a, &c}));
    EXPECT_EQ(GetSearchDocuments(2, &b, {}, open), open);

    TFindPanelEdits edits;
    EXPECT_FALSE(edits.RebuildDue(5000));
    edits.Edited(1000);
    edits.Edited(1500);
    EXPECT_FALSE(edits.RebuildDue(2400));
    EXPECT_TRUE(edits.RebuildDue(2500));
    edits.Rebuilt();
    EXPECT_FALSE(edits.RebuildDue(9000));
}

}  // namespace
