/*
 * Generates the demo content of four band levels under a root folder: it paints pictures, builds
 * vector animations, synthesises sounds and writes the property lists that tie them together.
 * Pictures are painted shape by shape on a pixel buffer. Animations are collected as flat shapes
 * attached to moving parts and turned into matrices and render programs at the end. Sounds are
 * float sample buffers computed from small voice functions on each level's beat and chord grid,
 * then scaled to a fixed peak. The exported function runs the shared content first and then the
 * levels, and the first failed write stops the run with its reason in `error`.
 */
#include "Levels3467Content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "BandLevelContent.h"
#include "Drawing.h"
#include "Sounds.h"
#include "engine/Value.h"
#include "zirwriter/DemoAnimations.h"
#include "zirwriter/ZirWriter.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Size of the full-screen pictures. Gradients, star fields and ground heights are computed from it
// or tuned to it, so a change here also calls for new constants in the painters below.
constexpr int kWidth = 1366;
constexpr int kHeight = 768;

using drawing::saveAnimation;
using zirwriter::RGBA;

// A point in canvas pixels with y growing downward, shared by the pictures and the animations.
// Prop multiplies it by 20 only when it builds its output.
struct Pt {
    float x, y;
};

// ---- pictures -------------------------------------------------------------------------------------

// An RGBA picture (top row first, fully transparent at first) that shapes are painted onto with
// source-over blending; painting outside it is clipped.
class Canvas {
  public:
    // Both sizes are widened before multiplying, so the product is not formed in int. A full
    // screen takes 1366 x 768 x 4 = 4196352 bytes, and zero bytes mean fully transparent pixels.
    Canvas(int w, int h) : _w(w), _h(h), _px(size_t(w) * size_t(h) * 4, 0) {}

    int width() const { return _w; }
    int height() const { return _h; }

    // Puts one colour over one pixel. Every shape method ends here, line by way of polygon, so
    // clipping and blending are decided in this one place.
    void blend(int x, int y, RGBA c) {
        // An alpha of 0 leaves the pixel as it was. The fill painters rely on that: they return a
        // fully transparent colour where earlier paint should stay visible.
        if (x < 0 || y < 0 || x >= _w || y >= _h || c.a == 0) return;
        unsigned char* p = &_px[(size_t(y) * size_t(_w) + size_t(x)) * 4];
        // `keep` is the share of the old pixel that still shows through the new colour.
        const float a = c.a / 255.0f, keep = 1 - a;
        const float outA = a + p[3] / 255.0f * keep;
        // Colours are stored without their alpha multiplied in, so the weighted sum is divided by
        // the resulting alpha. White at any alpha over an empty pixel therefore stays 255 and does
        // not darken. The small floor keeps the divisor above zero.
        auto mix = [&](unsigned char dst, unsigned char src) {
            return static_cast<unsigned char>(
                std::lround((src * a + dst * (p[3] / 255.0f) * keep) / std::max(outA, 1e-6f)));
        };
        p[0] = mix(p[0], c.r);
        p[1] = mix(p[1], c.g);
        p[2] = mix(p[2], c.b);
        // Alpha is written last because `mix` still reads the old p[3] for the three colour
        // channels above.
        p[3] = static_cast<unsigned char>(std::lround(outA * 255));
    }
    // Every pixel from `paint`(x, y).
    void fill(const std::function<RGBA(int, int)>& paint) {
        // The painter's colour is blended over what is there and does not replace it, so a fill
        // can follow other shapes on the same canvas.
        for (int y = 0; y < _h; ++y)
            for (int x = 0; x < _w; ++x) blend(x, y, paint(x, y));
    }
    void rect(float x0, float y0, float x1, float y1, RGBA c) {
        // Edges are rounded outward and the end is exclusive: x from 10.2 to 12.5 paints columns
        // 10, 11 and 12, while whole numbers such as 10 to 12 paint exactly two columns.
        for (int y = int(std::floor(y0)); y < int(std::ceil(y1)); ++y)
            for (int x = int(std::floor(x0)); x < int(std::ceil(x1)); ++x) blend(x, y, c);
    }
    void ellipse(float cx, float cy, float rx, float ry, RGBA c) {
        // The loops cover a slightly generous bounding box and the test inside decides. Truncation
        // toward zero can skip only negative rows and columns, which blend would drop anyway.
        for (int y = int(cy - ry); y <= int(cy + ry) + 1; ++y)
            for (int x = int(cx - rx); x <= int(cx + rx) + 1; ++x) {
                // Pixels are tested at their centre, hence the 0.5. With cx = 6 and rx = 5.5,
                // column 0 gives u = -1 and column 1 gives about -0.82, so column 1 is the first
                // one painted. Both radii must be non-zero.
                const float u = (x + 0.5f - cx) / rx, v = (y + 0.5f - cy) / ry;
                if (u * u + v * v <= 1) blend(x, y, c);
            }
    }
    // Any simple polygon (even-odd rule), by its corners.
    void polygon(const std::vector<Pt>& pts, RGBA c) {
        // Fills row by row: it finds where the outline crosses the row's middle, sorts the
        // crossings and paints between each pair. Fewer than three corners enclose nothing and are
        // ignored.
        if (pts.size() < 3) return;
        float top = pts[0].y, bottom = pts[0].y;
        for (const Pt& p : pts) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        // Rows are limited to the canvas here, which saves the edge work for hidden rows. Columns
        // are left to blend.
        for (int y = std::max(0, int(top)); y <= std::min(_h - 1, int(bottom)); ++y) {
            const float sy = y + 0.5f;
            std::vector<float> xs;
            for (size_t i = 0; i < pts.size(); ++i) {
                const Pt& a = pts[i];
                const Pt& b = pts[(i + 1) % pts.size()];
                // An edge counts only if its ends lie on different sides of the row. Horizontal
                // edges are skipped by this, so the division below cannot be by zero. A corner
                // lying exactly on the row is counted so that the number of crossings stays even.
                if ((a.y <= sy) == (b.y <= sy)) continue;
                // The x at which the edge meets the row, by linear interpolation between its two
                // ends.
                xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            // Crossings are taken in pairs, inside to outside. For 3.4 and 9.6 the columns 3 to 9
            // are painted. The end is exclusive, so two polygons sharing an edge do not paint the
            // same pixel twice, which would show with translucent colours.
            for (size_t i = 0; i + 1 < xs.size(); i += 2)
                for (int x = int(std::lround(xs[i])); x < int(std::lround(xs[i + 1])); ++x) blend(x, y, c);
        }
    }
    // A thick straight stroke from `a` to `b`.
    void line(Pt a, Pt b, float width, RGBA c) {
        // The lower bound on the length avoids a division by zero when both ends coincide. The
        // four corners then fall together and nothing is painted.
        const float dx = b.x - a.x, dy = b.y - a.y, len = std::max(std::hypot(dx, dy), 1e-3f);
        // A vector at right angles to the stroke, half the width long. From (3, 8) to (25, 8) at
        // width 1.5 it is (0, 0.75), so the stroke spans y 7.25 to 8.75 and covers rows 7 and 8.
        // The ends are cut square at the given points.
        const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
        polygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, c);
    }
    bool save(const stdfs::path& path, std::string& error) const {
        return drawing::savePng(path, _px, _w, _h, error);
    }

  private:
    int _w, _h;
    // Four bytes per pixel in the order r, g, b, a, with colours not multiplied by alpha. The size
    // is fixed by the constructor, and the index arithmetic in blend depends on it.
    std::vector<unsigned char> _px;
};

RGBA lerp(RGBA a, RGBA b, float t) {
    // Clamping lets callers pass a plain distance ratio. The hills divide by 300 over a picture
    // 600 rows high and simply keep their end colour below that point.
    t = std::clamp(t, 0.0f, 1.0f);
    // The bytes are promoted to int before subtracting, so a falling channel works too: 90 to 50
    // at t = 0.25 gives 90 - 10 = 80.
    auto ch = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
    return RGBA(ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a));
}

// A fixed pseudo-random source, so that every run writes the same bytes.
struct Dice {
    // The seed, then the running state. Each draw changes it, so adding or removing one draw
    // shifts every later value from the same Dice and with it the look of the output.
    uint32_t state;
    float next() {
        // Unsigned arithmetic wraps at 2^32 by definition, which this recurrence relies on.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits are kept because a float holds 24 bits exactly. Dividing by 2^24 gives a
        // value from 0 up to, but never reaching, 1.
        return float(state >> 8) / 16777216.0f;
    }
};

// A leafy bush: overlapping round clumps over a darker base.
void bush(Canvas& c, float cx, float cy, float w, float h, RGBA leaf, uint32_t seed) {
    // The seed alone decides where the clumps sit, so two bushes of equal size differ only if
    // their seeds do.
    Dice d{seed};
    const RGBA dark = lerp(leaf, RGBA(0, 0, 0, 255), 0.35f);
    c.ellipse(cx, cy + h * 0.15f, w * 0.5f, h * 0.35f, dark);
    for (int i = 0; i < 9; ++i) {
        // The vertical offset runs from -0.3 to +0.2 of the height, so the clumps gather above the
        // middle and leave the dark base showing at the bottom.
        const float x = cx + (d.next() - 0.5f) * w * 0.7f, y = cy + (d.next() - 0.6f) * h * 0.5f;
        const float r = h * (0.22f + d.next() * 0.12f);
        // Clumps 0, 3 and 6 take the dark colour. Mixing them among the light ones gives the bush
        // depth.
        c.ellipse(x, y, r * 1.1f, r, i % 3 == 0 ? dark : leaf);
    }
    // Small light spots painted last, so that they lie on top. Their offset leans upward as well,
    // from -0.28 to +0.12 of the height.
    for (int i = 0; i < 5; ++i) {
        const float x = cx + (d.next() - 0.5f) * w * 0.6f, y = cy + (d.next() - 0.7f) * h * 0.4f;
        c.ellipse(x, y, h * 0.06f, h * 0.05f, lerp(leaf, RGBA(255, 255, 255, 255), 0.3f));
    }
}

// A five-petalled flower head.
void blossom(Canvas& c, float cx, float cy, float r, RGBA petal, RGBA heart) {
    // Petals sit 72 degrees apart at 0.6 r with a radius of 0.5 r, so the flower reaches 1.1 r
    // from its centre. A blossom of r = 28 needs about 31 pixels of room on each side.
    for (int k = 0; k < 5; ++k) {
        const float a = float(k) * 2 * float(kPi) / 5;
        c.ellipse(cx + std::cos(a) * r * 0.6f, cy + std::sin(a) * r * 0.6f, r * 0.5f, r * 0.5f, petal);
    }
    // Painted last to cover the place where the petals overlap.
    c.ellipse(cx, cy, r * 0.35f, r * 0.35f, heart);
}

// ---- animations -----------------------------------------------------------------------------------

// Where one moving part of a prop is in a frame: moved by (dx, dy) px, turned by `angle` degrees and
// scaled by (sx, sy) about the part's pivot.
struct Pose {
    // The defaults change nothing, so Pose() leaves a part exactly where its shapes were drawn.
    float dx = 0, dy = 0, angle = 0, sx = 1, sy = 1;
};
using Motion = std::function<Pose(int frame)>;

