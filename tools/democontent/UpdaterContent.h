#pragma once
// Demo pictures of the content updater's dialogs: the progress bar's fill and track, and the
// no-connection pictures of both dialog sizes.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeUpdaterContent(const std::string& root, std::string& error);

}  // namespace democontent
