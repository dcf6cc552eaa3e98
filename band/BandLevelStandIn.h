#pragma once
// The levels' own classes are not in the game yet: every band level runs on this stand-in, the
// base plus the touchable objects listed under "objects" in its level file.

#include "band/BandScene.h"

class BandLevelStandIn : public BandScene {
  public:
    explicit BandLevelStandIn(int level) : BandScene(level) {}
    // The base's initialisation, then one object per entry of "objects": "animation" makes a
    // looping toy (its loop "audioFile"), "picture" a bell (its touch "sound"), "width" and
    // "height" a touch area; each at the visible centre + ("x", "y"). Entries that cannot be made
    // are logged and left out.
    bool init() override;
};
