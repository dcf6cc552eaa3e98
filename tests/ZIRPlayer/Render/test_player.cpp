// The animation node on screen: GL state around its frames, placement, flips, failures mid-frame,
// going to the background and back.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "support_zir.h"
#include "ZIRPlayer/Render/GLP.h"
#include "ZIRPlayer/Render/GLState.h"
#include "ZIRPlayer/Render/Renderer.h"
#include "ZIRPlayer/Render/YATouchableAnimation.h"
#include "engine/HeadlessGLView.h"
#include "engine/Layer.h"
#include "engine/ProgramState.h"

using namespace zirwriter;
using zirtest::at;
using zirtest::Px;

namespace {

// Builds small animations in memory, saves them, plays them in nodes on a headless view, and
// checks screen pixels, the node's own target, playback and GL state. Most tests create a node,
// add it to the scene, draw with renderFrame() and then advance time with update(). GL snapshots
// taken around the node's own drawing show whether the state shared with the engine was put back.
// The touch tests send taps through the driver to nodes already on screen. T converts pixels into
// polygon coordinates, 20 units to the pixel.
constexpr int16_t T = 20;

// Canvas 100 x 80; box 40 x 20 at (10, 20) from the top left; frame 0 red left half of the box and
// blue right half, frame 1 (fps 30) green over the whole box; a mask in frame 0.
Animation sample() {
    Animation a;
    a.canvasWidth = 100;
    a.canvasHeight = 80;
    a.boxWidth = 40;
    a.boxHeight = 20;
    // One offset for each of the two frames, measured from the canvas's top left.
    a.boxOffsets = {ZIR::vec2{10, 20}, ZIR::vec2{10, 20}};
    a.fps = 30;
    a.matrices.push_back(ZIR::mat4());
    a.palette = {RGBA(255, 0, 0, 255), RGBA(0, 0, 255, 255), RGBA(0, 255, 0, 255)};
    // Box coordinates: the projection maps the box (offset .. offset + size) onto the target.
    a.polygons.push_back(rectangle(10 * T, 20 * T, 20 * T, 20 * T));
    // Spans x 30 to 50, the right half of the box, as the box runs from 10 to 50.
    a.polygons.push_back(rectangle(30 * T, 20 * T, 20 * T, 20 * T));
    a.polygons.push_back(rectangle(10 * T, 20 * T, 40 * T, 20 * T));
    // Mask and content share polygon 1, so the content fills the whole right half. The mask itself
    // is drawn with the red entry, so red showing up on the right would mean that the mask had
    // leaked into the picture.
    Layer masked = Layer::masked(Layer::render(RenderProgram(10).matrix(0).color(0).polygon(1)),
                                 {Layer::render(RenderProgram(10).matrix(0).color(1).polygon(1))});
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(0).polygon(0)), masked}));
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(2).polygon(2))}));
    return a;
}

class PlayerTest : public zirtest::ZirGLTest {
  protected:
    ZIR::Player* make(const Animation& a, const std::string& name = "anim.zir") {
        // At quality 0.5 one canvas pixel is one target pixel, so the tests can use canvas
        // coordinates unchanged. The result is null when loading fails, which the callers check. A
        // second call with the same name overwrites the file.
        ZIR::Player* p = ZIR::Player::create(save(a, name), 0.5f);
        return p;
    }
    // A screen pixel at design point (x, y) of the bottom-left-anchored node placed at `origin`.
    engine::Color4B screen(const engine::Vec2& origin, float x, float y) { return rgb(pixelAt(origin + engine::Vec2(x, y))); }
    static engine::Color4B rgb(const engine::Color4B& c) { return gltest::rgb(c); }
};

