#include "zirwriter/DemoAnimations.h"

#include <algorithm>
#include <cmath>

namespace zirwriter {

Animation bandMember(const BandMemberOptions& o) {
    Animation a;
    const int n = o.framesPerPhase > 0 ? o.framesPerPhase : 1;
    const int frames = 3 * n;
    const int16_t s = int16_t(std::min<int>(o.size * 20, 32000));  // canvas side in twentieths
    a.canvasWidth = a.canvasHeight = o.size;
    a.boxWidth = a.boxHeight = o.size;
    a.fps = o.fps;

    // Palette: 0 body, 1 accent, 2 eye white, 3 pupil, 4 shadow.
    a.palette = {o.body, o.accent, RGBA(250, 250, 250, 255), RGBA(20, 20, 30, 255), RGBA(0, 0, 0, 96)};
    a.palettes.push_back({"night", {RGBA(40, 60, 120, 255), RGBA(120, 120, 200, 255), RGBA(200, 200, 230, 255),
                                    RGBA(10, 10, 20, 255), RGBA(0, 0, 0, 128)}});
    a.palettes.push_back({"gold", {RGBA(200, 160, 40, 255), RGBA(255, 230, 90, 255), RGBA(255, 250, 230, 255),
                                   RGBA(60, 40, 0, 255), RGBA(40, 20, 0, 96)}});

    a.bitmaps.push_back(checker(16, 16, RGBA(255, 255, 255, 255), RGBA(180, 180, 180, 255)));
    a.bitmaps.push_back(checker(8, 8, RGBA(255, 120, 0, 255), RGBA(255, 200, 0, 255)));

    // Vertex y grows downward, so each part is placed by its height above the canvas floor
    // (`lift`, twentieths) and flipped here: the shadow lies at the bottom, the hat on top.
    auto part = [s](int16_t x, int16_t lift, int16_t w, int16_t h) {
        return rectangle(x, int16_t(s - lift - h), w, h);
    };
    // A texture matrix that spans the bitmap once across the rectangle of `part(x, lift, w, h)`.
    auto spanning = [s](int16_t x, int16_t lift, int16_t w, int16_t h) {
        const float top = float(s - lift - h);
        return TextureMatrix{1.0f / float(w), 0, 0, 1.0f / float(h), -float(x) / float(w), -top / float(h)};
    };

    // Polygons: 0 body, 1 hat, 2 eye mask, 3 pupil, 4 belly, 5 shadow, 6 instrument.
    a.polygons.push_back(part(s / 4, s / 8, s / 2, s / 2));
    a.polygons.push_back(part(s / 3, s * 5 / 8, s / 3, s / 6));
    a.polygons.push_back(part(s * 3 / 8, s * 3 / 8, s / 4, s / 8));
    a.polygons.push_back(part(s * 7 / 16, s * 3 / 8, s / 12, s / 12));
    a.polygons.push_back(part(s * 3 / 8, s / 6, s / 4, s / 6));
    a.polygons.push_back(part(s / 5, s / 20, s * 3 / 5, s / 16));
    a.polygons.push_back(part(s * 5 / 8, s / 4, s / 4, s / 10));

    const TextureMatrix belly = spanning(s * 3 / 8, s / 6, s / 4, s / 6);
    const TextureMatrix instrument = spanning(s * 5 / 8, s / 4, s / 4, s / 10);
    for (int f = 0; f < frames; ++f) {
        const double t = double(f % n) / n;
        const int phase = f / n;
        const float bounce = float((phase == 1 ? 12.0 : 4.0) * std::sin(t * 2 * 3.14159265358979) * 20.0);
        a.matrices.push_back(ZIR::translate(0, -bounce, 0));  // up first: y grows downward
        const uint16_t m = uint16_t(f);

        // A larger depth draws over a smaller one and the running depth steps down after each
        // polygon, so a program names its front-most polygon first: the belly over the body, the
        // eye (1100) and the held instrument (1200) over the body (1000).
        Layer body = Layer::render(RenderProgram(1000).matrix(m).tinted(0, 1, belly).polygon(4).color(0).polygon(0)
                                       .color(4).polygonAt(5, 10));
        Layer hat = Layer::named("hat", {Layer::render(RenderProgram(900).matrix(m).color(1).polygon(1))});
        Layer eye = Layer::masked(Layer::render(RenderProgram(1100).matrix(m).color(2).polygon(2)),
                                  {Layer::render(RenderProgram(1100).matrix(m).color(3).polygon(3).stepDepth()
                                                     .color(2).polygon(2))});
        std::vector<Layer> parts = {std::move(body), std::move(hat), std::move(eye)};
        if (phase == 1) {
            parts.push_back(Layer::named("instrument", {Layer::render(RenderProgram(1200).matrix(m)
                                                                          .bitmap(1, instrument).polygon(6))}));
        }
        a.frames.push_back(Layer::group(std::move(parts)));
    }

    a.sequences.push_back({"idle", {AnimRange{0, 0}}});
    a.sequences.push_back({"startPlaying", {AnimRange{0, uint32_t(n - 1)}}});
    // A loop never draws its sequence's last index, so "playing" ends on its first frame again:
    // looped, it draws every frame of the phase and comes round without a jump.
    a.sequences.push_back({"playing", {AnimRange{uint32_t(n), uint32_t(2 * n - 1)}, AnimRange{uint32_t(n), uint32_t(n)}}});
    a.sequences.push_back({"endPlaying", {AnimRange{uint32_t(3 * n - 1), uint32_t(2 * n)}}});
    a.visibilitySets.push_back({"noHat", {{"hat", false}}});
    a.visibilitySets.push_back({"all", {{"hat", true}, {"instrument", true}}});
    return a;
}

}  // namespace zirwriter
