/*
 * Gives runner tests a running scene with an empty layer, and makes members and vehicles whose
 * points are listed in one world. The driver goes first in TearDown and the pool is drained next,
 * so released characters are gone before the world that lists their points is deleted.
 */
#include "support_runner.h"

#include <filesystem>

#include "MathUtils.h"
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "runner/RunBug.h"
#include "runner/RunVehicle.h"
#include "sound/SoundsController.h"

namespace runnertest {

void RunnerFixture::SetUp() {
    const std::string bin = bandtest::demoBinaryDir();
    if (!std::filesystem::exists(bin + "/assets/zir/runner/guitar.zir"))
        GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
    engine::testing::TestDriver::Options options;
    options.gl = true;
    driver = std::make_unique<engine::testing::TestDriver>(options);
    if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
    ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
    // Kept for TearDown. A skip above leaves it null, and TearDown then leaves the sound engine
    // alone.
    previousSound = vq::SoundsController::shared()->getAudioEngine();
    vq::SoundsController::shared()->setAudioEngine(&sound);
    // A fixed seed makes each test draw the same random numbers.
    Math::Seed(7);
    world = new ZIz::World();
    engine::Scene* scene = engine::Scene::create();
    layer = engine::Node::create();
    scene->addChild(layer);
    driver->runScene(scene);
    driver->step();
}

void RunnerFixture::TearDown() {
    driver.reset();
    engine::AutoreleasePool::framePool()->drain();
    if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
    ZIz::deleteWorld(world);
    world = nullptr;
}

// Rounds to the nearest frame: 0.33 s is 19.8 frames, and adding 0.5 before the cast gives 20, not
// 19.
void RunnerFixture::run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }

RunBug* RunnerFixture::member(const std::string& name, bool add) {
    RunBug* bug = RunBug::create(name, speed);
    EXPECT_NE(bug, nullptr) << name;
    if (!bug) return nullptr;
    // Listed even when add is false, so a character kept off the layer still has its point in the
    // world.
    world->addPoint(bug->getPoint());
    if (add) layer->addChild(bug);
    return bug;
}

RunVehicle* RunnerFixture::vehicle(const std::string& kind, bool add) {
    RunVehicle* v = RunVehicle::create(kind, speed);
    EXPECT_NE(v, nullptr) << kind;
    if (!v) return nullptr;
    world->addPoint(v->getPoint());
    if (add) layer->addChild(v);
    return v;
}

}  // namespace runnertest
