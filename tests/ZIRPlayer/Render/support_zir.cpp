/*
 * Supplies the player render tests with a GL fixture, pixel reading and a check that drawing
 * leaves GL state as it was. The fixture writes the shader files to a fresh folder and resets the
 * shared caches around each test. For the state check, a test takes a snapshot before and after
 * drawing and passes both to sameState. That call must follow the second snapshot directly,
 * because it also compares that snapshot with the engine's live cache.
 */
#include "support_zir.h"

#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>

#include "ZIRPlayer/Render/GLP.h"
#include "ZIRPlayer/Render/GLP/Sources.h"
#include "ZIRPlayer/Render/GLState.h"
#include "ZIRPlayer/Render/Renderer.h"
#include "engine/FileUtils.h"
#include "engine/GLStateCache.h"

namespace zirtest {

void ZirGLTest::SetUp() {
    gltest::RenderTest::SetUp();
    if (IsSkipped()) return;
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/zirrender-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The slash matters: save joins the folder and the file name by plain concatenation.
    m_root = std::string(tmpl) + "/";
    std::string error;
    ASSERT_TRUE(ZIR::GLP::writeAllGLP(m_root, &error)) << error;
    engine::FileUtils::getInstance()->setAssetRoot(m_root);
    ZIR::GLP::ShaderCache::getInstance()->clear();
    // The animation cache must look at GL afresh after another test's context.
    ZIR::GL::get().forgot();
}

void ZirGLTest::TearDown() {
    // GL resources go before the base tear-down, since deleting GL objects needs their context to
    // be current.
    ZIR::GLP::ShaderCache::getInstance()->clear();
    ZIR::Player::clearGLResources();
    // This switch is static, so a test that turned it on would otherwise change the tests after
    // it.
    ZIR::RenderTexture::forceSeparateDepth(false);
    gltest::RenderTest::TearDown();
    // Empty when the set-up was skipped or made no folder, and then there is nothing to remove.
    if (!m_root.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
        EXPECT_FALSE(ec) << "cannot remove " << m_root << ": " << ec.message();
    }
}

std::string ZirGLTest::save(const zirwriter::Animation& a, const std::string& name) {
    const std::string path = m_root + name;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; the path is
    // returned even when saving failed.
    EXPECT_TRUE(a.save(path));
    return path;
}

std::vector<Px> readTarget(ZIR::Player* player, int* width, int* height) {
    // The player must be drawn by a ZIR::Renderer that already has its texture, as both pointers
    // are used unchecked.
    auto* r = dynamic_cast<ZIR::Renderer*>(player->getCore()->getRenderer());
    ZIR::RenderTexture* t = r->getTexture();
    const int w = int(t->getTexture().getWidth()), h = int(t->getTexture().getHeight());
    // The old framebuffer is bound again after the read, so reading pixels does not show up as a
    // state change in a later snapshot.
    GLint old = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(t->getFramebuffer()));
    std::vector<uint8_t> raw(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL returns the bottom row first, so y = 0 in the result is the lowest row of the target.
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(old));
    std::vector<Px> out(size_t(w) * size_t(h));
    for (size_t i = 0; i < out.size(); ++i) out[i] = Px{raw[4 * i], raw[4 * i + 1], raw[4 * i + 2], raw[4 * i + 3]};
    *width = w;
    *height = h;
    return out;
}

// Rows lie one after another: with width 64, x = 3 and y = 2 give index 131. An x beyond the width
// would read from a later row.
Px at(const std::vector<Px>& pixels, int width, int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

zirwriter::Animation canvas(uint16_t size) {
    zirwriter::Animation a;
    a.canvasWidth = a.canvasHeight = size;
    a.boxWidth = a.boxHeight = size;
    a.fps = 30;
    // Puts one matrix at index 0, so the layers a test adds have an entry to refer to.
    a.matrices.push_back(ZIR::mat4());
    return a;
}

GLSnapshot snapshot() {
    GLSnapshot s;
    // A query that GL rejects writes nothing, so zeroing first keeps two snapshots comparable.
    std::memset(&s, 0, sizeof s);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.framebuffer);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &s.renderbuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    for (int i = 0; i < 4; ++i) {
        // The texture binding query answers for the active unit only, so each unit is selected in
        // turn and the original one restored after the loop.
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.textures[i]);
    }
    glActiveTexture(GLenum(s.activeTexture));
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDst);
    glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &s.stencilMask);
    // The mask starts with all bits set, while code may set just 0xFF; keeping the low 8 bits
    // makes the two compare equal.
    s.stencilMask &= 0xFF;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &s.clearDepth);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &s.clearStencil);
    for (GLuint i = 0; i < 4; ++i) glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &s.attribs[i]);
    return s;
}

::testing::AssertionResult sameState(const GLSnapshot& a, const GLSnapshot& b) {
    // Differences are collected, so one failure lists them all.
    std::ostringstream o;
// Writes the field's name and both values, for example "framebuffer: 0 -> 3; ".
#define CMP(f)                                                  \
    if (a.f != b.f) o << #f << ": " << a.f << " -> " << b.f << "; ";
    CMP(framebuffer) CMP(arrayBuffer) CMP(renderbuffer) CMP(viewport[0]) CMP(viewport[1]) CMP(viewport[2])
    CMP(viewport[3]) CMP(blend) CMP(depthTest) CMP(stencilTest) CMP(scissor) CMP(blendSrc) CMP(blendDst)
    CMP(colorMask[0]) CMP(colorMask[3]) CMP(depthMask) CMP(stencilMask) CMP(clearColor[0]) CMP(clearColor[3])
    CMP(clearDepth) CMP(clearStencil)
#undef CMP
    // Program, units and attributes may differ as long as the engine's cache knows it.
    engine::GLStateCache* e = engine::GLStateCache::getInstance();
    // These compare the cache with b and not a with b: a changed program passes if the cache knows
    // it, while a stale cache would make the engine skip a bind it needs.
    if (GLint(e->currentProgram()) != b.program) o << "engine cache program " << e->currentProgram() << " vs GL " << b.program << "; ";
    if (GLint(GL_TEXTURE0 + e->activeUnit()) != b.activeTexture) o << "engine cache active unit differs; ";
    for (GLuint i = 0; i < 4; ++i) {
        if (GLint(e->boundTexture(i)) != b.textures[i]) o << "engine cache unit " << i << " differs; ";
    }
    const uint32_t mask = e->enabledAttribs();
    for (GLuint i = 0; i < 4; ++i) {
        // Bit i stands for attribute i: a mask of 5 means that 0 and 2 are enabled.
        if (bool(mask & (1u << i)) != bool(b.attribs[i])) o << "engine cache attribute " << i << " differs; ";
    }
    if (o.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << o.str();
}

}  // namespace zirtest
