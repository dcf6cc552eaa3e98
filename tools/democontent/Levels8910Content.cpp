/*
 * Draws, animates and synthesises the content of levels 8, 9 and 10 and writes it below a root
 * folder. Each level has a writer that saves its level file, then its pictures, its animations and
 * its sounds, and stops at the first failure. Pictures are painted pixel by pixel with y downward,
 * while animations are described as convex shapes with y upward plus a pose function, which one
 * builder turns into polygons, colours and matrices. Loops take length, tempo and chords from the
 * level's track grid, so they stay in step with its tracks. Noise and scatter come from fixed
 * formulas, so they repeat exactly on each run.
 */
#include "Levels8910Content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BandLevelContent.h"
#include "Drawing.h"
#include "Sounds.h"
#include "engine/Value.h"
#include "zirwriter/ZirWriter.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kScreenW = 1366;
constexpr int kScreenH = 768;

using drawing::Picture;
using drawing::Rgb;
using zirwriter::RGBA;

// ---- pictures -------------------------------------------------------------------------------------
// Picture coordinates: pixels from the top left, y downward.

struct Pt {
    float x, y;
};

void ellipse(Picture& p, float cx, float cy, float rx, float ry, Rgb c, unsigned char a = 255) {
    for (int y = int(cy - ry); y <= int(cy + ry) + 1; ++y)
        for (int x = int(cx - rx); x <= int(cx + rx) + 1; ++x) {
            // Tests the pixel's centre, hence the half. Both radii must be above zero because they
            // divide here.
            const float u = (x + 0.5f - cx) / rx, v = (y + 0.5f - cy) / ry;
            if (u * u + v * v <= 1) p.set(x, y, c, a);
        }
}

// A soft round glow: `peak` alpha in the middle, falling to nothing at the rim.
void glow(Picture& p, float cx, float cy, float rx, float ry, Rgb c, float peak) {
    for (int y = int(cy - ry); y <= int(cy + ry) + 1; ++y)
        for (int x = int(cx - rx); x <= int(cx + rx) + 1; ++x) {
            const float u = (x + 0.5f - cx) / rx, v = (y + 0.5f - cy) / ry;
            const float d = std::sqrt(u * u + v * v);
            // The square makes the light fall off quickly: at half the radius a peak of 190 gives
            // an alpha of 48. The half rounds to the nearest value, and `peak` may be at most 255
            // to fit the byte.
            if (d < 1) p.set(x, y, c, static_cast<unsigned char>(peak * (1 - d) * (1 - d) + 0.5f));
        }
}

// Fills the polygon `points` (any simple outline) by the even-odd rule.
void polygon(Picture& p, const std::vector<Pt>& points, Rgb c, unsigned char a = 255) {
    // The box starts inside out, so an empty list runs neither pixel loop and never reaches the
    // size() - 1 below.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Pt& q : points) {
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    for (int y = int(y0); y <= int(y1); ++y)
        for (int x = int(x0); x <= int(x1); ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            bool inside = false;
            // j trails i by one and starts at the last point, which adds the edge that closes the
            // outline.
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                const Pt& a1 = points[i];
                const Pt& b1 = points[j];
                // An edge counts only when its ends lie on different sides of the pixel's height.
                // That skips level edges, so the division never meets a zero, and a corner shared
                // by two edges is not counted twice.
                if ((a1.y > py) != (b1.y > py) && px < (b1.x - a1.x) * (py - a1.y) / (b1.y - a1.y) + a1.x)
                    inside = !inside;
            }
            if (inside) p.set(x, y, c, a);
        }
}

// A line of `width` pixels from `a` to `b`.
void line(Picture& p, Pt a, Pt b, float width, Rgb c) {
    const float x0 = std::min(a.x, b.x) - width, x1 = std::max(a.x, b.x) + width;
    const float y0 = std::min(a.y, b.y) - width, y1 = std::max(a.y, b.y) + width;
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    for (int y = int(y0); y <= int(y1); ++y)
        for (int x = int(x0); x <= int(x1); ++x) {
            const float px = x + 0.5f - a.x, py = y + 0.5f - a.y;
            // Position of the nearest point along the line, 0 at `a` and 1 at `b`. Clamping it
            // rounds off the ends, and a line of no length becomes a dot instead of dividing by
            // zero.
            const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
            const float ex = px - t * dx, ey = py - t * dy;
            if (ex * ex + ey * ey <= width * width / 4) p.set(x, y, c);
        }
}

// A filled rectangle with a darker rim of `rim` pixels.
void panel(Picture& p, int x0, int y0, int x1, int y1, Rgb fill, Rgb edge, int rim) {
    // The whole area gets the edge colour first and the smaller fill goes over it, so the order
    // matters.
    p.rect(x0, y0, x1, y1, edge);
    p.rect(x0 + rim, y0 + rim, x1 - rim, y1 - rim, fill);
}

// A full-screen picture's row of a design height (origin bottom left).
int row(float designY) {
    // Height 0 is row 767 and height 767 is row 0. Greater heights give smaller rows, so the top
    // of a rectangle takes the greater height: the tiles between 470 and 250 fill rows 297 to 516.
    return int(kScreenH - 1 - designY);
}

// ---- animations -----------------------------------------------------------------------------------
// Animations are drawn from convex shapes in canvas pixels (origin bottom left), each carried by a
// moving part whose pose is given per frame.

struct Shape {
    std::vector<Pt> outline;  // convex, in order around
    RGBA colour;
    // Number of the moving part that carries the shape; shapes with the same number move together.
    int part = 0;
};

Shape box(float x, float y, float w, float h, RGBA c, int part = 0) {
    // The corners run once around the box, as the strip order in build() needs.
    return {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, c, part};
}

Shape oval(float cx, float cy, float rx, float ry, RGBA c, int part = 0) {
    Shape s{{}, c, part};
    // An oval is approximated by a polygon of this many corners.
    const int n = 28;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        s.outline.push_back({float(cx + rx * std::cos(a)), float(cy + ry * std::sin(a))});
    }
    return s;
}

Shape poly(std::vector<Pt> outline, RGBA c, int part = 0) {
    return {std::move(outline), c, part};
}

// Where a part is in one frame: moved by (dx, dy), turned by `angle` degrees counter-clockwise and
// scaled about its pivot; hidden parts are not drawn.
struct Pose {
    // The defaults leave a part where it was drawn, so a pose function only has to set what moves.
    float dx = 0, dy = 0, angle = 0, sx = 1, sy = 1;
    Pt pivot{0, 0};
    bool visible = true;
};

struct Toy {
    uint16_t width = 100, height = 100;
    int frames = 12;
    uint16_t fps = 24;
    std::vector<Shape> shapes;  // later shapes are drawn over earlier ones
    // Called once for each frame and each part number from 0 to the highest in use, even a number
    // that no shape has. It may be left empty for a toy that stands still.
    std::function<Pose(int part, int frame)> pose;
    std::vector<zirwriter::NamedRanges> sequences;
};

// Shape k gets its own polygon and its own palette entry, both with index k. Matrices are stored
// frame by frame with one for each part, and a first pass fills them while a second builds the
// frames that refer to them. The indexes depend on that order, so nothing may be skipped in the
// first pass.
zirwriter::Animation build(const Toy& toy) {
    zirwriter::Animation a;
    a.canvasWidth = toy.width;
    a.canvasHeight = toy.height;
    a.boxWidth = toy.width;
    a.boxHeight = toy.height;
    a.fps = toy.fps;
    // Vertices are in twentieths of a pixel with y downward.
    const float h = float(toy.height);
    // Turns the picture upside down and rounds to whole twentieths: in a canvas 150 high, (75,
    // 138) becomes (1500, 240). The 16 bit result holds coordinates up to about 1638 pixels.
    auto at = [h](float x, float y) {
        return zirwriter::sVec2{int16_t(std::lround(x * 20)), int16_t(std::lround((h - y) * 20))};
    };
    int parts = 1;
    for (const Shape& s : toy.shapes) {
        a.palette.push_back(s.colour);
        // Strip order of a convex outline: first, second, last, third, second last ...
        std::vector<zirwriter::sVec2> strip{at(s.outline[0].x, s.outline[0].y)};
        size_t lo = 1, hi = s.outline.size() - 1;
        // Takes points in turn from the front and the back until the two meet. A box with corners
        // 0, 1, 2, 3 becomes 0, 1, 3, 2, whose two triangles fill it. A shape with a dent would be
        // filled wrongly, so such shapes must be split beforehand.
        for (bool low = true; lo <= hi; low = !low) {
            const Pt& q = low ? s.outline[lo++] : s.outline[hi--];
            strip.push_back(at(q.x, q.y));
        }
        a.polygons.push_back(strip);
        // Part numbers count from 0, so the number of parts is the highest one plus one.
        parts = std::max(parts, s.part + 1);
    }
    // Remembers the visibility from the first pass, so the pose function is not called again in
    // the second.
    std::vector<std::vector<bool>> shown(size_t(toy.frames), std::vector<bool>(size_t(parts), true));
    for (int f = 0; f < toy.frames; ++f)
        for (int p = 0; p < parts; ++p) {
            const Pose q = toy.pose ? toy.pose(p, f) : Pose();
            shown[size_t(f)][size_t(p)] = q.visible;
            // The pivot goes through the same flip and scale as the vertices, otherwise parts
            // would turn about the wrong point.
            const float px = q.pivot.x * 20, py = (h - q.pivot.y) * 20;
            // Reads from right to left: bring the pivot to the origin, scale, turn, then move back
            // with the frame's offset added. The vertical offset and the angle change sign because
            // y points down here but up in the pose. Hidden parts get a matrix too, which keeps
            // the index formula below valid.
            a.matrices.push_back(ZIR::translate(q.dx * 20 + px, -q.dy * 20 + py, 0) *
                                 ZIR::rotate(-q.angle, ZIR::vec3(0, 0, 1)) * ZIR::scale(q.sx, q.sy, 1) *
                                 ZIR::translate(-px, -py, 0));
        }
    for (int f = 0; f < toy.frames; ++f) {
        std::vector<zirwriter::Layer> layers;
        for (size_t k = 0; k < toy.shapes.size(); ++k) {
            const int part = toy.shapes[k].part;
            if (!shown[size_t(f)][size_t(part)]) continue;
            // The matrix index follows the order of the first pass: with 3 parts, part 1 of frame
            // 4 uses matrix 13.
            layers.push_back(zirwriter::Layer::render(zirwriter::RenderProgram(uint16_t(100 + 10 * k))
                                                          .matrix(uint16_t(f * parts + part))
                                                          .color(uint16_t(k))
                                                          .polygon(uint16_t(k))));
        }
        // A frame is added even when each of its parts is hidden, so frame numbers in the
        // sequences stay right.
        a.frames.push_back(zirwriter::Layer::group(std::move(layers)));
    }
    a.sequences = toy.sequences;
    return a;
}

