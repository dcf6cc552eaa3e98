/*
 * Synthesises the sounds, animations and grass picture of level 5 and writes them below a root
 * folder. The entry point at the end chains its four steps with &&, so the first failure skips the
 * rest and leaves its reason in `error`. Sounds are computed as float samples at one shared rate,
 * and the grass as raw RGBA bytes. The last step does not create its file but reads, changes and
 * rewrites plists/Level5.plist, so that file has to exist before this code runs.
 */
#include "Levels5Content.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Drawing.h"
#include "Sounds.h"
#include "engine/Value.h"
#include "zirwriter/DemoAnimations.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

constexpr int kRate = sounds::kRate;
constexpr double kPi = 3.14159265358979323846;
constexpr int kGrassWidth = 1366;
constexpr int kGrassHeight = 260;

using drawing::saveAnimation;
using drawing::savePng;
using drawing::writePlist;
using sounds::writeWav;

// `seconds` of a tone sliding from `from` to `to` Hz, fading out at `decay` per second.
std::vector<float> tone(double seconds, double from, double to, double decay) {
    const size_t n = static_cast<size_t>(seconds * kRate);
    std::vector<float> s(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The phase is summed sample by sample because the pitch changes all the time; multiplying
        // the current pitch by t would bend the slide. For 500 to 900 Hz over 0.6 s, the pitch at
        // 0.3 s is 700 Hz.
        phase += 2 * kPi * (from + (to - from) * t / seconds) / kRate;
        s[i] = static_cast<float>(0.5 * std::sin(phase) * std::exp(-t * decay));
    }
    return s;
}

// A loop of `beats` even notes cycling through `notes` (Hz), 2 s long so it fits the tracks.
std::vector<float> loop(const std::vector<double>& notes, int beats) {
    const size_t n = static_cast<size_t>(2.0 * kRate);
    // Samples per note, rounded down, so `beats` must be above zero. With 8 beats each note gets a
    // quarter of a second.
    const size_t beat = n / static_cast<size_t>(beats);
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        // The modulo restarts the list when there are more beats than notes: four notes over 8
        // beats are played twice. An empty list would divide by zero.
        const double hz = notes[(i / beat) % notes.size()];
        const double t = static_cast<double>(i % beat) / kRate;
        // The decay restarts with each note through t, while the sine runs on from the start of
        // the loop through i.
        s[i] = static_cast<float>(0.4 * std::sin(2 * kPi * hz * static_cast<double>(i) / kRate) * std::exp(-t * 5));
    }
    return s;
}

// The grass strip: opaque green with darker blades.
std::vector<unsigned char> grass() {
    std::vector<unsigned char> px(size_t(kGrassWidth) * kGrassHeight * 4);
    for (int y = 0; y < kGrassHeight; ++y)
        for (int x = 0; x < kGrassWidth; ++x) {
            unsigned char* p = &px[(size_t(y) * kGrassWidth + size_t(x)) * 4];
            // Gives slanting blades: the pattern repeats every 23 pixels along a row, and 4 of
            // those 23 are dark.
            const bool blade = (x * 7 + y * 3) % 23 < 4;
            p[0] = static_cast<unsigned char>(blade ? 40 : 70);
            // The lighter green darkens downwards, from 170 in the top row to 106 in row 259,
            // which stays inside a byte.
            p[1] = static_cast<unsigned char>(blade ? 120 : 170 - y / 4);
            p[2] = static_cast<unsigned char>(blade ? 30 : 50);
            p[3] = 255;
        }
    return px;
}

// The level's animations: the ants carry the palettes "2" and "3" and at least 41 frames, the
// cheeses the sequences "right" and "left".
bool writeAnimations(const stdfs::path& dir, std::string& error) {
    using zirwriter::RGBA;
    zirwriter::BandMemberOptions ant;
    ant.size = 180;
    ant.body = RGBA(60, 30, 20, 255);
    ant.accent = RGBA(220, 60, 40, 255);
    ant.framesPerPhase = 14;  // frames 0 to 41
    zirwriter::Animation ants = zirwriter::bandMember(ant);
    // Both extra palettes share their last three colours; the first two tell the ants apart.
    ants.palettes.push_back({"2", {RGBA(120, 60, 20, 255), RGBA(60, 160, 220, 255), RGBA(250, 250, 250, 255),
                                   RGBA(20, 20, 30, 255), RGBA(0, 0, 0, 96)}});
    ants.palettes.push_back({"3", {RGBA(30, 30, 30, 255), RGBA(240, 200, 40, 255), RGBA(250, 250, 250, 255),
                                   RGBA(20, 20, 30, 255), RGBA(0, 0, 0, 96)}});

    zirwriter::BandMemberOptions cheese;
    cheese.size = 120;
    cheese.body = RGBA(250, 210, 70, 255);
    cheese.accent = RGBA(220, 170, 40, 255);
    cheese.framesPerPhase = 6;
    zirwriter::Animation bigCheese = zirwriter::bandMember(cheese);
    // The two ranges split frames 0 to 11 into blocks of six, the same length as framesPerPhase
    // above.
    bigCheese.sequences.push_back({"right", {zirwriter::AnimRange{0, 5}}});
    bigCheese.sequences.push_back({"left", {zirwriter::AnimRange{6, 11}}});
    // The options are reused with a new size only, so the small cheese keeps the frame count and
    // the sequences copied from the big one still fit.
    cheese.size = 80;
    zirwriter::Animation smallCheese = zirwriter::bandMember(cheese);
    smallCheese.sequences = bigCheese.sequences;

    zirwriter::BandMemberOptions crow;
    crow.size = 150;
    crow.body = RGBA(30, 30, 40, 255);
    crow.accent = RGBA(250, 180, 30, 255);
    crow.framesPerPhase = 6;
    zirwriter::BandMemberOptions cloud;
    cloud.size = 220;
    cloud.body = RGBA(245, 245, 250, 255);
    cloud.accent = RGBA(200, 210, 230, 255);
    cloud.framesPerPhase = 5;
    zirwriter::BandMemberOptions accordion;
    accordion.size = 160;
    accordion.body = RGBA(200, 40, 50, 255);
    accordion.accent = RGBA(240, 240, 240, 255);
    accordion.framesPerPhase = 8;
    zirwriter::BandMemberOptions muffin;
    muffin.size = 140;
    muffin.body = RGBA(150, 90, 40, 255);
    muffin.accent = RGBA(240, 90, 160, 255);
    muffin.framesPerPhase = 6;

    return saveAnimation(dir / "mravenec.zir", ants, error) && saveAnimation(dir / "syr_velky.zir", bigCheese, error) &&
           saveAnimation(dir / "syr_maly.zir", smallCheese, error) &&
           saveAnimation(dir / "krkac.zir", zirwriter::bandMember(crow), error) &&
           saveAnimation(dir / "mrak.zir", zirwriter::bandMember(cloud), error) &&
           saveAnimation(dir / "harmonika.zir", zirwriter::bandMember(accordion), error) &&
           saveAnimation(dir / "muffin-srac.zir", zirwriter::bandMember(muffin), error);
}

