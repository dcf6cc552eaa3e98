#pragma once
// Which pixels of a frame's leading draws can be left out with the frame unchanged (the renderer's
// helper; main thread only).
//
// The run planned is the main queue's leading quad and triangle commands, before its first custom
// or group command (so no foreign GL state, scissor or stencil is in force). Walking the run from
// its end, the screen is kept as tiles of TILE x TILE pixels: a tile that a later quad overwrites
// with opaque pixels needs no earlier drawing, and a command needs no tile where its pixels leave
// the target as it was (fully transparent texels, a colour of alpha 0). A command needing none of
// its tiles is left out; one needing some is drawn through scissor rectangles around them, and a
// single quad where its fragments are opaque is drawn there without blending (same result). Only
// the plain programs (`ShaderProgram::Output`) under the two alpha blends and blending off are
// reasoned about in detail; any other command is drawn wherever it may draw. The colour clear is
// left out when opaque quads overwrite the whole target.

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

    // Plans `commands[0 .. count)` (all quad or triangle commands) drawn with `projection` into the
    // viewport (pixels) of a target of `targetWidth` x `targetHeight`.
    void plan(const RenderCommand* const* commands, size_t count, const Mat4& projection, int vx, int vy, int vw,
              int vh, int targetWidth, int targetHeight);
    Action action(size_t i) const { return i < _actions.size() ? _actions[i].action : Action::DRAW; }
    // The scissor rectangles (window pixels) of a SCISSOR command; the first `*opaque` of them
    // are drawn without blending.
    const Rect* rects(size_t i, size_t* n, size_t* opaque) const;
    // False when opaque quads of the run overwrite the whole target.
    bool colorClearSeen() const { return _colorClearSeen; }

  private:
    struct Planned {
        Action action;
        uint32_t firstRect, rectCount, opaqueRects;
    };
    struct Tiles {
        int x0, y0, x1, y1;  // tile index ranges, inclusive; empty when x0 > x1
    };

    void planCommand(const RenderCommand* command, Planned* out);
    bool toPixels(float x, float y, float z, double* px, double* py) const;
    Tiles tilesOf(double minX, double minY, double maxX, double maxY) const;
    // Appends the rectangles of the tiles marked in `mask` within `bounds`; false when there are
    // more than the limit (nothing appended then).
    bool appendRects(const std::vector<uint8_t>& mask, const Tiles& bounds);

    Mat4 _projection;
    int _vx = 0, _vy = 0, _vw = 0, _vh = 0, _tilesWide = 0, _tilesHigh = 0;
    // Per tile: overwritten opaquely by a later command; marks of the command being planned.
    std::vector<uint8_t> _covered, _needed, _opaque, _split;
    std::vector<Planned> _actions;
    std::vector<Rect> _rects;
    bool _colorClearSeen = true;
};

}  // namespace engine
