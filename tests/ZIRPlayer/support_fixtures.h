#pragma once
// Shared fixtures of the animation tests: a renderer that records what it is asked to draw, and
// small animations whose frames say which frame they are.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZIRPlayer/Dao.h"
#include "ZIRPlayer/FrameRenderer.h"
#include "zirwriter/ZirWriter.h"

namespace zirtest {

// Every call as one short line ("begin", "color", "poly 3 d-1 c=5,0,0,255", ...), and the
// file frames drawn in order (from the red channel of the first polygon of each frame).
struct Recording {
    std::vector<std::string> calls;
    std::vector<int> frames;
    // Frames drawn ("f3") interleaved with whatever the tests' callbacks add.
    std::vector<std::string> events;
    int begins = 0, ends = 0;
    float width = 0, height = 0;
    int clears = 0, inits = 0;
};

class RecordingRenderer : public ZIR::FrameRenderer {
  public:
    explicit RecordingRenderer(std::shared_ptr<Recording> r, bool retains = false)
        : m_r(std::move(r)), m_retains(retains) {}
    void setProjectionMatrix(const ZIR::mat4&) override {}
    void begin() override;
    void end() override;
    void setColor() override;
    void setTexture(uint16_t bitmap, const float m[6]) override;
    void pushMatrix(const ZIR::mat4& m) override;
    void pushVertexData(const ZIR::sVec2* points, uint32_t count, const ZIR::RGBA& colour, int32_t depth) override;
    void setDepth(uint16_t depth) override;
    void incrementDepth() override;
    void maskBegin() override;
    void setAttachment(uint8_t mode) override;
    void maskEnd() override;
    void clearGLResources() override { ++m_r->clears; }
    void initializeGLResources() override { ++m_r->inits; }
    bool retainsFrames() const override { return m_retains; }

  private:
    std::shared_ptr<Recording> m_r;
    bool m_retains;
    bool m_firstPolygon = false;
};

class RecordingFactory : public ZIR::RendererFactory {
  public:
    explicit RecordingFactory(int maxTextureSize = 4096) : m_max(maxTextureSize) {}
    int getMaxTextureSize() const override { return m_max; }
    std::unique_ptr<ZIR::FrameRenderer> createRenderer(ZIR::Dao&, float w, float h) const override;
    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    // Renderers that keep their last frame, as the GL renderer does.
    bool retains = false;

  private:
    int m_max;
};

// `frames` frames; frame k fills polygon 0 with palette colour k, whose red channel is k
// (green k / 256). fps 10, canvas and box 10 x 10.
zirwriter::Animation numbered(int frames);

// A fresh path in the test's temporary folder.
std::string tempPath(const std::string& name);
// Writes the animation there and returns the path.
std::string writeTemp(const zirwriter::Animation& a, const std::string& name);
std::string writeTemp(const std::vector<uint8_t>& bytes, const std::string& name);

}  // namespace zirtest
