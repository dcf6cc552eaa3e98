/*
 * Turns the touches on a sprite into lines of Java test code and writes them out. A touch goes
 * from the listener through toTestPoint to touchBegan, which records the pause before it or a
 * screenshot, and on release to touchEnded, which adds a tap or swipe and rewrites the file. _skip
 * carries the decision from one to the other, so touchBegan must run before touchEnded. The lines
 * stay in memory in order, and fileText puts the Java header and the closing braces around them.
 */
#include "TestRecorder.h"

#include <cstdio>
#include <cstdlib>

#include "NativeManager.h"
#include "Shared.h"
#include "VisibleRect.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Touch.h"

namespace vq {

namespace {

const char* const kTag = "engine";

// snprintf ignores arguments beyond the format's own specifiers, so one helper serves lines with
// one to five numbers. The longest, a swipe with five 11-character numbers, takes 91 characters
// and fits the buffer.
std::string format(const char* fmt, int a, int b = 0, int c = 0, int d = 0, int e = 0) {
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), fmt, a, b, c, d, e);
    return buffer;
}

// Java string literal contents: quotes, backslashes and control characters escaped.
std::string javaText(const std::string& s) {
    std::string out;
    // Read as unsigned: as negative chars, bytes from 0x80 up, as in UTF-8 names, would pass for
    // control characters below.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Leaves the class and runTest open: the recorded lines follow as statements, and fileText adds
// the two closing braces.
std::string header() {
    return "package common;\n"
           "\n"
           "import io.appium.java_client.AppiumDriver;\n"
           "import java.net.URL;\n"
           "import java.util.concurrent.TimeUnit;\n"
           "import org.junit.After;\n"
           "import org.junit.Before;\n"
           "import org.junit.Test;\n"
           "import org.openqa.selenium.remote.DesiredCapabilities;\n"
           "\n"
           "public class RecordedTest2 {\n"
           "    private AppiumDriver driver;\n"
           "    private String gameName = \"" +
           javaText(Shared::getGameName()) +
           "\";\n"
           "    private String testName = \"RecordedTest\";\n"
           "\n"
           "    @Before\n"
           "    public void setUp() throws Exception {\n"
           "        System.out.println(\"TEST LOG: setting up \" + gameName + \" \" + testName);\n"
           "        DesiredCapabilities capabilities = new DesiredCapabilities();\n"
           "        capabilities.setCapability(\"appium-version\", \"1.0\");\n"
           "        capabilities.setCapability(\"platformName\", \"iOS\");\n"
           "        capabilities.setCapability(\"platformVersion\", \"7.1\");\n"
           "        capabilities.setCapability(\"deviceName\", \"iPhone\");\n"
           "        driver = new AppiumDriver(new URL(\"http://127.0.0.1:4723/wd/hub\"), capabilities);\n"
           "        driver.manage().timeouts().implicitlyWait(60, TimeUnit.SECONDS);\n"
           "        System.out.println(\"TEST LOG: driver ready\");\n"
           "    }\n"
           "\n"
           "    @After\n"
           "    public void tearDown() throws Exception {\n"
           "        System.out.println(\"TEST LOG: tearing down\");\n"
           "        driver.quit();\n"
           "    }\n"
           "\n"
           "    @Test\n"
           "    public void runTest() throws Exception {\n"
           "        System.out.println(\"TEST LOG: running \" + testName);\n";
}

}  // namespace

TestRecorder* TestRecorder::create() {
    auto* recorder = new TestRecorder();
    if (!recorder->initRecorder()) {
        recorder->release();
        return nullptr;
    }
    recorder->autorelease();
    return recorder;
}

bool TestRecorder::initRecorder() {
    if (!engine::Sprite::init()) return false;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        int x = 0, y = 0;
        toTestPoint(touch->getLocation(), &x, &y);
        touchBegan(touch->getID(), x, y);
        // Claims quick touches as well; touchEnded drops those by checking _skip.
        return true;
    };
    listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) {
        int x = 0, y = 0;
        toTestPoint(touch->getLocation(), &x, &y);
        touchEnded(x, y);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

void TestRecorder::toTestPoint(const engine::Vec2& location, int* x, int* y) const {
    const engine::Rect visible = VisibleRect::getVisibleRect();
    float fx = location.x - visible.getMinX();
    // Turns the y axis round to count down from the top edge: with the top at 960, a touch at y
    // 900 gives 60.
    float fy = visible.getMaxY() - location.y;
    if (NativeManager::shared()->isPhone()) {
        engine::GLView* view = engine::SceneRunner::getInstance()->getGLView();
        // A missing view or a zero edge leaves the point unscaled instead of dividing by zero.
        // With a frame 750 wide and a right edge of 1000, an x of 400 becomes 400 * 0.75 * 0.5 =
        // 150.
        if (view && visible.getMaxX() > 0 && visible.getMaxY() > 0) {
            fx *= view->getFrameSize().width / visible.getMaxX() * 0.5f;
            fy *= view->getFrameSize().height / visible.getMaxY() * 0.5f;
        }
    }
    *x = static_cast<int>(fx);
    *y = static_cast<int>(fy);
}

void TestRecorder::touchBegan(int id, int x, int y) {
    const int elapsed = static_cast<int>(elapsedMs());
    // The clock restarts at each touch, so quickness is measured from the touch before, recorded
    // or not. For touches at 0, 20 and 40 ms, the first after a 500 ms pause, the first adds
    // waitFor(500), the second nothing and the third the screenshot line.
    if (elapsed < kQuickTouchMs || id == 2) {
        _skip = true;
        const short before = _quickTouches++;
        // The count before this touch: 1 means this is the second quick one in a row. A third adds
        // no further line unless its id is 2.
        if (before == 1 || id == 2) {
            _lines.push_back("TestSupport.takeScreenshot(driver, gameName, testName);");
            engine::logPrint(engine::LOG_DEBUG, kTag, "SETTING SCREENSHOT PLACE");
        }
    } else {
        _skip = false;
        _quickTouches = 0;
        _startX = x;
        _startY = y;
        engine::logPrint(engine::LOG_DEBUG, kTag, "SETTING DELAY: %i", elapsed);
        _lines.push_back(format("TestSupport.waitFor(%i);", elapsed));
    }
    restartClock();
}

void TestRecorder::touchEnded(int x, int y) {
    // Returns before writeFile, so a screenshot line waits in _lines until the next tap or swipe
    // is written.
    if (_skip) return;
    // A move of exactly 30 points is still a tap; 31 on either axis makes a swipe.
    if (std::abs(x - _startX) > kSwipeDistance || std::abs(y - _startY) > kSwipeDistance)
        _lines.push_back(format("TestSupport.swipe(driver, %i, %i, %i, %i, %i);", _startX, _startY, x, y, 1));
    else
        _lines.push_back(format("TestSupport.tapOn(driver, %i, %i);", x, y));
    engine::logPrint(engine::LOG_DEBUG, kTag, "touch at %i, %i", x, y);
    writeFile();
}

std::string TestRecorder::filePath() { return engine::FileUtils::getInstance()->getWritablePath() + "RecordedTest2.java"; }

std::string TestRecorder::fileText() const {
    std::string text = header();
    for (const std::string& line : _lines) text += line + "\n";
    text += "}\n}";
    return text;
}

void TestRecorder::writeFile() const {
    engine::FileUtils::getInstance()->writeStringToFile(fileText(), filePath());
}

}  // namespace vq
