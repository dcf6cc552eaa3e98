// The skeletal-animation node: what a skeleton file must hold, animation lengths, track entries,
// queues and delays, completion listeners (their order, and listeners that change the track), and
// the page picture stretched over the skeleton's box.

#include <gtest/gtest.h>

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
    "timed": {"bones": {"b": {"rotate": [{"time": 0.25}, {"time": 0.75, "angle": 3}]}}},
    "empty": {}
  }
})";

class SkeletonTest : public ::testing::Test {
protected:
    virtual bool gl() const { return false; }
    void SetUp() override {
        engine::testing::TestDriver::Options o;
        o.gl = gl();
        driver = std::make_unique<engine::testing::TestDriver>(o);
        if (gl() && !driver->hasGL()) GTEST_SKIP() << "no headless GL on this machine";
        dir = driver->writablePath() + "skel/";
        ASSERT_TRUE(engine::FileUtils::getInstance()->createDirectory(dir));
        ASSERT_TRUE(writeText(dir + "s.json", kSkeleton));
        ASSERT_TRUE(writeText(dir + "s.atlas", "\n  page.png\nsize: 4,2\n"));
        engine::FileUtils::getInstance()->setSearchPaths({dir});
    }
    void TearDown() override {
        node = nullptr;
        if (driver) engine::FileUtils::getInstance()->setSearchPaths({});
        driver.reset();
    }

    SkeletonNode* make() {
        node = SkeletonNode::createWithJsonFile("s.json", "s.atlas", 1.0f);
        return node.get();
    }