// A prop animation made of flat convex shapes (canvas pixels, y downward), each belonging to one
// moving part.
class Prop {
  public:
    Prop(int w, int h, int frames, uint16_t fps = 24) : _w(w), _h(h), _frames(frames), _fps(fps) {
        // Part 0 is the fixed ground that all shapes and parts belong to by default. It must come
        // first, since build treats the first part as the one without a parent.
        _parts.push_back({{0, 0}, [](int) { return Pose(); }, 0});
    }
    // A colour of the palette; its index.
    uint16_t colour(RGBA c) {
        // Colours are only ever appended, so an index handed out earlier stays valid. Equal
        // colours are not merged.
        palette.push_back(c);
        return uint16_t(palette.size() - 1);
    }
    // A part turning about `pivot` as `motion` says, carried along by part `parent`; its id (part 0
    // stands still).
    int part(Pt pivot, Motion motion, int parent = 0) {
        // The parent must already exist, because build places parts in the order of this list and
        // looks up the parent's finished matrix.
        _parts.push_back({pivot, std::move(motion), parent});
        return int(_parts.size() - 1);
    }
    // Shapes are given back to front.
    void shape(std::vector<Pt> outline, uint16_t colour, int part = 0) {
        // The outline must be convex with its corners in order around the edge, as `strip` zigzags
        // between its two sides. The position in this list is also the polygon's number in the
        // built animation.
        _shapes.push_back({std::move(outline), colour, part});
    }
    void box(float x, float y, float w, float h, uint16_t colour, int part = 0) {
        shape({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, colour, part);
    }
    void oval(float cx, float cy, float rx, float ry, uint16_t colour, int part = 0) {
        std::vector<Pt> o;
        // A 24-sided polygon, one corner every 15 degrees, stands in for the curve.
        for (int i = 0; i < 24; ++i) {
            const float a = float(i) * 2 * float(kPi) / 24;
            o.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
        }
        shape(std::move(o), colour, part);
    }
    int frames() const { return _frames; }

    // Turns the collected shapes and parts into one animation: a polygon per shape, a matrix per
    // part and frame, and a render program per frame. It changes nothing in the Prop. The motions
    // are called only here, so whatever their lambdas capture must still be valid at this point.
    zirwriter::Animation build() const {
        zirwriter::Animation a;
        a.canvasWidth = uint16_t(_w);
        a.canvasHeight = uint16_t(_h);
        a.boxWidth = float(_w);
        a.boxHeight = float(_h);
        a.fps = _fps;
        a.palette = palette;
        // Polygon i is shape i. The render programs below refer to shapes by that number.
        for (const Shape& s : _shapes) a.polygons.push_back(strip(s.outline));
        const size_t parts = _parts.size();
        for (int f = 0; f < _frames; ++f) {
            std::vector<ZIR::mat4> placed;
            for (const PartSpec& p : _parts) {
                // Every motion is asked once per frame. A child's matrix is multiplied onto its
                // parent's, so its pose is applied first and the parent then carries the result
                // along. Pivots are all given in canvas pixels, children's included.
                const ZIR::mat4 own = matrix(p.pivot, p.motion(f));
                placed.push_back(placed.empty() ? own : placed[size_t(p.parent)] * own);
            }
            // Frames lie one after another, each holding one matrix per part in the order of the
            // part ids.
            a.matrices.insert(a.matrices.end(), placed.begin(), placed.end());
        }
        for (int f = 0; f < _frames; ++f) {
            // A larger depth draws over a smaller one: the front-most shape goes first.
            zirwriter::RenderProgram program(4000);
            // No part has this id, so the first shape of each frame always sets its matrix.
            int current = -1;
            // Counts down with an unsigned index: the test happens before the decrement, so the
            // body sees size - 1 down to 0 and an empty list is skipped.
            for (size_t i = _shapes.size(); i-- > 0;) {
                const Shape& s = _shapes[i];
                // The matrix stays in force until it is replaced, so it is written only where the
                // part changes. Keeping a part's shapes next to each other keeps the program
                // short.
                if (s.part != current) {
                    // With 3 parts, part 1 of frame 2 is matrix 2 * 3 + 1 = 7. The index is stored
                    // in 16 bits, so frames times parts must not exceed 65536.
                    program.matrix(uint16_t(size_t(f) * parts + size_t(s.part)));
                    current = s.part;
                }
                program.color(s.colour).polygon(uint16_t(i));
            }
            a.frames.push_back(zirwriter::Layer::group({zirwriter::Layer::render(program)}));
        }
        a.sequences = sequences;
        a.palettes = palettes;
        return a;
    }

    // Open to callers so that they can copy it and change single entries to make the named
    // palettes below.
    std::vector<RGBA> palette;
    std::vector<zirwriter::NamedRanges> sequences;
    std::vector<zirwriter::NamedPalette> palettes;

  private:
    struct Shape {
        std::vector<Pt> outline;
        uint16_t colour;
        int part;
    };
    struct PartSpec {
        Pt pivot;
        Motion motion;
        int parent;  // given before the part
    };

    // A convex outline in triangle-strip order, in twentieths of a pixel.
    static std::vector<ZIR::sVec2> strip(const std::vector<Pt>& o) {
        // Stored as 16-bit numbers, so coordinates must stay within about 1638 pixels of zero. A
        // height of 420 becomes 8400.
        auto at = [](const Pt& p) {
            return ZIR::sVec2{int16_t(std::lround(p.x * 20)), int16_t(std::lround(p.y * 20))};
        };
        std::vector<ZIR::sVec2> s;
        // Walks the outline from both ends toward the middle. A box with corners 0, 1, 2, 3 comes
        // out as 0, 1, 3, 2, and five corners as 0, 1, 4, 2, 3, so that any three neighbours form
        // a triangle of the shape. The outline must not be empty, as `hi` would wrap around.
        size_t lo = 1, hi = o.size() - 1;
        s.push_back(at(o[0]));
        while (lo <= hi) {
            s.push_back(at(o[lo++]));
            if (lo <= hi) s.push_back(at(o[hi--]));
        }
        return s;
    }
    static ZIR::mat4 matrix(Pt pivot, const Pose& p) {
        // Read the product from right to left: the pivot goes to the origin, the part is scaled,
        // then turned, then moved back with the pose's offset added. Scaling before turning keeps
        // the stretch along the part's own axes. Lengths are multiplied by 20 to match the
        // outlines.
        const float px = pivot.x * 20, py = pivot.y * 20;
        return ZIR::translate(px + p.dx * 20, py + p.dy * 20, 0) * ZIR::rotate(p.angle, ZIR::vec3(0, 0, 1)) *
               ZIR::scale(p.sx, p.sy, 1) * ZIR::translate(-px, -py, 0);
    }

    int _w, _h, _frames;
    uint16_t _fps;
    std::vector<Shape> _shapes;
    // Indexed by part id and never empty, since the constructor adds part 0.
    std::vector<PartSpec> _parts;
};

// A sine from -1 to 1 that repeats every `period` frames; `phase` is a fraction of a period. With
// a period of 24 it is 0 at frame 0 and 1 at frame 6. A looping motion needs a frame count that is
// a multiple of the period. Taking the absolute value gives two equal humps per period.
float wave(int frame, int period, float phase = 0) {
    return std::sin((float(frame) / float(period) + phase) * 2 * float(kPi));
}

// A white toilet 150 px tall, centred on `cx`, carried by part `body`: tank, bowl with its water,
// foot, and a lid that `open`(frame) (0 shut, 1 up) flips about its hinge.
void toilet(Prop& p, float cx, int body, const std::function<float(int)>& open) {
    // Adds five colours to the caller's palette, so colours registered after this call get later
    // numbers. The heights below are fixed and reach down to 148, so the canvas must be at least
    // that tall.
    const uint16_t white = p.colour(RGBA(245, 245, 250, 255)), shade = p.colour(RGBA(190, 200, 215, 255)),
                   dark = p.colour(RGBA(60, 70, 90, 255)), water = p.colour(RGBA(110, 180, 230, 255)),
                   flush = p.colour(RGBA(150, 160, 175, 255));
    p.box(cx - 38, 14, 76, 52, white, body);
    p.box(cx - 30, 22, 60, 8, shade, body);
    p.box(cx + 20, 34, 12, 5, flush, body);
    p.shape({{cx - 46, 74}, {cx + 46, 74}, {cx + 32, 116}, {cx - 32, 116}}, white, body);
    // The dark oval is the rim and the smaller water oval lies inside it, so their order matters.
    p.oval(cx, 76, 44, 11, dark, body);
    p.oval(cx, 77, 36, 7, water, body);
    p.shape({{cx - 22, 114}, {cx + 22, 114}, {cx + 18, 148}, {cx - 18, 148}}, shade, body);
    // The lid is a child of the body, so it follows every hop and sway, and its own motion has to
    // describe only the flap.
    const int lid = p.part(
        {cx, 68},
        [open](int f) {
            // The vertical scale runs from 1 (shut) through 0 (seen edge-on) to -1 (mirrored above
            // the hinge at 68). The lid's centre at 78 then lands at 58, in front of the tank.
            return Pose{0, 0, 0, 1, 1 - 2 * open(f)};
        },
        body);
    // Added last, so that it covers the bowl when shut and the tank when up.
    p.oval(cx, 78, 46, 11, white, lid);
}

// ---- sounds ---------------------------------------------------------------------------------------

using Samples = std::vector<float>;
constexpr int kRate = sounds::kRate;

size_t sampleCount(double seconds) {
    // One rounding rule for both positions and lengths, so that a note's start and a loop's end
    // computed from the same time land on the same sample.
    return size_t(std::lround(seconds * kRate));
}

double hzOf(int semitonesFromA4) {
    // Twelve semitones double the frequency: 12 gives 880 Hz and -12 gives 220 Hz.
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

void normalise(Samples& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    // Scales so that the loudest sample reaches `peak`: a maximum of 2.4 with a peak of 0.6
    // multiplies everything by 0.25. Silence is left alone, as dividing by its maximum of 0 would
    // spoil the buffer.
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

// A note's voice: the sample at time `t` (s) into a note of `hz`.
using Voice = std::function<double(double t, double hz)>;

double pluck(double t, double hz) {
    double v = 0;
    // Higher harmonics start weaker and die sooner. The first fades at 5 per second, the fifth at
    // 13, so the note begins bright and turns mellow as a plucked string does.
    for (int k = 1; k <= 5; ++k) v += std::sin(2 * kPi * hz * k * t) / k * std::exp(-t * (3 + 2 * k));
    return v;
}
double bassVoice(double t, double hz) {
    // The last factor raises the volume from zero to full within 5 ms, so the note starts without
    // a click.
    return (std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t)) * std::exp(-t * 3) *
           std::min(1.0, t * 200);
}
double sung(double t, double hz) {
    const double f = hz * (1 + 0.006 * std::sin(2 * kPi * 5.5 * t));
    // The volume needs a twelfth of a second, about 83 ms, to reach full strength, which makes the
    // onset soft like a voice's.
    return (std::sin(2 * kPi * f * t) + 0.4 * std::sin(4 * kPi * f * t) + 0.15 * std::sin(6 * kPi * f * t)) *
           std::min(1.0, t * 12) * std::exp(-t * 1.2);
}
double reedy(double t, double hz) {
    const double f = hz * (1 + 0.004 * std::sin(2 * kPi * 5 * t));
    double v = 0;
    // Only the odd harmonics 1, 3, 5 and 7 are summed, each at 1/k, which gives the hollow colour
    // of a reed.
    for (int k = 1; k <= 7; k += 2) v += std::sin(2 * kPi * f * k * t) / k;
    return v * std::min(1.0, t * 25) * std::exp(-t * 1.5);
}
// Brass: every harmonic, strong up into the kHz, so that a low-pass is clearly heard.
double brass(double t, double hz) {
    double v = 0;
    // Dividing by the square root keeps the upper harmonics strong: the 16th still has a quarter
    // of the first one's strength.
    for (int k = 1; k <= 16; ++k) v += std::sin(2 * kPi * hz * k * t) / std::sqrt(double(k));
    return v * std::min(1.0, t * 30) * std::exp(-t * 1.0);
}
double whistle(double t, double hz) {
    return std::sin(2 * kPi * hz * (1 + 0.01 * std::sin(2 * kPi * 6 * t)) * t) * std::min(1.0, t * 20) *
           std::exp(-t * 2);
}
double flute(double t, double hz) {
    return (std::sin(2 * kPi * hz * t) + 0.2 * std::sin(4 * kPi * hz * t)) * std::min(1.0, t * 15) *
           std::exp(-t * 2.5);
}

// A loop of the level's tracks' length: `pattern` gives, per step of `stepBeats` beats, a chord
// tone (0, 1, 2 of the bar's chord, plus 3 per octave) or -1 for a rest; `octave` shifts it.
Samples loopOnChords(int level, const std::vector<int>& pattern, double stepBeats, int octave,
                     const Voice& voice, double noteBeats) {
    // The grid fixes the tempo, root and length, so loops made for the same level line up when
    // played together.
    const sounds::TrackGrid grid = sounds::trackGrid(level);
    Samples s(sampleCount(grid.seconds));
    const double beat = 60.0 / grid.bpm;
    const double step = beat * stepBeats;
    // One step is added for a remainder, or for a division that comes out just under a whole
    // number. A step starting at or past the end adds nothing, because its sample range is empty.
    const size_t steps = size_t(grid.seconds / step) + 1;
    for (size_t k = 0; k < steps; ++k) {
        // The pattern repeats to the end of the loop and must not be empty.
        const int p = pattern[k % pattern.size()];
        if (p < 0) continue;
        const double at = step * double(k);
        // For p = 4 the tone is number 4 % 3 = 1 of the chord, raised by one octave because 4 / 3
        // = 1. The chord is looked up at the step's own time, so the same pattern follows the
        // harmony from bar to bar.
        const int tone = sounds::chordAt(level, at)[size_t(p % 3)] + 12 * (p / 3) + 12 * octave;
        const double hz = hzOf(grid.root + tone);
        const size_t start = sampleCount(at);
        // A note running past the end is cut there and not wrapped to the start, so the loop keeps
        // its exact length.
        const size_t end = std::min(s.size(), start + sampleCount(beat * noteBeats));
        for (size_t i = start; i < end; ++i) {
            const double t = double(i - start) / kRate;
            // A short fade at the note's end, so that a cut note does not click.
            const double tail = std::min(1.0, double(end - i) / (kRate * 0.01));
            // Samples are added, since notes overlap when `noteBeats` exceeds `stepBeats`, as in
            // the guitar track with 0.9 against 0.5.
            s[i] += float(voice(t, hz) * tail);
        }
    }
    // Overlapping notes can add up beyond 1, so the level is set once the whole loop is finished.
    normalise(s, 0.6f);
    return s;
}

// A percussion loop: noise bursts and low thumps on the level's beat grid (`pattern` per eighth:
// 0 rest, 1 thump, 2 tap).
Samples percussion(int level, const std::vector<int>& pattern, uint32_t seed) {
    const sounds::TrackGrid grid = sounds::trackGrid(level);
    Samples s(sampleCount(grid.seconds));
    // Half a beat in seconds: at 120 beats per minute this is 0.25.
    const double eighth = 30.0 / grid.bpm;
    Dice d{seed};
    const size_t steps = size_t(grid.seconds / eighth) + 1;
    for (size_t k = 0; k < steps; ++k) {
        const int p = pattern[k % pattern.size()];
        if (p == 0) continue;
        const size_t start = sampleCount(eighth * double(k));
        // Each hit ends where the next eighth begins, so hits do not run into each other.
        const size_t end = std::min(s.size(), start + sampleCount(eighth));
        for (size_t i = start; i < end; ++i) {
            const double t = double(i - start) / kRate;
            // The thump's pitch drops from about 160 Hz toward 70 Hz as it fades. The tap is
            // fast-fading noise with a quieter 800 Hz tone beneath it. Random numbers are drawn
            // for taps only, so moving thumps around leaves the noise of the taps unchanged.
            const double v = p == 1
                                 ? std::sin(2 * kPi * (70 + 90 * std::exp(-t * 25)) * t) * std::exp(-t * 12)
                                 : (d.next() * 2 - 1) * std::exp(-t * 40) +
                                       0.4 * std::sin(2 * kPi * 800 * t) * std::exp(-t * 30);
            s[i] += float(v);
        }
    }
    normalise(s, 0.6f);
    return s;
}

// Overtone singing: a drone on the root with one high harmonic that walks with the chords.
Samples overtoneSinging(int level) {
    const sounds::TrackGrid grid = sounds::trackGrid(level);
    Samples s(sampleCount(grid.seconds));
    const double bar = 4 * 60.0 / grid.bpm;
    // The drone lies an octave below the level's root.
    const double root = hzOf(grid.root - 12);
    // One harmonic per bar, repeating every four bars. Harmonic 8 is three octaves above the
    // drone, 12 a fifth higher than that, 10 a major third and 9 a whole tone above it.
    const int harmonics[4] = {8, 12, 10, 9};
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const int b = int(t / bar);
        const double inBar = std::fmod(t, bar);
        const int h = harmonics[b % 4];
        double v = 0;
        for (int k = 1; k <= 4; ++k) v += std::sin(2 * kPi * root * k * t) / (k * 2.0);
        // The harmonic fades in and out over a sixth of a second at each bar's edges. Its volume
        // is therefore zero at the moment the next bar picks another harmonic, and the change does
        // not click.
        v += 0.8 * std::sin(2 * kPi * root * h * t) * std::min(1.0, inBar * 6) *
             std::min(1.0, (bar - inBar) * 6);
        s[i] = float(v);
    }
    // Fade the drone in and out at the loop's ends, so that it comes round without a click.
    const size_t edge = sampleCount(0.02);
    // Both ends are handled in one pass, each starting from a factor of 0 at its outermost sample.
    // The second condition covers a loop shorter than the fade.
    for (size_t i = 0; i < edge && i < s.size(); ++i) {
        s[i] *= float(i) / float(edge);
        s[s.size() - 1 - i] *= float(i) / float(edge);
    }
    normalise(s, 0.5f);
    return s;
}

// Crickets: bursts of a high chirp, three to a beat-long group.
Samples crickets(int level) {
    const sounds::TrackGrid grid = sounds::trackGrid(level);
    Samples s(sampleCount(grid.seconds));
    const double beat = 60.0 / grid.bpm;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const double inBeat = std::fmod(t, beat);
        // Position inside a 60 ms chirp slot.
        const double inChirp = std::fmod(inBeat, 0.06);
        // The first 0.18 s of a beat hold three slots of 0.06 s. Each sounds for 35 ms and rests
        // for 25 ms.
        const bool on = inBeat < 0.18 && inChirp < 0.035;
        // Half a sine serves as the chirp's volume curve, so it starts and ends at zero.
        s[i] = on ? float(std::sin(2 * kPi * 4500 * t) * std::sin(kPi * inChirp / 0.035)) : 0.0f;
    }
    normalise(s, 0.5f);
    return s;
}

