/*
 * Paints the artwork of the run levels, their overlays, the tutorial and the concert from fixed
 * coordinates and seeded random numbers, and writes it as PNG, plist and .zir files below one root
 * folder. Painter functions draw shapes on a Canvas, which is then saved whole or cut into
 * numbered tiles. For the landscapes, a table supplies colours and painter callbacks, and the
 * strips of a level share one Dice, so the order sky, far, middle, ground decides what they look
 * like. The tile names listed in layers.plist are built apart from the file names, and the two
 * must stay in step. The four writers run in sequence; the first failed write ends the job and its
 * reason comes back through `error`.
 */
#include "RunnerStageContent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "Drawing.h"
#include "engine/Value.h"
#include "zirwriter/DemoAnimations.h"

namespace democontent {

namespace stdfs = std::filesystem;
using drawing::Rgb;

namespace {

// Sizes the table in landscapes() and bounds the loop in writeLandscapes(). Raising it without
// adding a table entry leaves empty painter callbacks, and calling an empty std::function throws.
constexpr int kLevels = 10;
constexpr double kPi = 3.14159265358979323846;

// An RGBA picture, top row first, transparent at first; shapes are blended over what is there.
class Canvas {
public:
    // The parameters hide the members of the same name, so the buffer is sized from the arguments.
    // The sizes are widened to size_t before multiplying, so large pictures don't overflow int.
    Canvas(int w, int h) : w(w), h(h), _px(size_t(w) * size_t(h) * 4, 0) {}

    // Source-over blending with straight (not premultiplied) alpha. White at a = 0.5 over a
    // transparent pixel gives oa = 0.5, colour 255 * 0.5 / 0.5 = 255 and alpha 128, so a soft rim
    // on an empty picture keeps its full colour and just turns translucent.
    void blend(int x, int y, Rgb c, double a = 1.0) {
        // The clipping here is what lets the painters place shapes partly or wholly outside the
        // picture. ellipse() and wrapped() depend on it, as they don't clip for themselves.
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        a = std::min(1.0, a);
        unsigned char* p = &_px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        // The old pixel counts only as far as it was opaque and is left uncovered by the new
        // colour; dividing by the resulting alpha oa in mix() turns the weighted sum back into a
        // straight colour.
        const double da = p[3] / 255.0, oa = a + da * (1 - a);
        auto mix = [&](unsigned char dst, unsigned char src) {
            return static_cast<unsigned char>(std::lround((src * a + dst * da * (1 - a)) / (oa > 0 ? oa : 1)));
        };
        p[0] = mix(p[0], c.r);
        p[1] = mix(p[1], c.g);
        p[2] = mix(p[2], c.b);
        p[3] = static_cast<unsigned char>(std::lround(oa * 255));
    }
    void fill(Rgb c) { rect(0, 0, w, h, c); }
    // Edges are widened to whole pixels, with no soft rim: x from 0.5 to 2.2 paints columns 0, 1
    // and 2 at full strength. Corners must come in ascending order, or nothing is drawn.
    void rect(double x0, double y0, double x1, double y1, Rgb c, double a = 1.0) {
        for (int y = std::max(0, int(y0)); y < std::min(h, int(std::ceil(y1))); ++y)
            for (int x = std::max(0, int(x0)); x < std::min(w, int(std::ceil(x1))); ++x) blend(x, y, c, a);
    }
    // Rows y0..y1 from `top` to `bottom`.
    void gradient(int y0, int y1, Rgb top, Rgb bottom) {
        // The clipping touches just the loop, while f is still measured from the unclipped y0, so
        // a gradient that starts above the picture keeps its slope.
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y) {
            // Dividing by the row count less one makes the last row reach `bottom` exactly: with
            // rows 0 to 384, row 383 gives f = 1. A single row would divide by zero, so it takes
            // `top`.
            const double f = y1 > y0 + 1 ? double(y - y0) / double(y1 - y0 - 1) : 0;
            const Rgb c{lerp(top.r, bottom.r, f), lerp(top.g, bottom.g, f), lerp(top.b, bottom.b, f)};
            for (int x = 0; x < w; ++x) blend(x, y, c);
        }
    }
    // An ellipse with a soft one-pixel rim.
    void ellipse(double cx, double cy, double rx, double ry, Rgb c, double a = 1.0) {
        // A radius can shrink to nothing when it is computed; returning here avoids the division
        // by rx and ry below.
        if (rx <= 0 || ry <= 0) return;
        for (int y = int(cy - ry - 1); y <= int(cy + ry + 1); ++y)
            for (int x = int(cx - rx - 1); x <= int(cx + rx + 1); ++x) {
                // Measured from the centre of the pixel, in units of the radii, so the rim lies
                // where u * u + v * v is 1.
                const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
                // Turns that into a rough distance from the rim in pixels, negative inside. It is
                // exact for a circle and an approximation for a flat ellipse, since one radius
                // scales both directions.
                const double d = (std::sqrt(u * u + v * v) - 1) * std::min(rx, ry);
                // Coverage falls from full at d = -0.5 to none at d = 0.5. For a disc of radius
                // 10, a pixel centre 10.2 away has d = 0.2 and is painted at 0.3 of `a`.
                if (d < 0.5) blend(x, y, c, a * std::min(1.0, 0.5 - d));
            }
    }
    void disc(double cx, double cy, double r, Rgb c, double a = 1.0) { ellipse(cx, cy, r, r, c, a); }
    // A filled polygon (even-odd rule).
    void polygon(const std::vector<std::pair<double, double>>& pts, Rgb c, double a = 1.0) {
        if (pts.size() < 3) return;
        double top = pts[0].second, bottom = top;
        for (const auto& p : pts) top = std::min(top, p.second), bottom = std::max(bottom, p.second);
        // A scan line runs through the middle of each row, and the edges it crosses give the ends
        // of the filled spans.
        for (int y = std::max(0, int(top)); y <= std::min(h - 1, int(bottom)); ++y) {
            const double sy = y + 0.5;
            std::vector<double> xs;
            for (size_t i = 0; i < pts.size(); ++i) {
                // The modulo joins the last point back to the first, so callers list the corners
                // once and don't repeat the first.
                const auto& p = pts[i];
                const auto& q = pts[(i + 1) % pts.size()];
                // One end counts as above when it lies on the line, the other test being strict,
                // so a corner exactly on the scan line isn't counted twice. A horizontal edge
                // fails the test, which also keeps q.second - p.second from being zero in the
                // division below.
                if ((p.second <= sy) != (q.second <= sy))
                    xs.push_back(p.first + (sy - p.second) * (q.first - p.first) / (q.second - p.second));
            }
            // A closed outline is crossed an even number of times, so the sorted crossings pair up
            // as enter and leave. Crossings at 2.4 and 5.6 round to 2 and 6 and fill columns 2 to
            // 5; the sides have no soft rim.
            std::sort(xs.begin(), xs.end());
            for (size_t i = 0; i + 1 < xs.size(); i += 2)
                for (int x = std::max(0, int(std::lround(xs[i]))); x < std::min(w, int(std::lround(xs[i + 1]))); ++x)
                    blend(x, y, c, a);
        }
    }
    void triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgb c, double a = 1.0) {
        polygon({{x0, y0}, {x1, y1}, {x2, y2}}, c, a);
    }
    // A five-pointed star.
    void star(double cx, double cy, double outer, double inner, Rgb c, double a = 1.0) {
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i < 10; ++i) {
            // Tips and notches alternate every 36 degrees. The start at -90 degrees points
            // straight up because y grows downwards, so the first tip is at (cx, cy - outer).
            const double r = i % 2 ? inner : outer, ang = -kPi / 2 + i * kPi / 5;
            pts.emplace_back(cx + r * std::cos(ang), cy + r * std::sin(ang));
        }
        polygon(pts, c, a);
    }
    // A thick straight line.
    void line(double x0, double y0, double x1, double y1, double width, Rgb c, double a = 1.0) {
        // The lower limit keeps a line of no length from dividing by zero; its offsets then become
        // zero, the four corners coincide and nothing is painted.
        const double dx = x1 - x0, dy = y1 - y0, len = std::max(1e-6, std::hypot(dx, dy));
        // (nx, ny) stands at right angles to the line and is half the width long. A line from (0,
        // 0) to (10, 0) of width 4 gives (0, 2), a rectangle reaching two pixels to either side.
        const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
        polygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c, a);
    }
    // Fills every column from the curve `top(x)` down to the bottom edge.
    void below(const std::function<double(int)>& top, Rgb c, double a = 1.0) {
        for (int x = 0; x < w; ++x) {
            // Called once per column, so a curve may be costly but must depend on x alone.
            const double t = top(x);
            // The row that the curve passes through is painted in part, which smooths slopes: at t
            // = 18.3, row 18 gets 19 - 18.3 = 0.7 of `a` and the rows below get all of it. A curve
            // above the picture fills the column, one below it paints nothing.
            for (int y = std::max(0, int(std::floor(t))); y < h; ++y) blend(x, y, c, a * std::min(1.0, y + 1 - t));
        }
    }
    // The columns [x0, x0 + cw) as a picture of their own.
    Canvas cut(int x0, int cw) const {
        // The columns must lie inside the picture: rows are copied straight from memory, without
        // the clipping that blend() does. Colour and alpha are copied as they are, so a tile isn't
        // blended a second time.
        Canvas c(cw, h);
        for (int y = 0; y < h; ++y)
            std::copy_n(&_px[(size_t(y) * size_t(w) + size_t(x0)) * 4], size_t(cw) * 4, &c._px[size_t(y) * size_t(cw) * 4]);
        return c;
    }
    bool save(const stdfs::path& path, std::string& error) const { return drawing::savePng(path, _px, w, h, error); }

    // Constant, so the size can't drift from the buffer. This also means a Canvas can be created
    // and returned but not assigned to.
    const int w, h;

