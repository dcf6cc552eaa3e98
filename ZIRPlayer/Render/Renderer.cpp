/*
 * Draws an animation frame into an offscreen GL target. Polygons are gathered into one triangle
 * strip whose vertices carry a colour and a matrix index; the strip is flushed as one draw call
 * when the buffer fills or when the texture, texture matrix, attachment mode or mask depth
 * changes. A frame runs from begin to end, and nested masks are kept as rising stencil levels in
 * between. GL names are deleted only under the context generation that made them, and shader
 * states resend a uniform only when its value in the shared program is out of date.
 */
#include "ZIRPlayer/Render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZIRPlayer/Dao.h"
#include "ZIRPlayer/Exception.h"
#include "ZIRPlayer/Render/GLState.h"
#include "engine/GLStateCache.h"

namespace ZIR {

namespace {

// Objects store this number when they make GL names. After a context loss the old names mean
// nothing, or belong to other objects, so a differing number bars deletion.
uint32_t generation() { return engine::GLStateCache::contextGeneration(); }

// Forgets a texture name in both caches before it is deleted.
void forgetTexture(GLuint name) {
    // GL may hand a deleted name out again. A cache still holding it would take the new texture
    // for one already bound and skip the bind.
    for (uint32_t unit = 0; unit < 16; ++unit) {
        GLStateValues v = GL::get().getState();
        if (v.textures[unit] == int32_t(name)) GL::get().bindTexture(-1, unit);
    }
    engine::GLStateCache::getInstance()->deleteTexture(name);
}

}  // namespace

// ---- Texture ----------------------------------------------------------------------------------

Texture::Texture(float width, float height, const uint8_t* pixels) : m_width(width), m_height(height) {
    GLuint name = 0;
    glGenTextures(1, &name);
    ZIR_CHECK_GL("Texture");
    m_name = int32_t(name);
    m_generation = generation();
    GL::get().bindTexture(m_name, 0);
    // Clamping and a filter without mipmaps keep the texture complete on OpenGL ES 2 when its
    // sides are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The setting is global and may have been left at another value. RGBA rows are multiples of 4
    // bytes: with an alignment of 8, a row of 3 pixels (12 bytes) would be read as 16.
    if (pixels) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Null pixels reserve storage with undefined contents; RenderTexture::generate clears them
    // before use.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    ZIR_CHECK_GL("Texture");
}

Texture::~Texture() {
    if (m_name > 0 && m_generation == generation()) {
        forgetTexture(GLuint(m_name));
        GLuint name = GLuint(m_name);
        glDeleteTextures(1, &name);
        ZIR_CHECK_GL("~Texture");
    }
}

void Texture::bind(uint32_t unit) {
    if (m_name <= 0) throw Exception(Exception::ERR_MISSING, "texture without a GL name");
    GL::get().bindTexture(m_name, unit);
}

// ---- RenderTexture ------------------------------------------------------------------------------

namespace {
// Makes generate skip the packed depth-stencil format and take the path with two renderbuffers.
bool s_forceSeparateDepth = false;
}

void RenderTexture::forceSeparateDepth(bool on) { s_forceSeparateDepth = on; }

RenderTexture::RenderTexture(float width, float height) {
    // Written as negated comparisons so that NaN is refused as well.
    if (!(width >= 1.0f) || !(height >= 1.0f)) throw Exception(Exception::ERR_CREATE, "render target of zero size");
    m_generation = generation();
    try {
        generate_(width, height);
    } catch (...) {
        // A constructor that throws does not run its destructor, so whatever was made so far is
        // released here.
        release();
        throw;
    }
}

RenderTexture::~RenderTexture() { release(); }

// Can run repeatedly: names are set to -1 at the end and skipped next time. Under another context
// generation the names are just forgotten; the texture makes the same test in its own destructor.
void RenderTexture::release() {
    if (m_generation == generation()) {
        if (m_fbo > 0) {
            // Deleting the bound framebuffer makes GL fall back to 0 by itself, which would leave
            // the state cache with the deleted name.
            if (GL::get().currentFramebuffer() == m_fbo) GL::get().bindFBO(0);
            GLuint n = GLuint(m_fbo);
            glDeleteFramebuffers(1, &n);
        }
        for (int32_t* rbo : {&m_depthStencilRbo, &m_depthRbo}) {
            if (*rbo > 0) {
                GLuint n = GLuint(*rbo);
                glDeleteRenderbuffers(1, &n);
            }
        }
        ZIR_CHECK_GL("~RenderTexture");
    }
    m_fbo = m_depthStencilRbo = m_depthRbo = -1;
    m_texture.reset();
}

void RenderTexture::generate_(float width, float height) {
    // Sides are cut to whole pixels, so 100.7 becomes 100. placeOnTarget cuts the same way, which
    // keeps its pixel positions in line with the viewport.
    m_texture = std::make_unique<Texture>(float(int(width)), float(int(height)), nullptr);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    m_fbo = int32_t(fbo);
    generate();
}

// Attaches colour, depth and stencil, then clears all three and leaves no framebuffer or
// renderbuffer bound. A throw from here is caught by the constructor, which releases the names
// already stored in the members.
void RenderTexture::generate() {
    GL::get().bindFBO(m_fbo);
    m_texture->bind(0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(m_texture->getName()), 0);
    ZIR_CHECK_GL("generate");
    // Drops an earlier pending error, so that the one read after the storage call belongs to that
    // call.
    glGetError();
    const GLsizei w = GLsizei(m_texture->getWidth()), h = GLsizei(m_texture->getHeight());
    GLuint rbo = 0;
    glGenRenderbuffers(1, &rbo);
    m_depthStencilRbo = int32_t(rbo);
    GL::get().bindRenderBuffer(m_depthStencilRbo);
    // Starting from this value sends the forced case into the separate-buffer branch without
    // trying the packed format.
    GLenum error = GL_INVALID_ENUM;
    if (!s_forceSeparateDepth) {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, w, h);
        error = glGetError();
    }
    // This error means the packed format is unknown. The first renderbuffer is then reused for
    // stencil and a second one made for depth. A different error, such as lack of memory, goes on
    // to the completeness check below.
    if (error == GL_INVALID_ENUM) {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rbo);
        GLuint depth = 0;
        glGenRenderbuffers(1, &depth);
        m_depthRbo = int32_t(depth);
        GL::get().bindRenderBuffer(m_depthRbo);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    } else {
        // One renderbuffer serves both attachment points, since OpenGL ES 2 has no combined one.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rbo);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        GL::get().bindFBO(0);
        GL::get().bindRenderBuffer(0);
        throw Exception(Exception::ERR_CREATE, "render target framebuffer incomplete");
    }
    clear(0);
    GL::get().bindFBO(0);
    GL::get().bindRenderBuffer(0);
    ZIR_CHECK_GL("generate");
}

