#pragma once
// Helpers of the sound library tests: synthesised fixture files, a manual-clock system, and
// measurements on the mixer's output (tone level by Goertzel, RMS, impulse positions).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fmod/Studio.h"
#include "fmod/Testing.h"

namespace soundtest {

// Interleaved float frames with their rate and channel count.
struct Clip {
    int rate = 22050;
    int channels = 1;
    std::vector<float> samples;
    int64_t frames() const { return int64_t(samples.size()) / channels; }
};

Clip sine(double hz, double seconds, float amplitude = 0.5f, int rate = 22050, int channels = 1);
Clip silence(double seconds, int rate = 22050, int channels = 1);
// Silence with a single full-scale sample (value `amplitude`) at each of `at` (frame indexes).
Clip impulses(int64_t frames, const std::vector<int64_t>& at, float amplitude = 1.0f, int rate = 22050);
// DC level `amplitude` for the whole clip (easy to see where a sound plays).
Clip constant(double seconds, float amplitude, int rate = 22050, int channels = 1);

// Writes `clip` with libsndfile; `format` is an SF_FORMAT_* major|minor value (0 = 16-bit WAV).
// Fails the test when it cannot be written.
void writeClip(const std::string& path, const Clip& clip, int format = 0);

// A fresh folder under the system temp folder, removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// One channel of interleaved stereo.
std::vector<float> channelOf(const std::vector<float>& stereo, int channel);
// Amplitude of the `hz` component of `x` (a full-scale sine gives about 1).
double toneLevel(const std::vector<float>& x, double hz, int rate);
double rms(const std::vector<float>& x);
double dB(double ratio);
// Frame indexes where |x| exceeds `threshold`.
std::vector<int64_t> peaksAbove(const std::vector<float>& x, float threshold);
// Index of the first frame after `from` where |x| > threshold, -1 when none.
int64_t firstAbove(const std::vector<float>& x, float threshold, int64_t from = 0);
// Index of the last frame where |x| > threshold, -1 when none.
int64_t lastAbove(const std::vector<float>& x, float threshold);

// Test fixture: a manual-clock Studio system (22050 Hz stereo, 32 channels, 256-frame blocks
// unless `configure` changes them before initialisation), a temp folder and capture on.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes and initialises the system; called by SetUp unless `deferInit` is set in the
    // derived constructor.
    void startSystem(int rate = 22050, int maxChannels = 32, unsigned block = 256);
    void stopSystem();

    // Mixes `ms` and returns the captured interleaved frames of that span.
    std::vector<float> mix(double ms);
    std::vector<float> mixFrames(int64_t frames);
    void update() { ASSERT_EQ(soundlib::OK, studio->update()); }

    // Blocking open of `path` (a stream when `stream`), asserting success.
    soundlib::Sound* open(const std::string& path, soundlib::Mode mode = soundlib::MODE_LOOP_OFF, bool stream = false);
    soundlib::Channel* play(soundlib::Sound* sound, bool paused = false);

    bool deferInit = false;
    soundlib::Studio::System* studio = nullptr;
    soundlib::System* system = nullptr;
    TempDir dir;
};

}  // namespace soundtest
