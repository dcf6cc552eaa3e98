/*
 * Keeps a CPU-side copy of GL bindings and switches so that repeated requests cost no driver call.
 * Each item pairs a value with a known flag, or with a bit of _textureKnown for the texture units.
 * A setter returns early when the flag is set and the value matches; otherwise it calls GL and
 * records the result, while a getter queries once and then answers from memory. GL calls made
 * around the cache must therefore be followed by an adopt call or invalidate(), or a stale match
 * would suppress a call that is needed.
 */
#include "engine/GLStateCache.h"

#include <cstring>

#include <EGL/egl.h>

namespace engine {
namespace {

// Null until hasVAO() has found the extension and loaded the entry point, so it is called only
// after hasVAO() returned true.
PFNGLBINDVERTEXARRAYOESPROC g_bindVertexArray = nullptr;
// Starts at 1, so the first contextCreated() makes it 2 and 0 is not an early generation.
uint32_t g_contextGeneration = 1;

}  // namespace

GLStateCache* GLStateCache::getInstance() {
    static GLStateCache cache;
    return &cache;
}

uint32_t GLStateCache::contextGeneration() {
    return g_contextGeneration;
}

void GLStateCache::contextCreated() {
    ++g_contextGeneration;
    // Back to "not asked yet": extension support and the entry point belong to a context, so the
    // next hasVAO() call looks both up again.
    _hasVAO = -1;
    invalidate();
}

// Three states: -1 not asked, 0 absent, 1 usable. The answer is kept until contextCreated(),
// including the 0 that results when GL returns no extension string.
bool GLStateCache::hasVAO() {
    if (_hasVAO < 0) {
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        _hasVAO = ext && std::strstr(ext, "GL_OES_vertex_array_object") ? 1 : 0;
        if (_hasVAO) {
            g_bindVertexArray = reinterpret_cast<PFNGLBINDVERTEXARRAYOESPROC>(
                eglGetProcAddress("glBindVertexArrayOES"));
            // An advertised extension without a loadable function counts as unsupported, which
            // keeps bindVAO() from calling through null.
            if (!g_bindVertexArray) _hasVAO = 0;
        }
    }
    return _hasVAO == 1;
}

// ---- program --------------------------------------------------------------------------------

GLuint GLStateCache::currentProgram() {
    if (!_programKnown) {
        GLint p = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &p);
        _program = static_cast<GLuint>(p);
        _programKnown = true;
    }
    return _program;
}

void GLStateCache::useProgram(GLuint program) {
    if (_programKnown && _program == program) return;
    glUseProgram(program);
    adoptProgram(program);
}

void GLStateCache::adoptProgram(GLuint program) {
    _program = program;
    _programKnown = true;
}

// ---- attributes -----------------------------------------------------------------------------

uint32_t GLStateCache::enabledAttribs() {
    if (!_attribsKnown) {
        // Preset to 16 so the loop still has a limit if the query writes nothing. The cap matches
        // the 16-bit masks used by the setters.
        GLint maxAttribs = 16;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttribs);
        if (maxAttribs > 16) maxAttribs = 16;
        uint32_t mask = 0;
        for (GLint i = 0; i < maxAttribs; ++i) {
            GLint on = 0;
            glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
            if (on) mask |= 1u << i;
        }
        _attribs = mask;
        _attribsKnown = true;
    }
    return _attribs;
}

void GLStateCache::enableVertexAttribs(uint32_t mask) {
    mask &= 0xFFFFu;
    uint32_t current = enabledAttribs();
    // XOR leaves the attributes that differ. With current 0011 and mask 0110, changed is 0101:
    // attribute 0 is disabled, attribute 1 is skipped and attribute 2 is enabled.
    uint32_t changed = current ^ mask;
    // changed is shifted down each round while mask is not, hence bit 0 is tested in one and bit i
    // in the other. The loop ends once no differing bits remain.
    for (GLuint i = 0; changed; ++i, changed >>= 1) {
        if (!(changed & 1u)) continue;
        if (mask & (1u << i))
            glEnableVertexAttribArray(i);
        else
            glDisableVertexAttribArray(i);
    }
    _attribs = mask;
}

