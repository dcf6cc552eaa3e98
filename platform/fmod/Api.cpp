// The public calls: argument checks, handle lookups and the call log, over the system core.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "engine/Log.h"
#include "fmod/Core.h"
#include "fmod/Output.h"
#include "fmod/Testing.h"
#include "fmod/TestingState.h"

namespace soundlib {
namespace detail {

// The static is built on the first call, once even when threads race for it, and its object is
// never deleted, so no destructor runs at exit. The debug settings and the call log live here, and
// both are read and written under its `mutex`.
TestState& testState() {
    static TestState* state = new TestState();  // lives for the process: used by late destructors
    return *state;
}

// Copies the settings under the lock and lets go of it before formatting and output. The mutex is
// not recursive, so a callback that calls back into this API, and through it `recordCall`, would
// otherwise block on its own thread. Text longer than 1023 characters is cut.
void logLine(unsigned level, const char* format, ...) {
    TestState& ts = testState();
    unsigned flags;
    int mode;
    DebugCallback callback;
    {
        std::lock_guard<std::mutex> lock(ts.mutex);
        flags = ts.debugFlags;
        mode = ts.debugMode;
        callback = ts.debugCallback;
    }
    // Any bit in common with DEBUG_ALL lets every level through; otherwise the message's own level
    // bit has to be set.
    const bool wanted = (flags & DEBUG_ALL) || (flags & level);
    if (!wanted) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Callback mode with a null callback falls through to the engine log, so the message is not
    // lost.
    if (mode == DEBUG_MODE_CALLBACK && callback) {
        callback(level, __FILE__, __LINE__, "soundlib", text);
        return;
    }
    const int priority = level == DEBUG_ERRORS ? engine::LOG_ERROR
                         : level == DEBUG_WARNINGS ? engine::LOG_WARN
                                                   : engine::LOG_DEBUG;
    engine::logWrite(priority, "soundlib", text);
}

// Called at the end of nearly every public call with its arguments and result. Formatting happens
// before the lock is taken, and an entry is cut at 511 characters. It locks `ts.mutex` itself, so
// a caller must not hold that mutex.
void recordCall(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    TestState& ts = testState();
    std::lock_guard<std::mutex> lock(ts.mutex);
    // Bounded: a long run keeps the newest entries.
    if (ts.calls.size() >= 200000) ts.calls.erase(ts.calls.begin(), ts.calls.begin() + 100000);
    // At 200000 entries the oldest 100000 go first, so this append leaves 100001. Dropping half at
    // a time keeps the costly front erase rare.
    ts.calls.emplace_back(text);
}

}  // namespace detail

using detail::Core;
using detail::recordCall;

// An unknown mode is refused before anything is stored, so the earlier settings stay in force.
// `file` appears only in the call log.
Result Debug_Initialize(unsigned flags, int mode, DebugCallback callback, const char* file) {
    Result r = OK;
    if (mode != DEBUG_MODE_LOG && mode != DEBUG_MODE_CALLBACK) {
        r = ERR_INVALID_PARAM;
    } else {
        auto& ts = detail::testState();
        // The lock ends with this branch, before `recordCall` below takes the same mutex.
        std::lock_guard<std::mutex> lock(ts.mutex);
        // Errors stay on whatever the caller passes: flags of 0 still leave DEBUG_ERRORS set.
        ts.debugFlags = flags | DEBUG_ERRORS;
        ts.debugMode = mode;
        ts.debugCallback = callback;
    }
    recordCall("Debug_Initialize(%u, %d, %p, %s) = %d", flags, mode, reinterpret_cast<void*>(callback),
               file ? file : "null", r);
    return r;
}

// ---- Studio::System ----

namespace Studio {

// On success the caller owns the new system and ends it with `release`. On each failure `*system`
// is set to null, if there is a pointer to write to.
Result System::create(System** system, unsigned headerVersion) {
    Result r = OK;
    if (!system) {
        r = ERR_INVALID_PARAM;
    } else if (headerVersion != HEADER_VERSION) {
        *system = nullptr;
        detail::logLine(DEBUG_ERRORS, "header version 0x%08x does not match 0x%08x", headerVersion, HEADER_VERSION);
        r = ERR_HEADER_MISMATCH;
    } else {
        auto* s = new System();
        auto* core = new Core(0);
        // The id is asked for once the core exists, because the core is registered under it. An id
        // of 0 means none was given: both objects are freed again and the call fails.
        core->id = Core::allocateId(core);
        if (core->id == 0) {
            delete core;
            delete s;
            *system = nullptr;
            r = ERR_UNSUPPORTED;
        } else {
            core->studio = s;
            core->manual = testing::isManualClock();
            s->_core = core;
            *system = s;
        }
    }
    recordCall("Studio::System::create(0x%08x) = %d", headerVersion, r);
    return r;
}

// Hands out the address of a member of the core, so the pointer is not separately owned and
// becomes invalid once `Studio::System::release` deletes the core.
Result System::getLowLevelSystem(soundlib::System** lowLevel) {
    Result r = lowLevel ? OK : ERR_INVALID_PARAM;
    if (lowLevel) *lowLevel = &_core->lowLevel;
    recordCall("Studio::System::getLowLevelSystem() = %d", r);
    return r;
}

// Only `maxChannels` reaches the core; the flags and driver data are just logged. Sample format
// and block size have to be set earlier, since their setters refuse once the core is initialized.
Result System::initialize(int maxChannels, unsigned studioFlags, unsigned flags, void* extraDriverData) {
    Result r = _core->initialize(maxChannels);
    recordCall("Studio::System::initialize(%d, %u, %u, %p) = %d", maxChannels, studioFlags, flags, extraDriverData, r);
    return r;
}

Result System::update() {
    Result r = _core->update();
    recordCall("Studio::System::update() = %d", r);
    return r;
}

// The order matters: shut the core down while it still has its id, give the id back while the core
// can still be read, then free the core and this object. Nothing may touch a member after `delete
// this`, which also means the system has to come from `create`. The call is logged first, with a
// fixed result of 0.
Result System::release() {
    recordCall("Studio::System::release() = 0");
    Core* core = _core;
    core->shutdown();
    Core::releaseId(core->id);
    delete core;
    delete this;
    return OK;
}

// Banks are not supported: the out pointer is cleared, the attempt is logged and the same error
// comes back for any path. `getEvent`, `createInstance` and `start` follow this pattern with their
// own error codes.
Result System::loadBankFile(const char* path, unsigned flags, Bank** bank) {
    if (bank) *bank = nullptr;
    recordCall("Studio::System::loadBankFile(%s, %u) = %d", path ? path : "null", flags, ERR_UNSUPPORTED);
    return ERR_UNSUPPORTED;
}

// Succeeds without doing anything, since `loadBankFile` never loads a bank.
Result System::unloadAll() {
    recordCall("Studio::System::unloadAll() = 0");
    return OK;
}

Result System::getEvent(const char* path, EventDescription** description) {
    if (description) *description = nullptr;
    recordCall("Studio::System::getEvent(%s) = %d", path ? path : "null", ERR_EVENT_NOT_FOUND);
    return ERR_EVENT_NOT_FOUND;
}

Result EventDescription::createInstance(EventInstance** instance) {
    if (instance) *instance = nullptr;
    recordCall("EventDescription::createInstance() = %d", ERR_INVALID_HANDLE);
    return ERR_INVALID_HANDLE;
}

Result EventInstance::start() {
    recordCall("EventInstance::start() = %d", ERR_INVALID_HANDLE);
    return ERR_INVALID_HANDLE;
}

}  // namespace Studio

// ---- System ----

namespace {
// Passing null for `%s` is undefined in the printf family, so names go through here before they
// are logged.
const char* orNull(const char* s) { return s ? s : "null"; }
}  // namespace

// Takes 8000 to 192000 Hz, mono or stereo, and only before initialization. A refused call changes
// neither the rate nor the channel count. `numRawSpeakers` is logged but not used.
Result System::setSoftwareFormat(int sampleRate, int speakerMode, int numRawSpeakers) {
    Result r = OK;
    if (_core->initialized) {
        r = ERR_INITIALIZED;
    } else if (sampleRate < 8000 || sampleRate > 192000 ||
               (speakerMode != SPEAKERMODE_MONO && speakerMode != SPEAKERMODE_STEREO)) {
        r = ERR_INVALID_PARAM;
    } else {
        _core->rate = sampleRate;
        _core->outChannels = speakerMode == SPEAKERMODE_MONO ? 1 : 2;
    }
    recordCall("System::setSoftwareFormat(%d, %d, %d) = %d", sampleRate, speakerMode, numRawSpeakers, r);
    return r;
}

// Checks the type and stores nothing: automatic and default output are both accepted without any
// change to the core.
Result System::setOutput(int outputType) {
    Result r = OK;
    if (_core->initialized) {
        r = ERR_INITIALIZED;
    } else if (outputType != OUTPUTTYPE_AUTO && outputType != OUTPUTTYPE_DEFAULT) {
        r = ERR_INVALID_PARAM;
    }
    recordCall("System::setOutput(%d) = %d", outputType, r);
    return r;
}

// Blocks of 64 to 16384 frames and 1 to 64 of them are accepted, with both limits included and no
// need for a power of two. Like the sample format, the values are fixed after initialization.
Result System::setDSPBufferSize(unsigned bufferLength, int numBuffers) {
    Result r = OK;
    if (_core->initialized) {
        r = ERR_INITIALIZED;
    } else if (bufferLength < 64 || bufferLength > 16384 || numBuffers < 1 || numBuffers > 64) {
        r = ERR_INVALID_PARAM;
    } else {
        _core->blockFrames = bufferLength;
        _core->numBlocks = numBuffers;
    }
    recordCall("System::setDSPBufferSize(%u, %d) = %d", bufferLength, numBuffers, r);
    return r;
}

// Unlike the DSP buffer size, this can be changed after initialization. The size is kept together
// with its unit and is not converted here; 0 is refused in every unit.
Result System::setStreamBufferSize(unsigned fileBufferSize, TimeUnit unit) {
    Result r = OK;
    if (fileBufferSize == 0 || (unit != TIMEUNIT_MS && unit != TIMEUNIT_PCM && unit != TIMEUNIT_PCMBYTES &&
                                unit != TIMEUNIT_RAWBYTES)) {
        r = ERR_INVALID_PARAM;
    } else {
        _core->streamBufferSize = fileBufferSize;
        _core->streamBufferUnit = unit;
    }
    recordCall("System::setStreamBufferSize(%u, %u) = %d", fileBufferSize, unit, r);
    return r;
}

// Shares `Core::open` with `createSound`; the `true` is the only difference and asks for a stream.
// The arguments are left for `open` to check.
Result System::createStream(const char* name, Mode mode, CreateSoundExInfo* exinfo, Sound** sound) {
    Result r = _core->open(name, mode, exinfo, true, sound);
    recordCall("System::createStream(%s, 0x%x) = %d", orNull(name), mode, r);
    return r;
}

Result System::createSound(const char* name, Mode mode, CreateSoundExInfo* exinfo, Sound** sound) {
    Result r = _core->open(name, mode, exinfo, false, sound);
    recordCall("System::createSound(%s, 0x%x) = %d", orNull(name), mode, r);
    return r;
}

// `*channel` is cleared first, so the refusals made here leave null behind. A non-null group is
// refused before the sound is looked at, so it gives ERR_UNSUPPORTED even with a bad sound handle.
// `channel` itself may be null.
Result System::playSound(Sound* sound, void* group, bool paused, Channel** channel) {
    Result r;
    if (channel) *channel = nullptr;
    int slot = _core->soundSlot(sound);
    if (group) {
        r = ERR_UNSUPPORTED;
    } else if (slot < 0) {
        r = ERR_INVALID_HANDLE;
    } else {
        r = _core->play(slot, paused, channel);
    }
    recordCall("System::playSound(%p, %d) = %d -> %p", static_cast<void*>(sound), paused ? 1 : 0, r,
               channel ? static_cast<void*>(*channel) : nullptr);
    return r;
}

// The checks run in a fixed order: out pointer, initialization, then type. An unknown-type
// constant gets ERR_DSP_TYPE, while a number that `isKnownType` rejects gets ERR_INVALID_PARAM.
Result System::createDSPByType(int type, DSP** dsp) {
    Result r = OK;
    if (dsp) *dsp = nullptr;
    if (!dsp) {
        r = ERR_INVALID_PARAM;
    } else if (!_core->initialized) {
        r = ERR_UNINITIALIZED;
    } else if (type == DSP_TYPE_UNKNOWN) {
        r = ERR_DSP_TYPE;
    } else if (!detail::DspState::isKnownType(type)) {
        r = ERR_INVALID_PARAM;
    } else {
        // Built before the lock is taken, so the allocation does not hold up other users of the
        // core's mutex.
        auto state = std::make_unique<detail::DspState>(type, _core->rate);
        std::lock_guard<std::mutex> lock(_core->mutex);
        int slot = -1;
        // The first free slot is reused before the table grows. With slots 0 and 2 in use, the new
        // DSP gets slot 1.
        for (size_t i = 0; i < _core->dsps.size(); ++i) {
            if (!_core->dsps[i].used) {
                slot = int(i);
                break;
            }
        }
        if (slot < 0) {
            _core->dsps.emplace_back();
            slot = int(_core->dsps.size()) - 1;
        }
        // This reference is taken only after the possible `emplace_back`, which can move the whole
        // table and would leave an earlier reference dangling.
        auto& d = _core->dsps[slot];
        d.used = true;
        // An owner of -1 means no channel holds the DSP, which is what `addDSP` requires.
        d.owner = -1;
        d.state = std::move(state);
        *dsp = _core->dspHandle(slot);
    }
    recordCall("System::createDSPByType(%d) = %d -> %p", type, r, dsp ? static_cast<void*>(*dsp) : nullptr);
    return r;
}

// The flag changes under the lock, but the sink is told after the lock is dropped, so the core's
// mutex is not held during that call. Without a sink only the flag changes. `mixerResume` mirrors
// these steps.
Result System::mixerSuspend() {
    {
        std::lock_guard<std::mutex> lock(_core->mutex);
        _core->suspended = true;
    }
    if (_core->sink) _core->sink->setSuspended(true);
    recordCall("System::mixerSuspend() = 0");
    return OK;
}

Result System::mixerResume() {
    {
        std::lock_guard<std::mutex> lock(_core->mutex);
        _core->suspended = false;
    }
    if (_core->sink) _core->sink->setSuspended(false);
    recordCall("System::mixerResume() = 0");
    return OK;
}

// ---- Sound ----

Result Sound::getOpenState(OpenState* state, unsigned* percentBuffered, bool* starving, bool* diskBusy) {
    // `this` serves as a handle value: the methods of this class look it up and read no member
    // through it. A handle that finds no core or no slot yields ERR_INVALID_HANDLE, state
    // OPENSTATE_ERROR and zeroed outputs.
    Core* core = Core::ofHandle(this);
    int slot = core ? core->soundSlot(this) : -1;
    Result r = OK;
    OpenState st = OPENSTATE_ERROR;
    if (slot < 0) {
        r = ERR_INVALID_HANDLE;
        if (percentBuffered) *percentBuffered = 0;
        if (starving) *starving = false;
        if (diskBusy) *diskBusy = false;
    } else {
        st = core->openState(slot, starving);
        const auto& load = core->sounds[slot].load;
        if (percentBuffered) {
            // Stays 0 until the load is ready.
            unsigned pct = 0;
            if (load->state.load() == OPENSTATE_READY && load->pcm) {
                const int64_t len = load->pcm->length.load();
                // A finished decode, a sound without decoded data, or an unknown length counts as
                // 100. Otherwise it is decoded frames over total frames, capped at 100: 22050 of
                // 88200 frames gives 25.
                pct = load->pcm->complete.load() || !load->pcm->data || len <= 0
                          ? 100
                          : unsigned(std::min<int64_t>(100, load->pcm->decoded.load() * 100 / len));
            }
            *percentBuffered = pct;
        }
        if (diskBusy) *diskBusy = load->busy.load();
    }
    if (state) *state = st;
    recordCall("Sound::getOpenState(%p) = %d -> %d", static_cast<void*>(this), r, st);
    return r;
}

// `*length` is written on failure too, as 0. A sound still loading gives ERR_NOT_READY, which a
// caller can retry, while a failed load gives ERR_FORMAT.
Result Sound::getLength(unsigned* length, TimeUnit unit) {
    Core* core = Core::ofHandle(this);
    int slot = core ? core->soundSlot(this) : -1;
    Result r = OK;
    unsigned value = 0;
    if (slot < 0) {
        r = ERR_INVALID_HANDLE;
    } else if (!length) {
        r = ERR_INVALID_PARAM;
    } else {
        const auto& load = core->sounds[slot].load;
        const int st = load->state.load();
        if (st == OPENSTATE_LOADING) {
            r = ERR_NOT_READY;
        } else if (st == OPENSTATE_ERROR || !load->pcm) {
            r = ERR_FORMAT;
        } else {
            const auto& pcm = *load->pcm;
            const int64_t frames = pcm.length.load();
            // Without decoded data two channels are assumed, which affects only the byte units.
            const int channels = pcm.data ? pcm.channels : 2;
            switch (unit) {
            // `frames` is 64 bits wide, so multiplying by 1000 first does not overflow for long
            // sounds. At a rate of 44100, 66150 frames give 1500 ms; as stereo 16-bit samples they
            // give 66150 * 2 * 2 = 264600 bytes.
            case TIMEUNIT_MS: value = unsigned(frames * 1000 / pcm.rate); break;
            case TIMEUNIT_PCM: value = unsigned(frames); break;
            case TIMEUNIT_PCMBYTES:
            case TIMEUNIT_RAWBYTES: value = unsigned(frames * channels * 2); break;
            default: r = ERR_INVALID_PARAM;
            }
        }
    }
    if (length) *length = value;
    recordCall("Sound::getLength(%p, %u) = %d -> %u", static_cast<void*>(this), unit, r, value);
    return r;
}

Result Sound::release() {
    Core* core = Core::ofHandle(this);
    int slot = core ? core->soundSlot(this) : -1;
    Result r = slot < 0 ? ERR_INVALID_HANDLE : core->releaseSound(slot);
    recordCall("Sound::release(%p) = %d", static_cast<void*>(this), r);
    return r;
}

// ---- ChannelControl and Channel ----

namespace {

// Runs `fn(core, record)` on a live channel under the core's lock; ERR_INVALID_HANDLE otherwise.
template <typename Fn>
Result withChannel(const void* handle, Fn fn) {
    // The core is found first because the mutex lives in it. The channel slot is looked up only
    // under the lock, so the record cannot change hands between the lookup and `fn`. As `fn` runs
    // with the lock held, it must not call anything that takes the core's mutex again.
    Core* core = Core::ofHandle(handle);
    if (!core) return ERR_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(core->mutex);
    int slot = core->channelSlot(handle);
    if (slot < 0) return ERR_INVALID_HANDLE;
    return fn(*core, core->chans[slot], slot);
}

}  // namespace

// A null callback is accepted and replaces the earlier one. Here and in the other channel calls,
// `recordCall` runs after `withChannel` has returned and released the core's lock.
Result ChannelControl::setCallback(ChannelCallback callback) {
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        c.callback = callback;
        return OK;
    });
    recordCall("Channel::setCallback(%p, %p) = %d", static_cast<void*>(this), reinterpret_cast<void*>(callback), r);
    return r;
}

