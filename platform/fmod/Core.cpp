// The sound system's tables, the mixer and the update.

#include "fmod/Core.h"

#include <fnmatch.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fmod/Output.h"
#include "fmod/TestingState.h"

namespace soundlib {
namespace detail {

namespace {

std::mutex g_registryMutex;
Core* g_registry[256] = {};
int g_lastId = 0;
Core* g_current = nullptr;

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Four floats (two stereo frames) as one value of the compiler's vector extension; loads and
// stores go through memcpy, so no alignment is assumed.
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));
typedef unsigned UInt4 __attribute__((vector_size(16)));
typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));

inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// The stereo frames at `a` and `b` as one value.
inline Float4 loadPair(const float* a, const float* b) {
    // Each frame's eight bytes as one double, so that the two halves load straight into place.
    double x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return Float4(Double2{x, y});
}

// Lanes (0, 0, 1, 1) and (2, 2, 3, 3) of `v`.
inline Float4 lowPairs(Float4 v) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 0, 0, 1, 1);
#else
    return __builtin_shuffle(v, Int4{0, 0, 1, 1});
#endif
}

inline Float4 highPairs(Float4 v) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 2, 2, 3, 3);
#else
    return __builtin_shuffle(v, Int4{2, 2, 3, 3});
#endif
}

// out += frames of `in` (interleaved stereo) times (left, right): the same product and sum per
// sample as one frame at a time, two frames a step.
void addScaled(float* out, const float* in, int frames, float left, float right) {
    const Float4 gain = {left, right, left, right};
    int i = 0;
    for (; i + 2 <= frames; i += 2) store4(out + i * 2, load4(out + i * 2) + load4(in + i * 2) * gain);
    for (; i < frames; ++i) {
        out[i * 2] += in[i * 2] * left;
        out[i * 2 + 1] += in[i * 2 + 1] * right;
    }
}

// Each of `n` mono samples as a stereo frame of two equal samples.
void spreadMono(float* out, const float* in, int64_t n) {
    int64_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const Float4 v = load4(in + k);
        store4(out + 2 * k, lowPairs(v));
        store4(out + 2 * k + 4, highPairs(v));
    }
    for (; k < n; ++k) out[2 * k] = out[2 * k + 1] = in[k];
}

// Where renderChannel puts its frames. StoreFrames writes them; AddFrames adds them, times the
// channel's (left, right) gains, to the mix: the same product and sum per sample as storing them
// first and adding the stored frames with addScaled.
struct StoreFrames {
    float* dst;
    void frame(int i, float l, float r) const {
        dst[i * 2] = l;
        dst[i * 2 + 1] = r;
    }
    void silence(int from, int to) const { std::memset(dst + from * 2, 0, sizeof(float) * size_t(to - from) * 2); }
    void stereo(int i, const float* src, int64_t n) const { std::memcpy(dst + i * 2, src, sizeof(float) * size_t(n) * 2); }
    void mono(int i, const float* src, int64_t n) const { spreadMono(dst + i * 2, src, n); }
    // Frames i and i + 1 from (left, right, left, right).
    void stereo2(int i, Float4 v) const { store4(dst + i * 2, v); }
    // Frames i to i + 3, each one sample of `v` on both sides.
    void mono4(int i, Float4 v) const {
        store4(dst + i * 2, lowPairs(v));
        store4(dst + i * 2 + 4, highPairs(v));
    }
};

struct AddFrames {
    float* out;
    float left, right;
    void frame(int i, float l, float r) const {
        out[i * 2] += l * left;
        out[i * 2 + 1] += r * right;
    }
    void silence(int from, int to) const {
        // Silence still adds its zero products, so that signed zeros in the mix come out alike.
        for (int i = from; i < to; ++i) frame(i, 0.0f, 0.0f);
    }
    void stereo(int i, const float* src, int64_t n) const { addScaled(out + i * 2, src, int(n), left, right); }
    void mono(int i, const float* src, int64_t n) const {
        int64_t k = 0;
        for (; k + 4 <= n; k += 4) mono4(int(i + k), load4(src + k));
        for (; k < n; ++k) frame(int(i + k), src[k], src[k]);
    }
    void stereo2(int i, Float4 v) const {
        const Float4 gain = {left, right, left, right};
        store4(out + i * 2, load4(out + i * 2) + v * gain);
    }
    void mono4(int i, Float4 v) const {
        const Float4 gain = {left, right, left, right};
        float* o = out + i * 2;
        store4(o, load4(o) + lowPairs(v) * gain);
        store4(o + 4, load4(o + 4) + highPairs(v) * gain);
    }
};

