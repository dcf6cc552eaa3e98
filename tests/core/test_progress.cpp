// Shared state: per-profile progress, achievements, profiles, search paths, info file, helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Achievements.h"
#include "DataStorage.h"
#include "Shared.h"
#include "account/AccountRequest.h"
#include "account/AchievementsSended.h"
#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "engine/PropertyList.h"
#include "engine/Scene.h"
#include "support_core.h"

using vq::DataStorage;
using vq::Shared;

namespace {

// The ids must match those MyAchievements puts in its table. The tests below rely on 20 points for
// the first two and 50 for the third.
const char* const kLevel1 = "15474717-3756-4449-bfac-972f73b48ab7";
const char* const kLevel10 = "895fe242-4228-499d-9796-7e1ca537cca1";
const char* const kAllLevels = "bf1fe68d-b8b6-4243-af9e-317a2ab90176";

class ProgressTest : public coretest::CoreFixture {
protected:
    // Logging out first makes the progress keys start without a profile prefix. The new table is
    // handed to Shared, and the fixture neither keeps nor deletes it.
    void SetUp() override {
        coretest::CoreFixture::SetUp();
        logout();
        Shared::setAchievements(new MyAchievements());
    }
};

TEST_F(ProgressTest, GameTableHoldsTwelveIds) {
    const vq::Achievements* table = Shared::getAchievements();
    ASSERT_NE(nullptr, table);
    ASSERT_EQ(10u, table->levelAchievements.size());
    EXPECT_EQ(kLevel1, table->levelAchievements.front());
    // The ten level ids plus the bonus id and the all-levels id make twelve.
    EXPECT_EQ(12u, table->points.size());
    EXPECT_EQ(100, table->points.at(table->bonusAchievement));
    EXPECT_EQ(50, table->points.at(kAllLevels));
    EXPECT_TRUE(table->extraAchievements.empty());
}

TEST_F(ProgressTest, FinishedLevelOnlyRisesAndAwardsOnce) {
    // The count jumps from 0 to 3, yet only level 3's own achievement is awarded: 20 points, not
    // 60 for three levels.
    Shared::setNumberOfFinishedLevel(3, false);
    EXPECT_EQ(3, Shared::getNumberOfFinishedLevel(false));
    EXPECT_EQ(20, Shared::getPoints());
    EXPECT_EQ(20, Shared::lastIncrementedPoints);
    // Not above the stored count: nothing changes, nothing is awarded.
    Shared::setNumberOfFinishedLevel(2, false);
    Shared::setNumberOfFinishedLevel(3, false);
    EXPECT_EQ(3, Shared::getNumberOfFinishedLevel(false));
    EXPECT_EQ(20, Shared::getPoints());
    // Level 0 always writes 0 and awards nothing.
    Shared::setNumberOfFinishedLevel(0, false);
    EXPECT_EQ(0, Shared::getNumberOfFinishedLevel(false));
    EXPECT_EQ(20, Shared::getPoints());
    // Finishing level 3 again: its achievement is already counted for this profile.
    Shared::setNumberOfFinishedLevel(3, false);
    EXPECT_EQ(20, Shared::getPoints());
    // A repeated award sets the last increment to 0 and does not leave the earlier 20 standing.
    EXPECT_EQ(0, Shared::lastIncrementedPoints);
    // The extra-level count is a key of its own.
    EXPECT_EQ(0, Shared::getNumberOfFinishedLevel(true));
    // No profile is selected, so the key has no prefix. The fallback -1 would show that nothing
    // had been stored under it.
    EXPECT_EQ(3, DataStorage::get("sharedNumberOfFinishedLevel", true, -1));
}

TEST_F(ProgressTest, LastLevelAwardsItsIdAndTheAllLevelsId) {
    // The arguments are the normal and the extra level count. Without a count of 10, level 10
    // would not be known as the last one and the all-levels award could not be checked.
    Shared::setNumberOfLevelsCount(10, 0);
    Shared::setNumberOfFinishedLevel(10, false);
    EXPECT_EQ(70, Shared::getPoints());
    // The value covers the latest award alone, so the level's 20 points come first and the 50 for
    // all levels second; together they make the 70 above.
    EXPECT_EQ(50, Shared::lastIncrementedPoints);
    EXPECT_TRUE(Shared::isGameFinished(false));
    // A record is a pair of profile id and achievement id; the profile part is empty here because
    // none is selected.
    EXPECT_TRUE(vq::AchievementsSended::shared()->isSended({"", kLevel10}));
    EXPECT_TRUE(vq::AchievementsSended::shared()->isSended({"", kAllLevels}));
}

TEST_F(ProgressTest, LevelsWithoutAchievementAndOutOfTable) {
    auto* table = new vq::Achievements();
    // The list is indexed from 0 and levels count from 1, so level 3 is "c". The extra
    // achievements are keyed by the level number itself, hence the 3 for "x".
    table->levelAchievements = {"a", "#none", "c"};
    table->points = {{"a", 5}, {"c", 7}};
    table->extraAchievements[3] = "x";
    table->points["x"] = 11;
    // The empty generate() keeps the copied table as it is if it is called, so the test works with
    // its own three entries.
    struct Fixed : vq::Achievements {
        explicit Fixed(const vq::Achievements& t) : vq::Achievements(t) {}
        void generate() override {}
    };
    Shared::setAchievements(new Fixed(*table));
    // Fixed holds a full copy, so the source table can go while Shared still uses the copy.
    delete table;
    Shared::setNumberOfFinishedLevel(2, false);  // "#": no award
    EXPECT_EQ(0, Shared::getPoints());
    EXPECT_EQ(0, Shared::lastIncrementedPoints);
    Shared::setNumberOfFinishedLevel(3, false);  // its id and its extra id
    // Both ids of level 3 are counted: 7 for "c" and 11 for "x" make 18.
    EXPECT_EQ(18, Shared::getPoints());
    Shared::setNumberOfFinishedLevel(9, false);  // beyond the table: stored, no award
    EXPECT_EQ(9, Shared::getNumberOfFinishedLevel(false));
    EXPECT_EQ(18, Shared::getPoints());
}

TEST_F(ProgressTest, ResetWritesWithoutAwards) {
    Shared::resetNumberOfFinishLevelTo(5, false);
    EXPECT_EQ(5, Shared::getNumberOfFinishedLevel(false));
    EXPECT_EQ(0, Shared::getPoints());
    // Going from 5 down to 2 works here, whereas setNumberOfFinishedLevel ignores a lower count
    // other than 0.
    Shared::resetNumberOfFinishLevelTo(2, false);
    EXPECT_EQ(2, Shared::getNumberOfFinishedLevel(false));
}

TEST_F(ProgressTest, IncrementOnlyBelowTheLastOpenedLevel) {
    // The count rises only while it is below the last opened level: 0 < 1 gives 1, then 1 < 1
    // fails and it stays. The forced call skips this comparison and gives 2.
    Shared::setLastOpenedLevel(1, false);
    Shared::incrementFinishedLevel(false);
    EXPECT_EQ(1, Shared::getNumberOfFinishedLevel(false));
    EXPECT_TRUE(Shared::isLastIncrementExecuted());
    Shared::incrementFinishedLevel(false);  // replaying level 1
    EXPECT_EQ(1, Shared::getNumberOfFinishedLevel(false));
    EXPECT_FALSE(Shared::isLastIncrementExecuted());
    Shared::forceIncrementFinishedLevel(false);
    EXPECT_EQ(2, Shared::getNumberOfFinishedLevel(false));
    EXPECT_TRUE(Shared::isLastIncrementExecuted());
}

TEST_F(ProgressTest, SelectedProfileIdAndPerProfileKeys) {
    // Logged out: the stored "sharedSelectedProfileId", empty at first.
    EXPECT_EQ("", Shared::getSelectedProfileId());
    Shared::setSelectedProfileId("kid-out");
    EXPECT_EQ("kid-out", Shared::getSelectedProfileId());
    Shared::setNumberOfFinishedLevel(1, false);
    // The key is the profile id directly followed by the name, with no separator between them.
    // Changing this form would cut existing players off from their stored progress.
    EXPECT_EQ(1, DataStorage::get("kid-outsharedNumberOfFinishedLevel", true, 0));
    EXPECT_EQ(20, DataStorage::get("kid-outnumberOfPoints", true, 0));

    // Logged in without children: the e-mail itself.
    login("mum@example.org");
    EXPECT_EQ("mum@example.org", Shared::getSelectedProfileId());
    // The e-mail is now the prefix, so the level finished as "kid-out" does not show, though it is
    // still stored.
    EXPECT_EQ(0, Shared::getNumberOfFinishedLevel(false));

    // With children: stored per login e-mail.
    Shared::setProfileNumberOfChilds(2);
    EXPECT_EQ("", Shared::getSelectedProfileId());
    Shared::setSelectedProfileId("kid-a");
    EXPECT_EQ("kid-a", Shared::getSelectedProfileId());
    // The selection's key is prefixed with the login e-mail, so it does not overwrite the
    // logged-out selection, which keeps "kid-out" and comes back after the logout below.
    EXPECT_EQ("kid-a", DataStorage::get("mum@example.orgsharedSelectedProfileId", true, ""));
    EXPECT_EQ("kid-out", DataStorage::get("sharedSelectedProfileId", true, ""));

    // Each profile has its own progress.
    Shared::setNumberOfFinishedLevel(2, false);
    EXPECT_EQ(2, Shared::getNumberOfFinishedLevelForUUID("kid-a", false));
    EXPECT_EQ(1, Shared::getNumberOfFinishedLevelForUUID("kid-out", false));
    logout();
    EXPECT_EQ("kid-out", Shared::getSelectedProfileId());
    EXPECT_EQ(1, Shared::getNumberOfFinishedLevel(false));
}

TEST_F(ProgressTest, PointsOncePerProfileServerReportEveryTime) {
    login("dad@example.org");
    Shared::setProfileNumberOfChilds(1);
    Shared::setSelectedProfileId("kid-b");
    // The counter also holds requests from earlier tests in the same process, so the checks
    // compare against this starting value.
    const int before = vq::AccountRequest::achievementRequestCount();
    Shared::doAchievement(kLevel1);
    Shared::doAchievement(kLevel1);
    EXPECT_EQ(20, Shared::getPointsForUUID("kid-b"));
    EXPECT_EQ(before + 2, vq::AccountRequest::achievementRequestCount());
    // Another profile counts the same achievement again.
    Shared::setSelectedProfileId("kid-c");
    Shared::doAchievement(kLevel1);
    EXPECT_EQ(20, Shared::getPointsForUUID("kid-c"));
    // Logged out: no server report, points still count once.
    logout();
    Shared::doAchievement(kLevel1);
    // The third request came from "kid-c"; the call after the logout adds none, so the count stays
    // at 3.
    EXPECT_EQ(before + 3, vq::AccountRequest::achievementRequestCount());
    EXPECT_EQ(20, Shared::getPoints());
}

TEST_F(ProgressTest, CountedAchievementsSurviveARestart) {
    Shared::doAchievement(kLevel1);
    vq::DataStorage::resetMemory();
    // The record file is read again when the folder is bound anew.
    const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    // Binding a different folder drops the record held in memory, and the check below confirms
    // that it is empty there. Otherwise the later result could come from memory and not from the
    // file.
    ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(writable + "elsewhere"));
    EXPECT_FALSE(vq::AchievementsSended::shared()->isSended({"", kLevel1}));
    ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(writable));
    EXPECT_TRUE(vq::AchievementsSended::shared()->isSended({"", kLevel1}));
    Shared::doAchievement(kLevel1);
    // 20 proves two things: a lost record would have awarded again, giving 40, and lost points
    // would have left 0.
    EXPECT_EQ(20, Shared::getPoints());
}

