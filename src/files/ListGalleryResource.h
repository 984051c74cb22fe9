// The built-in list gallery: the "LSTGAL" resource (type "LSTGAL"), RTF whose list table holds
// the preset lists, opened as a hidden document. The list gallery of the side panel starts from
// it; editing takes its multi-level lists when a single-level list gets a second level.
#pragma once

#include <memory>

#include "model/Document.h"

namespace files {

// Null when the resource is missing or cannot be read.
std::unique_ptr<model::TDoc> OpenBuiltInListGallery();

// Gives the editing layer the lists of the built-in gallery, opened on first use and kept for
// the rest of the run.
void InstallListGalleryForEditing();

}  // namespace files