// The whole frame j and the fraction f of frames at positions p: int64_t(p) and
// float(p - double(j)), four at a time.
inline void split(Double2 low, Double2 high, Int4& j, Float4& f) {
    const Double4 p = __builtin_shufflevector(low, high, 0, 1, 2, 3);
    j = __builtin_convertvector(p, Int4);
    f = __builtin_convertvector(p - __builtin_convertvector(j, Double4), Float4);
}

inline void split(double p, int64_t& j, float& f) {
    j = int64_t(p);
    f = float(p - double(j));
}

// Positions of the frames of a run that starts at `pos`, when every step adds exactly (see
// exactSteps): pos + q * step for frame q, no frame waiting on the one before.
struct SteppedPositions {
    Double2 next[2];
    Double2 skip;
    double pos, step;
    SteppedPositions(double start, double by)
        : next{Double2{start, start + by}, Double2{start + 2 * by, start + 3 * by}},
          skip{4 * by, 4 * by}, pos(start), step(by) {}
    // Frames q to q + 3, called for q = 0, 4, 8, ...
    void four(int, Int4& j, Float4& f) {
        split(next[0], next[1], j, f);
        next[0] += skip;
        next[1] += skip;
    }
    void one(int q, int64_t& j, float& f) const { split(pos + double(q) * step, j, f); }
};

// Positions as listed, summed one step a frame.
struct ListedPositions {
    const double* at;
    void four(int q, Int4& j, Float4& f) const {
        Double2 low, high;
        std::memcpy(&low, at + q, sizeof low);
        std::memcpy(&high, at + q + 2, sizeof high);
        split(low, high, j, f);
    }
    void one(int q, int64_t& j, float& f) const { split(at[q], j, f); }
};

// Exact positions on a grid of 2^-bits frames (bits <= 24), in fixed point from the whole frame
// `base`: frame q at base + (r0 + q * s) / 2^bits, kept within 31 bits. The fraction's integer
// has at most 24 bits, so it and its scaling are exact in float: the same j and f as `split`.
struct FixedPositions {
    UInt4 next, skip, mask;
    int64_t base;
    int bits;
    int32_t r0, s;
    float scale;
    FixedPositions(int64_t whole, int32_t start, int32_t by, int fractionBits)
        : base(whole), bits(fractionBits), r0(start), s(by), scale(1.0f / float(1 << fractionBits)) {
        const unsigned r = unsigned(start), b = unsigned(by), m = (1u << fractionBits) - 1;
        next = UInt4{r, r + b, r + 2 * b, r + 3 * b};
        skip = UInt4{4 * b, 4 * b, 4 * b, 4 * b};
        mask = UInt4{m, m, m, m};
    }
    void four(int, Int4& j, Float4& f) {
        j = Int4(next >> unsigned(bits)) + int(base);
        f = __builtin_convertvector(Int4(next & mask), Float4) * scale;
        next += skip;
    }
    void one(int q, int64_t& j, float& f) const {
        const int32_t r = r0 + q * s;
        j = base + (r >> bits);
        f = float(r & ((1 << bits) - 1)) * scale;
    }
};

// Linear interpolation of `m` frames of `d` (Channels interleaved) at the positions `at` gives,
// each position's two taps inside the data, into frames i.. of `dst`: per sample the arithmetic of
// one frame at a time, four frames a step.
template <int Channels, class Frames, class Positions>
void interpolate(const Frames& dst, int i, const float* d, Positions at, int m) {
    int q = 0;
    for (; q + 4 <= m; q += 4) {
        Int4 j;
        Float4 f;
        at.four(q, j, f);
        if (Channels == 1) {
            // Each frame's two taps are neighbours: one eight-byte load a frame.
            const Float4 x = loadPair(d + j[0], d + j[1]), y = loadPair(d + j[2], d + j[3]);
            const Float4 a = __builtin_shufflevector(x, y, 0, 2, 4, 6);
            const Float4 b = __builtin_shufflevector(x, y, 1, 3, 5, 7);
            dst.mono4(i + q, a + f * (b - a));
        } else {
            const float* a0 = d + 2 * std::ptrdiff_t(j[0]);
            const float* a1 = d + 2 * std::ptrdiff_t(j[1]);
            const float* a2 = d + 2 * std::ptrdiff_t(j[2]);
            const float* a3 = d + 2 * std::ptrdiff_t(j[3]);
            const Float4 x = loadPair(a0, a1), y = loadPair(a2, a3);
            const Float4 u = loadPair(a0 + 2, a1 + 2), v = loadPair(a2 + 2, a3 + 2);
            dst.stereo2(i + q, x + lowPairs(f) * (u - x));
            dst.stereo2(i + q + 2, y + highPairs(f) * (v - y));
        }
    }
    for (; q < m; ++q) {
        int64_t j;
        float f;
        at.one(q, j, f);
        const float* a = d + j * Channels;
        if (Channels == 1) {
            const float s = a[0] + f * (a[1] - a[0]);
            dst.frame(i + q, s, s);
        } else {
            dst.frame(i + q, a[0] + f * (a[2] - a[0]), a[1] + f * (a[3] - a[1]));
        }
    }
}

