#pragma once
// Demo content of the band game's shell screens: the loading cover, the band-member animation table and the shell's property lists.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeShellContent(const std::string& root, std::string& error);

}  // namespace democontent
