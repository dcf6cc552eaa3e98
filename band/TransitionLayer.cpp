/*
 * Covers a scene change with a centred picture and a listener that swallows touches. Entry and
 * both fades go through prepare(), which builds whatever is missing, so they can come in any
 * order. Fading in leaves the layer in place, while fading out ends with the layer removing
 * itself.
 */
#include "band/TransitionLayer.h"

#include "Shared.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"

const char* const TransitionLayer::kPicture = "loading.png";
const char* const TransitionLayer::kPictureZh = "loading_zh.png";

TransitionLayer* TransitionLayer::create() {
    auto* layer = new TransitionLayer();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

TransitionLayer::~TransitionLayer() {
    if (_listener) {
        if (_listener->isRegistered() && getEventDispatcher()) getEventDispatcher()->removeEventListener(_listener);
        _listener->release();
    }
}

void TransitionLayer::prepare() {
    if (!_cover) {
        const char* picture = vq::Shared::langString == "zh" ? kPictureZh : kPicture;
        _cover = engine::Sprite::create(picture);
        if (_cover) {
            engine::SceneRunner* runner = engine::SceneRunner::getInstance();
            const engine::Vec2 origin = runner->getVisibleOrigin();
            const engine::Size size = runner->getVisibleSize();
            _cover->setPosition(engine::Vec2(origin.x + size.width / 2, origin.y + size.height / 2));
            // Starts transparent, so entering a scene shows nothing until one of the fades sets
            // the opacity.
            _cover->setOpacity(0);
            addChild(_cover);
        } else {
            // Without the picture the layer still blocks touches for the change.
            engine::logPrint(engine::LOG_WARN, "TransitionLayer", "no cover picture %s", picture);
        }
    }
    if (!_listener) {
        _listener = engine::EventListenerTouchOneByOne::create();
        // Nothing else keeps the listener while it is unregistered, so the layer holds a reference
        // until its destructor.
        _listener->retain();
        _listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
        _listener->setSwallowTouches(true);
    }
}

void TransitionLayer::registerListener() {
    // The check allows repeated fades without adding the listener twice.
    if (!_listener->isRegistered()) getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
}

void TransitionLayer::onEnter() {
    engine::Layer::onEnter();
    setLocalZOrder(kZOrder);
    prepare();
}

void TransitionLayer::onExit() {
    if (_listener && _listener->isRegistered()) getEventDispatcher()->removeEventListener(_listener);
    engine::Layer::onExit();
}

void TransitionLayer::fadeIn() {
    prepare();
    registerListener();
    if (_cover) {
        _cover->stopAllActions();
        _cover->runAction(engine::FadeIn::create(kFadeDuration));
    }
}

void TransitionLayer::fadeOut() {
    prepare();
    registerListener();
    if (_cover) {
        // Drops a fade-in still under way, which would change the opacity alongside the fade-out.
        _cover->stopAllActions();
        _cover->setOpacity(255);
        _cover->runAction(engine::FadeOut::create(kFadeDuration));
    }
    // Runs on the layer and not on the cover, so the layer leaves after 0.2 s and frees touches
    // even when the picture failed to load.
    runAction(engine::Sequence::create(engine::DelayTime::create(kFadeDuration), engine::RemoveSelf::create(true)));
}
