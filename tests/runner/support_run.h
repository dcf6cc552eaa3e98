#pragma once
// Fixture of the run-scene tests: the stage fixture (fresh stores, recording sound, seeded random,
// GL) on the build's demo content, with a run level shown and stepped by the fixed clock, held
// and released touches, and the analytics calls seen through the test VM when there is one.
//
// `TestRun` is the base run scene of any level with its inner operations in reach, for tests that
// drive the course by hand.

#include <string>

#include "runner/RunScene.h"
#include "support_stage.h"

namespace runtest {

class TestRun : public RunScene {
  public:
    // A scene holding a `TestRun` of `level` (no level class: no tutorial, no generated course).
    static engine::Scene* scene(int level, int part = 1);

    using RunScene::addToCourse;
    using RunScene::beatReactives;
    using RunScene::boardVehicle;
    using RunScene::chain;
    using RunScene::interactions;
    using RunScene::lastBeatTime;
    using RunScene::layOutAhead;
    using RunScene::placeCourseEnd;
    using RunScene::placeLayoutUpTo;
    using RunScene::speed;
    using RunScene::triggers;
    using RunScene::vehicle;

    // Replaces the placed layout with the node tree of `json` (the file format of the hand-made
    // levels). False when it does not load.
    bool useLayout(const std::string& json);
    // Makes every placed node a course object, as the levels do when the leader comes near.
    void layOutAll();

  protected:
    using RunScene::RunScene;
};

class RunFixture : public stagetest::StageFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Frames until the arriving side of the loading cover has gone (it takes every touch).
    static constexpr int kCoverFrames = 15;

    // Shows run level `level` made by the game's factory and steps until the cover has gone;
    // fails the test (null) when it cannot be made.
    RunScene* start(int level, int part = 1);
    // Shows a `TestRun` of `level` the same way.
    TestRun* startTest(int level, int part = 1);
    // The run layer of the running scene, or null.
    RunScene* runLayer() const;

    // One finger down or up in the middle of the screen (touch `id`).
    void press(int id = 0);
    void lift(int id = 0);
    // Steps `n` frames of 1/60 s.
    void frames(int n) { driver->step(n); }

    // Analytics calls since the last call ("" without the test VM).
    static std::string analytics();
    static bool haveAnalytics();

    // What the running scene is: "run N part P", "band N", "story KIND", "map", "other".
    std::string runningKind() const;
};

}  // namespace runtest
