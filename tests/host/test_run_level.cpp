// Run levels in the game program, played by replay scripts that hold and let go. Level 1
// (host/tour/run1.script, run by scripts/tour): the first launch goes to run level 1, it is played
// to the finish, and the game goes on through the concert and the "intro" story to band level 1.
// Level 4 (host/tour/run4.script): from the level map of a later launch, its generated course is
// played to the finish, through the concert to band level 4. Checked on the screenshots, where
// nothing random (particles, fans) stands.

#include <unistd.h>

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "engine/HeadlessGLView.h"
#include "support_run.h"

namespace {

using hosttest::gameEnv;
using hosttest::Rgb;
using hosttest::readFile;
using hosttest::RunOutput;
using hosttest::Shot;
using hosttest::storedValue;
using hosttest::TempDir;

// A design point (origin at the top left), the colour a screenshot shows there and what it is.
struct Probe {
    const char* shot;
    int x, y;
    Rgb colour;
    const char* what;
};

// Checks each probe on the screenshots in `dir`/out (the frame is half the design size: a quarter
// of the fill to draw).
void checkProbes(TempDir& dir, const std::string& output, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes) {
        Shot shot;
        ASSERT_TRUE(shot.load(dir.file(std::string("out/") + p.shot + ".png"))) << p.shot << "\n" << output;
        const Rgb got = shot.at(p.x / 2, shot.height() - 1 - p.y / 2);
        EXPECT_TRUE(hosttest::near(got, p.colour, 14))
            << p.shot << ": " << p.what << " at " << p.x << "," << p.y << ": " << hosttest::toString(got)
            << ", expected " << hosttest::toString(p.colour);
    }
}

TEST(HostRunLevel, Level1PlaysThroughTheConcertAndTheIntroToBandLevel1) {
    if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
    if (access(hosttest::gameHostPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << hosttest::gameHostPath() << " was not built";
    TempDir dir;
    const std::string script = hosttest::tourScript("run1");
    RunOutput run = hosttest::runProgram(
        hosttest::gameHostPath(),
        {"--headless", "--no-jvm", "--lang", "en", "--writable", dir.file("w"), "--frames", "4200", "--frame",
         "683x384", "--out", dir.file("out"), "--script", script},
        gameEnv(), 290);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    checkProbes(dir, run.output, {
        {"run1_running", 683, 30, {114, 192, 255}, "the run's sky"},
        {"run1_running", 300, 742, {255, 150, 30}, "the progress bar's filled line"},
        {"run1_running", 965, 700, {20, 20, 20}, "the finish flag"},
        {"run1_concert", 60, 560, {166, 111, 58}, "the concert's stage, left"},
        {"run1_concert", 1300, 560, {166, 111, 58}, "the concert's stage, right"},
        {"run1_concert", 150, 100, {81, 29, 44}, "the hall behind the band"},
        {"run1_story", 683, 100, {91, 134, 184}, "the intro story's sky"},
        {"run1_story", 683, 650, {76, 156, 83}, "the intro story's meadow"},
        {"run1_band", 683, 100, {23, 50, 77}, "band level 1's forest at dusk"},
        {"run1_band", 60, 730, {40, 70, 30}, "band level 1's bushes"},
    });
    // The run's progress is stored in halves: run level 1 done.
    const std::string text = readFile(dir.file("w/settings.plist"));
    EXPECT_EQ("1", storedValue(text, "band-finishedLevel")) << text;
    EXPECT_EQ("1", storedValue(text, "runsFinished")) << text;
    EXPECT_EQ("1", storedValue(text, "highestHalfCompletedLevel")) << text;
}

TEST(HostRunLevel, Level4PlaysItsGeneratedCourseThroughTheConcertToBandLevel4) {
    if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
    if (hosttest::tourHostPath().empty() || access(hosttest::tourHostPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "the game's tour host was not built";
    TempDir dir;
    const std::string script = hosttest::tourScript("run4");
    // A later launch with levels 1 to 3 finished (both halves each): the level map opens on level 4.
    RunOutput run = hosttest::runProgram(
        hosttest::tourHostPath(),
        {"--headless", "--no-jvm", "--lang", "en", "--writable", dir.file("w"), "--frames", "5700", "--frame",
         "683x384", "--out", dir.file("out"), "--script", script, "--setting", "firstTimeSplashScreen=false",
         "--setting", "band-finishedLevel=6", "--setting", "sharedNumberOfFinishedLevel=3"},
        gameEnv(), 290);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    checkProbes(dir, run.output, {
        {"run4_running", 682, 30, {94, 182, 255}, "the beach's sky"},
        {"run4_running", 800, 540, {40, 120, 200}, "the sea"},
        {"run4_running", 400, 740, {255, 150, 30}, "the progress bar's filled line"},
        {"run4_concert", 60, 560, {166, 111, 58}, "the concert's stage, left"},
        {"run4_concert", 1300, 560, {166, 111, 58}, "the concert's stage, right"},
        {"run4_concert", 150, 100, {81, 29, 44}, "the hall behind the band"},
        {"run4_band", 682, 60, {146, 203, 246}, "band level 4's sky"},
        {"run4_band", 1280, 580, {39, 109, 169}, "band level 4's water"},
        {"run4_band", 1320, 280, {96, 166, 73}, "band level 4's bank"},
        {"run4_band", 100, 750, {220, 200, 140}, "band level 4's sand"},
    });
    // Run level 4 done: seven halves; the band half is next.
    const std::string text = readFile(dir.file("w/settings.plist"));
    EXPECT_EQ("7", storedValue(text, "band-finishedLevel")) << text;
    EXPECT_EQ("1", storedValue(text, "runsFinished")) << text;
    EXPECT_EQ("4", storedValue(text, "highestHalfCompletedLevel")) << text;
}

}  // namespace