// A one-shot: a tone gliding from `from` to `to` Hz over `seconds`, with `voice`'s colour.
Samples glide(double seconds, double from, double to, double decay, const Voice& voice) {
    Samples s(sampleCount(seconds));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const double hz = from + (to - from) * t / seconds;
        // Counts the cycles passed so far by adding up the current frequency. A glide from 300 to
        // 1400 Hz over 0.6 s passes 850 * 0.6 = 510 cycles. As the voice receives cycles in place
        // of seconds, any fading of its own would run far too fast, so glides are given undamped
        // voices and take `decay` separately.
        phase += hz / kRate;
        // The voice is asked at the running phase as if at a steady 1 Hz, so the glide stays smooth.
        s[i] = float(voice(phase, 1.0) * std::exp(-t * decay) * std::min(1.0, (seconds - t) * 50));
    }
    normalise(s, 0.6f);
    return s;
}

// A one-shot of a few notes (Hz), `step` seconds apart.
Samples tune(const std::vector<double>& notes, double step, const Voice& voice) {
    // The extra 0.4 s lets the last note ring. Three notes 0.09 s apart make a sound of 0.67 s.
    Samples s(sampleCount(step * double(notes.size()) + 0.4));
    for (size_t k = 0; k < notes.size(); ++k) {
        const size_t start = sampleCount(step * double(k));
        // Each note sounds on to the end of the buffer, under the later ones. The fading has to
        // come from the voice itself.
        for (size_t i = start; i < s.size(); ++i) s[i] += float(voice(double(i - start) / kRate, notes[k]));
    }
    normalise(s, 0.6f);
    return s;
}

// A noise burst, low-passed by `smooth` (0..1, higher is darker), fading at `decay` per second.
Samples noise(double seconds, float smooth, double decay, uint32_t seed) {
    Samples s(sampleCount(seconds));
    Dice d{seed};
    float low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Moves `low` a part of the way toward each new random value. At 0.85 it follows by only
        // 15 percent and loses the highs; at 0 the noise is unchanged; at exactly 1 it would never
        // move and the result would be silence.
        low += ((d.next() * 2 - 1) - low) * (1 - smooth);
        const double t = double(i) / kRate;
        s[i] = float(low * std::exp(-t * decay) * std::min(1.0, t * 200));
    }
    normalise(s, 0.6f);
    return s;
}

double sine(double t, double hz) {
    return std::sin(2 * kPi * hz * t);
}
double bell(double t, double hz) {
    return sine(t, hz) * std::exp(-t * 5);
}
double chime(double t, double hz) {
    // The second tone is not a whole multiple of the first, which makes the sound ring like metal.
    return (sine(t, hz) + 0.3 * sine(t, 2.76 * hz)) * std::exp(-t * 4);
}
// A hollow tone with its third harmonic (for glides: asked at 1 Hz).
double hollow(double t, double) {
    // The pitch argument is ignored because the running phase passed as time already contains it.
    return std::sin(2 * kPi * t) + 0.4 * std::sin(6 * kPi * t);
}

struct SoundFile {
    std::string name;
    Samples samples;
};

bool writeSounds(const stdfs::path& root, const std::vector<SoundFile>& files, std::string& error) {
    // These files are written anew on every run. A failure returns at once and leaves the files
    // already written in place.
    for (const SoundFile& f : files)
        if (!sounds::writeSound((root / f.name).string(), f.samples, error)) return false;
    return true;
}

// Writes `file` only when an earlier writer has not (the sounds shared with other levels).
bool writeSoundIfAbsent(const stdfs::path& root, const SoundFile& f, std::string& error) {
    // The error code form of `exists` does not throw. If the check itself fails it counts as not
    // present, and the write that follows reports the problem.
    std::error_code ec;
    if (stdfs::exists(root / f.name, ec)) return true;
    return sounds::writeSound((root / f.name).string(), f.samples, error);
}

// ---- property lists -------------------------------------------------------------------------------

using drawing::readPlist;

engine::Value range(int start, int end) {
    // Both ends are inclusive frame numbers: n frames starting at n are given as n to 2n - 1.
    engine::ValueMap r;
    r["start"] = start;
    r["end"] = end;
    return engine::Value(std::move(r));
}

// ---- the band members -----------------------------------------------------------------------------

struct MemberLook {
    // The key in the band animation list, and what decides whether the member is already known.
    const char* name;
    const char* animation;  // under "zir/band/"; not the member's own name, which the concert uses
    RGBA body, accent;
    uint16_t size;
    // Passed both to the animation and to its frame ranges, which must agree on it.
    int framesPerPhase;
};

// Each member its own colour (none orange or yellow: those are the colours of the instrument a
// member holds while it plays), sized for the band levels' stages.
const MemberLook kMembers[] = {
    {"guitar", "guitarist", RGBA(50, 110, 210, 255), RGBA(250, 250, 250, 255), 200, 8},
    {"bass", "bassist", RGBA(40, 150, 80, 255), RGBA(30, 30, 40, 255), 210, 8},
    {"drums", "percussionist", RGBA(140, 80, 40, 255), RGBA(220, 220, 230, 255), 210, 6},
    {"sax", "saxophonist", RGBA(140, 70, 200, 255), RGBA(240, 240, 250, 255), 190, 8},
    {"keys", "keyboardist", RGBA(30, 160, 160, 255), RGBA(250, 110, 170, 255), 200, 8},
};

// One member's entry of the band animation file; the ranges follow the demo member animation's
// three phases of `n` frames (as the shell content's members). A played range rests on the frame
// after its last, so the idle ranges end two frames short of the playing phase: a member at rest
// never shows its instrument.
engine::Value memberAnimationEntry(const std::string& name, const std::string& animation, int n) {
    engine::ValueMap ranges;
    // With n = 8: blink 0-3, look 4-6, playing 8-15, start 16-19 and end 20-23. With n = 6 the
    // halves are three frames long: blink 0-2, look 3-4, playing 6-11, start 12-14 and end 15-17.
    // Frame n - 1 is left free as the resting frame of the last idle range.
    ranges["playing"] = range(n, 2 * n - 1);
    ranges["startPlaying"] = range(2 * n, 2 * n + n / 2 - 1);
    ranges["endPlaying"] = range(2 * n + n / 2, 3 * n - 1);
    engine::ValueMap idle;
    idle["blink"] = range(0, n / 2 - 1);
    idle["look"] = range(n / 2, n - 2);
    ranges["idleAnims"] = engine::Value(std::move(idle));
    engine::ValueMap entry;
    entry["name"] = name;
    entry["animFile"] = animation;
    entry["frameRanges"] = engine::Value(std::move(ranges));
    entry["defaultVolume"] = 0.75;
    entry["scaleFactor"] = 1.0;
    return engine::Value(std::move(entry));
}

// Adds the members of kMembers that the band animation file does not list yet, with their
// animations.
bool addBandMembers(const stdfs::path& root, std::string& error) {
    const stdfs::path file = root / "plists/BandAnimations.plist";
    engine::ValueMap all;
    // The list is read in full and extended, so entries of other members survive the rewrite at
    // the end.
    if (!readPlist(file, all, error)) return false;
    for (const MemberLook& m : kMembers) {
        // A listed member keeps its entry, and its animation is not written either.
        if (all.count(m.name)) continue;
        zirwriter::BandMemberOptions o;
        o.size = m.size;
        o.body = m.body;
        o.accent = m.accent;
        o.framesPerPhase = m.framesPerPhase;
        if (!saveAnimation(root / ("zir/band/" + std::string(m.animation) + ".zir"), zirwriter::bandMember(o), error))
            return false;
        all[m.name] = memberAnimationEntry(m.name, m.animation, m.framesPerPhase);
    }
    // Written once, after all animations are saved. A failure on the way leaves the list on disk
    // as it was, so it never names an animation that could not be saved.
    return drawing::writePlist(file, all, error);
}

