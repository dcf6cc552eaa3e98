// Animation benchmark, headless on Mesa. A generated animation the size of a band member (canvas
// 1024 x 1024, 300 polygons, 20 matrices, 2 masks, textured and coloured runs) is played frame after
// frame into its target. Reports:
//   - the CPU cost of interpreting a frame with drawing switched off (target: under 0.1 ms);
//   - the whole frame (interpretation and GL, glFinish included) and, in the same run, the floor:
//     clearing the same target and drawing one textured quad over it (target: at most 3 x floor);
//   - a scene of 12 such nodes at 1366 x 768, all playing: the frame time (goal: 60 frames a second)
//     and, in the same run, its floor: the same targets cleared with one textured quad drawn into
//     each (goal: at most 1.15 x floor), and the process's CPU time a frame of both (every thread:
//     the software rasteriser's too).
//
//   bench_zir [--frames N]
// Exit status 0 when it ran (targets are reported, not enforced); 2 without a GL context.

#include <filesystem>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchClock.h"
#include "BenchGL.h"
#include "ZIRPlayer/Core.h"
#include "ZIRPlayer/Render/GLP.h"
#include "ZIRPlayer/Render/GLP/Sources.h"
#include "ZIRPlayer/Render/GLState.h"
#include "ZIRPlayer/Render/Player.h"
#include "ZIRPlayer/Render/Renderer.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "testing/TestDriver.h"
#include "zirwriter/ZirWriter.h"

using namespace zirwriter;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The floor's work for one target: the renderer's frame of one textured quad over the whole target.
void drawFloorQuad(ZIR::Renderer* renderer) {
    static const ZIR::sVec2 quad[4] = {{0, 0}, {0, 20480}, {20480, 0}, {20480, 20480}};
    static const float tm[6] = {1.0f / 20480, 0, 0, 1.0f / 20480, 0, 0};
    renderer->setProjectionMatrix(ZIR::ortho(0, 20480, 0, 20480, 0, -1));
    renderer->begin();
    renderer->pushMatrix(ZIR::mat4());
    renderer->setTexture(0, tm);
    renderer->pushVertexData(quad, 4, ZIR::RGBA(255, 255, 255, 255), 100);
    renderer->end();
}