Result ChannelControl::setUserData(void* userData) {
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        c.userData = userData;
        return OK;
    });
    recordCall("Channel::setUserData(%p, %p) = %d", static_cast<void*>(this), userData, r);
    return r;
}

// The value goes through a local, so a dead handle yields null and a null `userData` is tolerated.
// The other channel getters work the same way with their own default.
Result ChannelControl::getUserData(void** userData) {
    void* value = nullptr;
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        value = c.userData;
        return OK;
    });
    if (userData) *userData = value;
    recordCall("Channel::getUserData(%p) = %d -> %p", static_cast<void*>(this), r, value);
    return r;
}

// Puts the DSP into the channel's chain and marks the channel's slot as its owner. Chain and owner
// have to change together, since `DSP::release` uses the owner to find the chain it must clean.
Result ChannelControl::addDSP(int index, DSP* dsp) {
    Result r = withChannel(this, [&](Core& core, detail::ChannelRec& c, int slot) {
        if (!dsp || index < 0) return ERR_INVALID_PARAM;
        int d = core.dspSlot(dsp);
        if (d < 0) return ERR_INVALID_HANDLE;
        // A DSP can sit in one chain only; adding it a second time, even to the same channel, is
        // refused until `removeDSP` clears the owner.
        if (core.dsps[d].owner >= 0) return ERR_DSP_IN_USE;
        core.dsps[d].owner = slot;
        core.dsps[d].state->reset();
        // An index past the end appends: index 5 on a chain of 2 inserts at 2, and index 0 puts
        // the DSP first.
        const size_t at = std::min<size_t>(size_t(index), c.dsps.size());
        c.dsps.insert(c.dsps.begin() + long(at), d);
        return OK;
    });
    recordCall("Channel::addDSP(%p, %d, %p) = %d", static_cast<void*>(this), index, static_cast<void*>(dsp), r);
    return r;
}