private:
    // The difference is taken as int, so falling values work too: from 200 to 100 at f = 0.25
    // gives 175. f is expected between 0 and 1; outside that the result may not fit a byte.
    static unsigned char lerp(unsigned char a, unsigned char b, double f) {
        return static_cast<unsigned char>(std::lround(a + (b - a) * f));
    }
    // Four bytes a pixel (red, green, blue, straight alpha), row after row without padding.
    // blend() and cut() both compute offsets from this layout.
    std::vector<unsigned char> _px;
};

// A fixed random source, so the files are the same at every run.
struct Dice {
    // The seed and the whole memory of the source. Taking one number more or less in a painter
    // shifts those that follow, and so changes the later pictures drawn from the same Dice.
    uint32_t state;
    double next() {
        // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator needs.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so they are dropped. The
        // remaining 24 bits divided by 2^24 give a number from 0 up to but not including 1.
        return double(state >> 8) / 16777216.0;
    }
    double in(double a, double b) { return a + (b - a) * next(); }
};

// Draws a shape at x and at x +- the strip width, so a strip of tiles wraps without a seam.
template <class F>
void wrapped(const Canvas& c, double x, F draw) {
    // On the 2049 pixel sky, a cloud at x = 2040 is also drawn at -9, and the part cut off on the
    // right appears on the left. `draw` runs three times, so random values must be taken before
    // the call and captured; drawn inside it, they would give three different shapes.
    for (double dx : {-double(c.w), 0.0, double(c.w)}) draw(x + dx);
}

// The result lies from -1 to 1. `phase` counts whole turns, not radians, so 0.25 puts a crest
// value at x = 0. `period` is in pixels and must not be zero.
double wave(int x, int period, double phase) { return std::sin(2 * kPi * (x / double(period) + phase)); }

// ---- the landscapes ---------------------------------------------------------------------------

// Each level's strips, drawn whole and cut into tiles: the sky and a far row (shown at scale 2), a
// middle row and the ground (full scale). Coordinates are pixels of the strip, y down. Each strip
// is wider than the screen plus one tile plus what the camera can move between two wrap-around
// passes, so no gap opens at the right edge.
struct Landscape {
    // The entries in landscapes() are filled by position, so the order of these fields matters.
    Rgb skyTop, skyBottom;
    // Chooses stars and a moon in sky() instead of the sun and clouds.
    bool night;
    // Each painter gets a blank strip, so what it leaves unpainted stays transparent and shows the
    // layer behind. All three must be set, since writeLandscapes() calls them without a test.
    std::function<void(Canvas&, Dice&)> far, mid, front;
    // Height of the ground strip in pixels; the pond takes 280. The middle row's position is
    // computed from it. An entry that stops before this field gets the defaults here and below.
    int frontHeight = 110;
    // How many different pictures are painted for each tile. A list ending in 110, 1, 3 therefore
    // means a normal ground height, one far row and three middle rows.
    int farVariants = 1, midVariants = 1;
};

// `name` is the start of both the file names and the names in layers.plist. `tiles` times
// `tileWidth` is the strip's width, which makes the cut come out even.
struct Strip {
    const char* name;
    int tiles, tileWidth;
};
// The strips are 2049, 2049, 2400 and 3072 pixels wide. The first two are shown at double size, so
// they cover 4098 pixels.
constexpr Strip kSky{"sky", 3, 683}, kFar{"far", 3, 683}, kMid{"mid", 4, 600}, kFront{"front", 3, 1024};
// The sky is shown at scale 2, so its 384 rows cover 768. The ground has no constant here because
// its height differs by level.
constexpr int kSkyH = 384, kFarH = 200, kMidH = 300;

// Counts from 1 as saveTiles() does: the far strip gives far1, far2 and far3. The names leave out
// the "-0", "-1" endings of variants; the plist passes their number separately.
std::vector<std::string> tileNames(const Strip& s) {
    std::vector<std::string> names;
    for (int i = 1; i <= s.tiles; ++i) names.push_back(s.name + std::to_string(i));
    return names;
}

void sky(Canvas& c, const Landscape& l, Dice& d) {
    // Painted first and fully opaque, so the sky has no transparent pixels, unlike the strips in
    // front of it.
    c.gradient(0, c.h, l.skyTop, l.skyBottom);
    if (l.night) {
        for (int i = 0; i < 120; ++i) c.disc(d.in(0, c.w), d.in(0, c.h * 0.7), d.in(0.6, 1.4), Rgb{255, 255, 230}, d.in(0.5, 1));
        c.disc(c.w * 0.7, 70, 34, Rgb{250, 245, 210});
        // The moon's bite is a plain disc in the gradient's top colour. It passes for sky because
        // the moon hangs near the top; lower down, the disc would stand out.
        c.disc(c.w * 0.7 + 14, 62, 30, l.skyTop);  // a crescent moon
        return;
    }
    c.disc(c.w * 0.2, 70, 36, Rgb{255, 240, 150});
    for (int i = 0; i < 6; ++i) {
        // Position and size are taken before wrapped(), so the copies of a cloud that crosses the
        // strip's edge fit together.
        const double x = d.in(0, c.w), y = d.in(30, 160), s = d.in(0.7, 1.3);
        wrapped(c, x, [&](double cx) {
            for (int k = 0; k < 4; ++k)
                c.ellipse(cx + (k - 1.5) * 22 * s, y - (k % 2) * 10 * s, 26 * s, 18 * s, Rgb{255, 255, 255}, 0.9);
        });
    }
}

