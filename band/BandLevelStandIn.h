#pragma once
// The band levels without their own class yet run on this stand-in: the base plus the touchable
// objects listed under "objects" in its level file.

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

// A new, not yet initialised layer of band level `level`: the level's own class where it has one,
// else the stand-in. The caller owns it (initialise, then autorelease or delete).
BandScene* newBandLevel(int level);
