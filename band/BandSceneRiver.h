#pragma once
// The two river levels on the band level base. BandSceneRiver1 (band level 3): a river bank by day
// and by night; the sun and moon in the sky switch between them, and night makes the crickets
// heard. BandSceneRiver2 (band level 4): a river with an underwater view, whose Vazura, a dancing
// toilet, hides behind bushes and a flower that jump aside while it dances. Main thread only.

#include <vector>

#include "band/BandScene.h"

namespace engine {
class ParticleSystem;
class Sprite;
}  // namespace engine
namespace ZIR {
class Player;
}
class Dingalidong;
class LoopingEffect;
class TouchableArea;
class TouchableEffect;
class TrumpetFish;

class BandSceneRiver1 : public BandScene {
  public:
    explicit BandSceneRiver1(int level) : BandScene(level) {}
    // Stops the crickets (also when the level was made but never shown).
    ~BandSceneRiver1() override;

    // The base's level, then the members step left, the night is set aside (moon below its place,
    // night sky transparent) and the scene objects are made; the crickets start looping, silent.
    // False only when the base fails; an object that cannot be made is logged and left out.
    bool init() override;
    // The base's entry, then the foregrounds' zoom and swing and the waterfalls.
    void onEnter() override;
    // Stops the crickets, then the base's leaving.
    void onExit() override;

    // The sky area's touch: day becomes night or night day (sun and moon set and rise, the skies
    // cross-fade, the crickets are heard at night); one switch at a time, each lasting 1 s.
    void onMoonSunTouch();
    // The end of a switch.
    void onMoonSunActionDone();

    bool isDay() const { return _day; }
    bool isSwitching() const { return _switching; }
    int getCricketEffectId() const { return _cricketEffectId; }
    LoopingEffect* getReed() const { return _reed; }
    LoopingEffect* getSnail() const { return _snail; }
    ZIR::Player* getWaterfall1() const { return _waterfall1; }
    ZIR::Player* getWaterfall2() const { return _waterfall2; }
    TouchableEffect* getBellMushrooms() const { return _bellMushrooms; }
    const std::vector<TouchableEffect*>& getLanterns() const { return _lanterns; }
    TouchableEffect* getToilet() const { return _toilet; }
    TouchableArea* getSkyArea() const { return _skyArea; }
    engine::ParticleSystem* getBlossom() const { return _blossom; }
    engine::ParticleSystem* getLeaves() const { return _leaves; }

  private:
    int _cricketEffectId = -1;
    LoopingEffect* _reed = nullptr;
    LoopingEffect* _snail = nullptr;
    ZIR::Player* _waterfall1 = nullptr;
    ZIR::Player* _waterfall2 = nullptr;
    TouchableEffect* _bellMushrooms = nullptr;
    std::vector<TouchableEffect*> _lanterns;
    TouchableEffect* _toilet = nullptr;
    TouchableArea* _skyArea = nullptr;
    engine::ParticleSystem* _blossom = nullptr;
    engine::ParticleSystem* _leaves = nullptr;
    bool _day = true;
    bool _switching = false;
};

class BandSceneRiver2 : public BandScene {
  public:
    explicit BandSceneRiver2(int level) : BandScene(level) {}

    // The base's level, then the scene objects. False only when the base fails; an object that
    // cannot be made is logged and left out.
    bool init() override;
    // The base's entry, then the background's zoom and the foreground's swing.
    void onEnter() override;

    // The dancing toilet's touch: unless it already dances, the bushes jump aside, the flower
    // turns and shrinks away, and Vazura's repeating sound ends.
    virtual void onVazuraTouch(engine::Node* node);
    // Frame 55 of the dance: the bushes and the flower come back; the toilet takes touches again
    // once the first bush is back.
    void onVazuraEnd();
    // Stores whether Vazura dances; the dancing toilet takes no touch meanwhile.
    void setVazuraPlaying(bool playing);

    bool isVazuraPlaying() const { return _vazuraPlaying; }
    TouchableEffect* getCrayfish() const { return _crayfish; }
    TouchableEffect* getClam() const { return _clam; }
    TrumpetFish* getTrumpetFish() const { return _trumpetFish; }
    TouchableEffect* getWaterLily() const { return _waterLily; }
    TouchableEffect* getDancingToilet() const { return _dancingToilet; }
    // Bushes 1 to 4 (null where a picture was missing).
    const std::vector<engine::Sprite*>& getBushes() const { return _bushes; }
    engine::Sprite* getFlower() const { return _flower; }
    Dingalidong* getFlowers() const { return _flowers; }
    const std::vector<engine::ParticleSystem*>& getBubbles() const { return _bubbles; }

  private:
    TouchableEffect* _crayfish = nullptr;
    TouchableEffect* _clam = nullptr;
    TouchableEffect* _waterLily = nullptr;
    TouchableEffect* _dancingToilet = nullptr;
    TrumpetFish* _trumpetFish = nullptr;
    std::vector<engine::Sprite*> _bushes;
    engine::Sprite* _flower = nullptr;
    Dingalidong* _flowers = nullptr;
    std::vector<engine::ParticleSystem*> _bubbles;
    bool _vazuraPlaying = false;
};
