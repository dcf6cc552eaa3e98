// The player's vector and matrix library.
#include <gtest/gtest.h>

#include "ZIRPlayer/Math.h"

using namespace ZIR;

namespace {

// Checks the vector and matrix functions, colour premultiplication and the log against results
// worked out by hand. Vectors are compared component by component within a tolerance, which is
// wider wherever a length or a normalised axis passes through the approximate inverse square root.
// Exact comparison is kept for results that involve no such step.
void expectNear(const vec4& a, const vec4& b, float eps = 1e-5f) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

TEST(Math, OrthoOfTheAnimationsProjection) {
    // Depth is mapped linearly: z = 0 goes to -1 and z = 16581375 to +1.
    const mat4 m = ortho(0, 200, 0, 100, 0, -16581375);
    expectNear(m * vec4(200, 100, 0, 1), vec4(1, 1, -1, 1));
    expectNear(m * vec4(0, 0, 0, 1), vec4(-1, -1, -1, 1));
    // The far plane (depth -16581375 in view space is +16581375 along z) maps to +1.
    expectNear(m * vec4(100, 50, 16581375, 1), vec4(0, 0, 1, 1), 1e-4f);
}

TEST(Math, LengthsCarryTheFastInverseSquareRootError) {
    const float l = length(vec2(3, 4));
    EXPECT_NEAR(l, 5.0f, 5.0f * 0.002f);
    // The result must not be exactly 5: this pins the approximation, so replacing it with an exact
    // square root fails here.
    EXPECT_NE(l, 5.0f);
    EXPECT_NEAR(length(normalize(vec3(1, 2, 3))), 1.0f, 0.004f);
}

TEST(Math, CompactVectorConversionsTruncateAndWrap) {
    // Fractions are cut towards zero, so -1.7 gives -1. Values beyond 16 bits wrap: 40000 - 65536
    // = -25536.
    const sVec2 s = vec2tosVec2(vec2(-1.7f, 40000.0f));
    EXPECT_EQ(s.x, -1);
    EXPECT_EQ(s.y, -25536);
    // 65541 wraps to 5 and infinity becomes 0. The result for 1e30 in x is not checked.
    const sVec4 q = vec4tosVec4(vec4(1e30f, -0.9f, 65536.0f + 5, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 5);
    EXPECT_EQ(q.w, 0);
    EXPECT_EQ(sVec2toVec2(sVec2{-3, 7}), vec2(-3, 7));
}

TEST(Math, RefractBeyondTheCriticalAngleIsZero) {
    // With the ratio 1.5 the term under the root is about 1 - 2.25 * (1 - 0.0025) = -1.24. It is
    // negative, so there is no refracted ray.
    EXPECT_EQ(refract(normalize(vec2(1, -0.05f)), vec2(0, 1), 1.5f), vec2(0, 0));
    const vec2 straight = refract(vec2(0, -1), vec2(0, 1), 1.0f);
    EXPECT_NEAR(straight.x, 0, 1e-3f);
    EXPECT_NEAR(straight.y, -1, 4e-3f);  // sqrt through the fast inverse
    EXPECT_EQ(reflect(vec2(1, -1), vec2(0, 1)), vec2(1, 1));
}

TEST(Math, MatrixLayoutProductsAndInverses) {
    const mat4 t = translate(1, 2, 3);
    // Matrices are stored column by column, which puts the translation in elements 12 to 14.
    EXPECT_EQ(t.m[12], 1);
    EXPECT_EQ(t.m[13], 2);
    EXPECT_EQ(t.m[14], 3);
    // b is applied first: scale, then translate.
    expectNear((t * scale(2, 2, 2)) * vec4(1, 1, 1, 1), vec4(3, 4, 5, 1));
    // The axis is normalised through the fast inverse square root, hence the tolerance.
    const mat4 r = rotate(90, vec3(0, 0, 2));
    expectNear(r * vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), 4e-3f);
    const mat4 any = t * r * scale(2, 3, 4);
    const mat4 id = any * inverse(any);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(id.m[i], mat4().m[i], 1e-5f);
    const mat3 m3(2.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 3.0f);
    const mat3 id3 = m3 * inverse(m3);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(id3.m[i], mat3().m[i], 1e-5f);
    // The two vectors are columns, so the first row is 1, 3, as the transpose below confirms.
    const mat2 m2(vec2(1, 2), vec2(3, 4));
    const mat2 id2 = inverse(m2) * m2;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(id2.m[i], mat2().m[i], 1e-5f);
    EXPECT_EQ(transpose(m2)[0], vec2(1, 3));
    // Corners of a larger and a smaller matrix.
    EXPECT_EQ(mat4(m2).m[4], 3);
    EXPECT_EQ(mat4(m2).m[15], 1);
    EXPECT_EQ(mat2(any).m[0], any.m[0]);
    EXPECT_EQ(mat2(any).m[2], any.m[4]);
    EXPECT_EQ(vec2(rotate(vec3(1, 0, 0), 90, vec3(0, 0, 1)).x, 0).x, rotate(vec3(1, 0, 0), 90, vec3(0, 0, 1)).x);
}

TEST(Math, LookAtAndPerspective) {
    const mat4 v = look(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0));
    // Seen from (0, 0, 5), the origin lies five units ahead, and ahead is negative z in view
    // space.
    expectNear(v * vec4(0, 0, 0, 1), vec4(0, 0, -5, 1), 0.02f);
    const mat4 p = perspective(90, 2, 1, 10);
    // Half of 90 degrees has the tangent 1, so the vertical scale is 1 and the horizontal one is
    // divided by the aspect ratio 2.
    EXPECT_NEAR(p.m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p.m[5], 1.0f, 1e-6f);
    EXPECT_EQ(p.m[11], -1);
    EXPECT_EQ(p.m[15], 0);
}

TEST(Math, PremultiplyTakesIntegerParts) {
    // 200 * 128 / 255 is 100.39, and the fraction is dropped, not rounded.
    EXPECT_EQ(premultiply(RGBA(200, 100, 50, 128)), RGBA(100, 50, 25, 128));
    EXPECT_EQ(premultiply(RGBA(255, 255, 255, 255)), RGBA(255, 255, 255, 255));
    EXPECT_EQ(premultiply(RGBA(255, 1, 0, 0)), RGBA(0, 0, 0, 0));
}

TEST(Math, LogWritesPrefixMessageAndLineBreak) {
    struct Case {
        int level;
        const char* expected;
    };
    // Level 7 has no label of its own and gets the plain prefix.
    for (const Case& c : {Case{1, "ZIR - assert: x 3\n"}, Case{2, "ZIR - error: x 3\n"}, Case{3, "ZIR - warning: x 3\n"},
                          Case{7, "ZIR: x 3\n"}}) {
        testing::internal::CaptureStdout();
        Log(c.level, "x %d", 3);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
    }
    testing::internal::CaptureStdout();
    // The message is cut to 16383 characters; the prefix and the line break are not counted in
    // that limit.
    Log(2, "%s", std::string(20000, 'a').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), std::string("ZIR - error: ").size() + 16383 + 1);
}

}  // namespace
