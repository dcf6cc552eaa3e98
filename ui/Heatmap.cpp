/*
 * Keeps named rectangles per screen and records which of them a point has fallen into. The first
 * call of `shared` loads the rectangles; `log` then looks up one screen and adds the names it hits
 * to the record that `setDisableTouch` also writes. That record is keyed by area name alone, so
 * equal names on two screens share one entry.
 */
#include "ui/Heatmap.h"

#include "core/VisibleRect.h"
#include "engine/FileUtils.h"
#include "engine/Value.h"

namespace vq {

Heatmap* Heatmap::shared() {
    static Heatmap* instance = [] {
        auto* h = new Heatmap();
        h->loadData();
        return h;
    }();
    return instance;
}

void Heatmap::reset() {
    _screens.clear();
    _touches.clear();
}

void Heatmap::loadData() {
    auto* files = engine::FileUtils::getInstance();
    const std::string path = files->fullPathForFilename("heatmap.plist");
    if (path.empty() || !files->isFileExist(path)) return;
    const engine::ValueMap root = files->getValueMapFromFile(path);
    auto scenes = root.find("scenes");
    if (scenes == root.end() || scenes->second.getType() != engine::Value::Type::MAP) return;
    for (const auto& screen : scenes->second.asValueMap()) {
        if (screen.second.getType() != engine::Value::Type::MAP) continue;
        // Areas are appended, so a second load without `reset` in between would list each one
        // twice.
        std::vector<HeatObject>& list = _screens[screen.first];
        for (const auto& entry : screen.second.asValueMap()) {
            if (entry.second.getType() != engine::Value::Type::MAP) continue;
            const engine::ValueMap& o = entry.second.asValueMap();
            auto get = [&o](const char* key) {
                auto it = o.find(key);
                return it == o.end() ? engine::Value() : it->second;
            };
            HeatObject h;
            h.name = get("name").asString();
            h.x = get("x").asInt();
            h.y = get("y").asInt();
            h.width = get("width").asInt();
            h.height = get("height").asInt();
            list.push_back(h);
        }
    }
}

void Heatmap::log(const std::string& screen, const engine::Vec2& point) {
    auto it = _screens.find(screen);
    if (it == _screens.end()) return;
    const engine::Vec2 c = VisibleRect::center();
    for (const HeatObject& o : it->second) {
        // Offsets count from the visible centre: with centre (480, 320), x -100 and width 200 span
        // 380 to 580.
        const engine::Rect r(c.x + static_cast<float>(o.x), c.y + static_cast<float>(o.y), static_cast<float>(o.width),
                             static_cast<float>(o.height));
        // `emplace` leaves an existing entry alone, so a flag set to true survives later touches.
        if (r.containsPoint(point)) _touches.emplace(o.name, false);
    }
}

void Heatmap::setDisableTouch(const std::string& name, bool flag) {
    _touches[name] = flag;
}

}  // namespace vq
