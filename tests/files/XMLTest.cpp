/*
 * Checks the XML layer from text to tree and back: whole parses, the pull reader that hands out a
 * body's children one at a time, lookups, building, the node pool, escaping and writing. The
 * reader's behaviour depends on global switches, and attributes of all trees live in shared lists
 * that a node refers to by range, so the fixture resets both around each test. Trees put in roots_
 * are freed by the fixture. The pull reader tests take the whole parse, or a reader over the whole
 * text, as the standard and compare the written-out trees.
 */
#include "files/XML.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "files/XmlReader.h"
#include "files/XmlWriter.h"
#include "files/Zip.h"
#include "framework/Utf8.h"
#include "platform/testing/Testing.h"

namespace {

// Restores the reader's switches and empties the shared attribute lists around each test.
class XmlTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    // Trees are freed first, while the attribute lists their nodes refer to are still filled; only
    // then does Reset empty the lists.
    void TearDown() override {
        for (TXML* root : roots_)
            FreeXmlTree(root);
        Reset();
        DoneZip();
    }
    static void Reset() {
        XmlTrimText = XmlContentNodes = XmlOdtMode = XmlPrettyPrint = false;
        ClearXmlAttrs();
    }
    // The tree belongs to the fixture and stays valid until the test ends. Failed parses return
    // the shared empty node, which is not put in roots_ because no single parse owns it.
    TXML* Parse(std::string_view text) {
        TXML* root = ParseXml(text);
        if (!IsEmptyXmlNode(root))
            roots_.push_back(root);
        return root;
    }
    std::vector<TXML*> roots_;
};

std::u16string AttrOf(const TXML* node, const char* name) {
    std::u16string value = u"<none>";
    XmlGetAttrW(node, name, value);
    return value;
}

TEST_F(XmlTest, TextBetweenChildrenJoinsOrBecomesContentNodes) {
    TXML* p = Parse("<p>one<b/>two</p>");
    EXPECT_EQ(p->Name, "p");
    // Without content nodes the two runs are joined in the parent, and where <b/> stood between
    // them is lost.
    EXPECT_EQ(p->Text, u"onetwo");
    ASSERT_EQ(p->Count(), 1);
    EXPECT_EQ(p->Child(0)->Name, "b");
    EXPECT_EQ(p->Child(0)->Parent, p);

    XmlContentNodes = true;
    p = Parse("<p>one<b/>two</p>");
    // With content nodes on, each run becomes a child named content:qlr in its place among the
    // elements, and the parent's own Text stays empty.
    EXPECT_EQ(p->Text, u"");
    ASSERT_EQ(p->Count(), 3);
    EXPECT_EQ(p->Child(0)->Name, "content:qlr");
    EXPECT_EQ(p->Child(0)->Text, u"one");
    EXPECT_EQ(p->Child(1)->Name, "b");
    EXPECT_EQ(p->Child(2)->Text, u"two");
}

