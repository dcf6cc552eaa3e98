#pragma once
// The background content updater: one thread for the life of the process that keeps the content
// of "auto.<key>/<language>/android" under <core writable folder>/assets up to date, pausing
// between runs by how the last run ended.

#include <atomic>
#include <memory>
#include <string>

#include "engine/Ref.h"

namespace boost {
class thread;
}

namespace vq {

class Updater;

class AutoUpdateManager : public engine::Ref {
public:
    // The one background updater, made on first use.
    static AutoUpdateManager* shared();
    // Starts the background thread for `key` when none was started yet; later calls do nothing.
    void run(const std::string& key);
    // The background run's progress callback: keeps the state (background thread).
    static void updateState(int state, double fraction);
    // Seconds to wait after a run that ended in `lastState`; raises `serverErrors` after a refusal
    // (at most to 11). 0: the next run starts at once.
    static int pauseAfter(int lastState, int& serverErrors);

    // Whether `run` started the thread, and for which key.
    bool isStarted() const { return _thread != nullptr; }
    const std::string& key() const { return _key; }
    // Stops and joins the thread and forgets the start (tests).
    void resetForTesting();

private:
    AutoUpdateManager() = default;
    // The thread's body for the content of `key` in `language`; ends only when interrupted.
    static void doUpdate(const std::string& key, const std::string& language);

    // Lives until the process ends (never destroyed while it runs).
    static boost::thread* _thread;
    static std::atomic<bool> _stopping;
    static std::shared_ptr<Updater> _updater;
    static int _lastState;
    static int _serverErrors;
    std::string _key;
};

}  // namespace vq
