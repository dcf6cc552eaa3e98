// The generated course of levels 4 to 10 on the demo content, with a scripted random source: the
// 84 / 16 draw of an empty queue, the obstacle with its boost (by speed and reserve) or its row of
// stars in the free lane, vehicles by level, the member lines, the timed extras, the course end
// from fifteen seconds before the planned end, the gaps between blocks, and the cannons.

#include <gtest/gtest.h>

#include <deque>

#include "Debugger.h"
#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "engine/Scene.h"
#include "runner/Cannon.h"
#include "runner/RunBug.h"
#include "runner/RunConductor.h"
#include "runner/RunScene4.h"
#include "runner/RunVehicle.h"
#include "runner/Trigger.h"
#include "support_run.h"

using runtest::RunFixture;

namespace {

// The generated course with its inner state in reach.
class Generated : public RunScene4 {
  public:
    static engine::Scene* make(int level, int part) { return RunScene::sceneWith(new Generated(level, part)); }
    using RunScene::runClock;
    using RunScene::speed;
    using RunScene::speedReserve;
    using RunScene4::blockQueue;
    using RunScene4::blockX;
    using RunScene4::extras;

  protected:
    using RunScene4::RunScene4;
};

// Draws 1 to 100 come from `hundreds` in turn; every other draw gives the low end of its range.
struct Script {
    std::deque<int> hundreds;
    int operator()(int a, int b) {
        if (a == 1 && b == 100 && !hundreds.empty()) {
            const int v = hundreds.front();
            hundreds.pop_front();
            return v;
        }
        return std::min(a, b);
    }
};

class Course : public RunFixture {
  protected:
    Generated* begin(int level, int part = 1) {
        engine::Scene* scene = Generated::make(level, part);
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        show(scene);
        scene->setVisible(false);  // checked on its state, not its pixels
        frames(kCoverFrames);
        auto* run = dynamic_cast<Generated*>(runLayer());
        if (run) run->setRandomSource([this](int a, int b) { return script(a, b); });
        return run;
    }
    void startRunning(RunScene* run) {
        press();
        frames(1);
        lift();
        frames(1);
        ASSERT_TRUE(run->isRunning());
    }
    // The course objects placed since `from` (an index into the trigger list).
    template <class T>
    static std::vector<T*> placed(RunScene* run, size_t from = 0) {
        std::vector<T*> out;
        const auto& all = run->getTriggers().raw();
        for (size_t i = from; i < all.size(); ++i)
            if (auto* t = dynamic_cast<T*>(all[i])) out.push_back(t);
        return out;
    }
    static void fire(RunScene* run, const std::string& name) {
        LineTrigger* line = LineTrigger::create();
        line->setName(name);
        run->triggerCallback(line);
    }
    static void putMainAt(RunScene* run, float y) {
        RunChar* main = run->getMainChar();
        main->getPoint()->y = main->getPoint()->prevY = y;
        main->setPositionY(y);
    }
    Script script;
};

TEST_F(Course, TheCourseOpensWithTwoStarPatternsOrWithDebugFlagSixAVehicle) {
    Generated* run = begin(4);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->getBlockQueue(), (std::deque<std::string>{"stars", "stars"}));
    EXPECT_EQ(run->getBpm(), 118) << "the settings' tempo";
    EXPECT_FLOAT_EQ(run->getMaxRunTime(), run->getConductor()->getMaxRunTime());
    vq::Debugger::flag6 = true;
    Generated* debug = begin(5);
    vq::Debugger::flag6 = false;
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->getBlockQueue(), (std::deque<std::string>{"vehicle"}));
}

TEST_F(Course, AnEmptyQueueDrawsObstaclesUpTo84AndStarPatternsFrom85) {
    Generated* run = begin(4);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    struct Case {
        int draw;
        bool obstacle;
    };
    for (const Case c : {Case{1, true}, Case{84, true}, Case{85, false}, Case{100, false}}) {
        run->blockQueue.clear();
        const size_t before = run->getTriggers().size();
        script.hundreds = {c.draw, 100};  // the kind, then no boost
        run->addNewBlock();
        EXPECT_EQ(placed<DangerTrigger>(run, before).size(), c.obstacle ? 1u : 0u) << c.draw;
        if (!c.obstacle) {
            // Star pattern 0 (drawn by the script) at base height 300.
            const auto stars = placed<Collectible>(run, before);
            ASSERT_EQ(stars.size(), starPos[0].size()) << c.draw;
            EXPECT_FLOAT_EQ(stars[0]->getPositionX(), run->blockX() + starPos[0][0].x);
            EXPECT_FLOAT_EQ(stars[0]->getPositionY(), 300 + starPos[0][0].y);
        }
    }
    // From the queue, the front is taken first.
    run->blockQueue = {"stars", "danger"};
    const size_t before = run->getTriggers().size();
    run->addNewBlock();
    EXPECT_TRUE(placed<DangerTrigger>(run, before).empty());
    EXPECT_EQ(run->getBlockQueue(), (std::deque<std::string>{"danger"}));
}

