/*
 * Walks the element tree once, parents before children, and appends its text, fields, shapes and
 * table rows to the open document through the RTF reader's functions. Each element builds a
 * context from its parent's and adds declarations from tag defaults, style rules and attributes,
 * where later ones override. A character pass then sets the formatting, and a paragraph pass runs
 * if the element begins a paragraph. Text is written only after the reader's current formatting
 * has been brought in line with the context. Lists, the open table and its row are walker state
 * that Walk sets and restores around the children, and column edges are settled when the table
 * ends.
 */
#include "formats/html/HtmlWalk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/ReaderFields.h"
#include "files/RtfReader.h"
#include "formats/html/HtmlCss.h"
#include "formats/html/HtmlPictures.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "platform/ServicePorts.h"

namespace formats {

namespace {

using namespace HtmlTag;
namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;

// Module-wide settings, changed through the setters at the end. The walk reads the options while
// it runs, and the query is used only by GetHtmlPasteTarget.
HtmlPasteTargetQuery targetQuery;
HtmlReaderOptions readerOptions;

constexpr COLORREF kAuto = model::kAutoColor;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kMaxRowSpan = 1000;

// One declaration of an element. The value texts are the walk's own, kept once for each
// distinct value, so that contexts copy them cheaply and each is lower-cased once.
struct Declaration {
    std::int32_t property;
    // Both pointers lead into the walker's values_ map, whose entries stay in place. Equal texts
    // share one address, so the caches can use the address as their key.
    const std::u16string* value;  // as written
    const std::u16string* lower;  // ASCII lower case
};

// What a child takes over from its parent, and what the element itself declares.
// InheritContext copies each field: a new one is added there too.
struct ElementContext {
    model::CharFormat chars{};
    double size = 24;  // half-points, unbounded until the tags are written
    std::vector<Declaration> declarations;
    // Inherited declarations come before this index. The passes that must not repeat a parent's
    // declarations, such as borders, margins and widths, start here.
    std::size_t ownStart = 0;  // the element's own declarations begin here
    COLORREF background = kAuto;
    // Shared with the parent until a change is needed. A change builds a new list, so the parent
    // and the siblings keep theirs.
    std::shared_ptr<std::vector<std::u16string>> quotes;
    int quoteDepth = 0;  // enclosing q elements
    int vertical = 0;    // nearest sub (2) or sup (1)
    int heading = 0;     // 1-9 inside hN
    bool insideLink = false;
    bool insideLi = false;
    bool insideCell = false;
};

// One cell as the table end needs it: its column, spans and width.
struct CellPlan {
    // Column in the table's grid, not the index in the row. The two differ as soon as a cell to
    // the left spans columns.
    int column = 0;
    int colspan = 1;
    int rowsLeft = 1;  // rows the cell still covers, this one included
    std::int32_t width = kCssUnset;  // twips, or a negative percentage
    model::TableCell record{};
};

// Holds what is known of a table until its end, because column widths can be worked out only once
// every row is there. The handles and the rows grow together, so one index serves both.
struct TableBuild {
    std::int32_t width = kCssUnset;
    std::vector<std::uint32_t> rowHandles;
    std::vector<std::vector<CellPlan>> rows;
};

bool IsListTag(std::int32_t tag) { return tag == Ol || tag == Ul; }

// A child element's starting context: everything of its parent's but the declarations, of
// which only the paragraph-level ones are inherited; the child's own follow them.
ElementContext InheritContext(const ElementContext& parent) {
    ElementContext context;
    context.chars = parent.chars;
    context.size = parent.size;
    context.declarations.reserve(8);
    // The character settings were copied above as results, so their declarations need not be
    // passed on. These three properties are applied again for every paragraph and therefore travel
    // as declarations.
    for (const Declaration& d : parent.declarations)
        if (d.property == CssProp::TextAlign || d.property == CssProp::TextIndent || d.property == CssProp::LineHeight)
            context.declarations.push_back(d);
    context.ownStart = context.declarations.size();
    context.background = parent.background;
    context.quotes = parent.quotes;
    context.quoteDepth = parent.quoteDepth;
    context.vertical = parent.vertical;
    context.heading = parent.heading;
    context.insideLink = parent.insideLink;
    context.insideLi = parent.insideLi;
    context.insideCell = parent.insideCell;
    return context;
}

// All borders start switched off, so a cell shows one only if a declaration sets a border style. A
// width or colour alone leaves it off.
void InitCell(model::TableCell& cell) {
    files::ResetCellDefinition(cell);
    for (model::Border& border : cell.borders)
        border.style = model::kBorderNone;
}

// The attributes the walk acts on, found in one pass (the first of a name counts).
struct ElementAttrs {
    // The pointers lead into the node's attributes, and null means the attribute is missing.
    const std::u16string* align = nullptr;
    const std::u16string* bgcolor = nullptr;
    const std::u16string* classes = nullptr;
    const std::u16string* color = nullptr;
    const std::u16string* colspan = nullptr;
    const std::u16string* face = nullptr;
    const std::u16string* height = nullptr;
    const std::u16string* id = nullptr;
    const std::u16string* rowspan = nullptr;
    const std::u16string* style = nullptr;
    const std::u16string* width = nullptr;
};

// Does one conversion. It holds the reader context, the list and table being built, and caches
// that save parsing repeated values. Run is called once, Walk handles a single node and calls
// itself for the children, and the state must be balanced whenever Walk returns.
class Walker {
public:
    Walker(files::OpenContext& open, HtmlWalkInput& input)
        : rc_(open), doc_(open.document), input_(input), target_(input.target) {
        // The reader's record of the formatting in force starts at the document default, the base
        // from which SyncCharTags works out what to write.
        rc_.chars = doc_.defaultCharFormat;
    }

    // Prefers the body inside html, then a body directly under the root, and otherwise walks
    // everything under the root. The paste target's format is the base that elements inherit from.
    void Run() {
        HtmlNode* html = FindHtmlChild(input_.tree.root, Html);
        HtmlNode* body = FindHtmlChild(html, Body);
        if (!body)
            body = FindHtmlChild(input_.tree.root, Body);
        ElementContext base;
        base.chars = target_.baseFormat;
        base.size = std::max(2, target_.baseFormat[CharSlot::Size]);
        baseFont_ = target_.baseFormat[CharSlot::Font];
        baseSize_ = base.size;
        // Must come before the walk, because MatchStyleRules does nothing while the list of
        // selectors is empty.
        PrepareSelectors();
        bool previousBlock = false;
        if (body) {
            WalkChildren(body, base);
        } else {
            // The flag is shared by all children of the root, so text after a block starts a new
            // paragraph here too.
            for (HtmlNode* child = input_.tree.root->FirstChild; child; child = child->Next)
                Walk(child, base, previousBlock);
        }
        // Ends the last paragraph if it holds something. An empty one is left as it is.
        if (Paragraph().Length() > 0)
            StartNewParagraph();
        files::CloseOpenFields(rc_.open);
    }

private:
    model::TPar& Paragraph() { return *rc_.open.paragraph; }
    bool HasText() { return Paragraph().Length() > 0; }

    void WalkChildren(HtmlNode* node, const ElementContext& context) {
        bool previousBlock = false;
        for (HtmlNode* child = node->FirstChild; child; child = child->Next)
            Walk(child, context, previousBlock);
    }

    // --- paragraphs and text ---------------------------------------------------------------

    void ResetParagraphFormat() {
        rc_.Par() = model::DefaultParFormat();
        // The whole format was just replaced, so the flag must be set again while a row is open.
        // Without it a second paragraph in a cell would not be marked as part of the table.
        if (rowOpen_)
            model::SetParFormatAttr(rc_.Par(), ParAttr::InTable, 1);
    }

    // The order matters: the finished paragraph must be ended with its own format before that
    // format is reset for the next one.
    void StartNewParagraph() {
        files::EndRtfParagraph(rc_);
        ResetParagraphFormat();
    }

    // Writes only the settings that differ from those in force, so neighbouring texts with equal
    // formatting add nothing. Every method that appends visible content calls it first.
    void SyncCharTags(const ElementContext& context) {
        static constexpr int kSlots[] = {CharSlot::Font, CharSlot::Size, CharSlot::Bold, CharSlot::Italic,
                                         CharSlot::Strike, CharSlot::Underline, CharSlot::UnderlineColor,
                                         CharSlot::SmallCaps, CharSlot::AllCaps, CharSlot::TextColor,
                                         CharSlot::BackColor, CharSlot::VertAlign, CharSlot::Spacing,
                                         CharSlot::Language};
        for (const int slot : kSlots) {
            std::int32_t value = context.chars[slot];
            // The size comes from the unrounded context value and not from the Size slot. Rounding
            // waits until here so that nested relative sizes don't add up errors: 24 * 1.17 is
            // 28.08 and is written as 28.
            if (slot == CharSlot::Size)
                value = static_cast<std::int32_t>(std::lround(std::clamp(context.size, 2.0, 2000.0)));
            if (rc_.chars[slot] != value)
                files::SetRtfCharAttr(rc_, slot, value);
        }
    }

    // Splits the text into runs of printable ASCII, paragraph ends and single wide characters.
    // Other control characters are dropped. An empty text returns early and doesn't count as
    // appended content.
    void AppendText(std::u16string_view text, const ElementContext& context) {
        if (text.empty())
            return;
        SyncCharTags(context);
        std::size_t i = 0;
        while (i < text.size()) {
            // Runs of printable ASCII go in whole.
            std::size_t run = i;
            while (run < text.size() && text[run] >= 32 && text[run] < 0x7F)
                ++run;
            if (run > i) {
                asciiRun_.assign(text.begin() + static_cast<std::ptrdiff_t>(i),
                                 text.begin() + static_cast<std::ptrdiff_t>(run));
                files::AppendRtfText(rc_, reinterpret_cast<const std::uint8_t*>(asciiRun_.data()),
                                     static_cast<int>(asciiRun_.size()));
                i = run;
                continue;
            }
            const char16_t c = text[i++];
            // Such characters come from line breaks kept inside pre. The formatting is compared
            // again for the paragraph that follows.
            if (c == u'\r') {
                files::EndRtfParagraph(rc_);
                SyncCharTags(context);
            } else if (c >= 32) {
                files::AppendRtfWideChar(rc_, c);
                // Appending a wide character can leave another font in force. The element's own
                // font is put back so that the next characters don't take it over.
                if (rc_.chars[CharSlot::Font] != context.chars[CharSlot::Font])
                    files::SetRtfCharAttr(rc_, CharSlot::Font, context.chars[CharSlot::Font]);
            }
        }
        appended_ = true;
    }

