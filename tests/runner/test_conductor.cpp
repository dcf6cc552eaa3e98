// The run's music conductor: one synchronised start of the ambient and member loops (checked on
// the mixer's output samples), members coming in and going for good, pause and resume, the member
// offers every 9 music seconds, the run's end fading into the crowd, speed and filters, and
// faulty level files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FMODEngine.h"
#include "MathUtils.h"
#include "SoundsController.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Value.h"
#include "fmod/Testing.h"
#include "runner/RunConductor.h"
#include "support_stage.h"

namespace {

// The 7 in the path is the level number the tests give to RunConductor; the two have to change
// together.
const char* const kFile = "runner-levels/level7/tracks.plist";

// Writes one small valid level file and leaves each test to build its conductor, which reads the
// file and starts the tracks in its constructor. Most tests call update themselves and read the
// recorded sounds; those about fades need a running scene and run frames instead.
class Conductor : public stagetest::StageFixture {
protected:
    engine::testing::TestDriver::Options options() override { return {}; }  // no pictures

    void SetUp() override {
        StageFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        writeLevel(levelFile());
    }

    // Two ambient tracks and three members.
    static engine::ValueMap levelFile() {
        engine::ValueMap ambient{{"pad", "sounds/t/pad.wav"}, {"birds", "sounds/t/birds.wav"}};
        // Voice, bass, keys is not alphabetical, so the check of the member list can tell the
        // file's order from a sorted one.
        engine::ValueMap loop{{"voice", "sounds/t/voice.wav"}, {"bass", "sounds/t/bass.wav"}, {"keys", "sounds/t/keys.wav"}};
        return engine::ValueMap{{"ambient", engine::Value(ambient)},
                                {"loop", engine::Value(loop)},
                                {"loopLength", 0.5},
                                {"maxRunTime", 61.5}};
    }
    void writeLevel(const engine::ValueMap& file) { writeAssetPlist(kFile, file); }
    // For tests that build several conductors in a row, so that each counts only its own sounds.
    // Call it between conductors: a living one still holds ids that track would look up in the
    // emptied records.
    void forgetSounds() {
        sound.sounds.clear();
        sound.order.clear();
        sound.pending.clear();
        sound.flushes.clear();
    }

    const bandtest::RecordingSound::Sound& track(const RunConductor& c, const std::string& name) {
        // Looks among the loops first and then among the ambient tracks. A name found in neither
        // throws.
        auto loop = c.getLoopTracks().find(name);
        const int id = loop != c.getLoopTracks().end() ? loop->second : c.getAmbientTracks().at(name);
        return sound.sounds.at(id);
    }

