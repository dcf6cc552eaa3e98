// The game's own levels, headless at 1366 x 768 on the demo content: the main menu, then every band
// level (every band member playing) and every run level (the run going on by itself), one after
// the other in one process that was launched like the game. For each scene the frame's wall time
// (the frame step and glFinish, so the software rasteriser's work is in it) and the process's CPU
// time over that frame (every thread: the rasteriser's too), median and 95th percentile, and both
// medians as a ratio to the main menu's in the same run, and the share of the screen the renderer
// kept from the frame before (the tiles whose drawing did not change).
//
//   bench_levels [--frames N] [--warmup N] [--assets DIR] [--only NAME] [--draw-all]
//   bench_levels --short      (10 frames of the menu, band level 1 and run level 1)
//
// N frames are measured per scene (default 300, 5 s of game time) after the scene has settled
// (--warmup frames, default 60, after a band level's intro and its members' start). --only keeps
// the scenes whose name contains NAME ("band", "run 3", ...), the menu always included. The levels
// are the factories' levels 1 to 10: a level without a class of its own is measured as it plays.
// --draw-all has the renderer draw every command whole and clear everything each frame (the work
// it otherwise leaves out, for a comparison in the same conditions).
// Exit status 0 when it ran, 1 when it could not launch, 2 without a GL context.

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "BenchGL.h"
#include "GameApplication.h"
#include "band/BandBug.h"
#include "band/BandScene.h"
#include "band/MenuScene.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "ZIRPlayer/Render/Player.h"
#include "runner/RunScene.h"
#include "testing/TestDriver.h"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

struct Result {
    std::string name;
    std::string note;
    double wallMedian = 0, wallP95 = 0, cpuMedian = 0, cpuP95 = 0;
    // Share of the screen's tiles the renderer kept from the frame before, over the frames.
    double kept = 0;
};

class Bench {
  public:
    Bench(engine::testing::TestDriver& driver, int frames, int warmup)
        : _driver(driver), _frames(frames), _warmup(warmup) {}

    // Switches to the scene and lets it settle; then measures.
    Result measure(const std::string& name, engine::Scene* scene, const std::function<std::string()>& settle) {
        Result r;
        r.name = name;
        if (!scene) {
            r.note = "no scene";
            return r;
        }
        _driver.runScene(scene);
        _driver.step(2);
        if (settle) r.note = settle();
        _driver.step(_warmup);
        glFinish();
        std::vector<double> wall, cpu;
        wall.reserve(size_t(_frames));
        cpu.reserve(size_t(_frames));
        size_t tiles = 0, kept = 0;
        for (int i = 0; i < _frames; ++i) {
            const double c0 = bench::processCpuMs();
            const auto t0 = Clock::now();
            if (_driver.step(1) != 1) break;
            glFinish();
            const auto t1 = Clock::now();
            const double c1 = bench::processCpuMs();
            wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            cpu.push_back(c1 - c0);
            const engine::Renderer::CoverageStats& stats = _driver.runner()->getRenderer()->getCoverageStats();
            tiles += stats.tiles;
            kept += stats.keptTiles;
        }
        r.kept = tiles ? double(kept) / double(tiles) : 0;
        r.wallMedian = percentile(wall, 0.5);
        r.wallP95 = percentile(wall, 0.95);
        r.cpuMedian = percentile(cpu, 0.5);
        r.cpuP95 = percentile(cpu, 0.95);
        if (int(wall.size()) < _frames) r.note += (r.note.empty() ? "" : "; ") + std::string("stopped early");
        return r;
    }

    // Waits for the band level's intro to end, then touches every member until each plays.
    std::string startBand(engine::Scene* scene) {
        auto* level = scene ? dynamic_cast<BandScene*>(scene->getChildByName("bandLayer")) : nullptr;
        if (!level) return "no band layer";
        bool introSeen = false;
        for (int i = 0; i < 60 * 15; ++i) {
            ZIR::Player* intro = level->getVazuraIntro();
            const bool showing = intro && intro->isVisible();
            introSeen = introSeen || showing;
            // Level 1 has no intro; the others start it after a second.
            if (i >= 90 && !showing && (introSeen || level->getLevelNum() == 1 || !intro)) break;
            _driver.step(1);
        }
        const std::vector<BandBug*>& members = level->getBandMembers();
        size_t playing = 0;
        for (int round = 0; round < 20; ++round) {
            playing = 0;
            for (BandBug* member : members) {
                const BandBug::State s = member->getState();
                if (s == BandBug::Playing) {
                    ++playing;
                } else if (s != BandBug::Starting) {
                    member->simulateTouchBegan();
                }
            }
            if (playing == members.size()) break;
            _driver.step(30);
        }
        return std::to_string(playing) + " of " + std::to_string(members.size()) + " members playing";
    }

