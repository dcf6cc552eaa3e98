/*
 * Lights add their shapes to an off-screen texture, which is then blended over the scene by a
 * multiplying and an adding pass. In a frame, a light's draw only stores its transform, while the
 * light node's visit queues the map drawing and then the quads that sample it. When the queue
 * reaches the map command, renderLightMap clears to the darkness colour, makes each kind's program
 * current through ShaderCache and lets every visible light upload its uniforms just before its
 * strip is drawn. GL names belong to one context generation, which the node and the cache both
 * record to tell whether their names still hold.
 */
#include "Lights/Lights.h"

#include <algorithm>
#include <cstdio>

#include "ZIRPlayer/Render/GLP.h"
#include "engine/GLStateCache.h"
#include "engine/GLView.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"

// A macro, so that __LINE__ is the line of the check itself and not one inside checkGL.
#define VQ_LIGHTS_CHECK(op) checkGL(__FILE__, op, __LINE__)

namespace vq {
namespace Lights {

// glGetError hands out one recorded error and clears it, so the label tells where an error was
// noticed; the cause may be any GL call since the previous check.
bool checkGL(const char* file, const char* operation, int line) {
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR) return false;
    const char* name = "UNKNOWN";
    switch (e) {
        case 0x500: name = "GL_INVALID_ENUM"; break;
        case 0x501: name = "GL_INVALID_VALUE"; break;
        case 0x502: name = "GL_INVALID_OPERATION"; break;
        case 0x503: name = "GL_STACK_OVERFLOW"; break;
        case 0x504: name = "GL_STACK_UNDERFLOW"; break;
        case 0x505: name = "GL_OUT_OF_MEMORY"; break;
        case 0x506: name = "GL_INVALID_FRAMEBUFFER_OPERATION"; break;
        case 0x8031: name = "GL_TABLE_TOO_LARGE"; break;
        default: break;
    }
    std::printf("OpenGL error 0x%04X (%s) in %s %s %d\n", unsigned(e), name, file, operation, line);
    return true;
}

// ---- shader texts ----------------------------------------------------------------------------

namespace LightShaders {
const char* const radialLight_v =
    "attribute vec2 a_position;\nuniform mat4 u_matrix;\nvarying vec2 v_p;\n"
    "void main() { v_p = a_position; gl_Position = vec4(a_position, 0.0, 1.0) * u_matrix; }\n";
// Brightness falls linearly: at half the radius length(v_p) is 0.5 and the colour is halved.
// Beyond 1, as in the corners of the square, max holds it at 0.
const char* const radialLight_f =
    "precision mediump float;\nuniform vec4 u_color;\nvarying vec2 v_p;\n"
    "void main() { gl_FragColor = u_color * max(1.0 - length(v_p), 0.0); }\n";
// Bends the square into a trapezoid that encloses the beam. c is 1 for the right-hand corners and
// 0 for the left, so (1, 1) goes to (0.25, 0.4) and (-1, 1) to (-1, 0.8).
const char* const spotLight_v =
    "attribute vec2 a_position;\nuniform mat4 u_matrix;\nvarying vec2 v_q;\n"
    "void main() { vec2 p = a_position; float c = max(0.0, sign(p.x));\n"
    "  vec4 q = vec4(min(0.25, p.x), 0.8 * p.y - 0.4 * sign(p.y) * c, 0.0, 1.0);\n"
    "  v_q = q.xy; gl_Position = q * u_matrix; }\n";
// The beam is a parabola with its focus at the origin and the line x = 0.25 as directrix: where
// len <= d the point is inside and gets full strength. The edge fades over 1/30, so len - d = 1/60
// gives half. The last factor dims the beam with distance and reaches 0 at length 1.
const char* const spotLight_f =
    "precision mediump float;\nuniform vec4 u_color;\nvarying vec2 v_q;\n"
    "void main() { float len = length(v_q); float d = abs(0.25 - v_q.x);\n"
    "  gl_FragColor = u_color * clamp(1.0 - (len - d) * 30.0, 0.0, 1.0) * max(1.0 - len, 0.0); }\n";
}  // namespace LightShaders

namespace ShaderBuilder {
std::map<int, Shader> Support::shaders = {
    {SPOT, {LightShaders::spotLight_v, LightShaders::spotLight_f}},
    {RADIAL, {LightShaders::radialLight_v, LightShaders::radialLight_f}},
};
// Uses find, so asking for an unknown kind adds no entry to the table; the caller then gets an
// empty pair that outlives the call.
const Shader& Support::getShaderCode(int kind) {
    static const Shader none;
    auto it = shaders.find(kind);
    return it == shaders.end() ? none : it->second;
}
}  // namespace ShaderBuilder

// ---- program cache -----------------------------------------------------------------------------

ShaderCache ShaderCache::instance;

// The separate flag is needed because the first generation could equal the initial 0 of
// m_generation. A program that fails is stored as 0 and is not tried again within the same
// context.
void ShaderCache::init() {
    const uint32_t generation = engine::GLStateCache::contextGeneration();
    if (m_initialised && m_generation == generation) return;
    // A new context: the old programs are gone with it.
    m_shaders.clear();
    m_programs.clear();
    m_current = 0;
    const std::pair<int, const char*> files[] = {{RADIAL, "vqGLP/LightsRadial.glp"}, {SPOT, "vqGLP/LightsSpot.glp"}};
    for (const auto& f : files) {
        auto shader = std::make_shared<ZIR::GLP::Shader>(f.second);
        GLuint program = 0;
        if (shader->getGLProgram() && shader->isCompiled()) {
            if (!shader->getLinked()) {
                // An attribute binding takes effect at the next link, so it has to come first.
                // renderLightMap feeds the corners through attribute 0.
                shader->bindAttribLocation(0, "a_position");
                shader->link();
            }
            if (shader->getLinked()) program = shader->getGLProgram();
        }
        if (!program) std::printf("Lights: program %s cannot be made\n", f.second);
        m_shaders[f.first] = shader;
        m_programs[f.first] = program;
    }
    m_initialised = true;
    m_generation = generation;
}

GLuint ShaderCache::getProgram(int kind) const {
    auto it = m_programs.find(kind);
    return it == m_programs.end() ? 0 : it->second;
}

// m_current holds a kind, not a GL name; 0 means none, as the kinds are 1 and 2. The early return
// holds only while nothing else has switched programs since.
void ShaderCache::useShader(int kind) {
    init();
    if (kind == m_current) return;
    const GLuint program = getProgram(kind);
    engine::GLStateCache::getInstance()->useProgram(program);
    VQ_LIGHTS_CHECK("useShader");
    m_current = kind;
}

// Does not run init, so useShader must have come first. The -1 for a program that could not be
// made lets callers skip their upload.
GLint ShaderCache::getUniformLocation(int kind, const char* name) {
    const GLuint program = getProgram(kind);
    if (!program) return -1;
    const GLint location = glGetUniformLocation(program, name);
    VQ_LIGHTS_CHECK("getUniformLocation");
    return location;
}

// ---- light node --------------------------------------------------------------------------------

LightNode* LightNode::create(int zOrder) {
    auto* n = new LightNode();
    if (n->init(zOrder)) {
        n->autorelease();
        return n;
    }
    n->release();
    return nullptr;
}

// The GL objects are made here, and init only checks that they exist. The map has the size of the
// view's frame while lights are placed in design units; clip coordinates from matrixValues bridge
// the two.
LightNode::LightNode() {
    m_lights[SPOT];
    m_lights[RADIAL];
    engine::GLView* view = engine::SceneRunner::getInstance()->getGLView();
    if (view) m_size = view->getFrameSize();
    generate();
}

LightNode::~LightNode() {
    // Lights hold a plain pointer to this node. Without this step, a light destroyed later would
    // call unregisterLight on a node that is gone.
    for (auto& kind : m_lights) {
        for (Light* light : kind.second) light->m_node = nullptr;
    }
    clear();
}

bool LightNode::init(int zOrder) {
    if (!m_framebuffer || !m_texture || !m_buffer) {
        std::printf("Lights: the light map cannot be made\n");
        return false;
    }
    if (!engine::Sprite::init()) return false;
    m_darknessColor[0] = m_darknessColor[1] = m_darknessColor[2] = 0;
    m_darknessColor[3] = 1;
    setLocalZOrder(zOrder);
    engine::Size design;
    if (engine::GLView* view = engine::SceneRunner::getInstance()->getGLView()) design = view->getDesignResolutionSize();
    setContentSize(design);
    setBlendFunc(engine::BlendFunc{GL_SRC_ALPHA, GL_ONE});
    engine::V3F_C4B_T2F_Quad& q = getQuad();
    const engine::Color4B white(255, 255, 255, 255);
    q.tl = {engine::Vec3(0, design.height, 0), white, engine::Tex2F()};
    q.bl = {engine::Vec3(0, 0, 0), white, engine::Tex2F()};
    q.tr = {engine::Vec3(design.width, design.height, 0), white, engine::Tex2F()};
    q.br = {engine::Vec3(design.width, 0, 0), white, engine::Tex2F()};
    // The quad is in design points (the engine's "no model-view" program takes clip coordinates, so
    // the position-texture-colour program with the projection is the one that fits).
    engine::ShaderProgram* program =
        engine::ProgramCache::getInstance()->getProgram(engine::SHADER_POSITION_TEXTURE_COLOR);
    if (program) setProgramState(engine::ProgramState::getOrCreateWithProgram(program));
    setAnchorPoint(engine::Vec2(0, 0));
    // Also copies the finished quad into m_darkQuad through setDarkness, so the corners must be
    // filled in before this call.
    setTextureCoords(engine::Rect(0, 0, design.width, design.height));
    setDarkness(0);
    m_redraw = true;
    return true;
}

void LightNode::addChild(engine::Node*) {}
void LightNode::addChild(engine::Node*, int) {}
void LightNode::addChild(engine::Node*, int, int) {}
void LightNode::addChild(engine::Node*, int, const std::string&) {}

// Leaves the framebuffer, texture and array-buffer bindings as it found them; the on-screen
// framebuffer is not number 0 on every platform. The generation is recorded before anything is
// made, because clear compares it to decide whether to delete, also on the incomplete path below.
bool LightNode::generate() {
    if (m_size.width < 1 || m_size.height < 1) return false;
    m_generation = engine::GLStateCache::contextGeneration();
    GLint oldTexture = 0, oldBuffer = 0, oldFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &oldBuffer);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
    glGenFramebuffers(1, &m_framebuffer);
    VQ_LIGHTS_CHECK("glGenFramebuffers");
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    VQ_LIGHTS_CHECK("glBindFramebuffer");
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // OpenGL ES 2 samples a texture whose sides are not powers of two only with edge clamping and
    // without mipmaps, and this one takes whatever size the frame has.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(m_size.width), GLsizei(m_size.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    VQ_LIGHTS_CHECK("glTexImage2D");
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    VQ_LIGHTS_CHECK("glFramebufferTexture2D");
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenBuffers(1, &m_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    const GLfloat strip[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof(strip), strip, GL_STATIC_DRAW);
    VQ_LIGHTS_CHECK("glBufferData");
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(oldBuffer));
    glBindTexture(GL_TEXTURE_2D, GLuint(oldTexture));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(oldFramebuffer));
    VQ_LIGHTS_CHECK("generate");
    // Tell the engine's cache what GL holds now.
    auto* gl = engine::GLStateCache::getInstance();
    gl->invalidate();
    if (!complete) {
        std::printf("Lights: the light-map framebuffer is incomplete\n");
        clear();
        return false;
    }
    return true;
}

