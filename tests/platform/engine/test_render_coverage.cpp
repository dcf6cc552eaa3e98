// The renderer leaves out work that cannot change the frame: every pixel comes out as when every
// command is drawn whole and everything is cleared, while hidden, transparent and overwritten
// drawing, the unseen colour clear and an unused depth and stencil clear are left out.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ClippingRectangleNode.h"
#include "engine/DrawNode.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/LayerDraw.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/RenderCommand.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/ShaderProgram.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "support_gl.h"

using namespace engine;

namespace {

// A picture of `w` x `h` from `texel(x, y)` (straight alpha, top row first).
Texture2D* picture(int w, int h, const std::function<Color4B(int, int)>& texel) {
    // The width is widened to size_t before multiplying, so the byte count is not worked out in
    // int. Each texel takes four bytes.
    std::vector<unsigned char> data(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color4B c = texel(x, y);
            unsigned char* p = &data[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    auto* image = new Image();
    EXPECT_TRUE(image->initWithRawData(data.data(), data.size(), w, h, true));
    auto* texture = new Texture2D();
    EXPECT_TRUE(texture->initWithImage(image));
    // The image is needed just for the upload and is released here. The texture is autoreleased,
    // so a sprite or a RefPtr has to retain it if it is to outlive the current pool.
    image->release();
    texture->autorelease();
    return texture;
}

// Opaque, varied in both directions (so a texel off shows).
Texture2D* opaqueGradient() {
    // Red is x, up to 255, and green is y * 2, up to 254, so neither wraps within 256 x 128. Blue
    // mixes both and wraps through the mask, so neighbouring texels differ in either direction.
    return picture(256, 128, [](int x, int y) {
        return Color4B(uint8_t(x), uint8_t(y * 2), uint8_t((x * 7 + y * 13) & 255), 255);
    });
}

// A frame: an opaque band of 12 texels round the edge, transparent inside but for a half-transparent
// ring and an opaque dot in the middle.
Texture2D* holedFrame() {
    return picture(200, 100, [](int x, int y) {
        // The bounds 188 and 88 are 200 - 12 and 100 - 12, so the band is 12 texels wide on all
        // four sides.
        if (x < 12 || y < 12 || x >= 188 || y >= 88) return Color4B(uint8_t(40 + x), 160, uint8_t(2 * y), 255);
        const int dx = x - 100, dy = y - 50, d2 = dx * dx + dy * dy;
        // Squared distances avoid a root: below 36 is the dot of radius 6, and from there to below
        // 100 is the ring out to radius 10 with alpha 128.
        if (d2 < 36) return Color4B(250, 250, 20, 255);
        if (d2 < 100) return Color4B(20, 20, 250, 128);
        return Color4B(0, 0, 0, 0);
    });
}

Texture2D* checker() {
    // Squares of 8 texels alternate between opaque white and red at alpha 200. As a whole the
    // picture is therefore not opaque, and whatever lies beneath it has to be drawn.
    return picture(64, 64, [](int x, int y) {
        return ((x / 8 + y / 8) % 2) ? Color4B(255, 255, 255, 255) : Color4B(200, 30, 30, 200);
    });
}

// A sprite of `texture` centred at (x, y) and scaled to w x h points.
Sprite* sized(Texture2D* texture, float x, float y, float w, float h) {
    // Scales are relative to the texture's size: the 64-texel checker drawn 200 wide gets 200 / 64
    // = 3.125. The sprite is autoreleased, so it has to be added to a parent.
    Sprite* s = Sprite::createWithTexture(texture);
    s->setPosition(Vec2(x, y));
    s->setScaleX(w / texture->getContentSize().width);
    s->setScaleY(h / texture->getContentSize().height);
    return s;
}

// A full-screen background, a checker sprite (`*under`) and a clip holding a holed frame over it.
ClippingRectangleNode* addClippedOverSprite(Scene* s, Sprite** under) {
    s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
    *under = sized(checker(), 500, 400, 200, 200);
    s->addChild(*under);
    // The window spans 400 to 650 by 300 to 450. The holed frame covers 300 to 700 by 250 to 550
    // with a band 24 wide and 36 high, so the window lies wholly in its transparent inside, and
    // the sprite beneath shows round the ring and the dot.
    ClippingRectangleNode* clip = ClippingRectangleNode::create(Rect(400, 300, 250, 150));
    clip->addChild(sized(holedFrame(), 500, 400, 400, 300));
    s->addChild(clip);
    return clip;
}

// The counts are lower bounds, so a renderer that leaves out more still passes. The clear flag is
// compared exactly, since skipping a clear that shows would be as wrong as missing the saving.
struct Case {
    const char* name;
    std::function<void(Scene*)> build;
    // What the frame must leave out at least.
    size_t leftOut, scissored;
    bool colorClearLeftOut;
};

class RenderCoverageTest : public gltest::RenderTest {
  protected:
    // The frame with coverage on and off: the same pixels. (What one frame leaves out by itself:
    // nothing is kept from the frame before.)
    void expectSameFrame(const Case& c) {
        // Renders one unchanged scene with coverage on, keeps that frame and its statistics, then
        // renders it again with coverage off and compares the pixels. The scene must not animate,
        // or the two images would differ for other reasons.
        c.build(scene());
        renderer()->setCoverageEnabled(true);
        renderer()->setFrameReuseEnabled(false);
        step(2);
        // Copied by value before the second rendering, which has statistics of its own.
        const Renderer::CoverageStats stats = renderer()->getCoverageStats();
        Image* planned = grab();
        renderer()->setCoverageEnabled(false);
        step(1);
        Image* whole = grab();
        // Both settings are restored before the ASSERT, because a failing ASSERT returns from this
        // method at once and would leave them changed.
        renderer()->setCoverageEnabled(true);
        renderer()->setFrameReuseEnabled(true);
        ASSERT_TRUE(planned && whole);
        EXPECT_TRUE(gltest::sameImage(planned, whole)) << c.name;
        EXPECT_GE(stats.leftOut, c.leftOut) << c.name;
        EXPECT_GE(stats.scissored, c.scissored) << c.name;
        EXPECT_EQ(stats.colorClearLeftOut, c.colorClearLeftOut) << c.name;
    }
};

TEST_F(RenderCoverageTest, FramesComeOutAsDrawnWhole) {
    const Case cases[] = {
        {"opaque background under a holed frame, things between",
         [](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             // The sprite spans 10 to 60 both ways. The frame's 12-texel band is scaled to about
             // 82 points wide and 92 high, so it hides the sprite completely.
             s->addChild(sized(checker(), 35, 35, 50, 50));      // under the frame's band: overwritten
             s->addChild(sized(checker(), 683, 384, 300, 300));  // seen through the hole
             s->addChild(sized(holedFrame(), 683, 384, 1366, 768));
         },
         1, 2, true},
        {"hidden and invisible drawing",
         [](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             // Three things here add nothing to the picture: this sprite at opacity 0, the layer
             // with alpha 0, and the checker that lies under a larger opaque sprite. They make up
             // the three expected to be left out.
             Sprite* faded = sized(checker(), 500, 400, 700, 500);
             faded->setOpacity(0);
             s->addChild(faded);
             s->addChild(LayerColor::create(Color4B(255, 0, 0, 0)));
             Sprite* covered = sized(checker(), 683, 384, 200, 200);
             s->addChild(covered);
             s->addChild(sized(opaqueGradient(), 683, 384, 600, 500));  // covers `covered`
         },
         3, 0, true},
        {"transformed, tinted, flipped, off the edges",
         [](Scene* s) {
             s->addChild(LayerColor::create(Color4B(30, 60, 90, 255)));
             // Rotated edges do not follow pixel rows and columns, so the area this sprite hides
             // cannot be taken from its bounding box.
             Sprite* turned = sized(holedFrame(), 500, 300, 700, 350);
             turned->setRotation(30);
             s->addChild(turned);
             Sprite* flipped = sized(holedFrame(), 900, 500, 800, 400);
             flipped->setFlippedX(true);
             flipped->setColor(Color3B(255, 128, 0));
             // At opacity 200 even the opaque band lets the background through, so it must not
             // count as covering what lies below.
             flipped->setOpacity(200);
             s->addChild(flipped);
             s->addChild(sized(holedFrame(), 1300, 700, 700, 400));     // off the top right
             s->addChild(sized(opaqueGradient(), -50, -30, 333, 177));  // off the bottom left
             // The texture-only program ignores vertex colour, so here opacity has to be judged
             // from the texture alone.
             Sprite* plain = sized(holedFrame(), 683, 200, 411, 205);
             plain->setProgramState(
                 ProgramState::getOrCreateWithProgram(ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE)));
             s->addChild(plain);
         },
         0, 2, true},
        {"no opaque background: the clear shows",
         [](Scene* s) {
             // The frame's hole leads straight to the clear colour, so this case expects the
             // colour clear to be carried out.
             s->addChild(sized(holedFrame(), 683, 384, 1366, 768));
             s->addChild(sized(checker(), 683, 384, 256, 256));
         },
         0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one scene, and nodes of the case before could hide what this one is
        // meant to show.
        scene()->removeAllChildren();
        expectSameFrame(c);
    }
}

// A custom command reaching the stencil between the planned run and later draws; blending that
// is not one of the two alpha blends.
TEST_F(RenderCoverageTest, OtherBlendsAndCustomCommandsAreDrawnAsGiven) {
    const Case c{"additive and multiplying sprites over a background",
                 [](Scene* s) {
                     s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
                     Sprite* add = sized(holedFrame(), 683, 384, 1366, 768);
                     // Adding keeps what is below even where the texture is opaque, so the band of
                     // this frame must not hide the background.
                     add->setBlendFunc(BlendFunc{GL_ONE, GL_ONE});
                     s->addChild(add);
                     Sprite* mul = sized(checker(), 400, 300, 500, 400);
                     // The result is source times destination, so it depends on the pixels below
                     // wherever it draws. Nothing beneath it may be dropped as overwritten.
                     mul->setBlendFunc(BlendFunc{GL_DST_COLOR, GL_ZERO});
                     s->addChild(mul);
                 },
                 0, 0, true};
    // Both counts are 0, so the test rests on equal pixels and on the colour clear, which the
    // opaque background still makes needless.
    expectSameFrame(c);
}

// A node running `fn` in a custom command.
struct CustomNode : public Node {
    std::function<void()> fn;
    CustomCommand command;
    void draw(Renderer* r, const Mat4&, uint32_t) override {
        // The queue keeps the command's address and runs it after draw has returned, so the
        // command is a member and is filled again on each draw.
        command.init(_globalZOrder);
        command.func = fn;
        r->addCommand(&command);
    }
    static CustomNode* create(std::function<void()> fn) {
        auto* n = new CustomNode();
        n->init();
        n->fn = std::move(fn);
        n->autorelease();
        return n;
    }
};

// A test left on by a custom command (or reported by code that uses one) gets depth and stencil
// cleared at the next frame; otherwise that clear is left out.
TEST_F(RenderCoverageTest, DepthAndStencilAreClearedOnlyAfterUse) {
    // Frame by frame: whether the stencil is set to 1 over the screen (test left on until a
    // later command), then a red quad drawn where the stencil is 0.
    bool setStencil = false;
    // The local z order fixes the sequence 0 to 5, which matters here because each command depends
    // on the GL state left by the one before.
    auto custom = [](std::function<void()> fn, int z) {
        CustomNode* n = CustomNode::create(std::move(fn));
        n->setLocalZOrder(z);
        return n;
    };
    scene()->addChild(LayerColor::create(Color4B(0, 0, 255, 255)), 0);
    scene()->addChild(custom(
                          [&] {
                              // The flag is captured by reference, so the test switches the
                              // stencil on for a single frame by setting it between steps.
                              if (!setStencil) return;
                              glClearStencil(1);
                              // glClear obeys the stencil write mask, so with a mask of 0 the
                              // clear on the next line would change nothing.
                              glStencilMask(0xFF);
                              glClear(GL_STENCIL_BUFFER_BIT);
                              // The clear value is GL state that outlives this command; left at 1,
                              // a later stencil clear that relied on it would fill the buffer with
                              // 1 again.
                              glClearStencil(0);
                              // The test stays on when this command returns, and that is how the
                              // renderer can notice that the stencil was used. The command at z 2
                              // turns it off.
                              glEnable(GL_STENCIL_TEST);
                          },
                          1));
    scene()->addChild(custom([] { glDisable(GL_STENCIL_TEST); }, 2));
    // Draws red where the stencil is 0.
    scene()->addChild(custom(
                          [] {
                              // Passes where the stencil is 0. The write mask of 0 keeps the red
                              // layer from changing the buffer, so the test reads just what the
                              // clear or the first command put there.
                              glEnable(GL_STENCIL_TEST);
                              glStencilFunc(GL_EQUAL, 0, 0xFF);
                              glStencilMask(0);
                          },
                          3));
    scene()->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 100, 100), 4);
    scene()->addChild(custom([] { glDisable(GL_STENCIL_TEST); }, 5));

    step(2);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(50, 50)), Color4B(255, 0, 0, 255), 0);
    // The tests left on by the stencil-testing command count as use: cleared every frame.
    EXPECT_FALSE(renderer()->getCoverageStats().depthStencilClearLeftOut);

    // This frame fills the stencil with 1 and leaves it so. In the next one the first command does
    // nothing, so without a clear the 1 would remain, the red layer would fail its test and blue
    // would show at (50, 50).
    setStencil = true;
    step(1);
    setStencil = false;
    step(1);
    // The stencil of 1 was cleared before the red quad's test.
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(50, 50)), Color4B(255, 0, 0, 255), 0);
}

