/*
 * Builds the pictures, sounds, particle settings and level files of the band levels in memory from
 * fixed formulas, then saves them below a root folder. The animations come first, then the assets
 * the levels share, then one round per level for its background, bell picture, bell sound and
 * level file. Each save reports through the same `error` string, and the first failure ends the
 * run with earlier files left on disk. The two entry builders are exported so that level files put
 * together elsewhere get the same keys.
 */
#include "BandLevelContent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "Drawing.h"
#include "Sounds.h"
#include "engine/Value.h"
#include "zirwriter/DemoAnimations.h"

namespace democontent {

namespace stdfs = std::filesystem;

engine::Value backgroundEntry(const std::string& file, double x, double y, int zOrder) {
    engine::ValueMap b;
    b["file"] = file;
    b["x"] = x;
    b["y"] = y;
    b["zOrder"] = zOrder;
    return engine::Value(std::move(b));
}

engine::Value memberEntry(const std::string& audioFile, double x, double y, int priority) {
    engine::ValueMap m;
    m["audioFile"] = audioFile;
    // Volume, scale and z-order are fixed here, so two members differ just in track, position and
    // touch priority. The z-order of 10 differs from the -10 that levelFile gives its background.
    m["defaultVolume"] = 0.75;
    m["scaleFactor"] = 1.0;
    m["touchPriority"] = priority;
    m["zOrder"] = 10;
    m["x"] = x;
    m["y"] = y;
    return engine::Value(std::move(m));
}

namespace {

constexpr int kLevels = 10;
constexpr int kWidth = 1366;
constexpr int kHeight = 768;
// Sample counts and pitches below are both worked out from this rate, so it is taken from the
// sounds' own constant and not repeated as a number.
constexpr int kRate = sounds::kRate;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    int r, g, b;
};

using drawing::saveAnimation;
using drawing::savePng;
using drawing::writePlist;
using sounds::writeWav;

// A short falling chirp (the Vazura calls), pitched by `variant`.
std::vector<float> chirp(int variant) {
    // The pitch falls in a straight line to half its start over the 0.35 seconds: variant 2 starts
    // at 900 + 300 = 1200 Hz and ends near 600 Hz. The 0.35 in the pitch formula is this same
    // length, so change both together.
    const size_t n = static_cast<size_t>(0.35 * kRate);
    std::vector<float> s(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double hz = (900.0 + 150.0 * variant) * (1.0 - 0.5 * t / 0.35);
        // The phase is summed step by step because the pitch changes with each sample; sin(2 * kPi
        // * hz * t) with a moving hz would sweep at the wrong rate.
        phase += 2 * kPi * hz / kRate;
        s[i] = static_cast<float>(0.6 * std::sin(phase) * std::exp(-t * 6));
    }
    return s;
}

// A bell strike.
std::vector<float> bell() {
    const size_t n = static_cast<size_t>(0.6 * kRate);
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // A base tone and its octave at half the strength. Their amplitudes add up to at most
        // 0.75, which keeps the samples inside -1 to 1, and the decay brings them to about 1.5% of
        // that after 0.6 seconds.
        s[i] = static_cast<float>((0.5 * std::sin(2 * kPi * 1320 * t) + 0.25 * std::sin(2 * kPi * 2640 * t)) *
                                  std::exp(-t * 7));
    }
    return s;
}

// The level's background: a vertical gradient of the level's colours with a floor band, fully
// opaque.
std::vector<unsigned char> background(int level) {
    // The level number shifts the colours, and the remainders vary the green between neighbours.
    // Level 10 gets top (220, 136, 70) and bottom (130, 70, 150). Levels 1 to 10 keep every
    // channel within 0 to 255; further out, the clamp below takes over.
    const Rgb top{40 + 18 * level, 120 + 8 * (level % 4), 220 - 15 * level};
    const Rgb bottom{30 + 10 * level, 70 + 12 * (level % 5), 60 + 9 * level};
    std::vector<unsigned char> px(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        const float f = float(y) / float(kHeight - 1);
        // The integer result is 512, so rows 513 to 767 form the floor: the same gradient darkened
        // to 70%.
        const bool floor = y > kHeight * 2 / 3;
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = &px[(size_t(y) * kWidth + size_t(x)) * 4];
            const float g = floor ? 0.7f : 1.0f;
            p[0] = static_cast<unsigned char>(std::clamp((top.r + (bottom.r - top.r) * f) * g, 0.0f, 255.0f));
            p[1] = static_cast<unsigned char>(std::clamp((top.g + (bottom.g - top.g) * f) * g, 0.0f, 255.0f));
            p[2] = static_cast<unsigned char>(std::clamp((top.b + (bottom.b - top.b) * f) * g, 0.0f, 255.0f));
            p[3] = 255;
        }
    }
    return px;
}

// A filled ellipse of `colour` on transparency; `alpha` scales towards the rim when `soft`.
std::vector<unsigned char> blob(int w, int h, Rgb colour, unsigned char alpha, bool soft) {
    std::vector<unsigned char> px(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel positions are mapped so that the ellipse's rim lies at u * u + v * v = 1,
            // whatever the width and height. Pixels outside it keep the zeros they were filled
            // with.
            const float u = (x - (w - 1) / 2.0f) / (w / 2.0f), v = (y - (h - 1) / 2.0f) / (h / 2.0f);
            const float d = u * u + v * v;
            if (d > 1) continue;
            unsigned char* p = &px[(size_t(y) * w + size_t(x)) * 4];
            p[0] = static_cast<unsigned char>(colour.r);
            p[1] = static_cast<unsigned char>(colour.g);
            p[2] = static_cast<unsigned char>(colour.b);
            // With `soft` the alpha falls with the squared distance, while the colour stays at
            // full strength. Halfway out d is 0.25, so an alpha of 140 becomes 105.
            p[3] = static_cast<unsigned char>(soft ? alpha * (1 - d) : alpha);
        }
    return px;
}