TEST_F(XmlTest, TextDecoding) {
    struct Row {
        const char* name;
        std::string input;
        std::u16string expected;
    };
    // Some literals are split, as in "\x80" "abc", because a hex escape would otherwise take the
    // following a, b and c as further digits. In the 3+3 row, ED A0 BD is U+D83D and ED B8 80 is
    // U+DE00, which together make U+1F600. In the last row E2 and 82 each give a U+FFFD, while the
    // x after them is kept.
    const Row rows[] = {
        {"hex reference, lower-case x", "&#x41;", u"A"},
        {"hex reference, upper-case X dropped", "&#X41;", u""},
        {"decimal reference", "&#66;", u"B"},
        {"reference to a control dropped", "a&#10;b", u"ab"},
        {"reference beyond the BMP", "&#x1F600;", u"\U0001F600"},
        {"reference to a surrogate dropped", "&#xD800;", u""},
        {"predefined entities", "&lt;&gt;&amp;&apos;&quot;", u"<>&'\""},
        {"unknown entity dropped", "a&nbsp;b", u"ab"},
        {"bare ampersand kept", "AT&T rocks", u"AT&T rocks"},
        {"line breaks dropped, tab kept", "a\r\nb\tc", u"ab\tc"},
        {"two- and three-byte UTF-8", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"surrogates as 3+3 bytes", "\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
        {"bad byte becomes U+FFFD alone", "\x80" "abc", u"\uFFFD" "abc"},
        {"truncated sequence keeps what follows", "\xE2\x82x", u"\uFFFD\uFFFDx"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXML* t = Parse("<t>" + row.input + "</t>");
        EXPECT_EQ(t->Text, row.expected);
    }
}

TEST_F(XmlTest, Attributes) {
    // References are decoded inside values too, and spaces around the equals sign are accepted.
    TXML* a = Parse("<a x=\"1 &amp; 2\" empty=\"\" y = \"&#x41;\"/>");
    EXPECT_EQ(AttrOf(a, "x"), u"1 & 2");
    EXPECT_EQ(AttrOf(a, "empty"), u"");
    EXPECT_EQ(AttrOf(a, "y"), u"A");
    EXPECT_EQ(AttrOf(a, "X"), u"<none>");  // names are case-sensitive

    // Single-quoted values are dropped whole, even one holding ">".
    a = Parse("<a x='1'/>");
    EXPECT_FALSE(a->HasAttrs());
    // If the ">" inside the quotes ended the tag, y would be lost and the rest of the tag would
    // turn up in the text.
    a = Parse("<a x='1>2' y=\"v\">t</a>");
    EXPECT_EQ(AttrOf(a, "x"), u"<none>");
    EXPECT_EQ(AttrOf(a, "y"), u"v");
    EXPECT_EQ(a->Text, u"t");
}

TEST_F(XmlTest, TrimmingFollowsXmlSpace) {
    XmlTrimText = true;
    // Covers four cases: trimming by default, preserve on the element itself, preserve inherited
    // from the parent, and default switching trimming on again below a preserve.
    TXML* r = Parse(
        "<r>  <keep xml:space=\"preserve\"> x <in> y </in></keep>"
        "<trim> z </trim><back xml:space=\"preserve\"><off xml:space=\"default\"> w </off></back></r>");
    EXPECT_EQ(r->Text, u"");
    TXML* keep = XmlFindChild(r, "keep");
    EXPECT_EQ(keep->Text, u" x ");
    EXPECT_EQ(XmlFindChild(keep, "in")->Text, u" y ");  // inherited
    EXPECT_EQ(XmlFindChild(r, "trim")->Text, u"z");
    EXPECT_EQ(XmlFindChild(XmlFindChild(r, "back"), "off")->Text, u"w");

    XmlTrimText = false;
    // With the switch off, spaces stay even where no xml:space asks for it.
    EXPECT_EQ(XmlFindChild(Parse("<r><t> z </t></r>"), "t")->Text, u" z ");
}

TEST_F(XmlTest, OdtModeTrimsAllButRunningText) {
    // XmlTrimText stays off here, so the trimming seen below comes from this mode alone.
    XmlOdtMode = true;
    XmlContentNodes = true;
    TXML* body = Parse(
        "<office:text>\n  <text:p> a <text:span> b </text:span></text:p>\n  <number:text> c </number:text>"
        "<number:texts> d </number:texts><text:p xml:space=\"default\"> e </text:p></office:text>");
    // Whitespace between the elements leaves no content nodes behind.
    ASSERT_EQ(body->Count(), 4);
    TXML* p = body->Child(0);
    EXPECT_EQ(p->Child(0)->Text, u" a ");
    // The span is the second child of the paragraph, after the content node for " a ", and has a
    // content node of its own.
    EXPECT_EQ(p->Child(1)->Child(0)->Text, u" b ");
    EXPECT_EQ(body->Child(1)->Child(0)->Text, u" c ");
    // number:texts differs from number:text by one letter and is trimmed, so the exemption needs
    // the full name and not just its beginning.
    EXPECT_EQ(body->Child(2)->Child(0)->Text, u"d");
    EXPECT_EQ(body->Child(3)->Child(0)->Text, u" e ");  // xml:space is not looked at
}

TEST_F(XmlTest, MarkupThatIsNotAnElement) {
    // The ">" of the inner ELEMENT declaration must not end the DOCTYPE, nor may the "<" in the
    // comment open an element. Only the first root counts, so <after/> is ignored.
    TXML* r = Parse(
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ELEMENT r ANY>]><!-- a < b -->"
        "<r>a<!-- skipped -->b<?pi x?><![CDATA[<c> & d]]><!-- qlr:color=r\xC3\xA9" "d --></r><after/>");
    EXPECT_EQ(r->Name, "r");
    // Text on both sides of the comment and the instruction is joined, and the CDATA section adds
    // its characters as they are, without reading <c> as markup.
    EXPECT_EQ(r->Text, u"ab<c> & d");
    ASSERT_EQ(r->Count(), 1);
    // A comment that starts with the qlr: prefix is not skipped: the part before "=" becomes the
    // child's name and the part after it the text.
    EXPECT_EQ(r->Child(0)->Name, "qlr:color");
    EXPECT_EQ(r->Child(0)->Text, u"r\u00E9d");
}

TEST_F(XmlTest, MalformedInputNeverStopsTheReader) {
    EXPECT_TRUE(IsEmptyXmlNode(Parse("")));
    EXPECT_TRUE(IsEmptyXmlNode(Parse("just text <!-- and a comment -->")));
    EXPECT_TRUE(IsEmptyXmlNode(Parse("<?xml version=\"1.0\"?>")));

    // The end tag </b> closes the open <a> although the names differ, so <c> becomes the second
    // child of r. An element cut off inside an attribute value is still kept.
    TXML* r = Parse("<r><a>x</b><c attr=\"open");
    EXPECT_EQ(r->Name, "r");
    ASSERT_EQ(r->Count(), 2);
    EXPECT_EQ(r->Child(0)->Text, u"x");
    EXPECT_EQ(r->Child(1)->Name, "c");

    // A NUL byte ends the input.
    r = Parse(std::string("<r>ab\0cd</r>", 12));
    EXPECT_EQ(r->Text, u"ab");

    // Lookups on the empty node give the empty node again.
    TXML* empty = EmptyXmlNode();
    EXPECT_TRUE(IsEmptyXmlNode(XmlFindChild(XmlFindChild(empty, "a"), "b")));
    EXPECT_EQ(empty->Parent, empty);
    FreeXmlTree(empty);
    EXPECT_TRUE(IsEmptyXmlNode(XmlFindChild(empty, "a")));
}

TEST_F(XmlTest, DepthIsBounded) {
    // Builds depth nested elements with a single x in the innermost one.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<d>";
        text += "x";
        for (int i = 0; i < depth; ++i)
            text += "</d>";
        return text;
    };
    TXML* deep = Parse(nested(kMaxXmlDepth));
    ASSERT_FALSE(IsEmptyXmlNode(deep));
    TXML* node = deep;
    while (node->Count() > 0)
        node = node->Child(0);
    EXPECT_EQ(node->Text, u"x");
    // One level too many gives up the whole tree and returns the empty node, not a tree cut off at
    // the limit.
    EXPECT_TRUE(IsEmptyXmlNode(Parse(nested(kMaxXmlDepth + 1))));
}

