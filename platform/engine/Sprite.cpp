/*
 * Shows a rectangle of a texture as one quad placed in a node's own space. The setters rebuild the
 * part of the quad they affect (corner positions, texture coordinates or colours) straight away,
 * so draw only has to hand the quad, with the node's transform, to the renderer. Setting a sprite
 * frame goes through the same texture and rectangle setters. The sprite holds a reference to its
 * texture, frame and program state, and fetches a default program state when one is first asked
 * for.
 */
#include "engine/Sprite.h"

#include <utility>

#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {
const char* const kTag = "engine";

// Gives null when there is no cache or the cache gives null. No reference is taken here;
// setTexture takes it.
Texture2D* loadTexture(const std::string& filename) {
    TextureCache* cache = TextureCache::getInstance();
    if (!cache) {
        logPrint(LOG_ERROR, kTag, "Sprite: no texture cache (rendering not installed) for '%s'", filename.c_str());
        return nullptr;
    }
    return cache->addImage(filename);
}

// Ends the create functions: an object whose init failed is still owned here alone and is deleted,
// a good one goes to the autorelease pool.
template <class T>
T* finish(T* object, bool ok) {
    if (!ok) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}
}  // namespace

Sprite* Sprite::create() {
    auto* s = new Sprite();
    return finish(s, s->init());
}

Sprite* Sprite::create(const std::string& filename) {
    auto* s = new Sprite();
    return finish(s, s->initWithFile(filename));
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect) {
    auto* s = new Sprite();
    return finish(s, s->initWithFile(filename, rect));
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    // Tested before allocating, because the init below reads the texture's size.
    if (!texture) return nullptr;
    auto* s = new Sprite();
    return finish(s, s->initWithTexture(texture));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture) return nullptr;
    auto* s = new Sprite();
    return finish(s, s->initWithTexture(texture, rect, rotated));
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return nullptr;
    auto* s = new Sprite();
    return finish(s, s->initWithSpriteFrame(frame));
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        logPrint(LOG_ERROR, kTag, "Sprite: unknown sprite frame '%s'", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

// The fallback sprite has no texture, so draw does nothing for it, yet it can still take its place
// in the node tree.
Sprite* Sprite::createOrEmpty(const std::string& filename) {
    if (Sprite* s = create(filename)) return s;
    logPrint(LOG_WARN, kTag, "Sprite: picture '%s' missing; using an empty sprite", filename.c_str());
    return create();
}

Sprite::Sprite() = default;

Sprite::~Sprite() {
    if (_texture) _texture->release();
    if (_spriteFrame) _spriteFrame->release();
    if (_programState) _programState->release();
}

bool Sprite::init() {
    if (!Node::init()) return false;
    _anchorPoint = Vec2(0.5f, 0.5f);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _opacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    // Clears positions and texture coordinates, then updateColor puts the displayed colour into
    // the corners.
    _quad = V3F_C4B_T2F_Quad();
    updateColor();
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) return false;
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()), false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!init()) return false;
    // Must precede setTextureRect, which adds this offset to the corner positions.
    _unflippedOffsetPositionFromCenter = Vec2::ZERO;
    _flippedX = _flippedY = false;
    // If the rectangle is still empty, this first selects the whole texture; the next call then
    // replaces that with the requested part.
    setTexture(texture);
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return false;
    if (!initWithTexture(frame->getTexture(), frame->getRect(), frame->isRotated())) return false;
    // The init above used the trimmed rectangle as content size. This call puts in the frame's
    // offset and its original size.
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithFile(const std::string& filename) {
    Texture2D* texture = loadTexture(filename);
    if (!texture) {
        logPrint(LOG_ERROR, kTag, "Sprite: cannot load picture '%s'", filename.c_str());
        return false;
    }
    return initWithTexture(texture);
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect) {
    Texture2D* texture = loadTexture(filename);
    if (!texture) {
        logPrint(LOG_ERROR, kTag, "Sprite: cannot load picture '%s'", filename.c_str());
        return false;
    }
    return initWithTexture(texture, rect, false);
}

// ---- texture and rectangle ------------------------------------------------------------------

void Sprite::setTexture(Texture2D* texture) {
    if (texture != _texture) {
        // The new texture is retained before the old one is released, so an object reachable only
        // through the old one is not lost in between.
        if (texture) texture->retain();
        if (_texture) _texture->release();
        _texture = texture;
    }
    // Runs even when the texture is unchanged and overwrites the blend function, so a custom one
    // has to be set after the texture.
    updateBlendFromTexture();
    // An empty rectangle means that no part was chosen yet, so the whole texture is shown.
    // Otherwise the rectangle and content size stay, but the coordinates are recomputed, as the
    // same rectangle is another fraction of a texture of another size.
    if (_texture && _rect.size.width == 0 && _rect.size.height == 0) {
        setTextureRect(Rect(Vec2::ZERO, _texture->getContentSize()));
    } else {
        updateTexCoords();
        updateColor();
    }
}

