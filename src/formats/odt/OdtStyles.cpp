// Styles, list styles, notes configuration, master pages with their page layouts, columns,
// headers and footers, and date formats of an ODT package.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/LinkedPictures.h"
#include "files/ReaderStyles.h"
#include "formats/odt/OdtContext.h"
#include "formats/odt/OdtVocabulary.h"
#include "framework/Utf8.h"
#include "model/Borders.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/TabStops.h"
#include "platform/Kernel.h"
#include "shell/TextHelpers.h"

namespace formats {

namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;
using model::GetParFormatAttr;
using model::IsParFormatAttrMixed;
using model::SetParFormatAttr;
using model::kMixed;

// Callers nest these lookups without checking in between, as in OdtChild(OdtChild(root, ...),
// ...). A miss is recognised with IsEmptyXmlNode, not by comparing with null.
TXML* OdtChild(const TXML* node, std::string_view name) { return XmlFindChild(node, name); }

// The value starts empty, so a missing attribute and an empty one look alike to the caller. Where
// a missing attribute must leave a setting as it is, ask OdtHasAttr first: measuring the empty
// text would overwrite the setting.
std::u16string OdtAttr(const TXML* node, std::string_view name) {
    std::u16string value;
    XmlGetAttrW(node, name, value);
    return value;
}

bool OdtHasAttr(const TXML* node, std::string_view name) {
    std::u16string value;
    return XmlGetAttrW(node, name, value);
}

TXML* OdtFindNamed(const TXML* parent, std::string_view element, std::u16string_view name, std::string_view attribute) {
    return XmlFindChildWithAttr(parent, element, attribute, name);
}

std::string OdtNarrow(std::u16string_view text) { return WideToUtf8(std::u16string(text)); }

// Text pieces stand in children named content:qlr and are joined in their order. Children with
// other names are passed over, so the text of nested elements does not leak in. With no such
// pieces the node's own Text is the answer.
std::u16string OdtOwnText(const TXML* node) {
    std::u16string text;
    for (int i = 0; i < node->Count(); ++i)
        if (node->Child(i)->Name == "content:qlr")
            text += node->Child(i)->Text;
    return text.empty() ? node->Text : text;
}

namespace {

// Bits of TStyle::Work().byteFlag, set by ReadOdtStyle from what the style itself gives. This one
// marks a font size given as a percentage, so that ReadStyles can put the resolved size back into
// the style's own format.
constexpr std::uint8_t kOwnSizePercent = 1;
// The style has tab stops of its own. ReadStyles moves just those by the indent: stops an
// automatic style takes from its parent's resolved format may have been moved there already, and a
// second move would add the indent twice.
constexpr std::uint8_t kHasTabs = 2;
// The style asks for a page break after its paragraphs. BreaksPageAfter looks for this bit along
// the based-on chain, because no paragraph attribute carries the request.
constexpr std::uint8_t kBreakAfter = 4;

// The clamp comes before the rounding: 2.0e9 still fits a 32-bit int, so a huge number in the file
// cannot overflow the cast. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int RoundNumber(std::u16string_view text) {
    return static_cast<int>(std::lround(std::clamp(OdtLeadingNumber(text), -2.0e9, 2.0e9)));
}

// The underline of style:text-underline-style with the width, type and mode beside it.
int UnderlineCode(const TXML* node, std::u16string_view style) {
    // For a solid line double wins over bold: a line that is both gives 3, not 6. The dashed and
    // dotted styles look at the width alone, and a wave again prefers double.
    const bool bold = OdtAttr(node, "style:text-underline-width") == u"bold";
    const bool twice = OdtAttr(node, "style:text-underline-type") == u"double";
    if (style == u"dash") return bold ? 23 : 7;
    if (style == u"dot-dash") return bold ? 25 : 9;
    if (style == u"dot-dot-dash") return bold ? 26 : 10;
    if (style == u"dotted") return bold ? 20 : 4;
    if (style == u"long-dash") return bold ? 55 : 39;
    if (style == u"none") return 0;
    if (style == u"solid") {
        if (OdtAttr(node, "style:text-line-through-mode") == u"skip-white-space")
            return 2;
        return twice ? 3 : bold ? 6 : 1;
    }
    if (style == u"wave") return twice ? 43 : bold ? 27 : 11;
    // An unknown style is told apart from "none", which is 0. On -1 ReadProperties leaves the
    // underline slot alone, so an inherited underline can still fill it.
    return -1;
}

// The first family name of a font face's svg:font-family.
std::u16string FontFamilyName(std::u16string family) {
    // The quotes go first, so 'Times New Roman', serif becomes Times New Roman, serif and the cut
    // at the comma leaves Times New Roman.
    family.erase(std::remove(family.begin(), family.end(), u'\''), family.end());
    std::u16string first = family.substr(0, family.find(u','));
    const auto notSpace = [](char16_t c) { return c != u' '; };
    first.erase(first.begin(), std::find_if(first.begin(), first.end(), notSpace));
    first.erase(std::find_if(first.rbegin(), first.rend(), notSpace).base(), first.end());
    // A list that starts with a comma has an empty first name. The whole text without its quotes
    // is returned then, rather than no font name at all.
    return first.empty() ? family : first;
}

}  // namespace

// Needs a document with at least one section, since the index is the count less one.
model::TSection& OdtReadContext::LastSection() { return *doc.Section(doc.SectionCount() - 1); }

int OdtReadContext::FindStyle(const model::TStyleList& list, bool prefixed, std::u16string_view name) const {
    // Keys are UTF-8, as in textId. Both flags must be set for the prefix: with stylePrefix on, as
    // in a header, P1 is looked up as _qlr_P1 and so cannot hit the P1 of content.xml.
    std::string key = OdtNarrow(name);
    if (prefixed && stylePrefix)
        key.insert(0, kOdtStylePrefix);
    // Indexes are kept by the list's address, so a list must stay where it is while this context
    // uses it. The lists searched are few, which makes a linear search enough here.
    auto index = std::find_if(styleIndexes.begin(), styleIndexes.end(),
                              [&list](const StyleIndex& known) { return known.list == &list; });
    if (index == styleIndexes.end()) {
        styleIndexes.emplace_back();
        index = styleIndexes.end() - 1;
        index->list = &list;
    }
    // The count is the sole sign that a list changed. Code that changes a textId in place, or
    // removes one style and adds another between two lookups, would leave this index out of date.
    if (index->count != list.Count()) {
        // Walking upwards and overwriting makes the last of several equal names win, the same rule
        // as namedIndexes in ReadStyles.
        index->byId.clear();
        for (int i = 0; i < list.Count(); ++i)
            index->byId[list[i].Work().textId] = i;
        index->count = list.Count();
    }
    const auto found = index->byId.find(key);
    return found != index->byId.end() ? found->second : -1;
}

bool OdtReadContext::BreaksPageAfter(const model::TStyle* style) const {
    // Through the chain of named styles; the count guards against a loop of based-on links.
    const model::TStyleList& named = *doc.styleList;
    for (int steps = 0; style && steps < 64; ++steps) {
        if (style->Work().byteFlag & kBreakAfter)
            return true;
        // basedOn is an index into the named list, even when the style is an automatic one, so the
        // walk moves to the named list after its first step. An index out of range or a style
        // based on itself ends the walk.
        const int parent = style->basedOn;
        style = parent >= 0 && parent < named.Count() && &named[parent] != style ? &named[parent] : nullptr;
    }
    return false;
}