// The pull reader builds the same tree as the whole parse: its head with the body's children
// put back, one by one as they came, writes out as the whole tree does.
TEST_F(XmlTest, PullReaderGivesTheWholeTreeInPieces) {
    struct Case {
        const char* name;
        std::string text;
        int children;  // how many the body hands out
        bool cutOff = false;  // the input ends inside an element
    };
    // The counts cover only what lies directly in the first b below the root. The ordinary case
    // hands out p, e, the qlr comment and the outer p, which makes 4. A b inside h doesn't match
    // the path d, b, so nothing is given. An element that is cut off is still handed out, with
    // what was read of it.
    const std::vector<Case> cases = {
        {"ordinary", "<?xml version=\"1.0\"?><d a=\"1\"><h>head</h><b x=\"y\"><p q=\"1\">one<i/>two</p>text<e/>"
                     "<!-- qlr:k=v --><p><p>deep</p></p></b><t>tail</t></d>", 4},
        {"empty body", "<d><b></b><t/></d>", 0},
        {"self-closed body", "<d><b/><t/></d>", 0},
        {"no body", "<d><h><b>not the body</b></h></d>", 0},
        {"only the first body", "<d><b><p/></b><b><p/><p/></b></d>", 1},
        {"unclosed at the end", "<d><b><p>one</p><p>two<r>three", 2, true},
        {"cut off in a start tag", "<d><b><p>one</p><p a=\"tw", 2, true},
        {"cut off before the body", "<d><h>head", 0, true},
        {"body closed, root not", "<d><b><p/></b>", 1, true},
        {"cut off in the last end tag", "<d><b><p/></b></d", 1, true},
    };
    for (const bool contentNodes : {false, true}) {
        XmlContentNodes = contentNodes;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (contentNodes ? " with content nodes" : ""));
            TXML* whole = Parse(c.text);
            // The names are the path from the root to the body whose children are handed out.
            TXmlPullReader reader(c.text, {"d", "b"});
            TXML* root = reader.ReadHead();
            ASSERT_FALSE(IsEmptyXmlNode(root));
            roots_.push_back(root);
            TXML* body = XmlFindChild(root, "b");
            // The head stops at the body's start tag, so the body is there with its attributes but
            // without children.
            EXPECT_EQ(body->Count(), 0);
            std::vector<TXML*> given;
            // Reading to the null result matters for the comparison below: the elements after the
            // body, such as <t>tail</t>, join the root only as the reading goes on.
            while (TXML* child = reader.Next()) {
                EXPECT_EQ(child->Parent, body);
                given.push_back(child);
            }
            EXPECT_FALSE(reader.Failed());
            EXPECT_EQ(reader.EndedEarly(), c.cutOff);
            // With content nodes on, text between the children is handed out as well, so the
            // counts in the table no longer apply.
            if (!contentNodes)
                EXPECT_EQ(given.size(), static_cast<std::size_t>(c.children));
            // Next sets the parent but leaves the child out of the body's list. Adding it here
            // completes the tree and lets the fixture free it along with the root.
            for (TXML* child : given)
                body->Add(child);
            EXPECT_EQ(XmlToString(root, ""), XmlToString(whole, ""));
        }
    }
}

