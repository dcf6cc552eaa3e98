#pragma once
// Demo content of band levels 3, 4, 6 and 7 (the two river levels, the cake picnic and the
// kitchen): their level files and pictures, the animations of their objects, particles, the
// members' tracks and the objects' loops (as long as the level's backing track, on its beat) and
// their one-shot sounds; also the band members "guitar", "bass", "drums", "sax" and "keys" of the
// band animation file.

#include <string>

namespace democontent {

// Writes the content below `root` (after the band level content, whose files it extends); false,
// with the reason in `error`, on a write failure.
bool writeLevels3467Content(const std::string& root, std::string& error);

}  // namespace democontent