// The exponent of the lowest set bit of finite, non-zero `x`: x is a multiple of 2^lowBit(x).
int lowBit(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = int((bits >> 52) & 0x7ff);
    const uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    // Normal: 1.mantissa * 2^(exponent - 1023); subnormal: 0.mantissa * 2^-1022.
    if (exponent == 0) return -1074 + __builtin_ctzll(mantissa);
    return exponent - 1075 + __builtin_ctzll(mantissa | (uint64_t(1) << 52));
}

// The grid of a run's positions from `pos` (>= 0) by `step` (> 0): every position is a multiple
// of 2^gridOf.
int gridOf(double pos, double step) { return pos != 0 ? std::min(lowBit(step), lowBit(pos)) : lowBit(step); }

// Whether adding `step` to `pos` `n` times is exact at every addition: every sum is a multiple
// of the grid and stays below 2^52 of its steps. Then the position after k steps is
// pos + k * step however it is summed.
bool exactSteps(double pos, double step, int64_t n, int grid) {
    return pos + double(n) * step < std::ldexp(1.0, grid + 52);
}

// Positions summed a step a frame are listed this many at a time.
constexpr int kPositionChunk = 64;

// Raises peak[0] and peak[1] to the largest magnitude of each channel of `frames` frames.
void peakOf(const float* samples, int frames, float peak[2]) {
    const Float4 sign = {-0.0f, -0.0f, -0.0f, -0.0f};
    Float4 top = {peak[0], peak[1], peak[0], peak[1]};
    int i = 0;
    for (; i + 2 <= frames; i += 2) {
        Float4 v = load4(samples + i * 2);
        typedef int Int4 __attribute__((vector_size(16)));
        v = Float4(Int4(v) & ~Int4(sign));
        top = top < v ? v : top;
    }
    float l = std::max(top[0], top[2]), r = std::max(top[1], top[3]);
    for (; i < frames; ++i) {
        l = std::max(l, std::fabs(samples[i * 2]));
        r = std::max(r, std::fabs(samples[i * 2 + 1]));
    }
    peak[0] = l;
    peak[1] = r;
}

}  // namespace

int64_t ChannelRec::lengthFrames() const {
    if (!pcm) return silentFrames;
    return pcm->length.load(std::memory_order_acquire);
}

Core::Core(int coreId) : id(coreId), mainThread(std::this_thread::get_id()) {}

Core::~Core() = default;

Core* Core::byId(int coreId) {
    if (coreId <= 0 || coreId > 255) return nullptr;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return g_registry[coreId];
}

Core* Core::current() {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return g_current;
}

int Core::allocateId(Core* core) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (int i = 1; i <= 255; ++i) {
        int candidate = (g_lastId + i - 1) % 255 + 1;
        if (!g_registry[candidate]) {
            g_registry[candidate] = core;
            g_lastId = candidate;
            g_current = core;
            return candidate;
        }
    }
    return 0;
}

void Core::releaseId(int coreId) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    if (g_current == g_registry[coreId]) g_current = nullptr;
    g_registry[coreId] = nullptr;
}

Core* Core::ofHandle(const void* handle) {
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    return byId(int((h >> 24) & 0xff));
}

namespace {
bool splitHandle(const void* handle, int coreId, int& slot, uint32_t& gen) {
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    if (int((h >> 24) & 0xff) != coreId) return false;
    slot = int(h & 0xffffff) - 1;
    gen = uint32_t(uint64_t(h) >> 32);
    return slot >= 0;
}
}  // namespace

int Core::soundSlot(const void* handle) const {
    int slot;
    uint32_t gen;
    if (!splitHandle(handle, id, slot, gen) || slot >= int(sounds.size())) return -1;
    return sounds[slot].used && sounds[slot].gen == gen ? slot : -1;
}

int Core::channelSlot(const void* handle) const {
    int slot;
    uint32_t gen;
    if (!splitHandle(handle, id, slot, gen) || slot >= int(chans.size())) return -1;
    return chans[slot].used && chans[slot].gen == gen ? slot : -1;
}

