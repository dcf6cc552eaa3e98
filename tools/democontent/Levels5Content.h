#pragma once
// Demo content of band level 5 and the start-up updater scene.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeLevels5Content(const std::string& root, std::string& error);

}  // namespace democontent
