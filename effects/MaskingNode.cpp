/*
 * Draws a node's children into an offscreen texture, then puts that texture on screen as one quad,
 * through a program that also reads a second texture as the mask. Creation sets up both targets,
 * the quad and the program state. On a visit the children go to the content target first and the
 * quad is queued after them. The mask target is filled separately, by what the caller draws
 * between maskBegin and maskEnd. The program is static, and getShader checks it against the GL
 * context generation.
 */
#include "effects/MaskingNode.h"

#include <cstdio>

#include "ZIRPlayer/Render/GLP.h"
#include "engine/GLStateCache.h"
#include "engine/ProgramState.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"
#include "engine/ShaderProgram.h"

namespace vq {

engine::ShaderProgram* MaskingNode::m_customProgram = nullptr;

void MaskingNode::releaseShader() {
    if (m_customProgram) m_customProgram->release();
    m_customProgram = nullptr;
}

engine::ShaderProgram* MaskingNode::getShader() {
    // reset runs only for a program of another context generation. If it fails, the stale program
    // is dropped and the code below builds a new one.
    if (m_customProgram && m_customProgram->getGeneration() != engine::GLStateCache::contextGeneration() &&
        !m_customProgram->reset()) {
        releaseShader();
    }
    if (m_customProgram) return m_customProgram;
    engine::ShaderProgram* p = GLPFactory::createGLPCCProgram("vqGLP/MaskingNode.glp");
    if (!p) return nullptr;
    using SP = engine::ShaderProgram;
    // Attribute locations take effect at link time, so they are bound before link.
    p->bindAttribLocation(SP::ATTRIBUTE_NAME_POSITION, SP::VERTEX_ATTRIB_POSITION);
    p->bindAttribLocation(SP::ATTRIBUTE_NAME_COLOR, SP::VERTEX_ATTRIB_COLOR);
    p->bindAttribLocation(SP::ATTRIBUTE_NAME_TEX_COORD, SP::VERTEX_ATTRIB_TEX_COORD);
    if (!p->link()) {
        p->release();
        return nullptr;
    }
    p->updateUniforms();
    m_customProgram = p;  // lives for the process
    return p;
}

MaskingNode* MaskingNode::create(int width, int height) {
    auto* n = new MaskingNode();
    if (n->initWithSize(width, height)) {
        n->autorelease();
        return n;
    }
    n->release();
    return nullptr;
}

MaskingNode::MaskingNode() = default;

MaskingNode::~MaskingNode() {
    if (m_content) m_content->release();
    if (m_mask) m_mask->release();
}

bool MaskingNode::initWithSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        std::printf("MaskingNode: size %d x %d is not positive\n", width, height);
        return false;
    }
    if (!engine::Sprite::init()) return false;
    m_width = width;
    m_height = height;
    setContentSize(engine::Size(float(width), float(height)));
    setBlendFunc(engine::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    engine::ShaderProgram* program = getShader();
    if (!program) {
        std::printf("MaskingNode: program vqGLP/MaskingNode.glp cannot be made\n");
        return false;
    }
    setProgramState(engine::ProgramState::create(program));
    const float w = float(width), h = float(height);
    const engine::Color4B white(255, 255, 255, 255);
    // v rises with y, the row order of a GL framebuffer, so the target's picture is not shown
    // upside down.
    m_maskQuad.tl = {engine::Vec3(0, h, 0), white, engine::Tex2F{0, 1}};
    m_maskQuad.bl = {engine::Vec3(0, 0, 0), white, engine::Tex2F{0, 0}};
    m_maskQuad.tr = {engine::Vec3(w, h, 0), white, engine::Tex2F{1, 1}};
    m_maskQuad.br = {engine::Vec3(w, 0, 0), white, engine::Tex2F{1, 0}};
    m_content = engine::RenderTexture::create(width, height);
    m_mask = engine::RenderTexture::create(width, height);
    if (!m_content || !m_mask) {
        std::printf("MaskingNode: targets of %d x %d cannot be made\n", width, height);
        // Neither target has been retained yet, so a pointer left here would make the destructor
        // release a reference the node does not own.
        m_content = m_mask = nullptr;
        return false;
    }
    m_content->retain();
    m_mask->retain();
    getProgramState()->setUniformTexture("u_maskTexture", m_mask->getTexture());
    clearNow(m_mask->getTexture());
    return true;
}

void MaskingNode::clearNow(engine::Texture2D* texture) {
    // New target storage is undefined; the mask must start transparent. Cleared at once through a
    // framebuffer of our own, since a queued begin/end of the target could meet the caller's own
    // begin/end of it in the same frame.
    if (!texture) return;
    GLint old = 0;
    // The bound framebuffer need not be 0, so its name is read here and put back at the end.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getName(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
    }
    // Rebinding comes before the delete, since deleting the bound framebuffer would switch the
    // binding to 0.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(old));
    glDeleteFramebuffers(1, &fbo);
}

void MaskingNode::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    if (!isVisible() || !renderer) return;
    m_content->beginWithClear(0, 0, 0, 0);
    if (!getChildren().empty()) {
        sortAllChildren();
        // The node's own space is the target's space.
        const engine::Mat4 identity;
        for (engine::Node* child : getChildren()) child->visit(renderer, identity, parentFlags);
    }
    m_content->end();
    // The node's own transform enters here; the children were drawn with identity, so moving the
    // node moves the finished picture.
    const engine::Mat4 transform = parentTransform * getNodeToParentTransform();
    draw(renderer, transform, parentFlags);
}

void MaskingNode::draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) {
    // The command gets the address of m_maskQuad and the renderer that of m_command, so both are
    // members rather than locals.
    m_command.init(getGlobalZOrder(), m_content->getTexture(), getProgramState(), getBlendFunc(), &m_maskQuad, 1,
                   transform, flags);
    renderer->addCommand(&m_command);
}

// begin does not clear, so what several brackets draw adds up in the mask.
void MaskingNode::maskBegin() { m_mask->begin(); }

void MaskingNode::maskEnd() { m_mask->end(); }

}  // namespace vq
