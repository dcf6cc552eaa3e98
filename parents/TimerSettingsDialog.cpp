/*
 * Builds the dialog for choosing the daily limit and turns the way it is left into a timer
 * setting. The shared part lays out the texts, the minute selector and the Start button, while the
 * phone and tablet classes combine it with a large or medium standard dialog. Start calls setTimer
 * with true and leaving by close() calls it with false; either way the display that shows the
 * limit is refreshed before the base dialog closes.
 */
#include "parents/TimerSettingsDialog.h"

#include "Button9png.h"
#include "DataStorage.h"
#include "Label.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/EventListenerTouch.h"
#include "parents/GameplayTimer.h"
#include "parents/GameplayTimerSettingsComponent.h"
#include "parents/TimerDisplay.h"
#include "parents/TimerValueSelector.h"
#include "platform/NativeManager.h"

namespace vq {

namespace {
const char* const kLog = "TimerSettingsDialog";
}  // namespace

// ---- the common part ----------------------------------------------------------------------------

StandardDialog* TimerSettingsDialog::create(TimerDisplay* display) {
    // Two pointers to one object: the shared settings part is not itself a dialog, so the caller
    // gets the dialog side while the display is set through the settings side.
    StandardDialog* dialog = nullptr;
    TimerSettingsDialog* settings = nullptr;
    if (NativeManager::shared()->isPhone()) {
        TimerSettingsDialogMobile* mobile = TimerSettingsDialogMobile::create();
        dialog = mobile;
        settings = mobile;
    } else {
        TimerSettingsDialogTablet* tablet = TimerSettingsDialogTablet::create();
        dialog = tablet;
        settings = tablet;
    }
    if (!dialog) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the timer settings could not be made");
        return nullptr;
    }
    settings->setTimerDisplay(display);
    return dialog;
}

StandardDialog* TimerSettingsDialog::showTimerSettings(TimerDisplay* display) {
    StandardDialog* dialog = create(display);
    if (!dialog) return nullptr;
    dialog->open();
    // Restarts the count kept by TimerRunoutDialog::reportClosed, so the next report carries a
    // Count of 1. When the dialog could not be made, the old count stays.
    DataStorage::set("TimerDisplayCount", 0, true);
    return dialog;
}

void TimerSettingsDialog::setTimerDisplay(TimerDisplay* display) {
    _display = display;
    // The display is a node of a dialog beneath; holding it keeps the refresh on close safe even
    // when that dialog goes first.
    _displayHold.reset(dynamic_cast<engine::Ref*>(display));
}

void TimerSettingsDialog::refreshDisplay() {
    if (_display) _display->refreshTimer();
}

void TimerSettingsDialog::onClose() {
    // The chosen time is passed along even though the first argument is false. The setting must
    // come before the refresh, because the display rebuilds itself from the timer's current state.
    GameplayTimer::getInstance()->setTimer(false, GameplayTimer::getDefaultTime());
    refreshDisplay();
}

