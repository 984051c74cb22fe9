/*
 * Turns HTML text into a tree of elements and text nodes, and reads the header of clipboard HTML.
 * ParseHtml runs its steps in a fixed order: a character state machine feeds a tree builder, a
 * second pass over the finished tree removes surplus spaces, and the style elements under
 * html/head are then split into rules. The builder keeps a stack of open elements, and text is
 * gathered until the next tag turns it into a node. Nodes and their text belong to the tree and
 * keep their addresses, so the later steps work in place through plain pointers.
 */
#include "formats/html/HtmlTokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/html/HtmlCss.h"

namespace formats {

namespace {

// The position in this table is the tag's id, so the order must match the HtmlTag enum entry for
// entry: index 9 holds "b" and HtmlTag::B is 9. TagId also needs the names that share a first
// letter to stand next to each other.
constexpr std::array<std::string_view, HtmlTag::Count> kTagNames = {
    "a", "abbr", "acronym", "address", "applet", "area", "article", "aside", "audio", "b", "base",
    "basefont", "bdi", "bdo", "big", "blockquote", "body", "br", "button", "canvas", "caption",
    "center", "cite", "code", "col", "colgroup", "data", "datalist", "dd", "del", "details", "dfn",
    "dialog", "dir", "div", "dl", "dt", "em", "embed", "fieldset", "figcaption", "figure", "font",
    "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9",
    "head", "header", "hr", "html", "i", "iframe", "img", "input", "ins", "kbd", "label", "legend",
    "li", "link", "main", "map", "mark", "meta", "meter", "nav", "noframes", "noscript", "object",
    "ol", "optgroup", "option", "output", "p", "param", "picture", "pre", "progress", "q", "rp",
    "rt", "ruby", "s", "samp", "script", "section", "select", "small", "source", "span", "strike",
    "strong", "style", "sub", "summary", "sup", "svg", "table", "tbody", "td", "template",
    "textarea", "tfoot", "th", "thead", "time", "title", "tr", "track", "tt", "u", "ul", "var",
    "video", "wbr",
};

using namespace HtmlTag;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// The cast to char loses nothing here, since the callers pass only ASCII letters, digits and
// hyphens.
char ToLowerAscii(char16_t c) { return static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c); }

// Rule 1, for a text outside pre: a line break becomes one space with the spaces around it
// removed. Compacted in place: the result is never longer than the text.
void JoinSourceLines(std::u16string& text) {
    // Two breaks in a row still give one space, because the second one removes the space the first
    // one wrote: "a \r\r b" goes through "a " and ends as "a b".
    std::size_t kept = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != u'\r') {
            text[kept++] = text[k];
            continue;
        }
        while (kept > 0 && text[kept - 1] == u' ')
            --kept;
        while (k + 1 < text.size() && text[k + 1] == u' ')
            ++k;
        text[kept++] = u' ';
    }
    text.resize(kept);
}

// The element tree under construction: the open elements from the root, and the start tags
// past the depth limit that opened nothing (so that their end tags close nothing).
class TreeBuilder {
public:
    // The root stays at index 0 for the builder's whole life: the loops that close elements stop
    // at index 1, so open_.back() is valid at any time.
    explicit TreeBuilder(HtmlTree& tree) : tree_(tree) { open_.push_back(tree.root); }

    void AddTextChar(char16_t c) { text_ += c; }
    void AddText(std::u16string_view run) { text_.append(run); }
    // Turns the gathered characters into one text node under the innermost open element. Comments
    // and declarations don't call it, so "a<!-- x -->b" becomes a single node "ab".
    void FlushText() {
        if (text_.empty())
            return;
        HtmlNode* node = tree_.AddChild(open_.back());
        node->Tag = kHtmlTextNode;
        // References go first. The decoder leaves values below 32 as written, so a '\r' found
        // after it can only be a line break of the source.
        if (text_.find(u'&') != std::u16string::npos)
            text_ = DecodeHtmlReferences(text_);
        // Inside pre the '\r' characters stay, and the walk later ends a paragraph at each of
        // them.
        if (text_.find(u'\r') != std::u16string::npos && !InsidePre())
            JoinSourceLines(text_);
        node->textData = tree_.TextRoom(text_.size());
        node->textSize = text_.size();
        std::copy(text_.begin(), text_.end(), node->textData);
        text_.clear();
    }