// Here an index past the end is an error, unlike in `addDSP`, where it is clamped.
Result ChannelControl::getDSP(int index, DSP** dsp) {
    DSP* value = nullptr;
    Result r = withChannel(this, [&](Core& core, detail::ChannelRec& c, int) {
        if (index < 0 || size_t(index) >= c.dsps.size()) return ERR_DSP_NOT_FOUND;
        value = core.dspHandle(c.dsps[size_t(index)]);
        return OK;
    });
    if (dsp) *dsp = value;
    recordCall("Channel::getDSP(%p, %d) = %d -> %p", static_cast<void*>(this), index, r, static_cast<void*>(value));
    return r;
}

// Unlinks the DSP without freeing it, so it can be added to a channel again or released. One that
// sits in another channel's chain gives ERR_DSP_NOT_FOUND, the same as a dead handle.
Result ChannelControl::removeDSP(DSP* dsp) {
    Result r = withChannel(this, [&](Core& core, detail::ChannelRec& c, int) {
        int d = core.dspSlot(dsp);
        auto it = std::find(c.dsps.begin(), c.dsps.end(), d);
        if (d < 0 || it == c.dsps.end()) return ERR_DSP_NOT_FOUND;
        c.dsps.erase(it);
        core.dsps[d].owner = -1;
        return OK;
    });
    recordCall("Channel::removeDSP(%p, %p) = %d", static_cast<void*>(this), static_cast<void*>(dsp), r);
    return r;
}

