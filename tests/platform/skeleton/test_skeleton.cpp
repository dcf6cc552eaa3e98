// The skeletal-animation layer: damaged skeleton and atlas files refused with their reason,
// animation lengths, track entries, queues and delays, completion listeners (their order, and
// listeners that change the track), bones posed at given times, slots drawn from the atlas page
// (read back from headless GL), and the page picture of a file without bones stretched over the
// skeleton's box.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "skeleton/SkeletonNode.h"
#include "testing/TestDriver.h"

namespace {

using skeleton::SkeletonNode;
using skeleton::TrackEntry;

// Succeeds when the whole text was written and the file closed without error. The close comes
// first in the last expression, so the file is closed after a short write too.
bool writeText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Animations of the fixture skeleton: "one" 1 s, "half" 0.5 s, "timed" 0.75 s (from its keys),
// "empty" 0 s.
const char* const kSkeleton = R"({
  "skeleton": {"width": 200, "height": 50},
  "animations": {
    "one": {"duration": 1.0},
    "half": {"duration": 0.5},
    "timed": {"marks": [{"time": 0.25}, {"time": 0.75, "note": 3}]},
    "empty": {}
  }
})";

// Gives each test its own driver, a folder with a skeleton without bones (s.json, s.atlas) and a
// search path to that folder, so tests name files without a path. Derived fixtures call this SetUp
// first and then add their own files to the folder.
class SkeletonTest : public ::testing::Test {
protected:
    // Read from SetUp and not from a constructor, where a virtual call would not reach the derived
    // fixture's answer.
    virtual bool gl() const { return false; }
    void SetUp() override {
        engine::testing::TestDriver::Options o;
        o.gl = gl();
        driver = std::make_unique<engine::testing::TestDriver>(o);
        // The skip leaves this function only, so a derived SetUp that calls it carries on and has
        // to check IsSkipped itself.
        if (gl() && !driver->hasGL()) GTEST_SKIP() << "no headless GL on this machine";
        dir = driver->writablePath() + "skel/";
        ASSERT_TRUE(engine::FileUtils::getInstance()->createDirectory(dir));
        ASSERT_TRUE(writeText(dir + "s.json", kSkeleton));
        // The blank first line and the indented page name are deliberate input: the parser has to
        // pass over both and still find page.png.
        ASSERT_TRUE(writeText(dir + "s.atlas", "\n  page.png\nsize: 4,2\n"));
        engine::FileUtils::getInstance()->setSearchPaths({dir});
    }
    void TearDown() override {
        // The node goes first, while the driver it was created under still exists. The driver may
        // be null if SetUp failed before making it, hence the check below.
        node = nullptr;
        if (driver) engine::FileUtils::getInstance()->setSearchPaths({});
        driver.reset();
    }

    // The fixture's reference keeps the node alive, and the returned pointer is borrowed. It is
    // null when loading failed, so tests assert on it before use.
    SkeletonNode* make() {
        node = SkeletonNode::createWithJsonFile("s.json", "s.atlas", 1.0f);
        return node.get();
    }