    void BeginStartTag(char16_t first) {
        // The text before a tag must be stored before the stack changes, or it would land in the
        // wrong element.
        FlushText();
        name_.assign(1, ToLowerAscii(first));
        attrs_.clear();
    }
    void AddNameChar(char16_t c) { name_ += ToLowerAscii(c); }
    // The tokenizer leaves the quotation marks on the value, and they are taken off here. The
    // value "" arrives as two quote characters and ends up empty. An attribute without a name is
    // dropped.
    void AddAttribute(std::string name, std::u16string value) {
        if (name.empty())
            return;
        if (!value.empty() && value.front() == u'"')
            value.erase(0, 1);
        if (!value.empty() && value.back() == u'"')
            value.pop_back();
        // Decoding comes after the quotes are removed, so a &quot; at either end of the value
        // survives as a real character.
        if (value.find(u'&') != std::u16string::npos)
            value = DecodeHtmlReferences(value);
        attrs_.push_back({std::move(name), std::move(value)});
    }

    // selfClosing: "/>" ended the tag.
    void FinishStartTag(bool selfClosing) {
        const std::int32_t tag = tree_.TagId(name_);
        // Implied ends: the open element the new one cannot stand in is closed.
        while (open_.size() > 1 && ClosedBy(open_.back()->Tag, tag))
            open_.pop_back();
        // Void and self-closed elements get a node but never go on the stack, so what follows them
        // becomes a sibling.
        const bool opens = !selfClosing && !IsHtmlVoidTag(tag);
        // The stack includes the root, so 256 elements may be open below it. The tag after that
        // makes no node, and its id is remembered for FinishEndTag.
        if (opens && static_cast<int>(open_.size()) > kMaxHtmlDepth) {
            skipped_.push_back(tag);
            return;
        }
        HtmlNode* node = tree_.AddChild(open_.back());
        node->Tag = tag;
        node->Name = tree_.TagName(tag);
        // A block marks itself and every element it stands in as holding a block.
        if (IsHtmlBlockTag(tag))
            for (HtmlNode* n = node; n && !n->holdsBlock; n = n->Parent)
                n->holdsBlock = true;
        if (!attrs_.empty()) {
            // A moved-from vector has no promised content, so it is set to empty for the next tag.
            node->attrs = std::move(attrs_);
            attrs_ = {};
        }
        if (opens)
            open_.push_back(node);
    }

    void BeginEndTag() {
        FlushText();
        name_.clear();
    }
    void FinishEndTag() {
        if (name_.empty())
            return;
        const std::int32_t tag = tree_.TagId(name_);
        // A skipped start tag is paired with its end tag first. Otherwise the end tag would close
        // an element of the same name further out.
        if (!skipped_.empty() && skipped_.back() == tag) {
            skipped_.pop_back();
            return;
        }
        // Searches from the innermost element outward and leaves out the root. Closing an element
        // also closes everything opened inside it, and an end tag that matches nothing is ignored.
        for (std::size_t i = open_.size(); i-- > 1;) {
            if (open_[i]->Tag == tag) {
                open_.resize(i);
                return;
            }
        }
    }

    std::string name_;
    std::string attrName_;

private:
    bool InsidePre() const {
        for (const HtmlNode* node : open_)
            if (node->Tag == Pre)
                return true;
        return false;
    }

    // Says whether an open parent ends when tag starts. FinishStartTag asks only about the
    // innermost open element, and asks again after each one it closes.
    static bool ClosedBy(std::int32_t parent, std::int32_t tag) {
        switch (parent) {
        case Dd: case Dt: return tag == Dd || tag == Dt;
        case Li: return tag == Li;
        case Tr: return tag == Tr;
        case Option: return tag == Optgroup || tag == Option;
        case P: return HtmlTagClosesParagraph(tag);
        case Tbody: case Thead: return tag == Tbody || tag == Tfoot;
        case Td: case Th: return tag == Td || tag == Th || tag == Tr;
        default: return false;
        }
    }

    HtmlTree& tree_;
    std::vector<HtmlNode*> open_;
    std::vector<std::int32_t> skipped_;
    std::u16string text_;
    std::vector<HtmlAttr> attrs_;
};

