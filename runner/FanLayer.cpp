/*
 * Keeps a row of sprites parked under the visible bottom edge and animates them for one cheer at a
 * time. onEnter builds the row, show queues one action sequence per fan, and _showing blocks a new
 * cheer until the first sequence to finish clears it.
 */
#include "runner/FanLayer.h"

#include <string>

#include "MathUtils.h"
#include "SoundsController.h"
#include "VisibleRect.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Sprite.h"

const char* const FanLayer::kShoutSound = "sounds/runner/sfx/fanshout.mp3";

FanLayer* FanLayer::create() {
    auto* layer = new FanLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

void FanLayer::onEnter() {
    engine::Layer::onEnter();
    // Leaving mid-cheer removes the fans with the steps that would clear the flag, so each entry
    // clears it.
    _showing = false;
    if (!_fanSprites.empty()) return;
    const engine::Rect visible = VisibleRect::getVisibleRect();
    for (float x = -kSpacing;; x += kSpacing) {
        const std::string picture = "runner/fans/fan" + std::to_string(Math::RandomRange(1, 8)) + ".png";
        engine::Sprite* fan = engine::Sprite::createOrEmpty(picture);
        fan->setAnchorPoint(engine::Vec2(0.5f, 0));
        fan->setPosition(engine::Vec2(visible.origin.x + x, visible.origin.y - fan->getContentSize().height));
        addChild(fan, Math::RandomRange(0, 4));
        _fanSprites.push_back(fan);
        // Tested after the fan is added, so the row overshoots the right edge: at a visible width
        // of 960 it runs from -60 to 1080, 20 fans.
        if (x > visible.size.width + kSpacing) break;
    }
}

void FanLayer::onExit() {
    for (engine::Sprite* fan : _fanSprites) fan->removeFromParent();
    _fanSprites.clear();
    engine::Layer::onExit();
}

void FanLayer::show() {
    if (_showing) return;
    _showing = true;
    runAction(engine::Sequence::create(engine::DelayTime::create(0.18f), engine::CallFunc::create([] {
        vq::SoundsController::playEffect(kShoutSound, false, 1.0f);
    })));
    for (engine::Sprite* fan : _fanSprites) {
        // A fan 100 high rises 60 from 100 below the edge, so its lower 40 stay hidden.
        const float lift = fan->getContentSize().height * 0.6f;
        std::vector<engine::FiniteTimeAction*> steps = {
            engine::DelayTime::create(Math::RandomRangeF(0, 0.2f)),
            engine::EaseBackIn::create(engine::MoveBy::create(0.2f, engine::Vec2(0, lift))),
            engine::DelayTime::create(0.1f)};
        for (int i = 0; i < 8; ++i) steps.push_back(engine::RotateTo::create(0.1f, i % 2 == 0 ? -5.0f : 5.0f));
        steps.push_back(engine::EaseBackIn::create(engine::MoveBy::create(0.3f, engine::Vec2(0, -lift))));
        steps.push_back(engine::CallFunc::create([this] { _showing = false; }));
        fan->runAction(engine::Sequence::create(steps));
    }
}
