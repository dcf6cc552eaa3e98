#pragma once
// Small asset writers shared by the toolkit's test fixtures: solid-colour pictures, text files and
// links to system fonts under the names the game asks for.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Image.h"
#include "engine/Ref.h"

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

}  // namespace uitest
