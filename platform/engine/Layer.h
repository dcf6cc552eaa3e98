#pragma once
// Layers: design-sized nodes whose position is their lower-left corner, with the legacy touch
// form; colour and gradient layers.

#include <vector>

#include "engine/Node.h"

namespace engine {

class Event;
class EventListener;
class Touch;

class Layer : public Node {
  public:
    enum class TouchMode { ALL_AT_ONCE, ONE_BY_ONE };
    // Older spellings.
    static constexpr TouchMode ALL_AT_ONCE = TouchMode::ALL_AT_ONCE;
    static constexpr TouchMode ONE_BY_ONE = TouchMode::ONE_BY_ONE;

    // An autoreleased layer of the design size.
    static Layer* create();

    Layer();
    ~Layer() override;
    bool init() override;

    // Legacy touches: when enabled and running, a listener with scene-graph priority on this
    // layer calls the virtual handlers below. Removed on exit, registered again on enter.
    virtual void setTouchEnabled(bool enabled);
    virtual bool isTouchEnabled() const { return _touchEnabled; }
    // Default ONE_BY_ONE.
    virtual void setTouchMode(TouchMode mode);
    virtual TouchMode getTouchMode() const { return _touchMode; }
    // One-by-one form only; default true.
    virtual void setSwallowsTouches(bool swallows);
    virtual bool isSwallowsTouches() const { return _swallowsTouches; }

    // One-by-one handlers. The default `onTouchBegan` claims (returns true).
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // All-at-once handlers.
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

    void onEnter() override;
    void onExit() override;

    // The registered legacy listener, or null.
    EventListener* getTouchListener() const { return _touchListener; }

    std::string getDescription() const override;

  protected:
    void registerTouchListener();
    void unregisterTouchListener();

    bool _touchEnabled = false;
    TouchMode _touchMode = TouchMode::ONE_BY_ONE;
    bool _swallowsTouches = true;
    EventListener* _touchListener = nullptr;
};

// A filled rectangle: colour from `setColor`, alpha from `setOpacity`; blend
// (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).
class LayerColor : public Layer {
  public:
    // Transparent black of the design size.
    static LayerColor* create();
    // Of the design size.
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    virtual bool initWithColor(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color);
    bool init() override;

    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);

    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    void setContentSize(const Size& size) override;

    // Corners of the quad in node space: bottom-left, bottom-right, top-left, top-right.
    const Vec2* getSquareVertices() const { return _squareVertices; }
    // Colours of the same corners (displayed colour and opacity applied).
    const Color4F* getSquareColors() const { return _squareColors; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    std::string getDescription() const override;

  protected:
    void updateColor() override;

    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    Vec2 _squareVertices[4];
    Color4F _squareColors[4];
};

// A two-colour gradient. The vector v (default (0, -1)) points from the start edge to the end edge:
// with the default, the start colour runs along the top edge and the end colour along the bottom.
class LayerGradient : public LayerColor {
  public:
    // Black to black, transparent.
    static LayerGradient* create();
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& v);

    bool init() override;
    using LayerColor::initWithColor;
    virtual bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& v);
    bool initWithColor(const Color4B& start, const Color4B& end);

    void setStartColor(const Color3B& color);
    const Color3B& getStartColor() const { return _realColor; }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return _endColor; }
    void setStartOpacity(uint8_t opacity);
    uint8_t getStartOpacity() const { return _startOpacity; }
    void setEndOpacity(uint8_t opacity);
    uint8_t getEndOpacity() const { return _endOpacity; }
    // Direction; a zero vector is refused (logged).
    void setVector(const Vec2& v);
    const Vec2& getVector() const { return _alongVector; }
    // When on (default) the gradient reaches both colours at the corners for diagonal vectors;
    // when off it is measured along the vector over the rectangle's circumscribed circle.
    void setCompressedInterpolation(bool compressed);
    bool isCompressedInterpolation() const { return _compressedInterpolation; }

    std::string getDescription() const override;

  protected:
    void updateColor() override;

    Color3B _endColor = Color3B::BLACK;
    uint8_t _startOpacity = 255;
    uint8_t _endOpacity = 255;
    Vec2 _alongVector{0, -1};
    bool _compressedInterpolation = true;
};

}  // namespace engine
