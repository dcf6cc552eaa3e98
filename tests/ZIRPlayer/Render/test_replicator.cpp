// A second sprite of another node's animation: live, frozen on one frame, placed on the shown
// frame's box, across leaving the scene and the background.
#include <gtest/gtest.h>

#include <set>

#include "support_zir.h"
#include "AppLifeListener.h"
#include "ZIRPlayer/Render/GLState.h"
#include "ZIRPlayer/Render/PlayerReplicator.h"
#include "engine/HeadlessGLView.h"
#include "engine/ProgramState.h"

using namespace zirwriter;

namespace {

// Polygon coordinates are in twentieths of a canvas unit: the rectangle at (10, 20) starts at 10 *
// 20 = 200 and 20 * 20 = 400, while box offsets and sizes stay in whole units.
constexpr int16_t T = 20;

// Canvas 100 x 80, box 40 x 20: frame 0 red with its box at (10, 20) from the top left, frame 1
// green at (30, 40), frame 2 blue at (10, 20); 30 frames per second.
Animation threeFrames() {
    Animation a;
    a.canvasWidth = 100;
    a.canvasHeight = 80;
    a.boxWidth = 40;
    a.boxHeight = 20;
    a.boxOffsets = {ZIR::vec2{10, 20}, ZIR::vec2{30, 40}, ZIR::vec2{10, 20}};
    a.fps = 30;
    a.matrices.push_back(ZIR::mat4());
    a.palette = {RGBA(255, 0, 0, 255), RGBA(0, 255, 0, 255), RGBA(0, 0, 255, 255)};
    a.polygons.push_back(rectangle(10 * T, 20 * T, 40 * T, 20 * T));
    a.polygons.push_back(rectangle(30 * T, 40 * T, 40 * T, 20 * T));
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(0).polygon(0))}));
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(1).polygon(1))}));
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(2).polygon(0))}));
    return a;
}

const engine::Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255);

class ReplicatorTest : public zirtest::ZirGLTest {
  protected:
    // The source at (100, 100) and its replicator at (400, 100), both anchored bottom left.
    void build() {
        source = ZIR::Player::create(save(threeFrames()), 0.5f);
        // A failed ASSERT returns from build() alone, so the tests that call it check
        // HasFatalFailure() before they touch the nodes.
        ASSERT_NE(source, nullptr);
        source->setAnchorPoint(engine::Vec2(0, 0));
        source->setPosition(sourceAt);
        scene()->addChild(source);
        copy = ZIR::PlayerReplicator::create(source);
        ASSERT_NE(copy, nullptr);
        copy->setAnchorPoint(engine::Vec2(0, 0));
        copy->setPosition(copyAt);
        scene()->addChild(copy);
        renderFrame();
    }
    // A screen pixel at canvas point (x, y), y upward, of the node placed at `origin`.
    engine::Color4B screen(const engine::Vec2& origin, float x, float y) {
        return gltest::rgb(pixelAt(origin + engine::Vec2(x, y)));
    }
    // Centre of frame 0's (and 2's) box and of frame 1's box, canvas y upward.
    static engine::Vec2 box0() { return engine::Vec2(30, 50); }
    // With y counted upward, frame 1's box covers x 30 to 70 and y 20 to 40, centre (50, 30);
    // frame 0's covers x 10 to 50 and y 40 to 60, centre (30, 50). Neither centre lies in the
    // other box, so one pixel at each tells the two places apart.
    static engine::Vec2 box1() { return engine::Vec2(50, 30); }
    engine::Color4B copyAtPoint(const engine::Vec2& p) { return screen(copyAt, p.x, p.y); }
    engine::Color4B sourceAtPoint(const engine::Vec2& p) { return screen(sourceAt, p.x, p.y); }

    const engine::Vec2 sourceAt{100, 100}, copyAt{400, 100};
    ZIR::Player* source = nullptr;
    ZIR::PlayerReplicator* copy = nullptr;
};

TEST_F(ReplicatorTest, ANullSourceIsRefused) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZIR::PlayerReplicator::create(nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot replicate"), std::string::npos);
}

