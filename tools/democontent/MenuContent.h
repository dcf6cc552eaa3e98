#pragma once
// Demo content of the band game's menu screens: the main menu's pictures and particles, the half chooser's pictures and the menu music.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeMenuContent(const std::string& root, std::string& error);

}  // namespace democontent
