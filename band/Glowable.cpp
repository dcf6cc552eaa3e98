/*
 * Holds one glow sprite and changes its visibility through opacity actions alone. createGlow has
 * to succeed first; until then the show, pulse and hide calls return at once.
 */
#include "band/Glowable.h"

#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Sprite.h"

Glowable::~Glowable() {
    if (_glow) _glow->release();
}

void Glowable::createGlow(engine::Node* parent, const std::string& picture, const engine::Vec2& position,
                          float scale, int zOrder) {
    // The new sprite is made before the old one is let go, so a failed call leaves the current
    // glow in place.
    engine::Sprite* glow = parent ? engine::Sprite::create(picture) : nullptr;
    if (!glow) {
        engine::logPrint(engine::LOG_ERROR, "Glowable", "no glow from \"%s\"", picture.c_str());
        return;
    }
    if (_glow) _glow->release();
    _glow = glow;
    _glow->retain();
    _glow->setOpacity(0);
    _glow->setPosition(position);
    _glow->setScale(scale);
    parent->addChild(_glow, zOrder);
}

void Glowable::showGlow() {
    if (!_glow) return;
    _glow->runAction(engine::FadeTo::create(0.2f, 255));
}

void Glowable::animGlow() {
    if (!_glow) return;
    _glow->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::FadeTo::create(0.6f, 100), engine::FadeTo::create(0.6f, 255))));
}

void Glowable::hideGlow() {
    if (!_glow) return;
    // The endless pulse has to go first, or it would keep writing the opacity against the
    // fade-out.
    _glow->stopAllActions();
    _glow->runAction(engine::FadeTo::create(0.1f, 0));
}