// The members' tracks of `level` not written yet: every member loop as long as the backing track,
// on its chords.
bool writeMemberTracks(const stdfs::path& root, int level, const std::vector<std::string>& tracks,
                       std::string& error) {
    for (const std::string& t : tracks) {
        const stdfs::path path = root / ("sounds/levels/" + std::to_string(level) + "/tracks/" + t + ".mp3");
        std::error_code ec;
        // Checked before any synthesis, so an existing track costs no time and is never replaced.
        // To get a changed pattern, the old file must be deleted first.
        if (stdfs::exists(path, ec)) continue;
        Samples s;
        // The patterns of eight half-beat steps and the voice's four whole-beat steps each fill a
        // bar of four beats, so they restart on every bar.
        if (t == "guitar")
            s = loopOnChords(level, {0, 2, 1, 2, 0, 2, 1, 3}, 0.5, 0, pluck, 0.9);
        else if (t == "bass")
            s = loopOnChords(level, {0, -1, 0, 1, 0, -1, 2, 1}, 0.5, -2, bassVoice, 0.45);
        else if (t == "voice")
            s = loopOnChords(level, {2, 1, 0, 1}, 1.0, 0, sung, 0.95);
        else if (t == "sax")
            s = loopOnChords(level, {3, -1, 2, 1, -1, 2, 0, -1}, 0.5, 0, reedy, 0.5);
        else {
            // These four names have a pattern. Any other name stops the whole run with an error,
            // so a new track name needs a branch of its own.
            error = "no track synthesis for \"" + t + "\"";
            return false;
        }
        if (!sounds::writeSound(path.string(), s, error)) return false;
    }
    return true;
}

// ---- particles ------------------------------------------------------------------------------------

struct Emitter {
    // The emitters below are filled in by position, so the order and number of these fields must
    // match the tables in writeParticles.
    const char* file;
    // A bare file name without the folder, unlike `file`, which is a path below the root.
    const char* texture;
    int maxParticles;
    double life, lifeVar, angle, angleVar, speed, speedVar, gravityX, gravityY, spreadX, spreadY;
    double size, sizeVar, endSize, spin;
    RGBA start, end;
};

engine::ValueMap emitter(const Emitter& e) {
    engine::ValueMap d;
    d["maxParticles"] = e.maxParticles;
    d["duration"] = -1;
    d["emitterType"] = 0;
    d["positionType"] = 1;
    d["particleLifespan"] = e.life;
    d["particleLifespanVariance"] = e.lifeVar;
    d["angle"] = e.angle;
    d["angleVariance"] = e.angleVar;
    d["speed"] = e.speed;
    d["speedVariance"] = e.speedVar;
    d["gravityx"] = e.gravityX;
    d["gravityy"] = e.gravityY;
    d["sourcePositionVariancex"] = e.spreadX;
    d["sourcePositionVariancey"] = e.spreadY;
    d["startParticleSize"] = e.size;
    d["startParticleSizeVariance"] = e.sizeVar;
    d["finishParticleSize"] = e.endSize;
    d["rotationStart"] = 0;
    d["rotationStartVariance"] = 180;
    d["rotationEnd"] = e.spin;
    d["rotationEndVariance"] = 90;
    // Colours are stored as fractions: a byte of 255 becomes 1.0 and 170 about 0.67.
    d["startColorRed"] = e.start.r / 255.0;
    d["startColorGreen"] = e.start.g / 255.0;
    d["startColorBlue"] = e.start.b / 255.0;
    d["startColorAlpha"] = e.start.a / 255.0;
    d["finishColorRed"] = e.end.r / 255.0;
    d["finishColorGreen"] = e.end.g / 255.0;
    d["finishColorBlue"] = e.end.b / 255.0;
    d["finishColorAlpha"] = e.end.a / 255.0;
    d["blendFuncSource"] = 1;
    d["blendFuncDestination"] = 771;
    d["textureFileName"] = e.texture;
    return d;
}

// The falling petals and leaves, the floating pollen and light dust, the rising bubbles, with their
// pictures (white shapes, coloured by the particles). Written only when an earlier writer has not.
bool writeParticles(const stdfs::path& root, std::string& error) {
    // The pictures stay white or grey, so each emitter's own colours show through and one picture
    // can serve several emitters.
    const RGBA white(255, 255, 255, 255);
    Canvas petal(24, 16), leaf(28, 16), dot(12, 12), bubble(24, 24);
    petal.ellipse(12, 8, 11, 6, white);
    leaf.polygon({{1, 8}, {8, 2}, {20, 1}, {27, 8}, {20, 15}, {8, 14}}, white);
    leaf.line({3, 8}, {25, 8}, 1.5f, RGBA(200, 200, 200, 255));
    dot.ellipse(6, 6, 5.5f, 5.5f, white);
    bubble.ellipse(12, 12, 11, 11, RGBA(255, 255, 255, 110));
    // Laid over the first disc, this raises the alpha inside from 110 to 133, since 40/255 +
    // 110/255 * (1 - 40/255) is about 0.52. The rim between the radii 8.5 and 11 stays at 110.
    bubble.ellipse(12, 12, 8.5f, 8.5f, RGBA(255, 255, 255, 40));
    bubble.ellipse(8, 8, 3, 3, white);
    // Pointers avoid copying the pixels; the canvases outlive this table.
    const std::pair<const char*, const Canvas*> pictures[] = {{"particles/petal.png", &petal},
                                                              {"particles/leaf.png", &leaf},
                                                              {"particles/pollen.png", &dot},
                                                              {"particles/bubble.png", &bubble}};
    // Pictures and particle files are checked one by one, so a partly filled folder is completed
    // without touching what is there.
    for (const auto& p : pictures) {
        std::error_code ec;
        if (stdfs::exists(root / p.first, ec)) continue;
        if (!p.second->save(root / p.first, error)) return false;
    }
    // Each end colour has alpha 0, so particles fade away and do not vanish abruptly. The light
    // dust reuses the pollen picture.
    const Emitter emitters[] = {
        {"particles/sakura-blossom.plist", "petal.png", 40, 9, 2, -60, 20, 60, 20, 8, -12, 700, 10, 18, 6, 14,
         360, RGBA(255, 190, 215, 255), RGBA(255, 160, 200, 0)},
        {"particles/green-leafs.plist", "leaf.png", 16, 10, 2, -70, 25, 50, 15, 6, -10, 700, 10, 24, 8, 20,
         300, RGBA(110, 180, 60, 255), RGBA(80, 140, 40, 0)},
        {"particles/pollen.plist", "pollen.png", 24, 4, 1.5, 90, 180, 12, 6, 0, 3, 50, 30, 6, 3, 3, 0,
         RGBA(255, 240, 120, 230), RGBA(255, 220, 80, 0)},
        {"particles/water-bubbles.plist", "bubble.png", 18, 4, 1, 90, 12, 70, 20, 0, 8, 25, 4, 14, 8, 22, 0,
         RGBA(220, 240, 255, 220), RGBA(220, 240, 255, 0)},
        // Levels 1 and 2: warm specks drifting slowly down through the light ray.
        {"particles/light-dust.plist", "pollen.png", 36, 7, 2, 250, 40, 10, 6, 0, -2, 120, 140, 6, 3, 3, 0,
         RGBA(255, 245, 205, 170), RGBA(255, 230, 160, 0)},
    };
    for (const Emitter& e : emitters) {
        std::error_code ec;
        if (stdfs::exists(root / e.file, ec)) continue;
        if (!drawing::writePlist(root / e.file, emitter(e), error)) return false;
    }
    return true;
}

// ---- shared sounds --------------------------------------------------------------------------------

// Sounds of other levels that these levels play; written only when their own writer has not.
bool writeSharedSounds(const stdfs::path& root, std::string& error) {
    std::vector<SoundFile> shared = {
        {"sounds/levels/1/effects/bellflowers.mp3",
         tune({1318.5, 1568, 1975.5}, 0.09,
              [](double t, double hz) { return sine(t, hz) * std::exp(-t * 6); })},
    };
    // The start is always twice the end, 1050 to 525 Hz for k = 1 and 1350 to 675 Hz for k = 3, so
    // each one falls by an octave and they differ only in height.
    for (int k = 1; k <= 3; ++k)
        shared.push_back({"sounds/levels/1/effects/mega-super-defecator-ultra-" + std::to_string(k) + ".mp3",
                          glide(0.4, 900 + 150 * k, 450 + 75 * k, 5, sine)});
    // A larger number means a longer sound and a higher start: 0.3 s from 110 Hz for k = 0, 0.52 s
    // from 176 Hz for k = 11. All of them end at 60 Hz.
    for (int k = 0; k < 12; ++k)
        shared.push_back({"sounds/levels/2/effects/fart" + std::to_string(k) + ".mp3",
                          glide(0.3 + 0.02 * k, 110 + 6 * k, 60, 6, [](double t, double) {
                              return std::sin(2 * kPi * t) + 0.5 * std::sin(4 * kPi * t);
                          })});
    // Each n raises both notes by a sixth of an octave, a whole tone: 233.1 Hz becomes about 261.6
    // Hz for n = 1. The interval between the two notes stays a fourth.
    for (int n = 0; n < 3; ++n)
        shared.push_back(
            {"sounds/levels/4/effects/brass" + std::to_string(n) + ".mp3",
             tune({233.1 * std::pow(2.0, n / 6.0), 311.1 * std::pow(2.0, n / 6.0)}, 0.25, brass)});
    for (const SoundFile& f : shared)
        if (!writeSoundIfAbsent(root, f, error)) return false;
    return true;
}

// ---- level files ----------------------------------------------------------------------------------

struct Background {
    // The name under which the level's writer saves the picture. The two lists are kept by hand,
    // so a renamed picture must be changed in both.
    const char* file;
    double x, y;
    int z;
};

struct Member {
    const char* name;
    double x, y;
    int priority;
};

bool writeLevelFile(const stdfs::path& root, int level, const char* name,
                    const std::vector<Background>& backgrounds, const std::vector<Member>& members,
                    std::string& error) {
    engine::ValueMap d;
    d["name"] = name;
    d["backingTrackVolume"] = 0.8;
    engine::ValueVector list;
    // Entries keep the order in which the level lists them.
    for (const Background& b : backgrounds) list.push_back(backgroundEntry(b.file, b.x, b.y, b.z));
    d["background"] = engine::Value(std::move(list));
    engine::ValueMap bugs;
    // Members are stored by name, so a name listed twice in one level would keep only its last
    // entry.
    for (const Member& m : members) bugs[m.name] = memberEntry(m.name, m.x, m.y, m.priority);
    d["bugs"] = engine::Value(std::move(bugs));
    return drawing::writePlist(root / ("plists/Level" + std::to_string(level) + ".plist"), d, error);
}

bool savePictures(const stdfs::path& dir, const std::vector<std::pair<const char*, const Canvas*>>& pictures,
                  std::string& error) {
    // Stops at the first picture that cannot be saved; those before it stay on disk.
    for (const auto& p : pictures)
        if (!p.second->save(dir / p.first, error)) return false;
    return true;
}

// A sky from `top` to `bottom` over the whole screen.
Canvas sky(RGBA top, RGBA bottom) {
    Canvas c(kWidth, kHeight);
    // Dividing by the height less one makes row 0 exactly `top` and row 767 exactly `bottom`.
    c.fill([&](int, int y) { return lerp(top, bottom, float(y) / float(kHeight - 1)); });
    return c;
}

// ---- level 3: the river bank by day and by night -------------------------------------------------