TEST_F(RenderCoverageTest, DepthAndStencilClearIsLeftOutWhileUnused) {
    // A plain colour layer touches neither depth nor stencil, so there is nothing to clear in the
    // second frame.
    scene()->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
    step(2);
    EXPECT_TRUE(renderer()->getCoverageStats().depthStencilClearLeftOut);
    // Reported use on the frame's target brings the clear back for one frame; another target's
    // does not.
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    // The new framebuffer's name differs from the view's, which shows that use is recorded by
    // target and not as one flag for all.
    Renderer::noteDepthStencilUse(other);
    step(1);
    EXPECT_TRUE(renderer()->getCoverageStats().depthStencilClearLeftOut);
    // One report is good for one frame: the next step clears, and the step after it leaves the
    // clear out again.
    Renderer::noteDepthStencilUse(view()->getDefaultFramebuffer());
    step(1);
    EXPECT_FALSE(renderer()->getCoverageStats().depthStencilClearLeftOut);
    step(1);
    EXPECT_TRUE(renderer()->getCoverageStats().depthStencilClearLeftOut);
    glDeleteFramebuffers(1, &other);
}

// The program forms the renderer reasons about, by their sources.
TEST_F(RenderCoverageTest, ProgramsAreClassifiedByWhatTheyDraw) {
    using Output = ShaderProgram::Output;
    // The uniform can change colour and alpha in ways that texture and vertex colour do not show,
    // so an opaque texel need not give an opaque pixel.
    const std::string tintFrag = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform vec4 u_tint;
void main() {
    gl_FragColor = u_tint * v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
}
)";
    // The extra line does not affect the colour, yet OTHER is expected: programs are recognised by
    // their exact form, without working out whether an added statement matters.
    const std::string twoStatementFrag = R"(
