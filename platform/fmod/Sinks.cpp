// Sinks: the null sink, the WAV file writer and the SDL2 audio device.

#include <SDL.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>

#include "fmod/Core.h"

namespace soundlib {
namespace detail {

namespace {

// Pulls one block at a time at the pace of the wall clock (threaded mode) and hands it to
// `write`. In manual-clock mode nothing is started and the core calls `write` itself.
class PacedSink : public Sink {
public:
    // Qualified because the derived part is already gone here. A subclass whose write uses its own
    // members must stop the thread in its own destructor.
    ~PacedSink() override { PacedSink::stop(); }

    bool open(Core& core) override {
        _core = &core;
        return true;
    }

    // A call while the thread is running does nothing. Clearing _quit lets the sink start again
    // after a stop.
    void start() override {
        if (_thread.joinable()) return;
        _quit = false;
        _thread = std::thread([this] { loop(); });
    }

    // Joins the thread, which takes the core's mutex for each block, so a caller holding that
    // mutex would deadlock.
    void stop() override {
        _quit = true;
        if (_thread.joinable()) _thread.join();
    }

private:
    void loop() {
        const unsigned frames = _core->blockFrames;
        std::vector<float> block(size_t(frames) * 2);
        const auto period = std::chrono::duration<double>(double(frames) / _core->rate);
        auto next = std::chrono::steady_clock::now();
        while (!_quit) {
            // Deadlines add up from the first one, so time spent mixing does not slow the pace.
            // 480 frames at 48000 Hz give a 10 ms period.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
            bool mixed;
            {
                // Held for the mix alone; write runs after the unlock, so slow file output does
                // not block other users of the core.
                std::lock_guard<std::mutex> lock(_core->mutex);
                mixed = _core->mixBlock(block.data(), int(frames));
            }
            if (mixed) write(block.data(), int(frames));
            // After a stall (debugger, suspended machine) do not try to catch up.
            const auto now = std::chrono::steady_clock::now();
            // A lag of up to 200 ms is made up, since sleep_until returns at once for a deadline
            // in the past.
            if (now - next > std::chrono::milliseconds(200)) next = now;
        }
    }

    Core* _core = nullptr;
    std::atomic<bool> _quit{false};
    std::thread _thread;
};

class NullSink : public PacedSink {};

class WavSink : public PacedSink {
public:
    explicit WavSink(std::string path) : _path(std::move(path)) {}
    ~WavSink() override {
        // The thread must end before the file closes, or write could use a closed handle.
        PacedSink::stop();
        if (_file) sf_close(_file);
    }

    bool open(Core& core) override {
        PacedSink::open(core);
        SF_INFO info{};
        info.samplerate = core.rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        _file = sf_open(_path.c_str(), SFM_WRITE, &info);
        if (!_file) {
            // With no handle to ask, a null argument fetches the error of the failed open.
            logLine(DEBUG_ERRORS, "cannot write \"%s\": %s", _path.c_str(), sf_strerror(nullptr));
            return false;
        }
        // Clip rather than wrap when the mix exceeds full scale.
        sf_command(_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return true;
    }

    void write(const float* frames, int count) override {
        // Counts frames, not samples: 256 frames read 512 floats.
        if (_file) sf_writef_float(_file, frames, count);
    }

    // Flushes after the join, when no write can follow. The file stays open, so a later start
    // appends to it.
    void stop() override {
        PacedSink::stop();
        if (_file) sf_write_sync(_file);
    }

private:
    std::string _path;
    SNDFILE* _file = nullptr;
};

// Has no thread of its own: SDL calls pull whenever the device needs samples.
class DeviceSink : public Sink {
public:
    // Also runs after a failed open, so each step checks what was really set up. The device closes
    // before its subsystem quits.
    ~DeviceSink() override {
        DeviceSink::stop();
        if (_device) SDL_CloseAudioDevice(_device);
        if (_sdlStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(Core& core) override {
        _core = &core;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logLine(DEBUG_WARNINGS, "no audio device (%s); using the null sink", SDL_GetError());
            return false;
        }
        _sdlStarted = true;
        SDL_AudioSpec want{}, have{};
        want.freq = core.rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = Uint16(core.blockFrames);
        want.callback = &DeviceSink::pull;
        want.userdata = this;
        // With no format changes allowed, SDL converts where needed and pull gets float stereo at
        // the core's rate. The device opens paused until start.
        _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (_device == 0) {
            logLine(DEBUG_WARNINGS, "cannot open the audio device (%s); using the null sink", SDL_GetError());
            return false;
        }
        return true;
    }

    void start() override { SDL_PauseAudioDevice(_device, 0); }
    void stop() override {
        if (_device) SDL_PauseAudioDevice(_device, 1);
    }
    void setSuspended(bool suspended) override { SDL_PauseAudioDevice(_device, suspended ? 1 : 0); }

private:
    static void pull(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<DeviceSink*>(userdata);
        auto* out = reinterpret_cast<float*>(stream);
        // len is in bytes and a stereo frame takes 8, so 4096 bytes are 512 frames.
        int frames = len / int(sizeof(float) * 2);
        std::lock_guard<std::mutex> lock(self->_core->mutex);
        while (frames > 0) {
            // Requests are split so that no mix exceeds blockFrames: 1200 frames with blocks of
            // 512 become 512, 512 and 176.
            const int n = std::min<int>(frames, int(self->_core->blockFrames));
            // SDL does not clear the buffer beforehand, so an unmixed block must be zeroed or
            // stale data would sound.
            if (!self->_core->mixBlock(out, n)) std::fill(out, out + n * 2, 0.f);
            out += n * 2;
            frames -= n;
        }
    }

    Core* _core = nullptr;
    SDL_AudioDeviceID _device = 0;
    bool _sdlStarted = false;
};

}  // namespace

// Returns an opened sink that is not yet started. The sink keeps a pointer to core, so core must
// outlive it.
std::unique_ptr<Sink> makeSink(const std::string& choice, Core& core) {
    std::unique_ptr<Sink> sink;
    if (choice.rfind("wav:", 0) == 0) {
        sink = std::make_unique<WavSink>(choice.substr(4));
    } else if (choice == "device" && !core.manual) {
        sink = std::make_unique<DeviceSink>();
    } else {
        sink = std::make_unique<NullSink>();
    }
    if (!sink->open(core)) {
        // Opening a null sink just stores the core and returns true, so this result needs no
        // check.
        sink = std::make_unique<NullSink>();
        sink->open(core);
    }
    return sink;
}

}  // namespace detail
}  // namespace soundlib
