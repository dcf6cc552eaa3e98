/*
 * Shows part of a sprite, as a wedge or a rectangle, by cutting its quad into new triangles.
 * Setters that affect the shape store a value and call updateProgress, which rebuilds _verts and
 * _indices from points in normalised 0..1 space, maps each point onto the sprite's quad with
 * vertexAt and ends with updateColor. draw then only submits those two arrays with the sprite's
 * own texture, program state and blend function, so the geometry is rebuilt when a setting changes
 * and not on each frame.
 */
#include "engine/ProgressTimer.h"

#include <algorithm>
#include <cmath>

#include "engine/ProgramState.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace engine {

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;

Vec2 clamp01(const Vec2& p) { return Vec2(std::clamp(p.x, 0.0f, 1.0f), std::clamp(p.y, 0.0f, 1.0f)); }

template <class T>
T lerp(const T& a, const T& b, float t) {
    return a + (b - a) * t;
}
}  // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    if (!sprite) return nullptr;
    auto* t = new ProgressTimer();
    if (!t->initWithSprite(sprite)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

ProgressTimer::~ProgressTimer() {
    if (_sprite) _sprite->release();
}

// The fields get their defaults before setSprite, because setSprite builds the geometry from them.
bool ProgressTimer::initWithSprite(Sprite* sprite) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _type = Type::RADIAL;
    _midpoint = Vec2(0.5f, 0.5f);
    _barChangeRate = Vec2(1, 1);
    _percentage = 0;
    _reverseDirection = false;
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    // The new sprite is retained before the old one is released, in case the old one held the last
    // other reference to it. Passing the same sprite again skips this but still refreshes the
    // content size and the shape.
    if (sprite != _sprite) {
        if (sprite) sprite->retain();
        if (_sprite) _sprite->release();
        _sprite = sprite;
    }
    setContentSize(_sprite ? _sprite->getContentSize() : Size::ZERO);
    updateProgress();
}

void ProgressTimer::setType(Type type) {
    _type = type;
    updateProgress();
}

void ProgressTimer::setMidpoint(const Vec2& point) {
    _midpoint = clamp01(point);
    updateProgress();
}

void ProgressTimer::setBarChangeRate(const Vec2& rate) {
    _barChangeRate = clamp01(rate);
    updateProgress();
}

void ProgressTimer::setPercentage(float percentage) {
    // A plain clamp would let NaN through, since std::min(NaN, 100) returns NaN, and the
    // empty-shape test in updateProgress would miss it too.
    if (!(percentage >= 0)) percentage = 0;  // NaN too
    _percentage = std::min(percentage, 100.0f);
    updateProgress();
}

void ProgressTimer::setReverseDirection(bool reverse) {
    _reverseDirection = reverse;
    updateProgress();
}

void ProgressTimer::setColor(const Color3B& color) { Node::setColor(color); }
void ProgressTimer::setOpacity(uint8_t opacity) { Node::setOpacity(opacity); }
void ProgressTimer::updateDisplayedColor(const Color3B& parentColor) { Node::updateDisplayedColor(parentColor); }
void ProgressTimer::updateDisplayedOpacity(uint8_t parentOpacity) { Node::updateDisplayedOpacity(parentOpacity); }

// Bilinear blend of the four quad corners: p.x runs left to right along the bottom and top edges,
// then p.y blends between the two. Positions and texture coordinates use the same weights, so the
// image is cropped rather than squeezed. Needs a sprite; the colour is filled in later by
// updateColor.
V3F_C4B_T2F ProgressTimer::vertexAt(const Vec2& p) const {
    const V3F_C4B_T2F_Quad& q = _sprite->getQuad();
    auto pos = [](const V3F_C4B_T2F& v) { return Vec2(v.vertices.x, v.vertices.y); };
    auto tex = [](const V3F_C4B_T2F& v) { return Vec2(v.texCoords.u, v.texCoords.v); };
    const Vec2 xy = lerp(lerp(pos(q.bl), pos(q.br), p.x), lerp(pos(q.tl), pos(q.tr), p.x), p.y);
    const Vec2 uv = lerp(lerp(tex(q.bl), tex(q.br), p.x), lerp(tex(q.tl), tex(q.tr), p.x), p.y);
    V3F_C4B_T2F v;
    v.vertices = Vec3(xy.x, xy.y, 0);
    v.texCoords = Tex2F(uv.x, uv.y);
    return v;
}