TEST_F(PlayerTest, QuadSitsOnTheFramesBoxAndFlipsMirrorTheRender) {
    ZIR::Player* p = make(sample());
    ASSERT_NE(p, nullptr);
    const engine::Vec2 origin(200, 200);
    // With the anchor in the lower left corner, the node's position is the canvas origin, and
    // design points can simply be added to it.
    p->setAnchorPoint(engine::Vec2(0, 0));
    p->setPosition(origin);
    scene()->addChild(p);
    EXPECT_FLOAT_EQ(p->getQuad().bl.vertices.x, 10);
    // The file counts rows from the top and the quad from the bottom: canvas height 80, less
    // offset 20, less box height 20, gives 40.
    EXPECT_FLOAT_EQ(p->getQuad().bl.vertices.y, 80 - 20 - 20);
    renderFrame();
    // Canvas y upward: the box spans x 10..50, y 40..60; red on its left half, blue on its right.
    EXPECT_PIXEL_NEAR(screen(origin, 15, 50), engine::Color4B(255, 0, 0, 255), 2);
    EXPECT_PIXEL_NEAR(screen(origin, 45, 50), engine::Color4B(0, 0, 255, 255), 2);
    EXPECT_PIXEL_NEAR(screen(origin, 5, 50), engine::Color4B(0, 0, 0, 255), 2);

    // Flipped: the mirror image within the canvas (x -> 100 - x, y -> 80 - y).
    p->setFlippedX(true);
    // The mirrored box starts at 100 - 10 - 40 = 50 and ends at 90, so red moves from x 15 to 85
    // and blue from 45 to 55.
    EXPECT_FLOAT_EQ(p->getQuad().bl.vertices.x, 100 - 10 - 40);
    renderFrame();
    EXPECT_PIXEL_NEAR(screen(origin, 100 - 15, 50), engine::Color4B(255, 0, 0, 255), 2);
    EXPECT_PIXEL_NEAR(screen(origin, 100 - 45, 50), engine::Color4B(0, 0, 255, 255), 2);
    p->setFlippedX(false);
    p->setFlippedY(true);
    renderFrame();
    // The box's rows mirror: y 40..60 -> 20..40, colours stay left and right.
    EXPECT_PIXEL_NEAR(screen(origin, 15, 30), engine::Color4B(255, 0, 0, 255), 2);
    EXPECT_PIXEL_NEAR(screen(origin, 15, 50), engine::Color4B(0, 0, 0, 255), 2);
}

TEST_F(PlayerTest, TheEnginesGLStateIsTheSameAfterAnAnimationFrame) {
    ZIR::Player* p = make(sample());
    ASSERT_NE(p, nullptr);
    scene()->addChild(p);
    renderFrame();
    p->play(0, ZIR::Core::ANIM_SEEK_END);
    // The animation has only two frames, so without repeat the three updates below would run past
    // its end.
    p->setRepeat(true);
    // A foreign-looking clear value and an engine blend pair must survive.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    // Taken after the clear colour is changed, so that a frame which resets it to some default is
    // caught.
    const zirtest::GLSnapshot before = zirtest::snapshot();
    for (int i = 0; i < 3; ++i) p->update(1.0f / 30.0f);  // frames drawn between engine renders
    const zirtest::GLSnapshot after = zirtest::snapshot();
    EXPECT_TRUE(zirtest::sameState(before, after));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    renderFrame();
}

TEST_F(PlayerTest, BlurSizeFollowsTheScaleOnTheStateInUse) {
    ZIR::Player* p = make(sample());
    ASSERT_NE(p, nullptr);
    ASSERT_NE(ZIR::Player::getProgram(), nullptr);
    EXPECT_EQ(p->getProgramState()->getProgram(), ZIR::Player::getProgram());
    p->setScale(2);
    // On screen, so that the node is drawn.
    p->setPosition(engine::Vec2(300, 300));
    scene()->addChild(p);
    // The uniform reaches GL when the node is drawn, so its value can be read back only after
    // this.
    renderFrame();  // uploads without GL errors
    const GLint loc = glGetUniformLocation(ZIR::Player::getProgram()->getProgram(), "u_blurSize");
    ASSERT_GE(loc, 0);
    // Starting from zeros, a value that was never uploaded cannot pass.
    GLfloat v[2] = {0, 0};
    glGetUniformfv(ZIR::Player::getProgram()->getProgram(), loc, v);
    // Half a pixel of the scaled canvas: 0.5 / (2 * 100) = 0.0025 across, and 0.5 / (2 * 80) =
    // 0.003125 down on the next line.
    EXPECT_FLOAT_EQ(v[0], 0.5f / (2 * 100));
    EXPECT_FLOAT_EQ(v[1], 0.5f / (2 * 80));
}

