#pragma once
// The two room band levels. BandSceneRoom1 (level 9) is a child's room at night: Mrs. Moon with
// her own loop, three stars, a drawer, a toy train, a globe that shows another picture on every
// touch (one of them is Vazura) and a lamp that flickers on. BandSceneRoom2 (level 10, the last
// level) is a party room: a car, a drawer, a teddy bear with its own loop, a present with three
// surprises (one of them is Vazura), fairy lights that the singing member switches, and a disco
// ball that brings two fireflies with spotlights down. Both build on the band level base, which
// they call first. Main thread only.

#include <string>
#include <vector>

#include "band/BandScene.h"

namespace engine {
class Action;
class Node;
class Sprite;
}  // namespace engine
namespace ZIR {
class Player;
}
class LoopingEffect;
class TouchableArea;
class TouchableEffect;

class BandSceneRoom1 : public BandScene {
  public:
    explicit BandSceneRoom1(int level) : BandScene(level) {}

    // The base's entry, then the level's objects (once); Mrs. Moon joins the loop owners before
    // the synchronised start of the next frame. Objects whose picture or animation cannot be made
    // are logged and left out.
    void onEnter() override;

    // The globe area's callback: another globe picture than the current one bounces in; Vazura's
    // globe plays, ends Vazura's call and laughs after 0.75 s.
    void onGlobusAreaTouch();
    // The lamp area's callback: an unlit lamp flickers 0 to 3 times and stays on; a lit one goes
    // off.
    void onLampAreaTouch();

    const std::vector<engine::Node*>& getGlobePictures() const { return _globePictures; }
    engine::Node* getCurrentGlobePicture() const { return _currentGlobePicture; }
    ZIR::Player* getVazuraGlobe() const { return _vazuraGlobe; }
    engine::Sprite* getLampLight() const { return _lampLight; }
    LoopingEffect* getMoon() const { return _moon; }
    const std::vector<TouchableEffect*>& getStars() const { return _stars; }
    TouchableEffect* getDrawer() const { return _drawer; }
    TouchableEffect* getTrain() const { return _train; }
    TouchableArea* getGlobeArea() const { return _globeArea; }
    TouchableArea* getLampArea() const { return _lampArea; }

  private:
    void makeObjects();

    std::vector<engine::Node*> _globePictures;
    engine::Node* _currentGlobePicture = nullptr;
    engine::Sprite* _lampLight = nullptr;
    bool _made = false;
    // The level's objects, owned by the content node.
    ZIR::Player* _vazuraGlobe = nullptr;
    LoopingEffect* _moon = nullptr;
    std::vector<TouchableEffect*> _stars;
    TouchableEffect* _drawer = nullptr;
    TouchableEffect* _train = nullptr;
    TouchableArea* _globeArea = nullptr;
    TouchableArea* _lampArea = nullptr;
};

class BandSceneRoom2 : public BandScene {
  public:
    explicit BandSceneRoom2(int level) : BandScene(level) {}
    ~BandSceneRoom2() override;

    // The base's initialisation, then the members behind the blocks ("kostky.png"), the level's
    // objects and the lights switch on the member "voice"; false when the base fails. Objects
    // whose picture or animation cannot be made are logged and left out.
    bool init() override;

    // The present's callback: one of its three surprises, never the one shown last; surprise 0 is
    // Vazura, whose call then ends.
    void onPresentTouch(TouchableEffect* effect);
    // The "voice" member's callback: the fairy lights start blinking, or go dark.
    void switchLights(TouchableEffect* effect);
    // The disco area's callback: the fireflies come down with their spotlights and the disco dots
    // blink, or everything goes back; ignored while a firefly is still on its way.
    void onDiscoBallAreaTouch();

    bool isDiscoOn() const { return _discoOn; }
    bool hasDiscoAction() const { return _discoAction != nullptr; }
    bool areLightsOn() const { return _lightsOn; }
    // The surprise shown last (0 before the first).
    int getPresentChoice() const { return _presentChoice; }
    TouchableEffect* getFirefly1() const { return _firefly1; }
    TouchableEffect* getFirefly2() const { return _firefly2; }
    const std::vector<engine::Sprite*>& getDiscoDots() const { return _discoDots; }
    const std::vector<engine::Sprite*>& getLights() const { return _lights; }
    // The spotlights of the fireflies that exist, firefly 1's first.
    std::vector<engine::Sprite*> getSpotlights() const;
    TouchableEffect* getCar() const { return _car; }
    TouchableEffect* getPresent() const { return _present; }
    TouchableEffect* getDrawer() const { return _drawer; }
    LoopingEffect* getTeddyBear() const { return _teddyBear; }
    TouchableArea* getDiscoArea() const { return _discoArea; }

  private:
    int backgroundZ(const char* file, int k) const;
    // Holds `action` (retained) as the disco action, replacing none.
    void setDiscoAction(engine::Action* action);
    void clearDiscoAction();

    bool _discoOn = false;
    TouchableEffect* _firefly1 = nullptr;
    TouchableEffect* _firefly2 = nullptr;
    engine::Action* _discoAction = nullptr;  // retained
    std::vector<engine::Sprite*> _discoDots;
    bool _lightsOn = false;
    int _presentChoice = 0;
    std::vector<engine::Sprite*> _lights;
    // The level's further objects, owned by the content node.
    TouchableEffect* _car = nullptr;
    TouchableEffect* _present = nullptr;
    TouchableEffect* _drawer = nullptr;
    LoopingEffect* _teddyBear = nullptr;
    TouchableArea* _discoArea = nullptr;
};
