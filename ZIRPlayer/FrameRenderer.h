#pragma once
// What the frame interpreter draws through. The GL renderer implements it; NullRenderer draws
// nothing (inspection, tests, fuzzing). All calls come from the main thread, in this order per
// frame: setProjectionMatrix, begin, then runs of setColor / setTexture, pushMatrix, pushVertexData
// and the depth steps, masked layers as maskBegin, setAttachment(ATTACH_MASK), the mask shape,
// setAttachment(ATTACH_CONTENT), the content, maskEnd; finally end.

#include <cstdint>
#include <memory>

#include "ZIRPlayer/Math.h"

namespace ZIR {

class Dao;

class FrameRenderer {
  public:
    // Write masks selected by setAttachment: the mask shape (stencil only), the content (colour
    // and depth).
    static constexpr uint8_t ATTACH_MASK = 2;
    static constexpr uint8_t ATTACH_CONTENT = 5;
    // pushVertexData depth meaning: draw at the running depth, then step it down by one.
    static constexpr int32_t RUNNING_DEPTH = -1;

    virtual ~FrameRenderer() = default;

    // Projection of the next frame (the frame's box, in twentieths of a pixel, onto the target).
    virtual void setProjectionMatrix(const mat4& projection) = 0;
    // Starts a frame: target bound and cleared, running depth 0.
    virtual void begin() = 0;
    // Finishes the frame (flushes, unbinds the target). Also called after a frame failed halfway,
    // so it must cope with any state begin left.
    virtual void end() = 0;
    // The following polygons are filled with their vertex colour.
    virtual void setColor() = 0;
    // The following polygons are filled with bitmap `bitmap` of the file (an index checked against
    // the file's bitmaps), tinted by their vertex colour; `textureMatrix` are the six floats stored
    // with the fill.
    virtual void setTexture(uint16_t bitmap, const float textureMatrix[6]) = 0;
    // Transformation of the following vertices.
    virtual void pushMatrix(const mat4& matrix) = 0;
    // One polygon as a triangle strip of `count` points (at most Dao::MAX_POLYGON_VERTICES) in
    // twentieths of a pixel, coloured `colour` (premultiplied), at `depth` (0 to 65535) or at the
    // running depth (RUNNING_DEPTH).
    virtual void pushVertexData(const sVec2* points, uint32_t count, const RGBA& colour, int32_t depth) = 0;
    virtual void setDepth(uint16_t depth) = 0;
    // Steps the running depth down by one.
    virtual void incrementDepth() = 0;
    virtual void maskBegin() = 0;
    virtual void setAttachment(uint8_t mode) = 0;
    virtual void maskEnd() = 0;

    // Free and recreate the GL objects (going to the background and back).
    virtual void clearGLResources() {}
    virtual void initializeGLResources() {}
    // True when the target keeps the last frame drawn until the next `begin`, so that a frame
    // falling due again unchanged need not be drawn again.
    virtual bool retainsFrames() const { return false; }
};

// Makes the renderer of one animation.
class RendererFactory {
  public:
    virtual ~RendererFactory() = default;
    // Largest target side in pixels (the GL texture limit).
    virtual int getMaxTextureSize() const = 0;
    // A renderer with a target of width x height pixels (both >= 1) reading bitmaps from `dao`,
    // which outlives it. Throws Exception ERR_CREATE when the target cannot be made.
    virtual std::unique_ptr<FrameRenderer> createRenderer(Dao& dao, float width, float height) const = 0;
};

// Draws nothing.
class NullRenderer : public FrameRenderer {
  public:
    void setProjectionMatrix(const mat4&) override {}
    void begin() override {}
    void end() override {}
    void setColor() override {}
    void setTexture(uint16_t, const float[6]) override {}
    void pushMatrix(const mat4&) override {}
    void pushVertexData(const sVec2*, uint32_t, const RGBA&, int32_t) override {}
    void setDepth(uint16_t) override {}
    void incrementDepth() override {}
    void maskBegin() override {}
    void setAttachment(uint8_t) override {}
    void maskEnd() override {}
};

class NullRendererFactory : public RendererFactory {
  public:
    explicit NullRendererFactory(int maxTextureSize = 4096) : m_max(maxTextureSize) {}
    int getMaxTextureSize() const override { return m_max; }
    std::unique_ptr<FrameRenderer> createRenderer(Dao&, float, float) const override {
        return std::make_unique<NullRenderer>();
    }
    // A shared instance.
    static const NullRendererFactory& instance();

  private:
    int m_max;
};

}  // namespace ZIR