TEST_F(PlayerTest, AFrameThatFailsMidwayIsLoggedStopsAndLeavesTheEngineState) {
    Animation a = sample();
    // Frame 1 stops inside a mask with an unknown opcode.
    a.frames[1] = Layer::group({Layer::masked(Layer::render(RenderProgram(10).matrix(0).color(0).polygon(0)),
                                              {Layer::render(RenderProgram(10).raw({0x7F}))})});
    ZIR::Player* p = make(a);
    ASSERT_NE(p, nullptr);
    scene()->addChild(p);
    // Frame 0 is intact and draws normally; the failure comes only with the update to frame 1.
    renderFrame();
    p->play(0, ZIR::Core::ANIM_SEEK_END);
    const zirtest::GLSnapshot before = zirtest::snapshot();
    testing::internal::CaptureStdout();
    p->update(1.0f / 30.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("stopped in update"), std::string::npos) << out;
    // Playback has to stop, or the same broken frame would come due and be logged again on later
    // updates.
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(zirtest::sameState(before, zirtest::snapshot()));
    // Checked on its own because the failure happens inside a mask. The comparison above only
    // shows that nothing changed, and would also hold if the stencil test had been on before.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    renderFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PlayerTest, BackgroundReleasesAndTheNextPlaybackRebuildsAcrossANewContext) {
    ZIR::Player* p = make(sample());
    ASSERT_NE(p, nullptr);
    const engine::Vec2 origin(100, 100);
    p->setAnchorPoint(engine::Vec2(0, 0));
    p->setPosition(origin);
    scene()->addChild(p);
    renderFrame();
    // Going to the background gives up the node's shared program and the renderer's cached one, as
    // the next checks show. Both belong to a context that may not exist on return.
    p->enteredBackground();
    EXPECT_FALSE(p->isAwake());
    EXPECT_EQ(ZIR::Player::getProgram(), nullptr);
    EXPECT_FALSE(ZIR::GLP::ShaderCache::getInstance()->isCached(ZIR::Renderer::COLOR_PROGRAM));
    // With another kind of view the context cannot be replaced, and the test then covers only
    // release and rebuild in the same one.
    auto* view = dynamic_cast<engine::HeadlessGLView*>(this->view());
    if (view) {
        ASSERT_TRUE(view->recreateContext());
    }
    // The GL state remembered from the old context does not describe the new one. Trusting it
    // could leave out calls that the new context needs.
    ZIR::GL::get().forgot();
    p->stop(0);  // wakes: new target, programs and mask fill buffer in the new context
    EXPECT_TRUE(p->isAwake());
    renderFrame();
    EXPECT_PIXEL_NEAR(screen(origin, 15, 50), engine::Color4B(255, 0, 0, 255), 2);
    EXPECT_PIXEL_NEAR(screen(origin, 45, 50), engine::Color4B(0, 0, 255, 255), 2);
    // A second round without a new context: here enteringForeground() does the waking, where
    // stop(0) did it before.
    p->enteredBackground();
    p->enteringForeground();
    EXPECT_TRUE(p->isAwake());
    renderFrame();
    EXPECT_PIXEL_NEAR(screen(origin, 45, 50), engine::Color4B(0, 0, 255, 255), 2);
}

TEST_F(PlayerTest, AMissingFileOrAMissingProgramIsReportedNotBlank) {
    EXPECT_EQ(ZIR::Player::create(assetRoot() + "nothing.zir", 1.0f), nullptr);
    // Without its ".glp" files a renderer logs the path and the node still exists.
    std::remove((assetRoot() + "vqGLP/ZIRMainGLMAA.glp").c_str());
    // A copy cached by an earlier test would hide the missing file, so the cache is emptied before
    // the node is made.
    ZIR::GLP::ShaderCache::getInstance()->clear();
    testing::internal::CaptureStdout();
    ZIR::Player* p = make(sample());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(p, nullptr);
    EXPECT_NE(out.find("vqGLP/ZIRMainGLMAA.glp"), std::string::npos) << out;
    EXPECT_FALSE(ZIR::GLP::ShaderCache::getInstance()->isCached("vqGLP/ZIRMainGLMAA.glp"));
}

// ---- touchable node ------------------------------------------------------------------------------

class TouchableTest : public PlayerTest {};

