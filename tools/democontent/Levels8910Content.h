#pragma once
// Demo content of band levels 8 (the kitchen), 9 (the room at night) and 10 (the party room): their
// level files, backgrounds, objects' pictures and animations, loops and sounds.

#include <string>

namespace democontent {

// Writes the content below `root` (after the band level content, the members and level 1's
// "voice" member); false, with the reason in `error`, on a write failure.
bool writeLevels8910Content(const std::string& root, std::string& error);

}  // namespace democontent