bool saveToy(const stdfs::path& path, const Toy& toy, std::string& error) {
    return drawing::saveAnimation(path, build(toy), error);
}

// A smooth 0 -> 1 -> 0 over the frames of a range.
float hump(int frame, int first, int last) {
    // Outside the range the result is 0, and a range of one frame or less returns here before it
    // can divide by zero.
    if (frame < first || frame > last || last <= first) return 0;
    return float(std::sin(kPi * (frame - first) / (last - first)));
}

float wave(int frame, int frames, double cycles = 1, double phase = 0) {
    // A whole number of cycles makes frame `frames` equal to frame 0, so the animation loops
    // without a jump.
    return float(std::sin(2 * kPi * cycles * frame / frames + phase));
}

const RGBA kBlack(30, 30, 35, 255);
const RGBA kWhite(250, 250, 250, 255);
const RGBA kVazuraPink(240, 90, 160, 255);

// Vazura's head and eyes around (cx, cy) on `part`: a pink round face, white eyes, dark pupils.
void addVazura(std::vector<Shape>& shapes, float cx, float cy, float r, int part) {
    // Later ovals cover earlier ones, so the face comes first and the pupils follow the whites.
    // Sizes and offsets are multiples of r, which lets the head be drawn at any scale.
    shapes.push_back(oval(cx, cy, r, r * 1.1f, kVazuraPink, part));
    shapes.push_back(oval(cx, cy + r * 1.05f, r * 0.25f, r * 0.25f, RGBA(255, 200, 60, 255), part));
    for (float side : {-0.4f, 0.4f}) {
        shapes.push_back(oval(cx + side * r, cy + 0.2f * r, 0.26f * r, 0.3f * r, kWhite, part));
        shapes.push_back(oval(cx + side * r, cy + 0.15f * r, 0.12f * r, 0.15f * r, kBlack, part));
    }
    shapes.push_back(oval(cx, cy - 0.45f * r, 0.3f * r, 0.15f * r, RGBA(120, 20, 60, 255), part));
}

// ---- sounds ---------------------------------------------------------------------------------------

constexpr int kRate = sounds::kRate;

double noteHz(double semitonesFromA4) {
    // Twelve semitones double the pitch: 12 gives 880 Hz and -12 gives 220 Hz.
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

std::vector<float> silence(double seconds) {
    return std::vector<float>(size_t(seconds * kRate), 0.0f);
}

// Adds one note of `hz` at `start` seconds into `s`, shaped by `kind`.
enum class Voice { Bell, Pluck, Wood, Breath, Square };
void note(std::vector<float>& s, double start, double seconds, double hz, Voice kind, float gain) {
    const size_t from = size_t(start * kRate);
    // Cuts the note at the end of the buffer; a note that starts beyond the end adds nothing.
    const size_t to = std::min(s.size(), from + size_t(seconds * kRate));
    // Seeding the noise from the pitch makes a given note sound the same each time.
    uint32_t noise = uint32_t(hz * 1000);
    for (size_t i = from; i < to; ++i) {
        const double t = double(i - from) / kRate;
        // Rises to full level in 1/300 s, which avoids a click at the start of the note.
        const double attack = std::min(1.0, t * 300);
        double v = 0;
        switch (kind) {
            case Voice::Bell:
                // The second tone at 2.76 times the pitch is not a whole multiple, which gives the
                // metallic ring.
                v = (std::sin(2 * kPi * hz * t) + 0.4 * std::sin(2 * kPi * hz * 2.76 * t)) * std::exp(-t * 5);
                break;
            case Voice::Pluck:
                // A softer octave on top and a faster decay than the bell make a short string-like
                // note.
                v = (std::sin(2 * kPi * hz * t) + 0.5 * std::sin(4 * kPi * hz * t)) * std::exp(-t * 9);
                break;
            // The braces are needed: without them the later case labels would jump past the
            // initialisation of n.
            case Voice::Wood: {
                // A simple random sequence that relies on unsigned wrap-around. Its upper 24 bits
                // are then scaled to the range -1 to 1.
                noise = noise * 1664525u + 1013904223u;
                const double n = double(noise >> 8) / 8388608.0 - 1.0;
                // The noise carries both decays, 60 and 28, so it is gone long before the tone and
                // is heard as a knock.
                v = (std::sin(2 * kPi * hz * t) * 0.8 + 0.4 * n * std::exp(-t * 60)) * std::exp(-t * 28);
                break;
            }
            case Voice::Breath: {
                noise = noise * 1664525u + 1013904223u;
                const double n = double(noise >> 8) / 8388608.0 - 1.0;
                // Swells over 1/12 s and then fades slowly, unlike the struck voices.
                const double swell = std::min(1.0, t * 12) * std::exp(-t * 2.5);
                v = (std::sin(2 * kPi * hz * t) + 0.08 * n) * swell;
                break;
            }
            case Voice::Square:
                v = (std::fmod(hz * t, 1.0) < 0.5 ? 0.5 : -0.5) * std::exp(-t * 6);
                break;
        }
        // Adds to what is there, so overlapping notes mix. The sum may exceed 1, which is why
        // callers normalise afterwards.
        s[i] += float(gain * attack * v);
    }
}

void normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    // A silent buffer is left alone, since scaling it would divide by zero.
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

// A loop as long as level `level`'s tracks, on their grid: one step per `stepBeats` beats, each
// step naming a tone of the chord playing then (0 to 2, +3 an octave up) or -1 for a rest.
std::vector<float> levelLoop(int level, double stepBeats, const std::vector<int>& steps, int octave,
                             Voice kind) {
    const sounds::TrackGrid grid = sounds::trackGrid(level);
    std::vector<float> s = silence(grid.seconds);
    // Beats to seconds: half a beat at 120 beats a minute would be 0.25 s.
    const double step = stepBeats * 60.0 / grid.bpm;
    // Each start is computed from k and not by adding up steps, so rounding errors do not pile up
    // and the loop stays on the beat.
    for (size_t k = 0; step * double(k) < grid.seconds; ++k) {
        // The pattern repeats until the loop is full, so `steps` must not be empty.
        const int tone = steps[k % steps.size()];
        // A rest must leave before the lookup below, where -1 % 3 is negative and no valid index.
        if (tone < 0) continue;
        const double at = step * double(k);
        const std::array<int, 3> chord = sounds::chordAt(level, at);
        // The remainder picks the chord tone and the quotient the octave: step 4 is chord tone 1
        // raised by 12 semitones. An `octave` of -2 lowers the whole line by 24.
        const double hz = noteHz(grid.root + chord[size_t(tone % 3)] + 12 * (octave + tone / 3));
        // Notes ring for 1.8 steps and so overlap the next one, but the last ones are cut at the
        // loop's end to keep its length exact.
        note(s, at, std::min(step * 1.8, grid.seconds - at), hz, kind, 1.0f);
    }
    normalise(s, 0.6f);
    return s;
}

// A short sound: notes of `semitones` (from A4) one after another, `gap` seconds apart.
std::vector<float> jingle(const std::vector<double>& semitones, double gap, double seconds, Voice kind) {
    // Leaves room for the last note to ring for its full `seconds`; a single note with no gap
    // gives a buffer of just that length.
    std::vector<float> s = silence(gap * double(semitones.size()) + seconds);
    for (size_t i = 0; i < semitones.size(); ++i)
        note(s, gap * double(i), seconds, noteHz(semitones[i]), kind, 1.0f);
    normalise(s, 0.7f);
    return s;
}

// A pitch sweep from `from` to `to` Hz with a little breath in it (whooshes, whistles, slides).
std::vector<float> sweep(double seconds, double from, double to, double breath) {
    std::vector<float> s = silence(seconds);
    double phase = 0;
    uint32_t noise = 12345;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        // The phase is summed because the pitch moves during the sound, which keeps the wave
        // continuous.
        phase += 2 * kPi * (from + (to - from) * t / seconds) / kRate;
        noise = noise * 1664525u + 1013904223u;
        const double n = double(noise >> 8) / 8388608.0 - 1.0;
        // Fades in over 25 ms and out over the last 50 ms, so neither end clicks.
        const double env = std::min(1.0, t * 40) * std::min(1.0, (seconds - t) * 20);
        // `breath` mixes tone and noise: 0 is a pure tone, 1 is noise alone.
        s[i] = float((std::sin(phase) * (1 - breath) + n * breath) * env);
    }
    normalise(s, 0.6f);
    return s;
}

