/*
 * Describes one rectangle of a retained texture, with its rotation and trimming. The factories
 * funnel into the full createWithTexture, which fills the frame through initWithTexture and
 * autoreleases it, so a caller that keeps a frame must retain it. Values are stored in points and
 * turned into pixels only on request.
 */
#include "engine/SpriteFrame.h"

#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {
float contentScale() {
    float f = SceneRunner::getInstance()->getContentScaleFactor();
    // A zero or negative factor counts as 1, so callers can multiply by it without collapsing the
    // rectangle.
    return f > 0 ? f : 1.0f;
}
}  // namespace

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect) {
    return create(filename, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize) {
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    if (!texture) {
        logPrint(LOG_ERROR, "engine", "SpriteFrame: cannot load picture '%s'", filename.c_str());
        return nullptr;
    }
    return createWithTexture(texture, rect, rotated, offset, originalSize);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    // Without trimming data the frame is unrotated and centred, and its untrimmed size equals the
    // rectangle's.
    return createWithTexture(texture, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize) {
    if (!texture) return nullptr;
    auto* frame = new SpriteFrame();
    frame->initWithTexture(texture, rect, rotated, offset, originalSize);
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame() {
    if (_texture) _texture->release();
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize) {
    setTexture(texture);
    _rect = rect;
    _rotated = rotated;
    _offset = offset;
    _originalSize = originalSize;
    // The fields are stored even for a null texture; only the result tells the caller.
    return texture != nullptr;
}

void SpriteFrame::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

// With a factor of 2, (10, 20, 30, 40) becomes (20, 40, 60, 80). Width and height are not swapped
// for a rotated frame.
Rect SpriteFrame::getRectInPixels() const {
    float s = contentScale();
    return Rect(_rect.origin.x * s, _rect.origin.y * s, _rect.size.width * s, _rect.size.height * s);
}

SpriteFrame* SpriteFrame::clone() const {
    auto* frame = new SpriteFrame();
    frame->initWithTexture(_texture, _rect, _rotated, _offset, _originalSize);
    frame->autorelease();
    return frame;
}

}  // namespace engine
