// A whole run of level 1 on the demo content, played by the fixed clock and a touch held for 12
// frames of every 40: the band picks up its members and stars and reaches the finish, where the
// stage with its curtain shows; the same run twice gives the same stored values and the same
// frame. Writes <build>/screenshots/runner/run1-finish.png.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "DataStorage.h"
#include "MathUtils.h"
#include "Shared.h"
#include "band/AppCommon.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Settings.h"
#include "runner/RunBug.h"
#include "runner/RunScene1.h"
#include "runner/YWLS.h"
#include "support_run.h"

using runtest::RunFixture;

namespace {

struct Outcome {
    int frames = 0;
    int stars = 0;
    int starsTotal = 0;
    size_t band = 0;
    std::string stored;
    uint64_t pixels = 0;
    int curtainPixels = 0;
};

class RunWhole : public RunFixture {
  protected:
    // Half the design size in each direction: the same scene at a quarter of the fill.
    engine::testing::TestDriver::Options options() override {
        engine::testing::TestDriver::Options o = RunFixture::options();
        o.frameSize = engine::Size(683, 384);
        return o;
    }

    // Plays run level 1 from a fresh start until the concert screen shows (at most 60 s).
    Outcome play() {
        Outcome out;
        vq::DataStorage::resetMemory();
        engine::Settings* settings = engine::Settings::getInstance();
        for (const char* key : {RunScene::kRunsFinishedKey, RunScene::kHighestHalfCompletedLevelKey,
                                "band-finishedLevel", "RepeatingLevel1"})
            settings->deleteValueForKey(key);
        vq::Shared::resetNumberOfFinishLevelTo(0, false);
        AppCommon::setRepeatOfLevel(1, 2);  // a third play: no tutorial pauses
        Math::Seed(11);
        RunScene* run = start(1);
        EXPECT_NE(nullptr, dynamic_cast<RunScene1*>(run));
        if (!run) return out;
        int frame = 0;
        for (; frame < 60 * 60 && !run->getConcertScreen()->isShown(); ++frame) {
            if (frame % 40 == 0) press();
            if (frame % 40 == 12) lift();
            frames(1);
        }
        out.frames = frame;
        out.stars = run->getStarsCollected();
        out.starsTotal = run->getStarsTotal();
        out.band = run->getChain().size();
        for (const char* key :
             {RunScene::kRunsFinishedKey, RunScene::kHighestHalfCompletedLevelKey, "band-finishedLevel"})
            out.stored += std::string(key) + "=" + std::to_string(settings->getIntegerForKey(key, -1)) + " ";
        const engine::Size size = driver->view()->getFrameSize();
        engine::Image* image = driver->view()->readPixels(engine::Rect(0, 0, size.width, size.height));
        if (!image) return out;
        const unsigned char* d = image->getData();
        const size_t n = size_t(image->getWidth()) * size_t(image->getHeight());
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < n * 4; ++i) h = (h ^ d[i]) * 1099511628211ull;
        out.pixels = h;
        // The demo curtain's red folds.
        for (size_t i = 0; i < n; ++i) {
            const unsigned char* p = d + 4 * i;
            if (p[0] > 140 && p[1] < 40 && p[2] < 60) ++out.curtainPixels;
        }
        image->release();
        return out;
    }
};

TEST_F(RunWhole, Level1ReachesTheFinishTheSameWayTwice) {
    const Outcome first = play();
    ASSERT_GT(first.frames, 0);
    ASSERT_LT(first.frames, 60 * 60) << "the finish is reached";
    shot("run1-finish.png");
    EXPECT_EQ(3u, first.band) << "voice, drums and keys";
    EXPECT_GT(first.stars, 10);
    EXPECT_LE(first.stars, first.starsTotal);
    EXPECT_EQ("runsFinished=1 highestHalfCompletedLevel=1 band-finishedLevel=1 ", first.stored);
    EXPECT_GT(first.curtainPixels, 683 * 384 / 10) << "the stage's curtain is on screen";

    const Outcome second = play();
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.stars, second.stars);
    EXPECT_EQ(first.stored, second.stored);
    EXPECT_EQ(first.pixels, second.pixels) << "the same final frame";
}

}  // namespace