TEST_F(ProgressTest, MalformedRecordFileKeepsItsGoodLines) {
    const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    // Three of the five lines count. The one without a tab and the one with the invalid escape %zz
    // are dropped; bytes that are not valid UTF-8 are kept, and %09 becomes a tab. The temporary
    // stream closes at the end of the statement, so the file is complete before it is read.
    std::ofstream(writable + "achievementsSended.dat", std::ios::binary)
        << "kid\tgood\nno tab here\nkid\tbad%zz\n\xff\xfe\t%09tab\nkid\t" << kLevel1 << "\n";
    // The detour through another folder forces a fresh read, since the record may already be
    // loaded for this one.
    ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(writable + "x"));
    ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(writable));
    vq::AchievementsSended* record = vq::AchievementsSended::shared();
    EXPECT_TRUE(record->isSended({"kid", "good"}));
    EXPECT_TRUE(record->isSended({"kid", kLevel1}));
    EXPECT_TRUE(record->isSended({"\xff\xfe", "\ttab"}));
    EXPECT_EQ(3u, record->size());
    // Names with separators survive a save and a reload.
    record->add({"a\tb", "c\nd%"});
    ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(writable + "x"));
    ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(writable));
    EXPECT_TRUE(vq::AchievementsSended::shared()->isSended({"a\tb", "c\nd%"}));
}

