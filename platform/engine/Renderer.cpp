/*
 * Collects draw commands into numbered queues, then walks them in global order, merging
 * neighbouring triangles that share a material into as few GL draws as it can. A frame goes from
 * renderFrame through render to visitQueue(0), which plans coverage, clears the target and runs
 * each command; groups recurse into their own queues. Vertices pile up in one pending batch, which
 * must be flushed before anything else touches GL. Facts noted along the way (depth or stencil
 * use, a scissor left on, the last frame's key) decide which clears and pixels the next steps may
 * leave out. Two free functions at the end attach all this to a runner and take it down again.
 */
#include "engine/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/GLView.h"
#include "engine/FontAtlas.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/SceneRunner.h"
#include "engine/SpriteFrameCache.h"
#include "engine/StatsOverlay.h"
#include "engine/TextureCache.h"

namespace engine {
namespace {

const char* kTag = "engine";

// Depth or stencil of the frame's target may hold something other than their cleared values.
bool g_depthStencilWritten = true;

}  // namespace

// Without a runner or view there is no telling whose framebuffer this is, so it counts as the
// frame's own: a needless clear costs less than a stale depth or stencil value.
void Renderer::noteDepthStencilUse(GLuint framebuffer) {
    SceneRunner* runner = SceneRunner::getInstance();
    GLView* view = runner ? runner->getGLView() : nullptr;
    if (!view || framebuffer == view->getDefaultFramebuffer()) g_depthStencilWritten = true;
}

// Looks at the state GL is in after a custom command or group: a test still enabled marks the
// buffers as written. The flag stays set until clearFrame clears them, so the early return spares
// the GL queries.
void Renderer::noticeDepthStencilTests() {
    if (g_depthStencilWritten) return;
    if (glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST)) g_depthStencilWritten = true;
}

// Holds plain pointers in the order they were added. The queue does not own its commands, so each
// must stay alive until the render that runs it is over.
struct Renderer::Queue {
    std::vector<RenderCommand*> commands;
};

// A command together with the arrays it draws from. Each one is allocated on its own, so its
// address and its buffers stay put while `_transients` grows.
struct Renderer::Transient {
    TrianglesCommand command;
    std::vector<V3F_C4B_T2F> verts;
    std::vector<unsigned short> indices;
};

Renderer::Renderer() {
    _queues.emplace_back(new Queue());
    // Room for 256 quads: 256 x 4 = 1024 vertices and 256 x 6 = 1536 indices. Larger batches just
    // grow the vectors.
    _verts.reserve(1024);
    _indices.reserve(1536);
}

Renderer::~Renderer() {
    clean();
}

// Finds a queue, making it on first use; negative ids land in the main queue 0. Asking for id 5
// when only queue 0 exists grows the list to 6 and leaves slots 1 to 4 null, which is why the
// loops over `_queues` test each entry.
Renderer::Queue& Renderer::queue(int id) {
    if (id < 0) id = 0;
    if (static_cast<size_t>(id) >= _queues.size()) _queues.resize(static_cast<size_t>(id) + 1);
    if (!_queues[static_cast<size_t>(id)]) _queues[static_cast<size_t>(id)].reset(new Queue());
    return *_queues[static_cast<size_t>(id)];
}

// Goes to the innermost open group. This needs a non-empty stack, which popGroup keeps by refusing
// to remove the last entry and clean by resetting it to the main queue.
void Renderer::addCommand(RenderCommand* command) {
    addCommand(command, _groupStack.back());
}

void Renderer::addCommand(RenderCommand* command, int renderQueueID) {
    if (!command) return;
    queue(renderQueueID).commands.push_back(command);
}

void Renderer::pushGroup(int renderQueueID) {
    _groupStack.push_back(renderQueueID);
}

void Renderer::popGroup() {
    if (_groupStack.size() <= 1) {
        logPrint(LOG_ERROR, kTag, "Renderer::popGroup: the main queue cannot be popped");
        return;
    }
    _groupStack.pop_back();
}

