/*
 * Builds the shader programs that recolour a sprite, and the sprite that draws with them. A form's
 * constructor keeps a fixed order: the base sets the colour and perhaps a gradient texture,
 * setFragment joins the shader text, initShaderProgram builds the program state, and only then are
 * uniforms set, since they live in that state. Copies of a mode share one reference-counted state,
 * so a uniform changed through one copy shows in the others. SpriteWithBlend::setBlendMode keeps
 * such a copy and gives its state to the sprite.
 */
#include "effects/BlendMode.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Log.h"
#include "engine/ShaderProgram.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"

namespace vq {

const char* const negativFunc = R"(
vec4 negativ(vec4 c) { return vec4(1.0 - c.rgb, c.a); }
)";

// The grey is the mean of the smallest and largest channel: (0.2, 0.4, 0.8) has g = 0.5, and with
// p = 1 the result is (0.5, 0.5, 0.5).
const char* const colorFuncDesaturate = R"(
vec4 desaturate(vec4 c, float p) {
    float g = (min(min(c.r, c.g), c.b) + max(max(c.r, c.g), c.b)) * 0.5;
    float f = 1.0 - p;
    return vec4(vec3(g) + c.rgb * f, c.a);
}
)";

// Texels with alpha below 0.95 come back unchanged, so soft edges keep their colour. The
// brightness of the whole texel picks the branch, not each channel. A blend of 0.5 is neutral:
// grey 0.2 gives 0.2 * 0.5 * 2 = 0.2, and grey 0.8 gives 1 - 2 * 0.2 * 0.5 = 0.8. The dark branch
// doubles alpha as well, and min caps it at 1.
const char* const overlayFunc = R"(
vec4 overlay(vec4 c, vec4 b) {
    if (c.a < 0.95) return c;
    if (dot(c.rgb, vec3(0.299, 0.587, 0.114)) < 0.5) return min(vec4(c.rgb * b.rgb, c.a) * 2.0, vec4(1.0));
    vec3 cc = 1.0 - c.rgb;
    vec3 bb = 1.0 - b.rgb;
    return min(vec4(1.0 - 2.0 * cc * bb, c.a), vec4(1.0));
}
)";
const char* const overlayFunc2 = overlayFunc;

// Brightens: 0.5 with 0.5 gives 0.75, and a black blend changes no colour. The blend's alpha
// scales the sprite's, so a translucent blend colour also fades the sprite.
const char* const screenFunc = R"(
vec4 screen(vec4 c, vec4 b) { return vec4(1.0 - (1.0 - c.rgb) * (1.0 - b.rgb), c.a * b.a); }
)";

// Darkens: 0.8 with 0.5 gives 0.4, and a white opaque blend changes nothing. Alpha is multiplied
// too.
const char* const multiplyFunc = R"(
vec4 multiply(vec4 c, vec4 b) { return vec4(c.rgb * b.rgb, c.a * b.a); }
)";

// The two step selections sort the channels without branches, leaving the largest in q.x; d is the
// spread between largest and smallest. e is added because d is zero for greys and q.x is zero for
// black. Pure green gives q = (1, 0, -1/3, 0), d = 1 and so hue 1/3, saturation 1, value 1.
const char* const rgb2hsv = R"(
vec3 rgb2hsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}
)";

// Inverse of rgb2hsv. Hue 1/3 gives p = (1, 3, 1), which clamps to (0, 1, 0), green; lower
// saturation mixes this towards white, and value scales the result.
const char* const hsv2rgb = R"(
vec3 hsv2rgb(vec3 c) {
    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}
)";

// Takes hue and saturation from the blend colour and keeps the value of the sprite. It calls
// rgb2hsv and hsv2rgb, so their texts must stand before this one.
const char* const colorFunc = R"(
vec4 colorBlend(vec4 c, vec4 b) {
    vec3 hc = rgb2hsv(c.rgb);
    vec3 hb = rgb2hsv(b.rgb);
    return vec4(hsv2rgb(vec3(hb.x, hb.y, hc.z)), c.a * b.a);
}
)";
const char* const rgb2hsvIntensity = rgb2hsv;
const char* const hsv2rgbIntensity = hsv2rgb;
const char* const colorFuncIntensity = colorFunc;
const char* const colorFuncDesature = colorFuncDesaturate;

