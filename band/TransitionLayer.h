#pragma once
// The loading cover shown while the game changes scenes: a full-screen picture above everything
// that swallows every touch while it is in the scene.

#include "engine/Layer.h"

namespace engine {
class EventListenerTouchOneByOne;
class Sprite;
}  // namespace engine

class TransitionLayer : public engine::Layer {
public:
    // Picture of the cover: "loading.png", or "loading_zh.png" under the language "zh".
    static const char* const kPicture;
    static const char* const kPictureZh;
    // Seconds of each of the cover's fades.
    static constexpr float kFadeDuration = 0.2f;
    // Local z-order taken on entry (above every other child of the scene).
    static constexpr int kZOrder = 999999;

    // Autoreleased; null when the layer cannot be initialised.
    static TransitionLayer* create();
    ~TransitionLayer() override;

    // On the scene being left: the cover fades in over 0.2 s.
    void fadeIn();
    // On the arriving scene: the cover shows at once, fades out over 0.2 s, then the layer removes
    // itself. May be called before the layer enters its scene: the fade then starts on entry.
    void fadeOut();

    void onEnter() override;
    void onExit() override;

    // The cover picture (null before entry or a fade, or when the picture cannot be loaded).
    engine::Sprite* cover() const { return _cover; }
    // The touch listener (null before entry or a fade); registered while the cover shows.
    engine::EventListenerTouchOneByOne* listener() const { return _listener; }

private:
    // Makes the cover and the listener when they are not made yet.
    void prepare();
    void registerListener();

    engine::Sprite* _cover = nullptr;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained
};
