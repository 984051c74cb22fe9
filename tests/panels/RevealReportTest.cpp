// The Formatting page's report: its text for the scopes and modes, the comparison texts, and the
// link table that lets a click find only links of the text on show.
#include "panels/RevealReport.h"

#include <gtest/gtest.h>

#include <string>

#include "../files/FileFlowTestSupport.h"
#include "../files/RtfTestSupport.h"
#include "model/CompoundFragment.h"
#include "model/DocAnalysis.h"
#include "model/Document.h"
#include "model/Selection.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace {

using namespace model;
using panels::BuildFormattingReport;
using panels::RevealStateOf;

// The markup as tokens: [LF] [B] [GREY] [SEP] [IND] [IND2] [CENTRE] [BG] [COL] [LINK id:arg] [/LINK]
// [HEAD n] [/HEAD] [IMG n] [BOX-] [BOX+] [CHK] [CHK+] [NBSP]; link arguments of table entries
// are shown as "@index" and a text argument after " / ".
std::string Tokens(const std::string& text) {
    std::string out;
    // Links and headings close with the same bytes they open with, and a closing one does not say
    // what it ends. This stack remembers for each open item whether it is a heading, so nested
    // ones close with the right token.
    std::vector<bool> heads;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Collects the characters up to the end byte and leaves i standing on it, so the loop's
        // own step goes on behind it. If the end byte is missing, it takes the rest of the text
        // and stops there.
        auto until = [&](char end) {
            std::string s;
            while (i + 1 < text.size() && text[i + 1] != end)
                s += text[++i];
            ++i;
            return s;
        };
        switch (c) {
            case 13: out += "[LF]"; break;
            case 12: out += "[B]"; break;
            case 15: out += "[GREY]"; break;
            case 17: out += "[SEP]"; break;
            case 20: out += "[IND]"; break;
            case 21: out += "[IND2]"; break;
            case 22: out += "[CENTRE]"; break;
            // The same byte stands before and after the colour value. The value is read past and
            // dropped, so the tests do not depend on colours.
            case 16: until('\x10'); out += "[BG]"; break;
            case 14: until('\x0E'); out += "[COL]"; break;
            case 18: out += "[IMG " + until('\x12') + "]"; break;
            case 6: out += "[BOX-]"; break;
            case 7: out += "[BOX+]"; break;
            case 8: out += "[CHK]"; break;
            case 9: out += "[CHK+]"; break;
            case 1:
            case 5:
                // Byte 2 right behind makes this an opening marker; without it the byte closes the
                // innermost open item.
                if (i + 1 < text.size() && text[i + 1] == '\x02') {
                    ++i;
                    std::string id = until('\x03');
                    const auto colon = id.find(':');
                    if (colon != std::string::npos) {
                        const long arg = std::stol(id.substr(colon + 1));
                        // Arguments from 2^20 = 1048576 up belong to the link table: the low 20
                        // bits are the index, the bits above the table's generation. For example
                        // 3145733 is 3 * 1048576 + 5 and becomes "@5", so expected texts do not
                        // change with the generation.
                        if (arg >= (1L << 20))
                            id = id.substr(0, colon + 1) + "@" + std::to_string(arg & ((1L << 20) - 1));
                    }
                    out += (c == 5 ? "[HEAD " : "[LINK ") + id;
                    if (i + 1 < text.size() && text[i + 1] == '\x04') {
                        ++i;
                        out += " / " + until('\x04');
                    }
                    out += "]";
                    heads.push_back(c == 5);
                } else {
                    // With nothing open the marker is shown as the end of a link, so unbalanced
                    // markup appears in the output instead of reading from an empty stack.
                    out += heads.empty() || !heads.back() ? "[/LINK]" : "[/HEAD]";
                    if (!heads.empty())
                        heads.pop_back();
                }
                break;
            case 0xC2:
                // C2 A0 is the no-break space in UTF-8. Another character that starts with C2 is
                // copied byte by byte and stays intact.
                if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
                    ++i;
                    out += "[NBSP]";
                    break;
                }
                out += text[i];
                break;
            default: out += text[i]; break;
        }
    }
    return out;
}