    // Steps the conductor alone by frames of 1/60 s for `seconds`, noting each offer with its time.
    std::vector<std::pair<double, std::string>> offersDuring(RunConductor& c, double seconds) {
        std::vector<std::pair<double, std::string>> offers;
        double now = 0;
        // The callback reads the time by reference, and the loop sets it before each update, so an
        // offer carries the time at the end of its frame.
        c.setGeneratorLoopCallback([&](const std::string& name) { offers.emplace_back(now, name); });
        for (int f = 1; f <= int(seconds * 60 + 0.5); ++f) {
            // Worked out from the frame number and not summed up, so 70 s of frames gather no
            // rounding error.
            now = f / 60.0;
            c.update(1.0f / 60.0f);
        }
        // The callback refers to local variables of this function and must not stay in the
        // conductor after the return.
        c.setGeneratorLoopCallback(nullptr);
        return offers;
    }
};

TEST_F(Conductor, StartsEveryTrackInOneSynchronisedGroup) {
    RunConductor c(7);
    EXPECT_TRUE(c.isLoaded());
    EXPECT_EQ((std::vector<std::string>{"voice", "bass", "keys"}), c.getCharList()) << "the file's order";
    EXPECT_FLOAT_EQ(61.5f, c.getMaxRunTime());
    EXPECT_FLOAT_EQ(0.5f, c.getLoopLength());
    ASSERT_EQ(1u, sound.flushes.size());
    // The two ambient tracks and the three members, in one group.
    EXPECT_EQ(5u, sound.flushes[0].size());
    for (const char* name : {"pad", "birds"}) {
        const auto& t = track(c, name);
        EXPECT_TRUE(t.sync && t.loop && t.started) << name;
        EXPECT_FLOAT_EQ(1.0f, t.volume) << name;
    }
    for (const char* name : {"voice", "bass", "keys"}) {
        const auto& t = track(c, name);
        EXPECT_TRUE(t.sync && t.loop && t.started) << name;
        EXPECT_FLOAT_EQ(0.0f, t.volume) << name << " waits silent";
    }
    c.enableTrack("bass");
    EXPECT_FLOAT_EQ(1.0f, track(c, "bass").volume);
    EXPECT_FLOAT_EQ(0.0f, track(c, "voice").volume);
    EXPECT_EQ(1u, sound.flushes.size()) << "a member comes in by volume, not by a new start";
}

// The FMOD back-end on the sound library, with each file taking its own number of updates to
// load, as files of different sizes do.
class StaggeredLoading : public bandtest::SilentSound {
public:
    // The keys are parts of file names, and the values are the updates such a file needs to load.
    explicit StaggeredLoading(std::map<std::string, int> updates) : _updates(std::move(updates)) {}
    int playEffect(const char* file, bool loop, float volume) override {
        // The delay has to be set just before the file is opened, so each of the play calls sets
        // it first.
        delay(file);
        return fmod()->playEffect(file, loop, volume);
    }
    int playEffect(const char* file, vq::SoundEngine::EndCallback end, int tag, bool loop, float volume) override {
        delay(file);
        return fmod()->playEffect(file, std::move(end), tag, loop, volume);
    }
    int playEffectSync(const char* file, bool loop, float volume) override {
        delay(file);
        return fmod()->playEffectSync(file, loop, volume);
    }
    void syncFlush() override { fmod()->syncFlush(); }
    void stopEffect(unsigned int id) override { fmod()->stopEffect(id); }
    float getEffectVolume(int id) override { return fmod()->getEffectVolume(id); }
    void setEffectVolume(int id, float volume) override { fmod()->setEffectVolume(id, volume); }

private:
    static vq::SoundEngine::FMODEngine* fmod() { return vq::SoundEngine::FMODEngine::getInstance(); }
    void delay(const std::string& file) {
        for (const auto& u : _updates)
            if (file.find(u.first) != std::string::npos) soundlib::testing::setOpenDelayUpdates(u.second);
    }
    std::map<std::string, int> _updates;
};

TEST_F(Conductor, LoopsStartOnTheSameSampleFrameOfTheMix) {
    // Every track carries one impulse at its first frame, each of its own height, and is silent
    // otherwise; they take one to four updates to load.
    const std::map<std::string, float> peaks = {{"pad", 0.1f}, {"birds", 0.15f}, {"voice", 0.2f}, {"bass", 0.25f}, {"keys", 0.3f}};
    // The five heights add up to 1.0, so the height of a mixed impulse tells whether all the
    // tracks met in it.
    for (const auto& p : peaks) writeSound("sounds/t/" + p.first + ".wav", 0.5, 0.0f, {0}, p.second);
    StaggeredLoading loading({{"pad", 1}, {"birds", 2}, {"voice", 4}, {"bass", 1}, {"keys", 3}});
    vq::SoundsController::shared()->setAudioEngine(&loading);
    RunConductor c(7);
    // After three updates four of the files are ready, but voice needs a fourth, so no channel may
    // play yet.
    driver->step(3);
    EXPECT_TRUE(soundlib::testing::channels().empty()) << "the group waits for its last track";
    driver->step();
    const auto channels = soundlib::testing::channels();
    ASSERT_EQ(5u, channels.size());
    // Equal positions mean that the early files were held back and did not run ahead of the last
    // one.
    for (const auto& ch : channels) EXPECT_DOUBLE_EQ(channels[0].positionMs, ch.positionMs) << ch.soundName;

    // The first mixed frame holds the ambient impulses and those of the members brought in.
    c.enableTrack("voice");
    c.enableTrack("keys");
    soundlib::testing::startCapture();
    soundlib::testing::advance(250);
    const std::vector<float> first = soundlib::testing::takeCapture();
    ASSERT_FALSE(first.empty());
    // 0.75 in all: bass is already running but still silent, so its 0.25 is missing.
    EXPECT_NEAR(0.1 + 0.15 + 0.2 + 0.3, first[0], 1e-3);
    // Checks the left channel from the fifth frame on: a track that started late would leave its
    // impulse somewhere in here.
    for (size_t i = 4; i < first.size() / 2; ++i) ASSERT_LT(std::fabs(first[i * 2]), 0.02f) << "frame " << i;

    // A member brought in later is in step: at the loop's wrap all five impulses coincide.
    c.enableTrack("bass");
    // 250 + 300 = 550 ms, enough to pass the end of the 500 ms loop.
    soundlib::testing::advance(300);
    const std::vector<float> rest = soundlib::testing::takeCapture();
    soundlib::testing::stopCapture();
    const int rate = soundlib::testing::mixerRate();
    // The loop is half a second long, so it wraps after rate / 2 frames; those already taken are
    // subtracted to get the place in the second capture. At 48000 a second, with 12000 frames
    // taken, that is frame 12000.
    const size_t wrap = size_t(rate / 2) - first.size() / 2;
    ASSERT_LT(wrap + 2, rest.size() / 2);
    float atWrap = 0;
    // Takes the highest of five frames around the wrap. Impulses spread over several frames would
    // leave each one below 1.0.
    for (size_t i = wrap - 2; i <= wrap + 2; ++i) atWrap = std::max(atWrap, rest[i * 2]);
    EXPECT_NEAR(1.0, atWrap, 0.05) << "every impulse lands on one frame";
    // The back-end above is a local object, so the recorder has to be in place again before the
    // test returns.
    vq::SoundsController::shared()->setAudioEngine(&sound);
}

TEST_F(Conductor, OffersEachMemberOnceEveryNineMusicSeconds) {
    struct Case {
        float speedDelta;
        std::vector<double> times;
    };
    // The offers come every 9 / (1 + delta) real seconds: 4.5 at a delta of 1 and 18 at -0.5. The
    // 70 s run leaves room for the slowest third offer at 54 s.
    const Case cases[] = {{0.0f, {9, 18, 27}}, {1.0f, {4.5, 9, 13.5}}, {-0.5f, {18, 36, 54}}};
    for (const Case& k : cases) {
        forgetSounds();
        RunConductor c(7);
        c.changeSpeed(k.speedDelta);
        c.startRun();
        const auto offers = offersDuring(c, 70);
        ASSERT_EQ(3u, offers.size()) << "speed delta " << k.speedDelta;
        std::set<std::string> names;
        for (size_t i = 0; i < offers.size(); ++i) {
            // Each offer may come one frame late (the timer restarts at 0 after it).
            EXPECT_NEAR(k.times[i], offers[i].first, (double(i) + 1.5) / 60) << "offer " << i << " at speed delta " << k.speedDelta;
            names.insert(offers[i].second);
        }
        EXPECT_EQ((std::set<std::string>{"voice", "bass", "keys"}), names) << "each member once";
        // Each offer takes its member off the list, so once all three have been offered the list
        // is empty.
        EXPECT_TRUE(c.getCharList().empty());
    }
}

TEST_F(Conductor, TheClockAndTheOffersRunOnlyWhileRunning) {
    RunConductor c(7);
    // In a running conductor 20 s would bring two offers, at 9 and 18 s.
    EXPECT_TRUE(offersDuring(c, 20).empty()) << "not started";
    EXPECT_FLOAT_EQ(0.0f, c.getClock());
    c.startRun();
    for (int i = 0; i < 120; ++i) c.update(1.0f / 60.0f);
    EXPECT_NEAR(2.0f, c.getClock(), 1e-4);
    c.pauseLoopTracks();
    EXPECT_FALSE(c.isRunning());
    EXPECT_TRUE(offersDuring(c, 20).empty()) << "paused";
    EXPECT_NEAR(2.0f, c.getClock(), 1e-4);

    RunConductor alone(7);
    alone.startRun();
    // Thirty seconds pass the offer times 9, 18 and 27. Without a callback the members must stay
    // on the list and not be used up.
    for (int i = 0; i < 60 * 30; ++i) alone.update(1.0f / 60.0f);
    EXPECT_EQ(3u, alone.getCharList().size()) << "without a generator nothing is offered";
}

TEST_F(Conductor, TheOfferOrderIsRandomAndRepeatableWithTheSeed) {
    auto order = [this](unsigned seed) {
        // Seeded before the conductor is built, so that every random draw of the run repeats.
        Math::Seed(seed);
        RunConductor c(7);
        c.startRun();
        std::string names;
        for (const auto& o : offersDuring(c, 30)) names += o.second + " ";
        return names;
    };
    std::set<std::string> orders;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const std::string once = order(seed);
        EXPECT_EQ(once, order(seed)) << "seed " << seed;
        orders.insert(once);
    }
    // Three members can come in six orders. More than two of them among twelve seeds shows that
    // the seed matters, without tying the test to particular draws.
    EXPECT_GT(orders.size(), 2u);
}

