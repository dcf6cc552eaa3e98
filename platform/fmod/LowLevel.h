#pragma once
// The low-level system: sounds, channels and DSP effects.
//
// `Sound*`, `Channel*` and `DSP*` are opaque handles (a slot index plus a generation), never
// pointers to dereference. Every call checks its handle: a null, unknown or stale handle does
// nothing and returns ERR_INVALID_HANDLE. Main thread only.

#include "fmod/Common.h"

namespace soundlib {

namespace Studio {
class System;
}
namespace detail {
class Core;
}

// The low-level system, owned by its Studio system (see Studio.h).
class System {
public:
    // Mixer format: rate in Hz (8000..192000), speaker mode MONO or STEREO; `numRawSpeakers`
    // ignored. Before `initialize` only; afterwards ERR_INITIALIZED and nothing changes.
    Result setSoftwareFormat(int sampleRate, int speakerMode, int numRawSpeakers);
    // OUTPUTTYPE_AUTO or OUTPUTTYPE_DEFAULT (both the configured sink). Before `initialize` only.
    Result setOutput(int outputType);
    // Mixer block length in sample frames (64..16384) and block count. Before `initialize` only.
    Result setDSPBufferSize(unsigned bufferLength, int numBuffers);
    // Read-ahead of streams opened afterwards, in `unit` (MS, PCM, PCMBYTES or RAWBYTES).
    Result setStreamBufferSize(unsigned fileBufferSize, TimeUnit unit);

    // Opens `name` ("file:///android_asset/<name>" maps to the asset root, anything else is a file
    // path). A stream decodes ahead of playback on the loader thread; a sound is fully decoded.
    // Blocking (no MODE_NONBLOCKING): ERR_FILE_NOT_FOUND or ERR_FORMAT and `*sound` null on
    // failure. Non-blocking: OK with a sound in OPENSTATE_LOADING that settles as READY or ERROR.
    // `exinfo` may be null. A null or empty name is ERR_INVALID_PARAM in either mode. The caller
    // owns the sound until `Sound::release`.
    Result createStream(const char* name, Mode mode, CreateSoundExInfo* exinfo, Sound** sound);
    Result createSound(const char* name, Mode mode, CreateSoundExInfo* exinfo, Sound** sound);

    // Starts `sound` on a new channel at position 0 (paused when asked). `group` must be null.
    // A stream plays on one channel at a time: playing it again stops the old channel first.
    // A sound that is not ready gives ERR_NOT_READY.
    Result playSound(Sound* sound, void* group, bool paused, Channel** channel);

    // Makes an unattached effect. DSP_TYPE_UNKNOWN: ERR_DSP_TYPE and `*dsp` null; other unknown
    // numbers: ERR_INVALID_PARAM and null. The caller owns it until `DSP::release`.
    Result createDSPByType(int type, DSP** dsp);

    // Stops the sink and freezes every position; calls still change state.
    Result mixerSuspend();
    Result mixerResume();

private:
    friend class Studio::System;
    friend class detail::Core;
    explicit System(detail::Core* core) : _core(core) {}
    detail::Core* _core;
};

// A decoded or streamed sound (handle).
class Sound {
public:
    // Any pointer may be null. `percentBuffered` 0..100, `starving` true when a playing stream has
    // run out of decoded data, `diskBusy` true while the loader works on it.
    Result getOpenState(OpenState* state, unsigned* percentBuffered, bool* starving, bool* diskBusy);
    // Length in `unit`; MS is exact (frames / rate). ERR_NOT_READY while loading.
    Result getLength(unsigned* length, TimeUnit unit);
    // Stops its live channels (each end callback runs), then invalidates the handle.
    Result release();

    Sound() = delete;
};

// Common calls of channels (the only control kind).
class ChannelControl {
public:
    // Callback for CALLBACK_END; null removes it.
    Result setCallback(ChannelCallback callback);
    Result setUserData(void* userData);
    // Stale handle: ERR_INVALID_HANDLE and null.
    Result getUserData(void** userData);
    // Inserts `dsp` into the chain at `index` (0 = head, the last stage before volume and pan).
    // Null dsp: ERR_INVALID_PARAM; a dsp in another chain: ERR_DSP_IN_USE.
    Result addDSP(int index, DSP* dsp);
    // Empty chain or index beyond it: ERR_DSP_NOT_FOUND and null.
    Result getDSP(int index, DSP** dsp);
    Result removeDSP(DSP* dsp);
    // Linear gain, >= 0 (above 1 amplifies).
    Result setVolume(float volume);
    Result getVolume(float* volume);
    // Playback-rate factor, > 0.
    Result setPitch(float pitch);
    Result getPitch(float* pitch);
    // Stereo position, clamped to [-1, 1]; constant power, unity gain at 0.
    Result setPan(float pan);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    // True while the channel is alive (paused or not); stale handle: ERR_INVALID_HANDLE and false.
    Result isPlaying(bool* playing);
    // Runs the END callback synchronously, then the handle goes stale. A stale handle, or a second
    // stop from inside the channel's own callback, does nothing.
    Result stop();

    ChannelControl() = delete;
};

// A playing instance of a sound (handle).
class Channel : public ChannelControl {
public:
    Result getCurrentSound(Sound** sound);
    // Sample-exact. Beyond the length a LOOP_OFF channel ends at the next update.
    Result setPosition(unsigned position, TimeUnit unit);
    Result getPosition(unsigned* position, TimeUnit unit);
    // Playback rate in Hz (the sound's rate at the start).
    Result getFrequency(float* frequency);
    // A negative rate plays a fully decoded sound backwards (streams: ERR_UNSUPPORTED); 0 is
    // ERR_INVALID_PARAM.
    Result setFrequency(float frequency);

    Channel() = delete;
};

// An effect (handle). Parameters by index, see DspType; a value outside its range gives
// ERR_INVALID_PARAM and keeps the old value.
class DSP {
public:
    Result setParameterFloat(int index, float value);
    Result getParameterFloat(int index, float* value);
    // Detaches it from its chain, then invalidates the handle.
    Result release();

    DSP() = delete;
};

}  // namespace soundlib