// The tests load RTF into a document, choose the scope through the option flags and search the
// report's tokens, mostly within one section. The reveal state is reached through RevealStateOf,
// so a test can expand groups or set up a comparison between two reports of the same document.
class RevealReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        flags_ = Options().GeneralFlags;
        cats_ = Options().CBCats;
        // All bits set means that every section is expanded, whatever the options held before.
        Options().CBCats = {255, 255};
    }
    // Puts back the saved options and drops the switches and reveal states, which are kept outside
    // the fixture and would otherwise carry expanded groups or a comparison into the next test.
    void TearDown() override {
        Options().GeneralFlags = flags_;
        Options().CBCats = cats_;
        RevealFormattingSwitches() = {};
        panels::ForgetRevealStates({});
    }
    // Fills the fixture's document unless another one is given. The header fixes the numbers that
    // the tests use: font 0 is Arial and 1 Times New Roman; style 0 is Normal, 1 heading 1 and 2
    // Quote.
    void Load(const std::string& body, TDoc* into = nullptr) {
        ASSERT_TRUE(flow_testing::LoadRtf(
            into ? *into : doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}"
                 "{\\stylesheet{\\s0\\f0 Normal;}{\\s1\\f0\\b heading 1;}{\\s2\\f0\\i Quote;}}" +
                     body + "}"));
    }
    void Scope(bool whole, bool directOnly) {
        std::uint32_t& f = Options().GeneralFlags;
        // Both bits are cleared before the wanted ones are set, so the result does not depend on
        // an earlier call or on the saved options; the other flags stay as they are.
        f = (f & ~(panels::kRevealWholeScopeFlag | panels::kRevealDirectOnlyFlag)) |
            (whole ? panels::kRevealWholeScopeFlag : 0) | (directOnly ? panels::kRevealDirectOnlyFlag : 0);
    }
    std::string Report(TDoc* of = nullptr) {
        TDoc& d = of ? *of : doc;
        return Tokens(BuildFormattingReport(d, panels::GetRevealScope(d)));
    }
    // The text of one section body: from its heading to the next rule.
    static std::string Section(const std::string& report, const std::string& title) {
        // The first match of the title starts the section, and the last section, with no rule
        // after it, runs to the end. A title that is not found gives "missing", which then shows
        // up in the message of a failed check.
        const auto from = report.find(title);
        if (from == std::string::npos)
            return "missing";
        const auto to = report.find("[SEP]", from);
        return report.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }

    rtf_testing::FixedFonts fonts;
    TSilentMessages quiet;
    // Declared after the fonts and the silent messages, so the document is built after them and
    // destroyed before them.
    TDoc doc{true};
    std::uint32_t flags_ = 0;
    std::array<std::uint8_t, 2> cats_{};
};

TEST_F(RevealReportTest, OneFontGivesOnlyTheUniformLine) {
    Load("\\pard\\plain\\f0\\fs24 One two three.\\par\\pard\\plain\\f0\\fs24 Four.\\par");
    Scope(true, false);
    const std::string font = Section(Report(), "Font formatting");
    // Both paragraphs have the same font and size, so the section states the font of the whole
    // scope once, with link 4900 to change it, and lists no groups with 200 links.
    EXPECT_NE(font.find("[LF]The document is formatted with [LINK 4900]"), std::string::npos) << font;
    EXPECT_EQ(font.find("includes:"), std::string::npos) << font;
    EXPECT_EQ(font.find("[LINK 200"), std::string::npos) << font;
}

// The whole-document scope leaves out what collapsed headings hide: a font used only under a
// collapsed heading is not reported, and when everything is hidden the report still comes.
bool HidesParagraphOne(const TDoc&, int paragraph) { return paragraph == 1; }
bool HidesEverything(const TDoc&, int) { return true; }