  private:
    engine::testing::TestDriver& _driver;
    int _frames;
    int _warmup;
};

void print(const Result& r, const Result& menu) {
    const double wallRatio = menu.wallMedian > 0 ? r.wallMedian / menu.wallMedian : 0;
    const double cpuRatio = menu.cpuMedian > 0 ? r.cpuMedian / menu.cpuMedian : 0;
    std::printf("%-8s %9.2f %9.2f %9.2f %9.2f %7.2f %7.2f %6.0f%%  %s\n", r.name.c_str(), r.wallMedian, r.wallP95,
                r.cpuMedian, r.cpuP95, wallRatio, cpuRatio, 100 * r.kept, r.note.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    int warmup = 60;
    std::string assets = VQ_DEMO_ASSETS;
    std::string only;
    bool drawAll = false;
    // --short: one small run, so that CI sees the program build and work; its figures mean little.
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    if (shortRun) {
        frames = 10;
        warmup = 0;
    }
    for (int i = shortRun ? 2 : 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--draw-all") {
            drawAll = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "bench_levels: %s needs a value\n", option.c_str());
            return 1;
        }
        const char* value = argv[++i];
        if (option == "--frames") {
            frames = std::max(10, std::atoi(value));
        } else if (option == "--warmup") {
            warmup = std::max(0, std::atoi(value));
        } else if (option == "--assets") {
            assets = value;
        } else if (option == "--only") {
            only = value;
        } else {
            std::fprintf(stderr, "bench_levels: unknown option %s\n", option.c_str());
            return 1;
        }
    }
    if (!std::filesystem::exists(assets + "/TovoInfo.plist")) {
        std::fprintf(stderr, "bench_levels: no demo content in %s\n", assets.c_str());
        return 1;
    }
    if (!std::getenv("VQ_LOG_LEVEL")) engine::setLogLevel(engine::LOG_ERROR);

    std::unique_ptr<engine::testing::TestDriver> gl = bench::makeGLDriver("bench_levels");
    if (!gl) return bench::kNoGLExit;
    engine::testing::TestDriver& driver = *gl;
    if (!engine::FileUtils::getInstance()->setAssetRoot(assets + "/")) {
        std::fprintf(stderr, "bench_levels: cannot use %s\n", assets.c_str());
        return 1;
    }
    // Launched as the game launches, with the main menu as the first scene.
    GameApplication::setFirstSceneFactory([] { return MenuScene::scene(false); });
    GameApplication* app = GameApplication::create();
    if (!app || !app->applicationDidFinishLaunching()) {
        std::fprintf(stderr, "bench_levels: the game did not launch\n");
        return 1;
    }
    driver.step(60);
    if (drawAll) driver.runner()->getRenderer()->setCoverageEnabled(false);

    Bench bench(driver, frames, warmup);
    std::printf("%d frames a scene at 1366 x 768%s; times in ms a frame; ratios of the medians to the menu's\n", frames,
                drawAll ? ", every command drawn whole" : "");
    std::printf("%-8s %9s %9s %9s %9s %7s %7s %7s\n", "scene", "wall med", "wall p95", "cpu med", "cpu p95", "wall/m",
                "cpu/m", "kept");
    const Result menu = bench.measure("menu", MenuScene::scene(false), nullptr);
    print(menu, menu);
    const auto wanted = [&](const std::string& name) {
        if (shortRun) return name == "band 1" || name == "run 1";
        return only.empty() || name.find(only) != std::string::npos;
    };
    for (int level = 1; level <= 10; ++level) {
        const std::string name = "band " + std::to_string(level);
        if (!wanted(name)) continue;
        engine::Scene* scene = BandScene::scene(level);
        print(bench.measure(name, scene, [&bench, scene] { return bench.startBand(scene); }), menu);
    }
    for (int level = 1; level <= 10; ++level) {
        const std::string name = "run " + std::to_string(level);
        if (!wanted(name)) continue;
        print(bench.measure(name, RunScene::scene(level, 1), nullptr), menu);
    }

    GameApplication::setFirstSceneFactory(nullptr);
    GameApplication::destroyInstance();
    return 0;
}