// Text a few bytes at a time, as an archive entry comes while it is inflated.
class PieceSource : public TXmlSource {
public:
    PieceSource(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        // Gives at most piece_ bytes however much room there is, and 0 once the text is used up:
        // ten bytes with a piece of 3 come as 3, 3, 3, 1 and then 0.
        const std::size_t n = std::min({size, piece_, text_.size() - at_});
        text_.copy(buffer, n, at_);
        at_ += n;
        return n;
    }

private:
    std::string text_;
    std::size_t piece_, at_ = 0;
};

// Read from a source however it splits the text, the reader gives what it gives over the whole
// text: every child, its text and the tree, with markup whose end a piece could hide (">" in
// values, comments, sections and declarations, entities, multi-byte characters, a NUL).
TEST_F(XmlTest, PullReaderFromASourceReadsAsFromTheWholeText) {
    // The string with a NUL needs its explicit length to get past that byte. The run of 200,000 x
    // is longer than the largest piece, so even at 65536 a single text has to be put together from
    // several reads.
    const std::vector<std::string> texts = {
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x \"<y>\">]><d a=\"1\"><h>head</h><b x=\"y\">"
        "<p q=\"a>b\" r='c>d' s=\"&amp;&#x41;&lt;\">one&amp;two &#233;\xC3\xA9\xE2\x82\xAC<i/></p>"
        "<!-- qlr:k=v>w --><![CDATA[a<b>c]]><p><p>deep</p></p>text<e / x=\">\"/></b><t>tail</t></d>",
        "<d><b><p>one</p><p>two<r>three",
        "<d><b><p/></b><b><p/><p/></b></d>",
        std::string("<d><b><p>one</p><p>t\0wo</p></b></d>", 33),
        "  junk before <d><b>" + std::string(200000, 'x') + "<p/></b></d>",
    };
    // Pieces of one byte put a break between any two bytes, so markers such as "-->" and "]]>" and
    // multi-byte characters are all split.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{65536}}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::to_string(piece) + ": " + text.substr(0, 40));
            TXmlPullReader whole(text, {"d", "b"});
            TXmlPullReader pieces(std::make_unique<PieceSource>(text, piece), {"d", "b"});
            TXML* wholeRoot = whole.ReadHead();
            TXML* piecesRoot = pieces.ReadHead();
            roots_.push_back(wholeRoot);
            roots_.push_back(piecesRoot);
            for (;;) {
                TXML* a = whole.Next();
                TXML* b = pieces.Next();
                // Both readers have to end at the same step. ASSERT is needed because going on
                // with one null child would pass it to the calls below.
                ASSERT_EQ(a == nullptr, b == nullptr);
                if (!a)
                    break;
                // Compared before the release, after which the nodes may no longer be used.
                EXPECT_EQ(XmlToString(b, ""), XmlToString(a, ""));
                EXPECT_EQ(pieces.LastChildText(), whole.LastChildText());
                EXPECT_EQ(pieces.BytesRead(), whole.BytesRead());
                whole.Release(a);
                pieces.Release(b);
            }
            // By now both readers have reached the end, so this also compares what follows the
            // body.
            EXPECT_EQ(XmlToString(piecesRoot, ""), XmlToString(wholeRoot, ""));
            EXPECT_EQ(pieces.EndedEarly(), whole.EndedEarly());
            EXPECT_FALSE(pieces.SourceFailed());
        }
    }
}

