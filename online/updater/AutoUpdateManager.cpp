#include "updater/AutoUpdateManager.h"

#include "engine/Log.h"

namespace vq {

AutoUpdateManager* AutoUpdateManager::shared() {
    static AutoUpdateManager* instance = new AutoUpdateManager();
    return instance;
}

void AutoUpdateManager::run(const std::string& key) {
    if (_started) return;
    _started = true;
    _key = key;
    // The update service is not part of this build: the background update has nothing to fetch.
    engine::logPrint(engine::LOG_INFO, "Updater", "background update for \"%s\": no update service, nothing to do",
                     key.c_str());
}

void AutoUpdateManager::resetForTesting() {
    _started = false;
    _key.clear();
}

}  // namespace vq
