// The headless view (framebuffer, pixels, screenshots, context re-creation, scissor), the GL state
// cache, shader programs, program states, the program cache and the configuration.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Configuration.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerCustom.h"
#include "engine/FileUtils.h"
#include "engine/GLStateCache.h"
#include "engine/HeadlessGLView.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/ShaderProgram.h"
#include "engine/Texture2D.h"
#include "support_gl.h"

using namespace engine;

namespace {

class GLViewTest : public gltest::RenderTest {};

TEST_F(GLViewTest, DefaultFramebufferIsAnFboWithDepthAndStencil) {
    // The frame is drawn into a framebuffer object of the view's own, so the name must differ from
    // 0, which GL reserves for the window system's framebuffer.
    GLuint fbo = view()->getDefaultFramebuffer();
    EXPECT_NE(fbo, 0u);
    EXPECT_TRUE(view()->isOpenGLReady());
    // The bit-depth queries below describe whichever framebuffer is bound, so the view's own has
    // to be bound before they are made.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint depth = 0, stencil = 0, red = 0, alpha = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(stencil, 8);
    EXPECT_EQ(red, 8);
    EXPECT_EQ(alpha, 8);
}

TEST_F(GLViewTest, ReadPixelsClipsToTheFrameAndRunsTopToBottom) {
    auto* layer = LayerColor::create(Color4B(255, 0, 0, 255), 1366, 10);  // bottom strip
    scene()->addChild(layer);
    renderFrame();
    // The rectangle starts 5 pixels left of and below the frame. Clipping keeps x from 0 to 10 and
    // y from 0 to 25, which gives a 10 x 25 picture.
    Image* strip = view()->readPixels(Rect(-5, -5, 15, 30));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getWidth(), 10);
    EXPECT_EQ(strip->getHeight(), 25);
    // The last row is the frame's bottom row.
    EXPECT_PIXEL_NEAR(gltest::imagePixel(strip, 0, 24), Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(gltest::imagePixel(strip, 0, 0), Color4B(0, 0, 0, 255), 0);
    strip->release();
    // A rectangle wholly outside the 1366-wide frame and one with no width both give null, not an
    // empty picture, so callers have to check the result before they use it.
    EXPECT_EQ(view()->readPixels(Rect(2000, 0, 10, 10)), nullptr);
    EXPECT_EQ(view()->readPixels(Rect(0, 0, 0, 10)), nullptr);
}

TEST_F(GLViewTest, ScreenshotWritesThePicture) {
    scene()->addChild(LayerColor::create(Color4B(10, 200, 30, 255), 100, 100));
    renderFrame();
    std::string path = driver()->writablePath() + "screen.png";
    ASSERT_TRUE(driver()->screenshot(path));
    Image img;
    ASSERT_TRUE(img.initWithImageFile(path));
    EXPECT_EQ(img.getWidth(), 1366);
    EXPECT_EQ(img.getHeight(), 768);
    EXPECT_PIXEL_NEAR(gltest::imagePixel(&img, 50, 767 - 50), Color4B(10, 200, 30, 255), 0);
    EXPECT_PIXEL_NEAR(gltest::imagePixel(&img, 50, 0), Color4B(0, 0, 0, 255), 0);
    LogCapture capture;
    // The folders in this path do not exist. Saving reports false and does not create them.
    EXPECT_FALSE(view()->saveScreenshot(driver()->writablePath() + "no/such/dir/x.png"));
}

TEST_F(GLViewTest, ScissorInDesignPointsClipsDrawing) {
    view()->setScissorInPoints(10.5f, 10.5f, 20, 20);
    EXPECT_EQ(view()->getScissorRect(), Rect(10.5f, 10.5f, 20, 20));
    // The frame equals the design size here, so the scale is 1 and the offset 0. The edges round
    // outward: floor(10.5) = 10 and ceil(30.5) = 31, hence a width of 21.
    EXPECT_EQ(view()->getScissorPixels(), Rect(10, 10, 21, 21));
    GLint box[4];
    // The box reaches GL as soon as it is set, even though the scissor test is not switched on
    // until further down.
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[2], 21);
    view()->setScissorEnabled(true);
    EXPECT_TRUE(view()->isScissorEnabled());
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    view()->setScissorEnabled(false);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(GLViewTest, OtherFrameSizesScaleTheDesign) {
    options.frameSize = Size(683, 384);
    // The frame size is chosen before SetUp runs, so the fixture is taken down and built again by
    // hand. gtest's own TearDown later closes this second set-up.
    TearDown();
    SetUp();
    // A skip inside a SetUp called by hand returns from SetUp alone, so the test body has to stop
    // itself before it touches the view.
    if (IsSkipped()) return;
    // The scale is 683 / 1366 = 0.5, so the layer covers 341.5 x 192 pixels. The samples at (340,
    // 190) and (343, 194) sit just inside and just outside that corner, clear of the half-covered
    // column.
    scene()->addChild(LayerColor::create(Color4B(255, 255, 255, 255), 683, 384));  // lower-left quarter
    renderFrame();
    EXPECT_PIXEL_NEAR(pixel(10, 10), Color4B(255, 255, 255, 255), 0);
    EXPECT_PIXEL_NEAR(pixel(340, 190), Color4B(255, 255, 255, 255), 0);
    EXPECT_PIXEL_NEAR(pixel(343, 194), Color4B(0, 0, 0, 255), 0);
}

TEST_F(GLViewTest, RecreateContextReloadsRebuildsAndAnnounces) {
    int events = 0;
    // The lambda counts into a local variable by reference, so the listener must be removed before
    // this test returns.
    auto* listener = EventListenerCustom::create("event_renderer_recreated", [&](EventCustom*) { ++events; });
    runner()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    scene()->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 100, 100));
    renderFrame();
    GLuint oldProgram = ProgramCache::getInstance()->getProgram(SHADER_POSITION_COLOR)->getProgram();
    ASSERT_TRUE(view()->recreateContext());
    // The count is already 1 when recreateContext returns: the event is sent during the call, not
    // on a later frame.
    EXPECT_EQ(events, 1);
    // The program is looked up again by key, because a GL name taken before the call belongs to
    // the old context.
    EXPECT_TRUE(glIsProgram(ProgramCache::getInstance()->getProgram(SHADER_POSITION_COLOR)->getProgram()));
    (void)oldProgram;
    // The layer made before the call is drawn again as it is. The scene does not have to be
    // rebuilt after a context change.
    renderFrame();
    EXPECT_PIXEL_NEAR(pixel(50, 50), Color4B(0, 0, 255, 255), 0);
    runner()->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(GLViewTest, TheGeometryOnlyViewHasNoPixels) {
    // A GLView made directly has geometry but no GL context. Reading pixels gives null and
    // recreating the context gives false, while the scissor flag is still kept as plain state.
    RefPtr<GLView> plain = RefPtr<GLView>::adopt(new GLView());
    LogCapture capture;
    EXPECT_FALSE(plain->isOpenGLReady());
    EXPECT_EQ(plain->readPixels(Rect(0, 0, 1, 1)), nullptr);
    EXPECT_FALSE(plain->recreateContext());
    plain->setScissorEnabled(true);
    EXPECT_TRUE(plain->isScissorEnabled());
}