    // For single control codes such as a line break. It also marks the element as having content.
    void AppendCode(std::uint8_t code, const ElementContext& context) {
        SyncCharTags(context);
        files::AppendRtfCode(rc_, code);
        appended_ = true;
    }

    // --- declarations ----------------------------------------------------------------------

    // The declarations a tag has by default, made once for each tag.
    void AddDefaults(std::int32_t tag, bool plain, ElementContext& context) {
        if (tag < 0 || tag >= HtmlTag::Count)
            return;
        // Each tag has two neighbouring slots, the second for its plain form: B has id 9 and uses
        // 18 and 19.
        const std::size_t slot = static_cast<std::size_t>(tag) * 2 + (plain ? 1 : 0);
        std::vector<Declaration>& defaults = defaults_[slot];
        // A separate flag is needed because many tags have no defaults, and their empty list would
        // otherwise be built each time.
        if (!defaultsMade_[slot]) {
            MakeDefaults(tag, plain, defaults);
            defaultsMade_[slot] = true;
        }
        context.declarations.insert(context.declarations.end(), defaults.begin(), defaults.end());
    }

    // Defaults are written as CSS texts and go through the same passes as the page's own
    // declarations. They are added ahead of the style rules and attributes, so a page can override
    // them.
    void MakeDefaults(std::int32_t tag, bool plain, std::vector<Declaration>& defaults) {
        auto add = [&](std::int32_t property, std::u16string_view value) {
            defaults.push_back(Declare(property, value));
        };
        switch (tag) {
        case A:
            break;  // a link's look is added with the link
        case B: case Strong: add(CssProp::FontWeight, u"bold"); break;
        case Big: add(CssProp::FontSize, u"larger"); break;
        case Code: add(CssProp::FontFamily, u"monospace"); break;
        case Em: case I: add(CssProp::FontStyle, u"italic"); break;
        case Img: add(CssProp::TextDecoration, u"none"); break;
        case P: add(CssProp::Margin, u"1em 0"); break;
        case Pre:
            add(CssProp::Margin, u"1em 0");
            add(CssProp::FontFamily, u"monospace");
            break;
        case Small: add(CssProp::FontSize, u"smaller"); break;
        case Td: case Th:
            add(CssProp::VerticalAlign, u"middle");
            add(CssProp::BorderWidth, u"3");
            if (tag == Th) {
                add(CssProp::FontWeight, u"bold");
                add(CssProp::TextAlign, u"center");
            }
            break;
        case U: add(CssProp::TextDecoration, u"underline"); break;
        default:
            if (IsHtmlHeadingTag(tag)) {
                static constexpr std::u16string_view kSizes[] = {u"2em", u"1.5em", u"1.17em", u"1em", u"0.83em", u"0.67em"};
                static constexpr std::u16string_view kMargins[] = {u"0.67em 0", u"0.83em 0", u"1em 0",
                                                                    u"1.33em 0", u"1.67em 0", u"2.33em 0"};
                // h1 to h6 use entries 0 to 5, and h7 to h9 share the last one: for h9 the
                // difference is 8, cut to 5.
                const int n = std::min(tag - H1, 5);
                add(CssProp::FontWeight, u"bold");
                add(CssProp::FontSize, kSizes[n]);
                if (!plain)
                    add(CssProp::Margin, kMargins[n]);
            }
            break;
        }
    }

    // The selectors of the style sheet, split, trimmed and lower-cased once; those holding a
    // space (descendant selectors) are left out.
    struct Selector {
        std::string text;
        // Index of the rule, shared by the tree's rule list and ruleDeclarations_.
        std::size_t rule;
    };

    // Parses each rule's declarations once and splits its selector group at the commas. "H1, .Note
    // p, TD.x" leaves "h1" and "td.x" pointing to the same rule, while the part with a space is
    // dropped.
    void PrepareSelectors() {
        ruleDeclarations_.resize(input_.tree.rules.size());
        for (std::size_t r = 0; r < input_.tree.rules.size(); ++r) {
            std::vector<CssDeclaration> parsed;
            ParseCssDeclarations(input_.tree.rules[r].declarations, parsed);
            for (const CssDeclaration& d : parsed)
                ruleDeclarations_[r].push_back(Declare(d.property, d.value));
            const std::string& group = input_.tree.rules[r].selectors;
            std::size_t start = 0;
            // The last part ends at the end of the text, which sets start one past it and so ends
            // the loop. An empty group runs once and adds nothing.
            while (start <= group.size()) {
                std::size_t comma = group.find(',', start);
                if (comma == std::string::npos)
                    comma = group.size();
                std::string selector = group.substr(start, comma - start);
                start = comma + 1;
                while (!selector.empty() && static_cast<unsigned char>(selector.front()) <= ' ')
                    selector.erase(0, 1);
                while (!selector.empty() && static_cast<unsigned char>(selector.back()) <= ' ')
                    selector.pop_back();
                if (selector.empty() || selector.find(' ') != std::string::npos)
                    continue;
                for (char& c : selector)
                    if (c >= 'A' && c <= 'Z')
                        c = static_cast<char>(c + 32);
                selectors_.push_back({std::move(selector), r});
            }
        }
    }

    // Appends the declarations of each matching selector. They go in by their order in the style
    // sheet, and since later declarations override earlier ones, that order alone settles a
    // conflict.
    void MatchStyleRules(HtmlNode* node, const ElementAttrs& attrs, ElementContext& context) {
        if (selectors_.empty())
            return;
        // The id and the classes are lower-cased because the prepared selectors are, so case makes
        // no difference in a match.
        const std::u16string lowerId = attrs.id ? CssLower(*attrs.id) : std::u16string();
        std::vector<std::u16string> classList;
        if (attrs.classes)
            classList = SplitCssValue(CssLower(*attrs.classes));
        const std::string_view name = node->Name;
        // The wanted class is a narrow text, so its characters are read as unsigned. A code above
        // 127 would otherwise turn negative where char is signed and match nothing.
        auto hasClass = [&](std::string_view wanted) {
            for (const std::u16string& c : classList)
                if (c.size() == wanted.size() && std::equal(c.begin(), c.end(), wanted.begin(),
                                                            [](char16_t a, char b) { return a == static_cast<unsigned char>(b); }))
                    return true;
            return false;
        };
        for (const Selector& entry : selectors_) {
            const std::string& selector = entry.text;
            bool matches = false;
            if (selector == "*") {
                matches = true;
            } else if (selector[0] == '#') {
                matches = !lowerId.empty() && lowerId.size() == selector.size() - 1 &&
                          std::equal(lowerId.begin(), lowerId.end(), selector.begin() + 1,
                                     [](char16_t a, char b) { return a == static_cast<unsigned char>(b); });
            } else if (const std::size_t dot = selector.find('.'); dot != std::string::npos) {
                // For "td.x" the dot is at 2, so the first two characters must be the whole tag
                // name and "x" must be among the classes. A selector that begins with the dot fits
                // any tag.
                matches = (dot == 0 || selector.compare(0, dot, name) == 0) &&
                          hasClass(std::string_view(selector).substr(dot + 1));
            } else {
                matches = selector == name;
            }
            if (matches) {
                const std::vector<Declaration>& declarations = ruleDeclarations_[entry.rule];
                context.declarations.insert(context.declarations.end(), declarations.begin(), declarations.end());
            }
        }
    }

    static void FindAttrs(const HtmlNode* node, ElementAttrs& attrs) {
        for (const HtmlAttr& attr : node->attrs) {
            const std::string& name = attr.name;
            const std::u16string** slot = nullptr;
            if (name == "align")
                slot = &attrs.align;
            else if (name == "bgcolor")
                slot = &attrs.bgcolor;
            else if (name == "class")
                slot = &attrs.classes;
            else if (name == "color")
                slot = &attrs.color;
            else if (name == "colspan")
                slot = &attrs.colspan;
            else if (name == "face")
                slot = &attrs.face;
            else if (name == "height")
                slot = &attrs.height;
            else if (name == "id")
                slot = &attrs.id;
            else if (name == "rowspan")
                slot = &attrs.rowspan;
            else if (name == "style")
                slot = &attrs.style;
            else if (name == "width")
                slot = &attrs.width;
            // A slot already filled is left alone, so a repeated attribute has no effect.
            if (slot && !*slot)
                *slot = &attr.value;
        }
    }

    void AddAttributes(const ElementAttrs& attrs, std::int32_t tag, bool plain, ElementContext& context,
                       CellPlan* cell) {
        auto add = [&](std::int32_t property, const std::u16string* value) {
            if (value)
                context.declarations.push_back(Declare(property, *value));
        };
        // These go in ahead of the style text, so a style attribute that sets the same property
        // overrides them.
        add(CssProp::TextAlign, attrs.align);
        add(CssProp::BackgroundColor, attrs.bgcolor);
        if (tag == Font) {
            add(CssProp::Color, attrs.color);
            add(CssProp::FontFamily, attrs.face);
        }
        // The spans are stored as written, and Walk limits them once the cell's column is known.
        if (cell && !plain) {
            if (attrs.colspan)
                cell->colspan = WholeNumber(*attrs.colspan, 1);
            if (attrs.rowspan)
                cell->rowsLeft = WholeNumber(*attrs.rowspan, 1);
        }
        add(CssProp::Height, attrs.height);
        // An id becomes a bookmark at the current position, so that links inside the text have a
        // target.
        if (attrs.id && !attrs.id->empty())
            AddBookmark(*attrs.id);
        if (attrs.style) {
            // Pages repeat their style texts: each distinct one is parsed once.
            auto found = styleCache_.find(std::u16string_view(*attrs.style));
            // The cache is keyed by the exact style text. Its declarations point into values_, so
            // they stay valid for the whole walk and can be copied into any context.
            if (found == styleCache_.end()) {
                std::vector<CssDeclaration> parsed;
                ParseCssDeclarations(*attrs.style, parsed);
                std::vector<Declaration> declarations;
                for (const CssDeclaration& d : parsed)
                    declarations.push_back(Declare(d.property, d.value));
                found = styleCache_.emplace(*attrs.style, std::move(declarations)).first;
            }
            context.declarations.insert(context.declarations.end(), found->second.begin(), found->second.end());
        }
        add(CssProp::Width, attrs.width);
    }

    // The declaration with the walk's own copy of the value.
    Declaration Declare(std::int32_t property, std::u16string_view value) {
        // Looks the text up without building a string, and adds it with its lower-case form if it
        // is new. Adding entries doesn't move the old ones, so pointers handed out before remain
        // good.
        auto found = values_.find(value);
        if (found == values_.end())
            found = values_.emplace(std::u16string(value), CssLower(value)).first;
        return {property, &found->first, &found->second};
    }

