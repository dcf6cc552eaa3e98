/*
 * Puts a run level on screen, steps it until the loading cover has gone and hands back its run
 * layer. Both start methods build a scene, show it and step, then look the layer up by name in the
 * running scene. No layer pointer is kept, so a test that changes scene gets null or the new layer
 * from runLayer.
 */
#include "support_run.h"

#include "band/BandScene.h"
#include "band/SelectLevelScene.h"
#include "band/StoryScene.h"
#include "engine/Scene.h"
#include "studio/NodeTreeLoader.h"

#if defined(VQ_RUNNER_TEST_JVM)
#include "support_jvm.h"
#endif

namespace runtest {

engine::Scene* TestRun::scene(int level, int part) {
    return sceneWith(new TestRun(level, part));
}

bool TestRun::useLayout(const std::string& json) {
    engine::Node* tree = studio::NodeTreeLoader::loadFromString(json, "test layout");
    if (!tree) return false;
    // Retained before the old tree is released, so interactions never points at a freed node. A
    // failed load has already returned and keeps the old layout.
    tree->retain();
    if (interactions) interactions->release();
    interactions = tree;
    return true;
}

void TestRun::layOutAll() {
    placeLayoutUpTo(1e9f);
}

void RunFixture::SetUp() {
    stagetest::StageFixture::SetUp();
    // A skip or fatal failure in the base set-up only leaves that call, so it has to be checked
    // again here.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!useDemoContent()) GTEST_SKIP() << "no demo content (build vq_democontent_assets)";
#if defined(VQ_RUNNER_TEST_JVM)
    // Taking the calls and dropping the result keeps earlier ones out of the test's first
    // analytics().
    if (vqtest::jvm()) vqtest::takeCalls();
#endif
}

void RunFixture::TearDown() {
    stagetest::StageFixture::TearDown();
}

RunScene* RunFixture::start(int level, int part) {
    engine::Scene* scene = RunScene::scene(level, part);
    EXPECT_NE(nullptr, scene) << "run level " << level;
    if (!scene) return nullptr;
    show(scene);
    frames(kCoverFrames);
    return runLayer();
}

TestRun* RunFixture::startTest(int level, int part) {
    engine::Scene* scene = TestRun::scene(level, part);
    EXPECT_NE(nullptr, scene) << "run level " << level;
    if (!scene) return nullptr;
    show(scene);
    frames(kCoverFrames);
    // Also null when the running layer is not a TestRun.
    return dynamic_cast<TestRun*>(runLayer());
}

RunScene* RunFixture::runLayer() const {
    engine::Scene* s = driver->runningScene();
    return s ? dynamic_cast<RunScene*>(s->getChildByName("runLayer")) : nullptr;
}

void RunFixture::press(int id) {
    // Fingers stand 40 points apart: id 0 at x 683, id 2 at 763. Lift uses the same sum, so a
    // finger rises where it went down.
    driver->touchDown(id, engine::Vec2(683 + 40 * id, 384));
}

void RunFixture::lift(int id) {
    driver->touchUp(id, engine::Vec2(683 + 40 * id, 384));
}

std::string RunFixture::analytics() {
#if defined(VQ_RUNNER_TEST_JVM)
    if (vqtest::jvm()) return vqtest::takeCalls();
#endif
    return std::string();
}

bool RunFixture::haveAnalytics() {
#if defined(VQ_RUNNER_TEST_JVM)
    return vqtest::jvm() != nullptr;
#else
    return false;
#endif
}

std::string RunFixture::runningKind() const {
    engine::Scene* s = driver->runningScene();
    // Without a running scene the answer is "none", before any lookup needs one.
    if (!s) return "none";
    if (RunScene* run = runLayer())
        return "run " + std::to_string(run->getLevel()) + " part " + std::to_string(run->getPart());
    if (auto* band = dynamic_cast<BandScene*>(s->getChildByName("bandLayer")))
        return "band " + std::to_string(band->level());
    if (auto* story = bandtest::findNode<StoryScene>(s)) return "story " + story->getKind();
    if (bandtest::findNode<::SelectLevelScene>(s)) return "map";
    return "other";
}

}  // namespace runtest
