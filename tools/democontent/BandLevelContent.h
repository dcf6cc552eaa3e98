#pragma once
// Demo content of the band levels: level files, band members, scene objects and their loops.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeBandLevelContent(const std::string& root, std::string& error);

}  // namespace democontent
