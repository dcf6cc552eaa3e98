#pragma once
// The player's small vector and matrix library, shaped after the GL shading language. Matrices are
// column-major (element k of column c is float c * n + k), the layout of GL uniforms and of the
// matrix blocks of ".zir" files. Angles are in degrees.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ZIR {

struct vec2 {
    float x = 0, y = 0;
    vec2() = default;
    vec2(float x_, float y_) : x(x_), y(y_) {}
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};
struct vec3 {
    float x = 0, y = 0, z = 0;
    vec3() = default;
    vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};
struct vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    vec4() = default;
    vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};
static_assert(sizeof(vec2) == 8 && sizeof(vec3) == 12 && sizeof(vec4) == 16, "packed vectors");

// Compact vectors of ".zir" polygons.
struct sVec2 {
    int16_t x = 0, y = 0;
};
struct sVec4 {
    int16_t x = 0, y = 0, z = 0, w = 0;
};
static_assert(sizeof(sVec2) == 4, "packed sVec2");

// A byte colour, r g b a.
struct RGBA {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    RGBA() = default;
    RGBA(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const RGBA& o) const { return !(*this == o); }
};

#define ZIR_VEC_OPS(V, N)                                                                    \
    inline V operator+(V a, const V& b) { for (int i = 0; i < N; ++i) a[i] += b[i]; return a; } \
    inline V operator-(V a, const V& b) { for (int i = 0; i < N; ++i) a[i] -= b[i]; return a; } \
    inline V operator*(V a, const V& b) { for (int i = 0; i < N; ++i) a[i] *= b[i]; return a; } \
    inline V operator/(V a, const V& b) { for (int i = 0; i < N; ++i) a[i] /= b[i]; return a; } \
    inline V operator*(V a, float s) { for (int i = 0; i < N; ++i) a[i] *= s; return a; }       \
    inline V operator*(float s, V a) { return a * s; }                                          \
    inline V operator/(V a, float s) { for (int i = 0; i < N; ++i) a[i] /= s; return a; }       \
    inline V operator-(V a) { for (int i = 0; i < N; ++i) a[i] = -a[i]; return a; }             \
    inline V& operator+=(V& a, const V& b) { return a = a + b; }                                \
    inline V& operator-=(V& a, const V& b) { return a = a - b; }                                \
    inline V& operator*=(V& a, float s) { return a = a * s; }                                   \
    inline bool operator==(const V& a, const V& b) { for (int i = 0; i < N; ++i) if (a[i] != b[i]) return false; return true; } \
    inline bool operator!=(const V& a, const V& b) { return !(a == b); }
ZIR_VEC_OPS(vec2, 2)
ZIR_VEC_OPS(vec3, 3)
ZIR_VEC_OPS(vec4, 4)
#undef ZIR_VEC_OPS

template <int N> struct ColumnOf;
template <> struct ColumnOf<2> { using type = vec2; };
template <> struct ColumnOf<3> { using type = vec3; };
template <> struct ColumnOf<4> { using type = vec4; };

// N x N float matrix, column-major; default-constructed as the identity.
template <int N>
class Mat {
  public:
    using col_type = typename ColumnOf<N>::type;

    Mat() {
        for (int i = 0; i < N * N; ++i) m[i] = (i % (N + 1) == 0) ? 1.0f : 0.0f;
    }
    // N column vectors.
    template <typename... C, typename = std::enable_if_t<sizeof...(C) == N && (std::is_same_v<C, col_type> && ...)>>
    explicit Mat(const C&... cols) {
        const col_type list[N] = {cols...};
        for (int c = 0; c < N; ++c)
            for (int k = 0; k < N; ++k) m[c * N + k] = list[c][k];
    }
    // N * N floats, column after column.
    template <typename... F, typename = std::enable_if_t<sizeof...(F) == N * N && (std::is_arithmetic_v<F> && ...)>,
              typename = void>
    explicit Mat(F... f) : m{static_cast<float>(f)...} {}
    // From a flat array of N * N floats.
    static Mat fromArray(const float* f) {
        Mat r;
        for (int i = 0; i < N * N; ++i) r.m[i] = f[i];
        return r;
    }
    // A smaller matrix goes to the upper-left corner (the rest identity); a larger one gives its
    // upper-left corner.
    template <int M, typename = std::enable_if_t<M != N>>
    explicit Mat(const Mat<M>& o) : Mat() {
        const int n = M < N ? M : N;
        for (int c = 0; c < n; ++c)
            for (int k = 0; k < n; ++k) m[c * N + k] = o.m[c * M + k];
    }