precision mediump float;
varying mediump vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
    vec2 t = v_texCoord * 0.5;
    gl_FragColor = texture2D(CC_Texture0, v_texCoord);
}
)";
    // The fragment shader paired with this one is the plain colour one. Halving happens in the
    // vertex shader, so both sources have to be looked at before the output may be called COLOR.
    const std::string scaledColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_pMatrix;
varying lowp vec4 v_fragmentColor;
void main() {
    gl_Position = u_pMatrix * a_position;
    v_fragmentColor = a_color * 0.5;
}
)";
    struct Row {
        const char* name;
        std::string vert, frag;
        Output expected;
    } rows[] = {
        {"pos_tex_color", shaders::posTexColorVert, shaders::posTexColorFrag, Output::TEXTURE_TIMES_COLOR},
        {"pos_tex", shaders::posTexVert, shaders::posTexFrag, Output::TEXTURE},
        {"pos_color", shaders::posColorVert, shaders::posColorFrag, Output::COLOR},
        {"positions in clip space", shaders::posTexColorNoMvpVert, shaders::posTexColorFrag, Output::OTHER},
        {"label", shaders::labelA8Vert, shaders::labelA8Frag, Output::OTHER},
        {"a tint uniform", shaders::posTexColorVert, tintFrag, Output::OTHER},
        {"more than the colour statement", shaders::posTexVert, twoStatementFrag, Output::OTHER},
        {"a colour changed on the way", scaledColorVert, shaders::posColorFrag, Output::OTHER},
    };
    for (const Row& row : rows) {
        ShaderProgram* program = ShaderProgram::createWithSources(row.vert, row.frag);
        // An ASSERT, because the next line uses the pointer.
        ASSERT_NE(program, nullptr) << row.name;
        EXPECT_EQ(program->getOutput(), row.expected) << row.name;
    }
}

}  // namespace

