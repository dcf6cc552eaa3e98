// Pixels of frames drawn into an animation's target, compared with what the file says.
#include <gtest/gtest.h>

#include "support_zir.h"
#include "ZIRPlayer/Core.h"
#include "ZIRPlayer/Exception.h"
#include "ZIRPlayer/Render/GLConventions.h"
#include "ZIRPlayer/Render/GLState.h"
#include "ZIRPlayer/Render/Renderer.h"
#include "engine/Ref.h"

using namespace zirwriter;
using zirtest::at;
using zirtest::Px;

namespace {

constexpr int16_t T = 20;  // twentieths per pixel

// Each test builds an Animation in memory and has render() save it, open it in a player and read
// back the target. What is compared has thus gone through the writer, the loader and the GL
// renderer together. The renderer tests that need more than pixels ask for the player as well and
// reach its renderer through getCore().
class RendererPixels : public zirtest::ZirGLTest {
  protected:
    // Opens `a` at scale 1 (target = box in pixels) and returns its frame-0 pixels.
    std::vector<Px> render(const Animation& a, int* w = nullptr, int* h = nullptr, ZIR::Player** out = nullptr) {
        ZIR::Player* p = ZIR::Player::create(save(a), 0.5f);
        // EXPECT and not ASSERT, since ASSERT returns nothing and can't stand in a function that
        // returns a value. On failure the caller gets 64 x 64 blank pixels, enough for the largest
        // canvas used here, so its probes report wrong colours; w, h and out keep what the caller
        // put in them.
        EXPECT_NE(p, nullptr);
        if (!p) return std::vector<Px>(64 * 64);
        // Held until TearDown, so the pointer handed out through `out` stays good for the whole
        // test, not just for this call.
        keep.pushBack(p);
        int ww = 0, hh = 0;
        auto px = zirtest::readTarget(p, &ww, &hh);
        if (w) *w = ww;
        if (h) *h = hh;
        if (out) *out = p;
        return px;
    }
    engine::RefVector<ZIR::Player> keep;
    void TearDown() override {
        // The players are let go first, while everything the base fixture set up is still there.
        keep.clear();
        zirtest::ZirGLTest::TearDown();
    }
};

// Copies the pixel into q_ so that `p` is evaluated once; the other arguments appear twice and
// should have no side effects. The tolerance is inclusive and per channel, so 0 asks for an exact
// match. The do/while makes the macro one statement, usable under an if without braces.
#define EXPECT_PX(p, R, G, B, A, tol)                                                                     \
    do {                                                                                                  \
        Px q_ = (p);                                                                                      \
        EXPECT_TRUE(std::abs(q_.r - (R)) <= (tol) && std::abs(q_.g - (G)) <= (tol) && std::abs(q_.b - (B)) <= (tol) && \
                    std::abs(q_.a - (A)) <= (tol))                                                        \
            << "got (" << q_.r << ", " << q_.g << ", " << q_.b << ", " << q_.a << ") want (" << (R) << ", " << (G) \
            << ", " << (B) << ", " << (A) << ")";                                                         \
    } while (0)

// Both polygons go through one program, and the probes tell the row order: drawn upside down, the
// band would lie at y 48-64 and the quarter at y 0-32, so (8, 4) would be empty and (40, 8) blue.
TEST_F(RendererPixels, ColouredPolygonLandsWhereTheFileSaysTopRowFirst) {
    Animation a = zirtest::canvas(64);
    a.palette = {RGBA(255, 0, 0, 255), RGBA(0, 0, 255, 128)};
    a.polygons.push_back(rectangle(0, 0, 32 * T, 16 * T));       // top-left band
    a.polygons.push_back(rectangle(32 * T, 32 * T, 32 * T, 32 * T));  // bottom-right quarter, half alpha
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(100).matrix(0).color(0).polygon(0).color(1).polygon(1))}));
    int w = 0;
    auto px = render(a, &w);
    ASSERT_EQ(w, 64);
    EXPECT_PX(at(px, w, 8, 4), 255, 0, 0, 255, 1);
    // Tolerance 0 here and below: pixels no polygon covers must be exactly clear, alpha included.
    EXPECT_PX(at(px, w, 8, 40), 0, 0, 0, 0, 0);
    EXPECT_PX(at(px, w, 40, 8), 0, 0, 0, 0, 0);
    // Premultiplied: 255 * 128 / 255.
    EXPECT_PX(at(px, w, 48, 48), 0, 0, 128, 128, 1);
}

