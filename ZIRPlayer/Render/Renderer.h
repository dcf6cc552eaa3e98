#pragma once
// The animation's OpenGL ES 2.0 renderer: textures of the file's bitmaps, the offscreen target
// (colour texture, depth and stencil), the client-side strip batch and the four programs. GL
// state changes go through ZIR::GL::state. Main (GL) thread only.

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZIRPlayer/FrameRenderer.h"
#include "ZIRPlayer/Math.h"
#include "ZIRPlayer/Render/GLP.h"

namespace ZIR {

class Dao;

// A GL texture of `width` x `height` RGBA pixels (`pixels` premultiplied, or null: undefined).
class Texture {
  public:
    Texture(float width, float height, const uint8_t* pixels);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    // Throws Exception ERR_MISSING when there is no GL texture.
    void bind(uint32_t unit);
    int32_t getName() const { return m_name; }
    float getWidth() const { return m_width; }
    float getHeight() const { return m_height; }

  private:
    int32_t m_name = -1;
    float m_width, m_height;
    uint32_t m_generation = 0;
};

// The offscreen target. Throws Exception ERR_CREATE for a zero size or an incomplete framebuffer.
class RenderTexture {
  public:
    RenderTexture(float width, float height);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;
    // Binds the framebuffer and sets the viewport (ERR_MISSING without a framebuffer).
    void begin();
    // Binds the saved framebuffer.
    void end();
    // Clears colour to (v, v, v, v), depth and stencil to 0; GL's clear values are put back after.
    void clear(float value);
    Texture& getTexture() { return *m_texture; }
    int32_t getFramebuffer() const { return m_fbo; }
    // True when the depth buffer is the 16-bit fallback.
    bool usesSeparateDepth() const { return m_depthRbo != -1; }

    // Test hook: make the target as if the packed depth-stencil format were missing.
    static void forceSeparateDepth(bool on);

  private:
    void generate_(float width, float height);
    void generate();
    void release();
    std::unique_ptr<Texture> m_texture;
    int32_t m_fbo = -1, m_depthStencilRbo = -1, m_depthRbo = -1;
    float m_lastClear = -1.0f;
    uint32_t m_generation = 0;
};

// Textures of the file's bitmaps by index, made on first use.
class TextureCache {
  public:
    explicit TextureCache(const Dao* dao) : m_dao(dao) {}
    // The cached texture of bitmap `index`, made by `generateTexture` on first use.
    Texture* getTextureFromDao(uint16_t index);
    // Makes the texture of bitmap `index` (premultiplied) and stores it under the index, replacing
    // an older one.
    Texture* generateTexture(uint16_t index);
    void clear() { m_textures.clear(); }
    size_t size() const { return m_textures.size(); }

  private:
    const Dao* m_dao;
    std::map<uint16_t, std::unique_ptr<Texture>> m_textures;
};

// One vertex of the batch (12 bytes).
struct DrawVertex {
    int16_t x, y, depth, matrix;
    uint8_t r, g, b, a;
};
static_assert(sizeof(DrawVertex) == 12, "vertex record");

class DrawBuffer {
  public:
    static constexpr uint32_t VERTEX_CAPACITY = 65025;
    static constexpr uint32_t MATRIX_CAPACITY = 20;
    DrawBuffer(std::function<void()> flush);
    void pushMatrix(const mat4& m);
    // `depth` 0..65535, or FrameRenderer::RUNNING_DEPTH.
    void pushVertexData(const sVec2* points, uint32_t count, const RGBA& colour, int32_t depth);
    void setDepth(uint16_t d) { m_depth = d; }
    uint16_t getDepth() const { return m_depth; }
    void incrementDepth() { m_depth = uint16_t(m_depth - 1); }
    void newFrame() { m_depth = 0; }
    void reset();
    void render() { m_flush(); }
    // Points attributes 0 (and 1 with colour) at the client-side vertices.
    void bindVertexData(bool withColor) const;
    uint32_t getVertexCount() const { return m_vertexCount; }
    const float* getMatrixData() const { return m_matrices[0].m; }
    uint32_t getMatrixCount() const { return m_matrixCount; }
    static uint32_t getMatrixBufferSize() { return MATRIX_CAPACITY; }
    // The latest matrix of the batch (the one new vertices take; identity before any push). A
    // flush keeps it as the first matrix of the next batch.
    const mat4& getLastMatrix() const;
    bool isEmpty() const { return m_vertexCount == 0; }
    const DrawVertex* getVertices() const { return m_vertices.data(); }
    // The batch lives in client memory: there is no mapped buffer to lock, unlock or prepare.
    void lock() {}
    void unlock() {}
    void prepare() {}

