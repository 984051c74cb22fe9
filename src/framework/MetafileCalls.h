// The platform's metafile calls for the picture helpers, apart because platform/Metafile.h and
// framework/Pictures.h both define kMaxMetafileBytes.
#pragma once

#include "platform/Gdi.h"

bool MetafileDevicePixelSize(HENHMETAFILE metafile, int& width, int& height);
BOOL PlayMetafile(HDC dc, HENHMETAFILE metafile, const RECT& rect);
HDC BeginMetafileRecording(HDC reference, const RECT& frameHundredthsMm);
HENHMETAFILE EndMetafileRecording(HDC dc);
BOOL DeleteEnhMetaFileHandle(HENHMETAFILE metafile);
