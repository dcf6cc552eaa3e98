// Start-up of the shared state: the info file, the display, the search paths, and initGame.
#include <cstdlib>
#include <ctime>

#include "Achievements.h"
#include "DataStorage.h"
#include "Debugger.h"
#include "NativeManager.h"
#include "Shared.h"
#include "VqLocalytics.h"
#include "account/TovoAccountController.h"
#include "engine/Device.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "engine/SpriteFrameCache.h"
#include "updater/AutoUpdateManager.h"

namespace vq {

namespace {

const char* const kTag = "Shared";
const char* const kInfoFile = "TovoInfo.plist";

// A text entry of the info file; false (logged) when absent or not text.
bool infoText(const engine::ValueMap& info, const char* key, bool required, std::string& out) {
    auto it = info.find(key);
    if (it == info.end()) {
        // A missing optional key is not logged, whereas a value of the wrong type is logged for
        // optional keys too.
        if (required) engine::logPrint(engine::LOG_ERROR, kTag, "%s: required key \"%s\" is missing", kInfoFile, key);
        return false;
    }
    if (it->second.getType() != engine::Value::Type::STRING) {
        engine::logPrint(engine::LOG_ERROR, kTag, "%s: \"%s\" is not a string", kInfoFile, key);
        return false;
    }
    // Written only on success, so on failure the caller's variable keeps its earlier value.
    out = it->second.asString();
    return true;
}

// An int entry (an integer, or a string holding one); false (logged) when absent or malformed.
bool infoInt(const engine::ValueMap& info, const char* key, bool required, int& out) {
    auto it = info.find(key);
    if (it == info.end()) {
        if (required) engine::logPrint(engine::LOG_ERROR, kTag, "%s: required key \"%s\" is missing", kInfoFile, key);
        return false;
    }
    const engine::Value& v = it->second;
    if (v.getType() == engine::Value::Type::INTEGER) {
        out = v.asInt();
        return true;
    }
    if (v.getType() == engine::Value::Type::STRING) {
        try {
            // When the text does not parse, the exception is swallowed and control falls through
            // to the same error line that reports a wrong type.
            out = DataStorage::toInt(v.asString());
            return true;
        } catch (const std::exception&) {
        }
    }
    engine::logPrint(engine::LOG_ERROR, kTag, "%s: \"%s\" is not an integer", kInfoFile, key);
    return false;
}

}  // namespace

bool GamePropertiesLoader::loadProperties() {
    engine::Settings* settings = engine::Settings::getInstance();
    // Counted before the info file is read, so a launch with a missing or faulty file counts too.
    settings->setIntegerForKey("numberOfRuns", settings->getIntegerForKey("numberOfRuns", 0) + 1);
    settings->flush();

    const engine::ValueMap info = engine::FileUtils::getInstance()->getValueMapFromFile(kInfoFile);
    std::string gameName, gameId, updaterKey;
    int levels = 0, extraLevels = 0;
    bool ok = infoText(info, "GameName", true, gameName);
    // The lookup stands before && so that it runs even after an earlier failure, and one start
    // logs each problem in the file.
    ok = infoInt(info, "LevelsCount", true, levels) && ok;
    ok = infoText(info, "GameId", true, gameId) && ok;
    if (!infoInt(info, "ExtraLevelsCount", false, extraLevels)) extraLevels = 0;
    if (levels < 0 || extraLevels < 0) {
        engine::logPrint(engine::LOG_ERROR, kTag, "%s: negative level count", kInfoFile);
        // A negative count is replaced by 0, and the load is still reported as failed.
        levels = levels < 0 ? 0 : levels;
        extraLevels = extraLevels < 0 ? 0 : extraLevels;
        ok = false;
    }

    // Entries that were read correctly are stored even when another one failed; the failed ones
    // keep their empty or zero start values.
    Shared::setNumberOfLevelsCount(levels, extraLevels);
    Shared::setGameId(gameId);
    // Must precede initDisplay, which reads the flag. With it false the display gets content scale
    // 1, and initSearchPaths leaves out the HD folders.
    Shared::setAllowRetina(false);
    Shared::initDisplay();
    if (infoText(info, "AutoUpdaterKey", false, updaterKey)) Shared::autoUpdaterKey = updaterKey;
    if (ok)
        engine::logPrint(engine::LOG_DEBUG, kTag, "info file: \"%s\" (%s), %d + %d levels", gameName.c_str(),
                         gameId.c_str(), levels, extraLevels);
    return ok;
}

void Shared::initDisplay() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    engine::GLView* view = runner->getGLView();
    if (!view) {
        // An existing view is reused, so a new one is made only when the runner has none.
        view = engine::GLView::create("My Game");
        runner->setGLView(view);
    }
    const engine::Size designSize(1366, 768);
    const engine::Size largeResourceSize(2048, 1536);
    view->setDesignResolutionSize(designSize.width, designSize.height, engine::ResolutionPolicy::NO_BORDER);
    // Retina mode needs both permission and a frame higher than 768. The content scale is then
    // 1536 / 768 = 2.
    if (view->getFrameSize().height > designSize.height && retinaAllowed) {
        retinaModeSet = true;
        runner->setContentScaleFactor(largeResourceSize.height / designSize.height);
    } else {
        retinaModeSet = false;
        runner->setContentScaleFactor(1.0f);
    }
    runner->setDisplayStats(false);
    runner->setAnimationInterval(1.0 / 60.0);
    engine::logPrint(engine::LOG_DEBUG, kTag, "display: design 1366 x 768 (no border), content scale %g",
                     static_cast<double>(runner->getContentScaleFactor()));
    // A failure is only logged, and start-up goes on without these frames.
    if (!engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("images/general1.plist"))
        engine::logPrint(engine::LOG_ERROR, kTag, "sprite frames \"images/general1.plist\" could not be loaded");
}

