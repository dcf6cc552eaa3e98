// Skeleton harness: the input is a skeleton file, a zero byte, then an atlas file (no zero byte:
// the whole input is the skeleton file with an empty atlas). Both go through the node's public
// loading entry point; a node that loads plays each of its animations, looping and queued, for a
// few updates. The harness knows nothing of the skeleton format beyond that entry point.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SceneRunner.h"
#include "skeleton/SkeletonNode.h"

namespace {

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogLevel(engine::LOG_FATAL);
    engine::SceneRunner::setInstance(new engine::SceneRunner());
    g_dir = fuzz::makeTemporaryFolder("fuzz_skeleton");
    engine::FileUtils::getInstance()->setAssetRoot(g_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t jsonSize = zero ? size_t(zero - data) : size;
    fuzz::writeFile(g_dir + "/fuzz.json", data, jsonSize);
    fuzz::writeFile(g_dir + "/fuzz.atlas", zero ? zero + 1 : data + size, zero ? size - jsonSize - 1 : 0);

    engine::AutoreleasePoolScope pool;
    skeleton::SkeletonNode* node = skeleton::SkeletonNode::createWithJsonFile("fuzz.json", "fuzz.atlas", 1.0f);
    if (!node) return 0;
    std::vector<std::string> names;
    for (const auto& entry : node->getAnimations()) names.push_back(entry.first);
    int completions = 0;
    node->setCompleteListener([&completions](skeleton::TrackEntry*) { ++completions; });
    for (size_t i = 0; i < names.size() && i < 8; ++i) {
        const bool loop = i % 2 == 0;
        if (!node->setAnimation(0, names[i], loop)) std::abort();  // listed, so it must be found
        node->addAnimation(0, names[(i + 1) % names.size()], !loop, 0.05f);
        node->addAnimation(1, names[i], loop, 0);
        for (int step = 0; step < 4; ++step) node->update(0.25f);
    }
    node->clearTracks();
    node->update(0.1f);
    return 0;
}
