/*
 * Builds the play-time-over dialog, in a phone or a tablet layout, and ties its time on screen to
 * a pause of the main scheduler. Entering pauses the scheduler and leaving resumes it, with one
 * flag recording whether this dialog owns the pause. The postpone button leads through the
 * parental gate to postponeParentalLock, which swaps the leave action for the continue action
 * before closing. Both ways out end in onExit, which reports the close using the reason held in
 * _how, so that field must be set before the dialog leaves the scene.
 */
#include "parents/TimerRunoutDialog.h"

#include <map>

#include "Button9png.h"
#include "DataStorage.h"
#include "Label.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "Translator.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "parents/GameplayTimer.h"
#include "platform/NativeManager.h"
#include "platform/VqLocalytics.h"

namespace vq {

namespace {

const char* const kLog = "TimerRunoutDialog";
const char* const kTitleFont = "vqfonts/VARodEvur-Bold.ttf";
const char* const kTextFont = "vqfonts/NotoSans-Bold.ttf";
const char* const kIconFont = "vqfonts/fontawesome-webfont.ttf";
const char* const kClockGlyph = "\xEF\x80\x97";  // U+F017
const engine::Color3B kTeal(0, 167, 181);
const engine::Color3B kText(85, 85, 85);
const engine::Color3B kOrange(255, 130, 0);

// A translated label of `key` in `font` (language substitution applied), centred text.
Label* makeLabel(const char* key, const char* font, float size, const engine::Color3B& color) {
    Label* label = Label::create(tr[key], getFont(font), size, engine::Size::ZERO, engine::TextHAlignment::CENTER,
                                 engine::TextVAlignment::TOP);
    // A failed label gives null, which place() accepts, so one missing text leaves a gap while the
    // rest of the layout is still built.
    if (!label) {
        engine::logPrint(engine::LOG_WARN, kLog, "label %s could not be made", key);
        return nullptr;
    }
    label->setColor(color);
    return label;
}

void place(engine::Node* parent, engine::Node* node, const engine::Vec2& anchor, const engine::Vec2& position) {
    // Null is accepted so that callers can pass the result of makeLabel or Sprite::create straight
    // in.
    if (!node) return;
    node->setAnchorPoint(anchor);
    node->setPosition(position);
    parent->addChild(node);
}

}  // namespace

TimerRunoutDialog* TimerRunoutDialog::create(const std::string& where, std::function<void()> onLeave,
                                             std::function<void()> onContinue) {
    auto* dialog = new TimerRunoutDialog();
    if (!dialog->init(DialogSystem::kCloseCross)) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the dialog could not be set up");
        // Plain delete is right here because the object has not yet been handed to the autorelease
        // pool.
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    if (NativeManager::shared()->isPhone()) {
        dialog->generateDialogMobile();
    } else {
        dialog->generateDialogTablet();
    }
    dialog->setCloseCallback(std::move(onLeave));
    dialog->_postponeCallback = std::move(onContinue);
    dialog->_where = where;
    // The default reason, which covers the cross and the back key; postponeParentalLock overwrites
    // it.
    dialog->_how = "closeDialog";
    return dialog;
}

TimerRunoutDialog::~TimerRunoutDialog() = default;

void TimerRunoutDialog::addTitle(float fontSize) {
    Label* title = makeLabel("LABEL_TIMER_OVER", kTitleFont, fontSize, engine::Color3B::WHITE);
    if (!title) return;
    const engine::Size header = getHeader()->getContentSize();
    place(getHeader(), title, engine::Vec2(0.5f, 0.5f), engine::Vec2(header.width / 2, header.height / 2));
}

void TimerRunoutDialog::addPostponeButton(bool phone) {
    const engine::Size body = getBody()->getContentSize();
    const std::string picture = phone ? "images/settings/button_phone.png" : "images/settings/button_tablet.png";
    // The 1 by 1 rectangle is the part of the nine-patch that stretches. An inset of 39.5 on both
    // sides plus 1 adds up to 80, and 32.5 on both sides plus 1 to 66, so the rounded ends keep
    // their shape when the button grows.
    const engine::Rect insets = phone ? engine::Rect(39.5f, 39.5f, 1, 1) : engine::Rect(32.5f, 32.5f, 1, 1);
    Button9png* button = Button9png::create(
        picture, picture, [this](engine::Ref*) { postpone(); }, engine::Rect::ZERO, insets);
    if (!button) {
        engine::logPrint(engine::LOG_WARN, kLog, "button picture '%s' missing: no postpone button", picture.c_str());
        return;
    }
    button->setNormalColor(kOrange, true);
    Label* label = Label::create(tr["LABEL_TIMER_15"], getFont(kTitleFont), phone ? 50 : 33, engine::Size::ZERO,
                                 engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    if (label) {
        if (phone) {
            button->setLabel(label, 90, 15, true);
        } else {
            button->setLabel(label, 70, 16, true);
        }
    }
    // Anchored at its top edge, so the offsets measure from the body's top to the button's top: on
    // a phone with a body 700 high, the button starts at y = 266 and extends downwards.
    button->setAnchorPoint(engine::Vec2(0.5f, 1));
    button->setPosition(phone ? engine::Vec2(347, body.height - 434) : engine::Vec2(body.width / 2, body.height - 202.5f));

    // The icon font is named directly and not through getFont, because U+F017 is a private-use
    // code point that a substituted language font would not be expected to hold.
    Label* clock = Label::create(std::string(kClockGlyph), kIconFont, phone ? 50 : 35);
    if (clock) {
        // Read after setLabel, so the clock is placed against the button's size with its text in
        // it. The clock sits 25 in from the end where reading starts: left normally, right for
        // right-to-left text.
        const engine::Size size = button->getContentSize();
        if (Shared::rtlActive) {
            place(button, clock, engine::Vec2(1, 0.5f), engine::Vec2(size.width - 25, size.height / 2));
        } else {
            place(button, clock, engine::Vec2(0, 0.5f), engine::Vec2(25, size.height / 2));
        }
    }
    getButtonMenu()->addChild(button);
    _postponeButton = button;
}

void TimerRunoutDialog::generateDialogMobile() {
    engine::Node* body = getBody();
    const engine::Size size = body->getContentSize();
    const float h = size.height;
    addTitle(50);
    // The phone texts are centred on a fixed column at x = 347, leaving the bottom right corner to
    // the picture, which is anchored there.
    place(body, makeLabel("LABEL_TIMER_REST", kTitleFont, 60, kTeal), engine::Vec2(0.5f, 0.5f),
          engine::Vec2(347, h - 162));
    place(body, makeLabel("LABEL_TIMER_SCREENTIME", kTextFont, 30, kText), engine::Vec2(0.5f, 0.5f),
          engine::Vec2(347, h - 281));
    place(body, makeLabel("LABEL_TIMER_POSTPONE", kTextFont, 30, kText), engine::Vec2(0.5f, 0.5f),
          engine::Vec2(347, h - 363));
    engine::Sprite* picture = engine::Sprite::create("images/dialogs/timeout/illustration_mobile.png");
    if (!picture) engine::logPrint(engine::LOG_WARN, kLog, "missing images/dialogs/timeout/illustration_mobile.png");
    place(body, picture, engine::Vec2(1, 0), engine::Vec2(size.width, 0));
    addPostponeButton(true);
}

void TimerRunoutDialog::generateDialogTablet() {
    engine::Node* body = getBody();
    const engine::Size size = body->getContentSize();
    const float w = size.width, h = size.height;
    addTitle(43);
    // The tablet texts hang from their top edges, so a text that grows taller extends downwards.
    // With a body 500 high, their tops are at 488, 380 and 335.
    place(body, makeLabel("LABEL_TIMER_REST", kTitleFont, 45, kTeal), engine::Vec2(0.5f, 1), engine::Vec2(w / 2, h - 12));
    place(body, makeLabel("LABEL_TIMER_SCREENTIME", kTextFont, Shared::langString == "ja" ? 24 : 28, kText),
          engine::Vec2(0.5f, 1), engine::Vec2(w / 2, h - 120));
    place(body, makeLabel("LABEL_TIMER_POSTPONE", kTextFont, 20, kText), engine::Vec2(0.5f, 1),
          engine::Vec2(w / 2, h - 165));
    engine::Sprite* picture = engine::Sprite::create("images/dialogs/timeout/illustration_tablet.png");
    if (!picture) engine::logPrint(engine::LOG_WARN, kLog, "missing images/dialogs/timeout/illustration_tablet.png");
    place(body, picture, engine::Vec2(0.5f, 0), engine::Vec2(w / 2, 0));
    addPostponeButton(false);
}

void TimerRunoutDialog::postpone() {
    // The gate answers later, and its callback holds this reference, so the dialog still exists
    // when the answer arrives.
    engine::RefPtr<TimerRunoutDialog> self(this);
    ParentalLock* gate = ParentalLock::create([self](bool passed) { self->postponeParentalLock(passed); },
                                              ParentalLock::SectionTimerPostpone);
    if (!gate) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the parental gate could not be made");
        return;
    }
    gate->open();
}

void TimerRunoutDialog::postponeParentalLock(bool passed) {
    if (!passed) return;
    engine::RefPtr<TimerRunoutDialog> self(this);  // the continue action may change the scene
    GameplayTimer::getInstance()->postpone();
    // Must come before close(), which would otherwise run the leave action after the player was
    // given more time.
    setCloseCallback(nullptr);
    _how = "postpone";
    // Resumed before the continue action, so that the action finds the main scheduler running.
    // This also clears the flag, which makes the later call from onExit do nothing.
    resumeScheduler();
    if (_postponeCallback) {
        // A local copy is run, so the function object stays valid even if the action reassigns the
        // member.
        auto callback = _postponeCallback;
        callback();
    }
    close();
}

void TimerRunoutDialog::resumeScheduler() {
    // Only the pause this dialog made is undone: a second resume would lift someone else's.
    if (!_schedulerPaused) return;
    _schedulerPaused = false;
    if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->resumeMainScheduler();
}

void TimerRunoutDialog::onEnter() {
    StandardDialogLarge::onEnter();
    VqLocalytics::screenFlow("Timer");
    // The flag keeps a repeated enter from pausing twice, and it is set only when a runner was
    // there to pause, so one pause is matched by one resume.
    if (!_schedulerPaused) {
        if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) {
            runner->pauseMainScheduler();
            _schedulerPaused = true;
        }
    }
}