    // Reads the digits after leading spaces and stops at the first other character: "50%" gives 50
    // and "wide" gives the fallback.
    static int WholeNumber(const std::u16string& text, int fallback) {
        long long value = 0;
        std::size_t i = 0;
        while (i < text.size() && text[i] == u' ')
            ++i;
        if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
            return fallback;
        // The cap is applied at each digit, so neither the running value nor the final int can
        // overflow.
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            value = std::min(value * 10 + (text[i] - u'0'), 1000000000LL);
        return static_cast<int>(value);
    }

    void AddBookmark(const std::u16string& name) {
        // The first element with a given id gets the bookmark, and later ones with the same id are
        // ignored.
        if (!bookmarks_.insert(name).second)
            return;
        auto object = std::make_unique<model::TField>();
        object->kind = model::FieldKind::Bookmark;
        object->instruction = name;
        object->range.start.paragraph = Paragraph().index;
        object->range.start.offset = Paragraph().Length();
        // The start and end tags sit side by side, so the bookmark marks a position and encloses
        // no text.
        model::AppendParagraphTag(Paragraph().Stream(), model::TagType::ObjectStart, object->Handle());
        model::AppendParagraphTag(Paragraph().Stream(), model::TagType::ObjectEnd, object->Handle());
        rc_.open.objects.push_back(std::move(object));
    }

    double EmSize(const ElementContext& context) const { return context.size; }

    // A font-size value of the font or font-size property.
    void ApplyFontSize(const std::u16string& part, ElementContext& context) {
        static constexpr struct { std::u16string_view name; double size; } kKeywords[] = {
            {u"xx-small", 15}, {u"x-small", 20}, {u"small", 24}, {u"medium", 27},
            {u"large", 36}, {u"x-large", 48}, {u"xx-large", 72}};
        // The named sizes are in half-points, like the context's size.
        for (const auto& keyword : kKeywords)
            if (part == keyword.name) {
                context.size = keyword.size;
                return;
            }
        if (part == u"larger" || part == u"smaller") {
            const bool larger = part == u"larger";
            // Beyond the ends of the table a step is a factor: 72 becomes 95.76 with "larger", and
            // 15 becomes 11.25 with "smaller".
            if (larger && context.size >= 72) {
                context.size *= 1.33;
                return;
            }
            if (!larger && context.size <= 15) {
                context.size *= 0.75;
                return;
            }
            // Finds the nearest named size, the bigger one on a tie, and moves one step. From 24
            // the nearest is entry 2, so "larger" gives entry 3, which is 27.
            int nearest = 0;
            for (int k = 1; k < 7; ++k)
                if (std::abs(kKeywords[k].size - context.size) <= std::abs(kKeywords[nearest].size - context.size))
                    nearest = k;
            context.size = kKeywords[std::clamp(nearest + (larger ? 1 : -1), 0, 6)].size;
            return;
        }
        const CssLength length = ParseCssLength(part, EmSize(context), baseSize_);
        if (!length.valid)
            return;
        switch (length.unit) {
        // For relative units the context still holds the size inherited or set by an earlier
        // declaration, so 150% of 24 gives 36.
        case CssUnit::Percent: context.size = context.size * length.number / 100; break;
        case CssUnit::Em: context.size = context.size * length.number; break;
        case CssUnit::Pt: context.size = length.number * 2; break;
        // A CSS pixel is three quarters of a point, or 1.5 half-points: 16px gives 24, which is 12
        // points.
        case CssUnit::Px: context.size = length.number * 1.5; break;
        case CssUnit::Rem: context.size = baseSize_ * length.number; break;
        // A number without a unit leaves the size alone.
        default: return;
        }
        // Bounded here too, so that nested relative sizes cannot run away.
        context.size = std::clamp(context.size, 2.0, 2000.0);
    }

    // Looks through the whole list for a monospace name and picks Courier New at the first one.
    // Any other list changes nothing, so the caller must have set the font to fall back on.
    void ApplyFontFamilies(std::u16string_view families, ElementContext& context) {
        std::size_t start = 0;
        while (start <= families.size()) {
            std::size_t comma = families.find(u',', start);
            if (comma == std::u16string_view::npos)
                comma = families.size();
            std::u16string family = CssLower(families.substr(start, comma - start));
            start = comma + 1;
            // Names may be quoted in the list, and the quotes have to go before the comparison.
            std::erase_if(family, [](char16_t c) { return c == u'"' || c == u'\''; });
            while (!family.empty() && family.front() == u' ')
                family.erase(0, 1);
            while (!family.empty() && family.back() == u' ')
                family.pop_back();
            if ((family == u"monospace" || family == u"courier new") && model::FontManager) {
                context.chars[CharSlot::Font] = model::FontManager->FindOrAddDocFont(u"Courier New", ANSI_CHARSET, false);
                return;
            }
        }
    }

    void ApplyFont(const std::u16string& value, ElementContext& context) {
        // The shorthand sets these properties as a group, so those it doesn't mention go back to
        // their normal state.
        context.chars[CharSlot::Font] = baseFont_;
        context.chars[CharSlot::Italic] = 0;
        context.chars[CharSlot::SmallCaps] = 0;
        context.chars[CharSlot::Bold] = 0;
        const std::vector<std::u16string> parts = SplitCssValue(value);
        std::size_t i = 0;
        for (; i < parts.size(); ++i) {
            const std::u16string& part = parts[i];
            if (part == u"italic" || part == u"oblique") {
                context.chars[CharSlot::Italic] = 1;
            } else if (part == u"small-caps") {
                context.chars[CharSlot::SmallCaps] = 1;
            } else if (part.rfind(u"bold", 0) == 0) {
                context.chars[CharSlot::Bold] = 1;
            } else if (IsWeightNumber(part)) {
                // Only weights from 700 up count as bold. An all-digit part is read as a weight
                // here and so can't be taken for the size.
                context.chars[CharSlot::Bold] = WholeNumber(part, 0) >= 700 ? 1 : 0;
            } else if (part == u"normal" || part == u"inherit") {
            } else {
                // The size (with an optional "/line-height"), then the families.
                const std::size_t slash = part.find(u'/');
                // The first part that is no known keyword is taken as the size, and everything
                // after it as the family list. In "12pt/1.5" the text ahead of the slash gives 24
                // half-points.
                ApplyFontSize(part.substr(0, slash), context);
                // This adds to the list that ApplyCharacterDeclarations is going through. The
                // entry is picked up later by the paragraph pass, which reads line heights.
                if (slash != std::u16string::npos)
                    context.declarations.push_back(Declare(CssProp::LineHeight, std::u16string_view(part).substr(slash + 1)));
                ++i;
                break;
            }
        }
        // The families were split along with the other parts and are joined again, so that a name
        // of two words such as "courier new" can be recognised.
        std::u16string families;
        for (; i < parts.size(); ++i)
            families += (families.empty() ? u"" : u" ") + parts[i];
        ApplyFontFamilies(families, context);
    }

    static bool IsWeightNumber(const std::u16string& part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    }

    // Takes each text between a pair of double quotes as one mark and adds it to a copy of the
    // inherited marks. A missing closing quote ends the reading, and the list stops growing at 64.
    void ApplyQuotes(const std::u16string& value, ElementContext& context) {
        auto marks = std::make_shared<std::vector<std::u16string>>(context.quotes ? *context.quotes
                                                                                  : std::vector<std::u16string>());
        std::size_t i = 0;
        while (marks->size() < 64) {
            const std::size_t open = value.find(u'"', i);
            if (open == std::u16string::npos)
                break;
            const std::size_t close = value.find(u'"', open + 1);
            if (close == std::u16string::npos)
                break;
            marks->push_back(value.substr(open + 1, close - open - 1));
            i = close + 1;
        }
        context.quotes = std::move(marks);
    }

    // The character pass over the element's own declarations.
    void ApplyCharacterDeclarations(std::int32_t tag, ElementContext& context, bool plain, CellPlan* cell) {
        // The background is collected over all declarations and used after the loop, because its
        // use depends on the final colour and on the cell.
        COLORREF background = kAuto;
        bool backgroundSet = false;
        // Goes by index and asks for the size each time, since ApplyFont may append to the list
        // and move its storage. The value references stay valid because they point into values_.
        for (std::size_t k = context.ownStart; k < context.declarations.size(); ++k) {
            const std::int32_t property = context.declarations[k].property;
            const std::u16string& raw = *context.declarations[k].value;
            if (property == CssProp::Quotes) {
                // Quotation marks use the text as written, since lower case would change them.
                ApplyQuotes(raw, context);
                continue;
            }
            const std::u16string& value = *context.declarations[k].lower;
            switch (property) {
            case CssProp::Background:
                for (const std::u16string& part : SplitCssValue(value))
                    backgroundSet |= ParseCssColor(part, background);
                break;
            case CssProp::BackgroundColor:
                backgroundSet |= ParseCssColor(value, background);
                break;
            case CssProp::Color: {
                COLORREF color = static_cast<COLORREF>(context.chars[CharSlot::TextColor]);
                if (ParseCssColor(value, color))
                    context.chars[CharSlot::TextColor] = static_cast<std::int32_t>(color);
                break;
            }
            case CssProp::Font: ApplyFont(value, context); break;
            case CssProp::FontFamily:
                // Starts again from the base font, so a family list without a monospace name also
                // ends an inherited monospace font.
                context.chars[CharSlot::Font] = baseFont_;
                ApplyFontFamilies(raw, context);
                break;
            case CssProp::FontStyle:
                context.chars[CharSlot::Italic] = value.find(u"italic") != std::u16string::npos ||
                                                  value.find(u"oblique") != std::u16string::npos;
                break;
            case CssProp::FontVariant:
                context.chars[CharSlot::SmallCaps] = value.find(u"small-caps") != std::u16string::npos;
                break;
            case CssProp::FontWeight:
                // Set to off first, so that "normal" and unknown words end an inherited bold.
                context.chars[CharSlot::Bold] = 0;
                for (const std::u16string& part : SplitCssValue(value)) {
                    if (part.rfind(u"bold", 0) == 0)
                        context.chars[CharSlot::Bold] = 1;
                    else if (IsWeightNumber(part))
                        context.chars[CharSlot::Bold] = WholeNumber(part, 0) >= 700 ? 1 : 0;
                }
                break;
            case CssProp::FontSize:
                for (const std::u16string& part : SplitCssValue(value))
                    ApplyFontSize(part, context);
                break;
            case CssProp::TextDecoration: case CssProp::TextDecorationLine:
            case CssProp::TextDecorationColor: case CssProp::TextDecorationStyle:
                ApplyTextDecoration(property, value, context);
                break;
            case CssProp::TextTransform:
                context.chars[CharSlot::AllCaps] = value == u"uppercase" ? 1 : 0;
                break;
            default:
                break;
            }
        }
        if (backgroundSet)
            context.background = background;
        const bool ownCell = cell && !plain;
        // A cell keeps its background as shading in its own record, not on its characters.
        if (ownCell && backgroundSet) {
            cell->record.shading = context.background;
        } else if (backgroundSet && (!context.insideCell || context.background != cellShading_)) {
            // Text in a cell whose shading already has this colour gets no character background of
            // its own. Outside cells, or with another colour, it does.
            context.chars[CharSlot::BackColor] = static_cast<std::int32_t>(context.background);
        }
        if (tag == Sub)
            context.vertical = 2;
        else if (tag == Sup)
            context.vertical = 1;
        // Written for every element from the nearest sub or sup, so the value carried down through
        // the context decides.
        context.chars[CharSlot::VertAlign] = context.vertical;
        const COLORREF text = static_cast<COLORREF>(context.chars[CharSlot::TextColor]);
        // White text on an automatic or white background would not be seen, so it takes the
        // automatic colour.
        if (text == kWhite && (context.background == kAuto || context.background == kWhite))
            context.chars[CharSlot::TextColor] = static_cast<std::int32_t>(kAuto);
    }

