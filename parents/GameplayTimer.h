#pragma once
// The daily play-time limit: one object per process. Its state lives in the data store
// ("gameplayTimerActive", "gameplayTimerDefaultValue" and "gameplayTimerCurrentVaule" in
// milliseconds, "gameplayTimerCurrentDay" the local day of the year). Main thread.

#include <chrono>
#include <functional>
#include <string>

#include "AppLifeListener.h"

namespace vq {

class GameplayTimer : public AppLifeListener {
public:
    // The one limit object, made on first use: today's remaining time (the default on a new day).
    static GameplayTimer* getInstance();
    // Destroys the object; the next `getInstance` reads the store anew (tests).
    static void destroyInstance();

    // Whether the daily limit is on.
    bool isActive() const { return _active; }
    // When the limit is on: starts the clock (a second call restarts it).
    void run();
    // When on and running: subtracts the elapsed time from today's remaining time and stores it.
    void stop();
    // Remaining milliseconds of today (never negative); a new day resets it to the default.
    int getTime();
    // The chosen daily limit in milliseconds (default 900000).
    static int getDefaultTime();
    // True (and records the day) when the local day of the year differs from the stored one.
    static bool newDay();
    // Switches the limit on or off with a new daily length (also today's remaining time).
    void setTimer(bool active, int milliseconds);
    // Today's remaining time := 15 minutes.
    void postpone();
    void setDialogOpened(bool opened) { _dialogOpened = opened; }
    bool isDialogOpened() const { return _dialogOpened; }
    bool isRunning() const { return _running; }

    // False while at least a second is left or the limit is off. Otherwise stops the clock and
    // (unless the run-out dialog is open) opens the run-out dialog for `place` with the leave
    // action and the continue action (after which the clock runs again); returns true.
    bool checkTimeout(const std::string& place, std::function<void()> onLeave, std::function<void()> onContinue);

    // The actions of the open run-out dialog (the dialog framework runs them).
    void leave();
    void continuePlaying();

    void enteredBackground() override;
    void enteringForeground() override;

private:
    GameplayTimer();
    long long elapsedMs() const;

    int _remainingTime = 0;
    bool _running = false;
    bool _active = false;
    bool _dialogOpened = false;
    std::chrono::steady_clock::time_point _start;
    std::function<void()> _leaveAction;
    std::function<void()> _continueAction;
};

}  // namespace vq
