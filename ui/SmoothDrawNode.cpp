/*
 * Gives draw nodes soft edges by replacing their shader program: the fragment stage fades each
 * shape by the length of its texture coordinate. Creation runs the node's init and then the
 * virtual program set-up, which runs again whenever the buffers are rebuilt. The textured form
 * overrides that set-up to load its picture as well and hand it to the program as uniforms.
 */
#include "ui/SmoothDrawNode.h"

#include "engine/Log.h"
#include "engine/ProgramState.h"
#include "engine/ShaderProgram.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

namespace vq {

namespace {
const char* kTag = "SmoothDrawNode";
}

// The draw node uploads its colours premultiplied already, so the vertex stage passes them on.
const char* const SmoothDrawNode::vqPositionColorLengthTexture_vert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_mvpMatrix;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texcoord;
void main() {
    gl_Position = u_mvpMatrix * a_position;
    v_fragmentColor = a_color;
    v_texcoord = a_texCoord;
}
)";

// Full strength up to length 0.8, where 1 - l equals 0.25 * l, then a smooth fall to 0 at length
// 1; at 0.9 about 0.42 is left. Colour and alpha scale together, as premultiplied blending needs.
const char* const SmoothDrawNode::vqPositionColorLengthTexture_frag = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texcoord;
void main() {
    float l = length(v_texcoord);
    gl_FragColor = v_fragmentColor * smoothstep(0.0, 0.25 * l, 1.0 - l);
}
)";

const char* const SmoothDrawNodeWithTexture::vqPositionColorLengthTexture_vertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_mvpMatrix;
uniform float u_texsize;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texcoord;
varying mediump vec2 v_screencoord;
void main() {
    gl_Position = u_mvpMatrix * a_position;
    v_fragmentColor = a_color;
    v_texcoord = a_texCoord;
    v_screencoord = gl_Position.xy * u_texsize;
}
)";

// The fill comes from the picture alone, so the colour given to a draw call does not show here.
const char* const SmoothDrawNodeWithTexture::vqPositionColorLengthTexture_fragment = R"(
precision mediump float;
uniform sampler2D u_texture;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texcoord;
varying mediump vec2 v_screencoord;
void main() {
    float l = length(v_texcoord);
    gl_FragColor = texture2D(u_texture, v_screencoord) * smoothstep(0.0, 0.25 * l, 1.0 - l);
}
)";

SmoothDrawNode* SmoothDrawNode::create(float lineWidth) {
    auto* node = new SmoothDrawNode(lineWidth);
    if (!node->init() || !node->setUpProgram()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool SmoothDrawNode::buildProgram(const char* vertexSource, const char* fragmentSource) {
    engine::ShaderProgram* program = engine::ShaderProgram::createWithSources(vertexSource, fragmentSource);
    if (!program) {
        engine::logPrint(engine::LOG_ERROR, kTag, "smooth program cannot be built");
        return false;
    }
    engine::ProgramState* state = engine::ProgramState::create(program);
    if (!state) return false;
    state->retain();
    // The old state is released only once the new one exists, so a failed build leaves the node
    // with its previous program.
    if (_programState) _programState->release();
    _programState = state;
    return true;
}

bool SmoothDrawNode::setUpProgram() {
    setBlendFunc(engine::BlendFunc::ALPHA_PREMULTIPLIED);
    return buildProgram(vqPositionColorLengthTexture_vert, vqPositionColorLengthTexture_frag);
}

void SmoothDrawNode::rebuildBuffers() {
    engine::DrawNode::rebuildBuffers();
    // The call is virtual, so a textured node also fetches its picture and sets its uniforms
    // again. The result is not passed on; a failure shows only in what the set-up logs.
    setUpProgram();
}

SmoothDrawNodeWithTexture* SmoothDrawNodeWithTexture::create(const std::string& picture, float lineWidth) {
    auto* node = new SmoothDrawNodeWithTexture(lineWidth);
    // Must be set before setUpProgram, which loads the picture by this name.
    node->_picture = picture;
    if (!node->init() || !node->setUpProgram()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

SmoothDrawNodeWithTexture::~SmoothDrawNodeWithTexture() {
    if (_texture) _texture->release();
}

bool SmoothDrawNodeWithTexture::setUpProgram() {
    setBlendFunc(engine::BlendFunc::ALPHA_PREMULTIPLIED);
    // The program comes first because the uniforms below are set on its state.
    if (!buildProgram(vqPositionColorLengthTexture_vertex, vqPositionColorLengthTexture_fragment)) return false;
    engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(_picture);
    // The width check also protects the division for u_texsize.
    if (!texture || texture->getPixelsWide() <= 0) {
        engine::logPrint(engine::LOG_ERROR, kTag, "picture '%s' cannot be loaded", _picture.c_str());
        return false;
    }
    engine::Texture2D::TexParams params;
    params.minFilter = GL_LINEAR;
    params.magFilter = GL_LINEAR;
    // Screen positions run outside 0 to 1, so the picture has to wrap in both directions.
    params.wrapS = GL_REPEAT;
    params.wrapT = GL_REPEAT;
    texture->setTexParameters(params);
    // Retain before release: the cache may return the texture already held, and releasing it first
    // could free it.
    texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    _programState->setUniformTexture("u_texture", texture);
    _programState->setUniformFloat("u_texsize", 1.0f / static_cast<float>(texture->getPixelsWide()));
    return true;
}

}  // namespace vq
