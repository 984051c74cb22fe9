// PNG decoding: our reader against libpng on the same 4000 × 3000 RGB file. items_per_second
// reads as pixels per second. libpng is loaded at run time into the benchmark only, as the
// reference; its benchmark is skipped when the library is not installed.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <png.h>

#include <string>
#include <vector>

#include "framework/graphics/Png.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A photograph-like picture: smooth gradients with some texture, written by our own writer.
const std::string& TestPng() {
    // Encoded once, on the first call, and shared by both benchmarks, so the two decoders read
    // identical bytes and the writer's time is not measured.
    static const std::string bytes = [] {
        TPNGImage picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(kWidth, kHeight);
        // A fixed seed gives the same picture on every run. The multiplication below relies on
        // unsigned arithmetic wrapping at 32 bits.
        std::uint32_t noise = 1;
        for (int y = 0; y < kHeight; ++y) {
            auto row = static_cast<std::uint8_t*>(picture.GetScanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                noise = noise * 1664525u + 1013904223u;
                // Only the top bits of the noise are used, because the low bits of such a
                // generator repeat after short periods. Here they add 0 to 7, in the next channel
                // 0 to 3.
                row[x * 3] = static_cast<std::uint8_t>(x / 16 + (noise >> 29));
                row[x * 3 + 1] = static_cast<std::uint8_t>(y / 12 + (noise >> 30));
                row[x * 3 + 2] = static_cast<std::uint8_t>((x + y) / 28);
            }
        }
        TMemoryStream stream;
        picture.SaveToStream(stream);
        return stream.Bytes();
    }();
    return bytes;
}

void BM_PngDecodeOurs(benchmark::State& state) {
    const std::string& bytes = TestPng();
    for (auto _ : state) {
        // Stream and picture are new in each turn, so our time includes copying the file into the
        // stream, while libpng reads straight from the string.
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
        // Writing leaves the position at the end, and loading has to start at the first byte.
        stream.MoveTo(0);
        TPNGImage picture;
        picture.LoadFromStream(stream);
        benchmark::DoNotOptimize(picture.GetScanLine(kHeight - 1));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PngDecodeOurs)->Unit(benchmark::kMillisecond);

struct Libpng {
    // decltype takes only the function types from png.h, so nothing here needs linking against
    // libpng.
    decltype(&png_image_begin_read_from_memory) begin = nullptr;
    decltype(&png_image_finish_read) finish = nullptr;
    decltype(&png_image_free) free = nullptr;
    Libpng() {
        // The handle is not closed, since the three pointers are valid only while the library
        // stays loaded. If opening fails they remain null and Loaded returns false.
        void* library = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        begin = reinterpret_cast<decltype(begin)>(dlsym(library, "png_image_begin_read_from_memory"));
        finish = reinterpret_cast<decltype(finish)>(dlsym(library, "png_image_finish_read"));
        free = reinterpret_cast<decltype(free)>(dlsym(library, "png_image_free"));
    }
    bool Loaded() const { return begin && finish && free; }
};

void BM_PngDecodeLibpng(benchmark::State& state) {
    static const Libpng png;
    if (!png.Loaded()) {
        state.SkipWithError("libpng16 is not installed");
        return;
    }
    const std::string& bytes = TestPng();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        // The simplified libpng interface wants the structure zeroed and its version set before
        // the first call.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png.begin(&image, bytes.data(), bytes.size())) {
            state.SkipWithError("libpng refused the file");
            return;
        }
        // Set between the two calls, because the first fills in the file's own format and the
        // second converts to the one found here. BGR takes three bytes a pixel, as the buffer was
        // sized.
        image.format = PNG_FORMAT_BGR;
        // A row stride of 0 means tightly packed rows, here 12,000 bytes each; no background or
        // colour map is needed.
        png.finish(&image, nullptr, pixels.data(), 0, nullptr);
        png.free(&image);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PngDecodeLibpng)->Unit(benchmark::kMillisecond);

}  // namespace