void RenderTexture::begin() {
    if (m_fbo <= 0) throw Exception(Exception::ERR_MISSING, "render target without a framebuffer");
    GL::get().bindFBO(m_fbo);
    GL::get().setViewport(0, 0, GLint(m_texture->getWidth()), GLint(m_texture->getHeight()));
}

void RenderTexture::end() { GL::get().bindFBO(0); }

void RenderTexture::clear(float value) {
    // The engine's clear values are put back: it relies on none of ours.
    GLfloat colour[4] = {0, 0, 0, 0};
    GLfloat depth = 1;
    GLint stencil = 0;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencil);
    glClearColor(value, value, value, value);
    // Depth starts at 0 because the frame tests with GL_GEQUAL: a fragment passes when its depth
    // is at least the stored one, so the first one at a pixel can pass.
    glClearDepthf(0);
    glClearStencil(0);
    // glClear obeys the write masks; a buffer whose mask was off would keep its old contents.
    GL::get().setAttachment(WRITE_COLOR | WRITE_STENCIL | WRITE_DEPTH);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClearDepthf(depth);
    glClearStencil(stencil);
    m_lastClear = value;
}

// ---- TextureCache -------------------------------------------------------------------------------

Texture* TextureCache::getTextureFromDao(uint16_t index) {
    // Textures are made on first use and stay until the cache is cleared, so a returned pointer is
    // good until then.
    auto it = m_textures.find(index);
    if (it != m_textures.end()) return it->second.get();
    return generateTexture(index);
}

Texture* TextureCache::generateTexture(uint16_t index) {
    const Bitmap& b = m_dao->getTextureByIndex(index);
    // Straight in the file, premultiplied in the texture.
    std::vector<uint8_t> pixels(b.pixels.size());
    for (size_t i = 0; i + 3 < b.pixels.size(); i += 4) {
        const unsigned a = b.pixels[i + 3];
        // Integer division rounds down, so a colour cannot exceed its alpha: 200 at alpha 128
        // gives 25600 / 255 = 100. Blending with GL_ONE as the source factor relies on colours
        // stored this way.
        pixels[i] = uint8_t(b.pixels[i] * a / 255);
        pixels[i + 1] = uint8_t(b.pixels[i + 1] * a / 255);
        pixels[i + 2] = uint8_t(b.pixels[i + 2] * a / 255);
        pixels[i + 3] = uint8_t(a);
    }
    auto t = std::make_unique<Texture>(float(b.width), float(b.height), pixels.empty() ? nullptr : pixels.data());
    Texture* raw = t.get();
    m_textures[index] = std::move(t);
    return raw;
}

// ---- DrawBuffer ---------------------------------------------------------------------------------

DrawBuffer::DrawBuffer(std::function<void()> flush) : m_vertices(VERTEX_CAPACITY), m_flush(std::move(flush)) {}

// Vertices refer to a matrix by its index here, so a full array must be flushed before its slots
// are reused. After a flush the last matrix sits in slot 0 and the new one goes to slot 1.
void DrawBuffer::pushMatrix(const mat4& m) {
    if (m_matrixCount + 1 >= MATRIX_CAPACITY) render();
    // A flush with no vertices leaves the matrices; make room in that case too.
    if (m_matrixCount + 1 >= MATRIX_CAPACITY) {
        m_matrices[0] = m_matrices[m_matrixCount - 1];
        m_matrixCount = 1;
    }
    m_matrices[m_matrixCount++] = m;
}