    // Completions seen, as "<animation>" per call, in call order.
    std::vector<std::string> seen;
    // The prefix tells listeners apart when several write to the same list: "own:" for one entry's
    // listener, "all:" for the node's. The function captures the fixture, so it must not be called
    // after the fixture is gone.
    SkeletonNode::CompleteListener recorder(const std::string& prefix = "") {
        return [this, prefix](TrackEntry* e) { seen.push_back(prefix + e->getAnimationName()); };
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    engine::RefPtr<SkeletonNode> node;
    // Ends in a slash, so file names are appended to it directly.
    std::string dir;
};

TEST_F(SkeletonTest, RefusesMissingFilesAndFilesWithoutAnimations) {
    ASSERT_TRUE(writeText(dir + "noanim.json", R"({"skeleton": {}})"));
    ASSERT_TRUE(writeText(dir + "bad.json", "{not json"));
    ASSERT_TRUE(writeText(dir + "array.json", "[1, 2]"));
    // Drops remembered file lookups, so that the files just written are found.
    engine::FileUtils::getInstance()->purgeCachedEntries();
    // Each of the first five pairs joins one unusable file to one good file, so a refusal can be
    // traced to that file. The last pair has no names at all.
    const struct {
        const char* json;
        const char* atlas;
    } cases[] = {{"missing.json", "s.atlas"}, {"s.json", "missing.atlas"}, {"noanim.json", "s.atlas"},
                 {"bad.json", "s.atlas"},     {"array.json", "s.atlas"},   {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " " + c.atlas);
        EXPECT_EQ(nullptr, SkeletonNode::createWithJsonFile(c.json, c.atlas, 1.0f));
    }
}

TEST_F(SkeletonTest, AnimationLengthsComeFromDurationOrTheLargestKeyTime) {
    ASSERT_NE(nullptr, make());
    // "timed" has no duration and takes the largest "time" in its keys, 0.75. The larger number
    // beside it, "note": 3, is not a time and does not count. With neither a duration nor keys,
    // "empty" is 0 s long.
    const struct {
        const char* name;
        float seconds;
    } cases[] = {{"one", 1.0f}, {"half", 0.5f}, {"timed", 0.75f}, {"empty", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const skeleton::Animation* a = node->findAnimation(c.name);
        ASSERT_NE(nullptr, a);
        EXPECT_FLOAT_EQ(c.seconds, a->duration);
    }
    EXPECT_EQ(nullptr, node->findAnimation("nope"));
    // An unknown name gives null and leaves the track as it was, here empty.
    EXPECT_EQ(nullptr, node->setAnimation(0, "nope", false));
    EXPECT_EQ(nullptr, node->getCurrent(0));
}

TEST_F(SkeletonTest, OnceCompletesOnceAndHoldsWhileLoopCompletesEveryLoop) {
    ASSERT_NE(nullptr, make());
    TrackEntry* once = node->setAnimation(0, "one", false);
    TrackEntry* loop = node->setAnimation(1, "half", true);
    node->setTrackCompleteListener(once, recorder("own:"));
    node->setTrackCompleteListener(loop, recorder("own:"));
    // The loop of 0.5 s ends at 0.5, 1.0, 1.5, 2.0 and 2.5, five times, and the single run ends
    // once at 1.0, which makes six calls. Stopping at 2.6 keeps the last end clear of rounding in
    // the summed steps.
    for (int i = 0; i < 26; ++i) node->update(0.1f);  // 2.6 s
    EXPECT_EQ(1, once->getCompletions());
    EXPECT_EQ(5, loop->getCompletions());
    EXPECT_EQ(once, node->getCurrent(0)) << "a finished entry stays current";
    EXPECT_EQ(6u, seen.size());
}

TEST_F(SkeletonTest, EntryListenerRunsBeforeTheNodeListener) {
    ASSERT_NE(nullptr, make());
    TrackEntry* e = node->setAnimation(0, "half", false);
    node->setTrackCompleteListener(e, recorder("own:"));
    node->setCompleteListener(recorder("all:"));
    // One update of 0.6 s passes the end at 0.5, so both listeners hear of the same completion and
    // the list shows their order.
    node->update(0.6f);
    EXPECT_EQ((std::vector<std::string>{"own:half", "all:half"}), seen);
}

TEST_F(SkeletonTest, ZeroLengthCompletesOnItsFirstUpdate) {
    ASSERT_NE(nullptr, make());
    TrackEntry* e = node->setAnimation(0, "empty", false);
    node->setTrackCompleteListener(e, recorder());
    node->update(0.01f);
    // The second update shows that an entry of length 0 does not complete again each time it is
    // advanced.
    node->update(0.01f);
    EXPECT_EQ(std::vector<std::string>{"empty"}, seen);
}

TEST_F(SkeletonTest, ReplacedEntryGetsNoCompletionAndItsQueueIsDropped) {
    ASSERT_NE(nullptr, make());
    TrackEntry* first = node->setAnimation(0, "half", false);
    node->setTrackCompleteListener(first, recorder());
    node->addAnimation(0, "one", true, 0);
    // The replacement comes at 0.3 s, before the first entry's end at 0.5, so its listener has
    // nothing to report yet.
    node->update(0.3f);
    TrackEntry* second = node->setAnimation(0, "one", false);
    // Takes the time past the point where the first entry would have ended. The second entry is
    // then at 0.5 of its 1 s.
    node->update(0.5f);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(second, node->getCurrent(0));
    // The second entry is now at 1.1 s, past its end, which is where a queued entry would take
    // over if the queue had survived setAnimation.
    node->update(0.6f);
    EXPECT_EQ(second, node->getCurrent(0)) << "the old queue must not take over";
}

TEST_F(SkeletonTest, QueuedEntryTakesOverAtTheEndOfAOnceEntry) {
    ASSERT_NE(nullptr, make());
    TrackEntry* first = node->setAnimation(0, "half", false);
    // A delay of 0 does not start the entry at once: it waits for the current one to end.
    TrackEntry* next = node->addAnimation(0, "one", true, 0);
    ASSERT_NE(nullptr, next);
    node->update(0.4f);
    EXPECT_EQ(first, node->getCurrent(0));
    node->update(0.2f);
    EXPECT_EQ(next, node->getCurrent(0));
    // The updates add up to 0.6 s and the first entry ends at 0.5, so the remaining 0.1 s is
    // handed to the next entry and no time is lost at the change.
    EXPECT_NEAR(0.1f, next->getTrackTime(), 1e-4);
}

TEST_F(SkeletonTest, QueuedBehindALoopWaitsForTheFirstLoopEndAfterItsDelay) {
    ASSERT_NE(nullptr, make());
    TrackEntry* loop = node->setAnimation(0, "half", true);
    TrackEntry* next = node->addAnimation(0, "one", false, 0.7f);
    for (int i = 0; i < 9; ++i) node->update(0.1f);  // 0.9 s: loop ends at 0.5 only
    EXPECT_EQ(loop, node->getCurrent(0));
    node->update(0.15f);  // 1.05 s: the loop end at 1.0 is past the delay
    EXPECT_EQ(next, node->getCurrent(0));
    // The loop end at which the track changes hands still counts as a completion: one at 0.5 and
    // one at 1.0.
    EXPECT_EQ(2, loop->getCompletions());
}

TEST_F(SkeletonTest, AddOnAnEmptyTrackStartsAfterItsDelay) {
    ASSERT_NE(nullptr, make());
    TrackEntry* e = node->addAnimation(2, "half", false, 0.3f);
    node->setTrackCompleteListener(e, recorder());
    // With nothing to wait for, the entry becomes current at once, and its delay runs while it is
    // current.
    EXPECT_EQ(e, node->getCurrent(2));
    node->update(0.7f);  // 0.4 s played
    EXPECT_TRUE(seen.empty());
    // The played time rises from 0.4 to 0.55 s, past the length of 0.5, so the delay is not
    // counted as playing time.
    node->update(0.15f);
    EXPECT_EQ(std::vector<std::string>{"half"}, seen);
}

TEST_F(SkeletonTest, ListenerMayReplaceTheAnimationOfItsOwnTrack) {
    ASSERT_NE(nullptr, make());
    TrackEntry* first = node->setAnimation(0, "half", true);
    TrackEntry* replaced = nullptr;
    // The listener changes the track while the update is still walking over it. The update
    // therefore has to check, after the call, whether the entry is still the current one before it
    // reports more.
    node->setTrackCompleteListener(first, [&](TrackEntry*) {
        replaced = node->setAnimation(0, "one", false);
        node->setTrackCompleteListener(replaced, recorder());
    });
    node->setCompleteListener(recorder("all:"));
    node->update(1.2f);  // two loop ends of "half" fall in this update
    ASSERT_NE(nullptr, replaced);
    // The replaced entry is still read here, so it has to outlive its removal from the track at
    // least until the update returns.
    EXPECT_EQ(1, first->getCompletions()) << "the replaced entry reports no second completion";
    EXPECT_TRUE(seen.empty()) << "the node listener is not called for an entry replaced by its own listener";
    EXPECT_EQ(replaced, node->getCurrent(0));
    // One more second finishes "one", which is 1 s long, whether or not it was given the rest of
    // the previous update. Its own listener and then the node's are called, as for an entry set
    // from outside.
    node->update(1.0f);
    EXPECT_EQ((std::vector<std::string>{"one", "all:one"}), seen);
}

TEST_F(SkeletonTest, TimeScaleAndClearing) {
    ASSERT_NE(nullptr, make());
    TrackEntry* e = node->setAnimation(0, "one", false);
    node->setTimeScale(0.5f);
    node->update(1.0f);
    // The scale multiplies the time that reaches the tracks: 1.0 s at 0.5 advances the entry by
    // 0.5 s.
    EXPECT_NEAR(0.5f, e->getTrackTime(), 1e-5);
    EXPECT_EQ(0, e->getCompletions());
    // A negative scale is held at 0, so time can stop but does not run backwards.
    node->setTimeScale(-3);
    EXPECT_EQ(0.0f, node->getTimeScale());
    node->setAnimation(1, "half", false);
    // Clearing one track leaves the others playing, so track 1 still has its entry.
    node->clearTrack(0);
    EXPECT_EQ(nullptr, node->getCurrent(0));
    EXPECT_NE(nullptr, node->getCurrent(1));
    node->clearTracks();
    EXPECT_EQ(nullptr, node->getCurrent(1));
    node->update(1.0f);  // nothing left to advance
}

TEST_F(SkeletonTest, UpdatesRunOnlyWhileInTheScene) {
    ASSERT_NE(nullptr, make());
    TrackEntry* e = node->setAnimation(0, "one", false);
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(node.get());
    driver->runScene(scene);
    // 30 of the 31 steps advance the node, and 0.5 s over 30 steps is 1/60 s each. The tolerance
    // of 0.02 is a little over one step.
    driver->step(31);  // the first step switches the scene in
    EXPECT_NEAR(0.5f, e->getTrackTime(), 0.02f);
    // The fixture's reference keeps the node and its entry alive outside the scene, so the entry's
    // time can still be read and must not have moved.
    node->removeFromParent();
    driver->step(30);
    EXPECT_NEAR(0.5f, e->getTrackTime(), 0.02f);
}

// ---- loading ------------------------------------------------------------------------------------

// A valid skeleton to damage: bones listed child first, one slot, one animation.
const char* const kAtlas = "page.png\nsize: 16, 8\nformat: RGBA8888\nregion red: 0, 0, 8, 8\nregion blue: 8, 0, 8, 8\n";

// Builds a skeleton file from three pieces of JSON text, so a test can damage one part and keep
// the others valid. The pieces are pasted in unquoted and must be complete values. The default
// slot needs a bone 0 and a region "red", which is why tests of damaged bones pass an empty slot
// list.
std::string boned(const std::string& bones, const std::string& slots = R"([{"name": "s", "bone": 0, "region": "red"}])",
                  const std::string& animations = R"({"a": {"duration": 1}})") {
    return R"({"bones": )" + bones + R"(, "slots": )" + slots + R"(, "animations": )" + animations + "}";
}

TEST(SkeletonData, ReadsBonesSlotsAndAnimationsParentsFirst) {
    skeleton::SkeletonData data;
    std::string error;
    const std::string json = boned(
        R"([{"name": "arm", "parent": 2, "x": 3}, {"name": "root"}, {"name": "body", "parent": 1, "y": 4}])",
        R"([{"name": "hand", "bone": 0, "region": "blue", "color": [1, 0.5, 0, 1]}])",
        R"({"a": {"bones": [{"bone": 0, "rotation": [{"time": 0, "angle": 0}, {"time": 2, "angle": 9}]}]}})");
    ASSERT_TRUE(skeleton::loadSkeletonData(json, kAtlas, 2.0f, data, error)) << error;
    // Parents come before their children, so one pass in this order can build each bone on a
    // finished parent. The arm (0) hangs on the body (2) and the body on the root (1), giving 1,
    // 2, 0. The bones themselves keep their places from the file.
    EXPECT_EQ((std::vector<int>{1, 2, 0}), data.boneOrder);
    EXPECT_FLOAT_EQ(6.0f, data.bones[0].x) << "positions are scaled";
    // A region is stored as its index in the atlas: "red" is 0 and "blue" is 1.
    EXPECT_EQ(1, data.slots[0].region);
    // The region is 8 wide on the page and the scale is 2.
    EXPECT_FLOAT_EQ(16.0f, data.slots[0].width) << "region sizes are scaled";
    EXPECT_FLOAT_EQ(0.5f, data.slots[0].color.g);
    // The animation gives no duration, so the time of its last key, 2, is used.
    EXPECT_FLOAT_EQ(2.0f, data.animations.at("a").duration);
    EXPECT_EQ(2, data.findBone("body"));
    EXPECT_EQ(-1, data.findBone("leg"));
}

TEST(SkeletonData, RefusesDamagedFilesWithTheirReason) {
    std::string manyBones = "[";
    // The loop runs to kMaxBones inclusive and so lists one bone more than the limit. Each name
    // gets its index, because a repeated name would be refused for another reason.
    for (int i = 0; i <= skeleton::kMaxBones; ++i) manyBones += std::string(i ? "," : "") + R"({"name": "b)" + std::to_string(i) + "\"}";
    manyBones += "]";
    const std::string root = R"([{"name": "root"}])";
    // Each case has one defect, and its reason is a part of the expected message, so a refusal for
    // some other cause fails the test. Bones, slots and timelines are counted from 0 in the
    // messages, atlas lines from 1. The value 1e39 is a valid JSON number and fits a double but
    // not a float, whose largest value is about 3.4e38. In the parent cycle, bones 1 and 2 point
    // at each other.
    const struct {
        const char* what;
        std::string json;
        std::string atlas;
        const char* reason;
    } cases[] = {
        {"not JSON", "{\"bones\": [", kAtlas, "not JSON"},
        {"top level", "[]", kAtlas, "top level"},
        {"no animations", R"({"bones": []})", kAtlas, "\"animations\""},
        {"bones not a list", R"({"bones": {}, "animations": {}})", kAtlas, "\"bones\" is not a list"},
        {"too many bones", boned(manyBones, "[]"), kAtlas, "too many bones"},
        {"bone without name", boned(R"([{"x": 1}])", "[]"), kAtlas, "bone 0: \"name\" is missing"},
        {"bone named twice", boned(R"([{"name": "a"}, {"name": "a"}])", "[]"), kAtlas, "bone 1: the name \"a\""},
        {"parent out of range", boned(R"([{"name": "a", "parent": 1}])", "[]"), kAtlas, "bone 0: \"parent\" 1 is out of range"},
        {"parent not an index", boned(R"([{"name": "a", "parent": "b"}])", "[]"), kAtlas, "\"parent\" is not an integer"},
        {"own parent", boned(R"([{"name": "a", "parent": 0}])", "[]"), kAtlas, "is its own parent"},
        {"parent cycle",
         boned(R"([{"name": "root"}, {"name": "a", "parent": 2}, {"name": "b", "parent": 1}, {"name": "c", "parent": 2}])", "[]"),
         kAtlas, "lead back to itself"},
        {"number beyond a float", boned(R"([{"name": "a", "x": 1e39}])", "[]"), kAtlas, "\"x\" is not finite"},
        {"slot bone out of range", boned(root, R"([{"name": "s", "bone": 1, "region": "red"}])"), kAtlas,
         "slot 0: \"bone\" 1 is out of range"},
        {"missing region", boned(root, R"([{"name": "s", "bone": 0, "region": "green"}])"), kAtlas,
         "no region \"green\""},
        {"colour outside 0 to 1", boned(root, R"([{"name": "s", "bone": 0, "region": "red", "color": [2, 0, 0, 1]}])"),
         kAtlas, "outside 0 to 1"},
        {"colour of 3", boned(root, R"([{"name": "s", "bone": 0, "region": "red", "color": [1, 0, 0]}])"), kAtlas,
         "list of 4 numbers"},
        {"animation not an object", boned(root, "[]", R"({"a": 3})"), kAtlas, "animation \"a\": not an object"},
        {"negative duration", boned(root, "[]", R"({"a": {"duration": -1}})"), kAtlas, "negative"},
        {"timeline bone out of range",
         boned(root, "[]", R"({"a": {"bones": [{"bone": 4, "rotation": [{"time": 0, "angle": 1}]}]}})"), kAtlas,
         "bone timeline 0: \"bone\" 4 is out of range"},
        {"keys out of order",
         boned(root, "[]", R"({"a": {"bones": [{"bone": 0, "rotation": [{"time": 1, "angle": 1}, {"time": 0.5, "angle": 2}]}]}})"),
         kAtlas, "out of time order"},
        {"key without value",
         boned(root, "[]", R"({"a": {"bones": [{"bone": 0, "rotation": [{"time": 1}]}]}})"), kAtlas,
         "\"angle\" is missing"},
        {"slot timeline out of range",
         boned(root, "[]", R"({"a": {"slots": [{"slot": 0, "color": [{"time": 0, "color": [1, 1, 1, 1]}]}]}})"),
         kAtlas, "slot timeline 0: \"slot\" 0 is out of range"},
        {"atlas region before page", boned(root), "region red: 0, 0, 8, 8\npage.png\n", "atlas line 1"},
        {"atlas region without rectangle", boned(root), "page.png\nregion red: 0, 0, 8\n", "needs X, Y, W, H"},
        {"atlas region outside the page", boned(root), "page.png\nsize: 16, 8\nregion red: 12, 0, 8, 8\n",
         "outside the page"},
        {"atlas region named twice", boned(root), "page.png\nregion red: 0, 0, 8, 8\nregion red: 8, 0, 8, 8\n",
         "named twice"},
        {"atlas with two pages", boned(root), "page.png\nother.png\nregion red: 0, 0, 8, 8\n", "atlas line 2"},
        {"atlas junk line", boned(root), "page.png\nwhat is this\n", "atlas line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Data and error are made anew for each case, so a message from an earlier case cannot
        // satisfy the search.
        skeleton::SkeletonData data;
        std::string error;
        EXPECT_FALSE(skeleton::loadSkeletonData(c.json, c.atlas, 1.0f, data, error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

// ---- posing -------------------------------------------------------------------------------------

// An arm on a body on a root (listed child first), a slot on each, and animations that move them.
const char* const kPosed = R"({
  "bones": [
    {"name": "arm", "parent": 2, "x": 20},
    {"name": "root"},
    {"name": "body", "parent": 1, "y": 10}
  ],
  "slots": [
    {"name": "torso", "bone": 2, "region": "red"},
    {"name": "hand", "bone": 0, "region": "blue", "color": [1, 1, 1, 1]}
  ],
  "animations": {
    "wave": {"duration": 1, "bones": [
      {"bone": 0, "rotation": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]},
      {"bone": 2, "translation": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 0, "y": 10}]}]},
    "turn": {"duration": 2, "bones": [
      {"bone": 2, "rotation": [{"time": 0, "angle": 0}, {"time": 2, "angle": -90}],
                  "scale": [{"time": 0, "x": 1, "y": 1}, {"time": 2, "x": 2, "y": 2}]}]},
    "still": {"duration": 1, "bones": [{"bone": 0, "rotation": [{"time": 0, "angle": 30}]}]},
    "late": {"duration": 1.5, "bones": [{"bone": 0, "rotation": [{"time": 0.5, "angle": 10}, {"time": 1, "angle": 20}]}]},
    "fade": {"duration": 1, "slots": [
      {"slot": 1, "color": [{"time": 0, "color": [1, 1, 1, 1]}, {"time": 1, "color": [1, 0, 0, 0]}]}]}
  }
})";

// Loads a skeleton with bones without GL. No page.png is written here, so the node has to load and
// pose its bones without its picture.
class SkeletonPoseTest : public SkeletonTest {
protected:
    void SetUp() override {
        SkeletonTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(writeText(dir + "posed.json", kPosed));
        ASSERT_TRUE(writeText(dir + "posed.atlas", kAtlas));
        engine::FileUtils::getInstance()->purgeCachedEntries();
        node = SkeletonNode::createWithJsonFile("posed.json", "posed.atlas", 1.0f);
        ASSERT_NE(nullptr, node.get());
    }
};

// Positive angles turn clockwise, and keys add to the setup pose. Halfway through "wave" the body
// is at 10 + 5 = 15 and the arm is turned by 45 degrees, so the arm's tip lies below its origin.
// For "wave" with "turn" at 1 s, the body sits at 20, turned by -45 and scaled by 1.5: the arm's
// offset of 20 becomes 30 along the diagonal, and the arm is left 45 degrees clockwise with a tip
// 15 away.
TEST_F(SkeletonPoseTest, BonesArePosedFromTheTracksAtTheirTimes) {
    const float r = std::sqrt(0.5f);
    const struct {
        const char* what;
        const char* track0;
        bool loop;
        const char* track1;  // played over track 0, or null
        // Used for a single update from the start of the tracks. In the looped case 1.25 s wraps
        // to 0.25, which is 22.5 degrees or 0.3927 radians.
        float time;
        engine::Vec2 arm;  // the arm bone's origin in the node's space
        engine::Vec2 tip;  // the point (10, 0) of the arm
    } cases[] = {
        {"setup pose", nullptr, false, nullptr, 0.5f, {20, 10}, {30, 10}},
        {"start of the keys", "wave", false, nullptr, 0, {20, 10}, {30, 10}},
        {"between keys: moved up, turned 45 clockwise", "wave", false, nullptr, 0.5f, {20, 15}, {20 + 10 * r, 15 - 10 * r}},
        {"a finished entry holds its end", "wave", false, nullptr, 1.5f, {20, 20}, {20, 10}},
        {"a loop wraps", "wave", true, nullptr, 1.25f, {20, 12.5f}, {20 + 10 * std::cos(0.3927f), 12.5f - 10 * std::sin(0.3927f)}},
        {"a parent's turn and scale carry the child",
         "wave", false, "turn", 1.0f, {0 + 30 * r, 20 + 30 * r}, {30 * r + 15 * r, 20 + 30 * r - 15 * r}},
        {"a later track overrides a key of the same bone", "wave", false, "still", 0.5f, {20, 15},
         {20 + 10 * std::sqrt(0.75f), 10}},
        {"before the first key the first value holds", "late", false, nullptr, 0.25f, {20, 10},
         {20 + 10 * std::cos(0.17453f), 10 - 10 * std::sin(0.17453f)}},
        {"after the last key the last value holds", "late", false, nullptr, 1.25f, {20, 10},
         {20 + 10 * std::cos(0.34907f), 10 - 10 * std::sin(0.34907f)}},
    };
    const int arm = node->getData().findBone("arm");
    ASSERT_LE(0, arm);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one node, so clearing returns it to the setup pose before the next
        // tracks are set.
        node->clearTracks();
        if (c.track0) node->setAnimation(0, c.track0, c.loop);
        // Tracks apply in rising order. "still" on track 1 therefore replaces the 45 degrees of
        // "wave" with its own 30, while the body keeps the translation from "wave", which "still"
        // has no key for.
        if (c.track1) node->setAnimation(1, c.track1, false);
        node->update(c.time);
        // Bones are indexed as in the file, the same index findBone returned, and not in
        // parents-first order.
        const engine::AffineTransform& world = node->getBones()[static_cast<size_t>(arm)].world;
        // The bone's own (0, 0) and (10, 0), carried into the node's space, show its position, and
        // together its turn and scale.
        const engine::Vec2 origin = world.applyToPoint(engine::Vec2(0, 0));
        const engine::Vec2 tip = world.applyToPoint(engine::Vec2(10, 0));
        EXPECT_NEAR(c.arm.x, origin.x, 1e-3f);
        EXPECT_NEAR(c.arm.y, origin.y, 1e-3f);
        EXPECT_NEAR(c.tip.x, tip.x, 1e-3f);
        EXPECT_NEAR(c.tip.y, tip.y, 1e-3f);
    }
}

