// The main window's picture of itself, kept while a document is laid out at printer resolution:
// the document windows and rulers paint from it instead of from a layout in printer units.
#pragma once

#include "platform/GdiTypes.h"

// Takes the picture of the main window's client area; a nested take only counts, so the outer
// print keeps its first picture. Does nothing without a main window.
void TakeMainWindowSnapshot();
// Ends one take; the picture is freed when the outermost one ends.
void DropMainWindowSnapshot();
// Whether a picture is kept, and the memory DC that holds it (null when none).
bool MainWindowSnapshotKept();
HDC MainWindowSnapshotDC();
