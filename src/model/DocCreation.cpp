/*
 * Gives an empty document its first state and supplies the callbacks that put records, index
 * entries and shapes in order. Preparation raises a group of switches, fills in the properties and
 * the first paragraph, adds the default styles and lowers the group again as its last step. The
 * callbacks share one form: they get the list itself and two positions, fetch both items and
 * answer negative, zero or positive.
 */
#include "model/DocCreation.h"

#include "framework/DateTime.h"
#include "framework/StringLists.h"
#include "model/DocumentServices.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "platform/Nls.h"
#include "platform/Shell.h"

#include <cstring>
#include <string_view>

namespace model {

std::u16string DocumentServices::UserName() {
    char16_t buffer[257] = {};
    // The size counts the terminating null, so the longest Windows user name, 256 characters,
    // fits. A failed call gives an empty name.
    DWORD size = 257;
    if (!GetUserNameW(buffer, &size))
        return {};
    return std::u16string(buffer);
}

void TDoc::InitNewDocument() {
    properties.author = GetDocumentServices().UserName();
    properties.lastSavedBy = properties.author;
    properties.created = Now();
    properties.modified = properties.created;

    SetSwitch(11, false);
    SetSwitch(DocSwitch::PaginatedToEnd, false);
    for (int n : kPreparationSwitches)
        SetSwitch(n, true);

    TPar* first = Paragraph(0);
    // Only an empty paragraph gets the mark. The size tag goes in ahead of the mark so that it
    // applies to it, and stream and plain text must both receive the mark.
    if (first && first->PlainText().Size() == 0) {
        AppendParagraphTag(first->Stream(), CharSlot::Size, kNewDocumentHalfPoints);
        AppendParagraphTag(first->Stream(), TagType::Special, CharCode::ParagraphEnd);
        first->PlainText().AppendByte(CharCode::ParagraphEnd);
        first->StreamChanged();
    }

    // Page layout is reset by the layout engine on first pagination: a new document has none.
    if (StyleManager)
        StyleManager->AddDefaultStyles(*styleList);

    // The caret is placed by the view when the window shows the document; the request to do
    // so (switch 39) ends with the preparation.
    SetSwitch(DocSwitch::NoScrollToCaret, false);
    for (int n : {int(DocSwitch::RefreshRulers), 8, int(DocSwitch::UpdateCaretOnScroll),
                  int(DocSwitch::KeyboardLanguage), int(DocSwitch::NeverSaved),
                  int(DocSwitch::SuggestTitle)})
        SetSwitch(n, true);
    for (int n : kPreparationSwitches)
        SetSwitch(n, false);
}

int CompareRecordKeys(void* list, int i, int j) {
    auto& records = *static_cast<TList*>(list);
    std::int32_t a = 0, b = 0;
    std::memcpy(&a, static_cast<const std::uint8_t*>(records.Get(i)) + 4, 4);
    std::memcpy(&b, static_cast<const std::uint8_t*>(records.Get(j)) + 4, 4);
    // Comparing instead of subtracting keeps keys far apart, such as -2000000000 and 2000000000,
    // from overflowing.
    return a < b ? -1 : a > b ? 1 : 0;
}

int CompareIndexEntries(void* list, int i, int j) {
    auto& entries = *static_cast<TStringList*>(list);
    const std::u16string a = entries.GetWide(i), b = entries.GetWide(j);
    std::u16string_view restA = a, restB = b;
    // A text that has run out takes part with empty segments.
    while (!restA.empty() || !restB.empty()) {
        // With no colon left, find gives npos and the segment is the whole rest.
        const std::size_t endA = std::min(restA.find(u':'), restA.size());
        const std::size_t endB = std::min(restB.find(u':'), restB.size());
        const int order = CompareStringW(entries.Language, SORT_STRINGSORT, restA.data(),
                                         static_cast<int>(endA), restB.data(), static_cast<int>(endB));
        // A failed comparison gives 0 and counts as equal. For "a" and "a:b" the first segments
        // tie, then empty against "b" gives 1 - 2 = -1.
        if (order == CSTR_LESS_THAN || order == CSTR_GREATER_THAN)
            return order - CSTR_EQUAL;
        restA.remove_prefix(std::min(restA.size(), endA + 1));
        restB.remove_prefix(std::min(restB.size(), endB + 1));
    }
    return 0;
}

int CompareShapeDrawingOrder(void* list, int i, int j) {
    auto& handles = *static_cast<TList*>(list);
    const auto key = [&](int n) {
        const auto handle = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handles.Get(n)));
        const TShape* shape = LookupModelObjectAs<TShape>(handle, ModelObjectKind::Shape);
        if (!shape)
            return std::pair<int, std::int64_t>(2, 0);
        return std::pair<int, std::int64_t>(shape->anchorStory == Story::HeadersFooters ? 0 : 1,
                                            shape->Props().zOrder);
    };
    // Pairs compare by group first, so z-order decides only within a group, and two handles of no
    // shape tie.
    const auto a = key(i), b = key(j);
    return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace model
