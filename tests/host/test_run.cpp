// The real bugband program: a scripted headless run of the demo writes the screenshots the script
// asks for, showing what the script did; bad command lines and scripts stop it before it starts;
// without a display it runs headless by itself.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoScene.h"
#include "Host.h"
#include "engine/HeadlessGLView.h"
#include "support_run.h"

using hosttest::gameEnv;
using hosttest::near;
using hosttest::readFile;
using hosttest::Rgb;
using hosttest::RunOutput;
using hosttest::Shot;
using hosttest::storedValue;
using hosttest::TempDir;
using hosttest::toString;

namespace {

namespace demo = host::demo;

// Turns an engine colour into the type that Shot::at returns, so the demo's own constants serve as
// the expected values.
Rgb rgb(const engine::Color3B& c) {
    return Rgb{c.r, c.g, c.b};
}

// A macro rather than a function, so that a failure is reported at the line of the check. The
// pixel is read once into got_, and the do/while makes the whole a single statement. Coordinates
// have their origin at the bottom left, as design points do, unlike the touch positions in
// scripts, which count y from the top.
#define EXPECT_PIXEL(shot, x, y, color)                                                             \
    do {                                                                                            \
        Rgb got_ = (shot).at((x), (y));                                                             \
        EXPECT_TRUE(near(got_, (color))) << "at (" << (x) << ", " << (y) << "): " << toString(got_) \
                                         << ", expected " << toString(color);                       \
    } while (0)

// Arguments every run shares: its own folders, no JVM.
std::vector<std::string> baseArgs(const TempDir& dir) {
    // The assets folder has to exist, since the program refuses to start when the one it is given
    // is missing. The writable and output folders are left for the program to make.
    std::filesystem::create_directories(dir.file("assets"));
    return {"--no-jvm", "--assets", dir.file("assets"), "--writable", dir.file("writable"), "--out", dir.file("out")};
}

// Appends a test's own options to the shared ones. The first list is taken by value, so the
// caller's vector stays as it was. The right-hand side has to be spelled out as a vector at the
// call, because a bare braced list cannot be an operand.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class HostRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a machine without the display
        // reports these tests as skipped instead of failed. The refusal test stays outside this
        // fixture, as its runs end before any drawing.
        if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
    }
};

}  // namespace