struct SoundFile {
    // Relative to the content root; writeSounds() joins the two.
    std::string path;
    std::vector<float> samples;
};

bool writeSounds(const stdfs::path& root, const std::vector<SoundFile>& files, std::string& error) {
    for (const SoundFile& f : files)
        if (!sounds::writeSound((root / f.path).string(), f.samples, error)) return false;
    return true;
}

// ---- level files ----------------------------------------------------------------------------------

struct Member {
    const char* name;
    const char* track;
    double x, y;
    int priority;
};

// A level file: its backgrounds (file, x, y, z-order) and its members.
engine::ValueMap levelFile(const std::string& name, const std::vector<engine::Value>& backgrounds,
                           const std::vector<Member>& members) {
    engine::ValueMap d;
    d["name"] = name;
    d["backingTrackVolume"] = 0.8;
    d["background"] = engine::Value(engine::ValueVector(backgrounds.begin(), backgrounds.end()));
    engine::ValueMap bugs;
    // Members are stored under their names, so of two members with the same name the later one
    // would win.
    for (const Member& m : members) bugs[m.name] = memberEntry(m.track, m.x, m.y, m.priority);
    d["bugs"] = engine::Value(std::move(bugs));
    return d;
}

// Every one of the three levels has the same band: the singer "voice" (keys), the drummer
// "bandmember" (drums) and "singer" on the level's own bass line.
std::vector<Member> band(double y, double xVoice, double xDrums, double xBass) {
    // The three stand at one height and differ in x; their priorities rise from 20 to 22 in this
    // order.
    return {{"voice", "keys", xVoice, y, 20},
            {"bandmember", "drums", xDrums, y, 21},
            {"singer", "bass", xBass, y, 22}};
}

// The bass line of a level: the chord's root on every beat, two octaves down, plucked.
std::vector<float> bassTrack(int level) {
    // One step per beat: the first, second and fourth beat of the pattern play chord tone 0 and
    // the third plays tone 2. The octave of -2 puts them 24 semitones down.
    return levelLoop(level, 1.0, {0, 0, 2, 0}, -2, Voice::Pluck);
}

bool writeLevelFile(const stdfs::path& root, int level, const engine::ValueMap& file, std::string& error) {
    return drawing::writePlist(root / ("plists/Level" + std::to_string(level) + ".plist"), file, error);
}

// ---- level 8: the kitchen -------------------------------------------------------------------------

bool writeKitchenPictures(const stdfs::path& dir, std::string& error) {
    // The wall with its tiles, the bottle's shelf and the mask's nail.
    Picture wall(kScreenW, kScreenH);
    wall.rect(0, 0, kScreenW, kScreenH, {250, 232, 170});
    for (int y = row(470); y < row(250); ++y)
        for (int x = 0; x < kScreenW; ++x) {
            // Three of each 60 pixels are grout. Subtracting the first row makes the pattern start
            // with a grout line at the upper edge of the tiles, wherever that edge is placed.
            const bool grout = (x % 60) < 3 || ((y - row(470)) % 60) < 3;
            wall.set(x, y, grout ? Rgb{170, 200, 215} : Rgb{245, 250, 252});
        }
    wall.rect(0, row(250), kScreenW, kScreenH, {150, 100, 60});
    // The shelf covers rows 411 to 425; the brackets below start at that lower edge.
    panel(wall, 940, row(356), 1130, row(342), {160, 105, 60}, {110, 70, 40}, 2);
    for (int x : {960, 1100})
        polygon(wall,
                {{float(x), float(row(342))}, {float(x + 14), float(row(342))}, {float(x), float(row(306))}},
                {110, 70, 40});
    ellipse(wall, 867, row(720), 4, 4, {90, 90, 90});
    line(wall, {867, float(row(720))}, {840, float(row(700))}, 2, {120, 110, 100});
    line(wall, {867, float(row(720))}, {894, float(row(700))}, 2, {120, 110, 100});

    // The window: a white frame round a bright sky with the sun and a cloud.
    Picture window(340, 330);
    window.rect(0, 0, 340, 330, {245, 245, 240});
    for (int y = 16; y < 314; ++y)
        for (int x = 16; x < 324; ++x) {
            // Runs from 0 at the top of the glass to almost 1 at the bottom, so the sky pales from
            // (120, 190) to about (210, 240) in red and green and stays within a byte.
            const float f = float(y - 16) / 298.0f;
            window.set(
                x, y,
                {static_cast<unsigned char>(120 + 90 * f), static_cast<unsigned char>(190 + 50 * f), 250});
        }
    ellipse(window, 270, 70, 34, 34, {255, 215, 60});
    for (Pt c : {Pt{90, 80}, Pt{120, 70}, Pt{150, 82}}) ellipse(window, c.x, c.y, 30, 20, {255, 255, 255});

    // The curtain: red folds with a scalloped hem, long enough to cover the window.
    Picture curtain(380, 640);
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 380; ++x) {
            const float fold = float(0.5 + 0.5 * std::sin(x * 2 * kPi / 45));
            // The hem hangs between rows 616 and 628 in arcs 45 pixels wide, the same width as one
            // fold above. Pixels below it are left unpainted.
            const float hem = 628 - 12 * float(std::fabs(std::sin(x * kPi / 45)));
            if (float(y) > hem) continue;
            curtain.set(
                x, y,
                {static_cast<unsigned char>(150 + 70 * fold), static_cast<unsigned char>(25 + 20 * fold),
                 static_cast<unsigned char>(40 + 20 * fold)});
        }
    curtain.rect(0, 0, 380, 14, {200, 160, 50});

    // The counter ("toast.png"): a worktop over cupboards, and a slice of toast on a plate.
    Picture counter(kScreenW, 290);
    counter.rect(0, 40, kScreenW, 62, {215, 165, 105});
    counter.rect(0, 62, kScreenW, 290, {175, 115, 65});
    // Draws a cupboard only where it fits whole: the last starts at 940, since one at 1170 would
    // end at 1370, beyond the 1366 pixels of the picture.
    for (int x = 20; x + 200 < kScreenW; x += 230) {
        panel(counter, x, 80, x + 200, 280, {190, 130, 78}, {140, 90, 50}, 5);
        ellipse(counter, float(x + 185), 180, 7, 7, {230, 200, 90});
    }
    ellipse(counter, 790, 36, 70, 10, {240, 240, 245});
    // The crust is drawn first and the smaller, lighter slice over it leaves a brown rim.
    polygon(counter, {{755, 32}, {825, 32}, {830, 6}, {790, 0}, {750, 6}}, {205, 140, 60});
    polygon(counter, {{762, 29}, {818, 29}, {821, 10}, {790, 5}, {759, 10}}, {240, 205, 130});

    // The mask on the wall: purple with gold, its eye holes open.
    Picture mask(130, 100);
    polygon(
        mask,
        {{5, 30}, {40, 10}, {65, 22}, {90, 10}, {125, 30}, {115, 70}, {80, 85}, {65, 75}, {50, 85}, {15, 70}},
        {130, 50, 170});
    // Zero alpha marks the eye holes, so this has to follow the face that would otherwise fill
    // them.
    for (float ex : {40.0f, 90.0f}) ellipse(mask, ex, 45, 16, 11, {0, 0, 0}, 0);
    for (int i = 0; i < 9; ++i)
        ellipse(mask, 15 + 12.5f * float(i), 28 + 6 * float(std::sin(i)), 3.5f, 3.5f, {250, 200, 60});

    // Only the wall, window and counter are listed as backgrounds in writeKitchen(); the curtain
    // and the mask are saved as separate pictures.
    return wall.save(dir / "kitchen.png", error) && window.save(dir / "window.png", error) &&
           curtain.save(dir / "curtain.png", error) && counter.save(dir / "toast.png", error) &&
           mask.save(dir / "maska.png", error);
}

