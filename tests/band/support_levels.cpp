/*
 * Runs band levels without a screen and gives tests the means to touch them, look at their pixels
 * and check their sounds. SetUp creates the driver, points the file lookup at the demo assets and
 * the overlay, resets the shared state and then installs a sound engine; TearDown undoes this,
 * freeing GL objects while their context still exists. Positions come from a node's world
 * rectangle, which serves both the taps and the pixel samples. Either the fixture's own recorder
 * or the FMOD engine receives the sounds, as realMixer() decides.
 */
#include "support_levels.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DataStorage.h"
#include "DialogSystem.h"
#include "FMODAudioManager.h"
#include "FMODEngine.h"
#include "Shared.h"
#include "SoundsController.h"
#include "Translator.h"
#include "ZIRPlayer/Render/GLP.h"
#include "ZIRPlayer/Render/GLState.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/BandBug.h"
#include "band/DictionaryValueLoader.h"
#include "band/PListCache.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/SpriteFrameCache.h"
#include "fmod/Testing.h"
#include "ui/BackKeyController.h"

namespace bandtest {

// Converts two opposite corners and sorts them, so a mirrored node still gets a positive size:
// corners (100, 50) and (60, 80) give origin (60, 50) and size 40 x 30. As only two corners are
// used, this suits nodes that are flipped or turned by quarter turns.
engine::Rect worldRect(const engine::Node* node) {
    const engine::Vec2 a = node->convertToWorldSpace(engine::Vec2::ZERO);
    const engine::Vec2 b =
        node->convertToWorldSpace(engine::Vec2(node->getContentSize().width, node->getContentSize().height));
    return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

engine::Vec2 centreOf(const engine::Node* node) {
    const engine::Rect r = worldRect(node);
    return engine::Vec2(r.getMidX(), r.getMidY());
}

// Without a view or an image the pixels stay empty, which is what valid() reports. The copy is
// taken before the image is released, so the frame doesn't depend on it or on later drawing.
Frame::Frame(engine::testing::TestDriver& driver) {
    engine::GLView* view = driver.view();
    if (!view) return;
    const engine::Size size = view->getFrameSize();
    engine::Image* image = view->readPixels(engine::Rect(0, 0, size.width, size.height));
    if (!image) return;
    _w = image->getWidth();
    _h = image->getHeight();
    _px.assign(image->getData(), image->getData() + size_t(_w) * size_t(_h) * 4);
    image->release();
}

engine::Color4B Frame::at(const engine::Vec2& p) const {
    // Rows are stored from the top while y counts from the bottom: in a frame 480 high, y 0 is row
    // 479 and y 479 is row 0. A point is used as a pixel position without scaling.
    const int x = int(p.x), y = _h - 1 - int(p.y);
    // Also covers an empty frame, where every x is at least the width 0 and nothing is indexed.
    if (x < 0 || y < 0 || x >= _w || y >= _h) return engine::Color4B(0, 0, 0, 0);
    const unsigned char* d = &_px[(size_t(y) * size_t(_w) + size_t(x)) * 4];
    return engine::Color4B(d[0], d[1], d[2], d[3]);
}

int Frame::instrumentPoints(const engine::Node* node, int n) const {
    const engine::Rect r = worldRect(node);
    int hits = 0;
    for (int gy = 0; gy < n; ++gy)
        for (int gx = 0; gx < n; ++gx) {
            // Samples the middle of each grid cell, never the border: with n = 28 and a width of
            // 56 the points lie at 1, 3, ... 55 from the left. The result can be at most n * n, or
            // 784.
            const engine::Color4B c = at(engine::Vec2(r.getMinX() + r.size.width * (gx + 0.5f) / float(n),
                                                      r.getMinY() + r.size.height * (gy + 0.5f) / float(n)));
            // The checker's (255, 120, 0) and (255, 200, 0), allowing for the texture's filtering.
            const bool orange = c.g >= 100 && c.g <= 140, yellow = c.g >= 180 && c.g <= 215;
            // Greens of 141 to 179 count as neither colour, so strongly blended points between two
            // squares are left out.
            if (c.r > 240 && c.b < 30 && (orange || yellow)) ++hits;
        }
    return hits;
}

// GTEST_SKIP only leaves SetUp; TearDown still runs, so it has to cope with a missing driver, an
// empty overlay and no saved sound engine.
void LevelFixture::SetUp() {
    const std::string bin = demoBinaryDir();
    for (const char* needed : {"plists/Level3.plist", "zir/levels/3/snek.zir", "zir/levels/7/fridge.zir"})
        if (!std::filesystem::exists(bin + "/assets/" + needed))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
    char templ[] = "/tmp/vq-band-levels-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(templ));
    // The closing slash lets writeOverlay put a file name straight after it.
    overlay = std::string(templ) + "/";
    if (realMixer()) {
        soundlib::testing::reset();
        soundlib::testing::useManualClock(true);
    }
    engine::testing::TestDriver::Options options;
    options.gl = true;  // pictures and animations need GL
    driver = std::make_unique<engine::testing::TestDriver>(options);
    if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
    // The animation renderer looks at GL afresh after another test's context.
    ZIR::GLP::ShaderCache::getInstance()->clear();
    ZIR::GL::get().forgot();
    ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
    engine::FileUtils::getInstance()->setSearchPaths({overlay});
    vq::DataStorage::resetMemory();
    vq::Shared::resetForTesting();
    // The values from here on follow resetForTesting, which would otherwise discard them.
    vq::Shared::setNumberOfLevelsCount(10, 0);
    vq::Shared::langString = "en";
    vq::Shared::rtlActive = false;
    vq::tr.resetForTesting();
    vq::tr.addSearchPath(bin + "/assets/lang");
    vq::tr.setLanguage("en");
    PListCache::shared()->purge();
    DictionaryValueLoader::shared()->removeAllSequences();
    // Called for their effect only: both key controllers exist before a test shows a level.
    vq::BackKeyController::shared();
    vq::KeyController::shared();
    vq::SoundsController* sounds = vq::SoundsController::shared();
    // Read before the engine is replaced. The recorder is a member of this fixture and dies with
    // it, so the controller must get its former engine back in TearDown.
    _previousSound = sounds->getAudioEngine();
    if (realMixer())
        sounds->setAudioEngine(vq::SoundEngine::FMODEngine::getInstance());
    else
        sounds->setAudioEngine(&sound);
    // A fixed seed makes the numbers of the drand48 family repeat from run to run.
    srand48(7);
}

void LevelFixture::TearDown() {
    // Dialogs are closed while the driver they are shown in still exists.
    if (driver) vq::DialogManager::getInstance()->closeAllDialogs();
    if (driver && driver->hasGL()) {
        // The scene goes first, so that its animations let go of their targets in this context.
        driver->runScene(engine::Scene::create());
        // The step makes the empty scene the running one; the drain then releases what is left of
        // the old scene, and only after that are the shaders and the player's GL resources
        // cleared.
        driver->step();
        engine::AutoreleasePool::framePool()->drain();
        ZIR::GLP::ShaderCache::getInstance()->clear();
        ZIR::Player::clearGLResources();
    }
    driver.reset();
    engine::AutoreleasePool::framePool()->drain();
    // Has to come before the FMOD manager is destroyed and before the recorder goes away, so that
    // the controller doesn't keep pointing to either.
    if (_previousSound) vq::SoundsController::shared()->setAudioEngine(_previousSound);
    if (realMixer()) {
        vq::FMODAudioManager::destroyInstance();
        soundlib::testing::reset();
    }
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::FontAtlas::removeAllAtlases();
    PListCache::shared()->purge();
    DictionaryValueLoader::shared()->removeAllSequences();
    vq::DataStorage::resetMemory();
    vq::Shared::resetForTesting();
    if (!overlay.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(overlay, ec);
    }
}

// Rounds to the nearest frame of 0.05 s: 1.5 s gives 30 steps, 0.02 s gives none.
void LevelFixture::run(float seconds) {
    driver->step(int(seconds * 20.0f + 0.5f), 0.05f);
}

void LevelFixture::tap(const engine::Vec2& p) {
    driver->tap(0, p);
    driver->step(1, 0.05f);
}

void LevelFixture::writeOverlay(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = overlay + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // Makes the file lookup start afresh, so a name already resolved to the demo content can now
    // be found in the overlay.
    engine::FileUtils::getInstance()->purgeCachedEntries();
}

void LevelFixture::writeOverlayTone(const std::string& name, double hz, double seconds) {
    const uint32_t rate = 22050;
    const uint32_t frames = uint32_t(seconds * rate);
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = int16_t(hz > 0 ? 16000 * std::sin(2 * M_PI * hz * double(i) / rate) : 0);
    writeOverlay(name, wavBytes(samples, rate));
}

int LevelFixture::eggs() {
    return vq::DataStorage::get("easterEggsClicked", false, 0);
}

int LevelFixture::bugs() {
    return vq::DataStorage::get("bandBugsClicked", false, 0);
}

// Looks the loop up in the recorder, so under realMixer(), where the recorder receives nothing,
// the answer is false. The volume is the one set last and must be above 0.7, so a loop that is
// faded down doesn't count.
bool LevelFixture::memberPlaysAudibly(BandBug* member) {
    const auto it = sound.sounds.find(member->getLoopId());
    return member->getState() == BandBug::Playing && it != sound.sounds.end() && it->second.volume > 0.7f;
}

}  // namespace bandtest