// The probes lie 4 pixels from the canvas corners, well away from the middle where neighbouring
// texels could blend. The last texel shows the premultiplying: white with alpha 128 must read 128
// in all four channels, where plain colour would read 255 with alpha 128.
TEST_F(RendererPixels, TexturedPolygonFollowsTheTextureMatrixAndIsPremultiplied) {
    Animation a = zirtest::canvas(64);
    a.palette = {RGBA(255, 255, 255, 255)};
    Bitmap b;
    b.width = b.height = 2;
    // Rows top first: red, green / blue, half-transparent white.
    b.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    a.bitmaps.push_back(b);
    a.polygons.push_back(rectangle(0, 0, 64 * T, 64 * T));
    // u = x / (64 px), v = y / (64 px): the bitmap spread over the canvas.
    const TextureMatrix m = {1.0f / (64 * T), 0, 0, 1.0f / (64 * T), 0, 0};
    // The matrix takes twentieths, not pixels: x = 60 px is 1200, and 1200 / 1280 gives u = 0.94,
    // in the right-hand texel.
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(100).matrix(0).bitmap(0, m).polygon(0))}));
    int w = 0;
    auto px = render(a, &w);
    EXPECT_PX(at(px, w, 4, 4), 255, 0, 0, 255, 2);
    EXPECT_PX(at(px, w, 60, 4), 0, 255, 0, 255, 2);
    EXPECT_PX(at(px, w, 4, 60), 0, 0, 255, 255, 2);
    EXPECT_PX(at(px, w, 60, 60), 128, 128, 128, 128, 2);
}

// Both polygons use bitmap 0 and differ only in the matrix. Were the second drawn with the first
// one's matrix, both halves would come out red.
TEST_F(RendererPixels, ANewTextureMatrixOnTheSameBitmapBreaksTheBatch) {
    Animation a = zirtest::canvas(64);
    a.palette = {RGBA(255, 255, 255, 255)};
    Bitmap b;
    b.width = 2;
    b.height = 1;
    b.rgba = {255, 0, 0, 255, 0, 255, 0, 255};
    a.bitmaps.push_back(b);
    a.polygons.push_back(rectangle(0, 0, 32 * T, 64 * T));
    a.polygons.push_back(rectangle(32 * T, 0, 32 * T, 64 * T));
    // The four zeros cancel the position, leaving the last two numbers as u and v. With two texels
    // in a row the centres are at 0.25 and 0.75, and 0.5 is the middle of the single row.
    const TextureMatrix red = {0, 0, 0, 0, 0.25f, 0.5f};    // every point samples the left texel
    const TextureMatrix green = {0, 0, 0, 0, 0.75f, 0.5f};  // the right texel
    a.frames.push_back(Layer::group(
        {Layer::render(RenderProgram(100).matrix(0).bitmap(0, red).polygon(0).bitmap(0, green).polygon(1))}));
    int w = 0;
    auto px = render(a, &w);
    EXPECT_PX(at(px, w, 10, 30), 255, 0, 0, 255, 2);
    EXPECT_PX(at(px, w, 50, 30), 0, 255, 0, 255, 2);
}

