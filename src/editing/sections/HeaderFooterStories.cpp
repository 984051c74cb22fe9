#include "editing/sections/HeaderFooterStories.h"

#include <algorithm>

#include "editing/EditingEntry.h"
#include "editing/ObjectTags.h"
#include "editing/Paste.h"
#include "model/FormatRecords.h"
#include "model/HeadersFooters.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "editing/styles/StyleOperations.h"

namespace editing {

using model::HeaderSlot::Count;

namespace {

bool IsHeaderSlot(int slot) {
    return slot == model::HeaderSlot::EvenHeader || slot == model::HeaderSlot::Header ||
           slot == model::HeaderSlot::FirstHeader;
}

// One empty paragraph whose end mark lies inside the kind-5 object.
model::TPar* MakeStoryParagraph(model::TDoc& document, const model::TField& object, int slot) {
    auto* paragraph = new model::TPar(&document);
    paragraph->format = model::DefaultParFormat();
    const std::int32_t style =
        document.styleList->FindBuiltIn(IsHeaderSlot(slot) ? kHeaderStyleId : kFooterStyleId);
    if (style >= 0)
        model::SetParFormatAttr(paragraph->format, model::ParAttr::Style, style);
    TMemory stream;
    model::AppendParagraphTag(stream, model::TagType::ObjectStart, object.Handle());
    model::AppendParagraphTag(stream, model::TagType::Special, model::CharCode::ParagraphEnd);
    model::AppendParagraphTag(stream, model::TagType::ObjectEnd, object.Handle());
    paragraph->SetStream(stream.Data(), stream.Size());
    return paragraph;
}

}  // namespace

TCreateHeaderFootersOperation::TCreateHeaderFootersOperation(int section, std::vector<int> slots)
    : section_(section), slots_(std::move(slots)) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        owned_.push_back(std::make_unique<model::TField>());
        owned_.back()->kind = model::FieldKind::HeaderFooter;
        objects_.push_back(owned_.back().get());
    }
}

TCreateHeaderFootersOperation::~TCreateHeaderFootersOperation() = default;

void TCreateHeaderFootersOperation::Redo(model::TDoc& document) {
    model::TSection* section = document.Section(section_);
    if (inserted_ || !section)
        return;
    const int start = document.GetStoryStart(model::Story::HeadersFooters);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        document.InsertParagraph(start + static_cast<int>(i), model::Story::HeadersFooters,
                                 MakeStoryParagraph(document, *objects_[i], slots_[i]));
        section->headerFooter[slots_[i]] = objects_[i]->Handle();
    }
    // The objects now belong to the document; Undo takes them back.
    for (auto& object : owned_)
        document.AdoptObject(std::move(object));
    owned_.clear();
    inserted_ = true;
    document.SetSwitch(model::DocSwitch::FieldIndexStale, true);
    document.SetSwitch(model::DocSwitch::SectionRangesStale, true);
    document.MarkChangedFromParagraph(start);
}

void TCreateHeaderFootersOperation::Undo(model::TDoc& document) {
    model::TSection* section = document.Section(section_);
    if (!inserted_ || !section)
        return;
    const int start = document.GetStoryStart(model::Story::HeadersFooters);
    document.DeleteParagraphs(start, static_cast<int>(slots_.size()));
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        section->headerFooter[slots_[i]] = 0;
        owned_.push_back(document.ReleaseObject(objects_[i]));
    }
    inserted_ = false;
    document.SetSwitch(model::DocSwitch::FieldIndexStale, true);
    document.MarkChangedFromParagraph(start);
}

std::vector<int> MissingHeaderFooterSlots(const model::TSection& section) {
    std::vector<int> missing;
    for (int slot = 0; slot < Count; ++slot)
        if (section.headerFooter[slot] == 0)
            missing.push_back(slot);
    return missing;
}

std::uint32_t CreateOwnHeaderFooter(model::TDoc& document, int section, int slot, std::uint32_t copyFrom) {
    model::TSection* target = document.Section(section);
    if (!target || slot < 0 || slot >= Count || target->headerFooter[slot] != 0)
        return 0;
    int from = 0, to = 0;
    const bool copy = copyFrom != 0 && document.GetHeaderFooterRange(copyFrom, from, to);
    (new TCreateHeaderFootersOperation(section, {slot}))->Execute(document);
    const std::uint32_t created = target->headerFooter[slot];
    int start = 0, last = 0;
    if (!copy || !created || !document.GetHeaderFooterRange(created, start, last))
        return created;
    // The story copied from now stands one paragraph further on.
    const model::DocRange source{{from + 1, 0, 0, 0}, {to + 1, std::max(0, document.ParLength(to + 1) - 1), 0, 0}};
    if (source.start.paragraph == source.end.paragraph && source.end.offset == 0)
        return created;
    CopyRangeThroughTransfer(document, source, model::DocPosition{start, 0, 0, 0}, 0);
    // The copy went in front of the new story's start tag, which goes back before it.
    int now = 0, end = 0;
    model::TField* object = model::FieldFromHandle(created);
    if (object && document.GetHeaderFooterRange(created, now, end)) {
        ToggleObjectTag(document, object, now, 0, 0, true, false);
        ToggleObjectTag(document, object, start, 0, 0, false, false);
    }
    return created;
}

bool CreateMissingHeaderFooters(model::TDoc& document) {
    model::TSection* first = document.Section(0);
    if (!first)
        return false;
    std::vector<int> missing = MissingHeaderFooterSlots(*first);
    if (missing.empty())
        return false;
    const bool unchanged = !document.Modified();
    // The new stories take the "Header" and "Footer" styles, which the document gets first
    // when it lacks them.
    EnsureHeaderFooterStyles(document);
    auto op = std::make_unique<TOperation>(document, OperationKind::HeaderAndFooter);
    (new TCreateHeaderFootersOperation(0, std::move(missing)))->Execute(document);
    document.EndOperation();
    document.CommitOperation(op.release());
    // Empty stories change nothing a reader sees: a document without changes keeps counting as
    // unchanged, here and when later steps are undone back to this one.
    if (unchanged) {
        MarkSaved(document);
        document.SetModified(false);
    }
    return true;
}

void InstallHeaderFooterStories() { model::SetHeaderFooterStoryCreator(CreateMissingHeaderFooters); }

}  // namespace editing
