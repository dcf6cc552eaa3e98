/*
 * Draws and synthesises the runner's demo content in code and writes it below a root folder:
 * animations, pictures, property lists and sounds. Animations are built by opening a frame on a
 * Drawn, painting shapes into it from back to front, naming loops and then converting the whole
 * with animation(). Still pictures are filled pixel by pixel, and sounds are sampled from
 * functions of time. Member and vehicle names tie the parts together, since they select the
 * drawing, the head positions and the output file names. writeRunnerContent runs all of it in
 * sequence and stops at the first write that fails.
 */
#include "RunnerContent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "Drawing.h"
#include "Sounds.h"
#include "engine/Value.h"
#include "zirwriter/ZirWriter.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Shared by render() and noise(), so that one sample of a sound takes one step of the noise.
constexpr int kRate = sounds::kRate;
using zirwriter::RGBA;
using zirwriter::sVec2;
using drawing::Rgb;

// ---- animations --------------------------------------------------------------------------------

// One filled shape of a frame (a triangle strip in twentieths of a pixel) and its palette entry.
struct Part {
    // After the first two points, each further point closes a triangle with the two before it, so
    // the order of the points matters.
    std::vector<sVec2> strip;
    // Index into the palette of the Drawn that owns the part, so a part means nothing without it.
    uint16_t colour;
};

// The clamp comes before the cast because an int16_t can't hold more than 32767. It allows 1600
// pixels either way; the widest canvas here, 1366 pixels, needs 27320.
int16_t tw(double pixels) { return int16_t(std::lround(std::clamp(pixels * 20.0, -32000.0, 32000.0))); }

// An animation drawn frame by frame from shapes in pixels (y downward), painted back to front.
class Drawn {
  public:
    // Starts without any frame: frame() must be called before the first shape, because shapes go
    // into the last frame of the list.
    Drawn(uint16_t w, uint16_t h, uint16_t fps) : _w(w), _h(h), _fps(fps) {}

    // Starts a frame; shapes drawn until the next call are shifted by (dx, dy).
    void frame(double dx = 0, double dy = 0) {
        // The new frame becomes the target of add(). The offset is replaced rather than added up,
        // so a plain frame() puts the shapes back at their own coordinates.
        _frames.emplace_back();
        _dx = dx;
        _dy = dy;
    }
    void rect(double x, double y, double w, double h, RGBA c) {
        // The corners zigzag (top left, bottom left, top right, bottom right) so that the strip's
        // two triangles share a diagonal. Going round the outline instead would leave part of the
        // rectangle unfilled.
        add({{x, y}, {x, y + h}, {x + w, y}, {x + w, y + h}}, c);
    }
    void ellipse(double cx, double cy, double rx, double ry, RGBA c, int slices = 18) {
        // The outline is sampled in columns, a top and a bottom point for each, which together
        // form one strip. 18 slices give 19 columns and 38 points; in the first and last column
        // both points coincide at the ellipse's tip.
        std::vector<std::pair<double, double>> v;
        for (int i = 0; i <= slices; ++i) {
            const double a = kPi * i / slices;  // left to right across the ellipse
            // Stepping the angle evenly rather than x puts the columns closer together near the
            // left and right tips, where the outline is steepest.
            const double x = cx - rx * std::cos(a), half = ry * std::sin(a);
            v.push_back({x, cy - half});
            v.push_back({x, cy + half});
        }
        add(v, c);
    }
    void tri(double x0, double y0, double x1, double y1, double x2, double y2, RGBA c) {
        add({{x0, y0}, {x1, y1}, {x2, y2}}, c);
    }
    // A bar of `thick` pixels from (x0, y0) to (x1, y1).
    void limb(double x0, double y0, double x1, double y1, double thick, RGBA c) {
        // The lower bound on the length avoids a division by zero when both ends coincide; the bar
        // then shrinks to a point.
        const double dx = x1 - x0, dy = y1 - y0, len = std::max(1e-6, std::hypot(dx, dy));
        // (nx, ny) is perpendicular to the bar and half its thickness long. A bar from (0, 0) to
        // (10, 0) with thickness 4 gives (0, 2), so its edges lie at y = 2 and y = -2.
        const double nx = -dy / len * thick / 2, ny = dx / len * thick / 2;
        add({{x0 + nx, y0 + ny}, {x0 - nx, y0 - ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}}, c);
    }
    // Looping sequences repeat their first frame at the end, so a loop comes round without a jump.
    void loop(const std::string& name, uint32_t first, uint32_t last) {
        // Both ends of a range count: loop("idle", 0, 7) plays frames 0 to 7 and then the range 0
        // to 0, which is frame 0 again.
        _sequences.push_back({name, {zirwriter::AnimRange{first, last}, zirwriter::AnimRange{first, first}}});
    }

    // Builds the result from copies and leaves the drawing as it was. Call it after the last shape
    // and loop(), since later ones don't reach an animation already returned.
    zirwriter::Animation animation() const {
        zirwriter::Animation a;
        a.canvasWidth = _w;
        a.canvasHeight = _h;
        a.boxWidth = _w;
        a.boxHeight = _h;
        a.fps = _fps;
        a.palette = _palette;
        // The one matrix of the animation; the program of each frame selects it by index 0. Shifts
        // are already part of the points, so no frame needs a matrix of its own.
        a.matrices.push_back(ZIR::mat4());
        for (const std::vector<Part>& parts : _frames) {
            // A larger depth draws over a smaller one and the running depth steps down after each
            // polygon: the front-most (last painted) shape goes first.
            zirwriter::RenderProgram program(4000);
            program.matrix(0);
            // Walks the parts backwards, because they were added back to front and the program
            // needs the front-most first.
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
                // The polygon's index is read before the strip is appended, so it is the place the
                // strip is about to take. Swapping this line with the next would make each index
                // one too high. Indices run on across all frames and must fit in 16 bits.
                program.color(it->colour).polygon(uint16_t(a.polygons.size()));
                a.polygons.push_back(it->strip);
            }
            a.frames.push_back(zirwriter::Layer::group({zirwriter::Layer::render(program)}));
        }
        // Stays empty when loop() was never called, as for the explosion and the cannon.
        a.sequences = _sequences;
        return a;
    }

  private:
    void add(const std::vector<std::pair<double, double>>& points, RGBA c) {
        Part p;
        // The frame's offset is added in pixels before the conversion, so tw() rounds and limits
        // the final position.
        for (const auto& q : points) p.strip.push_back(sVec2{tw(q.first + _dx), tw(q.second + _dy)});
        p.colour = colour(c);
        _frames.back().push_back(std::move(p));
    }
    uint16_t colour(RGBA c) {
        // Equal colours share one entry, with alpha included in the comparison. A shape that fades
        // from frame to frame therefore adds an entry for each new alpha value.
        for (size_t i = 0; i < _palette.size(); ++i)
            if (_palette[i].r == c.r && _palette[i].g == c.g && _palette[i].b == c.b && _palette[i].a == c.a)
                return uint16_t(i);
        _palette.push_back(c);
        return uint16_t(_palette.size() - 1);
    }

    uint16_t _w, _h, _fps;
    // Offset of the current frame, set by frame() and applied by add().
    double _dx = 0, _dy = 0;
    // Shared by all frames; entries are only appended, so indices already stored in parts stay
    // valid.
    std::vector<RGBA> _palette;
    // One list of parts per frame, each in painting order from back to front.
    std::vector<std::vector<Part>> _frames;
    std::vector<zirwriter::NamedRanges> _sequences;
};