TEST_F(SkeletonPoseTest, WaitingEntryAppliesNothingAndClearingReturnsToTheSetupPose) {
    node->addAnimation(0, "wave", false, 1.0f);
    // Half of the 1 s delay has passed, so the body is still at its setup height.
    node->update(0.5f);
    EXPECT_FLOAT_EQ(10.0f, node->findBone("body")->y) << "still waiting for its delay";
    // The total is 1.5 s, less the delay of 1, so "wave" is at 0.5 and has raised the body by 5.
    node->update(1.0f);
    EXPECT_FLOAT_EQ(15.0f, node->findBone("body")->y);
    node->clearTrack(0);
    // Read with no update after clearTrack, so clearing itself has to restore the pose.
    EXPECT_FLOAT_EQ(10.0f, node->findBone("body")->y);
    EXPECT_EQ(nullptr, node->findBone("leg"));
}

TEST_F(SkeletonPoseTest, SlotColourFollowsItsKeys) {
    node->setAnimation(0, "fade", false);
    // A quarter of the way from (1, 1, 1, 1) to (1, 0, 0, 0), so red stays at 1 and the other
    // channels, alpha included, fall to 0.75.
    node->update(0.25f);
    const skeleton::Rgba& c = node->getSlotColors()[1];
    EXPECT_FLOAT_EQ(1.0f, c.r);
    EXPECT_FLOAT_EQ(0.75f, c.g);
    EXPECT_FLOAT_EQ(0.75f, c.a);
    EXPECT_FLOAT_EQ(1.0f, node->getSlotColors()[0].a) << "a slot without keys keeps its own colour";
    node->clearTracks();
    EXPECT_FLOAT_EQ(1.0f, node->getSlotColors()[1].g);
}

