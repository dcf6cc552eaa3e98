// The host order, run in-process with an application of the test's own (this program defines the
// creation and destroy hooks, replacing the demo's): creation hook, context attributes, the view
// made and installed, launch, then background/foreground pairs from a script; at exit the destroy
// hook. Also: a launch that fails stops the host with a failure.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Host.h"
#include "HostInput.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/EventTouch.h"
#include "engine/GLView.h"
#include "engine/HeadlessGLView.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "support_run.h"

using namespace engine;

namespace {

std::vector<std::string> g_calls;
bool g_launchResult = true;
bool g_recordClock = false;

class OrderApp : public Application {
  public:
    void initGLContextAttrs() override {
        g_calls.push_back(std::string("attrs view=") + (SceneRunner::getInstance()->getGLView() ? "yes" : "no"));
        GLContextAttrs attrs;
        attrs.stencilBits = 8;
        attrs.depthBits = 24;
        GLView::setGLContextAttrs(attrs);
    }
    bool applicationDidFinishLaunching() override {
        SceneRunner* runner = SceneRunner::getInstance();
        GLView* view = runner->getGLView();
        g_calls.push_back(std::string("launch view=") + (view && view->isOpenGLReady() ? "gl" : "none") +
                          " renderer=" + (runner->getRenderer() ? "yes" : "no") + " lang=" + getCurrentLanguageCode() +
                          " dpi=" + std::to_string(Device::getDPI()));
        // The game asking for a view gets the host's.
        GLView* asked = GLView::create("game");
        g_calls.push_back(std::string("create gives host view=") + (asked == view ? "yes" : "no"));
        if (g_recordClock) g_calls.push_back("launch clock=" + std::to_string(Device::currentTime()));
        if (g_launchResult) {
            Scene* scene = Scene::create();
            auto* listener = EventListenerTouchOneByOne::create();
            listener->onTouchBegan = [](Touch* t, Event*) {
                const Vec2 p = t->getLocation();
                g_calls.push_back("touch frame=" + std::to_string(SceneRunner::getInstance()->getTotalFrames()) +
                                  " at " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
                return true;
            };
            runner->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
            runner->runWithScene(scene);
        }
        return g_launchResult;
    }
    void applicationDidEnterBackground() override {
        g_calls.push_back("background frame=" + std::to_string(SceneRunner::getInstance()->getTotalFrames()));
    }
    void applicationWillEnterForeground() override {
        g_calls.push_back("foreground frame=" + std::to_string(SceneRunner::getInstance()->getTotalFrames()));
    }
};

OrderApp* g_app = nullptr;

}  // namespace

extern "C" void vq_app_create() {
    g_calls.push_back("create");
    g_app = new OrderApp();
}

extern "C" void vq_app_destroy() {
    g_calls.push_back("destroy");
    delete g_app;
    g_app = nullptr;
}

class HostOrder : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HeadlessGLView::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
        g_calls.clear();
        g_launchResult = true;
        g_recordClock = false;
        std::filesystem::create_directories(_dir.file("assets"));
    }
    host::Options options(const std::string& script, std::vector<std::string> more = {}) {
        host::Options o;
        std::string error;
        std::vector<std::string> args = {"--headless", "--no-jvm", "--assets", _dir.file("assets"), "--writable",
                                         _dir.file("w"), "--frames", "10", "--lang", "es_MX", "--dpi", "240",
                                         "--script", _dir.write("s.txt", script)};
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_TRUE(host::parseOptions(args, o, error)) << error;
        return o;
    }
    hosttest::TempDir _dir;
};

TEST_F(HostOrder, HooksRunInTheHostOrder) {
    std::string cwd = std::filesystem::current_path().string();
    host::Host h(options("3 background\n6 foreground\n8 background\n9 foreground\n"), "/nonexistent");
    EXPECT_EQ(h.run(), host::kExitOk);
    std::filesystem::current_path(cwd);
    // Background at frame 3 is delivered before the third step: two frames have run. The game's
    // own hooks here keep the frame loop going, so frames go on counting in the background.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "attrs view=no",
                                                 "launch view=gl renderer=yes lang=es_MX dpi=240",
                                                 "create gives host view=yes", "background frame=2",
                                                 "foreground frame=5", "background frame=7", "foreground frame=8",
                                                 "destroy"}));
    EXPECT_EQ(h.result().frames, 10);
    EXPECT_TRUE(h.result().headless);
    // Everything the run made is gone.
    EXPECT_EQ(Application::getInstance(), nullptr);
}

TEST_F(HostOrder, FailedLaunchStopsTheHost) {
    g_launchResult = false;
    std::string cwd = std::filesystem::current_path().string();
    host::Host h(options(""), "/nonexistent");
    EXPECT_EQ(h.run(), host::kExitFailure);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(h.result().frames, 0);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.back(), "destroy");
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "create"), 1);
}

// A program's frame hook sees every frame: it plays input before the step (which the scene gets
// in that step), reads the fixed clock, and ends the run from its after-step call.
class ClockAndTouchHook : public host::FrameHook {
  public:
    void beforeStep(long frame, host::HostInput& input) override {
        clocks.push_back(Device::currentTime());
        if (frame == 4) input.touch(host::HostInput::Phase::BEGIN, 1, 683, 384);
        if (frame == 5) input.touch(host::HostInput::Phase::END, 1, 683, 384);
    }
    bool afterStep(long frame, GLView* view) override {
        afterFrames.push_back(frame);
        EXPECT_NE(view, nullptr);
        return frame < 6;
    }
    std::vector<double> clocks;
    std::vector<long> afterFrames;
};

TEST_F(HostOrder, AFrameHookPlaysInputReadsTheFixedClockAndEndsTheRun) {
    g_recordClock = true;
    std::string cwd = std::filesystem::current_path().string();
    host::Host h(options("", {"--clock", "1700000000"}), "/nonexistent");
    ClockAndTouchHook hook;
    h.setFrameHook(&hook);
    EXPECT_EQ(h.run(), host::kExitOk);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(h.result().frames, 6);
    EXPECT_EQ(hook.afterFrames, (std::vector<long>{1, 2, 3, 4, 5, 6}));
    // Launch reads the start; each frame's input sees the clock of the frames stepped so far.
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "launch clock=1700000000.000000"), g_calls.end());
    ASSERT_EQ(hook.clocks.size(), 6u);
    for (size_t i = 0; i < hook.clocks.size(); ++i)
        EXPECT_NEAR(hook.clocks[i], 1700000000.0 + double(i) / 60.0, 1e-3) << "frame " << i + 1;
    // The touch went down before step 4, in the middle of the frame (design points, origin
    // bottom left).
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "touch frame=3 at 683,384"), g_calls.end());
    // The system clock is back after the run.
    EXPECT_GT(Device::currentTime(), 1700000000.0 + 3600.0);
}
