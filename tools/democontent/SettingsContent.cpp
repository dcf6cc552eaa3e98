/*
 * Draws the pictures of a settings screen pixel by pixel and writes them as PNG files, together
 * with a property list of languages. Each picture starts as a transparent Canvas, is filled with
 * rectangles and discs, and goes through save to the drawing helpers. One table of languages feeds
 * both the flag pictures and the list, so a code in the list matches the file names of its flags.
 * The first failed write ends the run, and files written before it stay on disk.
 */
#include "SettingsContent.h"

#include <algorithm>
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

// A transparent w x h picture, rows from the top.
struct Canvas {
    int w, h;
    // Four bytes per pixel in the order red, green, blue, alpha, row after row without padding, so
    // the size stays w * h * 4.
    std::vector<unsigned char> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width * height) * 4, 0) {}
    // Replaces the pixel, alpha included, instead of blending, so later shapes cover earlier ones.
    // Points outside the picture are ignored, which lets disc run over the edge.
    void put(int x, int y, Rgb c, unsigned char a = 255) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = a;
    }
    // The right and bottom edges are exclusive: rect(0, 218, 560, 220) fills rows 218 and 219.
    // Clamping to the canvas keeps the loops short for oversized input.
    void rect(int x0, int y0, int x1, int y1, Rgb c, unsigned char a = 255) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) put(x, y, c, a);
    }
    // Tests each pixel's centre, hence the 0.5 offsets, against the radius; edges are hard,
    // without smoothing.
    void disc(float cx, float cy, float r, Rgb c) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) <= r * r) put(x, y, c);
    }
};

bool save(const stdfs::path& path, const Canvas& canvas, std::string& error) {
    return drawing::savePng(path, canvas.px, canvas.w, canvas.h, error);
}

// The slider handle: a white disc with a teal ring.
Canvas handle(int size) {
    Canvas c(size, size);
    c.disc(size / 2.0f, size / 2.0f, size / 2.0f - 0.5f, Rgb{0, 167, 181});
    // Drawn second so that it leaves only a ring of the teal disc: for size 24 the radii are 11.5
    // and 9, a ring 2.5 pixels wide.
    c.disc(size / 2.0f, size / 2.0f, size / 2.0f - size / 8.0f, Rgb{255, 255, 255});
    return c;
}

// A made-up flag of three horizontal bands.
Canvas flag(int w, int h, Rgb top, Rgb middle, Rgb bottom) {
    Canvas c(w, h);
    c.rect(0, 0, w, h / 3, top);
    // Both band limits round down and are shared by neighbouring bands, so no gap appears: a
    // height of 40 gives bands of 13, 13 and 14 rows.
    c.rect(0, h / 3, w, 2 * h / 3, middle);
    c.rect(0, 2 * h / 3, w, h, bottom);
    return c;
}

struct Language {
    const char* code;
    const char* name;
    // Flag bands from top to bottom.
    Rgb colours[3];
};

// The listed languages: the game ships "en", "de" and "es_MX"; "fr" has no texts (its choice falls
// back to English) and "en_XX" is the testers' pseudo language.
const Language kLanguages[] = {
    {"en", "English", {{200, 30, 40}, {255, 255, 255}, {30, 60, 150}}},
    {"de", "Deutsch", {{20, 20, 20}, {220, 30, 30}, {250, 200, 0}}},
    {"es_MX", "Español (México)", {{0, 120, 70}, {255, 255, 255}, {200, 20, 40}}},
    {"fr", "Français", {{30, 60, 150}, {255, 255, 255}, {220, 30, 40}}},
    {"en_XX", "Pseudo", {{120, 120, 120}, {200, 200, 200}, {60, 60, 60}}},
};

}  // namespace

bool writeSettingsContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    if (!save(root / "images/settings/circle_track_volume_sound.png", handle(24), error) ||
        !save(root / "images/settings/circle_track_volume_sound_phone.png", handle(48), error))
        return false;
    // The tablet language grid's background: a light panel.
    Canvas background(560, 220);
    background.rect(0, 0, 560, 220, Rgb{238, 242, 243});
    background.rect(0, 0, 560, 2, Rgb{200, 206, 208});
    background.rect(0, 218, 560, 220, Rgb{200, 206, 208});
    if (!save(root / "images/settings/background_flags_tablet.png", background, error)) return false;
    // The language list's scroll bar: a rounded grey stick.
    for (const auto& ball : {std::make_pair("images/settings/scroll_ball_language_mobile.png", 16),
                             std::make_pair("images/settings/scroll_ball_language_tablet.png", 10)}) {
        Canvas picture(ball.second, ball.second * 3);
        picture.disc(ball.second / 2.0f, ball.second / 2.0f, ball.second / 2.0f, Rgb{150, 150, 150});
        // Joins the centres of the two end discs: for width 16 the picture is 48 high, the discs
        // sit at heights 8 and 40, and this fills rows 8 to 39.
        picture.rect(0, ball.second / 2, ball.second, ball.second * 5 / 2, Rgb{150, 150, 150});
        picture.disc(ball.second / 2.0f, ball.second * 2.5f, ball.second / 2.0f, Rgb{150, 150, 150});
        if (!save(root / ball.first, picture, error)) return false;
    }
    for (const auto& login : {std::make_pair("images/settings/gateway_login_button_mobile.png", 60),
                              std::make_pair("images/settings/gateway_login_button_tablet.png", 40)}) {
        Canvas picture(login.second, login.second);
        // One pixel less than half the size keeps a transparent margin around the disc.
        picture.disc(login.second / 2.0f, login.second / 2.0f, login.second / 2.0f - 1, Rgb{255, 255, 255});
        if (!save(root / login.first, picture, error)) return false;
    }

    engine::ValueVector list;
    for (const Language& language : kLanguages) {
        const std::string code = language.code;
        const Rgb* c = language.colours;
        if (!save(root / ("images/flags/" + code + ".png"), flag(60, 40, c[0], c[1], c[2]), error) ||
            !save(root / ("images/flags/phone/" + code + ".png"), flag(120, 80, c[0], c[1], c[2]), error))
            return false;
        engine::ValueMap entry;
        entry["code"] = code;
        entry["name"] = language.name;
        // Entries keep the order of kLanguages.
        list.emplace_back(std::move(entry));
    }
    return drawing::writePlist(root / "vqlists/Languages.plist", engine::Value(std::move(list)), error);
}

}  // namespace democontent
