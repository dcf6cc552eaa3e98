/*
 * Turns what a renderer is asked to draw into text that tests can compare, and supplies small
 * animations and temporary files to feed the player. The factory hands one shared recording to its
 * renderers, so the log can still be read from the factory after a renderer is gone. begin() must
 * come before a frame's polygons: it arms the flag by which the first polygon names the frame,
 * decoding the colour that numbered() encoded.
 */
#include "support_fixtures.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zirtest {

void RecordingRenderer::begin() {
    ++m_r->begins;
    m_firstPolygon = true;
    m_r->calls.push_back("begin");
}
void RecordingRenderer::end() {
    ++m_r->ends;
    m_r->calls.push_back("end");
}
void RecordingRenderer::setColor() { m_r->calls.push_back("color"); }
void RecordingRenderer::setTexture(uint16_t bitmap, const float m[6]) {
    m_r->calls.push_back("texture " + std::to_string(bitmap) + " m0=" + std::to_string(int(m[0])));
}
void RecordingRenderer::pushMatrix(const ZIR::mat4& m) {
    m_r->calls.push_back("matrix ty=" + std::to_string(int(m.m[13])));
}
void RecordingRenderer::pushVertexData(const ZIR::sVec2*, uint32_t count, const ZIR::RGBA& c, int32_t depth) {
    // Frame 300 has red 44 and green 1, and 44 + 256 * 1 = 300. Later polygons of the frame are
    // logged but do not name it again.
    if (m_firstPolygon) {
        m_r->frames.push_back(c.r + 256 * c.g);
        m_r->events.push_back("f" + std::to_string(c.r + 256 * c.g));
        m_firstPolygon = false;
    }
    m_r->calls.push_back("poly n=" + std::to_string(count) + " d=" + std::to_string(depth) + " c=" +
                         std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
                         std::to_string(c.a));
}
void RecordingRenderer::setDepth(uint16_t depth) { m_r->calls.push_back("depth " + std::to_string(depth)); }
void RecordingRenderer::incrementDepth() { m_r->calls.push_back("step"); }
void RecordingRenderer::maskBegin() { m_r->calls.push_back("maskBegin"); }
void RecordingRenderer::setAttachment(uint8_t mode) { m_r->calls.push_back("attach " + std::to_string(mode)); }
void RecordingRenderer::maskEnd() { m_r->calls.push_back("maskEnd"); }

std::unique_ptr<ZIR::FrameRenderer> RecordingFactory::createRenderer(ZIR::Dao&, float w, float h) const {
    // The recording is shared, so width and height are those of the renderer created last.
    recording->width = w;
    recording->height = h;
    return std::make_unique<RecordingRenderer>(recording, retains);
}

zirwriter::Animation numbered(int frames) {
    using namespace zirwriter;
    Animation a;
    a.canvasWidth = a.canvasHeight = 10;
    a.boxWidth = a.boxHeight = 10;
    a.fps = 10;
    a.polygons = {rectangle(0, 0, 200, 200)};
    for (int k = 0; k < frames; ++k) {
        a.palette.push_back(RGBA(uint8_t(k & 0xFF), uint8_t(k >> 8), 0, 255));
        a.frames.push_back(Layer::group({Layer::render(RenderProgram().color(uint16_t(k)).polygon(0))}));
    }
    return a;
}

std::string tempPath(const std::string& name) {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/zirtest-XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "/tmp";
        // The removal is registered only for a folder made here, so the fallback /tmp is never
        // deleted. Registered after dir was constructed, the handler runs before dir is destroyed.
        if (made) std::atexit([] { std::filesystem::remove_all(dir); });
    }
    return dir + "/" + name;
}

std::string writeTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::string path = tempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::string writeTemp(const zirwriter::Animation& a, const std::string& name) { return writeTemp(a.bytes(), name); }

}  // namespace zirtest
