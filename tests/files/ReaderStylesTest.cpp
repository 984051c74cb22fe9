/*
 * Exercises the passes that make imported styles consistent: file numbers become list indexes,
 * based-on links lose loops and excess depth, and "opposite" toggles become plain values. The
 * first four tests put styles straight into a document's list, call one pass and read the same
 * list back, since the passes change it in place. The last one reads a complete RTF text, so the
 * style sheet, the chain and the paragraph's style are checked together.
 */
#include "files/ReaderStyles.h"

#include <gtest/gtest.h>

#include "framework/Utf8.h"
#include "model/Styles.h"
#include "RtfTestSupport.h"

using namespace files;
using namespace model;

namespace {

// The list takes ownership of the style, and the returned reference lets a test set further
// fields. The number is the one a file would use, while basedOn is stored as given, so callers
// that skip the remapping pass must give a list index.
TStyle& AddStyle(TDoc& doc, std::int32_t number, std::int32_t basedOn) {
    auto style = std::make_unique<TStyle>(doc.styleList);
    style->importId = number;
    style->basedOn = basedOn;
    const std::int32_t at = doc.styleList->Add(std::move(style));
    return (*doc.styleList)[at];
}

}  // namespace

TEST(ReaderStyles, BasedOnLoopsAndSelfReferencesAreBroken) {
    TDoc doc(true);
    OpenContext open(doc, "", 0);
    // A new document may already hold styles, so expected indexes are counted from here.
    const int first = doc.styleList->Count();
    AddStyle(doc, 10, first);          // itself
    AddStyle(doc, 11, first + 2);      // 11 -> 12 -> 13 -> 11
    AddStyle(doc, 12, first + 3);
    AddStyle(doc, 13, first + 1);
    AddStyle(doc, 14, 999);            // a style that does not exist
    NormalizeStyleGraph(open);
    const TStyleList& styles = *doc.styleList;
    // A style based on itself or on a missing one ends up based on nothing, -1.
    EXPECT_EQ(styles[first].basedOn, -1);
    EXPECT_EQ(styles[first + 4].basedOn, -1);
    // The test does not say which link of the loop is cut, only that every walk ends. The bound on
    // steps makes a remaining loop fail the check below instead of hanging: the walk stops once it
    // has taken one step more than there are styles.
    for (int i = 0; i < styles.Count(); ++i) {
        int steps = 0;
        for (int at = styles[i].basedOn; at >= 0 && steps <= styles.Count(); at = styles[at].basedOn)
            ++steps;
        EXPECT_LE(steps, styles.Count()) << "style " << i << " still loops";
    }
}

TEST(ReaderStyles, OppositeTogglesResolveAlongTheChain) {
    TDoc doc(true);
    OpenContext open(doc, "", 0);
    const int first = doc.styleList->Count();
    TStyle& base = AddStyle(doc, 1, -1);
    base.format[CharSlot::Bold] = 1;
    TStyle& child = AddStyle(doc, 2, first);
    // The opposite of the base's bold 1 must be stored as 0.
    child.format[CharSlot::Bold] = kToggleOpposite;
    child.format[CharSlot::Italic] = kToggleOpposite;  // nothing set above: the default decides
    SetParFormatAttr(child.parFormat, ParAttr::KeepWithNext, kParToggleOpposite);
    NormalizeStyleGraph(open);
    EXPECT_EQ((*doc.styleList)[first + 1].format[CharSlot::Bold], 0);
    // The mask keeps the low seven bits of the default before the flip, so a default of 0 gives 1
    // and a default of 1 gives 0.
    EXPECT_EQ((*doc.styleList)[first + 1].format[CharSlot::Italic], (doc.defaultCharFormat[CharSlot::Italic] & 0x7F) ^ 1);
    EXPECT_EQ(GetParFormatAttr((*doc.styleList)[first + 1].parFormat, ParAttr::KeepWithNext),
              (GetParFormatAttr(DefaultParFormat(), ParAttr::KeepWithNext) & 0x7F) ^ 1);
    EXPECT_EQ(MapToggleValue(129), 127);
    EXPECT_EQ(MapToggleValue(1), 1);
}

TEST(ReaderStyles, NumbersBecomeIndexes) {
    TDoc doc(true);
    OpenContext open(doc, "", 0);
    const int first = doc.styleList->Count();
    // Here next still holds a file number, 16, which belongs to the style added after this one.
    AddStyle(doc, 15, -1).next = 16;
    AddStyle(doc, 16, -1).next = 77;  // no such style: index 0
    RemapStyleNumbers(open);
    EXPECT_EQ((*doc.styleList)[first].next, first + 1);
    EXPECT_EQ((*doc.styleList)[first + 1].next, 0);
    // The pass also writes each style's own index into its paragraph format.
    EXPECT_EQ(GetParFormatAttr((*doc.styleList)[first + 1].parFormat, ParAttr::Style), first + 1);
    EXPECT_EQ(FindStyleIndexByNumber(*doc.styleList, 16), first + 1);
}

