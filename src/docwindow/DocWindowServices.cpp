#include "docwindow/DocWindowServices.h"

namespace docwindow {

namespace {
DocWindowServices defaults;
DocWindowServices* installed = nullptr;
}  // namespace

void SetDocWindowServices(DocWindowServices* services) { installed = services; }

DocWindowServices& GetDocWindowServices() { return installed ? *installed : defaults; }

}  // namespace docwindow
