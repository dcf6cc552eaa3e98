#pragma once

// Pressed and disabled looks of a picture for menu items: an overlay colour (r, g, b, a in 0..1)
// blended over the picture, or a desaturation by an amount in 0..1. Approximated with the
// sprite's colour (a multiply), which matches the overlay for dark overlays.

#include <string>

#include "engine/Sprite.h"

namespace vq {

// A sprite of `picture` (a file, or a sprite frame when `frame`); null when it cannot be read.
engine::Sprite* makePictureSprite(const std::string& picture, bool frame);
// The same picture with an overlay colour applied.
engine::Sprite* makeOverlaySprite(const std::string& picture, bool frame, float r, float g, float b, float a);
// The same picture desaturated by `amount`.
engine::Sprite* makeDesaturatedSprite(const std::string& picture, bool frame, float amount);

}  // namespace vq
