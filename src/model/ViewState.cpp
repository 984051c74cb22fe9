/*
 * Hands pool fragments still held by a dying view record back through ReleaseFragment, and defines
 * SplitViewState's special members where TServiceBitmap is complete, as its unique_ptr requires.
 */
#include "model/ViewState.h"

#include "framework/graphics/ServiceBitmap.h"
#include "model/CompoundFragment.h"

namespace model {

TemporaryHighlight::~TemporaryHighlight() {
    for (TCompoundFragment* owned : {fragment, savedSelection})
        if (owned)
            ReleaseFragment(owned);
}

WordOccurrences::~WordOccurrences() {
    if (found)
        ReleaseFragment(found);
}

SplitViewState::SplitViewState() = default;

SplitViewState::~SplitViewState() {
    if (inactive.selection)
        ReleaseFragment(inactive.selection);
}

}  // namespace model
