/*
 * Decodes a byte buffer into a TriData and answers hit tests against the outline it holds.
 * parseTriData reads the blocks strictly in file order through one TriCursor, so a failed read
 * ends the parse, and it turns the outline into edge triangles appended to the file's own
 * vertices. isInsideShape and collectCollisions rely on the outline and box that the parse filled.
 * Both subtract the node position and flip y on the way in; collectCollisions reverses this for
 * the hits it reports.
 */
#include "effects/TriSprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The ".tri" decoder and the geometry helpers: no GL, so the fuzz harness and the parser tests
// link them alone.

using MathOperations::XY;

namespace MathOperations {

// Shifting the bits halves the exponent and the subtraction negates it, which lands within about
// 3.5 percent of 1/sqrt(x). x must be positive; zero yields a large finite number, not infinity.
float t_fast_invSqrt(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits = 0x5F3759DFu - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, 4);
    return y;
}

XY t_normalizeVector(XY v) {
    const float k = t_fast_invSqrt(v.x * v.x + v.y * v.y);
    return XY{v.x * k, v.y * k};
}

// One Newton step sharpens the estimate: for x = 4 it goes from about 0.483 to about 0.499.
float invertSqrt(float x) {
    const float y = t_fast_invSqrt(x);
    return y * (1.5f - 0.5f * x * y * y);
}

bool isInRect(XY p, XY a, XY b, float t) {
    return p.x + t >= std::min(a.x, b.x) && std::max(a.x, b.x) >= p.x - t && p.y + t >= std::min(a.y, b.y) &&
           std::max(a.y, b.y) >= p.y - t;
}

XY getLineIntersection(XY p1, XY p2, XY p3, XY p4) {
    const XY none{NO_INTERSECTION, NO_INTERSECTION};
    const float d = (p1.x - p2.x) * (p3.y - p4.y) - (p1.y - p2.y) * (p3.x - p4.x);
    // Zero means parallel lines or a segment of no length, so collinear segments that overlap also
    // report none.
    if (d == 0) return none;
    const float det12 = p1.x * p2.y - p1.y * p2.x;
    const float det34 = p3.x * p4.y - p3.y * p4.x;
    XY r{(det12 * (p3.x - p4.x) - (p1.x - p2.x) * det34) / d, (det12 * (p3.y - p4.y) - (p1.y - p2.y) * det34) / d};
    if (!std::isfinite(r.x) || !std::isfinite(r.y)) return none;
    // r lies on the infinite lines, so both segment boxes must hold it too. The slack of 1 keeps
    // rounding from rejecting hits on horizontal or vertical segments, whose boxes have no
    // thickness; it also admits a hit just past an end.
    if (!isInRect(r, p1, p2, 1) || !isInRect(r, p3, p4, 1)) return none;
    return r;
}

void Vector::normalize(XY& v) { normalizeAndGetLen(v); }

float Vector::normalizeAndGetLen(XY& v) {
    const float sq = v.x * v.x + v.y * v.y;
    if (sq == 0) return 0;
    const float k = invertSqrt(sq);
    v.x *= k;
    v.y *= k;
    return sq * k;
}

XY Vector::multiply(XY v, float factor) { return XY{v.x * factor, v.y * factor}; }

}  // namespace MathOperations

int orientation(XY p, XY q, XY r) {
    // Positive is a clockwise turn with y up. The products are taken in double because
    // isInsidePolygon passes the largest float as a coordinate, which could overflow a float
    // product.
    const double v = double(q.y - p.y) * double(r.x - q.x) - double(q.x - p.x) * double(r.y - q.y);
    // Truncated towards zero, so |v| < 1 counts as collinear (NaN too).
    if (!(std::fabs(v) >= 1)) return 0;
    return v > 0 ? 1 : 2;
}

// This is just a box test, so q must already be known to be collinear with p and r.
bool onSegment(XY p, XY q, XY r) {
    return q.x <= std::max(p.x, r.x) && q.x >= std::min(p.x, r.x) && q.y <= std::max(p.y, r.y) &&
           q.y >= std::min(p.y, r.y);
}

bool doIntersect(XY p1, XY q1, XY p2, XY q2) {
    const int o1 = orientation(p1, q1, p2), o2 = orientation(p1, q1, q2);
    const int o3 = orientation(p2, q2, p1), o4 = orientation(p2, q2, q1);
    if (o1 != o2 && o3 != o4) return true;
    return (o1 == 0 && onSegment(p1, p2, q1)) || (o2 == 0 && onSegment(p1, q2, q1)) ||
           (o3 == 0 && onSegment(p2, p1, q2)) || (o4 == 0 && onSegment(p2, q1, q2));
}