// Lends out a command with zeroed arrays that the renderer keeps until the current or next render
// ends, or until clean. It is not queued here: the caller fills the arrays, sets up the command
// and adds it. Negative counts are taken as 0.
TrianglesCommand* Renderer::newTransientTriangles(int vertCount, int indexCount, V3F_C4B_T2F** verts,
                                                  unsigned short** indices) {
    auto t = std::make_unique<Transient>();
    t->verts.resize(static_cast<size_t>(std::max(vertCount, 0)));
    t->indices.resize(static_cast<size_t>(std::max(indexCount, 0)));
    if (verts) *verts = t->verts.data();
    if (indices) *indices = t->indices.data();
    TrianglesCommand* cmd = &t->command;
    _transients.push_back(std::move(t));
    return cmd;
}

// Drops pending work without drawing it. Queued commands are only forgotten, while transient ones
// are destroyed, so pointers from newTransientTriangles are dead afterwards.
void Renderer::clean() {
    for (auto& q : _queues) {
        if (q) q->commands.clear();
    }
    _groupStack.assign(1, 0);
    _verts.clear();
    _indices.clear();
    _batchMaterial = nullptr;
    _transients.clear();
}

// ---- execution ------------------------------------------------------------------------------

void Renderer::render() {
    if (_rendering) {
        logPrint(LOG_ERROR, kTag, "Renderer::render: called from inside a render; ignored");
        return;
    }
    if (!_planFrame) {
        // Drawn by hand: anything but off-screen work may change the frame's pixels.
        const auto& commands = queue(0).commands;
        // A main queue of off-screen groups alone leaves the kept frame usable; a single quad, or
        // one group not marked off-screen, gives it up.
        if (std::any_of(commands.begin(), commands.end(), [](const RenderCommand* c) {
                return c->getType() != RenderCommand::Type::GROUP || !static_cast<const GroupCommand*>(c)->isOffscreen();
            }))
            _lastFrame.valid = false;
    }
    _rendering = true;
    ++_renderCount;
    _batches = 0;
    _vertices = 0;
    visitQueue(0);
    // The last triangles have no later command to push them out, so they are drawn here.
    flush();
    // Commands may remain in queues no group visited, or that were added after their queue ran.
    // They are dropped so that no pointer lasts into the next render.
    for (auto& q : _queues) {
        if (q) q->commands.clear();
    }
    // Only now is nothing left that points into these: the queues are empty and the last batch has
    // been drawn.
    _transients.clear();
    _lastBatches = _batches;
    _lastVertices = _vertices;
    restoreRestingState();
    _rendering = false;
}

void Renderer::visitQueue(int id) {
    if (id < 0 || static_cast<size_t>(id) >= _queues.size() || !_queues[static_cast<size_t>(id)]) return;
    // Take the commands out first: a group's queue may be refilled while it runs.
    std::vector<RenderCommand*> commands;
    commands.swap(_queues[static_cast<size_t>(id)]->commands);
    // Stable, so commands of equal order keep the order they were added in: orders 0, -1, 0 run as
    // the -1, then the first 0, then the second.
    std::stable_sort(commands.begin(), commands.end(), [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    });
    // Planning comes after the sort because the plan addresses commands by their index in sorted
    // order. It covers a leading run only; commands from `planned` on are drawn whole.
    size_t planned = 0;
    if (id == 0 && _planFrame) planned = planFrame(commands);
    for (size_t i = 0; i < commands.size(); ++i) {
        RenderCommand* c = commands[i];
        if (i < planned) {
            const RenderCoverage::Action action = _coverage.action(i);
            if (action == RenderCoverage::Action::SKIP) continue;
            if (action == RenderCoverage::Action::SCISSOR &&
                (c->getType() == RenderCommand::Type::QUAD || c->getType() == RenderCommand::Type::TRIANGLES)) {
                size_t n = 0, opaque = 0;
                const RenderCoverage::Rect* rects = _coverage.rects(i, &n, &opaque);
                drawScissored(static_cast<BatchCommand*>(c), rects, n, opaque);
                continue;
            }
        }
        processCommand(c);
    }
}

