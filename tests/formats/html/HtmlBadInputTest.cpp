// Hostile and broken clipboard HTML: every piece reads without a fault, keeps the text it can
// and stays within bounded time and memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HtmlTestSupport.h"
#include "platform/testing/Testing.h"

using html_testing::Body;
using html_testing::Paste;
using html_testing::PasteBytes;

namespace {

// Joins the given number of copies of the piece; zero gives an empty string. The count must not be
// negative, since the cast would turn it into an enormous size for the reserve.
std::string Repeat(const std::string& piece, int times) {
    std::string out;
    // One allocation covers the whole result: 50000 copies of the 12-byte "<b><i><span>" take
    // 600000 bytes.
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(HtmlBadInput, HostilePiecesReadWhatTheyCan) {
    // Where nesting is tested, the expected word comes after the last opening tag, so finding it
    // shows the reader got through the full depth. In the "references" row "&amp;amp;" is resolved
    // once, to "&amp;", and the malformed numbers stay as written. Taken literally, the "wide
    // rows" cells would span about 500 million columns.
    const struct { const char* what; std::string html; std::string contains; } cases[] = {
        {"nested inline elements", Repeat("<b><i><span>", 50000) + "deep", "deep"},
        {"nested tables", Repeat("<table><tr><td>", 5000) + "cell", "cell"},
        {"nested lists", Repeat("<ul><li>", 5000) + "item", "item"},
        {"nested quotes", Repeat("<q>", 5000) + "said", "said"},
        {"nested links", Repeat("<a href=x>", 5000) + "link", "link"},
        {"a huge attribute", "<p title=\"" + std::string(4 << 20, 'a') + "\">after</p>", "after"},
        {"a huge unquoted style", "<p style=" + Repeat("color:red;", 200000) + ">styled</p>", "styled"},
        {"many unknown tags", Repeat("<t1><t2 a=b></t3>", 100000) + "tags", "tags"},
        {"many ids", Repeat("<span id=a>", 20000) + "ids", "ids"},
        {"unterminated tag", "text<p class=\"open", "text"},
        {"unterminated comment", "before<!-- never ends", "before"},
        {"references", "&amp;amp; &#; &#x; &#99999999999; &#65", "&amp; &#; &#x; &#99999999999; &#65"},
        {"wide rows", "<table><tr>" + Repeat("<td colspan=999999>c", 500) + "</table>", "c"},
        {"tall spans", "<table>" + Repeat("<tr><td rowspan=999999>r<td>s", 2000) + "</table>", "s"},
        {"sizes", Repeat("<span style=\"font-size:1000%\">", 200) + "big" +
                      Repeat("<span style=\"font-size:0.0001em\">", 200) + "small", "small"},
        {"lengths", "<p style=\"margin:1e300in;text-indent:-99999999999in;line-height:1e308\">len</p>", "len"},
    };
    for (const auto& c : cases) {
        auto pasted = Paste(c.html);
        EXPECT_TRUE(pasted.ok) << c.what;
        // A substring is enough, so a single surviving "c" satisfies "wide rows".
        EXPECT_NE(Body(*pasted.doc).find(c.contains), std::string::npos) << c.what;
    }
}

TEST(HtmlBadInput, SeedFilesRead) {
    int files = 0;
    // Subfolders are not descended into, and a missing folder throws here.
    for (const auto& entry : std::filesystem::directory_iterator(testing_support::TestDataPath("html"))) {
        auto pasted = PasteBytes(testing_support::ReadFile(entry.path().string()));
        EXPECT_TRUE(pasted.ok) << entry.path();
        ++files;
    }
    // Without this an empty folder would pass with nothing read.
    EXPECT_GT(files, 0);
}

}  // namespace