const RGBA kWhite(250, 250, 250, 255);
const RGBA kBlack(25, 25, 35, 255);
const RGBA kLegs(45, 40, 55, 255);

// The look of one band member: body colour, a lighter belly, and its instrument.
struct MemberLook {
    // Also the base of the output file names and a key in the lists from heads(), so the spelling
    // must agree in all these places.
    const char* name;
    RGBA body, belly;
    Rgb picture;  // the body colour of its pictures
    // Draws in the coordinates of the member's canvas. t is the position within the 8-frame cycle,
    // from 0 to 7/8; only the drums use it.
    std::function<void(Drawn&, double t)> instrument;
};

const std::vector<MemberLook>& memberLooks() {
    // Built once on the first call; the reference returned stays valid until the program ends.
    static const std::vector<MemberLook> looks = {
        {"voice", RGBA(150, 70, 200, 255), RGBA(215, 170, 240, 255), Rgb{150, 70, 200},
         [](Drawn& d, double) {  // a microphone
             d.limb(118, 128, 128, 92, 7, RGBA(120, 120, 130, 255));
             d.ellipse(129, 86, 10, 11, RGBA(60, 60, 70, 255));
         }},
        {"guitar", RGBA(245, 140, 30, 255), RGBA(255, 215, 150, 255), Rgb{245, 140, 30},
         [](Drawn& d, double) {  // a red guitar and a golden crown: the leader
             // The neck is painted before the guitar's body, which then covers its lower end.
             d.limb(100, 122, 146, 70, 7, RGBA(120, 70, 30, 255));
             d.ellipse(100, 128, 20, 16, RGBA(210, 30, 40, 255));
             d.ellipse(88, 132, 14, 13, RGBA(210, 30, 40, 255));
             d.ellipse(96, 129, 5, 5, kBlack);
             const RGBA gold(255, 210, 40, 255);
             d.rect(62, 40, 36, 10, gold);
             d.tri(62, 40, 68, 24, 74, 40, gold);
             d.tri(74, 40, 80, 20, 86, 40, gold);
             d.tri(86, 40, 92, 24, 98, 40, gold);
         }},
        {"bass", RGBA(50, 110, 220, 255), RGBA(160, 200, 250, 255), Rgb{50, 110, 220},
         [](Drawn& d, double) {  // a long dark bass
             d.limb(104, 130, 150, 40, 8, RGBA(60, 35, 20, 255));
             d.ellipse(102, 134, 24, 20, RGBA(90, 50, 30, 255));
             d.ellipse(102, 134, 6, 6, kBlack);
         }},
        {"drums", RGBA(220, 50, 60, 255), RGBA(250, 170, 170, 255), Rgb{220, 50, 60},
         [](Drawn& d, double t) {  // a drum with two sticks
             d.rect(52, 118, 56, 32, RGBA(240, 240, 250, 255));
             d.rect(52, 118, 56, 6, RGBA(60, 120, 220, 255));
             d.rect(52, 144, 56, 6, RGBA(60, 120, 220, 255));
             // The sticks beat in turn, twice per cycle. At t = 0 hit is 0 and the upper ends are
             // at y = 100 and 108; at t = 0.25 hit is 8 and they have changed places.
             const double hit = 8 * std::fabs(std::sin(2 * kPi * t));
             d.limb(60, 100 + hit, 74, 118, 4, RGBA(230, 190, 120, 255));
             d.limb(100, 100 + 8 - hit, 86, 118, 4, RGBA(230, 190, 120, 255));
         }},
        {"sax", RGBA(30, 170, 160, 255), RGBA(170, 235, 225, 255), Rgb{30, 170, 160},
         [](Drawn& d, double) {  // a golden saxophone
             const RGBA gold(235, 185, 40, 255);
             d.limb(114, 80, 112, 132, 8, gold);
             d.limb(112, 132, 128, 138, 9, gold);
             d.ellipse(132, 126, 10, 14, gold);
             d.limb(114, 80, 104, 76, 4, RGBA(60, 60, 60, 255));
         }},
        {"keys", RGBA(90, 190, 60, 255), RGBA(200, 240, 170, 255), Rgb{90, 190, 60},
         [](Drawn& d, double) {  // a keyboard
             d.rect(40, 124, 80, 22, RGBA(250, 250, 250, 255));
             for (int k = 0; k < 6; ++k) d.rect(46 + k * 12.5, 124, 6, 12, kBlack);
             d.rect(40, 146, 80, 5, RGBA(80, 80, 90, 255));
         }},
    };
    return looks;
}

// A band member on 160 x 170 pixels facing right: frames 0-7 "idle", 8-15 "walk", 16-23 "fly".
zirwriter::Animation memberAnimation(const MemberLook& look) {
    Drawn d(160, 170, 15);
    for (int f = 0; f < 24; ++f) {
        // 0 is idle, 1 is walk and 2 is fly. These blocks of eight frames must agree with the
        // ranges passed to loop() below.
        const int phase = f / 8;
        // t stops at 7/8 rather than reaching 1, because t = 1 would look like t = 0 and loop()
        // already repeats the first frame.
        const double t = (f % 8) / 8.0, s = std::sin(2 * kPi * t);
        // y grows downward, so the walk's negative offset lifts the member. The absolute value
        // makes that two hops of up to 5 pixels per cycle, one for each step, while idle and fly
        // sway once up and down.
        const double dy = phase == 0 ? 2 * s : phase == 1 ? -5 * std::fabs(s) : 4 * s;
        d.frame(0, dy);
        if (phase == 2) {  // wings behind the body
            const double flap = 14 + 12 * std::fabs(s);
            d.ellipse(48, 70, 26, flap, RGBA(200, 230, 255, 200));
            d.ellipse(112, 70, 26, flap, RGBA(200, 230, 255, 200));
        }
        // Legs: swinging when walking, tucked when flying.
        const double swing = phase == 1 ? 0.45 * s : 0.0, length = phase == 2 ? 12 : 24;
        // An angle of 0 hangs straight down, so x takes the sine and y the cosine. The second leg
        // subtracts the sine to swing the opposite way: with s = 1 the feet move from 66 to about
        // 76 and from 94 to about 84.
        d.limb(66, 136, 66 + length * std::sin(swing), 136 + length * std::cos(swing), 8, kLegs);
        d.limb(94, 136, 94 - length * std::sin(swing), 136 + length * std::cos(swing), 8, kLegs);
        // Antennae.
        d.limb(70, 60, 58, 32, 4, kLegs);
        d.limb(90, 60, 102, 32, 4, kLegs);
        // Painted after the antennae, so the balls cover their tips; the body that follows covers
        // their lower ends.
        d.ellipse(58, 31, 6, 6, look.body);
        d.ellipse(102, 31, 6, 6, look.body);
        d.ellipse(80, 100, 42, 46, look.body);
        d.ellipse(80, 112, 26, 28, look.belly);
        // Eyes looking ahead; the idle blinks once.
        const double eye = (phase == 0 && f % 8 == 6) ? 2 : 12;
        d.ellipse(68, 82, 11, eye, kWhite);
        d.ellipse(94, 82, 11, eye, kWhite);
        // During the blink the eyes are only 2 pixels high on either side of their middle, and
        // pupils of 6 would stick out, so they are left out.
        if (eye > 2) {
            d.ellipse(72, 83, 5, 6, kBlack);
            d.ellipse(98, 83, 5, 6, kBlack);
        }
        d.ellipse(81, 102, 8, 4, RGBA(120, 30, 40, 255));  // smile
        // Drawn last, so the instrument lies in front of the body and shares the frame's offset.
        look.instrument(d, t);
    }
    d.loop("idle", 0, 7);
    d.loop("walk", 8, 15);
    d.loop("fly", 16, 23);
    return d.animation();
}

