// The ODT files of the shared corpus with what their text and page counts are compared against:
// the reader's own tests open them through the open flow, the program's test opens them as a
// user does, and both compare them here.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../files/CorpusText.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

namespace odt_corpus {

struct OdtManifestRow {
    std::string path, outcome, features;
    int pages = 0;
};

inline std::vector<OdtManifestRow> OdtRows() {
    std::vector<OdtManifestRow> rows;
    std::istringstream lines(testing_support::ReadFile(testing_support::CorpusPath("MANIFEST.tsv")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');)
            fields.push_back(field);
        if (fields.size() < 8 || fields[1] != "odt")
            continue;
        rows.push_back({fields[0], fields[4], fields[7], fields[5] == "-" ? 0 : std::atoi(fields[5].c_str())});
    }
    return rows;
}

// How a file's text is compared with its reference.
enum class Compare {
    Words,      // word by word
    Letters,    // without white space: the reference's layout splits or joins words
    NoLeaders,  // without white space and tab leaders: the reference draws leaders as characters
    AnyOrder,   // the same words in any order: the reference lays rotated or raised text elsewhere
    Skipped,    // not compared (the reason is given)
};

struct Difference {
    Compare compare = Compare::Words;
    std::vector<const char*> onlyInReference = {};  // taken out of the reference once each
    std::vector<const char*> onlyInOurs = {};       // taken out of our text once each
};

// Where this reader and the reference differ by design:
// - the reference recomputes field results (referenceToListItem) and shows deleted tracked text
//   struck through (trackedChanges);
// - LibreOffice numbers the items of a list style without levels, and restarts a list at an
//   item's own start value; neither is read (continueNumbering, numberedList, startValue);
// - the model keeps no hidden or conditional text and no hidden sections, and capitalises no
//   words (hiddenOrConditionalText, sectionAttribute-2, textTransformations);
// - line numbers are page furniture of the reference (lineNumbering, lineNumberStartValue);
// - right-to-left, vertical and rotated layouts reorder the reference's text (writingMode,
//   textRotationScale) and lines of a fixed height below the font's overlap and join words there
//   (fixedLineHeight);
// - pandoc leaves out a table header with merged cells (tableWithSpans).
inline const std::map<std::string, Difference> kDifferences = {
    {"odt/pandoc/referenceToListItem.odt", {Compare::Words, {"item 1."}, {"item 1.."}}},
    {"odt/pandoc/tableWithSpans.odt", {Compare::Words, {}, {"H1 Rowspan 2 H1-2 H1-3 H2-2/3"}}},
    {"odt/pandoc/trackedChanges.odt", {Compare::Words, {"deleted"}}},
    {"odt/ucf/ucf-continueNumbering.odt", {Compare::Skipped}},
    {"odt/ucf/ucf-numberedList.odt", {Compare::Skipped}},
    {"odt/ucf/ucf-startValue.odt", {Compare::Skipped}},
    {"odt/ucf/ucf-hiddenOrConditionalText.odt", {Compare::Skipped}},
    {"odt/ucf/ucf-sectionAttribute-2.odt", {Compare::Skipped}},
    {"odt/ucf/ucf-textTransformations.odt", {Compare::Skipped}},
    {"odt/ucf/ucf-lineNumbering.odt", {Compare::Skipped}},
    {"odt/ucf/ucf-lineNumberStartValue.odt", {Compare::Skipped}},
    {"odt/ucf/ucf-writingMode.odt", {Compare::Skipped}},
    {"odt/ucf/ucf-delimiterCharacter.odt", {Compare::Letters}},
    {"odt/ucf/ucf-tabType.odt", {Compare::Letters}},
    {"odt/ucf/ucf-dropCapsDistance.odt", {Compare::Letters}},
    {"odt/ucf/ucf-dropCapsLength.odt", {Compare::Letters}},
    {"odt/ucf/ucf-dropCapsLines.odt", {Compare::Letters}},
    {"odt/ucf/ucf-dropCapsTextStyle.odt", {Compare::Letters}},
    {"odt/ucf/ucf-letterSpacing.odt", {Compare::Letters}},
    {"odt/ucf/ucf-textAutospace.odt", {Compare::Letters}},
    {"odt/ucf/ucf-punctuationWrap.odt", {Compare::Letters}},
    {"odt/ucf/ucf-leaderColor.odt", {Compare::NoLeaders}},
    {"odt/ucf/ucf-leaderText.odt", {Compare::NoLeaders}},
    {"odt/ucf/ucf-leaderTextStyle.odt", {Compare::NoLeaders}},
    {"odt/ucf/ucf-leaderWidth.odt", {Compare::NoLeaders}},
    {"odt/ucf/ucf-lineThroughText.odt", {Compare::NoLeaders}},
    {"odt/ucf/ucf-lineThroughTextStyle-text.odt", {Compare::NoLeaders}},
    {"odt/ucf/ucf-textPosition.odt", {Compare::AnyOrder}},
    {"odt/ucf/ucf-textRotationAngle.odt", {Compare::AnyOrder}},
    {"odt/ucf/ucf-fixedLineHeight.odt", {Compare::Skipped}},
    {"odt/ucf/ucf-textRotationScale.odt", {Compare::Skipped}},
};

// Pandoc's plain text draws table rules and marks captions with words of rule characters.
inline std::string WithoutTableRules(const std::string& text) {
    std::istringstream words(text);
    std::string out;
    for (std::string word; words >> word;)
        if (word.find_first_not_of("-+|=:") != std::string::npos)
            out += (out.empty() ? "" : " ") + word;
    return out;
}

// Runs of five or more of one character (leaders, strike-through drawn as text) taken out.
inline std::string WithoutLeaders(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i;
        while (j < text.size() && text[j] == text[i])
            ++j;
        if (j - i < 5)
            out.append(text, i, j - i);
        i = j;
    }
    return out;
}

inline std::string SortedWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    std::sort(words.begin(), words.end());
    std::string out;
    for (const std::string& word : words)
        out += word + " ";
    return out;
}

