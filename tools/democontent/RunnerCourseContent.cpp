#include "RunnerCourseContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "Drawing.h"
#include "Sounds.h"
#include "engine/Value.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

using drawing::Picture;
using drawing::Rgb;

constexpr double kPi = 3.14159265358979323846;

// ---- hand-made courses ---------------------------------------------------------------------------
//
// The band runs at 300 points a second at speed 1 from x 800; the floor is at y 60 and the ceiling
// at 580. A leader walking on the floor takes stars up to y 150; holding lifts it about 100 a
// second. Every course ends with the "end" node, after which the run scene adds the stage, ten
// stars and the "end" and "finish" lines.

class Course {
  public:
    std::vector<CourseNode> nodes;

    void line(const std::string& name, float x) { add(name, x, 0); }
    void star(float x, float y) { add("note2c", x, y).tag = 0; }
    // Stars from (x0, y0) to (x1, y1), `n` of them evenly spaced.
    void starRow(int n, float x0, float y0, float x1, float y1) {
        for (int i = 0; i < n; ++i) {
            const float k = n > 1 ? float(i) / float(n - 1) : 0;
            star(x0 + (x1 - x0) * k, y0 + (y1 - y0) * k);
        }
    }
    // An arch of `n` stars from x0 to x1, rising from `base` to `base + height` in the middle.
    void starArch(int n, float x0, float x1, float base, float height) {
        for (int i = 0; i < n; ++i) {
            const float k = float(i) / float(n - 1);
            star(x0 + (x1 - x0) * k, base + height * float(std::sin(kPi * k)));
        }
    }
    // An obstacle standing on the floor (its top about `top`) or, flipped, hanging from above
    // (its lower end about `bottom`). The obstacle's box is 390 high around its position.
    CourseNode& standing(const std::string& name, float x, float top, int picture = 0) {
        CourseNode& n = add(name, x, top - 195);
        n.file = "runner/fail" + std::to_string(picture) + ".png";
        return n;
    }
    CourseNode& hanging(const std::string& name, float x, float bottom, int picture = 0) {
        CourseNode& n = add(name, x, bottom + 195);
        n.flipY = true;
        n.file = "runner/fail" + std::to_string(picture) + ".png";
        return n;
    }
    void boost(float x, float y) { add("speed", x, y); }
    void vehicle(const std::string& kind, float x, float y) { add("vehicle_" + kind, x, y); }
    void end(float x) { add("end", x, 0); }

  private:
    CourseNode& add(const std::string& name, float x, float y) {
        CourseNode n;
        n.name = name;
        n.x = x;
        n.y = y;
        nodes.push_back(n);
        return nodes.back();
    }
};

// Level 1 teaches holding and letting go: a walk over floor stars, the "go up" lesson with stars
// climbing to the sky, the first member, the "go down" lesson with stars sinking to the floor, and
// then a free run with the second member and a boost. Nothing can crash.
std::vector<CourseNode> level1() {
    Course c;
    c.starRow(5, 1700, 110, 2300, 110);
    c.line("tutorial_goUp", 2800);
    c.starRow(7, 3200, 170, 4400, 470);
    c.line("char_drums", 4800);
    c.starRow(4, 5000, 480, 5450, 480);
    c.line("tutorial_goDown", 5600);
    c.starRow(6, 5900, 470, 6900, 110);
    c.line("tutorial_end", 7300);
    c.starArch(7, 7700, 8900, 120, 260);
    c.line("char_keys", 9600);
    c.boost(10000, 120);
    c.starArch(9, 10400, 11500, 120, 330);
    c.end(12000);
    return c.nodes;
}