TEST_F(HostRun, ScriptedHeadlessRunShowsTheDemoAndItsInput) {
    TempDir dir;
    // Touch at frame pixel (700, 150) = design (700, 618), in open background; later moved to
    // (200, 100) = design (200, 668). Touches while in the background are dropped.
    std::string script = dir.write("script.txt",
                                   "5 touch-down 0 700 150\n"
                                   "6 screenshot touched\n"
                                   "8 key enter            # toggles the background colour\n"
                                   "9 screenshot alt\n"
                                   "10 touch-move 0 200 100\n"
                                   "10 touch-up 0 200 100\n"
                                   "11 screenshot moved\n"
                                   "12 background\n"
                                   "15 touch-down 0 1300 50\n"
                                   "15 touch-up 0 1300 50\n"
                                   "20 foreground\n"
                                   "22 screenshot after-foreground\n");
    // The script and --screenshot-at work side by side: the option writes frame-00003.png, a name
    // made from the frame number, while the script's screenshots carry the names given there.
    RunOutput run = hosttest::runBugband(baseArgs(dir) + std::vector<std::string>{"--headless", "--frames", "25",
                                                                                  "--screenshot-at", "3", "--script",
                                                                                  script});
    // Stops the test here on a failed run, because the checks below would otherwise report a row
    // of missing pictures and hide the program's own output.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("running headless"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("screenshot(s) written to " + dir.file("out")), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("25 frame(s) run"), std::string::npos) << run.output;

    Shot first;
    ASSERT_TRUE(first.load(dir.file("out/frame-00003.png"))) << run.output;
    ASSERT_EQ(first.width(), 1366);
    ASSERT_EQ(first.height(), 768);
    // The picture has the design size, so design points can be used as pixels without scaling.
    // Frame 3 comes before the first scripted event and shows the demo untouched.
    EXPECT_PIXEL(first, 100, 600, rgb(demo::kBackground));
    EXPECT_PIXEL(first, 700, 618, rgb(demo::kBackground));  // no marker before the touch
    const engine::Rect& panel = demo::kPanelRect;
    EXPECT_PIXEL(first, static_cast<int>(panel.getMidX()), static_cast<int>(panel.getMidY()), rgb(demo::kPanelColor));
    // Two pixels inside the corner and three outside the left edge: the pair catches a panel that
    // is slightly shifted or has the wrong size, which the centre alone would not.
    EXPECT_PIXEL(first, static_cast<int>(panel.getMinX()) + 2, static_cast<int>(panel.getMinY()) + 2,
                 rgb(demo::kPanelColor));
    EXPECT_PIXEL(first, static_cast<int>(panel.getMinX()) - 3, static_cast<int>(panel.getMidY()), rgb(demo::kBackground));
    EXPECT_PIXEL(first, static_cast<int>(demo::kTileCentre.x), static_cast<int>(demo::kTileCentre.y),
                 rgb(demo::kTileColor));
    // The clipping node: its fill shows inside the rectangle only.
    const engine::Rect& clip = demo::kClipRect;
    // Opposite corners, 10 pixels inside, show the fill reaching across the whole rectangle; the
    // points 10 pixels outside then show it cut off at the left, top and right.
    EXPECT_PIXEL(first, static_cast<int>(clip.getMinX()) + 10, static_cast<int>(clip.getMinY()) + 10,
                 rgb(demo::kClipFillColor));
    EXPECT_PIXEL(first, static_cast<int>(clip.getMaxX()) - 10, static_cast<int>(clip.getMaxY()) - 10,
                 rgb(demo::kClipFillColor));
    EXPECT_PIXEL(first, static_cast<int>(clip.getMinX()) - 10, static_cast<int>(clip.getMinY()) + 10,
                 rgb(demo::kBackground));
    EXPECT_PIXEL(first, static_cast<int>(clip.getMinX()) + 10, static_cast<int>(clip.getMaxY()) + 10,
                 rgb(demo::kBackground));
    EXPECT_PIXEL(first, static_cast<int>(clip.getMaxX()) + 10, static_cast<int>(clip.getMinY()) + 10,
                 rgb(demo::kBackground));
    // The clipped sprite starts left of the rectangle: unclipped, it would show here.
    EXPECT_PIXEL(first, static_cast<int>(clip.getMinX()) - 40, static_cast<int>(clip.getMidY()), rgb(demo::kBackground));

    Shot touched;
    ASSERT_TRUE(touched.load(dir.file("out/touched.png")));
    EXPECT_PIXEL(touched, 700, 618, rgb(demo::kMarkerColor));
    // A marker 40 wide reaches 20 to either side of its centre, so 30 to the right is background
    // again.
    EXPECT_PIXEL(touched, 700 + 30, 618, rgb(demo::kBackground));  // the marker is 40 wide
    EXPECT_PIXEL(touched, 100, 600, rgb(demo::kBackground));

    Shot alt;
    ASSERT_TRUE(alt.load(dir.file("out/alt.png")));
    // The key is pressed in frame 8 and the picture is taken in frame 9. The background has
    // changed by then, while the marker from frame 5 is still in place.
    EXPECT_PIXEL(alt, 100, 600, rgb(demo::kBackgroundAlt));
    EXPECT_PIXEL(alt, 700, 618, rgb(demo::kMarkerColor));

    Shot moved;
    ASSERT_TRUE(moved.load(dir.file("out/moved.png")));
    EXPECT_PIXEL(moved, 200, 668, rgb(demo::kMarkerColor));
    // The old spot shows the alternative background, which proves both that the marker left it and
    // that the colour change lasted.
    EXPECT_PIXEL(moved, 700, 618, rgb(demo::kBackgroundAlt));

    // The touch in the background never arrived: the marker stayed.
    Shot back;
    ASSERT_TRUE(back.load(dir.file("out/after-foreground.png")));
    EXPECT_PIXEL(back, 200, 668, rgb(demo::kMarkerColor));
    // The dropped touch was at pixel (1300, 50), which is design y 768 - 50 = 718. A marker here
    // would mean that the touch got through.
    EXPECT_PIXEL(back, 1300, 718, rgb(demo::kBackgroundAlt));

    // The demo moves: the spinner at the centre changed between frames 3 and 22.
    int differing = 0;
    for (int y = 300; y < 470; y += 4)
        for (int x = 600; x < 770; x += 4)
            if (!near(first.at(x, y), back.at(x, y), 8)) ++differing;
    EXPECT_GT(differing, 20) << "the running actions show no movement";
}

