// The renderer: queue order, batching, custom and group commands, blend functions, the GL resting
// state after a frame and around scheduled updates, and the statistics overlay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GLStateCache.h"
#include "engine/Camera.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/RenderCommand.h"
#include "engine/Renderer.h"
#include "engine/StatsOverlay.h"
#include "engine/Texture2D.h"
#include "support_gl.h"

using namespace engine;

namespace {

// A node drawing one quad of its content size with a chosen texture, state and blend function.
class QuadNode : public Node {
  public:
    // Texture and state are kept as plain pointers without a retain, so both must outlive the
    // node's last draw. The node itself comes back autoreleased and survives by being added to a
    // parent.
    static QuadNode* create(Texture2D* texture, const Color4B& color, const Rect& rect) {
        auto* n = new QuadNode();
        n->init();
        n->_texture = texture;
        n->_state = ProgramState::getOrCreateWithProgram(
            ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE_COLOR));
        n->setPosition(rect.origin);
        n->setContentSize(rect.size);
        n->_color = color;
        n->autorelease();
        return n;
    }
    void setBlend(const BlendFunc& b) { _blend = b; }
    void setState(ProgramState* s) { _state = s; }
    // Corners are given in node space and the transform is handed to the command. The v coordinate
    // is 1 at the bottom and 0 at the top, so the first row of the texture data lands at the upper
    // edge. The quad and the command are members because the queue keeps their addresses and reads
    // them after this call has returned.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override {
        const float w = _contentSize.width, h = _contentSize.height;
        _quad.bl = {Vec3(0, 0, 0), _color, Tex2F(0, 1)};
        _quad.br = {Vec3(w, 0, 0), _color, Tex2F(1, 1)};
        _quad.tl = {Vec3(0, h, 0), _color, Tex2F(0, 0)};
        _quad.tr = {Vec3(w, h, 0), _color, Tex2F(1, 0)};
        _command.init(_globalZOrder, _texture, _state, _blend, &_quad, 1, transform, flags);
        renderer->addCommand(&_command);
    }

  private:
    Texture2D* _texture = nullptr;
    ProgramState* _state = nullptr;
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
    Color4B _color;
    V3F_C4B_T2F_Quad _quad;
    QuadCommand _command;
};

// A node queueing a custom command.
class CustomNode : public Node {
  public:
    static CustomNode* create(std::function<void()> fn) {
        auto* n = new CustomNode();
        n->init();
        n->_fn = std::move(fn);
        n->autorelease();
        return n;
    }
    // The function is copied into the command on each draw, and the command is a member so that
    // its address stays good until the queue is rendered.
    void draw(Renderer* renderer, const Mat4&, uint32_t) override {
        _command.init(_globalZOrder);
        _command.func = _fn;
        renderer->addCommand(&_command);
    }

  private:
    std::function<void()> _fn;
    CustomCommand _command;
};

