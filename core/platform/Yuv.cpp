/*
 * Converts RGBA pixels to 4:2:0 in one pass over the picture. The public functions check the
 * arguments and share one converter, which differs between the two layouts only in where V starts
 * and how far the chroma pointers move.
 */
#include "Yuv.h"

namespace vq {

namespace {

// Rounds each side up, so a 3 x 3 picture has 4 samples per plane and needs 9 + 2 * 4 = 17 bytes
// in all.
size_t chromaSamples(int width, int height) {
    return static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((height + 1) / 2);
}

void convert(const uint8_t* rgba, int width, int height, uint8_t* out, bool interleaved) {
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t lumaSize = w * h;
    uint8_t* u = out + lumaSize;
    uint8_t* v = interleaved ? u + 1 : u + chromaSamples(width, height);
    const size_t step = interleaved ? 2 : 1;
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* p = rgba + (y * w + x) * 4;
            const int r = p[0], g = p[1], b = p[2];
            // The weights add up to 220, so white gives (56100 >> 8) + 16 = 235 and black 16; luma
            // never overflows a byte.
            out[y * w + x] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b) >> 8) + 16);
            // Even coordinates occur once per block, partial blocks included, which matches the
            // count in chromaSamples.
            if ((x % 2) == 0 && (y % 2) == 0) {
                *u = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b) >> 8) + 128);
                *v = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b) >> 8) + 128);
                u += step;
                v += step;
            }
        }
    }
}

// Must pass before converting, since the converter itself checks no bounds.
bool check(const uint8_t* rgba, int width, int height, const uint8_t* out, size_t outSize) {
    return rgba && out && width > 0 && height > 0 && outSize >= yuv420p_size(width, height);
}

}  // namespace

size_t yuv420p_size(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height) + 2 * chromaSamples(width, height);
}

size_t yuv420sp_size(int width, int height) { return yuv420p_size(width, height); }

bool rgba8888_to_yuv420p(const uint8_t* rgba, int width, int height, uint8_t* out, size_t outSize) {
    if (!check(rgba, width, height, out, outSize)) return false;
    convert(rgba, width, height, out, false);
    return true;
}

bool rgba8888_to_yuv420sp(const uint8_t* rgba, int width, int height, uint8_t* out, size_t outSize) {
    if (!check(rgba, width, height, out, outSize)) return false;
    convert(rgba, width, height, out, true);
    return true;
}

}  // namespace vq