TEST_F(TouchableTest, TakesTouchesOnlyWhileShownAndAgainAfterReAdding) {
    const std::string path = save(sample());
    auto* t = vq::YATouchableAnimation::create(path, 0.5f);
    ASSERT_NE(t, nullptr);
    int touches = 0;
    t->setTouchCallback([&](vq::YATouchableAnimation*) { ++touches; });
    t->setAnchorPoint(engine::Vec2(0, 0));
    t->setPosition(engine::Vec2(100, 100));
    // The inside point is (50, 40) in the node's own coordinates, the middle of the 100 x 80
    // canvas. The outside point is far beyond it.
    const engine::Vec2 inside(150, 140), outside(600, 600);

    driver()->tap(0, inside);  // not on screen yet
    EXPECT_EQ(touches, 0);
    auto* parent = engine::Node::create();
    scene()->addChild(parent);
    parent->addChild(t);
    renderFrame();
    driver()->tap(0, inside);
    EXPECT_EQ(touches, 1);
    driver()->tap(0, outside);
    EXPECT_EQ(touches, 1);

    // The parent is hidden, not the node, whose own flag stays set. The node therefore has to look
    // at its ancestors as well.
    parent->setVisible(false);
    driver()->tap(0, inside);
    EXPECT_EQ(touches, 1);
    parent->setVisible(true);

    // Removal drops the parent's reference, which could be the last one. This extra one keeps the
    // node alive until it has a parent again, and is given back right after that.
    t->retain();
    t->removeFromParent();
    driver()->tap(0, inside);
    EXPECT_EQ(touches, 1);
    parent->addChild(t);
    t->release();
    renderFrame();
    driver()->tap(0, inside);
    EXPECT_EQ(touches, 2);

    // The second rectangle covers 40 to 60 by 30 to 50 in node coordinates and so holds (50, 40).
    // The tap at (120, 120) is (20, 20) in the node: inside the canvas but in neither rectangle,
    // so the count stays at 3.
    t->setTouchableRects({engine::Rect(0, 0, 5, 5), engine::Rect(40, 30, 20, 20)});
    driver()->tap(0, engine::Vec2(150, 140));
    EXPECT_EQ(touches, 3);
    driver()->tap(0, engine::Vec2(120, 120));
    EXPECT_EQ(touches, 3);
}

TEST_F(TouchableTest, EndOnFirstFrameIsNotDoubledWhenEnabledAgain) {
    auto* t = vq::YATouchableAnimation::create(save(sample()), 0.5f);
    ASSERT_NE(t, nullptr);
    scene()->addChild(t);
    t->setEndOnFirstFrameEnabled(true);
    // With the sample's two frames, the set becomes frame 0 followed by frame 0 again, so the
    // count is 2 even though the last frame is gone.
    const uint32_t first = t->getAnimSet()->getFramesCount();
    t->setEndOnFirstFrameEnabled(false);
    t->setEndOnFirstFrameEnabled(true);
    EXPECT_EQ(t->getAnimSet()->getFramesCount(), first);
    EXPECT_EQ(first, 2u);  // frames 0 .. N-2, then 0
}

}  // namespace

#include "ZIRPlayer/Render/zirAnimatedSprite.h"

namespace {

TEST_F(PlayerTest, AnimatedSpritePlaysExclusiveEndsAndLoops) {
    Animation a = zirtest::canvas(16);
    a.palette = {RGBA(255, 0, 0, 255)};
    a.polygons.push_back(rectangle(0, 0, 16 * T, 16 * T));
    for (int f = 0; f < 20; ++f) a.frames.push_back(Layer::group({Layer::render(RenderProgram(1).matrix(0).color(0).polygon(0))}));
    auto* s = zirAnimatedSprite::create(save(a), 0.0, 0.5f, 0);
    ASSERT_NE(s, nullptr);
    scene()->addChild(s);
    s->play(3, 10);
    // One second in 30 steps. Playback has ended by then and rests on frame 10.
    for (int i = 0; i < 30; ++i) s->update(1.0f / 30);
    EXPECT_TRUE(s->isPaused());
    EXPECT_EQ(s->getCurrentFrame(), 10);
    s->playLoop(3, 10);
    // The set is ordered, so its first and last elements are the lowest and highest frames seen.
    // The loop runs from 3 to 9 and does not show 10, the frame on which a single run comes to
    // rest.
    std::set<int32_t> seen;
    for (int i = 0; i < 30; ++i) {
        s->update(1.0f / 30);
        seen.insert(s->getCurrentFrame());
    }
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(*seen.begin(), 3);
    EXPECT_EQ(*seen.rbegin(), 9);
    testing::internal::CaptureStdout();
    // NaN is neither below nor above any limit, so a plain range check can let it through. It has
    // to be recognised and reported.
    s->setFrequency(std::nanf(""));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("invalid frequency"), std::string::npos);
}

}  // namespace