Result ChannelControl::setVolume(float volume) {
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        // Written as a negated comparison so that NaN, which fails every comparison, is refused
        // together with negative values. There is no upper limit short of infinity.
        if (!(volume >= 0) || std::isinf(volume)) return ERR_INVALID_PARAM;
        c.volume = volume;
        return OK;
    });
    recordCall("Channel::setVolume(%p, %g) = %d", static_cast<void*>(this), double(volume), r);
    return r;
}

Result ChannelControl::getVolume(float* volume) {
    float value = 0;
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        value = c.volume;
        return OK;
    });
    if (volume) *volume = value;
    recordCall("Channel::getVolume(%p) = %d -> %g", static_cast<void*>(this), r, double(value));
    return r;
}

Result ChannelControl::setPitch(float pitch) {
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        // The same NaN-proof form as for the volume, but 0 is refused as well.
        if (!(pitch > 0) || std::isinf(pitch)) return ERR_INVALID_PARAM;
        c.pitch = pitch;
        return OK;
    });
    recordCall("Channel::setPitch(%p, %g) = %d", static_cast<void*>(this), double(pitch), r);
    return r;
}

Result ChannelControl::getPitch(float* pitch) {
    float value = 0;
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        value = c.pitch;
        return OK;
    });
    if (pitch) *pitch = value;
    recordCall("Channel::getPitch(%p) = %d -> %g", static_cast<void*>(this), r, double(value));
    return r;
}

