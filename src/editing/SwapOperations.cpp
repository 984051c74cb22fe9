/*
 * Exchanges values held in a step with those in the document, leaving the old value in the step so
 * that the next run puts it back. After the exchange a step marks what was derived from the value
 * as out of date, such as layout, the field index or list numbers. Text steps work on the
 * paragraph's byte stream, where a 0 byte opens a tag, and must keep the plain-text copy in line
 * with it. Fields and rows are held by plain pointer, so they must still exist whenever a step
 * runs.
 */
#include "editing/SwapOperations.h"

#include <algorithm>
#include <cstring>

#include "editing/EditingEntry.h"
#include "editing/SubOperations.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldResults.h"

namespace editing {

using model::TDoc;
using model::TPar;

namespace {

// Gives null for an index outside the document, so the steps below do nothing when their paragraph
// is not there.
model::TPar* ParagraphAt(TDoc& document, int index) {
    return index >= 0 && index < document.ParagraphCount() ? document.Paragraph(index) : nullptr;
}

constexpr int kRowWords = static_cast<int>(sizeof(model::TableRowRecord) / sizeof(std::int32_t));

// Copies the bytes out instead of casting to an integer pointer, which keeps the read free of
// aliasing and alignment trouble.
std::int32_t Word(const model::TableRowRecord& record, int word) {
    std::int32_t value;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(&record) + word * 4, 4);
    return value;
}

}  // namespace

void TNullOperation::Undo(TDoc& document) {
    // The first page to lay out may only move forward in the document's order towards its start:
    // with 5 already requested, page 3 lowers it to 3, while page 7 leaves it at 5.
    model::TPostActions& actions = document.GetPostActions();
    if (actions.firstPage == model::kNoPage || page_ < actions.firstPage)
        actions.firstPage = page_;
    actions.repaint = {};
}

void TChangeDocPropsOperation::Undo(TDoc& document) {
    // Only the descriptive texts change hands; dates, counts and the last author stay.
    model::DocumentProperties& now = document.properties;
    for (auto field : {&model::DocumentProperties::title, &model::DocumentProperties::subject,
                       &model::DocumentProperties::author, &model::DocumentProperties::manager,
                       &model::DocumentProperties::company, &model::DocumentProperties::category,
                       &model::DocumentProperties::keywords, &model::DocumentProperties::comments})
        std::swap(properties_.*field, now.*field);
    document.SetSwitch(FieldFlag::ResultsPending, true);
    document.SetSwitch(TempFlag::LayoutRequested, true);
}

void TEditFieldOperation::Undo(TDoc& document) {
    std::swap(object_->instruction, text_);
    MarkFieldIndexDirty(document);
}

void TChangeFieldPropsOperation::Undo(TDoc& document) {
    std::swap(field_->fieldCode, code_);
    std::swap(field_->instruction, text_);
    // The field's code decides which characters are symbols and whether the paragraph needs the
    // wide path, so what the paragraph keeps of that is rebuilt, though no byte moved.
    model::DocRange range;
    if (GetFieldRange(document, *field_, range))
        if (TPar* paragraph = ParagraphAt(document, range.start.paragraph))
            paragraph->StreamChanged();
}

void TFastReplaceTextOperation::Undo(TDoc& document) {
    TPar* paragraph = ParagraphAt(document, paragraph_);
    if (!paragraph)
        return;
    std::uint8_t* data = paragraph->Stream().Data();
    const int size = paragraph->Stream().Size();
    std::uint8_t* plain = paragraph->PlainText().Data();
    const int plainSize = paragraph->PlainText().Size();
    // Counts characters as the plain text does, where a character tag takes one place and other
    // tags none. With offset 2, text "XY" and the stream a, b, character tag, c, d, the tag is
    // character 2, so X lands on c (3) and Y on d (4).
    int chars = 0;
    std::size_t next = 0;
    for (int pos = 0; pos < size && next < text_.size();) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            for (int i = 0; i < length && next < text_.size(); ++i, ++chars) {
                // The stream holds text bytes only where no tag starts; a 0 would open one.
                if (chars < offset_ || chars >= plainSize || text_[next] == 0)
                    continue;
                // The replaced byte moves into text_ at the same index, which is what the next run
                // will put back.
                std::swap(reinterpret_cast<char&>(data[pos + i]), text_[next]);
                plain[chars] = data[pos + i];
                ++next;
            }
        } else if (length == model::kTagSize && model::TagInSet(model::kCharacterTags, data[pos + 1])) {
            ++chars;
        }
        pos += length;
    }
    paragraph->StreamChanged();
    document.MarkChangedFromParagraph(paragraph_);
}

