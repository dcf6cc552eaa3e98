/*
 * Writes the pictures, animations, sounds and property lists of levels 1 and 2, plus the trumpet
 * fish and brass sounds of level 4. Small helpers make a one-colour picture or a fading tone, and
 * tables of paths and numbers drive them. The musical touchables are written first, then the two
 * levels. The level step reads plists/BandAnimations.plist and needs a "drummer" entry in it, so
 * that file has to exist before this code runs. The first failure stops the rest.
 */
#include "Levels12Content.h"

#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "BandLevelContent.h"
#include "Drawing.h"
#include "Sounds.h"
#include "engine/Value.h"
#include "zirwriter/DemoAnimations.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

// writeWav is given samples without a rate, so the tones are computed at the sound module's own
// rate; another value here would shift their pitch and length.
constexpr int kRate = sounds::kRate;
constexpr double kPi = 3.14159265358979323846;

using drawing::saveAnimation;
using drawing::writePlist;

// A `w` x `h` picture of one opaque colour.
bool writePng(const stdfs::path& path, int w, int h, unsigned char r, unsigned char g, unsigned char b,
              std::string& error) {
    drawing::Picture picture(w, h);
    // A new picture is transparent, so the rectangle has to cover it from edge to edge. Its right
    // and bottom bounds are exclusive, which makes w and h the right values.
    picture.rect(0, 0, w, h, {r, g, b});
    return picture.save(path, error);
}

