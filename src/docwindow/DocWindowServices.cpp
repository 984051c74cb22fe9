#include "docwindow/DocWindowServices.h"

#include "docwindow/FastNavForm.h"
#include "editing/Hyperlinks.h"

namespace docwindow {

namespace {
DocWindowServices defaults;
DocWindowServices* installed = nullptr;
}  // namespace

void SetDocWindowServices(DocWindowServices* services) { installed = services; }

void DocWindowServices::ShowFastNavigation() { RunFastNavigationPanel(); }

void DocWindowServices::FollowLink(model::TDoc& document, model::TField* link) { editing::FollowHyperlink(document, link); }

DocWindowServices& GetDocWindowServices() { return installed ? *installed : defaults; }

}  // namespace docwindow
