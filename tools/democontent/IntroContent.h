#pragma once
// Demo content of the first-run intro, the game-updated notices, the version bubble and the video page.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeIntroContent(const std::string& root, std::string& error);

}  // namespace democontent
