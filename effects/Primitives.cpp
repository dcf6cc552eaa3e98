/*
 * Turns lines, quads and discs into triangle lists with a soft edge and draws them from client
 * memory. The calculate functions fill two parallel vectors, two position floats and four colour
 * floats per vertex, and drawArrays hands them to GL as attributes 0 and 1. The glow comes from
 * interpolation between vertices of full colour and vertices of transparent black. drawLine
 * computes its data anew for a call, while Trapezoid and Circle compute once in the constructor
 * and keep the result.
 */
#include "effects/Primitives.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstring>

#include "engine/GLStateCache.h"
#include "engine/Log.h"

namespace vq {

const uint8_t PrimitiveLineGlowColorsPatern[18] = {0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0};

namespace Primitives {

using engine::Color4F;
using engine::Vec2;

// Shifting the bits right roughly halves the exponent and the subtraction negates it, which
// estimates 1 / sqrt(x) for positive x. For x = 1 the bits 0x3F800000 become 0x3F7759DF, about
// 0.966, so results can be a few percent off. memcpy reads the bits without breaking the aliasing
// rules.
float fast_invSqrt(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits = 0x5F3759DFu - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, 4);
    return y;
}

void normalizeVector(float& x, float& y) {
    const float sq = x * x + y * y;
    if (sq == 0) return;  // a repeated point has no direction
    const float k = fast_invSqrt(sq);
    x *= k;
    y *= k;
}

Vec2 normalizeVector(const Vec2& v) {
    Vec2 r = v;
    normalizeVector(r.x, r.y);
    return r;
}

namespace {

void push(std::vector<float>& positions, std::vector<float>& colors, const Vec2& p, const Color4F& c, float f) {
    positions.push_back(p.x);
    positions.push_back(p.y);
    colors.push_back(c.r * f);
    colors.push_back(c.g * f);
    colors.push_back(c.b * f);
    colors.push_back(c.a * f);
}

// (g, h) is the normalised (dy, dx), so (g, -h) is perpendicular to the line. For a line to the
// right, g = 0 and h = 1 put p[0] at y - outer and p[3] at y + outer.
LineEnds endsAt(const Vec2& p, float g, float h, float inner, float outer) {
    LineEnds e;
    e.p[0] = Vec2(p.x + g * outer, p.y - h * outer);
    e.p[1] = Vec2(p.x + g * inner, p.y - h * inner);
    e.p[2] = Vec2(p.x - g * inner, p.y + h * inner);
    e.p[3] = Vec2(p.x - g * outer, p.y + h * outer);
    return e;
}

// (g, h) = normalise(dy, dx) of the segment a -> b.
void direction(const Vec2& a, const Vec2& b, float& g, float& h) {
    g = b.y - a.y;
    h = b.x - a.x;
    normalizeVector(g, h);
}

const Color4F kClear(0, 0, 0, 0);

}  // namespace

void writeLineSegment(const LineEnds& s, const LineEnds& e, const Color4F& color, std::vector<float>& positions,
                      std::vector<float>& colors) {
    // Three strips of two triangles across the line. The order must match
    // PrimitiveLineGlowColorsPatern, which has a 0 exactly where point 0 or 3 stands here.
    const Vec2* order[18] = {&s.p[0], &s.p[1], &e.p[1], &e.p[1], &e.p[0], &s.p[0], &s.p[1], &s.p[2], &e.p[2],
                             &e.p[2], &e.p[1], &s.p[1], &s.p[3], &s.p[2], &e.p[2], &e.p[2], &e.p[3], &s.p[3]};
    for (int i = 0; i < 18; ++i) push(positions, colors, *order[i], color, PrimitiveLineGlowColorsPatern[i]);
}

int calculateLineData(float halfWidth, float glow, int first, int count, const Vec2* points, const Color4F& color,
                      std::vector<float>& positions, std::vector<float>& colors) {
    positions.clear();
    colors.clear();
    if (count < 2 || !points || first < 0) return 0;
    // The cuts drop fractions one after the other: halfWidth 2.7 and glow 1.5 give inner 2 and
    // outer 3.
    const float inner = float(int16_t(std::fabs(halfWidth)));
    const float outer = float(int16_t(inner + glow));
    const Vec2* p = points + first;
    positions.reserve(size_t(count - 1) * 36);
    colors.reserve(size_t(count - 1) * 72);
    float g, h;
    direction(p[0], p[1], g, h);
    LineEnds start = endsAt(p[0], g, h, inner, outer);
    for (int i = 0; i + 1 < count; ++i) {
        float eg, eh;
        direction(p[i], p[i + 1], eg, eh);
        // At a joint the two directions are added and normalised, so the cross line halves the
        // corner: right then up gives (0, 1) + (1, 0), about (0.7, 0.7). A repeated point adds
        // zero and leaves the other direction in charge.
        if (i + 2 < count) {
            float ng, nh;
            direction(p[i + 1], p[i + 2], ng, nh);
            eg += ng;
            eh += nh;
            normalizeVector(eg, eh);
        }
        const LineEnds end = endsAt(p[i + 1], eg, eh, inner, outer);
        writeLineSegment(start, end, color, positions, colors);
        // The next segment starts from these same four points, so no gap opens at the joint.
        start = end;
    }
    return 18 * (count - 1);
}

void drawArrays(const std::vector<float>& positions, const std::vector<float>& colors) {
    const size_t n = positions.size() / 2;
    if (n == 0 || colors.size() < n * 4) return;
    auto* gl = engine::GLStateCache::getInstance();
    // With a buffer bound, GL would take the two pointers below as offsets into it.
    gl->bindArrayBuffer(0);  // client memory
    gl->enableVertexAttribs(gl->enabledAttribs() | 3u);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions.data());
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, colors.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(n));
}

