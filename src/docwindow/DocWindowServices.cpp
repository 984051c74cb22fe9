#include "docwindow/DocWindowServices.h"

#include "docwindow/FastNavForm.h"

namespace docwindow {

namespace {
DocWindowServices defaults;
DocWindowServices* installed = nullptr;
}  // namespace

void SetDocWindowServices(DocWindowServices* services) { installed = services; }

void DocWindowServices::ShowFastNavigation() { RunFastNavigationPanel(); }

DocWindowServices& GetDocWindowServices() { return installed ? *installed : defaults; }

}  // namespace docwindow