bool writeKitchenAnimations(const stdfs::path& dir, std::string& error) {
    // The mortar: a stone bowl with a pestle that pounds.
    Toy mortar;
    mortar.width = 150, mortar.height = 150, mortar.frames = 16;
    // The pestle comes first in the list so that the bowl and its dark opening cover its lower
    // end.
    mortar.shapes = {
        box(62, 60, 26, 78, RGBA(150, 100, 60, 255), 1),
        oval(75, 138, 16, 10, RGBA(175, 125, 75, 255), 1),
        box(50, 8, 50, 14, RGBA(100, 100, 110, 255)),
        poly({{22, 18}, {128, 18}, {142, 80}, {8, 80}}, RGBA(150, 150, 165, 255)),
        oval(75, 80, 67, 11, RGBA(190, 190, 200, 255)),
        oval(75, 80, 55, 7, RGBA(90, 90, 100, 255)),
    };
    mortar.pose = [](int part, int f) {
        Pose p;
        if (part == 1) {
            // Rises smoothly from 0 to 28 pixels at frame 8 and sinks back by frame 16, where the
            // loop restarts.
            p.dy = 28 * (0.5f - 0.5f * float(std::cos(2 * kPi * f / 16)));
            p.angle = 8 * wave(f, 16);
            p.pivot = {75, 70};
        }
        return p;
    };

    // The toaster on the worktop: a silver box out of which Vazura pops and sinks back.
    Toy toaster;
    toaster.width = 140, toaster.height = 220, toaster.frames = 24;
    // Added before the toaster's body, which then hides the head while it is down.
    addVazura(toaster.shapes, 70, 150, 28, 1);
    for (const Shape& s :
         {box(8, 38, 124, 104, RGBA(120, 125, 135, 255)), box(12, 42, 116, 96, RGBA(205, 210, 220, 255)),
          box(30, 126, 80, 8, RGBA(60, 60, 70, 255)), box(128, 75, 10, 26, RGBA(40, 40, 45, 255)),
          oval(40, 75, 10, 10, RGBA(230, 80, 60, 255)), box(20, 32, 20, 6, kBlack),
          box(100, 32, 20, 6, kBlack)})
        toaster.shapes.push_back(s);
    toaster.pose = [](int part, int f) {
        Pose p;
        if (part == 1) {
            // Cutting the enlarged curve at 1 holds the head fully out, at +25, from frame 5 to
            // 18. At frames 0 and 23 it sits 80 pixels down, with its centre at height 70, behind
            // the box that spans 38 to 142.
            p.dy = -80 + 105 * std::min(1.0f, hump(f, 0, 23) * 1.6f);
            p.angle = 10 * wave(f, 24, 2);
            p.pivot = {70, 140};
        }
        return p;
    };

    // The bottle: green glass that sways and blows a note.
    Toy bottle;
    bottle.width = 90, bottle.height = 200, bottle.frames = 16;
    bottle.shapes = {
        box(25, 10, 40, 92, RGBA(50, 160, 90, 255)),
        oval(45, 102, 20, 14, RGBA(50, 160, 90, 255)),
        box(37, 104, 16, 40, RGBA(60, 175, 100, 255)),
        box(35, 142, 20, 9, RGBA(210, 50, 50, 255)),
        box(27, 38, 36, 26, RGBA(245, 235, 195, 255)),
        box(30, 14, 6, 80, RGBA(150, 230, 170, 255)),
        oval(58, 165, 7, 5, kBlack, 1),
        box(63, 165, 2, 18, kBlack, 1),
    };
    bottle.pose = [](int part, int f) {
        Pose p;
        if (part == 0) {
            p.angle = 6 * wave(f, 16);
            p.pivot = {45, 10};
        } else {
            // The note climbs and shrinks towards half size, then starts again from the bottle's
            // mouth at frame 0; it does not glide back.
            p.dy = 20 * float(f) / 16;
            p.sx = p.sy = 1 - 0.5f * float(f) / 16;
            p.pivot = {60, 170};
        }
        return p;
    };
    if (!saveToy(dir / "hmozdir.zir", mortar, error) || !saveToy(dir / "toaster.zir", toaster, error) ||
        !saveToy(dir / "bottle.zir", bottle, error))
        return false;

    // The three dancing masks on sticks, each its own colour and face.
    const RGBA faces[] = {RGBA(250, 210, 40, 255), RGBA(80, 170, 240, 255), RGBA(120, 210, 70, 255)};
    for (int i = 0; i < 3; ++i) {
        Toy dancer;
        dancer.width = 110, dancer.height = 160, dancer.frames = 16;
        // Neither shape names a part, so stick, face and features all belong to part 0 and swing
        // as one piece.
        dancer.shapes = {box(52, 0, 6, 80, RGBA(140, 90, 50, 255)), oval(55, 112, 44, 38, faces[i])};
        if (i == 0) {
            for (float x : {30.0f, 55.0f, 80.0f})
                dancer.shapes.push_back(oval(x, 150, 9, 10, RGBA(230, 50, 50, 255)));
            dancer.shapes.push_back(poly({{38, 96}, {72, 96}, {55, 84}}, RGBA(150, 30, 30, 255)));
        } else if (i == 1) {
            for (float x : {28.0f, 82.0f})
                dancer.shapes.push_back(oval(x, 100, 8, 6, RGBA(250, 140, 180, 255)));
            dancer.shapes.push_back(oval(55, 92, 9, 9, RGBA(40, 40, 90, 255)));
        } else {
            dancer.shapes.push_back(poly({{18, 132}, {30, 146}, {12, 158}}, RGBA(250, 140, 30, 255)));
            dancer.shapes.push_back(poly({{92, 132}, {98, 158}, {80, 146}}, RGBA(250, 140, 30, 255)));
            dancer.shapes.push_back(box(38, 88, 34, 7, RGBA(40, 90, 30, 255)));
        }
        for (float x : {38.0f, 72.0f}) dancer.shapes.push_back(oval(x, 118, 9, 7, kBlack));
        // About a third of a full turn in radians, so the three masks swing out of step with each
        // other.
        const double phase = i * 2.1;
        // The phase is captured by value because the function is kept inside the toy and called
        // later by build().
        dancer.pose = [phase](int, int f) {
            Pose p;
            p.angle = 15 * wave(f, 16, 1, phase);
            // Uses the same phase as the tilt, so a mask is highest when it leans furthest to
            // either side and touches down upright.
            p.dy = 8 * std::fabs(wave(f, 16, 1, phase));
            p.pivot = {55, 0};
            return p;
        };
        if (!saveToy(dir / ("mask" + std::to_string(i) + ".zir"), dancer, error)) return false;
    }
    return true;
}

bool writeKitchen(const stdfs::path& root, std::string& error) {
    const int level = 8;
    // The counter's y of -239 is half its height less half the screen's, 145 - 384, so it rests on
    // the lower edge. Its z-order of 5 is above those of the wall and the window.
    const engine::ValueMap file =
        levelFile("Demo kitchen",
                  {backgroundEntry("kitchen.png", 0, 0, -100), backgroundEntry("window.png", -200, 220, -60),
                   backgroundEntry("toast.png", 0, -239, 5)},
                  band(-250, -330, -40, 230));
    const sounds::TrackGrid grid = sounds::trackGrid(level);
    const std::string fx = "sounds/levels/8/effects/";
    if (!writeLevelFile(root, level, file, error) || !writeKitchenPictures(root / "levels/8", error) ||
        !writeKitchenAnimations(root / "zir/levels/8", error))
        return false;
    // The jingles start from grid.root, which puts them in the level's key; the toaster plays one
    // octave and then an octave and a fifth above it. The masks' eight half-beat steps last four
    // beats, with a rest at the end.
    const std::vector<SoundFile> files = {
        {"sounds/levels/8/tracks/bass.mp3", bassTrack(level)},
        {fx + "mortar.mp3", levelLoop(level, 1.0, {0, -1, 0, 0}, -2, Voice::Wood)},
        {fx + "bottle.mp3", levelLoop(level, 2.0, {0, 1, 2, 1}, 0, Voice::Breath)},
        {fx + "masks.mp3", levelLoop(level, 0.5, {0, 2, 4, 2, 1, 2, 4, -1}, 0, Voice::Bell)},
        {fx + "toaster.mp3", jingle({grid.root + 12.0, grid.root + 19.0}, 0.12, 0.5, Voice::Bell)},
        {fx + "mask.mp3", jingle({grid.root - 5.0, grid.root + 2.0}, 0.08, 0.2, Voice::Wood)},
    };
    return writeSounds(root, files, error);
}

// ---- level 9: the room at night -------------------------------------------------------------------

// Six globes that tell themselves apart by their seas and lands.
struct Globe {
    Rgb sea, land;
};
// The position in this table is also the picture's file name, from 0.png to 5.png.
const Globe kGlobes[] = {{{40, 120, 220}, {60, 170, 70}},  {{30, 90, 180}, {235, 195, 95}},
                         {{20, 40, 95}, {235, 240, 250}},  {{0, 150, 160}, {215, 60, 50}},
                         {{110, 60, 170}, {250, 150, 40}}, {{230, 110, 160}, {250, 235, 90}}};

