#include "engine/RenderCoverage.h"

#include <algorithm>
#include <cmath>

#include "engine/ProgramState.h"
#include "engine/RenderCommand.h"
#include "engine/ShaderProgram.h"
#include "engine/Signature.h"
#include "engine/Texture2D.h"

namespace engine {
namespace {

// Commands of more quads are planned by their bounds alone.
constexpr size_t kMaxQuadsPlanned = 64;
// A command is drawn through scissor rectangles only when that leaves out at least this many
// tiles, and through no more rectangles than this.
constexpr int kMinTilesSaved = 4;
constexpr size_t kMaxRects = 32;
// The changed tiles of a frame are grown until they form at most this many rectangles, so that a
// command is always drawn through few.
constexpr size_t kMaxDamageRects = 32;
constexpr size_t kNoLimit = SIZE_MAX;
// A tile's signature before any drawing reaches it.
constexpr uint64_t kEmptyTile = 0x2545f4914f6cdd1dull;

enum class Blend { OFF, PREMULTIPLIED, STRAIGHT, OTHER };

Blend blendOf(const BlendFunc& f) {
    if (f == BlendFunc::DISABLE) return Blend::OFF;
    if (f == BlendFunc::ALPHA_PREMULTIPLIED) return Blend::PREMULTIPLIED;
    if (f == BlendFunc::ALPHA_NON_PREMULTIPLIED) return Blend::STRAIGHT;
    return Blend::OTHER;
}

// One quad in window pixels, with its corners' colours and texture coordinates (tl, bl, tr, br).
struct PixelQuad {
    double x[4], y[4];
    const V3F_C4B_T2F* v[4];
};

// What a quad or triangle command draws with, as far as the planning reasons about it.
struct Material {
    const ShaderProgram* program;
    Blend blend;
    bool textured, colored;
    const TexelCoverage* texels;
    // A plain program under a blend reasoned about; and one that leaves the target alone under a
    // zero fragment.
    bool known, zeroKeeps;
};

Material materialOf(const BatchCommand* batch) {
    Material m;
    m.program = batch->getProgramState() ? batch->getProgramState()->getProgram() : nullptr;
    const ShaderProgram::Output output = m.program ? m.program->getOutput() : ShaderProgram::Output::OTHER;
    m.blend = blendOf(batch->getBlendFunc());
    m.textured = output == ShaderProgram::Output::TEXTURE || output == ShaderProgram::Output::TEXTURE_TIMES_COLOR;
    m.colored = output == ShaderProgram::Output::COLOR || output == ShaderProgram::Output::TEXTURE_TIMES_COLOR;
    m.texels = m.textured && batch->getTexture() ? batch->getTexture()->getTexelCoverage() : nullptr;
    m.known = output != ShaderProgram::Output::OTHER && m.blend != Blend::OTHER;
    m.zeroKeeps = m.known && m.blend != Blend::OFF;
    return m;
}

// A vertex colour that leaves the target as it was: alpha 0 (with a premultiplying blend only
// when the colour is all zero).
bool invisibleColor(const Material& m, const Color4B& c) {
    return m.zeroKeeps && m.colored && c.a == 0 && (m.blend != Blend::PREMULTIPLIED || !(c.r || c.g || c.b));
}

// How one quad meets the target.
struct QuadShape {
    double x0, y0, x1, y1;  // bounds in window pixels
    // Every corner's colour leaves the target as it was.
    bool invisible;
    // An upright rectangle whose texture coordinates run along its sides (each pixel range maps to
    // a range of texels), and whose texel map applies (coordinates within the picture).
    bool upright, texelsApply;
    bool opaqueColor;
};

QuadShape shapeOf(const Material& m, const PixelQuad& pq) {
    QuadShape s;
    const V3F_C4B_T2F& tl = *pq.v[0];
    const V3F_C4B_T2F& bl = *pq.v[1];
    const V3F_C4B_T2F& tr = *pq.v[2];
    const V3F_C4B_T2F& br = *pq.v[3];
    s.x0 = std::min({pq.x[0], pq.x[1], pq.x[2], pq.x[3]});
    s.x1 = std::max({pq.x[0], pq.x[1], pq.x[2], pq.x[3]});
    s.y0 = std::min({pq.y[0], pq.y[1], pq.y[2], pq.y[3]});
    s.y1 = std::max({pq.y[0], pq.y[1], pq.y[2], pq.y[3]});
    s.invisible = true;
    s.opaqueColor = true;
    for (const V3F_C4B_T2F* v : pq.v) {
        s.invisible = s.invisible && invisibleColor(m, v->colors);
        s.opaqueColor = s.opaqueColor && v->colors.a == 255;
    }
    s.upright = pq.x[0] == pq.x[1] && pq.x[2] == pq.x[3] && pq.y[0] == pq.y[2] && pq.y[1] == pq.y[3] &&
                pq.x[0] != pq.x[2] && pq.y[0] != pq.y[1] && tl.texCoords.u == bl.texCoords.u &&
                tr.texCoords.u == br.texCoords.u && tl.texCoords.v == tr.texCoords.v && bl.texCoords.v == br.texCoords.v;
    s.texelsApply = s.upright && m.texels &&
                    std::min({tl.texCoords.u, tr.texCoords.u, tl.texCoords.v, bl.texCoords.v}) >= 0 &&
                    std::max({tl.texCoords.u, tr.texCoords.u, tl.texCoords.v, bl.texCoords.v}) <= 1;
    return s;
}

// Fully transparent texels of the quad leave the target as it was.
bool seesThrough(const Material& m, const QuadShape& s) {
    return m.zeroKeeps && s.texelsApply;
}

// The pixel centres of [px0, px1) x [py0, py1) inside the (upright) quad: false when there are
// none; otherwise, where its texel map applies, the texels under them with a filter's reach and a
// texel of margin.
bool texelsUnder(const Material& m, const PixelQuad& pq, const QuadShape& s, int px0, int py0, int px1, int py1,
                 int* sx0, int* sy0, int* sx1, int* sy1) {
    const double ax = std::max(px0 + 0.5, s.x0), bx = std::min(px1 - 0.5, s.x1);
    const double ay = std::max(py0 + 0.5, s.y0), by = std::min(py1 - 0.5, s.y1);
    if (ax > bx || ay > by) return false;
    *sx0 = *sx1 = *sy0 = *sy1 = 0;
    if (!s.texelsApply) return true;
    auto range = [](double a, double b, double p0, double p1, double t0, double t1, double size, int* lo, int* hi) {
        const double s0 = (t0 + (a - p0) * (t1 - t0) / (p1 - p0)) * size;
        const double s1 = (t0 + (b - p0) * (t1 - t0) / (p1 - p0)) * size;
        *lo = static_cast<int>(std::floor(std::min(s0, s1) - 0.5)) - 1;
        *hi = static_cast<int>(std::floor(std::max(s0, s1) - 0.5)) + 2;
    };
    const V3F_C4B_T2F& tl = *pq.v[0];
    range(ax, bx, pq.x[0], pq.x[2], tl.texCoords.u, pq.v[2]->texCoords.u, m.texels->getWidth(), sx0, sx1);
    range(ay, by, pq.y[0], pq.y[1], tl.texCoords.v, pq.v[1]->texCoords.v, m.texels->getHeight(), sy0, sy1);
    return true;
}

}  // namespace

const RenderCoverage::Rect* RenderCoverage::rects(size_t i, size_t* n, size_t* opaque) const {
    if (i >= _actions.size() || _actions[i].action != Action::SCISSOR) {
        *n = *opaque = 0;
        return nullptr;
    }
    *n = _actions[i].rectCount;
    *opaque = _actions[i].opaqueRects;
    return _rects.data() + _actions[i].firstRect;
}

bool RenderCoverage::toPixels(float x, float y, float z, double* px, double* py) const {
    const float* m = _projection.m;
    const double cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const double cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const double cw = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (!(cw > 0)) return false;
    *px = _vx + (cx / cw + 1.0) * 0.5 * _vw;
    *py = _vy + (cy / cw + 1.0) * 0.5 * _vh;
    return std::isfinite(*px) && std::isfinite(*py);
}

RenderCoverage::Tiles RenderCoverage::tilesOf(double minX, double minY, double maxX, double maxY) const {
    // One pixel of margin around the bounds.
    Tiles t;
    t.x0 = std::max(0, static_cast<int>(std::floor((minX - 1 - _vx) / TILE)));
    t.y0 = std::max(0, static_cast<int>(std::floor((minY - 1 - _vy) / TILE)));
    t.x1 = std::min(_tilesWide - 1, static_cast<int>(std::floor((maxX + 1 - _vx) / TILE)));
    t.y1 = std::min(_tilesHigh - 1, static_cast<int>(std::floor((maxY + 1 - _vy) / TILE)));
    if (maxX + 1 < _vx || maxY + 1 < _vy || minX - 1 > _vx + _vw || minY - 1 > _vy + _vh) t.x0 = t.x1 + 1;
    return t;
}

bool RenderCoverage::isPlannable(const RenderCommand* command) {
    switch (command->getType()) {
        case RenderCommand::Type::QUAD:
        case RenderCommand::Type::TRIANGLES:
            return true;
        case RenderCommand::Type::CUSTOM:
            return static_cast<const CustomCommand*>(command)->getFootprint() != CustomCommand::Footprint::UNKNOWN;
        case RenderCommand::Type::GROUP:
            return static_cast<const GroupCommand*>(command)->isOffscreen();
        default:
            return false;
    }
}

bool RenderCoverage::anyDamaged(const Tiles& t) const {
    for (int ty = t.y0; ty <= t.y1; ++ty)
        for (int tx = t.x0; tx <= t.x1; ++tx)
            if (_damage[static_cast<size_t>(ty) * _tilesWide + tx]) return true;
    return false;
}

bool RenderCoverage::allDamaged(const Tiles& t) const {
    for (int ty = t.y0; ty <= t.y1; ++ty)
        for (int tx = t.x0; tx <= t.x1; ++tx)
            if (!_damage[static_cast<size_t>(ty) * _tilesWide + tx]) return false;
    return true;
}

void RenderCoverage::mark(const Tiles& t, uint64_t signature, bool comparable) {
    for (int ty = t.y0; ty <= t.y1; ++ty)
        for (int tx = t.x0; tx <= t.x1; ++tx) {
            const size_t index = static_cast<size_t>(ty) * _tilesWide + tx;
            _hash[index] = Signature(_hash[index]).add(signature).value();
            if (!comparable) _volatile[index] = 1;
        }
}

void RenderCoverage::signCommand(const RenderCommand* command, uint64_t state, Tiles* reach) {
    *reach = Tiles{0, 0, -1, -1};
    if (command->getType() == RenderCommand::Type::CUSTOM) {
        const auto* custom = static_cast<const CustomCommand*>(command);
        if (custom->getFootprint() != CustomCommand::Footprint::BOUNDED) return;
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        bool mapped = true;
        for (int k = 0; k < 4 && mapped; ++k) {
            const Vec3& c = custom->getBoundsCorners()[k];
            double px, py;
            mapped = toPixels(c.x, c.y, c.z, &px, &py);
            minX = std::min(minX, px), minY = std::min(minY, py), maxX = std::max(maxX, px), maxY = std::max(maxY, py);
        }
        const double m = custom->getPixelMargin();
        *reach = mapped ? tilesOf(minX - m, minY - m, maxX + m, maxY + m) : allTiles();
        mark(*reach, Signature(state).add(3).add(custom->getSignature()).value(), true);
        return;
    }
    if (command->getType() != RenderCommand::Type::QUAD && command->getType() != RenderCommand::Type::TRIANGLES) return;
    const auto* batch = static_cast<const BatchCommand*>(command);
    // The material: what every vertex of the command is drawn with.
    uint64_t program = 0;
    bool comparable = batch->getProgramState() && batch->getProgramState()->signature(&program);
    const Texture2D* texture = batch->getTexture();
    if (batch->getTextureName() != 0 && (!texture || !texture->getContentVersion())) comparable = false;
    Signature material(state);
    material.add(static_cast<uint64_t>(command->getType()))
        .add(program)
        .add(batch->getBlendFunc().src)
        .add(batch->getBlendFunc().dst)
        .add(batch->getTextureName())
        .add(texture ? texture->getContentVersion() : 0);
    const Mat4& mv = batch->getModelView();
    const bool identity = mv.isIdentity();
    if (!identity) material.add(mv.m, sizeof mv.m);

    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    bool mapped = true;
    // A vertex in window pixels, taken into the command's bounds.
    auto project = [&](const V3F_C4B_T2F& v, double* px, double* py) {
        float x = v.vertices.x, y = v.vertices.y, z = v.vertices.z;
        if (!identity) mv.transformPoint(&x, &y, &z);
        if (!toPixels(x, y, z, px, py)) return false;
        minX = std::min(minX, *px), minY = std::min(minY, *py), maxX = std::max(maxX, *px), maxY = std::max(maxY, *py);
        return true;
    };
    if (command->getType() == RenderCommand::Type::QUAD) {
        const auto* q = static_cast<const QuadCommand*>(command);
        if (!q->getQuads()) return;  // draws nothing
        const size_t n = q->getQuadCount();
        std::vector<PixelQuad> quads;
        for (size_t i = 0; i < n && mapped; ++i) {
            const V3F_C4B_T2F_Quad& quad = q->getQuads()[i];
            PixelQuad pq{{}, {}, {&quad.tl, &quad.bl, &quad.tr, &quad.br}};
            for (int k = 0; k < 4 && mapped; ++k) mapped = project(*pq.v[k], &pq.x[k], &pq.y[k]);
            if (n <= kMaxQuadsPlanned) quads.push_back(pq);
        }
        if (!mapped) {
            *reach = allTiles();
            mark(*reach, Signature(material).add(q->getQuads(), n * sizeof(V3F_C4B_T2F_Quad)).value(), comparable);
            return;
        }
        *reach = n ? tilesOf(minX, minY, maxX, maxY) : Tiles{0, 0, -1, -1};
        if (n > kMaxQuadsPlanned) {
            mark(*reach, Signature(material).add(q->getQuads(), n * sizeof(V3F_C4B_T2F_Quad)).value(), comparable);
            return;
        }
        // Each quad reaches its own tiles, less those it leaves as they were (its colour, or fully
        // transparent texels as far as it samples there): a tile changes only where one of its quads
        // can change it.
        const Material m = materialOf(batch);
        const uint64_t base = material.value();
        for (size_t i = 0; i < n; ++i) {
            const uint64_t signature = Signature(base).add(&q->getQuads()[i], sizeof(V3F_C4B_T2F_Quad)).value();
            const QuadShape shape = shapeOf(m, quads[i]);
            if (shape.invisible) continue;
            const Tiles t = tilesOf(shape.x0, shape.y0, shape.x1, shape.y1);
            if (!seesThrough(m, shape)) {
                mark(t, signature, comparable);
                continue;
            }
            for (int ty = t.y0; ty <= t.y1; ++ty) {
                const int py0 = _vy + ty * TILE, py1 = std::min(py0 + TILE, _vy + _vh);
                for (int tx = t.x0; tx <= t.x1; ++tx) {
                    const int px0 = _vx + tx * TILE, px1 = std::min(px0 + TILE, _vx + _vw);
                    int sx0, sx1, sy0, sy1;
                    if (texelsUnder(m, quads[i], shape, px0, py0, px1, py1, &sx0, &sy0, &sx1, &sy1) &&
                        m.texels->anyVisible(sx0, sy0, sx1, sy1))
                        mark(Tiles{tx, ty, tx, ty}, signature, comparable);
                }
            }
        }
        return;
    }
    const Triangles& t = static_cast<const TrianglesCommand*>(command)->getTriangles();
    if (!t.verts || !t.indices || t.vertCount <= 0 || t.indexCount <= 0) return;
    for (int i = 0; i < t.vertCount && mapped; ++i) {
        double px, py;
        mapped = project(t.verts[i], &px, &py);
    }
    *reach = mapped ? tilesOf(minX, minY, maxX, maxY) : allTiles();
    material.add(t.verts, static_cast<size_t>(t.vertCount) * sizeof(V3F_C4B_T2F))
        .add(t.indices, static_cast<size_t>(t.indexCount) * sizeof(unsigned short));
    mark(*reach, material.value(), comparable);
}

void RenderCoverage::settleDamage(const RenderCommand* const* commands, size_t count) {
    for (;;) {
        bool grown = false;
        // A declared drawing is left out or made whole: its tiles all change or all stay.
        for (size_t i = 0; i < count; ++i) {
            if (commands[i]->getType() != RenderCommand::Type::CUSTOM || _reach[i].empty()) continue;
            if (!anyDamaged(_reach[i]) || allDamaged(_reach[i])) continue;
            const Tiles& t = _reach[i];
            for (int ty = t.y0; ty <= t.y1; ++ty)
                for (int tx = t.x0; tx <= t.x1; ++tx) _damage[static_cast<size_t>(ty) * _tilesWide + tx] = 1;
            grown = true;
        }
        if (grown) continue;
        _scratchRects.clear();
        if (appendRects(_damage, allTiles(), kMaxDamageRects, &_scratchRects)) return;
        // Too scattered: each row's changed tiles become one run, or, where that changes fewer
        // tiles, every block of block x block tiles with a changed tile changes, the smallest
        // blocks whose tiles form few rectangles.
        std::vector<uint8_t>& runs = _split;
        runs = _damage;
        for (int ty = 0; ty < _tilesHigh; ++ty) {
            uint8_t* row = &runs[static_cast<size_t>(ty) * _tilesWide];
            int first = -1, last = -1;
            for (int tx = 0; tx < _tilesWide; ++tx)
                if (row[tx]) {
                    if (first < 0) first = tx;
                    last = tx;
                }
            for (int tx = first; tx >= 0 && tx <= last; ++tx) row[tx] = 1;
        }
        std::vector<uint8_t>& blocks = _needed;
        for (int block = 2; block < std::max(_tilesWide, _tilesHigh); block *= 2) {
            blocks.assign(_damage.size(), 0);
            for (int by = 0; by < _tilesHigh; by += block)
                for (int bx = 0; bx < _tilesWide; bx += block) {
                    const Tiles t{bx, by, std::min(bx + block, _tilesWide) - 1, std::min(by + block, _tilesHigh) - 1};
                    if (!anyDamaged(t)) continue;
                    for (int ty = t.y0; ty <= t.y1; ++ty)
                        for (int tx = t.x0; tx <= t.x1; ++tx) blocks[static_cast<size_t>(ty) * _tilesWide + tx] = 1;
                }
            _scratchRects.clear();
            if (!appendRects(blocks, allTiles(), kMaxDamageRects, &_scratchRects)) continue;
            if (std::count(blocks.begin(), blocks.end(), 1) < std::count(runs.begin(), runs.end(), 1)) runs.swap(blocks);
            break;
        }
        grown = runs != _damage;
        _damage.swap(runs);
        std::fill(_split.begin(), _split.end(), 0);
        std::fill(_needed.begin(), _needed.end(), 0);
        if (!grown) return;
    }
}

void RenderCoverage::plan(const RenderCommand* const* commands, size_t count, const Mat4& projection, int vx, int vy,
                          int vw, int vh, int targetWidth, int targetHeight, bool reuse) {
    _projection = projection;
    _vx = vx;
    _vy = vy;
    _vw = std::max(vw, 0);
    _vh = std::max(vh, 0);
    _tilesWide = (_vw + TILE - 1) / TILE;
    _tilesHigh = (_vh + TILE - 1) / TILE;
    const size_t tiles = static_cast<size_t>(_tilesWide) * _tilesHigh;
    _covered.assign(tiles, 0);
    _needed.assign(tiles, 0);
    _opaque.assign(tiles, 0);
    _split.assign(tiles, 0);
    _hash.assign(tiles, kEmptyTile);
    _volatile.assign(tiles, 0);
    _reach.assign(count, Tiles{0, 0, -1, -1});
    _actions.assign(count, Planned{Action::DRAW, 0, 0, 0});
    _rects.clear();
    _clearRects.clear();
    _reuse = reuse && _lastHash.size() == tiles && _lastValid.size() == tiles;

    // The drawing that reaches each tile, in order; what a scissor change declares goes into
    // everything after it.
    uint64_t state = 0;
    _clipFrom = count;
    for (size_t i = 0; i < count; ++i) {
        const RenderCommand* c = commands[i];
        if (c->getType() == RenderCommand::Type::CUSTOM) {
            const auto* custom = static_cast<const CustomCommand*>(c);
            if (custom->getFootprint() == CustomCommand::Footprint::SCISSOR) {
                state = Signature(state).add(custom->getSignature()).value();
                _clipFrom = std::min(_clipFrom, i);
            }
        }
        signCommand(c, state, &_reach[i]);
    }
    _damage.assign(tiles, 1);
    _keptTiles = 0;
    if (_reuse) {
        for (size_t t = 0; t < tiles; ++t) _damage[t] = _volatile[t] || !_lastValid[t] || _hash[t] != _lastHash[t];
        settleDamage(commands, count);
        _keptTiles = static_cast<size_t>(std::count(_damage.begin(), _damage.end(), 0));
    }

    for (size_t i = count; i-- > 0;) {
        const RenderCommand* c = commands[i];
        if (c->getType() == RenderCommand::Type::QUAD || c->getType() == RenderCommand::Type::TRIANGLES) {
            planCommand(c, i, &_actions[i]);
        } else if (c->getType() == RenderCommand::Type::CUSTOM &&
                   static_cast<const CustomCommand*>(c)->getFootprint() == CustomCommand::Footprint::BOUNDED) {
            // Its pixels are kept where none of its tiles changed (settled: all or none did).
            if (_reuse && !anyDamaged(_reach[i])) _actions[i].action = Action::SKIP;
        }
    }
    if (_reuse) {
        // The clear is seen in the changed tiles that no opaque quad overwrites.
        for (size_t t = 0; t < tiles; ++t) _split[t] = _damage[t] && !_covered[t];
        appendRects(_split, allTiles(), kNoLimit, &_clearRects);
        std::fill(_split.begin(), _split.end(), 0);
        _colorClearSeen = !_clearRects.empty();
        return;
    }
    // The clear is unseen only where the viewport is the whole target and every tile is covered.
    _colorClearSeen = true;
    if (tiles > 0 && vx == 0 && vy == 0 && vw == targetWidth && vh == targetHeight)
        _colorClearSeen = std::find(_covered.begin(), _covered.end(), 0) != _covered.end();
}

void RenderCoverage::endFrame(bool complete) {
    if (!complete) {
        _lastValid.assign(_hash.size(), 0);
        return;
    }
    _lastHash.swap(_hash);
    _lastValid.resize(_lastHash.size());
    for (size_t t = 0; t < _lastHash.size(); ++t) _lastValid[t] = !_volatile[t];
}

void RenderCoverage::planCommand(const RenderCommand* command, size_t commandIndex, Planned* out) {
    if (_tilesWide == 0 || _tilesHigh == 0) return;
    const auto* batch = static_cast<const BatchCommand*>(command);
    const Material material = materialOf(batch);
    const ShaderProgram* program = material.program;
    const Blend blend = material.blend;
    const TexelCoverage* texels = material.texels;

    std::fill(_needed.begin(), _needed.end(), 0);
    std::fill(_opaque.begin(), _opaque.end(), 0);
    bool anyNeeded = false;
    Tiles bounds{_tilesWide, _tilesHigh, -1, -1};
    auto markAll = [&](double minX, double minY, double maxX, double maxY) {
        const Tiles t = tilesOf(minX, minY, maxX, maxY);
        for (int ty = t.y0; ty <= t.y1; ++ty)
            for (int tx = t.x0; tx <= t.x1; ++tx) _needed[static_cast<size_t>(ty) * _tilesWide + tx] = 1;
        if (t.x0 <= t.x1 && t.y0 <= t.y1) {
            anyNeeded = true;
            bounds = {std::min(bounds.x0, t.x0), std::min(bounds.y0, t.y0), std::max(bounds.x1, t.x1),
                      std::max(bounds.y1, t.y1)};
        }
    };
    auto everywhere = [&] { markAll(_vx, _vy, _vx + _vw, _vy + _vh); };

    // The command's vertices in window pixels, by quad where it is made of quads.
    std::vector<PixelQuad> quads;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    const Mat4& mv = batch->getModelView();
    const bool identity = mv.isIdentity();
    bool mapped = true;
    auto project = [&](const V3F_C4B_T2F& v, double* px, double* py) {
        float x = v.vertices.x, y = v.vertices.y, z = v.vertices.z;
        if (!identity) mv.transformPoint(&x, &y, &z);
        if (!toPixels(x, y, z, px, py)) return false;
        minX = std::min(minX, *px);
        minY = std::min(minY, *py);
        maxX = std::max(maxX, *px);
        maxY = std::max(maxY, *py);
        return true;
    };
    if (command->getType() == RenderCommand::Type::QUAD) {
        const auto* q = static_cast<const QuadCommand*>(command);
        if (!q->getQuads()) return;  // draws nothing
        const bool perQuad = q->getQuadCount() <= kMaxQuadsPlanned;
        for (size_t i = 0; i < q->getQuadCount() && mapped; ++i) {
            const V3F_C4B_T2F_Quad& src = q->getQuads()[i];
            PixelQuad pq;
            pq.v[0] = &src.tl;
            pq.v[1] = &src.bl;
            pq.v[2] = &src.tr;
            pq.v[3] = &src.br;
            for (int k = 0; k < 4 && mapped; ++k) mapped = project(*pq.v[k], &pq.x[k], &pq.y[k]);
            if (perQuad) quads.push_back(pq);
        }
    } else {
        const Triangles& t = static_cast<const TrianglesCommand*>(command)->getTriangles();
        if (!t.verts || !t.indices || t.vertCount <= 0 || t.indexCount <= 0) return;
        // A layer's rectangle: corners bl, br, tl, tr in two triangles.
        static const unsigned short kLayerIndices[6] = {0, 1, 2, 3, 2, 1};
        if (t.vertCount == 4 && t.indexCount == 6 && std::equal(t.indices, t.indices + 6, kLayerIndices)) {
            PixelQuad pq;
            pq.v[0] = &t.verts[2];
            pq.v[1] = &t.verts[0];
            pq.v[2] = &t.verts[3];
            pq.v[3] = &t.verts[1];
            for (int k = 0; k < 4 && mapped; ++k) mapped = project(*pq.v[k], &pq.x[k], &pq.y[k]);
            quads.push_back(pq);
        } else {
            bool invisible = true;
            for (int i = 0; i < t.vertCount && mapped; ++i) {
                double px, py;
                mapped = project(t.verts[i], &px, &py);
                invisible = invisible && invisibleColor(material, t.verts[i].colors);
            }
            // Every corner's colour of alpha 0: nothing drawn changes.
            if (mapped && invisible) {
                out->action = Action::SKIP;
                return;
            }
        }
    }

    if (!program || !mapped) {
        everywhere();
    } else if (quads.empty()) {
        markAll(minX, minY, maxX, maxY);
    } else {
        for (const PixelQuad& pq : quads) {
            const QuadShape shape = shapeOf(material, pq);
            if (shape.invisible) continue;
            // Overwrites what is under it: blending off, or an alpha blend of opaque fragments.
            const bool overwrites =
                material.known && shape.upright &&
                (blend == Blend::OFF ||
                 ((!material.colored || shape.opaqueColor) && (!material.textured || shape.texelsApply)));
            const bool seeThrough = seesThrough(material, shape);
            if (!overwrites && !seeThrough) {
                markAll(shape.x0, shape.y0, shape.x1, shape.y1);
                continue;
            }
            const Tiles t = tilesOf(shape.x0, shape.y0, shape.x1, shape.y1);
            for (int ty = t.y0; ty <= t.y1; ++ty) {
                const int py0 = _vy + ty * TILE, py1 = std::min(py0 + TILE, _vy + _vh);
                for (int tx = t.x0; tx <= t.x1; ++tx) {
                    const int px0 = _vx + tx * TILE, px1 = std::min(px0 + TILE, _vx + _vw);
                    const size_t index = static_cast<size_t>(ty) * _tilesWide + tx;
                    int sx0, sx1, sy0, sy1;
                    if (!texelsUnder(material, pq, shape, px0, py0, px1, py1, &sx0, &sy0, &sx1, &sy1)) continue;
                    // Every pixel centre of the tile well inside the quad (rasterisers snap to a small
                    // fraction of a pixel).
                    const bool inside = shape.x0 <= px0 + 0.25 && shape.x1 >= px1 - 0.25 && shape.y0 <= py0 + 0.25 &&
                                        shape.y1 >= py1 - 0.25;
                    if (overwrites && inside &&
                        (blend == Blend::OFF || !shape.texelsApply || texels->allOpaque(sx0, sy0, sx1, sy1)))
                        _opaque[index] = 1;
                    if (!seeThrough || texels->anyVisible(sx0, sy0, sx1, sy1)) {
                        _needed[index] = 1;
                        anyNeeded = true;
                        bounds = {std::min(bounds.x0, tx), std::min(bounds.y0, ty), std::max(bounds.x1, tx),
                                  std::max(bounds.y1, ty)};
                    }
                }
            }
        }
    }

    // Tiles a later command overwrites, and tiles that keep the last frame's pixels, are not
    // needed; this command's opaque tiles cover earlier ones (unless a foreign scissor may clip it).
    int needed = 0, boundsTiles = 0;
    if (anyNeeded) {
        for (int ty = bounds.y0; ty <= bounds.y1; ++ty) {
            for (int tx = bounds.x0; tx <= bounds.x1; ++tx) {
                const size_t tile = static_cast<size_t>(ty) * _tilesWide + tx;
                if (_covered[tile] || !_damage[tile]) _needed[tile] = 0;
                needed += _needed[tile];
                ++boundsTiles;
            }
        }
    }
    if (commandIndex <= _clipFrom)
        for (size_t i = 0; i < _opaque.size(); ++i) _covered[i] |= _opaque[i];
    if (needed == 0) {
        out->action = Action::SKIP;
        return;
    }
    // Drawn whole it would reach tiles that keep their pixels: it must go through rectangles.
    const bool mustScissor = _reuse && !allDamaged(_reach[commandIndex]);
    // A single quad is drawn without blending where its fragments are opaque (the tiles it
    // overwrites), with blending elsewhere.
    int opaqueNeeded = 0;
    const bool single = quads.size() == 1;
    if (single && (blend == Blend::PREMULTIPLIED || blend == Blend::STRAIGHT)) {
        for (int ty = bounds.y0; ty <= bounds.y1; ++ty)
            for (int tx = bounds.x0; tx <= bounds.x1; ++tx) {
                const size_t index = static_cast<size_t>(ty) * _tilesWide + tx;
                opaqueNeeded += _needed[index] && _opaque[index];
            }
    }
    const bool scissored = boundsTiles - needed >= kMinTilesSaved;
    if (!mustScissor && !scissored && opaqueNeeded < kMinTilesSaved) return;
    const uint32_t first = static_cast<uint32_t>(_rects.size());
    uint32_t opaqueRects = 0;
    bool fits = true;
    if (opaqueNeeded >= kMinTilesSaved) {
        // The opaque part first, then the rest.
        for (int ty = bounds.y0; ty <= bounds.y1; ++ty)
            for (int tx = bounds.x0; tx <= bounds.x1; ++tx) {
                const size_t index = static_cast<size_t>(ty) * _tilesWide + tx;
                _split[index] = _needed[index] && _opaque[index];
                _needed[index] = _needed[index] && !_opaque[index];
            }
        fits = appendRects(_split, bounds, kMaxRects, &_rects);
        opaqueRects = static_cast<uint32_t>(_rects.size() - first);
        if (fits && needed > opaqueNeeded) fits = appendRects(_needed, bounds, kMaxRects, &_rects);
        for (int ty = bounds.y0; ty <= bounds.y1; ++ty)
            for (int tx = bounds.x0; tx <= bounds.x1; ++tx) _split[static_cast<size_t>(ty) * _tilesWide + tx] = 0;
    } else {
        fits = appendRects(_needed, bounds, kMaxRects, &_rects);
    }
    if (!fits) {
        _rects.resize(first);
        if (!mustScissor) return;  // drawn whole
        // Through the changed tiles of its reach instead (few rectangles: the damage is settled so).
        opaqueRects = 0;
        appendRects(_damage, _reach[commandIndex], kNoLimit, &_rects);
    }
    out->action = Action::SCISSOR;
    out->firstRect = first;
    out->rectCount = static_cast<uint32_t>(_rects.size() - first);
    out->opaqueRects = opaqueRects;
}

bool RenderCoverage::appendRects(const std::vector<uint8_t>& mask, const Tiles& bounds, size_t limit,
                                 std::vector<Rect>* out) const {
    // Runs of marked tiles by row; a run continuing the same run of the row below makes one
    // rectangle.
    std::vector<Rect>& rects = *out;
    const size_t first = rects.size();
    std::vector<size_t> open, reaching;
    for (int ty = bounds.y0; ty <= bounds.y1; ++ty) {
        reaching.clear();
        const int py0 = _vy + ty * TILE, py1 = std::min(py0 + TILE, _vy + _vh);
        for (int tx = bounds.x0; tx <= bounds.x1;) {
            if (!mask[static_cast<size_t>(ty) * _tilesWide + tx]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end + 1 <= bounds.x1 && mask[static_cast<size_t>(ty) * _tilesWide + end + 1]) ++end;
            const int px0 = _vx + tx * TILE, px1 = std::min(_vx + (end + 1) * TILE, _vx + _vw);
            bool extended = false;
            for (size_t r : open) {
                Rect& rect = rects[r];
                if (rect.x == px0 && rect.w == px1 - px0 && rect.y + rect.h == py0) {
                    rect.h += py1 - py0;
                    reaching.push_back(r);
                    extended = true;
                    break;
                }
            }
            if (!extended) {
                rects.push_back(Rect{px0, py0, px1 - px0, py1 - py0});
                reaching.push_back(rects.size() - 1);
            }
            tx = end + 1;
        }
        open.swap(reaching);
        if (rects.size() - first > limit) {
            rects.resize(first);
            return false;
        }
    }
    return true;
}

}  // namespace engine
