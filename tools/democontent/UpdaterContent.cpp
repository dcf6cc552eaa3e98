/*
 * Draws the updater dialogs' demo pictures pixel by pixel into RGBA buffers and saves them as PNG
 * files below the content root. A painter's buffer carries no dimensions, so each save call has to
 * repeat the size its painter was given. The saves run in order and stop at the first failure, and
 * pictures already saved stay on disk.
 */
#include "UpdaterContent.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "Drawing.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

using Pixels = std::vector<unsigned char>;

bool save(const stdfs::path& path, const Pixels& rgba, int w, int h, std::string& error) {
    return drawing::savePng(path, rgba, w, h, error);
}

// Overwrites the pixel without blending or a bounds check: x must lie in 0..w-1 and y within the
// buffer's rows.
void put(Pixels& px, int w, int x, int y, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    unsigned char* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

// The fill: diagonal teal and light teal stripes that repeat seamlessly every 32 px.
Pixels fillTexture(int size) {
    Pixels px(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // x + y = 15 is dark, 16 is light. The edges join up only when size is a multiple of
            // 32, as 64 is.
            const bool dark = ((x + y) % 32) < 16;
            put(px, size, x, y, dark ? 0 : 90, dark ? 167 : 200, dark ? 181 : 210, 255);
        }
    return px;
}

// The bar's track: a light grey capsule of w x h px.
Pixels track(int w, int h) {
    Pixels px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    const float r = h / 2.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Centre of the nearer end cap: 20.5 or 556.5 for 577 x 41. Between the caps dx is a
            // constant 0.5, so the height alone decides.
            const float cx = x < r ? r : (x > w - r ? w - r : static_cast<float>(x));
            const float dx = x + 0.5f - cx, dy = y + 0.5f - r;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d <= r) put(px, w, x, y, 225, 225, 225, d > r - 1 ? 128 : 255);
        }
    return px;
}

// No connection: a grey wifi fan struck through in red, size x size px.
Pixels noConnection(int size) {
    Pixels px(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
    const float cx = size / 2.0f, cy = size * 0.8f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = x + 0.5f - cx, dy = cy - (y + 0.5f);
            const float d = std::sqrt(dx * dx + dy * dy);
            const bool upper = dy > std::fabs(dx) * 0.6f;
            // Rings repeat every 32.4 px at size 180, the first 16.2 grey: a dot and three arcs
            // below 129.6.
            const float band = std::fmod(d, size * 0.18f);
            if (upper && d < size * 0.72f && (band < size * 0.09f || d < size * 0.09f))
                put(px, size, x, y, 153, 153, 153, 255);
            const float line = std::fabs(static_cast<float>(x) - static_cast<float>(y));
            // Comes after the fan so that red replaces grey.
            if (line < size * 0.04f && x > size * 0.12f && x < size * 0.88f) put(px, size, x, y, 200, 0, 0, 255);
        }
    return px;
}

}  // namespace

bool writeUpdaterContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    return save(root / "images/dialogs/update_texture.png", fillTexture(64), 64, 64, error) &&
           save(root / "images/dialogs/download_bar_background.png", track(577, 41), 577, 41, error) &&
           save(root / "images/internet_failed_conection_icon_mobile.png", noConnection(180), 180, 180, error) &&
           save(root / "images/internet_failed_conection_icon_tablet.png", noConnection(120), 120, 120, error);
}

}  // namespace democontent
