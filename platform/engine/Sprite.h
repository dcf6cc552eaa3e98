#pragma once
// A textured quad: a texture (or sprite frame) rectangle with flips, colour, opacity, blending and
// a program state; drawn as one quad command. Main thread only.
//
// Content size = the untrimmed size of the rectangle; a trimmed frame's quad sits at its offset
// inside it. Flips swap texture coordinates only (the geometry stays). The blend function defaults
// to ALPHA_PREMULTIPLIED for premultiplied textures, else ALPHA_NON_PREMULTIPLIED; opacity modifies
// RGB by default for premultiplied textures.

#include <string>

#include "engine/ActionInstant.h"
#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/RendererTypes.h"

namespace engine {

class ProgramState;
class SpriteFrame;
class Texture2D;

class Sprite : public Node, public Flippable {
  public:
    // An empty sprite: no texture, draws nothing.
    static Sprite* create();
    // The whole picture (through the texture cache); null (logged) when it cannot be loaded.
    static Sprite* create(const std::string& filename);
    // `rect` in points of the picture.
    static Sprite* create(const std::string& filename, const Rect& rect);
    // Null for a null texture.
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    // Null for a null frame.
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // Null (logged) when the sprite-frame cache lacks `name`.
    static Sprite* createWithSpriteFrameName(const std::string& name);
    // The picture, or an empty sprite (logged) when it is missing, for layouts that go on without it.
    static Sprite* createOrEmpty(const std::string& filename);

    Sprite();
    ~Sprite() override;
    bool init() override;
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFile(const std::string& filename, const Rect& rect);

    // ---- texture and rectangle ----------------------------------------------------------------
    // Retains the texture; the blend function and opacity mode follow its premultiplied flag. The
    // rectangle stays (an empty sprite gets the whole texture).
    virtual void setTexture(Texture2D* texture);
    // Through the texture cache; a missing picture leaves the sprite as it is (logged).
    virtual void setTexture(const std::string& filename);
    Texture2D* getTexture() const { return _texture; }
    // Untrimmed, unrotated: content size = rect size.
    virtual void setTextureRect(const Rect& rect);
    // `rect` in points; `untrimmedSize` becomes the content size.
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    // Texture, rectangle, rotation and trimming of `frame` (retained). Null is ignored.
    virtual void setSpriteFrame(SpriteFrame* frame);
    // Through the sprite-frame cache; unknown names are ignored (logged).
    virtual void setSpriteFrame(const std::string& frameName);
    // The frame last set, or a new autoreleased frame describing the current rectangle.
    SpriteFrame* getSpriteFrame() const;
    // True when `frame` has this sprite's texture and rectangle.
    bool isFrameDisplayed(SpriteFrame* frame) const;
    // Where the quad starts inside the content rectangle (trimming), points.
    const Vec2& getOffsetPosition() const { return _offsetPosition; }

    // ---- flips --------------------------------------------------------------------------------
    void setFlippedX(bool flipped) override;
    void setFlippedY(bool flipped) override;
    bool isFlippedX() const override { return _flippedX; }
    bool isFlippedY() const override { return _flippedY; }

    // ---- colour and blending ------------------------------------------------------------------
    void setOpacity(uint8_t opacity) override;
    void setColor(const Color3B& color) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    virtual void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    // ---- program ------------------------------------------------------------------------------
    // The state used for drawing (default: the shared state of pos_tex_color, fetched on first
    // need). Retained; custom uniforms ride on it; an own state breaks batches.
    ProgramState* getProgramState() const;
    void setProgramState(ProgramState* state);

    // ---- quad ---------------------------------------------------------------------------------
    // The four corners in local coordinates with colours and texture coordinates, for a subclass to
    // edit; call `setQuadDirty` afterwards. Recomputed by the rectangle, flip, colour and opacity
    // setters.
    V3F_C4B_T2F_Quad& getQuad() { return _quad; }
    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }
    void setQuadDirty() { _quadDirty = true; }
    bool isQuadDirty() const { return _quadDirty; }

    // ---- drawing ------------------------------------------------------------------------------
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void setScale(float scale) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;

    std::string getDescription() const override;

  protected:
    void updateColor() override;
    // Recomputes positions from the rectangle and offset.
    virtual void updatePositions();
    // Recomputes texture coordinates from the rectangle, rotation and flips.
    virtual void updateTexCoords();
    void updateBlendFromTexture();

    Texture2D* _texture = nullptr;
    SpriteFrame* _spriteFrame = nullptr;
    ProgramState* _programState = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Rect _rect;
    bool _rectRotated = false;
    Vec2 _offsetPosition;
    Vec2 _unflippedOffsetPositionFromCenter;
    bool _flippedX = false;
    bool _flippedY = false;
    V3F_C4B_T2F_Quad _quad;
    bool _quadDirty = false;
    QuadCommand _quadCommand;
};

}  // namespace engine