// Level 2 teaches the obstacle: the root stands after the "tutorial_root" line, and until
// "tutorial_end" the game waits whenever the band sinks below 360; then obstacles from the floor
// and from above, two members, a boost and a plane.
std::vector<CourseNode> level2() {
    Course c;
    c.starRow(5, 1500, 110, 2100, 110);
    c.line("tutorial_root", 2800);
    c.starRow(5, 3000, 440, 3800, 440);
    c.standing("danger_root", 3400, 300, 1);
    c.line("tutorial_end", 4200);
    c.line("char_bass", 4700);
    c.starArch(5, 5000, 5600, 120, 120);
    c.standing("danger", 6000, 270);
    c.starArch(5, 5850, 6150, 380, 60);
    c.starRow(4, 6600, 110, 7100, 110);
    c.hanging("danger", 7600, 330);
    c.starRow(3, 7450, 150, 7750, 150);
    c.line("char_keys", 8400);
    c.boost(8800, 140);
    c.standing("danger", 9600, 260, 1);
    c.starArch(5, 9450, 9750, 380, 60);
    c.vehicle("plane", 10600, 300);
    c.starArch(9, 11000, 12200, 200, 260);
    c.hanging("danger", 12800, 360);
    c.starRow(4, 12600, 160, 13000, 160);
    c.end(13600);
    return c.nodes;
}

// Level 3 is under water up to y 290: the band swims slowly there and splashes at the surface.
// Stars under water and in the air, obstacles rising out of the water and hanging from above,
// three members and a submarine.
std::vector<CourseNode> level3() {
    Course c;
    c.starRow(5, 1600, 140, 2200, 140);
    c.line("char_voice", 2800);
    c.starArch(6, 3100, 3900, 320, 180);
    c.standing("danger", 4500, 250);
    c.starArch(5, 4350, 4650, 380, 60);
    c.starRow(4, 5100, 120, 5600, 200);
    c.hanging("danger", 6300, 300, 1);
    c.starRow(3, 6150, 150, 6450, 150);
    c.line("char_drums", 7000);
    c.vehicle("submarine", 7800, 200);
    c.starRow(6, 8200, 120, 9200, 240);
    c.standing("danger", 9800, 230, 1);
    c.starArch(5, 9650, 9950, 360, 60);
    c.line("char_keys", 10600);
    c.boost(11000, 330);
    c.starArch(7, 11400, 12400, 330, 200);
    c.hanging("danger", 13000, 320);
    c.starRow(4, 12800, 150, 13200, 150);
    c.standing("danger", 13900, 240);
    c.starArch(5, 13750, 14050, 370, 60);
    c.end(14800);
    return c.nodes;
}

std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

// A JSON string of plain layout names and paths (letters, digits, "_", "/", ".", "-").
std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// ---- the generated course's settings --------------------------------------------------------------

struct PartSettings {
    int gapMin, gapMax;
    std::vector<std::pair<int, std::string>> extras;
    double dangerMin, dangerMax, maxSpeed;
    bool overMax;
};

engine::Value partValue(const PartSettings& p) {
    engine::ValueMap d;
    d["gapRangeMin"] = double(p.gapMin);
    d["gapRangeMax"] = double(p.gapMax);
    engine::ValueVector extras;
    for (const auto& e : p.extras) {
        engine::ValueMap x;
        x["afterTime"] = e.first;
        x["name"] = e.second;
        extras.emplace_back(std::move(x));
    }
    d["extras"] = engine::Value(std::move(extras));
    d["dangerMin"] = p.dangerMin;
    d["dangerMax"] = p.dangerMax;
    d["maxSpeed"] = p.maxSpeed;
    d["canGoOverMaxSpeed"] = p.overMax;
    return engine::Value(std::move(d));
}

// The run's tempo of each generated level (the tempo of its music).
int generatedBpm(int level) {
    static const int bpm[] = {118, 122, 126, 128, 132, 136, 140};
    return bpm[std::clamp(level, 4, 10) - 4];
}

// Levels 4 to 10: obstacles stand on the floor or hang from the top with a free lane between
// them that narrows level by level; later levels bring vehicles and cannons and more speed. Part 0
// (a restart after a crash, the runs after the stories) has wider gaps.
engine::ValueMap generatedSettings() {
    engine::ValueMap file;
    for (int level = 4; level <= 10; ++level) {
        const int k = level - 4;
        std::vector<std::pair<int, std::string>> extras;
        // Level 4 gives two more star patterns on the way; vehicles come from level 5 on.
        if (level == 4) extras = {{20, "stars"}, {35, "stars"}};
        if (level == 5) extras = {{18, "vehicle"}, {40, "stars"}};
        if (level >= 6) extras = {{14, "cannon"}, {30, "vehicle"}};
        if (level >= 8) extras.push_back({44, "cannon_2"});
        // Level 4's obstacles are low stumps and hang out of reach of a band in the middle; each
        // level after raises them (and lowers the hanging ones) a little.
        const double dangerMin = -0.3 + 0.03 * k, dangerMax = -0.1 + 0.045 * k;
        const double maxSpeed = 2.5 + 0.25 * k;
        const PartSettings one{900 - 30 * k, 1200 - 40 * k, extras, dangerMin, dangerMax, maxSpeed, level == 10};
        PartSettings zero = one;
        zero.gapMin += 120;
        zero.gapMax += 120;
        engine::ValueMap entry;
        entry["bpm"] = generatedBpm(level);
        entry["0"] = partValue(zero);
        entry["1"] = partValue(one);
        file[std::to_string(level)] = engine::Value(std::move(entry));
    }
    return file;
}

