#include "files/ReaderStyles.h"

#include "model/FormatRecords.h"
#include "model/Styles.h"

namespace files {

using model::TStyleList;

namespace {

constexpr int kToggleSlots[] = {2, 3, 4, 5, 9, 10, 11, 12, 13, 14};
constexpr int kToggleParAttrs[] = {6, 7, 8, 10, 13, 14};

bool ValidStyle(const TStyleList& styles, std::int32_t index) { return index >= 0 && index < styles.Count(); }

// The based-on chain of a style, without the style itself, ending before any repeat.
std::vector<int> Ancestors(const TStyleList& styles, int style) {
    std::vector<bool> seen(static_cast<std::size_t>(styles.Count()), false);
    seen[static_cast<std::size_t>(style)] = true;
    std::vector<int> chain;
    for (std::int32_t at = styles[style].basedOn; ValidStyle(styles, at) && !seen[static_cast<std::size_t>(at)];
         at = styles[at].basedOn) {
        seen[static_cast<std::size_t>(at)] = true;
        chain.push_back(at);
    }
    return chain;
}

}  // namespace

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

void ResolveStyleToggles(int style, std::vector<bool>& processed, OpenContext& context) {
    TStyleList& styles = *context.document.styleList;
    if (!ValidStyle(styles, style))
        return;
    processed.resize(static_cast<std::size_t>(styles.Count()), false);
    if (processed[static_cast<std::size_t>(style)])
        return;
    // Marked first, so that a loop the graph still holds ends here.
    processed[static_cast<std::size_t>(style)] = true;
    model::TStyle& own = styles[style];
    const std::vector<int> chain = Ancestors(styles, style);
    if (!chain.empty())
        ResolveStyleToggles(chain.front(), processed, context);
    for (const int slot : kToggleSlots) {
        if (own.format[slot] != kToggleOpposite)
            continue;
        std::int32_t v = context.document.defaultCharFormat[slot];
        for (const int at : chain)
            if (styles[at].format[slot] != model::kMixed) {
                v = styles[at].format[slot];
                break;
            }
        own.format[slot] = (v & 0x7F) ^ 1;
    }
    for (const int attr : kToggleParAttrs) {
        if (model::GetParFormatAttr(own.parFormat, attr) != kParToggleOpposite)
            continue;
        std::int32_t v = model::GetParFormatAttr(model::DefaultParFormat(), attr);
        for (const int at : chain)
            if (!model::IsParFormatAttrMixed(styles[at].parFormat, attr)) {
                v = model::GetParFormatAttr(styles[at].parFormat, attr);
                break;
            }
        model::SetParFormatAttr(own.parFormat, attr, (v & 0x7F) ^ 1);
    }
}

void NormalizeStyleGraph(OpenContext& context) {
    TStyleList& styles = *context.document.styleList;
    const int count = styles.Count();
    for (int i = 0; i < count; ++i)
        if (styles[i].basedOn == i || !ValidStyle(styles, styles[i].basedOn))
            styles[i].basedOn = -1;
    for (int i = 0; i < count; ++i) {
        const std::vector<int> ancestors = Ancestors(styles, i);
        std::vector<bool> isAncestor(static_cast<std::size_t>(count), false);
        for (const int a : ancestors)
            isAncestor[static_cast<std::size_t>(a)] = true;
        // Descendants, breadth first, each visited once.
        std::vector<bool> seen(static_cast<std::size_t>(count), false);
        std::vector<int> queue{i};
        seen[static_cast<std::size_t>(i)] = true;
        for (std::size_t q = 0; q < queue.size(); ++q) {
            for (int d = 0; d < count; ++d) {
                if (seen[static_cast<std::size_t>(d)] || styles[d].basedOn != queue[q])
                    continue;
                seen[static_cast<std::size_t>(d)] = true;
                queue.push_back(d);
            }
        }
        for (std::size_t q = 1; q < queue.size(); ++q) {
            model::TStyle& d = styles[queue[q]];
            if (ValidStyle(styles, d.basedOn) && isAncestor[static_cast<std::size_t>(d.basedOn)])
                d.basedOn = queue[q] == 0 ? -1 : 0;
        }
    }
    // Whatever loop is left is cut where it closes, so every chain ends.
    for (int i = 0; i < count; ++i) {
        std::vector<bool> seen(static_cast<std::size_t>(count), false);
        for (int at = i; ValidStyle(styles, at); at = styles[at].basedOn) {
            seen[static_cast<std::size_t>(at)] = true;
            const std::int32_t up = styles[at].basedOn;
            if (ValidStyle(styles, up) && seen[static_cast<std::size_t>(up)]) {
                styles[at].basedOn = -1;
                break;
            }
        }
    }
    std::vector<bool> processed(static_cast<std::size_t>(count), false);
    for (int i = count - 1; i >= 0; --i)
        ResolveStyleToggles(i, processed, context);
}

}  // namespace files
