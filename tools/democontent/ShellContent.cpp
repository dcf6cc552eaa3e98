#include "ShellContent.h"

#include <cmath>
#include <filesystem>

#include "Drawing.h"
#include "engine/Value.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};

using drawing::savePng;
using drawing::writePlist;

// A full-screen, fully opaque loading picture: a vertical gradient from `top` to `bottom`, a
// lighter band across the middle and three round dots on it; the language versions differ in
// their colours.
std::vector<unsigned char> loadingPicture(Rgb top, Rgb bottom, Rgb dot) {
    const int w = kLoadingWidth, h = kLoadingHeight;
    std::vector<unsigned char> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const float cy = h / 2.0f, radius = 28.0f;
    const float dotX[3] = {w / 2.0f - 110.0f, w / 2.0f, w / 2.0f + 110.0f};
    for (int y = 0; y < h; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(h - 1);
        Rgb c{static_cast<int>(top.r + t * (bottom.r - top.r)), static_cast<int>(top.g + t * (bottom.g - top.g)),
              static_cast<int>(top.b + t * (bottom.b - top.b))};
        const bool band = std::fabs(static_cast<float>(y) - cy) < 70.0f;
        for (int x = 0; x < w; ++x) {
            Rgb p = c;
            if (band) p = Rgb{(c.r + 255) / 2, (c.g + 255) / 2, (c.b + 255) / 2};
            for (float dx : dotX) {
                const float ddx = static_cast<float>(x) - dx, ddy = static_cast<float>(y) - cy;
                if (ddx * ddx + ddy * ddy <= radius * radius) p = dot;
            }
            unsigned char* o = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            o[0] = static_cast<unsigned char>(p.r);
            o[1] = static_cast<unsigned char>(p.g);
            o[2] = static_cast<unsigned char>(p.b);
            o[3] = 255;
        }
    }
    return px;
}

engine::Value range(int start, int end) {
    engine::ValueMap r;
    r["start"] = engine::Value(start);
    r["end"] = engine::Value(end);
    return engine::Value(std::move(r));
}

// One member's animation entry: its name, its animation file and the frame ranges of the member's
// state machine. The demo animations have three phases of `n` frames: idle, playing, then the
// start and end of playing. A played range rests on the frame after its last, so the idle ranges
// end two frames short of the playing phase: a member at rest never shows its instrument.
engine::Value memberEntry(const std::string& name, int n) {
    engine::ValueMap ranges;
    ranges["playing"] = range(n, 2 * n - 1);
    ranges["startPlaying"] = range(2 * n, 2 * n + n / 2 - 1);
    ranges["endPlaying"] = range(2 * n + n / 2, 3 * n - 1);
    engine::ValueMap idle;
    idle["blink"] = range(0, n / 2 - 1);
    idle["look"] = range(n / 2, n - 2);
    ranges["idleAnims"] = engine::Value(std::move(idle));
    engine::ValueMap entry;
    entry["name"] = engine::Value(name);
    entry["animFile"] = engine::Value(name);
    entry["frameRanges"] = engine::Value(std::move(ranges));
    entry["defaultVolume"] = engine::Value(0.75);
    entry["scaleFactor"] = engine::Value(1.0);
    return engine::Value(std::move(entry));
}

// Frames per phase of each demo animation.
struct Member {
    const char* name;
    int framesPerPhase;
};
const Member kMembers[] = {{"bandmember", 8}, {"drummer", 6}, {"singer", 12}};

}  // namespace

const std::vector<std::string>& bandMembers() {
    static const std::vector<std::string> members = [] {
        std::vector<std::string> names;
        for (const Member& m : kMembers) names.push_back(m.name);
        return names;
    }();
    return members;
}

bool writeShellContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    if (!savePng(root / "loading.png", loadingPicture({255, 196, 77}, {230, 120, 40}, {80, 50, 20}), kLoadingWidth,
                  kLoadingHeight, error) ||
        !savePng(root / "loading_zh.png", loadingPicture({200, 30, 40}, {120, 10, 20}, {255, 215, 0}), kLoadingWidth,
                  kLoadingHeight, error)) {
        return false;
    }
    engine::ValueMap animations;
    for (const Member& m : kMembers) animations[m.name] = memberEntry(m.name, m.framesPerPhase);
    return writePlist(root / "plists/BandAnimations.plist", animations, error);
}

}  // namespace democontent