Result ChannelControl::setPan(float pan) {
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        // NaN has to be caught before the clamp, because `std::min(1.f, pan)` would turn it into
        // 1. Infinities need no check: they clamp to -1 or 1, just as 1.5 becomes 1.
        if (std::isnan(pan)) return ERR_INVALID_PARAM;
        c.pan = std::max(-1.f, std::min(1.f, pan));
        return OK;
    });
    recordCall("Channel::setPan(%p, %g) = %d", static_cast<void*>(this), double(pan), r);
    return r;
}

Result ChannelControl::setPaused(bool paused) {
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        c.paused = paused;
        return OK;
    });
    recordCall("Channel::setPaused(%p, %d) = %d", static_cast<void*>(this), paused ? 1 : 0, r);
    return r;
}

Result ChannelControl::getPaused(bool* paused) {
    bool value = false;
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        value = c.paused;
        return OK;
    });
    if (paused) *paused = value;
    recordCall("Channel::getPaused(%p) = %d -> %d", static_cast<void*>(this), r, value ? 1 : 0);
    return r;
}

// True means the handle still names a live channel, so a paused one counts as playing. Once the
// channel is gone the answer is false together with ERR_INVALID_HANDLE.
Result ChannelControl::isPlaying(bool* playing) {
    bool value = false;
    Result r = withChannel(this, [&](Core&, detail::ChannelRec&, int) {
        value = true;
        return OK;
    });
    if (playing) *playing = value;
    recordCall("Channel::isPlaying(%p) = %d -> %d", static_cast<void*>(this), r, value ? 1 : 0);
    return r;
}