// After a context change the old names could denote other objects, so they are only zeroed. Zeroed
// names make a repeated call do nothing, make init fail and make renderLightMap return early.
void LightNode::clear() {
    if (m_generation == engine::GLStateCache::contextGeneration()) {
        auto* gl = engine::GLStateCache::getInstance();
        if (m_texture) {
            gl->deleteTexture(m_texture);
            glDeleteTextures(1, &m_texture);
        }
        if (m_buffer) {
            gl->deleteBuffer(m_buffer);
            glDeleteBuffers(1, &m_buffer);
        }
        if (m_framebuffer) glDeleteFramebuffers(1, &m_framebuffer);
        VQ_LIGHTS_CHECK("clear");
    }
    m_texture = m_framebuffer = m_buffer = 0;
}

// The dark pass has its own copy of the quad, differing only in vertex alpha, so darkness does not
// weaken the light pass. The copy is not live: later changes to the sprite's quad reach it only
// when this runs again.
void LightNode::setDarkness(uint8_t darkness) {
    m_darkness = darkness;
    m_darkQuad = getQuad();
    m_darkQuad.tl.colors.a = m_darkQuad.bl.colors.a = m_darkQuad.tr.colors.a = m_darkQuad.br.colors.a = darkness;
}

void LightNode::setDarknessColor(const engine::Color4F& c) {
    m_darknessColor[0] = c.r;
    m_darknessColor[1] = c.g;
    m_darknessColor[2] = c.b;
    m_darknessColor[3] = c.a;
}