void Sprite::setTexture(const std::string& filename) {
    Texture2D* texture = loadTexture(filename);
    if (!texture) {
        logPrint(LOG_ERROR, kTag, "Sprite::setTexture: cannot load picture '%s'", filename.c_str());
        // A failed load leaves the current texture in place.
        return;
    }
    setTexture(texture);
}

// Blend function and colour scaling must agree. Non-premultiplied blending multiplies by alpha
// itself, so scaling the colour as well would darken it twice; premultiplied blending expects
// colour already scaled. The corner colours are not refreshed here, so updateColor has to follow.
void Sprite::updateBlendFromTexture() {
    if (_texture && !_texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        _opacityModifyRGB = false;
    } else {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        _opacityModifyRGB = true;
    }
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rectRotated = rotated;
    _rect = rect;
    // Comes before updatePositions, which centres the rectangle within the content size.
    setContentSize(untrimmedSize);
    updatePositions();
    updateTexCoords();
    updateColor();
}

// Centres the trimmed rectangle in the content size, then shifts it by the frame's offset. With
// content 100x80, rectangle 60x40 and offset (5, -10), the lower left corner is (5 + 20, -10 + 20)
// = (25, 10) and the upper right one (85, 50).
void Sprite::updatePositions() {
    _offsetPosition.x = _unflippedOffsetPositionFromCenter.x + (_contentSize.width - _rect.size.width) / 2;
    _offsetPosition.y = _unflippedOffsetPositionFromCenter.y + (_contentSize.height - _rect.size.height) / 2;
    const float x1 = _offsetPosition.x, y1 = _offsetPosition.y;
    const float x2 = x1 + _rect.size.width, y2 = y1 + _rect.size.height;
    _quad.bl.vertices = Vec3(x1, y1, 0);
    _quad.br.vertices = Vec3(x2, y1, 0);
    _quad.tl.vertices = Vec3(x1, y2, 0);
    _quad.tr.vertices = Vec3(x2, y2, 0);
    _quadDirty = true;
}

