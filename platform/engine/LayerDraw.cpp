/*
 * Draws a colour layer as a single quad. The layer, its size and the program are checked before
 * the renderer is asked for a transient command, so an early exit leaves nothing half filled.
 * Positions and colours then go into the buffers that came with that command, and the command is
 * queued last.
 */
#include "engine/LayerDraw.h"

#include <cmath>

#include "engine/Layer.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Renderer.h"

namespace engine {
namespace {

uint8_t toByte(float f) {
    // The negated test also catches NaN, which would otherwise reach lround. In between, 0.5 gives
    // lround(127.5) = 128.
    if (!(f > 0)) return 0;
    if (f >= 1) return 255;
    return static_cast<uint8_t>(std::lround(f * 255.0f));
}

}  // namespace

void drawLayerColor(LayerColor* layer, Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!layer || !renderer) return;
    const Size& size = layer->getContentSize();
    if (!(size.width > 0) || !(size.height > 0)) return;
    ShaderProgram* program = ProgramCache::getInstance()->getProgram(SHADER_POSITION_COLOR);
    if (!program) return;
    V3F_C4B_T2F* verts = nullptr;
    unsigned short* indices = nullptr;
    TrianglesCommand* cmd = renderer->newTransientTriangles(4, 6, &verts, &indices);
    const Vec2* corners = layer->getSquareVertices();
    const Color4F* colors = layer->getSquareColors();
    for (int i = 0; i < 4; ++i) {
        verts[i].vertices = Vec3(corners[i].x, corners[i].y, 0);
        verts[i].colors = Color4B(toByte(colors[i].r), toByte(colors[i].g), toByte(colors[i].b), toByte(colors[i].a));
        verts[i].texCoords = Tex2F(0, 0);
    }
    // Corners bl, br, tl, tr.
    const unsigned short idx[6] = {0, 1, 2, 3, 2, 1};
    // The triangles share the edge 1-2, and both wind the same way: bl, br, tl, then tr, tl, br.
    for (int i = 0; i < 6; ++i) indices[i] = idx[i];
    Triangles t;
    t.verts = verts;
    t.indices = indices;
    t.vertCount = 4;
    t.indexCount = 6;
    cmd->init(layer->getGlobalZOrder(), 0u, ProgramState::getOrCreateWithProgram(program), layer->getBlendFunc(), t,
              transform, flags);
    renderer->addCommand(cmd);
}

}  // namespace engine