  private:
    std::vector<DrawVertex> m_vertices;
    mat4 m_matrices[MATRIX_CAPACITY];
    uint32_t m_vertexCount = 0;
    uint32_t m_matrixCount = 0;
    uint16_t m_depth = 0;
    std::function<void()> m_flush;
};

// One uniform bound to data; uploaded when its change number moved.
struct Uniform {
    enum _DATA_TYPE : int8_t { NONE = -1, INT = 0, FLOAT = 1, VEC2 = 2, VEC3 = 3, VEC4 = 4, MAT3 = 5, MAT4 = 6 };
    const void* data = nullptr;  // not owned
    _DATA_TYPE kind = NONE;
    GLint location = -1;  // -1: the program lacks it, never uploaded
    uint32_t count = 0;
    int32_t change = 0;
};

// Named uniforms of one shader. A uniform is bound either to caller-owned data (the `...V`
// setters) or, on a state made with slots, to the state's own slot at the uniform's location (the
// single-value setters). Each location's slot holds up to one 4x4 matrix.
class ShaderState {
  public:
    // Room for one value per uniform location below `slotCount` (0: array setters only).
    explicit ShaderState(std::shared_ptr<GLP::Shader> shader, uint32_t slotCount = 0)
        : m_shader(std::move(shader)), m_slots(slotCount) {}
    // Slot-bound uniforms point into this object.
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    // Bind `name` to `count` elements at `data` (not copied; it must outlive the binding).
    void setIntV(const std::string& name, const int32_t* data, uint32_t count) { set(name, Uniform::INT, data, count); }
    void setFloatV(const std::string& name, const float* data, uint32_t count) { set(name, Uniform::FLOAT, data, count); }
    void setVec2V(const std::string& name, const float* data, uint32_t count) { set(name, Uniform::VEC2, data, count); }
    void setVec3V(const std::string& name, const float* data, uint32_t count) { set(name, Uniform::VEC3, data, count); }
    void setVec4V(const std::string& name, const float* data, uint32_t count) { set(name, Uniform::VEC4, data, count); }
    void setMat3V(const std::string& name, const float* data, uint32_t count) { set(name, Uniform::MAT3, data, count); }
    void setMat4V(const std::string& name, const float* data, uint32_t count) { set(name, Uniform::MAT4, data, count); }

    // Copy one value into the slot of the uniform's location (count 1); uploaded at the next
    // `apply` unless the slot already held exactly this value. False, with a log line, on a state
    // without slots, for a uniform the program lacks, a location beyond the slots, or a name
    // already bound to caller data or to another kind.
    bool setInt(const std::string& name, int32_t value) { return setSlot(name, Uniform::INT, &value, 1); }
    bool setFloat(const std::string& name, float value) { return setSlot(name, Uniform::FLOAT, &value, 1); }
    bool setVec2(const std::string& name, const vec2& v) { return setSlot(name, Uniform::VEC2, &v.x, 2); }
    bool setVec3(const std::string& name, const vec3& v) { return setSlot(name, Uniform::VEC3, &v.x, 3); }
    bool setVec4(const std::string& name, const vec4& v) { return setSlot(name, Uniform::VEC4, &v.x, 4); }
    bool setMat3(const std::string& name, const mat3& m) { return setSlot(name, Uniform::MAT3, m.m, 9); }
    bool setMat4(const std::string& name, const mat4& m) { return setSlot(name, Uniform::MAT4, m.m, 16); }