int Core::dspSlot(const void* handle) const {
    int slot;
    uint32_t gen;
    if (!splitHandle(handle, id, slot, gen) || slot >= int(dsps.size())) return -1;
    return dsps[slot].used && dsps[slot].gen == gen ? slot : -1;
}

Result Core::initialize(int channels) {
    if (initialized) return ERR_INITIALIZED;
    if (channels < 1 || channels > 4096) return ERR_INVALID_PARAM;
    maxChannels = channels;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // One block per channel of a filter group.
        scratch.assign(scratchStride() * DspState::kFilterGroup, 0.f);
        chans.reserve(size_t(channels) * 2);
    }
    initialized = true;
    sink = makeSink(getSink(), *this);
    if (!manual) {
        loader = std::make_unique<Loader>();
        sink->start();
    }
    logLine(DEBUG_ALL, "initialised: %d Hz, %u-frame blocks, %d channels, %s clock", rate, blockFrames,
            channels, manual ? "manual" : "real-time");
    return OK;
}

Result Core::open(const char* name, Mode mode, CreateSoundExInfo* exinfo, bool stream, Sound** out) {
    if (out) *out = nullptr;
    if (!initialized) return ERR_UNINITIALIZED;
    if (!name || !*name || !out) return ERR_INVALID_PARAM;
    if (exinfo && exinfo->cbsize != int(sizeof(CreateSoundExInfo))) return ERR_INVALID_PARAM;
    const bool nonBlocking = (mode & MODE_NONBLOCKING) != 0;

    auto job = std::make_shared<DecodeJob>();
    job->load = std::make_shared<LoadState>();
    job->path = resolveSoundPath(name);
    job->stream = stream;
    job->chunkFrames = exinfo ? exinfo->decodeBufferSize : 0;
    job->readAheadSize = streamBufferSize;
    job->readAheadUnit = streamBufferUnit;
    const TestState& ts = testState();
    {
        std::lock_guard<std::mutex> lock(ts.mutex);
        for (const auto& pattern : ts.failPatterns) {
            if (fnmatch(pattern.c_str(), name, 0) == 0 || fnmatch(pattern.c_str(), job->path.c_str(), 0) == 0) {
                job->fail = true;
            }
        }
        for (const auto& entry : ts.lengthOverrides) {
            if (endsWith(name, entry.first) || endsWith(job->path, entry.first)) {
                job->silentFrames = std::llround(entry.second * 48.0);
            }
        }
    }
    if (job->path.empty() && job->silentFrames < 0) {
        logLine(DEBUG_ERRORS, "refused sound name \"%s\"", name);
        job->fail = true;
    }

    if (!nonBlocking) {
        Result r = job->open();
        if (r != OK) return r;
        if (manual || !stream) {
            job->run(false);
        } else {
            job->run(true);
            if (job->decoder) loader->add(job);
        }
        if (job->load->state.load() == OPENSTATE_ERROR) return ERR_FORMAT;
    }

    int slot = -1;
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (!sounds[i].used) {
            slot = int(i);
            break;
        }
    }
    if (slot < 0) {
        if (sounds.size() >= 0xfffff0) return ERR_UNSUPPORTED;
        sounds.emplace_back();
        slot = int(sounds.size()) - 1;
    }
    SoundRec& s = sounds[slot];
    s.used = true;
    s.name = name;
    s.path = job->path;
    s.mode = mode;
    s.stream = stream;
    s.load = job->load;
    s.pendingJob.reset();
    s.settleAt = -1;
    s.defaultFrequency = exinfo ? exinfo->defaultFrequency : 0;
    s.initialSeek = exinfo ? exinfo->initialSeekPosition : 0;
    s.initialSeekUnit = exinfo && exinfo->initialSeekUnit ? exinfo->initialSeekUnit : TIMEUNIT_MS;
    s.streamChannel = 0;
    s.seeking = false;
    if (nonBlocking) {
        if (manual) {
            s.pendingJob = job;
            s.settleAt = updates + std::max(1, ts.openDelayUpdates);
        } else {
            loader->add(job);
        }
    }
    *out = soundHandle(slot);
    return OK;
}

OpenState Core::openState(int slot, bool* starving) const {
    const SoundRec& s = sounds[slot];
    if (starving) *starving = false;
    const int st = s.load->state.load();
    if (st != OPENSTATE_READY) return OpenState(st);
    if (!s.stream || !s.streamChannel) return OPENSTATE_READY;
    std::lock_guard<std::mutex> lock(mutex);
    int c = channelSlot(reinterpret_cast<const void*>(s.streamChannel));
    if (c < 0 || chans[c].ended) return OPENSTATE_READY;
    if (starving && chans[c].pcm && !chans[c].pcm->complete.load() &&
        int64_t(chans[c].pos) + 1 >= chans[c].pcm->decoded.load()) {
        *starving = true;
    }
    return s.seeking ? OPENSTATE_SEEKING : OPENSTATE_PLAYING;
}