TEST_F(Conductor, PauseSilencesTheLoopsAndResumeBringsBackOnlyTheNamed) {
    RunConductor c(7);
    c.startRun();
    c.enableTrack("voice");
    c.enableTrack("bass");
    c.pauseLoopTracks();
    for (const char* name : {"voice", "bass", "keys"}) EXPECT_FLOAT_EQ(0.0f, track(c, name).volume) << name;
    for (const char* name : {"pad", "birds"}) {
        // The recorder notes every volume set after the start; an empty list means that the pause
        // never touched the ambient tracks.
        EXPECT_TRUE(track(c, name).volumes.empty()) << name << " plays on";
        EXPECT_FALSE(track(c, name).stopped) << name;
    }
    // The list alone decides who plays: keys comes in although it was never enabled, and bass
    // stays silent although it played before the pause.
    c.resumeLoopTracks({"voice", "keys"});
    EXPECT_TRUE(c.isRunning());
    EXPECT_FLOAT_EQ(1.0f, track(c, "voice").volume);
    EXPECT_FLOAT_EQ(1.0f, track(c, "keys").volume);
    EXPECT_FLOAT_EQ(0.0f, track(c, "bass").volume) << "not in the chain any more";
}

TEST_F(Conductor, ADisabledLoopStaysSilent) {
    RunConductor c(7);
    c.startRun();
    c.enableTrack("bass");
    // The id is taken before the loop is disabled, so the checks do not depend on the conductor
    // still listing it.
    const int bass = c.getLoopTracks().at("bass");
    c.disableTrack("bass");
    EXPECT_TRUE(sound.sounds.at(bass).stopped);
    // The number of volume changes so far. Pause, resume and enable must all leave it as it is,
    // since a loop that was disabled is gone for the rest of the run.
    const size_t volumes = sound.sounds.at(bass).volumes.size();
    engine::LogCapture log;
    c.pauseLoopTracks();
    c.resumeLoopTracks({"voice", "bass"});
    c.enableTrack("bass");
    EXPECT_EQ(volumes, sound.sounds.at(bass).volumes.size()) << "no volume reaches the stopped loop";
    EXPECT_FALSE(log.contains("bass")) << "a member that crashed out is no fault of the level";
}

