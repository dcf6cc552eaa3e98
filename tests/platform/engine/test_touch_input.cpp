// Host touch and key delivery through the view: pointer ids, cancels, conversion to world points.

#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "support_events.h"

namespace {

using engine::Touch;
using engine::Vec2;
using eventtest::CallLog;

// Records "<phase><engine id>@<x>,<y>" (world points, rounded) for every touch.
struct TouchRecorder {
    // One entry per touch, the phase letter followed by the engine id, such as b0 or m2. Locations
    // are read from the touches in seen.
    std::vector<std::string> calls;
    // Holding references keeps finished touches readable and stops a new touch from reusing an old
    // address, which the identity checks depend on. The same Touch can appear several times and
    // then shows its latest state, not the state at the time of the entry.
    std::vector<engine::RefPtr<Touch>> seen;
    // The callbacks capture this, so the recorder must outlive the listener's use.
    engine::EventListenerTouchAllAtOnce* make() {
        auto* l = engine::EventListenerTouchAllAtOnce::create();
        // Builds one callback per phase. The inner lambda copies the phase pointer, which stays
        // valid after make returns because it points to a string literal.
        auto rec = [this](const char* phase) {
            return [this, phase](const std::vector<Touch*>& touches, engine::Event*) {
                for (Touch* t : touches) {
                    calls.push_back(std::string(phase) + std::to_string(t->getID()));
                    seen.emplace_back(t);
                }
            };
        };
        l->onTouchesBegan = rec("b");
        l->onTouchesMoved = rec("m");
        l->onTouchesEnded = rec("e");
        l->onTouchesCancelled = rec("c");
        return l;
    }
    std::string joined() const {
        std::string out;
        for (const std::string& c : calls) out += (out.empty() ? "" : " ") + c;
        return out;
    }
};

class TouchInput : public eventtest::SceneFixture {
  protected:
    // The base class sets up first because dispatcher() comes from it. With the frame equal to the
    // design size the scale is 1, so in most tests a pixel equals a design point and just y is
    // flipped.
    void SetUp() override {
        eventtest::SceneFixture::SetUp();
        useFrame(engine::GLView::DESIGN_WIDTH, engine::GLView::DESIGN_HEIGHT);
        dispatcher()->addEventListenerWithFixedPriority(recorder.make(), 1);
    }
    // Replaces the view, and has to run before down, move, up or cancel, which use _view
    // unchecked. NO_BORDER takes the larger of the two axis scales, so the design fills the frame
    // and the excess is cut off. The recorder sits on the dispatcher, not on the view, so it keeps
    // recording after a change.
    void useFrame(float w, float h) {
        engine::GLView* view = engine::GLView::createWithFrameSize("test", engine::Size(w, h));
        view->setDesignResolutionSize(1366, 768, engine::ResolutionPolicy::NO_BORDER);
        engine::SceneRunner::getInstance()->setGLView(view);
        _view = view;
    }
    engine::GLView* view() const { return _view; }

    // The helpers pass the addresses of their own parameters as arrays of one element. Coordinates
    // are frame pixels with the origin at the top left.
    void down(intptr_t id, float x = 10, float y = 10) { _view->handleTouchesBegin(1, &id, &x, &y); }
    void move(intptr_t id, float x = 20, float y = 20) { _view->handleTouchesMove(1, &id, &x, &y); }
    void up(intptr_t id, float x = 20, float y = 20) { _view->handleTouchesEnd(1, &id, &x, &y); }
    void cancel(intptr_t id, float x = 20, float y = 20) { _view->handleTouchesCancel(1, &id, &x, &y); }

    TouchRecorder recorder;

