#pragma once
// A progress display of a sprite: radial (the sprite's quad swept clockwise from 12 o'clock around
// the midpoint, drawn as a triangle fan) or bar (revealed from the midpoint along the change-rate
// axes). The sprite is retained and drawn by the timer, not a child; the timer's own children
// draw on top. Colour and opacity come from the timer. Main thread only.

#include <vector>

#include "engine/ActionInterval.h"
#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/RendererTypes.h"

namespace engine {

class ProgramState;
class Sprite;

class ProgressTimer : public Node, public ProgressTarget {
  public:
    enum class Type { RADIAL, BAR };
    static constexpr Type RADIAL = Type::RADIAL;
    static constexpr Type BAR = Type::BAR;

    // Null for a null sprite.
    static ProgressTimer* create(Sprite* sprite);
    ProgressTimer() = default;
    ~ProgressTimer() override;
    virtual bool initWithSprite(Sprite* sprite);

    // Default RADIAL.
    void setType(Type type);
    Type getType() const { return _type; }
    // Normalised point of the sprite (default (0.5, 0.5)), clamped to 0..1.
    void setMidpoint(const Vec2& point);
    const Vec2& getMidpoint() const { return _midpoint; }
    // Bar: 1 on an axis reveals along it, 0 keeps it whole (default (1, 1)).
    void setBarChangeRate(const Vec2& rate);
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    // Clamped to 0..100.
    void setPercentage(float percentage) override;
    float getPercentage() const override { return _percentage; }
    // Counter-clockwise (radial).
    void setReverseDirection(bool reverse);
    bool isReverseDirection() const { return _reverseDirection; }
    // Retained; the content size follows it.
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }

    void setColor(const Color3B& color) override;
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;

    // Vertices of the current shape (local coordinates) and its triangle indices.
    const std::vector<V3F_C4B_T2F>& getVertices() const { return _verts; }
    const std::vector<unsigned short>& getIndices() const { return _indices; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    std::string getDescription() const override;

  protected:
    void updateProgress();
    void updateColor() override;
    // A vertex at the normalised point `p` of the sprite's quad.
    V3F_C4B_T2F vertexAt(const Vec2& p) const;

    Sprite* _sprite = nullptr;
    Type _type = Type::RADIAL;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _barChangeRate{1, 1};
    float _percentage = 0;
    bool _reverseDirection = false;
    std::vector<V3F_C4B_T2F> _verts;
    std::vector<unsigned short> _indices;
    TrianglesCommand _command;
};

}  // namespace engine
