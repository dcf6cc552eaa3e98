#pragma once
// Render commands: what a node's `draw` submits to the renderer. A command belongs to its node and
// must stay alive (and unchanged) until `Renderer::render()` has run.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/Color.h"
#include "engine/Mat4.h"
#include "engine/RendererTypes.h"

namespace engine {

class ProgramState;
class Texture2D;

class RenderCommand {
  public:
    enum class Type { UNKNOWN, CUSTOM, QUAD, TRIANGLES, GROUP };

    virtual ~RenderCommand() = default;
    Type getType() const { return _type; }
    // First key of the queue order: < 0 ascending, 0 in insertion order, > 0 ascending.
    float getGlobalOrder() const { return _globalOrder; }

  protected:
    explicit RenderCommand(Type type) : _type(type) {}
    Type _type;
    float _globalOrder = 0;
};

// Calls `func` at its turn in the queue. Foreign GL code may run inside; the renderer invalidates
// its state cache afterwards and re-reads the scissor flag.
//
// What the callback does to the frame is unknown to the renderer unless the command declares it
// (after `init`, which forgets any declaration; code that never calls `init` keeps its declaration
// current itself). An undeclared command in the main queue makes the renderer draw that frame as
// given. A declaration is a promise: a command that draws elsewhere or otherwise than declared
// leaves wrong pixels on the screen.
class CustomCommand : public RenderCommand {
  public:
    enum class Footprint {
        // Anything, anywhere.
        UNKNOWN,
        // Draws no pixel; may leave a scissor rectangle in force for the commands after it (and
        // nothing else). The signature sums up that effect: the same value, the same rectangle.
        SCISSOR,
        // Draws only within the bounds (world coordinates, mapped by the projection as quads are,
        // plus a margin in pixels) and leaves no state in force; the signature sums up the drawing:
        // the same value, the same pixels. It may be left out where the renderer keeps the pixels.
        BOUNDED,
    };

    CustomCommand() : RenderCommand(Type::CUSTOM) {}
    void init(float globalOrder = 0) {
        _globalOrder = globalOrder;
        _footprint = Footprint::UNKNOWN;
    }
    // Also records the transform and flags for the callback's use.
    void init(float globalOrder, const Mat4& modelView, uint32_t flags) {
        init(globalOrder);
        _modelView = modelView;
        _flags = flags;
    }
    const Mat4& getModelView() const { return _modelView; }
    uint32_t getFlags() const { return _flags; }

    // Sets the scissor to `rect` (the same rectangle, the same effect) for the commands after it.
    void declareScissorChange(const Rect& rect);
    // Puts back the scissor state that the matching change found.
    void declareScissorRestore();
    // `localBounds` in the space that `transform` maps to world coordinates.
    void declareDrawsWithin(const Mat4& transform, const Rect& localBounds, float pixelMargin, uint64_t signature);
    Footprint getFootprint() const { return _footprint; }
    uint64_t getSignature() const { return _signature; }
    // The bounds' corners in world coordinates (BOUNDED).
    const Vec3* getBoundsCorners() const { return _corners; }
    float getPixelMargin() const { return _pixelMargin; }

    // Called when the command runs; may be empty.
    std::function<void()> func;