TEST_F(Conductor, TheRunEndFadesTheBandIntoTheCrowd) {
    stage(nullptr);  // the fades run on the running scene
    RunConductor c(7);
    c.startRun();
    c.enableTrack("voice");
    c.doRunEnd();
    EXPECT_FALSE(c.isRunning());
    // Kept here because stopRun sets the conductor's own id to -1 while the sound is still fading.
    const int crowd = c.getCrowdEffect();
    ASSERT_GT(crowd, 0);
    EXPECT_EQ(RunConductor::kCrowdSound, sound.sounds.at(crowd).file);
    EXPECT_TRUE(sound.sounds.at(crowd).loop);
    EXPECT_FLOAT_EQ(0.0f, sound.sounds.at(crowd).volume);
    run(1.0f);
    // The crowd rises from 0 to 0.5 in 2 s, and the band falls from 1 to 0 in 3 s. After 1 s that
    // makes 0.25 and 2/3.
    EXPECT_NEAR(0.25f, sound.sounds.at(crowd).volume, 0.02f);
    EXPECT_NEAR(2.0f / 3.0f, track(c, "voice").volume, 0.02f);
    EXPECT_NEAR(2.0f / 3.0f, track(c, "pad").volume, 0.02f);
    run(1.1f);
    EXPECT_FLOAT_EQ(0.5f, sound.sounds.at(crowd).volume);
    run(1.0f);
    // At 3.1 s the band's fade is over: the tracks are stopped and not just silent, while the
    // crowd goes on.
    for (const char* name : {"pad", "birds", "voice", "bass", "keys"}) {
        EXPECT_TRUE(track(c, name).stopped) << name;
        EXPECT_FLOAT_EQ(0.0f, track(c, name).volume) << name;
    }
    EXPECT_FALSE(sound.sounds.at(crowd).stopped);
    c.doRunEnd();
    EXPECT_EQ(1u, sound.idsOf(RunConductor::kCrowdSound).size()) << "one crowd";

    c.stopRun();
    EXPECT_EQ(-1, c.getCrowdEffect());
    run(0.5f);
    // From 0.5 down to 0 in one second, so half of it is left after 0.5 s; the sound is stopped
    // only when the fade ends.
    EXPECT_NEAR(0.25f, sound.sounds.at(crowd).volume, 0.02f);
    run(0.55f);
    EXPECT_TRUE(sound.sounds.at(crowd).stopped);
}

