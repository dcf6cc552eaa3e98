// Touches and keys end to end: host pixels through the view, the camera and the dispatcher to
// hit tests in node space, with the test driver.

#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouch.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "testing/TestDriver.h"

namespace {

using engine::Vec2;
using engine::testing::TestDriver;

// A 100 x 100 button that claims touches inside it and counts finished taps.
struct Button {
    engine::Node* node = nullptr;
    int taps = 0;
    std::vector<Vec2> hits;  // node-space began points

    // The listener lambdas capture this, so a Button must stay at one address for as long as
    // touches can reach it; the tests keep it as a local and do not copy it. The node's position
    // is the lower-left corner of the tested square. Because the listener is bound to the node, z
    // decides which of two overlapping buttons is asked first.
    Button(engine::Node* parent, Vec2 position, int z, bool swallows) {
        node = engine::Node::create();
        node->setContentSize(engine::Size(100, 100));
        node->setPosition(position);
        parent->addChild(node, z);
        auto* l = engine::EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallows);
        l->onTouchBegan = [this](engine::Touch* t, engine::Event*) {
            Vec2 p = node->convertTouchToNodeSpace(t);
            // Returning false leaves the touch unclaimed, so a listener behind is still asked, and
            // a miss adds nothing to hits.
            if (!engine::Rect(0, 0, 100, 100).containsPoint(p)) return false;
            hits.push_back(p);
            return true;
        };
        l->onTouchEnded = [this](engine::Touch*, engine::Event*) { ++taps; };
        node->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    }
};

class TouchDriver : public ::testing::TestWithParam<engine::Size> {};

TEST_P(TouchDriver, TapsHitWhatIsDrawnThereForEveryFrameSize) {
    TestDriver::Options options;
    options.frameSize = GetParam();
    options.freshWritableFolder = false;
    TestDriver driver(options);
    engine::Scene* scene = engine::Scene::create();
    driver.runScene(scene);
    driver.step();

    // back covers (600, 300)-(700, 400) and front (650, 350)-(750, 450). The first tap is (-30,
    // -30) in front's node space, so front declines it. The second is (60, 60) for back and (10,
    // 10) for front, and z 1 lets front answer first.
    Button back(scene, {600, 300}, 0, true);
    Button front(scene, {650, 350}, 1, true);
    driver.tap(0, {620, 320});  // only the back button is there
    driver.tap(0, {660, 360});  // both: the front one swallows
    driver.step();
    EXPECT_EQ(back.taps, 1);
    EXPECT_EQ(front.taps, 1);
    ASSERT_EQ(front.hits.size(), 1u);
    // Compared with a tolerance because the tap passes through frame pixels, and some of the frame
    // sizes give a scale that is not a whole number.
    EXPECT_NEAR(front.hits[0].x, 10, 0.05);
    EXPECT_NEAR(front.hits[0].y, 10, 0.05);

    // Camera moved right by 200: what is drawn at design x 460 is world x 660.
    scene->getDefaultCamera()->setPosition(scene->getDefaultCamera()->getPosition() + Vec2(200, 0));
    // Without the camera's shift x 460 would lie left of both buttons. With it the tap lands on
    // the same world point as the second one, so front gains a tap and back does not.
    driver.tap(0, {460, 360});
    EXPECT_EQ(front.taps, 2);
    EXPECT_EQ(back.taps, 1);
}

INSTANTIATE_TEST_SUITE_P(Frames, TouchDriver,
                         ::testing::Values(engine::Size(1366, 768), engine::Size(1280, 720),
                                           engine::Size(2048, 1536), engine::Size(2960, 1440)),
                         [](const ::testing::TestParamInfo<engine::Size>& info) {
                             // Test names may hold only letters, digits and underscores, and
                             // std::to_string of a float would add a decimal point. The casts give
                             // names such as 1366x768.
                             return std::to_string(static_cast<int>(info.param.width)) + "x" +
                                    std::to_string(static_cast<int>(info.param.height));
                         });

TEST(TouchDriverScenes, HandlerMayReplaceTheSceneAndRemoveItsNode) {
    TestDriver::Options options;
    options.freshWritableFolder = false;
    TestDriver driver(options);
    engine::Scene* first = engine::Scene::create();
    driver.runScene(first);
    driver.step();
    Button button(first, {0, 0}, 0, true);
    // The reference held here keeps the second scene alive until the handler passes it to
    // runScene.
    engine::RefPtr<engine::Scene> second(engine::Scene::create());
    auto* l = engine::EventListenerTouchOneByOne::create();
    // Runs for touch 4, which misses the button. It changes the scene and detaches a node while
    // touch 3 is still claimed by that node's listener, and does both from inside a dispatch.
    l->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        driver.runScene(second.get());
        button.node->removeFromParent();
        return true;
    };
    first->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, first);
    driver.touchDown(3, {50, 50});  // the button's listener is asked first and claims
    driver.touchDown(4, {500, 500});
    driver.touchUp(4, {500, 500});
    driver.touchUp(3, {50, 50});
    EXPECT_EQ(button.taps, 0);  // its node left the scene before the end
    driver.step();
    EXPECT_EQ(driver.runningScene(), second.get());
}

TEST(TouchDriverKeys, KeysArriveOnRelease) {
    TestDriver::Options options;
    options.freshWritableFolder = false;
    TestDriver driver(options);
    driver.runScene(engine::Scene::create());
    driver.step();
    std::vector<int> released;
    auto* l = engine::EventListenerKeyboard::create();
    l->onKeyReleased = [&](engine::EventKeyboard::KeyCode c, engine::Event*) {
        released.push_back(static_cast<int>(c));
    };
    driver.runner()->getEventDispatcher()->addEventListenerWithFixedPriority(l, 1);
    driver.key(engine::EventKeyboard::KeyCode::KEY_BACK);
    driver.key(66);
    driver.key(engine::EventKeyboard::KeyCode::KEY_DPAD_RIGHT);
    // One entry for each key call, in call order. The literals also pin the numeric values of the
    // named codes: 6 for KEY_BACK and 160 for KEY_DPAD_RIGHT.
    EXPECT_EQ(released, (std::vector<int>{6, 66, 160}));
}

}  // namespace
