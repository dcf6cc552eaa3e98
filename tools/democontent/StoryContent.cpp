#include "StoryContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "Drawing.h"
#include "Sounds.h"
#include "engine/Value.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// A w x h picture, transparent until painted; rows from the top.
struct Picture {
    int w, h;
    std::vector<unsigned char> px;
    Picture(int width, int height)
        : w(width), h(height), px(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {}
    void put(int x, int y, Rgb c, unsigned char a = 255) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = a;
    }
    void fill(Rgb c) { rect(0, 0, w, h, c); }
    void rect(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) put(x, y, c);
    }
    void ellipse(float cx, float cy, float rx, float ry, Rgb c) {
        for (int y = std::max(0, static_cast<int>(cy - ry)); y <= std::min(h - 1, static_cast<int>(cy + ry)); ++y)
            for (int x = std::max(0, static_cast<int>(cx - rx)); x <= std::min(w - 1, static_cast<int>(cx + rx)); ++x) {
                const float u = (x - cx) / rx, v = (y - cy) / ry;
                if (u * u + v * v <= 1) put(x, y, c);
            }
    }
    // Lays `c` at `alpha` (0 to 1) over the pixel (straight alpha).
    void over(int x, int y, Rgb c, float alpha) {
        if (x < 0 || y < 0 || x >= w || y >= h || alpha <= 0) return;
        alpha = std::min(1.0f, alpha);
        unsigned char* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        const float below = p[3] / 255.0f;
        const float out = alpha + below * (1 - alpha);
        auto mixed = [&](unsigned char top, unsigned char under) {
            return static_cast<unsigned char>(std::lround((top * alpha + under * below * (1 - alpha)) / out));
        };
        p[0] = mixed(c.r, p[0]);
        p[1] = mixed(c.g, p[1]);
        p[2] = mixed(c.b, p[2]);
        p[3] = static_cast<unsigned char>(std::lround(out * 255));
    }
    // Paints every pixel whose centre lies within `reach` of the shape (`distance` gives a point's
    // distance outside it, negative inside) with a one-pixel soft edge.
    template <class Distance>
    void soft(float x0, float y0, float x1, float y1, Rgb c, float alpha, Distance distance) {
        for (int y = std::max(0, static_cast<int>(y0) - 1); y <= std::min(h - 1, static_cast<int>(y1) + 1); ++y)
            for (int x = std::max(0, static_cast<int>(x0) - 1); x <= std::min(w - 1, static_cast<int>(x1) + 1); ++x) {
                const float d = distance(x + 0.5f, y + 0.5f);
                over(x, y, c, alpha * std::min(1.0f, std::max(0.0f, 0.5f - d)));
            }
    }
    void softEllipse(float cx, float cy, float rx, float ry, Rgb c, float alpha = 1) {
        soft(cx - rx, cy - ry, cx + rx, cy + ry, c, alpha, [=](float x, float y) {
            const float u = (x - cx) / rx, v = (y - cy) / ry;
            return (std::sqrt(u * u + v * v) - 1) * std::min(rx, ry);
        });
    }
    // A stroke of radius `r` from (x0, y0) to (x1, y1) with round ends.
    void capsule(float x0, float y0, float x1, float y1, float r, Rgb c) {
        soft(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r, c, 1,
             [=](float x, float y) {
                 const float dx = x1 - x0, dy = y1 - y0;
                 const float len2 = dx * dx + dy * dy;
                 const float t = len2 > 0 ? std::min(1.0f, std::max(0.0f, ((x - x0) * dx + (y - y0) * dy) / len2)) : 0;
                 return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - r;
             });
    }
};

using drawing::writePlist;
using drawing::writeText;

bool savePicture(const stdfs::path& path, const Picture& picture, std::string& error) {
    return drawing::savePng(path, picture.px, picture.w, picture.h, error);
}

