#include "files/OpenContext.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "files/Encrypt.h"
#include "files/FileFlow.h"
#include "files/UnpackedZip.h"
#include "files/XmlReader.h"
#include "framework/base/Consts.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Styles.h"

namespace files {

namespace {
// Room behind the window for the unread tail moved to its start.
constexpr int kWindowTail = 35;
}  // namespace

OpenContext::OpenContext(model::TDoc& doc, ReadSource source)
    : document(doc), paragraph(doc.Paragraph(doc.ParagraphCount() - 1)), source_(std::move(source)) {
    // Zero bytes behind the longest fill keep short look-aheads inside the block.
    buffer_.resize(kReadWindowSize + kWindowTail + 4);
    pos = end = buffer_.data();
    model::InitBorderSet(borders);
    // The first fill comes with the reader's first look ahead, where a read error is caught.
}

OpenContext::OpenContext(model::TDoc& doc, const void* data, std::size_t size)
    : document(doc), paragraph(doc.Paragraph(doc.ParagraphCount() - 1)) {
    // One spare zero byte so that look-aheads of a few bytes at the very end stay in the block.
    buffer_.resize(size + 4);
    if (size)
        std::memcpy(buffer_.data(), data, size);
    pos = buffer_.data();
    end = pos + size;
    endOfFile = true;
    model::InitBorderSet(borders);
}

OpenContext::~OpenContext() { HandObjectsToDocument(); }

void OpenContext::RestartReading() {
    pos = end = buffer_.data();
    consumed = 0;
    endOfFile = false;
}

void OpenContext::HandObjectsToDocument() {
    for (auto& object : objects)
        document.AdoptObject(std::move(object));
    objects.clear();
}

namespace {

std::atomic<bool> readStopRequested{false};

void StopWhenAsked(OpenContext& context) {
    if (!readStopRequested)
        return;
    context.userCancelled = true;
    throw ReadError("stopped");
}

}  // namespace

void RequestReadStop(bool stop) { readStopRequested = stop; }
bool ReadStopRequested() { return readStopRequested; }

void RefillReadBuffer(OpenContext& context) {
    StopWhenAsked(context);
    if (context.endOfFile)
        return;
    std::uint8_t* start = context.buffer_.data();
    const int tail = context.Ahead();
    context.consumed += context.pos - start;
    std::memmove(start, context.pos, static_cast<std::size_t>(tail));
    int filled = tail;
    // The rest of a file that fits with the tail is read at once; else exactly one window.
    int limit = kReadWindowSize;
    if (context.fileSize >= 0) {
        const std::int64_t left = context.fileSize - context.consumed;
        if (left <= kReadWindowSize + kReadAheadMinimum)
            limit = static_cast<int>(std::max<std::int64_t>(left, tail));
        else
            limit = std::min(tail + kReadWindowSize, kReadWindowSize + kWindowTail);
    }
    // Fill the whole window so that a short read from a pipe does not end the data early.
    while (filled < limit) {
        const int got = context.source_(start + filled, limit - filled);
        if (got < 0)
            throw ReadError("read error");
        if (got == 0) {
            context.endOfFile = true;
            break;
        }
        filled += got;
    }
    if (context.fileSize >= 0 && context.consumed + filled >= context.fileSize)
        context.endOfFile = true;
    // An encrypted document is deciphered as it comes in, once its format is settled.
    if (context.format == model::DocFormat::Encrypted && !context.verifying && filled > tail)
        DecipherReadBuffer(context, start + tail, static_cast<std::size_t>(filled - tail),
                           context.consumed == 0 && tail == 0);
    std::memset(start + filled, 0, context.buffer_.size() - static_cast<std::size_t>(filled));
    context.pos = start;
    context.end = start + filled;
}

std::int32_t MapReaderLanguage(std::int32_t number) {
    if (number == 0)
        return model::DefaultCharFormat()[model::CharSlot::Language];
    if (number >= 1 && number <= 255)
        return number + 1024;
    return number;
}

int ScanPlainByteRun(const std::uint8_t* bytes, int count) {
    int i = 0;
    while (i < count) {
        if (!PlainTextBytes[bytes[i]])
            break;
        ++i;
    }
    return i;
}

RowEndObjectTags TakeRowEndObjectTags(const model::TPar& rowEnd) {
    RowEndObjectTags tags;
    model::ForEachParagraphTag(rowEnd, [&](int, int, int type, std::uint32_t value) {
        if (type == model::TagType::ObjectStart)
            tags.starts.push_back(value);
        else if (type == model::TagType::ObjectEnd)
            tags.ends.push_back(value);
        return true;
    });
    return tags;
}

void PlaceRowEndObjectTags(const RowEndObjectTags& tags, model::TPar& next, model::TPar* lastCell) {
    for (const std::uint32_t handle : tags.starts) {
        model::AppendParagraphTag(next.Stream(), model::TagType::ObjectStart, handle);
        if (model::TField* object = model::FieldFromHandle(handle))
            object->range.start = model::DocPosition{next.index, 0, 0, 0};
    }
    for (const std::uint32_t handle : tags.ends) {
        const bool begunHere = std::find(tags.starts.begin(), tags.starts.end(), handle) != tags.starts.end();
        model::AppendParagraphTag((begunHere || !lastCell ? next : *lastCell).Stream(), model::TagType::ObjectEnd, handle);
    }
    if (!tags.starts.empty() || !tags.ends.empty()) {
        next.StreamChanged();
        if (lastCell)
            lastCell->StreamChanged();
    }
}

namespace {

// The indexes of the last paragraphs of the row's cells, found back from the row-end paragraph;
// empty when the text does not hold exactly count cells there.
std::vector<int> FindRowCellEnds(const model::TDoc& doc, int rowEnd, int storyStart, int count) {
    std::vector<int> ends;
    for (int p = rowEnd - 1; p >= storyStart && static_cast<int>(ends.size()) < count; --p) {
        const model::TPar& par = *doc.Paragraph(p);
        if (par.Length() == 0 || model::GetParFormatAttr(par.format, model::ParAttr::InTable) != 1)
            break;
        const std::uint8_t last = par.PlainText().Data()[par.Length() - 1];
        if (last == model::CharCode::RowEnd)
            break;
        if (last == model::CharCode::CellEnd)
            ends.push_back(p);
        else if (ends.empty())
            break;  // the last cell ends right before the row mark
    }
    if (static_cast<int>(ends.size()) != count)
        return {};
    std::reverse(ends.begin(), ends.end());
    return ends;
}

// The cell end that closes a paragraph becomes a paragraph end.
void CellEndBecomesParagraphEnd(model::TPar& paragraph) {
    int at = -1;
    model::ForEachParagraphTag(paragraph, [&](int pos, int, int type, std::uint32_t) {
        if (type == model::TagType::CellEnd)
            at = pos;
        return true;
    });
    if (at < 0)
        return;
    TMemory& stream = paragraph.Stream();
    stream.Delete(at, model::kTagSize);
    model::InsertParagraphTag(stream, at, model::TagType::Special, model::CharCode::ParagraphEnd);
    paragraph.PlainText().Data()[paragraph.Length() - 1] = model::CharCode::ParagraphEnd;
    paragraph.StreamChanged();
}

}  // namespace

void JoinMergedCells(model::TDoc& doc, int rowEnd, int storyStart, model::TableRowRecord& row, std::uint64_t joined) {
    const int count = model::CellsOf(row);
    // Cell 0 continues nothing.
    joined &= ~std::uint64_t{1};
    if (count < 2 || (joined & ((std::uint64_t{1} << count) - 1)) == 0)
        return;
    const std::vector<int> ends = FindRowCellEnds(doc, rowEnd, storyStart, count);
    if (ends.empty())
        return;
    for (int i = count - 1; i >= 1; --i) {
        if (!((joined >> i) & 1))
            continue;
        const int end = ends[static_cast<std::size_t>(i)];
        const model::TPar& cell = *doc.Paragraph(end);
        // An empty cell of one paragraph goes; a bookmark in it keeps it as a paragraph, and so
        // does a joined cell after it, which has made its cell end a paragraph end.
        if (end - ends[static_cast<std::size_t>(i) - 1] == 1 && cell.Length() == 1 &&
            cell.PlainText().Data()[0] == model::CharCode::CellEnd && !model::HoldsObjectTags(cell))
            doc.DeleteParagraphs(end, 1);
        else
            CellEndBecomesParagraphEnd(*doc.Paragraph(ends[static_cast<std::size_t>(i) - 1]));
        row.cells[i - 1].right = row.cells[i].right;
        row.cells[i - 1].borders[model::CellSide::Right] = row.cells[i].borders[model::CellSide::Right];
        for (int k = i; k + 1 < row.cellCount; ++k)
            row.cells[k] = row.cells[k + 1];
        --row.cellCount;
    }
}

bool EndParagraphAsCell(model::TPar& par) {
    TMemory& stream = par.Stream();
    const std::uint8_t* s = stream.Data();
    int at = -1;
    for (int pos = 0; pos < stream.Size();) {
        const int n = model::StreamItemLength(s, pos, stream.Size());
        if (s[pos] == 0 && n == model::kTagSize && model::TagTypeAt(s, pos) == model::TagType::Special &&
            model::TagValueAt(s, pos) == model::CharCode::ParagraphEnd)
            at = pos;
        pos += n;
    }
    if (at < 0 || par.Length() == 0 || par.PlainText().Data()[par.Length() - 1] != model::CharCode::ParagraphEnd)
        return false;
    stream.Delete(at, model::kTagSize);
    model::InsertParagraphTag(stream, at, model::TagType::CellEnd, 0);
    par.PlainText().Data()[par.Length() - 1] = model::CharCode::CellEnd;
    par.StreamChanged();
    return true;
}

void ResetCellDefinition(model::TableCell& cell) {
    std::memset(&cell, 0, sizeof cell);
    cell.right = model::kEdgeNotComputed;
    for (auto& margin : cell.margins)
        margin = model::kMarginFromRow;
    for (auto& border : cell.borders)
        border.color = model::kAutoColor;
    cell.shading = model::kAutoColor;
    cell.patternColor = model::kUnsetColor;
    cell.shadingPercent = -1;
}

std::int32_t FindStyleIndexByNumber(const model::TStyleList& styles, std::int32_t number) {
    return std::max(styles.FindByImportId(number), 0);
}

bool AddListOverrideReference(std::int32_t listId, std::int32_t overrideNumber, OpenContext& context) {
    for (const auto& list : context.document.lists) {
        if (list->listId != listId)
            continue;
        list->overrideNumbers.push_back(overrideNumber);
        return true;
    }
    return false;
}

bool ReadBodyWithProgress(OpenContext& context, TXmlPullReader& body, const std::function<bool(TXML*)>& read,
                          const std::function<void()>& atEnd) {
    FileFlow& flow = GetFileFlow();
    const auto total = static_cast<std::int64_t>(body.BytesInAll());
    if (context.fileSize < 0 || flow.SilentMode() || total <= 0)
        return body.ReadEach([&](TXML* child) {
            StopWhenAsked(context);
            return read(child);
        }, atEnd);
    flow.ShowProgress(FormatFlowText(u"Loading document \"%s\" ...", context.fileName), total);
    // The bar moves in steps of a hundredth: a body of many short paragraphs does not redraw it
    // for each one.
    const std::int64_t step = std::max<std::int64_t>(total / 100, 1);
    std::int64_t shown = 0;
    return body.ReadEach([&](TXML* child) {
        StopWhenAsked(context);
        const bool done = read(child);
        const auto position = static_cast<std::int64_t>(body.BytesRead());
        if (position - shown >= step) {
            shown = position;
            flow.SetProgress(position);
        }
        return done;
    }, atEnd);
}

}  // namespace files