bool writeLevel3(const stdfs::path& root, std::string& error) {
    // All four level writers go in the same order: level file, pictures, animations, then sounds.
    // Each stage returns on failure, so an interrupted run can leave a level file whose pictures
    // or sounds are incomplete.
    const int level = 3;
    // Members stand in the grass at the front (the level moves them 75 to the left); the sun and
    // the moon share the sky area's place, upper left.
    if (!writeLevelFile(root, level, "Demo river by day and night",
                        {{"daysky.png", 0, 0, -100},
                         {"nightsky.png", 0, 0, -99},
                         {"sun.png", -265, 255, -98},
                         {"moon.png", -265, 255, -97},
                         {"middleground.png", 0, -84, -90},
                         {"river.png", 0, -20, -85},
                         {"bush.png", 380, -225, -40},
                         {"foreground.png", -560, -330, 300},
                         {"foreground2.png", 560, -330, 301}},
                        {{"guitar", -170, -250, 10}, {"drums", 40, -255, 11}, {"voice", 260, -250, 12}},
                        error))
        return false;

    Canvas day = sky(RGBA(90, 170, 240, 255), RGBA(200, 230, 250, 255));
    Canvas night = sky(RGBA(10, 15, 50, 255), RGBA(40, 50, 110, 255));
    {
        Dice d{303};
        for (int i = 0; i < 140; ++i) {
            // Stars stay in the upper 60 percent, above row 461, with radii from 1 to 3.
            const float x = d.next() * kWidth, y = d.next() * kHeight * 0.6f, r = 1 + d.next() * 2;
            night.ellipse(x, y, r, r, RGBA(255, 255, 230, 255));
        }
    }
    Canvas sun(150, 150);
    // Twelve rays 30 degrees apart, from 45 to 72 pixels out. The disc painted after them has a
    // radius of 46 and so hides their inner ends.
    for (int k = 0; k < 12; ++k) {
        const float a = float(k) * 2 * float(kPi) / 12;
        sun.line({75 + std::cos(a) * 45, 75 + std::sin(a) * 45},
                 {75 + std::cos(a) * 72, 75 + std::sin(a) * 72}, 7, RGBA(255, 200, 40, 255));
    }
    sun.ellipse(75, 75, 46, 46, RGBA(255, 220, 60, 255));
    sun.ellipse(62, 66, 5, 6, RGBA(120, 70, 20, 255));
    sun.ellipse(88, 66, 5, 6, RGBA(120, 70, 20, 255));
    // Two strokes meeting at a point lower than their outer ends make the smile, as y grows
    // downward.
    sun.line({60, 90}, {75, 96}, 4, RGBA(200, 90, 30, 255));
    sun.line({75, 96}, {90, 90}, 4, RGBA(200, 90, 30, 255));
    Canvas moon(120, 120);
    moon.ellipse(60, 60, 50, 50, RGBA(240, 240, 215, 255));
    moon.ellipse(45, 45, 9, 8, RGBA(210, 210, 185, 255));
    moon.ellipse(70, 75, 12, 11, RGBA(210, 210, 185, 255));
    moon.ellipse(38, 78, 6, 6, RGBA(210, 210, 185, 255));
    // Far hills with trees; the big hill on the left hides the sun and the moon when they go down.
    Canvas hills(kWidth, 600);
    hills.fill([](int x, int y) {
        // `top` is the ridge line; a smaller value means a higher hill. A gentle ripple of 10
        // pixels is joined by a bell-shaped rise of up to 90 centred on x = 418, which is half the
        // screen width, 683, less the 265 at which the sun and moon stand. Moving those means
        // moving this hill.
        const float top =
            110 + 10 * std::sin(x / 63.0f + 1) - 90 * std::exp(-std::pow((x - 418) / 170.0f, 2.0f));
        // Above the ridge the picture stays transparent, so the sky pictures show there.
        if (y < top) return RGBA(0, 0, 0, 0);
        return lerp(RGBA(90, 160, 80, 255), RGBA(50, 110, 50, 255), (y - top) / 300.0f);
    });
    for (int i = 0; i < 9; ++i) {
        // Odd trees are shifted by 40 and the foot height cycles through 150, 180 and 210, which
        // breaks up the even spacing. The crown is painted after the trunk and covers its top.
        const float x = 80 + i * 150.0f + (i % 2) * 40, base = 150 + (i % 3) * 30.0f;
        hills.rect(x - 6, base, x + 6, base + 60, RGBA(110, 70, 40, 255));
        hills.ellipse(x, base - 10, 38, 50, RGBA(40, 120 + (i % 3) * 15, 50, 255));
    }
    Canvas river(kWidth, 150);
    river.fill([](int x, int y) {
        // Three rows in every 22 are light, bent into waves by the sine. At the upper edge the sum
        // can be negative; its remainder is then below 3 too, so those pixels count as ripple.
        const bool ripple = (int(y + 6 * std::sin(x / 40.0f)) % 22) < 3;
        return ripple ? RGBA(200, 235, 255, 255)
                      : lerp(RGBA(60, 140, 210, 255), RGBA(40, 100, 180, 255), y / 150.0f);
    });
    Canvas bushPic(230, 130);
    bush(bushPic, 115, 75, 220, 110, RGBA(60, 150, 60, 255), 31);
    Canvas front(300, 110), front2(300, 110);
    for (Canvas* c : {&front, &front2}) {
        // Each picture gets its own seed, so the two clumps of grass differ although the same loop
        // paints them.
        Dice d{c == &front ? 7u : 8u};
        for (int i = 0; i < 26; ++i) {
            const float x = 10 + d.next() * 280, h = 40 + d.next() * 65;
            // A blade is a triangle standing on the bottom edge, with its tip 2 pixels to the
            // right. The heights run from 40 to 105, within the picture's 110.
            c->polygon({{x - 7, 110}, {x + 7, 110}, {x + 2, 110 - h}},
                       RGBA(50, 140 + int(d.next() * 50), 40, 255));
        }
    }
    // Painted after the grass, so that the flowers stand in front of the blades.
    for (int i = 0; i < 3; ++i)
        blossom(front2, 60.0f + i * 90, 45.0f + (i % 2) * 15, 12, RGBA(250, 250, 250, 255),
                RGBA(250, 230, 80, 255));
    if (!savePictures(root / "levels/3",
                      {{"daysky.png", &day},
                       {"nightsky.png", &night},
                       {"sun.png", &sun},
                       {"moon.png", &moon},
                       {"middleground.png", &hills},
                       {"river.png", &river},
                       {"bush.png", &bushPic},
                       {"foreground.png", &front},
                       {"foreground2.png", &front2}},
                      error))
        return false;

    const stdfs::path zir = root / "zir/levels/3";
    {
        // The reed: three cattails swaying.
        Prop p(110, 230, 24);
        const uint16_t stalk = p.colour(RGBA(70, 150, 50, 255)), head = p.colour(RGBA(120, 70, 30, 255)),
                       leaf = p.colour(RGBA(90, 180, 60, 255));
        for (int k = 0; k < 3; ++k) {
            const float x = 25.0f + k * 30;
            // `k` is captured by value because the motion runs in build, after the loop has ended.
            // The pivot at the foot makes the whole stalk sway, and a period equal to the 24
            // frames lets the animation repeat without a jump. The stalks follow each other by a
            // fifth of a cycle.
            const int sway = p.part({x, 228}, [k](int f) { return Pose{0, 0, 6 * wave(f, 24, k * 0.2f)}; });
            // Top and height change together, so all three stalks end at the bottom edge, 230.
            p.box(x - 2, 40.0f + k * 15, 4, 190.0f - k * 15, stalk, sway);
            p.oval(x, 60.0f + k * 15, 7, 22, head, sway);
        }
        p.shape({{5, 230}, {30, 120}, {22, 230}}, leaf);
        p.shape({{75, 230}, {100, 110}, {92, 230}}, leaf);
        if (!saveAnimation(zir / "orobinec.zir", p.build(), error)) return false;
    }
    {
        // The snail: comes out of its shell (0-25), sings with its head bobbing (26-55), goes
        // back in (56-62).
        Prop p(170, 130, 63);
        const uint16_t shell = p.colour(RGBA(200, 120, 60, 255)), spiral = p.colour(RGBA(150, 80, 40, 255)),
                       body = p.colour(RGBA(170, 200, 120, 255)), eye = p.colour(RGBA(30, 30, 30, 255)),
                       mouth = p.colour(RGBA(200, 60, 80, 255));
        // How far the snail is out, from 0 to 1. It reaches 1 at frame 25, holds through 55 and is
        // back at 0 at frame 62, since (62 - 55) / 7 = 1.
        auto out = [](int f) {
            if (f <= 25) return f / 25.0f;
            if (f <= 55) return 1.0f;
            return 1.0f - (f - 55) / 7.0f;
        };
        auto headPose = [out](int f) {
            const float o = out(f);
            // The 30 frames of song hold three bobs of 10 frames, starting from the rest position
            // at frame 26.
            const float bob = (f > 25 && f <= 55) ? 6 * wave(f - 26, 10) : 0;
            // When fully in, the head is shifted 50 pixels left and shrunk to 0.3, which tucks it
            // behind the shell. The shell is added later and therefore covers it.
            return Pose{-50 * (1 - o), bob, 0, 0.3f + 0.7f * o, 0.3f + 0.7f * o};
        };
        const int head = p.part({95, 100}, headPose);
        p.box(60, 100, 90, 22, body, head);
        p.oval(140, 92, 18, 16, body, head);
        p.box(134, 60, 4, 30, body, head);
        p.box(148, 58, 4, 32, body, head);
        p.oval(136, 58, 5, 5, eye, head);
        p.oval(150, 56, 5, 5, eye, head);
        // The mouth moves with the head and opens as it sings.
        const int sing = p.part({95, 100}, [headPose](int f) {
            Pose pose = headPose(f);
            // The mouth uses the head's pose directly and is not its child, otherwise the movement
            // would be applied twice. The extra factor moves between 0.5 and 1 while singing,
            // opening every three frames, and is 0.1 otherwise, which leaves a thin line.
            pose.sy *= (f > 25 && f <= 55) ? 0.5f + 0.5f * std::fabs(wave(f - 26, 6)) : 0.1f;
            return pose;
        });
        p.oval(148, 100, 7, 6, mouth, sing);
        p.oval(60, 70, 50, 48, shell);
        p.oval(60, 70, 34, 32, spiral);
        p.oval(62, 68, 20, 19, shell);
        p.oval(64, 66, 8, 8, spiral);
        if (!saveAnimation(zir / "snek.zir", p.build(), error)) return false;
    }
    for (int w = 1; w <= 2; ++w) {
        // A waterfall: light streaks running down over blue water.
        Prop p(130, 210, 12);
        const uint16_t water = p.colour(RGBA(80, 160, 230, 235)), streak = p.colour(RGBA(230, 245, 255, 255)),
                       foam = p.colour(RGBA(250, 250, 255, 255));
        p.shape({{10, 0}, {120, 0}, {128, 190}, {2, 190}}, water);
        for (int k = 0; k < 6; ++k) {
            const float x = 18.0f + k * 19;
            const int run = p.part({x, 0}, [k, w](int f) {
                // Streaks run down 17 pixels a frame and start again at the top after 170. For w =
                // 1, k = 2 and frame 8 the offset is 136 + 76 = 212, which wraps to 42. The two
                // waterfalls differ only in the spacing of their streaks.
                return Pose{0, std::fmod(float(f) * 17 + float(k * (31 + w * 7)), 170.0f)};
            });
            p.box(x, 0, 5, 24, streak, run);
        }
        // The foam is added last and covers the foot of the fall, where the streaks end.
        for (int k = 0; k < 5; ++k) {
            const int bubble = p.part({0, 0}, [k](int f) {
                return Pose{0, -3 * std::fabs(wave(f + k * 3, 12))};
            });
            p.oval(14.0f + k * 26, 192, 18, 12, foam, bubble);
        }
        if (!saveAnimation(zir / ("waterfal" + std::to_string(w) + ".zir"), p.build(), error)) return false;
    }
    {
        // Bell mushrooms: three little bell caps that ring (rock) when touched.
        Prop p(170, 120, 18);
        const uint16_t stem = p.colour(RGBA(240, 230, 200, 255)), cap = p.colour(RGBA(170, 90, 200, 255)),
                       spot = p.colour(RGBA(250, 240, 255, 255));
        for (int k = 0; k < 3; ++k) {
            const float x = 32.0f + k * 52, top = 30.0f + (k % 2) * 14;
            const int ring = p.part({x, 118}, [k](int f) {
                // The rocking fades out over the 18 frames, with one eighteenth of the swing left
                // in the last one, so a cap does not stop in mid-swing. Each cap rocks with its
                // own phase.
                return Pose{0, 0, 14 * wave(f, 9, k * 0.3f) * (1 - f / 18.0f)};
            });
            // The stem's height makes up for `top`, so all stems end at 118, where the pivots are,
            // while the middle cap sits 14 pixels lower.
            p.box(x - 6, top + 20, 12, 98 - top, stem, ring);
            p.shape({{x - 26, top + 34}, {x - 16, top}, {x, top - 8}, {x + 16, top}, {x + 26, top + 34}}, cap,
                    ring);
            p.oval(x - 8, top + 14, 4, 4, spot, ring);
            p.oval(x + 9, top + 20, 3, 3, spot, ring);
        }
        if (!saveAnimation(zir / "hribky.zir", p.build(), error)) return false;
    }
    {
        // A paper lantern on a string, swinging and glowing brighter when touched.
        Prop p(90, 150, 18);
        const uint16_t string = p.colour(RGBA(60, 50, 40, 255)), paper = p.colour(RGBA(240, 90, 50, 255)),
                       rib = p.colour(RGBA(200, 60, 30, 255)), glow = p.colour(RGBA(255, 230, 120, 255)),
                       cap = p.colour(RGBA(50, 40, 30, 255));
        // The pivot at the upper end of the string makes it hang and swing like a pendulum, with
        // the swing fading to almost nothing by the last frame.
        const int swing = p.part({45, 0}, [](int f) {
            return Pose{0, 0, 18 * wave(f, 18) * (1 - f / 18.0f)};
        });
        p.box(44, 0, 2, 40, string, swing);
        p.box(35, 38, 20, 8, cap, swing);
        p.oval(45, 90, 38, 46, paper, swing);
        const int shine = p.part({45, 90}, [](int f) {
            const float s = 0.6f + 0.4f * std::fabs(wave(f, 12));
            return Pose{0, 0, 0, s, s};
        });
        p.oval(45, 90, 20, 26, glow, shine);
        for (int k = -1; k <= 1; ++k) p.box(45 + k * 18.0f - 1.5f, 48, 3, 84, rib, swing);
        p.box(35, 134, 20, 8, cap, swing);
        if (!saveAnimation(zir / "lampion.zir", p.build(), error)) return false;
    }
    {
        // The toilet (level 3's Vazura): it jumps, and its lid flaps open and shut.
        Prop p(120, 150, 24);
        // The pivot at the foot keeps it on the ground while the height changes. The 24 frames
        // hold four hops of 10 pixels, and at the top of each the body is 8 percent shorter. The
        // lid opens twice in the same time.
        const int jump = p.part({60, 150}, [](int f) {
            return Pose{0, -10 * std::fabs(wave(f, 12)), 0, 1, 1 - 0.08f * std::fabs(wave(f, 12))};
        });
        toilet(p, 60, jump, [](int f) { return std::fabs(wave(f, 24)); });
        if (!saveAnimation(zir / "srac.zir", p.build(), error)) return false;
    }

    const std::string fx = "sounds/levels/3/effects/";
    std::vector<SoundFile> files;
    // The three sounds built on the level's grid are as long as its backing track, so they can run
    // alongside it. The others are short one-shots.
    files.push_back({fx + "reed.mp3", loopOnChords(level, {0, -1, 1, 2, -1, 1, 0, -1}, 0.5, 1, flute, 0.45)});
    files.push_back({fx + "aliquote-singing.mp3", overtoneSinging(level)});
    files.push_back({fx + "crickets.mp3", crickets(level)});
    files.push_back({fx + "bellshrooms.mp3", tune({1046.5, 1318.5, 1568, 2093}, 0.08, bell)});
    files.push_back({fx + "lanterns.mp3", tune({784, 988, 1175}, 0.12, chime)});
    files.push_back({fx + "skyswitch.mp3", glide(0.6, 300, 1400, 2, sine)});
    // The effects are written only if the member tracks succeeded.
    return writeMemberTracks(root, level, {"guitar", "voice"}, error) && writeSounds(root, files, error);
}

