/*
 * Runs an animation core that draws into an offscreen target and shows that target as a sprite
 * whose quad follows the box of the last rendered frame. Each core frame is bracketed:
 * saveRenderState hands the engine's cached GL state to the renderer's cache, and
 * returnRenderState gives it back, after which the cells drawn are turned into a texel coverage
 * map for the engine. GLACCTexture wraps the target's GL name without owning it, and can also make
 * an owning copy. The two shader programs are shared by all players and rebuilt on demand after
 * their GL objects have been dropped.
 */
#include "ZIRPlayer/Render/Player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZIRPlayer/Exception.h"
#include "ZIRPlayer/Render/GLP.h"
#include "ZIRPlayer/Render/GLState.h"
#include "ZIRPlayer/Render/Renderer.h"
#include "container/Exception.h"
#include "engine/GLStateCache.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"

namespace ZIR {

const char* const Player::DISPLAY_PROGRAM = "vqGLP/GLMAA.glp";
// Shared by all players; null until an initializeGLResources call links it, and again after
// clearGLResources.
engine::ShaderProgram* Player::m_program = nullptr;

// The result is autoreleased, so a caller that keeps it must retain it. Null when the base class
// rejects the name or size.
GLACCTexture* GLACCTexture::create(GLuint name, int pixelsWide, int pixelsHigh) {
    auto* t = new GLACCTexture();
    if (!t->initWithName(name, pixelsWide, pixelsHigh)) {
        delete t;
        return nullptr;
    }
    t->setPremultipliedAlpha(true);
    t->autorelease();
    return t;
}

// Linked by the first copy that needs it and kept for later ones. A failed link leaves it null, so
// the next copy tries again.
engine::ShaderProgram* GLACCTexture::m_copyProgram = nullptr;

// Setting the pointer to null makes the next copy link a fresh program instead of using one whose
// GL object is gone.
void GLACCTexture::clearCopyProgram() {
    if (m_copyProgram) m_copyProgram->release();
    m_copyProgram = nullptr;
}

// Draws this texture into a new one through a temporary framebuffer; -1 takes the source's own
// size for that side. Only the storage takes the requested size: copying a 400 x 300 texture with
// (200, 150) allocates 200 x 150 texels, yet the result still reports 400 x 300 pixels. Null on a
// size of zero or less, a missing program or an incomplete framebuffer.
GLACCTexture* GLACCTexture::copy(int width, int height) {
    if (width == -1) width = getPixelsWide();
    if (height == -1) height = getPixelsHigh();
    if (width <= 0 || height <= 0) return nullptr;
    if (!m_copyProgram) {
        engine::ShaderProgram* p = GLPFactory::createGLPCCProgram("vqGLP/GLMAACopy.glp");
        if (!p) return nullptr;
        // Attribute locations take effect at link time, so this must come before link(); the draw
        // below feeds positions through attribute 0.
        p->bindAttribLocation(engine::ShaderProgram::ATTRIBUTE_NAME_POSITION, 0);
        if (!p->link()) {
            p->release();
            return nullptr;
        }
        p->updateUniforms();
        m_copyProgram = p;
    }
    engine::GLStateCache* e = engine::GLStateCache::getInstance();
    // Viewport and framebuffer are read from GL itself; the active unit, the unit 0 texture and
    // the blend pair come from the engine's cache.
    GLint viewport[4] = {0, 0, 0, 0}, fboBefore = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fboBefore);
    const GLuint unitBefore = e->activeUnit();
    const GLuint boundBefore = e->boundTexture(0);
    const engine::BlendFunc blendBefore = e->blendFunc();