// ---- drawing ------------------------------------------------------------------------------------

// A torso (red over yellow, 32 x 32) on the root and a blue hand (32 x 32) on an arm 60 to the
// right; "swing" turns the root 90 degrees clockwise, "fade" halves the hand's alpha.
const char* const kDrawn = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": 0, "x": 60}],
  "slots": [
    {"name": "torso", "bone": 0, "region": "red", "scaleX": 4, "scaleY": 4},
    {"name": "hand", "bone": 1, "region": "blue", "scaleX": 4, "scaleY": 4}
  ],
  "animations": {
    "swing": {"duration": 1, "bones": [{"bone": 0, "rotation": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}]},
    "fade": {"duration": 1, "slots": [{"slot": 1, "color": [{"time": 0, "color": [1, 1, 1, 0.5]}]}]}
  }
})";

// Draws a skeleton with GL and compares pixels read back from the frame. The page picture is made
// here, with colours that show which region was drawn and which way up it is.
class SkeletonDrawTest : public SkeletonTest {
protected:
    bool gl() const override { return true; }
    void SetUp() override {
        SkeletonTest::SetUp();
        // On a machine without GL the base SetUp has skipped the test but returned normally, so
        // the rest must not run.
        if (IsSkipped()) return;
        // The page: region "red" (red rows over yellow rows), region "blue" beside it.
        std::vector<unsigned char> px(16 * 8 * 4, 255);
        // Only red, green and blue are written, and alpha keeps the 255 the buffer was filled
        // with. Columns 0 to 7 are the region "red", with green added from row 4 down to make
        // yellow, and columns 8 to 15 are blue.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                unsigned char* p = &px[static_cast<size_t>(y * 16 + x) * 4];
                p[0] = x < 8 ? 255 : 0;
                p[1] = x < 8 && y >= 4 ? 255 : 0;
                p[2] = x < 8 ? 0 : 255;
            }
        engine::Image image;
        ASSERT_TRUE(image.initWithRawData(px.data(), px.size(), 16, 8, true));
        ASSERT_TRUE(image.saveToFile(dir + "page.png"));
        ASSERT_TRUE(writeText(dir + "drawn.json", kDrawn));
        ASSERT_TRUE(writeText(dir + "drawn.atlas", kAtlas));
        engine::FileUtils::getInstance()->purgeCachedEntries();
    }

    // The frame's colour at a design point (one design point is one pixel here).
    engine::Color4B at(float x, float y) {
        engine::Image* image = driver->view()->readPixels(engine::Rect(x, y, 1, 1));
        if (!image) return engine::Color4B(0, 0, 0, 0);
        const unsigned char* p = image->getData();
        engine::Color4B c(p[0], p[1], p[2], p[3]);
        image->release();
        return c;
    }
    // Allows a difference of 3 in each channel for rounding in blending and tinting, and leaves
    // alpha out. The casts make the message print numbers, since the channels would otherwise
    // print as characters.
    void expectColour(float x, float y, int r, int g, int b, const char* what) {
        const engine::Color4B c = at(x, y);
        EXPECT_TRUE(std::abs(c.r - r) <= 3 && std::abs(c.g - g) <= 3 && std::abs(c.b - b) <= 3)
            << what << " at " << x << "," << y << ": " << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
};

