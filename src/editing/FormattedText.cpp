#include "editing/FormattedText.h"

#include <algorithm>
#include <utility>

#include "editing/EditingEntry.h"
#include "editing/ObjectTags.h"
#include "editing/SubOperations.h"
#include "model/Selection.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TPar;

namespace {

DropCapValidator dropCapValidator = nullptr;

// The pieces of a block between its paragraph ends, each with the format its end carries.
struct BlockPiece {
    std::string stream;
    bool hasFormat = false;
    model::ParFormat format{};
};

std::vector<BlockPiece> SplitBlock(const std::string& block) {
    constexpr int kFormatSize = static_cast<int>(sizeof(model::ParFormat));
    std::vector<BlockPiece> pieces(1);
    const auto* data = reinterpret_cast<const std::uint8_t*>(block.data());
    const int size = static_cast<int>(block.size());
    for (int pos = 0; pos < size;) {
        if (data[pos] == 0) {
            const int length = std::min(model::kTagSize, size - pos);
            pieces.back().stream.append(block, static_cast<std::size_t>(pos), static_cast<std::size_t>(length));
            pos += length;
        } else if (data[pos] == kBlockParagraphEnd) {
            ++pos;
            if (pos < size && data[pos] == kBlockParagraphFormat && size - pos - 1 >= kFormatSize) {
                std::copy_n(data + pos + 1, kFormatSize, pieces.back().format.bytes);
                pieces.back().hasFormat = true;
                pos += 1 + kFormatSize;
            }
            pieces.emplace_back();
        } else if (data[pos] == kBlockParagraphFormat) {
            pos += std::min(1 + kFormatSize, size - pos);  // a format not after an end is dropped
        } else {
            pieces.back().stream += static_cast<char>(data[pos++]);
        }
    }
    return pieces;
}

// The tags of all attribute slots in force at a stream position, defaults for unset slots.
std::string AllAttributeTags(const TDoc& document, const TPar& paragraph, int streamPosition) {
    const AttributeState state = AttributeStateAt(paragraph, streamPosition);
    TMemory tags;
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        model::AppendParagraphTag(tags, slot,
                                  static_cast<std::uint32_t>(state.present[slot] ? state.value[slot]
                                                                                  : document.defaultCharFormat[slot]));
    return std::string(tags.View());
}

void ClearPostActionSelection(TDoc& document, const DocPosition& at) {
    model::TCompoundFragment* selection = document.GetPostActions().selection;
    selection->SetSingleRange(at.paragraph, at.offset, at.paragraph, at.offset);
}

void CheckDropCaps(TDoc& document, int first, int second) {
    if (!dropCapValidator)
        return;
    if (first >= 0 && first < document.ParagraphCount())
        dropCapValidator(document, first);
    if (second != first && second >= 0 && second < document.ParagraphCount())
        dropCapValidator(document, second);
}

}  // namespace

void SetDropCapValidator(DropCapValidator validator) { dropCapValidator = validator; }

// --- InsertFormattedBlock --------------------------------------------------------------------

void InsertFormattedBlock(TDoc& document, std::string block, const DocPosition& position, int paragraphEnds,
                          std::uint8_t story, int flags) {
    (void)paragraphEnds;
    (void)story;
    if (position.paragraph < 0 || position.paragraph >= document.ParagraphCount())
        return;
    TPar& target = *document.Paragraph(position.paragraph);
    const int offset = std::clamp(position.offset, 0, std::max(0, target.Length() - 1));
    const DocPosition start{position.paragraph, offset, 0, 0};
    const bool callerLifts = document.Switch(InsertTempFlag::TagsLiftedByCaller);

    std::vector<BlockPiece> pieces = SplitBlock(block);
    if (!callerLifts) {
        FlagPush blockLift(document, LiftFlag::BlockInsertion, pieces.size() > 1);
        DocRange here{start, start};
        LiftObjectTags(document, here, false);
    }
    if (!(flags & InsertFlag::FormatRestored))
        pieces.back().stream += AllAttributeTags(document, target, CharStartPosition(target, offset));

    std::vector<TInsDelOperation::BlockParagraph> paragraphs;
    paragraphs.reserve(pieces.size());
    for (BlockPiece& piece : pieces)
        paragraphs.push_back({std::move(piece.stream), piece.hasFormat ? piece.format : target.format});
    auto* operation = new TInsDelOperation(start.paragraph, start.offset, std::move(paragraphs));
    operation->Execute(document);
    const DocPosition end{operation->EndParagraph(), operation->EndOffset(), 0, 0};
    ClearPostActionSelection(document, end);

    DocPosition cursor = end;
    if (!callerLifts)
        RestoreObjectTags(document, end, end);
    if (flags & InsertFlag::SmartSpacing) {
        const SmartSpacingResult after = ApplySmartSpacing(document, end);
        SmartSpacingResult before;
        const bool atStart = start.paragraph != end.paragraph || start.offset < end.offset - after.removedBefore;
        if (atStart)
            before = ApplySmartSpacing(document, start);
        cursor.offset = end.offset - after.removedBefore + after.added;
        if (start.paragraph == end.paragraph)
            cursor.offset += before.added - before.removedBefore - before.removedAfter;
        document.cursor = cursor;
        if (flags & InsertFlag::SelectInserted) {
            if (atStart)
                document.SetSelection(start.paragraph, start.offset + before.added - before.removedBefore, 0,
                                      cursor.offset - after.added, cursor.paragraph);
            else
                document.SetSelection(cursor.paragraph, cursor.offset, 0, cursor.offset, cursor.paragraph);
        }
    } else {
        document.cursor = cursor;
        if (flags & InsertFlag::SelectInserted)
            document.SetSelection(start.paragraph, start.offset, 0, end.offset, end.paragraph);
    }
    document.GetPostActions().cursor = document.cursor;
    document.GetPostActions().cursor.line = 0;
    CheckDropCaps(document, start.paragraph, document.cursor.paragraph);
    SortNoteStories(document);
}

// --- InsertPlainText -------------------------------------------------------------------------

void InsertPlainText(TDoc& document, std::string_view text, const DocPosition& position, int flags) {
    (void)document, (void)text, (void)position, (void)flags;
}

void InsertPlainText(TDoc& document, std::u16string_view text, const DocPosition& position, int flags) {
    (void)document, (void)text, (void)position, (void)flags;
}

std::u16string FindFontForText(TDoc&, char16_t, std::int32_t) { return {}; }

void SetFontChoiceServices(FontChoiceServices*) {}

void SetAutoCorrectLangOptionsLookup(AutoCorrectLangOptionsLookup) {}

AutoCorrectLangOptions GetAutoCorrectLangOptions(TDoc&, LANGID) { return {}; }

SpacingClasses ClassifySpacingAt(TDoc&, int, int, const AutoCorrectLangOptions*) { return {}; }

SmartSpacingResult ApplySmartSpacing(TDoc&, const DocPosition&) { return {}; }

void SortNoteStories(TDoc&) {}

}  // namespace editing
