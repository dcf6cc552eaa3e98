#pragma once
// Shared pieces of the band tests: node search, the demo content's folder, sound back-ends that
// play nothing, and the fixture of the shell tests.
//
// Fixture of the shell tests: a test driver (geometry only, fixed clock) with a fresh writable
// folder, a temporary asset root with small cover pictures and a click sound, the core's process
// state put back to its start, and a running scene that counts the touches it receives.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Node.h"
#include "engine/Value.h"
#include "sound/SoundEngine.h"
#include "testing/TestDriver.h"

namespace engine {
class Scene;
}

namespace bandtest {

// Sizes of the fixture's cover pictures (they tell the language versions apart).
// The first node of type T in `node`'s tree (depth first, `node` included), or null.
template <class T>
T* findNode(engine::Node* node) {
    if (!node) return nullptr;
    if (auto* hit = dynamic_cast<T*>(node)) return hit;
    for (engine::Node* child : node->getChildren())
        if (T* hit = findNode<T>(child)) return hit;
    return nullptr;
}

// How many nodes of type T `node`'s tree holds (`node` included).
template <class T>
int countNodes(engine::Node* node) {
    if (!node) return 0;
    int n = dynamic_cast<T*>(node) ? 1 : 0;
    for (engine::Node* child : node->getChildren()) n += countNodes<T>(child);
    return n;
}

// The build folder whose "assets" hold the demo content: $VQ_BINARY_DIR, else the current folder.
std::string demoBinaryDir();

// A 16-bit PCM WAV file of `samples` at `rate` Hz (interleaved when `channels` is above 1).
std::string wavBytes(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels = 1);

// A sound back-end that plays nothing and ignores every call; effects report volume 1. Subclasses
// override what they record.
class SilentSound : public vq::SoundEngine::Abstract_SoundEngine {
public:
    void stopEffect(unsigned int) override {}
    void pauseEffect(int) override {}
    void resumeEffect(int) override {}
    float getEffectVolume(int) override { return 1; }
    void setEffectVolume(int, float) override {}
    void stopAllEffects() override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    void playBackgroundMusic(const char*, bool) override {}
    void stopBackgroundMusic() override {}
    void pauseBackgroundMusic() override {}
    void resumeBackgroundMusic() override {}
    bool isBackgroundMusicPlaying() override { return false; }
    void doSetEffectsVolume(float) override {}
    void doSetBackgroundMusicVolume(float) override {}
};

// A sound back-end that plays nothing and keeps every effect it was asked for, by id (from 1, in
// play order), with the synchronised group's flushes, the volumes and pitches set later, and the
// end callback of a plain effect so that a test can end it.
class RecordingSound : public SilentSound {
public:
    struct Sound {
        std::string file;
        bool loop = false;
        float volume = 0;
        bool sync = false;
        bool started = false;  // a synchronised sound starts at the next flush
        bool stopped = false;
        int tag = 0;
        float pitch = 1;
        float pan = 0;
        std::vector<float> volumes;  // every volume set after the start
        std::vector<vq::SoundEngine::SoundFilter> filters;  // in place, in order
        int filterRemovals = 0;  // calls of removeAllFilters
        vq::SoundEngine::EndCallback end;
    };

    int add(const char* file, bool loop, float volume, bool sync, int tag = 0,
            vq::SoundEngine::EndCallback end = {});

    int playEffect(const char* file, bool loop, float volume) override { return add(file, loop, volume, false); }
    int playEffect(const char* file, vq::SoundEngine::EndCallback end, int tag, bool loop, float volume) override {
        return add(file, loop, volume, false, tag, std::move(end));
    }
    int playEffect(const std::string& file, bool loop, float pitch, float pan, float volume) override {
        const int id = add(file.c_str(), loop, volume, false);
        sounds[id].pitch = pitch;
        sounds[id].pan = pan;
        return id;
    }
    int playEffectSync(const char* file, bool loop, float volume) override { return add(file, loop, volume, true); }
    int playEffectSync(const char* file, vq::SoundEngine::EndCallback, int tag, bool loop, float volume) override {
        return add(file, loop, volume, true, tag);
    }
    void syncFlush() override;
    void stopEffect(unsigned int id) override;
    float getEffectVolume(int id) override;
    void setEffectVolume(int id, float volume) override;
    void setPitch(int id, float pitch) override;
    void setSoundFilter(int id, vq::SoundEngine::SoundFilter filter) override;
    void removeAllFilters(int id) override;

    // Ids of the sounds whose file contains `part`, in play order.
    std::vector<int> idsWith(const std::string& part) const;
    // Ids of the sounds whose file is `file`, in play order.
    std::vector<int> idsOf(const std::string& file) const;
    // Files of the sounds started after id `after`, in order.
    std::vector<std::string> filesAfter(int after) const;
    // Ends sound `id` as the library would: its end callback runs. Unknown ids do nothing.
    void finish(int id);

    std::map<int, Sound> sounds;
    std::vector<int> order, pending;
    std::vector<std::vector<int>> flushes;
    int lastId = 0;
};

// Sizes of the shell fixture's cover pictures (they tell the language versions apart).
const engine::Size kCoverSize{40, 20};
const engine::Size kCoverSizeZh{30, 10};

class ShellFixture : public ::testing::Test {
protected:
    // Driver options of a test suite (default: geometry only; pictures need `gl`).
    virtual engine::testing::TestDriver::Options options() { return {}; }
    void SetUp() override;
    void TearDown() override;

    // Steps the driver for `seconds` of frames of 1/60 s.
    void run(float seconds);
    // A scene named `name` holding a full-screen node whose touch listener (scene-graph priority,
    // not swallowing) counts began touches in `*counter`. Autoreleased.
    static engine::Scene* countingScene(const std::string& name, int* counter);
    // Runs `scene` and steps once so that it is the running scene.
    void show(engine::Scene* scene);

    void writeAssetPlist(const std::string& name, const engine::ValueMap& map);
    void writeAssetText(const std::string& name, const std::string& text);
    // A 16-bit mono WAV of `seconds` (the sound library reads it under any name).
    void writeAssetSound(const std::string& name, double seconds);
    void removeAsset(const std::string& name);

    // A restart: the in-memory store is gone and the settings store is read back from its file.
    static void restart();

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string assetRoot;
};

}  // namespace bandtest
