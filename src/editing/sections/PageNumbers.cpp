#include "editing/sections/PageNumbers.h"

#include <algorithm>
#include <vector>

#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/Formatting.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "editing/sections/PageSettings.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Section.h"
#include "model/Selection.h"

namespace editing {

namespace {

constexpr int kPageField = 33;
constexpr std::uint8_t kInside = 3, kOutside = 4;
constexpr std::int32_t kLeft = 0, kRight = 2;

// The slots of the chosen kind: even, default, first page.
struct Slots {
    int even, odd, first;
};
Slots SlotsOf(bool footers) {
    using namespace model::HeaderSlot;
    return footers ? Slots{EvenFooter, Footer, FirstFooter} : Slots{EvenHeader, Header, FirstHeader};
}

int LengthOf(model::TDoc& document, int paragraph) { return document.Paragraph(paragraph)->Length(); }

}  // namespace

bool PageNumberStoriesReplaceable(model::TDoc& document, bool footers) {
    const Slots slots = SlotsOf(footers);
    RebuildFieldIndex(document);
    for (int s = 0; s < document.SectionCount(); ++s) {
        const model::TSection* section = document.Section(s);
        for (int slot : {slots.even, slots.odd, slots.first}) {
            int first = 0, last = -1;
            if (!section->headerFooter[slot] || !document.GetHeaderFooterRange(section->headerFooter[slot], first, last))
                continue;
            for (int p = first; p <= last; ++p) {
                const int length = LengthOf(document, p);
                if (length <= 1)
                    continue;
                model::DocRange range{};
                const model::TField* field =
                    FindField(document, model::DocPosition{p, 0}, &range, model::FieldKind::Field, kPageField);
                if (!field || range.start.paragraph != p || range.start.offset != 0 ||
                    model::ComparePositions(range.end, model::DocPosition{p, length - 1}) < 0)
                    return false;
            }
        }
    }
    return true;
}

void InsertPageNumbers(model::TDoc& document, const PageNumberChoice& choice, bool continuesPrevious) {
    const bool footers = choice.position == 1;
    const Slots slots = SlotsOf(footers);
    const bool facing = choice.alignment == kInside || choice.alignment == kOutside;
    const model::DocPosition caret = document.cursor;
    const int before = OperationCount(document);
    const std::uint32_t edited = document.editedHeaderFooter;
    const int editedPage = edited ? document.editedHeaderFooterPage : -1;

    // The first section's page setup: facing pages for inside and outside, a first page of its
    // own when it shows no number.
    if (model::TSection* first = document.Section(0)) {
        ChangePageSettingsArguments arguments;
        model::ClearPageSetup(arguments.settings);
        arguments.settings.oddAndEven = facing ? 1 : 0;
        arguments.settings.firstPage = choice.firstPage ? 0 : 1;
        model::MakeCollapsedRange(first->firstParagraph, 0, arguments.range);
        document.PerformOperation(EditAction::ChangePageSettings, &arguments);
    }

    // Each chosen story: emptied, then the number at its start with the story aligned.
    for (int s = 0; s < document.SectionCount(); ++s) {
        struct Target {
            int slot;
            std::int32_t alignment;
        };
        const std::int32_t plain = facing ? kLeft : choice.alignment;
        std::vector<Target> targets = {
            {slots.odd, choice.alignment == kInside ? kLeft : choice.alignment == kOutside ? kRight : plain},
            {slots.even, choice.alignment == kInside ? kRight : choice.alignment == kOutside ? kLeft : plain}};
        if (choice.firstPage && !facing)
            targets.push_back({slots.first, choice.alignment});
        for (const Target& target : targets) {
            const std::uint32_t handle = document.Section(s)->headerFooter[target.slot];
            int first = 0, last = -1;
            if (!handle || !document.GetHeaderFooterRange(handle, first, last))
                continue;
            for (int p = last; p >= first; --p) {
                const int length = LengthOf(document, p);
                if (length <= 1)
                    continue;
                DeleteTextArguments erase;
                model::MakeDocRange(p, 0, p, length - 1, erase.range);
                document.PerformOperation(EditAction::DeleteText, &erase);
            }
            if (!document.GetHeaderFooterRange(handle, first, last))
                continue;
            document.SetSelection(first, 0, model::SelectFlag::Replace, 0, first);
            document.cursor = model::DocPosition{first, 0};
            InsertFieldArguments field;
            field.code = kPageField;
            document.PerformOperation(EditAction::InsertField, &field);
            if (!document.GetHeaderFooterRange(handle, first, last))
                continue;
            FormatParagraphsArguments align;
            model::DocRange range{};
            model::MakeDocRange(first, 0, last, LengthOf(document, last), range);
            align.range = &range;
            align.format = model::AllMixedParFormat();
            model::SetParFormatAttr(align.format, model::ParAttr::Alignment, target.alignment);
            document.PerformOperation(EditAction::FormatParagraphs, &align);
        }
    }
    // One undo step, joined to the stories' creation when the caller just made them.
    const int total = OperationCount(document);
    for (int i = continuesPrevious ? before : before + 1; i < total; ++i)
        if (TOperation* operation = OperationAt(document, i))
            operation->flags |= OperationFlag::Continues;
    // Header/footer editing stays on the page it was on, moved to the kind of story the numbers
    // went into. Placing the numbers put the cursor into stories other than the edited one,
    // which ends the editing of that story: without this the mode would be gone and the caret
    // left inside a header or footer, taking what the user types next.
    if (editedPage >= 0) {
        std::uint32_t header = 0, footer = 0;
        std::uint32_t wanted = edited;
        if (document.GetPageHeaderFooter(editedPage, header, footer) && (footers ? footer : header))
            wanted = footers ? footer : header;
        document.EnterHeaderFooter(wanted, editedPage);
        return;
    }
    model::DocPosition back = caret;
    if (back.paragraph < document.ParagraphCount()) {
        back.offset = std::min(back.offset, LengthOf(document, back.paragraph) - 1);
        document.SetSelection(back.paragraph, back.offset, model::SelectFlag::Replace, back.offset, back.paragraph);
        document.cursor = back;
    }
}

}  // namespace editing
