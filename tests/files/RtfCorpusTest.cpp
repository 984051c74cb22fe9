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
using corpus_text::DocumentText;
// Compared word by word.
constexpr auto Normalize = corpus_text::NormalizeWords;

namespace {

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
//   number yet; we show that level's start number 1, the reference "%".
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
    {"rtfparserkit/test10001Encoding.rtf", true, {"1."}, {"%"}},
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
