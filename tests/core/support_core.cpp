/*
 * Gives each core test a temporary asset folder and resets process-wide state before and after it,
 * because the data store, the sound library and the singletons outlive a single test. SetUp points
 * the file layer at the new folder before it writes the info file there. TearDown takes the
 * application and the timer down before the driver. The login helpers write to the in-memory
 * store, so its reset also logs out.
 */
#include "support_core.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "DataStorage.h"
#include "Debugger.h"
#include "FMODAudioManager.h"
#include "GameApplication.h"
#include "Shared.h"
#include "account/TovoAccountController.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/PropertyList.h"
#include "engine/Ref.h"
#include "engine/Settings.h"
#include "fmod/Testing.h"
#include "parents/GameplayTimer.h"
#include "updater/AutoUpdateManager.h"

namespace coretest {

void CoreFixture::SetUp() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array, not
    // a string literal.
    char templ[] = "/tmp/vq-core-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(templ));
    assetRoot = templ;
    soundlib::testing::reset();
    soundlib::testing::useManualClock(true);
    driver = std::make_unique<engine::testing::TestDriver>();
    ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assetRoot));
    engine::FileUtils::getInstance()->setSearchPaths({});
    vq::DataStorage::resetMemory();
    vq::Shared::resetForTesting();
    vq::AutoUpdateManager::shared()->resetForTesting();
    vq::TovoAccountController::setGotoMenuCallback(nullptr);
    vq::GameplayTimer::destroyInstance();
    vq::Debugger::flag6 = false;
    writeAssetPlist("TovoInfo.plist", defaultInfo());
}

void CoreFixture::TearDown() {
    GameApplication::setFirstSceneFactory(nullptr);
    GameApplication::destroyInstance();
    vq::GameplayTimer::destroyInstance();
    driver.reset();
    engine::AutoreleasePool::framePool()->drain();
    engine::FontAtlas::removeAllAtlases();  // the placeholder scenes' labels
    vq::FMODAudioManager::destroyInstance();
    soundlib::testing::reset();
    vq::DataStorage::resetMemory();
    vq::Shared::resetForTesting();
    std::error_code ec;
    // With an error code passed in, a failed removal does not throw out of TearDown.
    std::filesystem::remove_all(assetRoot, ec);
}

// The name may hold a subfolder, which is created first. If the map cannot be written as XML, the
// assertion leaves this method before the file is opened, but the calling test runs on.
void CoreFixture::writeAssetPlist(const std::string& name, const engine::ValueMap& map) {
    const std::string path = assetRoot + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string xml;
    ASSERT_TRUE(engine::plist::write(engine::Value(map), xml)) << path;
    std::ofstream(path, std::ios::binary) << xml;
}

engine::ValueMap CoreFixture::defaultInfo() {
    engine::ValueMap info;
    info["GameName"] = engine::Value("Bug Band");
    info["LevelsCount"] = engine::Value(10);
    info["GameId"] = engine::Value("band");
    info["AutoUpdaterKey"] = engine::Value("band-key");
    info["languages"] = engine::Value(engine::ValueVector{engine::Value("en"), engine::Value("de"), engine::Value("es_MX")});
    return info;
}

void CoreFixture::login(const std::string& email, const std::string& password) {
    vq::DataStorage::set("profileLoginEmail", email, false);
    vq::DataStorage::set("profileLoginPassword", password, false);
}

void CoreFixture::logout() { login("", ""); }

}  // namespace coretest
