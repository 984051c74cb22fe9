/*
 * Rewrites the streams of the paragraphs in a range so that the set attribute slots take new
 * values, as one step of the undo history. The first Redo lets Formatted build each new stream
 * from the old one and keeps it in saved_; Swap then exchanges kept and current streams. Later
 * calls of Undo or Redo only swap again, so the two have to alternate.
 */
#include "editing/FontFormatOperation.h"

#include <algorithm>
#include <utility>

#include "editing/FormattedText.h"
#include "editing/SubOperations.h"

namespace editing {

using model::TDoc;
using model::TPar;

namespace {


// The document font of the applied font's family in the character set of `current`.
std::int32_t FontInCharsetOf(std::int32_t applied, std::int32_t current) {
    FontChoiceServices& fonts = CurrentFontChoiceServices();
    const std::u16string family = fonts.FamilyOfDocFont(applied);
    if (family.empty())
        return applied;
    // The family stays that of the applied font and only the character set follows the current
    // one; an index below zero leaves the applied font as it is.
    const std::int32_t index = fonts.DocFontFor(family, model::FontCharsetOf(current));
    return index >= 0 ? index : applied;
}

}  // namespace

TFormatFontOperation::TFormatFontOperation(int firstPar, int startOffset, int lastPar, int endOffset,
                                           const model::CharFormat& attributes)
    : firstPar_(firstPar), startOffset_(startOffset), lastPar_(lastPar), endOffset_(endOffset), attributes_(attributes) {}

std::string TFormatFontOperation::Formatted(TDoc& document, TPar& paragraph, int from, int to) const {
    const std::string stream(paragraph.Stream().View());
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.data());
    const int size = static_cast<int>(stream.size());
    const int start = CharStartPosition(paragraph, from);
    const bool endsInside = to < paragraph.Length();
    // A range that reaches the paragraph's length takes in the rest of the stream, so nothing is
    // restored after it. The max keeps end from falling before start when the range is empty.
    const int end = endsInside ? std::max(start, CharEndPosition(paragraph, to)) : size;
    const AttributeState atStart = AttributeStateAt(paragraph, start);
    const AttributeState atEnd = AttributeStateAt(paragraph, end);
    auto valueOf = [&](const AttributeState& state, int slot) {
        return state.present[slot] ? state.value[slot] : model::DefaultCharFormat()[slot];
    };

    TMemory out;
    out.Append(data, start);
    for (int slot = 0; slot < model::CharSlot::Count; ++slot) {
        if (!model::IsSet(attributes_[slot]))
            continue;
        std::int32_t value = attributes_[slot];
        if (slot == model::CharSlot::Font)
            value = FontInCharsetOf(value, valueOf(atStart, slot));
        model::AppendParagraphTag(out, slot, static_cast<std::uint32_t>(value));
    }
    // Walks item by item, so a tag is copied or replaced whole. With end at 9, a text run of 10
    // bytes from position 4 is cut to 5, and its other bytes follow with the tail.
    for (int pos = start; pos < end;) {
        int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0)
            length = std::min(length, end - pos);  // a text run may go on past the range
        const bool attributeTag = data[pos] == 0 && length == model::kTagSize && data[pos + 1] < model::CharSlot::Count;
        if (attributeTag && model::IsSet(attributes_[data[pos + 1]])) {
            // Font changes inside keep their character set: text in several scripts stays readable.
            if (data[pos + 1] == model::CharSlot::Font)
                model::AppendParagraphTag(
                    out, model::CharSlot::Font,
                    static_cast<std::uint32_t>(FontInCharsetOf(attributes_[model::CharSlot::Font],
                                                               static_cast<std::int32_t>(model::TagValueAt(data, pos)))));
        } else {
            out.Append(data + pos, length);
        }
        pos += length;
    }
    // atEnd was read from the old stream, so the text after the range gets back the values it had,
    // the defaults included where no tag came before.
    if (endsInside)
        for (int slot = 0; slot < model::CharSlot::Count; ++slot)
            if (model::IsSet(attributes_[slot]))
                model::AppendParagraphTag(out, slot, static_cast<std::uint32_t>(valueOf(atEnd, slot)));
    out.Append(data + end, size - end);
    return std::string(out.View());
}

void TFormatFontOperation::Swap(TDoc& document) {
    for (SavedStream& saved : saved_) {
        if (saved.paragraph >= document.ParagraphCount())
            continue;
        TPar& paragraph = *document.Paragraph(saved.paragraph);
        std::string current(paragraph.Stream().View());
        paragraph.SetStream(saved.stream.data(), static_cast<int>(saved.stream.size()));
        saved.stream = std::move(current);
    }
}

void TFormatFontOperation::Redo(TDoc& document) {
    const int last = std::min(lastPar_, document.ParagraphCount() - 1);
    const bool first = !done_;
    if (first) {
        done_ = true;
        for (int p = std::max(0, firstPar_); p <= last; ++p) {
            if (document.IsInCoveredMergedCell(p))
                continue;
            TPar& paragraph = *document.Paragraph(p);
            const int from = p == firstPar_ ? startOffset_ : 0;
            // Compared with lastPar_ and not with the clamped last: when the range runs past the
            // document, the final paragraph is formatted whole.
            const int to = p == lastPar_ ? endOffset_ : paragraph.Length();
            // A range that ends at the very start of its last paragraph leaves that paragraph
            // alone.
            if (to <= from && p == lastPar_ && p != firstPar_)
                continue;
            // saved_ holds the new stream until Swap below puts it in the paragraph and leaves the
            // old one here.
            saved_.push_back({p, Formatted(document, paragraph, from, to)});
        }
    }
    Swap(document);
    for (const SavedStream& saved : saved_) {
        if (saved.paragraph >= document.ParagraphCount())
            continue;
        TPar& paragraph = *document.Paragraph(saved.paragraph);
        paragraph.StreamChanged();
        // Normalised once, the stream is what later reads leave it as: the swaps stay exact.
        if (first)
            model::NormalizeParagraphStream(paragraph);
        paragraph.proofing.reset();
    }
    document.SetSwitch(SubOpFlag::ListNumbersStale, true);
    document.SetSwitch(SubOpFlag::OutlineStale, true);
    // saved_ was filled in rising order, so its front is the first paragraph changed.
    if (!saved_.empty())
        document.MarkChangedFromParagraph(saved_.front().paragraph);
}

void TFormatFontOperation::Undo(TDoc& document) { Redo(document); }

}  // namespace editing