int Core::audibleCountLocked() const {
    int n = 0;
    for (const auto& c : chans) {
        if (c.used && c.audible) ++n;
    }
    return n;
}

Result Core::play(int soundIndex, bool paused, Channel** out) {
    {
        SoundRec& s = sounds[soundIndex];
        const int st = s.load->state.load();
        if (st == OPENSTATE_LOADING) return ERR_NOT_READY;
        if (st == OPENSTATE_ERROR) return ERR_FORMAT;
        if (s.stream && s.streamChannel) {
            // A stream plays on one channel at a time. The end callback may open sounds (the
            // table may move) or release this one.
            const uint32_t gen = s.gen;
            stopChannel(s.streamChannel);
            if (!sounds[soundIndex].used || sounds[soundIndex].gen != gen) return ERR_INVALID_HANDLE;
            sounds[soundIndex].streamChannel = 0;
        }
    }
    SoundRec& s = sounds[soundIndex];
    std::shared_ptr<Pcm> pcm = s.load->pcm;
    std::lock_guard<std::mutex> lock(mutex);
    int slot = -1;
    for (size_t i = 0; i < chans.size(); ++i) {
        if (!chans[i].used) {
            slot = int(i);
            break;
        }
    }
    if (slot < 0) {
        if (chans.size() >= 0xfffff0) return ERR_UNSUPPORTED;
        chans.emplace_back();
        slot = int(chans.size()) - 1;
    }
    const bool audible = audibleCountLocked() < maxChannels;
    ChannelRec& c = chans[slot];
    const uint32_t gen = c.gen;
    c = ChannelRec();
    c.gen = gen;
    c.used = true;
    c.serial = ++serials;
    c.sound = soundIndex;
    c.soundGen = s.gen;
    c.soundName = s.name;
    c.mode = s.mode;
    c.loop = (s.mode & MODE_LOOP_NORMAL) != 0;
    c.stream = s.stream;
    c.paused = paused;
    c.audible = audible;
    if (pcm && pcm->channels == 0) pcm.reset();
    if (pcm && !pcm->data) {
        c.silentFrames = pcm->length.load();
        c.rate = pcm->rate;
        pcm.reset();
    } else if (pcm) {
        c.rate = pcm->rate;
    }
    c.pcm = std::move(pcm);
    c.freq = s.defaultFrequency > 0 ? s.defaultFrequency : c.rate;
    if (s.initialSeek) {
        c.pos = s.initialSeekUnit == TIMEUNIT_PCM ? double(s.initialSeek)
                                                  : std::floor(double(s.initialSeek) * c.rate / 1000.0 + 0.5);
    }
    if (s.stream) s.streamChannel = makeHandle(id, slot, c.gen);
    if (out) *out = channelHandle(slot);
    return OK;
}

void Core::freeChannelLocked(int slot, std::vector<std::shared_ptr<Pcm>>& dropped) {
    ChannelRec& c = chans[slot];
    for (int d : c.dsps) {
        if (d >= 0 && d < int(dsps.size())) dsps[d].owner = -1;
    }
    c.dsps.clear();
    dropped.push_back(std::move(c.pcm));
    if (c.sound >= 0 && c.sound < int(sounds.size()) && sounds[c.sound].gen == c.soundGen &&
        sounds[c.sound].streamChannel == makeHandle(id, slot, c.gen)) {
        sounds[c.sound].streamChannel = 0;
        sounds[c.sound].seeking = false;
    }
    c.used = false;
    c.callback = nullptr;
    c.userData = nullptr;
    ++c.gen;
    if (c.gen == 0) c.gen = 1;
}

Result Core::stopChannel(uintptr_t handle) {
    assert(onMainThread() && "channel stop off the main thread");
    if (!onMainThread()) {
        logLine(DEBUG_ERRORS, "Channel::stop called off the main thread; refused");
        return ERR_INVALID_PARAM;
    }
    ChannelCallback callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        int slot = channelSlot(reinterpret_cast<const void*>(handle));
        if (slot < 0) return ERR_INVALID_HANDLE;
        ChannelRec& c = chans[slot];
        if (c.stopping) return OK;
        c.stopping = true;
        callback = c.callback;
    }
    if (callback) {
        callback(reinterpret_cast<ChannelControl*>(handle), CONTROLTYPE_CHANNEL, CALLBACK_END, nullptr, nullptr);
    }
    std::vector<std::shared_ptr<Pcm>> dropped;
    std::lock_guard<std::mutex> lock(mutex);
    int slot = channelSlot(reinterpret_cast<const void*>(handle));
    if (slot >= 0) freeChannelLocked(slot, dropped);
    return OK;
}