const model::TStyle* OdtReadContext::FindTextStyle(std::u16string_view name) const {
    int found = FindStyle(textStyles, true, name);
    if (found >= 0)
        return &textStyles[found];
    found = FindStyle(autoTextStyles, true, name);
    return found >= 0 ? &autoTextStyles[found] : nullptr;
}

// Turns stops counted from the left indent into stops counted from the margin: with an indent of
// 720, a stop at 1440 moves to 2160. It adds the indent each time it is called, so a format must
// pass through here once, after its indent is final.
void OdtReadContext::AdjustTabsToIndent(model::ParFormat& par) const {
    // A mixed attribute is one nobody has given. Without both the stops and the indent there is
    // nothing to add up.
    if (!tabsRelativeToIndent || IsParFormatAttrMixed(par, ParAttr::Tabs) || IsParFormatAttrMixed(par, ParAttr::LeftIndent))
        return;
    const std::int32_t tabs = GetParFormatAttr(par, ParAttr::Tabs);
    const std::int32_t left = GetParFormatAttr(par, ParAttr::LeftIndent);
    const model::TTabTable* table = model::TabManager().GetTabTable(tabs);
    if (!table || left == 0)
        return;
    // The moved stops go into a new table that is interned under its own handle. The table found
    // above is left as it is, because other formats can hold the same handle.
    model::TTabTable moved;
    for (int i = 0; i < table->Count(); ++i) {
        const model::UnpackedTabStop stop = model::UnpackTabStop(table->Stop(i));
        model::AddTabStop(moved, model::PackTabStop(stop.position + left, stop.alignment, stop.leader));
    }
    model::SortTabStops(moved);
    SetParFormatAttr(par, ParAttr::Tabs, model::InternTabTable(moved));
}

