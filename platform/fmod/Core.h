#pragma once
// Internal state of one sound system: the sound, channel and DSP tables, the mixer, the loader
// and the sink. Not a public header.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fmod/Dsp.h"
#include "fmod/LowLevel.h"
#include "fmod/Studio.h"

namespace soundlib {
namespace detail {

// Library log line, filtered by the `Debug_Initialize` flags (level is DEBUG_ERRORS,
// DEBUG_WARNINGS or DEBUG_ALL).
void logLine(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends one entry to the test call log.
void recordCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Decoded audio of one sound: interleaved float frames at the file's rate, mono or stereo.
// One decoder writes frames [decoded, capacity); readers use [0, decoded) only, so the buffer is
// never moved while it is read.
struct Pcm {
    int channels = 1;
    int rate = 44100;
    int64_t capacity = 0;
    std::unique_ptr<float[]> data;
    std::atomic<int64_t> decoded{0};
    std::atomic<int64_t> length{0};  // estimate while decoding, exact once complete
    std::atomic<bool> complete{false};
};

// Open progress shared by a sound and its decode job.
struct LoadState {
    std::atomic<int> state{OPENSTATE_LOADING};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> busy{false};
    std::shared_ptr<Pcm> pcm;  // set before `state` becomes READY
};

class Decoder;

// A decode in progress: open, then chunks until the file is done.
struct DecodeJob {
    std::shared_ptr<LoadState> load;
    std::string path;
    bool stream = false;
    bool fail = false;              // forced failure (test hook)
    int64_t silentFrames = -1;      // length override: no file
    unsigned chunkFrames = 0;       // 0 = 400 ms
    int64_t readAheadFrames = 0;    // a stream is READY once this much is decoded
    TimeUnit readAheadUnit = TIMEUNIT_RAWBYTES;
    unsigned readAheadSize = 16384;
    std::unique_ptr<Decoder> decoder;
    bool opened = false;

    DecodeJob();
    ~DecodeJob();
    // Blocking open and probe. OK, ERR_FILE_NOT_FOUND or ERR_FORMAT (the state then is ERROR).
    Result open();
    // Decodes one chunk; publishes READY when enough is there. False when the job is finished.
    bool step();
    // Runs to the end (or to readiness when `untilReady`).
    void run(bool untilReady);
};

// The loader thread: decodes jobs chunk by chunk, jobs that are not ready yet first.
class Loader {
public:
    Loader();
    ~Loader();
    void add(std::shared_ptr<DecodeJob> job);

private:
    void loop();
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::shared_ptr<DecodeJob>> _jobs;
    bool _quit = false;
    std::thread _thread;
};

class Sink;

struct SoundRec {
    uint32_t gen = 1;
    bool used = false;
    std::string name;
    std::string path;
    Mode mode = 0;
    bool stream = false;
    std::shared_ptr<LoadState> load;
    std::shared_ptr<DecodeJob> pendingJob;  // manual clock: settles at `settleAt`
    int64_t settleAt = -1;
    int defaultFrequency = 0;
    unsigned initialSeek = 0;
    TimeUnit initialSeekUnit = TIMEUNIT_MS;
    uintptr_t streamChannel = 0;  // a stream's live channel
    bool seeking = false;
};

struct ChannelRec {
    uint32_t gen = 1;
    bool used = false;
    uint64_t serial = 0;
    int sound = -1;
    uint32_t soundGen = 0;
    std::shared_ptr<Pcm> pcm;   // null: silence of `silentFrames` at `rate`
    int64_t silentFrames = 0;
    int rate = 48000;
    bool loop = false;
    bool stream = false;
    std::string soundName;
    Mode mode = 0;
    double pos = 0;             // in source frames
    double freq = 48000;        // playback rate in Hz, negative plays backwards
    float volume = 1, pitch = 1, pan = 0;
    // The mixer's left and right gains, worked out for `gainVolume` and `gainPan`.
    float gainVolume = -1, gainPan = 0, gainLeft = 0, gainRight = 0;
    bool paused = false;
    bool audible = true;
    bool ended = false;         // marked by the mixer; reported by the next update
    int64_t endClock = 0;
    bool stopping = false;      // end callback running; no more mixing
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    std::vector<int> dsps;      // head first

    int64_t lengthFrames() const;
};

struct DspRec {
    uint32_t gen = 1;
    bool used = false;
    int owner = -1;  // channel slot, -1 when unattached
    std::unique_ptr<DspState> state;
};

// Handles: generation in the high 32 bits, system id in bits 24..31, slot + 1 below.
inline uintptr_t makeHandle(int coreId, int slot, uint32_t gen) {
    return (uintptr_t(gen) << 32) | (uintptr_t(coreId) << 24) | uintptr_t(slot + 1);
}

class Core {
public:
    explicit Core(int id);
    ~Core();

    // The live system with this id, or null.
    static Core* byId(int id);
    // The most recently created live system, or null.
    static Core* current();
    static int allocateId(Core* core);
    static void releaseId(int id);

    // Handle lookups; -1 when unknown or stale. Main thread.
    int soundSlot(const void* handle) const;
    int channelSlot(const void* handle) const;  // caller holds `mutex`
    int dspSlot(const void* handle) const;      // caller holds `mutex`
    static Core* ofHandle(const void* handle);

    Sound* soundHandle(int slot) const { return reinterpret_cast<Sound*>(makeHandle(id, slot, sounds[slot].gen)); }
    Channel* channelHandle(int slot) const { return reinterpret_cast<Channel*>(makeHandle(id, slot, chans[slot].gen)); }
    DSP* dspHandle(int slot) const { return reinterpret_cast<DSP*>(makeHandle(id, slot, dsps[slot].gen)); }

    bool onMainThread() const { return std::this_thread::get_id() == mainThread; }

    Result initialize(int maxChannels);
    Result open(const char* name, Mode mode, CreateSoundExInfo* exinfo, bool stream, Sound** sound);
    Result play(int sound, bool paused, Channel** channel);
    // Stops a live channel: END callback synchronously, then frees the slot. Does nothing when the
    // handle is stale or the channel's callback is already running.
    Result stopChannel(uintptr_t handle);
    Result releaseSound(int slot);
    Result update();
    void shutdown();

    // Mixes `frames` (<= blockFrames) into `out` (interleaved stereo). Caller holds `mutex`.
    // Does nothing while suspended (positions frozen) and returns false then.
    bool mixBlock(float* out, int frames);
    // Manual clock: mixes `frames` into the sink synchronously.
    void advanceFrames(int64_t frames);

    OpenState openState(int slot, bool* starving) const;

    int id;
    std::thread::id mainThread;
    Studio::System* studio = nullptr;
    System lowLevel{this};
    bool manual = false;
    bool initialized = false;
    int rate = 48000;
    int outChannels = 2;
    unsigned blockFrames = 1024;
    int numBlocks = 4;
    unsigned streamBufferSize = 16384;
    TimeUnit streamBufferUnit = TIMEUNIT_RAWBYTES;
    int maxChannels = 32;
    int64_t updates = 0;
    double fracFrames = 0;
    std::vector<float> manualBlock;  // the manual clock's mix buffer

    std::vector<SoundRec> sounds;  // main thread only

    // Guards everything below; the mixer holds it while it mixes one block.
    mutable std::mutex mutex;
    std::vector<ChannelRec> chans;
    std::vector<DspRec> dsps;
    uint64_t serials = 0;
    int64_t clock = 0;        // frames mixed
    bool suspended = false;
    std::vector<float> scratch;
    // Floats from one scratch block to the next: a block and a cache line, so that the blocks of
    // a filter group do not fall on the same cache sets.
    size_t scratchStride() const { return size_t(blockFrames) * 2 + 16; }
    double sumSquares[2] = {0, 0};
    float peak[2] = {0, 0};
    int64_t statFrames = 0;
    bool capturing = false;
    std::vector<float> captured;

    std::unique_ptr<Loader> loader;
    std::unique_ptr<Sink> sink;

private:
    // Resamples the channel's next `frames` frames into `dst` (StoreFrames or AddFrames).
    template <class Frames>
    void renderChannel(ChannelRec& c, const Frames& dst, int frames);
    void freeChannelLocked(int slot, std::vector<std::shared_ptr<Pcm>>& dropped);
    int audibleCountLocked() const;
};

// Output of the mix. `start` begins pulling (threaded) or does nothing (manual clock).
class Sink {
public:
    virtual ~Sink() = default;
    // Opens the output for `rate` Hz stereo; false when it cannot (logged).
    virtual bool open(Core& core) = 0;
    // Threaded mode: starts the thread or device that pulls blocks from the mixer.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Receives mixed frames (interleaved stereo), on the thread that mixed them.
    virtual void write(const float* frames, int count) { (void)frames; (void)count; }
    virtual void setSuspended(bool suspended) { (void)suspended; }
};

// Makes the sink of a choice ("null", "wav:PATH", "device"); falls back to null when the device
// does not open.
std::unique_ptr<Sink> makeSink(const std::string& choice, Core& core);

}  // namespace detail
}  // namespace soundlib
