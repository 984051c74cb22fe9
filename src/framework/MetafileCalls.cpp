/*
 * Sizes, plays, records and deletes enhanced metafiles through thin wrappers over GDI calls, so
 * callers need only the declarations in this unit's header.
 */
#include "framework/MetafileCalls.h"

#include "platform/Kernel.h"
#include "platform/Metafile.h"

bool MetafileDevicePixelSize(HENHMETAFILE metafile, int& width, int& height) {
    ENHMETAHEADER header{};
    if (!GetEnhMetaFileHeader(metafile, sizeof header, &header) || header.szlMillimeters.cx <= 0 ||
        header.szlMillimeters.cy <= 0)
        return false;
    // rclFrame is in hundredths of a millimetre, hence the factor 100: a 10000-wide frame on a
    // 1920-pixel, 480 mm device gives 10000 * 1920 / 48000 = 400.
    width = MulDiv(header.rclFrame.right - header.rclFrame.left, header.szlDevice.cx, header.szlMillimeters.cx * 100);
    height = MulDiv(header.rclFrame.bottom - header.rclFrame.top, header.szlDevice.cy, header.szlMillimeters.cy * 100);
    return true;
}

BOOL PlayMetafile(HDC dc, HENHMETAFILE metafile, const RECT& rect) { return PlayEnhMetaFile(dc, metafile, &rect); }

HDC BeginMetafileRecording(HDC reference, const RECT& frame) { return CreateEnhMetaFileW(reference, nullptr, &frame, nullptr); }

HENHMETAFILE EndMetafileRecording(HDC dc) { return CloseEnhMetaFile(dc); }

BOOL DeleteEnhMetaFileHandle(HENHMETAFILE metafile) { return DeleteEnhMetaFile(metafile); }
