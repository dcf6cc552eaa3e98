#pragma once
// The play-time switch of the tablet settings: an orange footer bar with a help button, the title,
// an on/off switch and, while the limit is on, today's remaining minutes. Switching on opens the
// timer settings; switching off closes the timer settings that own this bar, when any.

#include "engine/Layer.h"
#include "parents/TimerDisplay.h"

namespace engine {
class EventListenerTouchOneByOne;
class Menu;
}  // namespace engine

namespace vq {

class Label;
class MenuItemText;
class MenuItemToggleInOut;
class StandardDialog;
class TimerSettingsDialog;

class GameplayTimerSettingsComponent : public engine::Layer, public TimerDisplay {
  public:
    // An autoreleased bar of `size` built by `init`; `owner` is the timer settings dialog whose
    // footer it is (null in the settings dialog). Null when it cannot be set up.
    static GameplayTimerSettingsComponent* create(const engine::Size& size, TimerSettingsDialog* owner);
    // Builds the content (mirrored with right-to-left text); remembers the size for `refreshTimer`.
    bool init(const engine::Size& size, TimerSettingsDialog* owner);

    // The switch. On: the limit off with the chosen length, the minutes hidden, the owning dialog
    // closed. Off: the limit on with the chosen length, the minutes shown, the timer settings
    // opened with this bar as their display.
    void buttonStateCallback();
    // Opens the help bubble at the help button.
    void showHelp();
    // Rebuilds the whole bar with the kept size and no owner.
    void refreshTimer() override;

    // Installs a touch listener that swallows every touch reaching the bar; exit removes it.
    void onEnter() override;
    void onExit() override;

    Label* getMinutesLabel() const { return _minutesLabel; }
    Label* getClockLabel() const { return _clockLabel; }
    MenuItemToggleInOut* getSwitch() const { return _switch; }
    MenuItemText* getHelpButton() const { return _helpButton; }
    TimerSettingsDialog* getOwner() const { return _owner; }

    // Tests.
    engine::Menu* getMenu() const { return _menu; }
    engine::EventListenerTouchOneByOne* getTouchListener() const { return _touchListener; }

  protected:
    GameplayTimerSettingsComponent() = default;
    ~GameplayTimerSettingsComponent() override;
    static std::string minutesText(bool rtl);

    engine::EventListenerTouchOneByOne* _touchListener = nullptr;  // retained while in the scene
    Label* _minutesLabel = nullptr;
    Label* _clockLabel = nullptr;
    engine::Menu* _menu = nullptr;
    MenuItemText* _helpButton = nullptr;
    TimerSettingsDialog* _owner = nullptr;  // not owned
    engine::Size _size;
    MenuItemToggleInOut* _switch = nullptr;
};

// Adds the orange play-time footer bar below `dialog`'s body: a holder as wide as the body and 71
// high, anchored at its top left at (0, 10), at z-order -2, holding the tinted bar and a
// component of the bar's size owned by `owner` (may be null). Returns the component, or null
// when it cannot be made (logged).
GameplayTimerSettingsComponent* addTimerFooterBar(StandardDialog* dialog, TimerSettingsDialog* owner);

}  // namespace vq
