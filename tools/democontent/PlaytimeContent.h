#pragma once
// Demo content of the daily play-time limit and its settings.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writePlaytimeContent(const std::string& root, std::string& error);

}  // namespace democontent