void drawLine(float halfWidth, float glow, int first, int count, const Vec2* points, const Color4F& color) {
    std::vector<float> positions, colors;
    if (calculateLineData(halfWidth, glow, first, count, points, color, positions, colors) > 0) {
        drawArrays(positions, colors);
    }
}

Vec2 getCirclePointByAngleAndRadius(float angle, float radius) {
    return Vec2(radius * std::cos(angle), -radius * std::sin(angle));
}

Vec2 getGlowPoint(const Vec2& a, const Vec2& b, float glow) {
    float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Guards the division below. With a = (0, 0), b = (3, 4) and glow 5, len is 5, k is 2 and the
    // result is (6, 8).
    if (len == 0) return b;
    const float k = (len + glow) / len;
    return Vec2(a.x + dx * k, a.y + dy * k);
}

void drawTrapezoidBasic(const Vec2 p[4], const Color4F c[4], std::vector<float>& positions, std::vector<float>& colors) {
    for (int i : {0, 1, 2, 1, 2, 3}) push(positions, colors, p[i], c[i], 1);
}

void calculateTrapezoidData(const Vec2 q[4], const Color4F& color, float glow, std::vector<float>& positions,
                            std::vector<float>& colors) {
    positions.clear();
    colors.clear();
    // Six core vertices, four bands of six and four corner triangles make 42 vertices.
    positions.reserve(84);
    colors.reserve(168);
    auto G = [&](int a, int b) { return getGlowPoint(q[a], q[b], glow); };
    const Color4F core[4] = {color, color, color, color};
    drawTrapezoidBasic(q, core, positions, colors);
    const Color4F band[4] = {color, kClear, color, kClear};
    // In strip order the edges are 0-1, 0-2, 1-3 and 2-3. A band runs along one of them and
    // reaches outwards by stretching the two edges that meet it: with q[0] = (0, 0), q[1] = (10,
    // 0) and glow 2, G(0, 1) is (12, 0).
    const Vec2 bands[4][4] = {{q[1], G(0, 1), q[3], G(2, 3)},
                              {q[0], G(1, 0), q[2], G(3, 2)},
                              {q[0], G(2, 0), q[1], G(3, 1)},
                              {q[2], G(0, 2), q[3], G(1, 3)}};
    for (const auto& b : bands) drawTrapezoidBasic(b, band, positions, colors);
    // These triangles fill the notch between two neighbouring bands, reusing the bands' outer
    // points.
    const Vec2 corners[4][3] = {{q[1], G(0, 1), G(3, 1)},
                                {q[3], G(2, 3), G(1, 3)},
                                {q[0], G(2, 0), G(1, 0)},
                                {q[2], G(3, 2), G(0, 2)}};
    for (const auto& c : corners) {
        push(positions, colors, c[0], color, 1);
        push(positions, colors, c[1], kClear, 1);
        push(positions, colors, c[2], kClear, 1);
    }
}

void calculateCircleData(const Vec2& centre, float radius, float glow, const Color4F& color,
                         std::vector<float>& positions, std::vector<float>& colors) {
    positions.clear();
    colors.clear();
    positions.reserve(360);
    colors.reserve(720);
    // A twentieth of a turn: 20 slices of nine vertices make 180. The pass with k = 0 just sets
    // the previous points.
    const float step = float(0.3141592653589793);
    float t = 0;
    Vec2 prevI, prevO;
    for (int k = 0; k <= 20; ++k) {
        const Vec2 i = centre + getCirclePointByAngleAndRadius(t, radius);
        const Vec2 o = centre + getCirclePointByAngleAndRadius(t, radius + glow);
        if (k > 0) {
            push(positions, colors, centre, color, 1);
            push(positions, colors, prevI, color, 1);
            push(positions, colors, i, color, 1);
            push(positions, colors, prevI, color, 1);
            push(positions, colors, prevO, kClear, 1);
            push(positions, colors, o, kClear, 1);
            push(positions, colors, o, kClear, 1);
            push(positions, colors, i, color, 1);
            push(positions, colors, prevI, color, 1);
        }
        prevI = i;
        prevO = o;
        t += step;
    }
    engine::logPrint(engine::LOG_DEBUG, "Primitives", "[CIRCLE] ver %lu", static_cast<unsigned long>(positions.size()));
    engine::logPrint(engine::LOG_DEBUG, "Primitives", "[CIRCLE] col %lu", static_cast<unsigned long>(colors.size()));
}

Trapezoid::Trapezoid(const Vec2 points[4], const Color4F& color, float glow) {
    calculateTrapezoidData(points, color, glow, m_positions, m_colors);
}

void Trapezoid::draw() const {
    if (!m_positions.empty() && !m_colors.empty()) drawArrays(m_positions, m_colors);
}

Circle::Circle(const Vec2& centre, float radius, float glow, const Color4F& color) {
    calculateCircleData(centre, radius, glow, color, m_positions, m_colors);
}

void Circle::draw() const { drawArrays(m_positions, m_colors); }

}  // namespace Primitives
}  // namespace vq
