/*
 * Builds tappable sprites and runs their callback as soon as a touch begins on them, not when it
 * is lifted. Every factory passes through finish, which settles ownership and stores the callback.
 * The touch listener exists between onEnter and onExit; it calls touchBegan, which tests the point
 * and runs the callback.
 */
#include "ui/ClickableSprite.h"

#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Touch.h"

namespace vq {

// Takes over the raw sprite: on failure it is deleted here, so a factory must not touch it after
// this call.
ClickableSprite* ClickableSprite::finish(ClickableSprite* sprite, bool ok, ClickCallback callback) {
    if (!ok) {
        delete sprite;
        return nullptr;
    }
    sprite->_click = std::move(callback);
    sprite->autorelease();
    return sprite;
}

ClickableSprite* ClickableSprite::create() {
    auto* s = new ClickableSprite();
    return finish(s, s->init(), nullptr);
}

ClickableSprite* ClickableSprite::create(const std::string& file, ClickCallback callback) {
    auto* s = new ClickableSprite();
    return finish(s, s->initWithFile(file), std::move(callback));
}

ClickableSprite* ClickableSprite::createWithFrameName(const std::string& frameName, ClickCallback callback) {
    auto* s = new ClickableSprite();
    engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    // A missing frame stops at the &&, so the init call is not made and finish deletes the sprite.
    return finish(s, frame && s->initWithSpriteFrame(frame), std::move(callback));
}

ClickableSprite* ClickableSprite::createWithTexture(engine::Texture2D* texture, ClickCallback callback) {
    auto* s = new ClickableSprite();
    return finish(s, texture && s->initWithTexture(texture), std::move(callback));
}

ClickableSprite* ClickableSprite::createWithNode(engine::Node* node, ClickCallback callback) {
    auto* s = new ClickableSprite();
    const bool ok = node && s->init();
    if (ok) {
        s->setContentSize(node->getContentSize());
        s->addChild(node);
    }
    return finish(s, ok, std::move(callback));
}

// Matters when the sprite dies without onExit having run: the listener's lambda holds a bare this
// and must not stay registered.
ClickableSprite::~ClickableSprite() {
    if (_listener) {
        _eventDispatcher->removeEventListener(_listener);
        _listener->release();
    }
}

void ClickableSprite::addMask(engine::Node* picture) {
    if (!picture) return;
    picture->setAnchorPoint(engine::Vec2::ZERO);
    picture->setPosition(0, 0);
    addChild(picture);
}

void ClickableSprite::addMask(const std::string& file) {
    addMask(engine::Sprite::create(file));
}

void ClickableSprite::setTouchPriority(int priority) {
    _touchPriority = priority;
    if (_listener) _eventDispatcher->setPriority(_listener, priority);
}

// Without a callback the touch is refused and left to other listeners. A true result claims it,
// which is what brings the ended and cancelled calls here.
bool ClickableSprite::touchBegan(engine::Touch* touch) {
    if (!touch || !_click) return false;
    // The view location with y flipped against the design height.
    const engine::Vec2 view = touch->getLocationInView();
    // The flip turns a view y of 0 (top) into DESIGN_HEIGHT, since node space counts upwards.
    const engine::Vec2 p = convertToNodeSpace(engine::Vec2(view.x, engine::GLView::DESIGN_HEIGHT - view.y));
    const engine::Rect box = getBoundingBox();
    if (!engine::Rect(0, 0, box.size.width, box.size.height).containsPoint(p)) return false;
    _click(this);
    return true;
}

void ClickableSprite::onEnter() {
    engine::Sprite::onEnter();
    if (_listener) return;
    _listener = engine::EventListenerTouchOneByOne::create();
    _listener->retain();
    _listener->onTouchBegan = [this](engine::Touch* t, engine::Event*) { return touchBegan(t); };
    _listener->onTouchEnded = [](engine::Touch*, engine::Event*) {
        engine::logPrint(engine::LOG_DEBUG, "ClickableSprite", "ClickableSprite ended");
    };
    _listener->onTouchCancelled = [](engine::Touch*, engine::Event*) {
        engine::logPrint(engine::LOG_DEBUG, "ClickableSprite", "ClickableSprite cancelled");
    };
    _eventDispatcher->addEventListenerWithFixedPriority(_listener, _touchPriority);
}

// Clearing the pointer lets the next onEnter register a new listener, which then takes the current
// _touchPriority.
void ClickableSprite::onExit() {
    if (_listener) {
        _eventDispatcher->removeEventListener(_listener);
        _listener->release();
        _listener = nullptr;
    }
    engine::Sprite::onExit();
}

}  // namespace vq
