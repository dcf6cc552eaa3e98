#pragma once
// The renderer: a frame's visit adds commands; `render()` executes and empties the queues.
//
// Order within each queue: global order < 0 ascending, then 0 in insertion order, then > 0
// ascending (stable). A group command runs its nested queue at its own place. Consecutive quad and
// triangle commands batch into one draw when texture, program state (same object) and blend
// function match; a custom command, a group or a change of any of the three breaks the batch.
// Vertices are transformed to world coordinates on the CPU, so batch programs multiply by the
// projection only (u_pMatrix) and get an identity model-view. Geometry is drawn from client
// memory; buffers stay unbound. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/GLStateCache.h"
#include "engine/Mat4.h"
#include "engine/RenderCommand.h"
#include "engine/RenderCoverage.h"

namespace engine {

class SceneRunner;
class StatsOverlay;

class Renderer {
  public:
    // Most vertices (and indices) one draw takes; a larger batch is split.
    static constexpr int VBO_SIZE = 65536;
    static constexpr int INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Adds to the current queue (the innermost pushed group, else the main queue). Null is ignored.
    void addCommand(RenderCommand* command);
    // Adds to the queue `renderQueueID` (0 is the main queue; others come from group commands).
    void addCommand(RenderCommand* command, int renderQueueID);
    // Makes `renderQueueID` the current queue until the matching `popGroup`.
    void pushGroup(int renderQueueID);
    // Popping the main queue is refused (logged).
    void popGroup();
    int getCurrentRenderQueueID() const { return _groupStack.back(); }
    // Renders run so far (a render texture notices a render between its begin and end).
    uint64_t getRenderCount() const { return _renderCount; }

    // Executes every queued command (main queue, groups at their place) and empties the queues;
    // leaves GL in the resting state. May be called by hand for off-screen drawing.
    void render();
    // Drops every queued command without executing it.
    void clean();

    // Frame prologue: the resting state, the design-size projection loaded on the runner's
    // projection stack, clear colour (0, 0, 0, 1), depth 1, stencil 0, glClear of all three.
    void beginFrame();
    // The frame's render: `beginFrame`, `render`, the statistics overlay when the runner shows
    // statistics. Runs once per frame of the runner (a second call in the same frame does nothing).
    // The pixels are those of drawing every command, but work that cannot change them is left out
    // (see RenderCoverage.h): the colour clear where opaque quads overwrite the whole target, the
    // parts of the frame's leading draws that stay transparent or are overwritten later, and, where
    // the view keeps the last frame's pixels (`GLView::keepsFrameContents`), every tile whose
    // drawing is the same as in the last frame.
    void renderFrame();

    // What the last frame left out: commands planned (the leading run), left out whole, drawn
    // through scissor rectangles; whether the colour clear (over the whole target) and the depth
    // and stencil clear were left out; whether the frame kept tiles of the last one, and how many
    // of how many.
    struct CoverageStats {
        size_t planned = 0, leftOut = 0, scissored = 0;
        bool colorClearLeftOut = false, depthStencilClearLeftOut = false;
        bool reused = false;
        size_t tiles = 0, keptTiles = 0;
    };
    const CoverageStats& getCoverageStats() const { return _coverageStats; }
    // Off: every frame draws every command whole and clears everything (for comparisons). On by
    // default.
    void setCoverageEnabled(bool enabled) { _coverageEnabled = enabled; }
    bool isCoverageEnabled() const { return _coverageEnabled; }
    // Off: no frame keeps tiles of the last one (everything else left out stays left out). On by
    // default; without coverage it is off too.
    void setFrameReuseEnabled(bool enabled) { _reuseEnabled = enabled; }
    bool isFrameReuseEnabled() const { return _reuseEnabled; }

    // Statistics of the last finished render (draw calls and vertices, overlay excluded).
    size_t getDrawnBatches() const { return _lastBatches; }
    size_t getDrawnVertices() const { return _lastVertices; }
    // Counters of the render in progress; custom commands may add their own draws.
    void addDrawnBatches(size_t n) { _batches += n; }
    void addDrawnVertices(size_t n) { _vertices += n; }
    size_t getCurrentBatches() const { return _batches; }
    size_t getCurrentVertices() const { return _vertices; }

    // A triangles command with room for `vertCount` vertices and `indexCount` indices that the
    // renderer owns until the end of the next `render()` (for nodes without command storage of
    // their own). Fill the arrays, then `init` the command and add it.
    TrianglesCommand* newTransientTriangles(int vertCount, int indexCount, V3F_C4B_T2F** verts,
                                            unsigned short** indices);