// ---- pictures ------------------------------------------------------------------------------------

// The night sky of levels 2 and 3 (shown at scale 2): deep blue to violet, a moon and stars.
Picture nightSky() {
    const int w = 700, h = 400;
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        const double k = double(y) / h;
        const Rgb c{static_cast<unsigned char>(20 + 40 * k), static_cast<unsigned char>(24 + 20 * k),
                    static_cast<unsigned char>(70 + 50 * k)};
        p.rect(0, y, w, y + 1, c);
    }
    uint32_t seed = 77;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };
    for (int i = 0; i < 90; ++i) {
        const int x = next(w), y = next(h * 3 / 4);
        p.disc(float(x), float(y), i % 9 == 0 ? 2.2f : 1.2f, Rgb{255, 250, 220});
    }
    p.disc(560, 80, 44, Rgb{250, 240, 190});
    p.disc(578, 70, 40, Rgb{22, 26, 74});
    return p;
}

// A drop of the water splash.
Picture waterDrop() {
    Picture p(16, 16);
    p.disc(8, 8, 7, Rgb{150, 210, 255});
    p.disc(6, 6, 3, Rgb{235, 248, 255});
    return p;
}

engine::ValueMap waterSplash() {
    engine::ValueMap d;
    d["maxParticles"] = 40;
    d["duration"] = 0.25;
    d["emitterType"] = 0;
    d["positionType"] = 0;
    d["particleLifespan"] = 0.6;
    d["particleLifespanVariance"] = 0.2;
    d["angle"] = 90;
    d["angleVariance"] = 35;
    d["speed"] = 320;
    d["speedVariance"] = 80;
    d["gravityx"] = 0;
    d["gravityy"] = -900;
    d["sourcePositionx"] = 0;
    d["sourcePositiony"] = 0;
    d["sourcePositionVariancex"] = 30;
    d["sourcePositionVariancey"] = 4;
    d["startParticleSize"] = 16;
    d["startParticleSizeVariance"] = 6;
    d["finishParticleSize"] = 8;
    d["startColorRed"] = 0.75;
    d["startColorGreen"] = 0.9;
    d["startColorBlue"] = 1.0;
    d["startColorAlpha"] = 0.9;
    d["finishColorRed"] = 0.6;
    d["finishColorGreen"] = 0.8;
    d["finishColorBlue"] = 1.0;
    d["finishColorAlpha"] = 0.0;
    d["blendFuncSource"] = 1;
    d["blendFuncDestination"] = 771;
    d["textureFileName"] = "water-drop.png";
    return d;
}

// The two-player prototype's background of level 1, "runner/level1/<layer>-<tile>.png": a green
// ground strip (layer 1), blue hills (layer 2) and violet mountains (layer 3), three tiles each,
// 2000 wide, each tile with its own pattern so the wrap can be seen.
Picture prototypeTile(int layer, int tile) {
    const int w = 2000;
    const int h = layer == 1 ? 140 : layer == 2 ? 300 : 460;
    Picture p(w, h);
    const Rgb colour = layer == 1 ? Rgb{70, 170, 60} : layer == 2 ? Rgb{70, 120, 200} : Rgb{140, 90, 180};
    for (int x = 0; x < w; ++x) {
        const double t = 2 * kPi * x / w;
        const double top =
            layer == 1 ? 20 : h * (0.35 + 0.2 * std::sin(t * (tile + 2)) * std::cos(t * 3 + layer));
        p.rect(x, int(std::max(0.0, top)), x + 1, h, colour);
    }
    // Markers along the top edge: one, two or three white dots tell the tiles apart.
    for (int m = 0; m <= tile; ++m) p.disc(float(100 + 40 * m), float(h - 30), 12, Rgb{255, 255, 255});
    return p;
}

