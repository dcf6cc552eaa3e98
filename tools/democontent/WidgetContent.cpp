/*
 * Draws the widget pictures pixel by pixel into RGBA buffers and writes them as PNG files, then
 * writes a plist that describes the level map. The drawing helpers return a finished buffer, and
 * save() passes it on together with the size it was drawn at. writeWidgetContent() runs them in
 * sequence with one shared error string and stops at the first failure. The names used for the
 * map's pictures also go into the config as it is built, so file and entry must change together.
 * The plist comes last, once the pictures it names have been written.
 */
#include "WidgetContent.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "Drawing.h"
#include "engine/Value.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

struct Rgb {
    unsigned char r, g, b;
};

using Pixels = std::vector<unsigned char>;

// A buffer doesn't carry its own size, so w and h must be the ones it was drawn with: it holds w *
// h * 4 bytes.
bool save(const stdfs::path& path, const Pixels& rgba, int w, int h, std::string& error) {
    return drawing::savePng(path, rgba, w, h, error);
}

// Rows are stored one after another, 4 bytes a pixel: with w = 180, the pixel x = 3, y = 2 starts
// at byte (2 * 180 + 3) * 4 = 1452. There is no range check, so callers keep x and y inside the
// picture.
void put(Pixels& px, int w, int x, int y, Rgb c, unsigned char a) {
    unsigned char* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = a;
}

// A round button of `size` px: a white ring, a filled disc and a small mark of `mark` colour
// whose shape (`kind` 0..3: bar, cross, dot, triangle) tells the buttons apart.
Pixels roundButton(int size, Rgb fill, Rgb mark, int kind, bool pressed) {
    Pixels px(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
    // The centre lies between pixels for an even size: size 100 gives c = 49.5 and r = 49, which
    // leaves a narrow clear margin around the disc.
    const float c = (size - 1) / 2.0f, r = size / 2.0f - 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
            // Skipped pixels keep the zeros of the new buffer, so the area outside the disc is
            // fully transparent.
            if (d > r) continue;
            Rgb col = d > r - 4 ? Rgb{255, 255, 255} : fill;
            // Offsets are scaled to -1..1 across the disc, so a mark keeps its proportions at
            // every button size.
            const float u = dx / r, v = dy / r;
            bool inMark = false;
            // The remainder lets callers pass a running number: level 5 gets the cross (1) and
            // level 8 the bar (0).
            switch (kind % 4) {
                case 0: inMark = std::fabs(v) < 0.12f && std::fabs(u) < 0.45f; break;
                case 1: inMark = (std::fabs(u - v) < 0.15f || std::fabs(u + v) < 0.15f) && std::fabs(u) < 0.45f; break;
                case 2: inMark = u * u + v * v < 0.09f; break;
                // The triangle points right: its half height shrinks from 0.49 at u = -0.3 to 0 at
                // u = 0.4.
                default: inMark = u > -0.3f && u < 0.4f && std::fabs(v) < (0.4f - u) * 0.7f; break;
            }
            if (inMark) col = mark;
            // Darkening comes after the mark is chosen, so ring, disc and mark dim together; the
            // white ring goes from 255 to 153.
            if (pressed) col = Rgb{static_cast<unsigned char>(col.r * 0.6f), static_cast<unsigned char>(col.g * 0.6f),
                                   static_cast<unsigned char>(col.b * 0.6f)};
            put(px, size, x, y, col, 255);
        }
    return px;
}

// A rounded rectangle w x h with a lighter top half.
Pixels panel(int w, int h, Rgb fill, bool pressed) {
    Pixels px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    // A quarter of the shorter side: 160 x 90 gives a radius of 22.
    const int radius = std::min(w, h) / 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // (cx, cy) is the nearest point of the inner rectangle that holds the corner circles'
            // centres. On straight edges and inside, the distance to it never exceeds the radius,
            // so just the corners are cut. For 160 x 90, pixel (0, 0) maps to (22, 22), and 968 >
            // 484 leaves it transparent.
            const int cx = x < radius ? radius : (x >= w - radius ? w - radius - 1 : x);
            const int cy = y < radius ? radius : (y >= h - radius ? h - radius - 1 : y);
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
            float k = y < h / 2 ? 1.15f : 0.9f;
            if (pressed) k *= 0.65f;
            // The lighter half can pass the byte range, as 230 * 1.15 = 264.5, so each channel is
            // capped at 255 before the cast.
            put(px, w, x, y,
                Rgb{static_cast<unsigned char>(std::min(255.0f, fill.r * k)),
                    static_cast<unsigned char>(std::min(255.0f, fill.g * k)),
                    static_cast<unsigned char>(std::min(255.0f, fill.b * k))},
                255);
        }
    return px;
}

// A landscape strip: sky above, hills of `ground` colour below, one per background index.
Pixels landscape(int w, int h, Rgb ground, int index) {
    Pixels px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The wave runs on x + index * w, so the hills of one strip continue where the
            // previous index ended. The two sines keep the hill line between 0.43 and 0.67 of the
            // height.
            const float hill = h * (0.55f + 0.08f * std::sin((x + index * w) * 0.006f) +
                                    0.04f * std::sin((x + index * w) * 0.021f));
            const bool below = y > hill;
            // Integer steps brighten the sky downwards; red stays within 120..199 and green within
            // 180..229, so both fit a byte.
            const Rgb sky{static_cast<unsigned char>(120 + y * 80 / h), static_cast<unsigned char>(180 + y * 50 / h), 240};
            put(px, w, x, y, below ? ground : sky, 255);
        }
    return px;
}