TEST_F(RevealReportTest, TheWholeDocumentScopeLeavesOutCollapsedText) {
    Load("\\pard\\plain\\s1\\f0 Title\\par\\pard\\plain\\s0\\f1 Hidden body.\\par\\pard\\plain\\s0\\f0 Shown.\\par");
    Scope(true, false);
    // With nothing hidden the second font is reported. Without this check its absence below could
    // have other causes than the lookup. The name's spaces are no-break spaces in the report.
    EXPECT_NE(Section(Report(), "Font formatting").find("Times[NBSP]New"), std::string::npos);
    // The lookup is set for the whole program. Resetting it in a destructor works on every way out
    // of the test, a failed ASSERT included.
    struct Restore {
        ~Restore() { SetHiddenParagraphLookup(nullptr); }
    } restore;
    // Paragraph 1 is the one in Times New Roman. The two that remain both use Arial, so the
    // section falls back to the uniform line.
    SetHiddenParagraphLookup(&HidesParagraphOne);
    const std::string font = Section(Report(), "Font formatting");
    EXPECT_EQ(font.find("Times[NBSP]New"), std::string::npos) << font;
    EXPECT_NE(font.find("[LF]The document is formatted with [LINK 4900]"), std::string::npos) << font;
    SetHiddenParagraphLookup(&HidesEverything);
    EXPECT_NE(Report().find("Font formatting"), std::string::npos);
}

TEST_F(RevealReportTest, DirectOnlyWithStylesFollowedSaysSoInGrey) {
    // The bold of the title is what its style already gives, so it does not count as direct
    // formatting, and neither section has anything to list.
    Load("\\pard\\plain\\s1\\b Title\\par\\pard\\plain\\s0 Body text.\\par");
    Scope(true, true);
    const std::string report = Report();
    EXPECT_NE(report.find("[LINK 50][CHK+][/LINK]Report only direct formatting"), std::string::npos);
    EXPECT_NE(Section(report, "Font formatting")
                  .find("[GREY][LF]No direct font formatting. The font formatting of the document completely "
                        "corresponds to the font formatting of the associated paragraph style(s).[GREY]"),
              std::string::npos)
        << report;
    EXPECT_NE(Section(report, "Paragraph formatting").find("[GREY][LF]No direct paragraph formatting. "), std::string::npos);
}

TEST_F(RevealReportTest, DirectOnlyNamesTheStyleWhoseParagraphsCarryDirectFormatting) {
    Load("\\pard\\plain\\s0 Plain {\\i slanted} text.\\par");
    Scope(true, true);
    const std::string font = Section(Report(), "Font formatting");
    // The group is named by its paragraph style: the argument of link 62 is the style index, 0 for
    // Normal, while the links behind it point to entries of the link table.
    EXPECT_NE(font.find("[LINK 62:0]Normal[/LINK][B] [LINK 10500:@"), std::string::npos) << font;
    EXPECT_NE(font.find(" formatted with [LINK 5000:@"), std::string::npos) << font;
    // Direct formatting over the scope offers the remove and include buttons.
    EXPECT_NE(font.find("[LINK 6000:@"), std::string::npos) << font;
    EXPECT_NE(font.find("[LINK 6200:@"), std::string::npos) << font;
}

TEST_F(RevealReportTest, AGroupOfThreeRangesExpandsIntoNumberedRanges) {
    Load("\\pard\\plain\\f0 a {\\b one} b {\\b two} c {\\b three} d\\par");
    Scope(true, false);
    std::string font = Section(Report(), "Font formatting");
    const auto at = font.find("[LINK 200:@");
    ASSERT_NE(at, std::string::npos) << font;
    // Three separate bold words make one group, shown by its count and a single link that stands
    // for all three ranges.
    EXPECT_NE(font.find("[B]3[B] fragments[/LINK] formatted with [LINK 5000:@"), std::string::npos) << font;
    EXPECT_NE(font.find("[LINK 7000:0 / font/bold/][IMG 6][/LINK]"), std::string::npos) << font;
    // As long as the group is collapsed, its ranges are not numbered.
    EXPECT_EQ(font.find("#[B]1"), std::string::npos);

    // The key is the same text that the expand link carries as its text argument. The next report
    // then offers link 7001 in place of 7000 and lists the ranges one by one.
    RevealStateOf(doc).expandedGroups.push_back("font/bold/");
    font = Section(Report(), "Font formatting");
    EXPECT_NE(font.find("[LINK 7001:0 / font/bold/][IMG 7][/LINK]:[LF]"), std::string::npos) << font;
    for (const char* n : {"#[B]1[B]", "#[B]2[B]", "#[B]3[B]"})
        EXPECT_NE(font.find(n), std::string::npos) << n << "\n" << font;
    EXPECT_NE(font.find("[/LINK][NBSP][LINK 9000:@"), std::string::npos) << font;
}

