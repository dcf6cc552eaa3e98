// Updater file-cache harness: the input is the common part's ".cache" file, a zero byte, then the
// language part's (no zero byte: only the common one, the language one missing). What the
// updater reads it writes back, and that reads back as the same cache.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "FuzzFolder.h"
#include "engine/Log.h"
#include "updater/Updater.h"

namespace {

std::string g_root;
std::unique_ptr<vq::Updater> g_updater;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogLevel(engine::LOG_FATAL);
    // The updater's warnings about unreadable caches, one per input, say nothing here.
    std::cout.setstate(std::ios::badbit);
    g_root = fuzz::makeTemporaryFolder("fuzz_updater");
    // No request is made: only the cache files are read and written.
    g_updater = std::make_unique<vq::Updater>("http://127.0.0.1:9/asset/application", "game/en/linux", g_root,
                                                      false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t first = zero ? size_t(zero - data) : size;
    const std::string common = g_updater->partFolder(false) + "/.cache";
    const std::string own = g_updater->partFolder(true) + "/.cache";
    fuzz::writeFile(common, data, first);
    if (zero) {
        fuzz::writeFile(own, zero + 1, size - first - 1);
    } else {
        std::remove(own.c_str());
    }
    g_updater->loadFileCache();
    const vq::Updater::FileCache read = g_updater->fileCache();
    for (const auto& entry : read) {
        // Every name kept is one the updater can place inside its part folder.
        (void)g_updater->filePath(entry.first.first, entry.first.second);
    }
    g_updater->saveFileCache();
    g_updater->loadFileCache();
    if (g_updater->fileCache() != read) {
        std::fprintf(stderr, "fuzz_updater: the cache written does not read back the same\n");
        std::abort();
    }
    return 0;
}
