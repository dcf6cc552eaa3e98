#pragma once
// BandScenePicnic2: band level 6, a picnic with a birthday cake. On top of the base it adds flags
// that flutter with a sound, a cake that brings its own loop in and out with matching sounds,
// smoke, a glass, three clouds and the level's Vazura: a dancing toilet in a picnic basket that
// rises out of it while its loop plays and sinks back when it ends. Main thread only.

#include <vector>

#include "band/BandScene.h"

namespace engine {
class Sprite;
}
class LoopingEffect;
class TouchableEffect;
class YATouchableSprite;

class BandScenePicnic2 : public BandScene {
  public:
    explicit BandScenePicnic2(int level) : BandScene(level) {}

    // The base's level, then the scene objects. False only when the base fails; an object that
    // cannot be made is logged and left out.
    bool init() override;

    // The dancing toilet's touch, called with its loop state before the touch steps it: starting
    // or looping, it sinks back into the basket; off or ending, it rises out of it. Vazura's
    // repeating sound ends.
    virtual void onVazuraTouch(engine::Node* node);
    // The cake's touch, called before its loop state steps: "cake-on.mp3" when it is about to
    // start, "cake-off.mp3" when it is about to end.
    void onCakeTouch(TouchableEffect* cake);

    YATouchableSprite* getFlags() const { return _flags; }
    LoopingEffect* getCake() const { return _cake; }
    TouchableEffect* getSmoke() const { return _smoke; }
    TouchableEffect* getGlass() const { return _glass; }
    LoopingEffect* getDancingToilet() const { return _dancingToilet; }
    engine::Sprite* getBasketBack() const { return _basketBack; }
    engine::Sprite* getBasketFront() const { return _basketFront; }
    const std::vector<TouchableEffect*>& getClouds() const { return _clouds; }

  private:
    LoopingEffect* _dancingToilet = nullptr;
    // Further objects, kept for the tests; all owned by the content node.
    YATouchableSprite* _flags = nullptr;
    LoopingEffect* _cake = nullptr;
    TouchableEffect* _smoke = nullptr;
    TouchableEffect* _glass = nullptr;
    engine::Sprite* _basketBack = nullptr;
    engine::Sprite* _basketFront = nullptr;
    std::vector<TouchableEffect*> _clouds;
};