#include "engine/EventDispatcher.h"
#include "engine/GLStateCache.h"

namespace {

TEST_F(TouchableTest, LockedWhilePlayingStillCallsBackButDoesNotRestartDisabledLetsTouchesPass) {
    Animation a = zirtest::canvas(64);
    a.palette = {RGBA(255, 0, 0, 255)};
    a.polygons.push_back(rectangle(0, 0, 64 * T, 64 * T));
    for (int f = 0; f < 10; ++f) a.frames.push_back(Layer::group({Layer::render(RenderProgram(1).matrix(0).color(0).polygon(0))}));
    auto* t = vq::YATouchableAnimation::create(save(a), 0.5f);
    ASSERT_NE(t, nullptr);
    int touches = 0, below = 0;
    t->setTouchCallback([&](vq::YATouchableAnimation*) { ++touches; });
    t->setAnchorPoint(engine::Vec2(0, 0));
    t->setPosition(engine::Vec2(100, 100));
    scene()->addChild(t);
    auto* under = engine::EventListenerTouchOneByOne::create();
    under->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        ++below;
        return true;
    };
    // Priority 10 puts this listener behind the node's, so it hears only the taps that the node
    // does not swallow.
    scene()->getEventDispatcher()->addEventListenerWithFixedPriority(under, 10);
    renderFrame();
    t->setInternalActionLockedWhilePlaying(true);
    driver()->tap(0, engine::Vec2(120, 120));
    EXPECT_EQ(touches, 1);
    EXPECT_TRUE(t->isPlaying());
    // Moves playback off frame 0, so that a restart by the next tap would show as a lower frame
    // number.
    step(3);
    const int32_t frame = t->getCurrentFrame();
    EXPECT_GT(frame, 0);
    driver()->tap(0, engine::Vec2(120, 120));
    EXPECT_EQ(touches, 2);
    EXPECT_GE(t->getCurrentFrame(), frame);  // not restarted
    EXPECT_EQ(below, 0);                     // swallowed
    // A disabled node neither calls back nor swallows, so the same tap now reaches the listener
    // below.
    t->setTouchEnabled(false);
    driver()->tap(0, engine::Vec2(120, 120));
    EXPECT_EQ(touches, 2);
    EXPECT_EQ(below, 1);
    EXPECT_EQ(t->getLastTouchSound(), -1);  // no sounds set, none played
    // The listener's callback refers to the local counter, so it must be gone before the test
    // returns.
    scene()->getEventDispatcher()->removeEventListener(under);
}

TEST_F(PlayerTest, FramesBlendEvenWhenTheEngineLeftBlendingOff) {
    Animation a = zirtest::canvas(16);
    // Red is opaque and blue has alpha 128, so the result depends on blending: without it the
    // pixel would keep no red at all.
    a.palette = {RGBA(255, 0, 0, 255), RGBA(0, 0, 255, 128)};
    a.polygons.push_back(rectangle(0, 0, 16 * T, 16 * T));
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(0).polygonAt(0, 1).color(1).polygonAt(0, 0))}));
    ZIR::Player* p = make(a);
    ASSERT_NE(p, nullptr);
    scene()->addChild(p);
    renderFrame();
    engine::GLStateCache::getInstance()->blendFunc(GL_ONE, GL_ZERO);  // blending off in the engine
    p->stop(0);
    int w = 0, h = 0;
    auto px = zirtest::readTarget(p, &w, &h);
    // Premultiplied blue contributes 128, and red keeps 255 * (1 - 128 / 255) = 127. Alpha adds up
    // the same way, 128 + 127 = 255.
    const Px c = at(px, w, 8, 8);
    // Red at depth 9 first, then blue (half alpha, premultiplied) at depth 10 blended over it.
    EXPECT_NEAR(c.r, 127, 2);
    EXPECT_NEAR(c.b, 128, 2);
    EXPECT_EQ(c.a, 255);
    // The engine's cache is told what GL now holds, and GL_BLEND agrees with the cached pair.
    const engine::BlendFunc pair = engine::GLStateCache::getInstance()->blendFunc();
    // The pair (GL_ONE, GL_ZERO) simply replaces the target, which the engine expresses by
    // switching GL_BLEND off. Any other pair needs it on.
    EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), !(pair.src == GL_ONE && pair.dst == GL_ZERO));
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &src);
    EXPECT_EQ(GLuint(src), pair.src);
    // The cache is shared with the following tests, so it gets the pair for premultiplied colours
    // again.
    engine::GLStateCache::getInstance()->blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

