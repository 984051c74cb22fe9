#include "files/ReaderStyles.h"

#include <gtest/gtest.h>

#include "model/Styles.h"

using namespace files;
using namespace model;

namespace {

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
    const int first = doc.styleList->Count();
    AddStyle(doc, 10, first);          // itself
    AddStyle(doc, 11, first + 2);      // 11 -> 12 -> 13 -> 11
    AddStyle(doc, 12, first + 3);
    AddStyle(doc, 13, first + 1);
    AddStyle(doc, 14, 999);            // a style that does not exist
    NormalizeStyleGraph(open);
    const TStyleList& styles = *doc.styleList;
    EXPECT_EQ(styles[first].basedOn, -1);
    EXPECT_EQ(styles[first + 4].basedOn, -1);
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
    child.format[CharSlot::Bold] = kToggleOpposite;
    child.format[CharSlot::Italic] = kToggleOpposite;  // nothing set above: the default decides
    SetParFormatAttr(child.parFormat, ParAttr::KeepWithNext, kParToggleOpposite);
    NormalizeStyleGraph(open);
    EXPECT_EQ((*doc.styleList)[first + 1].format[CharSlot::Bold], 0);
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
    AddStyle(doc, 15, -1).next = 16;
    AddStyle(doc, 16, -1).next = 77;  // no such style: index 0
    RemapStyleNumbers(open);
    EXPECT_EQ((*doc.styleList)[first].next, first + 1);
    EXPECT_EQ((*doc.styleList)[first + 1].next, 0);
    EXPECT_EQ(GetParFormatAttr((*doc.styleList)[first + 1].parFormat, ParAttr::Style), first + 1);
    EXPECT_EQ(FindStyleIndexByNumber(*doc.styleList, 16), first + 1);
}
