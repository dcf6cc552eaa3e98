// ".tri" decoding (counts cross-checked, damaged files refused) and the shape geometry: inside
// test, segment crossings on the scaled shape, intersection helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects/TriSprite.h"
#include "tools/triwriter/TriWriter.h"

using MathOperations::XY;

namespace {

// Exercises shape decoding and geometry on the CPU, without a window or GL. Shapes are described
// with triwriter, turned into bytes and parsed back, so a test can damage a single field and
// expect a refusal. Parsed data keeps file coordinates with y down; the shape queries apply scale
// and position and flip y, and so are given points in parent space. The helper functions for
// polygons, orientation, line crossings and square roots are also tested directly on small
// hand-made inputs.
std::vector<uint8_t> bytesOf(const triwriter::Shape& s) { return triwriter::write(s); }

// Scale defaults to 1, where the band is 2 file units wide; the error text is optional.
bool parse(const std::vector<uint8_t>& b, TriData& d, std::string* error = nullptr, float scale = 1) {
    return parseTriData(b.data(), b.size(), scale, d, error);
}

triwriter::Texture rgba(int w, int h) {
    triwriter::Texture t;
    t.width = w;
    t.height = h;
    t.channels = 4;
    // The pixel count has to equal width * height * 4, or the parser refuses the block; the damage
    // cases below break just this match.
    t.pixels.assign(size_t(w * h * 4), 200);
    return t;
}

}  // namespace

TEST(TriParse, OutlineBandAddsSixVerticesPerEdgeWithoutTheClosingOne) {
    // 5 outline points (the rectangle closed back to its first corner): 4 edges get a band.
    triwriter::Shape s = triwriter::rectangle(0, 0, 100, 50);
    TriData d;
    ASSERT_TRUE(parse(bytesOf(s), d));
    EXPECT_EQ(d.outline.size(), 5u);
    // Six vertices fill the rectangle itself, and the four edges add six each, 30 in all.
    EXPECT_EQ(d.vertexCount, 6 + 6 * 4);
    EXPECT_EQ(d.positions.size(), size_t(d.vertexCount) * 2);
    EXPECT_EQ(d.styles.size(), size_t(d.vertexCount) * 4);
    // Band of edge 0 -> 1 ((0,0) to (100,0)): outer vertices sit 2 units off the edge, edge factor 1.
    const size_t first = 6;
    // Positions take two floats per vertex and styles four, hence the factors 2 and 4. Style slots
    // 0 and 1 hold the place in the texture, 2 the gradient position and 3 the edge factor.
    EXPECT_FLOAT_EQ(d.positions[2 * first], 100);
    EXPECT_FLOAT_EQ(d.styles[4 * first + 3], 0);
    EXPECT_NEAR(std::fabs(d.positions[2 * (first + 1) + 1]), 2.0f, 0.01f);
    EXPECT_FLOAT_EQ(d.styles[4 * (first + 1) + 3], 1);
    // The box comes from the outline alone; with the band it would reach 102 and 52.
    EXPECT_FLOAT_EQ(d.boxMax.x, 100);
    EXPECT_FLOAT_EQ(d.boxMax.y, 50);
}

TEST(TriParse, BandIsTwoUnitsAfterScaling) {
    triwriter::Shape s = triwriter::rectangle(0, 0, 100, 50);
    TriData d;
    ASSERT_TRUE(parse(bytesOf(s), d, nullptr, 4));
    // Vertex 7 is the first outer one. The band is stored as 2 / 4 = 0.5 file units, which drawing
    // at scale 4 brings back to 2.
    EXPECT_NEAR(std::fabs(d.positions[2 * 7 + 1]), 0.5f, 0.01f);
}

