#pragma once
// Demo content of the story scenes and the certificate page.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeStoryContent(const std::string& root, std::string& error);

}  // namespace democontent
