#pragma once
// A sprite cut in nine parts by cap insets: corners keep their size, edges stretch along one axis,
// the centre along both. When the preferred size is smaller than the fixed borders, the borders
// shrink in proportion. Drawn as one quad command of nine quads. Main thread only.
//
// Insets are a rectangle (x, y, w, h) inside the picture in points, origin at the picture's top
// left (the centre part); they may be fractional. Zero insets mean the middle third.

#include <string>

#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/RendererTypes.h"

namespace engine {

class ProgramState;
class SpriteFrame;
class Texture2D;

class NineSliceSprite : public Node {
  public:
    static NineSliceSprite* create();
    // `rect` zero: the whole picture. Null (logged) when the picture cannot be loaded.
    static NineSliceSprite* create(const std::string& file, const Rect& rect, const Rect& capInsets);
    static NineSliceSprite* create(const std::string& file, const Rect& capInsets);
    static NineSliceSprite* create(const std::string& file);
    // Null for a null frame.
    static NineSliceSprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    // Null (logged) for an unknown name.
    static NineSliceSprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets = Rect::ZERO);

    NineSliceSprite() = default;
    ~NineSliceSprite() override;
    bool init() override;
    virtual bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);

    // A new autoreleased sprite on the same frame with other insets, at this one's size.
    NineSliceSprite* resizableSpriteWithCapInsets(const Rect& capInsets) const;

    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    // Same as `setContentSize`.
    void setPreferredSize(const Size& size) { setContentSize(size); }
    const Size& getPreferredSize() const { return _contentSize; }
    void setContentSize(const Size& size) override;
    // The picture's size in points.
    const Size& getOriginalSize() const { return _originalSize; }
    // Replaces the picture, keeping the preferred size and insets.
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return _frame; }

    void setColor(const Color3B& color) override;
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    // The nine quads (bottom row first, left to right) in local coordinates.
    const V3F_C4B_T2F_Quad* getQuads() const { return _quads; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    std::string getDescription() const override;

  protected:
    void updateQuads();
    void updateColor() override;

    SpriteFrame* _frame = nullptr;
    Rect _capInsets;
    Size _originalSize;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    V3F_C4B_T2F_Quad _quads[9];
    QuadCommand _command;
    ProgramState* _programState = nullptr;
};

}  // namespace engine
