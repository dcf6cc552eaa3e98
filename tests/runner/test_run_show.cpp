// A run of level 3 on the demo content, put together from its pieces and stepped headless: the
// leader rises while held and falls when let go, with two members trailing it, over the level's
// scrolling background, with a star, an obstacle and a vehicle pick-up on the way, while the
// conductor plays the level's loops (the mix is kept as a sound file); then the concert plays the
// collected members. Writes <build>/screenshots/runner/run-show-*.png and run-show.wav.

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FMODAudioManager.h"
#include "FMODEngine.h"
#include "SoundsController.h"
#include "ZIRPlayer/Render/Player.h"
#include "engine/Image.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "fmod/Testing.h"
#include "runner/RunBug.h"
#include "runner/RunConductor.h"
#include "runner/RunParalax.h"
#include "runner/Trigger.h"
#include "runner/YWLS.h"
#include "support_runner.h"

namespace {

class RunShow : public runnertest::RunnerFixture {
protected:
    void SetUp() override {
        RunnerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!std::filesystem::exists(bandtest::demoBinaryDir() + "/assets/runner-levels/layers.plist"))
            GTEST_SKIP() << "no demo content";
        vq::SoundsController::shared()->setAudioEngine(vq::SoundEngine::FMODEngine::getInstance());
    }
    void TearDown() override {
        vq::SoundsController::shared()->setAudioEngine(&sound);
        RunnerFixture::TearDown();
        vq::FMODAudioManager::destroyInstance();
        soundlib::testing::reset();
    }

    static std::string out(const std::string& name) {
        const std::string dir = bandtest::demoBinaryDir() + "/screenshots/runner";
        std::filesystem::create_directories(dir);
        return dir + "/" + name;
    }
    // Points of a 3-point grid over the screen rectangle `r` whose colour is within `tolerance` of
    // (red, green, blue).
    int count(const engine::Rect& r, int red, int green, int blue, int tolerance) {
        engine::Image* image = driver->view()->readPixels(r);
        if (!image) return 0;
        int n = 0;
        for (int y = 0; y < image->getHeight(); y += 3)
            for (int x = 0; x < image->getWidth(); x += 3) {
                const unsigned char* p = image->getData() + (size_t(y) * size_t(image->getWidth()) + size_t(x)) * 4;
                if (std::abs(p[0] - red) <= tolerance && std::abs(p[1] - green) <= tolerance &&
                    std::abs(p[2] - blue) <= tolerance)
                    ++n;
            }
        image->release();
        return n;
    }
    static double rms(const std::vector<float>& s, size_t from, size_t to) {
        double e = 0;
        for (size_t i = from; i < to && i < s.size(); ++i) e += double(s[i]) * s[i];
        return std::sqrt(e / double(std::max<size_t>(1, to - from)));
    }
    static bool writeWav(const std::string& path, const std::vector<float>& stereo, int rate) {
        std::vector<int16_t> samples;
        samples.reserve(stereo.size());
        for (float v : stereo) samples.push_back(int16_t(std::lround(std::max(-1.0f, std::min(1.0f, v)) * 32767)));
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << bandtest::wavBytes(samples, uint32_t(rate), 2);
        return bool(f);
    }
};