    GLuint fbo = 0, tex = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &tex);
    // Bound through the engine's cache, so the cache stays in step with GL while the new texture
    // is set up.
    e->bindTexture2D(0, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // The source replaces the new texture on unit 0; sampling the texture that is being drawn
        // into would be undefined in GL.
        e->bindTexture2D(0, getName());
        m_copyProgram->use();
        m_copyProgram->setUniformLocationWith1i(m_copyProgram->getUniformLocation("CC_Texture0"), 0);
        // Half a texel of the destination, in texture coordinates: a width of 200 gives 0.5 / 200
        // = 0.0025.
        m_copyProgram->setUniformLocationWith2f(m_copyProgram->getUniformLocation("u_blurSize"), 0.5f / float(width),
                                               0.5f / float(height));
        GLfloat clear[4] = {0, 0, 0, 0};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glViewport(0, 0, width, height);
        static const GLfloat square[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
        // With no array buffer bound, the pointer given to glVertexAttribPointer is read as client
        // memory; with one bound it would be taken as an offset into that buffer.
        e->bindArrayBuffer(0);
        e->enableVertexAttribs(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, square);
        // Replaces instead of blending, so the shader's colour and alpha land in the copy
        // unchanged.
        e->blendFunc(GL_ONE, GL_ZERO);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // Reached for a complete and an incomplete framebuffer alike. The active unit is put back
    // after the unit 0 binding, so that the binding cannot leave another unit active.
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fboBefore));
    e->bindTexture2D(0, boundBefore);
    e->activeTexture(unitBefore);
    e->blendFunc(blendBefore);
    // Deleting the framebuffer leaves its attached texture alive; that texture is the result.
    glDeleteFramebuffers(1, &fbo);
    checkGLError(__FILE__, "copy", __LINE__);
    if (!complete) {
        e->deleteTexture(tex);
        glDeleteTextures(1, &tex);
        return nullptr;
    }
    auto* t = new GLACCTexture();
    // A plain texture owning its name, of the source's pixel size.
    if (!t->initWithName(tex, getPixelsWide(), getPixelsHigh())) {
        delete t;
        glDeleteTextures(1, &tex);
        return nullptr;
    }
    // Set only once initWithName has succeeded, because the failing path above deletes the name
    // itself.
    t->_ownsName = true;
    t->setPremultipliedAlpha(true);
    // Its pixels never change again.
    t->contentsChanged();
    t->autorelease();
    return t;
}

// Takes the grid of cells the renderer drew, row by row, nonzero meaning drawn. It counts as known
// only if all sizes are positive and the vector matches the grid, so 10 x 5 cells need exactly 50
// entries; otherwise the coverage is cleared. The cells are copied, so the caller's vector need
// not outlive the call.
void GLACCTexture::setDrawnCells(const std::vector<uint8_t>* cells, int cellsWide, int cellsHigh, int cellSize,
                                 int targetW, int targetH) {
    const bool known = cells && cellsWide > 0 && cellsHigh > 0 && cellSize > 0 && targetW > 0 && targetH > 0 &&
                       cells->size() == size_t(cellsWide) * size_t(cellsHigh);
    // The same cells as before (a loop's frame covering what the last one did) keep the map.
    if (known == m_cellsKnown &&
        (!known || (cellsWide == m_cellsWide && cellsHigh == m_cellsHigh && cellSize == m_cellSize &&
                    targetW == m_targetW && targetH == m_targetH && *cells == m_cells)))
        return;
    m_cellsKnown = known;
    if (known) {
        m_cells = *cells;
        m_cellsWide = cellsWide;
        m_cellsHigh = cellsHigh;
        m_cellSize = cellSize;
        m_targetW = targetW;
        m_targetH = targetH;
    }
    rebuildCoverage();
}

namespace {
// A reach that is not a number reaches the whole texture.
float reachOf(float r) { return std::isfinite(r) ? std::fabs(r) : 1.0f; }
}  // namespace

// Without dropping the flag, setDrawnCells would find an unchanged grid, return early and leave
// the new name without a map.
void GLACCTexture::rename(GLuint name) {
    setTextureName(name);
    // The new name has no map; the next cells give it one.
    m_cellsKnown = false;
}

