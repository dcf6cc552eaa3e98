/*
 * Keeps a budget of play time in milliseconds and charges it from a stopwatch that is read only on
 * demand, so nothing ticks in between. run starts the stopwatch, stop and enteredBackground charge
 * the elapsed time to _remainingTime and the store, and getTime computes the current value. A
 * level is expected to poll checkTimeout, which ends the timing and offers two ways out, leave and
 * continuePlaying. The clocks are globals outside the object, so they outlive destroyInstance.
 */
#include "parents/GameplayTimer.h"

#include <ctime>
#include <limits>

#include "DataStorage.h"
#include "StopWatch.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "parents/TimerRunoutDialog.h"

namespace vq {

namespace {

const char* const kLog = "GameplayTimer";
const char* const kDefaultKey = "gameplayTimerDefaultValue";
const char* const kCurrentKey = "gameplayTimerCurrentVaule";
const char* const kDayKey = "gameplayTimerCurrentDay";
const char* const kActiveKey = "gameplayTimerActive";

GameplayTimer* g_instance = nullptr;
std::function<int64_t()> g_monotonicMs;
std::function<int()> g_dayOfYear;

int64_t systemMonotonicMs() {
    // The watch starts with the first call, so readings count from there; they are only good for
    // differences, as in stopWatchTime.
    static const StopWatch sinceFirstUse;
    return sinceFirstUse.getTime();
}

int systemDayOfYear() {
    const auto now = static_cast<std::time_t>(engine::Device::currentTime());
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_yday;
}

int64_t nowMs() { return g_monotonicMs ? g_monotonicMs() : systemMonotonicMs(); }

int32_t clampToInt(int64_t v) {
    // Values outside the 32-bit range stop at its ends instead of wrapping, so a huge elapsed time
    // cannot turn into a large positive remainder.
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

void storeRemaining(int32_t ms) { DataStorage::set(kCurrentKey, static_cast<int>(ms), true); }

}  // namespace

GameplayTimer* GameplayTimer::getInstance() {
    if (!g_instance) g_instance = new GameplayTimer();
    return g_instance;
}

void GameplayTimer::destroyInstance() {
    GameplayTimer* timer = g_instance;
    // Cleared before the delete, so getInstance cannot hand out the object while it is being
    // destroyed.
    g_instance = nullptr;
    delete timer;
}

void GameplayTimer::setClock(std::function<int64_t()> monotonicMs, std::function<int()> dayOfYear) {
    g_monotonicMs = std::move(monotonicMs);
    g_dayOfYear = std::move(dayOfYear);
}

GameplayTimer::GameplayTimer() {
    if (newDay()) {
        _remainingTime = getDefaultTime();
    } else {
        _remainingTime = static_cast<int>(DataStorage::get(kCurrentKey, true, kDefaultLimitMs));
    }
    _active = DataStorage::get(kActiveKey, true, false);
    _running = false;
    _dialogOpened = false;
}

GameplayTimer::~GameplayTimer() = default;

void GameplayTimer::startStopWatch() { _stopWatchStart = nowMs(); }

int64_t GameplayTimer::stopWatchTime() const {
    const int64_t elapsed = nowMs() - _stopWatchStart;
    return elapsed < 0 ? 0 : elapsed;
}

void GameplayTimer::chargeStopWatch() {
    // The stopwatch is not restarted here: the caller must end the run or call startStopWatch
    // before the next charge, or the same time is taken twice. With 5000 left and 7000 elapsed,
    // -2000 is kept and stored.
    _remainingTime = clampToInt(static_cast<int64_t>(_remainingTime) - stopWatchTime());
    storeRemaining(_remainingTime);
}

void GameplayTimer::run() {
    if (!_active) return;
    startStopWatch();
    _running = true;
}

void GameplayTimer::stop() {
    if (!_active || !_running) return;
    chargeStopWatch();
    _running = false;
}

int GameplayTimer::getTime() {
    if (newDay()) {
        _remainingTime = getDefaultTime();
        storeRemaining(_remainingTime);
        return _remainingTime;
    }
    int64_t left = _remainingTime;
    if (_running) left -= stopWatchTime();
    // An overdrawn budget reads as 0: 60000 left and a current run of 61500 give -1500, hence 0.
    return left < 0 ? 0 : clampToInt(left);
}

int GameplayTimer::getDefaultTime() { return DataStorage::get(kDefaultKey, true, kDefaultLimitMs); }

bool GameplayTimer::newDay() {
    const int today = g_dayOfYear ? g_dayOfYear() : systemDayOfYear();
    if (today == static_cast<int>(DataStorage::get(kDayKey, true, 0))) return false;
    // The test also records the day, so a second call on the same day returns false. Whoever gets
    // true has to reset the remaining time, as getTime does.
    DataStorage::set(kDayKey, today, true);
    return true;
}

void GameplayTimer::setTimer(bool active, int milliseconds) {
    DataStorage::set(kDefaultKey, milliseconds, true);
    DataStorage::set(kCurrentKey, milliseconds, true);
    DataStorage::set(kActiveKey, active, true);
    _remainingTime = milliseconds;
    _active = active;
}

void GameplayTimer::postpone() {
    storeRemaining(kPostponeMs);
    _remainingTime = kPostponeMs;
}

void GameplayTimer::setDialogOpened(bool opened) {
    _dialogOpened = opened;
    if (!opened) {
        _dialog.reset();
        _leaveAction = nullptr;
        _continueAction = nullptr;
    }
}

bool GameplayTimer::checkTimeout(const std::string& where, std::function<void()> onLeave,
                                 std::function<void()> onContinue) {
    // Asked before _active, so a new day refills the remaining time even while the limit is off.
    if (getTime() >= 1) return false;
    if (!_active) return false;
    stop();
    // The first caller's actions stay in force; callbacks passed by later checks are dropped while
    // the flag is set.
    if (_dialogOpened) return true;

    std::function<void()> leaveAction = [onLeave]() {
        if (onLeave) onLeave();
    };
    std::function<void()> continueAction = [onContinue]() {
        if (onContinue) onContinue();
        // Timing resumes only after onContinue has returned, so the time spent in it is not
        // charged. The instance is looked up anew rather than captured.
        GameplayTimer::getInstance()->run();
    };
    engine::logPrint(engine::LOG_INFO, kLog, "play time is up at \"%s\"", where.c_str());
    TimerRunoutDialog* dialog = TimerRunoutDialog::create(where, leaveAction, continueAction);
    _dialogOpened = true;
    if (!dialog) {
        // Without a dialog the caller still stops; the actions wait for `leave` or `continuePlaying`.
        engine::logPrint(engine::LOG_ERROR, kLog, "the run-out dialog could not be made");
        _leaveAction = std::move(leaveAction);
        _continueAction = std::move(continueAction);
        return true;
    }
    _dialog = dialog;
    dialog->open();
    return true;
}

void GameplayTimer::leave() {
    // The local reference keeps the dialog alive through close(), during which
    // setDialogOpened(false) may reset _dialog. The comparison afterwards leaves alone a different
    // dialog opened in the meantime.
    if (engine::RefPtr<TimerRunoutDialog> dialog = _dialog) {
        dialog->close();
        // A dialog that never reached the screen does not report its leaving.
        if (_dialog == dialog) setDialogOpened(false);
        return;
    }
    // Moved out first because setDialogOpened(false) clears both stored actions. The flag is down
    // before the action runs, so a checkTimeout inside it can open a new dialog.
    std::function<void()> action = std::move(_leaveAction);
    setDialogOpened(false);
    if (action) action();
}

void GameplayTimer::continuePlaying() {
    if (engine::RefPtr<TimerRunoutDialog> dialog = _dialog) {
        dialog->postponeParentalLock(true);
        if (_dialog == dialog) setDialogOpened(false);
        return;
    }
    std::function<void()> action = std::move(_continueAction);
    // Must come before the action, whose run would otherwise resume on a used-up budget and time
    // out at the next check.
    postpone();
    setDialogOpened(false);
    if (action) action();
}

void GameplayTimer::enteredBackground() {
    if (!_running) return;
    // Stores the remainder now, so the played time is not lost if the process ends in the
    // background.
    chargeStopWatch();
}

void GameplayTimer::enteringForeground() {
    if (_running) startStopWatch();
}

}  // namespace vq