// Writes just what the node's attributes name. Slots that are not named stay as they were, and a
// style that starts all mixed can therefore still inherit them. Either target may be null when the
// caller has no use for that half.
void OdtReadContext::ReadProperties(const TXML* node, model::ParFormat* par, model::CharFormat* chars) {
    if (IsEmptyXmlNode(node) || !node->HasAttrs())
        return;
    model::CharFormat ignoredChars = model::AllMixedCharFormat();
    model::ParFormat ignoredPar = model::AllMixedParFormat();
    model::CharFormat& cf = chars ? *chars : ignoredChars;
    model::ParFormat& pf = par ? *par : ignoredPar;
    // A paragraph's background and borders are the paragraph's, not its text's.
    const bool paragraphNode = node->Name == "style:paragraph-properties";
    if (paragraphNode) {
        model::BorderSet set;
        model::InitBorderSet(set);
        model::Border* sides[4] = {&set.left, &set.top, &set.right, &set.bottom};
        // The read sides start as the initialised ones, so a side the node does not mention keeps
        // that state when the set is written. If no border is given at all, the attribute is not
        // touched and can be inherited.
        model::Border read[4] = {set.left, set.top, set.right, set.bottom};
        std::int32_t padding[4] = {0, 0, 0, 0};
        if (ReadOdtBorders(node, read, padding)) {
            for (int k = 0; k < 4; ++k) {
                *sides[k] = read[k];
                sides[k]->spacing = model::ClampBorderSpacing(padding[k]);
            }
            SetParFormatAttr(pf, ParAttr::Borders, model::InternBorderSet(set));
        }
    }
    // Attributes of the parsed nodes sit in shared tables, and a node holds the indexes of its
    // first and last one, both included. They are applied in the order they stand in, so when two
    // write the same slot, such as fo:line-height and style:line-height-at-least, the later one
    // wins.
    const auto& names = XmlAttrNames();
    const auto& values = XmlAttrValues();
    for (std::int32_t i = node->FirstAttr; i <= node->LastAttr && i < static_cast<std::int32_t>(names.size()); ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        const std::u16string& value = values[static_cast<std::size_t>(i)];
        // Measured for each attribute, whatever it means; the number is used just in the branches
        // whose value is a length.
        const int twips = OdtMeasureToTwips(value);
        if (name == "fo:background-color" && paragraphNode) {
            SetParFormatAttr(pf, ParAttr::Shading, static_cast<std::int32_t>(ParseOdtColor(value)));
        } else if (name == "fo:background-color") {
            cf[CharSlot::BackColor] = static_cast<std::int32_t>(ParseOdtColor(value));
        } else if (name == "fo:break-before") {
            SetParFormatAttr(pf, ParAttr::PageBreakBefore, value == u"page" ? 1 : 0);
        } else if (name == "fo:color") {
            cf[CharSlot::TextColor] = static_cast<std::int32_t>(ParseOdtColor(value));
        } else if (name == "fo:font-size") {
            // Sizes are held in half points: 12pt becomes 24. A percentage is stored as a negative
            // number, 80% as -80, until the parent's size is known; ApplySizePercent and
            // ReadStyles then turn it into a real size. Other units leave the size alone.
            if (value.ends_with(u"pt"))
                cf[CharSlot::Size] = std::clamp(static_cast<int>(std::lround(OdtLeadingNumber(value) * 2)), 2, 3276);
            else if (value.ends_with(u"%"))
                cf[CharSlot::Size] = -std::clamp(RoundNumber(value), 1, 10000);
        } else if (name == "fo:font-style") {
            cf[CharSlot::Italic] = value != u"normal";
        } else if (name == "fo:font-variant") {
            // Small capitals and all capitals exclude each other, so setting one clears the other.
            // Switching one off does not touch the other, which may have been set by an attribute
            // before it.
            cf[CharSlot::SmallCaps] = value == u"small-caps";
            if (cf[CharSlot::SmallCaps])
                cf[CharSlot::AllCaps] = 0;
        } else if (name == "fo:font-weight") {
            cf[CharSlot::Bold] = value != u"normal";
        } else if (name == "fo:hyphenate") {
            SetParFormatAttr(pf, ParAttr::NoHyphenation, value != u"true");
        } else if (name == "fo:keep-together") {
            SetParFormatAttr(pf, ParAttr::KeepTogether, value == u"always");
        } else if (name == "fo:keep-with-next") {
            SetParFormatAttr(pf, ParAttr::KeepWithNext, value == u"always");
        } else if (name == "fo:language") {
            // zxx is the standard code for content in no language, so it is handled without a
            // country. Other languages need fo:country to form a tag such as en-US; if it is
            // missing or the tag is unknown, the slot stays unset and is inherited.
            if (value == u"zxx") {
                cf[CharSlot::Language] = 1024;
            } else {
                std::u16string country;
                if (XmlGetAttrW(node, "fo:country", country)) {
                    const int id = LanguageIdFromTag(OdtNarrow(value + u"-" + country));
                    if (id > 0)
                        cf[CharSlot::Language] = id;
                }
            }
        } else if (name == "fo:letter-spacing") {
            cf[CharSlot::Spacing] = value == u"normal" ? 0 : std::clamp(twips, -1584, 1584);
        } else if (name == "fo:line-height") {
            // A percentage is a multiple of the single line, which is 240: 150% gives 360 with the
            // multiple flag on. The clamp to 1000% keeps the result at 2400 or less.
            if (value.ends_with(u"%")) {
                SetParFormatAttr(pf, ParAttr::LineSpacing, MulDiv(240, std::clamp(RoundNumber(value), 0, 1000), 100));
                SetParFormatAttr(pf, ParAttr::LineSpacingMultiple, 1);
            } else if (value != u"normal") {
                // The sign tells the two kinds of fixed spacing apart. An exact height is stored
                // negative, 14pt as -280, while the minimum height of style:line-height-at-least
                // below is stored positive. The bound 31680 twips is 22 inches.
                SetParFormatAttr(pf, ParAttr::LineSpacing, -std::clamp(twips, 0, 31680));
                SetParFormatAttr(pf, ParAttr::LineSpacingMultiple, 0);
            }
        } else if (name == "fo:margin-bottom") {
            SetParFormatAttr(pf, ParAttr::SpaceAfter, std::clamp(twips, 0, 31680));
        } else if (name == "fo:margin-left") {
            SetParFormatAttr(pf, ParAttr::LeftIndent, std::clamp(twips, -31680, 31680));
        } else if (name == "fo:margin-right") {
            SetParFormatAttr(pf, ParAttr::RightIndent, std::clamp(twips, -31680, 31680));
        } else if (name == "fo:margin-top") {
            SetParFormatAttr(pf, ParAttr::SpaceBefore, std::clamp(twips, 0, 31680));
        } else if (name == "fo:orphans" || name == "fo:widows") {
            // Both attributes drive the single widow control switch. The counts themselves are not
            // kept, just whether the number is zero, and the later of the two decides.
            SetParFormatAttr(pf, ParAttr::WidowControl, RoundNumber(value) != 0);
        } else if (name == "fo:text-align") {
            const int align = value == u"center" ? 1 : (value == u"end" || value == u"right") ? 2 : value == u"justify" ? 3 : 0;
            SetParFormatAttr(pf, ParAttr::Alignment, align);
        } else if (name == "fo:text-indent") {
            SetParFormatAttr(pf, ParAttr::FirstIndent, std::clamp(twips, -31680, 31680));
        } else if (name == "fo:text-shadow") {
            // Shadow and outline exclude each other in the same way as the two kinds of capitals:
            // the one switched on clears the other.
            cf[CharSlot::Shadow] = value != u"none";
            if (cf[CharSlot::Shadow])
                cf[CharSlot::Outline] = 0;
        } else if (name == "fo:text-transform") {
            cf[CharSlot::AllCaps] = value == u"uppercase";
            if (cf[CharSlot::AllCaps])
                cf[CharSlot::SmallCaps] = 0;
        } else if (name == "style:font-name") {
            // The name is first taken as a face name itself. If content.xml or styles.xml declares
            // it, in that order, the declared family replaces it; a declaration without a family
            // leaves face empty, and the font slot is then not set.
            std::u16string face = value;
            for (TXML* root : {content, styles}) {
                TXML* found = OdtFindNamed(OdtChild(root, "office:font-face-decls"), "style:font-face", value);
                if (!IsEmptyXmlNode(found)) {
                    face = FontFamilyName(OdtAttr(found, "svg:font-family"));
                    break;
                }
            }
            if (model::FontManager && !face.empty())
                cf[CharSlot::Font] = model::FontManager->FindOrAddDocFont(face, model::kUnspecifiedCharset, false);
        } else if (name == "style:font-relief") {
            cf[CharSlot::Emboss] = value == u"embossed";
            cf[CharSlot::Engrave] = value == u"engraved";
        } else if (name == "style:letter-kerning") {
            cf[CharSlot::Kerning] = value == u"true" ? 20 : 0;
        } else if (name == "style:line-height-at-least") {
            SetParFormatAttr(pf, ParAttr::LineSpacing, std::clamp(twips, 0, 31680));
            SetParFormatAttr(pf, ParAttr::LineSpacingMultiple, 0);
        } else if (name == "style:line-spacing") {
            // This attribute gives extra space between lines, so the single line of 240 is added
            // to make a minimum height: 144 twips of extra space give 384.
            SetParFormatAttr(pf, ParAttr::LineSpacing, std::clamp(twips + 240, 0, 31680));
            SetParFormatAttr(pf, ParAttr::LineSpacingMultiple, 0);
        } else if (name == "style:tab-stop-distance") {
            // The document has one default tab width rather than one for each style. The last
            // positive distance read is the one that stays.
            if (twips > 0)
                doc.defaultTabWidth = std::min(twips, 31680);
        } else if (name == "style:text-line-through-style") {
            cf[CharSlot::Strike] = value != u"none";
            if (value == u"none")
                cf[CharSlot::DoubleStrike] = 0;
        } else if (name == "style:text-line-through-type") {
            cf[CharSlot::Strike] = value != u"double" && value != u"none";
            cf[CharSlot::DoubleStrike] = value == u"double";
        } else if (name == "style:text-outline") {
            cf[CharSlot::Outline] = value == u"true";
            if (cf[CharSlot::Outline])
                cf[CharSlot::Shadow] = 0;
        } else if (name == "style:text-position") {
            // The value may carry a size behind the keyword, as in "super 58%", so just its
            // beginning is compared.
            cf[CharSlot::VertAlign] = value.starts_with(u"super") ? 1 : value.starts_with(u"sub") ? 2 : 0;
        } else if (name == "style:text-scale") {
            cf[CharSlot::HorzScale] = std::clamp(RoundNumber(value), 1, 600);
        } else if (name == "style:text-underline-color") {
            cf[CharSlot::UnderlineColor] = static_cast<std::int32_t>(ParseOdtColor(value));
        } else if (name == "style:text-underline-style") {
            const int code = UnderlineCode(node, value);
            if (code >= 0)
                cf[CharSlot::Underline] = code;
        } else if (name == "style:use-window-font-color") {
            if (value == u"true")
                cf[CharSlot::TextColor] = static_cast<std::int32_t>(model::kAutoColor);
        }
    }
    TXML* tabs = OdtChild(node, "style:tab-stops");
    // The stops are stored as the file gives them, still counted from the indent.
    // AdjustTabsToIndent moves them once the style's indent is resolved.
    if (par && !IsEmptyXmlNode(tabs)) {
        model::TTabTable table;
        for (int i = 0; i < tabs->Count(); ++i) {
            const TXML* stop = tabs->Child(i);
            if (stop->Name != "style:tab-stop")
                continue;
            const int position = OdtMeasureToTwips(OdtAttr(stop, "style:position"));
            if (position <= 0)
                continue;
            const std::u16string type = OdtAttr(stop, "style:type");
            const int align = type == u"center" ? 1 : type == u"right" ? 2 : type == u"char" ? 3 : 0;
            const std::u16string leaderText = OdtAttr(stop, "style:leader-text");
            // Just the first character of the leader counts: a dot, a hyphen or an underscore has
            // a leader of its own, and other characters give none.
            const char16_t leader = leaderText.empty() ? 0 : leaderText[0];
            model::AddTabStop(table, model::PackTabStop(position, align, leader == u'.' ? 1 : leader == u'-' ? 2 : leader == u'_' ? 3 : 0));
        }
        model::SortTabStops(table);
        // Written even when no stop was accepted, so an empty style:tab-stops element replaces the
        // inherited stops instead of letting them through.
        SetParFormatAttr(*par, ParAttr::Tabs, model::InternTabTable(table));
    }
}

namespace {

// Decides both where a style is stored and which budget it uses. Named styles go into the
// document's style list and textStyles; automatic ones go into lists that ReadOdtParts empties
// after the body is read.
enum class StyleTarget { Named, Automatic };

}  // namespace