void hills(Canvas& c, Rgb colour, double base, double height, int waves, double phase) {
    // The surface moves between base - height and base: 170 and 90 give rows 80 to 170 of the far
    // strip's 200. The period is a whole number of pixels; 2049 / 3 is exactly 683, so three waves
    // end where they began. `waves` must not be zero.
    c.below([&](int x) { return base - height * (0.5 + 0.5 * wave(x, c.w / waves, phase)); }, colour);
}

void grass(Canvas& c, Rgb colour, Rgb tips, Dice& d, bool flowers) {
    // The two waves add up to at most 9 either way, so the turf's edge stays between rows 9 and
    // 27. The rows above it are transparent.
    c.below([&](int x) { return 18 + 6 * wave(x, c.w / 8, 0) + 3 * wave(x, c.w / 29, 0.3); }, colour);
    for (int i = 0; i < c.w / 6; ++i) {
        const double x = d.in(0, c.w);
        // The blades start at row 26, inside or close to the turf, and end between rows 4 and 14,
        // so they break up the smooth edge.
        c.triangle(x - 3, 26, x + 3, 26, x + d.in(-4, 4), d.in(4, 14), tips);
    }
    if (!flowers) return;
    const Rgb petals[3] = {{250, 80, 90}, {255, 220, 60}, {250, 250, 250}};
    for (int i = 0; i < c.w / 60; ++i) {
        // The margins keep the blossoms below the turf's edge and inside the strip, so they need
        // no wrapping.
        const double x = d.in(10, c.w - 10), y = d.in(35, c.h - 20);
        for (int k = 0; k < 5; ++k)
            c.disc(x + 5 * std::cos(k * 2 * kPi / 5), y + 5 * std::sin(k * 2 * kPi / 5), 4, petals[i % 3]);
        c.disc(x, y, 3, Rgb{250, 170, 30});
    }
}

// `x` is the trunk's middle and `ground` the row of its foot. All parts scale with `height`, and
// the top disc ends exactly there: 0.7 + 0.3 of it above the ground.
void tree(Canvas& c, double x, double ground, double height, Rgb crown) {
    c.rect(x - height * 0.06, ground - height * 0.55, x + height * 0.06, ground, Rgb{120, 80, 40});
    c.disc(x, ground - height * 0.7, height * 0.3, crown);
    c.disc(x - height * 0.18, ground - height * 0.58, height * 0.2, crown);
    c.disc(x + height * 0.18, ground - height * 0.6, height * 0.22, crown);
}

void pine(Canvas& c, double x, double ground, double height, Rgb colour) {
    c.rect(x - height * 0.04, ground - height * 0.15, x + height * 0.04, ground, Rgb{100, 70, 40});
    for (int k = 0; k < 3; ++k) {
        // The tiers overlap: the first spans 1.0 to 0.5 of the height, the second 0.78 to 0.33,
        // the third 0.56 to 0.16, while the half width grows from 0.18 to 0.34.
        const double top = ground - height * (1.0 - 0.22 * k), bottom = ground - height * (0.5 - 0.17 * k);
        const double half = height * (0.18 + 0.08 * k);
        c.triangle(x, top, x - half, bottom, x + half, bottom, colour);
    }
}

// Here `x` is the left wall, not the middle as in tree() and pine(). The roof comes on top of
// `hgt`: a width of 170 and walls of 130 reach 206.5 pixels, which must fit in the strip.
void house(Canvas& c, double x, double ground, double w, double hgt, Rgb wall, Rgb roof, Rgb window) {
    c.rect(x, ground - hgt, x + w, ground, wall);
    c.triangle(x - 8, ground - hgt, x + w + 8, ground - hgt, x + w / 2, ground - hgt - w * 0.45, roof);
    // The limits leave room at the foot and the right wall, so no window reaches past the wall.
    // The door is painted last and covers any window behind it.
    for (double wy = ground - hgt + 14; wy < ground - 26; wy += 30)
        for (double wx = x + 10; wx < x + w - 20; wx += 28) c.rect(wx, wy, wx + 14, wy + 16, window);
    c.rect(x + w / 2 - 9, ground - 30, x + w / 2 + 9, ground, Rgb{110, 70, 40});
}

void building(Canvas& c, double x, double ground, double w, double hgt, Rgb wall, Rgb window, Dice& d) {
    c.rect(x, ground - hgt, x + w, ground, wall);
    // A number is drawn for each window place, lit or dark, so a building's size also decides how
    // far the dice move on for what follows.
    for (double wy = ground - hgt + 10; wy < ground - 12; wy += 18)
        for (double wx = x + 6; wx < x + w - 10; wx += 14)
            if (d.next() < 0.6) c.rect(wx, wy, wx + 7, wy + 9, window);
}

void lamp(Canvas& c, double x, double ground, bool lit) {
    c.rect(x - 3, ground - 150, x + 3, ground, Rgb{60, 60, 70});
    c.rect(x - 3, ground - 150, x + 24, ground - 144, Rgb{60, 60, 70});
    // The faint glow goes beneath the lamp head drawn next, which would otherwise look washed out.
    if (lit) c.disc(x + 24, ground - 138, 26, Rgb{255, 230, 140}, 0.3);
    c.disc(x + 24, ground - 140, 8, lit ? Rgb{255, 240, 170} : Rgb{200, 200, 200});
}

