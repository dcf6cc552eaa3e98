// Progress timers: radial coverage swept clockwise from 12 o'clock (and reversed), bar coverage
// from the midpoint along the change-rate axes, colour from the timer, the progress actions.

#include <gtest/gtest.h>

#include "engine/ActionInterval.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "support_sprites.h"

using namespace engine;
using namespace spritetest;

namespace {

// Shows a white 100 x 100 timer on a black background, so a white pixel means covered and a black
// one uncovered. Sample points are offsets from the centre with y pointing up.
class ProgressTest : public SpritesRenderTest {
  protected:
    void SetUp() override {
        SpritesRenderTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before the scene is used.
        if (IsSkipped()) return;
        ASSERT_TRUE(writePng(path("white.png"), 100, 100, solid(kWhite)));
        timer = ProgressTimer::create(Sprite::create(path("white.png")));
        ASSERT_NE(timer, nullptr);
        timer->setPosition(Vec2(400, 300));  // covers 350..450 x 250..350
        scene()->addChild(timer);
    }
    // Which of the sample points (relative to the centre) are covered.
    void expectCoverage(const std::vector<std::pair<Vec2, bool>>& samples, const char* what) {
        // Renders first, because pixel reads what was last drawn and the percentage has usually
        // just changed.
        renderFrame();
        for (const auto& s : samples) {
            const Color4B c = pixel(400 + (int)s.first.x, 300 + (int)s.first.y);
            EXPECT_RGB(c, s.second ? kWhite : kBlack, 2) << what << " at " << s.first.x << "," << s.first.y;
        }
    }
    ProgressTimer* timer = nullptr;
};

// One point per quadrant, each on a diagonal. At 25, 50 and 75 percent the sweep ends on an axis,
// 45 degrees away from the nearest point, so edge pixels cannot blur the result.
const Vec2 TR(25, 25), BR(25, -25), BL(-25, -25), TL(-25, 25);

TEST_F(ProgressTest, RadialSweepsClockwiseFromTwelve) {
    EXPECT_EQ(timer->getType(), ProgressTimer::RADIAL);
    EXPECT_EQ(timer->getContentSize(), Size(100, 100));
    struct Case {
        float percent;
        bool tr, br, bl, tl;
    } cases[] = {
        {0, false, false, false, false},  {25, true, false, false, false}, {50, true, true, false, false},
        {75, true, true, true, false},    {100, true, true, true, true},
    };
    for (const Case& c : cases) {
        timer->setPercentage(c.percent);
        expectCoverage({{TR, c.tr}, {BR, c.br}, {BL, c.bl}, {TL, c.tl}}, "radial");
    }
    // 10 percent is 36 degrees: a point at 14 degrees is covered, one at 76 degrees is not.
    timer->setPercentage(10);
    // The third point lies at 346 degrees and would be covered only if the sweep ran the wrong
    // way.
    expectCoverage({{Vec2(10, 40), true}, {Vec2(40, 10), false}, {Vec2(-10, 40), false}}, "radial 10");
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
}

// The start stays at 12 o'clock and only the direction changes, so the first quarter is top left
// and the second bottom left.
TEST_F(ProgressTest, ReversedRadialSweepsCounterClockwise) {
    timer->setReverseDirection(true);
    timer->setPercentage(25);
    expectCoverage({{TL, true}, {TR, false}, {BL, false}, {BR, false}}, "reverse 25");
    timer->setPercentage(50);
    expectCoverage({{TL, true}, {BL, true}, {TR, false}, {BR, false}}, "reverse 50");
}

TEST_F(ProgressTest, RadialAroundAnOffCentreMidpoint) {
    // The sweep now turns about the corner at (350, 250). Seen from there, the sample (-40, 30) is
    // at (10, 80), about 7 degrees from vertical and covered; (30, -40) is at (80, 10), about 83
    // degrees and past the 45 degree limit.
    timer->setMidpoint(Vec2(0, 0));  // the bottom-left corner
    timer->setPercentage(12.5f);     // 45 degrees: the triangle above the diagonal
    expectCoverage({{Vec2(-40, 30), true}, {Vec2(30, -40), false}}, "corner midpoint");
}

TEST_F(ProgressTest, BarRevealsFromTheMidpointAlongTheRate) {
    timer->setType(ProgressTimer::BAR);
    // On an axis with rate 1 the visible part is the given percentage of the size, placed around
    // the midpoint; with rate 0 the full extent shows. For the centre case at 50 percent that is
    // 25..75 on both axes, or offsets within 25 of the centre: (20, 20) is covered and (30, 0) is
    // not. From the right edge, 30 percent covers 70..100, so offset 40 is in and 15 is out.
    struct Case {
        Vec2 midpoint, rate;
        float percent;
        std::vector<std::pair<Vec2, bool>> samples;
    } cases[] = {
        // from the left edge, horizontally
        {Vec2(0, 0.5f), Vec2(1, 0), 50, {{Vec2(-25, 40), true}, {Vec2(-25, -40), true}, {Vec2(25, 0), false}}},
        // from the bottom, vertically
        {Vec2(0.5f, 0), Vec2(0, 1), 25, {{Vec2(0, -40), true}, {Vec2(0, -10), false}, {Vec2(45, -40), true}}},
        // from the centre, both axes
        {Vec2(0.5f, 0.5f), Vec2(1, 1), 50, {{Vec2(0, 0), true}, {Vec2(20, 20), true}, {Vec2(30, 0), false},
                                             {Vec2(0, -30), false}}},
        // from the right edge
        {Vec2(1, 0.5f), Vec2(1, 0), 30, {{Vec2(40, 0), true}, {Vec2(15, 0), false}}},
        {Vec2(0, 0.5f), Vec2(1, 0), 0, {{Vec2(-45, 0), false}}},
        {Vec2(0, 0.5f), Vec2(1, 0), 100, {{Vec2(-45, 0), true}, {Vec2(45, 45), true}}},
    };
    for (const Case& c : cases) {
        timer->setMidpoint(c.midpoint);
        timer->setBarChangeRate(c.rate);
        timer->setPercentage(c.percent);
        expectCoverage(c.samples, "bar");
    }
}

TEST_F(ProgressTest, ColourAndOpacityComeFromTheTimer) {
    timer->setPercentage(100);
    timer->setColor(Color3B(255, 0, 0));
    // Has no samples to check and only renders the frame for the pixel test below.
    expectCoverage({}, "");
    EXPECT_RGB(pixel(400, 300), kRed, 2);
    timer->setOpacity(128);
    renderFrame();
    // Red at opacity 128 over black gives 255 * 128 / 255 = 128.
    EXPECT_RGB(pixel(400, 300), Color4B(128, 0, 0, 255), 3);
}

TEST_F(ProgressTest, ChildrenDrawOnTopAndTheSpriteIsNoChild) {
    timer->setPercentage(100);
    EXPECT_EQ(timer->getSprite()->getParent(), nullptr);
    EXPECT_EQ(timer->getChildrenCount(), 0u);
    ASSERT_TRUE(writePng(path("red.png"), 10, 10, solid(kRed)));
    Sprite* child = Sprite::create(path("red.png"));
    // Child positions count from the timer's bottom-left corner, so (50, 50) is its centre, at
    // (400, 300) on screen. The child spans only 395..405, which leaves the timer visible at x =
    // 420.
    child->setPosition(Vec2(50, 50));
    timer->addChild(child);
    renderFrame();
    EXPECT_RGB(pixel(400, 300), kRed, 2);
    EXPECT_RGB(pixel(420, 300), kWhite, 2);
}

TEST_F(ProgressTest, ProgressActionsDriveThePercentage) {
    timer->runAction(ProgressFromTo::create(1.0f, 0, 100));
    // Half of a one-second action, at about sixty steps a second. The tolerance of 2.5 allows for
    // one and a half steps.
    step(31);
    EXPECT_NEAR(timer->getPercentage(), 50, 2.5f);
    // Runs well past the end, so the value must stop at exactly 100.
    step(40);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 100);
    // Takes no start value: it runs from the current 100 down to 25.
    timer->runAction(ProgressTo::create(0.5f, 25));
    step(40);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 25);
    expectCoverage({{TR, true}, {BR, false}}, "after ProgressTo");
    // Values outside 0..100 are clamped to the nearer end when set.
    timer->setPercentage(250);
    EXPECT_EQ(timer->getPercentage(), 100);
    timer->setPercentage(-5);
    EXPECT_EQ(timer->getPercentage(), 0);
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
}

}  // namespace
