// The whole game played by touches alone (bugband-play, as scripts/playthrough runs it): from a
// first launch in a fresh writable folder through both halves of all ten levels and the stories
// between them to the level map with every level finished. Checked on what the program leaves:
// the scenes in order, their screenshots, the stored progress and values, the analytics events,
// the sound; a second play gives the same stored state; a kill while settings are being written
// and a restart lose no stored progress.

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/HeadlessGLView.h"
#include "support_run.h"

extern char** environ;

namespace {

using hosttest::Rgb;
using hosttest::readFile;
using hosttest::RunOutput;
using hosttest::Shot;
using hosttest::storedValue;
using hosttest::TempDir;

// Frames of an eighth of the design size: the same play at a small part of the fill.
const char* const kFrame = "171x96";
constexpr int kFrameW = 171, kFrameH = 96;
// A whole play takes about 50,000 frames; under the sanitizers on a loaded machine that is many
// minutes.
constexpr double kWholePlaySeconds = 2300;

std::string playPath() { return VQ_BUGBAND_PLAY_PATH; }

std::map<std::string, std::string> playEnv() {
    std::map<std::string, std::string> env = hosttest::gameEnv();
    env["VQ_LOG_LEVEL"] = "5";
    return env;
}

std::vector<std::string> playArgs(const std::string& writable, const std::string& out) {
    return {"--writable", writable, "--out", out, "--frame", kFrame, "--lang", "en"};
}

int storedInt(const std::string& text, const std::string& key) {
    const std::string v = storedValue(text, key);
    return v.empty() ? -1 : std::atoi(v.c_str());
}

struct SceneLine {
    std::string name;
    long frame = 0;
    std::string shot;
    int halves = 0;
};

// scenes.tsv of an output folder, without its heading.
std::vector<SceneLine> readScenes(const std::string& out) {
    std::vector<SceneLine> scenes;
    std::istringstream in(readFile(out + "/scenes.tsv"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::string field;
        std::istringstream cells(line);
        while (std::getline(cells, field, '\t')) f.push_back(field);
        if (f.size() < 5) continue;
        scenes.push_back({f[1], std::atol(f[2].c_str()), f[3], std::atoi(f[4].c_str())});
    }
    return scenes;
}

// The whole game, scene by scene: the concert after each run, the intro story before band level
// 1, the stories after band levels 2, 4, 6 and 10, then the menu and the level map.
std::vector<std::string> expectedScenes() {
    std::vector<std::string> s = {"splash"};
    for (int level = 1; level <= 10; ++level) {
        const std::string n = std::to_string(level);
        s.push_back("run" + n);
        s.push_back("concert" + n);
        if (level == 1) s.push_back("story-intro");
        s.push_back("band" + n);
        if (level == 2) s.push_back("story-buffer");
        if (level == 4) s.push_back("story-andy");
        if (level == 6) s.push_back("story-timmy");
    }
    s.insert(s.end(), {"story-outro", "menu", "levelmap"});
    return s;
}

// A 16-bit PCM WAV file read back: its channels interleaved.
struct Wav {
    int rate = 0, channels = 0;
    std::vector<int16_t> samples;

    bool load(const std::string& path) {
        const std::string d = readFile(path);
        if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) return false;
        auto u32 = [&d](size_t at) {
            return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
                   uint32_t(uint8_t(d[at + 3])) << 24;
        };
        int bits = 0;
        for (size_t at = 12; at + 8 <= d.size();) {
            const std::string id = d.substr(at, 4);
            const size_t size = u32(at + 4);
            const size_t body = at + 8;
            if (id == "fmt " && body + 16 <= d.size()) {
                channels = uint8_t(d[body + 2]) | uint8_t(d[body + 3]) << 8;
                rate = int(u32(body + 4));
                bits = uint8_t(d[body + 14]) | uint8_t(d[body + 15]) << 8;
            } else if (id == "data") {
                const size_t n = std::min(size, d.size() - body) / 2;
                samples.resize(n);
                std::memcpy(samples.data(), d.data() + body, n * 2);
            }
            at = body + size + (size & 1);
        }
        return bits == 16 && channels > 0 && rate > 0 && !samples.empty();
    }
    // The root mean square of the samples between two times (seconds), 0 to 1.
    double rms(double from, double to) const {
        const size_t a = size_t(std::max(0.0, from) * rate) * size_t(channels);
        const size_t b = std::min(samples.size(), size_t(std::max(0.0, to) * rate) * size_t(channels));
        if (b <= a) return 0;
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(b - a)) / 32768.0;
    }
};