namespace {

const char* const kVertex = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_pMatrix;
varying vec2 texCoord;
void main() {
    gl_Position = u_pMatrix * a_position;
    texCoord = a_texCoord;
}
)";

// Has to open the fragment text, since the later parts use its precision, varying and functions. A
// fully transparent texel gives zero instead of a division by zero alpha. premultiplied clamps
// first, so an effect may return values outside 0..1.
const char* const kHeader = R"(precision mediump float;
varying vec2 texCoord;
uniform sampler2D CC_Texture0;
// The texel as straight colour.
vec4 spriteColor() {
    vec4 p = texture2D(CC_Texture0, texCoord);
    return p.a > 0.0 ? vec4(p.rgb / p.a, p.a) : vec4(0.0);
}
vec4 premultiplied(vec4 c) {
    c = clamp(c, 0.0, 1.0);
    return vec4(c.rgb * c.a, c.a);
}
)";

// This text and kGradientUniform both define blendColor(), so one effect expression serves the
// colour and the gradient forms. A program may contain only one of them.
const char* const kColorUniform = "uniform vec4 u_blendColor;\nvec4 blendColor() { return u_blendColor; }\n";
// Coordinates are moved to -1..1 so that the turn is about the centre of the picture. At angle 0
// the horizontal coordinate comes out as it went in: 0.25 becomes -0.5, then (-0.5 + 1) / 2 =
// 0.25.
const char* const kGradientUniform = R"(uniform sampler2D u_blendTexture;
uniform float u_blendAngle;
vec4 blendColor() {
    vec2 t = texCoord * 2.0 - 1.0;
    float a = u_blendAngle;
    return texture2D(u_blendTexture, vec2((cos(a) * t.x - sin(a) * t.y + 1.0) / 2.0, texCoord.y));
}
)";

// The expression is GLSL that may use c, the straight texel colour, and must yield a straight
// vec4; premultiplying is done here.
std::string mainOf(const std::string& expression) {
    return "void main() {\n    vec4 c = spriteColor();\n    gl_FragColor = premultiplied(" + expression + ");\n}\n";
}

engine::Texture2D* makeGradientTexture(const Gradient& g) {
    int w = 0, h = 0;
    std::vector<uint8_t> px = gradientPixels(g, &w, &h);
    auto* t = new engine::Texture2D();
    if (px.empty()) {
        // An unknown kind still gets a texture, because a non-null m_texture is what marks a mode
        // as a gradient.
        t->initEmpty(engine::Texture2D::PixelFormat::RGBA8888, 1, 1);
    } else {
        t->initWithData(px.data(), px.size(), engine::Texture2D::PixelFormat::RGBA8888, w, h, engine::Size(float(w), float(h)));
    }
    return t;  // one reference, held by the mode and its copies for the process (never released)
}

}  // namespace

// Returns RGBA bytes row by row. Both size pointers are written for every kind, so neither may be
// null.
std::vector<uint8_t> gradientPixels(const Gradient& g, int* width, int* height) {
    std::vector<uint8_t> px;
    if (g.kind == 0) {
        *width = 256;
        *height = 1;
        // The weights 255 - k and k add up to 255, which also scales 0..1 colours to bytes. From 0
        // to 1, texel 51 gets 51. Fractions are cut, not rounded.
        for (int k = 0; k < 256; ++k) {
            for (int c = 0; c < 4; ++c) px.push_back(uint8_t(std::clamp(g.first[c] * float(255 - k) + g.second[c] * float(k), 0.0f, 255.0f)));
        }
    } else if (g.kind == 1) {
        *width = *height = 64;
        // Counting from 32 down to -31 gives 64 steps, with the centre at index 32. Distance is
        // capped at 32, so the corners hold the second colour; 16 texels from the centre the two
        // mix half and half.
        for (int y = 32; y > -32; --y) {
            for (int x = 32; x > -32; --x) {
                const float e = std::min(std::sqrt(float(x * x + y * y)), 32.0f) / 32.0f;
                for (int c = 0; c < 4; ++c) {
                    px.push_back(uint8_t(std::clamp(255.0f * (g.first[c] * (1 - e) + g.second[c] * e), 0.0f, 255.0f)));
                }
            }
        }
    } else {
        *width = *height = 0;
    }
    return px;
}

