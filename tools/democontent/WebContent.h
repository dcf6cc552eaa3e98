#pragma once
// Demo content of the in-app web pages, the for-parents and more-games entries.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeWebContent(const std::string& root, std::string& error);

}  // namespace democontent
