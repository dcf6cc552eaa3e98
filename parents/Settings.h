#pragma once
// The parent area's settings dialog, behind the parental gate: music and effects sliders, the
// language choice, the daily play-time limit, the progress reset, the logged-in account's e-mail
// and the version bubble. Phones and tablets get twin dialogs. While it is open the settings
// analytics record what the parent did; one event "Settings" is sent when it leaves the screen.
// Main thread only.

#include "AlertDialog2.h"
#include "DialogSystem.h"
#include "engine/Ref.h"
#include "parents/TimerDisplay.h"

namespace vq {

class Button9png;
class Label;
class LanguagePicker;
class MenuItemText;
class MuteSlider;
class VolumeSlider;

// What both settings dialogs share: the reset and logout questions and their answers.
class Settings {
public:
    virtual ~Settings();

    // The dialog for the device kind (`SettingsDialogMobile` on a phone, else
    // `SettingsDialogTablet`), autoreleased and not yet open; null when it cannot be built.
    static Settings* create();

    // The login dialog (not in this game: the login button is hidden).
    virtual void loginButtonCallback();
    // Asks "reset the progress?" (stays open after an answer).
    virtual void resetButtonCallback();
    // Asks "log out?" (stays open after an answer) and reports the analytics screen "Log Out".
    virtual void logoutButtonCallback();

    // No: closes the question. Yes: finished levels := 0, the analytics record the reset
    // ("reset"), the go-to-menu callback (when set) and every dialog closes.
    void onResetDialogCallback(bool yes);
    // No: closes the question. Yes: logs out, the go-to-menu callback (when set), the events
    // "Log out" and dimension 3 "Unregistered", closed-from "logout".
    void onLogoutDialogCallback(bool yes);

    // Opens the dialog (through the parental gate) and counts the call.
    void show();
    // Times `show` was called in this process (tests).
    static int shownCount() { return _shown; }
    static void resetShownCount() { _shown = 0; }

    AlertDialog2* getResetAlert() const { return _resetAlert.get(); }
    AlertDialog2* getLogoutAlert() const { return _logoutAlert.get(); }
    // The dialog this mix-in belongs to.
    StandardDialog* asDialog();

    // The parts of the content (null where absent).
    MuteSlider* getMusicSlider() const { return _musicSlider; }
    VolumeSlider* getEffectsSlider() const { return _effectsSlider; }
    Button9png* getResetButton() const { return _resetButton; }
    Button9png* getAccountButton() const { return _accountButton; }
    Label* getEmailLabel() const { return _emailLabel; }
    Label* getUserGlyph() const { return _userGlyph; }

protected:
    Settings() = default;
    // Builds the content both twins share: sliders, account row and reset button.
    void addSliders(StandardDialog* dialog, const engine::Vec2& musicAt, float gap);
    void generateLogInOut(StandardDialog* dialog, bool phone);
    void addResetButton(StandardDialog* dialog, bool phone);
    // The gate in front of `dialog` (see `SettingsDialogMobile::open`).
    void openBehindGate(StandardDialog* dialog, const std::function<void()>& closeButtonCallback);

    // Retained so that a question closed by other means never leaves a dangling pointer here.
    engine::RefPtr<AlertDialog2> _logoutAlert;
    engine::RefPtr<AlertDialog2> _resetAlert;
    MuteSlider* _musicSlider = nullptr;
    VolumeSlider* _effectsSlider = nullptr;
    Button9png* _resetButton = nullptr;
    Button9png* _accountButton = nullptr;
    Label* _emailLabel = nullptr;
    Label* _userGlyph = nullptr;

private:
    static int _shown;
};

// The phone twin: a full-screen dialog with a languages button and a play-time row.
class SettingsDialogMobile : public StandardDialogLarge, public Settings, public TimerDisplay {
public:
    // The large dialog with the cross at the visible centre and its content; autoreleased; null
    // when the dialog cannot be set up.
    static SettingsDialogMobile* create();
    // Shows the parental gate (section settings) first; the dialog opens only when it is passed,
    // otherwise the close-button callback (when set) runs. The dialog keeps itself alive until
    // the gate has answered or is dropped.
    void open() override;
    void onSettingsParentalLockResult(bool passed);
    void onEnter() override;
    void onExit() override;

    // The version bubble at the info button.
    void onInfoClicked();
    // Opens the full-screen language choice.
    void onLanguagesClick();
    // The play-time help bubble at the timer help button.
    void showHelp();
    // Rebuilds the play-time row.
    void refreshTimer() override;

    MenuItemText* getInfoButton() const { return _infoButton; }
    MenuItemText* getTimerHelpButton() const { return _timerHelpButton; }
    Button9png* getTimerButton() const { return _timerButton; }
    Button9png* getLanguagesButton() const { return _languagesButton; }

protected:
    SettingsDialogMobile() = default;
    void generateSettings();
    void generateGameplayTimer();

    MenuItemText* _timerHelpButton = nullptr;
    MenuItemText* _infoButton = nullptr;
    Button9png* _timerButton = nullptr;
    Button9png* _languagesButton = nullptr;
};

// The tablet twin: a medium dialog with the language grid and the play-time footer bar.
class SettingsDialogTablet : public StandardDialogMedium, public Settings {
public:
    // The medium dialog with the cross, 31 above the visible centre, with its content;
    // autoreleased; null when the dialog cannot be set up.
    static SettingsDialogTablet* create();
    // As `SettingsDialogMobile::open`.
    void open() override;
    void onSettingsParentalLockResult(bool passed);
    // The base behaviour, the analytics record starts, and touches pass through the dialog.
    void onEnter() override;
    void onExit() override;
    void onInfoClicked();

    MenuItemText* getInfoButton() const { return _infoButton; }
    LanguagePicker* getPicker() const { return _picker; }
    engine::Node* getTimerComponent() const { return _timerComponent; }

protected:
    SettingsDialogTablet() = default;
    void generateSettings();

    MenuItemText* _infoButton = nullptr;
    LanguagePicker* _picker = nullptr;
    engine::Node* _timerComponent = nullptr;
};

}  // namespace vq