// Each probe stands for one combination of the two masks. Green is drawn at depth 100, so the red
// drawn later at 50 stays behind it and fills only what the masks kept out. The mask shapes are
// white and at depth 100 too: red at (10, 50) and (50, 10) shows that they leave neither colour
// nor depth behind.
TEST_F(RendererPixels, MaskedContentDrawsOnlyInsideTheMaskNestedMasksIntersect) {
    Animation a = zirtest::canvas(64);
    a.palette = {RGBA(255, 255, 255, 255), RGBA(0, 255, 0, 255), RGBA(255, 0, 0, 255)};
    a.polygons.push_back(rectangle(0, 0, 32 * T, 64 * T));   // 0 left half
    a.polygons.push_back(rectangle(0, 0, 64 * T, 32 * T));   // 1 top half
    a.polygons.push_back(rectangle(0, 0, 64 * T, 64 * T));   // 2 everything
    Layer inner = Layer::masked(Layer::render(RenderProgram(100).matrix(0).color(0).polygon(1)),
                                {Layer::render(RenderProgram(100).matrix(0).color(1).polygon(2))});
    Layer outer = Layer::masked(Layer::render(RenderProgram(100).matrix(0).color(0).polygon(0)), {inner});
    // After both masks close, a full red polygon at a lower depth shows where nothing was drawn.
    Layer after = Layer::render(RenderProgram(50).matrix(0).color(2).polygon(2));
    a.frames.push_back(Layer::group({outer, after}));
    int w = 0;
    ZIR::Player* p = nullptr;
    auto px = render(a, &w, nullptr, &p);
    EXPECT_PX(at(px, w, 10, 10), 0, 255, 0, 255, 1);   // in both
    EXPECT_PX(at(px, w, 10, 50), 255, 0, 0, 255, 1);   // left only
    EXPECT_PX(at(px, w, 50, 10), 255, 0, 0, 255, 1);   // top only
    EXPECT_PX(at(px, w, 50, 50), 255, 0, 0, 255, 1);   // neither
    // Closing the outermost mask has to switch the test off again, or later drawing would still be
    // clipped.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(RendererPixels, AClosedMaskLeavesNoStencilBehindForTheNextMask) {
    // The first mask (left half) closes; a second mask (right half) must then clip its content to
    // the right half alone. Stencil left over from the first would let it into the left half too.
    Animation a = zirtest::canvas(64);
    a.palette = {RGBA(255, 255, 255, 255), RGBA(0, 255, 0, 255), RGBA(255, 0, 0, 255), RGBA(0, 0, 255, 255)};
    a.polygons.push_back(rectangle(0, 0, 32 * T, 64 * T));        // 0 left half
    a.polygons.push_back(rectangle(0, 0, 64 * T, 32 * T));        // 1 top half
    a.polygons.push_back(rectangle(0, 0, 64 * T, 64 * T));        // 2 everything
    a.polygons.push_back(rectangle(32 * T, 0, 32 * T, 64 * T));   // 3 right half
    // Nesting a mask for the top half leaves the lower left marked by the outer mask yet without
    // content. That is where a leftover level would show: the second mask's blue at depth 100
    // would cover (10, 50) in place of the red at 50.
    Layer inner = Layer::masked(Layer::render(RenderProgram(100).matrix(0).color(0).polygon(1)),
                                {Layer::render(RenderProgram(100).matrix(0).color(1).polygon(2))});
    Layer first = Layer::masked(Layer::render(RenderProgram(100).matrix(0).color(0).polygon(0)), {inner});
    Layer second = Layer::masked(Layer::render(RenderProgram(100).matrix(0).color(0).polygon(3)),
                                 {Layer::render(RenderProgram(100).matrix(0).color(3).polygon(2))});
    Layer after = Layer::render(RenderProgram(50).matrix(0).color(2).polygon(2));
    // The order matters: the second mask must open after the first has closed, and the red comes
    // last to fill whatever both left empty.
    a.frames.push_back(Layer::group({first, second, after}));
    int w = 0;
    auto px = render(a, &w);
    EXPECT_PX(at(px, w, 10, 10), 0, 255, 0, 255, 1);   // inside both masks of the first
    EXPECT_PX(at(px, w, 10, 50), 255, 0, 0, 255, 1);   // inside the first mask only: nothing masked
    EXPECT_PX(at(px, w, 50, 10), 0, 0, 255, 255, 1);   // inside the second
    EXPECT_PX(at(px, w, 50, 50), 0, 0, 255, 255, 1);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(RendererPixels, AClosingMaskReleasesItsLevelWhereverItsMovedShapeLies) {
    // The first mask's shape is a small square that a matrix moves to the upper right; the release
    // of its level must find it there. The second mask (left half) then keeps its green out of the
    // square: a level left behind there would let it in over the first mask's blue.
    Animation a = zirtest::canvas(64);
    a.palette = {RGBA(255, 255, 255, 255), RGBA(0, 255, 0, 255), RGBA(255, 0, 0, 255), RGBA(0, 0, 255, 255)};
    a.polygons.push_back(rectangle(0, 0, 16 * T, 16 * T));   // 0 small square
    a.polygons.push_back(rectangle(0, 0, 32 * T, 64 * T));   // 1 left half
    a.polygons.push_back(rectangle(0, 0, 64 * T, 64 * T));   // 2 everything
    a.matrices.push_back(ZIR::translate(40 * T, 8 * T, 0));  // 1: the square at x 40-56, y 8-24
    // Only the mask shape uses matrix 1; the blue content covers the whole canvas under matrix 0,
    // so the blue area's outline comes from the moved mask alone.
    Layer first = Layer::masked(Layer::render(RenderProgram(100).matrix(1).color(0).polygon(0)),
                                {Layer::render(RenderProgram(100).matrix(0).color(3).polygon(2))});
    Layer second = Layer::masked(Layer::render(RenderProgram(100).matrix(0).color(0).polygon(1)),
                                 {Layer::render(RenderProgram(100).matrix(0).color(1).polygon(2))});
    Layer after = Layer::render(RenderProgram(50).matrix(0).color(2).polygon(2));
    a.frames.push_back(Layer::group({first, second, after}));
    int w = 0;
    auto px = render(a, &w);
    EXPECT_PX(at(px, w, 48, 16), 0, 0, 255, 255, 1);   // the square
    // These two lie one pixel inside opposite corners of the square, so a mask or a release that
    // misses its edges is noticed, not just one that misses its middle.
    EXPECT_PX(at(px, w, 41, 9), 0, 0, 255, 255, 1);    // its corners
    EXPECT_PX(at(px, w, 55, 23), 0, 0, 255, 255, 1);
    EXPECT_PX(at(px, w, 10, 16), 0, 255, 0, 255, 1);   // the left half
    EXPECT_PX(at(px, w, 48, 40), 255, 0, 0, 255, 1);   // neither
    EXPECT_PX(at(px, w, 60, 4), 255, 0, 0, 255, 1);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    // The release must not leave drawing confined to a rectangle either.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// Drives the renderer by hand between begin() and end(). The failed decrement must leave the depth
// at 0, since the increment after it is expected to give exactly 1; the stencil test then follows
// the depth, on at 1 and off again at 0.
TEST_F(RendererPixels, ClosingAMaskThatWasNeverOpenedThrows) {
    Animation a = zirtest::canvas(16);
    a.palette = {RGBA(255, 0, 0, 255)};
    a.polygons.push_back(rectangle(0, 0, 16 * T, 16 * T));
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(0).polygon(0))}));
    ZIR::Player* p = nullptr;
    render(a, nullptr, nullptr, &p);
    ASSERT_NE(p, nullptr);
    auto* r = dynamic_cast<ZIR::Renderer*>(p->getCore()->getRenderer());
    ASSERT_NE(r, nullptr);
    ZIR::GL::get().forgot();
    r->begin();
    // Caught by hand because the test checks the exception's code as well as its type.
    try {
        r->decStencilDepth();
        ADD_FAILURE() << "no exception";
    } catch (const ZIR::Exception& e) {
        EXPECT_EQ(e.getCode(), 0x4001);
    }
    r->incStencilDepth();
    EXPECT_EQ(r->getStencilDepth(), 1);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    r->decStencilDepth();
    EXPECT_EQ(r->getStencilDepth(), 0);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    r->end();
    ZIR::GL::get().returnState(ZIR::RESTORE_ALL);
}