// ---- frame after frame ----------------------------------------------------------------------

namespace {

// Three quads of one texture in one command (as particles and batches draw).
struct QuadsNode : public Node {
    // All three quads have to be placed before the first draw, since draw submits three whatever
    // was set. They are read through a pointer, so a later place() takes effect at the next draw.
    V3F_C4B_T2F_Quad quads[3];
    QuadCommand command;
    // A counted reference, because the pictures made above are autoreleased and no sprite holds
    // this one.
    RefPtr<Texture2D> texture;
    // Writes one quad in the node's own space, with (x, y) as its lower left corner. The others
    // are not touched, so a test can move one quad while the command stays the same.
    void place(int i, float x, float y, float size) {
        V3F_C4B_T2F_Quad& q = quads[i];
        const Color4B white(255, 255, 255, 255);
        q.bl = {Vec3(x, y, 0), white, Tex2F(0, 1)};
        q.br = {Vec3(x + size, y, 0), white, Tex2F(1, 1)};
        q.tl = {Vec3(x, y + size, 0), white, Tex2F(0, 0)};
        q.tr = {Vec3(x + size, y + size, 0), white, Tex2F(1, 0)};
    }
    void draw(Renderer* r, const Mat4& transform, uint32_t flags) override {
        ProgramState* state =
            ProgramState::getOrCreateWithProgram(ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE_COLOR));
        command.init(_globalZOrder, texture.get(), state, BlendFunc::ALPHA_PREMULTIPLIED, quads, 3, transform, flags);
        r->addCommand(&command);
    }
};

