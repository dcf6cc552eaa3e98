/*
 * Shows a modal menu over a run and turns touches and the back key into one of four actions. build
 * makes the nodes and one touch listener on the first entry; onEnter and onExit attach and detach
 * that listener. The listener swallows touches and passes the first finger's on to the menu by
 * hand, which calls onButton. The close button, the back key and a touch outside the bar end in
 * hide, which removes the dialog.
 */
#include "runner/PauseDialog.h"

#include <new>
#include <string>
#include <utility>

#include "VisibleRect.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Touch.h"
#include "runner/RunScene.h"
#include "runner/TutorialWindow.h"
#include "ui/MMenu.h"

namespace {

const char* const kTag = "PauseDialog";
constexpr int kTouchPriority = -9999;

// A picture of a file or of a sprite frame; null (logged) when missing.
engine::Sprite* picture(const std::string& name, bool frame) {
    engine::Sprite* sprite =
        frame ? engine::Sprite::createWithSpriteFrameName(name) : engine::Sprite::create(name);
    if (!sprite) engine::logPrint(engine::LOG_ERROR, kTag, "picture %s missing", name.c_str());
    return sprite;
}

}  // namespace

PauseDialog* PauseDialog::create(Callback close, Callback restart) {
    auto* dialog = new (std::nothrow) PauseDialog(std::move(close), std::move(restart));
    if (!dialog || !dialog->init()) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

PauseDialog::PauseDialog(Callback close, Callback restart)
    : closeCallback(std::move(close)), restartCallback(std::move(restart)) {}

PauseDialog::~PauseDialog() {
    if (touchListener) touchListener->release();
}

void PauseDialog::onEnter() {
    engine::Layer::onEnter();
    vq::BackKeyController::shared()->addDelegate(this, 1);
    // Loaded before build, which looks up three of the four buttons by sprite frame name.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("images/general1.plist");
    build();
    // Registered on each entry, after build has made the listener on the first; a fixed-priority
    // listener is not tied to a node, so onExit has to remove it.
    if (touchListener && getEventDispatcher())
        getEventDispatcher()->addEventListenerWithFixedPriority(touchListener, kTouchPriority);
}

void PauseDialog::onExit() {
    if (vq::BackKeyController* keys = vq::BackKeyController::instanceOrNull()) keys->removeDelegate(this);
    if (touchListener && getEventDispatcher()) getEventDispatcher()->removeEventListener(touchListener);
    engine::Layer::onExit();
}

void PauseDialog::build() {
    if (built) return;
    // Set before anything is made, so a part that fails is not tried again on a later entry.
    built = true;

    dim = engine::LayerColor::create(engine::Color4B(0, 0, 0, kDimAlpha));
    if (dim) {
        // Starts clear and fades to 140 of 255, about 55% black.
        dim->setOpacity(0);
        dim->runAction(engine::FadeTo::create(0.1f, kDimAlpha));
        addChild(dim, 0);
    }

    menuBar = picture("run-pause-menu/menubar.png", false);
    if (!menuBar) {
        // An empty bar keeps the layout and the touch rule.
        menuBar = engine::Sprite::create();
        if (menuBar) menuBar->setContentSize(engine::Size(640, 170));
    }
    if (menuBar) {
        menuBar->setPosition(VisibleRect::center());
        menuBar->setScale(0.8f);
        menuBar->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.1f, 1.0f)));
        addChild(menuBar, 5);
    }

    menu = vq::MMenu::create();
    if (menu && menuBar) {
        const engine::Size bar = menuBar->getContentSize();
        // The menu sits at the bar's centre, so button positions count from there: on a bar 640 by
        // 170 the menu is at (320, 85) and home at (125, 85). As the bar's child it also takes on
        // its scale.
        menu->setPosition(engine::Vec2(bar.width / 2, bar.height / 2));
        menuBar->addChild(menu, 10);
        const struct {
            const char* normal;
            const char* pressed;
            bool frame;
            int tag;
            engine::Vec2 at;
            float scale;
        } buttons[] = {
            {"run-pause-menu/homebutton.png", "run-pause-menu/homebutton-hover.png", false, kButtonHome, {-195, 0}, 1},
            {"buttons/reset.png", "buttons/reset-hover.png", true, kButtonRestart, {-45, 0}, 1.25f},
            {"buttons/help.png", "buttons/help-hover.png", true, kButtonHelp, {115, 0}, 1},
            {"buttons/popup-no.png", "buttons/popup-no-hover.png", true, kButtonClose, {245, 0}, 0.5f},
        };
        for (const auto& b : buttons) {
            engine::Sprite* normal = picture(b.normal, b.frame);
            engine::Sprite* pressed = picture(b.pressed, b.frame);
            // A button with a missing picture is left out; getButton then returns null for its
            // tag.
            if (!normal || !pressed) continue;
            // The items call back through the dialog, which its menu never outlives.
            vq::MenuItemSprite* item =
                vq::MenuItemSprite::create(normal, pressed, [this](engine::Ref* sender) { onButton(sender); });
            if (!item) continue;
            item->setTag(b.tag);
            item->setPosition(b.at);
            item->setScale(b.scale);
            menu->addChild(item);
        }
    }

    touchListener = engine::EventListenerTouchOneByOne::create();
    if (!touchListener) return;
    // The dialog's own reference keeps the listener alive between onExit and the next onEnter.
    touchListener->retain();
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return touchBegan(t, e); };
    touchListener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { touchMoved(t, e); };
    touchListener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { touchEnded(t, e); };
    touchListener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { touchEnded(t, e); };
}

