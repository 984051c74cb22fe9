/*
 * Keeps the settled documents as a set of addresses, so marking one twice or clearing an unmarked
 * one changes nothing.
 */
#include "model/LanguageMark.h"

#include <set>

namespace model {

namespace {
std::set<const TDoc*> marked;  // documents whose language is settled
}

bool LanguageChanged(const TDoc& document) { return marked.count(&document) != 0; }

void SetLanguageChanged(const TDoc& document, bool changed) {
    if (changed)
        marked.insert(&document);
    else
        marked.erase(&document);
}

}  // namespace model
