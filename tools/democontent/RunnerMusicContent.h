#pragma once
// Demo content of the runs' music: each run level's "runner-levels/level<N>/tracks.plist" with
// its ambient track and one loop per band member (all four bars long at the level's run tempo, so
// they line up), the concert's member tracks beside the band levels' own, the crowd, cheer, star,
// pop and voice-over sounds of the run's overlays and concert. Synthesised from fixed numbers.

#include <string>
#include <vector>

namespace democontent {

// The band members of run level `level` (1 to 10), the leader first: "voice" leads levels 1 and
// 2, "guitar" the others.
std::vector<std::string> runMembers(int level);
// The beat rate of run level `level`'s music (the generated levels' settings take it).
int runBpm(int level);
// Seconds of each run loop of `level` (four bars).
double runLoopSeconds(int level);
// The run's planned length in seconds.
double runMaxTime(int level);

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeRunnerMusicContent(const std::string& root, std::string& error);

}  // namespace democontent