// AttrName also covers the gap between attributes, and AttrValue starts right after the equals
// sign, before any character of the value.
enum class State { Text, TagName, AttrName, AttrValue, EndTag, Comment, Declaration };

// One pass over the text, one state per step. A branch that takes more than one character moves i
// to the last one it used, since the loop adds one more.
void Tokenize(std::u16string_view s, HtmlTree& tree) {
    TreeBuilder builder(tree);
    State state = State::Text;
    std::string attrName;
    bool attrNameEnded = false;  // a space followed the name: the next letter begins another
    // Set once a name or an equals sign has been seen, which lets an attribute without a value be
    // reported too.
    bool attrPending = false;
    std::u16string value;
    const std::size_t n = s.size();
    // Gives 0 past the end, which equals none of the characters looked for, so the look-ahead
    // needs no bounds checks.
    auto at = [&](std::size_t i) -> char16_t { return i < n ? s[i] : 0; };
    auto finishAttr = [&] {
        if (attrPending)
            builder.AddAttribute(std::move(attrName), std::move(value));
        attrName.clear();
        value.clear();
        attrPending = false;
        attrNameEnded = false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        switch (state) {
        case State::Text:
            // Only a letter right after "<" starts a tag. In "a < b" the sign falls through to the
            // last branch and stays text.
            if (c == u'<' && IsAsciiLetter(at(i + 1))) {
                builder.BeginStartTag(s[++i]);
                state = State::TagName;
            } else if (c == u'<' && at(i + 1) == u'/' && IsAsciiLetter(at(i + 2))) {
                builder.BeginEndTag();
                builder.AddNameChar(s[i + 2]);
                i += 2;
                state = State::EndTag;
            } else if (c == u'<' && at(i + 1) == u'!') {
                // The index stops on the last character of the opening, the second hyphen or the
                // exclamation mark.
                const bool comment = at(i + 2) == u'-' && at(i + 3) == u'-';
                i += comment ? 3 : 1;
                state = comment ? State::Comment : State::Declaration;
            } else if (c == u'\n' || (c == u'\r' && at(i + 1) != u'\n')) {
                // Each form of line break becomes one '\r': for "\r\n" the carriage return is
                // passed over and the line feed adds it.
                builder.AddTextChar(u'\r');
            } else if (c == u'\r') {
                // the line feed after it makes the break
            } else if (c >= 1 && c < 32) {
                builder.AddTextChar(u' ');
            } else {
                // Ordinary characters and spaces go in as one run.
                std::size_t end = i + 1;
                // The first character is taken without a test, so a lone "<" or a NUL always moves
                // the scan forward.
                while (end < n && s[end] >= 32 && s[end] != u'<')
                    ++end;
                builder.AddText(s.substr(i, end - i));
                i = end - 1;
            }
            break;
        case State::TagName:
        case State::AttrName:
            if (c == u'/' && at(i + 1) == u'>') {
                finishAttr();
                builder.FinishStartTag(true);
                ++i;
                state = State::Text;
            } else if (c == u'>') {
                finishAttr();
                builder.FinishStartTag(false);
                state = State::Text;
            } else if (state == State::TagName) {
                // Other characters in a name are passed over, so "o:p" becomes "op". The EndTag
                // state does the same, which keeps start and end tags matching.
                if (IsAsciiLetter(c) || IsAsciiDigit(c))
                    builder.AddNameChar(c);
                else if (c >= 1 && c <= 32)
                    state = State::AttrName;
            } else if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'-') {
                // In "nowrap width=5" the w after the space finishes nowrap as an attribute
                // without a value. In "width = 5" the equals sign comes first, and the name stays
                // open.
                if (attrNameEnded)
                    finishAttr();
                attrName += ToLowerAscii(c);
                attrPending = true;
            } else if (c == u'=') {
                attrPending = true;
                attrNameEnded = false;
                state = State::AttrValue;
            } else if (c >= 1 && c <= 32) {
                attrNameEnded = attrPending;
            }
            break;
        case State::AttrValue: {
            // The opening quotation mark is kept as the first character of the value and serves as
            // the flag for a quoted value.
            const bool quoted = !value.empty() && value.front() == u'"';
            if (c >= 1 && c <= 32) {
                if (quoted) {
                    value += u' ';
                } else if (!value.empty()) {
                    finishAttr();
                    state = State::AttrName;
                }
            } else if (c == u'"') {
                value += c;
                // The opening mark alone gives length 1, so a longer value means this mark closes
                // it. The same test ends an unquoted value that meets a mark.
                if (value.size() > 1) {
                    finishAttr();
                    state = State::AttrName;
                }
            } else if (!quoted && c == u'/' && at(i + 1) == u'>') {
                finishAttr();
                builder.FinishStartTag(true);
                ++i;
                state = State::Text;
            } else if (!quoted && c == u'>') {
                finishAttr();
                builder.FinishStartTag(false);
                state = State::Text;
            } else {
                // The rest of a run of ordinary characters goes in whole.
                std::size_t end = i + 1;
                // The run stops at "/" so that the branch above can test an unquoted value for
                // "/>". A slash that ends nothing is taken as the first character of the next run.
                while (end < n && s[end] > 32 && s[end] != u'"' && s[end] != u'>' && s[end] != u'/')
                    ++end;
                value.append(s.substr(i, end - i));
                i = end - 1;
            }
            break;
        }
        case State::EndTag:
            if (IsAsciiLetter(c) || IsAsciiDigit(c)) {
                builder.AddNameChar(c);
            } else if (c == u'>') {
                builder.FinishEndTag();
                state = State::Text;
            }
            break;
        case State::Comment:
            if (c == u'-' && at(i + 1) == u'-' && at(i + 2) == u'>') {
                i += 2;
                state = State::Text;
            }
            break;
        case State::Declaration:
            if (c == u'>')
                state = State::Text;
            break;
        }
    }
    // A tag cut off by the end of the data is dropped; the text before it is kept.
    builder.FlushText();
}