// ---- level 4: the river with its underwater view -------------------------------------------------

bool writeLevel4(const stdfs::path& root, std::string& error) {
    const int level = 4;
    // Above the water the far bank, where the dancing toilet hides behind its bushes; the members
    // stand on the bank to the right; below the surface the crayfish, the clam and the fish.
    if (!writeLevelFile(root, level, "Demo river with the underwater view",
                        {{"background.png", 0, 0, -100},
                         {"underwater.png", 0, -214, -95},
                         {"middleground.png", 0, -10, -60},
                         {"foreground.png", 0, -339, 300}},
                        {{"bass", -10, 150, 10}, {"keys", 210, 150, 11}, {"sax", 420, 190, 12}}, error))
        return false;

    Canvas background(kWidth, kHeight);
    background.fill([](int x, int y) {
        // The shoreline waves around row 200. The sky gradient is divided by the same value, so it
        // ends exactly at the shore in every column.
        const float bank = 200 + 12 * std::sin(x / 90.0f);
        if (y < bank) return lerp(RGBA(120, 190, 245, 255), RGBA(210, 235, 250, 255), y / bank);
        return lerp(RGBA(110, 180, 80, 255), RGBA(70, 140, 60, 255), (y - bank) / 200.0f);
    });
    background.ellipse(1200, 90, 60, 60, RGBA(255, 235, 120, 255));
    // Wider and deeper than the screen, as the zoom needs: its own space starts off the screen.
    Canvas underwater(1500, 360);
    underwater.fill([](int x, int y) {
        // The sandy floor is tested first; everything above it is water, darkening to its deepest
        // colour at 316.
        if (y > 316 + 8 * std::sin(x / 55.0f)) return RGBA(220, 200, 140, 255);
        return lerp(RGBA(60, 150, 200, 255), RGBA(20, 70, 140, 255), y / 316.0f);
    });
    {
        Dice d{44};
        for (int i = 0; i < 15; ++i) {
            const float x = d.next() * 1500, h = 80 + d.next() * 120;
            // Plants are rooted at the bottom edge. Their tips lean by up to 14 pixels according
            // to the sine of their number, which takes no draw from the dice.
            underwater.polygon({{x - 8, 360}, {x + 8, 360}, {x + 14 * std::sin(float(i)), 360 - h}},
                               RGBA(40, 140, 80, 255));
        }
        for (int i = 0; i < 22; ++i)
            underwater.ellipse(d.next() * 1500, 330 + d.next() * 25, 6 + d.next() * 8, 4 + d.next() * 4,
                               RGBA(170, 160, 140, 255));
    }
    Canvas surface(kWidth, 130);
    surface.fill([](int x, int y) {
        const float line = 20 + 5 * std::sin(x / 30.0f);
        if (y < line) return RGBA(0, 0, 0, 0);
        // A bright crest of 6 pixels tops the water. Below it the surface has alpha 150, so what
        // lies behind still shows through.
        const bool crest = y < line + 6;
        return crest ? RGBA(220, 240, 255, 230) : RGBA(90, 170, 225, 150);
    });
    Canvas front(kWidth, 90);
    {
        Dice d{45};
        for (int i = 0; i < 24; ++i) {
            // The first twelve plants fall within 260 pixels of the left edge and the rest within
            // 260 of the right, which leaves the middle of the view free.
            const float x = i < 12 ? d.next() * 260 : kWidth - d.next() * 260, h = 30 + d.next() * 60;
            front.polygon({{x - 10, 90}, {x + 10, 90}, {x + 4, 90 - h}},
                          RGBA(30, 120 + int(d.next() * 60), 70, 255));
        }
    }
    Canvas bushes[4] = {Canvas(220, 120), Canvas(220, 120), Canvas(200, 110), Canvas(200, 110)};
    const RGBA leafs[4] = {RGBA(50, 140, 50, 255), RGBA(70, 160, 60, 255), RGBA(40, 120, 60, 255),
                           RGBA(60, 150, 40, 255)};
    // Position and size are taken from each canvas, so a canvas can be resized without touching
    // this loop. The 220 x 120 one gets a bush of 209 x 108.
    for (int i = 0; i < 4; ++i)
        bush(bushes[i], bushes[i].width() / 2.0f, bushes[i].height() * 0.55f, bushes[i].width() * 0.95f,
             bushes[i].height() * 0.9f, leafs[i], 400u + uint32_t(i));
    Canvas flower(70, 100);
    flower.line({35, 100}, {35, 40}, 5, RGBA(60, 140, 50, 255));
    flower.ellipse(24, 70, 12, 6, RGBA(70, 160, 60, 255));
    blossom(flower, 35, 32, 28, RGBA(250, 110, 160, 255), RGBA(255, 220, 60, 255));
    Canvas flowers(170, 130);
    for (int i = 0; i < 4; ++i) {
        const float x = 25.0f + i * 40, y = 40.0f + (i % 2) * 20;
        flowers.line({x, 130}, {x + 5, y}, 4, RGBA(60, 140, 50, 255));
        blossom(flowers, x + 5, y, 20, i % 2 ? RGBA(140, 120, 250, 255) : RGBA(250, 250, 250, 255),
                RGBA(250, 230, 80, 255));
    }
    // Ten pictures are saved while the level file above places four. The bushes and flowers are
    // not part of its background list.
    if (!savePictures(root / "levels/4",
                      {{"background.png", &background},
                       {"underwater.png", &underwater},
                       {"middleground.png", &surface},
                       {"foreground.png", &front},
                       {"bush1.png", &bushes[0]},
                       {"bush2.png", &bushes[1]},
                       {"bush3.png", &bushes[2]},
                       {"bush4.png", &bushes[3]},
                       {"kytka.png", &flower},
                       {"kytky.png", &flowers}},
                      error))
        return false;

    const stdfs::path zir = root / "zir/levels/4";
    {
        // The crayfish: snaps its claws and waves its feelers.
        Prop p(190, 120, 20);
        const uint16_t shell = p.colour(RGBA(210, 50, 40, 255)), dark = p.colour(RGBA(150, 30, 30, 255)),
                       eye = p.colour(RGBA(20, 20, 20, 255));
        p.shape({{40, 60}, {70, 40}, {130, 40}, {160, 60}, {130, 82}, {70, 82}}, shell);
        for (int k = 0; k < 3; ++k) p.box(80.0f + k * 18, 42, 4, 40, dark);
        for (int k = 0; k < 4; ++k)
            p.shape({{70.0f + k * 18, 80}, {76.0f + k * 18, 80}, {66.0f + k * 18, 110}}, dark);
        // One loop draws both claws: `side` is -1 or 1 and mirrors the offsets as well as the
        // turn. Each claw turns about the end of the body it is attached to.
        for (int side = -1; side <= 1; side += 2) {
            const float x = side < 0 ? 40 : 160;
            const int claw = p.part({x, 50}, [side](int f) {
                return Pose{0, 0, side * 20 * std::fabs(wave(f, 10))};
            });
            p.shape({{x, 50}, {x + side * 28.0f, 20}, {x + side * 24.0f, 8}, {x + side * 8.0f, 30}}, shell,
                    claw);
            p.shape({{x + side * 24.0f, 8},
                     {x + side * 30.0f, 0},
                     {x + side * 34.0f, 16},
                     {x + side * 28.0f, 20}},
                    dark, claw);
        }
        p.oval(88, 44, 5, 5, eye);
        p.oval(112, 44, 5, 5, eye);
        if (!saveAnimation(zir / "rak.zir", p.build(), error)) return false;
    }
    {
        // The clam: opens to show its pearl, then closes.
        Prop p(150, 110, 20);
        const uint16_t shell = p.colour(RGBA(230, 200, 220, 255)), rim = p.colour(RGBA(170, 130, 170, 255)),
                       inside = p.colour(RGBA(250, 220, 210, 255)),
                       pearl = p.colour(RGBA(255, 255, 255, 255));
        p.shape({{8, 80}, {40, 104}, {110, 104}, {142, 80}}, shell);
        p.oval(75, 78, 50, 14, inside);
        p.oval(75, 74, 10, 10, pearl);
        const int lid = p.part({75, 80}, [](int f) {
            // The 20 frames are half the period of 40, so the movement goes out and back once: the
            // factor is 1 at frame 0, -0.6 at frame 10 and about 0.75 at frame 19.
            return Pose{0, 0, 0, 1, 1 - 1.6f * std::fabs(wave(f, 40))};
        });
        p.shape({{8, 80}, {30, 46}, {75, 34}, {120, 46}, {142, 80}}, shell, lid);
        p.shape({{20, 76}, {75, 50}, {130, 76}}, rim, lid);
        if (!saveAnimation(zir / "skeble.zir", p.build(), error)) return false;
    }
    {
        // The water lily: a pad on the surface with a flower that opens and closes.
        Prop p(170, 120, 20);
        const uint16_t pad = p.colour(RGBA(50, 150, 60, 255)), vein = p.colour(RGBA(30, 110, 40, 255)),
                       petal = p.colour(RGBA(255, 200, 225, 255)), heart = p.colour(RGBA(255, 220, 60, 255));
        p.oval(85, 95, 80, 22, pad);
        p.shape({{85, 95}, {160, 88}, {150, 104}}, vein);
        for (int k = 0; k < 6; ++k) {
            const float a = -150.0f + k * 24;
            const int open = p.part({85, 80}, [a](int f) {
                return Pose{0, 0, a * (0.4f + 0.6f * std::fabs(wave(f, 40))) / 1.0f * 0.5f};
            });
            p.shape({{78, 80}, {92, 80}, {88, 30}, {82, 30}}, petal, open);
        }
        p.oval(85, 78, 12, 9, heart);
        if (!saveAnimation(zir / "leknin2.zir", p.build(), error)) return false;
    }
    {
        // The dancing toilet (level 4's Vazura): 72 frames of dance; at frame 55 the bushes come
        // back while it still sways.
        Prop p(140, 160, 72);
        const int dance = p.part({70, 160}, [](int f) {
            // Over 72 frames this makes three sways of 24 and twelve hops of 6, so the dance
            // repeats without a jump. The pivot at the bottom edge makes it tilt about its foot.
            return Pose{8 * wave(f, 24), -14 * std::fabs(wave(f, 12)), 12 * wave(f, 24)};
        });
        // The same curve as the hop, so the lid is fully up at the top of each hop and shut on
        // landing.
        toilet(p, 70, dance, [](int f) { return std::fabs(wave(f, 12)); });
        const uint16_t note = p.colour(RGBA(40, 40, 60, 255));
        // The note rises one pixel a frame and starts over every 24 frames, in step with the sway.
        // It is a part of its own and does not tilt with the toilet.
        const int notes = p.part({120, 24}, [](int f) { return Pose{0, -float(f % 24)}; });
        p.oval(122, 30, 6, 5, note, notes);
        p.box(126, 8, 2, 22, note, notes);
        if (!saveAnimation(zir / "srac-tanec.zir", p.build(), error)) return false;
    }

    const std::string fx = "sounds/levels/4/effects/";
    std::vector<SoundFile> files;
    files.push_back({fx + "crayfish.mp3", noise(0.25, 0.2f, 18, 41)});
    files.push_back({fx + "clam.mp3", tune({523.3, 659.3}, 0.15, bell)});
    files.push_back({fx + "water-lily.mp3", tune({880, 1108.7, 1318.5, 1760}, 0.1, flute)});
    files.push_back({fx + "wtf.mp3", glide(0.9, 200, 700, 1.5, hollow)});
    return writeMemberTracks(root, level, {"bass", "sax"}, error) && writeSounds(root, files, error);
}

