// Real DOCX files written by other programs, read from the shared corpus: every file that the
// manifest says loads opens, and its text equals its reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../files/CorpusText.h"
#include "DocxTestSupport.h"

namespace {

struct ManifestRow {
    std::string path, outcome;
};

std::vector<ManifestRow> DocxRows(const std::string& prefix) {
    std::vector<ManifestRow> rows;
    std::ifstream in(testing_support::CorpusPath("MANIFEST.tsv"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ManifestRow row;
        std::string format, source, licence;
        std::getline(fields, row.path, '\t');
        std::getline(fields, format, '\t');
        std::getline(fields, source, '\t');
        std::getline(fields, licence, '\t');
        std::getline(fields, row.outcome, '\t');
        if (row.path.starts_with(prefix) && row.path.ends_with(".docx"))
            rows.push_back(row);
    }
    return rows;
}

// Header and footer paragraphs are page furniture: the references show them on every page.
std::vector<std::string> HeaderFooterTexts(model::TDoc& doc) {
    std::vector<std::string> texts;
    const int first = doc.GetStoryStart(model::Story::HeadersFooters);
    const int last = doc.GetStoryEnd(model::Story::HeadersFooters);
    for (int i = first; i <= last && i < doc.ParagraphCount(); ++i) {
        model::TPar& par = *doc.Paragraph(i);
        const std::u16string& wide = par.WideText();
        std::u16string text;
        const std::vector<bool> caps = corpus_text::CapitalChars(par);
        for (std::size_t k = 0; k < wide.size(); ++k) {
            const std::uint8_t code = par.PlainText().Data()[k];
            const char16_t c = code >= 32 || code == model::CharCode::WideChar ? wide[k] : corpus_text::VisibleUnit(code);
            if (c)
                text += k < caps.size() && caps[k] ? UpperCaseW(std::u16string(1, c)) : std::u16string(1, c);
        }
        const std::string normalized = corpus_text::Normalize(WideToUtf8(text));
        if (!normalized.empty())
            texts.push_back(normalized);
    }
    return texts;
}

void RemoveAll(std::string& from, const std::string& part) {
    for (std::size_t at = from.find(part); at != std::string::npos; at = from.find(part))
        from.erase(at, part.size());
}

}  // namespace

// Files whose text is compared with exceptions: text the reference shows that the model does not
// hold (tracked deletions, which the reader leaves out) is taken out of the reference once.
struct TextException {
    const char* path;
    std::vector<const char*> onlyInReference;
};
const TextException kExceptions[] = {
    {"docx/pandoc/track_changes_deletion.docx", {"n excessively modified"}},
    {"docx/word-extractor/test01.docx", {"This text has been deleted, \u273B and should not be included"}},
    {"docx/word-extractor/test14.docx", {"This text has been deleted, and should not be included"}},
};

// Loaded but not compared, with the reason.
const std::pair<const char*, const char*> kNotCompared[] = {
    {"docx/pandoc/pageref.docx", "the reference draws tab leaders as dots"},
    {"docx/pandoc/sdt_elements.docx", "the reference breaks words in narrow cells"},
    {"docx/pandoc/table_header_rowspan.docx", "the reference shows a merged cell's text in its middle row"},
    {"docx/pandoc/table_with_list_cell.docx", "the reference reads cells side by side, line by line"},
    {"docx/pandoc/tables.docx", "the reference reads cells side by side, line by line"},
    {"docx/poi/IllustrativeCases.docx", "the reference reads cells side by side, line by line"},
    {"docx/poi/form_footnotes.docx", "the reference places framed paragraphs where the page shows them"},
    {"docx/word-extractor/test16.docx", "the reference places text boxes where the page shows them"},
    {"docx/poi/FancyFoot.docx", "the reference shows each page's own page number in the footers"},
    {"docx/poi/PageSpecificHeadFoot.docx", "the reference shows the header's bracketed text apart from its date field"},
    {"docx/poi/NumberingWOverrides.docx", "level overrides that restart numbering are left to the list engine"},
    {"docx/word-extractor/test07.docx", "field results recomputed by the reference's program"},
};

TEST(DocxCorpus, LoadingFilesOpenAndMatchTheirReference) {
    if (!std::filesystem::exists(testing_support::CorpusPath("docx")))
        GTEST_SKIP() << "no corpus";
    int compared = 0;
    for (const ManifestRow& row : DocxRows("docx/")) {
        if (row.outcome != "loads")
            continue;
        docx_testing::DocxReading reading;
        const std::string path = testing_support::CorpusPath(row.path);
        EXPECT_TRUE(reading.ReadFile(path)) << row.path;
        const std::string reference = path + ".ref.txt";
        const bool skipped = std::any_of(std::begin(kNotCompared), std::end(kNotCompared),
                                         [&](const auto& entry) { return row.path == entry.first; });
        if (skipped || !std::filesystem::exists(reference))
            continue;
        ++compared;
        std::string text = corpus_text::Normalize(corpus_text::DocumentText(*reading.doc));
        // The reference draws check-box form fields as controls that leave no text behind.
        for (const char* box : {"\u2610", "\u2612"})
            RemoveAll(text, box);
        std::string expected = corpus_text::Normalize(testing_support::ReadFile(reference));
        for (const std::string& furniture : HeaderFooterTexts(*reading.doc))
            RemoveAll(expected, furniture);
        for (const TextException& exception : kExceptions) {
            if (row.path != exception.path)
                continue;
            for (const char* part : exception.onlyInReference) {
                const std::size_t at = expected.find(corpus_text::Normalize(part));
                ASSERT_NE(at, std::string::npos) << row.path << ": " << part;
                expected.erase(at, corpus_text::Normalize(part).size());
            }
        }
        EXPECT_EQ(text, expected) << row.path;
    }
    EXPECT_GE(compared, 55);
}