bool writeRoomPictures(const stdfs::path& dir, std::string& error) {
    Picture room(kScreenW, kScreenH);
    room.rect(0, 0, kScreenW, kScreenH, {45, 55, 110});
    // Odd rows of dots start 20 pixels further right, half the spacing: the row at y = 10 begins
    // at x = 10, the one at y = 50 at x = 30.
    for (int y = 10; y < kScreenH; y += 40)
        for (int x = (y / 40) % 2 * 20 + 10; x < kScreenW; x += 40)
            ellipse(room, float(x), float(y), 3, 3, {65, 75, 135});
    // The window on the night sky, with a few far stars.
    room.rect(300, 0, 1160, row(520), {230, 220, 200});
    // The sky is inset by 14 pixels at the sides and the bottom, which leaves that much of the
    // light frame showing.
    room.rect(314, 0, 1146, row(534), {15, 20, 60});
    // Multiplying and taking remainders scatters the stars without a random source. They stay
    // within x 330 to 1129 and y 0 to 219, inside the glass.
    for (int i = 0; i < 40; ++i)
        ellipse(room, 330 + float((i * 211) % 800), float((i * 97) % 220), 1.5f, 1.5f, {200, 200, 230});
    // The floor, a rug, the lamp's cord and shade, and the globe's stand.
    room.rect(0, row(150), kScreenW, kScreenH, {120, 80, 50});
    for (int x = 0; x < kScreenW; x += 110) room.rect(x, row(150), x + 3, kScreenH, {95, 60, 35});
    ellipse(room, 683, float(row(70)), 360, 40, {150, 60, 90});
    line(room, {763, 0}, {763, float(row(690))}, 3, {30, 30, 30});
    polygon(room,
            {{703, float(row(600))}, {823, float(row(600))}, {793, float(row(690))}, {733, float(row(690))}},
            {230, 150, 60});
    ellipse(room, 763, float(row(596)), 14, 8, {255, 245, 190});
    // Draws the globe's holder as overlapping dots on a circle of radius 80. The angle runs from
    // -63 to 243 degrees, which leaves a gap at the bottom, and the radius leaves room for a globe
    // of radius 70.
    for (int k = 0; k <= 60; ++k) {
        const double a = kPi * (-0.35 + 1.7 * k / 60.0);
        const Pt q{float(277 + 80 * std::cos(a)), float(row(float(587 + 80 * std::sin(a))))};
        ellipse(room, q.x, q.y, 3, 3, {205, 175, 85});
    }
    room.rect(272, row(515), 282, row(406), {100, 70, 40});
    ellipse(room, 277, float(row(406)), 40, 8, {90, 60, 35});
    // The bench that the chest of drawers stands on.
    room.rect(236, row(250), 430, row(238), {140, 95, 55});
    for (int x : {246, 408}) room.rect(x, row(238), x + 12, row(150), {115, 75, 45});
    if (!room.save(dir / "room.png", error)) return false;

    for (int i = 0; i < 6; ++i) {
        Picture globe(150, 150);
        const Globe& g = kGlobes[i];
        ellipse(globe, 75, 75, 70, 70, g.sea);
        for (int k = 0; k < 4; ++k) {
            // The four lands lie a quarter turn apart, and the globe's number shifts them so that
            // the six globes do not share one pattern. Their sizes vary with i and k in the same
            // way.
            const double a = 2 * kPi * (k + 0.37 * i) / 4;
            const float cx = float(75 + 38 * std::cos(a)), cy = float(75 + 30 * std::sin(a + i));
            ellipse(globe, cx, cy, 14 + float((i + k) % 3) * 5, 10 + float((i * k) % 4) * 4, g.land);
        }
        // Land outside the sea's disc is cut off again.
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 150; ++x)
                if (std::hypot(x + 0.5 - 75, y + 0.5 - 75) > 70) globe.set(x, y, {0, 0, 0}, 0);
        // The highlight follows the cutting so that it lies on top of the land.
        ellipse(globe, 52, 45, 14, 9, {255, 255, 255}, 150);
        if (!globe.save(dir / (std::to_string(i) + ".png"), error)) return false;
    }

    Picture light(260, 260);
    // A radius of 128 around the centre of a 260 pixel picture keeps the glow clear of the
    // borders.
    glow(light, 130, 130, 128, 128, {255, 230, 140}, 190);
    return light.save(dir / "lamp-light.png", error);
}

bool writeRoomAnimations(const stdfs::path& dir, std::string& error) {
    // Mrs. Moon: asleep on frame 0, waking on 0-6, singing on 7-20, falling asleep on 29-31.
    Toy moon;
    moon.width = 170, moon.height = 170, moon.frames = 32, moon.fps = 20;
    const RGBA face(250, 235, 150, 255);
    // Open and closed eyes and mouths are all present in the drawing as parts 1 to 4; the pose
    // shows one of each pair per frame.
    moon.shapes = {oval(85, 85, 72, 72, RGBA(255, 250, 200, 255)),
                   oval(85, 85, 68, 68, face),
                   oval(55, 120, 10, 8, RGBA(230, 210, 125, 255)),
                   oval(120, 60, 12, 9, RGBA(230, 210, 125, 255)),
                   oval(50, 72, 11, 7, RGBA(250, 160, 150, 255)),
                   oval(120, 72, 11, 7, RGBA(250, 160, 150, 255)),
                   box(50, 95, 22, 4, kBlack, 1),
                   box(98, 95, 22, 4, kBlack, 1),
                   oval(61, 97, 9, 11, kWhite, 2),
                   oval(109, 97, 9, 11, kWhite, 2),
                   oval(62, 95, 5, 6, kBlack, 2),
                   oval(110, 95, 5, 6, kBlack, 2),
                   oval(85, 55, 12, 3, RGBA(160, 40, 60, 255), 3),
                   oval(85, 52, 13, 12, RGBA(160, 40, 60, 255), 4)};
    moon.pose = [](int part, int f) {
        Pose p;
        // The eyes are open from frame 4 to 29, so the frames before and after show the sleeping
        // face.
        const bool awake = f >= 4 && f <= 29;
        const bool singing = f >= 7 && f <= 20;
        // Applies to each part, which keeps eyes and mouth fixed to the rocking face. The fourteen
        // sung frames make one full sway.
        if (singing) {
            p.angle = 6 * wave(f - 7, 14);
            p.pivot = {85, 85};
        }
        // Eyes closed (1) or open (2); the mouth closed (3) or open (4) on every other sung frame.
        const bool open = singing && f % 2 == 1;
        if (part == 1) p.visible = !awake;
        if (part == 2) p.visible = awake;
        if (part == 3) p.visible = !open;
        if (part == 4) p.visible = open;
        return p;
    };

    // A star that twinkles.
    Toy star;
    star.width = 80, star.height = 80, star.frames = 12;
    const RGBA gold(255, 220, 60, 255);
    std::vector<Pt> pentagon;
    // The inner corners lie on a radius of 14, each half a step, 36 degrees, beyond the tip with
    // the same number.
    for (int k = 0; k < 5; ++k) {
        const double a = kPi / 2 + 2 * kPi * k / 5;
        pentagon.push_back({float(40 + 14 * std::cos(a + kPi / 5)), float(40 + 14 * std::sin(a + kPi / 5))});
    }
    star.shapes.push_back(poly(pentagon, gold));
    // A star has dents, so it is built from the pentagon and five triangles, each of them convex.
    // Tip k rests on inner corners k - 1 and k; adding 4 before the remainder avoids a negative
    // index for k = 0.
    for (int k = 0; k < 5; ++k) {
        const double a = kPi / 2 + 2 * kPi * k / 5;
        star.shapes.push_back(poly({{float(40 + 36 * std::cos(a)), float(40 + 36 * std::sin(a))},
                                    pentagon[size_t((k + 4) % 5)],
                                    pentagon[size_t(k)]},
                                   gold));
    }
    star.pose = [](int, int f) {
        Pose p;
        p.sx = p.sy = 1 + 0.3f * hump(f, 0, 11);
        // Turns 6 degrees a frame and 72 in all. A five-pointed star looks the same after 72
        // degrees, so the loop has no jump.
        p.angle = 72.0f * float(f) / 12;
        p.pivot = {40, 40};
        return p;
    };

    // The chest of drawers: the upper drawer comes out and a striped sock jumps up.
    Toy drawer;
    drawer.width = 180, drawer.height = 230, drawer.frames = 20;
    // The sock is listed before the chest, which hides it until it rises above the top.
    drawer.shapes = {box(70, 150, 28, 60, RGBA(240, 60, 60, 255), 2),
                     box(70, 170, 28, 12, kWhite, 2),
                     box(70, 195, 28, 12, kWhite, 2),
                     box(10, 8, 160, 150, RGBA(150, 95, 50, 255)),
                     box(4, 152, 172, 12, RGBA(110, 70, 40, 255)),
                     box(24, 20, 132, 54, RGBA(190, 130, 75, 255)),
                     oval(90, 47, 8, 8, RGBA(240, 210, 90, 255)),
                     box(24, 86, 132, 54, RGBA(195, 135, 80, 255), 1),
                     oval(90, 113, 8, 8, RGBA(240, 210, 90, 255), 1)};
    drawer.pose = [](int part, int f) {
        Pose p;
        const float out = hump(f, 0, 19);
        if (part == 1) {
            // Growing by up to 15 per cent and sinking slightly makes the flat drawer front seem
            // to come towards the viewer.
            p.sx = p.sy = 1 + 0.15f * out;
            p.dy = -6 * out;
            p.pivot = {90, 113};
        } else if (part == 2) {
            p.dy = -60 + 60 * out;
            p.angle = 20 * wave(f, 20, 2);
            p.pivot = {84, 150};
            // Shown from frame 2 to 17; at the ends of the range the drawer is nearly shut.
            p.visible = out > 0.2f;
        }
        return p;
    };

    // The toy train: a red engine with a blue cab and a yellow wagon; wheels turn, smoke puffs.
    Toy train;
    train.width = 230, train.height = 140, train.frames = 24;
    train.shapes = {oval(48, 105, 10, 10, RGBA(220, 220, 230, 255), 2),
                    oval(60, 122, 14, 12, RGBA(200, 200, 215, 255), 2),
                    box(20, 28, 110, 45, RGBA(220, 50, 50, 255)),
                    box(95, 28, 45, 72, RGBA(60, 90, 200, 255)),
                    box(102, 70, 30, 20, RGBA(190, 225, 250, 255)),
                    box(88, 98, 58, 9, kBlack),
                    box(38, 70, 20, 26, kBlack),
                    box(150, 28, 65, 38, RGBA(250, 200, 40, 255)),
                    box(130, 36, 22, 5, kBlack)};
    // Centres of the wheels. Wheel k is part 3 + k, and the pose subtracts 3 again to find its
    // pivot.
    const float wheels[] = {40, 80, 120, 165, 200};
    for (size_t k = 0; k < 5; ++k) {
        train.shapes.push_back(oval(wheels[k], 22, 14, 14, RGBA(40, 40, 45, 255), int(3 + k)));
        // The bar across each wheel makes its turning visible, since a plain disc would look
        // still.
        train.shapes.push_back(box(wheels[k] - 2, 10, 4, 24, RGBA(190, 190, 200, 255), int(3 + k)));
    }
    // The array is captured by copy because the function is kept in the toy. No shape uses part 1,
    // so its pose stays at the default.
    train.pose = [wheels](int part, int f) {
        Pose p;
        if (part == 0) p.dy = 2 * std::fabs(wave(f, 24, 3));
        if (part == 2) {
            // Restarts at frame 12, so two puffs rise and swell in one loop.
            const float t = float(f % 12) / 12;
            p.dy = 14 * t;
            p.sx = p.sy = 0.6f + t;
            p.pivot = {54, 112};
            p.visible = f < 22;
        }
        if (part >= 3) {
            // Thirty degrees clockwise a frame make two full turns in 24 frames, so the wheels
            // loop cleanly.
            p.angle = -30.0f * float(f);
            p.pivot = {wheels[part - 3], 22};
        }
        return p;
    };

    // Vazura's globe: the blue-green globe out of which Vazura climbs and waves.
    Toy vazuraGlobe;
    vazuraGlobe.width = 150, vazuraGlobe.height = 210, vazuraGlobe.frames = 24;
    // Listed before the globe, whose disc covers the head while it is down.
    addVazura(vazuraGlobe.shapes, 75, 150, 26, 1);
    vazuraGlobe.shapes.push_back(oval(75, 75, 70, 70, RGBA(40, 120, 220, 255)));
    vazuraGlobe.shapes.push_back(oval(50, 90, 20, 14, RGBA(60, 170, 70, 255)));
    vazuraGlobe.shapes.push_back(oval(100, 60, 18, 22, RGBA(60, 170, 70, 255)));
    vazuraGlobe.shapes.push_back(oval(75, 135, 30, 6, RGBA(240, 90, 160, 255)));
    vazuraGlobe.pose = [](int part, int f) {
        Pose p;
        if (part == 1) {
            // Starts 70 pixels down, with the head's centre at height 80 behind the disc. The cut
            // at 1 holds it fully out, at +5, from frame 6 to 17.
            p.dy = -70 + 75 * std::min(1.0f, 1.5f * hump(f, 0, 23));
            p.angle = 12 * wave(f, 24, 2);
            p.pivot = {75, 130};
        }
        return p;
    };

    return saveToy(dir / "mrsmoon.zir", moon, error) && saveToy(dir / "star.zir", star, error) &&
           saveToy(dir / "drawer.zir", drawer, error) && saveToy(dir / "train.zir", train, error) &&
           saveToy(dir / "globus-vazura.zir", vazuraGlobe, error);
}

