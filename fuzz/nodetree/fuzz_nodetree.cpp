// Node-tree harness: arbitrary bytes as a layout file. A tree that loads is written out, and the
// written file loads again and writes out the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzFolder.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SceneRunner.h"
#include "studio/NodeTreeLoader.h"
#include "studio/NodeTreeWriter.h"

namespace {

std::string g_dir;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_nodetree: %s\n", what);
    std::abort();
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogLevel(engine::LOG_FATAL);
    // Nodes are made with the scene runner's scheduler pair; no view, so no pictures load.
    engine::SceneRunner::setInstance(new engine::SceneRunner());
    g_dir = fuzz::makeTemporaryFolder("fuzz_nodetree");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::AutoreleasePoolScope pool;
    const std::string contents(reinterpret_cast<const char*>(data), size);
    engine::Node* root = studio::NodeTreeLoader::loadFromString(contents, "fuzz");
    if (!root) return 0;
    const std::string first = g_dir + "/first.json", second = g_dir + "/second.json";
    if (!studio::NodeTreeWriter::write(root, first)) fail("a tree that loaded does not write");
    engine::Node* again = studio::NodeTreeLoader::load(first);
    if (!again) fail("a written tree does not load");
    if (!studio::NodeTreeWriter::write(again, second)) fail("a reloaded tree does not write");
    if (readAll(first) != readAll(second)) fail("writing a reloaded tree changes the file");
    return 0;
}
