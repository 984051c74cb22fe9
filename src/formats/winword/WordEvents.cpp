#include "formats/winword/WordEvents.h"

#include <algorithm>
#include <limits>

#include "files/ReaderFields.h"
#include "formats/winword/WordRead.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"

namespace formats {

namespace {

constexpr std::int64_t kNoEvent = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t kBkfSize = 4;

std::int32_t Count(const WordBuffer& plc, std::uint32_t entrySize) {
    return PlcCount(static_cast<std::uint32_t>(plc.size()), entrySize);
}

// PlcfBkl has no data in Word 97 and a 2-byte entry in Word 6; only its CPs are read, and their
// count is the bookmark objects'.
std::int32_t BookmarkEndCount(const WordReadContext& context) {
    return static_cast<std::int32_t>(context.bookmarks.size());
}

std::int64_t NextEventAfter(const WordReadContext& context, std::int64_t cp) {
    const WordRunState& run = context.run;
    std::int64_t next = kNoEvent;
    const std::int32_t starts = Count(context.plcfBkf, kBkfSize);
    for (std::int32_t i = run.nextBookmarkStart; i < starts; ++i) {
        const std::int64_t at = PlcCp(context.plcfBkf, i);
        if (at >= cp) {
            next = std::min(next, at);
            break;
        }
    }
    for (std::int32_t i = run.nextBookmarkEnd; i < BookmarkEndCount(context); ++i) {
        const std::int64_t at = PlcCp(context.plcfBkl, i);
        if (at >= cp) {
            next = std::min(next, at);
            break;
        }
    }
    return next;
}

void StartBookmark(WordReadContext& context, std::int32_t j) {
    // Starts beyond the bookmark objects have nothing to place.
    if (j < 0 || j >= static_cast<std::int32_t>(context.bookmarks.size()) || !context.bookmarks[j])
        return;
    const std::int32_t count = Count(context.plcfBkf, kBkfSize);
    const std::uint8_t* bkf = PlcEntry(context.plcfBkf, count, kBkfSize, j);
    const std::int32_t end = bkf ? ReadU16(bkf) : -1;
    if (end < 0 || end >= BookmarkEndCount(context) || context.run.bookmarksByEnd[end])
        return;  // no end of its own, or one another bookmark holds
    files::OpenContext& open = context.open;
    model::TField* bookmark = context.bookmarks[j].get();
    bookmark->number = end;
    bookmark->range.start.paragraph = open.paragraph->index;
    bookmark->range.start.offset = open.paragraph->Length();
    open.objects.push_back(std::move(context.bookmarks[j]));
    open.openObjects.push_back(bookmark);
    context.run.bookmarksByEnd[end] = bookmark;
    model::AppendParagraphTag(open.paragraph->Stream(), model::TagType::ObjectStart, bookmark->Handle());
}

void EndBookmark(WordReadContext& context, std::int32_t j) {
    files::OpenContext& open = context.open;
    model::TField* bookmark = context.run.bookmarksByEnd[j];
    const auto it = std::find(open.openObjects.rbegin(), open.openObjects.rend(), bookmark);
    if (!bookmark || it == open.openObjects.rend())
        return;
    model::TPar* target = open.paragraph;
    // An end at the start of an empty paragraph belongs to the end of the one before.
    if (target->Length() == 0 && target->index > 0 && !files::IsObjectOpenAtParagraphStart(*bookmark, open))
        target = context.document.Paragraph(target->index - 1);
    model::AppendParagraphTag(target->Stream(), model::TagType::ObjectEnd, bookmark->Handle());
    open.openObjects.erase(std::next(it).base());
}

}  // namespace

void StartWordEvents(WordReadContext& context) {
    WordRunState& run = context.run;
    run.nextBookmarkStart = run.nextBookmarkEnd = 0;
    run.bookmarksByEnd.assign(context.bookmarks.size(), nullptr);
    run.nextEvent = NextEventAfter(context, 0);
}

void ProcessWordEvents(WordReadContext& context, std::int64_t cp) {
    WordRunState& run = context.run;
    const std::int32_t starts = Count(context.plcfBkf, kBkfSize);
    for (; run.nextBookmarkStart < starts && PlcCp(context.plcfBkf, run.nextBookmarkStart) <= cp; ++run.nextBookmarkStart)
        if (PlcCp(context.plcfBkf, run.nextBookmarkStart) == cp)
            StartBookmark(context, run.nextBookmarkStart);
    for (; run.nextBookmarkEnd < BookmarkEndCount(context) && PlcCp(context.plcfBkl, run.nextBookmarkEnd) <= cp;
         ++run.nextBookmarkEnd)
        EndBookmark(context, run.nextBookmarkEnd);
    run.nextEvent = NextEventAfter(context, cp + 1);
}

}  // namespace formats