  private:
    engine::GLView* _view = nullptr;
};

TEST_F(TouchInput, NewFingerTakesTheLowestFreeId) {
    down(70);
    down(30);
    down(5);
    up(30);
    down(99);  // takes 1, freed by host id 30
    move(5);
    up(70);
    up(5);
    up(99);
    // Hosts 70, 30 and 5 get ids 0, 1 and 2 in order of arrival, whatever their host numbers. The
    // ends therefore read 0, 2, 1 for hosts 70, 5 and 99.
    EXPECT_EQ(recorder.joined(), "b0 b1 b2 e1 b1 m2 e0 e2 e1");
}

TEST_F(TouchInput, BeganForAnIdAlreadyDownIsACancelThenABegan) {
    down(0, 10, 10);
    down(0, 50, 60);
    EXPECT_EQ(recorder.joined(), "b0 c0 b0");
    ASSERT_EQ(recorder.seen.size(), 3u);
    // The cancel is delivered with the first Touch object, while the second began brings a new
    // one. Id 0 is free again by then, so both carry it.
    EXPECT_EQ(recorder.seen[0].get(), recorder.seen[1].get());
    EXPECT_NE(recorder.seen[1].get(), recorder.seen[2].get());
    EXPECT_EQ(recorder.seen[2]->getStartLocation(), Vec2(50, 768 - 60));
}

TEST_F(TouchInput, UnknownIdsAreIgnored) {
    move(4);
    up(4);
    cancel(4);
    down(1);
    up(2);
    move(1);
    // Host id 1 maps to engine id 0, and lifting the unknown host id 2 leaves that touch down, so
    // its move still arrives.
    EXPECT_EQ(recorder.joined(), "b0 m0");
}

TEST_F(TouchInput, AtMostTenTouchesAtOnce) {
    engine::LogCapture capture;
    intptr_t ids[11];
    float xs[11], ys[11];
    for (int i = 0; i < 11; ++i) {
        ids[i] = 100 + i;
        xs[i] = ys[i] = 10.0f * i;
    }
    view()->handleTouchesBegin(11, ids, xs, ys);
    // The first ten fingers are delivered although the same call holds one too many.
    EXPECT_EQ(recorder.calls.size(), 10u);
    EXPECT_EQ(recorder.calls.back(), "b9");
    EXPECT_TRUE(capture.contains("touches are down"));
    // The refused finger is unknown later on.
    recorder.calls.clear();
    // Host id 110 is the eleventh finger, the one that was refused.
    move(110);
    up(110);
    EXPECT_TRUE(recorder.calls.empty());
    // Once one lifts, a new one fits.
    up(103);
    down(200);
    // Host 103 held engine id 3, so that is the id the new finger receives.
    EXPECT_EQ(recorder.joined(), "e3 b3");
}

TEST_F(TouchInput, SeveralTouchesInOneCallAreOneEvent) {
    CallLog log;
    // The recorder flattens an event into single touches and could not tell one event from two.
    // This listener logs a bracketed id list per event, so split delivery would show as
    // all.began[0] all.began[1].
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingAllAtOnce(log, "all"), 2);
    intptr_t ids[] = {8, 9};
    float xs[] = {1, 2}, ys[] = {3, 4};
    view()->handleTouchesBegin(2, ids, xs, ys);
    view()->handleTouchesMove(2, ids, xs, ys);
    view()->handleTouchesEnd(2, ids, xs, ys);
    EXPECT_EQ(log.joined(), "all.began[0,1] all.moved[0,1] all.ended[0,1]");
}

TEST_F(TouchInput, LocationsInViewWorldAndDeltas) {
    down(0, 100, 200);
    move(0, 130, 150);
    ASSERT_EQ(recorder.seen.size(), 2u);
    Touch* t = recorder.seen.back().get();
    EXPECT_EQ(t->getLocationInView(), Vec2(130, 150));
    EXPECT_EQ(t->getPreviousLocationInView(), Vec2(100, 200));
    EXPECT_EQ(t->getLocation(), Vec2(130, 768 - 150));
    EXPECT_EQ(t->getPreviousLocation(), Vec2(100, 768 - 200));
    EXPECT_EQ(t->getStartLocation(), Vec2(100, 768 - 200));
    // World y grows upwards: the view's y falls from 200 to 150 while the world's y rises from 568
    // to 618, hence +50.
    EXPECT_EQ(t->getDelta(), Vec2(30, 50));
    up(0, 140, 150);
    // The same Touch object is updated by the lift as well. The start stays at the first point,
    // while the previous location moves on to that of the last move.
    EXPECT_EQ(t->getStartLocation(), Vec2(100, 768 - 200));
    EXPECT_EQ(t->getPreviousLocation(), Vec2(130, 768 - 150));
    EXPECT_EQ(t->getLocation(), Vec2(140, 768 - 150));
}

struct FrameCase {
    float width, height;
    Vec2 pixel;   // frame pixels, origin top left
    Vec2 inView;  // design points, origin top left
};