void TimerSettingsDialog::generateSettings(StandardDialog* dialog, bool phone) {
    engine::Node* header = dialog->getHeader();
    engine::Node* body = dialog->getBody();
    const engine::Size bodySize = body->getContentSize();
    const float bw = bodySize.width, bh = bodySize.height;
    const engine::Color3B text(85, 85, 85);

    if (Label* title = Label::create(tr["LABEL_TIMER_LIMIT"], getFont("vqfonts/VARodEvur-Bold.ttf"), phone ? 50 : 43,
                                     engine::Size::ZERO, engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP)) {
        title->setColor(engine::Color3B::WHITE);
        title->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        const engine::Size hs = header->getContentSize();
        title->setPosition(engine::Vec2(hs.width / 2, hs.height / 2));
        header->addChild(title);
    }

    // A running position that moves down the body. With a body 800 high on a phone, the short text
    // is centred at 720, the long text starts at 640 and the selector goes to 390; with 600 on a
    // tablet the values are 540, 490 and 290.
    engine::Vec2 next(bw / 2, phone ? bh - 80 : bh - 60);
    if (Label* shortText = Label::create(tr["LABEL_TIMER_SHORT_DESC"], getFont("vqfonts/NotoSans-Bold.ttf"),
                                         phone ? 30 : 20, engine::Size(bw - 100, 0), engine::TextHAlignment::CENTER,
                                         engine::TextVAlignment::CENTER)) {
        shortText->setColor(text);
        shortText->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        shortText->setPosition(next);
        body->addChild(shortText);
    }
    next.y -= phone ? 80 : 50;
    if (Label* longText = Label::create(tr["LABEL_TIMER_LONG_DESC"], getFont("vqfonts/NotoSans-Regular.ttf"),
                                        phone ? 30 : 20, engine::Size(bw - 200, 0), engine::TextHAlignment::CENTER,
                                        engine::TextVAlignment::TOP)) {
        longText->setColor(text);
        longText->setAnchorPoint(engine::Vec2(0.5f, 1));
        longText->setPosition(next);
        body->addChild(longText);
    }
    // A fixed step, independent of the long text's real height, so a longer translation has 250 or
    // 200 units before it reaches the selector's position.
    next.y -= phone ? 250 : 200;
    _selector = TimerValueSelector::create();
    if (_selector) {
        _selector->setPosition(next);
        body->addChild(_selector);
    } else {
        // The dialog is still completed without the selector, and Start then uses the time already
        // stored.
        engine::logPrint(engine::LOG_ERROR, kLog, "the minute selector could not be made");
    }

    const std::string picture = phone ? "images/settings/button_phone.png" : "images/settings/button_tablet.png";
    const engine::Rect insets = phone ? engine::Rect(39.5f, 39.5f, 1, 1) : engine::Rect(32.5f, 32.5f, 1, 1);
    // The click handler goes to the virtual onStart, so the phone or tablet version closes its own
    // base dialog. It captures a bare pointer, as the button sits in this dialog's own menu.
    _startButton = Button9png::create(
        picture, picture, [this](engine::Ref*) { onStart(); }, engine::Rect::ZERO, insets);
    if (!_startButton) {
        engine::logPrint(engine::LOG_WARN, kLog, "button picture '%s' missing: no Start button", picture.c_str());
        return;
    }
    _startButton->setNormalColor(engine::Color3B(100, 167, 11), true);
    if (Label* label = Label::create(tr["BUTTON_START"], getFont("vqfonts/VARodEvur-Bold.ttf"), phone ? 50 : 33,
                                     engine::Size::ZERO, engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP)) {
        _startButton->setLabel(label, phone ? 50 : 30, phone ? 15 : 16, true);
    }
    _startButton->setPosition(engine::Vec2(bw / 2, 80));
    dialog->getButtonMenu()->addChild(_startButton);
}

// ---- phone --------------------------------------------------------------------------------------

TimerSettingsDialogMobile* TimerSettingsDialogMobile::create() {
    auto* dialog = new TimerSettingsDialogMobile();
    if (!dialog->init(DialogSystem::kBackChevron)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    // Needs a finished init, since the layout reads the header, the body and the button menu.
    dialog->generateSettings(dialog, true);
    return dialog;
}

void TimerSettingsDialogMobile::close() {
    // Closing may drop the last outside reference, so this one keeps the object alive until the
    // method returns.
    engine::RefPtr<TimerSettingsDialogMobile> self(this);
    onClose();
    StandardDialogLarge::close();
}

void TimerSettingsDialogMobile::onStart() {
    engine::RefPtr<TimerSettingsDialogMobile> self(this);
    GameplayTimer::getInstance()->setTimer(true, GameplayTimer::getDefaultTime());
    refreshDisplay();
    // Calls the base close directly: this class's own close() would run onClose and pass false to
    // setTimer, undoing the start made just above.
    StandardDialogLarge::close();
}

// ---- tablet -------------------------------------------------------------------------------------

TimerSettingsDialogTablet* TimerSettingsDialogTablet::create() {
    auto* dialog = new TimerSettingsDialogTablet();
    if (!dialog->init(DialogSystem::kBackChevron)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    // The tablet dialog sits 31 units above the centre of the visible area.
    dialog->setPosition(VisibleRect::center() + engine::Vec2(0, 31));
    dialog->generateSettings(dialog, false);
    dialog->_footer = addTimerFooterBar(dialog, dialog);
    return dialog;
}

void TimerSettingsDialogTablet::close() {
    engine::RefPtr<TimerSettingsDialogTablet> self(this);
    onClose();
    StandardDialogMedium::close();
}

void TimerSettingsDialogTablet::onStart() {
    engine::RefPtr<TimerSettingsDialogTablet> self(this);
    GameplayTimer::getInstance()->setTimer(true, GameplayTimer::getDefaultTime());
    refreshDisplay();
    // Skips this class's close() for the same reason as on the phone: onClose would switch the
    // setting back to false.
    StandardDialogMedium::close();
}

void TimerSettingsDialogTablet::onEnter() {
    StandardDialogMedium::onEnter();
    // With swallowing off, touches that the dialog's listener claims also go on to the listeners
    // after it. This is done on each enter, once the base class has finished its own.
    if (_dialogListener) _dialogListener->setSwallowTouches(false);
}

}  // namespace vq
