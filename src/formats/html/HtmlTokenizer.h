// The clipboard HTML framing and the element tree of a piece of HTML: the "HTML Format" header,
// the tokenizer with its implied ends, character references, white-space rules and the rules of
// style elements. HtmlWalk turns the tree into document content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace formats {

// Ids of the known tag names, in the order of their sorted table; names outside it get ids
// from Count upward for the read. Ids are 32-bit, so an unknown tag never aliases a known one.
namespace HtmlTag {
enum : std::int32_t {
    A, Abbr, Acronym, Address, Applet, Area, Article, Aside, Audio, B, Base, Basefont, Bdi, Bdo,
    Big, Blockquote, Body, Br, Button, Canvas, Caption, Center, Cite, Code, Col, Colgroup, Data,
    Datalist, Dd, Del, Details, Dfn, Dialog, Dir, Div, Dl, Dt, Em, Embed, Fieldset, Figcaption,
    Figure, Font, Footer, Form, Frame, Frameset, H1, H2, H3, H4, H5, H6, H7, H8, H9, Head, Header,
    Hr, Html, I, Iframe, Img, Input, Ins, Kbd, Label, Legend, Li, Link, Main, Map, Mark, Meta,
    Meter, Nav, Noframes, Noscript, Object, Ol, Optgroup, Option, Output, P, Param, Picture, Pre,
    Progress, Q, Rp, Rt, Ruby, S, Samp, Script, Section, Select, Small, Source, Span, Strike,
    Strong, Style, Sub, Summary, Sup, Svg, Table, Tbody, Td, Template, Textarea, Tfoot, Th, Thead,
    Time, Title, Tr, Track, Tt, U, Ul, Var, Video, Wbr,
    Count
};
}  // namespace HtmlTag

inline constexpr std::int32_t kHtmlTextNode = -1;
inline constexpr std::int32_t kHtmlRootTag = static_cast<std::int32_t>(0x80000000u);
// Start tags deeper than this open no new element; their text goes to the deepest one.
inline constexpr int kMaxHtmlDepth = 256;

bool IsHtmlVoidTag(std::int32_t tag);
bool IsHtmlBlockTag(std::int32_t tag);
bool HtmlTagClosesParagraph(std::int32_t tag);
inline bool IsHtmlHeadingTag(std::int32_t tag) { return tag >= HtmlTag::H1 && tag <= HtmlTag::H9; }

struct HtmlStyleRule {
    std::string selectors;       // the selector group, trimmed
    std::u16string declarations;  // the declaration block, trimmed
};

struct HtmlAttr {
    std::string name;      // lower case
    std::u16string value;  // references decoded
};

// One node of the element tree: an element, or a text node (Tag kHtmlTextNode). Nodes belong
// to their tree and live as long as it does.
struct HtmlNode {
    std::int32_t Tag = 0;
    bool holdsBlock = false;  // the element is a block or holds one
    HtmlNode* Parent = nullptr;
    HtmlNode* FirstChild = nullptr;
    HtmlNode* LastChild = nullptr;
    HtmlNode* Next = nullptr;    // the next sibling
    std::string_view Name;       // the lower-case tag name of an element
    char16_t* textData = nullptr;  // a text node's text, kept by the tree; it only shrinks
    std::size_t textSize = 0;
    std::vector<HtmlAttr> attrs;

    std::u16string_view Text() const { return {textData, textSize}; }
    bool HasAttrs() const { return !attrs.empty(); }
    bool HoldsBlock() const { return holdsBlock; }
};

// A parsed piece of HTML.
class HtmlTree {
public:
    HtmlTree();
    HtmlTree(const HtmlTree&) = delete;
    HtmlTree& operator=(const HtmlTree&) = delete;

    // The id of a lower-case tag name; a name met for the first time gets the next free id.
    std::int32_t TagId(std::string_view lowerName);
    // The name of a tag id that TagId gave.
    std::string_view TagName(std::int32_t id) const;
    // A new last child of parent.
    HtmlNode* AddChild(HtmlNode* parent);
    // Room for count characters of text that stays where it is for the tree's life.
    char16_t* TextRoom(std::size_t count);

    HtmlNode* root;
    std::vector<HtmlStyleRule> rules;

private:
    std::deque<HtmlNode> nodes_;
    std::vector<std::unique_ptr<char16_t[]>> textBlocks_;
    char16_t* textNext_ = nullptr;  // the first unused character of the last block
    std::size_t textLeft_ = 0;      // unused characters there
    std::size_t lastBlockSize_ = 0;
    std::unordered_map<std::string, std::int32_t> extraTags_;
    std::vector<const std::string*> extraNames_;  // by id from Count
};

// The byte offset of the HTML after the "StartHTML:" header; -1 when there is no header or the
// offset is not inside the data (which ends at size or at the first NUL).
std::int64_t FindClipboardHtmlStart(const std::uint8_t* data, std::size_t size);
// The page address of the "SourceURL:" header line, empty when there is none.
std::u16string FindClipboardSourceUrl(const std::uint8_t* data, std::size_t size);

// Builds the tree of the text: elements, text nodes (references decoded), implied ends, then
// the white-space rules and the style sheets of style elements under html/head.
void ParseHtml(std::u16string_view text, HtmlTree& tree);
// Replaces the character references of the text (&amp;, &#169;, &#x41;, …) by their
// characters; references that name nothing or a value outside 32..65535 stay as written.
std::u16string DecodeHtmlReferences(std::u16string_view text);
// Appends the rules of a style element's text.
void ParseHtmlStyleSheet(std::u16string_view text, std::vector<HtmlStyleRule>& rules);

// The first child with the tag, else null (also for a null node).
HtmlNode* FindHtmlChild(const HtmlNode* node, std::int32_t tag);
// The first attribute of the name (names are lower case); the value is empty when missing.
bool GetHtmlAttr(const HtmlNode* node, std::string_view name, std::u16string& value);

}  // namespace formats