TEST_F(ProgressTest, ResetSelectedProfile) {
    Shared::setNumberOfFinishedLevel(4, false);
    Shared::setSelectedProfileId("kid");
    // Level 4 was stored before "kid" was selected, so under the empty profile. The reset has to
    // clear that progress too, not just the selection, for the zeros below to hold.
    Shared::resetSelectedProfileId();
    EXPECT_EQ("", Shared::getSelectedProfileId());
    EXPECT_EQ(0, Shared::getNumberOfFinishedLevel(false));
    EXPECT_EQ(0, Shared::getPoints());
    EXPECT_FALSE(vq::AchievementsSended::shared()->isSended({"", kLevel1}));
}

TEST_F(ProgressTest, ProfileColour) {
    EXPECT_EQ(0xFFBBC44Du, Shared::getSelectedProfileColor());
    Shared::setSelectedProfileColor(0xFF112233u);
    // The colour set while logged out is stored but not shown: the default is returned until a
    // login, and then the stored value appears without being set again.
    EXPECT_EQ(0xFFBBC44Du, Shared::getSelectedProfileColor());  // logged out
    login("a@b.c");
    EXPECT_EQ(0xFF112233u, Shared::getSelectedProfileColor());
    const engine::Color3B c = Shared::getSelectedProfileColorAsColor3B();
    // Red is the lowest byte: 0xFF112233 splits into alpha FF, blue 11, green 22 and red 33.
    // Reading it as ARGB would swap red and blue.
    EXPECT_EQ(0x33, c.r);
    EXPECT_EQ(0x22, c.g);
    EXPECT_EQ(0x11, c.b);
}

