// Forward declarations of the document model's value types and managers, so headers that only
// pass them around need not pull in their definitions.
#pragma once

#include <cstdint>

namespace model {

struct DocPosition;
struct DocRange;
struct TextSpan;
class TCompoundFragment;

struct CharFormat;
struct ParFormat;

class TTabTable;
class TTabManager;

struct Border;
struct BorderSet;

// The mixed marker of a 32-bit attribute: unset, or different across a selection.
inline constexpr std::int32_t kMixed = static_cast<std::int32_t>(0x80000000u);
constexpr bool IsSet(std::int32_t value) { return value != kMixed; }
// The automatic colour (text, underline) or "no colour" (shading, background).
inline constexpr std::uint32_t kAutoColor = 0xFF000000u;

}  // namespace model