// Bypasses `withChannel` and passes the raw handle value to the core, without holding the core's
// lock at this point.
Result ChannelControl::stop() {
    Core* core = Core::ofHandle(this);
    Result r = core ? core->stopChannel(reinterpret_cast<uintptr_t>(this)) : ERR_INVALID_HANDLE;
    recordCall("Channel::stop(%p) = %d", static_cast<void*>(this), r);
    return r;
}

Result Channel::getCurrentSound(Sound** sound) {
    Sound* value = nullptr;
    Result r = withChannel(this, [&](Core& core, detail::ChannelRec& c, int) {
        // The channel remembers the slot and the generation of its sound. If the slot was released
        // or reused since, the generations differ or `used` is false, and the result is null with
        // OK rather than another sound.
        if (c.sound >= 0 && c.sound < int(core.sounds.size()) && core.sounds[c.sound].gen == c.soundGen &&
            core.sounds[c.sound].used) {
            value = core.soundHandle(c.sound);
        }
        return OK;
    });
    if (sound) *sound = value;
    recordCall("Channel::getCurrentSound(%p) = %d -> %p", static_cast<void*>(this), r, static_cast<void*>(value));
    return r;
}

namespace {
// Converts a position to frames, with -1 for a unit it does not know. At a rate of 44100, 5 ms is
// 220.5 frames and rounds to 221. Byte values drop a partial frame: 10 bytes of stereo are 2
// frames.
double framesOf(unsigned value, TimeUnit unit, const detail::ChannelRec& c) {
    const int channels = c.pcm ? c.pcm->channels : 2;
    switch (unit) {
    case TIMEUNIT_MS: return std::floor(double(value) * c.rate / 1000.0 + 0.5);  // nearest frame
    case TIMEUNIT_PCM: return double(value);
    case TIMEUNIT_PCMBYTES:
    case TIMEUNIT_RAWBYTES: return double(value / unsigned(channels * 2));
    default: return -1;
    }
}
}  // namespace

