/*
 * Provides the vector, size and rectangle arithmetic that engine code passes around by value. A
 * rectangle is a vector origin plus a size, and its edges are computed from those two on each
 * call, so changing a field leaves nothing else to update. Equality is exact on floats, apart from
 * one vector comparison that takes a tolerance. Input is not checked: negative sizes and zero
 * divisors go straight into the results.
 */
#pragma once
// Plain 2D value types in points (floats).

#include <cmath>

namespace engine {

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // Dividing by 0 gives infinity, or NaN for a component that is 0 itself, so the caller has to
    // rule it out.
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Exact comparison: two results of different arithmetic may differ in the last bit, for which
    // `fuzzyEquals` is the better test. A NaN component makes a vector unequal even to itself.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    void set(float x_, float y_) { x = x_; y = y_; }
    bool isZero() const { return x == 0 && y == 0; }
    bool equals(const Vec2& o) const { return *this == o; }
    // Equal within `epsilon` on each axis.
    bool fuzzyEquals(const Vec2& o, float epsilon) const {
        // The tolerance is a square, not a circle: with epsilon 0.5, (0, 0) equals (0.5, 0.5)
        // although they are about 0.71 apart.
        return std::fabs(x - o.x) <= epsilon && std::fabs(y - o.y) <= epsilon;
    }
    float length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root when only comparing; the limit must then be squared too, 25 for a
    // distance of 5.
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    float distanceSquared(const Vec2& o) const { return (*this - o).lengthSquared(); }
    float dot(const Vec2& o) const { return x * o.x + y * o.y; }
    // Positive when `o` lies counter-clockwise of this vector: (1, 0) with (0, 1) gives 1, the
    // other way round -1.
    float cross(const Vec2& o) const { return x * o.y - y * o.x; }
    // Angle of the vector in radians, from the x axis.
    float getAngle() const { return std::atan2(y, x); }
    // Unit vector in the same direction; the zero vector stays zero.
    Vec2 getNormalized() const {
        // Without the zero test a zero vector would become 0 / 0, which is NaN. (3, 4) has length
        // 5 and gives (0.6, 0.8).
        float l = length();
        return l == 0 ? Vec2() : Vec2(x / l, y / l);
    }
    void normalize() { *this = getNormalized(); }
    // A quarter turn counter-clockwise: (1, 0) becomes (0, 1).
    Vec2 getPerp() const { return {-y, x}; }
    Vec2 getMidpoint(const Vec2& o) const { return {(x + o.x) / 2, (y + o.y) / 2}; }
    // `t` is not clamped: from 0 to 8, t = 0.25 gives 2 and t = 1.5 overshoots to 12.
    Vec2 lerp(const Vec2& to, float t) const { return *this + (to - *this) * t; }
    // Rotated by `radians` counter-clockwise about the origin.
    Vec2 rotateByAngle(const Vec2& pivot, float radians) const {
        // Turns the offset from `pivot` and adds the pivot back: (2, 1) about (1, 1) by pi / 2 has
        // the offset (1, 0), which turns to (0, 1) and lands on (1, 2).
        float c = std::cos(radians), s = std::sin(radians);
        Vec2 d = *this - pivot;
        return pivot + Vec2(d.x * c - d.y * s, d.x * s + d.y * c);
    }

    // Only declared here, because Vec2 is still incomplete inside its own body; the values are in
    // Geometry.cpp.
    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};

inline constexpr Vec2 operator*(float s, const Vec2& v) { return v * s; }

using Point = Vec2;

struct Size {
    float width = 0, height = 0;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    // From a vector: x as width, y as height.
    explicit constexpr Size(const Vec2& v) : width(v.x), height(v.y) {}

    constexpr Size operator+(const Size& o) const { return {width + o.width, height + o.height}; }
    constexpr Size operator-(const Size& o) const { return {width - o.width, height - o.height}; }
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator/(float s) const { return {width / s, height / s}; }
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }
    // Explicit in both directions, so a size is not taken for a point without a cast.
    explicit constexpr operator Vec2() const { return {width, height}; }

    void setSize(float w, float h) { width = w; height = h; }
    bool equals(const Size& o) const { return *this == o; }

    static const Size ZERO;
};

struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    void setRect(float x, float y, float w, float h) { origin.set(x, y); size.setSize(w, h); }

    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width / 2; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height / 2; }
    float getMaxY() const { return origin.y + size.height; }

    // Origin and size both equal.
    bool equals(const Rect& o) const { return origin == o.origin && size == o.size; }
    bool operator==(const Rect& o) const { return equals(o); }
    bool operator!=(const Rect& o) const { return !equals(o); }

    // Inclusive of the lower-left edges, exclusive of the upper-right ones.
    bool containsPoint(const Vec2& p) const {
        // Half-open edges give a shared border to one neighbour: of the spans 0..10 and 10..20,
        // only the second holds x = 10. A rectangle of zero width or height holds no point.
        return p.x >= getMinX() && p.x < getMaxX() && p.y >= getMinY() && p.y < getMaxY();
    }
    // True when the two rectangles overlap or touch.
    bool intersectsRect(const Rect& r) const {
        // Tests for a gap on either axis and negates it. The strict `<` makes 0..10 and 10..20
        // intersect although they share only an edge.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    // Smallest rectangle holding both.
    Rect unionWithRect(const Rect& r) const {
        // An empty rectangle still counts: the union of `Rect::ZERO` and (5, 5, 1, 1) is (0, 0, 6,
        // 6), so a running union should start from its first real rectangle.
        float x0 = std::fmin(getMinX(), r.getMinX()), y0 = std::fmin(getMinY(), r.getMinY());
        float x1 = std::fmax(getMaxX(), r.getMaxX()), y1 = std::fmax(getMaxY(), r.getMaxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }

    static const Rect ZERO;
};

}  // namespace engine