TEST_F(Course, AnObstaclesBoostComesLessOftenTheFasterTheRunElseARowOfStars) {
    struct Case {
        int level;
        float speed, reserve;
        int draw;
        bool boost;
    };
    const Case cases[] = {
        {4, 1, 0, 24, true},   // below 30 - 5 x 1
        {4, 1, 0, 25, false},
        {4, 5, 3, 4, true},    // below 30 - 5 x 5; speed less reserve (2) under the level's 2.5
        {4, 5, 3, 5, false},
        {4, 5, 0, 1, false},   // at speed 5 with nothing to shed, over level 4's maximum
        {10, 5, 0, 1, true},   // level 10 may go over its maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " at " + std::to_string(c.speed) + " draw " + std::to_string(c.draw));
        Generated* run = begin(c.level);
        ASSERT_NE(run, nullptr);
        startRunning(run);
        run->speed = c.speed;
        run->speedReserve = c.reserve;
        const size_t before = run->getTriggers().size();
        const float x0 = run->blockX();
        script.hundreds = {c.draw};
        run->createBlock("danger");
        const auto obstacles = placed<DangerTrigger>(run, before);
        ASSERT_EQ(obstacles.size(), 1u);
        const DangerTrigger* d = obstacles[0];
        EXPECT_EQ(d->getName(), "danger");
        EXPECT_EQ(d->getAnchorPoint(), engine::Vec2(0, 0));
        EXPECT_FALSE(d->getFlipY()) << "the band is low";
        EXPECT_FLOAT_EQ(d->getPositionX(), x0);
        // The script draws the lowest height: the settings' lowest multiple of the height.
        const float h = d->getContentSize().height;
        EXPECT_FLOAT_EQ(d->getPositionY(), h * run->getPartSettings().at("dangerMin").asFloat());
        const float freeLane = (d->getPositionY() + h / 2 + 768) / 2;
        const auto boosts = placed<BoostTrigger>(run, before);
        const auto stars = placed<Collectible>(run, before);
        if (c.boost) {
            ASSERT_EQ(boosts.size(), 1u);
            EXPECT_EQ(boosts[0]->getPosition(), engine::Vec2(x0, freeLane));
            EXPECT_TRUE(run->getBeatReactives().contains(boosts[0]));
            EXPECT_TRUE(stars.empty());
        } else {
            EXPECT_TRUE(boosts.empty());
            // Two stars (the script's lowest count) in a row in the free lane.
            ASSERT_EQ(stars.size(), 2u);
            const float w = stars[0]->getContentSize().width;
            for (int i = 1; i <= 2; ++i) {
                EXPECT_FLOAT_EQ(stars[size_t(i - 1)]->getPositionX(), x0 - 0.6f * 2 * (w + 30) + float(i) * (w + 30));
                EXPECT_FLOAT_EQ(stars[size_t(i - 1)]->getPositionY(), freeLane);
            }
        }
    }
}

TEST_F(Course, AnObstacleHangsFromTheTopWhenTheBandIsHigh) {
    Generated* run = begin(4);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    const float half = run->getMainChar()->getContentSize().height / 2;
    struct Case {
        float centre;
        bool hangs;
    };
    for (const Case c : {Case{384, false}, Case{385, true}, Case{200, false}, Case{500, true}}) {
        putMainAt(run, c.centre - half);
        const size_t before = run->getTriggers().size();
        script.hundreds = {100};
        run->createBlock("danger");
        const DangerTrigger* d = placed<DangerTrigger>(run, before).at(0);
        EXPECT_EQ(d->getFlipY(), c.hangs) << c.centre;
        const float h = d->getContentSize().height;
        if (c.hangs) {
            EXPECT_FLOAT_EQ(d->getPositionY(), 768 - h * run->getPartSettings().at("dangerMin").asFloat());
            const auto stars = placed<Collectible>(run, before);
            ASSERT_FALSE(stars.empty());
            EXPECT_FLOAT_EQ(stars[0]->getPositionY(), (d->getPositionY() - h / 2) / 2) << "under the obstacle";
        }
    }
}

