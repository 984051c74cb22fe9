#include "files/ReaderStyles.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "files/UnpackedZip.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/FormatRecords.h"
#include "model/Styles.h"

namespace files {

using model::TStyleList;

namespace {

constexpr int kToggleSlots[] = {2, 3, 4, 5, 9, 10, 11, 12, 13, 14};
constexpr int kToggleParAttrs[] = {6, 7, 8, 10, 13, 14};

bool ValidStyle(const TStyleList& styles, std::int32_t index) { return index >= 0 && index < styles.Count(); }

// Slots and attributes of the toggles, in one record per style: the first value set along the
// style's chain, the style itself included.
constexpr std::size_t kToggleCount = std::size(kToggleSlots) + std::size(kToggleParAttrs);
using ToggleValues = std::array<std::int32_t, kToggleCount>;

}  // namespace

namespace {

// The name lowered, when it is all printable ASCII; else empty (as for an empty name).
std::string LoweredAscii(const std::u16string& name) {
    std::string key;
    key.reserve(name.size());
    for (const char16_t c : name) {
        if (c < 0x20 || c > 0x7E)
            return {};
        key += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    return key;
}

}  // namespace

StyleNames::StyleNames(const TStyleList& styles) {
    for (std::int32_t i = 0; i < styles.Count(); ++i)
        Add(styles[i]);
}

void StyleNames::Add(const model::TStyle& style) {
    AddName(style.baseName);
    if (style.displayName != style.baseName)
        AddName(style.displayName);
}

void StyleNames::AddName(const std::u16string& name) {
    const std::string lowered = LoweredAscii(name);
    if (lowered.empty() && !name.empty()) {
        otherNames_.insert(name);
        return;
    }
    if (!asciiLowered_.insert(lowered).second)
        return;
    asciiNames_.push_back(name);
    if (asciiInOrder_)
        asciiInOrder_->insert(name);
}

bool StyleNames::Contains(const std::u16string& name) {
    const std::string lowered = LoweredAscii(name);
    if (!lowered.empty() || name.empty())
        return asciiLowered_.count(lowered) > 0 || (!otherNames_.empty() && otherNames_.count(name) > 0);
    if (otherNames_.count(name) > 0)
        return true;
    if (!asciiInOrder_)
        asciiInOrder_ = std::make_unique<std::set<std::u16string, Less>>(asciiNames_.begin(), asciiNames_.end());
    return asciiInOrder_->count(name) > 0;
}

bool StyleNames::Less::operator()(const std::u16string& a, const std::u16string& b) const {
    return CompareLocaleIgnoreCaseW(a.c_str(), b.c_str()) < 0;
}

void NoteStylesLeftOut(OpenContext& context) {
    const std::u16string why = context.zip && !context.zip->LimitReached.empty() ? context.zip->LimitReached
                                                                               : u"their part is damaged";
    context.NoteChange(u"Its styles were left out: " + why + u".");
}

std::int32_t MaxFileStyles = 65000;

bool TakeFileStyle(OpenContext& context, bool automatic) {
    std::int32_t& taken = automatic ? context.automaticStylesTaken : context.fileStylesTaken;
    if (taken < MaxFileStyles) {
        ++taken;
        return true;
    }
    std::string count = std::to_string(MaxFileStyles);
    for (std::size_t at = count.size(); at > 3; at -= 3)
        count.insert(at - 3, ",");
    context.NoteChange(u"Its styles after the first " + Utf8ToWide(count) + u" were left out: no document keeps more.");
    return false;
}

std::int32_t MapToggleValue(std::int32_t value) { return value == kToggleOpposite ? kParToggleOpposite : value; }

void ResolveOppositeToggles(model::CharFormat& format, const model::CharFormat& base) {
    for (const int slot : kToggleSlots)
        if (format[slot] == kToggleOpposite)
            format[slot] = (base[slot] == model::kMixed ? 0 : base[slot] & 0x7F) ^ 1;
}

void RemapStyleNumbers(OpenContext& context) {
    TStyleList& styles = *context.document.styleList;
    for (std::int32_t i = 0; i < styles.Count(); ++i) {
        styles[i].next = FindStyleIndexByNumber(styles, styles[i].next);
        model::SetParFormatAttr(styles[i].parFormat, model::ParAttr::Style, i);
    }
}

std::vector<std::int32_t> BasedOnOrder(const TStyleList& styles) {
    const std::int32_t count = styles.Count();
    // Children by parent, as counted lists: first[p] .. first[p + 1] in `children`.
    std::vector<std::int32_t> first(static_cast<std::size_t>(count) + 1, 0);
    for (std::int32_t i = 0; i < count; ++i)
        if (ValidStyle(styles, styles[i].basedOn) && styles[i].basedOn != i)
            ++first[static_cast<std::size_t>(styles[i].basedOn) + 1];
    for (std::int32_t p = 0; p < count; ++p)
        first[static_cast<std::size_t>(p) + 1] += first[static_cast<std::size_t>(p)];
    std::vector<std::int32_t> children(static_cast<std::size_t>(first.back()));
    std::vector<std::int32_t> fill(first.begin(), first.end() - 1);
    for (std::int32_t i = 0; i < count; ++i)
        if (ValidStyle(styles, styles[i].basedOn) && styles[i].basedOn != i)
            children[static_cast<std::size_t>(fill[static_cast<std::size_t>(styles[i].basedOn)]++)] = i;
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(count));
    std::vector<bool> placed(static_cast<std::size_t>(count), false);
    for (std::int32_t i = 0; i < count; ++i) {
        if (ValidStyle(styles, styles[i].basedOn) && styles[i].basedOn != i)
            continue;
        placed[static_cast<std::size_t>(i)] = true;
        order.push_back(i);
    }
    for (std::size_t q = 0; q < order.size(); ++q) {
        const auto p = static_cast<std::size_t>(order[q]);
        for (std::int32_t c = first[p]; c < first[p + 1]; ++c) {
            const std::int32_t child = children[static_cast<std::size_t>(c)];
            if (!placed[static_cast<std::size_t>(child)]) {
                placed[static_cast<std::size_t>(child)] = true;
                order.push_back(child);
            }
        }
    }
    for (std::int32_t i = 0; i < count; ++i)
        if (!placed[static_cast<std::size_t>(i)])
            order.push_back(i);
    return order;
}

void FillCharFormatsAlongChains(TStyleList& styles) {
    // Parents first, so that a based-on style's format already holds its whole chain's values.
    // Styles on or below a loop come last and walk their chains.
    std::vector<bool> filled(static_cast<std::size_t>(styles.Count()), false);
    for (const std::int32_t i : BasedOnOrder(styles)) {
        model::TStyle& style = styles[i];
        if (!ValidStyle(styles, style.basedOn) || filled[static_cast<std::size_t>(style.basedOn)]) {
            if (ValidStyle(styles, style.basedOn))
                model::FillMixedCharAttrs(style.format, styles[style.basedOn].format);
        } else {
            std::vector<std::int32_t> chain;
            model::CollectBasedOnChain(styles, i, chain);
            for (const std::int32_t at : chain)
                model::FillMixedCharAttrs(style.format, styles[at].format);
        }
        filled[static_cast<std::size_t>(i)] = true;
    }
}

void ResolveStyleToggles(OpenContext& context) {
    TStyleList& styles = *context.document.styleList;
    const std::int32_t count = styles.Count();
    // The first value set along each chain, filled parents first, so that a style reads its
    // based-on style's record instead of walking the chain again.
    std::vector<ToggleValues> firstSet(static_cast<std::size_t>(count));
    std::vector<bool> done(static_cast<std::size_t>(count), false);
    for (const std::int32_t i : BasedOnOrder(styles)) {
        model::TStyle& own = styles[i];
        const std::int32_t up = own.basedOn;
        const ToggleValues* above =
            ValidStyle(styles, up) && done[static_cast<std::size_t>(up)] ? &firstSet[static_cast<std::size_t>(up)] : nullptr;
        ToggleValues& values = firstSet[static_cast<std::size_t>(i)];
        std::size_t k = 0;
        for (const int slot : kToggleSlots) {
            const std::int32_t inherited = above ? (*above)[k] : model::kMixed;
            if (own.format[slot] == kToggleOpposite)
                own.format[slot] =
                    ((inherited != model::kMixed ? inherited : context.document.defaultCharFormat[slot]) & 0x7F) ^ 1;
            values[k++] = own.format[slot] != model::kMixed ? own.format[slot] : inherited;
        }
        for (const int attr : kToggleParAttrs) {
            const std::int32_t inherited = above ? (*above)[k] : model::kMixed;
            if (model::GetParFormatAttr(own.parFormat, attr) == kParToggleOpposite) {
                const std::int32_t v = inherited != model::kMixed
                                           ? inherited
                                           : model::GetParFormatAttr(model::DefaultParFormat(), attr);
                model::SetParFormatAttr(own.parFormat, attr, (v & 0x7F) ^ 1);
            }
            values[k++] = model::IsParFormatAttrMixed(own.parFormat, attr)
                              ? inherited
                              : model::GetParFormatAttr(own.parFormat, attr);
        }
        done[static_cast<std::size_t>(i)] = true;
    }
}

namespace {

// Styles on a loop of based-on links, as the links stand now.
std::vector<bool> StylesOnLoops(const TStyleList& styles) {
    const std::int32_t count = styles.Count();
    // 0 not visited, 1 on the walk under way, 2 finished.
    std::vector<std::uint8_t> state(static_cast<std::size_t>(count), 0);
    std::vector<bool> onLoop(static_cast<std::size_t>(count), false);
    std::vector<std::int32_t> walk;
    for (std::int32_t i = 0; i < count; ++i) {
        walk.clear();
        std::int32_t at = i;
        for (; ValidStyle(styles, at) && state[static_cast<std::size_t>(at)] == 0; at = styles[at].basedOn) {
            state[static_cast<std::size_t>(at)] = 1;
            walk.push_back(at);
        }
        if (ValidStyle(styles, at) && state[static_cast<std::size_t>(at)] == 1)
            for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
                onLoop[static_cast<std::size_t>(*it)] = true;
                if (*it == at)
                    break;
            }
        for (const std::int32_t w : walk)
            state[static_cast<std::size_t>(w)] = 2;
    }
    return onLoop;
}

// Whether the chain from style comes back to it; stops at the first style seen twice.
bool ChainReturns(const TStyleList& styles, std::int32_t style, std::vector<std::int32_t>& stamp) {
    for (std::int32_t at = styles[style].basedOn; ValidStyle(styles, at); at = styles[at].basedOn) {
        if (at == style)
            return true;
        if (stamp[static_cast<std::size_t>(at)] == style)
            return false;
        stamp[static_cast<std::size_t>(at)] = style;
    }
    return false;
}

// A style that closes a loop: every style that builds on it, directly or further down, and is
// based on one of its own ancestors is based on Normal instead (on nothing, for Normal itself).
void BreakLoopAt(TStyleList& styles, std::int32_t style, std::vector<std::vector<std::int32_t>>& children,
                 std::vector<std::int32_t>& stamp, std::vector<bool>& isAncestor) {
    std::vector<std::int32_t> ancestors;
    for (std::int32_t at = styles[style].basedOn; ValidStyle(styles, at) && at != style && !isAncestor[static_cast<std::size_t>(at)];
         at = styles[at].basedOn) {
        isAncestor[static_cast<std::size_t>(at)] = true;
        ancestors.push_back(at);
    }
    // Descendants, breadth first, each visited once; the children lists may hold styles since
    // based on another, which the test of basedOn skips.
    std::vector<std::int32_t> queue{style};
    const std::int32_t mark = -2 - style;
    stamp[static_cast<std::size_t>(style)] = mark;
    for (std::size_t q = 0; q < queue.size(); ++q)
        for (const std::int32_t d : children[static_cast<std::size_t>(queue[q])])
            if (stamp[static_cast<std::size_t>(d)] != mark && styles[d].basedOn == queue[q]) {
                stamp[static_cast<std::size_t>(d)] = mark;
                queue.push_back(d);
            }
    for (std::size_t q = 1; q < queue.size(); ++q) {
        model::TStyle& d = styles[queue[q]];
        if (!ValidStyle(styles, d.basedOn) || !isAncestor[static_cast<std::size_t>(d.basedOn)])
            continue;
        d.basedOn = queue[q] == 0 ? -1 : 0;
        if (d.basedOn == 0)
            children[0].push_back(queue[q]);
    }
    for (const std::int32_t a : ancestors)
        isAncestor[static_cast<std::size_t>(a)] = false;
}

// Chains longer than the readers keep end there: the style that would be one level too deep
// takes what its chain gives it as its own formatting and is based on nothing.
void CutLongChains(OpenContext& context) {
    TStyleList& styles = *context.document.styleList;
    std::vector<std::int32_t> depth(static_cast<std::size_t>(styles.Count()), 0);
    bool cut = false;
    for (const std::int32_t i : BasedOnOrder(styles)) {
        const std::int32_t up = styles[i].basedOn;
        if (!ValidStyle(styles, up))
            continue;
        depth[static_cast<std::size_t>(i)] = depth[static_cast<std::size_t>(up)] + 1;
        if (depth[static_cast<std::size_t>(i)] <= kMaxBasedOnDepth)
            continue;
        model::FlattenBasedOn(styles[i]);
        depth[static_cast<std::size_t>(i)] = 0;
        cut = true;
    }
    if (cut)
        context.NoteChange(u"Styles based on more than " + Utf8ToWide(std::to_string(kMaxBasedOnDepth)) +
                           u" others in a row were cut loose from the rest of their chain; their formatting was kept.");
}

}  // namespace

