#pragma once
// Geometry of glowing shapes drawn as plain GL triangle lists from client memory: position
// attribute 0 (two floats) and colour attribute 1 (four floats). The caller has a program reading
// these two attributes in use; nothing here sets a program or blending. Main (GL) thread for the
// drawing calls; the calculations are pure.

#include <cstdint>
#include <vector>

#include "engine/Color.h"
#include "engine/Geometry.h"

namespace vq {

// Colour factor of each of the 18 vertices of one line segment (0: the transparent outer edge).
extern const uint8_t PrimitiveLineGlowColorsPatern[18];

namespace Primitives {

// Raw inverse square root estimate (no refinement).
float fast_invSqrt(float x);
// Scales (x, y) by the raw estimate of 1 / length (approximately unit length).
void normalizeVector(float& x, float& y);
engine::Vec2 normalizeVector(const engine::Vec2& v);

// The four points across a line at one of its points: outer+, inner+, inner-, outer-.
struct LineEnds {
    engine::Vec2 p[4];
};

// Appends the 18 vertices of one segment from `start` to `end` (6 triangles), coloured by the
// glow pattern.
void writeLineSegment(const LineEnds& start, const LineEnds& end, const engine::Color4F& color,
                      std::vector<float>& positions, std::vector<float>& colors);
// The triangles of a line through points[first .. first + count - 1]: 18 * (count - 1) vertices,
// none for count < 2. Offsets: inner = |halfWidth| cut to a 16-bit integer, outer = (inner + glow)
// cut the same way. Returns the vertex count.
int calculateLineData(float halfWidth, float glow, int first, int count, const engine::Vec2* points,
                      const engine::Color4F& color, std::vector<float>& positions, std::vector<float>& colors);
// Calculates and draws the line at once.
void drawLine(float halfWidth, float glow, int first, int count, const engine::Vec2* points, const engine::Color4F& color);

// (r cos t, -r sin t).
engine::Vec2 getCirclePointByAngleAndRadius(float angle, float radius);
// The point on the ray from a through b at distance |ab| + glow from a.
engine::Vec2 getGlowPoint(const engine::Vec2& a, const engine::Vec2& b, float glow);
// Appends the quad (p0, p1, p2, p3) with colours c0..c3 as the triangles (p0, p1, p2), (p1, p2, p3).
void drawTrapezoidBasic(const engine::Vec2 p[4], const engine::Color4F c[4], std::vector<float>& positions,
                        std::vector<float>& colors);
// The 42 vertices of a quad (points in strip order) with a glow around it.
void calculateTrapezoidData(const engine::Vec2 q[4], const engine::Color4F& color, float glow,
                            std::vector<float>& positions, std::vector<float>& colors);
// The 180 vertices of a disc with a glow ring.
void calculateCircleData(const engine::Vec2& centre, float radius, float glow, const engine::Color4F& color,
                         std::vector<float>& positions, std::vector<float>& colors);

// Draws `vertexCount` vertices from the arrays as GL_TRIANGLES.
void drawArrays(const std::vector<float>& positions, const std::vector<float>& colors);

class Trapezoid {
  public:
    static constexpr int VERTICES = 42;
    Trapezoid(const engine::Vec2 points[4], const engine::Color4F& color, float glow);
    void draw() const;
    const std::vector<float>& getPositions() const { return m_positions; }
    const std::vector<float>& getColors() const { return m_colors; }

  private:
    std::vector<float> m_positions;  // 84 floats
    std::vector<float> m_colors;     // 168 floats
};

class Circle {
  public:
    static constexpr int VERTICES = 180;
    Circle(const engine::Vec2& centre, float radius, float glow, const engine::Color4F& color);
    void draw() const;
    const std::vector<float>& getPositions() const { return m_positions; }
    const std::vector<float>& getColors() const { return m_colors; }

  private:
    std::vector<float> m_positions;  // 360 floats
    std::vector<float> m_colors;     // 720 floats
};

}  // namespace Primitives
}  // namespace vq
