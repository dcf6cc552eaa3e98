/*
 * Keeps the content current from one background thread that runs the updater, sleeps for a time
 * chosen by the run's outcome and starts over. run starts doUpdate on that thread, which first
 * builds the updater, retrying until that works, and then loops. Each pass clears _lastState, lets
 * updateState record the states the run reports and hands the last one to pauseAfter.
 * resetForTesting ends the loop from another thread with the stop flag, the updater's abort and a
 * thread interruption.
 */
#include "updater/AutoUpdateManager.h"

#include <sys/stat.h>

#include <mutex>

#include <boost/thread/thread.hpp>

#include "Shared.h"
#include "Utils.h"
#include "engine/Log.h"
#include "updater/Updater.h"

namespace vq {

namespace {
const char* const kTag = "Updater";
std::mutex updaterLock;  // guards the updater pointer between the thread and resetForTesting
constexpr int kRetryAfterFailedStart = 60;  // seconds, when the updater cannot be made
}  // namespace

boost::thread* AutoUpdateManager::_thread = nullptr;
std::atomic<bool> AutoUpdateManager::_stopping{false};
std::shared_ptr<Updater> AutoUpdateManager::_updater;
int AutoUpdateManager::_lastState = 0;
int AutoUpdateManager::_serverErrors = 0;

AutoUpdateManager* AutoUpdateManager::shared() {
    static AutoUpdateManager* instance = new AutoUpdateManager();
    return instance;
}

void AutoUpdateManager::run(const std::string& key) {
    if (_thread) return;
    _key = key;
    engine::logPrint(engine::LOG_INFO, kTag, "background update for \"%s\" started", key.c_str());
    // A reset leaves the flag set, so it is cleared before the new thread can look at it;
    // otherwise that thread would return after its first run.
    _stopping = false;
    // The language of this moment: the content id stays fixed for the life of the process.
    const std::string language = Shared::langString;
    _thread = new boost::thread([key, language] { doUpdate(key, language); });
}

void AutoUpdateManager::updateState(int state, double) { _lastState = state; }

// Each server error lengthens the wait by ten seconds: a count of 0 becomes 1 and gives 10, a
// count of 10 becomes 11 and gives 110, and from then on it stays at 110.
int AutoUpdateManager::pauseAfter(int lastState, int& serverErrors) {
    switch (lastState) {
    case Updater::STATE_FINISHED:
    case Updater::STATE_IN_PREPARATION:
        return 3600;
    case Updater::STATE_SERVER_ERROR:
        if (serverErrors <= 10) ++serverErrors;
        return serverErrors * 10;
    case Updater::STATE_CONNECTION_ERROR:
        return 60;
    default:
        return 0;
    }
}

void AutoUpdateManager::doUpdate(const std::string& key, const std::string& language) {
    try {
        std::string root = Shared::getWritablePath();
        if (root.empty() || root.back() != '/') root += '/';
        engine::logPrint(engine::LOG_DEBUG, kTag, "tovo: making root");
        ::mkdir(root.c_str(), 0755);  // a failure shows up when the updater makes its folders
        engine::logPrint(engine::LOG_DEBUG, kTag, "tovo: root made");
        root += "assets";
        const std::string id = "auto." + key + "/" + language + "/android";
        for (;;) {
            try {
                auto updater = std::make_shared<Updater>(UpdaterServer::current(), id, root, false);
                std::lock_guard<std::mutex> guard(updaterLock);
                _updater = updater;
                break;
            } catch (const std::exception& e) {
                engine::logPrint(engine::LOG_ERROR, kTag, "background updater not made: %s", e.what());
                boost::this_thread::sleep_for(boost::chrono::seconds(kRetryAfterFailedStart));
            }
        }
        for (;;) {
            try {
                // A run that reports no state must not inherit the pause of the one before it.
                _lastState = 0;
                runBackgroundTask([] {
                    std::shared_ptr<Updater> updater;
                    {
                        // The copy keeps the updater alive for the run and lets go of the lock at
                        // once, so resetForTesting can take it to call abort while the run is
                        // under way.
                        std::lock_guard<std::mutex> guard(updaterLock);
                        updater = _updater;
                    }
                    updater->update([](Updater::State state, double fraction) { updateState(state, fraction); }, true,
                                     false);
                });
                // Updater::update handles an abort or interruption itself and returns normally, so
                // the flag has to end the loop here, before a pause.
                if (_stopping) return;
                const int pause = pauseAfter(_lastState, _serverErrors);
                if (pause > 0) boost::this_thread::sleep_for(boost::chrono::seconds(pause));
            } catch (const boost::thread_interrupted&) {
                throw;
            } catch (const std::exception& e) {
                engine::logPrint(engine::LOG_WARN, kTag, "background update failed: %s", e.what());
                boost::this_thread::sleep_for(boost::chrono::seconds(10));
            }
            // A run that was interrupted ends the thread too (only tests interrupt it).
            boost::this_thread::interruption_point();
        }
    } catch (const boost::thread_interrupted&) {
        engine::logPrint(engine::LOG_DEBUG, kTag, "background updater stopped");
    }
}

void AutoUpdateManager::resetForTesting() {
    if (_thread) {
        _stopping = true;
        {
            // This lock must be released before the join, since the thread takes it too and would
            // block for good.
            std::lock_guard<std::mutex> guard(updaterLock);
            if (_updater) _updater->abort();
        }
        _thread->interrupt();
        _thread->join();
        delete _thread;
        _thread = nullptr;
    }
    std::lock_guard<std::mutex> guard(updaterLock);
    _updater.reset();
    _lastState = 0;
    _serverErrors = 0;
    _key.clear();
}

}  // namespace vq
