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
#include "RtfCorpus.h"
#include "RtfTestSupport.h"

using namespace files;
using namespace model;
using corpus_text::DocumentText;
// Compared word by word.
constexpr auto Normalize = corpus_text::NormalizeWords;

using rtf_corpus::CorpusFile;
using rtf_corpus::kCorpus;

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
        rtf_corpus::ExpectMatchesReference(file, path, doc);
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