Result Core::releaseSound(int slot) {
    // Stop its live channels first, each with its end callback.
    std::vector<uintptr_t> live;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < chans.size(); ++i) {
            if (chans[i].used && chans[i].sound == slot && chans[i].soundGen == sounds[slot].gen) {
                live.push_back(makeHandle(id, int(i), chans[i].gen));
            }
        }
    }
    const uint32_t gen = sounds[slot].gen;
    for (uintptr_t h : live) stopChannel(h);
    SoundRec& s = sounds[slot];
    if (!s.used || s.gen != gen) return OK;  // released by a callback meanwhile
    if (s.load) s.load->cancelled.store(true);
    s = SoundRec();
    s.gen = gen + 1 ? gen + 1 : 1;
    return OK;
}

Result Core::update() {
    assert(onMainThread() && "update off the main thread");
    if (!onMainThread()) {
        logLine(DEBUG_ERRORS, "Studio::System::update called off the main thread; refused");
        return ERR_INVALID_PARAM;
    }
    ++updates;
    // Manual clock: opens settle at their update.
    for (size_t i = 0; i < sounds.size(); ++i) {
        SoundRec& s = sounds[i];
        if (s.used && s.pendingJob && s.settleAt <= updates) {
            std::shared_ptr<DecodeJob> job = std::move(s.pendingJob);
            s.pendingJob.reset();
            s.settleAt = -1;
            job->run(false);
        }
    }
    for (auto& s : sounds) s.seeking = false;

    struct Ended {
        int64_t clock;
        uint64_t serial;
        uintptr_t handle;
    };
    std::vector<Ended> ended;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < chans.size(); ++i) {
            const ChannelRec& c = chans[i];
            if (c.used && c.ended && !c.stopping) ended.push_back({c.endClock, c.serial, makeHandle(id, int(i), c.gen)});
        }
    }
    std::sort(ended.begin(), ended.end(), [](const Ended& a, const Ended& b) {
        return a.clock != b.clock ? a.clock < b.clock : a.serial < b.serial;
    });
    // A callback may stop a channel that is further down the list; its stop runs the callback and
    // the handle is stale here.
    for (const Ended& e : ended) stopChannel(e.handle);
    return OK;
}

void Core::shutdown() {
    std::vector<uintptr_t> live;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < chans.size(); ++i) {
            if (chans[i].used) live.push_back(makeHandle(id, int(i), chans[i].gen));
        }
    }
    for (uintptr_t h : live) stopChannel(h);
    if (sink) sink->stop();
    loader.reset();
    sink.reset();
    std::lock_guard<std::mutex> lock(mutex);
    chans.clear();
    dsps.clear();
    sounds.clear();
}

