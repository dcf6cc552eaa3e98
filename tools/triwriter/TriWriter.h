#pragma once
// Writer of ".tri" vector-shape files, for fixtures and tools. Header only, so tests and the fuzz
// seeds can use it without a library. The layout is the one TriSprite reads (effects/TriSprite.h).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace triwriter {

struct Texture {
    int32_t width = 0, height = 0, channels = 4;
    // Pixel bytes, top row first. Empty: written with byte count 0 (no texture) unless
    // `byteCount` says otherwise.
    std::vector<uint8_t> pixels;
    // Written instead of pixels.size() when >= 0 (to make damaged files).
    int64_t byteCount = -1;
};

struct Shape {
    std::vector<float> outline;    // x, y pairs (y grows downwards)
    std::vector<float> positions;  // x, y per triangle vertex
    std::vector<float> styles;     // u, v, gradient position, edge factor per vertex
    float angle = 0, offset = 0, length = 1;
    float left = 0, top = 0, width = 1, height = 1;  // `top` as meant: written negated
    float color1[4] = {1, 1, 1, 1};
    float color2[4] = {1, 1, 1, 1};
    Texture texture1, texture2;
    // Byte counts written instead of the true ones when >= 0 (damaged files).
    int64_t outlineBytes = -1, positionBytes = -1, styleBytes = -1;
};

inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

inline void putF32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(out, v);
}

inline void putFloats(std::vector<uint8_t>& out, const std::vector<float>& fs, int64_t count) {
    putU32(out, uint32_t(count >= 0 ? count : int64_t(fs.size() * 4)));
    for (float f : fs) putF32(out, f);
}

inline void putTexture(std::vector<uint8_t>& out, const Texture& t) {
    putU32(out, uint32_t(t.width));
    putU32(out, uint32_t(t.height));
    putU32(out, uint32_t(t.channels));
    putU32(out, uint32_t(t.byteCount >= 0 ? t.byteCount : int64_t(t.pixels.size())));
    out.insert(out.end(), t.pixels.begin(), t.pixels.end());
}

// The file's bytes.
inline std::vector<uint8_t> write(const Shape& s) {
    std::vector<uint8_t> out;
    putFloats(out, s.outline, s.outlineBytes);
    putFloats(out, s.positions, s.positionBytes);
    putFloats(out, s.styles, s.styleBytes);
    for (float f : {s.angle, s.offset, s.length, s.left, -s.top, s.width, s.height}) putF32(out, f);
    for (float f : s.color1) putF32(out, f);
    putTexture(out, s.texture1);
    for (float f : s.color2) putF32(out, f);
    putTexture(out, s.texture2);
    return out;
}

// An axis-aligned rectangle shape from (x0, y0) to (x1, y1) in file units (y down): two triangles,
// its outline closed back to the first corner, styles filled from the gradient settings so that the
// gradient runs along x from `x0` (position 0) to `x1` (position 1).
inline Shape rectangle(float x0, float y0, float x1, float y1) {
    Shape s;
    s.outline = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
    s.positions = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
    s.left = x0;
    s.top = y0;
    s.width = x1 - x0;
    s.height = y1 - y0;
    s.offset = -x0;
    s.length = x1 - x0;
    for (size_t i = 0; i < s.positions.size(); i += 2) {
        const float x = s.positions[i], y = s.positions[i + 1];
        s.styles.insert(s.styles.end(), {(x - x0) / (x1 - x0), (y - y0) / (y1 - y0), (x - x0) / (x1 - x0), 0.0f});
    }
    return s;
}

// Writes `bytes` to `path`; false on failure.
inline bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace triwriter