std::vector<Landscape> landscapes() {
    // The index is the level less one. The painters capture nothing, so they stay valid after this
    // function returns.
    std::vector<Landscape> all(kLevels);
    // 1: a meadow with flowers.
    all[0] = {{110, 190, 255}, {205, 235, 255}, false,
              [](Canvas& c, Dice&) {
                  hills(c, Rgb{150, 210, 120}, 170, 90, 3, 0);
                  hills(c, Rgb{110, 190, 100}, 190, 50, 5, 0.4);
              },
              [](Canvas& c, Dice& d) {
                  for (int i = 0; i < 9; ++i) {
                      // Even slots of 2400 / 9 pixels with a random shift keep the plants spread
                      // out; wholly random places would bunch up and leave bare stretches.
                      const double x = i * c.w / 9.0 + d.in(0, 80);
                      c.ellipse(x, c.h - 30, d.in(40, 70), d.in(28, 45), Rgb{60, 160, 70});
                      const double stem = d.in(60, 140);
                      c.rect(x + 60, c.h - stem, x + 64, c.h, Rgb{60, 140, 50});
                      const Rgb head = i % 2 ? Rgb{240, 70, 80} : Rgb{255, 210, 50};
                      for (int k = 0; k < 6; ++k)
                          c.disc(x + 62 + 13 * std::cos(k * kPi / 3), c.h - stem + 13 * std::sin(k * kPi / 3), 10, head);
                      c.disc(x + 62, c.h - stem, 8, Rgb{120, 70, 20});
                  }
              },
              [](Canvas& c, Dice& d) { grass(c, Rgb{70, 170, 60}, Rgb{110, 210, 80}, d, true); }};
    // 2: a forest of firs and round trees with red mushrooms.
    all[1] = {{150, 210, 240}, {220, 240, 230}, false,
              [](Canvas& c, Dice& d) {
                  // The random step decides how many firs there are. Its lower bound must stay
                  // above zero, or the loop wouldn't end; the other loops that step by d.in() rely
                  // on the same.
                  for (double x = 10; x < c.w; x += d.in(30, 55)) pine(c, x, c.h, d.in(110, 180), Rgb{40, 110, 70});
              },
              [](Canvas& c, Dice& d) {
                  for (int i = 0; i < 6; ++i) tree(c, i * c.w / 6.0 + d.in(40, 160), c.h, d.in(200, 280), Rgb{60, 150, 60});
              },
              [](Canvas& c, Dice& d) {
                  grass(c, Rgb{90, 120, 50}, Rgb{70, 140, 50}, d, false);
                  for (int i = 0; i < 10; ++i) {
                      const double x = d.in(20, c.w - 20), y = d.in(55, 90);
                      c.rect(x - 5, y, x + 5, y + 18, Rgb{245, 240, 220});
                      c.ellipse(x, y, 17, 11, Rgb{220, 40, 40});
                      c.disc(x - 6, y - 3, 3, Rgb{255, 255, 255});
                      c.disc(x + 5, y - 5, 2.5, Rgb{255, 255, 255});
                  }
              },
              110, 2};
    // 3: a pond with reeds and lily pads.
    all[2] = {{120, 200, 250}, {210, 240, 255}, false,
              [](Canvas& c, Dice& d) {
                  hills(c, Rgb{120, 180, 110}, 180, 40, 4, 0.2);
                  // The trees stand on row 180, the lowest point of the hills' surface, so their
                  // feet are set against the hill colour and don't float.
                  for (double x = 0; x < c.w; x += d.in(40, 70)) tree(c, x, 180, d.in(60, 90), Rgb{80, 150, 90});
              },
              [](Canvas& c, Dice& d) {
                  for (double x = 10; x < c.w; x += d.in(14, 30)) {
                      const double top = d.in(40, 160);
                      c.rect(x - 2, top, x + 2, c.h, Rgb{60, 120, 50});
                      if (d.next() < 0.5) c.ellipse(x, top + 18, 6, 20, Rgb{130, 80, 40});
                  }
              },
              [](Canvas& c, Dice& d) {
                  // Slightly see-through water, so a little of the layer behind shows in it.
                  c.below([&](int x) { return 20 + 5 * wave(x, c.w / 10, 0); }, Rgb{60, 140, 210}, 0.95);
                  for (int y = 40; y < c.h; y += 36)
                      for (double x = d.in(0, 60); x < c.w; x += d.in(80, 140))
                          c.ellipse(x, y, 24, 3, Rgb{200, 230, 255}, 0.8);
                  for (int i = 0; i < 7; ++i) {
                      const double x = d.in(30, c.w - 30), y = d.in(40, 120);
                      c.ellipse(x, y, 34, 12, Rgb{60, 170, 70});
                      if (i % 2) c.disc(x + 8, y - 6, 7, Rgb{250, 160, 200});
                  }
              },
              280};
    // 4: a beach with the sea, a sailing boat and palm trees.
    all[3] = {{90, 180, 255}, {190, 230, 255}, false,
              [](Canvas& c, Dice&) {
                  // Rows above 80 stay empty, so the level's own sky shows over the horizon. The
                  // boat comes later and its hull, rows 70 to 86, covers the waterline.
                  c.rect(0, 80, c.w, c.h, Rgb{40, 120, 200});
                  // The start of each row of ripples is staggered without dice: row 90 begins at
                  // 630 % 60 = 30, row 112 at 784 % 60 = 4.
                  for (int y = 90; y < c.h; y += 22)
                      for (int x = (y * 7) % 60; x < c.w; x += 90) c.ellipse(x, y, 20, 2, Rgb{150, 200, 240});
                  const double bx = c.w * 0.25;
                  c.polygon({{bx - 40, 70}, {bx + 40, 70}, {bx + 28, 86}, {bx - 28, 86}}, Rgb{150, 90, 50});
                  c.triangle(bx, 0, bx, 66, bx + 36, 66, Rgb{255, 255, 255});
                  c.triangle(bx - 4, 14, bx - 4, 66, bx - 30, 66, Rgb{250, 90, 80});
              },
              [](Canvas& c, Dice& d) {
                  for (int i = 0; i < 4; ++i) {
                      const double x = i * c.w / 4.0 + d.in(60, 200), lean = d.in(-50, 50);
                      // The trunk is 31 discs about 7.7 pixels apart, close enough to merge. The
                      // shift grows with f squared, so the trunk leaves the ground upright and
                      // bends more towards the top; the radius goes from 11 to 7.
                      for (int k = 0; k <= 30; ++k) {
                          const double f = k / 30.0;
                          c.disc(x + lean * f * f, c.h - f * 230, 11 - 4 * f, k % 3 ? Rgb{150, 100, 50} : Rgb{120, 80, 40});
                      }
                      // Matches the trunk's end at f = 1, two pixels higher. If the lean or height
                      // above changes, this has to follow, or the crown comes off the trunk.
                      const double tx = x + lean, ty = c.h - 232;
                      // Fronds spreading from the crown and drooping towards their tips.
                      for (int k = 0; k < 7; ++k) {
                          // Seven directions from -171 to -9 degrees, 27 apart, which is a fan
                          // over the upper half as y points down.
                          const double ang = -kPi * (0.95 - 0.15 * k);
                          double px = tx, py = ty;
                          for (int s = 1; s <= 12; ++s) {
                              const double f = s / 12.0;
                              // A straight ray plus a drop that grows with f squared: at half
                              // length the frond has sunk 17.5 pixels, at the tip 70.
                              const double qx = tx + 95 * f * std::cos(ang), qy = ty + 95 * f * std::sin(ang) + 70 * f * f;
                              // Short pieces joined end to end, thinning from about 16 pixels to
                              // 1.6 at the tip.
                              c.line(px, py, qx, qy, 16 * (1.1 - f), Rgb{40, 160, 60});
                              px = qx, py = qy;
                          }
                      }
                      c.disc(tx - 7, ty + 8, 9, Rgb{120, 80, 40});
                      c.disc(tx + 8, ty + 9, 9, Rgb{120, 80, 40});
                  }
              },
              [](Canvas& c, Dice& d) {
                  c.below([&](int x) { return 16 + 4 * wave(x, c.w / 6, 0.1); }, Rgb{240, 215, 150});
                  for (int i = 0; i < 9; ++i) {
                      const double x = d.in(20, c.w - 20), y = d.in(40, 95);
                      if (i % 2)
                          c.star(x, y, 14, 6, Rgb{250, 120, 80});
                      else
                          c.ellipse(x, y, 10, 7, Rgb{255, 235, 230});
                  }
              }};
    // 5: a desert of dunes and cacti under a big sun.
    all[4] = {{255, 190, 110}, {255, 235, 170}, false,
              [](Canvas& c, Dice&) {
                  hills(c, Rgb{235, 180, 100}, 170, 110, 2, 0.1);
                  hills(c, Rgb{220, 160, 80}, 195, 60, 3, 0.6);
              },
              [](Canvas& c, Dice& d) {
                  for (int i = 0; i < 5; ++i) {
                      const double x = i * c.w / 5.0 + d.in(40, 250), hgt = d.in(120, 200);
                      const Rgb g{60, 150, 70};
                      c.rect(x - 14, c.h - hgt, x + 14, c.h, g);
                      c.disc(x, c.h - hgt, 14, g);
                      // Each arm is a level piece that starts at the trunk's side and an upright
                      // piece at its outer end. The disc has half the upright's width, 7 of 14,
                      // and sits on its middle line to round off the top.
                      c.rect(x - 44, c.h - hgt * 0.6, x - 14, c.h - hgt * 0.6 + 16, g);
                      c.rect(x - 44, c.h - hgt * 0.85, x - 30, c.h - hgt * 0.6 + 16, g);
                      c.disc(x - 37, c.h - hgt * 0.85, 7, g);
                      c.rect(x + 14, c.h - hgt * 0.45, x + 40, c.h - hgt * 0.45 + 14, g);
                      c.rect(x + 26, c.h - hgt * 0.7, x + 40, c.h - hgt * 0.45 + 14, g);
                      c.disc(x + 33, c.h - hgt * 0.7, 7, g);
                      c.ellipse(x + d.in(60, 120), c.h - 12, d.in(20, 35), 14, Rgb{170, 130, 100});
                  }
              },
              [](Canvas& c, Dice& d) {
                  c.below([&](int x) { return 14 + 5 * wave(x, c.w / 4, 0.3); }, Rgb{225, 180, 110});
                  for (int i = 0; i < 30; ++i) c.ellipse(d.in(0, c.w), d.in(35, c.h - 6), 5, 3, Rgb{190, 150, 90});
              }};
    // 6: snowy mountains and pine trees.
    all[5] = {{100, 170, 240}, {200, 225, 250}, false,
              [](Canvas& c, Dice& d) {
                  for (int i = 0; i < 6; ++i) {
                      // Taken outside wrapped(), so a mountain cut by the strip's edge has the
                      // same slopes on both sides.
                      const double x = i * c.w / 6.0 + d.in(0, 60), hgt = d.in(120, 190), half = d.in(110, 160);
                      wrapped(c, x, [&](double cx) {
                          c.triangle(cx, c.h - hgt, cx - half, c.h, cx + half, c.h, Rgb{120, 130, 150});
                          // The snow cap is the mountain shrunk to 0.3 around its peak. Width and
                          // depth shrink alike, so the cap's sides lie exactly on the slopes.
                          const double f = 0.3;
                          c.triangle(cx, c.h - hgt, cx - half * f, c.h - hgt * (1 - f), cx + half * f,
                                     c.h - hgt * (1 - f), Rgb{250, 250, 255});
                      });
                  }
              },
              [](Canvas& c, Dice& d) {
                  for (double x = 20; x < c.w; x += d.in(60, 110)) pine(c, x, c.h, d.in(150, 260), Rgb{30, 100, 60});
              },
              [](Canvas& c, Dice& d) {
                  grass(c, Rgb{100, 150, 80}, Rgb{130, 180, 90}, d, false);
                  for (int i = 0; i < 8; ++i) c.ellipse(d.in(0, c.w), d.in(50, 95), d.in(14, 28), d.in(9, 16), Rgb{140, 140, 150});
              }};
    // 7: a farm with a red barn, a silo, haystacks and a fence.
    all[6] = {{130, 200, 255}, {215, 240, 255}, false,
              [](Canvas& c, Dice&) {
                  hills(c, Rgb{200, 210, 90}, 170, 60, 3, 0.2);
                  // Five half transparent layers with the period and phase of the hills behind,
                  // each 8 rows lower, overlap into stripes that follow the slope.
                  for (int k = 0; k < 5; ++k)
                      c.below([&](int x) { return 178 - 50 * (0.5 + 0.5 * wave(x, c.w / 3, 0.2)) + 8 * k; },
                              k % 2 ? Rgb{180, 200, 80} : Rgb{150, 190, 70}, 0.5);
              },
              [](Canvas& c, Dice& d) {
                  for (int i = 0; i < 3; ++i) {
                      const double x = i * c.w / 3.0 + d.in(30, 120);
                      // next() stays below 1, so this gives 0, 1 or 2, and `default` is the third
                      // choice. The level has three middle variants, and the dice run on between
                      // them, so each gets its own mix.
                      switch (int(d.next() * 3)) {
                          case 0: house(c, x, c.h, 170, 130, Rgb{200, 40, 40}, Rgb{120, 60, 40}, Rgb{255, 255, 255}); break;
                          case 1:
                              c.rect(x, c.h - 200, x + 60, c.h, Rgb{190, 190, 200});
                              c.ellipse(x + 30, c.h - 200, 30, 18, Rgb{150, 150, 170});
                              break;
                          default:
                              c.ellipse(x + 50, c.h - 40, 60, 42, Rgb{230, 190, 80});
                              c.ellipse(x + 50, c.h - 60, 40, 20, Rgb{245, 210, 110});
                      }
                  }
              },
              [](Canvas& c, Dice& d) {
                  grass(c, Rgb{80, 170, 60}, Rgb{120, 200, 80}, d, false);
                  // Posts first, so the rails drawn next pass in front of them. The spacing of 64
                  // divides 3072 evenly: the last post is at 3018, and the next would be at 3082,
                  // which is post 10 of the following round.
                  for (int x = 10; x < c.w; x += 64) c.rect(x, 0, x + 8, 60, Rgb{170, 120, 70});
                  c.rect(0, 10, c.w, 18, Rgb{190, 140, 80});
                  c.rect(0, 34, c.w, 42, Rgb{190, 140, 80});
              },
              110, 1, 3};
    // 8: a jungle with big leaves, red flowers and hanging vines.
    all[7] = {{170, 230, 200}, {220, 250, 225}, false,
              [](Canvas& c, Dice& d) {
                  // The crowns' places are random, so their lower edges leave holes; the rectangle
                  // below, in the green of two thirds of them, closes everything from row 120
                  // down.
                  for (int i = 0; i < 90; ++i) {
                      const double x = d.in(0, c.w), y = d.in(50, 130), r = d.in(30, 55);
                      const Rgb green = i % 3 ? Rgb{30, 110, 60} : Rgb{40, 130, 70};
                      wrapped(c, x, [&](double cx) { c.disc(cx, y, r, green); });
                  }
                  c.rect(0, 120, c.w, c.h, Rgb{30, 110, 60});
              },
              [](Canvas& c, Dice& d) {
                  for (int i = 0; i < 8; ++i) {
                      const double x = i * c.w / 8.0 + d.in(20, 200);
                      // A plant of big pointed leaves fanning upwards.
                      for (int k = 0; k < 7; ++k) {
                          // The directions run from -162 to -18 degrees. Dividing by 6 puts the
                          // seventh leaf at the end of the range.
                          const double ang = -kPi * (0.9 - 0.8 * k / 6.0), len = d.in(110, 170);
                          const double bx = x, by = c.h - 5;
                          const double tx = bx + len * std::cos(ang), ty = by + len * std::sin(ang);
                          // A step of 22 pixels at right angles to the leaf. Applied to both sides
                          // of its middle, it makes a four-cornered leaf 44 pixels across at the
                          // widest and pointed at both ends.
                          const double px = -std::sin(ang) * 22, py = std::cos(ang) * 22;
                          const double mx = (bx + tx) / 2, my = (by + ty) / 2;
                          c.polygon({{bx, by}, {mx + px, my + py}, {tx, ty}, {mx - px, my - py}},
                                    k % 2 ? Rgb{50, 160, 60} : Rgb{30, 130, 50});
                      }
                      if (i % 2) {
                          const double fx = x + d.in(-40, 40), fy = c.h - d.in(60, 120);
                          for (int k = 0; k < 5; ++k)
                              c.disc(fx + 9 * std::cos(k * 2 * kPi / 5), fy + 9 * std::sin(k * 2 * kPi / 5), 8,
                                     Rgb{230, 40, 80});
                          c.disc(fx, fy, 5, Rgb{255, 220, 60});
                      }
                      // A vine hanging from above with small leaves.
                      const double vx = x + d.in(60, 120), vlen = d.in(80, 170);
                      c.line(vx, 0, vx + 6, vlen, 5, Rgb{70, 120, 40});
                      for (double y = 20; y < vlen; y += 22) c.ellipse(vx + 3 + (int(y) % 44 ? 9 : -9), y, 9, 5, Rgb{60, 150, 50});
                  }
              },
              [](Canvas& c, Dice& d) {
                  c.below([&](int x) { return 16 + 6 * wave(x, c.w / 7, 0.5); }, Rgb{90, 70, 40});
                  for (int i = 0; i < 16; ++i) {
                      const double x = d.in(0, c.w);
                      // Five blades spread from one foot on row 30 to tips 24 pixels apart on row
                      // 6, above the soil's edge.
                      for (int k = -2; k <= 2; ++k) c.line(x, 30, x + 24 * k, 6, 5, Rgb{60, 150, 50});
                  }
              }};
    // 9: a city at dusk with houses and street lamps.
    all[8] = {{250, 150, 110}, {120, 90, 170}, false,
              [](Canvas& c, Dice& d) {
                  // Steps of 40 to 80 against widths of 36 to 70 let some buildings overlap and
                  // leave sky between others; the one further right is in front.
                  for (double x = 0; x < c.w; x += d.in(40, 80))
                      building(c, x, c.h, d.in(36, 70), d.in(70, 180), Rgb{90, 60, 110}, Rgb{255, 210, 120}, d);
              },
              [](Canvas& c, Dice& d) {
                  for (int i = 0; i < 5; ++i) {
                      const double x = i * c.w / 5.0 + d.in(10, 60);
                      house(c, x, c.h, 150, d.in(120, 170), Rgb{200, 160, 120}, Rgb{150, 60, 50}, Rgb{255, 230, 150});
                      // The house is 150 wide, so the lamp stands 25 pixels right of its wall, and
                      // its arm points away from the house.
                      lamp(c, x + 175, c.h, true);
                  }
              },
              [](Canvas& c, Dice&) {
                  c.rect(0, 20, c.w, c.h, Rgb{120, 120, 130});
                  // The kerb goes over the top of the paving and hides where it begins; the joints
                  // below start at row 24, its lower edge.
                  c.rect(0, 14, c.w, 24, Rgb{180, 180, 190});
                  for (int x = 0; x < c.w; x += 70) c.rect(x, 24, x + 3, c.h, Rgb{100, 100, 110});
              }};
    // 10: a city at night under the moon and stars.
    all[9] = {{10, 15, 50}, {40, 40, 100}, true,
              [](Canvas& c, Dice& d) {
                  for (double x = 0; x < c.w; x += d.in(30, 70))
                      building(c, x, c.h, d.in(30, 64), d.in(90, 200), Rgb{25, 25, 50}, Rgb{250, 230, 100}, d);
              },
              [](Canvas& c, Dice& d) {
                  for (int i = 0; i < 6; ++i) {
                      const double x = i * c.w / 6.0 + d.in(10, 80);
                      tree(c, x, c.h, d.in(160, 220), Rgb{20, 60, 50});
                      lamp(c, x + 110, c.h, true);
                  }
              },
              [](Canvas& c, Dice&) {
                  c.rect(0, 20, c.w, c.h, Rgb{45, 45, 55});
                  c.rect(0, 14, c.w, 24, Rgb{90, 90, 100});
                  for (int x = 20; x < c.w; x += 120) c.rect(x, 62, x + 60, 68, Rgb{230, 230, 200});
              }};
    return all;
}