Result Channel::setPosition(unsigned position, TimeUnit unit) {
    Result r = withChannel(this, [&](Core& core, detail::ChannelRec& c, int) {
        const double frames = framesOf(position, unit, c);
        if (frames < 0) return ERR_INVALID_PARAM;
        c.pos = frames;
        const int64_t len = c.lengthFrames();
        if (c.loop && len > 0) {
            // A looping channel wraps: frame 100000 in a loop of 44100 lands on 11800.
            c.pos = std::fmod(frames, double(len));
        } else if (!c.loop && frames >= double(len) && !c.ended) {
            // Beyond the end: the next update reports the end.
            c.ended = true;
            // Set only when the channel had not ended already, so the clock of the first end is
            // kept.
            c.endClock = core.clock;
        }
        // The generation check keeps the flag off a different sound that has since taken over the
        // slot.
        if (c.stream && c.sound >= 0 && core.sounds[c.sound].gen == c.soundGen) core.sounds[c.sound].seeking = true;
        return OK;
    });
    recordCall("Channel::setPosition(%p, %u, %u) = %d", static_cast<void*>(this), position, unit, r);
    return r;
}

// The stored position may lie past the end after a seek, so it is clamped to the length before
// conversion. Milliseconds are counted at `c.rate`, so pitch and frequency settings do not enter
// the conversion.
Result Channel::getPosition(unsigned* position, TimeUnit unit) {
    unsigned value = 0;
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        const double pos = std::max(0.0, std::min(c.pos, double(c.lengthFrames())));
        const int channels = c.pcm ? c.pcm->channels : 2;
        switch (unit) {
        case TIMEUNIT_MS: value = unsigned(pos * 1000.0 / c.rate); break;
        case TIMEUNIT_PCM: value = unsigned(pos); break;
        case TIMEUNIT_PCMBYTES:
        // Cut to a whole frame before multiplying, so the byte offset always falls on a frame
        // boundary: 2.7 stereo frames give 8.
        case TIMEUNIT_RAWBYTES: value = unsigned(pos) * unsigned(channels * 2); break;
        default: return ERR_INVALID_PARAM;
        }
        return OK;
    });
    if (position) *position = value;
    recordCall("Channel::getPosition(%p, %u) = %d -> %u", static_cast<void*>(this), unit, r, value);
    return r;
}