// Appends a polygon, whose points must already be in strip order, to the common strip. The matrix
// pushed last applies to it.
void DrawBuffer::pushVertexData(const sVec2* points, uint32_t count, const RGBA& colour, int32_t depth) {
    if (!points || count == 0) return;
    if (count + 2 >= VERTEX_CAPACITY) return;  // cannot be drawn in one strip; the reader limits it
    // The 2 allows for the joining vertices. The flush keeps the last matrix, so the polygon still
    // gets its own transform.
    if (m_vertexCount + count + 2 >= VERTEX_CAPACITY) render();
    // Without a pushed matrix the points are drawn with the identity, so index 0 is valid.
    if (m_matrixCount == 0) m_matrices[m_matrixCount++] = mat4();
    const bool running = depth == FrameRenderer::RUNNING_DEPTH;
    // The low 16 bits are kept and read as signed: 40000 is stored as -25536.
    const int16_t d = int16_t(uint16_t(running ? m_depth : uint32_t(depth)));
    const int16_t matrix = int16_t(m_matrixCount - 1);
    // Repeating the last vertex and the new first one joins two shapes by triangles without area.
    // A B C D followed by E F G becomes A B C D D E E F G; CDD, DDE, DEE and EEF cover nothing,
    // and EFG is the first visible one.
    if (m_vertexCount > 0) {
        m_vertices[m_vertexCount] = m_vertices[m_vertexCount - 1];
        ++m_vertexCount;
        m_vertices[m_vertexCount++] = DrawVertex{points[0].x, points[0].y, d, matrix, colour.r, colour.g, colour.b, colour.a};
    }
    for (uint32_t i = 0; i < count; ++i) {
        m_vertices[m_vertexCount++] = DrawVertex{points[i].x, points[i].y, d, matrix, colour.r, colour.g, colour.b, colour.a};
    }
    // A caller's explicit depth leaves the running counter alone.
    if (running) incrementDepth();
}

const mat4& DrawBuffer::getLastMatrix() const {
    static const mat4 identity;
    return m_matrixCount ? m_matrices[m_matrixCount - 1] : identity;
}

// The last matrix moves to slot 0, so shapes that follow without a new pushMatrix keep their
// transform.
void DrawBuffer::reset() {
    m_vertexCount = 0;
    if (m_matrixCount > 0) {
        m_matrices[0] = m_matrices[m_matrixCount - 1];
        m_matrixCount = 1;
    }
}

void DrawBuffer::bindVertexData(bool withColor) const {
    // Position, depth and matrix index travel together as four plain shorts; the colour bytes are
    // scaled so that 255 becomes 1.0. Both pointers are client addresses: with a vertex buffer
    // bound, GL would read them as offsets into it.
    glVertexAttribPointer(0, 4, GL_SHORT, GL_FALSE, sizeof(DrawVertex), &m_vertices[0].x);
    if (withColor) glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DrawVertex), &m_vertices[0].r);
}

// ---- ShaderState --------------------------------------------------------------------------------

void ShaderState::touch(Uniform& u) {
    if (u.location < 0 || !m_shader) return;
    // The token belongs to the program's location and may be shared by several states. If one
    // state's value takes number 1 and is uploaded, and another's then takes 2 and is uploaded,
    // the first finds 2 where it expects 1 and sends its value again.
    GLP::UniformToken& t = m_shader->getToken(u.location);
    u.change = ++t.issued;
}

// Keeps the pointer, not the values, so the data must outlive its use by this state. Null data
// leaves the pointer as it was and just marks the uniform for upload. The location is looked up
// once, when the name is first seen.
void ShaderState::set(const std::string& name, Uniform::_DATA_TYPE kind, const void* data, uint32_t count) {
    auto it = m_uniforms.find(name);
    if (it == m_uniforms.end()) {
        Uniform u;
        u.location = m_shader ? m_shader->getUniformLocation(name.c_str()) : -1;
        u.kind = kind;
        it = m_uniforms.emplace(name, u).first;
    }
    if (data) {
        it->second.data = data;
        it->second.count = count;
    }
    touch(it->second);
}