// Cuts `strip` into `tiles` pictures "<folder><name><n><suffix>.png", n from 1.
bool saveTiles(const Canvas& strip, int tiles, const stdfs::path& folder, const std::string& name,
               const std::string& suffix, std::string& error) {
    // Whole-number division: columns left over would be lost, so the strip's width must be a
    // multiple of `tiles`, as the Strip constants make it.
    const int tw = strip.w / tiles;
    // Stops at the first tile that can't be written; tiles saved before it remain.
    for (int i = 0; i < tiles; ++i)
        if (!strip.cut(i * tw, tw).save(folder / (name + std::to_string(i + 1) + suffix + ".png"), error)) return false;
    return true;
}

engine::Value layer(int z, double ratio, const std::vector<std::string>& images, double posY, double scale,
                    int alternatives) {
    engine::ValueMap d;
    d["posZ"] = z;
    d["moveRatioX"] = ratio;
    engine::ValueVector names;
    for (const std::string& n : images) names.emplace_back(n);
    d["images"] = engine::Value(std::move(names));
    d["posY"] = posY;
    // Scale and alternatives are written just when they differ from 1, so a reader of the plist
    // has to take 1 for a missing key.
    if (scale != 1.0) d["scale"] = scale;
    if (alternatives > 1) d["alternativeImages"] = alternatives;
    return engine::Value(std::move(d));
}

