// Picture files of every kind the program reads, made at run time for the reader tests: a black
// PNG written out by the picture export as a bitmap, a Windows metafile or a GIF.
#pragma once

#include <memory>
#include <string>

#include "PictureFixtures.h"
#include "files/SavePictures.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/Shapes.h"
#include "platform/testing/Testing.h"

namespace picture_fixtures {

// Export types of the picture kinds (as the Save Picture As dialog numbers them).
inline constexpr int kBmpType = 0, kWmfType = 2, kGifType = 4;

// The bytes of a black picture of the size in pixels as a file of the export type; empty when
// the export failed.
inline std::string PictureFileBytes(const testing_support::TempFolder& folder, int type, int width, int height) {
    const std::string png = PngBytes(width, height);
    model::TShape shape(nullptr);
    if (!shape.Picture().SetDataFile(std::string(), png.data(), png.size()))
        return {};
    const std::string path = folder.File("export" + std::to_string(type) + WideToUtf8(files::PictureTypeExtension(type)));
    return files::ExportPicture(shape.Picture(), Utf8ToWide(path), type) ? testing_support::ReadFile(path) : std::string();
}

// The picture decodes to a bitmap of the size (a metafile to one of any size).
inline bool DecodesAs(model::TDocGraphic& picture, int width, int height) {
    const std::unique_ptr<TBitmap> bitmap = picture.GetBitmap();
    return bitmap && (picture.Kind() == model::GraphicKind::Metafile
                          ? bitmap->GetWidth() > 0
                          : bitmap->GetWidth() == width && bitmap->GetHeight() == height);
}

}  // namespace picture_fixtures
