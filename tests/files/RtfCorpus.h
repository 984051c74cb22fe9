// The RTF files of the shared corpus with what their text is compared against: the reader's
// own test reads them bare, the program's test opens them as a user does, and both compare
// them here.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CorpusText.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

namespace rtf_corpus {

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
inline const CorpusFile kCorpus[] = {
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

// Compares the document read from the file with the file's reference, as the row says.
inline void ExpectMatchesReference(const CorpusFile& file, const std::string& path, model::TDoc& doc) {
    constexpr auto Normalize = corpus_text::NormalizeWords;
    std::string text = Normalize(corpus_text::DocumentText(doc));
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

}  // namespace rtf_corpus