    // Completions seen, as "<animation>" per call, in call order.
    std::vector<std::string> seen;
    SkeletonNode::CompleteListener recorder(const std::string& prefix = "") {
        return [this, prefix](TrackEntry* e) { seen.push_back(prefix + e->getAnimationName()); };
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    engine::RefPtr<SkeletonNode> node;
    std::string dir;
};

TEST_F(SkeletonTest, RefusesMissingFilesAndFilesWithoutAnimations) {
    ASSERT_TRUE(writeText(dir + "noanim.json", R"({"skeleton": {}})"));
    ASSERT_TRUE(writeText(dir + "bad.json", "{not json"));
    ASSERT_TRUE(writeText(dir + "array.json", "[1, 2]"));
    engine::FileUtils::getInstance()->purgeCachedEntries();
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
    EXPECT_EQ(nullptr, node->setAnimation(0, "nope", false));
    EXPECT_EQ(nullptr, node->getCurrent(0));
}

TEST_F(SkeletonTest, OnceCompletesOnceAndHoldsWhileLoopCompletesEveryLoop) {
    ASSERT_NE(nullptr, make());
    TrackEntry* once = node->setAnimation(0, "one", false);
    TrackEntry* loop = node->setAnimation(1, "half", true);
    node->setTrackCompleteListener(once, recorder("own:"));
    node->setTrackCompleteListener(loop, recorder("own:"));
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
    node->update(0.6f);
    EXPECT_EQ((std::vector<std::string>{"own:half", "all:half"}), seen);
}

TEST_F(SkeletonTest, ZeroLengthCompletesOnItsFirstUpdate) {
    ASSERT_NE(nullptr, make());
    TrackEntry* e = node->setAnimation(0, "empty", false);
    node->setTrackCompleteListener(e, recorder());
    node->update(0.01f);
    node->update(0.01f);
    EXPECT_EQ(std::vector<std::string>{"empty"}, seen);
}

TEST_F(SkeletonTest, ReplacedEntryGetsNoCompletionAndItsQueueIsDropped) {
    ASSERT_NE(nullptr, make());
    TrackEntry* first = node->setAnimation(0, "half", false);
    node->setTrackCompleteListener(first, recorder());
    node->addAnimation(0, "one", true, 0);
    node->update(0.3f);
    TrackEntry* second = node->setAnimation(0, "one", false);
    node->update(0.5f);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(second, node->getCurrent(0));
    node->update(0.6f);
    EXPECT_EQ(second, node->getCurrent(0)) << "the old queue must not take over";
}

TEST_F(SkeletonTest, QueuedEntryTakesOverAtTheEndOfAOnceEntry) {
    ASSERT_NE(nullptr, make());
    TrackEntry* first = node->setAnimation(0, "half", false);
    TrackEntry* next = node->addAnimation(0, "one", true, 0);
    ASSERT_NE(nullptr, next);
    node->update(0.4f);
    EXPECT_EQ(first, node->getCurrent(0));
    node->update(0.2f);
    EXPECT_EQ(next, node->getCurrent(0));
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
    EXPECT_EQ(2, loop->getCompletions());
}

TEST_F(SkeletonTest, AddOnAnEmptyTrackStartsAfterItsDelay) {
    ASSERT_NE(nullptr, make());
    TrackEntry* e = node->addAnimation(2, "half", false, 0.3f);
    node->setTrackCompleteListener(e, recorder());
    EXPECT_EQ(e, node->getCurrent(2));
    node->update(0.7f);  // 0.4 s played
    EXPECT_TRUE(seen.empty());
    node->update(0.15f);
    EXPECT_EQ(std::vector<std::string>{"half"}, seen);
}

TEST_F(SkeletonTest, ListenerMayReplaceTheAnimationOfItsOwnTrack) {
    ASSERT_NE(nullptr, make());
    TrackEntry* first = node->setAnimation(0, "half", true);
    TrackEntry* replaced = nullptr;
    node->setTrackCompleteListener(first, [&](TrackEntry*) {
        replaced = node->setAnimation(0, "one", false);
        node->setTrackCompleteListener(replaced, recorder());
    });
    node->setCompleteListener(recorder("all:"));
    node->update(1.2f);  // two loop ends of "half" fall in this update
    ASSERT_NE(nullptr, replaced);
    EXPECT_EQ(1, first->getCompletions()) << "the replaced entry reports no second completion";
    EXPECT_TRUE(seen.empty()) << "the node listener is not called for an entry replaced by its own listener";
    EXPECT_EQ(replaced, node->getCurrent(0));
    node->update(1.0f);
    EXPECT_EQ((std::vector<std::string>{"one", "all:one"}), seen);
}

TEST_F(SkeletonTest, TimeScaleAndClearing) {
    ASSERT_NE(nullptr, make());
    TrackEntry* e = node->setAnimation(0, "one", false);
    node->setTimeScale(0.5f);
    node->update(1.0f);
    EXPECT_NEAR(0.5f, e->getTrackTime(), 1e-5);
    EXPECT_EQ(0, e->getCompletions());
    node->setTimeScale(-3);
    EXPECT_EQ(0.0f, node->getTimeScale());
    node->setAnimation(1, "half", false);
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
    driver->step(31);  // the first step switches the scene in
    EXPECT_NEAR(0.5f, e->getTrackTime(), 0.02f);
    node->removeFromParent();
    driver->step(30);
    EXPECT_NEAR(0.5f, e->getTrackTime(), 0.02f);
}

class SkeletonPageTest : public SkeletonTest {
protected:
    bool gl() const override { return true; }
};

TEST_F(SkeletonPageTest, PagePictureIsStretchedOverTheScaledBox) {
    std::vector<unsigned char> px(4 * 2 * 4, 200);
    engine::Image image;
    ASSERT_TRUE(image.initWithRawData(px.data(), px.size(), 4, 2, true));
    ASSERT_TRUE(image.saveToFile(dir + "page.png"));
    engine::FileUtils::getInstance()->purgeCachedEntries();
    node = SkeletonNode::createWithJsonFile("s.json", "s.atlas", 2.0f);
    ASSERT_NE(nullptr, node.get());
    engine::Sprite* page = node->getPage();
    ASSERT_NE(nullptr, page);
    EXPECT_FLOAT_EQ(400.0f, page->getContentSize().width * page->getScaleX());
    EXPECT_FLOAT_EQ(100.0f, page->getContentSize().height * page->getScaleY());
    EXPECT_FLOAT_EQ(0.0f, page->getPosition().x);
    EXPECT_FLOAT_EQ(0.0f, page->getPosition().y);
}

TEST_F(SkeletonPageTest, MissingPagePictureStillMakesANode) {
    node = SkeletonNode::createWithJsonFile("s.json", "s.atlas", 1.0f);
    ASSERT_NE(nullptr, node.get());
    EXPECT_EQ(nullptr, node->getPage());
}

}  // namespace
