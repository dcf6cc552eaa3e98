#pragma once
// Demo content of the login and forgotten-password dialogs and the profile picker.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeLoginContent(const std::string& root, std::string& error);

}  // namespace democontent