template <class Frames>
void Core::renderChannel(ChannelRec& c, const Frames& dst, int frames) {
    const double step = c.freq * double(c.pitch) / rate;
    const int64_t len = c.lengthFrames();
    const Pcm* p = c.pcm.get();
    const bool complete = !p || p->complete.load(std::memory_order_acquire);
    const int64_t avail = p ? p->decoded.load(std::memory_order_acquire) : len;
    const float* d = p ? p->data.get() : nullptr;
    const int ch = p ? p->channels : 1;
    double pos = c.pos;
    int i = 0;
    auto endAt = [&](int at) {
        c.ended = true;
        c.endClock = clock + at;
        dst.silence(at, frames);
        i = frames;
    };
    while (i < frames) {
        if (len <= 0) {
            endAt(i);
            break;
        }
        if (!c.loop && (pos >= double(len) || pos < 0)) {
            endAt(i);
            break;
        }
        if (c.loop && (pos >= double(len) || pos < 0)) {
            pos = std::fmod(pos, double(len));
            if (pos < 0) pos += double(len);
        }
        const int64_t i0 = int64_t(pos);
        if (!complete && i0 + 1 >= avail) {
            // Starving stream: silence, position held.
            dst.silence(i, frames);
            break;
        }
        if (!d) {
            // Silent sound: skip ahead to the next boundary.
            int64_t n = frames - i;
            if (!c.loop) {
                const double remain = step > 0 ? (double(len) - pos) / step : (pos + 1e-9) / -step;
                n = std::min<int64_t>(n, std::max<int64_t>(1, int64_t(std::ceil(remain))));
            }
            dst.silence(i, i + int(n));
            pos += step * double(n);
            i += int(n);
            continue;
        }
        const int64_t limit = std::min(len, avail);  // i0 + 1 < limit keeps both taps inside
        if (step > 0 && i0 + 1 < limit) {
            // Fast run: every frame up to the last one whose right tap is inside the data.
            // Frames k with pos + k * step < limit - 1; the margin covers the accumulated rounding.
            const double room = (double(limit - 1) - pos) / step - 1e-6;
            const int64_t n = room > 0 ? std::min<int64_t>(frames - i, int64_t(std::ceil(room))) : 0;
            if (n > 0 && step == 1.0 && pos == double(i0)) {
                // Same rate, on a frame: a plain copy.
                const float* src = d + i0 * ch;
                if (ch == 1) {
                    dst.mono(i, src, n);
                } else {
                    dst.stereo(i, src, n);
                }
                pos += double(n);
                i += int(n);
                continue;
            }
            if (n > 0 && limit <= INT32_MAX) {
                const int grid = gridOf(pos, step);
                // Fixed point: frames per chunk whose positions stay within 31 bits of the grid.
                const int bits = std::max(0, -grid);
                const int64_t chunk = bits <= 24 ? std::min<int64_t>(64, int64_t(double((int64_t(1) << (31 - bits)) - 1) / step)) & ~3 : 0;
                if (chunk >= 4 && exactSteps(pos, step, n, grid)) {
                    // No frame's position waits on the one before, and none needs a conversion
                    // from double.
                    const double unit = double(int64_t(1) << bits);  // scaling by it is exact
                    const int32_t by = int32_t(step * unit);
                    for (int64_t k = 0; k < n; k += chunk) {
                        const int m = int(std::min<int64_t>(chunk, n - k));
                        const int64_t whole = int64_t(pos);
                        const FixedPositions at(whole, int32_t((pos - double(whole)) * unit), by, bits);
                        if (ch == 1) {
                            interpolate<1>(dst, int(i + k), d, at, m);
                        } else {
                            interpolate<2>(dst, int(i + k), d, at, m);
                        }
                        pos += double(m) * step;
                    }
                } else if (exactSteps(pos, step, n, grid)) {
                    if (ch == 1) {
                        interpolate<1>(dst, i, d, SteppedPositions{pos, step}, int(n));
                    } else {
                        interpolate<2>(dst, i, d, SteppedPositions{pos, step}, int(n));
                    }
                    pos += double(n) * step;
                } else {
                    alignas(16) double at[kPositionChunk];
                    for (int64_t k = 0; k < n; k += kPositionChunk) {
                        const int m = int(std::min<int64_t>(kPositionChunk, n - k));
                        for (int q = 0; q < m; ++q, pos += step) at[q] = pos;
                        if (ch == 1) {
                            interpolate<1>(dst, int(i + k), d, ListedPositions{at}, m);
                        } else {
                            interpolate<2>(dst, int(i + k), d, ListedPositions{at}, m);
                        }
                    }
                }
                i += int(n);
                continue;
            }
            if (n > 0) {
                for (int64_t k = 0; k < n; ++k) {
                    const int64_t j = int64_t(pos);
                    const float f = float(pos - double(j));
                    const float* a = d + j * ch;
                    if (ch == 1) {
                        const float s = a[0] + f * (a[1] - a[0]);
                        dst.frame(int(i + k), s, s);
                    } else {
                        dst.frame(int(i + k), a[0] + f * (a[2] - a[0]), a[1] + f * (a[3] - a[1]));
                    }
                    pos += step;
                }
                i += int(n);
                continue;
            }
        }
        // One frame at an edge: the last frame, a loop wrap, or backwards play.
        int64_t j = std::min<int64_t>(i0, limit - 1);
        int64_t k = j + 1;
        if (k >= len) k = c.loop ? 0 : j;
        if (k >= avail) k = j;
        const float f = float(pos - double(int64_t(pos)));
        float edge[2];
        for (int o = 0; o < 2; ++o) {
            const int src = ch == 1 ? 0 : o;
            const float a = d[j * ch + src], b = d[k * ch + src];
            edge[o] = a + f * (b - a);
        }
        dst.frame(i, edge[0], edge[1]);
        pos += step;
        ++i;
    }
    if (c.loop && len > 0 && (pos >= double(len) || pos < 0)) {
        pos = std::fmod(pos, double(len));
        if (pos < 0) pos += double(len);
    }
    if (!c.loop && !c.ended && complete && (pos >= double(len) || pos < 0)) {
        // The last frame was this block's last: report the end with this block.
        c.ended = true;
        c.endClock = clock + frames;
    }
    c.pos = pos;
}

