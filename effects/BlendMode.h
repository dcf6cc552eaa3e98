#pragma once
// Blend modes: colour effects of a sprite's picture computed in a fragment shader (pressed and
// disabled looks of buttons). A vq::BlendMode is a copyable value: its shader texts, the engine
// program state built from them (shared between copies), a colour and, for the gradient forms, a
// gradient texture. The formulas work on straight colour: the sampled (premultiplied) texel is
// divided by its alpha first and the result premultiplied again, and sprites that use a mode blend
// with (GL_ONE, GL_ONE_MINUS_SRC_ALPHA).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/ProgramState.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace vq {

// The fragment helper texts (GLSL ES 1.00).
extern const char* const negativFunc;          // vec4 negativ(vec4 c)
extern const char* const colorFuncDesaturate;  // vec4 desaturate(vec4 c, float p)
extern const char* const overlayFunc;          // vec4 overlay(vec4 c, vec4 b)
extern const char* const overlayFunc2;         // the same text
extern const char* const screenFunc;           // vec4 screen(vec4 c, vec4 b)
extern const char* const multiplyFunc;         // vec4 multiply(vec4 c, vec4 b)
extern const char* const rgb2hsv;              // vec3 rgb2hsv(vec3 c), hue 0..1
extern const char* const hsv2rgb;              // vec3 hsv2rgb(vec3 c)
extern const char* const colorFunc;            // vec4 colorBlend(vec4 c, vec4 b)
extern const char* const rgb2hsvIntensity;
extern const char* const hsv2rgbIntensity;
extern const char* const colorFuncIntensity;
extern const char* const colorFuncDesature;

// Colours 0..1; kind 0 linear, 1 radial; angle in degrees.
struct Gradient {
    float first[4] = {0, 0, 0, 0};
    float second[4] = {0, 0, 0, 0};
    int32_t kind = 0;
    float angle = 0;
    uint8_t reserved[12] = {};  // unused
};

class BlendMode {
  public:
    // Pass-through with the given base colour; no program until a form builds it.
    explicit BlendMode(const engine::Color4F& color = engine::Color4F(1, 1, 1, 1));
    BlendMode(const BlendMode& o);
    BlendMode& operator=(const BlendMode& o);
    ~BlendMode();

    // Null until a form built it (or when its program failed to build, logged).
    engine::ProgramState* getGLProgramState() const { return m_state; }
    const engine::Color4F& getColor() const { return m_color; }
    const Gradient& getGradient() const { return m_gradient; }
    engine::Texture2D* getBlendTexture() const { return m_texture; }
    const std::string& getVertexShader() const { return m_vertex; }
    const std::string& getFragmentShader() const { return m_fragment; }

  protected:
    BlendMode(const Gradient& gradient);
    // Builds the program of the two texts and its state.
    void initShaderProgram();
    void setFragment(const std::string& uniforms, const std::string& helpers, const std::string& main);
    // Sets "u_blendColor" or, for a gradient form, "u_blendTexture" and "u_blendAngle".
    void setBlendUniforms();
    bool isGradient() const { return m_texture != nullptr; }

    std::string m_vertex, m_fragment;
    engine::ProgramState* m_state = nullptr;
    engine::Color4F m_color;
    Gradient m_gradient;
    engine::Texture2D* m_texture = nullptr;
};

class BlendNegativ : public BlendMode {
  public:
    BlendNegativ();
};

class BlendDesaturate : public BlendMode {
  public:
    explicit BlendDesaturate(float power);
};

class BlendDesaturateOverlay : public BlendMode {
  public:
    BlendDesaturateOverlay(float power, const engine::Color4F& color);
};

class BlendOverlay : public BlendMode {
  public:
    explicit BlendOverlay(const engine::Color4F& color);
    explicit BlendOverlay(const Gradient& gradient);
};

class BlendScreen : public BlendMode {
  public:
    explicit BlendScreen(const engine::Color4F& color);
    explicit BlendScreen(const Gradient& gradient);
};

class BlendMultiply : public BlendMode {
  public:
    explicit BlendMultiply(const engine::Color4F& color);
    explicit BlendMultiply(const Gradient& gradient);
};

class BlendColorWithIntensity : public BlendMode {
  public:
    BlendColorWithIntensity(const engine::Color4F& color, float power);
    void setPower(float p);
};

class BlendColor : public BlendMode {
  public:
    explicit BlendColor(const engine::Color4F& color);
    explicit BlendColor(const Gradient& gradient);
};

// A sprite drawn through a blend mode.
class SpriteWithBlend : public engine::Sprite {
  public:
    static SpriteWithBlend* create();
    static SpriteWithBlend* create(const std::string& path);
    static SpriteWithBlend* create(const std::string& path, const engine::Rect& rect);
    static SpriteWithBlend* createWithTexture(engine::Texture2D* texture);
    static SpriteWithBlend* createWithTexture(engine::Texture2D* texture, const engine::Rect& rect, bool rotated);
    // Null for a null frame.
    static SpriteWithBlend* createWithSpriteFrame(engine::SpriteFrame* frame);
    static SpriteWithBlend* createWithSpriteFrameName(const std::string& name);
    ~SpriteWithBlend() override;

    // Linear filtering, a copy of the mode, premultiplied blending, the mode's program state.
    virtual void setBlendMode(const BlendMode& mode);
    BlendMode getBlendMode() const { return m_mode; }

  private:
    template <typename F> static SpriteWithBlend* make(F init);
    BlendMode m_mode;
};

// The bytes of the gradient texture (256 x 1 linear, 64 x 64 radial; empty for another kind).
std::vector<uint8_t> gradientPixels(const Gradient& g, int* width, int* height);

}  // namespace vq
