#include "layout/PrintServices.h"

namespace layout {

namespace {

PrintServices* g_services = nullptr;

PrintServices& Defaults() {
    static PrintServices defaults;
    return defaults;
}

}  // namespace

void SetPrintServices(PrintServices* services) { g_services = services; }

PrintServices& GetPrintServices() { return g_services ? *g_services : Defaults(); }

}  // namespace layout