// Compares the text of a corpus file's document with its reference, with the allowances above;
// a difference is added to mismatched. False when the file is not compared.
inline bool CompareWithReference(const OdtManifestRow& row, model::TDoc& doc, std::vector<std::string>& mismatched) {
    const std::string path = testing_support::CorpusPath(row.path);
    const bool tables = row.features.find("tables") != std::string::npos;
    const std::string referencePath = path + (tables ? ".pandoc.txt" : ".ref.txt");
    if (!std::filesystem::exists(referencePath))
        return false;
    const auto known = kDifferences.find(row.path);
    const Difference difference = known == kDifferences.end() ? Difference{} : known->second;
    if (difference.compare == Compare::Skipped)
        return false;
    std::string reference = corpus_text::NormalizeWords(testing_support::ReadFile(referencePath));
    // Headers and footers are page furniture: the reference shows them on every page.
    for (int p = doc.GetStoryStart(model::Story::HeadersFooters);
         doc.StoryCount(model::Story::HeadersFooters) > 0 && p <= doc.GetStoryEnd(model::Story::HeadersFooters); ++p) {
        std::u16string visible = doc.Paragraph(p)->WideText();
        std::replace_if(visible.begin(), visible.end(), [](char16_t c) { return c < 32; }, u' ');
        const std::string furniture = corpus_text::NormalizeWords(WideToUtf8(visible));
        for (std::size_t at; !furniture.empty() && (at = reference.find(furniture)) != std::string::npos;)
            reference.erase(at, furniture.size());
    }
    std::string text = corpus_text::NormalizeWords(corpus_text::DocumentText(doc));
    reference = corpus_text::NormalizeWords(tables ? WithoutTableRules(reference) : reference);
    const auto takeOut = [&](std::string& from, const std::vector<const char*>& parts) {
        for (const char* part : parts) {
            const std::size_t at = from.find(part);
            EXPECT_NE(at, std::string::npos) << row.path << ": " << part;
            if (at != std::string::npos)
                from.erase(at, std::string_view(part).size());
        }
        from = corpus_text::NormalizeWords(from);
    };
    takeOut(reference, difference.onlyInReference);
    takeOut(text, difference.onlyInOurs);
    if (difference.compare == Compare::Letters || difference.compare == Compare::NoLeaders) {
        std::erase(text, ' ');
        std::erase(reference, ' ');
    }
    if (difference.compare == Compare::NoLeaders)
        reference = WithoutLeaders(reference);
    if (difference.compare == Compare::AnyOrder) {
        text = SortedWords(text);
        reference = SortedWords(reference);
    }
    if (text != reference) {
        const auto diff = std::mismatch(text.begin(), text.end(), reference.begin(), reference.end());
        const std::size_t at = static_cast<std::size_t>(diff.first - text.begin());
        const std::size_t from = at > 40 ? at - 40 : 0;
        mismatched.push_back(row.path + "\n  ours: ..." + text.substr(from, 100) + "\n  ref:  ..." +
                             reference.substr(from, 100));
    }
    return true;
}

// Files without tables keep the reference's page count; sectionAttribute-2 is longer here by its
// hidden sections, which the model shows.
inline bool PageCountCompared(const OdtManifestRow& row) {
    return row.outcome == "loads" && !row.path.starts_with("bad/") && row.features.find("tables") == std::string::npos &&
           row.pages > 0 && row.path != "odt/ucf/ucf-sectionAttribute-2.odt";
}

// Paginates the document in Print Layout; a page count other than the reference's is added to
// differing.
inline void ComparePages(const OdtManifestRow& row, model::TDoc& doc, std::vector<std::string>& differing) {
    doc.CompletePagination();
    EXPECT_TRUE(doc.PaginatedToEnd()) << row.path;
    if (doc.pages.Count() != row.pages)
        differing.push_back(row.path + ": " + std::to_string(doc.pages.Count()) + " pages, reference " +
                            std::to_string(row.pages));
    doc.DiscardLayout();
}

}  // namespace odt_corpus