// Copies the value into the state's own slot, indexed by uniform location, so the caller's data
// may go away afterwards. `words` counts 32-bit words. False means nothing was set; an unchanged
// value returns true.
bool ShaderState::setSlot(const std::string& name, Uniform::_DATA_TYPE kind, const void* value, size_t words) {
    if (m_slots.empty()) {
        Log(2, "uniform \"%s\" not set: this shader state has no value slots", name.c_str());
        return false;
    }
    auto it = m_uniforms.find(name);
    const bool fresh = it == m_uniforms.end();
    if (fresh) {
        Uniform u;
        u.location = m_shader ? m_shader->getUniformLocation(name.c_str()) : -1;
        u.kind = kind;
        if (u.location < 0) {
            // Kept so that the missing name is reported once, not on every call.
            m_uniforms.emplace(name, u);
            Log(2, "uniform \"%s\" not set: the program \"%s\" lacks it", name.c_str(),
                m_shader ? m_shader->getPath().c_str() : "");
            return false;
        }
        if (uint32_t(u.location) >= m_slots.size()) {
            Log(2, "uniform \"%s\" not set: location %d is beyond the state's %u slots", name.c_str(), int(u.location),
                unsigned(m_slots.size()));
            return false;
        }
        u.data = m_slots[size_t(u.location)].words;
        u.count = 1;
        it = m_uniforms.emplace(name, u).first;
    } else {
        Uniform& u = it->second;
        if (u.location < 0) return false;
        // A uniform bound through set points at outside memory, not at its slot, and is refused
        // here instead of being silently redirected.
        if (u.kind != kind || uint32_t(u.location) >= m_slots.size() || u.data != m_slots[size_t(u.location)].words) {
            Log(2, "uniform \"%s\" not set: it is bound to other data or another kind", name.c_str());
            return false;
        }
        // The same value again needs no upload.
        if (std::memcmp(m_slots[size_t(u.location)].words, value, words * 4) == 0) return true;
        u.count = 1;
    }
    // A first value gets here without the comparison above, so it is issued even when it equals
    // what the slot held.
    std::memcpy(m_slots[size_t(it->second.location)].words, value, words * 4);
    touch(it->second);
    return true;
}

// Changes just the element count; it does not mark the uniform for upload, so useProgram follows
// it with invalidateUniform.
void ShaderState::setCount(const std::string& name, uint32_t count) {
    auto it = m_uniforms.find(name);
    if (it != m_uniforms.end()) it->second.count = count;
}

Uniform* ShaderState::getUniform(const std::string& name) {
    auto it = m_uniforms.find(name);
    return it == m_uniforms.end() ? nullptr : &it->second;
}

void ShaderState::invalidateUniform(const std::string& name) {
    auto it = m_uniforms.find(name);
    if (it != m_uniforms.end()) touch(it->second);
}

// Makes the program current and uploads the uniforms whose change number differs from the one last
// uploaded at that location. False means the program cannot be used and nothing should be drawn
// with it.
bool ShaderState::apply() {
    if (!m_shader || !m_shader->isUsable() || !m_shader->use()) return false;
    ZIR_CHECK_GL("apply");
    for (auto& [name, u] : m_uniforms) {
        // A uniform the program lacks (or optimised away) is never sent.
        if (u.location < 0 || !u.data || u.count == 0) continue;
        GLP::UniformToken& t = m_shader->getToken(u.location);
        if (t.uploaded == u.change) continue;
        t.uploaded = u.change;
        const GLsizei n = GLsizei(u.count);
        const auto* f = static_cast<const GLfloat*>(u.data);
        switch (u.kind) {
            case Uniform::INT: glUniform1iv(u.location, n, static_cast<const GLint*>(u.data)); break;
            case Uniform::FLOAT: glUniform1fv(u.location, n, f); break;
            case Uniform::VEC2: glUniform2fv(u.location, n, f); break;
            case Uniform::VEC3: glUniform3fv(u.location, n, f); break;
            case Uniform::VEC4: glUniform4fv(u.location, n, f); break;
            case Uniform::MAT3: glUniformMatrix3fv(u.location, n, GL_FALSE, f); break;
            case Uniform::MAT4: glUniformMatrix4fv(u.location, n, GL_FALSE, f); break;
            default: break;
        }
        ZIR_CHECK_GL(name.c_str());
    }
    return true;
}

// ---- Renderer -----------------------------------------------------------------------------------

const char* const Renderer::TEXTURE_PROGRAM = "vqGLP/ZIRTextureGLMAA.glp";
const char* const Renderer::COLOR_PROGRAM = "vqGLP/ZIRMainGLMAA.glp";
const char* const Renderer::STENCIL_PROGRAM = "vqGLP/ZIRStencilGLMAA.glp";
const char* const Renderer::FILL_PROGRAM = "vqGLP/ZIRFillGLMAA.glp";

// Static, so all renderers share one fill quad; the generation tells decStencilDepth when it has
// to be made again.
int32_t Renderer::m_fillVbo = -1;
uint32_t Renderer::m_fillGeneration = 0;

// The flush callback holds this object's address, as do the uniforms set up later, so the renderer
// must stay where it was built.
Renderer::Renderer(const Dao& dao, float width, float height)
    : m_dao(dao), m_width(width), m_height(height), m_buffer([this] { renderBuffer(); }), m_textures(&dao) {
    initialize();
}

void Renderer::initialize() {
    ZIR_CHECK_GL("initialize");
    m_target = std::make_unique<RenderTexture>(m_width, m_height);
    resetDrawnCells();
    initializeShaders();
}

void Renderer::resetDrawnCells() {
    // Rounded up so that a partial cell at the edge counts: if a cell were 16 pixels, a width of
    // 100 would give (100 + 15) / 16 = 7 columns.
    m_cellsWide = (int(m_width) + DRAWN_CELL - 1) / DRAWN_CELL;
    m_cellsHigh = (int(m_height) + DRAWN_CELL - 1) / DRAWN_CELL;
    m_drawnCells.assign(size_t(m_cellsWide) * size_t(m_cellsHigh), 0);
}

