#include "http/detail/app_files.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace sockdetail {

namespace {
std::mutex gMutex;
std::string gWritable = "./";
std::string gPackaged = "./";
}  // namespace

void setAppFolders(const std::string& writable, const std::string& packaged) {
    std::lock_guard<std::mutex> lock(gMutex);
    gWritable = writable;
    gPackaged = packaged;
}

std::string writablePath() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gWritable;
}

bool readPackagedFile(const std::string& name, std::string& bytes) {
    bytes.clear();
    std::string root;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        root = gPackaged;
    }
    std::ifstream in(root + name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace sockdetail
