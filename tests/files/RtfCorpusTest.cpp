// Real RTF written by other programs, read in place from the shared corpus: every file loads,
// and the files whose features this reader covers give the text of their reference beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/RtfReader.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "platform/testing/Testing.h"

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
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        TPar& par = *doc.Paragraph(i);
        const std::u16string& wide = par.WideText();
        for (std::size_t k = 0; k < wide.size(); ++k) {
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
// have single-byte code pages. Not compared: double-byte text (Japanese, Chinese), footnotes,
// list numbers and pictures (their destinations come later),
// hidden text and capitals the reference renders (formatting), rows with fewer cell
// definitions than cells, which the reference cuts short and this reader widens (table_simple),
// zero-width spaces the reference drops (testUnicode), and a reference that stops after the
// first character of its last line (testNegativeUnicode).
const CorpusFile kCorpus[] = {
    {"libreoffice/bin-skipping.rtf", true},
    {"libreoffice/copypaste-footnote.rtf", false},
    {"libreoffice/invalid-hex.rtf", true},
    {"pandoc/bookmark.rtf", true},
    {"pandoc/footnote.rtf", false},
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
    // A fixed set of installed families: the files' own fonts are added with their character
    // sets, which decide how their bytes read.
    FontManagerSetup setup;
    setup.enumerateFamilies = [] {
        return std::vector<TFontFamily>{{u"Arial", 0, 0, false}, {u"Symbol", 2, 0, false}, {u"Times New Roman", 0, 0, false}};
    };
    setup.enumerateVectorFonts = [] { return std::vector<std::pair<std::u16string, std::int32_t>>{}; };
    TFontManager fonts(setup);
    FontManager = &fonts;
    struct Unset {
        ~Unset() { FontManager = nullptr; }
    } unset;
    for (const CorpusFile& file : kCorpus) {
        const std::string path = root + "/" + file.name;
        const std::string bytes = testing_support::ReadFile(path);
        TDoc doc(true);
        OpenContext open(doc, bytes.data(), bytes.size());
        EXPECT_TRUE(ReadRtf(open)) << file.name;
        if (!file.compared)
            continue;
        const std::string reference = testing_support::ReadFile(path + ".ref.txt");
        EXPECT_EQ(Normalize(DocumentText(doc)), Normalize(reference)) << file.name;
    }
}