bool writeRoom(const stdfs::path& root, std::string& error) {
    const int level = 9;
    const engine::ValueMap file =
        levelFile("Demo room at night", {backgroundEntry("room.png", 0, 0, -100)}, band(-150, -60, 180, 420));
    const sounds::TrackGrid grid = sounds::trackGrid(level);
    const std::string fx = "sounds/levels/9/effects/";
    const double r = grid.root;
    if (!writeLevelFile(root, level, file, error) || !writeRoomPictures(root / "levels/9", error) ||
        !writeRoomAnimations(root / "zir/levels/9", error))
        return false;
    // Steps of 3 and above in the moon's loop are the chord tones an octave up. Each star's two
    // notes start where those of the star before ended, so the three climb when played in turn.
    // The last jingle is a single tap, so its gap is zero.
    const std::vector<SoundFile> files = {
        {"sounds/levels/9/tracks/bass.mp3", bassTrack(level)},
        {fx + "moon.mp3", levelLoop(level, 1.0, {3, 4, 5, 4, 3, -1, 2, 1}, 0, Voice::Bell)},
        {fx + "star0.mp3", jingle({r + 24, r + 28}, 0.07, 0.5, Voice::Bell)},
        {fx + "star1.mp3", jingle({r + 28, r + 31}, 0.07, 0.5, Voice::Bell)},
        {fx + "star2.mp3", jingle({r + 31, r + 36}, 0.07, 0.5, Voice::Bell)},
        {fx + "L09_05a.mp3", sweep(0.45, 180, 120, 0.7)},
        {fx + "L09_04.mp3", jingle({r + 7, r + 11, r + 7, r + 11}, 0.22, 0.3, Voice::Square)},
        {fx + "L09_06a.mp3", sweep(0.5, 300, 900, 0.5)},
        {fx + "L09_06b.mp3", jingle({r + 19, r + 16, r + 19, r + 23}, 0.09, 0.25, Voice::Pluck)},
        {fx + "L09_03.mp3", jingle({r + 26}, 0.0, 0.08, Voice::Wood)},
    };
    return writeSounds(root, files, error);
}

// ---- level 10: the party room ---------------------------------------------------------------------

const Rgb kLightColours[] = {{255, 80, 80}, {255, 230, 80}, {100, 255, 120}, {100, 170, 255}};
// Shared by the wire, the unlit bulbs and, by index, the colours above.
const Pt kLightPlaces[] = {{432, 231}, {598, 236}, {828, 229}, {1015, 239}};  // design points
constexpr int kBlocksHeight = 270;