TEST_F(SkeletonDrawTest, SlotsAreDrawnFromTheirRegionsWhereTheBonesArePosed) {
    node = SkeletonNode::createWithJsonFile("drawn.json", "drawn.atlas", 1.0f);
    ASSERT_NE(nullptr, node.get());
    ASSERT_NE(nullptr, node->getTexture());
    EXPECT_EQ(nullptr, node->getPage()) << "a skeleton with bones has no stretched page";
    engine::Scene* scene = engine::Scene::create();
    node->setPosition(300, 300);
    scene->addChild(node.get());
    driver->runScene(scene);
    driver->step();
    // The torso is 8 x 4 = 32 points wide and centred on the node at 300, so it covers 284 to 316.
    // The samples 8 above and below the centre fall well inside its two halves.
    expectColour(300, 308, 255, 0, 0, "the torso's top half");
    expectColour(300, 292, 255, 255, 0, "the torso's bottom half");
    expectColour(360, 300, 0, 0, 255, "the hand at the end of the arm");
    // The hand is centred at 360 and begins at 344, so 330 lies in the gap after the torso's edge
    // at 316.
    expectColour(330, 300, 0, 0, 0, "the gap between torso and hand");

    node->setAnimation(0, "swing", false);
    // At 60 steps a second this is about 1.17 s, and "swing" lasts 1 s. The clockwise quarter turn
    // takes the arm's offset (60, 0) to (0, -60), so the hand moves from (360, 300) to (300, 240).
    driver->step(70);  // past its end: held at 90 degrees
    expectColour(308, 300, 255, 0, 0, "the torso's top, turned to the right");
    expectColour(292, 300, 255, 255, 0, "the torso's bottom, turned to the left");
    expectColour(300, 240, 0, 0, 255, "the hand, swung below");
    expectColour(360, 300, 0, 0, 0, "where the hand was");

    // Played on track 1, so the finished "swing" on track 0 goes on holding the root at 90
    // degrees. The key lies at time 0, so one step is enough to show it.
    node->setAnimation(1, "fade", false);
    node->setColor(engine::Color3B(255, 128, 255));
    driver->step();
    // Blue 255 at alpha 0.5 over black gives about 128. The node's colour leaves the blue channel
    // whole, so it does not affect this sample.
    expectColour(300, 240, 0, 0, 128, "the hand at half alpha");
    // The tint multiplies each channel: yellow's green, 255, times 128/255 gives 128, while red
    // stays at 255.
    expectColour(292, 300, 255, 128, 0, "the torso tinted by the node's colour");
}