TEST_F(ProgressTest, SearchPathsWithAndWithoutRetina) {
    Shared::pushCustomDir("/custom/one");
    Shared::setRetinaMode(false);
    Shared::initSearchPaths("de");
    ASSERT_EQ(15u, Shared::paths.size());
    // Custom folders come first, ahead of the writable ones, so a file in them wins over the same
    // name elsewhere.
    EXPECT_EQ("/custom/one", Shared::paths[0]);
    const std::string t = Shared::getWritablePath();
    EXPECT_EQ(t + "/assets/all", Shared::paths[1]);
    EXPECT_EQ(t + "/assets/de", Shared::paths[3]);
    EXPECT_EQ("vqSD", Shared::paths.back());
    Shared::setRetinaMode(true);
    Shared::initSearchPaths("de");
    // The list is built anew and not appended to: ten entries more than without retina, and not 15
    // + 25 = 40. The custom folder need not be pushed again.
    EXPECT_EQ(25u, Shared::paths.size());
    EXPECT_EQ("HD", Shared::paths[13]);
    EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths().size(), 25u);
}

TEST_F(ProgressTest, DownloadedFileWinsOverThePackagedOne) {
    writeAssetPlist("SD/thing.plist", engine::ValueMap{{"from", engine::Value("package")}});
    Shared::initSearchPaths("en");
    auto* files = engine::FileUtils::getInstance();
    EXPECT_EQ("package", files->getValueMapFromFile("thing.plist").at("from").asString());
    std::string xml;
    ASSERT_TRUE(engine::plist::write(engine::Value(engine::ValueMap{{"from", engine::Value("download")}}), xml));
    // This is one of the folders initSearchPaths("en") has put ahead of the package, so a file
    // created there later can win without building the paths again.
    const std::string folder = files->getWritablePath() + "assets/en";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/thing.plist") << xml;
    // The first read may have left "thing.plist" resolved to the package path in the cache;
    // without the purge that path could be used again and the new file missed.
    files->purgeCachedEntries();
    EXPECT_EQ("download", files->getValueMapFromFile("thing.plist").at("from").asString());
}

