#pragma once
// The one cache of the GL state the engine changes (main thread only).
//
// Getters query GL when an item is unknown; setters issue GL only on a change; the `adopt*` calls
// record what foreign code left in GL without issuing anything. `invalidate()` marks every item
// unknown (after custom commands and foreign renderers).
//
// Resting state (between renders): the view's default framebuffer and viewport, buffers and vertex
// array 0, depth and stencil tests and writes off, colour writes on, scissor and culling off,
// GL_BLEND on exactly when the cached pair is not (GL_ONE, GL_ZERO), every cache item known.

#include <cstdint>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "engine/Color.h"

namespace engine {

class GLStateCache {
  public:
    static constexpr int MAX_TEXTURE_UNITS = 16;

    // The process's cache.
    static GLStateCache* getInstance();

    // ---- program -----------------------------------------------------------------------------
    GLuint currentProgram();
    void useProgram(GLuint program);
    void adoptProgram(GLuint program);

    // ---- vertex attributes (bit i = attribute i) ----------------------------------------------
    uint32_t enabledAttribs();
    // Enables the set bits and disables the clear ones, switching only the changed bits.
    void enableVertexAttribs(uint32_t mask);
    void adoptEnabledAttribs(uint32_t mask);

    // ---- texture units (unit index 0..15, not GL_TEXTURE0 + i) ----------------------------------
    GLuint activeUnit();
    void activeTexture(GLuint unit);
    void adoptActiveUnit(GLuint unit);
    GLuint boundTexture(GLuint unit);
    // Makes `unit` active and binds `name` to its GL_TEXTURE_2D.
    void bindTexture2D(GLuint unit, GLuint name);
    void adoptTexture(GLuint unit, GLuint name);
    // Forgets `name` wherever it is bound (call before glDeleteTextures; the binding becomes 0).
    void deleteTexture(GLuint name);

    // ---- blending ----------------------------------------------------------------------------
    BlendFunc blendFunc();
    // (GL_ONE, GL_ZERO) disables GL_BLEND, any other pair enables it.
    void blendFunc(GLenum src, GLenum dst);
    void blendFunc(const BlendFunc& f) { blendFunc(f.src, f.dst); }
    void adoptBlendFunc(GLenum src, GLenum dst);

    // ---- vertex array object (OES extension; 0 when unsupported) ------------------------------
    GLuint vertexArray();
    void bindVAO(GLuint name);
    void adoptVertexArray(GLuint name);

    // ---- buffers -----------------------------------------------------------------------------
    GLuint arrayBuffer();
    GLuint elementBuffer();
    void bindArrayBuffer(GLuint name);
    void bindElementBuffer(GLuint name);
    // Forgets `name` as a bound buffer (call before glDeleteBuffers).
    void deleteBuffer(GLuint name);

    // Marks every item unknown.
    void invalidate();
    // Queries every unknown item, so all items are known.
    void makeAllKnown();

    // Establishes the resting state for `framebuffer` and the viewport (pixels): binds them,
    // unbinds buffers and the vertex array, turns depth, stencil, scissor and culling off with their
    // write masks, colour writes on, and matches GL_BLEND to the cached pair; leaves every item
    // known.
    void applyRestingState(GLuint framebuffer, GLint vx, GLint vy, GLsizei vw, GLsizei vh);

    // True when GL_OES_vertex_array_object is available.
    bool hasVAO();

    // Counts GL contexts made by the views. Objects remember the generation they were made in and
    // delete their GL names only while it is current (a stale name would hit another context's
    // object).
    static uint32_t contextGeneration();
    // Called by a view that made a new context; also invalidates the cache.
    void contextCreated();

  private:
    GLStateCache() = default;

    bool _programKnown = false;
    GLuint _program = 0;
    bool _attribsKnown = false;
    uint32_t _attribs = 0;
    bool _unitKnown = false;
    GLuint _unit = 0;
    uint32_t _textureKnown = 0;  // bit per unit
    GLuint _textures[MAX_TEXTURE_UNITS] = {};
    bool _blendKnown = false;
    BlendFunc _blend;
    bool _vaoKnown = false;
    GLuint _vao = 0;
    bool _arrayKnown = false;
    GLuint _array = 0;
    bool _elementKnown = false;
    GLuint _element = 0;
    int _hasVAO = -1;
};

}  // namespace engine
