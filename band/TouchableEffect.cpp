/*
 * Makes an animation player react to touches with a sound, playback, a one-time counter and a
 * callback. While on screen it holds a fixed-priority listener; touches pass visibility and hit
 * tests in touchBegan before react, whereas simulateTouchBegan calls react directly. The two
 * helpers at the top are shared with TouchableArea.
 */
#include "band/TouchableEffect.h"

#include <cstdlib>

#include "DataStorage.h"
#include "SoundsController.h"
#include "engine/DrawNode.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Touch.h"

namespace {
const char* const kTag = "TouchableEffect";
}

void raiseMemoryCounter(const std::string& key) {
    vq::DataStorage::set(key, vq::DataStorage::get(key, false, 0) + 1, false);
}

bool isShownOnScreen(const engine::Node* node) {
    // Walks up to the root because a node's own flag says nothing about a hidden parent. A null
    // node counts as shown, and the position on the screen is not considered.
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

TouchableEffect* TouchableEffect::create(const std::string& path, float quality) {
    auto* effect = new TouchableEffect();
    if (!effect->init(path, quality)) {
        delete effect;
        return nullptr;
    }
    effect->autorelease();
    return effect;
}

TouchableEffect::~TouchableEffect() {
    unregisterListener();
    // The outline hangs in the scene, not under this node, so it has to be removed by hand if
    // onExit has not done so.
    if (_debugNode) {
        _debugNode->removeFromParent();
        _debugNode->release();
    }
}

bool TouchableEffect::init(const std::string& path, float quality) {
    return ZIR::Player::init(path, quality);
}

void TouchableEffect::setTouchPriority(int priority) {
    if (priority == _touchPriority) return;
    if (priority == 0) {
        engine::logPrint(engine::LOG_ERROR, kTag, "touch priority 0 refused for \"%s\"; keeping %d",
                         getName().c_str(), _touchPriority);
        return;
    }
    _touchPriority = priority;
    // Without a running listener the value is just stored, and registerListener passes it on at
    // the next entry.
    if (_listener && isRunning() && getEventDispatcher())
        getEventDispatcher()->setPriority(_listener, priority);
}

void TouchableEffect::setFpsOnSpeed(float fps) {
    setFps(fps);
}

void TouchableEffect::setEndOnFirstFrameEnabled(bool on) {
    if (on == _endOnFirstFrameEnabled) return;
    _endOnFirstFrameEnabled = on;
    if (on) {
        // Emptied first, so switching on again does not add to the old ranges.
        _endOnFirstFrameSet.clear();
        const uint32_t count = getFramesCount();
        // With 24 frames the set is 0 to 23 followed by 0 to 0, which brings the animation back to
        // its first frame. The test for zero frames keeps the unsigned count - 1 from wrapping to
        // a huge number.
        _endOnFirstFrameSet.addPart(ZIR::AnimRange{0, count > 0 ? count - 1 : 0});
        _endOnFirstFrameSet.addPart(ZIR::AnimRange{0, 0});
        // The player receives the address of a member, so the set has to stay in place while it is
        // in use.
        setAnimSet(&_endOnFirstFrameSet);
    } else {
        setAnimSet(static_cast<ZIR::AnimSet*>(nullptr));
    }
}

bool TouchableEffect::hitTest(engine::Touch* touch) const {
    if (_touchRects.empty()) {
        // The node's own space, so that a scaled or moved parent keeps the bounds where they show.
        const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
        return engine::Rect(0, 0, getContentSize().width, getContentSize().height).containsPoint(p);
    }
    // The explicit rectangles are compared in world coordinates, so unlike the content bounds they
    // do not follow the node when it moves or scales.
    const engine::Vec2 p = touch->getLocation();
    for (const engine::Rect& r : _touchRects)
        if (r.containsPoint(p)) return true;
    return false;
}

bool TouchableEffect::react() {
    // Tested again here because simulateTouchBegan skips touchBegan.
    if (!_touchEnabled) return false;
    // Returning false leaves the touch unclaimed, so it can go on to other listeners even though
    // this one swallows what it takes.
    if (_lockedWhilePlaying && isPlaying()) return false;
    hideGlow();
    if (!_touchSounds.empty()) {
        // lrand48 is not negative, so the remainder is a valid index; the test for an empty list
        // also prevents a division by zero.
        const std::string& file = _touchSounds[size_t(lrand48()) % _touchSounds.size()];
        _touchSoundId = vq::SoundsController::playEffect(file.c_str(), false, 1.0f);
    }
    if (_autoPlay) play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    if (!_counted) {
        _counted = true;
        raiseMemoryCounter("easterEggsClicked");
    }
    // Called last, so the callback finds the sound and the animation already started and may
    // change them.
    if (_touchCallback) _touchCallback(this);
    return true;
}

bool TouchableEffect::touchBegan(engine::Touch* touch, engine::Event*) {
    // The null test must come before hitTest, which uses the touch unchecked.
    if (!_touchEnabled || !touch || !isShownOnScreen(this) || !hitTest(touch)) return false;
    return react();
}

bool TouchableEffect::simulateTouchBegan() {
    return react();
}

void TouchableEffect::registerListener() {
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (_listener || !dispatcher) return;
    _listener = engine::EventListenerTouchOneByOne::create();
    _listener->retain();
    _listener->setSwallowTouches(true);
    _listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return touchBegan(t, e); };
    dispatcher->addEventListenerWithFixedPriority(_listener, _touchPriority);
}

