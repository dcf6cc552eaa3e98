#pragma once
// The background content updater, started once at start-up when the info file names an updater key.

#include <string>

namespace vq {

class AutoUpdateManager {
public:
    // The one background updater, made on first use.
    static AutoUpdateManager* shared();
    // Starts the background update for `key` when none was started yet; later calls do nothing.
    void run(const std::string& key);
    // Whether `run` started the update, and for which key.
    bool isStarted() const { return _started; }
    const std::string& key() const { return _key; }
    // Forgets the start (tests).
    void resetForTesting();

private:
    AutoUpdateManager() = default;
    bool _started = false;
    std::string _key;
};

}  // namespace vq