TEST_F(SkeletonDrawTest, RegionOutsideThePagePictureIsRefused) {
    // This atlas has no size line, so the text alone cannot show that a region 32 wide is too
    // large. The check has to use the loaded picture, which is 16 x 8.
    ASSERT_TRUE(writeText(dir + "big.atlas", "page.png\nregion red: 0, 0, 32, 8\nregion blue: 8, 0, 8, 8\n"));
    engine::FileUtils::getInstance()->purgeCachedEntries();
    EXPECT_EQ(nullptr, SkeletonNode::createWithJsonFile("drawn.json", "big.atlas", 1.0f));
}

// Turns GL on for the skeleton without bones from the base fixture, for which the page picture
// stands in.
class SkeletonPageTest : public SkeletonTest {
protected:
    bool gl() const override { return true; }
};

TEST_F(SkeletonPageTest, PagePictureIsStretchedOverTheScaledBox) {
    // A plain picture is enough, because this test measures the sprite and reads no pixels.
    std::vector<unsigned char> px(4 * 2 * 4, 200);
    engine::Image image;
    ASSERT_TRUE(image.initWithRawData(px.data(), px.size(), 4, 2, true));
    ASSERT_TRUE(image.saveToFile(dir + "page.png"));
    engine::FileUtils::getInstance()->purgeCachedEntries();
    node = SkeletonNode::createWithJsonFile("s.json", "s.atlas", 2.0f);
    ASSERT_NE(nullptr, node.get());
    engine::Sprite* page = node->getPage();
    ASSERT_NE(nullptr, page);
    // The box is 200 x 50 and the scale 2, giving 400 x 100. From a 4 x 2 picture the two axes
    // need different scales, so the picture does not keep its proportions.
    EXPECT_FLOAT_EQ(400.0f, page->getContentSize().width * page->getScaleX());
    EXPECT_FLOAT_EQ(100.0f, page->getContentSize().height * page->getScaleY());
    EXPECT_FLOAT_EQ(0.0f, page->getPosition().x);
    EXPECT_FLOAT_EQ(0.0f, page->getPosition().y);
}

// No page.png is written. A missing picture leaves the node without a page but usable, whereas a
// missing atlas file refuses the node.
TEST_F(SkeletonPageTest, MissingPagePictureStillMakesANode) {
    node = SkeletonNode::createWithJsonFile("s.json", "s.atlas", 1.0f);
    ASSERT_NE(nullptr, node.get());
    EXPECT_EQ(nullptr, node->getPage());
}

}  // namespace