// Replaces the reach of this player's own display, in texture coordinates (1 is the whole
// texture), so it can shrink again; widenReach only grows.
void GLACCTexture::setOwnReach(float u, float v) {
    m_ownU = reachOf(u);
    m_ownV = reachOf(v);
    updateReach();
}

// Keeps the largest reach asked for so far, per axis.
void GLACCTexture::widenReach(float u, float v) {
    m_otherU = std::max(m_otherU, reachOf(u));
    m_otherV = std::max(m_otherV, reachOf(v));
    updateReach();
}

// The larger of the two reaches counts on each axis. With an own reach of 0.002 and another of
// 0.005, 0.005 is used; lowering the own one to 0.001 then changes nothing and costs no rebuild.
void GLACCTexture::updateReach() {
    const float u = std::max(m_ownU, m_otherU), v = std::max(m_ownV, m_otherV);
    if (u == m_reachU && v == m_reachV) return;
    m_reachU = u;
    m_reachV = v;
    rebuildCoverage();
}

// Turns the drawn cells into visible map blocks. The map stays cleared when the cells are unknown
// or the texture is empty or too large; the product is taken in 64 bits so that it cannot overflow
// before the comparison.
void GLACCTexture::rebuildCoverage() {
    _coverage.clear();
    const int w = _pixelsWide, h = _pixelsHigh;
    if (!m_cellsKnown || w <= 0 || h <= 0 || int64_t(w) * h > MAX_MAPPED_TEXELS) return;
    // The engine maps a texture coordinate t to map texel t x (w, h); the target spans the
    // coordinates 0 to 1. Each drawn cell becomes the map texels that its target pixels, one
    // target pixel of filtering and the display's reach may be sampled from, and one more; the
    // map is kept by blocks, and a block holding any of those texels is visible.
    constexpr int B = engine::TexelCoverage::BLOCK;
    // Rounded up so that a partial block at the right or bottom edge is kept: a width of 2B + 1
    // gives 3 blocks.
    const int bw = (w + B - 1) / B, bh = (h + B - 1) / B;
    m_blocks.assign(size_t(bw) * size_t(bh), 0);
    // Map texels per target pixel: a 400 texel map over an 800 pixel target gives 0.5.
    const double su = double(w) / m_targetW, sv = double(h) / m_targetH;
    // The reach in map texels plus one target pixel for filtering: a reach of 0.01 on that map
    // gives 4 + 0.5 = 4.5.
    const double reachX = m_reachU * w + su, reachY = m_reachV * h + sv;
    for (int cy = 0; cy < m_cellsHigh; ++cy) {
        for (int cx = 0; cx < m_cellsWide;) {
            if (!m_cells[size_t(cy) * m_cellsWide + cx]) {
                ++cx;
                continue;
            }
            // Neighbouring drawn cells of a row are joined into one run, cx up to but not
            // including end, and marked together.
            int end = cx + 1;
            while (end < m_cellsWide && m_cells[size_t(cy) * m_cellsWide + end]) ++end;
            // A node scaled nearly to nothing has a reach far beyond the map: clamp before
            // converting.
            auto edge = [](double v, int size) { return int(std::clamp(v, -1.0, size + 1.0)); };
            // x0 and y0 are inclusive, x1 and y1 exclusive. With su = 0.5, reachX = 4.5 and 16
            // pixel cells, the run of cells 2 and 3 spans target pixels 32 to 64: floor(16 - 4.5)
            // - 1 = 10 and ceil(32 + 4.5) + 1 = 38, so texels 10 to 37 are covered.
            const int x0 = std::max(0, edge(std::floor(cx * m_cellSize * su - reachX), w) - 1);
            const int x1 = std::min(w, edge(std::ceil(end * m_cellSize * su + reachX), w) + 1);
            const int y0 = std::max(0, edge(std::floor(cy * m_cellSize * sv - reachY), h) - 1);
            const int y1 = std::min(h, edge(std::ceil((cy + 1) * m_cellSize * sv + reachY), h) + 1);
            for (int by = y0 / B; x0 < x1 && by <= (y1 - 1) / B; ++by)
                std::memset(&m_blocks[size_t(by) * bw + size_t(x0 / B)], 1, size_t((x1 - 1) / B - x0 / B + 1));
            // Resumes behind the run, so each cell is tested only a bounded number of times.
            cx = end;
        }
    }
    // Nothing in the target is opaque.
    m_notOpaque.assign(m_blocks.size(), 1);
    _coverage.buildFromBlocks(w, h, m_blocks.data(), m_notOpaque.data());
}

