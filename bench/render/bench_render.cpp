// Rendering benchmark: a scene of 2,000 moving sprites from one sheet and 50 labels at 1366 x 768,
// rendered headless on Mesa. Reports draw calls per frame, the CPU time of the engine's own frame
// work (visit and queueing, plus render(), which sorts, batches and hands the batches to the driver,
// minus the driver's own share, measured by drawing the frame's vertices again alone), and the
// whole frame time including glFinish.
//
//   bench_render [--frames N] [--sprites N] [--labels N]
//
// Exit status 0 when it ran (targets are reported, not enforced); 2 when no GL context exists.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/GLStateCache.h"
#include "engine/HeadlessGLView.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/RendererTypes.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "testing/TestDriver.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

// The double representation keeps fractions: a span of 1,250 microseconds gives 1.25, where a cast
// to whole milliseconds would give 1.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Samples of one measured quantity in milliseconds, one per recorded frame. With no samples, both
// figures come out as 0 rather than dividing by zero or reading an empty vector.
struct Stats {
    std::vector<double> v;
    double mean() const {
        double s = 0;
        for (double x : v) s += x;
        return v.empty() ? 0 : s / static_cast<double>(v.size());
    }
    double pct(double p) const {
        if (v.empty()) return 0;
        // Sorts a copy, so the samples stay in frame order and the method can be const.
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        // Picks a stored sample, with no interpolation: of 300 samples, p 0.95 takes index 285,
        // and of 10 it takes index 9, the largest. The min keeps p = 1 inside the vector.
        return s[std::min(s.size() - 1, static_cast<size_t>(p * static_cast<double>(s.size())))];
    }
};

// A 256 x 256 sheet of 16 frames of 64 x 64, each a different colour with a border.
bool writeSheet(const std::string& dir) {
    const int W = 256;
    std::vector<unsigned char> px(static_cast<size_t>(W) * W * 4);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            // Frames are numbered along the rows, four to a row: pixel (70, 130) lies in column 1
            // of row 2, so it belongs to frame 9. The plist below must use the same numbering.
            const int f = (y / 64) * 4 + x / 64;
            // Two pixels on each side: offsets 0, 1, 62 and 63 within a frame.
            const bool border = x % 64 < 2 || y % 64 < 2 || x % 64 > 61 || y % 64 > 61;
            unsigned char* p = &px[(static_cast<size_t>(y) * W + x) * 4];
            // The factors keep every channel within a byte for f up to 15: red ends at 235, green
            // at 65, and blue is reduced by the remainder.
            p[0] = border ? 255 : static_cast<unsigned char>(40 + f * 13);
            p[1] = border ? 255 : static_cast<unsigned char>(200 - f * 9);
            p[2] = border ? 255 : static_cast<unsigned char>((f * 67) % 255);
            p[3] = 255;
        }
    Image image;
    // The file name is appended directly, so dir has to end with a separator. The plist names this
    // same file as its texture.
    if (!image.initWithRawData(px.data(), px.size(), W, W, true) || !image.saveToFile(dir + "bench_sheet.png"))
        return false;
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>";
    for (int f = 0; f < 16; ++f) {
        char buf[256];
        // The longest entry, with two-digit frame numbers and three-digit offsets, is under 200
        // characters, so the buffer holds it. Frame 9 gets the origin {64,128}.
        std::snprintf(buf, sizeof buf,
                      "<key>f%d</key><dict><key>frame</key><string>{{%d,%d},{64,64}}</string><key>offset</key>"
                      "<string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key><string>{64,64}"
                      "</string></dict>",
                      f, (f % 4) * 64, (f / 4) * 64);
        xml += buf;
    }
    xml += "</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key>"
           "<string>bench_sheet.png</string></dict></dict></plist>";
    return FileUtils::getInstance()->writeStringToFile(xml, dir + "bench_sheet.plist");
}

// The driver's share of render(): the frame's own world-space vertices (sprite quads, then label
// glyph quads) drawn again from client memory with the same textures and blending, each draw timed
// until its call returns (llvmpipe shades and bins vertices inside the call).
struct Replay {
    std::vector<V3F_C4B_T2F> verts;
    // Indices are 16 bits wide and count from the start of this Replay's own vertices; the default
    // 2,000 sprites need 8,000 vertices.
    std::vector<unsigned short> indices;
    GLuint texture = 0;
    BlendFunc blend;
};

// Appends one quad as four vertices and six indices. The matrix is applied here on the CPU, which
// is why replayDraws can use an identity transform.
void addQuad(Replay& r, const Mat4& m, const V3F_C4B_T2F_Quad& q) {
    const auto base = static_cast<unsigned short>(r.verts.size());
    for (const V3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
        // A copy, so the node's own quad keeps its local coordinates while this one is transformed
        // in place.
        V3F_C4B_T2F w = *v;
        m.transformPoint(&w.vertices.x, &w.vertices.y, &w.vertices.z);
        r.verts.push_back(w);
    }
    // Two triangles sharing the diagonal from bottom left to top right, both with the same
    // winding. The second quad of a Replay has base 4 and gets 4, 5, 6, 7, 6, 5.
    for (unsigned short k : {0, 1, 2, 3, 2, 1}) r.indices.push_back(static_cast<unsigned short>(base + k));
}