TEST(TriParse, GradientPositionOfBandVertices) {
    triwriter::Shape s = triwriter::rectangle(0, 0, 100, 50);
    s.angle = 0.5f;
    s.offset = 3;
    s.length = 10;
    TriData d;
    ASSERT_TRUE(parse(bytesOf(s), d));
    const size_t v = 6;  // first band vertex: (100, 0)
    // The vertex has y = 0, so only the cosine term counts: (3 + 87.76) / 10 is about 9.08. The
    // value is stored unclamped, beyond 1.
    EXPECT_NEAR(d.styles[4 * v + 2], (3 + 100 * std::cos(0.5f)) / 10, 1e-4);
    EXPECT_NEAR(d.styles[4 * v + 0], (100 - s.left) / s.width, 1e-5);
    EXPECT_NEAR(d.styles[4 * v + 1], (s.top - 0) / s.height, 1e-5);
}

TEST(TriParse, TextureBlocks) {
    triwriter::Shape s = triwriter::rectangle(0, 0, 10, 10);
    s.texture2 = rgba(2, 3);
    TriData d;
    ASSERT_TRUE(parse(bytesOf(s), d));
    EXPECT_TRUE(d.texture1.pixels.empty());  // byte count 0: none
    EXPECT_EQ(d.texture2.width, 2);
    EXPECT_EQ(d.texture2.height, 3);
    EXPECT_EQ(d.texture2.channels, 4);
    // Channels other than 4 mean RGB.
    s.texture2.channels = 7;
    // Three bytes per pixel, 18 in all: the size check has to use the corrected channel count, not
    // the 7 in the file.
    s.texture2.pixels.assign(2 * 3 * 3, 1);
    ASSERT_TRUE(parse(bytesOf(s), d));
    EXPECT_EQ(d.texture2.channels, 3);
}

