// The run courses of the demo content as the run levels read them: the hand-made layouts load as
// node trees and hold what each level teaches (the tutorial lines of levels 1 and 2, the root
// obstacle within reach of its line, the water of level 3), name only the level's members, leave
// a way past every obstacle and end with the course end; the generated course's settings give
// every level 4 to 10 both parts with every key.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RunnerCourseContent.h"
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "studio/NodeTreeLoader.h"
#include "testing/TestDriver.h"

namespace stdfs = std::filesystem;

namespace {

// The run's world: floor, ceiling, the visible width and the reach of the lazy layout ahead of
// the leader; the leader's contact box is 119 high, from 15 above its point.
constexpr float kFloor = 60, kCeiling = 580, kReach = 1366 + 300, kLeaderBox = 134;
// An obstacle's contact box is 390 high, centred on its position.
constexpr float kObstacleHalf = 195;

struct Placed {
    std::string name;
    float x, y;
    bool flipY;
    int tag;
};

class Courses : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char templ[] = "/tmp/vq-courses-XXXXXX";
        root = new std::string(mkdtemp(templ) ? templ : "");
        std::string error;
        written = democontent::writeRunnerCourseContent(*root, error);
        if (!written) std::fprintf(stderr, "courses: %s\n", error.c_str());
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        stdfs::remove_all(*root, ec);
        delete root;
    }
    void SetUp() override {
        ASSERT_TRUE(written);
        driver = std::make_unique<engine::testing::TestDriver>();
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(*root));
    }
    void TearDown() override {
        driver.reset();
        engine::AutoreleasePool::framePool()->drain();
    }
    // The layout of `level` as the run scene reads it.
    std::vector<Placed> layout(int level) {
        std::vector<Placed> out;
        engine::Node* tree =
            studio::NodeTreeLoader::load("runner-levels/level" + std::to_string(level) + "/Interactions.csb");
        EXPECT_NE(tree, nullptr) << level;
        if (!tree) return out;
        for (engine::Node* child : tree->getChildren()) {
            auto* sprite = dynamic_cast<engine::Sprite*>(child);
            out.push_back({child->getName(), child->getPositionX(), child->getPositionY(),
                           sprite && sprite->isFlippedY(), child->getTag()});
        }
        return out;
    }
    static std::string kind(const std::string& name) { return name.substr(0, name.find('_')); }
    static std::vector<Placed> named(const std::vector<Placed>& all, const std::string& kindName) {
        std::vector<Placed> out;
        for (const Placed& p : all)
            if (kind(p.name) == kindName) out.push_back(p);
        return out;
    }
    static float xOf(const std::vector<Placed>& all, const std::string& name) {
        for (const Placed& p : all)
            if (p.name == name) return p.x;
        ADD_FAILURE() << "no " << name;
        return 0;
    }

    static std::string* root;
    static bool written;
    std::unique_ptr<engine::testing::TestDriver> driver;
};

std::string* Courses::root = nullptr;
bool Courses::written = false;

TEST_F(Courses, EachLevelNamesItsMembersAndEndsWithTheCourseEnd) {
    const std::map<int, std::set<std::string>> members = {
        {1, {"drums", "keys"}}, {2, {"bass", "keys"}}, {3, {"voice", "drums", "keys"}}};
    const std::set<std::string> kinds = {"note2c", "char", "tutorial", "danger", "speed", "vehicle", "end"};
    for (const auto& [level, names] : members) {
        const std::vector<Placed> all = layout(level);
        ASSERT_FALSE(all.empty()) << level;
        EXPECT_EQ(all.size(), democontent::runnerCourse(level).size()) << level;
        std::set<std::string> lines;
        for (const Placed& p : named(all, "char")) lines.insert(p.name.substr(5));
        EXPECT_EQ(lines, names) << "level " << level << " picks up each of its members once";
        for (const Placed& p : all) {
            EXPECT_TRUE(kinds.count(kind(p.name))) << p.name;
            if (p.name == "note2c") {
                EXPECT_EQ(p.tag, 0);
            }
        }
        // The course end comes last, and the finish line 2000 after it is within the planned run
        // (45, 50 and 55 seconds at 300 a second from x 800).
        const std::vector<Placed> ends = named(all, "end");
        ASSERT_EQ(ends.size(), 1u);
        for (const Placed& p : all) EXPECT_LE(p.x, ends[0].x) << p.name;
        EXPECT_LT(ends[0].x + 2000, 800 + 300 * (40 + 5 * level)) << level;
        EXPECT_GT(ends[0].x + 2000, 800 + 300 * (30 + 5 * level)) << level;
        // Stars are within the band's reach.
        for (const Placed& p : named(all, "note2c")) {
            EXPECT_GE(p.y, kFloor + 40) << level;
            EXPECT_LE(p.y, kCeiling) << level;
        }
    }
}