// ---- sounds ------------------------------------------------------------------------------------------

std::vector<float> render(double seconds, const std::function<double(double)>& f) {
    std::vector<float> s(size_t(seconds * sounds::kRate));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / sounds::kRate;
        const double edge = std::min(1.0, std::min(t, seconds - t) / 0.005);
        s[i] = float(std::clamp(f(t) * edge, -1.0, 1.0));
    }
    return s;
}

double sine(double hz, double t) {
    return std::sin(2 * kPi * hz * t);
}

double noise(double t) {
    uint32_t x = uint32_t(t * sounds::kRate) * 2246822519u;
    x ^= x >> 15;
    x *= 0x2c1b3c6du;
    x ^= x >> 12;
    return (x & 0xFFFF) / 32768.0 - 1;
}

}  // namespace

std::vector<CourseNode> runnerCourse(int level) {
    switch (level) {
        case 1:
            return level1();
        case 2:
            return level2();
        case 3:
            return level3();
        default:
            return {};
    }
}

std::string courseNodeTree(const std::vector<CourseNode>& nodes) {
    std::string out =
        "{\"format\":\"vq-node-tree\",\"version\":1,\"root\":{\"type\":\"Node\",\"name\":\"Scene\","
        "\"children\":[";
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CourseNode& n = nodes[i];
        out += i ? ",\n" : "\n";
        out += "{\"type\":" + quoted(n.file.empty() ? "Node" : "Sprite") + ",\"name\":" + quoted(n.name);
        if (!n.file.empty()) out += ",\"file\":" + quoted(n.file);
        out += ",\"x\":" + number(n.x) + ",\"y\":" + number(n.y);
        if (n.scaleX != 1) out += ",\"scaleX\":" + number(n.scaleX);
        if (n.scaleY != 1) out += ",\"scaleY\":" + number(n.scaleY);
        if (n.skewX != 0) out += ",\"rotationSkewX\":" + number(n.skewX);
        if (n.skewY != 0) out += ",\"rotationSkewY\":" + number(n.skewY);
        if (n.flipX) out += ",\"flipX\":true";
        if (n.flipY) out += ",\"flipY\":true";
        if (n.tag != -1) out += ",\"tag\":" + std::to_string(n.tag);
        out += "}";
    }
    out += "\n]}}\n";
    return out;
}

bool writeRunnerCourseContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    for (int level = 1; level <= 3; ++level) {
        const stdfs::path file = root / ("runner-levels/level" + std::to_string(level) + "/Interactions.csb");
        if (!drawing::writeText(file, courseNodeTree(runnerCourse(level)), error)) return false;
    }
    if (!drawing::writePlist(root / "runner-levels/level4/settings.plist", generatedSettings(), error))
        return false;

    if (!nightSky().save(root / "runner/level1_2_night.png", error) ||
        !waterDrop().save(root / "particles/water-drop.png", error) ||
        !drawing::writePlist(root / "particles/water.plist", waterSplash(), error))
        return false;
    for (int layer = 1; layer <= 3; ++layer)
        for (int tile = 0; tile < 3; ++tile) {
            const std::string name = std::to_string(layer) + "-" + std::to_string(tile) + ".png";
            if (!prototypeTile(layer, tile).save(root / "runner/level1" / name, error)) return false;
        }

    // The root lesson's warning: two falling notes and a low knock. The splash: a burst of noise.
    const auto warning = render(0.8, [](double t) {
        const double tone = t < 0.3 ? sine(784, t) : sine(523, t);
        return 0.35 * tone * std::exp(-std::fmod(t, 0.3) * 5) + 0.3 * sine(90, t) * std::exp(-t * 6);
    });
    const auto splash = render(0.45, [](double t) {
        return (0.6 * noise(t) * std::exp(-t * 9) + 0.2 * sine(300 - 200 * t, t) * std::exp(-t * 12));
    });
    return sounds::writeSound((root / "sounds/runner/sfx/L01_01v1.mp3").string(), warning, error) &&
           sounds::writeSound((root / "sounds/runner/sfx/L03_02.mp3").string(), splash, error);
}

}  // namespace democontent