double replayDraws(const std::vector<Replay>& draws) {
    GLStateCache* cache = GLStateCache::getInstance();
    ProgramState* state =
        ProgramState::getOrCreateWithProgram(ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE_COLOR));
    state->apply(Mat4::IDENTITY);
    // Binary 111: attributes 0, 1 and 2, the three that are pointed at the vertex data below.
    cache->enableVertexAttribs(7);
    double total = 0;
    for (const Replay& r : draws) {
        cache->bindTexture2D(0, r.texture);
        cache->blendFunc(r.blend);
        // A real address, not a buffer offset. GL reads it that way only while no buffer object is
        // bound to GL_ARRAY_BUFFER, and the index pointer depends likewise on
        // GL_ELEMENT_ARRAY_BUFFER.
        const auto* base = reinterpret_cast<const unsigned char*>(r.verts.data());
        const GLsizei stride = sizeof(V3F_C4B_T2F);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(V3F_C4B_T2F, vertices));
        // GL_TRUE scales the colour bytes from 0..255 to 0..1 for the shader.
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + offsetof(V3F_C4B_T2F, colors));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, base + offsetof(V3F_C4B_T2F, texCoords));
        // The clock starts after the binding and pointer calls, so only the draw call itself
        // counts as the driver's share.
        const auto t0 = Clock::now();
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.indices.size()), GL_UNSIGNED_SHORT, r.indices.data());
        total += ms(Clock::now() - t0);
    }
    // Outside the total: it drains the replay's pending work so that none of it spills into the
    // next frame's timings.
    glFinish();
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300, spriteCount = 2000, labelCount = 50;
    // --short: one small run, so that CI sees the program build and work; its figures mean little.
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    if (shortRun) frames = 10;
    // Options are read as name and value pairs; an unknown name is skipped together with its
    // value. Text that is no number reads as 0, which the max turns into 1 for frames, so there is
    // at least one sample to report.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames")) frames = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--sprites")) spriteCount = std::max(0, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--labels")) labelCount = std::max(0, std::atoi(argv[i + 1]));
    }
    if (!HeadlessGLView::isAvailable()) {
        std::fprintf(stderr, "bench_render: no EGL display (surfaceless GL ES 2); nothing measured\n");
        return 2;
    }
    testing::TestDriver::Options options;
    options.gl = true;
    testing::TestDriver driver(options);
    // A display may exist and making the context still fail, so this is tested separately, with
    // the same exit status.
    if (!driver.hasGL()) {
        std::fprintf(stderr, "bench_render: no GL context could be made\n");
        return 2;
    }
    const std::string dir = driver.writablePath();
    // The order matters: the cache reads the plist just written, and the sprites below look up
    // their frames by the names f0 to f15.
    if (!writeSheet(dir) || !SpriteFrameCache::getInstance()->addSpriteFramesWithFile(dir + "bench_sheet.plist")) {
        std::fprintf(stderr, "bench_render: cannot write the sheet\n");
        return 1;
    }
    Scene* scene = Scene::create();
    std::vector<Sprite*> sprites;
    // A fixed seed, so the scene does not change from one run to the next and results can be
    // compared.
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value from 0 up to but not including 1; 24 bits
        // fit a float exactly.
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < spriteCount; ++i) {
        // All 16 frames come from one texture, which is what lets the sprites share a batch.
        Sprite* s = Sprite::createWithSpriteFrameName("f" + std::to_string(i % 16));
        if (!s) return 1;
        s->setPosition(Vec2(rnd() * 1366, rnd() * 768));
        s->setScale(0.25f + rnd() * 0.5f);
        s->setRotation(rnd() * 360);
        scene->addChild(s);
        sprites.push_back(s);
    }
    std::vector<Label*> labels;
    for (int i = 0; i < labelCount; ++i) {
        Label* l = Label::createWithSystemFont("Label number " + std::to_string(i), "Sans", 20);
        if (!l) return 1;
        labels.push_back(l);
        // Five columns 260 apart and rows 70 apart: label 49 lands at (1140, 670), still on the
        // screen.
        l->setPosition(Vec2(100 + (i % 5) * 260, 40 + (i / 5) * 70));
        // Order 1 puts the labels after the sprites, the order in which the replay draws them too.
        scene->addChild(l, 1);
    }
    driver.runScene(scene);
    driver.step(5);

    Renderer* renderer = driver.runner()->getRenderer();
    Stats visit, render, whole, step, driverShare;
    size_t batches = 0, vertices = 0;
    // The first 20 passes are warm-up and are left out of the samples.
    for (int f = 0; f < frames + 20; ++f) {
        // Motion, so every sprite's transform is dirty each frame.
        for (size_t i = 0; i < sprites.size(); ++i) {
            Sprite* s = sprites[i];
            s->setRotation(s->getRotation() + 1.0f);
            // Odd sprites drift right and even ones left, half a pixel a pass, so 160 pixels over
            // the default 320 passes.
            s->setPositionX(s->getPositionX() + ((i & 1) ? 0.5f : -0.5f));
        }
        const auto t0 = Clock::now();
        // Between t0 and t1, so the cost of beginFrame counts in the whole frame but not in the
        // visit time.
        renderer->beginFrame();
        const auto t1 = Clock::now();
        scene->visit(renderer, Mat4::IDENTITY, 0);
        const auto t2 = Clock::now();
        renderer->render();
        const auto t3 = Clock::now();
        // Waits until the drawing is really done. This wait belongs to the whole frame only, as
        // render's time ends at t3.
        glFinish();
        const auto t4 = Clock::now();
        // The runner's own frame step (its render included), for comparison.
        const auto s0 = Clock::now();
        // Draws the same poses a second time, since the sprites move once per pass.
        driver.step(1);
        glFinish();
        const auto s1 = Clock::now();
        if (f < 20) continue;
        visit.v.push_back(ms(t2 - t1));
        render.v.push_back(ms(t3 - t2));
        whole.v.push_back(ms(t4 - t0));
        step.v.push_back(ms(s1 - s0));
        // Overwritten on each pass, so the report shows the last frame's counts, not a mean.
        batches = renderer->getDrawnBatches();
        vertices = renderer->getDrawnVertices();
        // The same frame's draws replayed alone (a copy of its vertices; the scene stands still).
        std::vector<Replay> draws(2);
        // The first sprite's texture and blending stand for all, since every sprite uses the one
        // sheet. Without sprites this draw has no indices.
        draws[0].texture = sprites.empty() ? 0 : sprites[0]->getTexture()->getName();
        draws[0].blend = sprites.empty() ? BlendFunc::ALPHA_PREMULTIPLIED : sprites[0]->getBlendFunc();
        for (Sprite* s : sprites) addQuad(draws[0], s->getNodeToWorldTransform(), s->getQuad());
        draws[1].texture = draws[0].texture;
        draws[1].blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        for (Label* l : labels) {
            // Glyph rectangles are in the label's own space, so one matrix serves the whole label.
            // Ten rectangles add 40 vertices and 60 indices.
            const Mat4 m = l->getNodeToWorldTransform();
            for (const Rect& g : l->getGlyphRects()) {
                V3F_C4B_T2F_Quad q;
                q.bl.vertices = Vec3(g.getMinX(), g.getMinY(), 0);
                q.br.vertices = Vec3(g.getMaxX(), g.getMinY(), 0);
                q.tl.vertices = Vec3(g.getMinX(), g.getMaxY(), 0);
                q.tr.vertices = Vec3(g.getMaxX(), g.getMaxY(), 0);
                addQuad(draws[1], m, q);
            }
        }
        driverShare.v.push_back(replayDraws(draws));
        // The replay set program, texture, blending and attributes outside the renderer, so the
        // state is put back before the next beginFrame.
        Renderer::restoreRestingState();
    }
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("bench_render: %d sprites from one sheet, %d labels, 1366 x 768 headless (%s), %d frames\n",
                spriteCount, labelCount, vendor ? vendor : "?", frames);
    std::printf("  draw calls per frame          %zu (target: at most 3 for the sprites)\n", batches);
    std::printf("  vertices per frame            %zu\n", vertices);
    std::printf("  visit + queue (CPU)           mean %.3f ms  p50 %.3f  p95 %.3f\n", visit.mean(), visit.pct(0.5),
                visit.pct(0.95));
    std::printf("  render: sort, batch, submit   mean %.3f ms  p50 %.3f  p95 %.3f\n", render.mean(), render.pct(0.5),
                render.pct(0.95));
    std::printf("  of which the driver's draws   mean %.3f ms (the frame's vertices replayed alone)\n",
                driverShare.mean());
    // Each series has one sample per recorded frame, so the means can be subtracted directly: 1.2
    // + 2.0 - 1.5 gives 1.7 ms. As the replay is a separate run, the result is an estimate.
    std::printf("  engine frame work (CPU)       mean %.3f ms (visit + render - driver; target: at most 2 ms)\n",
                visit.mean() + render.mean() - driverShare.mean());
    std::printf("  whole frame with glFinish     mean %.3f ms  p50 %.3f  p95 %.3f\n", whole.mean(), whole.pct(0.5),
                whole.pct(0.95));
    std::printf("  runner frame step + glFinish  mean %.3f ms  p50 %.3f  p95 %.3f\n", step.mean(), step.pct(0.5),
                step.pct(0.95));
    // The caches are emptied while the driver, and with it the GL context, is still alive; it is
    // destroyed when main returns.
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    FontAtlas::removeAllAtlases();
    return 0;
}