void GLStateCache::adoptEnabledAttribs(uint32_t mask) {
    _attribs = mask & 0xFFFFu;
    _attribsKnown = true;
}

// ---- texture units --------------------------------------------------------------------------

GLuint GLStateCache::activeUnit() {
    if (!_unitKnown) {
        GLint u = GL_TEXTURE0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &u);
        _unit = static_cast<GLuint>(u - GL_TEXTURE0);
        _unitKnown = true;
    }
    return _unit;
}

void GLStateCache::activeTexture(GLuint unit) {
    if (unit >= MAX_TEXTURE_UNITS) return;
    if (_unitKnown && _unit == unit) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    adoptActiveUnit(unit);
}

void GLStateCache::adoptActiveUnit(GLuint unit) {
    if (unit >= MAX_TEXTURE_UNITS) return;
    _unit = unit;
    _unitKnown = true;
}

GLuint GLStateCache::boundTexture(GLuint unit) {
    if (unit >= MAX_TEXTURE_UNITS) return 0;
    if (!(_textureKnown & (1u << unit))) {
        // GL_TEXTURE_BINDING_2D reports the active unit only, so the wanted unit is selected for
        // the query and the earlier one put back. The raw calls bypass activeTexture() because
        // _unit is still right afterwards.
        GLuint saved = activeUnit();
        if (saved != unit) glActiveTexture(GL_TEXTURE0 + unit);
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        if (saved != unit) glActiveTexture(GL_TEXTURE0 + saved);
        _textures[unit] = static_cast<GLuint>(name);
        _textureKnown |= 1u << unit;
    }
    return _textures[unit];
}

void GLStateCache::bindTexture2D(GLuint unit, GLuint name) {
    if (unit >= MAX_TEXTURE_UNITS) return;
    // Comes before the early return: even when the texture is already bound, callers may go on to
    // upload or set parameters, and those calls act on the active unit.
    activeTexture(unit);
    if ((_textureKnown & (1u << unit)) && _textures[unit] == name) return;
    glBindTexture(GL_TEXTURE_2D, name);
    adoptTexture(unit, name);
}

void GLStateCache::adoptTexture(GLuint unit, GLuint name) {
    if (unit >= MAX_TEXTURE_UNITS) return;
    _textures[unit] = name;
    _textureKnown |= 1u << unit;
}

// Changes the record only; the caller deletes the GL object. GL may hand the same name out again,
// and a leftover entry would make bindTexture2D() skip binding the new texture.
void GLStateCache::deleteTexture(GLuint name) {
    if (name == 0) return;
    for (GLuint u = 0; u < MAX_TEXTURE_UNITS; ++u) {
        // GL resets a deleted texture's bindings to 0.
        if ((_textureKnown & (1u << u)) && _textures[u] == name) _textures[u] = 0;
    }
}

// ---- blending -------------------------------------------------------------------------------

BlendFunc GLStateCache::blendFunc() {
    if (!_blendKnown) {
        GLint src = GL_ONE, dst = GL_ZERO, on = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        on = glIsEnabled(GL_BLEND);
        // With blending off the pair in effect is (ONE, ZERO), whatever the factors say.
        _blend = on ? BlendFunc{static_cast<uint32_t>(src), static_cast<uint32_t>(dst)} : BlendFunc::DISABLE;
        // GL_BLEND can be on with factors (ONE, ZERO). It is switched off here because the cached
        // pair then equals DISABLE, and a later blendFunc(GL_ONE, GL_ZERO) would return early
        // without doing it.
        if (on && _blend == BlendFunc::DISABLE) glDisable(GL_BLEND);
        _blendKnown = true;
    }
    return _blend;
}

void GLStateCache::blendFunc(GLenum src, GLenum dst) {
    BlendFunc want{src, dst};
    if (_blendKnown && _blend == want) return;
    // The factors in GL are left as they were when blending goes off, so the other branch sets
    // both the switch and the factors whenever it runs.
    if (want == BlendFunc::DISABLE) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(src, dst);
    }
    adoptBlendFunc(src, dst);
}

void GLStateCache::adoptBlendFunc(GLenum src, GLenum dst) {
    _blend = BlendFunc{src, dst};
    _blendKnown = true;
}