// Each child given back takes its attributes off the shared lists, unless a tree read meanwhile
// put its own after them; a body nested too deeply stops the reading with the failure counted.
TEST_F(XmlTest, PullReaderAttributesAndDepth) {
    std::string text = "<d><b k=\"body\">";
    for (int i = 0; i < 1000; ++i)
        text += "<p a=\"" + std::to_string(i) + "\"><r b=\"1\" c=\"2\"/></p>";
    text += "</b></d>";
    TXmlPullReader reader(text, {"d", "b"});
    roots_.push_back(reader.ReadHead());
    // Taken after the head is read, so it counts the body's k, which must stay. Each child brings
    // three more entries, a, b and c, and without the cut in Release the lists would grow by 3000.
    const std::size_t headAttrs = XmlAttrNames().size();
    int count = 0;
    while (TXML* child = reader.Next()) {
        EXPECT_EQ(AttrOf(child, "a"), Utf8ToWide(std::to_string(count)));
        ++count;
        reader.Release(child);
        EXPECT_EQ(XmlAttrNames().size(), headAttrs);
    }
    EXPECT_EQ(count, 1000);
    // The head was the first tree put in roots_, and its attribute must have survived a thousand
    // releases.
    EXPECT_EQ(AttrOf(XmlFindChild(roots_[0], "b"), "k"), u"body");

    // A child read says still in use stays, attributes and all, until a later one lets go.
    TXmlPullReader held("<d><b><p a=\"1\"/><p a=\"2\"/><p a=\"3\"/></b></d>", {"d", "b"});
    roots_.push_back(held.ReadHead());
    const std::size_t heldHeadAttrs = XmlAttrNames().size();
    TXML* first = nullptr;
    std::vector<std::u16string> seen;
    // The callback returns false for the first two children, which keeps them, and true for the
    // third, which lets all of them go. That is why first can still be read on the later calls,
    // giving 11, 12 and 13.
    EXPECT_TRUE(held.ReadEach([&](TXML* child) {
        if (!first)
            first = child;
        seen.push_back(AttrOf(first, "a") + AttrOf(child, "a"));
        return AttrOf(child, "a") == u"3";
    }));
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"11", u"12", u"13"}));
    EXPECT_EQ(XmlAttrNames().size(), heldHeadAttrs);

    TXmlPullReader second("<d><b><p a=\"1\"/><p a=\"2\"/></b></d>", {"d", "b"});
    roots_.push_back(second.ReadHead());
    TXML* child = second.Next();
    TXML* other = Parse("<o z=\"kept\"/>");
    // The attribute z lies behind those of child in the shared lists. Cutting the lists back to
    // where child began would take z away as well.
    second.Release(child);
    EXPECT_EQ(AttrOf(other, "z"), u"kept");

    std::string deep = "<d><b><p/><p/>";
    // These elements start two levels down, inside d and b, so kMaxXmlDepth of them go past the
    // limit.
    for (int i = 0; i < kMaxXmlDepth; ++i)
        deep += "<x>";
    // The counter runs on for the whole program, so only its increase can be checked.
    const int failuresBefore = XmlReadsTooDeep;
    TXmlPullReader third(deep, {"d", "b"});
    roots_.push_back(third.ReadHead());
    int given = 0;
    while (TXML* p = third.Next()) {
        third.Release(p);
        ++given;
    }
    // The two complete children come out before the failure, and the child that is too deep is not
    // handed out at all.
    EXPECT_EQ(given, 2);
    EXPECT_TRUE(third.Failed());
    EXPECT_EQ(XmlReadsTooDeep, failuresBefore + 1);
}

