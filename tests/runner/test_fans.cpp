// The cheering fans: the row below the screen's bottom edge, one cheer at a time with its shout,
// and every fan back at its start height afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/Sprite.h"
#include "runner/FanLayer.h"
#include "support_stage.h"

namespace {

class Fans : public stagetest::StageFixture {
protected:
    // The base set-up runs first, and a skip or fatal failure in it does not end this function by
    // itself, so the check stops here before any picture is written. The pictures have to exist
    // before shownFans() creates a layer.
    void SetUp() override {
        StageFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Each picture has its own height, so a fan's place shows which picture it is.
        for (int k = 1; k <= 8; ++k)
            writePicture("runner/fans/fan" + std::to_string(k) + ".png", 50, 100 + 10 * k, {200, 90, 60});
    }
    FanLayer* shownFans() {
        FanLayer* fans = FanLayer::create();
        stage(fans);
        return fans;
    }
    // Counts the shouts recorded so far in the test, so a test with several cheers has to compare
    // against an earlier count.
    size_t shouts() const { return sound.idsOf(FanLayer::kShoutSound).size(); }
};

TEST_F(Fans, TheRowWaitsJustBelowTheScreen) {
    FanLayer* fans = shownFans();
    const auto& row = fans->getFanSprites();
    // Both ends count: (1440 + 60) / 60 + 1 = 26.
    ASSERT_EQ(26u, row.size()) << "every 60 from -60 to 1440";
    std::set<float> heights;
    for (size_t i = 0; i < row.size(); ++i) {
        engine::Sprite* fan = row[i];
        EXPECT_FLOAT_EQ(-60.0f + 60.0f * float(i), fan->getPosition().x);
        // The anchor is at the bottom centre, so y = -height puts the fan's top at 0.
        EXPECT_FLOAT_EQ(-fan->getContentSize().height, fan->getPosition().y) << "its top at the bottom edge";
        EXPECT_EQ(engine::Vec2(0.5f, 0), fan->getAnchorPoint());
        EXPECT_GE(fan->getLocalZOrder(), 0);
        EXPECT_LE(fan->getLocalZOrder(), 4);
        heights.insert(fan->getContentSize().height);
    }
    EXPECT_GT(heights.size(), 3u) << "random pictures";
    EXPECT_FALSE(fans->isShowing());
}

TEST_F(Fans, PickUpsCloseTogetherGiveOneCheer) {
    struct Case {
        float gap;
        size_t cheers;
    };
    // A second show() 0.5 s or 1 s after the first falls into the running cheer and adds no shout;
    // after 2 s that cheer is over and a new one starts.
    for (const Case& k : {Case{0.5f, 1}, Case{1.0f, 1}, Case{2.0f, 2}}) {
        FanLayer* fans = shownFans();
        const size_t before = shouts();
        fans->show();
        run(k.gap);
        fans->show();
        // Lets the last cheer finish, so a late shout is still counted in its own case.
        run(3.0f);
        EXPECT_EQ(k.cheers, shouts() - before) << "pick-ups " << k.gap << " s apart";
        fans->removeFromParent();
    }
}

TEST_F(Fans, TheShoutComesAfterTheFansHaveStarted) {
    FanLayer* fans = shownFans();
    fans->show();
    EXPECT_TRUE(fans->isShowing());
    // The shout has to fall between 0.15 s and 0.2 s after show().
    run(0.15f);
    EXPECT_EQ(0u, shouts());
    run(0.05f);
    ASSERT_EQ(1u, shouts());
    const auto& s = sound.sounds.at(sound.idsOf(FanLayer::kShoutSound)[0]);
    EXPECT_FALSE(s.loop);
    EXPECT_FLOAT_EQ(1.0f, s.volume);
}

TEST_F(Fans, EveryFanJumpsAndComesBackToItsStartHeight) {
    FanLayer* fans = shownFans();
    const auto& row = fans->getFanSprites();
    std::vector<float> start, highest;
    // The peaks begin at the start heights, so a fan that never rises fails the lower bound below.
    for (engine::Sprite* f : row) start.push_back(f->getPosition().y), highest.push_back(f->getPosition().y);
    fans->show();
    for (int frame = 0; frame < 120; ++frame) {
        driver->step();
        for (size_t i = 0; i < row.size(); ++i) highest[i] = std::max(highest[i], row[i]->getPosition().y);
    }
    EXPECT_FALSE(fans->isShowing());
    for (size_t i = 0; i < row.size(); ++i) {
        const float h = row[i]->getContentSize().height;
        // Up by 0.6 x its height; the ease-back-in of the way down first lifts it a little more.
        EXPECT_GE(highest[i], start[i] + 0.6f * h - 0.01f) << "fan " << i;
        // A fan 110 high starts at -110 and rises 66 to -44; the 15% allowance for the extra lift
        // caps its peak at -34.1.
        EXPECT_LE(highest[i], start[i] + 0.6f * h * 1.15f) << "fan " << i;
        EXPECT_NEAR(start[i], row[i]->getPosition().y, 1e-3f) << "fan " << i;
    }
}

}  // namespace
