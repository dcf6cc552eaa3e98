/*
 * Builds menu-item sprites whose pressed or disabled look comes from tinting the picture; both
 * tinted forms start from `makePictureSprite` and pass on its null when the picture is missing.
 */
#include "ui/BlendLook.h"

#include <algorithm>

#include "engine/Log.h"

namespace vq {

namespace {
// Clamps first, since converting an out-of-range float to uint8_t is undefined; adding 0.5 rounds
// to nearest, so 0.5 gives 128.
uint8_t channel(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}  // namespace

engine::Sprite* makePictureSprite(const std::string& picture, bool frame) {
    engine::Sprite* sprite = frame ? engine::Sprite::createWithSpriteFrameName(picture) : engine::Sprite::create(picture);
    if (!sprite) engine::logPrint(engine::LOG_ERROR, "vq", "picture missing: %s", picture.c_str());
    return sprite;
}

// A black overlay with `a` 0.5 gives 1 - 0.5 + 0 = 0.5 per channel, a tint of 128.
engine::Sprite* makeOverlaySprite(const std::string& picture, bool frame, float r, float g, float b, float a) {
    engine::Sprite* sprite = makePictureSprite(picture, frame);
    if (!sprite) return nullptr;
    // Overlay over white-ish content: mix of the picture (1 - a) and the overlay colour (a).
    sprite->setColor(engine::Color3B(channel(1 - a + a * r), channel(1 - a + a * g), channel(1 - a + a * b)));
    return sprite;
}

engine::Sprite* makeDesaturatedSprite(const std::string& picture, bool frame, float amount) {
    engine::Sprite* sprite = makePictureSprite(picture, frame);
    if (!sprite) return nullptr;
    const float v = 1.0f - 0.4f * std::clamp(amount, 0.0f, 1.0f);
    sprite->setColor(engine::Color3B(channel(v), channel(v), channel(v)));
    sprite->setOpacity(channel(1.0f - 0.3f * amount));
    return sprite;
}

}  // namespace vq
