#include "editing/sections/PageSettings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "editing/Formatting.h"
#include "editing/TabOperations.h"
#include "editing/UndoHistory.h"
#include "editing/sections/SectionOperations.h"
#include "framework/base/Utils.h"
#include "model/CompoundFragment.h"

namespace editing {

using model::DocRange;
using model::PageSetup;
using model::TDoc;

namespace {

constexpr std::int32_t kKeep32 = static_cast<std::int32_t>(0x80000000u);
constexpr std::uint8_t kKeep8 = 0x80;
// A margin leaves at least this much page between it and the opposite one.
constexpr std::int32_t kMinTextExtent = 180;

template <typename T>
void TakeGiven(T& field, T given, T keep) {
    if (given != keep)
        field = given;
}

// Temporary flags that shrinking pushes while it runs.
namespace ShrinkFlag {
enum : int { CaretFormatPending = 11, NoScroll = 14, NoRepaint = 17 };
}

}  // namespace

PageSetup MergedPageSetup(const PageSetup& current, const PageSetup& settings) {
    PageSetup out = current;
    TakeGiven(out.pageWidth, settings.pageWidth, kKeep32);
    TakeGiven(out.pageHeight, settings.pageHeight, kKeep32);
    // 64-bit so that extreme sizes from a dialog or a macro cannot wrap.
    auto atMost = [](std::int32_t given, std::int64_t limit) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(given, limit));
    };
    if (settings.leftMargin != kKeep32)
        out.leftMargin = atMost(settings.leftMargin, std::int64_t{out.pageWidth} - out.rightMargin - kMinTextExtent);
    if (settings.rightMargin != kKeep32)
        out.rightMargin = atMost(settings.rightMargin, std::int64_t{out.pageWidth} - out.leftMargin - kMinTextExtent);
    if (settings.topMargin != kKeep32)
        out.topMargin = atMost(settings.topMargin, std::int64_t{out.pageHeight} - out.bottomMargin - kMinTextExtent);
    if (settings.bottomMargin != kKeep32)
        out.bottomMargin = atMost(settings.bottomMargin, std::int64_t{out.pageHeight} - out.topMargin - kMinTextExtent);
    // 40 per cent of the new height, rounded as every per cent value is.
    const std::int64_t maxDistance = PercentOf(out.pageHeight, 40);
    if (settings.headerDistance != kKeep32)
        out.headerDistance = atMost(settings.headerDistance, maxDistance);
    if (settings.footerDistance != kKeep32)
        out.footerDistance = atMost(settings.footerDistance, maxDistance);
    TakeGiven(out.mirrorMargins, settings.mirrorMargins, kKeep8);
    TakeGiven(out.oddAndEven, settings.oddAndEven, kKeep8);
    TakeGiven(out.firstPage, settings.firstPage, kKeep8);
    TakeGiven(out.noEndnotesHere, settings.noEndnotesHere, kKeep8);
    TakeGiven(out.lineNumberInterval, settings.lineNumberInterval, kKeep32);
    TakeGiven(out.lineNumberDistance, settings.lineNumberDistance, kKeep32);
    TakeGiven(out.firstLineNumber, settings.firstLineNumber, kKeep32);
    TakeGiven(out.lineNumberRestart, settings.lineNumberRestart, kKeep8);
    if (settings.orientation != kKeep8) {
        out.orientation = settings.orientation ? 1 : 0;
        const bool bothSizes = settings.pageWidth != kKeep32 && settings.pageHeight != kKeep32;
        if (!bothSizes && ((out.orientation == 0 && out.pageHeight < out.pageWidth) ||
                           (out.orientation == 1 && out.pageWidth < out.pageHeight)))
            std::swap(out.pageWidth, out.pageHeight);
    }
    // Whatever was given, the section ends with a page the layout can use.
    model::ClampPageSetup(out);
    return out;
}

void ChangePageSettings(TDoc& document, const PageSetup& settings, const DocRange& range) {
    DocRange span = range;
    span.start.paragraph = std::clamp(span.start.paragraph, 0, document.ParagraphCount() - 1);
    span.end.paragraph = std::clamp(span.end.paragraph, span.start.paragraph, document.ParagraphCount() - 1);
    std::vector<TChangePageParamsOperation::Record> records;
    for (model::TSection* section : document.GetSectionsOfRange(span))
        if (section)
            records.push_back({section, MergedPageSetup(section->pageSetup, settings)});
    if (records.empty())
        return;
    (new TChangePageParamsOperation(std::move(records)))->Execute(document);
    document.GetPostActions().cursor = document.cursor;
}