bool writeLandscapes(const stdfs::path& root, std::string& error) {
    engine::ValueMap file;
    const std::vector<Landscape> all = landscapes();
    for (int level = 1; level <= kLevels; ++level) {
        const Landscape& l = all[size_t(level - 1)];
        const stdfs::path folder = root / ("runner/level" + std::to_string(level));
        // Seeds 1001 to 1010. With dice of its own, a level can be repainted without changing the
        // others; within it, a change to one strip also alters those painted after it.
        Dice dice{uint32_t(1000 + level)};
        Canvas skyStrip(kSky.tiles * kSky.tileWidth, kSkyH);
        sky(skyStrip, l, dice);
        if (!saveTiles(skyStrip, kSky.tiles, folder, kSky.name, "", error)) return false;
        auto strips = [&](const std::function<void(Canvas&, Dice&)>& draw, int variants, const Strip& s, int height) {
            // The same painter runs again on a new canvas with the dice where the last round left
            // them, so the variants differ without code of their own.
            for (int v = 0; v < variants; ++v) {
                Canvas strip(s.tiles * s.tileWidth, height);
                draw(strip, dice);
                // Two far variants give far1-0.png and far1-1.png, numbered from 0, while a single
                // one gives plain far1.png. The count passed to layer() below must be the same,
                // since the plist lists the names without the ending.
                if (!saveTiles(strip, s.tiles, folder, s.name, variants > 1 ? "-" + std::to_string(v) : "", error))
                    return false;
            }
            return true;
        };
        // The operators run from left to right, which fixes the order in which the strips use up
        // the dice and skips the rest after a failure.
        if (!strips(l.far, l.farVariants, kFar, kFarH) || !strips(l.mid, l.midVariants, kMid, kMidH) ||
            !strips(l.front, 1, kFront, l.frontHeight))
            return false;
        engine::ValueMap layers;
        // From back to front, posZ rises from 0 to 3 and moveRatioX from 0.02 to 1.0, so the
        // further a layer lies, the less it moves.
        layers["sky"] = layer(0, 0.02, tileNames(kSky), 0, 2.0, 1);
        layers["far"] = layer(1, 0.15, tileNames(kFar), 60, 2.0, l.farVariants);
        // posY follows the ground's height: 110 gives 70, and the pond's 280 gives 240. A fixed
        // value would no longer suit a level with another height.
        layers["middle"] = layer(2, 0.45, tileNames(kMid), l.frontHeight - 40, 1.0, l.midVariants);
        layers["ground"] = layer(3, 1.0, tileNames(kFront), 0, 1.0, 1);
        file[std::to_string(level)] = engine::Value(std::move(layers));
    }
    // Written after the pictures of all levels, so a failed picture leaves layers.plist as it was.
    return drawing::writePlist(root / "runner-levels/layers.plist", file, error);
}

// ---- fans, the hold button, the progress bar and the genie's circle -----------------------------

// A cheering fan seen from the front, arms up: each of the eight has its own hair and shirt.
Canvas fan(int k) {
    Canvas c(80, 130);
    const Rgb skin[4] = {{250, 215, 180}, {225, 170, 120}, {170, 110, 70}, {120, 80, 50}};
    const Rgb shirts[8] = {{230, 60, 60}, {60, 130, 230}, {250, 200, 40}, {90, 190, 90},
                           {200, 90, 210}, {250, 140, 40}, {40, 190, 190}, {240, 240, 240}};
    const Rgb hair[5] = {{60, 40, 20}, {230, 190, 80}, {20, 20, 20}, {170, 70, 30}, {120, 120, 120}};
    // The lists have different lengths, so repeats don't coincide: fans 0 and 4 share a skin tone,
    // but (k * 3) % 5 gives them hair 0 and 2.
    const Rgb s = skin[k % 4], shirt = shirts[k % 8], h = hair[(k * 3) % 5];
    // Arms go first, so that the body painted later covers their lower ends. The hands sit at row
    // 16, 22 or 28, and the right one uses k + 1, so the two are at different heights.
    c.line(22, 78, 8, 18 + 6 * (k % 3), 11, shirt);
    c.line(58, 78, 72, 18 + 6 * ((k + 1) % 3), 11, shirt);
    c.disc(8, 16 + 6 * (k % 3), 7, s);
    c.disc(72, 16 + 6 * ((k + 1) % 3), 7, s);
    c.ellipse(40, 108, 27, 34, shirt);
    c.disc(40, 54, 21, s);
    // After the face, to cover its upper part, and before the eyes, which stay clear of it.
    c.ellipse(40, 38, 21, 10 + (k % 2) * 4, h);
    c.disc(33, 54, 3, Rgb{30, 30, 30});
    c.disc(47, 54, 3, Rgb{30, 30, 30});
    c.ellipse(40, 64, 7, 4 + (k % 2), Rgb{180, 40, 50});
    return c;
}

