#pragma once
// BandScenePicnic1: band level 5, the first picnic. On top of the base it adds a column of three
// marching ants that a touch on their area sets walking and singing together, a burping crow,
// three clouds, an accordion with its own loop, a muffin that plays Vazura's part and two pieces of
// cheese that are carried off to the right and brought back when touched. The picnic zooms out
// from enlarged backgrounds as the level appears. Main thread only.

#include <vector>

#include "band/BandScene.h"

class LoopingEffect;
class TouchableArea;
class TouchableEffect;

class BandScenePicnic1 : public BandScene {
  public:
    explicit BandScenePicnic1(int level) : BandScene(level) {}
    // Frees the ants list (the ants themselves belong to the scene graph).
    ~BandScenePicnic1() override;

    // The base's initialisation, then the level's objects; false when the base fails. Objects
    // whose animation cannot be made are logged and left out.
    bool init() override;
    // The base's entry, then the "grass.png" and "bg.png" backgrounds ease back to scale 1 in 2 s.
    void onEnter() override;
    // The base's leaving, then the ants list is emptied.
    void onExit() override;

    // The ants area's callback: every ant of the ants list steps its loop state together (no hit
    // test, no touch sound, no discovery count).
    void onAntsTouch();
    // A cheese's callback: unless its animation plays, it walks off to the right ("right"), turns
    // and walks back ("left"); the small one (node name "small") on a curve. Two sounds go with it.
    void onCheeseTouch(TouchableEffect* effect);

    const std::vector<LoopingEffect*>& getAnts() const { return _ants; }
    TouchableArea* getAntsArea() const { return _antsArea; }
    TouchableEffect* getCrow() const { return _crow; }
    const std::vector<TouchableEffect*>& getClouds() const { return _clouds; }
    LoopingEffect* getAccordion() const { return _accordion; }
    TouchableEffect* getMuffin() const { return _muffin; }
    TouchableEffect* getBigCheese() const { return _bigCheese; }
    TouchableEffect* getSmallCheese() const { return _smallCheese; }

  private:
    // Local z-order of the background `file` plus `k` (k alone when the level has no such file).
    int backgroundZ(const char* file, int k) const;

    std::vector<LoopingEffect*> _ants;
    TouchableEffect* _bigCheese = nullptr;
    TouchableEffect* _smallCheese = nullptr;
    // Further objects, kept for the tests and the level's own calls; all owned by the content node.
    TouchableArea* _antsArea = nullptr;
    TouchableEffect* _crow = nullptr;
    std::vector<TouchableEffect*> _clouds;
    LoopingEffect* _accordion = nullptr;
    TouchableEffect* _muffin = nullptr;
};