    void ApplyTextDecoration(std::int32_t property, const std::u16string& value, ElementContext& context) {
        // A decoration replaces the earlier one, so both lines go off first, and "none" needs no
        // branch of its own. The word "inherit" keeps what the parent had.
        if ((property == CssProp::TextDecoration || property == CssProp::TextDecorationLine) &&
            value.find(u"inherit") == std::u16string::npos) {
            context.chars[CharSlot::Underline] = 0;
            context.chars[CharSlot::Strike] = 0;
        }
        for (const std::u16string& part : SplitCssValue(value)) {
            if (property == CssProp::TextDecoration || property == CssProp::TextDecorationLine) {
                if (part == u"underline")
                    context.chars[CharSlot::Underline] = 1;
                else if (part == u"line-through")
                    context.chars[CharSlot::Strike] = 1;
            }
            // Style and colour have meaning only for an underline that is on. "underline dotted"
            // first sets the value 1 and then replaces it with 4.
            if (!context.chars[CharSlot::Underline])
                continue;
            static constexpr struct { std::u16string_view name; int kind; } kKinds[] = {
                {u"solid", 1}, {u"double", 3}, {u"dotted", 4}, {u"dashed", 7}, {u"wavy", 11}};
            for (const auto& kind : kKinds)
                if (part == kind.name)
                    context.chars[CharSlot::Underline] = kind.kind;
            COLORREF color = 0;
            if (ParseCssColor(part, color))
                context.chars[CharSlot::UnderlineColor] = static_cast<std::int32_t>(color);
        }
    }

    // Up to four values in CSS order (top, right, bottom, left), missing ones copied.
    static std::vector<std::u16string> FourSides(const std::u16string& value) {
        // "1em 0" gives 1em, 0, 1em, 0, and a list of three copies the right side to the left. The
        // result has either no entries or exactly four, which the callers use as indexes.
        std::vector<std::u16string> parts = SplitCssValue(value);
        if (parts.empty())
            return {};
        parts.resize(std::min<std::size_t>(parts.size(), 4));
        if (parts.size() == 1)
            parts = {parts[0], parts[0], parts[0], parts[0]};
        else if (parts.size() == 2)
            parts = {parts[0], parts[1], parts[0], parts[1]};
        else if (parts.size() == 3)
            parts.push_back(parts[1]);
        return parts;
    }

    // The cell border of a CSS side (0 top, 1 right, 2 bottom, 3 left).
    static model::Border& CellBorder(model::TableCell& cell, int side) {
        static constexpr int kSides[] = {model::CellSide::Top, model::CellSide::Right, model::CellSide::Bottom,
                                         model::CellSide::Left};
        return cell.borders[kSides[side]];
    }

    // What one part of a border value sets: the style (on or off), the colour or the width.
    struct BorderPart {
        // A style or width of -1, or hasColor false, means the part says nothing about that
        // setting and must leave it alone.
        std::int32_t style = -1;
        bool hasColor = false;
        COLORREF color = 0;
        std::int32_t width = -1;
    };

    // which: 0 any, 1 colour, 2 style, 3 width.
    BorderPart ParseBorderPart(const std::u16string& part, const ElementContext& context, int which) {
        static constexpr std::u16string_view kOff[] = {u"none", u"hidden", u"initial"};
        static constexpr std::u16string_view kOn[] = {u"dotted", u"dashed", u"solid", u"double", u"groove",
                                                      u"ridge", u"inset", u"outset"};
        BorderPart out;
        // For a part of any kind, style words are tried first, then colours, then widths. Text
        // that fits none returns an empty part, which changes nothing.
        if (which == 0 || which == 2) {
            for (const auto word : kOff)
                if (part == word)
                    out.style = model::kBorderNone;
            for (const auto word : kOn)
                if (part == word)
                    out.style = model::kBorderSingle;
            if (out.style >= 0)
                return out;
        }
        if ((which == 0 || which == 1) && ParseCssColor(part, out.color)) {
            out.hasColor = true;
            return out;
        }
        if (which == 0 || which == 3) {
            const CssLength length = ParseCssLength(part, EmSize(context), baseSize_);
            // Negative widths are ignored, and large ones are cut to 1440 twips, one inch.
            if (length.valid && length.twips != kCssUnset && length.twips >= 0)
                out.width = std::min(length.twips, 1440);
        }
        return out;
    }

    static void ApplyBorderPart(model::Border& border, const BorderPart& part) {
        if (part.style >= 0)
            border.style = part.style;
        if (part.hasColor)
            border.color = part.color == RGB(0, 0, 0) ? kAuto : part.color;  // black is automatic
        if (part.width >= 0)
            border.width = part.width;
    }

    // What one border declaration sets on each side (top, right, bottom, left), each part of
    // the value merged in order.
    using SideParts = std::array<BorderPart, 4>;

    // Only what the new part sets is taken over, so the three parts of "1px solid red" add up to
    // one border.
    static void Merge(BorderPart& into, const BorderPart& part) {
        if (part.style >= 0)
            into.style = part.style;
        if (part.hasColor) {
            into.hasColor = true;
            into.color = part.color;
        }
        if (part.width >= 0)
            into.width = part.width;
    }

    SideParts ParseBorderDeclaration(std::int32_t p, const std::u16string& value, const ElementContext& context) {
        SideParts sides{};
        if (p == CssProp::Border || p == CssProp::BorderTop || p == CssProp::BorderRight ||
            p == CssProp::BorderBottom || p == CssProp::BorderLeft) {
            // The plain border property also ends up with side 3, but the loop below applies it to
            // all four sides without asking for the side.
            const int side = p == CssProp::BorderTop ? 0 : p == CssProp::BorderRight ? 1 : p == CssProp::BorderBottom ? 2 : 3;
            for (const std::u16string& text : SplitCssValue(value)) {
                const BorderPart part = ParseBorderPart(text, context, 0);
                for (int s = 0; s < 4; ++s)
                    if (p == CssProp::Border || s == side)
                        Merge(sides[static_cast<std::size_t>(s)], part);
            }
        } else if (p == CssProp::BorderColor || p == CssProp::BorderStyle || p == CssProp::BorderWidth) {
            const int which = p == CssProp::BorderColor ? 1 : p == CssProp::BorderStyle ? 2 : 3;
            const std::vector<std::u16string> values = FourSides(value);
            // FourSides returns no more than four values, so the index stays inside the array.
            for (std::size_t side = 0; side < values.size(); ++side)
                sides[side] = ParseBorderPart(values[side], context, which);
        } else {
            // border-top-color … border-left-width
            static constexpr struct { std::int32_t property; int side; int which; } kSideForms[] = {
                {CssProp::BorderTopColor, 0, 1}, {CssProp::BorderTopStyle, 0, 2}, {CssProp::BorderTopWidth, 0, 3},
                {CssProp::BorderRightColor, 1, 1}, {CssProp::BorderRightStyle, 1, 2}, {CssProp::BorderRightWidth, 1, 3},
                {CssProp::BorderBottomColor, 2, 1}, {CssProp::BorderBottomStyle, 2, 2}, {CssProp::BorderBottomWidth, 2, 3},
                {CssProp::BorderLeftColor, 3, 1}, {CssProp::BorderLeftStyle, 3, 2}, {CssProp::BorderLeftWidth, 3, 3}};
            for (const auto& form : kSideForms)
                if (form.property == p)
                    sides[static_cast<std::size_t>(form.side)] = ParseBorderPart(value, context, form.which);
        }
        return sides;
    }

    void ApplyCellBorders(ElementContext& context, model::TableCell& cell) {
        for (std::size_t k = context.ownStart; k < context.declarations.size(); ++k) {
            const std::int32_t p = context.declarations[k].property;
            // Relies on the border properties having neighbouring ids, from Border to BorderWidth.
            // A new border property must be placed within that range.
            if (p < CssProp::Border || p > CssProp::BorderWidth)
                continue;
            // The cells of a table mostly repeat their declarations: each is parsed once (em
            // widths depend on the size, so it is part of the key).
            const std::u16string& value = *context.declarations[k].lower;
            // The size goes in as sixteenths, so 24 becomes 384. Cells with the same value text
            // but another font size get their own entry.
            const BorderKey key{&value, p, static_cast<int>(context.size * 16) & 0xFFFF};
            auto cached = borderCache_.find(key);
            if (cached == borderCache_.end()) {
                // The cache is emptied when it grows past 4096 entries, which bounds its memory.
                // The entry needed now is added afterwards, so no reference to an old one is in
                // use.
                if (borderCache_.size() > 4096)
                    borderCache_.clear();
                cached = borderCache_.emplace(key, ParseBorderDeclaration(p, value, context)).first;
            }
            for (int side = 0; side < 4; ++side)
                ApplyBorderPart(CellBorder(cell, side), cached->second[static_cast<std::size_t>(side)]);
        }
    }

