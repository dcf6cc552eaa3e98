#include "MenuContent.h"

namespace democontent {

bool writeMenuContent(const std::string&, std::string&) { return true; }

}  // namespace democontent
