// Real RTF written by other programs, read in place from the shared corpus: every file loads,
// and the files whose features this reader covers give the text of their reference beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "platform/testing/Testing.h"
#include "CorpusText.h"
#include "RtfTestSupport.h"

using namespace files;
using namespace model;
using corpus_text::Normalize;

namespace {

char16_t VisibleUnit(char16_t c) {
    switch (c) {
    case CharCode::ParagraphEnd: case CharCode::SectionBreak: case CharCode::CellEnd: case CharCode::RowEnd:
    case CharCode::ColumnBreak: case CharCode::LineBreak: case CharCode::PageBreak: return u'\n';
    case CharCode::Tab: case CharCode::NonBreakingSpace: case CharCode::EnSpace: case CharCode::EmSpace:
    case CharCode::QuarterEmSpace: case 0xA0: return u' ';
    case CharCode::NonBreakingHyphen: return u'-';
    case CharCode::EmDash: return u'\u2014';
    case CharCode::EnDash: return u'\u2013';
    case CharCode::OptionalHyphen: case CharCode::NoteNumber: return 0;
    default: return c;
    }
}

// The list numbers a paragraph shows, counted as the layout counts them: per list, a level
// continuing from its previous number, deeper levels starting again unless they say not to.
class ListNumbering {
public:
    std::u16string Next(const TPar& par) {
        const auto handle = static_cast<std::uint32_t>(GetParFormatAttr(par.format, ParAttr::List));
        const TAutoList* list = ListFromHandle(handle);
        if (!list)
            return {};
        const int level = std::clamp<int>(GetParFormatAttr(par.format, ParAttr::ListLevel), 0, kListLevelCount - 1);
        Counters& counters = lists_[handle];
        for (int k = 0; k <= level; ++k)
            if (!counters.seen[k])
                counters.numbers[k] = list->Level(k).start - (k == level ? 1 : 0);
        ++counters.numbers[level];
        for (int k = 0; k <= level; ++k)
            counters.seen[k] = true;
        for (int k = level + 1; k < kListLevelCount; ++k)
            if (!list->Level(k).noRestart)
                counters.seen[k] = false;
        return ExpandListNumberText(*list, level, counters.numbers);
    }

private:
    struct Counters {
        int numbers[kListLevelCount] = {};
        bool seen[kListLevelCount] = {};
    };
    std::map<std::uint32_t, Counters> lists_;
};

// Which characters of the paragraph are in capitals (all capitals or small capitals): the model
// keeps the attribute and the layout shows such text upper-case, as the references do.
std::vector<bool> CapitalChars(const TPar& par) {
    std::vector<bool> caps(static_cast<std::size_t>(par.Length()), false);
    bool all = false, small = false;
    int from = 0;
    const auto fill = [&](int to) {
        for (int k = from; k < to && k < par.Length(); ++k)
            caps[static_cast<std::size_t>(k)] = all || small;
        from = to;
    };
    ForEachParagraphTag(par, [&](int, int chars, int type, std::uint32_t value) {
        if (type == CharSlot::AllCaps || type == CharSlot::SmallCaps) {
            fill(chars);
            (type == CharSlot::AllCaps ? all : small) = value == 1;
        }
        return true;
    });
    fill(par.Length());
    return caps;
}

std::string DocumentText(TDoc& doc) {
    std::u16string text;
    // Note numbers show as the layout numbers them: in order, in the text and in each story.
    int noteNumbers[Story::Count] = {};
    ListNumbering lists;
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        // Headers and footers are page furniture: a reference shows them once per page, with
        // the page's own field values.
        if (doc.GetStoryOfParagraph(i) == Story::HeadersFooters)
            continue;
        TPar& par = *doc.Paragraph(i);
        const std::u16string& wide = par.WideText();
        // The references number only paragraphs with text, not an empty closing paragraph.
        // The layout shows a tab between a list number and the text.
        const std::u16string number = lists.Next(par);
        if (par.Length() > 1 && !number.empty())
            text += number + u'\t';
        const std::vector<bool> caps = CapitalChars(par);
        for (std::size_t k = 0; k < wide.size(); ++k) {
            if (par.PlainText().Data()[k] == CharCode::NoteNumber) {
                text += Utf8ToWide(std::to_string(++noteNumbers[doc.GetStoryOfParagraph(i)]));
                continue;
            }
            // Characters that only this program's tags carry come from the tag itself.
            char16_t c = VisibleUnit(par.PlainText().Data()[k] < 32 ? par.PlainText().Data()[k] : wide[k]);
            if (par.PlainText().Data()[k] == CharCode::WideChar)
                c = wide[k];
            if (c && c != u'\u00AD' && c != u'\u200B')  // soft hyphens and zero-width spaces show nothing
                text += k < caps.size() && caps[k] ? UpperCaseW(std::u16string(1, c)) : std::u16string(1, c);
        }
    }
    return WideToUtf8(text);
}

struct CorpusFile {
    const char* name;
    bool compared;  // false: loads, but the reference needs the later destinations
    // Text the model holds and the reference does not show: each is taken out of our text once
    // (and must be there) before the comparison.
    std::vector<const char*> notInReference = {};
    // Page furniture and renderings of the reference: taken out of the reference text once.
    std::vector<const char*> onlyInReference = {};
    // Compared word by word; false where the reference's own layout splits words, and then
    // white space is left out of the comparison.
    bool byWords = true;
};

