#pragma once
// The synthesised sounds of the demo content.

#include <array>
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
// Writes mono `samples` at `rate` Hz to `path` (MP3 when available, else WAV data), creating its
// folders. False, with the reason in `error`, on failure.
bool writeSamples(const std::string& path, const std::vector<float>& samples, int rate, std::string& error);
// Writes mono `samples` at kRate to `path` as 16-bit WAV data whatever its name says, creating its
// folders. False, with the reason in `error`, on failure.
bool writeWav(const std::string& path, const std::vector<float>& samples, std::string& error);

// The grid of level `level`'s tracks: their tempo, key (the root, in semitones from A4) and common
// length. A level's own loops keep to it, so that they line up with its backing track.
struct TrackGrid {
    double bpm;
    int root;
    double seconds;
};
TrackGrid trackGrid(int level);
// The chord that level `level`'s backing track plays `seconds` into the track: three semitone
// offsets from the root.
std::array<int, 3> chordAt(int level, double seconds);
// Writes mono samples at kRate to `path` in the tracks' format (see mpegAvailable). False, with the
// reason in `error`, on failure.
bool writeSound(const std::string& path, const std::vector<float>& samples, std::string& error);

}  // namespace sounds
}  // namespace democontent