    // Margins and paddings (top, right, bottom, left) of the element's own declarations.
    void BoxSides(const ElementContext& context, std::int32_t (&margins)[4], std::int32_t (&paddings)[4]) {
        // The unset value marks sides without a declaration, which callers must tell apart from a
        // declared zero.
        std::fill(std::begin(margins), std::end(margins), kCssUnset);
        std::fill(std::begin(paddings), std::end(paddings), kCssUnset);
        auto set = [&](std::int32_t& slot, const std::u16string& text) {
            const CssLength length = ParseCssLength(text, EmSize(context), baseSize_);
            // Negative, invalid and unset lengths leave the side as it was, and large ones are cut
            // to 31680.
            if (length.valid && length.twips != kCssUnset && length.twips >= 0)
                slot = std::min(length.twips, 31680);
        };
        for (std::size_t k = context.ownStart; k < context.declarations.size(); ++k) {
            const std::int32_t p = context.declarations[k].property;
            const std::u16string& value = *context.declarations[k].lower;
            if (p == CssProp::Margin || p == CssProp::Padding) {
                // Split once for each distinct value.
                auto split = sidesCache_.find(&value);
                if (split == sidesCache_.end())
                    split = sidesCache_.emplace(&value, FourSides(value)).first;
                const std::vector<std::u16string>& sides = split->second;
                for (std::size_t side = 0; side < sides.size(); ++side)
                    set(p == CssProp::Margin ? margins[side] : paddings[side], sides[side]);
            } else if (p >= CssProp::MarginBottom && p <= CssProp::MarginTop) {
                // Turns the order of the property ids into side numbers, so it depends on how the
                // ids are numbered. The last of the four, top, is at index 3 and gives side 0.
                static constexpr int kSide[] = {2, 3, 1, 0};  // bottom, left, right, top
                set(margins[kSide[p - CssProp::MarginBottom]], value);
            } else if (p >= CssProp::PaddingBottom && p <= CssProp::PaddingTop) {
                static constexpr int kSide[] = {2, 3, 1, 0};
                set(paddings[kSide[p - CssProp::PaddingBottom]], value);
            }
        }
    }

    // The paragraph pass: the element begins the current paragraph.
    void ApplyParagraphDeclarations(std::int32_t tag, ElementContext& context, CellPlan* cell) {
        model::ParFormat& par = rc_.Par();
        // Starts from the default format, so nothing of the previous paragraph or an outer element
        // remains, except what is inherited through the declarations.
        ResetParagraphFormat();
        if (cell) {
            ApplyCellBorders(context, cell->record);
        }
        std::int32_t margins[4], paddings[4];
        BoxSides(context, margins, paddings);
        auto value0 = [](std::int32_t v) { return v == kCssUnset ? 0 : v; };
        // Margin and padding above are added into one space, as are those below. The character
        // pass has already run, so em values use the element's final size: for an h1 at 48, 1em is
        // 48 half-points.
        const std::int32_t before = value0(margins[0]) + value0(paddings[0]);
        const std::int32_t after = value0(margins[2]) + value0(paddings[2]);
        if (before)
            model::SetParFormatAttr(par, ParAttr::SpaceBefore, std::min(before, 31680));
        if (after)
            model::SetParFormatAttr(par, ParAttr::SpaceAfter, std::min(after, 31680));
        // A declared zero is written too, unlike the spaces above, where zero is left out.
        if (margins[3] != kCssUnset)
            model::SetParFormatAttr(par, ParAttr::LeftIndent, std::min(margins[3], 31680));
        if (cell) {
            static constexpr int kCellMargin[] = {1, 2, 3, 0};  // CSS side → cell margin slot
            for (int side = 0; side < 4; ++side)
                if (paddings[side] != kCssUnset)
                    cell->record.margins[kCellMargin[side]] = paddings[side];
        }
        // Goes over inherited declarations as well. They stand first in the list, so the element's
        // own override them. Vertical alignment isn't inherited and comes only from the element
        // itself.
        for (const Declaration& declaration : context.declarations) {
            const std::int32_t property = declaration.property;
            if (property != CssProp::TextAlign && property != CssProp::TextIndent && property != CssProp::LineHeight &&
                property != CssProp::VerticalAlign)
                continue;
            const std::u16string& value = *declaration.lower;
            switch (property) {
            case CssProp::TextAlign: {
                static constexpr std::u16string_view kAligns[] = {u"left", u"center", u"right", u"justify"};
                for (int a = 0; a < 4; ++a)
                    if (value == kAligns[a])
                        model::SetParFormatAttr(par, ParAttr::Alignment, a);
                break;
            }
            case CssProp::TextIndent: {
                const CssLength length = ParseCssLength(value, EmSize(context), baseSize_);
                // A percentage is taken of the width available at the paste target: 10% of 9000
                // gives 900.
                if (length.valid && length.unit == CssUnit::Percent)
                    model::SetParFormatAttr(par, ParAttr::FirstIndent,
                                            static_cast<std::int32_t>(std::clamp(
                                                length.number * target_.availableWidth / 100, -31680.0, 31680.0)));
                else if (length.valid && length.twips != kCssUnset)
                    model::SetParFormatAttr(par, ParAttr::FirstIndent, std::clamp(length.twips, -31680, 31680));
                break;
            }
            case CssProp::LineHeight: {
                const CssLength length = ParseCssLength(value, EmSize(context), baseSize_);
                if (value == u"normal") {
                    model::SetParFormatAttr(par, ParAttr::LineSpacing, 240);
                    model::SetParFormatAttr(par, ParAttr::LineSpacingMultiple, 1);
                } else if (length.valid && (length.unit == CssUnit::None || length.unit == CssUnit::Percent)) {
                    // A bare number or a percentage counts lines of 240 each, so both 1.5 and 150%
                    // give 360 with the multiple flag on. A length is stored in twips with the
                    // flag off.
                    const double lines = length.unit == CssUnit::None ? length.number : length.number / 100;
                    model::SetParFormatAttr(par, ParAttr::LineSpacing,
                                            static_cast<std::int32_t>(std::clamp(lines * 240, 0.0, 31680.0)));
                    model::SetParFormatAttr(par, ParAttr::LineSpacingMultiple, 1);
                } else if (length.valid && length.twips != kCssUnset) {
                    model::SetParFormatAttr(par, ParAttr::LineSpacing, std::clamp(length.twips, 0, 31680));
                    model::SetParFormatAttr(par, ParAttr::LineSpacingMultiple, 0);
                }
                break;
            }
            case CssProp::VerticalAlign:
                if (cell) {
                    if (value == u"top")
                        cell->record.verticalAlign = 0;
                    else if (value == u"middle")
                        cell->record.verticalAlign = 1;
                    else if (value == u"bottom")
                        cell->record.verticalAlign = 2;
                }
                break;
            default:
                break;
            }
        }
        // Comes after the margins, so the list's indents win over a declared left margin. Level 0
        // gives 720 and level 1 gives 1080, the same numbers BeginList puts in the list itself.
        if (list_) {
            const int level = std::min(level_, 8);
            model::SetParFormatAttr(par, ParAttr::List, static_cast<std::int32_t>(list_->Handle()));
            model::SetParFormatAttr(par, ParAttr::ListLevel, level);
            model::SetParFormatAttr(par, ParAttr::LeftIndent, 720 + 360 * level);
            model::SetParFormatAttr(par, ParAttr::FirstIndent, -360);
        }
        // A heading's paragraphs also take the matching built-in style if the document has one.
        // Formatting from the declarations is set apart from it.
        if (context.heading > 0 && doc_.styleList) {
            const std::int32_t style = doc_.styleList->FindBuiltIn(context.heading);
            if (style >= 0)
                model::SetParFormatAttr(par, ParAttr::Style, style);
        }
        (void)tag;
    }

    // --- lists -----------------------------------------------------------------------------

    void SetLevelNumbering(model::TListLevel& level, int index, bool numbered) {
        if (numbered) {
            level.numberStyle = model::ListNumberStyle::Decimal;
            // The first character has the level index as its code, so level 0 begins with U+0000.
            // The text is still two characters long, and CompleteList can tell it from a level
            // nobody has set.
            level.numberText = std::u16string(1, static_cast<char16_t>(index)) + u".";
            return;
        }
        static constexpr char16_t kBullets[] = {0xF0B7, 0xF0B0, 0xF0A7};
        level.numberStyle = model::ListNumberStyle::Bullet;
        // Three bullets take turns: levels 0, 3 and 6 share the first. The third needs a different
        // symbol font from the other two, which the test below picks.
        level.numberText = std::u16string(1, kBullets[index % 3]);
        if (model::FontManager)
            level.charFormat[CharSlot::Font] =
                model::FontManager->FindOrAddDocFont(index % 3 == 2 ? u"Wingdings" : u"Symbol", SYMBOL_CHARSET, false);
    }

    void BeginList(bool numbered) {
        // A nested list of the same kind goes on in the outer list at the next level. Another
        // kind, or a list already at level 8, starts a new list object.
        const bool continues = list_ && level_ < 8 && (numbered ? list_->IsLevelNumbered(level_) : list_->IsLevelBulleted(level_));
        // The level rises even when a new list object is begun, so an ol inside a ul still gets
        // level 1 and its deeper indent.
        const int level = list_ ? std::min(level_ + 1, 8) : 0;
        if (!continues) {
            auto list = std::make_unique<model::TAutoList>();
            list->singleLevel = 0;
            for (int k = 0; k < model::kListLevelCount; ++k) {
                model::TListLevel& definition = list->Level(k);
                model::SetParFormatAttr(definition.parFormat, ParAttr::LeftIndent, 720 + 360 * k);
                model::SetParFormatAttr(definition.parFormat, ParAttr::FirstIndent, -360);
            }
            // The document owns the list from the next line on, and list_ only points to it.
            list_ = list.get();
            doc_.lists.push_back(std::move(list));
        }
        level_ = level;
        SetLevelNumbering(list_->Level(level_), level_, numbered);
    }

    // A list this element began: the levels no element numbered get the list's own kind of
    // numbering, so that a paragraph moved to them later still shows a number or a bullet.
    void CompleteList(model::TAutoList& list, bool numbered) {
        for (int k = 0; k < model::kListLevelCount; ++k) {
            model::TListLevel& level = list.Level(k);
            // Empty text alone isn't enough, because "list-style: none" clears the text on purpose
            // and sets the style to None.
            if (level.numberText.empty() && level.numberStyle != model::ListNumberStyle::None)
                SetLevelNumbering(level, k, numbered);
        }
    }

    // Runs after BeginList, which would otherwise overwrite the chosen style. It changes the
    // level's definition, so a style on one li applies to the whole level of that list.
    void ApplyListStyle(const ElementContext& context) {
        if (!list_)
            return;
        for (std::size_t k = context.ownStart; k < context.declarations.size(); ++k) {
            const Declaration& d = context.declarations[k];
            if (d.property != CssProp::ListStyle && d.property != CssProp::ListStyleType)
                continue;
            model::TListLevel& level = list_->Level(level_);
            for (const std::u16string& part : SplitCssValue(*d.lower)) {
                int style = -1;
                if (part == u"decimal")
                    style = model::ListNumberStyle::Decimal;
                else if (part == u"decimal-leading-zero")
                    style = model::ListNumberStyle::LeadingZero;
                else if (part == u"lower-alpha" || part == u"lower-latin")
                    style = model::ListNumberStyle::LowerLetter;
                else if (part == u"upper-alpha" || part == u"upper-latin")
                    style = model::ListNumberStyle::UpperLetter;
                else if (part == u"lower-roman")
                    style = model::ListNumberStyle::LowerRoman;
                else if (part == u"upper-roman")
                    style = model::ListNumberStyle::UpperRoman;
                if (style >= 0) {
                    level.numberStyle = style;
                    // The text is set again because the level may have held a bullet, or nothing,
                    // until now.
                    level.numberText = std::u16string(1, static_cast<char16_t>(level_)) + u".";
                } else if (part == u"none") {
                    level.numberStyle = model::ListNumberStyle::None;
                    level.numberText.clear();
                } else if (part == u"disc" || part == u"circle") {
                    SetLevelNumbering(level, 0, false);
                } else if (part == u"square") {
                    SetLevelNumbering(level, 2, false);
                }
            }
        }
    }

