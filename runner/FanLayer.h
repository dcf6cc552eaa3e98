#pragma once
// A row of cheering fans just below the screen's bottom edge that jump up, sway and duck away
// again when a band member joins the run.

#include <vector>

#include "engine/Layer.h"

namespace engine {
class Sprite;
}

class FanLayer : public engine::Layer {
public:
    static const char* const kShoutSound;  // "sounds/runner/sfx/fanshout.mp3"
    // Horizontal distance between two fans.
    static constexpr float kSpacing = 60;

    // Autoreleased; null when the layer cannot be initialised.
    static FanLayer* create();

    // Builds the row: a random fan picture every 60 from x -60 up to the first x beyond the visible
    // width + 60, anchored at its bottom centre one picture height below the visible bottom, each
    // at a random z-order 0 to 4.
    void onEnter() override;
    // Removes the row (a later entry builds a new one).
    void onExit() override;

    // One cheer; ignored while one runs. The shout plays after 0.18 s; each fan, after its own
    // random wait up to 0.2 s, jumps up by 0.6 x its height, sways and ducks back down. The cheer
    // counts as over when the first fan is back.
    void show();
    bool isShowing() const { return _showing; }

    const std::vector<engine::Sprite*>& getFanSprites() const { return _fanSprites; }

private:
    std::vector<engine::Sprite*> _fanSprites;
    bool _showing = false;
};
