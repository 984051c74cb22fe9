// Shaped measuring of GDI text: the placement of each character of a run as the output calls
// draw it (clusters, joining, right-to-left runs and faces filling in for missing characters).
#pragma once

#include "platform/GdiText.h"

// What GetCharacterPlacementW fills; each array may be null. lpDx, lpCaretPos and lpOrder hold
// one entry per UTF-16 unit in stored order; lpGlyphs the glyphs in display order, nGlyphs their
// room on entry and their number on return; nMaxFit the units that fit the extent.
struct GCP_RESULTSW {
    DWORD lStructSize = sizeof(GCP_RESULTSW);
    char16_t* lpOutString = nullptr;
    UINT* lpOrder = nullptr;
    int* lpDx = nullptr;
    int* lpCaretPos = nullptr;
    char* lpClass = nullptr;
    char16_t* lpGlyphs = nullptr;
    UINT nGlyphs = 0;
    int nMaxFit = 0;
};
inline constexpr DWORD GCP_REORDER = 0x0002;
inline constexpr DWORD GCP_MAXEXTENT = 0x00100000;
// Shapes text as ExtTextOutW draws it: lpDx gets each cluster's width on its first unit and 0 on
// the rest (a character another face fills in for measures in that face), lpCaretPos the x
// before each unit (a cluster's units share its leading edge, the right one in right-to-left
// runs), lpOrder the display position of each unit's cluster. Returns the extent as
// MAKELONG(width, height), 0 on failure.
DWORD GetCharacterPlacementW(HDC hdc, const char16_t* text, int count, int maxExtent, GCP_RESULTSW* results,
                             DWORD flags);

// Whether GetCharacterPlacementW measures text in the DC's font as one shaped run (characters
// that join or cluster with their neighbours, or that a fill-in face draws); when it does not,
// every character measures its own advance whatever stands beside it. FALSE without a font.
BOOL IsTextShapedAsRun(HDC hdc, const char16_t* text, int count);