TEST_F(Conductor, TheDestructorStopsEveryTrackAndTheCrowd) {
    stage(nullptr);
    std::vector<int> ids;
    {
        RunConductor c(7);
        // No frame runs after this call, so the fades have had no time to stop anything, and the
        // tracks are left for the destructor. The ids are gathered inside the block because the
        // conductor is gone after it.
        c.doRunEnd();
        for (const auto& t : c.getLoopTracks()) ids.push_back(t.second);
        for (const auto& t : c.getAmbientTracks()) ids.push_back(t.second);
        ids.push_back(c.getCrowdEffect());
    }
    for (int id : ids) EXPECT_TRUE(sound.sounds.at(id).stopped) << sound.sounds.at(id).file;
}

TEST_F(Conductor, SpeedAndTheUnderwaterFilterReachEveryTrack) {
    RunConductor c(7);
    c.changeSpeed(0);
    for (const auto& s : sound.sounds) EXPECT_FLOAT_EQ(1.0f, s.second.pitch);
    // The argument is added to 1, so 0.5 gives a factor of 1.5. It reaches the pitch of every
    // sound and also the clock: one real second counts as 1.5 below.
    c.changeSpeed(0.5f);
    EXPECT_FLOAT_EQ(1.5f, c.getSpeedFactor());
    for (const auto& s : sound.sounds) EXPECT_FLOAT_EQ(1.5f, s.second.pitch) << s.second.file;
    c.startRun();
    c.update(1.0f);
    EXPECT_FLOAT_EQ(1.5f, c.getClock());

    c.setFilterOff();
    // Turning the filter off while it is not on must not ask the sound engine to remove anything.
    for (const auto& s : sound.sounds) EXPECT_EQ(0, s.second.filterRemovals) << "no filter was on";
    c.setFilterUnderwater();
    // The second call must not add another filter, or one removal would leave a track muffled. The
    // two calls of setFilterOff are checked in the same way.
    c.setFilterUnderwater();
    for (const auto& s : sound.sounds) {
        ASSERT_EQ(1u, s.second.filters.size()) << s.second.file << ": once";
        EXPECT_EQ(vq::SoundEngine::FILTER_LOWPASS, s.second.filters[0].type);
        EXPECT_DOUBLE_EQ(500, s.second.filters[0].param1);
        EXPECT_DOUBLE_EQ(0.7071, s.second.filters[0].param2);
    }
    c.setFilterOff();
    c.setFilterOff();
    for (const auto& s : sound.sounds) {
        EXPECT_TRUE(s.second.filters.empty());
        EXPECT_EQ(1, s.second.filterRemovals);
    }
}

