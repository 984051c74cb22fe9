// Program-wide tables behind the 32-bit object references stored in paragraph tags (sections,
// table rows, shapes, document objects). A tag keeps its 7-byte layout on a 64-bit build by
// holding a handle instead of a pointer.
#pragma once

#include <cstdint>

namespace model {

enum class ModelObjectKind : std::uint8_t { None = 0, Section, Row, Shape, Field, List };

// Handles are (generation << 20) | (slot + 1): never 0, below 2^31, and a freed slot gets a new
// generation so a stale handle never reaches a later object. Main thread only.
std::uint32_t RegisterModelObject(ModelObjectKind kind, void* object);
// Null for 0, a stale handle or a handle of another kind.
void* LookupModelObject(std::uint32_t handle, ModelObjectKind kind);
ModelObjectKind ModelObjectKindOf(std::uint32_t handle);
void UnregisterModelObject(std::uint32_t handle);
int LiveModelObjectCount();

template <typename T>
T* LookupModelObjectAs(std::uint32_t handle, ModelObjectKind kind) {
    return static_cast<T*>(LookupModelObject(handle, kind));
}

}  // namespace model