// The four vehicles on 320 x 200 pixels facing right, with the same three sequences.
zirwriter::Animation vehicleAnimation(const std::string& kind) {
    // Any kind other than "plane", "car" and "dino" falls through to the submarine, without an
    // error.
    Drawn d(320, 200, 15);
    for (int f = 0; f < 24; ++f) {
        const int phase = f / 8;
        // turn goes once round in eight frames, in all three sequences, so propellers and wheels
        // move even while the vehicle is idle.
        const double t = (f % 8) / 8.0, s = std::sin(2 * kPi * t), turn = 2 * kPi * t;
        if (kind == "plane") {
            // The plane stands still when idle and sways by 3 pixels in the other two sequences.
            d.frame(0, phase == 0 ? 0 : 3 * s);
            const RGBA red(220, 40, 40, 255), blue(40, 80, 200, 255);
            d.tri(30, 60, 80, 112, 60, 112, blue);         // tail fin
            d.rect(110, 118, 110, 22, RGBA(30, 60, 160, 255));  // far wing
            d.ellipse(150, 112, 115, 34, red);             // fuselage
            d.ellipse(200, 96, 30, 16, RGBA(170, 220, 255, 255));  // cockpit glass
            d.rect(120, 104, 110, 20, blue);               // near wing
            d.ellipse(268, 112, 8, 10, RGBA(80, 80, 80, 255));
            // The propeller turns.
            const double c = std::cos(turn) * 40;
            // The blade is seen from the side, so turning only changes its height. c goes 40,
            // about 28, 0, about -28, -40 over frames 0 to 4; at 0 the bar shrinks to nothing for
            // one frame.
            d.limb(272, 112 - c, 272, 112 + c, 8, RGBA(50, 50, 50, 255));
        } else if (kind == "car") {
            // Only the walk shakes the car, by up to 2 pixels upward.
            d.frame(0, phase == 1 ? -2 * std::fabs(s) : 0);
            const RGBA green(40, 170, 80, 255);
            d.rect(40, 95, 240, 55, green);                 // an open car
            d.rect(40, 95, 240, 8, RGBA(20, 120, 50, 255));
            d.ellipse(276, 118, 8, 10, RGBA(255, 230, 80, 255));  // headlight
            d.rect(36, 128, 16, 14, RGBA(220, 40, 40, 255));      // rear light
            for (double cx : {92.0, 230.0}) {
                d.ellipse(cx, 152, 30, 30, kBlack);
                d.ellipse(cx, 152, 14, 14, RGBA(190, 190, 200, 255));
                // A spoke through the hub shows the wheel turning. As y grows downward, a growing
                // angle turns it clockwise, which is forward for a car facing right. Its half
                // length of 13 keeps it within the hub's radius of 14.
                d.limb(cx - 13 * std::cos(turn), 152 - 13 * std::sin(turn), cx + 13 * std::cos(turn),
                       152 + 13 * std::sin(turn), 5, RGBA(80, 80, 90, 255));
            }
        } else if (kind == "dino") {
            // The dino hops twice per cycle when walking and is held 6 pixels higher during the
            // whole fly sequence.
            d.frame(0, phase == 1 ? -4 * std::fabs(s) : phase == 2 ? -6 : 0);
            const RGBA body(120, 200, 80, 255), dark(70, 140, 50, 255), spike(250, 140, 40, 255);
            d.tri(20, 100 + 6 * s, 100, 100, 100, 140, body);  // tail
            for (int k = 0; k < 4; ++k) d.tri(90 + k * 28, 84, 104 + k * 28, 62, 118 + k * 28, 84, spike);
            // The legs swing against each other when walking. In flight the fixed 0.6 radians keep
            // both feet drawn in towards the middle.
            const double swing = phase == 1 ? 0.5 * s : phase == 2 ? 0.6 : 0.0;
            d.limb(110, 140, 110 + 45 * std::sin(swing), 140 + 45 * std::cos(swing), 18, dark);
            d.limb(180, 140, 180 - 45 * std::sin(swing), 140 + 45 * std::cos(swing), 18, dark);
            d.ellipse(145, 118, 80, 42, body);
            d.limb(205, 110, 245, 60, 26, body);  // neck
            d.ellipse(262, 56, 36, 22, body);     // head
            d.ellipse(272, 48, 7, 8, kWhite);
            d.ellipse(275, 48, 3, 4, kBlack);
            d.limb(268, 68, 292, 64, 3, dark);    // mouth
        } else {  // submarine
            d.frame(0, phase == 0 ? 2 * s : 3 * s);
            const RGBA hull(250, 210, 40, 255), dark(200, 150, 20, 255);
            // Half the height of the propeller seen from the side, as for the plane but with 26
            // pixels at most.
            const double c = std::cos(turn) * 26;
            d.limb(28, 115 - c, 28, 115 + c, 10, RGBA(90, 90, 100, 255));  // propeller
            d.rect(28, 110, 20, 10, dark);
            d.rect(130, 52, 60, 30, dark);        // tower
            d.limb(172, 52, 172, 28, 6, RGBA(90, 90, 100, 255));
            d.limb(172, 28, 186, 28, 6, RGBA(90, 90, 100, 255));  // periscope
            // Painted after the propeller, its shaft and the tower, so the hull covers the places
            // where they join it.
            d.ellipse(165, 115, 125, 50, hull);
            for (double cx : {120.0, 170.0, 220.0}) {
                d.ellipse(cx, 115, 15, 15, RGBA(120, 120, 130, 255));
                d.ellipse(cx, 115, 11, 11, RGBA(140, 210, 250, 255));
            }
        }
    }
    d.loop("idle", 0, 7);
    d.loop("walk", 8, 15);
    d.loop("fly", 16, 23);
    return d.animation();
}

// A bang on 256 x 256: growing fire and flying sparks that fade (16 frames).
zirwriter::Animation explosionAnimation() {
    Drawn d(256, 256, 30);
    for (int f = 0; f < 16; ++f) {
        // Dividing by 15 and not 16 makes the last frame reach t = 1, where the bang has faded out
        // completely.
        const double t = f / 15.0;
        // Stays at 255 for the first half, then falls evenly to 0; frame 11 has about 136. Without
        // the limit of 1 the early frames would come to as much as 510, which doesn't fit in a
        // uint8_t.
        const uint8_t fade = uint8_t(255 * std::min(1.0, 2 * (1 - t)));
        d.frame();
        // Smoke first, then the two smaller layers of fire over it, so the bright core stays on
        // top at all sizes.
        d.ellipse(128, 128, 30 + 90 * t, 30 + 90 * t, RGBA(120, 110, 100, uint8_t(fade / 2)));
        d.ellipse(128, 128, 20 + 80 * t, 20 + 80 * t, RGBA(240, 90, 20, fade));
        d.ellipse(128, 128, 10 + 55 * t, 10 + 55 * t, RGBA(255, 210, 40, fade));
        for (int k = 0; k < 8; ++k) {
            // Eight sparks, 45 degrees apart, fly outward from radius 30. They start outside the
            // fire and stay ahead of it, as its outer layer ends at 100.
            const double a = k * kPi / 4, r = 30 + 95 * t;
            d.ellipse(128 + r * std::cos(a), 128 + r * std::sin(a), 9, 9, RGBA(250, 60, 30, fade));
        }
    }
    return d.animation();
}

