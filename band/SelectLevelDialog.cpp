/*
 * Builds a modal panel with up to three picture buttons over a dimmed background and turns the
 * player's choice into a scene change or a fade-out. All parts are made once in initChooser;
 * entering the scene connects the touch, back-key and remote-key input, and leaving disconnects
 * it. Close button, back key and a touch outside the panel all end in hide(), which removes the
 * chooser after its closing animation. Remote control works through _focusList, so its indices
 * depend on which buttons could be made.
 */
#include "band/SelectLevelDialog.h"

#include <new>

#include "VisibleRect.h"
#include "band/MenuScene.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "ui/MMenu.h"

namespace {

const char* const kTag = "SelectLevelDialog";
constexpr float kFocusMoveSeconds = 0.1f;
constexpr int kFocusZ = 10000000;

// A picture item of `file` + ".png" / "_hover.png"; null (logged) when a picture is missing.
vq::MenuItemSprite* pictureItem(const std::string& file, const vq::MenuCallback& callback) {
    engine::Sprite* normal = engine::Sprite::create(file + ".png");
    engine::Sprite* pressed = engine::Sprite::create(file + "_hover.png");
    if (!normal || !pressed) {
        engine::logPrint(engine::LOG_ERROR, kTag, "button %s missing", file.c_str());
        return nullptr;
    }
    return vq::MenuItemSprite::create(normal, pressed, callback);
}

}  // namespace

SelectLevelDialog* SelectLevelDialog::create(int level) {
    auto* dialog = new (std::nothrow) SelectLevelDialog(level);
    // Until autorelease the object has a single plain owner, so a failed set-up is deleted here;
    // the destructor copes with a listener that was never made.
    if (!dialog || !dialog->initChooser()) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

SelectLevelDialog::~SelectLevelDialog() {
    // Balances the retain in initChooser.
    if (_listener) _listener->release();
}

bool SelectLevelDialog::initChooser() {
    if (!engine::Layer::init()) return false;

    _dim = engine::LayerColor::create(engine::Color4B(0, 0, 0, kDimAlpha));
    // The dim layer is optional: without it the chooser still opens, and hide() skips its fade.
    if (_dim) {
        _dim->setOpacity(0);
        _dim->runAction(engine::FadeTo::create(0.1f, kDimAlpha));
        addChild(_dim);
    }

    _panel = engine::Sprite::create("sls-dialog/plate.png");
    if (!_panel) {
        engine::logPrint(engine::LOG_ERROR, kTag, "panel sls-dialog/plate.png missing");
        // An empty panel keeps the layout and the touch rule.
        _panel = engine::Sprite::create();
        if (!_panel) return false;
        _panel->setContentSize(engine::Size(800, 480));
    }
    _panel->setPosition(VisibleRect::center());
    _panel->setOpacity(0);
    // The panel starts at 70 % size and transparent, then pops to full size in 0.2 s, with the
    // ease overshooting slightly before it settles.
    _panel->setScale(0.7f);
    _panel->runAction(engine::Spawn::create(engine::FadeIn::create(0.1f),
                                            engine::EaseBackOut::create(engine::ScaleTo::create(0.2f, 1.0f))));
    addChild(_panel);

    _menu = vq::MMenu::create();
    if (!_menu) return false;
    const engine::Size panelSize = _panel->getContentSize();
    // The menu's origin is the panel's centre, so the item positions below are offsets from there.
    // On the 800 by 480 fallback panel the menu sits at (400, 240) and the run button at (400 -
    // 123, 240 - 95) = (277, 145).
    _menu->setPosition(engine::Vec2(panelSize.width / 2, panelSize.height / 2));
    _menu->setOpacity(0);
    _menu->runAction(engine::FadeIn::create(0.1f));
    _panel->addChild(_menu);

    // The items call back through the chooser, which the menu (its grandchild) never outlives.
    _close = pictureItem("sls-dialog/cross", [this](engine::Ref*) { hide(); });
    _run = pictureItem("sls-dialog/run", [this](engine::Ref*) {
        // Switching the menu off first keeps a second press from starting another scene change;
        // simulatePressButton checks the same switch.
        _menu->setEnabled(false);
        MenuScene::goToRunScene(_level);
    });
    _band = pictureItem("sls-dialog/freeplay", [this](engine::Ref*) {
        _menu->setEnabled(false);
        MenuScene::goToBandScene(_level);
    });
    if (_close) {
        _close->setPosition(engine::Vec2(320, 120));
        _menu->addChild(_close);
    }
    for (engine::MenuItem* item : {_run, _band}) {
        if (!item) continue;
        item->setPosition(item == _run ? engine::Vec2(-123, -95) : engine::Vec2(130, -60));
        item->setScale(0.5f);
        item->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.23f, 1.0f)));
        _menu->addChild(item);
    }
    // This order defines the focus indices. Missing buttons are skipped, so without the run
    // picture the band button becomes index 0 and close index 1.
    for (engine::MenuItem* item : {_run, _band, _close})
        if (item) _focusList.push_back(item);

    _listener = engine::EventListenerTouchOneByOne::create();
    if (!_listener) return false;
    // The chooser's own reference keeps the listener alive after onExit takes it out of the
    // dispatcher, so a later onEnter can register the same one again.
    _listener->retain();
    _listener->setSwallowTouches(true);
    _listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return touchBegan(t, e); };
    _listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { touchMoved(t, e); };
    _listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { touchEnded(t, e); };
    return true;
}