// The switches in effect when the reader was made hold for all its reading, and are put back.
TEST_F(XmlTest, PullReaderKeepsItsSwitches) {
    XmlTrimText = true;
    TXmlPullReader reader("<d><b><p>  one  </p></b></d>", {"d", "b"});
    // Turned off before any reading has been done, so the trimmed text below can only come from
    // the value held since construction.
    XmlTrimText = false;
    roots_.push_back(reader.ReadHead());
    TXML* p = reader.Next();
    EXPECT_EQ(p->Text, u"one");
    // The reader puts its own switch in place while it works, and the caller's value must be back
    // once Next returns.
    EXPECT_FALSE(XmlTrimText);
    reader.Release(p);
}

TEST_F(XmlTest, BillionLaughsIsNotExpanded) {
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        doc += "<!ENTITY lol" + std::to_string(i) + " \"";
        // Each entity names the one before it ten times: lol1 stands for 10 lol, lol2 for 100, and
        // lol9 for 1,000,000,000.
        for (int k = 0; k < 10; ++k)
            doc += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        doc += "\">";
    }
    doc += "]><lolz>a&lol9;b</lolz>";
    const auto start = std::chrono::steady_clock::now();
    TXML* root = Parse(doc);
    // Expanding would build 3 GB of text; the texts below show it was not done at all.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(root->Name, "lolz");
    // The reader doesn't take up entities declared in the DOCTYPE, so &lol9; counts as unknown and
    // is dropped.
    EXPECT_EQ(root->Text, u"ab");
}

