#pragma once

// Records of the level maps' list form: the level buttons, the background pictures and the
// invisible touch areas, each made by the map from these descriptions.

#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "ui/MMenu.h"

namespace vq {

// One level button: pictures path + suffix, "_hover" + suffix, ... (path without suffix).
struct ButtonInfo {
    std::string path;
    engine::Vec2 position;
    MenuCallback callback;
    // True: the map does not make this button (it is made or loaded already).
    bool loaded = false;
};

struct BackgroundInfo {
    std::string path;
    bool loaded = false;
};

// Entry i describes one invisible touch area; `names` is not used by the maps.
struct FlurryPic {
    std::vector<engine::Size> sizes;
    std::vector<engine::Vec2> positions;
    std::vector<std::string> names;
    std::vector<bool> onlyWhileLocked;
};

}  // namespace vq