namespace {

TEST_F(PlayerTest, CopyOfTheMainTextureIsAnIndependentSnapshot) {
    ZIR::Player* p = make(sample());
    ASSERT_NE(p, nullptr);
    scene()->addChild(p);
    renderFrame();
    const zirtest::GLSnapshot before = zirtest::snapshot();
    // 40 x 20 is the size of the box at scale 1, so the copy is neither stretched nor cut.
    ZIR::GLACCTexture* copy = p->getMainTexture()->copy(40, 20);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(zirtest::sameState(before, zirtest::snapshot()));
    EXPECT_NE(copy->getName(), p->getMainTexture()->getName());
    // Read the copy back: the left half red, the right half blue, as in frame 0's box.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    GLint old = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // glReadPixels reads from the bound framebuffer, so the copy is attached to a temporary one to
    // be looked at.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy->getName(), 0);
    uint8_t left[4] = {0}, right[4] = {0};
    // x 5 is in the copy's left half, 0 to 19, and x 35 in its right half, 20 to 39.
    glReadPixels(5, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels(35, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    // The old binding returns before the temporary framebuffer is deleted, because deleting a
    // bound one would leave framebuffer 0 bound.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(old));
    glDeleteFramebuffers(1, &fbo);
    EXPECT_GT(left[0], 200);
    EXPECT_GT(right[2], 200);
    p->stop(1);  // the copy keeps frame 0
}

TEST_F(PlayerTest, AFrameDueAgainUnchangedLeavesTheTargetAsItIs) {
    // One frame, looping: after the first draw the target is marked blue from outside; frames
    // falling due leave the mark; a new palette draws the frame again.
    Animation a = zirtest::canvas(32);
    a.palette = {RGBA(255, 0, 0, 255)};
    a.polygons.push_back(rectangle(0, 0, 32 * T, 32 * T));
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(0).polygon(0))}));
    ZIR::Player* p = make(a);
    ASSERT_NE(p, nullptr);
    scene()->addChild(p);
    p->setRepeat(true);
    p->play(0, ZIR::Core::ANIM_SEEK_END);
    int w = 0, h = 0;
    EXPECT_EQ(at(zirtest::readTarget(p, &w, &h), w, 16, 16).r, 255);
    auto* renderer = dynamic_cast<ZIR::Renderer*>(p->getCore()->getRenderer());
    ASSERT_NE(renderer, nullptr);
    GLint old = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(renderer->getTexture()->getFramebuffer()));
    glClearColor(0, 0, 1, 1);
    // Paints the target blue behind the renderer's back. Blue is not in the palette, so it can
    // vanish only if the frame is really drawn again.
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(old));
    // Each step makes the single frame due once more. Its number and palette are unchanged, so the
    // drawing is skipped and the blue stays.
    for (int i = 0; i < 4; ++i) p->update(1.0f / 30);
    Px shown = at(zirtest::readTarget(p, &w, &h), w, 16, 16);
    EXPECT_EQ(shown.r, 0);
    EXPECT_EQ(shown.b, 255);
    const ZIR::ColorData green = {ZIR::RGBA(0, 255, 0, 255)};
    p->setColorPalette(&green);
    // The frame number is still the same; the new palette alone forces the redraw that replaces
    // blue by green.
    p->update(1.0f / 30);
    shown = at(zirtest::readTarget(p, &w, &h), w, 16, 16);
    EXPECT_EQ(shown.g, 255);
    EXPECT_EQ(shown.b, 0);
    // The palette was passed by address, so it is taken back before green goes out of scope.
    p->setColorPalette(nullptr);
}

}  // namespace
