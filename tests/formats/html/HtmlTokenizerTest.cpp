// The clipboard framing, the element tree, character references and white space, seen through
// what a paste puts into the document.
#include <gtest/gtest.h>

#include <string>

#include "formats/html/HtmlTokenizer.h"
#include "HtmlTestSupport.h"

using html_testing::Paste;
using html_testing::PasteBytes;
using html_testing::Body;

namespace {

TEST(HtmlClipboard, FramingDecidesWhereTheHtmlStarts) {
    const struct { std::string bytes; std::string text; } cases[] = {
        {"<p>no header</p>", ""},
        {"Version:0.9\r\nStartHTML:\r\n<p>no digits</p>", ""},
        {"StartHTML:999\r\n<p>beyond</p>", ""},
        {std::string("StartHTML:50\r\n\0", 15) + std::string(60, 'x'), ""},  // the NUL ends the data first
        {"StartHTML:14\r\n<p>here</p>", "here"},
        {std::string("StartHTML:14\r\n<p>a</p>\0<p>b</p>", 31), "a"},
    };
    for (const auto& c : cases) {
        auto pasted = PasteBytes(c.bytes);
        EXPECT_TRUE(pasted.ok);
        EXPECT_EQ(Body(*pasted.doc), c.text) << c.bytes;
    }
    EXPECT_EQ(formats::FindClipboardSourceUrl(
                  reinterpret_cast<const std::uint8_t*>(html_testing::Framed("x", "https://e.org/a").data()), 80),
              u"https://e.org/a");
}

TEST(HtmlClipboard, TreeReferencesAndWhiteSpace) {
    const struct { const char* html; const char* text; } cases[] = {
        // Implied ends.
        {"<p>a<div>b</div>", "a\nb"},
        {"<p>a<table><tr><td>b</table>", "a\nb|/"},
        {"<p>a<ul><li>b</ul>", "a\nb"},
        {"<p>a<h2>b</h2>", "a\nb"},
        {"<ul><li>a<li>b</ul>", "a\nb"},
        {"<dl><dt>a<dd>b<dt>c</dl>", "a\nb\nc"},
        {"<table><tr><td>a<td>b<tr><td>c</table>", "a|b|/c|/"},
        {"<b>a</i>b</b>", "ab"},                // an end tag of nothing open is ignored
        {"<x-y>a</x-y><q2>b</q2>", "ab"},        // unknown tags are elements like others
        // References.
        {"&amp; &#169; &#x41;", "& © A"},
        {"&foo; &#31; &#x110000; &amp", "&foo; &#31; &#x110000; &amp"},
        {"&lt;b&gt;&nbsp;", "<b><~>"},
        // White space.
        {"<p>one\r\ntwo\nthree</p>", "one two three"},
        {"<p>  a  \t  b  </p><p> c </p>", "a b\nc"},
        {"<p>a <b> b </b> c</p>", "a b c"},
        {"<p>a <br> b</p>", "a<br>b"},
        {"<pre>a  b\r\n  c</pre>", "a  b\n  c"},
        {"<!-- <p>hidden</p> --><!DOCTYPE html>x", "x"},
        {"<script>var x = 1;</script>y", "y"},
        // A "<" that begins no tag is text; "/>" closes the element it ends.
        {"a < b <3 c</ d", "a < b <3 c</ d"},
        {"<p>a<br/>b<span/>c</p>", "a<br>bc"},
    };
    for (const auto& c : cases) {
        auto pasted = Paste(c.html);
        EXPECT_TRUE(pasted.ok);
        EXPECT_EQ(Body(*pasted.doc), c.text) << c.html;
    }
}

// The tree keeps its texts in blocks: texts that fill several blocks, and one longer than any
// block, come through whole and in order, their white space rules applied.
TEST(HtmlClipboard, ManyAndLongTextsKeepEveryCharacter) {
    std::string html, expected;
    for (int i = 0; i < 3000; ++i) {
        html += "<p> line " + std::to_string(i) + "\r\n  of  <b>text</b> </p>";
        expected += "line " + std::to_string(i) + " of text\n";
    }
    const std::string longRun(70000, 'a');
    html += "<p>" + longRun + "  " + longRun + "</p><pre> z\r\n  z </pre>";
    expected += longRun + " " + longRun + "\n z\n  z ";
    auto pasted = Paste(html);
    EXPECT_TRUE(pasted.ok);
    EXPECT_EQ(Body(*pasted.doc), expected);
}

TEST(HtmlClipboard, AttributeValuesFollowTheirQuoting) {
    const auto attr = [](const formats::HtmlNode* node, const char* name) {
        std::u16string value;
        return formats::GetHtmlAttr(node, name, value) ? value : u"(none)";
    };
    formats::HtmlTree tree;
    formats::ParseHtml(u"<p title='a b' class=x id=\"c &amp; d\" lang=\"e\"f disabled>", tree);
    const formats::HtmlNode* p = formats::FindHtmlChild(tree.root, formats::HtmlTag::P);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(attr(p, "title"), u"'a");  // single quotes mean nothing: the space ends the value
    EXPECT_EQ(attr(p, "class"), u"x");
    EXPECT_EQ(attr(p, "id"), u"c & d");
    EXPECT_EQ(attr(p, "disabled"), u"");
    // Within double quotes "/", ">" and "=" are the value's; unquoted, a "/" ends the tag only
    // before ">", and spaces around "=" are passed over.
    formats::HtmlTree links;
    formats::ParseHtml(u"<a href=http://e.org/a/b title=\"x > y / z=1\" lang = \"de\"/>after", links);
    const formats::HtmlNode* a = formats::FindHtmlChild(links.root, formats::HtmlTag::A);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(attr(a, "href"), u"http://e.org/a/b");
    EXPECT_EQ(attr(a, "title"), u"x > y / z=1");
    EXPECT_EQ(attr(a, "lang"), u"de");
    EXPECT_EQ(a->FirstChild, nullptr);  // "/>" closed it: the text follows it
}

TEST(HtmlClipboard, Utf8IsDecodedWithoutLosingNeighbours) {
    const struct { std::string html; std::u16string text; } cases[] = {
        {"a\xF0\x9F\x98\x80" "b", u"a\U0001F600b"},  // a surrogate pair: two character tags
        {"a\x80" "bcd", u"a\uFFFDbcd"},              // an invalid byte costs one character
        {"ab\xE2\x82", u"ab\uFFFD\uFFFD"},            // a sequence cut off at the end: nothing past it
    };
    for (const auto& c : cases) {
        auto pasted = Paste(c.html);
        EXPECT_EQ(Body(*pasted.doc), WideToUtf8(c.text));
    }
}

TEST(HtmlClipboard, DeepNestingKeepsTheTextWithinBoundedDepth) {
    std::string html;
    for (int i = 0; i < 10000; ++i)
        html += "<div>";
    html += "deep";
    for (int i = 0; i < 10000; ++i)
        html += "</div>";
    html += "after";
    auto pasted = Paste(html);
    EXPECT_TRUE(pasted.ok);
    EXPECT_EQ(Body(*pasted.doc), "deep\nafter");
}

TEST(HtmlClipboard, StyleSheetsKeepRulesWithBothParts) {
    std::vector<formats::HtmlStyleRule> rules;
    formats::ParseHtmlStyleSheet(u" p , .x { color: red } {orphan} h1{} td{width:5pt", rules);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].selectors, "p , .x");
    EXPECT_EQ(rules[0].declarations, u"color: red");
    EXPECT_EQ(rules[1].selectors, "td");
    EXPECT_EQ(rules[1].declarations, u"width:5pt");
}

}  // namespace
