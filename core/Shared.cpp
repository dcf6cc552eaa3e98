/*
 * Holds the game's static state and keeps progress in DataStorage under keys that begin with a
 * profile id. Raising the finished level stores the new count first and then awards that level's
 * achievements through doAchievement, which adds points only when AchievementsSended has no record
 * of the award. Which profile counts as selected depends on the login state and
 * profileNumberOfChilds, so a change to either redirects later reads and writes to other keys.
 */
#include "Shared.h"

#include <cmath>
#include <cstdlib>

#include "Achievements.h"
#include "DataStorage.h"
#include "LoopController.h"
#include "NativeManager.h"
#include "Translator.h"
#include "VqLocalytics.h"
#include "account/AccountRequest.h"
#include "account/AchievementsSended.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Settings.h"

namespace vq {

namespace {

const char* const kTag = "Shared";
constexpr unsigned kDefaultProfileColor = 0xFFBBC44Du;

// An empty profile id gives the bare suffix, the entry that resetSelectedProfileId clears.
std::string finishedKey(const std::string& profile, bool extra) {
    return profile + (extra ? "sharedNumberOfFinishedExtraLevel" : "sharedNumberOfFinishedLevel");
}

// The login email in front keeps a separate selection for each account; the logged-out selection
// uses the plain key.
std::string selectedProfileKey(bool loggedIn) {
    return loggedIn ? Shared::getLoginEmail() + "sharedSelectedProfileId" : std::string("sharedSelectedProfileId");
}

}  // namespace

std::string Shared::langString;
std::string Shared::gameId;
int Shared::gameLevelsCount = 0;
int Shared::gameExtraLevelsCount = 0;
std::string Shared::autoUpdaterKey;
std::vector<std::string> Shared::paths;
std::vector<std::string> Shared::customPaths;
std::vector<std::string> Shared::packages;
bool Shared::retinaGame = true;
bool Shared::retinaAllowed = true;
bool Shared::retinaModeSet = false;
bool Shared::fakeRetinaGame = false;
bool Shared::rtlAllowed = false;
bool Shared::rtlActive = false;
int Shared::audioType = 0;
bool Shared::downloadAllLanguages = false;
std::unique_ptr<Achievements> Shared::achievementsInstance;
int Shared::profileNumberOfChilds = 0;
int Shared::lastIncrementedPoints = 0;
bool Shared::lastIncrementRight = false;
bool Shared::extraContentAvailable = false;
bool Shared::shouldResetLevels = false;

void Shared::resetForTesting() {
    langString.clear();
    gameId.clear();
    gameLevelsCount = 0;
    gameExtraLevelsCount = 0;
    autoUpdaterKey.clear();
    paths.clear();
    customPaths.clear();
    packages.clear();
    retinaGame = true;
    retinaAllowed = true;
    retinaModeSet = false;
    fakeRetinaGame = false;
    rtlAllowed = false;
    rtlActive = false;
    audioType = 0;
    downloadAllLanguages = false;
    // Deletes the table, so pointers obtained from getAchievements are no longer valid.
    achievementsInstance.reset();
    // Every start adds the language folders to the translator again.
    tr.resetForTesting();
    profileNumberOfChilds = 0;
    lastIncrementedPoints = 0;
    lastIncrementRight = false;
    extraContentAvailable = false;
    shouldResetLevels = false;
}

// ---- achievements ---------------------------------------------------------------------------

Achievements* Shared::getAchievements() { return achievementsInstance.get(); }

// While logged in, the server request goes out on each call, even for an achievement awarded
// earlier. The check against AchievementsSended guards only the points.
void Shared::doAchievement(const std::string& id) {
    // Each call starts from 0, so after several awards in a row the field holds the points of the
    // last one. It stays 0 for a repeated award, an id without points or a missing table.
    lastIncrementedPoints = 0;
    const std::string profile = profileNumberOfChilds > 0 ? getSelectedProfileId() : getLoginEmail();
    if (AccountRequest::isLoggedIn()) AccountRequest::achievementRequest(id);
    Achievements* table = getAchievements();
    if (!table) return;
    int points = 0;
    auto it = table->points.find(id);
    if (it != table->points.end())
        points = it->second;
    else
        engine::logPrint(engine::LOG_WARN, kTag, "achievement %s has no points", id.c_str());
    const AchievementQueueItem item{profile, id};
    if (!AchievementsSended::shared()->isSended(item)) {
        lastIncrementedPoints = points;
        engine::logPrint(engine::LOG_DEBUG, kTag, "### lastIncrementedPoints:%i points:%i", lastIncrementedPoints, points);
        setPoints(getPoints() + points);
    }
    // Must come after the isSended check, which decides whether points are due. An id without
    // points is recorded as well.
    AchievementsSended::shared()->add(item);
}

// Awards what belongs to a level without touching the stored finished count, unlike
// setNumberOfFinishedLevelForUUID.
void Shared::sendAchievements(int level) {
    Achievements* table = getAchievements();
    // Levels count from 1 while the table is indexed from 0, so level 1 reads entry 0 and the last
    // valid level equals the table's size.
    if (!table || level < 1 || level > static_cast<int>(table->levelAchievements.size())) return;
    const std::string& id = table->levelAchievements[level - 1];
    // A '#' in the id means that nothing is awarded for this level, including its extra
    // achievement and the one for all levels.
    if (id.find('#') != std::string::npos) return;
    doAchievement(id);
    auto extra = table->extraAchievements.find(level);
    if (extra != table->extraAchievements.end()) doAchievement(extra->second);
    if (level == static_cast<int>(table->levelAchievements.size()) && !table->allLevelsAchievement.empty())
        doAchievement(table->allLevelsAchievement);
}

// ---- small accessors ------------------------------------------------------------------------

void Shared::setNumberOfLevelsCount(int levels, int extraLevels) {
    gameLevelsCount = levels;
    gameExtraLevelsCount = extraLevels;
}

std::string Shared::getWritablePath() { return engine::FileUtils::getInstance()->getWritablePath() + "tmp"; }

std::string Shared::getWritablePathLibrary() { return engine::FileUtils::getInstance()->getWritablePath(); }

int Shared::getNumberOfRuns() { return engine::Settings::getInstance()->getIntegerForKey("numberOfRuns", 0); }

bool Shared::showMoreGames() { return engine::Settings::getInstance()->getBoolForKey("showMoreGamesButton", true); }

LoopController* Shared::getLoopController() {
    // Created on the first call and never deleted, so the pointer stays valid until the process
    // ends.
    static LoopController* controller = new LoopController();
    return controller;
}

void Shared::startFlurry(const std::string& key, const std::string& version) {
    FlurryAnalytics::startSession(key, version);
}

// ---- profiles and progress ------------------------------------------------------------------

std::string Shared::getLoginEmail() {
    // NativeManager is asked on each call, even when a stored value exists, because its answer is
    // passed as an argument.
    return DataStorage::get("profileLoginEmail", false, NativeManager::shared()->getLoginEmail());
}

std::string Shared::getLoginPassword() {
    return DataStorage::get("profileLoginPassword", false, NativeManager::shared()->getLoginPassword());
}

// Yields the stored selection under the account's key when logged in with child profiles, the
// login email when logged in without them, and the selection under the plain key when logged out.
std::string Shared::getSelectedProfileId() {
    if (AccountRequest::isLoggedIn()) {
        if (profileNumberOfChilds != 0) return DataStorage::get(selectedProfileKey(true), true, "");
        return getLoginEmail();
    }
    return DataStorage::get(selectedProfileKey(false), true, "");
}

void Shared::setSelectedProfileId(const std::string& id) {
    // The last points belonged to the profile selected until now.
    lastIncrementedPoints = 0;
    DataStorage::set(selectedProfileKey(AccountRequest::isLoggedIn()), id, true);
}

// Clears the progress kept under the empty profile id and then the logged-out selection.
// Selections stored for accounts have other keys and stay.
void Shared::resetSelectedProfileId() {
    // Level 0 passes the check that otherwise only lets the count rise, and returns before any
    // award.
    setNumberOfFinishedLevelForUUID(0, "", false);
    setPointsForUUID(0, "");
    AchievementsSended::shared()->removeAllAchievementsForUUID("");
    DataStorage::set("sharedSelectedProfileId", std::string(), true);
}

int Shared::getNumberOfFinishedLevel(bool extra) { return getNumberOfFinishedLevelForUUID(getSelectedProfileId(), extra); }

int Shared::getNumberOfFinishedLevelForUUID(const std::string& profile, bool extra) {
    return DataStorage::get(finishedKey(profile, extra), true, 0);
}

void Shared::setNumberOfFinishedLevel(int level, bool extra) {
    setNumberOfFinishedLevelForUUID(level, getSelectedProfileId(), extra);
}

// With 5 stored, a level of 3 is ignored, 6 is written and goes on to the awards, and 0 is written
// without awards.
void Shared::setNumberOfFinishedLevelForUUID(int level, const std::string& profile, bool extra) {
    const std::string key = finishedKey(profile, extra);
    const int stored = DataStorage::get(key, true, 0);
    if (!(stored < level || level == 0)) return;
    DataStorage::set(key, level, true);

    Achievements* table = getAchievements();
    // Level 0 has to leave here, as the index level - 1 below would be out of range. Levels beyond
    // the table are stored but award nothing.
    if (level == 0 || !table || level > static_cast<int>(table->levelAchievements.size())) return;
    const std::string id = table->levelAchievements[level - 1];
    if (id.find('#') != std::string::npos) {
        // This level awards nothing, so points left from an earlier award must not be taken for
        // its own.
        lastIncrementedPoints = 0;
        return;
    }
    doAchievement(id);
    auto extraId = table->extraAchievements.find(level);
    if (extraId != table->extraAchievements.end()) doAchievement(extraId->second);
    // Reaching the table's last level also earns the achievement for all levels, when the table
    // names one.
    if (level == static_cast<int>(table->levelAchievements.size()) && !table->allLevelsAchievement.empty())
        doAchievement(table->allLevelsAchievement);
}

void Shared::resetNumberOfFinishLevelTo(int level, bool extra) {
    resetNumberOfFinishLevelToForUUID(level, getSelectedProfileId(), extra);
}

// May lower the count. Points and award records stay, so reaching the same level again adds no
// points for achievements still recorded.
void Shared::resetNumberOfFinishLevelToForUUID(int level, const std::string& profile, bool extra) {
    DataStorage::set(finishedKey(profile, extra), level, true);
}

// Checks neither the last opened level nor the number of levels in the game; callers that need the
// first check use incrementFinishedLevel.
void Shared::forceIncrementFinishedLevel(bool extra) {
    setNumberOfFinishedLevel(getNumberOfFinishedLevel(extra) + 1, extra);
    lastIncrementRight = true;
}

void Shared::incrementFinishedLevel(bool extra) {
    // With 3 levels finished and level 4 opened last, the count becomes 4. Replaying level 2 makes
    // 2 the last opened level, so the count stays at 3.
    if (getNumberOfFinishedLevel(extra) < getLastOpenedLevel(extra))
        forceIncrementFinishedLevel(extra);
    else
        lastIncrementRight = false;
}

// Also true when both counts are 0, as for extra levels in a game that has none.
bool Shared::isGameFinished(bool extra) { return getNumberOfFinishedLevel(extra) == getNumberOfLevelsCount(extra); }

int Shared::getLastOpenedLevel(bool extra) {
    return DataStorage::get(getSelectedProfileId() + (extra ? "sharedLastPlayedExtraLevel" : "sharedLastPlayedLevel"),
                            true, 0);
}

// Written as given, so it goes down when an earlier level is opened; incrementFinishedLevel
// depends on this to recognise a replay.
void Shared::setLastOpenedLevel(int level, bool extra) {
    DataStorage::set(getSelectedProfileId() + (extra ? "sharedLastPlayedExtraLevel" : "sharedLastPlayedLevel"), level,
                     true);
}

int Shared::getPoints() { return getPointsForUUID(getSelectedProfileId()); }

// Replaces the total instead of adding to it, so callers pass the sum, as doAchievement does.
void Shared::setPoints(int points) {
    setPointsForUUID(points, getSelectedProfileId());
    engine::logPrint(engine::LOG_DEBUG, kTag, "### setPoints points:%i", points);
}

int Shared::getPointsForUUID(const std::string& profile) { return DataStorage::get(profile + "numberOfPoints", true, 0); }

void Shared::setPointsForUUID(int points, const std::string& profile) {
    DataStorage::set(profile + "numberOfPoints", points, true);
}

unsigned Shared::getSelectedProfileColor() {
    if (!AccountRequest::isLoggedIn()) return kDefaultProfileColor;
    return DataStorage::get("selectedProfileIdColor", true, kDefaultProfileColor);
}

void Shared::setSelectedProfileColor(unsigned color) { DataStorage::set("selectedProfileIdColor", color, true); }

engine::Color3B Shared::getSelectedProfileColorAsColor3B() {
    const unsigned c = getSelectedProfileColor();
    // The default 0xFFBBC44D gives red 0x4D (77), green 0xC4 (196) and blue 0xBB (187). The
    // highest byte is dropped.
    return engine::Color3B(static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                           static_cast<uint8_t>((c >> 16) & 0xFF));
}

int Shared::getMaxFinishedLevel() {
    // The setter must build the same key. For an account without child profiles the email appears
    // twice in it, because the selected profile id is then the email too.
    return engine::Settings::getInstance()->getIntegerForKey(getLoginEmail() + getSelectedProfileId() + "_maxFinishedLevel",
                                                            0);
}

void Shared::setMaxFinishedLevel(int level) {
    const std::string key = getLoginEmail() + getSelectedProfileId() + "_maxFinishedLevel";
    engine::Settings* settings = engine::Settings::getInstance();
    // Only a higher level is written, so the maximum never falls here.
    if (settings->getIntegerForKey(key, 0) < level) settings->setIntegerForKey(key, level);
}

// Moves a finished count from an old settings entry into the selected profile. A positive old
// value can only raise the current count, and awards that level's achievements when it does.
void Shared::initDeprecatedProgres(const std::string& settingsKey) {
    engine::Settings* settings = engine::Settings::getInstance();
    const int old = settings->getIntegerForKey(settingsKey, -5);
    // -5 stands for an entry that is absent or already moved. It is written back below, so the
    // next start skips the move.
    if (old == -5) return;
    setNumberOfFinishedLevel(old, false);
    settings->setIntegerForKey(settingsKey, -5);
}

// ---- other ----------------------------------------------------------------------------------

engine::Vec2 Shared::getAbsolutePosition(engine::Node* node) {
    // Climbs from the node to the root, adding one offset for each parent. An offset is the
    // position within the parent, scaled, shifted by the parent's anchor and then rotated.
    engine::Vec2 result(0, 0);
    if (!node) return result;
    engine::Node* current = node;
    while (engine::Node* parent = current->getParent()) {
        float x = current->getPosition().x * parent->getScaleX();
        float y = current->getPosition().y * parent->getScaleY();
        // A child's position counts from the parent's corner, while the parent's own position
        // marks its anchor. A parent 100 wide with anchor 0.5 and scale 2 therefore takes 100 off
        // x.
        if (!parent->isIgnoreAnchorPointForPosition()) {
            x -= parent->getContentSize().width * parent->getAnchorPoint().x * parent->getScaleX();
            y -= parent->getContentSize().height * parent->getAnchorPoint().y * parent->getScaleY();
        }
        // The engine's rotation is clockwise in degrees.
        const double r = -parent->getRotation() * M_PI / 180.0;
        // The minus sign above turns clockwise degrees into the counter-clockwise angle used here.
        // An offset of (10, 0) under a parent rotated by 90 becomes (0, -10).
        const float rx = static_cast<float>(x * std::cos(r) - y * std::sin(r));
        const float ry = static_cast<float>(x * std::sin(r) + y * std::cos(r));
        result.x += rx;
        result.y += ry;
        current = parent;
    }
    // The topmost node has no parent to scale or turn it, so its position is added as it is. For a
    // node without a parent this is the whole result.
    result.x += current->getPosition().x;
    result.y += current->getPosition().y;
    return result;
}

int Shared::rand(int a, int b) {
    // Also keeps span above 0, so the modulo below cannot divide by zero.
    if (b <= a) {
        engine::logPrint(engine::LOG_WARN, kTag, "rand(%d, %d): empty range, returning %d", a, b, a);
        return a;
    }
    // Widened before subtracting: from -2000000000 to 2000000000 the span is 4000000000, which
    // does not fit an int.
    const long long span = static_cast<long long>(b) - a;
    // The upper bound is excluded, so rand(3, 6) gives 3, 4 or 5. initGame seeds the sequence with
    // srand48.
    const int result = static_cast<int>(a + lrand48() % span);
    engine::logPrint(engine::LOG_VERBOSE, kTag, "rand(%d, %d) = %d", a, b, result);
    return result;
}

std::string Shared::getAppleId(const std::string&) { return std::string(); }
std::string Shared::getAndroidId(const std::string&) { return std::string(); }

// The callback is dropped and never called. All callers share one static object, which they must
// not delete.
CompassManager* CompassManager::create(std::function<void(float)>) {
    static CompassManager instance;
    return &instance;
}

}  // namespace vq