void SelectLevelDialog::onEnter() {
    engine::Layer::onEnter();
    vq::BackKeyController::shared()->addDelegate(this, vq::kBackKeyPriorityChooser);
    if (_listener && getEventDispatcher()) getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
    vq::KeyController::shared()->addDelegate(this, 1);
}

void SelectLevelDialog::onExit() {
    // Unlike shared() in onEnter, instanceOrNull may give null, in which case there is nothing to
    // unregister from.
    if (vq::BackKeyController* keys = vq::BackKeyController::instanceOrNull()) keys->removeDelegate(this);
    if (vq::KeyController* keys = vq::KeyController::instanceOrNull()) keys->removeDelegate(this);
    if (_listener && getEventDispatcher()) getEventDispatcher()->removeEventListener(_listener);
    engine::Layer::onExit();
}

bool SelectLevelDialog::keyPressed(int) { return false; }

bool SelectLevelDialog::backPressed() {
    hide();
    return true;
}

bool SelectLevelDialog::touchBegan(engine::Touch* touch, engine::Event*) {
    if (!touch || !_panel) return true;
    // The bounding box is in the chooser's coordinates and follows the panel's current scale,
    // hence the conversion of the touch point below. At 800 by 480 the margins are 80 and 48,
    // which leaves an inner area of 640 by 384.
    const engine::Rect box = _panel->getBoundingBox();
    const float dx = box.size.width * 0.1f, dy = box.size.height * 0.1f;
    const engine::Rect inner(box.origin.x + dx, box.origin.y + dy, box.size.width - 2 * dx, box.size.height - 2 * dy);
    if (!inner.containsPoint(convertToNodeSpace(touch->getLocation()))) hide();
    // Returning true even after hide() claims the touch, so together with swallowing it does not
    // reach the map underneath while the panel fades.
    return true;
}

void SelectLevelDialog::touchMoved(engine::Touch*, engine::Event*) {}

void SelectLevelDialog::touchEnded(engine::Touch*, engine::Event*) {}

void SelectLevelDialog::hide() {
    if (_hiding) return;
    // Set before anything else, because close button, back key and outside touches can each call
    // this again during the fade.
    _hiding = true;
    if (_dim) {
        // Stops an opening fade that may still be running; otherwise both would drive the opacity
        // at once.
        _dim->stopAllActions();
        _dim->runAction(engine::FadeTo::create(0.1f, 0));
    }
    if (_menu) {
        _menu->stopAllActions();
        _menu->runAction(engine::FadeOut::create(0.1f));
    }
    float seconds = 0;
    if (_panel) {
        _panel->stopAllActions();
        _panel->runAction(engine::Spawn::create(engine::FadeOut::create(0.1f),
                                                engine::EaseBackOut::create(engine::ScaleTo::create(0.15f, 0.7f))));
        // The shrink takes 0.15 s and the fades 0.1 s, so waiting for the shrink lets all of them
        // finish. Without a panel the wait is zero.
        seconds = 0.15f;
    }
    runAction(engine::Sequence::create(engine::DelayTime::create(seconds), engine::RemoveSelf::create()));
}

void SelectLevelDialog::enableController() {
    if (_focus) return;
    _focus = vq::KeyController::createFocus();
    // The high z order draws the marker above the dim layer and the panel.
    if (_focus) addChild(_focus, kFocusZ);
}

void SelectLevelDialog::setFocus(int index) {
    if (!_focus || !_panel || index < 0 || static_cast<size_t>(index) >= _focusList.size()) return;
    engine::MenuItem* item = _focusList[static_cast<size_t>(index)];
    const engine::Vec2 inPanel = item->getPosition() + _menu->getPosition();
    // A new move replaces one still under way, so quick focus changes do not pull the marker
    // towards two targets.
    _focus->stopAllActions();
    _focus->runAction(engine::MoveTo::create(kFocusMoveSeconds, inPanel - engine::Vec2(380, 210)));
}

void SelectLevelDialog::simulatePressButton(int index) {
    if (index < 0 || static_cast<size_t>(index) >= _focusList.size()) return;
    engine::MenuItem* item = _focusList[static_cast<size_t>(index)];
    // Besides a disabled item, this rejects presses after run or band has switched the whole menu
    // off.
    if (!item->isEnabled() || (_menu && !_menu->isEnabled())) return;
    item->activate();
}
