/*
 * Loads a vector shape, keeps its vertices in one GL buffer and answers geometry queries about its
 * outline. init makes the shared programs, then parseFile decodes the file and picks a program,
 * and then the buffer is filled in the layout customDraw reads. A shape with a nonzero angle uses
 * the full program with two colours, another one the simple program with one. Uniforms come from
 * updateShader, which runs after parsing, on an opacity change and before a draw. The context
 * generation is stored with the buffer and compared before the buffer is used or deleted.
 */
#include "effects/TriSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ZIRPlayer/Render/GLP.h"
#include "core/FileReader.h"
#include "engine/FileUtils.h"
#include "engine/GLStateCache.h"
#include "engine/ProgramState.h"
#include "engine/Renderer.h"
#include "engine/ShaderProgram.h"
#include "engine/Texture2D.h"

using MathOperations::XY;

engine::ShaderProgram* TriSprite::m_customProgram = nullptr;
engine::ShaderProgram* TriSprite::m_customProgram_simplyfied = nullptr;

namespace {

engine::ShaderProgram* makeTriProgram(const char* path) {
    engine::ShaderProgram* p = GLPFactory::createGLPCCProgram(path);
    if (!p) return nullptr;
    p->bindAttribLocation(engine::ShaderProgram::ATTRIBUTE_NAME_POSITION, engine::ShaderProgram::VERTEX_ATTRIB_POSITION);
    // Location 6 must match the attribute customDraw enables and fills. It is bound before link
    // because it takes effect there.
    p->bindAttribLocation("a_style", 6);
    if (!p->link()) {
        p->release();
        return nullptr;
    }
    p->updateUniforms();
    return p;
}

engine::Texture2D* makeTexture(const TriData::Texture& t) {
    // A null result, here or after a failed upload, makes updateShader treat the texture as
    // absent. Otherwise the caller owns the reference, which the destructor releases.
    if (t.pixels.empty()) return nullptr;
    auto* tex = new engine::Texture2D();
    const auto format = t.channels == 4 ? engine::Texture2D::PixelFormat::RGBA8888 : engine::Texture2D::PixelFormat::RGB888;
    if (!tex->initWithData(t.pixels.data(), t.pixels.size(), format, t.width, t.height,
                           engine::Size(float(t.width), float(t.height)))) {
        tex->release();
        return nullptr;
    }
    engine::Texture2D::TexParams params;  // linear filters, clamp to edge
    tex->setTexParameters(params);
    return tex;
}

}  // namespace

void TriSprite::releasePrograms() {
    if (m_customProgram) m_customProgram->release();
    if (m_customProgram_simplyfied) m_customProgram_simplyfied->release();
    m_customProgram = m_customProgram_simplyfied = nullptr;
}

bool TriSprite::makePrograms() {
    // Programs of an earlier GL context are rebuilt from their sources.
    for (engine::ShaderProgram** p : {&m_customProgram, &m_customProgram_simplyfied}) {
        if (*p && (*p)->getGeneration() != engine::GLStateCache::contextGeneration() && !(*p)->reset()) {
            (*p)->release();
            *p = nullptr;
        }
    }
    // Each is made once for the process; a failed one is tried again by the next shape.
    if (!m_customProgram) m_customProgram = makeTriProgram("vqGLP/TriFull.glp");
    if (!m_customProgram_simplyfied) m_customProgram_simplyfied = makeTriProgram("vqGLP/TriSimply.glp");
    // Both must exist, since which one a shape needs is known only after its file is parsed.
    return m_customProgram && m_customProgram_simplyfied;
}

TriSprite* TriSprite::create(const std::string& path, float scale) {
    auto* s = new TriSprite();
    if (s->init(path, scale)) {
        s->autorelease();
        return s;
    }
    s->release();
    return nullptr;
}

TriSprite::TriSprite() = default;

TriSprite::~TriSprite() {
    // A buffer name from an earlier context may now belong to another buffer, so it is not
    // deleted.
    if (m_buffer && m_bufferGeneration == engine::GLStateCache::contextGeneration()) {
        engine::GLStateCache::getInstance()->deleteBuffer(m_buffer);
        glDeleteBuffers(1, &m_buffer);
    }
    if (m_programState) m_programState->release();
    if (m_texture1) m_texture1->release();
    if (m_texture2) m_texture2->release();
}

bool TriSprite::init(const std::string& path, float scale) {
    if (!engine::Node::init()) return false;
    setScale(scale);
    // Must precede parseFile, which passes it to the decoder to size the outline band; the queries
    // use it too.
    m_scale = scale;
    if (!makePrograms()) {
        std::printf("TriSprite: the shape programs cannot be made\n");
        return false;
    }
    if (!parseFile(path)) return false;
    glGenBuffers(1, &m_buffer);
    m_bufferGeneration = engine::GLStateCache::contextGeneration();
    auto* gl = engine::GLStateCache::getInstance();
    gl->bindArrayBuffer(m_buffer);
    const size_t posBytes = m_data.positions.size() * sizeof(float);
    const size_t styleBytes = m_data.styles.size() * sizeof(float);
    // Storage for both arrays, positions first and styles behind them: 100 vertices take 800 +
    // 1600 bytes, and the styles begin at byte 800.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(posBytes + styleBytes), nullptr, GL_STATIC_DRAW);
    if (posBytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(posBytes), m_data.positions.data());
    if (styleBytes) glBufferSubData(GL_ARRAY_BUFFER, GLintptr(posBytes), GLsizeiptr(styleBytes), m_data.styles.data());
    gl->bindArrayBuffer(0);
    return true;
}