// Owns two textures with identical pixels, so a batch that breaks between them breaks because of
// the texture object and not because of its contents.
class RenderTestBase : public gltest::RenderTest {
  protected:
    void SetUp() override {
        gltest::RenderTest::SetUp();
        // A skipped set-up goes no further, so no texture is made; the pointers then stay null,
        // which is why TearDown tests them.
        if (IsSkipped()) return;
        white = makeTexture(Color4B(255, 255, 255, 255));
        other = makeTexture(Color4B(255, 255, 255, 255));
    }
    void TearDown() override {
        // The textures go before the base fixture is torn down, since deleting them may still need
        // what that fixture set up.
        if (white) white->release();
        if (other) other->release();
        gltest::RenderTest::TearDown();
    }
    // Hands the caller the reference made by new, with no autorelease, so the caller has to
    // release it. The data is 2 x 2 pixels of 4 bytes, 16 bytes in all.
    Texture2D* makeTexture(const Color4B& c) {
        std::vector<unsigned char> px;
        for (int i = 0; i < 4; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
        auto* t = new Texture2D();
        EXPECT_TRUE(t->initWithData(px.data(), px.size(), Texture2D::PixelFormat::RGBA8888, 2, 2, Size(2, 2)));
        return t;
    }
    // Reads one frame pixel now (inside a custom command: what has been drawn so far).
    static Color4B glPixel(int x, int y) {
        // Starts from zeros, so a read that fails gives transparent black and not stack contents.
        // The read is from the framebuffer bound at that moment, with y counted up from the
        // bottom.
        unsigned char p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return Color4B(p[0], p[1], p[2], p[3]);
    }
    Texture2D* white = nullptr;
    Texture2D* other = nullptr;
};

class RendererTest : public RenderTestBase {};

// ---- order ----------------------------------------------------------------------------------

TEST_F(RendererTest, QueueOrderIsNegativeAscendingZeroInInsertionOrderPositiveAscending) {
    std::vector<std::string> log;
    struct Entry {
        float order;
        const char* name;
    };
    // Orders 0 and 2 occur more than once, so the result also shows that equal orders keep their
    // insertion order: a0, b0, c0 and p2, q2.
    const Entry entries[] = {{0, "a0"}, {5, "p5"}, {-3, "n3"}, {0, "b0"}, {-10, "n10"}, {2, "p2"}, {0, "c0"}, {2, "q2"}};
    // Commands are allocated one by one because the renderer keeps their addresses; held by value,
    // they would move when the vector grows.
    std::vector<std::unique_ptr<CustomCommand>> commands;
    for (const Entry& e : entries) {
        commands.emplace_back(new CustomCommand());
        commands.back()->init(e.order);
        // The lambda captures this string by value, as it runs in render() after the loop variable
        // is gone.
        std::string name = e.name;
        commands.back()->func = [&log, name] { log.push_back(name); };
        renderer()->addCommand(commands.back().get());
    }
    renderer()->render();
    EXPECT_EQ(log, (std::vector<std::string>{"n10", "n3", "a0", "b0", "c0", "p2", "q2", "p5"}));
    // The queues are empty afterwards.
    log.clear();
    // Nothing was added since the last render, so an entry in the log could come only from a
    // command left over in a queue.
    renderer()->render();
    EXPECT_TRUE(log.empty());
}

TEST_F(RendererTest, GlobalZOfNodesOrdersTheirDrawing) {
    // Later in the tree but lower global z: drawn first, so covered.
    auto* green = QuadNode::create(white, Color4B(0, 255, 0, 255), Rect(0, 0, 100, 100));
    auto* red = QuadNode::create(white, Color4B(255, 0, 0, 255), Rect(0, 0, 100, 100));
    red->setGlobalZOrder(-1);
    scene()->addChild(green);
    scene()->addChild(red);
    renderFrame();
    EXPECT_PIXEL_NEAR(pixel(50, 50), Color4B(0, 255, 0, 255), 0);
    // From -1 to 1 the red quad moves from before the zero queue to after it, so it now covers
    // green although the tree is unchanged.
    red->setGlobalZOrder(1);
    renderFrame();
    EXPECT_PIXEL_NEAR(pixel(50, 50), Color4B(255, 0, 0, 255), 0);
}

TEST_F(RendererTest, CustomCommandRunsBetweenTheDrawsQueuedAroundIt) {
    Color4B seen;
    scene()->addChild(QuadNode::create(white, Color4B(255, 0, 0, 255), Rect(0, 0, 100, 100)));
    scene()->addChild(CustomNode::create([&seen] { seen = glPixel(50, 50); }));
    scene()->addChild(QuadNode::create(white, Color4B(0, 0, 255, 255), Rect(0, 0, 100, 100)));
    renderFrame();
    // The red quad must have reached GL before the custom command ran, so a batch still being
    // gathered has to be flushed first. Blue, queued later, must not be there yet.
    EXPECT_PIXEL_NEAR(seen, Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(pixel(50, 50), Color4B(0, 0, 255, 255), 0);
    // Two draws: the custom command broke the batch.
    EXPECT_EQ(renderer()->getDrawnBatches(), 2u);
}

TEST_F(RendererTest, GroupRunsItsNestedQueueAtItsPlace) {
    std::vector<std::string> log;
    CustomCommand a, b, g1, g2, g3;
    GroupCommand group;
    a.init(0);
    a.func = [&] { log.push_back("a"); };
    b.init(0);
    b.func = [&] { log.push_back("b"); };
    g1.init(0);
    g1.func = [&] { log.push_back("g1"); };
    // Lower than g1 and g3, so g2 runs first inside the group although it is added second. The
    // order counts within the group's own queue: g2 still runs after a, which has order 0 in the
    // main queue.
    g2.init(-1);
    g2.func = [&] { log.push_back("g2"); };
    g3.init(0);
    g3.func = [&] { log.push_back("g3"); };
    group.init(0);
    renderer()->addCommand(&a);
    renderer()->addCommand(&group);
    // From here until popGroup, addCommand without a queue ID goes to the group's queue. The group
    // command itself was added before the push, so it sits in the main queue.
    renderer()->pushGroup(group.getRenderQueueID());
    renderer()->addCommand(&g1);
    renderer()->addCommand(&g2);
    EXPECT_EQ(renderer()->getCurrentRenderQueueID(), group.getRenderQueueID());
    renderer()->popGroup();
    renderer()->addCommand(&b);
    // An explicit queue ID reaches the group's queue even though the group has been popped and b
    // has been added since.
    renderer()->addCommand(&g3, group.getRenderQueueID());
    renderer()->render();
    // The main queue holds a, group, b. On reaching the group its queue is run whole, g2 at -1 and
    // then g1 and g3 at 0, before b gets its turn.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "g2", "g1", "g3", "b"}));
}

TEST_F(RendererTest, PoppingTheMainQueueIsRefused) {
    LogCapture capture;
    // No group has been pushed, so the main queue, ID 0, is the current one and has to stay so;
    // without it later commands would have no queue to go to.
    renderer()->popGroup();
    EXPECT_TRUE(capture.contains("main queue"));
    EXPECT_EQ(renderer()->getCurrentRenderQueueID(), 0);
}

// ---- batching -------------------------------------------------------------------------------

TEST_F(RendererTest, ConsecutiveQuadsOfOneMaterialAreOneDraw) {
    for (int i = 0; i < 5; ++i)
        scene()->addChild(QuadNode::create(white, Color4B(255, 255, 255, 255), Rect(i * 20.0f, 0, 10, 10)));
    renderFrame();
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
    // Five quads of four corners make 20 vertices; the two triangles of a quad share corners
    // through indices.
    EXPECT_EQ(renderer()->getDrawnVertices(), 20u);
    // Every quad landed where it belongs (CPU transform at submit).
    for (int i = 0; i < 5; ++i) EXPECT_PIXEL_NEAR(pixel(i * 20 + 5, 5), Color4B(255, 255, 255, 255), 0);
    // Quad 0 spans x 0 to 10 and quad 1 spans 20 to 30, so x = 15 lies in a gap and shows the
    // black clear.
    EXPECT_PIXEL_NEAR(pixel(15, 5), Color4B(0, 0, 0, 255), 0);
}

TEST_F(RendererTest, AChangeOfTextureProgramStateOrBlendBreaksTheBatch) {
    // The draws of one frame by itself (a frame like the last one keeps its pixels and draws nothing).
    renderer()->setFrameReuseEnabled(false);
    enum class Change { NONE, TEXTURE, STATE, SHARED_STATE, BLEND, LAYER_BETWEEN };
    struct Case {
        const char* name;
        Change change;
        size_t batches;
    };
    // A middle item that differs gives three draws, as the first and last quads match each other
    // but are not neighbours. One that matches leaves a single draw.
    const Case cases[] = {
        {"none", Change::NONE, 1},          {"texture", Change::TEXTURE, 3},
        {"own state", Change::STATE, 3},    {"shared default state", Change::SHARED_STATE, 1},
        {"blend", Change::BLEND, 3},        {"other program between", Change::LAYER_BETWEEN, 3},
    };
    ShaderProgram* program = ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE_COLOR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quads left from the case before would add to the batch count.
        scene()->removeAllChildren();
        scene()->addChild(QuadNode::create(white, Color4B(255, 255, 255, 255), Rect(0, 0, 10, 10)));
        auto* middle = QuadNode::create(white, Color4B(255, 255, 255, 255), Rect(20, 0, 10, 10));
        // The node does not retain its state, so this reference keeps the state alive until the
        // frame has been rendered. It is a separate object for the same program, which is what has
        // to break the batch.
        RefPtr<ProgramState> own(ProgramState::create(program));
        switch (c.change) {
            case Change::TEXTURE:
                // The quad made above is dropped here without being added; it was autoreleased, so
                // nothing needs to be freed by hand.
                middle = QuadNode::create(other, Color4B(255, 255, 255, 255), Rect(20, 0, 10, 10));
                break;
            case Change::STATE:
                middle->setState(own.get());
                break;
            case Change::SHARED_STATE:
                // This is the state QuadNode::create already chose, so setting it changes nothing
                // and the three quads stay in one batch.
                middle->setState(ProgramState::getOrCreateWithProgram(program));
                break;
            case Change::BLEND:
                middle->setBlend(BlendFunc::ADDITIVE);
                break;
            default:
                break;
        }
        if (c.change == Change::LAYER_BETWEEN)
            scene()->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 5, 5));
        else
            scene()->addChild(middle);
        scene()->addChild(QuadNode::create(white, Color4B(255, 255, 255, 255), Rect(40, 0, 10, 10)));
        renderFrame();
        EXPECT_EQ(renderer()->getDrawnBatches(), c.batches);
    }
}