// Reads one style:style into the lists its family and kind name.
static void ReadOdtStyle(OdtReadContext& rc, const TXML* node, StyleTarget target, bool prefixed) {
    const std::u16string name = OdtAttr(node, "style:name");
    const std::u16string family = OdtAttr(node, "style:family");
    // Tested before TakeFileStyle, so a style that is skipped here does not use up the budget.
    if (name.empty() || (family != u"paragraph" && family != u"text"))
        return;
    // Automatic styles are the text's direct formatting: they have a budget of their own, so a
    // document full of them keeps its style sheet and the other way round.
    if (!files::TakeFileStyle(rc.open, target == StyleTarget::Automatic))
        return;
    const bool paragraph = family == u"paragraph";
    model::TStyleList& list = target == StyleTarget::Named ? (paragraph ? *rc.doc.styleList : rc.textStyles)
                                                            : (paragraph ? rc.autoParStyles : rc.autoTextStyles);
    auto style = std::make_unique<model::TStyle>(&list);
    // All mixed means "nothing given". The inheritance in ReadStyles fills mixed slots and no
    // others, so starting from real defaults here would block what the parent gives.
    style->format = model::AllMixedCharFormat();
    style->parFormat = model::AllMixedParFormat();
    // This key is what FindStyle looks up. The prefix keeps a P1 of styles.xml from replacing the
    // P1 of content.xml in the same automatic list.
    style->Work().textId = (prefixed ? std::string(kOdtStylePrefix) : std::string()) + OdtNarrow(name);
    std::u16string display = OdtAttr(node, "style:display-name");
    if (display.empty())
        display = name;
    style->displayName = display;
    style->baseName = display;
    // The parent and the next style are kept as names for now, because they may stand later in the
    // file. ReadStyles turns them into indexes when the named list is complete.
    style->Work().auxName1 = OdtNarrow(OdtAttr(node, "style:parent-style-name"));
    style->Work().auxName2 = OdtNarrow(OdtAttr(node, "style:next-style-name"));
    style->Work().auxWideName = OdtAttr(node, "style:master-page-name");
    rc.ReadProperties(OdtChild(node, "style:paragraph-properties"), &style->parFormat, &style->format);
    rc.ReadProperties(OdtChild(node, "style:text-properties"), &style->parFormat, &style->format);
    if (OdtHasAttr(node, "style:default-outline-level")) {
        const int level = RoundNumber(OdtAttr(node, "style:default-outline-level"));
        // The file counts outline levels from 1 and the document from 0, so 1 becomes 0. Higher
        // values stop at 9, which ReadStyles treats as a level without a list.
        SetParFormatAttr(style->parFormat, ParAttr::OutlineLevel, std::min(9, std::max(0, level - 1)));
    }
    if (model::IsSet(style->format[CharSlot::Size]) && style->format[CharSlot::Size] < 0)
        style->Work().byteFlag |= kOwnSizePercent;
    if (!IsParFormatAttrMixed(style->parFormat, ParAttr::Tabs) && GetParFormatAttr(style->parFormat, ParAttr::Tabs) != 0)
        style->Work().byteFlag |= kHasTabs;
    if (OdtAttr(OdtChild(node, "style:paragraph-properties"), "fo:break-after") == u"page")
        style->Work().byteFlag |= kBreakAfter;
    // The resolved formats start as the style's own attributes. For automatic paragraph styles
    // ReadStyles fills the gaps in place; for named ones it replaces the whole with the figure of
    // the chain.
    style->Work().resolvedChar = style->format;
    style->Work().resolvedPar = style->parFormat;
    list.Add(std::move(style));
}

namespace {

// Word note number formats by the first character of style:num-format.
int NoteNumberFormat(std::u16string_view format) {
    if (format.empty()) return 0;
    switch (format[0]) {
    case u'A': return 3;
    case u'I': return 1;
    case u'a': return 4;
    case u'i': return 2;
    default: return 0;
    }
}

// Settings that are missing or hold an unknown word keep the value the section already has.
// Footnotes and endnotes are looked up apart, so either may be configured without the other.
void ReadNotesConfiguration(const TXML* styles, model::TSection& section) {
    for (int endnote = 0; endnote < 2; ++endnote) {
        const TXML* config = OdtFindNamed(styles, "text:notes-configuration", endnote ? u"endnote" : u"footnote",
                                          "text:note-class");
        if (IsEmptyXmlNode(config))
            continue;
        model::NoteSettings& notes = endnote ? section.endnotes : section.footnotes;
        if (OdtHasAttr(config, "style:num-format"))
            notes.numberFormat = NoteNumberFormat(OdtAttr(config, "style:num-format"));
        const std::u16string position = OdtAttr(config, "text:footnotes-position");
        if (position == u"page") notes.position = 1;
        else if (position == u"text") notes.position = 2;
        else if (position == u"document") notes.position = 3;
        else if (position == u"section") notes.position = 0;
        const std::u16string restart = OdtAttr(config, "text:start-numbering-at");
        if (restart == u"document") notes.restart = 0;
        else if (restart == u"chapter") notes.restart = 1;
        else if (restart == u"page") notes.restart = 2;
        // The file's value is one less than the first number shown: 0 starts the notes at 1. The
        // clamp to 32766 leaves room for the one added.
        if (OdtHasAttr(config, "text:start-value"))
            notes.startNumber = std::clamp(RoundNumber(OdtAttr(config, "text:start-value")), 0, 32766) + 1;
    }
}

// The size of a percentage: of the parent's size when that is a size, combined when it is a
// percentage too.
void ApplySizePercent(std::int32_t& size, std::int32_t parentSize) {
    // A negative size is a percentage. Real sizes stay, and so does a percentage whose parent has
    // no size yet, to be settled against the default size at the end.
    if (!model::IsSet(size) || size >= 0 || !model::IsSet(parentSize))
        return;
    // Half of a parent size of 24 gives 12. Half of a parent that is itself 80% gives -40, still a
    // percentage, for a later step to resolve.
    size = parentSize < 0 ? -MulDiv(-size, -parentSize, 100) : MulDiv(-size, parentSize, 100);
}

}  // namespace