Canvas holdButton(bool pressed) {
    Canvas c(120, 120);
    c.disc(60, 64, 56, Rgb{30, 90, 40});
    // Pressing moves the face and the arrow down by the same 6 pixels and drops the highlight. The
    // rim and the picture size stay equal, so exchanging the two pictures looks like the button
    // sinking.
    c.disc(60, pressed ? 64 : 58, 50, pressed ? Rgb{60, 150, 60} : Rgb{90, 210, 90});
    if (!pressed) c.ellipse(60, 40, 30, 14, Rgb{200, 255, 200}, 0.6);
    c.triangle(60, pressed ? 40 : 34, 40, pressed ? 72 : 66, 80, pressed ? 72 : 66, Rgb{255, 255, 255});
    return c;
}

bool writeOverlayPictures(const stdfs::path& root, std::string& error) {
    // Files are numbered from 1, while fan() counts from 0 for its colour lists.
    for (int k = 1; k <= 8; ++k)
        if (!fan(k - 1).save(root / ("runner/fans/fan" + std::to_string(k) + ".png"), error)) return false;
    if (!holdButton(false).save(root / "tutorial/tutorial-button.png", error) ||
        !holdButton(true).save(root / "tutorial/tutorial-button2.png", error))
        return false;
    Canvas circle(230, 230);
    circle.disc(115, 115, 113, Rgb{250, 150, 40});
    circle.disc(115, 115, 104, Rgb{255, 245, 200});
    if (!circle.save(root / "tutorial/cyrcle.png", error)) return false;

    const Rgb line{80, 110, 160};
    Canvas middle(5, 10);
    middle.fill(line);
    Canvas edge(10, 10);
    // Squares off the right half so that it joins the middle piece flush; the disc then rounds the
    // left half.
    edge.rect(5, 0, 10, 10, line);
    edge.disc(5, 5, 5, line);
    Canvas filled(10, 8);
    filled.fill(Rgb{255, 150, 30});
    Canvas start(30, 44);
    start.rect(2, 0, 5, 44, Rgb{90, 60, 40});
    start.polygon({{5, 2}, {29, 9}, {5, 18}}, Rgb{60, 200, 80});
    Canvas finish(40, 48);
    finish.rect(2, 0, 5, 48, Rgb{90, 60, 40});
    // Five by four cells of 7 by 5 pixels fill columns 5 to 39, from the pole to the picture's
    // right edge.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            finish.rect(5 + x * 7, 2 + y * 5, 12 + x * 7, 7 + y * 5, (x + y) % 2 ? Rgb{20, 20, 20} : Rgb{250, 250, 250});
    Canvas marker(30, 30);
    // The larger, darker star beneath leaves a rim around the smaller one and so makes the
    // outline.
    marker.star(15, 16, 14, 6, Rgb{200, 130, 0});
    marker.star(15, 16, 11, 4.5, Rgb{255, 220, 40});
    const stdfs::path bar = root / "progressbar";
    return middle.save(bar / "progressbar_line_middle.png", error) && edge.save(bar / "progressbar_line_edge.png", error) &&
           filled.save(bar / "progressbar_line.png", error) && start.save(bar / "progressbar_vlajka_start.png", error) &&
           finish.save(bar / "progressbar_vlajka_finish.png", error) && marker.save(bar / "progressbar_star.png", error);
}

// ---- the concert ------------------------------------------------------------------------------

