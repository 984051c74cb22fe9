// The display order of a line: the bidirectional algorithm runs over the whole paragraph (its
// base left to right), and each line takes its own share, so right-to-left words read from the
// right across the runs, spaces and fonts they are stored in.
#pragma once

#include <vector>

namespace model {
class TPar;
}

namespace layout {

// For each of the count characters from first, its place counted from the left of the line;
// empty when the line holds no right-to-left character, and is shown as stored.
std::vector<int> LineVisualOrder(model::TPar& par, int first, int count);

}  // namespace layout