// Worked for 2048 x 1536: the axis scales are 1.499 and 2, so 2 is used, 1024 of the 1366 design
// points fit across, and (1366 - 1024) / 2 = 171 are cut at the left. Pixel (0, 0) is therefore
// design x 171.
TEST_F(TouchInput, FramePixelsToDesignPointsForTheDesignFrames) {
    const FrameCase cases[] = {
        {1366, 768, {0, 0}, {0, 0}},
        {1366, 768, {683, 384}, {683, 384}},
        // Scale 2, the design is cut at the sides: visible origin (171, 0).
        {2048, 1536, {0, 0}, {171, 0}},
        {2048, 1536, {1024, 768}, {683, 384}},
        // Scale 0.9375, 1365.33 x 768 visible.
        {1280, 720, {640, 360}, {683, 384}},
        // Scale 2.1669: cut at the top and the bottom.
        {2960, 1440, {1480, 720}, {683, 384}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        useFrame(c.width, c.height);
        // Cleared so that front() is the touch of this frame size. The lift is at the same pixel,
        // so its update leaves the locations as they were at the start.
        recorder.seen.clear();
        down(1, c.pixel.x, c.pixel.y);
        up(1, c.pixel.x, c.pixel.y);
        ASSERT_FALSE(recorder.seen.empty());
        Touch* t = recorder.seen.front().get();
        EXPECT_NEAR(t->getLocationInView().x, c.inView.x, 0.01);
        EXPECT_NEAR(t->getLocationInView().y, c.inView.y, 0.01);
        EXPECT_NEAR(t->getLocation().x, c.inView.x, 0.01);
        EXPECT_NEAR(t->getLocation().y, 768 - c.inView.y, 0.01);
    }
}

TEST_F(TouchInput, LocationGoesBackThroughTheCamera) {
    engine::Camera* camera = scene()->getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    // The camera's position is the world point shown at the centre of the design. A touch at the
    // centre must therefore give the moved position (783, 344), while its view location ignores
    // the camera.
    camera->setPosition(Vec2(683 + 100, 384 - 40));
    down(0, 683, 384);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0]->getLocationInView(), Vec2(683, 384));
    EXPECT_EQ(recorder.seen[0]->getLocation(), Vec2(683 + 100, 384 - 40));
    // And the world point maps back to the screen point through the camera.
    EXPECT_EQ(camera->worldToScreen(recorder.seen[0]->getLocation()), Vec2(683, 384));
}

TEST_F(TouchInput, NothingIsDeliveredWhileTheFrameLoopIsStopped) {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    down(0);
    runner->stopAnimation();
    move(0);
    up(0);
    down(1);
    runner->startAnimation();
    // Host id 1 never started; host id 0 was lifted while stopped.
    move(1);
    move(0);
    down(2);
    // The lift of host 0 is not reported, yet it frees engine id 0, which host 2 then takes.
    // Without that bookkeeping the last entry would be b1.
    EXPECT_EQ(recorder.joined(), "b0 b0");
}

TEST_F(TouchInput, BadArgumentsAreHarmless) {
    engine::LogCapture capture;
    // A count of zero or less and null arrays must return without reading the pointers.
    view()->handleTouchesBegin(0, nullptr, nullptr, nullptr);
    view()->handleTouchesBegin(-3, nullptr, nullptr, nullptr);
    view()->handleTouchesBegin(1, nullptr, nullptr, nullptr);
    view()->handleTouchesMove(2, nullptr, nullptr, nullptr);
    float nan = std::numeric_limits<float>::quiet_NaN();
    down(0, 10, 10);
    move(0, nan, nan);
    // The move with NaN is still delivered, but the touch keeps its last good location: y is 768 -
    // 10 = 758.
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[1]->getLocation(), Vec2(10, 758));
    EXPECT_TRUE(capture.contains("null touch arrays"));
}

TEST_F(TouchInput, KeysReachKeyboardListeners) {
    std::vector<std::string> keys;
    auto* l = engine::EventListenerKeyboard::create();
    l->onKeyPressed = [&](engine::EventKeyboard::KeyCode c, engine::Event*) {
        keys.push_back("p" + std::to_string(static_cast<int>(c)));
    };
    l->onKeyReleased = [&](engine::EventKeyboard::KeyCode c, engine::Event*) {
        keys.push_back("r" + std::to_string(static_cast<int>(c)));
    };
    dispatcher()->addEventListenerWithFixedPriority(l, 1);
    view()->handleKeyPress(engine::EventKeyboard::KeyCode::KEY_BACK);
    view()->handleKeyRelease(engine::EventKeyboard::KeyCode::KEY_BACK);
    view()->handleKeyRelease(engine::EventKeyboard::KeyCode::KEY_NONE);
    view()->handleKeyRelease(engine::keyCodeFromHostKey(23));
    // Four calls give three entries, since KEY_NONE is dropped. Host key 23 arrives translated, as
    // engine code 163.
    EXPECT_EQ(keys, (std::vector<std::string>{"p6", "r6", "r163"}));
}

}  // namespace
