#pragma once
// A rectangle of a texture that a sprite shows: the texture, the rectangle in points, whether it is
// stored turned 90 degrees clockwise, and the trimming (offset and untrimmed size). Main thread only.

#include <string>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Texture2D;

class SpriteFrame : public Ref {
  public:
    // A frame of the picture `filename` (through the texture cache). Autoreleased; null (logged)
    // when the picture cannot be loaded.
    static SpriteFrame* create(const std::string& filename, const Rect& rect);
    static SpriteFrame* create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    // A frame of `texture` (retained). Autoreleased; null for a null texture.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    // `rect` is in points and gives the unrotated size; a rotated frame occupies (x, y, h, w) in the
    // texture. `offset` moves the trimmed rectangle's centre from the untrimmed centre (points, y up).
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);

    SpriteFrame() = default;
    ~SpriteFrame() override;
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize);

    Texture2D* getTexture() const { return _texture; }
    // Retains the new texture.
    void setTexture(Texture2D* texture);
    // Points.
    const Rect& getRect() const { return _rect; }
    void setRect(const Rect& rect) { _rect = rect; }
    // Rectangle in texture pixels (points x content scale factor).
    Rect getRectInPixels() const;
    bool isRotated() const { return _rotated; }
    void setRotated(bool rotated) { _rotated = rotated; }
    // Points, y up.
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset) { _offset = offset; }
    // Untrimmed size in points.
    const Size& getOriginalSize() const { return _originalSize; }
    void setOriginalSize(const Size& size) { _originalSize = size; }
    // An autoreleased copy sharing the texture.
    SpriteFrame* clone() const;

  private:
    Texture2D* _texture = nullptr;
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
};

}  // namespace engine
