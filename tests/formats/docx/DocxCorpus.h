// The DOCX files of the shared corpus with what their text and page counts are compared against:
// the reader's own tests read them bare, the program's test opens them as a user does, and both
// compare them here.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../files/CorpusText.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

namespace docx_corpus {

struct ManifestRow {
    std::string path, outcome;
    int pages = 0;  // 0 where the manifest gives none
};

inline std::vector<ManifestRow> DocxRows(const std::string& prefix) {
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
        std::string pages;
        std::getline(fields, pages, '\t');
        row.pages = std::atoi(pages.c_str());
        if (row.path.starts_with(prefix) && row.path.ends_with(".docx"))
            rows.push_back(row);
    }
    return rows;
}

// Header and footer paragraphs are page furniture: the references show them on every page.
inline std::vector<std::string> HeaderFooterTexts(model::TDoc& doc) {
    std::vector<std::string> texts;
    for (const std::u16string& text : corpus_text::HeaderFooterTexts(doc))
        if (std::string normalized = corpus_text::Normalize(WideToUtf8(text)); !normalized.empty())
            texts.push_back(std::move(normalized));
    return texts;
}

inline void RemoveAll(std::string& from, const std::string& part) {
    for (std::size_t at = from.find(part); at != std::string::npos; at = from.find(part))
        from.erase(at, part.size());
}

// Files whose text is compared with exceptions: text the reference shows that the model does not
// hold (tracked deletions, which the reader leaves out) is taken out of the reference once.
struct TextException {
    const char* path;
    std::vector<const char*> onlyInReference;
};
inline const TextException kExceptions[] = {
    {"docx/pandoc/track_changes_deletion.docx", {"n excessively modified"}},
    {"docx/word-extractor/test01.docx", {"This text has been deleted, \u273B and should not be included"}},
    {"docx/word-extractor/test14.docx", {"This text has been deleted, and should not be included"}},
};

// Loaded but not compared, with the reason.
inline const std::pair<const char*, const char*> kNotCompared[] = {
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

// The reference's program starts the endnotes at the end of the document on a page of their own;
// this program's layout lets them follow the text.
inline bool EndnotesOnTheirOwnPage(const std::string& path) {
    return path == "docx/pandoc/notes.docx" || path == "docx/poi/endnotes.docx" || path == "docx/word-extractor/test13.docx";
}

// Compares the text of a corpus file's document with its reference, with the allowances above;
// false when the file is not compared.
inline bool ExpectTextMatchesReference(const std::string& relative, model::TDoc& doc) {
    const std::string reference = testing_support::CorpusPath(relative) + ".ref.txt";
    const bool skipped = std::any_of(std::begin(kNotCompared), std::end(kNotCompared),
                                     [&](const auto& entry) { return relative == entry.first; });
    if (skipped || !std::filesystem::exists(reference))
        return false;
    std::string text = corpus_text::Normalize(corpus_text::DocumentText(doc));
    // The reference draws check-box form fields as controls that leave no text behind.
    for (const char* box : {"\u2610", "\u2612"})
        RemoveAll(text, box);
    std::string expected = corpus_text::Normalize(testing_support::ReadFile(reference));
    for (const std::string& furniture : HeaderFooterTexts(doc))
        RemoveAll(expected, furniture);
    for (const TextException& exception : kExceptions) {
        if (relative != exception.path)
            continue;
        for (const char* part : exception.onlyInReference) {
            const std::size_t at = expected.find(corpus_text::Normalize(part));
            EXPECT_NE(at, std::string::npos) << relative << ": " << part;
            if (at != std::string::npos)
                expected.erase(at, corpus_text::Normalize(part).size());
        }
    }
    EXPECT_EQ(text, expected) << relative;
    return true;
}

// Paginates the document in Print Layout and compares its page count with the reference's:
// exactly up to two pages, one more or less beyond.
inline void ExpectPagesOfReference(const std::string& relative, int pages, model::TDoc& doc) {
    doc.CompletePagination();
    EXPECT_TRUE(doc.PaginatedToEnd()) << relative;
    if (EndnotesOnTheirOwnPage(relative))
        EXPECT_EQ(doc.pages.Count(), pages - 1) << relative;
    else if (pages <= 2)
        EXPECT_EQ(doc.pages.Count(), pages) << relative;
    else
        EXPECT_NEAR(doc.pages.Count(), pages, 1) << relative;
    doc.DiscardLayout();
}

}  // namespace docx_corpus
