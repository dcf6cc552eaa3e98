#pragma once
// The app-wide state of the game (static members only): what the info file says, the display
// set-up, the language and search paths, the achievement table, the number of child profiles, and
// the per-profile progress kept in `DataStorage`. Main thread, except where a member says so.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Geometry.h"

namespace engine {
class Node;
}

namespace vq {

class Achievements;
class LoopController;

// Reads the info file "TovoInfo.plist" and sets up the display.
class GamePropertiesLoader {
public:
    // Counts the launch ("numberOfRuns"), reads "GameName", "LevelsCount", "GameId" (required),
    // "ExtraLevelsCount" and "AutoUpdaterKey" (optional). A missing file or required key is logged
    // and leaves the defaults (no game id, 0 levels); returns false then.
    static bool loadProperties();
};

class Shared {
public:
    Shared() = default;

    // ---- start-up --------------------------------------------------------------------------
    // The start-up routine, once from launch: debug settings, achievement table, info file and
    // display, language, keep-screen-on, background updater, go-to-menu callback, analytics
    // dimensions, launch times. Takes ownership of `table` (may be null: no table).
    static void initGame(Achievements* table, std::function<void()> gotoMenuCallback);
    // Design size 1366 x 768 (no-border), content scale, statistics off, 1/60 s per frame, the
    // sprite frames "images/general1.plist". Makes a view named "My Game" when the engine has none.
    static void initDisplay();
    // Rebuilds the engine's search paths for the language: the custom folders, then under the
    // staging root and the writable folder "/assets/all" and "/assets/" + lang with their
    // resolution folders ("HD"/"vqHD" only with retina, "SD"/"vqSD" always).
    static void initSearchPaths(const std::string& lang);
    // Appends the folder to the paths and custom paths and applies them.
    static void pushCustomDir(const std::string& dir);

    // ---- language (the localisation sources define these) -----------------------------------
    // Chooses and loads the start language.
    static void initLang();
    // Makes the language current and loads its tables; false when they cannot be loaded.
    static bool setLang_(const std::string& lang);
    // Makes the language current without loading the tables.
    static void setLangString(const std::string& lang);
    // Adds a translation search path.
    static void addLangPath(const std::string& path);
    // The codes under "languages" in the info file.
    static std::vector<std::string> getAllLanguages();

    // ---- achievements -----------------------------------------------------------------------
    // Generates and stores the table (owned; replaces an earlier one), then re-checks the stored
    // account login.
    static void setAchievements(Achievements* table);
    // The table, or null before start-up stored it.
    static Achievements* getAchievements();
    // Awards `id` to the current profile: server report while logged in, points once per profile.
    static void doAchievement(const std::string& id);
    static void sendAchievements(int level);

    // ---- info file and display --------------------------------------------------------------
    static std::string getGameId() { return gameId; }
    static void setGameId(const std::string& id) { gameId = id; }
    // "GameName" of the info file, read anew each call ("" when absent).
    static std::string getGameName();
    static int getNumberOfLevelsCount(bool extra) { return extra ? gameExtraLevelsCount : gameLevelsCount; }
    static void setNumberOfLevelsCount(int levels, int extraLevels);
    static void setAllowRetina(bool allowed) { retinaAllowed = allowed; }
    static void setIsRetinaGame(bool) { retinaGame = true; }
    static void setRetinaMode(bool on) { retinaModeSet = on; }
    static bool isRetina() { return retinaModeSet; }
    static bool isRetinaGame() { return retinaGame; }
    static void setIsFakeRetina(bool) { fakeRetinaGame = false; }
    static void enableRtlDirection() { rtlAllowed = true; }
    static int getProfileNumberOfChilds() { return profileNumberOfChilds; }
    static void setProfileNumberOfChilds(int n) { profileNumberOfChilds = n; }
    static bool getExtraContentAvailable() { return extraContentAvailable; }
    static void setExtraContentAvailable(bool on) { extraContentAvailable = on; }
    static bool isLastIncrementExecuted() { return lastIncrementRight; }
    static std::vector<std::string> getPackages() { return packages; }
    static void addPackageToDownload(const std::string& name) { packages.push_back(name); }
    static void unloadAllTextureCaches() {}