void Renderer::pushVertexData(const sVec2* points, uint32_t count, const RGBA& colour, int32_t depth) {
    // A mask's shape writes only the stencil.
    if (m_drawing && m_mode != ATTACH_MASK) markDrawn(points, count);
    m_buffer.pushVertexData(points, count, colour, depth);
}

// Marks cells by the shape's bounding rectangle on the target. This may mark too many cells, which
// merely costs the display some drawing, whereas a missed one could hide part of the picture.
void Renderer::markDrawn(const sVec2* points, uint32_t count) {
    if (count == 0 || m_drawnCells.empty()) return;
    int16_t x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (uint32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, points[i].x);
        x1 = std::max(x1, points[i].x);
        y0 = std::min(y0, points[i].y);
        y1 = std::max(y1, points[i].y);
    }
    // As the programs place a vertex: projection * matrix * (x, y, 0, 1), then the viewport. The
    // corners of the polygon's bounds bound its image (the map keeps straight lines straight
    // where w stays positive).
    const mat4 placed = m_projection * m_buffer.getLastMatrix();
    float px0 = 1e30f, py0 = 1e30f, px1 = -1e30f, py1 = -1e30f;
    // A corner that cannot be placed makes the bounds useless, so the whole map is marked.
    bool everywhere = false;
    const float xs[2] = {float(x0), float(x1)}, ys[2] = {float(y0), float(y1)};
    for (float x : xs) {
        for (float y : ys) {
            float px, py;
            if (!placeOnTarget(placed, x, y, &px, &py)) {
                everywhere = true;
                continue;
            }
            px0 = std::min(px0, px);
            px1 = std::max(px1, px);
            py0 = std::min(py0, py);
            py1 = std::max(py1, py);
        }
    }
    // A pixel of margin for rounding.
    int cx0 = 0, cy0 = 0, cx1 = m_cellsWide - 1, cy1 = m_cellsHigh - 1;
    if (!everywhere) {
        // With cells of 16 pixels, a right edge at 31.5 gives (31.5 + 1) / 16 and so marks column
        // 2 too. A shape wholly left of the target gets a negative last column, and the loop below
        // does not run.
        cx0 = std::max(0, int(std::floor((px0 - 1) / DRAWN_CELL)));
        cy0 = std::max(0, int(std::floor((py0 - 1) / DRAWN_CELL)));
        cx1 = std::min(m_cellsWide - 1, int(std::floor((px1 + 1) / DRAWN_CELL)));
        cy1 = std::min(m_cellsHigh - 1, int(std::floor((py1 + 1) / DRAWN_CELL)));
    }
    for (int cy = cy0; cy <= cy1; ++cy) {
        uint8_t* row = m_drawnCells.data() + size_t(cy) * size_t(m_cellsWide);
        for (int cx = cx0; cx <= cx1; ++cx) row[cx] = 1;
    }
}

Renderer::~Renderer() {
    m_textures.clear();
    m_target.reset();
}

std::unique_ptr<ShaderState> Renderer::makeState(const char* path, bool withColor) {
    std::shared_ptr<GLP::Shader> shader = GLP::ShaderCache::getInstance()->getProgram(path);
    // Attribute locations take effect at linking, so they are bound first. The cached program may
    // have been linked by another renderer already and is then used as it is. The numbers must
    // match those in bindVertexData.
    if (shader->getGLProgram() && !shader->getLinked()) {
        shader->bindAttribLocation(0, "a_position");
        if (withColor) shader->bindAttribLocation(1, "a_color");
        shader->link();
    }
    return std::make_unique<ShaderState>(shader);
}

void Renderer::initializeShaders() {
    m_textureState = makeState(TEXTURE_PROGRAM, true);
    m_colorState = makeState(COLOR_PROGRAM, true);
    ZIR_CHECK_GL("initializeShaders");
    m_stencilState = makeState(STENCIL_PROGRAM, false);
    ZIR_CHECK_GL("initializeShaders");
    m_fillState = makeState(FILL_PROGRAM, false);
    ZIR_CHECK_GL("initializeShaders");
    // The states keep pointers to these members and to the buffer's matrices. Later changes are
    // made in place and announced by set or invalidateUniform. The fill program gets no uniforms,
    // as its quad is already in clip space.
    m_textureState->setIntV("u_texture", &m_unit, 1);
    const float* matrices = m_buffer.getMatrixData();
    for (ShaderState* s : {m_textureState.get(), m_colorState.get(), m_stencilState.get()}) {
        s->setMat4V("u_matrix", matrices, DrawBuffer::MATRIX_CAPACITY);
        s->setMat4V("u_projection", m_projection.m, 1);
    }
    ZIR_CHECK_GL("initializeShaders");
    m_textureState->setFloatV("u_textureMatrix", m_textureMatrix, 6);
}

void Renderer::setProjectionMatrix(const mat4& projection) {
    m_projection = projection;
    // The pointer is the same as before; setting it again is what marks the new values for upload.
    // The states are null after clearGLResources, and initializeShaders then picks up the stored
    // projection.
    for (ShaderState* s : {m_textureState.get(), m_colorState.get(), m_stencilState.get()}) {
        if (s) s->setMat4V("u_projection", m_projection.m, 1);
    }
}