bool TriSprite::parseFile(const std::string& path) {
    std::string full = engine::FileUtils::getInstance()->fullPathForFilename(path);
    // The reader gets the path without this prefix: "assets/shapes/a.tri" becomes "shapes/a.tri".
    if (full.compare(0, 7, "assets/") == 0) full.erase(0, 7);
    vq::FileReader reader;
    if (full.empty() || !reader.open(full)) {
        std::printf("cannot open file %s!\n", full.empty() ? path.c_str() : full.c_str());
        return false;
    }
    reader.seekToEnd();
    const int64_t length = reader.tellg();
    reader.seekg(0, 0);
    // A length of zero or less gives no bytes and skips the read; the parser then gets size 0 and
    // decides.
    std::vector<uint8_t> bytes(length > 0 ? size_t(length) : 0);
    const size_t got = bytes.empty() ? 0 : reader.read(bytes.data(), bytes.size());
    reader.close();
    std::string error;
    if (got != bytes.size() || !parseTriData(bytes.data(), bytes.size(), m_scale, m_data, &error)) {
        std::printf("damaged file %s: %s\n", full.c_str(), got != bytes.size() ? "short read" : error.c_str());
        return false;
    }
    m_full = m_data.angle != 0;
    if (m_programState) m_programState->release();
    m_programState = engine::ProgramState::create(m_full ? m_customProgram : m_customProgram_simplyfied);
    if (!m_programState) return false;
    m_programState->retain();
    m_texture1 = makeTexture(m_data.texture1);
    m_texture2 = makeTexture(m_data.texture2);
    updateShader();
    return true;
}

void TriSprite::updateShader() {
    if (!m_programState) return;
    const float o = getDisplayedOpacity() / 255.0f;
    if (m_full) {
        const float* c1 = m_data.color1;
        const float* c2 = m_data.color2;
        // Colours stay straight (the shader premultiplies); opacity scales their alpha.
        m_programState->setUniformVec4("u_gradiColor1", c1[0], c1[1], c1[2], c1[3] * o);
        m_programState->setUniformVec4("u_gradiColor2", c2[0], c2[1], c2[2], c2[3] * o);
        if (m_texture1) m_programState->setUniformTexture("u_texture1", m_texture1);
        if (m_texture2) m_programState->setUniformTexture("u_texture2", m_texture2);
        const float t1 = m_texture1 ? 1.0f : 0.0f, t2 = m_texture2 ? 1.0f : 0.0f;
        // Two pairs that each add up to 1. With just the first texture the vector is (1, 0, 0, 1).
        m_programState->setUniformVec4("u_useTex", t1, 1 - t1, t2, 1 - t2);
    } else {
        const float* c = m_data.color2;
        const float k = c[3] * o;
        // Here the colour is premultiplied on the CPU: (1, 0.5, 0) with alpha 0.5 at full opacity
        // becomes (0.5, 0.25, 0, 0.5).
        m_programState->setUniformVec4("u_gradiColor", k * c[0], k * c[1], k * c[2], k);
        if (m_texture2) m_programState->setUniformTexture("u_texture", m_texture2);
        const float t = m_texture2 ? 1.0f : 0.0f;
        m_programState->setUniformVec2("u_useTex", engine::Vec2(t, 1 - t));
    }
}

void TriSprite::setOpacity(uint8_t opacity) {
    // Comes first, because updateShader reads the opacity back from the node.
    engine::Node::setOpacity(opacity);
    updateShader();
}

void TriSprite::draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) {
    vq::CustomDrawInterface::draw(renderer, transform, flags);
}

void TriSprite::customDraw(const engine::Mat4& transform) {
    if (!m_programState || !m_buffer || m_bufferGeneration != engine::GLStateCache::contextGeneration()) return;
    // The displayed opacity follows the parents; refresh when it changed since the last draw.
    updateShader();
    m_programState->apply(transform);
    auto* gl = engine::GLStateCache::getInstance();
    gl->blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const uint32_t attribs = gl->enabledAttribs();
    gl->enableVertexAttribs(attribs | 1u | (1u << 6));
    // glVertexAttribPointer records the buffer bound at that moment, so the bind comes before both
    // calls. The second offset is the byte size of the positions, as laid out in init.
    gl->bindArrayBuffer(m_buffer);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(m_data.positions.size() * sizeof(float)));
    glDrawArrays(GL_TRIANGLES, 0, m_data.vertexCount);
    gl->bindArrayBuffer(0);
    // Puts back the earlier set, but with attribute 0 on and attribute 6 off: 0b0111 becomes
    // 0b1000111 for the draw and 0b0111 again after it.
    gl->enableVertexAttribs((attribs | 1u) & ~(1u << 6));
}

namespace {

// File point to parent space.
XY toParent(XY p, float scale, const engine::Vec2& position) {
    // y is subtracted because the file's y grows downwards: (10, 20) at scale 2 and position (100,
    // 100) gives (120, 60).
    return XY{position.x + p.x * scale, position.y - p.y * scale};
}

}  // namespace

bool TriSprite::isInside(XY point) const {
    return isInsideShape(m_data, m_scale, XY{getPosition().x, getPosition().y}, point);
}

void TriSprite::updateCollisionPoints(std::vector<MathOperations::Collision>& collisions, XY a, XY b) {
    collectCollisions(m_data, m_scale, XY{getPosition().x, getPosition().y}, a, b, this, collisions);
}

XY TriSprite::getPointWithIndexGlobal(int i) const {
    const int n = int(m_data.outline.size());
    if (n == 0) return XY{getPosition().x, getPosition().y};
    // The second modulo handles a negative i, for which % yields a remainder of zero or less: with
    // n = 5, i = -1 gives 4 and i = 7 gives 2.
    const int k = ((i % n) + n) % n;
    return toParent(m_data.outline[size_t(k)], m_scale, getPosition());
}