// The cannon on 220 x 140, its barrel to the left: it recoils and flashes at frame 16 (24 frames).
zirwriter::Animation cannonAnimation() {
    Drawn d(220, 140, 15);
    for (int f = 0; f < 24; ++f) {
        // The kick comes at once and wears off evenly: 14, 10.5, 7 and 3.5 pixels in frames 16 to
        // 19, then 0 again. It is added to x because the barrel points left; carriage and wheel
        // don't move.
        const double recoil = f >= 16 && f < 20 ? 14 - 3.5 * (f - 16) : 0;
        d.frame();
        d.rect(100, 110, 100, 22, RGBA(110, 70, 40, 255));  // carriage
        d.rect(30 + recoil, 44, 150, 40, RGBA(60, 65, 75, 255));
        d.rect(60 + recoil, 44, 12, 40, RGBA(200, 40, 40, 255));
        d.rect(120 + recoil, 44, 12, 40, RGBA(200, 40, 40, 255));
        d.ellipse(180 + recoil, 64, 26, 26, RGBA(60, 65, 75, 255));
        d.rect(18 + recoil, 38, 16, 52, RGBA(40, 45, 55, 255));  // muzzle
        d.ellipse(140, 112, 28, 28, RGBA(90, 55, 30, 255));      // wheel
        d.ellipse(140, 112, 8, 8, RGBA(200, 160, 60, 255));
        // The flash lasts three frames. Its outer flame shrinks from 22 by 18 to 14 by 12, which
        // still encloses the inner one of 12 by 10.
        if (f >= 16 && f <= 18) {
            d.ellipse(10, 64, 22 - 4 * (f - 16), 18 - 3 * (f - 16), RGBA(255, 150, 30, 230));
            d.ellipse(10, 64, 12, 10, RGBA(255, 240, 120, 255));
        }
    }
    return d.animation();
}

// A cannon ball on 60 x 60 with a spinning shine and a flickering flame behind it (8 frames).
zirwriter::Animation bulletAnimation() {
    Drawn d(60, 60, 15);
    for (int f = 0; f < 8; ++f) {
        // One eighth of a turn per frame, so frame 7 leads back into frame 0 and the loop has no
        // jump.
        const double a = f * kPi / 4;
        d.frame();
        // Doubling the angle makes the tip flicker twice per loop, through y = 30, 34, 30 and 26.
        // The ball is painted next and hides the flame's straight edge.
        d.tri(40, 22, 60, 30 + 4 * std::sin(a * 2), 40, 38, RGBA(255, 140, 30, 230));
        d.ellipse(28, 30, 22, 22, kBlack);
        d.ellipse(28 + 10 * std::cos(a), 30 + 10 * std::sin(a), 6, 6, RGBA(150, 150, 170, 255));
    }
    d.loop("fly", 0, 7);
    return d.animation();
}

// The end of a run gone wrong, on 1366 x 500: a dark band sweeps in from the left edge with a big
// white rewind sign (two arrows pointing back) that bounces once and settles (30 frames at 30).
// The run shows it mirrored, so the band comes in from the right.
zirwriter::Animation failScenarioAnimation() {
    Drawn d(1366, 500, 30);
    for (int f = 0; f < 30; ++f) {
        // Reaches 1 at frame 14 and stays there; from then on only the bounce moves the sign.
        const double t = std::min(1.0, f / 14.0);
        // Fast at first and slowing towards the end: frame 7 has t = 0.5 and already reaches
        // 1024.5 of the 1366 pixels.
        const double reach = 1366 * (1 - (1 - t) * (1 - t));
        // A sine wave of 16 frames that dies away. It starts at 0 in frame 14, so it joins the
        // sweep without a jump, peaks at about 9 pixels in frame 18, crosses 0 at 22 and swings
        // back by about 2 in frame 26.
        const double bounce = f < 14 ? 0 : 18 * std::sin((f - 14) * kPi / 8) * std::exp(-(f - 14) / 6.0);
        d.frame();
        d.rect(0, 90, reach, 320, RGBA(40, 30, 70, 200));
        d.rect(0, 100, reach, 6, RGBA(255, 210, 60, 255));
        d.rect(0, 394, reach, 6, RGBA(255, 210, 60, 255));
        // The sign rides 460 pixels behind the band's front edge. It is wholly off the canvas in
        // frame 0 and comes to rest around x = 906.
        const double cx = reach - 460 + bounce, cy = 250, r = 110;
        // Uses 24 slices, because corners would show more on a circle this large.
        d.ellipse(cx, cy, r + 12, r + 12, RGBA(255, 210, 60, 255), 24);
        d.ellipse(cx, cy, r, r, RGBA(230, 60, 70, 255), 24);
        for (int k = 0; k < 2; ++k) {
            const double x = cx + 10 - k * 62;
            d.tri(x + 30, cy - 55, x + 30, cy + 55, x - 40, cy, RGBA(255, 255, 255, 255));
        }
    }
    return d.animation();
}

// ---- pictures ----------------------------------------------------------------------------------

using drawing::Picture;
using drawing::saveAnimation;

// Tests the centre of each pixel against the ellipse. The loops go one pixel beyond the radii
// because int() cuts off fractions. Neither radius may be 0, since both are divisors.
void ellipse(Picture& p, double cx, double cy, double rx, double ry, Rgb c, unsigned char a = 255) {
    for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
        for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
            const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
            if (u * u + v * v <= 1) p.set(x, y, c, a);
        }
}

// Fills the polygon (even-odd rule).
void polygon(Picture& p, const std::vector<std::pair<double, double>>& pts, Rgb c, unsigned char a = 255) {
    // Start values beyond any picture, so the first point replaces them. With an empty list they
    // remain and the loops below don't run at all.
    double minY = 1e9, maxY = -1e9, minX = 1e9, maxX = -1e9;
    for (const auto& q : pts) {
        minX = std::min(minX, q.first), maxX = std::max(maxX, q.first);
        minY = std::min(minY, q.second), maxY = std::max(maxY, q.second);
    }
    for (int y = int(minY); y <= int(maxY); ++y)
        for (int x = int(minX); x <= int(maxX); ++x) {
            const double px = x + 0.5, py = y + 0.5;
            bool inside = false;
            // j follows one behind i and starts at the last point, so the edge from the last point
            // to the first is tested too and the outline needn't be closed by the caller.
            for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                const auto& qi = pts[i];
                const auto& qj = pts[j];
                // Counts the edges that cross the pixel's row to its right; an odd number means
                // inside. Comparing with > at both ends counts a corner shared by two edges
                // correctly. It also skips level edges, which would otherwise divide by zero in
                // the next line.
                if ((qi.second > py) != (qj.second > py) &&
                    px < (qj.first - qi.first) * (py - qi.second) / (qj.second - qi.second) + qi.first)
                    inside = !inside;
            }
            if (inside) p.set(x, y, c, a);
        }
}