engine::MenuItem* PauseDialog::getButton(int tag) const {
    return menu ? dynamic_cast<engine::MenuItem*>(menu->getChildByTag(tag)) : nullptr;
}

bool PauseDialog::backPressed() {
    hide();
    return true;
}

bool PauseDialog::touchBegan(engine::Touch* touch, engine::Event* event) {
    // Every touch is taken (the run below must not see it); only the first finger acts.
    if (!touch || touch->getID() != 0 || !menuBar) return true;
    // The bar is a direct child, so its bounding box is in the dialog's space and the touch is
    // converted to match.
    if (!menuBar->getBoundingBox().containsPoint(convertToNodeSpace(touch->getLocation()))) {
        hide();
        return true;
    }
    // Only a touch the menu accepts is followed; otherwise its later moves and its end are
    // dropped.
    tracking = menu && menu->onTouchBegan(touch, event);
    return true;
}

void PauseDialog::touchMoved(engine::Touch* touch, engine::Event* event) {
    if (tracking && touch && touch->getID() == 0) menu->onTouchMoved(touch, event);
}

void PauseDialog::touchEnded(engine::Touch* touch, engine::Event* event) {
    if (!touch || touch->getID() != 0) return;
    const bool wasTracking = tracking;
    // Cleared before the menu hears of the end, because that can run a button's action and change
    // the dialog.
    tracking = false;
    if (wasTracking) menu->onTouchEnded(touch, event);
}

void PauseDialog::onButton(engine::Ref* sender) {
    auto* item = dynamic_cast<engine::MenuItem*>(sender);
    if (!item) return;
    switch (item->getTag()) {
        case kButtonHome:
            // The button and the listener are switched off first, so a second press cannot leave
            // the level twice.
            item->setEnabled(false);
            if (touchListener) touchListener->setEnabled(false);
            RunScene::leaveToLevelMap(levelNum);
            break;
        case kButtonRestart:
            item->setEnabled(false);
            if (touchListener) touchListener->setEnabled(false);
            // This case does not call hide: taking the dialog down is left to the callback.
            if (restartCallback) restartCallback();
            break;
        case kButtonHelp:
            if (!tutorialWindow) {
                // Made on the first press and then reused; z-order 20 puts it above the bar at 5.
                tutorialWindow = TutorialWindow::create();
                if (tutorialWindow) addChild(tutorialWindow, 20);
            }
            if (!tutorialWindow) break;
            // A second press while the help plays puts the genie away; otherwise it says how a
            // run is played.
            if (tutorialWindow->isTutorialRunning()) {
                tutorialWindow->hide();
            } else {
                tutorialWindow->runPauseHelp(nullptr);
            }
            break;
        case kButtonClose:
            hide();
            break;
        default:
            break;
    }
}

void PauseDialog::hide() {
    if (hiding) return;
    // Stays set for the rest of the dialog's life, so the close button, back key and outside touch
    // together queue one closing.
    hiding = true;
    if (tutorialWindow) tutorialWindow->hide();
    if (dim) {
        // A hide within 0.1 s of entering would otherwise have the fade-in pulling the opacity the
        // other way.
        dim->stopAllActions();
        dim->runAction(engine::FadeTo::create(0.1f, 0));
    }
    if (menu) {
        menu->stopAllActions();
        menu->runAction(engine::FadeOut::create(0.1f));
    }
    float seconds = 0;
    if (menuBar) {
        menuBar->stopAllActions();
        menuBar->runAction(engine::Spawn::create(engine::FadeOut::create(0.1f),
                                                 engine::EaseBackOut::create(engine::ScaleTo::create(0.15f, 0.7f))));
        seconds = 0.15f;
    }
    // The wait matches the bar's 0.15 s shrink, the longest of the animations. closeCallback runs
    // while the dialog still has its parent; RemoveSelf follows as the next step.
    runAction(engine::Sequence::create(engine::DelayTime::create(seconds), engine::CallFunc::create([this]() {
                                           if (closeCallback) closeCallback();
                                       }),
                                       engine::RemoveSelf::create(true)));
}