void NormalizeStyleGraph(OpenContext& context) {
    TStyleList& styles = *context.document.styleList;
    const std::int32_t count = styles.Count();
    for (std::int32_t i = 0; i < count; ++i)
        if (styles[i].basedOn == i || !ValidStyle(styles, styles[i].basedOn))
            styles[i].basedOn = -1;
    // Only a style on a loop has descendants based on its own ancestors; a loop broken there
    // stays broken, and the links this makes lead to Normal, whose own loop the pass below cuts.
    const std::vector<bool> onLoop = StylesOnLoops(styles);
    if (std::find(onLoop.begin(), onLoop.end(), true) != onLoop.end()) {
        std::vector<std::vector<std::int32_t>> children(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
            if (ValidStyle(styles, styles[i].basedOn))
                children[static_cast<std::size_t>(styles[i].basedOn)].push_back(i);
        std::vector<std::int32_t> stamp(static_cast<std::size_t>(count), -1);
        std::vector<bool> isAncestor(static_cast<std::size_t>(count), false);
        for (std::int32_t i = 0; i < count; ++i)
            if ((onLoop[static_cast<std::size_t>(i)] || i == 0) && ChainReturns(styles, i, stamp))
                BreakLoopAt(styles, i, children, stamp, isAncestor);
    }
    // Whatever loop is left is cut where it closes, so every chain ends. A style whose chain is
    // known to end needs no second walk.
    std::vector<std::int32_t> walkOf(static_cast<std::size_t>(count), -1);  // -2: ends
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t at = i;
        for (; ValidStyle(styles, at) && walkOf[static_cast<std::size_t>(at)] == -1; at = styles[at].basedOn) {
            walkOf[static_cast<std::size_t>(at)] = i;
            const std::int32_t up = styles[at].basedOn;
            if (ValidStyle(styles, up) && walkOf[static_cast<std::size_t>(up)] == i) {
                styles[at].basedOn = -1;
                break;
            }
        }
        for (at = i; ValidStyle(styles, at) && walkOf[static_cast<std::size_t>(at)] == i; at = styles[at].basedOn)
            walkOf[static_cast<std::size_t>(at)] = -2;
    }
    ResolveStyleToggles(context);
    CutLongChains(context);
}

}  // namespace files
