/*
 * Fills in render commands where that takes the texture class, a signature or the shared queue
 * ids. The declare methods of a custom command record a footprint and a signature, which
 * RenderCoverage hashes into its screen tiles to find what changed since the last frame. Group
 * commands take their queue ids from a free list guarded by a mutex.
 */
#include "engine/RenderCommand.h"

#include <mutex>
#include <vector>

#include "engine/Signature.h"
#include "engine/Texture2D.h"

namespace engine {
namespace {

// Queue ids of live group commands; 0 is every renderer's main queue.
std::mutex g_idMutex;
std::vector<int> g_freeIds;
int g_nextId = 1;

}  // namespace

void QuadCommand::init(float globalOrder, Texture2D* texture, ProgramState* state, const BlendFunc& blend,
                       V3F_C4B_T2F_Quad* quads, size_t quadCount, const Mat4& modelView, uint32_t flags) {
    init(globalOrder, texture ? texture->getName() : 0u, state, blend, quads, quadCount, modelView, flags);
    // Set after the init by name, because setMaterial clears _texture.
    _texture = texture;
}

void TrianglesCommand::init(float globalOrder, Texture2D* texture, ProgramState* state, const BlendFunc& blend,
                            const Triangles& triangles, const Mat4& modelView, uint32_t flags) {
    init(globalOrder, texture ? texture->getName() : 0u, state, blend, triangles, modelView, flags);
    _texture = texture;
}

void CustomCommand::declareScissorChange(const Rect& rect) {
    _footprint = Footprint::SCISSOR;
    Signature sig;
    sig.addFloat(rect.origin.x).addFloat(rect.origin.y).addFloat(rect.size.width).addFloat(rect.size.height);
    _signature = sig.value();
}

void CustomCommand::declareScissorRestore() {
    _footprint = Footprint::SCISSOR;
    // A restore has no rectangle to hash, so each one declares the same fixed value.
    _signature = 0x5c155;
}

void CustomCommand::declareDrawsWithin(const Mat4& transform, const Rect& localBounds, float pixelMargin,
                                       uint64_t signature) {
    _footprint = Footprint::BOUNDED;
    _signature = signature;
    // A negative or NaN margin counts as 0.
    _pixelMargin = pixelMargin > 0 ? pixelMargin : 0;
    const float xs[2] = {localBounds.getMinX(), localBounds.getMaxX()};
    const float ys[2] = {localBounds.getMinY(), localBounds.getMaxY()};
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks x and bit 1 picks y: i = 2 gives (minX, maxY).
        float x = xs[i & 1], y = ys[i >> 1], z = 0;
        transform.transformPoint(&x, &y, &z);
        _corners[i] = Vec3(x, y, z);
    }
}

GroupCommand::GroupCommand() : RenderCommand(Type::GROUP) {
    std::lock_guard<std::mutex> lock(g_idMutex);
    if (!g_freeIds.empty()) {
        // Reuses the id freed last: with 1 and 2 taken, destroying 1 gives the next group 1, not
        // 3.
        _renderQueueID = g_freeIds.back();
        g_freeIds.pop_back();
    } else {
        _renderQueueID = g_nextId++;
    }
}

GroupCommand::~GroupCommand() {
    std::lock_guard<std::mutex> lock(g_idMutex);
    g_freeIds.push_back(_renderQueueID);
}

}  // namespace engine
