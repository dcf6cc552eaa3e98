/*
 * Looks up and adds the small scene parts that the band levels share. Each adder makes its object,
 * logs and returns null if that fails, and otherwise hands it to the parent node, so callers must
 * test the result before using it.
 */
#include "band/BandLevelHelpers.h"

#include "band/BandScene.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"

namespace bandlevel {

namespace {
const char* const kTag = "BandLevel";
}

int backgroundZ(const BandScene* level, const std::string& file, int k) {
    engine::Sprite* sprite = level->getBackground(file);
    // A missing background is no reason to stop: with k = 2 the result is then just 2, while a
    // background at order 10 gives 12.
    if (!sprite) {
        engine::logPrint(engine::LOG_ERROR, kTag, "level %d: no background \"%s\"", level->getLevelNum(),
                         file.c_str());
        return k;
    }
    return sprite->getLocalZOrder() + k;
}

void logMissing(const BandScene* level, const std::string& what) {
    engine::logPrint(engine::LOG_ERROR, kTag, "level %d: %s not made; left out", level->getLevelNum(),
                     what.c_str());
}

engine::Sprite* addPicture(const BandScene* level, engine::Node* parent, const std::string& picture,
                           const engine::Vec2& at, int z) {
    engine::Sprite* sprite = engine::Sprite::create(picture);
    if (!sprite) {
        logMissing(level, "picture \"" + picture + "\"");
        return nullptr;
    }
    sprite->setPosition(at);
    parent->addChild(sprite, z);
    return sprite;
}

engine::ParticleSystem* addParticles(const BandScene* level, engine::Node* parent, const std::string& file,
                                     const engine::Vec2& at, std::optional<int> z) {
    engine::ParticleSystem* particles = engine::ParticleSystem::create(file);
    if (!particles) {
        logMissing(level, "particle system \"" + file + "\"");
        return nullptr;
    }
    particles->setPosition(at);
    // Tests whether an order was given, not its value, so an explicit 0 is passed on like any
    // other number.
    if (z)
        parent->addChild(particles, *z);
    else
        parent->addChild(particles);
    return particles;
}

}  // namespace bandlevel
