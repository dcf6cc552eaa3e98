/*
 * Keeps a shadow copy of OpenGL ES state, so that calls which would change nothing are skipped and
 * the host's state can be put back. A piece holds saved, the value found at first need, and cur,
 * the value last set; -1 marks a value not read yet, and the viewport has a flag instead. Setters
 * read the piece if needed and call GL only when cur differs. returnState works from the saved
 * values for the groups its flags name. GL calls that bypass the cache make cur stale, and a
 * setter may then skip a call that is needed.
 */
#include "ZIRPlayer/Render/GLState.h"

#include <EGL/egl.h>

#include "ZIRPlayer/Math.h"
#include "engine/Renderer.h"

namespace ZIR {

// The one shared cache; it describes a single GL context at a time.
GLState GL::state;

// The codes are plain numbers, so those without a name in the ES 2.0 header, such as 0x8031, can
// sit in the same switch.
const char* glErrorName(GLenum code) {
    switch (code) {
        case 0x500: return "GL_INVALID_ENUM";
        case 0x501: return "GL_INVALID_VALUE";
        case 0x502: return "GL_INVALID_OPERATION";
        case 0x503: return "GL_STACK_OVERFLOW";
        case 0x504: return "GL_STACK_UNDERFLOW";
        case 0x505: return "GL_OUT_OF_MEMORY";
        case 0x506: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case 0x8031: return "GL_TABLE_TOO_LARGE";
        default: return "UNKNOWN";
    }
}

// glGetError hands out and clears one recorded error, so the code may stem from any GL call since
// the last check, not just from the named operation.
GLenum checkGLError(const char* file, const char* operation, int line) {
    GLenum code = glGetError();
    if (code != GL_NO_ERROR) {
        Log(2, "OpenGL error 0x%04X (%s) in %s %s %d", unsigned(code), glErrorName(code), file, operation, line);
    }
    return code;
}

namespace {
// v starts at 0 because glGetIntegerv leaves it untouched when the query fails; the piece then
// counts as read, with 0 as its value.
int32_t getInt(GLenum query) {
    GLint v = 0;
    glGetIntegerv(query, &v);
    return int32_t(v);
}
}  // namespace

// Has to run before the caller changes the binding; any later and saved would hold our own object
// rather than the host's.
void GLState::readBinding(Piece& p, GLenum query) {
    if (p.saved == -1) p.saved = p.cur = getInt(query);
}

// Zero means the framebuffer found at the first read, which need not be 0: with saved 3 and cur 7,
// bindFBO(0) binds 3.
void GLState::bindFBO(int32_t name) {
    readBinding(m_fbo, GL_FRAMEBUFFER_BINDING);
    if (name == 0) name = m_fbo.saved;
    if (name == m_fbo.cur) return;
    m_fbo.cur = name;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(name));
}

void GLState::bindVAO(int32_t name) {
    readBinding(m_vao, GL_VERTEX_ARRAY_BINDING_OES);
    if (name == 0) name = m_vao.saved;
    if (name == m_vao.cur) return;
    m_vao.cur = name;
    // Looked up at run time: the extension is optional.
    static auto bind = reinterpret_cast<PFNGLBINDVERTEXARRAYOESPROC>(eglGetProcAddress("glBindVertexArrayOES"));
    // Without the entry point only cur has changed and GL is left alone.
    if (bind) bind(GLuint(name));
}

void GLState::bindRenderBuffer(int32_t name) {
    readBinding(m_rbo, GL_RENDERBUFFER_BINDING);
    if (name == 0) name = m_rbo.saved;
    if (name == m_rbo.cur) return;
    m_rbo.cur = name;
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
}

// Zero selects the saved buffer here; unbindVBO is the way to have none bound.
void GLState::bindVBO(int32_t name) {
    readBinding(m_vbo, GL_ARRAY_BUFFER_BINDING);
    if (name == 0) name = m_vbo.saved;
    if (name == m_vbo.cur) return;
    m_vbo.cur = name;
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(name));
}