// ---- state cache ----------------------------------------------------------------------------

class StateCacheTest : public gltest::RenderTest {
  protected:
    GLStateCache* cache() { return GLStateCache::getInstance(); }
};

TEST_F(StateCacheTest, BlendPairSwitchesGLBlend) {
    // The pair (ONE, ZERO) writes the source unchanged, the same as not blending, so the cache
    // turns GL_BLEND off for it. Any pair that uses the destination needs it on, as the next call
    // shows.
    cache()->blendFunc(GL_ONE, GL_ZERO);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    cache()->blendFunc(GL_SRC_ALPHA, GL_ONE);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_EQ(cache()->blendFunc(), BlendFunc::ADDITIVE);
    // The cache is one shared instance, so a blend pair left behind here could carry over into
    // later drawing.
    Renderer::restoreRestingState();
}

TEST_F(StateCacheTest, GettersQueryGLAfterInvalidate) {
    // These calls go straight to GL, behind the cache's back. Until invalidate is called the cache
    // may still answer with what it recorded earlier.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glActiveTexture(GL_TEXTURE3);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glEnableVertexAttribArray(5);
    cache()->invalidate();
    EXPECT_EQ(cache()->blendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_EQ(cache()->activeUnit(), 3u);
    EXPECT_EQ(cache()->boundTexture(3), tex);
    // Attribute 5 is bit 5 of the mask, value 32. The other bits are masked out because this test
    // does not set them.
    EXPECT_TRUE(cache()->enabledAttribs() & (1u << 5));
    // Blending off means the pair in effect is (ONE, ZERO).
    glDisable(GL_BLEND);
    // The getter above may have stored the earlier pair, so the cache must be invalidated again
    // before it can notice that blending went off.
    cache()->invalidate();
    EXPECT_EQ(cache()->blendFunc(), BlendFunc::DISABLE);
    glDisableVertexAttribArray(5);
    cache()->invalidate();
    // The cache is told about the deletion too: GL may hand the same name out again, and a stale
    // record would make binding the new texture look redundant.
    cache()->deleteTexture(tex);
    glDeleteTextures(1, &tex);
    Renderer::restoreRestingState();
}

TEST_F(StateCacheTest, SettersReachGLAndAdoptRecordsOnly) {
    GLuint tex[2];
    glGenTextures(2, tex);
    // Binding to unit 2 also leaves that unit active. The GL_TEXTURE_BINDING_2D query below relies
    // on this, since it reports the active unit alone.
    cache()->bindTexture2D(2, tex[0]);
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE2);
    EXPECT_EQ(static_cast<GLuint>(bound), tex[0]);

    // Bit n stands for attribute n, so 0b101 turns on 0 and 2 and leaves 1 off.
    cache()->enableVertexAttribs(0b101);
    GLint on = 0;
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    EXPECT_EQ(on, 1);
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    EXPECT_EQ(on, 0);
    // The mask is the whole wanted set, not an addition: 0b010 turns attribute 1 on and also turns
    // 0 and 2 off.
    cache()->enableVertexAttribs(0b010);
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(cache()->enabledAttribs(), 0b010u);

    // Foreign code bound tex[1] and reports it: the cache records without touching GL.
    glBindTexture(GL_TEXTURE_2D, tex[1]);
    cache()->adoptTexture(2, tex[1]);
    EXPECT_EQ(cache()->boundTexture(2), tex[1]);
    // No program with this name was created, so passing it to glUseProgram would be a GL error.
    // Adopting it works because the number is merely recorded.
    cache()->adoptProgram(12345);
    EXPECT_EQ(cache()->currentProgram(), 12345u);
    cache()->adoptBlendFunc(GL_ONE, GL_ONE);
    EXPECT_EQ(cache()->blendFunc(), (BlendFunc{GL_ONE, GL_ONE}));
    cache()->adoptEnabledAttribs(0);
    cache()->adoptActiveUnit(0);
    cache()->adoptVertexArray(0);
    // The adopted values need not match GL's real state, program 12345 least of all. Invalidate
    // makes the cache forget them before it is used for real work again.
    cache()->invalidate();
    cache()->deleteTexture(tex[0]);
    cache()->deleteTexture(tex[1]);
    glDeleteTextures(2, tex);
    Renderer::restoreRestingState();
}

