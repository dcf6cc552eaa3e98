#pragma once
// RGBA 8888 pictures to YUV 4:2:0 for video encoders (BT.601 studio range, integer arithmetic).
//
// Y = ((66 R + 129 G + 25 B) >> 8) + 16 for every pixel, in raster order. U = ((-38 R - 74 G +
// 112 B) >> 8) + 128 and V = ((112 R - 94 G - 18 B) >> 8) + 128 (each modulo 256) are taken from
// the top-left pixel of every 2 x 2 block, without averaging; an odd width or height gives a last
// column or row of partial blocks, so each chroma plane holds ceil(w / 2) x ceil(h / 2) samples.
// Alpha is not used.

#include <cstddef>
#include <cstdint>

namespace vq {

// Bytes of either form: w x h + 2 x ceil(w / 2) x ceil(h / 2) (w x h x 1.5 for even sizes); 0 when
// a side is not positive.
size_t yuv420p_size(int width, int height);
size_t yuv420sp_size(int width, int height);

// Planar: the Y plane, then the U samples, then the V samples. Semi-planar: the Y plane, then U
// and V interleaved (U first). `rgba` holds width x height x 4 bytes; `out` at least `outSize`
// bytes. False (nothing written) for a null pointer, a side that is not positive or an `outSize`
// below the size above.
bool rgba8888_to_yuv420p(const uint8_t* rgba, int width, int height, uint8_t* out, size_t outSize);
bool rgba8888_to_yuv420sp(const uint8_t* rgba, int width, int height, uint8_t* out, size_t outSize);

}  // namespace vq