TEST(TriParse, DamagedFilesFailCleanly) {
    struct Case {
        const char* name;
        void (*damage)(triwriter::Shape&);
    };
    // Each case breaks one rule. An outline point is 8 bytes and a style 16, so 12 and 8 fail as
    // partial entries. The huge counts are multiples of 8, so only a check against the file's
    // length can refuse them. A 4 x 4 RGBA texture needs 64 bytes, so 60 and 65 are both wrong.
    const Case cases[] = {
        {"outline count not a multiple of 8", [](triwriter::Shape& s) { s.outlineBytes = 12; }},
        {"outline count beyond the end", [](triwriter::Shape& s) { s.outlineBytes = 0x7FFFFFF8; }},
        {"no outline point", [](triwriter::Shape& s) { s.outline.clear(); }},
        {"position count beyond the end", [](triwriter::Shape& s) { s.positionBytes = 0xFFFFFFF8u; }},
        {"style count against positions", [](triwriter::Shape& s) { s.styles.resize(s.styles.size() - 4); }},
        {"style count not a multiple of 16", [](triwriter::Shape& s) { s.styleBytes = 8; }},
        {"texture bytes against size", [](triwriter::Shape& s) { s.texture1 = rgba(4, 4); s.texture1.pixels.resize(60); }},
        {"texture bytes more than size", [](triwriter::Shape& s) { s.texture1 = rgba(4, 4); s.texture1.byteCount = 65; }},
        {"texture width zero", [](triwriter::Shape& s) { s.texture1 = rgba(4, 4); s.texture1.width = 0; }},
        {"texture negative height", [](triwriter::Shape& s) { s.texture2 = rgba(4, 4); s.texture2.height = -4; }},
        {"texture overflowing size", [](triwriter::Shape& s) {
             s.texture2 = rgba(1, 1);
             // 65536 * 65536 * 4 is 2^34, which wraps to 0 in 32 bits, so the size has to be
             // worked out in a wider type or bounded first.
             s.texture2.width = 0x10000;
             s.texture2.height = 0x10000;
         }},
        {"texture bytes beyond the end", [](triwriter::Shape& s) {
             s.texture2 = rgba(4, 4);
             s.texture2.pixels.resize(10);
             // The claimed 64 bytes agree with 4 x 4 x 4, so only the missing data, 10 bytes
             // present, gives the damage away.
             s.texture2.byteCount = 64;
         }},
    };
    for (const Case& c : cases) {
        // A fresh shape for each case keeps one damage from hiding another.
        triwriter::Shape s = triwriter::rectangle(0, 0, 10, 10);
        c.damage(s);
        TriData d;
        std::string error;
        EXPECT_FALSE(parse(bytesOf(s), d, &error)) << c.name;
        // A refusal has to come with a message, not just a false result.
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(TriParse, EveryTruncationFailsCleanly) {
    triwriter::Shape s = triwriter::rectangle(0, 0, 10, 10);
    s.texture1 = rgba(2, 2);
    s.texture2 = rgba(1, 2);
    const std::vector<uint8_t> full = bytesOf(s);
    TriData d;
    // The whole file must parse first; otherwise the failures below would prove nothing about
    // truncation.
    ASSERT_TRUE(parse(full, d));
    // Starts at 0, so an empty buffer, whose data pointer may be null, is covered too.
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        EXPECT_FALSE(parse(cut, d)) << "cut at " << n;
    }
}

TEST(TriParse, ScaleMustBePositive) {
    TriData d;
    // The band width is 2 divided by the scale, so 0 has no usable result and must be refused.
    EXPECT_FALSE(parse(bytesOf(triwriter::rectangle(0, 0, 10, 10)), d, nullptr, 0));
}

TEST(TriGeometry, PointOnAnEdgeCountsAsInside) {
    const XY square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(isInsidePolygon(square, 4, XY{5, 5}));
    EXPECT_TRUE(isInsidePolygon(square, 4, XY{10, 5}));
    EXPECT_TRUE(isInsidePolygon(square, 4, XY{5, 0}));
    EXPECT_FALSE(isInsidePolygon(square, 4, XY{15, 5}));
    // Two points enclose no area, so the answer is false whatever the point.
    EXPECT_FALSE(isInsidePolygon(square, 2, XY{5, 5}));
}

TEST(TriGeometry, OrientationTruncatesTowardsZero) {
    // The cross product here has magnitude 10 * 0.05 = 0.5, which truncates to 0 and counts as
    // collinear. An offset of 5 gives 50 and keeps its side.
    EXPECT_EQ(orientation(XY{0, 0}, XY{10, 0}, XY{20, 0.05f}), 0);
    EXPECT_NE(orientation(XY{0, 0}, XY{10, 0}, XY{20, 5}), 0);
    EXPECT_NE(orientation(XY{0, 0}, XY{10, 0}, XY{20, 5}), orientation(XY{0, 0}, XY{10, 0}, XY{20, -5}));
}

TEST(TriGeometry, ParallelSegmentsGiveTheNoIntersectionMarker) {
    const XY r = MathOperations::getLineIntersection(XY{0, 0}, XY{10, 0}, XY{0, 5}, XY{10, 5});
    // The marker is the smallest normal float, compared exactly. It differs from 0, so a true
    // crossing at the origin can be told apart from none.
    EXPECT_EQ(r.x, 1.1754944e-38f);
    EXPECT_EQ(r.y, 1.1754944e-38f);
    const XY hit = MathOperations::getLineIntersection(XY{0, 0}, XY{10, 10}, XY{0, 10}, XY{10, 0});
    EXPECT_FLOAT_EQ(hit.x, 5);
    EXPECT_FLOAT_EQ(hit.y, 5);
    // Lines that meet outside a segment do not count.
    const XY outside = MathOperations::getLineIntersection(XY{0, 0}, XY{1, 1}, XY{0, 10}, XY{10, 0});
    // The two lines would meet at (5, 5), but the first segment ends at (1, 1).
    EXPECT_EQ(outside.x, MathOperations::NO_INTERSECTION);
}

TEST(TriGeometry, InverseSquareRoots) {
    EXPECT_NEAR(MathOperations::t_fast_invSqrt(4), 0.5f, 0.03f);
    // Guards the rough estimate itself: a refinement step added to it would change results such as
    // the glow line offsets.
    EXPECT_NE(MathOperations::t_fast_invSqrt(4), 0.5f);  // raw estimate, unrefined
    EXPECT_NEAR(MathOperations::invertSqrt(4), 0.5f, 0.001f);
    XY v{3, 4};
    // The vector is normalised in place and its former length returned, so (3, 4) becomes (0.6,
    // 0.8) and 5 comes back.
    EXPECT_NEAR(MathOperations::Vector::normalizeAndGetLen(v), 5, 0.01f);
    EXPECT_NEAR(v.x, 0.6f, 0.001f);
}

class TriShape : public ::testing::Test {
  protected:
    void SetUp() override {
        // 100 x 50 rectangle in file space (y down); drawn at (x, -y).
        ASSERT_TRUE(parse(bytesOf(triwriter::rectangle(0, 0, 100, 50)), data));
    }
    TriData data;
};

TEST_F(TriShape, InsideUsesTheScaledShapeAndNodePosition) {
    const XY pos{200, 300};
    // At scale 1 the shape spans x 200..300 and y 250..300, since its height runs downwards from
    // the node.
    EXPECT_TRUE(isInsideShape(data, 1, pos, XY{250, 280}));
    EXPECT_FALSE(isInsideShape(data, 1, pos, XY{350, 280}));
    // Scale 2: the shape covers 200 x 100 parent units.
    EXPECT_TRUE(isInsideShape(data, 2, pos, XY{350, 220}));
    EXPECT_FALSE(isInsideShape(data, 1, pos, XY{350, 220}));
}

TEST_F(TriShape, SegmentWithBothEndsOutsideTheBoxStillCrosses) {
    std::vector<MathOperations::Collision> hits;
    // Horizontal through the middle, from far left to far right: crosses both vertical sides.
    collectCollisions(data, 1, XY{0, 0}, XY{-50, -25}, XY{150, -25}, nullptr, hits);
    ASSERT_EQ(hits.size(), 2u);
    for (const auto& h : hits) EXPECT_FLOAT_EQ(h.y, -25);
    // Takes the smaller and larger x so that the order in which the edges are tested does not
    // matter.
    EXPECT_FLOAT_EQ(std::min(hits[0].x, hits[1].x), 0);
    EXPECT_FLOAT_EQ(std::max(hits[0].x, hits[1].x), 100);
    hits.clear();
    // Entirely beside the shape: nothing.
    collectCollisions(data, 1, XY{0, 0}, XY{-50, 10}, XY{150, 10}, nullptr, hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(TriShape, CrossingsUseTheScaledBox) {
    std::vector<MathOperations::Collision> hits;
    // At scale 2 the right side is at x = 200; the segment lies beyond the unscaled box.
    collectCollisions(data, 2, XY{10, 20}, XY{160, -20}, XY{260, -20}, nullptr, hits);
    // The segment starts inside the scaled shape, which spans x 10..210, so it crosses only the
    // right side. The unscaled box would end at x = 110, short of the start at 160.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FLOAT_EQ(hits[0].x, 210);
    EXPECT_FLOAT_EQ(hits[0].y, -20);
    // The indices name the outline points at the ends of the edge crossed, here (100, 0) and (100,
    // 50).
    EXPECT_EQ(hits[0].index1, 1);
    EXPECT_EQ(hits[0].index2, 2);
}

TEST_F(TriShape, ClosingEdgeIsTested) {
    // Triangle outline without the repeated first point: the edge 2 -> 0 is the closing one.
    triwriter::Shape s = triwriter::rectangle(0, 0, 100, 50);
    s.outline = {0, 0, 100, 0, 100, 50};
    TriData tri;
    ASSERT_TRUE(parse(bytesOf(s), tri));
    std::vector<MathOperations::Collision> hits;
    // The closing edge from (100, 50) to the origin passes x = 20 at file y 10, drawn at -10,
    // within the segment's 0 to -40.
    collectCollisions(tri, 1, XY{0, 0}, XY{20, 0}, XY{20, -40}, nullptr, hits);
    bool closing = false;
    // The segment's start also touches edge 0 -> 1, so the test looks for the closing edge among
    // the hits instead of counting them.
    for (const auto& h : hits) closing |= h.index1 == 2 && h.index2 == 0;
    EXPECT_TRUE(closing);
}