// Binds a real 0, whatever was saved. While a buffer is bound, glVertexAttribPointer takes its
// pointer as an offset into that buffer, so vertices in client memory need this first.
void GLState::unbindVBO() {
    readBinding(m_vbo, GL_ARRAY_BUFFER_BINDING);
    if (m_vbo.cur == 0) return;
    m_vbo.cur = 0;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLState::unbindVAO() {
    readBinding(m_vao, GL_VERTEX_ARRAY_BINDING_OES);
    glGetError();  // without the extension the query is an invalid enum
    // A failed query has left 0 in cur, so without the extension the method ends here.
    if (m_vao.cur <= 0) {
        m_vao.cur = 0;
        return;
    }
    static auto bind = reinterpret_cast<PFNGLBINDVERTEXARRAYOESPROC>(eglGetProcAddress("glBindVertexArrayOES"));
    if (bind) bind(0);
    m_vao.cur = 0;
}

// Unlike in the bind methods, 0 is passed on as 0 and leaves no program current.
void GLState::useProgram(int32_t name) {
    readBinding(m_program, GL_CURRENT_PROGRAM);
    if (name == m_program.cur) return;
    m_program.cur = name;
    glUseProgram(GLuint(name));
}

// Bit i stands for attribute i: with 0 and 2 enabled the mask is 5. Only 16 bits are used, so a
// mask read here cannot equal the unread mark -1.
void GLState::ensureAttribs() {
    if (m_attribs.saved != -1) return;
    int32_t mask = 0;
    for (GLuint i = 0; i < 16; ++i) {
        GLint on = 0;
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
        if (on) mask |= 1 << i;
    }
    glGetError();  // implementations with fewer than 16 attributes report GL_INVALID_VALUE
    m_attribs.saved = m_attribs.cur = mask;
}

// Only attributes whose bit changed get a call: from 3 (0 and 1) to 6 (1 and 2) the difference is
// 5, so 0 is disabled, 2 is enabled and 1 is left alone.
void GLState::enableVertexAttribs(uint32_t mask) {
    ensureAttribs();
    const uint32_t cur = uint32_t(m_attribs.cur);
    if (mask == cur) return;
    const uint32_t changed = mask ^ cur;
    for (GLuint i = 0; i < 16; ++i) {
        if (!(changed & (1u << i))) continue;
        if (mask & (1u << i)) glEnableVertexAttribArray(i);
        else glDisableVertexAttribArray(i);
    }
    m_attribs.cur = int32_t(mask);
}

// Reduces GL's masks to three on/off bits. Colour counts as on only with all four channels
// writable, and stencil only with its low eight bits all set, so a partial stencil mask such as
// 0x0F reads as off.
void GLState::ensureWriteMask() {
    if (m_writeMask.saved != -1) return;
    GLboolean colour[4] = {0, 0, 0, 0};
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    GLboolean depth = 0;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    int32_t mask = 0;
    if (colour[0] && colour[1] && colour[2] && colour[3]) mask |= WRITE_COLOR;
    if ((getInt(GL_STENCIL_WRITEMASK) & 0xFF) == 0xFF) mask |= WRITE_STENCIL;
    if (depth) mask |= WRITE_DEPTH;
    m_writeMask.saved = m_writeMask.cur = mask;
}

// mask is the complete wanted set: a bit left out turns that write off. glClear obeys these masks
// too, so a buffer has to be writable before it can be cleared.
void GLState::setAttachment(uint8_t mask) {
    ensureWriteMask();
    const int32_t cur = m_writeMask.cur;
    if (mask == cur) return;
    const int32_t changed = mask ^ cur;
    if (changed & WRITE_COLOR) {
        GLboolean on = (mask & WRITE_COLOR) ? GL_TRUE : GL_FALSE;
        glColorMask(on, on, on, on);
    }
    if (changed & WRITE_STENCIL) glStencilMask((mask & WRITE_STENCIL) ? 0xFF : 0);
    if (changed & WRITE_DEPTH) glDepthMask((mask & WRITE_DEPTH) ? GL_TRUE : GL_FALSE);
    m_writeMask.cur = mask;
}

void GLState::ensureActive() {
    if (m_active.saved == -1) m_active.saved = m_active.cur = getInt(GL_ACTIVE_TEXTURE);
}

// unit is the GL enum (GL_TEXTURE0 + n), while bindTexture takes the plain index n.
void GLState::activeTexture(int32_t unit) {
    ensureActive();
    if (unit == m_active.cur) return;
    m_active.cur = unit;
    glActiveTexture(GLenum(unit));
}

// Does not check the range itself: unit must be below 16, which bindTexture makes sure of.
void GLState::ensureTexture(uint32_t unit) {
    Piece& p = m_textures[unit];
    if (p.saved != -1) return;
    // GL_TEXTURE_BINDING_2D reports on the active unit, so the unit has to be switched before the
    // query.
    activeTexture(int32_t(GL_TEXTURE0 + unit));
    p.saved = p.cur = getInt(GL_TEXTURE_BINDING_2D);
}

void GLState::bindTexture(int32_t name, uint32_t unit) {
    if (unit >= 16) return;
    if (name == -1) {
        // Only forget what GL has on this unit; the next real bind is issued.
        ensureTexture(unit);
        // saved is kept, so returnState still knows the host's texture and, since it differs from
        // -1, binds it again.
        m_textures[unit].cur = -1;
        return;
    }
    ensureTexture(unit);
    // This return may leave another unit active, so a caller about to set texture parameters has
    // to call activeTexture itself.
    if (m_textures[unit].cur == name) return;
    activeTexture(int32_t(GL_TEXTURE0 + unit));
    m_textures[unit].cur = name;
    glBindTexture(GL_TEXTURE_2D, GLuint(name));
}

// Tests cur rather than saved, so a pair with a current value is taken as known and not queried,
// even if nothing was saved.
void GLState::ensureBlend() {
    if (m_blendSrc.cur != -1 || m_blendDst.cur != -1) return;
    m_blendSrc.saved = m_blendSrc.cur = getInt(GL_BLEND_SRC_ALPHA);
    m_blendDst.saved = m_blendDst.cur = getInt(GL_BLEND_DST_ALPHA);
}

// The pair GL_ONE, GL_ZERO, which simply replaces the destination, stands for blending switched
// off. Leaving it takes glEnable as well as the factors; moving between two other pairs takes just
// the factors.
void GLState::blendFunc(int32_t src, int32_t dst) {
    ensureBlend();
    if (src == m_blendSrc.cur && dst == m_blendDst.cur) return;
    const bool wasOff = m_blendSrc.cur == GL_ONE && m_blendDst.cur == GL_ZERO;
    m_blendSrc.cur = src;
    m_blendDst.cur = dst;
    if (src == GL_ONE && dst == GL_ZERO) {
        glDisable(GL_BLEND);
        return;
    }
    if (wasOff) glEnable(GL_BLEND);
    glBlendFunc(GLenum(src), GLenum(dst));
}

// Relies on a flag because -1 is a legal viewport x or y and could not mark an unread value.
void GLState::ensureViewport() {
    if (m_viewportKnown) return;
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    for (int i = 0; i < 4; ++i) m_viewport[i] = m_savedViewport[i] = v[i];
    m_viewportKnown = true;
}

void GLState::setViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    ensureViewport();
    if (m_viewport[0] == x && m_viewport[1] == y && m_viewport[2] == w && m_viewport[3] == h) return;
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = w;
    m_viewport[3] = h;
    glViewport(x, y, w, h);
}