// ---- level 6: the picnic with the birthday cake --------------------------------------------------

bool writeLevel6(const stdfs::path& root, std::string& error) {
    const int level = 6;
    // A meadow under the flags; the cake and a glass on the right, the basket with the toilet at
    // the lower right, the smoking pipe at the upper left; the members in the middle.
    if (!writeLevelFile(root, level, "Demo birthday picnic",
                        {{"bg.png", 0, 0, -100}, {"plate.png", 378, -160, -85}, {"placky.png", 0, -354, 50}},
                        {{"voice", -70, -200, 10}, {"drums", 170, -205, 11}, {"keys", 60, 60, 12}}, error))
        return false;

    Canvas meadow(kWidth, kHeight);
    meadow.fill([](int x, int y) {
        // The horizon lies between rows 300 and 360.
        const float hill = 330 + 30 * std::sin(x / 200.0f);
        if (y < hill) return lerp(RGBA(130, 200, 250, 255), RGBA(220, 240, 255, 255), y / hill);
        return lerp(RGBA(120, 200, 90, 255), RGBA(70, 160, 60, 255), (y - hill) / 400.0f);
    });
    {
        Dice d{66};
        // Blossoms lie between rows 420 and 760, below the lowest point of the horizon, so none of
        // them floats in the sky.
        for (int i = 0; i < 40; ++i)
            blossom(meadow, d.next() * kWidth, 420 + d.next() * 340, 5,
                    i % 2 ? RGBA(255, 255, 255, 255) : RGBA(250, 150, 200, 255), RGBA(250, 230, 80, 255));
    }
    Canvas plate(200, 40);
    plate.ellipse(100, 20, 98, 18, RGBA(200, 200, 210, 255));
    plate.ellipse(100, 18, 84, 13, RGBA(245, 245, 250, 255));
    Canvas blanket(kWidth, 60);
    blanket.fill([](int x, int y) {
        // Cells of 40 x 20 pixels alternate in colour according to whether column plus row is
        // even.
        const bool check = ((x / 40) + (y / 20)) % 2 == 0;
        return check ? RGBA(220, 60, 60, 255) : RGBA(250, 245, 240, 255);
    });
    Canvas flags(460, 80);
    flags.line({0, 10}, {230, 30}, 3, RGBA(80, 60, 40, 255));
    flags.line({230, 30}, {460, 10}, 3, RGBA(80, 60, 40, 255));
    const RGBA flagColours[] = {RGBA(230, 60, 60, 255), RGBA(250, 225, 60, 255), RGBA(60, 140, 230, 255),
                                RGBA(80, 190, 90, 255), RGBA(200, 90, 210, 255)};
    for (int i = 0; i < 10; ++i) {
        // Follows the string, which sags from 10 at the ends to 30 in the middle: the first flag
        // at x = 15 hangs from about 11, the sixth at x = 240 from about 29. If the string's end
        // points change, this formula must follow.
        const float x = 15.0f + i * 45, top = 10 + 20 * (1 - std::fabs(x - 230) / 230);
        flags.polygon({{x, top}, {x + 34, top}, {x + 17, top + 42}}, flagColours[i % 5]);
    }
    // The basket is split into a back and a front so that something can stand between them. Both
    // canvases have the same size, which makes the halves line up when placed at the same spot.
    Canvas basketBack(190, 110), basketFront(190, 110);
    basketBack.polygon({{10, 20}, {180, 20}, {165, 108}, {25, 108}}, RGBA(150, 100, 50, 255));
    basketBack.ellipse(95, 22, 86, 14, RGBA(90, 60, 30, 255));
    basketFront.polygon({{10, 50}, {180, 50}, {165, 108}, {25, 108}}, RGBA(200, 140, 70, 255));
    for (int i = 0; i < 6; ++i)
        basketFront.rect(22, 56.0f + i * 9, 168, 59.0f + i * 9, RGBA(170, 110, 50, 255));
    basketFront.line({40, 50}, {95, 0}, 6, RGBA(170, 110, 50, 255));
    basketFront.line({95, 0}, {150, 50}, 6, RGBA(170, 110, 50, 255));
    if (!savePictures(root / "levels/6",
                      {{"bg.png", &meadow},
                       {"plate.png", &plate},
                       {"placky.png", &blanket},
                       {"vlajky.png", &flags},
                       {"basket_back.png", &basketBack},
                       {"basket_front.png", &basketFront}},
                      error))
        return false;

    const stdfs::path zir = root / "zir/levels/6";
    {
        // The cake: its candles light (0-9), flicker (9-10) and go out (10-19).
        Prop p(150, 150, 20);
        const uint16_t plate = p.colour(RGBA(240, 240, 245, 255)),
                       sponge = p.colour(RGBA(240, 190, 120, 255)),
                       cream = p.colour(RGBA(255, 240, 245, 255)), cherry = p.colour(RGBA(220, 30, 60, 255)),
                       candle = p.colour(RGBA(120, 180, 250, 255)), flame = p.colour(RGBA(255, 170, 30, 255));
        p.oval(75, 140, 72, 9, plate);
        p.box(15, 80, 120, 58, sponge);
        p.box(15, 100, 120, 8, cream);
        p.shape({{12, 84}, {138, 84}, {132, 70}, {18, 70}}, cream);
        for (int k = 0; k < 3; ++k) {
            const float x = 40.0f + k * 35;
            p.box(x - 4, 36, 8, 36, candle);
            p.oval(x + 12, 72, 6, 6, cherry);
            const int lit = p.part({x, 34}, [](int f) {
                // The flame grows from 0 to full size at frame 9 and shrinks back to 0 at frame
                // 19. Frame 10 is then set to 0.85, a dip before the 0.89 of frame 11, which reads
                // as a flicker. The pivot at the wick keeps the flame standing on the candle.
                float s = f <= 9 ? f / 9.0f : f <= 10 ? 1.0f : 1.0f - (f - 10) / 9.0f;
                if (f == 10) s = 0.85f;
                return Pose{0, 0, 0, s, s};
            });
            p.shape({{x - 6, 34}, {x, 12}, {x + 6, 34}, {x, 40}}, flame, lit);
        }
        if (!saveAnimation(zir / "dort03.zir", p.build(), error)) return false;
    }
    {
        // The pipe with its smoke: puffs drift up and to the left.
        Prop p(320, 260, 20);
        const uint16_t wood = p.colour(RGBA(120, 70, 40, 255)), bowl = p.colour(RGBA(90, 50, 30, 255)),
                       smoke = p.colour(RGBA(235, 235, 240, 200));
        p.box(200, 215, 110, 14, wood);
        p.shape({{190, 190}, {230, 190}, {226, 240}, {194, 240}}, bowl);
        for (int k = 0; k < 5; ++k) {
            const int puff = p.part({210, 190}, [k](int f) {
                // Each puff is a fifth of the way behind the next, and f / 20 completes exactly
                // one round in 20 frames, so the smoke repeats without a gap. For k = 1 at frame
                // 5, t = 0.45: the puff has moved 76.5 pixels left and up and is 0.94 times its
                // drawn size.
                const float t = std::fmod(float(f) / 20.0f + k * 0.2f, 1.0f);
                return Pose{-170 * t, -170 * t, 0, 0.4f + 1.2f * t, 0.4f + 1.2f * t};
            });
            p.oval(210, 180, 26, 20, smoke, puff);
        }
        if (!saveAnimation(zir / "kour-dymka.zir", p.build(), error)) return false;
    }
    {
        // A tall glass of juice with a straw, behind the cake: the juice goes down as it is drunk.
        Prop p(80, 200, 20);
        const uint16_t glass = p.colour(RGBA(220, 240, 250, 160)), juice = p.colour(RGBA(140, 60, 200, 255)),
                       straw = p.colour(RGBA(240, 60, 120, 255));
        p.shape({{6, 30}, {74, 30}, {64, 198}, {16, 198}}, glass);
        // Shrinks toward its bottom edge, where the pivot is, so the surface sinks while the foot
        // stays put. A tenth of the juice is left at frame 19.
        const int drunk = p.part({40, 196}, [](int f) { return Pose{0, 0, 0, 1, 1 - 0.9f * f / 19.0f}; });
        p.shape({{10, 60}, {70, 60}, {62, 196}, {18, 196}}, juice, drunk);
        p.shape({{46, 0}, {52, 0}, {44, 170}, {38, 170}}, straw);
        if (!saveAnimation(zir / "sklinka.zir", p.build(), error)) return false;
    }
    {
        // The dancing toilet in the basket: still (0-4), stands up (5-7), dances (7-21), sits
        // down (22-24).
        Prop p(140, 160, 25);
        const int dance = p.part({70, 160}, [](int f) {
            // Sway and hop are both 0 at frames 7 and 21, since 14 frames are one sway and two
            // periods of the hop. The dance therefore joins the still frames without a jump. The
            // lid below is shut by the same test.
            if (f < 7 || f > 21) return Pose();
            return Pose{6 * wave(f - 7, 14), -10 * std::fabs(wave(f - 7, 7)), 14 * wave(f - 7, 14)};
        });
        toilet(p, 70, dance, [](int f) { return f < 7 || f > 21 ? 0.0f : std::fabs(wave(f - 7, 7)); });
        const uint16_t bow = p.colour(RGBA(230, 40, 120, 255));
        // Both halves of the bow belong to the dancing part and so move with it.
        p.shape({{55, 8}, {70, 16}, {55, 24}}, bow, dance);
        p.shape({{85, 8}, {70, 16}, {85, 24}}, bow, dance);
        if (!saveAnimation(zir / "srac-tanecnik.zir", p.build(), error)) return false;
    }
    {
        // A cloud that puffs up and squeezes.
        Prop p(220, 130, 12);
        const uint16_t white = p.colour(RGBA(250, 250, 255, 255)), shade = p.colour(RGBA(215, 225, 240, 255));
        const int puff = p.part({110, 80}, [](int f) {
            // Half a sine over the 12 frames makes one puff. At frame 6 the cloud is 1.12 times as
            // wide and 0.88 times as high, so it seems to keep its volume.
            const float s = 1 + 0.12f * std::sin(f / 12.0f * float(kPi));
            return Pose{0, 0, 0, s, 2 - s};
        });
        p.oval(110, 95, 100, 30, shade, puff);
        p.oval(70, 70, 45, 40, white, puff);
        p.oval(125, 55, 55, 48, white, puff);
        p.oval(170, 80, 40, 35, white, puff);
        p.oval(110, 92, 95, 28, white, puff);
        if (!saveAnimation(zir / "mrak.zir", p.build(), error)) return false;
    }

    const std::string fx = "sounds/levels/6/effects/";
    std::vector<SoundFile> files = {
        {fx + "percussion.mp3", percussion(level, {1, 2, 2, 1, 0, 2, 1, 2}, 61)},
        {fx + "whistling.mp3", loopOnChords(level, {3, 4, 5, 4, 3, -1, 2, -1}, 0.5, 1, whistle, 0.45)},
        {fx + "cake-on.mp3", tune({523.3, 659.3, 784, 1046.5}, 0.08, flute)},
        {fx + "cake-off.mp3", tune({1046.5, 784, 659.3, 523.3}, 0.08, flute)},
        {fx + "sucker.mp3", noise(0.7, 0.6f, 2, 62)},
    };
    // The variants differ in length, tone and seed: flag 1 lasts 0.35 s and is the brightest, flag
    // 3 lasts 0.45 s and is the darkest. The smoke sounds share their length and fade faster with
    // each number.
    for (int i = 1; i <= 3; ++i) {
        files.push_back({fx + "flag" + std::to_string(i) + ".mp3",
                         noise(0.3 + 0.05 * i, 0.1f * float(i), 8, 63u + uint32_t(i))});
        files.push_back(
            {fx + "smoke" + std::to_string(i) + ".mp3", noise(0.6, 0.85f, 3 + i, 70u + uint32_t(i))});
    }
    return writeMemberTracks(root, level, {"voice"}, error) && writeSounds(root, files, error);
}

// ---- level 7: the kitchen -------------------------------------------------------------------------

