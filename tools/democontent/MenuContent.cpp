#include "MenuContent.h"

#include "Sounds.h"

#include <algorithm>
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

// A transparent w x h picture.
struct Picture {
    int w, h;
    Pixels px;
    Picture(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {}
    // Rows from the top.
    void put(int x, int y, Rgb c, unsigned char a = 255) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = a;
    }
    void ellipse(float cx, float cy, float rx, float ry, Rgb c) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float u = (x - cx) / rx, v = (y - cy) / ry;
                if (u * u + v * v <= 1) put(x, y, c);
            }
    }
    void rect(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) put(x, y, c);
    }
    // A rounded rectangle over the whole picture, inset by `inset`.
    void rounded(int inset, int radius, Rgb c) {
        for (int y = inset; y < h - inset; ++y)
            for (int x = inset; x < w - inset; ++x) {
                const int cx = std::clamp(x, inset + radius, w - inset - radius - 1);
                const int cy = std::clamp(y, inset + radius, h - inset - radius - 1);
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) put(x, y, c);
            }
    }
    // Darkens every opaque pixel (the pressed look).
    Picture pressed() const {
        Picture p = *this;
        for (size_t i = 0; i < p.px.size(); i += 4)
            for (size_t k = 0; k < 3; ++k) p.px[i + k] = static_cast<unsigned char>(p.px[i + k] * 0.65f);
        return p;
    }
};

bool save(const stdfs::path& path, const Picture& picture, std::string& error) {
    return drawing::savePng(path, picture.px, picture.w, picture.h, error);
}

bool savePair(const stdfs::path& root, const std::string& base, const Picture& picture, std::string& error) {
    return save(root / (base + ".png"), picture, error) && save(root / (base + "_hover.png"), picture.pressed(), error);
}

using drawing::writePlist;

// The night-purple sky of the menu, lighter towards the bottom, with a few stars.
Picture background() {
    Picture p(1366, 768);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            p.put(x, y, Rgb{static_cast<unsigned char>(60 + 60 * y / p.h), static_cast<unsigned char>(30 + 30 * y / p.h),
                            static_cast<unsigned char>(110 + 50 * y / p.h)});
    for (int i = 0; i < 40; ++i) {
        const int x = (i * 337) % p.w, y = (i * 151) % (p.h / 3);
        p.rect(x, y, x + 3, y + 3, Rgb{255, 250, 210});
    }
    return p;
}

// A meadow along the bottom edge; transparent above, so the sky and the characters show.
Picture foreground() {
    Picture p(1366, 768);
    for (int x = 0; x < p.w; ++x) {
        const int top = p.h - 150 + static_cast<int>(std::lround(25 * std::sin(x * 0.012) + 10 * std::sin(x * 0.05)));
        for (int y = top; y < p.h; ++y) p.put(x, y, y < top + 8 ? Rgb{120, 220, 90} : Rgb{40, 160, 60});
    }
    return p;
}

// The logo: a rounded orange plate (red for the Chinese one) with a white band and two notes.
Picture logo(Rgb plate) {
    Picture p(520, 170);
    p.rounded(0, 40, Rgb{255, 255, 255});
    p.rounded(6, 34, plate);
    p.rect(60, 75, 460, 95, Rgb{255, 255, 255});
    p.ellipse(150, 120, 22, 16, Rgb{255, 255, 255});
    p.ellipse(370, 120, 22, 16, Rgb{255, 255, 255});
    return p;
}

// A bee: a yellow body with black stripes and pale wings.
Picture bee() {
    Picture p(170, 150);
    p.ellipse(60, 40, 35, 28, Rgb{220, 240, 255});
    p.ellipse(110, 40, 35, 28, Rgb{220, 240, 255});
    p.ellipse(85, 90, 75, 55, Rgb{250, 210, 30});
    for (int x : {55, 95}) p.rect(x, 45, x + 14, 140, Rgb{30, 30, 30});
    p.ellipse(85, 90, 12, 12, Rgb{250, 210, 30});
    return p;
}

// A genie: a purple drop-shaped body with a golden hat.
Picture genie() {
    Picture p(180, 240);
    p.ellipse(90, 140, 80, 95, Rgb{150, 60, 200});
    p.ellipse(90, 40, 45, 35, Rgb{240, 190, 40});
    p.ellipse(65, 120, 10, 12, Rgb{255, 255, 255});
    p.ellipse(115, 120, 10, 12, Rgb{255, 255, 255});
    return p;
}