bool isInsidePolygon(const XY* points, int count, XY point) {
    if (count < 3) return false;
    // Crossings are counted along a ray to the right: in the square (0,0) to (10,10), the ray from
    // (5,5) meets one edge, x = 10, and an odd count means inside.
    const XY extreme{3.4028235e38f, point.y};
    int crossings = 0;
    for (int i = 0; i < count; ++i) {
        const int next = (i + 1) % count;
        if (doIntersect(points[i], points[next], point, extreme)) {
            if (orientation(points[i], point, points[next]) == 0) return onSegment(points[i], point, points[next]);
            ++crossings;
        }
    }
    return crossings % 2 == 1;
}

namespace {

// Keeps m_pos <= m_n, so left() cannot wrap, and a failed read leaves the position where it was.
// The buffer is borrowed and must outlive the cursor.
class TriCursor {
  public:
    TriCursor(const uint8_t* d, size_t n) : m_d(d), m_n(n) {}
    size_t left() const { return m_n - m_pos; }
    bool u32(uint32_t& v) {
        if (left() < 4) return false;
        v = uint32_t(m_d[m_pos]) | uint32_t(m_d[m_pos + 1]) << 8 | uint32_t(m_d[m_pos + 2]) << 16 |
            uint32_t(m_d[m_pos + 3]) << 24;
        m_pos += 4;
        return true;
    }
    bool f32(float& f) {
        uint32_t v;
        if (!u32(v)) return false;
        std::memcpy(&f, &v, 4);
        return true;
    }
    bool bytes(size_t n, std::vector<uint8_t>& out) {
        if (left() < n) return false;
        out.assign(m_d + m_pos, m_d + m_pos + n);
        m_pos += n;
        return true;
    }

  private:
    const uint8_t* m_d;
    size_t m_n;
    size_t m_pos = 0;
};

bool fail(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
}

// A block of floats with its byte count: the count must be a multiple of `unit` and fit.
bool readFloats(TriCursor& c, size_t unit, std::vector<float>& out, size_t* items, std::string* error,
                const char* what) {
    uint32_t count = 0;
    if (!c.u32(count)) return fail(error, "truncated before a byte count");
    if (count % unit != 0) return fail(error, what);
    // Checked before resizing, so a corrupt count cannot trigger a huge allocation, and the reads
    // below cannot run short. With unit 8, a count of 24 gives six floats and three items.
    if (count > c.left()) return fail(error, "byte count beyond the end of the file");
    out.resize(count / 4);
    for (float& f : out) c.f32(f);
    *items = count / unit;
    return true;
}

bool readTexture(TriCursor& c, TriData::Texture& t, std::string* error) {
    uint32_t w = 0, h = 0, ch = 0, n = 0;
    if (!c.u32(w) || !c.u32(h) || !c.u32(ch) || !c.u32(n)) return fail(error, "truncated texture header");
    t = TriData::Texture();
    const int32_t count = int32_t(n);
    if (count <= 0) return true;  // no texture, nothing follows
    const int32_t width = int32_t(w), height = int32_t(h);
    if (width <= 0 || height <= 0 || width > TRI_MAX_TEXTURE_SIDE || height > TRI_MAX_TEXTURE_SIDE) {
        return fail(error, "texture size out of range");
    }
    // Any value but 4 is read as 3, and the byte count must then agree: 2 x 2 needs 12 bytes. The
    // 64-bit product below cannot wrap into a false match.
    const int32_t channels = ch == 4 ? 4 : 3;
    if (uint64_t(count) != uint64_t(width) * uint64_t(height) * uint64_t(channels)) {
        return fail(error, "texture byte count does not match width x height x channels");
    }
    if (!c.bytes(size_t(count), t.pixels)) return fail(error, "texture bytes beyond the end of the file");
    t.width = width;
    t.height = height;
    t.channels = channels;
    return true;
}

}  // namespace

