/*
 * Builds an alert with a title, a text and four possible buttons, and reports the user's answer
 * through callbacks. create() makes every button hidden; the caller reveals those it wants and
 * then calls show(), which spaces the yes and no buttons by what is visible at that moment.
 * Clicks, the back key and Enter meet in answer(), which runs the callbacks and then closes the
 * alert unless _keepOpen is set. Once the alert has left the scene, _exited stops further answers.
 * With a parental gate, show() parks the alert on a reference of its own until showLockCallback()
 * learns the outcome.
 */
#include "AlertDialog2.h"

#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/SpriteFrameCache.h"
#include "Button9png.h"
#include "Label.h"
#include "MMenu.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "VisibleRect.h"
#include "platform/NativeManager.h"
#include "sound/SoundsController.h"

namespace vq {

namespace {
const char* const kLog = "AlertDialog2";
const engine::Color3B kActive(0, 167, 181);
const engine::Color3B kInactive(153, 153, 153);
constexpr int kKeyEnterAndroid = 66;
constexpr int kKeyDpadCenter = 163;
constexpr int kKeyDpadLeft = 159;
constexpr int kKeyDpadRight = 160;

void playClick() { SoundsController::shared()->playEffect("vqsounds/click.mp3", nullptr, 128, false); }
}  // namespace

AlertDialog2* AlertDialog2::create(engine::Node*, ResultCallback callback, const Translator::Result& title,
                                   const Translator::Result& text) {
    auto* dialog = new AlertDialog2();
    if (!dialog->init(DialogSystem::kCloseCross)) {
        // Before autorelease() the object has no other owner, so a failed init must delete it.
        // After that call the pool holds the reference, and the later failure path just returns
        // null.
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->_keepOpen = false;
    if (!dialog->initContent(std::move(callback), title, text)) return nullptr;
    dialog->setTag(kTag);
    return dialog;
}

AlertDialog2::~AlertDialog2() {
    _resultCallback = nullptr;
    _secondCallback = nullptr;
}

bool AlertDialog2::initContent(ResultCallback callback, const Translator::Result& title,
                               const Translator::Result& text) {
    const bool phone = NativeManager::shared()->isPhone();
    const std::string picture = phone ? "images/settings/button_phone.png" : "images/settings/button_tablet.png";
    const engine::Rect insets = phone ? engine::Rect(39.5f, 39.5f, 1, 1) : engine::Rect(32.5f, 32.5f, 1, 1);
    float buttonFont = phone ? 50 : 33;
    // Replaces the phone and the tablet size alike, so it has to follow that choice.
    if (Shared::langString == "vi") buttonFont = 25;
    const float marginX = phone ? 50 : 40;
    const float marginY = phone ? 15 : 16;
    const float titleFont = phone ? 50 : 43;
    const float textFont = phone ? 30 : 20;
    const float textTop = phone ? 90 : 80;

    _resultCallback = std::move(callback);
    _exited = false;
    _secondCallback = nullptr;
    _gate = nullptr;
    _positiveActive = true;

    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("images/general1.plist");

    const engine::Size header = getHeader()->getContentSize();
    const engine::Size body = getBody()->getContentSize();
    _titleLabel = Label::create(title, getFont("vqfonts/VARodEvur-Bold.ttf"), titleFont, engine::Size::ZERO,
                                engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    if (_titleLabel) {
        _titleLabel->setColor(engine::Color3B::WHITE);
        _titleLabel->setPosition(engine::Vec2(header.width / 2, header.height / 2));
        getHeader()->addChild(_titleLabel);
    }
    // The label is 100 narrower than the body and centred in it, which leaves 50 free on each
    // side.
    _textLabel = Label::create(text, getFont("vqfonts/NotoSans-Bold.ttf"), textFont,
                               engine::Size(body.width - 100, 0), engine::TextHAlignment::CENTER,
                               engine::TextVAlignment::CENTER);
    if (_textLabel) {
        _textLabel->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        _textLabel->setColor(engine::Color3B(85, 85, 85));
        _textLabel->setPosition(engine::Vec2(body.width / 2, body.height - textTop));
        getBody()->addChild(_textLabel);
    }

    // Every button gets the same place at the bottom centre; show() moves yes and no apart when
    // both are visible. A missing picture yields null, which costs that one button and not the
    // dialog, so code using the button members must check them.
    auto makeButton = [&](const MenuCallback& handler, const engine::Color3B& color, Label* label) -> Button9png* {
        Button9png* button = Button9png::create(picture, picture, handler, engine::Rect::ZERO, insets);
        if (!button) {
            engine::logPrint(engine::LOG_WARN, kLog, "button picture '%s' missing", picture.c_str());
            return nullptr;
        }
        button->setNormalColor(color, true);
        if (label) button->setLabel(label, marginX, marginY, true);
        button->setAnchorPoint(engine::Vec2(0.5f, 0));
        button->setPosition(engine::Vec2(body.width / 2, 50));
        return button;
    };
    auto makeLabel = [&](const Translator::Result& result) {
        return Label::create(result, getFont("vqfonts/VARodEvur-Bold.ttf"), buttonFont, engine::Size::ZERO,
                             engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    };
    // Yes, OK and Continue share this handler, so the result callback receives true for each of
    // them and cannot tell which was pressed.
    auto click = [this](engine::Ref* sender) { onClick(sender); };
    _negative = makeButton([this](engine::Ref* sender) { onClose(sender); }, kInactive, makeLabel(tr["LABEL_LOGOUT_NO"]));
    _positive = makeButton(click, kActive, makeLabel(tr["LABEL_LOGOUT_YES"]));
    // Kept in a member, unlike the other button labels, because setOKText() changes its string
    // later.
    _okLabel = Label::create(std::string("OK"), getFont("vqfonts/VARodEvur-Bold.ttf"), buttonFont,
                             engine::Size::ZERO, engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    _ok = makeButton(click, kActive, _okLabel);
    _continue = makeButton(click, kActive, makeLabel(tr["LABEL_DIALOG_CONTINUE"]));
    for (Button9png* button : {_positive, _negative, _ok, _continue}) {
        if (!button) continue;
        getButtonMenu()->addChild(button);
        button->setVisible(false);
    }
    return true;
}

// Call this before show(), since the spacing of the yes and no pair depends on their visibility
// there. The same holds for showNegativeButton().
void AlertDialog2::showPositiveButton(const engine::Color3B& color) {
    if (!_positive) return;
    _positive->setVisible(true);
    _positive->setNormalColor(color, true);
}

void AlertDialog2::showNegativeButton(const engine::Color3B& color) {
    if (!_negative) return;
    _negative->setVisible(true);
    _negative->setNormalColor(color, true);
}

void AlertDialog2::showOKButton(const engine::Color3B& color) {
    if (!_ok) return;
    _ok->setVisible(true);
    _ok->setNormalColor(color, true);
}

void AlertDialog2::showContinue(const engine::Color3B& color) {
    if (!_continue) return;
    _continue->setVisible(true);
    _continue->setNormalColor(color, true);
}

void AlertDialog2::setOKText(const Translator::Result& text) {
    if (!_okLabel || !_ok) return;
    _okLabel->setString(text);
    _ok->setLabel(_okLabel, 40, 15, true);
}

// With a gate this returns before the alert is visible; a passed gate leads to a second call with
// false. If the gate cannot be made, nothing is shown and no callback runs.
void AlertDialog2::show(bool withGate) {
    if (withGate) {
        ParentalLock* gate =
            ParentalLock::create([this](bool passed) { showLockCallback(passed); }, ParentalLock::SectionLogin);
        if (!gate) {
            engine::logPrint(engine::LOG_WARN, kLog, "show: the parental gate could not be made; alert not shown");
            return;
        }
        retain();  // the alert lives on this reference while only the gate is on screen
        // Set before open(), so that an answer arriving during that call already finds the
        // reference marked as held.
        _heldForGate = true;
        _gate = gate;
        // A gate that goes with its scene unanswered must not keep the alert alive for ever.
        gate->setDroppedCallback([this] { showLockCallback(false); });
        gate->open();
        return;
    }
    // A lone button stays centred. On a phone, left to right, the right edge of yes moves to 80
    // left of the centre and the left edge of no to 80 right of it, a gap of 160; right-to-left
    // languages swap the sides. The shift is added to the current positions, so this step is meant
    // to run once per alert.
    if (_positive && _negative && _positive->isVisible() && _negative->isVisible()) {
        const float d = NativeManager::shared()->isPhone() ? 80 : 50;
        engine::Vec2 yes = _positive->getPosition();
        engine::Vec2 no = _negative->getPosition();
        if (Shared::rtlActive) {
            _positive->setAnchorPoint(engine::Vec2(0, 0));
            _negative->setAnchorPoint(engine::Vec2(1, 0));
            yes.x += d;
            no.x -= d;
        } else {
            _positive->setAnchorPoint(engine::Vec2(1, 0));
            _negative->setAnchorPoint(engine::Vec2(0, 0));
            yes.x -= d;
            no.x += d;
        }
        _positive->setPosition(yes);
        _negative->setPosition(no);
    }
    DialogManager::getInstance()->showDialog(this);
}

void AlertDialog2::showLockCallback(bool passed) {
    _gate = nullptr;
    // The gate's answer and its drop both arrive here. The flag lets just the first of them give
    // back the reference taken in show(), which must be released exactly once.
    if (!_heldForGate) return;
    _heldForGate = false;
    if (passed) {
        // Showing comes first, so the alert gains its new holder before the gate's reference goes.
        // autorelease() also delays that release until the pool drains, after this call has
        // returned.
        show(false);
        autorelease();  // the scene holds the alert now
    } else {
        // This may destroy the object, so no member may be touched after it.
        release();  // never shown: destroyed here, no result reported
    }
}

void AlertDialog2::answer(bool result) {
    engine::RefPtr<AlertDialog2> self(this);  // a callback may drop the last other reference
    if (_resultCallback) {
        // Called through a copy, because the callback may replace or clear the member while it is
        // still running.
        auto callback = _resultCallback;
        callback(result);
    }
    // A refusal does not reach the second callback from here; callbacksWithFalse() is what passes
    // it 1, where an acceptance passes 0.
    if (result && _secondCallback) {
        auto second = _secondCallback;
        second(0);
    }
    // Read after the callbacks, so one of them can still decide whether the alert stays open.
    if (!_keepOpen) close();
}

void AlertDialog2::onClick(engine::Ref*) {
    playClick();
    if (_exited) return;
    answer(true);
}

void AlertDialog2::onClose(engine::Ref*) {
    playClick();
    if (_exited) return;
    answer(false);
}

// Counts as a refusal, without the click sound. It returns true even after the exit, so the key is
// reported as handled.
bool AlertDialog2::backPressed() {
    if (!_exited) answer(false);
    return true;
}

// Reports a refusal to both callbacks but does not close the alert, and it does not look at
// _exited.
void AlertDialog2::callbacksWithFalse() {
    if (_resultCallback) {
        auto callback = _resultCallback;
        callback(false);
    }
    if (_secondCallback) {
        auto second = _secondCallback;
        second(1);
    }
}

bool AlertDialog2::keyPressed(int keyCode) {
    // The base class goes first, and a key it handles never reaches the alert's own handling.
    // Every other key is reported as handled too, including those that do nothing here.
    if (KeyDelegate::keyPressed(keyCode)) return true;
    if (keyCode == kKeyEnterAndroid || keyCode == kKeyDpadCenter) {
        // Answers exactly as a click of the active button does (and so closes unless keep open),
        // never leaving an open alert that answers again on every Enter.
        if (_resultCallback && _positiveActive) {
            onClick(_positive);
        } else {
            // Also taken when there is no result callback, so Enter then dismisses the alert as a
            // refusal even while yes is active.
            backPressed();
        }
    } else if (keyCode == kKeyDpadLeft || keyCode == kKeyDpadRight) {
        // With two choices, left and right can both simply toggle, whatever the text direction.
        changeYesNoActiveButton();
    }
    return true;
}

void AlertDialog2::changeYesNoActiveButton() {
    // Both pointers are chosen from the old flag, so the flip must come last. After one press from
    // the start, no has the active colour and Enter answers false; a second press restores yes.
    Button9png* becomesActive = _positiveActive ? _negative : _positive;
    Button9png* other = _positiveActive ? _positive : _negative;
    if (becomesActive) becomesActive->setNormalColor(kActive, true);
    if (other) other->setNormalColor(kInactive, true);
    _positiveActive = !_positiveActive;
}

void AlertDialog2::onExit() {
    StandardDialogSmall::onExit();
    // From here on clicks and the back key no longer answer, which matters when a callback or the
    // pool keeps the object alive after it has left the scene.
    _exited = true;
}

}  // namespace vq