TEST_F(RendererTest, ColourLayersOfOneBlendBatchTogether) {
    for (int i = 0; i < 4; ++i) {
        auto* l = LayerColor::create(Color4B(0, 255, 0, 255), 10, 10);
        l->setPosition(i * 20.0f, 0);
        scene()->addChild(l);
    }
    renderFrame();
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
    // Four layers of four corners each give 16 vertices; the differing positions do not split the
    // batch, since vertices are transformed before they are submitted.
    EXPECT_EQ(renderer()->getDrawnVertices(), 16u);
}

TEST_F(RendererTest, LargeBatchesAreSplit) {
    // Ten quads more than a vertex buffer holds: VBO_SIZE / 4 quads fill it with VBO_SIZE
    // vertices, and the 40 vertices left over need a second draw.
    std::vector<V3F_C4B_T2F_Quad> quads(Renderer::VBO_SIZE / 4 + 10);
    for (auto& q : quads) {
        q.bl = {Vec3(0, 0, 0), Color4B(255, 255, 255, 255), Tex2F(0, 0)};
        q.br = {Vec3(1, 0, 0), Color4B(255, 255, 255, 255), Tex2F(1, 0)};
        q.tl = {Vec3(0, 1, 0), Color4B(255, 255, 255, 255), Tex2F(0, 1)};
        q.tr = {Vec3(1, 1, 0), Color4B(255, 255, 255, 255), Tex2F(1, 1)};
    }
    // The command refers to the quads by pointer, so both it and the vector have to live until
    // render() returns.
    QuadCommand cmd;
    cmd.init(0, white, ProgramState::getOrCreateWithProgram(ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE_COLOR)),
             BlendFunc::ALPHA_PREMULTIPLIED, quads.data(), quads.size(), Mat4::IDENTITY);
    renderer()->addCommand(&cmd);
    renderer()->render();
    EXPECT_EQ(renderer()->getDrawnBatches(), 2u);
    EXPECT_EQ(renderer()->getDrawnVertices(), quads.size() * 4);
}

