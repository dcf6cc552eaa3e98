#pragma once
// Demo content of the sharing flow, its dialogs and the share flower button.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeShareContent(const std::string& root, std::string& error);

}  // namespace democontent
