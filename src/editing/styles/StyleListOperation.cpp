#include "editing/styles/StyleListOperation.h"

#include <algorithm>
#include <utility>

#include "editing/styles/StyleApplication.h"
#include "model/FormatRecords.h"

namespace editing {

namespace {

bool IsRemoved(const std::vector<std::int32_t>& removed, std::int32_t index) {
    return std::find(removed.begin(), removed.end(), index) != removed.end();
}

std::int32_t KeptPosition(const model::TStyleList& to, const std::vector<std::int32_t>& removed,
                          std::int32_t index) {
    const auto below = std::count_if(removed.begin(), removed.end(), [&](std::int32_t r) { return r < index; });
    const std::int32_t position = index - static_cast<std::int32_t>(below);
    return position >= 0 && position < to.Count() ? position : 0;
}

}  // namespace

TFormatStyleListOperation::TFormatStyleListOperation(std::unique_ptr<TFormatStyleListInfo> info)
    : info_(std::move(info)) {}

std::int32_t TFormatStyleListOperation::MapStyle(const model::TStyleList& from, const model::TStyleList& to,
                                                 const std::vector<std::int32_t>& removed, std::int32_t index) {
    if (index < 0 || index >= from.Count())
        return 0;
    if (!IsRemoved(removed, index))
        return KeptPosition(to, removed, index);
    const std::int32_t sameName = to.FindStyle(from[index].displayName);
    if (sameName >= 0)
        return sameName;
    // Based-on chains come from files and may loop; a chain can visit each style once at most.
    std::int32_t step = from[index].basedOn;
    for (std::int32_t guard = 0; step >= 0 && step < from.Count() && guard < from.Count(); ++guard) {
        if (!IsRemoved(removed, step))
            return KeptPosition(to, removed, step);
        step = from[step].basedOn;
    }
    return 0;
}

void TFormatStyleListOperation::SwapLists(model::TDoc& document) {
    model::TStyleList* current = document.styleList;
    document.styleList = info_->styles.release();
    info_->styles.reset(current);
    // Cached resolved styles and the main window's style lists follow this switch.
    document.SetSwitch(SubOpFlag::StylesStale, true);
}

void TFormatStyleListOperation::Redo(model::TDoc& document) {
    if (!info_ || !info_->styles)
        return;
    SwapLists(document);
    if (done_) {
        if (inner_)
            for (int i = 0; i < inner_->Count(); ++i)
                inner_->Item(i)->Redo(document);
        return;
    }
    done_ = true;
    const model::TStyleList& from = *info_->styles;
    const model::TStyleList& to = *document.styleList;
    const int cursorPar = document.cursor.paragraph;
    std::vector<std::int32_t> styles(static_cast<std::size_t>(document.ParagraphCount()), -1);
    for (int i = 0; i < document.ParagraphCount(); ++i) {
        const std::int32_t old = model::GetParFormatAttr(document.Paragraph(i)->format, model::ParAttr::Style);
        std::int32_t mapped = MapStyle(from, to, info_->removed, old);
        if (info_->apply && i == cursorPar && info_->applyStyle >= 0 && info_->applyStyle < to.Count())
            mapped = info_->applyStyle;
        const bool changed = std::find(info_->changed.begin(), info_->changed.end(), mapped) != info_->changed.end();
        if (mapped != old || changed)
            styles[static_cast<std::size_t>(i)] = mapped;
    }
    // The changes are recorded in an operation of their own, not in the one that is open.
    inner_ = std::make_unique<TOperation>(document, 0);
    for (int i = 0; i < document.ParagraphCount();) {
        const std::int32_t style = styles[static_cast<std::size_t>(i)];
        int last = i;
        while (last + 1 < document.ParagraphCount() && styles[static_cast<std::size_t>(last + 1)] == style)
            ++last;
        if (style >= 0) {
            const model::DocRange run{{i, 0}, {last, document.ParLength(last)}};
            ApplyStyle(document, nullptr, &run, style, true);
        }
        i = last + 1;
    }
    document.EndOperation();
}

void TFormatStyleListOperation::Undo(model::TDoc& document) {
    if (!info_ || !info_->styles || !done_)
        return;
    if (inner_)
        for (int i = inner_->Count() - 1; i >= 0; --i)
            inner_->Item(i)->Undo(document);
    SwapLists(document);
}

}  // namespace editing
