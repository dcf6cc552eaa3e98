#pragma once
// Demo content of the run's characters and course objects: the six band members and the four
// vehicles as animations ("idle", "walk", "fly"), the explosion, the cannon and its bullet; the
// stars, notes, obstacles, lines, boost and vehicle pick-up pictures; fail and head pictures of
// every member; the vehicles' head placements and trail particles; the sound effects; the run's
// fail animation, cracked screen, boost burst and the stage at the course's end.

#include <string>
#include <vector>

namespace democontent {

// The member names and vehicle kinds that get animations.
const std::vector<std::string>& runnerMembers();
const std::vector<std::string>& runnerVehicles();

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeRunnerContent(const std::string& root, std::string& error);

}  // namespace democontent