void FormatTabs(TDoc& document, std::int32_t defaultTabWidth, std::int32_t tabTable) {
    std::vector<int> paragraphs;
    if (document.HasSelection()) {
        for (const DocRange& range : FormattingRanges(document, nullptr, nullptr))
            for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
                if (std::find(paragraphs.begin(), paragraphs.end(), p) == paragraphs.end())
                    paragraphs.push_back(p);
    } else {
        paragraphs.push_back(document.cursor.paragraph);
    }
    const std::int32_t table = tabTable == kKeepTabTables ? model::kMixed : tabTable;
    if (defaultTabWidth <= 0)
        defaultTabWidth = document.defaultTabWidth;
    if (defaultTabWidth == document.defaultTabWidth && table == model::kMixed)
        return;
    (new TFormatTabsOperation(defaultTabWidth, table, std::move(paragraphs)))->Execute(document);
    // The paragraphs stay selected, as after any other paragraph formatting.
    document.GetPostActions().selection->Assign(*document.selection);
    document.GetPostActions().cursor = document.cursor;
}

namespace {

void Repaginate(TDoc& document) {
    document.DiscardLayout();
    document.Paginate(0, INT_MAX);
}

}  // namespace

bool ShrinkPageCount(TDoc& document) {
    TOperation* open = HistoryOf(document).open;
    if (!open)
        return false;
    document.CompletePagination();
    FlagPush noRepaint(document, ShrinkFlag::NoRepaint);
    FlagPush noScroll(document, ShrinkFlag::NoScroll);
    FlagPush caretOnly(document, ShrinkFlag::CaretFormatPending, false);
    model::TCompoundFragment* kept = model::AcquireFragment();
    kept->Assign(*document.selection);
    const model::DocPosition keptCursor = document.cursor;

    bool shrunk = false;
    for (;;) {
        DocRange main{};
        document.GetMainStoryRange(main);
        document.SetSelection(main.start.paragraph, main.start.offset, 0, main.end.offset, main.end.paragraph);
        const int before = open->Count();
        bool moved = false;
        if (RangeCharAttrs(document, main)[model::CharSlot::Size] != 2) {
            const int pages = document.pages.Count();
            StepCharacterAttribute(document, nullptr, &main, model::CharSlot::Size, -1);
            moved = open->Count() > before;
            if (moved) {
                Repaginate(document);
                if (document.pages.Count() != pages) {
                    shrunk = true;
                    break;
                }
            }
        }
        if (!moved) {
            // Every size is at its smallest, or a step found nothing left to change: take back
            // all the steps so that nothing is recorded.
            open->UndoAndClear(document);
            Repaginate(document);
            break;
        }
    }
    document.selection->Assign(*kept);
    model::ReleaseFragment(kept);
    document.cursor = keptCursor;
    document.SelectionChanged();
    document.GetPostActions().selection->Assign(*document.selection);
    document.GetPostActions().cursor = document.cursor;
    return shrunk;
}

namespace {

void ChangePageSettingsAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<ChangePageSettingsArguments*>(arguments))
        ChangePageSettings(document, args->settings, args->range);
}

void FormatTabsAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<FormatTabsArguments*>(arguments))
        FormatTabs(document, args->defaultTabWidth, args->tabTable);
}

void ShrinkPageCountAction(TDoc& document, ActionArguments* arguments) {
    const bool shrunk = ShrinkPageCount(document);
    if (auto* args = dynamic_cast<ShrinkPageCountArguments*>(arguments))
        args->succeeded = shrunk;
}

}  // namespace

void InstallPageSettings() {
    SetActionRoutine(EditAction::ChangePageSettings, ChangePageSettingsAction);
    SetActionRoutine(EditAction::ShrinkPageCount, ShrinkPageCountAction);
    SetActionRoutine(EditAction::FormatTabs, FormatTabsAction);
}

}  // namespace editing