TEST_F(ReplicatorTest, LiveFollowsTheSourcesPictureAndBox) {
    build();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(copy->getFrame(), -1);
    EXPECT_EQ(copy->getTexture(), source->getMainTexture());
    EXPECT_PIXEL_NEAR(copyAtPoint(box0()), RED, 2);

    struct Step {
        uint32_t index;
        engine::Vec2 inside, outside;
        engine::Color4B colour;
        float left, bottom;
    };
    // The bottom edge is the canvas height less the box's top offset and height: 80 - 40 - 20 = 20
    // for frame 1 and 80 - 20 - 20 = 40 for frame 2.
    const Step steps[] = {
        {1, box1(), box0(), GREEN, 30, 80 - 40 - 20},
        {2, box0(), box1(), BLUE, 10, 80 - 20 - 20},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.index);
        source->stop(s.index);
        // The quad is read only after a rendered frame has let the replicator pick up the source's
        // new box.
        renderFrame();
        EXPECT_FLOAT_EQ(copy->getQuad().bl.vertices.x, s.left);
        EXPECT_FLOAT_EQ(copy->getQuad().bl.vertices.y, s.bottom);
        EXPECT_FLOAT_EQ(copy->getQuad().tr.vertices.x, s.left + 40);
        EXPECT_FLOAT_EQ(copy->getQuad().tr.vertices.y, s.bottom + 20);
        EXPECT_PIXEL_NEAR(copyAtPoint(s.inside), s.colour, 2);
        // The outside point is where the previous frame was drawn, so black there shows that the
        // old picture is gone.
        EXPECT_PIXEL_NEAR(copyAtPoint(s.outside), BLACK, 2);
        EXPECT_PIXEL_NEAR(sourceAtPoint(s.inside), s.colour, 2);
    }

    // Flips mirror the box exactly as the node's own flips do.
    source->setFlippedX(true);
    copy->setFlippedX(true);
    EXPECT_FLOAT_EQ(copy->getQuad().bl.vertices.x, source->getQuad().bl.vertices.x);
    source->setFlippedY(true);
    copy->setFlippedY(true);
    EXPECT_FLOAT_EQ(copy->getQuad().bl.vertices.y, source->getQuad().bl.vertices.y);
}

TEST_F(ReplicatorTest, AFrozenFrameStaysWhileTheSourcePlaysOn) {
    build();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(copy->setFrame(1));
    EXPECT_EQ(copy->getFrame(), 1);
    ASSERT_NE(copy->getFrozenTexture(), nullptr);
    EXPECT_EQ(copy->getTexture(), copy->getFrozenTexture());
    EXPECT_NE(copy->getFrozenTexture()->getName(), source->getMainTexture()->getName());
    // The source was put back where it was.
    EXPECT_EQ(source->getCurrentFrame(), 0);
    // Frame 1 was rendered through the source's own core to make the copy, so its last rendered
    // frame reads 1 although its current frame is 0 again.
    EXPECT_EQ(source->getCore()->getRealLastRenderedFrame(), 1u);
    EXPECT_FLOAT_EQ(copy->getQuad().bl.vertices.x, 30);
    EXPECT_FLOAT_EQ(copy->getQuad().bl.vertices.y, 20);

    // Repeat keeps the three-frame animation, a tenth of a second long at 30 frames per second,
    // from running out during the twelve rendered frames below.
    source->setRepeat(true);
    source->play(0, ZIR::Core::ANIM_SEEK_END);
    std::set<int32_t> seen;
    for (int i = 0; i < 12; ++i) {
        renderFrame();
        seen.insert(source->getCurrentFrame());
        EXPECT_PIXEL_NEAR(copyAtPoint(box1()), GREEN, 2);
        // The source draws frames 0 and 2 here, so their colour at this point would mean that the
        // copy had followed it.
        EXPECT_PIXEL_NEAR(copyAtPoint(box0()), BLACK, 2);
        EXPECT_FLOAT_EQ(copy->getQuad().bl.vertices.x, 30);
    }
    // Without at least two different source frames, the unchanged copy above would prove nothing.
    EXPECT_GE(seen.size(), 2u) << "the source moved on: " << ::testing::PrintToString(seen);

    // Another frozen frame, then back to live.
    ASSERT_TRUE(copy->setFrame(2));
    renderFrame();
    EXPECT_PIXEL_NEAR(copyAtPoint(box0()), BLUE, 2);
    // The source is parked on green frame 1 while the copy still shows blue frame 2, so going live
    // has a visible effect.
    source->stop(1);
    ASSERT_TRUE(copy->setFrame(-1));
    EXPECT_EQ(copy->getFrozenTexture(), nullptr);
    renderFrame();
    EXPECT_PIXEL_NEAR(copyAtPoint(box1()), GREEN, 2);

    // An index outside the sequence keeps what is shown.
    for (int32_t bad : {3, -2}) {
        // Valid arguments are -1 for live and 0 to 2 for a frame; 3 and -2 are the nearest values
        // outside.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(copy->setFrame(bad));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot show frame"), std::string::npos);
        EXPECT_EQ(copy->getFrame(), -1);
    }
}

