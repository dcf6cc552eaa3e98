/*
 * Draws a picture as nine quads, so that its corners keep their size while they fit and the edges
 * and middle stretch to the content size. The factories resolve a file or frame name to a sprite
 * frame, whose size becomes the first content size. Changes of frame, insets or size end in
 * updateQuads, which rebuilds positions and texture coordinates and then calls updateColor. draw
 * queues the stored quads. The sprite holds its own references to the frame and the program state
 * until it is destroyed.
 */
#include "engine/NineSliceSprite.h"

#include <algorithm>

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

// Sizes of the three parts along one axis for a target length: fixed borders, stretched middle;
// borders shrink in proportion when they do not fit.
void splitAxis(float target, float first, float last, float* a, float* b, float* c) {
    // With borders 10 and 30, a target of 100 gives parts 10, 60 and 30; a target of 20 gives f =
    // 0.5 and parts 5, 0 and 15.
    const float fixed = first + last;
    if (target >= fixed) {
        *a = first;
        *b = target - fixed;
        *c = last;
    } else {
        const float f = fixed > 0 ? target / fixed : 0;
        *a = first * f;
        *b = 0;
        *c = last * f;
    }
}
}  // namespace

NineSliceSprite* NineSliceSprite::create() {
    auto* s = new NineSliceSprite();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

NineSliceSprite* NineSliceSprite::create(const std::string& file, const Rect& rect, const Rect& capInsets) {
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* texture = cache ? cache->addImage(file) : nullptr;
    if (!texture) {
        logPrint(LOG_ERROR, kTag, "NineSliceSprite: cannot load picture '%s'", file.c_str());
        return nullptr;
    }
    Rect r = rect;
    // An empty rectangle stands for the whole picture; the shorter overloads pass one.
    if (r.size.width <= 0 || r.size.height <= 0) r = Rect(Vec2::ZERO, texture->getContentSize());
    return createWithSpriteFrame(SpriteFrame::createWithTexture(texture, r), capInsets);
}

NineSliceSprite* NineSliceSprite::create(const std::string& file, const Rect& capInsets) {
    return create(file, Rect::ZERO, capInsets);
}

NineSliceSprite* NineSliceSprite::create(const std::string& file) { return create(file, Rect::ZERO, Rect::ZERO); }

NineSliceSprite* NineSliceSprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) return nullptr;
    auto* s = new NineSliceSprite();
    if (!s->initWithSpriteFrame(frame, capInsets)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

NineSliceSprite* NineSliceSprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        logPrint(LOG_ERROR, kTag, "NineSliceSprite: unknown sprite frame '%s'", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame, capInsets);
}

NineSliceSprite::~NineSliceSprite() {
    if (_frame) _frame->release();
    if (_programState) _programState->release();
}

bool NineSliceSprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

bool NineSliceSprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame || !init()) return false;
    _capInsets = capInsets;
    // This call fills _originalSize, so it must come before the content size is taken from it.
    setSpriteFrame(frame);
    setContentSize(_originalSize);
    return true;
}

NineSliceSprite* NineSliceSprite::resizableSpriteWithCapInsets(const Rect& capInsets) const {
    NineSliceSprite* s = createWithSpriteFrame(_frame, capInsets);
    if (s) s->setContentSize(_contentSize);
    return s;
}

void NineSliceSprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    if (frame != _frame) {
        // Retaining the new frame before releasing the old one keeps it valid even if the old
        // frame held its last reference. Setting the same frame again skips the exchange but still
        // refreshes size, blending and quads.
        frame->retain();
        if (_frame) _frame->release();
        _frame = frame;
    }
    _originalSize = frame->getRect().size;
    Texture2D* tex = frame->getTexture();
    // Blending must match how the texture stores its colours. updateColor draws the same line for
    // the vertex colours, and both treat a missing texture as premultiplied.
    _blendFunc = (tex && !tex->hasPremultipliedAlpha()) ? BlendFunc::ALPHA_NON_PREMULTIPLIED
                                                         : BlendFunc::ALPHA_PREMULTIPLIED;
    updateQuads();
}

void NineSliceSprite::setCapInsets(const Rect& capInsets) {
    _capInsets = capInsets;
    updateQuads();
}

void NineSliceSprite::setContentSize(const Size& size) {
    Node::setContentSize(Size(std::max(0.0f, size.width), std::max(0.0f, size.height)));
    updateQuads();
}