// Rule 2: one line of inline content (text nodes and br elements in order).
class LineCollapser {
public:
    // Compacts the text in place.
    void Text(HtmlNode* node) {
        const std::size_t size = node->textSize;
        if (size == 0)
            return;
        // Mostly nothing goes: the first space that follows a space is looked for first.
        char16_t* const chars = node->textData;
        // The state carries over from node to node: after a node that ends in a space, a leading
        // space here goes too. Then compaction starts at 0, otherwise at the first doubled space.
        std::size_t first = 0;
        if (!(chars[0] == u' ' && afterSpace_)) {
            first = 1;
            while (first < size && !(chars[first] == u' ' && chars[first - 1] == u' '))
                ++first;
            // Nothing to remove, so the characters stay untouched and only the state for the next
            // node changes.
            if (first == size) {
                afterSpace_ = chars[size - 1] == u' ';
                trailing_ = afterSpace_ ? node : nullptr;
                return;
            }
            afterSpace_ = true;  // chars[first - 1] is a space
            trailing_ = node;
        }
        // For "a  b" the scan stops at index 2, that space is skipped, and b moves from 3 to 2,
        // giving "a b". A node whose characters all go leaves trailing_ at the earlier node, which
        // still owns the last space.
        std::size_t kept = first;
        for (std::size_t i = first; i < size; ++i) {
            const char16_t c = chars[i];
            if (c == u' ' && afterSpace_)
                continue;
            afterSpace_ = c == u' ';
            trailing_ = afterSpace_ ? node : nullptr;
            chars[kept++] = c;
        }
        node->textSize = kept;
    }
    // A br, and the line's end, remove the space before them.
    void Break() {
        if (trailing_ && trailing_->textSize > 0 && trailing_->textData[trailing_->textSize - 1] == u' ')
            --trailing_->textSize;
        trailing_ = nullptr;
        afterSpace_ = true;
    }

private:
    bool afterSpace_ = true;
    HtmlNode* trailing_ = nullptr;  // the node whose text ends with the last space kept
};

// Inline elements share the line of their parent, so their text goes through the same collapser in
// document order.
void CollectLine(HtmlNode* node, LineCollapser& line) {
    for (HtmlNode* child = node->FirstChild; child; child = child->Next) {
        if (child->Tag == kHtmlTextNode)
            line.Text(child);
        else if (child->Tag == Br)
            line.Break();
        else if (child->Tag != Pre)
            CollectLine(child, line);
    }
}