TEST_F(ReplicatorTest, BlurSizeFollowsItsOwnScaleWhileLiveOnly) {
    build();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(ZIR::Player::getProgram(), nullptr);
    EXPECT_EQ(copy->getProgramState()->getProgram(), ZIR::Player::getProgram());
    source->setVisible(false);  // only the replicator's state is applied
    const GLuint program = ZIR::Player::getProgram()->getProgram();
    const GLint loc = glGetUniformLocation(program, "u_blurSize");
    ASSERT_GE(loc, 0);
    // The source and the replicator share one program, and uniform values belong to the program,
    // so this reads whatever the state applied last left there. The -1 start values expose a query
    // that wrote nothing.
    const auto blur = [&] {
        GLfloat v[2] = {-1, -1};
        glGetUniformfv(program, loc, v);
        return engine::Vec2(v[0], v[1]);
    };
    // Scale 2 gives 0.5 / 200 = 0.0025 across and 0.5 / 160 = 0.003125 up; 0.5 matches the value
    // given to Player::create().
    copy->setScale(2);
    renderFrame();
    EXPECT_FLOAT_EQ(blur().x, 0.5f / (2 * 100));
    EXPECT_FLOAT_EQ(blur().y, 0.5f / (2 * 80));
    ASSERT_TRUE(copy->setFrame(1));
    renderFrame();
    EXPECT_FLOAT_EQ(blur().x, 0.0f);  // the copy is filtered already
    ASSERT_TRUE(copy->setFrame(-1));
    // Only the x scale changes, so x halves to 0.00125 while y keeps 0.003125: each axis follows
    // its own scale.
    copy->setScaleX(4);
    renderFrame();
    EXPECT_FLOAT_EQ(blur().x, 0.5f / (4 * 100));
    EXPECT_FLOAT_EQ(blur().y, 0.5f / (2 * 80));
}

TEST_F(ReplicatorTest, LeavingTheSceneReleasesTheCopyAndStopsFollowing) {
    build();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(copy->setFrame(1));
    // The scene held the node, so the test takes its own reference before the removal; otherwise
    // the pointer could dangle.
    copy->retain();
    copy->removeFromParent();
    EXPECT_EQ(copy->getFrozenTexture(), nullptr);
    EXPECT_EQ(copy->getTexture(), source->getMainTexture());
    const float left = copy->getQuad().bl.vertices.x;
    source->stop(0);
    source->stop(1);
    source->stop(0);
    step(3);
    EXPECT_FLOAT_EQ(copy->getQuad().bl.vertices.x, left) << "no quad updates off the scene";

    // Back on the scene the frozen frame is made again.
    scene()->addChild(copy);
    // The extra reference is given up only after addChild() has put the node back in the scene's
    // care.
    copy->release();
    renderFrame();
    ASSERT_NE(copy->getFrozenTexture(), nullptr);
    renderFrame();
    EXPECT_PIXEL_NEAR(copyAtPoint(box1()), GREEN, 2);
    EXPECT_PIXEL_NEAR(sourceAtPoint(box0()), RED, 2);
}

TEST_F(ReplicatorTest, BackgroundReleasesAndTheNextUpdateRebuildsInANewContext) {
    build();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(copy->setFrame(1));
    copy->setAnchorPoint(engine::Vec2(0, 0));
    vq::AppLifeController::enteredBackground();
    EXPECT_EQ(copy->getFrozenTexture(), nullptr);
    EXPECT_FALSE(source->isAwake());
    auto* view = dynamic_cast<engine::HeadlessGLView*>(this->view());
    // Another kind of view keeps its context, and the test then covers release and rebuild alone.
    if (view) {
        ASSERT_TRUE(view->recreateContext());
    }
    // A new context starts with default GL state, so what was remembered of the old one is dropped
    // before anything is drawn.
    ZIR::GL::get().forgot();
    vq::AppLifeController::enteringForeground();
    renderFrame();  // the update rebuilds the state and the copy
    ASSERT_NE(copy->getFrozenTexture(), nullptr);
    EXPECT_EQ(copy->getFrame(), 1);
    ASSERT_NE(ZIR::Player::getProgram(), nullptr);
    EXPECT_EQ(copy->getProgramState()->getProgram(), ZIR::Player::getProgram());
    EXPECT_EQ(copy->getAnchorPoint(), engine::Vec2(0, 0));
    renderFrame();
    EXPECT_PIXEL_NEAR(copyAtPoint(box1()), GREEN, 2);
    EXPECT_PIXEL_NEAR(copyAtPoint(box0()), BLACK, 2);
    EXPECT_PIXEL_NEAR(sourceAtPoint(box0()), RED, 2);

    // Live, across the background too.
    ASSERT_TRUE(copy->setFrame(-1));
    vq::AppLifeController::enteredBackground();
    vq::AppLifeController::enteringForeground();
    // Frame 2 differs in colour from the red frame 0 shown so far, so blue proves that the
    // replicator follows the source again.
    source->stop(2);
    renderFrame();
    EXPECT_PIXEL_NEAR(copyAtPoint(box0()), BLUE, 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