TEST_F(RunShow, ALevelRunsOverItsBackgroundToItsMusicAndEndsInTheConcert) {
    world->gravity = 0.25f;
    world->gravityAngle = 4.712389f;
    world->minY = 60;
    world->maxY = 580;
    engine::Scene* scene = driver->runningScene();
    RunParalax* paralax = RunParalax::create(3);
    scene->addChild(paralax, -10);

    // The music of level 3; the leader's loop comes in with the start, the members' as they join.
    RunConductor conductor(3);
    ASSERT_TRUE(conductor.isLoaded());
    RunBug* leader = member("guitar");
    leader->setMainChar(true);
    leader->getPoint()->x = leader->getPoint()->prevX = 520;
    leader->getPoint()->y = leader->getPoint()->prevY = 90;
    std::vector<RunBug*> band = {leader};
    for (const char* name : {"voice", "drums"}) {
        RunBug* m = member(name);
        m->getPoint()->mass = 1;
        m->getPoint()->x = m->getPoint()->prevX = 400 - 70 * float(band.size());
        m->getPoint()->y = m->getPoint()->prevY = 130;
        band.push_back(m);
    }
    driver->step(4);  // the loops load and start together
    soundlib::testing::startCapture();
    conductor.startRun();
    leader->startRun();
    conductor.enableTrack("guitar");

    // The course ahead: a star, a vehicle pick-up and an obstacle of level 3.
    const float ahead = 520 + 5 * 150;
    Collectible* star = Collectible::create(0, speed);
    star->setPosition(engine::Vec2(ahead + 300, 420));
    layer->addChild(star, 5);
    VehicleTrigger* pickup = VehicleTrigger::create("car");
    pickup->setPosition(engine::Vec2(ahead + 500, 300));
    layer->addChild(pickup, 5);
    DangerTrigger* obstacle = DangerTrigger::create(3);
    obstacle->setAnchorPoint(engine::Vec2(0, 0));
    obstacle->setPosition(ahead + 650, 60);
    layer->addChild(obstacle, 5);

    auto frame = [&](bool held) {
        world->update(1 / 60.0f);
        for (ZIz::Join* j : world->joins) j->stiffnessDivisor = std::max(3.0f, j->stiffnessDivisor * 0.93f);
        conductor.update(1 / 60.0f);
        leader->getPoint()->x += 5;
        leader->getPoint()->prevX = leader->getPoint()->x;
        if (held) leader->onTouched();
        driver->step();
        const float step = (520 - leader->getPositionX()) - layer->getPositionX();
        layer->setPositionX(layer->getPositionX() + step);
        paralax->setPositionX(-step);
    };
    for (int f = 0; f < 60; ++f) frame(false);
    const std::vector<float> alone = soundlib::testing::takeCapture();
    // The members join: their loops come in.
    for (size_t k = 1; k < band.size(); ++k) {
        auto* j = new ZIz::Join();
        j->a = leader->getPoint();
        j->b = band[k]->getPoint();
        j->stiffnessDivisor = 60;
        j->restLength = band[k]->getJoinLength();
        world->joins.push_back(j);
        band[k]->startRun();
        conductor.enableTrack(band[k]->getCharName());
    }
    for (int f = 0; f < 60; ++f) frame(true);
    const float top = leader->getPoint()->y;
    EXPECT_GT(top, 200) << "rose while held";
    for (int f = 0; f < 90; ++f) frame(false);
    EXPECT_LT(leader->getPoint()->y, top - 100) << "fell when let go";
    for (size_t k = 1; k < band.size(); ++k) EXPECT_LT(band[k]->getPoint()->x, leader->getPoint()->x) << "trails behind";
    const std::vector<float> together = soundlib::testing::takeCapture();
    EXPECT_TRUE(driver->screenshot(out("run-show-course.png")));

    // The background scrolled by its layers' shares, and wraps round without a gap.
    const float camera = -layer->getPositionX();
    for (const auto& l : paralax->getLayerRatios()) EXPECT_NEAR(-camera * l.second, l.first->getPositionX(), 1);
    // The characters, the star, the pick-up and the obstacle stand out from the background.
    const engine::Vec2 leaderAt = leader->getPlayer()->convertToWorldSpace(engine::Vec2(0, 0));
    EXPECT_GT(count(engine::Rect(leaderAt.x, leaderAt.y, 120, 120), 245, 140, 30, 40), 20) << "the orange leader";
    const engine::Vec2 starAt = star->getStar()->convertToWorldSpace(engine::Vec2(0, 0));
    EXPECT_GT(count(engine::Rect(starAt.x, starAt.y, star->getStar()->getContentSize().width,
                                 star->getStar()->getContentSize().height),
                    255, 220, 40, 40),
              10)
        << "the star";
    const engine::Vec2 pickupAt = pickup->getSprite()->convertToWorldSpace(engine::Vec2(0, 0));
    EXPECT_GT(count(engine::Rect(pickupAt.x, pickupAt.y, pickup->getSprite()->getContentSize().width,
                                 pickup->getSprite()->getContentSize().height),
                    40, 110, 220, 40),
              10)
        << "the pick-up's badge";

    // The music: the ambience and the leader's loop from the start, the members' loops once they
    // joined, all in step; the member not met (keys) stays silent.
    const int rate = soundlib::testing::mixerRate();
    EXPECT_GT(rms(alone, size_t(rate / 2), alone.size()), 0.01) << "the ambience and the leader play";
    EXPECT_GT(rms(together, 0, together.size()), 0.01);
    const auto channels = soundlib::testing::channels();
    ASSERT_EQ(5u, channels.size());
    for (const auto& ch : channels) {
        EXPECT_DOUBLE_EQ(channels[0].positionMs, ch.positionMs) << ch.soundName << " in step";
        const bool silent = ch.soundName.find("keys") != std::string::npos;
        EXPECT_FLOAT_EQ(silent ? 0.0f : 1.0f, ch.volume) << ch.soundName;
    }
    std::vector<float> mix = alone;
    mix.insert(mix.end(), together.begin(), together.end());

    // The end: the band fades into the crowd and the concert plays the members collected.
    conductor.doRunEnd();
    YWLS* concert = YWLS::create(3, nullptr, nullptr, nullptr);
    scene->addChild(concert, 100);
    driver->step();
    std::vector<std::string> names;
    for (RunBug* m : band) names.push_back(m->getCharName());
    concert->show(names, 0.7f, speed);
    driver->step(100, 0.05f);  // 5 s: the curtain has risen
    conductor.stopRun();
    const std::vector<float> end = soundlib::testing::takeCapture();
    soundlib::testing::stopCapture();
    mix.insert(mix.end(), end.begin(), end.end());
    EXPECT_TRUE(driver->screenshot(out("run-show-concert.png")));
    EXPECT_TRUE(writeWav(out("run-show.wav"), mix, rate));
    EXPECT_GT(rms(end, end.size() - size_t(rate), end.size()), 0.01) << "the concert plays";
    // The three members on the stage, in the colours they ran in.
    const std::map<std::string, std::array<int, 3>> bodies = {
        {"guitar", {245, 140, 30}}, {"voice", {150, 70, 200}}, {"drums", {220, 50, 60}}};
    const float stageBottom = concert->getStage()->getPosition().y;
    for (const auto& b : bodies) {
        const YWLS::Place* p = YWLS::placeOf(b.first);
        const engine::Vec2 at(683 + p->x - 45, stageBottom + p->y + YWLS::kMemberLift + 5);
        EXPECT_GE(count(engine::Rect(at.x, at.y, 90, 90), b.second[0], b.second[1], b.second[2], 8), 40) << b.first;
    }
}

}  // namespace