TEST_F(Courses, LevelOneTeachesUpThenDownAndCannotBeLost) {
    const std::vector<Placed> all = layout(1);
    const float up = xOf(all, "tutorial_goUp"), down = xOf(all, "tutorial_goDown"),
                end = xOf(all, "tutorial_end");
    EXPECT_LT(up, down);
    EXPECT_LT(down, end);
    EXPECT_TRUE(named(all, "danger").empty()) << "nothing to crash into while learning";
    // After "go up" the stars climb, after "go down" they sink to the floor.
    auto starsBetween = [&](float from, float to) {
        std::vector<float> ys;
        for (const Placed& p : named(all, "note2c"))
            if (p.x > from && p.x < to) ys.push_back(p.y);
        return ys;
    };
    const std::vector<float> rising = starsBetween(up, xOf(all, "char_drums"));
    ASSERT_GE(rising.size(), 3u);
    EXPECT_TRUE(std::is_sorted(rising.begin(), rising.end()));
    EXPECT_GT(rising.back(), 400);
    std::vector<float> sinking = starsBetween(down, end);
    ASSERT_GE(sinking.size(), 3u);
    EXPECT_TRUE(std::is_sorted(sinking.rbegin(), sinking.rend()));
    EXPECT_LT(sinking.back(), 150);
}

TEST_F(Courses, LevelTwoPlacesTheRootWithinReachOfItsLine) {
    const std::vector<Placed> all = layout(2);
    const float line = xOf(all, "tutorial_root"), end = xOf(all, "tutorial_end");
    const std::vector<Placed> obstacles = named(all, "danger");
    ASSERT_FALSE(obstacles.empty());
    // The first obstacle after the line is the root: made before the line fires (the leader meets
    // the line about 70 before it), and passed before the lesson ends.
    const Placed* root = nullptr;
    for (const Placed& o : obstacles)
        if (o.x > line && (!root || o.x < root->x)) root = &o;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "danger_root");
    EXPECT_LE(root->x, line - 70 + kReach) << "the root exists when its line fires";
    for (const Placed& o : obstacles)
        EXPECT_TRUE(o.x > line || o.x > root->x) << "no obstacle before the root";
    EXPECT_GT(end, root->x + 100) << "the lesson lasts past the root";
    EXPECT_LT(end, xOf(all, "char_bass"));
}

TEST_F(Courses, EveryObstacleLeavesAWayPast) {
    for (int level = 2; level <= 3; ++level)
        for (const Placed& o : named(layout(level), "danger")) {
            if (o.flipY) {
                EXPECT_GT(o.y - kObstacleHalf, kFloor + kLeaderBox + 40) << level << " under " << o.x;
            } else {
                EXPECT_LT(o.y + kObstacleHalf + kLeaderBox + 40, kCeiling) << level << " over " << o.x;
                EXPECT_GT(o.y + kObstacleHalf, kFloor + kLeaderBox) << level << " an obstacle in the way";
            }
        }
}

TEST_F(Courses, LevelThreeHasStarsUnderWaterAndAbove) {
    const std::vector<Placed> all = layout(3);
    size_t under = 0, above = 0;
    for (const Placed& p : named(all, "note2c")) (p.y < 290 ? under : above)++;
    EXPECT_GE(under, 5u);
    EXPECT_GE(above, 5u);
    EXPECT_EQ(named(all, "vehicle").size(), 1u);
    EXPECT_EQ(named(all, "vehicle")[0].name, "vehicle_submarine");
}

TEST_F(Courses, GeneratedSettingsHoldBothPartsOfEveryLevel) {
    const engine::ValueMap file =
        engine::FileUtils::getInstance()->getValueMapFromFile("runner-levels/level4/settings.plist");
    const std::set<std::string> blocks = {"stars", "danger", "vehicle", "cannon", "cannon_2"};
    for (int level = 4; level <= 10; ++level) {
        ASSERT_TRUE(file.contains(std::to_string(level))) << level;
        const engine::ValueMap& entry = file.at(std::to_string(level)).asValueMap();
        ASSERT_TRUE(entry.contains("bpm"));
        EXPECT_GT(entry.at("bpm").asInt(), 60);
        for (const char* part : {"0", "1"}) {
            ASSERT_TRUE(entry.contains(part)) << level << " part " << part;
            const engine::ValueMap& p = entry.at(part).asValueMap();
            for (const char* key : {"gapRangeMin", "gapRangeMax", "extras", "dangerMin", "dangerMax",
                                    "maxSpeed", "canGoOverMaxSpeed"})
                EXPECT_TRUE(p.contains(key)) << level << "/" << part << " " << key;
            EXPECT_LE(p.at("gapRangeMin").asFloat(), p.at("gapRangeMax").asFloat());
            EXPECT_GT(p.at("gapRangeMin").asFloat(), 300) << "blocks do not pile up";
            EXPECT_LE(p.at("dangerMin").asFloat(), p.at("dangerMax").asFloat());
            // Obstacles standing up to their highest still leave the band a lane below the ceiling.
            EXPECT_LT(390 * p.at("dangerMax").asFloat() + kObstacleHalf + kLeaderBox + 40, kCeiling);
            for (const engine::Value& e : p.at("extras").asValueVector()) {
                const engine::ValueMap& extra = e.asValueMap();
                EXPECT_TRUE(blocks.count(extra.at("name").asString())) << extra.at("name").asString();
                EXPECT_GT(extra.at("afterTime").asInt(), 0);
            }
        }
    }
}

}  // namespace