void Renderer::begin() {
    // No real mode equals -1, so the first setAttachment of the frame is not skipped as a repeat.
    m_mode = -1;
    m_current = nullptr;
    m_texture = nullptr;
    m_stencilDepth = 0;
    m_maskBounds.clear();
    m_drawCalls = 0;
    // Set before anything here can throw, so that end still cleans up after a failed begin.
    m_inFrame = true;
    ZIR_CHECK_GL("begin");
    if (!m_target) throw Exception(Exception::ERR_MISSING, "renderer without a target");
    if (!m_drawing) {
        m_buffer.newFrame();
        return;
    }
    GLState& gl = GL::get();
    // Vertices come from client memory: no buffer and no vertex array may be bound.
    gl.unbindVAO();
    gl.unbindVBO();
    // Binds the target before the clear and the draws; the clear comes ahead of resetDrawnCells,
    // so the map starts empty together with the picture.
    m_target->begin();
    ZIR_CHECK_GL("begin");
    m_buffer.bindVertexData(true);
    m_target->clear(0);
    resetDrawnCells();
    setAttachment(ATTACH_CONTENT);
    ZIR_CHECK_GL("begin");
    gl.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The pair may be cached while GL's flag is off; the frame must blend.
    glEnable(GL_BLEND);
    gl.depthFunc(GL_GEQUAL);
    ZIR_CHECK_GL("begin");
    m_buffer.newFrame();
    gl.bindTexture(-1, TEXTURE_UNIT);
}

void Renderer::end() {
    // A second call, or one without begin, does nothing.
    if (!m_inFrame) return;
    m_inFrame = false;
    if (!m_drawing) {
        m_buffer.reset();
        return;
    }
    try {
        renderBuffer();
    } catch (...) {
        // An error in the last batch is dropped here so that the target is still unbound and the
        // tests are still switched off below.
        m_buffer.reset();
    }
    if (m_target) m_target->end();
    ZIR_CHECK_GL("end");
    GLState& gl = GL::get();
    gl.enableDepthTest(false);
    // A frame that failed inside a mask leaves the stencil test on.
    gl.enableStencilTest(false);
    m_stencilDepth = 0;
    m_maskBounds.clear();
    gl.setAttachment(WRITE_COLOR);
}

void Renderer::selectState() { m_current = m_texture ? m_textureState.get() : m_colorState.get(); }

// Shapes without a texture can follow one another in the same batch; just the change from a
// texture flushes.
void Renderer::setColor() {
    if (m_texture) renderBuffer();
    m_texture = nullptr;
    selectState();
}

void Renderer::setTexture(Texture* texture) {
    // Null flushes even when no texture was set, while the same texture again continues the batch.
    if (!texture || texture != m_texture) renderBuffer();
    m_texture = texture;
    selectState();
}

void Renderer::setTexture(uint16_t bitmap, const float textureMatrix[6]) {
    // With drawing off no texture is uploaded. When one is, the upload may change the bound
    // texture, which does no harm to the waiting batch because renderBuffer binds its own.
    Texture* t = m_drawing ? m_textures.getTextureFromDao(bitmap) : nullptr;
    // The texture matrix is a uniform of the whole batch, so a new one breaks it too.
    if (std::memcmp(textureMatrix, m_textureMatrix, sizeof m_textureMatrix) != 0) renderBuffer();
    // The uniform reads this array directly, so the waiting batch has to be flushed before the
    // values are overwritten.
    std::memcpy(m_textureMatrix, textureMatrix, sizeof m_textureMatrix);
    setTexture(t);
}

void Renderer::setAttachment(uint8_t mode) {
    if (int(mode) == m_mode) return;
    // The waiting shapes belong to the old mode, and renderBuffer reads m_mode when it draws, so
    // they go out before it changes.
    renderBuffer();
    m_mode = mode;
    if (mode != ATTACH_MASK) selectState();
}

// Sends the gathered strip to GL with the state of the moment, then empties the buffer. Whoever
// changes the texture, mode or stencil depth must therefore call it beforehand.
void Renderer::renderBuffer() {
    if (m_buffer.isEmpty()) return;
    if (!m_drawing) {
        m_buffer.reset();
        return;
    }
    // The mask shape borrows the stencil program for this batch only.
    ShaderState* selected = m_current;
    useProgram(m_mode == ATTACH_MASK ? m_stencilState.get() : (selected ? selected : m_colorState.get()));
    const bool drawn = useProgram();
    useProgram(selected);
    if (!drawn) {
        // No usable program (logged when it failed to load): nothing can be drawn.
        m_buffer.reset();
        return;
    }
    GLState& gl = GL::get();
    gl.setAttachment(uint8_t(m_mode < 0 ? ATTACH_CONTENT : m_mode));
    if (m_mode == ATTACH_MASK) {
        addBatchToMaskBounds();
        gl.enableVertexAttribs(1);
        // A mask shape passes where its parent's level stands and raises it by one: the first mask
        // turns 0 into 1, a nested one turns 1 into 2. A pixel covered twice is raised once, since
        // after the first time it no longer equals the parent's level.
        gl.setStencilFunc(GL_EQUAL, m_stencilDepth - 1, 0xFF);
        gl.setStencilOperation(GL_KEEP, GL_KEEP, GL_INCR);
        gl.enableDepthTest(false);
    } else {
        if (m_texture) m_texture->bind(TEXTURE_UNIT);
        gl.enableVertexAttribs(3);
        // Content shows where the stencil equals the number of open masks, which is inside all of
        // them.
        gl.setStencilFunc(GL_EQUAL, m_stencilDepth, 0xFF);
        gl.setStencilOperation(GL_KEEP, GL_KEEP, GL_KEEP);
        gl.enableDepthTest(true);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(m_buffer.getVertexCount()));
    ZIR_CHECK_GL("renderBuffer");
    ++m_drawCalls;
    m_buffer.reset();
}