// useProgram(state) only notes the state, and useProgram() without arguments puts its program into
// GL, returning false when none is noted. GL's own current program is read after each step to tell
// the two apart.
TEST_F(RendererPixels, AProgramIsRecordedFirstAndUsedAtUpload) {
    Animation a = zirtest::canvas(16);
    a.palette = {RGBA(255, 0, 0, 255)};
    a.polygons.push_back(rectangle(0, 0, 16 * T, 16 * T));
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(0).polygon(0))}));
    ZIR::Player* p = nullptr;
    render(a, nullptr, nullptr, &p);
    ASSERT_NE(p, nullptr);
    auto* r = dynamic_cast<ZIR::Renderer*>(p->getCore()->getRenderer());
    ASSERT_NE(r, nullptr);
    auto stencil = ZIR::GLP::ShaderCache::getInstance()->getProgram(ZIR::Renderer::STENCIL_PROGRAM);
    ASSERT_TRUE(stencil && stencil->isUsable());
    ZIR::ShaderState state(stencil);
    GLint before = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &before);
    // Program 0 is a known start, so any program sent too early shows up. This goes straight to
    // GL, hence the forgot() before the renderer is used.
    glUseProgram(0);
    ZIR::GL::get().forgot();
    r->useProgram(&state);
    EXPECT_EQ(r->getCurrentState(), &state);
    // Starts at -1 so that a query that wrote nothing can't pass for program 0.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0) << "recording sends nothing";
    EXPECT_TRUE(r->useProgram());
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), stencil->getGLProgram());
    // The renderer holds a pointer to the local `state`, so it must be dropped before the test
    // returns and `state` goes away.
    r->useProgram(nullptr);
    EXPECT_FALSE(r->useProgram());
    ZIR::GL::get().returnState(ZIR::RESTORE_ALL);
    glUseProgram(GLuint(before));
}