// Draws a solid rectangle with raw GL (a scissored clear), as foreign code would.
void rawRect(int x, int y, int w, int h, float r, float g, float b) {
    // glClear ignores the viewport but obeys the scissor box, so the test has to be on or the
    // clear would fill the whole target. Coordinates are pixels from the lower left.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor test is switched off again but the clear colour stays as set here, so the
    // renderer has to set its own before its next clear.
    glDisable(GL_SCISSOR_TEST);
}

// A scene and what changes before each frame.
struct Script {
    // A change function captures the nodes of the build that returned it, so it may be used just
    // with that build. Frames in neither list still have to match pixel for pixel; they simply say
    // nothing about tiles.
    const char* name;
    // Builds the scene; returns the change made before frame f (f from 0) is rendered.
    std::function<std::function<void(int)>(Scene*)> build;
    // Frames that must keep tiles of the frame before, and frames that must be drawn whole.
    std::vector<int> kept, whole;
};

// Frames are numbered 0 to 5. A script's kept and whole lists index the statistics directly, so
// their entries must stay below this.
constexpr int kFrames = 6;

class FrameReuseTest : public RenderCoverageTest {
  protected:
    // The script's frames drawn with every tile drawn whole and with tiles kept: the same pixels,
    // frame after frame.
    void expectSameFrames(const Script& s) {
        // Plays the script twice from a fresh scene, first with coverage off and then on, and
        // compares frame f of one pass with frame f of the other. Both passes must make the same
        // changes, so a script may depend on f but not on time or chance.
        std::vector<Image*> whole, kept;
        std::vector<Renderer::CoverageStats> stats;
        for (bool reuse : {false, true}) {
            // Changes pile up over six frames, so the second pass needs new nodes to start from
            // the same picture as the first.
            scene()->removeAllChildren();
            renderer()->setCoverageEnabled(reuse);
            std::function<void(int)> change = s.build(scene());
            for (int f = 0; f < kFrames; ++f) {
                // The change comes before the step, so it already shows in frame f. For f = 0 it
                // runs on the newly built scene.
                change(f);
                step(1);
                (reuse ? kept : whole).push_back(grab());
                // Recorded in the second pass alone, so entry f belongs to frame f with tiles
                // kept.
                if (reuse) stats.push_back(renderer()->getCoverageStats());
            }
            // A script may leave another frame size behind, which would give the next pass or
            // script a different picture.
            if (view()->getFrameSize().width != 1366) view()->setFrameSize(1366, 768);
        }
        renderer()->setCoverageEnabled(true);
        for (int f = 0; f < kFrames; ++f) {
            // EXPECT lets the loop go on, so a failure shows how many frames differ and where they
            // begin.
            EXPECT_TRUE(gltest::sameImage(whole[f], kept[f])) << s.name << " frame " << f;
        }
        for (int f : s.kept)
            EXPECT_TRUE(stats[f].reused && stats[f].keptTiles > 0) << s.name << " frame " << f << " kept nothing";
        // Frame 0 is in this list for each script: its scene is new and the frame before came from
        // another build or from the pass without coverage.
        for (int f : s.whole) EXPECT_FALSE(stats[f].reused) << s.name << " frame " << f << " kept tiles";
    }
};