// The order of the steps matters. Named styles are read and linked first, then resolved along
// their chains; automatic styles build on those results, and the outline levels look up text
// styles by name. The body can use the styles once this has run.
void OdtReadContext::ReadStyles() {
    TXML* officeStyles = OdtChild(styles, "office:styles");
    model::TStyleList& named = *doc.styleList;
    defaultChar = model::DefaultCharFormat();
    defaultPar = model::DefaultParFormat();
    // True for a paragraph or text style, which the tree need not keep once read.
    const auto readChild = [this](const TXML* child) {
        if (child->Name == "style:default-style" && OdtAttr(child, "style:family") == u"paragraph") {
            ReadProperties(OdtChild(child, "style:paragraph-properties"), &defaultPar, &defaultChar);
            ReadProperties(OdtChild(child, "style:text-properties"), &defaultPar, &defaultChar);
            // The default style has no parent its percentage could refer to, so the built-in size
            // is used. The later steps rely on a positive size here, because they multiply the
            // remaining percentages by it.
            if (defaultChar[CharSlot::Size] < 0)
                defaultChar[CharSlot::Size] = model::DefaultCharFormat()[CharSlot::Size];
            AdjustTabsToIndent(defaultPar);
        } else if (child->Name == "style:style") {
            ReadOdtStyle(*this, child, StyleTarget::Named, false);
            const std::u16string family = OdtAttr(child, "style:family");
            // Also true for a style the budget turned away: it has nothing more to give, and the
            // stream can free it.
            return family == u"paragraph" || family == u"text";
        }
        return false;
    };
    for (int i = 0; i < officeStyles->Count(); ++i)
        readChild(officeStyles->Child(i));
    if (stylesStream) {
        // The named styles as the part is unpacked; the rest of the part joins the tree.
        const std::int32_t namedBefore = named.Count(), textBefore = textStyles.Count();
        const std::int32_t takenBefore = open.fileStylesTaken;
        // Kept aside while the stream hands out the element's children.
        std::vector<TXML*> kept;
        while (TXML* child = stylesStream->Next()) {
            // Release can follow at once because ReadOdtStyle has copied what it needs into its
            // own style object.
            if (readChild(child))
                stylesStream->Release(child);
            else
                kept.push_back(child);
        }
        // The notes configuration and the outline style are searched for in officeStyles below, so
        // the children kept aside must join it first. From then on they are freed together with
        // the styles tree.
        for (TXML* child : kept)
            officeStyles->Add(child);
        if (stylesStream->Failed() || stylesStream->SourceFailed()) {
            // As if the part had not been there.
            for (auto [list, before] : {std::pair{&named, namedBefore}, std::pair{&textStyles, textBefore}}) {
                // A list that was empty is reset in one go. Otherwise the new styles are deleted
                // from the end, which keeps the indexes of the earlier ones unchanged.
                if (before == 0)
                    list->AssignFrom(model::TStyleList());
                while (list->Count() > before)
                    list->DeleteStyle(list->Count() - 1);
            }
            open.fileStylesTaken = takenBefore;
            defaultChar = model::DefaultCharFormat();
            defaultPar = model::DefaultParFormat();
            // The freed tree is replaced by the empty node, because the destructor frees styles
            // again and later lookups still start from it. officeStyles pointed into the old tree
            // and has to be fetched anew.
            FreeXmlTree(styles);
            styles = EmptyXmlNode();
            officeStyles = OdtChild(styles, "office:styles");
            files::NoteStylesLeftOut(open);
        }
        stylesStream = nullptr;
    }
    ReadNotesConfiguration(officeStyles, *doc.Section(0));
    // Names to indexes, the last style of a name winning.
    std::unordered_map<std::string, int> namedIndexes;
    // Built after the stream has ended or been taken back, so the indexes match the final list.
    // Walking upwards lets a later duplicate overwrite an earlier one.
    for (int i = 0; i < named.Count(); ++i)
        namedIndexes[named[i].Work().textId] = i;
    const auto indexOf = [&namedIndexes](const std::string& name) {
        const auto found = name.empty() ? namedIndexes.end() : namedIndexes.find(name);
        return found != namedIndexes.end() ? found->second : -1;
    };
    for (int i = 0; i < named.Count(); ++i) {
        model::TStyle& style = named[i];
        // An unknown parent gives -1, which means based on nothing. An unknown next style falls
        // back to index 0 instead.
        style.basedOn = indexOf(style.Work().auxName1);
        style.next = std::max(0, indexOf(style.Work().auxName2));
        SetParFormatAttr(style.parFormat, ParAttr::Style, i);
        SetParFormatAttr(style.Work().resolvedPar, ParAttr::Style, i);
    }
    files::NormalizeStyleGraph(open);
    // What each chain gives before the defaults, each style after its based-on style and from
    // that style's figure, so no chain is walked twice.
    std::vector<model::CharFormat> chainChar(static_cast<std::size_t>(named.Count()));
    std::vector<model::ParFormat> chainPar(static_cast<std::size_t>(named.Count()));
    for (const std::int32_t at : files::BasedOnOrder(named)) {
        const auto i = static_cast<std::size_t>(at);
        chainChar[i] = named[at].format;
        chainPar[i] = named[at].parFormat;
        if (const int up = named[at].basedOn; up >= 0 && up < named.Count()) {
            // The percentage is worked out before the gaps are filled. The other way round, a
            // style without a size would first take over its parent's -80 and then apply it to
            // itself, giving -64 instead of -80.
            ApplySizePercent(chainChar[i][CharSlot::Size], chainChar[static_cast<std::size_t>(up)][CharSlot::Size]);
            model::FillMixedCharAttrs(chainChar[i], chainChar[static_cast<std::size_t>(up)]);
            model::FillMixedParFormat(chainPar[i], chainPar[static_cast<std::size_t>(up)]);
        }
    }
    for (int i = named.Count() - 1; i >= 0; --i) {
        model::TStyle& style = named[i];
        model::CharFormat& cf = style.Work().resolvedChar;
        model::ParFormat& pf = style.Work().resolvedPar;
        cf = chainChar[static_cast<std::size_t>(i)];
        pf = chainPar[static_cast<std::size_t>(i)];
        // A percentage left at the top of the chain refers to the default size: 150% of 24 gives
        // 36. The result is held at 2 half points or more.
        if (model::IsSet(cf[CharSlot::Size]) && cf[CharSlot::Size] < 0)
            cf[CharSlot::Size] = std::max(2, MulDiv(-cf[CharSlot::Size], defaultChar[CharSlot::Size], 100));
        model::FillMixedCharAttrs(cf, defaultChar);
        model::FillMixedParFormat(pf, defaultPar);
        SetParFormatAttr(pf, ParAttr::Style, i);
        // The style's own format gets the figure too, so that no negative size remains in it. A
        // style that merely inherited its size keeps an unset slot and goes on following its
        // parent.
        if (style.Work().byteFlag & kOwnSizePercent)
            style.format[CharSlot::Size] = cf[CharSlot::Size];
        if (style.Work().byteFlag & kHasTabs)
            AdjustTabsToIndent(pf);
    }
    // With no named styles in the file the document gets the built-in ones. Their names are not in
    // namedIndexes, so automatic styles then find no parent below and take the file's defaults.
    if (named.Count() == 0 && model::StyleManager) {
        model::StyleManager->AddDefaultStyles(named);
        for (int i = 0; i < named.Count(); ++i) {
            named[i].Work().resolvedChar = defaultChar;
            named[i].Work().resolvedPar = defaultPar;
            SetParFormatAttr(named[i].Work().resolvedPar, ParAttr::Style, i);
        }
    }
    // Automatic styles: content.xml's, then those of styles.xml under the prefix.
    for (int part = 0; part < 2; ++part) {
        const TXML* automatic = OdtChild(part == 0 ? content : styles, "office:automatic-styles");
        for (int i = 0; i < automatic->Count(); ++i)
            if (automatic->Child(i)->Name == "style:style")
                ReadOdtStyle(*this, automatic->Child(i), StyleTarget::Automatic, part == 1);
    }
    // Just the automatic paragraph styles are resolved against a parent. Automatic text styles
    // keep the attributes they gave themselves, with the rest left mixed.
    for (int i = 0; i < autoParStyles.Count(); ++i) {
        model::TStyle& style = autoParStyles[i];
        const int parent = indexOf(style.Work().auxName1);
        style.basedOn = parent;
        const model::CharFormat& parentChar = parent >= 0 ? named[parent].Work().resolvedChar : defaultChar;
        const model::ParFormat& parentPar = parent >= 0 ? named[parent].Work().resolvedPar : defaultPar;
        model::CharFormat& cf = style.Work().resolvedChar;
        model::ParFormat& pf = style.Work().resolvedPar;
        // The parent's size is already a real one here, so a percentage is settled at once: 75% of
        // 24 gives 18. As above, this must come before the gaps are filled.
        ApplySizePercent(cf[CharSlot::Size], parentChar[CharSlot::Size]);
        model::FillMixedCharAttrs(cf, parentChar);
        model::FillMixedParFormat(pf, parentPar);
        // A paragraph must name some style, so one without a known parent is put under the first
        // in the list.
        SetParFormatAttr(pf, ParAttr::Style, std::max(parent, 0));
        if (style.Work().byteFlag & kHasTabs)
            AdjustTabsToIndent(pf);
    }
    // Outline numbering.
    const TXML* outline = OdtChild(officeStyles, "text:outline-style");
    if (!IsEmptyXmlNode(outline)) {
        OdtListInfo info;
        // The document owns the list; info and its copy in lists hold a plain pointer to it, good
        // for as long as the document keeps the list.
        doc.lists.push_back(std::make_unique<model::TAutoList>());
        info.list = doc.lists.back().get();
        info.styleName = OdtAttr(outline, "style:name");
        ReadListLevels(outline, info);
        // Copied after ReadListLevels, since that call also sets additiveLevels in info.
        lists.push_back(info);
        for (int i = 0; i < named.Count(); ++i) {
            // Looks at the style's own format, so a style that merely inherits an outline level is
            // not given the list here. Levels run from 0 to 8; 9 and an unset level are passed
            // over.
            const std::int32_t level = GetParFormatAttr(named[i].parFormat, ParAttr::OutlineLevel);
            if (IsParFormatAttrMixed(named[i].parFormat, ParAttr::OutlineLevel) || level < 0 || level > 8)
                continue;
            model::ParFormat& pf = named[i].Work().resolvedPar;
            const model::TListLevel& record = info.list->Level(level);
            if (record.numberStyle == 255 && record.numberText.empty())
                continue;  // an outline level without a number: no list to show
            SetParFormatAttr(pf, ParAttr::List, static_cast<std::int32_t>(info.list->Handle()));
            SetParFormatAttr(pf, ParAttr::ListLevel, level);
            // The indents a level gives replace those the style resolved to. Where the level
            // leaves an indent mixed, the style's indent stays.
            for (int attr : {ParAttr::LeftIndent, ParAttr::FirstIndent})
                if (!IsParFormatAttrMixed(record.parFormat, attr))
                    model::CopyParFormatAttr(pf, attr, record.parFormat);
        }
    }
}