BlendMode::BlendMode(const engine::Color4F& color) : m_color(color) {
    m_vertex = kVertex;
    m_fragment = std::string(kHeader) + mainOf("c");
}

BlendMode::BlendMode(const Gradient& gradient) : BlendMode(engine::Color4F(gradient.first[0], gradient.first[1], gradient.first[2], gradient.first[3])) {
    m_gradient = gradient;
    m_texture = makeGradientTexture(gradient);
}

BlendMode::BlendMode(const BlendMode& o)
    : m_vertex(o.m_vertex), m_fragment(o.m_fragment), m_state(o.m_state), m_color(o.m_color), m_gradient(o.m_gradient),
      m_texture(o.m_texture) {
    // Each copy owns one reference to the state, given back in the destructor. The texture pointer
    // needs none, as modes never release it.
    if (m_state) m_state->retain();
}

BlendMode& BlendMode::operator=(const BlendMode& o) {
    if (this == &o) return *this;
    // Retained before the old state is released: if both modes share one state, its count cannot
    // drop to zero in between.
    if (o.m_state) o.m_state->retain();
    if (m_state) m_state->release();
    m_vertex = o.m_vertex;
    m_fragment = o.m_fragment;
    m_state = o.m_state;
    m_color = o.m_color;
    m_gradient = o.m_gradient;
    m_texture = o.m_texture;
    return *this;
}

BlendMode::~BlendMode() {
    if (m_state) m_state->release();
}

// GLSL needs declarations before use, hence uniforms, then helpers, then main.
void BlendMode::setFragment(const std::string& uniforms, const std::string& helpers, const std::string& main) {
    m_fragment = std::string(kHeader) + uniforms + helpers + main;
}

void BlendMode::initShaderProgram() {
    engine::ShaderProgram* program = engine::ShaderProgram::createWithSources(m_vertex, m_fragment);
    if (!program) {
        engine::logPrint(engine::LOG_ERROR, "BlendMode", "program does not build; the sprite draws unchanged");
        // m_state is left as it was, null in a constructor, and the uniform setters skip a null
        // state.
        return;
    }
    engine::ProgramState* state = engine::ProgramState::create(program);
    if (!state) return;
    state->retain();
    if (m_state) m_state->release();
    m_state = state;
}

void BlendMode::setBlendUniforms() {
    if (!m_state) return;
    if (m_texture) {
        m_state->setUniformTexture("u_blendTexture", m_texture);
        // Degrees to radians for the shader's sin and cos: 90 becomes about 1.5708.
        m_state->setUniformFloat("u_blendAngle", float(double(m_gradient.angle) * 0.017453292519943295));
    } else {
        m_state->setUniformVec4("u_blendColor", m_color);
    }
}

BlendNegativ::BlendNegativ() : BlendMode(engine::Color4F(1, 1, 1, 1)) {
    setFragment("", negativFunc, mainOf("negativ(c)"));
    initShaderProgram();
}

BlendDesaturate::BlendDesaturate(float power) : BlendMode(engine::Color4F(0, 0, 0, 0)) {
    setFragment("uniform float u_power;\n", colorFuncDesaturate, mainOf("desaturate(c, u_power)"));
    initShaderProgram();
    if (m_state) m_state->setUniformFloat("u_power", power);
}

// Desaturation runs first, so overlay picks its branch by the brightness of the already greyed
// colour.
BlendDesaturateOverlay::BlendDesaturateOverlay(float power, const engine::Color4F& color) : BlendMode(color) {
    setFragment(std::string("uniform float u_power;\n") + kColorUniform, std::string(colorFuncDesaturate) + overlayFunc,
                mainOf("overlay(desaturate(c, u_power), blendColor())"));
    initShaderProgram();
    if (m_state) m_state->setUniformFloat("u_power", power);
    setBlendUniforms();
}

// Writes both constructors of a form. They differ only in the uniform text, which must match the
// uniforms that setBlendUniforms sets for a colour or a gradient.
#define VQ_COLOR_OR_GRADIENT_FORM(Form, helpers, expression)                         \
    Form::Form(const engine::Color4F& color) : BlendMode(color) {                    \
        setFragment(kColorUniform, helpers, mainOf(expression));                     \
        initShaderProgram();                                                         \
        setBlendUniforms();                                                          \
    }                                                                                \
    Form::Form(const Gradient& gradient) : BlendMode(gradient) {                     \
        setFragment(kGradientUniform, helpers, mainOf(expression));                  \
        initShaderProgram();                                                         \
        setBlendUniforms();                                                          \
    }