// A spoken-line stand-in: a gliding two-tone hum of `seconds`, pitched by `seed`.
bool writeVoiceOver(const stdfs::path& path, double seconds, int seed, std::string& error) {
    const int rate = sounds::kRate;
    const size_t n = static_cast<size_t>(seconds * rate);
    std::vector<float> s(n);
    const double base = 180.0 + 25.0 * (seed % 7);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double hz = base * (1.0 + 0.15 * std::sin(2 * M_PI * 2.5 * t));
        phase += 2 * M_PI * hz / rate;
        const double envelope = std::min(1.0, std::min(t, seconds - t) * 20.0);
        const double syllables = 0.55 + 0.45 * std::sin(2 * M_PI * 4.0 * t);
        s[i] = static_cast<float>(0.4 * envelope * syllables * (std::sin(phase) + 0.3 * std::sin(2 * phase)));
    }
    return sounds::writeSamples(path.string(), s, rate, error);
}

// One story: its folder below "storyscenes/" (also the voice-over folder), its skeleton file
// name, its animations with their lengths, its part count and its sky and ground colours.
struct Story {
    const char* folder;
    const char* file;
    std::vector<std::pair<const char*, double>> animations;
    int parts;
    Rgb sky, ground;
};

const std::vector<Story>& stories() {
    static const std::vector<Story> all = {
        {"intro", "intro",
         {{"scene_1", 1.5}, {"scene_2", 1.5}, {"scene_3", 2.0}, {"scene_4", 2.0}, {"scene_5", 2.0}},
         5, {90, 150, 220}, {70, 170, 80}},
        {"buffer_intro", "scene", {{"buffer_intro_1", 2.0}, {"buffer_intro_2", 1.5}, {"buffer_intro_3", 2.0}}, 2,
         {230, 170, 90}, {150, 110, 60}},
        {"andy_intro", "scene", {{"andy_intro_1", 2.0}, {"andy_intro_2", 1.5}, {"andy_intro_3", 2.0}}, 2,
         {120, 90, 180}, {60, 140, 120}},
        {"timmy_intro", "scene", {{"tim_intro_1", 1.5}, {"tim_intro_2", 2.0}}, 2, {60, 60, 110}, {110, 80, 150}},
        {"outro", "outro", {{"scene_1", 2.0}, {"scene_2", 1.5}, {"scene_3", 1.5}, {"scene_4", 2.0}}, 4,
         {250, 200, 120}, {200, 90, 120}},
    };
    return all;
}

// ---- a story's atlas page -------------------------------------------------------------------------
//
// Every story shares one layout: a sky and a ground strip (stretched along their flat direction
// only, so their edges are painted a few pixels wider than the region), a sun, a cloud, and a bug
// drawn in white and greys so each slot's colour tints it: body, head with antennae, arm with hand,
// and the eyes, which keep their own colours.

struct PageRegion {
    const char* name;
    int x, y, w, h;
};

constexpr int kPageW = 512, kPageH = 256;
const PageRegion kRegions[] = {
    {"sky", 4, 0, 4, 128},    {"ground", 20, 0, 4, 64}, {"sun", 32, 2, 112, 112}, {"cloud", 148, 2, 184, 76},
    {"body", 336, 2, 134, 114}, {"head", 148, 82, 84, 96}, {"eyes", 236, 82, 48, 26}, {"arm", 236, 112, 76, 24},
};

const PageRegion& region(const char* name) {
    for (const PageRegion& r : kRegions)
        if (std::string(r.name) == name) return r;
    return kRegions[0];
}

// A round blob: centre and radius.
struct Blob {
    float x, y, r;
};

Rgb scaled(Rgb c, float f) {
    auto ch = [f](unsigned char v) { return static_cast<unsigned char>(std::min(255L, std::lround(v * f))); };
    return {ch(c.r), ch(c.g), ch(c.b)};
}

