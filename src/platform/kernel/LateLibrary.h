// Shared libraries the program opens the first time it needs them rather than at start: the
// downloads' and the printing system's libraries pull in about fifty more libraries between
// them, which every start would otherwise load and relocate for nothing.
#pragma once

#include <initializer_list>
#include <string>

namespace platform {

// One entry point to look up: its exported name and the function pointer to fill.
struct LateSymbol {
    const char* name;
    void* slot;  // the address of a function pointer
};

template <class F>
LateSymbol LateEntry(const char* name, F*& function) {
    return LateSymbol{name, &function};
}

// Opens the first of `sonames` that loads and fills every slot. On failure, fills none of them
// and returns false with `error` naming the library and what was missing; the failure is also
// written to standard error, as a caller's message may name only its effect. A caller opens its
// library once, from the initializer of a function-local static; a loaded library stays for the
// program's life.
bool OpenLateLibrary(std::initializer_list<const char*> sonames, std::initializer_list<LateSymbol> symbols,
                     std::string& error);

}  // namespace platform
