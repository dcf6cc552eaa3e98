// The story tour of the game program (host/tour/story.script, run by scripts/tour): a story opened
// at start, whose characters are posed anew every frame, so two screenshots a moment apart differ
// where the characters stand while the sky behind them stays the same.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/HeadlessGLView.h"
#include "support_run.h"

namespace {

using hosttest::gameEnv;
using hosttest::Rgb;
using hosttest::RunOutput;
using hosttest::Shot;
using hosttest::TempDir;

// Pixels of the box [x0, x1) x [y0, y1) (frame pixels, origin at the top left) whose channels
// differ by more than 40 in sum between the two shots.
int changedPixels(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
    int changed = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb p = a.at(x, a.height() - 1 - y), q = b.at(x, b.height() - 1 - y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 40) ++changed;
        }
    return changed;
}

TEST(HostTour, StoryCharactersMoveBetweenTwoScreenshots) {
    if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
    if (access(hosttest::gameHostPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << hosttest::gameHostPath() << " was not built";
    TempDir dir;
    const std::string script = hosttest::tourScript("story");
    RunOutput tour = hosttest::runProgram(hosttest::gameHostPath(),
                                          {"--headless", "--writable", dir.file("w"), "--frames", "80", "--out",
                                           dir.file("out"), "--script", script},
                                          gameEnv("testEnv=true;flags=6"), 110);
    ASSERT_EQ(tour.exitCode, 0) << tour.output;
    Shot a, b;
    ASSERT_TRUE(a.load(dir.file("out/story_a.png"))) << tour.output;
    ASSERT_TRUE(b.load(dir.file("out/story_b.png"))) << tour.output;

    // Both show the story's purple sky above the teal ground, unchanged between the two.
    const struct {
        int x, y;
        Rgb colour;
        const char* what;
    } probes[] = {{683, 250, {128, 110, 176}, "the sky"}, {683, 700, {60, 125, 105}, "the ground"}};
    for (const Shot* shot : {&a, &b}) {
        for (const auto& p : probes) {
            const Rgb got = shot->at(p.x, shot->height() - 1 - p.y);
            EXPECT_TRUE(hosttest::near(got, p.colour, 14))
                << p.what << " at " << p.x << "," << p.y << ": " << hosttest::toString(got) << ", expected "
                << hosttest::toString(p.colour);
        }
    }
    EXPECT_EQ(0, changedPixels(a, b, 0, 200, 1366, 300)) << "the empty sky between clouds and bugs stays";

    // The bug in the middle waves (its arm and hand move), every bug bobs and turns its head.
    EXPECT_GT(changedPixels(a, b, 600, 330, 800, 600), 400) << "the waving bug in the middle";
    EXPECT_GT(changedPixels(a, b, 100, 330, 300, 600), 100) << "the bug on the left";
}

}  // namespace
