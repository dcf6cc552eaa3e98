/*
 * Does the player's vector, matrix and colour arithmetic, plus its console logging. Lengths,
 * normalised vectors and what is built on them rest on one approximate inverse square root, so
 * their results are slightly off. Matrix builders start from the identity that a new matrix holds
 * and overwrite the elements they need.
 */
#include "ZIRPlayer/Math.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ZIR {

namespace {
constexpr float PI = 3.1415927f;
double radians(float degrees) { return double(degrees) * double(PI) / 180.0; }

int16_t low16(float v) {
    if (!std::isfinite(v)) return 0;
    // Reducing modulo 65536 first keeps the value within int32_t, where the cast is defined. For
    // example 40000.7 becomes 40000 and wraps to -25536, while -70000 becomes -4464.
    double t = std::fmod(std::trunc(double(v)), 65536.0);
    int32_t i = int32_t(t);
    return int16_t(uint16_t(uint32_t(i) & 0xFFFFu));
}
}  // namespace

// Shifting the bits right halves the exponent, which gives a first guess that the last line
// refines. For x = 0 the result is finite, about 1.98e19, not infinity.
float fast_invSqrt(float x) {
    float half = 0.5f * x;
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits = 0x5F3759DFu - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, 4);
    return y * (1.5f - half * y * y);
}

float dot(const vec2& a, const vec2& b) { return a.x * b.x + a.y * b.y; }
float dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length2(const vec2& v) { return dot(v, v); }
float length2(const vec3& v) { return dot(v, v); }
// A zero vector gives about 5e-20 rather than 0, so do not compare the result with zero; length2
// is free of the approximation.
float length(const vec2& v) { return 1.0f / fast_invSqrt(length2(v)); }
float length(const vec3& v) { return 1.0f / fast_invSqrt(length2(v)); }
vec2 mix(const vec2& a, const vec2& b, float t) { return a * (1 - t) + b * t; }
vec3 mix(const vec3& a, const vec3& b, float t) { return a * (1 - t) + b * t; }
// The zero vector stays zero, since it is multiplied by a finite number.
vec2 normalize(const vec2& v) { return v * fast_invSqrt(length2(v)); }
vec3 normalize(const vec3& v) { return v * fast_invSqrt(length2(v)); }
vec2 reflect(const vec2& i, const vec2& n) { return i - n * (2 * dot(n, i)); }
vec3 reflect(const vec3& i, const vec3& n) { return i - n * (2 * dot(n, i)); }

// Expects unit vectors, with n facing against i. 1 / fast_invSqrt(k) stands for the square root of
// k, so negative k has to be turned away first.
template <typename V>
static V refractT(const V& i, const V& n, float eta) {
    float d = dot(n, i);
    float k = 1.0f - eta * eta * (1.0f - d * d);
    if (k < 0.0f) return V();
    return i * eta - n * (eta * d + 1.0f / fast_invSqrt(k));
}
vec2 refract(const vec2& i, const vec2& n, float eta) { return refractT(i, n, eta); }
vec3 refract(const vec3& i, const vec3& n, float eta) { return refractT(i, n, eta); }

vec3 cross(const vec3& a, const vec3& b) {
    return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

vec2 rotate(const vec2& v, float angle) {
    double r = radians(angle);
    float c = float(std::cos(r)), s = float(std::sin(r));
    return vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}
vec2 perpen(const vec2& v) { return vec2(-v.y, v.x); }

// Indices are given row by row, so column-major callers pass 0, 2, 1, 3 for a whole 2 x 2 matrix.
float det2x2sub(const float* m, int i0, int i1, int i2, int i3) { return m[i0] * m[i3] - m[i1] * m[i2]; }
float det3x3sub(const float* m, int i0, int i1, int i2, int i3, int i4, int i5, int i6, int i7, int i8) {
    return m[i0] * (m[i4] * m[i8] - m[i5] * m[i7]) - m[i1] * (m[i3] * m[i8] - m[i5] * m[i6]) +
           m[i2] * (m[i3] * m[i7] - m[i4] * m[i6]);
}

mat2 inverse(const mat2& a) {
    const float* m = a.m;
    float det = det2x2sub(m, 0, 2, 1, 3);
    return mat2(m[3] / det, -m[1] / det, -m[2] / det, m[0] / det);
}

mat3 inverse(const mat3& a) {
    const float* m = a.m;
    // Cofactor of element (row r, column c) from the 2 x 2 minor without that row and column.
    mat3 r;
    float det = 0;
    float cof[9];
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) {
            // cs and rs list the columns and rows that remain. For c = 1 and row = 0 they are {0,
            // 2} and {1, 2}, so the minor is m[1] * m[8] - m[7] * m[2], and its sign is flipped.
            int cs[2], rs[2], ci = 0, ri = 0;
            for (int k = 0; k < 3; ++k) {
                if (k != c) cs[ci++] = k;
                if (k != row) rs[ri++] = k;
            }
            float minor = det2x2sub(m, cs[0] * 3 + rs[0], cs[1] * 3 + rs[0], cs[0] * 3 + rs[1], cs[1] * 3 + rs[1]);
            cof[c * 3 + row] = ((c + row) % 2 ? -1.0f : 1.0f) * minor;
        }
    for (int c = 0; c < 3; ++c) det += m[c * 3] * cof[c * 3];
    // inverse = adjugate / det, adjugate = transpose of the cofactor matrix.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r.m[c * 3 + row] = cof[row * 3 + c] / det;
    return r;
}