TEST_F(XmlTest, BuildingAndLookingUp) {
    TXML* root = NewXmlNode();
    roots_.push_back(root);
    root->Name = "w:document";
    // The W helpers put "w:" in front of the name, so this child and the next one are both called
    // w:p.
    TXML* a = XmlAddWChild(root, "p");
    TXML* b = XmlAddChild(root, "w:p");
    XmlAddWVal(a, "first");
    XmlAddAttrInt(b, "n", -7);
    // a gets another attribute after b added one: its range must still be one run.
    XmlAddWAttrW(a, "id", u"\u00E9");
    EXPECT_EQ(a->Parent, root);
    EXPECT_EQ(AttrOf(a, "w:val"), u"first");
    EXPECT_EQ(AttrOf(a, "w:id"), u"\u00E9");
    // The attribute n of b was added between the two of a, so a range that simply stretched from
    // the first to the last would show it here.
    EXPECT_EQ(AttrOf(a, "n"), u"<none>");
    EXPECT_EQ(AttrOf(b, "n"), u"-7");

    std::string narrow = "kept";
    // The two getters differ when the attribute is missing: XmlGetAttr leaves the caller's string
    // as it was, while XmlGetWAttr empties it.
    EXPECT_FALSE(XmlGetAttr(a, "missing", narrow));
    EXPECT_EQ(narrow, "kept");
    EXPECT_FALSE(XmlGetWAttr(a, "missing", narrow));
    EXPECT_EQ(narrow, "");
    EXPECT_TRUE(XmlGetWAttr(a, "val", narrow));
    EXPECT_EQ(narrow, "first");

    // Several children can share a name, and the plain lookup returns the first. An attribute
    // value or a tag is needed to reach b.
    EXPECT_EQ(XmlFindChild(root, "w:p"), a);
    EXPECT_EQ(XmlFindChildWithAttr(root, "w:p", "n", u"-7"), b);
    EXPECT_TRUE(IsEmptyXmlNode(XmlFindChildWithAttr(root, "w:p", "n", u"7")));
    b->Tag = 12;
    EXPECT_EQ(XmlFindChildByTag(root, 12), b);

    struct Row {
        std::u16string text;
        int expected;
    };
    // The whole text has to be a number that fits in an int, otherwise the fallback -1 is
    // returned. 2147483648 is one too large, and a leading space or trailing letter is refused as
    // well.
    const Row ints[] = {{u"42", 42}, {u"-2147483648", -2147483648}, {u"2147483648", -1},
                        {u"", -1},   {u"12a", -1},                  {u" 1", -1}};
    for (const Row& row : ints) {
        a->Text = row.text;
        EXPECT_EQ(XmlGetTextInt(a, -1), row.expected);
    }
    XmlSetTextInt(a, -15);
    EXPECT_EQ(a->Text, u"-15");
}

TEST_F(XmlTest, PoolReusesClearedNodes) {
    // Not put in roots_, because the test frees this tree itself and the fixture would otherwise
    // free it a second time.
    TXML* root = NewXmlNode();
    root->Name = "r";
    TXML* child = XmlAddChild(root, "c");
    child->Text = std::u16string(100000, u'x');  // a large buffer must not stay in the pool
    child->Tag = 3;
    XmlAddAttr(child, "a", "1");
    const int before = PooledXmlNodeCount();
    FreeXmlTree(root);
    // The root and its child both go back to the pool.
    EXPECT_EQ(PooledXmlNodeCount(), before + 2);
    for (int i = 0; i < 2; ++i) {
        TXML* again = NewXmlNode();
        // The order in which the pool hands nodes out is left open, so either of the two will do.
        EXPECT_TRUE(again == root || again == child);
        EXPECT_TRUE(again->Name.empty() && again->Text.empty());
        EXPECT_LE(again->Text.capacity(), 256u);
        EXPECT_EQ(again->Count(), 0);
        EXPECT_EQ(again->Tag, 0);
        // -1 marks a node without attributes. A leftover index would make it show entries of the
        // shared lists that belong to others.
        EXPECT_EQ(again->FirstAttr, -1);
        roots_.push_back(again);
    }
    for (TXML* node : roots_)
        FreeXmlTree(node);
    // Emptied because these nodes are already freed, and TearDown would free them again.
    roots_.clear();
    TrimXmlPool();
    EXPECT_EQ(PooledXmlNodeCount(), 0);
}