void TFastReplaceTextOperation2::Undo(TDoc& document) {
    TPar* paragraph = ParagraphAt(document, paragraph_);
    if (!paragraph || offset_ < 0 || offset_ >= paragraph->Length())
        return;
    const int at = CharStartPosition(*paragraph, offset_);
    std::uint8_t* data = paragraph->Stream().Data();
    // Only a special-character tag is swapped: text bytes are not this operation's.
    if (at + model::kTagSize > paragraph->Stream().Size() || data[at] != 0)
        return;
    // Must be read before the plain text is rebuilt, since the rebuild overwrites it with the new
    // code.
    const std::uint8_t previous = paragraph->PlainText().Data()[offset_];
    const bool cellEnd = code_ == model::CharCode::CellEnd;
    // A cell end has a tag type of its own and carries no code; the other characters share one
    // type and are told apart by the code in the third byte.
    std::uint8_t replacement[model::kTagSize] = {0, static_cast<std::uint8_t>(cellEnd ? model::TagType::CellEnd : model::TagType::Special),
                                                 static_cast<std::uint8_t>(cellEnd ? 0 : code_), 0, 0, 0, 1};
    std::memcpy(data + at, replacement, sizeof replacement);
    paragraph->RebuildPlainText();
    paragraph->StreamChanged();
    code_ = previous;
    document.MarkChangedFromParagraph(paragraph_);
}

TFormatRowsOperation::TFormatRowsOperation(std::vector<model::TTableRow*> rows,
                                           const std::vector<model::TableRowRecord>& records, int tableParagraph)
    : rows_(std::move(rows)), tableParagraph_(tableParagraph) {
    const std::size_t count = std::min(rows_.size(), records.size());
    // Pairs come first and their count and row last, because the list is read from its end. If
    // words 2 and 5 of row 3 are to become 100 and 200, the list gets 100, 2, 200, 5, 2, 3. Rows
    // without a difference add nothing.
    for (std::size_t r = 0; r < count; ++r) {
        std::int32_t pairs = 0;
        for (int word = 0; word < kRowWords; ++word) {
            const std::int32_t value = Word(records[r], word);
            if (value != Word(rows_[r]->record, word)) {
                differences_.push_back(value);
                differences_.push_back(word);
                ++pairs;
            }
        }
        if (pairs) {
            differences_.push_back(pairs);
            differences_.push_back(static_cast<std::int32_t>(r));
        }
    }
}

void TFormatRowsOperation::Undo(TDoc& document) {
    // Backwards: row index, pair count, then the pairs.
    for (std::size_t at = differences_.size(); at >= 2;) {
        const std::size_t row = static_cast<std::size_t>(differences_[--at]);
        const std::int32_t pairs = differences_[--at];
        for (std::int32_t i = 0; i < pairs && at >= 2; ++i) {
            const int word = differences_[--at];
            std::int32_t& value = differences_[--at];
            // The pair has been taken off by now, so skipping it keeps the reading position right
            // for the next one.
            if (row >= rows_.size() || word < 0 || word >= kRowWords)
                continue;
            auto* bytes = reinterpret_cast<std::uint8_t*>(&rows_[row]->record) + word * 4;
            std::int32_t current;
            std::memcpy(&current, bytes, 4);
            std::memcpy(bytes, &value, 4);
            // The old word takes the place of the new one while word numbers, counts and row
            // indexes stay, so the list keeps its shape and can be applied again.
            value = current;
        }
    }
    document.SetSwitch(SubOpFlag::ListNumbersStale, true);
    if (tableParagraph_ >= 0 && tableParagraph_ < document.ParagraphCount())
        document.MarkChangedFromParagraph(tableParagraph_);
}

}  // namespace editing