TEST_F(Course, VehiclesComeOneAtATimeOfTheLevelsKinds) {
    Generated* four = begin(4);
    ASSERT_NE(four, nullptr);
    startRunning(four);
    four->blockQueue.clear();
    four->createBlock("vehicle");
    auto pickups = placed<VehicleTrigger>(four);
    ASSERT_EQ(pickups.size(), 1u);
    EXPECT_EQ(pickups[0]->getName(), "vehicle_submarine") << "level 4 rides a submarine";
    EXPECT_FLOAT_EQ(pickups[0]->getPositionY(), 300);
    EXPECT_EQ(pickups[0]->getLocalZOrder(), 150);
    EXPECT_EQ(four->getBlockQueue(), (std::deque<std::string>{"stars", "stars"}));

    const std::pair<int, const char*> kinds[] = {{19, "vehicle_car"}, {20, "vehicle_dino"}, {49, "vehicle_dino"},
                                                 {50, "vehicle_plane"}};
    Generated* five = begin(5);
    ASSERT_NE(five, nullptr);
    startRunning(five);
    for (const auto& [draw, name] : kinds) {
        const size_t before = five->getTriggers().size();
        script.hundreds = {draw};
        five->createBlock("vehicle");
        EXPECT_EQ(placed<VehicleTrigger>(five, before).at(0)->getName(), name) << draw;
    }
    // Riding, a vehicle block places nothing and queues nothing.
    fire(five, "vehicle_plane");
    ASSERT_NE(five->getVehicle(), nullptr);
    five->blockQueue.clear();
    const size_t before = five->getTriggers().size();
    five->createBlock("vehicle");
    EXPECT_EQ(five->getTriggers().size(), before);
    EXPECT_TRUE(five->getBlockQueue().empty());
}

TEST_F(Course, TheMusicsMemberOffersBecomeLinesWithTheMemberWaitingBefore) {
    Generated* run = begin(4);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    run->blockQueue.clear();
    run->onLoopCallback("guitar");
    EXPECT_TRUE(run->getBlockQueue().empty()) << "the leader is not offered";
    run->onLoopCallback("bass");
    EXPECT_EQ(run->getBlockQueue(), (std::deque<std::string>{"char bass"}));
    // The conductor offers every member but the leader within the run.
    EXPECT_TRUE(run->getConductor()->getGeneratorLoopCallback() != nullptr);

    const float x0 = run->blockX();
    const float gap = run->getGap();
    run->addNewBlock();
    const auto lines = placed<LineTrigger>(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()->getName(), "char_bass");
    EXPECT_FLOAT_EQ(lines.back()->getPositionX(), x0);
    auto* bass = dynamic_cast<RunChar*>(run->getTarget("target_char_bass"));
    ASSERT_NE(bass, nullptr);
    EXPECT_FLOAT_EQ(bass->getPoint()->x, x0 - 0.25f * VisibleRect::getVisibleRect().size.width);
    EXPECT_FLOAT_EQ(run->getGap(), gap / 1.5f) << "the next block comes sooner";
    // A member nobody waits for (picked up already) only gets its line.
    run->createBlock("char sax");
    EXPECT_EQ(placed<LineTrigger>(run).back()->getName(), "char_sax");
}

TEST_F(Course, BlocksComeAfterEachGapAndExtrasWhenTheirTimeHasCome) {
    Generated* run = begin(6);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->getExtrasLeft(), 2u) << "a cannon and a vehicle";
    startRunning(run);
    // The first block comes at once (the leader stands 800 in, past the first gap of 450); the
    // script then draws the shortest gap.
    const float gapMin = run->getPartSettings().at("gapRangeMin").asFloat();
    EXPECT_FLOAT_EQ(run->getGap(), gapMin);
    const float first = run->getLastBlockX();
    EXPECT_GT(first, 0);
    while (run->getMainChar()->getPositionX() - first <= gapMin) frames(1);
    frames(1);
    EXPECT_GT(run->getLastBlockX(), first + gapMin);
    EXPECT_LT(run->getLastBlockX(), first + gapMin + 20);
    // The cannon is due after 14 seconds of run clock.
    run->blockQueue.clear();
    run->runClock = 13.9f;
    script.hundreds = {85, 85};
    run->addNewBlock();
    EXPECT_TRUE(run->getBlockQueue().empty());
    run->runClock = 14.1f;
    run->addNewBlock();
    EXPECT_EQ(run->getBlockQueue(), (std::deque<std::string>{"cannon"}));
    EXPECT_EQ(run->getExtrasLeft(), 1u);
}

