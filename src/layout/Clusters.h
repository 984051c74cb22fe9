// Caret places and shaped clusters: a vowel sign, a mark, the second half of a surrogate pair or
// the consonant a virama joins is drawn with the character before it, so the caret never stands
// between them.
#pragma once

namespace model {
class TPar;
}

namespace layout {

// Whether the caret place before the paragraph's character at offset lies inside a cluster.
bool InsideCluster(const model::TPar& par, int offset);
// offset itself, or the end of the cluster it lies inside (where a place inside a cluster is
// drawn), kept within [offset, last].
int ClusterEnd(const model::TPar& par, int offset, int last);
// offset moved by one cluster forward (step 1) or back (step -1), kept within [0, last].
int StepCluster(const model::TPar& par, int offset, int step, int last);

}  // namespace layout
