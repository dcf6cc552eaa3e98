#pragma once
// The daily play-time limit: one object per process. It keeps today's remaining play time,
// counts it down while a level is on screen (between `run` and `stop`) and, once it has run out,
// opens the run-out dialog. Its state lives in the data store with the persist flag:
// "gameplayTimerActive" (bool), "gameplayTimerDefaultValue" (the chosen limit) and
// "gameplayTimerCurrentVaule" (today's remaining time), both in milliseconds, and
// "gameplayTimerCurrentDay" (the local day of the year of the last day check). Main thread.

#include <cstdint>
#include <functional>
#include <string>

#include "AppLifeListener.h"
#include "engine/Ref.h"

namespace vq {

class TimerRunoutDialog;

class GameplayTimer : public AppLifeListener {
public:
    // Limit used before a parent chooses one, and the time a postponement grants (15 minutes).
    static constexpr int kDefaultLimitMs = 900000;
    static constexpr int kPostponeMs = 900000;

    // The one limit object, made on first use: today's remaining time is the chosen limit on a
    // new day, else the stored remaining time; nothing is written here.
    static GameplayTimer* getInstance();
    // Destroys the object; the next `getInstance` reads the store anew (tests).
    static void destroyInstance();

    // The clocks the limit reads: `monotonicMs` (milliseconds on a clock that never jumps) times
    // the play, `dayOfYear` (local calendar day of the year, 0..365) tells a new day. An empty
    // function selects the system clock. Tests replace them; set before the first `run`.
    static void setClock(std::function<int64_t()> monotonicMs, std::function<int()> dayOfYear);

    ~GameplayTimer() override;

    // Whether the daily limit is on.
    bool isActive() const { return _active; }
    // When the limit is on: starts the stopwatch and marks a level as timed. A second call
    // restarts it; the time since the previous start is not counted.
    void run();
    // When on and running: subtracts the stopwatch time from today's remaining time, stores it
    // and ends the timing.
    void stop();
    // Remaining milliseconds of today including the current run, never negative; nothing is
    // stored, except on a new day, when the remaining time becomes the chosen limit and is stored.
    int getTime();
    // The chosen daily limit in milliseconds (stored, default 900000).
    static int getDefaultTime();
    // True when the local day of the year differs from the stored one, which it then records.
    // The year plays no part.
    static bool newDay();
    // Stores a new daily limit (also today's remaining time) and the on/off flag. Timing goes on.
    void setTimer(bool active, int milliseconds);
    // Today's remaining time := 15 minutes, whatever the chosen limit. Timing goes on.
    void postpone();
    // Marks the run-out dialog as on screen or gone (the dialog calls it when it leaves).
    void setDialogOpened(bool opened);
    bool isDialogOpened() const { return _dialogOpened; }
    bool isRunning() const { return _running; }
    // Today's remaining time as of the last stop (may be negative).
    int getRemainingTime() const { return _remainingTime; }

    // False while 1 ms or more is left today or while the limit is off. Otherwise stops the
    // timing and, unless a run-out dialog is already open, opens one for `where` with a leave
    // action (runs `onLeave`) and a continue action (runs `onContinue`, then `run`); returns
    // true: the caller must not go on. Either callback may be empty.
    bool checkTimeout(const std::string& where, std::function<void()> onLeave, std::function<void()> onContinue);

    // The open run-out dialog, or null.
    TimerRunoutDialog* getRunoutDialog() const { return _dialog.get(); }
    // As the open run-out dialog's cross: runs the leave action and closes the dialog.
    void leave();
    // As a passed parental gate on the run-out dialog: postpones, runs the continue action and
    // closes the dialog.
    void continuePlaying();

    // Background: what was counted so far is subtracted and stored; timing stays marked, and
    // coming back restarts the stopwatch, so background time is not play time.
    void enteredBackground() override;
    void enteringForeground() override;

private:
    GameplayTimer();
    // Milliseconds since the stopwatch's last start.
    int64_t stopWatchTime() const;
    void startStopWatch();
    void chargeStopWatch();

    int32_t _remainingTime = 0;
    bool _running = false;
    bool _active = false;
    bool _dialogOpened = false;
    int64_t _stopWatchStart = 0;  // monotonic milliseconds of the last start
    engine::RefPtr<TimerRunoutDialog> _dialog;
    // The actions kept when no dialog could be made, so `leave` and `continuePlaying` still work.
    std::function<void()> _leaveAction;
    std::function<void()> _continueAction;
};

}  // namespace vq
