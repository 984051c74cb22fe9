// Enlarging pictures drawn pixel by pixel (cursors, the shared glyphs) for finer screens without
// blurring them: no colour is ever mixed, so key colours and masks stay exact.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

// One doubling by edge-preserving pixel scaling: each pixel becomes four, and a corner takes the
// colour of its two neighbours where they agree and the opposite ones do not, so that diagonal
// strokes stay one stroke instead of turning into stairs of 2 × 2 blocks.
template <typename Pixel>
std::vector<Pixel> DoublePixelArt(const std::vector<Pixel>& from, int width, int height) {
    std::vector<Pixel> to(static_cast<std::size_t>(width) * height * 4);
    auto at = [&](int x, int y) -> const Pixel& {
        x = x < 0 ? 0 : (x >= width ? width - 1 : x);
        y = y < 0 ? 0 : (y >= height ? height - 1 : y);
        return from[static_cast<std::size_t>(y) * width + x];
    };
    const std::size_t stride = static_cast<std::size_t>(width) * 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel& p = at(x, y);
            const Pixel& up = at(x, y - 1);
            const Pixel& right = at(x + 1, y);
            const Pixel& left = at(x - 1, y);
            const Pixel& down = at(x, y + 1);
            Pixel* row0 = &to[static_cast<std::size_t>(2 * y) * stride + 2 * x];
            Pixel* row1 = row0 + stride;
            row0[0] = left == up && left != down && up != right ? up : p;
            row0[1] = up == right && up != left && right != down ? right : p;
            row1[0] = down == left && down != right && left != up ? left : p;
            row1[1] = right == down && right != up && down != left ? down : p;
        }
    return to;
}

// The picture at toWidth × toHeight: doubled until at least that large, then reduced by picking
// the nearest pixel. A target no larger than the picture is only reduced.
template <typename Pixel>
std::vector<Pixel> EnlargePixelArt(std::vector<Pixel> pixels, int width, int height, int toWidth, int toHeight) {
    if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0)
        return {};
    while (width < toWidth || height < toHeight) {
        pixels = DoublePixelArt(pixels, width, height);
        width *= 2;
        height *= 2;
    }
    if (width == toWidth && height == toHeight)
        return pixels;
    std::vector<Pixel> to(static_cast<std::size_t>(toWidth) * toHeight);
    for (int y = 0; y < toHeight; ++y) {
        const int sy = static_cast<int>((2LL * y + 1) * height / (2LL * toHeight));
        for (int x = 0; x < toWidth; ++x) {
            const int sx = static_cast<int>((2LL * x + 1) * width / (2LL * toWidth));
            to[static_cast<std::size_t>(y) * toWidth + x] = pixels[static_cast<std::size_t>(sy) * width + sx];
        }
    }
    return to;
}

}  // namespace platform