// Handles the lines directly inside one block and calls itself for the blocks within it. Text
// inside pre is left as it is. The root is handled even if it holds no block, as for a fragment of
// plain inline text.
void CollapseSpaces(HtmlNode* node) {
    if (node->Tag == Pre)
        return;
    if (!node->holdsBlock && node->Tag != kHtmlRootTag)
        return;
    LineCollapser line;
    for (HtmlNode* child = node->FirstChild; child; child = child->Next) {
        if (child->Tag != kHtmlTextNode && child->holdsBlock) {
            // A block ends the line before it, and the text after it starts a fresh line, where
            // leading spaces go.
            line.Break();
            line = LineCollapser();
            CollapseSpaces(child);
        } else if (child->Tag == kHtmlTextNode) {
            line.Text(child);
        } else if (child->Tag == Br) {
            line.Break();
        } else if (child->Tag != Pre) {
            CollectLine(child, line);
        }
    }
    line.Break();
}

}  // namespace

namespace {

// The tag sets, one bit per known tag.
struct TagSet {
    std::array<bool, HtmlTag::Count> has{};
    constexpr TagSet(std::initializer_list<std::int32_t> tags) {
        for (const std::int32_t tag : tags)
            has[static_cast<std::size_t>(tag)] = true;
    }
    // Text nodes, the root and names outside the table fall outside the range and belong to no
    // set.
    constexpr bool operator()(std::int32_t tag) const {
        return tag >= 0 && tag < HtmlTag::Count && has[static_cast<std::size_t>(tag)];
    }
};

constexpr TagSet kVoidTags{Area, Base, Br, Col, Embed, Hr, Img, Input, Link, Meta, Param, Source, Track, Wbr};
constexpr TagSet kBlockTags{H1, H2, H3, H4, H5, H6, H7, H8, H9, Address, Article, Aside, Blockquote, Body, Canvas,
                            Dd, Div, Dl, Dt, Fieldset, Figcaption, Figure, Footer, Form, Header, Hr, Li, Main, Nav,
                            Noscript, Ol, P, Pre, Section, Table, Td, Tfoot, Th, Thead, Tr, Ul, Video};
constexpr TagSet kParagraphClosers{H1, H2, H3, H4, H5, H6, H7, H8, H9, Address, Article, Aside, Blockquote,
                                   Details, Div, Dl, Fieldset, Figcaption, Figure, Footer, Form, Header, Hr, Main,
                                   Nav, Ol, P, Pre, Section, Table, Ul};

}  // namespace

bool IsHtmlVoidTag(std::int32_t tag) { return kVoidTags(tag); }

bool IsHtmlBlockTag(std::int32_t tag) { return kBlockTags(tag); }

bool HtmlTagClosesParagraph(std::int32_t tag) { return kParagraphClosers(tag); }

HtmlTree::HtmlTree() {
    // The root member is declared ahead of the node store, so an initializer for it would run too
    // early.
    root = AddChild(nullptr);  // after the node store is made
    root->Tag = kHtmlRootTag;
}

HtmlNode* HtmlTree::AddChild(HtmlNode* parent) {
    // A deque doesn't move its elements when it grows at the end, so node pointers stay valid as
    // the tree grows.
    HtmlNode* node = &nodes_.emplace_back();
    node->Parent = parent;
    if (parent) {
        (parent->LastChild ? parent->LastChild->Next : parent->FirstChild) = node;
        parent->LastChild = node;
    }
    return node;
}

char16_t* HtmlTree::TextRoom(std::size_t count) {
    if (count > textLeft_) {
        // Blocks from 4K characters, each twice the last up to 64K; a longer text gets one of
        // its own.
        const std::size_t grown = std::min<std::size_t>(std::max<std::size_t>(4096, lastBlockSize_ * 2), 1u << 16);
        const std::size_t size = std::max(count, grown);
        lastBlockSize_ = grown;
        textBlocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        textLeft_ = size;
        // A text at least as long as the next block fills its own block, and the next request
        // starts a new one. With nothing allocated yet, 5000 characters get their own block, and
        // the shared block after it has 8192.
        if (size == count) {
            textLeft_ = 0;
            return textBlocks_.back().get();
        }
        textNext_ = textBlocks_.back().get();
    }
    char16_t* room = textNext_;
    textNext_ += count;
    textLeft_ -= count;
    return room;
}