    // --- tables ----------------------------------------------------------------------------

    void BeginRow() {
        rowOpen_ = true;
        cells_.clear();
        column_ = 0;
        // The current paragraph was made before the row opened, so it has to be marked by hand.
        model::SetParFormatAttr(rc_.Par(), ParAttr::InTable, 1);
    }

    const CellPlan* SpanningCellAbove(int column) const {
        if (!table_ || table_->rows.empty())
            return nullptr;
        // Looking at the last finished row is enough, since a continuation cell is stored in its
        // row with its own count of rows left.
        for (const CellPlan& above : table_->rows.back())
            if (above.column == column && above.rowsLeft > 1)
                return &above;
        return nullptr;
    }

    void EndCell(CellPlan plan) {
        files::EndRtfCell(rc_);
        // A row is still open here, so the paragraph for the next cell gets the in-table flag as
        // well.
        ResetParagraphFormat();
        cells_.push_back(plan);
        appended_ = true;
    }

    // Continuation cells for cells above that span down to this row, at the column position
    // (or at every remaining position for the row's end).
    void AddContinuationCells(bool rest) {
        // Say the row above has a cell over two rows at column 0. Before this row's first cell, a
        // continuation with one row left is added there, and the new cell goes to column 1. The
        // loop repeats, as several spanning cells may stand side by side.
        while (cells_.size() < static_cast<std::size_t>(model::kMaxTableCells)) {
            const CellPlan* above = SpanningCellAbove(column_);
            if (!above && rest && table_ && !table_->rows.empty()) {
                // At the end of a row, jumps to the next spanning cell further right. Columns
                // passed over get no cell of their own.
                for (const CellPlan& candidate : table_->rows.back())
                    if (candidate.column > column_ && candidate.rowsLeft > 1) {
                        above = &candidate;
                        column_ = candidate.column;
                        break;
                    }
            }
            if (!above)
                return;
            CellPlan continuation = *above;
            continuation.rowsLeft = above->rowsLeft - 1;
            // The copy takes over the formatting of the cell above, but it is marked as the
            // continuation of a merge, not as its start.
            continuation.record.mergeStart = 0;
            continuation.record.merged = 1;
            model::SetParFormatAttr(rc_.Par(), ParAttr::InTable, 1);
            column_ += continuation.colspan;
            EndCell(continuation);
        }
    }

    // May be called when no row is open and then does nothing, so the end of a table can call it
    // in any case.
    void EndRow() {
        if (!rowOpen_)
            return;
        // Needs rowOpen_ still set, so that the paragraphs made for the added cells are marked as
        // part of the table.
        AddContinuationCells(true);
        rowOpen_ = false;
        // A row without cells leaves nothing in the document.
        if (cells_.empty())
            return;
        // The record was set up when the table began; each row sets its cells.
        model::TableRowRecord& row = rc_.row;
        row.cellCount = static_cast<std::int32_t>(cells_.size());
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            row.cells[i] = cells_[i].record;
            // A placeholder edge, rising by 1440 per cell. FinishTable replaces it once the
            // columns of the whole table are known.
            row.cells[i].right = static_cast<std::int32_t>(i + 1) * 1440;  // until the table's end
        }
        // The index is noted first, because ending the row moves on to another paragraph. The
        // row's handle is then read from the paragraph at that index.
        const int before = Paragraph().index;
        files::EndRtfRow(rc_);
        ResetParagraphFormat();
        const model::TPar* ended = doc_.Paragraph(before);
        // Only a row whose end mark is found there is recorded. Handle and cells are added
        // together, so the two lists keep the same length.
        if (table_ && ended && ended->Stream().Size() >= model::kTagSize &&
            model::TagTypeAt(ended->Stream().Data(), 0) == model::TagType::RowEnd) {
            table_->rowHandles.push_back(model::TagValueAt(ended->Stream().Data(), 0));
            table_->rows.push_back(cells_);
        }
        cells_.clear();
    }

    std::int32_t ReadWidth(const ElementContext& context) {
        std::int32_t width = kCssUnset;
        for (std::size_t k = context.ownStart; k < context.declarations.size(); ++k) {
            if (context.declarations[k].property != CssProp::Width)
                continue;
            const CssLength length = ParseCssLength(*context.declarations[k].lower, EmSize(context), baseSize_);
            // The last usable width wins. A percentage is stored as a negative number, so 50%
            // becomes -50, and lengths stay positive, which keeps the two apart in one field.
            if (length.valid && length.unit == CssUnit::Percent && length.number > 0)
                width = -static_cast<std::int32_t>(std::lround(std::min(length.number, 100.0)));
            else if (length.valid && length.twips != kCssUnset && length.twips > 0)
                width = std::min(length.twips, 31680);
        }
        return width;
    }

    // Works out the column edges. With 9000 available, no table width and a first cell of 50%,
    // column 0 gets 4500, the one column left shares the other 4500, and the edges are 0, 4500 and
    // 9000.
    void FinishTable(TableBuild& table) {
        const std::int32_t available = std::max(target_.availableWidth, 720);
        std::int32_t width = available;
        if (table.width != kCssUnset)
            width = table.width < 0 ? available * std::min(-table.width, 100) / 100 : std::min(table.width, available);
        int columns = 0;
        // The widest row sets the number of columns. Every cell's column plus span is within it,
        // so the indexes below stay in range.
        for (const auto& row : table.rows)
            for (const CellPlan& cell : row)
                columns = std::max(columns, cell.column + cell.colspan);
        if (columns == 0)
            return;
        std::vector<std::int32_t> widths(static_cast<std::size_t>(columns), kCssUnset);
        // Only the first recorded row gives widths. A cell over several columns divides its width
        // evenly among them.
        for (const CellPlan& cell : table.rows.front()) {
            if (cell.width == kCssUnset)
                continue;
            const std::int32_t cellWidth = cell.width < 0 ? width * -cell.width / 100 : cell.width;
            for (int c = cell.column; c < cell.column + cell.colspan; ++c)
                widths[static_cast<std::size_t>(c)] = cellWidth / cell.colspan;
        }
        std::int64_t used = 0;
        int unset = 0;
        for (const std::int32_t w : widths) {
            if (w == kCssUnset)
                ++unset;
            else
                used += w;
        }
        // Columns without a width share what is left, but get at least 180 each, even if the
        // others already use more than the table's width.
        const std::int32_t share =
            unset ? std::max<std::int32_t>(180, static_cast<std::int32_t>((width - used) / unset)) : 0;
        std::vector<std::int32_t> edges(static_cast<std::size_t>(columns) + 1, 0);
        for (int c = 0; c < columns; ++c) {
            const std::int32_t w = widths[static_cast<std::size_t>(c)] == kCssUnset ? share : widths[static_cast<std::size_t>(c)];
            // Each edge is at least as far right as the one before it, and none goes beyond 31680.
            edges[static_cast<std::size_t>(c) + 1] = std::min(edges[static_cast<std::size_t>(c)] + std::max(w, 0), 31680);
        }
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            model::TTableRow* row = model::TableRowFromHandle(table.rowHandles[r]);
            // A row that can't be found by its handle any more is passed over, and the others
            // still get their edges.
            if (!row)
                continue;
            for (std::size_t i = 0; i < table.rows[r].size() && i < static_cast<std::size_t>(row->CellCount()); ++i) {
                const CellPlan& cell = table.rows[r][i];
                // A cell ends at the edge behind its last column, so a cell at column 1 that spans
                // 2 uses edge 3.
                row->record.cells[i].right = edges[static_cast<std::size_t>(cell.column + cell.colspan)];
            }
        }
    }

    // --- links, rules, pictures -------------------------------------------------------------

    model::TField* OpenLink(HtmlNode* node) {
        std::u16string href, title;
        GetHtmlAttr(node, "href", href);
        GetHtmlAttr(node, "title", title);
        // Splits the target at the first "#": "page.htm#x" gives the address page.htm and the
        // anchor x, and "#x" gives an empty address, which is a link within the text.
        const std::size_t hash = href.find(u'#');
        std::u16string address = href.substr(0, hash);
        // A link relative to the page the text was copied from points into that page's site.
        if (!address.empty() && !input_.sourceUrl.empty() && address.find(u':') == std::u16string::npos)
            if (std::u16string resolved = ResolveHtmlPictureAddress(address, input_.sourceUrl); !resolved.empty())
                address = resolved;
        const std::u16string anchor = hash == std::u16string::npos ? u"" : href.substr(hash + 1);
        return files::CreateFieldFromCode(model::FieldCode::Hyperlink, model::BuildFieldHyperlink(address, anchor, title),
                                          rc_.open);
    }

    void CloseLink(model::TField* field, const ElementContext& context) {
        auto& open = rc_.open.openObjects;
        const auto it = std::find(open.begin(), open.end(), field);
        // A field no longer in the list of open objects has been ended already, and a second end
        // tag would unbalance the paragraph.
        if (it == open.end())
            return;
        open.erase(it);
        model::AppendParagraphTag(Paragraph().Stream(), model::TagType::ObjectEnd, field->Handle());
    }