TEST_F(RevealReportTest, CollapsedSectionsShowOnlyTheirHeading) {
    Load("\\pard\\plain a\\tab b\\par");
    Scope(true, false);
    // Clears bit 4 of the second byte, which leaves 0xEF, and collapses the section whose heading
    // has the number 4. All other sections stay open.
    Options().CBCats[1] = 0xFF & ~(1u << 4);
    const std::string report = Report();
    // A collapsed heading has the closed box and no colon; the open one below ends in a colon and
    // is followed by its rows.
    EXPECT_NE(report.find("[LINK 4][BOX+][/LINK][B][HEAD 4]Objects and special characters[B][/HEAD]"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("tab characters"), std::string::npos);
    Options().CBCats[1] = 0xFF;
    const std::string open = Report();
    EXPECT_NE(open.find("[HEAD 4]Objects and special characters:[B][/HEAD]"), std::string::npos);
    EXPECT_NE(open.find("   [LINK 1004]tab characters: [B]1[B][/LINK]"), std::string::npos) << open;
}

TEST_F(RevealReportTest, HorizontalRulesHaveTheirOwnRowApartFromInlinePictures) {
    const std::string picture = "{\\pict\\pngblip\\picw1\\pich1\\picwgoal20\\pichgoal20 "
                                "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                                "1f15c4890000000d4944415478da63f8ffff3f0005fe02fea7d6a4ae0000000049454e44ae426082}";
    // The same image data as above, marked as a rule by the fHorizRule property. Its goal size of
    // 9000 by 30 twips is 6.25 inches wide, but the text holds two pictures and one rule, and the
    // counts below keep them apart.
    const std::string rule = "{\\pict{\\*\\picprop{\\sp{\\sn fHorizRule}{\\sv 1}}}\\pngblip\\picw1\\pich1"
                             "\\picwgoal9000\\pichgoal30 89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                             "1f15c4890000000d4944415478da63f8ffff3f0005fe02fea7d6a4ae0000000049454e44ae426082}";
    Load("\\pard\\plain a" + picture + " b" + rule + " c" + picture + "\\par");
    Scope(true, false);
    const std::string objects = Section(Report(), "Objects and special characters");
    EXPECT_NE(objects.find("[LINK 1013]inline pictures: [B]2[B][/LINK]"), std::string::npos) << objects;
    EXPECT_NE(objects.find("[LINK 1015]horizontal lines: [B]1[B][/LINK]"), std::string::npos) << objects;
}

TEST_F(RevealReportTest, UnusedStylesNeverOfferToDeleteTheFirstStyle) {
    struct Case {
        const char* body;
        bool deleteAll;
        const char* unused;
    };
    const Case cases[] = {
        // Only Normal is unused: no button and no "Delete all".
        {"\\pard\\plain\\s1 Title\\par\\pard\\plain\\s2 Cited\\par", false, "[LINK 61:0]Normal[/LINK][B]"},
        // Quote is unused too: its button and "Delete all" are offered.
        {"\\pard\\plain\\s1 Title\\par", true, "[LINK 61:2]Quote[/LINK][B][NBSP][LINK 65:2 / ][IMG 1][/LINK]"},
    };
    for (const Case& c : cases) {
        // A new document for each case, so that the styles and text of one do not affect which
        // styles are unused in the next.
        TDoc fresh{true};
        Load(c.body, &fresh);
        Scope(true, false);
        const std::string styles = Section(Report(&fresh), "Styles");
        EXPECT_NE(styles.find(c.unused), std::string::npos) << styles;
        // Normal may be listed as unused, but no delete button follows it; a button would start
        // with the no-break space behind the name, as it does for Quote.
        EXPECT_EQ(styles.find("[LINK 61:0]Normal[/LINK][B][NBSP]"), std::string::npos) << styles;
        // Compares presence with the expected flag, so the case without the link is checked as
        // strictly as the one with it.
        EXPECT_EQ(styles.find("[LINK 66]Delete all unused styles[/LINK]") != std::string::npos, c.deleteAll) << styles;
    }
}