// True when this frame goes to the same target, with the same geometry and projection, exactly one
// swap after the last. With swap count 7 then, only 8 will do: 7 means nothing was presented in
// between, 9 that another frame was.
bool Renderer::FrameKey::follows(const FrameKey& last) const {
    return view == last.view && framebuffer == last.framebuffer && width == last.width && height == last.height &&
           vx == last.vx && vy == last.vy && vw == last.vw && vh == last.vh && generation == last.generation &&
           swaps == last.swaps + 1 && std::equal(projection, projection + 16, last.projection);
}

size_t Renderer::planFrame(const std::vector<RenderCommand*>& commands) {
    // Cleared first, so that queue 0 is planned once per frame and renderFrame can tell that the
    // planning, and with it the clear, took place.
    _planFrame = false;
    _foreignScissor = false;
    // Counts the commands up to the first that cannot be planned. If the third of four is such a
    // command, `planned` is 2, and the frame is not complete because 2 is not 4.
    size_t planned = 0;
    while (planned < commands.size() && RenderCoverage::isPlannable(commands[planned])) ++planned;
    SceneRunner* runner = SceneRunner::getInstance();
    GLView* view = runner->getGLView();
    const Rect vp = view ? view->getViewPortRect() : Rect(0, 0, GLView::DESIGN_WIDTH, GLView::DESIGN_HEIGHT);
    const Size target = view ? view->getFrameSize() : vp.size;
    const Mat4& projection = runner->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    FrameKey& key = _frameKey;
    key.view = view;
    key.framebuffer = view ? view->getDefaultFramebuffer() : 0;
    key.width = static_cast<int>(std::lround(target.width));
    key.height = static_cast<int>(std::lround(target.height));
    key.vx = static_cast<int>(std::floor(vp.origin.x));
    key.vy = static_cast<int>(std::floor(vp.origin.y));
    key.vw = static_cast<int>(std::lround(vp.size.width));
    key.vh = static_cast<int>(std::lround(vp.size.height));
    key.generation = GLStateCache::contextGeneration();
    key.swaps = view ? view->getSwapCount() : 0;
    std::copy(projection.m, projection.m + 16, key.projection);
    // Last frame's pixels can be built upon only if the view keeps them after a swap. Without a
    // view nothing is reused.
    const bool keeps = view && view->keepsFrameContents();
    _frameComplete = _coverageEnabled && keeps && planned == commands.size();
    const bool reuse = _frameComplete && _reuseEnabled && _lastFrame.valid && key.follows(_lastFrame.key);
    // With coverage off, a plan of zero commands sends everything through processCommand.
    if (!_coverageEnabled) planned = 0;
    _coverage.plan(commands.data(), planned, projection, key.vx, key.vy, key.vw, key.vh, key.width, key.height, reuse);
    // When reusing, only the rectangles the plan lists are cleared, and the rest of the target
    // keeps last frame's pixels. Otherwise the whole colour clear depends on what the plan
    // reports. Either way this must precede the first draw.
    if (reuse)
        clearFrame(true, false, &_coverage.clearRects());
    else
        clearFrame(_coverage.colorClearSeen(), !_coverageEnabled);
    _coverageStats.planned = planned;
    _coverageStats.reused = reuse;
    _coverageStats.tiles = _coverage.tileCount();
    _coverageStats.keptTiles = _coverage.keptTiles();
    for (size_t i = 0; i < planned; ++i) {
        _coverageStats.leftOut += _coverage.action(i) == RenderCoverage::Action::SKIP;
        _coverageStats.scissored += _coverage.action(i) == RenderCoverage::Action::SCISSOR;
    }
    return planned;
}

// Remembers a scissor left on by a custom command or group, so that drawScissored can stay inside
// it and put it back. The box is read only when the test is on.
void Renderer::noticeForeignScissor() {
    _foreignScissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (_foreignScissor) glGetIntegerv(GL_SCISSOR_BOX, _foreignBox);
}