// ---- programs -------------------------------------------------------------------------------

TEST_F(StateCacheTest, EveryBuiltInProgramLinksWithTheStandardNames) {
    const char* keys[] = {"pos_tex_color", "pos_tex_color_nomvp", "pos_tex", "pos_color", "pos_color_len_tex",
                          "pos_ucolor", "label_a8", "label_outline"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        ShaderProgram* p = ProgramCache::getInstance()->getProgram(key);
        // ASSERT leaves the test on a missing program, since the next line would dereference null.
        ASSERT_NE(p, nullptr);
        // With the position fixed at location 0 in these programs, vertex set-up can use that
        // number without asking the program, as the custom command further down does.
        EXPECT_EQ(p->getAttribLocation("a_position"), 0);
        std::string v, f;
        EXPECT_TRUE(ProgramCache::getBuiltInSources(key, &v, &f));
        EXPECT_NE(v.find("a_position"), std::string::npos);
    }
    ShaderProgram* ptc = ProgramCache::getInstance()->getProgram("pos_tex_color");
    EXPECT_EQ(ptc->getAttribLocation("a_color"), 1);
    EXPECT_EQ(ptc->getAttribLocation("a_texCoord"), 2);
    // Location 0 is valid, so the check is for at least 0. GL answers -1 for a name the linked
    // program does not have, as with u_mvpMatrix below.
    EXPECT_GE(ptc->getUniformLocation("u_pMatrix"), 0);
    EXPECT_GE(ptc->getUniformLocation("CC_Texture0"), 0);
    EXPECT_EQ(ptc->getUniformLocation("u_mvpMatrix"), -1);
    LogCapture capture;
    EXPECT_EQ(ProgramCache::getInstance()->getProgram("no_such_program"), nullptr);
    EXPECT_TRUE(capture.contains("no_such_program"));
}

TEST_F(StateCacheTest, CompileAndLinkFailuresLogAndReturnNull) {
    LogCapture capture;
    EXPECT_EQ(ShaderProgram::createWithSources("void main() { oops }", "void main() {}"), nullptr);
    EXPECT_TRUE(capture.contains("failed to compile"));
    // Clearing makes the next check see messages from the second attempt alone.
    capture.clear();
    // Varying mismatch: compiles, fails to link.
    const char* vert = "attribute vec4 a_position; varying float v_a; void main() { v_a = 1.0; gl_Position = a_position; }";
    const char* frag = "precision mediump float; varying vec3 v_a; void main() { gl_FragColor = vec4(v_a, 1.0); }";
    EXPECT_EQ(ShaderProgram::createWithSources(vert, frag), nullptr);
    EXPECT_TRUE(capture.contains("link failed"));
}