TEST_F(RendererTest, TrianglesWithOutOfRangeIndicesDoNotReadPastTheirVertices) {
    V3F_C4B_T2F verts[3] = {{Vec3(0, 0, 0), Color4B(255, 0, 0, 255), Tex2F()},
                            {Vec3(100, 0, 0), Color4B(255, 0, 0, 255), Tex2F()},
                            {Vec3(0, 100, 0), Color4B(255, 0, 0, 255), Tex2F()}};
    // With three vertices the valid indices are 0 to 2, so 900 points far beyond the array.
    unsigned short indices[3] = {0, 1, 900};
    Triangles t;
    t.verts = verts;
    t.indices = indices;
    t.vertCount = 3;
    t.indexCount = 3;
    TrianglesCommand cmd;
    cmd.init(0, 0u, ProgramState::getOrCreateWithProgram(ProgramCache::getInstance()->getProgram(SHADER_POSITION_COLOR)),
             BlendFunc::DISABLE, t, Mat4::IDENTITY);
    renderer()->addCommand(&cmd);
    renderer()->render();
    // The command is still counted as one draw; a bad index does not make the renderer drop the
    // whole command.
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
}

// ---- blending -------------------------------------------------------------------------------

TEST_F(RendererTest, BlendFunctionsOnPixels) {
    struct Case {
        const char* name;
        BlendFunc blend;
        Color4B expected;  // red at alpha 128 over opaque blue
    };
    // Alpha 128 is about 0.502. Non-premultiplied scales red to 255 x 0.502 = 128 and leaves blue
    // 255 x 0.498 = 127. Premultiplied takes red unscaled, giving 255 and 127. Additive scales red
    // to 128 and keeps blue at 255. Disabled replaces blue outright, and one, one adds both in
    // full.
    const Case cases[] = {
        {"non-premultiplied", BlendFunc::ALPHA_NON_PREMULTIPLIED, Color4B(128, 0, 127, 255)},
        {"premultiplied", BlendFunc::ALPHA_PREMULTIPLIED, Color4B(255, 0, 127, 255)},
        {"additive", BlendFunc::ADDITIVE, Color4B(128, 0, 255, 255)},
        {"disabled", BlendFunc::DISABLE, Color4B(255, 0, 0, 255)},
        {"one, one", BlendFunc{GL_ONE, GL_ONE}, Color4B(255, 0, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene()->removeAllChildren();
        scene()->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 100, 100));
        auto* top = LayerColor::create(Color4B(255, 0, 0, 128), 100, 100);
        top->setBlendFunc(c.blend);
        scene()->addChild(top);
        renderFrame();
        // A tolerance of 1 allows for rounding in the blend, as products such as 255 x 128 / 255
        // may be rounded differently by GL implementations.
        EXPECT_PIXEL_NEAR(gltest::rgb(pixel(50, 50)), c.expected, 1);
    }
}