// Draws one command once per rectangle. It must be alone in the batch, hence the flush first;
// drawBatchedTriangles leaves the arrays as they are, so the same vertices serve every rectangle.
void Renderer::drawScissored(BatchCommand* command, const RenderCoverage::Rect* rects, size_t count, size_t opaque) {
    flush();
    appendBatch(command);
    if (_batchMaterial && !_indices.empty()) {
        glEnable(GL_SCISSOR_TEST);
        const size_t batches = _batches, vertices = _vertices;
        for (size_t i = 0; i < count; ++i) {
            RenderCoverage::Rect r = rects[i];
            if (_foreignScissor) {
                // Within the scissor foreign code set as well.
                const int x0 = std::max(r.x, _foreignBox[0]), y0 = std::max(r.y, _foreignBox[1]);
                // Intersects the two boxes. A rectangle at 0,0 of 64 x 64 and a foreign box at
                // 32,16 of 100 x 100 leave 32,16 with 32 x 48. An empty overlap is skipped.
                const int x1 = std::min(r.x + r.w, _foreignBox[0] + _foreignBox[2]);
                const int y1 = std::min(r.y + r.h, _foreignBox[1] + _foreignBox[3]);
                if (x1 <= x0 || y1 <= y0) continue;
                r = RenderCoverage::Rect{x0, y0, x1 - x0, y1 - y0};
            }
            glScissor(r.x, r.y, r.w, r.h);
            // Opaque fragments come out the same without blending.
            _blendOff = i < opaque;
            drawBatchedTriangles();
        }
        _blendOff = false;
        // One batch in the statistics, as drawn whole.
        _batches = batches + 1;
        _vertices = vertices + _verts.size();
        if (_foreignScissor) {
            glScissor(_foreignBox[0], _foreignBox[1], _foreignBox[2], _foreignBox[3]);
        } else {
            // The resting state has the scissor off.
            glDisable(GL_SCISSOR_TEST);
        }
    }
    _verts.clear();
    _indices.clear();
    _batchMaterial = nullptr;
}

void Renderer::processCommand(RenderCommand* command) {
    switch (command->getType()) {
        case RenderCommand::Type::QUAD:
        case RenderCommand::Type::TRIANGLES:
            appendBatch(static_cast<BatchCommand*>(command));
            break;
        case RenderCommand::Type::CUSTOM: {
            // Triangles gathered so far belong beneath whatever the function draws, and need the
            // GL state as it is before the function changes it.
            flush();
            auto* custom = static_cast<CustomCommand*>(command);
            if (custom->func) custom->func();
            noticeDepthStencilTests();
            noticeForeignScissor();
            // Foreign GL code may have changed anything the cache tracks.
            GLStateCache::getInstance()->invalidate();
            break;
        }
        case RenderCommand::Type::GROUP:
            // The group may bind another framebuffer, so earlier triangles must reach the current
            // one first. Nothing is flushed after the visit: the group's last triangles may join a
            // later batch unless a custom command closes the group.
            flush();
            visitQueue(static_cast<GroupCommand*>(command)->getRenderQueueID());
            noticeDepthStencilTests();
            noticeForeignScissor();
            break;
        default:
            break;
    }
}