bool Renderer::useProgram() {
    ShaderState* state = m_current;
    if (!state) return false;
    // The matrix array is overwritten in place, so its pointer does not reveal a change; it is
    // marked for upload at each batch, limited to the matrices in use.
    state->setCount("u_matrix", m_buffer.getMatrixCount());
    state->invalidateUniform("u_matrix");
    if (m_mode != ATTACH_MASK && m_texture) state->invalidateUniform("u_textureMatrix");
    return state->apply();
}

void Renderer::maskBegin() {
    // The waiting shapes lie outside the new mask, and their stencil test uses the depth at
    // drawing time, so they are drawn before it rises.
    renderBuffer();
    incStencilDepth();
}

void Renderer::maskEnd() {
    // Content of the closing mask must be drawn at its own level, before decStencilDepth lowers
    // the pixels and the counter.
    renderBuffer();
    decStencilDepth();
}

// Projects a point at z = 0 through a column-major matrix and the viewport: x at 0.5 after
// division by w, on a target 200 wide, lands at 1.5 * 0.5 * 200 = 150. False, with the outputs
// untouched, when w is not positive or the result is not finite.
bool Renderer::placeOnTarget(const mat4& placed, float x, float y, float* px, float* py) const {
    const float* m = placed.m;
    const float w = m[3] * x + m[7] * y + m[15];
    const float cx = (m[0] * x + m[4] * y + m[12]) / w;
    const float cy = (m[1] * x + m[5] * y + m[13]) / w;
    if (!(w > 0) || !std::isfinite(cx) || !std::isfinite(cy)) return false;
    *px = (cx + 1) * 0.5f * float(int(m_width));
    *py = (cy + 1) * 0.5f * float(int(m_height));
    return true;
}

// Widens the innermost open mask's bounds by this batch. Vertices sharing a matrix come in runs,
// so the product is recomputed when the index changes, not per vertex. Joining vertices repeat
// existing points and do not widen anything.
void Renderer::addBatchToMaskBounds() {
    if (m_maskBounds.empty()) return;
    PixelBounds& b = m_maskBounds.back();
    const DrawVertex* v = m_buffer.getVertices();
    const float* matrices = m_buffer.getMatrixData();
    int matrix = -1;
    mat4 placed;
    for (uint32_t i = 0, n = m_buffer.getVertexCount(); i < n; ++i) {
        if (v[i].matrix != matrix) {
            matrix = v[i].matrix;
            // An index without a matrix gives no position, so the bounds cover the whole target.
            if (matrix < 0 || uint32_t(matrix) >= DrawBuffer::MATRIX_CAPACITY) {
                b = PixelBounds{-1e30f, -1e30f, 1e30f, 1e30f};
                return;
            }
            placed = m_projection * mat4::fromArray(matrices + 16 * matrix);
        }
        float px, py;
        if (!placeOnTarget(placed, float(v[i].x), float(v[i].y), &px, &py)) {
            // Clipping would decide what shows: release the whole target.
            b = PixelBounds{-1e30f, -1e30f, 1e30f, 1e30f};
            return;
        }
        if (b.empty()) {
            b = PixelBounds{px, py, px, py};
        } else {
            b.x0 = std::min(b.x0, px);
            b.y0 = std::min(b.y0, py);
            b.x1 = std::max(b.x1, px);
            b.y1 = std::max(b.y1, py);
        }
    }
}

// The stencil test goes on with the outermost mask and stays on for nested ones. The stack of
// bounds grows with the depth, one entry per open mask.
void Renderer::incStencilDepth() {
    if (m_stencilDepth == 0 && m_drawing) GL::get().enableStencilTest(true);
    ++m_stencilDepth;
    m_maskBounds.push_back(PixelBounds());
}

