/*
 * Gives every settings test the same starting state and undoes its changes to shared state
 * afterwards. `SetUp` only checks what the machine offers and makes the overlay folder; a derived
 * fixture then picks the device and calls `start`, which builds the driver, resets the singletons,
 * swaps the sound back-end and runs an empty scene. The helpers for time, touches, pixels and the
 * gate all go through that driver, so they need `start` to have finished. `TearDown` also copes
 * with a test that was skipped or stopped halfway.
 */
#pragma once
// The settings tests' fixture: a headless GL driver on the packaged demo content (the build's
// "assets" folder), an overlay folder searched first for per-test files, a recording sound
// back-end, phone or tablet by the reported screen density, and a clean store. Each test file
// includes it into its own anonymous namespace.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DataStorage.h"
#include "Debugger.h"
#include "DialogSystem.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "Translator.h"
#include "account/TovoAccountController.h"
#include "engine/Device.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/GLView.h"
#include "engine/HeadlessGLView.h"
#include "engine/Image.h"
#include "engine/PropertyList.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Value.h"
#include "parents/GameplayTimer.h"
#include "parents/SettingsAnalyticsController.h"
#include "sound/SoundEngine.h"
#include "sound/SoundsController.h"
#include "testing/TestDriver.h"

namespace {

// A sound back-end that plays nothing and records what reaches the mixer.
class MixerProbe : public vq::SoundEngine::Abstract_SoundEngine {
public:
    // The returned id is the number of effects so far, so ids start at 1. A null name is kept as
    // an empty entry, which keeps the list and the ids in step.
    int playEffect(const char* file, bool, float) override {
        effects.emplace_back(file ? file : "");
        return static_cast<int>(effects.size());
    }
    int playEffect(const char* file, vq::SoundEngine::EndCallback, int, bool loop, float volume) override {
        // Both overloads end in one list. The end callback is dropped and never runs, so code
        // waiting for a sound to finish won't continue under this back-end.
        return playEffect(file, loop, volume);
    }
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
    void resumeBackgroundMusic() override { ++musicResumed; }
    bool isBackgroundMusicPlaying() override { return false; }
    void doSetEffectsVolume(float volume) override { effectsLevel = volume; }
    void doSetBackgroundMusicVolume(float volume) override { musicLevel = volume; }

    std::vector<std::string> effects;
    int musicResumed = 0;
    // Negative until a level is first set, which no real volume is, so a test can tell "never set"
    // from silence.
    float effectsLevel = -1;
    float musicLevel = -1;
};

// Searches depth first, the node itself before its children, and returns the first match or null.
// The match is by dynamic type, so a subclass of `T` counts too.
template <class T>
T* findNode(engine::Node* node) {
    if (!node) return nullptr;
    if (auto* hit = dynamic_cast<T*>(node)) return hit;
    for (engine::Node* child : node->getChildren())
        if (T* hit = findNode<T>(child)) return hit;
    return nullptr;
}

class SettingsTestBase : public ::testing::Test {
protected:
    // Tablet unless a test asks for a phone before `start`.
    bool phone = false;

    void SetUp() override {
        const std::string bin = std::filesystem::current_path().string();
        assets = bin + "/assets";
        // Two files stand for the whole content: one list and one image. If either is absent the
        // test is skipped, not failed.
        if (!std::filesystem::exists(assets + "/vqlists/Languages.plist") ||
            !std::filesystem::exists(assets + "/images/settings/button_phone.png"))
            GTEST_SKIP() << "no demo content in " << assets << " (build vq_democontent_assets)";
        // Here, not in `start`: a skip stops the test only from the set-up.
        if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no GL context";
        // `mkdtemp` writes the final name over the X's, so this has to be a writable array and not
        // a string literal.
        char templ[] = "/tmp/vq-settings-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        // The trailing slash matters, because file names are appended to `overlay` directly.
        overlay = std::string(templ) + "/";
    }