// A failure can leave out partly filled, so callers must go by the result.
bool parseTriData(const uint8_t* data, size_t size, float scale, TriData& out, std::string* error) {
    out = TriData();
    if (!(scale > 0) || !std::isfinite(scale)) return fail(error, "scale must be positive");
    TriCursor c(data, size);
    std::vector<float> outline, styles;
    size_t n = 0, m = 0, styleCount = 0;
    if (!readFloats(c, 8, outline, &n, error, "outline byte count is not a multiple of 8")) return false;
    // This also keeps n - 1 from wrapping below.
    if (n == 0) return fail(error, "outline has no point");
    if (!readFloats(c, 8, out.positions, &m, error, "position byte count is not a multiple of 8")) return false;
    if (!readFloats(c, 16, styles, &styleCount, error, "style byte count is not a multiple of 16")) return false;
    if (styleCount != m) return fail(error, "style count does not match the position count");
    float fields[7];
    for (float& f : fields) {
        if (!c.f32(f)) return fail(error, "truncated gradient and texture fields");
    }
    out.angle = fields[0];
    out.offset = fields[1];
    out.length = fields[2];
    out.left = fields[3];
    out.top = -fields[4];
    out.width = fields[5];
    out.height = fields[6];
    out.styles = std::move(styles);

    // Six vertices for each pair of consecutive outline points: m = 3 and n = 4 give 3 + 18 = 21.
    const size_t total = m + 6 * (n - 1);
    out.positions.reserve(total * 2);
    out.styles.reserve(total * 4);
    out.outline.resize(n);
    const float ca = std::cos(out.angle), sa = std::sin(out.angle);
    // Adds two position floats and four style floats together, which keeps the arrays in step. The
    // last style float is 0 on the outline and 1 at the strip's far side.
    auto append = [&](float x, float y, float edge) {
        out.positions.push_back(x);
        out.positions.push_back(y);
        out.styles.push_back((x - out.left) / out.width);
        out.styles.push_back((out.top - y) / out.height);
        out.styles.push_back((out.offset + x * ca + y * sa) / out.length);
        out.styles.push_back(edge);
    };
    for (size_t j = 0; j < n; ++j) {
        const XY p{outline[2 * j], outline[2 * j + 1]};
        out.outline[j] = p;
        if (j == 0) {
            out.boxMin = out.boxMax = p;
            continue;
        }
        const XY prev = out.outline[j - 1];
        // A normal to the edge, cut to 2 / scale so that the strip is about 2 units wide once
        // scaled: at scale 4, the edge (0,0) to (10,0) gets far corners near y = -0.5. Repeated
        // points give a zero normal and triangles with no area.
        XY d{-(p.y - prev.y), p.x - prev.x};
        MathOperations::Vector::normalize(d);
        d = MathOperations::Vector::multiply(d, 2.0f / scale);
        append(p.x, p.y, 0);
        append(p.x - d.x, p.y - d.y, 1);
        append(prev.x, prev.y, 0);
        append(p.x - d.x, p.y - d.y, 1);
        append(prev.x, prev.y, 0);
        append(prev.x - d.x, prev.y - d.y, 1);
        out.boxMin.x = std::min(out.boxMin.x, p.x);
        out.boxMin.y = std::min(out.boxMin.y, p.y);
        out.boxMax.x = std::max(out.boxMax.x, p.x);
        out.boxMax.y = std::max(out.boxMax.y, p.y);
    }
    out.vertexCount = int(total);

    for (float& f : out.color1) {
        if (!c.f32(f)) return fail(error, "truncated first colour");
    }
    if (!readTexture(c, out.texture1, error)) return false;
    for (float& f : out.color2) {
        if (!c.f32(f)) return fail(error, "truncated second colour");
    }
    if (!readTexture(c, out.texture2, error)) return false;
    // A vertex takes six floats, 24 bytes, so this bound keeps both the vertex count and the total
    // byte size within a signed 32-bit integer.
    if (total > size_t(INT32_MAX / 24)) return fail(error, "too many vertices");
    return true;
}


// The box test spares distant points the walk round the polygon. With position (100,100) and scale
// 2, point (120,80) becomes (10,10).
bool isInsideShape(const TriData& d, float scale, XY position, XY point) {
    if (d.outline.empty() || !(scale > 0)) return false;
    // Back to file space: unscale and negate y.
    const XY f{(point.x - position.x) / scale, -(point.y - position.y) / scale};
    if (!MathOperations::isInRect(f, d.boxMin, d.boxMax, 0)) return false;
    return isInsidePolygon(d.outline.data(), int(d.outline.size()), f);
}

// Appends to collisions without clearing it, in outline order and not by distance from a.
void collectCollisions(const TriData& d, float scale, XY position, XY a, XY b, TriSprite* sprite,
                       std::vector<MathOperations::Collision>& collisions) {
    const int n = int(d.outline.size());
    if (n < 2) return;
    // Scaled shape space: relative to the node, y as in the file, times the scale.
    const XY sa{a.x - position.x, -(a.y - position.y)}, sb{b.x - position.x, -(b.y - position.y)};
    const XY boxMin{d.boxMin.x * scale, d.boxMin.y * scale};
    const XY boxMax{d.boxMax.x * scale, d.boxMax.y * scale};
    // A segment can cross the outline with both ends outside the box: only one whose own box
    // misses the shape's box is skipped.
    if (std::max(sa.x, sb.x) < boxMin.x || std::min(sa.x, sb.x) > boxMax.x || std::max(sa.y, sb.y) < boxMin.y ||
        std::min(sa.y, sb.y) > boxMax.y) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        // Scaling the outline, not unscaling the segment, keeps the slack in getLineIntersection
        // at 1 scaled unit whatever the scale.
        const XY p{d.outline[size_t(i)].x * scale, d.outline[size_t(i)].y * scale};
        const XY q{d.outline[size_t(j)].x * scale, d.outline[size_t(j)].y * scale};
        const XY hit = MathOperations::getLineIntersection(sa, sb, p, q);
        if (hit.x == MathOperations::NO_INTERSECTION && hit.y == MathOperations::NO_INTERSECTION) continue;
        MathOperations::Collision c;
        c.x = hit.x + position.x;
        c.y = -hit.y + position.y;
        c.index1 = i;
        c.index2 = j;
        c.sprite = sprite;
        collisions.push_back(c);
    }
}