    // Column i.
    col_type& operator[](int i) { return *reinterpret_cast<col_type*>(&m[i * N]); }
    const col_type& operator[](int i) const { return *reinterpret_cast<const col_type*>(&m[i * N]); }
    // Address of the first float (for GL uploads).
    float* operator&() { return m; }
    const float* operator&() const { return m; }
    bool operator==(const Mat& o) const {
        for (int i = 0; i < N * N; ++i)
            if (m[i] != o.m[i]) return false;
        return true;
    }

    float m[N * N];
};

using mat2 = Mat<2>;
using mat3 = Mat<3>;
using mat4 = Mat<4>;
static_assert(sizeof(mat4) == 64, "packed mat4");

// Product a * b (b applied first).
template <int N>
Mat<N> operator*(const Mat<N>& a, const Mat<N>& b) {
    Mat<N> r;
    for (int c = 0; c < N; ++c)
        for (int k = 0; k < N; ++k) {
            float s = 0;
            for (int i = 0; i < N; ++i) s += a.m[i * N + k] * b.m[c * N + i];
            r.m[c * N + k] = s;
        }
    return r;
}
template <int N>
typename Mat<N>::col_type operator*(const Mat<N>& a, const typename Mat<N>::col_type& v) {
    typename Mat<N>::col_type r;
    for (int k = 0; k < N; ++k) {
        float s = 0;
        for (int i = 0; i < N; ++i) s += a.m[i * N + k] * v[i];
        r[k] = s;
    }
    return r;
}
template <int N>
Mat<N> transpose(const Mat<N>& a) {
    Mat<N> r;
    for (int c = 0; c < N; ++c)
        for (int k = 0; k < N; ++k) r.m[c * N + k] = a.m[k * N + c];
    return r;
}

// Minors from a flat column-major array, by the indices of their elements.
float det2x2sub(const float* m, int i0, int i1, int i2, int i3);
float det3x3sub(const float* m, int i0, int i1, int i2, int i3, int i4, int i5, int i6, int i7, int i8);
// Adjugate over determinant; a singular matrix yields infinities or NaNs.
mat2 inverse(const mat2& a);
mat3 inverse(const mat3& a);
mat4 inverse(const mat4& a);

// 1 / sqrt(x) by the integer trick (0x5F3759DF) and one Newton step (about 0.2 % error).
float fast_invSqrt(float x);

float dot(const vec2& a, const vec2& b);
float dot(const vec3& a, const vec3& b);
float length2(const vec2& v);
float length2(const vec3& v);
float length(const vec2& v);
float length(const vec3& v);
vec2 mix(const vec2& a, const vec2& b, float t);
vec3 mix(const vec3& a, const vec3& b, float t);
// The zero vector is not special-cased.
vec2 normalize(const vec2& v);
vec3 normalize(const vec3& v);
vec2 reflect(const vec2& i, const vec2& n);
vec3 reflect(const vec3& i, const vec3& n);
// The zero vector when total internal reflection (k < 0).
vec2 refract(const vec2& i, const vec2& n, float eta);
vec3 refract(const vec3& i, const vec3& n, float eta);
vec3 cross(const vec3& a, const vec3& b);
// Rotates by `angle` degrees counter-clockwise.
vec2 rotate(const vec2& v, float angle);
// (-y, x).
vec2 perpen(const vec2& v);

mat4 ortho(float left, float right, float bottom, float top, float nearZ, float farZ);
mat4 perspective(float fovy, float aspect, float nearZ, float farZ);
mat4 look(const vec3& eye, const vec3& centre, const vec3& up);
mat4 rotate(float angle, const vec3& axis);
vec3 rotate(const vec3& point, float angle, const vec3& axis);
mat4 scale(float x, float y, float z);
mat4 translate(float x, float y, float z);

vec2 sVec2toVec2(const sVec2& v);
vec4 sVec4toVec4(const sVec4& v);
// Each component truncated toward zero, low 16 bits kept (non-finite values give 0).
sVec2 vec2tosVec2(const vec2& v);
sVec4 vec4tosVec4(const vec4& v);

// (a * r / 255, a * g / 255, a * b / 255, a), integer parts.
RGBA premultiply(const RGBA& c);

// Writes a level prefix (1 "ZIR - assert: ", 2 "ZIR - error: ", 3 "ZIR - warning: ", else "ZIR: "),
// the printf-formatted message (cut at 16,384 bytes) and a line break to standard output.
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ZIR