// The top corners take v = 0 because matrixValues negates y, which puts lights near the top of the
// design into the first texture rows. Changing one flip without the other would mirror the lights
// vertically.
void LightNode::setTextureCoords(const engine::Rect&) {
    engine::V3F_C4B_T2F_Quad& q = getQuad();
    q.tl.texCoords = engine::Tex2F(0, 0);
    q.bl.texCoords = engine::Tex2F(0, 1);
    q.tr.texCoords = engine::Tex2F(1, 0);
    q.br.texCoords = engine::Tex2F(1, 1);
    setDarkness(m_darkness);
}

// The old node is left before m_node is set, since unregisterLight clears it. The search keeps a
// light from being listed, and so drawn, twice.
void LightNode::registerLight(Light* light) {
    if (!light) return;
    if (light->m_node && light->m_node != this) light->m_node->unregisterLight(light);
    std::vector<Light*>& list = m_lights[light->getKind()];
    if (std::find(list.begin(), list.end(), light) == list.end()) list.push_back(light);
    light->m_node = this;
}

void LightNode::unregisterLight(Light* light) {
    for (auto& kind : m_lights) {
        auto& list = kind.second;
        list.erase(std::remove(list.begin(), list.end(), light), list.end());
    }
    if (light && light->m_node == this) light->m_node = nullptr;
}

