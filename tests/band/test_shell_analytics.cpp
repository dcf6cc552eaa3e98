// What the shell reports to analytics: the progress dimension and the splash's events. Observed
// through the host's analytics bridge in the test VM; skipped without it.

#include <gtest/gtest.h>

#include <string>

#include "Shared.h"
#include "band/AppCommon.h"
#include "band/SplashScene.h"
#include "engine/Settings.h"
#include "support_band.h"

#if defined(VQ_BAND_TEST_JVM)
#include "support_jvm.h"
#endif

namespace {

// Fixture for tests that read the bridge calls recorded by the test VM. SetUp discards whatever
// was recorded during the base set-up, so a test sees calls from its own body on.
class ShellAnalytics : public bandtest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // A fatal assertion in the base SetUp ends that function but not this one, so the failure
        // has to be checked here.
        if (HasFatalFailure()) return;
#if defined(VQ_BAND_TEST_JVM)
        if (!vqtest::jvm()) GTEST_SKIP() << "no test VM";
        vqtest::takeCalls();
#else
        GTEST_SKIP() << "built without the test VM";
#endif
    }
    // Takes the recorded calls and empties the record. The silent cases below depend on this: they
    // would otherwise find the setDimension line of an earlier case.
    std::string calls() {
#if defined(VQ_BAND_TEST_JVM)
        return vqtest::takeCalls();
#else
        return std::string();
#endif
    }
};

TEST_F(ShellAnalytics, ProgressDimensionFollowsTheFinishedHalves) {
    const struct {
        int halves;
        const char* call;  // "" when nothing is sent
    } cases[] = {
        {0, "LocalyticsBridge.setDimension(Game Started, 2)\n"},
        {3, "LocalyticsBridge.setDimension(Tutorial Done, 2)\n"},
        {20, "LocalyticsBridge.setDimension(Game Finished, 2)\n"},
        {5, ""},
        {8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.halves);
        engine::Settings::getInstance()->setIntegerForKey("band-finishedLevel", c.halves);
        AppCommon::setGameProgressDimension();
        const std::string sent = calls();
        if (*c.call) {
            EXPECT_NE(std::string::npos, sent.find(c.call)) << sent;
        } else {
            EXPECT_EQ(std::string::npos, sent.find("setDimension")) << sent;
        }
    }
}

TEST_F(ShellAnalytics, FinishingTheTutorialHalfSetsTheDimension) {
    // One finished level is two halves, and the run half of level 2 is the third: 2 * 1 + 1 = 3,
    // the tutorial milestone.
    vq::Shared::resetNumberOfFinishLevelTo(1, false);
    vq::Shared::setLastOpenedLevel(2, false);
    AppCommon::increaseFinishedLevel("run");
    const std::string sent = calls();
    EXPECT_NE(std::string::npos, sent.find("setDimension(Tutorial Done, 2)")) << sent;
}

TEST_F(ShellAnalytics, SplashReportsItsStartAndItsEnd) {
    show(SplashScene::scene());
    std::string sent = calls();
    EXPECT_NE(std::string::npos, sent.find("tagEvent(Splash Screen Started)")) << sent;
    EXPECT_EQ(std::string::npos, sent.find("Splash Screen Finished")) << sent;
    // The splash lasts half a second, so 0.6 s takes it past its end.
    run(0.6f);
    sent = calls();
    EXPECT_NE(std::string::npos, sent.find("tagEvent(Splash Screen Finished, {skip=no})")) << sent;
}

}  // namespace
