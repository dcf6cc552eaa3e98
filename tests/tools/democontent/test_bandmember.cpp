// The demo band member on a scene: it plays its "playing" sequence in a loop.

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
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "testing/TestDriver.h"

namespace stdfs = std::filesystem;

namespace {

// Draws with real GL, so the whole test is skipped where no display is available. SetUp generates
// both the animations and the shader programs into a temporary folder and makes it the asset root.
class BandMemberTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        driver = std::make_unique<engine::testing::TestDriver>(o);
        if (!driver->hasGL()) GTEST_SKIP() << "no EGL display";
        char templ[] = "/tmp/vq-splash-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root = templ;
        std::string error;
        ASSERT_TRUE(democontent::writeAnimations(root, error)) << error;
        ASSERT_TRUE(ZIR::GLP::writeAllGLP(root + "/", &error)) << error;
        oldRoot = engine::FileUtils::getInstance()->getAssetRoot();
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(root));
        // Cached programs and remembered GL state belong to one context, so anything left from an
        // earlier one is dropped before the new driver draws.
        ZIR::GLP::ShaderCache::getInstance()->clear();
        ZIR::GL::get().forgot();
    }
    void TearDown() override {
        // GL objects must be released while their context still exists, so both calls come before
        // driver.reset().
        ZIR::GLP::ShaderCache::getInstance()->clear();
        ZIR::Player::clearGLResources();
        driver.reset();
        engine::AutoreleasePool::framePool()->drain();
        if (!oldRoot.empty()) engine::FileUtils::getInstance()->setAssetRoot(oldRoot);
        std::error_code ec;
        // root is still empty after a skip, because TearDown runs then as well.
        if (!root.empty()) stdfs::remove_all(root, ec);
    }
    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string root, oldRoot;
};

TEST_F(BandMemberTest, LoopsItsPlayingSequence) {
    engine::Scene* scene = engine::Scene::create();
    ZIR::Player* member = ZIR::Player::create("animations/bandmember.zir");
    ASSERT_NE(member, nullptr);
    member->setAnimSet("playing");
    member->setRepeat(true);
    member->play(0, ZIR::Core::ANIM_SEEK_END);
    scene->addChild(member);
    driver->runScene(scene);
    driver->step();
    EXPECT_EQ(member->getAnimSetName(), "playing");
    EXPECT_TRUE(member->getRepeat());
    // "playing" is file frames 8 to 15 and 8 again at 24 frames a second: in two seconds the loop
    // draws every frame of the phase, comes round again and never leaves it.
    std::set<uint32_t> seen;  // file frames drawn
    // The 120 steps cover two seconds, or 48 animation frames: six passes over the eight frames of
    // the phase.
    for (int i = 0; i < 120; ++i) {
        driver->step();
        // The reported frame counts from 1, so 9 to 16 become file frames 8 to 15. A reported 0
        // would wrap to the largest uint32_t and fail the checks below.
        seen.insert(member->getCore()->getRealLastRenderedFrame() - 1);
    }
    EXPECT_TRUE(member->isPlaying());
    // Eight different values with 8 as the smallest and 15 as the largest can only be the full
    // range, with no gap and no stray frame.
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(*seen.begin(), 8u);
    EXPECT_EQ(*seen.rbegin(), 15u);
}

}  // namespace
