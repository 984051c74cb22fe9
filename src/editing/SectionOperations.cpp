/*
 * Changes section properties by exchanging values, so that running the same Undo a second time
 * puts the first state back. Most operations hold the other value themselves, while one exchanges
 * the properties of two sections in place. A change ends by marking the section ranges stale and
 * asking for layout from the earliest paragraph it can affect.
 */
#include "editing/SectionOperations.h"

#include <algorithm>
#include <utility>

#include "editing/SubOperations.h"

namespace editing {

namespace {

// Sections are laid out again from their first paragraph; the section ranges and the main
// window's section display follow the sections-stale switch.
void SectionsChanged(model::TDoc& document, int fromParagraph) {
    document.SetSwitch(SubOpFlag::SectionRangesStale, true);
    // The inner max keeps the upper bound at 0 for an empty document, since clamp needs bounds in
    // order.
    document.MarkChangedFromParagraph(std::clamp(fromParagraph, 0, std::max(0, document.ParagraphCount() - 1)));
}

}  // namespace

void TFormatSectOperation::Undo(model::TDoc& document) {
    if (records_.empty())
        return;
    for (Record& record : records_) {
        if (mode_ == Format)
            std::swap(record.section->format, record.format);
        else
            std::swap(record.section->pageNumberStart, record.pageNumberStart);
    }
    // The first record alone decides where layout restarts, which covers the others when its
    // section is the earliest.
    SectionsChanged(document, records_.front().section->firstParagraph);
}

void TExchangeSectFormattingOperation::Undo(model::TDoc& document) {
    if (a_ == b_)
        return;
    std::swap(a_->format, b_->format);
    std::swap(a_->pageSetup, b_->pageSetup);
    std::swap(a_->headerFooter, b_->headerFooter);
    std::swap(a_->pageNumberStart, b_->pageNumberStart);
    std::swap(a_->footnotes, b_->footnotes);
    std::swap(a_->endnotes, b_->endnotes);
    // Layout restarts at 0 because either section may come first.
    SectionsChanged(document, 0);
}

TChangeSectHeadersOperation::TChangeSectHeadersOperation(model::TSection* section,
                                                         const std::uint32_t (&objects)[model::HeaderSlot::Count])
    : section_(section) {
    std::copy(std::begin(objects), std::end(objects), objects_);
}

void TChangeSectHeadersOperation::Undo(model::TDoc& document) {
    std::swap(section_->headerFooter, objects_);
    SectionsChanged(document, section_->firstParagraph);
}

void TChangeSectBreakOperation::Undo(model::TDoc& document) {
    if (paragraph_ < 0 || paragraph_ >= document.ParagraphCount())
        return;
    model::TSection* section = document.GetSectionOfParagraph(paragraph_);
    // With no section ending there, there is no break to change and nothing to swap.
    if (!section || section->lastParagraph != paragraph_)
        return;
    std::swap(section->format.breakKind, kind_);
    // After the swap kind_ holds the former kind, so this compares old and new. For a section of
    // paragraphs 3 to 8, a change between two kinds other than Continuous restarts layout at 8,
    // one to or from Continuous at 3.
    const bool bothBreakPages =
        section->format.breakKind != model::SectionBreakKind::Continuous && kind_ != model::SectionBreakKind::Continuous;
    SectionsChanged(document, bothBreakPages ? paragraph_ : section->firstParagraph);
}

}  // namespace editing
