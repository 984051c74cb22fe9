// The Word binary files of the shared corpus with what their text and page counts are compared
// against: the reader's own test reads them bare, the program's test opens them as a user does,
// and both compare them here.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../../files/CorpusText.h"
#include "editing/DeleteText.h"
#include "editing/Formatting.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

namespace word_corpus {

struct WordManifestRow {
    std::string path, outcome, pages, features;
};

inline std::vector<WordManifestRow> WordRows() {
    std::vector<WordManifestRow> rows;
    std::ifstream in(testing_support::CorpusPath("MANIFEST.tsv"));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (fields.size() > 7 && (fields[1] == "doc" || fields[1] == "doc6"))
            rows.push_back({fields[0], fields[4], fields[5], fields[7]});
    }
    return rows;
}

// A Word 95 file whose identifier (0xA699) the open flow refuses with a message; the bare reader
// reads it.
inline constexpr std::string_view kRefusedOnOpen = "doc6/poi/Bug51944.doc";

// Tracked deletions are left out of the text; the references show them.
inline const std::pair<const char*, const char*> kDeletedText[] = {
    {"doc/word-extractor/test01.doc", "This text has been deleted, \u273Band should not be included"},
    {"doc/word-extractor/test14.doc", "This text has been deleted, and should not be included"},
    {"doc/wv/supported-revision-features.doc", "I get deleted"},
};

// Files whose reference puts words in another order or spacing than the text has; their words
// are compared as they stand, without white space.
inline const std::pair<const char*, const char*> kLaidOutDifferently[] = {
    {"doc/wv/fastsavedmix.doc", "the reference moves the last word of a large-type line below the next line"},
    {"doc/poi/Lists.doc", "levels without a follower: the test's numbering puts a tab after every number"},
    {"doc/poi/innertable.doc", "the reference reads cells side by side, line by line"},
    {"doc6/poi/word95err.doc", "the reference reads the cells of the header row side by side, line by line"},
};

// Field results the reference recomputed, with the results the file stores (Word's own, which
// the reader keeps): a REF result saved before its bookmark's text changed, with the bookmark's
// paragraph mark; "0" for the paragraph number of an unnumbered paragraph; PAGEREF \p as
// "on page N", "above" or "below" where the reference prints the bare page number.
inline const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> kRecomputedResults = {
    {"doc/wv/supported-hyperlink-features.doc",
     {{"text< I am a particular reference selection bookmark> directly",
       "text< I am a particular reference point bookmark > directly"},
      {"selection bookmark> as a hyperlink", "selection bookmark > as a hyperlink"},
      {"pagenumber with above/below <1>", "pagenumber with above/below <on page 1>"},
      {"reference bookmark with above/below <6>", "reference bookmark with above/below <above>"},
      {"line below me with above/below <6>", "line below me with above/below <below>"},
      {"final bookmark with above/below <7>", "final bookmark with above/below <on page 7>"},
      {"without hyperlink <7>", "without hyperlink <on page 7>"},
      {"number of a bookmark I", "number of a bookmark 0 I"},
      {"with no context I", "with no context 0 I"},
      {"with full context I", "with full context 0 I"}}},
};

// Loaded but not compared, with the reason.
inline const std::pair<const char*, const char*> kWordNotCompared[] = {
    {"doc/wv/wingding.doc", "the reference repeats characters of a line it wraps"},
    {"doc/wv/fields1.doc", "the reference holds date and time field results of its own conversion run"},
    {"doc/poi/FancyFoot.doc", "the reference shows each page's own page number in the footers"},
    {"doc/poi/watermark.doc", "the reference draws tab leaders as dots"},
    {"doc/wv/complex_sections.doc", "the reference lacks letters of the text (\"setion numer\")"},
    {"doc/wv/simpledoc_mix_of_8_and_16_bit_chars.doc", "the reference puts a space before the first trademark sign"},
    {"doc/wv/supported-font-features.doc", "the reference leaves out hidden text"},
    {"doc/wv/supported-footnote-1-features.doc", "the reference shows each page's footnotes at the end of its page"},
    {"doc/wv/supported-footnote-5-features.doc", "the file numbers its footnotes with symbols, the test's numbering in decimal"},
    {"doc/wv/supported-headers-features.doc", "the reference holds field results of its own conversion run"},
    {"doc6/poi/Bug60942.doc", "the reference holds field results of its own conversion run and reads cells side by side"},
    {"doc6/poi/Word6_sections2.doc", "the reference holds field results of its own conversion run"},
    {"doc/word-extractor/test07.doc", "the reference holds field results recomputed by its own program"},
    {"doc/word-extractor/test16.doc", "the reference places text boxes where the page shows them"},
    {"doc/wv/supported-paragraph-features.doc", "the reference reads the text of two columns side by side, line by line"},
    {"doc/wv/russian.doc",
     "the reference numbers a figure caption's sequence field 1 by its own count, where the file stores the result 3"},
    {"doc6/poi/cn.orthodox.www_divenbog_APRIL_30-APRIL.DOC",
     "its header repeats the text's first line and its footer is a page number, which the reference does not show"},
};