// ---- resting state --------------------------------------------------------------------------

struct GLState {
    // Buffers, tests and masks start at values that expectResting rejects, such as -1 for a
    // binding and 1 for a test that should be off, so a query that writes nothing shows up as a
    // failure.
    GLint arrayBuffer = -1, elementBuffer = -1, vao = -1, framebuffer = -1;
    GLint viewport[4] = {};
    GLboolean depthTest = 1, depthMask = 1, stencilTest = 1, scissor = 1, cull = 1, blend = 0;
    GLint stencilMask = -1;
    GLboolean colorMask[4] = {};

    static GLState query() {
        GLState s;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
        // Without vertex array support there is no binding to query, so 0 stands for "none bound"
        // and the resting check passes.
        s.vao = 0;
        if (GLStateCache::getInstance()->hasVAO()) glGetIntegerv(GL_VERTEX_ARRAY_BINDING_OES, &s.vao);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.framebuffer);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &s.stencilMask);
        s.scissor = glIsEnabled(GL_SCISSOR_TEST);
        s.cull = glIsEnabled(GL_CULL_FACE);
        s.blend = glIsEnabled(GL_BLEND);
        glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
        return s;
    }
};

// Compares the real GL state with the state the renderer promises between frames, then checks that
// the cache agrees with GL. A cache that disagreed would skip calls that are needed, or trust a
// binding that is gone.
void expectResting(GLView* view) {
    GLState s = GLState::query();
    EXPECT_EQ(s.arrayBuffer, 0);
    EXPECT_EQ(s.elementBuffer, 0);
    EXPECT_EQ(s.vao, 0);
    EXPECT_EQ(static_cast<GLuint>(s.framebuffer), view->getDefaultFramebuffer());
    // The screen being a non-zero framebuffer matters to these tests: messUpGL binds 0, and a
    // renderer that failed to rebind the screen could not be told apart if the screen were 0 too.
    EXPECT_NE(s.framebuffer, 0) << "the headless screen is an FBO";
    const Rect& vp = view->getViewPortRect();
    EXPECT_EQ(s.viewport[0], static_cast<GLint>(vp.origin.x));
    EXPECT_EQ(s.viewport[2], static_cast<GLint>(vp.size.width));
    EXPECT_EQ(s.viewport[3], static_cast<GLint>(vp.size.height));
    EXPECT_FALSE(s.depthTest);
    EXPECT_FALSE(s.depthMask);
    EXPECT_FALSE(s.stencilTest);
    // Just the low eight bits are compared, enough for an 8-bit stencil buffer; GL may report the
    // higher bits either way.
    EXPECT_EQ(s.stencilMask & 0xFF, 0);
    EXPECT_FALSE(s.scissor);
    EXPECT_FALSE(s.cull);
    for (GLboolean c : s.colorMask) EXPECT_TRUE(c);
    BlendFunc cached = GLStateCache::getInstance()->blendFunc();
    // Disabled blending is cached as BlendFunc::DISABLE, so GL_BLEND must be on exactly when the
    // cached function is something else.
    EXPECT_EQ(s.blend == GL_TRUE, cached != BlendFunc::DISABLE);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(static_cast<GLuint>(program), GLStateCache::getInstance()->currentProgram());
}