TEST_F(HostRun, ScreenshotEveryWritesNumberedFilesAndFrameSizeApplies) {
    TempDir dir;
    // Nine frames at an interval of four give pictures at 4 and 8. The last frame is no multiple
    // of four and gets none.
    RunOutput run = hosttest::runBugband(
        baseArgs(dir) + std::vector<std::string>{"--headless", "--frames", "9", "--screenshot-every", "4",
                                                 "--frame", "683x384", "--dpi", "240", "--lang", "es_MX"});
    // The run must have succeeded before the folder is listed, as directory_iterator throws when
    // the folder does not exist.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("out"))) files.push_back(e.path().filename());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. The comparison takes in the whole folder, so an extra file would fail it too.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"frame-00004.png", "frame-00008.png"}));
    // Half the design size: the design scales by 0.5 (NO_BORDER), the panel's centre moves with it.
    Shot s;
    ASSERT_TRUE(s.load(dir.file("out/frame-00008.png")));
    EXPECT_EQ(s.width(), 683);
    EXPECT_EQ(s.height(), 384);
    // At half size a design point lies at half its coordinates, so the panel's middle is looked
    // for at (midX / 2, midY / 2).
    EXPECT_PIXEL(s, static_cast<int>(demo::kPanelRect.getMidX() / 2), static_cast<int>(demo::kPanelRect.getMidY() / 2),
                 rgb(demo::kPanelColor));
    // The writable folder was made for the run.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("writable")));
    auto perms = std::filesystem::status(dir.file("writable")).permissions();
    // The mask keeps the read, write and execute bits of owner, group and others and leaves
    // special bits out. What remains must be exactly 0700, so other users cannot read the stored
    // settings.
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST_F(HostRun, BackKeyEndsTheRunCleanlyAndQuitStopsIt) {
    TempDir dir;
    // The limit of 100 frames is far above the frame of the key, so a count of 3 can only come
    // from the key ending the run. The frame in which the key arrives is itself counted.
    RunOutput run = hosttest::runBugband(baseArgs(dir) + std::vector<std::string>{
                                                             "--headless", "--frames", "100", "--script",
                                                             dir.write("s.txt", "3 key back\n")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("3 frame(s) run"), std::string::npos) << run.output;

    // Uses the same folders again, so this run also starts on whatever the first one stored. The
    // quit in frame 7 gives a count of 7 in the same way.
    run = hosttest::runBugband(baseArgs(dir) + std::vector<std::string>{"--headless", "--frames", "100", "--script",
                                                                        dir.write("q.txt", "7 quit\n")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("7 frame(s) run"), std::string::npos) << run.output;
}

TEST_F(HostRun, ATerminateSignalEndsAHeadlessRunCleanly) {
    // No frame limit to speak of: the run goes on until the signal, sent once frame 5 is on disk.
    TempDir dir;
    const std::string shot = dir.file("out/frame-00005.png");
    // The last argument is the condition that triggers the signal, and 120 is the time limit in
    // seconds. Waiting for the picture makes sure that the program is in its frame loop, with its
    // signal handling set up, before it is told to stop. The picture is not read, so it does not
    // matter if it is still being written at that moment.
    RunOutput run = hosttest::runProgram(
        hosttest::demoHostPath(),
        baseArgs(dir) + std::vector<std::string>{"--headless", "--frames", "100000000", "--screenshot-at", "5"}, {},
        120, [&] { return std::filesystem::exists(shot); });
    // Checked first, because after a timeout the exit code would say nothing about how the program
    // takes the signal.
    ASSERT_FALSE(run.timedOut) << run.output;
    // A program killed by the signal would not exit with 0. Together with the frame count below,
    // this shows that it left its loop and went through its normal ending. Signal 15 is SIGTERM.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("stopped by signal 15"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frame(s) run"), std::string::npos) << run.output;
}

TEST_F(HostRun, WithoutADisplayItRunsHeadlessAndSaysSo) {
    TempDir dir;
    // There is no --headless here, so the program has to choose by itself. Both variables are set
    // to empty text, which hides a display that the machine running the tests may have, whether
    // X11 or Wayland.
    RunOutput run = hosttest::runBugband(baseArgs(dir) + std::vector<std::string>{"--frames", "2"},
                                         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("running headless"), std::string::npos) << run.output;
}

TEST(HostRunRefusals, BadCommandLinesAndScriptsExitWithUsage) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--frames", "many"}, "bad value \"many\" for --frames"},
        {{"--unknown"}, "unknown option"},
        {{"--script", dir.write("bad.txt", "1 key back\n2 teleport\n")}, "line 2: unknown event"},
        {{"--script", dir.file("missing.txt")}, "cannot read script"},
        {{"--assets", dir.file("no-such-folder")}, "does not exist"},
    };
    for (const Case& c : cases) {
        // The arguments are put together by hand and not with baseArgs, so the only --assets is
        // the missing folder of the last case.
        RunOutput run = hosttest::runBugband(
            std::vector<std::string>{"--headless", "--no-jvm", "--writable", dir.file("w")} + c.args);
        // Both checks are needed: the exit code alone would not tell whether the program stopped
        // for the reason that the case is about.
        EXPECT_EQ(run.exitCode, host::kExitUsage) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    // Help that was asked for is no mistake, so the same usage text comes with exit code 0.
    RunOutput help = hosttest::runBugband({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--screenshot-every"), std::string::npos);
}

TEST_F(HostRun, UnwritableScreenshotIsAFailure) {
    TempDir dir;
    // The output "folder" is a file: the folder cannot be made.
    std::string file = dir.write("not-a-folder", "x");
    RunOutput run = hosttest::runBugband(std::vector<std::string>{"--headless", "--no-jvm", "--writable",
                                                                  dir.file("w"), "--frames", "3", "--screenshot-at",
                                                                  "2", "--out", file});
    // The command line is well formed and the trouble lies in the file system, hence the failure
    // code and not the usage code of the refusals above.
    EXPECT_EQ(run.exitCode, host::kExitFailure) << run.output;
    EXPECT_NE(run.output.find("screenshot folder"), std::string::npos) << run.output;
}

TEST_F(HostRun, StartsAndStopsTheJavaVmAroundTheRun) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("assets"));
    // Leaves out baseArgs because that contains --no-jvm, and therefore makes the assets folder
    // itself. The environment from gameEnv is passed along for the Java side, and the run may take
    // up to 90 seconds.
    RunOutput run = hosttest::runBugband({"--headless", "--assets", dir.file("assets"), "--writable", dir.file("w"),
                                          "--frames", "5", "--host-prop", "testEnv=true", "--out", dir.file("out"),
                                          "--screenshot-at", "5"},
                                         gameEnv(), 90);
    // The exit code is the check on stopping the Java VM as well: a crash or a hang after the last
    // frame would show here, although the picture was already written.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("5 frame(s) run"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/frame-00005.png")));
}

TEST_F(HostRun, GivenSettingsAreStoredBeforeTheGameStarts) {
    TempDir dir;
    // One frame is enough, as the settings are expected in the file without anything in the scene
    // touching them.
    RunOutput run = hosttest::runBugband(baseArgs(dir) + std::vector<std::string>{"--headless", "--frames", "1",
                                                                                  "--setting", "UpdaterServerApi=http://127.0.0.1:8480/x",
                                                                                  "--setting", "ShowFamilyAccount=true"},
                                         {}, 60);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string plist = readFile(dir.file("writable/settings.plist"));
    // Looks for the key and its value as one piece of text, so the value has to belong to this
    // key. That ties the check to the layout of the file, with a line break and a tab between the
    // two.
    EXPECT_NE(plist.find("<key>UpdaterServerApi</key>\n\t<string>http://127.0.0.1:8480/x</string>"), std::string::npos)
        << plist;
    EXPECT_NE(plist.find("<key>ShowFamilyAccount</key>"), std::string::npos) << plist;
}

TEST_F(HostRun, TheGameProgramRunsHeadless) {
    // The game program is a separate build target from the demo host, so a build without it skips
    // the test.
    if (access(hosttest::gameHostPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << hosttest::gameHostPath() << " was not built";
    TempDir dir;
    RunOutput run = hosttest::runProgram(hosttest::gameHostPath(),
                                         {"--headless", "--writable", dir.file("w"), "--frames", "20", "--out",
                                          dir.file("out"), "--screenshot-at", "20"},
                                         gameEnv(), 90);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Shot s;
    ASSERT_TRUE(s.load(dir.file("out/frame-00020.png"))) << run.output;
    // No --frame is given, so this also checks that the picture has the design size by default.
    EXPECT_EQ(s.width(), 1366);
    EXPECT_EQ(s.height(), 768);
}

// Reads a little-endian 32-bit value at `at`.
static uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Goes from the highest byte down, shifting the earlier ones up: 44 AC 00 00 gives 0xAC44, or
    // 44100. The cast matters where char is signed, since 0xAC would otherwise fill the upper bits
    // with ones. There is no bounds check, so four bytes must exist from the given position.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

TEST_F(HostRun, TheGameProgramWritesAWholeWavFileOfTheRun) {
    if (access(hosttest::gameHostPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << hosttest::gameHostPath() << " was not built";
    TempDir dir;
    const std::string wav = dir.file("mix.wav");
    RunOutput run = hosttest::runProgram(hosttest::gameHostPath(),
                                         {"--headless", "--no-jvm", "--writable", dir.file("w"), "--frames", "30",
                                          "--audio", "wav:" + wav},
                                         {}, 90);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string bytes = readFile(wav);
    // 44 bytes is the size of a plain PCM WAV header. Checking it first keeps the reads at fixed
    // positions below inside the string.
    ASSERT_GE(bytes.size(), 44u);
    ASSERT_EQ(bytes.substr(0, 4), "RIFF");
    ASSERT_EQ(bytes.substr(8, 4), "WAVE");
    // The header is finished when the run ends: both sizes match the file.
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    // Searches for the tag instead of assuming position 36, so another chunk ahead of the samples
    // would do no harm. The next check takes 8 bytes off for the tag and its length, and demands
    // that the samples run to the end of the file.
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    const uint32_t dataBytes = le32(bytes, data + 4);
    EXPECT_EQ(dataBytes, bytes.size() - data - 8);
    // 30 frames of 1/60 s, 16-bit stereo, within one mixing block either way.
    const uint32_t rate = le32(bytes, 24);
    // A stereo frame of two 16-bit samples is 4 bytes. At a rate of 48000, half a second is 24000
    // such frames or 96000 bytes, and the tolerance below is 2048 / 48000, about 0.043 s. Dividing
    // by 4.0 keeps the fraction.
    const double seconds = dataBytes / 4.0 / rate;
    EXPECT_NEAR(seconds, 0.5, 2048.0 / rate) << "rate " << rate;
}

TEST_F(HostRun, TheHeadlessClockStartsWhereTold) {
    if (access(hosttest::gameHostPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << hosttest::gameHostPath() << " was not built";
    TempDir dir;
    // The launch records its time; a second launch 90 frames (1.5 s) into another clock's run
    // keeps the first and records the new session's.
    RunOutput first = hosttest::runProgram(hosttest::gameHostPath(),
                                           {"--headless", "--no-jvm", "--writable", dir.file("w"), "--frames", "90",
                                            "--clock", "1700000000"},
                                           {}, 90);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // The stored value is the exact start and not a second later, although the run lasts 1.5 s of
    // game time, so it was taken at launch from the given clock and not from the machine's.
    EXPECT_EQ(storedValue(readFile(dir.file("w/settings.plist")), "firstSessionTimestamp"), "1700000000");
    // Uses the same writable folder, so it finds the settings of the first launch. Its clock
    // starts 100,000,000 seconds later, which leaves no doubt about which launch a stored time
    // belongs to.
    RunOutput second = hosttest::runProgram(hosttest::gameHostPath(),
                                            {"--headless", "--no-jvm", "--writable", dir.file("w"), "--frames", "5",
                                             "--clock", "1800000000"},
                                            {}, 90);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    const std::string stored = readFile(dir.file("w/settings.plist"));
    // The two values together tell the cases apart: a launch that overwrote the first time would
    // fail here, and one that recorded nothing would fail on the next line.
    EXPECT_EQ(storedValue(stored, "firstSessionTimestamp"), "1700000000") << stored;
    EXPECT_EQ(storedValue(stored, "currentSessionTimestamp"), "1800000000") << stored;
}
