/*
 * Checks layers in a running scene: where they are placed, how plain and gradient layers fill
 * their corner colours, and how the older touch handlers are called. Each test gets a new driver
 * and scene from the fixture, which afterwards compares the number of live engine objects with the
 * number before. The colour tests read the corner data directly and do not render. The touch tests
 * send taps through the driver to TouchLayer objects, which log each call under their name, so the
 * log shows both order and swallowing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "testing/TestDriver.h"

using namespace engine;

namespace {

class LayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = Scene::create();
        driver->runScene(scene);
        driver->step();
    }
    void TearDown() override {
        // The driver is deleted by hand so that the count below is taken after everything it holds
        // has been let go.
        delete driver;
        driver = nullptr;
        EXPECT_EQ(engine::testing::liveRefs(), liveBefore) << "objects leaked";
    }
    // Initialised before the driver because members are set up in declaration order. If the two
    // were swapped, objects made by the driver would already be in the starting count.
    long liveBefore = engine::testing::liveRefs();
    engine::testing::TestDriver* driver = new engine::testing::TestDriver();
    // Not owned here; the pointer must not be used once the driver is deleted.
    Scene* scene = nullptr;
};

// The tolerance is finer than one colour step, 1/255 or about 0.0039, so a channel off by one
// fails.
void expectColor(const Color4F& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.r, r, 1e-3);
    EXPECT_NEAR(c.g, g, 1e-3);
    EXPECT_NEAR(c.b, b, 1e-3);
    EXPECT_NEAR(c.a, a, 1e-3);
}

TEST_F(LayerTest, PositionIsTheLowerLeftCorner) {
    Layer* layer = Layer::create();
    EXPECT_EQ(layer->getContentSize(), Size(1366, 768));
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(layer->isIgnoreAnchorForPosition());
    // A layer placed "at the centre" with a child at a negative offset.
    layer->setPosition(683, 384);
    Node* child = Node::create();
    child->setPosition(-100, -50);
    layer->addChild(child);
    scene->addChild(layer);
    EXPECT_EQ(layer->getBoundingBox().origin, Vec2(683, 384));
    // With the rule on, the position is the layer's lower left corner: 683 - 100 = 583 and 384 -
    // 50 = 334.
    EXPECT_EQ(child->convertToWorldSpace({0, 0}), Vec2(583, 334));
    // With the rule off the anchor counts (dialogs).
    layer->setIgnoreAnchorForPosition(false);
    // Now the anchor point, half of 1366 x 768, sits at (683, 384), which puts the corner back at
    // (0, 0).
    EXPECT_EQ(layer->getBoundingBox().origin, Vec2(0, 0));
    // It still scales about its anchor with the rule on.
    layer->setIgnoreAnchorForPosition(true);
    layer->setPosition(0, 0);
    layer->setScale(0.5f);
    // The centre stays fixed at (683, 384) while the half size shrinks to (341.5, 192), so the
    // corner moves in by that same amount.
    EXPECT_EQ(layer->convertToWorldSpace({0, 0}), Vec2(341.5f, 192));
}

TEST_F(LayerTest, LayerColorForms) {
    LayerColor* plain = LayerColor::create();
    EXPECT_EQ(plain->getContentSize(), Size(1366, 768));
    // Without a colour the layer is fully transparent, not black.
    EXPECT_EQ(plain->getOpacity(), 0);
    LayerColor* red = LayerColor::create(Color4B(255, 0, 0, 128));
    EXPECT_EQ(red->getContentSize(), Size(1366, 768));
    EXPECT_EQ(red->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(red->getOpacity(), 128);
    EXPECT_EQ(red->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    expectColor(red->getSquareColors()[0], 1, 0, 0, 128 / 255.0f);

    LayerColor* small = LayerColor::create(Color4B(0, 0, 255, 255), 100, 50);
    EXPECT_EQ(small->getContentSize(), Size(100, 50));
    // The corners are stored bottom left, bottom right, top left, top right, so index 3 is the far
    // corner and equals the size.
    EXPECT_EQ(small->getSquareVertices()[3], Vec2(100, 50));
    small->changeWidth(200);
    EXPECT_EQ(small->getContentSize(), Size(200, 50));
    small->changeHeight(80);
    EXPECT_EQ(small->getSquareVertices()[3], Vec2(200, 80));
    small->changeWidthAndHeight(10, 20);
    EXPECT_EQ(small->getContentSize(), Size(10, 20));
    small->setColor(Color3B(0, 255, 0));
    small->setOpacity(51);
    // Colour and opacity set after creation must reach all four corners: 51 / 255 = 0.2.
    for (int i = 0; i < 4; ++i) expectColor(small->getSquareColors()[i], 0, 1, 0, 0.2f);
}

TEST_F(LayerTest, GradientCornerColours) {
    struct Case {
        const char* what;
        Vec2 v;
        bool compressed;
        // share of the end colour at bl, br, tl, tr
        float t[4];
    };
    const float h = 0.5f;
    // k is about 0.707, so an uncompressed gradient along one axis gives the corners shares of
    // about 0.15 and 0.85. The compressed form reaches the full 0 and 1.
    const float k = 1 / std::sqrt(2.0f);  // uncompressed diagonal: corners at (1 +- 1/sqrt2)/2 ... etc.
    const Case cases[] = {
        {"default down: start on top", {0, -1}, true, {1, 1, 0, 0}},
        {"up", {0, 1}, true, {0, 0, 1, 1}},
        {"right", {1, 0}, true, {0, 1, 0, 1}},
        {"diagonal compressed", {1, 1}, true, {0, h, h, 1}},
        {"diagonal uncompressed", {1, 1}, false, {(1 - 1) / 2.0f + 0.0f, h, h, 1}},
        {"axis uncompressed", {1, 0}, false, {(1 - k) / 2, (1 + k) / 2, (1 - k) / 2, (1 + k) / 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerGradient* g = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), c.v);
        ASSERT_NE(g, nullptr);
        g->setCompressedInterpolation(c.compressed);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // The start is pure red and the end pure blue, so a share t of the end colour reads as
            // (1 - t, 0, t).
            expectColor(g->getSquareColors()[i], 1 - c.t[i], 0, c.t[i], 1);
        }
    }
}

TEST_F(LayerTest, GradientSetters) {
    LayerGradient* g = LayerGradient::create(Color4B(255, 255, 255, 255), Color4B(0, 0, 0, 0));
    EXPECT_EQ(g->getVector(), Vec2(0, -1));
    EXPECT_TRUE(g->isCompressedInterpolation());
    EXPECT_EQ(g->getStartOpacity(), 255);
    EXPECT_EQ(g->getEndOpacity(), 0);
    expectColor(g->getSquareColors()[2], 1, 1, 1, 1);  // top left: start
    expectColor(g->getSquareColors()[0], 0, 0, 0, 0);  // bottom left: end
    g->setStartColor(Color3B(0, 255, 0));
    g->setEndColor(Color3B(255, 0, 0));
    // Setting an end colour does not touch its opacity, which was 0 from creation and has to be
    // raised separately.
    g->setEndOpacity(255);
    g->setStartOpacity(0);
    EXPECT_EQ(g->getStartColor(), Color3B(0, 255, 0));
    // The corner keeps its green at alpha 0, so the colours are not multiplied by alpha.
    expectColor(g->getSquareColors()[2], 0, 1, 0, 0);
    expectColor(g->getSquareColors()[0], 1, 0, 0, 1);
    // The layer's own opacity scales both ends.
    g->setOpacity(51);
    expectColor(g->getSquareColors()[0], 1, 0, 0, 0.2f);
    LogCapture capture;
    // A zero vector has no direction, so it is refused with a log message and the previous vector
    // stays.
    g->setVector(Vec2(0, 0));
    EXPECT_EQ(g->getVector(), Vec2(0, -1));
    EXPECT_TRUE(capture.contains("zero vector"));
    LayerGradient* plain = LayerGradient::create();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getContentSize(), Size(1366, 768));
}

// A layer using the legacy touch handlers.
class TouchLayer : public Layer {
  public:
    // The layer returned is autoreleased, so the caller must add it to a scene to keep it. The log
    // is borrowed and must outlive the layer.
    static TouchLayer* make(const std::string& name, std::vector<std::string>* log) {
        auto* l = new TouchLayer();
        l->init();
        l->setName(name);
        l->log = log;
        l->autorelease();
        return l;
    }
    bool onTouchBegan(Touch* t, Event*) override {
        log->push_back(getName() + ":began " + std::to_string(t->getID()));
        // The answer decides whether this layer gets the rest of the touch, its move and end
        // calls.
        return claims;
    }
    void onTouchMoved(Touch*, Event*) override { log->push_back(getName() + ":moved"); }
    void onTouchEnded(Touch*, Event*) override { log->push_back(getName() + ":ended"); }
    void onTouchCancelled(Touch*, Event*) override { log->push_back(getName() + ":cancelled"); }
    void onTouchesBegan(const std::vector<Touch*>& ts, Event*) override {
        log->push_back(getName() + ":touchesBegan " + std::to_string(ts.size()));
    }
    void onTouchesEnded(const std::vector<Touch*>&, Event*) override {
        log->push_back(getName() + ":touchesEnded");
    }
    std::vector<std::string>* log = nullptr;
    bool claims = true;
};

TEST_F(LayerTest, LegacyTouchesOneByOne) {
    std::vector<std::string> log;
    TouchLayer* back = TouchLayer::make("back", &log);
    TouchLayer* front = TouchLayer::make("front", &log);
    scene->addChild(back, 0);
    // The higher z order puts this layer on top, so it is offered each touch first.
    scene->addChild(front, 1);
    // Off by default.
    driver->tap(0, {10, 10});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(front->getTouchListener(), nullptr);

    back->setTouchEnabled(true);
    front->setTouchEnabled(true);
    EXPECT_TRUE(front->isSwallowsTouches());
    EXPECT_EQ(front->getTouchMode(), Layer::ONE_BY_ONE);
    driver->touchDown(0, {10, 10});
    driver->touchMove(0, {12, 10});
    driver->touchUp(0, {12, 10});
    // The front layer claims and swallows.
    EXPECT_EQ(log, (std::vector<std::string>{"front:began 0", "front:moved", "front:ended"}));

    log.clear();
    front->setSwallowsTouches(false);
    driver->tap(0, {10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"front:began 0", "back:began 0", "front:ended", "back:ended"}));

    // Removed on exit, registered again on enter.
    log.clear();
    // Removal drops the scene's reference, so without this one the layer could be destroyed before
    // it is added again.
    front->retain();
    front->removeFromParentAndCleanup(false);
    EXPECT_EQ(front->getTouchListener(), nullptr);
    driver->tap(0, {10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"back:began 0", "back:ended"}));
    scene->addChild(front, 1);
    // Gives back the extra reference now that the scene holds the layer; forgetting it would fail
    // the leak check.
    front->release();
    EXPECT_NE(front->getTouchListener(), nullptr);
    log.clear();
    front->setTouchEnabled(false);
    back->claims = false;
    driver->tap(0, {10, 10});
    // An unclaimed touch gets no end call, so one line is all that is left.
    EXPECT_EQ(log, (std::vector<std::string>{"back:began 0"}));
}

TEST_F(LayerTest, LegacyTouchesAllAtOnce) {
    std::vector<std::string> log;
    TouchLayer* layer = TouchLayer::make("all", &log);
    // Set before the layer enters the scene, so the listener made on entry is already of this
    // type.
    layer->setTouchMode(Layer::ALL_AT_ONCE);
    layer->setTouchEnabled(true);
    scene->addChild(layer);
    ASSERT_NE(layer->getTouchListener(), nullptr);
    EXPECT_EQ(layer->getTouchListener()->getType(), EventListener::Type::TOUCH_ALL_AT_ONCE);
    driver->tap(0, {10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"all:touchesBegan 1", "all:touchesEnded"}));
    // Switching the mode while running re-registers.
    layer->setTouchMode(Layer::ONE_BY_ONE);
    // The listener's type differs by mode, so the old one has to be replaced, not adjusted.
    EXPECT_EQ(layer->getTouchListener()->getType(), EventListener::Type::TOUCH_ONE_BY_ONE);
}

TEST_F(LayerTest, LayerRemovingItselfInItsTouchHandlerIsSafe) {
    std::vector<std::string> log;
    // It logs first and then leaves the scene in the middle of its own callback. After the removal
    // it touches no members.
    struct Quitter : TouchLayer {
        bool onTouchBegan(Touch* t, Event* e) override {
            TouchLayer::onTouchBegan(t, e);
            removeFromParent();
            return true;
        }
    };
    // TouchLayer::make is not used because its autorelease would keep another reference and hide
    // the case under test.
    auto* q = new Quitter();
    q->init();
    q->setName("q");
    q->log = &log;
    q->setTouchEnabled(true);
    scene->addChild(q);
    // With the scene as sole owner, the removal inside the handler gives up the last reference
    // outside the dispatch itself.
    q->release();  // the scene holds it now
    driver->tap(0, {10, 10});
    // No end call follows although the touch was claimed, since the layer's listener went away
    // with it.
    EXPECT_EQ(log, (std::vector<std::string>{"q:began 0"}));
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

}  // namespace
