// The list of declared service ports.
#include "platform/ServicePorts.h"

#include <algorithm>
#include <cstring>

namespace platform::ports {

namespace {

// Filled during static initialisation, so held in a function to exist before the first caller.
std::vector<Port>& Declared() {
    static std::vector<Port> ports;
    return ports;
}

}  // namespace

Declaration::Declaration(const char* name, bool (*installed)()) { Declared().push_back({name, installed}); }

std::vector<Port> DeclaredPorts() {
    std::vector<Port> ports = Declared();
    std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) { return std::strcmp(a.name, b.name) < 0; });
    return ports;
}

std::vector<std::string> PortsAtTheirStandIns() {
    std::vector<std::string> names;
    for (const Port& port : DeclaredPorts())
        if (!port.installed())
            names.push_back(port.name);
    return names;
}

}  // namespace platform::ports
