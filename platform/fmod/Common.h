#pragma once
// Result codes, constants and plain types shared by every call of the sound library.
//
// The sound library decodes with libsndfile, mixes in software to float stereo and hands the mix
// to a sink (audio device, null sink or WAV file). Every object is main-thread only: the main
// thread is the one that made the Studio system.

#include <cstdint>

namespace soundlib {

// Every call returns one of these. Failures also log one line under the tag "soundlib".
enum Result : int {
    OK = 0,
    ERR_INVALID_HANDLE = 1,   // null, unknown or stale handle
    ERR_INVALID_PARAM = 2,    // argument out of range
    ERR_FILE_NOT_FOUND = 3,
    ERR_FORMAT = 4,           // file exists but cannot be decoded
    ERR_HEADER_MISMATCH = 5,  // caller built against another header version
    ERR_UNINITIALIZED = 6,
    ERR_INITIALIZED = 7,      // mixer settings after `initialize`
    ERR_UNSUPPORTED = 8,
    ERR_NOT_READY = 9,        // a non-blocking sound that has not finished opening
    ERR_DSP_TYPE = 10,
    ERR_DSP_NOT_FOUND = 11,
    ERR_DSP_IN_USE = 12,
    ERR_EVENT_NOT_FOUND = 13,
};

// The only header version `Studio::System::create` accepts.
constexpr unsigned HEADER_VERSION = 0x00010906;

// Open mode bits for `System::createStream` / `createSound`.
using Mode = unsigned int;
constexpr Mode MODE_DEFAULT = 0;
constexpr Mode MODE_LOOP_OFF = 0x1;
constexpr Mode MODE_LOOP_NORMAL = 0x2;
constexpr Mode MODE_ACCURATE_TIME = 0x4000;
constexpr Mode MODE_NONBLOCKING = 0x10000;

// Units of positions and lengths.
using TimeUnit = unsigned int;
constexpr TimeUnit TIMEUNIT_MS = 1;
constexpr TimeUnit TIMEUNIT_PCM = 2;        // sample frames
constexpr TimeUnit TIMEUNIT_PCMBYTES = 4;   // frames x channels x 2 (16-bit)
constexpr TimeUnit TIMEUNIT_RAWBYTES = 8;   // as PCM bytes

enum SpeakerMode : int {
    SPEAKERMODE_MONO = 2,
    SPEAKERMODE_STEREO = 3,
};

// Output types accepted by `System::setOutput`; both mean the configured sink (see Output.h).
enum OutputType : int {
    OUTPUTTYPE_AUTO = 0,
    OUTPUTTYPE_DEFAULT = 15,
};

enum OpenState : int {
    OPENSTATE_READY = 0,
    OPENSTATE_LOADING = 1,
    OPENSTATE_ERROR = 2,
    OPENSTATE_SEEKING = 5,
    OPENSTATE_PLAYING = 6,
};

enum CallbackType : int {
    CALLBACK_END = 0,  // the only type raised
};

enum ControlType : int {
    CONTROLTYPE_CHANNEL = 0,
    CONTROLTYPE_CHANNEL_GROUP = 1,
};

enum DspType : int {
    DSP_TYPE_UNKNOWN = 0,  // creation fails with ERR_DSP_TYPE
    DSP_TYPE_LOWPASS = 3,
    DSP_TYPE_HIGHPASS = 5,
    DSP_TYPE_ECHO = 6,
    DSP_TYPE_PITCHSHIFT = 13,
    DSP_TYPE_SFXREVERB = 19,
};

// Debug flags for `Debug_Initialize`.
constexpr unsigned DEBUG_ERRORS = 1;
constexpr unsigned DEBUG_WARNINGS = 2;
constexpr unsigned DEBUG_ALL = 4;

enum DebugMode : int {
    DEBUG_MODE_LOG = 0,       // the system log, tag "soundlib"
    DEBUG_MODE_CALLBACK = 1,  // the given callback
};

// Extra open information. Zero it and set `cbsize = sizeof(CreateSoundExInfo)`; any other size
// gives ERR_INVALID_PARAM.
struct CreateSoundExInfo {
    int cbsize;
    unsigned length;            // ignored (files only)
    unsigned fileOffset;        // ignored
    int numChannels;            // ignored: the file tells
    int defaultFrequency;       // playback rate in Hz, 0 = the file's rate
    unsigned decodeBufferSize;  // sample frames per decode chunk; 0 = 400 ms
    unsigned initialSeekPosition;
    TimeUnit initialSeekUnit;   // 0 = MS
    void* userData;
};

class ChannelControl;
class Channel;
class Sound;
class DSP;
class System;

// Channel callback. Runs on the main thread only: inside `Studio::System::update` for a natural
// end, inside `ChannelControl::stop` for a stop. Its answer is ignored.
using ChannelCallback = Result (*)(ChannelControl* control, ControlType controlType, CallbackType type,
                                   void* data1, void* data2);

// Debug callback for DEBUG_MODE_CALLBACK.
using DebugCallback = Result (*)(unsigned flags, const char* file, int line, const char* func,
                                 const char* message);

// Chooses which library log lines are written (DEBUG_* flags; errors are always counted as
// DEBUG_ERRORS) and where. `file` is ignored. Unknown mode: ERR_INVALID_PARAM, nothing changes.
Result Debug_Initialize(unsigned flags, int mode, DebugCallback callback, const char* file);

}  // namespace soundlib