namespace {

// Asks the cache for the source frames a channel reads in its next block of `frames`, so that
// they are at hand when the mixer comes back to it.
void prefetchNext(const ChannelRec& c, int rate, int frames) {
    const Pcm* p = c.pcm.get();
    const double step = c.freq * double(c.pitch) / rate;
    if (!p || !p->data || !(step > 0) || c.ended) return;
    const int64_t avail = p->decoded.load(std::memory_order_relaxed);
    const int64_t from = std::max<int64_t>(0, int64_t(c.pos));
    const int64_t to = std::min<int64_t>(avail, from + int64_t(step * frames) + 2);
    const float* data = p->data.get();
    for (int64_t k = from * p->channels; k < to * p->channels; k += 64 / sizeof(float)) __builtin_prefetch(data + k);
}

}  // namespace

bool Core::mixBlock(float* out, int frames) {
    if (suspended) return false;
    std::memset(out, 0, sizeof(float) * size_t(frames) * 2);
    const size_t stride = scratchStride();
    auto gains = [](ChannelRec& c) {
        if (c.volume != c.gainVolume || c.pan != c.gainPan) {
            const float angle = (c.pan + 1.f) * float(M_PI / 4);
            c.gainLeft = c.volume * float(M_SQRT2) * std::cos(angle);
            c.gainRight = c.volume * float(M_SQRT2) * std::sin(angle);
            c.gainVolume = c.volume;
            c.gainPan = c.pan;
        }
        return AddFrames{nullptr, c.gainLeft, c.gainRight};
    };
    auto addChannel = [&](ChannelRec& c, const float* buf) {
        const AddFrames g = gains(c);
        addScaled(out, buf, frames, g.left, g.right);
    };
    // Consecutive channels whose chain is one filter are filtered together, then added in their
    // order: the sum is the same as one channel at a time.
    ChannelRec* group[DspState::kFilterGroup];
    DspState* filters[DspState::kFilterGroup];
    float* buffers[DspState::kFilterGroup];
    int grouped = 0;
    auto flush = [&] {
        DspState::processFilters(filters, buffers, grouped, frames);
        for (int k = 0; k < grouped; ++k) addChannel(*group[k], buffers[k]);
        grouped = 0;
    };
    auto mixChannel = [&](ChannelRec& c) {
        if (c.audible && c.dsps.size() == 1 && dsps[c.dsps[0]].state->isFilter()) {
            float* buf = scratch.data() + stride * size_t(grouped);
            renderChannel(c, StoreFrames{buf}, frames);
            group[grouped] = &c;
            filters[grouped] = dsps[c.dsps[0]].state.get();
            buffers[grouped] = buf;
            if (++grouped == DspState::kFilterGroup) flush();
            return;
        }
        if (grouped) flush();
        if (c.audible && c.dsps.empty()) {
            // No chain: the frames go straight into the mix.
            AddFrames add = gains(c);
            add.out = out;
            renderChannel(c, add, frames);
            return;
        }
        float* buf = scratch.data();
        renderChannel(c, StoreFrames{buf}, frames);
        if (!c.audible) return;
        for (auto it = c.dsps.rbegin(); it != c.dsps.rend(); ++it) dsps[*it].state->process(buf, frames);
        addChannel(c, buf);
    };
    for (auto& c : chans) {
        if (!c.used || c.ended || c.stopping || c.paused) continue;
        mixChannel(c);
        prefetchNext(c, rate, frames);
    }
    if (grouped) flush();
    // The sums keep their frame order (the statistics do not depend on the block size); the
    // peaks are taken four samples at a time.
    double s0 = sumSquares[0], s1 = sumSquares[1];
    for (int i = 0; i < frames; ++i) {
        const float l = out[i * 2], r = out[i * 2 + 1];
        s0 += double(l) * l;
        s1 += double(r) * r;
    }
    sumSquares[0] = s0;
    sumSquares[1] = s1;
    peakOf(out, frames, peak);
    statFrames += frames;
    if (capturing) captured.insert(captured.end(), out, out + size_t(frames) * 2);
    clock += frames;
    return true;
}

void Core::advanceFrames(int64_t frames) {
    std::vector<float>& block = manualBlock;
    block.resize(size_t(blockFrames) * 2);
    while (frames > 0) {
        const int n = int(std::min<int64_t>(frames, blockFrames));
        bool mixed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            mixed = mixBlock(block.data(), n);
        }
        if (!mixed) return;  // suspended: time does not move
        if (sink) sink->write(block.data(), n);
        frames -= n;
    }
}

}  // namespace detail
}  // namespace soundlib