// Distinct colours of a screenshot, each channel in steps of 16.
size_t colourCount(const Shot& shot) {
    std::set<int> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const Rgb c = shot.at(x, y);
            colours.insert((c.r / 16) << 8 | (c.g / 16) << 4 | (c.b / 16));
        }
    return colours.size();
}

// The mean difference of two screenshots of the same size per channel (0 to 255).
double difference(const Shot& a, const Shot& b) {
    double sum = 0;
    long n = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2) {
            const Rgb p = a.at(x, y), q = b.at(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            ++n;
        }
    return n ? sum / (3.0 * double(n)) : 0;
}

// The pixel of a design point (1366 x 768, origin at the top left) in a screenshot.
Rgb atDesign(const Shot& shot, int x, int y) {
    return shot.at(x * shot.width() / 1366, shot.height() - 1 - y * shot.height() / 768);
}

class Playthrough : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
        if (access(playPath().c_str(), X_OK) != 0) GTEST_SKIP() << playPath() << " was not built";
    }
};

TEST_F(Playthrough, TheWholeGameFromTheFirstLaunchToTheLastLevel) {
    TempDir dir;
    // The second play, in a folder of its own, runs beside the first.
    auto second = std::async(std::launch::async, [&dir] {
        return hosttest::runProgram(playPath(), playArgs(dir.file("w2"), dir.file("out2")), playEnv(),
                                    kWholePlaySeconds);
    });
    const RunOutput run =
        hosttest::runProgram(playPath(), playArgs(dir.file("w"), dir.file("out")), playEnv(), kWholePlaySeconds);
    const RunOutput run2 = second.get();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string out = dir.file("out");

    // Every scene, in order, each with its screenshot.
    const std::vector<SceneLine> scenes = readScenes(out);
    std::vector<std::string> names;
    for (const SceneLine& s : scenes) names.push_back(s.name);
    ASSERT_EQ(expectedScenes(), names) << run.output;

    Shot previous;
    for (size_t i = 0; i < scenes.size(); ++i) {
        const SceneLine& s = scenes[i];
        char shotName[96];
        std::snprintf(shotName, sizeof shotName, "%02zu-%s.png", i + 1, s.name.c_str());
        ASSERT_EQ(shotName, s.shot);
        Shot shot;
        ASSERT_TRUE(shot.load(out + "/" + s.shot)) << s.shot;
        EXPECT_EQ(kFrameW, shot.width()) << s.shot;
        EXPECT_EQ(kFrameH, shot.height()) << s.shot;
        if (s.name == "splash") {
            EXPECT_TRUE(hosttest::near(atDesign(shot, 683, 384), Rgb{255, 255, 255}, 3)) << "the splash is white";
        } else {
            EXPECT_GT(colourCount(shot), 12u) << s.shot << " is not blank";
            // Not the frame of the scene before: each shows its own scene.
            if (previous.width() == shot.width()) {
                EXPECT_GT(difference(shot, previous), 8.0) << s.shot << " differs from the scene before";
            }
        }
        previous = shot;
    }

    // What each kind of scene shows (design points, origin top left), by the start of its name.
    const struct {
        const char* scene;
        int x, y;
        Rgb colour;
        const char* what;
    } probes[] = {
        {"run", 60, 60, {40, 110, 170}, "the in-game menu's button"},
        {"concert", 60, 560, {166, 111, 58}, "the concert's stage, left"},
        {"concert", 1300, 560, {166, 111, 58}, "the concert's stage, right"},
        {"concert", 150, 100, {81, 29, 44}, "the hall behind the band"},
        {"band", 1290, 80, {150, 90, 200}, "the Next button, once every member plays"},
        {"story-intro", 683, 100, {91, 134, 184}, "the intro story's sky"},
        {"story-intro", 683, 650, {76, 156, 83}, "the intro story's meadow"},
        {"menu", 683, 100, {67, 33, 116}, "the main menu's background"},
        {"levelmap", 683, 100, {130, 186, 240}, "the level map's sky"},
    };
    std::map<std::string, Shot> shots;
    for (const SceneLine& s : scenes) ASSERT_TRUE(shots[s.name].load(out + "/" + s.shot)) << s.shot;
    for (const SceneLine& s : scenes) {
        for (const auto& p : probes) {
            if (s.name.rfind(p.scene, 0) != 0) continue;
            const Rgb got = atDesign(shots[s.name], p.x, p.y);
            EXPECT_TRUE(hosttest::near(got, p.colour, 16))
                << s.shot << ": " << p.what << ": " << hosttest::toString(got) << ", expected "
                << hosttest::toString(p.colour);
        }
    }
    // Each band level and each story looks like no other.
    for (const char* kind : {"band", "story-"})
        for (const SceneLine& a : scenes)
            for (const SceneLine& b : scenes)
                if (a.name < b.name && a.name.rfind(kind, 0) == 0 && b.name.rfind(kind, 0) == 0) {
                    EXPECT_GT(difference(shots[a.name], shots[b.name]), 8.0) << a.name << " and " << b.name;
                }

    // The stored progress: every level's two halves, and the values each level leaves.
    const std::string stored = readFile(dir.file("w/settings.plist"));
    EXPECT_EQ(20, storedInt(stored, "band-finishedLevel")) << stored;
    EXPECT_EQ(10, storedInt(stored, "sharedNumberOfFinishedLevel")) << stored;
    EXPECT_EQ(10, storedInt(stored, "runsFinished")) << stored;
    EXPECT_EQ(10, storedInt(stored, "freePlaysFinished")) << stored;
    EXPECT_EQ(10, storedInt(stored, "highestHalfCompletedLevel")) << stored;
    EXPECT_EQ(10, storedInt(stored, "sharedLastPlayedLevel")) << stored;
    // Each level's repeat counter is there, at 0: every run made it on its first go.
    for (int level = 1; level <= 10; ++level)
        EXPECT_EQ("0", storedValue(stored, "RepeatingLevel" + std::to_string(level))) << "level " << level;
    // Each story is stored as seen.
    for (const char* story : {"intro", "buffer", "andy", "timmy", "outro"})
        EXPECT_EQ("0", storedValue(stored, std::string("firstTime") + story)) << story;
    // The progress grew half by half along the way: each run or band scene starts where the last
    // one ended.
    for (const SceneLine& s : scenes) {
        if (s.name.rfind("run", 0) == 0) {
            EXPECT_EQ(2 * (std::atoi(s.name.c_str() + 3) - 1), s.halves) << s.name;
        } else if (s.name.rfind("band", 0) == 0) {
            EXPECT_EQ(2 * std::atoi(s.name.c_str() + 4) - 1, s.halves) << s.name;
        }
    }

    // The analytics events of each level.
    const std::string analytics = readFile(out + "/analytics.jsonl");
    for (int level = 1; level <= 10; ++level) {
        const std::string n = std::to_string(level);
        for (const std::string& event : {"Run Level " + n + " Start", "Run Level " + n + " Finished",
                                         "Free Play Level " + n + " Start", "Free Play Level " + n + " Finished"})
            EXPECT_NE(std::string::npos, analytics.find("\"name\":\"" + event + "\"")) << event;
    }
    for (const char* story : {"First", "4th musician", "5th musician", "6th musician", "Final"})
        EXPECT_NE(std::string::npos, analytics.find(std::string("\"name\":\"Story Animation - ") + story + "\""))
            << story;

    // The sound: music in the middle of every run, concert and band level.
    Wav wav;
    ASSERT_TRUE(wav.load(out + "/playthrough.wav"));
    for (size_t i = 0; i + 1 < scenes.size(); ++i) {
        const std::string& name = scenes[i].name;
        if (name.rfind("run", 0) != 0 && name.rfind("concert", 0) != 0 && name.rfind("band", 0) != 0) continue;
        const double from = double(scenes[i].frame) / 60.0, to = double(scenes[i + 1].frame) / 60.0;
        const double middle = (from + to) / 2;
        EXPECT_GT(wav.rms(middle - 1.0, middle + 1.0), 0.01) << name << " is not silent";
    }

    // The contact sheet shows every screenshot, in order, with its scene's name.
    const std::string sheet = readFile(out + "/index.html");
    size_t at = 0;
    for (const SceneLine& s : scenes) {
        at = sheet.find("src=\"" + s.shot + "\"", at);
        ASSERT_NE(std::string::npos, at) << s.shot << " in order on the contact sheet";
        EXPECT_NE(std::string::npos, sheet.find(s.name, at)) << s.name;
    }

    // The second play, with the same input, ends in the same stored state.
    ASSERT_EQ(run2.exitCode, 0) << run2.output;
    EXPECT_EQ(stored, readFile(dir.file("w2/settings.plist")));
    EXPECT_EQ(names.size(), readScenes(dir.file("out2")).size());
}

