/*
 * Paints the buttons of the share menu and the pictures of the share flower as plain discs, then
 * writes the sharing settings as a plist. Site pictures take their name and colour from one table,
 * so a site looks the same in the menu and in the flower. The pictures come first and the plist
 * last; the first failed write ends the run, and files written before it stay in place.
 */
#include "ShareContent.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "Drawing.h"
#include "engine/Value.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

using Pixels = std::vector<unsigned char>;

// A filled disc of `size` px in one colour with a white centre mark; `dark` darkens it (pressed).
bool saveDisc(const stdfs::path& path, int size, unsigned char r, unsigned char g, unsigned char b, bool dark,
              std::string& error) {
    // Starts as all zeros in RGBA, so the pixels the loop skips stay fully transparent.
    Pixels px(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
    // The radius stops one pixel short of the edge, which leaves a clear margin: 50 px gives a
    // centre of 25 and a radius of 24.
    const float c = size / 2.0f, radius = size / 2.0f - 1;
    const float k = dark ? 0.7f : 1.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Measured from the middle of the pixel, hence the 0.5; without it the disc would sit
            // half a pixel off centre.
            const float dx = x + 0.5f - c, dy = y + 0.5f - c;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > radius) continue;
            unsigned char* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4];
            // The mark grows with the disc: a radius of 24 gives 7.2 px. It stays white in the
            // pressed picture too, since `k` scales the site's colour alone.
            const bool mark = d < radius * 0.3f;
            p[0] = mark ? 255 : static_cast<unsigned char>(r * k);
            p[1] = mark ? 255 : static_cast<unsigned char>(g * k);
            p[2] = mark ? 255 : static_cast<unsigned char>(b * k);
            p[3] = 255;
        }
    return drawing::savePng(path, px, size, size, error);
}

struct Site {
    const char* name;
    unsigned char r, g, b;
};

// The order matters: the menu takes the first three entries by index, while the flower uses the
// whole table.
const Site kSites[] = {{"facebook", 59, 89, 152},  {"twitter", 29, 161, 242}, {"mail", 120, 120, 120},
                       {"pinterest", 189, 8, 28}, {"instagram", 193, 53, 132}};

}  // namespace

bool writeShareContent(const std::string& rootPath, std::string& error) {
    const stdfs::path root(rootPath);
    // The share menu: 50 px buttons with their pressed pictures.
    for (const Site& site : {kSites[0], kSites[1], kSites[2]}) {
        const stdfs::path folder = root / "images/share/menu";
        if (!saveDisc(folder / (std::string(site.name) + ".png"), 50, site.r, site.g, site.b, false, error) ||
            !saveDisc(folder / (std::string(site.name) + "_hover.png"), 50, site.r, site.g, site.b, true, error))
            return false;
    }
    // The flower: petals, the share face and the close face; larger on a phone.
    for (const auto& [folder, scale] : {std::pair<const char*, float>{"images/share", 1.0f}, {"images/share/phone", 1.24f}}) {
        // The casts drop the fraction: at 1.24 a petal is 54 px (from 54.56) and the centre 86 px
        // (from 86.8).
        const int petal = static_cast<int>(44 * scale), centre = static_cast<int>(70 * scale);
        for (const Site& site : kSites)
            if (!saveDisc(root / folder / (std::string(site.name) + ".png"), petal, site.r, site.g, site.b, false, error))
                return false;
        if (!saveDisc(root / folder / "share.png", centre, 0, 167, 181, false, error) ||
            !saveDisc(root / folder / "face.png", centre, 100, 167, 11, false, error))
            return false;
    }
    // The settings of sharing: demo links and texts. Site keys and secrets are left empty: they
    // are supplied with a release's own content, never built in.
    engine::ValueMap settings;
    settings["facebook_app_id"] = engine::Value("");
    settings["share_app_key"] = engine::Value("");
    settings["facebook_api_key"] = engine::Value("");
    settings["facebook_app_secret"] = engine::Value("");
    settings["twitter_consumer_key"] = engine::Value("");
    settings["twitter_consumer_secret"] = engine::Value("");
    settings["twitter_redirect_uri"] = engine::Value("https://share.example.invalid/twitter");
    settings["pinterest_client_id"] = engine::Value("");
    settings["image_base_link"] = engine::Value("https://share.example.invalid/images/");
    settings["twitter_image_link"] = engine::Value("https://share.example.invalid/images/twitter.png");
    settings["facebook_text"] = engine::Value("Our band of bugs plays music with us!");
    settings["twitter_text"] = engine::Value("Making music with a band of bugs!");
    settings["pinterest_text"] = engine::Value("A band of bug musicians for little music makers.");
    settings["mail_text"] = engine::Value("Have a look at this game: a band of bugs plays music with you.");
    settings["post_title"] = engine::Value("The Bug Band");
    return drawing::writePlist(root / "vqlists/ShareSettings.plist", settings, error);
}

}  // namespace democontent
