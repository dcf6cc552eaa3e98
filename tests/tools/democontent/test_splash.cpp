// The first scene on the demo content: the band member plays its "playing" sequence in a loop
// beside the game's name.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "Animations.h"
#include "ZIRPlayer/Render/GLP.h"
#include "ZIRPlayer/Render/GLP/Sources.h"
#include "ZIRPlayer/Render/GLState.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/SplashScene.h"
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "testing/TestDriver.h"

namespace stdfs = std::filesystem;

namespace {

// Runs the splash scene on a GL test driver against a temporary asset folder filled with generated
// animations and GLP files, then inspects the scene tree. The depth-first search returns the first
// node with the name, the start node included, or null, so one test can demand the band member and
// the other its absence. The asset root and shader cache are shared by the whole process, so setup
// and teardown both reset them around each test.
engine::Node* findByName(engine::Node* node, const std::string& name) {
    if (!node) return nullptr;
    if (node->getName() == name) return node;
    for (engine::Node* child : node->getChildren())
        if (engine::Node* found = findByName(child, name)) return found;
    return nullptr;
}

class SplashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        driver = std::make_unique<engine::testing::TestDriver>(o);
        if (!driver->hasGL()) GTEST_SKIP() << "no EGL display";
        // mkdtemp overwrites the six X in place, so this has to be a writable array.
        char templ[] = "/tmp/vq-splash-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root = templ;
        std::string error;
        ASSERT_TRUE(democontent::writeAnimations(root, error)) << error;
        ASSERT_TRUE(ZIR::GLP::writeAllGLP(root + "/", &error)) << error;
        oldRoot = engine::FileUtils::getInstance()->getAssetRoot();
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(root));
        // The cache is a singleton that outlives a test, so it is emptied before this test's
        // folder and GL context are used.
        ZIR::GLP::ShaderCache::getInstance()->clear();
        ZIR::GL::get().forgot();
    }
    // Also runs after a skipped setup, when both paths are still empty, hence the two guards. The
    // GL resources go while the driver still exists.
    void TearDown() override {
        ZIR::GLP::ShaderCache::getInstance()->clear();
        ZIR::Player::clearGLResources();
        driver.reset();
        engine::AutoreleasePool::framePool()->drain();
        if (!oldRoot.empty()) engine::FileUtils::getInstance()->setAssetRoot(oldRoot);
        std::error_code ec;
        if (!root.empty()) stdfs::remove_all(root, ec);
    }
    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string root, oldRoot;
};

TEST_F(SplashTest, BandMemberLoopsItsPlayingSequence) {
    driver->runScene(SplashScene::scene());
    driver->step();
    ASSERT_NE(driver->runningScene(), nullptr);
    auto* member = dynamic_cast<ZIR::Player*>(findByName(driver->runningScene(), "bandMember"));
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->getAnimSetName(), "playing");
    EXPECT_TRUE(member->getRepeat());
    // "playing" is file frames 8 to 15 and 8 again at 24 frames a second: in two seconds the loop
    // draws every frame of the phase, comes round again and never leaves it.
    std::set<uint32_t> seen;  // file frames drawn
    for (int i = 0; i < 120; ++i) {
        driver->step();
        // The value is one above the file frame: 9 means frame 8. A 0 would wrap to a huge number
        // and fail the upper bound below.
        seen.insert(member->getCore()->getRealLastRenderedFrame() - 1);
    }
    EXPECT_TRUE(member->isPlaying());
    // Eight distinct values with lowest 8 and highest 15 can only be 8 to 15 without a gap.
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(*seen.begin(), 8u);
    EXPECT_EQ(*seen.rbegin(), 15u);
}

TEST_F(SplashTest, MissingAnimationLeavesTheNameAlone) {
    std::error_code ec;
    // Removed before the scene is created, so the scene never sees the file.
    stdfs::remove(stdfs::path(root) / democontent::animationFiles().front(), ec);
    ASSERT_FALSE(ec);
    driver->runScene(SplashScene::scene());
    driver->step(3);
    ASSERT_NE(driver->runningScene(), nullptr);
    EXPECT_EQ(driver->runningScene()->getName(), "splash");
    EXPECT_EQ(findByName(driver->runningScene(), "bandMember"), nullptr);
}

}  // namespace