bool writeLevel7(const stdfs::path& root, std::string& error) {
    const int level = 7;
    // Tiles, a counter and a shelf with the four glasses; the tin on the left holds the trombone,
    // the fridge stands on the right with the kettle in front of it; the members in the middle.
    if (!writeLevelFile(root, level, "Demo kitchen",
                        {{"bg.png", 0, 0, -100},
                         {"shelf.png", -230, 235, -80},
                         {"counter.png", 0, -300, -95},
                         {"plechovka.png", -400, -90, -40}},
                        {{"guitar", -170, -215, 10}, {"bass", 40, -225, 11}, {"sax", 245, -215, 12}}, error))
        return false;

    Canvas wall(kWidth, kHeight);
    wall.fill([](int x, int y) {
        // The first 3 pixels of every 64, across or down, are joint. This is tested before the
        // tile colour, so joints run unbroken over the pattern.
        const bool grout = x % 64 < 3 || y % 64 < 3;
        const bool dark = ((x / 64) + (y / 64)) % 2 == 0;  // warm cream tiles, so the frost shows
        return grout ? RGBA(200, 190, 170, 255) : dark ? RGBA(250, 225, 160, 255) : RGBA(245, 240, 210, 255);
    });
    Canvas shelf(420, 40);
    shelf.rect(0, 0, 420, 16, RGBA(150, 100, 60, 255));
    shelf.polygon({{30, 16}, {50, 16}, {40, 40}}, RGBA(120, 80, 50, 255));
    shelf.polygon({{370, 16}, {390, 16}, {380, 40}}, RGBA(120, 80, 50, 255));
    Canvas counter(kWidth, 168);
    counter.rect(0, 0, kWidth, 22, RGBA(120, 120, 130, 255));
    counter.fill([](int x, int y) {
        // Transparent here, so the worktop strip painted just above stays visible.
        if (y < 22) return RGBA(0, 0, 0, 0);
        const bool edge = x % 260 < 4;
        return edge ? RGBA(150, 100, 60, 255) : RGBA(200, 150, 100, 255);
    });
    Canvas tin(170, 190);
    tin.rect(10, 20, 160, 190, RGBA(170, 180, 190, 255));
    tin.rect(10, 20, 40, 190, RGBA(210, 215, 225, 255));
    tin.ellipse(85, 20, 76, 14, RGBA(120, 130, 140, 255));
    tin.rect(30, 80, 140, 130, RGBA(230, 70, 60, 255));
    tin.ellipse(85, 105, 20, 20, RGBA(250, 230, 80, 255));
    const RGBA snow(250, 253, 255, 255);
    Canvas frost[4] = {Canvas(260, 200), Canvas(260, 200), Canvas(260, 200), Canvas(260, 200)};
    for (int i = 0; i < 4; ++i) {
        // Each picture frosts its own corner: (cx, cy) is the screen corner inside the picture.
        const float cx = (i == 1 || i == 2) ? 260 : 0, cy = (i == 2 || i == 3) ? 200 : 0;
        frost[i].fill([cx, cy](int x, int y) {
            // Stretching the vertical distance by 1.3 makes the frost reach 190 pixels sideways
            // but only about 146 up or down.
            const float d = std::hypot(x - cx, (y - cy) * 1.3f);
            // Frost thins with distance: alpha is capped at 220 near the corner and is 130 at a
            // distance of 100. The clamp also keeps the value within a byte before the conversion.
            return d < 190 ? RGBA(170, 215, 250, uint8_t(std::clamp(230 - d, 0.0f, 220.0f)))
                           : RGBA(0, 0, 0, 0);
        });
        Dice d{700u + uint32_t(i)};
        // Flakes are placed 20 to 170 pixels inward from the corner across and 20 to 130 up or
        // down, so the sign depends on which corner this picture has.
        for (int k = 0; k < 7; ++k) {
            const float x = cx + (cx > 0 ? -1 : 1) * (20 + d.next() * 150),
                        y = cy + (cy > 0 ? -1 : 1) * (20 + d.next() * 110);
            const float r = 10 + d.next() * 12;
            // Three strokes through one centre, 60 degrees apart, give a flake with six arms.
            for (int a = 0; a < 3; ++a) {
                const float t = float(a) * float(kPi) / 3;
                frost[i].line({x - std::cos(t) * r, y - std::sin(t) * r},
                              {x + std::cos(t) * r, y + std::sin(t) * r}, 3, snow);
            }
        }
    }
    // The frost names do not follow the array order: vlocky3 is the upper left corner, vlocky1 the
    // upper right, vlocky4 the lower right and vlocky2 the lower left.
    if (!savePictures(root / "levels/7",
                      {{"bg.png", &wall},
                       {"shelf.png", &shelf},
                       {"counter.png", &counter},
                       {"plechovka.png", &tin},
                       {"vlocky3.png", &frost[0]},
                       {"vlocky1.png", &frost[1]},
                       {"vlocky4.png", &frost[2]},
                       {"vlocky2.png", &frost[3]}},
                      error))
        return false;

    const stdfs::path zir = root / "zir/levels/7";
    {
        // The kettle (level 7's Vazura): it whistles, its lid jumps and steam puffs out.
        Prop p(150, 140, 24);
        const uint16_t red = p.colour(RGBA(220, 50, 50, 255)), dark = p.colour(RGBA(150, 30, 30, 255)),
                       black = p.colour(RGBA(40, 40, 40, 255)), steam = p.colour(RGBA(200, 205, 215, 230));
        // Four shakes of 6 frames fit into the 24, so the loop closes. The body, spout and base
        // share this part.
        const int shake = p.part({70, 138}, [](int f) { return Pose{0, 0, 4 * wave(f, 6)}; });
        p.oval(70, 95, 55, 42, red, shake);
        p.shape({{115, 90}, {148, 62}, {145, 56}, {112, 80}}, dark, shake);
        p.box(30, 128, 80, 10, dark, shake);
        const int lid = p.part(
            {70, 50},
            [](int f) {
                // The jump is added to the shaking of the body, because the lid is its child.
                return Pose{0, -8 * std::fabs(wave(f, 6))};
            },
            shake);
        p.shape({{36, 56}, {104, 56}, {90, 46}, {50, 46}}, dark, lid);
        p.shape({{40, 40}, {100, 40}, {95, 30}, {45, 30}}, black, lid);
        p.oval(70, 44, 7, 5, black, lid);
        for (int k = 0; k < 3; ++k) {
            const int puff = p.part({146, 56}, [k](int f) {
                // Three puffs a third of a round apart, each taking the full 24 frames. They have
                // no parent, so the steam rises steadily while the kettle shakes.
                const float t = std::fmod(float(f) / 24.0f + k / 3.0f, 1.0f);
                return Pose{-10 * t, -45 * t, 0, 0.3f + t, 0.3f + t};
            });
            p.oval(140, 40, 10, 8, steam, puff);
        }
        if (!saveAnimation(zir / "konvice.zir", p.build(), error)) return false;
    }
    {
        // A glass of coloured water that rings (wobbles); the palettes "0" to "3" colour the water.
        Prop p(70, 100, 12);
        const uint16_t glass = p.colour(RGBA(220, 240, 250, 170)), water = p.colour(RGBA(80, 160, 240, 230)),
                       shine = p.colour(RGBA(255, 255, 255, 230));
        // The wobble is largest at the start and has nearly died out by frame 11, so the glass
        // comes to rest by itself.
        const int ring = p.part({35, 98}, [](int f) { return Pose{0, 0, 6 * wave(f, 6) * (1 - f / 12.0f)}; });
        p.shape({{4, 10}, {66, 10}, {58, 98}, {12, 98}}, glass, ring);
        p.shape({{9, 40}, {61, 40}, {56, 94}, {14, 94}}, water, ring);
        p.box(14, 18, 5, 60, shine, ring);
        const RGBA waters[4] = {RGBA(230, 60, 60, 230), RGBA(250, 180, 40, 230), RGBA(70, 190, 90, 230),
                                RGBA(110, 90, 230, 230)};
        for (int i = 0; i < 4; ++i) {
            // Each named palette is a full copy with just the water's entry replaced. The copies
            // must be made after the last colour is registered, or they would be too short for the
            // shapes that use it.
            std::vector<RGBA> colours = p.palette;
            colours[water] = waters[i];
            p.palettes.push_back({std::to_string(i), colours});
        }
        if (!saveAnimation(zir / "glass.zir", p.build(), error)) return false;
    }
    {
        // The trombone: its slide goes in and out.
        Prop p(260, 110, 24);
        const uint16_t brassy = p.colour(RGBA(240, 190, 50, 255)), deep = p.colour(RGBA(200, 140, 30, 255)),
                       bell = p.colour(RGBA(250, 210, 80, 255));
        p.box(60, 30, 120, 8, brassy);
        p.box(60, 70, 120, 8, brassy);
        p.box(56, 30, 8, 48, deep);
        p.shape({{180, 34}, {250, 4}, {254, 64}, {180, 38}}, bell);
        // The slide moves up to 40 pixels to the left and back twice in 24 frames. The two tubes
        // and their end piece share this part and keep together.
        const int slide = p.part({0, 0}, [](int f) { return Pose{-40 * std::fabs(wave(f, 24)), 0}; });
        p.box(10, 44, 120, 6, brassy, slide);
        p.box(10, 60, 120, 6, brassy, slide);
        p.box(6, 44, 8, 22, deep, slide);
        if (!saveAnimation(zir / "pozoun.zir", p.build(), error)) return false;
    }
    {
        // The fridge: "open" swings its door open (0-11), "close" shuts it again (11-0).
        Prop p(260, 420, 12);
        const uint16_t body = p.colour(RGBA(245, 245, 250, 255)), edge = p.colour(RGBA(200, 205, 215, 255)),
                       inside = p.colour(RGBA(200, 230, 245, 255)),
                       shelfC = p.colour(RGBA(170, 200, 220, 255)), milk = p.colour(RGBA(255, 255, 255, 255)),
                       cheese = p.colour(RGBA(250, 200, 60, 255)), apple = p.colour(RGBA(220, 50, 50, 255)),
                       handle = p.colour(RGBA(120, 130, 140, 255));
        // The inside and its contents are added before the door, so the door hides them until it
        // narrows.
        p.box(10, 10, 240, 405, edge);
        p.box(20, 20, 220, 385, inside);
        for (int k = 0; k < 3; ++k) p.box(20, 120.0f + k * 100, 220, 6, shelfC);
        p.box(40, 60, 34, 60, milk);
        p.shape({{110, 220}, {170, 200}, {170, 220}}, cheese);
        p.oval(80, 300, 18, 18, apple);
        p.oval(120, 300, 18, 18, apple);
        const int door = p.part({250, 0}, [](int f) {
            const float open = float(f) / 11.0f;
            // The door shrinks toward its right edge at 250, which looks like a door seen swinging
            // open. At frame 11 it has 15 percent of its width left and covers only x 214 to 250.
            return Pose{0, 0, 0, 1 - 0.85f * open, 1};
        });
        p.box(10, 10, 240, 405, body, door);
        p.box(10, 150, 240, 4, edge, door);
        p.box(30, 170, 10, 90, handle, door);
        p.box(30, 60, 10, 60, handle, door);
        p.sequences.push_back({"open", {ZIR::AnimRange{0, 11}}});
        // The same twelve frames in reverse order, so closing needs no frames of its own. If the
        // frame count changes, both ranges and the divisor 11 in the door's motion must change
        // with it.
        p.sequences.push_back({"close", {ZIR::AnimRange{11, 0}}});
        if (!saveAnimation(zir / "fridge.zir", p.build(), error)) return false;
    }

    const std::string fx = "sounds/levels/7/effects/";
    std::vector<SoundFile> files = {
        {fx + "trombone.mp3", loopOnChords(level, {0, -1, 0, 1, -1, 2, 1, -1}, 0.5, -1, brass, 0.45)},
        {fx + "vazura.mp3", glide(0.8, 900, 1600, 1, sine)},
        {fx + "L07_01a.mp3",
         glide(0.5, 300, 150, 3,
               [](double t, double) { return std::sin(2 * kPi * t) + 0.3 * std::sin(6 * kPi * t); })},
        {fx + "L07_01b.mp3", noise(0.4, 0.3f, 8, 77)},
    };
    const double glassNotes[4] = {1046.5, 1174.7, 1318.5, 1568};
    // One file per glass, numbered from 0 like the palettes of the glass animation. With a single
    // note the step of 0.1 s only adds to the length, making 0.5 s.
    for (int i = 0; i < 4; ++i)
        files.push_back(
            {fx + "glass" + std::to_string(i) + ".mp3", tune({glassNotes[i]}, 0.1, [](double t, double hz) {
                 return (sine(t, hz) + 0.2 * sine(t, 2.4 * hz)) * std::exp(-t * 3);
             })});
    return writeMemberTracks(root, level, {"guitar", "bass", "sax"}, error) &&
           writeSounds(root, files, error);
}

}  // namespace

// The one entry point. On a repeated run the listed band members, particles, member tracks and
// shared sounds that already exist are kept, while level files, pictures, level animations and
// effects are written again.
bool writeLevels3467Content(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    // The chain stops at the first step that returns false, so `error` holds that step's reason
    // and nothing after it is written.
    return addBandMembers(root, error) && writeParticles(root, error) && writeSharedSounds(root, error) &&
           writeLevel3(root, error) && writeLevel4(root, error) && writeLevel6(root, error) &&
           writeLevel7(root, error);
}

}  // namespace democontent
