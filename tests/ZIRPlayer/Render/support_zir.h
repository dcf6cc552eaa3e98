#pragma once
// Fixture for the animation renderer's GL tests: a headless GL view with the ".glp" files written
// into a fresh asset root, helpers that write ".zir" files there and read a node's target back.

#include <string>
#include <vector>

#include "../../platform/engine/support_gl.h"
#include "ZIRPlayer/Render/Player.h"
#include "zirwriter/ZirWriter.h"

namespace zirtest {

// Straight colour of a pixel read back (RGBA).
struct Px {
    int r = 0, g = 0, b = 0, a = 0;
};

class ZirGLTest : public gltest::RenderTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Saves `a` under the asset root as `name` and returns its path.
    std::string save(const zirwriter::Animation& a, const std::string& name = "anim.zir");
    const std::string& assetRoot() const { return m_root; }

    std::string m_root;
};

// The node's target, row 0 = the file's top row.
std::vector<Px> readTarget(ZIR::Player* player, int* width, int* height);
Px at(const std::vector<Px>& pixels, int width, int x, int y);

// A square canvas of `size` pixels (box the same, scale 1 at quality 0.5) with one frame.
zirwriter::Animation canvas(uint16_t size);

// The GL state the engine's resting state consists of, queried from GL.
struct GLSnapshot {
    GLint framebuffer, arrayBuffer, program, activeTexture, renderbuffer;
    GLint viewport[4];
    GLint textures[4];
    GLboolean blend, depthTest, stencilTest, scissor;
    GLint blendSrc, blendDst;
    GLboolean colorMask[4];
    GLboolean depthMask;
    GLint stencilMask;
    GLfloat clearColor[4];
    GLfloat clearDepth;
    GLint clearStencil;
    GLint attribs[4];
};
GLSnapshot snapshot();
::testing::AssertionResult sameState(const GLSnapshot& a, const GLSnapshot& b);

}  // namespace zirtest