Player* Player::create(const std::string& path, float quality) {
    auto* p = new Player();
    if (!p->init(path, quality)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

// Builds the core, then the texture over its target, then the quad and shader, each needing the
// one before. GL state is saved first because building the core touches GL; every way out of that
// step has to hand the state back.
bool Player::init(const std::string& path, float quality) {
    m_destroying = false;
    m_awake = true;
    m_path = path;
    saveRenderState();
    try {
        // The game never turns retina mode on: r = 1.
        const double scale = 2.0 * double(quality) * 1.0;
        m_core = std::make_unique<Core>(path, float(scale), &GLRendererFactory::instance());
    } catch (const Exception& e) {
        // A failed construction must close the bracket too, or the engine's cache would disagree
        // with what GL holds.
        returnRenderState();
        Log(2, "cannot create animation \"%s\": error 0x%04X %s", path.c_str(), unsigned(e.getCode()),
            e.getDetail().c_str());
        return false;
    } catch (const KDX::Exception& e) {
        returnRenderState();
        Log(2, "cannot create animation \"%s\": container error %s", path.c_str(), e.getDetail().c_str());
        return false;
    } catch (const std::exception& e) {
        returnRenderState();
        Log(2, "cannot create animation \"%s\": %s", path.c_str(), e.what());
        return false;
    }
    // From here on the core opens and closes the bracket itself around its rendering. The coverage
    // is refreshed after the state has been returned.
    m_core->setRenderCallbacks([this] { saveRenderState(); },
                               [this] {
                                   returnRenderState();
                                   updateTexelCoverage();
                               });
    returnRenderState();

    // m_endFunction is looked up when the callback fires, so it can be set, replaced or cleared at
    // any time after init.
    m_endCallback = new Callback(Callback::CALLBACK_TYPE_ENDFRAME, [this](Callback*) {
        if (m_endFunction) m_endFunction(this);
    });
    m_everyFrameCallback = new Callback(Callback::CALLBACK_TYPE_EVERYFRAME, [this](Callback*) { updateBoundingBox(); });
    m_core->addCallback(m_endCallback);
    m_core->addCallback(m_everyFrameCallback);

    // Header entries 2 and 3 are the canvas width and height, which fix the sprite's size; the
    // render target's own size depends on the quality and is passed separately to setDrawnCells.
    const auto& header = m_core->getFileHeader();
    m_canvasW = float(header[2]);
    m_canvasH = float(header[3]);
    const GLuint name = targetName();
    m_mainTexture = GLACCTexture::create(name, int(m_canvasW * 1.0f), int(m_canvasH * 1.0f));
    if (!m_mainTexture || !initWithTexture(m_mainTexture)) {
        Log(2, "cannot create animation \"%s\": no texture for its target", path.c_str());
        return false;
    }
    // The player's own reference, given up in the destructor.
    m_mainTexture->retain();
    initializeGLResources();
    // The pixels are premultiplied, so opacity must scale colour as well as alpha: half opacity
    // turns (1, 0, 0, 1) into (0.5, 0, 0, 0.5), which the blend pair below expects.
    setOpacityModifyRGB(true);
    setBlendFunc(engine::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    updateBoundingBox();
    return true;
}

// The flag and the cleared end function come first, so a callback fired while the core goes down
// neither touches the quad nor calls out to the owner.
Player::~Player() {
    m_destroying = true;
    m_endFunction = nullptr;
    m_core.reset();  // releases both callbacks
    if (m_mainTexture) m_mainTexture->release();
}

// Asked again whenever GL objects are rebuilt, as the target may then have another name. Zero
// without a core, with another kind of renderer or without a target.
GLuint Player::targetName() const {
    auto* r = m_core ? dynamic_cast<Renderer*>(m_core->getRenderer()) : nullptr;
    RenderTexture* target = r ? r->getTexture() : nullptr;
    return target ? GLuint(target->getTexture().getName()) : 0;
}

// Runs one core operation and turns a std::exception into a log line and a paused core. Nothing is
// rethrown, so callers carry on with their next statement.
void Player::guarded(const char* operation, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        // The core has ended the renderer and run returnRenderState; make sure in case the
        // failure came from outside a frame's bracket.
        if (m_inFrame) returnRenderState();
        const auto* z = dynamic_cast<const Exception*>(&e);
        Log(2, "animation \"%s\" stopped in %s: %s %s", m_path.c_str(), operation, e.what(),
            z ? z->getDetail().c_str() : "");
        if (m_core) m_core->pause();
    }
}

// Pattern of the control methods below: wake first, because the core needs its GL objects; run the
// step guarded; then lay out the quad again, as the last rendered frame may have changed.
void Player::play(uint32_t a, uint32_t b) {
    wakeUpFromSleep();
    guarded("play", [&] { m_core->play(a, b); });
    updateBoundingBox();
}

void Player::stop(uint32_t index) {
    wakeUpFromSleep();
    guarded("stop", [&] { m_core->stop(index); });
    updateBoundingBox();
}

void Player::seek(uint32_t index) {
    wakeUpFromSleep();
    guarded("seek", [&] { m_core->seek(index); });
    updateBoundingBox();
}

void Player::setAnimSet(const std::string& name) {
    wakeUpFromSleep();
    guarded("setAnimSet", [&] { m_core->setAnimSet(name); });
    updateBoundingBox();
}

void Player::setAnimSet(AnimSet* sequence) {
    wakeUpFromSleep();
    guarded("setAnimSet", [&] { m_core->setAnimSet(sequence); });
    updateBoundingBox();
}

void Player::setColorPalette(const std::string& name) {
    wakeUpFromSleep();
    guarded("setColorPalette", [&] { m_core->setColorPalette(name); });
    updateBoundingBox();
}

void Player::setColorPalette(const ColorData* colours) {
    wakeUpFromSleep();
    guarded("setColorPalette", [&] { m_core->setColorPalette(colours); });
    updateBoundingBox();
}

void Player::setVisibilitySet(const std::string& name) {
    wakeUpFromSleep();
    guarded("setVisibilitySet", [&] { m_core->setVisibilitySet(name); });
    updateBoundingBox();
}

void Player::setPseudomaskVisible(const std::string& layer, bool visible) {
    wakeUpFromSleep();
    // Changes the core's current visibility set in place; without one the call has no effect.
    if (VisibilitySet* set = m_core->getVisibilitySet()) set->setVisibility(layer, visible);
    updateBoundingBox();
}

void Player::disableAllPseudomasks() {
    wakeUpFromSleep();
    if (VisibilitySet* set = m_core->getVisibilitySet()) set->setAllVisible();
    updateBoundingBox();
}

void Player::removeCallbacks() {
    m_core->removeCallbacks();
}

// ---- GL state around a frame ---------------------------------------------------------------------

void Player::saveRenderState() {
    // Seeds the renderer's cache from the engine's, which spares reading these values from GL.
    // Framebuffer, renderbuffer, array buffer, viewport, depth and stencil are left unknown, so
    // the cache reads them from GL on first use.
    engine::GLStateCache* e = engine::GLStateCache::getInstance();
    GLStateValues v;
    v.vertexArray = int32_t(e->vertexArray());
    v.program = int32_t(e->currentProgram());
    v.attribMask = int32_t(e->enabledAttribs());
    // Assumed, not queried: outside the renderer, colour writes are on and depth and stencil
    // writes off.
    v.writeMask = WRITE_COLOR;
    v.hasTextures = true;
    for (GLuint i = 0; i < 16; ++i) v.textures[i] = int32_t(e->boundTexture(i));
    // The engine counts units from 0, the renderer's cache from GL_TEXTURE0.
    v.activeUnit = int32_t(GL_TEXTURE0 + e->activeUnit());
    const engine::BlendFunc b = e->blendFunc();
    v.hasBlend = true;
    v.blendSrc = int32_t(b.src);
    v.blendDst = int32_t(b.dst);
    GL::get().setState(v);
    // Marks the bracket as open, which lets guarded tell whether a failure left it unclosed.
    m_inFrame = true;
}

// Closes the bracket in two ways. Pieces the engine caches stay as the renderer left them and the
// engine is told their values; the rest are set back in GL to what was there before.
void Player::returnRenderState() {
    m_inFrame = false;
    GLState& gl = GL::get();
    const GLStateValues v = gl.getState();
    engine::GLStateCache* e = engine::GLStateCache::getInstance();
    // Tell the engine what GL now holds.
    if (v.vertexArray >= 0) e->adoptVertexArray(GLuint(v.vertexArray));
    // Here and in the checks around it, a negative value means unknown, and the engine then keeps
    // its own record.
    if (v.program >= 0) e->adoptProgram(GLuint(v.program));
    if (v.attribMask >= 0) e->adoptEnabledAttribs(uint32_t(v.attribMask));
    for (GLuint i = 0; i < 16; ++i) {
        if (v.textures[i] >= 0) e->adoptTexture(i, GLuint(v.textures[i]));
    }
    if (v.activeUnit >= int32_t(GL_TEXTURE0)) e->adoptActiveUnit(GLuint(v.activeUnit) - GL_TEXTURE0);
    if (v.hasBlend && v.blendSrc >= 0) e->adoptBlendFunc(GLenum(v.blendSrc), GLenum(v.blendDst));
    // Vertex array, program, attributes, textures, active unit and blending are missing from the
    // flags because the engine has just adopted them; restoring them in GL would make that record
    // wrong.
    gl.returnState(RESTORE_FRAMEBUFFER | RESTORE_RENDERBUFFER | RESTORE_ARRAY_BUFFER | RESTORE_WRITE_MASK |
                   RESTORE_VIEWPORT | RESTORE_DEPTH_TEST | RESTORE_DEPTH_FUNC | RESTORE_STENCIL_TEST |
                   RESTORE_STENCIL_FUNC | RESTORE_STENCIL_OP);
    // The engine's next render starts from its own state; a texture unit 1 binding of ours that it
    // adopted is harmless, a vertex array of ours there is none.
}

void Player::updateTexelCoverage() {
    if (!m_mainTexture || !m_core) return;
    // Runs after every frame drawn into the target and after a new target name, so the engine may
    // keep what it drew from the target while the version stands.
    m_mainTexture->contentsChanged();
    auto* r = dynamic_cast<Renderer*>(m_core->getRenderer());
    if (!r || !r->getTexture()) {
        // Null cells mean the drawn area is unknown, which clears the map.
        m_mainTexture->setDrawnCells(nullptr, 0, 0, 0, 0, 0);
        return;
    }
    m_mainTexture->setDrawnCells(&r->getDrawnCells(), r->getDrawnCellsWide(), r->getDrawnCellsHigh(),
                                 Renderer::DRAWN_CELL, int(m_core->getTargetWidth()), int(m_core->getTargetHeight()));
}

// ---- Quad and shader ---------------------------------------------------------------------------

void Player::updatePositions() {
    // Without a core there is no frame box to follow, so the plain sprite layout applies.
    if (!m_core) {
        Sprite::updatePositions();
        return;
    }
    updateBoundingBox();
}

// Sets only the four corner positions of the quad; texture coordinates and colours are untouched.
void Player::updateBoundingBox() {
    if (m_destroying || !m_core) return;
    const Dao* dao = m_core->getDaoHandler();
    const uint32_t next = m_core->getRealLastRenderedFrame();
    // The core's counter is one past the frame shown: 5 means frame 4, and 0, nothing rendered
    // yet, falls back to frame 0.
    const uint32_t f = next > 0 ? next - 1 : 0;
    const vec2 size = dao->getBoundingSize();
    vec2 offset;
    if (f < dao->getFramesCount()) offset = dao->getBoundingOffset(f);
    const engine::Rect r = boxQuad(offset, size, m_canvasW, m_canvasH, _flippedX, _flippedY);
    const float left = r.origin.x, bottom = r.origin.y, w = r.size.width, h = r.size.height;
    _quad.bl.vertices = engine::Vec3(left, bottom, 0);
    _quad.br.vertices = engine::Vec3(left + w, bottom, 0);
    _quad.tl.vertices = engine::Vec3(left, bottom + h, 0);
    _quad.tr.vertices = engine::Vec3(left + w, bottom + h, 0);
    setQuadDirty();
}

// Converts a box measured from the canvas's top left into a rectangle with y pointing up. On a 200
// x 100 canvas, a 50 x 20 box at (10, 5) gets left 10 and bottom 100 - 5 - 20 = 75; flipped in x,
// left becomes 200 - 10 - 50 = 140, and flipped in y, bottom becomes 100 - 75 - 20 = 5.
engine::Rect Player::boxQuad(const vec2& offset, const vec2& size, float canvasW, float canvasH, bool flippedX,
                             bool flippedY) {
    const float w = size.x, h = size.y;
    float left = offset.x;
    float bottom = canvasH - offset.y - h;
    // Flipped, the box is mirrored within the canvas, so the flipped node shows the mirror image
    // of the unflipped one in the same content rectangle.
    if (flippedX) left = canvasW - left - w;
    if (flippedY) bottom = canvasH - bottom - h;
    return engine::Rect(left, bottom, w, h);
}

void Player::setupShader() {
    engine::ProgramState* state = getProgramState();
    // The uniform belongs to the display program, so a node running another program is left alone.
    if (!state || !m_program || state->getProgram() != m_program) return;
    const float sx = getScaleX(), sy = getScaleY();
    // Half a pixel at the node's own scale, in texture coordinates: a 400 wide canvas at scale 0.5
    // gives 0.5 / 200 = 0.0025. A scale of zero gives 0 instead of a division by zero.
    const float bx = (m_canvasW * sx) != 0 ? 0.5f / (m_canvasW * sx) : 0.0f;
    const float by = (m_canvasH * sy) != 0 ? 0.5f / (m_canvasH * sy) : 0.0f;
    state->setUniformVec2("u_blurSize", engine::Vec2(std::fabs(bx), std::fabs(by)));
    // The display's taps lie half the blur size away.
    if (m_mainTexture) m_mainTexture->setOwnReach(0.5f * bx, 0.5f * by);
}

// Runs at init and again after GL objects were rebuilt. The texture takes the target's current
// name before the coverage is computed for it.
void Player::initializeGLResources() {
    if (m_mainTexture) {
        m_mainTexture->rename(targetName());
        updateTexelCoverage();
    }
    // Only the first player to get here builds the program. After a failure it stays null, so the
    // next call tries again.
    if (!m_program) {
        engine::ShaderProgram* p = GLPFactory::createGLPCCProgram(DISPLAY_PROGRAM);
        if (p) {
            p->bindAttribLocation(engine::ShaderProgram::ATTRIBUTE_NAME_POSITION, engine::ShaderProgram::VERTEX_ATTRIB_POSITION);
            p->bindAttribLocation(engine::ShaderProgram::ATTRIBUTE_NAME_COLOR, engine::ShaderProgram::VERTEX_ATTRIB_COLOR);
            p->bindAttribLocation(engine::ShaderProgram::ATTRIBUTE_NAME_TEX_COORD, engine::ShaderProgram::VERTEX_ATTRIB_TEX_COORD);
            if (p->link()) {
                p->updateUniforms();
                // Its taps read within the reach the wrapping textures' maps are widened by.
                p->declareOutput(engine::ShaderProgram::Output::TEXTURE_TIMES_COLOR);
                m_program = p;
            } else {
                p->release();
            }
        }
        if (!m_program) Log(2, "display program \"%s\" unavailable; animations show unfiltered", DISPLAY_PROGRAM);
    }
    // The new state first, so that the blur size lands on the state in use.
    if (m_program) setProgramState(engine::ProgramState::create(m_program));
    setupShader();
}

// Drops programs shared by all players; the next initializeGLResources or copy builds them anew.
void Player::clearGLResources() {
    GLACCTexture::clearCopyProgram();
    if (m_program) {
        m_program->release();
        m_program = nullptr;
    }
}

void Player::setScale(float s) {
    Sprite::setScale(s);
    // The blur size depends on the scale, so each scale setter must recompute it.
    setupShader();
}

void Player::setScaleX(float s) {
    Sprite::setScaleX(s);
    setupShader();
}

void Player::setScaleY(float s) {
    Sprite::setScaleY(s);
    setupShader();
}

void Player::setTextureRect(const engine::Rect& rect) {
    Sprite::setTextureRect(rect);
    // Laid out again after the base call, so that the quad ends up on the frame's box whatever the
    // base class did to it.
    updateBoundingBox();
}

void Player::setFlippedX(bool flipped) {
    Sprite::setFlippedX(flipped);
    // Setting the same rectangle again leads to updateBoundingBox, which mirrors the box by the
    // new flag.
    setTextureRect(getTextureRect());
}

void Player::setFlippedY(bool flipped) {
    Sprite::setFlippedY(flipped);
    setTextureRect(getTextureRect());
}

// ---- Scene and frames ----------------------------------------------------------------------------

void Player::onEnter() {
    Sprite::onEnter();
    scheduleUpdate();
}

void Player::onExit() {
    unscheduleUpdate();
    Sprite::onExit();
}

void Player::pause() {
    if (m_core) m_core->pause();
}

void Player::update(float dt) {
    Sprite::update(dt);
    // No frames while asleep, as the GL objects are released. An update does not wake the player;
    // the control methods and enteringForeground do.
    if (!m_core || !m_awake) return;
    guarded("update", [&] { m_core->update(dt); });
    checkGLError(__FILE__, "update", __LINE__);
}

// ---- Background and foreground --------------------------------------------------------------------

void Player::releaseGL() {
    GLP::ShaderCache::getInstance()->clear();
    if (m_core) m_core->clearGLResources();
    clearGLResources();
}

void Player::enteredBackground() {
    releaseGL();
    // Remembers that the GL objects are gone, so the next control call or return to the foreground
    // rebuilds them.
    m_awake = false;
}

void Player::enteringForeground() {
    if (!m_awake) wakeUpFromSleep();
}

void Player::wakeUpFromSleep() {
    if (m_awake || !m_core) return;
    // Set before the rebuild, so a failed rebuild is not tried again by each later control call.
    m_awake = true;
    guarded("wakeUpFromSleep", [&] { m_core->initializeGLResources(); });
    // Going back to the engine's state after the renderer made its objects.
    initializeGLResources();
}

// Leaves m_awake as it is, so wakeUpFromSleep will not rebuild after this; reinitGLResource is the
// counterpart.
void Player::clearGLResource() { releaseGL(); }

void Player::reinitGLResource() {
    // Core first: the target must exist again before the player asks for its name.
    guarded("reinitGLResource", [&] { m_core->initializeGLResources(); });
    initializeGLResources();
}

}  // namespace ZIR
