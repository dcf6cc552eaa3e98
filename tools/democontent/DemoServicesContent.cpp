#include "DemoServicesContent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Drawing.h"
#include "StoryContent.h"

namespace democontent {

namespace {

using drawing::Picture;
using drawing::Rgb;

const Rgb kWhite{255, 255, 255};

// The menu's bee (the packaged one is 170 x 150) with a striped party hat on its head.
Picture partyBee() {
    Picture p(170, 190);
    const int top = 40;  // the packaged bee's rows start here
    p.disc(60, top + 40, 32, Rgb{220, 240, 255});
    p.disc(110, top + 40, 32, Rgb{220, 240, 255});
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 170; ++x) {
            const float u = (x - 85) / 75.0f, v = (y - 90) / 55.0f;
            if (u * u + v * v > 1) continue;
            const bool stripe = (x >= 55 && x < 69) || (x >= 95 && x < 109);
            p.set(x, top + y, stripe && y >= 45 ? Rgb{30, 30, 30} : Rgb{250, 210, 30});
        }
    // The hat: a magenta triangle with white stripes and a white pompom.
    for (int y = 0; y < 60; ++y) {
        const int half = y / 2;
        for (int x = 85 - half; x <= 85 + half; ++x) p.set(x, 8 + y, (y / 10) % 2 ? kWhite : Rgb{230, 40, 150});
    }
    p.disc(85, 8, 8, kWhite);
    return p;
}

// The menu's logo (520 x 170, an orange plate) with the German colours in place of its white band.
Picture germanLogo() {
    Picture p(520, 170);
    p.roundedFill(40, kWhite);
    // The plate, 6 px inside the white rim.
    for (int y = 6; y < 164; ++y)
        for (int x = 6; x < 514; ++x) {
            const int cx = std::max(40, std::min(x, 479)), cy = std::max(40, std::min(y, 129));
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 34 * 34) p.set(x, y, Rgb{255, 140, 0});
        }
    p.rect(60, 66, 460, 76, Rgb{20, 20, 20});
    p.rect(60, 76, 460, 86, Rgb{220, 0, 0});
    p.rect(60, 86, 460, 96, Rgb{255, 206, 0});
    p.disc(150, 120, 18, kWhite);
    p.disc(370, 120, 18, kWhite);
    return p;
}

// Leo's avatar: a blue face with two eyes and a smile, square so it cuts to a circle.
Picture leo() {
    Picture p(280, 280);
    p.rect(0, 0, 280, 280, Rgb{32, 128, 255});
    p.disc(140, 150, 100, Rgb{255, 220, 180});
    p.disc(105, 125, 14, Rgb{40, 40, 60});
    p.disc(175, 125, 14, Rgb{40, 40, 60});
    for (int x = 95; x <= 185; ++x) {
        const double t = (x - 140) / 45.0;
        const int y = 185 + static_cast<int>(std::lround(18 * (1 - t * t)));
        p.rect(x, y, x + 1, y + 6, Rgb{200, 60, 60});
    }
    return p;
}

}  // namespace

bool writeDemoServicesContent(const std::string& rootText, std::string& error) {
    const std::filesystem::path root(rootText);
    const std::filesystem::path german = root / "content/band/de/android";
    return partyBee().save(root / "content/band/all/android/main_menu/bee.png", error) &&
           germanLogo().save(german / "main_menu/logo.png", error) &&
           writeStoryVoiceOvers(german.string(), 7, error) &&
           leo().save(root / "avatars/leo.png", error);
}

}  // namespace democontent
