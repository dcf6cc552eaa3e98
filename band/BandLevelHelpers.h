#pragma once
// Small pieces the band level classes build their scenes from: z-orders relative to the named
// backgrounds, pictures and particle systems added to the content node, and the error line of an
// object that could not be made (the level goes on without it). Main thread only.

#include <optional>
#include <string>

#include "engine/Geometry.h"

namespace engine {
class Node;
class ParticleSystem;
class Sprite;
}  // namespace engine
class BandScene;

namespace bandlevel {

// Local z-order of `level`'s background `file` plus `k`; k alone (logged) when the level has no
// such background.
int backgroundZ(const BandScene* level, const std::string& file, int k = 0);

// Logs that `what` of `level` could not be made and is left out.
void logMissing(const BandScene* level, const std::string& what);

// A sprite of `picture` at `at` in `parent` at local z-order `z`; null (logged) when the picture
// cannot be loaded.
engine::Sprite* addPicture(const BandScene* level, engine::Node* parent, const std::string& picture,
                           const engine::Vec2& at, int z);

// The particle system of `file` at `at` in `parent`, at local z-order `z` or, without one, at the
// default order; null (logged) when the file cannot be read.
engine::ParticleSystem* addParticles(const BandScene* level, engine::Node* parent, const std::string& file,
                                     const engine::Vec2& at, std::optional<int> z = std::nullopt);

}  // namespace bandlevel
