/*
 * Adapts the toolkit's sliding level map to this game. Set-up derives the number of open levels
 * from the saved progress and hands it to the base class with the callbacks. Entering the scene
 * registers for keys, starts the music and the timed analytics event, and fades out a cover;
 * leaving undoes the registrations and reports the time spent. Remote-control focus uses a list of
 * level buttons that is filled on demand and a marker kept in the overlay, and pressing a button
 * discards both.
 */
#include "band/SelectLevelScene.h"

#include <algorithm>

#include "Debugger.h"
#include "Shared.h"
#include "VisibleRect.h"
#include "band/MenuScene.h"
#include "band/TransitionLayer.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/Sprite.h"
#include "engine/Scene.h"
#include "platform/VqLocalytics.h"
#include "ui/MMenu.h"

namespace {
constexpr float kFocusMoveSeconds = 0.1f;
constexpr int kFocusZ = 10000000;
}  // namespace

engine::Scene* SelectLevelScene::scene(const std::string& path, LevelCallback levelCallback,
                                       BackCallback backCallback) {
    // Must come before create, since init reads the finished count to decide how many levels to
    // open.
    if (vq::Debugger::flag2) vq::Shared::resetNumberOfFinishLevelTo(10, false);
    SelectLevelScene* map = create(path, std::move(levelCallback), std::move(backCallback));
    if (!map) return nullptr;
    engine::Scene* s = engine::Scene::create();
    if (!s) return nullptr;
    s->addChild(map);
    return s;
}

SelectLevelScene* SelectLevelScene::create(const std::string& path, LevelCallback levelCallback,
                                           BackCallback backCallback) {
    auto* map = new SelectLevelScene();
    if (!map->init(path, std::move(levelCallback), std::move(backCallback))) {
        engine::logPrint(engine::LOG_ERROR, "SelectLevelScene", "cannot set up the level map from %s", path.c_str());
        delete map;
        return nullptr;
    }
    map->autorelease();
    return map;
}

SelectLevelScene::~SelectLevelScene() {
    // Gives back the reference taken in setFocus when no press has released it already.
    if (_focus) _focus->release();
}

bool SelectLevelScene::init(const std::string& path, LevelCallback levelCallback, BackCallback backCallback) {
    // The level after the last finished one is open too: with 10 levels and 3 finished, min(10, 4)
    // = 4 are open; with all 10 finished, min(10, 11) stays at 10.
    const int open = std::min(vq::Shared::getNumberOfLevelsCount(false), vq::Shared::getNumberOfFinishedLevel(false) + 1);
    // The clamp to 0 matters because a negative count cast to unsigned would become a huge number
    // of open levels.
    if (!vq::SelectLevelScene::init(path, static_cast<unsigned>(std::max(open, 0)), std::move(levelCallback),
                                    std::move(backCallback)))
        return false;
    if (_focus) {
        _focus->release();
        _focus = nullptr;
    }
    return true;
}

void SelectLevelScene::onEnter() {
    vq::SelectLevelScene::onEnter();
    vq::BackKeyController::shared()->addDelegate(this, 0);
    vq::KeyController::shared()->addDelegate(this, 0);
    MenuScene::playBgMusic();
    vq::VqLocalytics::screenFlow("Level Select Screen");
    // Starts the timing that onExit ends and reports as the duration.
    vq::VqLocalytics::runTimeEvent();
    if (TransitionLayer* cover = TransitionLayer::create()) {
        addChild(cover);
        cover->fadeOut();
    }
}

void SelectLevelScene::onEnterTransitionDidFinish() {
    vq::SelectLevelScene::onEnterTransitionDidFinish();
    vq::KeyController::shared()->addDelegate(this, 0);
}

void SelectLevelScene::onExitTransitionDidStart() {
    vq::SelectLevelScene::onExitTransitionDidStart();
    // Buttons and remote keys go dead as soon as the leaving transition starts, while the back key
    // stays registered until onExit.
    setMenuEnabled(false);
    if (vq::KeyController* keys = vq::KeyController::instanceOrNull()) keys->removeDelegate(this);
}

void SelectLevelScene::onExit() {
    vq::SelectLevelScene::onExit();
    if (vq::BackKeyController* keys = vq::BackKeyController::instanceOrNull()) keys->removeDelegate(this);
    if (vq::KeyController* keys = vq::KeyController::instanceOrNull()) keys->removeDelegate(this);
    vq::VqLocalytics::tagEvent("Level Select Screen", "Duration", vq::VqLocalytics::endTimeEvent());
}

bool SelectLevelScene::keyPressed(int) { return false; }

bool SelectLevelScene::backPressed() {
    backButtonCallback();
    return true;
}

void SelectLevelScene::fillFocusList() {
    _focusList.clear();
    if (!_levelMenu) return;
    // Only children with a positive tag count as level buttons. Sorting by tag makes index 0 the
    // lowest level whatever order the children are stored in.
    for (engine::Node* child : _levelMenu->getChildren())
        if (child->getTag() > 0) _focusList.push_back(child);
    std::sort(_focusList.begin(), _focusList.end(),
              [](engine::Node* a, engine::Node* b) { return a->getTag() < b->getTag(); });
}

void SelectLevelScene::setFocus(int index) {
    if (_focusList.empty()) fillFocusList();
    if (index < 0 || static_cast<size_t>(index) >= _focusList.size()) return;
    engine::Node* button = _focusList[static_cast<size_t>(index)];
    // Scroll so the button is in view, inside the map's bounds.
    const engine::Rect visible = VisibleRect::getVisibleRect();
    const float x = button->convertToWorldSpaceAR(engine::Vec2::ZERO).x;
    // Only the horizontal position is tested, and a button already in view leaves the map where it
    // is.
    if (x < visible.getMinX() || x > visible.getMaxX()) {
        // Puts the button at the visible centre: with a centre of 512 and a buttonContentX of 1500
        // the content moves to x = -988. checkBounds then corrects positions beyond the map's
        // ends, so the outermost buttons may end up off centre.
        _contentNode->setPositionX(visible.getMidX() - buttonContentX(button));
        checkBounds();
    }
    if (!_focus) {
        _focus = vq::KeyController::createFocus();
        if (!_focus) return;
        _focus->retain();
        _overlayNode->addChild(_focus, kFocusZ);
    }
    // Worked out after the scroll, because scrolling changes the button's world position.
    const engine::Vec2 target = _overlayNode->convertToNodeSpace(button->convertToWorldSpaceAR(engine::Vec2::ZERO));
    _focus->stopAllActions();
    _focus->runAction(engine::MoveTo::create(kFocusMoveSeconds, target));
}

void SelectLevelScene::simulatePressButton(int index) {
    if (_focusList.empty()) fillFocusList();
    if (index < 0 || static_cast<size_t>(index) >= _focusList.size()) return;
    auto* item = dynamic_cast<engine::MenuItem*>(_focusList[static_cast<size_t>(index)]);
    // A rejected press returns before the clean-up, so marker and list stay usable.
    if (!item || !item->isEnabled()) return;
    // Marker and list go before activate, since the button's callback may leave this scene. The
    // item pointer was taken out of the list beforehand, and the next focus call fills the list
    // again.
    if (_focus) {
        _focus->removeFromParent();
        _focus->release();
        _focus = nullptr;
    }
    _focusList.clear();
    item->activate();
}