TEST_F(FrameReuseTest, FramesComeOutAsDrawnWholeFrameAfterFrame) {
    const Script scripts[] = {
        {"a sprite moving over a background and under a holed frame",
         [](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             Sprite* moving = sized(checker(), 300, 200, 120, 120);
             s->addChild(moving);
             s->addChild(sized(holedFrame(), 683, 384, 1366, 768));
             // Moves 37 right and 11 up per frame, so frame 5 is at (485, 255). The tiles the
             // sprite leaves have to be redrawn as well as those it enters, or a trail would stay.
             return [moving](int f) { moving->setPosition(Vec2(300 + 37 * f, 200 + 11 * f)); };
         },
         {1, 2, 3, 4, 5},
         {0}},
        {"colour and opacity changes",
         [](Scene* s) {
             LayerColor* layer = LayerColor::create(Color4B(30, 60, 90, 255));
             s->addChild(layer);
             Sprite* a = sized(checker(), 400, 300, 200, 200);
             Sprite* b = sized(holedFrame(), 900, 500, 300, 150);
             s->addChild(a);
             s->addChild(b);
             LayerColor* veil = LayerColor::create(Color4B(0, 0, 0, 100), 500, 300);
             s->addChild(veil);
             // Frame 1 changes nothing, and each later frame changes one thing. Frame 5 recolours
             // the full-screen layer, so it is not listed as keeping tiles.
             return [=](int f) {
                 if (f == 2) a->setColor(Color3B(255, 120, 0));
                 if (f == 3) b->setOpacity(128);
                 if (f == 4) veil->setColor(Color3B(200, 0, 200));
                 if (f == 5) layer->setColor(Color3B(10, 200, 10));
             };
         },
         {1, 2, 3, 4},
         {0}},
        {"texture contents uploaded again",
         [](Scene* s) {
             s->addChild(LayerColor::create(Color4B(0, 0, 80, 255)));
             Texture2D* texture = checker();
             s->addChild(sized(texture, 500, 400, 256, 256));
             Sprite* other = sized(opaqueGradient(), 1000, 300, 200, 100);
             s->addChild(other);
             return [=](int f) {
                 if (f == 2 || f == 4) {
                     std::vector<unsigned char> rgba(64 * 64 * 4);
                     // Every fourth byte is alpha and set to 255. The rest follow i * 5 in frame 2
                     // and i * 7 in frame 4, so the two uploads differ while the sprite stays as
                     // it was. The renderer has to notice the new contents, since position, colour
                     // and texture object are the same.
                     for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i % 4 == 3 ? 255 : (i * (f + 3)) & 255);
                     texture->initWithData(rgba.data(), rgba.size(), Texture2D::PixelFormat::RGBA8888, 64, 64,
                                           Size(64, 64));
                 }
                 // This changes how texels are sampled and not the texels themselves, yet the
                 // enlarged sprite looks different, so it must count as a change too.
                 if (f == 3) texture->setAliasTexParameters();
             };
         },
         {1, 2, 3, 4, 5},
         {0}},
        {"a render texture redrawn between frames",
         [](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             RenderTexture* rt = RenderTexture::create(128, 128);
             rt->setPosition(Vec2(600, 400));
             s->addChild(rt);
             // Draws into the render texture outside the frame. The render() call at the end runs
             // the queued commands at once, so the texture is up to date before the next frame
             // shows it.
             auto redraw = [rt](const Color4B& c) {
                 LayerColor* inner = LayerColor::create(c, 64, 64);
                 rt->beginWithClear(0, 0, 0, 0);
                 inner->visit(SceneRunner::getInstance()->getRenderer(), Mat4::IDENTITY, 0);
                 rt->end();
                 SceneRunner::getInstance()->getRenderer()->render();
             };
             redraw(Color4B(255, 0, 0, 255));
             return [=](int f) {
                 // Alpha 200 lets the background through, so a tile that still held the opaque red
                 // of the earlier frames would show.
                 if (f == 2) redraw(Color4B(0, 255, 0, 200));
                 if (f == 3) redraw(Color4B(0, 0, 255, 255));
             };
         },
         {1, 2, 3, 4, 5},
         {0}},
        {"a holed frame over everything breathing, things in its hole moving and fading in",
         [](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             Sprite* moving = sized(checker(), 400, 300, 120, 120);
             s->addChild(moving);
             Sprite* fading = sized(holedFrame(), 900, 450, 240, 120);
             fading->setOpacity(0);
             s->addChild(fading);
             Sprite* frame = sized(holedFrame(), 683, 384, 1366, 768);
             s->addChild(frame);
             // The base scale is saved, so the breathing factor is applied to it afresh each frame
             // and does not build up.
             const float scaleX = frame->getScaleX(), scaleY = frame->getScaleY();
             return [=](int f) {
                 // The factor runs 1, 1.004, 1.008, 1.012 and then starts again at 1 in frame 4.
                 // At 1.012 the 1366-wide frame is about 1382 wide, so its band and its hole shift
                 // a little each time.
                 const float breath = 1.0f + 0.004f * float(f % 4);
                 frame->setScaleX(scaleX * breath);
                 frame->setScaleY(scaleY * breath);
                 moving->setPosition(Vec2(400 + 13 * f, 300 + 7 * f));
                 // Invisible until frame 3 and then shown at 200, so a sprite that was left out so
                 // far has to appear in tiles that might otherwise be kept.
                 fading->setOpacity(f >= 3 ? 200 : 0);
             };
         },
         {1, 2, 3, 4, 5},
         {0}},
        {"a picture uploaded again with its transparent half on the other side",
         [](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             // The left half is opaque and hides the background, while the right half shows it.
             Texture2D* half = picture(128, 64, [](int x, int) {
                 return x < 64 ? Color4B(250, 40, 40, 255) : Color4B(0, 0, 0, 0);
             });
             s->addChild(sized(half, 683, 384, 512, 256));
             return [half](int f) {
                 if (f != 2 && f != 4) return;
                 std::vector<unsigned char> rgba(128 * 64 * 4, 0);
                 for (int y = 0; y < 64; ++y)
                     for (int x = 0; x < 128; ++x) {
                         unsigned char* p = &rgba[(static_cast<size_t>(y) * 128 + x) * 4];
                         // Frame 2 makes the right half opaque and frame 4 the left again.
                         // Knowledge of the opaque part has to be renewed with the upload, or the
                         // background would be left out under a half that is now transparent.
                         const bool seen = f == 2 ? x >= 64 : x < 64;
                         if (seen) p[0] = 40, p[1] = 250, p[2] = uint8_t(2 * y), p[3] = 255;
                     }
                 auto* image = new Image();
                 EXPECT_TRUE(image->initWithRawData(rgba.data(), rgba.size(), 128, 64, true));
                 EXPECT_TRUE(half->initWithImage(image));
                 image->release();
             };
         },
         {1, 2, 3, 4, 5},
         {0}},
        {"a node hidden and shown",
         [](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             Sprite* a = sized(holedFrame(), 500, 300, 400, 200);
             s->addChild(a);
             // Hidden in frames 2 and 3. When a node goes, nothing draws in its place, so its old
             // area has to be marked as changed from what the last frame drew there.
             return [a](int f) { a->setVisible(f < 2 || f >= 4); };
         },
         {1, 2, 3, 4, 5},
         {0}},
        {"quads of one command, one of them moving",
         [](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             // Made with new, so init and autorelease are called by hand; the scene's reference
             // then keeps the node alive.
             auto* quads = new QuadsNode();
             quads->init();
             quads->autorelease();
             quads->texture = checker();
             quads->place(0, 100, 100, 64);
             quads->place(1, 600, 300, 64);
             quads->place(2, 1100, 600, 64);
             s->addChild(quads);
             return [quads](int f) {
                 // Quad 1 jumps from 600 to 640 in frame 2 and then goes on by 20. The command as
                 // a whole reaches from x 100 to 1164, so comparing quad by quad keeps many more
                 // tiles than comparing whole commands.
                 if (f >= 2) quads->place(1, 600 + 20 * f, 300, 64);
             };
         },
         {1, 2, 3, 4, 5},
         {0}},
        {"a custom command of its own appearing and going",
         [](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             Sprite* moving = sized(checker(), 300, 200, 120, 120);
             s->addChild(moving);
             CustomNode* raw = CustomNode::create([] { rawRect(700, 300, 90, 60, 1, 1, 0); });
             s->addChild(raw);
             return [=](int f) {
                 // The renderer cannot know what a custom command draws, so frames 2 and 3 are
                 // drawn whole. Frame 4 is whole too, as the frame before it held raw drawing that
                 // could not be tracked; frame 5 can keep tiles again.
                 raw->setVisible(f == 2 || f == 3);
                 moving->setPositionX(300 + 10 * f);
             };
         },
         {1, 5},
         {0, 2, 3, 4}},
        {"clipped drawing over a changing background, a stencil in one frame",
         [](Scene* s) {
             Sprite* under = nullptr;
             ClippingRectangleNode* clip = addClippedOverSprite(s, &under);
             // Fills the stencil with 1 and then lets drawing through where it is 0, which is
             // nowhere. The write mask comes first because the clear obeys it.
             CustomNode* stencil = CustomNode::create([] {
                 glStencilMask(0xFF);
                 glClearStencil(1);
                 glClear(GL_STENCIL_BUFFER_BIT);
                 glClearStencil(0);
                 glEnable(GL_STENCIL_TEST);
                 glStencilFunc(GL_EQUAL, 0, 0xFF);
             });
             s->addChild(stencil);
             // Nothing passes the stencil of 1: the layer is unseen while the stencil is there.
             s->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 100, 100));
             // This command is visible in each frame, even when the stencil one is hidden, so the
             // script expects all six frames to be drawn whole.
             s->addChild(CustomNode::create([] { glDisable(GL_STENCIL_TEST); }));
             return [=](int f) {
                 under->setPosition(Vec2(480 + 15 * f, 380 + 5 * f));
                 if (f == 2) clip->setClippingRegion(Rect(420, 280, 300, 200));
                 // The stencil is there in frame 3 alone. Should its 1s or its test last into
                 // frame 4, the red layer would stay missing there.
                 stencil->setVisible(f == 3);
             };
         },
         {},
         {0, 1, 2, 3, 4, 5}},
        {"a clipped node under a sprite that moves",
         [](Scene* s) {
             Sprite* under = nullptr;
             // The same clipped scene as in the script before but without custom commands, so
             // tiles can be kept from frame 1 on. Changes under the clip have to show through the
             // hole of the clipped frame.
             ClippingRectangleNode* clip = addClippedOverSprite(s, &under);
             return [=](int f) {
                 under->setPosition(Vec2(480 + 15 * f, 380 + 5 * f));
                 // The window moves and grows while the clipped sprite stays as it is, so the clip
                 // region has to be compared along with the drawing.
                 if (f == 3) clip->setClippingRegion(Rect(420, 280, 300, 200));
             };
         },
         {1, 2, 3, 4, 5},
         {0}},
        {"a draw node moving and standing",
         [](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             DrawNode* lines = DrawNode::create(3);
             lines->drawRect(Vec2(100, 100), Vec2(300, 250), Color4F(1, 1, 0, 1));
             // At alpha 0.5 the dot would look denser if it were blended again over a tile that
             // already holds it, so a redrawn tile has to start from the background.
             lines->drawDot(Vec2(200, 175), 30, Color4F(0, 1, 1, 0.5f));
             s->addChild(lines);
             Sprite* moving = sized(checker(), 900, 500, 100, 100);
             s->addChild(moving);
             return [=](int f) {
                 // The shape moves once and then stands, while from frame 3 on the sprite moves,
                 // at 990, 1020 and 1050. A node that has come to rest should be kept like one
                 // that never moved.
                 if (f == 2) lines->setPosition(Vec2(40, 20));
                 if (f >= 3) moving->setPositionX(900 + 30 * f);
             };
         },
         {1, 2, 3, 4, 5},
         {0}},
        {"a new frame size",
         [this](Scene* s) {
             s->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
             Sprite* moving = sized(checker(), 300, 200, 120, 120);
             s->addChild(moving);
             return [this, moving](int f) {
                 // Tiles of the old size do not fit the new frame, so frames 2 and 4 are drawn
                 // whole. Frames 3 and 5 follow a frame of the same size and can keep tiles again.
                 if (f == 2) view()->setFrameSize(1024, 640);
                 if (f == 4) view()->setFrameSize(1366, 768);
                 moving->setPositionY(200 + 9 * f);
             };
         },
         {1, 3, 5},
         {0, 2, 4}},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        expectSameFrames(s);
    }
}