Rgb towards(Rgb a, Rgb b, float t) {
    auto ch = [t](unsigned char x, unsigned char y) { return static_cast<unsigned char>(std::lround(x + (y - x) * t)); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

Picture storyPage(const Story& story) {
    Picture p(kPageW, kPageH);
    const Rgb white{255, 255, 255}, dark{70, 70, 70}, grey{150, 150, 150};
    // Sky: deep at the top, hazy towards the horizon; painted past the region on every side.
    for (int y = 0; y < 136; ++y) {
        const Rgb c = towards(scaled(story.sky, 0.8f), white, 0.45f * std::min(1.0f, y / 127.0f));
        p.rect(0, y, 12, y + 1, c);
    }
    for (int y = 0; y < 72; ++y) {
        const Rgb c = towards(towards(story.ground, white, 0.15f), scaled(story.ground, 0.75f), std::min(1.0f, y / 63.0f));
        p.rect(16, y, 28, y + 1, c);
    }
    const PageRegion& sun = region("sun");
    p.softEllipse(sun.x + 56.0f, sun.y + 56.0f, 54, 54, Rgb{255, 200, 70}, 0.3f);
    p.softEllipse(sun.x + 56.0f, sun.y + 56.0f, 40, 40, Rgb{255, 215, 80});
    const PageRegion& cloud = region("cloud");
    const Blob puffs[] = {{50, 46, 28}, {86, 36, 32}, {122, 44, 28}, {94, 52, 24}, {148, 54, 18}};
    for (const Blob& b : puffs) p.softEllipse(cloud.x + b.x, cloud.y + b.y, b.r, b.r, white, 0.95f);

    // The bug's body, feet at the region's bottom: six legs, a round back split by its wings,
    // three dots.
    const PageRegion& body = region("body");
    const float bx = body.x + 67.0f, by = body.y + 56.0f;
    for (int i = 0; i < 3; ++i) {
        const float fx = -34.0f + 34.0f * static_cast<float>(i);
        p.capsule(bx + fx * 0.6f, by + 20, bx + fx - 6, body.y + 108.0f, 3.5f, dark);
    }
    p.softEllipse(bx, by, 60, 48, Rgb{225, 225, 225});
    p.softEllipse(bx - 10, by - 12, 40, 28, white);
    p.capsule(bx, by - 46, bx, by + 44, 1.5f, dark);
    const Blob dots[] = {{-30, -8, 9}, {26, -14, 8}, {14, 20, 10}};
    for (const Blob& b : dots) p.softEllipse(bx + b.x, by + b.y, b.r, b.r, grey);

    // The head: antennae with knobs over a round face; its neck at the region's bottom.
    const PageRegion& head = region("head");
    const float hx = head.x + 42.0f, hy = head.y + 58.0f;
    p.capsule(hx - 10, hy - 28, hx - 22, head.y + 9.0f, 2.0f, dark);
    p.capsule(hx + 10, hy - 28, hx + 22, head.y + 9.0f, 2.0f, dark);
    p.softEllipse(hx - 22, head.y + 8.0f, 5, 5, dark);
    p.softEllipse(hx + 22, head.y + 8.0f, 5, 5, dark);
    p.softEllipse(hx, hy, 34, 34, Rgb{215, 215, 215});
    p.softEllipse(hx - 6, hy - 6, 24, 24, white);
    p.capsule(hx + 2, hy + 18, hx + 16, hy + 14, 2.0f, dark);  // the smile

    const PageRegion& eyes = region("eyes");
    for (float ex : {12.0f, 36.0f}) {
        p.softEllipse(eyes.x + ex, eyes.y + 13.0f, 11, 11, Rgb{40, 40, 40});
        p.softEllipse(eyes.x + ex, eyes.y + 13.0f, 9.5f, 9.5f, white);
        p.softEllipse(eyes.x + ex + 3, eyes.y + 14.0f, 5, 5, Rgb{20, 20, 30});
    }

    // The arm from its shoulder (the region's left end) to a round hand.
    const PageRegion& arm = region("arm");
    p.capsule(arm.x + 8.0f, arm.y + 12.0f, arm.x + 58.0f, arm.y + 12.0f, 6.0f, Rgb{225, 225, 225});
    p.softEllipse(arm.x + 64.0f, arm.y + 12.0f, 9, 9, white);
    return p;
}

std::string atlasText(const std::string& page) {
    std::string text = page + "\nsize: " + std::to_string(kPageW) + ", " + std::to_string(kPageH) + "\nformat: RGBA8888\n";
    for (const PageRegion& r : kRegions) {
        text += "region " + std::string(r.name) + ": " + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
                std::to_string(r.w) + ", " + std::to_string(r.h) + "\n";
    }
    return text;
}

// ---- a story's skeleton ---------------------------------------------------------------------------
//
// Bones: the root at the node (the centre of the screen), two clouds, and per bug a bone at its feet
// with a head and an arm. Slots: sky, ground, sun, clouds, then each bug's body, head, eyes and arm.
// In every animation the bugs bob and turn their heads, and one of them (a different one in each
// animation) raises an arm and waves; every key track starts and ends at the rest pose, so loops
// and the hand-over from one part to the next line up.

const Rgb kBugColours[] = {{240, 80, 60}, {250, 210, 60}, {80, 200, 240}, {170, 90, 220}, {90, 220, 120}};
constexpr float kArmRest = 35;   // degrees, clockwise: hanging down in front
constexpr float kArmRaised = -40;
constexpr int kSteps = 12;       // key segments of one animation

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string colour(Rgb c, float a = 1) {
    return "[" + num(c.r / 255.0) + ", " + num(c.g / 255.0) + ", " + num(c.b / 255.0) + ", " + num(a) + "]";
}

// Keys of `f` (a function of the phase from 0 to 1) over `seconds`, as `field(value)` text.
template <class F, class Field>
std::string keys(double seconds, F f, Field field) {
    std::string text = "[";
    for (int k = 0; k <= kSteps; ++k) {
        const double phase = static_cast<double>(k) / kSteps;
        text += std::string(k ? ", " : "") + "{\"time\": " + num(seconds * phase) + ", " + field(f(phase)) + "}";
    }
    return text + "]";
}

std::string skeletonJson(const Story& story, int index) {
    const int bugs = 3 + index % 3;
    std::vector<std::string> bones, slots;
    auto bone = [&](const std::string& name, int parent, double x, double y, double rotation = 0, double scaleX = 1) {
        std::string b = "{\"name\": \"" + name + "\"";
        if (parent >= 0) b += ", \"parent\": " + std::to_string(parent);
        b += ", \"x\": " + num(x) + ", \"y\": " + num(y);
        if (rotation != 0) b += ", \"rotation\": " + num(rotation);
        if (scaleX != 1) b += ", \"scaleX\": " + num(scaleX);
        bones.push_back(b + "}");
        return static_cast<int>(bones.size()) - 1;
    };
    auto slot = [&](const std::string& name, int onBone, const char* regionName, double x, double y,
                    const std::string& extra = std::string()) {
        slots.push_back("{\"name\": \"" + name + "\", \"bone\": " + std::to_string(onBone) + ", \"region\": \"" +
                        regionName + "\", \"x\": " + num(x) + ", \"y\": " + num(y) + extra + "}");
        return static_cast<int>(slots.size()) - 1;
    };

    const int root = bone("root", -1, 0, 0);
    const int cloudA = bone("cloud_1", root, -400, 250);
    const int cloudB = bone("cloud_2", root, 170, 295);
    // The sky and the ground cover more than the screen, also where the frame is wider.
    const PageRegion& skyR = region("sky");
    const PageRegion& groundR = region("ground");
    slot("sky", root, "sky", 0, 40, ", \"scaleX\": " + num(1600.0 / skyR.w) + ", \"scaleY\": " + num(900.0 / skyR.h));
    slot("ground", root, "ground", 0, -270,
         ", \"scaleX\": " + num(1600.0 / groundR.w) + ", \"scaleY\": " + num(340.0 / groundR.h));
    const int sun = slot("sun", root, "sun", 470, 235);
    slot("cloud_1", cloudA, "cloud", 0, 0);
    slot("cloud_2", cloudB, "cloud", 0, 0, ", \"scaleX\": 0.8, \"scaleY\": 0.8");

    struct Bug {
        int bone, head, arm;
    };
    std::vector<Bug> bugBones;
    const double spacing = 250;
    for (int i = 0; i < bugs; ++i) {
        const std::string name = "bug_" + std::to_string(i + 1);
        const double x = (i - (bugs - 1) / 2.0) * spacing;
        // Bugs on the right half face left.
        const int b = bone(name, root, x, -175 - 25 * (i % 2), 0, x > 1 ? -1 : 1);
        const int head = bone(name + "_head", b, 28, 98);
        const int arm = bone(name + "_arm", b, 46, 64, kArmRest);
        const std::string tint = ", \"color\": " + colour(kBugColours[(i + index) % 5]);
        slot(name + "_body", b, "body", 0, 57, tint);
        slot(name + "_head", head, "head", 0, 42, tint);
        slot(name + "_eyes", head, "eyes", 6, 40);
        // A shade darker than the body, so an arm in front of it stands out.
        slot(name + "_arm", arm, "arm", 30, 0, ", \"color\": " + colour(scaled(kBugColours[(i + index) % 5], 0.82f)));
        bugBones.push_back({b, head, arm});
    }

    std::string animations;
    for (size_t a = 0; a < story.animations.size(); ++a) {
        const double d = story.animations[a].second;
        const int speaker = static_cast<int>((a + static_cast<size_t>(index)) % static_cast<size_t>(bugs));
        std::vector<std::string> timelines;
        auto angle = [](double v) { return "\"angle\": " + num(v); };
        auto offset = [](std::pair<double, double> v) { return "\"x\": " + num(v.first) + ", \"y\": " + num(v.second); };
        for (int i = 0; i < bugs; ++i) {
            const bool speaks = i == speaker;
            const double cycles = 1 + (i + static_cast<int>(a)) % 2;
            const double bob = speaks ? 16 : 6 + 2 * (i % 3);
            const double turn = speaks ? 16 : 7;
            timelines.push_back("{\"bone\": " + std::to_string(bugBones[static_cast<size_t>(i)].bone) +
                                ", \"translation\": " +
                                keys(d, [&](double t) { return std::make_pair(0.0, bob * 0.5 * (1 - std::cos(2 * M_PI * cycles * t))); },
                                     offset) +
                                "}");
            timelines.push_back("{\"bone\": " + std::to_string(bugBones[static_cast<size_t>(i)].head) +
                                ", \"rotation\": " + keys(d, [&](double t) { return turn * std::sin(2 * M_PI * t); }, angle) +
                                "}");
            // The speaker raises its arm, waves twice and lowers it; the others swing theirs a little.
            auto arm = [&](double t) {
                if (!speaks) return 8 * std::sin(2 * M_PI * cycles * t);
                const double lift = std::min(1.0, std::min(t, 1 - t) / 0.2);
                return lift * (kArmRaised - kArmRest) + lift * 22 * std::sin(2 * M_PI * 2 * t);
            };
            timelines.push_back("{\"bone\": " + std::to_string(bugBones[static_cast<size_t>(i)].arm) +
                                ", \"rotation\": " + keys(d, arm, angle) + "}");
        }
        for (int c : {cloudA, cloudB}) {
            const double drift = c == cloudA ? 30 : -24;
            timelines.push_back("{\"bone\": " + std::to_string(c) + ", \"translation\": " +
                                keys(d, [&](double t) { return std::make_pair(drift * std::sin(2 * M_PI * t), 0.0); }, offset) +
                                "}");
        }
        // The sun glows warmer and back.
        const std::string glow = "[{\"time\": 0, \"color\": [1, 1, 1, 1]}, {\"time\": " + num(d / 2) +
                                 ", \"color\": [1, 0.9, 0.72, 1]}, {\"time\": " + num(d) + ", \"color\": [1, 1, 1, 1]}]";
        std::string list;
        for (size_t t = 0; t < timelines.size(); ++t) list += std::string(t ? ",\n        " : "") + timelines[t];
        animations += std::string(a ? ",\n" : "") + "    \"" + story.animations[a].first + "\": {\"duration\": " + num(d) +
                      ",\n      \"bones\": [\n        " + list + "],\n      \"slots\": [{\"slot\": " +
                      std::to_string(sun) + ", \"color\": " + glow + "}]}";
    }

    auto joined = [](const std::vector<std::string>& items) {
        std::string text;
        for (size_t i = 0; i < items.size(); ++i) text += std::string(i ? ",\n    " : "    ") + items[i];
        return text;
    };
    return "{\n  \"skeleton\": {\"width\": 1366, \"height\": 768},\n  \"bones\": [\n" + joined(bones) +
           "\n  ],\n  \"slots\": [\n" + joined(slots) + "\n  ],\n  \"animations\": {\n" + animations + "\n  }\n}\n";
}

bool writeStories(const stdfs::path& root, std::string& error) {
    int index = 0;
    for (const Story& story : stories()) {
        const stdfs::path folder = root / "storyscenes" / story.folder;
        const std::string page = std::string(story.file) + ".png";
        if (!writeText(folder / (std::string(story.file) + ".json"), skeletonJson(story, index), error) ||
            !writeText(folder / (std::string(story.file) + ".atlas"), atlasText(page), error) ||
            !savePicture(folder / page, storyPage(story), error))
            return false;
        for (int part = 1; part <= story.parts; ++part) {
            const std::string name = "sounds/voiceover/" + std::string(story.folder) + "/" + std::to_string(part) + ".mp3";
            const int seed = index * 5 + part;
            if (!writeVoiceOver(root / name, 1.0 + 0.1 * part, seed, error)) return false;
            // Mexican Spanish has recordings of its own.
            if (!writeVoiceOver(root / ("es_MX/" + name), 1.0 + 0.1 * part, seed + 3, error)) return false;
        }
        ++index;
    }
    return true;
}

}  // namespace

bool writeStoryVoiceOvers(const std::string& root, int voice, std::string& error) {
    int index = 0;
    for (const Story& story : stories()) {
        for (int part = 1; part <= story.parts; ++part) {
            const std::string name = "sounds/voiceover/" + std::string(story.folder) + "/" + std::to_string(part) + ".mp3";
            if (!writeVoiceOver(stdfs::path(root) / name, 1.0 + 0.1 * part, index * 5 + part + voice, error))
                return false;
        }
        ++index;
    }
    return true;
}

namespace {

// ---- the certificate page ---------------------------------------------------------------------------

// The certificate: a cream sheet with a golden frame.
Picture diploma() {
    Picture p(1366, 768);
    p.fill(Rgb{200, 165, 80});
    p.rect(24, 24, p.w - 24, p.h - 24, Rgb{252, 246, 228});
    p.rect(40, 40, p.w - 40, 44, Rgb{220, 190, 120});
    p.rect(40, p.h - 44, p.w - 40, p.h - 40, Rgb{220, 190, 120});
    return p;
}

// The parts tinted with the child's colour: a white ribbon across the top and two corner ovals;
// transparent elsewhere.
Picture diplomaToColour() {
    Picture p(1366, 768);
    p.rect(44, 48, p.w - 44, 110, Rgb{255, 255, 255});
    p.ellipse(90, 700, 60, 40, Rgb{255, 255, 255});
    p.ellipse(1276, 700, 60, 40, Rgb{255, 255, 255});
    return p;
}

Picture medal() {
    // Short enough to stay below the game text's line.
    Picture p(90, 90);
    p.rect(32, 0, 58, 30, Rgb{200, 60, 60});
    p.ellipse(45, 52, 37, 37, Rgb{230, 180, 40});
    p.ellipse(45, 52, 27, 27, Rgb{250, 210, 80});
    return p;
}

Picture roundedSquare(int side, Rgb c) {
    Picture p(side, side);
    const int r = side / 6;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int cx = std::clamp(x, r, side - r - 1), cy = std::clamp(y, r, side - r - 1);
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) p.put(x, y, c);
        }
    return p;
}

