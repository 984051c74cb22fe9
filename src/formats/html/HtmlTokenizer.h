// The clipboard HTML framing and the element tree of a piece of HTML: the "HTML Format" header,
// the tokenizer with its implied ends, character references, white-space rules and the rules of
// style elements. HtmlWalk turns the tree into document content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/XML.h"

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

// A parsed piece of HTML. The tree's nodes use Tag for the tag id and Text for a text node's
// text; attributes are in the shared XML attribute lists, which the tree gives back when freed.
class HtmlTree {
public:
    HtmlTree();
    ~HtmlTree();
    HtmlTree(const HtmlTree&) = delete;
    HtmlTree& operator=(const HtmlTree&) = delete;

    // The id of a lower-case tag name; a name met for the first time gets the next free id.
    std::int32_t TagId(const std::string& lowerName);

    TXML* root;
    std::vector<HtmlStyleRule> rules;

private:
    std::unordered_map<std::string, std::int32_t> extraTags_;
    std::size_t attrsBefore_;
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

// The first child with the tag, else null.
TXML* FindHtmlChild(const TXML* node, std::int32_t tag);
// The attribute's value (names are lower case); empty when missing.
bool GetHtmlAttr(const TXML* node, std::string_view name, std::u16string& value);

}  // namespace formats