TEST_F(XmlTest, Escaping) {
    struct Row {
        const char* name;
        std::u16string text;
        std::string asText, asAttribute;
    };
    // In an attribute, tabs and line feeds are written as references because an XML parser turns
    // the plain characters into spaces there. Control characters such as U+0001 are not allowed in
    // XML 1.0 and are left out. A lone surrogate has no UTF-8 form, so U+FFFD is written, as EF BF
    // BD.
    const Row rows[] = {
        {"markup characters", u"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
        {"quotes only in attributes", u"\"x' y\"", "\"x' y\"", "&quot;x&apos; y&quot;"},
        {"line ends and tabs", u"a\tb\nc", "a\tb\nc", "a&#9;b&#10;c"},
        {"controls dropped", u"a\u0001\u001Fb", "ab", "ab"},
        {"BMP as UTF-8", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair as four bytes", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"lone surrogate as U+FFFD", std::u16string(1, u'\xD800'), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text, attribute;
        AppendXmlEscaped(text, row.text, false);
        AppendXmlEscaped(attribute, row.text, true);
        EXPECT_EQ(text, row.asText);
        EXPECT_EQ(attribute, row.asAttribute);
    }
}

TEST_F(XmlTest, WritingTrees) {
    TXML* root = NewXmlNode();
    roots_.push_back(root);
    root->Name = "w:document";
    // With this set on the root, an element whose text starts with a space gets
    // xml:space="preserve" when written, as w:t does below.
    root->PreserveSpace = 1;
    TXML* t = XmlAddWChild(XmlAddWChild(root, "p"), "t");
    t->Text = u" lead";
    XmlAddAttr(t, "q", "say \"hi\"");
    XmlAddWChild(root, "br");
    TXML* own = XmlAddWChild(root, "x");
    own->Text = u"b ";
    // This element already carries the attribute, and the expected output has it only once.
    XmlAddAttr(own, "xml:space", "preserve");
    TXML* comment = XmlAddChild(root, "qlr:zoom");
    // A qlr: node with this tag is written as a comment holding name and text, so other XML
    // readers pass over it.
    comment->Tag = 1;
    comment->Text = u"150";

    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    const std::string written = XmlToString(root, header);
    EXPECT_EQ(written, header +
                           "<w:document><w:p><w:t q=\"say &quot;hi&quot;\" xml:space=\"preserve\"> lead</w:t></w:p>"
                           "<w:br/><w:x xml:space=\"preserve\">b </w:x><!-- qlr:zoom=150 --></w:document>");

    XmlPrettyPrint = true;
    // Elements start on new lines, but the text of w:t stays right between its tags, since a line
    // break there would become part of the text. Written from w:p, which has no PreserveSpace of
    // its own, w:t comes without xml:space.
    EXPECT_EQ(XmlToString(root->Child(0), ""), "\r\n<w:p>\r\n<w:t q=\"say &quot;hi&quot;\"> lead</w:t>\r\n</w:p>");
    XmlPrettyPrint = false;

    // Read back, the tree is the same, the private comment included.
    TXML* back = Parse(written);
    EXPECT_EQ(back->Child(0)->Child(0)->Text, u" lead");
    EXPECT_EQ(AttrOf(back->Child(0)->Child(0), "q"), u"say \"hi\"");
    EXPECT_EQ(XmlFindChild(back, "qlr:zoom")->Text, u"150");
}

TEST_F(XmlTest, FilesAndThePendingEntry) {
    testing_support::TempFolder folder;
    // A missing file gives the empty node, just as unreadable text does.
    EXPECT_TRUE(IsEmptyXmlNode(LoadXmlFile(Utf8ToWide(folder.File("missing.xml")))));

    TXML* root = NewXmlNode();
    roots_.push_back(root);
    root->Name = "r";
    root->Text = u"\u00E9";
    // Neither sub nor dir exists yet, so saving has to create both folders.
    root->FileName = Utf8ToWide(folder.File("sub/dir/part.xml"));
    SaveXmlFile(root, "<?xml version=\"1.0\"?>", 1024, false);
    EXPECT_EQ(testing_support::ReadFile(folder.File("sub/dir/part.xml")), "<?xml version=\"1.0\"?><r>\xC3\xA9</r>");

    TList loaded;
    // The optional list receives the root that was loaded, and the root remembers the file it came
    // from.
    TXML* back = LoadXmlFile(root->FileName, &loaded);
    roots_.push_back(back);
    EXPECT_EQ(back->Text, u"\u00E9");
    EXPECT_EQ(back->FileName, root->FileName);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Get(0), back);

    root->FileName = Utf8ToWide(folder.File("pending.xml"));
    // With true as the last argument the text is kept as a pending zip entry, and nothing is found
    // at the path itself.
    SaveXmlFile(root, "", 0, true);
    EXPECT_TRUE(HasPendingZipEntry());
    EXPECT_EQ(testing_support::ReadFile(folder.File("pending.xml")), "");
}

}  // namespace