const std::vector<Light*>& LightNode::getLights(int kind) const {
    static const std::vector<Light*> none;
    auto it = m_lights.find(kind);
    return it == m_lights.end() ? none : it->second;
}

// Runs from the render queue in the middle of other drawing, so it puts back the framebuffer,
// viewport and array buffer it changes. After a context change it returns without touching GL.
void LightNode::renderLightMap() {
    if (!m_framebuffer || m_generation != engine::GLStateCache::contextGeneration()) return;
    auto* gl = engine::GLStateCache::getInstance();
    GLint oldFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    VQ_LIGHTS_CHECK("glBindFramebuffer");
    glViewport(0, 0, GLsizei(m_size.width), GLsizei(m_size.height));
    const GLuint oldBuffer = gl->arrayBuffer();
    gl->bindArrayBuffer(m_buffer);
    gl->enableVertexAttribs(1u);
    // The null pointer means offset 0 in the buffer bound at this moment, so m_buffer must be
    // bound first.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    VQ_LIGHTS_CHECK("glVertexAttribPointer");
    // Darkness 51 gives k = 0.2, so a red of 1 clears to 0.2. Alpha is cleared to 1 and the
    // blending below keeps it there, as s + 1 x (1 - s) = 1; the strength of the dark pass
    // therefore comes from its vertex alpha.
    const float k = std::min(1.0f, m_darkness / 255.0f);
    glClearColor(m_darknessColor[0] * k, m_darknessColor[1] * k, m_darknessColor[2] * k, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    VQ_LIGHTS_CHECK("glClear");
    // Effective colours are already multiplied by intensity, alpha included, so overlapping lights
    // build up gently. Two white lights of intensity 0.15 at full strength over black give 0.15,
    // then 0.15 + 0.85 x 0.15 = 0.2775.
    gl->blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (int kind : {int(SPOT), int(RADIAL)}) {
        const std::vector<Light*>& list = m_lights[kind];
        if (list.empty()) continue;
        // One program switch serves the whole list, because lists are keyed by kind.
        list.front()->setShader();
        for (Light* light : list) {
            if (!light->isVisible()) continue;
            light->applyUniform();
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            VQ_LIGHTS_CHECK("glDrawArrays");
        }
    }
    // Later drawing switches programs without telling this cache. If the kind were kept, the next
    // map could skip its switch and upload uniforms to a foreign program.
    ShaderCache::instance.resetCurrentProgram();
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(oldFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl->bindArrayBuffer(oldBuffer);
    VQ_LIGHTS_CHECK("renderLightMap");
    m_redraw = false;
}

void LightNode::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    if (!isVisible() || !renderer) return;
    // The map is drawn at its turn in the queue, so every light's transform of this frame is
    // stored by then (lights may be visited after this node).
    m_mapCommand.init(getGlobalZOrder());
    m_mapCommand.func = [this] { renderLightMap(); };
    // Added ahead of the quads that sample the texture. The command is a member because the
    // renderer gets its address and runs it after this method has returned.
    renderer->addCommand(&m_mapCommand);
    draw(renderer, parentTransform * getNodeToParentTransform(), parentFlags);
}

void LightNode::draw(engine::Renderer* renderer, const engine::Mat4&, uint32_t flags) {
    if (!renderer) return;
    constexpr float kDesignWidth = 1366;
    engine::Mat4 fixed;
    const float visibleWidth = engine::SceneRunner::getInstance()->getVisibleSize().width;
    // The passed transform is ignored, so moving the node does not move the quads. At a visible
    // width of 1024 the scale is about 0.75 and the shift (1366 - 1024) / 2 = 171, so a quad 1366
    // wide spans 171 to 1195.
    fixed.m[0] = visibleWidth / kDesignWidth;
    fixed.m[12] = (kDesignWidth - visibleWidth) / 2;
    // With k = darkness / 255 as source alpha, this blend gives scene x (map + 1 - k). For black
    // darkness at 204, k is 0.8: unlit scene keeps 0.2 of its colour, and where the map holds 0.5
    // it keeps 0.7.
    if (m_darkness != 0) {
        m_darkCommand.init(getGlobalZOrder(), uint32_t(m_texture), getProgramState(),
                           engine::BlendFunc{GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA}, &m_darkQuad, 1, fixed, flags);
        renderer->addCommand(&m_darkCommand);
    }
    // Adds the map to the scene, so black areas of the map change nothing here.
    m_lightCommand.init(getGlobalZOrder(), uint32_t(m_texture), getProgramState(), engine::BlendFunc{GL_SRC_ALPHA, GL_ONE},
                        &getQuad(), 1, fixed, flags);
    renderer->addCommand(&m_lightCommand);
    setBlendFunc(engine::BlendFunc{GL_SRC_ALPHA, GL_ONE});
}

// ---- lights ------------------------------------------------------------------------------------

Light::Light(LightNode* node, int kind) : m_kind(kind) {
    if (node) node->registerLight(this);
}

Light::~Light() {
    if (m_node) m_node->unregisterLight(this);
}

void Light::draw(engine::Renderer*, const engine::Mat4& transform, uint32_t) { m_transform = transform; }

void Light::setShader() { ShaderCache::instance.useShader(m_kind); }

void Light::setIntensity(float intensity) {
    m_intensity = intensity;
    multiplyColor();
}

void Light::setColor(const engine::Color4F& color) {
    m_color = color;
    multiplyColor();
}

// Alpha is scaled too, since the map's blending expects premultiplied colour. Code that writes
// m_color or m_intensity directly has to call this afterwards.
void Light::multiplyColor() {
    m_effective = engine::Color4F(m_color.r * m_intensity, m_color.g * m_intensity, m_color.b * m_intensity,
                                  m_color.a * m_intensity);
}

// Each group of four values holds the factors for one output coordinate, because the shaders
// multiply the vector from the left and the upload does not transpose. Without a node, or with an
// empty size, sides of 1 avoid a division by zero.
void Light::matrixValues(float v[16]) const {
    const engine::Size size = m_node ? m_node->getContentSize() : engine::Size(1, 1);
    const float W = size.width > 0 ? size.width : 1, H = size.height > 0 ? size.height : 1;
    const float* m = m_transform.m;
    // m_distance is the reach in design units. With W = 1000, H = 500, distance 200 and no
    // rotation or scaling, x gets 0.4 in size, which is 200 of the 500 units per half width. y
    // gets 0.4 x a = 0.8, again 200 units; a is needed because sy divides by W. The negative sx
    // turns the beam, which opens towards -x in the shader, to the node's +x side.
    const float sx = -2 * m_distance / W, sy = 2 * m_distance / W * m_heightFactor, a = W / H;
    const float tx = m[12], ty = m[13];
    const float values[16] = {sx * m[0], sy * m[1], 0, 2 * tx / W - 1, sx * m[4] * a, sy * m[5] * a, 0,
                              -(2 * ty / H - 1), 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(values, values + 16, v);
}

void Light::applyMatrix() {
    float v[16];
    matrixValues(v);
    const GLint location = ShaderCache::instance.getUniformLocation(m_kind, "u_matrix");
    if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, v);
    VQ_LIGHTS_CHECK("applyMatrix");
}

SpotLight::SpotLight(LightNode* node) : Light(node, SPOT) {
    m_distance = 2400;
    m_heightFactor = 1;
    m_intensity = 0.15f;
    multiplyColor();
}

SpotLight* SpotLight::create(LightNode* node) {
    auto* l = new SpotLight(node);
    l->init();
    l->autorelease();
    return l;
}

// glUniform calls write to the current program, so setShader must have run for this kind;
// renderLightMap does that once per list.
void SpotLight::applyUniform() {
    applyMatrix();
    const GLint location = ShaderCache::instance.getUniformLocation(m_kind, "u_color");
    if (location >= 0) glUniform4f(location, m_effective.r, m_effective.g, m_effective.b, m_effective.a);
    VQ_LIGHTS_CHECK("applyUniform");
}

// Keeps the base defaults of reach 200 and intensity 1, for which the initial effective colour is
// already right.
RadialLight::RadialLight(LightNode* node) : Light(node, RADIAL) {}

RadialLight* RadialLight::create(LightNode* node) {
    auto* l = new RadialLight(node);
    l->init();
    l->autorelease();
    return l;
}

void RadialLight::applyUniform() {
    applyMatrix();
    const GLint location = ShaderCache::instance.getUniformLocation(m_kind, "u_color");
    const GLfloat c[4] = {m_effective.r, m_effective.g, m_effective.b, m_effective.a};
    if (location >= 0) glUniform4fv(location, 1, c);
    VQ_LIGHTS_CHECK("applyUniform");
}

}  // namespace Lights
}  // namespace vq
