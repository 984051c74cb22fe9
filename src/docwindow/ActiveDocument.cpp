#include "docwindow/ActiveDocument.h"

namespace docwindow {

namespace {
model::TDoc* active = nullptr;
}

model::TDoc* ActiveDocument() { return active; }

void SetActiveDocument(model::TDoc* document) { active = document; }

}  // namespace docwindow
