// The toolkit tour of the game program (host/tour/toolkit.script, run by scripts/tour): a first
// launch, then a second one from the main menu through the exit question, the parental gate, the
// level map and the half chooser, each checked on its screenshot.

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/HeadlessGLView.h"
#include "support_run.h"

namespace {

using hosttest::gameEnv;
using hosttest::Rgb;
using hosttest::RunOutput;
using hosttest::Shot;
using hosttest::TempDir;

struct Probe {
    int x, y;  // frame pixels, origin at the top left as in the script
    Rgb colour;
    int tolerance;
    const char* what;
};

struct Screen {
    const char* name;
    std::vector<Probe> probes;
};

TEST(HostTour, OpensEachToolkitScreenOnTheDemoContent) {
    if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
    if (access(hosttest::gameHostPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << hosttest::gameHostPath() << " was not built";
    TempDir dir;
    const std::string writable = dir.file("w");
    // Each launch on a device clock of its own, the second ten minutes after the first: the clock
    // seeds the C generator, which places the line art behind each dialog, so with the system
    // clock a shape could fall on a probe (the alert's panel) in one run out of dozens.
    RunOutput first = hosttest::runProgram(hosttest::gameHostPath(),
                                           {"--headless", "--writable", writable, "--frames", "40", "--clock",
                                            "1700000000"},
                                           gameEnv(""), 100);
    ASSERT_EQ(first.exitCode, 0) << first.output;

    const std::string script = hosttest::tourScript("toolkit");
    RunOutput tour = hosttest::runProgram(hosttest::gameHostPath(),
                                          {"--headless", "--writable", writable, "--frames", "800", "--clock",
                                           "1700000600", "--out", dir.file("out"), "--script", script},
                                          gameEnv("testEnv=true;flags=2"), 110);
    ASSERT_EQ(tour.exitCode, 0) << tour.output;

    const Rgb teal{0, 167, 181}, white{255, 255, 255}, sky{130, 186, 240};
    const Screen screens[] = {
        {"menu",
         {{683, 200, {255, 140, 0}, 8, "the logo"},
          {100, 300, {83, 41, 129}, 12, "the night sky"},
          {600, 470, {250, 170, 30}, 8, "the play button"}}},
        {"exit_alert",
         {{683, 210, teal, 6, "the alert's header"},
          {683, 400, white, 6, "the alert's panel"},
          {798, 517, {153, 153, 153}, 6, "the grey no button"}}},
        {"parental_gate",
         {{683, 30, teal, 6, "the gate's header"}, {683, 700, white, 6, "the gate's page"}}},
        {"level_map",
         {{683, 100, sky, 12, "the map's sky"}}},
        {"half_chooser",
         {{683, 200, {250, 225, 150}, 10, "the chooser's panel"},
          {812, 445, {40, 110, 220}, 10, "the band button"},
          {100, 300, {75, 75, 75}, 30, "the dimmed map"}}},
        {"level_map_again",
         {{683, 100, sky, 12, "the map's sky, the chooser gone"}}},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        Shot shot;
        ASSERT_TRUE(shot.load(dir.file(std::string("out/") + screen.name + ".png"))) << tour.output;
        for (const Probe& p : screen.probes) {
            const Rgb got = shot.at(p.x, shot.height() - 1 - p.y);
            EXPECT_TRUE(hosttest::near(got, p.colour, p.tolerance))
                << p.what << " at " << p.x << "," << p.y << ": " << hosttest::toString(got) << ", expected "
                << hosttest::toString(p.colour);
        }
    }
}

}  // namespace
