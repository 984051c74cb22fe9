#include "layout/BoxLayout.h"

#include <algorithm>

namespace layout {
namespace {

using model::GetParFormatAttr;
namespace ParAttr = model::ParAttr;

std::int32_t Attr(const model::TDoc& document, int paragraph, int n) {
    return GetParFormatAttr(document.Paragraph(paragraph)->format, n);
}

bool ValidParagraph(const model::TDoc& document, int paragraph) {
    return paragraph >= 0 && paragraph < document.ParagraphCount();
}

bool SameStyle(const model::TDoc& document, int a, int b) {
    return ValidParagraph(document, a) && ValidParagraph(document, b) &&
           Attr(document, a, ParAttr::Style) == Attr(document, b, ParAttr::Style);
}

bool HasPlacedLine(const TBox& box) {
    for (int i = 0; i < box.LineCount(); ++i)
        if (box.LineAt(i))
            return true;
    for (int i = 0; i < box.Count(); ++i)
        if (HasPlacedLine(*box.SubBox(i)))
            return true;
    return false;
}

// Sub-boxes one below the other from top, keeping their heights.
void StackFrom(TBox& box, std::int32_t top) {
    for (int i = 0; i < box.Count(); ++i) {
        TBox& sub = *box.SubBox(i);
        const std::int32_t height = sub.Height();
        sub.Bounds.top = top;
        sub.Bounds.bottom = top + height;
        top += height;
    }
}

std::int32_t ContentHeight(const TBox& box) {
    std::int32_t height = 0;
    for (int i = 0; i < box.Count(); ++i)
        height += box.SubBox(i)->Height();
    return height;
}

std::int32_t FreeHeight(const TBox& box) {
    return box.Height() - box.Insets.top - box.Insets.bottom - ContentHeight(box);
}

}  // namespace

bool GrowBox(TBox* parent, TBox* box, std::int32_t extra, bool allowPartial, std::int32_t& granted) {
    granted = 0;
    if (!box || extra <= 0)
        return box != nullptr;
    if (box->Doc && box->Doc->Switch(5))
        allowPartial = true;
    std::int32_t grant = extra;
    if (static_cast<std::int64_t>(box->Limit) < static_cast<std::int64_t>(box->Height()) + extra) {
        grant = box->Limit - box->Height();
        if (!allowPartial || grant <= 0)
            return false;
    }
    if (parent) {
        std::int64_t needed;
        if (parent->Kind == BoxKind::Table) {
            needed = box->Bounds.bottom;
            if (box->Kind == BoxKind::Cell) {
                const auto* cell = static_cast<const TCellBox*>(box);
                if (cell->CellProps)
                    needed += cell->CellProps->borders[3].width / 2;
            }
        } else if ((parent->BoxFlags & (BoxFlag::Column | BoxFlag::PageArea)) || !parent->Parent) {
            needed = ContentHeight(*parent);
        } else {
            needed = box->Height();
        }
        needed += grant;
        std::int64_t growth = needed + parent->Bounds.top + parent->Insets.top + parent->Insets.bottom - parent->Bounds.bottom;
        bool fixedHeight = false;
        if (parent->Kind == BoxKind::Cell) {
            const auto* cell = static_cast<const TCellBox*>(parent);
            // An exact row height never lets its cells grow.
            fixedHeight = cell->Row && cell->Row->record.height < 0;
        }
        if (growth > 0) {
            std::int32_t parentGranted = 0;
            bool ok = false;
            if (!fixedHeight) {
                if (parent->Parent) {
                    ok = GrowBox(parent->Parent, parent, static_cast<std::int32_t>(growth), allowPartial, parentGranted) &&
                         parentGranted == growth;
                } else {
                    const std::int64_t room = static_cast<std::int64_t>(parent->Limit) - parent->Height();
                    parentGranted = static_cast<std::int32_t>(std::clamp<std::int64_t>(room, 0, growth));
                    ok = parentGranted == growth;
                    if (ok || allowPartial)
                        parent->Bounds.bottom += parentGranted;
                }
            }
            if (!ok) {
                if (!allowPartial)
                    return false;
                grant -= static_cast<std::int32_t>(growth - parentGranted);
                if (grant <= 0)
                    return false;
            }
        }
    }
    box->Bounds.bottom += grant;
    granted = grant;
    return allowPartial || grant == extra;
}

bool IsBoxAtPageTop(const TBox& box) {
    if (HasPlacedLine(box))
        return false;
    const TBox* child = &box;
    for (const TBox* parent = box.Parent; parent && !(child->BoxFlags & BoxFlag::Column);
         child = parent, parent = parent->Parent) {
        if (child->Kind == BoxKind::Cell) {
            for (int i = 0; i < parent->Count(); ++i)
                if (parent->SubBox(i)->Bounds.top < child->Bounds.top)
                    return false;
        } else if (parent->Get(0) != child) {
            return false;
        }
    }
    const TBox* block = &box;
    while (block && !(block->BoxFlags & BoxFlag::SectionBlock))
        block = block->Parent;
    if (block && block->Parent) {
        const TBox& page = *block->Parent;
        for (int i = 0; i < page.Count() && page.SubBox(i) != block; ++i)
            if ((page.SubBox(i)->BoxFlags & BoxFlag::SectionBlock) && HasPlacedLine(*page.SubBox(i)))
                return false;
    }
    return true;
}

std::int32_t AvailableWidth(const TBox& box, const model::TPar* paragraph) {
    const bool inTable = paragraph && GetParFormatAttr(paragraph->format, ParAttr::InTable) != 0;
    if (!inTable && box.Doc && box.Doc->viewMode == 1 && box.Root && box.Root->Kind == BoxKind::Page) {
        const auto* page = static_cast<const TPage*>(box.Root);
        if (page->Section)
            return page->Section->pageSetup.textWidth;
    }
    return box.Width() - box.Insets.left - box.Insets.right;
}

void StackAreaBoxes(TBox& box) {
    std::int32_t top = box.Insets.top;
    for (int i = 0; i < box.Count(); ++i) {
        TBox& sub = *box.SubBox(i);
        if (sub.AreaKind != AreaKind::Main && sub.AreaKind != AreaKind::HeaderFooter)
            continue;
        const std::int32_t height = sub.Height();
        sub.Bounds.top = top;
        sub.Bounds.bottom = top + height;
        top += height;
    }
}

void AlignBoxContentTop(TBox& box) { StackFrom(box, box.Insets.top); }

void AlignBoxContentMiddle(TBox& box) { StackFrom(box, box.Insets.top + std::max(0, FreeHeight(box)) / 2); }

void AlignBoxContentBottom(TBox& box) { StackFrom(box, box.Insets.top + std::max(0, FreeHeight(box))); }

bool SameListParagraphs(const model::TDoc& document, int a, int b) {
    if (!ValidParagraph(document, a) || !ValidParagraph(document, b))
        return false;
    const std::int32_t list = Attr(document, a, ParAttr::List);
    return list != 0 && list == Attr(document, b, ParAttr::List);
}

std::int32_t EffectiveSpaceBefore(const model::TDoc& document, int paragraph, const SpaceBeforeContext& context) {
    const std::int32_t own = Attr(document, paragraph, ParAttr::SpaceBefore);
    if (own == 0)
        return 0;
    if (context.afterTable)
        return own == kAutoSpacing ? kAutoSpacingTwips : own;
    std::int32_t value;
    if (context.firstOfStory ||
        (Attr(document, paragraph, ParAttr::ContextualSpacing) && SameStyle(document, paragraph, paragraph - 1)))
        value = 0;
    else if (own == kAutoSpacing)
        value = !context.blockHasLines || SameListParagraphs(document, paragraph, paragraph - 1) ? 0 : kAutoSpacingTwips;
    else
        value = own;
    if (context.pageLayout) {
        value = std::max(0, value - context.previousSpaceAfter);
        if (context.atPageTop && !context.afterForcedBreak && !Attr(document, paragraph, ParAttr::PageBreakBefore))
            value = 0;
    } else if (!context.firstOfStory) {
        value = std::max(0, value - context.previousSpaceAfter);
    }
    return value;
}

std::int32_t EffectiveSpaceAfter(const model::TDoc& document, int paragraph, bool lastOfStory) {
    const std::int32_t own = Attr(document, paragraph, ParAttr::SpaceAfter);
    if (own == 0)
        return 0;
    const int next = paragraph + 1;
    const bool inTable = Attr(document, paragraph, ParAttr::InTable) != 0;
    if (!inTable && !lastOfStory && ValidParagraph(document, next) && Attr(document, next, ParAttr::InTable))
        return own == kAutoSpacing ? kAutoSpacingTwips : own;
    if (!lastOfStory && Attr(document, paragraph, ParAttr::ContextualSpacing) && SameStyle(document, paragraph, next))
        return 0;
    if (own == kAutoSpacing)
        return lastOfStory || SameListParagraphs(document, paragraph, next) ? 0 : kAutoSpacingTwips;
    return own;
}

}  // namespace layout