// GL left in disorder by foreign code.
void messUpGL() {
    // These are raw GL calls that bypass GLStateCache, so afterwards the cached program, blend and
    // bindings no longer match GL. The renderer has to treat its cache as unknown after a custom
    // command.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_CULL_FACE);
    // With green and alpha masked off, later drawing and clearing would lose those channels if the
    // mask were not restored.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 10, 10);
    glUseProgram(0);
}

TEST_F(RendererTest, RestingStateAfterAFrame) {
    scene()->addChild(LayerColor::create(Color4B(255, 0, 0, 128), 100, 100));
    scene()->addChild(QuadNode::create(white, Color4B(255, 255, 255, 255), Rect(0, 0, 10, 10)));
    renderFrame();
    expectResting(view());
}

TEST_F(RendererTest, RestingStateAfterACustomCommandLeftGLInDisorder) {
    scene()->addChild(LayerColor::create(Color4B(255, 0, 0, 128), 100, 100));
    scene()->addChild(CustomNode::create(messUpGL));
    renderFrame();
    expectResting(view());
    // The next frame still draws correctly.
    renderFrame();
    // Red at alpha 128 over the black clear gives 128. A leftover 10 x 10 viewport, scissor test
    // or disabled blending would give some other value at (50, 50).
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(50, 50)), Color4B(128, 0, 0, 255), 1);
}

