// Whole runs of levels 1 to 4 on the demo content, played by the fixed clock with held touches
// and the real mixer (the genie's words end when they have been said): level 1 from its first
// play with both lessons, level 2 with its root lesson and obstacles from the floor and from
// above, level 3 under water with its submarine, and level 4's generated course kept in the free
// lane by a steady rhythm of short holds. Each reaches the finish and the concert, and the same
// run twice gives the same stored values and the same final frame. Levels 5 to 10, on the same
// generated course with their own settings, each reach the concert too, past their vehicles and
// (from level 6) their cannons. Writes <build>/screenshots/runner/level<N>-concert.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "DataStorage.h"
#include "MathUtils.h"
#include "Shared.h"
#include "band/AppCommon.h"
#include "engine/Image.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "runner/RunBug.h"
#include "runner/RunScene.h"
#include "runner/RunVehicle.h"
#include "runner/TutorialRunScene.h"
#include "runner/Trigger.h"
#include "runner/YWLS.h"
#include "sound/FMODEngine.h"
#include "sound/SoundsController.h"
#include "support_run.h"

using runtest::RunFixture;

namespace {

// Whether the finger is down in frame `frame` of the run (counted from the level's entry).
using Touch = std::function<bool(RunScene* run, int frame)>;

// Level 1's child: holds 20 frames of every 60. Each hold is long enough for the lessons' hold
// check, and each pause lets the "go down" lesson go on.
bool rhythm(RunScene*, int frame) { return frame % 60 < 20; }

// The steady rhythm that keeps a generated course's band in its free lane: a tap starts the run
// (the start lifts the band a little), and after 40 frames 5 frames held of every 16 balance the
// fall, so the band hovers over the obstacles standing on the floor and under those hanging
// from above.
bool hover(RunScene*, int frame) {
    constexpr int start = 120;
    if (frame < start) return false;
    const int f = frame - start;
    if (f < 1) return true;
    if (f < 1 + 40) return false;
    return (f - 41) % 16 < 5;
}

// A child who looks ahead: over the next obstacle standing on the floor, under the next hanging
// from above, at a vehicle coming before them, above 360 while the root lesson asks for it, and well clear of a cannon ball
// flying in at the band's height; it holds while the band, coasting on, would end below that
// height.
bool pilot(RunScene* run, int frame) {
    RunChar* main = run->getMainChar();
    if (!main) return false;
    if (!run->isRunning()) return frame % 30 < 5;
    const ZIz::Point* p = main->getPoint();
    const float box = main->getContentSize().height;
    float target = 250;
    const DangerTrigger* next = nullptr;
    for (Trigger* t : run->getTriggers()) {
        auto* d = dynamic_cast<DangerTrigger*>(t);
        if (!d || !d->getColliding() || d->getPositionX() + 60 < p->x || d->getPositionX() > p->x + 900) continue;
        if (!next || d->getPositionX() < next->getPositionX()) next = d;
    }
    if (next) {
        const float half = next->getContentSize().height / 2;
        target = next->getFlipY() ? next->getPositionY() - half - box - 70 : next->getPositionY() + half + 40;
    }
    // A vehicle before the next obstacle: it goes for it.
    for (Trigger* t : run->getTriggers()) {
        auto* ride = dynamic_cast<VehicleTrigger*>(t);
        if (!ride || run->getVehicle() || ride->getPositionX() < p->x || ride->getPositionX() > p->x + 900) continue;
        if (!next || ride->getPositionX() < next->getPositionX()) target = ride->getPositionY() - box / 2;
    }
    for (Trigger* t : run->getTriggers()) {
        auto* ball = dynamic_cast<CannonBullet*>(t);
        if (!ball || ball->getPositionX() < p->x - 80 || ball->getPositionX() > p->x + 900) continue;
        const float y = ball->getPositionY();
        if (std::fabs(y - (p->y + box / 2)) < 220) target = y > 384 ? y - 300 - box : y + 250;
    }
    if (auto* tutorial = dynamic_cast<TutorialRunScene*>(run)) {
        // The game waits for a hold: the band stands still, so the look ahead sees nothing new.
        if (tutorial->isCheckingForTouch()) return true;
        if (tutorial->getTouchCheckHeight() > 0) target = std::max(target, tutorial->getTouchCheckHeight() + 70);
    }
    const float v = p->y - p->prevY;
    return p->y + 18 * v < target;
}

struct Outcome {
    int frames = 0;
    int stars = 0;
    int starsTotal = 0;
    bool rode = false;  // a vehicle carried the band
    int shots = 0;      // cannon balls fired at it
    std::vector<std::string> band;
    std::string stored;
    uint64_t pixels = 0;
};

class LevelRuns : public RunFixture {
  protected:
    // A quarter of the fill: the same scene at half the size each way.
    engine::testing::TestDriver::Options options() override {
        engine::testing::TestDriver::Options o = RunFixture::options();
        o.frameSize = engine::Size(683, 384);
        return o;
    }
    void SetUp() override {
        RunFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        vq::SoundsController::shared()->setAudioEngine(vq::SoundEngine::FMODEngine::getInstance());
    }

