// Preparing a new, empty document (TDoc::InitNewDocument lives in DocCreation.cpp).
#pragma once

#include "model/Document.h"

namespace model {

// The first paragraph of a new document is an end mark in 10-point text.
inline constexpr std::uint32_t kNewDocumentHalfPoints = 20;
// Held while a new document is prepared: no repainting, no window updates, no caret scrolling.
inline constexpr int kPreparationSwitches[] = {DocSwitch::NoRepaint, 14, 16, DocSwitch::NoWindowUpdates,
                                               DocSwitch::NoScrollToCaret};

}  // namespace model