// Every style of a chain of thousands toggles bold against the one it is based on: the values
// alternate all the way down, no chain is left deeper than the limit, and the styles cut loose
// still give what their chain gave.
TEST(ReaderStyles, AChainOfThousandsResolvesAndIsCutWhereItIsTooDeep) {
    TDoc doc(true);
    OpenContext open(doc, "", 0);
    const int first = doc.styleList->Count();
    constexpr int kChain = 3000;
    AddStyle(doc, 1, -1).format[CharSlot::Bold] = 1;
    // File numbers run one ahead of the loop counter, and each style is based on the index just
    // before its own. Bold is thus 1 for even i and 0 for odd i. Every hundredth style sets a
    // size, so style 250 inherits 4 from style 200.
    for (int i = 1; i < kChain; ++i) {
        TStyle& style = AddStyle(doc, i + 1, first + i - 1);
        style.format[CharSlot::Bold] = kToggleOpposite;
        if (i % 100 == 0)
            style.format[CharSlot::Size] = 2 * (i / 100);
    }
    (*doc.styleList)[first].format[CharSlot::Italic] = 1;
    NormalizeStyleGraph(open);
    const TStyleList& styles = *doc.styleList;
    for (int i = 0; i < kChain; ++i) {
        const TStyle& style = styles[first + i];
        int depth = 0;
        // This walk has no step limit of its own: it relies on the pass having left no loops.
        for (int at = style.basedOn; at >= 0; at = styles[at].basedOn)
            ++depth;
        ASSERT_LE(depth, kMaxBasedOnDepth) << "style " << i;
        CharFormat cf;
        ResolveStyleFormatting(style, &cf, nullptr, 0);
        ASSERT_EQ(cf[CharSlot::Bold], 1 - i % 2) << "style " << i;
        // Italic is set only on the first style, so a style cut off from it must have received the
        // value itself.
        ASSERT_EQ(cf[CharSlot::Italic], 1) << "style " << i;
        // Styles before the hundredth have no size set anywhere in their chain, so none is
        // expected.
        if (i >= 100)
            ASSERT_EQ(cf[CharSlot::Size], 2 * (i / 100)) << "style " << i;
    }
    // However many styles are cut loose, the reader's list of changes gets a single entry.
    ASSERT_EQ(open.changes.size(), 1u);
    EXPECT_NE(open.changes[0].find(u"64"), std::u16string::npos);
}

// The same chain as an RTF style sheet, read whole: the paragraph in the last style shows what
// the chain sets, and the indexes of based-on and next styles survive the reading. Style
// numbers start at 1000, clear of 222 ("based on nothing").
TEST(ReaderStyles, AnRtfChainOfThousandsReadsAsItsStylesSay) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}";
    constexpr int kChain = 3000;
    for (int i = 1; i < kChain; ++i) {
        // Style i has number 1000 + i and is based on 999 + i, except the first, which is based on
        // Normal.
        rtf += "{\\s" + std::to_string(1000 + i) + "\\sbasedon" + std::to_string(i == 1 ? 0 : 999 + i);
        if (i == 1) rtf += "\\i";
        if (i == 500) rtf += "\\b";
        if (i % 100 == 0) rtf += "\\fs" + std::to_string(10 + i / 100);
        // Each next style is named before it is defined, so its number can only become an index
        // once later styles are known.
        rtf += "\\snext" + std::to_string(i == kChain - 1 ? 0 : 1001 + i) + " Chained " + std::to_string(i) + ";}";
    }
    // 999 + 3000 is 3999, the number of the last style, i = 2999.
    rtf += "}\\pard\\plain\\s" + std::to_string(999 + kChain) + " Last.\\par}";
    auto doc = rtf_testing::ReadRtfText(rtf);
    const TStyleList& styles = *doc->styleList;
    const int last = styles.FindStyle(u"Chained " + Utf8ToWide(std::to_string(kChain - 1)));
    ASSERT_GE(last, 0);
    CharFormat cf;
    ResolveStyleFormatting(styles[last], &cf, nullptr, 0);
    EXPECT_EQ(cf[CharSlot::Italic], 1);
    EXPECT_EQ(cf[CharSlot::Bold], 1);
    // 2999 / 100 is 29, so the size is the 39 set by style 2900.
    EXPECT_EQ(cf[CharSlot::Size], 10 + (kChain - 1) / 100);
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::Style), last);
    const int before = styles.FindStyle(u"Chained 2998");
    ASSERT_GE(before, 0);
    EXPECT_EQ(styles[before].next, last);
}