bool writeSounds(const stdfs::path& root, std::string& error) {
    const stdfs::path effects = root / "sounds/levels/5/effects";
    struct Sound {
        const char* name;
        std::vector<float> samples;
    };
    // All samples are computed here, before the first file is written.
    const Sound level[] = {
        {"pitipalalala.mp3", loop({660, 740, 880, 740}, 8)},
        {"accordion.mp3", loop({392, 494, 587, 494}, 4)},
        {"burp1.mp3", tone(0.4, 140, 90, 5)},
        {"burp2.mp3", tone(0.45, 120, 80, 5)},
        {"burp3.mp3", tone(0.5, 160, 70, 4)},
        {"vazura.mp3", tone(0.6, 500, 900, 3)},
        {"L05_01a.mp3", tone(0.5, 300, 600, 4)},
        {"L05_01b.mp3", tone(0.5, 600, 300, 4)},
    };
    for (const Sound& s : level)
        if (!writeWav(effects / s.name, s.samples, error)) return false;
    // The clouds borrow level 2's fart sounds; written only when level 2's content has none.
    for (int k = 0; k < 12; ++k) {
        // The folder belongs to level 2, so a file that is already there must not be overwritten.
        const stdfs::path fart = root / ("sounds/levels/2/effects/fart" + std::to_string(k) + ".mp3");
        std::error_code ec;
        // With an error code the check does not throw; a failed check counts as absent and the
        // write is tried.
        if (stdfs::exists(fart, ec)) continue;
        // Each sound is a little longer and starts higher: 0.3 s from 110 Hz for k = 0, 0.52 s
        // from 176 Hz for k = 11.
        if (!writeWav(fart, tone(0.3 + 0.02 * k, 110 + 6 * k, 60, 6), error)) return false;
    }
    return true;
}

// Adds the "grass.png" background (in front of "bg.png") to the level file written before.
bool extendLevelFile(const stdfs::path& file, std::string& error) {
    engine::ValueMap map;
    if (!drawing::readPlist(file, map, error)) {
        error += "; the band level content must be written first";
        return false;
    }
    engine::ValueVector backgrounds =
        map.count("background") ? map["background"].asValueVector() : engine::ValueVector{};
    // Drops a grass entry left by an earlier run, so repeated runs leave one and not a growing
    // stack. The type is tested first because an entry that is not a map has no "file" to look up.
    backgrounds.erase(std::remove_if(backgrounds.begin(), backgrounds.end(),
                                     [](const engine::Value& v) {
                                         return v.getType() == engine::Value::Type::MAP &&
                                                v.asValueMap().count("file") &&
                                                v.asValueMap().at("file").asString() == "grass.png";
                                     }),
                      backgrounds.end());
    engine::ValueMap grassEntry;
    grassEntry["file"] = "grass.png";
    grassEntry["x"] = 0;
    // Half the strip's height less half the screen's, 130 - 384, which puts its lower edge on the
    // bottom of a 768 pixel screen when positions are measured from the centre.
    grassEntry["y"] = -254;
    grassEntry["zOrder"] = -5;
    backgrounds.emplace_back(std::move(grassEntry));
    map["background"] = engine::Value(std::move(backgrounds));
    return writePlist(file, map, error);
}

}  // namespace

bool writeLevels5Content(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    // The level file is extended last, so it does not name grass.png until that picture has been
    // saved.
    return writeAnimations(root / "zir/levels/5", error) && writeSounds(root, error) &&
           savePng(root / "levels/5/grass.png", grass(), kGrassWidth, kGrassHeight, error) &&
           extendLevelFile(root / "plists/Level5.plist", error);
}

}  // namespace democontent