// A soft white spark for the menu's particles.
Picture spark() {
    Picture p(32, 32);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const float d = std::hypot(x - 15.5f, y - 15.5f) / 16.0f;
            if (d < 1) p.put(x, y, Rgb{255, 255, 255}, static_cast<unsigned char>(255 * (1 - d) * (1 - d)));
        }
    return p;
}

// Slow golden sparks drifting down from the top of the menu.
engine::ValueMap particles() {
    engine::ValueMap d;
    d["maxParticles"] = 40;
    d["duration"] = -1;
    d["emitterType"] = 0;
    d["positionType"] = 0;
    d["particleLifespan"] = 5.0;
    d["particleLifespanVariance"] = 1.0;
    d["angle"] = 270;
    d["angleVariance"] = 20;
    d["speed"] = 30;
    d["speedVariance"] = 10;
    d["gravityx"] = 0;
    d["gravityy"] = -5;
    d["sourcePositionx"] = 0;
    d["sourcePositiony"] = 330;
    d["sourcePositionVariancex"] = 650;
    d["sourcePositionVariancey"] = 30;
    d["startParticleSize"] = 14;
    d["startParticleSizeVariance"] = 6;
    d["finishParticleSize"] = 6;
    d["startColorRed"] = 1.0;
    d["startColorGreen"] = 0.9;
    d["startColorBlue"] = 0.5;
    d["startColorAlpha"] = 0.9;
    d["finishColorRed"] = 1.0;
    d["finishColorGreen"] = 0.8;
    d["finishColorBlue"] = 0.3;
    d["finishColorAlpha"] = 0.0;
    d["blendFuncSource"] = 1;
    d["blendFuncDestination"] = 771;
    d["textureFileName"] = "main-menu.png";
    return d;
}

// The chooser's plate: a warm cream panel with a darker rim.
Picture plate() {
    Picture p(800, 480);
    p.rounded(0, 60, Rgb{170, 110, 50});
    p.rounded(10, 50, Rgb{250, 225, 150});
    return p;
}

// A round button of diameter `size` with a white ring; `mark` 0 a cross, 1 a run arrow, 2 a note.
Picture roundButton(int size, Rgb fill, int mark) {
    Picture p(size, size);
    const float c = (size - 1) / 2.0f, r = size / 2.0f - 1;
    p.ellipse(c, c, r, r, Rgb{255, 255, 255});
    p.ellipse(c, c, r - 6, r - 6, fill);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (x - c) / r, v = (y - c) / r;
            bool in = false;
            switch (mark) {
                case 0: in = (std::fabs(u - v) < 0.14f || std::fabs(u + v) < 0.14f) && std::fabs(u) < 0.45f; break;
                case 1: in = u > -0.3f && u < 0.45f && std::fabs(v) < (0.45f - u) * 0.6f; break;
                default:
                    in = ((u + 0.1f) * (u + 0.1f) + (v - 0.25f) * (v - 0.25f) < 0.04f) ||
                         (u > 0.02f && u < 0.1f && v > -0.45f && v < 0.25f);
                    break;
            }
            if (in) p.put(x, y, Rgb{255, 255, 255});
        }
    return p;
}

}  // namespace

bool writeMenuContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    if (!save(root / "main_menu/bg.png", background(), error) || !save(root / "main_menu/fg.png", foreground(), error) ||
        !save(root / "main_menu/logo.png", logo(Rgb{255, 140, 0}), error) ||
        !save(root / "main_menu/logo_zh.png", logo(Rgb{220, 30, 40}), error) ||
        !save(root / "main_menu/bee.png", bee(), error) || !save(root / "main_menu/genie.png", genie(), error) ||
        !save(root / "particles/main-menu.png", spark(), error) ||
        !writePlist(root / "particles/main-menu.plist", particles(), error))
        return false;
    if (!save(root / "sls-dialog/plate.png", plate(), error) ||
        !savePair(root, "sls-dialog/cross", roundButton(80, Rgb{210, 50, 50}, 0), error) ||
        !savePair(root, "sls-dialog/run", roundButton(200, Rgb{60, 180, 70}, 1), error) ||
        !savePair(root, "sls-dialog/freeplay", roundButton(200, Rgb{40, 110, 220}, 2), error))
        return false;
    // The menu music is the levels' backing tracks, which the sound generator writes; it runs
    // again only when one of them is missing.
    for (int level = 1; level <= 10; ++level) {
        const stdfs::path track = root / ("sounds/levels/" + std::to_string(level) + "/tracks/backing-track.mp3");
        if (!stdfs::exists(track)) return sounds::writeAll(rootText, error);
    }
    return true;
}

}  // namespace democontent