// ---- vertex array ---------------------------------------------------------------------------

GLuint GLStateCache::vertexArray() {
    if (!_vaoKnown) {
        GLint v = 0;
        // The binding enum exists only with the extension. Without it the query would raise a GL
        // error, so v stays 0.
        if (hasVAO()) glGetIntegerv(GL_VERTEX_ARRAY_BINDING_OES, &v);
        _vao = static_cast<GLuint>(v);
        _vaoKnown = true;
    }
    return _vao;
}

void GLStateCache::bindVAO(GLuint name) {
    if (_vaoKnown && _vao == name) return;
    // Must run before the call through g_bindVertexArray, since hasVAO() is what loads it. Without
    // support any requested name is recorded as 0, the one array that exists.
    if (!hasVAO()) {
        adoptVertexArray(0);
        return;
    }
    g_bindVertexArray(name);
    adoptVertexArray(name);
}

void GLStateCache::adoptVertexArray(GLuint name) {
    _vao = name;
    _vaoKnown = true;
}

// ---- buffers --------------------------------------------------------------------------------

GLuint GLStateCache::arrayBuffer() {
    if (!_arrayKnown) {
        GLint b = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &b);
        _array = static_cast<GLuint>(b);
        _arrayKnown = true;
    }
    return _array;
}

GLuint GLStateCache::elementBuffer() {
    if (!_elementKnown) {
        GLint b = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &b);
        _element = static_cast<GLuint>(b);
        _elementKnown = true;
    }
    return _element;
}

void GLStateCache::bindArrayBuffer(GLuint name) {
    if (_arrayKnown && _array == name) return;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    _array = name;
    _arrayKnown = true;
}

void GLStateCache::bindElementBuffer(GLuint name) {
    if (_elementKnown && _element == name) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    _element = name;
    _elementKnown = true;
}

// Like deleteTexture(), this clears the record and leaves deletion to the caller. Unknown items
// stay unknown and are queried when next needed.
void GLStateCache::deleteBuffer(GLuint name) {
    if (name == 0) return;
    if (_arrayKnown && _array == name) _array = 0;
    if (_elementKnown && _element == name) _element = 0;
}

// ---- whole state ----------------------------------------------------------------------------

void GLStateCache::invalidate() {
    // Clearing the flags is enough, because the old values are not read while their flag is clear.
    // _hasVAO is left alone: foreign drawing code does not change what the context supports.
    _programKnown = false;
    _attribsKnown = false;
    _unitKnown = false;
    _textureKnown = 0;
    _blendKnown = false;
    _vaoKnown = false;
    _arrayKnown = false;
    _elementKnown = false;
}

void GLStateCache::makeAllKnown() {
    // The getters are called for their side effect and their results dropped. Items already known
    // cost no GL call.
    currentProgram();
    enabledAttribs();
    activeUnit();
    for (GLuint u = 0; u < MAX_TEXTURE_UNITS; ++u) boundTexture(u);
    blendFunc();
    vertexArray();
    arrayBuffer();
    elementBuffer();
}

void GLStateCache::applyRestingState(GLuint framebuffer, GLint vx, GLint vy, GLsizei vw, GLsizei vh) {
    // Framebuffer, viewport, depth, stencil, colour mask, scissor and culling have no cache item,
    // so these calls are issued every time.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(vx, vy, vw, vh);
    // The vertex array goes first because the element buffer binding is part of vertex array
    // state; in the other order the zero would be stored in the outgoing array.
    bindVAO(0);
    bindArrayBuffer(0);
    bindElementBuffer(0);
    glDisable(GL_DEPTH_TEST);
    // With this mask and the stencil mask closed, glClear leaves depth and stencil untouched too,
    // so code that clears them must open the masks first.
    glDepthMask(GL_FALSE);
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    // GL_BLEND follows the cached pair (queried first when unknown).
    BlendFunc pair = blendFunc();
    // Set without comparing, since a known pair may come from adoptBlendFunc(), which records
    // factors but does not touch the GL_BLEND switch.
    if (pair == BlendFunc::DISABLE)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
    // Picks up what the steps above did not settle, such as the program, attributes, active unit
    // and textures.
    makeAllKnown();
}

}  // namespace engine
