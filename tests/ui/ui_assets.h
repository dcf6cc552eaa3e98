#pragma once
// Small asset writers shared by the toolkit's test fixtures (solid-colour pictures, text files and
// links to system fonts under the names the game asks for), and the start and end of the game's
// state that every such fixture shares.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "core/KeyController.h"
#include "core/Shared.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/SpriteFrameCache.h"
#include "testing/TestDriver.h"
#include "ui/BackKeyController.h"
#include "ui/DialogSystem.h"

namespace uitest {

inline void writePng(const std::string& path, int w, int h, unsigned char r = 200, unsigned char g = 100,
                     unsigned char b = 50, unsigned char a = 255) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<unsigned char> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = a;
    }
    engine::RefPtr<engine::Image> image(new engine::Image());
    image->release();
    ASSERT_TRUE(image->initWithRawData(px.data(), px.size(), w, h, true));
    ASSERT_TRUE(image->saveToFile(path));
}

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

inline void linkFont(const std::string& root, const std::string& name, const std::string& system) {
    const std::filesystem::path target = std::filesystem::path(root) / name;
    std::filesystem::create_directories(target.parent_path());
    std::error_code ec;
    std::filesystem::create_symlink(system, target, ec);
}

// DejaVu under the game's font names below `root`, and under the icon font's name when `iconFont`.
inline void linkGameFonts(const std::string& root, bool iconFont = true) {
    const std::string dv = "/usr/share/fonts/truetype/dejavu/";
    linkFont(root, "vqfonts/VARodEvur-Bold.ttf", dv + "DejaVuSans-Bold.ttf");
    linkFont(root, "vqfonts/VARodEvur-Regular.ttf", dv + "DejaVuSans.ttf");
    linkFont(root, "vqfonts/NotoSans-Bold.ttf", dv + "DejaVuSans-Bold.ttf");
    linkFont(root, "vqfonts/NotoSans-Regular.ttf", dv + "DejaVuSans.ttf");
    if (iconFont) linkFont(root, "vqfonts/fontawesome-webfont.ttf", dv + "DejaVuSans.ttf");
}

// The game's state a fixture starts from once its driver runs: files from `root` alone, English
// from left to right, and the back-key controller's listener ahead of the key controller's, as on
// the device. False when `root` cannot be the asset root.
inline bool startGame(const std::string& root) {
    if (!engine::FileUtils::getInstance()->setAssetRoot(root)) return false;
    engine::FileUtils::getInstance()->setSearchPaths({});
    vq::Shared::rtlActive = false;
    vq::Shared::langString = "en";
    vq::BackKeyController::shared();
    vq::KeyController::shared();
    return true;
}

// Ends what startGame and the fixture began: the open dialogs, the driver, the frame's autoreleased
// objects, the sprite frames and font atlases, and the asset folder `root`.
inline void endGame(std::unique_ptr<engine::testing::TestDriver>& driver, const std::string& root) {
    vq::DialogManager::getInstance()->closeAllDialogs();
    driver.reset();
    engine::AutoreleasePool::framePool()->drain();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::FontAtlas::removeAllAtlases();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace uitest