// Fills the levels of info.list, which must be set by the caller, and marks in info the levels
// whose indent adds to the surrounding one. Levels that the style does not mention stay as the
// list was created.
void OdtReadContext::ReadListLevels(const TXML* styleNode, OdtListInfo& info) {
    model::TAutoList& list = *info.list;
    list.singleLevel = 0;
    // A list style without levels numbers its items "1." at every level, each level a half
    // inch further in.
    bool anyLevel = false;
    for (int i = 0; i < styleNode->Count() && !anyLevel; ++i)
        anyLevel = styleNode->Child(i)->Name.rfind("text:list-level-style-", 0) == 0 ||
                   styleNode->Child(i)->Name == "text:outline-level-style";
    if (!anyLevel && !IsEmptyXmlNode(styleNode)) {
        for (int n = 0; n < model::kListLevelCount; ++n) {
            model::TListLevel& level = list.levels[n];
            level.numberStyle = 0;
            // In a number text, a character whose code is a level's index stands for that level's
            // number, so level 0 gets character 0 and a dot. The braces matter: with parentheses
            // the string would be n copies of the dot.
            level.numberText = std::u16string{static_cast<char16_t>(n), u'.'};
            level.follower = 0;
            // The third level (n is 2) gets a left indent of 2160 with the number hanging 360
            // before it.
            SetParFormatAttr(level.parFormat, ParAttr::LeftIndent, 720 * (n + 1));
            SetParFormatAttr(level.parFormat, ParAttr::FirstIndent, -360);
        }
        return;
    }
    for (int i = 0; i < styleNode->Count(); ++i) {
        const TXML* node = styleNode->Child(i);
        const bool bullet = node->Name == "text:list-level-style-bullet";
        const bool image = node->Name == "text:list-level-style-image";
        const bool number = node->Name == "text:list-level-style-number" || node->Name == "text:outline-level-style";
        if (!bullet && !image && !number)
            continue;
        // The file counts levels from 1. A missing attribute reads as 0 and is skipped with the
        // other values outside 1 to 9.
        const int n = RoundNumber(OdtAttr(node, "text:level"));
        if (n < 1 || n > 9)
            continue;
        model::TListLevel& level = list.levels[n - 1];
        level.numberText.clear();
        if (OdtHasAttr(node, "text:style-name"))
            if (const model::TStyle* style = FindTextStyle(OdtAttr(node, "text:style-name"))) {
                // Copied as the text style gives it, not resolved, so slots it leaves mixed stay
                // open. The level's own text properties are read further down and win over it.
                level.parFormat = style->parFormat;
                level.charFormat = style->format;
                if (model::IsSet(level.charFormat[CharSlot::TextColor]) && model::IsSet(level.charFormat[CharSlot::BackColor]))
                    level.charFormat[CharSlot::TextColor] = kMixed;
            }
        if (bullet) {
            const std::u16string text = OdtAttr(node, "text:bullet-char");
            // The first UTF-16 unit is kept; a missing character gives an empty text, which substr
            // allows at position 0.
            level.numberText = text.substr(0, 1);
            level.numberStyle = 23;
        } else if (image) {
            std::unique_ptr<model::TShape> shape;
            // extract may be unset, and calling an empty std::function would throw. An empty path
            // means the picture could not be extracted.
            if (parts.extract) {
                const std::string file = parts.extract(OdtAttr(node, "xlink:href"));
                if (!file.empty())
                    shape = files::LoadPictureShape(doc, file);
            }
            if (shape) {
                const int height = std::max(0, shape->Props().naturalHeight);
                // The smallest even size whose tenfold reaches the picture's height, so the label
                // is tall enough for it: a height of 245 gives 26. The search ends at 4000 however
                // tall the picture is.
                int size = 4;
                while (size < 4000 && size * 10 < height)
                    size += 2;
                level.charFormat[CharSlot::Size] = size;
                level.pictureBullet = doc.AddShape(std::move(shape))->Handle();
            }
            // Set with or without a picture, so a level whose picture could not be loaded still
            // shows a bullet.
            level.numberText = u"\uF0B7";
            level.numberStyle = 23;
        } else {
            std::u16string format;
            if (XmlGetAttrW(node, "style:num-format", format) && !format.empty()) {
                static constexpr int kWordStyles[] = {0, 4, 3, 2, 1};
                // OdtNumberLetterToStyle must return 0 to 4, the positions of this table. The page
                // number format in ReadMasterPage takes the same result directly, without the
                // table.
                level.numberStyle = kWordStyles[OdtNumberLetterToStyle(format)];
                // A missing attribute reads as 0 and is raised to 1, the level's own number alone.
                // At level 3 with two levels shown, the loop adds character 1 and a dot, and
                // character 2 follows: the numbers of the second and third level.
                const int shown = std::clamp(RoundNumber(OdtAttr(node, "text:display-levels")), 1, n);
                for (int above = n - shown; above < n - 1; ++above) {
                    level.numberText += static_cast<char16_t>(above);
                    level.numberText += u'.';
                }
                level.numberText += static_cast<char16_t>(n - 1);
            } else {
                level.numberStyle = 255;
            }
            // Also done for a level without a number, which can therefore still have text. That is
            // why ReadStyles checks both the number style and the text before it leaves a level
            // out.
            level.numberText = OdtAttr(node, "style:num-prefix") + level.numberText + OdtAttr(node, "style:num-suffix");
            if (OdtHasAttr(node, "text:start-value"))
                level.start = std::clamp(RoundNumber(OdtAttr(node, "text:start-value")), 0, 32767);
        }
        ReadProperties(OdtChild(node, "style:text-properties"), nullptr, &level.charFormat);
        // The label's position and what follows it.
        const TXML* props = OdtChild(node, "style:list-level-properties");
        // The file has two ways to place a label. In this one the level gives its indents
        // directly; in the other, below, the left indent is put together from the space before the
        // label and, for end-aligned labels, the label's width and distance.
        if (OdtAttr(props, "text:list-level-position-and-space-mode") == u"label-alignment") {
            const TXML* align = OdtChild(props, "style:list-level-label-alignment");
            const std::u16string follow = OdtAttr(align, "text:label-followed-by");
            level.follower = follow == u"nothing" ? 2 : follow == u"space" ? 1 : 0;
            const std::u16string textAlign = OdtAttr(props, "fo:text-align");
            level.alignment = textAlign == u"center" ? 1 : (textAlign == u"end" || textAlign == u"right") ? 2 : 0;
            if (OdtHasAttr(align, "fo:margin-left"))
                SetParFormatAttr(level.parFormat, ParAttr::LeftIndent, std::clamp(OdtMeasureToTwips(OdtAttr(align, "fo:margin-left")), -31680, 31680));
            if (OdtHasAttr(align, "fo:text-indent"))
                SetParFormatAttr(level.parFormat, ParAttr::FirstIndent, std::clamp(OdtMeasureToTwips(OdtAttr(align, "fo:text-indent")), -31680, 31680));
        } else {
            const int label = OdtAttr(props, "fo:text-align") == u"end"
                                  ? OdtMeasureToTwips(OdtAttr(props, "text:min-label-width")) +
                                        OdtMeasureToTwips(OdtAttr(props, "text:min-label-distance"))
                                  : 0;
            if (OdtHasAttr(props, "text:space-before")) {
                const int before = OdtMeasureToTwips(OdtAttr(props, "text:space-before"));
                // When the sum would come from zeros alone, the left indent is left unset, so that
                // one copied from the label's text style survives and the level is not marked as
                // additive.
                if (before != 0 || label != 0) {
                    SetParFormatAttr(level.parFormat, ParAttr::LeftIndent, std::clamp(before + label, -31680, 31680));
                    // Bits count from 0, so the first level sets bit 0.
                    info.additiveLevels |= static_cast<std::uint16_t>(1u << (n - 1));
                }
            }
            // Codes as above: 1 is a space, 2 nothing. Without a left indent a label that is empty
            // or ends in a space gets nothing after it, since a second space would widen the gap.
            if (!IsParFormatAttrMixed(level.parFormat, ParAttr::LeftIndent))
                level.follower = 1;
            else
                level.follower = level.numberText.empty() || level.numberText.back() == u' ' ? 2 : 1;
        }
    }
}

