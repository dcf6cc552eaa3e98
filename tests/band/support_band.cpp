/*
 * Builds small picture and sound files for the band tests, records what is asked of the sound
 * back-end, and sets up and clears the process-wide state around each shell test. The recorder
 * gives each request a rising id and keeps its entry after a stop, so a test can look back over
 * everything played. The fixture writes its assets into a temporary folder that serves as the
 * asset root, and steps a driver to let time pass. Since stores, caches and the audio manager
 * outlive a single test, SetUp and TearDown both reset shared state, and the driver goes before
 * the caches its scenes may use.
 */
#include "support_band.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "DataStorage.h"
#include "Debugger.h"
#include "FMODAudioManager.h"
#include "Shared.h"
#include "band/DictionaryValueLoader.h"
#include "band/PListCache.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/PropertyList.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "fmod/Testing.h"

namespace bandtest {

namespace {

// Writes a picture of one opaque colour, making the parent folders first. It returns void because
// the ASSERT macros leave the function with a plain return.
void writePng(const std::string& path, const engine::Size& size, unsigned char r, unsigned char g, unsigned char b) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    // Four bytes per pixel: the 40 x 20 cover takes 3200.
    std::vector<unsigned char> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    engine::Image image;
    ASSERT_TRUE(image.initWithRawData(px.data(), px.size(), w, h, true));
    ASSERT_TRUE(image.saveToFile(path));
}

}  // namespace

std::string demoBinaryDir() {
    const char* env = std::getenv("VQ_BINARY_DIR");
    return env ? env : std::filesystem::current_path().string();
}

// Puts a 44-byte header before the samples. One second of mono at 22050 Hz has 44100 data bytes,
// so the RIFF size is 44136 and the whole string 44144 bytes. `samples` counts single values, not
// frames, so stereo needs two per frame.
std::string wavBytes(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels) {
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::string data;
    // Writes the lowest byte first whatever the host's byte order, as WAV requires: 44136 (0xAC68)
    // becomes 68 AC 00 00.
    auto u32 = [&data](uint32_t v) {
        for (int i = 0; i < 4; ++i) data += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&data](uint16_t v) {
        data += static_cast<char>(v & 0xff);
        data += static_cast<char>(v >> 8);
    };
    data += "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36.
    u32(36 + bytes);
    data += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(channels);
    u32(rate);
    u32(rate * 2 * channels);
    u16(static_cast<uint16_t>(2 * channels));
    u16(16);
    data += "data";
    u32(bytes);
    // The cast keeps the two's complement bits, so -1 is written as FF FF.
    for (int16_t s : samples) u16(static_cast<uint16_t>(s));
    return data;
}

// All play calls of the recorder end here. A plain sound counts as started at once; a synchronised
// one waits in `pending` until syncFlush. A null file is kept as an empty name.
int RecordingSound::add(const char* file, bool loop, float volume, bool sync, int tag,
                        vq::SoundEngine::EndCallback end) {
    Sound s;
    s.file = file ? file : "";
    s.loop = loop;
    s.volume = volume;
    s.sync = sync;
    s.started = !sync;
    s.tag = tag;
    s.end = std::move(end);
    sounds[++lastId] = std::move(s);
    order.push_back(lastId);
    if (sync) pending.push_back(lastId);
    return lastId;
}

void RecordingSound::syncFlush() {
    for (int id : pending) sounds[id].started = true;
    // The group is stored before `pending` is cleared. A flush with nothing pending stores an
    // empty group, so the size of `flushes` is the number of calls.
    flushes.push_back(pending);
    pending.clear();
}

void RecordingSound::stopEffect(unsigned int id) {
    // The lookup comes first because operator[] would create an entry for an unknown id, and that
    // would then turn up in idsOf and filesAfter. The other setters guard for the same reason.
    if (sounds.count(int(id))) sounds[int(id)].stopped = true;
}

float RecordingSound::getEffectVolume(int id) { return sounds.count(id) ? sounds[id].volume : 0.0f; }

void RecordingSound::setEffectVolume(int id, float volume) {
    if (!sounds.count(id)) return;
    sounds[id].volume = volume;
    // The volume given at the start is not in this list, so an empty list means it was never
    // changed.
    sounds[id].volumes.push_back(volume);
}

void RecordingSound::setPitch(int id, float pitch) {
    if (sounds.count(id)) sounds[id].pitch = pitch;
}

void RecordingSound::setSoundFilter(int id, vq::SoundEngine::SoundFilter filter) {
    if (sounds.count(id)) sounds[id].filters.push_back(filter);
}

void RecordingSound::removeAllFilters(int id) {
    if (!sounds.count(id)) return;
    sounds[id].filters.clear();
    // Counted because clearing the list leaves no trace that filters were ever removed.
    ++sounds[id].filterRemovals;
}