Result Channel::getFrequency(float* frequency) {
    float value = 0;
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        value = float(c.freq);
        return OK;
    });
    if (frequency) *frequency = value;
    recordCall("Channel::getFrequency(%p) = %d -> %g", static_cast<void*>(this), r, double(value));
    return r;
}

Result Channel::setFrequency(float frequency) {
    Result r = withChannel(this, [&](Core&, detail::ChannelRec& c, int) {
        // Zero is refused, but a negative frequency passes this check and is turned down below
        // only for streams.
        if (frequency == 0 || std::isnan(frequency) || std::isinf(frequency)) return ERR_INVALID_PARAM;
        if (frequency < 0 && c.stream) return ERR_UNSUPPORTED;
        c.freq = frequency;
        return OK;
    });
    recordCall("Channel::setFrequency(%p, %g) = %d", static_cast<void*>(this), double(frequency), r);
    return r;
}

// ---- DSP ----

Result DSP::setParameterFloat(int index, float value) {
    // The core is found before locking and the slot after it, as in `withChannel`. The result
    // starts as ERR_INVALID_HANDLE and is replaced only when the slot is live; the index is left
    // for the DSP's state to judge.
    Core* core = Core::ofHandle(this);
    Result r = ERR_INVALID_HANDLE;
    if (core) {
        std::lock_guard<std::mutex> lock(core->mutex);
        int slot = core->dspSlot(this);
        if (slot >= 0) r = core->dsps[slot].state->setParameter(index, value);
    }
    recordCall("DSP::setParameterFloat(%p, %d, %g) = %d", static_cast<void*>(this), index, double(value), r);
    return r;
}

Result DSP::getParameterFloat(int index, float* value) {
    Core* core = Core::ofHandle(this);
    Result r = ERR_INVALID_HANDLE;
    // Stays 0 when the handle is dead, and that 0 is what the caller receives.
    float v = 0;
    if (core) {
        std::lock_guard<std::mutex> lock(core->mutex);
        int slot = core->dspSlot(this);
        if (slot >= 0) r = core->dsps[slot].state->getParameter(index, &v);
    }
    if (value) *value = v;
    recordCall("DSP::getParameterFloat(%p, %d) = %d -> %g", static_cast<void*>(this), index, r, double(v));
    return r;
}

Result DSP::release() {
    Core* core = Core::ofHandle(this);
    Result r = ERR_INVALID_HANDLE;
    std::unique_ptr<detail::DspState> dropped;  // freed outside the lock
    if (core) {
        std::lock_guard<std::mutex> lock(core->mutex);
        int slot = core->dspSlot(this);
        if (slot >= 0) {
            auto& d = core->dsps[slot];
            // The slot number has to leave the owner's chain before the slot is freed. Otherwise
            // the channel would go on pointing at an empty slot, or at whichever DSP
            // `createDSPByType` puts there next.
            if (d.owner >= 0 && d.owner < int(core->chans.size())) {
                auto& chain = core->chans[d.owner].dsps;
                chain.erase(std::remove(chain.begin(), chain.end(), slot), chain.end());
            }
            dropped = std::move(d.state);
            d.used = false;
            d.owner = -1;
            // A new generation sets the slot's next DSP apart from the released one. On
            // wrap-around 0 is skipped, so a released slot's generation is never 0.
            if (++d.gen == 0) d.gen = 1;
            r = OK;
        }
    }
    recordCall("DSP::release(%p) = %d", static_cast<void*>(this), r);
    return r;
}

}  // namespace soundlib
