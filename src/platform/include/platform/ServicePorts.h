// The program's service ports in one list.
//
// A port is a seam through which a lower layer reaches a service that only the program's
// composition (src/app) can give: a hook, a sink, a lookup or a host interface, with a stand-in
// that does nothing (or little) until the program installs its own. Each owner declares its
// ports beside the variable that holds them, with a test of whether something other than the
// stand-in is in place; one test of the running program then names every port left at its
// stand-in, so that a service built and tested alone cannot silently miss the window.
#pragma once

#include <string>
#include <vector>

namespace platform::ports {

struct Port {
    const char* name;
    bool (*installed)();
};

// Declares a port at static initialisation; the name is the call that installs it.
class Declaration {
public:
    Declaration(const char* name, bool (*installed)());
};

// Every declared port, ordered by name.
std::vector<Port> DeclaredPorts();
// The names of the declared ports still at their stand-ins.
std::vector<std::string> PortsAtTheirStandIns();

}  // namespace platform::ports

#define QUILLORA_PORT_JOIN2(a, b) a##b
#define QUILLORA_PORT_JOIN(a, b) QUILLORA_PORT_JOIN2(a, b)
// QUILLORA_SERVICE_PORT(SetSomething, variable != nullptr): declares the port SetSomething,
// installed while the expression holds. One counter per unit keeps the names apart in unity
// builds.
#define QUILLORA_SERVICE_PORT(name, ...)                                                        \
    static const ::platform::ports::Declaration QUILLORA_PORT_JOIN(servicePort_, __COUNTER__) { \
        #name, [] { return static_cast<bool>(__VA_ARGS__); }                                      \
    }
