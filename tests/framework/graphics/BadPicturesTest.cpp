// Every file that ever broke a picture reader, loaded by the class its extension names: each
// must load (and decode every frame) or be refused with the silent abort, never crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "framework/Exceptions.h"
#include "framework/graphics/Gif.h"
#include "framework/graphics/Jpeg.h"
#include "framework/graphics/Png.h"
#include "platform/testing/Testing.h"

namespace {

TEST(BadPictures, EveryBadFileLoadsOrIsRefused) {
    RegisterPngFormat();
    RegisterGifFormat();
    RegisterJpegFormat();
    namespace fs = std::filesystem;
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(testing_support::TestDataPath("bad"))) {
        const std::string name = entry.path().filename().string();
        const TGraphicClass* graphicClass = FileFormats().Find(entry.path().extension().string().substr(1));
        if (!graphicClass)
            continue;
        ++seen;
        SCOPED_TRACE(name);
        const std::string bytes = testing_support::ReadFile(entry.path().string());
        std::unique_ptr<TGraphic> picture(graphicClass->Create());
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
        stream.MoveTo(0);
        try {
            picture->LoadFromStream(stream);
            if (auto gif = dynamic_cast<TGIFImage*>(picture.get()))
                for (int i = 0; i < gif->Count(); ++i)
                    gif->Frame(i)->GetBitmap();
            EXPECT_LE(static_cast<std::int64_t>(picture->GetWidth()) * picture->GetHeight(), std::int64_t{1} << 28);
        } catch (const EAbort&) {
        }
    }
    EXPECT_GE(seen, 20);
}

}  // namespace