// Sparks around the Next button.
engine::ValueMap nextButtonParticles() {
    engine::ValueMap d;
    d["maxParticles"] = 30;
    d["duration"] = -1;
    d["emitterType"] = 0;
    d["positionType"] = 0;
    d["particleLifespan"] = 1.2;
    d["particleLifespanVariance"] = 0.4;
    d["angle"] = 90;
    d["angleVariance"] = 180;
    d["speed"] = 60;
    d["speedVariance"] = 20;
    d["gravityx"] = 0;
    d["gravityy"] = 0;
    d["sourcePositionVariancex"] = 40;
    d["sourcePositionVariancey"] = 40;
    d["startParticleSize"] = 12;
    d["startParticleSizeVariance"] = 4;
    d["finishParticleSize"] = 2;
    d["startColorRed"] = 1.0;
    d["startColorGreen"] = 0.95;
    d["startColorBlue"] = 0.6;
    d["startColorAlpha"] = 1.0;
    d["finishColorRed"] = 1.0;
    d["finishColorGreen"] = 0.8;
    d["finishColorBlue"] = 0.2;
    d["finishColorAlpha"] = 0.0;
    d["blendFuncSource"] = 1;
    d["blendFuncDestination"] = 771;
    // Named without a folder: writeBandLevelContent saves this picture beside the plist in
    // "particles/", so renaming it means changing both places.
    d["textureFileName"] = "next-button.png";
    return d;
}

// The level file: the background and two members playing the level's "drums" and "keys" loops.
// The levels' own writers replace it (level 5 extends it).
engine::ValueMap levelFile(int level) {
    engine::ValueMap d;
    d["name"] = "Demo band level " + std::to_string(level);
    d["backingTrackVolume"] = 0.8;
    d["background"] = engine::Value(engine::ValueVector{backgroundEntry("bg.png", 0, 0, -10)});
    engine::ValueMap bugs;
    // The map keys are the members' names and match the stems of two animation files. A second
    // entry under the same key would replace the first, so each member of a level needs its own
    // name.
    bugs["bandmember"] = memberEntry("drums", -300, -120, 20);
    bugs["singer"] = memberEntry("keys", 280, -100, 21);
    d["bugs"] = engine::Value(std::move(bugs));
    return d;
}

// The animations: the three band members of the band animation file and the Vazura intro.
bool writeAnimations(const stdfs::path& root, std::string& error) {
    // The first three sets of options repeat the values in Animations.cpp, but the files go to
    // "zir/band/" here. A change to the look of a member has to be made in both places to keep
    // them alike.
    zirwriter::BandMemberOptions member;
    zirwriter::BandMemberOptions drummer;
    drummer.body = zirwriter::RGBA(190, 60, 70, 255);
    drummer.accent = zirwriter::RGBA(60, 170, 220, 255);
    drummer.framesPerPhase = 6;
    zirwriter::BandMemberOptions singer;
    singer.size = 192;
    singer.body = zirwriter::RGBA(140, 80, 190, 255);
    singer.accent = zirwriter::RGBA(250, 150, 40, 255);
    singer.framesPerPhase = 12;
    singer.fps = 30;
    zirwriter::BandMemberOptions vazura;
    vazura.size = 160;
    vazura.body = zirwriter::RGBA(240, 90, 160, 255);
    vazura.accent = zirwriter::RGBA(250, 250, 250, 255);
    vazura.framesPerPhase = 6;
    std::vector<std::pair<stdfs::path, zirwriter::BandMemberOptions>> files = {
        {root / "zir/band/bandmember.zir", member},
        {root / "zir/band/drummer.zir", drummer},
        {root / "zir/band/singer.zir", singer},
        {root / "zir/levels/1/vazuraIntro.zir", vazura},
    };
    for (const auto& f : files)
        if (!saveAnimation(f.first, zirwriter::bandMember(f.second), error)) return false;
    return true;
}

}  // namespace

bool writeBandLevelContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    if (!writeAnimations(root, error)) return false;
    // The size is given once to the drawing and once to the save, and the two must agree, because
    // the pixel vector carries no dimensions of its own.
    if (!savePng(root / "levels/shadow.png", blob(160, 40, Rgb{0, 0, 0}, 140, true), 160, 40, error) ||
        !savePng(root / "particles/next-button.png", blob(16, 16, Rgb{255, 255, 255}, 255, true), 16, 16,
                  error) ||
        !writePlist(root / "particles/next-button.plist", nextButtonParticles(), error))
        return false;
    for (int k = 0; k < 3; ++k)
        if (!writeWav(
                root / ("sounds/levels/1/effects/mega-super-defecator-ultra-" + std::to_string(k) + ".mp3"),
                chirp(k), error))
            return false;
    for (int level = 1; level <= kLevels; ++level) {
        const std::string n = std::to_string(level);
        if (!savePng(root / ("levels/" + n + "/bg.png"), background(level), kWidth, kHeight, error) ||
            !savePng(root / ("levels/" + n + "/bell.png"), blob(90, 110, Rgb{230, 180, 40}, 255, false), 90,
                      110, error) ||
            !writeWav(root / ("sounds/levels/" + n + "/effects/bell.mp3"), bell(), error) ||
            !writePlist(root / ("plists/Level" + n + ".plist"), levelFile(level), error))
            return false;
    }
    return true;
}

}  // namespace democontent