    // Starts the driver (after the test chose phone or tablet) with an empty running scene.
    void start() {
        // At the design frame 320 dpi is a phone's few square inches, 160 dpi a tablet's.
        engine::Device::setDPI(phone ? 320 : 160);
        engine::testing::TestDriver::Options options;
        options.gl = true;
        driver = std::make_unique<engine::testing::TestDriver>(options);
        // A skip here leaves only `start`. As it is called from the set-up, the test body still
        // doesn't run.
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assets));
        engine::FileUtils::getInstance()->setSearchPaths({overlay});
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        vq::Shared::setNumberOfLevelsCount(10, 0);
        vq::Shared::langString = "en";
        vq::Shared::rtlActive = false;
        vq::Debugger::flag8 = false;
        // The translator is emptied first, then told where the texts are, and only then given a
        // language, since it needs the folder to find them.
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(assets + "/lang");
        vq::tr.setLanguage("en");
        vq::TovoAccountController::setGotoMenuCallback(nullptr);
        // Drops a timer left by an earlier test, so the next `getInstance` begins anew after the
        // store has been reset.
        vq::GameplayTimer::destroyInstance();
        vq::BackKeyController::shared();
        vq::KeyController::shared();
        // Kept so that `TearDown` can put it back; the controller holds only a pointer to `mixer`,
        // which is a member of this fixture.
        previousSound = vq::SoundsController::shared()->getAudioEngine();
        vq::SoundsController::shared()->setAudioEngine(&mixer);
        scene = engine::Scene::create();
        driver->runScene(scene);
        driver->step();
        // Set last: if an assertion above returns early, `TearDown` won't step a driver that may
        // be missing or half prepared.
        started = true;
    }

    void TearDown() override {
        if (started) {
            // Dialogs are closed while the driver still exists, and one step lets them leave the
            // scene. The driver goes next, then the pool releases what was still waiting.
            vq::DialogManager::getInstance()->closeAllDialogs();
            driver->step();
        }
        driver.reset();
        engine::AutoreleasePool::framePool()->drain();
        // Has to happen before the fixture is destroyed, or the shared controller would keep a
        // pointer to a dead `mixer`.
        if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
        vq::TovoAccountController::setGotoMenuCallback(nullptr);
        vq::GameplayTimer::destroyInstance();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::FontAtlas::removeAllAtlases();
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        vq::Shared::rtlActive = false;
        vq::Shared::langString = "en";
        vq::Debugger::flag8 = false;
        engine::Device::setDPI(160);
        // Empty when the set-up was skipped before making the folder. The `error_code` form keeps
        // a failed removal from throwing out of the teardown.
        if (!overlay.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(overlay, ec);
        }
    }

    // Writes `value` as the plist `name` into the overlay folder.
    void writeOverlayPlist(const std::string& name, const engine::Value& value) {
        std::string xml;
        ASSERT_TRUE(engine::plist::write(value, xml));
        // A name may contain a folder, as "vqlists/Languages.plist" does, and the stream wouldn't
        // create it.
        std::filesystem::create_directories(std::filesystem::path(overlay + name).parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the cache is purged.
        std::ofstream(overlay + name, std::ios::binary | std::ios::trunc) << xml;
        // Without the purge a path looked up earlier could still lead to the packaged file instead
        // of the new one.
        engine::FileUtils::getInstance()->purgeCachedEntries();
    }
    void offerLanguages(const std::vector<std::string>& codes) {
        engine::ValueVector list;
        for (const std::string& c : codes) list.emplace_back(c);
        engine::ValueMap info;
        info["languages"] = engine::Value(std::move(list));
        writeOverlayPlist("TovoInfo.plist", engine::Value(std::move(info)));
    }
    // Writes an array with one dictionary per code; "de" becomes code "de" with the name "Name
    // de".
    void listLanguages(const std::vector<std::string>& codes) {
        engine::ValueVector list;
        for (const std::string& c : codes) {
            engine::ValueMap entry;
            entry["code"] = c;
            entry["name"] = "Name " + c;
            list.emplace_back(std::move(entry));
        }
        writeOverlayPlist("vqlists/Languages.plist", engine::Value(std::move(list)));
    }

    // Turns seconds into steps at 60 per second, rounded to the nearest: 0.3 gives 18.5, cut to
    // 18. Anything under half a step gives 0.
    void run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }

    // Answers the open parental gate.
    void answerGate(bool passed) {
        auto* gate = findNode<vq::ParentalLock>(driver->runningScene());
        ASSERT_NE(gate, nullptr) << "no parental gate on screen";
        // Hands the result straight to the gate's callback, so no puzzle is solved. The assertion
        // above leaves only this helper; the calling test carries on.
        gate->callbackFunc(passed);
        driver->step();
    }

    void tapAt(const engine::Vec2& world) {
        driver->tap(0, world);
        driver->step();
    }
    static engine::Vec2 worldOf(engine::Node* node) {
        // A position is measured in the parent's space, so the node must have a parent.
        return node->getParent()->convertToWorldSpace(node->getPosition());
    }
    // The world centre of a node's content.
    static engine::Vec2 centreOf(engine::Node* node) {
        const engine::Size s = node->getContentSize();
        // Going through the node's own space takes its anchor, scale and parents into account.
        return node->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
    }

    // The frame's pixel at a design point (one pixel per point), origin bottom left.
    engine::Color4B pixelAt(const engine::Vec2& p) {
        engine::Image* image = driver->view()->readPixels(engine::Rect(p.x, p.y, 1, 1));
        // A failed read gives transparent black, which the colour checks with a lower bound then
        // reject.
        if (!image) return engine::Color4B(0, 0, 0, 0);
        const unsigned char* d = image->getData();
        const engine::Color4B c(d[0], d[1], d[2], d[3]);
        // The caller owns the image that was read. The colour is copied out first, because `d`
        // points into it.
        image->release();
        return c;
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string assets;
    std::string overlay;
    MixerProbe mixer;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
    engine::Scene* scene = nullptr;
    bool started = false;
};

}  // namespace