// Runs `args` until, after the first half was stored finished, the `killAt`-th settings write has
// begun (a temporary file made beside settings.plist in `writable`, or settings.plist itself
// written to), then kills the program at once. Returns the number of those writes seen (less than
// `killAt` when the program ended first) and the halves stored before the kill: the settings
// file's value each time a write was completed.
struct KillResult {
    int writes = 0;
    int storedHalves = 0;
    bool killed = false;
};

KillResult runUntilWrite(const std::vector<std::string>& args, const std::string& writable, int killAt,
                         double timeoutSeconds) {
    KillResult result;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, writable.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ADD_FAILURE() << "inotify: " << std::strerror(errno);
        return result;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const auto& kv : playEnv()) env.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string program = playPath();
    std::vector<std::string> all = args;
    argv.push_back(&program[0]);
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "spawn: " << std::strerror(spawned);
        close(watch);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    bool exited = false;
    alignas(inotify_event) char buffer[4096];
    bool inPlace = false;  // settings.plist is being written where it stands
    while (!exited) {
        const ssize_t n = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; n > 0 && at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            const std::string name = e->len ? e->name : "";
            const bool begun = ((e->mask & IN_CREATE) && name.rfind("settings.plist.tmp.", 0) == 0) ||
                               ((e->mask & IN_MODIFY) && name == "settings.plist" && !inPlace);
            if ((e->mask & IN_MODIFY) && name == "settings.plist") inPlace = true;
            if ((e->mask & IN_CLOSE_WRITE) && name == "settings.plist") inPlace = false;
            if (begun && result.storedHalves > 0) {
                if (++result.writes == killAt && !result.killed) {
                    kill(pid, SIGKILL);
                    result.killed = true;
                }
            } else if ((e->mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) && name == "settings.plist" && !result.killed) {
                const int halves = storedInt(readFile(writable + "/settings.plist"), "band-finishedLevel");
                result.storedHalves = std::max(result.storedHalves, halves);
            }
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the play took longer than " << timeoutSeconds << " s";
            exited = true;
        } else if (n <= 0) {
            usleep(200);
        }
    }
    close(watch);
    return result;
}

