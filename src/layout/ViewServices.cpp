/*
 * Holds the pointer through which callers reach the view's services, and the default word search.
 * While no services are installed, GetViewServices falls back to a static default object, so
 * callers need no null check. The search lowercases both pattern and paragraph text and adds each
 * whole-word hit to the caller's fragment.
 */
#include "layout/ViewServices.h"

#include "framework/SysUtils.h"
#include "layout/TemporaryHighlight.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/TextExtraction.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"

namespace layout {

namespace {

ViewServices viewServicesDefaultServices;
ViewServices* current = nullptr;

bool IsWordChar(char16_t c) { return IsCharAlphaNumericW(c) || c == u'_'; }

}  // namespace

void SetViewServices(ViewServices* services) { current = services; }
QUILLORA_SERVICE_PORT(SetViewServices, current != nullptr);
ViewServices& GetViewServices() { return current ? *current : viewServicesDefaultServices; }

void ViewServices::FindInParagraph(model::TDoc& document, int paragraph, const std::u16string& pattern,
                                   model::TCompoundFragment& found) {
    const std::u16string wanted = LowerCaseW(FromFindPattern(pattern));
    if (wanted.empty())
        return;
    model::DocRange whole{};
    model::MakeDocRange(paragraph, 0, paragraph, document.ParLength(paragraph), whole);
    std::u16string text;
    document.GetRangeTextW(whole, 0, text);
    const std::u16string lower = LowerCaseW(text);
    for (std::size_t at = lower.find(wanted); at != std::u16string::npos; at = lower.find(wanted, at + 1)) {
        const std::size_t end = at + wanted.size();
        // An edge passes unless word characters stand on both sides of it, so a pattern that
        // starts with punctuation needs no gap before it. Looking for "cat" in "cat concat", the
        // hit at 0 passes and the hit at 7 fails because 'n' precedes it.
        const bool startsWord = at == 0 || !IsWordChar(text[at - 1]) || !IsWordChar(text[at]);
        const bool endsWord = end >= text.size() || !IsWordChar(text[end]) || !IsWordChar(text[end - 1]);
        if (!startsWord || !endsWord)
            continue;
        model::DocRange range{};
        model::MakeDocRange(paragraph, static_cast<int>(at), paragraph, static_cast<int>(end), range);
        model::InsertFragmentRange(found, found.Count(), range);
    }
}

}  // namespace layout
