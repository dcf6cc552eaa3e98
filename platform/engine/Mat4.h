#pragma once
// 4x4 and 2D affine transforms.
//
// Mat4 stores 16 floats column-major (m[column * 4 + row]), acting on column vectors: a point p
// maps to M * p, and A * B applies B first.

#include "engine/Geometry.h"

namespace engine {

// 2D affine form: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1;
    float tx = 0, ty = 0;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(float a_, float b_, float c_, float d_, float tx_, float ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    Vec2 applyToPoint(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Applies the linear part only (no translation).
    Vec2 applyToVector(const Vec2& v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    // Axis-aligned box holding the transformed rectangle.
    Rect applyToRect(const Rect& r) const;
    // this applied after `first`: (this * first)(p) = this(first(p)).
    AffineTransform concat(const AffineTransform& first) const;
    float determinant() const { return a * d - b * c; }
    // The inverse; a singular transform (determinant 0) yields IDENTITY and `ok` false.
    AffineTransform inverted(bool* ok = nullptr) const;
    bool operator==(const AffineTransform& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
    bool operator!=(const AffineTransform& o) const { return !(*this == o); }

    static const AffineTransform IDENTITY;
};

struct Mat4 {
    float m[16];

    // Identity.
    Mat4();
    // Row-major argument order (as written on paper), stored column-major.
    Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
         float m32, float m33, float m34, float m41, float m42, float m43, float m44);
    // The 2D transform embedded in 3D (z untouched).
    explicit Mat4(const AffineTransform& t);

    static Mat4 createTranslation(float x, float y, float z = 0);
    static Mat4 createScale(float sx, float sy, float sz = 1);
    // Counter-clockwise about the z axis by `radians` (as seen with y up).
    static Mat4 createRotationZ(float radians);
    // Orthographic projection of the box onto the unit cube.
    static Mat4 createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear,
                                            float zFar);

    Mat4 operator*(const Mat4& o) const;
    Mat4& operator*=(const Mat4& o) { return *this = *this * o; }
    bool operator==(const Mat4& o) const;
    bool operator!=(const Mat4& o) const { return !(*this == o); }

    // The point (x, y, 0, 1) transformed; w is divided out when it is not 1.
    Vec2 transformPoint(const Vec2& p) const;
    // x, y, z in and out (w = 1).
    void transformPoint(float* x, float* y, float* z) const;
    // Linear part only (w = 0).
    Vec2 transformVector(const Vec2& v) const;

    float determinant() const;
    // False (and the matrix unchanged) when singular.
    bool inverse();
    // The inverse, or the identity when singular (`ok` reports which).
    Mat4 getInversed(bool* ok = nullptr) const;
    Mat4 getTransposed() const;
    bool isIdentity() const;
    void setIdentity();
    // The 2D part (x, y rows and columns plus translation).
    AffineTransform toAffine() const;

    static const Mat4 IDENTITY;
};

}  // namespace engine
