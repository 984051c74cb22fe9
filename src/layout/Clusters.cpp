#include "layout/Clusters.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "model/Paragraph.h"

namespace layout {

namespace {

// Whether c is drawn in one cluster with previous, the character before it.
bool Continues(char16_t previous, char16_t c) {
    if (U16_IS_TRAIL(c))
        return U16_IS_LEAD(previous);
    if (U16_IS_LEAD(c))
        return previous == 0x200D;  // an emoji sequence joined by a zero-width joiner
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_SPACING_MARK:
    case U_GCB_ZWJ: return true;
    default: break;
    }
    // A consonant after a virama forms a conjunct with the consonant before it.
    return previous >= 0x0900 && u_getCombiningClass(previous) == 9 && u_isalpha(c);
}

}  // namespace

bool InsideCluster(const model::TPar& par, int offset) {
    if (offset <= 0 || offset >= par.Length())
        return false;
    const char16_t c = par.WideCharAt(offset);
    // Plain Latin text never continues a cluster; skip the look-back.
    if (c < 0x0300)
        return false;
    return Continues(par.WideCharAt(offset - 1), c);
}

int ClusterEnd(const model::TPar& par, int offset, int last) {
    while (offset < last && InsideCluster(par, offset))
        ++offset;
    return offset;
}

int StepCluster(const model::TPar& par, int offset, int step, int last) {
    offset += step;
    while (offset > 0 && offset < last && InsideCluster(par, offset))
        offset += step;
    return offset < 0 ? 0 : offset > last ? last : offset;
}

}  // namespace layout
