// Real-time factor of the mixer: 32 channels (16 streams and 16 loaded sounds, 8 of them
// through a low-pass filter) mixed for 60 seconds of sound at 22,050 Hz stereo, on one core
// (manual clock: the mix runs on this thread). Prints seconds of sound per second of CPU.
//
// Usage: bench_mixer [seconds-of-sound]   (default 60; target: a factor of at least 500)
//        bench_mixer SECONDS --dump FILE   also writes the mix (32-bit floats, interleaved
//                                          stereo) to FILE, to compare builds sample by sample

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "fmod/Studio.h"
#include "fmod/Testing.h"

namespace {

bool writeTone(const std::string& path, double hz, int channels, double seconds) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const int64_t frames = int64_t(seconds * 22050);
    std::vector<float> data(size_t(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) data[size_t(i * channels + c)] = 0.05f * float(std::sin(2 * M_PI * hz * (c + 1) * double(i) / 22050));
    }
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
    return true;
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace soundlib;
    // --short: one small run, so that CI sees the program build and work; its figures mean little.
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const double seconds = shortRun ? 2.0 : argc > 1 ? std::atof(argv[1]) : 60.0;
    const char* dumpPath = argc > 3 && std::strcmp(argv[2], "--dump") == 0 ? argv[3] : nullptr;
    char dirTemplate[] = "/tmp/bench-mixer-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate;

    testing::useManualClock(true);
    Debug_Initialize(DEBUG_ERRORS, DEBUG_MODE_LOG, nullptr, nullptr);
    Studio::System* studio = nullptr;
    System* sys = nullptr;
    if (Studio::System::create(&studio) != OK || studio->getLowLevelSystem(&sys) != OK) return 1;
    sys->setSoftwareFormat(22050, SPEAKERMODE_STEREO, 0);
    sys->setDSPBufferSize(2048, 4);
    if (studio->initialize(32, 0, 0, nullptr) != OK) return 1;

    std::vector<Sound*> sounds;
    for (int i = 0; i < 32; ++i) {
        const std::string path = dir + "/tone" + std::to_string(i) + ".wav";
        // Loops of different lengths, mono and stereo; some at a pitch so the resampler works.
        if (!writeTone(path, 110.0 + 20 * i, 1 + i % 2, 4.0 + (i % 5))) return 1;
        Sound* s = nullptr;
        const Result r = (i % 2 == 0) ? sys->createStream(path.c_str(), MODE_LOOP_NORMAL, nullptr, &s)
                                      : sys->createSound(path.c_str(), MODE_LOOP_NORMAL, nullptr, &s);
        if (r != OK) return 1;
        Channel* c = nullptr;
        if (sys->playSound(s, nullptr, false, &c) != OK) return 1;
        if (i % 3 == 0) c->setPitch(1.0f + 0.01f * float(i));
        if (i < 8) {
            DSP* lp = nullptr;
            sys->createDSPByType(DSP_TYPE_LOWPASS, &lp);
            lp->setParameterFloat(0, 500.0f);
            c->addDSP(0, lp);
        }
        sounds.push_back(s);
    }

    if (dumpPath) testing::startCapture();
    const double start = cpuSeconds();
    const int frameSteps = int(seconds * 60);
    for (int i = 0; i < frameSteps; ++i) {
        testing::advance(1000.0 / 60.0);
        studio->update();
    }
    const double used = cpuSeconds() - start;
    if (dumpPath) {
        const std::vector<float> mix = testing::takeCapture();
        testing::stopCapture();
        FILE* f = std::fopen(dumpPath, "wb");
        if (!f || std::fwrite(mix.data(), sizeof(float), mix.size(), f) != mix.size()) return 1;
        std::fclose(f);
    }
    const auto stats = testing::sinkStats();
    std::printf("mixed %.1f s of sound (%lld frames, 32 channels, 8 filtered) in %.3f s of CPU\n",
                double(stats.frames) / 22050.0, static_cast<long long>(stats.frames), used);
    std::printf("real-time factor: %.0f (target >= 500)\n", double(stats.frames) / 22050.0 / used);
    studio->release();
    for (int i = 0; i < 32; ++i) unlink((dir + "/tone" + std::to_string(i) + ".wav").c_str());
    rmdir(dir.c_str());
    return 0;
}
