#include "parents/GameplayTimer.h"

#include <cstdint>
#include <ctime>

#include "DataStorage.h"
#include "engine/Log.h"

namespace vq {

namespace {

GameplayTimer* g_instance = nullptr;
constexpr int kDefaultLimitMs = 900000;
constexpr int kPostponeMs = 900000;

}  // namespace

GameplayTimer* GameplayTimer::getInstance() {
    if (!g_instance) g_instance = new GameplayTimer();
    return g_instance;
}

void GameplayTimer::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

GameplayTimer::GameplayTimer() {
    _remainingTime = newDay() ? getDefaultTime() : DataStorage::get("gameplayTimerCurrentVaule", true, kDefaultLimitMs);
    _active = DataStorage::get("gameplayTimerActive", true, false);
}

long long GameplayTimer::elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - _start).count();
}

static int clampToInt(long long v) {
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<int>(v);
}

void GameplayTimer::run() {
    if (!_active) return;
    _start = std::chrono::steady_clock::now();
    _running = true;
}

void GameplayTimer::stop() {
    if (!_active || !_running) return;
    _remainingTime = clampToInt(static_cast<long long>(_remainingTime) - elapsedMs());
    DataStorage::set("gameplayTimerCurrentVaule", _remainingTime, true);
    _running = false;
}

int GameplayTimer::getTime() {
    if (newDay()) {
        _remainingTime = getDefaultTime();
        DataStorage::set("gameplayTimerCurrentVaule", _remainingTime, true);
        return _remainingTime;
    }
    long long left = _remainingTime;
    if (_running) left -= elapsedMs();
    return left < 0 ? 0 : clampToInt(left);
}

int GameplayTimer::getDefaultTime() { return DataStorage::get("gameplayTimerDefaultValue", true, kDefaultLimitMs); }

bool GameplayTimer::newDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (local.tm_yday == DataStorage::get("gameplayTimerCurrentDay", true, 0)) return false;
    DataStorage::set("gameplayTimerCurrentDay", local.tm_yday, true);
    return true;
}

void GameplayTimer::setTimer(bool active, int milliseconds) {
    DataStorage::set("gameplayTimerDefaultValue", milliseconds, true);
    DataStorage::set("gameplayTimerCurrentVaule", milliseconds, true);
    DataStorage::set("gameplayTimerActive", active, true);
    _remainingTime = milliseconds;
    _active = active;
}

void GameplayTimer::postpone() {
    DataStorage::set("gameplayTimerCurrentVaule", kPostponeMs, true);
    _remainingTime = kPostponeMs;
}

bool GameplayTimer::checkTimeout(const std::string& place, std::function<void()> onLeave,
                                 std::function<void()> onContinue) {
    if (getTime() >= 1000 || !_active) return false;
    stop();
    if (_dialogOpened) return true;
    _leaveAction = [onLeave]() {
        if (onLeave) onLeave();
    };
    _continueAction = [this, onContinue]() {
        if (onContinue) onContinue();
        run();
    };
    // The run-out dialog needs the dialog framework; until it exists the timer stays in its
    // "dialog open" state and the caller stops, as with the dialog on screen.
    engine::logPrint(engine::LOG_INFO, "GameplayTimer", "play time is up at \"%s\"", place.c_str());
    _dialogOpened = true;
    return true;
}

void GameplayTimer::leave() {
    _dialogOpened = false;
    std::function<void()> action = std::move(_leaveAction);
    _leaveAction = nullptr;
    _continueAction = nullptr;
    if (action) action();
}

void GameplayTimer::continuePlaying() {
    postpone();
    _dialogOpened = false;
    std::function<void()> action = std::move(_continueAction);
    _leaveAction = nullptr;
    _continueAction = nullptr;
    if (action) action();
}

void GameplayTimer::enteredBackground() {
    if (!_running) return;
    _remainingTime = clampToInt(static_cast<long long>(_remainingTime) - elapsedMs());
    DataStorage::set("gameplayTimerCurrentVaule", _remainingTime, true);
}

void GameplayTimer::enteringForeground() {
    if (_running) _start = std::chrono::steady_clock::now();
}

}  // namespace vq