bool writePartyPictures(const stdfs::path& dir, std::string& error) {
    Picture wall(kScreenW, kScreenH);
    for (int x = 0; x < kScreenW; ++x) {
        const Rgb c = (x / 80) % 2 ? Rgb{175, 125, 195} : Rgb{165, 115, 185};
        wall.rect(x, 0, x + 1, kScreenH, c);
    }
    // Twenty pennants, k from 0 to 19, hang at a spacing of 70 pixels and repeat the four light
    // colours.
    for (int k = 0; k * 70 < kScreenW; ++k)
        polygon(wall, {{float(k * 70), 0}, {float(k * 70 + 60), 0}, {float(k * 70 + 30), 40}},
                kLightColours[k % 4]);
    wall.rect(0, row(120), kScreenW, kScreenH, {60, 150, 150});
    // The drawer's shelf.
    panel(wall, 190, row(372), 372, row(358), {150, 100, 60}, {100, 65, 35}, 2);
    if (!wall.save(dir / "party.png", error)) return false;

    // The disco ball on its string, mirror tiles and a sparkle.
    Picture ball(120, 160);
    ball.rect(58, 0, 62, 42, {120, 120, 130});
    for (int y = 40; y < 150; ++y)
        for (int x = 5; x < 115; ++x) {
            // Skips what lies outside the ball's radius of 55, leaving the corners and the string
            // above untouched.
            if (std::hypot(x + 0.5 - 60, y + 0.5 - 95) > 55) continue;
            const int tile = (x / 11 + y / 11) % 3;
            const Rgb c = tile == 0   ? Rgb{235, 235, 245}
                          : tile == 1 ? Rgb{190, 190, 205}
                                      : Rgb{140, 140, 160};
            // Every eleventh row and column is dark, which separates the mirror tiles.
            ball.set(x, y, ((x % 11) == 0 || (y % 11) == 0) ? Rgb{90, 90, 105} : c);
        }
    glow(ball, 42, 75, 14, 14, {255, 255, 255}, 255);
    if (!ball.save(dir / "discoball.png", error)) return false;

    // The blocks ("kostky.png"), with the unlit fairy lights on their wire above them.
    Picture blocks(kScreenW, kBlocksHeight);
    const Rgb blockColours[] = {{230, 60, 60}, {250, 200, 50}, {60, 130, 230},
                                {80, 190, 90}, {250, 140, 40}, {160, 80, 200}};
    // Like row(), but for this picture's own height: height 0 is row 269. It matches the screen's
    // design heights because the picture stands on the lower edge of the screen.
    auto blockRow = [](float designY) { return float(kBlocksHeight - 1) - designY; };
    // Two rows: the band stands behind the upper one.
    auto block = [&blocks](int x, int bottom, int side, Rgb c) {
        // Three quarters of the fill colour; the product is computed as int, so it does not
        // overflow before the division.
        const Rgb edge{static_cast<unsigned char>(c.r * 3 / 4), static_cast<unsigned char>(c.g * 3 / 4),
                       static_cast<unsigned char>(c.b * 3 / 4)};
        panel(blocks, x, bottom - side, x + side, bottom, c, edge, 6);
        ellipse(blocks, float(x + side / 2), float(bottom - side / 2), float(side) / 5, float(side) / 5,
                {255, 255, 255});
    };
    for (int k = 0, x = -20; x < kScreenW; ++k) {
        // k * 7 % 14 is 0 for even and 7 for odd k, so the sides alternate between 126 and 133.
        const int side = 126 + (k * 7) % 14;
        block(x, kBlocksHeight, side, blockColours[k % 6]);
        x += side + 4;
    }
    for (int k = 0, x = 30; x < kScreenW; ++k) {
        // Sides vary from 112 to 131, beginning 112, 123, 114.
        const int side = 112 + (k * 11) % 20;
        // The base at row 132 clears the tallest lower block, whose top is at row 137, and keeps
        // the top of a 131 pixel block at row 1, still inside the picture. Shifting the colours by
        // 3 keeps the rows from matching.
        block(x, kBlocksHeight - 138, side, blockColours[(k + 3) % 6]);
        x += side + 6;
    }
    // The wire runs 12 pixels above each bulb's centre and ends at height 262 on both sides. It is
    // drawn after the blocks so that it passes in front of them.
    std::vector<Pt> wire = {{0, blockRow(262)}};
    for (const Pt& l : kLightPlaces) wire.push_back({l.x, blockRow(l.y + 12)});
    wire.push_back({float(kScreenW), blockRow(262)});
    for (size_t i = 1; i < wire.size(); ++i) line(blocks, wire[i - 1], wire[i], 3, {40, 90, 40});
    for (size_t i = 0; i < 4; ++i) {
        const Rgb c = kLightColours[i];
        // The unlit bulbs have half the colour and are a little smaller than the lit ones below, 7
        // by 10 against 8 by 11, so a lit picture centred here covers them.
        ellipse(blocks, kLightPlaces[i].x, blockRow(kLightPlaces[i].y), 7, 10,
                {static_cast<unsigned char>(c.r / 2), static_cast<unsigned char>(c.g / 2),
                 static_cast<unsigned char>(c.b / 2)});
    }
    if (!blocks.save(dir / "kostky.png", error)) return false;

    // The lit bulbs, the disco dots and the two spotlights.
    for (size_t i = 0; i < 4; ++i) {
        Picture light(80, 80);
        glow(light, 40, 40, 40, 40, kLightColours[i], 230);
        // The solid bulb goes over its glow, which has its brightest point at the same centre.
        ellipse(light, 40, 40, 8, 11, kLightColours[i]);
        if (!light.save(dir / ("light" + std::to_string(i + 1) + ".png"), error)) return false;
    }
    const Rgb dotColours[] = {{255, 80, 220}, {80, 240, 255}, {255, 240, 90}, {255, 255, 255}};
    for (size_t i = 0; i < 4; ++i) {
        Picture dot(60, 60);
        glow(dot, 30, 30, 30, 30, dotColours[i], 255);
        ellipse(dot, 30, 30, 16, 16, dotColours[i]);
        if (!dot.save(dir / ("disco" + std::to_string(i + 1) + ".png"), error)) return false;
    }
    // Each beam widens from its firefly (the apex) down towards the band.
    struct Beam {
        const char* file;
        int w, h;
        Pt apex, end;
        Rgb colour;
    };
    const Beam beams[] = {{"spotlight_1.png", 420, 480, {12, 12}, {330, 440}, {255, 245, 170}},
                          {"spotlight_2.png", 420, 420, {408, 30}, {110, 380}, {170, 230, 255}}};
    for (const Beam& b : beams) {
        Picture beam(b.w, b.h);
        const float dx = b.end.x - b.apex.x, dy = b.end.y - b.apex.y, len = std::hypot(dx, dy);
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) {
                const float px = x + 0.5f - b.apex.x, py = y + 0.5f - b.apex.y;
                // `along` is the distance from the apex measured down the beam's axis, `across`
                // the distance sideways from it. Both are divided by `len` because the direction
                // is not of unit length.
                const float along = (px * dx + py * dy) / len, across = std::fabs(px * dy - py * dx) / len;
                // Leaves out what lies behind the apex or beyond the end of the beam.
                if (along <= 0 || along > len) continue;
                // The beam is 12 pixels wide to each side at the apex and, for example, 192 at a
                // distance of 400.
                const float halfWidth = 12 + along * 0.45f;
                if (across > halfWidth) continue;
                const float soft = 1 - across / halfWidth;
                // Fades from an alpha of 150 on the axis to 40 at the sides.
                beam.set(x, y, b.colour, static_cast<unsigned char>(40 + 110 * soft));
            }
        if (!beam.save(dir / b.file, error)) return false;
    }
    return true;
}