TEST_F(Playthrough, AKillWhileSettingsAreWrittenLosesNoStoredProgress) {
    TempDir dir;
    const std::string writable = dir.file("w");
    ASSERT_EQ(0, mkdir(writable.c_str(), 0700));
    // A random write of the first levels once some progress is stored; the seed is printed so a
    // failure can be replayed.
    const unsigned seed = unsigned(std::chrono::system_clock::now().time_since_epoch().count() % 100000);
    std::mt19937 random(seed);
    const int killAt = std::uniform_int_distribution<int>(1, 30)(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": the kill at settings write " + std::to_string(killAt));
    const KillResult first = runUntilWrite(playArgs(writable, dir.file("out1")), writable, killAt, kWholePlaySeconds);
    ASSERT_TRUE(first.killed) << "the play wrote its settings only " << first.writes
                              << " times after its first half";

    // The file holds the last whole write: nothing stored before the kill is lost, nothing is
    // damaged.
    const std::string stored = readFile(writable + "/settings.plist");
    EXPECT_NE(std::string::npos, stored.find("</plist>")) << stored;
    EXPECT_GE(storedInt(stored, "band-finishedLevel"), first.storedHalves);
    EXPECT_NE(0, access((writable + "/settings.plist.bad").c_str(), F_OK)) << "no damaged settings file";

    // A restart goes on from there: the game starts where the progress stands and the next two
    // halves are played.
    const int target = std::min(20, first.storedHalves + 2);
    std::vector<std::string> args = playArgs(writable, dir.file("out2"));
    args.push_back("--until-halves=" + std::to_string(target));
    const RunOutput again = hosttest::runProgram(playPath(), args, playEnv(), kWholePlaySeconds);
    ASSERT_EQ(0, again.exitCode) << again.output;
    const std::vector<SceneLine> scenes = readScenes(dir.file("out2"));
    ASSERT_FALSE(scenes.empty());
    EXPECT_GE(scenes.front().halves, first.storedHalves) << "the restart kept the stored progress";
    EXPECT_GE(storedInt(readFile(writable + "/settings.plist"), "band-finishedLevel"), target);
}

}  // namespace