void TouchableEffect::unregisterListener() {
    if (!_listener) return;
    if (engine::EventDispatcher* dispatcher = getEventDispatcher())
        dispatcher->removeEventListener(_listener);
    _listener->release();
    _listener = nullptr;
}

void TouchableEffect::onEnter() {
    ZIR::Player::onEnter();
    // Read again on each entry, after the base class has entered, so it holds the rate at that
    // moment rather than the rate at creation.
    _originalFps = getFps();
    registerListener();
    if (_debugDraw && !_debugNode) {
        engine::SceneRunner* runner = engine::SceneRunner::getInstance();
        engine::Scene* scene = runner ? runner->getRunningScene() : nullptr;
        if (scene) {
            _debugNode = engine::DrawNode::create(2);
            _debugNode->retain();
            const engine::Color4F red(1, 0, 0, 1);
            if (_touchRects.empty()) {
                // The bounding box is in the parent's space while the outline is drawn in the
                // scene, so both corners are converted to world coordinates. The explicit
                // rectangles below are already in that space.
                const engine::Rect box = getBoundingBox();
                const engine::Vec2 a =
                    getParent() ? getParent()->convertToWorldSpace(box.origin) : box.origin;
                const engine::Vec2 b = getParent()
                                           ? getParent()->convertToWorldSpace(
                                                 box.origin + engine::Vec2(box.size.width, box.size.height))
                                           : box.origin + engine::Vec2(box.size.width, box.size.height);
                _debugNode->drawRect(a, b, red);
            } else {
                for (const engine::Rect& r : _touchRects)
                    _debugNode->drawRect(r.origin, r.origin + engine::Vec2(r.size.width, r.size.height), red);
            }
            scene->addChild(_debugNode);
        }
    }
}

void TouchableEffect::onExit() {
    unregisterListener();
    // A negative id means there is no sound to stop and must not reach the unsigned cast.
    if (_touchSoundId >= 0) vq::SoundsController::shared()->stopEffect(unsigned(_touchSoundId));
    if (_debugNode) {
        _debugNode->removeFromParent();
        _debugNode->release();
        // Nulled so that the destructor does not release it again and a later onEnter can draw a
        // fresh outline.
        _debugNode = nullptr;
    }
    ZIR::Player::onExit();
}
