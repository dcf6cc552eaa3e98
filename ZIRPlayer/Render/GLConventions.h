#pragma once
// The meanings shared by the ".zir" writer, the ".glp" writer, the animation renderer and its
// shader texts. Everything that turns file numbers into GL numbers is fixed here, once.
//
// Depth: a polygon's depth is a 16-bit value d (0 to 65535; the vertex record carries it as a
// signed short, so values from 32768 up arrive negative and the vertex shader adds 65536). The
// shaders write gl_Position.z so that the window depth is d / 65535 (clip z = 2 * d / 65535 - 1,
// with w = 1), using the whole [0, 1] range: a 16-bit depth buffer resolves every step, a 24-bit
// one does too. The target is cleared to depth 0 and tested with GL_GEQUAL, so a larger depth
// draws over a smaller one and equal depths let the later polygon win. The projection's own z row
// is not used.
//
// Texture matrix: six floats (a, b, c, d, tx, ty) map a polygon's untransformed vertex (x, y), in
// twentieths of a pixel as stored in the file, to the bitmap coordinate
//     u = a * x + c * y + tx,   v = b * x + d * y + ty,
// where (0, 0) is the first pixel of the bitmap's first stored row (its top) and (1, 1) the far
// corner of its last row. Outside [0, 1] the edge pixels repeat (clamp to edge).
//
// Colours: palette colours reach the renderer premultiplied (the reader premultiplies what the file
// stores straight). Bitmaps are stored straight RGBA in the file and premultiplied when the
// renderer uploads them, so the target holds premultiplied colour throughout; the textured
// fragment is texel * vertex colour.
//
// ".glp" scrambling: a source byte b is stored as glpScramble(b); the table is a fixed permutation
// of 0..255 (an affine map modulo 256 with an odd factor, which is one-to-one).

#include <cstdint>

namespace ZIR {

constexpr uint32_t DEPTH_STEPS = 65535;

// Window depth of a file depth value.
constexpr double windowDepth(uint16_t depth) { return double(depth) / double(DEPTH_STEPS); }

// Bitmap coordinate of a vertex (twentieths of a pixel) under a texture matrix.
inline void textureCoordinate(const float m[6], float x, float y, float* u, float* v) {
    *u = m[0] * x + m[2] * y + m[4];
    *v = m[1] * x + m[3] * y + m[5];
}

// Stored byte of a real source byte, and back.
constexpr uint8_t glpScramble(uint8_t b) { return uint8_t(uint8_t(b * 167u) + 91u); }
constexpr uint8_t glpUnscramble(uint8_t s) {
    // 167 * 23 = 3841 = 15 * 256 + 1, so 23 is the inverse of 167 modulo 256.
    return uint8_t(uint8_t(s - 91u) * 23u);
}
static_assert(glpUnscramble(glpScramble(0)) == 0 && glpUnscramble(glpScramble(200)) == 200, "GLP table");

}  // namespace ZIR