// The parameter chooses the target's depth storage: false for depth and stencil packed together,
// true for separate buffers.
class DepthOrder : public RendererPixels, public ::testing::WithParamInterface<bool> {};

TEST_P(DepthOrder, LargerDepthDrawsOverSmallerWhateverTheOrder) {
    // Must come before any player is made, as the choice applies when a target is created; the
    // usesSeparateDepth() check further down confirms that it took effect.
    ZIR::RenderTexture::forceSeparateDepth(GetParam());
    Animation a = zirtest::canvas(32);
    a.palette = {RGBA(255, 0, 0, 255), RGBA(0, 0, 255, 255)};
    a.polygons.push_back(rectangle(0, 0, 32 * T, 32 * T));
    // Red at depth 1001, drawn first; blue at 1000 drawn later, and adjacent depths must resolve
    // with the 16-bit fallback too. Then 40000 (carried negative) over both.
    a.polygons.push_back(rectangle(0, 0, 16 * T, 32 * T));
    // The second argument of polygonAt is counted down from the program's depth: 1001 - 0 for red,
    // 1001 - 1 = 1000 for blue. At (24, 16) these two meet and red must win. At (8, 16) the blue
    // of 40000 lies on top; compared as a signed 16-bit number it would be -25536 and lose to the
    // red.
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(1001).matrix(0).color(0).polygonAt(0, 0).color(1)
                                                       .polygonAt(0, 1)),
                                     Layer::render(RenderProgram(40000).matrix(0).color(1).polygonAt(1, 0))}));
    if (GetParam()) {
        // Drivers may refuse separate depth and stencil buffers; the target then cannot be made.
        ZIR::Player* probe = ZIR::Player::create(save(a, "probe.zir"), 0.5f);
        if (!probe) GTEST_SKIP() << "separate 16-bit depth and 8-bit stencil buffers unsupported here";
    }
    int w = 0;
    ZIR::Player* p = nullptr;
    auto px = render(a, &w, nullptr, &p);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dynamic_cast<ZIR::Renderer*>(p->getCore()->getRenderer())->getTexture()->usesSeparateDepth(), GetParam());
    EXPECT_PX(at(px, w, 24, 16), 255, 0, 0, 255, 1);
    EXPECT_PX(at(px, w, 8, 16), 0, 0, 255, 255, 1);
}

INSTANTIATE_TEST_SUITE_P(PackedAndSeparate, DepthOrder, ::testing::Bool());

// Both polygons use palette entry 0, so "night" turns the whole frame from red to blue. The
// changes add up: hiding the hat must keep the night palette. The hat's half must then read
// exactly empty, which shows that the target is cleared before the new frame and not drawn over
// the old one.
TEST_F(RendererPixels, PalettesAndVisibilitySetsChangeTheFrame) {
    Animation a = zirtest::canvas(32);
    a.palette = {RGBA(255, 0, 0, 255)};
    a.palettes.push_back({"night", {RGBA(0, 0, 255, 255)}});
    a.polygons.push_back(rectangle(0, 0, 16 * T, 32 * T));
    a.polygons.push_back(rectangle(16 * T, 0, 16 * T, 32 * T));
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(0).polygon(0)),
                                     Layer::named("hat", {Layer::render(RenderProgram(10).matrix(0).color(0).polygon(1))})}));
    a.visibilitySets.push_back({"noHat", {{"hat", false}}});
    int w = 0, h = 0;
    ZIR::Player* p = nullptr;
    auto px = render(a, &w, nullptr, &p);
    EXPECT_PX(at(px, w, 24, 16), 255, 0, 0, 255, 1);
    p->setColorPalette("night");
    px = zirtest::readTarget(p, &w, &h);
    EXPECT_PX(at(px, w, 8, 16), 0, 0, 255, 255, 1);
    p->setVisibilitySet("noHat");
    px = zirtest::readTarget(p, &w, &h);
    EXPECT_PX(at(px, w, 8, 16), 0, 0, 255, 255, 1);
    EXPECT_PX(at(px, w, 24, 16), 0, 0, 0, 0, 0);
}

// Three polygons in alternating colours still make one draw call, because the colour travels with
// each vertex and a change of colour needs no new batch.
TEST_F(RendererPixels, BatchingJoinsPolygonsAndBreaksOnlyWhereItMust) {
    Animation a = zirtest::canvas(32);
    a.palette = {RGBA(255, 0, 0, 255), RGBA(0, 255, 0, 255)};
    a.polygons.push_back(rectangle(0, 0, 8 * T, 8 * T));
    a.frames.push_back(Layer::group({Layer::render(RenderProgram(10).matrix(0).color(0).polygon(0).color(1).polygon(0)
                                                       .color(0).polygon(0))}));
    ZIR::Player* p = nullptr;
    render(a, nullptr, nullptr, &p);
    auto* r = dynamic_cast<ZIR::Renderer*>(p->getCore()->getRenderer());
    EXPECT_EQ(r->getDrawCalls(), 1u);
}

