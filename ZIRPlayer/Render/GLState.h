#pragma once
// The animation renderer's process-wide cache of the GL state it touches, and the GL error check.
// Each piece keeps the value last set through the cache (current) and the value GL had when the
// cache first looked (saved); an unknown saved value is read from GL on first use. Main (GL)
// thread only.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <array>
#include <cstdint>

namespace ZIR {

// Logs a pending GL error ("OpenGL error 0x%04X (%s) in %s %s %d"); returns the code (0 none).
GLenum checkGLError(const char* file, const char* operation, int line);
// Name of a GL error code ("UNKNOWN" for others).
const char* glErrorName(GLenum code);

#define ZIR_CHECK_GL(op) ::ZIR::checkGLError(__FILE__, op, __LINE__)

// Bits of the write mask.
enum : uint8_t { WRITE_COLOR = 1, WRITE_STENCIL = 2, WRITE_DEPTH = 4 };

// The twenty values of setState/getState. -1 (255 for the flags) = unknown / none.
struct GLStateValues {
    int32_t framebuffer = -1;
    int32_t vertexArray = -1;
    int32_t renderbuffer = -1;
    int32_t arrayBuffer = -1;
    int32_t program = -1;
    int32_t attribMask = -1;
    int32_t writeMask = -1;
    bool hasTextures = false;
    std::array<int32_t, 16> textures{};
    int32_t activeUnit = -1;  // GL_TEXTURE0 + i
    bool hasBlend = false;
    int32_t blendSrc = -1, blendDst = -1;
    bool hasViewport = false;
    int32_t viewport[4] = {0, 0, 0, 0};
    uint8_t depthTest = 255;
    int32_t depthFunc = -1;
    uint8_t stencilTest = 255;
    int32_t stencilFunc = -1, stencilRef = -1, stencilMask = -1;
    int32_t stencilFail = -1, stencilDepthFail = -1, stencilPass = -1;
};

// Flags of returnState, one per piece in table order.
enum RestoreFlag : uint32_t {
    RESTORE_FRAMEBUFFER = 1u << 0,
    RESTORE_VERTEX_ARRAY = 1u << 1,
    RESTORE_RENDERBUFFER = 1u << 2,
    RESTORE_ARRAY_BUFFER = 1u << 3,
    RESTORE_PROGRAM = 1u << 4,
    RESTORE_ATTRIBS = 1u << 5,
    RESTORE_WRITE_MASK = 1u << 6,
    RESTORE_TEXTURES = 1u << 7,
    RESTORE_ACTIVE_UNIT = 1u << 8,
    RESTORE_BLEND = 1u << 9,
    RESTORE_VIEWPORT = 1u << 10,
    RESTORE_DEPTH_TEST = 1u << 11,
    RESTORE_DEPTH_FUNC = 1u << 12,
    RESTORE_STENCIL_TEST = 1u << 13,
    RESTORE_STENCIL_FUNC = 1u << 14,
    RESTORE_STENCIL_OP = 1u << 15,
    RESTORE_ALL = 0xFFFFu,
};

class GLState {
  public:
    GLState() { forgot(); }

    // 0 binds the saved value for the four bindings.
    void bindFBO(int32_t name);
    void bindVAO(int32_t name);
    void bindRenderBuffer(int32_t name);
    void bindVBO(int32_t name);
    // Really binds 0 (not the saved value): the renderer draws from client memory.
    void unbindVBO();
    void unbindVAO();
    void useProgram(int32_t name);
    // Bit i = attribute i; only changed bits are switched.
    void enableVertexAttribs(uint32_t mask);
    // WRITE_* bits.
    void setAttachment(uint8_t mask);
    // Makes `unit` (0..15) active and binds; name -1 only marks the unit's binding unknown to GL.
    void bindTexture(int32_t name, uint32_t unit);
    // `unit` is GL_TEXTURE0 + i.
    void activeTexture(int32_t unit);
    // (GL_ONE, GL_ZERO) means blending off.
    void blendFunc(int32_t src, int32_t dst);
    void setViewport(int32_t x, int32_t y, int32_t w, int32_t h);
    void enableDepthTest(bool on);
    void depthFunc(int32_t func);
    void enableStencilTest(bool on);
    void setStencilFunc(int32_t func, int32_t ref, int32_t mask);
    void setStencilOperation(int32_t fail, int32_t depthFail, int32_t pass);

    // Marks every piece unknown except the renderbuffer and array-buffer bindings; the current
    // blend pair becomes (GL_ONE, GL_ZERO).
    void forgot();
    // Makes each value both current and saved (unknown where none is given).
    void setState(const GLStateValues& v);
    GLStateValues getState() const;
    // Restores in GL the saved value of each flagged piece that is known and differs from the
    // current one. Current values stay as they are.
    void returnState(uint32_t flags);

    int32_t currentProgram() const { return m_program.cur; }
    int32_t currentFramebuffer() const { return m_fbo.cur; }

  private:
    struct Piece {
        int32_t cur = -1, saved = -1;
    };
    void readBinding(Piece& p, GLenum query);
    void ensureAttribs();
    void ensureWriteMask();
    void ensureTexture(uint32_t unit);
    void ensureActive();
    void ensureBlend();
    void ensureViewport();
    void ensureDepth();
    void noteDepthStencilUse();
    void ensureStencil();

    Piece m_fbo, m_vao, m_rbo, m_vbo, m_program, m_attribs, m_writeMask;
    std::array<Piece, 16> m_textures;
    Piece m_active;
    Piece m_blendSrc, m_blendDst;
    bool m_viewportKnown = false;
    int32_t m_viewport[4] = {}, m_savedViewport[4] = {};
    Piece m_depthTest, m_depthFunc, m_stencilTest;
    Piece m_stencilFunc, m_stencilRef, m_stencilMask;
    Piece m_stencilFail, m_stencilDepthFail, m_stencilPass;
};

namespace GL {
// The one cache.
extern GLState state;
inline GLState& get() { return state; }
}  // namespace GL

}  // namespace ZIR
