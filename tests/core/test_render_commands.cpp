// Custom render commands: what init records, empty callbacks, deinit, and GL drawing at the
// command's place in the render queue (pixels between two colour layers).

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <memory>
#include <vector>

#include "CustomRenderCommand.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "testing/TestDriver.h"

namespace {

// The matrix is stored column by column, so elements 12 and 13 hold the x and y translation. The
// tests read the same two back.
engine::Mat4 translation(float x, float y) {
    engine::Mat4 m = engine::Mat4::IDENTITY;
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

TEST(CustomRenderCommand, InitCopiesTransformAndFlagsAndKeepsOrder) {
    vq::CustomRenderCommand command;
    // The qualified call is needed because the derived class's init hides the base one. It sets
    // the global order, which the second init below must leave at 5.
    command.engine::CustomCommand::init(5.0f);
    std::vector<float> seen;
    engine::Mat4 transform = translation(10, 20);
    command.init([&](const engine::Mat4& t) { seen = {t.m[12], t.m[13]}; }, transform, 7u);
    transform.m[12] = 99;  // the command holds its own copy
    EXPECT_FLOAT_EQ(5.0f, command.getGlobalOrder());
    EXPECT_EQ(7u, command.getRenderFlags());
    ASSERT_TRUE(static_cast<bool>(command.func));
    command.func();
    EXPECT_EQ((std::vector<float>{10, 20}), seen);
}

TEST(CustomRenderCommand, EmptyCallbackDoesNothing) {
    vq::CustomRenderCommand command;
    // Executing before any init must be harmless, as a command may exist before its node is first
    // drawn.
    command.execute();
    command.init(nullptr, engine::Mat4::IDENTITY, 0);
    // Even for a null callback `func` is set, so the emptiness has to be checked inside it when it
    // runs.
    ASSERT_TRUE(static_cast<bool>(command.func));
    command.func();
}

TEST(CallbackRenderCommand, PassesItselfAndDeinitEmptiesIt) {
    vq::CallbackRenderCommand command;
    std::vector<vq::CallbackRenderCommand*> seen;
    command.init([&](vq::CallbackRenderCommand* c) { seen.push_back(c); });
    command.func();
    EXPECT_EQ((std::vector<vq::CallbackRenderCommand*>{&command}), seen);
    command.deinit();
    EXPECT_FALSE(static_cast<bool>(command.func));
    command.execute();
    // Still one entry: after deinit, execute() finds no function and the callback is not reached a
    // second time.
    EXPECT_EQ(1u, seen.size());
}

// A node drawing a green square with its own GL calls (scissored clear) from the queued command.
class SquareNode : public vq::CustomDrawInterface, public engine::Node {
  public:
    static SquareNode* create() {
        auto* node = new SquareNode();
        node->init();
        node->autorelease();
        return node;
    }
    // Both bases take part in drawing, so this override picks the interface's version, which
    // queues a command; customDraw runs later, when the renderer reaches that command.
    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override {
        vq::CustomDrawInterface::draw(renderer, transform, flags);
    }
    // A clear obeys the scissor rectangle, so it fills x and y from 100 to 300 in frame pixels,
    // whatever the node's position. The test must be switched off again, or the layers drawn
    // afterwards would be clipped to the square.
    void customDraw(const engine::Mat4& transform) override {
        ++draws;
        x = transform.m[12];
        glEnable(GL_SCISSOR_TEST);
        glScissor(100, 100, 200, 200);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    int draws = 0;
    float x = 0;
};

class CustomDrawPixels : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::testing::TestDriver::Options options;
        options.gl = true;
        driver = std::make_unique<engine::testing::TestDriver>(options);
        // Skipping in SetUp also keeps the test body from running, so the tests can use the view
        // without checking for GL again.
        if (!driver->hasGL()) GTEST_SKIP() << "no headless GL context on this machine";
    }
    // RGB of frame pixel (x, y), origin bottom left.
    std::vector<int> pixel(int x, int y) {
        // The image must be released here, after its bytes are copied. A failed read gives an
        // empty vector, which fails the comparison and does not crash.
        engine::Image* image = driver->view()->readPixels(engine::Rect(x, y, 1, 1));
        if (!image) return {};
        const unsigned char* p = image->getData();
        std::vector<int> rgb = {p[0], p[1], p[2]};
        image->release();
        return rgb;
    }
    std::unique_ptr<engine::testing::TestDriver> driver;
};

TEST_F(CustomDrawPixels, DrawsAtItsPlaceInTheQueue) {
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(engine::Color4B(255, 0, 0, 255)), 0);
    SquareNode* square = SquareNode::create();
    // The 12 does not move the square; it shows that the node's transform reaches customDraw.
    square->setPosition(engine::Vec2(12, 0));
    scene->addChild(square, 1);
    // The blue layer spans x from 200 to 700 and so covers the right half of the square. Pixel 250
    // must be blue and 150 still green, which fails if the square is drawn too early or too late.
    engine::LayerColor* cover = engine::LayerColor::create(engine::Color4B(0, 0, 255, 255), 500, 768);
    cover->setPosition(engine::Vec2(200, 0));
    scene->addChild(cover, 2);
    driver->runScene(scene);
    driver->step(2);

