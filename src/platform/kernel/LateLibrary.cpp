#include "platform/kernel/LateLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

bool OpenLateLibrary(std::initializer_list<const char*> sonames, std::initializer_list<LateSymbol> symbols,
                     std::string& error) {
    error.clear();
    void* library = nullptr;
    std::string tried;
    for (const char* soname : sonames) {
        // Local binding keeps the library's own names out of later lookups by other libraries.
        library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (library)
            break;
        const char* why = dlerror();
        tried += std::string(tried.empty() ? "" : "; ") + (why ? why : soname);
    }
    if (!library) {
        error = "cannot load " + std::string(sonames.size() ? *sonames.begin() : "?") + " (" + tried + ")";
    } else {
        // Everything is looked up before any slot is filled, so a partial library leaves the
        // caller's table as it was.
        std::vector<void*> found;
        for (const LateSymbol& symbol : symbols) {
            dlerror();
            void* address = dlsym(library, symbol.name);
            if (!address) {
                error = "the loaded " + std::string(*sonames.begin()) + " lacks " + symbol.name;
                break;
            }
            found.push_back(address);
        }
        if (error.empty()) {
            std::size_t i = 0;
            for (const LateSymbol& symbol : symbols)
                std::memcpy(symbol.slot, &found[i++], sizeof(void*));
            return true;
        }
        dlclose(library);
    }
    std::fprintf(stderr, "quillora: %s\n", error.c_str());
    return false;
}

}  // namespace platform
