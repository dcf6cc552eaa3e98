#pragma once
// The synthesised sounds of the demo content.

#include <string>
#include <vector>

namespace democontent {
namespace sounds {

// Sample rate of every sound (mono).
constexpr int kRate = 44100;
// The files written, relative to the assets folder: the user-interface sounds, the intro and three
// tracks of equal length ("backing-track", "drums", "keys") for each level 1 to 10.
const std::vector<std::string>& files();
// Whether this libsndfile writes MPEG layer III; the ".mp3" names hold WAV data otherwise (the
// sound library recognises files by content).
bool mpegAvailable();
// The samples of one of `files()` (empty for an unknown name). Pure function of the name.
std::vector<float> synthesise(const std::string& name);
// Writes every file below `root`. False, with the reason in `error`, on failure.
bool writeAll(const std::string& root, std::string& error);

}  // namespace sounds
}  // namespace democontent