    EXPECT_GE(square->draws, 1);
    EXPECT_FLOAT_EQ(12, square->x);
    EXPECT_EQ((std::vector<int>{255, 0, 0}), pixel(50, 50));    // the layer below
    EXPECT_EQ((std::vector<int>{0, 255, 0}), pixel(150, 150));  // the square over it
    EXPECT_EQ((std::vector<int>{0, 0, 255}), pixel(250, 150));  // the layer above covers it
    EXPECT_EQ((std::vector<int>{255, 0, 0}), pixel(150, 350));  // outside the square
}

// Queues a callback command that switches the scissor test on (for a rectangle) or off.
class ScissorSwitch : public engine::Node {
  public:
    static ScissorSwitch* create(bool on) {
        auto* node = new ScissorSwitch();
        node->init();
        node->_on = on;
        node->autorelease();
        return node;
    }
    void draw(engine::Renderer* renderer, const engine::Mat4&, uint32_t) override {
        // This body runs when the renderer reaches the command, not during draw(). Calling GL
        // directly in draw() would change the state before the queued layers are drawn.
        _command.init([this](vq::CallbackRenderCommand* command) {
            seen = command;
            if (_on) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(400, 300, 100, 100);
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
        });
        // The queue gets the address of the member, so the command has to live until the frame is
        // rendered; a local one would be gone by then.
        renderer->addCommand(&_command);
    }
    vq::CallbackRenderCommand* seen = nullptr;

  private:
    bool _on = false;
    vq::CallbackRenderCommand _command;
};

TEST_F(CustomDrawPixels, CallbackCommandsActBetweenTheCommandsAroundThem) {
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(engine::Color4B(255, 0, 0, 255)), 0);
    ScissorSwitch* on = ScissorSwitch::create(true);
    scene->addChild(on, 1);
    // This layer fills the whole scene but is drawn while the scissor is on, so it shows only for
    // x from 400 to 500 and y from 300 to 400. Elsewhere the red layer stays visible.
    scene->addChild(engine::LayerColor::create(engine::Color4B(0, 255, 0, 255)), 2);
    scene->addChild(ScissorSwitch::create(false), 3);
    // It lies wholly outside the scissor rectangle, so if the second switch did not act before it,
    // none of it would appear and pixel (50, 50) would stay red.
    engine::LayerColor* after = engine::LayerColor::create(engine::Color4B(0, 0, 255, 255), 100, 100);
    after->setPosition(engine::Vec2(0, 0));
    scene->addChild(after, 4);
    driver->runScene(scene);
    driver->step(2);

    EXPECT_NE(nullptr, on->seen);
    EXPECT_EQ((std::vector<int>{0, 255, 0}), pixel(450, 350));  // clipped layer inside the rectangle
    EXPECT_EQ((std::vector<int>{255, 0, 0}), pixel(600, 350));  // and nowhere else
    EXPECT_EQ((std::vector<int>{0, 0, 255}), pixel(50, 50));    // scissoring is off again after it
}

}  // namespace
