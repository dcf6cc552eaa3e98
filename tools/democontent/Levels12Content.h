#pragma once
// Demo content of band levels 1 and 2 and the musical touchables.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeLevels12Content(const std::string& root, std::string& error);

}  // namespace democontent
