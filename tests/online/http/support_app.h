#pragma once
// Points the application's files at a test's writable folder and package folder.

#include "engine/FileUtils.h"

#include <string>

namespace testnet {

inline void useAppFolders(const std::string& writable, const std::string& assets) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath(writable);
    files->setAssetRoot(assets);
    files->setSearchPaths({});
}

}  // namespace testnet