    // The engine's writable folder followed by "tmp" (no separator added): the download staging root.
    static std::string getWritablePath();
    // The engine's writable folder.
    static std::string getWritablePathLibrary();
    static int getNumberOfRuns();
    static bool showMoreGames();
    // The forwarding facade over the engine's scene runner, made on first call.
    static LoopController* getLoopController();
    static void startFlurry(const std::string& key, const std::string& version);

    // ---- profiles and progress (P = the selected profile id) ---------------------------------
    static std::string getLoginEmail();
    static std::string getLoginPassword();
    static std::string getSelectedProfileId();
    static void setSelectedProfileId(const std::string& id);
    static void resetSelectedProfileId();

    static int getNumberOfFinishedLevel(bool extra);
    static int getNumberOfFinishedLevelForUUID(const std::string& profile, bool extra);
    // Raises the count to `level` (0 always writes 0) and awards the level's achievements when it rose.
    static void setNumberOfFinishedLevel(int level, bool extra);
    static void setNumberOfFinishedLevelForUUID(int level, const std::string& profile, bool extra);
    // Writes the count unconditionally and awards nothing.
    static void resetNumberOfFinishLevelTo(int level, bool extra);
    static void resetNumberOfFinishLevelToForUUID(int level, const std::string& profile, bool extra);
    // Finished count + 1 (with awards); `lastIncrementRight` := true.
    static void forceIncrementFinishedLevel(bool extra);
    // `forceIncrementFinishedLevel` when the finished count is below the last opened level, else
    // `lastIncrementRight` := false.
    static void incrementFinishedLevel(bool extra);
    static bool isGameFinished(bool extra);

    static int getLastOpenedLevel(bool extra);
    static void setLastOpenedLevel(int level, bool extra);

    static int getPoints();
    static void setPoints(int points);
    static int getPointsForUUID(const std::string& profile);
    static void setPointsForUUID(int points, const std::string& profile);

    // 0xFFBBC44D when logged out, else the stored "selectedProfileIdColor" (same default).
    static unsigned getSelectedProfileColor();
    static void setSelectedProfileColor(unsigned color);
    // Red in the lowest byte.
    static engine::Color3B getSelectedProfileColorAsColor3B();

    static int getMaxFinishedLevel();
    static void setMaxFinishedLevel(int level);
    static void initDeprecatedProgres(const std::string& settingsKey);

    // ---- other -------------------------------------------------------------------------------
    // The node's position in world coordinates (see the algorithm in Shared.cpp).
    static engine::Vec2 getAbsolutePosition(engine::Node* node);
    // A random int in [a, b); `a` when b <= a (logged).
    static int rand(int a, int b);
    static std::string getAppleId(const std::string& gameId);
    static std::string getAndroidId(const std::string& gameId);
    // Reads "vqlists/Promo.plist" and reports the installed companion games to analytics.
    static void logLocalyticsInstalledGames();

    // ---- state ------------------------------------------------------------------------------
    static std::string langString;
    static std::string gameId;
    static int gameLevelsCount;
    static int gameExtraLevelsCount;
    // Read by the background updater's thread after start-up.
    static std::string autoUpdaterKey;
    static std::vector<std::string> paths;
    static std::vector<std::string> customPaths;
    static std::vector<std::string> packages;
    static bool retinaGame;
    static bool retinaAllowed;
    static bool retinaModeSet;
    static bool fakeRetinaGame;
    static bool rtlAllowed;
    static bool rtlActive;
    // 3 (FMOD) from launch on.
    static int audioType;
    static bool downloadAllLanguages;
    static std::unique_ptr<Achievements> achievementsInstance;
    static int profileNumberOfChilds;
    static int lastIncrementedPoints;
    static bool lastIncrementRight;
    static bool extraContentAvailable;
    static bool shouldResetLevels;

    // Puts every member back to its start value (tests).
    static void resetForTesting();
};

// Empty on this platform.
class CompassManager {
public:
    static CompassManager* create(std::function<void(float)> callback);
    void start() {}
    void stop() {}
};

}  // namespace vq
