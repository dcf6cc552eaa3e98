#pragma once
// The statistics overlay: three lines at the bottom left of the visible rectangle, drawn after the
// scene with a built-in digit texture: batches of the last frame, vertices, and frames per second
// with seconds per frame, refreshed every 0.5 s. Its own draws are not counted.

#include <string>
#include <vector>

#include "engine/RendererTypes.h"

namespace engine {

class Renderer;
class Texture2D;

class StatsOverlay {
  public:
    StatsOverlay();
    ~StatsOverlay();

    // Called once per frame step with its dt; refreshes the figures every 0.5 s.
    void update(float dt, size_t batches, size_t vertices);
    // Draws the three lines now (GL), leaving the resting state's cache items known.
    void draw(Renderer* renderer);

    // The current text of the three lines (for tests and logs).
    const std::string& getBatchesLine() const { return _lines[0]; }
    const std::string& getVerticesLine() const { return _lines[1]; }
    const std::string& getFpsLine() const { return _lines[2]; }

  private:
    bool makeTexture();

    Texture2D* _digits = nullptr;
    std::string _lines[3];
    float _accum = 0;
    int _frames = 0;
    size_t _batches = 0, _vertices = 0;
    std::vector<V3F_C4B_T2F_Quad> _quads;
};

}  // namespace engine