mat4 inverse(const mat4& a) {
    const float* m = a.m;
    float cof[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            int cs[3], rs[3], ci = 0, ri = 0;
            for (int k = 0; k < 4; ++k) {
                if (k != c) cs[ci++] = k;
                if (k != row) rs[ri++] = k;
            }
            // Minor as rows rs x columns cs, listed row by row for det3x3sub.
            float minor = det3x3sub(m, cs[0] * 4 + rs[0], cs[1] * 4 + rs[0], cs[2] * 4 + rs[0], cs[0] * 4 + rs[1],
                                    cs[1] * 4 + rs[1], cs[2] * 4 + rs[1], cs[0] * 4 + rs[2], cs[1] * 4 + rs[2],
                                    cs[2] * 4 + rs[2]);
            cof[c * 4 + row] = ((c + row) % 2 ? -1.0f : 1.0f) * minor;
        }
    // Expands along row 0, reusing the cofactors already computed.
    float det = 0;
    for (int c = 0; c < 4; ++c) det += m[c * 4] * cof[c * 4];
    mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.m[c * 4 + row] = cof[row * 4 + c] / det;
    return r;
}

// Maps left and right to -1 and 1: with 0 and 200, m[0] is 0.01 and m[12] is -1, so x = 200 gives
// 1. Equal opposite bounds divide by zero.
mat4 ortho(float left, float right, float bottom, float top, float nearZ, float farZ) {
    mat4 r;
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -2.0f / (farZ - nearZ);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(farZ + nearZ) / (farZ - nearZ);
    return r;
}

mat4 perspective(float fovy, float aspect, float nearZ, float farZ) {
    // Dividing by 360 converts to radians and halves the angle at once; 90 degrees gives f = 1.
    float f = float(1.0 / std::tan(double(fovy) * double(PI) / 360.0));
    mat4 r;
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (nearZ + farZ) / (nearZ - farZ);
    // Puts -z into w for the perspective division, which is also why m[15] must lose the
    // identity's 1.
    r.m[11] = -1.0f;
    r.m[14] = 2.0f * nearZ * farZ / (nearZ - farZ);
    r.m[15] = 0.0f;
    return r;
}

mat4 look(const vec3& eye, const vec3& centre, const vec3& up) {
    // z points from the target back to the eye, so the view looks along -z. If up is parallel to
    // it, the cross product vanishes and x and y become zero.
    vec3 z = normalize(eye - centre);
    vec3 x = normalize(cross(up, z));
    vec3 y = cross(z, x);
    mat4 r;
    // Rows of the upper 3 x 3 are x, y and z.
    for (int c = 0; c < 3; ++c) {
        r.m[c * 4 + 0] = x[c];
        r.m[c * 4 + 1] = y[c];
        r.m[c * 4 + 2] = z[c];
    }
    r.m[12] = -dot(x, eye);
    r.m[13] = -dot(y, eye);
    r.m[14] = -dot(z, eye);
    return r;
}

// Right-handed: 90 degrees about z turns x into y. The axis may have any length but zero.
mat4 rotate(float angle, const vec3& axisIn) {
    vec3 a = normalize(axisIn);
    double rad = radians(angle);
    float c = float(std::cos(rad)), s = float(std::sin(rad)), t = 1.0f - c;
    mat4 r;
    r.m[0] = t * a.x * a.x + c;
    r.m[1] = t * a.x * a.y + a.z * s;
    r.m[2] = t * a.x * a.z - a.y * s;
    r.m[4] = t * a.x * a.y - a.z * s;
    r.m[5] = t * a.y * a.y + c;
    r.m[6] = t * a.y * a.z + a.x * s;
    r.m[8] = t * a.x * a.z + a.y * s;
    r.m[9] = t * a.y * a.z - a.x * s;
    r.m[10] = t * a.z * a.z + c;
    return r;
}

vec3 rotate(const vec3& point, float angle, const vec3& axis) {
    vec4 p = rotate(angle, axis) * vec4(point.x, point.y, point.z, 1.0f);
    return vec3(p.x, p.y, p.z);
}

mat4 scale(float x, float y, float z) {
    mat4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

mat4 translate(float x, float y, float z) {
    mat4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

vec2 sVec2toVec2(const sVec2& v) { return vec2(v.x, v.y); }
vec4 sVec4toVec4(const sVec4& v) { return vec4(v.x, v.y, v.z, v.w); }
sVec2 vec2tosVec2(const vec2& v) { return sVec2{low16(v.x), low16(v.y)}; }
sVec4 vec4tosVec4(const vec4& v) { return sVec4{low16(v.x), low16(v.y), low16(v.z), low16(v.w)}; }

RGBA premultiply(const RGBA& c) {
    // Truncates: a = 128 and v = 200 give 25600 / 255 = 100.39, stored as 100. With a = 255 the
    // colour is unchanged.
    auto ch = [&](uint8_t v) { return uint8_t(double(int(c.a) * int(v)) / 255.0); };
    return RGBA(ch(c.r), ch(c.g), ch(c.b), c.a);
}

void Log(int level, const char* format, ...) {
    const char* prefix = level == 1 ? "ZIR - assert: " : level == 2 ? "ZIR - error: " : level == 3 ? "ZIR - warning: " : "ZIR: ";
    char buffer[16384];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 16,383 characters and a terminator. The result goes out through
    // fputs, so percent signs in it are not interpreted a second time.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fputs(prefix, stdout);
    std::fputs(buffer, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace ZIR