TEST_F(ProgressTest, InfoFileCounts) {
    struct Case {
        const char* name;
        bool withExtra;
        int expectedExtra;
    };
    // The key is optional and a missing one counts as 0. The normal level count must stay 10 in
    // both cases, unaffected by the extra one.
    for (const Case& c : {Case{"without ExtraLevelsCount", false, 0}, Case{"with ExtraLevelsCount", true, 4}}) {
        engine::ValueMap info = defaultInfo();
        if (c.withExtra) info["ExtraLevelsCount"] = engine::Value(4);
        writeAssetPlist("TovoInfo.plist", info);
        EXPECT_TRUE(vq::GamePropertiesLoader::loadProperties()) << c.name;
        EXPECT_EQ(c.expectedExtra, Shared::getNumberOfLevelsCount(true)) << c.name;
        EXPECT_EQ(10, Shared::getNumberOfLevelsCount(false)) << c.name;
    }
    EXPECT_EQ("Bug Band", Shared::getGameName());
    EXPECT_EQ("band-key", Shared::autoUpdaterKey);
}

TEST_F(ProgressTest, RandStaysInItsRange) {
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(Shared::rand(3, 5));
    // The end is excluded, so rand(3, 5) gives 3 or 4. With even odds, 200 draws make it
    // practically impossible to miss either.
    EXPECT_EQ((std::set<int>{3, 4}), seen);
    // An empty range gives its start instead of dividing by zero.
    EXPECT_EQ(7, Shared::rand(7, 7));
    // An end below the start is treated like an empty range and also gives the start.
    EXPECT_EQ(7, Shared::rand(7, 2));
}

TEST_F(ProgressTest, AbsolutePosition) {
    engine::Scene* scene = engine::Scene::create();
    engine::Node* parent = engine::Node::create();
    parent->setPosition(engine::Vec2(100, 50));
    parent->setScale(2.0f);
    scene->addChild(parent);
    engine::Node* child = engine::Node::create();
    child->setPosition(engine::Vec2(10, 20));
    parent->addChild(child);
    const engine::Vec2 p = Shared::getAbsolutePosition(child);
    // The parent's scale applies to the child's offset but not to the parent's own position: 100 +
    // 2 * 10 = 120 and 50 + 2 * 20 = 90.
    EXPECT_FLOAT_EQ(120, p.x);
    EXPECT_FLOAT_EQ(90, p.y);
}

}  // namespace