TEST_F(Course, TheEndIsQueuedOnceTheRunIsFifteenSecondsFromItsPlannedEndAndStopsTheCourse) {
    Generated* run = begin(4);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    const float lead = run->getMaxRunTime() - 15;
    run->blockQueue.clear();
    run->extras.clear();
    script.hundreds = {85, 85, 85};
    run->runClock = lead - 0.1f;
    run->addNewBlock();
    EXPECT_TRUE(run->getBlockQueue().empty());
    run->runClock = lead + 0.1f;
    run->addNewBlock();
    EXPECT_EQ(run->getBlockQueue(), (std::deque<std::string>{"end"}));
    run->blockQueue.push_front("stars");
    run->addNewBlock();
    EXPECT_EQ(run->getBlockQueue(), (std::deque<std::string>{"end", "end"})) << "every block adds another";
    EXPECT_TRUE(run->isGenerating());
    // The first one taken ends the course: the stage, the ten stars and the two lines.
    const float x0 = run->blockX();
    const size_t before = run->getTriggers().size();
    run->addNewBlock();
    EXPECT_FALSE(run->isGenerating());
    EXPECT_EQ(run->getRunEndNode()->getParent(), run->getCharsNode());
    EXPECT_FLOAT_EQ(run->getRunEndNode()->getPositionX(), x0);
    const auto lines = placed<LineTrigger>(run, before);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0]->getPositionX(), x0 + 1300);
    EXPECT_FLOAT_EQ(lines[1]->getPositionX(), x0 + 2000);
    EXPECT_EQ(placed<Collectible>(run, before).size(), 10u);
    // No more blocks however far the band runs.
    const size_t all = run->getTriggers().size();
    const float x = run->getLastBlockX();
    frames(240);
    EXPECT_EQ(run->getLastBlockX(), x);
    EXPECT_LE(run->getTriggers().size(), all);
}

TEST_F(Course, CannonLinesStartTheCannonsWhichHoldTheQueueAndABulletCrashes) {
    Generated* run = begin(6);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    Cannon* first = run->getCannon(0);
    Cannon* second = run->getCannon(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getParent(), run->getEffectsNode());
    EXPECT_EQ(first->getLocalZOrder(), -10);
    EXPECT_EQ(first->getPosition(), VisibleRect::rightBottom());

    // "cannon": the first cannon aims at the band.
    fire(run, "cannon");
    EXPECT_TRUE(first->isShooting());
    EXPECT_EQ(first->getTarget(), run->getMainChar());
    EXPECT_FALSE(second->isShooting());
    // A second line while one shoots starts nothing more.
    fire(run, "cannon_2");
    frames(60);
    EXPECT_FALSE(second->isShooting());

    // While a cannon shoots no block is taken, but the extras and the end are still queued.
    run->blockQueue = {"stars"};
    run->runClock = run->getMaxRunTime();
    const size_t before = run->getTriggers().size();
    run->addNewBlock();
    EXPECT_EQ(placed<Collectible>(run, before).size(), 0u);
    EXPECT_EQ(run->getBlockQueue(), (std::deque<std::string>{"stars", "cannon", "vehicle", "end"}));

    // Its shots are bullets flying in from the right at the shot's height.
    for (int i = 0; i < 300 && placed<CannonBullet>(run).empty(); ++i) frames(1);
    const auto bullets = placed<CannonBullet>(run);
    ASSERT_FALSE(bullets.empty()) << "the cannon fired";
    EXPECT_EQ(bullets[0]->getName(), "bullet");

    // A bullet's hit stops both cannons and crashes the band.
    fire(run, "bullet");
    EXPECT_FALSE(first->isShooting());
    EXPECT_FALSE(second->isShooting());
    EXPECT_TRUE(run->isFailRunning());
}

TEST_F(Course, CannonTwoFiresFromTheBottomAndTheTopAndBothPauseWithTheRun) {
    Generated* run = begin(8);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    fire(run, "cannon_2");
    frames(60);
    Cannon* first = run->getCannon(0);
    Cannon* second = run->getCannon(1);
    ASSERT_TRUE(first->isShooting());
    ASSERT_TRUE(second->isShooting());
    EXPECT_FLOAT_EQ(first->getAnimation()->getPositionY(), 150);
    EXPECT_FLOAT_EQ(second->getAnimation()->getPositionY(), 700);
    EXPECT_EQ(first->getTarget(), nullptr);
    // Bullets on the course stop with the run and fly on after it.
    for (int i = 0; i < 300 && placed<CannonBullet>(run).empty(); ++i) frames(1);
    ASSERT_FALSE(placed<CannonBullet>(run).empty());
    CannonBullet* bullet = placed<CannonBullet>(run).at(0);
    run->pauseFor(RunScene::PauseMenu);
    EXPECT_TRUE(first->isPaused());
    EXPECT_TRUE(second->isPaused());
    const float x = bullet->getPositionX();
    frames(10);
    EXPECT_FLOAT_EQ(bullet->getPositionX(), x);
    run->resumeFor(RunScene::PauseMenu);
    EXPECT_FALSE(first->isPaused());
    frames(10);
    EXPECT_LT(bullet->getPositionX(), x);
}

TEST_F(Course, APartMissingFromTheSettingsRunsOnDefaults) {
    Generated* run = begin(4, 7);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->getPartSettings().empty());
    startRunning(run);
    frames(120);
    EXPECT_FALSE(run->getTriggers().empty()) << "the course is made all the same";
}

}  // namespace