    GLStateCache* getStateCache() const { return GLStateCache::getInstance(); }
    StatsOverlay* getStatsOverlay() const { return _stats.get(); }

    // The frame's start clears depth and stencil only when they may have been written since the
    // last clear of the same target (first frame, another target or size, a new context). Code
    // that turns a depth or stencil test on outside the renderer's commands says so here with the
    // framebuffer bound; a custom or group command that leaves a test on is noticed by the renderer.
    static void noteDepthStencilUse(GLuint framebuffer);

    // Returns GL to the resting state for the view of the installed scene runner (its default
    // framebuffer and viewport; framebuffer 0 and the frame size without a view).
    static void restoreRestingState();

  private:
    struct Queue;
    Queue& queue(int id);
    void visitQueue(int id);
    void processCommand(RenderCommand* command);
    void appendBatch(BatchCommand* command);
    void flush();
    void drawBatchedTriangles();
    // Draws one command alone through the scissor rectangles, the first `opaque` without blending.
    void drawScissored(BatchCommand* command, const RenderCoverage::Rect* rects, size_t count, size_t opaque);
    // The frame prologue without its clear.
    void prepareFrame();
    // Colour when `color` (only within `colorRects` when given); depth and stencil when `always` or
    // when they may have been written.
    void clearFrame(bool color, bool always, const std::vector<RenderCoverage::Rect>* colorRects = nullptr);
    // Plans the main queue's commands for the frame and clears it.
    size_t planFrame(const std::vector<RenderCommand*>& commands);
    // Reads the scissor foreign code left in force.
    void noticeForeignScissor();

    std::vector<std::unique_ptr<Queue>> _queues;
    std::vector<int> _groupStack{0};
    bool _rendering = false;
    uint64_t _renderCount = 0;

    // Pending batch (world-space vertices in client memory).
    std::vector<V3F_C4B_T2F> _verts;
    std::vector<unsigned short> _indices;
    BatchCommand* _batchMaterial = nullptr;

    size_t _batches = 0, _vertices = 0;
    size_t _lastBatches = 0, _lastVertices = 0;
    uint64_t _lastFrameRendered = UINT64_MAX;
    // Set by `renderFrame`: the main queue's leading draws are planned and the frame is cleared
    // when the main queue is visited.
    bool _planFrame = false;
    RenderCoverage _coverage;
    bool _coverageEnabled = true;
    bool _reuseEnabled = true;
    CoverageStats _coverageStats;
    bool _blendOff = false;
    // A scissor of foreign code in force while the planned commands draw (window pixels).
    bool _foreignScissor = false;
    GLint _foreignBox[4] = {0, 0, 0, 0};
    // What a planned frame was drawn into and with: the next frame keeps tiles of it only when
    // all of it is the same (and the view presented once in between).
    struct FrameKey {
        const void* view = nullptr;
        GLuint framebuffer = 0;
        int width = 0, height = 0, vx = 0, vy = 0, vw = 0, vh = 0;
        uint32_t generation = 0;
        uint64_t swaps = 0;
        float projection[16] = {};
        bool follows(const FrameKey& last) const;
    };
    struct {
        bool valid = false;
        FrameKey key;
    } _lastFrame;
    FrameKey _frameKey;
    // The planned commands are the whole frame and the view keeps its pixels.
    bool _frameComplete = false;
    // What depth and stencil were last cleared in.
    struct ClearedTarget {
        GLuint framebuffer = 0;
        int width = -1, height = -1;
        uint32_t generation = 0;
        bool operator==(const ClearedTarget& o) const {
            return framebuffer == o.framebuffer && width == o.width && height == o.height && generation == o.generation;
        }
    } _depthStencilCleared;
    void noticeDepthStencilTests();
    std::unique_ptr<StatsOverlay> _stats;

    struct Transient;
    std::vector<std::unique_ptr<Transient>> _transients;
};

// Sets up rendering on `runner` (which must have a GL view with a current context): a renderer,
// a texture cache, the built-in programs, and the frame hook that renders each frame step.
// False (logged) without a GL-ready view. Calling it again is harmless.
bool installRendering(SceneRunner* runner);
// Removes what `installRendering` added (before the runner or the context goes away).
void uninstallRendering(SceneRunner* runner);

}  // namespace engine