void NineSliceSprite::updateQuads() {
    if (!_frame || !_frame->getTexture()) return;
    Texture2D* tex = _frame->getTexture();
    const float W = _originalSize.width, H = _originalSize.height;
    Rect in = _capInsets;
    // All-zero insets ask for a split into thirds: a 90 x 60 picture gets borders of 30 and 20.
    if (in.origin.x == 0 && in.origin.y == 0 && in.size.width == 0 && in.size.height == 0)
        in = Rect(W / 3, H / 3, W / 3, H / 3);
    // The insets describe the middle part, so the right and bottom borders are what remains beyond
    // it: width 100 with insets at x 20, width 50 gives left 20 and right 30. The limits W - left
    // and H - top keep opposite borders from overlapping when the insets reach past the picture.
    const float left = std::clamp(in.origin.x, 0.0f, W);
    const float top = std::clamp(in.origin.y, 0.0f, H);
    const float right = std::clamp(W - in.origin.x - in.size.width, 0.0f, W - left);
    const float bottom = std::clamp(H - in.origin.y - in.size.height, 0.0f, H - top);

    // Picture splits (points, origin top left) and output splits (local, y up).
    const float px[4] = {0, left, W - right, W};
    const float py[4] = {H, H - bottom, top, 0};  // bottom row first
    float a, b, c;
    splitAxis(_contentSize.width, left, right, &a, &b, &c);
    const float ox[4] = {0, a, a + b, a + b + c};
    splitAxis(_contentSize.height, bottom, top, &a, &b, &c);
    const float oy[4] = {0, a, a + b, a + b + c};

    float scale = SceneRunner::getInstance()->getContentScaleFactor();
    // Frame rectangles are in points and texture sizes in pixels, so texAt multiplies by this
    // factor before dividing. Written as a negated test, it also catches NaN.
    if (!(scale > 0)) scale = 1;
    const Rect fr = _frame->getRect();
    const bool rotated = _frame->isRotated();
    const float tw = static_cast<float>(tex->getPixelsWide()), th = static_cast<float>(tex->getPixelsHigh());
    auto texAt = [&](float pa, float pb) {
        float tx, ty;
        // A rotated frame lies on its side: picture x runs along texture y, and picture y runs
        // backwards along texture x. In a 40 x 20 picture the top left corner maps to offset (20,
        // 0) from the frame's origin and the bottom left corner to (0, 0).
        if (rotated) {
            tx = fr.origin.x + (fr.size.height - pb);
            ty = fr.origin.y + pa;
        } else {
            tx = fr.origin.x + pa;
            ty = fr.origin.y + pb;
        }
        return Tex2F(tx * scale / tw, ty * scale / th);
    };
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            V3F_C4B_T2F_Quad& q = _quads[row * 3 + col];
            const float x0 = ox[col], x1 = ox[col + 1], y0 = oy[row], y1 = oy[row + 1];
            const float pa0 = px[col], pa1 = px[col + 1];
            const float pbBottom = py[row], pbTop = py[row + 1];
            q.bl.vertices = Vec3(x0, y0, 0);
            q.br.vertices = Vec3(x1, y0, 0);
            q.tl.vertices = Vec3(x0, y1, 0);
            q.tr.vertices = Vec3(x1, y1, 0);
            q.bl.texCoords = texAt(pa0, pbBottom);
            q.br.texCoords = texAt(pa1, pbBottom);
            q.tl.texCoords = texAt(pa0, pbTop);
            q.tr.texCoords = texAt(pa1, pbTop);
        }
    }
    updateColor();
}

void NineSliceSprite::updateColor() {
    Color4B col(_displayedColor, _displayedOpacity);
    Texture2D* tex = _frame ? _frame->getTexture() : nullptr;
    // With premultiplied alpha the colour channels must carry the opacity too: red 200 at opacity
    // 128 becomes 100. Otherwise opacity acts through the alpha channel alone.
    if (!tex || tex->hasPremultipliedAlpha()) {
        col.r = static_cast<uint8_t>(col.r * _displayedOpacity / 255);
        col.g = static_cast<uint8_t>(col.g * _displayedOpacity / 255);
        col.b = static_cast<uint8_t>(col.b * _displayedOpacity / 255);
    }
    for (auto& q : _quads) q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = col;
}

void NineSliceSprite::setColor(const Color3B& color) { Node::setColor(color); }
void NineSliceSprite::setOpacity(uint8_t opacity) { Node::setOpacity(opacity); }
void NineSliceSprite::updateDisplayedColor(const Color3B& parentColor) { Node::updateDisplayedColor(parentColor); }
void NineSliceSprite::updateDisplayedOpacity(uint8_t parentOpacity) { Node::updateDisplayedOpacity(parentOpacity); }

void NineSliceSprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || !_frame || !_frame->getTexture()) return;
    // Created on the first draw and then reused. If none can be had, nothing is drawn and the next
    // draw tries again; the retain is paired with the release in the destructor.
    if (!_programState) {
        _programState =
            ProgramState::getOrCreateWithProgram(ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE_COLOR));
        if (!_programState) return;
        _programState->retain();
    }
    _command.init(_globalZOrder, _frame->getTexture(), _programState, _blendFunc, _quads, 9, transform, flags);
    // The command is queued by address, so it is a member that outlives this call.
    renderer->addCommand(&_command);
}

std::string NineSliceSprite::getDescription() const {
    return "<NineSliceSprite | tag = " + std::to_string(_tag) + ">";
}

}  // namespace engine