// Closes the innermost mask by lowering its pixels to the parent's level, so the enclosing mask is
// whole again for what follows. Throws when no mask is open.
void Renderer::decStencilDepth() {
    if (m_stencilDepth == 0) throw Exception(Exception::ERR_MISSING, "mask closed that was never opened");
    PixelBounds bounds;
    if (!m_maskBounds.empty()) {
        bounds = m_maskBounds.back();
        m_maskBounds.pop_back();
    }
    // With drawing off just the counters move, so unbalanced masks are still detected.
    if (!m_drawing) {
        --m_stencilDepth;
        return;
    }
    GLState& gl = GL::get();
    // The fill quad may touch the stencil alone; colours already drawn under it stay.
    gl.setAttachment(WRITE_STENCIL);
    gl.enableDepthTest(false);
    // The test uses the level being closed, before the counter drops: closing the second mask
    // selects pixels at 2 and decrements them to 1.
    gl.setStencilFunc(GL_EQUAL, m_stencilDepth, 0xFF);
    --m_stencilDepth;
    gl.setStencilOperation(GL_KEEP, GL_KEEP, GL_DECR);
    // One buffer per GL context: a lost context took the old one with it.
    if (m_fillVbo == -1 || m_fillGeneration != generation()) {
        // Four corners in strip order, each as x, y, 0, 1 in clip space; bytes are enough because
        // they are read without scaling.
        static const int8_t quad[16] = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1};
        GLuint vbo = 0;
        glGenBuffers(1, &vbo);
        ZIR_CHECK_GL("maskEnd");
        m_fillVbo = int32_t(vbo);
        m_fillGeneration = generation();
        gl.bindVBO(m_fillVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        ZIR_CHECK_GL("maskEnd");
    }
    gl.bindVBO(m_fillVbo);
    gl.enableVertexAttribs(1);
    drawFill(bounds);
    gl.unbindVBO();
    // The fill pointed attribute 0 into its buffer. The client pointers are put back for the next
    // batch, after the buffer is unbound, or they would be taken as offsets.
    m_buffer.bindVertexData(true);
    if (m_stencilDepth == 0) gl.enableStencilTest(false);
    ZIR_CHECK_GL("maskEnd");
}

void Renderer::drawFill(const PixelBounds& bounds) {
    // Only pixels under the closing mask's shape stand at its level: the quad is cut to the
    // shape's bounds, widened by a pixel for rounding; no shape, no pixel to release.
    if (bounds.empty()) return;
    const int w = int(m_width), h = int(m_height);
    // Bounds can be as large as 1e30, which does not fit an int, so they are clamped before the
    // cast. On a target 100 wide, a shape from 10.3 to 20.6 gives 9 to 22; unlimited bounds give
    // -2 to 101, cut to 0 to 100 below.
    const int x0 = int(std::max(-1.0f, std::min(float(w), std::floor(bounds.x0)))) - 1;
    const int y0 = int(std::max(-1.0f, std::min(float(h), std::floor(bounds.y0)))) - 1;
    const int x1 = int(std::max(-1.0f, std::min(float(w), std::ceil(bounds.x1)))) + 1;
    const int y1 = int(std::max(-1.0f, std::min(float(h), std::ceil(bounds.y1)))) + 1;
    const int left = std::max(0, x0), bottom = std::max(0, y0), right = std::min(w, x1), top = std::min(h, y1);
    if (left >= right || bottom >= top) return;
    if (!m_fillState->apply()) return;
    const bool whole = left == 0 && bottom == 0 && right == w && top == h;
    // The engine's scissor is put back as it was.
    GLint box[4] = {0, 0, 0, 0};
    const GLboolean scissorWasOn = whole ? GL_FALSE : glIsEnabled(GL_SCISSOR_TEST);
    if (!whole) {
        glGetIntegerv(GL_SCISSOR_BOX, box);
        glScissor(left, bottom, right - left, top - bottom);
        if (!scissorWasOn) glEnable(GL_SCISSOR_TEST);
    }
    // The null pointer is an offset into the fill buffer, which the caller must have bound.
    glVertexAttribPointer(0, 4, GL_BYTE, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++m_drawCalls;
    if (!whole) {
        glScissor(box[0], box[1], box[2], box[3]);
        if (!scissorWasOn) glDisable(GL_SCISSOR_TEST);
    }
}

// Afterwards the renderer has no target and begin throws until initializeGLResources has run. The
// two plain pointers are cleared first, since what they point to is destroyed next.
void Renderer::clearGLResources() {
    m_current = nullptr;
    m_texture = nullptr;
    m_textures.clear();
    m_target.reset();
    m_textureState.reset();
    m_colorState.reset();
    m_stencilState.reset();
    m_fillState.reset();
}

void Renderer::initializeGLResources() {
    GLState& gl = GL::get();
    // Cached bindings may no longer match GL, and a bind skipped because of them would break the
    // building of the target that follows.
    gl.forgot();
    m_target = std::make_unique<RenderTexture>(m_width, m_height);
    resetDrawnCells();
    gl.returnState(RESTORE_ALL);
    ZIR_CHECK_GL("initializeGLResources");
    initializeShaders();
    ZIR_CHECK_GL("initializeGLResources");
}

// ---- GLRendererFactory --------------------------------------------------------------------------

int GLRendererFactory::getMaxTextureSize() const {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // A query that yields nothing, as without a current context, falls back to a modest size.
    return size > 0 ? size : 2048;
}

std::unique_ptr<FrameRenderer> GLRendererFactory::createRenderer(Dao& dao, float width, float height) const {
    return std::make_unique<Renderer>(dao, width, height);
}

const GLRendererFactory& GLRendererFactory::instance() {
    static GLRendererFactory factory;
    return factory;
}

}  // namespace ZIR
