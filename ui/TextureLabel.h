#pragma once
// Text utilities: a label rendered once into textures with an outline and a drop shade
// (`vq::LabelTTF`), a multi-line label of one TTF label per line (`TovoLabelTTF`), their texture
// helpers, and right-to-left shaping of Arabic text (`fribidixx::shape`).

#include <map>
#include <string>

#include "engine/Color.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace engine {
class ProgramState;
class ShaderProgram;
}  // namespace engine

namespace vq {

// The smallest power of two not below `x` (0 for 0).
unsigned int ccNextPOT(unsigned int x);

}  // namespace vq

namespace Function {

// A new autoreleased texture of `size` points x the content scale, filled with the colour
// (components 0..1, each stored as trunc(c x 255)); each side raised to a power of two when the
// device cannot use other sides. Null when the pixels cannot be had or the size is empty.
engine::Texture2D* createCCTexture2DWithSize(const engine::Size& size, engine::Texture2D::PixelFormat format, float r,
                                             float g, float b, float a);
// The sprite shows the whole texture: texture and rectangle (0, 0, texture width, height).
void setTexAndUseTheRect(engine::Sprite* sprite, engine::Texture2D* texture);
// The angle in degrees of the direction (cosine, sine): acos in degrees when sine > 0, else 360
// minus it (so (1, 0) gives 360).
float calAngleFromCosAndSin(float cosine, float sine);

}  // namespace Function

// A program with its uniform locations by name; holds one reference to the program.
struct MCGLProgram {
    engine::ShaderProgram* program = nullptr;
    std::map<std::string, int> uniforms;

    MCGLProgram() = default;
    ~MCGLProgram();
    MCGLProgram(const MCGLProgram&) = delete;
    MCGLProgram& operator=(const MCGLProgram&) = delete;
    // Keeps `p` (retained) and gives up the one held before.
    void setProgram(engine::ShaderProgram* p);
};

namespace vq {

// A text drawn once with an outline (stroke) and a drop shade into a texture that the label then
// shows. The effects run in two fragment programs read from the asset files "vqother/stroke.fsh"
// and "vqother/shade.fsh"; without a program its effect is left out (logged). Needs a GL context
// when created; without one the label stays empty. Main thread only.
class LabelTTF : public engine::Sprite {
public:
    // Sources the asset files are made from (the content generator and the tests write them).
    static const char* const kStrokeFragmentSource;
    static const char* const kShadeFragmentSource;

    // Renders `text` in `font` at `fontSize` with an outline of `strokeRadius` points (0: none)
    // and the default shade. Autoreleased; never null.
    static LabelTTF* create(const std::string& text, const std::string& font, float fontSize, float strokeRadius);
    // The same with every effect setting given.
    static LabelTTF* create(const std::string& text, const std::string& font, float fontSize, float strokeRadius,
                            float shadeRadius, const engine::Color4B& fontColor, const engine::Color4B& strokeColor,
                            const engine::Color4B& shadeColor);

    LabelTTF();
    ~LabelTTF() override;

    // The pictures (owned by the label).
    engine::Sprite* getRawSprite() const { return _rawSprite; }
    engine::Sprite* getPaddedSprite() const { return _paddedSprite; }
    engine::Sprite* getEffectSprite() const { return _effectSprite; }

    const std::string& getText() const { return _text; }
    float getStrokeRadius() const { return _strokeRadius; }
    float getShadeRadius() const { return _shadeRadius; }

    // Builds the class-wide programs when they are not there yet (or belong to an earlier GL
    // context).
    static void makeProgram_stroke();
    static void makeProgram_shade();
    // Drops the class-wide programs (before the GL context goes away).
    static void purgePrograms();

    // The raw text, the text centred in a margin of ceil(stroke radius) + 2, and the finished
    // picture.
    void makeRawTex();
    void makeRawTexEx();
    void makeEffectTex();
    // The label shows `sprite`'s texture.
    void useTex(engine::Sprite* sprite);

    // Padded texture: the outline pass, then the shade pass (or the plain text); effect texture:
    // the plain program; anything else: nothing.
    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;

    static MCGLProgram program_stroke;
    static MCGLProgram program_shade;

private:
    bool initLabel(const std::string& text, const std::string& font, float fontSize, float strokeRadius);
    // Draws `node` upside down into a new target of `w` x `h` points and returns its texture
    // (autoreleased owner released; the texture is retained by the caller's sprite). Null without GL.
    engine::Texture2D* renderFlipped(engine::Node* node, float w, float h);
    void addPass(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags,
                 engine::QuadCommand& command, engine::ProgramState* state);

    engine::Sprite* _rawSprite = nullptr;
    engine::Sprite* _paddedSprite = nullptr;
    engine::Sprite* _effectSprite = nullptr;
    std::string _text = "text";
    std::string _font = "Arial.ttf";
    float _fontSize = 50.0f;
    float _strokeRadius = 2.0f;
    float _shadeRadius = 1.0f;
    engine::Vec2 _shadeDir{0.819152f, 0.5735764f};  // 35 degrees above the x axis
    engine::Color4B _fontColor{255, 255, 255, 255};
    // Opaque black: colours reach the programs as bytes / 255.
    engine::Color4B _strokeColor{0, 0, 0, 255};
    engine::Color4B _shadeColor{0, 0, 0, 255};

    engine::ProgramState* _strokeState = nullptr;
    engine::ProgramState* _shadeState = nullptr;
    engine::QuadCommand _strokeCommand;
    engine::QuadCommand _shadeCommand;
    engine::QuadCommand _plainCommand;
};

}  // namespace vq

// A multi-line label: one engine TTF label per non-empty line, top to bottom.
class TovoLabelTTF : public engine::Node {
public:
    // Lines split at each line feed (empty lines dropped); each is a TTF label of `dimensions`'
    // width, anchored at its top left, tinted with `color`; each next line sits line spacing +
    // the line's height lower. Autoreleased.
    static TovoLabelTTF* create(const std::string& text, const std::string& font, float fontSize,
                                const engine::Size& dimensions, engine::TextHAlignment hAlignment,
                                const engine::Color3B& color, float lineSpacing);
};

namespace fribidixx {

// Shapes Arabic-script UTF-8 text for display (joining forms and ligatures, mirroring) for a
// left-to-right paragraph; the text keeps its logical order. "" when the levels cannot be found.
std::string shape(const std::string& utf8);

}  // namespace fribidixx
