/*
 * Shows a button in a pressed or a released look and can loop a demonstration of holding it.
 * Visibility says which look is current, while opacity says whether the looks can be seen at all,
 * so the two change independently. The demonstration's timer runs on the button and its fades and
 * moves run on the children, which is why starting and stopping it has to deal with both.
 */
#include "runner/TutorialButton.h"

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Sprite.h"

const char* const TutorialButton::kHandPicture = "tutorial/hand.png";
const char* const TutorialButton::kPressedPicture = "tutorial/tutorial-button2.png";
const char* const TutorialButton::kReleasedPicture = "tutorial/tutorial-button.png";

namespace {
const engine::Vec2 kHandStart(-30, 250);
}

TutorialButton* TutorialButton::create() {
    auto* button = new TutorialButton();
    if (!button->init()) {
        delete button;
        return nullptr;
    }
    button->autorelease();
    return button;
}

bool TutorialButton::init() {
    if (!engine::Node::init()) return false;
    _touched = false;
    _hand = engine::Sprite::createOrEmpty(kHandPicture);
    _hand->setPosition(kHandStart);
    _hand->setOpacity(0);
    // The higher z-order keeps the hand in front of both looks.
    addChild(_hand, 5);
    _releasedLook = engine::Sprite::createOrEmpty(kReleasedPicture);
    _releasedLook->setOpacity(0);
    addChild(_releasedLook);
    _pressedLook = engine::Sprite::createOrEmpty(kPressedPicture);
    _pressedLook->setOpacity(0);
    _pressedLook->setVisible(false);
    addChild(_pressedLook);
    return true;
}

void TutorialButton::setTouched(bool touched) {
    _touched = touched;
    // This also makes one look visible again after `hide`.
    _releasedLook->setVisible(!touched);
    _pressedLook->setVisible(touched);
}

uint8_t TutorialButton::getOpacity() const { return _releasedLook->getOpacity(); }

void TutorialButton::show() {
    _releasedLook->setOpacity(255);
    _pressedLook->setOpacity(255);
    // `hide` switches off both looks but keeps `_touched`, so applying it again restores the right
    // one.
    setTouched(_touched);
}

void TutorialButton::hide() {
    _releasedLook->setVisible(false);
    _pressedLook->setVisible(false);
}

void TutorialButton::showTutorial() {
    // A second call restarts the demonstration instead of running two loops at once.
    stopAllActions();
    // The loop lives on the button itself, so that `hideTutorial` ends it by stopping the button's
    // actions; each cycle restarts the hand.
    runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::CallFunc::create([this] { startCycle(); }), engine::DelayTime::create(1.2f),
        engine::CallFunc::create([this] { setTouched(true); }), engine::DelayTime::create(2.3f),
        engine::CallFunc::create([this] { setTouched(false); }), engine::DelayTime::create(kCycle - 3.5f))));
}

void TutorialButton::startCycle() {
    for (engine::Node* child : getChildren()) {
        // Clears what is left of the previous cycle before new actions are added.
        child->stopAllActions();
        child->runAction(engine::FadeIn::create(0.1f));
    }
    // MoveBy is relative, so without this reset the hand would sink by another 140 each cycle.
    // From 250 it comes down to 110.
    _hand->setPosition(kHandStart);
    setTouched(false);
    // The steps add up to 0.5 + 0.8 + 2.0 + 0.2 = 3.5 s, so the hand is gone when the look is
    // released, 1 s before the next cycle.
    _hand->runAction(engine::Sequence::create(engine::DelayTime::create(0.5f),
                                              engine::MoveBy::create(0.8f, engine::Vec2(0, -140)),
                                              engine::DelayTime::create(2.0f), engine::FadeOut::create(0.2f)));
}

void TutorialButton::hideTutorial() {
    _hand->stopAllActions();
    // This fade belongs to the hand, so stopping the button's own actions below does not cut it
    // short. The looks stay as they were at that moment.
    _hand->runAction(engine::FadeOut::create(0.05f));
    stopAllActions();
}