// A 16-bit mono WAV of a decaying tone (the sound library recognises files by content).
bool writeTone(const stdfs::path& path, double hz, double seconds, std::string& error) {
    std::vector<float> s(size_t(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        // The sine starts at 0, so the tone begins without a click. The factor 0.5 keeps samples
        // within -0.5 to 0.5, and the decay leaves about 5% of the level after one second and 22%
        // after half a second.
        s[i] = float(0.5 * std::sin(2 * kPi * hz * t) * std::exp(-t * 3));
    }
    return sounds::writeWav(path, s, error);
}

// The musical touchables: the trumpet fish with its "idle" and three "play" sequences, the shower
// window, the toadstool, the seven stairs and their sounds.
bool writeMusicalTouchables(const stdfs::path& root, std::string& error) {
    zirwriter::BandMemberOptions fishOptions;
    fishOptions.size = 160;
    fishOptions.body = zirwriter::RGBA(240, 140, 40, 255);
    fishOptions.framesPerPhase = 6;
    zirwriter::Animation fish = zirwriter::bandMember(fishOptions);
    const uint32_t n = uint32_t(fishOptions.framesPerPhase);
    // The three sequences start at the same frame and grow longer: with six frames a phase,
    // "play0" covers frames 0 to 5, "play1" 0 to 11 and "play2" 0 to 17. They are computed from
    // the option, so changing the phase length moves them along.
    for (uint32_t k = 0; k < 3; ++k)
        fish.sequences.push_back({"play" + std::to_string(k), {ZIR::AnimRange{0, (k + 1) * n - 1}}});
    zirwriter::BandMemberOptions windowOptions;
    windowOptions.size = 128;
    windowOptions.body = zirwriter::RGBA(120, 180, 230, 255);
    windowOptions.framesPerPhase = 4;
    zirwriter::BandMemberOptions shroomOptions;
    shroomOptions.size = 128;
    shroomOptions.body = zirwriter::RGBA(220, 40, 40, 255);
    shroomOptions.accent = zirwriter::RGBA(250, 250, 250, 255);
    shroomOptions.framesPerPhase = 4;
    if (!saveAnimation(root / "zir/levels/4/ryba-trumpeta.zir", fish, error) ||
        !saveAnimation(root / "zir/levels/1/okno.zir", zirwriter::bandMember(windowOptions), error) ||
        !saveAnimation(root / "zir/levels/1/muchomurka.zir", zirwriter::bandMember(shroomOptions), error))
        return false;
    // The stairs get narrower and redder as they go: the first is 67 px wide with red 135, the
    // seventh 49 px with red 225. Red would pass 255 from a tenth stair on and wrap around in the
    // cast.
    for (int i = 1; i <= 7; ++i)
        if (!writePng(root / ("levels/1/schod" + std::to_string(i) + ".png"), 70 - 3 * i, 24,
                      static_cast<unsigned char>(120 + 15 * i), 90, 50, error))
            return false;
    const std::vector<std::pair<std::string, double>> tones = {
        {"sounds/levels/1/effects/shower.mp3", 300}, {"sounds/levels/1/effects/stairs.mp3", 392},
        {"sounds/levels/4/effects/brass0.mp3", 233}, {"sounds/levels/4/effects/brass1.mp3", 262},
        {"sounds/levels/4/effects/brass2.mp3", 311},
    };
    for (const auto& t : tones)
        if (!writeTone(root / t.first, t.second, 1.0, error)) return false;
    // Short blips that rise in steps of 80 Hz, from 680 for the first to 1080 for the sixth.
    for (int k = 1; k <= 6; ++k)
        if (!writeTone(root / ("sounds/levels/1/effects/pop" + std::to_string(k) + ".mp3"), 600 + 80 * k,
                       0.12, error))
            return false;
    return true;
}

// The band animation file gains the tutorial's member "voice", animated like the drummer.
bool addVoiceMember(const stdfs::path& root, std::string& error) {
    const stdfs::path path = root / "plists/BandAnimations.plist";
    engine::ValueMap map;
    if (!drawing::readPlist(path, map, error)) return false;
    // Checked first because the [] lookup below would otherwise insert an empty "drummer" into the
    // map that is written back.
    if (!map.count("drummer")) {
        error = path.string() + ": no member \"drummer\"";
        return false;
    }
    // This is a separate copy, so renaming it leaves the drummer's entry alone. A repeated run
    // replaces "voice" with the same content.
    engine::ValueMap voice = map["drummer"].asValueMap();
    voice["name"] = "voice";
    map["voice"] = engine::Value(std::move(voice));
    return writePlist(path, map, error);
}

// Levels 1 and 2: the demo background and toys of the base content, the backgrounds the level
// classes look up by name (small translucent pictures at the edges) and, in level 1, the three
// tutorial members, "voice" first.
engine::ValueMap forestLevel(int level) {
    engine::ValueMap d;
    d["name"] = "Demo forest " + std::to_string(level);
    d["backingTrackVolume"] = 0.8;
    // Apart from bg.png, the pictures named in this list are made by writeForestLevels in the
    // folder of the same level. A name changed here has to change there too.
    engine::ValueVector backgrounds{backgroundEntry("bg.png", 0, 0, -100)};
    if (level == 1) {
        backgrounds.push_back(backgroundEntry("strom1.png", -600, 250, -70));
        backgrounds.push_back(backgroundEntry("strom2.png", 600, 250, -60));
    } else {
        backgrounds.push_back(backgroundEntry("middleground.png", 0, -330, -50));
    }
    backgrounds.push_back(backgroundEntry("foreground.png", -620, -350, 300));
    backgrounds.push_back(backgroundEntry("foreground1.png", 0, -360, 301));
    backgrounds.push_back(backgroundEntry("foreground2.png", 620, -350, 302));
    d["background"] = engine::Value(std::move(backgrounds));
    engine::ValueMap bugs;
    if (level == 1) bugs["voice"] = memberEntry("drums", -450, -150, 20);
    // Level 1 has three members instead of two, so the other two move right to make room for
    // "voice" at -450: this one from -300 to -100 and the singer from 280 to 480.
    bugs["bandmember"] = memberEntry("drums", level == 1 ? -100 : -300, -120, 21);
    bugs["singer"] = memberEntry("keys", level == 1 ? 480 : 280, level == 1 ? -180 : -100, 22);
    d["bugs"] = engine::Value(std::move(bugs));
    return d;
}

bool writeForestLevels(const stdfs::path& root, std::string& error) {
    // The voice member comes first because it depends on an existing file. If that file is missing
    // or has no drummer, neither level's property list is written.
    if (!addVoiceMember(root, error) || !writePlist(root / "plists/Level1.plist", forestLevel(1), error) ||
        !writePlist(root / "plists/Level2.plist", forestLevel(2), error))
        return false;
    struct Picture {
        const char* file;
        int w, h;
        unsigned char r, g, b;
    };
    // Paths are relative to the root, followed by width, height and the red, green and blue
    // values. The pictures in the outlines folders are all plain white.
    const Picture pictures[] = {
        {"tutorial/hand.png", 48, 64, 250, 220, 190},
        {"glow.png", 200, 200, 255, 250, 200},
        {"levels/1/strom1.png", 120, 300, 60, 90, 40},
        {"levels/1/strom2.png", 120, 300, 50, 80, 40},
        {"levels/1/paprsek.png", 80, 400, 255, 250, 200},
        {"levels/1/kytka.png", 50, 90, 120, 80, 220},
        {"levels/1/outlines/leaf.png", 170, 160, 255, 255, 255},
        {"levels/1/outlines/bell_flower.png", 60, 100, 255, 255, 255},
        {"levels/1/outlines/lantern.png", 100, 100, 255, 255, 255},
        {"levels/1/outlines/mushroom.png", 130, 130, 255, 255, 255},
        {"levels/1/outlines/shower.png", 130, 130, 255, 255, 255},
        {"levels/2/middleground.png", 1366, 100, 60, 110, 50},
        {"levels/2/paprsek.png", 80, 400, 255, 250, 200},
        {"levels/2/kytka.png", 60, 80, 240, 120, 160},
        {"levels/2/parez.png", 110, 70, 120, 80, 40},
        {"levels/2/outlines/flower.png", 70, 90, 255, 255, 255},
        {"levels/2/outlines/spider.png", 130, 130, 255, 255, 255},
        {"levels/2/outlines/mushroom2.png", 130, 130, 255, 255, 255},
        {"levels/2/outlines/mushroom1.png", 130, 130, 255, 255, 255},
        {"levels/2/outlines/mushrooms.png", 130, 130, 255, 255, 255},
        {"levels/2/outlines/sign.png", 130, 130, 255, 255, 255},
    };
    for (const Picture& p : pictures)
        if (!writePng(root / p.file, p.w, p.h, p.r, p.g, p.b, error)) return false;
    // Both levels list the same three foreground names, so the six files come from one loop with
    // one size and colour.
    for (int level = 1; level <= 2; ++level)
        for (const char* f : {"foreground.png", "foreground1.png", "foreground2.png"})
            if (!writePng(root / ("levels/" + std::to_string(level) + "/" + f), 140, 60, 40, 70, 30, error))
                return false;

    zirwriter::BandMemberOptions toy;
    toy.size = 120;
    toy.framesPerPhase = 4;
    const std::vector<std::pair<std::string, zirwriter::RGBA>> toys = {
        {"zir/levels/1/wc-brouk.zir", zirwriter::RGBA(120, 70, 30, 255)},
        {"zir/levels/1/komar.zir", zirwriter::RGBA(60, 60, 60, 255)},
        {"zir/levels/2/pavouk.zir", zirwriter::RGBA(30, 30, 30, 255)},
        {"zir/levels/2/houba1.zir", zirwriter::RGBA(200, 150, 90, 255)},
        {"zir/levels/2/houba2.zir", zirwriter::RGBA(210, 170, 110, 255)},
        {"zir/levels/2/houba2x.zir", zirwriter::RGBA(180, 140, 60, 255)},
        {"zir/levels/2/sipka.zir", zirwriter::RGBA(150, 100, 50, 255)},
    };
    // One options object serves all the toys. Only the body colour changes between passes; the
    // size of 120 and the four frames a phase carry over, also to the sunflower below.
    for (const auto& t : toys) {
        toy.body = t.second;
        if (!saveAnimation(root / t.first, zirwriter::bandMember(toy), error)) return false;
    }
    toy.body = zirwriter::RGBA(250, 210, 30, 255);
    zirwriter::Animation sunflower = zirwriter::bandMember(toy);
    sunflower.sequences.push_back({"up", {ZIR::AnimRange{0, 3}}});
    // The same frames as "up" with the ends swapped, from 3 back to 0. Both ranges are written out
    // by hand, so they need adjusting if the toys' four frames a phase change.
    sunflower.sequences.push_back({"down", {ZIR::AnimRange{3, 0}}});
    if (!saveAnimation(root / "zir/levels/2/kytka.zir", sunflower, error)) return false;

    std::vector<std::string> sounds = {
        "sounds/levels/1/effects/bellflowers.mp3",
        "sounds/levels/1/effects/mosquito.mp3",
        "sounds/levels/1/effects/mega-super-defecator-ultra-3.mp3",
        "sounds/levels/2/effects/laughter.mp3",
        "sounds/levels/2/effects/balloon-blow-up.mp3",
        "sounds/levels/2/effects/balloon-pop.mp3",
        "sounds/levels/2/effects/fiddle.mp3",
        "sounds/levels/2/effects/shroom-big.mp3",
        "sounds/levels/2/effects/shroom-small.mp3",
        "sounds/levels/2/effects/stump1.mp3",
        "sounds/levels/2/effects/stump2.mp3",
        "sounds/levels/2/effects/sunflower.mp3",
    };
    // The numbering starts at 0 here, unlike the pops of level 1, which start at 1.
    for (int k = 0; k < 12; ++k)
        sounds.push_back("sounds/levels/2/effects/fart" + std::to_string(k) + ".mp3");
    for (const char* v : {"FP1a", "FP1b", "FP1c", "FP1d", "FP1e", "FP2a", "FP2b", "FP2c", "FP2d"})
        sounds.push_back(std::string("sounds/voiceover/tutorial-band/") + v + ".mp3");
    // Each file's pitch follows from its place in the list, 17 Hz above the one before. The 33
    // sounds run from 220 to 764 Hz, so they can be told apart by ear. Inserting a name in the
    // middle raises the pitch of those after it.
    double hz = 220;
    for (const std::string& f : sounds) {
        if (!writeTone(root / f, hz, 0.5, error)) return false;
        hz += 17;
    }
    return true;
}

}  // namespace

bool writeLevels12Content(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    return writeMusicalTouchables(root, error) && writeForestLevels(root, error);
}

}  // namespace democontent
