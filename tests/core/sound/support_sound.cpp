/*
 * Builds a closed world for each sound test: temporary folders, synthesised sound files and a
 * sound library whose clock moves only when told to. SetUp resets the library and points the
 * engine at the new folders; TearDown undoes this from the top layer down. In between, a test
 * drives time with step(), which also runs the engine's scheduler, or with mix(), which moves the
 * sound clock alone and returns what was mixed. Channels are found by the end of their sound's
 * name, since full paths differ on every run.
 */
#include "support_sound.h"

#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "FMODAudioManager.h"
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"
#include "engine/Settings.h"

namespace soundtest {

namespace {
// Returns void because ASSERT_NE can only be used in such a function. The sound is mono, so the
// number of samples is also the number of frames.
void writeSamples(const std::string& path, const std::vector<float>& samples) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    const bool mp3 = path.size() > 4 && path.compare(path.size() - 4, 4, ".mp3") == 0;
    info.format = mp3 ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, f) << path;
    sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
}
}  // namespace

void writeSound(const std::string& path, double seconds, float value, const std::vector<long>& impulses) {
    // Adding 0.5 rounds to the nearest frame, so 0.1 seconds gives 2205 even if the product falls
    // slightly short.
    std::vector<float> samples(size_t(seconds * 22050 + 0.5), value);
    // Indexes are not checked: each must be at least 0 and below the number of frames.
    for (long i : impulses) samples[size_t(i)] = 0.9f;
    writeSamples(path, samples);
}

void writeTone(const std::string& path, double hz, double seconds, float amplitude) {
    std::vector<float> samples(size_t(seconds * 22050 + 0.5));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = amplitude * float(std::sin(2 * M_PI * hz * double(i) / 22050));
    writeSamples(path, samples);
}

void SoundFixture::SetUp() {
    char templ[] = "/tmp/vq-sound-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(templ));
    root = templ;
    std::filesystem::create_directories(root + "/assets");
    soundlib::testing::reset();
    soundlib::testing::useManualClock(true);
    auto* files = engine::FileUtils::getInstance();
    ASSERT_TRUE(files->setWritablePath(root + "/writable"));
    ASSERT_TRUE(files->setAssetRoot(root + "/assets"));
    files->setSearchPaths({});
    engine::Settings::getInstance();
}

void SoundFixture::TearDown() {
    // Releases objects waiting in the pool while the manager still exists; the manager then goes
    // before the library under it is reset.
    engine::AutoreleasePool::framePool()->drain();
    vq::FMODAudioManager::destroyInstance();
    soundlib::testing::reset();
    // With an error code remove_all() does not throw, so a failed clean-up does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

void SoundFixture::step(int frames, float dt) {
    for (int i = 0; i < frames; ++i) {
        // The library counts in milliseconds and the scheduler in seconds: a 1/60 frame is about
        // 16.7 ms. The sound clock moves first, so the manager's update sees what ended in this
        // frame.
        soundlib::testing::advance(double(dt) * 1000.0);
        engine::SceneRunner::getInstance()->getScheduler()->update(dt);
        engine::AutoreleasePool::framePool()->drain();  // as the frame loop does after each frame
    }
}

std::vector<float> SoundFixture::mix(double ms) {
    soundlib::testing::startCapture();
    soundlib::testing::advance(ms);
    auto out = soundlib::testing::takeCapture();
    soundlib::testing::stopCapture();
    return out;
}

std::string SoundFixture::asset(const std::string& name) { return root + "/assets/" + name; }

std::string SoundFixture::writable(const std::string& name) {
    return engine::FileUtils::getInstance()->getWritablePath() + name;
}

soundlib::testing::ChannelInfo SoundFixture::channelOf(const std::string& tail) {
    for (const auto& c : channels()) {
        if (c.soundName.size() >= tail.size() && c.soundName.compare(c.soundName.size() - tail.size(), tail.size(), tail) == 0) {
            return c;
        }
    }
    // Marks the test as failed but lets it go on, so the caller gets a default ChannelInfo.
    ADD_FAILURE() << "no channel plays " << tail;
    return {};
}

bool SoundFixture::hasChannel(const std::string& tail) {
    for (const auto& c : channels()) {
        if (c.soundName.size() >= tail.size() && c.soundName.compare(c.soundName.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace soundtest