    // Changes only the element count (0 keeps the uniform from being uploaded).
    void setCount(const std::string& name, uint32_t count);
    Uniform* getUniform(const std::string& name);
    void invalidateUniform(const std::string& name);
    // Uses the shader and uploads what changed. False when the shader is not usable.
    bool apply();
    GLP::Shader* getShader() const { return m_shader.get(); }
    // The slot's storage (16 words, read as ints or floats by the uniform's kind); null when
    // `slot` is not below the slot count.
    const void* getData(uint32_t slot) const { return slot < m_slots.size() ? m_slots[slot].words : nullptr; }
    uint32_t getSlotCount() const { return uint32_t(m_slots.size()); }

  private:
    union Slot {
        int32_t ints[16];
        float words[16];
    };
    void set(const std::string& name, Uniform::_DATA_TYPE kind, const void* data, uint32_t count);
    // `words` 4-byte values of `value`.
    bool setSlot(const std::string& name, Uniform::_DATA_TYPE kind, const void* value, size_t words);
    void touch(Uniform& u);
    std::shared_ptr<GLP::Shader> m_shader;
    std::map<std::string, Uniform> m_uniforms;
    std::vector<Slot> m_slots;
};

class Renderer : public FrameRenderer {
  public:
    // Texture unit of the animation's bitmaps.
    static constexpr uint32_t TEXTURE_UNIT = 1;
    // Files of the four programs.
    static const char* const TEXTURE_PROGRAM;
    static const char* const COLOR_PROGRAM;
    static const char* const STENCIL_PROGRAM;
    static const char* const FILL_PROGRAM;

    // A target of width x height pixels (truncated; ERR_CREATE when either is below 1) reading
    // bitmaps from `dao`, which outlives the renderer.
    Renderer(const Dao& dao, float width, float height);
    ~Renderer() override;

    void setProjectionMatrix(const mat4& projection) override;
    void begin() override;
    void end() override;
    void setColor() override;
    void setTexture(uint16_t bitmap, const float textureMatrix[6]) override;
    void pushMatrix(const mat4& matrix) override { m_buffer.pushMatrix(matrix); }
    void pushVertexData(const sVec2* points, uint32_t count, const RGBA& colour, int32_t depth) override;
    void setDepth(uint16_t depth) override { m_buffer.setDepth(depth); }
    void incrementDepth() override { m_buffer.incrementDepth(); }
    void maskBegin() override;
    void setAttachment(uint8_t mode) override;
    void maskEnd() override;
    void clearGLResources() override;
    void initializeGLResources() override;
    bool retainsFrames() const override { return true; }

    // Makes the render target and the four programs' states (the constructor runs it).
    void initialize();
    // Gets the four programs from the shader cache (linking each on first use) and makes their
    // uniform states, bound to the batch's matrices, the projection and the texture part matrix.
    void initializeShaders();
    // Makes `texture` current for the next polygons (flushing on a change, or when null) and
    // selects textured drawing; `setTexture(bitmap, matrix)` runs it with the file's bitmap.
    void setTexture(Texture* texture);
    // One more open mask; the first turns the stencil test on.
    void incStencilDepth();
    // One mask less: the pixels at the closing level drop back one level (a full-target quad)
    // and the stencil test goes off at 0. Throws Exception ERR_MISSING (0x4001) at depth 0.
    void decStencilDepth();
    // Records the uniform state the next flush uses (nothing is sent).
    void useProgram(ShaderState* state) { m_current = state; }
    // Uses the recorded state's program and uploads its changed uniforms; false without one.
    bool useProgram();
    ShaderState* getCurrentState() const { return m_current; }
    Texture* getCurrentTexture() const { return m_texture; }

