// Decodes arbitrary bytes as a ".tri" file at a few scales, then runs the shape queries on what
// decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effects/TriSprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (float scale : {1.0f, 0.5f, 3.0f}) {
        TriData d;
        std::string error;
        // Bytes that fail to decode end just this scale's round; the next scale tries the same
        // input with a new TriData, so nothing carries over.
        if (!parseTriData(data, size, scale, d, &error)) continue;
        // A decoded shape holds two position and four style values per vertex, so 3 vertices need
        // exactly 6 and 12. A mismatch traps before the queries below use it.
        if (d.positions.size() != size_t(d.vertexCount) * 2 || d.styles.size() != size_t(d.vertexCount) * 4) {
            __builtin_trap();
        }
        if (d.texture1.pixels.size() != size_t(d.texture1.width) * size_t(d.texture1.height) * size_t(d.texture1.channels)) {
            __builtin_trap();
        }
        std::vector<MathOperations::Collision> hits;
        collectCollisions(d, scale, MathOperations::XY{1, 2}, MathOperations::XY{-1e3f, -5}, MathOperations::XY{1e3f, 5},
                          nullptr, hits);
        (void)isInsideShape(d, scale, MathOperations::XY{0, 0}, MathOperations::XY{3, -3});
    }
    return 0;
}
