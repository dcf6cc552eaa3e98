/*
 * Builds in-memory clips, writes them to disk for the sound system to open, and measures what the
 * mixer produces from them. A test's time moves only when the fixture advances a manual clock, so
 * each mix call returns the samples of exactly that span. The fixture needs its temp folder before
 * anything starts, and it releases the system before it resets the testing state. Helpers that
 * return values report failures without ending the test, so a caller can receive a null pointer
 * after a recorded failure.
 */
#include "support_audio.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "fmod/Output.h"

namespace soundtest {

Clip sine(double hz, double seconds, float amplitude, int rate, int channels) {
    Clip c;
    c.rate = rate;
    c.channels = channels;
    const int64_t n = int64_t(std::llround(seconds * rate));
    c.samples.resize(size_t(n * channels));
    for (int64_t i = 0; i < n; ++i) {
        // The phase comes from the frame index instead of a running sum, so rounding errors don't
        // build up over a long clip.
        const float v = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
        for (int ch = 0; ch < channels; ++ch) c.samples[size_t(i * channels + ch)] = v;
    }
    return c;
}

Clip silence(double seconds, int rate, int channels) { return constant(seconds, 0.f, rate, channels); }

Clip constant(double seconds, float amplitude, int rate, int channels) {
    Clip c;
    c.rate = rate;
    c.channels = channels;
    c.samples.assign(size_t(std::llround(seconds * rate) * channels), amplitude);
    return c;
}

// The clip is mono because `channels` keeps its default of 1, so frame and sample indexes
// coincide. Each entry of `at` must lie in 0..frames-1.
Clip impulses(int64_t frames, const std::vector<int64_t>& at, float amplitude, int rate) {
    Clip c;
    c.rate = rate;
    c.samples.assign(size_t(frames), 0.f);
    for (int64_t i : at) c.samples[size_t(i)] = amplitude;
    return c;
}

void writeClip(const std::string& path, const Clip& clip, int format) {
    SF_INFO info{};
    info.samplerate = clip.rate;
    info.channels = clip.channels;
    info.format = format ? format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT leaves only this function; the calling test goes on with a failure recorded.
    ASSERT_NE(nullptr, f) << path << ": " << sf_strerror(nullptr);
    // `sf_writef_float` counts frames, not samples, so a stereo clip of 100 frames passes 200
    // floats and expects 100 back.
    EXPECT_EQ(clip.frames(), sf_writef_float(f, clip.samples.data(), clip.frames()));
    sf_close(f);
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/soundlib-test-XXXXXX";
    // `mkdtemp` overwrites the X's in place, so it needs a writable, null-terminated copy. If it
    // fails, `_path` stays empty, which SetUp checks.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) _path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The `error_code` overload reports errors without throwing, which a destructor must not do.
    if (!_path.empty()) std::filesystem::remove_all(_path, ec);
}

std::vector<float> channelOf(const std::vector<float>& stereo, int channel) {
    // A trailing unpaired sample is dropped by the integer division; `channel` must be 0 (left) or
    // 1 (right).
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[i * 2 + size_t(channel)];
    return out;
}

double toneLevel(const std::vector<float>& x, double hz, int rate) {
    // Goertzel over the whole buffer, normalised so that a sine of amplitude A gives about A.
    const double w = 2.0 * M_PI * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : x) {
        const double s0 = double(v) + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude of the `hz` component. A sine of amplitude A over N samples in whole
    // cycles has magnitude A*N/2, hence the factor 2/N below; rounding can push a tiny power below
    // zero, so it is clamped before the root.
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return x.empty() ? 0.0 : 2.0 * std::sqrt(std::max(0.0, power)) / double(x.size());
}

double rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
}

// Ratios are amplitudes: 0.1 gives -20. The floor keeps a zero ratio finite, at -240.
double dB(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

std::vector<int64_t> peaksAbove(const std::vector<float>& x, float threshold) {
    std::vector<int64_t> out;
    for (size_t i = 0; i < x.size(); ++i) {
        // Every sample over the threshold is listed, so a peak several samples wide gives several
        // entries.
        if (std::fabs(x[i]) > threshold) out.push_back(int64_t(i));
    }
    return out;
}

int64_t firstAbove(const std::vector<float>& x, float threshold, int64_t from) {
    // The search includes `from` itself, and a negative `from` starts at 0.
    for (size_t i = size_t(std::max<int64_t>(0, from)); i < x.size(); ++i) {
        if (std::fabs(x[i]) > threshold) return int64_t(i);
    }
    return -1;
}

int64_t lastAbove(const std::vector<float>& x, float threshold) {
    // Testing before decrementing lets the unsigned index reach 0 without wrapping, and an empty
    // buffer goes straight to -1.
    for (size_t i = x.size(); i-- > 0;) {
        if (std::fabs(x[i]) > threshold) return int64_t(i);
    }
    return -1;
}

void SoundTest::SetUp() {
    ASSERT_FALSE(dir.path().empty());
    soundlib::testing::reset();
    soundlib::testing::useManualClock(true);
    if (!deferInit) startSystem();
}

void SoundTest::TearDown() {
    stopSystem();
    soundlib::testing::reset();
}

void SoundTest::startSystem(int rate, int maxChannels, unsigned block) {
    ASSERT_EQ(soundlib::OK, soundlib::Studio::System::create(&studio, soundlib::HEADER_VERSION));
    ASSERT_EQ(soundlib::OK, studio->getLowLevelSystem(&system));
    // Format and block size are set between creation and initialisation; capture starts once the
    // system runs.
    ASSERT_EQ(soundlib::OK, system->setSoftwareFormat(rate, soundlib::SPEAKERMODE_STEREO, 0));
    ASSERT_EQ(soundlib::OK, system->setDSPBufferSize(block, 4));
    ASSERT_EQ(soundlib::OK, studio->initialize(maxChannels, 0, 0, nullptr));
    soundlib::testing::startCapture();
}

void SoundTest::stopSystem() {
    // May be called again after a stop, as TearDown does for tests that stopped the system
    // themselves.
    if (studio) studio->release();
    studio = nullptr;
    system = nullptr;
}

std::vector<float> SoundTest::mix(double ms) {
    // Throws away whatever was captured earlier, so the result holds this span only.
    soundlib::testing::takeCapture();
    soundlib::testing::advance(ms);
    return soundlib::testing::takeCapture();
}

std::vector<float> SoundTest::mixFrames(int64_t frames) {
    soundlib::testing::takeCapture();
    soundlib::testing::advanceFrames(frames);
    return soundlib::testing::takeCapture();
}

soundlib::Sound* SoundTest::open(const std::string& path, soundlib::Mode mode, bool stream) {
    soundlib::Sound* sound = nullptr;
    const soundlib::Result r = stream ? system->createStream(path.c_str(), mode, nullptr, &sound)
                                      : system->createSound(path.c_str(), mode, nullptr, &sound);
    EXPECT_EQ(soundlib::OK, r) << path;
    EXPECT_NE(nullptr, sound);
    return sound;
}

soundlib::Channel* SoundTest::play(soundlib::Sound* sound, bool paused) {
    soundlib::Channel* channel = nullptr;
    EXPECT_EQ(soundlib::OK, system->playSound(sound, nullptr, paused, &channel));
    EXPECT_NE(nullptr, channel);
    return channel;
}

}  // namespace soundtest