bool writeConcertPictures(const stdfs::path& root, std::string& error) {
    // `y` is a folder in this function, which is why the row counter further down is called yy.
    const stdfs::path y = root / "ywls";
    Canvas bg(1366, 768);
    bg.gradient(0, 768, Rgb{40, 20, 70}, Rgb{15, 10, 30});
    for (int k = 0; k < 4; ++k) {
        // The beams are 320 apart and 320 wide at the bottom, so neighbours meet there without
        // overlapping into brighter stripes.
        const double x = 200 + 320 * k;
        bg.triangle(x, 0, x - 160, 768, x + 160, 768, Rgb{255, 240, 180}, 0.12);
    }
    if (!bg.save(y / "bg.png", error)) return false;

    // The stage: a dark backdrop over a wooden floor with a golden edge.
    Canvas stage(1366, 700);
    stage.gradient(0, 530, Rgb{70, 25, 40}, Rgb{110, 40, 55});
    stage.gradient(530, 700, Rgb{190, 130, 70}, Rgb{140, 90, 45});
    for (int x = 0; x < stage.w; x += 90) stage.rect(x, 530, x + 3, 700, Rgb{120, 75, 40});
    // Covers the line at row 530 where the two gradients meet, and the tops of the floor's gaps,
    // so it comes after both.
    stage.rect(0, 526, stage.w, 534, Rgb{230, 180, 60});
    for (int x = 40; x < stage.w; x += 160) stage.disc(x, 20, 16, Rgb{255, 230, 150});
    if (!stage.save(y / "stage.png", error)) return false;

    Canvas stars(900, 300);
    // Dice of its own, so these stars don't depend on how many numbers the landscapes used.
    Dice d{77};
    for (int i = 0; i < 26; ++i) {
        const double r = d.in(8, 22);
        stars.star(d.in(20, 880), d.in(20, 280), r, r * 0.45, i % 3 ? Rgb{255, 220, 60} : Rgb{255, 255, 255});
    }
    if (!stars.save(y / "stars.png", error)) return false;

    // A red velvet curtain with folds and a golden fringe.
    Canvas curtain(1100, 570);
    for (int x = 0; x < curtain.w; ++x) {
        // Brightness swings between 0.5 and 1.0 every 55 pixels, so red goes from 100 to 200. The
        // width of 1100 holds exactly 20 folds.
        const double shade = 0.75 + 0.25 * std::sin(2 * kPi * x / 55.0);
        const Rgb c{static_cast<unsigned char>(200 * shade), static_cast<unsigned char>(20 * shade),
                    static_cast<unsigned char>(40 * shade)};
        // Leaves the last 24 rows free: 10 for the golden band and 14 for the fringe, whose gaps
        // stay transparent.
        for (int yy = 0; yy < curtain.h - 24; ++yy) curtain.blend(x, yy, c);
    }
    curtain.rect(0, curtain.h - 24, curtain.w, curtain.h - 14, Rgb{240, 190, 60});
    for (int x = 4; x < curtain.w; x += 12) curtain.rect(x, curtain.h - 14, x + 6, curtain.h, Rgb{220, 170, 40});
    if (!curtain.save(y / "curtain.png", error)) return false;

    Canvas panel(260, 110);
    panel.ellipse(130, 55, 128, 53, Rgb{120, 60, 20});
    panel.ellipse(130, 55, 122, 47, Rgb{255, 245, 220});
    if (!panel.save(y / "progress/progressBg.png", error)) return false;
    const Rgb starColours[4] = {{170, 170, 170}, {205, 127, 50}, {200, 205, 220}, {255, 205, 30}};
    for (int k = 0; k < 4; ++k) {
        Canvas s(100, 100);
        s.star(50, 53, 48, 20, Rgb{90, 60, 20});
        s.star(50, 53, 42, 17, starColours[k]);
        // The grey star 0 gets no shine, which sets it further apart from the three coloured ones.
        if (k > 0) s.ellipse(40, 40, 10, 6, Rgb{255, 255, 255}, 0.6);
        if (!s.save(y / ("progress/star" + std::to_string(k) + ".png"), error)) return false;
    }
    for (int k = 1; k <= 2; ++k) {
        Canvas sp(180, 240);
        sp.rect(10, 10, 170, 240, Rgb{40, 40, 50});
        sp.disc(90, 160, 58, Rgb{90, 90, 110});
        sp.disc(90, 160, 24, Rgb{30, 30, 35});
        sp.disc(90, 60, 30, Rgb{250, 250, 250});
        if (k == 1) {
            // Play again: a round arrow.
            for (int a = 40; a < 320; a += 4) {
                // Dots from 40 to 316 degrees, each about 1.3 pixels on from the last, merge into
                // an open ring. The arrowhead drawn next sits in the gap on its right.
                const double r = a * kPi / 180;
                sp.disc(90 + 18 * std::cos(r), 60 + 18 * std::sin(r), 4, Rgb{230, 70, 60});
            }
            sp.triangle(108, 48, 118, 66, 98, 66, Rgb{230, 70, 60});
        } else {
            sp.triangle(80, 42, 80, 78, 110, 60, Rgb{60, 180, 70});
        }
        if (!sp.save(y / ("speaker" + std::to_string(k) + ".png"), error)) return false;
    }

    Canvas sparkle(32, 32);
    // White, so that the colours in the particle settings can tint it.
    sparkle.star(16, 17, 15, 6, Rgb{255, 255, 255});
    if (!sparkle.save(root / "particles/star-particle.png", error)) return false;
    // The variances are a third of their values and the final size a quarter of the first: a life
    // of 1.2 varies by 0.4, and a size of 26 shrinks to 6.5. Both effects thus keep the same
    // character when their main numbers change.
    auto particles = [](int count, double life, double speed, double gravity, double size) {
        engine::ValueMap p;
        p["maxParticles"] = count;
        p["duration"] = -1;
        p["emitterType"] = 0;
        p["positionType"] = 0;
        p["particleLifespan"] = life;
        p["particleLifespanVariance"] = life / 3;
        // 90 degrees give or take 180 covers the full circle, so particles fly out in all
        // directions.
        p["angle"] = 90;
        p["angleVariance"] = 180;
        p["speed"] = speed;
        p["speedVariance"] = speed / 3;
        p["gravityx"] = 0;
        p["gravityy"] = gravity;
        p["startParticleSize"] = size;
        p["startParticleSizeVariance"] = size / 3;
        p["finishParticleSize"] = size / 4;
        p["rotationEnd"] = 180;
        p["rotationEndVariance"] = 90;
        p["startColorRed"] = 1.0;
        p["startColorGreen"] = 0.9;
        p["startColorBlue"] = 0.3;
        p["startColorAlpha"] = 1.0;
        p["finishColorRed"] = 1.0;
        p["finishColorGreen"] = 1.0;
        p["finishColorBlue"] = 0.8;
        p["finishColorAlpha"] = 0.0;
        p["blendFuncSource"] = 1;
        p["blendFuncDestination"] = 771;
        // A bare name, as the sparkle was saved into the same folder as both plists.
        p["textureFileName"] = "star-particle.png";
        return p;
    };
    // The first effect has many fast particles pulled by gravity, the second fewer, slower ones
    // with no gravity.
    return drawing::writePlist(root / "particles/starRainRadial.plist", particles(80, 1.2, 260, -400, 26), error) &&
           drawing::writePlist(root / "particles/starNew.plist", particles(30, 0.6, 120, 0, 34), error);
}

// ---- animations -------------------------------------------------------------------------------

zirwriter::RGBA rgba(Rgb c) { return zirwriter::RGBA(c.r, c.g, c.b, 255); }

bool writeAnimations(const stdfs::path& root, std::string& error) {
    // The band on the concert stage, each member in the colours it runs in (body, then hat).
    struct Look {
        // Also the name of the file written to zir/band, so a change here renames the file.
        const char* name;
        Rgb body, accent;
    };
    const Look looks[] = {{"voice", {150, 70, 200}, {215, 170, 240}}, {"guitar", {245, 140, 30}, {255, 210, 40}},
                          {"bass", {50, 110, 220}, {160, 200, 250}},  {"drums", {220, 50, 60}, {250, 170, 170}},
                          {"sax", {30, 170, 160}, {170, 235, 225}},   {"keys", {90, 190, 60}, {200, 240, 170}}};
    for (const Look& l : looks) {
        // New options for each member, so that nothing carries over from the one before.
        zirwriter::BandMemberOptions o;
        o.body = rgba(l.body);
        o.accent = rgba(l.accent);
        if (!drawing::saveAnimation(root / ("zir/band/" + std::string(l.name) + ".zir"), zirwriter::bandMember(o), error))
            return false;
    }
    // The concert's fans seen from behind, in four colour palettes "0" to "3".
    const Rgb shirts[3] = {{200, 60, 60}, {60, 110, 200}, {230, 170, 40}};
    for (int k = 0; k < 3; ++k) {
        zirwriter::BandMemberOptions o;
        o.size = 96;
        o.body = rgba(shirts[k]);
        o.accent = zirwriter::RGBA(60, 40, 20, 255);
        o.framesPerPhase = 6;
        o.fps = 12;
        zirwriter::Animation a = zirwriter::bandMember(o);
        // Drops the palettes that bandMember() supplied, so the file holds just the four added
        // below, and palette "0" comes first.
        a.palettes.clear();
        // Palette 0 keeps the fan's own shirt; 1 to 3 are the same in all three files, so there
        // those fans differ in drawing order alone, not in colour.
        const Rgb paletteShirts[4] = {shirts[k], {90, 180, 90}, {180, 80, 200}, {240, 240, 240}};
        const Rgb paletteHair[4] = {{60, 40, 20}, {230, 190, 80}, {20, 20, 20}, {170, 70, 30}};
        // Seen from behind: the hat, the eye and its pupil all take the hair's colour.
        for (int p = 0; p < 4; ++p)
            a.palettes.push_back({std::to_string(p),
                                  {rgba(paletteShirts[p]), rgba(paletteHair[p]), rgba(paletteHair[p]), rgba(paletteHair[p]),
                                   zirwriter::RGBA(0, 0, 0, 96)}});
        // The files count from 1, as those in runner/fans do, while the palette names inside count
        // from 0.
        if (!drawing::saveAnimation(root / ("zir/fans/fans-back" + std::to_string(k + 1) + ".zir"), a, error)) return false;
    }
    // The tutorial's genie.
    zirwriter::BandMemberOptions genie;
    // The genie is the band member figure again, with its own size, colours and speed; settings
    // not named here stay at the defaults of BandMemberOptions.
    genie.size = 200;
    genie.body = zirwriter::RGBA(150, 60, 200, 255);
    genie.accent = zirwriter::RGBA(240, 190, 40, 255);
    genie.fps = 20;
    return drawing::saveAnimation(root / "zir/genie-window.zir", zirwriter::bandMember(genie), error);
}

}  // namespace

bool writeRunnerStageContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    // Landscapes, overlays, concert, animations: a failure skips the writers after it, and what is
    // already on disk isn't removed. The fixed seeds make it possible to run the whole job again
    // over a partial result.
    return writeLandscapes(root, error) && writeOverlayPictures(root, error) && writeConcertPictures(root, error) &&
           writeAnimations(root, error);
}

}  // namespace democontent
