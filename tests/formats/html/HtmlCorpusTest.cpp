// Real HTML: LibreOffice turns corpus RTF files into HTML pages; each, framed as the clipboard
// frames it, pastes with the text of the RTF file's reference. Where they differ by design the
// rows say so: hidden text is text here, list bullets live in the lists, "&shy;" is no reference
// the reader knows, and one reference breaks words longer than their cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../files/CorpusText.h"
#include "HtmlTestSupport.h"
#include "platform/testing/OutsideTools.h"
#include "platform/testing/Testing.h"

// Compared word by word.
constexpr auto Normalize = corpus_text::NormalizeWords;
using html_testing::Paste;

namespace {

// What a character of the paragraph shows as text: breaks and cell ends as white space.
char16_t Visible(std::uint8_t code, char16_t wide) {
    switch (code) {
    case model::CharCode::ParagraphEnd: case model::CharCode::CellEnd: case model::CharCode::RowEnd:
    case model::CharCode::LineBreak: case model::CharCode::Tab: case model::CharCode::NonBreakingSpace:
        return u' ';
    case model::CharCode::Picture: return 0;
    case model::CharCode::EmDash: return u'\u2014';
    case model::CharCode::EnDash: return u'\u2013';
    default: return code < 32 && code != model::CharCode::WideChar ? 0 : wide;
    }
}

std::string DocumentText(model::TDoc& doc) {
    std::u16string text;
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        model::TPar& par = *doc.Paragraph(i);
        const std::u16string& wide = par.WideText();
        for (std::size_t k = 0; k < wide.size(); ++k) {
            const char16_t c = Visible(par.PlainText().Data()[k], wide[k]);
            // Soft hyphens and zero-width spaces show nothing; the typographic spaces are spaces.
            if (c >= 0x2000 && c <= 0x200A)
                text += u' ';
            else if (c && c != 0x200B && c != 0xAD)
                text += c;
        }
        text += u' ';
    }
    return WideToUtf8(text);
}

struct CorpusPage {
    const char* rtf;
    // Text the page carries and the reference does not show (hidden text).
    std::vector<const char*> notInReference = {};
    // The reference shows capitals and small capitals upper-case: compared without case.
    bool caseless = false;
    // Compared word by word; false where the reference breaks words longer than their cell.
    bool byWords = true;
    // List bullets of the reference: the model keeps them in the list, not in the text.
    std::vector<const char*> onlyInReference = {};
};

std::string Folded(std::string text, const CorpusPage& page) {
    if (page.caseless)
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
    if (!page.byWords)
        std::erase(text, ' ');
    return text;
}

const CorpusPage kPages[] = {
    {"pandoc/formatting.rtf", {"secret"}, true},
    {"pandoc/heading.rtf"},
    {"pandoc/link.rtf"},
    {"pandoc/unicode.rtf"},
    {"pandoc/bookmark.rtf"},
    {"pandoc/table_simple.rtf"},
    {"pandoc/table_error_codes.rtf", {}, false, false},
    {"rtfparserkit/testUnicode.rtf"},
    {"rtfparserkit/testSpecialChars.rtf"},
    {"pandoc/list_simple.rtf", {}, false, true, {"\u2022", "\u2022", "\u2043", "\u2022"}},
    {"pandoc/table_nested.rtf"},
    {"rtfparserkit/testStyles.rtf"},
    {"rtfparserkit/testHex.rtf"},
    {"rtfparserkit/test874Encoding.rtf"},
    {"rtfparserkit/testEncodingParse.rtf"},
    {"rtfparserkit/testJapaneseUtf8Encoding.rtf", {"&shy;"}},
    {"libreoffice/invalid-hex.rtf"},
};

TEST(HtmlCorpus, LibreOfficePagesPasteWithTheirReferenceText) {
    const std::string root = testing_support::CorpusPath("rtf");
    if (!std::filesystem::exists(root) || std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no corpus or no LibreOffice";
    testing_support::TempFolder folder;
    std::vector<std::string> files;
    for (const CorpusPage& page : kPages)
        files.push_back(root + "/" + page.rtf);
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(files, "html", folder.File("out")));
    for (const CorpusPage& page : kPages) {
        const std::filesystem::path rtf = std::filesystem::path(root) / page.rtf;
        const std::string html =
            testing_support::ReadFile(folder.File("out/" + rtf.stem().string() + ".html"));
        ASSERT_FALSE(html.empty()) << page.rtf;
        auto pasted = Paste(html);
        EXPECT_TRUE(pasted.ok) << page.rtf;
        std::string text = Normalize(DocumentText(*pasted.doc));
        for (const char* part : page.notInReference) {
            const std::size_t at = text.find(part);
            ASSERT_NE(at, std::string::npos) << page.rtf << ": " << part;
            text = Normalize(text.erase(at, std::string(part).size()));
        }
        std::string reference = Normalize(testing_support::ReadFile(rtf.string() + ".ref.txt"));
        for (const char* part : page.onlyInReference) {
            const std::size_t at = reference.find(part);
            ASSERT_NE(at, std::string::npos) << page.rtf << ": " << part;
            reference = Normalize(reference.erase(at, std::string(part).size()));
        }
        EXPECT_EQ(Folded(text, page), Folded(reference, page)) << page.rtf;
    }
}

}  // namespace