  protected:
    Mat4 _modelView;
    uint32_t _flags = 0;
    Footprint _footprint = Footprint::UNKNOWN;
    uint64_t _signature = 0;
    Vec3 _corners[4];
    float _pixelMargin = 0;
};

// The material fields shared by quads and triangles: they batch into one draw when texture,
// program state (pointer equality) and blend function match.
class BatchCommand : public RenderCommand {
  public:
    uint32_t getTextureName() const { return _textureName; }
    // The texture object when the command was given one (null when given a name).
    const Texture2D* getTexture() const { return _texture; }
    ProgramState* getProgramState() const { return _programState; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    const Mat4& getModelView() const { return _modelView; }
    uint32_t getFlags() const { return _flags; }

  protected:
    explicit BatchCommand(Type type) : RenderCommand(type) {}
    void setMaterial(float globalOrder, uint32_t textureName, ProgramState* state, const BlendFunc& blend,
                     const Mat4& modelView, uint32_t flags) {
        _globalOrder = globalOrder;
        _textureName = textureName;
        _texture = nullptr;
        _programState = state;
        _blendFunc = blend;
        _modelView = modelView;
        _flags = flags;
    }
    uint32_t _textureName = 0;
    // Not retained either.
    const Texture2D* _texture = nullptr;
    // Not retained: the submitting node holds it until render.
    ProgramState* _programState = nullptr;
    BlendFunc _blendFunc = BlendFunc::DISABLE;
    Mat4 _modelView;
    uint32_t _flags = 0;
};

// `count` quads in node space; transformed by `modelView` into world space when batched. The
// quads are read at render time, not copied at init. Texture name 0 draws untextured (for
// programs that sample nothing).
class QuadCommand : public BatchCommand {
  public:
    QuadCommand() : BatchCommand(Type::QUAD) {}
    void init(float globalOrder, uint32_t textureName, ProgramState* state, const BlendFunc& blend,
              V3F_C4B_T2F_Quad* quads, size_t quadCount, const Mat4& modelView, uint32_t flags = 0) {
        setMaterial(globalOrder, textureName, state, blend, modelView, flags);
        _quads = quads;
        _quadCount = quadCount;
    }
    // Same with a texture object (null: name 0).
    void init(float globalOrder, Texture2D* texture, ProgramState* state, const BlendFunc& blend,
              V3F_C4B_T2F_Quad* quads, size_t quadCount, const Mat4& modelView, uint32_t flags = 0);
    V3F_C4B_T2F_Quad* getQuads() const { return _quads; }
    size_t getQuadCount() const { return _quadCount; }

  private:
    V3F_C4B_T2F_Quad* _quads = nullptr;
    size_t _quadCount = 0;
};

// Vertices and 16-bit indices (three per triangle) in node space; not copied at init.
struct Triangles {
    V3F_C4B_T2F* verts = nullptr;
    unsigned short* indices = nullptr;
    int vertCount = 0;
    int indexCount = 0;
};

class TrianglesCommand : public BatchCommand {
  public:
    TrianglesCommand() : BatchCommand(Type::TRIANGLES) {}
    void init(float globalOrder, uint32_t textureName, ProgramState* state, const BlendFunc& blend,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags = 0) {
        setMaterial(globalOrder, textureName, state, blend, modelView, flags);
        _triangles = triangles;
    }
    void init(float globalOrder, Texture2D* texture, ProgramState* state, const BlendFunc& blend,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags = 0);
    const Triangles& getTriangles() const { return _triangles; }
    int getVertexCount() const { return _triangles.vertCount; }
    int getIndexCount() const { return _triangles.indexCount; }

  private:
    Triangles _triangles;
};

// Opens a nested queue at its place: add the command, then `renderer->pushGroup(
// cmd.getRenderQueueID())`, add the group's commands, `renderer->popGroup()`.
class GroupCommand : public RenderCommand {
  public:
    // Takes a queue id of its own for its lifetime.
    GroupCommand();
    ~GroupCommand() override;
    GroupCommand(const GroupCommand&) = delete;
    GroupCommand& operator=(const GroupCommand&) = delete;
    // Forgets the off-screen declaration.
    void init(float globalOrder = 0) {
        _globalOrder = globalOrder;
        _offscreen = false;
    }
    int getRenderQueueID() const { return _renderQueueID; }
    // Declares that the group draws only into a target of its own (binding it and restoring the
    // framebuffer, viewport and projection it found), never into the target it runs in.
    void declareOffscreen() { _offscreen = true; }
    bool isOffscreen() const { return _offscreen; }

  private:
    int _renderQueueID;
    bool _offscreen = false;
};

}  // namespace engine
