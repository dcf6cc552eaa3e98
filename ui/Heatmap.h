#pragma once

// Named touch areas per screen, read from "heatmap.plist", and the record of which areas were
// touched. Main thread only.

#include <map>
#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace vq {

// One area: its rectangle is (visible centre + (x, y), width, height).
struct HeatObject {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
};

class Heatmap {
  public:
    // Made on first use, then filled by `loadData`.
    static Heatmap* shared();

    // "heatmap.plist" -> "scenes": screen name -> dictionary of objects ("name", "x", "y",
    // "width", "height"). A missing file or "scenes" leaves the map empty.
    void loadData();
    // Records (flag false) every area of `screen` that holds `point`, unless already recorded.
    void log(const std::string& screen, const engine::Vec2& point);
    void setDisableTouch(const std::string& name, bool flag);

    const std::map<std::string, std::vector<HeatObject>>& getScreens() const { return _screens; }
    const std::map<std::string, bool>& getTouches() const { return _touches; }
    // Forgets everything (tests).
    void reset();

  private:
    Heatmap() = default;
    std::map<std::string, std::vector<HeatObject>> _screens;
    std::map<std::string, bool> _touches;
};

}  // namespace vq
