/*
 * Runs a fan menu: a main button deals the other buttons out over a grey layer and gathers them in
 * again. Taps on buttons go through callCallback, which may close the menu, disable it or delay
 * the wrapped callback. showMenu and hideMenu start the change and repositionButtons animates it;
 * its last step, callShowMenuCallback or callHideMenuCallback, settles the state. _open says which
 * way the menu is heading, _busy covers the time of the animation, and _shown holds which slots
 * belong to the fan. init must succeed before use, and onExit takes the whole menu apart.
 */
#include "ui/ContextMenu.h"

#include <cmath>

#include "core/Debugger.h"
#include "core/VisibleRect.h"
#include "core/platform/VqLocalytics.h"
#include "core/sound/SoundsController.h"
#include "engine/ActionEase.h"
#include "engine/ActionInterval.h"
#include "engine/DrawNode.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "ui/BlendLook.h"

namespace vq {

namespace {
engine::Settings* store() {
    return engine::Settings::getInstance();
}
}  // namespace

ContextMenu* ContextMenu::create() {
    auto* menu = new ContextMenu();
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

// Backs up onExit: if the menu goes while it holds the main scheduler paused, the scheduler would
// otherwise stay paused. onExit clears the flag, so the resume is not done twice.
ContextMenu::~ContextMenu() {
    if (_blocker) _blocker->release();
    if (_schedulerPaused) {
        if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->resumeMainScheduler();
    }
}

std::string ContextMenu::pictureFor(int type, bool soundOn) {
    switch (type) {
        case Repeat: return "contextmenu/repeat_button.png";
        case Home: return "contextmenu/home_button.png";
        case Sound: return soundOn ? "contextmenu/sound_button.png" : "contextmenu/sound_disabled_button.png";
        case Settings: return "contextmenu/settings_button.png";
        case Help: return "contextmenu/help_button.png";
        case Pause: return "contextmenu/pause_button.png";
        case Photo: return "contextmenu/photo_button.png";
        default: return std::string();
    }
}

bool ContextMenu::init() {
    if (!engine::Node::init()) return false;
    const engine::Rect visible = VisibleRect::getVisibleRect();
    _mainPosition = engine::Vec2(visible.getMinX() + 80, visible.getMaxY() - 80);
    // True also when a volume was never stored, as the default is 0. musicCallback then unmutes to
    // full volume the first time instead of using the saved values.
    _volumesWereZero = store()->getFloatForKey("EffectsVolume", 0) == 0 ||
                       store()->getFloatForKey("BackgroundMusicVolume", 0) == 0;
    _homePressed = false;
    for (auto& b : _buttons) b = nullptr;
    _shown.reset();

    _menu = MMenu::create();
    if (!_menu) return false;
    _menu->setPosition(engine::Vec2::ZERO);
    addChild(_menu);

    _mainButton = createButton("contextmenu/main_button.png");
    if (!_mainButton) return false;
    _mainButton->setPosition(_mainPosition);
    _mainButton->setCallback([this](engine::Ref*) { mainButtonClicked(); });
    _openedCallback = [this]() { doNothing(); };
    _closedCallback = [this]() { doNothing(); };
    // Order 1000 keeps the main button above the fan buttons (500 + type) and the grey layer
    // (400), so buttons slide out from under it.
    _menu->addChild(_mainButton, 1000);
    _mainButton->setTag(0);
    // Slot 0 stands for the main button; the loops that show or move buttons start at 1, and
    // _buttons[0] stays null.
    _shown.set(0);

    _icon = engine::DrawNode::create(3);
    _icon->setPosition(engine::Vec2(40, 40));
    _mainButton->addChild(_icon);
    if (Debugger::flag7) _mainButton->setOpacity(0);

    _t = 0;
    _iconSpeed = 0;
    drawMainIcon(_t);

    _blocker = engine::EventListenerTouchOneByOne::create();
    _blocker->retain();
    _blocker->setSwallowTouches(true);
    // Claims and swallows touches while an animation runs, to keep them from the listeners after
    // it; at other times it lets them pass.
    _blocker->onTouchBegan = [this](engine::Touch*, engine::Event*) { return _busy; };
    return true;
}

MenuItemSprite* ContextMenu::createButton(const std::string& picture) {
    engine::Sprite* normal = makePictureSprite(picture, false);
    engine::Sprite* pressed = makeOverlaySprite(picture, false, 0.2f, 0.2f, 0.2f, 1);
    engine::Sprite* disabled = makeDesaturatedSprite(picture, false, 0.9f);
    if (!normal || !pressed || !disabled) return nullptr;
    MenuItemSprite* item = MenuItemSprite::create(normal, pressed, disabled);
    if (item) item->setCallback([this](engine::Ref*) { doNothing(); });
    return item;
}

void ContextMenu::onEnter() {
    engine::Node::onEnter();
    scheduleUpdate();
    _busy = false;
    KeyController::shared()->addDelegate(this, kKeyPriority);
    BackKeyController::shared()->addDelegate(this, kBackKeyPriority);
    if (_eventDispatcher && _blocker) _eventDispatcher->addEventListenerWithFixedPriority(_blocker, -1000);
}

// Takes down more than onEnter sets up: the children go, their pointers are cleared, and onEnter
// does not build them again. The null checks in methods such as addButton then turn later calls
// into no-ops.
void ContextMenu::onExit() {
    KeyController::shared()->removeDelegate(this);
    BackKeyController::shared()->removeDelegate(this);
    if (_eventDispatcher && _blocker) _eventDispatcher->removeEventListener(_blocker);
    unscheduleUpdate();
    if (_schedulerPaused) {
        _schedulerPaused = false;
        if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->resumeMainScheduler();
    }
    if (_icon) _icon->removeFromParent();
    engine::Node::onExit();
    if (_menu) {
        _menu->removeAllChildrenWithCleanup(true);
        removeChild(_menu, true);
    }
    removeAllChildrenWithCleanup(true);
    _menu = nullptr;
    _mainButton = nullptr;
    _icon = nullptr;
    _greyLayer = nullptr;
    for (auto& b : _buttons) b = nullptr;
}

// Moves the icon's phase _t towards 1 (open) or 0 (closed). Clamping before the draw makes the
// last picture exact even when a long dt overshoots.
void ContextMenu::update(float dt) {
    if (_iconSpeed == 0) return;
    _t += _iconSpeed * dt;
    if (_t > 1) {
        _t = 1;
        _iconSpeed = 0;
    } else if (_t < 0) {
        _t = 0;
        _iconSpeed = 0;
    }
    drawMainIcon(_t);
}

void ContextMenu::drawMainIcon(float t) {
    if (!_icon || Debugger::flag7) return;
    _icon->clear();
    const engine::Color4F white(1, 1, 1, 1);
    const float r = 1.5f;
    _icon->drawSegment(engine::Vec2(-10, -10), engine::Vec2(10, (2 * t - 1) * 10), r, white);
    _icon->drawSegment(engine::Vec2(-(1 - t) * 10, 0), engine::Vec2((1 - t) * 10, 0), r, white);
    _icon->drawSegment(engine::Vec2(-10, 10), engine::Vec2(10, (1 - 2 * t) * 10), r, white);
}

void ContextMenu::addButton(int type, const MenuCallback& callback) {
    if (!_menu || type < 1 || type >= kSlots) {
        engine::logPrint(engine::LOG_WARN, "vq", "ContextMenu: no button of type %i", type);
        return;
    }
    SoundsController* sound = SoundsController::shared();
    // A music volume of practically zero counts as sound off. This is stored first, so that
    // pictureFor picks the disabled picture below and the next tap on the sound button unmutes.
    if (store()->getBoolForKey("soundEnabled", true) && sound->getBackgroundMusicVolume() <= 1.0f / 8388608.0f)
        store()->setBoolForKey("soundEnabled", false);
    const std::string picture = pictureFor(type, store()->getBoolForKey("soundEnabled", true));
    if (picture.empty()) {
        engine::logPrint(engine::LOG_WARN, "vq", "ContextMenu: no picture for type %i", type);
        return;
    }
    MenuItemSprite* item = createButton(picture);
    if (!item) return;
    // The old button goes after the new one exists, so a failed createButton leaves the old one in
    // place.
    if (_buttons[type]) _menu->removeChild(_buttons[type], true);
    _buttons[type] = item;
    // One row per type: disable, close, delay, as callCallback takes them. Row 3 is {false, true,
    // false}: close the menu and run the callback at once. The table is static because the lambda
    // below keeps a pointer into it.
    static const bool kSwitches[8][3] = {{false, false, false}, {true, true, true},  {true, true, true},
                                         {false, true, false},  {false, true, false}, {true, true, false},
                                         {false, false, false}, {false, true, false}};
    if (type == Sound) {
        item->setCallback([this, callback](engine::Ref* sender) { musicCallback(callback, sender); });
    } else {
        const bool* s = kSwitches[type];
        item->setCallback(
            [this, callback, s](engine::Ref* sender) { callCallback(callback, s[0], s[1], s[2], sender); });
    }
    item->setTag(type);
    item->setVisible(false);
    item->setEnabled(false);
    item->setPosition(_mainButton ? _mainButton->getPosition() : _mainPosition);
    _shown.set(static_cast<size_t>(type));
    _menu->addChild(item, type + 500);
}

// Wraps the callback the item has at this moment, so it must be set beforehand. The item gets no
// slot in _buttons, so the fan neither moves nor hides it.
void ContextMenu::addCustomButton(MenuItemSprite* item, bool disable, bool delay) {
    if (!item || !_menu) return;
    MenuCallback original = item->getCallback();
    item->setCallback(
        [this, original, disable, delay](engine::Ref* sender) { callCallback(original, disable, true, delay, sender); });
    _menu->addChild(item);
}

void ContextMenu::resetShowMenuCallback() {
    _openedCallback = [this]() { doNothing(); };
}

void ContextMenu::resetHideMenuCallback() {
    _closedCallback = [this]() { doNothing(); };
}

// Despite the name it turns the menu's touch back on.
void ContextMenu::doNothing() {
    if (_menu) _menu->enableTouch();
}

// Remembers the caller's wish, so that the end of closing does not enable the menu against it. The
// internal enable leaves that flag alone.
void ContextMenu::setEnabled(bool enabled) {
    _disabledFromOutside = !enabled;
    enable(enabled);
}

void ContextMenu::enable(bool enabled) {
    if (_menu) _menu->setEnabled(enabled);
    if (_mainButton) _mainButton->setEnabled(enabled);
}

MenuItemSprite* ContextMenu::getButton(int type) const {
    return (type >= 0 && type < kSlots) ? _buttons[type] : nullptr;
}

// Moves the main button, not the node itself. The fan buttons follow at the next opening, which
// starts them from the main button.
void ContextMenu::setPosition(float x, float y) {
    _mainPosition = engine::Vec2(x, y);
    if (_mainButton) _mainButton->setPosition(_mainPosition);
}

void ContextMenu::setMainButtonVisible(bool visible) {
    if (_mainButton) _mainButton->setVisible(visible);
}

// The bit in _shown decides whether the button takes part in the fan. During an animation just the
// bit changes, and setButtonsVisible reads it at the end. In an open menu the fan is dealt again,
// so the remaining buttons close the gap; the opened callback then runs once more.
void ContextMenu::setButtonEnabled(int type, bool enabled) {
    MenuItemSprite* button = getButton(type);
    if (!button) return;
    _shown.set(static_cast<size_t>(type), enabled);
    if (_busy) return;
    button->setEnabled(enabled);
    button->setVisible(enabled);
    if (_open) repositionButtons(true);
}

void ContextMenu::setButtonVisible(int type, bool visible) {
    setButtonEnabled(type, visible);
}

void ContextMenu::setButtonsVisible(bool visible) {
    for (int type = 1; type < kSlots; ++type) {
        if (!_buttons[type]) continue;
        // A button taken out of the fan stays out.
        const bool on = visible && _shown.test(static_cast<size_t>(type));
        _buttons[type]->setVisible(on);
        _buttons[type]->setEnabled(on);
    }
}

void ContextMenu::setFocus(int tag) {
    _focus = tag;
}

void ContextMenu::simulatePressButton(int tag) {
    if (!_menu) return;
    if (auto* item = dynamic_cast<engine::MenuItem*>(_menu->getChildByTag(tag))) item->activate();
}

void ContextMenu::mainButtonClicked() {
    _analyticsValue = "close";
    if (_open) {
        hideMenu();
        _iconSpeed = -kIconSpeed;
    } else {
        showMenu();
        _iconSpeed = kIconSpeed;
    }
}

// Checked first because hideMenu would flip _open while repositionButtons, still busy, would
// refuse to animate.
void ContextMenu::greyLayerClicked() {
    if (!_busy) mainButtonClicked();
}

// Returns true for an open menu even when a running animation makes the press do nothing.
bool ContextMenu::backPressed() {
    if (!_open) return false;
    if (!_busy) mainButtonClicked();
    return true;
}

bool ContextMenu::keyPressed(int) {
    return false;
}

void ContextMenu::setLocalyticsValue(int tag) {
    switch (tag) {
        case 1: _analyticsValue = "restart"; break;
        case 2: _analyticsValue = "home"; break;
        // musicCallback stores the new state before it gets here, so this reports the state after
        // the tap. Tags without a case keep the earlier value.
        case 3: _analyticsValue = store()->getBoolForKey("soundEnabled", true) ? "sound on" : "sound off"; break;
        case 5: _analyticsValue = "tutorial"; break;
        case 8: _analyticsValue = "close"; break;
        default: break;
    }
}

// The tag is read before closing, because hideMenu sends _analyticsValue and the end of closing
// looks at _homePressed.
void ContextMenu::callCallback(const MenuCallback& callback, bool disable, bool close, bool delay,
                               engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (node && node->getTag() == Home) _homePressed = true;
    if (node) setLocalyticsValue(node->getTag());
    if (close) {
        _iconSpeed = -kIconSpeed;
        hideMenu();
    }
    if (disable) enable(false);
    if (delay) {
        // Keeps the sender alive until the callback runs. The 0.7 s equal the closing time of four
        // buttons: 4 * 0.1 + 0.3.
        engine::RefPtr<engine::Ref> hold(sender);
        runAction(engine::Sequence::create(engine::DelayTime::create(0.7f), CallFunc::create([callback, hold]() {
                                               if (callback) callback(hold.get());
                                           })));
    } else if (callback) {
        callback(sender);
    }
}

// Toggles the stored sound state, then the picture, and closes the menu through callCallback.
// Muting at music volume 0.4 saves 0.4 and sets 0; unmuting reads 0.4 back. With _volumesWereZero
// set, both volumes go to 1 instead, once.
void ContextMenu::musicCallback(const MenuCallback& callback, engine::Ref* sender) {
    SoundsController* sound = SoundsController::shared();
    const bool wasOn = store()->getBoolForKey("soundEnabled", true);
    bool on;
    if (wasOn) {
        store()->setFloatForKey("BackgroundMusicVolumeAtMute", sound->getBackgroundMusicVolume());
        // Muting keeps the effects volume, so unmuting can give it back as it was.
        store()->setFloatForKey("EffectsVolumeAtMute", sound->getEffectsVolume());
        sound->setBackgroundMusicVolume(0, true);
        sound->pauseBackgroundMusic();
        on = false;
    } else {
        if (_volumesWereZero) {
            sound->setBackgroundMusicVolume(1, true);
            sound->setEffectsVolume(1, true);
        } else {
            sound->setBackgroundMusicVolume(store()->getFloatForKey("BackgroundMusicVolumeAtMute", 0.7f), true);
            sound->setEffectsVolume(store()->getFloatForKey("EffectsVolumeAtMute", sound->getEffectsVolume()), true);
        }
        store()->setFloatForKey("BackgroundMusicVolumeAtMute", 0);
        _volumesWereZero = false;
        sound->resumeBackgroundMusic();
        on = true;
    }
    store()->setBoolForKey("soundEnabled", on);
    store()->flush();

    if (MenuItemSprite* button = _buttons[Sound]) {
        const std::string picture = pictureFor(Sound, !wasOn);
        engine::Sprite* normal = makePictureSprite(picture, false);
        engine::Sprite* pressed = makeOverlaySprite(picture, false, 0.2f, 0.2f, 0.2f, 1);
        engine::Sprite* disabled = makeDesaturatedSprite(picture, false, 0.9f);
        // Swapped as a set: if one look is missing, the old three stay.
        if (normal && pressed && disabled) button->replaceImages(normal, pressed, disabled);
    }
    callCallback(callback, false, true, false, sender);
}

// The menu stays disabled from here until callShowMenuCallback. _openCallback runs before the
// buttons move, _openedCallback after they have arrived.
void ContextMenu::showMenu() {
    VqLocalytics::screenFlow("Context menu");
    enable(false);
    showGreyLayer();
    if (_openCallback) _openCallback();
    _open = true;
    repositionButtons(true);
}

// The event goes out with the value set before the call. The main scheduler is resumed ahead of
// _closeCallback and the closing animation.
void ContextMenu::hideMenu() {
    VqLocalytics::tagEvent("Context menu", "Level", _analyticsValue);
    enable(false);
    if (_schedulerPaused) {
        _schedulerPaused = false;
        if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->resumeMainScheduler();
    }
    SoundsController::shared()->resumeAllEffects();
    if (_closeCallback) _closeCallback();
    _open = false;
    repositionButtons(false);
}

void ContextMenu::showGreyLayer() {
    if (_greyLayer || !_menu) return;
    const engine::Color4F grey(0.24705882f, 0.24705882f, 0.24705882f, 0.6f);
    // Two draw nodes: a node can be only one of the item's images.
    engine::DrawNode* normal = engine::DrawNode::create();
    engine::DrawNode* selected = engine::DrawNode::create();
    for (engine::DrawNode* d : {normal, selected}) {
        d->drawSolidRect(engine::Vec2(0, 0), engine::Vec2(1366, 768), grey);
        d->setContentSize(engine::Size(1366, 768));
    }
    MenuItemSprite* item = MenuItemSprite::create(normal, selected, [this](engine::Ref*) { greyLayerClicked(); });
    if (!item) return;
    item->setContentSize(engine::Size(1366, 768));
    item->setPosition(VisibleRect::center());
    item->setTag(kGreyLayerTag);
    _menu->addChild(item, 400);
    _greyLayer = item;
}

void ContextMenu::hideGreyLayer() {
    if (_greyLayer && _menu) _menu->removeChild(_greyLayer, true);
    _greyLayer = nullptr;
}

// Runs one animation at a time; a call while busy is dropped. The sequence on the main button ends
// it and releases _busy.
void ContextMenu::repositionButtons(bool opened) {
    if (_busy || !_mainButton) return;
    _busy = true;
    const engine::Vec2 origin = _mainButton->getPosition();
    int k = 0;
    if (opened) {
        float angle = 0;
        for (int type = 1; type < kSlots; ++type) {
            MenuItemSprite* b = _buttons[type];
            if (!b || !_shown.test(static_cast<size_t>(type))) continue;
            b->stopAllActions();
            b->setVisible(true);
            b->setEnabled(false);
            b->setPosition(origin);
            // The first button goes straight right, each further one 30 degrees (0.5235988 rad)
            // lower. The third, at -60 degrees, lands 0.5 * kFanRadius to the right and 0.866 *
            // kFanRadius down. Slots left out use up no angle.
            const engine::Vec2 target =
                _mainPosition + engine::Vec2(kFanRadius * std::cos(angle), kFanRadius * std::sin(angle));
            b->runAction(engine::Sequence::create(
                engine::DelayTime::create(k * 0.1f),
                engine::EaseOut::create(engine::MoveTo::create(0.3f, target), 2)));
            angle -= 0.5235988f;
            ++k;
        }
        // Outlasts the last button: with three, the last starts at 0.2 s and arrives at 0.5 s, and
        // this fires at 0.6 s. With none it still runs after 0.3 s, so _busy gets cleared.
        _mainButton->runAction(engine::Sequence::create(engine::DelayTime::create(k * 0.1f + 0.3f),
                                                        CallFunc::create([this]() {
                                                            setButtonsVisible(true);
                                                            callShowMenuCallback();
                                                        })));
    } else {
        // Unlike opening, this also counts buttons whose _shown bit is off, so they lengthen the
        // closing.
        for (int type = 1; type < kSlots; ++type) {
            MenuItemSprite* b = _buttons[type];
            if (!b) continue;
            b->stopAllActions();
            b->runAction(engine::Sequence::create(engine::DelayTime::create(k * 0.1f),
                                                  engine::EaseIn::create(engine::MoveTo::create(0.3f, origin), 2)));
            b->setEnabled(false);
            ++k;
        }
        _mainButton->runAction(engine::Sequence::create(engine::DelayTime::create(k * 0.1f + 0.3f),
                                                        CallFunc::create([this]() {
                                                            setButtonsVisible(false);
                                                            hideGreyLayer();
                                                            callHideMenuCallback();
                                                        })));
    }
}

// _busy falls last, so a setButtonEnabled inside _openedCallback changes the bit alone and starts
// no new animation. The flag check keeps the scheduler from being paused twice when an open fan is
// dealt again.
void ContextMenu::callShowMenuCallback() {
    if (_menu) _menu->setEnabled(true);
    if (_mainButton) _mainButton->setEnabled(true);
    if (!_schedulerPaused) {
        if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) {
            runner->pauseMainScheduler();
            _schedulerPaused = true;
        }
    }
    SoundsController::shared()->pauseAllEffects();
    if (_openedCallback) _openedCallback();
    _busy = false;
}

// After Home the menu stays disabled, as _homePressed is cleared in init alone. _busy falls before
// the callback here, so the callback may open the menu again.
void ContextMenu::callHideMenuCallback() {
    if (!_homePressed && !_disabledFromOutside) enable(true);
    _busy = false;
    if (_closedCallback) _closedCallback();
}

}  // namespace vq
