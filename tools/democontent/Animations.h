#pragma once
// The demo animations: band members made by the ".zir" writer, under "animations/". Each has the
// sequences "idle", "startPlaying", "playing" and "endPlaying", the palettes "night" and "gold"
// and the visibility sets "noHat" and "all". Made from fixed numbers.

#include <string>
#include <vector>

namespace democontent {

// The animation files written, relative to the assets folder ("animations/bandmember.zir" first).
const std::vector<std::string>& animationFiles();

// Writes the animations below `root` (creating "animations/"); false, with the reason in `error`,
// when a file cannot be written.
bool writeAnimations(const std::string& root, std::string& error);

}  // namespace democontent
