#pragma once

// The library's own nine-slice sprite: a picture region (of a file, a texture or a sprite frame,
// possibly turned 90 degrees in its atlas) cut by cap insets into a 3 x 3 grid of sprites held by
// a batch node. At any size the corners keep theirs, the top and bottom parts stretch sideways,
// the left and right parts upwards and the centre both ways. No screen of the game creates it
// (the nine-slice button uses the engine's nine-slice sprite). Main thread only.
//
// Cap insets are a rectangle (x, y, width, height) in the picture's points with the origin at its
// top left: the stretchable middle part. Zero insets mean the middle third in both directions.
// They always describe the unturned picture, also for a frame stored turned in its atlas.

#include <string>

#include "engine/Node.h"

namespace engine {
class Sprite;
class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
}  // namespace engine

namespace vq {

class CScale9Sprite : public engine::Node {
  public:
    // The nine parts, in the order of `getPart`.
    enum Part { TOP_LEFT, TOP, TOP_RIGHT, LEFT, CENTRE, RIGHT, BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT, PART_COUNT };

    // Autoreleased; null (logged) when the picture, frame or texture is missing. `rect` zero
    // means the whole picture.
    static CScale9Sprite* create();
    static CScale9Sprite* create(const std::string& file, const engine::Rect& rect, const engine::Rect& capInsets);
    static CScale9Sprite* create(const std::string& file, const engine::Rect& rect);
    static CScale9Sprite* create(const engine::Rect& capInsets, const std::string& file);
    static CScale9Sprite* create(const std::string& file);
    static CScale9Sprite* createWithSpriteFrame(engine::SpriteFrame* frame, const engine::Rect& capInsets);
    static CScale9Sprite* createWithSpriteFrame(engine::SpriteFrame* frame);
    static CScale9Sprite* createWithSpriteFrameName(const std::string& name, const engine::Rect& capInsets);
    static CScale9Sprite* createWithSpriteFrameName(const std::string& name);
    static CScale9Sprite* createWithTexture(engine::Texture2D* texture);
    static CScale9Sprite* createWithTexture(engine::Texture2D* texture, const engine::Rect& rect);

    CScale9Sprite() = default;
    ~CScale9Sprite() override;

    // The picture rectangle's size.
    virtual const engine::Size& getOriginalSize() const { return _originalSize; }
    virtual const engine::Size& getPreferredSize() const { return _preferredSize; }
    // Sets the content size and remembers it as the preferred size.
    virtual void setPreferredSize(const engine::Size& size);
    // The insets last passed in (zero: the middle third).
    virtual const engine::Rect& getCapInsets() const { return _capInsets; }
    // Rebuilds the parts from the same source with `capInsets`, keeping the current size.
    virtual void setCapInsets(const engine::Rect& capInsets);
    // Inset values in points from each edge of the picture; each setter runs `updateCapInset`.
    virtual float getInsetLeft() const { return _insetLeft; }
    virtual void setInsetLeft(float inset);
    virtual float getInsetTop() const { return _insetTop; }
    virtual void setInsetTop(float inset);
    virtual float getInsetRight() const { return _insetRight; }
    virtual void setInsetRight(float inset);
    virtual float getInsetBottom() const { return _insetBottom; }
    virtual void setInsetBottom(float inset);

    // Set-up forms; false (logged) when the source is missing. `init` makes an empty sprite.
    bool init() override;
    virtual bool initWithBatchNode(engine::SpriteBatchNode* batch, const engine::Rect& rect, bool rotated,
                                   const engine::Rect& capInsets);
    virtual bool initWithBatchNode(engine::SpriteBatchNode* batch, const engine::Rect& rect,
                                   const engine::Rect& capInsets);
    virtual bool initWithFile(const std::string& file, const engine::Rect& rect, const engine::Rect& capInsets);
    virtual bool initWithFile(const std::string& file, const engine::Rect& rect);
    virtual bool initWithFile(const engine::Rect& capInsets, const std::string& file);
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithSpriteFrame(engine::SpriteFrame* frame, const engine::Rect& capInsets);
    virtual bool initWithSpriteFrame(engine::SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& name, const engine::Rect& capInsets);
    virtual bool initWithSpriteFrameName(const std::string& name);
    virtual bool initWithTexture(engine::Texture2D* texture);
    virtual bool initWithTexture(engine::Texture2D* texture, const engine::Rect& rect);

    // Replaces the nine-part source with `batch` (its texture), cut from `rect` (points in the
    // texture; zero: the whole texture) with `capInsets`. Size and preferred size become the
    // rectangle's size; colour and opacity carry over. False for a null batch or texture.
    virtual bool updateWithBatchNode(engine::SpriteBatchNode* batch, const engine::Rect& rect, bool rotated,
                                     const engine::Rect& capInsets);
    // A new source from the frame, keeping the size and the insets. Null does nothing.
    virtual void setSpriteFrame(engine::SpriteFrame* frame);
    // A new source from the whole texture (batch capacity 9) with zero rectangle and insets.
    void setTexture(engine::Texture2D* texture);
    // A new autoreleased sprite from the same source and rectangle with other insets.
    CScale9Sprite* resizableSpriteWithCapInsets(const engine::Rect& capInsets) const;

    void setContentSize(const engine::Size& size) override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    void setColor(const engine::Color3B& color) override;
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedColor(const engine::Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    engine::SpriteBatchNode* getBatchNode() const { return _scale9Image; }
    // The part sprite (null before a source is set).
    engine::Sprite* getPart(Part part) const { return part < PART_COUNT ? _parts[part] : nullptr; }
    bool isSpriteFrameRotated() const { return _spriteFrameRotated; }
    const engine::Rect& getSpriteRect() const { return _spriteRect; }

  protected:
    // Insets from the four inset values (all 0: zero insets), then `setCapInsets`.
    void updateCapInset();
    // Lays the parts out for the content size (the next draw traversal runs it when dirty).
    void updatePositions();

    engine::SpriteBatchNode* _scale9Image = nullptr;  // retained, also a child
    engine::Rect _spriteRect;
    bool _spriteFrameRotated = false;
    engine::Rect _capInsets;          // as passed in
    engine::Rect _capInsetsInternal;  // the middle part actually cut
    float _insetLeft = 0, _insetTop = 0, _insetRight = 0, _insetBottom = 0;
    engine::Size _originalSize;
    engine::Size _preferredSize;
    engine::Sprite* _parts[PART_COUNT] = {};
    bool _positionsAreDirty = false;
    uint8_t _opacity = 255;
    engine::Color3B _color = engine::Color3B::WHITE;
    bool _opacityModifyRGB = false;
};

}  // namespace vq