TEST_F(Conductor, FaultyLevelFilesAreLoggedAndLoseNothing) {
    // The change is applied to a good level file, and an empty one stands for no file at all. The
    // text logged has to name what was wrong.
    struct Case {
        const char* what;
        std::function<void(engine::ValueMap&)> change;
        std::vector<std::string> members;  // the members that still play
        size_t ambient;
        const char* logged;
    };
    const Case cases[] = {
        {"no file", nullptr, {}, 0, "tracks.plist"},
        {"names that are not members",
         [](engine::ValueMap& f) {
             f["loop"].asValueMap()["../../voice"] = "sounds/t/x.wav";
             f["loop"].asValueMap()["trumpet"] = "sounds/t/x.wav";
         },
         {"voice", "bass", "keys"}, 2, "refused the loop \"trumpet\""},
        {"a track without a file", [](engine::ValueMap& f) { f["loop"].asValueMap()["keys"] = ""; }, {"voice", "bass"}, 2,
         "\"keys\" names no file"},
        {"no run time", [](engine::ValueMap& f) { f.erase("maxRunTime"); }, {"voice", "bass", "keys"}, 2, "maxRunTime"},
        {"loops of the wrong kind", [](engine::ValueMap& f) { f["loop"] = "voice"; }, {}, 2, "\"loop\""},
    };
    for (const Case& k : cases) {
        forgetSounds();
        if (k.change) {
            // Starts from a good file each time, so that the faults of the rows do not add up.
            engine::ValueMap f = levelFile();
            k.change(f);
            writeLevel(f);
        } else {
            removeAsset(kFile);
        }
        engine::LogCapture log;
        RunConductor c(7);
        // Not loaded means that something was wrong with the file, not that nothing plays: the
        // members and ambient tracks that are still good are expected below.
        EXPECT_FALSE(c.isLoaded()) << k.what;
        EXPECT_TRUE(log.contains(k.logged)) << k.what;
        EXPECT_EQ(k.members, c.getCharList()) << k.what;
        EXPECT_EQ(k.members.size(), c.getLoopTracks().size()) << k.what;
        EXPECT_EQ(k.ambient, c.getAmbientTracks().size()) << k.what;
        for (const auto& s : sound.sounds) EXPECT_EQ(std::string::npos, s.second.file.find("x.wav")) << k.what;
        c.startRun();
        // The clock has to move even with no member and no ambient track, as in the row without a
        // file.
        c.update(1.0f);
        EXPECT_FLOAT_EQ(1.0f, c.getClock()) << k.what << ": the run goes on";
    }
    // The last row left a faulty file behind, so the good one is written again. In it sax is
    // simply not a member, which is logged, unlike a loop that was disabled during the run.
    writeLevel(levelFile());
    RunConductor c(7);
    engine::LogCapture log;
    c.enableTrack("sax");
    EXPECT_TRUE(log.contains("no loop track \"sax\""));
}

}  // namespace

// ---- the demo content -----------------------------------------------------------------------------

class DemoMusic : public stagetest::StageFixture {
protected:
    engine::testing::TestDriver::Options options() override { return {}; }
    void SetUp() override {
        StageFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!useDemoContent()) GTEST_SKIP() << "no demo content (build vq_democontent_assets)";
    }
    // In milliseconds, which is why the test below multiplies the file's loop length by 1000.
    static float length(const std::string& file) { return vq::SoundEngine::FMODEngine::getInstance()->getLength(file.c_str()); }
};

TEST_F(DemoMusic, EveryRunLevelsLoopsAreOfOneLengthAndTheConcertHasItsTracks) {
    for (int level = 1; level <= 10; ++level) {
        const std::string file = "runner-levels/level" + std::to_string(level) + "/tracks.plist";
        // The file is read here as well, because the conductor gives out only the ids of its
        // tracks and the lengths are asked by file name.
        const engine::ValueMap tracks = engine::FileUtils::getInstance()->getValueMapFromFile(file);
        RunConductor c(level);
        ASSERT_TRUE(c.isLoaded()) << file;
        const std::vector<std::string>& members = c.getCharList();
        // The leading member is voice on levels 1 and 2 and guitar from level 3 on.
        EXPECT_NE(members.end(), std::find(members.begin(), members.end(), level <= 2 ? "voice" : "guitar"))
            << "the leader of level " << level;
        EXPECT_GE(members.size(), 3u) << level;
        // Every loop lasts the file's loop length, to the millisecond, so that they stay in step.
        const float loop = c.getLoopLength() * 1000;
        EXPECT_GT(loop, 4000) << level;
        for (const char* kind : {"ambient", "loop"})
            for (const auto& t : engine::valueFor(tracks, kind).asValueMap())
                EXPECT_NEAR(loop, length(t.second.asString()), 1.5f) << level << ": " << t.second.asString();
        // The concert plays each member on the band level's tracks, all of the backing track's length.
        const std::string folder = "sounds/levels/" + std::to_string(level) + "/tracks/";
        const float backing = length(folder + "backing-track.mp3");
        EXPECT_GT(backing, 0) << level;
        // Every member that can be collected in the run needs a concert track of the same level,
        // as long as the backing track.
        for (const std::string& name : members) EXPECT_NEAR(backing, length(folder + name + ".mp3"), 1.5f) << level << ": " << name;
    }
}