// Compared: text, formatting, Unicode, hex characters, tables, fonts of single-byte and
// double-byte character sets, footnotes with their numbers, list numbers and bullets, capitals.
// Where the model and the reference differ by design, the rows name the text:
// - formatting: the model has no hidden-text attribute, so the hidden word is text here;
// - table_simple: rows have more cells than cell definitions; this reader gives each extra cell
//   a definition of its own, the reference shows only the defined cells;
// - testNegativeUnicode: the reference stops after the first character of its last line;
// - testGitHubIssue6: the reference shows the header's page number, which is page furniture;
// - test10001Encoding: the bullet level's number text names a level below it, which has no
//   number yet; we show it as 0, the reference as "%".
// Not word by word: table_error_codes and testNegativeUnicode (the reference breaks words longer
// than their cell or line) and testNecCharacters (it puts spaces between Japanese and Latin).
// Not compared: the reference of table_nested_malformed_itap is empty (see its own test).
const CorpusFile kCorpus[] = {
    {"libreoffice/bin-skipping.rtf", true},
    {"libreoffice/copypaste-footnote.rtf", true},
    {"libreoffice/invalid-hex.rtf", true},
    {"pandoc/bookmark.rtf", true},
    {"pandoc/footnote.rtf", true},
    {"pandoc/formatting.rtf", true, {"secret"}},
    {"pandoc/heading.rtf", true},
    {"pandoc/link.rtf", true},
    {"pandoc/list_complex.rtf", true},
    {"pandoc/list_simple.rtf", true},
    {"pandoc/table_error_codes.rtf", true, {}, {}, false},
    {"pandoc/table_nested.rtf", true},
    {"pandoc/table_nested_malformed_itap.rtf", false},
    {"pandoc/table_simple.rtf", true, {"B C D", "F G H"}},
    {"pandoc/unicode.rtf", true},
    {"rtfparserkit/test10001Encoding.rtf", true, {"0."}, {"%"}},
    {"rtfparserkit/test10007Encoding.rtf", true},
    {"rtfparserkit/test874Encoding.rtf", true},
    {"rtfparserkit/testDefaultEncodingParse.rtf", true},
    {"rtfparserkit/testEncodingParse.rtf", true},
    {"rtfparserkit/testGitHubIssue6.rtf", true, {}, {"1."}},
    {"rtfparserkit/testHex.rtf", true},
    {"rtfparserkit/testJapaneseJisEncoding.rtf", true},
    {"rtfparserkit/testJapaneseJisEncodingTwoFonts.rtf", true},
    {"rtfparserkit/testJapaneseUtf8Encoding.rtf", true},
    {"rtfparserkit/testKoreanEncoding.rtf", true},
    {"rtfparserkit/testNecCharacters.rtf", true, {}, {}, false},
    {"rtfparserkit/testNegativeUnicode.rtf", true, {"\uF721\uF722\uF723\uF724\uF725\uF726"}, {}, false},
    {"rtfparserkit/testSpecialChars.rtf", true},
    {"rtfparserkit/testStyles.rtf", true},
    {"rtfparserkit/testTurkishEncoding.rtf", true},
    {"rtfparserkit/testUnicode.rtf", true},
    {"rtfparserkit/testUpr.rtf", true},
};

}  // namespace

TEST(RtfCorpus, EveryFileLoadsAndCoveredFilesMatchTheirReference) {
    const std::string root = testing_support::CorpusPath("rtf");
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no corpus at " << root;
    rtf_testing::FixedFonts fonts;
    for (const CorpusFile& file : kCorpus) {
        const std::string path = root + "/" + file.name;
        const std::string bytes = testing_support::ReadFile(path);
        TDoc doc(true);
        OpenContext open(doc, bytes.data(), bytes.size());
        EXPECT_TRUE(ReadRtf(open)) << file.name;
        RunPostLoadFixUps(open);
        if (!file.compared)
            continue;
        std::string text = Normalize(DocumentText(doc));
        std::string reference = Normalize(testing_support::ReadFile(path + ".ref.txt"));
        const auto takeOut = [&](std::string& from, const std::vector<const char*>& parts) {
            for (const char* part : parts) {
                const std::size_t at = from.find(Normalize(part));
                ASSERT_NE(at, std::string::npos) << file.name << ": " << part;
                from.erase(at, Normalize(part).size());
            }
            from = Normalize(from);
        };
        takeOut(text, file.notInReference);
        takeOut(reference, file.onlyInReference);
        if (!file.byWords) {
            std::erase(text, ' ');
            std::erase(reference, ' ');
        }
        EXPECT_EQ(text, reference) << file.name;
    }
}

// Nesting depths that skip a level: the reference program shows nothing of this file, this
// reader keeps every cell's text in order.
TEST(RtfCorpus, TableWithSkippedNestingLevelKeepsItsText) {
    const std::string path = testing_support::CorpusPath("rtf") + "/pandoc/table_nested_malformed_itap.rtf";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no corpus file " << path;
    rtf_testing::FixedFonts fonts;
    const std::string bytes = testing_support::ReadFile(path);
    TDoc doc(true);
    OpenContext open(doc, bytes.data(), bytes.size());
    ASSERT_TRUE(ReadRtf(open));
    RunPostLoadFixUps(open);
    EXPECT_EQ(Normalize(DocumentText(doc)), "Parent before Child at skipped level Parent after Outer cell");
}

// Damaged and hostile files: each is refused or loads, without a crash or a hang.
TEST(RtfCorpus, DamagedFilesLoadOrFailCleanly) {
    const std::string root = testing_support::CorpusPath("bad");
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no corpus at " << root;
    rtf_testing::FixedFonts fonts;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".rtf")
            continue;
        ++files;
        const std::string bytes = testing_support::ReadFile(entry.path().string());
        TDoc doc(true);
        OpenContext open(doc, bytes.data(), bytes.size());
        ReadRtf(open);
        open.closeUnterminatedRows = true;
        RunPostLoadFixUps(open);
        EXPECT_GE(doc.ParagraphCount(), 1) << entry.path();
    }
    EXPECT_GT(files, 0);
}