// Takes the page width and side margins from section.pageSetup, so these must be set before the
// call. Without a style:columns element the section's columns are not touched.
void OdtReadContext::ReadColumns(const TXML* properties, model::TSection& section) {
    const TXML* columns = OdtChild(properties, "style:columns");
    if (IsEmptyXmlNode(columns))
        return;
    model::SectionFormat& format = section.format;
    format.columnCount = std::clamp(RoundNumber(OdtAttr(columns, "fo:column-count")), 1, model::kMaxColumns);
    const int gap = OdtHasAttr(columns, "fo:column-gap") ? std::clamp(OdtMeasureToTwips(OdtAttr(columns, "fo:column-gap")), 0, 31680) : 0;
    format.spacing = gap;
    format.equalWidths = 1;
    const TXML* separator = OdtChild(columns, "style:column-sep");
    format.lineBetween = !IsEmptyXmlNode(separator) && OdtAttr(separator, "style:style") != u"none";
    std::vector<const TXML*> given;
    for (int i = 0; i < columns->Count() && static_cast<int>(given.size()) < format.columnCount; ++i)
        if (columns->Child(i)->Name == "style:column")
            given.push_back(columns->Child(i));
    // Separate widths need one style:column for each column and at least two columns. Otherwise
    // the equal widths set above stand, with the common gap.
    if (given.size() != static_cast<std::size_t>(format.columnCount) || format.columnCount < 2)
        return;
    format.equalWidths = 0;
    const model::PageSetup& page = section.pageSetup;
    const int available = std::max(0, page.pageWidth - page.leftMargin - page.rightMargin);
    std::vector<double> relative;
    double total = 0;
    for (const TXML* column : given) {
        // A relative width looks like 4819* and its last character is cut off. Negative and
        // missing widths count as 0.
        std::u16string width = OdtAttr(column, "style:rel-width");
        if (!width.empty())
            width.pop_back();
        relative.push_back(std::max(0.0, OdtLeadingNumber(width)));
        total += relative.back();
    }
    const int n = format.columnCount;
    for (int i = 0; i < n; ++i) {
        const TXML* column = given[static_cast<std::size_t>(i)];
        // The space between two columns is the end indent of the left one plus the start indent of
        // the right one: 360 and 360 give 720. The common gap stands in for a missing end indent.
        int after = OdtHasAttr(column, "fo:end-indent") ? OdtMeasureToTwips(OdtAttr(column, "fo:end-indent")) : gap;
        if (i + 1 < n)
            after += OdtMeasureToTwips(OdtAttr(given[static_cast<std::size_t>(i + 1)], "fo:start-indent"));
        format.columns[i].spaceAfter = i + 1 < n ? std::clamp(after, 0, 31680) : 0;
        // A share of the room by weight: 9000 split by 1 and 2 gives 3000 and 6000. If the weights
        // add up to 0, the columns share equally, which also avoids the division by zero.
        format.columns[i].width = total > 0 ? static_cast<int>(available * relative[static_cast<std::size_t>(i)] / total) : available / n;
    }
    // A second pass, because a column's width also depends on the space after the one before it.
    // Half of each space comes off the column on either side: 3000 and 6000 with 720 between them
    // become 2640 and 5640, which again add up to 9000. A column keeps at least 144.
    for (int i = 0; i < n; ++i) {
        if (i + 1 < n)
            format.columns[i].width -= format.columns[i].spaceAfter / 2;
        if (i > 0)
            format.columns[i].width -= format.columns[i - 1].spaceAfter / 2;
        format.columns[i].width = std::max(format.columns[i].width, 144);
    }
}

namespace {

// A header or footer that overrides an inherited one with nothing: a story of one empty
// paragraph.
void AddEmptyHeaderFooter(OdtReadContext& rc, model::TSection& section, int slot) {
    model::TPar* par = rc.doc.AppendParagraph(model::Story::HeadersFooters);
    model::TPar* saved = rc.open.paragraph;
    // Par() is whatever open.paragraph points to, so the new paragraph is put there while its tags
    // are written, and the caller's paragraph is put back afterwards.
    rc.open.paragraph = par;
    model::TField* story = rc.NewObject(model::FieldKind::HeaderFooter);
    rc.AppendTag(model::TagType::ObjectStart, story->Handle());
    rc.AppendSpecial(model::CharCode::ParagraphEnd);
    rc.AppendTag(model::TagType::ObjectEnd, story->Handle());
    section.headerFooter[slot] = story->Handle();
    rc.open.paragraph = saved;
}

// Reads one header or footer into paragraphs of its own, framed by an object start and end tag,
// and stores the object's handle in the section's slot. The slot stays as it is when there is
// nothing to store.
void ReadHeaderFooter(OdtReadContext& rc, const TXML* node, int slot, model::TSection& section,
                      const model::TSection* previous) {
    model::TDoc& doc = rc.doc;
    if (IsEmptyXmlNode(node) || OdtAttr(node, "style:display") == u"false") {
        // An empty story is needed just where the section before has something in this slot that
        // would otherwise show through.
        if (previous && previous->headerFooter[slot])
            AddEmptyHeaderFooter(rc, section, slot);
        return;
    }
    model::TPar* first = doc.AppendParagraph(model::Story::HeadersFooters);
    const int firstIndex = first->index;
    OdtStoryScope scope(rc, model::Story::HeadersFooters, first);
    // Set after the scope has put the old value aside, so it is restored on return. This content
    // comes from styles.xml, and its automatic styles are therefore stored under the prefix.
    rc.stylePrefix = true;
    model::TField* story = rc.NewObject(model::FieldKind::HeaderFooter);
    rc.AppendTag(model::TagType::ObjectStart, story->Handle());
    rc.WalkBody(node);
    const int last = DropTrailingEmptyParagraph(doc, model::Story::HeadersFooters, firstIndex);
    model::TPar& end = *doc.Paragraph(last);
    if (end.Length() > 0) {
        // Written straight into the last paragraph that is left, behind its content, so the end
        // tag closes the object after the trailing empty paragraph is gone.
        model::AppendParagraphTag(end.Stream(), model::TagType::ObjectEnd, story->Handle());
        section.headerFooter[slot] = story->Handle();
    } else {
        // Nothing was read: the paragraphs go, and the start tag with them. The object must go as
        // well, or the document would keep a header that no text and no section refers to. story
        // must not be used after the erase.
        doc.DeleteParagraphs(firstIndex, last - firstIndex + 1);
        auto& objects = rc.open.objects;
        objects.erase(std::remove_if(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == story; }),
                      objects.end());
    }
}

}  // namespace