// The app icon: a round bug on a teal square.
Picture appIcon() {
    Picture p = roundedSquare(256, Rgb{40, 170, 180});
    p.ellipse(128, 140, 80, 64, Rgb{240, 80, 60});
    p.ellipse(128, 70, 36, 32, Rgb{40, 40, 40});
    p.rect(126, 76, 130, 204, Rgb{40, 40, 40});
    return p;
}

// The icon sheet "images/icons/icons.png": the skill picture (a note) and the other game's icon.
bool writeIconSheet(const stdfs::path& root, std::string& error) {
    struct Frame {
        const char* name;
        int x, y, side;
    };
    const Frame frames[] = {{"skill_music.png", 2, 2, 100}, {"next_game_icon.png", 106, 2, 120}};
    Picture sheet(228, 124);
    // The note.
    sheet.ellipse(2 + 40, 2 + 75, 18, 13, Rgb{60, 60, 160});
    sheet.rect(2 + 55, 2 + 15, 2 + 61, 2 + 75, Rgb{60, 60, 160});
    sheet.rect(2 + 55, 2 + 15, 2 + 85, 2 + 23, Rgb{60, 60, 160});
    // The other game's icon.
    const Picture other = roundedSquare(120, Rgb{250, 150, 40});
    for (int y = 0; y < other.h; ++y)
        for (int x = 0; x < other.w; ++x) {
            const unsigned char* px = &other.px[(static_cast<size_t>(y) * other.w + x) * 4];
            if (px[3]) sheet.put(106 + x, 2 + y, Rgb{px[0], px[1], px[2]});
        }
    sheet.ellipse(106 + 60, 2 + 62, 30, 30, Rgb{255, 255, 255});

    engine::ValueMap map;
    for (const Frame& f : frames) {
        const std::string s = std::to_string(f.side);
        engine::ValueMap entry;
        entry["frame"] = "{{" + std::to_string(f.x) + "," + std::to_string(f.y) + "},{" + s + "," + s + "}}";
        entry["offset"] = "{0,0}";
        entry["rotated"] = false;
        entry["sourceColorRect"] = "{{0,0},{" + s + "," + s + "}}";
        entry["sourceSize"] = "{" + s + "," + s + "}";
        map[f.name] = engine::Value(std::move(entry));
    }
    engine::ValueMap meta;
    meta["format"] = 2;
    meta["realTextureFileName"] = "icons.png";
    meta["size"] = "{228,124}";
    meta["textureFileName"] = "icons.png";
    engine::ValueMap plist;
    plist["frames"] = engine::Value(std::move(map));
    plist["metadata"] = engine::Value(std::move(meta));
    return savePicture(root / "images/icons/icons.png", sheet, error) &&
           writePlist(root / "images/icons/icons.plist", plist, error);
}

