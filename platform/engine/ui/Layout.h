#pragma once
// A widget container: optional clipping of its children to its rectangle (scissor, design points)
// and an optional background colour. Cascades colour and opacity to its children.

#include "engine/ClippingRectangleNode.h"
#include "engine/ui/Widget.h"

namespace engine {

class LayerColor;
class LayerGradient;

namespace ui {

class Layout : public Widget {
  public:
    enum class ClippingType { SCISSOR };
    enum class BackGroundColorType { NONE, SOLID, GRADIENT };
    // Local z of the background colour among the protected children.
    static constexpr int BACKGROUND_Z = -100;

    // An autoreleased empty layout.
    static Layout* create();

    Layout();
    ~Layout() override;
    bool init() override;

    // Children (and protected children) are clipped to (0, 0, content size) in this layout's space,
    // intersected with any enclosing clipper. Default off.
    virtual void setClippingEnabled(bool enabled) { _clippingEnabled = enabled; }
    bool isClippingEnabled() const { return _clippingEnabled; }
    void setClippingType(ClippingType type) { _clippingType = type; }
    ClippingType getClippingType() const { return _clippingType; }
    // The clipping rectangle in world points.
    Rect getClippingWorldRect() const;

    // Background: NONE (default), a solid colour, or a gradient from the start to the end colour.
    void setBackGroundColorType(BackGroundColorType type);
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color);
    void setBackGroundColor(const Color3B& start, const Color3B& end);
    const Color3B& getBackGroundColor() const { return _bgColor; }
    void setBackGroundColorOpacity(uint8_t opacity);
    uint8_t getBackGroundColorOpacity() const { return _bgOpacity; }
    // Gradient direction (default (0, -1): start colour on top).
    void setBackGroundColorVector(const Vec2& vector);

    void setContentSize(const Size& size) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    std::string getDescription() const override;

  protected:
    void updateBackground();

    bool _clippingEnabled = false;
    ClippingType _clippingType = ClippingType::SCISSOR;
    ScissorClipper _clipper;

    BackGroundColorType _colorType = BackGroundColorType::NONE;
    Color3B _bgColor = Color3B(192, 192, 192);
    Color3B _bgStart = Color3B::WHITE, _bgEnd = Color3B(192, 192, 192);
    Vec2 _bgVector{0, -1};
    uint8_t _bgOpacity = 255;
    LayerColor* _colorRender = nullptr;
    LayerGradient* _gradientRender = nullptr;
};

}  // namespace ui
}  // namespace engine
