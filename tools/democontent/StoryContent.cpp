#include "StoryContent.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "Sounds.h"
#include "Drawing.h"
#include "engine/Image.h"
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
};

using drawing::writeBytes;
using drawing::writeText;

bool savePicture(const stdfs::path& path, const Picture& picture, std::string& error) {
    engine::Image image;
    if (!image.initWithRawData(picture.px.data(), picture.px.size(), picture.w, picture.h, true)) {
        error = "cannot make the picture " + path.string();
        return false;
    }
    const std::vector<unsigned char> png = image.encodePNG();
    if (png.empty()) {
        error = "cannot encode " + path.string();
        return false;
    }
    return writeBytes(path, png.data(), png.size(), error);
}

using drawing::writePlist;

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
    std::error_code ec;
    stdfs::create_directories(path.parent_path(), ec);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = sounds::mpegAvailable() ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!f) {
        error = "cannot write " + path.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t written = sf_write_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
    if (written != static_cast<sf_count_t>(s.size())) {
        error = "short write " + path.string();
        return false;
    }
    return true;
}

// One story: its folder below "storyscenes/" (also the voice-over folder), its skeleton file
// name, its animations with their lengths, its part count and the picture's colours.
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

// The story's page: sky, ground and a few round bugs on a stage.
Picture storyPage(const Story& story, int index) {
    Picture p(342, 192);
    p.fill(story.sky);
    p.rect(0, 130, p.w, p.h, story.ground);
    const Rgb bug[] = {{240, 80, 60}, {250, 210, 60}, {80, 200, 240}, {170, 90, 220}, {90, 220, 120}};
    for (int i = 0; i < 3 + index % 3; ++i) {
        const float cx = 60.0f + 55.0f * static_cast<float>(i), cy = 120.0f - 8.0f * static_cast<float>(i % 2);
        p.ellipse(cx, cy, 20, 16, bug[(i + index) % 5]);
        p.ellipse(cx + 12, cy - 14, 8, 8, Rgb{40, 40, 40});
    }
    return p;
}

std::string skeletonJson(const Story& story) {
    std::string json = "{\n  \"skeleton\": {\"width\": 1366, \"height\": 768},\n  \"animations\": {\n";
    for (size_t i = 0; i < story.animations.size(); ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "    \"%s\": {\"duration\": %.2f}%s\n", story.animations[i].first,
                      story.animations[i].second, i + 1 < story.animations.size() ? "," : "");
        json += line;
    }
    return json + "  }\n}\n";
}

bool writeStories(const stdfs::path& root, std::string& error) {
    int index = 0;
    for (const Story& story : stories()) {
        const stdfs::path folder = root / "storyscenes" / story.folder;
        const std::string page = std::string(story.file) + ".png";
        if (!writeText(folder / (std::string(story.file) + ".json"), skeletonJson(story), error) ||
            !writeText(folder / (std::string(story.file) + ".atlas"),
                       "\n" + page + "\nsize: 342,192\nformat: RGBA8888\n", error) ||
            !savePicture(folder / page, storyPage(story, index), error))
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
