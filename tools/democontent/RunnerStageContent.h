#pragma once
// Demo content of the runs' scenery and shows: the parallax landscapes of the ten run levels
// ("runner-levels/layers.plist" and their tiles: a meadow, a forest, a pond, a beach, a desert,
// mountains, a farm, a jungle, a city at dusk and a city at night), the fans, the hold button,
// the progress bar, the tutorial genie, and the concert screen with its stage, curtain, score
// stars, particles, fans and the six band members. Drawn from fixed numbers.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeRunnerStageContent(const std::string& root, std::string& error);

}  // namespace democontent
