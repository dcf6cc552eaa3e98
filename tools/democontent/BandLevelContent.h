#pragma once
// Demo content of the band levels: the common start of the level files (a background and two
// members; the levels' own writers replace or extend them), the band members' and Vazura's
// animations and calls, the members' shadow, the Next button's sparks, and a bell picture and
// sound in each level's folders.

#include <string>

#include "engine/Value.h"

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeBandLevelContent(const std::string& root, std::string& error);

// Level-file entries: a background picture at (x, y) with its z-order, and a band member on a
// track with its touch priority (the members' common volume, scale and z-order).
engine::Value backgroundEntry(const std::string& file, double x, double y, int zOrder);
engine::Value memberEntry(const std::string& audioFile, double x, double y, int priority);

}  // namespace democontent
