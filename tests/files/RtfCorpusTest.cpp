// Real RTF written by other programs, read in place from the shared corpus: every file loads,
// and the files whose features this reader covers give the text of their reference beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "platform/testing/Testing.h"
#include "RtfTestSupport.h"

using namespace files;
using namespace model;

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

// White space is dropped altogether: the reference texts come from a program that wraps long
// words and table cells with breaks of its own.
std::string Normalize(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
            out += c;
    return out;
}

std::string DocumentText(TDoc& doc) {
    std::u16string text;
    // Note numbers show as the layout numbers them: in order, in the text and in each story.
    int noteNumbers[Story::Count] = {};
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        TPar& par = *doc.Paragraph(i);
        const std::u16string& wide = par.WideText();
        for (std::size_t k = 0; k < wide.size(); ++k) {
            if (par.PlainText().Data()[k] == CharCode::NoteNumber) {
                text += Utf8ToWide(std::to_string(++noteNumbers[doc.GetStoryOfParagraph(i)]));
                continue;
            }
            // Characters that only this program's tags carry come from the tag itself.
            char16_t c = VisibleUnit(par.PlainText().Data()[k] < 32 ? par.PlainText().Data()[k] : wide[k]);
            if (par.PlainText().Data()[k] == CharCode::WideChar)
                c = wide[k];
            if (c && c != u'\u00AD')  // a soft hyphen shows nothing
                text += c;
        }
    }
    return WideToUtf8(text);
}

struct CorpusFile {
    const char* name;
    bool compared;  // false: loads, but the reference needs the later destinations
};

// Compared: text, formatting, Unicode, hex characters, tables, and fonts whose character sets
// have single-byte code pages, footnotes with their numbers. Not compared: double-byte text
// (Japanese, Chinese), list numbers (their destinations come later),
// hidden text and capitals the reference renders (formatting), rows with fewer cell
// definitions than cells, which the reference cuts short and this reader widens (table_simple),
// zero-width spaces the reference drops (testUnicode), and a reference that stops after the
// first character of its last line (testNegativeUnicode).
const CorpusFile kCorpus[] = {
    {"libreoffice/bin-skipping.rtf", true},
    {"libreoffice/copypaste-footnote.rtf", true},
    {"libreoffice/invalid-hex.rtf", true},
    {"pandoc/bookmark.rtf", true},
    {"pandoc/footnote.rtf", true},
    {"pandoc/formatting.rtf", false},
    {"pandoc/heading.rtf", true},
    {"pandoc/link.rtf", true},
    {"pandoc/list_complex.rtf", false},
    {"pandoc/list_simple.rtf", false},
    {"pandoc/table_error_codes.rtf", true},
    {"pandoc/table_nested.rtf", false},
    {"pandoc/table_nested_malformed_itap.rtf", false},
    {"pandoc/table_simple.rtf", false},
    {"pandoc/unicode.rtf", true},
    {"rtfparserkit/test10001Encoding.rtf", false},
    {"rtfparserkit/test10007Encoding.rtf", true},
    {"rtfparserkit/test874Encoding.rtf", true},
    {"rtfparserkit/testDefaultEncodingParse.rtf", true},
    {"rtfparserkit/testEncodingParse.rtf", true},
    {"rtfparserkit/testGitHubIssue6.rtf", false},
    {"rtfparserkit/testHex.rtf", true},
    {"rtfparserkit/testJapaneseJisEncoding.rtf", false},
    {"rtfparserkit/testJapaneseJisEncodingTwoFonts.rtf", false},
    {"rtfparserkit/testJapaneseUtf8Encoding.rtf", true},
    {"rtfparserkit/testKoreanEncoding.rtf", true},
    {"rtfparserkit/testNecCharacters.rtf", false},
    {"rtfparserkit/testNegativeUnicode.rtf", false},
    {"rtfparserkit/testSpecialChars.rtf", true},
    {"rtfparserkit/testStyles.rtf", true},
    {"rtfparserkit/testTurkishEncoding.rtf", true},
    {"rtfparserkit/testUnicode.rtf", false},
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
        const std::string reference = testing_support::ReadFile(path + ".ref.txt");
        EXPECT_EQ(Normalize(DocumentText(doc)), Normalize(reference)) << file.name;
    }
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