Animation bandSized(int frames) {
    Animation a;
    a.canvasWidth = a.canvasHeight = 1024;
    a.boxWidth = a.boxHeight = 1024;
    a.fps = 60;
    for (int c = 0; c < 16; ++c) a.palette.push_back(RGBA(uint8_t(40 + c * 12), uint8_t(200 - c * 9), uint8_t(90 + c * 5), 255));
    a.bitmaps.push_back(checker(64, 64, RGBA(255, 255, 255, 255), RGBA(200, 120, 60, 255)));
    a.bitmaps.push_back(checker(32, 32, RGBA(90, 90, 255, 255), RGBA(255, 255, 0, 200)));
    for (int p = 0; p < 300; ++p) {
        // Eight-point strips of varied size spread over the canvas (twentieths of a pixel).
        const int16_t x = int16_t(((p * 37) % 900) * 20), y = int16_t(((p * 53) % 900) * 20);
        const int16_t w = int16_t((40 + p % 80) * 20), h = int16_t((30 + p % 60) * 20);
        std::vector<ZIR::sVec2> s;
        for (int i = 0; i < 4; ++i) {
            s.push_back({int16_t(x + w * i / 3), y});
            s.push_back({int16_t(x + w * i / 3), int16_t(y + h)});
        }
        a.polygons.push_back(s);
    }
    const TextureMatrix tm = {1.0f / 1280, 0, 0, 1.0f / 1280, 0, 0};
    for (int f = 0; f < frames; ++f) {
        for (int m = 0; m < 20; ++m) {
            a.matrices.push_back(ZIR::translate(float(((f + m) % 10) * 20), float(((f * 3 + m) % 10) * 20), 0));
        }
        std::vector<Layer> parts;
        int polygon = 0;
        for (int run = 0; run < 20; ++run) {
            RenderProgram prog(uint16_t(60000 - run * 100));
            prog.matrix(uint16_t(f * 20 + run));
            for (int i = 0; i < 14; ++i, ++polygon) {
                if (i == 0 && run % 4 == 3) prog.tinted(uint16_t(run % 2), uint16_t(run % 16), tm);
                else if (i == 0 || i == 7) prog.color(uint16_t((run + i) % 16));
                prog.polygon(uint16_t(polygon));
            }
            Layer layer = Layer::render(prog);
            if (run == 5 || run == 12) {
                layer = Layer::masked(Layer::render(RenderProgram(100).matrix(uint16_t(f * 20 + run)).color(0).polygon(uint16_t(polygon % 300))),
                                      {layer});
            }
            parts.push_back(layer);
        }
        // The remaining polygons in one last coloured run.
        RenderProgram rest(1000);
        rest.matrix(uint16_t(f * 20 + 19)).color(3);
        for (; polygon < 300; ++polygon) rest.polygon(uint16_t(polygon));
        parts.push_back(Layer::render(rest));
        a.frames.push_back(Layer::group(parts));
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    // --short: one small run, so that CI sees the program build and work; its figures mean little.
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    if (shortRun) frames = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(10, std::atoi(argv[++i]));
    }
    std::unique_ptr<engine::testing::TestDriver> gl = bench::makeGLDriver("bench_zir");
    if (!gl) return bench::kNoGLExit;
    engine::testing::TestDriver& driver = *gl;
    char tmpl[] = "/tmp/benchzir-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string root = std::string(tmpl) + "/";
    std::string error;
    if (!ZIR::GLP::writeAllGLP(root, &error)) {
        std::fprintf(stderr, "bench_zir: %s\n", error.c_str());
        return 1;
    }
    engine::FileUtils::getInstance()->setAssetRoot(root);
    const int fileFrames = 30;
    const std::string path = root + "band.zir";
    if (!bandSized(fileFrames).save(path)) return 1;
    ZIR::GL::get().forgot();

    {
        ZIR::Core core(path, 1.0f, &ZIR::GLRendererFactory::instance());
        auto* renderer = dynamic_cast<ZIR::Renderer*>(core.getRenderer());
        core.setEndAction(ZIR::Core::END_ACTION_REPEAT);
        // 1. Interpretation alone.
        renderer->setDrawingEnabled(false);
        auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i) core.seek(uint32_t(i % fileFrames));
        const double cpu = ms(Clock::now() - t0) / frames;
        renderer->setDrawingEnabled(true);
        // 2. Whole frames, and the floor on the same target.
        glFinish();
        t0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            core.seek(uint32_t(i % fileFrames));
            glFinish();
        }
        const double whole = ms(Clock::now() - t0) / frames;
        const unsigned drawCalls = renderer->getDrawCalls();
        ZIR::GL::get().forgot();
        t0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            drawFloorQuad(renderer);
            glFinish();
        }
        const double floor = ms(Clock::now() - t0) / frames;
        std::printf("frame interpretation, drawing off: %.4f ms (target < 0.1 ms)\n", cpu);
        std::printf("whole frame into 1024 x 1024 target: %.3f ms; floor (clear + one textured quad): %.3f ms; ratio %.2f (target <= 3)\n",
                    whole, floor, floor > 0 ? whole / floor : 0.0);
        std::printf("draw calls in the animation's last frame: %u\n", drawCalls);
    }

    // 3. Twelve playing nodes, and in the same run their floor: the nodes paused, each frame
    // clearing each node's target and drawing one textured quad into it, the scene shown as
    // usual. Measured in alternating batches, so that a change of machine load hits both alike.
    ZIR::GL::get().forgot();
    auto* scene = engine::Scene::create();
    driver.runner()->runWithScene(scene);
    std::vector<ZIR::Player*> players;
    for (int i = 0; i < 12; ++i) {
        ZIR::Player* p = ZIR::Player::create(path, 0.5f);
        if (!p) return 1;
        p->setScale(0.35f);
        p->setPosition(engine::Vec2(float(120 + (i % 6) * 220), float(200 + (i / 6) * 360)));
        p->setRepeat(true);
        p->play(uint32_t(i % fileFrames), ZIR::Core::ANIM_SEEK_END);
        scene->addChild(p);
        players.push_back(p);
    }
    driver.step(5);
    glFinish();
    auto floorFrame = [&] {
        for (ZIR::Player* p : players) {
            p->saveRenderState();
            drawFloorQuad(dynamic_cast<ZIR::Renderer*>(p->getCore()->getRenderer()));
            p->returnRenderState();
            // Drawn by hand: the screen must not keep what it showed of the target before.
            if (p->getMainTexture()) p->getMainTexture()->contentsChanged();
        }
        driver.step(1);
        glFinish();
    };
    const int sceneFrames = shortRun ? 20 : std::max(60, frames / 2);
    const int batch = 10;
    double playing = 0, bare = 0, playingCpu = 0, bareCpu = 0;
    for (int done = 0; done < sceneFrames; done += batch) {
        auto t = Clock::now();
        double c = bench::processCpuMs();
        for (int i = 0; i < batch; ++i) {
            driver.step(1);
            glFinish();
        }
        playing += ms(Clock::now() - t);
        playingCpu += bench::processCpuMs() - c;
        for (ZIR::Player* p : players) p->getCore()->pause();
        t = Clock::now();
        c = bench::processCpuMs();
        for (int i = 0; i < batch; ++i) floorFrame();
        bare += ms(Clock::now() - t);
        bareCpu += bench::processCpuMs() - c;
        for (ZIR::Player* p : players) p->resumeAnimation();
    }
    const int measured = (sceneFrames + batch - 1) / batch * batch;
    const double frame = playing / measured, floorMs = bare / measured;
    std::printf("12 playing nodes at 1366 x 768: %.3f ms a frame (%.1f frames a second; goal 60)\n", frame,
                frame > 0 ? 1000.0 / frame : 0.0);
    std::printf("floor (12 paused nodes, each target cleared and one textured quad drawn): %.3f ms; ratio %.2f (goal <= 1.15)\n",
                floorMs, floorMs > 0 ? frame / floorMs : 0.0);
    std::printf("CPU a frame, every thread: playing %.3f ms, floor %.3f ms; ratio %.2f\n", playingCpu / measured,
                bareCpu / measured, bareCpu > 0 ? playingCpu / bareCpu : 0.0);
    scene->removeAllChildren();
    ZIR::GLP::ShaderCache::getInstance()->clear();
    ZIR::Player::clearGLResources();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (ec) return 1;
    return 0;
}
