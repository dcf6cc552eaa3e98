#pragma once
// Which pixels of a frame's drawing can be left out with the frame unchanged (the renderer's
// helper; main thread only).
//
// The run planned is the main queue's leading quad and triangle commands, custom commands that
// declare what they draw (CustomCommand::Footprint) and groups that draw off-screen, up to the
// first command of any other kind. The screen is kept as tiles of TILE x TILE pixels.
//
// Walking the run from its end: a tile that a later quad overwrites with opaque pixels needs no
// earlier drawing, and a command needs no tile where its pixels leave the target as it was (fully
// transparent texels, a colour of alpha 0). A command needing none of its tiles is left out; one
// needing some is drawn through scissor rectangles around them, and a single quad where its
// fragments are opaque is drawn there without blending (same result). Only the plain programs
// (`ShaderProgram::Output`) under the two alpha blends and blending off are reasoned about in
// detail; any other command is drawn wherever it may draw. Commands after one that may leave a
// scissor in force overwrite nothing for this reasoning. The colour clear is left out when opaque
// quads overwrite the whole target.
//
// Frame to frame: every tile gets a signature of the drawing that reaches it (each command's
// program and uniform values, blend, textures with their content versions, vertices, colours and
// transform, in order; a quad command by its quads, each only in the tiles it can change: not
// where its colour or every texel it samples there leaves the target as it was, as planned above;
// custom commands by what they declare). So a picture that moves or breathes changes only the
// tiles its visible texels reach. When
// the target still holds the last planned frame's pixels (`plan` with `reuse`), a tile whose
// signature is the last frame's keeps its pixels and nothing is drawn into it: the frame is
// drawn, and cleared, within the changed tiles only. Tiles whose drawing cannot be compared (an
// unversioned texture, a uniform set by a callback) count as changed in every frame.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Mat4.h"

namespace engine {

class RenderCommand;

class RenderCoverage {
  public:
    static constexpr int TILE = 32;
    enum class Action : uint8_t { DRAW, SKIP, SCISSOR };
    struct Rect {
        int x, y, w, h;
    };

    // Quads, triangles, custom commands with a declared footprint and off-screen groups.
    static bool isPlannable(const RenderCommand* command);

    // Plans `commands[0 .. count)` (each plannable) drawn with `projection` into the viewport
    // (pixels) of a target of `targetWidth` x `targetHeight`. With `reuse` the target holds the
    // pixels of the last frame passed to `endFrame` as complete, drawn into the same viewport with
    // the same projection.
    void plan(const RenderCommand* const* commands, size_t count, const Mat4& projection, int vx, int vy, int vw,
              int vh, int targetWidth, int targetHeight, bool reuse);
    // SKIP applies to custom commands too (a declared drawing whose tiles all keep their pixels);
    // SCISSOR to quads and triangles only.
    Action action(size_t i) const { return i < _actions.size() ? _actions[i].action : Action::DRAW; }
    // The scissor rectangles (window pixels) of a SCISSOR command; the first `*opaque` of them
    // are drawn without blending.
    const Rect* rects(size_t i, size_t* n, size_t* opaque) const;
    // Without reuse: false when opaque quads of the run overwrite the whole target.
    bool colorClearSeen() const { return _colorClearSeen; }
    // With reuse: where the colour clear is still seen (changed tiles no opaque quad overwrites).
    const std::vector<Rect>& clearRects() const { return _clearRects; }
    // Tiles of the viewport, and those kept from the last frame by the last plan.
    size_t tileCount() const { return _hash.size(); }
    size_t keptTiles() const { return _keptTiles; }

    // After the planned frame was drawn: `complete` when the planned commands were all of it
    // (its pixels are those of drawing them, cleared first), so that the next frame may keep
    // tiles of it; otherwise nothing is kept next time.
    void endFrame(bool complete);

  private:
    struct Planned {
        Action action;
        uint32_t firstRect, rectCount, opaqueRects;
    };
    struct Tiles {
        int x0, y0, x1, y1;  // tile index ranges, inclusive; empty when x0 > x1
        bool empty() const { return x0 > x1 || y0 > y1; }
    };

    // The tile signatures of one command (and the tiles it may draw into).
    void signCommand(const RenderCommand* command, uint64_t state, Tiles* reach);
    void mark(const Tiles& t, uint64_t signature, bool comparable);
    // Grows the changed tiles until every declared custom drawing is wholly in or out of them and
    // they form few rectangles.
    void settleDamage(const RenderCommand* const* commands, size_t count);
    void planCommand(const RenderCommand* command, size_t index, Planned* out);
    bool toPixels(float x, float y, float z, double* px, double* py) const;
    Tiles tilesOf(double minX, double minY, double maxX, double maxY) const;
    Tiles allTiles() const { return Tiles{0, 0, _tilesWide - 1, _tilesHigh - 1}; }
    bool anyDamaged(const Tiles& t) const;
    bool allDamaged(const Tiles& t) const;
    // Appends the rectangles of the tiles marked in `mask` within `bounds` to `out`; false when
    // there are more than `limit` (nothing appended then).
    bool appendRects(const std::vector<uint8_t>& mask, const Tiles& bounds, size_t limit, std::vector<Rect>* out) const;

    Mat4 _projection;
    int _vx = 0, _vy = 0, _vw = 0, _vh = 0, _tilesWide = 0, _tilesHigh = 0;
    // Per tile: overwritten opaquely by a later command; marks of the command being planned.
    std::vector<uint8_t> _covered, _needed, _opaque, _split;
    // Per tile: this frame's signature, and whether it cannot be compared; the last complete
    // frame's, and whether it holds; whether the tile is drawn this frame.
    std::vector<uint64_t> _hash, _lastHash;
    std::vector<uint8_t> _volatile, _lastValid, _damage;
    // Per command: the tiles it may draw into.
    std::vector<Tiles> _reach;
    // Commands from this index on may draw under a scissor of foreign code.
    size_t _clipFrom = 0;
    bool _reuse = false;
    size_t _keptTiles = 0;
    std::vector<Planned> _actions;
    std::vector<Rect> _rects, _clearRects, _scratchRects;
    bool _colorClearSeen = true;
};

}  // namespace engine