void ProgressTimer::updateProgress() {
    _verts.clear();
    _indices.clear();
    // Leaves both arrays empty, which draw takes as nothing to submit.
    if (!_sprite || _percentage <= 0) return;
    const float alpha = _percentage / 100.0f;
    std::vector<Vec2> points;
    if (_type == Type::BAR) {
        // An axis with rate 0 keeps extent 1; with rate 1 the extent equals alpha. Rate (1, 0) at
        // 50 percent gives (0.5, 1).
        const float extent[2] = {(1 - _barChangeRate.x) + alpha * _barChangeRate.x,
                                 (1 - _barChangeRate.y) + alpha * _barChangeRate.y};
        const float mid[2] = {_midpoint.x, _midpoint.y};
        float mn[2], mx[2];
        for (int i = 0; i < 2; ++i) {
            mn[i] = mid[i] - extent[i] / 2;
            mx[i] = mid[i] + extent[i] / 2;
            // An overhang is shifted back inside instead of cut, so the extent is kept. Midpoint 0
            // with extent 0.5 starts as -0.25..0.25 and becomes 0..0.5. The far edge must move
            // first, while mn still holds the overhang.
            if (mn[i] < 0) {
                mx[i] -= mn[i];
                mn[i] = 0;
            }
            if (mx[i] > 1) {
                mn[i] -= mx[i] - 1;
                mx[i] = 1;
            }
            mn[i] = std::max(mn[i], 0.0f);
        }
        points = {Vec2(mn[0], mn[1]), Vec2(mx[0], mn[1]), Vec2(mn[0], mx[1]), Vec2(mx[0], mx[1])};
        _indices = {0, 1, 2, 1, 3, 2};
    } else {
        // Work in a mirrored space when reversed, so the sweep is always clockwise.
        const float sign = _reverseDirection ? -1.0f : 1.0f;
        const Vec2 m = _reverseDirection ? Vec2(1 - _midpoint.x, _midpoint.y) : _midpoint;
        // Casts a ray from the midpoint to the border of the unit square. Sine goes to x and
        // cosine to y, so angle 0 points up and angles grow clockwise. The 1e-6 limits skip nearly
        // parallel edges and absorb the rounding of a full turn.
        auto hit = [&m](float angle) {
            const Vec2 d(std::sin(angle), std::cos(angle));
            float t = 1e30f;
            if (d.x > 1e-6f) t = std::min(t, (1 - m.x) / d.x);
            if (d.x < -1e-6f) t = std::min(t, -m.x / d.x);
            if (d.y > 1e-6f) t = std::min(t, (1 - m.y) / d.y);
            if (d.y < -1e-6f) t = std::min(t, -m.y / d.y);
            if (t > 1e29f) t = 0;
            return clamp01(m + d * t);
        };
        const float sweep = kTwoPi * alpha;
        std::vector<std::pair<float, Vec2>> corners;
        for (const Vec2& c : {Vec2(1, 1), Vec2(1, 0), Vec2(0, 0), Vec2(0, 1)}) {
            const Vec2 d = c - m;
            // A midpoint lying on a corner has no direction to it, so that corner is left out.
            if (d.lengthSquared() < 1e-12f) continue;
            float a = std::atan2(d.x, d.y);
            if (a < 0) a += kTwoPi;
            // Only corners strictly inside the sweep are needed, as hit supplies both ends. At 25
            // percent from the centre this keeps (1, 1) alone, giving the centre, (0.5, 1), (1, 1)
            // and (1, 0.5): two triangles.
            if (a > 1e-6f && a < sweep) corners.emplace_back(a, c);
        }
        std::sort(corners.begin(), corners.end(),
                  [](const std::pair<float, Vec2>& x, const std::pair<float, Vec2>& y) { return x.first < y.first; });
        points.push_back(m);
        points.push_back(hit(0));
        for (const auto& c : corners) points.push_back(c.second);
        points.push_back(hit(sweep));
        if (sign < 0)
            for (Vec2& p : points) p.x = 1 - p.x;
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            _indices.push_back(0);
            _indices.push_back(static_cast<unsigned short>(i));
            _indices.push_back(static_cast<unsigned short>(i + 1));
        }
    }
    for (const Vec2& p : points) _verts.push_back(vertexAt(p));
    updateColor();
}

void ProgressTimer::updateColor() {
    if (!_sprite) return;
    Color4B c(_displayedColor, _displayedOpacity);
    Texture2D* tex = _sprite->getTexture();
    if (tex && tex->hasPremultipliedAlpha()) {
        // Premultiplied textures need the colour scaled by opacity as well: 200 at opacity 128
        // becomes 100.
        c.r = static_cast<uint8_t>(c.r * _displayedOpacity / 255);
        c.g = static_cast<uint8_t>(c.g * _displayedOpacity / 255);
        c.b = static_cast<uint8_t>(c.b * _displayedOpacity / 255);
    }
    for (auto& v : _verts) v.colors = c;
}

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || !_sprite || !_sprite->getTexture() || _verts.empty() || _indices.empty()) return;
    ProgramState* state = _sprite->getProgramState();
    if (!state) return;
    Triangles tri;
    // The triangles point into the member arrays instead of owning copies.
    tri.verts = _verts.data();
    tri.vertCount = static_cast<int>(_verts.size());
    tri.indices = _indices.data();
    tri.indexCount = static_cast<int>(_indices.size());
    _command.init(_globalZOrder, _sprite->getTexture(), state, _sprite->getBlendFunc(), tri, transform, flags);
    renderer->addCommand(&_command);
}

std::string ProgressTimer::getDescription() const {
    return "<ProgressTimer | tag = " + std::to_string(_tag) + ">";
}

}  // namespace engine
