/*
 * Draws flat-coloured dialog pictures pixel by pixel and saves each as a PNG. writeDialogPictures
 * fills a fresh Canvas for each picture with the shape methods and hands it to save, which wraps
 * the pixels in an engine::Image and writes it to the path. The shapes overwrite what is below
 * them without blending, so the order of the drawing calls decides what stays visible. The first
 * picture that cannot be saved ends the run, with its path in the error, and the pictures written
 * before it stay on disk.
 */
#include "DialogPictures.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/Image.h"

namespace democontent {

namespace {

namespace stdfs = std::filesystem;

// An RGBA buffer of four bytes a pixel that starts fully transparent. The shape methods go over
// the whole canvas and test each pixel, and set drops coordinates outside it.
struct Canvas {
    int w, h;
    std::vector<unsigned char> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0) {}
    void set(int x, int y, unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
    // Rounded rectangle covering the canvas; `topOnly` rounds only the top corners (y = 0 is top).
    void roundRect(int radius, bool topOnly, unsigned char r, unsigned char g, unsigned char b) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The point is pulled to the nearest corner centre, so only pixels in a corner
                // square get a distance on both axes. With width 32 and radius 9, x = 0 gives 9
                // and x = 31 gives 22, while x = 15 stays 15.
                const int cx = x < radius ? radius : (x >= w - radius ? w - radius - 1 : x);
                int cy = y < radius ? radius : (y >= h - radius ? h - radius - 1 : y);
                // Below the top band only the horizontal distance counts. It is at most the
                // radius, so the lower corners come out square.
                if (topOnly && y >= radius) cy = y;
                const double d = std::hypot(x - cx, y - cy);
                if (d <= radius) set(x, y, r, g, b);
            }
    }
    void disk(double cx, double cy, double r0, double r1, unsigned char r, unsigned char g, unsigned char b) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The half pixel measures from the pixel's centre. An inner radius of 0 gives a
                // full disk, a larger one a ring.
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (d >= r0 && d <= r1) set(x, y, r, g, b);
            }
    }
    void line(double x0, double y0, double x1, double y1, double width, unsigned char r, unsigned char g,
              unsigned char b) {
        const double len = std::hypot(x1 - x0, y1 - y0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // How far along the line the nearest point lies, 0 at the start and 1 at the end.
                // The clamp below keeps it on the segment, which gives round ends, and a line of
                // length zero becomes a dot instead of dividing by zero.
                const double t = len > 0 ? ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / (len * len) : 0;
                const double tc = t < 0 ? 0 : (t > 1 ? 1 : t);
                if (std::hypot(x - (x0 + tc * (x1 - x0)), y - (y0 + tc * (y1 - y0))) <= width / 2) set(x, y, r, g, b);
            }
    }
};

bool save(const stdfs::path& path, const Canvas& c, std::string& error) {
    std::error_code ec;
    stdfs::create_directories(path.parent_path(), ec);
    engine::Image image;
    if (!image.initWithRawData(c.px.data(), c.px.size(), c.w, c.h, true) || !image.saveToFile(path.string())) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool writeDialogPictures(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    {
        Canvas bar(32, 32);
        bar.roundRect(9, true, 255, 255, 255);
        if (!save(root / "images/dialogs/top_bar.png", bar, error)) return false;
    }
    for (int k = 1; k <= 26; ++k) {
        Canvas art(48, 48);
        const unsigned char g = 225;
        // The remainder picks a ring, a triangle, a cross or two small rings. Only the last kind
        // varies with k: 7 puts the centres at x = 18 and y = 29.
        switch (k % 4) {
            case 0: art.disk(24, 24, 14, 17, g, g, g); break;
            case 1: art.line(8, 40, 24, 8, 3, g, g, g), art.line(24, 8, 40, 40, 3, g, g, g), art.line(8, 40, 40, 40, 3, g, g, g); break;
            case 2: art.line(10, 10, 38, 38, 3, g, g, g), art.line(38, 10, 10, 38, 3, g, g, g); break;
            default: art.disk(16 + k % 5, 20, 5, 7, g, g, g), art.disk(32, 30 - k % 3, 6, 8, g, g, g); break;
        }
        if (!save(root / ("images/dialogs/lineart/" + std::to_string(k) + ".png"), art, error)) return false;
    }
    {
        Canvas mute(120, 120);
        mute.disk(60, 60, 0, 50, 120, 120, 120);
        mute.line(25, 25, 95, 95, 10, 230, 60, 60);
        if (!save(root / "images/dialogs/no_sound_symbol.png", mute, error)) return false;
    }
    {
        Canvas phone(81, 81);
        phone.roundRect(39, false, 255, 255, 255);
        Canvas tablet(67, 67);
        tablet.roundRect(32, false, 255, 255, 255);
        if (!save(root / "images/settings/button_phone.png", phone, error) ||
            !save(root / "images/settings/button_tablet.png", tablet, error))
            return false;
    }
    {
        Canvas fore(220, 220);
        // Ring and disk share their centre and outer radius, so the two pictures line up when
        // stacked.
        fore.disk(110, 110, 96, 110, 230, 233, 240);
        Canvas back(220, 220);
        back.disk(110, 110, 0, 110, 0, 167, 181);
        if (!save(root / "images/parental_lock/circleForeground.png", fore, error) ||
            !save(root / "images/parental_lock/circleBackground.png", back, error))
            return false;
    }
    struct Animal {
        const char* name;
        unsigned char r, g, b;
        int ears;  // distinct silhouettes: number of small disks on top
    };
    const Animal animals[] = {{"bear", 140, 90, 50, 2},     {"bird", 80, 160, 230, 0},   {"cat", 250, 170, 60, 3},
                              {"dog", 190, 140, 100, 1},    {"dolphine", 60, 120, 200, 4}, {"elephant", 150, 150, 160, 5},
                              {"frog", 90, 190, 80, 6},     {"horse", 170, 110, 70, 7}};
    for (const Animal& a : animals) {
        Canvas pic(180, 180);
        pic.disk(90, 100, 0, 60, a.r, a.g, a.b);
        // The ears spread evenly from x = 40 to x = 140: three of them sit at 40, 90 and 140. A
        // single ear stays at 40, and its divisor of 1 avoids dividing by zero.
        for (int e = 0; e < a.ears; ++e) pic.disk(40 + e * 100.0 / (a.ears > 1 ? a.ears - 1 : 1), 40, 0, 14, a.r, a.g, a.b);
        pic.disk(70, 90, 0, 8, 255, 255, 255);
        pic.disk(110, 90, 0, 8, 255, 255, 255);
        pic.disk(70, 90, 0, 4, 20, 20, 20);
        pic.disk(110, 90, 0, 4, 20, 20, 20);
        if (!save(root / ("images/parental_lock/animals/" + std::string(a.name) + ".png"), pic, error)) return false;
    }
    return true;
}

}  // namespace democontent