std::string_view HtmlTree::TagName(std::int32_t id) const {
    if (id >= 0 && id < HtmlTag::Count)
        return kTagNames[static_cast<std::size_t>(id)];
    const std::size_t extra = static_cast<std::size_t>(id - HtmlTag::Count);
    return id >= HtmlTag::Count && extra < extraNames_.size() ? std::string_view(*extraNames_[extra]) : std::string_view();
}

// Known names give their table index. Other names are numbered per tree, so such an id means
// nothing in another tree.
std::int32_t HtmlTree::TagId(std::string_view lowerName) {
    // The sorted names by their first letter: each letter's run in the table.
    static const std::array<std::pair<std::uint8_t, std::uint8_t>, 26> kRuns = [] {
        std::array<std::pair<std::uint8_t, std::uint8_t>, 26> runs{};
        // Running backward, the first hit for a letter sets the end of its run and the last hit
        // its start: b gets 9 to 19. A letter without names keeps 0 to 0, an empty run.
        for (std::size_t i = kTagNames.size(); i-- > 0;) {
            auto& run = runs[static_cast<std::size_t>(kTagNames[i][0] - 'a')];
            if (run.second == 0)
                run.second = static_cast<std::uint8_t>(i + 1);
            run.first = static_cast<std::uint8_t>(i);
        }
        return runs;
    }();
    if (!lowerName.empty() && lowerName[0] >= 'a' && lowerName[0] <= 'z') {
        const auto [first, end] = kRuns[static_cast<std::size_t>(lowerName[0] - 'a')];
        for (std::size_t i = first; i < end; ++i)
            if (kTagNames[i] == lowerName)
                return static_cast<std::int32_t>(i);
    }
    auto found = extraTags_.find(std::string(lowerName));
    if (found == extraTags_.end()) {
        found = extraTags_.emplace(std::string(lowerName), static_cast<std::int32_t>(HtmlTag::Count + extraTags_.size())).first;
        // Map keys stay at their address when the map grows, so the pointer lasts. The list index
        // equals the id minus Count, which is how TagName finds the name.
        extraNames_.push_back(&found->first);
    }
    return found->second;
}

std::int64_t FindClipboardHtmlStart(const std::uint8_t* data, std::size_t size) {
    const std::size_t length = std::find(data, data + size, 0) - data;
    const std::string_view text(reinterpret_cast<const char*>(data), length);
    const std::size_t found = text.find("StartHTML:");
    if (found == std::string_view::npos)
        return -1;
    std::int64_t offset = 0;
    // Ten is the length of "StartHTML:". The digits must follow at once, so a value of -1 counts
    // as no offset.
    std::size_t i = found + 10;
    if (i >= length || !IsAsciiDigit(static_cast<char16_t>(text[i])))
        return -1;  // no digits: an offset beyond any data
    for (; i < length && IsAsciiDigit(static_cast<char16_t>(text[i])); ++i) {
        offset = offset * 10 + (text[i] - '0');
        // Checked after each digit, so a long row of digits can't overflow the 64-bit value.
        if (offset > 0x7fffffff)
            return -1;
    }
    return offset < static_cast<std::int64_t>(length) ? offset : -1;
}