// Builds the list with custom folders first, the staging root before the writable folder for each
// tail, and HD before SD. It reads the retina mode, so initDisplay has to run earlier.
void Shared::initSearchPaths(const std::string& lang) {
    const std::string w = engine::FileUtils::getInstance()->getWritablePath();
    const std::string t = getWritablePath();
    std::vector<std::string> list(customPaths);
    // For the tail "/assets/all" and a writable folder "/data/app/", this adds
    // "/data/app/tmp/assets/all" and then "/data/app//assets/all".
    const auto both = [&](const std::string& tail) {
        list.push_back(t + tail);
        list.push_back(w + tail);
    };
    both("/assets/all");
    both("/assets/" + lang);
    if (isRetina()) {
        both("/assets/all/HD");
        both("/assets/" + lang + "/HD");
        both("/assets/all/vqHD");
        both("/assets/" + lang + "/vqHD");
        list.push_back("HD");
        list.push_back("vqHD");
    }
    both("/assets/all/SD");
    both("/assets/" + lang + "/SD");
    both("/assets/all/vqSD");
    both("/assets/" + lang + "/vqSD");
    list.push_back("SD");
    list.push_back("vqSD");
    // Replaces the earlier list, so folders of the previous language disappear. Custom folders
    // survive because customPaths keeps them separately.
    paths = list;
    engine::FileUtils::getInstance()->setSearchPaths(paths);
}

// The folder goes to the end of the current list, but the next initSearchPaths puts it ahead of
// the language folders. Duplicates are not filtered out.
void Shared::pushCustomDir(const std::string& dir) {
    paths.push_back(dir);
    customPaths.push_back(dir);
    engine::FileUtils::getInstance()->setSearchPaths(paths);
}

std::string Shared::getGameName() {
    const engine::ValueMap info = engine::FileUtils::getInstance()->getValueMapFromFile(kInfoFile);
    std::string name;
    // Looked up as optional, so an absent name gives an empty string without a log entry.
    infoText(info, "GameName", false, name);
    return name;
}

void Shared::setAchievements(Achievements* table) {
    if (table) table->generate();
    // Deletes the table held before, so passing that same pointer again would leave a dangling
    // one. The new table is in place before the account check, so code reached from there finds
    // it.
    achievementsInstance.reset(table);
    TovoAccountController::reloadIfExistsSomeInstanceOnline();
}

void Shared::logLocalyticsInstalledGames() {
    const engine::ValueMap promo = engine::FileUtils::getInstance()->getValueMapFromFile("vqlists/Promo.plist");
    std::vector<std::string> installed;
    for (const auto& entry : promo) {
        // Entries that are not maps, or that have no text under "urlscheme", are skipped without a
        // log entry.
        if (entry.second.getType() != engine::Value::Type::MAP) continue;
        const engine::ValueMap& game = entry.second.asValueMap();
        auto it = game.find("urlscheme");
        if (it == game.end() || it->second.getType() != engine::Value::Type::STRING) continue;
        const std::string scheme = it->second.asString();
        if (!NativeManager::shared()->canOpenUrl(scheme)) continue;
        installed.push_back(scheme.size() >= 3 ? scheme.substr(0, scheme.size() - 3) : std::string());
    }
    VqLocalytics::setValues(getGameName() + " [Android]", installed);
}

// Runs the start-up steps in an order that matters: the debug settings come before the flags read
// from them, and the info file before the updater that needs its key.
void Shared::initGame(Achievements* table, std::function<void()> gotoMenuCallback) {
    NativeManager::shared()->setAVAudioSessionCategoryPlayback();
    NativeManager::shared()->startIgnoringHeadphonesPlayButton();
    // Can run before loadProperties, because getGameName reads the info file itself.
    logLocalyticsInstalledGames();
    VqLocalytics::setDimension("china", 8);
    // The process's random generator starts from the device's clock.
    srand48(static_cast<long>(engine::Device::currentTime()));
    Debugger::init();
    // The switch counts only when the debug language text is "all"; otherwise the flag is false.
    downloadAllLanguages = Debugger::languageText == "all" ? Debugger::languageOnOff : false;
    setAchievements(table);
    GamePropertiesLoader::loadProperties();
    initLang();
    engine::Device::setKeepScreenOn(true);
    // loadProperties has filled the key by now. Without one in the info file it is normally empty
    // and the updater is not started.
    if (!autoUpdaterKey.empty()) AutoUpdateManager::shared()->run(autoUpdaterKey);
    TovoAccountController::setGotoMenuCallback(std::move(gotoMenuCallback));
    const int environment = Debugger::getEnviroment();
    // Environments 1 and 2 are reported as "Debug", and any other value as "Release".
    VqLocalytics::setDimension(environment == 1 || environment == 2 ? "Debug" : "Release", 0);
    MetaDataStore::init();
}

}  // namespace vq
