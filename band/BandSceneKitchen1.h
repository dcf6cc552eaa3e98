#pragma once
// BandSceneKitchen1: band level 7, a kitchen. On top of the base it adds a kettle that plays
// Vazura's part, four singing glasses, a trombone that a touch on its corner brings out and sends
// back (its loop runs in the synchronised group from the start and is heard through a 400 Hz
// low-pass while the trombone is hidden) and a fridge whose opening frosts the screen corners.
// Main thread only.

#include <vector>

#include "band/BandScene.h"
#include "sound/SoundEngine.h"

namespace engine {
class Action;
class Sprite;
}  // namespace engine
namespace ZIR {
class Player;
}
class LoopingEffect;
class TouchableArea;
class TouchableEffect;

class BandSceneKitchen1 : public BandScene {
  public:
    explicit BandSceneKitchen1(int level);
    ~BandSceneKitchen1() override;

    // The base's level, then the scene objects. False only when the base fails; an object that
    // cannot be made is logged and left out.
    bool init() override;
    // The base's entry; the trombone loop joins the synchronised group and, 0.5 s later, is
    // muffled (the trombone starts hidden).
    void onEnter() override;

    // The trombone area's touch, ignored while the trombone is moving: a shown trombone is
    // muffled and goes down out of sight; a hidden one is heard clearly again and comes up. Each
    // way the trombone steps its loop state.
    void onTromboneAreaTouch();
    // The fridge area's touch, ignored while the fridge moves: a closed fridge opens ("open") and
    // the frost fades in at the corners; an open one closes ("close") and the frost fades away.
    void onFridgeAreaTouch();

    LoopingEffect* getTrombone() const { return _trombone; }
    bool isTromboneMoving() const { return _tromboneAction != nullptr; }
    const vq::SoundEngine::SoundFilter& getTromboneFilter() const { return _tromboneFilter; }
    int getTromboneSoundId() const { return _tromboneSoundId; }
    ZIR::Player* getFridge() const { return _fridge; }
    // Top-left, top-right, bottom-right, bottom-left (null where a picture was missing).
    const std::vector<engine::Sprite*>& getFrost() const { return _frost; }
    TouchableEffect* getKettle() const { return _kettle; }
    const std::vector<TouchableEffect*>& getGlasses() const { return _glasses; }
    TouchableArea* getTromboneArea() const { return _tromboneArea; }
    TouchableArea* getFridgeArea() const { return _fridgeArea; }

  private:
    // 0.5 s after entry: the filter on the trombone loop, unless the trombone is out by then.
    void muffleHiddenTrombone();
    // The end of a show or hide: the next touch is taken again.
    void tromboneMoved();

    LoopingEffect* _trombone = nullptr;
    engine::Action* _tromboneAction = nullptr;  // retained while it runs
    vq::SoundEngine::SoundFilter _tromboneFilter;
    int _tromboneSoundId = -1;
    ZIR::Player* _fridge = nullptr;
    std::vector<engine::Sprite*> _frost;
    // Further objects, kept for the tests; all owned by the content node.
    TouchableEffect* _kettle = nullptr;
    std::vector<TouchableEffect*> _glasses;
    TouchableArea* _tromboneArea = nullptr;
    TouchableArea* _fridgeArea = nullptr;
};