// The reference's layout of word95err.doc leaves out two things the file holds, and its page
// count follows from that: the second paragraph is 18 pt by its CHPX (Times New Roman Cyr,
// purple), which the reference sets in the plain 12 pt of Normal; and the third table's first
// cell starts with a column break, a line break inside a table, which the reference drops. The
// file's own reading is checked, then the reference's put over it.
inline void ApplyReferenceReading(model::TDoc& doc, const std::string& path) {
    if (path != "doc6/poi/word95err.doc")
        return;
    constexpr int kSubtitle = 1, kHeadingCell = 194;
    model::CharFormat stored;
    doc.GetCharAttrsInParagraph(kSubtitle, 0, stored);
    EXPECT_EQ(stored[model::CharSlot::Size], 36);
    const model::DocRange subtitle{{kSubtitle, 0, 0, 0}, {kSubtitle, doc.ParLength(kSubtitle), 0, 0}};
    model::CharFormat normal = model::AllMixedCharFormat();
    normal[model::CharSlot::Size] = 24;
    editing::FormatCharacters(doc, nullptr, &subtitle, normal, editing::kFormatNoSelectionRestore);
    const model::TPar& cell = *doc.Paragraph(kHeadingCell);
    ASSERT_EQ(model::GetParFormatAttr(cell.format, model::ParAttr::InTable), 1);
    ASSERT_EQ(cell.PlainText().View().substr(0, 1), std::string(1, static_cast<char>(model::CharCode::LineBreak)));
    editing::DeleteText(doc, model::DocRange{{kHeadingCell, 0, 0, 0}, {kHeadingCell, 1, 0, 0}}, 0);
}

// Header and footer paragraphs are page furniture: the references show them on every page, so
// their text is taken out of the reference wherever it stands.
inline void RemoveHeadersAndFooters(model::TDoc& doc, std::string& expected) {
    for (const std::u16string& text : corpus_text::HeaderFooterTexts(doc)) {
        const std::string furniture = corpus_text::NormalizeWords(WideToUtf8(text));
        if (furniture.empty())
            continue;
        for (std::size_t at = expected.find(furniture); at != std::string::npos; at = expected.find(furniture))
            expected.erase(at, furniture.size());
    }
    expected = corpus_text::NormalizeWords(expected);
}

inline std::string SortedCharacters(std::string text) {
    text = corpus_text::Normalize(text);
    std::sort(text.begin(), text.end());
    return text;
}

// Compares the text of a corpus file's document with its reference, with the allowances above;
// false when the file is not compared.
inline bool ExpectTextMatchesReference(const std::string& relative, model::TDoc& doc) {
    const std::string reference = testing_support::CorpusPath(relative) + ".ref.txt";
    const bool skipped = std::any_of(std::begin(kWordNotCompared), std::end(kWordNotCompared),
                                     [&](const auto& entry) { return relative == entry.first; });
    if (skipped || !std::filesystem::exists(reference))
        return false;
    std::string expected = corpus_text::NormalizeWords(testing_support::ReadFile(reference));
    for (const auto& [file, part] : kDeletedText) {
        if (relative != file)
            continue;
        const std::size_t at = expected.find(part);
        EXPECT_NE(at, std::string::npos) << part;
        if (at != std::string::npos)
            expected.erase(at, std::string(part).size());
        expected = corpus_text::NormalizeWords(expected);
    }
    for (const auto& [file, results] : kRecomputedResults) {
        if (relative != file)
            continue;
        for (const auto& [recomputed, stored] : results) {
            const std::size_t at = expected.find(recomputed);
            EXPECT_NE(at, std::string::npos) << recomputed;
            if (at != std::string::npos)
                expected.replace(at, std::string(recomputed).size(), stored);
        }
    }
    RemoveHeadersAndFooters(doc, expected);
    const std::string actual = corpus_text::NormalizeWords(corpus_text::DocumentText(doc));
    const bool reordered = std::any_of(std::begin(kLaidOutDifferently), std::end(kLaidOutDifferently),
                                       [&](const auto& entry) { return relative == entry.first; });
    if (reordered)
        EXPECT_EQ(SortedCharacters(actual), SortedCharacters(expected)) << relative;
    else
        EXPECT_EQ(actual, expected) << relative;
    return true;
}

// Paginates the document in Print Layout and compares its page count with the reference's:
// exactly up to two pages, one more or less beyond.
inline void ExpectPagesOfReference(const WordManifestRow& row, model::TDoc& doc) {
    ApplyReferenceReading(doc, row.path);
    doc.CompletePagination();
    EXPECT_TRUE(doc.PaginatedToEnd()) << row.path;
    const int pages = std::stoi(row.pages);
    if (pages <= 2)
        EXPECT_EQ(doc.pages.Count(), pages) << row.path;
    else
        EXPECT_NEAR(doc.pages.Count(), pages, 1) << row.path;
    doc.DiscardLayout();
}

}  // namespace word_corpus