bool writePartyAnimations(const stdfs::path& dir, std::string& error) {
    // The toy car: it bounces and its wheels turn.
    Toy car;
    car.width = 180, car.height = 110, car.frames = 16;
    car.shapes = {box(15, 26, 150, 36, RGBA(230, 40, 40, 255)),
                  poly({{50, 62}, {130, 62}, {115, 96}, {65, 96}}, RGBA(245, 90, 80, 255)),
                  poly({{60, 66}, {88, 66}, {88, 90}, {70, 90}}, RGBA(190, 230, 250, 255)),
                  poly({{94, 66}, {122, 66}, {111, 90}, {94, 90}}, RGBA(190, 230, 250, 255)),
                  oval(160, 46, 6, 6, RGBA(255, 240, 120, 255))};
    // The left wheel is part 1 and the right part 2, since each needs its own pivot; the pose
    // repeats these two x values and must change with them.
    for (float x : {48.0f, 132.0f}) {
        car.shapes.push_back(oval(x, 24, 17, 17, RGBA(35, 35, 40, 255), x < 90 ? 1 : 2));
        car.shapes.push_back(box(x - 2, 10, 4, 28, RGBA(200, 200, 210, 255), x < 90 ? 1 : 2));
    }
    car.pose = [](int part, int f) {
        Pose p;
        // Two cycles without their sign give four bounces of 5 pixels. Only the body moves, so the
        // wheels stay on the ground.
        if (part == 0) p.dy = 5 * std::fabs(wave(f, 16, 2));
        if (part > 0) {
            // Sixteen frames of 45 degrees make two full turns.
            p.angle = -45.0f * float(f);
            p.pivot = {part == 1 ? 48.0f : 132.0f, 24};
        }
        return p;
    };

    // The present: frame 0 is the closed box; "0" lets Vazura out, "1" a jack on a spring with a
    // star, "2" three balloons; each ends closed again.
    Toy gift;
    // One frame for the closed box and 16 for each of the three surprises.
    gift.width = 300, gift.height = 300, gift.frames = 49;
    // The surprises are added first, as parts 2 to 4, so that the box and its lid cover them.
    addVazura(gift.shapes, 180, 150, 34, 2);
    for (float y : {120.0f, 145.0f, 170.0f})
        gift.shapes.push_back(box(168, y, 24, 8, RGBA(180, 180, 190, 255), 3));
    // Each tip is a triangle with its base on a circle of radius 12; the disc of the same radius
    // added after the loop fills the middle.
    for (int k = 0; k < 5; ++k) {
        const double a = kPi / 2 + 2 * kPi * k / 5;
        gift.shapes.push_back(
            poly({{float(180 + 34 * std::cos(a)), float(205 + 34 * std::sin(a))},
                  {float(180 + 12 * std::cos(a + 2.4)), float(205 + 12 * std::sin(a + 2.4))},
                  {float(180 + 12 * std::cos(a - 2.4)), float(205 + 12 * std::sin(a - 2.4))}},
                 RGBA(255, 215, 40, 255), 3));
    }
    gift.shapes.push_back(oval(180, 205, 12, 12, RGBA(255, 215, 40, 255), 3));
    const RGBA balloons[] = {RGBA(235, 50, 60, 255), RGBA(60, 200, 90, 255), RGBA(250, 210, 40, 255)};
    for (int k = 0; k < 3; ++k) {
        const float x = 140 + 40 * float(k);
        gift.shapes.push_back(box(x - 1, 130, 2, 60 + 10 * float(k % 2), RGBA(90, 90, 90, 255), 4));
        gift.shapes.push_back(oval(x, 200 + 10 * float(k % 2), 20, 25, balloons[k], 4));
    }
    for (const Shape& s :
         {box(100, 10, 160, 120, RGBA(60, 120, 230, 255)), box(170, 10, 20, 120, RGBA(250, 220, 60, 255))})
        gift.shapes.push_back(s);
    // The lid is its own part and comes last, which puts it in front of the surprises too.
    for (const Shape& s :
         {box(92, 125, 176, 30, RGBA(45, 95, 200, 255), 1), box(170, 125, 20, 30, RGBA(250, 220, 60, 255), 1),
          oval(162, 164, 16, 10, RGBA(250, 220, 60, 255), 1),
          oval(198, 164, 16, 10, RGBA(250, 220, 60, 255), 1)})
        gift.shapes.push_back(s);
    // The second range returns to frame 0, so a sequence ends on the closed box.
    gift.sequences = {{"0", {zirwriter::AnimRange{1, 16}, zirwriter::AnimRange{0, 0}}},
                      {"1", {zirwriter::AnimRange{17, 32}, zirwriter::AnimRange{0, 0}}},
                      {"2", {zirwriter::AnimRange{33, 48}, zirwriter::AnimRange{0, 0}}}};
    gift.pose = [](int part, int f) {
        Pose p;
        // Frames 1 to 16 give 0, 17 to 32 give 1 and 33 to 48 give 2. Frame 0 needs its own case
        // because -1 / 16 rounds to 0 and would pick the first surprise.
        const int surprise = f == 0 ? -1 : (f - 1) / 16;
        // Rises and falls within the surprise's own 16 frames; the cut at 1 keeps the box fully
        // open for a while in between.
        const float open =
            surprise < 0 ? 0.0f : std::min(1.0f, 1.6f * hump(f, 1 + 16 * surprise, 16 + 16 * surprise));
        if (part == 1) {
            p.dy = 70 * open;
            p.angle = 25 * open;
            // A pivot on the lid's left edge makes it tip open like a hinged cover.
            p.pivot = {92, 140};
        } else if (part >= 2) {
            // Parts 2, 3 and 4 belong to surprises 0, 1 and 2. The others stay hidden, as does the
            // current one while the box is nearly closed.
            p.visible = (part - 2) == surprise && open > 0.1f;
            // Travels from 90 pixels down to 30 up; the balloons sit higher in the drawing and
            // start 120 down to reach the same end.
            p.dy = -90 + 120 * open;
            if (part == 4) p.dy = -120 + 150 * open;
            p.angle = 8 * wave(f, 16, 2);
            p.pivot = {180, 130};
        }
        return p;
    };

    // The drawer on its shelf: a green toy chest whose drawer lets a ball bounce out.
    Toy chest;
    chest.width = 160, chest.height = 200, chest.frames = 20;
    chest.shapes = {
        oval(80, 150, 18, 18, RGBA(240, 240, 240, 255), 2), box(62, 146, 36, 8, RGBA(230, 60, 60, 255), 2),
        box(10, 6, 140, 120, RGBA(110, 190, 150, 255)),     box(22, 16, 116, 46, RGBA(140, 215, 175, 255)),
        oval(80, 39, 7, 7, RGBA(250, 250, 250, 255)),       box(22, 70, 116, 46, RGBA(145, 220, 180, 255), 1),
        oval(80, 93, 7, 7, RGBA(250, 250, 250, 255), 1)};
    chest.pose = [](int part, int f) {
        Pose p;
        const float out = hump(f, 0, 19);
        if (part == 1) {
            p.sx = p.sy = 1 + 0.15f * out;
            p.pivot = {80, 93};
        } else if (part == 2) {
            // One and a half cycles without their sign make three bounces. Multiplying by `out`
            // flattens them towards both ends, where the ball lies 40 pixels down in the chest.
            p.dy = -40 + 70 * std::fabs(wave(f, 20, 1.5)) * out + 40 * out;
            // Hides the ball on frames 0 and 19 only.
            p.visible = out > 0.15f;
        }
        return p;
    };

    // The teddy bear: arms up on 0-7, dancing on 9-19, arms down again on 18-19.
    Toy teddy;
    teddy.width = 160, teddy.height = 180, teddy.frames = 20, teddy.fps = 12;
    const RGBA fur(165, 110, 60, 255), light(215, 170, 115, 255);
    teddy.shapes = {oval(40, 80, 14, 30, fur, 1), oval(120, 80, 14, 30, fur, 2),
                    oval(58, 20, 18, 14, fur),    oval(102, 20, 18, 14, fur),
                    oval(80, 62, 40, 45, fur),    oval(80, 58, 24, 28, light),
                    oval(52, 150, 13, 13, fur),   oval(108, 150, 13, 13, fur),
                    oval(80, 122, 33, 30, fur),   oval(80, 112, 14, 10, light),
                    oval(80, 116, 5, 4, kBlack),  oval(67, 130, 4, 5, kBlack),
                    oval(93, 130, 4, 5, kBlack),  box(70, 96, 20, 5, RGBA(200, 40, 80, 255))};
    teddy.pose = [](int part, int f) {
        Pose p;
        // Share of the full raise: up from 0 to 1 by frame 7, held through 17, then 0.5 at frame
        // 18 and 0 at 19, so the arms are down again where the animation restarts.
        float lift = 0;
        if (f <= 7)
            lift = float(f) / 7;
        else if (f <= 17)
            lift = 1;
        else
            lift = float(19 - f) / 2;
        if (part == 1 || part == 2) {
            const float side = part == 1 ? 1.0f : -1.0f;
            // The sign mirrors the two arms so that both rise outwards, by 130 degrees at most.
            // While they are up, a swing of 20 degrees is added from frame 9 to 17.
            p.angle = -side * (130 * lift + ((f >= 9 && f <= 17) ? 20 * wave(f - 9, 9) : 0.0f));
            p.pivot = {part == 1 ? 48.0f : 112.0f, 100};
        }
        if (f >= 9) {
            // Moves each part, so the arms stay at the shoulders; only the body also tilts. The
            // sway is back at zero on frame 19, which meets frame 0 without a step.
            p.dx += 4 * wave(f - 9, 10);
            if (part == 0) p.angle = 5 * wave(f - 9, 10), p.pivot = {80, 10};
        }
        return p;
    };

    // A firefly: glowing tail, flapping wings ("fly" loops every frame).
    Toy firefly;
    firefly.width = 100, firefly.height = 100, firefly.frames = 8, firefly.fps = 16;
    // The wings come first and so lie behind the body.
    firefly.shapes = {oval(32, 66, 22, 10, RGBA(230, 240, 255, 255), 1),
                      oval(68, 66, 22, 10, RGBA(230, 240, 255, 255), 2),
                      oval(50, 32, 16, 16, RGBA(220, 255, 90, 255)),
                      oval(50, 56, 13, 20, RGBA(70, 60, 45, 255)),
                      oval(50, 80, 10, 9, RGBA(50, 45, 35, 255)),
                      oval(46, 82, 3, 3, kWhite),
                      oval(54, 82, 3, 3, kWhite)};
    firefly.pose = [](int part, int f) {
        Pose p;
        if (part > 0) {
            // Opposite signs make the wings beat as mirror images about their shared pivot on the
            // back.
            p.angle = (part == 1 ? 1 : -1) * 30 * wave(f, 8);
            p.pivot = {50, 66};
        }
        return p;
    };
    firefly.sequences = {{"fly", {zirwriter::AnimRange{0, 7}, zirwriter::AnimRange{0, 0}}}};

    return saveToy(dir / "car02.zir", car, error) && saveToy(dir / "gift.zir", gift, error) &&
           saveToy(dir / "suplik.zir", chest, error) && saveToy(dir / "teddy_bear.zir", teddy, error) &&
           saveToy(dir / "firefly.zir", firefly, error);
}

bool writeParty(const stdfs::path& root, std::string& error) {
    const int level = 10;
    // The ball's y of 304 is 384 - 80, which brings the upper edge of its 160 pixel picture to the
    // top of the screen. The blocks' y comes to -249 and sets them on the lower edge.
    const engine::ValueMap file =
        levelFile("Demo party room",
                  {backgroundEntry("party.png", 0, 0, -100), backgroundEntry("discoball.png", 0, 304, 50),
                   backgroundEntry("kostky.png", 0, kBlocksHeight / 2.0 - 384, 0)},
                  band(-16, -150, 150, 370));
    const sounds::TrackGrid grid = sounds::trackGrid(level);
    const std::string fx = "sounds/levels/10/effects/";
    const double r = grid.root;
    if (!writeLevelFile(root, level, file, error) || !writePartyPictures(root / "levels/10", error) ||
        !writePartyAnimations(root / "zir/levels/10", error))
        return false;
    // Built only after the level file, pictures and animations have been written, so an earlier
    // failure saves this work. Offsets from r are semitones, which keeps the jingles in the
    // level's key.
    const std::vector<SoundFile> files = {
        {"sounds/levels/10/tracks/bass.mp3", bassTrack(level)},
        {fx + "L10_01.mp3", levelLoop(level, 0.5, {3, 5, 4, 5, 3, 4, 2, -1}, 0, Voice::Bell)},
        {fx + "L10_02.mp3", jingle({r, r, r + 4}, 0.15, 0.2, Voice::Square)},
        {fx + "L10_03.mp3", sweep(0.35, 220, 160, 0.6)},
        {fx + "L10_04.mp3", jingle({r + 12, r + 16, r + 19, r + 24}, 0.1, 0.6, Voice::Bell)},
        {fx + "L10_06.mp3", sweep(0.7, 200, 1200, 0.3)},
    };
    return writeSounds(root, files, error);
}

}  // namespace

bool writeLevels8910Content(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    // The levels do not use each other's files, so their order is free. After a failure the later
    // levels are skipped and what was already written stays on disk.
    return writeKitchen(root, error) && writeRoom(root, error) && writeParty(root, error);
}

}  // namespace democontent
