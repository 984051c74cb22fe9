// Preparing a new, empty document (TDoc::InitNewDocument lives in DocCreation.cpp).
#pragma once

#include "model/Document.h"

namespace model {

// The first paragraph of a new document is an end mark in 10-point text.
inline constexpr std::uint32_t kNewDocumentHalfPoints = 20;
// Held while a new document is prepared: no repainting, no window updates, no caret scrolling.
inline constexpr int kPreparationSwitches[] = {DocSwitch::NoRepaint, 14, 16, DocSwitch::NoWindowUpdates,
                                               DocSwitch::NoScrollToCaret};

// List-sort callbacks (object: the list being sorted); negative when item i goes first.
// A TList of records ordered by their second 32-bit field, ascending.
int CompareRecordKeys(void* list, int i, int j);
// A TStringList of index entries "main:sub:...", segment by segment in the list's language, so
// that a main entry precedes its own subentries.
int CompareIndexEntries(void* list, int i, int j);
// A TList of shape handles in drawing order: shapes anchored in headers and footers first,
// then by z-order, lower first. Handles of no shape go last.
int CompareShapeDrawingOrder(void* list, int i, int j);

}  // namespace model
