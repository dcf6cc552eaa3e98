#pragma once
// The Studio system: owns the low-level system, drives the per-frame update. Banks and events are
// not supported; their calls exist so that callers compile.

#include "fmod/LowLevel.h"

namespace soundlib {
namespace Studio {

class Bank;
class EventDescription;
class EventInstance;

class System {
public:
    // Makes a system; `headerVersion` must be HEADER_VERSION, else ERR_HEADER_MISMATCH and null.
    // The calling thread becomes the library's main thread. Release it with `release`.
    static Result create(System** system, unsigned headerVersion = HEADER_VERSION);

    Result getLowLevelSystem(soundlib::System** lowLevel);
    // Starts the mixer with `maxChannels` audible channels (1..4096; further channels play
    // virtually) and the sink chosen in Output.h. Flags and driver data are ignored.
    Result initialize(int maxChannels, unsigned studioFlags, unsigned flags, void* extraDriverData);
    // Main thread, once a frame: settles opens (manual clock), clears SEEKING, and runs the END
    // callbacks of channels that ended by themselves, ordered by end time then channel creation.
    Result update();
    // Stops every channel (end callbacks run), stops the sink and threads and frees everything.
    Result release();

    Result loadBankFile(const char* path, unsigned flags, Bank** bank);   // ERR_UNSUPPORTED
    Result unloadAll();                                                    // OK
    Result getEvent(const char* path, EventDescription** description);    // ERR_EVENT_NOT_FOUND

private:
    friend class detail::Core;
    System() = default;
    ~System() = default;
    detail::Core* _core = nullptr;
};

class EventDescription {
public:
    Result createInstance(EventInstance** instance);  // ERR_INVALID_HANDLE
    EventDescription() = delete;
};

class EventInstance {
public:
    Result start();  // ERR_INVALID_HANDLE
    EventInstance() = delete;
};

class Bank {
public:
    Bank() = delete;
};

}  // namespace Studio
}  // namespace soundlib