TEST_F(RendererTest, RestingStateHoldsWhileScheduledUpdatesRun) {
    // The disorder is made again in each frame, so an update that follows a frame sees whether the
    // renderer tidied up before handing control back.
    scene()->addChild(CustomNode::create(messUpGL));
    int checks = 0;
    scene()->schedule([&](float) {
        ++checks;
        expectResting(view());
        // Every cache item is known and agrees with GL.
        GLint unit = 0;
        // GL reports the unit as GL_TEXTURE0 + n while the cache keeps plain n, so the base is
        // subtracted before comparing.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        EXPECT_EQ(GLStateCache::getInstance()->activeUnit(), static_cast<GLuint>(unit - GL_TEXTURE0));
    }, "check");
    step(3);
    // Expectations inside the callback would pass unnoticed if it never ran, so the number of runs
    // is checked as well.
    EXPECT_GE(checks, 2);
}

// ---- frame prologue -------------------------------------------------------------------------

TEST_F(RendererTest, EachFrameStartsFromTheClearColour) {
    auto* layer = LayerColor::create(Color4B(255, 255, 255, 255), 100, 100);
    scene()->addChild(layer);
    renderFrame();
    EXPECT_PIXEL_NEAR(pixel(50, 50), Color4B(255, 255, 255, 255), 0);
    // With the layer gone nothing draws at (50, 50), so the white of the last frame would stay
    // there unless the frame is cleared.
    layer->removeFromParent();
    renderFrame();
    EXPECT_PIXEL_NEAR(pixel(50, 50), Color4B(0, 0, 0, 255), 0);
}

TEST_F(RendererTest, CameraOffsetShiftsThePicture) {
    scene()->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 10, 10));
    Camera* camera = scene()->getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    // Moving the camera 100 to the left moves the picture 100 to the right: the layer at x 0 to 10
    // appears at 100 to 110, so (105, 5) is red and (5, 5) is black.
    camera->setPosition(camera->getPosition() - Vec2(100, 0));
    renderFrame();
    EXPECT_PIXEL_NEAR(pixel(105, 5), Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(pixel(5, 5), Color4B(0, 0, 0, 255), 0);
}

// ---- statistics -----------------------------------------------------------------------------

TEST_F(RendererTest, StatisticsOverlayDrawsWithoutCountingItself) {
    // The red quads stand well away from the bottom left corner, because their red of 255 would
    // pass the "over 200" test that counts the overlay's ink below.
    for (int i = 0; i < 3; ++i)
        scene()->addChild(QuadNode::create(white, Color4B(255, 0, 0, 255), Rect(600 + i * 20.0f, 400, 10, 10)));
    runner()->setDisplayStats(true);
    step(40);
    // Three quads make one batch of 12 vertices. The overlay is drawn in the same frame, so
    // counting its own draws would raise both numbers.
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
    EXPECT_EQ(renderer()->getDrawnVertices(), 12u);
    ASSERT_NE(renderer()->getStatsOverlay(), nullptr);
    EXPECT_EQ(renderer()->getStatsOverlay()->getBatchesLine(), "1");
    EXPECT_EQ(renderer()->getStatsOverlay()->getVerticesLine(), "12");
    // Matches steps of 1/60 s: 0.01667 rounds to 0.017.
    EXPECT_EQ(renderer()->getStatsOverlay()->getFpsLine(), "60.0 / 0.017");
    // Ink at the bottom left of the visible rectangle.
    Image* frame = grab();
    size_t ink = 0;
    // Image rows run from the top, so the bottom 70 rows of a 768-row frame are 698 to 767.
    for (int y = 768 - 70; y < 768; ++y)
        for (int x = 0; x < 150; ++x) ink += gltest::imagePixel(frame, x, y).r > 200 ? 1 : 0;
    EXPECT_GT(ink, 50u);
    expectResting(view());

    // The same count with the overlay off shows that the ink came from the overlay and that it
    // leaves nothing behind.
    runner()->setDisplayStats(false);
    renderFrame();
    frame = grab();
    ink = 0;
    for (int y = 768 - 70; y < 768; ++y)
        for (int x = 0; x < 150; ++x) ink += gltest::imagePixel(frame, x, y).r > 200 ? 1 : 0;
    EXPECT_EQ(ink, 0u);
}

}  // namespace
