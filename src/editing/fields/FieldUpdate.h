// Bringing field results up to date: the update of the fields of given codes in a range (an
// editing action), changing a field's code and arguments, the update of all fields, the
// header and footer fields for one page as layout lays them out, and the background refresh
// of page-dependent results.
#pragma once

#include <string>
#include <vector>

#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "model/Document.h"

namespace editing {

// The codes UpdateAllFields updates, those that need complete pagination first, and those the
// refresh of headers and footers watches.
FieldCodeSet AllUpdatedFieldCodes();
FieldCodeSet PageDependentFieldCodes();
FieldCodeSet HeaderFooterRefreshCodes();

// fragment: null takes range.
void UpdateFields(model::TDoc& document, const model::TCompoundFragment* fragment, const model::DocRange& range,
                  const FieldCodeSet& codes);
void UpdateAllFields(model::TDoc& document, const model::TCompoundFragment* fragment, const model::DocRange& range);
// Records nothing; the range's end runs to its paragraph's end.
void UpdateHeaderFooterFields(model::TDoc& document, int pageIndex, const model::DocRange& range,
                              model::TSection* section = nullptr);
// Forced by printing and opening; else (the idle timer) a document of 1000 pages or more waits
// until the last input is 30 seconds old, keeping its pending mark.
void RefreshPageDependentFields(model::TDoc& document, bool forced);
// The refresh above has something to try now: the document is laid out to its end in page
// view, outside a batch of edits, with results marked pending. In draft view the mark stays
// until the page view is back.
bool PageDependentFieldsPending(const model::TDoc& document);
inline constexpr int kLargeDocumentPages = 1000;
inline constexpr unsigned kRefreshIdleMs = 30000;

// For each field (last first): code and instruction "KEYWORD arguments", then its update.
void ChangeFieldProperties(model::TDoc& document, const std::vector<model::TField*>& fields, int code,
                           const std::vector<std::u16string>& arguments);

struct UpdateFieldsArguments : ActionArguments {
    const model::TCompoundFragment* fragment = nullptr;
    model::DocRange range{};
    FieldCodeSet codes;
};
struct ChangeFieldPropertiesArguments : ActionArguments {
    std::vector<model::TField*> fields;
    int code = 0;
    std::vector<std::u16string> arguments;  // one per field
};

// Actions 41 and 50, the new field's first update after action 40, and the layout's
// header/footer field updaters.
void InstallFieldUpdate();

}  // namespace editing
