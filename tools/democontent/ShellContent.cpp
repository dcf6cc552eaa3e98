#include "ShellContent.h"

namespace democontent {

bool writeShellContent(const std::string&, std::string&) { return true; }

}  // namespace democontent
