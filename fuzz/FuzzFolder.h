// A harness's temporary folder and the files it writes there for the code under test to read.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

// Makes the folder /tmp/<prefix>-XXXXXX, removed with all it holds when the fuzzer exits. One
// folder a harness: it is called once, from LLVMFuzzerInitialize. Aborts when none can be made.
inline std::string makeTemporaryFolder(const char* prefix) {
    static std::string folder;
    std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(name.data())) {
        std::fprintf(stderr, "%s: no temporary folder\n", prefix);
        std::abort();
    }
    folder = name;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return folder;
}

// Writes the bytes as the whole file at path.
inline void writeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz
