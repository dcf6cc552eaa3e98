// A window run on a virtual X display (Xvfb): the window opens with its GL ES context, draws the
// demo, and closes cleanly at the frame limit or when asked to quit. Skipped without Xvfb or GL.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoScene.h"
#include "engine/HeadlessGLView.h"
#include "support_run.h"

using hosttest::RunOutput;
using hosttest::Shot;
using hosttest::TempDir;
using hosttest::VirtualDisplay;
using hosttest::findInPath;

namespace {

class HostWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (findInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): window test skipped";
        if (!_x.start()) GTEST_SKIP() << "Xvfb could not be started: window test skipped";
        // The window's GL ES context comes from the same Mesa drivers as the headless one.
        if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no GL drivers: window test skipped";
    }
    std::vector<std::string> args(const TempDir& dir) const {
        std::filesystem::create_directories(dir.file("assets"));
        return {"--no-jvm", "--assets", dir.file("assets"), "--writable", dir.file("w"), "--out", dir.file("out")};
    }
    std::map<std::string, std::string> env() const {
        // Under the sanitizers, the system's D-Bus and GL driver libraries that SDL loads for a
        // window keep a few allocations to process exit; our own code is leak-checked by the
        // headless runs.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        return {{"DISPLAY", _x.display()}, {"WAYLAND_DISPLAY", ""}, {"ASAN_OPTIONS", options}};
    }

    VirtualDisplay _x;
};

}  // namespace

TEST_F(HostWindow, OpensDrawsAndClosesAtTheFrameLimit) {
    TempDir dir;
    std::vector<std::string> a = args(dir);
    a.insert(a.end(), {"--frames", "30", "--screenshot-at", "20"});
    RunOutput run = hosttest::runBugband(a, env(), 90);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("running in a window"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("30 frame(s) run"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("depth 24 stencil 8"), std::string::npos) << run.output;

    Shot shot;
    ASSERT_TRUE(shot.load(dir.file("out/frame-00020.png"))) << run.output;
    EXPECT_EQ(shot.width(), 1366);
    EXPECT_EQ(shot.height(), 768);
    const auto& panel = host::demo::kPanelRect;
    hosttest::Rgb p = shot.at(static_cast<int>(panel.getMidX()), static_cast<int>(panel.getMidY()));
    hosttest::Rgb want{host::demo::kPanelColor.r, host::demo::kPanelColor.g, host::demo::kPanelColor.b};
    EXPECT_TRUE(hosttest::near(p, want)) << hosttest::toString(p);
    hosttest::Rgb bg = shot.at(100, 600);
    hosttest::Rgb wantBg{host::demo::kBackground.r, host::demo::kBackground.g, host::demo::kBackground.b};
    EXPECT_TRUE(hosttest::near(bg, wantBg)) << hosttest::toString(bg);
}

TEST_F(HostWindow, QuitRequestEndsAnOpenEndedRunCleanly) {
    TempDir dir;
    std::vector<std::string> a = args(dir);
    // No frame limit: the window runs until it is asked to quit (SIGTERM arrives as a quit event).
    a.insert(a.end(), {"--screenshot-at", "5", "--frame", "800x450"});
    const std::string shot = dir.file("out/frame-00005.png");
    RunOutput run = hosttest::runProgram(hosttest::demoHostPath(), a, env(), 90, [&] {
        struct stat st;
        return stat(shot.c_str(), &st) == 0;
    });
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("frame 800 x 450"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frame(s) run"), std::string::npos) << run.output;
    Shot s;
    ASSERT_TRUE(s.load(shot));
    EXPECT_EQ(s.width(), 800);
    EXPECT_EQ(s.height(), 450);
}