void TimerRunoutDialog::onExit() {
    resumeScheduler();
    GameplayTimer* timer = GameplayTimer::getInstance();
    // If the timer already holds a different runout dialog, its opened state belongs to that one
    // and is left alone.
    if (!timer->getRunoutDialog() || timer->getRunoutDialog() == this) timer->setDialogOpened(false);
    reportClosed(_where, _how);
    StandardDialogLarge::onExit();
}

void TimerRunoutDialog::enteredBackground() {
    if (!isRunning()) return;
    // Passes its own reason and leaves _how untouched, so the later exit still sends its own
    // report. With a stored count of 2, going to the background reports 3 and closing afterwards
    // reports 4.
    reportClosed(_where, "closeGame");
}

void TimerRunoutDialog::reportClosed(const std::string& where, const std::string& how) {
    const int count = static_cast<int>(DataStorage::get("TimerDisplayCount", true, 0)) + 1;
    DataStorage::set("TimerDisplayCount", count, true);
    const std::map<std::string, std::string> attributes = {
        {"Count", std::to_string(count)},
        {"Where", where},
        {"Time Set", std::to_string(GameplayTimer::getDefaultTime() / 60000)},
        {"how", how},
    };
    VqLocalytics::tagEvent("Timer Closed", attributes);
}

}  // namespace vq
