#pragma once
// Demo content of the parent area's settings dialog, volume sliders and language choice.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeSettingsContent(const std::string& root, std::string& error);

}  // namespace democontent