// Adds a command's triangles to the pending batch, drawing that batch first if texture, program
// state or blending differ. Vertices are transformed here on the CPU, which lets commands with
// different model-view matrices share one draw call.
void Renderer::appendBatch(BatchCommand* command) {
    if (_batchMaterial && (_batchMaterial->getTextureName() != command->getTextureName() ||
                           _batchMaterial->getProgramState() != command->getProgramState() ||
                           _batchMaterial->getBlendFunc() != command->getBlendFunc())) {
        flush();
    }
    const Mat4& mv = command->getModelView();
    const bool identity = mv.isIdentity();
    auto pushVertex = [&](const V3F_C4B_T2F& v) {
        // Works on a copy, so the command's own vertices stay untransformed and can be queued
        // again.
        V3F_C4B_T2F w = v;
        if (!identity) mv.transformPoint(&w.vertices.x, &w.vertices.y, &w.vertices.z);
        _verts.push_back(w);
    };

    if (command->getType() == RenderCommand::Type::QUAD) {
        auto* quad = static_cast<QuadCommand*>(command);
        const V3F_C4B_T2F_Quad* quads = quad->getQuads();
        if (!quads) return;
        for (size_t i = 0; i < quad->getQuadCount(); ++i) {
            // Quads are never split between batches. The flush resets `_batchMaterial` and empties
            // `_verts`, so the material is set and `base` taken after it, for every quad.
            if (_verts.size() + 4 > static_cast<size_t>(VBO_SIZE)) flush();
            _batchMaterial = command;
            auto base = static_cast<unsigned short>(_verts.size());
            pushVertex(quads[i].tl);
            pushVertex(quads[i].bl);
            pushVertex(quads[i].tr);
            pushVertex(quads[i].br);
            // Two triangles, tl-bl-tr and br-tr-bl, wound the same way. With 4 vertices already
            // batched, the indices become 4, 5, 6, 7, 6, 5.
            const unsigned short idx[6] = {0, 1, 2, 3, 2, 1};
            for (unsigned short k : idx) _indices.push_back(static_cast<unsigned short>(base + k));
        }
    } else {
        auto* tri = static_cast<TrianglesCommand*>(command);
        const Triangles& t = tri->getTriangles();
        if (!t.verts || !t.indices || t.vertCount <= 0 || t.indexCount <= 0) return;
        // Indices refer to the command's whole vertex array, so it has to fit in one batch; unlike
        // a run of quads it cannot be divided by flushing.
        if (t.vertCount > VBO_SIZE) {
            logPrint(LOG_ERROR, kTag, "Renderer: a triangles command of %d vertices is too large; skipped",
                     t.vertCount);
            return;
        }
        if (_verts.size() + static_cast<size_t>(t.vertCount) > static_cast<size_t>(VBO_SIZE)) flush();
        _batchMaterial = command;
        // Indices are shifted past the vertices already batched: with 100 of them, index 2 becomes
        // 102.
        auto base = static_cast<unsigned>(_verts.size());
        for (int i = 0; i < t.vertCount; ++i) pushVertex(t.verts[i]);
        for (int i = 0; i < t.indexCount; ++i) {
            unsigned short k = t.indices[i];
            if (k >= t.vertCount) k = 0;  // an index past the vertices would read foreign memory
            _indices.push_back(static_cast<unsigned short>(base + k));
        }
    }
}

// Draws the pending batch and empties it. Harmless when nothing is pending, so callers need not
// check.
void Renderer::flush() {
    drawBatchedTriangles();
    _verts.clear();
    _indices.clear();
    _batchMaterial = nullptr;
}

void Renderer::drawBatchedTriangles() {
    if (!_batchMaterial || _indices.empty()) return;
    ProgramState* state = _batchMaterial->getProgramState();
    if (!state || !state->getProgram()) {
        logPrint(LOG_ERROR, kTag, "Renderer: a batch without a program state was dropped");
        return;
    }
    GLStateCache* cache = GLStateCache::getInstance();
    // The vertex and index pointers below are addresses in client memory. With a buffer bound, GL
    // would take them as offsets into that buffer.
    cache->bindVAO(0);
    cache->bindArrayBuffer(0);
    cache->bindElementBuffer(0);
    // Identity, because appendBatch has already applied each command's model-view to its vertices.
    state->apply(Mat4::IDENTITY);
    cache->bindTexture2D(0, _batchMaterial->getTextureName());
    cache->blendFunc(_blendOff ? BlendFunc::DISABLE : _batchMaterial->getBlendFunc());
    cache->enableVertexAttribs((1u << ShaderProgram::VERTEX_ATTRIB_POSITION) |
                               (1u << ShaderProgram::VERTEX_ATTRIB_COLOR) |
                               (1u << ShaderProgram::VERTEX_ATTRIB_TEX_COORD));
    const auto* base = reinterpret_cast<const unsigned char*>(_verts.data());
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    glVertexAttribPointer(ShaderProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V3F_C4B_T2F, vertices));
    // Normalised: colour bytes 0 to 255 reach the shader as 0 to 1.
    glVertexAttribPointer(ShaderProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(V3F_C4B_T2F, colors));
    glVertexAttribPointer(ShaderProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V3F_C4B_T2F, texCoords));
    // GL has read the client arrays by the time this returns, so flush may clear them straight
    // away.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(_indices.size()), GL_UNSIGNED_SHORT, _indices.data());
    ++_batches;
    _vertices += _verts.size();
}

