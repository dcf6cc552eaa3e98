#pragma once
// The timer settings: a dialog in which a parent picks the daily play-time limit with the minute
// selector and confirms it with Start. Start keeps the limit on; the back chevron or the back key
// switch it off (keeping the chosen length). Either way the timer display that opened it is
// rebuilt. Phones get a large dialog, tablets a medium one with the orange footer switch.

#include "DialogSystem.h"
#include "engine/Ref.h"

namespace vq {

class Button9png;
class GameplayTimerSettingsComponent;
class TimerDisplay;
class TimerValueSelector;

class TimerSettingsDialog {
  public:
    virtual ~TimerSettingsDialog() = default;

    // The phone or tablet twin, remembering `display` (kept alive while the dialog lives; may be
    // null). Autoreleased, not yet open; null when the dialog cannot be set up.
    static StandardDialog* create(TimerDisplay* display);
    // `create`, open, then the stored "TimerDisplayCount" := 0. Returns the open dialog or null.
    static StandardDialog* showTimerSettings(TimerDisplay* display);

    // The Start button: the limit on with the chosen length, the display rebuilt, the dialog closed.
    virtual void onStart() = 0;
    // The limit off with the chosen length (today's remaining time reset to it), the display rebuilt.
    void onClose();

    TimerDisplay* getTimerDisplay() const { return _display; }
    void setTimerDisplay(TimerDisplay* display);
    TimerValueSelector* getSelector() const { return _selector; }
    Button9png* getStartButton() const { return _startButton; }

  protected:
    // The content common to both twins, sized for the device.
    void generateSettings(StandardDialog* dialog, bool phone);
    void refreshDisplay();

    TimerDisplay* _display = nullptr;       // not owned
    engine::RefPtr<engine::Ref> _displayHold;  // the display's node, when it is one
    TimerValueSelector* _selector = nullptr;  // child of the body
    Button9png* _startButton = nullptr;       // child of the button menu
};

class TimerSettingsDialogMobile : public StandardDialogLarge, public TimerSettingsDialog {
  public:
    // The large dialog with the back chevron; null when it cannot be set up.
    static TimerSettingsDialogMobile* create();
    // The chevron and the back key: `onClose`, then the framework's close.
    void close() override;
    void onStart() override;

  protected:
    TimerSettingsDialogMobile() = default;
};

class TimerSettingsDialogTablet : public StandardDialogMedium, public TimerSettingsDialog {
  public:
    // The medium dialog with the back chevron, 31 above the visible centre, with the footer
    // switch owned by this dialog; null when it cannot be set up.
    static TimerSettingsDialogTablet* create();
    void close() override;
    void onStart() override;
    // Base behaviour, then its touch listener lets touches through.
    void onEnter() override;

    GameplayTimerSettingsComponent* getFooterComponent() const { return _footer; }

  protected:
    TimerSettingsDialogTablet() = default;
    GameplayTimerSettingsComponent* _footer = nullptr;  // in the footer holder
};

}  // namespace vq