std::u16string FindClipboardSourceUrl(const std::uint8_t* data, std::size_t size) {
    const std::size_t length = std::find(data, data + size, 0) - data;
    std::string_view text(reinterpret_cast<const char*>(data), length);
    const std::int64_t start = FindClipboardHtmlStart(data, size);
    // Only the part ahead of the HTML is searched when its start is known, so the same words
    // inside the page are not mistaken for the header.
    if (start >= 0)
        text = text.substr(0, static_cast<std::size_t>(start));
    const std::size_t found = text.find("SourceURL:");
    if (found == std::string_view::npos)
        return {};
    std::size_t end = found + 10;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    const std::string_view value = text.substr(found + 10, end - found - 10);
    std::u16string out;
    for (const char c : value)
        if (c > ' ')  // addresses hold no spaces; the header gives ASCII
            out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

std::u16string DecodeHtmlReferences(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // Decodes in one pass and doesn't look at its own output again: "&amp;lt;" becomes "&lt;" and
    // stays that way.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && end - i <= 12 &&
               (text[end] == u'#' || IsAsciiDigit(text[end]) || IsAsciiLetter(text[end])))
            ++end;
        // Without a semicolon after 1 to 12 letters, digits or # signs, the ampersand is plain
        // text and the scan goes on right behind it.
        if (end >= text.size() || text[end] != u';' || end == i + 1) {
            out += text[i];
            continue;
        }
        const std::u16string_view body = text.substr(i + 1, end - i - 1);
        std::int64_t value = -1;
        if (body[0] == u'#') {
            const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
            const std::u16string_view digits = body.substr(hex ? 2 : 1);
            // The limits of 8 hexadecimal and 10 decimal digits keep the value well inside 64
            // bits. "&#x41;" gives 4 * 16 + 1 = 65, the letter A.
            if (!digits.empty() && digits.size() <= (hex ? 8u : 10u)) {
                value = 0;
                for (const char16_t d : digits) {
                    int v = -1;
                    if (IsAsciiDigit(d))
                        v = d - u'0';
                    else if (hex && d >= u'a' && d <= u'f')
                        v = d - u'a' + 10;
                    else if (hex && d >= u'A' && d <= u'F')
                        v = d - u'A' + 10;
                    if (v < 0) {
                        value = -1;
                        break;
                    }
                    value = value * (hex ? 16 : 10) + v;
                }
            }
        } else {
            // The names are compared with their case, so "&AMP;" stays as written.
            static constexpr struct { std::u16string_view name; int value; } kNames[] = {
                {u"quot", 34}, {u"amp", 38}, {u"apos", 39}, {u"lt", 60}, {u"gt", 62}, {u"nbsp", 160}};
            for (const auto& entry : kNames)
                if (entry.name == body)
                    value = entry.value;
        }
        if (value < 32 || value > 65535) {
            out += text[i];
            continue;
        }
        out += static_cast<char16_t>(value);
        i = end;
    }
    return out;
}

void ParseHtmlStyleSheet(std::u16string_view text, std::vector<HtmlStyleRule>& rules) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'{', i);
        if (open == std::u16string_view::npos)
            return;
        const std::size_t close = text.find(u'}', open);
        const std::u16string_view selectors = CssTrim(text.substr(i, open - i));
        const std::u16string_view body =
            CssTrim(text.substr(open + 1, close == std::u16string_view::npos ? std::u16string_view::npos : close - open - 1));
        if (!selectors.empty() && !body.empty()) {
            std::string narrow;
            // Characters up to 255 keep their code, and the walk compares them as unsigned bytes.
            // Higher ones can't be held in a char and become question marks.
            for (const char16_t c : selectors)
                narrow += c < 256 ? static_cast<char>(c) : '?';
            rules.push_back({std::move(narrow), std::u16string(body)});
        }
        // A block that isn't closed runs to the end of the text and is the last one.
        if (close == std::u16string_view::npos)
            return;
        i = close + 1;
    }
}

void ParseHtml(std::u16string_view text, HtmlTree& tree) {
    Tokenize(text, tree);
    // Needs the finished tree, because whether a space goes depends on its neighbours in other
    // elements.
    CollapseSpaces(tree.root);
    // Only style elements directly inside a written html and head are read, since the tokenizer
    // adds no missing elements. The rules keep their order in the text.
    if (const HtmlNode* head = FindHtmlChild(FindHtmlChild(tree.root, Html), Head)) {
        for (const HtmlNode* style = head->FirstChild; style; style = style->Next) {
            if (style->Tag != Style)
                continue;
            for (const HtmlNode* text = style->FirstChild; text; text = text->Next)
                if (text->Tag == kHtmlTextNode)
                    ParseHtmlStyleSheet(text->Text(), tree.rules);
        }
    }
}

HtmlNode* FindHtmlChild(const HtmlNode* node, std::int32_t tag) {
    for (HtmlNode* child = node ? node->FirstChild : nullptr; child; child = child->Next)
        if (child->Tag == tag)
            return child;
    return nullptr;
}

// An attribute written without a value gives true and an empty text, so callers that need content
// must test the text as well.
bool GetHtmlAttr(const HtmlNode* node, std::string_view name, std::u16string& value) {
    value.clear();
    for (const HtmlAttr& attr : node->attrs)
        if (attr.name == name) {
            value = attr.value;
            return true;
        }
    return false;
}

}  // namespace formats