    void AppendHorizontalLine(HtmlNode* node, const ElementContext& context) {
        auto shape = std::make_unique<model::TShape>(&doc_);
        model::TShapeProps& props = shape->Props();
        props.SetProp(model::spFillColor, static_cast<std::int32_t>(RGB(0x80, 0x80, 0x80)));
        // The width is in tenths of a percent, so 1000 is the full width and "50%" becomes 500. An
        // alignment of 1 is centred, 0 left and 2 right.
        props.SetProp(model::spPctHR, 1000);
        props.SetProp(model::spAlignHR, 1);
        std::u16string align;
        if (GetHtmlAttr(node, "align", align)) {
            align = CssLower(align);
            if (align == u"left")
                props.SetProp(model::spAlignHR, 0);
            else if (align == u"right")
                props.SetProp(model::spAlignHR, 2);
        }
        for (std::size_t k = context.ownStart; k < context.declarations.size(); ++k) {
            const Declaration& d = context.declarations[k];
            const std::u16string& value = *d.lower;
            if (d.property == CssProp::Color) {
                COLORREF color = 0;
                if (ParseCssColor(value, color))
                    props.SetProp(model::spFillColor, static_cast<std::int32_t>(color));
            } else if (d.property == CssProp::Height) {
                const CssLength length = ParseCssLength(value, EmSize(context), baseSize_);
                if (length.valid && length.twips != kCssUnset && length.twips > 1)
                    props.SetProp(model::spHeightHR, std::min(length.twips, 31680));
            } else if (d.property == CssProp::Width) {
                const CssLength length = ParseCssLength(value, EmSize(context), baseSize_);
                if (length.valid && length.unit == CssUnit::Percent) {
                    const double pct = length.number * 10;
                    if (pct >= 10 && pct <= 1000)
                        props.SetProp(model::spPctHR, static_cast<std::int32_t>(std::lround(pct)));
                } else if (length.valid && length.twips != kCssUnset && length.twips > 0) {
                    props.SetProp(model::spWidthHR, std::min(length.twips, target_.availableWidth));
                    // A fixed width replaces the percentage, which is set to zero so that it no
                    // longer counts.
                    props.SetProp(model::spPctHR, 0);
                }
            }
        }
        model::SetDefaultHorizontalLineProps(props);
        // Without a picture for the line the shape is discarded here, before anything has been put
        // in the document.
        if (!shape->MakeSolidColorGraphic())
            return;
        model::TShape* added = doc_.AddShape(std::move(shape));
        // The rule's colour went to its fill: its character keeps the text colour in force.
        ElementContext rule = context;
        rule.chars[CharSlot::TextColor] = rc_.chars[CharSlot::TextColor];
        SyncCharTags(rule);
        // The tag and the picture character belong together: the tag names the shape, and the
        // character holds its place in the text.
        model::AppendParagraphTag(Paragraph().Stream(), model::TagType::Shape, added->Handle());
        Paragraph().PlainText().AppendByte(model::CharCode::Picture);
        appended_ = true;
    }

    void AppendPicture(HtmlNode* node, const ElementContext& context) {
        HtmlPictureRequest request;
        GetHtmlAttr(node, "src", request.src);
        GetHtmlAttr(node, "srcset", request.srcset);
        request.sourceUrl = input_.sourceUrl;
        request.download = readerOptions.downloadImages;
        std::unique_ptr<model::TShape> shape = LoadHtmlPicture(doc_, request);
        // A picture that can't be loaded leaves no trace, and its element counts as empty.
        if (!shape)
            return;
        model::TShapeProps& props = shape->Props();
        std::int32_t width = kCssUnset, height = kCssUnset;
        bool floatLeft = false, floatRight = false;
        for (std::size_t k = context.ownStart; k < context.declarations.size(); ++k) {
            const Declaration& d = context.declarations[k];
            const std::u16string& value = *d.lower;
            if (d.property == CssProp::Width || d.property == CssProp::Height) {
                const CssLength length = ParseCssLength(value, EmSize(context), baseSize_);
                // "auto", invalid and non-positive sizes all count as not given, so the scale is
                // taken from the other side.
                const std::int32_t twips = value == u"auto" || !length.valid || length.twips <= 0 ? kCssUnset : length.twips;
                (d.property == CssProp::Width ? width : height) = twips;
            } else if (d.property == CssProp::Float) {
                floatLeft = value == u"left";
                floatRight = value == u"right";
            }
        }
        // At least 1, so that a picture without a known size doesn't cause a division by zero.
        const double naturalWidth = std::max(props.naturalWidth, 1);
        const double naturalHeight = std::max(props.naturalHeight, 1);
        double scaleX = width == kCssUnset ? -1 : width * 100.0 / naturalWidth;
        double scaleY = height == kCssUnset ? -1 : height * 100.0 / naturalHeight;
        // With one size given, the other follows it and the proportions stay: a natural 2000 by
        // 1000 at width 1000 gives 50 percent both ways. With neither given, both are 100.
        if (scaleX < 0)
            scaleX = scaleY < 0 ? 100 : scaleY;
        if (scaleY < 0)
            scaleY = scaleX;
        const double shownWidth = naturalWidth * scaleX / 100;
        const double shownHeight = naturalHeight * scaleY / 100;
        if (shownWidth > target_.availableWidth || shownHeight > target_.availableHeight) {
            // The smaller ratio is used for both directions, so the picture fits the width and the
            // height without being distorted.
            const double ratio = std::min(target_.availableWidth / shownWidth, target_.availableHeight / shownHeight);
            scaleX *= ratio;
            scaleY *= ratio;
        }
        props.scaleX = static_cast<std::int32_t>(std::lround(std::clamp(scaleX, 5.0, 10000.0)));
        props.scaleY = static_cast<std::int32_t>(std::lround(std::clamp(scaleY, 5.0, 10000.0)));
        props.SetProp(model::spLockAspectRatio, 1);
        SyncCharTags(context);
        if (floatLeft || floatRight) {
            props.wrapMode = model::wmSquare;
            props.SetProp(model::spPosH, floatLeft ? 1 : 3);
            props.SetProp(model::spPosRelH, 0);
            model::TShape* added = doc_.AddShape(std::move(shape));
            // A floating picture takes no place in the line. It hangs on an anchor field whose
            // start and end tags stand together at the current position.
            auto anchor = std::make_unique<model::TField>();
            anchor->kind = model::FieldKind::ShapeAnchor;
            anchor->shape = added->Handle();
            anchor->range.start.paragraph = Paragraph().index;
            anchor->range.start.offset = Paragraph().Length();
            model::AppendParagraphTag(Paragraph().Stream(), model::TagType::ObjectStart, anchor->Handle());
            model::AppendParagraphTag(Paragraph().Stream(), model::TagType::ObjectEnd, anchor->Handle());
            rc_.open.objects.push_back(std::move(anchor));
        } else {
            props.wrapMode = model::wmInline;
            model::TShape* added = doc_.AddShape(std::move(shape));
            model::AppendParagraphTag(Paragraph().Stream(), model::TagType::Shape, added->Handle());
            // An inline picture takes one character in the text, behind the tag that names its
            // shape.
            Paragraph().PlainText().AppendByte(model::CharCode::Picture);
        }
        appended_ = true;
    }

    // --- the walk ----------------------------------------------------------------------------