    // Draws the batch.
    void renderBuffer();
    DrawBuffer& getBuffer() { return m_buffer; }
    // The target (null while the GL objects are released).
    RenderTexture* getTexture() const { return m_target.get(); }
    const float* getTexturePartMatrix() const { return m_textureMatrix; }
    uint32_t getDrawCalls() const { return m_drawCalls; }
    int getStencilDepth() const { return m_stencilDepth; }
    // When false, frames are interpreted but nothing is sent to GL (benchmarks).
    void setDrawingEnabled(bool on) { m_drawing = on; }

    // Target pixels that the shapes of the open masks may cover, innermost last (min > max:
    // none); a closing mask releases its level only there.
    struct PixelBounds {
        float x0 = 1, y0 = 1, x1 = 0, y1 = 0;
        bool empty() const { return x0 > x1 || y0 > y1; }
    };
    const std::vector<PixelBounds>& getMaskBounds() const { return m_maskBounds; }
    // Where the target may hold anything but transparent black: cells of DRAWN_CELL x DRAWN_CELL
    // target pixels, rows from GL row 0, 1 where the bounds of a polygon drawn since the target was
    // last cleared (or made) reach.
    static constexpr int DRAWN_CELL = 8;
    const std::vector<uint8_t>& getDrawnCells() const { return m_drawnCells; }
    int getDrawnCellsWide() const { return m_cellsWide; }
    int getDrawnCellsHigh() const { return m_cellsHigh; }

  private:
    void selectState();
    std::unique_ptr<ShaderState> makeState(const char* path, bool withColor);
    // Widens the innermost mask's bounds by the batch's vertices as the programs place them.
    void addBatchToMaskBounds();
    // Where the programs place vertex (x, y) under `placed` (projection * matrix): the target
    // pixel, after the divide by w and the viewport; false where w is not positive or the result
    // not finite (clipping decides what shows).
    bool placeOnTarget(const mat4& placed, float x, float y, float* px, float* py) const;
    // The full-target quad of the mask release, scissored to `bounds`.
    void drawFill(const PixelBounds& bounds);
    // The target holds transparent black only (cleared or made).
    void resetDrawnCells();
    // Marks the cells under the bounds of `count` points as the latest matrix places them.
    void markDrawn(const sVec2* points, uint32_t count);

    const Dao& m_dao;
    float m_width, m_height;
    mat4 m_projection;
    float m_textureMatrix[6] = {1, 0, 0, 1, 0, 0};
    int m_stencilDepth = 0;
    int m_mode = -1;
    ShaderState* m_current = nullptr;
    Texture* m_texture = nullptr;
    int32_t m_unit = int32_t(TEXTURE_UNIT);
    std::unique_ptr<RenderTexture> m_target;
    std::unique_ptr<ShaderState> m_textureState, m_colorState, m_stencilState, m_fillState;
    DrawBuffer m_buffer;
    TextureCache m_textures;
    uint32_t m_drawCalls = 0;
    bool m_drawing = true;
    bool m_inFrame = false;
    std::vector<PixelBounds> m_maskBounds;
    std::vector<uint8_t> m_drawnCells;
    int m_cellsWide = 0, m_cellsHigh = 0;
    // The full-target quad of the mask release: one buffer per GL context, shared by every
    // renderer (-1 until the first mask closes), and the context generation it belongs to.
    static int32_t m_fillVbo;
    static uint32_t m_fillGeneration;
};

// Makes GL renderers for ZIR::Core.
class GLRendererFactory : public RendererFactory {
  public:
    int getMaxTextureSize() const override;
    std::unique_ptr<FrameRenderer> createRenderer(Dao& dao, float width, float height) const override;
    static const GLRendererFactory& instance();
};

}  // namespace ZIR