std::vector<int> RecordingSound::idsWith(const std::string& part) const {
    std::vector<int> ids;
    for (int id : order)
        if (sounds.at(id).file.find(part) != std::string::npos) ids.push_back(id);
    return ids;
}

std::vector<int> RecordingSound::idsOf(const std::string& file) const {
    std::vector<int> ids;
    // The map is sorted by id and ids only rise, so this is play order too.
    for (const auto& s : sounds)
        if (s.second.file == file) ids.push_back(s.first);
    return ids;
}

// Pass a lastId noted earlier to get what was played since: with ids 1 to 4 and `after` 2, the
// files of 3 and 4. Synchronised sounds are included even before their flush.
std::vector<std::string> RecordingSound::filesAfter(int after) const {
    std::vector<std::string> files;
    for (const auto& s : sounds)
        if (s.first > after) files.push_back(s.second.file);
    return files;
}

void RecordingSound::finish(int id) {
    if (!sounds.count(id)) return;
    // A copy is called, so the callback may change `sounds`, even its own entry, while it runs. It
    // stays stored, so a second finish runs it again.
    auto end = sounds[id].end;
    if (end) end();
}

void ShellFixture::SetUp() {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a string
    // literal.
    char templ[] = "/tmp/vq-band-shell-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(templ));
    assetRoot = templ;
    soundlib::testing::reset();
    soundlib::testing::useManualClock(true);
    driver = std::make_unique<engine::testing::TestDriver>(options());
    ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assetRoot));
    engine::FileUtils::getInstance()->setSearchPaths({});
    vq::DataStorage::resetMemory();
    vq::Shared::resetForTesting();
    // Set after the reset, which would otherwise undo it.
    vq::Shared::langString = "en";
    vq::Debugger::flag2 = false;
    vq::Debugger::flag6 = false;
    writePng(assetRoot + "/loading.png", kCoverSize, 250, 200, 80);
    writePng(assetRoot + "/loading_zh.png", kCoverSizeZh, 200, 30, 40);
}

void ShellFixture::TearDown() {
    driver.reset();
    // With the driver gone, this releases the objects that were waiting in the autorelease pool,
    // before the caches are emptied.
    engine::AutoreleasePool::framePool()->drain();
    PListCache::shared()->purge();
    DictionaryValueLoader::shared()->removeAllSequences();
    vq::FMODAudioManager::destroyInstance();
    soundlib::testing::reset();
    vq::DataStorage::resetMemory();
    vq::Shared::resetForTesting();
    vq::Debugger::flag2 = false;
    vq::Debugger::flag6 = false;
    // With an error code, a folder that can't be removed doesn't throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(assetRoot, ec);
}

// Adding a half rounds to the nearest frame, so a product just under a whole number loses none:
// 0.25 s gives 15 steps, 0.01 s gives 1 and 0.005 s gives 0.
void ShellFixture::run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }

// The listener keeps the bare `counter` pointer, so the integer must outlive the scene.
engine::Scene* ShellFixture::countingScene(const std::string& name, int* counter) {
    engine::Scene* scene = engine::Scene::create();
    scene->setName(name);
    engine::Node* area = engine::Node::create();
    area->setName("touchArea");
    scene->addChild(area);
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [counter](engine::Touch*, engine::Event*) {
        ++*counter;
        return true;
    };
    area->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, area);
    return scene;
}

void ShellFixture::show(engine::Scene* scene) {
    driver->runScene(scene);
    driver->step();
    ASSERT_EQ(scene, driver->runningScene());
}

void ShellFixture::writeAssetPlist(const std::string& name, const engine::ValueMap& map) {
    std::string xml;
    ASSERT_TRUE(engine::plist::write(engine::Value(map), xml)) << name;
    writeAssetText(name, xml);
}

void ShellFixture::writeAssetText(const std::string& name, const std::string& text) {
    const std::string path = assetRoot + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void ShellFixture::writeAssetSound(const std::string& name, double seconds) {
    const uint32_t rate = 22050;
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    // Every sample is 6000, so the sound is not silent. Part frames are dropped: 0.5 s gives
    // 11025.
    writeAssetText(name, wavBytes(std::vector<int16_t>(frames, 6000), rate));
}

void ShellFixture::removeAsset(const std::string& name) {
    std::error_code ec;
    // A file that isn't there is no failure.
    std::filesystem::remove(assetRoot + "/" + name, ec);
}

// Both getInstance calls are made for their effect alone. The settings must be asked for while the
// other folder is set, so that they let go of their table; after the switch back they read the old
// file, and values never flushed are gone.
void ShellFixture::restart() {
    vq::DataStorage::resetMemory();
    const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(writable + "other"));
    engine::Settings::getInstance();  // drops the unflushed table of the old file
    ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(writable));
    engine::Settings::getInstance();
}

}  // namespace bandtest