VQ_COLOR_OR_GRADIENT_FORM(BlendOverlay, overlayFunc, "overlay(c, blendColor())")
VQ_COLOR_OR_GRADIENT_FORM(BlendScreen, screenFunc, "screen(c, blendColor())")
VQ_COLOR_OR_GRADIENT_FORM(BlendMultiply, multiplyFunc, "multiply(c, blendColor())")
VQ_COLOR_OR_GRADIENT_FORM(BlendColor, std::string(rgb2hsv) + hsv2rgb + colorFunc, "colorBlend(c, blendColor())")
#undef VQ_COLOR_OR_GRADIENT_FORM

BlendColorWithIntensity::BlendColorWithIntensity(const engine::Color4F& color, float power) : BlendMode(color) {
    // u_power fades between the sprite and the recoloured result: 0 keeps the sprite, 1 is the
    // full effect, 0.25 takes three quarters of the sprite.
    setFragment(std::string(kColorUniform) + "uniform float u_power;\n",
                std::string(rgb2hsvIntensity) + hsv2rgbIntensity + colorFuncIntensity,
                mainOf("(1.0 - u_power) * c + u_power * colorBlend(c, blendColor())"));
    initShaderProgram();
    setBlendUniforms();
    setPower(power);
}

// Can be called at any time after construction; sprites holding a copy of this mode follow,
// because the state is shared.
void BlendColorWithIntensity::setPower(float p) {
    if (m_state) m_state->setUniformFloat("u_power", p);
}

// ---- SpriteWithBlend ----------------------------------------------------------------------------

template <typename F> SpriteWithBlend* SpriteWithBlend::make(F init) {
    // Shared by the factories: init runs the fitting engine initialiser, and an object whose init
    // fails is deleted before it is ever autoreleased.
    auto* s = new SpriteWithBlend();
    if (!init(s)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

SpriteWithBlend::~SpriteWithBlend() = default;

// A new sprite holds the default mode, which has no program state, so no effect applies until
// setBlendMode is called.
SpriteWithBlend* SpriteWithBlend::create() {
    return make([](SpriteWithBlend* s) { return s->init(); });
}
SpriteWithBlend* SpriteWithBlend::create(const std::string& path) {
    return make([&](SpriteWithBlend* s) { return s->initWithFile(path); });
}
SpriteWithBlend* SpriteWithBlend::create(const std::string& path, const engine::Rect& rect) {
    return make([&](SpriteWithBlend* s) { return s->initWithFile(path, rect); });
}
SpriteWithBlend* SpriteWithBlend::createWithTexture(engine::Texture2D* texture) {
    if (!texture) return nullptr;
    return make([&](SpriteWithBlend* s) { return s->initWithTexture(texture); });
}
SpriteWithBlend* SpriteWithBlend::createWithTexture(engine::Texture2D* texture, const engine::Rect& rect, bool rotated) {
    if (!texture) return nullptr;
    return make([&](SpriteWithBlend* s) { return s->initWithTexture(texture, rect, rotated); });
}
SpriteWithBlend* SpriteWithBlend::createWithSpriteFrame(engine::SpriteFrame* frame) {
    if (!frame) return nullptr;
    return make([&](SpriteWithBlend* s) { return s->initWithSpriteFrame(frame); });
}
SpriteWithBlend* SpriteWithBlend::createWithSpriteFrameName(const std::string& name) {
    // A null frame from the cache makes the result null as well.
    return createWithSpriteFrame(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

void SpriteWithBlend::setBlendMode(const BlendMode& mode) {
    if (getTexture()) getTexture()->setAntiAliasTexParameters();
    m_mode = mode;
    // The shader output is already multiplied by alpha, so the source factor is one; using source
    // alpha would apply it twice.
    setBlendFunc(engine::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    // A mode without a state leaves the sprite's current program state in place.
    if (m_mode.getGLProgramState()) setProgramState(m_mode.getGLProgramState());
}

}  // namespace vq