TEST_F(StateCacheTest, ProgramStateUniformsDrawAndMissingOnesAreIgnored) {
    // A full-screen fill with the pos_ucolor program through a custom command.
    ShaderProgram* program = ProgramCache::getInstance()->getProgram("pos_ucolor");
    RefPtr<ProgramState> state(ProgramState::create(program));
    state->setUniformVec4("u_color", Color4F(0, 1, 0, 1));
    // The program has no such uniform. The value must be dropped without disturbing the draw that
    // follows.
    state->setUniformFloat("u_notThere", 3);
    // The renderer is handed a pointer to this local command, and its lambda refers to the local
    // state. Both have to stay alive until render() returns.
    CustomCommand cmd;
    cmd.init(0);
    cmd.func = [&] {
        state->apply(Mat4::IDENTITY);
        // Four xyz corners in strip order: (0,0), (100,0), (0,100), (100,100). With the identity
        // matrix they cover pixels 0 to 100, so x = 50 is green and x = 150 stays black.
        const float quad[] = {0, 0, 0, 100, 0, 0, 0, 100, 0, 100, 100, 0};
        GLStateCache::getInstance()->enableVertexAttribs(1);
        // The pointer is to client memory, which GL reads at draw time, so the array must live
        // until glDrawArrays has run.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, quad);
        GLStateCache::getInstance()->blendFunc(BlendFunc::DISABLE);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    renderer()->beginFrame();
    renderer()->addCommand(&cmd);
    renderer()->render();
    EXPECT_PIXEL_NEAR(pixel(50, 50), Color4B(0, 255, 0, 255), 0);
    EXPECT_PIXEL_NEAR(pixel(150, 50), Color4B(0, 0, 0, 255), 0);
    // One shared default per program.
    EXPECT_EQ(ProgramState::getOrCreateWithProgram(program), ProgramState::getOrCreateWithProgram(program));
    // The shared default is a different object from one made with create, so uniforms set on the
    // private state do not reach other users of the program.
    EXPECT_NE(ProgramState::getOrCreateWithProgram(program), state.get());
    EXPECT_EQ(ProgramState::create(nullptr), nullptr);
}

TEST_F(StateCacheTest, UniformTexturesTakeUnitsFromOneInOrderOfFirstUse) {
    const char* vert = "attribute vec4 a_position; uniform mat4 u_mvpMatrix; void main() { gl_Position = u_mvpMatrix * a_position; }";
    const char* frag =
        "precision mediump float; uniform sampler2D u_a; uniform sampler2D u_b;"
        "void main() { gl_FragColor = texture2D(u_a, vec2(0.5)) + texture2D(u_b, vec2(0.5)); }";
    RefPtr<ShaderProgram> program(ShaderProgram::createWithSources(vert, frag));
    ASSERT_NE(program.get(), nullptr);
    const unsigned char red[] = {255, 0, 0, 255}, blue[] = {0, 0, 255, 255};
    RefPtr<Texture2D> ta = RefPtr<Texture2D>::adopt(new Texture2D());
    RefPtr<Texture2D> tb = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(ta->initWithData(red, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    ASSERT_TRUE(tb->initWithData(blue, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    RefPtr<ProgramState> state(ProgramState::create(program.get()));
    // The order of these two calls decides the units: u_a is set first and gets unit 1, then u_b
    // gets unit 2. Unit 0 is left out.
    state->setUniformTexture("u_a", ta.get());
    state->setUniformTexture("u_b", tb.get());
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(GLStateCache::getInstance()->boundTexture(1), ta->getName());
    EXPECT_EQ(GLStateCache::getInstance()->boundTexture(2), tb->getName());
    GLint unit = -1;
    // This reads the sampler's value back from GL, which shows that the shader was told the unit
    // and not just that the texture was bound there.
    glGetUniformiv(program->getProgram(), program->getUniformLocation("u_b"), &unit);
    EXPECT_EQ(unit, 2);
    Renderer::restoreRestingState();
}

TEST_F(StateCacheTest, ConfigurationReportsTheContext) {
    Configuration* c = Configuration::getInstance();
    EXPECT_GE(c->getMaxTextureSize(), 2048);
    EXPECT_TRUE(c->supportsNPOT());
    EXPECT_TRUE(c->supportsPackedDepthStencil());
    EXPECT_EQ(c->supportsShareableVAO(), GLStateCache::getInstance()->hasVAO());
    EXPECT_FALSE(c->checkForGLExtension("GL_no_such_extension"));
    EXPECT_FALSE(c->checkForGLExtension(""));
}

}  // namespace
