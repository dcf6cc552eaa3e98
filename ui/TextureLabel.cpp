/*
 * Turns text into textures and draws it with outline and shade, with helpers for textures, line
 * stacking and Arabic shaping. A LabelTTF renders its text off screen three times: the bare text,
 * the same with a margin around it, and that with the effects applied by two shader programs
 * shared between labels. Each step reads the picture of the one before, so their order is fixed,
 * and radii and colours must be set before the first. Afterwards the finished picture is drawn as
 * a plain sprite. The multi-line label and the shaping function stand on their own and do not use
 * these textures.
 */
#include "TextureLabel.h"
#include "TextureLabelShaders.h"

#include <fribidi.h>

#include <cmath>
#include <vector>

#include "engine/Configuration.h"
#include "engine/FileUtils.h"
#include "engine/GLStateCache.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"
#include "engine/ShaderProgram.h"

namespace {
const char* const kTag = "engine";
}

// ---- texture helpers ------------------------------------------------------------------------

namespace vq {

// Rounds up to a power of two by copying the highest set bit into all lower ones. For 100 it takes
// 99, fills it to 127 and returns 128; the first subtraction keeps 64 at 64. Zero wraps around and
// comes back as 0.
unsigned int ccNextPOT(unsigned int x) {
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return x + 1;
}

}  // namespace vq