void GLState::noteDepthStencilUse() {
    // The engine clears the frame's depth and stencil only after they were used.
    readBinding(m_fbo, GL_FRAMEBUFFER_BINDING);
    engine::Renderer::noteDepthStencilUse(GLuint(m_fbo.cur));
}

void GLState::ensureDepth() {
    if (m_depthTest.saved == -1) m_depthTest.saved = m_depthTest.cur = glIsEnabled(GL_DEPTH_TEST) ? 1 : 0;
    if (m_depthFunc.saved == -1) m_depthFunc.saved = m_depthFunc.cur = getInt(GL_DEPTH_FUNC);
}

// The engine is told only when the test goes from off to on; a repeated enable returns before
// that.
void GLState::enableDepthTest(bool on) {
    ensureDepth();
    if (int32_t(on) == m_depthTest.cur) return;
    m_depthTest.cur = on;
    if (on) {
        noteDepthStencilUse();
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void GLState::depthFunc(int32_t func) {
    ensureDepth();
    if (func == m_depthFunc.cur) return;
    m_depthFunc.cur = func;
    glDepthFunc(GLenum(func));
}

// Function, reference and mask are read together because one GL call sets all three, and likewise
// the three operations. One saved value therefore tells whether its whole group has been read.
void GLState::ensureStencil() {
    if (m_stencilTest.saved == -1) m_stencilTest.saved = m_stencilTest.cur = glIsEnabled(GL_STENCIL_TEST) ? 1 : 0;
    if (m_stencilFunc.saved == -1) {
        m_stencilFunc.saved = m_stencilFunc.cur = getInt(GL_STENCIL_FUNC);
        m_stencilRef.saved = m_stencilRef.cur = getInt(GL_STENCIL_REF);
        // GL's initial mask is all ones and can read back as -1 in a signed int; cut to eight bits
        // it is 255 and compares equal to a caller's 0xFF.
        m_stencilMask.saved = m_stencilMask.cur = getInt(GL_STENCIL_VALUE_MASK) & 0xFF;
    }
    if (m_stencilFail.saved == -1) {
        m_stencilFail.saved = m_stencilFail.cur = getInt(GL_STENCIL_FAIL);
        m_stencilDepthFail.saved = m_stencilDepthFail.cur = getInt(GL_STENCIL_PASS_DEPTH_FAIL);
        m_stencilPass.saved = m_stencilPass.cur = getInt(GL_STENCIL_PASS_DEPTH_PASS);
    }
}

void GLState::enableStencilTest(bool on) {
    ensureStencil();
    if (int32_t(on) == m_stencilTest.cur) return;
    m_stencilTest.cur = on;
    if (on) {
        noteDepthStencilUse();
        glEnable(GL_STENCIL_TEST);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
}

// One glStencilFunc call carries all three values, so a change in the reference alone sends the
// function and mask again.
void GLState::setStencilFunc(int32_t func, int32_t ref, int32_t mask) {
    ensureStencil();
    if (func == m_stencilFunc.cur && ref == m_stencilRef.cur && mask == m_stencilMask.cur) return;
    m_stencilFunc.cur = func;
    m_stencilRef.cur = ref;
    m_stencilMask.cur = mask;
    glStencilFunc(GLenum(func), ref, GLuint(mask));
}

void GLState::setStencilOperation(int32_t fail, int32_t depthFail, int32_t pass) {
    ensureStencil();
    if (fail == m_stencilFail.cur && depthFail == m_stencilDepthFail.cur && pass == m_stencilPass.cur) return;
    m_stencilFail.cur = fail;
    m_stencilDepthFail.cur = depthFail;
    m_stencilPass.cur = pass;
    glStencilOp(GLenum(fail), GLenum(depthFail), GLenum(pass));
}

// Drops cached values without a GL call, for when other code may have changed GL. Clearing
// m_viewportKnown, for one, makes the next setViewport read the viewport again. The renderbuffer
// and array buffer pieces keep their values and are not read afresh.
void GLState::forgot() {
    const Piece rbo = m_rbo, vbo = m_vbo;
    m_fbo = m_vao = m_program = m_attribs = m_writeMask = Piece();
    for (Piece& t : m_textures) t = Piece();
    m_active = Piece();
    m_blendSrc = Piece{GL_ONE, -1};
    m_blendDst = Piece{GL_ZERO, -1};
    m_viewportKnown = false;
    m_depthTest = m_depthFunc = m_stencilTest = Piece();
    m_stencilFunc = m_stencilRef = m_stencilMask = Piece();
    m_stencilFail = m_stencilDepthFail = m_stencilPass = Piece();
    m_rbo = rbo;
    m_vbo = vbo;
}

namespace {
void setBoth(int32_t& cur, int32_t& saved, int32_t v) { cur = saved = v; }
}  // namespace

// Adopts the caller's values as both saved and current and sends nothing to GL, so they must match
// what GL holds. A -1 leaves its piece unread, to be queried at first use.
void GLState::setState(const GLStateValues& v) {
    setBoth(m_fbo.cur, m_fbo.saved, v.framebuffer);
    setBoth(m_vao.cur, m_vao.saved, v.vertexArray);
    setBoth(m_rbo.cur, m_rbo.saved, v.renderbuffer);
    setBoth(m_vbo.cur, m_vbo.saved, v.arrayBuffer);
    setBoth(m_program.cur, m_program.saved, v.program);
    setBoth(m_attribs.cur, m_attribs.saved, v.attribMask);
    setBoth(m_writeMask.cur, m_writeMask.saved, v.writeMask);
    for (size_t i = 0; i < 16; ++i) {
        // Without hasTextures the array is ignored and each unit counts as unread.
        const int32_t t = v.hasTextures ? v.textures[i] : -1;
        setBoth(m_textures[i].cur, m_textures[i].saved, t);
    }
    setBoth(m_active.cur, m_active.saved, v.activeUnit);
    setBoth(m_blendSrc.cur, m_blendSrc.saved, v.hasBlend ? v.blendSrc : -1);
    setBoth(m_blendDst.cur, m_blendDst.saved, v.hasBlend ? v.blendDst : -1);
    m_viewportKnown = v.hasViewport;
    for (int i = 0; i < 4; ++i) m_viewport[i] = m_savedViewport[i] = v.viewport[i];
    // 255 is the record's mark for an unknown flag, since a uint8_t cannot hold -1; getState maps
    // it back.
    setBoth(m_depthTest.cur, m_depthTest.saved, v.depthTest == 255 ? -1 : v.depthTest);
    setBoth(m_depthFunc.cur, m_depthFunc.saved, v.depthFunc);
    setBoth(m_stencilTest.cur, m_stencilTest.saved, v.stencilTest == 255 ? -1 : v.stencilTest);
    setBoth(m_stencilFunc.cur, m_stencilFunc.saved, v.stencilFunc);
    setBoth(m_stencilRef.cur, m_stencilRef.saved, v.stencilRef);
    setBoth(m_stencilMask.cur, m_stencilMask.saved, v.stencilMask);
    setBoth(m_stencilFail.cur, m_stencilFail.saved, v.stencilFail);
    setBoth(m_stencilDepthFail.cur, m_stencilDepthFail.saved, v.stencilDepthFail);
    setBoth(m_stencilPass.cur, m_stencilPass.saved, v.stencilPass);
}

// Reports cur only. Passing the result to setState therefore makes the present state the one to
// return to, and the earlier saved values are gone.
GLStateValues GLState::getState() const {
    GLStateValues v;
    v.framebuffer = m_fbo.cur;
    v.vertexArray = m_vao.cur;
    v.renderbuffer = m_rbo.cur;
    v.arrayBuffer = m_vbo.cur;
    v.program = m_program.cur;
    v.attribMask = m_attribs.cur;
    v.writeMask = m_writeMask.cur;
    // Set even when no unit has been read: such units carry -1, which setState takes as unread.
    v.hasTextures = true;
    for (size_t i = 0; i < 16; ++i) v.textures[i] = m_textures[i].cur;
    v.activeUnit = m_active.cur;
    v.hasBlend = m_blendSrc.cur != -1;
    v.blendSrc = m_blendSrc.cur;
    v.blendDst = m_blendDst.cur;
    v.hasViewport = m_viewportKnown;
    for (int i = 0; i < 4; ++i) v.viewport[i] = m_viewport[i];
    v.depthTest = m_depthTest.cur == -1 ? 255 : uint8_t(m_depthTest.cur);
    v.depthFunc = m_depthFunc.cur;
    v.stencilTest = m_stencilTest.cur == -1 ? 255 : uint8_t(m_stencilTest.cur);
    v.stencilFunc = m_stencilFunc.cur;
    v.stencilRef = m_stencilRef.cur;
    v.stencilMask = m_stencilMask.cur;
    v.stencilFail = m_stencilFail.cur;
    v.stencilDepthFail = m_stencilDepthFail.cur;
    v.stencilPass = m_stencilPass.cur;
    return v;
}

namespace {
// A saved value of -1 means there is no known host value to put back, so the piece is left alone.
bool differs(int32_t saved, int32_t cur) { return saved != -1 && saved != cur; }
}  // namespace

// Sends GL calls only for pieces whose saved and current values differ. cur is not updated: after
// a restore it still shows the values from before, and setters go on comparing against those until
// the cache is refilled.
void GLState::returnState(uint32_t flags) {
    if ((flags & RESTORE_FRAMEBUFFER) && differs(m_fbo.saved, m_fbo.cur)) glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_fbo.saved));
    if ((flags & RESTORE_VERTEX_ARRAY) && differs(m_vao.saved, m_vao.cur)) {
        // Nothing of ours binds a vertex array; a saved one is the engine's own and already bound.
    }
    if ((flags & RESTORE_RENDERBUFFER) && differs(m_rbo.saved, m_rbo.cur))
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(m_rbo.saved));
    if ((flags & RESTORE_ARRAY_BUFFER) && differs(m_vbo.saved, m_vbo.cur)) glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_vbo.saved));
    if ((flags & RESTORE_PROGRAM) && differs(m_program.saved, m_program.cur)) glUseProgram(GLuint(m_program.saved));
    if ((flags & RESTORE_ATTRIBS) && differs(m_attribs.saved, m_attribs.cur)) {
        // Writes all 16 rather than just the changed ones. Indexes beyond the device's limit raise
        // an error, which the glGetError after the loop takes away.
        for (GLuint i = 0; i < 16; ++i) {
            if (m_attribs.saved & (1 << i)) glEnableVertexAttribArray(i);
            else glDisableVertexAttribArray(i);
        }
        glGetError();
    }
    if ((flags & RESTORE_WRITE_MASK) && differs(m_writeMask.saved, m_writeMask.cur)) {
        const GLboolean on = (m_writeMask.saved & WRITE_COLOR) ? GL_TRUE : GL_FALSE;
        glColorMask(on, on, on, on);
        glStencilMask(0);
        glDepthMask(GL_FALSE);
    }
    if (flags & RESTORE_TEXTURES) {
        for (GLuint i = 0; i < 16; ++i) {
            if (differs(m_textures[i].saved, m_textures[i].cur)) {
                glActiveTexture(GL_TEXTURE0 + i);
                glBindTexture(GL_TEXTURE_2D, GLuint(m_textures[i].saved));
                // The active unit now differs from the cache's current one; put it back below.
                if (m_active.cur != -1) glActiveTexture(GLenum(m_active.cur));
            }
        }
    }
    // Has to follow the texture loop, which switches units and goes back to cur; done earlier,
    // this would be undone by the loop.
    if ((flags & RESTORE_ACTIVE_UNIT) && differs(m_active.saved, m_active.cur)) glActiveTexture(GLenum(m_active.saved));
    // The factors are compared as a pair because glBlendFunc sets both. As in blendFunc, GL_ONE
    // with GL_ZERO means off; another pair needs glEnable too, since blending may have been
    // disabled in the meantime.
    if ((flags & RESTORE_BLEND) && m_blendSrc.saved != -1 &&
        (m_blendSrc.saved != m_blendSrc.cur || m_blendDst.saved != m_blendDst.cur)) {
        if (m_blendSrc.saved == GL_ONE && m_blendDst.saved == GL_ZERO) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            glBlendFunc(GLenum(m_blendSrc.saved), GLenum(m_blendDst.saved));
        }
    }
    // Until m_viewportKnown is set, m_savedViewport holds no viewport that could be put back.
    if ((flags & RESTORE_VIEWPORT) && m_viewportKnown) {
        bool same = true;
        for (int i = 0; i < 4; ++i) same = same && m_viewport[i] == m_savedViewport[i];
        if (!same) glViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    }
    if ((flags & RESTORE_DEPTH_TEST) && differs(m_depthTest.saved, m_depthTest.cur)) {
        if (m_depthTest.saved) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
    }
    if ((flags & RESTORE_DEPTH_FUNC) && differs(m_depthFunc.saved, m_depthFunc.cur)) glDepthFunc(GLenum(m_depthFunc.saved));
    if ((flags & RESTORE_STENCIL_TEST) && differs(m_stencilTest.saved, m_stencilTest.cur)) {
        if (m_stencilTest.saved) glEnable(GL_STENCIL_TEST);
        else glDisable(GL_STENCIL_TEST);
    }
    // Any one difference sends all three: with only the reference changed from 0 to 2, the saved
    // function and mask go out again along with 0.
    if ((flags & RESTORE_STENCIL_FUNC) && m_stencilFunc.saved != -1 &&
        (m_stencilFunc.saved != m_stencilFunc.cur || m_stencilRef.saved != m_stencilRef.cur ||
         m_stencilMask.saved != m_stencilMask.cur)) {
        glStencilFunc(GLenum(m_stencilFunc.saved), m_stencilRef.saved, GLuint(m_stencilMask.saved));
    }
    if ((flags & RESTORE_STENCIL_OP) && m_stencilFail.saved != -1 &&
        (m_stencilFail.saved != m_stencilFail.cur || m_stencilDepthFail.saved != m_stencilDepthFail.cur ||
         m_stencilPass.saved != m_stencilPass.cur)) {
        glStencilOp(GLenum(m_stencilFail.saved), GLenum(m_stencilDepthFail.saved), GLenum(m_stencilPass.saved));
    }
}

}  // namespace ZIR