// Changes scattered over the screen in more places than the changed tiles may form rectangles:
// three columns of small sprites, each within a tile of its own, two tiles apart. Their tiles grow
// to blocks of 2 x 2 tiles, one rectangle a column, not to whole rows.
TEST_F(FrameReuseTest, ScatteredChangesKeepTheTilesBetweenThem) {
    std::vector<Sprite*> dots;
    const Script s{"three columns of moving dots",
                   [&dots](Scene* sc) {
                       // The script is built twice, and pointers left from the first build would
                       // refer to nodes that have been removed from the scene.
                       dots.clear();
                       sc->addChild(sized(opaqueGradient(), 683, 384, 1366, 768));
                       // Three columns with rows 0 to 22 in steps of 2 make 36 dots. Each is 12
                       // wide and centred in its 32-point tile, so it starts out well inside the
                       // edges.
                       for (int column : {1, 20, 40})
                           for (int row = 0; row < 24; row += 2) {
                               Sprite* dot = sized(checker(), 32 * column + 16, 32 * row + 16, 12, 12);
                               sc->addChild(dot);
                               dots.push_back(dot);
                           }
                       return [&dots](int f) {
                           // The integer division finds the left edge of the dot's tile, and 12 +
                           // f is added to it. In column 20 at frame 3, 654 / 32 * 32 = 640 and
                           // the centre goes to 655. Offsets run from 12 to 17 and half a dot is
                           // 6, so the dot stays inside its tile.
                           for (Sprite* dot : dots) dot->setPositionX(float(int(dot->getPositionX()) / 32 * 32 + 12 + f));
                       };
                   },
                   {1, 2, 3, 4, 5},
                   {0}};
    expectSameFrames(s);
    // Tiles are 32 pixels: 1366 / 32 is 42.7, rounded up to 43 columns, and 768 / 32 is 24 rows,
    // 1032 tiles in all. Of these at most 3 x 48 = 144 may be redrawn, so 888 or more have to be
    // kept.
    ASSERT_EQ(renderer()->getCoverageStats().tiles, 43u * 24u);
    // 3 columns of 2 x 24 tiles change.
    EXPECT_GE(renderer()->getCoverageStats().keptTiles, 43u * 24u - 3 * 48);
}

// Text set again: the glyph page grows by an upload.
TEST_F(FrameReuseTest, ChangedTextIsDrawn) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The test needs this font file from the system and is skipped where it is not installed.
    if (!FileUtils::getInstance()->isFileExist(font)) GTEST_SKIP() << "no font " << font;
    const Script s{"a label whose text changes",
                   [font](Scene* sc) {
                       sc->addChild(LayerColor::create(Color4B(20, 20, 20, 255)));
                       Label* label = Label::createWithTTF("ab", font, 40);
                       label->setPosition(Vec2(400, 300));
                       sc->addChild(label);
                       return [label](int f) {
                           // Q, Z, & and % were not in the first text, so their glyphs are added
                           // to the page between frames. The letters a and b are used again while
                           // the texture behind them changes.
                           if (f == 2) label->setString("ab QZ&%");
                       };
                   },
                   {1, 2, 3},
                   {0}};
    expectSameFrames(s);
}

}  // namespace
