#pragma once
// Ready-made animations for the demo content and for tests that need a realistic file.

#include <string>

#include "zirwriter/ZirWriter.h"

namespace zirwriter {

struct BandMemberOptions {
    uint16_t size = 256;                    // canvas and box side, pixels
    RGBA body = RGBA(80, 160, 60, 255);     // main body colour
    RGBA accent = RGBA(230, 200, 40, 255);  // hat and instrument
    int framesPerPhase = 8;                 // frames of each of the three phases
    uint16_t fps = 24;
};

// A band member, drawn upright: frames 0 .. 3n-1 in three phases with the sequences
// "startPlaying" (phase 1), "playing" (phase 2, then its first frame again, so a loop comes round
// without a jump), "endPlaying" (phase 3, backwards) and "idle" (frame 0); the palettes "night"
// and "gold"; the visibility sets "noHat" (layer "hat" hidden) and "all"; a masked eye, a tinted
// and an untinted bitmap spanning their polygons, per-frame matrices and depth steps.
Animation bandMember(const BandMemberOptions& options = BandMemberOptions());

}  // namespace zirwriter