void line(Picture& p, double x0, double y0, double x1, double y1, double thick, Rgb c) {
    const double dx = x1 - x0, dy = y1 - y0, len = std::max(1e-6, std::hypot(dx, dy));
    const double nx = -dy / len * thick / 2, ny = dx / len * thick / 2;
    // The corners go round the outline here, unlike in Drawn::limb, because polygon() expects an
    // outline and not a triangle strip.
    polygon(p, {{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
}

std::vector<std::pair<double, double>> starPoints(double cx, double cy, double outer, double inner) {
    std::vector<std::pair<double, double>> v;
    for (int k = 0; k < 10; ++k) {
        // Starts straight up, as y grows downward, and takes outer and inner points in turn every
        // 36 degrees. starPoints(36, 38, 35, 15) begins at (36, 3), and its sixth point is the
        // inner one at (36, 53).
        const double a = -kPi / 2 + k * kPi / 5, r = k % 2 ? inner : outer;
        v.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return v;
}

Picture star() {
    Picture p(72, 72);
    // An orange star with a smaller yellow one over it leaves an orange rim. The centre is 2
    // pixels below the picture's middle because the lower tips reach down only about 28 pixels,
    // against 35 for the top one.
    polygon(p, starPoints(36, 38, 35, 15), Rgb{240, 140, 20});
    polygon(p, starPoints(36, 38, 28, 11), Rgb{255, 220, 40});
    ellipse(p, 30, 30, 5, 4, Rgb{255, 250, 200});
    return p;
}

// Music notes: a quaver, a crotchet and two beamed quavers, each in its own colour.
Picture note(int kind) {
    Picture p(44, 52);
    const Rgb colours[] = {Rgb{40, 60, 200}, Rgb{200, 40, 140}, Rgb{20, 150, 120}};
    // kind must be 0, 1 or 2, as it indexes the array without a check.
    const Rgb c = colours[kind];
    if (kind == 2) {
        ellipse(p, 10, 42, 8, 6, c);
        ellipse(p, 32, 38, 8, 6, c);
        // Picture::rect takes two opposite corners, not a corner and a size as Drawn::rect does:
        // this stem is 3 pixels wide and ends at y = 42, the middle of its head.
        p.rect(16, 8, 19, 42, c);
        p.rect(38, 4, 41, 38, c);
        polygon(p, {{16, 8}, {41, 4}, {41, 11}, {16, 15}}, c);
    } else {
        ellipse(p, 16, 42, 10, 7, c);
        p.rect(23, 4, 27, 42, c);
        // The flag is the only difference in shape between the quaver and the crotchet.
        if (kind == 0) polygon(p, {{27, 4}, {40, 16}, {38, 24}, {27, 14}}, c);
    }
    return p;
}

// The obstacles of levels 1 to 8, each with its own shape and colours.
Picture obstacle(int kind) {
    // Kinds 0 to 2 return from their own block; any other value ends up as the bramble.
    if (kind == 0) {  // a cactus
        Picture p(110, 320);
        const Rgb green{40, 150, 60}, dark{20, 100, 40};
        p.rect(35, 30, 75, 320, green);
        ellipse(p, 55, 32, 20, 22, green);
        p.rect(8, 120, 35, 138, green);
        p.rect(8, 70, 24, 138, green);
        p.rect(70, 170, 102, 188, green);
        p.rect(86, 110, 102, 188, green);
        // Two columns of marks every 26 pixels, the right one lowered by half that distance so
        // that they alternate.
        for (int y = 40; y < 310; y += 26) {
            p.rect(42, y, 46, y + 8, dark);
            p.rect(64, y + 13, 68, y + 21, dark);
        }
        return p;
    }
    if (kind == 1) {  // a striped pole with a ball on top
        Picture p(70, 320);
        // Whole-number division of x + y gives bands 14 pixels wide, and their parity picks the
        // colour. As x and y count equally, the stripes run diagonally.
        for (int y = 40; y < 320; ++y)
            for (int x = 20; x < 50; ++x) p.set(x, y, ((x + y) / 14) % 2 ? Rgb{230, 40, 40} : Rgb{250, 250, 250});
        ellipse(p, 35, 24, 22, 22, Rgb{250, 200, 30});
        return p;
    }
    if (kind == 2) {  // a stone pillar
        Picture p(100, 330);
        p.rect(10, 0, 90, 330, Rgb{140, 140, 150});
        for (int y = 0; y < 330; y += 40) {
            p.rect(10, y, 90, y + 4, Rgb{90, 90, 100});
            // Moves the upright joint from row to row, as in a wall: 60 in the row at y = 0, 30 in
            // the row at y = 40, then 60 again.
            const int off = (y / 40) % 2 ? 30 : 60;
            p.rect(off, y, off + 4, y + 40, Rgb{90, 90, 100});
        }
        return p;
    }
    // A thorny bramble.
    Picture p(100, 320);
    const Rgb vine{130, 40, 160}, thorn{240, 220, 250};
    for (int y = 0; y < 320; ++y) {
        // The stem sways 14 pixels either way and repeats about every 151 rows.
        const double x = 50 + 14 * std::sin(y / 24.0);
        p.rect(int(x) - 9, y, int(x) + 9, y + 1, vine);
    }
    for (int y = 20; y < 310; y += 30) {
        // The same curve as the stem's, so the thorns stay attached to it. If one is changed, the
        // other must follow.
        const double x = 50 + 14 * std::sin(y / 24.0);
        polygon(p, {{x + 6, double(y)}, {x + 34, double(y + 8)}, {x + 6, double(y + 14)}}, thorn);
        polygon(p, {{x - 6, double(y + 12)}, {x - 34, double(y + 20)}, {x - 6, double(y + 26)}}, thorn);
    }
    return p;
}

// The cable of levels 9 and 10: quiet, and crackling with sparks.
Picture cable(bool sparks) {
    Picture p(80, 330);
    p.rect(32, 0, 48, 300, Rgb{30, 30, 35});
    for (int y = 300; y < 330; ++y)
        for (int x = 28; x < 52; ++x) p.set(x, y, ((x + y) / 6) % 2 ? Rgb{250, 210, 0} : Rgb{20, 20, 20});
    if (sparks) {
        // Narrower than the dark cable by 2 pixels on each side, which remain as an outline.
        p.rect(34, 0, 46, 300, Rgb{120, 200, 255});
        // Each stroke starts where the one before it ended, making one zigzag: from (10, 20) to
        // (70, 45), then back to (10, 70), and so on down to y = 320.
        for (int k = 0; k < 12; ++k) line(p, 40 + (k % 2 ? 30 : -30), 20.0 + k * 25, 40 + (k % 2 ? -30 : 30),
                                          45.0 + k * 25, 4, Rgb{255, 250, 120});
    }
    return p;
}

// The vehicle pick-up: a blue badge with a white steering wheel in a golden ring.
Picture vehicleBadge() {
    Picture p(96, 96);
    // Discs of falling size painted over each other: what stays visible of each is a ring, and the
    // white one between radius 28 and 21 is the wheel's rim.
    ellipse(p, 48, 48, 47, 47, Rgb{255, 200, 40});
    ellipse(p, 48, 48, 40, 40, Rgb{40, 110, 220});
    ellipse(p, 48, 48, 28, 28, Rgb{250, 250, 250});
    ellipse(p, 48, 48, 21, 21, Rgb{40, 110, 220});
    ellipse(p, 48, 48, 7, 7, Rgb{250, 250, 250});
    for (int k = 0; k < 3; ++k) {
        // Three spokes, 120 degrees apart, the first pointing straight down. Their length of 24
        // ends inside the rim, so no gap shows.
        const double a = kPi / 2 + k * 2 * kPi / 3;
        line(p, 48, 48, 48 + 24 * std::cos(a), 48 + 24 * std::sin(a), 6, Rgb{250, 250, 250});
    }
    return p;
}

// The boost: a green double arrow pointing ahead.
Picture boostArrow() {
    Picture p(110, 80);
    for (int k = 0; k < 2; ++k) {
        // The second arrow starts 46 pixels further on and is painted over the tip of the first.
        // Its own tip ends at 110, the width of the picture.
        const double x = 8 + k * 46;
        // Six points with a notch at the back give the arrow its shape; the smaller green one
        // painted next leaves this white one as a rim.
        polygon(p, {{x - 4, 2}, {x + 26, 2}, {x + 56, 40}, {x + 26, 78}, {x - 4, 78}, {x + 26, 40}}, Rgb{255, 255, 255});
        polygon(p, {{x + 2, 8}, {x + 24, 8}, {x + 50, 40}, {x + 24, 72}, {x + 2, 72}, {x + 28, 40}}, Rgb{60, 200, 60});
    }
    return p;
}

// A member's face: dizzy (crossed eyes) or with its eyes shut.
Picture failFace(Rgb body, bool shut) {
    Picture p(120, 120);
    ellipse(p, 60, 62, 52, 52, body);
    const Rgb ink{25, 25, 35};
    for (double cx : {40.0, 80.0}) {
        // writeRunnerContent saves the dizzy face with the suffix 0 and the shut one with 1.
        if (shut) {
            line(p, cx - 12, 50, cx + 12, 50, 5, ink);
        } else {
            ellipse(p, cx, 50, 14, 14, Rgb{250, 250, 250});
            line(p, cx - 8, 42, cx + 8, 58, 4, ink);
            line(p, cx - 8, 58, cx + 8, 42, 4, ink);
        }
    }
    ellipse(p, 60, 88, 12, 9, Rgb{120, 30, 40});
    // Little stars of the crash.
    polygon(p, starPoints(16, 14, 12, 5), Rgb{255, 220, 40});
    polygon(p, starPoints(104, 18, 10, 4), Rgb{255, 220, 40});
    return p;
}

// A member's head peeking out of a vehicle.
Picture head(Rgb body) {
    Picture p(56, 72);
    // Antennae before the head, so that its disc covers their lower ends.
    line(p, 20, 22, 12, 4, 4, Rgb{45, 40, 55});
    line(p, 36, 22, 44, 4, 4, Rgb{45, 40, 55});
    ellipse(p, 12, 5, 5, 5, body);
    ellipse(p, 44, 5, 5, 5, body);
    ellipse(p, 28, 46, 26, 26, body);
    ellipse(p, 21, 40, 7, 8, Rgb{250, 250, 250});
    ellipse(p, 37, 40, 7, 8, Rgb{250, 250, 250});
    // The pupils sit 2 pixels right of the middle of the eyes, so the head looks the way the
    // vehicles face.
    ellipse(p, 23, 41, 3, 4, Rgb{25, 25, 35});
    ellipse(p, 39, 41, 3, 4, Rgb{25, 25, 35});
    ellipse(p, 29, 58, 6, 3, Rgb{120, 30, 40});
    return p;
}

// The cracked screen of a crash: white cracks running out from a point left of the centre, on a
// transparent 1366 x 768 picture.
Picture brokenGlass() {
    Picture p(1366, 768);
    const double cx = 560, cy = 360;
    for (int k = 0; k < 11; ++k) {
        // Eleven cracks spread over the full circle, each turned by up to 0.3 radians. Sines of
        // the counters stand in for random numbers, so each run draws the same picture.
        const double a = k * 2 * kPi / 11 + 0.3 * std::sin(k * 1.7);
        double x = cx, y = cy;
        for (int seg = 0; seg < 5; ++seg) {
            const double turn = a + 0.35 * std::sin(k * 3.1 + seg * 2.3);
            // Lengths of 70, 110 and 150 in turn; adding seg to k makes neighbouring cracks break
            // at different distances.
            const double len = 70 + 40 * ((k + seg) % 3);
            const double nx = x + len * std::cos(turn), ny = y + len * std::sin(turn);
            // The crack thins as it runs outward: 5, 4, 3, 2 and finally 1.5 pixels, where the
            // lower limit applies.
            line(p, x, y, nx, ny, std::max(1.5, 5.0 - seg), Rgb{245, 250, 255});
            // The next piece starts at this one's end, which keeps the crack in one line despite
            // its bends.
            x = nx, y = ny;
        }
    }
    for (int ring = 1; ring <= 2; ++ring)
        for (int k = 0; k < 11; ++k) {
            // Both ends of a piece have the same radius, and every second piece lies 15 pixels
            // further out, so the rings look splintered rather than round.
            const double a0 = k * 2 * kPi / 11, a1 = (k + 1) * 2 * kPi / 11, r = 60.0 * ring + 15 * (k % 2);
            line(p, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), 2,
                 Rgb{245, 250, 255});
        }
    return p;
}

// A stage light hanging from its top right corner: a dark lamp and a soft yellow cone below it.
Picture stageLight(bool warm) {
    Picture p(320, 800);
    const Rgb beam = warm ? Rgb{255, 230, 120} : Rgb{200, 230, 255};
    for (int y = 60; y < 800; ++y) {
        // The cone widens evenly, from 20 pixels on either side under the lamp to about 146 in the
        // last row.
        const double half = 20 + (y - 60) * 0.17;
        // Fades from 110 right under the lamp to 8 in the last row, so the beam has no hard lower
        // end.
        const unsigned char a = (unsigned char)(110 * (1 - (y - 60) / 800.0));
        for (int x = int(260 - half); x < int(260 + half); ++x) p.set(x, y, beam, a);
    }
    // Painted after the beam, so the lamp covers its upper end.
    p.rect(230, 0, 290, 60, Rgb{40, 40, 50});
    ellipse(p, 260, 60, 32, 10, beam);
    return p;
}

// The stage's curtain: red folds with a golden hem.
Picture curtains() {
    Picture p(520, 768);
    for (int x = 0; x < 520; ++x) {
        // Brightness swings between 0.5 and 1 in seven full waves across the width, about 74
        // pixels per fold. It never exceeds 1, so the colour values fit in a byte.
        const double fold = 0.75 + 0.25 * std::cos(x / 520.0 * 14 * kPi);
        const Rgb c{(unsigned char)(200 * fold), (unsigned char)(30 * fold), (unsigned char)(50 * fold)};
        p.rect(x, 0, x + 1, 768, c);
    }
    p.rect(0, 0, 520, 40, Rgb{230, 180, 40});
    p.rect(0, 738, 520, 768, Rgb{230, 180, 40});
    return p;
}

// The pause menu's bar: a dark blue rounded plate with a lighter rim, wide enough for four buttons.
Picture pauseBar() {
    Picture p(640, 170);
    p.roundedFill(40, Rgb{235, 240, 255});
    for (int y = 6; y < 164; ++y)
        for (int x = 6; x < 634; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Distance to an inner rectangle from (40, 40) to (600, 130), which is 0 inside it.
            // Pixels within 34 of it make a plate with round corners and a rim of 6 pixels. In the
            // corner, (6.5, 6.5) gives 33.5 both ways, too far away, while (6.5, 85) gives 33.5
            // and 0 and is filled.
            const double dx = std::max({0.0, 40 - px, px - 600}), dy = std::max({0.0, 40 - py, py - 130});
            if (dx * dx + dy * dy <= 34.0 * 34.0) p.set(x, y, Rgb{40, 60, 120});
        }
    return p;
}

// The pause menu's home button: a white house on a green disc (lighter when pressed).
Picture homeButton(bool pressed) {
    Picture p(110, 110);
    const Rgb plate = pressed ? Rgb{140, 220, 150} : Rgb{60, 170, 80};
    p.disc(55, 55, 54, Rgb{255, 255, 255});
    p.disc(55, 55, 49, plate);
    polygon(p, {{25, 55}, {55, 27}, {85, 55}}, Rgb{255, 255, 255});
    p.rect(34, 54, 76, 82, Rgb{255, 255, 255});
    // The door has the plate's colour and so looks cut out of the house; it follows the pressed
    // state along with the plate.
    p.rect(49, 64, 61, 82, plate);
    return p;
}

// A soft round puff for the trails.
Picture puff() {
    Picture p(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // 15.5 is the middle of the pixel indices 0 to 31. The distance is scaled so that 1 is
            // the picture's edge, and the squared falloff makes the puff fade quickly: halfway out
            // the alpha is only 63.
            const double r = std::hypot(x - 15.5, y - 15.5) / 16;
            if (r < 1) p.set(x, y, Rgb{255, 255, 255}, (unsigned char)(255 * (1 - r) * (1 - r)));
        }
    return p;
}

Picture lineMarker() {
    Picture p(6, 2000);
    p.rect(0, 0, 6, 2000, Rgb{255, 255, 255});
    return p;
}

// ---- property lists ----------------------------------------------------------------------------

// Where each member's head goes on a vehicle: x from the animation's centre, y above its bottom
// (the head then rises by 100), z against the animation (below 0: behind the body), rotation.
engine::ValueMap heads(const std::string& kind) {
    // Values for a kind that changes none of them. The car takes over the start and the step and
    // only lowers the seats.
    double seatY = 0, firstX = -100, step = 40;
    int z = -1;
    if (kind == "plane") seatY = 10, firstX = -85, step = 34;
    if (kind == "car") seatY = -20;
    // Only the dino has a positive z, so its riders sit in front of its body; in the other
    // vehicles the heads are behind the body.
    if (kind == "dino") seatY = 2, firstX = -90, step = 32, z = 1;
    if (kind == "submarine") seatY = 8, firstX = -80, step = 34;
    engine::ValueMap map;
    // The leader rides in front.
    const char* order[] = {"guitar", "voice", "bass", "drums", "sax", "keys"};
    for (int i = 0; i < 6; ++i) {
        engine::ValueMap place;
        // The first name gets the largest x, which is the front, as the vehicles face right. On
        // the plane the guitar sits at -85 + 34 * 5 = 85 and the keys at -85.
        place["x"] = firstX + step * (5 - i);
        // Every second head is 4 higher and tilts the other way, so the row doesn't look stiff.
        place["y"] = seatY + (i % 2) * 4;
        place["z"] = z;
        place["rotation"] = (i % 2 ? -6.0 : 5.0);
        map[order[i]] = engine::Value(place);
    }
    return map;
}

// The trail of a vehicle: smoke (plane), dust (car) or bubbles (submarine).
engine::ValueMap trail(const std::string& kind) {
    engine::ValueMap d;
    d["maxParticles"] = 30;
    d["duration"] = -1;
    d["emitterType"] = 0;
    d["positionType"] = 0;
    d["particleLifespan"] = 0.7;
    d["particleLifespanVariance"] = 0.2;
    // Points backward from a vehicle that faces right.
    d["angle"] = 180;
    d["angleVariance"] = 12;
    d["speed"] = 350;
    d["speedVariance"] = 40;
    d["gravityx"] = 0;
    // Only the bubbles are pulled along y; smoke and dust keep to their direction.
    d["gravityy"] = kind == "submarine" ? 120 : 0;
    d["sourcePositionx"] = 0;
    d["sourcePositiony"] = 0;
    d["sourcePositionVariancex"] = 4;
    d["sourcePositionVariancey"] = 8;
    d["startParticleSize"] = kind == "submarine" ? 14 : 26;
    d["startParticleSizeVariance"] = 6;
    // Smoke and dust double in size while they fade; bubbles hardly grow.
    d["finishParticleSize"] = kind == "submarine" ? 18 : 52;
    const double colours[3][3] = {{0.95, 0.95, 0.95}, {0.65, 0.5, 0.35}, {0.6, 0.85, 1.0}};
    // Picks the row of the table above; any kind other than plane and car gets the bubbles'
    // colour.
    const int c = kind == "plane" ? 0 : kind == "car" ? 1 : 2;
    d["startColorRed"] = colours[c][0];
    d["startColorGreen"] = colours[c][1];
    d["startColorBlue"] = colours[c][2];
    d["startColorAlpha"] = 0.8;
    // The same colour as at the start, so a particle only loses alpha, from 0.8 to 0, and doesn't
    // change its hue.
    d["finishColorRed"] = colours[c][0];
    d["finishColorGreen"] = colours[c][1];
    d["finishColorBlue"] = colours[c][2];
    d["finishColorAlpha"] = 0.0;
    d["blendFuncSource"] = 1;
    d["blendFuncDestination"] = 771;
    // Must match the name under which writeRunnerContent saves puff(), in the same folder as the
    // particle lists.
    d["textureFileName"] = "vehicle-puff.png";
    return d;
}

// The boost's burst: white-green streaks flying back from the band for half a second (the run sets
// their speed).
engine::ValueMap boostBurst() {
    // Takes over what isn't set below, including the backward angle, the texture and the fading
    // alpha. A change to the plane's trail can therefore change the boost as well.
    engine::ValueMap d = trail("plane");
    d["maxParticles"] = 60;
    d["duration"] = 0.5;
    d["particleLifespan"] = 0.5;
    d["angleVariance"] = 25;
    // A wide source area, so the streaks start all over the band and not at one point.
    d["sourcePositionVariancex"] = 200;
    d["sourcePositionVariancey"] = 160;
    d["startParticleSize"] = 30;
    d["finishParticleSize"] = 8;
    d["startColorRed"] = 0.7;
    d["startColorGreen"] = 1.0;
    d["startColorBlue"] = 0.6;
    d["finishColorRed"] = 1.0;
    d["finishColorGreen"] = 1.0;
    d["finishColorBlue"] = 1.0;
    return d;
}

// ---- sounds ------------------------------------------------------------------------------------

using sounds::writeWav;

// `seconds` of sound from a function of time, with a short fade at both ends.
std::vector<float> render(double seconds, const std::function<double(double)>& f) {
    // A fraction of a sample at the end is cut off, so t stays below `seconds` in the loop.
    std::vector<float> s(size_t(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        // Rises from 0 to 1 within the first 4 milliseconds and falls the same way at the end; at
        // t = 0.002 it is 0.5. Without it a sound that starts or stops away from 0 would click.
        const double edge = std::min(1.0, std::min(t, seconds - t) / 0.004);
        // Some effects add up to more than 1, such as m23c.mp3 with parts of 0.7 and 0.5, so the
        // sum is limited before it is stored.
        s[i] = float(std::clamp(f(t) * edge, -1.0, 1.0));
    }
    return s;
}

// Repeatable noise in -1..1.
double noise(double t) {
    // Mixes the number of the sample into a scattered value and keeps no state, so the same t
    // gives the same noise on every run. The products are meant to overflow, which is well defined
    // for unsigned numbers. t mustn't be negative.
    uint32_t x = uint32_t(t * kRate) * 2654435761u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    // The low 16 bits are scaled so that 0 becomes -1 and 65535 just under 1.
    return (x & 0xFFFF) / 32768.0 - 1;
}

// With an hz that changes over time, the pitch heard isn't hz itself, because the phase is hz * t.
// For boost.mp3 the phase is 300t + 2000t³, so the pitch is 300 + 6000t²: at t = 0.4 that is 1260
// Hz, not 620.
double sine(double hz, double t) { return std::sin(2 * kPi * hz * t); }

struct Effect {
    // File name below sounds/runner/sfx. Each effect goes through writeWav, whatever its
    // extension.
    const char* name;
    double seconds;
    // Gets the time in seconds from the start of the sound; values outside -1..1 are cut by
    // render().
    std::function<double(double)> f;
};

const std::vector<Effect>& effects() {
    // The engine loops use whole numbers of hertz so that each wave completes whole cycles in its
    // second; 60.5 Hz would break off half a cycle early. Keep to this when changing their pitch
    // or length.
    static const std::vector<Effect> list = {
        {"levelStar.wav", 0.35, [](double t) { return 0.4 * (sine(1318.5, t) + sine(1760, t)) * std::exp(-t * 9); }},
        {"m22.mp3", 0.35, [](double t) { return (0.6 * sine(110 - 60 * t, t) + 0.4 * noise(t)) * std::exp(-t * 12); }},
        {"m23a.mp3", 0.5, [](double t) { return 0.4 * sine(t < 0.25 ? 880 : 660, t); }},
        {"m23b.mp3", 0.3, [](double t) { return 0.3 * noise(t) * (t / 0.3) + 0.2 * sine(200 + 900 * t, t); }},
        {"m23c.mp3", 0.5, [](double t) { return (0.7 * sine(60, t) + 0.5 * noise(t)) * std::exp(-t * 8); }},
        {"m23d.mp3", 0.6, [](double t) { return 0.3 * sine(1200 - 600 * t, t); }},
        {"boost.mp3", 0.4, [](double t) { return 0.4 * sine(300 + 2000 * t * t, t); }},
        {"vehicle-pickup.mp3", 0.4,
         [](double t) { return 0.35 * sine(t < 0.1 ? 523 : t < 0.2 ? 659 : t < 0.3 ? 784 : 1046, t); }},
        {"vehicle-explosion.mp3", 1.0, [](double t) { return (0.8 * noise(t) + 0.4 * sine(50, t)) * std::exp(-t * 4); }},
        {"clap.mp3", 0.15, [](double t) { return 0.8 * noise(t) * std::exp(-t * 40); }},
        {"bug-blink.mp3", 0.06, [](double t) { return 0.3 * sine(1500, t); }},
        // Engine loops of exactly one second, so they come round without a click.
        {"vehicle-plane.mp3", 1.0, [](double t) { return 0.25 * (std::fmod(t * 90, 1.0) - 0.5) + 0.1 * sine(180, t); }},
        {"vehicle-car.mp3", 1.0, [](double t) { return 0.3 * sine(60, t) * (0.7 + 0.3 * sine(4, t)); }},
        {"vehicle-dino.mp3", 1.0,
         [](double t) { return 0.6 * sine(70, t) * std::exp(-std::fmod(t, 0.5) * 14); }},
        {"vehicle-submarine.mp3", 1.0, [](double t) { return 0.3 * sine(50, t) + 0.05 * sine(900 + 300 * sine(3, t), t); }},
        // The run's start, its crashes and its fatal end.
        {"levelStart.mp3", 0.6, [](double t) { return 0.35 * sine(t < 0.15 ? 523 : t < 0.3 ? 659 : 784, t); }},
        {"rewind0.mp3", 0.5, [](double t) { return 0.3 * sine(400 + 1600 * std::fmod(t * 8, 1.0), t); }},
        {"levelFail.mp3", 1.0, [](double t) { return 0.35 * sine(t < 0.3 ? 392 : t < 0.6 ? 370 : 311 - 20 * t, t); }},
        {"levelFailSwish.mp3", 0.7, [](double t) { return 0.5 * noise(t) * std::sin(kPi * t / 0.7) * (0.4 + t); }},
    };
    return list;
}

}  // namespace

const std::vector<std::string>& runnerMembers() {
    // The same names in the same order as in memberLooks(). The files are written from that list
    // and not from this one, so a new member must be added to both and to the seating order in
    // heads().
    static const std::vector<std::string> names = {"voice", "guitar", "bass", "drums", "sax", "keys"};
    return names;
}

const std::vector<std::string>& runnerVehicles() {
    // writeRunnerContent makes the files of each name listed here. A new name also needs its own
    // branches in vehicleAnimation(), heads() and trail(), or it is drawn as a submarine with
    // default seats and bubbles.
    static const std::vector<std::string> names = {"plane", "car", "dino", "submarine"};
    return names;
}

// Returns false at the first failure with `error` handed to the call that failed; files written
// before that stay in place.
bool writeRunnerContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    const stdfs::path zir = root / "zir/runner";
    for (const MemberLook& look : memberLooks()) {
        if (!saveAnimation(zir / (std::string(look.name) + ".zir"), memberAnimation(look), error)) return false;
        const std::string n = look.name;
        // The || chain stops at the first save that fails, so no later picture is drawn and
        // `error` isn't passed on to another call.
        if (!failFace(look.picture, false).save(root / ("runner/failScenario/" + n + "0.png"), error) ||
            !failFace(look.picture, true).save(root / ("runner/failScenario/" + n + "1.png"), error) ||
            !head(look.picture).save(root / ("runner/vehicle-head/" + n + ".png"), error))
            return false;
    }
    for (const std::string& kind : runnerVehicles()) {
        // The animation and the head positions belong together: the positions are measured from
        // this drawing's centre and bottom, so moving its seats means changing heads() too.
        if (!saveAnimation(zir / (kind + ".zir"), vehicleAnimation(kind), error) ||
            !drawing::writePlist(root / ("plists/vehicle-" + kind + ".plist"), heads(kind), error))
            return false;
        // The dino leaves no trail.
        if (kind != "dino" && !drawing::writePlist(root / ("particles/vehicle-" + kind + ".plist"), trail(kind), error))
            return false;
    }
    if (!saveAnimation(zir / "failScenario.zir", failScenarioAnimation(), error) ||
        !brokenGlass().save(root / "runner/failScenario/sklo.png", error) ||
        !stageLight(true).save(root / "runner/ending/light1.png", error) ||
        !stageLight(false).save(root / "runner/ending/light2.png", error) ||
        !curtains().save(root / "runner/ending/curtains.png", error) ||
        !pauseBar().save(root / "run-pause-menu/menubar.png", error) ||
        !homeButton(false).save(root / "run-pause-menu/homebutton.png", error) ||
        !homeButton(true).save(root / "run-pause-menu/homebutton-hover.png", error) ||
        !drawing::writePlist(root / "particles/boost.plist", boostBurst(), error))
        return false;
    if (!saveAnimation(zir / "explosion.zir", explosionAnimation(), error) ||
        !saveAnimation(zir / "cannon.zir", cannonAnimation(), error) ||
        !saveAnimation(zir / "cannon-bullet.zir", bulletAnimation(), error))
        return false;

    const stdfs::path pictures = root / "runner";
    if (!star().save(pictures / "star.png", error) || !lineMarker().save(pictures / "line.png", error) ||
        !vehicleBadge().save(pictures / "vehicle.png", error) || !boostArrow().save(pictures / "speed.png", error) ||
        !cable(false).save(pictures / "cable0.png", error) || !cable(true).save(pictures / "cable1.png", error) ||
        !puff().save(root / "particles/vehicle-puff.png", error))
        return false;
    // The limit matches the three colours in note(); a fourth pass would read past the end of that
    // array.
    for (int k = 0; k < 3; ++k)
        if (!note(k).save(pictures / ("note" + std::to_string(k) + ".png"), error)) return false;
    // Saves kinds 0 to 3 as fail0.png to fail3.png, the last one being the bramble.
    for (int k = 0; k < 4; ++k)
        if (!obstacle(k).save(pictures / ("fail" + std::to_string(k) + ".png"), error)) return false;

    // Each sound is sampled just before it is written and then dropped, so only one is held in
    // memory at a time.
    for (const Effect& e : effects())
        if (!writeWav(root / "sounds/runner/sfx" / e.name, render(e.seconds, e.f), error)) return false;
    return true;
}

}  // namespace democontent