// Expects section to be the document's last one, because previous is taken as the section before
// the last. An unknown name leaves the section unchanged.
void OdtReadContext::ReadMasterPage(const std::u16string& name, model::TSection& section) {
    const int index = doc.SectionCount() - 1;
    const model::TSection* previous = index > 0 ? doc.Section(index - 1) : nullptr;
    const TXML* master = OdtFindNamed(OdtChild(styles, "office:master-styles"), "style:master-page", name);
    if (IsEmptyXmlNode(master))
        return;
    if (!doc.Switch(55)) {
        using model::HeaderSlot::EvenFooter;
        using model::HeaderSlot::EvenHeader;
        using model::HeaderSlot::Footer;
        using model::HeaderSlot::Header;
        ReadHeaderFooter(*this, OdtChild(master, "style:header"), Header, section, previous);
        ReadHeaderFooter(*this, OdtChild(master, "style:header-left"), EvenHeader, section, previous);
        ReadHeaderFooter(*this, OdtChild(master, "style:footer"), Footer, section, previous);
        ReadHeaderFooter(*this, OdtChild(master, "style:footer-left"), EvenFooter, section, previous);
        if (!previous && (section.headerFooter[EvenHeader] || section.headerFooter[EvenFooter]))
            section.pageSetup.oddAndEven = 1;
    }
    const TXML* layout = OdtFindNamed(OdtChild(styles, "office:automatic-styles"), "style:page-layout",
                                      OdtAttr(master, "style:page-layout-name"));
    const TXML* props = OdtChild(layout, "style:page-layout-properties");
    if (IsEmptyXmlNode(props))
        return;
    model::PageSetup& page = section.pageSetup;
    // The page layout gives the section settings of its own.
    section.settingsRead = 1;
    const struct { const char* name; std::int32_t* target; } measures[] = {
        {"fo:margin-bottom", &page.bottomMargin}, {"fo:margin-left", &page.leftMargin},
        {"fo:margin-right", &page.rightMargin},   {"fo:margin-top", &page.topMargin},
        {"fo:page-height", &page.pageHeight},     {"fo:page-width", &page.pageWidth},
    };
    // A measure the layout does not give keeps the section's present value. The others are held
    // between 0 and 31680 twips.
    for (const auto& measure : measures)
        if (OdtHasAttr(props, measure.name))
            *measure.target = std::clamp(OdtMeasureToTwips(OdtAttr(props, measure.name)), 0, 31680);
    if (OdtHasAttr(props, "style:num-format")) {
        section.pageNumberFormat = static_cast<std::uint8_t>(OdtNumberLetterToStyle(OdtAttr(props, "style:num-format")));
        // A change of number format starts a new count: pages i, ii, iii are followed by 1, not by
        // 4.
        if (previous && previous->pageNumberFormat != section.pageNumberFormat)
            section.pageNumberStart = 1;
    }
    if (OdtHasAttr(props, "style:print-orientation"))
        page.orientation = OdtAttr(props, "style:print-orientation") != u"portrait";
    // Called after the measures above, since the column widths are worked out from the page width
    // and side margins.
    ReadColumns(props, section);
    for (int footer = 0; footer < 2; ++footer) {
        const TXML* hf = OdtChild(OdtChild(layout, footer ? "style:footer-style" : "style:header-style"),
                                  "style:header-footer-properties");
        const char* marginName = footer ? "fo:margin-top" : "fo:margin-bottom";
        // Without this margin the layout gives no room for a header or footer, and the page margin
        // stays as read.
        if (!OdtHasAttr(hf, marginName))
            continue;
        const int margin = std::clamp(OdtMeasureToTwips(OdtAttr(hf, marginName)), 0, 31680);
        const int height = std::clamp(OdtMeasureToTwips(OdtAttr(hf, "fo:min-height")), 0, 31680);
        // In the file the page margin ends where the header begins; in the document it ends where
        // the text begins. So the margin becomes the header's distance, and the larger of gap and
        // height is added: 720 with a gap of 283 and a height of 400 gives a distance of 720 and a
        // margin of 1120.
        std::int32_t& pageMargin = footer ? page.bottomMargin : page.topMargin;
        (footer ? page.footerDistance : page.headerDistance) = pageMargin;
        pageMargin = std::min(pageMargin + std::max(margin, height), 31680);
    }
}

// Builds a date picture from the parts of a date or time style, in their order: a long day, a dot,
// a long month, a dot and a long year give dd.MM.yyyy. A date style is preferred to a time style
// of the same name, and content.xml to styles.xml.
std::u16string OdtReadContext::ReadDateFormat(const std::u16string& name) const {
    const TXML* style = EmptyXmlNode();
    for (const TXML* root : {content, styles}) {
        const TXML* automatic = OdtChild(root, "office:automatic-styles");
        style = OdtFindNamed(automatic, "number:date-style", name);
        if (IsEmptyXmlNode(style))
            style = OdtFindNamed(automatic, "number:time-style", name);
        if (!IsEmptyXmlNode(style))
            break;
    }
    // Looked up before the loop, because the am/pm part usually stands after the hours, whose
    // letter depends on it: h for twelve hours, H for twenty-four.
    const bool twelveHours = !IsEmptyXmlNode(OdtChild(style, "number:am-pm"));
    std::u16string picture;
    for (int i = 0; i < style->Count(); ++i) {
        const TXML* part = style->Child(i);
        const bool isShort = OdtAttr(part, "number:style") == u"short";
        // Case matters in the picture: M is the month and m the minutes. Parts with other names
        // add nothing.
        const std::string& n = part->Name;
        if (n == "number:am-pm") picture += u"tt";
        else if (n == "number:day") picture += isShort ? u"d" : u"dd";
        else if (n == "number:day-of-week") picture += isShort ? u"ddd" : u"dddd";
        else if (n == "number:hours") picture += twelveHours ? (isShort ? u"h" : u"hh") : (isShort ? u"H" : u"HH");
        else if (n == "number:minutes") picture += isShort ? u"m" : u"mm";
        else if (n == "number:month")
            picture += OdtAttr(part, "number:textual") == u"true" ? (isShort ? u"MMM" : u"MMMM") : (isShort ? u"M" : u"MM");
        else if (n == "number:seconds") picture += isShort ? u"s" : u"ss";
        else if (n == "number:text") picture += OdtOwnText(part);
        else if (n == "number:year") picture += isShort ? u"yy" : u"yyyy";
    }
    return picture;
}

}  // namespace formats
