// The touch recorder: waits, taps, swipes and screenshot marks, and the test file it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestRecorder.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "testing/TestDriver.h"

namespace {

// The recorder on a clock the test moves: `pause()` passes 70 ms, anything else none.
class ManualClockRecorder : public vq::TestRecorder {
public:
    // The new object goes into the autorelease pool, so the scene must take it as a child before
    // the pool is emptied, or the fixture's pointer dangles.
    static ManualClockRecorder* create() {
        auto* r = new ManualClockRecorder();
        r->initRecorder();
        r->autorelease();
        return r;
    }
    int64_t now = 0;
    int64_t started = 0;

protected:
    // With both clock hooks replaced, a wait is exactly what was added to `now` since the last
    // restart, however slow the machine is.
    int64_t elapsedMs() const override { return now - started; }
    void restartClock() override { started = now; }
};

class TouchRecorder : public ::testing::Test {
protected:
    void SetUp() override {
        scene = engine::Scene::create();
        recorder = ManualClockRecorder::create();
        ASSERT_NE(recorder, nullptr);
        scene->addChild(recorder);
        driver.runScene(scene);
        driver.step();
    }
    // 70 lies above the 50 ms limit for a quick touch, so the next touch is recorded with a
    // waitFor line of its own.
    void pause() { recorder->now += 70; }
    // A touch from `from` to `to` (design points, origin bottom left).
    void touch(int id, engine::Vec2 from, engine::Vec2 to) {
        driver.touchDown(id, from);
        if (from != to) driver.touchMove(id, to);
        driver.touchUp(id, to);
    }
    // "TestSupport." has 12 characters, so the name starts at index 12. In
    // "TestSupport.tapOn(driver" the bracket is at 17, and 17 - 12 = 5 characters give "tapOn".
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const auto& l : recorder->getLines()) out.push_back(l.substr(12, l.find('(') - 12));
        return out;
    }

    engine::testing::TestDriver driver;
    engine::Scene* scene = nullptr;
    ManualClockRecorder* recorder = nullptr;
};

TEST_F(TouchRecorder, TapsAndSwipesFromTheTopLeft) {
    pause();
    touch(0, {100, 700}, {100, 700});
    ASSERT_EQ(recorder->getLines().size(), 2u);
    EXPECT_EQ(recorder->getLines()[0].rfind("TestSupport.waitFor(", 0), 0u);
    EXPECT_EQ(recorder->getLines()[1], "TestSupport.tapOn(driver, 100, 68);") << "y grows downwards";
    pause();
    touch(0, {100, 700}, {131, 700});
    EXPECT_EQ(recorder->getLines()[3], "TestSupport.swipe(driver, 100, 68, 131, 68, 1);") << "31 points: a swipe";
    pause();
    // Both axes move by 30, about 42 points along the diagonal, and this is still a tap, so the
    // swipe limit is not the straight-line distance. The y is counted from a height of 768: 768 -
    // 670 = 98.
    touch(0, {100, 700}, {130, 670});
    EXPECT_EQ(recorder->getLines()[5], "TestSupport.tapOn(driver, 130, 98);") << "30 points: a tap at the end";
}

TEST_F(TouchRecorder, QuickTouchesMarkAScreenshot) {
    pause();
    touch(0, {10, 10}, {10, 10});
    recorder->now += 50;
    touch(0, {20, 20}, {20, 20});  // 50 ms later: quick, skipped
    recorder->now += 50;
    // The skipped touch has to restart the clock: measured from the first tap, this one would come
    // after 100 ms and be recorded as a normal tap.
    touch(0, {30, 30}, {30, 30});  // second quick touch: screenshot
    EXPECT_EQ(kinds(), (std::vector<std::string>{"waitFor", "tapOn", "takeScreenshot"}));
    pause();
    // The pause rules out a quick touch, so the mark comes from the id alone, and no waitFor line
    // precedes it.
    recorder->touchBegan(2, 40, 40);  // host pointer id 2 always marks one
    recorder->touchEnded(40, 40);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"waitFor", "tapOn", "takeScreenshot", "takeScreenshot"}));
}

TEST_F(TouchRecorder, FiftyOneMillisecondsIsNotQuick) {
    pause();
    touch(0, {10, 10}, {10, 10});
    recorder->now += 51;
    touch(0, {20, 20}, {20, 20});
    EXPECT_EQ(kinds(), (std::vector<std::string>{"waitFor", "tapOn", "waitFor", "tapOn"}));
    EXPECT_EQ(recorder->getLines()[2], "TestSupport.waitFor(51);");
}

TEST_F(TouchRecorder, RealClockStartsAtCreation) {
    vq::TestRecorder* real = vq::TestRecorder::create();
    // This relies on no more than 50 ms of real time passing since create(); the recorder is
    // called directly and needs no scene.
    real->touchBegan(0, 1, 1);
    EXPECT_EQ(real->getLines().size(), 0u) << "a touch right after creation is quick";
}

TEST_F(TouchRecorder, WritesTheTestFile) {
    pause();
    touch(0, {50, 718}, {50, 718});
    // Nothing here asks for a save: the file must already be complete when the touch has ended.
    const std::string text = engine::FileUtils::getInstance()->getStringFromFile(vq::TestRecorder::filePath());
    EXPECT_EQ(text, recorder->fileText());
    EXPECT_NE(text.find("public class RecordedTest2"), std::string::npos);
    EXPECT_NE(text.find("package common;"), std::string::npos);
    EXPECT_NE(text.find("TEST LOG: "), std::string::npos);
    EXPECT_NE(text.find("\"platformName\", \"iOS\""), std::string::npos);
    EXPECT_NE(text.find("implicitlyWait(60"), std::string::npos);
    EXPECT_NE(text.find("TestSupport.tapOn(driver, 50, 50);\n}\n}"), std::string::npos)
        << "the lines, then the two closing braces";
    EXPECT_EQ(text.substr(text.size() - 3), "}\n}");
    // Written anew each time.
    pause();
    touch(0, {60, 718}, {60, 718});
    const std::string again = engine::FileUtils::getInstance()->getStringFromFile(vq::TestRecorder::filePath());
    EXPECT_EQ(again, recorder->fileText());
    // Equal first and last positions mean one class in the file; text appended to the old file
    // would give two.
    EXPECT_EQ(again.find("public class"), again.rfind("public class"));
}

}  // namespace