// ---- frames ---------------------------------------------------------------------------------

void Renderer::restoreRestingState() {
    SceneRunner* runner = SceneRunner::getInstance();
    GLView* view = runner->getGLView();
    GLuint fbo = view ? view->getDefaultFramebuffer() : 0;
    // The origin is rounded down and the size to nearest, as in planFrame, so the plan's pixels
    // match the viewport in use. An origin of 0.5 gives 0, a width of 639.6 gives 640.
    Rect vp = view ? view->getViewPortRect() : Rect(0, 0, GLView::DESIGN_WIDTH, GLView::DESIGN_HEIGHT);
    GLStateCache::getInstance()->applyRestingState(fbo, static_cast<GLint>(std::floor(vp.origin.x)),
                                                   static_cast<GLint>(std::floor(vp.origin.y)),
                                                   static_cast<GLsizei>(std::lround(vp.size.width)),
                                                   static_cast<GLsizei>(std::lround(vp.size.height)));
}

void Renderer::prepareFrame() {
    SceneRunner* runner = SceneRunner::getInstance();
    restoreRestingState();
    Size win = runner->getWinSize();
    // One unit per point, origin at the bottom left. planFrame reads this matrix back from the
    // stack, so it has to be loaded before the render.
    runner->loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION,
                       Mat4::createOrthographicOffCenter(0, win.width, 0, win.height, -1024, 1024));
}

// `color` clears the whole target, unless `colorRects` is given: then only those rectangles are
// cleared. `always` forces the depth and stencil clear, which is otherwise left out when nothing
// has written to them since this same target was last cleared.
void Renderer::clearFrame(bool color, bool always, const std::vector<RenderCoverage::Rect>* colorRects) {
    GLView* view = SceneRunner::getInstance()->getGLView();
    ClearedTarget target;
    target.framebuffer = view ? view->getDefaultFramebuffer() : 0;
    target.width = view ? static_cast<int>(std::lround(view->getFrameSize().width)) : 0;
    target.height = view ? static_cast<int>(std::lround(view->getFrameSize().height)) : 0;
    target.generation = GLStateCache::contextGeneration();
    const bool depthStencil = always || g_depthStencilWritten || !(target == _depthStencilCleared);
    if (colorRects) {
        if (color && !colorRects->empty()) {
            glClearColor(0, 0, 0, 1);
            glEnable(GL_SCISSOR_TEST);
            for (const RenderCoverage::Rect& r : *colorRects) {
                glScissor(r.x, r.y, r.w, r.h);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            // Off again before the clear below, which the scissor would otherwise cut down to the
            // last rectangle.
            glDisable(GL_SCISSOR_TEST);
        }
        // The whole target's clear is left out.
        color = false;
    }
    const GLbitfield bits = (color ? GL_COLOR_BUFFER_BIT : 0) | (depthStencil ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0);
    _coverageStats.colorClearLeftOut = !color;
    _coverageStats.depthStencilClearLeftOut = !depthStencil;
    if (!bits) return;
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1);
    glClearStencil(0);
    // glClear obeys the write masks, so both are opened for the clear and closed again after it.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClear(bits);
    glDepthMask(GL_FALSE);
    glStencilMask(0);
    if (depthStencil) {
        g_depthStencilWritten = false;
        _depthStencilCleared = target;
    }
}