bool writeCertificate(const stdfs::path& root, std::string& error) {
    engine::ValueMap next;
    next["icon"] = "next_game_icon.png";
    next["id"] = "0";  // no other game: the button opens the default link
    next["and_store"] = "market://details?id=example.bugband.two";
    next["amz_store"] = "amzn://apps/android?p=example.bugband.two";
    next["urlscheme"] = "bugbandtwo://";
    next["name"] = "Bug Band Two";
    engine::ValueMap entry;
    entry["skill_image"] = "skill_music.png";
    entry["vidurad_text_size"] = 26;
    entry["next_game"] = engine::Value(std::move(next));
    engine::ValueMap data;
    data["bugband"] = engine::Value(std::move(entry));
    return savePicture(root / "images/vidurad/vidurad.png", diploma(), error) &&
           savePicture(root / "images/vidurad/vidurad-to-color.png", diplomaToColour(), error) &&
           savePicture(root / "images/vidurad/vidurad-medaile.png", medal(), error) &&
           savePicture(root / "images/vidurad/button-game.png", roundedSquare(160, Rgb{90, 200, 120}), error) &&
           savePicture(root / "icon.png", appIcon(), error) && writeIconSheet(root, error) &&
           writePlist(root / "vqlists/ViduradData.plist", data, error);
}

}  // namespace

bool writeStoryContent(const std::string& root, std::string& error) {
    const stdfs::path base(root);
    return writeStories(base, error) && writeCertificate(base, error);
}

}  // namespace democontent