void Sprite::updateTexCoords() {
    if (!_texture) return;
    // A scale that is not positive counts as 1, so the rectangle is then taken as pixels.
    const float scale = SceneRunner::getInstance()->getContentScaleFactor() > 0
                            ? SceneRunner::getInstance()->getContentScaleFactor()
                            : 1.0f;
    const float W = static_cast<float>(_texture->getPixelsWide());
    const float H = static_cast<float>(_texture->getPixelsHigh());
    if (W <= 0 || H <= 0) return;
    // From the rectangle's units to pixels, and below to fractions of the texture. With scale 2,
    // origin (10, 20), size 30x40 and a 200x200 texture, the upright case gives left 0.1, right
    // 0.4, top 0.2 and bottom 0.6.
    const float px = _rect.origin.x * scale, py = _rect.origin.y * scale;
    const float pw = _rect.size.width * scale, ph = _rect.size.height * scale;
    Tex2F tl, bl, tr, br;
    // The rectangle keeps the upright size, so in the texture the region is ph wide and pw high.
    // The numbers above then give right (20 + 80) / 200 = 0.5 and bottom (40 + 60) / 200 = 0.5.
    if (_rectRotated) {
        // Stored turned 90 degrees clockwise: the picture's top-left corner is the region's top right.
        const float left = px / W, right = (px + ph) / W, top = py / H, bottom = (py + pw) / H;
        tl = Tex2F(right, top);
        bl = Tex2F(left, top);
        tr = Tex2F(right, bottom);
        br = Tex2F(left, bottom);
    } else {
        const float left = px / W, right = (px + pw) / W, top = py / H, bottom = (py + ph) / H;
        tl = Tex2F(left, top);
        bl = Tex2F(left, bottom);
        tr = Tex2F(right, top);
        br = Tex2F(right, bottom);
    }
    // Done after the rotation is resolved, so a flip mirrors the picture along its upright axes
    // either way. Both flips together turn it by 180 degrees.
    if (_flippedX) {
        std::swap(tl, tr);
        std::swap(bl, br);
    }
    if (_flippedY) {
        std::swap(tl, bl);
        std::swap(tr, br);
    }
    _quad.tl.texCoords = tl;
    _quad.bl.texCoords = bl;
    _quad.tr.texCoords = tr;
    _quad.br.texCoords = br;
    _quadDirty = true;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    if (frame != _spriteFrame) {
        frame->retain();
        if (_spriteFrame) _spriteFrame->release();
        _spriteFrame = frame;
    }
    // Stored before setTextureRect, which works out the corners from it.
    _unflippedOffsetPositionFromCenter = frame->getOffset();
    // Frames of the same texture skip setTexture, so changing between them keeps a custom blend
    // function.
    if (frame->getTexture() != _texture) setTexture(frame->getTexture());
    // The original size becomes the content size, so frames trimmed by different amounts still
    // give the node the same size if their originals match.
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        logPrint(LOG_ERROR, kTag, "Sprite::setSpriteFrame: unknown frame '%s'", frameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

SpriteFrame* Sprite::getSpriteFrame() const {
    // setTexture and setTextureRect do not clear the stored frame, so it may no longer describe
    // what is shown. In that case a new frame is built from the current state.
    if (_spriteFrame && isFrameDisplayed(_spriteFrame)) return _spriteFrame;
    if (!_texture) return nullptr;
    return SpriteFrame::createWithTexture(_texture, _rect, _rectRotated, _unflippedOffsetPositionFromCenter,
                                          _contentSize);
}

// Compares texture, rectangle and rotation; the offset and original size play no part.
bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    return frame && frame->getTexture() == _texture && frame->getRect().equals(_rect) &&
           frame->isRotated() == _rectRotated;
}

// ---- flips ------------------------------------------------------------------------------------

void Sprite::setFlippedX(bool flipped) {
    if (flipped == _flippedX) return;
    _flippedX = flipped;
    updateTexCoords();
}

void Sprite::setFlippedY(bool flipped) {
    if (flipped == _flippedY) return;
    _flippedY = flipped;
    updateTexCoords();
}

// ---- colour -----------------------------------------------------------------------------------

void Sprite::setOpacity(uint8_t opacity) { Node::setOpacity(opacity); }
void Sprite::setColor(const Color3B& color) { Node::setColor(color); }
void Sprite::updateDisplayedColor(const Color3B& parentColor) { Node::updateDisplayedColor(parentColor); }
void Sprite::updateDisplayedOpacity(uint8_t parentOpacity) { Node::updateDisplayedOpacity(parentOpacity); }

void Sprite::setOpacityModifyRGB(bool modify) {
    if (modify == _opacityModifyRGB) return;
    // Holds until the next setTexture, which chooses the setting again from the texture.
    _opacityModifyRGB = modify;
    updateColor();
}

// Gives the four corners one colour, scaled by opacity when the blending expects it. A channel of
// 200 at opacity 128 becomes 200 * 128 / 255 = 100, rounded down; alpha stays 128. The product is
// computed as int, so it does not overflow a byte.
void Sprite::updateColor() {
    Color4B c(_displayedColor, _displayedOpacity);
    if (_opacityModifyRGB) {
        c.r = static_cast<uint8_t>(c.r * _displayedOpacity / 255);
        c.g = static_cast<uint8_t>(c.g * _displayedOpacity / 255);
        c.b = static_cast<uint8_t>(c.b * _displayedOpacity / 255);
    }
    _quad.tl.colors = _quad.bl.colors = _quad.tr.colors = _quad.br.colors = c;
    _quadDirty = true;
}

// ---- program ----------------------------------------------------------------------------------

ProgramState* Sprite::getProgramState() const {
    // Created on first use and kept, hence the cast in a const method. If no state can be had, the
    // member stays null and the next call tries again.
    if (!_programState) {
        ShaderProgram* program = ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE_COLOR);
        ProgramState* state = ProgramState::getOrCreateWithProgram(program);
        if (state) {
            state->retain();
            const_cast<Sprite*>(this)->_programState = state;
        }
    }
    return _programState;
}

void Sprite::setProgramState(ProgramState* state) {
    if (state == _programState) return;
    if (state) state->retain();
    if (_programState) _programState->release();
    // After null is set, the next getProgramState call goes back to the default program.
    _programState = state;
}

// ---- drawing ----------------------------------------------------------------------------------

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_texture || !renderer) return;
    ProgramState* state = getProgramState();
    if (!state) return;
    _quadDirty = false;
    // The command gets the address of the quad and the renderer that of the command, both members
    // of this sprite. Another draw refills the same command.
    _quadCommand.init(_globalZOrder, _texture, state, _blendFunc, &_quad, 1, transform, flags);
    renderer->addCommand(&_quadCommand);
}

void Sprite::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    Node::visit(renderer, parentTransform, parentFlags);
}

// Declaring addChild in Sprite hides Node's overloads of that name, so each form is forwarded
// here.
void Sprite::addChild(Node* child) { Node::addChild(child); }
void Sprite::addChild(Node* child, int localZOrder) { Node::addChild(child, localZOrder); }
void Sprite::addChild(Node* child, int localZOrder, int tag) { Node::addChild(child, localZOrder, tag); }
void Sprite::addChild(Node* child, int localZOrder, const std::string& name) {
    Node::addChild(child, localZOrder, name);
}
void Sprite::setScale(float scale) { Node::setScale(scale); }
void Sprite::setScaleX(float scaleX) { Node::setScaleX(scaleX); }
void Sprite::setScaleY(float scaleY) { Node::setScaleY(scaleY); }

std::string Sprite::getDescription() const { return "<Sprite | tag = " + std::to_string(_tag) + ">"; }

}  // namespace engine