// Starts a frame by hand, clearing everything regardless of earlier notes. The previous frame's
// pixels are gone after this, so they may not be reused.
void Renderer::beginFrame() {
    _lastFrame.valid = false;
    prepareFrame();
    clearFrame(true, true);
}

void Renderer::renderFrame() {
    SceneRunner* runner = SceneRunner::getInstance();
    uint64_t frame = runner->getTotalFrames();
    // Draws at most once per runner frame: a second call with the same frame count does nothing.
    if (frame == _lastFrameRendered) return;
    _lastFrameRendered = frame;
    prepareFrame();
    // The main queue's visit plans the frame and clears it.
    _planFrame = true;
    _frameComplete = false;
    _coverageStats = CoverageStats();
    render();
    // Still set when render refused to run because another render was under way; planFrame then
    // never cleared the target, so it is done here.
    if (_planFrame) {
        _planFrame = false;
        clearFrame(true, false);
    }
    // What the next frame may keep: this one, when it was all planned.
    _coverage.endFrame(_frameComplete);
    _lastFrame.valid = _frameComplete;
    _lastFrame.key = _frameKey;
    if (runner->isDisplayStats()) {
        if (!_stats) _stats.reset(new StatsOverlay());
        _stats->update(runner->getDeltaTime(), _lastBatches, _lastVertices);
        // The overlay's own draws are not counted.
        size_t batches = _lastBatches, vertices = _lastVertices;
        _stats->draw(this);
        _lastBatches = batches;
        _lastVertices = vertices;
    }
}

// ---- installation ---------------------------------------------------------------------------

bool installRendering(SceneRunner* runner) {
    if (!runner) return false;
    GLView* view = runner->getGLView();
    if (!view || !view->isOpenGLReady()) {
        logPrint(LOG_ERROR, kTag, "installRendering: the runner has no GL-ready view");
        return false;
    }
    GLStateCache::getInstance()->invalidate();
    // A repeat call with a renderer in place keeps it and adds no further purge handler; it only
    // fills in a missing texture cache, loads the default programs and restores the GL state.
    const bool fresh = runner->getRenderer() == nullptr;
    if (fresh) runner->setRenderer(new Renderer());
    if (!runner->getTextureCache()) runner->setTextureCache(new TextureCache());
    // Programs cached for an earlier context (a cache revived after uninstalling) are rebuilt.
    if (fresh) ProgramCache::getInstance()->reloadStalePrograms();
    // A failure is reported through the result but undoes nothing: renderer and texture cache stay
    // installed.
    bool ok = ProgramCache::getInstance()->loadDefaultPrograms();
    Renderer::restoreRestingState();
    if (fresh) {
        // Sprite frames first (they hold textures), glyph atlases last.
        runner->addPurgeHandler([runner] {
            // The handler stays registered after uninstallRendering, which leaves the renderer
            // null; it then does nothing.
            if (!runner->getRenderer()) return;
            SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
            if (TextureCache* tc = runner->getTextureCache()) tc->removeUnusedTextures();
            FontAtlas::removeUnusedAtlases();
        });
    }
    return ok;
}

void uninstallRendering(SceneRunner* runner) {
    if (!runner) return;
    // Sprite frames and glyph pages hold textures: they go while the context is still current.
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    FontAtlas::removeAllAtlases();
    Renderer* r = runner->getRenderer();
    // Detached before it is deleted, so nothing can reach a dying renderer through the runner. The
    // texture cache below is handled in the same order.
    runner->setRenderer(nullptr);
    delete r;
    TextureCache* tc = runner->getTextureCache();
    runner->setTextureCache(nullptr);
    if (tc) tc->release();
    ProgramCache::destroyInstance();
    // The cache may still remember names of GL objects deleted above; forgetting them makes the
    // next bind reach GL.
    GLStateCache::getInstance()->invalidate();
}

}  // namespace engine
