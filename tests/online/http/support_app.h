#pragma once
// Points the network stack at a test's writable folder and package folder.

#include "http/detail/app_files.h"

#include <string>

namespace testnet {

inline void useAppFolders(const std::string& writable, const std::string& assets) {
    sockdetail::setAppFolders(writable, assets);
}

}  // namespace testnet