    // Plays run level `level` from a fresh store until the concert has covered the run and the
    // curtain is up (at most 90 s of run), then draws that frame.
    Outcome play(int level, const Touch& touch) {
        Outcome out;
        vq::DataStorage::resetMemory();
        engine::Settings* settings = engine::Settings::getInstance();
        for (const char* key : {RunScene::kRunsFinishedKey, RunScene::kHighestHalfCompletedLevelKey, "band-finishedLevel"})
            settings->deleteValueForKey(key);
        vq::Shared::resetNumberOfFinishLevelTo(level - 1, false);
        AppCommon::setRepeatOfLevel(level, 0);
        Math::Seed(11);
        engine::Scene* scene = RunScene::scene(level, 1);
        EXPECT_NE(scene, nullptr);
        if (!scene) return out;
        show(scene);
        // Drawn only at the end: the run is checked on its outcome and its last frame.
        scene->setVisible(false);
        auto* run = dynamic_cast<RunScene*>(scene->getChildByName("runLayer"));
        if (!run) return out;
        engine::RefPtr<RunScene> hold(run);
        bool down = false;
        int frame = 0, shownAt = -1, ballsBefore = 0;
        for (; frame < 60 * 100; ++frame) {
            // The arriving loading cover takes every touch until it has gone.
            const bool want = frame >= kCoverFrames && !run->isInputLocked() && touch(run, frame);
            if (want != down) {
                want ? press() : lift();
                down = want;
            }
            frames(1);
            out.rode = out.rode || run->getVehicle() != nullptr;
            int balls = 0;
            for (Trigger* t : run->getTriggers()) balls += dynamic_cast<CannonBullet*>(t) ? 1 : 0;
            out.shots += std::max(0, balls - ballsBefore);
            ballsBefore = balls;
            if (shownAt < 0 && run->getConcertScreen()->isShown()) {
                shownAt = frame;
                for (RunBug* m : run->getChain()) out.band.push_back(m->getCharName());
            }
            // The curtain is up 3.4 s + the score after the concert began; a moment later, the frame.
            if (shownAt >= 0 && frame - shownAt > 330) break;
        }
        if (down) lift();
        out.frames = shownAt;
        out.stars = run->getStarsCollected();
        out.starsTotal = run->getStarsTotal();
        for (const char* key : {RunScene::kRunsFinishedKey, RunScene::kHighestHalfCompletedLevelKey, "band-finishedLevel"})
            out.stored += std::string(key) + "=" + std::to_string(settings->getIntegerForKey(key, -1)) + " ";
        scene->setVisible(true);
        frames(1);
        const engine::Size size = driver->view()->getFrameSize();
        engine::Image* image = driver->view()->readPixels(engine::Rect(0, 0, size.width, size.height));
        if (image) {
            uint64_t h = 1469598103934665603ull;
            const size_t n = size_t(image->getWidth()) * size_t(image->getHeight()) * 4;
            for (size_t i = 0; i < n; ++i) h = (h ^ image->getData()[i]) * 1099511628211ull;
            out.pixels = h;
            image->release();
        }
        return out;
    }

    // Plays `level` twice: it finishes, stores the run, and does the same both times.
    void playTwice(int level, const Touch& touch, size_t members) {
        const Outcome first = play(level, touch);
        ASSERT_GT(first.frames, 0) << "level " << level << " reached its concert";
        shot("level" + std::to_string(level) + "-concert.png");
        EXPECT_GE(first.band.size(), members) << "level " << level;
        EXPECT_GT(first.stars, 0) << "level " << level;
        const std::string l = std::to_string(level);
        EXPECT_EQ(first.stored,
                  "runsFinished=1 highestHalfCompletedLevel=" + l + " band-finishedLevel=" + std::to_string(2 * level - 1) + " ");
        const Outcome second = play(level, touch);
        EXPECT_EQ(first.frames, second.frames) << "level " << level;
        EXPECT_EQ(first.stars, second.stars);
        EXPECT_EQ(first.band, second.band);
        EXPECT_EQ(first.stored, second.stored);
        EXPECT_EQ(first.pixels, second.pixels) << "the same final frame";
    }
};

TEST_F(LevelRuns, Level1FromItsFirstPlayThroughBothLessons) { playTwice(1, rhythm, 3); }

TEST_F(LevelRuns, Level2ThroughTheRootLessonAndItsObstacles) { playTwice(2, pilot, 3); }

TEST_F(LevelRuns, Level3UnderWater) { playTwice(3, pilot, 4); }

TEST_F(LevelRuns, Level4InTheFreeLaneOfItsGeneratedCourse) { playTwice(4, hover, 4); }

class LaterLevelRuns : public LevelRuns, public ::testing::WithParamInterface<int> {};

TEST_P(LaterLevelRuns, ReachTheConcertPastTheirVehiclesAndCannons) {
    const int level = GetParam();
    const Outcome run = play(level, pilot);
    ASSERT_GT(run.frames, 0) << "level " << level << " reached its concert";
    shot("level" + std::to_string(level) + "-concert.png");
    EXPECT_GE(run.band.size(), 5u);
    EXPECT_GT(run.stars, 0);
    EXPECT_EQ(run.stored, "runsFinished=1 highestHalfCompletedLevel=" + std::to_string(level) +
                              " band-finishedLevel=" + std::to_string(2 * level - 1) + " ");
    EXPECT_TRUE(run.rode) << "a vehicle comes from level 5 on";
    if (level >= 6) {
        EXPECT_GT(run.shots, 0) << "the cannons fire from level 6 on";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels5To10, LaterLevelRuns, ::testing::Range(5, 11));

}  // namespace
