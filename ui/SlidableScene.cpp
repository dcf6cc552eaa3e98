/*
 * Turns one finger's sideways drag into movement of the content node, then lets it glide on and
 * slow down. A touch records the starting positions and restarts the clock, moves place the
 * content and measure its speed, and lifting the finger hands over to the per-frame update, which
 * also keeps the content in bounds. The drag state is mirrored in the stored "select_sliding"
 * flag. The nodes are made in init and dropped in onExit, so code that moves the content checks
 * for it first.
 */
#include "ui/SlidableScene.h"

#include <cmath>

#include "core/DataStorage.h"
#include "core/VisibleRect.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Touch.h"

namespace vq {

std::function<int64_t()> SlidableScene::clockForTesting;

engine::Scene* SlidableScene::scene() {
    SlidableScene* layer = create();
    if (!layer) return nullptr;
    engine::Scene* s = engine::Scene::create();
    if (!s) return nullptr;
    s->addChild(layer);
    return s;
}

SlidableScene* SlidableScene::create() {
    auto* layer = new SlidableScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool SlidableScene::init() {
    if (!engine::Layer::init()) return false;
    _contentNode = engine::Node::create();
    _overlayNode = engine::Node::create();
    addChild(_contentNode);
    addChild(_overlayNode);
    _gliding = false;
    _dragged = false;
    _clockStart = clockForTesting ? clockForTesting() : 0;
    _stopWatch.start();
    DataStorage::set("select_sliding", false, false);
    _leftBound = 0;
    const engine::Rect visible = VisibleRect::getVisibleRect();
    _contentWidth = visible.size.width;
    return true;
}

void SlidableScene::onEnter() {
    engine::Layer::onEnter();
    scheduleUpdate();
    engine::logPrint(engine::LOG_DEBUG, "vq", "slidable on enter");
    // The listener is made on entering because onExit removes it; the null check keeps a repeated
    // entry from registering a second one.
    if (!_listener && _eventDispatcher) {
        _listener = engine::EventListenerTouchAllAtOnce::create();
        _listener->onTouchesBegan = [this](const std::vector<engine::Touch*>& t, engine::Event* e) {
            onTouchesBegan(t, e);
        };
        _listener->onTouchesMoved = [this](const std::vector<engine::Touch*>& t, engine::Event* e) {
            onTouchesMoved(t, e);
        };
        _listener->onTouchesEnded = [this](const std::vector<engine::Touch*>& t, engine::Event* e) {
            onTouchesEnded(t, e);
        };
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_listener, this);
    }
}

void SlidableScene::onExit() {
    if (_contentNode) _contentNode->removeAllChildrenWithCleanup(true);
    if (_overlayNode) _overlayNode->removeAllChildrenWithCleanup(true);
    if (_listener && _eventDispatcher) _eventDispatcher->removeEventListener(_listener);
    _listener = nullptr;
    unscheduleUpdate();
    engine::logPrint(engine::LOG_DEBUG, "vq", "slidable on exit");
    engine::Layer::onExit();
    // The content and overlay nodes go last: the level map's leaving reads them until here.
    removeAllChildrenWithCleanup(true);
    _contentNode = nullptr;
    _overlayNode = nullptr;
}

// Counts from the last clock restart, in init or at a touch, so sample times are relative to the
// current touch.
int64_t SlidableScene::elapsedMs() const {
    if (clockForTesting) return clockForTesting() - _clockStart;
    return _stopWatch.getTime();
}

engine::Touch* SlidableScene::firstTouch(const std::vector<engine::Touch*>& touches) {
    for (engine::Touch* t : touches)
        if (t && t->getID() == 0) return t;
    return nullptr;
}

void SlidableScene::touchBegan(engine::Touch* touch) {
    if (!_contentNode) return;
    _touchStart = touch->getLocation();
    _contentStart = _contentNode->getPosition();
    _lastSampleX = _contentNode->getPositionX();
    _lastSampleTime = 0;
    _velocity = 0;
    _gliding = false;
    _touching = true;
    _clockStart = clockForTesting ? clockForTesting() : 0;
    _stopWatch.start();
}

void SlidableScene::onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event*) {
    if (engine::Touch* touch = firstTouch(touches)) touchBegan(touch);
}

void SlidableScene::onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event*) {
    engine::Touch* touch = firstTouch(touches);
    if (!touch || !_contentNode || !_touching) return;
    const engine::Vec2 location = touch->getLocation();
    _contentNode->setPositionX(_contentStart.x + (location.x - _touchStart.x));
    // The distance is cut to whole points: 150.9 is still a tap, 151 a drag. Once set, the flag
    // stays even if the finger comes back.
    if (std::abs(std::trunc(_touchStart.x - location.x)) > kDragThreshold) {
        _dragged = true;
        DataStorage::set("select_sliding", true, false);
    }
    const double now = static_cast<double>(elapsedMs());
    const float x = _contentNode->getPositionX();
    // Two samples in the same millisecond would divide by zero, so the earlier velocity stays. 8
    // points in 16 ms give 0.5 * 150 = 75, which is 0.15 of the finger's 500 points per second.
    if (now != _lastSampleTime) {
        _velocity = static_cast<float>((x - _lastSampleX) / (now - _lastSampleTime) * 150.0);
    }
    if (_velocity > kMaxVelocity) _velocity = kMaxVelocity;
    if (_velocity < -kMaxVelocity) _velocity = -kMaxVelocity;
    _lastSampleTime = now;
    _lastSampleX = x;
}

void SlidableScene::onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event*) {
    if (!firstTouch(touches) || !_touching) return;
    _touching = false;
    // A finger that rested before lifting has no velocity left: the last sample is stale.
    if (static_cast<double>(elapsedMs()) - _lastSampleTime > static_cast<double>(kRestMs)) _velocity = 0;
    // Gliding starts even at zero velocity: the next update then finds speed 0, clears the drag
    // flag and ends the glide.
    _gliding = true;
    _glideTime = 0;
}

void SlidableScene::update(float dt) {
    if (_gliding && _contentNode) {
        const double s = _velocity > 0 ? 1.0 : -1.0;
        // The velocity keeps its launch value and the slowing comes from the glide time, against
        // the direction of travel. From 700 the speed is 350 after 1 s, and the glide ends just
        // short of 2 s.
        const double speed = static_cast<double>(_velocity) - kDeceleration * _glideTime * s;
        _contentNode->setPositionX(static_cast<float>(_contentNode->getPositionX() + speed * dt));
        _glideTime += dt;
        const double a = std::abs(std::trunc(speed));
        if (a < kDragThreshold) {
            _dragged = false;
            DataStorage::set("select_sliding", false, false);
        }
        if (a <= 9) _gliding = false;
    }
    checkBounds();
}

void SlidableScene::checkBounds() {
    if (!_contentNode) return;
    const engine::Rect visible = VisibleRect::getVisibleRect();
    if (_contentNode->getPositionX() > _leftBound) {
        _contentNode->setPositionX(_leftBound);
        _velocity = 0;
        _glideTime = 0;
    }
    // Content 3000 wide with the visible right edge at 1024 can go down to x = -1976, where both
    // right edges meet. This clamp runs second, so it wins when the content is narrower than the
    // view.
    const float minX = visible.getMaxX() - _contentWidth;
    if (_contentNode->getPositionX() < minX) {
        _contentNode->setPositionX(minX);
        _velocity = 0;
        _glideTime = 0;
    }
}

}  // namespace vq