TEST_F(RevealReportTest, ComparisonTexts) {
    Load("\\pard\\plain\\f0 alpha {\\b beta} gamma\\par");
    panels::RevealDocState& state = RevealStateOf(doc);
    // State 1 waits for the first fragment. Nothing is selected yet, so OK is plain grey text
    // without a link, Cancel can be clicked, and the formatting sections are left out.
    state.comparison = 1;
    std::string text = Report();
    EXPECT_NE(text.find("[GREY][    OK    ][GREY]       [LINK 20001][  Cancel  ][/LINK]"), std::string::npos) << text;
    EXPECT_EQ(text.find("Font formatting"), std::string::npos);

    // With a selection there is something to take as a fragment, and OK becomes link 20000.
    doc.SetSelection(0, 0, 0, 5, 0);
    text = Report();
    EXPECT_NE(text.find("[LINK 20000][    OK    ][/LINK]"), std::string::npos) << text;

    // "alpha" and "gamma" are alike; "alpha" and "beta" differ by bold.
    state.comparison = 3;
    // In "alpha beta gamma" the words lie at 0 to 5, 6 to 10 and 11 to 16. The first fragment
    // stays "alpha"; the second is "gamma" here and "beta" further down.
    state.compared[0] = {{{0, 0, 0, 0}, {0, 5, 0, 0}}};
    state.compared[1] = {{{0, 11, 0, 0}, {0, 16, 0, 0}}};
    text = Report();
    EXPECT_NE(text.find("are identically formatted."), std::string::npos) << text;
    EXPECT_NE(text.find("[LINK 20001][  Close  ][/LINK]"), std::string::npos);
    state.compared[1] = {{{0, 6, 0, 0}, {0, 10, 0, 0}}};
    text = Report();
    EXPECT_NE(text.find("[B]Formatting differences:[B]"), std::string::npos) << text;
    // The argument names the fragment whose formatting is taken: 1 applies the first to the
    // second, 2 the second to the first.
    EXPECT_NE(text.find("[LINK 20005:1][B]Apply the above formatting to the fragment #2.[B][/LINK]"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[LINK 20005:2][B]Apply the above formatting to the fragment #1.[B][/LINK]"), std::string::npos);
}

// A link argument names an entry of the document's link table together with the table's
// generation: a rebuild that changes the table leaves the old arguments finding nothing, one
// that does not keeps the text (and so the box's hover and scroll) unchanged.
TEST_F(RevealReportTest, LinksOfAnEarlierReportFindNothing) {
    Load("\\pard\\plain\\f0 a {\\b one} b {\\b two}\\par");
    Scope(true, false);
    // The raw markup is compared here, not its tokens, because Tokens hides the generation in the
    // arguments and would make reports of different generations look alike.
    const std::string first = BuildFormattingReport(doc, 0);
    const panels::RevealDocState& state = RevealStateOf(doc);
    ASSERT_FALSE(state.links.empty());
    // Index 0 combined with the generation the table has now. The ASSERT before it makes sure that
    // such an entry exists.
    const std::int32_t old = panels::RevealLinkArgument(state, 0);
    const panels::RevealLinkTarget* target = panels::LookupRevealLink(doc, old);
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->ranges.empty());
    // Nothing has changed since the first report, so the table keeps its generation: the text is
    // the same to the byte and the old argument still finds its entry.
    EXPECT_EQ(BuildFormattingReport(doc, 0), first);
    EXPECT_NE(panels::LookupRevealLink(doc, old), nullptr);

    // The expanded group brings links for its single ranges, so the table changes and gets a new
    // generation. Index 0 still exists, but the old argument is refused because of its generation.
    RevealStateOf(doc).expandedGroups.push_back("font/bold/");
    BuildFormattingReport(doc, 0);
    EXPECT_EQ(panels::LookupRevealLink(doc, old), nullptr);
    EXPECT_EQ(panels::LookupRevealLink(doc, -1), nullptr);
    // The state is a reference and so holds the new table. The argument has the current
    // generation, and 100000 fits into the 20 index bits but lies behind the last entry.
    EXPECT_EQ(panels::LookupRevealLink(doc, panels::RevealLinkArgument(state, 100000)), nullptr);
    TDoc other{true};
    // The argument is valid for the first document. The other one has had no report built, so its
    // table has no entry to find.
    EXPECT_EQ(panels::LookupRevealLink(other, panels::RevealLinkArgument(state, 0)), nullptr);
}

}  // namespace
