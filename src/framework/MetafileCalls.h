// The platform's enhanced-metafile calls that the picture helpers use, behind a header of their
// own: platform/Metafile.h and framework/Pictures.h both define kMaxMetafileBytes, so no unit
// can include both.
#pragma once

#include "platform/Gdi.h"

// The frame's size in the pixels of the metafile's reference device; false when the header
// cannot be read or names no device size.
bool MetafileDevicePixelSize(HENHMETAFILE metafile, int& width, int& height);
BOOL PlayMetafile(HDC dc, HENHMETAFILE metafile, const RECT& rect);
// Records into a new metafile whose frame is given in hundredths of a millimetre.
HDC BeginMetafileRecording(HDC reference, const RECT& frame);
HENHMETAFILE EndMetafileRecording(HDC dc);
BOOL DeleteEnhMetaFileHandle(HENHMETAFILE metafile);
