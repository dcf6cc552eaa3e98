/*
 * Turns per-frame counts into three short strings and draws them as textured quads. update() adds
 * up time and frames and rewrites the strings; draw() looks up each character in a small bitmap
 * font, lays out one quad per character and submits them in a single command. The font texture is
 * built by the first draw(), because it needs GL, and is then kept until destruction.
 */
#include "engine/StatsOverlay.h"

#include <cstdio>

#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"
#include "engine/Texture2D.h"

namespace engine {
namespace {

// 3 x 5 glyphs, one row per string, for "0123456789./ ".
const char* const kGlyphs = "0123456789./ ";
// Sizes both the bitmap table and the texture. A glyph's position in kGlyphs must match its row in
// kBitmaps.
constexpr int kGlyphCount = 13;
// A cell is one column wider than its glyph, which leaves a gap between characters.
constexpr int kGlyphW = 3, kGlyphH = 5, kCellW = 4;
const char* const kBitmaps[kGlyphCount][kGlyphH] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
    {"###", "..#", "###", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", "..#", "..#", "..#"}, {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"}, {"...", "...", "...", "...", ".#."}, {"..#", "..#", ".#.", "#..", "#.."},
    {"...", "...", "...", "...", "..."},
};
// Design points per glyph pixel.
constexpr float kScale = 3.0f;

// A character without a glyph gets the last index, the space, and so draws as a gap.
int glyphIndex(char c) {
    for (int i = 0; i < kGlyphCount; ++i) {
        if (kGlyphs[i] == c) return i;
    }
    return kGlyphCount - 1;
}

}  // namespace

StatsOverlay::StatsOverlay() {
    _lines[0] = "0";
    _lines[1] = "0";
    _lines[2] = "0.0 / 0.000";
}

StatsOverlay::~StatsOverlay() {
    if (_digits) _digits->release();
}

bool StatsOverlay::makeTexture() {
    if (_digits) return true;
    const int w = kGlyphCount * kCellW, h = kGlyphH;
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4, 0);
    for (int g = 0; g < kGlyphCount; ++g) {
        for (int y = 0; y < kGlyphH; ++y) {
            for (int x = 0; x < kGlyphW; ++x) {
                if (kBitmaps[g][y][x] != '#') continue;
                // Byte offset in rows of 52 texels: glyph 2, x 1, y 3 gives (3 * 52 + 8 + 1) * 4 =
                // 660.
                size_t p = (static_cast<size_t>(y) * w + g * kCellW + x) * 4;
                rgba[p] = rgba[p + 1] = rgba[p + 2] = rgba[p + 3] = 255;
            }
        }
    }
    auto* t = new Texture2D();
    if (!t->initWithData(rgba.data(), rgba.size(), Texture2D::PixelFormat::RGBA8888, w, h, Size((float)w, (float)h))) {
        t->release();
        return false;
    }
    // Must follow initWithData(), which clears this flag. Texels are all 0 or all 255, so they are
    // valid premultiplied colour.
    t->setPremultipliedAlpha(true);
    t->setAliasTexParameters();
    _digits = t;
    return true;
}

void StatsOverlay::update(float dt, size_t batches, size_t vertices) {
    _accum += dt;
    ++_frames;
    _batches = batches;
    _vertices = vertices;
    // While the batches line still reads "0", each call refreshes, so the first real figures do
    // not wait for the half second.
    if (_accum < 0.5f && _lines[0] != "0") return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%zu", _batches);
    _lines[0] = buf;
    std::snprintf(buf, sizeof buf, "%zu", _vertices);
    _lines[1] = buf;
    // Averages over the window: 30 frames in 0.5 s give 0.0167 s per frame, shown as "60.0 /
    // 0.017".
    float spf = _frames > 0 ? _accum / _frames : 0;
    float fps = spf > 0 ? 1.0f / spf : 0;
    std::snprintf(buf, sizeof buf, "%.1f / %.3f", fps, spf);
    _lines[2] = buf;
    if (_accum >= 0.5f) {
        _accum = 0;
        _frames = 0;
    }
}

void StatsOverlay::draw(Renderer* renderer) {
    if (!renderer || !makeTexture()) return;
    ShaderProgram* program = ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE_COLOR);
    if (!program) return;
    Vec2 origin = SceneRunner::getInstance()->getVisibleOrigin();
    _quads.clear();
    const float texW = static_cast<float>(kGlyphCount * kCellW);
    const Color4B white(255, 255, 255, 255);
    // Bottom line: frames per second; above it vertices; top: batches.
    for (int line = 0; line < 3; ++line) {
        const std::string& text = _lines[2 - line];
        float y = origin.y + 2 + line * (kGlyphH + 2) * kScale;
        float x = origin.x + 2;
        for (char c : text) {
            int g = glyphIndex(c);
            float u0 = g * kCellW / texW, u1 = (g * kCellW + kGlyphW) / texW;
            V3F_C4B_T2F_Quad q;
            // Bitmap row 0 is the glyph's top and is uploaded first, so v is 0 at the top and 1 at
            // the bottom.
            q.bl = {Vec3(x, y, 0), white, Tex2F(u0, 1)};
            q.br = {Vec3(x + kGlyphW * kScale, y, 0), white, Tex2F(u1, 1)};
            q.tl = {Vec3(x, y + kGlyphH * kScale, 0), white, Tex2F(u0, 0)};
            q.tr = {Vec3(x + kGlyphW * kScale, y + kGlyphH * kScale, 0), white, Tex2F(u1, 0)};
            _quads.push_back(q);
            x += kCellW * kScale;
        }
    }
    QuadCommand cmd;
    // The command is a local passed by address, so render() has to run before this function
    // returns.
    cmd.init(0, _digits, ProgramState::getOrCreateWithProgram(program), BlendFunc::ALPHA_PREMULTIPLIED, _quads.data(),
             _quads.size(), Mat4::IDENTITY);
    renderer->addCommand(&cmd, 0);
    renderer->render();
}

}  // namespace engine
