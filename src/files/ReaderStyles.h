// Style tables as readers deliver them: file numbers turned into indexes, based-on links made
// sound, and the "opposite of the based-on style" values of toggled attributes resolved.
#pragma once

#include <cstdint>
#include <vector>

#include "files/OpenContext.h"

namespace files {

// The value a file gives for "the opposite of the based-on style".
inline constexpr std::int32_t kToggleOpposite = 129;
inline constexpr std::int32_t kParToggleOpposite = 127;

// 129 gives 127, every other value itself.
std::int32_t MapToggleValue(std::int32_t value);
// The "opposite" toggles of a format with no based-on style: the opposite of the base's value.
void ResolveOppositeToggles(model::CharFormat& format, const model::CharFormat& base);
// Next-style numbers become indexes; each style's paragraph format names its own index.
void RemapStyleNumbers(OpenContext& context);
// Resolves the toggles of one style, its based-on chain first; processed marks the styles done.
void ResolveStyleToggles(int style, std::vector<bool>& processed, OpenContext& context);
// Self-references and loops in the based-on links are broken, then every style's toggles are
// resolved.
void NormalizeStyleGraph(OpenContext& context);

}  // namespace files