namespace Function {

// Makes a single-coloured texture from a size in points and colour parts that must lie between 0
// and 1. Returns null for an unusable size, for lack of memory or when the texture cannot be made;
// otherwise the result is autoreleased.
engine::Texture2D* createCCTexture2DWithSize(const engine::Size& size, engine::Texture2D::PixelFormat format, float r,
                                             float g, float b, float a) {
    const float scale = engine::SceneRunner::getInstance()->getContentScaleFactor();
    const float fw = size.width * scale, fh = size.height * scale;
    // Written as negated comparisons so that NaN is refused as well. The upper bound also keeps
    // the buffer size below at no more than 1 GiB.
    if (!(fw >= 1) || !(fh >= 1) || fw > 16384 || fh > 16384) return nullptr;
    unsigned w = static_cast<unsigned>(fw), h = static_cast<unsigned>(fh);
    // Without support for other sizes the storage grows to powers of two, while the content size
    // passed below stays the requested one: 100 by 50 pixels are stored as 128 by 64 and still
    // count as 100 by 50.
    if (!engine::Configuration::getInstance()->supportsNPOT()) {
        w = vq::ccNextPOT(w);
        h = vq::ccNextPOT(h);
    }
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(static_cast<size_t>(w) * h * 4);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The fraction is cut, so 0.5 becomes 127.
    const unsigned char px[4] = {static_cast<unsigned char>(r * 255), static_cast<unsigned char>(g * 255),
                                 static_cast<unsigned char>(b * 255), static_cast<unsigned char>(a * 255)};
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int k = 0; k < 4; ++k) pixels[i + k] = px[k];
    auto* texture = new engine::Texture2D();
    if (!texture->initWithData(pixels.data(), pixels.size(), format, static_cast<int>(w), static_cast<int>(h),
                               engine::Size(std::trunc(size.width * scale), std::trunc(size.height * scale)))) {
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

// Changing the texture alone would leave the sprite with its former rectangle, so the rectangle is
// set to the whole new picture. Does nothing when either pointer is null.
void setTexAndUseTheRect(engine::Sprite* sprite, engine::Texture2D* texture) {
    if (!sprite || !texture) return;
    sprite->setTexture(texture);
    const engine::Size s = texture->getContentSize();
    sprite->setTextureRect(engine::Rect(0, 0, s.width, s.height));
}

// The arc cosine covers just 0 to 180 degrees; the sign of the sine picks the half. Cosine 0 gives
// 90 with sine 1 and 270 with sine -1. With sine 0 and cosine 1 the result is 360, not 0. A cosine
// outside -1 to 1 gives NaN.
float calAngleFromCosAndSin(float cosine, float sine) {
    const double d = std::acos(static_cast<double>(cosine)) / 3.141592653589793 * 180.0;
    return static_cast<float>(sine > 0 ? d : 360.0 - d);
}

}  // namespace Function

MCGLProgram::~MCGLProgram() { setProgram(nullptr); }

// Retains the new program before releasing the old one, so setting the program already held does
// not destroy it.
void MCGLProgram::setProgram(engine::ShaderProgram* p) {
    if (p) p->retain();
    if (program) program->release();
    program = p;
}

// ---- LabelTTF -------------------------------------------------------------------------------

namespace vq {

MCGLProgram LabelTTF::program_stroke;
MCGLProgram LabelTTF::program_shade;

const char* const LabelTTF::kStrokeFragmentSource = labelshaders::kStrokeFragment;
const char* const LabelTTF::kShadeFragmentSource = labelshaders::kShadeFragment;

namespace {

// Builds a program once and keeps it in the shared holder. On a missing file or a failed build the
// holder stays empty, so the next label tries again and drawing leaves that pass out.
void makeProgram(MCGLProgram& holder, const char* file, const std::vector<const char*>& names) {
    // A program of an earlier GL context is useless in this one.
    if (holder.program && holder.program->getGeneration() != engine::GLStateCache::contextGeneration())
        holder.setProgram(nullptr);
    if (holder.program) return;
    auto* fu = engine::FileUtils::getInstance();
    const std::string path = fu->fullPathForFilename(file);
    const std::string source = path.empty() ? std::string() : fu->getStringFromFile(path);
    if (source.empty()) {
        engine::logPrint(engine::LOG_ERROR, kTag, "LabelTTF: fragment program \"%s\" missing", file);
        return;
    }
    auto* program = new engine::ShaderProgram();
    if (!program->initWithSources(engine::shaders::posTexColorVert, source) || !program->link()) {
        engine::logPrint(engine::LOG_ERROR, kTag, "LabelTTF: program \"%s\" does not build", file);
        program->release();
        return;
    }
    program->updateUniforms();
    // Locations belong to one linked program, so those of an earlier one are dropped before the
    // new ones are looked up.
    holder.uniforms.clear();
    for (const char* n : names) holder.uniforms[n] = program->getUniformLocation(n);
    holder.setProgram(program);
    // The holder has taken its own reference; this gives up the one from creation.
    program->release();
}

engine::Color4F toFloats(const engine::Color4B& c) {
    return engine::Color4F(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

}  // namespace

// The listed names must match the uniforms in the shader file and the names that draw() sets.
void LabelTTF::makeProgram_stroke() {
    makeProgram(program_stroke, "vqother/stroke.fsh", {"texSize", "r_stroke", "strokeColor"});
}

void LabelTTF::makeProgram_shade() {
    makeProgram(program_shade, "vqother/shade.fsh", {"texSize", "r_shade", "shadeDir", "shadeColor", "fontColor"});
}

// The programs come back when the next label is created. Until then draw() finds the holders empty
// and skips the effect passes, while finished pictures are still shown.
void LabelTTF::purgePrograms() {
    program_stroke.setProgram(nullptr);
    program_shade.setProgram(nullptr);
}

LabelTTF::LabelTTF() = default;

// Releases what initLabel and draw() retained. The two program states are made on first use, so
// they may be null.
LabelTTF::~LabelTTF() {
    for (engine::Ref* r : {static_cast<engine::Ref*>(_rawSprite), static_cast<engine::Ref*>(_paddedSprite),
                           static_cast<engine::Ref*>(_effectSprite), static_cast<engine::Ref*>(_strokeState),
                           static_cast<engine::Ref*>(_shadeState)})
        if (r) r->release();
}

// Returns a label even when the text cannot be rendered; it then simply lacks its pictures.
LabelTTF* LabelTTF::create(const std::string& text, const std::string& font, float fontSize, float strokeRadius) {
    auto* label = new LabelTTF();
    label->initLabel(text, font, fontSize, strokeRadius);
    label->autorelease();
    return label;
}

LabelTTF* LabelTTF::create(const std::string& text, const std::string& font, float fontSize, float strokeRadius,
                           float shadeRadius, const engine::Color4B& fontColor, const engine::Color4B& strokeColor,
                           const engine::Color4B& shadeColor) {
    auto* label = new LabelTTF();
    // These values must be in place before initLabel, which already draws the effects into the
    // final texture. Changing them afterwards would not alter that picture.
    label->_shadeRadius = shadeRadius;
    label->_fontColor = fontColor;
    label->_strokeColor = strokeColor;
    label->_shadeColor = shadeColor;
    label->initLabel(text, font, fontSize, strokeRadius);
    label->autorelease();
    return label;
}

bool LabelTTF::initLabel(const std::string& text, const std::string& font, float fontSize, float strokeRadius) {
    engine::Sprite::init();
    _text = text;
    _font = font;
    _fontSize = fontSize;
    // A negative radius counts as no outline; it would otherwise shrink the margin in
    // makeRawTexEx.
    _strokeRadius = strokeRadius < 0 ? 0 : strokeRadius;
    makeProgram_stroke();
    makeProgram_shade();
    _rawSprite = engine::Sprite::create();
    _paddedSprite = engine::Sprite::create();
    _effectSprite = engine::Sprite::create();
    _rawSprite->retain();
    _paddedSprite->retain();
    _effectSprite->retain();
    makeRawTex();
    makeRawTexEx();
    makeEffectTex();
    // If the effect picture could not be made, this call changes nothing: the label stays on the
    // padded texture and draw() applies the effects anew on each frame.
    useTex(_effectSprite);
    return true;
}

// Draws a node into a texture of its own size, rounded up: 100.3 by 20 gives a target of 101 by 20
// with the node at (50.5, 10). The node needs a centred anchor point, or it would be drawn off the
// middle. Its position and vertical scale are restored. Returns null without a renderer or for a
// size below 1.
engine::Texture2D* LabelTTF::renderFlipped(engine::Node* node, float w, float h) {
    engine::Renderer* renderer = engine::SceneRunner::getInstance()->getRenderer();
    if (!renderer || w < 1 || h < 1) return nullptr;
    engine::RenderTexture* target = engine::RenderTexture::create(static_cast<int>(std::ceil(w)),
                                                                  static_cast<int>(std::ceil(h)));
    if (!target) return nullptr;
    const engine::Vec2 position = node->getPosition();
    const float scaleY = node->getScaleY();
    node->setPosition(std::ceil(w) / 2, std::ceil(h) / 2);
    // Upside down, so the target's bottom-up rows read as an upright picture.
    node->setScaleY(-scaleY);
    target->beginWithClear(0, 0, 0, 0);
    node->visit(renderer, engine::Mat4::IDENTITY, 0);
    target->end();
    // Runs the queue at once, so the picture is complete when the next step reads it. Commands
    // already waiting in the queue are run as well.
    renderer->render();
    node->setScaleY(scaleY);
    node->setPosition(position);
    // The texture belongs to the render target, so callers hand it to a sprite straight away
    // instead of keeping the bare pointer.
    engine::Texture2D* texture = target->getTexture();
    texture->setAntiAliasTexParameters();
    return texture;
}

void LabelTTF::makeRawTex() {
    engine::Label* label = engine::Label::createWithTTF(_text, _font, _fontSize);
    if (!label) {
        engine::logPrint(engine::LOG_ERROR, kTag, "LabelTTF: cannot render \"%s\" in %s", _text.c_str(), _font.c_str());
        return;
    }
    // renderFlipped places the node by the middle of the target, which is correct only with this
    // anchor.
    label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    const engine::Size size = label->getContentSize();
    // The text itself comes upright out of the label's own drawing; flip it once more for the target.
    if (engine::Texture2D* t = renderFlipped(label, size.width, size.height))
        Function::setTexAndUseTheRect(_rawSprite, t);
}

void LabelTTF::makeRawTexEx() {
    if (!_rawSprite->getTexture()) return;
    // The outline grows beyond the letters and would be cut off at the edge without a margin. A
    // radius of 2.5 gives 3 + 2 = 5 on each side, so a text of 100 by 20 becomes 110 by 30.
    const float m = std::ceil(_strokeRadius) + 2;
    const engine::Size raw = _rawSprite->getContentSize();
    if (engine::Texture2D* t = renderFlipped(_rawSprite, raw.width + 2 * m, raw.height + 2 * m))
        Function::setTexAndUseTheRect(_paddedSprite, t);
}

void LabelTTF::makeEffectTex() {
    if (!_paddedSprite->getTexture()) return;
    // Puts the padded texture on the label itself, which makes draw() take the branch with the
    // shader passes. The rendering below then visits this label and captures their result.
    useTex(_paddedSprite);
    const engine::Size size = getContentSize();
    if (engine::Texture2D* t = renderFlipped(this, size.width, size.height)) Function::setTexAndUseTheRect(_effectSprite, t);
}

void LabelTTF::useTex(engine::Sprite* sprite) {
    if (!sprite || !sprite->getTexture()) return;
    Function::setTexAndUseTheRect(this, sprite->getTexture());
}

// Queues the label's quad once more with another program state. The renderer keeps the command's
// address until it runs the queue, so each pass needs its own command and it must outlive this
// call. The pictures come from a render target with a transparent background, hence the blending
// for premultiplied alpha.
void LabelTTF::addPass(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags,
                       engine::QuadCommand& command, engine::ProgramState* state) {
    command.init(_globalZOrder, _texture, state, engine::BlendFunc::ALPHA_PREMULTIPLIED, &_quad, 1, transform, flags);
    renderer->addCommand(&command);
}

// The label's current texture decides what happens: the finished picture is drawn as an ordinary
// sprite, the padded one goes through the passes, and another texture is not drawn.
void LabelTTF::draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) {
    if (!_texture) return;
    if (_texture == _effectSprite->getTexture() && _texture != _paddedSprite->getTexture()) {
        engine::Sprite::draw(renderer, transform, flags);
        return;
    }
    if (_texture != _paddedSprite->getTexture()) return;
    const engine::Size size = getContentSize();
    const float scale = engine::SceneRunner::getInstance()->getContentScaleFactor();
    // The outline is queued first so that the letters cover its inner part.
    if (_strokeRadius != 0 && program_stroke.program) {
        if (!_strokeState) {
            _strokeState = engine::ProgramState::create(program_stroke.program);
            _strokeState->retain();
        }
        _strokeState->setUniformVec2("texSize", engine::Vec2(size.width * scale, size.height * scale));
        // Sizes and radii are converted from points to pixels to match texSize: a radius of 2 at
        // scale 2 becomes 4.
        _strokeState->setUniformFloat("r_stroke", _strokeRadius * scale);
        _strokeState->setUniformVec4("strokeColor", toFloats(_strokeColor));
        addPass(renderer, transform, flags, _strokeCommand, _strokeState);
    }
    // The shade pass receives the font colour and takes the place of the plain pass; exactly one
    // of the two follows the outline.
    if (_shadeRadius != 0 && program_shade.program) {
        if (!_shadeState) {
            _shadeState = engine::ProgramState::create(program_shade.program);
            _shadeState->retain();
        }
        _shadeState->setUniformVec2("texSize", engine::Vec2(size.width * scale, size.height * scale));
        _shadeState->setUniformFloat("r_shade", _shadeRadius * scale);
        _shadeState->setUniformVec2("shadeDir", _shadeDir);
        _shadeState->setUniformVec4("shadeColor", toFloats(_shadeColor));
        _shadeState->setUniformVec4("fontColor", toFloats(_fontColor));
        addPass(renderer, transform, flags, _shadeCommand, _shadeState);
    } else {
        addPass(renderer, transform, flags, _plainCommand, getProgramState());
    }
}

}  // namespace vq

// ---- TovoLabelTTF ---------------------------------------------------------------------------

TovoLabelTTF* TovoLabelTTF::create(const std::string& text, const std::string& font, float fontSize,
                                   const engine::Size& dimensions, engine::TextHAlignment hAlignment,
                                   const engine::Color3B& color, float lineSpacing) {
    auto* node = new TovoLabelTTF();
    node->init();
    node->autorelease();
    float y = 0;
    size_t start = 0;
    // The comparison includes the end of the text, so a last line is handled whether or not a line
    // feed follows it. At the end start becomes size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Empty lines take up no height: "A", an empty line and "B" place B directly under A.
        if (line.empty()) continue;
        engine::Label* label = engine::Label::createWithTTF(line, font, fontSize, engine::Size(dimensions.width, 0),
                                                            hAlignment, engine::TextVAlignment::TOP);
        if (!label) continue;
        label->setAnchorPoint(engine::Vec2(0, 1));
        label->setPosition(0, y);
        label->setColor(color);
        node->addChild(label);
        y -= lineSpacing + label->getContentSize().height;
    }
    return node;
}

// ---- fribidixx ------------------------------------------------------------------------------

namespace fribidixx {

// Replaces Arabic letters by the joined forms they take next to their neighbours and returns UTF-8
// again. The characters stay in logical order, as no reordering into display order is done here.
// Empty or oversized input and a failed conversion give an empty string.
std::string shape(const std::string& utf8) {
    if (utf8.empty()) return std::string();
    if (utf8.size() > (1u << 24)) return std::string();  // far beyond any label
    const FriBidiStrIndex n = static_cast<FriBidiStrIndex>(utf8.size());
    // Each code point takes at least one byte in UTF-8, so the byte count is always enough room.
    std::vector<FriBidiChar> text(utf8.size() + 1);
    const FriBidiStrIndex len = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, utf8.data(), n, text.data());
    if (len <= 0) return std::string();
    std::vector<FriBidiCharType> types(static_cast<size_t>(len));
    std::vector<FriBidiLevel> levels(static_cast<size_t>(len));
    std::vector<FriBidiArabicProp> joining(static_cast<size_t>(len));
    fribidi_get_bidi_types(text.data(), len, types.data());
    // The paragraph direction is given as left to right, not detected from the text.
    FriBidiParType base = FRIBIDI_PAR_LTR;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), nullptr, len, &base, levels.data())) return std::string();
    fribidi_get_joining_types(text.data(), len, joining.data());
    // Joining needs the types and embedding levels from above, and shaping needs the joined
    // properties, so these calls must keep their order.
    fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
    fribidi_shape(FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC, levels.data(), len, joining.data(), text.data());
    // When letters merge into a ligature, as lam and alef do, the library leaves the filler U+FEFF
    // in the freed place. It is dropped here, since a font might draw it as a box; a byte order
    // mark in the input goes the same way.
    std::vector<FriBidiChar> kept;
    kept.reserve(static_cast<size_t>(len));
    for (FriBidiStrIndex i = 0; i < len; ++i)
        if (text[static_cast<size_t>(i)] != 0xFEFF) kept.push_back(text[static_cast<size_t>(i)]);
    // A code point needs at most four bytes; the extra one is for the closing zero. The string is
    // then cut to the bytes actually written.
    std::string out(kept.size() * 4 + 1, '\0');
    const FriBidiStrIndex bytes = fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, kept.data(),
                                                             static_cast<FriBidiStrIndex>(kept.size()), &out[0]);
    out.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
    return out;
}

}  // namespace fribidixx
