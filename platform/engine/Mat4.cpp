/*
 * Does the arithmetic of 2D affine transforms and 4x4 float matrices. A Mat4 is stored column by
 * column: row r, column c is m[c * 4 + r], with the translation in m[12] to m[14]. Points are
 * columns on the right, so in a product the right-hand matrix acts first, and concat follows the
 * same order. Both kinds of inversion reject a determinant that is zero or not finite.
 */
#include "engine/Mat4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

const AffineTransform AffineTransform::IDENTITY{};
const Mat4 Mat4::IDENTITY{};

Rect AffineTransform::applyToRect(const Rect& r) const {
    // Rotation or mirroring can make any corner the extreme one, so all four are transformed and
    // the box around them is taken. A quarter turn (a=0, b=1, c=-1, d=0) turns the rectangle at
    // 0,0 of size 2x1 into one at -1,0 of size 1x2.
    Vec2 p[4] = {applyToPoint({r.getMinX(), r.getMinY()}), applyToPoint({r.getMaxX(), r.getMinY()}),
                 applyToPoint({r.getMinX(), r.getMaxY()}), applyToPoint({r.getMaxX(), r.getMaxY()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Vec2& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::concat(const AffineTransform& f) const {
    // The result applies f first and this transform second. If this scales by 2 and f moves by 5
    // in x, the combined tx is 2 * 5 = 10.
    return {a * f.a + c * f.b, b * f.a + d * f.b,        a * f.c + c * f.d,
            b * f.c + d * f.d, a * f.tx + c * f.ty + tx, b * f.tx + d * f.ty + ty};
}

AffineTransform AffineTransform::inverted(bool* ok) const {
    float det = determinant();
    // The finite test also catches NaN and overflow, which a comparison with 0 lets through.
    if (det == 0 || !std::isfinite(det)) {
        if (ok) *ok = false;
        return IDENTITY;
    }
    float inv = 1.0f / det;
    // The translation is the old one sent through the inverted linear part and negated. With a = d
    // = 2 and tx = 10, det is 4, the new a is 0.5 and the new tx is -20 / 4 = -5, so 3 goes to 16
    // and back to 3.
    AffineTransform r(d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv);
    if (ok) *ok = true;
    return r;
}

Mat4::Mat4() {
    setIdentity();
}

Mat4::Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
           float m32, float m33, float m34, float m41, float m42, float m43, float m44) {
    // Arguments are read row by row as written on paper, while storage is by column, so the loop
    // transposes: m12, second in the list, lands in m[4].
    const float rows[16] = {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[c * 4 + r] = rows[r * 4 + c];
}

Mat4::Mat4(const AffineTransform& t) {
    setIdentity();
    // The linear part fills the upper left 2x2 block and the translation the last column; z and w
    // stay as in the identity.
    m[0] = t.a;
    m[1] = t.b;
    m[4] = t.c;
    m[5] = t.d;
    m[12] = t.tx;
    m[13] = t.ty;
}

void Mat4::setIdentity() {
    std::memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = m[15] = 1;
}

bool Mat4::isIdentity() const {
    // The comparison is exact, without tolerance, so a matrix that has picked up rounding error is
    // not the identity, and one holding NaN equals nothing, itself included.
    return *this == IDENTITY;
}

Mat4 Mat4::createTranslation(float x, float y, float z) {
    Mat4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Mat4 Mat4::createScale(float sx, float sy, float sz) {
    Mat4 r;
    r.m[0] = sx;
    r.m[5] = sy;
    r.m[10] = sz;
    return r;
}

Mat4 Mat4::createRotationZ(float radians) {
    Mat4 r;
    float c = std::cos(radians), s = std::sin(radians);
    // Positive angles turn from +x towards +y: a quarter turn sends (1, 0) to about (0, 1).
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

Mat4 Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear,
                                       float zFar) {
    Mat4 r;
    // Maps the box to -1..1 on each axis, looking down negative z: z = -zNear goes to -1 and z =
    // -zFar to 1. For left 0 and right 800, m[0] is 0.0025 and m[12] is -1, so x = 400 lands on 0.
    // The two bounds of each pair must differ, or the division is by zero.
    r.m[0] = 2 / (right - left);
    r.m[5] = 2 / (top - bottom);
    r.m[10] = 2 / (zNear - zFar);
    r.m[12] = (left + right) / (left - right);
    r.m[13] = (top + bottom) / (bottom - top);
    r.m[14] = (zNear + zFar) / (zNear - zFar);
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // Multiplies a row of this matrix by a column of o. The sums go into a separate
            // result, so both operands may be the same matrix.
            for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * o.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

bool Mat4::operator==(const Mat4& o) const {
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i]) return false;
    return true;
}

Vec2 Mat4::transformPoint(const Vec2& p) const {
    float x = m[0] * p.x + m[4] * p.y + m[12];
    float y = m[1] * p.x + m[5] * p.y + m[13];
    float w = m[3] * p.x + m[7] * p.y + m[15];
    // The point is taken at z = 0. The perspective divide is skipped for w = 1, where it changes
    // nothing, and for w = 0, where it would give infinities; then x and y are returned undivided.
    if (w != 1 && w != 0) return {x / w, y / w};
    return {x, y};
}

void Mat4::transformPoint(float* x, float* y, float* z) const {
    // The inputs are copied first because the outputs overwrite them while later rows still need
    // the old values. Unlike the Vec2 overload, this one has no divide by w.
    float ix = *x, iy = *y, iz = *z;
    *x = m[0] * ix + m[4] * iy + m[8] * iz + m[12];
    *y = m[1] * ix + m[5] * iy + m[9] * iz + m[13];
    *z = m[2] * ix + m[6] * iy + m[10] * iz + m[14];
}

Vec2 Mat4::transformVector(const Vec2& v) const {
    // Leaves out m[12] and m[13], so directions and offsets are turned and scaled but not moved.
    return {m[0] * v.x + m[4] * v.y, m[1] * v.x + m[5] * v.y};
}

namespace {
// Cofactor expansion of the 4x4 inverse; returns the determinant.
float invert4(const float* a, float* out) {
    // Holds the cofactors already transposed, so dividing them by the determinant is all that
    // remains.
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses four of the cofactors, each multiplied by its element of the first column, so the
    // determinant needs no separate expansion.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // out is filled only when the determinant is usable. A null out asks for the determinant
    // alone.
    if (out && det != 0 && std::isfinite(det)) {
        float s = 1.0f / det;
        for (int i = 0; i < 16; ++i) out[i] = inv[i] * s;
    }
    return det;
}
}  // namespace

float Mat4::determinant() const {
    return invert4(m, nullptr);
}

bool Mat4::inverse() {
    float out[16];
    float det = invert4(m, out);
    // Repeats the condition under which invert4 fills out. Otherwise out is uninitialised, and
    // returning here keeps it from being copied and leaves the matrix as it was.
    if (det == 0 || !std::isfinite(det)) return false;
    std::memcpy(m, out, sizeof(m));
    return true;
}

Mat4 Mat4::getInversed(bool* ok) const {
    Mat4 r = *this;
    bool good = r.inverse();
    // A failed inverse() leaves the copy equal to the source, so it is reset to the identity,
    // matching what AffineTransform::inverted returns on failure.
    if (!good) r.setIdentity();
    if (ok) *ok = good;
    return r;
}

Mat4 Mat4::getTransposed() const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.m[c * 4 + row] = m[row * 4 + c];
    return r;
}

AffineTransform Mat4::toAffine() const {
    // Picks the same six slots that the AffineTransform constructor fills, so that round trip is
    // exact. Any z or perspective terms of a general matrix are dropped.
    return {m[0], m[1], m[4], m[5], m[12], m[13]};
}

}  // namespace engine