    void Walk(HtmlNode* node, const ElementContext& parent, bool& previousBlock) {
        const std::int32_t tag = node->Tag;
        if (tag == kHtmlTextNode) {
            // Text that was all surplus spaces has size zero by now. It returns before touching
            // previousBlock, so blank text between two blocks doesn't hide the first from the
            // second.
            if (node->textSize == 0)
                return;
            // Text after a block starts a new paragraph. Inside a list item it starts a new line
            // instead, since a new paragraph would get its own number or bullet.
            if (previousBlock && HasText()) {
                if (list_ && parent.insideLi)
                    AppendCode(model::CharCode::LineBreak, parent);
                else
                    StartNewParagraph();
            }
            previousBlock = false;
            if (inStructure_ > 0)
                return;  // text between rows and cells has no place
            AppendText(node->Text(), parent);
            return;
        }
        if (tag == Script || tag == Style || tag == Head || tag == Title)
            return;
        // Between rows and cells only table parts are followed, so a caption and everything in it
        // is left out.
        if (inStructure_ > 0 && tag != Tr && tag != Td && tag != Th && tag != Tbody && tag != Thead && tag != Tfoot)
            return;

        // An inline element that holds a block is handled as a block too, so paragraphs break in
        // front of it.
        const bool block = IsHtmlBlockTag(tag) || node->HoldsBlock();
        // Only lists, tables, rows, cells and items can be out of place ("plain").
        bool plain = false;
        const bool parentIsTableGroup = node->Parent && (node->Parent->Tag == Table || node->Parent->Tag == Tbody ||
                                                         node->Parent->Tag == Thead || node->Parent->Tag == Tfoot);
        // A plain element still has its children walked, but opens no structure. A table inside a
        // cell is plain, for example, and its content flows into the cell as ordinary paragraphs.
        if (IsListTag(tag))
            plain = false;
        else if (tag == Table)
            plain = !(target_.tablesAllowed && !rowOpen_ && !table_ && tableDepth_ == 0);
        else if (tag == Tr)
            plain = !(table_ && tableDepth_ == 1 && parentIsTableGroup && !rowOpen_ && inCellDepth_ == 0);
        else if (tag == Td || tag == Th)
            plain = !(rowOpen_ && node->Parent && node->Parent->Tag == Tr && inCellDepth_ == 0);
        else if (tag == Li)
            plain = list_ == nullptr;

        // Saved state, restored at the end (lists) or used by the end actions.
        model::TAutoList* const savedList = list_;
        const int savedLevel = level_;
        const bool savedAppended = appended_;
        // Cleared so that the element can find out whether it or its descendants added anything.
        // The old value is merged back at the end.
        appended_ = false;

        // Breaks the line before a block, and also before an inline element that follows one. An
        // empty paragraph is used as it is, so nested blocks don't leave blank paragraphs.
        if ((block || previousBlock) && HasText()) {
            if (list_ && parent.insideLi && !(tag == Li || IsListTag(tag)))
                AppendCode(model::CharCode::LineBreak, parent);
            else
                StartNewParagraph();
        }
        if (tag == Table && !plain) {
            // If the paragraph before this one belongs to a table, an ordinary paragraph is put
            // between them to keep the two tables apart.
            if (Paragraph().index > 0 && model::GetParFormatAttr(doc_.Paragraph(Paragraph().index - 1)->format,
                                                                  ParAttr::InTable) == 1)
                StartNewParagraph();
            tableBuild_ = std::make_unique<TableBuild>();
            // Done once per table. EndRow later fills in just the cells and their count.
            model::InitNewRowRecord(rc_.row, 0);
            table_ = tableBuild_.get();
        }
        if (tag == Tr && !plain)
            BeginRow();

        CellPlan cellPlan;
        CellPlan* cell = nullptr;
        if ((tag == Td || tag == Th) && !plain) {
            // A row at the limit is closed and the cell goes into a new one. The test is repeated
            // below, because the continuation cells may have filled the row again.
            if (cells_.size() >= static_cast<std::size_t>(model::kMaxTableCells)) {
                EndRow();
                BeginRow();
            }
            AddContinuationCells(false);
            if (cells_.size() >= static_cast<std::size_t>(model::kMaxTableCells)) {
                EndRow();
                BeginRow();
            }
            InitCell(cellPlan.record);
            cell = &cellPlan;
            model::SetParFormatAttr(rc_.Par(), ParAttr::InTable, 1);
        }

        ElementContext context = InheritContext(parent);
        // Text inside a heading stays at that level however deep it is nested, unless another
        // heading starts: h3 gives 3.
        context.heading = IsHtmlHeadingTag(tag) ? tag - H1 + 1 : parent.heading;
        context.insideLi = parent.insideLi || (tag == Li && !plain);
        context.insideCell = parent.insideCell || cell != nullptr;

        model::TField* link = nullptr;
        std::u16string href;
        // These go in first among the element's own declarations, so the page's style rules and
        // style attribute can change the look of a link.
        if (tag == A && !parent.insideLink && GetHtmlAttr(node, "href", href)) {
            if (readerOptions.underlineLinks)
                context.declarations.push_back(Declare(CssProp::TextDecoration, u"underline"));
            if (readerOptions.linkColor != kAuto) {
                char buffer[8];
                const COLORREF c = readerOptions.linkColor;
                // One "#", six hexadecimal digits and the closing NUL fill the eight characters
                // exactly. The seven before the NUL become the declaration.
                std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
                context.declarations.push_back(Declare(CssProp::Color, std::u16string(buffer, buffer + 7)));
            }
        }
        if (cell)
            cellShading_ = kAuto;
        // The calls from here on depend on their order. Defaults come first, then style rules,
        // then attributes, and later ones override. The character pass must follow them all and
        // come before the paragraph pass, which needs the final font size.
        AddDefaults(tag, plain, context);
        ElementAttrs attrs;
        FindAttrs(node, attrs);
        MatchStyleRules(node, attrs, context);
        AddAttributes(attrs, tag, plain, context, cell);
        ApplyCharacterDeclarations(tag, context, plain, cell);
        if (cell) {
            // The contents of the cell compare their backgrounds with this colour.
            cellShading_ = cell->record.shading;
            // The span is cut to the columns still free, with a minimum of 1. If 3 columns are
            // left, a span of 10 becomes 3.
            cell->colspan = std::clamp(cell->colspan, 1, std::max(1, model::kMaxTableCells - column_));
            cell->rowsLeft = std::clamp(cell->rowsLeft, 1, kMaxRowSpan);
            // A cell over more than one row starts a merge, and the rows below add the cells that
            // continue it.
            cell->record.mergeStart = cell->rowsLeft > 1 ? 1 : 0;
            cell->column = column_;
            column_ += cell->colspan;
        }
        // The list must be open before the paragraph pass, which writes its handle and level into
        // the paragraph.
        if (IsListTag(tag))
            BeginList(tag == Ol);
        // Only an element that begins a paragraph may format it. If something is already there,
        // the paragraph belongs to what came before.
        if (block && Paragraph().Length() == 0 && tag != Body)
            ApplyParagraphDeclarations(tag, context, cell);
        if ((IsListTag(tag) || tag == Li) && !plain)
            ApplyListStyle(context);

        std::size_t quoteIndex = 0;
        if (tag == Q) {
            const std::size_t n = static_cast<std::size_t>(context.quoteDepth);
            auto marks = std::make_shared<std::vector<std::u16string>>(context.quotes ? *context.quotes
                                                                                      : std::vector<std::u16string>());
            // The marks are used in pairs by depth: the outermost q takes 0 and 1, one inside it
            // takes 2 and 3. Pairs that are missing are filled with straight double quotes.
            while (marks->size() < 2 * (n + 1))
                marks->push_back(u"\"");
            context.quotes = marks;
            quoteIndex = 2 * n;
            AppendText((*marks)[quoteIndex], context);
            // Raised after the opening mark, so that only q elements inside this one use the next
            // pair.
            context.quoteDepth = parent.quoteDepth + 1;
        }

        if (tag == A && !parent.insideLink && !href.empty()) {
            // Opened after the formatting is settled and before the children are walked, so that
            // the text of the link falls inside the field.
            link = OpenLink(node);
            context.insideLink = true;
        } else if (tag == A && !href.empty()) {
            context.insideLink = true;
        }
        if (tag == Br)
            AppendCode(model::CharCode::LineBreak, context);
        else if (tag == Hr)
            AppendHorizontalLine(node, context);
        else if (tag == Img)
            AppendPicture(node, context);
        if (tag == Table && !plain)
            table_->width = ReadWidth(context);
        else if (cell)
            cell->width = ReadWidth(context);

        const bool tableStructure = !plain && (tag == Table || tag == Tr);
        // A row group counts as structure only directly within the table being built. The answer
        // is kept, because the same one must decide the step back after the children.
        const bool structureGroup = (tag == Tbody || tag == Thead || tag == Tfoot) && table_ && tableDepth_ == 1 && !rowOpen_;
        if (tag == Table)
            ++tableDepth_;
        if (cell)
            ++inCellDepth_;
        if (tableStructure || structureGroup)
            ++inStructure_;
        const int savedStructure = inStructure_;
        // The content of a cell is ordinary content again, so the count is set to zero for the
        // children and put back after them.
        if (cell)
            inStructure_ = 0;
        WalkChildren(node, context);
        inStructure_ = savedStructure;
        if (tableStructure || structureGroup)
            --inStructure_;
        if (cell)
            --inCellDepth_;
        if (tag == Table)
            --tableDepth_;

        if (tag == Q)
            AppendText((*context.quotes)[quoteIndex + 1], context);
        // An empty element still writes its formatting, so it isn't lost for the empty paragraph
        // or cell.
        if (!appended_)
            SyncCharTags(context);

        if (link) {
            // A link without content gets one space, so that the field encloses some text.
            if (!appended_)
                AppendText(u" ", context);
            CloseLink(link, context);
        }
        if (!plain) {
            // An empty item needs a paragraph of its own to show its number or bullet. Otherwise
            // the next item would reuse the empty paragraph.
            if (tag == Li && !appended_)
                StartNewParagraph();
            if (cell) {
                model::SetParFormatAttr(rc_.Par(), ParAttr::InTable, 1);
                // Passes a copy that holds the spans, column, shading and width collected above
                // through the cell pointer.
                EndCell(cellPlan);
                cellShading_ = kAuto;
            }
            if (tag == Tr)
                EndRow();
            if (tag == Table) {
                // Ends a row that is still open. FinishTable needs every row recorded, and it
                // reads the first one, so a table without rows doesn't reach it.
                EndRow();
                if (!table_->rows.empty())
                    FinishTable(*table_);
                table_ = nullptr;
                tableBuild_.reset();
            }
            // A list that went on inside an outer one keeps the same pointer and is completed by
            // the element that began it.
            if (IsListTag(tag) && list_ && list_ != savedList)
                CompleteList(*list_, list_->IsLevelNumbered(level_));
        }
        // Restored for every element, so that text after a nested list goes back to the outer list
        // and level.
        list_ = savedList;
        level_ = savedLevel;
        // Content in a child counts as content of the parent, which is how an li with only an
        // inline element inside is seen as filled.
        appended_ = appended_ || savedAppended;
        // Tells the next sibling to start a new paragraph.
        previousBlock = block && tag != Body;
    }

    files::RtfReadContext rc_;
    model::TDoc& doc_;
    // Kept by reference, so the tree and its attributes must live as long as the walker.
    HtmlWalkInput& input_;
    HtmlPasteTarget target_;
    std::int32_t baseFont_ = 0;
    double baseSize_ = 24;
    bool appended_ = false;  // the current element appended something
    std::string asciiRun_;   // AppendText's buffer for a run of ASCII
    // Lists.
    model::TAutoList* list_ = nullptr;
    int level_ = 0;
    // Tables: the one being built, its open row and that row's cells.
    std::unique_ptr<TableBuild> tableBuild_;
    TableBuild* table_ = nullptr;
    // Counts plain tables as well, so a table inside one of them is not mistaken for an outermost
    // table.
    int tableDepth_ = 0;   // table elements open, honoured or not
    int inCellDepth_ = 0;  // honoured cells open
    int inStructure_ = 0;  // inside table, tr or a row group, outside cells
    bool rowOpen_ = false;
    // The next free grid column of the open row. It runs ahead of the number of cells when a cell
    // spans columns.
    int column_ = 0;
    // The open row only. EndRow copies them into the table and clears the list.
    std::vector<CellPlan> cells_;
    COLORREF cellShading_ = kAuto;
    std::unordered_set<std::u16string> bookmarks_;
    std::vector<Selector> selectors_;
    std::vector<std::vector<Declaration>> ruleDeclarations_;  // each rule's, parsed once
    // Each known tag's default declarations, plain or not, made when first needed.
    std::array<std::vector<Declaration>, HtmlTag::Count * 2> defaults_;
    std::array<bool, HtmlTag::Count * 2> defaultsMade_{};
    // The declaration values, each distinct one once, with their lower-case forms.
    struct TextHash {
        using is_transparent = void;
        // Hashes a view just as the stored string would be hashed, so lookups work without a
        // temporary string.
        std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
    };
    // Entries must not be removed during the walk, since declarations and the caches keep pointers
    // into it.
    std::unordered_map<std::u16string, std::u16string, TextHash, std::equal_to<>> values_;
    std::unordered_map<std::u16string, std::vector<Declaration>, TextHash, std::equal_to<>> styleCache_;
    using BorderKey = std::tuple<const std::u16string*, std::int32_t, int>;  // lower-case value, property, size
    // Keyed partly by address, which works because equal values share one entry in values_.
    std::map<BorderKey, SideParts> borderCache_;
    std::unordered_map<const std::u16string*, std::vector<std::u16string>> sidesCache_;  // FourSides of lower-case values
};

}  // namespace

void SetHtmlPasteTargetQuery(HtmlPasteTargetQuery query) { targetQuery = std::move(query); }
QUILLORA_SERVICE_PORT(SetHtmlPasteTargetQuery, targetQuery != nullptr);

HtmlPasteTarget GetHtmlPasteTarget() {
    HtmlPasteTarget target;
    // When the query reports failure, whatever it filled in so far is thrown away in favour of the
    // defaults. Without a query the defaults are used directly.
    if (targetQuery && !targetQuery(target))
        target = HtmlPasteTarget();
    // Limited here for every source of the target, so callers can divide by these sizes or scale
    // with them and never meet zero.
    target.availableWidth = std::clamp(target.availableWidth, 720, 31680);
    target.availableHeight = std::clamp(target.availableHeight, 720, 31680);
    return target;
}

void SetHtmlReaderOptions(const HtmlReaderOptions& options) { readerOptions = options; }
const HtmlReaderOptions& GetHtmlReaderOptions() { return readerOptions; }

// Each call has its own walker, so caches, bookmark names and list state don't carry over to the
// next. The tree must have been built by then, with its style rules.
void WalkHtmlDocument(files::OpenContext& open, HtmlWalkInput& input) {
    Walker walker(open, input);
    walker.Run();
}

}  // namespace formats