// `base` has no extension: "selectscene/level3" becomes level3.png and level3_hover.png. The hover
// picture isn't tried if the first one fails.
bool writeButtonSet(const stdfs::path& root, const std::string& base, int size, Rgb fill, Rgb mark, int kind,
                    std::string& error) {
    return save(root / (base + ".png"), roundButton(size, fill, mark, kind, false), size, size, error) &&
           save(root / (base + "_hover.png"), roundButton(size, fill, mark, kind, true), size, size, error);
}

}  // namespace

bool writeWidgetContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    struct Round {
        const char* file;
        Rgb fill;
        int kind;
    } rounds[] = {
        {"contextmenu/main_button.png", {40, 110, 170}, 2},     {"contextmenu/home_button.png", {230, 120, 40}, 3},
        {"contextmenu/repeat_button.png", {80, 170, 70}, 2},    {"contextmenu/help_button.png", {150, 80, 180}, 0},
        {"contextmenu/sound_button.png", {40, 160, 180}, 3},    {"contextmenu/sound_disabled_button.png", {120, 120, 120}, 1},
        {"contextmenu/settings_button.png", {90, 90, 160}, 2},  {"contextmenu/pause_button.png", {200, 60, 60}, 0},
        {"contextmenu/photo_button.png", {60, 60, 60}, 2},      {"contextmenu/mute_button.png", {220, 40, 40}, 1},
        {"mainmenu/settings.png", {90, 90, 160}, 2},            {"images/mute/mute-disable.png", {140, 140, 140}, 1},
    };
    // These buttons share one size and a white mark, and get no hover picture.
    for (const Round& r : rounds)
        if (!save(root / r.file, roundButton(100, r.fill, Rgb{255, 255, 255}, r.kind, false), 100, 100, error))
            return false;
    // Play (big), more games, skip: pairs of normal and hover pictures.
    if (!save(root / "mainmenu/play.png", roundButton(220, {250, 170, 30}, {255, 255, 255}, 3, false), 220, 220, error) ||
        !save(root / "mainmenu/play_hover.png", roundButton(220, {250, 170, 30}, {255, 255, 255}, 3, true), 220, 220,
              error) ||
        !save(root / "mainmenu/more_games.png", panel(180, 150, {60, 150, 210}, false), 180, 150, error) ||
        !save(root / "mainmenu/more_games_hover.png", panel(180, 150, {60, 150, 210}, true), 180, 150, error) ||
        !save(root / "images/skip_button.png", panel(160, 90, {230, 120, 40}, false), 160, 90, error) ||
        !save(root / "images/skip_button_hover.png", panel(160, 90, {230, 120, 40}, true), 160, 90, error) ||
        !save(root / "images/characters.png", roundButton(70, {250, 200, 60}, {120, 60, 20}, 2, false), 70, 70, error))
        return false;

    // The level map: three backgrounds, ten level buttons along a wave, two decorations, the arrow.
    engine::ValueMap config;
    // A vector, since the order of the backgrounds matters: landscape() draws each one as the
    // continuation of the one before.
    engine::ValueVector backgrounds;
    const Rgb grounds[3] = {{90, 170, 70}, {160, 140, 70}, {70, 140, 150}};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "selectscene/background" + std::to_string(i + 1) + ".png";
        if (!save(root / name, landscape(1366, 768, grounds[i], i), 1366, 768, error)) return false;
        backgrounds.emplace_back(name);
    }
    config["background"] = engine::Value(std::move(backgrounds));
    engine::ValueMap buttons;
    for (int level = 1; level <= 10; ++level) {
        const std::string base = "selectscene/level" + std::to_string(level);
        // The level number doubles as the mark's kind, while the locked picture has a grey cross
        // at every level.
        if (!writeButtonSet(root, base, 130, {240, 150, 40}, {255, 255, 255}, level, error) ||
            !save(root / (base + "_locked.png"), roundButton(130, {130, 130, 130}, {90, 90, 90}, 1, false), 130, 130,
                  error))
            return false;
        engine::ValueMap b;
        // The path is stored without ".png", as the stem shared by the normal, hover and locked
        // pictures; the decorations below store a full file name.
        b["path"] = base;
        // The level menu sits at the window centre inside the content: x from -500 in 380-point steps.
        const int x = -500 + (level - 1) * 380;
        // Level 1 gives 120 * sin(1.1) = 106.9, rounded to 107, so its position text is
        // "-500,107"; level 10 ends at x = 2920.
        const int y = static_cast<int>(std::lround(120 * std::sin(level * 1.1)));
        b["pos"] = std::to_string(x) + "," + std::to_string(y);
        b["callback"] = "button" + std::to_string(level);
        b["level"] = level;
        buttons["button" + std::to_string(level)] = engine::Value(std::move(b));
    }
    config["buttons"] = engine::Value(std::move(buttons));
    engine::ValueMap others;
    for (int i = 0; i < 2; ++i) {
        const std::string name = "selectscene/tree" + std::to_string(i + 1) + ".png";
        if (!save(root / name, roundButton(90, {40, 120, 40}, {20, 80, 20}, 2, false), 90, 90, error)) return false;
        engine::ValueMap o;
        o["path"] = name;
        // Places the two decorations at "900,200" and "2400,200".
        o["pos"] = std::to_string(900 + i * 1500) + ",200";
        others["tree" + std::to_string(i + 1)] = engine::Value(std::move(o));
    }
    config["other"] = engine::Value(std::move(others));
    if (!save(root / "selectscene/arrow.png", roundButton(90, {220, 40, 40}, {255, 255, 255}, 3, false), 90, 90, error))
        return false;
    config["ArrowPath"] = "selectscene/arrow.png";

    return drawing::writePlist(root / "plists/selectscene.plist", config, error);
}

}  // namespace democontent