// Runs the buffer alone, with a callback in place of the renderer. The callback is handed over
// before the buffer exists, so it reaches the buffer through `self`, which must be set before the
// first push that could flush.
TEST(DrawBuffer, JoinsStripsWithTwoRepeatedVerticesAndFlushesBeforeTheTwentiethMatrix) {
    int flushes = 0;
    ZIR::DrawBuffer* self = nullptr;
    std::vector<uint32_t> matricesAtFlush;
    ZIR::DrawBuffer buffer([&] {
        ++flushes;
        // Noted before reset(), which changes the count.
        matricesAtFlush.push_back(self->getMatrixCount());
        self->reset();
    });
    self = &buffer;
    const ZIR::sVec2 quad[4] = {{0, 0}, {0, 10}, {10, 0}, {10, 10}};
    buffer.pushMatrix(ZIR::mat4());
    buffer.pushVertexData(quad, 4, ZIR::RGBA(1, 2, 3, 4), ZIR::FrameRenderer::RUNNING_DEPTH);
    buffer.pushVertexData(quad, 4, ZIR::RGBA(1, 2, 3, 4), 0xFFFF - 5);
    // 4 + 2 + 4: vertices 0-3 are the first quad, 4 and 5 the repeated points, 6-9 the second
    // quad. The repeats yield only triangles without area, so nothing is drawn between the two
    // quads.
    EXPECT_EQ(buffer.getVertexCount(), 10u);
    EXPECT_EQ(buffer.getVertices()[4].x, 10);  // copy of the last vertex
    EXPECT_EQ(buffer.getVertices()[5].x, 0);   // the next polygon's first point
    EXPECT_EQ(uint16_t(buffer.getVertices()[0].depth), 0);
    EXPECT_EQ(uint16_t(buffer.getVertices()[9].depth), 0xFFFF - 5);
    // The running depth starts at 0 and counts down, so one step wraps to 0xFFFF. The second quad
    // brought its own depth, 65530, and left the running one alone.
    EXPECT_EQ(buffer.getDepth(), 0xFFFF);  // the running depth stepped once
    ZIR::mat4 last;
    // With the matrix pushed at the start this makes 20 in all, one more than a batch may hold, so
    // exactly one flush falls within the loop. Element 12 serves as a tag: reading it back after
    // every push shows that the newest matrix survives the flush as well.
    for (int i = 0; i < 19; ++i) {
        last.m[12] = float(i);
        buffer.pushMatrix(last);
        EXPECT_EQ(buffer.getLastMatrix().m[12], float(i));
    }
    EXPECT_EQ(flushes, 1);
    EXPECT_LE(matricesAtFlush[0], 19u);
    buffer.render();
    // The count is 1 and not 0 after a flush: polygons that follow without a new matrix still need
    // the last one, here the one tagged 18.
    EXPECT_EQ(buffer.getMatrixCount(), 1u);
    EXPECT_EQ(buffer.getLastMatrix().m[12], 18.0f) << "the last matrix carries over into the next batch";
}

TEST(GLConventions, DepthUsesTheWholeRangeAndTheScrambleTableIsOneToOne) {
    EXPECT_EQ(ZIR::windowDepth(0), 0.0);
    EXPECT_EQ(ZIR::windowDepth(65535), 1.0);
    // A 16-bit depth buffer keeps every step apart.
    for (uint32_t d = 0; d <= 65535; d += 257) {
        EXPECT_EQ(uint32_t(ZIR::windowDepth(uint16_t(d)) * 65535.0 + 0.5), d);
    }
    bool seen[256] = {};
    // 256 inputs giving 256 different bytes use up every possible value, so the table has exactly
    // one way back, which the last check follows. The counter is an int, as a uint8_t would never
    // reach 256.
    for (int b = 0; b < 256; ++b) {
        const uint8_t s = ZIR::glpScramble(uint8_t(b));
        EXPECT_FALSE(seen[s]);
        seen[s] = true;
        EXPECT_EQ(ZIR::glpUnscramble(s), b);
    }
}

}  // namespace
