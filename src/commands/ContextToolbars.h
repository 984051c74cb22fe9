// The context toolbars (ids 10-29): which of them the state of a document asks for.
#pragma once

#include <cstdint>

namespace model {
class TDoc;
}

namespace commands {

inline constexpr int kFirstContextToolbar = 10;
inline constexpr int kLastContextToolbar = 29;
inline constexpr std::uint32_t kContextToolbarMask = 0x3FFFFC00u;
inline constexpr int kHeaderFooterToolbar = 15;

// The context toolbars the document's state calls for, as a mask of toolbar ids: the header or
// footer being edited, the list of the cursor's paragraph, the table, pictures, lines, links,
// contents, index, notes and drop caps of the selection (or at the cursor without one), and the
// views the document is in. Whether the user switched a toolbar off is not looked at here.
std::uint32_t ContextToolbarsOf(model::TDoc& document);

}  // namespace commands
