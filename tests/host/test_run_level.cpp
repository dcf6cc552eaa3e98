// Run level 1 in the game program (host/tour/run1.script, run by scripts/tour): the first launch
// goes to run level 1, a touch held and let go over and over plays it to the finish, and the game
// goes on through the concert and the "intro" story to band level 1. Checked on the screenshots,
// where nothing random (particles, fans) stands.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/HeadlessGLView.h"
#include "support_run.h"

namespace {

using hosttest::Rgb;
using hosttest::RunOutput;
using hosttest::Shot;
using hosttest::TempDir;

std::map<std::string, std::string> gameEnv() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                          "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
    return {{"ASAN_OPTIONS", options}, {"VQHOST_DEBUG", ""}};
}

// The value stored under `key` in the settings file `text` ("" when there is none): the data
// store keeps its numbers as text, the settings store as integers.
std::string storedValue(const std::string& text, const std::string& key) {
    const size_t at = text.find("<key>" + key + "</key>");
    if (at == std::string::npos) return "";
    const size_t open = text.find('>', text.find('<', at + key.size() + 11));
    const size_t close = text.find("</", open);
    if (open == std::string::npos || close == std::string::npos) return "";
    return text.substr(open + 1, close - open - 1);
}

TEST(HostRunLevel, Level1PlaysThroughTheConcertAndTheIntroToBandLevel1) {
    if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
    if (access(hosttest::gameHostPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << hosttest::gameHostPath() << " was not built";
    TempDir dir;
    const char* source = std::getenv("VQ_SOURCE_DIR");
    const std::string script = std::string(source ? source : "../..") + "/host/tour/run1.script";
    RunOutput run = hosttest::runProgram(
        hosttest::gameHostPath(),
        {"--headless", "--no-jvm", "--lang", "en", "--writable", dir.file("w"), "--frames", "4200", "--frame",
         "683x384", "--out", dir.file("out"), "--script", script},
        gameEnv(), 290);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // Design points, origin at the top left, and the colour each screen shows there (the frame is
    // half the design size: a quarter of the fill to draw).
    const struct {
        const char* shot;
        int x, y;
        Rgb colour;
        const char* what;
    } probes[] = {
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
    };
    for (const auto& p : probes) {
        Shot shot;
        ASSERT_TRUE(shot.load(dir.file(std::string("out/") + p.shot + ".png"))) << p.shot << "\n"
                                                                                << run.output;
        const Rgb got = shot.at(p.x / 2, shot.height() - 1 - p.y / 2);
        EXPECT_TRUE(hosttest::near(got, p.colour, 14))
            << p.shot << ": " << p.what << " at " << p.x << "," << p.y << ": " << hosttest::toString(got)
            << ", expected " << hosttest::toString(p.colour);
    }
    // The run's progress is stored in halves: run level 1 done.
    std::ifstream file(dir.file("w/settings.plist"));
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ("1", storedValue(text.str(), "band-finishedLevel")) << text.str();
    EXPECT_EQ("1", storedValue(text.str(), "runsFinished")) << text.str();
    EXPECT_EQ("1", storedValue(text.str(), "highestHalfCompletedLevel")) << text.str();
}

}  // namespace
