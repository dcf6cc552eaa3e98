#pragma once
// The dialog shown when today's play time has run out. While it is on screen the engine's main
// scheduler is paused, so the game behind it stands still. The cross and the back key run the
// leave action (its close callback) and close it; the orange button asks for the parental gate
// and, once it is passed, grants 15 more minutes and runs the continue action. Each time it
// leaves the screen (and when the app goes to the background while it is shown) it adds one to
// the stored "TimerDisplayCount" and sends the analytics event "Timer Closed". Main thread only.

#include <functional>
#include <string>

#include "AppLifeListener.h"
#include "DialogSystem.h"

namespace vq {

class Button9png;

class TimerRunoutDialog : public StandardDialogLarge, public AppLifeListener {
  public:
    // The large dialog with the cross, laid out for phones or tablets; `onLeave` becomes the
    // close callback, `onContinue` the postponement's continue action. Autoreleased, not yet open
    // (the caller opens it). Null when the dialog cannot be set up. Missing pictures are logged
    // and left out.
    static TimerRunoutDialog* create(const std::string& where, std::function<void()> onLeave,
                                     std::function<void()> onContinue);

    // The orange button: opens the parental gate (postponement section).
    void postpone();
    // The gate's answer. False: nothing happens, the dialog stays. True: 15 more minutes, the
    // leave action is dropped, the scheduler resumes, the continue action runs and the dialog
    // closes.
    void postponeParentalLock(bool passed);

    // Enter: base behaviour, analytics screen "Timer", main scheduler paused.
    void onEnter() override;
    // Exit: scheduler resumed, the timer told, count and "Timer Closed" sent, base behaviour.
    void onExit() override;
    // While on screen: count and "Timer Closed" with "how" = "closeGame"; the dialog stays.
    void enteredBackground() override;

    const std::string& getWhere() const { return _where; }
    // "closeDialog" from creation, "postpone" after a postponement.
    const std::string& getHow() const { return _how; }
    Button9png* getPostponeButton() const { return _postponeButton; }
    // Whether this dialog holds the main scheduler paused.
    bool isSchedulerPaused() const { return _schedulerPaused; }

    // Adds one to "TimerDisplayCount" and sends "Timer Closed" with "Count", "Where", "Time Set"
    // (the chosen limit in whole minutes) and "how".
    static void reportClosed(const std::string& where, const std::string& how);

  protected:
    TimerRunoutDialog() = default;
    ~TimerRunoutDialog() override;
    void generateDialogMobile();
    void generateDialogTablet();
    // The header title and the postpone button with its clock glyph, sized for the device.
    void addTitle(float fontSize);
    void addPostponeButton(bool phone);
    void resumeScheduler();

    std::function<void()> _postponeCallback;
    std::string _where;
    std::string _how;
    Button9png* _postponeButton = nullptr;  // child of the button menu
    bool _schedulerPaused = false;
};

}  // namespace vq
