#pragma once
// BandSceneKitchen2: band level 8, a kitchen with a window. On top of the base it adds a mortar and
// a bottle that bring their own loops in and out, a toaster that plays Vazura's part, a swinging
// mask on the wall, and a window whose curtain hides three masks: touching the window draws the
// curtain aside and the masks dance to their own loop, which runs muted in the level's synchronised
// group until then; a second touch closes the curtain and stills them. Main thread only.

#include <vector>

#include "band/BandScene.h"

namespace engine {
class Sprite;
}
namespace ZIR {
class Player;
}
class Dingalidong;
class LoopingEffect;
class TouchableArea;
class TouchableEffect;

class BandSceneKitchen2 : public BandScene {
  public:
    explicit BandSceneKitchen2(int level) : BandScene(level) {}

    // The base's initialisation, then the level's objects and the masks' loop, queued in the
    // synchronised group; false when the base fails. Objects whose picture or animation cannot be
    // made are logged and left out.
    bool init() override;

    // The window area's callback: opens the window (curtain hidden, masks dancing, their loop at
    // full volume) or closes it again (curtain shown, masks paused, loop muted).
    void onWindowAreaTouch();
    bool isWindowOpen() const { return _windowOpen; }

    engine::Sprite* getCurtain() const { return _curtain; }
    const std::vector<ZIR::Player*>& getMasks() const { return _masks; }
    // Id of the masks' loop (-1 when it could not be queued).
    int getMasksSoundId() const { return _masksSoundId; }
    LoopingEffect* getMortar() const { return _mortar; }
    TouchableEffect* getToaster() const { return _toaster; }
    LoopingEffect* getBottle() const { return _bottle; }
    Dingalidong* getMask() const { return _mask; }
    TouchableArea* getWindowArea() const { return _windowArea; }

  private:
    // Local z-order of the background `file` plus `k` (k alone when the level has no such file).
    int backgroundZ(const char* file, int k) const;

    engine::Sprite* _curtain = nullptr;
    std::vector<ZIR::Player*> _masks;
    int _masksSoundId = -1;
    bool _windowOpen = false;
    // The level's touchable objects, owned by the content node.
    LoopingEffect* _mortar = nullptr;
    TouchableEffect* _toaster = nullptr;
    LoopingEffect* _bottle = nullptr;
    Dingalidong* _mask = nullptr;
    TouchableArea* _windowArea = nullptr;
};
